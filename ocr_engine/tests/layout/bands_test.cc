#include "layout/bands.h"

#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace glyphcore {
namespace {

using namespace fixture;

TEST(SplitBlocksIntoBands, CutsAtWhiteRowsAndColumns) {
    Canvas red(200, 120);
    // A wide picture candidate (100 x 40) holding three lines of 8 rows and a
    // line of 5 rows, too thin for a band.
    for (int top : {12, 24, 36}) red.Fill(10, top, 109, top + 7);
    red.Fill(10, 46, 109, 49);
    // A tall one (20 x 60) with two columns of 4 and one of 3 pixels.
    red.Fill(150, 50, 153, 109);
    red.Fill(160, 50, 163, 109);
    red.Fill(167, 50, 169, 109);
    LayoutFixture f;
    f.ctx.textSize = 27;
    f.ctx.textSizeReduced = 6;
    BlockRectArray C, E, F;
    fixture::Fill(&C, {Rect(10, 10, 109, 49), Rect(150, 50, 169, 109), Rect(0, 0, 60, 5),
                       Rect(10, 60, 109, 99)});
    C.items[3].mark = kMarkRegion;
    InitRectArray(1, &E);
    InitRectArray(1, &F);
    ASSERT_EQ(SplitBlocksIntoBands(&f.ctx, C, &E, &F, ViewOf(red)), 0);
    EXPECT_EQ(Boxes(E), (std::vector<Box4>{{10, 12, 109, 19},
                                           {10, 24, 109, 31},
                                           {10, 36, 109, 43},
                                           {0, 0, 60, 5},         // thin: moved whole
                                           {10, 60, 109, 99}}));  // region-made: never split
    EXPECT_EQ(E.items[4].mark, kMarkRegion);
    EXPECT_EQ(Boxes(F), (std::vector<Box4>{{150, 50, 153, 109}, {160, 50, 163, 109}}));
    EXPECT_EQ(F.items[0].type, 0);
    EXPECT_EQ(C.count, 4);
}

TEST(VerifyRowBands, KeepsCharacterRhythmAndReturnsTheRest) {
    Canvas page(800, 200);
    int x = 40;
    for (int w : {20, 22, 25, 24, 21}) {  // five characters along a 30-pixel band
        page.Fill(x, 41, x + w - 1, 68);
        x += w + 10;
    }
    page.Fill(40, 120, 539, 148);  // one solid run of 500 pixels
    LayoutFixture f(page);
    f.ctx.textSize = 27;
    f.ctx.textSizeReduced = 6;
    BlockRectArray C, E;
    InitRectArray(1, &C);
    fixture::Fill(&E, {Rect(10, 10, 75, 17), Rect(10, 30, 140, 37)});
    ASSERT_EQ(VerifyRowBands(&f.ctx, &C, &E, f.ctx.page), 0);
    EXPECT_EQ(Boxes(E), (std::vector<Box4>{{10, 10, 75, 17}}));
    EXPECT_EQ(Boxes(C), (std::vector<Box4>{{10, 30, 140, 37}}));
}

TEST(VerifyColumnBands, VerticalCharactersAlongAColumn) {
    Canvas page(200, 400);
    int y = 40;
    for (int h : {24, 26, 22, 25}) {
        page.Fill(41, y, 68, y + h - 1);
        y += h + 8;
    }
    LayoutFixture f(page);
    f.ctx.textSize = 27;
    f.ctx.textSizeReduced = 6;
    BlockRectArray C, F;
    InitRectArray(1, &C);
    fixture::Fill(&F, {Rect(10, 10, 17, 40), Rect(30, 10, 37, 40)});  // the second is blank
    ASSERT_EQ(VerifyColumnBands(&f.ctx, &C, &F, f.ctx.page), 0);
    EXPECT_EQ(Boxes(F), (std::vector<Box4>{{10, 10, 17, 40}}));
    EXPECT_EQ(Boxes(C), (std::vector<Box4>{{30, 10, 37, 40}}));
}

struct VoteCase {
    const char* name;
    std::vector<Box4> marks;  // filled boxes in the region
    int expected, h, v;
};

TEST(VoteTextDirection, ShapesAndNeighbours) {
    const VoteCase cases[] = {
        {"three wide marks far apart",
         {{20, 20, 80, 29}, {200, 90, 260, 99}, {60, 160, 120, 169}},
         1,
         3,
         0},
        {"three tall marks", {{20, 20, 29, 80}, {200, 90, 209, 150}, {300, 10, 309, 70}}, 2, 0, 3},
        {"squares side by side",
         {{20, 50, 39, 69}, {46, 50, 65, 69}, {72, 50, 91, 69}, {98, 50, 117, 69}},
         1,
         4,
         0},
        {"squares stacked", {{50, 20, 69, 39}, {50, 46, 69, 65}, {50, 72, 69, 91}}, 2, 0, 3},
        {"one square alone gives no vote", {{50, 50, 69, 69}}, 0, 0, 0},
        {"marks under a/2 are ignored", {{20, 20, 30, 30}, {40, 20, 50, 30}}, 0, 0, 0},
    };
    LayoutFixture f;
    for (const VoteCase& c : cases) {
        Canvas region(400, 200);
        for (const Box4& b : c.marks) region.Fill(b.l, b.t, b.r, b.b);
        int h = -7, v = -7;
        EXPECT_EQ(VoteTextDirection(&f.ctx, region.bits.data(), 400, 200, 27, &h, &v), c.expected)
            << c.name;
        EXPECT_EQ(h, c.h) << c.name;
        EXPECT_EQ(v, c.v) << c.name;
    }
}

TEST(VoteTextDirection, WidthsOffTheByteGridAndBeyondTheLabellersRange) {
    LayoutFixture f;
    // 203 pixels per row: ink in the padding after pixel 202 is not looked at.
    Canvas region(208, 60);
    region.Fill(203, 0, 207, 59);
    int h = -7, v = -7;
    EXPECT_EQ(VoteTextDirection(&f.ctx, region.bits.data(), 203, 60, 27, &h, &v), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
    // Nothing to look at: no counts written.
    h = v = -7;
    EXPECT_EQ(VoteTextDirection(&f.ctx, region.bits.data(), 0, 60, 27, &h, &v), 0);
    EXPECT_EQ(h, -7);
    // A row of squares across 6000 pixels, wider than 16-bit work coordinates.
    Canvas wide(6000, 40);
    for (int x = 10; x + 20 < 6000; x += 30) wide.Fill(x, 10, x + 19, 29);
    EXPECT_EQ(VoteTextDirection(&f.ctx, wide.bits.data(), 6000, 40, 27, &h, &v), 1);
    EXPECT_GT(h, 190);
    EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace glyphcore
