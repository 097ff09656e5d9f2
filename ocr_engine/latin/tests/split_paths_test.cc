// Split path lists, ink extents, word assembly of component paths and the
// line zones refined by single glyphs.
#include "glyphcore_latin/touching/split_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/words/zones.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace split_paths_test {

using namespace glyphcore;

namespace {

using State = latin_test::StateOwner;

// A candidate drawn from rows of '#' (ink) and '.' at the given box origin.
GlyphCandidate* Drawn(const std::vector<std::string>& rows, int left = 0, int top = 0) {
    GlyphCandidate* c = NewGlyphCandidate();
    c->left = static_cast<int16_t>(left);
    c->top = static_cast<int16_t>(top);
    c->right = static_cast<int16_t>(left + rows[0].size() - 1);
    c->bottom = static_cast<int16_t>(top + rows.size() - 1);
    AllocBlankBitmap(c, nullptr);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') c->bitmap[y * c->stride + x] = 255;
    return c;
}

SplitPath* Path(int upper, int lower) {
    SplitPath* p = NewSplitPath(1);
    p->upperIndex = static_cast<int16_t>(upper);
    p->lowerIndex = static_cast<int16_t>(lower);
    return p;
}

std::string Order(const PtrVector* v) {
    std::string out;
    for (int i = 0; i < v->count; ++i)
        out += std::to_string(PathAt(v, i)->upperIndex) + "/" +
               std::to_string(PathAt(v, i)->lowerIndex) + " ";
    return out;
}

}  // namespace

TEST(LatinSplitPaths, SortedInsertionFollowsTheUpperTrace) {
    struct Case {
        std::vector<std::pair<int, int>> inserted;  // (upper, lower) in order
        std::string expected;
    };
    const Case cases[] = {
        {{{10, 50}, {30, 40}, {20, 45}}, "10/50 20/45 30/40 "},
        // Same start: the smaller end goes first.
        {{{10, 50}, {10, 40}}, "10/40 10/50 "},
        // A later start whose end lies well before the previous path's end
        // (the two cross) goes before it.
        {{{10, 50}, {12, 30}}, "12/30 10/50 "},
        // An earlier start crossing the next path's end goes after it.
        {{{20, 30}, {10, 40}}, "20/30 10/40 "},
    };
    for (const Case& c : cases) {
        PtrVector* v = static_cast<PtrVector*>(std::calloc(1, sizeof(PtrVector)));
        InitPtrVector(v);
        for (const auto& [u, l] : c.inserted) EXPECT_GE(InsertSplitPathSorted(v, Path(u, l)), 0);
        EXPECT_EQ(Order(v), c.expected);
        FreeSplitPaths(v);
    }
}

TEST(LatinSplitPaths, RowInkExtentsCountOnlyFullInk) {
    GlyphCandidate* c = Drawn({"..##.", ".....", "#...#"}, 7, 0);
    c->bitmap[1 * c->stride + 2] = 128;  // not 255: not ink here
    ASSERT_EQ(FindRowInkExtents(c), 1);
    EXPECT_EQ(c->leftInk[0], 2);
    EXPECT_EQ(c->rightInk[0], 3);
    EXPECT_EQ(c->leftInk[1], 5);  // W without ink
    EXPECT_EQ(c->rightInk[1], -1);
    EXPECT_EQ(c->leftInk[2], 0);
    EXPECT_EQ(c->rightInk[2], 4);
    FreeGlyphCandidate(c);
}

TEST(LatinSplitPaths, ComponentsOfAWordGetAGapPathBetweenThem) {
    State st;
    // Word box columns 10..25, rows 0..5; components at 10..13 and 20..25.
    GlyphCandidate* word = NewGlyphCandidate();
    word->left = 10;
    word->right = 25;
    word->top = 0;
    word->bottom = 5;
    GlyphCandidate* a = Drawn({"####", "#..#", "####"}, 10, 1);
    GlyphCandidate* b = Drawn({"..####", "######", "##....", "##...."}, 20, 2);
    for (GlyphCandidate* c : {a, b}) {
        ASSERT_EQ(FindRowInkExtents(c), 1);
        for (int r = 0; r <= c->bottom - c->top; ++r) {
            c->leftInk[r] = static_cast<int16_t>(c->leftInk[r] + c->left);
            c->rightInk[r] = static_cast<int16_t>(c->rightInk[r] + c->left);
        }
    }
    st.s->word.splitPathCount = 0;
    MergeCandidateSplitPaths(st.s, word, a);
    ASSERT_NE(word->splitPaths, nullptr);
    EXPECT_EQ(word->splitPaths->count, 0);
    MergeCandidateSplitPaths(st.s, word, b);
    ASSERT_EQ(word->splitPaths->count, 1);
    const SplitPath* gap = PathAt(word->splitPaths, 0);
    EXPECT_EQ(gap->flags, kPathInGap);
    EXPECT_EQ(gap->maxLeft, 3);    // a's right edge, relative to the word
    EXPECT_EQ(gap->minRight, 10);  // b's first ink column
    EXPECT_EQ(gap->leftCols[0], -1);
    EXPECT_EQ(gap->rightCols[2], 12);  // row 2 is b's first row: ink from column 22
    EXPECT_EQ(gap->rightCols[0], 16);  // rows outside b: past its right edge
    EXPECT_EQ(word->rightInk[3], 15);
    EXPECT_EQ(st.s->word.splitPathCount, 0);
    FreeGlyphCandidate(a);
    FreeGlyphCandidate(b);
    FreeGlyphCandidate(word);
}

TEST(LatinSplitPaths, LineZonesFromOneGlyph) {
    State st;
    st.s->word.origin[1] = 100;
    GlyphCandidate* c = NewGlyphCandidate();
    c->count = 1;
    c->distances[0] = 20;
    c->firstInkRow = 10;
    c->lastInkRow = 39;
    auto reset = [&] { st.s->word.lineHypothesis = LineHypothesis{-2, -2, -2, -2, 0}; };

    reset();
    c->codes[0] = 'f';
    UpdateLineZones(st.s, c);
    EXPECT_EQ(st.s->word.lineHypothesis.ascender, 110);
    EXPECT_EQ(st.s->word.lineHypothesis.xLine, 110 + 30 / 3);
    EXPECT_EQ(st.s->word.lineHypothesis.base, 139);

    // A confident 'l' and an 'i' without its dot never move the lines.
    for (int code : {'l', 'i'}) {
        reset();
        c->codes[0] = static_cast<uint16_t>(code);
        UpdateLineZones(st.s, c);
        EXPECT_EQ(st.s->word.lineHypothesis.base, -2) << static_cast<char>(code);
    }
    // A small glyph sets the x line under known ascender and base lines.
    st.s->word.lineHypothesis = LineHypothesis{100, -2, 140, -2, kPairAscBase};
    c->codes[0] = 'e';
    c->firstInkRow = 15;
    UpdateLineZones(st.s, c);
    EXPECT_EQ(st.s->word.lineHypothesis.xLine, 115);
    EXPECT_EQ(st.s->word.lineHypothesis.ascender, 99);
    EXPECT_EQ(st.s->word.lineHypothesis.base, 139);
    EXPECT_EQ(st.s->word.lineHypothesis.knownPairs, kPairAscBase | kPairXBase);
    FreeGlyphCandidate(c);
}

}  // namespace split_paths_test
