// Cut-point candidates of a touching-glyph candidate: the points of its upper
// and lower traces where a split path may start or end. Two schemes mark them,
// one from the contour polygon (local extremes of the outline met at its
// vertices, sharp concave corners) and one from the traces alone (turning
// points of runs of equal rows); both then mark the local extremes of the
// partner lists (inner notches) and the tops of flat bands of steady strokes.
// The polygon scheme also gathers the vertical edges of each column, which
// the pruning reads.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore_latin/touching/split_paths.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// MarkCutCandidates and MarkFlatRunCandidates are the two entry schemes. Each ORs bits into the
// marks byte and sets cls on points of the four lists that the contour tracer left on the
// candidate, and both end with MarkInnerNotches and MarkFlatBands. The polygon scheme walks the
// ContourNode ring once. Through ListOf, it uses each node's source and index to reach the trace
// point the node came from, while filling the per-column ColumnEdge array. Run and band lengths
// scale with the word's band height from LatinState. No code here clears a mark bit, so marks only
// accumulate over calls.
constexpr uint8_t kLowBits = kMarkLowerType | kMarkUpperType;
constexpr uint8_t kLowerRun = kMarkLowerType | kMarkLowerCentre;                     // 0x05
constexpr uint8_t kUpperRun = kMarkUpperType | kMarkUpperCentre;                     // 0x0A
constexpr uint8_t kLowerEndBits = kMarkLowerType | kMarkLowerCentre | kMarkConcave;  // 0x15
constexpr uint8_t kUpperEndBits = kMarkUpperType | kMarkUpperCentre | kMarkConcave;  // 0x1A
// A node whose turn angle falls below this is marked concave, but only when no run end claims that
// node.
constexpr int kSharpConcave = -50;
constexpr int kMaxRunLength = 8;
// A one-column sideways jog between two vertical edges is still recorded as a single column edge
// when the two edges together cover at least this many rows.
constexpr int kJogLength = 4;
// Values of ContourNode::source, telling which list a node's index points into; kJoin nodes belong
// to no list, so ListOf gives null for them and marking skips them.
enum Source { kJoin = 0, kLower = 1, kUpper = 2, kAbove = 3, kBelow = 4 };

// Probes outside the box read as blank.

int BandHeight(const LatinState* s) {
    // Inclusive band height: top 10 and bottom 29 give 20, so RunLength is min(8, 10) = 8 and
    // BandLength is min(8, 6) = 6.
    return s->word.binding.bandBottom - s->word.binding.bandTop + 1;
}
int RunLength(const LatinState* s) { return std::min(kMaxRunLength, BandHeight(s) / 2); }
int BandLength(const LatinState* s) { return std::min(kMaxRunLength, BandHeight(s) / 3); }

PointList* ListOf(GlyphCandidate* c, int source) {
    switch (source) {
        case kLower:
            return c->lowerTrace;
        case kUpper:
            return c->upperTrace;
        case kAbove:
            return c->aboveList;
        case kBelow:
            return c->belowList;
        default:
            return nullptr;
    }
}

// The range is clamped to the list: a below zero starts at zero, b past the end stops at count-1,
// and b < a marks nothing.
void MarkRange(PointList* l, int a, int b, uint8_t bits) {
    for (int i = std::max(a, 0); i <= b && i < l->count; ++i) l->items[i].marks |= bits;
}

// Widens the column's vertical extent to cover y0..y1 in either order and adds the signed length
// to sum. A sum of zero reads as an empty column, so the first edge sets the extent outright.
// Columns outside the box width are ignored.
void AddColumnEdge(ColumnEdge* columns, int w, int x, int y0, int y1, int length) {
    if (x < 0 || x >= w) return;
    ColumnEdge& e = columns[x];
    const int lo = std::min(y0, y1), hi = std::max(y0, y1);
    if (e.sum == 0) {
        e.top = static_cast<int16_t>(lo);
        e.bottom = static_cast<int16_t>(hi);
    } else {
        e.top = static_cast<int16_t>(std::min<int>(e.top, lo));
        e.bottom = static_cast<int16_t>(std::max<int>(e.bottom, hi));
    }
    e.sum = static_cast<int16_t>(e.sum + length);
}

// Only the sign of TurnAngle's result and its comparison with kSharpConcave are used here.
int Angle(const ContourNode* n) { return TurnAngle(n->next, n->prev, n); }

// A descending run may end at d when the outline there moves left, or keeps its column while
// turning with a negative angle; UpQualifies is the mirror for rightward moves.
bool DownQualifies(const ContourNode* d) {
    const int t = NodeXTrend(d);
    return t == -1 || (t == 0 && Angle(d) < 0);
}
bool UpQualifies(const ContourNode* u) {
    const int t = NodeXTrend(u);
    return t == +1 || (t == 0 && Angle(u) < 0);
}

// Marks the rising-then-falling runs of a flat stretch of one trace.
void MarkFlatStretch(GlyphCandidate* c, int source, int from, int to) {
    // On the lower trace a step to smaller y restarts the run and a step to larger y closes it;
    // the upper trace swaps the two tests. Example: rows 5,5,4,4,4,5 mark indexes 2..4 with the
    // lower type bit and put the centre bit on index 3. A stretch still open at to stays unmarked.
    PointList* l = ListOf(c, source);
    if (l == nullptr || l->count == 0) return;
    from = std::clamp(from, 0, l->count - 1);
    to = std::clamp(to, 0, l->count - 1);
    const bool lower = source == kLower;
    int prevY = l->items[from].y, runStart = from;
    for (int i = from; i <= to; ++i) {
        const int y = l->items[i].y;
        const bool marks = lower ? y > prevY : y < prevY;
        const bool moves = lower ? y < prevY : y > prevY;
        if (marks) {
            MarkRange(l, runStart, i - 1, lower ? kMarkLowerType : kMarkUpperType);
            l->items[(runStart + i - 1) / 2].marks |= lower ? kMarkLowerCentre : kMarkUpperCentre;
            runStart = i;
        } else if (moves) {
            runStart = i;
        }
        prevY = y;
    }
}

// A run shorter than e whose two ends already carry a type bit is left alone. Otherwise a run of e
// or more points becomes kClassFlatRun. The type bits of its latest marked point, found scanning
// back from b, then go to every point, so a 3-point run marked only at its first point takes that
// point's bits throughout.
void ProcessRun(PointList* l, int a, int b, int e) {
    if (b < a) return;
    const int n = b - a + 1;
    if (n < e && (l->items[a].marks & kLowBits) && (l->items[b].marks & kLowBits)) return;
    if (n >= e)
        for (int i = a; i <= b; ++i) l->items[i].cls = kClassFlatRun;
    uint8_t bits = 0;
    for (int i = b; i >= a; --i)
        if (l->items[i].marks & kLowBits) {
            bits = l->items[i].marks & kLowBits;
            break;
        }
    for (int i = a; i <= b; ++i) l->items[i].marks |= bits;
}

void SpreadFlatRuns(PointList* l, int e) {
    const int n = l->count;
    if (n == 0) return;
    auto y = [&](int i) { return l->items[i].y; };
    int c = 1;
    while (c < n && y(c) == y(c - 1)) ++c;
    ProcessRun(l, 0, c - 1, e);
    // Apart from the stretch starting at c, a row change leaves runEnd behind the new runStart
    // until an equal row follows. A level met by only one point therefore reaches ProcessRun as an
    // empty range and is skipped.
    int runStart = 0, runEnd = c - 1;
    if (c < n) {
        int dir = y(c) > y(c - 1) ? +1 : -1;
        runStart = runEnd = c;
        for (int i = c; i < n; ++i) {
            if (y(i) == y(i - 1)) {
                runEnd = i;
                continue;
            }
            const int step = y(i) > y(i - 1) ? +1 : -1;
            ProcessRun(l, runStart, runEnd, e);
            runStart = i;
            if (step != dir) {
                runEnd = i - 1;
                dir = step;
            }
        }
    }
    ProcessRun(l, runStart, runEnd, e);
}

// Stretches of equal rows with at least e points become kClassFlatRun. At each reversal of
// vertical direction, the stretch since the last row change is judged at its middle m by probing
// the pixels straight above and below. A lower-trace turn to larger y needs only the probe to fit,
// while the other three cases also need the stretch shorter than e.
void FlatRunMarks(GlyphCandidate* c, PointList* l, bool lower, int e) {
    const int n = l->count, h = BoxHeight(c);
    if (n == 0) return;
    auto X = [&](int i) { return l->items[i].x; };
    auto Y = [&](int i) { return l->items[i].y; };
    auto setClass = [&](int a, int b) {
        for (int i = std::max(a, 0); i <= b && i < n; ++i) l->items[i].cls = kClassFlatRun;
    };
    int c0 = 1;
    while (c0 < n && Y(c0) == Y(c0 - 1)) ++c0;
    if (c0 >= e) setClass(0, c0 - 1);
    int runStart, runEnd, dir;
    if (c0 < n) {
        dir = Y(c0) > Y(c0 - 1) ? +1 : -1;
        runStart = runEnd = c0;
        for (int i = c0; i < n; ++i) {
            if (Y(i) == Y(i - 1)) {
                runEnd = i;
                continue;
            }
            if (runEnd - runStart + 1 >= e) setClass(runStart, runEnd);
            const int step = Y(i) > Y(i - 1) ? +1 : -1;
            if (step == dir) {
                runStart = i;
                continue;
            }
            const int m = (runStart + i - 1) / 2;
            const bool aInk = InkAt(c, X(m), Y(m) - 1);
            const bool bInk = InkAt(c, X(m), Y(m) + 1);
            const bool shortStretch = i - runStart < e;
            uint8_t stretchBits = 0, centreBit = 0;
            if (lower && step > 0) {
                if (Y(m) == 0 || aInk || !bInk) stretchBits = kMarkLowerType;
            } else if (lower) {
                if ((Y(m) == h - 1 || aInk || !bInk) && shortStretch) stretchBits = kMarkUpperType;
            } else if (step > 0) {
                if ((Y(m) == 0 || !aInk || bInk) && shortStretch) stretchBits = kMarkLowerType;
            } else {
                if ((Y(m) == h - 1 || !aInk || bInk) && shortStretch) stretchBits = kMarkUpperType;
            }
            if (stretchBits != 0) {
                centreBit = stretchBits == kMarkLowerType ? kMarkLowerCentre : kMarkUpperCentre;
                MarkRange(l, runStart, i - 1, stretchBits);
                l->items[m].marks |= centreBit;
            }
            runEnd = i - 1;
            dir = step;
            runStart = i;
        }
    } else {
        // A list on one row has no stretch after the first; with runStart zero, the marking branch
        // below cannot apply, so only the flat class can be set.
        runStart = 0;
        runEnd = c0 - 1;
        dir = 0;
    }
    // A short final stretch with more than one point takes the type opposite to the point before
    // it. After lower type with steps to larger y it becomes upper type, and after upper type with
    // steps to smaller y it becomes lower type. This is skipped when its middle is off the
    // matching box edge with ink above and none below.
    if (runEnd - runStart + 1 >= e) {
        setClass(runStart, runEnd);
    } else if (runEnd > runStart && runStart >= 1) {
        const int m = (runStart + runEnd) / 2;
        const bool aInk = InkAt(c, X(m), Y(m) - 1);
        const bool bInk = InkAt(c, X(m), Y(m) + 1);
        const uint8_t before = l->items[runStart - 1].marks;
        if (dir == +1 && (before & kMarkLowerType) && !(Y(m) != h - 1 && aInk && !bInk)) {
            MarkRange(l, runStart, runEnd, kMarkUpperType);
            l->items[m].marks |= kMarkUpperCentre;
        } else if (dir == -1 && (before & kMarkUpperType) && !(Y(m) != 0 && aInk && !bInk)) {
            MarkRange(l, runStart, runEnd, kMarkLowerType);
            l->items[m].marks |= kMarkLowerCentre;
        }
    }
}

// Local extremes of one partner list: tops of the below list (bit 0x01) or
// bottoms of the above list (0x02).
void MarkListExtremes(PointList* l, bool below) {
    // Points with x == -1 are partners that were not found; they split the list into segments that
    // are walked separately. In the below list, a run of equal rows reached by a step to smaller
    // y, or at a segment start, and left by a step to larger y is a top; the above list mirrors
    // this. The test skips runs touching either list end, and runs whose flanking points share a
    // column.
    const int n = l->count;
    const uint8_t bit = below ? kMarkLowerType : kMarkUpperType;
    auto X = [&](int i) { return l->items[i].x; };
    auto Y = [&](int i) { return l->items[i].y; };
    // "Towards" is the step that leaves a candidate extreme behind it.
    const int idle = below ? -1 : +1;
    auto test = [&](int runStart, int runEnd, int nextX) {
        if (runStart > 0 && runEnd < n - 1 && (X(runStart - 1) == -1 || X(runStart - 1) != nextX))
            MarkRange(l, runStart, runEnd, bit);
    };
    int i = 0;
    while (i < n) {
        while (i < n && X(i) == -1) ++i;
        if (i >= n) break;
        int runStart = i, runEnd = i, s = idle;
        while (runEnd + 1 < n && X(runEnd + 1) != -1 && Y(runEnd + 1) == Y(runStart)) ++runEnd;
        int k = runEnd + 1;
        for (; k < n && X(k) != -1; ++k) {
            const int d = Y(k) - Y(k - 1);
            if (d == 0) {
                runEnd = k;
            } else if ((below && d > 0) || (!below && d < 0)) {
                if (s != -idle) {
                    runEnd = k - 1;
                    test(runStart, runEnd, X(k));
                }
                runStart = k;
                s = -idle;
            } else {
                runStart = runEnd = k;
                s = idle;
            }
        }
        // A run still open at the end of a segment is tested against the point after it, which is
        // a gap or lies past the list.
        if (s == idle) test(runStart, runEnd, runEnd + 1 < n ? X(runEnd + 1) : -1);
        i = k;
    }
}

}  // namespace

// Nodes from a join, or with an index outside their list, mark nothing.
void MarkTracePoint(const ContourNode* node, GlyphCandidate* c, uint8_t bits) {
    PointList* l = ListOf(c, node->source);
    if (l == nullptr || node->index < 0 || node->index >= l->count) return;
    l->items[node->index].marks |= bits;
}

void MarkCutCandidates(ContourNode* p, GlyphCandidate* c, ColumnEdge* columns, LatinState* s) {
    const int w = BoxWidth(c);
    // The array must hold BoxWidth entries; clearing it keeps sums from an earlier call from
    // adding up.
    std::memset(columns, 0, sizeof(ColumnEdge) * w);
    const ContourNode* U = nullptr;
    const ContourNode* D = nullptr;
    // U holds the node reached by the latest edge of decreasing y, and D the one reached by
    // increasing y; when the outline turns the other way, the held node is tested and marked. A
    // flat entry edge keeps both pending.
    if (p->prev->dy < 0) U = p;
    if (p->prev->dy > 0) D = p;
    if (p->prev->dy == 0) U = D = p;
    // A run going down (up) that ends at a qualifying turn marks a cut point of
    // the upper (lower) trace there; true when it did.
    auto endDownRun = [c](const ContourNode* d) {
        if (d == nullptr || !DownQualifies(d)) return false;
        MarkTracePoint(d, c, kUpperRun);
        return true;
    };
    auto endUpRun = [c](const ContourNode* u) {
        if (u == nullptr || !UpQualifies(u)) return false;
        MarkTracePoint(u, c, kLowerRun);
        return true;
    };
    // Each edge q→r is visited once, starting at p; the loop stops before the edge that closes
    // back into p.
    for (ContourNode* q = p; q->next != p; q = q->next) {
        ContourNode* r = q->next;
        // A vertical edge adds its signed dy to column q->x. A one-column jog, such as dy 3 and
        // then dy 2 after a sideways step back into q's column, counts as one edge of length 5
        // from q->y to the node after r.
        if (q->dx == 0) {
            AddColumnEdge(columns, w, q->x, q->y, r->y, q->dy);
        } else if (std::abs(q->dx) == 1 && r->next->x == q->x &&
                   std::abs(r->dy + q->dy) >= kJogLength) {
            AddColumnEdge(columns, w, q->x, q->y, r->next->y, r->dy + q->dy);
        }

        // Crossing into nodes from another list resets U and D from this edge without marking, so
        // no cut point spans two lists.
        if (q->prev->source != q->source) {
            if (q->dy < 0) U = r;
            if (q->dy > 0) D = r;
            if (q->dy == 0) U = D = r;
        } else if (q->dy < 0) {
            // An edge of decreasing y closes the descending run: if D qualifies it is marked as an
            // upper-trace run end, and otherwise q itself is marked concave when its angle is
            // sharper than kSharpConcave. The next branch mirrors this.
            if (!endDownRun(D) && Angle(q) < kSharpConcave) MarkTracePoint(q, c, kMarkConcave);
            D = nullptr;
            U = r;
        } else if (q->dy > 0) {
            if (!endUpRun(U) && Angle(q) < kSharpConcave) MarkTracePoint(q, c, kMarkConcave);
            U = nullptr;
            D = r;
        } else {
            // With both runs pending, a flat edge moves both to r. With one pending, that run is
            // closed at its held node, and the other is reopened at r only when r's own edge is
            // not flat.
            if (U != nullptr && D != nullptr) {
                U = D = r;
            } else if (D != nullptr) {
                endDownRun(D);
                D = r;
                U = r->dy != 0 ? r : nullptr;
            } else if (U != nullptr) {
                endUpRun(U);
                U = r;
                D = r->dy != 0 ? r : nullptr;
            }
            if (r->dy == 0 && (q->source == kLower || q->source == kUpper))
                MarkFlatStretch(c, q->source, std::min<int>(q->index, r->next->index),
                                std::max<int>(q->index, r->next->index));
        }

        // After a flat edge on the same trace, the points in the stretch's middle column get the
        // run bits, but only when both ends already carry end bits. For the upper trace the lower
        // index needs a run bit, not just the concave bit. Ends at x 10 and 15 mark the points at
        // x 12.
        if (q->prev->dy == 0 && q->prev->source == q->source &&
            (q->source == kLower || q->source == kUpper)) {
            PointList* l = ListOf(c, q->source);
            const int lo = std::max(0, std::min<int>(q->index, q->prev->index));
            const int hi = std::min(l->count - 1, std::max<int>(q->index, q->prev->index));
            if (lo <= hi) {
                const int mid = (l->items[lo].x + l->items[hi].x) / 2;
                const bool lower = q->source == kLower;
                const bool ends = lower ? (l->items[lo].marks & kLowerEndBits) &&
                                              (l->items[hi].marks & kLowerEndBits)
                                        : (l->items[lo].marks & kUpperRun) &&
                                              (l->items[hi].marks & kUpperEndBits);
                if (ends)
                    for (int i = lo; i <= hi; ++i)
                        if (l->items[i].x == mid)
                            l->items[i].marks |= lower ? kLowerRun : kUpperRun;
            }
        }
    }
    // Spreading waits until the whole ring is walked, so that it copies the run-end bits set
    // above.
    const int e = RunLength(s);
    SpreadFlatRuns(c->lowerTrace, e);
    SpreadFlatRuns(c->upperTrace, e);
    MarkInnerNotches(c);
    MarkFlatBands(s, c);
}

// Needs only the traces and partner lists, with no polygon or column array.
void MarkFlatRunCandidates(GlyphCandidate* c, LatinState* s) {
    const int e = RunLength(s);
    FlatRunMarks(c, c->lowerTrace, true, e);
    FlatRunMarks(c, c->upperTrace, false, e);
    MarkInnerNotches(c);
    MarkFlatBands(s, c);
}

void MarkInnerNotches(GlyphCandidate* c) {
    MarkListExtremes(c->belowList, true);
    MarkListExtremes(c->aboveList, false);
}

void MarkFlatBands(LatinState* s, GlyphCandidate* c) {
    const int w = BoxWidth(c), h = BoxHeight(c);
    const int f = BandLength(s);
    std::vector<int> top(static_cast<size_t>(w)), bot(static_cast<size_t>(w));
    // A column keeps top and bot only when its ink is one unbroken vertical run; blank columns and
    // columns with a second run get top -1.
    for (int x = 0; x < w; ++x) {
        int y = 0;
        while (y < h && !InkAt(c, x, y)) ++y;
        if (y == h) {
            top[x] = -1;
            bot[x] = h;
            continue;
        }
        int e = y;
        while (e + 1 < h && InkAt(c, x, e + 1)) ++e;
        int k = e + 1;
        while (k < h && !InkAt(c, x, k)) ++k;
        if (k < h) {
            top[x] = -1;
            bot[x] = h;
        } else {
            top[x] = y;
            bot[x] = e;
        }
    }
    const int third = h / 3;
    // With h 30, third is 10: spans (bot - top) of up to 10 or of 20 and more are usable, while 11
    // to 19 are not.
    auto usable = [&](int x) {
        if (top[x] == -1) return false;
        const int len = bot[x] - top[x];
        return len <= third || len >= 2 * third;
    };
    // Rows are compared with the band's first column s0, not with the previous column, so a slow
    // drift ends the band.
    auto close = [&](int x, int s0) {
        return std::abs(bot[x] - bot[s0]) <= 1 && std::abs(top[x] - top[s0]) <= 1;
    };
    int b = 0;
    while (b < w) {
        while (b < w && !usable(b)) ++b;
        if (b >= w) break;
        int s0 = b, k = 1, x = s0 + 1;
        bool ended = false;
        // Looks for f columns in a row that are all close to s0. A mismatch moves the start one
        // column right and restarts the count, and an unusable column or the box edge ends the
        // search, which resumes after it.
        while (k < f) {
            if (x > w - 1 || !usable(x)) {
                ended = true;
                break;
            }
            if (!close(x, s0)) {
                ++s0;
                x = s0 + 1;
                k = 1;
            } else {
                ++k;
                ++x;
            }
        }
        if (ended) {
            b = x + 1;
            continue;
        }
        // The band is extended right while columns stay close to s0, and upper-trace points on
        // each column's top row inside it are classed kClassFlatBand. The next search starts two
        // columns past the band.
        int last = x - 1;
        while (last + 1 < w && usable(last + 1) && close(last + 1, s0)) ++last;
        PointList* up = c->upperTrace;
        for (int i = 0; up != nullptr && i < up->count; ++i) {
            const ContourPoint& p = up->items[i];
            if (p.x >= s0 && p.x <= last && p.y == top[p.x]) up->items[i].cls = kClassFlatBand;
        }
        b = last + 2;
    }
}

}  // namespace glyphcore
