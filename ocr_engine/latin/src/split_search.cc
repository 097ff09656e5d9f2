// Split path search of one touching-glyph candidate. Ten phases look for the
// places where a cut between touching letters is likely: runs of cut-point
// marks on either trace, long flat runs, flat bands of steady strokes,
// reversals of the upper outline, stretches along the top border and sharp
// concave corners. Each place is paired with a point on the opposite trace
// (straight below or above it, the nearest free point, or the cheapest point
// inside a 20-degree cone, cheapest meaning fewest solid stretches and rows
// crossed) and the pair is traced as a split path; accepted paths are kept in
// left-to-right order and a matrix of tried pairs keeps repeats out.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "glyphcore_latin/split_paths.h"

namespace glyphcore {
namespace {

// Size of the cone table: a vertical distance of 255 rows or more uses the entry for 255.
constexpr int kConeEntries = 256;
constexpr double kConeDegrees = 20.0;
// Caps how many collapsed run midpoints one cone scan returns.
constexpr int kConeCandidates = 9;
// Caps the column-search list in the column-run branch of phases 1 and 7; columns are visited
// leftmost-reach first, so the left side fills the cap first.
constexpr int kColumnCandidates = 10;
// The column search spans at least two columns on each side even when the drift allowance is
// smaller.
constexpr int kMinColumnReach = 2;
// A pair whose vertical gap is below this many rows is tried straight, with no search for a better
// partner.
constexpr int kNearRows = 3;
// An existing path whose upper index lies within this distance suppresses a new try in phases 3,
// 4, 5.
constexpr int kNearIndex = 2;
// Lower bound of phase 4's reversal depth and edge margin; the band-derived value wins when
// larger.
constexpr int kMinReversal = 4;
// Upper points with a row below this, and no below entry, count as lying on the top border in
// phase 6.
constexpr int kTopRows = 3;
// Lower bound of phase 6's top-stretch length; H / 3 wins when larger.
constexpr int kMinTopStretch = 8;
// A level step in phase 6 must span more than this many points to be paired.
constexpr int kMinStep = 3;
// Phase 8's ratio between a flat run's length, or its neighbours' solid rows, and the solid rows
// of its middle pair.
constexpr int kSolidFactor = 4;
constexpr double kPi = 3.14159265358979;

// Horizontal half-widths of a 20-degree cone, indexed by vertical distance in rows.
struct Cone {
    int16_t entry[kConeEntries];
    Cone() {
        // tan(20°) is about 0.364, so entry[10] = lround(3.64) = 4 and entry[255] = lround(92.8) =
        // 93.
        const double t = std::tan(kConeDegrees * kPi / 180.0);
        for (int d = 0; d < kConeEntries; ++d) entry[d] = static_cast<int16_t>(std::lround(d * t));
    }
    // Distances beyond the table use its last entry.
    int operator()(int d) const { return entry[std::clamp(d, 0, kConeEntries - 1)]; }
};
// Function-local static: the table is built once, on first use, and shared by every run.
const Cone& ConeTable() {
    static const Cone cone;
    return cone;
}

// Working state of one FindSplitPath call; c and s are borrowed, and every phase reads the same
// traces and writes the same path list and tried matrix.
struct SplitRun {
    GlyphCandidate* c;
    LatinState* s;
    int scale;
    // H and W come from the candidate box; nU and nL are the upper and lower trace lengths, both
    // nonzero once the phases run.
    int H, W, nU, nL;
    // nU by nL flags, row-major by upper index; a pair is set only when Try accepts it.
    std::vector<uint8_t> tried;
    int Q;       // drift allowance of phases 1, 2, 3 and 9
    int Qplain;  // (R2 - R1) / 5
    // Read from the state's reread flag; it enables the second branch of phase 2, the reread test
    // in phase 3 and all of phase 8.
    bool reread;

    const ContourPoint& Up(int j) const { return c->upperTrace->items[j]; }
    const ContourPoint& Low(int i) const { return c->lowerTrace->items[i]; }
    // An entry whose x is -1 means the upper point has no below partner; indexes out of range
    // count the same way.
    bool HasBelow(int j) const { return j >= 0 && j < nU && c->belowList->items[j].x != -1; }
    bool HasAbove(int i) const { return i >= 0 && i < nL && c->aboveList->items[i].x != -1; }
    const ContourPoint& Below(int j) const { return c->belowList->items[j]; }
    const ContourPoint& Above(int i) const { return c->aboveList->items[i]; }
    // Out-of-range indexes read as untried, so callers may pass a failed match of -1 without
    // checking it.
    bool Tried(int j, int i) const {
        return j >= 0 && i >= 0 && j < nU && i < nL && tried[static_cast<size_t>(j) * nL + i];
    }
    // Solid rows crossed by the line from upper j to lower i. A nonzero return from
    // CountLineCrossings makes the cost 0, which ranks the pair as cheapest.
    int Solid(int j, int i) const {
        int seg, rows;
        if (CountLineCrossings(i, c, j, &seg, &rows)) return 0;
        return rows;
    }
    // Same line as Solid, but yields the segment count; note the lower index comes first in the
    // call.
    int Segments(int j, int i) const {
        int seg, rows;
        if (CountLineCrossings(i, c, j, &seg, &rows)) return 0;
        return seg;
    }
    // True when any accepted path's upper end lies within `within` indexes of j; no path list
    // means false.
    bool PathNearUpper(int j, int within) const {
        for (int k = 0; c->splitPaths != nullptr && k < c->splitPaths->count; ++k)
            if (std::abs(PathAt(c->splitPaths, k)->upperIndex - j) <= within) return true;
        return false;
    }
    // Both ends must lie within `within` of the pair, e.g. (10, 4) is near a path at (12, 5) with
    // within 2.
    bool PathNearPair(int j, int i, int within) const {
        for (int k = 0; c->splitPaths != nullptr && k < c->splitPaths->count; ++k) {
            const SplitPath* p = PathAt(c->splitPaths, k);
            if (std::abs(p->upperIndex - j) <= within && std::abs(p->lowerIndex - i) <= within)
                return true;
        }
        return false;
    }

    // 1 accepted, 0 refused, -1 out of memory (the phase stops).
    int Try(int j, int i, int32_t flags) {
        // Bad indexes are refused before anything is allocated, so the caller never sees -1 for
        // them.
        if (j < 0 || i < 0 || j >= nU || i >= nL) return 0;
        // The path's profile is sized by the candidate height.
        SplitPath* p = NewSplitPath(H);
        if (p == nullptr) return -1;
        p->lowerIndex = static_cast<int16_t>(i);
        p->upperIndex = static_cast<int16_t>(j);
        p->topRow = Up(j).y;
        p->bottomRow = Low(i).y;
        // Flags are ORed, keeping whatever NewSplitPath set.
        p->flags |= flags;
        ClassifySplitPathEnds(s, c, p, scale);
        // A refused trace frees the path here; ownership passes to the list only after a
        // successful insert.
        if (!TraceSplitPath(c, p, scale, s)) {
            FreeProfilePair(p);
            return 0;
        }
        // A negative insert result is reported as out of memory, which makes the calling phase
        // stop.
        if (InsertSplitPathSorted(c->splitPaths, p) < 0) {
            FreeProfilePair(p);
            return -1;
        }
        // Only accepted pairs are marked, so a refused pair can be tried again by a later phase.
        tried[static_cast<size_t>(j) * nL + i] = 1;
        return 1;
    }

    // The cheapest of (lower, upper) pairs by segments, then solid rows.
    bool Cheapest(std::vector<CostEntry> list, CostEntry* out) const {
        // The list is taken by value, so the caller's costs are untouched; an empty list leaves
        // *out unset.
        if (list.empty()) return false;
        // Segment counts rank first. Example: segments 1, 2, 1 keep two entries, whose solid rows
        // 5 and 3 then pick the second.
        for (CostEntry& e : list)
            e.cost = static_cast<int16_t>(Segments(e.upperIndex, e.lowerIndex));
        KeepCheapest(&list);
        // Any tie left after the second pass goes to the first kept entry.
        if (list.size() > 1) {
            for (CostEntry& e : list)
                e.cost = static_cast<int16_t>(Solid(e.upperIndex, e.lowerIndex));
            KeepCheapest(&list);
        }
        *out = list.front();
        return true;
    }

    // Lower points inside the cone below upper point `start`.
    std::vector<int> ConeBelow(int start) const {
        std::vector<int> out;
        // Scans left from the straight match; a match at index 0 or a failed match gives no
        // candidates.
        const int v = MatchLowerPoint(start, c, 0);
        if (v < 1) return out;
        const ContourPoint& S = Up(start);
        const Cone& cone = ConeTable();
        // Indexes fall, so lower points are visited right to left and only the leftward lag is
        // bounded.
        int k = v;
        while (k >= 0 && static_cast<int>(out.size()) < kConeCandidates) {
            const ContourPoint& p = Low(k);
            // S at (50, 10) and p at (46, 20): dy 10, cone(10) = 4, lag 4, so p stays in; at (45,
            // 20) the lag of 5 ends the scan.
            if (S.x - p.x > cone(std::abs(p.y - S.y))) break;
            // A run of lower points whose above partners carry the upper mark collapses to its
            // middle: a run from 7 to 10 gives 8, and the scan resumes at 6.
            if (HasAbove(k) && (Above(k).marks & kMarkUpperType)) {
                int a = k;
                while (a - 1 >= 0 && HasAbove(a - 1) && (Above(a - 1).marks & kMarkUpperType)) --a;
                out.push_back((a + k) / 2);
                k = a - 1;
                continue;
            }
            // Only the straight match itself may also qualify by being concave or by its right
            // neighbour carrying the lower mark.
            const bool first = k == v;
            const bool qual = (p.marks & kMarkLowerType) ||
                              (first && ((p.marks & kMarkConcave) ||
                                         (k + 1 < nL && (Low(k + 1).marks & kMarkLowerType))));
            // The run extends left over lower-marked points with above entries; its middle is kept
            // and the scan jumps past it.
            if (qual && HasAbove(k)) {
                int a = k;
                while (a - 1 >= 0 && (Low(a - 1).marks & kMarkLowerType) && HasAbove(a - 1)) --a;
                out.push_back((a + k) / 2);
                k = a - 1;
                continue;
            }
            --k;
        }
        return out;
    }

    // Upper points inside the cone above lower point `start` (the mirror).
    std::vector<int> ConeAbove(int start) const {
        std::vector<int> out;
        const int v = MatchUpperPoint(start, c, 0);
        // The straight match must exist and must not be the last upper point.
        if (v < 0 || v >= nU - 1) return out;
        const ContourPoint& S = Low(start);
        const Cone& cone = ConeTable();
        // An upper point qualifies when it has a below partner and either that partner carries the
        // lower mark or the point carries the upper mark.
        auto qual = [&](int k) {
            return HasBelow(k) &&
                   ((Below(k).marks & kMarkLowerType) || (Up(k).marks & kMarkUpperType));
        };
        int k = v;
        // Mirror of ConeBelow: indexes rise and only the rightward lead is bounded by the cone.
        while (k < nU && static_cast<int>(out.size()) < kConeCandidates) {
            const ContourPoint& p = Up(k);
            if (p.x - S.x > cone(std::abs(S.y - p.y))) break;
            if (qual(k)) {
                int b = k;
                while (b + 1 < nU && qual(b + 1)) ++b;
                // Runs of qualifying points collapse to their middle, rounded down.
                out.push_back((k + b) / 2);
                k = b + 1;
                continue;
            }
            ++k;
        }
        return out;
    }

    // Running maximum of x over a left-to-right scan; a place whose last
    // point lies more than `q` left of it is inside a loop.
    struct Running {
        // INT_MIN means nothing seen yet, and then Behind is always false.
        int maxX = INT_MIN;
        void See(int x) { maxX = std::max(maxX, x); }
        // With maxX 40 and q 5, x = 34 is behind but 35 is not.
        bool Behind(int x, int q) const { return maxX != INT_MIN && x < maxX - q; }
    };

    // FindSplitPath runs the phases in this order, and later phases consult tried pairs and paths
    // left by earlier ones.
    void Phase1();
    void PhaseUpperStretch(int a, int b);
    void PhaseUpperColumnRun(int a, int b);
    void Phase2();
    void Phase3();
    void Phase4();
    void Phase5();
    void Phase6();
    void Phase7();
    void Phase8();
    bool ConcavePartner(int place, bool fromLower, int q, int* use);
    void Phase9();
    void Phase10();
};

// Runs of consecutive indexes in [from, to] whose points satisfy `in`.
template <typename Pred, typename Visit>
void ForRuns(int from, int to, Pred in, Visit visit) {
    // Each maximal run is visited once; a visit returning false stops the scan.
    int k = from;
    while (k <= to) {
        if (!in(k)) {
            ++k;
            continue;
        }
        int e = k;
        while (e + 1 <= to && in(e + 1)) ++e;
        if (!visit(k, e)) return;
        k = e + 1;
    }
}

// Handles an upper-marked run with no below entries. A change in the column run count inside the
// run picks the point just before it; otherwise the middle is used, with a column search, a
// straight try or a nearest-free try.
void SplitRun::PhaseUpperColumnRun(int a, int b) {
    // The raw return is compared, so a change between two nonzero values also counts as a flip.
    const int first = HasSeveralRuns(c, Up(a).x);
    int flip = -1;
    for (int k = a + 1; k <= b; ++k)
        if (HasSeveralRuns(c, Up(k).x) != first) {
            flip = k;
            break;
        }
    if (flip >= 0) {
        int k = flip - 1;
        int p = MatchLowerPoint(k, c, 0);
        if (p < 0) return;
        // The flip pair is replaced when it crosses more than H / 12 solid rows, or when its lower
        // point sits more than H / 3 above the band bottom; e.g. with H 36 a distance of 13 gives
        // 39 > 36.
        if (Solid(k, p) > H / 12 || H < 3 * (s->word.bandBottom - Low(p).y)) {
            int best = -1, bestRows = INT_MAX, bestP = -1;
            for (int r = a; r <= b; ++r) {
                const int q = MatchLowerPoint(r, c, 0);
                if (q < 0) continue;
                const int rows = Solid(r, q);
                // Strict comparison keeps the earliest run point among equal costs.
                if (rows < bestRows) {
                    bestRows = rows;
                    best = r;
                    bestP = q;
                }
            }
            if (best < 0) return;
            k = best;
            p = bestP;
        }
        Try(k, p, 0);
        return;
    }
    const int m = (a + b) / 2;
    const int p = MatchLowerPoint(m, c, 0);
    if (p < 0) return;
    const int D = Low(p).y - Up(m).y;
    bool allMultiple = true;
    for (int k = a; k <= b && allMultiple; ++k) allMultiple = HasSeveralRuns(c, Up(k).x) != 0;
    // The column search runs only when every column of the run has several runs, the gap is at
    // least 3 rows and exactly 2 runs lie between the ends.
    if (allMultiple && D >= kNearRows && CountRunsBetween(Up(m), c, Low(p)) == 2) {
        std::vector<CostEntry> list;
        const int reach = std::max(kMinColumnReach, Q);
        // For each column, the lowest lower point at or below the middle's row is taken, and only
        // kept if it carries the lower mark.
        auto column = [&](int x) {
            int lowest = -1;
            for (int i = nL - 1; i >= 0; --i)
                if (Low(i).x == x && Low(i).y >= Up(m).y &&
                    (lowest < 0 || Low(i).y > Low(lowest).y))
                    lowest = i;
            if (lowest >= 0 && (Low(lowest).marks & kMarkLowerType) &&
                static_cast<int>(list.size()) < kColumnCandidates)
                list.push_back(CostEntry{static_cast<int16_t>(lowest), static_cast<int16_t>(m), 0});
        };
        for (int x = Up(m).x; x >= Up(m).x - reach; --x) column(x);
        for (int x = Up(m).x + 1; x <= Up(m).x + reach; ++x) column(x);
        CostEntry e;
        // A column-search pair is tried once, carrying the protected flag.
        if (Cheapest(list, &e) && !Tried(m, e.lowerIndex)) Try(m, e.lowerIndex, kPathProtected);
        return;
    }
    if (D < kNearRows) {
        Try(m, p, 0);
        return;
    }
    int d;
    // The nearest lower point without an above entry, and d, which is compared with squared gaps
    // below.
    const int n = NearestLowerWithoutAbove(p, Up(m), c, &d);
    std::vector<CostEntry> list;
    for (int k = a; k <= b; ++k) {
        // Reach-1 matches over the whole run, each costed by its vertical gap.
        const int q = MatchLowerPoint(k, c, 1);
        if (q >= 0)
            list.push_back(CostEntry{static_cast<int16_t>(q), static_cast<int16_t>(k),
                                     static_cast<int16_t>(Low(q).y - Up(k).y)});
    }
    if (list.empty()) {
        Try(m, p, 0);
        return;
    }
    // The value KeepCheapest returns is used as the smallest gap.
    const int least = KeepCheapest(&list);
    // With H 30 the second bound is 300; a smallest gap of 4 gives 16, so when d exceeds 16 the
    // middle of the cheapest entries is tried alone.
    if (least * least < d || H * H / 3 < d) {
        const CostEntry& e = list[list.size() / 2];
        Try(e.upperIndex, e.lowerIndex, 0);
        return;
    }
    // Otherwise the nearest free point is tried first and the straight match second, unless memory
    // ran out.
    if (Try(m, n, 0) < 0) return;
    Try(m, p, 0);
}

void SplitRun::PhaseUpperStretch(int a, int b) {
    // The first stretch of below entries inside the run is used; a run without any does nothing.
    int f = a;
    while (f <= b && !HasBelow(f)) ++f;
    if (f > b) return;
    int e = f;
    while (e + 1 <= b && HasBelow(e + 1)) ++e;
    // Widen the stretch to the left.
    int left = f;
    // The left neighbour joins when it has a below entry and is not heading in direction 6, and
    // the trace moves right into it (or f < 3); the walk then continues along the same row over
    // unmarked, non-flat-run points.
    if (f >= 1 && Up(f - 1).direction != 6 && HasBelow(f - 1)) {
        if (f < 3 || Up(f - 2).x < Up(f - 1).x) {
            left = f - 1;
            while (left - 1 >= 1 && !(Up(left - 1).marks & kMarkLowerType) &&
                   Up(left - 1).cls != kClassFlatRun && HasBelow(left - 1) &&
                   Up(left - 1).y == Up(left).y)
                --left;
        }
    }
    // A separate walk over below entries with the lower mark; the wider of the two left ends is
    // used.
    int left2 = f;
    while (left2 - 1 >= 0 && HasBelow(left2 - 1) && (Below(left2 - 1).marks & kMarkLowerType))
        --left2;
    left = std::min(left, left2);
    int right = e;
    // Mirror of the left widening, refusing direction 2 and stopping short of the last upper
    // point.
    if (e + 1 < nU && Up(e + 1).direction != 2 && HasBelow(e + 1)) {
        if (e + 2 >= nU || Up(e + 2).x > Up(e + 1).x) {
            right = e + 1;
            while (right + 1 < nU - 1 && !(Up(right + 1).marks & kMarkLowerType) &&
                   Up(right + 1).cls != kClassFlatRun && HasBelow(right + 1) &&
                   Up(right + 1).y == Up(right).y)
                ++right;
        }
    }
    int right2 = e;
    while (right2 + 1 < nU && HasBelow(right2 + 1) && (Below(right2 + 1).marks & kMarkLowerType))
        ++right2;
    right = std::max(right, right2);
    const int mid = (left + right) / 2;

    // The middle of the whole run, not of the widened stretch, is paired with its nearest free
    // lower point first.
    const int rm = (a + b) / 2;
    const int straight = MatchLowerPoint(rm, c, 0);
    if (straight >= 0) {
        int d;
        const int n = NearestLowerWithoutAbove(straight, Up(rm), c, &d);
        // Only a lower point with no above entry and a gap below H / 3 is tried, and only out of
        // memory ends the stretch.
        if (!HasAbove(n) && Low(n).y - Up(rm).y < H / 3 && Try(rm, n, 0) < 0) return;
    }
    std::vector<CostEntry> list;
    // Cone candidates are gathered below the right end but all are paired with the stretch's
    // middle.
    for (int i : ConeBelow(right))
        list.push_back(CostEntry{static_cast<int16_t>(i), static_cast<int16_t>(mid), 0});
    CostEntry best;
    if (Cheapest(list, &best) && Try(mid, best.lowerIndex, 0) < 0) return;
    const int p = MatchLowerPoint(mid, c, 0);
    // The straight match of the middle is the last resort, tried only when untried and when it has
    // an above entry.
    if (p >= 0 && !Tried(mid, p) && HasAbove(p)) Try(mid, p, 0);
}

void SplitRun::Phase1() {
    // The first and last upper points never start or join a run.
    ForRuns(
        1, nU - 2, [&](int k) { return (Up(k).marks & kMarkUpperType) != 0; },
        [&](int a, int b) {
            bool any = false;
            for (int k = a; k <= b; ++k) any |= HasBelow(k);
            // A run with any below entry takes the stretch path; otherwise the column-run path.
            if (any)
                PhaseUpperStretch(a, b);
            else
                PhaseUpperColumnRun(a, b);
            return true;
        });
}

// Flat-run stretches of the upper trace; the running maximum includes the run's own points before
// the loop test.
void SplitRun::Phase2() {
    Running run;
    int k = 0;
    while (k < nU) {
        if (Up(k).cls != kClassFlatRun) {
            run.See(Up(k).x);
            ++k;
            continue;
        }
        int e = k;
        while (e + 1 < nU && Up(e + 1).cls == kClassFlatRun) ++e;
        for (int t = k; t <= e; ++t) run.See(Up(t).x);
        const int a = k, b = e;
        k = e + 1;
        // A run whose last point lies more than Q left of the maximum so far is inside a loop and
        // skipped.
        if (run.Behind(Up(b).x, Q)) continue;
        bool any = false;
        for (int t = a; t <= b; ++t) any |= HasBelow(t);
        if (any) {
            // The any test guarantees a point with a below entry, so this walk stays inside the
            // run.
            int f = a;
            while (!HasBelow(f)) ++f;
            int g = f;
            while (g + 1 <= b && HasBelow(g + 1)) ++g;
            int t = f;
            while (t <= g) {
                if (!(Below(t).marks & kMarkLowerType)) {
                    ++t;
                    continue;
                }
                int u = t;
                while (u + 1 <= g && (Below(u + 1).marks & kMarkLowerType)) ++u;
                while (u + 1 <= g && Up(u + 1).y == Up(u).y) ++u;
                const int mid = (t + u) / 2;
                std::vector<CostEntry> list;
                for (int i : ConeBelow(u))
                    list.push_back(
                        CostEntry{static_cast<int16_t>(i), static_cast<int16_t>(mid), 0});
                CostEntry best;
                // The cone below the sub-run's end is preferred; the straight match is used only
                // when the cone finds nothing.
                if (Cheapest(list, &best)) {
                    if (Try(mid, best.lowerIndex, 0) < 0) return;
                } else {
                    const int p = MatchLowerPoint(mid, c, 0);
                    if (p >= 0 && !Tried(mid, p) && HasAbove(p) && Try(mid, p, 0) < 0) return;
                }
                t = u + 1;
            }
        } else if (reread) {
            // Only runs whose first column has a single run but a later inner column has several
            // reach the drop search.
            if (HasSeveralRuns(c, Up(a).x)) continue;
            bool later = false;
            for (int t = a + 1; t < b && !later; ++t) later = HasSeveralRuns(c, Up(t).x) != 0;
            if (!later) continue;
            int place = a, bestDrop = 0;
            // The place is where the farthest lower point drops most between columns t and t+1;
            // drops of 2, 5, 1 pick the second. No drop keeps a.
            for (int t = a + 1; t < b; ++t) {
                const int p0 = FarthestLowerPoint(c, t), p1 = FarthestLowerPoint(c, t + 1);
                if (p0 < 0 || p1 < 0) continue;
                const int drop = Low(p1).y - Low(p0).y;
                if (drop > bestDrop) {
                    bestDrop = drop;
                    place = t;
                }
            }
            const int p = MatchLowerPoint(place, c, 0);
            if (p >= 0 && Try(place, p, 0) < 0) return;
        }
    }
}

// Flat-band stretches of the upper trace; each end may be tried, flagged left or right.
void SplitRun::Phase3() {
    Running run;
    int k = 0;
    while (k < nU) {
        run.See(Up(k).x);
        if (Up(k).cls != kClassFlatBand) {
            ++k;
            continue;
        }
        int e = k;
        while (e + 1 < nU && Up(e + 1).cls == kClassFlatBand) {
            ++e;
            run.See(Up(e).x);
        }
        const int a = k, b = e;
        k = e + 1;
        if (run.Behind(Up(b).x, Q)) continue;
        const int mid = (a + b) / 2;
        const int pm = MatchLowerPoint(mid, c, 0);
        // A band whose middle pair crosses H / 3 solid rows or more, or has no straight match, is
        // skipped.
        if (pm < 0 || Solid(mid, pm) >= H / 3) continue;
        // In a reread an accepted path within two indexes past the band's end suppresses the
        // left-end try.
        if (!(reread && PathNearUpper(b + 1, kNearIndex))) {
            const int p = MatchLowerPoint(a, c, 0);
            if (p >= 0 && Try(a, p, kPathBandLeft) < 0) return;
        }
        // No right-end try when the band reaches the last two upper points.
        if (b < nU - 2) {
            const int p = MatchLowerPoint(b, c, 0);
            if (p >= 0 && !Tried(b, p) && Try(b, p, kPathBandRight) < 0) return;
        }
    }
}

void SplitRun::Phase4() {
    // A band of 30 rows gives q4 = max(4, 5) = 5.
    const int q4 = std::max(kMinReversal, (s->word.bandBottom - s->word.bandTop) / 6);
    if (nU < 2) return;
    int maxX = Up(0).x, atMax = 0, minSince = Up(0).x;
    for (int k = 1; k < nU; ++k) {
        const ContourPoint& p = Up(k);
        if (p.x > maxX) {
            maxX = p.x;
            atMax = k;
            minSince = p.x;
            continue;
        }
        minSince = std::min(minSince, static_cast<int>(p.x));
        // Only points that return exactly to the running maximum count, and none within q4 of
        // either end of the trace.
        if (p.x != maxX || k <= q4 || k >= nU - q4) continue;
        // The dip since the maximum must reach more than q4 left of it, and the point must lie
        // lower than where the maximum was first reached and in the lower half of H.
        if (minSince < maxX - q4 && p.y > Up(atMax).y && p.y > H / 2 &&
            !PathNearUpper(k, kNearIndex)) {
            const int partner = MatchLowerPoint(k, c, 0);
            if (partner > q4 && partner < nL - q4 && Try(k, partner, 0) < 0) return;
        }
        // Each return to the maximum starts a new dip, so every reversal is judged on its own.
        minSince = p.x;
    }
}

void SplitRun::Phase5() {
    // Mirror of phase 4 scanning right to left with a running minimum; q5 has no lower bound, so a
    // narrow band gives 0.
    const int q5 = (s->word.bandBottom - s->word.bandTop) / 5;
    if (nU < 2) return;
    int minX = Up(nU - 1).x, atMin = nU - 1, maxSince = Up(nU - 1).x;
    for (int k = nU - 2; k >= 0; --k) {
        const ContourPoint& p = Up(k);
        if (p.x < minX) {
            minX = p.x;
            atMin = k;
            maxSince = p.x;
            continue;
        }
        maxSince = std::max(maxSince, static_cast<int>(p.x));
        if (p.x != minX || k <= q5 || k >= nU - q5) continue;
        if (maxSince > minX + q5 && p.y > Up(atMin).y && p.y > H / 2 &&
            !PathNearUpper(k, kNearIndex)) {
            const int partner = MatchLowerPoint(k, c, 0);
            if (partner > q5 && partner < nL - q5 && Try(k, partner, 0) < 0) return;
        }
        maxSince = p.x;
    }
}

void SplitRun::Phase6() {
    const int minLength = std::max(kMinTopStretch, H / 3);
    int k = 0;
    while (k < nU) {
        // Candidates start at upper points within the top rows that have no below entry.
        if (HasBelow(k) || Up(k).y >= kTopRows) {
            ++k;
            continue;
        }
        int e = k;
        while (e + 1 < nU && !HasBelow(e + 1) && std::abs(Up(e + 1).y - Up(k).y) <= 1) ++e;
        if (e - k + 1 <= minLength) {
            k = e + 1;
            continue;
        }
        const ContourPoint end = Up(e);
        int t = e + 1;
        while (t < nU) {
            const ContourPoint& p = Up(t);
            // After the stretch, the walk stays within two columns left and four right of its end,
            // in the upper half and off upper-marked points.
            if (p.x < end.x - 2 || p.x > end.x + 4) break;
            if (p.y > H / 2 || (p.marks & kMarkUpperType)) break;
            // A step starts where the trace has dropped at least H / 5 below the stretch end and
            // two points share a row.
            if (p.y - end.y >= H / 5 && p.y == Up(t - 1).y) {
                const int start = t - 1;
                int u = t;
                while (u + 1 < nU && std::abs(Up(u + 1).y - Up(start).y) <= 1) ++u;
                // A step spans points within one row of its start; only steps longer than kMinStep
                // points are paired.
                if (u - start + 1 > kMinStep) {
                    const int partner = MatchLowerPoint(start, c, 0);
                    // Index 0 is not accepted as a partner.
                    if (partner > 0) {
                        int d;
                        // The partner is replaced by the nearest lower point below the step's
                        // level.
                        const int n = NearestLowerBelowLevel(partner, c, Up(start), &d);
                        if (Try(start, n, 0) < 0) return;
                    }
                }
                t = u + 1;
                continue;
            }
            ++t;
        }
        // Scanning resumes after the walk, never before the stretch's end.
        k = std::max(t, e + 1);
    }
}

// Mirror of phase 1 on the lower trace using Qplain, so the second-pass allowance never applies
// here.
void SplitRun::Phase7() {
    Running run;
    const int q = Qplain;
    int k = 1;
    while (k <= nL - 2) {
        run.See(Low(k).x);
        if (!(Low(k).marks & kMarkLowerType)) {
            ++k;
            continue;
        }
        int b = k;
        while (b + 1 <= nL - 2 && (Low(b + 1).marks & kMarkLowerType)) {
            ++b;
            run.See(Low(b).x);
        }
        const int a = k;
        k = b + 1;
        if (run.Behind(Low(b).x, q)) continue;
        // A neighbouring stretch already paired with its straight partner.
        bool pairedNeighbour = false;
        // Each side walks over adjacent points whose above entries carry the upper mark, looking
        // for one already accepted with its straight match.
        for (int side : {-1, +1}) {
            int t = side < 0 ? a - 1 : b + 1;
            while (!pairedNeighbour && t >= 0 && t < nL && HasAbove(t) &&
                   (Above(t).marks & kMarkUpperType)) {
                const int u = MatchUpperPoint(t, c, 0);
                if (u >= 0 && Tried(u, t)) pairedNeighbour = true;
                t += side;
            }
        }
        if (pairedNeighbour) continue;
        bool any = false;
        for (int t = a; t <= b; ++t) any |= HasAbove(t);
        if (!any) {
            const int first = HasSeveralRuns(c, Low(a).x);
            int flip = -1;
            for (int t = a + 1; t <= b; ++t)
                if (HasSeveralRuns(c, Low(t).x) != first) {
                    flip = t;
                    break;
                }
            if (flip >= 0) {
                int t = flip - 1;
                int u = MatchUpperPoint(t, c, 0);
                if (u < 0) continue;
                // The flip pair is replaced by the run's least-solid straight pair when it crosses
                // more than H / 12 rows.
                if (Solid(u, t) > H / 12) {
                    int bestRows = INT_MAX;
                    for (int r = a; r <= b; ++r) {
                        const int v = MatchUpperPoint(r, c, 0);
                        if (v < 0) continue;
                        const int rows = Solid(v, r);
                        if (rows < bestRows) {
                            bestRows = rows;
                            t = r;
                            u = v;
                        }
                    }
                }
                if (Try(u, t, kPathFromLower) < 0) return;
                continue;
            }
            // A run starting on a flat-run point tries the straight matches of its middle, first
            // and last points in that order.
            if (Low(a).cls == kClassFlatRun) {
                for (int t : {(a + b) / 2, a, b}) {
                    const int u = MatchUpperPoint(t, c, 0);
                    if (u >= 0 && !Tried(u, t) && Try(u, t, kPathFromLower) < 0) return;
                }
                continue;
            }
            const int m = (a + b) / 2;
            const int u = MatchUpperPoint(m, c, 0);
            if (u < 0) continue;
            const int D = Low(m).y - Up(u).y;
            bool allMultiple = true;
            for (int t = a; t <= b && allMultiple; ++t)
                allMultiple = HasSeveralRuns(c, Low(t).x) != 0;
            // Column search mirrored: the highest upper point at or above the middle's row in each
            // column, kept only with the upper mark.
            if (allMultiple && D >= kNearRows && CountRunsBetween(Up(u), c, Low(m)) == 2) {
                std::vector<CostEntry> list;
                const int reach = std::max(kMinColumnReach, q);
                auto column = [&](int x) {
                    int highest = -1;
                    for (int j = nU - 1; j >= 0; --j)
                        if (Up(j).x == x && Up(j).y <= Low(m).y &&
                            (highest < 0 || Up(j).y < Up(highest).y))
                            highest = j;
                    if (highest >= 0 && (Up(highest).marks & kMarkUpperType) &&
                        static_cast<int>(list.size()) < kColumnCandidates)
                        list.push_back(
                            CostEntry{static_cast<int16_t>(m), static_cast<int16_t>(highest), 0});
                };
                for (int x = Low(m).x; x >= Low(m).x - reach; --x) column(x);
                for (int x = Low(m).x + 1; x <= Low(m).x + reach; ++x) column(x);
                CostEntry e;
                if (Cheapest(list, &e) && !Tried(e.upperIndex, m) &&
                    Try(e.upperIndex, m, kPathFromLower | kPathProtected) < 0)
                    return;
                continue;
            }
            if (D < kNearRows) {
                if (Try(u, m, kPathFromLower) < 0) return;
                continue;
            }
            int d;
            // Mirror of phase 1's nearest-free logic; candidates carry the lower index first.
            const int n = NearestUpperWithoutBelow(c, Low(m), u, &d);
            std::vector<CostEntry> list;
            for (int t = a; t <= b; ++t) {
                const int v = MatchUpperPoint(t, c, 1);
                if (v >= 0)
                    list.push_back(CostEntry{static_cast<int16_t>(t), static_cast<int16_t>(v),
                                             static_cast<int16_t>(Low(t).y - Up(v).y)});
            }
            if (list.empty()) {
                if (Try(u, m, kPathFromLower) < 0) return;
                continue;
            }
            const int least = KeepCheapest(&list);
            if (least * least < d || H * H / 3 < d) {
                const CostEntry& e = list[list.size() / 2];
                if (Try(e.upperIndex, e.lowerIndex, kPathFromLower) < 0) return;
                continue;
            }
            // The nearest free upper point is tried before the straight match.
            if (Try(n, m, kPathFromLower) < 0) return;
            if (Try(u, m, kPathFromLower) < 0) return;
            continue;
        }
        // Points with above entries: the stretch around the first of them.
        int f = a;
        while (!HasAbove(f)) ++f;
        int e = f;
        while (e + 1 <= b && HasAbove(e + 1)) ++e;
        // Widened as in phase 1, mirrored: the walks pass points that carry
        // no mark 0x02 and no flat-run class, have above entries and stay on
        // the row; marked above entries extend the stretch separately.
        auto walkable = [&](int t) {
            return !(Low(t).marks & kMarkUpperType) && Low(t).cls != kClassFlatRun && HasAbove(t);
        };
        int left = f;
        // Left widening, mirrored: refuses direction 2, and the trace must move right into the
        // neighbour unless f < 3.
        if (f >= 1 && Low(f - 1).direction != 2 && HasAbove(f - 1) &&
            (f < 3 || Low(f - 2).x < Low(f - 1).x)) {
            left = f - 1;
            while (left - 1 >= 1 && walkable(left - 1) && Low(left - 1).y == Low(left).y) --left;
        }
        int left2 = f;
        while (left2 - 1 >= 0 && HasAbove(left2 - 1) && (Above(left2 - 1).marks & kMarkUpperType))
            --left2;
        left = std::min(left, left2);
        int right = e;
        // Right widening refuses direction 6 and stops short of the last lower point.
        if (e + 1 < nL && Low(e + 1).direction != 6 && HasAbove(e + 1) &&
            (e + 2 >= nL || Low(e + 2).x > Low(e + 1).x)) {
            right = e + 1;
            while (right + 1 < nL - 1 && walkable(right + 1) && Low(right + 1).y == Low(right).y)
                ++right;
        }
        int right2 = e;
        while (right2 + 1 < nL && HasAbove(right2 + 1) &&
               (Above(right2 + 1).marks & kMarkUpperType))
            ++right2;
        right = std::max(right, right2);
        const int mid = (left + right) / 2;
        const int rm = (a + b) / 2;
        const int straight = MatchUpperPoint(rm, c, 0);
        if (straight >= 0) {
            int d;
            const int n = NearestUpperWithoutBelow(c, Low(rm), straight, &d);
            // Tried only when the nearest upper point has no below entry and the gap stays below H
            // / 3.
            if (!HasBelow(n) && Low(rm).y - Up(n).y < H / 3 && Try(n, rm, kPathFromLower) < 0)
                return;
        }
        std::vector<CostEntry> list;
        // Cone candidates come from above the left end, all paired with the stretch's middle.
        for (int j : ConeAbove(left))
            list.push_back(CostEntry{static_cast<int16_t>(mid), static_cast<int16_t>(j), 0});
        CostEntry best;
        if (Cheapest(list, &best) && Try(best.upperIndex, mid, kPathFromLower) < 0) return;
        const int u = MatchUpperPoint(mid, c, 0);
        if (u >= 0 && !Tried(u, mid) && HasBelow(u) && Try(u, mid, kPathFromLower) < 0) return;
    }
}

void SplitRun::Phase8() {
    // Runs only on a reread, when the flat-run marking before the phases was skipped.
    if (!reread) return;
    Running run;
    int k = 0;
    while (k < nL) {
        run.See(Low(k).x);
        if (Low(k).cls != kClassFlatRun) {
            ++k;
            continue;
        }
        int b = k;
        while (b + 1 < nL && Low(b + 1).cls == kClassFlatRun) {
            ++b;
            run.See(Low(b).x);
        }
        const int a = k;
        k = b + 1;
        if (run.Behind(Low(b).x, Qplain)) continue;
        const int m = (a + b) / 2;
        const int u = MatchUpperPoint(m, c, 0);
        if (u < 0 || Tried(u, m)) continue;
        const int sRows = Solid(u, m);
        // With 2 solid rows the run needs at least 8 points, and each side needs a pair crossing
        // more than 8 rows; 0 rows passes the length test.
        if (b - a + 1 < kSolidFactor * sRows) continue;
        auto tallSide = [&](int from, int to) {
            for (int t = from; t <= to; ++t) {
                const int v = MatchUpperPoint(t, c, 0);
                if (v >= 0 && Solid(v, t) > kSolidFactor * sRows) return true;
            }
            return false;
        };
        if (tallSide(a, m - 1) && tallSide(m + 1, b) && Try(u, m, kPathFromLower) < 0) return;
    }
}

// The partner on the other trace of a concave point at `place` (on the lower
// trace when fromLower): the straight match, unless it is a long gap; then
// the nearest point that has no partner of its own or the nearest match
// within a column, whichever is closer. False when the pair is not worth a try.
bool SplitRun::ConcavePartner(int place, bool fromLower, int q, int* use) {
    // reach 0 is the straight match; reach 1 is used for the nearby alternative.
    auto match = [&](int reach) {
        return fromLower ? MatchUpperPoint(place, c, reach) : MatchLowerPoint(place, c, reach);
    };
    auto gap = [&](int other) {
        return fromLower ? Low(place).y - Up(other).y : Low(other).y - Up(place).y;
    };
    const int p = match(0);
    if (p < 0) return false;
    const int g = gap(p);
    // A gap over q is refused only when its line crosses more than one segment.
    if (g > q && (fromLower ? Segments(p, place) : Segments(place, p)) > 1) return false;
    *use = p;
    // Short gaps keep the straight match.
    if (g < kNearRows) return true;
    int d;
    const int n = fromLower ? NearestUpperWithoutBelow(c, Low(place), p, &d)
                            : NearestLowerWithoutAbove(p, Up(place), c, &d);
    const int near = match(1);
    // With no nearby match the straight one stands.
    if (near < 0) return true;
    const int v = gap(near);
    // With q 6, v 5 and d 20: 25 >= 20 and 20 <= 36, so the nearest free point is used.
    if (v * v >= d) {
        if (d > q * q) return false;
        *use = n;
    } else {
        if (v > q) return false;
        *use = near;
    }
    return true;
}

// Concave points of the upper trace, skipping those inside loops.
void SplitRun::Phase9() {
    Running run;
    for (int k = 0; k < nU; ++k) {
        run.See(Up(k).x);
        if (!(Up(k).marks & kMarkConcave)) continue;
        if (run.Behind(Up(k).x, Q)) continue;
        int place = k;
        // A one-pixel diagonal step at the running maximum moves the place.
        if (Up(k).x == run.maxX) {
            if (k + 1 < nU && std::abs(Up(k + 1).x - Up(k).x) == 1 &&
                std::abs(Up(k + 1).y - Up(k).y) == 1)
                place = k + 1;
            else if (k >= 1 && std::abs(Up(k - 1).x - Up(k).x) == 1 &&
                     std::abs(Up(k - 1).y - Up(k).y) == 1)
                place = k - 1;
        }
        // A place with a below entry gets the single-point stretch treatment instead.
        if (HasBelow(place)) {
            PhaseUpperStretch(place, place);
            continue;
        }
        int use;
        if (!ConcavePartner(place, false, Q, &use)) continue;
        // A path with both ends within Q / 2 of the pair, or an earlier try, skips it.
        if (PathNearPair(place, use, Q / 2) || Tried(place, use)) continue;
        if (Try(place, use, 0) < 0) return;
    }
}

// Mirror of phase 9 on the lower trace with Qplain; places with above entries use the cone above
// them.
void SplitRun::Phase10() {
    Running run;
    const int q = Qplain;
    for (int k = 0; k < nL; ++k) {
        run.See(Low(k).x);
        if (!(Low(k).marks & kMarkConcave)) continue;
        if (run.Behind(Low(k).x, q)) continue;
        const int place = k;
        if (HasAbove(place)) {
            std::vector<CostEntry> list;
            for (int j : ConeAbove(place))
                list.push_back(CostEntry{static_cast<int16_t>(place), static_cast<int16_t>(j), 0});
            CostEntry best;
            if (Cheapest(list, &best) && Try(best.upperIndex, place, kPathFromLower) < 0) return;
            continue;
        }
        int use;
        if (!ConcavePartner(place, true, q, &use)) continue;
        if (PathNearPair(use, place, q / 2) || Tried(use, place)) continue;
        if (Try(use, place, kPathFromLower) < 0) return;
    }
}

}  // namespace

void FindSplitPath(GlyphCandidate* c, LatinState* s, int scale) {
    // Without both traces and a path list nothing is searched.
    if (c->upperTrace == nullptr || c->lowerTrace == nullptr || c->splitPaths == nullptr) return;
    // Value-initialised, so every field starts at zero or empty.
    SplitRun q{};
    q.c = c;
    q.s = s;
    q.scale = scale;
    q.H = c->bottom - c->top + 1;
    q.W = c->right - c->left + 1;
    q.nU = c->upperTrace->count;
    q.nL = c->lowerTrace->count;
    // An empty trace leaves the path list as it was.
    if (q.nU == 0 || q.nL == 0) return;
    q.tried.assign(static_cast<size_t>(q.nU) * q.nL, 0);
    const int band = s->word.bandBottom - s->word.bandTop;
    q.Qplain = band / 5;
    // A 40-row band gives Qplain 8, and Q 10 on the second pass or 8 otherwise.
    q.Q = s->secondPassFlag ? band / 4 : band / 5;
    q.reread = s->rereadFlag != 0;
    // The flat-run marking runs before any phase, on first reads only.
    if (!q.reread) MarkFlatRunCandidates(c, s);
    q.Phase1();
    q.Phase2();
    q.Phase3();
    q.Phase4();
    q.Phase5();
    q.Phase6();
    q.Phase7();
    q.Phase8();
    q.Phase9();
    q.Phase10();
    // Pieces are checked only when paths exist, on a first pass that is not a reread.
    if (c->splitPaths->count > 0 && !s->secondPassFlag && !q.reread) CheckSplitPieces(c);
}

}  // namespace glyphcore
