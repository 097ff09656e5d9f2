/*
 * Tests a page renderer and its image output by drawing onto a Page, optionally transforming it,
 * and then checking the coverage buffer and the per-glyph truth boxes against each other. Text
 * goes in through render_line, text and text_block, which record LineTruth and GlyphTruth entries.
 * Rules, filled rectangles and ruled tables write coverage directly. rotate_quarter, rotate, blur
 * and speckle change the pixels and, where there is truth, the truth boxes too. to_image turns
 * coverage into Bit1, Grey8 or Rgb24 bytes, and write_png output is read back through libpng. One
 * coverage threshold, kInk, decides what counts as ink in every check.
 */
#include "kvtest/render.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kvtest/environment.h"

namespace kvtest {
namespace {

// The same threshold decides Bit1 bits and Grey8 values below 128, so a coverage of 127 is paper
// in every format and 128 is ink.
constexpr int kInk = 128;  // coverage that counts as ink

// Reads row-major coverage at y*width+x with no bounds check, so callers must keep x and y inside
// the page. The cast to size_t makes the multiplication happen in size_t rather than int.
bool cov_ink(const Page& page, int x, int y) {
    return page.coverage()[static_cast<size_t>(y) * page.width() + x] >= kInk;
}

// Edges are inclusive: Box{2,3,4,5} holds (4,5). An empty box holds no pixel.
bool inside(const Box& b, int x, int y) {
    return !b.empty() && x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

// An empty inner box counts as contained, so blank glyph boxes never fail a containment check.
bool contains(const Box& outer, const Box& inner) {
    return inner.empty() || (inner.left >= outer.left && inner.right <= outer.right &&
                             inner.top >= outer.top && inner.bottom <= outer.bottom);
}

// Counts ink over the inclusive box. A one-pixel-wide box such as Box{x,top,x,bottom} therefore
// measures a single edge column.
int ink_in(const Page& page, const Box& b) {
    int n = 0;
    for (int y = b.top; y <= b.bottom; ++y)
        for (int x = b.left; x <= b.right; ++x) n += cov_ink(page, x, y);
    return n;
}

// Every ink pixel of the page lies in at least one glyph box.
void expect_ink_covered(const Page& page) {
    // For each ink pixel this scans every glyph box of every line, so the cost grows with pixels
    // times glyphs. That cost is why it is only used on small pages.
    int stray = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (!cov_ink(page, x, y)) continue;
            bool found = false;
            for (const LineTruth& line : page.lines())
                for (const GlyphTruth& g : line.glyphs) found = found || inside(g.box, x, y);
            stray += !found;
        }
    }
    EXPECT_EQ(stray, 0) << "ink pixels outside every glyph box";
}

// font is a function that is called inside the test, so font lookup happens per case. The pixel em
// is points*dpi/72; for example, 12 pt at 300 dpi gives 50 pixels.
struct LineCase {
    const char* name;
    std::string (*font)();
    const char* text;
    double points;
    int dpi;
};

// Gives gtest the case name to print instead of the raw struct bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineTruthTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTruthTest, GlyphBoxesAreOrderedDisjointTightAndCoverAllInk) {
    const LineCase& c = GetParam();
    TextStyle style{c.font(), c.points};
    ASSERT_FALSE(style.font_path.empty());
    // The last argument is the margin in pixels, and the gap checks below expect exactly 6 or 7 on
    // each side.
    const Page page = render_line(c.text, style, c.dpi, 6);
    ASSERT_EQ(page.lines().size(), 1u);
    const LineTruth& line = page.lines()[0];
    const std::string ascii(c.text);
    // Widening each char to char32_t works only because every case text is ASCII, so each byte is
    // its own code point.
    const std::u32string expected(ascii.begin(), ascii.end());
    ASSERT_EQ(line.text, expected);
    ASSERT_EQ(line.glyphs.size(), expected.size());
    ASSERT_FALSE(line.box.empty());
    // The canvas is tight on the glyphs' coverage plus the margin; faint
    // anti-aliased edges may sit one pixel outside the ink box.
    for (int gap : {line.box.left, line.box.top, page.width() - 1 - line.box.right,
                    page.height() - 1 - line.box.bottom}) {
        EXPECT_GE(gap, 6);
        EXPECT_LE(gap, 7);
    }

    const GlyphTruth* prev = nullptr;
    for (const GlyphTruth& g : line.glyphs) {
        // Spaces get an empty box and are skipped, so the ordering check compares neighbouring
        // non-space glyphs only.
        if (g.ch == U' ') {
            EXPECT_TRUE(g.box.empty());
            continue;
        }
        ASSERT_FALSE(g.box.empty()) << static_cast<char>(g.ch);
        EXPECT_TRUE(contains(line.box, g.box));
        // Tight: each side of the box touches ink.
        EXPECT_GT(ink_in(page, Box{g.box.left, g.box.top, g.box.left, g.box.bottom}), 0);
        EXPECT_GT(ink_in(page, Box{g.box.right, g.box.top, g.box.right, g.box.bottom}), 0);
        EXPECT_GT(ink_in(page, Box{g.box.left, g.box.top, g.box.right, g.box.top}), 0);
        EXPECT_GT(ink_in(page, Box{g.box.left, g.box.bottom, g.box.right, g.box.bottom}), 0);
        if (prev != nullptr) {
            // Requiring left > previous right makes boxes strictly ordered and non-overlapping,
            // even for tightly kerned pairs.
            EXPECT_GT(g.box.left, prev->box.right)
                << static_cast<char>(prev->ch) << static_cast<char>(g.ch);
        }
        prev = &g;
    }
    expect_ink_covered(page);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, LineTruthTest,
    ::testing::Values(LineCase{"serif", latin_serif_font, "Scanner Output 42 HAND", 12, 300},
                      LineCase{"sans", latin_sans_font, "Memo: batch 7, page 3.", 10, 300},
                      LineCase{"mono", latin_mono_font, "ID 0815 QTY 12", 9, 200},
                      LineCase{"small", latin_serif_font, "Tiny print here", 8, 150}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Render, PixelSizeFollowsResolution) {
    const TextStyle style{latin_serif_font(), 12};
    // A margin of 0 makes the line box the whole ink extent, so box sizes scale with dpi alone.
    const Page lo = render_line("Hxg", style, 150, 0);
    const Page hi = render_line("Hxg", style, 300, 0);
    const Box a = lo.lines()[0].box, b = hi.lines()[0].box;
    // Doubling dpi from 150 to 300 should double both extents. The 0.12 tolerance allows for
    // hinting and rounding differences at the two sizes.
    EXPECT_NEAR(static_cast<double>(b.height()) / a.height(), 2.0, 0.12);
    EXPECT_NEAR(static_cast<double>(b.width()) / a.width(), 2.0, 0.12);
    // 12 pt at 300 dpi is a 50-pixel em: an H is about two thirds of it.
    const Box h = hi.lines()[0].glyphs[0].box;
    EXPECT_NEAR(h.height(), 50 * 0.66, 3);
}

TEST(Render, LetterSpacingWidensEveryGap) {
    // Runs the same check along x for horizontal text and along y for vertical text.
    for (bool vertical : {false, true}) {
        TextStyle style{latin_mono_font(), 10};
        style.vertical = vertical;
        const Page tight = render_line("HHHH", style, 300);
        style.letter_spacing = 7;
        const Page wide = render_line("HHHH", style, 300);
        const auto& g0 = tight.lines()[0].glyphs;
        const auto& g1 = wide.lines()[0].glyphs;
        ASSERT_EQ(g1.size(), 4u);
        for (int i = 1; i < 4; ++i) {
            const int d0 =
                vertical ? g0[i].box.top - g0[0].box.top : g0[i].box.left - g0[0].box.left;
            const int d1 =
                vertical ? g1[i].box.top - g1[0].box.top : g1[i].box.left - g1[0].box.left;
            // The spacing is added after each glyph, so glyph i moves 7*i pixels: glyph 3 moves
            // 21, give or take 1.
            EXPECT_NEAR(d1 - d0, 7 * i, 1) << vertical << " " << i;
        }
    }
}

TEST(Render, TextBlockSpacesBaselinesByLeading) {
    Page page(900, 500, 300);
    const TextStyle style{latin_sans_font(), 12};  // 50-pixel em
    const auto boxes = page.text_block(20, 30, {"HHH", "HHH", "", "HHH"}, style, 1.5);
    ASSERT_EQ(boxes.size(), 4u);
    // An empty line yields an empty box but still counts as a recorded line, so lines() has 4
    // entries.
    EXPECT_TRUE(boxes[2].empty());
    EXPECT_NEAR(boxes[1].top - boxes[0].top, 75, 1);
    EXPECT_NEAR(boxes[3].top - boxes[0].top, 225, 1);
    EXPECT_GE(boxes[0].top, 30);
    EXPECT_EQ(page.lines().size(), 4u);
}

TEST(Render, VerticalBlockRunsColumnsRightToLeft) {
    Page page(400, 600, 300);
    TextStyle style{cjk_font(), 12};
    style.vertical = true;
    // In vertical mode each string is a column, and the first string is placed rightmost.
    const auto cols = page.text_block(10, 10, {"一二三", "四五"}, style, 1.5);
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_GT(cols[0].left, cols[1].right);
    EXPECT_GE(cols[1].left, 10);
    for (const LineTruth& line : page.lines()) {
        EXPECT_TRUE(line.vertical);
        for (size_t i = 1; i < line.glyphs.size(); ++i) {
            EXPECT_GT(line.glyphs[i].box.top, line.glyphs[i - 1].box.bottom);
        }
    }
    // 四 is centred in its 50-pixel column.
    const Box g = page.lines()[1].glyphs[0].box;
    // The second column starts at x = 10, and the check expects 四 centred at 10+25 within its
    // 50-pixel column.
    EXPECT_NEAR((g.left + g.right) / 2.0, 10 + 25, 3);
}

TEST(Render, CjkGlyphsAreRoughlySquare) {
    // Loops over the font lookup functions themselves and calls each one below.
    for (auto font : {cjk_font, cjk_song_font}) {
        const TextStyle style{font(), 12};
        ASSERT_FALSE(style.font_path.empty());
        const Page page = render_line("文字識別测试", style, 300);
        const LineTruth& line = page.lines()[0];
        ASSERT_EQ(line.glyphs.size(), 6u);
        for (const GlyphTruth& g : line.glyphs) {
            ASSERT_FALSE(g.box.empty());
            // A ratio between 0.7 and 1.4 separates real ideographs from narrow fallback boxes.
            const double ratio = static_cast<double>(g.box.width()) / g.box.height();
            EXPECT_GT(ratio, 0.7) << style.font_path;
            EXPECT_LT(ratio, 1.4) << style.font_path;
            EXPECT_GT(g.box.height(), 50 * 0.7);  // near the full em, unlike a Latin tofu box
            EXPECT_LE(g.box.height(), 50);
        }
        expect_ink_covered(page);
    }
}

// FreeType state is per thread: pages rendered at once on several threads
// come out as when rendered alone.
TEST(Render, ThreadsRenderIndependently) {
    // Reference pages are rendered first on this thread, and the threaded results must match them
    // byte for byte.
    const TextStyle serif{latin_serif_font(), 11}, cjk{cjk_font(), 11};
    const Page a = render_line("Parallel 1", serif, 300);
    const Page b = render_line("并行渲染", cjk, 300);
    std::vector<std::vector<uint8_t>> got(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // i is captured by value. Each thread writes only its own slot of got, which is sized
        // before any thread starts, so no slot is shared and the vector never reallocates.
        threads.emplace_back([&, i] {
            got[i] =
                (i % 2 ? render_line("并行渲染", cjk, 300) : render_line("Parallel 1", serif, 300))
                    .coverage();
        });
    }
    // Joining before the comparison ensures every slot is written before it is read.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], (i % 2 ? b : a).coverage()) << i;
}

TEST(Render, MissingFontThrowsAndLeavesPageUntouched) {
    // find_font returns an empty string for a name it cannot find.
    EXPECT_EQ(find_font("no-such-font-file.ttf"), "");
    Page page(100, 50);
    const TextStyle style{"/nonexistent/font.ttf", 12};
    try {
        page.text(5, 40, "abc", style);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/font.ttf"), std::string::npos);
    }
    // The failed text call left no truth behind, so loading the font happens before any line is
    // recorded.
    EXPECT_TRUE(page.lines().empty());
    // A default TextStyle, with no font path, also throws.
    EXPECT_THROW(render_line("abc", TextStyle{}, 300), std::runtime_error);
}

TEST(Render, Utf8DecodingReplacesBrokenSequences) {
    Page page(300, 80);
    page.text(5, 60,
              "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF"
              "b\xE2\x82",
              TextStyle{latin_sans_font(), 10});
    // Each well-formed sequence becomes one code point. The lone 0xFF and the truncated tail at
    // the end each become one U+FFFD, as the expected string shows.
    EXPECT_EQ(page.lines()[0].text, U"a\u00E9\u20AC\U0001F600\uFFFDb\uFFFD");
}

// Bit1 rows: MSB first, 1 = ink, padding bits 0, agreeing with Grey8 and RGB.
TEST(Image, FormatsAgreeOnInk) {
    // The widths cover a single pixel, an exact byte, one bit spilling into a second byte, and
    // several bytes with padding.
    for (int width : {1, 8, 9, 37}) {
        Page page(width, 12);
        // A thickness-2 rule on row 3 covers rows 2 and 3, so the extra pixel of an even thickness
        // lies before the axis.
        page.rule(0, 3, width - 1, 3, 2);
        page.fill_rect(Box{0, 7, 0, 7}, 200);
        page.fill_rect(Box{width - 1, 9, width - 1, 9}, 127);  // just below the threshold
        page.fill_rect(Box{width / 2, 10, width / 2, 11}, 128);
        const Image bit = page.to_image(PixelFormat::Bit1);
        const Image grey = page.to_image(PixelFormat::Grey8);
        const Image rgb = page.to_image(PixelFormat::Rgb24);
        // For example, width 9 gives 2 bytes per row, of which 7 bits are padding.
        ASSERT_EQ(bit.stride, (width + 7) / 8);
        ASSERT_EQ(grey.stride, width);
        ASSERT_EQ(rgb.stride, 3 * width);
        ASSERT_EQ(bit.data.size(), static_cast<size_t>(bit.stride) * 12);
        for (int y = 0; y < 12; ++y) {
            // Goes up to stride*8 so the padding bits are checked too.
            for (int x = 0; x < bit.stride * 8; ++x) {
                // Bit x sits in byte x/8 at shift 7 - x%8, so x = 0 is the top bit.
                const bool set = (bit.row(y)[x / 8] >> (7 - x % 8)) & 1;
                if (x >= width) {
                    EXPECT_FALSE(set) << "padding bit " << x;
                    continue;
                }
                EXPECT_EQ(set, grey.row(y)[x] < 128) << width << ": " << x << "," << y;
                EXPECT_EQ(set, cov_ink(page, x, y));
                EXPECT_EQ(bit.ink(x, y), set);
                EXPECT_EQ(grey.ink(x, y), set);
                EXPECT_EQ(rgb.ink(x, y), set);
            }
        }
        EXPECT_TRUE(bit.ink(0, 2) && bit.ink(0, 3));  // a 2-pixel rule on row 3
        EXPECT_EQ(bit.row(3)[0] & 0x80, 0x80);        // x = 0 is the most significant bit
        EXPECT_FALSE(bit.ink(0, 4));
        EXPECT_FALSE(bit.ink(width - 1, 9));
        EXPECT_TRUE(bit.ink(width / 2, 10));
    }
}

TEST(Image, PaperInkAndGradientLevels) {
    Page page(101, 2);
    // fill_rect without a value writes full coverage across row 1.
    page.fill_rect(Box{0, 1, 100, 1});
    // The arguments are paper level 240, ink level 30 and gradient 40. Levels fall linearly by the
    // gradient from left to right, so row 0 goes from 240 to 200 with 220 at x = 50. On row 1 the
    // ink would reach 30-40 = -10 at the right edge and comes out as 0.
    const Image img = page.to_image(PixelFormat::Grey8, 240, 30, 40);
    EXPECT_EQ(img.row(0)[0], 240);
    EXPECT_EQ(img.row(0)[100], 200);
    EXPECT_EQ(img.row(0)[50], 220);
    EXPECT_EQ(img.row(1)[0], 30);
    EXPECT_EQ(img.row(1)[100], 0);
}

TEST(Geometry, RuleIsThicknessAcrossAndSpansItsEndpoints) {
    Page page(60, 60);
    // Thickness 3 centred on y = 20 gives rows 19 to 21. Both endpoints are included.
    page.rule(10, 20, 40, 20, 3);
    // Thickness 2 at x = 50 gives columns 49 and 50, and the reversed endpoints cover the same
    // span.
    page.rule(50, 30, 50, 5, 2);  // given bottom to top
    for (int x = 0; x < 60; ++x) {
        // Only rows up to 34 are scanned, which holds both rules and blank space on each side.
        for (int y = 0; y < 35; ++y) {
            const bool h = x >= 10 && x <= 40 && y >= 19 && y <= 21;
            const bool v = y >= 5 && y <= 30 && (x == 49 || x == 50);
            EXPECT_EQ(cov_ink(page, x, y), h || v) << x << "," << y;
        }
    }
    // A diagonal rule is as thick measured across its axis.
    Page diag(100, 100);
    diag.rule(10, 10, 90, 90, 6);
    int run = 0;
    for (int x = 0; x < 100; ++x) run += cov_ink(diag, x, 50);
    // At 45 degrees, a horizontal cut through a band 6 wide is 6*sqrt(2), about 8.49, so a run of
    // 8 or 9 passes.
    EXPECT_NEAR(run, 6 * std::sqrt(2.0), 1.01);
}

TEST(Geometry, RuledTableCellsAreBlankInsideInkAround) {
    Page page(400, 300);
    const std::vector<int> cols{80, 60, 100}, rows{40, 50, 30};
    const int t = 3;
    // Each span is {row, first column, column count}. {1,0,2} merges columns 0 and 1 of row 1, and
    // {2,1,2} merges columns 1 and 2 of row 2, which is why the rows have 3, 2 and 2 cells.
    const auto cells = page.ruled_table(20, 30, cols, rows, t, {{1, 0, 2}, {2, 1, 2}});
    ASSERT_EQ(cells.size(), 3u);
    ASSERT_EQ(cells[0].size(), 3u);
    ASSERT_EQ(cells[1].size(), 2u);
    ASSERT_EQ(cells[2].size(), 2u);
    // A column width includes the rule on its leading side. Cell (0,0) therefore runs from 20+3 =
    // 23 to 20+80-1 = 99, an interior of 80-3 = 77 pixels.
    EXPECT_EQ(cells[0][0].left, 23);
    EXPECT_EQ(cells[0][0].top, 33);
    EXPECT_EQ(cells[0][0].right, 99);
    EXPECT_EQ(cells[1][0].right, 20 + 140 - 1);  // spans two columns
    EXPECT_EQ(cells[2][1].left, 20 + 80 + t);
    EXPECT_EQ(cells[2][1].right, 20 + 240 - 1);
    for (const auto& row : cells) {
        for (const Box& c : row) {
            EXPECT_EQ(ink_in(page, c), 0) << "cell at " << c.left << "," << c.top;
            // The rule is on every side, `t` pixels thick.
            for (int k = 1; k <= t; ++k) {
                EXPECT_EQ(ink_in(page, Box{c.left, c.top - k, c.right, c.top - k}), c.width());
                EXPECT_EQ(ink_in(page, Box{c.left, c.bottom + k, c.right, c.bottom + k}),
                          c.width());
                EXPECT_EQ(ink_in(page, Box{c.left - k, c.top, c.left - k, c.bottom}), c.height());
                EXPECT_EQ(ink_in(page, Box{c.right + k, c.top, c.right + k, c.bottom}), c.height());
            }
        }
    }
    // Nothing outside the frame.
    EXPECT_EQ(ink_in(page, Box{0, 0, 399, 29}) + ink_in(page, Box{0, 30 + 120 + t, 399, 299}) +
                  ink_in(page, Box{20 + 240 + t, 0, 399, 299}),
              0);
    // Row 3 does not exist among the 3 rows.
    EXPECT_THROW(page.ruled_table(0, 0, cols, rows, t, {{3, 0, 1}}), std::invalid_argument);
    // Starting at column 2, a two-column span runs past the last column.
    EXPECT_THROW(page.ruled_table(0, 0, cols, rows, t, {{0, 2, 2}}), std::invalid_argument);
    // These two spans both claim column 1 of row 0.
    EXPECT_THROW(page.ruled_table(0, 0, cols, rows, t, {{0, 0, 2}, {0, 1, 2}}),
                 std::invalid_argument);
    // A 3-pixel column with 3-pixel rules leaves 3-3 = 0 interior pixels.
    EXPECT_THROW(page.ruled_table(0, 0, {3}, rows, t), std::invalid_argument);
}

// Each call builds a fresh page, so transforms on one copy never leak into another. The single
// pixel at (3,7) makes any flip or wrong turn visible.
Page sample_page() {
    Page page(420, 260, 200);
    page.text_block(15, 20, {"Invoice 2031", "Total: 118.40"}, TextStyle{latin_serif_font(), 14});
    page.rule(15, 200, 380, 200, 2);
    page.fill_rect(Box{3, 7, 3, 7});  // a marked pixel
    return page;
}

TEST(Geometry, QuarterTurnsMovePixelsAndTruth) {
    const Page base = sample_page();
    const int w = base.width(), h = base.height();
    for (int k = 1; k <= 3; ++k) {
        Page page = sample_page();
        page.rotate_quarter(k);
        ASSERT_EQ(page.width(), k % 2 ? h : w);
        ASSERT_EQ(page.height(), k % 2 ? w : h);
        auto map = [&](int x, int y, int& tx, int& ty) {
            // The mappings turn the page clockwise by k quarters. For example, with w = 420 and h
            // = 260, k = 1 sends the marked pixel (3,7) to (252,3).
            if (k == 1) tx = h - 1 - y, ty = x;
            if (k == 2) tx = w - 1 - x, ty = h - 1 - y;
            if (k == 3) tx = y, ty = w - 1 - x;
        };
        int tx = 0, ty = 0;
        map(3, 7, tx, ty);
        EXPECT_TRUE(cov_ink(page, tx, ty)) << k;
        // Sampling every third pixel in each direction keeps the check fast while still covering
        // text, rule and background.
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3) {
                map(x, y, tx, ty);
                ASSERT_EQ(cov_ink(page, tx, ty), cov_ink(base, x, y));
            }
        for (size_t l = 0; l < base.lines().size(); ++l) {
            for (size_t i = 0; i < base.lines()[l].glyphs.size(); ++i) {
                const Box a = base.lines()[l].glyphs[i].box;
                const Box b = page.lines()[l].glyphs[i].box;
                if (a.empty()) {
                    EXPECT_TRUE(b.empty());
                    continue;
                }
                int x0, y0, x1, y1;
                // Mapping two opposite corners and taking the min and max gives the rotated box
                // whatever the turn does to corner order.
                map(a.left, a.top, x0, y0);
                map(a.right, a.bottom, x1, y1);
                EXPECT_EQ(b.left, std::min(x0, x1));
                EXPECT_EQ(b.right, std::max(x0, x1));
                EXPECT_EQ(b.top, std::min(y0, y1));
                EXPECT_EQ(b.bottom, std::max(y0, y1));
            }
        }
    }
    Page round = sample_page();
    // Four quarter turns must reproduce both the coverage and the truth boxes exactly, with no
    // rounding drift.
    for (int i = 0; i < 4; ++i) round.rotate_quarter(1);
    EXPECT_EQ(round.coverage(), base.coverage());
    ASSERT_EQ(round.lines().size(), base.lines().size());
    for (size_t l = 0; l < base.lines().size(); ++l) {
        for (size_t i = 0; i < base.lines()[l].glyphs.size(); ++i) {
            const Box a = base.lines()[l].glyphs[i].box, b = round.lines()[l].glyphs[i].box;
            EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right &&
                        a.bottom == b.bottom);
        }
    }
}

class SmallRotation : public ::testing::TestWithParam<double> {};

TEST_P(SmallRotation, TruthBoxesStayOnInk) {
    Page page(700, 300, 300);
    page.text_block(30, 40, {"Rotated text 1", "second line"}, TextStyle{latin_sans_font(), 11});
    // Angles are in degrees. The page keeps its size, and the truth boxes are re-fitted to the
    // turned ink.
    page.rotate(GetParam());
    EXPECT_EQ(page.width(), 700);
    EXPECT_EQ(page.height(), 300);
    for (const LineTruth& line : page.lines()) {
        ASSERT_FALSE(line.box.empty());
        for (const GlyphTruth& g : line.glyphs) {
            if (g.ch == U' ') continue;
            ASSERT_FALSE(g.box.empty());
            EXPECT_TRUE(contains(line.box, g.box));
            // A box much larger than its glyph would hold little ink.
            EXPECT_GT(ink_in(page, g.box), g.box.width() * g.box.height() / 10);
        }
    }
    expect_ink_covered(page);
}

INSTANTIATE_TEST_SUITE_P(Angles, SmallRotation, ::testing::Values(0.4, -1.5, 3.0));

TEST(Geometry, RotationTurnsAHorizontalRuleClockwise) {
    Page page(401, 201);
    page.rule(50, 100, 350, 100, 3);
    page.rotate(2.0);
    // Clockwise on screen: the right end goes down.
    int right_y = -1, left_y = -1;
    for (int y = 0; y < 201; ++y) {
        // The last hit in each column is the rule's bottom edge. Both columns use that edge, so
        // the rule thickness cancels out.
        if (cov_ink(page, 340, y)) right_y = y;
        if (cov_ink(page, 60, y)) left_y = y;
    }
    // A clockwise turn of 2 degrees over the 280 pixels between the columns drops the right end by
    // about 280*tan 2° ≈ 9.8 pixels.
    EXPECT_NEAR(right_y - left_y, 280 * std::tan(2.0 * 3.14159265 / 180.0), 2);
}

TEST(Noise, BlurSpreadsInkAndKeepsFlatAreas) {
    Page page(40, 40);
    page.fill_rect(Box{10, 10, 29, 29});
    page.blur(2);
    // A radius of 2 keeps the centre at full coverage because every neighbour within 2 pixels is
    // ink.
    EXPECT_EQ(page.coverage()[20 * 40 + 20], 255);
    EXPECT_EQ(page.coverage()[0], 0);
    // Column 9 is just outside the square, so it picks up partial coverage from its neighbours.
    const uint8_t edge = page.coverage()[20 * 40 + 9];
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
}

// The blur treats both directions alike, so it commutes with a quarter turn.
TEST(Noise, BlurCommutesWithQuarterTurn) {
    for (int radius : {1, 3}) {
        Page a = sample_page();
        // a is blurred then turned, and b is turned then blurred. Equal bytes show the blur has no
        // favoured direction.
        a.blur(radius);
        a.rotate_quarter(1);
        Page b = sample_page();
        b.rotate_quarter(1);
        b.blur(radius);
        EXPECT_EQ(a.coverage(), b.coverage()) << radius;
    }
}

Image noisy(uint32_t speckle_seed, uint32_t noise_seed) {
    Page page = sample_page();
    page.rotate(0.7);
    page.speckle(0.01, speckle_seed);
    page.blur(1);
    // The last argument seeds the output noise, separately from the speckle seed.
    return page.to_image(PixelFormat::Grey8, 230, 20, 15, 12, noise_seed);
}

TEST(Noise, SameSeedSameBytesOtherSeedOtherBytes) {
    const Image a = noisy(5, 9);
    // Rendering twice with the same two seeds must give identical bytes. Changing either seed
    // alone must change them, so both seeds reach the output.
    EXPECT_EQ(noisy(5, 9).data, a.data);
    EXPECT_NE(noisy(6, 9).data, a.data);
    EXPECT_NE(noisy(5, 10).data, a.data);
}

TEST(Noise, SpeckleFlipsAboutTheDensity) {
    Page page(200, 100);
    page.fill_rect(Box{0, 0, 99, 99});
    // Left half ink, right half blank. At density 0.05 over 20000 pixels about 1000 flips are
    // expected, and flips in either direction count.
    page.speckle(0.05, 3);
    int flipped = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) flipped += cov_ink(page, x, y) != (x < 100);
    EXPECT_NEAR(flipped, 1000, 150);
}

// Reads a PNG back as 8-bit grey or RGB with libpng's simplified API.
std::vector<uint8_t> read_png(const std::string& path, bool rgb, int& w, int& h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    // On failure this returns an empty vector and leaves w and h as they were.
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    img.format = rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    // PNG_IMAGE_SIZE is taken after setting the format, so the buffer matches grey or RGB. A row
    // stride of 0 then reads rows tightly packed.
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return {};
    w = static_cast<int>(img.width);
    h = static_cast<int>(img.height);
    return buf;
}

TEST(Png, WritesEveryFormatReadableByLibpng) {
    const kvtest::TempDir dir("kvtest_png");
    Page page = sample_page();
    for (PixelFormat f : {PixelFormat::Bit1, PixelFormat::Grey8, PixelFormat::Rgb24}) {
        // The arguments are paper level 250 and ink level 10. Bit1 output has no levels, so it
        // reads back as 0 for ink and 255 for paper.
        const Image img = page.to_image(f, 250, 10);
        // The file name is the enum's integer value, giving one file per format.
        const std::string path = dir / (std::to_string(static_cast<int>(f)) + ".png");
        ASSERT_TRUE(write_png(img, path));
        int w = 0, h = 0;
        const bool rgb = f == PixelFormat::Rgb24;
        const std::vector<uint8_t> back = read_png(path, rgb, w, h);
        ASSERT_EQ(w, page.width());
        ASSERT_EQ(h, page.height());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // This is the offset of the pixel's first channel in the packed buffer. For RGB
                // only that first channel is compared with the source byte.
                const size_t i = (static_cast<size_t>(y) * w + x) * (rgb ? 3 : 1);
                if (f == PixelFormat::Bit1) {
                    ASSERT_EQ(back[i], img.ink(x, y) ? 0 : 255);
                } else {
                    ASSERT_EQ(back[i],
                              img.data[static_cast<size_t>(y) * img.stride + (rgb ? 3 * x : x)]);
                }
            }
        }
    }
    EXPECT_FALSE(write_png(page.to_image(PixelFormat::Grey8), "/nonexistent-dir/x.png"));
    // A default Image has no pixels and must be refused.
    EXPECT_FALSE(write_png(Image{}, dir / "empty.png"));
}

}  // namespace
}  // namespace kvtest
