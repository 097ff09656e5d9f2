// Tiled binarisation of a rendered text page lit unevenly, against the
// page's own ink truth.
#include <gtest/gtest.h>

#include <cstdlib>

#include "image/binarize.h"
#include "kvtest/render.h"

namespace {

kvtest::Page TextPage() {
    kvtest::Page page(1000, 700, 300);
    kvtest::TextStyle style;
    style.font_path = kvtest::latin_serif_font();
    style.point_size = 10;
    page.text_block(60, 60,
                    {"The quick brown fox jumps over the lazy dog.",
                     "Pack my box with five dozen liquor jugs, 1234567890.",
                     "Sphinx of black quartz, judge my vow; how vexingly quick!",
                     "Waltz, bad nymph, for quick jigs vex. (Invoice 2026-12)",
                     "Jackdaws love my big sphinx of quartz: 98.6% done."},
                    style, 1.6);
    page.rule(60, 600, 940, 600, 3);
    return page;
}

// Share of pixels whose ink matches the truth (1-bit, 1 = ink, padded rows).
double Agreement(const uint8_t* bits, const kvtest::Image& truth) {
    const int stride = (truth.width + 7) / 8;
    long same = 0;
    for (int y = 0; y < truth.height; ++y)
        for (int x = 0; x < truth.width; ++x) {
            const bool ink = (bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
            same += ink == truth.ink(x, y);
        }
    return static_cast<double>(same) / (static_cast<double>(truth.width) * truth.height);
}

}  // namespace

TEST(BinarizePage, GradientLitPageMatchesItsTruth) {
    const kvtest::Page page = TextPage();
    const kvtest::Image truth = page.to_image(kvtest::PixelFormat::Bit1);
    // Enough ink that an empty result could not pass.
    long ink = 0;
    for (int y = 0; y < truth.height; ++y)
        for (int x = 0; x < truth.width; ++x) ink += truth.ink(x, y);
    ASSERT_GT(ink, truth.width * truth.height / 50);
    struct Case {
        kvtest::PixelFormat format;
        int components;
    } cases[] = {{kvtest::PixelFormat::Grey8, 1}, {kvtest::PixelFormat::Rgb24, 3}};
    for (const Case& c : cases) {
        // Paper falls from 230 to 120 across the page, so the ink on the left
        // (120) is as light as the paper on the right; with scanner noise.
        const kvtest::Image scan = page.to_image(c.format, 230, 120, 110, 6, 11);
        ASSERT_EQ(scan.stride, scan.width * c.components);
        uint8_t* out = nullptr;
        int16_t w = 0, h = 0;
        ASSERT_EQ(BinarizeBlocks(scan.data.data(), scan.width, scan.height,
                                 c.components == 1 ? kKindGrey8 : kKindRgb24,
                                 {0, 0, scan.width - 1, scan.height - 1}, 2, &out, &w, &h),
                  0);
        ASSERT_EQ(w, scan.width);
        ASSERT_EQ(h, scan.height);
        EXPECT_GE(Agreement(out, truth), 0.99);
        std::free(out);
    }
}
