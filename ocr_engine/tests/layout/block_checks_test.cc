#include "layout/block_checks.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(CheckLargeBlocks(&x.f.ctx, &C, &D), 0);
    EXPECT_EQ(Boxes(D),
              (std::vector<Box4>{{0, 20, 199, 55}, {0, 60, 199, 70}, {10, 100, 209, 119}}));
    EXPECT_EQ(Boxes(C), (std::vector<Box4>{{0, 0, 19, 19}, {0, 75, 199, 94}, {250, 0, 269, 150}}));
    EXPECT_EQ(C.items[0].type, kBlockHorizontal);  // moved with all its fields
}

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
    ASSERT_EQ(MoveNarrowBands(&x.f.ctx, &S, &L, true), 0);
    EXPECT_EQ(Boxes(L), (std::vector<Box4>{{0, 0, 100, 11}}));
    EXPECT_EQ(L.items[0].type, kBlockHorizontal);
    ASSERT_EQ(MoveNarrowBands(&x.f.ctx, &S, &L, false), 0);
    EXPECT_EQ(Boxes(S), (std::vector<Box4>{{0, 0, 100, 12}}));
    EXPECT_EQ(L.items[1].type, kBlockVertical);
}

}  // namespace
}  // namespace glyphcore
