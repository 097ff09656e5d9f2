// Layout stages on pages rendered with real fonts at 300 dpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../rendered_bits.h"
#include "bit_tables.h"
#include "dilated_estimate.h"
#include "kvtest/render.h"
#include "layout/block_rects.h"
#include "layout/page_reduce.h"
#include "layout/rule_segmentation.h"
#include "layout_fixture.h"

namespace glyphcore {
namespace {

// The seeded generator picks Latin words from this pool, so a given seed always renders the same
// text.
const std::vector<std::string> kWords = {"the",  "quick",  "brown", "fox",     "jumps",   "over",
                                         "lazy", "dog",    "paper", "scanner", "light",   "image",
                                         "page", "layout", "glyph", "text",    "quality", "typing"};
// Each entry is a single character, so Line can append hanzi with no separator.
const std::vector<std::string> kHanzi = {"中", "国", "文", "字", "识", "别", "系",
                                         "统", "图", "像", "扫", "描", "页", "面",
                                         "行", "列", "表", "格", "数", "据"};

// Builds n items: Latin words are joined by single spaces, with none before the first, and hanzi
// run together; rng() % size picks each index.
std::string Line(std::mt19937& rng, bool hanzi, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (hanzi) {
            s += kHanzi[rng() % kHanzi.size()];
        } else {
            if (!s.empty()) s += ' ';
            s += kWords[rng() % kWords.size()];
        }
    }
    return s;
}

// A page of one or two columns of text lines, or (columns 0) of cells.
struct RenderedPage {
    kvtest::Page page;
    std::vector<uint8_t> bits;
    int lineHeight = 0;   // median truth line height
    int glyphHeight = 0;  // median truth glyph height
    // The page is 2480 x 3508 pixels; columns == 0 switches to the ruled-cell layout, whose truth
    // heights stay 0.
    RenderedPage(bool hanzi, double points, int columns, uint32_t seed) : page(2480, 3508) {
        if (columns == 0) {  // a 3 x 2 grid of cells, three lines in each
            Cells(hanzi, points, seed);
            return;
        }
        std::mt19937 rng(seed);
        kvtest::TextStyle style;
        style.font_path = hanzi ? kvtest::cjk_font() : kvtest::latin_serif_font();
        style.point_size = points;
        const int colWidth = columns == 1 ? 2000 : 950;
        // Point size converted to pixels at 300 dpi: 11 pt gives 11 * 300 / 72 = 45 px.
        const int px = static_cast<int>(points * 300 / 72);
        // A hanzi is taken as about px wide and a Latin word as about 3 px. At 11 pt in two
        // columns this gives 950 / 45 - 1 = 20 hanzi or 950 / 135 = 7 words.
        const int perLine = hanzi ? colWidth / px - 1 : colWidth / (px * 3);
        for (int c = 0; c < columns; ++c) {
            std::vector<std::string> lines;
            for (int i = 0; i < 20; ++i) lines.push_back(Line(rng, hanzi, perLine));
            // Columns start at x 240 and step colWidth + 100, so two columns sit at 240..1190 and
            // 1290..2240 with a 100-pixel gutter; every block starts at y 300.
            page.text_block(240 + c * (colWidth + 100), 300, lines, style);
        }
        std::vector<int> heights;
        for (const kvtest::LineTruth& l : page.lines()) heights.push_back(l.box.height());
        std::sort(heights.begin(), heights.end());
        // The middle entry of the sorted heights; for an even count it is the upper of the two
        // middle values.
        lineHeight = heights[heights.size() / 2];
        heights.clear();
        for (const kvtest::LineTruth& l : page.lines())
            for (const kvtest::GlyphTruth& g : l.glyphs)
                if (!g.box.empty()) heights.push_back(g.box.height());
        std::sort(heights.begin(), heights.end());
        glyphHeight = heights[heights.size() / 2];
        // The 1-bit image is rendered after the truth heights are taken; these bits are all the
        // layout stages see.
        bits = fixture::Bits(page.to_image(kvtest::PixelFormat::Bit1));
    }
    // Cells fill a 3 x 2 grid of cells, each holding a block of three lines set 60 pixels in from
    // the cell corner.
    void Cells(bool hanzi, double points, uint32_t seed) {
        std::mt19937 rng(seed);
        kvtest::TextStyle style;
        style.font_path = hanzi ? kvtest::cjk_font() : kvtest::latin_serif_font();
        style.point_size = points;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 2; ++col) {
                std::vector<std::string> lines;
                // 14 hanzi or 5 words per line keep each line inside its 1000-pixel cell at the
                // sizes used.
                for (int i = 0; i < 3; ++i) lines.push_back(Line(rng, hanzi, hanzi ? 14 : 5));
                page.text_block(kCellX0 + col * kCell + 60, kCellY0 + row * kCell + 60, lines,
                                style);
            }
        }
        bits = fixture::Bits(page.to_image(kvtest::PixelFormat::Bit1));
    }
    // The cell origin and pitch in page pixels; the ruled test divides them by 4 to get reduced
    // coordinates.
    static constexpr int kCellX0 = 240, kCellY0 = 300, kCell = 1000;
};

// Runs the estimate on a canvas holding a copy of the rendered bits; a nonzero return is recorded
// as a failure and v is returned anyway.
int TypicalHeightOf(const RenderedPage& r) {
    fixture::Canvas c(r.page.width(), r.page.height());
    c.bits = r.bits;
    fixture::LayoutFixture f(c);
    int v = 0;
    EXPECT_EQ(fixture::EstimateOnDilatedCopy(f.ctx, &v), 0);
    return v;
}

// The estimate follows the median glyph height within 15%. Latin text under
// 10 pt is left out: its x-height falls below the 18-pixel floor of the
// estimate, which then reads the ascender letters.
TEST(LayoutRendered, TextHeightWithinFifteenPercent) {
    struct Case {
        bool hanzi;
        double points;
    } cases[] = {{true, 8},   {true, 10},  {true, 12},  {true, 16}, {true, 24},
                 {false, 10}, {false, 12}, {false, 16}, {false, 24}};
    for (const Case& c : cases) {
        // Every case renders one column with seed 11. The tolerance is 15% of the median truth
        // glyph height, for example 6.75 pixels for a median of 45.
        RenderedPage r(c.hanzi, c.points, 1, 11);
        const int v = TypicalHeightOf(r);
        EXPECT_NEAR(v, r.glyphHeight, 0.15 * r.glyphHeight)
            << (c.hanzi ? "hanzi " : "latin ") << c.points << " pt";
    }
}

// Direction step handed to SegmentByRuleLines: it marks every region kind 1 and the page direction
// 1, then returns 0.
int AllHorizontal(LayoutContext* ctx, RegionList* regions, const BlockRectArray&,
                  const BlockRectArray&) {
    for (LayoutRegion& r : regions->regions) r.kind = 1;
    ctx->direction = 1;
    return 0;
}

// The first layout stages and the rule-bounded segmentation of a page
// without rules; blocks in reduced pixels.
struct Segmented {
    // page is declared before f, so the canvas is built and sized before f(page) is constructed
    // from it.
    fixture::Canvas page;
    fixture::LayoutFixture f;
    RuleLineArray h, v;
    BlockRectArray blocks;
    explicit Segmented(const RenderedPage& r, const std::vector<RuleLine>& hRules = {},
                       const std::vector<RuleLine>& vRules = {})
        : page(r.page.width(), r.page.height()), f(page) {
        // The bits are copied after f is built, and ctx.page is then pointed again at a view of
        // the filled canvas.
        page.bits = r.bits;
        f.ctx.page = fixture::ViewOf(page);
        // The steps run in layout order: reduce 4 x 4, estimate the height, derive the text sizes,
        // clean the reduced bitmap, find its margins, then segment.
        EXPECT_EQ(ReducePage(&f.ctx), 0);
        int height = 0;
        EXPECT_EQ(fixture::EstimateOnDilatedCopy(f.ctx, &height), 0);
        // For example, a height of 45 gives textSize 4 * 45 / 3 - 2 = 58 and a reduced size of 58
        // / 4 = 14.
        f.ctx.textSize = 4 * height / 3 - 2;
        f.ctx.textSizeReduced = f.ctx.textSize / 4;
        EXPECT_EQ(RemoveIsolatedPixels(&f.ctx.reduced, &f.ctx), 0);
        EXPECT_EQ(FindContentMargins(&f.ctx, &f.ctx.reduced), 0);
        // Each array has room for 20 lines; the tests here pass at most four rules per direction.
        InitRuleArray(20, &h);
        InitRuleArray(20, &v);
        for (const RuleLine& l : hRules) h.items[h.count++] = l;
        for (const RuleLine& l : vRules) v.items[v.count++] = l;
        // Empty table and picture lists, so no region is removed as covered.
        BlockRectArray none;
        EXPECT_EQ(SegmentByRuleLines(&f.ctx, &h, &v, f.ctx.textSizeReduced, none, none, &blocks,
                                     AllHorizontal),
                  0);
    }
};

TEST(LayoutRendered, TwoColumnPageSplitsAtTheGutterAndReadsLeftFirst) {
    for (bool hanzi : {false, true}) {
        // A two-column page at 11 pt with seed 5.
        RenderedPage r(hanzi, 11, 2, 5);
        Segmented s(r);
        // Columns at page x 240..1190 and 1290..2240: reduced, the right
        // column starts at 322. One gap line runs between the columns from the
        // top border to the bottom one.
        const LayoutBitmap& red = s.f.ctx.reduced;
        int gutterLines = 0;
        for (int i = 0; i < s.v.count; ++i) {
            const RuleLine& l = s.v.items[i];
            // A gutter line is a gap line (gap 1) inside x 200..323 that reaches from the reduced
            // top border to the bottom one.
            if (l.gap == 1 && l.left > 200 && l.right <= 323 && l.top == red.top &&
                l.bottom == red.bottom) {
                ++gutterLines;
            }
        }
        EXPECT_EQ(gutterLines, 1) << (hanzi ? "hanzi" : "latin");
        // There should be at least one block in each column.
        ASSERT_GE(s.blocks.count, 2);
        for (int i = 0; i < s.blocks.count; ++i) {
            const BlockRect& b = s.blocks.items[i];
            // Reduced, the gutter runs from 1190 / 4 = 297 to about 1290 / 4 = 322, so a block
            // reaching both sides of it straddles the gutter.
            EXPECT_FALSE(b.left < 297 && b.right > 323) << "block spans the gutter";
            EXPECT_EQ(b.type, kBlockHorizontal);
            EXPECT_EQ(b.mark, kMarkRegion);
        }
        ASSERT_EQ(SortReadingOrder(&s.f.ctx, kReadHorizontal, &s.blocks), 0);
        bool right = false;
        for (int i = 0; i < s.blocks.count; ++i) {
            // left > 310 lies between the gutter ends, so it places a block in the right column.
            const bool inRight = s.blocks.items[i].left > 310;
            // Once a right-column block has been seen, no left-column block may follow it in
            // reading order.
            EXPECT_FALSE(right && !inRight) << "a left-column block after a right-column one";
            right |= inRight;
        }
        EXPECT_TRUE(right);
    }
}

// Rule lines around a grid of text cells (as the rule finder leaves them,
// erased from the page) bound one region per cell: one block in each, none
// crossing a rule.
TEST(LayoutRendered, RuledCellsGiveOneBlockEach) {
    RenderedPage r(true, 11, 0, 3);
    // The page coordinates divided by 4 give reduced ones: x0 = 60, y0 = 75 and cell = 250.
    const int x0 = RenderedPage::kCellX0 / 4, y0 = RenderedPage::kCellY0 / 4;
    const int cell = RenderedPage::kCell / 4;
    std::vector<RuleLine> hs, vs;
    for (int i = 0; i <= 3; ++i)
        hs.push_back(fixture::HLine(y0 + i * cell, x0, x0 + 2 * cell + 1, 1));
    for (int j = 0; j <= 2; ++j)
        vs.push_back(fixture::VLine(x0 + j * cell, y0, y0 + 3 * cell + 1, 1));
    Segmented s(r, hs, vs);
    ASSERT_EQ(s.blocks.count, 6);
    int seen[3][2] = {};
    for (int i = 0; i < s.blocks.count; ++i) {
        const BlockRect& b = s.blocks.items[i];
        // Integer division of the block's top-left corner by the cell pitch gives its cell.
        const int row = (b.top - y0) / cell, col = (b.left - x0) / cell;
        ASSERT_TRUE(row >= 0 && row < 3 && col >= 0 && col < 2);
        EXPECT_LE(b.right, x0 + (col + 1) * cell) << "crosses a vertical rule";
        EXPECT_LE(b.bottom, y0 + (row + 1) * cell) << "crosses a horizontal rule";
        ++seen[row][col];
    }
    // Each of the six cells must hold exactly one block.
    for (auto& row : seen)
        for (int n : row) EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace glyphcore
