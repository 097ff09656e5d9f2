// Rule-bounded region segmentation: gap lines, crossing grid and tracing,
// outline fitting, filtering and direction, slicing into blocks.
#include "rule_segmentation.h"

#include <new>

#include "gap_lines.h"
#include "outline_fit.h"
#include "region_slice.h"

namespace glyphcore {

int SegmentByRuleLines(LayoutContext* ctx, RuleLineArray* horizontal, RuleLineArray* vertical,
                       int unit, const BlockRectArray& tables, const BlockRectArray& pictures,
                       BlockRectArray* textBlocks, RegionFilterStep filter) {
    // A null filter is reported with the same code as a failed allocation, and nothing on the page
    // is touched before this check.
    if (filter == nullptr) return kLayoutNoMemory;
    try {
        // Gap lines are found with half the text size as tolerance and the full size as unit; any
        // nonzero result counts as an allocation failure.
        if (FindGapLines(ctx, horizontal, vertical, unit / 2, unit) != 0) return kLayoutNoMemory;
        // Sorting comes before pruning and grid filling, so both of those steps see the lines in
        // centre order.
        SortRulesByCentre(horizontal);
        SortRulesByCentre(vertical);
        if (PruneUnconnectedRules(horizontal, vertical) != 0) return kLayoutNoMemory;

        CrossingGrid grid;
        FillCrossingGrid(&grid, *horizontal, *vertical);
        RegionList regions;
        if (TraceRegions(&grid, ctx, &regions) != 0) return kLayoutNoMemory;
        DropEmptyRegions(ctx, &ctx->reduced, &regions);

        SnapOutlinesToRules(&regions, *horizontal, *vertical);
        if (ShrinkRegionsToInk(ctx, &ctx->reduced, &regions) != 0) return kLayoutNoMemory;
        // When no region survives, the step ends successfully with textBlocks untouched, and the
        // filter is never called.
        if (regions.Count() == 0) return 0;

        if (filter(ctx, &regions, tables, pictures) != 0) return kLayoutNoMemory;
        if (FillOutlineNotches(ctx, &regions) != 0) return kLayoutNoMemory;
        for (LayoutRegion& region : regions.regions) {
            // Kind 1, set by the filter, goes to the horizontal slicer with kMarkRegion; any other
            // kind goes to the vertical slicer.
            const int r = region.kind == 1
                              ? SliceHorizontalRegion(ctx, &region, textBlocks, kMarkRegion)
                              : SliceVerticalRegion(ctx, &region, textBlocks);
            if (r != 0) return kLayoutNoMemory;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

}  // namespace glyphcore
