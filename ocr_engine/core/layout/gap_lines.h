// White gap lines of the reduced page, and the run and segment operations
// they are built from (also used on ink runs by other layout stages).
// Coordinates are pixels of the bitmap given, inclusive. Functions returning
// int give 0, or kLayoutNoMemory when memory runs out.
#pragma once

#include <vector>

#include "layout_records.h"

namespace glyphcore {

struct PixelRun {
    int32_t start = 0, end = 0;  // inclusive
};

// Appends the horizontal and vertical gap lines (gap 1) and the four border
// lines of the reduced working rectangle (gap 0) to the arrays, whose earlier
// lines get gap 0; sets ctx->hGapHeight and ctx->vGapWidth. The layout passes
// tolerance u/2 and unit u.
int FindGapLines(LayoutContext* ctx, RuleLineArray* horizontal, RuleLineArray* vertical,
                 int tolerance, int unit);

// The runs of `value` (0 or 1) in row y (column x) inside the bitmap's
// working rectangle with length >= minLength, in order; `runs` is cleared
// first. Throws std::bad_alloc.
void FindRowRuns(const LayoutContext* ctx, const LayoutBitmap* bitmap, int y,
                 std::vector<PixelRun>* runs, int value, int minLength);
void FindColumnRuns(const LayoutContext* ctx, const LayoutBitmap* bitmap,
                    std::vector<PixelRun>* runs, int x, int value, int minLength);

// Attaches one row's (column's) runs to the segments: a run continues the
// newest older segment that ends within `gap` and whose ends lie within
// `tolerance` of its own, narrowing it; otherwise it opens a segment.
// MergeColumnRuns clears the runs.
int MergeRowRuns(const std::vector<PixelRun>& runs, RuleLineArray* segments, int y, int gap,
                 int tolerance);
int MergeColumnRuns(std::vector<PixelRun>* runs, RuleLineArray* segments, int x, int gap,
                    int tolerance);

// Joins near lines where one covers the other lengthwise: union across,
// intersection lengthwise; nothing is removed. Always 0.
int MergeAdjacentHorizontal(RuleLineArray* lines, int near, int tolerance);
int MergeAdjacentVertical(RuleLineArray* lines, int near, int tolerance);

// Set ctx->hGapHeight (vGapWidth) from the most common gap thickness and
// return the minimum thickness of a gap line.
int MeasureHorizontalGaps(const RuleLineArray& segments, LayoutContext* ctx, int minLength,
                          int unit);
int MeasureVerticalGaps(const RuleLineArray& segments, LayoutContext* ctx, int minLength, int unit);

// Mark the present lines as rules (gap 0) and append the long, thick
// segments as gap lines. SelectVerticalGaps compacts `segments`.
int SelectHorizontalGaps(RuleLineArray* horizontal, const RuleLineArray& segments, int minLength,
                         int minThickness);
int SelectVerticalGaps(const LayoutContext* ctx, RuleLineArray* segments, RuleLineArray* vertical,
                       int minLength, int minThickness);

// Merges lines that overlap lengthwise (after widening) and across by more
// than half a thickness, in passes until nothing merges. Always 0.
int MergeOverlappingRules(RuleLineArray* lines, int expandX, int expandY, bool vertical);
// Removes gap lines shorter than minLength. Always 0.
int DropShortGaps(RuleLineArray* lines, int minLength, bool vertical);
// Removes gap lines lying within `near` of a line that spans them, then
// lengthens the survivors by u/2 inside the working rectangle. Always 0.
int PruneContainedHorizontal(const LayoutContext* ctx, const LayoutBitmap* bitmap,
                             RuleLineArray* lines, int near);
int PruneContainedVertical(const LayoutContext* ctx, const LayoutBitmap* bitmap,
                           RuleLineArray* lines, int near);

}  // namespace glyphcore
