// Region outline fitting.
//
// Outlines are in clockwise walking order with alternating edges: horizontal
// edge k joins corners 2k and 2k+1, vertical edge k joins 2k+1 and 2k+2 (the
// last back to corner 0). Whether an edge is a top or a bottom (left or
// right) edge is told by parity, as in a ray cast: the edges of the outline
// at or above it (left of it) that span its midpoint.
#include "outline_fit.h"

#include <algorithm>
#include <new>
#include <vector>

#include "page_reduce.h"

namespace glyphcore {
namespace {

constexpr int kLightInkPercent = 100;  // a line is heavy when 100 * ink > its length

// One edge of an outline: its span lo..hi along the edge, its position
// across, and the index of the line it was traced on.
struct Edge {
    int lo, hi, pos, line;
};

const RegionCorner& At(const std::vector<RegionCorner>& c, int i) {
    return c[static_cast<size_t>(i % static_cast<int>(c.size()))];
}
RegionCorner& At(std::vector<RegionCorner>& c, int i) {
    return c[static_cast<size_t>(i % static_cast<int>(c.size()))];
}

int RowInk(const LayoutContext* ctx, const LayoutBitmap* bitmap, const Edge& e, int y) {
    return CountRowInk(ctx, bitmap, y, e.lo, e.hi);
}
int ColumnInk(const LayoutContext* ctx, const LayoutBitmap* bitmap, const Edge& e, int x) {
    return CountColumnInk(ctx, bitmap, x, e.lo, e.hi - e.lo + 1);
}

// Along and across coordinates of one edge direction, so that one routine
// serves both: horizontal edges run along x, vertical ones along y.
struct Axes {
    int32_t RegionCorner::*along;
    int32_t RegionCorner::*across;
    int32_t RegionCorner::*line;  // the traced line's index
    int firstCorner;              // edge k joins corners 2k + first and 2k + first + 1
    int32_t RuleLine::*lowSide;   // the line's side towards lower positions
    int32_t RuleLine::*highSide;
    int32_t LayoutBitmap::*farEnd;  // the bitmap's last position across
    int (*ink)(const LayoutContext*, const LayoutBitmap*, const Edge&, int at);
};
constexpr Axes kHorizontal{&RegionCorner::x, &RegionCorner::y,  &RegionCorner::row,    0,
                           &RuleLine::top,   &RuleLine::bottom, &LayoutBitmap::bottom, &RowInk};
constexpr Axes kVertical{&RegionCorner::y, &RegionCorner::x, &RegionCorner::column, 1,
                         &RuleLine::left,  &RuleLine::right, &LayoutBitmap::right,  &ColumnInk};

void BuildEdges(const std::vector<RegionCorner>& c, const Axes& ax, std::vector<Edge>* edges) {
    const int h = (static_cast<int>(c.size()) + 1) / 2;
    edges->clear();
    for (int k = 0; k < h; ++k) {
        const RegionCorner& a = At(c, 2 * k + ax.firstCorner);
        const RegionCorner& b = At(c, 2 * k + ax.firstCorner + 1);
        edges->push_back({std::min(a.*ax.along, b.*ax.along), std::max(a.*ax.along, b.*ax.along),
                          a.*ax.across, a.*ax.line});
    }
}

// The position of edge e on the side of its traced line that faces the
// region: the parity of the edges at or before it that span its midpoint
// tells which side that is.
int SnappedPosition(const std::vector<Edge>& edges, const Edge& e, const RuleLineArray& lines,
                    const Axes& ax) {
    const int m = (e.lo + e.hi) / 2;
    int count = 0;
    for (const Edge& o : edges) count += o.lo <= m && m <= o.hi && o.pos <= e.pos + 1;
    if (e.line < 0 || e.line >= lines.count) return e.pos;
    const RuleLine& l = lines.items[e.line];
    return count % 2 == 1 ? l.*ax.highSide : l.*ax.lowSide;
}

// Shrinks one edge at `pos`, `len` long, towards lower positions when
// `down`, else towards higher ones, stopping short of `limit`. `ink` measures
// one column (row) over the edge's span.
template <class Measure>
int ShrinkEdge(int pos, int len, int limit, bool down, Measure ink) {
    std::vector<int> measured;  // ink of pos -+ 1, 2, ...
    const int step = down ? -1 : 1;
    int c = pos + step;
    bool heavy = false;
    while (down ? c > limit + 1 : c < limit - 1) {
        const int n = ink(c);
        measured.push_back(n);
        if (kLightInkPercent * n > len) {
            heavy = true;
            break;
        }
        c += step;
    }
    if (!heavy) return c;
    // Back out over the inked lines next to the heavy one.
    while (c != pos) {
        const size_t d = static_cast<size_t>((c - pos) * step - 1);
        if (d >= measured.size() || measured[d] == 0) break;
        c -= step;
    }
    return c;
}

// The new positions of all edges of one direction: an edge with an even
// count of edges at or before it spanning its midpoint is a far side (right,
// bottom) and moves back, the others move forward; neither passes the
// nearest edge it overlaps.
void ShrinkEdgesToInk(const LayoutContext* ctx, const LayoutBitmap* bitmap,
                      const std::vector<Edge>& edges, const Axes& ax, std::vector<int>* moved) {
    moved->assign(edges.size(), 0);
    for (size_t k = 0; k < edges.size(); ++k) {
        const Edge& e = edges[k];
        const int len = e.hi - e.lo + 1, m = (e.lo + e.hi) / 2;
        int count = 0;
        for (const Edge& o : edges) count += o.pos <= e.pos + 1 && o.lo <= m && m < o.hi;
        auto spans = [&](const Edge& o) {
            return (o.lo <= e.lo && e.lo < o.hi) || (o.lo <= e.hi && e.hi < o.hi);
        };
        auto ink = [&](int at) { return ax.ink(ctx, bitmap, e, at); };
        if (count % 2 == 0) {
            int limit = 0;
            for (const Edge& o : edges)
                if (o.pos <= e.pos - 1 && spans(o)) limit = std::max(limit, o.pos);
            (*moved)[k] = ShrinkEdge(e.pos, len, limit, true, ink);
        } else {
            int limit = bitmap->*ax.farEnd;
            bool found = false;
            for (const Edge& o : edges) {
                if (o.pos >= e.pos + 1 && spans(o) && (!found || o.pos < limit)) {
                    limit = o.pos;
                    found = true;
                }
            }
            (*moved)[k] = ShrinkEdge(e.pos, len, limit, false, ink);
        }
    }
}

}  // namespace

int SnapOutlinesToRules(RegionList* regions, const RuleLineArray& horizontal,
                        const RuleLineArray& vertical) {
    try {
        std::vector<Edge> hs, vs;
        for (LayoutRegion& region : regions->regions) {
            std::vector<RegionCorner>& c = region.corners;
            if (c.empty()) continue;
            BuildEdges(c, kHorizontal, &hs);
            BuildEdges(c, kVertical, &vs);
            const int h = static_cast<int>(hs.size());
            std::vector<int> newRow(static_cast<size_t>(h)), newCol(static_cast<size_t>(h));
            for (int k = 0; k < h; ++k) {
                const size_t i = static_cast<size_t>(k);
                newRow[i] = SnappedPosition(hs, hs[i], horizontal, kHorizontal);
                newCol[i] = SnappedPosition(vs, vs[i], vertical, kVertical);
            }
            for (int k = 0; k < h; ++k) {
                RegionCorner& a = At(c, 2 * k + 1);
                a.x = newCol[static_cast<size_t>(k)];
                a.y = newRow[static_cast<size_t>(k)];
                RegionCorner& b = At(c, 2 * k + 2);
                b.x = newCol[static_cast<size_t>(k)];
                b.y = newRow[static_cast<size_t>((k + 1) % h)];
            }
            c[0].x = newCol[static_cast<size_t>(h - 1)];
            c[0].y = newRow[0];
        }
    } catch (const std::bad_alloc&) {
        // The outlines stay as they are.
    }
    return 0;
}

int RemoveDegenerateCorners(LayoutRegion* region) {
    std::vector<RegionCorner>& c = region->corners;
    const int n = static_cast<int>(c.size());
    if (n == 0) return 0;
    std::vector<uint8_t> marked(static_cast<size_t>(n) + 1, 0);
    bool any = false;
    for (int k = 0; k < n; ++k) {
        const RegionCorner& a = c[static_cast<size_t>(k)];
        const RegionCorner& b = At(c, k + 1);
        if (a.x == b.x && a.y == b.y) {
            marked[static_cast<size_t>(k)] = marked[static_cast<size_t>(k) + 1] = 1;
            any = true;
            ++k;
        }
    }
    if (!any) return 0;
    if (marked[static_cast<size_t>(n)]) marked[0] = 1;
    int kept = 0;
    for (int k = 0; k < n; ++k) {
        if (!marked[static_cast<size_t>(k)])
            c[static_cast<size_t>(kept++)] = c[static_cast<size_t>(k)];
    }
    c.resize(static_cast<size_t>(kept));
    if (c.size() >= 2 && c[0].y != c[1].y) std::rotate(c.begin(), c.begin() + 1, c.end());
    return 0;
}

int ShrinkRegionsToInk(const LayoutContext* ctx, const LayoutBitmap* bitmap, RegionList* regions) {
    try {
        std::vector<Edge> edges;
        std::vector<int> moved;
        for (LayoutRegion& region : regions->regions) {
            std::vector<RegionCorner>& c = region.corners;
            if (c.empty()) continue;
            // Left and right edges first, then top and bottom ones over the
            // narrowed outline.
            for (const Axes* ax : {&kVertical, &kHorizontal}) {
                BuildEdges(c, *ax, &edges);
                ShrinkEdgesToInk(ctx, bitmap, edges, *ax, &moved);
                for (size_t k = 0; k < moved.size(); ++k) {
                    const int i = 2 * static_cast<int>(k) + ax->firstCorner;
                    At(c, i).*ax->across = moved[k];
                    At(c, i + 1).*ax->across = moved[k];
                }
            }
            RemoveDegenerateCorners(&region);
            if (c.empty()) c.shrink_to_fit();
        }
        std::erase_if(regions->regions, [](const LayoutRegion& r) { return r.corners.empty(); });
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

namespace {

// One edge of the direction being examined: from a to b (walking order) at
// `pos` across. The connecting edges between neighbours are implied.
struct RunEdge {
    int a, b, pos;
};

// Merges short steps between consecutive run edges. `reach` is the longest
// step filled. Returns true when anything changed.
bool FillSteps(std::vector<RunEdge>* edges, int reach) {
    bool changed = false;
    for (int k = 0; static_cast<int>(edges->size()) > 2 && k < static_cast<int>(edges->size());) {
        const int n = static_cast<int>(edges->size());
        RunEdge& e0 = (*edges)[static_cast<size_t>(k)];
        RunEdge& e1 = (*edges)[static_cast<size_t>((k + 1) % n)];
        const int x = e0.b;  // the step's position along the run edges
        const int ya = e0.pos, yb = e1.pos;
        const int far0 = e0.a, far1 = e1.b;
        const bool sameSide = (far0 < x && far1 < x) || (far0 > x && far1 > x) || far0 == far1;
        if (std::abs(yb - ya) > reach || sameSide) {
            ++k;
            continue;
        }
        const int m = (ya + yb) / 2;
        int cHigh = 0, cLow = 0;
        for (int j = 0; j < n; ++j) {
            const RunEdge& p = (*edges)[static_cast<size_t>(j)];
            const RunEdge& q = (*edges)[static_cast<size_t>((j + 1) % n)];
            const int s0 = std::min(p.pos, q.pos), s1 = std::max(p.pos, q.pos);
            if (m < s0 || m > s1) continue;
            if (p.b > x + 1) ++cHigh;
            if (p.b < x - 1) ++cLow;
        }
        bool keepLow;  // keep the run edge whose far end lies at lower positions
        if (cHigh == 0) {
            keepLow = true;
        } else if (cHigh % 2 == 1 && cLow == 0) {
            keepLow = false;
        } else {
            ++k;
            continue;
        }
        const bool keepFirst = keepLow == (far0 < far1);
        const RunEdge merged{e0.a, e1.b, keepFirst ? e0.pos : e1.pos};
        const int removed = keepFirst ? (k + 1) % n : k;
        const int kept = keepFirst ? k : (k + 1) % n;
        (*edges)[static_cast<size_t>(kept)] = merged;
        edges->erase(edges->begin() + removed);
        if (removed < k) --k;  // the wrapped first edge went: indices shift down
        if (!keepFirst && removed == k) {
            // The kept edge now stands at index k (or at 0 after a wrap).
            k = std::min(k, static_cast<int>(edges->size()) - 1);
        }
        changed = true;
    }
    return changed;
}

}  // namespace

int FillOutlineNotches(const LayoutContext* ctx, RegionList* regions) {
    const int u = ctx->textSizeReduced;
    try {
        for (LayoutRegion& region : regions->regions) {
            std::vector<RegionCorner>& c = region.corners;
            const int n = static_cast<int>(c.size());
            if (n == 4 || n < 4) continue;
            const int h = (n + 1) / 2;
            std::vector<RunEdge> edges;
            if (region.kind == 1) {
                for (int k = 0; k < h; ++k)
                    edges.push_back({At(c, 2 * k).x, At(c, 2 * k + 1).x, At(c, 2 * k).y});
                if (!FillSteps(&edges, ctx->hGapHeight + u)) continue;
                c.clear();
                for (const RunEdge& e : edges) {
                    c.push_back({e.a, e.pos, 0, 0, 0});
                    c.push_back({e.b, e.pos, 0, 0, 0});
                }
            } else {
                for (int k = 0; k < h; ++k)
                    edges.push_back({At(c, 2 * k + 1).y, At(c, 2 * k + 2).y, At(c, 2 * k + 1).x});
                if (!FillSteps(&edges, ctx->vGapWidth + u)) continue;
                c.clear();
                const RunEdge& last = edges.back();
                c.push_back({last.pos, last.b, 0, 0, 0});
                for (size_t k = 0; k < edges.size(); ++k) {
                    c.push_back({edges[k].pos, edges[k].a, 0, 0, 0});
                    if (k + 1 < edges.size()) c.push_back({edges[k].pos, edges[k].b, 0, 0, 0});
                }
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

}  // namespace glyphcore
