// A rendered ruled table, with words in its cells and a cell spanning two
// columns, through the real Tabulo: each cell is read once, inside its rules,
// around its whole word, and without the ink of its rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "doubles/fixture.h"
#include "kvtest/render.h"
#include "pipeline/pipeline.h"

namespace {

// True when the box lies within the region, with edges included; used to find the engine calls
// whose region falls inside a given cell.
bool Inside(const kvtest::Box& inner, const OcrRegion& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// The reverse test: true when the region lies within the box, used to check that a read region
// covers the whole word drawn in its cell.
bool Inside(const OcrRegion& inner, const kvtest::Box& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

TEST(RenderedTableTest, EachCellIsReadOnceInsideItsRulesAroundItsWord) {
    fake::ResetAll();
    kvtest::Page page(1000, 700, 300);
    constexpr int kLeft = 150, kTop = 120, kRule = 3;
    // Column widths add up to 640 and row heights to 270. cells is indexed by row and then by
    // cell, so the joined row has one fewer entry than the others.
    const auto cells = page.ruled_table(kLeft, kTop, {220, 180, 240}, {90, 90, 90}, kRule,
                                        {{1, 0, 2}});  // row 1: columns 0 and 1 joined
    const kvtest::TextStyle style{kvtest::latin_sans_font(), 10.0};
    std::vector<std::vector<kvtest::Box>> words(cells.size());
    for (size_t r = 0; r < cells.size(); ++r) {
        for (const kvtest::Box& cell : cells[r]) {
            // Each word starts 20 px in from its cell's left edge and 55 px below its top, inside
            // cells that are 90 px tall.
            words[r].push_back(page.text(cell.left + 20, cell.top + 55, "Cell", style));
        }
    }
    const kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
    auto ctx = fake::NewContext(image.width, image.height);
    // The 1-bit image is copied straight into the context's bit buffer, so its size and row layout
    // must match what NewContext allocates.
    std::memcpy(ctx->bits, image.data.data(), image.data.size());
    // These are the outer edges of the last rules: 150+640+3 = 793 and 120+270+3 = 393.
    const int right = kLeft + 640 + kRule, bottom = kTop + 270 + kRule;
    // The segmenter reports a single table region that extends 10 px past the rules on every side,
    // from (140,110) to (803,403).
    fake::Seg().regions = {{kLeft - 10, kTop - 10, right + 10, bottom + 10, kSegTable, nullptr}};
    // Every engine call returns one line reading 'C' at the region's corner, so each cell gets
    // text and the engine's call list records every region that was read.
    fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
        *block = fake::NewBlock(r, {fake::TextLine({'C'}, r.left, r.top, 10, 10)});
        return 0;
    };
    RunPipeline(ctx.get());
    ASSERT_NE(ctx->page, nullptr);
    ASSERT_EQ(ctx->page->blockCount, 1);
    ASSERT_EQ(ctx->page->blocks[0].type, kBlockTable);
    const auto* table = static_cast<const TableBlock*>(ctx->page->blocks[0].object);

    const auto& calls = fake::Engine().calls;
    size_t expected = 0;
    for (size_t r = 0; r < cells.size(); ++r) {
        // expected ends up equal to the number of cells, which the total call count is checked
        // against below, so no read can fall outside every cell.
        for (size_t c = 0; c < cells[r].size(); ++c, ++expected) {
            int reads = 0;
            for (const auto& call : calls) {
                // Only calls whose region lies within this cell count; each must also enclose the
                // whole word.
                if (!Inside(call.region, cells[r][c])) continue;
                ++reads;
                EXPECT_TRUE(Inside(words[r][c], call.region)) << r << "," << c;
            }
            EXPECT_EQ(reads, 1) << "cell " << r << "," << c;
        }
    }
    EXPECT_EQ(calls.size(), expected);
    // The joined cell spans two columns and holds its text.
    bool joined = false;
    for (int32_t i = 0; i < table->cellCount; ++i) {
        const TableCell& cell = table->cells[i];
        if (cell.row == 1 && cell.colSpan == 2) {
            joined = true;
            EXPECT_EQ(cell.contentType, kCellText);
        }
    }
    EXPECT_TRUE(joined);
}

// The longest ink run of a row (horizontal) or column of the region.
int LongestRun(const kvtest::Image& image, const OcrRegion& r, bool horizontal, int at) {
    // Rows of the 1-bit image are packed most significant bit first in (width+7)/8 bytes, so 125
    // bytes for width 1000; pixel x is bit 7-x%8 of byte x/8.
    const int stride = (image.width + 7) / 8;
    auto ink = [&](int x, int y) {
        return (image.data[size_t(y) * stride + x / 8] >> (7 - x % 8)) & 1;
    };
    int best = 0, run = 0;
    // The scan covers the region's span inclusively, and any zero bit restarts the run.
    for (int i = horizontal ? r.left : r.top; i <= (horizontal ? r.right : r.bottom); ++i) {
        run = (horizontal ? ink(i, at) : ink(at, i)) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

TEST(RenderedTableTest, CellsAreReadWithoutTheInkOfTheirRules) {
    // A scan thickens rules unevenly and lets them slant: here the rules
    // under the first row and right of the first column widen by a few
    // pixels towards one end, into the cells beside them.
    fake::ResetAll();
    kvtest::Page page(1000, 700, 300);
    constexpr int kLeft = 150, kTop = 120, kRule = 3;
    const auto cells = page.ruled_table(kLeft, kTop, {220, 180, 240}, {90, 90, 90}, kRule);
    const kvtest::TextStyle style{kvtest::latin_sans_font(), 10.0};
    for (const auto& row : cells) {
        for (const kvtest::Box& cell : row) page.text(cell.left + 20, cell.top + 55, "Cell", style);
    }
    // rule_y is the pixel row just above the second row of cells and rule_x the column just left
    // of the second column, so each lies inside a rule.
    const int rule_y = cells[1][0].top - 1, rule_x = cells[0][1].left - 1;
    for (int x = kLeft; x <= kLeft + 640; ++x) {
        // The strip at x reaches down 4*(x-150)/640 px with integer division: 0 at the left end, 1
        // at x=310, and 4 at x=790.
        page.fill_rect(kvtest::Box{x, rule_y, x, rule_y + 4 * (x - kLeft) / 640});
    }
    for (int y = kTop; y <= kTop + 270; ++y) {
        // The strip at y reaches 3*(y-120)/270 px to the left: 0 at the top and 3 at y=390.
        page.fill_rect(kvtest::Box{rule_x - 3 * (y - kTop) / 270, y, rule_x, y});
    }
    const kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
    auto ctx = fake::NewContext(image.width, image.height);
    std::memcpy(ctx->bits, image.data.data(), image.data.size());
    fake::Seg().regions = {{kLeft - 10, kTop - 10, kLeft + 650, kTop + 280, kSegTable, nullptr}};
    fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
        *block = fake::NewBlock(r, {fake::TextLine({'C'}, r.left, r.top, 10, 10)});
        return 0;
    };
    RunPipeline(ctx.get());
    // Nine reads are expected, one for each cell of the 3 by 3 table, since no cells are joined.
    ASSERT_EQ(fake::Engine().calls.size(), 9u);
    for (const auto& call : fake::Engine().calls) {
        const OcrRegion& r = call.region;
        for (int y = r.top; y <= r.bottom; ++y) {
            // No run of ink may cover more than half of a row or column of the region, as a rule
            // crossing it would; a region 201 px wide allows runs of up to 100 px.
            EXPECT_LE(2 * LongestRun(image, r, true, y), r.right - r.left + 1)
                << "row " << y << " of " << r.left << "," << r.top;
        }
        for (int x = r.left; x <= r.right; ++x) {
            EXPECT_LE(2 * LongestRun(image, r, false, x), r.bottom - r.top + 1)
                << "column " << x << " of " << r.left << "," << r.top;
        }
    }
}

}  // namespace
