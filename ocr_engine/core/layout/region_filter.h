// Region filtering and text direction: drops the regions a table or picture
// accounts for, decides for each remaining region whether it holds
// horizontal (kind 1) or vertical (kind 2) text, and sets the page's
// dominant direction. Coordinates are reduced pixels unless stated.
#pragma once

#include <cstdint>
#include <vector>

#include "layout_records.h"
#include "region_grid.h"

namespace glyphcore {

// Flags (and empties) the regions of at least four corners whose box a block
// fills for more than half, or that lie inside a block widened by 4 pixels.
// Regions already flagged are not tested. `flags` holds one entry per region.
void DropCoveredRegions(const LayoutContext* ctx, RegionList* regions, const BlockRectArray& blocks,
                        std::vector<uint8_t>* flags);
// Sets `kind` on every region from its size, a direction vote on the page
// (small regions) or its row rhythm on `bitmap` (the reduced bitmap; large
// regions), 0 when undecided. Returns 0 or kLayoutNoMemory.
int ClassifyRegions(const LayoutBitmap& bitmap, RegionList* regions, LayoutContext* ctx);
// Decides every region of kind 0 by a tile vote on the page and sets
// ctx->direction by the regions' majority (a tie is horizontal). Returns 0 or
// kLayoutNoMemory.
int ResolveRegionDirections(LayoutContext* ctx, RegionList* regions);

// The whole step as the rule-bounded segmentation calls it: regions covered
// by a table, then by a picture, are removed (the others keep their order),
// the rest are classified and the direction is set. 0 or kLayoutNoMemory.
int FilterAndClassifyRegions(LayoutContext* ctx, RegionList* regions, const BlockRectArray& tables,
                             const BlockRectArray& pictures);

// Copies the page pixels of a region's box (4x its reduced box) into a
// zeroed buffer of whole page bytes; only the region's own area carries ink.
// Writes the buffer's bytes per row and rows. Throws std::bad_alloc.
std::vector<uint8_t> CopyRegionPixels(LayoutContext* ctx, const LayoutRegion& region,
                                      int* bytesPerRow, int* rows);

}  // namespace glyphcore
