// Word re-recognition pass: span marking, the choice of words, merging and
// accepting a new reading, zone entries, and the early stop on noise.
#include "glyphcore_latin/lattice/rerecognize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/lattice/lattice.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "glyphcore_latin/words/lexicon.h"
#include "kvtest/fonts.h"
#include "kvtest/render.h"
#include "test_pages.h"
#include "word_fixture.h"

using namespace glyphcore;
using namespace glyphcore::testing;

namespace {

struct Pass {
    Pass() { EXPECT_EQ(CreateLatinState(&s, 101, 0, 0, 0), 0); }
    ~Pass() { DestroyLatinState(s); }
    LatinState* s = nullptr;
};

std::vector<ZoneEntry> Entries(LatinWord* w) {
    std::vector<ZoneEntry> work(static_cast<size_t>(w->glyphCount) + 1);
    int k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) work[k++].glyph = g;
    return work;
}

std::string Marks(const LatinWord* w) {
    std::string m;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
        m += (g->flags & (kGlyphNarrower | kGlyphWider)) ? 'x' : '.';
    return m;
}

void SetScores(LatinWord* w, const std::vector<int>& scores) {
    int i = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
        g->scores[0] = static_cast<int16_t>(scores[i++]);
}

}  // namespace

TEST(LatinRereadSpans, SpansReachTheFirstWellScoredNeighbours) {
    struct Case {
        const char* name;
        std::vector<int> scores;
        int flagged;  // glyph with 0x100
        const char* marks;
        int result;
    };
    const Case cases[] = {
        {"bad neighbours on both sides", {40, 150, 150, 150, 30}, 2, "xxxxx", 0},
        {"well scored predecessor stops the backward walk", {40, 40, 150, 150, 30}, 2, "..xxx", 0},
        {"doubtful glyph at the end", {30, 30, 30, 30, 150}, 4, "....x", 0},
        {"nothing marked", {40, 150, 150, 150, 30}, -1, ".....", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatinWord* w = NewWord("abcde");
        SetScores(w, c.scores);
        if (c.flagged >= 0) GlyphAt(w, c.flagged)->flags |= kGlyphNarrower;
        std::vector<ZoneEntry> work = Entries(w);
        EXPECT_EQ(MarkRerunSpans(w, work.data()), c.result);
        EXPECT_EQ(Marks(w), c.marks);
        FreeLatinWords(w);
    }
    // Other readings of the same box as the glyph that ends a walk join it.
    LatinWord* w = NewWord("abcd");
    SetScores(w, {40, 30, 150, 30});
    GlyphAt(w, 2)->flags |= kGlyphWider;
    LatinGlyph* g0 = GlyphAt(w, 0);
    LatinGlyph* g1 = GlyphAt(w, 1);
    g0->left = g1->left;
    g0->right = g1->right;
    std::vector<ZoneEntry> work = Entries(w);
    EXPECT_EQ(MarkRerunSpans(w, work.data()), 0);
    EXPECT_EQ(Marks(w), "xxxx");
    FreeLatinWords(w);
}

TEST(LatinRereadChoice, ConfirmedOrLetterlessWordsAreNotRerun) {
    Pass p;
    LatinWord* word = NewWord("house");
    EXPECT_EQ(WordNeedsRerun(word, nullptr, p.s), 0);
    EXPECT_NE(word->flags & kWordRereadConfirmed, 0u);
    LatinWord* digits = NewWord("1234");
    EXPECT_EQ(WordNeedsRerun(digits, nullptr, p.s), 0);
    LatinWord* odd = NewWord("hquse");
    EXPECT_EQ(WordNeedsRerun(odd, nullptr, p.s), 1);
    // Mostly unsplit glyphs read badly throughout are left alone.
    SetScores(odd, {150, 150, 150, 150, 150});
    EXPECT_EQ(WordNeedsRerun(odd, nullptr, p.s), 0);
    // Worn letters in pieces read badly, with unexplained ink, beside letters
    // that read well: cutting again may find the whole letters.
    SetScores(odd, {118, 168, 400, 24, 0});
    GlyphAt(odd, 0)->flags |= kGlyphUnexplainedInk;
    GlyphAt(odd, 1)->flags |= kGlyphUnexplainedInk;
    EXPECT_EQ(WordNeedsRerun(odd, nullptr, p.s), 1);
    FreeLatinWords(word);
    FreeLatinWords(digits);
    FreeLatinWords(odd);
}

TEST(LatinRereadChoice, HyphenatedLineEndIsLookedUpWithItsContinuation) {
    Pass p;
    LatinWord* first = NewWord("hou-");
    LatinWord* rest = NewWord("se");
    EXPECT_EQ(WordNeedsRerun(first, rest, p.s), 0);
    EXPECT_NE(first->flags & kWordRereadConfirmed, 0u);
    EXPECT_NE(rest->flags & kWordRereadConfirmed, 0u);
    EXPECT_EQ(first->glyphCount, 4);
    EXPECT_EQ(Reading(first), "hou-");
    FreeLatinWords(first);
    FreeLatinWords(rest);
}

TEST(LatinRereadAccept, ChangedReadingReplacesTheGlyphs) {
    Pass p;
    // "rnan" read again over its first two glyphs as one 'm'.
    LatinWord* w = NewWord("rnan");
    GlyphAt(w, 0)->flags |= kGlyphNarrower;
    GlyphAt(w, 1)->flags |= kGlyphWider;
    LatinGlyph result = *GlyphAt(w, 0);
    result.codes[0] = 'm';
    result.right = GlyphAt(w, 1)->right;
    result.next = nullptr;
    EXPECT_EQ(AcceptRerunResult(w, &result, 1, p.s), 1);
    EXPECT_EQ(Reading(w), "man");
    EXPECT_EQ(w->glyphCount, 3);
    EXPECT_EQ(w->flags & (kWordResegmented | kWordReadingChanged),
              kWordResegmented | kWordReadingChanged);

    // The same codes again: the word keeps its glyphs.
    LatinWord* same = NewWord("an");
    GlyphAt(same, 0)->flags |= kGlyphNarrower;
    LatinGlyph again = *GlyphAt(same, 0);
    again.next = nullptr;
    LatinGlyph* before = same->glyphs;
    EXPECT_EQ(AcceptRerunResult(same, &again, 1, p.s), 1);
    EXPECT_EQ(same->glyphs, before);
    EXPECT_EQ(same->flags & (kWordResegmented | kWordReadingChanged), kWordResegmented);

    // Nothing read: the word stays and counts as bad.
    EXPECT_EQ(AcceptRerunResult(same, &again, 0, p.s), 0);

    // A poorly scored new reading is bad but still taken when it is a word.
    LatinWord* poor = NewWord("ab");
    GlyphAt(poor, 1)->flags |= kGlyphNarrower;
    LatinGlyph weak = *GlyphAt(poor, 1);
    weak.codes[0] = 'x';
    weak.scores[0] = 150;
    weak.next = nullptr;
    EXPECT_EQ(AcceptRerunResult(poor, &weak, 1, p.s), 0);
    EXPECT_EQ(Reading(poor), "ax");
    FreeLatinWords(w);
    FreeLatinWords(same);
    FreeLatinWords(poor);
}

TEST(LatinRereadAccept, BadNonWordDoesNotReplaceTheReading) {
    // "stan" read again over its last glyph; a bad reading (mean score of the
    // word from 50 on, no glyph with the classifier's flag) is taken only when
    // the lexicon knows it, as read or with poorly read letters taking their
    // nearest other letter.
    struct Case {
        int code, score;
        int other;  // a later reading (score 160), 0 none
        const char* reading;
        int verdict;
    } const cases[] = {
        {'x', 150, 0, "stan", 0},    // bad and no word: the old reading stays
        {'b', 150, 0, "stab", 0},    // bad but a word: taken
        {'x', 30, 0, "stax", 1},     // good: taken, word or not
        {'x', 150, 'r', "star", 0},  // bad, but its poorly read letter may make a word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        Pass p;
        LatinWord* w = NewWord("stan");
        GlyphAt(w, 3)->flags |= kGlyphNarrower;
        LatinGlyph result = *GlyphAt(w, 3);
        result.codes[0] = static_cast<int16_t>(c.code);
        result.scores[0] = static_cast<int16_t>(c.score);
        if (c.other != 0) {
            result.count = 2;
            result.codes[1] = static_cast<int16_t>(c.other);
            result.scores[1] = 160;
        }
        result.next = nullptr;
        EXPECT_EQ(AcceptRerunResult(w, &result, 1, p.s), c.verdict);
        EXPECT_EQ(Reading(w), c.reading);
        EXPECT_EQ(w->glyphCount, 4);
        const bool taken = Reading(w) != "stan";
        EXPECT_EQ(w->flags & (kWordResegmented | kWordReadingChanged),
                  taken ? kWordResegmented | kWordReadingChanged : kWordResegmented);
        FreeLatinWords(w);
    }
}

TEST(LatinRereadAccept, MergeKeepsUnmarkedGlyphsInColumnOrder) {
    LatinWord* w = NewWord("abcd");
    GlyphAt(w, 1)->flags |= kGlyphWider;
    GlyphAt(w, 2)->flags |= kGlyphWider;
    LatinGlyph r[2] = {*GlyphAt(w, 1), *GlyphAt(w, 2)};
    r[0].codes[0] = 'x';
    r[1].codes[0] = 'y';
    r[0].next = &r[1];
    r[1].next = nullptr;
    LatinWord candidate{};
    EXPECT_EQ(MergeRerunGlyphs(w, &candidate, r, 2), 1);
    EXPECT_EQ(Reading(&candidate), "axyd");
    EXPECT_EQ(candidate.glyphCount, 4);
    FreeNodeChain(candidate.glyphs);
    std::free(candidate.glyphs);
    // A wide new glyph covers the kept glyphs under it.
    r[0].right = GlyphAt(w, 3)->right;
    LatinWord wide{};
    EXPECT_EQ(MergeRerunGlyphs(w, &wide, r, 1), 1);
    EXPECT_EQ(Reading(&wide), "ax");
    FreeNodeChain(wide.glyphs);
    std::free(wide.glyphs);
    FreeLatinWords(w);
}

TEST(LatinRereadAccept, PoorWholeMustReadBetterThanItsPieces) {
    // The first two glyphs of a word read again as one. Pieces with a blank
    // column between them give way to a whole that reads poorly only when it
    // reads better than they did on average, or makes a word.
    struct Case {
        const char* word;
        int first, second;  // the pieces' scores
        bool touching;      // no blank column between the pieces
        int code, score;    // the whole
        const char* reading;
    } const cases[] = {
        {"lizq", 137, 0, false, 'h', 125, "lizq"},   // a worn 'l' beside a sure 'i'
        {"liat", 137, 0, false, 'h', 125, "hat"},    // ... unless the word says so
        {"IIan", 0, 0, false, 'H', 40, "Han"},       // an 'H' broken in two reads well
        {"rnan", 120, 110, false, 'm', 105, "man"},  // a broken 'm' read poorly as "rn"
        {"cJan", 10, 150, false, 'd', 8, "dan"},     // a 'd' whose stem broke off
        {"clan", 10, 5, true, 'd', 5, "dan"},        // ink run together: one glyph
        {"15an", 0, 0, true, 'b', 60, "ban"},        // touching digits inside a word
        {",,an", 0, 0, false, 'v', 40, "van"},       // marks cut out of a letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " as " + static_cast<char>(c.code));
        Pass p;
        LatinWord* w = NewWord(c.word);
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) g->scores[0] = 0;
        LatinGlyph* first = GlyphAt(w, 0);
        LatinGlyph* second = GlyphAt(w, 1);
        first->scores[0] = static_cast<int16_t>(c.first);
        second->scores[0] = static_cast<int16_t>(c.second);
        if (c.touching) first->right = static_cast<int16_t>(second->left);
        first->flags |= kGlyphNarrower;
        second->flags |= kGlyphWider;
        LatinGlyph whole = *first;
        whole.codes[0] = static_cast<int16_t>(c.code);
        whole.scores[0] = static_cast<int16_t>(c.score);
        whole.right = second->right;
        whole.next = nullptr;
        AcceptRerunResult(w, &whole, 1, p.s);
        EXPECT_EQ(Reading(w), c.reading);
        FreeLatinWords(w);
    }
}

TEST(LatinRereadZones, EntriesFromReadings) {
    Pass p;
    LatinWord* w = NewWord("0Aaxgbjft");
    std::vector<ZoneEntry> work = Entries(w);
    BuildRerunZoneEntries(w, work.data(), p.s);
    const uint8_t want[] = {kZoneTall | kZoneSmall,
                            kZoneTall,
                            kZoneSmall,
                            kZoneSmall,
                            kZoneDescending,
                            kZoneTall,
                            kZoneDescending | kZoneFull,
                            kZoneTall | kZoneFull,
                            p.s->engine.tables.zoneClasses[static_cast<uint8_t>('t')]};
    for (int i = 0; i < w->glyphCount; ++i) EXPECT_EQ(work[i].zones, want[i]) << i;
    // A dotted i whose mark height was not measured keeps its set, with a marker.
    LatinWord* i = NewWord("i");
    std::vector<ZoneEntry> iw = Entries(i);
    BuildRerunZoneEntries(i, iw.data(), p.s);
    EXPECT_EQ(iw[0].zones, kZoneTall | kZoneSmall);
    EXPECT_EQ(iw[0].marker, 1);
    // Measured: the top moves below the dot and the set is small only.
    i->glyphs->flags = static_cast<uint32_t>(6) << 16;
    BuildRerunZoneEntries(i, iw.data(), p.s);
    EXPECT_EQ(iw[0].zones, kZoneSmall);
    EXPECT_EQ(iw[0].top, kGlyphTop + 6);
    FreeLatinWords(w);
    FreeLatinWords(i);
}

namespace {

// A region of one line: `bad` words read badly throughout, then a word with
// one doubtful glyph among well read ones; the page image is blank.
LatinRegion* NoisePage(int bad) {
    std::string words;
    for (int i = 0; i < bad; ++i) words += "qxzvk ";
    words += "bqdkp";
    LatinLine* line = NewLine(words);
    for (int i = 0; i < bad; ++i) SetScores(WordAt(line, i), {300, 300, 300, 300, 300});
    LatinWord* last = WordAt(line, bad);
    SetScores(last, {40, 40, 150, 40, 40});
    GlyphAt(last, 2)->flags |= kGlyphNarrower;
    return RegionOfLines({line});
}

}  // namespace

// A few bad words first (a garbled heading) do not end the pass; a page of
// noise does, after its forty-first bad word.
TEST(LatinRereadPass, NoisePageStopsAfterTheFortyFirstBadWord) {
    Pass p;
    constexpr int kWidth = 1200, kHeight = 60;
    std::vector<uint8_t> page(static_cast<size_t>((kWidth + 7) / 8) * kHeight, 0);
    for (int bad : {6, 40, 41}) {
        SCOPED_TRACE(bad);
        LatinRegion* region = NoisePage(bad);
        RerecognizeLatinWords(region, nullptr, page.data(), kWidth, p.s);
        const LatinWord* last = WordAt(region->lines, bad);
        // Reached, the doubtful glyph's span is marked; after the stop it is not.
        EXPECT_EQ(Marks(last), bad <= 40 ? "..xx." : "..x..");
        EXPECT_EQ(p.s->call.rereadFlag, 0);
        EXPECT_EQ(p.s->engine.tables.shapeGroup[static_cast<uint8_t>('r')], 'r');
        EXPECT_EQ(p.s->engine.tables.shapeGroup[static_cast<uint8_t>('D')], 'D');
        FreeLatinRegions(region);
    }
}

// The pass searches a word of bars ("lll", "Ill") for pieces with the
// settings bars need; the words after it are searched with their own. The
// setting once stayed for the rest of the pass, and an old book page read
// "Footpads" as "l'ootpads" some lines after such a word. The words here are
// confirmed, so that nothing is read again and the setting the pass leaves
// is the last word's.
TEST(LatinRereadPass, ABarWordsSearchSettingEndsWithIt) {
    struct Case {
        const char* name;
        std::vector<bool> bars;  // which words are mostly bars, over two lines of two
        int last;                // the setting the pass ends with
    };
    const Case cases[] = {
        {"BarsFirst", {true, false, false, false}, 0},
        {"BarsEndTheFirstLine", {false, true, false, false}, 0},
        {"BarsLast", {false, false, false, true}, 1},
        {"NoBars", {false, false, false, false}, 0},
    };
    constexpr int kWidth = 200, kHeight = 60;
    std::vector<uint8_t> page(static_cast<size_t>((kWidth + 7) / 8) * kHeight, 0);
    for (const Case& c : cases) {
        Pass p;
        LatinLine* line = NewLine("one two");
        line->next = NewLine("six ten");
        int k = 0;
        for (LatinLine* l = line; l != nullptr; l = l->next)
            for (LatinWord* w = l->words; w != nullptr; w = w->next)
                w->flags =
                    kWordInLexicon |
                    (c.bars[static_cast<size_t>(k++)] ? static_cast<uint32_t>(kWordMostBar) : 0u);
        LatinRegion region{2, line, 0, 0, 0, 0, nullptr};
        RerecognizeLatinWords(&region, nullptr, page.data(), kWidth, p.s);
        EXPECT_EQ(p.s->word.secondPassFlag, c.last) << c.name;
        FreeLatinLines(line);
    }
}

// A confirmed word that may hide a longer one. "sort" rendered, its "rt" read
// as one fair 'n' ("son", a lexicon word), or "tall" whose "ll" read as one
// 'n' standing as tall as the 't' ("tan"). The lattice reads the ink again;
// only a longer lexicon word replaces the reading, and a word left alone keeps
// its glyph flags exactly. The lexicon lets marks after a word pass, so a new
// reading may not add one: a fixed-pitch 'd''s foot serif reads as a full stop
// once cut off, where a mark the word had stays with the longer word.
TEST(LatinRereadConfirmed, LongerLexiconWordReplacesAConfirmedWord) {
    const std::string serif = kvtest::latin_serif_font();
    ASSERT_FALSE(serif.empty()) << "fonts-liberation2 is a test dependency";
    const std::string mono = kvtest::tex_gyre_font("texgyrecursor-regular.otf");
    struct Case {
        const char* name;
        bool fixedPitch;  // TeX Gyre Cursor, else the serif face
        const char* ink;
        const char* reading;  // one glyph short when the doubtful one spans two
        int doubtful;         // its place in the reading
        int score;            // as the first reading scored it
        bool narrower;        // the path search saw a narrower reading of it
        bool divided;         // the line above ends in a hyphen: the word is a rest
        int poor;             // the place of a poorly read letter that may be two, or -1
        const char* after;
    };
    constexpr int kPoorScore = 121;
    const Case cases[] = {
        {"RtReadAsNIsReadAgain", false, "sort", "son", 2, 86, true, false, -1, "sort"},
        {"TrueNStays", false, "son", "son", 2, 86, true, false, -1, "son"},
        {"WellReadNIsNotDoubted", false, "sort", "son", 2, 30, true, false, -1, "son"},
        {"PoorlyReadNIsForTheOtherPass", false, "sort", "son", 2, 140, true, false, -1, "son"},
        {"RestOfADividedWord", false, "sort", "son", 2, 86, true, true, -1, "son"},
        // A small letter as tall as an ascender is doubtful whatever its score.
        {"TallNIsReadAgain", false, "tall", "tan", 2, 28, false, false, -1, "tall"},
        {"XHeightNStays", false, "tan", "tan", 2, 28, false, false, -1, "tan"},
        {"FullStopOfTheWordStays", false, "sort.", "son.", 2, 86, true, false, -1, "sort."},
        {"CommaOfTheWordStays", false, "sort,", "son,", 2, 86, true, false, -1, "sort,"},
        {"QuoteOfTheWordStays", false, "sort'", "son'", 2, 86, true, false, -1, "sort'"},
        {"SerifCutAsAFullStopIsNoWord", true, "baked", "baked", 4, 78, true, false, 2, "baked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fixedPitch && mono.empty()) continue;  // TeX Gyre not installed
        Pass p;
        kvtest::Page page(600, 160);
        const kvtest::Box box =
            page.text(16, 100, c.ink, kvtest::TextStyle{c.fixedPitch ? mono : serif, 11.0});
        const latin_test::PackedWord rw =
            latin_test::CropWord(page.to_image(kvtest::PixelFormat::Bit1), box);
        std::vector<LatinGlyph> records;
        LatinWord* w = latin_test::SegmentIntoWord(p.s, rw, &records);
        const int length = static_cast<int>(std::strlen(c.reading));
        LatinGlyph* d = GlyphAt(w, c.doubtful);
        if (w->glyphCount == length + 1) {  // the doubtful glyph over the next one too
            LatinGlyph* t = d->next;
            d->right = t->right;
            d->top = std::min(d->top, t->top);
            d->bottom = std::max(d->bottom, t->bottom);
            d->next = t->next;
            std::free(t);
            w->glyphCount = static_cast<int16_t>(length);
        }
        ASSERT_EQ(w->glyphCount, length);
        int k = 0;
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            g->count = 1;
            g->codes[0] = c.reading[k++];
            g->scores[0] = kFirstScore;
        }
        d->scores[0] = static_cast<int16_t>(c.score);
        if (c.narrower) d->flags |= kGlyphNarrower;
        if (c.poor >= 0) {
            LatinGlyph* q = GlyphAt(w, c.poor);
            q->scores[0] = kPoorScore;
            q->flags |= kGlyphNarrower;
        }
        w->flags = kWordInLexicon;
        std::vector<uint32_t> flags;
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) flags.push_back(g->flags);

        auto* line = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
        line->words = w;
        line->wordCount = 1;
        line->top = w->top;
        line->bottom = w->bottom;
        line->left = w->left;
        line->right = w->right;
        LatinRegion region{1, line, 0, 0, 0, 0, nullptr};
        if (c.divided) {  // "per-" above, confirmed with the word below
            LatinLine* above = NewLine("per-");
            above->words->flags = kWordInLexicon;
            above->next = line;
            region.lines = above;
            region.lineCount = 2;
        }
        RerecognizeLatinWords(&region, nullptr, rw.bits.data(), rw.width, p.s);
        EXPECT_EQ(Reading(w), c.after);
        if (std::string(c.after) == c.reading) {
            std::vector<uint32_t> now;
            for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                now.push_back(g->flags);
            EXPECT_EQ(now, flags);
        } else {
            EXPECT_EQ(w->glyphCount, static_cast<int>(std::strlen(c.after)));
            EXPECT_TRUE(w->flags & kWordReadingChanged);
        }
        FreeLatinLines(region.lines);
    }
}

// A small letter of x height standing as tall as the word's ascenders is a
// misread pair: the pass marks it for the lattice (the page is blank, so only
// the marks show).
TEST(LatinRereadSpans, SmallLetterAsTallAsAnAscenderIsMarked) {
    struct Case {
        const char* name;
        const char* reading;
        int at;      // the glyph raised
        int raised;  // rows its top moves up
        const char* marks;
    };
    // The fixture's glyphs are 21 rows tall: the x-height letters are cut to
    // 15 rows, the tall letters keep 21.
    const Case cases[] = {
        {"AgainstXHeightLetters", "sman", 3, 6, "...x"},
        {"BlurOvershootIsNotTall", "sman", 3, 3, "...."},
        {"AgainstATallLetter", "qdn", 2, 6, "..x"},
        {"XHeightBesideATallLetter", "qdn", 2, 0, "..."},
    };
    constexpr int kWidth = 200, kHeight = 60;
    constexpr int kXHeightTop = kGlyphTop + 6;
    std::vector<uint8_t> page(static_cast<size_t>((kWidth + 7) / 8) * kHeight, 0);
    for (const Case& c : cases) {
        Pass p;
        LatinLine* line = NewLine(c.reading);
        LatinWord* w = line->words;
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            if (std::strchr("acemnorsuvwxz", Code(g)) != nullptr) g->top = kXHeightTop;
        GlyphAt(w, c.at)->top = static_cast<int16_t>(kXHeightTop - c.raised);
        LatinRegion region{1, line, 0, 0, 0, 0, nullptr};
        RerecognizeLatinWords(&region, nullptr, page.data(), kWidth, p.s);
        EXPECT_EQ(Marks(w), c.marks) << c.name;
        FreeLatinLines(line);
    }
}

// A digit a split path cut off a letter is a piece of the word read out of
// place: the pass marks it for the lattice. The page is blank, so the lattice
// reads nothing and only the marks show. A word read sheared upright has boxes
// that do not hold its letters' ink as read: the pass leaves it alone, where
// the same word read as it stands has its doubtful glyph marked.
TEST(LatinRereadSpans, DigitCutOffALetterIsMarked) {
    struct Case {
        const char* name;
        const char* reading;
        bool letterCut, digitCut;  // split cuts right of the letter, left of the digit
        const char* marks;
        bool sheared = false;
    };
    const Case cases[] = {
        {"CutFromLetter", "concer1", true, true, "......x"},
        {"StandingApart", "concer1", false, false, "......."},
        {"OnlyOneSideCut", "concer1", false, true, "......."},
        {"AfterADigit", "conce21", true, true, "......."},
        {"ReadSheared", "concer1", true, true, ".......", true},
    };
    constexpr int kWidth = 200, kHeight = 60;
    std::vector<uint8_t> page(static_cast<size_t>((kWidth + 7) / 8) * kHeight, 0);
    for (const Case& c : cases) {
        Pass p;
        LatinLine* line = NewLine(c.reading);
        LatinWord* w = line->words;
        if (c.letterCut) GlyphAt(w, 5)->flags |= kGlyphTouchRight;
        if (c.digitCut) GlyphAt(w, 6)->flags |= kGlyphTouchLeft;
        if (c.sheared)
            for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) g->flags |= kGlyphSheared;
        LatinRegion region{1, line, 0, 0, 0, 0, nullptr};
        RerecognizeLatinWords(&region, nullptr, page.data(), kWidth, p.s);
        EXPECT_EQ(Marks(w), c.marks) << c.name;
        EXPECT_EQ(Reading(w), c.reading) << c.name;
        EXPECT_FALSE(w->flags & kWordReadingChanged) << c.name;
        FreeLatinLines(line);
    }
}

// A changed reading the lexicon does not know is looked up with the glyphs'
// other candidates, as the first reading was before the pass.
TEST(LatinRereadAccept, NewNonWordReadingIsLookedUpWithItsCandidates) {
    struct Case {
        const char* name;
        const char* reading;
        uint32_t flags;
        const char* after;
        bool confirmed;
    };
    const Case cases[] = {
        {"ChangedNonWord", "concerl", kWordResegmented | kWordReadingChanged, "concert", true},
        {"UnchangedReading", "concerl", kWordResegmented, "concerl", false},
        // Known as it stands: left to the line's passes as before.
        {"ChangedWord", "concert", kWordResegmented | kWordReadingChanged, "concert", false},
    };
    for (const Case& c : cases) {
        Pass p;
        LatinWord* w = NewWord(c.reading);
        w->flags = c.flags;
        LatinGlyph* last = GlyphAt(w, 6);
        last->count = 3;
        last->codes[1] = 'I';
        last->scores[1] = 75;
        last->codes[2] = last->codes[0] == 'l' ? 't' : 'l';
        last->scores[2] = 80;
        LookUpNewReading(w, p.s);
        EXPECT_EQ(Reading(w), c.after) << c.name;
        EXPECT_EQ((w->flags & kWordInLexicon) != 0, c.confirmed) << c.name;
        FreeLatinWords(w);
    }
}

// The boundary cuts of a re-read span: rejected paths and natural cuts closed
// against unmarked glyphs go, cuts through ink or at a marked glyph's edges
// stay with their barriers, and a closed cut beside a marked glyph revives.
TEST(LatinRereadSpans, ReconcileKeepsTheCutsAMarkedGlyphNeeds) {
    // Glyphs at columns 0-9, 12-21 (marked), 24-33 and 36-45 of the word.
    auto* word = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    word->left = 100;
    LatinGlyph** tail = &word->glyphs;
    for (int k = 0; k < 4; ++k) {
        auto* g = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
        g->left = static_cast<int16_t>(word->left + 12 * k);
        g->right = static_cast<int16_t>(g->left + 9);
        g->bottom = 9;
        if (k == 1) g->flags = kGlyphWider;
        *tail = g;
        tail = &g->next;
        ++word->glyphCount;
    }
    std::vector<ZoneEntry> work = Entries(word);
    GlyphCandidate* d = NewGlyphCandidate();
    d->bottom = 9;
    d->splitPaths = static_cast<PtrVector*>(std::calloc(1, sizeof(PtrVector)));
    ASSERT_EQ(InitPtrVector(d->splitPaths), 1);
    struct Path {
        int maxLeft, minRight, flags;
    } paths[] = {
        {45, 45, kCutNatural},  // first, at an unmarked glyph's edge: closed, goes
        {21, 21, kCutClosed},   // rejected before: goes before anything can revive it
        {4, 5, kCutNatural},    // through the first glyph's ink: kept as it is
        {9, 9, kCutNatural},    // right of an unmarked glyph before a marked one: kept
        {24, 24, kCutNatural},  // closed as the fourth path, revived beside the marked glyph
        {33, 33, kCutNatural},  // between two unmarked glyphs: closed, goes
        {12, 12, kCutNatural},  // at the marked glyph's left: may not end a candidate
        {33, 33, 0},            // not a natural cut: no barriers
        {45, 45, kCutNatural},  // the word's end, later in the list: kept
        {36, 36, kCutNatural},  // left of an unmarked glyph after an unmarked one: goes
    };
    for (const Path& p : paths) {
        SplitPath* s = NewSplitPath(10);
        ASSERT_NE(s, nullptr);
        s->maxLeft = static_cast<int16_t>(p.maxLeft);
        s->minRight = static_cast<int16_t>(p.minRight);
        s->flags = p.flags;
        ASSERT_GE(PtrVectorPush(d->splitPaths, s), 0);
    }
    EXPECT_EQ(ReconcileSpanPaths(d, word, work.data()), 0);
    std::vector<std::pair<int, int>> kept;
    for (int k = 0; k < d->splitPaths->count; ++k) {
        const auto* p = static_cast<const SplitPath*>(d->splitPaths->items[k]);
        kept.emplace_back(p->maxLeft, p->flags);
    }
    const std::vector<std::pair<int, int>> want = {
        {4, kCutNatural}, {9, kCutNatural}, {24, kCutNatural}, {12, kCutNatural | kCutRowEnd},
        {33, 0},          {45, kCutNatural}};
    EXPECT_EQ(kept, want);
    // A first path through ink stops at that glyph, before any edge rule.
    GlyphCandidate* one = NewGlyphCandidate();
    one->bottom = 9;
    one->splitPaths = static_cast<PtrVector*>(std::calloc(1, sizeof(PtrVector)));
    ASSERT_EQ(InitPtrVector(one->splitPaths), 1);
    SplitPath* through = NewSplitPath(10);
    through->maxLeft = 4;
    through->minRight = 5;
    through->flags = kCutNatural;
    ASSERT_GE(PtrVectorPush(one->splitPaths, through), 0);
    EXPECT_EQ(ReconcileSpanPaths(one, word, work.data()), 0);
    EXPECT_EQ(one->splitPaths->count, 1);
    EXPECT_EQ(ReconcileSpanPaths(nullptr, word, work.data()), -1005);
    FreeGlyphCandidate(one);
    FreeGlyphCandidate(d);
    FreeLatinWords(word);
}
