// The core stages on text rendered with real fonts at 300 dpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bit_tables.h"
#include "crop.h"
#include "kvtest/render.h"
#include "line_split.h"
#include "rendered_bits.h"
#include "skew.h"
#include "tall_components.h"

namespace glyphcore {
namespace {

using fixture::Bits;
using fixture::MeasuredSlope;

// Pages are rendered at this resolution, so a pixel size maps to points as px * 72 / 300; a 50 px
// glyph, for example, is 12 points.
constexpr double kDpi = 300;

double PointsForPixels(int px) { return px * 72.0 / kDpi; }

// Lower-case words, capitalised words, an all-caps word and digit strings, so generated lines vary
// in how much ink sits above and below the x-height.
const std::vector<std::string> kWords = {
    "the",    "quick",   "brown",  "fox",     "jumps",  "over",    "lazy",    "dog",
    "paper",  "scanner", "light",  "image",   "page",   "layout",  "glyph",   "text",
    "line",   "block",   "height", "quality", "yellow", "jumping", "gravity", "typing",
    "python", "Quebec",  "ZEBRA",  "Apple",   "42",     "1999"};
const std::vector<std::string> kHanzi = {
    "中", "国", "文", "字", "识", "别", "系", "统", "图", "像", "扫", "描", "页", "面", "行",
    "列", "表", "格", "数", "据", "北", "京", "上", "海", "学", "习", "工", "作", "人", "民"};

// Adds random words, separated by single spaces, until the byte length reaches chars. The line can
// overrun by most of one word: with chars 10, "the quick" (9 bytes) gets " brown" and ends at 15.
std::string LatinLine(std::mt19937& rng, int chars) {
    std::string s;
    while (static_cast<int>(s.size()) < chars) {
        if (!s.empty()) s += ' ';
        s += kWords[rng() % kWords.size()];
    }
    return s;
}

// Counts glyphs rather than bytes; each pick is one multi-byte UTF-8 character.
std::string HanziLine(std::mt19937& rng, int glyphs) {
    std::string s;
    for (int i = 0; i < glyphs; ++i) s += kHanzi[rng() % kHanzi.size()];
    return s;
}

// Lines of one block found one to one: each truth line overlaps exactly one
// found line over at least half its height (width for columns), and that found
// line overlaps no other truth line that much.
struct Score {
    // truth counts only non-empty truth boxes, and matched counts those that pass the one-to-one
    // test.
    int truth = 0, matched = 0;
};

// Each found line is reduced to one span: top..bottom, or left..right for columns, widened to
// cover its segments. Every truth span is then checked against all found spans.
Score MatchLines(const std::vector<kvtest::LineTruth>& truth, const LineList* list, bool vertical) {
    std::vector<std::pair<int, int>> found;
    for (const TextLine* l = list != nullptr ? list->lines : nullptr; l != nullptr; l = l->next) {
        int lo = vertical ? l->left : l->top, hi = vertical ? l->right : l->bottom;
        for (int s = 0; s < l->segmentCount; ++s) {  // the stretches follow the line
            lo = std::min(lo, vertical ? l->segments[s].left : l->segments[s].top);
            hi = std::max(hi, vertical ? l->segments[s].right : l->segments[s].bottom);
        }
        found.push_back({lo, hi});
    }
    // Inclusive overlap of two closed ranges: [10,20] and [15,30] share 6 rows, and disjoint
    // ranges give 0.
    auto overlap = [](int a0, int a1, int b0, int b1) {
        return std::max(0, std::min(a1, b1) - std::max(a0, b0) + 1);
    };
    auto span = [vertical](const kvtest::Box& b) {
        return vertical ? std::make_pair(b.left, b.right) : std::make_pair(b.top, b.bottom);
    };
    Score score;
    for (size_t i = 0; i < truth.size(); ++i) {
        if (truth[i].box.empty()) continue;
        ++score.truth;
        const auto [t0, t1] = span(truth[i].box);
        int hits = 0, which = -1;
        for (size_t f = 0; f < found.size(); ++f) {
            // A found line hits when it covers at least half the truth line: a truth line over
            // rows 10..29 (20 rows) needs 10 shared rows.
            if (2 * overlap(t0, t1, found[f].first, found[f].second) >= t1 - t0 + 1) {
                ++hits;
                which = static_cast<int>(f);
            }
        }
        // A truth line covered by no found line, or split over several, is not matched.
        if (hits != 1) continue;
        bool shared = false;
        // A found line that also covers half of another truth line merged two lines, so neither of
        // them counts.
        for (size_t k = 0; k < truth.size() && !shared; ++k) {
            if (k == i || truth[k].box.empty()) continue;
            const auto [u0, u1] = span(truth[k].box);
            shared = 2 * overlap(u0, u1, found[static_cast<size_t>(which)].first,
                                 found[static_cast<size_t>(which)].second) >=
                     u1 - u0 + 1;
        }
        score.matched += !shared;
    }
    return score;
}

// The blocks alternate Latin and CJK, and every tenth block (9, 19, ...) is a vertical CJK block.
// Glyph size is 20..60 px, line count 1..30 and leading 1.0..1.6, all drawn from a fixed seed.
TEST(RenderedLines, BlocksSplitIntoTheirLines) {
    std::mt19937 rng(2024);
    const std::vector<std::string> latinFonts = {
        kvtest::latin_serif_font(), kvtest::latin_sans_font(), kvtest::latin_mono_font()};
    const std::vector<std::string> cjkFonts = {kvtest::cjk_font(), kvtest::cjk_song_font()};
    Score total;
    for (int block = 0; block < 100; ++block) {
        const bool cjk = block % 2 == 1;
        const bool vertical = cjk && block % 10 == 9;
        const int px = 20 + static_cast<int>(rng() % 41);
        const int lines = 1 + static_cast<int>(rng() % 30);
        const double leading = 1.0 + (rng() % 7) / 10.0;
        kvtest::TextStyle style;
        style.font_path =
            cjk ? cjkFonts[rng() % cjkFonts.size()] : latinFonts[rng() % latinFonts.size()];
        style.point_size = PointsForPixels(px);
        style.vertical = vertical;
        // Glyphs per line. For columns, 900 / px is clamped to 3..12, so px 40 gives 22 and then
        // 12. For rows it is max(8, 700 / px), giving 17 at px 40, and Latin lines get twice that
        // many bytes.
        const int along = vertical ? std::min(12, std::max(3, 900 / px)) : std::max(8, 700 / px);
        std::vector<std::string> text;
        for (int i = 0; i < lines; ++i)
            text.push_back(cjk ? HanziLine(rng, along) : LatinLine(rng, along * 2));
        // Line pitch rounds up, so px 30 at leading 1.3 gives 39. The pages add margins around
        // lines * pitch and 6/5 of a glyph per character, and neither side may exceed 4000.
        const int pitch = static_cast<int>(std::ceil(px * leading));
        const int width = vertical ? lines * pitch + 80 : 40 + along * px * 6 / 5 + 40;
        const int height = vertical ? along * px * 6 / 5 + 80 : lines * pitch + px + 80;
        kvtest::Page page(std::min(width, 4000), std::min(height, 4000));
        page.text_block(20, 20, text, style, leading);
        const std::vector<uint8_t> bits = Bits(page.to_image(kvtest::PixelFormat::Bit1));
        // The block node is given the page's last column and row as its right and bottom, so the
        // whole page is split.
        BlockNode node;
        node.right = page.width() - 1;
        node.bottom = page.height() - 1;
        node.vertical = vertical ? 1 : 0;
        LineList* out = nullptr;
        // The list filled into out is scored and then released with FreeLineLists.
        ASSERT_EQ(SplitBlocksIntoLines(&node, bits.data(), page.width(), page.height(), &out), 0);
        const Score s = MatchLines(page.lines(), out, vertical);
        FreeLineLists(out);
        total.truth += s.truth;
        total.matched += s.matched;
        // Any block with an unmatched line fails and is reported with its parameters. The total
        // must also reach 98%: 1000 truth lines need at least 980 matched.
        if (s.matched != s.truth) {
            ADD_FAILURE() << "block " << block << (cjk ? " cjk" : " latin")
                          << (vertical ? " vertical" : "") << " px " << px << " lines " << lines
                          << " leading " << leading << ": " << s.matched << "/" << s.truth;
        }
    }
    RecordProperty("lines", total.truth);
    RecordProperty("matched", total.matched);
    EXPECT_GE(total.matched * 100, total.truth * 98) << total.matched << " of " << total.truth;
    std::printf("lines found one to one: %d of %d\n", total.matched, total.truth);
}

// Six columns of ten glyphs each must come out as six lines, with their left edges in ascending
// order.
TEST(RenderedLines, VerticalColumnsComeOutLeftToRight) {
    kvtest::TextStyle style;
    style.font_path = kvtest::cjk_font();
    style.point_size = PointsForPixels(40);
    style.vertical = true;
    std::mt19937 rng(9);
    std::vector<std::string> cols;
    for (int i = 0; i < 6; ++i) cols.push_back(HanziLine(rng, 10));
    // The page gives each column about 56 px of width and each glyph about 48 px of height, plus
    // the margins.
    kvtest::Page page(6 * 56 + 80, 10 * 48 + 80);
    page.text_block(20, 20, cols, style, 1.4);
    const std::vector<uint8_t> bits = Bits(page.to_image(kvtest::PixelFormat::Bit1));
    BlockNode node;
    node.right = page.width() - 1;
    node.bottom = page.height() - 1;
    node.vertical = 1;
    LineList* out = nullptr;
    ASSERT_EQ(SplitBlocksIntoLines(&node, bits.data(), page.width(), page.height(), &out), 0);
    std::vector<int> lefts;
    for (const TextLine* l = out->lines; l != nullptr; l = l->next) lefts.push_back(l->left);
    FreeLineLists(out);
    ASSERT_EQ(lefts.size(), 6u);
    EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end()));
    // The first column of the text stands rightmost.
    EXPECT_NEAR(lefts.back(), page.lines()[0].box.left, 4);
}

// Three long lines are rotated by one degree. Each must still be found as one line, with no extra
// pieces and all three matched.
TEST(RenderedLines, LineDriftingOneDegreeStaysOneLine) {
    kvtest::TextStyle style;
    style.font_path = kvtest::latin_serif_font();
    style.point_size = PointsForPixels(36);
    std::mt19937 rng(4);
    kvtest::Page page(1700, 400);
    page.text_block(60, 100, {LatinLine(rng, 70), LatinLine(rng, 70), LatinLine(rng, 70)}, style,
                    1.5);
    page.rotate(1.0);
    const std::vector<uint8_t> bits = Bits(page.to_image(kvtest::PixelFormat::Bit1));
    BlockNode node;
    node.right = page.width() - 1;
    node.bottom = page.height() - 1;
    LineList* out = nullptr;
    ASSERT_EQ(SplitBlocksIntoLines(&node, bits.data(), page.width(), page.height(), &out), 0);
    const Score s = MatchLines(page.lines(), out, false);
    int count = 0;
    for (const TextLine* l = out->lines; l != nullptr; l = l->next) ++count;
    FreeLineLists(out);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(s.matched, 3);
}

// Pixels of a cropped w x h bit page (rows of (w + 7) / 8 bytes) whose ink
// agrees with the rendered truth.
long PixelsAgreeing(const uint8_t* bits, int w, int h, const kvtest::Image& truth) {
    // Counts the pixels whose bit in the packed crop equals the truth ink. The truth is indexed
    // from (0,0), so the crop must start at the page's corner.
    long agree = 0;
    const int bpr = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            agree += BitAt(bits + static_cast<size_t>(y) * bpr, x) == truth.ink(x, y);
    return agree;
}

// Paper and ink lose 120 levels from left to right, with noise.
TEST(RenderedCrop, IlluminationGradientKeepsTheInkMask) {
    kvtest::TextStyle style;
    style.font_path = kvtest::latin_serif_font();
    style.point_size = 11;
    std::mt19937 rng(8);
    std::vector<std::string> text;
    for (int i = 0; i < 16; ++i) text.push_back(LatinLine(rng, 60));
    kvtest::Page page(1400, 1000);
    page.text_block(60, 60, text, style, 1.3);
    const kvtest::Image truth = page.to_image(kvtest::PixelFormat::Bit1);
    const kvtest::Image grey = page.to_image(kvtest::PixelFormat::Grey8, 250, 20, 120, 6, 3);
    // Packs the grey rows into one buffer of exactly width bytes per row, with row y starting at y
    // * width.
    std::vector<uint8_t> rows(static_cast<size_t>(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y)
        std::copy_n(grey.row(y), grey.width, rows.begin() + static_cast<long>(y) * grey.width);
    uint8_t* out = nullptr;
    uint16_t w = 0, h = 0;
    // The crop buffer is allocated into out and later freed with std::free; w and h receive its
    // size.
    ASSERT_EQ(CropToBinary(&out, nullptr, rows.data(), grey.width, grey.height, 1, 0, 0,
                           grey.width - 1, grey.height - 1, 2, &w, &h),
              0);
    const long agree = PixelsAgreeing(out, w, h, truth);
    std::free(out);
    // At least 99% of the crop's pixels must match the ink mask rendered without the gradient.
    EXPECT_GE(agree, static_cast<long>(0.99 * w * h)) << agree << " of " << w * h;
}

// The page is rendered with the grey levels reversed, light ink on dark paper. The binary crop
// must still agree with the ordinary ink mask.
TEST(RenderedCrop, NegativeRegionIsTurnedInModeTwo) {
    kvtest::TextStyle style;
    style.font_path = kvtest::latin_sans_font();
    style.point_size = 12;
    kvtest::Page page(600, 200);
    page.text(20, 100, "white on black", style);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Grey8, 0, 255);  // negative
    uint8_t* out = nullptr;
    uint16_t w = 0, h = 0;
    ASSERT_EQ(CropToBinary(&out, nullptr, img.data.data(), img.width, img.height, 1, 0, 0, 599, 199,
                           2, &w, &h),
              0);
    const kvtest::Image truth = page.to_image(kvtest::PixelFormat::Bit1);
    const long agree = PixelsAgreeing(out, w, h, truth);
    std::free(out);
    EXPECT_GE(agree, static_cast<long>(0.99 * w * h));
}

// A 4 px vertical rule at x = 1150 from row 40 to 239 stands to the right of one line of text.
TEST(RenderedTallComponents, RuleNextToTextIsErased) {
    kvtest::TextStyle style;
    style.font_path = kvtest::latin_serif_font();
    style.point_size = PointsForPixels(30);
    kvtest::Page page(1200, 300);
    page.text(20, 150, "glyphs stay beside the rule here", style);
    page.rule(1150, 40, 1150, 239, 4);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    std::vector<uint8_t> bits = Bits(img);
    const std::vector<uint8_t> before = bits;
    StripTallComponents(bits.data(), img.width, img.height);
    const int bpr = (img.width + 7) / 8;
    int ruleInk = 0, textChanged = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const bool now = BitAt(bits.data() + static_cast<size_t>(y) * bpr, x);
            const bool was = BitAt(before.data() + static_cast<size_t>(y) * bpr, x);
            // Everything from column 1140 on must be cleared, and no pixel to the left may change,
            // so stripping the rule leaves the glyphs untouched.
            if (x >= 1140)
                ruleInk += now;
            else
                textChanged += now != was;
        }
    EXPECT_EQ(ruleInk, 0);
    EXPECT_EQ(textChanged, 0);
}

struct PageCase {
    bool cjk;
    double degrees;
};
class RenderedSkew : public ::testing::TestWithParam<PageCase> {};

// An A4 page at 300 dpi with 48 lines is rotated by the given angle. The expected slope is 2000 *
// tan(angle) rounded: 1.5 degrees gives 52.
TEST_P(RenderedSkew, EstimateAndDeskewA4) {
    const PageCase& c = GetParam();
    kvtest::TextStyle style;
    style.font_path = c.cjk ? kvtest::cjk_song_font() : kvtest::latin_mono_font();
    style.point_size = 12;
    std::mt19937 rng(c.cjk ? 31 : 32);
    std::vector<std::string> text;
    for (int i = 0; i < 48; ++i) text.push_back(c.cjk ? HanziLine(rng, 40) : LatinLine(rng, 62));
    kvtest::Page page(2480, 3508);
    page.text_block(180, 200, text, style, 1.4);
    page.rotate(c.degrees);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    const std::vector<uint8_t> bits = Bits(img);
    const int expected = static_cast<int>(std::lround(2000 * std::tan(c.degrees * M_PI / 180)));
    int s = 0;
    EstimateSkew(bits.data(), img.width, img.height, &s);
    // One pixel of shift between the halves of a tile is 4000 / tile width
    // slope units (about 7.5 here), and the tile shifts are truncated toward
    // zero, so estimates stand within one such step or 10%.
    const SkewRect area = FindSkewArea(BitImage{bits.data(), img.width, img.height});
    // This is the ceiling of 4000 over a quarter of the skew area's width: a 2121 px area has
    // quarters of 530, so the step is 8.
    const int step =
        (4000 + (area.right - area.left + 1) / 4 - 1) / ((area.right - area.left + 1) / 4);
    // The tolerance is the larger of one step and a tenth of the expected slope; at 52 the tenth
    // is 5, so the step of about 8 governs.
    EXPECT_LE(std::abs(s - expected), std::max(step, std::abs(expected) / 10))
        << s << " for " << expected;

    // RotatedSize gives the size of the rotated page. Rotating back by the negated estimate must
    // leave a measured slope within one step of level.
    int W2 = 0, H2 = 0;
    RotatedSize(img.width, img.height, s, &W2, &H2);
    std::vector<uint8_t> level(static_cast<size_t>((W2 + 7) / 8) * H2);
    ASSERT_EQ(RotateBySlope(level.data(), bits.data(), img.width, img.height, W2, H2, 2000, -s), 0);
    EXPECT_LE(std::abs(MeasuredSlope(level, W2, H2)), step);
}

// Two CJK and two Latin pages, tilted both ways.
INSTANTIATE_TEST_SUITE_P(Pages, RenderedSkew,
                         ::testing::Values(PageCase{true, 1.5}, PageCase{true, -3.0},
                                           PageCase{false, 2.0}, PageCase{false, -1.0}));

}  // namespace
}  // namespace glyphcore
