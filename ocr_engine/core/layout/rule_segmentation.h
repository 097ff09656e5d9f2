// Rule-bounded region segmentation: the page's rule lines and white gaps
// bound regions, which are traced, fitted to their ink, classified by text
// direction and cut into text blocks.
#pragma once

#include "layout_records.h"
#include "region_grid.h"

namespace glyphcore {

// The region filtering and direction step, which lives with the direction
// vote: drops the regions that a table or a picture block accounts for, then
// gives every remaining region kind 1 (horizontal) or 2 (vertical) and sets
// ctx->direction. Returns 0 or kLayoutNoMemory.
using RegionFilterStep = int (*)(LayoutContext* ctx, RegionList* regions,
                                 const BlockRectArray& tables, const BlockRectArray& pictures);

// Works on ctx->reduced with `unit` = textSizeReduced (tolerance unit/2).
// The line arrays come in with the rule and frame lines and leave with those,
// the gap lines and the four border lines, sorted by centre and pruned. The
// text blocks (empty on entry) receive type 2 or 3 blocks with mark -1 in
// reduced pixels. Sets ctx->hGapHeight, vGapWidth, stepTable, and (through
// `filter`, which must not be null) direction. Returns 0, also when no region
// survives, or kLayoutNoMemory (the arrays may then be partly updated).
int SegmentByRuleLines(LayoutContext* ctx, RuleLineArray* horizontal, RuleLineArray* vertical,
                       int unit, const BlockRectArray& tables, const BlockRectArray& pictures,
                       BlockRectArray* textBlocks, RegionFilterStep filter);

}  // namespace glyphcore
