// The recognised characters of a page, gathered line by line from its text
// blocks and table cells, as the PDF text layer places them.
#pragma once

#include <string>
#include <vector>

#include "page/page_records.h"

namespace outwriter {

struct PlacedChar {
    std::string bytes;             // one ASCII byte, or a GB lead and trail byte
    int left, top, width, height;  // page pixels
};

struct PlacedLine {
    bool vertical;
    std::vector<PlacedChar> chars;
};

// Lines in block order (a table's cells in cell order), characters in line
// order. Line ends, control codes and index entries outside the page's
// character entries are skipped.
std::vector<PlacedLine> PageLines(const Spage& page);
// Path of the page's image block (the last one that names a file), read
// within its fixed array; empty when there is none.
std::string PageImagePath(const Spage& page);

}  // namespace outwriter
