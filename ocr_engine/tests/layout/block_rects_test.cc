/*
 * Tests the rectangle-array helpers that layout uses on BlockRectArrays. They cover how tolerances
 * decide whether rectangles merge, which small or overlapped rectangles are dropped, how merging
 * is vetoed by text, how rectangles are split by type or snapped, and in what order blocks are
 * read. Each test fills an array with Fill, calls one helper, and compares the rectangles left, in
 * order, through Boxes. Coordinates are inclusive, so a rectangle from 0 to 9 is 10 pixels across.
 */
#include "layout/block_rects.h"

#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace glyphcore {
namespace {

using namespace fixture;
using V = std::vector<Box4>;

// Rectangles sharing only column 10 stay apart with zero tolerance, while a 2-column overlap
// merges. Boxes 10 high with a 6-row gap stay apart even with tolerance 50, as that gap exceeds
// half their size. In the last case the third rectangle overlaps both of the others, so all three
// end as one box.
TEST(MergeRects, ToleranceCases) {
    struct Case {
        const char* name;
        std::vector<BlockRect> in;
        int a, b;
        V out;
    } cases[] = {
        {"edge-sharing rectangles stay apart",
         {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)},
         0,
         0,
         {{0, 0, 10, 10}, {10, 0, 20, 10}}},
        {"overlap merges", {Rect(0, 0, 10, 10), Rect(9, 5, 20, 12)}, 0, 0, {{0, 0, 20, 12}}},
        {"stacked in one column within tolerance",
         {Rect(0, 0, 99, 20), Rect(0, 25, 99, 45)},
         13,
         13,
         {{0, 0, 99, 45}}},
        {"stacked without tolerance",
         {Rect(0, 0, 99, 20), Rect(0, 25, 99, 45)},
         0,
         0,
         {{0, 0, 99, 20}, {0, 25, 99, 45}}},
        {"side by side in one row",
         {Rect(0, 0, 20, 20), Rect(25, 1, 45, 21)},
         8,
         8,
         {{0, 0, 45, 21}}},
        {"gap wider than half the size",
         {Rect(0, 0, 9, 9), Rect(0, 16, 9, 25)},
         50,
         50,
         {{0, 0, 9, 9}, {0, 16, 9, 25}}},
        {"chains over passes",
         {Rect(0, 0, 10, 10), Rect(30, 0, 40, 10), Rect(5, 5, 35, 8)},
         0,
         0,
         {{0, 0, 40, 10}}},
    };
    for (const Case& c : cases) {
        BlockRectArray a;
        Fill(&a, c.in);
        ASSERT_EQ(MergeRects(&a, c.a, c.b), 0);
        EXPECT_EQ(Boxes(a), c.out) << c.name;
    }
}

// With arguments (0, 5), the 10 x 4 rectangle goes and the 10 x 5 one stays. With (40, 0), the 10
// x 5 area of 50 passes and the 6 x 6 area of 36 is dropped.
TEST(DropSmallRects, MinimumSideAndArea) {
    BlockRectArray a;
    Fill(&a, {Rect(0, 0, 9, 3), Rect(0, 0, 9, 4), Rect(0, 0, 5, 5)});
    ASSERT_EQ(DropSmallRects(&a, 0, 5), 0);
    EXPECT_EQ(Boxes(a), (V{{0, 0, 9, 4}, {0, 0, 5, 5}}));
    ASSERT_EQ(DropSmallRects(&a, 40, 0), 0);
    EXPECT_EQ(Boxes(a), (V{{0, 0, 9, 4}}));
}

TEST(RemoveOverlappedRects, RemovesOnlyOverlapped) {
    BlockRectArray s, t;
    Fill(&s, {Rect(0, 0, 10, 10)});
    Fill(&t, {Rect(5, 5, 20, 20), Rect(10, 0, 20, 10), Rect(30, 30, 40, 40)});
    // Only the rectangle with a real overlap is removed. The one sharing column 10 with s and the
    // far one remain in their original order.
    ASSERT_EQ(RemoveOverlappedRects(s, &t), 0);
    EXPECT_EQ(Boxes(t), (V{{10, 0, 20, 10}, {30, 30, 40, 40}}));
}

TEST(MergeNearRectsAvoiding, UnionCoveringTextIsNotFormed) {
    BlockRectArray pics, text;
    Fill(&pics, {Rect(0, 0, 100, 100), Rect(120, 0, 220, 100), Rect(0, 400, 50, 450),
                 Rect(60, 400, 110, 450)});
    Fill(&text, {Rect(105, 40, 115, 60)});
    // The top pictures are 19 columns apart, within 30, but their union would cover the text at
    // 105..115, so they stay separate. The bottom pair, 9 apart with nothing between, merges and
    // is listed last.
    ASSERT_EQ(MergeNearRectsAvoiding(&pics, 30, 30, text), 0);
    EXPECT_EQ(Boxes(pics), (V{{0, 0, 100, 100}, {120, 0, 220, 100}, {0, 400, 110, 450}}));
}

TEST(SplitByDirection, MovesByTypeAndEmpties) {
    BlockRectArray set, h, v;
    Fill(&set,
         {Rect(0, 0, 1, 1, 2), Rect(1, 1, 2, 2, 3), Rect(2, 2, 3, 3, 4), Rect(3, 3, 4, 4, 2)});
    // Type 2 goes to the first output and types 3 and 4 to the third, each keeping input order,
    // and the source array is left empty.
    ASSERT_EQ(SplitByDirection(&h, &set, &v), 0);
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(Boxes(h), (V{{0, 0, 1, 1}, {3, 3, 4, 4}}));
    EXPECT_EQ(Boxes(v), (V{{1, 1, 2, 2}, {2, 2, 3, 3}}));
}

TEST(SnapNeighbourEdges, AlignsSmallOverlapsOnly) {
    BlockRectArray a;
    Fill(&a, {Rect(0, 0, 100, 50), Rect(10, 48, 90, 120), Rect(200, 0, 300, 50),
              Rect(210, 46, 290, 120)});
    // The first pair overlaps on rows 48..50 and is snapped. The second pair overlaps on rows
    // 46..50 and is left as given.
    ASSERT_EQ(SnapNeighbourEdges(&a), 0);
    // A 3-pixel overlap is snapped (p.bottom moves to q.top), 5 pixels are not.
    EXPECT_EQ(Boxes(a),
              (V{{0, 0, 100, 48}, {10, 48, 90, 120}, {200, 0, 300, 50}, {210, 46, 290, 120}}));
}

TEST(GroupBlockRects, SimilarCloseRectanglesBecomeBands) {
    LayoutFixture f;
    BlockRectArray a;
    // Three similar words on one row, one far below, one too large to group.
    Fill(&a, {Rect(0, 0, 20, 10), Rect(30, 0, 50, 10), Rect(60, 1, 80, 11), Rect(0, 300, 20, 310),
              Rect(0, 500, 150, 620)});
    ASSERT_EQ(GroupBlockRects(&f.ctx, &a, 5, true), 0);
    EXPECT_EQ(Boxes(a), (V{{0, 0, 80, 11}, {0, 300, 20, 310}, {0, 500, 150, 620}}));
    // Grouping shrinks the array's capacity to its count.
    EXPECT_EQ(a.Capacity(), a.count);
}

TEST(GroupBlockRects, ColumnGroupGivesColumnBands) {
    LayoutFixture f;
    BlockRectArray a;
    // A tall group: two columns of stacked cells.
    Fill(&a, {Rect(0, 0, 10, 20), Rect(0, 30, 10, 50), Rect(15, 0, 25, 20), Rect(15, 30, 25, 50)});
    ASSERT_EQ(GroupBlockRects(&f.ctx, &a, 0, false), 0);
    EXPECT_EQ(Boxes(a), (V{{0, 0, 10, 50}, {15, 0, 25, 50}}));
}

TEST(SortReadingOrder, ColumnsAndDirections) {
    LayoutFixture f;
    const std::vector<BlockRect> page = {Rect(600, 0, 1000, 100), Rect(0, 300, 400, 500),
                                         Rect(600, 200, 1000, 300), Rect(0, 0, 400, 200)};
    BlockRectArray h;
    Fill(&h, page);
    // Horizontal order reads the left column top to bottom, then the right column, whatever the
    // input order was.
    ASSERT_EQ(SortReadingOrder(&f.ctx, kReadHorizontal, &h), 0);
    EXPECT_EQ(
        Boxes(h),
        (V{{0, 0, 400, 200}, {0, 300, 400, 500}, {600, 0, 1000, 100}, {600, 200, 1000, 300}}));
    EXPECT_EQ(h.Capacity(), h.count);

    BlockRectArray v;  // vertical: the right column first, each top to bottom
    Fill(&v, {Rect(0, 0, 100, 400), Rect(300, 0, 400, 400), Rect(0, 600, 400, 800)});
    ASSERT_EQ(SortReadingOrder(&f.ctx, kReadVertical, &v), 0);
    EXPECT_EQ(Boxes(v), (V{{300, 0, 400, 400}, {0, 0, 100, 400}, {0, 600, 400, 800}}));

    // Both tops are 0 and the x ranges overlap, so the tie leaves the later array entry first.
    BlockRectArray tie;  // equal tops in overlapping columns: reverse array order
    Fill(&tie, {Rect(0, 0, 100, 50), Rect(50, 0, 150, 60)});
    ASSERT_EQ(SortReadingOrder(&f.ctx, kReadHorizontal, &tie), 0);
    EXPECT_EQ(Boxes(tie), (V{{50, 0, 150, 60}, {0, 0, 100, 50}}));

    BlockRectArray empty;
    // An empty array returns 0 and stays empty.
    EXPECT_EQ(SortReadingOrder(&f.ctx, kReadHorizontal, &empty), 0);
    EXPECT_EQ(empty.count, 0);
}

}  // namespace
}  // namespace glyphcore
