// Words that a broken letter's gap split, joined through the lexicon.
#include "glyphcore_latin/words/worn_gaps.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>

#include "glyphcore_latin/words/word_rules.h"
#include "glyphcore_latin/words/worn_words.h"
#include "test_state.h"
#include "word_fixture.h"

namespace worn_gaps_test {

using namespace glyphcore;
using latin_test::StateOwner;
using namespace glyphcore::testing;

namespace {

// Word gaps of the test lines: ' ' the line's usual space, '~' one a little
// over half of it, '|' one under half.
constexpr int kSpaceGap = 36, kShortGap = 20, kNarrowGap = 8;

// The words of `text` split at any of `separators`, made by `word` from their
// text and first column; a word starts `gap(separator)` columns after the one
// before it.
template <typename MakeWord, typename Gap>
LatinLine* SplitLine(const std::string& text, const char* separators, MakeWord word, Gap gap) {
    auto* line = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
    LatinWord** tail = &line->words;
    int x = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        *tail = word(text.substr(start, end - start), x);
        ++line->wordCount;
        if (end < text.size()) x = (*tail)->right + 1 + gap(text[end]);
        tail = &(*tail)->next;
        start = end + 1;
    }
    return line;
}

// The words the lexicon knows carry its flag, as the lexicon pass leaves them.
LatinLine* LineWithGaps(const std::string& text, const LatinLexicon* lexicon) {
    return SplitLine(
        text, " ~|",
        [lexicon](std::string word, int left) {
            LatinWord* w = NewWord(word, left);
            for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (LexiconLookup(word.data(), lexicon, static_cast<int>(word.size())) == 1)
                w->flags |= kWordInLexicon;
            return w;
        },
        [](char separator) {
            return separator == ' ' ? kSpaceGap : separator == '~' ? kShortGap : kNarrowGap;
        });
}

std::string LineText(const LatinLine* line) {
    std::string text;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (!text.empty()) text += ' ';
        text += Reading(w);
    }
    return text;
}

// Frees the line with a region around it, as the recogniser frees them, after
// checking that every word's count and box hold its glyphs and the line's
// count its words.
void CheckAndFree(LatinLine* line, const std::string& label) {
    int words = 0;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next, ++words) {
        int glyphs = 0;
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next, ++glyphs)
            EXPECT_TRUE(g->left >= w->left && g->right <= w->right) << label;
        EXPECT_EQ(w->glyphCount, glyphs) << label;
    }
    EXPECT_EQ(line->wordCount, words) << label;
    FreeLatinRegions(RegionOfLines({line}));
}

// A line of words kSpaceGap apart whose letters stand kLetterGap apart, but
// kLooseGap where a word holds '~' and `wide` where it holds '_'.
constexpr int kLetterGap = 2, kLooseGap = 9;
LatinLine* LineWithInnerGaps(const std::string& text, int wide) {
    auto word = [wide](const std::string& letters, int left) {
        auto* w = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
        LatinGlyph** glyphs = &w->glyphs;
        w->left = static_cast<int16_t>(left);
        int x = left, gap = 0;
        for (const char c : letters) {
            if (c == '_' || c == '~') {
                gap = c == '_' ? wide : kLooseGap;
                continue;
            }
            if (w->glyphCount > 0) x += gap + 1;
            *glyphs = NewGlyph(static_cast<uint8_t>(c), x);
            x = (*glyphs)->right;
            glyphs = &(*glyphs)->next;
            ++w->glyphCount;
            gap = kLetterGap;
        }
        w->right = static_cast<int16_t>(x);
        w->top = kGlyphTop;
        w->bottom = kGlyphBottom;
        return w;
    };
    return SplitLine(text, " ", word, [](char) { return kSpaceGap; });
}

}  // namespace

TEST(WornGaps, PartRunTogetherWords) {
    StateOwner st;
    const LatinLexicon* lexicon = st.s->engine.lexicon;
    const struct {
        const char* line;
        int wide;
        bool continued;
        const char* after;
    } cases[] = {
        {"he saw of_dogs run", 14, false, "he saw of dogs run"},  // a third of the space
        {"he saw of_dogs run", 10, false, "he saw ofdogs run"},
        {"he saw of_dogs. Then", 14, false, "he saw of dogs. Then"},  // the stop goes along
        {"he saw th~ese_journeys go", 20, false, "he saw these journeys go"},  // half the space
        {"he saw th~ese_journeys go", 10, false, "he saw thesejourneys go"},   // a loose letter
        {"he saw a_dagger fall", 14, false, "he saw a dagger fall"},
        {"he saw b_dagger fall", 14, false, "he saw bdagger fall"},    // no one-letter word
        {"the lib_rary was open", 20, false, "the library was open"},  // a word as read
        {"of_dogs ran far", 14, false, "of dogs ran far"},
        {"of_dogs ran far", 14, true, "ofdogs ran far"},   // a hyphenated word's rest
        {"of_dogs ran", 14, false, "ofdogs ran"},          // no usual space to go by
        {"he saw of_dogs-", 14, false, "he saw ofdogs-"},  // broken at the line's end
        // A speck read as a stop in a word space.
        {"at his_._turn now", 8, false, "at his turn now"},
        {"at his_.turn now", 8, false, "at his.turn now"},   // a stop against its word
        {"at his_._Turn now", 8, false, "at his.Turn now"},  // before a capital
    };
    for (const auto& c : cases) {
        LatinLine* line = LineWithInnerGaps(c.line, c.wide);
        const int before = line->wordCount;
        const int parts = PartRunTogetherWords(line, lexicon, c.continued);
        EXPECT_EQ(LineText(line), c.after) << c.line << " " << c.wide;
        EXPECT_EQ(parts, line->wordCount - before) << c.line;
        CheckAndFree(line, c.line);
    }
}

TEST(WornGaps, JoinWornSplitWords) {
    StateOwner st;
    const LatinLexicon* lexicon = st.s->engine.lexicon;
    const struct {
        const char* line;
        bool continued;
        const char* after;
    } cases[] = {
        {"the l~ibrary was open", false, "the library was open"},   // letters as read
        {"the I~ibrary was open", false, "the Library was open"},   // a stem left of an 'L'
        {"the l ibrary was open", false, "the l ibrary was open"},  // a word space
        {"the I~ibrary was", false, "the Library was"},             // three words
        {"l~ibrary", false, "l ibrary"},                            // one gap is no usual space
        {"l~ibrary was open", true, "l ibrary was open"},           // a hyphenated word's rest
        {"and vs|hen it rained", false, "and when it rained"},      // two words mended into one
        {"and vs~hen it rained", false, "and vs hen it rained"},    // words apart across more
        {"no key|word was set", false, "no keyword was set"},
        {"go to~print the page", false, "go to print the page"},  // no word together
        {"the .|hen ran off", false, "the . hen ran off"},        // a mark joins no word
        {"a c~a~h it was", false, "a c a h it was"},
        {"the w~h|ile it was", false, "the while it was"},  // three pieces
    };
    for (const auto& c : cases) {
        LatinLine* line = LineWithGaps(c.line, lexicon);
        const int before = line->wordCount;
        const int joins = JoinWornSplitWords(
            line, lexicon, [lexicon](LatinWord* w) { return MergeWornPair(w, lexicon); },
            c.continued);
        EXPECT_EQ(LineText(line), c.after) << c.line;
        EXPECT_EQ(joins > 0, line->wordCount < before) << c.line;
        CheckAndFree(line, c.line);
    }
}

// The gaps after the arms of a worn 'v', 'w' and 'y' run wide inside words,
// measured against each word's own letter gaps; a letter seen too seldom
// has no measures.
LatinLine* WornArmsLine() {
    LatinLine* line = NewLine("");
    LatinWord** tail = &line->words;
    int x = 0;
    for (const auto& [text, gaps] :
         {std::pair{"away", "001"}, {"two", "001"}, {"eyes", "001"}, {"see", ""}}) {
        *tail = NewWord(text, x, gaps);
        x = (*tail)->right + 3 * kGlyphPitch;
        tail = &(*tail)->next;
        ++line->wordCount;
    }
    return line;
}

TEST(WornGaps, MeasureLetters) {
    StateOwner st;
    LatinRegion* region = RegionOfLines({WornArmsLine()});
    const LetterMeasures usual = MeasureLetters(region, st.s->engine.lexicon);
    for (const char c : std::string("vwy")) EXPECT_EQ(usual.spacing[c - 'a'], 10) << c;
    EXPECT_EQ(usual.spacing['e' - 'a'], 0);
    EXPECT_EQ(usual.width['e' - 'a'], kGlyphWidth - 1);
    EXPECT_EQ(usual.width['y' - 'a'], 0);  // two only
    FreeLatinRegions(region);
}

// A gap after a worn letter open on its right counts from where its lost
// side would end: by its kind's width, or by how wide the gaps after its kind
// run inside words. A letter closed on its right gets nothing.
TEST(WornGaps, JoinAfterOpenRightLetters) {
    StateOwner st;
    const LatinLexicon* lexicon = st.s->engine.lexicon;
    const int y = 'y' - 'a', h = 'h' - 'a';
    const struct {
        const char* line;
        int index, width, spacing;
        const char* after;
    } cases[] = {
        {"no key~word was set", y, 0, 0, "no key word was set"},
        {"no key~word was set", y, 0, 4, "no keyword was set"},
        {"no key~word was set", y, kGlyphWidth + 3, 0, "no keyword was set"},
        {"no key~word was set", y, 2 * kGlyphWidth, 0, "no key word was set"},  // no 'y' at all
        {"no key~word was set", y, 0, 2, "no key word was set"},  // still a word space
        {"it was with|in the set", h, 0, 0, "it was within the set"},
        {"it was with~in the set", h, kGlyphWidth + 3, 4, "it was with in the set"},  // closed
    };
    for (const auto& c : cases) {
        LatinLine* line = LineWithGaps(c.line, lexicon);
        // Each word ends where its last letter does, as the recogniser's do.
        for (LatinWord* w = line->words; w != nullptr; w = w->next)
            w->right = GlyphAt(w, w->glyphCount - 1)->right;
        LetterMeasures usual{};
        usual.width[static_cast<size_t>(c.index)] = static_cast<int16_t>(c.width);
        usual.spacing[static_cast<size_t>(c.index)] = static_cast<int16_t>(c.spacing);
        JoinWornSplitWords(
            line, lexicon, [lexicon](LatinWord* w) { return MergeWornPair(w, lexicon); }, false,
            usual);
        EXPECT_EQ(LineText(line), c.after) << c.line << " " << c.width << " " << c.spacing;
        CheckAndFree(line, c.line);
    }
}

// The thick stroke left of a worn 'y' reads as a capital 'A' or a backslash:
// within the x band it counts as the arm letters' kind; a true capital rises
// over the band and gets nothing.
TEST(WornGaps, JoinAfterThickStrokes) {
    StateOwner st;
    const LatinLexicon* lexicon = st.s->engine.lexicon;
    const struct {
        const char* line;
        bool tall;
        const char* after;
    } cases[] = {
        {"no keA word was set", false, "no keyword was set"},
        {"no ke\\ word was set", false, "no keyword was set"},
        {"no keA word was set", true, "no keA word was set"},
    };
    for (const auto& c : cases) {
        LatinLine* line = LineWithGaps(c.line, lexicon);
        for (LatinWord* w = line->words; w != nullptr; w = w->next)
            w->right = GlyphAt(w, w->glyphCount - 1)->right;
        if (c.tall) GlyphAt(WordAt(line, 1), 2)->top = kGlyphTop - 8;
        LetterMeasures usual{};
        usual.spacing['v' - 'a'] = 12;  // the arm's gap: a third of a space
        const LetterRereader read = NearLetters("y", 200, 600);
        JoinWornSplitWords(
            line, lexicon, [&](LatinWord* w) { return MendWornWord(w, lexicon, read, true); },
            false, usual);
        EXPECT_EQ(LineText(line), c.after) << c.line << " " << c.tall;
        CheckAndFree(line, c.line);
    }
}

// A small region holds too few of a letter to measure it alone; the samples
// of a page's earlier regions, carried, let it join by the page's measures
// (its own two gaps after a whole 'w' outvoted by the page's worn arms).
TEST(WornGaps, JoinByPageMeasures) {
    StateOwner st;
    const LatinLexicon* lexicon = st.s->engine.lexicon;
    const LetterRereader read = [](const LatinGlyph*, const char*) {
        return PrototypeReread{kNoPrototypeDistance, kNoPrototypeDistance};
    };
    for (const bool carried : {false, true}) {
        LetterSamples page{};
        LatinRegion* earlier = RegionOfLines({WornArmsLine()});
        SampleLetters(earlier, lexicon, &page);
        FreeLatinRegions(earlier);
        LatinLine* line = LineWithGaps("no key~word was set", lexicon);
        for (LatinWord* w = line->words; w != nullptr; w = w->next)
            w->right = GlyphAt(w, w->glyphCount - 1)->right;
        LatinRegion* region = RegionOfLines({line});
        EXPECT_EQ(MeasureLetters(region, lexicon).spacing['y' - 'a'], 0);
        MendWordsOfLines(region, lexicon, read, nullptr, nullptr, nullptr,
                         carried ? &page : nullptr);
        EXPECT_EQ(LineText(region->lines), carried ? "no keyword was set" : "no key word was set");
        FreeLatinRegions(region);
    }
}

// A part that reads as a word only once mended on its own ("lo" to "to", by
// its first glyph's other reading) joins after the mending.
TEST(WornGaps, JoinPartsMendedAlone) {
    StateOwner st;
    const LatinLexicon* lexicon = st.s->engine.lexicon;
    const LetterRereader read = [](const LatinGlyph*, const char*) {
        return PrototypeReread{100, 100};
    };
    const struct {
        const char* line;
        const char* after;
    } cases[] = {
        {"we saw lo|ward it was", "we saw toward it was"},
        {"we saw lo~ward it was", "we saw to ward it was"},  // two words a space apart
    };
    for (const auto& c : cases) {
        LatinLine* line = LineWithGaps(c.line, lexicon);
        LatinGlyph* g = GlyphAt(WordAt(line, 2), 0);
        g->codes[g->count] = 't';
        g->scores[g->count++] = kSecondScore;
        LatinRegion* region = RegionOfLines({line});
        MendWordsOfLines(region, lexicon, read);
        EXPECT_EQ(LineText(region->lines), c.after) << c.line;
        FreeLatinRegions(region);
    }
}

}  // namespace worn_gaps_test
