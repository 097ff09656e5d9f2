// Tiled binarisation of a rendered text page lit unevenly, against the
// page's own ink truth.
#include <gtest/gtest.h>

#include <algorithm>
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
    // Letters "T": a full stem 4 px wide and a bar 2 px high at a share of
    // the stem's darkness: 55 %, or 40 % as the palest strokes of worn print,
    // which are kept on clean paper only.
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
        uint8_t paper, ink, bar;
        int blur, noise;
        bool faint;
        long keptPercent;  // of the bars' columns, at least
    } cases[] = {{232, 120, 140, 1, 5, true, 85},
                 {240, 150, 140, 1, 5, true, 85},
                 {232, 120, 100, 1, 2, true, 75},  // clean thermal paper
                 {235, 20, 140, 0, 5, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "ink " << static_cast<int>(c.ink) << " bar " << static_cast<int>(c.bar));
        kvtest::Page page(600, 200, 200);
        for (size_t i = 0; i < bars.size(); ++i) {
            page.fill_rect(bars[i], c.bar);
            page.fill_rect(stems[i], 255);
        }
        page.blur(c.blur);
        const kvtest::Image scan =
            page.to_image(kvtest::PixelFormat::Rgb24, c.paper, c.ink, 10, c.noise, 3);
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
            EXPECT_GT(keptColumns, barColumns * c.keptPercent / 100);
            EXPECT_LT(strayInk, barColumns / 10);
        } else {
            const size_t bytes = static_cast<size_t>((scan.width + 7) / 8) * scan.height;
            EXPECT_EQ(std::memcmp(whole, read, bytes), 0);
        }
        std::free(whole);
        std::free(read);
    }
}

// A receipt's barcode (or logo, or bold heading) is most of its ink and
// much darker than the worn print beside it. The print is still faint and
// keeps its thin strokes, as it does on a page of its own.
TEST(BinarizePage, FaintPrintBesideADarkBarcodeKeepsItsThinStrokes) {
    // Two rows of twelve "T"s as above, a little over half as dark as the
    // barcode, their bars two pixels high and blurred lighter than the
    // stems; the barcode's bars are far taller than the letters.
    kvtest::Page page(900, 200, 200);
    std::vector<kvtest::Box> bars;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 12; ++i) {
            const int left = 30 + i * 45, top = 30 + row * 80;
            bars.push_back({left, top, left + 23, top + 1});
            page.fill_rect(bars.back(), 150);
            page.fill_rect({left + 10, top + 2, left + 13, top + 35}, 150);
        }
    for (int x = 600; x + 8 <= 880; x += 12) page.fill_rect({x, 15, x + 7, 185});
    page.blur(1);
    const kvtest::Image scan = page.to_image(kvtest::PixelFormat::Grey8, 232, 20, 0, 2, 3);
    uint8_t *whole = nullptr, *read = nullptr;
    ASSERT_EQ(BinarizeWhole(scan.data.data(), scan.width, scan.height, kKindGrey8, &whole), 0);
    ASSERT_EQ(BinarizePage(scan.data.data(), scan.width, scan.height, kKindGrey8, &read), 0);
    long barColumns = 0, keptColumns = 0, globalColumns = 0;
    for (const kvtest::Box& b : bars)
        for (int x = b.left; x <= b.right; ++x) {
            ++barColumns;
            keptColumns +=
                InkAt(read, scan.width, x, b.top) || InkAt(read, scan.width, x, b.bottom);
            globalColumns +=
                InkAt(whole, scan.width, x, b.top) || InkAt(whole, scan.width, x, b.bottom);
        }
    EXPECT_LT(globalColumns, barColumns * 6 / 10);  // the fault is there to mend
    EXPECT_GT(keptColumns, barColumns * 75 / 100);
    std::free(whole);
    std::free(read);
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

// The grain test at its edges. Paper columns are 151 but for three in each
// `period`, which are `spread` lighter: pairs of paper pixels three apart
// differ by nothing or by exactly `spread`, six pairs a period by `spread`.
// The threshold is 0 (the only ink is black: a band over the top third,
// which keeps the split between ink and paper, and one lone pixel), so 46
// is the least grainy spread, and a page is grainy when more than a tenth
// of its pairs differ by that much. A grainy page is smoothed, which melts
// the lone pixel into the paper; a page that is not keeps it. Rows wide
// enough for thousands of pairs a row are counted as exactly as short ones.
TEST(BinarizePage, GrainIsJudgedAtItsEdgesInShortAndLongRows) {
    constexpr int kH = 12, kBand = 4, kLoneX = 30, kLoneY = 8;
    constexpr uint8_t kPaper = 151;
    const struct {
        int spread, period;
        bool grainy;
    } cases[] = {{45, 12, false}, {46, 12, true}, {46, 54, true}, {46, 66, false}};
    for (const int width : {66, 4200}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(width) + " px rows, spread " + std::to_string(c.spread) +
                         " every " + std::to_string(c.period));
            std::vector<uint8_t> grey(static_cast<size_t>(width) * kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < width; ++x)
                    grey[static_cast<size_t>(y) * width + x] =
                        x % c.period < 3 ? static_cast<uint8_t>(kPaper + c.spread) : kPaper;
            std::fill(grey.begin(), grey.begin() + static_cast<size_t>(kBand) * width, 0);
            grey[static_cast<size_t>(kLoneY) * width + kLoneX] = 0;
            uint8_t* bits = nullptr;
            ASSERT_EQ(BinarizePage(grey.data(), width, kH, kKindGrey8, &bits), 0);
            EXPECT_EQ(InkAt(bits, width, kLoneX, kLoneY), !c.grainy);
            std::free(bits);
        }
    }
}

// Light blue ink (worn thermal print, a ballpoint) is pale in the mean of the
// three channels but dark in the red one: a colour page is read in the
// channel that splits it clearly best, so thin strokes stay; a neutral page is
// read in the mean.
TEST(ColourPageGrey, ReadsColouredInkInTheChannelItIsDarkestIn) {
    // A page of paper with a tenth of it in ink, as R, G, B.
    struct Case {
        uint8_t paper[3], ink[3];
        int channel;  // 0..2, or 3 for the mean
    } cases[] = {
        {{240, 240, 240}, {150, 170, 240}, 0},  // blue ink: red channel
        {{240, 240, 240}, {240, 120, 150}, 1},  // red ink: green channel
        {{240, 240, 240}, {60, 60, 60}, 3},     // black ink: the mean
        {{242, 238, 232}, {64, 60, 70}, 3},     // slightly tinted: the mean
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        std::vector<uint8_t> rgb;
        for (int i = 0; i < 1000; ++i) {
            const uint8_t* p = i % 10 == 0 ? c.ink : c.paper;
            rgb.insert(rgb.end(), p, p + 3);
        }
        std::vector<uint8_t> grey;
        ASSERT_TRUE(ColourPageGrey(rgb.data(), 1000, &grey));
        ASSERT_EQ(grey.size(), 1000u);
        for (int i = 0; i < 1000; ++i) {
            const uint8_t* p = &rgb[3 * static_cast<size_t>(i)];
            const int expected = c.channel < 3 ? p[c.channel] : (p[0] + p[1] + p[2]) / 3;
            ASSERT_EQ(grey[static_cast<size_t>(i)], expected) << i;
        }
    }
}

// The thin strokes of light blue print: the bars of "T"s at about half the
// stems' darkness, in ink that is light in the mean but dark in red.
TEST(BinarizePage, LightBlueInkKeepsItsThinStrokes) {
    kvtest::Page page(600, 200, 200);
    std::vector<kvtest::Box> bars;
    for (int i = 0; i < 12; ++i) {
        const int left = 30 + i * 45;
        bars.push_back({left, 60, left + 23, 61});
        page.fill_rect(bars.back(), 140);
        page.fill_rect({left + 10, 62, left + 13, 95}, 255);
    }
    page.blur(1);
    // Coverage (255 paper .. 0 full ink) per pixel, coloured.
    const kvtest::Image cover = page.to_image(kvtest::PixelFormat::Grey8, 255, 0);
    const uint8_t paper = 240, ink[3] = {170, 185, 240};
    std::vector<uint8_t> rgb(static_cast<size_t>(cover.width) * cover.height * 3);
    for (size_t i = 0; i < cover.data.size(); ++i) {
        const int k = 255 - cover.data[i];
        for (int ch = 0; ch < 3; ++ch)
            rgb[3 * i + ch] = static_cast<uint8_t>(paper + k * (ink[ch] - paper) / 255);
    }
    uint8_t *read = nullptr, *whole = nullptr;
    ASSERT_EQ(BinarizePage(rgb.data(), cover.width, cover.height, kKindRgb24, &read), 0);
    ASSERT_EQ(BinarizeWhole(rgb.data(), cover.width, cover.height, kKindRgb24, &whole), 0);
    long columns = 0, kept = 0, keptWhole = 0;
    for (const kvtest::Box& b : bars)
        for (int x = b.left; x <= b.right; ++x) {
            ++columns;
            kept += InkAt(read, cover.width, x, b.top) || InkAt(read, cover.width, x, b.bottom);
            keptWhole +=
                InkAt(whole, cover.width, x, b.top) || InkAt(whole, cover.width, x, b.bottom);
        }
    EXPECT_LT(keptWhole, columns * 88 / 100);  // the fault is there to mend
    EXPECT_GT(kept, columns * 9 / 10);
    std::free(read);
    std::free(whole);
}

// A page scanned on a black lid, or a small page in a wide dark surround, is
// mostly full bytes, yet its print is the dark side; a negative page (light
// print on black) in the same surround is still turned. Both as grey and as
// 1-bit input (1 = white).
TEST(BinarizePage, PrintIsInkWhateverTheSurroundHolds) {
    const kvtest::Page page = TextPage();
    const kvtest::Image truth = page.to_image(kvtest::PixelFormat::Bit1);
    constexpr int kW = 1600, kH = 1300, kLeft = 300, kTop = 300;
    const struct {
        const char* name;
        uint8_t paper, ink;
        int kind;
    } cases[] = {{"dark print, grey", 255, 0, kKindGrey8},
                 {"dark print, 1-bit", 255, 0, kKindBit1},
                 {"negative, grey", 0, 255, kKindGrey8},
                 {"negative, 1-bit", 0, 255, kKindBit1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kvtest::Image sheet = page.to_image(kvtest::PixelFormat::Grey8, c.paper, c.ink);
        std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH, 0);  // the black surround
        for (int y = 0; y < sheet.height; ++y)
            std::memcpy(&grey[static_cast<size_t>(kTop + y) * kW + kLeft], sheet.row(y),
                        static_cast<size_t>(sheet.width));
        std::vector<uint8_t> image = grey;
        if (c.kind == kKindBit1) {
            const int stride = (kW + 7) / 8;
            image.assign(static_cast<size_t>(stride) * kH, 0);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (grey[static_cast<size_t>(y) * kW + x] >= 128)
                        image[static_cast<size_t>(y) * stride + x / 8] |=
                            static_cast<uint8_t>(0x80 >> (x % 8));
        }
        uint8_t* bits = nullptr;
        ASSERT_EQ(BinarizePage(image.data(), kW, kH, c.kind, &bits), 0);
        // The wrong side would agree only where the print's edges blur.
        long same = 0;
        for (int y = 0; y < truth.height; ++y)
            for (int x = 0; x < truth.width; ++x)
                same += InkAt(bits, kW, kLeft + x, kTop + y) == truth.ink(x, y);
        EXPECT_GE(same, static_cast<long>(truth.width) * truth.height * 95 / 100);
        std::free(bits);
    }
}

// A price's point on a thermal receipt scans as a faint pit in the paper,
// lighter than any threshold keeps. Between two figures, on their feet, it
// is drawn as a dot the recognisers keep; a pit with no figure beside it, a
// shallow one and pits as many as the figures (the grain of a noisy scan)
// stay paper.
TEST(BinarizePage, FaintPointBetweenFiguresBecomesADot) {
    constexpr int kW = 240, kH = 80, kTop = 30, kFoot = 45, kPaper = 250, kInk = 40;
    constexpr int kPairs = 4, kPitch = 56, kFigureW = 7, kGap = 7;
    const struct {
        const char* name;
        int pitGrey;     // the pit's darkest pixel (the threshold falls at the ink, 40)
        bool rightSide;  // a figure to the pit's right
        bool everyPair;  // a pit between the figures of every pair, as grain leaves them
        bool dot;
    } cases[] = {
        {"point between figures", 170, true, false, true},
        {"no figure after it", 170, false, false, false},
        {"too shallow", 200, true, false, false},
        {"one of many on grainy paper", 170, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH, kPaper);
        auto put = [&](int x, int y, int v) { grey[static_cast<size_t>(y) * kW + x] = v; };
        auto figure = [&](int left) {
            for (int y = kTop; y <= kFoot; ++y)
                for (int x = left; x < left + kFigureW; ++x) put(x, y, kInk);
        };
        // A blurred pit: the darkest pixel and a lighter halo.
        auto pit = [&](int x, int y, int v) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) put(x + dx, y + dy, (v + kPaper) / 2);
            put(x, y, v);
        };
        for (int i = 0; i < kPairs; ++i) {
            figure(8 + kPitch * i);
            figure(8 + kPitch * i + kFigureW + kGap);
        }
        const int left = 8 + kPitch * (kPairs - 1);
        if (!c.rightSide) {
            for (int y = kTop; y <= kFoot; ++y)
                for (int x = left + kFigureW + kGap; x < left + 2 * kFigureW + kGap; ++x)
                    put(x, y, kPaper);
        }
        const int px = left + kFigureW + kGap / 2, py = kFoot - 1;
        pit(px, py, c.pitGrey);
        for (int i = 0; c.everyPair && i + 1 < kPairs; ++i)
            pit(px - kPitch * (i + 1), py, c.pitGrey);
        uint8_t* bits = nullptr;
        ASSERT_EQ(BinarizePage(grey.data(), kW, kH, kKindGrey8, &bits), 0);
        int ink = 0;
        for (int y = py - 1; y <= py + 1; ++y)
            for (int x = px - 1; x <= px + 1; ++x) ink += InkAt(bits, kW, x, y);
        EXPECT_EQ(ink, c.dot ? 4 : 0);
        std::free(bits);
    }
}
