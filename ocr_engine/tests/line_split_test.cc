/*
 * Tests `SplitBlocksIntoLines` and `FindInkBounds` on synthetic canvases drawn with the bitmap
 * fixture. `Split` chains the given blocks through their `next` pointers, runs the split, keeps
 * its return code and list head, and frees the lists when it goes out of scope. `Lines` picks one
 * list from that chain and flattens its line chain into a vector. `Columns` and `BoxOf` turn
 * segments into plain values so whole results can be compared in one expectation.
 */
#include "line_split.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "bitmap_fixture.h"

namespace glyphcore {
namespace {

using fixture::Canvas;

// The line lists of `blocks` (chained in order) on the canvas.
struct Split {
    Split(const Canvas& c, std::vector<BlockNode> blocks) {
        // The chain is built on this by-value copy, so the `next` pointers point into storage that
        // lives only until the constructor returns.
        for (size_t i = 0; i + 1 < blocks.size(); ++i) blocks[i].next = &blocks[i + 1];
        // An empty vector is passed as a null head rather than as `data()` of an empty vector.
        rc = SplitBlocksIntoLines(blocks.empty() ? nullptr : blocks.data(), c.bits.data(), c.w, c.h,
                                  &lists);
    }
    // Copies are deleted because the destructor frees `lists`; a copy would free the same lists
    // twice.
    Split(const Split&) = delete;
    Split& operator=(const Split&) = delete;
    ~Split() { FreeLineLists(lists); }

    LineList* lists = nullptr;
    int rc = 0;
    // Steps `list` links down the list chain; an index past the end yields an empty vector rather
    // than a null dereference.
    std::vector<const TextLine*> Lines(int list = 0) const {
        const LineList* l = lists;
        for (int i = 0; i < list && l != nullptr; ++i) l = l->next;
        std::vector<const TextLine*> out;
        for (const TextLine* t = l != nullptr ? l->lines : nullptr; t != nullptr; t = t->next)
            out.push_back(t);
        return out;
    }
};

using Spans = std::vector<std::pair<int, int>>;
using Box = std::array<int, 4>;

// The columns each stretch of a line covers.
Spans Columns(const TextLine* line) {
    Spans out;
    for (int i = 0; i < line->segmentCount; ++i)
        out.emplace_back(line->segments[i].left, line->segments[i].right);
    return out;
}

Box BoxOf(const SegmentBox& b) { return {b.left, b.top, b.right, b.bottom}; }

// Both flags are narrowed to `int16_t` to fit the node's fields; nonzero `vertical` reads columns
// and nonzero `single` forces one line.
BlockNode Block(int l, int t, int r, int b, int vertical = 0, int single = 0) {
    BlockNode n;
    n.left = l, n.top = t, n.right = r, n.bottom = b;
    n.vertical = static_cast<int16_t>(vertical);
    n.singleLine = static_cast<int16_t>(single);
    return n;
}

// Both blocks are three rows tall on a fully inked canvas. Unlike the blank block below, they
// produce no list at all, and the call still returns 0.
TEST(SplitBlocksIntoLines, FlatBlocksAreSkipped) {
    Canvas c(100, 100);
    c.Fill(0, 0, 99, 99);
    const Split s(c, {Block(0, 0, 99, 2), Block(10, 50, 90, 52)});
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.lists, nullptr);
}

TEST(SplitBlocksIntoLines, SingleLineBlockIsItsOwnLine) {
    Canvas c(300, 200);
    c.TextLine(0, 299, 10, 30);
    c.TextLine(0, 299, 80, 30);
    // The single-line flag overrides the two text lines inside: the one line takes the block's box
    // exactly, with a single stretch spanning columns 5..250.
    const Split s(c, {Block(5, 6, 250, 150, 0, 1)});
    const auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->top, 6);
    EXPECT_EQ(lines[0]->bottom, 150);
    EXPECT_EQ(Columns(lines[0]), (Spans{{5, 250}}));
}

TEST(SplitBlocksIntoLines, BlankBlockKeepsItsIndex) {
    Canvas c(300, 200);
    // The first block is two rows tall and skipped, but `blockIndex` still counts it, so the blank
    // second block reports index 1 with an empty line chain.
    const Split s(c, {Block(0, 0, 50, 1), Block(0, 10, 299, 190)});
    ASSERT_NE(s.lists, nullptr);
    EXPECT_EQ(s.lists->blockIndex, 1);
    EXPECT_EQ(s.lists->lines, nullptr);
    EXPECT_EQ(s.lists->next, nullptr);
}

TEST(SplitBlocksIntoLines, IsolatedGlyphIsOneLineWithItsInkBox) {
    Canvas c(100, 100);
    c.Glyph(30, 30, 21, 23);  // ink 30..50 x 30..52
    const Split s(c, {Block(10, 10, 80, 80)});
    const auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->left, 10);
    // The line keeps the block's edges while its one segment shrinks to the glyph's ink.
    EXPECT_EQ(lines[0]->bottom, 80);
    ASSERT_EQ(lines[0]->segmentCount, 1);
    EXPECT_EQ(BoxOf(lines[0]->segments[0]), (Box{30, 30, 50, 52}));
}

// Windows of 200 columns overlap by 50; the last grows to 300 when fewer than
// 100 columns would remain, and stretches after the first skip the overlap.
TEST(SplitBlocksIntoLines, WindowsFollowTheInkBox) {
    Canvas c(500, 120);
    c.Fill(0, 40, 449, 40);  // ink box starts at column 0, ends at 449
    c.TextLine(0, 449, 30, 36, 0, 3);
    const Split s(c, {Block(0, 0, 499, 119)});
    const auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // Trace for ink columns 0..449: window 1 is 0..199; window 2 starts 50 back at 150 and runs to
    // 349, leaving exactly 100 columns, so it does not grow; window 3 is 300..449. Trimming the
    // overlap gives 200..349 and 350..449.
    EXPECT_EQ(Columns(lines[0]), (Spans{{0, 199}, {200, 349}, {350, 449}}));
}

TEST(SplitBlocksIntoLines, LongLineKeepsFortyStretches) {
    Canvas c(8000, 80);
    c.TextLine(0, 7999, 20, 30, 0, 4);
    const Split s(c, {Block(0, 0, 7999, 79)});
    const auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // At a 150-column step, 8000 columns would give about 53 windows; the test expects the count
    // capped at 40.
    EXPECT_EQ(lines[0]->segmentCount, 40);
}

// A line drifting 1 degree over 1,500 pixels stays one line between its
// neighbours, its stretches following it down.
TEST(SplitBlocksIntoLines, DriftingLineStaysOneLine) {
    Canvas c(1600, 260);
    const double slope = 0.017455;  // tan 1 degree
    // Over 1500 columns the slope drops each line by about 26 rows, more than the 15 the loop
    // below requires between first and last stretch.
    for (int top : {20, 80, 140}) c.TextLine(20, 1520, top, 30, slope, 6);
    const Split s(c, {Block(0, 0, 1599, 259)});
    const auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const TextLine* l : lines) {
        EXPECT_GT(l->segmentCount, 5);
        EXPECT_GT(l->segments[l->segmentCount - 1].top, l->segments[0].top + 15);
    }
}

TEST(SplitBlocksIntoLines, VerticalColumnsComeOutLeftToRight) {
    Canvas c(400, 700);
    // Columns are drawn right to left, but the lines are expected left to right at 80, 160, 240
    // and 320, each 40 wide within 3 pixels, with tops at the block top.
    for (int left : {320, 240, 160, 80}) c.TextColumn(left, 20, 680, 40);
    const Split s(c, {Block(0, 0, 399, 699, 1)});
    const auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i]->left, 80 + 80 * static_cast<int>(i), 3);
        EXPECT_NEAR(lines[i]->right, 120 + 80 * static_cast<int>(i), 3);
        EXPECT_EQ(lines[i]->top, 0);
    }
}

// Two dense lines touching through their strokes form one band of about 50
// rows; the whole-block pass cuts it at the valley between them.
TEST(SplitBlocksIntoLines, TouchingLinesAreCutByTheWholeBlockPass) {
    Canvas c(900, 200);
    // `Glyph` rows are 40..63 and 66..89; the bridge over rows 60..70 joins each pair into one
    // band, which the split must cut between rows 60 and 70.
    for (int x = 0; x + 20 <= 880; x += 22) {
        c.Glyph(x + 10, 40, 18, 24, 4);
        c.Glyph(x + 10, 66, 18, 24, 4);
        c.Fill(x + 12, 60, x + 15, 70);  // every glyph touches the one below
    }
    const Split s(c, {Block(0, 0, 899, 199)});
    const auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LT(lines[0]->bottom, 70);
    EXPECT_GT(lines[1]->top, 60);
}

TEST(FindInkBounds, MasksPartialBytes) {
    Canvas c(64, 20);
    c.Set(5, 3);
    c.Set(20, 7);
    c.Set(40, 15);
    // The window is columns 6..39. Column 5 shares byte 0 with column 6 and must be masked off;
    // column 40 is one past the right edge. Only the pixel at (20, 7) counts.
    const InkBounds b = FindInkBounds(c.Image(), 6, 0, 39, 19);
    EXPECT_FALSE(b.empty);
    EXPECT_EQ(b.left, 20);
    EXPECT_EQ(b.right, 20);
    EXPECT_EQ(b.top, 7);
    EXPECT_EQ(b.bottom, 7);
    EXPECT_TRUE(FindInkBounds(c.Image(), 41, 0, 63, 19).empty);
}

}  // namespace
}  // namespace glyphcore
