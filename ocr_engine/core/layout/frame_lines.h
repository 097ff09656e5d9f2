// Separating tables and pictures from the text around them, and snapping
// text block edges onto ink rules.
#pragma once

#include "layout_records.h"

namespace glyphcore {

// Clears the pixels of an inclusive rectangle. Nothing happens when the
// rectangle is inverted, starts at a negative coordinate or reaches past the
// bitmap (right >= width or bottom >= height).
void ClearBitmapRect(const PixelRect& rect, LayoutBitmap* bitmap);

// Clears the rectangle of every line from the reduced bitmap (lines reaching
// outside it are skipped).
void EraseRuleLines(LayoutBitmap* reduced, const RuleLineArray& lines);
// Sets every pixel of every block's rectangle (clipped to the bitmap).
void FillBlockRects(LayoutBitmap* reduced, const BlockRectArray& blocks);
// Appends, for every block, the white bands above and below it to HR and
// those left and right of it to VR; both arrays must have room for two lines
// per block. `reach` is how far inside the working rectangle a band must lie
// to bound the lines. Returns 0 or kLayoutNoMemory (arrays unchanged).
int FindBlockFrameLines(const LayoutContext* ctx, const BlockRectArray& blocks, RuleLineArray* HR,
                        RuleLineArray* VR, int reach);
// Moves the edges of text blocks (page pixels) onto ink rules running along
// them in the page bitmap.
void SnapBlockEdgesToRules(LayoutContext* ctx, BlockRectArray* blocks);

// Length of the longest ink run of `row` between columns x0 and x1, and of
// column x between rows y0 and y1 (exposed for tests).
int LongestRowRun(const LayoutBitmap& bitmap, int row, int x0, int x1);
int LongestColumnRun(const LayoutBitmap& bitmap, int x, int y0, int y1);

}  // namespace glyphcore
