// Skew estimate and levelling on rendered pages turned by known angles, and
// the way back from the levelled page onto the page as given.
#include "image/deskew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/binarize.h"
#include "kvtest/fonts.h"
#include "kvtest/render.h"

namespace {

constexpr int kDpi = 300;
constexpr double kPi = 3.14159265358979323846;
// A twentieth of a degree: under a pixel and a half across a 1700-pixel line.
constexpr double kSlopeTolerance = 0.05 * kPi / 180.0;

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Bits = std::unique_ptr<uint8_t, FreeDeleter>;

struct Rendered {
    kvtest::Page page;
    kvtest::Image image;  // 1 bit, 1 = ink
};

// Eight lines of prose across most of an A4-wide page, turned by `degrees`
// (clockwise, so positive angles make lines fall to the right).
Rendered ProsePage(bool chinese, double degrees) {
    kvtest::Page page(2000, 1400, kDpi);
    std::vector<std::string> lines;
    kvtest::TextStyle style{chinese ? kvtest::cjk_font() : kvtest::latin_serif_font(), 12.0};
    for (int i = 0; i < 8; ++i) {
        lines.push_back(chinese
                            ? "今天的天气很好，我和朋友一起去公园散步。这本书介绍了中国古代的历史。"
                            : "Deliveries rose by a tenth over the season, while stock held "
                              "steady in every hall of the depot.");
    }
    page.text_block(150, 150, lines, style, 1.5);
    if (degrees != 0.0) page.rotate(degrees);
    kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
    return {std::move(page), std::move(image)};
}

bool Ink(const uint8_t* bits, int width, int x, int y) {
    return (bits[static_cast<size_t>(y) * ((width + 7) / 8) + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// Bands of rows holding ink, separated by blank rows, between columns x0..x1.
int InkBands(const uint8_t* bits, int width, int height, int x0, int x1) {
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < height; ++y) {
        bool ink = false;
        for (int x = x0; x <= x1 && !ink; ++x) ink = Ink(bits, width, x, y);
        if (ink && !inBand) ++bands;
        inBand = ink;
    }
    return bands;
}

TEST(DeskewTest, EstimatesTheTurnOfProsePages) {
    const struct {
        bool chinese;
        double degrees;
    } cases[] = {{false, 0.0}, {false, 0.6}, {false, -1.5}, {false, 3.0},
                 {true, 0.0},  {true, -0.6}, {true, 1.0},   {true, -3.2}};
    for (const auto& c : cases) {
        const Rendered r = ProsePage(c.chinese, c.degrees);
        const double slope = EstimatePageSkew(r.image.data.data(), r.image.width, r.image.height);
        EXPECT_NEAR(slope, std::tan(c.degrees * kPi / 180.0), kSlopeTolerance)
            << (c.chinese ? "Chinese" : "Latin") << " page turned " << c.degrees;
    }
}

// Three columns, each set a third of a line lower than the one before: along
// a slope of about a degree and a half their lines stack into one sharp
// profile across the page, though every column runs level.
TEST(DeskewTest, ColumnsSetAtDifferentHeightsAreNotTakenForSkew) {
    for (const double degrees : {0.0, 1.0}) {
        kvtest::Page page(2200, 1500, kDpi);
        const kvtest::TextStyle style{kvtest::latin_serif_font(), 10.0};
        const std::vector<std::string> lines(24, "stock held steady in every hall");
        const int pitch = static_cast<int>(10.0 * 1.3 * kDpi / 72.0);
        for (int c = 0; c < 3; ++c)
            page.text_block(80 + 720 * c, 120 + c * pitch / 3, lines, style, 1.3);
        if (degrees != 0.0) page.rotate(degrees);
        const kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
        EXPECT_NEAR(EstimatePageSkew(image.data.data(), image.width, image.height),
                    std::tan(degrees * kPi / 180.0), 2 * kSlopeTolerance)
            << degrees;
    }
}

TEST(DeskewTest, BlankAndSpeckledPagesHaveNoSkew) {
    for (const double specks : {0.0, 0.0002}) {
        kvtest::Page page(1200, 900, kDpi);
        if (specks > 0) page.speckle(specks, 7);
        const kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
        EXPECT_EQ(EstimatePageSkew(image.data.data(), image.width, image.height), 0.0) << specks;
    }
}

// Lines drawn only as a dash at the left edge and a dash in the last four
// pixels of the row, the right one lower: the skew comes from the short last
// strip of the rows or not at all.
TEST(DeskewTest, InkOfTheShortLastStripCounts) {
    constexpr int kWidth = 2020, kHeight = 2000, kPitch = 100, kThick = 12, kDrop = 52;
    constexpr int kStride = (kWidth + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(kStride) * kHeight, 0);
    auto set = [&](int x, int y) {
        bits[static_cast<size_t>(y) * kStride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    };
    for (int top = 20; top + kDrop + kThick < kHeight; top += kPitch) {
        for (int y = top; y < top + kThick; ++y) {
            for (int x = 0; x < 32; ++x) set(x, y);
            for (int x = kWidth - 4; x < kWidth; ++x) set(x, y + kDrop);
        }
    }
    // The strips' centres lie 2016 pixels apart.
    EXPECT_NEAR(EstimatePageSkew(bits.data(), kWidth, kHeight), kDrop / 2016.0, kSlopeTolerance);
}

TEST(DeskewTest, LevelledPageSeparatesTheLinesAndMapsBackOntoThem) {
    const Rendered r = ProsePage(false, 1.2);
    const int w = r.image.width, h = r.image.height;
    const int lines = static_cast<int>(r.page.lines().size());
    // Turned, the lines run into each other across the page.
    ASSERT_LT(InkBands(r.image.data.data(), w, h, 0, w - 1), lines);

    const PageTurn turn = TurnForSlope(EstimatePageSkew(r.image.data.data(), w, h), w, h);
    ASSERT_GE(turn.width, w);
    ASSERT_GE(turn.height, h);
    const Bits level(TurnPage(r.image.data.data(), turn));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(InkBands(level.get(), turn.width, turn.height, 0, turn.width - 1), lines);

    // The ink box of the first levelled line, mapped back, is the first
    // line's box on the page as given.
    int top = -1, bottom = -1, left = turn.width, right = -1;
    for (int y = 0; y < turn.height; ++y) {
        bool ink = false;
        for (int x = 0; x < turn.width; ++x) {
            if (!Ink(level.get(), turn.width, x, y)) continue;
            ink = true;
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (ink && top < 0) top = y;
        if (!ink && top >= 0) {
            bottom = y - 1;
            break;
        }
    }
    ASSERT_GE(bottom, top);
    int32_t l = left, t = top, rr = right, b = bottom;
    turn.ToSource(&l, &t, &rr, &b);
    const kvtest::Box truth = r.page.lines().front().box;
    constexpr int kSlack = 4;  // rotation rounding and the first band's stray ink
    EXPECT_NEAR(l, truth.left, kSlack);
    EXPECT_NEAR(rr, truth.right, kSlack);
    EXPECT_NEAR(t, truth.top, kSlack);
    EXPECT_NEAR(b, truth.bottom, kSlack);
}

TEST(DeskewTest, GreyScanIsLevelledBeforeBinarisation) {
    // Prose turned 1.2 degrees, as a grey scan.
    kvtest::Page page(2000, 1400, kDpi);
    const kvtest::TextStyle style{kvtest::latin_serif_font(), 12.0};
    const std::vector<std::string> lines(
        8, "Deliveries rose by a tenth over the season, while stock held steady in every hall.");
    page.text_block(150, 150, lines, style, 1.5);
    page.rotate(1.2);
    const kvtest::Image grey = page.to_image(kvtest::PixelFormat::Grey8);
    const int w = grey.width, h = grey.height;
    uint8_t* raw = nullptr;
    ASSERT_EQ(BinarizeWhole(grey.data.data(), w, h, kKindGrey8, &raw), kImageOk);
    const Bits bits(raw);
    ASSERT_LT(InkBands(bits.get(), w, h, 0, w - 1), static_cast<int>(lines.size()));

    const PageTurn turn = TurnForSlope(EstimatePageSkew(bits.get(), w, h), w, h);
    const Bits level(TurnGreyPage(grey.data.data(), kKindGrey8, turn));
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(BinarizeWhole(level.get(), turn.width, turn.height, kKindGrey8, &raw), kImageOk);
    const Bits levelBits(raw);
    EXPECT_EQ(InkBands(levelBits.get(), turn.width, turn.height, 0, turn.width - 1),
              static_cast<int>(lines.size()));
    // Where the turn reaches past the page it shows the paper, not ink.
    EXPECT_EQ(level.get()[0], 255);
    EXPECT_EQ(level.get()[static_cast<size_t>(turn.width) * turn.height - 1], 255);

    // A level turn gives the page back as it is.
    const PageTurn none = TurnForSlope(0.0, w, h);
    const Bits same(TurnGreyPage(grey.data.data(), kKindGrey8, none));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(std::memcmp(same.get(), grey.data.data(), grey.data.size()), 0);

    // A colour scan turns as its grey; a 1-bit page has no grey to turn.
    std::vector<uint8_t> rgb;
    rgb.reserve(grey.data.size() * 3);
    for (uint8_t v : grey.data) rgb.insert(rgb.end(), {v, v, v});
    const Bits colour(TurnGreyPage(rgb.data(), kKindRgb24, turn));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(std::memcmp(colour.get(), level.get(), static_cast<size_t>(turn.width) * turn.height),
              0);
    EXPECT_EQ(TurnGreyPage(bits.get(), kKindBit1, turn), nullptr);
}

// The levelled grey page by its definition, one pixel at a time: each row
// steps along its source line by adding the turn's cosine and sine, and a
// pixel weighs the four source pixels around its point in 256ths.
std::vector<uint8_t> LevelledByDefinition(const std::vector<uint8_t>& grey, int w, int h,
                                          const PageTurn& turn, uint8_t paper) {
    std::vector<uint8_t> out(static_cast<size_t>(turn.width) * turn.height);
    for (int y = 0; y < turn.height; ++y) {
        double sx = 0, sy = 0;
        turn.PointToSource(0, y, &sx, &sy);
        for (int x = 0; x < turn.width; ++x, sx += turn.cosine, sy += turn.sine) {
            uint8_t& o = out[static_cast<size_t>(y) * turn.width + x];
            if (sx < 0 || sy < 0 || sx > w - 1 || sy > h - 1) {
                o = paper;
                continue;
            }
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            auto at = [&](int px, int py) { return int{grey[static_cast<size_t>(py) * w + px]}; };
            const int fx = static_cast<int>((sx - x0) * 256 + 0.5);
            const int fy = static_cast<int>((sy - y0) * 256 + 0.5);
            const int top = at(x0, y0) * (256 - fx) + at(x1, y0) * fx;
            const int bottom = at(x0, y1) * (256 - fx) + at(x1, y1) * fx;
            o = static_cast<uint8_t>((top * (256 - fy) + bottom * fy + (1 << 15)) >> 16);
        }
    }
    return out;
}

// Pages of white paper and noisy grey patches, turned both ways by small and
// large angles, at sizes whose levelled heights and widths leave several
// remainders of the rows and pixels that the levelling handles a batch at a
// time. Two turns are set by hand: steps under a pixel, so that neighbours
// weigh the same source pixels, and steps that round exactly halfway to the
// unit of a binade the coordinates pass ([256, 512) for the cosine, [128,
// 256) for the sine), where repeated additions round to even.
TEST(DeskewTest, LevelledGreyPageIsExactlyItsDefinition) {
    const struct {
        int width, height;
        double slope;
        double cosine = 0, sine = 0;  // set by hand when not 0
    } cases[] = {{301, 203, 0.02},
                 {301, 203, -0.035},
                 {257, 190, 0.07},
                 {257, 190, -0.07},
                 {640, 97, 0.0012},
                 {64, 400, -0.05},
                 {600, 300, 0.03, 0.75 + std::ldexp(1.0, -45), 0.03125 + std::ldexp(1.0, -46)},
                 {600, 300, -0.03, 1 - std::ldexp(1.0, -45), -0.0625 - std::ldexp(1.0, -46)}};
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<int> remainders, widthRemainders;
    for (const auto& c : cases) {
        std::vector<uint8_t> grey(static_cast<size_t>(c.width) * c.height, 255);
        for (uint8_t& v : grey)
            if (next() % 10 < 3) v = static_cast<uint8_t>(next() >> 24);
        PageTurn turn = TurnForSlope(c.slope, c.width, c.height);
        if (c.cosine != 0) turn.cosine = c.cosine, turn.sine = c.sine;
        remainders.push_back(turn.height % 8);
        widthRemainders.push_back(turn.width % 8);
        const Bits level(TurnGreyPage(grey.data(), kKindGrey8, turn));
        ASSERT_NE(level, nullptr);
        const std::vector<uint8_t> expected =
            LevelledByDefinition(grey, c.width, c.height, turn, 255);
        // A paper the caller knows is shown beyond the source as it is.
        const Bits known(TurnGreyPage(grey.data(), kKindGrey8, turn, 7));
        ASSERT_NE(known, nullptr);
        const std::vector<uint8_t> onDark = LevelledByDefinition(grey, c.width, c.height, turn, 7);
        size_t differ = 0, knownDiffer = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            differ += level.get()[i] != expected[i];
            knownDiffer += known.get()[i] != onDark[i];
        }
        EXPECT_EQ(differ, 0u) << c.width << " x " << c.height << " turned by " << c.slope;
        EXPECT_EQ(knownDiffer, 0u) << c.width << " x " << c.height << " turned by " << c.slope;
    }
    for (std::vector<int>* r : {&remainders, &widthRemainders}) {
        std::sort(r->begin(), r->end());
        EXPECT_GE(std::unique(r->begin(), r->end()) - r->begin(), 3);
    }
}

// The turned 1-bit page by its definition, one pixel at a time: ink where
// the four source pixels around the point, weighed in 256ths, reach a
// quarter (off the source counts as paper).
std::vector<uint8_t> TurnedByDefinition(const std::vector<uint8_t>& bits, int w, int h,
                                        const PageTurn& turn) {
    const int stride = (turn.width + 7) / 8;
    std::vector<uint8_t> out(static_cast<size_t>(stride) * turn.height, 0);
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h ? int{Ink(bits.data(), w, x, y)} : 0;
    };
    for (int y = 0; y < turn.height; ++y) {
        double sx = 0, sy = 0;
        turn.PointToSource(0, y, &sx, &sy);
        for (int x = 0; x < turn.width; ++x, sx += turn.cosine, sy += turn.sine) {
            if (sx <= -1 || sy <= -1 || sx >= w || sy >= h) continue;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const int fx = static_cast<int>((sx - x0) * 256 + 0.5);
            const int fy = static_cast<int>((sy - y0) * 256 + 0.5);
            const int top = ink(x0, y0) * (256 - fx) + ink(x0 + 1, y0) * fx;
            const int bottom = ink(x0, y0 + 1) * (256 - fx) + ink(x0 + 1, y0 + 1) * fx;
            if (top * (256 - fy) + bottom * fy >= 256 * 256 / 4)
                out[static_cast<size_t>(y) * stride + x / 8] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return out;
}

// Sparse specks and solid blocks on blank paper, near the edges too, turned
// both ways: blank stretches are passed over, everything else turns as
// defined.
TEST(DeskewTest, TurnedOneBitPageIsExactlyItsDefinition) {
    // Besides turns by slopes, the two set by hand of the grey page's test.
    const struct {
        int width, height;
        double slope;
        double cosine = 0, sine = 0;  // set by hand when not 0
    } cases[] = {{301, 203, 0.02},
                 {301, 203, -0.035},
                 {257, 190, 0.07},
                 {83, 400, -0.05},
                 {600, 300, 0.03, 0.75 + std::ldexp(1.0, -45), 0.03125 + std::ldexp(1.0, -46)},
                 {600, 300, -0.03, 1 - std::ldexp(1.0, -45), -0.0625 - std::ldexp(1.0, -46)}};
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const auto& c : cases) {
        const int stride = (c.width + 7) / 8;
        std::vector<uint8_t> bits(static_cast<size_t>(stride) * c.height, 0);
        auto set = [&](int x, int y) {
            bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        };
        for (int i = 0; i < c.width * c.height / 400; ++i)
            set(static_cast<int>(next() >> 8) % c.width, static_cast<int>(next() >> 8) % c.height);
        for (int y = c.height / 3; y < c.height / 3 + 9; ++y)
            for (int x = 0; x < c.width; x += 1 + x % 3) set(x, y);
        for (int y = 0; y < c.height; ++y) set(c.width - 1, y), set(0, y);
        PageTurn turn = TurnForSlope(c.slope, c.width, c.height);
        if (c.cosine != 0) turn.cosine = c.cosine, turn.sine = c.sine;
        const Bits turned(TurnPage(bits.data(), turn));
        ASSERT_NE(turned, nullptr);
        const std::vector<uint8_t> expected = TurnedByDefinition(bits, c.width, c.height, turn);
        EXPECT_EQ(std::memcmp(turned.get(), expected.data(), expected.size()), 0)
            << c.width << " x " << c.height << " turned by " << c.slope;
    }
}

// A page of paper and ink bytes, with one stray byte placed first, in the
// middle or last, where a scan a block at a time could miss it.
TEST(DeskewTest, TwoLevelPixelsSeesEveryByte) {
    constexpr int kW = 37, kH = 29;  // not a whole number of blocks
    const size_t n = size_t{kW} * kH;
    const struct {
        const char* what;
        int kind;
        std::vector<std::pair<size_t, uint8_t>> writes;
        bool twoLevel;
    } cases[] = {
        {"paper only", kKindGrey8, {}, true},
        {"paper and ink", kKindGrey8, {{5, 0}, {n - 1, 0}}, true},
        {"ink first", kKindGrey8, {{0, 0}, {n / 2, 0}}, true},
        {"stray second", kKindGrey8, {{1, 128}, {n / 2, 0}}, false},
        {"stray in the middle", kKindGrey8, {{3, 0}, {n / 2, 7}}, false},
        {"stray last", kKindGrey8, {{3, 0}, {n - 1, 7}}, false},
        {"colour of two bytes", kKindRgb24, {{4, 0}, {3 * n - 1, 0}}, true},
        {"colour stray last", kKindRgb24, {{4, 0}, {3 * n - 1, 9}}, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels(c.kind == kKindRgb24 ? 3 * n : n, 255);
        for (const auto& [at, value] : c.writes) pixels[at] = value;
        EXPECT_EQ(TwoLevelPixels(pixels.data(), c.kind, kW, kH), c.twoLevel) << c.what;
    }
    EXPECT_FALSE(TwoLevelPixels(nullptr, kKindGrey8, kW, kH));
    // Packed bits are an eighth of the bytes: a byte scan would run past them.
    const std::vector<uint8_t> packed(size_t{(kW + 7) / 8} * kH, 0x0f);
    EXPECT_TRUE(TwoLevelPixels(packed.data(), kKindBit1, kW, kH));
}

TEST(DeskewTest, LoneDotsStayDotsAndStrokesKeepTheirInk) {
    // A grey page with one black pixel and a bar five pixels thick.
    constexpr int kW = 200, kH = 120;
    std::vector<uint8_t> grey(kW * kH, 255);
    grey[40 * kW + 50] = 0;
    for (int y = 80; y < 85; ++y)
        for (int x = 20; x < 180; ++x) grey[y * kW + x] = 0;
    uint8_t* raw = nullptr;
    ASSERT_EQ(BinarizeWhole(grey.data(), kW, kH, kKindGrey8, &raw), kImageOk);
    const Bits bits(raw);
    const PageTurn turn = TurnForSlope(std::tan(0.7 * kPi / 180.0), kW, kH);
    const Bits level(TurnGreyPage(grey.data(), kKindGrey8, turn));
    ASSERT_NE(level, nullptr);
    // The binarisation keeps any pixel darker than the paper: the interpolated
    // dot covers several.
    std::vector<uint8_t> levelBits((turn.width + 7) / 8 * static_cast<size_t>(turn.height), 0);
    auto inkCount = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < turn.width; ++x) n += Ink(levelBits.data(), turn.width, x, y);
        return n;
    };
    for (int y = 0; y < turn.height; ++y)
        for (int x = 0; x < turn.width; ++x)
            if (level.get()[static_cast<size_t>(y) * turn.width + x] < 250)
                levelBits[y * ((turn.width + 7) / 8) + x / 8] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
    const int dotRows = turn.height / 2 - 5;  // the dot lies above, the bar below
    const int barBefore = inkCount(dotRows + 1, turn.height - 1);
    ASSERT_GT(inkCount(0, dotRows), 1);
    ClearSpreadDots(levelBits.data(), bits.get(), turn);
    EXPECT_EQ(inkCount(0, dotRows), 1);
    // The bar keeps its ink but for a pixel off a corner (four corners).
    EXPECT_GE(inkCount(dotRows + 1, turn.height - 1), barBefore - 4);
}

// Random levelled ink over random source specks, up to the source's edges:
// exactly the levelled pixels whose nearest source pixel is paper and whose
// source neighbourhood of 3 x 3 holds at most one ink pixel are cleared.
TEST(DeskewTest, SpreadDotsAreClearedByTheirSourceNeighbourhood) {
    constexpr int kW = 203, kH = 151;
    uint32_t seed = 4242;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const double slope : {0.03, -0.06, 0.002, -0.0017}) {
        const PageTurn turn = TurnForSlope(slope, kW, kH);
        const int sourceStride = (kW + 7) / 8, stride = (turn.width + 7) / 8;
        std::vector<uint8_t> source(static_cast<size_t>(sourceStride) * kH);
        for (uint8_t& b : source)
            b = static_cast<uint8_t>(next() >> 24) & static_cast<uint8_t>(next() >> 24);
        std::vector<uint8_t> level(static_cast<size_t>(stride) * turn.height);
        for (uint8_t& b : level) b = static_cast<uint8_t>(next() >> 24);
        std::vector<uint8_t> expected = level;
        auto sourceInk = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < kW && y < kH && Ink(source.data(), kW, x, y);
        };
        for (int y = 0; y < turn.height; ++y) {
            for (int x = 0; x < turn.width; ++x) {
                if (!Ink(level.data(), turn.width, x, y)) continue;
                double sx = 0, sy = 0;
                turn.PointToSource(x, y, &sx, &sy);
                const int ix = static_cast<int>(std::floor(sx + 0.5));
                const int iy = static_cast<int>(std::floor(sy + 0.5));
                if (sourceInk(ix, iy)) continue;
                int around = 0;
                for (int v = iy - 1; v <= iy + 1; ++v)
                    for (int u = ix - 1; u <= ix + 1; ++u) around += sourceInk(u, v);
                if (around <= 1)
                    expected[static_cast<size_t>(y) * stride + x / 8] &=
                        static_cast<uint8_t>(~(0x80u >> (x % 8)));
            }
        }
        ClearSpreadDots(level.data(), source.data(), turn);
        EXPECT_TRUE(level == expected) << slope;
    }
}

TEST(DeskewTest, TurnedOneBitPrintKeepsItsStrokes) {
    // Thin print scanned 1-bit askew, levelled by the turn it was given, laid
    // over the same print scanned level: the levelled strokes cover the level
    // ones. Taking only the nearest source pixel steps every edge a second
    // time and leaves a third of a thin face's level ink uncovered, its
    // hairlines cut; neither may the turn blot the print.
    const std::vector<std::string> lines(
        6, "Counsel for both parties met and conferred in good faith on the motion.");
    const struct {
        std::string font;
        double points, degrees;
    } cases[] = {{kvtest::tex_gyre_font("texgyrecursor-regular.otf"), 10.0, 1.0},
                 {kvtest::tex_gyre_font("texgyrecursor-regular.otf"), 10.0, -1.8},
                 {kvtest::tex_gyre_font("texgyretermes-regular.otf"), 9.0, 0.6},
                 {kvtest::latin_serif_font(), 8.0, -1.3}};
    for (const auto& c : cases) {
        auto scan = [&](double degrees) {
            kvtest::Page page(2000, 700, kDpi);
            page.text_block(100, 100, lines, {c.font, c.points}, 1.6);
            if (degrees != 0.0) page.rotate(degrees);
            page.blur(1);
            return page.to_image(kvtest::PixelFormat::Bit1);
        };
        const kvtest::Image level = scan(0.0), skewed = scan(c.degrees);
        const PageTurn turn =
            TurnForSlope(std::tan(c.degrees * kPi / 180.0), skewed.width, skewed.height);
        const Bits turned(TurnPage(skewed.data.data(), turn));
        ASSERT_NE(turned, nullptr);
        // The levelled page's centre is the level page's centre.
        const int ox = (turn.width - level.width) / 2, oy = (turn.height - level.height) / 2;
        int levelInk = 0, covered = 0;
        for (int y = 0; y < level.height; ++y) {
            for (int x = 0; x < level.width; ++x) {
                if (!Ink(level.data.data(), level.width, x, y)) continue;
                ++levelInk;
                covered += Ink(turned.get(), turn.width, x + ox, y + oy);
            }
        }
        int turnedInk = 0;
        for (int y = 0; y < turn.height; ++y)
            for (int x = 0; x < turn.width; ++x) turnedInk += Ink(turned.get(), turn.width, x, y);
        const std::string name = c.font + " " + std::to_string(c.degrees);
        EXPECT_GE(covered, levelInk * 8 / 10) << name;
        EXPECT_LE(turnedInk, levelInk * 13 / 10) << name;
    }
}

TEST(DeskewTest, MapsBackInsideTheSourcePage) {
    const PageTurn turn = TurnForSlope(std::tan(2.0 * kPi / 180.0), 1000, 700);
    // The whole levelled page covers the whole source page, clipped to it.
    int32_t l = 0, t = 0, r = turn.width - 1, b = turn.height - 1;
    turn.ToSource(&l, &t, &r, &b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 999);
    EXPECT_EQ(b, 699);
    // The levelled centre is the source centre.
    double sx = 0, sy = 0;
    turn.PointToSource((turn.width - 1) / 2.0, (turn.height - 1) / 2.0, &sx, &sy);
    EXPECT_NEAR(sx, 499.5, 1e-9);
    EXPECT_NEAR(sy, 349.5, 1e-9);
}

}  // namespace
