// Block rectangle sets. Removals mark entries in a flag array and compact the
// set in one pass. The merges, the grouping and the reading order compare all
// pairs: the sets hold tens to a few hundred rectangles.
//
// Reading order is a topological sort of a precedence graph: of two blocks
// whose columns overlap (horizontal text), the higher one comes first; among
// the free blocks the leftmost is taken next.
#include "block_rects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "box_union.h"

namespace glyphcore {
namespace {

constexpr int kGroupSizeNum = 4, kGroupSizeDen = 3;  // size cap 4/3 of the resolution
constexpr int kSmallSizeDivisor = 4;                 // small-size mode cap: a quarter
constexpr int kSnapReach = 3;                        // pixels of edge overlap snapped
// Growth step for the two targets of SplitByDirection.
constexpr int kDirectionGrowStep = 5;

// Sizes are inclusive: edges 10 and 19 give 10.
int Width(const BlockRect& r) { return r.right - r.left + 1; }
int Height(const BlockRect& r) { return r.bottom - r.top + 1; }

// Merges until a pass merges nothing. In a pass every rectangle still in the
// set, in order, takes in each later one that `take(i, k)` accepts (take
// grows items[i] itself); those leave the set at the end of the pass.
// `start(n)` runs before each pass over its n rectangles.
template <class Start, class Take>
int MergeUntilStable(BlockRectArray* set, Start start, Take take) {
    try {
        for (;;) {
            // n is fixed for the pass; take may grow items[i], so later k are tested against the
            // grown rectangle.
            const int n = set->count;
            start(n);
            std::vector<uint8_t> merged(static_cast<size_t>(n), 0);
            for (int i = 0; i < n; ++i) {
                // A rectangle absorbed earlier in the pass neither absorbs nor is absorbed again.
                if (merged[static_cast<size_t>(i)]) continue;
                for (int k = i + 1; k < n; ++k) {
                    if (merged[static_cast<size_t>(k)]) continue;
                    if (take(i, k)) merged[static_cast<size_t>(k)] = 1;
                }
            }
            set->RemoveMarked(merged);
            // Each pass that merges removes at least one rectangle, so the loop ends after at most
            // the starting count of passes.
            if (set->count == n) return 0;
        }
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

}  // namespace

int MergeRects(BlockRectArray* set, int a, int b) {
    std::vector<int> w, h;  // sizes at the start of the pass
    // The tolerances use the widths and heights from the start of the pass, not those grown by
    // merges within it.
    auto measure = [&](int n) {
        w.assign(static_cast<size_t>(n), 0);
        h.assign(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            w[static_cast<size_t>(i)] = Width(set->items[i]);
            h[static_cast<size_t>(i)] = Height(set->items[i]);
        }
    };
    return MergeUntilStable(set, measure, [&](int i, int k) {
        BlockRect& ri = set->items[i];
        const BlockRect& rk = set->items[k];
        // o caps the x tolerance at half the wider rectangle; e.g. widths 100 and 60 give min(50,
        // 20) = 20 with a = 20, and 50 with a = 80.
        const int o =
            std::min(std::max(w[static_cast<size_t>(i)], w[static_cast<size_t>(k)]) / 2, a);
        const int m =
            std::min(std::max(h[static_cast<size_t>(i)], h[static_cast<size_t>(k)]) / 2, b);
        // Stacked means both left and right edges align within o and one's top meets the other's
        // bottom within m; beside is the same with the axes swapped. The comparisons are strict,
        // so a zero tolerance admits no pair.
        const bool stacked = std::abs(ri.left - rk.left) < o && std::abs(ri.right - rk.right) < o &&
                             (std::abs(ri.top - rk.bottom) < m || std::abs(ri.bottom - rk.top) < m);
        const bool beside = std::abs(ri.top - rk.top) < m && std::abs(ri.bottom - rk.bottom) < m &&
                            (std::abs(ri.left - rk.right) < o || std::abs(ri.right - rk.left) < o);
        if (!(RectsOverlap(ri, rk) || stacked || beside)) return false;
        GrowBoxOver(&ri, rk);
        return true;
    });
}

int EmitGroupBands(BlockRectArray* out, const std::vector<int>& members,
                   const BlockRectArray& set) {
    // An empty slot, left when its group was poured into another, emits nothing.
    if (members.empty()) return 0;
    BlockRect box = set.items[members[0]];
    for (int m : members) GrowBoxOver(&box, set.items[m]);
    // A group wider than tall is cut into rows joined by overlapping y spans; any other group is
    // cut into columns joined by x spans.
    const bool rows = Width(box) > Height(box);
    std::vector<uint8_t> used(members.size(), 0);
    for (size_t s = 0; s < members.size(); ++s) {
        if (used[s]) continue;
        used[s] = 1;
        BlockRect band = set.items[members[s]];
        // Each band starts at the first unused member and sweeps all members until a sweep adds
        // none, since a growing band can reach members that an earlier sweep skipped; every member
        // ends in exactly one band.
        for (bool added = true; added;) {
            added = false;
            for (size_t j = 0; j < members.size(); ++j) {
                if (used[j]) continue;
                const BlockRect& r = set.items[members[j]];
                const bool joins = rows ? SpansOverlap(band.top, band.bottom, r.top, r.bottom)
                                        : SpansOverlap(band.left, band.right, r.left, r.right);
                if (joins) {
                    GrowBoxOver(&band, r);
                    used[j] = 1;
                    added = true;
                }
            }
        }
        if (AppendRect(out, band, 10) != 0) return kLayoutNoMemory;
    }
    return 0;
}

int GroupBlockRects(const LayoutContext* ctx, BlockRectArray* set, int a, bool smallSize) {
    // e.g. 300 dpi gives a cap of 400 pixels per side, or 100 in small-size mode; larger
    // rectangles never match and each ends in a group of its own.
    int cap = kGroupSizeNum * ctx->resolution / kGroupSizeDen;
    if (smallSize) cap /= kSmallSizeDivisor;
    try {
        const int n = set->count;
        struct Info {
            int w, h, cx, cy;
            bool groupable;
        };
        std::vector<Info> info(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const BlockRect& r = set->items[i];
            Info& f = info[static_cast<size_t>(i)];
            f.w = Width(r);
            f.h = Height(r);
            f.cx = (r.left + r.right) / 2;
            f.cy = (r.top + r.bottom) / 2;
            f.groupable = f.w <= cap && f.h <= cap;
        }
        auto matches = [&](const Info& p, const Info& q) {
            const int dh = std::abs(p.h - q.h), dw = std::abs(p.w - q.w);
            const int mh = std::max(p.h, q.h), mw = std::max(p.w, q.w);
            // Two rectangles are similar when both sides lie within a third of the larger, or
            // either side within a; e.g. heights 30 and 22 with widths 90 and 50 fail the thirds
            // (40 > 30) and are similar only when a is at least 8.
            const bool similar = (dh <= mh / 3 && dw <= mw / 3) || dh <= a || dw <= a;
            const int dx = std::abs(p.cx - q.cx), dy = std::abs(p.cy - q.cy);
            // Two rectangles are close when their centres align within half the larger width and
            // lie vertically nearer than the mean height plus 1.5 times the larger height, or the
            // same with the axes swapped; e.g. two 30 x 20 boxes in one column join while their
            // centres are under 20 + 30 = 50 apart.
            const bool close = (dx < mw / 2 && dy < (p.h + q.h) / 2 + 3 * mh / 2) ||
                               (dy < mh / 2 && dx < (p.w + q.w) / 2 + 3 * mw / 2);
            return similar && close;
        };
        std::vector<std::vector<int>> groups;  // slots; an empty slot is free
        for (int i = 0; i < n; ++i) {
            const Info& fi = info[static_cast<size_t>(i)];
            int first = -1;
            if (fi.groupable) {
                // Single link: a rectangle joins a group when it matches any groupable member. The
                // first matching group takes it, and each later matching group is poured into the
                // first and its slot cleared, so the rectangle bridges them.
                for (size_t g = 0; g < groups.size(); ++g) {
                    bool hit = false;
                    for (int k : groups[g]) {
                        const Info& fk = info[static_cast<size_t>(k)];
                        if (fk.groupable && matches(fi, fk)) {
                            hit = true;
                            break;
                        }
                    }
                    if (!hit) continue;
                    if (first < 0) {
                        first = static_cast<int>(g);
                        groups[g].push_back(i);
                    } else {
                        std::vector<int>& into = groups[static_cast<size_t>(first)];
                        into.insert(into.end(), groups[g].begin(), groups[g].end());
                        groups[g].clear();
                    }
                }
            }
            if (first < 0) {
                // An unmatched rectangle reuses the first cleared slot or opens a new one, so the
                // output follows slot order, not the input order.
                auto freeSlot = std::find_if(groups.begin(), groups.end(),
                                             [](const std::vector<int>& g) { return g.empty(); });
                if (freeSlot == groups.end()) {
                    groups.push_back({i});
                } else {
                    freeSlot->push_back(i);
                }
            }
        }
        BlockRectArray out;
        for (const std::vector<int>& g : groups) {
            if (EmitGroupBands(&out, g, *set) != 0) return kLayoutNoMemory;
        }
        // Storage is trimmed to the count before it replaces the set's items.
        out.items.resize(static_cast<size_t>(out.count));
        set->items = std::move(out.items);
        set->count = out.count;
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int DropSmallRects(BlockRectArray* set, int a, int b) {
    int n = 0;
    for (int i = 0; i < set->count; ++i) {
        const BlockRect& r = set->items[i];
        // long long keeps width times height from overflowing int on large rectangles.
        const long long w = Width(r), h = Height(r);
        if (w < b || h < b || w * h < a) continue;
        set->items[n++] = r;
    }
    set->count = n;
    return 0;
}

int RemoveOverlappedRects(const BlockRectArray& s, BlockRectArray* t) {
    int n = 0;
    for (int i = 0; i < t->count; ++i) {
        bool hit = false;
        // Stable compaction: each rectangle of t is tested against every rectangle of s and is
        // kept only when none of them overlaps it.
        for (int j = 0; j < s.count && !hit; ++j) hit = RectsOverlap(s.items[j], t->items[i]);
        if (!hit) t->items[n++] = t->items[i];
    }
    t->count = n;
    return 0;
}

int MergeNearRectsAvoiding(BlockRectArray* set, int a, int b, const BlockRectArray& r) {
    return MergeUntilStable(
        set, [](int) {},
        [&](int i, int k) {
            BlockRect& ri = set->items[i];
            const BlockRect& rk = set->items[k];
            // Reach test: i's spans, widened by a and b, must overlap k's; e.g. with a = 15, a
            // 10-pixel horizontal gap merges when the y spans also meet.
            if (!SpansOverlap(ri.left - a, ri.right + a, rk.left, rk.right) ||
                !SpansOverlap(ri.top - b, ri.bottom + b, rk.top, rk.bottom)) {
                return false;
            }
            BlockRect u = ri;
            GrowBoxOver(&u, rk);
            // The union is tested against every rectangle of r; when any of them overlaps it,
            // items[i] stays as it was and the pair is not merged.
            bool blocked = false;
            for (int j = 0; j < r.count && !blocked; ++j) blocked = RectsOverlap(u, r.items[j]);
            if (blocked) return false;
            ri = u;
            return true;
        });
}

int SplitByDirection(BlockRectArray* horizontal, BlockRectArray* set, BlockRectArray* vertical) {
    for (int i = 0; i < set->count; ++i) {
        const BlockRect& r = set->items[i];
        // Only type kBlockHorizontal goes to `horizontal`; every other type goes to `vertical`.
        BlockRectArray* to = r.type == kBlockHorizontal ? horizontal : vertical;
        if (AppendRect(to, r, kDirectionGrowStep) != 0) return kLayoutNoMemory;
    }
    // The set is emptied only after every rectangle has been appended.
    set->count = 0;
    return 0;
}

int SnapNeighbourEdges(BlockRectArray* set) {
    // Every pair is visited once, an earlier p against a later q; an edge moved here is seen by
    // the pairs that follow.
    for (int qi = 1; qi < set->count; ++qi) {
        BlockRect& q = set->items[qi];
        for (int pi = qi - 1; pi >= 0; --pi) {
            BlockRect& p = set->items[pi];
            // The x spans are tested with both right edges pulled in by kSnapReach, so rectangles
            // that share only a few columns at a corner are left alone.
            if (SpansOverlap(p.left, p.right - kSnapReach, q.left, q.right - kSnapReach)) {
                // A bottom reaching at most 3 pixels past the other's top is pulled back to that
                // top; e.g. p.top = 100 and q.bottom = 102 give q.bottom = 100.
                if (p.top < q.bottom && q.bottom <= p.top + kSnapReach) q.bottom = p.top;
                if (q.top < p.bottom && p.bottom <= q.top + kSnapReach) p.bottom = q.top;
            }
            if (SpansOverlap(p.top, p.bottom - kSnapReach, q.top, q.bottom - kSnapReach)) {
                // Right edges reaching into the other's left edge are pulled back the same way,
                // for rectangles whose y spans overlap.
                if (p.left < q.right && q.right <= p.left + kSnapReach) q.right = p.left;
                if (q.left < p.right && p.right <= q.left + kSnapReach) p.right = q.left;
            }
        }
    }
    return 0;
}

int SortReadingOrder(const LayoutContext* ctx, int mode, BlockRectArray* set) {
    (void)ctx;
    const int n = set->count;
    try {
        // precedes[i * n + j]: i comes before j.
        std::vector<uint8_t> precedes(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
        // before[j] counts the rectangles not yet placed that must come before j.
        std::vector<int> before(static_cast<size_t>(n), 0);
        auto edge = [&](int from, int to) {
            precedes[static_cast<size_t>(from) * n + to] = 1;
            ++before[static_cast<size_t>(to)];
        };
        for (int i = 0; i < n; ++i) {
            const BlockRect& a = set->items[i];
            for (int j = i + 1; j < n; ++j) {
                const BlockRect& b = set->items[j];
                if (mode == kReadHorizontal) {
                    // Horizontal mode links only rectangles whose x spans share a column: the one
                    // with the smaller top comes first, and on equal tops the later one in the
                    // set. Each pair gets at most one edge, and ordering by top and then by
                    // reversed index leaves no cycle.
                    if (a.left > b.right || b.left > a.right) continue;
                    if (a.top < b.top) {
                        edge(i, j);
                    } else {
                        edge(j, i);
                    }
                } else {
                    // Vertical mode links rectangles that share a row: the one further right comes
                    // first, and on equal lefts the later one in the set.
                    if (a.top > b.bottom || b.top > a.bottom) continue;
                    if (a.left > b.left) {
                        edge(i, j);
                    } else {
                        edge(j, i);
                    }
                }
            }
        }
        std::vector<BlockRect> sorted(static_cast<size_t>(n));
        std::vector<uint8_t> taken(static_cast<size_t>(n), 0);
        int out = 0;
        for (int round = 0; round < n; ++round) {
            int pick = -1;
            // Among rectangles with no unplaced predecessor, the leftmost is placed (the topmost
            // in vertical mode), and ties keep the lowest index; e.g. with A above B in a left
            // column and C in a right column, A comes first, then B before C, so columns are read
            // one after another.
            for (int i = 0; i < n; ++i) {
                if (taken[static_cast<size_t>(i)] || before[static_cast<size_t>(i)] != 0) continue;
                if (pick < 0) {
                    pick = i;
                    continue;
                }
                const BlockRect& c = set->items[i];
                const BlockRect& p = set->items[pick];
                if (mode == kReadHorizontal ? c.left < p.left : c.top < p.top) pick = i;
            }
            if (pick < 0) break;  // unreachable: the graph has no cycles
            taken[static_cast<size_t>(pick)] = 1;
            sorted[static_cast<size_t>(out++)] = set->items[pick];
            // Placing pick frees its successors.
            for (int j = 0; j < n; ++j) {
                if (precedes[static_cast<size_t>(pick) * n + j]) --before[static_cast<size_t>(j)];
            }
        }
        // out equals n when every rectangle has been placed.
        sorted.resize(static_cast<size_t>(out));
        set->items = std::move(sorted);
        set->count = out;
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

}  // namespace glyphcore
