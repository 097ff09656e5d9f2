// Word splitting by gap statistics.
#include "glyphcore_latin/word_gaps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Names of this file stay apart from those of the files compiled with it.
namespace word_gaps_test {

using namespace glyphcore;

namespace {

LatinGlyph* Glyph(int code, int left, int right, int top = 10, int bottom = 39) {
    auto* g = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
    g->count = 1;
    g->codes[0] = static_cast<int16_t>(code);
    g->left = static_cast<int16_t>(left);
    g->right = static_cast<int16_t>(right);
    g->top = static_cast<int16_t>(top);
    g->bottom = static_cast<int16_t>(bottom);
    return g;
}

// A line of one provisional word holding glyphs 20 wide with the given gaps.
LatinRegion* Line(const std::vector<int>& gaps, int code = 'o') {
    auto* region = static_cast<LatinRegion*>(std::calloc(1, sizeof(LatinRegion)));
    auto* line = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
    auto* word = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    region->lines = line;
    region->lineCount = 1;
    line->words = word;
    line->wordCount = 1;
    line->top = 10;
    line->bottom = 39;
    word->spacesBefore = 3;
    int x = 0;
    LatinGlyph** tail = &word->glyphs;
    for (size_t i = 0; i <= gaps.size(); ++i) {
        *tail = Glyph(code, x, x + 19);
        tail = &(*tail)->next;
        ++word->glyphCount;
        if (i < gaps.size()) x += 20 + gaps[i];
    }
    return region;
}

std::vector<int> WordSizes(const LatinRegion* r) {
    std::vector<int> out;
    for (const LatinWord* w = r->lines->words; w != nullptr; w = w->next) {
        int n = 0;
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) ++n;
        EXPECT_EQ(n, w->glyphCount);
        out.push_back(n);
    }
    return out;
}

}  // namespace

TEST(LatinWordGaps, LinesSplitAtTheWideGaps) {
    struct Case {
        std::vector<int> gaps;
        std::vector<int> words;
    };
    const Case cases[] = {
        {{}, {1}},                                      // one glyph, one word
        {{3, 3, 3, 3, 3}, {6}},                         // equal gaps
        {{3, 2, 3, 14, 3, 3, 2, 15, 3, 3}, {4, 4, 3}},  // two word spaces
        {{2, 3, 16, 3, 2}, {3, 3}},
    };
    for (const Case& c : cases) {
        LatinRegion* r = Line(c.gaps);
        SplitLinesIntoWords(r);
        EXPECT_EQ(WordSizes(r), c.words);
        EXPECT_EQ(r->lines->wordCount, static_cast<int>(c.words.size()));
        EXPECT_EQ(r->lines->words->spacesBefore, 3);  // kept from the line's first word
        for (const LatinWord* w = r->lines->words->next; w != nullptr; w = w->next) {
            EXPECT_GE(w->spacesBefore, 1);
            EXPECT_LE(w->spacesBefore, kMaxSpacesBefore);
        }
        FreeLatinRegions(r);
    }
}

TEST(LatinWordGaps, TallLineKeepsItsWords) {
    LatinRegion* r = Line({3, 30, 3});
    r->lines->bottom = 10 + 501;
    SplitLinesIntoWords(r);
    EXPECT_EQ(WordSizes(r), (std::vector<int>{4}));
    FreeLatinRegions(r);
}

TEST(LatinWordGaps, DecideWordBreaksWithoutCountableGaps) {
    // Every gap marked very wide: the mean over no gaps is 0, not a division by 0.
    std::vector<int32_t> gap{0, 50, 60, 0}, mark{0, 2, 2, 0};
    EXPECT_EQ(DecideWordBreaks(gap.data(), mark.data(), 3, 2), 1);
    EXPECT_EQ(mark[1], 2);
    EXPECT_EQ(mark[2], 2);
    std::vector<int32_t> one{0, 0}, oneMark{0, 0};
    EXPECT_EQ(DecideWordBreaks(one.data(), oneMark.data(), 1, 2), 1);
}

TEST(LatinWordGaps, ManyVeryWideGapsAreNotBreaksByThemselves) {
    // Wide gaps in more than a tenth of the pairs: the line is loose, and the
    // gaps compete as ordinary ones (equal ones give no break).
    LatinRegion* r = Line({200, 200, 200, 200});
    SplitLinesIntoWords(r);
    EXPECT_EQ(WordSizes(r), (std::vector<int>{5}));
    FreeLatinRegions(r);
}

TEST(LatinWordGaps, ThinGlyphGapsShrink) {
    const LatinGlyph* L = Glyph('l', 0, 3);
    const LatinGlyph* R = Glyph('o', 10, 29);
    // 'l' is thin: the gap loses a third of the half width, narrowed to the
    // 7 columns between the boxes.
    EXPECT_EQ(AdjustPairGap(0, 9, 6, L, R, 10, 0), 6 - (7 + 2) / 3);
    const LatinGlyph* O = Glyph('o', 0, 19);
    EXPECT_EQ(AdjustPairGap(0, 9, 6, O, R, 10, 0), 6);
    std::free(const_cast<LatinGlyph*>(L));
    std::free(const_cast<LatinGlyph*>(R));
    std::free(const_cast<LatinGlyph*>(O));
}

// A full stop before 'I' takes the thin allowance of one side only, as it
// does when most glyphs are flagged; other thin pairs take both.
TEST(LatinWordGaps, SentenceGapBeforeIShrinksOnce) {
    struct Case {
        int left, right, adjusted;
    };
    // Half width 9, gap 13 between boxes 4 wide: one allowance is (9 + 2) / 3.
    const Case cases[] = {
        {'.', 'I', 13 - 3},     {',', 'I', 13 - 3 - 3}, {'.', 'l', 13 - 3 - 3},
        {'l', 'I', 13 - 3 - 3}, {'.', 'T', 13 - 3},
    };
    for (const Case& c : cases) {
        LatinGlyph* L = Glyph(c.left, 0, 3);
        LatinGlyph* R = Glyph(c.right, 16, 19);
        EXPECT_EQ(AdjustPairGap(0, 9, 13, L, R, 10, 0), c.adjusted)
            << static_cast<char>(c.left) << static_cast<char>(c.right);
        std::free(L);
        std::free(R);
    }
}

TEST(LatinWordGaps, CopyAndRefineKeepTheGlyphBoxes) {
    LatinRegion* r = Line({3, 3, 16, 3});
    LatinRegion* copy = CopyLatinRegions(r);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->lines->words->glyphs, r->lines->words->glyphs);
    FreeLatinRegions(copy);
    std::vector<uint8_t> image(static_cast<size_t>(16) * 60, 0xFF);
    int finished = 0;
    static int* counter;
    counter = &finished;
    RefineLineWords(r, image.data(), 128, [](LatinLine*) { ++*counter; });
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(WordSizes(r), (std::vector<int>{3, 2}));
    EXPECT_EQ(r->lines->words->glyphs->right, 19);
    FreeLatinRegions(r);
}

}  // namespace word_gaps_test
