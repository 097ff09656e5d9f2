// Fitting traced region outlines to their content: from line centres to the
// facing line sides, inwards over nearly empty columns and rows, and filling
// short notches once the region's text direction is known.
#pragma once

#include "layout_records.h"
#include "region_grid.h"

namespace glyphcore {

// Moves every edge from its line's centre to the side facing the region.
// Line indices come from the corners' row and column. Returns 0.
int SnapOutlinesToRules(RegionList* regions, const RuleLineArray& horizontal,
                        const RuleLineArray& vertical);
// Moves every edge inwards past columns (rows) with at most 1 percent ink,
// then back out over inked ones next to the first heavy one; removes regions
// that vanish. Returns 0 or kLayoutNoMemory.
int ShrinkRegionsToInk(const LayoutContext* ctx, const LayoutBitmap* bitmap, RegionList* regions);
// Removes pairs of equal neighbouring corners, keeping the outline's first
// edge horizontal. Returns 0.
int RemoveDegenerateCorners(LayoutRegion* region);
// Fills the notch of short steps of non-rectangular outlines: steps across
// the text direction no longer than a gap plus a text height. Returns 0 or
// kLayoutNoMemory.
int FillOutlineNotches(const LayoutContext* ctx, RegionList* regions);

}  // namespace glyphcore
