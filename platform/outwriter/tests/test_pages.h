// Page-model fixtures for the export and OFD tests: pages allocated record by
// record with calloc, as the SDK front allocates them, from lines of
// characters with their boxes; and a small JPEG writer for page images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page/page_records.h"

namespace pagetest {

struct Char {
    std::string bytes;  // GB bytes of one character (1 or 2)
    int left, top, width, height;
};
using Line = std::vector<Char>;
using Block = std::vector<Line>;

struct PageSetup {
    int width = 2480, height = 3508, dpi = 300;
    std::vector<Block> textBlocks;
    // Text blocks of one table's cells (none: no table block). The table
    // comes after the text blocks, as the SDK front orders them.
    std::vector<Block> tableCells;
    std::string imagePath;  // empty: no image block
};

// Builds one page (next = null); free the list with FreePages.
Spage* MakePage(const PageSetup& setup);
// Chains the pages in order and returns the first.
Spage* Chain(const std::vector<Spage*>& pages);
void FreePages(Spage* first);

// Characters of a UTF-8 line placed side by side from (left, top), each
// `pitch` wide with `gap` pixels between; spaces are characters too.
Line LayOut(const std::string& utf8, int left, int top, int pitch, int height, int gap);
// UTF-8 to GB (GBK) bytes.
std::string Gb(const std::string& utf8);

}  // namespace pagetest
