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

struct HEdge {
    int x0, x1, y, line;
};
struct VEdge {
    int y0, y1, x, line;
};

const RegionCorner& At(const std::vector<RegionCorner>& c, int i) {
    return c[static_cast<size_t>(i % static_cast<int>(c.size()))];
}
RegionCorner& At(std::vector<RegionCorner>& c, int i) {
    return c[static_cast<size_t>(i % static_cast<int>(c.size()))];
}

void BuildEdges(const std::vector<RegionCorner>& c, std::vector<HEdge>* hs,
                std::vector<VEdge>* vs) {
    const int h = (static_cast<int>(c.size()) + 1) / 2;
    hs->clear();
    vs->clear();
    for (int k = 0; k < h; ++k) {
        const RegionCorner& a = At(c, 2 * k);
        const RegionCorner& b = At(c, 2 * k + 1);
        hs->push_back({std::min(a.x, b.x), std::max(a.x, b.x), a.y, a.row});
        const RegionCorner& d = At(c, 2 * k + 2);
        vs->push_back({std::min(b.y, d.y), std::max(b.y, d.y), b.x, b.column});
    }
}

// Shrinks one edge at `pos` (spanning s0..s1) towards lower positions when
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

}  // namespace

int SnapOutlinesToRules(RegionList* regions, const RuleLineArray& horizontal,
                        const RuleLineArray& vertical) {
    try {
        std::vector<HEdge> hs;
        std::vector<VEdge> vs;
        for (LayoutRegion& region : regions->regions) {
            std::vector<RegionCorner>& c = region.corners;
            if (c.empty()) continue;
            BuildEdges(c, &hs, &vs);
            const int h = static_cast<int>(hs.size());
            std::vector<int> newRow(static_cast<size_t>(h)), newCol(static_cast<size_t>(h));
            for (int k = 0; k < h; ++k) {
                const HEdge& e = hs[static_cast<size_t>(k)];
                const int m = (e.x0 + e.x1) / 2;
                int count = 0;
                for (const HEdge& o : hs) count += o.x0 <= m && m <= o.x1 && o.y <= e.y + 1;
                int row = e.y;
                if (e.line >= 0 && e.line < horizontal.count) {
                    const RuleLine& l = horizontal.items[e.line];
                    row = count % 2 == 1 ? l.bottom : l.top;
                }
                newRow[static_cast<size_t>(k)] = row;
                const VEdge& v = vs[static_cast<size_t>(k)];
                const int mv = (v.y0 + v.y1) / 2;
                count = 0;
                for (const VEdge& o : vs) count += o.y0 <= mv && mv <= o.y1 && o.x <= v.x + 1;
                int col = v.x;
                if (v.line >= 0 && v.line < vertical.count) {
                    const RuleLine& l = vertical.items[v.line];
                    col = count % 2 == 1 ? l.right : l.left;
                }
                newCol[static_cast<size_t>(k)] = col;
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
        std::vector<HEdge> hs;
        std::vector<VEdge> vs;
        for (LayoutRegion& region : regions->regions) {
            std::vector<RegionCorner>& c = region.corners;
            if (c.empty()) continue;
            BuildEdges(c, &hs, &vs);
            const int h = static_cast<int>(hs.size());
            std::vector<int> moved(static_cast<size_t>(h));
            for (int k = 0; k < h; ++k) {
                const VEdge& e = vs[static_cast<size_t>(k)];
                const int len = e.y1 - e.y0 + 1, m = (e.y0 + e.y1) / 2;
                int count = 0;
                for (const VEdge& o : vs) count += o.x <= e.x + 1 && o.y0 <= m && m < o.y1;
                auto spans = [&](const VEdge& o) {
                    return (o.y0 <= e.y0 && e.y0 < o.y1) || (o.y0 <= e.y1 && e.y1 < o.y1);
                };
                auto ink = [&](int x) { return CountColumnInk(ctx, bitmap, x, e.y0, len); };
                if (count % 2 == 0) {  // a right edge moves left
                    int limit = 0;
                    for (const VEdge& o : vs)
                        if (o.x <= e.x - 1 && spans(o)) limit = std::max(limit, o.x);
                    moved[static_cast<size_t>(k)] = ShrinkEdge(e.x, len, limit, true, ink);
                } else {  // a left edge moves right
                    int limit = bitmap->right;
                    bool found = false;
                    for (const VEdge& o : vs) {
                        if (o.x >= e.x + 1 && spans(o) && (!found || o.x < limit)) {
                            limit = o.x;
                            found = true;
                        }
                    }
                    moved[static_cast<size_t>(k)] = ShrinkEdge(e.x, len, limit, false, ink);
                }
            }
            for (int k = 0; k < h; ++k) {
                At(c, 2 * k + 1).x = moved[static_cast<size_t>(k)];
                At(c, 2 * k + 2).x = moved[static_cast<size_t>(k)];
            }
            BuildEdges(c, &hs, &vs);
            for (int k = 0; k < h; ++k) {
                const HEdge& e = hs[static_cast<size_t>(k)];
                const int len = e.x1 - e.x0 + 1, m = (e.x0 + e.x1) / 2;
                int count = 0;
                for (const HEdge& o : hs) count += o.y <= e.y + 1 && o.x0 <= m && m < o.x1;
                auto spans = [&](const HEdge& o) {
                    return (o.x0 <= e.x0 && e.x0 < o.x1) || (o.x0 <= e.x1 && e.x1 < o.x1);
                };
                auto ink = [&](int y) { return CountRowInk(ctx, bitmap, y, e.x0, e.x1); };
                if (count % 2 == 0) {  // a bottom edge moves up
                    int limit = 0;
                    for (const HEdge& o : hs)
                        if (o.y <= e.y - 1 && spans(o)) limit = std::max(limit, o.y);
                    moved[static_cast<size_t>(k)] = ShrinkEdge(e.y, len, limit, true, ink);
                } else {  // a top edge moves down
                    int limit = bitmap->bottom;
                    bool found = false;
                    for (const HEdge& o : hs) {
                        if (o.y >= e.y + 1 && spans(o) && (!found || o.y < limit)) {
                            limit = o.y;
                            found = true;
                        }
                    }
                    moved[static_cast<size_t>(k)] = ShrinkEdge(e.y, len, limit, false, ink);
                }
            }
            for (int k = 0; k < h; ++k) {
                At(c, 2 * k).y = moved[static_cast<size_t>(k)];
                At(c, 2 * k + 1).y = moved[static_cast<size_t>(k)];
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
