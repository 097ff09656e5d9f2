// Region slicing and block trimming.
//
// A region's edges across the cutting direction become chords. A chord that
// ends inside the region (at a notch) is extended to the outline by a ray
// cast over the walls, the edges of the other direction, and moved to the
// emptiest line within a text height, so cuts fall between text lines. The
// chords and walls then form a crossing grid whose cells are traced like the
// regions themselves.
#include "region_slice.h"

#include <algorithm>
#include <new>
#include <vector>

#include "page_reduce.h"

namespace glyphcore {
namespace {

constexpr int kNoRoom = 0x7FFF;  // ink of a line outside the bitmap
constexpr int kBlockGrowStep = 10;
constexpr int kTrimInkRound = 26, kTrimInkDivisor = 50;  // heavy: ink > (len + 26) / 50

// One slicing direction. Horizontal slicing: chords are horizontal edges
// (corners 2k, 2k+1), walls vertical edges (2k+1, 2k+2). Vertical slicing
// swaps the roles.
struct SliceAxes {
    bool vertical;
    int32_t RegionCorner::*along;  // chord direction
    int32_t RegionCorner::*across;
    int32_t RuleLine::*a0;  // chord extent
    int32_t RuleLine::*a1;
    int32_t RuleLine::*b0;  // chord position (also b1 and centre)
    int32_t RuleLine::*b1;
};
constexpr SliceAxes kSliceH{
    false,          &RegionCorner::x, &RegionCorner::y, &RuleLine::left, &RuleLine::right,
    &RuleLine::top, &RuleLine::bottom};
constexpr SliceAxes kSliceV{true,
                            &RegionCorner::y,
                            &RegionCorner::x,
                            &RuleLine::top,
                            &RuleLine::bottom,
                            &RuleLine::left,
                            &RuleLine::right};

int AppendBlock(BlockRectArray* blocks, const BlockRect& r, int step) {
    if (blocks->count >= blocks->Capacity()) {
        if (GrowRectArray(std::max(step, blocks->count + 1 - blocks->Capacity()), blocks) != 0) {
            return kLayoutNoMemory;
        }
    }
    BlockRect& slot = blocks->items[blocks->count++];
    const int32_t aux = slot.aux;  // aux is left as it was in the slot
    slot = r;
    slot.aux = aux;
    return 0;
}

// A region of four corners: its box, the one block.
BlockRect RectangleBlock(const std::vector<RegionCorner>& c, int type) {
    BlockRect r;
    r.left = std::min(c[0].x, c[2].x);
    r.right = std::max(c[0].x, c[2].x);
    r.top = std::min(c[0].y, c[2].y);
    r.bottom = std::max(c[0].y, c[2].y);
    r.mark = kMarkRegion;
    r.type = type;
    return r;
}

// The outline's edges: chords (position in b0, b1 and centre, extent in
// a0..a1) and walls, the other way round (position in a0, a1 and centre).
int ChordsAndWalls(const std::vector<RegionCorner>& c, const SliceAxes& ax, RuleLineArray* chords,
                   RuleLineArray* walls) {
    const int n = static_cast<int>(c.size());
    const int h = n / 2;
    const int off = ax.vertical ? 1 : 0;
    auto corner = [&](int i) -> const RegionCorner& { return c[static_cast<size_t>(i % n)]; };
    if (InitRuleArray(h, chords) != 0 || InitRuleArray(h, walls) != 0) return kLayoutNoMemory;
    for (int k = 0; k < h; ++k) {
        const RegionCorner& p = corner(2 * k + off);
        const RegionCorner& q = corner(2 * k + 1 + off);
        RuleLine& ch = chords->items[chords->count++];
        ch.*ax.a0 = std::min(p.*ax.along, q.*ax.along);
        ch.*ax.a1 = std::max(p.*ax.along, q.*ax.along);
        ch.*ax.b0 = ch.*ax.b1 = ch.centre = p.*ax.across;
        const RegionCorner& s = corner(2 * k + 1 - off);
        const RegionCorner& t = corner(2 * k + 2 - off);
        RuleLine& w = walls->items[walls->count++];
        w.*ax.a0 = w.*ax.a1 = w.centre = s.*ax.along;
        w.*ax.b0 = std::min(s.*ax.across, t.*ax.across);
        w.*ax.b1 = std::max(s.*ax.across, t.*ax.across);
    }
    return 0;
}

// Extends each chord that ends at a notch to the walls, by the parity of the
// walls crossing its line beyond each end. The chords extended are marked.
std::vector<uint8_t> ExtendChordsToWalls(RuleLineArray& chords, const RuleLineArray& walls,
                                         const SliceAxes& ax) {
    const int h = chords.count;
    std::vector<uint8_t> extended(static_cast<size_t>(h), 0);
    for (int k = 0; k < h; ++k) {
        RuleLine& ch = chords.items[k];
        const int pos = ch.centre;
        for (int side = 0; side < 2; ++side) {
            int count = 0, nt = 0, nb = 0, best = 0;
            bool found = false;
            for (int j = 0; j < h; ++j) {
                const RuleLine& w = walls.items[j];
                if (w.*ax.b0 > pos || pos > w.*ax.b1) continue;
                const int wp = w.centre;
                const bool beyond = side == 0 ? wp <= ch.*ax.a0 - 1 : wp >= ch.*ax.a1 + 1;
                if (!beyond) continue;
                ++count;
                nt += w.*ax.b0 == pos;
                nb += w.*ax.b1 == pos;
                if (!found || (side == 0 ? wp > best : wp < best)) best = wp;
                found = true;
            }
            if ((count - std::min(nt, nb)) % 2 == 1) {
                (side == 0 ? ch.*ax.a0 : ch.*ax.a1) = best;
                extended[static_cast<size_t>(k)] = 1;
            }
        }
    }
    return extended;
}

// Moves each extended chord to the emptiest line within a text height, so
// that the cut falls between text lines; the walls that end on it follow.
void MoveChordsBetweenLines(LayoutContext* ctx, RuleLineArray& chords, RuleLineArray& walls,
                            const std::vector<uint8_t>& extended, const SliceAxes& ax) {
    const LayoutBitmap* bm = &ctx->reduced;
    const int u = ctx->textSizeReduced;
    const int h = chords.count;
    const int off = ax.vertical ? 1 : 0;
    const int limit = ax.vertical ? bm->width : bm->height;
    const int lo = ax.vertical ? 0 : bm->top;
    const int hi = ax.vertical ? bm->right : bm->bottom;
    for (int k = 0; k < h; ++k) {
        if (!extended[static_cast<size_t>(k)]) continue;
        RuleLine& ch = chords.items[k];
        const int pos = ch.centre;
        auto ink = [&](int p) {
            if (p < 0 || p >= limit) return kNoRoom;
            return ax.vertical ? CountColumnInk(ctx, bm, p, ch.top, ch.bottom - ch.top + 1)
                               : CountRowInk(ctx, bm, p, ch.left, ch.right);
        };
        int best = pos, bestInk = ink(pos);
        for (int d = 1; d <= u; ++d) {
            for (int p : {pos - d, pos + d}) {
                const int v = ink(p);
                if (v < bestInk) {
                    bestInk = v;
                    best = p;
                }
            }
        }
        best = std::clamp(best, lo, std::max(lo, hi));
        if (best == pos) continue;
        for (int wi : {(k - 1 + off + h) % h, (k + off) % h}) {
            RuleLine& w = walls.items[wi];
            if (w.*ax.b0 == pos) w.*ax.b0 = best;
            if (w.*ax.b1 == pos) w.*ax.b1 = best;
            if (w.*ax.b0 > w.*ax.b1) std::swap(w.*ax.b0, w.*ax.b1);
        }
        ch.*ax.b0 = ch.*ax.b1 = ch.centre = best;
    }
}

// Joins chords on one line whose spans meet.
void JoinMeetingChords(RuleLineArray& chords, const SliceAxes& ax) {
    const int h = chords.count;
    std::vector<uint8_t> gone(static_cast<size_t>(h), 0);
    for (int i = 0; i < h; ++i) {
        if (gone[static_cast<size_t>(i)]) continue;
        RuleLine& a = chords.items[i];
        for (int j = i + 1; j < h; ++j) {
            if (gone[static_cast<size_t>(j)]) continue;
            const RuleLine& b = chords.items[j];
            if (a.centre != b.centre) continue;
            const bool meet = (b.*ax.a0 <= a.*ax.a0 && a.*ax.a0 <= b.*ax.a1) ||
                              (b.*ax.a0 <= a.*ax.a1 && a.*ax.a1 <= b.*ax.a1);
            if (!meet) continue;
            a.*ax.a0 = std::min(a.*ax.a0, b.*ax.a0);
            a.*ax.a1 = std::max(a.*ax.a1, b.*ax.a1);
            gone[static_cast<size_t>(j)] = 1;
        }
    }
    int kept = 0;
    for (int i = 0; i < h; ++i)
        if (!gone[static_cast<size_t>(i)]) chords.items[kept++] = chords.items[i];
    chords.count = kept;
}

// The boxes of the traced cells; the cells' corners are released.
std::vector<BlockRect> CellBoxes(RegionList& cells, int type, int mark) {
    std::vector<BlockRect> boxes;
    for (LayoutRegion& cell : cells.regions) {
        BlockRect r;
        r.left = r.right = cell.corners[0].x;
        r.top = r.bottom = cell.corners[0].y;
        for (const RegionCorner& p : cell.corners) {
            r.left = std::min(r.left, p.x);
            r.right = std::max(r.right, p.x);
            r.top = std::min(r.top, p.y);
            r.bottom = std::max(r.bottom, p.y);
        }
        r.type = type;
        r.mark = mark;
        boxes.push_back(r);
        cell.corners.clear();
    }
    return boxes;
}

// Joins neighbouring boxes of one column (row, slicing vertically) whose
// sides line up within a text height u; the boxes joined away are marked.
std::vector<uint8_t> JoinAlignedBoxes(std::vector<BlockRect>& boxes, int u, const SliceAxes& ax) {
    std::vector<uint8_t> gone(boxes.size(), 0);
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (gone[i]) continue;
        BlockRect& a = boxes[i];
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            if (gone[j]) continue;
            const BlockRect& b = boxes[j];
            const bool joined =
                ax.vertical ? std::abs(a.top - b.top) < u && std::abs(a.bottom - b.bottom) < u &&
                                  (a.left == b.right || a.right == b.left)
                            : std::abs(a.left - b.left) < u && std::abs(a.right - b.right) < u &&
                                  (a.top == b.bottom || a.bottom == b.top);
            if (!joined) continue;
            a.left = std::min(a.left, b.left);
            a.top = std::min(a.top, b.top);
            a.right = std::max(a.right, b.right);
            a.bottom = std::max(a.bottom, b.bottom);
            gone[j] = 1;
        }
    }
    return gone;
}

int Slice(LayoutContext* ctx, LayoutRegion* region, BlockRectArray* blocks, int tag,
          const SliceAxes& ax) {
    std::vector<RegionCorner>& c = region->corners;
    if (c.empty()) return 0;
    const int type = ax.vertical ? kBlockVertical : kBlockHorizontal;
    if (c.size() == 4) {
        const BlockRect r = RectangleBlock(c, type);
        c.clear();
        c.shrink_to_fit();
        return AppendBlock(blocks, r, kBlockGrowStep);
    }
    RuleLineArray chords, walls;
    if (ChordsAndWalls(c, ax, &chords, &walls) != 0) return kLayoutNoMemory;
    const std::vector<uint8_t> extended = ExtendChordsToWalls(chords, walls, ax);
    MoveChordsBetweenLines(ctx, chords, walls, extended, ax);
    JoinMeetingChords(chords, ax);
    c.clear();
    c.shrink_to_fit();

    // Trace the cells of the chord and wall grid.
    SortRulesByCentre(&chords);
    SortRulesByCentre(&walls);
    CrossingGrid grid;
    RegionList cells;
    if (ax.vertical) {
        FillCrossingGrid(&grid, walls, chords);
    } else {
        FillCrossingGrid(&grid, chords, walls);
    }
    if (TraceRegions(&grid, ctx, &cells) != 0) return kLayoutNoMemory;
    DropEmptyRegions(ctx, &ctx->reduced, &cells);

    std::vector<BlockRect> boxes = CellBoxes(cells, type, ax.vertical ? kMarkRegion : tag);
    const std::vector<uint8_t> gone = JoinAlignedBoxes(boxes, ctx->textSizeReduced, ax);
    const int step = static_cast<int>(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (gone[i]) continue;
        if (AppendBlock(blocks, boxes[i], step) != 0) return kLayoutNoMemory;
    }
    return 0;
}

}  // namespace

int SliceHorizontalRegion(LayoutContext* ctx, LayoutRegion* region, BlockRectArray* blocks,
                          int tag) {
    try {
        return Slice(ctx, region, blocks, tag, kSliceH);
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int SliceVerticalRegion(LayoutContext* ctx, LayoutRegion* region, BlockRectArray* blocks) {
    try {
        return Slice(ctx, region, blocks, kMarkRegion, kSliceV);
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

namespace {

// Scans lines from `from` towards `to` (exclusive) and returns where the
// edge settles: at the first heavy line (never the first one scanned),
// stepped back over the inked lines before it, or at `to` when none is heavy.
template <class Measure>
int TrimEdge(int from, int to, int heavyAbove, Measure ink) {
    const int step = from < to ? 1 : -1;
    std::vector<int> measured;
    int r = from;
    bool heavy = false;
    while (step > 0 ? r < to : r > to) {
        const int v = ink(r);
        measured.push_back(v);
        if (r != from && v > heavyAbove && v > 0) {
            heavy = true;
            break;
        }
        r += step;
    }
    if (!heavy) return r;
    while (r != from) {
        const size_t d = static_cast<size_t>((r - from) * step);
        if (measured[d] == 0) break;
        r -= step;
    }
    return r;
}

}  // namespace

int TrimBlockRects(BlockRectArray* blocks, const LayoutContext* ctx, const LayoutBitmap* bitmap) {
    for (int i = 0; i < blocks->count; ++i) {
        BlockRect& b = blocks->items[i];
        int t = (b.right - b.left + kTrimInkRound) / kTrimInkDivisor;
        auto row = [&](int y) { return CountRowInk(ctx, bitmap, y, b.left, b.right); };
        const int top = TrimEdge(b.top, b.bottom, t, row);
        const int bottom = TrimEdge(b.bottom, top, t, row);
        t = (bottom - top + kTrimInkRound) / kTrimInkDivisor;
        auto column = [&](int x) { return CountColumnInk(ctx, bitmap, x, top, bottom - top + 1); };
        const int left = TrimEdge(b.left, b.right, t, column);
        const int right = TrimEdge(b.right, left, t, column);
        b.left = left;
        b.top = top;
        b.right = right;
        b.bottom = bottom;
    }
    return 0;
}

}  // namespace glyphcore
