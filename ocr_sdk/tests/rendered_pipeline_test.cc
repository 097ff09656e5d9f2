// The pipeline on rendered pages: a ruled table through the real Tabulo with
// its cells read inside their rules, and a page of text through the real
// pageseg. glyphcore is the scripted double.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "doubles/fakes.h"
#include "kvtest/render.h"
#include "pipeline/pipeline.h"

namespace {

constexpr int kDpi = 300;

struct ContextDeleter {
    void operator()(RecogContext* c) const { FreeRecogContext(c); }
};
using ContextPtr = std::unique_ptr<RecogContext, ContextDeleter>;

// A context holding the page's 1-bit image.
ContextPtr ContextOf(const kvtest::Page& page) {
    const kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
    auto* c = static_cast<RecogContext*>(std::calloc(1, sizeof(RecogContext)));
    c->width = image.width;
    c->height = image.height;
    c->bits = static_cast<uint8_t*>(std::malloc(image.data.size()));
    std::memcpy(c->bits, image.data.data(), image.data.size());
    c->bitsPerPixel = 1;
    return ContextPtr(c);
}

bool Inside(const kvtest::Box& inner, const OcrRegion& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

class RenderedPipelineTest : public ::testing::Test {
protected:
    void SetUp() override { fake::ResetAll(); }
    void TearDown() override { EXPECT_EQ(fake::Engine().liveBlocks, 0); }
};

TEST_F(RenderedPipelineTest, PageseggedTextIsReadWhole) {
    kvtest::Page page(1240, 900, kDpi);
    const kvtest::TextStyle style{kvtest::latin_serif_font(), 11.0};
    page.text_block(120, 100,
                    {"Quarterly report of the northern depot",
                     "Deliveries rose by"
                     " a tenth over the season"},
                    style);
    page.text_block(120, 400,
                    {"Notes on storage and the winter schedule",
                     "All figures are"
                     " in tonnes"},
                    style);
    auto ctx = ContextOf(page);
    fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
        *block = fake::NewBlock(r, {fake::TextLine({'t'}, r.left, r.top, 10, 10)});
        return 0;
    };
    RunPipeline(ctx.get());
    ASSERT_NE(ctx->page, nullptr);
    const auto& calls = fake::Engine().calls;
    ASSERT_FALSE(calls.empty());
    // Every rendered line lies inside a region that was read as text.
    for (const kvtest::LineTruth& line : page.lines()) {
        bool covered = false;
        for (const auto& call : calls) covered = covered || Inside(line.box, call.region);
        EXPECT_TRUE(covered) << "line at " << line.box.left << "," << line.box.top;
    }
    int textBlocks = 0;
    for (int32_t i = 0; i < ctx->page->blockCount; ++i) {
        textBlocks += ctx->page->blocks[i].type == kBlockText;
    }
    EXPECT_EQ(textBlocks, static_cast<int>(calls.size()));
}

TEST_F(RenderedPipelineTest, PageseggedTableIsAnalysedAndItsCellsRead) {
    kvtest::Page page(1240, 1000, kDpi);
    const kvtest::TextStyle style{kvtest::latin_serif_font(), 11.0};
    page.text_block(120, 100, {"Stock held at the end of each month"}, style);
    const auto cells = page.ruled_table(120, 260, {300, 250, 250}, {100, 100, 100}, 3);
    for (const auto& row : cells) {
        for (const kvtest::Box& cell : row)
            page.text(cell.left + 25, cell.top + 65, "Stock", style);
    }
    auto ctx = ContextOf(page);
    fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
        *block = fake::NewBlock(r, {fake::TextLine({'s'}, r.left, r.top, 10, 10)});
        return 0;
    };
    RunPipeline(ctx.get());
    ASSERT_NE(ctx->page, nullptr);
    int tables = 0, texts = 0;
    for (int32_t i = 0; i < ctx->page->blockCount; ++i) {
        const PageBlock& b = ctx->page->blocks[i];
        if (b.type == kBlockTable) {
            ++tables;
            const auto* table = static_cast<const TableBlock*>(b.object);
            EXPECT_EQ(table->cellCount, 9);
            for (int32_t c = 0; c < table->cellCount; ++c) {
                EXPECT_EQ(table->cells[c].contentType, kCellText) << c;
            }
        }
        texts += b.type == kBlockText;
    }
    EXPECT_EQ(tables, 1);
    EXPECT_GE(texts, 1);
}

}  // namespace
