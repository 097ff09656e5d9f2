// Cutting region outlines into rectangular text blocks, and trimming blocks
// to their ink.
#pragma once

#include "layout_records.h"
#include "region_grid.h"

namespace glyphcore {

// Cuts a horizontal-text region along horizontal chords (each moved to the
// emptiest row within u) into cells, drops cells of 60 ink pixels or fewer,
// joins stacked cells whose sides line up within u, and appends the boxes
// with type 2 and mark `tag` (a 4-corner region: one box, mark -1). Reads
// ctx->reduced. The region is left without corners. Returns 0 or
// kLayoutNoMemory (the blocks appended so far stay).
int SliceHorizontalRegion(LayoutContext* ctx, LayoutRegion* region, BlockRectArray* blocks,
                          int tag);
// The same along vertical chords; boxes joined side by side; type 3, mark -1.
int SliceVerticalRegion(LayoutContext* ctx, LayoutRegion* region, BlockRectArray* blocks);
// Moves the four edges of every block inwards past rows and columns whose
// ink is at most about 2 percent of the block's other side. Returns 0.
int TrimBlockRects(BlockRectArray* blocks, const LayoutContext* ctx, const LayoutBitmap* bitmap);

}  // namespace glyphcore
