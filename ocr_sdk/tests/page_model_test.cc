// Page building from pipeline results: character entries, text, table and
// image blocks, their order and the release of page lists.
#include "page/page_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "doubles/doubles_test.h"
#include "doubles/fixture.h"
#include "kvtest/environment.h"

namespace {

using fake::Cell;
using fake::NewBlock;
using fake::NewContext;
using fake::TextLine;

// GB "啊": lead byte 0xB0, trail 0xA1, held lead byte first in memory.
constexpr uint16_t kGbCode = 0xA1B0;

// Tests use the doubles fixture; contexts come from fake::NewContext and region results from
// fake::SetResults.
class PageModelTest : public fake::DoublesTest {};

// Casts the block's object to TextBlock without checking its type, so pass only kBlockText blocks;
// the std::string stops at the first zero byte of the text.
std::string TextOf(const PageBlock& b) {
    return std::string(static_cast<const TextBlock*>(b.object)->text);
}

TEST_F(PageModelTest, LatinLineAndDbcsLineGiveCrEndedBytesAndFiveEntries) {
    auto ctx = NewContext(400, 300);
    OcrBlock* block = NewBlock({10, 20, 209, 119, 0, 0, 2},
                               {TextLine({'A', 'B'}, 12, 22), TextLine({kGbCode}, 12, 70)});
    fake::SetResults(&ctx->textResults, &ctx->textRegionCount, {block});
    ASSERT_EQ(BuildPage(ctx.get()), 0);
    const Spage* page = ctx->page;
    ASSERT_EQ(page->blockCount, 1);
    ASSERT_EQ(page->blocks[0].type, kBlockText);
    const auto* tb = static_cast<const TextBlock*>(page->blocks[0].object);
    // Each line ends with a carriage return 0x0D and the whole text with a zero byte; the GB
    // character is written lead byte 0xB0, then trail byte 0xA1, as it sits in memory.
    const unsigned char expected[] = {0x41, 0x42, 0x0D, 0xB0, 0xA1, 0x0D, 0x00};
    EXPECT_EQ(std::memcmp(tb->text, expected, sizeof expected), 0);
    // Both counts take the two line ends along with the three characters: 2 + 1 + 1 + 1 = 5, one
    // page entry each.
    EXPECT_EQ(tb->charCount, 5);
    EXPECT_EQ(tb->indexCount, 5);
    EXPECT_EQ(tb->lineCount, 2);
    ASSERT_EQ(page->charBoxCount, 5);
    // This block is the page's first, so its entries hold indexes 0 to 4 in order.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tb->charIndexes[i], i);

    // A, B, line end, the DBCS character, line end.
    const CharBox& a = page->charBoxes[0];
    // Unary plus promotes each narrow field to int, so a failure prints a number rather than a
    // character.
    EXPECT_EQ(+a.lineLeft, 12);
    EXPECT_EQ(+a.lineTop, 22);
    EXPECT_EQ(+a.lineHeight, 30);
    EXPECT_EQ(+a.lineWidth, 44);  // two 20-pixel characters 4 apart
    EXPECT_EQ(+a.lineIndex, 0);
    EXPECT_EQ(+a.lineLength, 2);
    EXPECT_EQ(+a.charIndex, 0);
    EXPECT_EQ(+a.lineKind, 21);
    EXPECT_EQ(+a.charLeft, 12);
    EXPECT_EQ(+a.charTop, 22);
    EXPECT_EQ(+a.charWidth, 20);
    EXPECT_EQ(+a.charHeight, 30);
    EXPECT_EQ(+a.charKind, 65);
    EXPECT_EQ(+a.code[0], 'A');
    EXPECT_EQ(+a.code[1], 0);
    EXPECT_EQ(+page->charBoxes[1].charIndex, 1);
    // B starts after A's 20 pixels and the 4-pixel gap: 12 + 20 + 4 = 36.
    EXPECT_EQ(+page->charBoxes[1].charLeft, 36);
    const CharBox zero{};
    // A line end takes an entry that stays all zero, with no box and no code.
    EXPECT_EQ(std::memcmp(&page->charBoxes[2], &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&page->charBoxes[4], &zero, sizeof zero), 0);
    const CharBox& g = page->charBoxes[3];
    EXPECT_EQ(+g.lineIndex, 1);
    EXPECT_EQ(+g.lineLength, 1);
    EXPECT_EQ(+g.code[0], 0xB0);
    EXPECT_EQ(+g.code[1], 0xA1);
    // Block geometry and the line and character gaps.
    EXPECT_EQ(tb->left, 10);
    EXPECT_EQ(tb->top, 20);
    // Edges are inclusive: 209 - 10 + 1 = 200 and 119 - 20 + 1 = 100, so the area is 200 * 100 =
    // 20000.
    EXPECT_EQ(tb->width, 200);
    EXPECT_EQ(tb->height, 100);
    EXPECT_EQ(tb->area, 20000);
    EXPECT_EQ(tb->kind, 21);
    // Line gap: 70 - 51; character gap: 36 - 31.
    EXPECT_EQ(tb->spacing, (19 << 16) | 5);
}

// Block order follows kind, not position: text results, then vertical ones, then the table, then
// one image block for the page.
TEST_F(PageModelTest, BlocksRunTextThenVerticalThenTableThenImage) {
    auto ctx = NewContext(1000, 800);
    ctx->imagePath = strdup("/tmp/pages/tmp.jpg");
    ctx->dpi = 200;
    fake::SetResults(&ctx->textResults, &ctx->textRegionCount,
                     {NewBlock({0, 0, 99, 49, 0, 0, 2}, {TextLine({'a', 'b'}, 0, 0)}),
                      NewBlock({0, 60, 99, 99, 0, 0, 2}, {TextLine({'c'}, 0, 60)})});
    fake::SetResults(&ctx->verticalResults, &ctx->verticalRegionCount,
                     {NewBlock({900, 0, 949, 399, 1, 0, 2}, {TextLine({kGbCode}, 910, 10)})});
    // One table of one row and two cells at (300, 300); only the first cell
    // was read.
    fake::SetTwoCellTable(ctx.get(), 300, 300, 500, 400);
    fake::SetResults(
        &ctx->cellResults, &ctx->cellResultCount,
        {NewBlock({305, 305, 395, 395, 0, 0, 2}, {TextLine({'x', 'y', 'z'}, 5, 5)}), nullptr});

    ASSERT_EQ(BuildPage(ctx.get()), 0);
    const Spage* page = ctx->page;
    EXPECT_EQ(page->width, 1000);
    EXPECT_EQ(page->height, 800);
    EXPECT_EQ(page->dpi, 200);
    ASSERT_EQ(page->blockCount, 5);
    const int32_t types[] = {kBlockText, kBlockText, kBlockText, kBlockTable, kBlockImage};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(page->blocks[i].type, types[i]) << i;
    EXPECT_EQ(TextOf(page->blocks[0]), "ab\r");
    EXPECT_EQ(TextOf(page->blocks[1]), "c\r");
    const auto* vertical = static_cast<const TextBlock*>(page->blocks[2].object);
    EXPECT_EQ(vertical->vertical, 1);
    // Entries: ab| c| G| xyz| = 3 + 2 + 2 + 4.
    ASSERT_EQ(page->charBoxCount, 11);
    // Each block's first index is the count of entries before it: 3 for c, 3 + 2 = 5 for the
    // vertical block, 5 + 2 = 7 for the cell.
    EXPECT_EQ(static_cast<const TextBlock*>(page->blocks[1].object)->charIndexes[0], 3);
    EXPECT_EQ(vertical->charIndexes[0], 5);

    const auto* table = static_cast<const TableBlock*>(page->blocks[3].object);
    EXPECT_EQ(table->left, 300);
    EXPECT_EQ(table->top, 300);
    // Table size is inclusive too: 500 - 300 + 1 = 201 and 400 - 300 + 1 = 101.
    EXPECT_EQ(table->width, 201);
    EXPECT_EQ(table->height, 101);
    EXPECT_EQ(table->cellCount, 2);
    EXPECT_EQ(table->gridSize, 2);
    ASSERT_EQ(table->cells[0].contentType, kCellText);
    const TextBlock* cellText = table->cells[0].content;
    EXPECT_EQ(std::string(cellText->text), "xyz\r");
    EXPECT_EQ(cellText->charIndexes[0], 7);
    EXPECT_EQ(cellText->spacing, (8 << 16) | 8);
    EXPECT_EQ(+page->charBoxes[7].code[0], 'x');
    // A null cell result gives kCellNoContent with no TextBlock and takes no entries, which is why
    // the count stops at 11.
    EXPECT_EQ(table->cells[1].contentType, kCellNoContent);
    EXPECT_EQ(table->cells[1].content, nullptr);

    // The image block takes the page's full width and height and a copy of imagePath.
    const auto* image = static_cast<const ImageBlock*>(page->blocks[4].object);
    EXPECT_EQ(image->kind, 5);
    EXPECT_EQ(image->width, 1000);
    EXPECT_EQ(image->height, 800);
    EXPECT_EQ(image->bitsPerPixel, 8);
    EXPECT_EQ(image->planes, 1);
    EXPECT_STREQ(image->path, "/tmp/pages/tmp.jpg");
}

TEST_F(PageModelTest, RegionWithoutResultLeavesItsEntryEmptyAndTakesNoEntries) {
    auto ctx = NewContext(200, 200);
    fake::SetResults(&ctx->textResults, &ctx->textRegionCount,
                     {nullptr, NewBlock({0, 0, 99, 49, 0, 0, 2}, {TextLine({'q'}, 0, 0)})});
    ASSERT_EQ(BuildPage(ctx.get()), 0);
    ASSERT_EQ(ctx->page->blockCount, 2);
    EXPECT_EQ(ctx->page->blocks[0].type, kBlockEmpty);
    EXPECT_EQ(ctx->page->blocks[0].object, nullptr);
    const auto* tb = static_cast<const TextBlock*>(ctx->page->blocks[1].object);
    // The empty region takes no entries, so the first real block still starts at index 0, and the
    // page holds just 'q' and its line end.
    EXPECT_EQ(tb->charIndexes[0], 0);
    EXPECT_EQ(ctx->page->charBoxCount, 2);
}

TEST_F(PageModelTest, TableCellsKeepSpansClampedLinesAndRightEdge) {
    auto ctx = NewContext(600, 600);
    // Row 0: a cell 40 pixels wide spanning into row 1, and a plain cell;
    // row 1: the continuation and a plain cell. Thick lines clamp to 1.
    FormCell spanning = Cell(0, 0, 1, 10, 10, 49, 39);
    spanning.leftLine = 3;
    spanning.topFlag = 2;
    FormCell continuation = Cell(0, 1, 1, 10, 41, 49, 79, false);
    // The region, the FormTable array and cellCounts are set together by hand for one table.
    ctx->tableRegions = fake::NewRegion(100, 100, 300, 300, kSegTable);
    ctx->tableCount = 1;
    ctx->tables = static_cast<FormTable**>(std::calloc(1, sizeof(FormTable*)));
    ctx->tables[0] = fake::NewTable(2, {{spanning, Cell(1, 0, 2, 51, 10, 99, 39)},
                                        {continuation, Cell(1, 1, 2, 51, 41, 99, 79)}});
    ctx->cellCounts = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
    // Four cells, matching the four cell results given below, of which only the first is read.
    ctx->cellCounts[0] = 4;
    fake::SetResults(&ctx->cellResults, &ctx->cellResultCount,
                     {NewBlock({112, 112, 147, 177, 0, 0, 2}, {TextLine({'s'}, 12, 12)}), nullptr,
                      nullptr, nullptr});
    ASSERT_EQ(BuildPage(ctx.get()), 0);
    const auto* table = static_cast<const TableBlock*>(ctx->page->blocks[0].object);
    ASSERT_EQ(table->cellCount, 4);
    const TableCell& c = table->cells[0];
    EXPECT_EQ(c.row, 0);
    // Width is 49 - 10 + 1 = 40, yet x holds the right edge 49, not the left.
    EXPECT_EQ(c.cellWidth, 40);
    EXPECT_EQ(c.x, 49);
    EXPECT_EQ(c.y, 10);
    EXPECT_EQ(c.cellHeight, 30);
    // The given leftLine 3 and topFlag 2 both come out as 1.
    EXPECT_EQ(c.leftLine, 1);
    EXPECT_EQ(c.topFlag, 1);
    EXPECT_EQ(c.colSpan, 1);
    EXPECT_EQ(c.contentType, kCellText);
    // Cell index 2 is row 1's first cell, the continuation built with false; its top flag and line
    // are 0, and with a null result it has no content.
    const TableCell& cont = table->cells[2];
    EXPECT_EQ(cont.row, 1);
    EXPECT_EQ(cont.topFlag, 0);
    EXPECT_EQ(cont.topLine, 0);
    EXPECT_EQ(cont.contentType, kCellNoContent);
    // gridSize equals the 4 given in cellCounts[0].
    EXPECT_EQ(table->gridSize, 4);
}

TEST_F(PageModelTest, UnrecognisedGlyphWritesItsOneTextByte) {
    auto ctx = NewContext(200, 200);
    fake::SetResults(&ctx->textResults, &ctx->textRegionCount,
                     {NewBlock({0, 0, 99, 49, 0, 0, 2}, {TextLine({'a', 0x8020, kGbCode}, 0, 0)})});
    ASSERT_EQ(BuildPage(ctx.get()), 0);
    // The unrecognised code 0x8020 becomes one space byte, between the Latin byte and the two GB
    // bytes.
    EXPECT_EQ(TextOf(ctx->page->blocks[0]), "a \xB0\xA1\r");
}

TEST_F(PageModelTest, ImageOnlyPageAndLongImagePath) {
    auto ctx = NewContext(0, 0);
    ctx->width = 6001;
    ctx->height = 4000;
    const std::string longPath(300, 'p');
    ctx->imagePath = strdup(longPath.c_str());
    // The page is built from the context's size and path alone: one image block and no entries.
    ASSERT_EQ(MakeImageOnlyPage(ctx.get()), 0);
    ASSERT_EQ(ctx->page->blockCount, 1);
    EXPECT_EQ(ctx->page->dpi, 300);
    EXPECT_EQ(ctx->page->charBoxCount, 0);
    const auto* image = static_cast<const ImageBlock*>(ctx->page->blocks[0].object);
    // A 300-byte path is kept only up to its first 255 bytes.
    EXPECT_EQ(std::string(image->path), longPath.substr(0, 255));
}

TEST_F(PageModelTest, DeletePageReleasesEveryChainedPage) {
    Spage* pages[3];
    for (auto*& p : pages) {
        auto ctx = NewContext(100, 100);
        ctx->imagePath = strdup("img.jpg");
        fake::SetResults(&ctx->textResults, &ctx->textRegionCount,
                         {NewBlock({0, 0, 50, 50, 0, 0, 2}, {TextLine({'k'}, 0, 0)})});
        ASSERT_EQ(BuildPage(ctx.get()), 0);
        p = ctx->page;
        // Clearing ctx->page leaves each page reachable only through pages, so their release rests
        // on DeletePage.
        ctx->page = nullptr;
    }
    // Once linked through next, the three pages are released by one DeletePage call on the head.
    pages[0]->next = pages[1];
    pages[1]->next = pages[2];
    DeletePage(pages[0]);  // the sanitizer build reports anything left
    // A null page is accepted and does nothing.
    DeletePage(nullptr);
}

}  // namespace

namespace {

TEST_F(PageModelTest, MissingResultArraysMeanNoResults) {
    auto ctx = NewContext(300, 300);
    // Counts without their arrays, as left by allocations that failed.
    ctx->textRegionCount = 2;
    ctx->verticalRegionCount = 1;
    ctx->tableRegions = fake::NewRegion(0, 100, 200, 200, kSegTable);
    ctx->tableCount = 1;
    ctx->tables = static_cast<FormTable**>(std::calloc(1, sizeof(FormTable*)));
    ctx->tables[0] = fake::NewTable(1, {{Cell(0, 0, 1, 2, 2, 50, 50)}});
    ctx->cellResultCount = 1;
    ASSERT_EQ(BuildPage(ctx.get()), 0);
    // Two text regions and one vertical region counted with no result arrays give three
    // kBlockEmpty blocks; the table still gets its block, with its one cell empty.
    ASSERT_EQ(ctx->page->blockCount, 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ctx->page->blocks[i].type, kBlockEmpty);
    ASSERT_EQ(ctx->page->blocks[3].type, kBlockTable);
    const auto* table = static_cast<const TableBlock*>(ctx->page->blocks[3].object);
    EXPECT_EQ(table->cells[0].contentType, kCellNoContent);
    EXPECT_EQ(ctx->page->charBoxCount, 0);
}

}  // namespace

namespace {

TEST_F(PageModelTest, RemoveImageBlockFilesDeletesEveryPagesImage) {
    const kvtest::TempDir scratch("tolvern_pages");
    const std::filesystem::path& dir = scratch.path();
    Spage* first = nullptr;
    // link always points at the next field to fill, so the pages chain from first in creation
    // order.
    Spage** link = &first;
    for (int i = 0; i < 3; ++i) {
        const std::string path = (dir / (std::to_string(i) + ".jpg")).string();
        std::ofstream(path) << "jpeg";
        auto ctx = NewContext(10, 10);
        ctx->imagePath = strdup(path.c_str());
        ASSERT_EQ(BuildPage(ctx.get()), 0);
        *link = ctx->page;
        link = &ctx->page->next;
        ctx->page = nullptr;
    }
    const std::string other = (dir / "other.txt").string();
    std::ofstream(other) << "kept";
    // Only the files named by the pages' image blocks are removed; other.txt in the same folder
    // stays.
    RemoveImageBlockFiles(first);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(std::filesystem::exists(dir / (std::to_string(i) + ".jpg")));
    EXPECT_TRUE(std::filesystem::exists(other));
    RemoveImageBlockFiles(first);  // files already gone: nothing happens
    DeletePage(first);
}

}  // namespace
