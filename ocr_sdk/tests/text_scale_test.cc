// The enlargement small text gets before recognition: glyph heights measured
// on rendered pages, the factor they give, and the enlarged grey page.
#include "image/text_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image_types.h"
#include "kvtest/render.h"

namespace {

// Ten-point prose at a given resolution, binarised as the renderer does.
kvtest::Image ProseAt(int dpi) {
    kvtest::Page page(dpi * 8, dpi * 3, dpi);
    kvtest::TextStyle style{kvtest::latin_serif_font(), 10.0};
    const std::vector<std::string> lines = {
        "Supervisor and manager: please return the signed form",
        "to the office before the end of the month, with your",
        "receipts and the name of the person who approved them."};
    page.text_block(dpi / 4, dpi / 4, lines, style);
    return page.to_image(kvtest::PixelFormat::Bit1);
}

TEST(TextScale, FactorFollowsTheInkNotATag) {
    // The same print scanned at 300, 200, 150 and 100 dpi (its glyphs 10 px
    // high at 150 dpi, short of the target even doubled).
    const struct {
        int dpi;
        int factor;
    } cases[] = {{300, 1}, {200, 2}, {150, 3}, {100, 3}};
    for (const auto& c : cases) {
        const kvtest::Image image = ProseAt(c.dpi);
        const int median = MedianGlyphHeight(image.data.data(), image.width, image.height);
        EXPECT_GT(median, 0) << c.dpi;
        EXPECT_EQ(TextScaleFor(median), c.factor) << c.dpi << " dpi, median " << median;
    }
}

TEST(TextScale, SpecksDoNotMakeThePrintSmall) {
    // Dust, halftone dots and broken print outnumbering the letters: a
    // 300-dpi page stays as it is, a 100-dpi one is still enlarged for its
    // print.
    const struct {
        int dpi;
        int factor;
    } cases[] = {{300, 1}, {100, 3}};
    for (const auto& c : cases) {
        kvtest::Page page(c.dpi * 8, c.dpi * 3, c.dpi);
        page.text_block(c.dpi / 4, c.dpi / 4,
                        {"Supervisor and manager: please return the signed form",
                         "to the office before the end of the month, with your",
                         "receipts and the name of the person who approved them."},
                        {kvtest::latin_serif_font(), 10.0});
        uint32_t seed = 12345;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
        };
        for (int i = 0; i < 600; ++i) {
            // Half of them 3 pixels, a quarter 4, an eighth 5 ... up to 8.
            const int roll = next(32);
            const int size = roll < 16   ? 3
                             : roll < 24 ? 4
                             : roll < 28 ? 5
                             : roll < 30 ? 6
                                         : 7 + (roll & 1);
            const int x = next(page.width() - size), y = next(page.height() - size);
            page.fill_rect(kvtest::Box{x, y, x + size - 1, y + size - 1});
        }
        const kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
        const int median = MedianGlyphHeight(image.data.data(), image.width, image.height);
        EXPECT_EQ(TextScaleFor(median), c.factor) << c.dpi << " dpi, median " << median;
    }
}

TEST(TextScale, BrokenPrintIsMeasuredWhole) {
    // Dot-matrix and worn thermal print: every glyph of a 300-dpi page cut
    // into slices by blank rows. Its slices are not its size: it is read as
    // it is, as the whole print would be.
    const kvtest::Image whole = ProseAt(300);
    const int wholeMedian = MedianGlyphHeight(whole.data.data(), whole.width, whole.height);
    const struct {
        int period;  // rows from one cut to the next
        int blank;   // rows each cut clears
    } cuts[] = {{6, 1}, {7, 1}};
    for (const auto& c : cuts) {
        kvtest::Image image = whole;
        for (int y = 0; y < image.height; ++y)
            if (y % c.period < c.blank) std::fill_n(image.row(y), image.stride, 0);
        const int median = MedianGlyphHeight(image.data.data(), image.width, image.height);
        EXPECT_EQ(TextScaleFor(median), 1) << c.period << "/" << c.blank << ", median " << median;
        EXPECT_NEAR(median, wholeMedian, 3) << c.period << "/" << c.blank;
    }
}

TEST(TextScale, WornPrintIsReadAsItIs) {
    // Lines of letters 18 px high among more scraps of three lower heights:
    // the median falls under a readable height, while the letters' height
    // is the commonest. Where the letters are bare stems (worn
    // print, its hairlines gone) the scraps are their pieces and the page is
    // read as it is; enlarged, its letters would be too large to read. Where
    // they are whole, the scraps are small print and the page is enlarged.
    constexpr int kW = 1200, kH = 600, kStride = (kW + 7) / 8;
    const struct {
        int letterWidth;
        bool enlarged;
    } cases[] = {{3, false}, {6, false}, {10, true}, {12, true}};
    for (const auto& c : cases) {
        std::vector<uint8_t> page(static_cast<size_t>(kStride) * kH, 0);
        auto fill = [&](int x0, int y0, int x1, int y1) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) page[y * kStride + x / 8] |= 0x80 >> (x % 8);
        };
        for (int line = 0; line < 10; ++line) {
            const int base = 40 + line * 50;
            for (int x = 20, k = 0; x + 40 < kW; x += 40, k += 2) {
                fill(x, base - 17, x + c.letterWidth - 1, base);
                // Two scraps, 8, 11 or 14 px high in turn.
                fill(x + 16, base - 7 - 3 * (k % 3), x + 21, base);
                fill(x + 28, base - 7 - 3 * ((k + 1) % 3), x + 33, base);
            }
        }
        const int median = MedianGlyphHeight(page.data(), kW, kH);
        ASSERT_GT(TextScaleFor(median), 1) << median;
        EXPECT_EQ(PageTextScale(page.data(), kW, kH, median) > 1, c.enlarged) << c.letterWidth;
    }
    // Whole print of any size gets the median's factor.
    for (int dpi : {300, 200, 100}) {
        const kvtest::Image prose = ProseAt(dpi);
        const int median = MedianGlyphHeight(prose.data.data(), prose.width, prose.height);
        EXPECT_EQ(PageTextScale(prose.data.data(), prose.width, prose.height, median),
                  TextScaleFor(median))
            << dpi;
    }
}

TEST(TextScale, WornThinPrintIsToldByItsBareStems) {
    // Lines of letters 18 px high, so many bare stems (3 px wide) to so many
    // whole letters (10 px): worn from two stems in three up, when there
    // are enough letters to tell.
    constexpr int kW = 1200, kH = 600, kStride = (kW + 7) / 8;
    const struct {
        int stems, letters, glyphs;
        bool worn;
    } cases[] = {{3, 1, 700, true},  {2, 1, 700, true},  {1, 1, 700, false},
                 {3, 2, 700, false}, {0, 1, 700, false}, {3, 1, 19, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> page(static_cast<size_t>(kStride) * kH, 0);
        auto fill = [&](int x0, int y0, int x1, int y1) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) page[y * kStride + x / 8] |= 0x80 >> (x % 8);
        };
        for (int k = 0; k < c.glyphs; ++k) {
            const int x = 20 + 16 * (k % 70), base = 40 + 50 * (k / 70);
            const bool stem = k % (c.stems + c.letters) < c.stems;
            fill(x, base - 17, x + (stem ? 2 : 9), base);
        }
        EXPECT_EQ(WornThinPrint(InkComponentBoxes(page.data(), kW, kH), kH), c.worn)
            << c.stems << ":" << c.letters << " of " << c.glyphs;
    }
    // Rendered prose is not worn; with its hairlines gone (each ink pixel
    // without ink above and below it cleared, twice) it is.
    kvtest::Image prose = ProseAt(300);
    EXPECT_FALSE(WornThinPrint(InkComponentBoxes(prose.data.data(), prose.width, prose.height),
                               prose.height));
    auto ink = [&](int x, int y) {
        return y >= 0 && y < prose.height && ((prose.row(y)[x / 8] >> (7 - x % 8)) & 1) != 0;
    };
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::array<int, 2>> cleared;
        for (int y = 0; y < prose.height; ++y)
            for (int x = 0; x < prose.width; ++x)
                if (ink(x, y) && (!ink(x, y - 1) || !ink(x, y + 1))) cleared.push_back({x, y});
        for (const auto& [x, y] : cleared)
            prose.row(y)[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
    EXPECT_TRUE(WornThinPrint(InkComponentBoxes(prose.data.data(), prose.width, prose.height),
                              prose.height));
}

TEST(TextScale, PagesWithoutGlyphsStayAsTheyAre) {
    kvtest::Page page(800, 600, 100);
    // Rules and underlines are no glyphs; a handful of specks says nothing.
    page.rule(20, 100, 780, 100, 2);
    page.rule(20, 300, 780, 300, 3);
    page.speckle(0.0001, 3);
    const kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
    EXPECT_EQ(MedianGlyphHeight(image.data.data(), image.width, image.height), 0);
    const std::vector<uint8_t> blank(100 * 13, 0);
    EXPECT_EQ(MedianGlyphHeight(blank.data(), 100, 100), 0);
    EXPECT_EQ(MedianGlyphHeight(nullptr, 100, 100), 0);
    EXPECT_EQ(TextScaleFor(0), 1);
}

TEST(TextScale, GlyphComponentsCountedUntilEnough) {
    // Shapes whose end is easy to misjudge row by row: a U whose arms meet
    // only at its foot (one component), a letter on the last row, a rule too
    // thin to be a character; and rendered prose.
    constexpr int kW = 60, kH = 40, kStride = (kW + 7) / 8;
    std::vector<uint8_t> drawn(kStride * kH, 0);
    auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) drawn[y * kStride + x / 8] |= 0x80 >> (x % 8);
    };
    fill(5, 2, 5, 9), fill(9, 2, 9, 9), fill(5, 9, 9, 9);  // U
    fill(20, 32, 22, 39);                                  // on the last row
    fill(30, 20, 58, 21);                                  // rule
    fill(40, 5, 43, 9);
    EXPECT_EQ(GlyphComponentCount(drawn.data(), kW, kH), 3u);
    const kvtest::Image prose = ProseAt(300);
    const struct {
        const uint8_t* bits;
        int width, height;
    } pages[] = {{drawn.data(), kW, kH}, {prose.data.data(), prose.width, prose.height}};
    for (const auto& p : pages) {
        const size_t n = GlyphComponentCount(p.bits, p.width, p.height);
        EXPECT_TRUE(HasGlyphComponents(p.bits, p.width, p.height, 0));
        EXPECT_TRUE(HasGlyphComponents(p.bits, p.width, p.height, n / 2)) << n;
        EXPECT_TRUE(HasGlyphComponents(p.bits, p.width, p.height, n)) << n;
        EXPECT_FALSE(HasGlyphComponents(p.bits, p.width, p.height, n + 1)) << n;
    }
}

TEST(TextScale, FactorTable) {
    const struct {
        int median, factor;
    } cases[] = {{1, 3}, {7, 3}, {9, 3}, {10, 3}, {11, 2}, {13, 2}, {15, 2}, {16, 1}, {40, 1}};
    for (const auto& c : cases) EXPECT_EQ(TextScaleFor(c.median), c.factor) << c.median;
}

TEST(TextScale, EnlargedPageInterpolatesBetweenSourcePixels) {
    // 2 x 1 grey page: 0 and 200. Doubled, the outer pixels keep their
    // source values and the inner ones lie a quarter of the way across.
    const uint8_t grey[] = {0, 200};
    uint8_t* big = EnlargeGreyPage(grey, kKindGrey8, 2, 1, 2);
    ASSERT_NE(big, nullptr);
    const std::vector<uint8_t> row0(big, big + 4), row1(big + 4, big + 8);
    EXPECT_EQ(row0, (std::vector<uint8_t>{0, 50, 150, 200}));
    EXPECT_EQ(row1, row0);
    std::free(big);
    // Colour is enlarged as the mean of its three bytes.
    const uint8_t rgb[] = {30, 60, 90, 30, 60, 90};
    uint8_t* fromRgb = EnlargeGreyPage(rgb, kKindRgb24, 2, 1, 3);
    ASSERT_NE(fromRgb, nullptr);
    for (int k = 0; k < 18; ++k) EXPECT_EQ(fromRgb[k], 60) << k;
    std::free(fromRgb);
    EXPECT_EQ(EnlargeGreyPage(grey, 0, 2, 1, 2), nullptr);
    EXPECT_EQ(EnlargeGreyPage(nullptr, kKindGrey8, 2, 1, 2), nullptr);
}

TEST(TextScale, TurnedEnlargementWithoutATurnIsThePlainOne) {
    // The pipeline maps regions between the two by the factor alone, so both
    // must put every output pixel in the same place.
    kvtest::Page page(300, 120, 100);
    page.text_block(10, 10, {"Received March 27"}, {kvtest::latin_serif_font(), 10.0});
    const kvtest::Image image = page.to_image(kvtest::PixelFormat::Grey8, 230, 30);
    PageTurn none;
    none.sourceWidth = none.width = image.width;
    none.sourceHeight = none.height = image.height;
    for (int factor : {2, 3}) {
        uint8_t* plain =
            EnlargeGreyPage(image.data.data(), kKindGrey8, image.width, image.height, factor);
        uint8_t* turned = EnlargeTurnedGreyPage(image.data.data(), kKindGrey8, none, factor);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(turned, nullptr);
        const size_t size = static_cast<size_t>(image.width) * image.height * factor * factor;
        EXPECT_EQ(std::vector<uint8_t>(plain, plain + size),
                  std::vector<uint8_t>(turned, turned + size))
            << factor;
        std::free(plain);
        std::free(turned);
    }
}

TEST(TextScale, TurnedEnlargementShowsThePaperBeyondTheSource) {
    // The paper is the page's commonest grey unless the caller knows it;
    // only the corners past the turned page show it.
    kvtest::Page page(300, 120, 100);
    page.text_block(10, 10, {"Received March 27"}, {kvtest::latin_serif_font(), 10.0});
    const kvtest::Image image = page.to_image(kvtest::PixelFormat::Grey8, 230, 30);
    const PageTurn turn = TurnForSlope(0.05, image.width, image.height);
    constexpr int kFactor = 2;
    uint8_t* found = EnlargeTurnedGreyPage(image.data.data(), kKindGrey8, turn, kFactor);
    uint8_t* known = EnlargeTurnedGreyPage(image.data.data(), kKindGrey8, turn, kFactor, 7);
    ASSERT_NE(found, nullptr);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(found[0], 230);
    EXPECT_EQ(known[0], 7);
    const size_t size = static_cast<size_t>(turn.width) * turn.height * kFactor * kFactor;
    size_t corners = 0, otherwise = 0;
    for (size_t i = 0; i < size; ++i) {
        if (found[i] == known[i]) continue;
        ++(found[i] == 230 && known[i] == 7 ? corners : otherwise);
    }
    EXPECT_GT(corners, 0u);
    EXPECT_EQ(otherwise, 0u);
    std::free(found);
    std::free(known);
}

// The cubic weights of fraction f (in 256ths) by the kernel with parameter -1,
// rounded half away from zero, the second what the others leave of 256.
std::array<int, 4> CubicWeightsOf(int f) {
    auto kernel = [](double t) {
        t = std::fabs(t);
        if (t < 1) return (t - 2) * t * t + 1;
        if (t < 2) return ((-t + 5) * t - 8) * t + 4;
        return 0.0;
    };
    const double x = f / 256.0;
    const double raw[4] = {kernel(1 + x), kernel(x), kernel(1 - x), kernel(2 - x)};
    std::array<int, 4> w{};
    for (int i : {0, 2, 3}) w[i] = static_cast<int>(std::lround(raw[i] * 256));
    w[1] = 256 - w[0] - w[2] - w[3];
    return w;
}

// A turned enlargement read against its definition wherever a point's 4 x 4
// source pixels lie on the page: row Y starts at the source point of
// levelled point ((0.5 - f / 2) / f, (Y + 0.5) / f - 0.5) in 32.32 fixed
// point and steps by the turn's cosine and sine over f; each pixel weighs
// the 16 pixels round its point in 256ths, rounded to a grey level. Noise
// leaves no flat stretch to hide a wrong weight, and the steps of a turn
// sweep the fractions through all their values.
TEST(TextScale, TurnedEnlargementIsItsDefinitionOnThePage) {
    constexpr int kW = 97, kH = 61;
    std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH);
    uint32_t seed = 99;
    for (uint8_t& v : grey) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(seed >> 24);
    }
    constexpr double kOne = 4294967296.0;  // 2^32
    auto fixed = [](double v) { return static_cast<int64_t>(std::llround(v * kOne)); };
    for (const double slope : {0.037, -0.061}) {
        const PageTurn turn = TurnForSlope(slope, kW, kH);
        for (int factor : {2, 3}) {
            uint8_t* big = EnlargeTurnedGreyPage(grey.data(), kKindGrey8, turn, factor);
            ASSERT_NE(big, nullptr);
            const int64_t stepX = fixed(turn.cosine / factor), stepY = fixed(turn.sine / factor);
            const int outWidth = turn.width * factor, outHeight = turn.height * factor;
            size_t compared = 0, differ = 0;
            for (int Y = 0; Y < outHeight; ++Y) {
                double sx = 0, sy = 0;
                turn.PointToSource(0.5 / factor - 0.5, (Y + 0.5) / factor - 0.5, &sx, &sy);
                for (int X = 0; X < outWidth; ++X) {
                    const int64_t px = fixed(sx) + X * stepX, py = fixed(sy) + X * stepY;
                    const int x0 = static_cast<int>(px >> 32), y0 = static_cast<int>(py >> 32);
                    if (px < 0 || py < 0 || x0 < 1 || y0 < 1 || x0 > kW - 3 || y0 > kH - 3)
                        continue;
                    auto part = [](int64_t v) {
                        return static_cast<int>(((v & 0xFFFFFFFF) * 256 + (int64_t{1} << 31)) >>
                                                32);
                    };
                    const std::array<int, 4> wx = CubicWeightsOf(part(px));
                    const std::array<int, 4> wy = CubicWeightsOf(part(py));
                    int sum = 0;
                    for (int j = 0; j < 4; ++j)
                        for (int i = 0; i < 4; ++i)
                            sum += grey[static_cast<size_t>(y0 - 1 + j) * kW + x0 - 1 + i] *
                                   wx[static_cast<size_t>(i)] * wy[static_cast<size_t>(j)];
                    const int level = std::clamp((sum + (1 << 15)) >> 16, 0, 255);
                    ++compared;
                    differ += big[static_cast<size_t>(Y) * outWidth + X] != level;
                }
            }
            EXPECT_GT(compared, static_cast<size_t>(outWidth) * outHeight / 2);
            EXPECT_EQ(differ, 0u) << "slope " << slope << ", factor " << factor;
            std::free(big);
        }
    }
}

TEST(TextScale, BothEnlargementsAgreeOnNoiseAtAnySize) {
    // Pixel noise leaves no flat stretch to hide a wrong tap or weight, and
    // the sizes put page edges inside and beside runs of eight columns.
    struct Size {
        int width, height;
    } sizes[] = {{1, 1}, {3, 5}, {8, 2}, {9, 7}, {37, 23}, {64, 3}};
    uint32_t seed = 12345;
    for (const Size& size : sizes) {
        std::vector<uint8_t> grey(static_cast<size_t>(size.width) * size.height);
        for (uint8_t& v : grey) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<uint8_t>(seed >> 24);
        }
        PageTurn none;
        none.sourceWidth = none.width = size.width;
        none.sourceHeight = none.height = size.height;
        for (int factor : {2, 3}) {
            uint8_t* plain =
                EnlargeGreyPage(grey.data(), kKindGrey8, size.width, size.height, factor);
            uint8_t* turned = EnlargeTurnedGreyPage(grey.data(), kKindGrey8, none, factor);
            ASSERT_NE(plain, nullptr);
            ASSERT_NE(turned, nullptr);
            const size_t area = grey.size() * factor * factor;
            EXPECT_EQ(std::vector<uint8_t>(plain, plain + area),
                      std::vector<uint8_t>(turned, turned + area))
                << size.width << " x " << size.height << " times " << factor;
            std::free(plain);
            std::free(turned);
        }
    }
}

}  // namespace
