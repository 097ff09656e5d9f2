// Split path search of one touching-glyph candidate. Ten phases look for the
// places where a cut between touching letters is likely: runs of cut-point
// marks on either trace, long flat runs, flat bands of steady strokes,
// reversals of the upper outline, stretches along the top border and sharp
// concave corners. Each place is paired with a point on the opposite trace
// (straight below or above it, the nearest free point, or the cheapest point
// inside a 20-degree cone, cheapest meaning fewest solid stretches and rows
// crossed) and the pair is traced as a split path; accepted paths are kept in
// left-to-right order and a list of tried pairs keeps repeats out.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "glyphcore_latin/touching/split_paths.h"

namespace glyphcore {
namespace {

constexpr int kConeEntries = 256;
constexpr double kConeDegrees = 20.0;
constexpr int kConeCandidates = 9;
constexpr int kColumnCandidates = 10;
constexpr int kMinColumnReach = 2;
constexpr int kNearRows = 3;
constexpr int kNearIndex = 2;
constexpr int kMinReversal = 4;
constexpr int kTopRows = 3;
constexpr int kMinTopStretch = 8;
constexpr int kMinStep = 3;
constexpr int kSolidFactor = 4;
constexpr double kPi = 3.14159265358979;

struct Cone {
    int16_t entry[kConeEntries];
    Cone() {
        const double t = std::tan(kConeDegrees * kPi / 180.0);
        for (int d = 0; d < kConeEntries; ++d) entry[d] = static_cast<int16_t>(std::lround(d * t));
    }
    // Distances beyond the table use its last entry.
    int operator()(int d) const { return entry[std::clamp(d, 0, kConeEntries - 1)]; }
};
const Cone& ConeTable() {
    static const Cone cone;
    return cone;
}

struct SplitRun {
    GlyphCandidate* c;
    LatinState* s;
    int scale;
    int H, W, nU, nL;
    // Pairs (upper index, lower index) of the paths this search accepted: as
    // few as its paths, where a matrix of every pair could take the two
    // traces' lengths multiplied (thousands by thousands on a long stretch).
    std::vector<std::pair<int, int>> tried;
    int Q;       // drift allowance of phases 1, 2, 3 and 9
    int Qplain;  // (R2 - R1) / 5
    bool reread;

    const ContourPoint& Up(int j) const { return c->upperTrace->items[j]; }
    const ContourPoint& Low(int i) const { return c->lowerTrace->items[i]; }
    bool HasBelow(int j) const { return j >= 0 && j < nU && c->belowList->items[j].x != -1; }
    bool HasAbove(int i) const { return i >= 0 && i < nL && c->aboveList->items[i].x != -1; }
    const ContourPoint& Below(int j) const { return c->belowList->items[j]; }
    const ContourPoint& Above(int i) const { return c->aboveList->items[i]; }
    bool Tried(int j, int i) const {
        return std::find(tried.begin(), tried.end(), std::make_pair(j, i)) != tried.end();
    }
    int Solid(int j, int i) const {
        int seg, rows;
        if (CountLineCrossings(i, c, j, &seg, &rows)) return 0;
        return rows;
    }
    int Segments(int j, int i) const {
        int seg, rows;
        if (CountLineCrossings(i, c, j, &seg, &rows)) return 0;
        return seg;
    }
    bool PathNearUpper(int j, int within) const {
        for (int k = 0; c->splitPaths != nullptr && k < c->splitPaths->count; ++k)
            if (std::abs(PathAt(c->splitPaths, k)->upperIndex - j) <= within) return true;
        return false;
    }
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
        if (j < 0 || i < 0 || j >= nU || i >= nL) return 0;
        SplitPath* p = NewSplitPath(H);
        if (p == nullptr) return -1;
        p->lowerIndex = static_cast<int16_t>(i);
        p->upperIndex = static_cast<int16_t>(j);
        p->topRow = Up(j).y;
        p->bottomRow = Low(i).y;
        p->flags |= flags;
        ClassifySplitPathEnds(s, c, p, scale);
        if (!TraceSplitPath(c, p, scale, s)) {
            FreeProfilePair(p);
            return 0;
        }
        if (InsertSplitPathSorted(c->splitPaths, p) < 0) {
            FreeProfilePair(p);
            return -1;
        }
        tried.emplace_back(j, i);
        return 1;
    }

    // The two traces seen from one of them: `fromLower` walks the lower trace
    // and pairs its point k with a point `other` of the upper one, else the
    // other way round. Paths found from the lower trace carry kPathFromLower.
    const ContourPoint& Own(int k, bool fromLower) const { return fromLower ? Low(k) : Up(k); }
    bool HasPartner(int k, bool fromLower) const { return fromLower ? HasAbove(k) : HasBelow(k); }
    const ContourPoint& Partner(int k, bool fromLower) const {
        return fromLower ? Above(k) : Below(k);
    }
    int Match(int k, bool fromLower, int reach) const {
        return fromLower ? MatchUpperPoint(k, c, reach) : MatchLowerPoint(k, c, reach);
    }
    // Rows from the upper to the lower point of the pair.
    int Gap(int k, int other, bool fromLower) const {
        return fromLower ? Low(k).y - Up(other).y : Low(other).y - Up(k).y;
    }
    // The point nearest k across that has no partner of its own, looked for
    // from k's match `other`; `d` is its squared distance.
    int NearestFree(int k, int other, bool fromLower, int* d) const {
        return fromLower ? NearestUpperWithoutBelow(c, Low(k), other, d)
                         : NearestLowerWithoutAbove(other, Up(k), c, d);
    }
    CostEntry Entry(int k, int other, bool fromLower, int cost) const {
        const auto own = static_cast<int16_t>(k), across = static_cast<int16_t>(other);
        return fromLower ? CostEntry{own, across, static_cast<int16_t>(cost)}
                         : CostEntry{across, own, static_cast<int16_t>(cost)};
    }
    bool TriedPair(int k, int other, bool fromLower) const {
        return fromLower ? Tried(other, k) : Tried(k, other);
    }
    int TryPair(int k, int other, bool fromLower, int32_t flags) {
        return fromLower ? Try(other, k, flags | kPathFromLower) : Try(k, other, flags);
    }
    int TryEntry(const CostEntry& e, bool fromLower, int32_t flags) {
        return Try(e.upperIndex, e.lowerIndex, fromLower ? flags | kPathFromLower : flags);
    }
    // The first point of a+1..b whose column differs from a's in having
    // several runs or one; -1 when none does.
    int RunCountChange(int a, int b, bool fromLower) const {
        const int first = HasSeveralRuns(c, Own(a, fromLower).x);
        for (int k = a + 1; k <= b; ++k)
            if (HasSeveralRuns(c, Own(k, fromLower).x) != first) return k;
        return -1;
    }
    // The point k of a..b whose straight match `other` has the fewest solid
    // rows between them (the first of equals); false, leaving both as they
    // were, when no point of the stretch has a match.
    bool LeastSolidPair(int a, int b, bool fromLower, int* k, int* other) const {
        int bestRows = INT_MAX;
        for (int r = a; r <= b; ++r) {
            const int o = Match(r, fromLower, 0);
            if (o < 0) continue;
            const int rows = fromLower ? Solid(o, r) : Solid(r, o);
            if (rows < bestRows) {
                bestRows = rows;
                *k = r;
                *other = o;
            }
        }
        return bestRows != INT_MAX;
    }

    // The cheapest of (lower, upper) pairs by segments, then solid rows.
    bool Cheapest(std::vector<CostEntry> list, CostEntry* out) const {
        if (list.empty()) return false;
        for (CostEntry& e : list)
            e.cost = static_cast<int16_t>(Segments(e.upperIndex, e.lowerIndex));
        KeepCheapest(&list);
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
        const int v = MatchLowerPoint(start, c, 0);
        if (v < 1) return out;
        const ContourPoint& S = Up(start);
        const Cone& cone = ConeTable();
        int k = v;
        while (k >= 0 && static_cast<int>(out.size()) < kConeCandidates) {
            const ContourPoint& p = Low(k);
            if (S.x - p.x > cone(std::abs(p.y - S.y))) break;
            if (HasAbove(k) && (Above(k).marks & kMarkUpperType)) {
                int a = k;
                while (a - 1 >= 0 && HasAbove(a - 1) && (Above(a - 1).marks & kMarkUpperType)) --a;
                out.push_back((a + k) / 2);
                k = a - 1;
                continue;
            }
            const bool first = k == v;
            const bool qual = (p.marks & kMarkLowerType) ||
                              (first && ((p.marks & kMarkConcave) ||
                                         (k + 1 < nL && (Low(k + 1).marks & kMarkLowerType))));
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
        if (v < 0 || v >= nU - 1) return out;
        const ContourPoint& S = Low(start);
        const Cone& cone = ConeTable();
        auto qual = [&](int k) {
            return HasBelow(k) &&
                   ((Below(k).marks & kMarkLowerType) || (Up(k).marks & kMarkUpperType));
        };
        int k = v;
        while (k < nU && static_cast<int>(out.size()) < kConeCandidates) {
            const ContourPoint& p = Up(k);
            if (p.x - S.x > cone(std::abs(S.y - p.y))) break;
            if (qual(k)) {
                int b = k;
                while (b + 1 < nU && qual(b + 1)) ++b;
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
        int maxX = INT_MIN;
        void See(int x) { maxX = std::max(maxX, x); }
        bool Behind(int x, int q) const { return maxX != INT_MIN && x < maxX - q; }
    };

    void Phase1();
    int PairPartneredStretch(int a, int b, bool fromLower);
    void PhaseUpperColumnRun(int a, int b);
    std::vector<CostEntry> ColumnPartners(int m, bool fromLower, int reach) const;
    int PairStretchMiddle(int a, int b, bool fromLower, int q);
    void Phase2();
    void Phase3();
    void UpperReversals(int q, int step);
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

// The runs of consecutive points of one trace (the lower when `lower`), from
// index `from` to `to`, whose points satisfy `in`, with the running maximum of
// x over the points passed: Next gives the next run whose last point is no
// more than q columns behind that maximum (one further behind lies in a loop).
template <typename In>
class RunWalk {
public:
    RunWalk(const SplitRun& r, bool lower, int from, int to, int q, In in)
        : r_(r), lower_(lower), k_(from), to_(to), q_(q), in_(in) {}
    bool Next(int* a, int* b) {
        while (k_ <= to_) {
            seen_.See(X(k_));
            if (!in_(k_)) {
                ++k_;
                continue;
            }
            int e = k_;
            while (e + 1 <= to_ && in_(e + 1)) seen_.See(X(++e));
            *a = k_;
            *b = e;
            k_ = e + 1;
            if (!seen_.Behind(X(e), q_)) return true;
        }
        return false;
    }

private:
    int X(int k) const { return r_.Own(k, lower_).x; }
    const SplitRun& r_;
    bool lower_;
    int k_, to_, q_;
    In in_;
    SplitRun::Running seen_;
};

void SplitRun::PhaseUpperColumnRun(int a, int b) {
    const int flip = RunCountChange(a, b, false);
    if (flip >= 0) {
        int k = flip - 1;
        int p = MatchLowerPoint(k, c, 0);
        if (p < 0) return;
        if ((Solid(k, p) > H / 12 || H < 3 * (s->word.binding.bandBottom - Low(p).y)) &&
            !LeastSolidPair(a, b, false, &k, &p))
            return;
        Try(k, p, 0);
        return;
    }
    PairStretchMiddle(a, b, false, Q);
}

// In each column within `reach` of point m (its own first, then leftwards,
// then rightwards), the point across farthest from m (the lowest below an
// upper point, the highest above a lower one) when it carries its own
// trace's mark.
std::vector<CostEntry> SplitRun::ColumnPartners(int m, bool fromLower, int reach) const {
    const ContourPoint& own = Own(m, fromLower);
    const int n = fromLower ? nU : nL;
    const uint8_t mark = fromLower ? kMarkUpperType : kMarkLowerType;
    const int away = fromLower ? -1 : 1;  // the sign of y going from m across
    auto across = [&](int i) -> const ContourPoint& { return fromLower ? Up(i) : Low(i); };
    std::vector<CostEntry> list;
    auto column = [&](int x) {
        int farthest = -1;
        for (int i = n - 1; i >= 0; --i)
            if (across(i).x == x && away * (across(i).y - own.y) >= 0 &&
                (farthest < 0 || away * (across(i).y - across(farthest).y) > 0))
                farthest = i;
        if (farthest >= 0 && (across(farthest).marks & mark) &&
            static_cast<int>(list.size()) < kColumnCandidates)
            list.push_back(Entry(m, farthest, fromLower, 0));
    };
    for (int x = own.x; x >= own.x - reach; --x) column(x);
    for (int x = own.x + 1; x <= own.x + reach; ++x) column(x);
    return list;
}

// The middle of a marked stretch a..b whose points have no partners across:
// paired with the cheapest column candidate when every point of the stretch
// stands in a column of several runs and two strokes lie between it and its
// match; straight across when the match is near; else with the nearest free
// point and its match, or the middle of the stretch's cheapest matches when
// they are closer. -1 when out of memory.
int SplitRun::PairStretchMiddle(int a, int b, bool fromLower, int q) {
    const int m = (a + b) / 2;
    const int p = Match(m, fromLower, 0);
    if (p < 0) return 0;
    const int D = Gap(m, p, fromLower);
    bool allMultiple = true;
    for (int k = a; k <= b && allMultiple; ++k)
        allMultiple = HasSeveralRuns(c, Own(k, fromLower).x) != 0;
    const int upper = fromLower ? p : m, lower = fromLower ? m : p;
    if (allMultiple && D >= kNearRows && CountRunsBetween(Up(upper), c, Low(lower)) == 2) {
        CostEntry e;
        if (Cheapest(ColumnPartners(m, fromLower, std::max(kMinColumnReach, q)), &e) &&
            !Tried(e.upperIndex, e.lowerIndex))
            return TryEntry(e, fromLower, kPathProtected);
        return 0;
    }
    if (D < kNearRows) return TryPair(m, p, fromLower, 0);
    int d;
    const int n = NearestFree(m, p, fromLower, &d);
    std::vector<CostEntry> list;
    for (int k = a; k <= b; ++k) {
        const int o = Match(k, fromLower, 1);
        if (o >= 0) list.push_back(Entry(k, o, fromLower, Gap(k, o, fromLower)));
    }
    if (list.empty()) return TryPair(m, p, fromLower, 0);
    const int least = KeepCheapest(&list);
    if (least * least < d || H * H / 3 < d) return TryEntry(list[list.size() / 2], fromLower, 0);
    if (TryPair(m, n, fromLower, 0) < 0) return -1;
    return TryPair(m, p, fromLower, 0);
}

// A marked stretch a..b some of whose points have partners across: the run
// of partnered points from the first of them, widened along the row and over
// neighbours whose partners carry the mark, is paired at its middle with the
// cheapest point of the cone from its far end; the stretch's own middle first
// takes a near free point across. -1 when out of memory.
int SplitRun::PairPartneredStretch(int a, int b, bool fromLower) {
    constexpr int kUp = 2, kDown = 6;  // chain directions
    const int n = fromLower ? nL : nU;
    const uint8_t otherMark = fromLower ? kMarkUpperType : kMarkLowerType;
    // Directions the neighbours just outside may not step in.
    const int notLeft = fromLower ? kUp : kDown, notRight = fromLower ? kDown : kUp;
    auto walkable = [&](int k) {
        return !(Own(k, fromLower).marks & otherMark) && Own(k, fromLower).cls != kClassFlatRun &&
               HasPartner(k, fromLower);
    };
    auto markedPartner = [&](int k) {
        return HasPartner(k, fromLower) && (Partner(k, fromLower).marks & otherMark);
    };
    int f = a;
    while (f <= b && !HasPartner(f, fromLower)) ++f;
    if (f > b) return 0;
    int e = f;
    while (e + 1 <= b && HasPartner(e + 1, fromLower)) ++e;
    int left = f;
    if (f >= 1 && Own(f - 1, fromLower).direction != notLeft && HasPartner(f - 1, fromLower) &&
        (f < 3 || Own(f - 2, fromLower).x < Own(f - 1, fromLower).x)) {
        left = f - 1;
        while (left - 1 >= 1 && walkable(left - 1) &&
               Own(left - 1, fromLower).y == Own(left, fromLower).y)
            --left;
    }
    int left2 = f;
    while (left2 - 1 >= 0 && markedPartner(left2 - 1)) --left2;
    left = std::min(left, left2);
    int right = e;
    if (e + 1 < n && Own(e + 1, fromLower).direction != notRight && HasPartner(e + 1, fromLower) &&
        (e + 2 >= n || Own(e + 2, fromLower).x > Own(e + 1, fromLower).x)) {
        right = e + 1;
        while (right + 1 < n - 1 && walkable(right + 1) &&
               Own(right + 1, fromLower).y == Own(right, fromLower).y)
            ++right;
    }
    int right2 = e;
    while (right2 + 1 < n && markedPartner(right2 + 1)) ++right2;
    right = std::max(right, right2);
    const int mid = (left + right) / 2;

    const int rm = (a + b) / 2;
    const int straight = Match(rm, fromLower, 0);
    if (straight >= 0) {
        int d;
        const int nearest = NearestFree(rm, straight, fromLower, &d);
        if (!HasPartner(nearest, !fromLower) && Gap(rm, nearest, fromLower) < H / 3 &&
            TryPair(rm, nearest, fromLower, 0) < 0)
            return -1;
    }
    std::vector<CostEntry> list;
    for (int k : fromLower ? ConeAbove(left) : ConeBelow(right))
        list.push_back(Entry(mid, k, fromLower, 0));
    CostEntry best;
    if (Cheapest(list, &best) && TryEntry(best, fromLower, 0) < 0) return -1;
    const int p = Match(mid, fromLower, 0);
    if (p >= 0 && !TriedPair(mid, p, fromLower) && HasPartner(p, !fromLower))
        return TryPair(mid, p, fromLower, 0);
    return 0;
}

void SplitRun::Phase1() {
    ForRuns(
        1, nU - 2, [&](int k) { return (Up(k).marks & kMarkUpperType) != 0; },
        [&](int a, int b) {
            bool any = false;
            for (int k = a; k <= b; ++k) any |= HasBelow(k);
            if (any)
                PairPartneredStretch(a, b, false);
            else
                PhaseUpperColumnRun(a, b);
            return true;
        });
}

void SplitRun::Phase2() {
    RunWalk runs(*this, false, 0, nU - 1, Q, [&](int k) { return Up(k).cls == kClassFlatRun; });
    for (int a, b; runs.Next(&a, &b);) {
        bool any = false;
        for (int t = a; t <= b; ++t) any |= HasBelow(t);
        if (any) {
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
                if (Cheapest(list, &best)) {
                    if (Try(mid, best.lowerIndex, 0) < 0) return;
                } else {
                    const int p = MatchLowerPoint(mid, c, 0);
                    if (p >= 0 && !Tried(mid, p) && HasAbove(p) && Try(mid, p, 0) < 0) return;
                }
                t = u + 1;
            }
        } else if (reread) {
            if (HasSeveralRuns(c, Up(a).x)) continue;
            bool later = false;
            for (int t = a + 1; t < b && !later; ++t) later = HasSeveralRuns(c, Up(t).x) != 0;
            if (!later) continue;
            int place = a, bestDrop = 0;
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

void SplitRun::Phase3() {
    RunWalk runs(*this, false, 0, nU - 1, Q, [&](int k) { return Up(k).cls == kClassFlatBand; });
    for (int a, b; runs.Next(&a, &b);) {
        const int mid = (a + b) / 2;
        const int pm = MatchLowerPoint(mid, c, 0);
        if (pm < 0 || Solid(mid, pm) >= H / 3) continue;
        if (!(reread && PathNearUpper(b + 1, kNearIndex))) {
            const int p = MatchLowerPoint(a, c, 0);
            if (p >= 0 && Try(a, p, kPathBandLeft) < 0) return;
        }
        if (b < nU - 2) {
            const int p = MatchLowerPoint(b, c, 0);
            if (p >= 0 && !Tried(b, p) && Try(b, p, kPathBandRight) < 0) return;
        }
    }
}

// Reversals of the upper outline met walking it from the left (step 1) or
// from the right (step -1): a point back at the farthest reach so far after
// the outline fell back more than q columns, below the point that first
// reached it and in the lower half, away from both ends of the traces.
void SplitRun::UpperReversals(int q, int step) {
    if (nU < 2) return;
    const int first = step > 0 ? 0 : nU - 1;
    // Reach along the walk: x from the left, -x from the right.
    auto reach = [&](int k) { return step * Up(k).x; };
    int farthest = reach(first), atFarthest = first, leastSince = farthest;
    for (int k = first + step; k >= 0 && k < nU; k += step) {
        const ContourPoint& p = Up(k);
        const int r = reach(k);
        if (r > farthest) {
            farthest = r;
            atFarthest = k;
            leastSince = r;
            continue;
        }
        leastSince = std::min(leastSince, r);
        if (r != farthest || k <= q || k >= nU - q) continue;
        if (leastSince < farthest - q && p.y > Up(atFarthest).y && p.y > H / 2 &&
            !PathNearUpper(k, kNearIndex)) {
            const int partner = MatchLowerPoint(k, c, 0);
            if (partner > q && partner < nL - q && Try(k, partner, 0) < 0) return;
        }
        leastSince = r;
    }
}

void SplitRun::Phase4() {
    UpperReversals(
        std::max(kMinReversal, (s->word.binding.bandBottom - s->word.binding.bandTop) / 6), 1);
}

void SplitRun::Phase5() {
    UpperReversals((s->word.binding.bandBottom - s->word.binding.bandTop) / 5, -1);
}

void SplitRun::Phase6() {
    const int minLength = std::max(kMinTopStretch, H / 3);
    int k = 0;
    while (k < nU) {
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
            if (p.x < end.x - 2 || p.x > end.x + 4) break;
            if (p.y > H / 2 || (p.marks & kMarkUpperType)) break;
            if (p.y - end.y >= H / 5 && p.y == Up(t - 1).y) {
                const int start = t - 1;
                int u = t;
                while (u + 1 < nU && std::abs(Up(u + 1).y - Up(start).y) <= 1) ++u;
                if (u - start + 1 > kMinStep) {
                    const int partner = MatchLowerPoint(start, c, 0);
                    if (partner > 0) {
                        int d;
                        const int n = NearestLowerBelowLevel(partner, c, Up(start), &d);
                        if (Try(start, n, 0) < 0) return;
                    }
                }
                t = u + 1;
                continue;
            }
            ++t;
        }
        k = std::max(t, e + 1);
    }
}

void SplitRun::Phase7() {
    const int q = Qplain;
    RunWalk runs(*this, true, 1, nL - 2, q,
                 [&](int k) { return (Low(k).marks & kMarkLowerType) != 0; });
    for (int a, b; runs.Next(&a, &b);) {
        // A neighbouring stretch already paired with its straight partner.
        bool pairedNeighbour = false;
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
            const int flip = RunCountChange(a, b, true);
            if (flip >= 0) {
                int t = flip - 1;
                int u = MatchUpperPoint(t, c, 0);
                if (u < 0) continue;
                // Without a match in the stretch the first pair stays.
                if (Solid(u, t) > H / 12) LeastSolidPair(a, b, true, &t, &u);
                if (Try(u, t, kPathFromLower) < 0) return;
                continue;
            }
            if (Low(a).cls == kClassFlatRun) {
                for (int t : {(a + b) / 2, a, b}) {
                    const int u = MatchUpperPoint(t, c, 0);
                    if (u >= 0 && !Tried(u, t) && Try(u, t, kPathFromLower) < 0) return;
                }
                continue;
            }
            if (PairStretchMiddle(a, b, true, q) < 0) return;
            continue;
        }
        // Points with above entries: phase 1's stretch, mirrored.
        if (PairPartneredStretch(a, b, true) < 0) return;
    }
}

void SplitRun::Phase8() {
    if (!reread) return;
    RunWalk runs(*this, true, 0, nL - 1, Qplain,
                 [&](int k) { return Low(k).cls == kClassFlatRun; });
    for (int a, b; runs.Next(&a, &b);) {
        const int m = (a + b) / 2;
        const int u = MatchUpperPoint(m, c, 0);
        if (u < 0 || Tried(u, m)) continue;
        const int sRows = Solid(u, m);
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
    const int p = Match(place, fromLower, 0);
    if (p < 0) return false;
    const int g = Gap(place, p, fromLower);
    if (g > q && (fromLower ? Segments(p, place) : Segments(place, p)) > 1) return false;
    *use = p;
    if (g < kNearRows) return true;
    int d;
    const int n = NearestFree(place, p, fromLower, &d);
    const int near = Match(place, fromLower, 1);
    if (near < 0) return true;
    const int v = Gap(place, near, fromLower);
    if (v * v >= d) {
        if (d > q * q) return false;
        *use = n;
    } else {
        if (v > q) return false;
        *use = near;
    }
    return true;
}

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
        if (HasBelow(place)) {
            PairPartneredStretch(place, place, false);
            continue;
        }
        int use;
        if (!ConcavePartner(place, false, Q, &use)) continue;
        if (PathNearPair(place, use, Q / 2) || Tried(place, use)) continue;
        if (Try(place, use, 0) < 0) return;
    }
}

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
    if (c->upperTrace == nullptr || c->lowerTrace == nullptr || c->splitPaths == nullptr) return;
    SplitRun q{};
    q.c = c;
    q.s = s;
    q.scale = scale;
    q.H = c->bottom - c->top + 1;
    q.W = c->right - c->left + 1;
    q.nU = c->upperTrace->count;
    q.nL = c->lowerTrace->count;
    if (q.nU == 0 || q.nL == 0) return;
    const int band = s->word.binding.bandBottom - s->word.binding.bandTop;
    q.Qplain = band / 5;
    q.Q = s->word.secondPassFlag ? band / 4 : band / 5;
    q.reread = s->call.rereadFlag != 0;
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
    if (c->splitPaths->count > 0 && !s->word.secondPassFlag && !q.reread) CheckSplitPieces(c);
}

}  // namespace glyphcore
