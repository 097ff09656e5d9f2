// Cutting picture candidates into bands that may be text, and the component
// vote on the direction of the text in a region.
#pragma once

#include <cstdint>
#include <vector>

#include "layout_records.h"

namespace glyphcore {

// Cuts every rectangle of C (reduced pixels) along its ink profile: wide
// ones into row bands appended to E, others into column bands appended to F.
// Region-made rectangles (mark -1) and thin ones move whole. C is left as it
// was. Returns 0 or kLayoutNoMemory.
int SplitBlocksIntoBands(const LayoutContext* ctx, const BlockRectArray& C, BlockRectArray* E,
                         BlockRectArray* F, const LayoutBitmap& reduced);
// Appends to `target` a band per long inked run of a 0/1 profile over the
// rectangle's columns (`byColumns`) or rows. Returns 0 or kLayoutNoMemory.
int SplitProfileRuns(BlockRectArray* target, const LayoutContext* ctx,
                     const std::vector<uint8_t>& profile, const BlockRect& rect, bool byColumns);
// Keeps in F (E) the column (row) bands whose page profile along the band
// shows a character rhythm and moves the others to C. 0 or kLayoutNoMemory.
int VerifyColumnBands(const LayoutContext* ctx, BlockRectArray* C, BlockRectArray* F,
                      const LayoutBitmap& page);
int VerifyRowBands(const LayoutContext* ctx, BlockRectArray* C, BlockRectArray* E,
                   const LayoutBitmap& page);

// Votes on the text direction of a packed region of `rows` rows of `pixels`
// pixels ((pixels+7)/8 bytes per row; pixels past the width are ignored).
// Components are compared with the text size `a`. Returns 1 horizontal, 2
// vertical, 0 a tie; writes the counts unless the region is empty or memory
// runs out (then 0).
int VoteTextDirection(const LayoutContext* ctx, const uint8_t* region, int pixels, int rows, int a,
                      int* horizontal, int* vertical);

}  // namespace glyphcore
