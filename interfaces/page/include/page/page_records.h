// The page records of a recognition result: one Spage per page with its
// blocks (text, image, table), table cells and one packed CharBox per
// recognised character. The SDK front builds them and the export library
// reads them, so both sides of that library boundary share this layout.
//
// Every record is allocated with calloc and released with free, because pages
// cross library boundaries: the export library reads them and a caller of the
// SDK gives them back through DeletePage. Records use the natural layout of
// their 32-bit fields and pointers; CharBox alone is byte-packed (55 bytes),
// so read its fields by value and never take their addresses.
#pragma once

#include <cstddef>
#include <cstdint>

// PageBlock::type.
inline constexpr int32_t kBlockEmpty = 0;
inline constexpr int32_t kBlockText = 1;
inline constexpr int32_t kBlockImage = 2;
inline constexpr int32_t kBlockTable = 3;

// TableCell::contentType.
inline constexpr int32_t kCellNoContent = 0;
inline constexpr int32_t kCellText = 1;

// Fixed values of the records, as their readers expect them.
inline constexpr int32_t kTextBlockKind = 21;
inline constexpr int32_t kImageBlockKind = 5;
inline constexpr int32_t kImageBlockPlanes = 1;
inline constexpr uint8_t kCharBoxLineKind = 21;
inline constexpr uint8_t kCharBoxCharKind = 65;
// Bytes of an image block's path array (NUL included).
inline constexpr size_t kImagePathBytes = 256;
// Line and character gap of every table cell's text block.
inline constexpr int32_t kCellSpacing = (8 << 16) | 8;
// Resolution recorded for a page that holds only its image.
inline constexpr int32_t kImageOnlyDpi = 300;
// Line end in a block's text.
inline constexpr char kLineEnd = 13;

struct PageBlock {
    int32_t type;  // kBlockEmpty, kBlockText, kBlockImage or kBlockTable
    void* object;  // TextBlock*, ImageBlock* or TableBlock*; null when empty
};

// One recognised text region or the text of one table cell.
struct TextBlock {
    int32_t left, top;  // in page pixels
    int32_t vertical;   // 1 vertical text, else 0
    int32_t width;      // right - left + 1
    int32_t height;     // bottom - top + 1
    int32_t kind;       // kTextBlockKind
    int32_t area;       // width * height
    int32_t reserved0;  // 0
    int32_t spacing;    // line gap << 16 | character gap
    int32_t reserved1;  // 0
    int32_t lineCount;
    void* reserved2;       // null
    int32_t charCount;     // characters plus one per line
    char* text;            // DBCS bytes, 13 after every line, NUL-terminated
    int32_t* charIndexes;  // charCount indexes into Spage::charBoxes
    int32_t indexCount;    // == charCount
};

// The page image.
struct ImageBlock {
    void* reserved0;  // null
    void* reserved1;  // null
    int32_t kind;     // kImageBlockKind
    int32_t width, height;
    int32_t bitsPerPixel;  // 1, 8 or 24
    int32_t planes;        // kImageBlockPlanes
    char* path;            // kImagePathBytes bytes, NUL-terminated
};

// One cell of a table block (edges in the table region's coordinates).
struct TableCell {
    int32_t row;  // index of the table row that holds the cell
    int32_t colStart, rowEnd, colEnd;
    // Border flags and line values, each clamped to 1 when positive.
    int32_t topFlag, topLine, leftFlag, leftLine;
    int32_t bottomFlag, bottomLine, rightFlag, rightLine;
    int32_t x;  // the cell's right edge
    int32_t y;  // the cell's top edge
    int32_t cellHeight, cellWidth;
    int32_t reserved0;    // 0
    int32_t colSpan;      // colEnd - colStart
    int32_t contentType;  // kCellText or kCellNoContent
    TextBlock* content;   // owned; null without text
    int32_t reserved1;    // never written (0)
};

// One table region.
struct TableBlock {
    int32_t width, height;  // of the table region
    int32_t cellCount;      // cells of all rows
    int32_t left, top;      // of the table region on the page
    TableCell* cells;       // cellCount cells, row by row
    int32_t gridSize;       // the table's rows times columns
};

// One recognised character, or an all-zero entry after each line.
#pragma pack(push, 1)
struct CharBox {
    int16_t lineLeft, lineTop, lineHeight, lineWidth;
    uint8_t reserved0[2];
    uint8_t lineIndex;   // index of the line in its block
    uint8_t lineLength;  // characters of the line (low 8 bits)
    uint8_t charIndex;   // index of the character in its line (low 8 bits)
    uint8_t lineKind;    // kCharBoxLineKind
    int16_t charTop, charLeft, charHeight, charWidth;
    uint8_t charKind;  // kCharBoxCharKind
    uint8_t code[2];   // the engine's 16-bit code in memory order; 0 0 ends a line
    uint8_t reserved1[30];
};
#pragma pack(pop)
static_assert(sizeof(CharBox) == 55, "a character entry is 55 bytes");
static_assert(offsetof(CharBox, lineIndex) == 10);
static_assert(offsetof(CharBox, charTop) == 14);
static_assert(offsetof(CharBox, charKind) == 22);
static_assert(offsetof(CharBox, code) == 23);

struct Spage {
    int32_t width, height;
    int32_t dpi;  // the context's; kImageOnlyDpi for an image-only page; 0 unknown
    int32_t blockCount;
    PageBlock* blocks;
    Spage* next;  // next page of a list; owned
    CharBox* charBoxes;
    int32_t charBoxCount;
};

// Calls fn(block, cell) for every text of the page in block order: a text
// block with cell null, then for a table block each cell that holds text, in
// cell order. Empty block slots are passed over.
template <typename Fn>
void ForEachTextBlock(const Spage& page, Fn fn) {
    for (int32_t b = 0; b < page.blockCount && page.blocks; ++b) {
        const PageBlock& entry = page.blocks[b];
        if (!entry.object) continue;
        if (entry.type == kBlockText) {
            fn(*static_cast<const TextBlock*>(entry.object),
               static_cast<const TableCell*>(nullptr));
        } else if (entry.type == kBlockTable) {
            const auto& table = *static_cast<const TableBlock*>(entry.object);
            for (int32_t c = 0; c < table.cellCount && table.cells; ++c) {
                const TableCell& cell = table.cells[c];
                if (cell.contentType == kCellText && cell.content) fn(*cell.content, &cell);
            }
        }
    }
}
