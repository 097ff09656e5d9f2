// Contour ring and polygon of a touching-glyph candidate. The lower trace and
// the reversed upper trace are joined into one closed ring of chain-code
// nodes; its corners (where the chain direction turns by more than an eighth)
// become vertices, close vertices are merged, and every stretch between two
// vertices is split at its farthest node while it strays too far from its
// chord (by the largest and the mean squared distance, both scaled by the
// chord length). The vertices then form the polygon.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "glyphcore_latin/touching/split_paths.h"

namespace glyphcore {
namespace {

// BuildContourPolygon runs three stages in a fixed order: BuildContourRing, then
// MarkContourCorners, then ApproximateContourPolygon. Each stage gets the box height squared as
// its size measure. All nodes live in one calloc block, and the block's start is returned as the
// ring. The vertex bit in each node's flags is the only state passed from stage to stage. The
// polygon is that same block with its links rewritten, so the ring pointer must outlive the
// polygon and is what gets freed. NodeXTrend and TurnAngle read a node's neighbours, as on a
// relinked polygon.
constexpr uint8_t kVertexFlag = 0x04;
constexpr int kMinCornerArea = 450;
constexpr int kCornerScale = 400;
constexpr int kCornerDivisor = 44000;
constexpr int kMinSplitArea = 1200;
constexpr int kPeakWeight = 20;  // W1
constexpr int kMeanWeight = 30;  // W2
constexpr int kWeightScale = 10;
constexpr int kMaxStraightRun = 126;
// 8388352 times 256 is 2147418112, just below 2^31, so a product taken before the division stays
// in 32-bit range.
constexpr int64_t kExactLimit = 8388352;  // beyond: divide before scaling
constexpr int kDistanceScale = 256;
constexpr double kPiRounded = 3.14159265359;
constexpr int kLowerSource = 1, kUpperSource = 2, kJoinSource = 0;
constexpr int kMinVertices = 3;

bool IsVertex(const ContourNode* n) { return (n->flags & kVertexFlag) != 0; }
// The inner remainder may be negative; adding kDirections and taking the remainder again brings it
// into 0..kDirections-1, so with 8 directions -3 becomes 5.
int Mod8(int v) { return ((v % kDirections) + kDirections) % kDirections; }
int Turn(const ContourNode* n) { return Mod8(n->direction - n->prev->direction); }
// A node is smooth when the chain turns by at most one step either way on entering it.
bool Smooth(const ContourNode* n) {
    const int t = Turn(n);
    return t == 7 || t == 0 || t == 1;
}
int64_t NodeDist2(const ContourNode* a, const ContourNode* b) {
    const int64_t dx = a->x - b->x, dy = a->y - b->y;
    return dx * dx + dy * dy;
}
int RingSize(const ContourNode* h) {
    int n = 1;
    for (const ContourNode* p = h->next; p != h; p = p->next) ++n;
    return n;
}
// Returns the next flagged node after n, or n itself when no other node is flagged; steps grows by
// one per link walked, which callers use to bound their loops.
ContourNode* NextVertex(ContourNode* n, int* steps) {
    ContourNode* p = n->next;
    ++*steps;
    while (!IsVertex(p) && p != n) {
        p = p->next;
        ++*steps;
    }
    return p;
}

}  // namespace

// Ring order is a join node at end point 2, the lower trace forward, the upper trace backward and
// a join node at end point 0, so L + U + 2 nodes; for L = 3 and U = 2 that is join, lower 0..2,
// upper 1, upper 0, join. Returns null on a missing or empty trace or a failed allocation.
ContourNode* BuildContourRing(const GlyphCandidate* c) {
    const PointList* lower = c->lowerTrace;
    const PointList* upper = c->upperTrace;
    if (lower == nullptr || upper == nullptr || lower->count < 1 || upper->count < 1)
        return nullptr;
    const int L = lower->count, U = upper->count, total = L + U + 2;
    auto* nodes = static_cast<ContourNode*>(std::calloc(total, sizeof(ContourNode)));
    if (nodes == nullptr) return nullptr;
    auto set = [](ContourNode& n, int x, int y, int index, int direction, int source) {
        n.x = static_cast<int16_t>(x);
        n.y = static_cast<int16_t>(y);
        n.index = index;
        n.direction = static_cast<int8_t>(direction);
        n.source = static_cast<uint8_t>(source);
    };
    set(nodes[0], c->endPoints[2][0][0], c->endPoints[2][0][1], 0, lower->items[0].direction,
        kJoinSource);
    for (int j = 0; j < L; ++j) {
        const ContourPoint& p = lower->items[j];
        set(nodes[1 + j], p.x, p.y, j, j + 1 < L ? lower->items[j + 1].direction : 2, kLowerSource);
    }
    for (int k = 0; k < U; ++k) {
        const int i = U - 1 - k;
        const ContourPoint& p = upper->items[i];
        set(nodes[1 + L + k], p.x, p.y, i, Mod8(p.direction + 4), kUpperSource);
    }
    set(nodes[total - 1], c->endPoints[0][0][0], c->endPoints[0][0][1], 0, 6, kJoinSource);
    // Links wrap around, so the last node's next is node 0 and node 0's prev is the last.
    for (int k = 0; k < total; ++k) {
        nodes[k].next = &nodes[(k + 1) % total];
        nodes[k].prev = &nodes[(k + total - 1) % total];
    }
    // dx, dy is the step to the next node; SplitPolygonSegment sums these to get offsets along a
    // stretch.
    for (int k = 0; k < total; ++k) {
        nodes[k].dx = static_cast<int16_t>(nodes[k].next->x - nodes[k].x);
        nodes[k].dy = static_cast<int16_t>(nodes[k].next->y - nodes[k].y);
    }
    return nodes;
}

void MarkContourCorners(ContourNode* h, int a) {
    const int size = RingSize(h);
    ContourNode* c = h;
    // Finds a starting corner: the first node from h that turns sharply, or a smooth node whose
    // neighbours' directions differ by a quarter (2 or 6); guard ends the search after one lap on
    // a ring without one.
    for (int guard = 0; guard < size && Smooth(c); ++guard) {
        const int d = Mod8(c->prev->direction - c->next->direction);
        if (d == 2 || d == 6) break;
        c = c->next;
        if (c == h) break;
    }
    // S is the first node from c that is not inside a straight run; reaching it again ends the
    // marking lap.
    ContourNode* S = c;
    for (int k = 0; k < size; ++k, S = S->next)
        if (S->prev->direction != S->next->direction) break;
    c->flags |= kVertexFlag;
    ContourNode* q = c;
    // Every round marks a node further on, so the ring size bounds the rounds.
    for (int round = 0; round < 2 * size; ++round) {
        ContourNode* e = q->next;
        ContourNode* choice;
        bool wentRound = false;
        if (!Smooth(e)) {
            choice = e;
        } else {
            // Skips a straight run (equal directions on both sides) so that e is its last node;
            // the tests below then pick e or the node after it by comparing directions with q and
            // q->next.
            for (int k = 0; k < size && e->prev->direction == e->next->direction; ++k) e = e->next;
            wentRound = e == S;
            if (!Smooth(e->next))
                choice = e->next;
            else if (e->direction == q->direction)
                choice = e->next;
            else if (e->direction != q->next->direction)
                choice = e;
            else if (q->next == e)
                choice = e;
            else
                choice = e->next;
        }
        choice->flags |= kVertexFlag;
        q = choice;
        // Stops after one lap: back at S, or a straight run that passed through S.
        if (choice == S || wentRound) break;
    }

    // Merge vertices closer than T (a squared distance).
    const int64_t T =
        static_cast<int64_t>(std::max(a, kMinCornerArea)) * kCornerScale / kCornerDivisor;
    int n = 0;
    // After size steps c is back where it started.
    for (int k = 0; k < size; ++k, c = c->next) n += IsVertex(c) ? 1 : 0;
    ContourNode* A = h;
    int steps = 0;
    if (!IsVertex(A)) A = NextVertex(A, &steps);
    // Rings of three or fewer vertices are left alone, and merging stops at three.
    if (n <= kMinVertices) return;
    steps = 0;
    ContourNode* B = NextVertex(A, &steps);
    ContourNode* C = NextVertex(B, &steps);
    ContourNode* D = NextVertex(C, &steps);
    // B, C is the pair under test and A, D their outer neighbours; the lap ends when C returns to
    // where it began.
    ContourNode* stop = C;
    steps = 0;
    while (n > kMinVertices) {
        if (NodeDist2(B, C) > T) {
            A = B;
            B = C;
        } else {
            --n;
            // Of two close vertices B and C, keeps the one whose other neighbour is farther: C is
            // dropped when A-B is longer than C-D, otherwise B is dropped and C takes its place.
            if (NodeDist2(A, B) > NodeDist2(C, D)) {
                C->flags &= static_cast<uint8_t>(~kVertexFlag);
            } else {
                B->flags &= static_cast<uint8_t>(~kVertexFlag);
                B = C;
            }
        }
        C = D;
        D = NextVertex(C, &steps);
        // steps bounds the walk by the ring size should the lap not close on stop.
        if (C == stop || steps > size) break;
    }
}

// Adds vertices strictly between v and w until every stretch hugs its chord; b is the tolerance.
void SplitPolygonSegment(ContourNode* v, ContourNode* w, int b) {
    // An explicit stack instead of recursion: rings run to thousands of nodes.
    std::vector<std::pair<ContourNode*, ContourNode*>> pending;
    pending.emplace_back(v, w);
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        // Adjacent vertices have nothing between them to split.
        if (from->next == to) continue;
        int X = to->x - from->x, Y = to->y - from->y;
        // A zero chord (the stretch closes on itself) takes its direction from the nearest nonzero
        // step before from, reversed; with none found the stretch stays whole.
        if (X == 0 && Y == 0) {
            for (ContourNode* p = from->prev; p != to; p = p->prev) {
                if (p->dx != 0 || p->dy != 0) {
                    X = -p->dx;
                    Y = -p->dy;
                    break;
                }
                if (p == from) break;
            }
            if (X == 0 && Y == 0) continue;
        }
        // L is the chord's length in chess-board steps.
        const int L = std::max(std::abs(X), std::abs(Y));
        int64_t sum = 0, peak = -1;
        int count = 0;
        ContourNode* K = nullptr;
        int px = 0, py = 0;
        // px, py is node k's offset from from; cross is the chord length times k's distance from
        // the chord line, so c equals that distance squared times Q.
        for (ContourNode* k = from->next; k != to; k = k->next) {
            px += k->prev->dx;
            py += k->prev->dy;
            const int64_t cross = static_cast<int64_t>(px) * Y - static_cast<int64_t>(py) * X;
            const int64_t c = cross * cross;
            ++count;
            sum += c;
            // Strict > keeps the first of equally far nodes.
            if (c > peak) {
                peak = c;
                K = k;
            }
        }
        // With every node on the chord, K falls back to the first one, used only when the length
        // test forces a split.
        if (peak <= 0) K = from->next;
        const int64_t Q = static_cast<int64_t>(X) * X + static_cast<int64_t>(Y) * Y;
        // D and E are the largest and the mean squared distance from the chord, both times 256.
        const int64_t D =
            peak >= kExactLimit ? (peak / Q) * kDistanceScale : peak * kDistanceScale / Q;
        const int64_t E = sum >= kExactLimit ? ((sum / Q) * kDistanceScale) / count
                                             : sum * kDistanceScale / (Q * count);
        // A stretch stays whole when 2D < b, 3E < b and L < 126; with b = 1200 the largest squared
        // distance must stay below 600/256 ≈ 2.3 and the mean below 400/256 ≈ 1.6.
        if (kPeakWeight * D < kWeightScale * b && kMeanWeight * E < kWeightScale * b &&
            L < kMaxStraightRun)
            continue;
        K->flags |= kVertexFlag;
        // (from, K) is refined before (K, to).
        pending.emplace_back(K, to);
        pending.emplace_back(from, K);
    }
}

// Returns the first vertex of the relinked polygon; a is raised to at least 1200 to give the split
// tolerance.
ContourNode* ApproximateContourPolygon(ContourNode* h, int a) {
    int b = std::max(a, kMinSplitArea);
    const int size = RingSize(h);
    ContourNode* s = h;
    bool found = false;
    // Starts at a vertex followed by a non-vertex, the beginning of a stretch; if none exists,
    // either every node is already a vertex (h is returned as is) or none is (h becomes the only
    // one).
    for (int k = 0; k < size; ++k, s = s->next)
        if (IsVertex(s) && !IsVertex(s->next)) {
            found = true;
            break;
        }
    if (!found) {
        if (IsVertex(h)) return h;
        h->flags |= kVertexFlag;
        s = h;
    }
    auto pass = [&] {
        // Vertices of this pass's own splits lie inside the stretches and are
        // not visited again; collect the stretch ends first.
        std::vector<ContourNode*> ends;
        ContourNode* p = s;
        do {
            ends.push_back(p);
            int steps = 0;
            p = NextVertex(p, &steps);
        } while (p != s);
        for (size_t i = 0; i < ends.size(); ++i)
            SplitPolygonSegment(ends[i], ends[(i + 1) % ends.size()], b);
    };
    pass();
    auto vertices = [&] {
        int n = 0;
        ContourNode* p = h;
        for (int k = 0; k < size; ++k, p = p->next) n += IsVertex(p) ? 1 : 0;
        return n;
    };
    // Too few vertices: halves the tolerance, which makes splits easier, and runs another pass,
    // until b reaches 0.
    while (vertices() < kMinVertices) {
        b /= 2;
        if (b <= 0) break;
        pass();
    }
    // Relinks vertex to vertex so non-vertex nodes drop out of the ring while staying in the
    // block; dx, dy then span whole polygon edges.
    ContourNode* p = s;
    do {
        int steps = 0;
        ContourNode* q = NextVertex(p, &steps);
        p->next = q;
        q->prev = p;
        p->dx = static_cast<int16_t>(q->x - p->x);
        p->dy = static_cast<int16_t>(q->y - p->y);
        p = q;
    } while (p != s);
    return s;
}

ContourNode* BuildContourPolygon(const GlyphCandidate* c, ContourNode** ring, LatinState*) {
    *ring = BuildContourRing(c);
    if (*ring == nullptr) return nullptr;
    // For h = 40 the measure is 1600, giving a merge threshold of 14 and a split tolerance of
    // 1600.
    const int h = c->bottom - c->top + 1;
    MarkContourCorners(*ring, h * h);
    return ApproximateContourPolygon(*ring, h * h);
}

// Gives +1 when x rises through the node (rising on one side and not falling on the other), -1
// when it falls, and 0 on a flat node or an x turning point: 3,5,5 gives +1, while 5,5,5 and 3,5,4
// give 0.
int NodeXTrend(const ContourNode* n) {
    const int px = n->prev->x, x = n->x, nx = n->next->x;
    if ((px < x && x <= nx) || (px == x && x < nx)) return +1;
    if ((px > x && x >= nx) || (px == x && x > nx)) return -1;
    return 0;
}

// Returns the signed turn at node in whole degrees, within (-180, 180], with the sign opposite to
// the cross product of the incoming and outgoing steps: (1,0) then (0,1) gives -90, (1,0) then
// (-1,1) gives -135, and a reversal gives 180. Returns 0 when either step is empty.
int TurnAngle(const ContourNode* next, const ContourNode* prev, const ContourNode* node) {
    const int ax = node->x - prev->x, ay = node->y - prev->y;
    const int bx = next->x - node->x, by = next->y - node->y;
    const float c =
        std::sqrt(static_cast<float>(ax * ax + ay * ay) * static_cast<float>(bx * bx + by * by));
    if (static_cast<int>(c) == 0) return 0;
    // Rounding can put the quotient a hair beyond 1, where asin has no value.
    const float q = std::clamp(static_cast<float>(ax * by - ay * bx) / c, -1.0f, 1.0f);
    const int e = static_cast<int>(std::floor(std::asin(q) * 180.0 / kPiRounded + 0.5));
    // asin covers only ±90, so a turn past a right angle (negative dot product) is taken as 180 +
    // e, and the wrap keeps the result in range.
    int r = ax * bx + ay * by < 0 ? 180 + e : -e;
    if (r > 180) r -= 360;
    if (r <= -180) r += 360;
    return r;
}

}  // namespace glyphcore
