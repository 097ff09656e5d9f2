// Building and releasing the SDK front's pages (the records are in
// page/page_records.h).
#pragma once

#include <cstdint>

#include "page/page_records.h"

struct RecogContext;
struct OcrBlock;
struct FormTable;

// Lowest byte value that starts a two-byte character of the text codes.
inline constexpr uint8_t kLeadByteMin = 0x80;

// Result codes of page building.
inline constexpr int kPageOk = 0;
inline constexpr int kPageNoMemory = -1;

// Builds the context's page (context->page) from its pipeline results: blocks
// text (horizontal, then vertical), table, then the image block when the
// context has an image path. 0; -1 when the page or its block array cannot be
// allocated (the page, when it exists, then has no blocks).
int BuildPage(RecogContext* context);
// A page holding only the context's image block, dpi kImageOnlyDpi; 0 or -1.
int MakeImageOnlyPage(RecogContext* context);

// The text block of a recognised region; takes the block's character count
// plus one per line of consecutive indexes from *nextCharIndex, also when the
// record cannot be allocated (null), so later blocks keep their entries.
TextBlock* MakeTextBlock(const OcrBlock* block, int32_t* nextCharIndex);
// The same for a table cell's text (fixed spacing kCellSpacing).
TextBlock* MakeCellTextBlock(const OcrBlock* block, int32_t* nextCharIndex);
// The cells of a Tabulo table, all rows together; 0 for a null table.
int32_t TableCellCount(const FormTable* table);
// The table block of a table region; cellResults holds one slot per cell in
// row and cell order (null slots give cells without content; a null array
// gives no content at all). Null when out of memory.
TableBlock* MakeTableBlock(const FormTable* table, OcrBlock* const* cellResults, int32_t left,
                           int32_t top, int32_t right, int32_t bottom, int32_t* nextCharIndex);

// Frees one block record by type (and everything it owns).
void ReleaseBlock(int32_t type, void* object);
void ReleaseTextBlock(TextBlock* block);
void ReleaseTableBlock(TableBlock* block);
// Frees a page's blocks, character entries and the pages after it, leaving
// the record itself; DeletePage frees the record too. Null does nothing.
void ReleasePage(Spage* page);
void DeletePage(Spage* page);
// Deletes from disk the file named by every image block of the list; failures
// are ignored.
void RemoveImageBlockFiles(const Spage* page);
