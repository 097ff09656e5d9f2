// Text-line finding: rendered paragraphs, band geometry, profile rules,
// order statistics, and boxes outside the page.
#include "glyphcore_latin/lines/line_finding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "glyphcore_latin/lines/strip.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "select_kth.h"
#include "test_pages.h"

// Names of this file stay apart from those of the files compiled with it.
namespace line_finding_test {

using namespace glyphcore;

namespace {

const std::vector<std::string> kParagraph = {
    "The quick brown fox jumps over the lazy dog again",
    "while five boxing wizards jump quickly at dawn,",
    "and sphinx of black quartz judges my vow today.",
    "Pack my box with five dozen liquor jugs please;",
    "how vexingly quick daft zebras jump over logs!",
    "Jackdaws love my big sphinx of quartz, they say.",
    "The five boxing wizards jump quickly and high.",
    "Bright vixens jump; dozy fowl quack at the pond.",
    "Waltz, bad nymph, for quick jigs vex the crowd.",
    "Glib jocks quiz nymph to vex dwarf at the inn.",
    "Sphinx of black quartz, judge my vow once more.",
    "How razorback-jumping frogs can level six piqued",
    "gymnasts! Crazy Fredrick bought many very exquisite",
    "opal jewels. We promptly judged antique ivory",
    "buckles for the next prize. A mad boxer shot a",
    "quick, gloved jab to the jaw of his dizzy opponent.",
    "Jaded zombies acted quaintly but kept driving",
    "their oxen forward. The job requires extra pluck",
    "and zeal from every young wage earner here today.",
    "Just keep examining every low bid quoted for zinc.",
};

struct Regions {
    LatinRegion* r = nullptr;
    ~Regions() { FreeLatinRegions(r); }
};

// The lines found over the whole of a rendered image.
LatinRegion* FindLinesInImage(const kvtest::Image& img, LatinState* state) {
    LineBox box{0, static_cast<int16_t>(img.height - 1), 0, static_cast<int16_t>(img.width - 1),
                nullptr};
    return FindLatinLines(&box, img.data.data(), img.width, img.height, state);
}

}  // namespace

TEST(LatinLineFinding, RenderedParagraphGivesItsLinesInOrder) {
    struct Face {
        const char* file;
        double points;
    };
    for (const Face f :
         {Face{"texgyretermes-regular.otf", 11.0}, Face{"texgyreheros-regular.otf", 10.0},
          Face{"texgyrepagella-regular.otf", 12.0}}) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(f.file));
        const std::string font = kvtest::tex_gyre_font(f.file);
        kvtest::Page page(2000, 1500);
        const std::vector<kvtest::Box> truth =
            page.text_block(60, 40, kParagraph, kvtest::TextStyle{font, f.points}, 1.25);
        ASSERT_EQ(truth.size(), 20u);
        const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
        LatinState state{};
        Regions regions;
        regions.r = FindLinesInImage(img, &state);
        ASSERT_NE(regions.r, nullptr);
        ASSERT_EQ(regions.r->lineCount, 20) << f.file;
        int i = 0;
        for (const LatinLine* l = regions.r->lines; l != nullptr; l = l->next, ++i) {
            // Each found line covers the middle of its true line.
            const int mid = (truth[i].top + truth[i].bottom) / 2;
            EXPECT_LE(l->top, mid) << f.file << " line " << i;
            EXPECT_GE(l->bottom, mid) << f.file << " line " << i;
            EXPECT_GT(l->wordCount, 0);
            for (const LatinWord* w = l->words; w != nullptr; w = w->next) {
                EXPECT_EQ(w->glyphCount, 0);
                EXPECT_GE(static_cast<int>(w->flags), w->top);  // balance row inside
                EXPECT_LE(static_cast<int>(w->flags), w->bottom);
            }
        }
        EXPECT_EQ(i, 20);
    }
}

TEST(LatinLineFinding, SkewedSpeckledParagraphKeepsItsLines) {
    // A scan-like page: half a degree of skew and salt-and-pepper noise; the
    // 200-column bands follow the tilt.
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const std::string font = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    for (const double degrees : {0.5, -0.5}) {
        kvtest::Page page(2000, 1500);
        page.text_block(60, 40, kParagraph, kvtest::TextStyle{font, 11.0}, 1.3);
        page.rotate(degrees);
        page.speckle(0.002, 11);
        const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
        Regions regions;
        regions.r = FindLinesInImage(img, nullptr);
        ASSERT_NE(regions.r, nullptr);
        EXPECT_EQ(regions.r->lineCount, 20) << degrees;
        int lastTop = -1;
        for (const LatinLine* l = regions.r->lines; l != nullptr; l = l->next) {
            EXPECT_GT(l->top, lastTop);
            lastTop = l->top;
        }
    }
}

TEST(LatinLineFinding, ThinBoxGivesARegionWithoutLines) {
    std::vector<uint8_t> img(16 * 20, 0);
    for (int x = 0; x < 16; ++x) img[5 * 16 + x] = 0xFF;  // three rows of ink
    for (int x = 0; x < 16; ++x) img[7 * 16 + x] = 0xFF;
    LineBox box{0, 19, 0, 127, nullptr};
    Regions regions;
    regions.r = FindLatinLines(&box, img.data(), 128, 20, nullptr);
    ASSERT_NE(regions.r, nullptr);
    EXPECT_EQ(regions.r->lineCount, 0);
    EXPECT_EQ(regions.r->top, 5);
    EXPECT_EQ(regions.r->bottom, 7);
}

TEST(LatinLineFinding, BoxesOutsideThePageAreClippedAndHugePagesRefused) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const std::string font = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    kvtest::Page page(600, 200);
    page.text(20, 100, "Clipped words", kvtest::TextStyle{font, 14.0});
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    LineBox second{300, -200, 700, 900, nullptr};  // empty after clipping
    LineBox box{-500, 30000, -100, 30000, &second};
    Regions regions;
    regions.r = FindLatinLines(&box, img.data.data(), img.width, img.height, nullptr);
    ASSERT_NE(regions.r, nullptr);
    EXPECT_EQ(regions.r->lineCount, 1);
    ASSERT_NE(regions.r->next, nullptr);
    EXPECT_EQ(regions.r->next->lineCount, 0);
    EXPECT_EQ(FindLatinLines(&box, img.data.data(), 40000, 10, nullptr), nullptr);
    EXPECT_EQ(FindLatinLines(nullptr, img.data.data(), img.width, img.height, nullptr), nullptr);
}

TEST(LatinLineFinding, ThinRuleAddsNothingToTheThickProfile) {
    const int w = 64, h = 20;
    std::vector<uint8_t> img(static_cast<size_t>(w / 8) * h, 0);
    for (int x = 0; x < w / 8; ++x) {
        img[8 * (w / 8) + x] = 0xFF;  // a 2-row rule
        img[9 * (w / 8) + x] = 0xFF;
        img[0 * (w / 8) + x] = 0x0F;  // first row counts all its ink
    }
    Band b{img.data(), w, h, 0, h - 1, 0, w - 1, 0, w - 1};
    std::vector<int> p;
    RowProfileThick(b, &p);
    EXPECT_EQ(p[8], 0);
    EXPECT_EQ(p[9], 0);
    EXPECT_EQ(p[0], 32);
}

TEST(LatinLineFinding, ProfileIntervalsAddWeakRunsOnlyApart) {
    const std::vector<int> p{0, 5, 6, 0, 2, 2, 0, 0, 3, 0, 2, 9};
    const std::vector<BandInterval> iv = FindProfileIntervals(p, 4);
    ASSERT_EQ(iv.size(), 4u);
    EXPECT_EQ(iv[0].start, 1);
    EXPECT_EQ(iv[0].end, 2);
    EXPECT_EQ(iv[1].start, 4);  // weak run with a blank row either side
    EXPECT_EQ(iv[1].end, 5);
    EXPECT_EQ(iv[2].start, 8);
    EXPECT_EQ(iv[3].start, 11);  // the weak row 10 touches it and is not added
}

TEST(LatinLineFinding, SelectKthPlacesBothOrderStatistics) {
    int16_t v[] = {5, 1, 4, 2, 3};
    SelectKth(v, 5, 1, 3);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[3], 4);
    EXPECT_LE(v[0], 2);
    EXPECT_GE(v[4], 4);
    int16_t w[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    SelectKth(w, 10, 7, 8);  // the other order of the two selections
    EXPECT_EQ(w[7], 7);
    EXPECT_EQ(w[8], 8);
}

TEST(LatinLineFinding, LineHeightEstimate) {
    auto iv = [](std::vector<int> heights) {
        std::vector<BandInterval> out;
        int y = 0;
        for (int h : heights) {
            out.push_back({y, y + h - 1, -1, 0});
            y += h + 10;
        }
        return out;
    };
    EXPECT_EQ(LineHeightEstimate(iv({5, 6})), 40);
    EXPECT_EQ(LineHeightEstimate(iv({30, 21, 12})), 25);  // 12 is too short to count
    EXPECT_EQ(LineHeightEstimate(iv({5, 5, 5, 5, 25})), 25);
    EXPECT_EQ(LineHeightEstimate(iv({20, 30, 5, 5, 5})), 30);
}

// A line of 30 rows and one of `second` rows, stems 4 columns wide every 10
// across a band of 200 columns, set so close that `joints` of their stems
// run on through the 4 rows between them: the heading of a receipt printed
// tight. The valley is too well inked for the profile threshold to part
// them; it parts them when it holds a small share of the lines' ink, but
// not when half the stems cross it, nor when what lies under it is too low
// for a line (an underline, a row of dots).
TEST(LatinLineFinding, DeepValleyPartsLinesSetTight) {
    struct Case {
        int joints, second;
        size_t lines;
    };
    const Case cases[] = {{3, 30, 2}, {10, 30, 1}, {3, 8, 1}};
    for (const Case& c : cases) {
        const int w = 200, h = 100, stride = w / 8;
        std::vector<uint8_t> img(static_cast<size_t>(stride) * h, 0);
        auto stem = [&](int k, int from, int to) {
            for (int y = from; y <= to; ++y)
                for (int x = 4 + 10 * k; x < 8 + 10 * k; ++x)
                    img[static_cast<size_t>(y) * stride + x / 8] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
        };
        const int secondTop = 44;
        for (int k = 0; k < 19; ++k) {
            stem(k, 10, 39);
            stem(k, secondTop, secondTop + c.second - 1);
        }
        // A joint stands in the gap after its stem, overlapping both lines'
        // last and first rows, so no stroke runs through both lines.
        for (int k = 0; k < c.joints; ++k) {
            const int x0 = 9 + 10 * ((2 + 6 * k) % 17);
            for (int y = 38; y < secondTop + 2; ++y)
                for (int x = x0; x < x0 + 3; ++x)
                    img[static_cast<size_t>(y) * stride + x / 8] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
        }
        const Band b{img.data(), w, h, 0, h - 1, 0, w - 1, 0, w - 1};
        std::vector<BandInterval> iv;
        ASSERT_TRUE(FindBandLines(b, &iv));
        ASSERT_EQ(iv.size(), c.lines) << c.joints << " " << c.second;
        if (c.lines == 2) {  // each part holds its own line's rows
            EXPECT_LE(iv[0].start, 11);
            EXPECT_LT(iv[0].end, secondTop);
            EXPECT_GT(iv[1].start, 39);
            EXPECT_GE(iv[1].end, secondTop + c.second - 2);
        }
    }
}

// Capitals set with no leading and turned a few degrees (a curled receipt's
// heading): within a 200-column band each line's ends reach into the next
// line's rows and the level profile runs them together. Read along the
// band's slope they part, and each line's pieces follow its slope.
TEST(LatinLineFinding, CloseSetLinesAskewPartAlongTheirSlope) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyreheros-bold.otf"));
    const std::string font = kvtest::tex_gyre_font("texgyreheros-bold.otf");
    const std::vector<std::string> heading = {"HARDWARE ENTERPRISE", "SETIA ALAM SDN BHD",
                                              "JALAN SETIA INDAH", "SEKSYEN SHAH ALAM"};
    for (const double degrees : {2.5, -2.5}) {
        const int w = 1400, h = 700;
        kvtest::Page page(w, h);
        const std::vector<kvtest::Box> level =
            page.text_block(200, 200, heading, kvtest::TextStyle{font, 16.0}, 0.8);
        page.rotate(degrees);
        const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
        Regions regions;
        regions.r = FindLinesInImage(img, nullptr);
        ASSERT_NE(regions.r, nullptr);
        ASSERT_EQ(regions.r->lineCount, static_cast<int>(heading.size())) << degrees;
        const double sn = std::sin(degrees * M_PI / 180), cs = std::cos(degrees * M_PI / 180);
        int i = 0;
        for (const LatinLine* l = regions.r->lines; l != nullptr; l = l->next, ++i) {
            const double mid = (level[i].top + level[i].bottom) / 2.0;
            const double height = level[i].bottom - level[i].top;
            for (const LatinWord* wd = l->words; wd != nullptr; wd = wd->next) {
                // The line's middle row at the piece's column, on the turned page.
                const double x = (wd->left + wd->right) / 2.0;
                const double row = h / 2.0 + (x - w / 2.0) * sn / cs + (mid - h / 2.0) / cs;
                EXPECT_NEAR((wd->top + wd->bottom) / 2.0, row, height / 3)
                    << degrees << " line " << i << " at " << x;
            }
        }
    }
}

// A tall picture at the end of the first four lines is erased before the
// lines are found again, so no line spans it; the erasing works on the line
// finder's own copy and leaves the caller's image as it was.
TEST(LatinLineFinding, TallShapeAtALineEndIsErasedFromACopy) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const std::string font = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    kvtest::Page page(2000, 1500);
    const std::vector<kvtest::Box> truth =
        page.text_block(60, 40, kParagraph, kvtest::TextStyle{font, 11.0}, 1.25);
    ASSERT_EQ(truth.size(), 20u);
    page.fill_rect(
        kvtest::Box{truth[0].right + 30, truth[0].top, truth[0].right + 110, truth[3].bottom});
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    const std::vector<uint8_t> before = img.data;
    LatinState state{};
    Regions regions;
    regions.r = FindLinesInImage(img, &state);
    ASSERT_NE(regions.r, nullptr);
    EXPECT_EQ(regions.r->lineCount, 20);
    const int pitch = truth[1].top - truth[0].top;
    for (const LatinLine* l = regions.r->lines; l != nullptr; l = l->next)
        EXPECT_LT(l->bottom - l->top, pitch) << "line from " << l->top;
    EXPECT_EQ(img.data, before);
}

}  // namespace line_finding_test
