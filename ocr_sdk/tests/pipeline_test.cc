// The per-page pipeline against scripted pageseg and glyphcore doubles and
// the real Tabulo: region sorting and clamping, table extraction (and tables
// Tabulo cannot read), cell rectangles, the direction rule, and release.
#include "pipeline/pipeline.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "doubles/doubles_test.h"
#include "doubles/fixture.h"
#include "image/image_types.h"

namespace {

using fake::Cell;
using fake::NewBlock;
using fake::NewContext;
using fake::TextLine;

class PipelineTest : public fake::DoublesTest {};

// Every region is read as one line 'a' at its top left.
int OneLinePerRegion(const OcrRegion& r, int, OcrBlock** block, int*) {
    *block = NewBlock(r, {TextLine({'a'}, r.left, r.top, 8, 10)});
    return 0;
}

void SetPixel(RecogContext* c, int x, int y) {
    c->bits[static_cast<size_t>(y) * ((c->width + 7) / 8) + x / 8] |=
        static_cast<uint8_t>(0x80 >> (x % 8));
}

void FillRect(RecogContext* c, int l, int t, int r, int b) {
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) SetPixel(c, x, y);
}

// A ruled grid with 2-pixel lines at the given columns and rows.
void DrawGrid(RecogContext* c, const std::vector<int>& xs, const std::vector<int>& ys) {
    for (int y : ys) FillRect(c, xs.front(), y, xs.back() + 1, y + 1);
    for (int x : xs) FillRect(c, x, ys.front(), x + 1, ys.back() + 1);
}

std::vector<int32_t> Rect(const OcrRegion& r) { return {r.left, r.top, r.right, r.bottom}; }

int Count(const SegRegion* r) {
    int n = 0;
    for (; r != nullptr; r = r->next) ++n;
    return n;
}

TEST_F(PipelineTest, SortRegionsByTypeKeepingOrderAndClampingToThePage) {
    auto ctx = NewContext(100, 80);
    const SegRegion input[] = {
        {10, 10, 50, 20, kSegHorizontal, nullptr},   {-5, 30, 120, 40, kSegHorizontalAlt, nullptr},
        {60, 0, 70, 79, kSegVertical, nullptr},      {0, 50, 99, 79, kSegTable, nullptr},
        {0, 0, 99, 5, kSegSetAside, nullptr},        {5, 5, 9, 9, 9, nullptr},
        {150, 10, 190, 20, kSegHorizontal, nullptr}, {20, 60, 30, 200, kSegHorizontal, nullptr},
    };
    SegRegion* head = nullptr;
    for (int i = static_cast<int>(std::size(input)) - 1; i >= 0; --i) {
        const SegRegion& r = input[i];
        SegRegion* node = fake::NewRegion(r.left, r.top, r.right, r.bottom, r.type);
        node->next = head;
        head = node;
    }
    ASSERT_EQ(SortRegions(head, ctx.get()), 0);
    ASSERT_EQ(ctx->textRegionCount, 3);
    EXPECT_EQ(Count(ctx->textRegions), 3);
    const SegRegion* t = ctx->textRegions;
    EXPECT_EQ(t->left, 10);
    t = t->next;  // the second one is clamped to the page's columns
    EXPECT_EQ(t->left, 0);
    EXPECT_EQ(t->right, 99);
    t = t->next;  // and the last to its rows
    EXPECT_EQ(t->bottom, 79);
    EXPECT_EQ(ctx->verticalRegionCount, 1);
    EXPECT_EQ(ctx->tableCount, 1);
    // Set aside: the picture, the unknown type and the region off the page.
    EXPECT_EQ(Count(ctx->otherRegions), 3);
    EXPECT_EQ(SortRegions(nullptr, ctx.get()), -2);
}

TEST_F(PipelineTest, CropBitImageCopiesAnyAlignmentAndKeepsOtherBits) {
    std::mt19937 rng(7);
    const int sw = 53, sh = 21, dw = 45, dh = 25;
    std::vector<uint8_t> src((sw + 7) / 8 * sh);
    for (auto& b : src) b = static_cast<uint8_t>(rng());
    auto get = [](const std::vector<uint8_t>& img, int w, int x, int y) {
        return (img[y * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
    };
    struct Case {
        int sl, st, sr, sb, dl, dt;
    } cases[] = {
        {0, 0, 15, 3, 0, 0}, {3, 2, 40, 9, 5, 1}, {9, 0, 9, 20, 17, 3}, {13, 5, 52, 12, 1, 7}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dst((dw + 7) / 8 * dh, 0xA5);
        const std::vector<uint8_t> before = dst;
        const int w = c.sr - c.sl + 1, h = c.sb - c.st + 1;
        CropBitImage(src.data(), sw, sh, c.sl, c.st, c.sr, c.sb, dst.data(), dw, c.dl, c.dt,
                     c.dl + w - 1, c.dt + h - 1);
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x) {
                const bool inside = x >= c.dl && x < c.dl + w && y >= c.dt && y < c.dt + h;
                const int want =
                    inside ? get(src, sw, c.sl + x - c.dl, c.st + y - c.dt) : get(before, dw, x, y);
                ASSERT_EQ(get(dst, dw, x, y), want) << "case " << c.sl << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(PipelineTest, TextRegionsAreReadAndPicturesSetAside) {
    auto ctx = NewContext(300, 200);
    ctx->imagePath = strdup("page.jpg");
    fake::Seg().regions = {{5, 5, 150, 40, kSegHorizontal, nullptr},
                           {200, 5, 240, 190, kSegVertical, nullptr},
                           {5, 60, 150, 180, kSegSetAside, nullptr},
                           {5, 185, 150, 199, kSegHorizontalAlt, nullptr}};
    fake::Engine().script = OneLinePerRegion;
    RunPipeline(ctx.get());
    EXPECT_EQ(fake::Seg().dpi, 300);
    const auto& calls = fake::Engine().calls;
    ASSERT_EQ(calls.size(), 3u);  // never the picture
    EXPECT_EQ(Rect(calls[0].region), (std::vector<int32_t>{5, 5, 150, 40}));
    EXPECT_EQ(Rect(calls[1].region), (std::vector<int32_t>{5, 185, 150, 199}));
    EXPECT_EQ(Rect(calls[2].region), (std::vector<int32_t>{200, 5, 240, 190}));
    EXPECT_EQ(calls[0].region.vertical, 0);
    EXPECT_EQ(calls[2].region.vertical, 1);
    for (const auto& call : calls) {
        EXPECT_EQ(call.kind, 0);
        EXPECT_EQ(call.mode, 0);
        EXPECT_EQ(call.region.background, 2);
        EXPECT_EQ(call.region.singleLine, 0);
    }
    ASSERT_NE(ctx->page, nullptr);
    ASSERT_EQ(ctx->page->blockCount, 4);
    EXPECT_EQ(ctx->page->blocks[2].type, kBlockText);
    EXPECT_EQ(static_cast<TextBlock*>(ctx->page->blocks[2].object)->vertical, 1);
    EXPECT_EQ(ctx->page->blocks[3].type, kBlockImage);
}

// A rule standing along a text region's side (a page's ruled frame) is left
// out of the rectangle read; a letter-high stroke at the side, a rule deep
// inside the region, one with letters between it and the side or close
// beside it are not, and neither is anything of a region of a few lines.
TEST_F(PipelineTest, TextRegionsGiveUpTheRulesAlongTheirSides) {
    // Eight lines of blocks 10 x 14 (the glyph height), every 20 px from x =
    // 120 to 480, rows every 30 px from y = 60.
    constexpr int kGlyph = 14;
    auto draw = [](RecogContext* c) {
        for (int row = 0; row < 8; ++row)
            for (int x = 120; x + 10 <= 480; x += 20)
                FillRect(c, x, 60 + 30 * row, x + 9, 60 + 30 * row + kGlyph - 1);
    };
    const struct {
        const char* name;
        int ruleLeft, ruleTop, ruleBottom;  // a rule 3 px wide
        int regionTop, regionBottom;
        int left, right;     // expected rectangle's sides
        bool letterOutside;  // a letter between the region's left side and x = 112
    } cases[] = {
        {"rule at the left side", 102, 50, 290, 50, 290, 105, 490, false},
        {"rule at the right side", 486, 40, 300, 50, 290, 100, 485, false},
        {"letter-high stroke at the side", 102, 60, 60 + kGlyph + 6, 50, 290, 100, 490, false},
        {"rule deep inside", 300, 50, 290, 50, 290, 100, 490, false},
        {"region of a few lines", 102, 50, 100, 50, 100, 100, 490, false},
        {"rule with a letter outside it", 114, 50, 290, 50, 290, 100, 490, true},
        {"rule close beside the letters inside it", 114, 50, 290, 50, 290, 100, 490, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        fake::Engine().calls.clear();
        auto ctx = NewContext(600, 400);
        draw(ctx.get());
        FillRect(ctx.get(), k.ruleLeft, k.ruleTop, k.ruleLeft + 2, k.ruleBottom);
        if (k.letterOutside) FillRect(ctx.get(), 101, 150, 110, 150 + kGlyph - 1);
        fake::Seg().regions = {{100, k.regionTop, 490, k.regionBottom, kSegHorizontal, nullptr}};
        fake::Engine().script = OneLinePerRegion;
        RunPipeline(ctx.get());
        const auto& calls = fake::Engine().calls;
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(Rect(calls[0].region),
                  (std::vector<int32_t>{k.left, k.regionTop, k.right, k.regionBottom}));
    }
}

// A stop ending a line, or a quotation mark opening one, past the letters
// that bound the region is taken in; ink taller than a mark, or ink that runs
// on past half a glyph height, belongs to something else and the side stays.
TEST_F(PipelineTest, TextRegionsTakeInTheMarksBesideTheirSides) {
    // Eight lines of blocks 10 x 14 (the glyph height) from x = 120 to 289,
    // rows every 30 px from y = 60; the region is bound by the blocks.
    constexpr int kGlyph = 14;
    const struct {
        const char* name;
        int inkLeft, inkTop, inkRight, inkBottom;
        int left, right;  // expected rectangle's sides
    } cases[] = {
        {"a stop after the last letter", 293, 70, 295, 73, 120, 295},
        {"a quotation mark before the first letter", 114, 60, 116, 64, 114, 289},
        {"a letter's stem", 293, 60, 295, 73, 120, 289},
        {"a rule running on", 293, 72, 340, 73, 120, 289},
        {"a stop further off than half a glyph", 298, 70, 300, 73, 120, 289},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        fake::Engine().calls.clear();
        auto ctx = NewContext(400, 320);
        for (int row = 0; row < 8; ++row)
            for (int x = 120; x + 10 <= 300; x += 20)
                FillRect(ctx.get(), x, 60 + 30 * row, x + 9, 60 + 30 * row + kGlyph - 1);
        FillRect(ctx.get(), k.inkLeft, k.inkTop, k.inkRight, k.inkBottom);
        fake::Seg().regions = {{120, 55, 289, 290, kSegHorizontal, nullptr}};
        fake::Engine().script = OneLinePerRegion;
        RunPipeline(ctx.get());
        const auto& calls = fake::Engine().calls;
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(Rect(calls[0].region), (std::vector<int32_t>{k.left, 55, k.right, 290}));
    }
}

TEST_F(PipelineTest, RuledTableCellsAreReadInsideTheirLines) {
    auto ctx = NewContext(600, 400);
    const std::vector<int> xs = {100, 220, 340, 460};
    const std::vector<int> ys = {100, 160, 220};
    DrawGrid(ctx.get(), xs, ys);
    fake::Seg().regions = {{90, 90, 470, 230, kSegTable, nullptr}};
    fake::Engine().script = OneLinePerRegion;
    RunPipeline(ctx.get());
    ASSERT_NE(ctx->page, nullptr);
    ASSERT_EQ(ctx->page->blockCount, 1);
    ASSERT_EQ(ctx->page->blocks[0].type, kBlockTable);
    const auto* table = static_cast<const TableBlock*>(ctx->page->blocks[0].object);
    EXPECT_EQ(table->cellCount, 6);
    EXPECT_EQ(table->left, 90);
    // Every cell was read inside the ink of its grid cell, clear of the lines.
    const auto& calls = fake::Engine().calls;
    ASSERT_EQ(calls.size(), 6u);
    for (size_t i = 0; i < calls.size(); ++i) {
        const OcrRegion& r = calls[i].region;
        const int col = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
        EXPECT_GT(r.left, xs[col] + 1) << i;
        EXPECT_LT(r.right, xs[col + 1]) << i;
        EXPECT_GT(r.top, ys[row] + 1) << i;
        EXPECT_LT(r.bottom, ys[row + 1]) << i;
        ASSERT_EQ(table->cells[i].contentType, kCellText);
        // The cell's line now lies in the table region's coordinates; its
        // character stays on the page.
        const TextBlock* text = table->cells[i].content;
        const CharBox& e = ctx->page->charBoxes[text->charIndexes[0]];
        EXPECT_EQ(+e.lineLeft, r.left - 90);
        EXPECT_EQ(+e.lineTop, r.top - 90);
        EXPECT_EQ(+e.charLeft, r.left);
    }
}

// A frame heavier than the inner lines, as printed tables often have: the
// lines of a cell differ in thickness, and no cell may be read over any of them.
TEST_F(PipelineTest, CellsOfAHeavyFrameAreReadClearOfEveryLine) {
    auto ctx = NewContext(600, 400);
    const std::vector<int> xs = {100, 220, 340, 460};
    const std::vector<int> ys = {100, 160, 220};
    constexpr int kFrame = 5;
    for (size_t i = 0; i < xs.size(); ++i) {
        const int t = i == 0 || i + 1 == xs.size() ? kFrame : 1;
        FillRect(ctx.get(), xs[i], ys.front(), xs[i] + t - 1, ys.back() + kFrame - 1);
    }
    for (size_t i = 0; i < ys.size(); ++i) {
        const int t = i == 0 || i + 1 == ys.size() ? kFrame : 1;
        FillRect(ctx.get(), xs.front(), ys[i], xs.back() + kFrame - 1, ys[i] + t - 1);
    }
    fake::Seg().regions = {{90, 90, 475, 235, kSegTable, nullptr}};
    fake::Engine().script = OneLinePerRegion;
    RunPipeline(ctx.get());
    ASSERT_EQ(ctx->tableCount, 1);
    const auto& calls = fake::Engine().calls;
    ASSERT_EQ(calls.size(), 6u);
    const size_t stride = (ctx->width + 7) / 8;
    for (const auto& call : calls) {
        const OcrRegion& r = call.region;
        int ink = 0;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x)
                ink += (ctx->bits[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
        EXPECT_EQ(ink, 0) << "cell read at " << r.left << "," << r.top << " " << r.right << ","
                          << r.bottom;
    }
}

TEST_F(PipelineTest, CellRectanglesFollowSpansAndInsets) {
    auto ctx = NewContext(400, 400);
    // A 9-pixel cell with line values 1 and 1, and a cell spanning three rows.
    FormCell narrow = Cell(0, 0, 1, 0, 0, 8, 19);
    FormCell tall = Cell(1, 0, 2, 10, 0, 59, 19);
    tall.leftLine = 2;
    tall.rightLine = 2;
    tall.topLine = 2;
    tall.bottomLine = 3;
    FormCell row1 = Cell(1, 1, 2, 10, 21, 59, 39, false);
    FormCell row2 = Cell(1, 2, 2, 10, 41, 59, 69, false);
    ctx->tableRegions = fake::NewRegion(100, 200, 170, 280, kSegTable);
    ctx->tableCount = 1;
    ctx->tables = static_cast<FormTable**>(std::calloc(1, sizeof(FormTable*)));
    ctx->tables[0] = fake::NewTable(2, {{narrow, tall}, {row1}, {row2}});
    fake::Engine().script = OneLinePerRegion;
    ASSERT_EQ(RecognizeTableCells(ctx.get()), 0);
    const auto& calls = fake::Engine().calls;
    ASSERT_EQ(calls.size(), 2u);  // continuation cells are not read
    // Horizontal inset min(9 / 5, 1 - 1 + 1) = 1, vertical 1 - 1 + 1 = 1.
    EXPECT_EQ(Rect(calls[0].region), (std::vector<int32_t>{101, 201, 107, 218}));
    // min(50 / 5, 2 - 2 + 1) = 1; vertical 3 - 2 + 1 = 2; bottom from row 2.
    EXPECT_EQ(Rect(calls[1].region), (std::vector<int32_t>{111, 202, 158, 267}));
    EXPECT_EQ(ctx->cellResultCount, 4);
    EXPECT_EQ(ctx->cellCounts[0], 4);
    EXPECT_NE(ctx->cellResults[1], nullptr);
    EXPECT_EQ(ctx->cellResults[2], nullptr);
}

TEST_F(PipelineTest, CellInsetsNeverReachOutOfTheCell) {
    struct Case {
        int leftLine, rightLine, topLine, bottomLine;
        std::vector<int32_t> rect;
    } cases[] = {
        // The differences of the thicknesses, as long as they are positive.
        {1, 1, 1, 1, {111, 201, 158, 228}},
        {1, 3, 1, 2, {113, 202, 156, 227}},
        {2, 30, 1, 1, {120, 201, 149, 228}},  // a fifth of the width at most
        // A thicker left or top line: one pixel, not outwards over the line.
        {3, 1, 1, 1, {111, 201, 158, 228}},
        {1, 1, 4, 1, {111, 201, 158, 228}},
        {5, 2, 3, 0, {111, 201, 158, 228}},
    };
    for (const Case& k : cases) {
        fake::ResetAll();
        auto ctx = NewContext(400, 400);
        FormCell c = Cell(0, 0, 1, 10, 0, 59, 29);
        c.leftLine = k.leftLine;
        c.rightLine = k.rightLine;
        c.topLine = k.topLine;
        c.bottomLine = k.bottomLine;
        ctx->tableRegions = fake::NewRegion(100, 200, 170, 280, kSegTable);
        ctx->tableCount = 1;
        ctx->tables = static_cast<FormTable**>(std::calloc(1, sizeof(FormTable*)));
        ctx->tables[0] = fake::NewTable(1, {{c}});
        fake::Engine().script = OneLinePerRegion;
        ASSERT_EQ(RecognizeTableCells(ctx.get()), 0);
        const auto& calls = fake::Engine().calls;
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(Rect(calls[0].region), k.rect) << "lines " << k.leftLine << " " << k.rightLine
                                                 << " " << k.topLine << " " << k.bottomLine;
    }
}

TEST_F(PipelineTest, TableTabuloCannotReadIsReadAsText) {
    auto ctx = NewContext(400, 300);
    // Neither rulings nor text inside the table region: Tabulo finds no table.
    fake::Seg().regions = {{10, 10, 200, 40, kSegHorizontal, nullptr},
                           {10, 100, 390, 290, kSegTable, nullptr}};
    fake::Engine().script = OneLinePerRegion;
    RunPipeline(ctx.get());
    ASSERT_NE(ctx->page, nullptr);
    EXPECT_EQ(ctx->tableCount, 0);
    const auto& calls = fake::Engine().calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(Rect(calls[1].region), (std::vector<int32_t>{10, 100, 390, 290}));
    EXPECT_EQ(calls[1].region.vertical, 0);
    ASSERT_EQ(ctx->page->blockCount, 2);
    EXPECT_EQ(ctx->page->blocks[0].type, kBlockText);
    EXPECT_EQ(ctx->page->blocks[1].type, kBlockText);
    EXPECT_EQ(ctx->page->charBoxCount, 4);
}

TEST_F(PipelineTest, FirstReportedTurnBecomesThePageDirection) {
    struct Case {
        std::vector<int> reports;
        int mode;
        int direction;
    } cases[] = {
        {{0, 3}, 1, 3}, {{1, 3}, 1, 2}, {{2}, 1, 1}, {{0, 7, 3}, 1, 3}, {{3}, 0, 0}, {{0, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        fake::ResetAll();
        auto ctx = NewContext(200, 200);
        ctx->mode = c.mode;
        for (size_t i = 0; i < c.reports.size(); ++i) {
            const int y = static_cast<int>(i) * 40;
            fake::Seg().regions.push_back({0, y, 100, y + 30, kSegHorizontal, nullptr});
        }
        size_t call = 0;
        fake::Engine().script = [&](const OcrRegion& r, int, OcrBlock** block, int* o) {
            *o = c.reports[call++];
            *block = NewBlock(r, {});
            return 0;
        };
        RunPipeline(ctx.get());
        EXPECT_EQ(ctx->direction, c.direction) << c.reports.size() << " mode " << c.mode;
        EXPECT_EQ(fake::Engine().calls.front().mode, c.mode);
    }
}

TEST_F(PipelineTest, PageWithoutBitsOrRegionsStillGetsItsImageBlock) {
    auto blank = NewContext(0, 0);
    blank->imagePath = strdup("x.jpg");
    RunPipeline(blank.get());
    EXPECT_EQ(fake::Seg().calls, 0);
    ASSERT_NE(blank->page, nullptr);
    ASSERT_EQ(blank->page->blockCount, 1);
    EXPECT_EQ(blank->page->blocks[0].type, kBlockImage);

    auto nothing = NewContext(200, 100);
    RunPipeline(nothing.get());  // pageseg finds nothing
    EXPECT_EQ(fake::Seg().calls, 1);
    ASSERT_NE(nothing->page, nullptr);
    EXPECT_EQ(nothing->page->blockCount, 0);
}

// Lines read as marks alone (a scan's black border, a drawing taken for
// text) are dropped; a line with one letter, figure, ideograph or a sign
// such as '%' stays, and an unrecognised glyph is no text.
TEST_F(PipelineTest, LinesOfMarksAloneAreDropped) {
    auto ctx = NewContext(300, 200);
    fake::Seg().regions = {{0, 0, 299, 199, kSegHorizontal, nullptr}};
    fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
        *block = NewBlock(r, {TextLine({',', '~', '~'}, 0, 0), TextLine({'n', 'o', '.'}, 0, 40),
                              TextLine({'\\'}, 0, 80), TextLine({'(', '7', ')'}, 0, 120),
                              TextLine({'.', 0x8020}, 0, 150), TextLine({0xB0A1, ','}, 0, 170),
                              TextLine({'%'}, 0, 185)});
        return 0;
    };
    RunPipeline(ctx.get());
    ASSERT_NE(ctx->page, nullptr);
    ASSERT_EQ(ctx->page->blocks[0].type, kBlockText);
    const auto* text = static_cast<TextBlock*>(ctx->page->blocks[0].object);
    EXPECT_EQ(text->lineCount, 4);
    EXPECT_EQ(ctx->page->charBoxCount, 9 + 4);  // characters and one end per line
}

// A region of a few lines read unsurely is read again after the rest of the
// page, and the surer of its two readings kept; a sure one, and a region
// taller than a few lines, are read once.
TEST_F(PipelineTest, UnsureFieldsAreReadAgainKeepingTheSurerReading) {
    constexpr int kGlyph = 14;
    const struct {
        const char* name;
        uint16_t first, again;  // the field's scores: first reading, second
        size_t calls;
        uint16_t kept;  // the field's character: 'x' first, 'y' second
    } cases[] = {
        {"sure field", 20, 10, 2, 'x'},
        {"unsure field read surer", 90, 30, 3, 'y'},
        {"unsure field read no surer", 90, 120, 3, 'x'},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        fake::Engine().calls.clear();
        auto ctx = NewContext(600, 400);
        for (int row = 0; row < 8; ++row)
            for (int x = 120; x + 10 <= 480; x += 20)
                FillRect(ctx.get(), x, 60 + 30 * row, x + 9, 60 + 30 * row + kGlyph - 1);
        // A field of two lines above a body far taller than a few lines.
        fake::Seg().regions = {{100, 50, 490, 110, kSegHorizontal, nullptr},
                               {100, 140, 490, 399, kSegHorizontal, nullptr}};
        int fieldReads = 0;
        fake::Engine().script = [&](const OcrRegion& r, int, OcrBlock** block, int*) {
            const bool field = r.top == 50;
            const bool again = field && fieldReads++ > 0;
            *block = NewBlock(
                r, {TextLine({static_cast<uint16_t>(again ? 'y' : 'x')}, r.left, r.top, 8, 10)});
            (*block)->lines[0].scores[0] = field ? (again ? k.again : k.first) : 90;
            return 0;
        };
        RunPipeline(ctx.get());
        ASSERT_EQ(fake::Engine().calls.size(), k.calls);
        ASSERT_NE(ctx->page, nullptr);
        ASSERT_EQ(ctx->page->blockCount, 2);
        ASSERT_EQ(ctx->page->blocks[0].type, kBlockText);
        const auto* text = static_cast<TextBlock*>(ctx->page->blocks[0].object);
        EXPECT_EQ(ctx->page->charBoxes[text->charIndexes[0]].code[0], k.kept);
    }
}

// A 1-bit scan's lines of letters 18 px high, drawn as a kind of print:
// whole letters; print worn thin (each letter two bare stems, its arch
// gone, two columns apart); print broken at its hairlines (each letter two
// halves a column apart, set well apart); print broken along (each letter's
// foot, 5 px high, a row under the rest), whose pieces look like small print;
// and small print itself (letters 12 px high, every third an ascender 16
// high, set two columns apart in words of three).
enum class Print { kWhole, kWornThin, kBroken, kBrokenAlong, kSmall };

void DrawPrint(RecogContext* c, Print print) {
    if (print == Print::kSmall) {
        for (int line = 0; line < 8; ++line) {
            const int base = 47 + 32 * line;
            for (int k = 0, x = 110; x + 9 < 1140; ++k) {
                FillRect(c, x, base - (k % 3 == 2 ? 15 : 11), x + 6, base);
                x += 7 + (k % 3 == 2 ? 10 : 2);
            }
        }
        return;
    }
    for (int line = 0; line < 8; ++line) {
        const int top = 30 + 32 * line;
        for (int x = 110; x + 24 < 1140; x += 24) {
            if (print == Print::kBrokenAlong) {
                FillRect(c, x, top, x + 11, top + 11);
                FillRect(c, x, top + 13, x + 11, top + 17);
            } else if (print == Print::kWhole) {
                FillRect(c, x, top, x + 11, top + 17);
            } else if (print == Print::kWornThin) {
                FillRect(c, x, top, x + 2, top + 17);
                FillRect(c, x + 5, top, x + 7, top + 17);
            } else {
                FillRect(c, x, top, x + 7, top + 17);
                FillRect(c, x + 9, top, x + 16, top + 17);
            }
        }
    }
}

// A scan worn thin has its region read unsurely read again from its ink
// closed, the closed reading kept when surer by a tenth; a scan whose
// letters closing mends is read from its closed ink alone, once. Whole
// print, and a page not known to be a scan (no two-level pixels), are read
// as given. Print whose pieces look small is read at its size; small print
// is read enlarged.
TEST_F(PipelineTest, BrokenPrintOfOneBitScansIsReadFromItsInkClosed) {
    const struct {
        const char* name;
        Print print;
        bool scan;
        uint16_t again;                  // the second reading's score
        std::vector<bool> closedImages;  // per call at the page's size: the ink was closed
        uint16_t kept;                   // 'x' first reading, 'y' second
        bool enlarged = false;           // the engine read the page enlarged
    } cases[] = {
        {"whole print", Print::kWhole, true, 0, {false}, 'x'},
        {"worn thin, closed surer", Print::kWornThin, true, 40, {false, true}, 'y'},
        {"worn thin, closed barely surer", Print::kWornThin, true, 75, {false, true}, 'x'},
        {"broken", Print::kBroken, true, 0, {true}, 'x'},
        {"broken, not known as a scan", Print::kBroken, false, 0, {false}, 'x'},
        {"broken along", Print::kBrokenAlong, true, 0, {false}, 'x'},
        {"small print", Print::kSmall, true, 80, {}, 'x', true},
    };
    constexpr int kW = 1200, kH = 320;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        fake::Engine().calls.clear();
        auto ctx = NewContext(kW, kH);
        DrawPrint(ctx.get(), k.print);
        const size_t size = static_cast<size_t>((kW + 7) / 8) * kH;
        const std::vector<uint8_t> given(ctx->bits, ctx->bits + size);
        std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH, 255);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((given[static_cast<size_t>(y) * ((kW + 7) / 8) + x / 8] >> (7 - x % 8)) & 1)
                    grey[static_cast<size_t>(y) * kW + x] = 0;
        if (k.scan) {
            ctx->pixels = grey.data();
            ctx->pixelKind = kKindGrey8;
        }
        // One region of eight lines, taller than a form's field.
        fake::Seg().regions = {{100, 20, 1150, 300, kSegHorizontal, nullptr}};
        std::vector<bool> closedImages;
        bool enlarged = false;
        fake::Engine().look = [&](const uint8_t* image, int width, int height, const OcrRegion&) {
            enlarged = width > kW;
            if (enlarged) return;
            ASSERT_EQ(width, kW);
            ASSERT_EQ(height, kH);
            size_t inkGiven = 0, inkSeen = 0, lost = 0;
            for (size_t i = 0; i < size; ++i) {
                inkGiven += std::popcount(given[i]);
                inkSeen += std::popcount(image[i]);
                lost += std::popcount(static_cast<uint8_t>(given[i] & ~image[i]));
            }
            EXPECT_EQ(lost, 0u);
            closedImages.push_back(inkSeen > inkGiven);
        };
        int reads = 0;
        fake::Engine().script = [&](const OcrRegion& r, int, OcrBlock** block, int*) {
            const bool again = reads++ > 0;
            *block = NewBlock(
                r, {TextLine({static_cast<uint16_t>(again ? 'y' : 'x')}, r.left, r.top, 8, 10)});
            (*block)->lines[0].scores[0] = again ? k.again : 80;
            return 0;
        };
        RunPipeline(ctx.get());
        ctx->pixels = nullptr;
        EXPECT_EQ(closedImages, k.closedImages);
        EXPECT_EQ(enlarged, k.enlarged);
        ASSERT_NE(ctx->page, nullptr);
        ASSERT_EQ(ctx->page->blockCount, 1);
        ASSERT_EQ(ctx->page->blocks[0].type, kBlockText);
        const auto* text = static_cast<TextBlock*>(ctx->page->blocks[0].object);
        EXPECT_EQ(ctx->page->charBoxes[text->charIndexes[0]].code[0], k.kept);
    }
}

TEST_F(PipelineTest, FailedRecognitionLeavesItsSlotEmptyAndFreesAnyBlock) {
    auto ctx = NewContext(200, 100);
    fake::Seg().regions = {{0, 0, 99, 30, kSegHorizontal, nullptr},
                           {0, 40, 99, 70, kSegHorizontal, nullptr}};
    int call = 0;
    fake::Engine().script = [&](const OcrRegion& r, int, OcrBlock** block, int*) {
        *block = NewBlock(r, {TextLine({'z'}, r.left, r.top)});
        return call++ == 0 ? OCR_ERR_MEMORY : 0;
    };
    RunPipeline(ctx.get());
    ASSERT_EQ(ctx->page->blockCount, 2);
    EXPECT_EQ(ctx->page->blocks[0].type, kBlockEmpty);
    EXPECT_EQ(ctx->page->blocks[1].type, kBlockText);
    EXPECT_EQ(ctx->page->charBoxCount, 2);
}

}  // namespace
