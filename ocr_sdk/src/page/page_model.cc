// Page building: character entries, text, table and image blocks from the
// pipeline's results, and the release of page lists.
//
// Character entries are filled in a fixed order (horizontal results, vertical
// results, cell results; lines in order, one entry per character and an
// all-zero entry per line end), and blocks are made in the same order, so a
// running index hands each text block the consecutive entries of its text.
#include "page/page_model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pipeline/recog_context.h"

namespace {

// Lines of a result block (none when the array is missing).
int32_t LinesOf(const OcrBlock* block) {
    // A null block, a missing line array or a negative line count all give zero lines, so every
    // loop over a block's lines does nothing for them.
    if (block == nullptr || block->lines == nullptr || block->lineCount < 0) return 0;
    return block->lineCount;
}

// Characters of a line: one per box, as far as the text holds codes.
int32_t CharactersOf(const OcrLine& line) {
    // Counting stops at the first zero code or at the box count, whichever comes first. For
    // example, five boxes with the text "ab" followed by a zero give 2. A code that has no box is
    // never counted.
    if (line.text == nullptr || line.boxes == nullptr || line.boxCount <= 0) return 0;
    int32_t n = 0;
    while (n < line.boxCount && line.text[n] != 0) ++n;
    return n;
}

// Character entries of a block: characters plus one line end per line.
int32_t EntriesOf(const OcrBlock* block) {
    // Lines of 3 and 0 characters give (3 + 1) + (0 + 1) = 5 entries. BuildPage's entry array and
    // MakeBlock's index range both rest on this same count.
    int32_t total = 0;
    for (int32_t i = 0; i < LinesOf(block); ++i) total += CharactersOf(block->lines[i]) + 1;
    return total;
}

// The code's bytes in memory order.
void CodeBytes(uint16_t code, uint8_t bytes[2]) { std::memcpy(bytes, &code, 2); }

// Only the low 16 bits are kept, so values outside the int16 range wrap. For example, 40000
// becomes -25536.
int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Fills the entries of one block from *next on; advances *next.
void FillEntries(const OcrBlock* block, CharBox* boxes, int32_t count, int32_t* next) {
    // Every character entry repeats its line's geometry next to its own box. Sizes are inclusive,
    // so top 10 and bottom 29 give a height of 20. Writing stops once *next reaches count, so a
    // short array is never overrun.
    for (int32_t l = 0; l < LinesOf(block); ++l) {
        const OcrLine& line = block->lines[l];
        const int32_t chars = CharactersOf(line);
        for (int32_t c = 0; c < chars && *next < count; ++c) {
            CharBox& e = boxes[(*next)++];
            e.lineLeft = Low16(line.left);
            e.lineTop = Low16(line.top);
            e.lineHeight = Low16(line.bottom - line.top + 1);
            e.lineWidth = Low16(line.right - line.left + 1);
            // Indexes and lengths keep only 8 bits. A line of 300 characters records a lineLength
            // of 44.
            e.lineIndex = static_cast<uint8_t>(l);
            e.lineLength = static_cast<uint8_t>(chars);
            e.charIndex = static_cast<uint8_t>(c);
            e.lineKind = kCharBoxLineKind;
            const OcrCharBox& b = line.boxes[c];
            e.charTop = Low16(b.top);
            e.charLeft = Low16(b.left);
            e.charHeight = Low16(b.bottom - b.top + 1);
            e.charWidth = Low16(b.right - b.left + 1);
            e.charKind = kCharBoxCharKind;
            // The bytes go in memory order, the same order MakeBlock copies them into the block
            // text.
            CodeBytes(line.text[c], e.code);
        }
        // The line end is skipped, not written: the array comes zeroed from calloc, so the skipped
        // entry is the all-zero line end.
        if (*next < count) ++(*next);  // the line end stays all zero
    }
}

// A null slot in the array takes no entries, because LinesOf gives 0 for it.
void FillResults(OcrBlock* const* results, int32_t slots, CharBox* boxes, int32_t count,
                 int32_t* next) {
    if (results == nullptr) return;
    for (int32_t i = 0; i < slots; ++i) FillEntries(results[i], boxes, count, next);
}

// This walks the same slots as FillResults, so the total it returns is exactly the number of
// entries FillResults writes.
int32_t CountResults(OcrBlock* const* results, int32_t slots) {
    if (results == nullptr) return 0;
    int32_t total = 0;
    for (int32_t i = 0; i < slots; ++i) total += EntriesOf(results[i]);
    return total;
}

// The line gap is the distance from the first line's bottom to the second line's top. The
// character gap is the distance from the first box's right edge to the second box's left edge.
// Overlaps clamp to 0. The result packs the line gap into the high 16 bits and the character gap
// into the low 16 bits. For example, bottom 40 and top 46 with right 20 and left 23 give (6 << 16)
// | 3 = 393219.
int32_t Spacing(const OcrBlock* block) {
    int32_t lineGap = 0, charGap = 0;
    const int32_t lines = LinesOf(block);
    if (lines >= 2) lineGap = block->lines[1].top - block->lines[0].bottom;
    if (lines >= 1 && CharactersOf(block->lines[0]) >= 2) {
        charGap = block->lines[0].boxes[1].left - block->lines[0].boxes[0].right;
    }
    if (lineGap < 0) lineGap = 0;
    if (charGap < 0) charGap = 0;
    return static_cast<int32_t>((static_cast<uint32_t>(lineGap) << 16) |
                                (static_cast<uint32_t>(charGap) & 0xFFFFu));
}

// The block's entries are the run from *nextCharIndex onward. This only works if blocks are made
// in the same order the entries were filled.
TextBlock* MakeBlock(const OcrBlock* block, int32_t spacing, int32_t* nextCharIndex) {
    const int32_t entries = EntriesOf(block);
    const int32_t first = *nextCharIndex;
    // The indexes are taken even when the block cannot be made, so the blocks
    // after it still name their own entries.
    *nextCharIndex += entries;
    auto* tb = static_cast<TextBlock*>(std::calloc(1, sizeof(TextBlock)));
    if (tb == nullptr) return nullptr;
    tb->left = block->left;
    tb->top = block->top;
    tb->vertical = block->vertical != 0 ? 1 : 0;
    tb->width = block->right - block->left + 1;
    tb->height = block->bottom - block->top + 1;
    tb->kind = kTextBlockKind;
    tb->area = tb->width * tb->height;
    tb->spacing = spacing;
    tb->lineCount = LinesOf(block);
    tb->charCount = entries;
    // Both counts include one line end per line, not just the characters.
    tb->indexCount = entries;
    // Two bytes per character at most, a line end per line, the NUL.
    size_t textBytes = 1;
    for (int32_t l = 0; l < tb->lineCount; ++l) {
        textBytes += 2 * static_cast<size_t>(CharactersOf(block->lines[l])) + 1;
    }
    tb->text = static_cast<char*>(std::calloc(textBytes, 1));
    // At least one index is allocated, because calloc of zero elements may return null, and a
    // block without entries must not look like a failure.
    tb->charIndexes =
        static_cast<int32_t*>(std::calloc(entries > 0 ? entries : 1, sizeof(int32_t)));
    // Whichever of the two arrays was allocated is freed here. The indexes already taken from
    // *nextCharIndex stay taken.
    if (tb->text == nullptr || tb->charIndexes == nullptr) {
        ReleaseTextBlock(tb);
        return nullptr;
    }
    size_t at = 0;
    for (int32_t l = 0; l < tb->lineCount; ++l) {
        const OcrLine& line = block->lines[l];
        for (int32_t c = 0; c < CharactersOf(line); ++c) {
            uint8_t bytes[2];
            CodeBytes(line.text[c], bytes);
            tb->text[at++] = static_cast<char>(bytes[0]);
            // A code whose first byte is below the lead value gives one text byte. Otherwise it
            // gives two, matching how the OFD description reads the text back.
            if (bytes[0] >= kLeadByteMin) tb->text[at++] = static_cast<char>(bytes[1]);
        }
        tb->text[at++] = kLineEnd;
    }
    // The indexes run first, first + 1, ... first + entries - 1, covering line ends too.
    for (int32_t i = 0; i < entries; ++i) tb->charIndexes[i] = first + i;
    return tb;
}

// Positive values become 1. Zero and negative values pass through unchanged, so -1 stays -1.
int32_t ClampFlag(int32_t v) { return v > 0 ? 1 : v; }

// context->imagePath must not be null. Both callers check it before calling.
ImageBlock* MakeImageBlock(const RecogContext* context) {
    auto* ib = static_cast<ImageBlock*>(std::calloc(1, sizeof(ImageBlock)));
    if (ib == nullptr) return nullptr;
    ib->path = static_cast<char*>(std::calloc(kImagePathBytes, 1));
    if (ib->path == nullptr) {
        std::free(ib);
        return nullptr;
    }
    ib->kind = kImageBlockKind;
    ib->width = context->width;
    ib->height = context->height;
    ib->bitsPerPixel = context->bitsPerPixel;
    ib->planes = kImageBlockPlanes;
    // A longer path is cut to fit the array.
    std::strncpy(ib->path, context->imagePath, kImagePathBytes - 1);
    return ib;
}

}  // namespace

// A table with no rows, or a negative row count, gives 0.
int32_t TableCellCount(const FormTable* table) {
    if (table == nullptr || table->cellsPerRow == nullptr) return 0;
    int32_t total = 0;
    for (int32_t r = 0; r < table->rows; ++r) total += table->cellsPerRow[r];
    return total;
}

TextBlock* MakeTextBlock(const OcrBlock* block, int32_t* nextCharIndex) {
    if (block == nullptr || nextCharIndex == nullptr) return nullptr;
    return MakeBlock(block, Spacing(block), nextCharIndex);
}

TextBlock* MakeCellTextBlock(const OcrBlock* block, int32_t* nextCharIndex) {
    if (block == nullptr || nextCharIndex == nullptr) return nullptr;
    // Cell text gets a fixed spacing instead of one measured by Spacing.
    return MakeBlock(block, kCellSpacing, nextCharIndex);
}

TableBlock* MakeTableBlock(const FormTable* table, OcrBlock* const* cellResults, int32_t left,
                           int32_t top, int32_t right, int32_t bottom, int32_t* nextCharIndex) {
    if (table == nullptr || nextCharIndex == nullptr) return nullptr;
    const int32_t cellCount = TableCellCount(table);
    // The character entries of every recognised cell are taken whatever
    // happens below, keeping later blocks' indexes right.
    int32_t next = *nextCharIndex;
    // The total for every cell slot is worked out before any allocation. This lets the failure
    // path and the normal path leave *nextCharIndex at the same value.
    if (cellResults != nullptr) {
        for (int32_t i = 0; i < cellCount; ++i) next += EntriesOf(cellResults[i]);
    }
    auto* tb = static_cast<TableBlock*>(std::calloc(1, sizeof(TableBlock)));
    TableCell* cells = cellCount > 0
                           ? static_cast<TableCell*>(std::calloc(cellCount, sizeof(TableCell)))
                           : nullptr;
    if (tb == nullptr || (cellCount > 0 && cells == nullptr)) {
        std::free(tb);
        std::free(cells);
        *nextCharIndex = next;
        return nullptr;
    }
    tb->width = right - left + 1;
    tb->height = bottom - top + 1;
    tb->cellCount = cellCount;
    tb->left = left;
    tb->top = top;
    tb->cells = cells;
    // gridSize is the full rows × columns grid, whatever the number of merged cells.
    tb->gridSize = table->rows * table->columns;
    int32_t slot = 0;
    for (int32_t r = 0; r < table->rows; ++r) {
        for (int32_t j = 0; j < table->cellsPerRow[r]; ++j, ++slot) {
            const FormCell& c = table->rowCells[r][j];
            TableCell& out = cells[slot];
            out.row = r;
            out.colStart = c.colStart;
            out.rowEnd = c.rowEnd;
            out.colEnd = c.colEnd;
            out.topFlag = ClampFlag(c.topFlag);
            out.topLine = ClampFlag(c.topLine);
            out.leftFlag = ClampFlag(c.leftFlag);
            out.leftLine = ClampFlag(c.leftLine);
            out.bottomFlag = ClampFlag(c.bottomFlag);
            out.bottomLine = ClampFlag(c.bottomLine);
            out.rightFlag = ClampFlag(c.rightFlag);
            out.rightLine = ClampFlag(c.rightLine);
            out.x = c.right;
            out.y = c.top;
            out.cellHeight = c.bottom - c.top + 1;
            out.cellWidth = c.right - c.left + 1;
            // For example, colStart 2 and colEnd 5 give a colSpan of 3.
            out.colSpan = c.colEnd - c.colStart;
            out.contentType = kCellNoContent;
            const OcrBlock* result = cellResults != nullptr ? cellResults[slot] : nullptr;
            // Only a cell that starts here and has recognised lines gets a text block. Any other
            // result still uses up its entries, so the indexes of later cells stay aligned.
            if (c.startsHere != 0 && LinesOf(result) > 0) {
                out.content = MakeCellTextBlock(result, nextCharIndex);
                if (out.content != nullptr) out.contentType = kCellText;
            } else if (result != nullptr) {
                *nextCharIndex += EntriesOf(result);
            }
        }
    }
    *nextCharIndex = next;
    // The assignment just before this sets the total precomputed above, which equals what the loop
    // has added.
    return tb;
}

namespace {

// A fresh page of the context's size in place of its old one; null when
// memory ran out.
Spage* FreshPage(RecogContext* context, int dpi) {
    // The old page goes with every page chained after it. context->page is then set to the new
    // record, which is null when allocation fails, so it never points at freed memory.
    DeletePage(context->page);
    context->page = static_cast<Spage*>(std::calloc(1, sizeof(Spage)));
    Spage* page = context->page;
    if (page == nullptr) return nullptr;
    page->width = context->width;
    page->height = context->height;
    page->dpi = dpi;
    return page;
}

}  // namespace

int BuildPage(RecogContext* context) {
    if (context == nullptr) return kPageNoMemory;
    Spage* page = FreshPage(context, context->dpi);
    if (page == nullptr) return kPageNoMemory;

    // Negative region counts count as 0.
    const int32_t h = context->textRegionCount > 0 ? context->textRegionCount : 0;
    const int32_t v = context->verticalRegionCount > 0 ? context->verticalRegionCount : 0;
    const int32_t t = context->tableCount > 0 ? context->tableCount : 0;
    // There is one slot per horizontal, vertical and table region, plus one for the image. A slot
    // whose block cannot be made stays zeroed from calloc.
    const int32_t n = h + v + t + (context->imagePath != nullptr ? 1 : 0);
    if (n > 0) {
        page->blocks = static_cast<PageBlock*>(std::calloc(n, sizeof(PageBlock)));
        // The page record exists at this point but has no blocks.
        if (page->blocks == nullptr) return kPageNoMemory;
        page->blockCount = n;
    }

    // Cell results exist only for cells of analysed tables.
    const int32_t cellSlots = context->cellResults != nullptr ? context->cellResultCount : 0;
    const int32_t entries = CountResults(context->textResults, h) +
                            CountResults(context->verticalResults, v) +
                            CountResults(context->cellResults, cellSlots);
    // When the entry array cannot be allocated, charBoxCount stays 0 and the blocks are still
    // built.
    if (entries > 0) {
        page->charBoxes = static_cast<CharBox*>(std::calloc(entries, sizeof(CharBox)));
        if (page->charBoxes != nullptr) {
            page->charBoxCount = entries;
            int32_t next = 0;
            FillResults(context->textResults, h, page->charBoxes, entries, &next);
            FillResults(context->verticalResults, v, page->charBoxes, entries, &next);
            FillResults(context->cellResults, cellSlots, page->charBoxes, entries, &next);
        }
    }

    // Blocks take their indexes in the same order FillResults filled the entries: horizontal, then
    // vertical, then cells.
    int32_t next = 0;
    int32_t at = 0;
    const struct {
        OcrBlock* const* results;
        int32_t slots;
    } textLists[] = {{context->textResults, h}, {context->verticalResults, v}};
    for (const auto& [results, slots] : textLists) {
        // at advances for null slots too, so horizontal result i is block i and the vertical
        // blocks start at slot h.
        for (int32_t i = 0; i < slots; ++i, ++at) {
            const OcrBlock* block = results != nullptr ? results[i] : nullptr;
            if (block == nullptr) continue;
            TextBlock* tb = MakeTextBlock(block, &next);
            if (tb != nullptr) page->blocks[at] = {kBlockText, tb};
        }
    }
    int32_t cellSlot = 0;
    const SegRegion* region = context->tableRegions;
    // The region list is walked in step with the tables, one region per table. cellSlot advances
    // by each table's cell count even when the table is skipped.
    for (int32_t i = 0; i < t; ++i, ++at) {
        const FormTable* table = context->tables != nullptr ? context->tables[i] : nullptr;
        const int32_t cells = context->cellCounts != nullptr ? context->cellCounts[i] : 0;
        if (table != nullptr && region != nullptr) {
            // A table whose slots would run past the available cell results gets no cell content
            // at all.
            OcrBlock* const* slots =
                context->cellResults != nullptr && cellSlot + cells <= cellSlots
                    ? context->cellResults + cellSlot
                    : nullptr;
            TableBlock* tb = MakeTableBlock(table, slots, region->left, region->top, region->right,
                                            region->bottom, &next);
            if (tb != nullptr) page->blocks[at] = {kBlockTable, tb};
        }
        cellSlot += cells;
        if (region != nullptr) region = region->next;
    }
    // The image block, when there is one, always lands in the last slot, h + v + t.
    if (context->imagePath != nullptr) {
        ImageBlock* ib = MakeImageBlock(context);
        if (ib != nullptr) page->blocks[at] = {kBlockImage, ib};
    }
    return kPageOk;
}

// The single slot is allocated even without an image path. It then stays zeroed.
int MakeImageOnlyPage(RecogContext* context) {
    if (context == nullptr) return kPageNoMemory;
    Spage* page = FreshPage(context, kImageOnlyDpi);
    if (page == nullptr) return kPageNoMemory;
    page->blocks = static_cast<PageBlock*>(std::calloc(1, sizeof(PageBlock)));
    if (page->blocks == nullptr) return kPageNoMemory;
    page->blockCount = 1;
    if (context->imagePath != nullptr) {
        ImageBlock* ib = MakeImageBlock(context);
        if (ib != nullptr) page->blocks[0] = {kBlockImage, ib};
    }
    return kPageOk;
}

void ReleaseTextBlock(TextBlock* block) {
    if (block == nullptr) return;
    std::free(block->text);
    std::free(block->charIndexes);
    std::free(block);
}

void ReleaseTableBlock(TableBlock* block) {
    if (block == nullptr) return;
    // Content that is null is passed on as well, and ReleaseTextBlock ignores it.
    if (block->cells != nullptr) {
        for (int32_t i = 0; i < block->cellCount; ++i) ReleaseTextBlock(block->cells[i].content);
    }
    std::free(block->cells);
    std::free(block);
}

// Types other than text, image and table are ignored. An image block owns its path buffer.
void ReleaseBlock(int32_t type, void* object) {
    switch (type) {
        case kBlockText:
            ReleaseTextBlock(static_cast<TextBlock*>(object));
            break;
        case kBlockImage:
            if (object != nullptr) std::free(static_cast<ImageBlock*>(object)->path);
            std::free(object);
            break;
        case kBlockTable:
            ReleaseTableBlock(static_cast<TableBlock*>(object));
            break;
        default:
            break;
    }
}

namespace {

// The fields are reset after freeing, so the record is left with no blocks and no entries.
void ReleaseOwnParts(Spage* page) {
    if (page->blocks != nullptr) {
        for (int32_t i = 0; i < page->blockCount; ++i) {
            ReleaseBlock(page->blocks[i].type, page->blocks[i].object);
        }
    }
    std::free(page->blocks);
    std::free(page->charBoxes);
    page->blocks = nullptr;
    page->blockCount = 0;
    page->charBoxes = nullptr;
    page->charBoxCount = 0;
}

}  // namespace

// The first record itself is kept and its next pointer cleared. Every page after it is freed,
// record included.
void ReleasePage(Spage* page) {
    if (page == nullptr) return;
    ReleaseOwnParts(page);
    // The following pages go one after another, not by recursion: a list may
    // hold many pages.
    Spage* next = page->next;
    page->next = nullptr;
    while (next != nullptr) {
        Spage* after = next->next;
        ReleaseOwnParts(next);
        std::free(next);
        next = after;
    }
}

void DeletePage(Spage* page) {
    if (page == nullptr) return;
    ReleasePage(page);
    std::free(page);
}

// Slots that are empty, or image blocks with an empty path, are skipped. The result of std::remove
// is ignored.
void RemoveImageBlockFiles(const Spage* page) {
    for (; page != nullptr; page = page->next) {
        for (int32_t i = 0; i < page->blockCount; ++i) {
            const PageBlock& b = page->blocks[i];
            if (b.type != kBlockImage || b.object == nullptr) continue;
            const char* path = static_cast<const ImageBlock*>(b.object)->path;
            if (path != nullptr && path[0] != '\0') std::remove(path);
        }
    }
}
