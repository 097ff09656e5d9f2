// Checks of the text blocks against their content, moving blocks between the
// text set and the picture set.
#pragma once

#include "layout_records.h"

namespace glyphcore {

// All return 0 or kLayoutNoMemory. Moved rectangles are appended to the
// target in order; the source keeps its other rectangles in order.

// Moves from D to C the blocks too small for text and the mid-sized ones
// whose rows (columns) show no rhythm of text lines.
int CheckLargeBlocks(const LayoutContext* ctx, BlockRectArray* C, BlockRectArray* D);
// Moves thin rectangles (one line across the dominant direction) and
// region-made ones from S to D, typed by the dominant direction.
int MoveThinBlocks(const LayoutContext* ctx, BlockRectArray* S, BlockRectArray* D);
// Moves thin blocks of D without a character rhythm along the line to C.
int MoveIrregularThinBlocks(const LayoutContext* ctx, BlockRectArray* D, BlockRectArray* C);
// Merges the small text blocks of D that lie close together unless the union
// would overlap a picture of C.
int MergeSmallTextBlocks(const LayoutContext* ctx, BlockRectArray* D, const BlockRectArray& C);
// Moves narrow bands of S to L: with `rows` those under 2u high as type 2,
// otherwise those under 2u wide as type 3.
int MoveNarrowBands(const LayoutContext* ctx, BlockRectArray* S, BlockRectArray* L, bool rows);
// Character rhythm of a block (reduced pixels) along `direction` (1 rows of
// text, else columns) on the page bitmap: 1, 0 or kLayoutNoMemory.
int TestBlockProfile(const LayoutContext* ctx, const LayoutBitmap& page, const BlockRect& block,
                     int direction);

}  // namespace glyphcore
