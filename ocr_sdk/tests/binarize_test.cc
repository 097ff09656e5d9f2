// Binarisation: thresholds, tile layout, the 1-bit copy, the negative test
// and the argument checks.
#include "image/binarize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Bits {
    int code = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> data{nullptr, std::free};
    int16_t width = -1, height = -1;
    bool ink(int x, int y) const {
        const size_t stride = (width + 7) / 8;
        return (data.get()[y * stride + x / 8] >> (7 - x % 8)) & 1;
    }
    uint8_t byte(int y, int i) const { return data.get()[y * ((width + 7) / 8) + i]; }
};

Bits Whole(const std::vector<uint8_t>& img, int w, int h, int kind) {
    Bits b;
    uint8_t* out = reinterpret_cast<uint8_t*>(&b);
    b.code = BinarizeImage(img.data(), w, h, kind, &out, &b.width, &b.height, {0, 0, w - 1, h - 1});
    b.data.reset(out);
    return b;
}

Bits Blocks(const std::vector<uint8_t>& img, int w, int h, int kind, int mode) {
    Bits b;
    uint8_t* out = nullptr;
    b.code = BinarizeBlocks(img.data(), w, h, kind, {0, 0, w - 1, h - 1}, mode, &out, &b.width,
                            &b.height);
    b.data.reset(out);
    return b;
}

// A page of `paper` with a dark `ink` rectangle covering a tenth of it.
std::vector<uint8_t> PageWithBox(int w, int h, uint8_t paper, uint8_t ink) {
    std::vector<uint8_t> img(static_cast<size_t>(w) * h, paper);
    for (int y = h / 4; y < h / 4 + h / 5; ++y)
        for (int x = w / 4; x < w / 4 + w / 2; ++x) img[y * w + x] = ink;
    return img;
}

}  // namespace

TEST(OtsuThreshold, PicksTheLowestBestSplit) {
    uint32_t hist[256] = {};
    EXPECT_EQ(OtsuThreshold(hist), 0) << "empty";
    hist[90] = 100;
    EXPECT_EQ(OtsuThreshold(hist), 0) << "one level cannot split";
    hist[40] = 50;
    hist[200] = 50;
    hist[90] = 0;
    EXPECT_EQ(OtsuThreshold(hist), 40) << "every t in 40..199 ties; the lowest wins";
    hist[60] = 30;  // joins the dark class
    EXPECT_EQ(OtsuThreshold(hist), 60);
}

TEST(TileSpans, SplitsExtentsIntoAtMostTwentyNearlyEqualTiles) {
    EXPECT_EQ(TileSpans(130), (std::vector<int>{65, 65}));
    EXPECT_EQ(TileSpans(131), (std::vector<int>{44, 44, 43}));
    EXPECT_EQ(TileSpans(6), (std::vector<int>{6}));
    const std::vector<int> a4 = TileSpans(3508);
    EXPECT_EQ(a4.size(), 20u);
    EXPECT_EQ(a4.front(), 176);
    EXPECT_EQ(a4.back(), 175);
    int sum = 0;
    for (int s : a4) sum += s;
    EXPECT_EQ(sum, 3508);
}

TEST(BinarizeImage, PureBlackAndWhiteUsesThreshold128) {
    Bits b = Whole(PageWithBox(40, 40, 255, 0), 40, 40, kKindGrey8);
    ASSERT_EQ(b.code, 0);
    EXPECT_EQ(b.width, 40);
    EXPECT_EQ(b.height, 40);
    EXPECT_TRUE(b.ink(15, 12));
    EXPECT_FALSE(b.ink(2, 2));
}

TEST(BinarizeImage, ColourUsesTheMeanOfTheThreeBytes) {
    // Ink (90, 0, 0) has grey 30; paper (0, 255, 255) has grey 170.
    const int w = 16, h = 16;
    std::vector<uint8_t> rgb(w * h * 3);
    for (int i = 0; i < w * h; ++i) {
        const bool ink = (i % w) < 3;
        rgb[3 * i] = ink ? 90 : 0;
        rgb[3 * i + 1] = rgb[3 * i + 2] = ink ? 0 : 255;
    }
    Bits b = Whole(rgb, w, h, kKindRgb24);
    ASSERT_EQ(b.code, 0);
    EXPECT_TRUE(b.ink(1, 5));
    EXPECT_FALSE(b.ink(3, 5));
}

TEST(BinarizeImage, OneBitInputIsCopiedInvertedFromAnyColumn) {
    // 20 x 8 kind 0 (bit 1 = white), random bits; rectangle from column 3.
    const int w = 20, h = 8, stride = 3;
    std::vector<uint8_t> img(stride * h);
    std::mt19937 rng(7);
    for (auto& v : img) v = static_cast<uint8_t>(rng());
    Bits b;
    uint8_t* out = nullptr;
    b.code = BinarizeImage(img.data(), w, h, kKindBit1, &out, &b.width, &b.height, {3, 1, 16, 7});
    b.data.reset(out);
    ASSERT_EQ(b.code, 0);
    ASSERT_EQ(b.width, 14);
    ASSERT_EQ(b.height, 7);
    int ink = 0;
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 14; ++x) {
            const bool white = (img[(y + 1) * stride + (x + 3) / 8] >> (7 - (x + 3) % 8)) & 1;
            ASSERT_EQ(b.ink(x, y), !white) << x << "," << y;
            ink += !white;
        }
        EXPECT_EQ(b.byte(y, 1) & 0x03, 0) << "padding bits stay 0";
    }
    ASSERT_GT(ink, 0);
}

TEST(BinarizeImage, NegativePageIsInvertedWithPaddingBitsClear) {
    // 21 wide (3 padding bits), black page with a white bar.
    const int w = 21, h = 12;
    std::vector<uint8_t> img(w * h, 0);
    for (int x = 2; x < 19; ++x) img[5 * w + x] = 255;
    Bits b = Whole(img, w, h, kKindGrey8);
    ASSERT_EQ(b.code, 0);
    EXPECT_TRUE(b.ink(10, 5)) << "the white bar became the ink";
    EXPECT_FALSE(b.ink(10, 2));
    for (int y = 0; y < h; ++y) EXPECT_EQ(b.byte(y, 2) & 0x07, 0) << "row " << y;
}

// The negative test at its edge, on a page of thousands of bytes: a page
// is taken for white on black when its full bytes outnumber its blank ones
// one and a half times (the black bytes come first, the rest is white).
TEST(BinarizeImage, NegativeTestCountsEveryByteOfALargePage) {
    constexpr int kW = 600, kH = 100;  // 75 bytes a row, 7500 in all
    const struct {
        int blackBytes;
        bool inverted;
    } cases[] = {{4500, false}, {4501, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blackBytes);
        std::vector<uint8_t> img(static_cast<size_t>(kW) * kH, 255);
        std::fill(img.begin(), img.begin() + 8 * c.blackBytes, 0);
        Bits b = Whole(img, kW, kH, kKindGrey8);
        ASSERT_EQ(b.code, 0);
        EXPECT_EQ(b.ink(0, 0), !c.inverted);
        EXPECT_EQ(b.ink(kW - 1, kH - 1), c.inverted);
    }
}

TEST(BinarizeImage, ChecksRectangleAndSizeInOrder) {
    const std::vector<uint8_t> img(100 * 100, 128);
    struct Case {
        const char* what;
        int w, h;
        PixelRect r;
        int code;
    } cases[] = {
        {"6 x 6 rectangle", 100, 100, {10, 10, 15, 15}, 0},
        {"5 wide rectangle", 100, 100, {0, 0, 4, 99}, kImageBadRegion},
        {"5 high rectangle", 100, 100, {0, 0, 99, 4}, kImageBadRegion},
        {"7 wide image", 7, 100, {0, 0, 6, 99}, kImageBadSize},
        {"rectangle past the right", 100, 100, {90, 0, 100, 99}, kImageBadRegion},
        {"rectangle above the top", 100, 100, {0, -1, 99, 50}, kImageBadRegion},
    };
    for (const Case& c : cases) {
        for (bool blocks : {false, true}) {
            uint8_t* out = reinterpret_cast<uint8_t*>(1);
            int16_t ow = 9, oh = 9;
            const int code =
                blocks ? BinarizeBlocks(img.data(), c.w, c.h, kKindGrey8, c.r, 0, &out, &ow, &oh)
                       : BinarizeImage(img.data(), c.w, c.h, kKindGrey8, &out, &ow, &oh, c.r);
            EXPECT_EQ(code, c.code) << c.what << (blocks ? " (blocks)" : "");
            if (c.code != 0) {
                EXPECT_EQ(out, nullptr);
                EXPECT_EQ(ow, 0);
            }
            std::free(out);
        }
    }
    uint8_t* out = nullptr;
    EXPECT_EQ(BinarizeWhole(nullptr, 100, 100, kKindGrey8, &out), kImageBadRegion);
}

// Rows of '#' (ink) and '.', packed as the front's 1-bit pages.
std::vector<uint8_t> PackRows(const std::vector<std::string>& rows) {
    const size_t stride = (rows[0].size() + 7) / 8;
    std::vector<uint8_t> bits(stride * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    return bits;
}

TEST(ClearLonePixels, ClearsOnlyPixelsWithoutInkAround) {
    // 19 columns: three bytes a row, the last with padding. Lone pixels go,
    // in the corners, at the right edge and two pixels from other ink; pairs
    // that touch sideways, upright or corner to corner stay, also across a
    // byte boundary.
    const std::vector<std::string> page = {
        "#......#.........#.",  //
        ".......#.....#....#",  //
        "...........#...##..",  //
        "..##...#...........",  //
        "........#.#.......#",  //
        "#...............#..",
    };
    const std::vector<std::string> kept = {
        ".......#.........#.",  //
        ".......#..........#",  //
        "...............##..",  //
        "..##...#...........",  //
        "........#..........",  //
        "...................",
    };
    std::vector<uint8_t> bits = PackRows(page);
    ClearLonePixels(bits.data(), 19, 6);
    EXPECT_EQ(bits, PackRows(kept));
}

// Rows of 150 pixels: two whole 64-pixel words and a part word. Pixels on
// either side of a word's edge are neighbours as any other: pairs across an
// edge, sideways or corner to corner, stay; a lone pixel at an edge goes.
TEST(ClearLonePixels, NeighboursAcrossWordEdgesCount) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> ink;  // x, y on a 150 x 3 page
        std::vector<bool> stays;
    };
    const Case cases[] = {
        {"pair sideways across the first edge", {{63, 1}, {64, 1}}, {true, true}},
        {"corner to corner across the second edge", {{127, 0}, {128, 1}}, {true, true}},
        {"corner to corner the other way", {{64, 2}, {63, 1}}, {true, true}},
        {"upright pair at an edge", {{128, 1}, {128, 2}}, {true, true}},
        {"lone pixels at the edges, two columns apart",
         {{62, 1}, {64, 1}, {127, 2}, {129, 1}},
         {false, false, false, false}},
        {"lone pixels at the row's ends", {{0, 0}, {149, 2}}, {false, false}},
        {"pair at the row's end", {{148, 1}, {149, 0}}, {true, true}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> page(3, std::string(150, '.'));
        for (const auto& [x, y] : c.ink) page[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
        std::vector<std::string> kept(3, std::string(150, '.'));
        for (size_t k = 0; k < c.ink.size(); ++k)
            if (c.stays[k])
                kept[static_cast<size_t>(c.ink[k].second)][static_cast<size_t>(c.ink[k].first)] =
                    '#';
        std::vector<uint8_t> bits = PackRows(page);
        ClearLonePixels(bits.data(), 150, 3);
        EXPECT_EQ(bits, PackRows(kept)) << c.name;
    }
}

TEST(BinarizeImage, UnknownKindGivesAnEmptyPage) {
    const std::vector<uint8_t> img(64, 0);
    Bits b = Whole(img, 8, 8, 7);
    ASSERT_EQ(b.code, 0);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(b.byte(y, 0), 0);
}

// The commonest grey BinarizePage reports is the page's as given: of the grey
// plane of a colour page, the least of equal counts, before a grainy page is
// smoothed (smoothing moves its commonest level), and -1 where there is no
// grey (a 1-bit page) or nothing was binarised (a page too small).
TEST(BinarizePage, ReportsTheCommonestGreyOfThePageAsGiven) {
    constexpr int kW = 96, kH = 64;
    std::mt19937 random(7);
    std::vector<uint8_t> grainy(kW * kH);
    for (uint8_t& v : grainy) v = static_cast<uint8_t>(170 + random() % 61);  // 170..230
    for (int y = 20; y < 24; ++y)
        for (int x = 10; x < 25; ++x) grainy[y * kW + x] = 30;  // fewer than any paper level
    std::vector<uint32_t> counts(256, 0);
    for (uint8_t v : grainy) ++counts[v];
    const int grainyPaper =
        static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    std::vector<uint8_t> tie = PageWithBox(kW, kH, 200, 40);
    std::fill(tie.begin(), tie.begin() + kW * kH / 2, uint8_t{90});
    std::fill(tie.begin() + kW * kH / 2, tie.end(), uint8_t{200});
    std::vector<uint8_t> colour;
    for (uint8_t v : PageWithBox(kW, kH, 210, 50)) colour.insert(colour.end(), {v, v, v});
    const std::vector<uint8_t> oneBit(kW / 8 * kH, 0);
    const struct Case {
        const char* name;
        const std::vector<uint8_t>& page;
        int width, kind, commonest;
    } cases[] = {{"grey", PageWithBox(kW, kH, 200, 40), kW, kKindGrey8, 200},
                 {"equal counts", tie, kW, kKindGrey8, 90},
                 {"colour", colour, kW, kKindRgb24, 210},
                 {"grainy", grainy, kW, kKindGrey8, grainyPaper},
                 {"1-bit", oneBit, kW, kKindBit1, -1},
                 {"too small", tie, 4, kKindGrey8, -1}};
    for (const Case& c : cases) {
        uint8_t* out = nullptr;
        int commonest = 12345;
        BinarizePage(c.page.data(), c.width, c.width == kW ? kH : 4, c.kind, &out, &commonest);
        std::free(out);
        EXPECT_EQ(commonest, c.commonest) << c.name;
    }
}

TEST(BlockOtsuThreshold, FlatTilesBecomeAllInkOrNoInk) {
    std::vector<uint8_t> light(100), dark(100);
    for (int i = 0; i < 100; ++i) light[i] = 200 + i % 5, dark[i] = 40 + i % 5;
    int t = -1;
    EXPECT_EQ(BlockOtsuThreshold(10, 10, light.data(), &t, 128), 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(BlockOtsuThreshold(10, 10, dark.data(), &t, 128), 255) << "mean under T/2";
    // Mean 90: not under T/2 = 82 but under T - 64 = 100 with T = 164.
    std::vector<uint8_t> mid(100);
    for (int i = 0; i < 100; ++i) mid[i] = 89 + i % 3;
    EXPECT_EQ(BlockOtsuThreshold(10, 10, mid.data(), &t, 164), 255);
    EXPECT_EQ(BlockOtsuThreshold(10, 10, mid.data(), &t, 120), 0);
}

TEST(BlockOtsuThreshold, ContrastyTileGetsAnEvenSplitUnlessMostlyLightAndNoisy) {
    std::vector<uint8_t> tile(100, 180);
    for (int i = 0; i < 30; ++i) tile[i] = 60;
    int t = -1;
    const int r = BlockOtsuThreshold(10, 10, tile.data(), &t, 128);
    EXPECT_EQ(r, 60) << "lowest even t of the best split";
    EXPECT_EQ(t, r);
    // Paper over 11 grey levels with 5 brighter specks: the split isolates
    // the specks, the dark class dominates and is as light as paper: no ink.
    std::vector<uint8_t> specks(100);
    for (int i = 0; i < 100; ++i) specks[i] = i < 5 ? 250 : 190 + i % 11;
    EXPECT_EQ(BlockOtsuThreshold(10, 10, specks.data(), &t, 128), 0);
}

class BinarizeBlocksTest : public ::testing::Test {
protected:
    // 130 x 131 page, left half paper 110 with ink 60, right half paper 230
    // with ink 170 (text-like bars in each tile), optionally with noise.
    static std::vector<uint8_t> TwoLightings(int noise) {
        const int w = 130, h = 131;
        std::vector<uint8_t> img(w * h);
        std::mt19937 rng(3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool left = x < 65;
                const bool ink = (y % 11) < 3 && (x % 65) > 5 && (x % 65) < 60;
                int v = left ? (ink ? 60 : 110) : (ink ? 170 : 230);
                if (noise) v += static_cast<int>(rng() % (2 * noise + 1)) - noise;
                img[y * w + x] = static_cast<uint8_t>(v);
            }
        return img;
    }
};

TEST_F(BinarizeBlocksTest, TilesFollowLocalLightingWhenThereAreManyGreyLevels) {
    Bits b = Blocks(TwoLightings(12), 130, 131, kKindGrey8, 0);
    ASSERT_EQ(b.code, 0);
    EXPECT_EQ(b.width, 130);
    EXPECT_EQ(b.height, 131);
    EXPECT_TRUE(b.ink(30, 1));
    EXPECT_FALSE(b.ink(30, 6)) << "dim paper is not ink in its own tile";
    EXPECT_TRUE(b.ink(100, 1)) << "faint ink on bright paper is found";
    EXPECT_FALSE(b.ink(100, 6));
}

TEST_F(BinarizeBlocksTest, FewGreyLevelsUseTheGlobalThresholdEverywhere) {
    Bits b = Blocks(TwoLightings(0), 130, 131, kKindGrey8, 0);
    ASSERT_EQ(b.code, 0);
    // One threshold for the page: the dim left half is ink, the bright right half is not.
    EXPECT_TRUE(b.ink(30, 6));
    EXPECT_FALSE(b.ink(100, 1));
}

TEST_F(BinarizeBlocksTest, BackgroundModes) {
    const std::vector<uint8_t> page = PageWithBox(21, 20, 255, 0);  // black on white
    Bits plain = Blocks(page, 21, 20, kKindGrey8, 0);
    Bits inverted = Blocks(page, 21, 20, kKindGrey8, 1);
    Bits tested = Blocks(page, 21, 20, kKindGrey8, 2);
    ASSERT_EQ(plain.code, 0);
    EXPECT_TRUE(plain.ink(10, 6));
    EXPECT_FALSE(plain.ink(1, 1));
    EXPECT_FALSE(inverted.ink(10, 6)) << "mode 1 inverts even a positive page";
    EXPECT_TRUE(inverted.ink(1, 1));
    EXPECT_EQ(inverted.byte(0, 2) & 0x07, 0);
    EXPECT_TRUE(tested.ink(10, 6)) << "mode 2 keeps a positive page";
    std::vector<uint8_t> negative(page.size());
    for (size_t i = 0; i < page.size(); ++i) negative[i] = 255 - page[i];
    Bits flipped = Blocks(negative, 21, 20, kKindGrey8, 2);
    EXPECT_TRUE(flipped.ink(10, 6));
    EXPECT_FALSE(flipped.ink(1, 1));
}
