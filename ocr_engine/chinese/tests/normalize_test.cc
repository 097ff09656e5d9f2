#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "glyphcore_chinese/features.h"

namespace glyphcore {
namespace {

struct Glyph {
    int width, height;
    std::vector<uint8_t> px;
    Glyph(int w, int h) : width(w), height(h), px(w * h, 0) {}
    void Fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) px[y * width + x] = 1;
    }
};

struct GridBox {
    int left = 64, top = 64, right = -1, bottom = -1;
};

GridBox InkBoxOf(const uint8_t* grid) {
    GridBox b;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (grid[y * 64 + x]) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

int InkCount(const uint8_t* grid) {
    return static_cast<int>(std::count(grid, grid + kGridBytes, 1));
}

// Solid boxes of these sizes fill their whole placement.
struct PlacementCase {
    int w, h, left, top, right, bottom;
};

class SolidBoxPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SolidBoxPlacement, FillsThePlacement) {
    const PlacementCase c = GetParam();
    Glyph g(c.w + 6, c.h + 4);
    g.Fill(3, 2, 3 + c.w - 1, 2 + c.h - 1);
    uint8_t grid[kGridBytes];
    ASSERT_EQ(NormalizeGlyph(grid, g.px.data(), g.width, g.height), 1);
    const GridBox b = InkBoxOf(grid);
    EXPECT_EQ(b.left, c.left);
    EXPECT_EQ(b.top, c.top);
    EXPECT_EQ(b.right, c.right);
    EXPECT_EQ(b.bottom, c.bottom);
    EXPECT_EQ(InkCount(grid), (c.right - c.left + 1) * (c.bottom - c.top + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolidBoxPlacement,
    ::testing::Values(PlacementCase{64, 64, 1, 1, 62, 62},     // square: 62 x 62 at (1, 1)
                      PlacementCase{128, 64, 1, 11, 62, 52},   // 2:1: 62 x 42 at y 11
                      PlacementCase{256, 256, 1, 1, 62, 62},   // sums beyond 32 bits
                      PlacementCase{3, 3, 1, 1, 62, 62},       // tiny: linear path
                      PlacementCase{10, 50, 18, 1, 44, 62}));  // elongated: linear path

TEST(GridPlacement, CompressesTheShorterSide) {
    const Placement wide = GridPlacement(200, 100);
    EXPECT_EQ(wide.width, 62);
    EXPECT_EQ(wide.height, 42);
    EXPECT_EQ(wide.xOffset, 1);
    EXPECT_EQ(wide.yOffset, 11);
    const Placement tall = GridPlacement(100, 200);
    EXPECT_EQ(tall.width, 42);
    EXPECT_EQ(tall.xOffset, 11);
    EXPECT_EQ(GridPlacement(1, 1000).width, 2);
}

TEST(NormalizeGlyph, RejectsBlankSinglePixelAndOversizedGlyphs) {
    uint8_t grid[kGridBytes];
    Glyph blank(10, 10);
    EXPECT_EQ(NormalizeGlyph(grid, blank.px.data(), 10, 10), 0);
    Glyph dot(10, 10);
    dot.Fill(4, 4, 4, 4);
    EXPECT_EQ(NormalizeGlyph(grid, dot.px.data(), 10, 10), 0);
    EXPECT_EQ(InkCount(grid), 0);
    Glyph large(300, 20);
    large.Fill(0, 0, 299, 19);
    EXPECT_EQ(NormalizeGlyph(grid, large.px.data(), 300, 20), 0);
    EXPECT_EQ(NormalizeGlyph(grid, nullptr, 10, 10), 0);
    Glyph two(10, 10);  // two pixels are a box, not a single pixel
    two.Fill(2, 2, 3, 2);
    EXPECT_EQ(NormalizeGlyph(grid, two.px.data(), 10, 10), 1);
}

TEST(NormalizeGlyph, MovesAnOffCentreMassTowardsTheMiddle) {
    // An L shape: heavy left column and bottom row. The non-linear map spreads
    // the crowded side, so the grid's ink centroid sits nearer the middle than
    // a linear scaling would put it.
    Glyph g(40, 40);
    g.Fill(0, 0, 9, 39);
    g.Fill(0, 30, 39, 39);
    uint8_t grid[kGridBytes];
    ASSERT_EQ(NormalizeGlyph(grid, g.px.data(), 40, 40), 1);
    long sx = 0, n = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (grid[y * 64 + x]) {
                sx += x;
                ++n;
            }
    const double linearCentroid = 1 + 62.0 * (9.5 * 400 / 700.0 + 0.0) / 40.0;  // about 14
    EXPECT_GT(static_cast<double>(sx) / n, linearCentroid + 4);
}

// Centroid ratios 300..724 (of 1024) get the quadratic pair; above, the
// identity (1024, 0); below, (-1024, 2048).
TEST(QuadraticCoefficients, QuadraticBetween300And724FixedPairsOutside) {
    QuadraticPair p;
    ASSERT_EQ(QuadraticCoefficients(724, &p), 0);
    EXPECT_EQ(p.c0, ((724 - 512) * 1024) / (724 - ((724 * 724) >> 10)));
    EXPECT_EQ(p.c0 + p.c1, 1024);
    ASSERT_EQ(QuadraticCoefficients(725, &p), 0);
    EXPECT_EQ(p.c0, 1024);
    EXPECT_EQ(p.c1, 0);
    ASSERT_EQ(QuadraticCoefficients(299, &p), 0);
    EXPECT_EQ(p.c0, -1024);
    EXPECT_EQ(p.c1, 2048);
    ASSERT_EQ(QuadraticCoefficients(512, &p), 0);
    EXPECT_EQ(p.c0, 0);
    EXPECT_EQ(QuadraticCoefficients(0, &p), kErrInvalidArgument);
    EXPECT_EQ(QuadraticCoefficients(1024, &p), kErrInvalidArgument);
}

TEST(FixedSine, FollowsTheQuadrants) {
    EXPECT_EQ(FixedSine(0), 0);
    EXPECT_EQ(FixedSine(512), 1024);
    EXPECT_EQ(FixedSine(1024), 0);
    EXPECT_EQ(FixedSine(1536), -1024);
    EXPECT_EQ(FixedSine(256), 724);
    EXPECT_EQ(FixedSine(768), 724);
    EXPECT_EQ(FixedSine(1280), -724);
    EXPECT_EQ(FixedSine(2), (2 * 0 + 2 * 12) >> 2);  // interpolated between entries 0 and 1
}

TEST(BalanceCorrection, UsesTheLimitWhereTheSineVanishes) {
    const QuadraticPair linear{0, 1024};
    EXPECT_EQ(BalanceCorrection(linear, 500, 500), -162);  // m = 0
    EXPECT_EQ(BalanceCorrection(linear, 0, 1024), 162);    // m = 512
    EXPECT_EQ(BalanceCorrection(linear, 256, 768), 0);     // halves balanced
}

TEST(MapCoordinate, IsLinearWithoutCorrection) {
    const QuadraticPair linear{0, 1024};
    EXPECT_EQ(MapCoordinate(0, linear, 62, 0), 0);
    EXPECT_EQ(MapCoordinate(512, linear, 62, 0), 31);
    EXPECT_EQ(MapCoordinate(1024, linear, 62, 0), 62);
}

TEST(Features, BlankGridGivesZerosAndProjectsToTheBias) {
    uint8_t grid[kGridBytes] = {};
    uint8_t features[kFeatureBytes] = {};
    ASSERT_EQ(ContourFeatures(features, grid), 0);
    BlockDensity(grid, features + 512);
    EXPECT_TRUE(std::all_of(features, features + kFeatureBytes, [](uint8_t v) { return v == 0; }));
    std::vector<int16_t> matrix(kVectorBytes * kFeatureBytes);
    for (size_t i = 0; i < matrix.size(); ++i)
        matrix[i] = static_cast<int16_t>((i * 7919) % 20001 - 10000);
    uint8_t out[kVectorBytes];
    ProjectFeatures(matrix.data(), features, out);
    EXPECT_TRUE(std::all_of(out, out + kVectorBytes, [](uint8_t v) { return v == 128; }));
    EXPECT_EQ(ContourFeatures(nullptr, grid), kErrInvalidArgument);
    EXPECT_EQ(ContourFeatures(features, nullptr), kErrInvalidArgument);
}

TEST(Features, StraightEdgesGiveFullKirschResponses) {
    // A solid block in rows 8..23 and columns 10..40, and a bar at 44..46.
    uint8_t grid[kGridBytes] = {};
    for (int y = 8; y <= 23; ++y) {
        for (int x = 10; x <= 40; ++x) grid[y * 64 + x] = 1;
        for (int x = 44; x <= 46; ++x) grid[y * 64 + x] = 1;
    }
    uint8_t f[kFeatureBytes] = {};
    ASSERT_EQ(ContourFeatures(f, grid), 0);
    const int kWestPlane = 1, kEastPlane = 5;
    // Rows 9..15 (band 1) meet the left edge from the left with the west
    // response 15 each; row 8 meets the corner (9).
    const int band1 = 32 * kWestPlane + 8 * 0 + 1;
    EXPECT_EQ(f[band1], 7 * 15 + 9);
    // From the right (scan 2), rows meet the bar's right edge first (east
    // plane).
    EXPECT_EQ(f[32 * kEastPlane + 8 * 2 + 1], 7 * 15 + 9);
    // From the left no second edge starts within 32 pixels (the block is wider).
    EXPECT_EQ(f[256 + band1], 0);
    uint8_t blocks[256] = {};
    BlockDensity(grid, blocks);
    EXPECT_EQ(blocks[16 * 2 + 3], 16);  // rows 8..11, columns 12..15
    EXPECT_EQ(blocks[16 * 2 + 2], 8);   // columns 8..11 hold 10 and 11
}

TEST(ProjectFeatures, ShiftsScalesAndClamps) {
    std::vector<int16_t> matrix(kVectorBytes * kFeatureBytes, 0);
    matrix[0 * kFeatureBytes + 0] = 32767;   // row 0: +feature 0
    matrix[1 * kFeatureBytes + 0] = -32768;  // row 1: -feature 0
    matrix[2 * kFeatureBytes + 1] = 16384;   // row 2: half of feature 1
    uint8_t features[kFeatureBytes] = {};
    features[0] = 200;
    features[1] = 100;
    uint8_t out[kVectorBytes];
    ProjectFeatures(matrix.data(), features, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 128 + 50);
    EXPECT_EQ(out[3], 128);
}

}  // namespace
}  // namespace glyphcore
