// Line- and region-level pieces of the post-processing.
#include "glyphcore_latin/words/postprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "glyphcore_latin/words/word_rules.h"
#include "test_state.h"
#include "word_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace postprocess_test {

using namespace glyphcore;
using latin_test::StateOwner;
using namespace glyphcore::testing;

namespace {

void SetBox(LatinGlyph* g, int left, int right, int top, int bottom) {
    g->left = static_cast<int16_t>(left);
    g->right = static_cast<int16_t>(right);
    g->top = static_cast<int16_t>(top);
    g->bottom = static_cast<int16_t>(bottom);
}

TEST(Postprocess, PercentSignFromRingsAndSlash) {
    StateOwner st;
    LatinWord* w = NewWord("o/o5");
    SetBox(GlyphAt(w, 0), 0, 8, 10, 18);  // raised ring
    SetBox(GlyphAt(w, 1), 6, 14, 10, 30);
    SetBox(GlyphAt(w, 2), 12, 20, 22, 30);
    GlyphAt(w, 2)->flags = kGlyphTouchRight;
    GlyphAt(w, 0)->flags = kGlyphDoubtful;
    GlyphAt(w, 0)->count = 2;
    MergePercentSign(w, st.s);
    EXPECT_EQ(Reading(w), "%5");
    EXPECT_EQ(w->glyphCount, 2);
    const LatinGlyph* p = w->glyphs;
    EXPECT_EQ(p->count, 1);
    EXPECT_EQ(p->right, 20);
    EXPECT_EQ(p->bottom, 30);
    EXPECT_EQ(p->flags, 0x20u);
    FreeLatinWords(w);
}

TEST(Postprocess, LevelZerosAndSlashStayThreeGlyphs) {
    StateOwner st;
    LatinWord* w = NewWord("0/0");
    SetBox(GlyphAt(w, 0), 0, 8, 10, 30);
    SetBox(GlyphAt(w, 1), 6, 14, 10, 30);
    SetBox(GlyphAt(w, 2), 12, 20, 10, 30);
    MergePercentSign(w, st.s);
    EXPECT_EQ(Reading(w), "0/0");
    EXPECT_EQ(w->glyphCount, 3);
    FreeLatinWords(w);
}

TEST(Postprocess, FinishLineWordsPacksCandidatesAndCountsMarks) {
    LatinLine* line = NewLine("abc de");
    LatinGlyph* g = line->words->glyphs;
    const int16_t codes[] = {'a', 22, 'a', 'o', 'o'};
    const int16_t scores[] = {10, 20, 30, 40, 50};
    g->count = 5;
    for (int i = 0; i < 5; ++i) {
        g->codes[i] = codes[i];
        g->scores[i] = scores[i];
    }
    for (int i = 0; i < 2; ++i) GlyphAt(line->words, i)->flags = kGlyphBar | kGlyphFour;
    int words = 0, marked = 0;
    FinishLineWords(line, &words, &marked);
    EXPECT_EQ(g->count, 2);
    EXPECT_EQ(g->codes[1], 'o');
    EXPECT_EQ(g->scores[1], 40);
    EXPECT_EQ(g->codes[2], 0);
    EXPECT_EQ(words, 2);
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(line->words->marked, 1);
    EXPECT_EQ(line->words->flags, 1u);
    EXPECT_EQ(WordAt(line, 1)->marked, 0);
    FreeLatinLines(line);
}

TEST(Postprocess, AccumulateGlyphStats) {
    StateOwner st;
    LatinLine* line = NewLine("ab");
    line->words->glyphs->scores[0] = 150;  // 21 rows: tall enough to judge
    line->words->glyphs->flags = kGlyphTouchLeft | kGlyphUnexplainedInk;
    LatinRegionStats stats{};
    constexpr int a = 'a', b = 'b';
    AccumulateGlyphStats(line, &stats, st.s);
    EXPECT_EQ(stats.all[a], 1);
    EXPECT_EQ(stats.all[b], 1);
    EXPECT_EQ(stats.flagged[a], 1);
    EXPECT_EQ(stats.marked[a], 1);
    EXPECT_EQ(stats.doubtful[a], 1);
    EXPECT_EQ(stats.doubtful[b], 0);
    FreeLatinLines(line);
}

// Two overlapping lines that read the same glyph: one copy stays; a line
// whose glyphs all lie inside the other's goes.
TEST(Postprocess, RemoveOverlapDuplicates) {
    LatinLine* first = NewLine("abc");
    LatinLine* second = NewLine("b", kGlyphTop + 2);
    first->next = second;
    const LatinGlyph shared = *GlyphAt(first->words, 1);
    LatinGlyph* copy = second->words->glyphs;
    SetBox(copy, shared.left - 1, shared.right + 1, shared.top - 1, shared.bottom + 1);
    for (LatinLine* l : {first, second}) {
        l->left = l->words->left = l->words->glyphs->left;
        l->right = l->words->right = 100;
    }
    second->top = second->words->top = copy->top;
    second->bottom = second->words->bottom = copy->bottom;
    LatinRegion region{2, first, 0, 0, 0, 0, nullptr};
    RemoveOverlapDuplicates(&region);
    EXPECT_EQ(Reading(first->words), "ac");
    EXPECT_EQ(first->words->glyphCount, 2);
    EXPECT_EQ(region.lineCount, 2);
    EXPECT_EQ(first->words->right, GlyphAt(first->words, 1)->right);

    LatinLine* inner = NewLine("b", kGlyphTop + 1);
    SetBox(inner->words->glyphs, shared.left, shared.left + 2, shared.top + 1, shared.bottom - 1);
    inner->words->left = inner->left = shared.left;
    inner->words->right = inner->right = shared.left + 2;
    second->next = inner;
    region.lineCount = 3;
    RemoveOverlapDuplicates(&region);
    EXPECT_EQ(region.lineCount, 2);
    EXPECT_EQ(second->next, nullptr);
    FreeLatinLines(first);
}

TEST(Postprocess, ClearLatinWorkFlags) {
    LatinLine* line = NewLine("ab");
    line->words->flags = kWordMostProperty2 | kWordHasLines | kWordInLexicon;
    line->words->glyphs->flags = 0xffff0000u | kGlyphBar | kGlyphFour | kGlyphDoubtful;
    LatinRegion region{1, line, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(ClearLatinWorkFlags(&region), &region);
    EXPECT_EQ(line->words->flags, 0x2u);
    EXPECT_EQ(line->words->glyphs->flags, 0x5u);
    FreeLatinLines(line);
}

}  // namespace

namespace {

TEST(Postprocess, SetLineGeometryIndent) {
    StateOwner st;
    struct Case {
        int left;
        int spaces;
    } cases[] = {{3, 0}, {105, 5}, {5000, 100}};
    for (const Case& c : cases) {
        LatinLine* line = NewLine("man");  // small letters 21 high: 21 per character
        for (LatinGlyph* g = line->words->glyphs; g != nullptr; g = g->next) {
            g->left = static_cast<int16_t>(g->left + c.left);
            g->right = static_cast<int16_t>(g->right + c.left);
        }
        line->words->left = static_cast<int16_t>(c.left);
        line->words->spacesBefore = 7;
        LatinRegion region{1, line, 0, 100, 0, 6000, nullptr};
        SetLineGeometry(&region, st.s);
        EXPECT_EQ(line->words->spacesBefore, c.spaces) << c.left;
        EXPECT_EQ(line->left, 0);
        EXPECT_EQ(line->top, kGlyphTop);
        EXPECT_EQ(line->bottom, kGlyphBottom);
        FreeLatinLines(line);
    }
}

}  // namespace

// The driver over small regions built from words.
namespace {

// Lines of the driver's test words: ascender 10, x line 16, base line 30.
constexpr int kX = 16;
constexpr int kDotSide = 4;
constexpr int kPercentCode = '%', kCodeA = 'a', kCodeB = 'b', kCodeN = 'n';
constexpr int kLowered = 20;  // rows: a glyph on a line of its own

int16_t LastWordRight(const LatinLine* l) {
    const LatinWord* w = l->words;
    while (w->next != nullptr) w = w->next;
    return w->right;
}

LatinRegion* NewRegion(std::initializer_list<LatinLine*> lines) {
    LatinRegion* r = RegionOfLines(lines);
    for (LatinLine* l : lines)
        r->right = std::max(r->right, l->words != nullptr ? LastWordRight(l) : r->right);
    r->bottom = 100;
    return r;
}

// Puts every small letter (a c e m n o r s u v w x z) of the line at x height
// and makes full stops dots on the base line.
void SmallLettersAtXHeight(LatinLine* line) {
    for (LatinWord* w = line->words; w != nullptr; w = w->next)
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            if (std::string("acemnorsuvwxz").find(static_cast<char>(g->codes[0])) !=
                std::string::npos) {
                g->top = kX;
            } else if (g->codes[0] == '.') {
                g->top = kGlyphBottom - kDotSide + 1;
                g->right = static_cast<int16_t>(g->left + kDotSide - 1);
            }
}

struct StatsGuard {
    LatinRegionStats* stats = nullptr;
    ~StatsGuard() { FreeLatinRegionStats(stats); }
};

// Post-processes a region holding `line` alone: the readings of its words,
// joined by spaces. Frees the region with the line.
std::string PostprocessedReading(LatinLine* line, LatinState* s) {
    LatinRegion* region = NewRegion({line});
    StatsGuard run;
    run.stats = PostprocessLatinLines(region, s);
    std::string reading;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next)
        reading += (reading.empty() ? "" : " ") + Reading(w);
    FreeLatinRegions(region);
    return reading;
}

TEST(PostprocessDriver, RaisedRingSlashRingBecomesPercent) {
    StateOwner st;
    LatinLine* line = NewLine("o/o");
    LatinWord* w = line->words;
    SetBox(GlyphAt(w, 0), 0, 8, 10, 18);
    SetBox(GlyphAt(w, 1), 6, 14, 10, 30);
    SetBox(GlyphAt(w, 2), 12, 20, 22, 30);
    LatinRegion* region = NewRegion({line});
    StatsGuard run;
    run.stats = PostprocessLatinLines(region, st.s);
    ASSERT_NE(run.stats, nullptr);
    EXPECT_EQ(Reading(w), "%");
    EXPECT_EQ(w->glyphCount, 1);
    EXPECT_EQ(run.stats->all[kPercentCode], 1);
    FreeLatinRegions(region);
}

// One record per region, in region order; the many-marked flag needs more
// than a quarter of the region's words marked.
TEST(PostprocessDriver, StatisticsPerRegion) {
    StateOwner st;
    struct Case {
        int words, marked;
        bool manyMarked;
    } cases[] = {{10, 3, true}, {8, 2, false}};
    LatinRegion* first = nullptr;
    LatinRegion** tail = &first;
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < c.words; ++i) text += "ab ";
        LatinLine* line = NewLine(text);
        for (int i = 0; i < c.marked; ++i)
            for (LatinGlyph* g = WordAt(line, i)->glyphs; g != nullptr; g = g->next)
                g->flags |= kGlyphFour;
        *tail = NewRegion({line});
        tail = &(*tail)->next;
    }
    StatsGuard run;
    run.stats = PostprocessLatinLines(first, st.s);
    const LatinRegionStats* s = run.stats;
    for (const Case& c : cases) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((s->flags & kRegionManyMarked) != 0, c.manyMarked) << c.words;
        EXPECT_EQ(s->all[kCodeA], c.words);
        EXPECT_EQ(s->all[kCodeB], c.words);
        s = s->next;
    }
    EXPECT_EQ(s, nullptr);
    FreeLatinRegions(first);
}

TEST(PostprocessDriver, EmptyRegionListGivesNoStatistics) {
    StateOwner st;
    EXPECT_EQ(PostprocessLatinLines(nullptr, st.s), nullptr);
}

// A word longer than the first work area, and a one-glyph word estimated with
// such a neighbour: the area grows before the chains are linked, and each
// word ends with its own glyphs.
TEST(PostprocessDriver, WorkAreaGrowsPastItsFirstRoom) {
    StateOwner st;
    constexpr int kLong = 300;
    LatinLine* line = NewLine("x " + std::string(kLong, 'a') + " " + std::string(kLong, 'n'));
    LatinWord* lone = line->words;
    LatinWord* second = lone->next;
    // Close enough to be estimated with its neighbour.
    second->left = static_cast<int16_t>(lone->right + 5);
    LatinRegion* region = NewRegion({line});
    StatsGuard run;
    run.stats = PostprocessLatinLines(region, st.s);
    ASSERT_NE(run.stats, nullptr);
    EXPECT_EQ(lone->glyphCount, 1);
    EXPECT_EQ(lone->glyphs->next, nullptr);
    EXPECT_EQ(second->glyphCount, kLong);
    EXPECT_EQ(Reading(second), std::string(kLong, 'a'));
    EXPECT_EQ(WordAt(line, 2)->glyphCount, kLong);
    EXPECT_EQ(run.stats->all[kCodeA] + run.stats->all[kCodeN], 2 * kLong);
    FreeLatinRegions(region);
}

TEST(PostprocessDriver, GrowthStepsOf128) {
    struct Case {
        int capacity, count, grown;
    } cases[] = {{128, 100, 128}, {128, 129, 256}, {128, 256, 256}, {128, 257, 384}, {0, 1, 128}};
    for (const Case& c : cases) {
        int capacity = c.capacity;
        auto* work = static_cast<ZoneEntry*>(std::calloc(std::max(capacity, 1), sizeof(ZoneEntry)));
        ASSERT_EQ(GrowZoneWorkArea(&work, &capacity, c.count), 0);
        EXPECT_EQ(capacity, c.grown) << c.count;
        work[capacity - 1].zones = 1;  // the whole area is usable
        std::free(work);
    }
}

// The word after a word with exactly one hypothesis borrows it; a word of
// round letters alone has none.
TEST(PostprocessDriver, EstimateBorrowedFromTheWordBefore) {
    StateOwner st;
    LatinLine* line = NewLine("ab oo");
    SmallLettersAtXHeight(line);
    LatinRegion* region = NewRegion({line});
    StatsGuard run;
    run.stats = PostprocessLatinLines(region, st.s);
    EXPECT_NE(line->words->flags & kWordHasLines, 0u);
    EXPECT_NE(WordAt(line, 1)->flags & kWordHasLines, 0u);
    FreeLatinRegions(region);

    LatinLine* alone = NewLine("oo");
    SmallLettersAtXHeight(alone);
    region = NewRegion({alone});
    StatsGuard again;
    again.stats = PostprocessLatinLines(region, st.s);
    EXPECT_EQ(alone->words->flags & kWordHasLines, 0u);
    FreeLatinRegions(region);

    // After a word of two hypotheses (its n stands lower than its a) none is borrowed.
    LatinLine* twoLines = NewLine("an oo");
    SmallLettersAtXHeight(twoLines);
    LatinGlyph* n = GlyphAt(twoLines->words, 1);
    n->top = static_cast<int16_t>(n->top + kLowered);
    n->bottom = static_cast<int16_t>(n->bottom + kLowered);
    region = NewRegion({twoLines});
    StatsGuard third;
    third.stats = PostprocessLatinLines(region, st.s);
    EXPECT_NE(twoLines->words->flags & kWordHasLines, 0u);
    EXPECT_EQ(WordAt(twoLines, 1)->flags & kWordHasLines, 0u);
    FreeLatinRegions(region);
}

// A lone 'o' close to a word with a tall letter is estimated with it and
// gets its lines; far away it gets none. Both stay separate words.
TEST(PostprocessDriver, LoneGlyphEstimatedWithItsNeighbour) {
    StateOwner st;
    for (bool close : {true, false}) {
        LatinLine* line = NewLine("o bo");
        SmallLettersAtXHeight(line);
        LatinWord* o = line->words;
        LatinWord* next = o->next;
        const int shift = close ? 0 : 200;
        for (LatinGlyph* g = next->glyphs; g != nullptr; g = g->next) {
            g->left = static_cast<int16_t>(g->left + shift);
            g->right = static_cast<int16_t>(g->right + shift);
        }
        next->left = static_cast<int16_t>(next->left + shift);
        next->right = static_cast<int16_t>(next->right + shift);
        LatinRegion* region = NewRegion({line});
        StatsGuard run;
        run.stats = PostprocessLatinLines(region, st.s);
        EXPECT_EQ((o->flags & kWordHasLines) != 0, close);
        EXPECT_EQ(o->glyphCount, 1);
        EXPECT_EQ(o->glyphs->next, nullptr);
        EXPECT_EQ(next->glyphCount, 2);
        FreeLatinRegions(region);
    }
}

// The word rules run after the estimate, the line passes after all words of
// the line, and a word the lexicon confirmed takes no word rules.
TEST(PostprocessDriver, PassOrder) {
    StateOwner st;
    struct Case {
        const char* line;
        uint32_t firstWordFlags;
        const char* reading;  // all words, space-separated
    } cases[] = {
        {"tbe cat", 0, "the cat"},
        {"tbe cat", 0x1000, "tbe cat"},
        {"end. lo", 0, "end. Io"},  // capital I after the full stop
        {"end lo", 0, "end lo"},
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.line);
        SmallLettersAtXHeight(line);
        line->words->flags = c.firstWordFlags;
        LatinWord* last = WordAt(line, line->wordCount - 1);
        last->glyphs->count = 2;
        last->glyphs->codes[1] = 'I';
        last->glyphs->scores[1] = kSecondScore;
        EXPECT_EQ(PostprocessedReading(line, st.s), c.reading) << c.line;
    }
}

// Old-style figures set the one as a small capital: read 'I', 'l' or 'i'
// without a '1' among its readings. A number whose other letters and digits
// are all figures reads every such stem as '1'; a letter in the word, or no
// figure at all, leaves it to the letter rules.
TEST(PostprocessDriver, StemsAmongFiguresAreOnes) {
    StateOwner st;
    struct Case {
        const char* line;
        const char* reading;
    } cases[] = {
        {"I662", "1662"}, {"i8i6", "1816"}, {"I2.", "12."}, {"2I", "21"},
        {"l5", "15"},     {"I2a", "I2a"},   {"Ii", "Ii"},
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.line);
        for (LatinGlyph* g = line->words->glyphs; g != nullptr; g = g->next)
            if (std::string("2Iila").find(static_cast<char>(g->codes[0])) != std::string::npos)
                g->top = kX;
        SmallLettersAtXHeight(line);
        EXPECT_EQ(PostprocessedReading(line, st.s), c.reading) << c.line;
    }
    // A slash the zone choice read as a stem keeps its slash for the
    // mixed-case rules: a date stays a date.
    LatinLine* line = NewLine("6l25");
    LatinGlyph* slash = GlyphAt(line->words, 1);
    slash->count = 2;
    slash->codes[1] = '/';
    slash->scores[1] = kSecondScore;
    slash->flags |= kGlyphBar;
    EXPECT_EQ(PostprocessedReading(line, st.s), "6/25");
    // Without a figure, a stem and a ring that may both read as figures and
    // stand as tall as each other are a number; a small 'o' stands lower and
    // stays a letter.
    for (const bool ringAtXHeight : {false, true}) {
        LatinLine* ten = NewLine("lo");
        for (LatinGlyph* g = ten->words->glyphs; g != nullptr; g = g->next) {
            g->count = 2;
            g->codes[1] = g->codes[0] == 'l' ? '1' : '0';
            g->scores[1] = kSecondScore;
        }
        if (ringAtXHeight) SmallLettersAtXHeight(ten);
        LatinRegion* tenRegion = NewRegion({ten});
        StatsGuard tenRun;
        tenRun.stats = PostprocessLatinLines(tenRegion, st.s);
        if (ringAtXHeight)
            EXPECT_EQ(Code(GlyphAt(ten->words, 1)), 'o');
        else
            EXPECT_EQ(Reading(ten->words), "10");
        FreeLatinRegions(tenRegion);
    }
}

// An opening quote set apart from its word reads as two marks that, with no
// letters of their own, the word rules take as they read. Ending above the
// middle of the x band of the small letters around, they are raised marks
// and join into a quote; the same readings down on the base line stay.
TEST(PostprocessDriver, RaisedMarksBeforeAWordAreAQuote) {
    StateOwner st;
    struct Case {
        const char* line;
        int markTop, markBottom;  // rows of the word's two marks
        const char* reading;
    } cases[] = {
        {"once ;; more", 10, 18, "once \" more"},  // x band 16..30: the middle is 23
        {"once ;; more", 12, 22, "once \" more"},
        {"once (c more", 10, 18, "once \" more"},
        {"once ,< more", 11, 17, "once \" more"},
        {"once ;; more", 16, 34, "once ;; more"},  // semicolons reaching below the line
        {"once :: more", 14, 30, "once :: more"},
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.line);
        SmallLettersAtXHeight(line);
        for (LatinGlyph* g = WordAt(line, 1)->glyphs; g != nullptr; g = g->next) {
            g->top = static_cast<int16_t>(c.markTop);
            g->bottom = static_cast<int16_t>(c.markBottom);
            g->right = static_cast<int16_t>(g->left + 4);
        }
        EXPECT_EQ(PostprocessedReading(line, st.s), c.reading)
            << c.line << " " << c.markTop << ".." << c.markBottom;
    }
}

// A taller-first word (case class 64) after a capitals word, or rising above
// the capital line of the word before, is in capitals.
TEST(PostprocessDriver, CaseClassRepair) {
    StateOwner st;
    struct Case {
        const char* line;  // each word's first glyph rises 6 rows above the rest
        uint32_t secondCase;
    } cases[] = {
        {"OK A1", kCaseCapitals}, {"on A1", kCaseTallFirst},  // no capital lines known before it
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.line);
        SmallLettersAtXHeight(line);
        for (LatinWord* w = line->words; w != nullptr; w = w->next)
            w->top = w->glyphs->top = kGlyphTop - 6;
        LatinRegion* region = NewRegion({line});
        StatsGuard run;
        run.stats = PostprocessLatinLines(region, st.s);
        EXPECT_EQ(line->words->next->flags & (kCaseCapitals | kCaseTallFirst), c.secondCase)
            << c.line;
        FreeLatinRegions(region);
    }
    // After a word of tall small letters, whose capital line the first glyph rises above.
    LatinLine* line = NewLine("bd A1");
    LatinWord* second = line->words->next;
    second->top = second->glyphs->top = kGlyphTop - 6;
    LatinRegion* region = NewRegion({line});
    StatsGuard run;
    run.stats = PostprocessLatinLines(region, st.s);
    EXPECT_EQ(second->flags & (kCaseCapitals | kCaseTallFirst), kCaseCapitals);
    FreeLatinRegions(region);
}

// The re-recognition entry reprocesses only the words it marked, grows the
// caller's area for a long one, and widens the line to its words.
TEST(PostprocessDriver, FinishLatinLine) {
    StateOwner st;
    LatinLine* line = NewLine("tbe tbe " + std::string(200, 'a'));
    WordAt(line, 1)->flags |= kWordReadingChanged;
    WordAt(line, 2)->flags |= kWordReadingChanged;
    line->top = kGlyphTop + 5;
    line->bottom = kGlyphBottom - 5;
    int capacity = kWorkAreaStep;
    auto* work = static_cast<ZoneEntry*>(std::calloc(capacity, sizeof(ZoneEntry)));
    st.s->call.rereadFlag = 1;
    FinishLatinLine(st.s, line, &work, 1, &capacity);
    EXPECT_EQ(Reading(line->words), "tbe");
    EXPECT_EQ(Reading(WordAt(line, 1)), "the");
    EXPECT_EQ(capacity, 2 * kWorkAreaStep);
    EXPECT_EQ(line->top, kGlyphTop);
    EXPECT_EQ(line->bottom, kGlyphBottom);
    EXPECT_EQ(st.s->line.currentLine, line);
    std::free(work);

    // Without the passes only the line's box changes.
    LatinLine* other = NewLine("tbe");
    other->words->flags |= kWordReadingChanged;
    int none = 0;
    ZoneEntry* noArea = nullptr;
    FinishLatinLine(st.s, other, &noArea, 0, &none);
    EXPECT_EQ(Reading(other->words), "tbe");
    EXPECT_EQ(noArea, nullptr);
    FreeLatinLines(other);
    FreeLatinLines(line);
}

}  // namespace

}  // namespace postprocess_test
