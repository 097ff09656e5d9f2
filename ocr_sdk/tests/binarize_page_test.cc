// Tiled binarisation of a rendered text page lit unevenly, against the
// page's own ink truth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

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

namespace {

bool InkAt(const uint8_t* bits, int width, int x, int y) {
    return (bits[y * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

// Worn thermal print scans light grey, and the thin strokes of its letters,
// spread by the scan, lighter still: a global threshold drops much of the bar
// of a "T" and keeps its stem. Faint print keeps such strokes nearly whole
// without ink spreading into the paper; crisp dark print comes out exactly as
// the global threshold gives it.
TEST(BinarizePage, FaintPrintKeepsItsThinStrokesAndDarkPrintIsUnchanged) {
    // Letters "T": a full stem 4 px wide and a bar 2 px high at 55 % of the
    // stem's darkness.
    std::vector<kvtest::Box> bars, stems;
    for (int i = 0; i < 12; ++i) {
        const int left = 30 + i * 45;
        bars.push_back({left, 60, left + 23, 61});
        stems.push_back({left + 10, 62, left + 13, 95});
    }
    auto inside = [&](int x, int y) {
        for (const auto* boxes : {&bars, &stems})
            for (const kvtest::Box& b : *boxes)
                if (x >= b.left - 1 && x <= b.right + 1 && y >= b.top - 1 && y <= b.bottom + 1)
                    return true;
        return false;
    };
    struct Case {
        uint8_t paper, ink;
        int blur;
        bool faint;
    } cases[] = {{232, 120, 1, true}, {240, 150, 1, true}, {235, 20, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ink));
        kvtest::Page page(600, 200, 200);
        for (size_t i = 0; i < bars.size(); ++i) {
            page.fill_rect(bars[i], 140);
            page.fill_rect(stems[i], 255);
        }
        page.blur(c.blur);
        const kvtest::Image scan =
            page.to_image(kvtest::PixelFormat::Rgb24, c.paper, c.ink, 10, 5, 3);
        uint8_t *whole = nullptr, *read = nullptr;
        ASSERT_EQ(BinarizeWhole(scan.data.data(), scan.width, scan.height, kKindRgb24, &whole), 0);
        ASSERT_EQ(BinarizePage(scan.data.data(), scan.width, scan.height, kKindRgb24, &read), 0);
        long barColumns = 0, keptColumns = 0, globalColumns = 0, strayInk = 0;
        for (const kvtest::Box& b : bars)
            for (int x = b.left; x <= b.right; ++x) {
                ++barColumns;
                keptColumns +=
                    InkAt(read, scan.width, x, b.top) || InkAt(read, scan.width, x, b.bottom);
                globalColumns +=
                    InkAt(whole, scan.width, x, b.top) || InkAt(whole, scan.width, x, b.bottom);
            }
        for (int y = 0; y < scan.height; ++y)
            for (int x = 0; x < scan.width; ++x)
                strayInk += InkAt(read, scan.width, x, y) && !inside(x, y);
        if (c.faint) {
            EXPECT_LT(globalColumns, barColumns * 6 / 10);  // the fault is there to mend
            EXPECT_GT(keptColumns, barColumns * 85 / 100);
            EXPECT_LT(strayInk, barColumns / 10);
        } else {
            const size_t bytes = static_cast<size_t>((scan.width + 7) / 8) * scan.height;
            EXPECT_EQ(std::memcmp(whole, read, bytes), 0);
        }
        std::free(whole);
        std::free(read);
    }
}

// Strong scanner noise spreads the paper over a band of greys that a global
// split cuts through, pepper over the whole page. A grainy page keeps its
// letters and its paper stays clean, in high and in low contrast.
TEST(BinarizePage, GrainyPageKeepsItsLettersOnCleanPaper) {
    const kvtest::Page page = TextPage();
    const kvtest::Image truth = page.to_image(kvtest::PixelFormat::Bit1);
    // Truth ink, and the paper more than 2 px from any of it.
    long truthInk = 0;
    auto nearInk = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < truth.width && v < truth.height && truth.ink(u, v))
                    return true;
            }
        return false;
    };
    struct Case {
        uint8_t paper, ink;
        int noise;
    } cases[] = {{235, 40, 50}, {200, 110, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ink));
        const kvtest::Image scan =
            page.to_image(kvtest::PixelFormat::Grey8, c.paper, c.ink, 0, c.noise, 5);
        uint8_t* read = nullptr;
        ASSERT_EQ(BinarizePage(scan.data.data(), scan.width, scan.height, kKindGrey8, &read), 0);
        long kept = 0, stray = 0;
        truthInk = 0;
        for (int y = 0; y < truth.height; ++y)
            for (int x = 0; x < truth.width; ++x) {
                const bool ink = InkAt(read, scan.width, x, y);
                if (truth.ink(x, y)) {
                    ++truthInk;
                    kept += ink;
                } else if (ink && !nearInk(x, y)) {
                    ++stray;
                }
            }
        EXPECT_GT(kept, truthInk * 9 / 10);
        EXPECT_LT(stray, truthInk / 100);
        std::free(read);
    }
}
