// Contexts, tables and regions built in code for the page and pipeline tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "doubles/fakes.h"
#include "pipeline/recog_context.h"

namespace fake {

struct ContextDeleter {
    void operator()(RecogContext* c) const { FreeRecogContext(c); }
};
using ContextPtr = std::unique_ptr<RecogContext, ContextDeleter>;

// A zeroed context with a blank 1-bit page of width x height (no page when
// either is 0).
inline ContextPtr NewContext(int width, int height) {
    auto* c = static_cast<RecogContext*>(std::calloc(1, sizeof(RecogContext)));
    c->width = width;
    c->height = height;
    if (width > 0 && height > 0) {
        c->bits = static_cast<uint8_t*>(std::calloc((width + 7) / 8 * height, 1));
    }
    c->bitsPerPixel = 8;
    return ContextPtr(c);
}

// A zeroed context holding a copy of a 1-bit page image (rows of
// (width+7)/8 bytes).
inline ContextPtr NewContext(const std::vector<uint8_t>& bits, int width, int height,
                             int bitsPerPixel) {
    auto* c = static_cast<RecogContext*>(std::calloc(1, sizeof(RecogContext)));
    c->width = width;
    c->height = height;
    c->bits = static_cast<uint8_t*>(std::malloc(bits.size()));
    std::memcpy(c->bits, bits.data(), bits.size());
    c->bitsPerPixel = bitsPerPixel;
    return ContextPtr(c);
}

// A region node as pageseg hands them out (freed through the pageseg double).
inline SegRegion* NewRegion(int left, int top, int right, int bottom, int type) {
    auto* r = static_cast<SegRegion*>(std::calloc(1, sizeof(SegRegion)));
    *r = {left, top, right, bottom, type, nullptr};
    ++Seg().liveRegions;
    return r;
}

inline void SetResults(OcrBlock*** array, int32_t* count, const std::vector<OcrBlock*>& blocks) {
    *array = static_cast<OcrBlock**>(std::calloc(blocks.size() + 1, sizeof(OcrBlock*)));
    for (size_t i = 0; i < blocks.size(); ++i) (*array)[i] = blocks[i];
    *count = static_cast<int32_t>(blocks.size());
}

// A cell of a ruled table: edges, columns [colStart, colEnd), lines 1 pixel.
inline FormCell Cell(int colStart, int row, int colEnd, int left, int top, int right, int bottom,
                     bool startsHere = true) {
    FormCell c{};
    c.colStart = colStart;
    c.rowStart = row;
    c.colEnd = colEnd;
    c.rowEnd = row + 1;
    c.left = left;
    c.top = top;
    c.right = right;
    c.bottom = bottom;
    c.leftFlag = c.rightFlag = c.bottomFlag = 1;
    c.topFlag = startsHere ? 1 : 0;
    c.leftLine = c.rightLine = c.bottomLine = 1;
    c.topLine = startsHere ? 1 : 0;
    c.startsHere = startsHere ? 1 : 0;
    return c;
}

// A table allocated the way Tabulo allocates it (freed by FormFreeTable).
inline FormTable* NewTable(int columns, const std::vector<std::vector<FormCell>>& rows) {
    auto* t = static_cast<FormTable*>(std::calloc(1, sizeof(FormTable)));
    t->rows = static_cast<int32_t>(rows.size());
    t->columns = columns;
    t->cellsPerRow = static_cast<int32_t*>(std::calloc(rows.size(), sizeof(int32_t)));
    t->rowCells = static_cast<FormCell**>(std::calloc(rows.size(), sizeof(FormCell*)));
    for (size_t r = 0; r < rows.size(); ++r) {
        t->cellsPerRow[r] = static_cast<int32_t>(rows[r].size());
        t->rowCells[r] = static_cast<FormCell*>(std::calloc(rows[r].size() + 1, sizeof(FormCell)));
        for (size_t j = 0; j < rows[r].size(); ++j) t->rowCells[r][j] = rows[r][j];
    }
    return t;
}

// The context's only table: one row of two cells, 100 pixels wide each, in a
// table region at (left, top)-(right, bottom).
inline void SetTwoCellTable(RecogContext* c, int left, int top, int right, int bottom) {
    c->tableRegions = NewRegion(left, top, right, bottom, kSegTable);
    c->tableCount = 1;
    c->tables = static_cast<FormTable**>(std::calloc(1, sizeof(FormTable*)));
    c->tables[0] = NewTable(2, {{Cell(0, 0, 1, 2, 2, 99, 99), Cell(1, 0, 2, 101, 2, 198, 99)}});
    c->cellCounts = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
    c->cellCounts[0] = 2;
}

}  // namespace fake
