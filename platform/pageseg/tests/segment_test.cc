// The segmenter on rendered pages: a table of layouts through scan
// conditions, checked for region types, coverage of the text, set-aside
// regions off the text, and reading order; then single behaviours on pages
// drawn in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kvtest/render.h"
#include "page_maker.h"
#include "pageseg.h"
#include "region_truth.h"

namespace {

using kvtest::Box;
using pageseg_testing::Area;
using pageseg_testing::HoldingRegion;
using pageseg_testing::IsText;
using pageseg_testing::Layout;
using pageseg_testing::Reg;
using pageseg_testing::ScanOptions;
using pageseg_testing::Share;
using pageseg_testing::SynthPage;
using pageseg_testing::TruthKind;

constexpr double kCovered = 0.85;   // of a line's box inside one text region
constexpr double kOverText = 0.10;  // of a line's box under a set-aside region

std::vector<Reg> Segment(const kvtest::Image& image, int* count = nullptr) {
    int n = 0;
    SegRegion* list =
        SegmentPage(image.data.data(), image.width, image.height, 300, 0, nullptr, &n);
    std::vector<Reg> out;
    for (SegRegion* r = list; r != nullptr; r = r->next)
        out.push_back(Reg{Box{r->left, r->top, r->right, r->bottom}, r->type});
    FreeSegRegions(list);
    if (count != nullptr) *count = n;
    return out;
}

// The earliest text region holding most of the line (ties go to the earlier).
int Holder(const std::vector<Reg>& regs, const Box& line) {
    return HoldingRegion(regs, line, kCovered);
}

struct PageCase {
    const char* name;
    Layout layout;
    int dpi;
    double skew;
    int blur;
    double speckle;
    int border;
};

class RenderedPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(RenderedPages, FindsTheTextBlocksInOrderAndKeepsPicturesOffThem) {
    ASSERT_EQ(pageseg_testing::MissingFont(), "");
    const PageCase& c = GetParam();
    ScanOptions scan;
    scan.dpi = c.dpi;
    scan.skew_degrees = c.skew;
    scan.blur_radius = c.blur;
    scan.speckle = c.speckle;
    scan.border_left = c.border;
    scan.border_top = c.border / 2;
    scan.border_bottom = c.border;
    scan.seed = 5;
    const SynthPage page = pageseg_testing::MakePage(c.layout, scan);
    int count = 0;
    const std::vector<Reg> regs = Segment(page.image, &count);
    ASSERT_EQ(count, int(regs.size()));

    int blocks = 0, found = 0;
    int last[2] = {-1, -1};
    for (const auto& b : page.blocks) {
        if (b.kind == TruthKind::Table) {
            bool table = false;
            for (const Reg& r : regs)
                table |= r.type == SEG_TABLE && Share(b.box, r.box) > 0.9 &&
                         Area(r.box) < 1.3 * Area(b.box);
            EXPECT_TRUE(table) << "table at " << b.box.left << "," << b.box.top;
        }
        if (b.kind != TruthKind::Text && b.kind != TruthKind::VerticalText) continue;
        ++blocks;
        bool all = true;
        for (int li : b.lines) {
            const int h = Holder(regs, page.lines[size_t(li)]);
            const bool vertical = b.kind == TruthKind::VerticalText;
            all &= h >= 0 && (regs[size_t(h)].type == SEG_VERTICAL) == vertical;
            if (h < 0) continue;
            const int family = regs[size_t(h)].type == SEG_VERTICAL;
            EXPECT_GE(h, last[family]) << "line " << li << " read out of order";
            last[family] = std::max(last[family], h);
        }
        found += all;
    }
    EXPECT_GE(found, blocks - 1) << found << " of " << blocks << " text blocks found";
    for (const Box& line : page.lines)
        for (const Reg& r : regs)
            EXPECT_FALSE(r.type == SEG_OTHER && Share(line, r.box) > kOverText)
                << "set-aside region over the line at " << line.left << "," << line.top;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RenderedPages,
    ::testing::Values(
        PageCase{"OneColumnClean", Layout::OneColumn, 300, 0, 0, 0, 0},
        PageCase{"TwoColumnsScanned", Layout::TwoColumns, 300, 2.5, 1, 0.002, 60},
        PageCase{"ThreeColumnsBlackMargin", Layout::ThreeColumns, 300, -1.5, 1, 0.004, 200},
        PageCase{"ChineseColumnsSkewed", Layout::ChineseColumns, 300, -3, 1, 0.002, 60},
        PageCase{"VerticalChinese", Layout::VerticalChinese, 300, 1, 0, 0, 0},
        PageCase{"TableBetweenText", Layout::TableAndText, 300, 2, 1, 0.002, 60},
        PageCase{"TableAt200Dpi", Layout::TableAndText, 200, -2, 1, 0.002, 40},
        PageCase{"SmallLatinBlocks", Layout::SmallBlocks, 300, 1, 0, 0.002, 0},
        PageCase{"FiguresTableScanned", Layout::FiguresTable, 300, -1.5, 1, 0.002, 60},
        PageCase{"MagazineTwoScanned", Layout::MagazineTwo, 300, -1, 1, 0.002, 60}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// A page drawn in code: 1-bit, 1 = ink.
kvtest::Page BlankPage(int w, int h) { return kvtest::Page(w, h, 300); }
kvtest::TextStyle Latin(double pt) {
    kvtest::TextStyle s;
    s.font_path = kvtest::latin_serif_font();
    s.point_size = pt;
    return s;
}

TEST(SegmentPage, BlackMarginIsNeverAPictureOfThePage) {
    kvtest::Page page = BlankPage(1600, 1200);
    page.text_block(500, 300,
                    {"scanned pages often come with a black", "margin where the lid was open",
                     "and the text must still be found"},
                    Latin(12));
    page.fill_rect(Box{0, 0, 349, 1199});  // the margin, touching the text side
    page.fill_rect(Box{0, 1100, 1599, 1199});
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    const std::vector<Reg> regs = Segment(img);
    ASSERT_FALSE(regs.empty());
    for (const Reg& r : regs) EXPECT_LT(Area(r.box), Area(Box{0, 0, 1599, 1199}) / 4);
    for (const auto& line : page.lines()) EXPECT_GE(Holder(regs, line.box), 0);
}

// A line cut out of a page with little or no paper around it (a line crop, a
// tight region): its heavy strokes next to the edge are text, not border. A
// short one whose i's and j's leave more dots than letters is measured by
// its letters all the same.
TEST(SegmentPage, LineCutOutTightIsOneTextRegion) {
    constexpr const char* kWords = "Heavy measured ink, bold numbers 1984 and mixed words";
    constexpr const char* kDotted = "jiji, fiji";
    struct Case {
        const char* font;
        double pt;
        int margin;
        const char* text;
    } const cases[] = {{"LiberationSerif-Regular.ttf", 11, 3, kWords},
                       {"LiberationSerif-Bold.ttf", 12, 3, kWords},
                       {"LiberationSerif-Bold.ttf", 12, 0, kWords},
                       {"LiberationSans-Bold.ttf", 16, 1, kWords},
                       {"LiberationSerif-Bold.ttf", 14, 2, kDotted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " margin " + std::to_string(c.margin) + " " + c.text);
        kvtest::TextStyle style;
        style.font_path = kvtest::find_font(c.font);
        ASSERT_FALSE(style.font_path.empty());
        style.point_size = c.pt;
        const kvtest::Page line = kvtest::render_line(c.text, style, 300, c.margin);
        const std::vector<Reg> regs = Segment(line.to_image(kvtest::PixelFormat::Bit1));
        const int h = Holder(regs, line.lines()[0].box);
        EXPECT_GE(h, 0);
        if (h >= 0) {
            EXPECT_EQ(regs[size_t(h)].type, SEG_HORIZONTAL);
        }
    }
}

// The thin end of a skewed border leaves short dark scraps along the edge,
// letter-sized but running off the page, and the shadow of a page edge breaks
// into a dashed streak beside it: both are cleared with the border.
TEST(SegmentPage, DarkScrapsAlongTheEdgeAreNoText) {
    kvtest::Page page = BlankPage(1600, 1200);
    page.text_block(400, 400, {"a page whose border thins out", "into scraps at the edge"},
                    Latin(12));
    for (int i = 0; i < 4; ++i) {
        page.fill_rect(Box{1588, 600 + 40 * i, 1599, 623 + 40 * i});  // on the right edge
        page.fill_rect(Box{800 + 40 * i, 0, 815 + 40 * i, 13});       // on the top edge
    }
    // The broken shadow of a page edge a few pixels in from the image's.
    for (int i = 0; i < 10; ++i) page.fill_rect(Box{1582, 100 + 36 * i, 1593, 125 + 36 * i});
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) EXPECT_GE(Holder(regs, line.box), 0);
    for (const Reg& r : regs) {
        EXPECT_FALSE(IsText(r.type) && (r.box.right > 1500 || r.box.top < 100))
            << "text region at " << r.box.left << "," << r.box.top;
    }
}

TEST(SegmentPage, BlackFrameInsideAPaleEdgeIsNoPicture) {
    kvtest::Page page = BlankPage(1600, 1200);
    page.text_block(400, 400, {"the lid shadow rings the page", "with a pale strip outside it"},
                    Latin(12));
    // A black ring 120 pixels wide, 12 pixels in from the image edge.
    page.fill_rect(Box{12, 12, 1587, 131});
    page.fill_rect(Box{12, 1068, 1587, 1187});
    page.fill_rect(Box{12, 12, 131, 1187});
    page.fill_rect(Box{1468, 12, 1587, 1187});
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const Reg& r : regs) EXPECT_LT(Area(r.box), Area(Box{0, 0, 1599, 1199}) / 4);
    for (const auto& line : page.lines()) EXPECT_GE(Holder(regs, line.box), 0);
}

TEST(SegmentPage, PictureBesideTextLeavesTheTextLinesOut) {
    kvtest::Page page = BlankPage(1800, 1200);
    page.text_block(100, 200, {"a caption beside", "the photograph on", "the right of it"},
                    Latin(11));
    // A dithered photograph: a dense dot screen with a dark disc.
    for (int y = 150; y < 900; ++y)
        for (int x = 800; x < 1600; ++x) {
            const bool disc = (x - 1200) * (x - 1200) + (y - 500) * (y - 500) < 200 * 200;
            if (disc || ((x % 5) < 2 && (y % 5) < 2)) page.fill_rect(Box{x, y, x, y});
        }
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    bool picture = false;
    for (const Reg& r : regs)
        if (r.type == SEG_OTHER && Share(Box{900, 250, 1500, 800}, r.box) > 0.9) picture = true;
    EXPECT_TRUE(picture);
    for (const auto& line : page.lines()) {
        EXPECT_GE(Holder(regs, line.box), 0);
        for (const Reg& r : regs) EXPECT_FALSE(r.type == SEG_OTHER && Share(line.box, r.box) > 0);
    }
}

TEST(SegmentPage, ShortCaptionRightUnderADitheredPhotoIsText) {
    kvtest::Page page = BlankPage(1400, 1200);
    // Error-diffused grey: dispersed dots with a ragged rim.
    double carry = 0;
    for (int y = 200; y < 700; ++y)
        for (int x = 300; x < 1100; ++x) {
            carry += 0.3 + 0.4 * (x - 300) / 800.0;
            if (carry >= 1) {
                carry -= 1;
                page.fill_rect(Box{x, y, x, y});
            }
        }
    page.text(320, 760, "Fig. 7", Latin(10));
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    const int h = Holder(regs, page.lines()[0].box);
    ASSERT_GE(h, 0);
    EXPECT_EQ(regs[size_t(h)].type, SEG_HORIZONTAL);
    for (const Reg& r : regs)
        EXPECT_FALSE(r.type == SEG_OTHER && Share(page.lines()[0].box, r.box) > 0);
}

TEST(SegmentPage, SmallLatinLabelsAreHorizontal) {
    kvtest::Page page = BlankPage(1200, 900);
    page.text(100, 200, "Fig. 2", Latin(9));
    page.text_block(600, 300, {"Total", "net"}, Latin(9));
    page.text_block(300, 600, {"I", "l", "1"}, Latin(12), 1.1);  // narrow letters stacked
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    ASSERT_FALSE(regs.empty());
    for (const Reg& r : regs) EXPECT_NE(r.type, SEG_VERTICAL);
}

TEST(SegmentPage, DotsAndSpecksStackedCloseAreNoVerticalText) {
    // A receipt's dotted box round a few Latin lines, and a patch of speckle:
    // the dots stand closer one under another than side by side, as the
    // characters of a vertical column do, but are far smaller than a letter.
    kvtest::Page page = BlankPage(1400, 1200);
    page.text_block(260, 300, {"GST Summary   Amount   Tax", "SR @ A    11.32    0.68"}, Latin(10));
    // Dashes a quarter of a letter high, a few pixels apart.
    for (int y = 200; y <= 520; y += 12) {
        page.fill_rect({220, y, 225, y + 7});
        page.fill_rect({1000, y, 1005, y + 7});
    }
    for (int x = 220; x <= 1000; x += 12) page.fill_rect({x, 200, x + 7, 205});
    // Specks down the margin, a few pixels apart, wandering across.
    uint32_t seed = 7;
    for (int y = 700; y < 900; y += 12) {
        seed = seed * 1103515245u + 12345u;
        const int x = 120 + int(seed >> 16) % 8;
        page.fill_rect({x, y, x + 5, y + 5});
    }
    page.text_block(260, 960,
                    {"Thank you for shopping with us. Goods sold are not",
                     "returnable. Please keep this receipt for exchange.",
                     "Open daily from nine in the morning to ten at night."},
                    Latin(10));
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    ASSERT_FALSE(regs.empty());
    for (const Reg& r : regs)
        EXPECT_NE(r.type, SEG_VERTICAL)
            << r.box.left << "," << r.box.top << " " << r.box.right << "," << r.box.bottom;
}

TEST(SegmentPage, LatinWordsRunTogetherAreNoVerticalText) {
    // A dot-matrix header whose letters run together: each word is one
    // shape, some also run into the word below, and the lines are set closer
    // than the words. Each shape's nearest neighbour is the one below, as in
    // a vertical column, and the joined ones are near square, but the shapes
    // are as wide as words where a character is no wider than tall.
    kvtest::Page page = BlankPage(1400, 1100);
    auto word = [&](int x, int y, int w, int h) {  // strokes on a baseline, one shape
        page.fill_rect({x, y + h - 4, x + w - 1, y + h - 1});
        for (int s = x; s + 4 <= x + w; s += 8) page.fill_rect({s, y, s + 3, y + h - 1});
    };
    constexpr int kPitch = 43, kLine = 29;  // a word height and a 14-pixel gap
    for (int row = 0; row < 6; ++row) {
        const int y = 200 + row * kPitch;
        word(200, y, 60, kLine);
        if (row % 2 == 0) {  // two words run into one, a line and the next
            word(300, y, 60, kPitch + kLine);
            word(400, y, 60, kPitch + kLine);
        }
        word(500, y, 30, kLine);
    }
    page.text_block(200, 700,
                    {"Thank you for shopping with us. Goods sold are not",
                     "returnable. Please keep this receipt for exchange."},
                    Latin(10));
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    ASSERT_FALSE(regs.empty());
    for (const Reg& r : regs)
        EXPECT_NE(r.type, SEG_VERTICAL)
            << r.box.left << "," << r.box.top << " " << r.box.right << "," << r.box.bottom;
}

TEST(SegmentPage, VerticalCharactersRunTogetherStayVertical) {
    // Heavy vertical print whose characters run into the next down the
    // column: the shapes grow taller than wide, never as wide as words.
    kvtest::Page page = BlankPage(1400, 1100);
    auto character = [&](int x, int y, int w, int h) {  // a frame with a cross, one shape
        page.fill_rect({x, y, x + w - 1, y + 3});
        page.fill_rect({x, y + h - 4, x + w - 1, y + h - 1});
        page.fill_rect({x, y, x + 3, y + h - 1});
        page.fill_rect({x + w - 4, y, x + w - 1, y + h - 1});
        page.fill_rect({x + w / 2 - 2, y, x + w / 2 + 1, y + h - 1});
        page.fill_rect({x, y + h / 2 - 2, x + w - 1, y + h / 2 + 1});
    };
    constexpr int kPitch = 38, kSize = 30;  // an 8-pixel gap down, 20 across
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k < 8; ++k) {
            const int x = 900 - c * 50, y = 200 + k * kPitch;
            if (c % 2 == 0)
                character(x, y, kSize, kSize);
            else if (k % 2 == 0)  // two characters run into one
                character(x, y, kSize, kPitch + kSize);
        }
    page.text_block(200, 700,
                    {"Thank you for shopping with us. Goods sold are not",
                     "returnable. Please keep this receipt for exchange."},
                    Latin(10));
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    int vertical = 0;
    for (const Reg& r : regs)
        if (r.box.top < 600) {
            EXPECT_EQ(r.type, SEG_VERTICAL) << r.box.left << "," << r.box.top;
            vertical += r.type == SEG_VERTICAL;
        }
    EXPECT_GT(vertical, 0);
}

TEST(SegmentPage, SameInputGivesTheSameList) {
    ScanOptions scan;
    scan.skew_degrees = 2;
    scan.speckle = 0.003;
    scan.border_left = 80;
    const SynthPage page = pageseg_testing::MakePage(Layout::TwoColumns, scan, 6, 8);
    const std::vector<Reg> a = Segment(page.image), b = Segment(page.image);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(a[i].box.left, b[i].box.left);
        EXPECT_EQ(a[i].box.top, b[i].box.top);
        EXPECT_EQ(a[i].box.right, b[i].box.right);
        EXPECT_EQ(a[i].box.bottom, b[i].box.bottom);
    }
}

TEST(SegmentPage, RunningFooterComesLast) {
    ScanOptions scan;
    const SynthPage page = pageseg_testing::MakePage(Layout::ThreeColumns, scan);
    const std::vector<Reg> regs = Segment(page.image);
    // The footer is the last text block the layout placed.
    int footer_block = -1;
    for (size_t i = 0; i < page.blocks.size(); ++i)
        if (page.blocks[i].kind == TruthKind::Text) footer_block = int(i);
    ASSERT_GE(footer_block, 0);
    const int h = Holder(regs, page.lines[size_t(page.blocks[size_t(footer_block)].lines[0])]);
    ASSERT_GE(h, 0);
    for (size_t i = size_t(h) + 1; i < regs.size(); ++i) EXPECT_FALSE(IsText(regs[i].type));
}

}  // namespace

TEST(SegmentPage, VerticalColumnsOnAGridKeepTheirMarks) {
    // Four columns of ten characters, wide apart: the characters line up
    // across the columns as they would in rows, and the comma, the full stops
    // and 一 are too small or too flat to vote on their own; the bar over 示
    // at the head of a column stands apart from the rest of it.
    struct Case {
        std::string font;
        int face;
        std::vector<std::string> columns;
    };
    const Case cases[] = {
        {kvtest::cjk_song_font(),
         0,
         {"妈妈做的饭菜又好吃又", "有营养。科学家们发现", "了一种新的治疗方法。",
          "这条路很长，我们走了"}},
        {kvtest::find_font("NotoSerifCJK-Regular.ttc"),
         2,
         {"秋天的时候，树叶变黄", "，慢慢落下来。他说的", "话很有道理，大家都表",
          "示同意。市场上的水果"}},
    };
    for (const Case& c : cases) {
        kvtest::Page page = BlankPage(1400, 1000);
        kvtest::TextStyle style;
        style.font_path = c.font;
        style.face_index = c.face;
        style.point_size = 14;
        style.vertical = true;
        page.text_block(300, 150, c.columns, style, 2.5);
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        const auto& columns = page.lines();
        ASSERT_EQ(columns.size(), 4u);
        ASSERT_EQ(regs.size(), columns.size()) << c.columns[0];
        for (size_t i = 0; i < regs.size(); ++i) {
            EXPECT_EQ(regs[i].type, SEG_VERTICAL);
            // The first column drawn is the rightmost, and is read first.
            EXPECT_EQ(Share(columns[i].box, regs[i].box), 1.0) << c.columns[i];
        }
    }
}

TEST(SegmentPage, BrokenFrameRoundTheTextIsNoPicture) {
    kvtest::Page page = BlankPage(1600, 1400);
    page.text_block(250, 300,
                    {"an old book page has a thin frame", "ruled round its text, and the scan",
                     "breaks the frame into pieces"},
                    Latin(12));
    // Two-pixel rules, broken at the middle of each side.
    page.fill_rect(Box{100, 150, 760, 151});
    page.fill_rect(Box{790, 150, 1500, 151});
    page.fill_rect(Box{100, 1250, 1500, 1251});
    page.fill_rect(Box{100, 150, 101, 690});
    page.fill_rect(Box{100, 720, 101, 1251});
    page.fill_rect(Box{1499, 150, 1500, 1251});
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) {
        EXPECT_GE(Holder(regs, line.box), 0);
        for (const Reg& r : regs) EXPECT_FALSE(r.type == SEG_OTHER && Share(line.box, r.box) > 0);
    }
}

TEST(SegmentPage, WideWordSpacesOfJustifiedLinesStayInTheLine) {
    // Spaces three letters wide at different places in each line: no white
    // column runs down through them.
    kvtest::Page page = BlankPage(1800, 1000);
    page.text_block(150, 200,
                    {"the first   line of the paragraph is set wide", "and the second line",
                     "is set   wide in another place   as well", "so that no gutter opens",
                     "between   the words of this block of text"},
                    Latin(12));
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    ASSERT_EQ(page.lines().size(), 5u);
    const int first = Holder(regs, page.lines()[0].box);
    ASSERT_GE(first, 0);
    for (const auto& line : page.lines()) EXPECT_EQ(Holder(regs, line.box), first);
}

TEST(SegmentPage, SkewedVerticalGridHasNoHorizontalRows) {
    // Sixteen columns a little apart, turned by a degree: a row of
    // characters across them votes vertical though the turn leaves its
    // characters in narrow pieces.
    kvtest::Page page = BlankPage(1900, 1700);
    kvtest::TextStyle style;
    style.font_path = kvtest::cjk_song_font();
    style.point_size = 14;
    style.vertical = true;
    const std::string text =
        "秋天的时候树叶变黄慢慢落下来他说的话很有道理大家都表示同意市场上的水果";
    std::vector<std::string> columns;
    for (int c = 0; c < 16; ++c) {
        std::string col;
        for (int k = 0; k < 20; ++k) {
            const size_t at = size_t((c * 7 + k) % 35) * 3;  // three bytes a character
            col += text.substr(at, 3);
        }
        columns.push_back(col);
    }
    page.text_block(150, 150, columns, style, 1.4);
    page.rotate(1.0);
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    ASSERT_FALSE(regs.empty());
    for (const Reg& r : regs)
        EXPECT_EQ(r.type, SEG_VERTICAL)
            << r.box.left << "," << r.box.top << " " << r.box.right << "," << r.box.bottom;
}

TEST(SegmentPage, SentenceSpacesOfTightBoldLinesStayInTheLine) {
    // Bold print set close, as in old books: the letters touch, the next
    // line stands nearer than the next word, and the spaces after full stops
    // are wider still.
    for (const double leading : {1.0, 1.2}) {
        kvtest::Page page = BlankPage(1800, 1000);
        kvtest::TextStyle style = Latin(12);
        style.font_path = kvtest::find_font("LiberationSerif-Bold.ttf");
        style.letter_spacing = -1;
        page.text_block(150, 200,
                        {"I assure you the powers are on our side.    There is noth-",
                         "ing like the night and the dark. You are a wicked",
                         "woman, Mary, said the old priest sorrowfully, and God",
                         "will punish you one day.    See you, I am going home",
                         "you go home too.    You may go home if you like, said"},
                        style, leading);
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        ASSERT_EQ(regs.size(), 1u) << "leading " << leading;
        EXPECT_EQ(regs[0].type, SEG_HORIZONTAL);
        for (const auto& line : page.lines()) EXPECT_EQ(Holder(regs, line.box), 0);
    }
}

TEST(SegmentPage, CloselySetBookPageIsHorizontalText) {
    // A page of an old book set close in heavy type: the letters of a word
    // touch, the next line stands nearer than the next word, and many lines
    // start with a short word. Its words must not join into one "character"
    // many lines high, which with the short words around it votes the page
    // vertical.
    const std::vector<std::string> text = {"as the bottom rested on the arm of a weighted lever.",
                                           "It looked very gloomy inside but the children were de-",
                                           "to go on.  They then found that there was just room",
                                           "in the stairs and that there would have been room for",
                                           "a big man to manage it without much difficulty.  There",
                                           "of cobwebs and once or twice their light threatened",
                                           "on the way; but at last they reached the bottom, all",
                                           "up on hands and knees the whole way.  There they went",
                                           "so far along a long narrow passage, in the thick wall"};
    std::vector<std::string> lines;
    for (int k = 0; k < 4; ++k) lines.insert(lines.end(), text.begin(), text.end());
    for (const double leading : {0.9, 0.95}) {
        kvtest::Page page = BlankPage(1300, 2200);
        kvtest::TextStyle style = Latin(12);
        style.font_path = kvtest::find_font("LiberationSerif-Bold.ttf");
        style.letter_spacing = -1;
        page.text_block(90, 150, lines, style, leading);
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        for (const Reg& r : regs) EXPECT_NE(r.type, SEG_VERTICAL) << "leading " << leading;
        const int first = Holder(regs, page.lines()[0].box);
        ASSERT_GE(first, 0) << "leading " << leading;
        EXPECT_EQ(regs[size_t(first)].type, SEG_HORIZONTAL) << "leading " << leading;
        for (const auto& line : page.lines())
            EXPECT_EQ(Holder(regs, line.box), first) << "leading " << leading;
    }
}

TEST(SegmentPage, NoLineIsInTwoTextRegions) {
    // A paragraph's short last line, then two lines whose word spaces line
    // up under its empty end: a white column runs down them and cuts off
    // their right ends, which still lie in the box of the block around them.
    // That box is read whole, so a region of their own reads them twice.
    for (const int gap : {30, 45, 60}) {
        kvtest::Page page = BlankPage(1800, 1400);
        const kvtest::TextStyle style = Latin(12);
        page.text_block(150, 200,
                        {"the king looked up from his book and asked the dwarf once more what",
                         "the men had said."},
                        style);
        const int top = page.lines().back().box.bottom + 12;
        page.text_block(
            150, top, {"Remind me of the second dream", "considered remarkable, said the"}, style);
        const int right = std::max(page.lines()[2].box.right, page.lines()[3].box.right) + gap;
        page.text_block(right, top, {"that was", "King. And"}, style);
        const int below = page.lines().back().box.bottom + 12;
        page.text_block(150, below,
                        {"the dwarf said that the second dream was the dream of the seven cows",
                         "of the river and of the ears of corn that grew up on a single stalk",
                         "and the king said that he would think about it until the morning"},
                        style);
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        for (const auto& line : page.lines()) {
            int holders = 0;
            for (const Reg& r : regs)
                if (IsText(r.type) && pageseg_testing::Share(line.box, r.box) >= kCovered)
                    ++holders;
            EXPECT_EQ(holders, 1) << "gap " << gap << ", line at " << line.box.left << ","
                                  << line.box.top;
        }
    }
}

TEST(SegmentPage, TextRegionsOfASkewedPageDoNotOverlap) {
    // The rectangles of blocks found on the levelled page, turned back onto
    // the skewed one, reach over their neighbours by the lines' drift across
    // their width: each would be read with the nearest line of the other in
    // pieces. Every line stays with one region all the same.
    for (const double skew : {-2.0, -1.5, 1.5, 2.0}) {
        ScanOptions scan;
        scan.skew_degrees = skew;
        for (const Layout layout : {Layout::OneColumn, Layout::TwoColumns}) {
            const SynthPage page = pageseg_testing::MakePage(layout, scan);
            const std::vector<Reg> regs = Segment(page.image);
            for (size_t i = 0; i < regs.size(); ++i)
                for (size_t k = i + 1; k < regs.size(); ++k) {
                    if (!IsText(regs[i].type) || !IsText(regs[k].type)) continue;
                    const Box& a = regs[i].box;
                    const Box& b = regs[k].box;
                    EXPECT_TRUE(a.right < b.left || b.right < a.left || a.bottom < b.top ||
                                b.bottom < a.top)
                        << pageseg_testing::LayoutName(layout) << " skew " << skew << ": " << a.left
                        << "," << a.top << " and " << b.left << "," << b.top;
                }
            for (const Box& line : page.lines)
                EXPECT_GE(Holder(regs, line), 0) << pageseg_testing::LayoutName(layout) << " skew "
                                                 << skew << ": " << line.left << "," << line.top;
        }
    }
}

TEST(SegmentPage, EndRowsOfABlurredVerticalGridStayInTheColumns) {
    // A full page of columns set close: the last row votes across, having
    // nothing below, and outvotes the row before it; in a face whose
    // characters blur into pieces the rows measure a little larger or
    // smaller than the columns. Neither are lines across the columns.
    const std::string text =
        "秋天的时候，树叶变黄，慢慢落下来。他说的话很有道理，大家都表示同意。市场上的水果很新鲜，"
        "妈妈做的饭菜又好吃又有营养。科学家们发现了一种新的治疗方法。这条路很长，我们走了两个小时才"
        "到。";
    const size_t chars = text.size() / 3;  // three bytes a character
    const struct {
        std::string font;
        int face;
    } faces[] = {{kvtest::find_font("NotoSerifCJK-Regular.ttc"), 2}, {kvtest::cjk_song_font(), 0}};
    for (const auto& f : faces) {
        kvtest::Page page = BlankPage(2480, 3508);
        kvtest::TextStyle style;
        style.font_path = f.font;
        style.face_index = f.face;
        style.point_size = 14;
        style.vertical = true;
        std::vector<std::string> columns;
        for (size_t c = 0, at = 0; c < 24; ++c) {
            std::string column;
            for (int k = 0; k < 48; ++k, ++at) column += text.substr((at % chars) * 3, 3);
            columns.push_back(column);
        }
        page.text_block(300, 350, columns, style, 1.4);
        page.blur(1);
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        ASSERT_FALSE(regs.empty());
        // The lower half of the page, where the columns end.
        for (const Reg& r : regs) {
            if (r.box.top <= page.height() / 2) continue;
            EXPECT_EQ(r.type, SEG_VERTICAL) << f.font << " " << r.box.left << "," << r.box.top;
        }
    }
}

// The last rows of columns under a title, their marks in vertical form set
// in their own cells. The small marks break the rows into blocks of unequal
// width: the last rows meet several of them side by side, none spanning the
// rows alone, and the head of a column can stand apart from its foot.
kvtest::Page RaggedVerticalGrid() {
    const std::vector<std::string> columns = {"康\uFE12老师问\uFE13\uFE41你们读过\uFE3D",
                                              "花都开了\uFE10非常美丽\uFE12孩子",
                                              "究\uFE12他把信放进信封里\uFE10贴",
                                              "月一日起开始实行\uFE12报纸上",
                                              "\uFE12他买了苹果\uFE11香蕉\uFE11橘子",
                                              "讲\uFE10积极回答老师的问题\uFE12",
                                              "我们的目标是建设一个富强",
                                              "得了很好的成绩\uFE12图书馆里",
                                              "上的风很大\uFE10渔船都回到了",
                                              "\uFE12这条路很长\uFE10我们走了两",
                                              "远处的山和田野\uFE12电影院今",
                                              "分成三组\uFE10分别完成不同的",
                                              "表示同意\uFE12市场上的水果和",
                                              "的街道上看见了许多人\uFE12他",
                                              "起去公园散步\uFE12这本书介绍",
                                              "\uFE41春眠不觉晓\uFE42是一句有名",
                                              "张纸上\uFE10交给老师\uFE12城市里",
                                              "交流\uFE12小明喜欢读书\uFE10也喜",
                                              "欢画画和唱歌\uFE12"};
    kvtest::Page page = BlankPage(2480, 1400);
    kvtest::TextStyle style;
    style.font_path = kvtest::find_font("NotoSansCJK-Regular.ttc");
    style.face_index = 2;
    style.point_size = 14;
    kvtest::TextStyle title = style;
    title.point_size = 22.4;
    page.text(916, 443, "城市生活的变化", title);
    style.vertical = true;
    // Cell by cell (every character three bytes), an em apart down the
    // column; the columns 93 pixels (1.6 em) apart, read from the right.
    const double em = 14 * 300 / 72.0;
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t k = 0; 3 * k < columns[c].size(); ++k)
            page.text(2174 - int(c) * 93, int(std::lround(555 + k * em)),
                      columns[c].substr(3 * k, 3), style);
    return page;
}

TEST(SegmentPage, RaggedFootOfAVerticalGridStaysInTheColumns) {
    // The rows are no lines across the columns.
    const std::vector<Reg> regs = Segment(RaggedVerticalGrid().to_image(kvtest::PixelFormat::Bit1));
    ASSERT_FALSE(regs.empty());
    for (const Reg& r : regs) {
        if (r.box.top <= 560) continue;
        EXPECT_EQ(r.type, SEG_VERTICAL) << r.box.left << "," << r.box.top;
    }
}

TEST(SegmentPage, NoVerticalRegionLiesInsideAnother) {
    // The recogniser reads all a region's box holds: a column's head handed
    // out on its own inside the region of its foot would be read twice.
    const std::vector<Reg> regs = Segment(RaggedVerticalGrid().to_image(kvtest::PixelFormat::Bit1));
    for (size_t i = 0; i < regs.size(); ++i)
        for (size_t k = 0; k < regs.size(); ++k)
            if (i != k && regs[i].type == SEG_VERTICAL && regs[k].type == SEG_VERTICAL) {
                EXPECT_LT(Share(regs[i].box, regs[k].box), 0.75)
                    << regs[i].box.left << "," << regs[i].box.top << " in " << regs[k].box.left
                    << "," << regs[k].box.top;
            }
}

// Whether every column lies whole in one vertical region, one region each.
void ExpectColumnsWhole(const std::vector<Reg>& regs, const std::vector<kvtest::LineTruth>& columns,
                        const std::string& what) {
    for (const auto& column : columns) {
        int holders = 0;
        for (const Reg& r : regs) {
            EXPECT_FALSE(r.type != SEG_VERTICAL && Share(column.box, r.box) > 0)
                << what << " " << r.box.left << "," << r.box.top;
            holders += r.type == SEG_VERTICAL && Share(column.box, r.box) == 1.0;
        }
        EXPECT_EQ(holders, 1) << what << " column at " << column.box.left;
    }
}

TEST(SegmentPage, ColonInAVerticalColumnKeepsTheColumnWhole) {
    // A colon fills a character's cell with two dots too small for glyphs;
    // the gap round them is wider than the gap between characters, and a
    // cut there would leave the dots between two regions, unread. The first
    // column runs on below the others, so its foot joins none of them.
    kvtest::Page page = BlankPage(1200, 1600);
    kvtest::TextStyle style;
    style.font_path = kvtest::find_font("NotoSerifCJK-Regular.ttc");
    style.face_index = 2;
    style.point_size = 12;
    style.vertical = true;
    page.text_block(300, 150,
                    {"我们的目标是建设一个老师问\uFE13\uFE41你们读过这本书和那本书吗",
                     "大家说\uFE13我们都读", "妈妈做的饭菜又好吃", "他回答\uFE13没有读过\uFE12"},
                    style, 1.5);
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    ExpectColumnsWhole(regs, page.lines(), "colon");
}

TEST(SegmentPage, MarksEndingNeighbouringColumnsStayInTheirColumns) {
    // Columns set close that end level, each in a full stop or a comma: the
    // marks, flat and small, line up across the columns' feet into a row of
    // their own, which is no horizontal text.
    for (const double pitch : {1.3, 1.6}) {
        kvtest::Page page = BlankPage(1200, 1000);
        kvtest::TextStyle style;
        style.font_path = kvtest::cjk_song_font();
        style.point_size = 14;
        style.vertical = true;
        page.text_block(300, 150,
                        {"妈妈做的饭菜又好吃。", "这条路很长我们走了，", "科学家们发现了一种。",
                         "市场上的水果很新鲜，", "他说的话很有道理。"},
                        style, pitch);
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        ExpectColumnsWhole(regs, page.lines(), "pitch " + std::to_string(pitch));
    }
}

TEST(SegmentPage, SmallPrintOverVerticalColumnsStaysHorizontal) {
    // A fax header in small capitals just over columns of large characters:
    // its letters are as flat against the columns' characters as marks, but
    // it is a line of many letters, not a mark a column.
    kvtest::Page page = BlankPage(1400, 1000);
    kvtest::TextStyle header = Latin(6);
    header.font_path = kvtest::latin_sans_font();
    page.text(320, 160, "JAN 19 96 05:27PM RB RESEARCH", header);
    kvtest::TextStyle style;
    style.font_path = kvtest::cjk_song_font();
    style.point_size = 16;
    style.vertical = true;
    page.text_block(300, 175,
                    {"妈妈做的饭菜又好吃。", "这条路很长我们走了，", "科学家们发现了一种。",
                     "市场上的水果很新鲜，", "他说的话很有道理。"},
                    style, 1.6);
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    const int h = Holder(regs, page.lines()[0].box);
    ASSERT_GE(h, 0);
    EXPECT_EQ(regs[size_t(h)].type, SEG_HORIZONTAL);
    const std::vector<kvtest::LineTruth> columns(page.lines().begin() + 1, page.lines().end());
    ExpectColumnsWhole(regs, columns, "under a header");
}

TEST(SegmentPage, BlurredColumnWhoseCharactersTouchIsText) {
    // A heavy run set tight in one of the columns, blurred at 200 dpi: its
    // characters run into each other in a dense shape many text heights tall
    // and a character wide, made of strokes across, not the solid ink of a
    // bar.
    kvtest::Page page(900, 900, 200);
    kvtest::TextStyle style;
    style.font_path = kvtest::find_font("NotoSansCJK-Regular.ttc");
    style.face_index = 2;
    style.point_size = 12;
    style.vertical = true;
    const std::vector<std::string> columns = {
        "今晚放映一部非常有名的影片", "同学们分成三组分别完成不同", "老人坐在门口看着远处的山",
        "这条路很长我们走了两个小时"};
    page.text_block(200, 100, columns, style, 1.8);
    kvtest::TextStyle heavy = style;
    heavy.font_path = kvtest::find_font("NotoSansCJK-Bold.ttc");
    heavy.letter_spacing = -4;
    const int x =
        page.lines()[3].box.left - 2 * (page.lines()[2].box.left - page.lines()[3].box.left);
    for (const int shift : {0, 1}) page.text(x + shift, 100, "映一部非常有名的影", heavy);
    page.blur(1);
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const Reg& r : regs) EXPECT_NE(r.type, SEG_OTHER) << r.box.left << "," << r.box.top;
    std::vector<kvtest::LineTruth> drawn(page.lines().begin(), page.lines().begin() + 5);
    ExpectColumnsWhole(regs, drawn, "touching");
}

TEST(SegmentPage, WordsInHeavyTypeAreText) {
    // Capitals of a heavy face set tight, as the labels of a form, drawn
    // again two pixels to the right as a dark copy thickens them: the
    // letters of each word touch and their ink is dense, but it is made of
    // strokes, not the solid ink of a bar (which the rule at the foot is).
    // The last label is underlined, its rule touching the letters; the
    // lower-case text under them sets the text height.
    kvtest::Page page = BlankPage(1600, 1100);
    kvtest::TextStyle style = Latin(14);
    style.font_path = kvtest::find_font("LiberationSans-Bold.ttf");
    style.letter_spacing = -4;
    const std::vector<std::string> labels = {
        "CONSUMER OFFER:", "DISPLAY BRANDS:", "DISPLAY AGREEMENT:"};
    for (const int shift : {0, 2}) page.text_block(200 + shift, 250, labels, style, 1.6);
    const Box last = page.lines()[2].box;
    page.fill_rect(Box{last.left, last.bottom + 1, last.right + 2, last.bottom + 4});
    page.text_block(200, 560,
                    {"the representative will supply all display materials and",
                     "assemble the display, which is placed on a self-service",
                     "basis for a two-week period in every store named here"},
                    Latin(11));
    page.rule(200, 1000, 1400, 1000, 3);
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) {
        EXPECT_GE(Holder(regs, line.box), 0) << line.box.top;
        for (const Reg& r : regs)
            EXPECT_FALSE(r.type == SEG_OTHER && Share(line.box, r.box) > kOverText) << line.box.top;
    }
    EXPECT_EQ(
        std::count_if(regs.begin(), regs.end(), [](const Reg& r) { return r.type == SEG_OTHER; }),
        1);
}

TEST(SegmentPage, HeavyHeadlineWordsAtALowResolutionAreText) {
    // A headline in a heavy face at 200 dpi over a column of small print:
    // the letters of some words run together into dense shapes many text
    // heights wide and several high, with strokes thick against the body's
    // letters. Each stands on the headline's base line beside letters of its
    // own height; a photo does not.
    kvtest::Page page(1300, 900, 200);
    kvtest::TextStyle style = Latin(26);
    style.font_path = kvtest::find_font("LiberationSans-Bold.ttf");
    style.letter_spacing = -2;
    page.text(100, 150, "number for feeds sensors", style);
    const Box headline = page.lines()[0].box;
    page.text_block(100, 220,
                    {"the representative will supply all display materials and",
                     "assemble the display, which is placed on a self-service",
                     "basis for a two-week period in every store named here",
                     "and the stores are paid for the space at the usual rate"},
                    Latin(12));
    page.fill_rect(Box{900, 400, 1150, 520});
    page.blur(1);
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    EXPECT_GE(Holder(regs, headline), 0);
    int photos = 0;
    for (const Reg& r : regs) {
        EXPECT_FALSE(r.type == SEG_OTHER && Share(headline, r.box) > 0)
            << r.box.left << "," << r.box.top;
        photos += r.type == SEG_OTHER && Share(Box{900, 400, 1150, 520}, r.box) > 0.9;
    }
    EXPECT_EQ(photos, 1);
}

TEST(SegmentPage, DotsOfAShadowDoNotSetTheTextSize) {
    // The shadow of a page edge, dithered into round dots that outnumber
    // the letters: measured by the dots, every letter would be a picture.
    kvtest::Page page = BlankPage(1600, 1400);
    for (int y = 20; y < 1380; y += 14)
        for (int x = 10 + (y / 14) % 2 * 7; x < 360; x += 14)
            page.fill_rect(Box{x, y, x + 7, y + 7});
    page.text_block(
        600, 300,
        {"a receipt scanned beside", "the shadow of its edge", "keeps its text", "TOTAL 12.50"},
        Latin(12));
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) {
        EXPECT_GE(Holder(regs, line.box), 0) << line.box.top;
        for (const Reg& r : regs)
            EXPECT_FALSE(r.type == SEG_OTHER && Share(line.box, r.box) > kOverText) << line.box.top;
    }
}

TEST(SegmentPage, TextInTheBoxesOfAFormIsRead) {
    // A form's ruling drawn as one shape: rules across, a margin rule down
    // the left, dividers between label and field in some rows only, the right
    // side open (so no table), and a label whose first letter touches the
    // rule above it. The boxes' text is text, with nothing set aside over it.
    kvtest::Page page = BlankPage(1700, 1300);
    const int left = 150, right = 1550, tops[] = {200, 330, 460, 590, 720, 850};
    for (const int y : tops) page.rule(left, y, right, y, 4);
    page.rule(left, tops[0], left, tops[5], 4);
    for (int r = 0; r < 3; ++r) page.rule(700, tops[r], 700, tops[r + 1], 4);
    const kvtest::TextStyle style = Latin(12);
    const char* labels[] = {"Requested by", "Department", "Phone number"};
    const char* fields[] = {"Karl Hutchison", "Sales and Service", "7970 extension"};
    for (int r = 0; r < 3; ++r) {
        page.text(left + 30, tops[r] + 85, labels[r], style);
        page.text(730, tops[r] + 85, fields[r], style);
    }
    page.text(left + 30, tops[3] + 85, "Please run the job for the three brands", style);
    page.text(left + 30, tops[4] + 85, "and place the output in the same folder", style);
    const Box touching = page.lines()[0].box;
    page.rule(touching.left + 2, tops[0], touching.left + 2, touching.top + 4, 3);
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) {
        EXPECT_GE(Holder(regs, line.box), 0) << line.box.top;
        for (const Reg& r : regs)
            EXPECT_FALSE(r.type == SEG_OTHER && Share(line.box, r.box) > kOverText) << line.box.top;
    }
}

TEST(SegmentPage, TextBetweenThickSlantedRulesIsRead) {
    // Comment fields of a form, closely ruled off by thick rules that slant
    // a little (a skewed scan, enlarged): each rule is denser and taller
    // than a thin rule but no thicker than a letter. The fields' text
    // between them stays text.
    kvtest::Page page = BlankPage(1800, 1000);
    const int left = 300, right = 1700, pitch = 75, top = 300;
    for (int k = 0; k < 4; ++k)
        for (int x = left; x <= right; ++x) {
            const int y = top + k * pitch + 10 * (x - left) / (right - left);
            page.fill_rect(Box{x, y, x, y + 7});
        }
    const kvtest::TextStyle style = Latin(10);
    const char* labels[] = {"Scorching", "Cratering", "Comments"};
    const char* fields[] = {"Insignificant.", "None to insignificant.",
                            "Excellent appearance (18 holes)."};
    for (int k = 0; k < 3; ++k) {
        page.text(60, top + k * pitch + 55, labels[k], style);
        page.text(left + 40, top + k * pitch + 55, fields[k], style);
    }
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) {
        EXPECT_GE(Holder(regs, line.box), 0) << line.box.top;
        for (const Reg& r : regs)
            EXPECT_FALSE(r.type == SEG_OTHER && Share(line.box, r.box) > kOverText) << line.box.top;
    }
}

TEST(SegmentPage, FramedDrawingIsAPictureBesideItsCaption) {
    // A map in a heavy frame: a river winds from one side of the frame to
    // the other, and its names stand among the lines. The frame holds no
    // rule of its own, so it is no form's ruling: the drawing is set aside
    // whole and only the caption under it is text.
    kvtest::Page page = BlankPage(1600, 1300);
    const Box frame{300, 200, 1300, 900};
    page.rule(frame.left, frame.top, frame.right, frame.top, 20);
    page.rule(frame.left, frame.bottom, frame.right, frame.bottom, 20);
    page.rule(frame.left, frame.top, frame.left, frame.bottom, 20);
    page.rule(frame.right, frame.top, frame.right, frame.bottom, 20);
    for (int x = frame.left; x <= frame.right; ++x) {
        const int y = 550 + int(120 * std::sin((x - frame.left) / 90.0));
        page.fill_rect(Box{x, y, x + 1, y + 2});
    }
    const kvtest::TextStyle style = Latin(12);
    page.text(420, 400, "ALEPPO", style);
    page.text(800, 780, "MARASH", style);
    const Box caption = page.text(500, 990, "SCENE OF THE EVENTS IN ASIA MINOR.", style);
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    EXPECT_GE(Holder(regs, caption), 0);
    for (const Reg& r : regs)
        EXPECT_FALSE(IsText(r.type) && Share(r.box, frame) > 0.5)
            << "text region at " << r.box.left << "," << r.box.top;
}

TEST(SegmentPage, PlanWhoseWallsMeetItsThinFrameIsAPictureNotATable) {
    // A house plan in a frame of thin rules, a thin rule across it: three
    // lines cross it one way and two the other, as in a table. But its
    // thick walls run into the frame and its hatching into the walls, one
    // shape with far more ink than its rules: a drawing, whose labels are no
    // text of the page and whose caption under it is.
    kvtest::Page page = BlankPage(1600, 1400);
    const Box frame{200, 150, 1400, 1050};
    page.rule(frame.left, frame.top, frame.right, frame.top, 3);
    page.rule(frame.left, frame.bottom, frame.right, frame.bottom, 3);
    page.rule(frame.left, frame.top, frame.left, frame.bottom, 3);
    page.rule(frame.right, frame.top, frame.right, frame.bottom, 3);
    page.rule(frame.left, 600, frame.right, 600, 3);
    page.fill_rect(Box{690, frame.top, 710, frame.bottom});
    page.fill_rect(Box{frame.left, 840, 700, 860});
    // Hatching: strokes at 45 degrees, 18 px apart, from wall to wall.
    auto hatch = [&](const Box& area) {
        for (int y = area.top; y <= area.bottom; ++y)
            for (int x = area.left + (y - area.top) % 18; x <= area.right; x += 18)
                page.fill_rect(Box{x, y, std::min(x + 1, area.right), y});
    };
    hatch(Box{frame.left, frame.top, 690, 600});
    hatch(Box{710, 600, frame.right, frame.bottom});
    page.text(760, 300, "LIBRARY", Latin(9));
    page.text(300, 720, "COURT", Latin(9));
    const kvtest::TextStyle style = Latin(12);
    const Box caption[] = {page.text(300, 1180, "Plan of the house and its moat, in feet.", style),
                           page.text(300, 1250, "none of these rooms is used now", style)};
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const Box& line : caption) EXPECT_GE(Holder(regs, line), 0) << line.top;
    for (const Reg& r : regs)
        EXPECT_FALSE((IsText(r.type) || r.type == SEG_TABLE) && Share(r.box, frame) > 0.5)
            << "region of type " << r.type << " at " << r.box.left << "," << r.box.top;
}

TEST(SegmentPage, UnderlinedFieldsOfATypedFormAreHorizontal) {
    // A typed form: each label underlined, each entry typed on a long blank
    // rule, the rules crossing the descenders, and the lines close one under
    // another. Each line is then one wide shape with the letters that do not
    // touch its rule inside its box. The words are read along the lines, and
    // the text regions end with them, not with the blank rules.
    kvtest::Page page = BlankPage(2000, 1200);
    kvtest::TextStyle style;
    style.font_path = kvtest::find_font("LiberationMono-Bold.ttf");
    ASSERT_FALSE(style.font_path.empty());
    style.point_size = 11;
    const char* labels[] = {"Supply date:", "Brand type:", "Group:", "Paying agency:", "Reply by:"};
    const char* fields[] = {"July 21, 1985", "Amy Rangely", "Company Sprague", "Equity Group",
                            "Project copy"};
    for (int k = 0; k < 5; ++k) {
        const int base = 300 + 80 * k;
        const Box label = page.text(200, base, labels[k], style);
        page.rule(label.left, base + 5, label.right, base + 5, 6);
        page.text(700, base, fields[k], style);
        page.rule(label.right + 30, base + 5, 1800, base + 5, 6);
    }
    page.text_block(200, 800,
                    {"the study was cancelled before any fieldwork began, and the",
                     "funds committed to it return to the research budget"},
                    style);
    // A long dash in running text is no underlined word: its line stays whole.
    page.text(200, 1050, "1. Betsy, married \u2014\u2014\u2014 Bliss. 2. Elbridge.", Latin(12));
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) {
        const int h = Holder(regs, line.box);
        ASSERT_GE(h, 0) << line.box.top;
        EXPECT_EQ(regs[size_t(h)].type, SEG_HORIZONTAL) << line.box.left << "," << line.box.top;
        // The blank rule beyond the entry is no text to read.
        if (line.box.top < 800) {
            EXPECT_LT(regs[size_t(h)].box.right, 1500) << line.box.top;
        }
    }
}

TEST(SegmentPage, NarrowGutterBetweenJustifiedColumnsKeepsThemApart) {
    // Justified columns a word space or two apart: their stretched word
    // spaces are as wide as the gutter, but only the gutter runs straight
    // down beside the aligned left edge of a column. A scan spreads the ink
    // (blurred, then thresholded light): the gutter narrows by a pixel or
    // two against the word spaces and must still keep the columns apart.
    // Columns on leadings of their own have their lines out of step (`step`
    // px lower in every other column): in print worn thin (`worn`: its
    // hairlines gone, strokes under that many px each way from a row lost)
    // one column's letters stand beside the other's line spaces. At 15 px
    // the gutter is no wider than a word space of lines tall with their
    // extenders.
    struct Case {
        int columns, gutter;
        bool spread;
        double pt;
        int pitch, step, worn;
    };
    const char* const words[] = {"the",    "scanner", "page", "of",      "and",   "records",
                                 "light",  "paper",   "to",   "reading", "in",    "columns",
                                 "with",   "a",       "text", "line",    "is",    "archive",
                                 "office", "were",    "each", "sheet",   "feeds", "quickly"};
    const int top = 150;
    for (const Case c : {Case{2, 20, false, 11, 60, 0, 0}, Case{3, 18, true, 11, 60, 0, 0},
                         Case{2, 15, false, 11, 60, 0, 0}, Case{3, 15, false, 11, 60, 0, 0},
                         Case{2, 50, false, 20, 108, 54, 3}, Case{3, 50, false, 20, 120, 30, 3}}) {
        const kvtest::TextStyle style = Latin(c.pt);
        const int width = int(560 * c.pt / 11), space = int(12 * c.pt / 11);
        SCOPED_TRACE(testing::Message() << c.columns << " columns " << c.gutter << " px apart, "
                                        << c.step << " px out of step");
        kvtest::Page page = BlankPage(240 + c.columns * (width + c.gutter), 300 + 11 * c.pitch);
        size_t next = 0;
        std::vector<std::vector<Box>> lines(size_t(c.columns));  // word boxes of each line
        for (int col = 0; col < c.columns; ++col) {
            const int x0 = 120 + col * (width + c.gutter);
            for (int l = 0; l < 10; ++l) {
                std::vector<std::string> line;
                std::vector<int> widths;
                int used = 0;
                for (;;) {
                    const std::string w = words[next % std::size(words)];
                    const kvtest::Page one = kvtest::render_line(w, style, 300, 0);
                    const int ww = one.lines()[0].box.width() + 1;
                    if (used + ww + space * int(line.size()) > width) break;
                    line.push_back(w), widths.push_back(ww), used += ww, ++next;
                }
                const double gap = double(width - used) / double(line.size() - 1);
                double x = x0;
                Box box;
                for (size_t k = 0; k < line.size(); ++k) {
                    const Box b =
                        page.text(int(x), top + l * c.pitch + (col % 2) * c.step, line[k], style);
                    box = box.empty()
                              ? b
                              : Box{std::min(box.left, b.left), std::min(box.top, b.top),
                                    std::max(box.right, b.right), std::max(box.bottom, b.bottom)};
                    x += widths[k] + gap;
                }
                lines[size_t(col)].push_back(box);
            }
        }
        if (c.spread) page.blur(1);
        kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
        if (c.worn > 0) {
            const kvtest::Image whole = image;
            auto ink = [&](int x, int y) { return (whole.row(y)[x >> 3] >> (7 - (x & 7))) & 1; };
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    bool kept = true;
                    for (int d = -c.worn; d <= c.worn && kept; ++d)
                        kept = y + d >= 0 && y + d < image.height && ink(x, y + d);
                    if (!kept) image.row(y)[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
                }
        }
        if (c.spread)
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if (page.coverage()[size_t(y) * size_t(image.width) + size_t(x)] >= 96)
                        image.row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
        const std::vector<Reg> regs = Segment(image);
        std::vector<std::vector<int>> holders(size_t(c.columns));
        for (int col = 0; col < c.columns; ++col)
            for (const Box& line : lines[size_t(col)]) {
                const int h = Holder(regs, line);
                EXPECT_GE(h, 0) << "line at " << line.left << "," << line.top << " not whole";
                holders[size_t(col)].push_back(h);
            }
        // No region holds lines of two columns; down each column, then the next.
        for (int col = 0; col + 1 < c.columns; ++col) {
            const std::vector<int>& here = holders[size_t(col)];
            const std::vector<int>& next_col = holders[size_t(col) + 1];
            for (int h : here)
                if (h >= 0) {
                    EXPECT_EQ(std::count(next_col.begin(), next_col.end(), h), 0);
                }
            EXPECT_LT(*std::max_element(here.begin(), here.end()),
                      *std::min_element(next_col.begin(), next_col.end()));
        }
    }
}

// One line of words filling at most `width` from x; `next` walks the words.
Box WordsLine(kvtest::Page* page, int x, int baseline, int width, const kvtest::TextStyle& style,
              size_t* next) {
    const char* const words[] = {"records", "of",  "the",  "office", "were",    "kept", "in",
                                 "paper",   "and", "read", "each",   "morning", "by",   "hand"};
    std::string text;
    for (;;) {
        const std::string more = text + (text.empty() ? "" : " ") + words[*next % std::size(words)];
        if (kvtest::render_line(more, style, 300, 0).lines()[0].box.width() > width) break;
        text = more;
        ++*next;
    }
    return page->text(x, baseline, text, style);
}

// Every line lies in a text region, and no text region takes the photo in.
void ExpectLinesReadAndPhotoLeftOut(const std::vector<Reg>& regs, const std::vector<Box>& lines,
                                    const Box& photo) {
    for (const Box& line : lines) EXPECT_GE(Holder(regs, line), 0) << "line at " << line.top;
    for (const Reg& r : regs) {
        if (!IsText(r.type)) continue;
        EXPECT_LT(Area(pageseg_testing::Intersect(r.box, photo)), Area(photo) / 50)
            << "text region " << r.box.left << "," << r.box.top << " takes in the photo";
    }
}

TEST(SegmentPage, TextWrappedRoundAPhotoLeavesThePhotoOutOfItsBlocks) {
    // Full lines, then lines cut short by a photo at the column's right,
    // then full lines again: no text region may take the photo in.
    kvtest::Page page = BlankPage(1400, 1500);
    const Box photo{760, 420, 1180, 740};
    page.fill_rect(photo);
    std::vector<Box> lines;
    size_t next = 0;
    for (int l = 0; l < 16; ++l) {
        const int baseline = 200 + l * 60;
        const bool beside = baseline > photo.top && baseline - 60 < photo.bottom + 30;
        lines.push_back(WordsLine(&page, 150, baseline, beside ? 560 : 1030, Latin(11), &next));
    }
    ExpectLinesReadAndPhotoLeftOut(Segment(page.to_image(kvtest::PixelFormat::Bit1)), lines, photo);
}

TEST(SegmentPage, DropCapitalStaysWithItsParagraph) {
    // A capital three lines deep starts the paragraph; the lines beside it
    // and under it, and the capital itself, are one block of text. The
    // first line under it may be set loose, a wide word space standing
    // under the capital's gap and a little past it, which cuts that line in
    // two there: its head alone under the capital, its tail with the lines
    // beside it.
    for (const bool cut : {false, true}) {
        kvtest::Page page = BlankPage(1400, 1100);
        kvtest::TextStyle cap_style = Latin(11 * (2 * 60 / 45.8 + 0.66) / 0.66);
        const Box cap = page.text(150, 200 + 2 * 60, "W", cap_style);
        std::vector<Box> lines;
        size_t next = 0;
        for (int l = 0; l < 9; ++l) {
            const int x = l < 3 ? cap.right + 20 : 150;
            const int baseline = 200 + l * 60;
            if (cut && l == 3) {
                lines.push_back(WordsLine(&page, x, baseline, cap.right - x, Latin(11), &next));
                lines.push_back(
                    WordsLine(&page, cap.right + 80, baseline, 1100 - cap.right, Latin(11), &next));
                continue;
            }
            lines.push_back(WordsLine(&page, x, baseline, 1180 - x, Latin(11), &next));
        }
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        const int holder = HoldingRegion(regs, cap, kCovered);
        ASSERT_GE(holder, 0) << "the capital is in no text region; cut " << cut;
        for (const Box& line : lines) {
            EXPECT_EQ(Holder(regs, line), holder) << "line at " << line.top << "; cut " << cut;
        }
        for (const Reg& r : regs)
            EXPECT_FALSE(r.type == SEG_OTHER && Share(cap, r.box) > kOverText);
    }
}

TEST(SegmentPage, PhotoLevelWithAParagraphOfTheNextColumnIsNoDropCapital) {
    // A photo at the right of the first column, the text wrapping round it;
    // in the next column, a gutter away, a paragraph happens to start level
    // with the photo's top and runs on below it. The photo is no capital of
    // that paragraph: it stays out of every text region.
    kvtest::Page page = BlankPage(2000, 1500);
    const Box photo{560, 485, 900, 805};
    page.fill_rect(photo);
    // Lines of uneven length, so that no river of aligned word spaces runs
    // down a column.
    std::vector<Box> lines;
    size_t next = 0;
    for (int l = 0; l < 18; ++l) {
        const int baseline = 200 + l * 60;
        const bool beside = baseline + 20 > photo.top && baseline - 60 < photo.bottom + 30;
        lines.push_back(WordsLine(&page, 150, baseline, (beside ? 330 : 690) + (l * 37) % 60,
                                  Latin(11), &next));
    }
    for (int l = 0; l < 18; ++l) {
        if (l == 4) continue;  // a paragraph break: the next starts level with the photo
        lines.push_back(WordsLine(&page, 960, 200 + l * 60 + (l > 4 ? 20 : 0), 700 + (l * 37) % 60,
                                  Latin(11), &next));
    }
    ExpectLinesReadAndPhotoLeftOut(Segment(page.to_image(kvtest::PixelFormat::Bit1)), lines, photo);
}

TEST(SegmentPage, LabelsTouchingThePageRulingAreRead) {
    // A form ruled over most of the page, its short labels set hard against
    // the margin rule so that their first letters touch it. The ruling is
    // rules, and the letters touching it are read with their labels.
    kvtest::Page page = BlankPage(1400, 1200);
    const int left = 100, right = 1300, top = 100, bottom = 1100;
    page.rule(left, top, left, bottom, 4);
    page.rule(right, top, right, bottom, 4);
    for (int y = top; y <= bottom; y += 125) page.rule(left, y, right, y, 4);
    page.rule(500, top, 500, bottom, 4);
    const kvtest::TextStyle style = Latin(12);
    const char* labels[] = {"No.", "Date:", "By:", "Via:", "Fax:", "To:", "Re:"};
    for (int k = 0; k < 7; ++k) {
        const Box b = page.text(left + 3, top + 85 + 125 * k, labels[k], style);
        page.rule(left, (b.top + b.bottom) / 2, b.left + 1, (b.top + b.bottom) / 2, 3);
        page.text(540, top + 85 + 125 * k, "entered in the field", style);
    }
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) {
        const int h = Holder(regs, line.box);
        EXPECT_GE(h, 0) << line.box.left << "," << line.box.top;
    }
}

TEST(SegmentPage, ShortEntryOnALongBlankRuleIsText) {
    // A form's entries typed on long blank rules, each only a few letters
    // whose descenders cross the rule: the rule's long runs make the shape
    // look solid, but it is no higher than a line of type and its long runs
    // are one thin rule. The entry is read; the blank rule beyond it is not.
    kvtest::Page page = BlankPage(2000, 900);
    kvtest::TextStyle style;
    style.font_path = kvtest::find_font("LiberationMono-Regular.ttf");
    ASSERT_FALSE(style.font_path.empty());
    style.point_size = 11;
    const char* entries[] = {"Pugh", "Gray", "Yip"};
    for (int k = 0; k < 3; ++k) {
        const int base = 200 + 150 * k;
        page.text(200, base, "Name:", style);
        page.text(700, base, entries[k], style);
        page.rule(680, base + 6, 1900, base + 6, 4);
    }
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) {
        const int h = Holder(regs, line.box);
        ASSERT_GE(h, 0) << line.box.left << "," << line.box.top;
        EXPECT_EQ(regs[size_t(h)].type, SEG_HORIZONTAL) << line.box.top;
        EXPECT_LT(regs[size_t(h)].box.right, 1200) << line.box.top;
    }
}

TEST(SegmentPage, UnderlinedLabelsInsideAnOpenBorderAreRead) {
    // A form's border ruled along the top and down both sides, open below
    // (the rest broke off in the scan): an outline round the form, no table
    // and no ruling. Its labels are underlined, each rule touching the
    // letters' feet. The letters found again off their rules lie inside the
    // border's box, which holds them only as a frame does: they are read, and
    // the border is no text.
    kvtest::Page page = BlankPage(1700, 1400);
    const int left = 100, right = 1600, top = 100, foot = 1200;
    page.rule(left, top, right, top, 6);
    page.rule(left, top, left, foot, 3);
    page.rule(right, top, right, foot, 3);
    const char* labels[] = {"DESCRIPTION:", "PERSONNEL:", "SUPPLIER:", "AUTHORIZED COST:"};
    for (int k = 0; k < 4; ++k) {
        const int base = 300 + 150 * k;
        const Box label = page.text(200, base, labels[k], Latin(12));
        page.rule(label.left, label.bottom, label.right, label.bottom, 3);
        page.text(800, base, "entered by the office", Latin(12));
    }
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) {
        const int h = Holder(regs, line.box);
        ASSERT_GE(h, 0) << line.box.left << "," << line.box.top;
        EXPECT_EQ(regs[size_t(h)].type, SEG_HORIZONTAL) << line.box.top;
    }
    for (const Reg& r : regs) {
        if (!IsText(r.type)) continue;
        EXPECT_GT(r.box.top, top + 3) << r.box.left << "," << r.box.top;
        EXPECT_GT(r.box.left, left + 2) << r.box.left << "," << r.box.top;
        EXPECT_LT(r.box.right, right - 2) << r.box.right << "," << r.box.top;
    }
}

TEST(SegmentPage, TextInsideClosedFieldBoxesIsReadAsLines) {
    // Fields of a form, each a closed box round a small label and its entry
    // in large type, over the form's small print: a box is ruling, and every
    // line inside it is read whole. The last box's top rule slants and runs
    // close over its label.
    kvtest::Page page = BlankPage(1700, 1500);
    const int left = 150, right = 1550;
    const int tops[] = {150, 450, 750};
    const char* labels[] = {"BRAND/PROJECT NAME:", "MARKET(S):", "COST OR RETAIL PRICING:"};
    const char* entries[] = {"RICHLAND Kings (Soft Pack)", "World-wide Duty Free", "To be decided"};
    for (int k = 0; k < 3; ++k) {
        const Box label = page.text(left + 20, tops[k] + 60, labels[k], Latin(10));
        const bool close = k == 2;
        const int top = close ? label.top - 5 : tops[k], rise = close ? 3 : 0;
        const int bottom = tops[k] + 250;
        page.rule(left, top, right, top - rise, 3);
        page.rule(left, bottom, right, bottom, 3);
        page.rule(left, top, left, bottom, 3);
        page.rule(right, top - rise, right, bottom, 3);
        page.text(left + 20, tops[k] + 170, entries[k], Latin(24));
    }
    page.text_block(left, 1130,
                    {"the entries above are filled in by the brand manager and",
                     "checked by the planning office before the form is sent on,",
                     "and every change to them is signed and dated in the margin"},
                    Latin(10));
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) EXPECT_GE(Holder(regs, line.box), 0) << line.box.top;
}

TEST(SegmentPage, LineWhereAFrameBreaksOffStaysWhole) {
    // A book page ruled round, a rule under its running head, whose side
    // rules the scan broke off just under a line of its text: the frame's
    // shape ends at that line's base line, where the serifs stand in a row
    // like pieces of a rule. The line is read whole all the same, not cut
    // into its words.
    kvtest::Page page = BlankPage(1600, 1200);
    const int left = 150, right = 1450, top = 120;
    const std::vector<Box> lines =
        page.text_block(220, 300,
                        {"At the very first dawn of civilisation there are distinct",
                         "evidences of the use of contrivances for the reduction and",
                         "formation of the female figure among the ruins of the cities"},
                        Latin(12));
    const int foot = lines[1].bottom - 4;  // about the middle line's base line
    page.rule(left, top, right, top, 3);
    page.rule(left, top + 120, right, top + 120, 3);
    page.rule(left, top, left, foot, 3);
    page.rule(right, top, right, foot, 3);
    page.text(200, top + 80, "10", Latin(12));
    page.text(600, top + 80, "THE CORSET AND THE CRINOLINE.", Latin(12));
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const Box& line : lines) EXPECT_GE(Holder(regs, line), 0) << line.top;
}

TEST(SegmentPage, FrameOfABookPageLeavesNoScrapsOfText) {
    // A book page ruled round, with a double rule under its running head;
    // the scan has left small burrs on the frame. A frame with a rule or two
    // across is no form's ruling: its burrs are no text.
    kvtest::Page page = BlankPage(1600, 2000);
    const int left = 100, right = 1500, top = 100, bottom = 1900;
    page.rule(left, top, right, top, 3);
    page.rule(left, bottom, right, bottom, 3);
    page.rule(left, top, left, bottom, 3);
    page.rule(right, top, right, bottom, 3);
    page.rule(left, 260, right, 260, 4);
    page.rule(left, 272, right, 272, 2);
    for (int k = 0; k < 6; ++k) {
        page.fill_rect(Box{left - 8, 500 + 230 * k, left - 1, 530 + 230 * k});
        page.fill_rect(Box{right + 1, 400 + 230 * k, right + 8, 425 + 230 * k});
    }
    const kvtest::TextStyle style = Latin(12);
    page.text(600, 220, "THE CORSET AND THE CRINOLINE.", style);
    page.text_block(200, 350,
                    {"which, by their strong pressure, prevent the expansion of",
                     "the chest; this corset also confines the bust from the",
                     "collar-bones to the waist by means of a cord which passes",
                     "through leather rings. They even wear it during the night."},
                    style);
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    for (const auto& line : page.lines()) EXPECT_GE(Holder(regs, line.box), 0) << line.box.top;
    for (const Reg& r : regs) {
        if (!IsText(r.type)) continue;
        bool holds_text = false;
        for (const auto& line : page.lines()) holds_text |= Share(line.box, r.box) > 0;
        EXPECT_TRUE(holds_text) << "text region at " << r.box.left << "," << r.box.top;
    }
}

TEST(SegmentPage, TwoPhotosAGutterApartLeaveTheTextBetweenThemOut) {
    // A photo heads the right column; another, in the left column, starts a
    // gutter's width from its lower corner, under the left column's text.
    // Each photo is set aside on its own: the box round both would cover
    // that text.
    for (const bool screened : {false, true}) {
        SCOPED_TRACE(screened ? "screened photos" : "solid photos");
        kvtest::Page page = BlankPage(1400, 1100);
        const Box right{740, 300, 1180, 700}, left{150, 690, 710, 900};
        for (const Box& p : {right, left}) {
            if (!screened) {
                page.fill_rect(p);
                continue;
            }
            for (int y = p.top; y <= p.bottom; ++y)
                for (int x = p.left; x <= p.right; ++x)
                    if ((x % 5) < 2 && (y % 5) < 2) page.fill_rect(Box{x, y, x, y});
        }
        std::vector<Box> lines;
        size_t next = 0;
        for (int l = 0; l < 8; ++l)
            lines.push_back(WordsLine(&page, 150, 200 + l * 60, 560, Latin(11), &next));
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        for (const Box& line : lines) {
            EXPECT_GE(Holder(regs, line), 0) << "line at " << line.top;
            for (const Reg& r : regs)
                EXPECT_FALSE(r.type == SEG_OTHER && Share(line, r.box) > kOverText)
                    << "set-aside region over the line at " << line.top;
        }
        for (const Box& p : {right, left}) {
            bool aside = false;
            for (const Reg& r : regs) aside |= r.type == SEG_OTHER && Share(p, r.box) > 0.9;
            EXPECT_TRUE(aside) << "photo at " << p.left << "," << p.top;
        }
    }
}

// Words set from `x` to `x + width`, the first at the left edge, the last at
// the right, the spaces between them stretched alike (a justified line).
Box JustifiedLine(kvtest::Page* page, int x, int baseline, int width,
                  const std::vector<std::string>& words, const kvtest::TextStyle& style) {
    std::vector<int> widths;
    int used = 0;
    for (const std::string& w : words) {
        widths.push_back(kvtest::render_line(w, style, 300, 0).lines()[0].box.width() + 1);
        used += widths.back();
    }
    const double space = double(width - used) / double(words.size() - 1);
    double at = x;
    Box box;
    for (size_t k = 0; k < words.size(); ++k) {
        const Box b = page->text(int(at), baseline, words[k], style);
        box = box.empty() ? b
                          : Box{std::min(box.left, b.left), std::min(box.top, b.top),
                                std::max(box.right, b.right), std::max(box.bottom, b.bottom)};
        at += widths[k] + space;
    }
    return box;
}

// A justified line from `x` to `x + width` of as many of the page's words,
// taken in turn from `next`, as fit with spaces of a third of an em or more.
Box Justified(kvtest::Page* page, int x, int baseline, int width, const kvtest::TextStyle& style,
              size_t* next) {
    const char* const words[] = {"records", "of",  "the",  "office", "were",    "kept", "in",
                                 "paper",   "and", "read", "each",   "morning", "by",   "hand"};
    std::vector<std::string> line;
    std::string text;
    for (;;) {
        const std::string word = words[*next % std::size(words)];
        const std::string more = text + (text.empty() ? "" : " ") + word;
        if (kvtest::render_line(more, style, 300, 0).lines()[0].box.width() > width) break;
        text = more;
        line.push_back(word);
        ++*next;
    }
    return JustifiedLine(page, x, baseline, width, line, style);
}

TEST(SegmentPage, StandfirstOverADropCapitalIsABlockOfItsOwn) {
    // Two lines in a larger face under the headline, the second short, then
    // two columns, the first begun by a capital three lines deep. The tall
    // line of the capital must not reach up to the standfirst: the page
    // reads the standfirst, the first column, then the second: with a wide
    // gutter, and with justified columns a narrow gutter apart. Set tight,
    // as a blur leaves letters, words are single pieces as high as their
    // ascenders: the text height must still be the lower-case letters', or
    // the capital passes for a letter of the lines beside it and joins them
    // to the next column's.
    struct Case {
        double spacing;
        bool justified;
    };
    for (const Case c : {Case{0, false}, Case{0, true}, Case{-4, true}}) {
        SCOPED_TRACE(testing::Message() << "spacing " << c.spacing << " justified " << c.justified);
        kvtest::Page page = BlankPage(1500, 1400);
        size_t next = 0;
        kvtest::TextStyle body = Latin(11), lead = Latin(13);
        body.letter_spacing = lead.letter_spacing = c.spacing;
        std::vector<Box> stand;
        stand.push_back(WordsLine(&page, 150, 150, 1180, lead, &next));
        stand.push_back(WordsLine(&page, 150, 215, 640, lead, &next));
        const int first = 215 + 135;
        const Box cap =
            page.text(150, first + 2 * 60, "W", Latin(11 * (2 * 60 / 45.8 + 0.66) / 0.66));
        auto draw = c.justified ? Justified : WordsLine;
        const int second = c.justified ? 750 : 860, width = c.justified ? 570 : 470;
        std::vector<Box> columns[2];
        for (int l = 0; l < 12; ++l) {
            const int x = l < 3 ? cap.right + 20 : 150;
            columns[0].push_back(draw(&page, x, first + l * 60, 720 - x, body, &next));
        }
        for (int l = 0; l < 12; ++l)
            columns[1].push_back(draw(&page, second, first + l * 60, width, body, &next));
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        int last = -1;
        for (const Box& line : stand) {
            const int h = Holder(regs, line);
            ASSERT_GE(h, 0) << "standfirst line at " << line.top;
            last = std::max(last, h);
        }
        for (const auto& column : columns) {
            int lowest = 1 << 30, highest = -1;
            for (const Box& line : column) {
                const int h = Holder(regs, line);
                ASSERT_GE(h, 0) << "line at " << line.left << "," << line.top;
                lowest = std::min(lowest, h), highest = std::max(highest, h);
            }
            EXPECT_GT(lowest, last) << "column at " << column[0].left << " read too early";
            last = highest;
        }
    }
}

TEST(SegmentPage, PullQuoteBetweenRulesIsOneBlockReadInPlace) {
    // A quote in a larger italic face between two rules inside a column of
    // text, set 1.3 em apart: the first line without descenders, the second
    // without ascenders, so that the white between their inks is the whole
    // gap between their letters' bands. It is one region of its own, read
    // after the text above the rules and before the text below them.
    const std::string italic = kvtest::find_font("LiberationSerif-Italic.ttf");
    ASSERT_FALSE(italic.empty());
    for (const double pt : {14.0, 18.0}) {
        SCOPED_TRACE(testing::Message() << pt << " pt");
        kvtest::Page page = BlankPage(1400, 1300);
        kvtest::TextStyle quote;
        quote.font_path = italic;
        quote.point_size = pt;
        const double em = pt * 300 / 72;
        size_t next = 0;
        std::vector<Box> above, below;
        for (int l = 0; l < 4; ++l)
            above.push_back(WordsLine(&page, 150, 200 + l * 54, 1000, Latin(10), &next));
        const int rule_top = 200 + 3 * 54 + 40;
        page.rule(150, rule_top, 1150, rule_top, 2);
        const int first = rule_top + 30 + int(0.75 * em);
        const int second = first + int(1.3 * em);
        const Box lines[] = {page.text(200, first, "the whole street was alive", quote),
                             page.text(200, second, "sure a grey scene", quote)};
        const int rule_bottom = second + int(0.25 * em) + 30;
        page.rule(150, rule_bottom, 1150, rule_bottom, 2);
        for (int l = 0; l < 4; ++l)
            below.push_back(
                WordsLine(&page, 150, rule_bottom + 62 + l * 54, 1000, Latin(10), &next));
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        const int h = Holder(regs, lines[0]);
        ASSERT_GE(h, 0);
        EXPECT_EQ(Holder(regs, lines[1]), h);
        for (const Box& line : above) {
            const int k = Holder(regs, line);
            EXPECT_GE(k, 0);
            EXPECT_LT(k, h) << "line at " << line.top;
        }
        for (const Box& line : below) EXPECT_GT(Holder(regs, line), h) << "line at " << line.top;
    }
}

TEST(SegmentPage, LooseJustifiedLinesBesideAPhotoStayWhole) {
    // Full lines, then a few words a line stretched across the room left by
    // a photo at the column's right (spaces many text heights wide), its
    // caption under it, then full lines again. Each stretched line is read
    // whole, and the caption apart from them.
    kvtest::Page page = BlankPage(1400, 1300);
    const Box photo{650, 400, 1180, 690};
    page.fill_rect(photo);
    size_t next = 0;
    for (int l = 0; l < 3; ++l) WordsLine(&page, 150, 200 + l * 60, 1030, Latin(11), &next);
    const std::vector<std::vector<std::string>> beside = {
        {"records", "kept"},    {"morning", "paper", "archives"},
        {"office", "in"},       {"each", "were", "papers"},
        {"archive", "a"},       {"light", "columns"},
        {"paper", "by", "hand"}};
    std::vector<Box> loose;
    for (size_t l = 0; l < beside.size(); ++l)
        loose.push_back(JustifiedLine(&page, 150, 380 + int(l) * 60, 410, beside[l], Latin(11)));
    std::vector<Box> caption;
    caption.push_back(page.text(650, 740, "a photo set at the right", Latin(9)));
    caption.push_back(page.text(650, 780, "of the column it stands in", Latin(9)));
    for (int l = 0; l < 4; ++l) WordsLine(&page, 150, 860 + l * 60, 1030, Latin(11), &next);
    const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
    std::vector<int> holders;
    for (const Box& line : loose) {
        holders.push_back(Holder(regs, line));
        EXPECT_GE(holders.back(), 0) << "line at " << line.top << " is cut";
    }
    for (const Box& line : caption) {
        const int h = Holder(regs, line);
        EXPECT_GE(h, 0) << "caption line at " << line.top;
        EXPECT_EQ(std::count(holders.begin(), holders.end(), h), 0)
            << "caption line at " << line.top << " read with the lines beside it";
    }
}

TEST(SegmentPage, ColumnsOfAWornPageBentAtItsSpineStayApart) {
    // A worn 200 dpi scan of a three-column magazine page whose lines bend
    // down towards the spine at its left edge. The bent first column stacks
    // its broken letters best at another angle than the rest of the page;
    // taken for the page's skew, it left the gutters leaning on the deskewed
    // page, and the columns ran together. The two columns right of the bend
    // must keep apart.
    ScanOptions scan;
    scan.dpi = 200;
    scan.skew_degrees = 0.575;
    scan.blur_radius = 1;
    scan.speckle = 0.003;
    scan.border_left = 100;
    scan.border_top = 50;
    scan.border_right = 33;
    scan.warp = 16;
    scan.seed = 1139;
    const SynthPage page = pageseg_testing::MakePage(Layout::Magazine, scan);
    const std::vector<Reg> regs = Segment(page.image);
    std::vector<int> block_of(page.lines.size(), -1);
    for (size_t b = 0; b < page.blocks.size(); ++b)
        for (int li : page.blocks[b].lines) block_of[size_t(li)] = int(b);
    int together = 0;
    for (size_t i = 0; i < page.lines.size(); ++i)
        for (size_t j = i + 1; j < page.lines.size(); ++j) {
            const Box &a = page.lines[i], &b = page.lines[j];
            if (block_of[i] < 0 || block_of[j] < 0 || block_of[i] == block_of[j]) continue;
            if (3 * std::min(a.left, b.left) < page.image.width) continue;
            const bool side = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) >
                              std::min(a.height(), b.height()) / 2;
            const int r = HoldingRegion(regs, a, 0.5);
            together += side && r >= 0 && r == HoldingRegion(regs, b, 0.5);
        }
    EXPECT_EQ(together, 0) << "pairs of lines side by side in one region";
}

TEST(SegmentPage, CommasOfFiguresStayInTheirLines) {
    // Rows of a statement without rules: a label and two columns of figures
    // set far apart, each figure alone on its row. The commas hang below the
    // figures' base line; each figure, tails and all, lies in one region.
    const std::vector<std::string> labels = {"Revenue", "Cost of sales", "Gross profit",
                                             "Salaries and wages", "Rent and rates"};
    const std::vector<std::string> first = {"1,241,085", "2,334,192", "2,494,141", "(2,179,027)",
                                            "1,474,483"};
    const std::vector<std::string> second = {"2,071,239", "297,379", "1,857,730", "2,226,990",
                                             "2,301,134"};
    struct Case {
        const char* font;
        double pt;
    } const cases[] = {{"LiberationSerif-Regular.ttf", 10},
                       {"LiberationSerif-Regular.ttf", 12},
                       {"Carlito-Regular.ttf", 10},
                       {"DejaVuSans.ttf", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.pt));
        kvtest::TextStyle style;
        style.font_path = kvtest::find_font(c.font);
        ASSERT_FALSE(style.font_path.empty());
        style.point_size = c.pt;
        kvtest::Page page = BlankPage(1800, 1200);
        std::vector<Box> figures;
        for (size_t row = 0; row < labels.size(); ++row) {
            const int y = 300 + int(row) * 80;
            page.text(200, y, labels[row], style);
            figures.push_back(page.text(900, y, first[row], style));
            figures.push_back(page.text(1350, y, second[row], style));
        }
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        for (const Box& f : figures) {
            const bool whole = std::any_of(regs.begin(), regs.end(), [&](const Reg& r) {
                return r.type != SEG_OTHER && r.box.left <= f.left && r.box.top <= f.top &&
                       r.box.right >= f.right && r.box.bottom >= f.bottom;
            });
            EXPECT_TRUE(whole) << "figure at " << f.left << "," << f.top << " is cut";
        }
    }
}

TEST(SegmentPage, TwoCloseLinesOfTypewriterCapitalsAreHorizontal) {
    // A form's title in capitals of a typewriter's even pitch, two lines set
    // close, the second underlined a stroke under each letter: each letter is
    // nearer the one below than the next one across, and the letters are
    // nearly square, but the block is two rows of words, not a row of
    // columns two characters high.
    struct Case {
        double pt;
        double letter_spacing;
        double leading;
        int pitch, dash;
    } const cases[] = {{10, 17, 0.75, 42, 22}, {10, 20, 0.76, 45, 24}, {12, 20, 0.74, 50, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pt) + " pt, spacing " + std::to_string(c.letter_spacing));
        kvtest::Page page = BlankPage(2400, 900);
        kvtest::TextStyle style;
        style.font_path = kvtest::find_font("LiberationMono-Regular.ttf");
        ASSERT_FALSE(style.font_path.empty());
        style.point_size = c.pt;
        style.letter_spacing = c.letter_spacing;
        const std::vector<Box> title = page.text_block(
            300, 200,
            {"RESEARCH COMPLETED OR IN PROGRESS", "WHICH HAS POSSIBILITIES FOR PRESENTATION"},
            style, c.leading);
        for (int x = title[1].left; x + c.dash <= title[1].right; x += c.pitch)
            page.fill_rect(Box{x, title[1].bottom + 4, x + c.dash - 1, title[1].bottom + 6});
        page.text_block(200, 500,
                        {"the report is filed with the division named below and",
                         "the dates of the work are given in the second part"},
                        Latin(11));
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        for (const Reg& r : regs) EXPECT_NE(r.type, SEG_VERTICAL) << r.box.left << "," << r.box.top;
        for (const Box& line : title) EXPECT_GE(Holder(regs, line), 0) << line.top;
    }
}

TEST(SegmentPage, SpeckInAGutterJoinsNoLinesAcrossIt) {
    // Two columns set ragged right, a gutter some five text heights wide:
    // wider than any space a line closes over, so only a piece lying in it
    // can carry a line across. A speck of scanner noise there, level with
    // a line and two or three word spaces from the ink on either side, is
    // no such piece: every region holds lines of one column only. Cases:
    // where the speck lies in the gutter (px right of the left column's
    // longest line), and its size.
    struct Case {
        int offset, size;
    };
    const char* const left_lines[] = {"records of the office were",    "kept in paper",
                                      "and read each morning by hand", "the scanner",
                                      "page of records in columns",    "with a line",
                                      "light paper to reading",        "in the archive"};
    const char* const right_lines[] = {"sheet feeds quickly", "each office were",   "text line is",
                                       "archive of the",      "reading in columns", "with a text",
                                       "scanner page of",     "the office"};
    const kvtest::TextStyle style = Latin(10);
    for (const Case c : {Case{56, 3}, Case{66, 5}}) {
        SCOPED_TRACE(testing::Message() << "speck " << c.size << " px, " << c.offset << " px out");
        kvtest::Page page = BlankPage(1500, 900);
        std::vector<Box> left, right;
        int longest = 0;
        for (int l = 0; l < 8; ++l) {
            left.push_back(page.text(120, 150 + 50 * l, left_lines[l], style));
            longest = std::max(longest, left.back().right);
        }
        const int column = longest + 120;
        for (int l = 0; l < 8; ++l)
            right.push_back(page.text(column, 150 + 50 * l, right_lines[l], style));
        // Level with the middle of the longest line's letters.
        size_t at = 0;
        for (size_t l = 0; l < left.size(); ++l)
            if (left[l].right == longest) at = l;
        const int y = (left[at].top + left[at].bottom) / 2;
        page.fill_rect(Box{longest + c.offset, y, longest + c.offset + c.size - 1, y + c.size - 1});
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        std::vector<int> left_held;
        for (const Box& line : left) {
            left_held.push_back(Holder(regs, line));
            EXPECT_GE(left_held.back(), 0) << "line at " << line.top;
        }
        for (const Box& line : right) {
            const int h = Holder(regs, line);
            EXPECT_GE(h, 0) << "line at " << line.top;
            EXPECT_EQ(std::count(left_held.begin(), left_held.end(), h), 0)
                << "line at " << line.top << " shares its region with the left column";
        }
    }
}

TEST(SegmentPage, ThinRuleTouchingLettersIsARuleAndTheLettersText) {
    // A thin rule running on past letters that touch it, too high together
    // for an underlined line of type: a table's rule touching the figures
    // of the rows over and under it, and a form's line with an entry in a
    // larger hand standing on it, its tail crossing the rule. The rule's long
    // runs look solid, but the shape is no picture: its letters are read and
    // no set-aside region lies over them.
    struct Case {
        const char* name;
        const char* over;   // touching the rule from above
        const char* under;  // from below; none when empty
        double over_pt;
    };
    const kvtest::TextStyle body = Latin(10);
    for (const Case c : {Case{"table rule", "Total 87.20", "8.05", 10},
                         Case{"form line", "Hyppolyte Jarry", "", 18}}) {
        SCOPED_TRACE(c.name);
        kvtest::Page page = BlankPage(1800, 1000);
        // Body text, so that the page's text height is that of the rows.
        const std::vector<Box> body_lines = page.text_block(
            150, 120, {"figures of the office were kept in paper", "and read each morning by hand"},
            body);
        const Box over = page.text(200, 500, c.over, Latin(c.over_pt));
        Box under{};
        if (c.under[0] != '\0') {
            const kvtest::Page probe = kvtest::render_line(c.under, body, 300, 0);
            const Box p = probe.lines()[0].box;
            // Its top a few pixels under the row above; the rule, as thick as a
            // form's scanned at 100 dpi and enlarged, fills the gap.
            under = page.text(200, over.bottom + 8 + (p.bottom - p.top) - 1, c.under, body);
        }
        const int top = under.empty() ? over.bottom - 8 : over.bottom;
        const int bottom = under.empty() ? over.bottom + 1 : under.top;
        ASSERT_LT(bottom - top, 12);
        page.fill_rect(Box{150, top, 1650, bottom});
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        std::vector<Box> lines = body_lines;
        lines.push_back(over);
        if (!under.empty()) lines.push_back(under);
        for (const Box& line : lines) {
            EXPECT_GE(HoldingRegion(regs, line, 0.5), 0) << "line at " << line.top;
            for (const Reg& r : regs)
                EXPECT_FALSE(r.type == SEG_OTHER && Share(line, r.box) > kOverText)
                    << "set-aside region over the line at " << line.top;
        }
    }
}

TEST(SegmentPage, SkewedBoxRuledRoundAFieldIsNoPicture) {
    // A box of thin rules drawn round a label or a field's few lines, skewed
    // so that no rule crosses it whole, the letters standing free inside it
    // or touching its rule: big enough and with runs long enough to look
    // like a picture, but its letters are read and nothing is set aside over
    // them. A photograph in the same box, or a caption set white on a black
    // bar, stays set aside.
    enum Inside { kLabel, kTouching, kPhoto, kWhiteOnBlack };
    struct Case {
        const char* name;
        Inside inside;
        std::vector<const char*> lines;
        int pad;  // paper between the text and the box
    };
    const kvtest::TextStyle body = Latin(10);
    for (const Case& c :
         {Case{"label", kLabel, {"GEOGRAPHY"}, 30},
          Case{"field", kLabel, {"Detroit North", "Detroit West"}, 70},
          Case{"touching", kTouching, {"This is for notes", "and more"}, 0},
          Case{"photo", kPhoto, {}, 0}, Case{"white on black", kWhiteOnBlack, {}, 0}}) {
        SCOPED_TRACE(c.name);
        kvtest::Page page = BlankPage(1800, 1400);
        // Body text, so that the page's text height is that of the label.
        const std::vector<Box> body_lines = page.text_block(
            150, 120, {"figures of the office were kept in paper", "and read each morning by hand"},
            body);
        std::vector<Box> inside;
        for (size_t i = 0; i < c.lines.size(); ++i)
            inside.push_back(page.text(400, 600 + 60 * int(i), c.lines[i], body));
        Box all = inside.empty() ? Box{400, 560, 1000, 700} : inside[0];
        for (const Box& b : inside)
            all = Box{std::min(all.left, b.left), std::min(all.top, b.top),
                      std::max(all.right, b.right), std::max(all.bottom, b.bottom)};
        Box frame{all.left - c.pad - 4, all.top - c.pad - 4, all.right + c.pad + 4,
                  all.bottom + c.pad + 4};
        if (c.inside == kTouching) frame = Box{all.left - 10, all.top - 1, 1500, all.bottom + 200};
        if (c.inside == kPhoto) {
            // Dark shapes across the box, touching its rules.
            for (int y = all.top; y <= all.bottom; y += 12)
                page.fill_rect(Box{all.left + (y % 5) * 20, y, all.right - (y % 7) * 15, y + 8});
            page.fill_rect(Box{all.left, all.top, all.left + 150, all.bottom});
            frame = Box{all.left - 4, all.top - 4, all.right + 4, all.bottom + 4};
        }
        if (c.inside == kWhiteOnBlack) {
            // White strokes of letters cut across the bar.
            const Box bar{400, 560, 760, 606};
            page.fill_rect(bar);
            for (int x = bar.left + 14; x < bar.right - 14; x += 13)
                page.fill_rect(Box{x, bar.top + 8, x + 4, bar.bottom - 8}, 0);
            frame = Box{};
        }
        if (!frame.empty()) {
            // Rules as thick as a form's scanned at 100 dpi and enlarged, a
            // little skewed.
            const int drift = 10, thick = 8;
            page.rule(frame.left, frame.top, frame.right, frame.top + drift, thick);
            page.rule(frame.left, frame.bottom, frame.right, frame.bottom + drift, thick);
            page.rule(frame.left, frame.top, frame.left + 2, frame.bottom, thick);
            page.rule(frame.right, frame.top + drift, frame.right + 2, frame.bottom + drift, thick);
        }
        const std::vector<Reg> regs = Segment(page.to_image(kvtest::PixelFormat::Bit1));
        std::vector<Box> lines = body_lines;
        lines.insert(lines.end(), inside.begin(), inside.end());
        for (const Box& line : lines) {
            EXPECT_GE(HoldingRegion(regs, line, 0.5), 0) << "line at " << line.top;
            for (const Reg& r : regs)
                EXPECT_FALSE(r.type == SEG_OTHER && Share(line, r.box) > kOverText)
                    << "set-aside region over the line at " << line.top;
        }
        if (c.inside == kPhoto || c.inside == kWhiteOnBlack) {
            const Box shape = c.inside == kPhoto ? all : Box{400, 560, 760, 606};
            EXPECT_TRUE(std::any_of(regs.begin(), regs.end(), [&](const Reg& r) {
                return r.type == SEG_OTHER && Share(shape, r.box) > 0.5;
            })) << "the shape is set aside";
        }
    }
}
