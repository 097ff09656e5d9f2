// Regions bounded by separator lines: pruning of unconnected lines, the grid
// of line crossings, and the tracing of closed outlines through it.
// Coordinates are reduced pixels; y points down, so a clockwise walk runs
// right along the top of a region.
#pragma once

#include <cstdint>
#include <vector>

#include "layout_records.h"

namespace glyphcore {

enum StepDir : int32_t { kStepRight = 0, kStepUp = 1, kStepLeft = 2, kStepDown = 3 };

struct RegionCorner {
    int32_t x = 0, y = 0;
    int32_t row = 0;     // index of the horizontal line it lies on
    int32_t column = 0;  // index of the vertical line it lies on
    int32_t dir = 0;     // the move that reached it; the first corner has kStepUp
};

// A rectilinear outline: corners in clockwise walking order, the first edge
// running right from corner 0 and (after DropStraightCorners) edges
// alternating horizontal and vertical.
struct LayoutRegion {
    int32_t kind = 0;  // 0 undecided, 1 horizontal text, 2 vertical text
    std::vector<RegionCorner> corners;
    int Count() const { return static_cast<int>(corners.size()); }
};

struct RegionList {
    std::vector<LayoutRegion> regions;
    int Count() const { return static_cast<int>(regions.size()); }
};

enum CellState : uint8_t { kNoCrossing = 0, kCrossing = 1, kRegionStart = 2 };

struct CrossingCell {
    int32_t x = 0, y = 0;  // the vertical line's centre, the horizontal line's centre
    int32_t row = 0, column = 0;
    uint8_t state = kNoCrossing;
};

struct CrossingGrid {
    int32_t rows = 0, columns = 0;
    std::vector<CrossingCell> cells;  // row-major
    CrossingCell& At(int row, int column) {
        return cells[static_cast<size_t>(row) * columns + column];
    }
};

// Results of TraceRegionOutline.
enum TraceResult {
    kTraceClosed = 0,
    kTraceOtherStart = 2,  // ran into another region's start corner
    kTraceDeadEnd = 3,
    kTraceTooDeep = 4,  // more than kMaxTraceDepth nested steps: the outline is given up
};
constexpr int kMaxTraceDepth = 30;

// Lines h (horizontal) and v (vertical) touch when an end row of h lies in
// v's rows and an end column of v lies in h's columns (inclusive).
bool RulesTouch(const RuleLine& h, const RuleLine& v);

// Selection sort by centre, ascending.
void SortRulesByCentre(RuleLineArray* lines);
// Removes, in passes, the lines touching fewer than two lines of the other
// direction, then cuts both arrays to their counts. Returns 0.
int PruneUnconnectedRules(RuleLineArray* horizontal, RuleLineArray* vertical);
// Sizes the grid to horizontal x vertical cells and marks the crossings.
// Throws std::bad_alloc.
void FillCrossingGrid(CrossingGrid* grid, const RuleLineArray& horizontal,
                      const RuleLineArray& vertical);
// Traces from every crossing of every row but the last the smallest closed
// outline whose top-left corner it is, appends the closed ones and drops
// straight corners. Outlines that meet another region's start, find no way
// on, or need more than kMaxTraceDepth nested steps are discarded. Returns 0
// or kLayoutNoMemory.
int TraceRegions(CrossingGrid* grid, LayoutContext* ctx, RegionList* regions);
// One step of the walk from (row, column), arrived at by `dir`; appends
// corners. Returns a TraceResult.
int TraceRegionOutline(const LayoutContext* ctx, LayoutRegion* region, CrossingGrid* grid, int dir,
                       int row, int column, int depth);
// Removes the corners the outline runs straight through. Returns 0.
int DropStraightCorners(RegionList* regions);
// 1 when the box of corners 0..2 spans two bytes and holds more than 60 ink
// pixels, else 0.
int RegionHasInk(const LayoutContext* ctx, const LayoutBitmap* bitmap, const LayoutRegion& region);
// Removes regions without corners and 4-corner regions without ink. Returns 0.
int DropEmptyRegions(const LayoutContext* ctx, const LayoutBitmap* bitmap, RegionList* regions);

}  // namespace glyphcore
