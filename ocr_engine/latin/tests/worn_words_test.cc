// Words worn in several places, mended through the lexicon.
#include "glyphcore_latin/words/worn_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_state.h"
#include "word_fixture.h"

namespace worn_words_test {

using namespace glyphcore;
using latin_test::StateOwner;
using namespace glyphcore::testing;

namespace {

struct WornCase {
    const char* reading;
    bool wornRegion;
    const char* nearLetters;  // the letters the glyphs read as lie near
    const char* after;
};

// The reader finds a glyph near the asked letter when that letter is listed.
LetterRereader NearOnly(const char* letters) { return NearLetters(letters, 200, 600); }

// The glyphs read as one of `letters` are those whose stems lack their join.
OpenStemsReader OpenAmong(const char* letters) {
    return [letters](const LatinGlyph* g) { return std::strchr(letters, Code(g)) != nullptr; };
}

}  // namespace

TEST(WornWords, MendWornWord) {
    StateOwner st;
    const WornCase cases[] = {
        {"lecds", true, "fe", "feeds"},         // two letters, each read as another
        {"p;igc", true, "ae", "page"},          // a loose bowl and a bar gone
        {"m~)ruiug", true, "on", "morning"},    // three readings
        {"n)llers", true, "", "rollers"},       // an ear run into the next bowl
        {"Counci)", true, "l", "Council"},      // a bracket for an 'l' at the end
        {"ol1", true, "f", "off"},              // three glyphs: an 'f'
        {"thc", true, "e", "the"},              // three glyphs: an 'e' is read
        {"hne", true, "u", "hne"},              // but no "hue" from a stem
        {"ofT", true, "f", "off"},              // a hook lost and the bar kept
        {"ofT", false, "f", "off"},             // a capital inside is wear enough
        {"o1", true, "f", "of"},                // two glyphs: 'f' only
        {"it", true, "f", "it"},                // a known word of two
        {"tl", true, "f", "tl"},                // "fl": two glyphs end in the 'f'
        {"C1", true, "f", "C1"},                // after a small letter
        {"tc)", true, "o", "to"},               // or one letter's pieces
        {"sc.mner", true, "", "scanner"},       // a loose bowl, its stem in the 'n'
        {"mnual", true, "", "annual"},          // the bowl lost: one glyph cut in two
        {"mnual", false, "", "mnual"},          // letters for letters again
        {"imag\x80", false, "e", "image"},      // a bowl with its hairlines' stubs
        {"sysleui", true, "tm", "system"},      // an 'm' whose arch broke
        {"lites", true, "fl", "lites"},         // "files" or "fifes"
        {"tcll", true, "fe", "tell"},           // the fewest readings win ("fell")
        {"helt", true, "bf", "helt"},           // "belt" or "heft": no telling
        {"l'or", true, "ft", "for"},            // "tor" too, but "for" is common
        {"lxudget", true, "b", "budget"},       // a bowl come away from its stem
        {"lxudget", true, "", "lxudget"},       // that looks like no 'b'
        {"p;tge", true, "a", "page"},           // an 'a' in two pieces
        {"p,igc", true, "ae", "page"},          // its bowl a comma's speck
        {"p'igc", true, "ae", "page"},          // or a quote's
        {"n'port", true, "", "report"},         // an ear run into a loose bowl
        {"men's", true, "", "men's"},           // but a possessive's apostrophe
        {"wen", true, "", "were"},              // an 'e' worn to an arc run into an 'r'
        {"whih", true, "", "while"},            // into an 'l'
        {"lim", true, "", "line"},              // into an 'n'
        {"liiu", true, "", "line"},             // into the stem of a broken 'n'
        {"wen", false, "", "wen"},              // only in a worn region
        {"ha", true, "", "ha"},                 // not from two glyphs ("lea")
        {"hdge", true, "", "hdge"},             // nor from a word's first glyph ("ledge")
        {"Thd", true, "f", "Thd"},              // nor after a capital ("fled")
        {"an-hive", true, "", "archive"},       // and into a 'c'
        {"hrm", true, "", "form"},              // a hookless 'f' run into an 'o'
        {"tht", true, "e", "the"},              // an 'e' without its ends
        {"to\\t", true, "ex", "text"},          // or its bar, beside an 'x' lost but a stroke
        {"PAGoR", true, "e", "PAGoR"},          // but an 'o' among capitals is an 'O'
        {"t.ibrary", false, "l", "Library"},    // an 'L' whose foot broke off
        {"[.ibrary", true, "l", "Library"},     // a bracket and a stop too
        {"tlse", true, "e", "tlse"},            // but a word's first 't' is one
        {"c>ld", false, "o", "old"},            // a bowl in two
        {"teeds", false, "f", "teeds"},         // letters for letters need a worn region
        {"c)ffice", false, "o", "office"},      // a mark inside is wear enough
        {"doc-umeut", true, "n", "document"},   // a speck between letters goes
        {"doc-ument", false, "", "doc-ument"},  // but only from a worn region
        {"Sub-total", true, "", "Sub-total"},   // and never alone
        {"lecds", true, "e", "lecds"},          // an 'l' far from every 'f'
        {"tiles", true, "f", "tiles"},          // a known word
        {"hr", true, "", "for"},                // but a rare one, a common word away
        {"hr", false, "", "hr"},                // only in a worn region
        {"white", true, "l", "white"},          // and a short one only
        {"xqzt", true, "f", "xqzt"},            // no word any way
        {"mal:e", false, "k", "make"},          // a 'k' whose arm came loose
        {"w:is", false, "a", "was"},            // an 'a' in two pieces
        {"I\\Iasses", false, "m", "Masses"},    // a capital in pieces
        {"I-Iorse", false, "h", "Horse"},       // where the word starts
        {"I'arm", false, "f", "Farm"},          // an arm come loose as a quote
        {"sI'ep", false, "t", "sI'ep"},         // not inside a word ("step")
        {"AAere", true, "w", "were"},           // a 'w' left its two thick strokes
        {"sAstem", true, "y", "system"},        // a 'y' its thick one
        {"s\\stem", true, "y", "system"},       // read as a backslash
        {"seAen", true, "v", "seven"},          // and a 'v'
        {"teAt", true, "x", "text"},            // and an 'x'
        {"coIour", true, "l", "colour"},        // an 'l' whose serifs broke
        {"Iater", true, "l", "later"},          // opening a word too
        {"TIAN", true, "l", "TIAN"},            // but an 'I' among capitals is one
        {"ssere", true, "w", "were"},           // a 'w''s strokes read as two 's's
        {"uork", true, "w", "work"},            // or joined at the foot
        {"cscry", true, "ve", "every"},         // a 'v' read as an 's'
        {"qmckly", true, "", "quickly"},        // a dotless 'i' run into a 'u'
        {"AAbile", true, "wh", "while"},        // an 'h' whose arch came loose
        {"pubhe", true, "c", "public"},         // a 'c' whose terminal swelled ('e')
        {"shOWs", true, "y", "shOWs"},          // known read small: no "showy"
        {"ofT", true, "f", "off"},              // unless through its capital
        {"nhen", true, "w", "when"},            // a 'w' whose strokes joined at the top
        {"anol", true, "wo", "anol"},           // opens its word ("awol")
        {"winter's", true, "y", "winter's"},    // a known word's apostrophe stays
        {"pag'c", true, "e", "page"},           // a speck after no word goes
        {"lIME", true, "t", "tIME"},            // read small, a rare word may be a common one
        {"AAere", true, "", "AAere"},           // strokes that look like no 'w'
    };
    for (const WornCase& c : cases) {
        LatinWord* w = NewWord(c.reading);
        int lastRight = 0;
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) lastRight = g->right;
        const int left = w->glyphs->left;
        const int changed =
            MendWornWord(w, st.s->engine.lexicon, NearOnly(c.nearLetters), c.wornRegion);
        std::string text;
        int glyphs = 0, right = 0;
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next, ++glyphs) {
            text += static_cast<char>(Code(g));
            right = g->right;
        }
        EXPECT_EQ(text, c.after) << c.reading;
        EXPECT_EQ(changed, std::strcmp(c.reading, c.after) != 0 ? 1 : 0) << c.reading;
        EXPECT_EQ(w->glyphCount, glyphs) << c.reading;
        // Merged pieces keep the word's ink: its first and last columns.
        EXPECT_EQ(w->glyphs->left, left) << c.reading;
        EXPECT_EQ(right, lastRight) << c.reading;
        FreeLatinWords(w);
    }
}

// A stroke of a 'v', 'w' or 'y' spans the x band; a capital 'A' rises over
// it ("tAPE" is no "type").
TEST(WornWords, OnlyXHighStrokesReadAsWornLetters) {
    StateOwner st;
    for (const bool tall : {false, true}) {
        LatinWord* w = NewWord("sAstem");
        if (tall) GlyphAt(w, 1)->top = kGlyphTop - 8;
        MendWornWord(w, st.s->engine.lexicon, NearOnly("y"), true);
        EXPECT_EQ(Reading(w), tall ? "sAstem" : "system");
        FreeLatinWords(w);
    }
}

// A glyph that is one stroke falling across the x band (its height given in
// sixteenths of the band) is all a worn 'x', 'y' or 'v' keeps; an 's' keeps
// its spine, short of both lines. At a word's start, a stroke rising a
// quarter over the band beside a stem as tall is an 'M'.
TEST(WornWords, LoneStrokesOfWornLetters) {
    StateOwner st;
    const struct {
        const char* reading;
        int at;        // the glyph that is a stroke
        int height;    // the stroke's
        int stemDrop;  // rows the glyph after it starts lower
        bool wornRegion;
        const char* nearLetters;
        const char* after;
    } cases[] = {
        {"test", 2, 16, 0, true, "x", "text"},       // an 'x' that lost its thin stroke
        {"test", 2, 13, 0, true, "x", "test"},       // an 's' worn to its spine
        {"test", 2, 16, 0, false, "x", "test"},      // only in a worn region
        {"test", 2, 16, 0, true, "", "test"},        // a stroke that looks like no 'x'
        {"pass", 2, 16, 0, true, "y", "pays"},       // a 'y' that lost its tail
        {"tesl", 2, 16, 0, true, "xt", "text"},      // in a word the lexicon lacks
        {"has", 2, 16, 0, true, "y", "has"},         // a common word stays ("hay")
        {"Starch", 0, 24, 0, true, "m", "March"},    // an 'M''s diagonal and last stem
        {"xlarch", 0, 24, 0, true, "m", "March"},    // read as an 'x' and an 'l'
        {"Starch", 0, 18, 0, true, "m", "Starch"},   // no taller than the band
        {"Starch", 0, 24, 4, true, "m", "Starch"},   // a 't' stops short of a capital
        {"Starch", 0, 24, 0, false, "m", "Starch"},  // only in a worn region
    };
    for (const auto& c : cases) {
        LatinWord* w = NewWord(c.reading);
        LatinGlyph* stroke = GlyphAt(w, c.at);
        if (c.stemDrop != 0)
            GlyphAt(w, c.at + 1)->top = static_cast<int16_t>(kGlyphTop + c.stemDrop);
        const int height = c.height;
        const StrokeBandReader strokes = [stroke, height](const LatinGlyph* g) {
            return g == stroke ? height : 0;
        };
        const int changed =
            MendWornWord(w, st.s->engine.lexicon, NearOnly(c.nearLetters), c.wornRegion, nullptr,
                         nullptr, nullptr, nullptr, &strokes);
        const std::string text = Reading(w);
        EXPECT_EQ(text, c.after) << c.reading << ' ' << c.height << ' ' << c.stemDrop;
        EXPECT_EQ(changed, std::strcmp(c.reading, c.after) != 0 ? 1 : 0) << c.reading;
        EXPECT_EQ(w->glyphCount, static_cast<int>(text.size())) << c.reading;
        FreeLatinWords(w);
    }
    // The late pass mends a known word through its stroke alone.
    LatinWord* w = NewWord("test");
    const LatinGlyph* stroke = GlyphAt(w, 2);
    const StrokeBandReader strokes = [stroke](const LatinGlyph* g) {
        return g == stroke ? kStrokeBandParts : 0;
    };
    EXPECT_EQ(MendSplitGlyphWord(w, st.s->engine.lexicon, NearOnly("x"), nullptr, nullptr, nullptr,
                                 &strokes),
              1);
    EXPECT_EQ(Reading(w), "text");
    FreeLatinWords(w);
}

TEST(WornWords, CapitalisedWordsMendedIntoNames) {
    StateOwner st;
    const struct {
        const char* reading;
        const char* nearLetters;
        const char* after;
        const char* withoutNames;
    } cases[] = {
        {"Englaud", "n", "England", "Englaud"},          // a name the lexicon lacks
        {"Armeuiau", "n", "Armenian", "Armeuiau"},       // two readings
        {"englaud", "n", "englaud", "englaud"},          // only after a capital
        {"Tresno", "f", "Fresno", "Tresno"},             // a first glyph mended keeps the capital
        {"Gaines", "m", "Gaines", "Games"},              // a name read as printed stays
        {"Buiton", "rt", "Buiton", "Button"},            // "Burton" as near as "button": neither
        {"Englaud", "", "Englaud", "Englaud"},           // a glyph far from the letter
        {"I'airbanks", "f", "Fairbanks", "I'airbanks"},  // a capital's pieces start it
    };
    for (const auto& c : cases)
        for (const bool withNames : {true, false}) {
            LatinWord* w = NewWord(c.reading);
            MendWornWord(w, st.s->engine.lexicon, NearOnly(c.nearLetters), true,
                         withNames ? &st.s->engine.names : nullptr);
            EXPECT_EQ(Reading(w), withNames ? c.after : c.withoutNames) << c.reading << withNames;
            FreeLatinWords(w);
        }
}

// Outside a worn region a glyph reads as another letter for a name only where
// its own candidates hold that letter.
TEST(WornWords, CleanRegionNamesTakeTheLettersOfCandidates) {
    StateOwner st;
    const struct {
        const char* reading;
        int doubted;  // the glyph given a second candidate, or -1
        char candidate;
        const char* after;
    } cases[] = {
        {"Englaud", 5, 'n', "England"},
        {"Englaud", -1, 0, "Englaud"},
        {"Englaud", 5, 'o', "Englaud"},  // a candidate that makes no name
        {"Bcer", 1, 'e', "Bcer"},        // a lexicon word is no name
    };
    for (const auto& c : cases) {
        LatinWord* w = NewWord(c.reading);
        LatinGlyph* g = w->glyphs;
        for (int i = 0; i < c.doubted; ++i) g = g->next;
        if (c.doubted >= 0) {
            g->codes[1] = c.candidate;
            g->scores[1] = kSecondScore;
            g->count = 2;
        }
        MendWornWord(w, st.s->engine.lexicon, NearOnly("eno"), false, &st.s->engine.names);
        EXPECT_EQ(Reading(w), c.after) << c.reading << ' ' << c.candidate;
        FreeLatinWords(w);
    }
}

// A word read through a glyph whose stems lack their join: in a worn region
// that glyph alone is read as the pieces of letters it may be. An 'n' joined
// at the top and not at the foot may be an 'r' and an 'i' but no 'u'.
TEST(WornWords, WordsReadThroughOpenGlyphs) {
    StateOwner st;
    const struct {
        const char* reading;
        const char* open;  // the letters whose glyphs lack their join
        bool wornRegion;
        const char* nearLetters;
        const char* after;
    } cases[] = {
        {"punt", "u", true, "", "print"},  // an 'r''s ear run into an 'i'
        {"punt", "", true, "", "punt"},    // a 'u' joined at its foot
        {"punt", "u", false, "", "punt"},  // only in a worn region
        {"up", "u", true, "", "rip"},      // however short the word
        {"hut", "u", true, "bn", "hut"},   // no word that way, and the other glyphs stay
                                           // as read ("but")
        // Words the lexicon lacks, their 'n's arched.
        {"pnnt", "n", true, "u", "print"},
        {"pnnt", "", true, "u", "punt"},   // shape unmeasured: the 'u' whose cup broke
        {"hnnt", "n", true, "u", "hnnt"},  // no "hunt" from it, and no word else
        // An 'h' without its shoulder is two letters, the rest read as worn.
        {"hue", "h", true, "n", "line"},
        {"hue", "", true, "n", "hue"},    // an 'h' as printed
        {"hue", "h", false, "n", "hue"},  // only in a worn region
        {"hue", "h", true, "", "hue"},    // the 'u' looks nothing like an 'n'
        {"he", "h", true, "", "he"},      // a common word stays ("lie")
    };
    for (const auto& c : cases) {
        LatinWord* w = NewWord(c.reading);
        const OpenStemsReader open = OpenAmong(c.open);
        const int changed = MendWornWord(w, st.s->engine.lexicon, NearOnly(c.nearLetters),
                                         c.wornRegion, nullptr, &open);
        const std::string text = Reading(w);
        const int glyphs = static_cast<int>(text.size());
        EXPECT_EQ(text, c.after) << c.reading << ' ' << c.open;
        EXPECT_EQ(changed, std::strcmp(c.reading, c.after) != 0 ? 1 : 0) << c.reading;
        EXPECT_EQ(w->glyphCount, glyphs) << c.reading;
        FreeLatinWords(w);
    }
}

TEST(WornWords, WornRegionsHoldMarksInsideWords) {
    const struct {
        const char* lines[2];
        bool worn;
    } cases[] = {
        {{"the c)ffice was", "shut p;iper day"}, true},
        {{"the c)ffice was", "shut paper day"}, false},       // one such word is chance
        {{"well-known (see) it's", "a.m. e.g. 3.5"}, false},  // marks of clean words
    };
    for (const auto& c : cases) {
        LatinRegion* region = RegionOfLines({NewLine(c.lines[0]), NewLine(c.lines[1])});
        EXPECT_EQ(IsWornRegion(region), c.worn) << c.lines[0];
        FreeLatinRegions(region);
    }
}

// A long column of light print may hold few words with marks inside; two in
// a hundred and fifty are wear, two in two hundred and fifty chance.
TEST(WornWords, WornRegionsBySharesOfWornWords) {
    const struct {
        int cleanWords;
        bool worn;
    } cases[] = {{148, true}, {248, false}};
    for (const auto& c : cases) {
        std::string clean;
        for (int i = 0; i < c.cleanWords; ++i) clean += i == 0 ? "paper" : " paper";
        LatinRegion* region =
            RegionOfLines({NewLine("the c)ffice was shut p;iper day"), NewLine(clean)});
        EXPECT_EQ(IsWornRegion(region), c.worn) << c.cleanWords;
        FreeLatinRegions(region);
    }
}

// The closing 's' worn to its spine, once the letters before it are mended:
// a word "so WORD us", the marks after WORD's letters spanning `top` to
// `bottom` (the x band is 10..30) and `width` columns.
TEST(WornWords, ClosingSpineAfterMendedLetters) {
    StateOwner st;
    const struct {
        const char* word;
        int top, bottom, width;
        bool wornRegion;
        const char* after;
    } cases[] = {
        {"pagc.", 13, 27, 12, true, "pages"},   // a worn 'e' and a spine read as a stop
        {"pagc,.", 13, 29, 14, true, "pages"},  // the spine in two pieces
        {"page'", 12, 28, 13, false, "pages"},  // a known word needs no worn region
        {"pagc.", 13, 27, 12, false, "pagc."},  // letters for letters only where worn
        {"pagc.", 25, 30, 5, true, "pagc."},    // a true stop
        {"pagc,", 24, 36, 6, true, "pagc,"},    // a comma hangs below the base line
        {"xqzc.", 13, 27, 12, true, "xqzc."},   // no word with an 's'
    };
    for (const auto& c : cases) {
        LatinLine* line = NewLine(std::string("so ") + c.word + " us");
        LatinWord* w = WordAt(line, 1);
        const int letters = static_cast<int>(std::strcspn(c.word, ".,'"));
        const int pieces = static_cast<int>(std::strlen(c.word)) - letters;
        int left = GlyphAt(w, letters - 1)->right + 3;
        for (int k = 0; k < pieces; ++k) {
            LatinGlyph* mark = GlyphAt(w, letters + k);
            mark->top = static_cast<int16_t>(k == 0 ? c.top : (c.top + c.bottom) / 2);
            mark->bottom =
                static_cast<int16_t>(k == pieces - 1 ? c.bottom : (c.top + c.bottom) / 2 - 1);
            mark->left = static_cast<int16_t>(left);
            mark->right = static_cast<int16_t>(left + c.width / pieces - 1);
            left = mark->right + 1;
        }
        const int changed =
            ReadWornClosingSpine(line, w, st.s->engine.lexicon, NearOnly("e"), c.wornRegion);
        EXPECT_EQ(Reading(w), c.after) << c.word;
        EXPECT_EQ(changed, std::strcmp(c.word, c.after) != 0 ? 1 : 0) << c.word;
        EXPECT_EQ(w->glyphCount, static_cast<int>(Reading(w).size())) << c.word;
        // The spine keeps the marks' ink.
        if (changed != 0) {
            EXPECT_EQ(GlyphAt(w, letters)->right, left - 1) << c.word;
        }
        FreeLatinLines(line);
    }
}

// A closing 'o' worn to its two sides, read as two marks after the word's
// letters: a line "as WORD us" (the x band is 10..30), each mark spanning
// `top` to `bottom` and five columns, `gap` columns apart.
TEST(WornWords, ClosingOWornToItsSides) {
    StateOwner st;
    const struct {
        const char* word;
        int top, bottom, gap;
        bool wornRegion;
        const char* after;
    } cases[] = {
        {"t,,", 14, 28, 3, true, "to"},        // the sides short of the lost hairlines
        {"t.'", 12, 29, 2, true, "to"},        // read as other marks
        {"vidc,,", 14, 28, 3, true, "video"},  // the letters before it worn too
        {"1,,", 14, 28, 3, true, "to"},        // a 't' worn to its stem too
        {"1n,,", 14, 28, 3, true, "1n,,"},     // no common word
        {"t,,", 14, 28, 3, false, "t,,"},      // only where the print is worn
        {"1..", 10, 30, 3, true, "1.."},       // an 'n' worn to its stems ("in")
        {"t..", 25, 30, 3, true, "t.."},       // stops
        {"t,,", 24, 36, 3, true, "t,,"},       // commas hang below the base line
        {"t''", 4, 18, 3, true, "t''"},        // quotes stand above the x line
        {"t,,", 14, 28, 25, true, "t,,"},      // too far apart for one letter
        {"xq,,", 14, 28, 3, true, "xq,,"},     // no word with an 'o'
    };
    for (const auto& c : cases) {
        LatinLine* line = NewLine(std::string("as ") + c.word + " us");
        LatinWord* w = WordAt(line, 1);
        const int letters = static_cast<int>(std::strcspn(c.word, ".,'"));
        int left = GlyphAt(w, letters - 1)->right + 3;
        for (int k = 0; k < 2; ++k) {
            LatinGlyph* mark = GlyphAt(w, letters + k);
            mark->top = static_cast<int16_t>(c.top);
            mark->bottom = static_cast<int16_t>(c.bottom);
            mark->left = static_cast<int16_t>(left);
            mark->right = static_cast<int16_t>(left + 4);
            left = mark->right + 1 + c.gap;
        }
        const int changed =
            ReadWornClosingO(line, w, st.s->engine.lexicon, NearOnly("e"), c.wornRegion);
        EXPECT_EQ(Reading(w), c.after) << c.word;
        EXPECT_EQ(changed, std::strcmp(c.word, c.after) != 0 ? 1 : 0) << c.word;
        EXPECT_EQ(w->glyphCount, static_cast<int>(Reading(w).size())) << c.word;
        // The 'o' keeps both sides' ink.
        if (changed != 0) {
            EXPECT_EQ(GlyphAt(w, static_cast<int>(Reading(w).size()) - 1)->right, left - 1 - c.gap)
                << c.word;
        }
        FreeLatinLines(line);
    }
}

// An 'f' that lost its hook reads 't' but keeps its height: in a face whose
// 't' is short, a 't' standing with the ascenders is an 'f' where the word
// with one is known. The x band is rows 10..30; ascenders rise to row 0.
TEST(WornWords, TallTsReadAsFs) {
    const struct {
        int tTop;        // the region's 't's
        int suspectTop;  // the 't's of the first line
        int scale;       // of the first line's glyphs' heights
        const char* after;
    } cases[] = {
        {6, 1, 1, "files feeds into"},  // as tall as the ascenders; a common word stays
        {6, 5, 1, "tiles teeds into"},  // as short as the other 't's
        {2, 1, 1, "tiles teeds into"},  // a face whose 't' is as tall as them
        {6, 6, 2, "tiles teeds into"},  // short for a line set twice the size
    };
    for (const auto& c : cases) {
        LatinRegion* region =
            RegionOfLines({NewLine("tiles teeds into"), NewLine("the little bold text that held")});
        for (LatinLine* line = region->lines; line != nullptr; line = line->next)
            for (LatinWord* w = line->words; w != nullptr; w = w->next)
                for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
                    if (std::strchr("bdhkl", Code(g)) != nullptr) g->top = 0;
                    if (Code(g) == 't') g->top = static_cast<int16_t>(c.tTop);
                }
        for (LatinWord* w = region->lines->words; w != nullptr; w = w->next)
            for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                if (Code(g) == 't') g->top = static_cast<int16_t>(c.suspectTop);
        for (LatinWord* w = region->lines->words; w != nullptr; w = w->next)
            for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                g->top = static_cast<int16_t>(g->bottom - c.scale * Height(g) + 1);
        StateOwner st;
        ReadHooklessFs(region, st.s->engine.lexicon);
        const LatinLine* first = region->lines;
        EXPECT_EQ(Reading(WordAt(first, 0)) + " " + Reading(WordAt(first, 1)) + " " +
                      Reading(WordAt(first, 2)),
                  c.after)
            << c.tTop << " " << c.suspectTop;
        FreeLatinRegions(region);
    }
}

// A 't' whose bar wore away reads 'l' but keeps the 't''s height, short of
// the ascenders: such an 'l' is a 't' where the word with one is known. The x
// band is rows 10..30; ascenders rise to row 0, the region's 't's to tTop.
TEST(WornWords, ShortLsReadAsTs) {
    const struct {
        int tTop;        // the region's 't's
        int suspectTop;  // the 'l's of the first line
        const char* after;
    } cases[] = {
        {6, 6, "date to will"},  // as short as the 't's; "witt" is no word
        {6, 4, "date to will"},  // nearer the 't's height than the ascenders'
        {6, 2, "dale lo will"},  // nearer the ascenders'
        {6, 0, "dale lo will"},  // as tall as they are
        {2, 6, "dale lo will"},  // a face whose 't' is as tall as them
    };
    for (const auto& c : cases) {
        LatinRegion* region = RegionOfLines(
            {NewLine("dale lo will same"), NewLine("the little bold text that held")});
        for (LatinLine* line = region->lines; line != nullptr; line = line->next)
            for (LatinWord* w = line->words; w != nullptr; w = w->next)
                for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
                    if (std::strchr("bdhkl", Code(g)) != nullptr) g->top = 0;
                    if (Code(g) == 't') g->top = static_cast<int16_t>(c.tTop);
                }
        for (LatinWord* w = region->lines->words; w != nullptr; w = w->next)
            for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                if (Code(g) == 'l') g->top = static_cast<int16_t>(c.suspectTop);
        StateOwner st;
        ReadShortLsAsTs(region, st.s->engine.lexicon);
        const LatinLine* first = region->lines;
        EXPECT_EQ(Reading(WordAt(first, 0)) + " " + Reading(WordAt(first, 1)) + " " +
                      Reading(WordAt(first, 2)),
                  c.after)
            << c.tTop << " " << c.suspectTop;
        EXPECT_EQ(Reading(WordAt(first->next, 1)), "little");
        FreeLatinRegions(region);
    }
}

// A 'd' is about as wide as its word's x band (rows 10..30) is high; one
// far wider is a round letter and a stem, whatever the lexicon makes of it
// as read. Late in the word passes only such words are mended.
TEST(WornWords, WideDsReadAsTwoLetters) {
    StateOwner st;
    const struct {
        const char* reading;
        int dWidth;  // columns of the 'd' glyph
        bool wornRegion;
        const char* after;
    } cases[] = {
        {"dearly", 30, true, "clearly"},  // a 'c' worn to its arc beside an 'l'
        {"shed", 30, true, "sheet"},      // an 'e' beside a 't' without its bar
        {"dearly", 22, true, "dearly"},   // a 'd' as wide as its bowl
        {"dearly", 25, true, "dearly"},   // a broad 'd', a quarter wider than the band
        {"dearly", 28, true, "clearly"},  // an arc and a stem only a little apart
        {"dearly", 30, false, "dearly"},  // only in a worn region
        {"did", 30, true, "did"},         // a common word stays
    };
    for (const auto& c : cases) {
        for (const bool late : {false, true}) {
            LatinWord* w = NewWord(c.reading);
            for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                if (Code(g) == 'd') g->right = static_cast<int16_t>(g->left + c.dWidth);
            const OpenStemsReader open = OpenAmong("");
            const int changed = late ? (c.wornRegion ? MendSplitGlyphWord(w, st.s->engine.lexicon,
                                                                          NearOnly(""), &open)
                                                     : 0)
                                     : MendWornWord(w, st.s->engine.lexicon, NearOnly(""),
                                                    c.wornRegion, nullptr, &open);
            const std::string text = Reading(w);
            EXPECT_EQ(text, c.after) << c.reading << ' ' << c.dWidth << ' ' << late;
            EXPECT_EQ(changed, std::strcmp(c.reading, c.after) != 0 ? 1 : 0) << c.reading;
            EXPECT_EQ(w->glyphCount, static_cast<int>(text.size())) << c.reading;
            FreeLatinWords(w);
        }
    }
    // The late pass leaves words without such a glyph, and words the lexicon
    // lacks, to the others; a 'u' without its foot is such a glyph.
    const struct {
        const char* reading;
        const char* open;  // the glyphs found open
        const char* after;
    } late[] = {{"punt", "", "punt"}, {"dcarly", "u", "dcarly"}, {"punt", "u", "print"}};
    for (const auto& c : late) {
        LatinWord* w = NewWord(c.reading);
        w->glyphs->right = static_cast<int16_t>(w->glyphs->left + 30);
        const OpenStemsReader open = OpenAmong(c.open);
        EXPECT_EQ(MendSplitGlyphWord(w, st.s->engine.lexicon, NearOnly("e"), &open),
                  std::strcmp(c.reading, c.after) != 0 ? 1 : 0)
            << c.reading << ' ' << c.open;
        EXPECT_EQ(Reading(w), c.after) << c.reading << ' ' << c.open;
        FreeLatinWords(w);
    }
}

// A 'd' that stops at the x line (rows 10..30) where its word shows taller
// glyphs is an 'a' worn to its bowl's thick side and its stem ("Idler":
// "later"), though the lexicon knows the word as read.
TEST(WornWords, ShortDsReadAsA) {
    StateOwner st;
    constexpr int kBand = 10, kAscender = 2, kTRise = 5;
    const struct {
        const char* reading;
        int dTop;
        int tallTop;  // the top of the word's stems read 'I' or 'l'
        bool wornRegion;
        const char* after;
    } cases[] = {
        {"Idler", kBand, kAscender, true, "later"},      // the 'l' a 't' without its bar
        {"Idler", kAscender, kAscender, true, "Idler"},  // a 'd' that rises is one
        {"Idler", kBand, kBand, true, "Idler"},          // no ascender shows the band
        {"Idler", kBand, kAscender, false, "Idler"},     // only in a worn region
        {"old", kBand, kAscender, true, "old"},          // a common word stays
    };
    for (const auto& c : cases) {
        LatinWord* w = NewWord(c.reading);
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            if (Code(g) == 'd') g->top = static_cast<int16_t>(c.dTop);
            if (Code(g) == 'I') g->top = static_cast<int16_t>(c.tallTop);
            if (Code(g) == 'l') g->top = static_cast<int16_t>(std::max(c.tallTop, kTRise));
        }
        const OpenStemsReader open = OpenAmong("");
        const int changed =
            MendWornWord(w, st.s->engine.lexicon, NearOnly("lat"), c.wornRegion, nullptr, &open);
        EXPECT_EQ(Reading(w), c.after) << c.reading << ' ' << c.dTop << ' ' << c.tallTop;
        EXPECT_EQ(changed, std::strcmp(c.reading, c.after) != 0 ? 1 : 0) << c.reading;
        FreeLatinWords(w);
    }
}

// A worn 'a' keeps its bowl's thick lower side and its stem; cut wrongly,
// the side joins the 'l' before it ("liter": "later"). The reader gives the
// stems of the x band (rows 10..30) over the two glyphs, and a stem over the
// band above the last one where it rises.
TEST(WornWords, BowlSideRunIntoTheStemBefore) {
    StateOwner st;
    constexpr int kAscender = 2, kLow = 12, kHigh = 3;
    const struct {
        const char* reading;
        int bowlTop, stemTop;  // within the band
        bool rises;
        bool wornRegion;
        const char* after;
    } cases[] = {
        {"liter", kLow, 0, false, true, "later"},
        {"Liter", kLow, 0, false, true, "Liter"},   // an 'L''s beak stands there too
        {"liter", kHigh, 0, false, true, "liter"},  // a side up to the x line: a 'u''s
        {"liter", kLow, 6, false, true, "liter"},   // a stem short of the x line
        {"liter", kLow, 0, true, true, "liter"},    // one rising over it: a 'd''s
        {"liter", kLow, 0, false, false, "liter"},  // only in a worn region
    };
    for (const auto& c : cases) {
        LatinWord* w = NewWord(c.reading);
        w->glyphs->top = kAscender;
        const std::vector<StemStroke> band = {
            {0, 0, 20, {6}}, {c.bowlTop, c.bowlTop, 20, {30}}, {c.stemTop, c.stemTop, 20, {40}}};
        const bool rises = c.rises;
        const StemStrokesReader strokesOf = [band, rises](const LatinGlyph* g) {
            if (g->top == kGlyphTop && g->bottom == kGlyphBottom) return band;
            if (g->bottom == kGlyphTop - 1 && rises)
                return std::vector<StemStroke>{{0, 0, 4, {g->left + g->right}}};
            return std::vector<StemStroke>{};
        };
        const int changed = MendWornWord(w, st.s->engine.lexicon, NearOnly("la"), c.wornRegion,
                                         nullptr, nullptr, nullptr, &strokesOf);
        EXPECT_EQ(Reading(w), c.after) << c.reading << ' ' << c.bowlTop << ' ' << c.stemTop;
        EXPECT_EQ(changed, std::strcmp(c.reading, c.after) != 0 ? 1 : 0) << c.reading;
        FreeLatinWords(w);
    }
}

// The word 'a' worn to its bowl's thick lower side and its stem reads 'u';
// a 'u''s left stem runs up to the x line. The reader gives the stems of
// the x band (rows 10..30) under any glyph, and a stem over the band where
// one rises.
TEST(WornWords, LoneBowlsBesideStemsReadA) {
    constexpr int kLow = 12, kHigh = 1;
    const struct {
        std::vector<int> tops;  // the band's stems' tops, the stem last
        bool rises;
        int top;  // the lone glyph's
        const char* after;
    } cases[] = {
        {{kLow, 0}, false, kGlyphTop, "a"},
        {{kHigh, 0}, false, kGlyphTop, "u"},     // a 'u''s stems
        {{0, kLow, 0}, false, kGlyphTop, "u"},   // a stem before the bowl
        {{kLow, 0}, true, kGlyphTop, "u"},       // a stem rising over the band
        {{kLow, 0}, false, kGlyphTop - 8, "u"},  // a glyph taller than the band
    };
    for (const auto& c : cases) {
        LatinRegion* region = RegionOfLines({NewLine("made up u scan")});
        LatinWord* lone = WordAt(region->lines, 2);
        lone->glyphs->top = static_cast<int16_t>(c.top);
        std::vector<StemStroke> band;
        for (int top : c.tops) band.push_back({top, top, 20, {2 * top + 10}});
        const bool rises = c.rises;
        const StemStrokesReader strokesOf = [band, rises](const LatinGlyph* g) {
            if (g->bottom == kGlyphBottom) return band;
            if (rises) return std::vector<StemStroke>{{0, 0, 4, {g->left + g->right}}};
            return std::vector<StemStroke>{};
        };
        EXPECT_EQ(ReadLoneBowls(region, &strokesOf), c.after[0] == 'a' ? 1 : 0) << c.top;
        EXPECT_EQ(Reading(lone), c.after) << c.tops.size() << ' ' << c.rises << ' ' << c.top;
        EXPECT_EQ(Reading(WordAt(region->lines, 1)), "up");
        FreeLatinRegions(region);
    }
}

// A run of letters worn into loose strokes that the classifier left as one
// unread glyph ("~day" for "today"): read as the letters its stems show,
// where their shapes pick one word.
TEST(WornWords, UnreadRunsReadByTheirStems) {
    StateOwner st;
    // The run's glyph stands over the x band (top 10) by 6 pixels; the reader
    // returns each stem's top within it.
    constexpr int kRunTop = 4, kRise = 0, kBand = 6;
    const struct {
        const char* reading;
        int runWidth;           // columns of the unread glyph
        std::vector<int> tops;  // its stems' tops
        const char* nearLetters;
        bool wornRegion;
        const char* after;
    } cases[] = {
        {"~day", 33, {kRise, kBand, kBand}, "to", true, "today"},     // a 't' and an 'o''s sides
        {"\215day", 33, {kRise, kBand, kBand}, "to", true, "today"},  // read as a sign
        {"~day", 33, {kRise, kBand, kBand}, "to", false, "~day"},     // only in a worn region
        {"~day", 33, {kRise, kBand, kBand}, "tofri", true, "~day"},   // "fri" as near: "friday"
        {"~day", 33, {kBand, kBand, kBand}, "to", true, "~day"},      // no stem rises
        {"~day", 60, {kRise, kBand, kBand}, "to", true, "~day"},      // too wide for two letters
        {"~day", 15, {kRise, kBand, kBand}, "to", true, "~day"},      // a speck's width
        {"~e", 33, {kRise, kBand, kBand}, "to", true, "~e"},          // one letter beside it: "toe"
    };
    for (const auto& c : cases) {
        LatinWord* w = NewWord(c.reading, 0, "03");
        LatinGlyph* run = w->glyphs;
        run->top = kRunTop;
        run->scores[0] = kUnreadScore;
        run->right = static_cast<int16_t>(run->left + c.runWidth - 1);
        const int lastRight = GlyphAt(w, w->glyphCount - 1)->right;
        std::vector<StemStroke> strokes;
        for (int top : c.tops) strokes.push_back({top, 0, 0, {}});
        const StemStrokesReader strokesOf = [run, strokes](const LatinGlyph* g) {
            return g == run ? strokes : std::vector<StemStroke>{};
        };
        const int changed = MendWornWord(w, st.s->engine.lexicon, NearOnly(c.nearLetters),
                                         c.wornRegion, nullptr, nullptr, nullptr, &strokesOf);
        const std::string text = Reading(w);
        EXPECT_EQ(text, c.after) << c.nearLetters << ' ' << c.runWidth;
        EXPECT_EQ(changed, std::strcmp(c.reading, c.after) != 0 ? 1 : 0) << c.nearLetters;
        EXPECT_EQ(w->glyphCount, static_cast<int>(text.size())) << c.nearLetters;
        if (changed != 0) {
            // The run's columns shared out among its letters, in order.
            const LatinGlyph* t = w->glyphs;
            const LatinGlyph* o = t->next;
            EXPECT_EQ(t->left, 0);
            EXPECT_LT(t->right, o->left);
            EXPECT_EQ(o->right, c.runWidth - 1);
            EXPECT_EQ(GlyphAt(w, w->glyphCount - 1)->right, lastRight);
            // Each letter as sure as its box reads (NearOnly: 200), not
            // as doubtful as the run unread.
            EXPECT_EQ(t->scores[0], 200);
            EXPECT_EQ(o->scores[0], 200);
        } else {
            EXPECT_EQ(run->scores[0], kUnreadScore);
        }
        FreeLatinWords(w);
    }
}

}  // namespace worn_words_test
