#include "skew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "bitmap_fixture.h"
#include "ink_components.h"
#include "shear.h"

namespace glyphcore {
namespace {

using fixture::Canvas;

// An A4 page at 300 dpi of glyphs on a fixed grid, as CJK text or monospaced Latin stands.
Canvas GridPage(int w, int h, int size, bool latin) {
    Canvas c(w, h);
    std::mt19937 rng(11);
    const int pitchX = latin ? size * 3 / 4 : size + size / 5, pitchY = size * 3 / 2;
    for (int y = 120; y + size < h - 120; y += pitchY) {
        for (int x = 100; x + size < w - 100; x += pitchX) {
            if (rng() % 9 == 0) continue;  // spaces
            if (latin) {
                const int gh = rng() % 3 == 0 ? size : size * 2 / 3;  // ascenders
                c.Glyph(x, y + size - gh, size / 2, gh, 3);
            } else {
                c.Glyph(x, y, size, size, 3);
            }
        }
    }
    return c;
}

// Turns the page clockwise by atan(slope / 2000) about its centre (nearest
// neighbour), so text lines descend to the right for a positive slope.
Canvas Turned(const Canvas& src, int slope) {
    Canvas out(src.w, src.h);
    const double th = std::atan(slope / 2000.0), cs = std::cos(th), sn = std::sin(th);
    const double cx = src.w / 2.0, cy = src.h / 2.0;
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            const int sx = static_cast<int>(std::lround(cx + (x - cx) * cs + (y - cy) * sn));
            const int sy = static_cast<int>(std::lround(cy - (x - cx) * sn + (y - cy) * cs));
            if (sx >= 0 && sy >= 0 && sx < src.w && sy < src.h && src.Ink(sx, sy)) out.Set(x, y);
        }
    return out;
}

int Estimate(const Canvas& c) {
    int s = 0;
    EXPECT_EQ(EstimateSkew(c.bits.data(), c.w, c.h, &s), 0);
    return s;
}

// The slope of a test page, over shifts of up to 20 rows.
double MeasuredSlope(const Canvas& c) { return fixture::MeasuredSlope(c.bits, c.w, c.h, 20); }

struct SkewCase {
    bool latin;
    int slope;
};
class SkewPages : public ::testing::TestWithParam<SkewCase> {};

TEST_P(SkewPages, EstimateAndDeskew) {
    const SkewCase& k = GetParam();
    const Canvas page = Turned(GridPage(2480, 3508, k.latin ? 34 : 44, k.latin), k.slope);
    const int s = Estimate(page);
    EXPECT_LE(std::abs(s - k.slope), std::max(3, std::abs(k.slope) / 10)) << s;

    int W2 = 0, H2 = 0;
    RotatedSize(page.w, page.h, s, &W2, &H2);
    Canvas level(W2, H2);
    ASSERT_EQ(RotateBySlope(level.bits.data(), page.bits.data(), page.w, page.h, W2, H2, 2000, -s),
              0);
    EXPECT_LE(std::abs(MeasuredSlope(level)), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Slopes, SkewPages,
                         ::testing::Values(SkewCase{false, 20}, SkewCase{false, -70},
                                           SkewCase{false, 120}, SkewCase{true, 40},
                                           SkewCase{true, -80}, SkewCase{true, 100}));

// Turning by the true slope levels the page; the measure itself sees the turn.
TEST(RotateBySlope, LevelsAKnownSlope) {
    const Canvas page = Turned(GridPage(2480, 3508, 34, true), 30);
    EXPECT_NEAR(MeasuredSlope(page), 30, 3);
    int W2 = 0, H2 = 0;
    RotatedSize(page.w, page.h, 30, &W2, &H2);
    Canvas level(W2, H2);
    ASSERT_EQ(RotateBySlope(level.bits.data(), page.bits.data(), page.w, page.h, W2, H2, 2000, -30),
              0);
    EXPECT_LE(std::abs(MeasuredSlope(level)), 2.0);
}

// Every tile of a level grid agrees exactly; the pool's common value stands.
// A tile's text direction comes from each glyph's nearest neighbour: beside
// it in lines of text (1, the tile's rows are matched), above or below it in
// columns (2). Broken glyphs (two boxes a row apart) are merged first; lines
// are far enough apart for the neighbour search to stop early.
TEST(ClassifyTileLayout, NearestNeighboursGiveTheDirection) {
    struct Case {
        bool columns;
        bool broken;
        int expected;
    };
    for (const Case k :
         {Case{false, false, 1}, Case{false, true, 1}, Case{true, false, 2}, Case{true, true, 2}}) {
        Canvas c(600, 600);
        for (int line = 0; line < 9; ++line)
            for (int i = 0; i < 20; ++i) {
                const int along = 20 + 27 * i, across = 20 + 62 * line;
                const int x = k.columns ? across : along, y = k.columns ? along : across;
                if (k.broken) {  // a top part and a body one row below it
                    c.Fill(x, y, x + 19, y + 5);
                    c.Glyph(x, y + 7, 20, 17, 3);
                } else {
                    c.Glyph(x, y, 20, 24, 3);
                }
            }
        EXPECT_EQ(ClassifyTileLayout(c.Image(), SkewRect{0, 0, 599, 599}), k.expected)
            << k.columns << k.broken;
    }
    Canvas blank(200, 200);
    EXPECT_EQ(ClassifyTileLayout(blank.Image(), SkewRect{0, 0, 199, 199}), 1);
}

TEST(SampleSlopes, AgreeingSamplesGiveTheirValue) {
    const Canvas page = GridPage(1400, 1800, 40, false);
    int s = 99;
    ASSERT_EQ(SampleSlopes(page.Image(), FindSkewArea(page.Image()), &s), 0);
    EXPECT_EQ(s, 0);
}

TEST(SampleSlopes, ThinAreaGivesNoEstimate) {
    const Canvas page = GridPage(1400, 1800, 40, false);
    int s = 77;
    EXPECT_EQ(SampleSlopes(page.Image(), SkewRect{0, 200, 1399, 210}, &s), 1);
    EXPECT_EQ(SampleSlopes(page.Image(), SkewRect{200, 0, 207, 1799}, &s), 1);
    EXPECT_EQ(s, 77);
}

TEST(EstimateSkew, BlankRuleAndShortPagesGiveNoEstimate) {
    Canvas blank(800, 1000);
    EXPECT_EQ(Estimate(blank), 0);
    Canvas rule(800, 1000);
    rule.Fill(50, 500, 750, 503);
    EXPECT_EQ(Estimate(rule), 0);
    const Canvas low = Turned(GridPage(1400, 49, 40, false), 100);
    int s = 42;
    EstimateSkew(low.bits.data(), low.w, low.h, &s);
    EXPECT_EQ(s, 42);  // not measured, not written
}

TEST(RotateBySlope, ZeroSlopeOnlyTranslates) {
    Canvas src(100, 60);
    std::mt19937 rng(5);
    for (int i = 0; i < 600; ++i)
        src.Set(static_cast<int>(rng() % 100), static_cast<int>(rng() % 60));
    Canvas dst(100, 60);
    ASSERT_EQ(RotateBySlope(dst.bits.data(), src.bits.data(), 100, 60, 100, 60, 2000, 0), 0);
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -7; dx <= 7 && !found; ++dx) {
            bool same = true;
            for (int y = 2; y < 58 && same; ++y)
                for (int x = 8; x < 92 && same; ++x)
                    same = dst.Ink(x, y) == src.Ink(x + dx, y + dy);
            found = same;
        }
    EXPECT_TRUE(found);
}

TEST(RotateBySlope, NullSourceLeavesWhiteAndFails) {
    Canvas dst(40, 40);
    dst.Fill(0, 0, 39, 39);
    EXPECT_EQ(RotateBySlope(dst.bits.data(), nullptr, 40, 40, 40, 40, 2000, 10), 1);
    for (uint8_t b : dst.bits) EXPECT_EQ(b, 0);
}

TEST(RotatedSize, GrowsByTheTurn) {
    int w = 0, h = 0;
    RotatedSize(1000, 2000, 0, &w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 2000);
    RotatedSize(1000, 2000, 200, &w, &h);  // sin .0995, cos .995
    EXPECT_EQ(w, 1194);
    EXPECT_EQ(h, 2090);
}

TEST(LabelComponents, BridgesInByteGapsOnlyAndMergesIntoTheOlder) {
    Canvas c(32, 12);
    c.Set(1, 0);
    c.Set(3, 0);  // one white pixel inside a byte: one component of 3 pixels
    c.Set(7, 2);
    c.Set(9, 2);  // the gap pixel 8 is at a byte border: two components
    for (int i = 0; i < 6; ++i) c.Set(16 + i, 4 + i);  // diagonal: one component
    c.Fill(24, 4, 24, 9);  // U: left arm first, right arm, joined at the bottom
    c.Fill(30, 4, 30, 9);
    c.Fill(24, 10, 30, 10);
    ComponentSet set;
    set.bits = c.bits.data();
    set.width = 32;
    set.height = 12;
    set.bytesPerRow = 4;
    ASSERT_EQ(LabelComponents(set), 1);
    ASSERT_EQ(set.count, 5);
    EXPECT_EQ(set.items[0].pixelCount, 3);
    EXPECT_EQ(set.items[1].left, 7);
    EXPECT_EQ(set.items[2].left, 9);
    EXPECT_EQ(set.items[3].right - set.items[3].left, 5);
    EXPECT_EQ(set.items[4].left, 24);  // the U keeps the older arm's place
    EXPECT_EQ(set.items[4].right, 30);
    EXPECT_EQ(set.items[4].bottom, 10);
}

// Four lines of glyphs set three rows apart, drifting by `slope` rows per
// column: the local shear finds the drift (to its step), finds nothing in
// level lines, and its levelled copy puts each line's tops on one row.
TEST(LocalShear, FindsTheDriftOfCloseSetLinesAndLevelsThem) {
    constexpr ShearSearch kSearch{70, 5, 15, 20000};
    for (const int slope : {0, 30, -45, 65}) {
        Canvas c(800, 320);
        for (int line = 0; line < 4; ++line)
            c.TextLine(20, 780, 60 + 27 * line, 24, slope / 1000.0, 6);
        const int found = BestShearSlope(c.bits.data(), c.w, 0, c.h - 1, 0, c.w - 1, kSearch);
        EXPECT_NEAR(found, slope, kSearch.step) << slope;
        // A band of the page measures the same drift.
        EXPECT_NEAR(BestShearSlope(c.bits.data(), c.w, 0, c.h - 1, 200, 399, kSearch), slope,
                    kSearch.step)
            << slope;
        if (found == 0) continue;
        const int margin = ShearMargin(found, 0, c.w - 1);
        Canvas level(c.w, c.h + 2 * margin);
        ShearColumnsInto(c.bits.data(), c.w, 0, c.h - 1, 0, c.w - 1, found, margin,
                         level.bits.data());
        // The first line's top row at its first glyph and at its last.
        auto topAt = [&](int x) {
            for (int y = 0; y < level.h; ++y)
                if (level.Ink(x, y)) return y;
            return -1;
        };
        EXPECT_NEAR(topAt(25), topAt(745), 2) << slope;
    }
}

}  // namespace
}  // namespace glyphcore
