/*
 * Tests the block checks on a small reduced page, where u, the reduced text size, is 6.
 * ChecksFixture sets text sizes 27 and 6 and shows its 400 x 200 canvas as ctx.reduced, so ink a
 * test draws into red is what the checks see. Each test fills BlockRectArrays with Rect boxes,
 * calls one check, and compares the arrays afterwards through Boxes. Rectangles a check moves are
 * appended to the receiving array in their input order. The checks under test either move
 * rectangles between a text array and a picture array, or grow and merge text blocks in place.
 */
#include "layout/block_checks.h"

#include <gtest/gtest.h>

#include "layout/page_layout.h"
#include "layout_fixture.h"

namespace glyphcore {
namespace {

using namespace fixture;

struct ChecksFixture {
    Canvas red{400, 200};
    LayoutFixture f;
    ChecksFixture() {
        f.ctx.textSize = 27;
        f.ctx.textSizeReduced = 6;
        f.ctx.reduced = ViewOf(red);
    }
    ~ChecksFixture() { f.ctx.reduced.bits = nullptr; }
};

TEST(CheckLargeBlocks, SizeAndLineRhythm) {
    ChecksFixture x;
    // Two lines of 6 rows, 4 rows apart, in a 200 x 20 block at rows 100..119.
    x.red.Fill(10, 100, 209, 105);
    x.red.Fill(10, 110, 209, 115);
    BlockRectArray C, D;
    InitRectArray(1, &C);
    fixture::Fill(&D, {Rect(0, 0, 19, 19, kBlockHorizontal),       // 400 < 16u^2: picture
                       Rect(0, 20, 199, 55, kBlockHorizontal),     // h = 36 = 6u: kept
                       Rect(0, 60, 199, 70, kBlockHorizontal),     // h = 11 = u + 5: kept
                       Rect(0, 75, 199, 94, kBlockHorizontal),     // blank, h = 20: no rhythm
                       Rect(10, 100, 209, 119, kBlockHorizontal),  // two lines: kept
                       Rect(250, 0, 269, 150, kBlockVertical)});   // blank column block
    // Rejected rectangles are appended to C in input order: first the 20 x 20 square, then the
    // blank 20-row block, then the blank column block. The kept ones stay in D in their original
    // order.
    ASSERT_EQ(CheckLargeBlocks(&x.f.ctx, &C, &D), 0);
    EXPECT_EQ(Boxes(D),
              (std::vector<Box4>{{0, 20, 199, 55}, {0, 60, 199, 70}, {10, 100, 209, 119}}));
    EXPECT_EQ(Boxes(C), (std::vector<Box4>{{0, 0, 19, 19}, {0, 75, 199, 94}, {250, 0, 269, 150}}));
    EXPECT_EQ(C.items[0].type, kBlockHorizontal);  // moved with all its fields
}

// Height 11 (rows 0..10) counts as thin and moves, while height 12 (rows 20..31) stays. An untyped
// rectangle arrives in D as horizontal. The region-marked picture moves whatever its size, and a
// rectangle typed vertical keeps that type.
TEST(MoveThinBlocks, ThinAndRegionMadeRectanglesJoinTheText) {
    ChecksFixture x;
    BlockRectArray S, D;
    InitRectArray(1, &D);
    fixture::Fill(&S, {Rect(0, 0, 100, 10), Rect(0, 20, 100, 31),
                       Rect(0, 40, 100, 140, kBlockPicture), Rect(0, 150, 8, 160, kBlockVertical)});
    S.items[2].mark = kMarkRegion;
    ASSERT_EQ(MoveThinBlocks(&x.f.ctx, &S, &D), 0);
    EXPECT_EQ(Boxes(S), (std::vector<Box4>{{0, 20, 100, 31}}));
    ASSERT_EQ(D.count, 3);
    EXPECT_EQ(D.items[0].type, kBlockHorizontal);
    EXPECT_EQ(D.items[1].type, kBlockHorizontal);  // region-made, of any size
    EXPECT_EQ(D.items[2].type, kBlockVertical);    // keeps its vertical type

    // With direction 2, thinness is measured across the width instead. Width 11 (0..10) moves and
    // is typed vertical, while width 12 (0..11) stays. The 6 x 6 rectangle already typed
    // horizontal moves and keeps its type.
    x.f.ctx.direction = 2;
    BlockRectArray S2, D2;
    InitRectArray(1, &D2);
    fixture::Fill(&S2,
                  {Rect(0, 0, 10, 100), Rect(0, 0, 11, 100), Rect(0, 0, 5, 5, kBlockHorizontal)});
    ASSERT_EQ(MoveThinBlocks(&x.f.ctx, &S2, &D2), 0);
    ASSERT_EQ(D2.count, 2);
    EXPECT_EQ(D2.items[0].type, kBlockVertical);
    EXPECT_EQ(D2.items[1].type, kBlockHorizontal);
}

TEST(MoveIrregularThinBlocks, SolidBarsWithoutCharactersArePictures) {
    Canvas page(1600, 800);
    // Eleven 24-pixel characters with 8-pixel gaps (x 40, 72, ..., 360) sit under the first box.
    // The solid bar at full rows 121..136 sits under the second box, so only the second thin box
    // holds no character rhythm.
    for (int x = 40; x + 24 <= 400; x += 32) page.Fill(x, 41, x + 23, 56);  // characters
    page.Fill(40, 121, 400, 136);                                           // a solid bar
    LayoutFixture f(page);
    f.ctx.textSize = 27;
    f.ctx.textSizeReduced = 6;
    BlockRectArray D, C;
    InitRectArray(1, &C);
    fixture::Fill(&D,
                  {Rect(10, 10, 100, 14, kBlockHorizontal), Rect(10, 30, 100, 34, kBlockHorizontal),
                   Rect(10, 100, 100, 160, kBlockHorizontal)});  // not thin: not tested
    // The third box is 61 rows tall, so it is never tested and stays in D even though it covers no
    // ink.
    ASSERT_EQ(MoveIrregularThinBlocks(&f.ctx, &D, &C), 0);
    EXPECT_EQ(Boxes(D), (std::vector<Box4>{{10, 10, 100, 14}, {10, 100, 100, 160}}));
    EXPECT_EQ(Boxes(C), (std::vector<Box4>{{10, 30, 100, 34}}));
}

TEST(MergeSmallTextBlocks, NearSmallBlocksMergeUnlessAPictureIsInTheWay) {
    ChecksFixture x;
    BlockRectArray D, C;
    fixture::Fill(
        &D, {Rect(0, 0, 50, 10, kBlockHorizontal), Rect(58, 0, 100, 10, kBlockHorizontal),
             Rect(0, 100, 50, 110, kBlockHorizontal), Rect(58, 100, 100, 110, kBlockHorizontal),
             Rect(0, 150, 300, 199, kBlockHorizontal)});  // too tall to merge
    fixture::Fill(&C, {Rect(52, 95, 56, 115, kBlockPicture)});
    // The top pair, 7 white columns apart (51..57), merges into 0..100. The bottom pair has the
    // picture at columns 52..56 between them and stays apart. In the result the untouched tall
    // block comes first, then the merged block, then the unmerged pair.
    ASSERT_EQ(MergeSmallTextBlocks(&x.f.ctx, &D, C), 0);
    EXPECT_EQ(Boxes(D),
              (std::vector<Box4>{
                  {0, 150, 300, 199}, {0, 0, 100, 10}, {0, 100, 50, 110}, {58, 100, 100, 110}}));
}

TEST(MoveNarrowBands, ByDirection) {
    ChecksFixture x;
    BlockRectArray S, L;
    InitRectArray(1, &L);
    fixture::Fill(&S, {Rect(0, 0, 100, 11), Rect(0, 0, 100, 12), Rect(0, 0, 11, 100)});
    // With true, only a band 12 rows tall (0..11) moves, typed horizontal. The 13-row band stays,
    // and so does the 12-wide column, because only heights are tested here.
    ASSERT_EQ(MoveNarrowBands(&x.f.ctx, &S, &L, true), 0);
    EXPECT_EQ(Boxes(L), (std::vector<Box4>{{0, 0, 100, 11}}));
    EXPECT_EQ(L.items[0].type, kBlockHorizontal);
    // With false, widths are tested. The 12-wide column (0..11) is appended to L after the first
    // band and typed vertical. The 101-wide band is left in S.
    ASSERT_EQ(MoveNarrowBands(&x.f.ctx, &S, &L, false), 0);
    EXPECT_EQ(Boxes(S), (std::vector<Box4>{{0, 0, 100, 12}}));
    EXPECT_EQ(L.items[1].type, kBlockVertical);
}

// u = 6: a line picture spans at most 12 across the lines, and at most 5
// white columns lie between it and the block.
TEST(TakeInLinePictures, WordSizedPicturesOnTheBlocksLines) {
    // block is the expected first text block after the call. other, when its type is non-zero, is
    // a second text block that the grown block must not overlap.
    struct Case {
        const char* what;
        BlockRect picture;
        bool taken;
        Box4 block;       // the text block afterwards
        BlockRect other;  // a second text block, when not empty
    } cases[] = {
        {"beside the end", Rect(212, 120, 230, 131), true, {10, 100, 230, 159}, {}},
        {"after 5 white columns", Rect(215, 120, 230, 131), true, {10, 100, 230, 159}, {}},
        {"after 6 white columns", Rect(216, 120, 230, 131), false, {10, 100, 209, 159}, {}},
        {"before the start", Rect(0, 120, 6, 131), true, {0, 100, 209, 159}, {}},
        {"inside", Rect(50, 120, 70, 131), true, {10, 100, 209, 159}, {}},
        {"13 across", Rect(212, 120, 230, 132), false, {10, 100, 209, 159}, {}},
        {"middle on the last row", Rect(212, 154, 230, 165), true, {10, 100, 230, 165}, {}},
        {"middle below the block", Rect(212, 155, 230, 166), false, {10, 100, 209, 159}, {}},
        {"the grown block would overlap another",
         Rect(212, 120, 230, 131),
         false,
         {10, 100, 209, 159},
         Rect(220, 140, 399, 199, kBlockHorizontal)},
    };
    for (const Case& c : cases) {
        ChecksFixture x;
        BlockRectArray D, C;
        fixture::Fill(&D, {Rect(10, 100, 209, 159, kBlockHorizontal), c.other});
        // An empty other has type 0, so the count is cut to 1 and D holds only the main block.
        if (c.other.type == 0) D.count = 1;
        fixture::Fill(&C, {c.picture});
        ASSERT_EQ(TakeInLinePictures(&x.f.ctx, &D, &C), 0);
        EXPECT_EQ(C.count, c.taken ? 0 : 1) << c.what;
        // Only the first block is compared. The second block, when present, is there only to veto
        // the growth.
        EXPECT_EQ(Boxes(D)[0], c.block) << c.what;
    }
    // A vertical block's lines are its columns.
    ChecksFixture x;
    BlockRectArray D, C;
    fixture::Fill(&D, {Rect(100, 10, 159, 109, kBlockVertical)});
    fixture::Fill(&C, {Rect(120, 112, 131, 130), Rect(200, 112, 211, 130)});
    ASSERT_EQ(TakeInLinePictures(&x.f.ctx, &D, &C), 0);
    EXPECT_EQ(Boxes(D), (std::vector<Box4>{{100, 10, 159, 130}}));
    EXPECT_EQ(Boxes(C), (std::vector<Box4>{{200, 112, 211, 130}}));
}

// The block grows over ink past its ends across at most 5 white columns
// (u = 6), to the first white line after it, stopping at other blocks and at the
// bitmap's edge.
TEST(GrowBlocksAlongLines, InkPastTheEndsJoinsTheBlock) {
    // The grown edge stops on the first white column after the ink, not on the ink itself. Ink at
    // 213..218 gives right 219, and ink at 215..220 gives 221. A word at 2..6 before the start
    // gives left 1, while one at column 0 leaves left at the bitmap's edge, 0.
    struct Case {
        const char* what;
        Box4 ink;  // besides the block's own
        BlockRect picture;
        Box4 block;
    } cases[] = {
        {"after 3 white columns", {213, 120, 218, 125}, {}, {10, 100, 219, 159}},
        {"after 5 white columns", {215, 120, 220, 125}, {}, {10, 100, 221, 159}},
        {"after 6 white columns", {216, 120, 221, 125}, {}, {10, 100, 209, 159}},
        {"a word before the start", {2, 140, 6, 145}, {}, {1, 100, 209, 159}},
        {"a word at the bitmap's start", {0, 140, 6, 145}, {}, {0, 100, 209, 159}},
        {"below the block: not its line", {213, 161, 218, 166}, {}, {10, 100, 209, 159}},
        {"a picture in the way",
         {213, 120, 218, 125},
         Rect(211, 110, 240, 130),
         {10, 100, 209, 159}},
    };
    for (const Case& c : cases) {
        ChecksFixture x;
        x.red.Fill(10, 100, 209, 159);
        x.red.Fill(c.ink.l, c.ink.t, c.ink.r, c.ink.b);
        BlockRectArray D, A, C;
        InitRectArray(1, &A);
        fixture::Fill(&D, {Rect(10, 100, 209, 159, kBlockHorizontal)});
        fixture::Fill(&C, {c.picture});
        // A default picture has right 0, and C is then emptied so no picture stands in the way.
        if (c.picture.right == 0) C.count = 0;
        // A is passed empty. Only D is expected to change.
        ASSERT_EQ(GrowBlocksAlongLines(&x.f.ctx, &x.f.ctx.reduced, &D, A, C), 0);
        EXPECT_EQ(Boxes(D)[0], c.block) << c.what;
    }
    // A vertical block grows down its columns, and up to the bitmap's last
    // row when its ink reaches it.
    ChecksFixture x;
    x.red.Fill(300, 10, 359, 109);
    x.red.Fill(320, 112, 330, 117);
    x.red.Fill(100, 150, 159, 189);
    x.red.Fill(120, 193, 130, 199);
    BlockRectArray D, A, C;
    InitRectArray(1, &A);
    InitRectArray(1, &C);
    fixture::Fill(
        &D, {Rect(300, 10, 359, 109, kBlockVertical), Rect(100, 150, 159, 189, kBlockVertical)});
    ASSERT_EQ(GrowBlocksAlongLines(&x.f.ctx, &x.f.ctx.reduced, &D, A, C), 0);
    EXPECT_EQ(Boxes(D), (std::vector<Box4>{{300, 10, 359, 118}, {100, 150, 159, 199}}));
}

}  // namespace
}  // namespace glyphcore
