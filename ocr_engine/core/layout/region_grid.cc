// Crossing grid and region tracing.
//
// Every crossing of a horizontal and a vertical line is a grid cell. From
// each crossing the walk steps right to the next crossing and from there
// prefers a clockwise turn, then straight on, then a counter-clockwise turn,
// backtracking from dead ends, until it returns to its start: the smallest
// closed outline whose top-left corner the start is. The walk is recursive
// and bounded in depth; an outline needing more steps is given up on its own,
// so one pathological outline does not cost the page its other regions.
#include "region_grid.h"

#include <algorithm>
#include <new>

#include "page_reduce.h"

namespace glyphcore {
namespace {

// Compared with a strict greater-than, so a region whose box holds exactly 60 ink pixels still
// counts as empty.
constexpr int kMinRegionInk = 60;  // ink pixels a 4-corner region needs beyond this
constexpr int kRegionListCapacity = 20;

bool InRange(int v, int lo, int hi) { return lo <= v && v <= hi; }

}  // namespace

// The ends of each rule are tested against the other's extent, bounds included. A horizontal rule
// touches a vertical one when its top or bottom edge lies within the vertical rule's rows, and the
// vertical rule's left or right edge lies within the horizontal rule's columns.
bool RulesTouch(const RuleLine& h, const RuleLine& v) {
    return (InRange(h.top, v.top, v.bottom) || InRange(h.bottom, v.top, v.bottom)) &&
           (InRange(v.left, h.left, h.right) || InRange(v.right, h.left, h.right));
}

// Selection sort into ascending centre order; equal centres may change their relative order.
void SortRulesByCentre(RuleLineArray* lines) {
    for (int pos = 0; pos + 1 < lines->count; ++pos) {
        int best = pos;
        for (int i = pos + 1; i < lines->count; ++i) {
            if (lines->items[i].centre < lines->items[best].centre) best = i;
        }
        if (best != pos) std::swap(lines->items[pos], lines->items[best]);
    }
}

// Repeats until a pass removes nothing, because dropping a rule lowers the touch counts of the
// rules it crossed. For example, a vertical rule left touching one horizontal rule goes in the
// next pass. Rules need two touches of the other direction to stay.
int PruneUnconnectedRules(RuleLineArray* horizontal, RuleLineArray* vertical) {
    for (;;) {
        // When either array is or becomes empty, this returns at once and skips the trimming
        // below.
        if (horizontal->count == 0 || vertical->count == 0) return 0;
        std::vector<int> hTouch(static_cast<size_t>(horizontal->count), 0);
        std::vector<int> vTouch(static_cast<size_t>(vertical->count), 0);
        for (int i = 0; i < horizontal->count; ++i) {
            for (int j = 0; j < vertical->count; ++j) {
                if (RulesTouch(horizontal->items[i], vertical->items[j])) {
                    ++hTouch[static_cast<size_t>(i)];
                    ++vTouch[static_cast<size_t>(j)];
                }
            }
        }
        auto keep = [](RuleLineArray* a, const std::vector<int>& touch) {
            int n = 0;
            for (int i = 0; i < a->count; ++i) {
                if (touch[static_cast<size_t>(i)] >= 2) a->items[n++] = a->items[i];
            }
            const bool removed = n != a->count;
            a->count = n;
            return removed;
        };
        const bool hRemoved = keep(horizontal, hTouch);
        const bool vRemoved = keep(vertical, vTouch);
        if (!hRemoved && !vRemoved) break;
    }
    // Emptied arrays are released; the others shrink their storage to the surviving count.
    for (RuleLineArray* a : {horizontal, vertical}) {
        if (a->count == 0) {
            FreeRuleLines(a);
        } else {
            a->items.resize(static_cast<size_t>(a->count));
        }
    }
    return 0;
}

// Cell (i, j) holds the crossing of horizontal rule i and vertical rule j at (vertical centre,
// horizontal centre), so grid order follows the order of the two arrays.
void FillCrossingGrid(CrossingGrid* grid, const RuleLineArray& horizontal,
                      const RuleLineArray& vertical) {
    grid->rows = horizontal.count;
    grid->columns = vertical.count;
    grid->cells.assign(static_cast<size_t>(grid->rows) * static_cast<size_t>(grid->columns),
                       CrossingCell{});
    for (int i = 0; i < grid->rows; ++i) {
        for (int j = 0; j < grid->columns; ++j) {
            CrossingCell& c = grid->At(i, j);
            if (RulesTouch(horizontal.items[i], vertical.items[j])) {
                c = {vertical.items[j].centre, horizontal.items[i].centre, i, j, kCrossing};
            } else {
                c.state = kNoCrossing;
            }
        }
    }
}

int TraceRegionOutline(const LayoutContext* ctx, LayoutRegion* region, CrossingGrid* grid, int dir,
                       int row, int column, int depth) {
    const size_t saved = region->corners.size();
    int e = (dir + 3) % 4;  // a clockwise turn first
    const RegionCorner first = region->corners.front();
    // Tries at most three directions from each corner, leaving the way back untried, and undoes
    // the corners a failed direction pushed.
    for (int tries = 0;;) {
        int result = kTraceDeadEnd;
        int r = row, c = column;
        // Slides along the current direction past cells where the rules do not meet, stopping at
        // the first real crossing or the grid's edge.
        for (;;) {
            r += ctx->stepTable[e].dy;
            c += ctx->stepTable[e].dx;
            if (r < 0 || c < 0 || r >= grid->rows || c >= grid->columns) break;
            const CrossingCell& cell = grid->At(r, c);
            if (cell.state == kNoCrossing) continue;
            // Reaching a start kept by an earlier region ends the whole walk: the result is not a
            // dead end, so every level returns it unchanged.
            if (cell.state == kRegionStart) {
                return cell.x == first.x && cell.y == first.y ? kTraceClosed : kTraceOtherStart;
            }
            bool visited = false;
            // Index 0 is skipped because the start cell is already caught by its kRegionStart
            // state.
            for (size_t k = 1; k < region->corners.size() && !visited; ++k) {
                visited =
                    region->corners[k].row == cell.row && region->corners[k].column == cell.column;
            }
            if (visited) break;
            region->corners.push_back({cell.x, cell.y, cell.row, cell.column, e});
            // The corner just pushed is left in place; the caller discards the whole region on
            // this result.
            if (depth + 1 > kMaxTraceDepth) return kTraceTooDeep;
            result = TraceRegionOutline(ctx, region, grid, e, cell.row, cell.column, depth + 1);
            if (result == kLayoutNoMemory || result == kTraceTooDeep) return result;
            break;
        }
        // From the start only the first direction is tried, so every outline leaves its start to
        // the right.
        if (row == first.row && column == first.column) return result;
        if (result != kTraceDeadEnd) return result;
        region->corners.resize(saved);
        e = (e + 1) % 4;  // straight on, then counter-clockwise
        if (++tries == 3) return kTraceDeadEnd;
    }
}

int TraceRegions(CrossingGrid* grid, LayoutContext* ctx, RegionList* regions) {
    ctx->stepTable[kStepRight] = {1, 0};
    ctx->stepTable[kStepUp] = {0, -1};
    ctx->stepTable[kStepLeft] = {-1, 0};
    ctx->stepTable[kStepDown] = {0, 1};
    try {
        if (regions->regions.capacity() < kRegionListCapacity) {
            regions->regions.reserve(kRegionListCapacity);
        }
        // The last horizontal rule is skipped, since an outline starting on it would enclose
        // nothing below.
        for (int i = 0; i + 1 < grid->rows; ++i) {
            for (int j = 0; j < grid->columns; ++j) {
                CrossingCell& cell = grid->At(i, j);
                if (cell.state == kNoCrossing) continue;
                regions->regions.emplace_back();
                LayoutRegion& region = regions->regions.back();
                region.corners.reserve(4);
                region.corners.push_back({cell.x, cell.y, cell.row, cell.column, kStepUp});
                // A closed region keeps this mark, so later walks cannot run through its top-left
                // corner. A failed one restores kCrossing.
                cell.state = kRegionStart;
                const int r = TraceRegionOutline(ctx, &region, grid, kStepUp, i, j, 0);
                if (r == kTraceClosed) continue;
                // Outlines that fail for depth or another region's start are dropped; only a
                // memory failure stops the loop.
                regions->regions.pop_back();
                cell.state = kCrossing;
                if (r == kLayoutNoMemory) return kLayoutNoMemory;
            }
        }
        return DropStraightCorners(regions);
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

// Each corner records the direction of the step that reached it.
int DropStraightCorners(RegionList* regions) {
    for (LayoutRegion& region : regions->regions) {
        std::vector<RegionCorner>& c = region.corners;
        const int n = static_cast<int>(c.size());
        if (n == 0) continue;
        std::vector<RegionCorner> kept;
        kept.reserve(static_cast<size_t>(n));
        kept.push_back(c[0]);
        for (int k = 1; k < n; ++k) {
            // A corner is straight when the next step leaves it the way it arrived. The last
            // corner's leaving step is the closing one, and that step always heads up into the
            // start. In a two-cell rectangle, corners (0,0), (0,1)R, (0,2)R, (1,2)D, (1,1)L,
            // (1,0)L reduce to (0,0), (0,2), (1,2), (1,0).
            const bool straight =
                k <= n - 2 ? c[static_cast<size_t>(k)].dir == c[static_cast<size_t>(k + 1)].dir
                           : c[static_cast<size_t>(k)].dir == kStepUp;
            if (!straight) kept.push_back(c[static_cast<size_t>(k)]);
        }
        c.swap(kept);
        c.shrink_to_fit();
    }
    return 0;
}

int RegionHasInk(const LayoutContext* ctx, const LayoutBitmap* bitmap, const LayoutRegion& region) {
    if (region.Count() < 3) return 0;
    int left = region.corners[0].x, right = left, top = region.corners[0].y, bottom = top;
    // After corner reduction, the first three corners of a four-corner outline span its whole
    // rectangle.
    for (int k = 1; k < 3; ++k) {
        left = std::min(left, region.corners[static_cast<size_t>(k)].x);
        right = std::max(right, region.corners[static_cast<size_t>(k)].x);
        top = std::min(top, region.corners[static_cast<size_t>(k)].y);
        bottom = std::max(bottom, region.corners[static_cast<size_t>(k)].y);
    }
    // A box whose left and right columns fall in the same byte is counted as empty without reading
    // the bitmap.
    if (left / 8 == right / 8) return 0;
    int ink = 0;
    // Counting stops as soon as the total passes the threshold.
    for (int y = top; y <= bottom && ink <= kMinRegionInk; ++y) {
        ink += CountRowInk(ctx, bitmap, y, left, right);
    }
    return ink > kMinRegionInk ? 1 : 0;
}

// Outlines with a corner count other than four, and not zero, are kept without an ink test; the
// survivors keep their order.
int DropEmptyRegions(const LayoutContext* ctx, const LayoutBitmap* bitmap, RegionList* regions) {
    std::erase_if(regions->regions, [&](const LayoutRegion& r) {
        return r.Count() == 0 || (r.Count() == 4 && RegionHasInk(ctx, bitmap, r) == 0);
    });
    return 0;
}

}  // namespace glyphcore
