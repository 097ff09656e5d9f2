#include "crop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bit_tables.h"

namespace glyphcore {
namespace {

struct Cropped {
    int rc = 0;
    uint8_t* bits = nullptr;
    uint16_t w = 0, h = 0;
    ~Cropped() { std::free(bits); }
    bool ink(int x, int y) const { return BitAt(bits + static_cast<size_t>(y) * ((w + 7) / 8), x); }
};

void Crop(Cropped& c, const std::vector<uint8_t>& img, int width, int height, int kind, int l,
          int t, int r, int b, int bg, const OcrEngine* engine = nullptr) {
    c.rc =
        CropToBinary(&c.bits, engine, img.data(), width, height, kind, l, t, r, b, bg, &c.w, &c.h);
}

TEST(Crop, TileCounts) {
    EXPECT_EQ(TileSizes(130), (std::vector<int>{65, 65}));
    EXPECT_EQ(TileSizes(131), (std::vector<int>{44, 44, 43}));
    EXPECT_EQ(TileSizes(1235).size(), 19u);
    EXPECT_EQ(TileSizes(1236).size(), 20u);
    EXPECT_EQ(TileSizes(5000).size(), 20u);
    int sum = 0;
    for (int s : TileSizes(1237)) sum += s;
    EXPECT_EQ(sum, 1237);
}

struct SizeCase {
    int width, height, l, t, r, b, rc, w, h;
};
class CropSizes : public ::testing::TestWithParam<SizeCase> {};
TEST_P(CropSizes, RefusesOrClips) {
    const SizeCase& s = GetParam();
    std::vector<uint8_t> img(static_cast<size_t>(s.width) * s.height, 255);
    Cropped c;
    Crop(c, img, s.width, s.height, 1, s.l, s.t, s.r, s.b, 0);
    EXPECT_EQ(c.rc, s.rc);
    EXPECT_EQ(c.bits != nullptr, s.rc == 0);
    EXPECT_EQ(c.w, s.w);
    EXPECT_EQ(c.h, s.h);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, CropSizes,
    ::testing::Values(SizeCase{200, 200, 0, 0, 4, 99, -1005, 0, 0},      // 5 wide
                      SizeCase{7, 200, 0, 0, 99, 99, -1001, 0, 0},       // image 7 wide
                      SizeCase{32768, 8, 0, 0, 99, 7, -1001, 0, 0},      // too wide for 16 bits
                      SizeCase{100, 50, 90, 10, 300, 400, 0, 10, 40},    // clipped
                      SizeCase{100, 50, 95, 10, 300, 40, -1005, 0, 0},   // 5 left after clipping
                      SizeCase{100, 50, -20, -20, 10, 10, 0, 11, 11}));  // clipped at the origin

TEST(Crop, OneBitInputIsTurnedAndModeOneTurnsItBack) {
    std::vector<uint8_t> img(8, 0x0F);  // 8 x 8, one byte per row
    Cropped plain, inverted;
    Crop(plain, img, 8, 8, 0, 0, 0, 7, 7, 0);
    Crop(inverted, img, 8, 8, 0, 0, 0, 7, 7, 1);
    ASSERT_EQ(plain.rc, 0);
    ASSERT_EQ(inverted.rc, 0);
    EXPECT_EQ(plain.bits[0], 0xF0);
    EXPECT_EQ(inverted.bits[0], 0x0F);
}

TEST(Crop, OneBitInputAtAnUnalignedLeftKeepsPaddingClear) {
    // 20 x 8, all ink (0 bits) but the first byte of row 0; columns 3..12.
    std::vector<uint8_t> img(3 * 8, 0x00);
    img[0] = 0xFF;  // row 0: columns 0..7 paper
    Cropped c;
    Crop(c, img, 20, 8, 0, 3, 0, 12, 7, 0);
    ASSERT_EQ(c.rc, 0);
    EXPECT_EQ(c.bits[0], 0x07);  // row 0: columns 3..7 paper, 8..12 ink
    EXPECT_EQ(c.bits[1], 0xC0);  // only 10 bits, padding clear
    EXPECT_EQ(c.bits[2], 0xFF);
    EXPECT_EQ(c.bits[3], 0xC0);
}

// Mode 2 inverts when full bytes outnumber a ninth of the others and 1.5 times
// the blank ones.
TEST(Crop, NegativeTestCountsFullAndBlankBytes) {
    auto run = [](int full, int blank) {
        std::vector<uint8_t> img;
        for (int i = 0; i < full; ++i) img.push_back(0x00);  // becomes 0xFF
        for (int i = 0; i < blank; ++i) img.push_back(0xFF);
        Cropped c;
        Crop(c, img, 8, full + blank, 0, 0, 0, 7, full + blank - 1, 2);
        return c.rc == 0 && c.bits[0] == 0x00;  // first row turned back to paper
    };
    EXPECT_TRUE(run(10, 2));
    EXPECT_FALSE(run(10, 7));
}

// A 1-bit page whose ink is 1 (as the SDK passes it), cropped tight round
// heavy print: paper bytes outnumber the all-ink ones by less than 1.5 but
// the paper lies all round and over most of the region, so mode 2 turns it
// back. The same bits as a dark band with light letters, and a mostly light
// region inside a dark frame, stay as they are.
TEST(Crop, TightHeavyPrintIsTurnedBackButDarkBandsAndFramesAreNot) {
    constexpr int kBytes = 11, kRows = 22;  // 88 x 22
    // Rows 1..20: paper and ink bytes in turn, paper at both ends; rows 0
    // and 21 paper. Page bits: 1 ink.
    std::vector<uint8_t> heavy(kBytes * kRows, 0x00);
    for (int y = 1; y + 1 < kRows; ++y)
        for (int b = 1; b < kBytes; b += 2) heavy[y * kBytes + b] = 0xFF;
    std::vector<uint8_t> band(heavy.size());
    for (size_t i = 0; i < heavy.size(); ++i) band[i] = static_cast<uint8_t>(~heavy[i]);
    // Bits 0 ink: a one-pixel dark frame round paper with a few ink bytes.
    std::vector<uint8_t> framed(kBytes * kRows, 0xFF);
    for (int y = 0; y < kRows; ++y) {
        framed[y * kBytes] &= 0x7F;
        framed[y * kBytes + kBytes - 1] &= 0xFE;
        for (int b = 0; b < kBytes; ++b)
            if (y == 0 || y == kRows - 1 || (y % 4 == 2 && b % 3 == 1)) framed[y * kBytes + b] = 0;
    }
    const struct {
        const char* what;
        const std::vector<uint8_t>& page;
        bool turnedBack;  // the crop's ink is the page's 1 bits, else its 0 bits
    } cases[] = {{"heavy print, ink 1", heavy, true},
                 {"light letters on a dark band", band, false},
                 {"dark frame round paper", framed, false}};
    for (const auto& c : cases) {
        Cropped crop;
        Crop(crop, c.page, 8 * kBytes, kRows, 0, 0, 0, 8 * kBytes - 1, kRows - 1, 2);
        ASSERT_EQ(crop.rc, 0) << c.what;
        int wrong = 0;
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < 8 * kBytes; ++x)
                wrong += crop.ink(x, y) != (BitAt(&c.page[y * kBytes], x) == c.turnedBack);
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST(Crop, BinaryGreyUsesMidThresholdAndSingleValueHasNoInk) {
    std::vector<uint8_t> img(16 * 16, 255);
    for (int i = 0; i < 16; ++i) img[static_cast<size_t>(i) * 16 + i] = 0;
    Cropped c;
    Crop(c, img, 16, 16, 1, 0, 0, 15, 15, 0);
    ASSERT_EQ(c.rc, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(c.ink(x, y), x == y);

    std::vector<uint8_t> flat(16 * 16, 100);
    Cropped f;
    Crop(f, flat, 16, 16, 1, 0, 0, 15, 15, 0);
    ASSERT_EQ(f.rc, 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(f.bits[i], 0);
}

TEST(Crop, ColourGreyIsTheMeanOfTheThreeBytes) {
    std::vector<uint8_t> img(8 * 8 * 3, 255);
    img[0] = 0, img[1] = 0, img[2] = 200;  // mean 66: ink against white
    Cropped c;
    Crop(c, img, 8, 8, 2, 0, 0, 7, 7, 0);
    ASSERT_EQ(c.rc, 0);
    EXPECT_TRUE(c.ink(0, 0));
    EXPECT_FALSE(c.ink(1, 0));
}

// Two tiles of 65 x 65: light paper with mid-grey ink on the left, dark paper
// with black ink on the right. One global threshold falls between the two
// papers and loses the left ink; per-tile thresholds keep it. Fillers of
// distinct dark levels set the region's number of grey levels.
TEST(Crop, EightyGreyLevelsSwitchToTiles) {
    auto leftInkFound = [](int levels) {
        const int W = 130, H = 65;
        std::vector<uint8_t> img(static_cast<size_t>(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool ink = y % 5 == 0;
                img[static_cast<size_t>(y) * W + x] = x < 65 ? (ink ? 150 : 200) : (ink ? 40 : 100);
            }
        int level = 0;
        for (int i = 0; i < levels - 4; ++i, ++level) {
            if (level == 40) ++level;
            img[static_cast<size_t>(1 + i % 60) * W + 70 + i / 60] = static_cast<uint8_t>(level);
        }
        Cropped c;
        Crop(c, img, W, H, 1, 0, 0, W - 1, H - 1, 0);
        return c.rc == 0 && c.ink(10, 10) && !c.ink(10, 11) && c.ink(100, 10) && !c.ink(100, 11);
    };
    EXPECT_FALSE(leftInkFound(79));
    EXPECT_TRUE(leftInkFound(80));
}

TEST(Crop, FlatTilesBecomePaperOrInk) {
    std::vector<uint8_t> light(20 * 20, 200), dark(20 * 20, 40);
    EXPECT_EQ(ChooseThreshold(light.data(), 20, 20, 20, 128), 0);
    EXPECT_EQ(ChooseThreshold(dark.data(), 20, 20, 20, 128), 255);
}

TEST(Crop, HistogramThresholdSplitsTwoPeaks) {
    uint32_t hist[256] = {};
    hist[30] = 100;
    hist[220] = 300;
    const int t = HistogramThreshold(hist);
    EXPECT_GE(t, 30);
    EXPECT_LT(t, 220);
    uint32_t one[256] = {};
    one[77] = 5;
    EXPECT_EQ(HistogramThreshold(one), 0);
}

TEST(Crop, CancelIsReportedAsCancelWithNothingHandedOut) {
    OcrEngine e;
    e.cancel = [] { return 1; };
    std::vector<uint8_t> img(64 * 64, 128);
    Cropped c;
    Crop(c, img, 64, 64, 1, 0, 0, 63, 63, 0, &e);
    EXPECT_EQ(c.rc, kCancelled);
    EXPECT_EQ(c.bits, nullptr);
}

// Strokes on paper whose brightness falls by 150 levels from left to right,
// with noise: tiles follow the illumination where one threshold cannot.
TEST(Crop, IlluminationGradientKeepsTheInkMask) {
    const int W = 1200, H = 400;
    std::vector<uint8_t> truth(static_cast<size_t>(W) * H, 0);
    std::mt19937 rng(3);
    for (int i = 0; i < 900; ++i) {  // strokes 3 px thick, 8..30 px long
        const int x = static_cast<int>(rng() % (W - 40)), y = static_cast<int>(rng() % (H - 40));
        const int len = 8 + static_cast<int>(rng() % 23);
        const bool horizontal = rng() % 2 == 0;
        for (int a = 0; a < len; ++a)
            for (int b = 0; b < 3; ++b)
                truth[static_cast<size_t>(y + (horizontal ? b : a)) * W + x +
                      (horizontal ? a : b)] = 1;
    }
    std::vector<uint8_t> img(truth.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int fall = 150 * x / W;
            const int base = truth[static_cast<size_t>(y) * W + x] ? 60 - fall / 3 : 245 - fall;
            const int noise = static_cast<int>(rng() % 11) - 5;
            img[static_cast<size_t>(y) * W + x] =
                static_cast<uint8_t>(std::clamp(base + noise, 0, 255));
        }
    Cropped c;
    Crop(c, img, W, H, 1, 0, 0, W - 1, H - 1, 2);
    ASSERT_EQ(c.rc, 0);
    long agree = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            agree += c.ink(x, y) == (truth[static_cast<size_t>(y) * W + x] != 0);
    EXPECT_GE(agree, static_cast<long>(0.99 * W * H));
}

// Every pixel of a tiled region is judged by its own tile's threshold, at any
// crop offset and width, for grey and colour input alike: the output bits
// equal a pixel-by-pixel reading of the tiles through ChooseThreshold.
struct TileCase {
    int kind, width, height, l, t, r, b;
};
class CropTiles : public ::testing::TestWithParam<TileCase> {};
TEST_P(CropTiles, EachPixelMeetsItsTileThreshold) {
    const TileCase& tc = GetParam();
    const int bytesPerPixel = tc.kind == 2 ? 3 : 1;
    std::vector<uint8_t> img(static_cast<size_t>(tc.width) * tc.height * bytesPerPixel);
    std::mt19937 rng(7);
    for (int y = 0; y < tc.height; ++y)
        for (int x = 0; x < tc.width; ++x) {
            // Paper darkening to the right, blots of ink, noise: every tile differs.
            const bool ink = (x / 5 + y / 7) % 6 == 0;
            const int base = ink ? 50 : 235 - 120 * x / tc.width;
            for (int k = 0; k < bytesPerPixel; ++k)
                img[(static_cast<size_t>(y) * tc.width + x) * bytesPerPixel + k] =
                    static_cast<uint8_t>(
                        std::clamp(base + static_cast<int>(rng() % 41) - 20, 0, 255));
        }
    const int w = tc.r - tc.l + 1, h = tc.b - tc.t + 1;
    std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
    uint32_t hist[256] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p =
                &img[(static_cast<size_t>(tc.t + y) * tc.width + tc.l + x) * bytesPerPixel];
            const int g = tc.kind == 2 ? (p[0] + p[1] + p[2]) / 3 : p[0];
            grey[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(g);
            ++hist[g];
        }
    const int global = HistogramThreshold(hist);
    Cropped c;
    Crop(c, img, tc.width, tc.height, tc.kind, tc.l, tc.t, tc.r, tc.b, 0);
    ASSERT_EQ(c.rc, 0);
    ASSERT_EQ(c.w, w);
    int y0 = 0, wrong = 0;
    for (int th : TileSizes(h)) {
        int x0 = 0;
        for (int tw : TileSizes(w)) {
            const uint8_t* tile = &grey[static_cast<size_t>(y0) * w + x0];
            const int t = ChooseThreshold(tile, th, tw, w, global);
            for (int y = y0; y < y0 + th; ++y)
                for (int x = x0; x < x0 + tw; ++x)
                    wrong += c.ink(x, y) != (grey[static_cast<size_t>(y) * w + x] <= t);
            x0 += tw;
        }
        y0 += th;
    }
    EXPECT_EQ(wrong, 0);
    for (int y = 0; y < h; ++y)  // padding bits stay clear
        for (int x = w; x % 8 != 0; ++x) EXPECT_FALSE(c.ink(x, y));
}
INSTANTIATE_TEST_SUITE_P(Cases, CropTiles,
                         ::testing::Values(TileCase{1, 300, 200, 0, 0, 299, 199},
                                           TileCase{1, 300, 200, 3, 5, 205, 190},    // 203 wide
                                           TileCase{2, 150, 140, 7, 1, 149, 138},    // 143 wide
                                           TileCase{1, 1500, 90, 1, 0, 1498, 89}));  // 20 tiles

}  // namespace
}  // namespace glyphcore
