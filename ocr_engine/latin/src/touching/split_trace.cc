// Split path measures and tracing. A proposal pairs a start point on the
// upper trace with an end point on the lower trace; the measures here find
// partner points, count how much solid ink the straight line between them
// crosses, judge the ends by their cut-point marks and the line zones, trace
// the cut row by row (a one-column gap around the line, widened to the ink
// edges) and extend its left and right parts along the traces beyond its ends.
// The piece check at the end rejects cuts whose pieces overlap too much.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "glyphcore_latin/touching/split_paths.h"
#include "glyphcore_latin/words/zones.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// Starting best distance in the nearest-point searches below. A candidate is taken only when its
// squared distance is under 1000, so a search that finds nothing closer returns its starting index
// and reports 1000.
constexpr int kNoDistance = 1000;
// Column margin used twice: TraceSplitPath refuses ends this close to the box edges, and
// NearestUpperWithoutBelow stops once the trace turns back by more than this many columns.
constexpr int kEdgeMargin = 3;
// A slanted line spanning this many rows or more is tested five columns wide in CountLineCrossings
// and traced with SteepRow in TraceSplitPath.
constexpr int kSteepRows = 5;
// ValidateSplitPair refuses more than five solid runs outright, and holds four or five runs to
// tighter row limits.
constexpr int kMaxSegments = 5;
constexpr int kManySegments = 4;
// A cut ending beyond the lines by a third of the x line's distance from the
// ascender (or the descender) line runs outside the letters.
constexpr int kBeyondLineThirds = 3;
constexpr int kCrossingTenths = 9;  // rows of the box a lone crossing may take
constexpr int kBandThirds = 2;      // rows of the band many crossings stay under
// The column spans a cut may leave beside it in the re-recognition pass:
// shares of the x-height, tighter where the cut runs long, and of the
// ascender-to-base height.
constexpr int kXHeightShare = 4, kXHeightTightShare = 6;
constexpr int kBodyShare = 6, kBodyTightShare = 8;
// Pieces between cuts: one overlapping the next by at most three fifths of
// the narrower, or a stroke over three times as tall as wide, stands alone
// while the left one reaches no further past it than one and a half of its
// width or lead; a piece twice as tall as wide and four fifths of the word's
// height stands too.
constexpr int kOverlapFifths = 3;
constexpr int kStrokeWidths = 3;
constexpr int kReachHalves = 3;
constexpr int kTallFifths = 4;

const ContourPoint& Up(const GlyphCandidate* c, int j) { return c->upperTrace->items[j]; }
const ContourPoint& Low(const GlyphCandidate* c, int i) { return c->lowerTrace->items[i]; }
// True when j indexes the below list and that entry's x is not -1; -1 in x marks an empty entry.
// HasAbove applies the same test to the above list.
bool HasBelow(const GlyphCandidate* c, int j) {
    return j >= 0 && j < c->belowList->count && c->belowList->items[j].x != -1;
}
bool HasAbove(const GlyphCandidate* c, int i) {
    return i >= 0 && i < c->aboveList->count && c->aboveList->items[i].x != -1;
}
int Sq(int v) { return v * v; }
// Squared distance keeps every comparison in integers without a square root.
int PointDist2(const ContourPoint& a, const ContourPoint& b) {
    return Sq(a.x - b.x) + Sq(a.y - b.y);
}

// The point of `trace` nearest to `from` on its lower (`below`) or upper side;
// -1 when none. With a <= 0 only points of the same column count, by rows,
// and `refused` may turn one down; otherwise points within a columns count,
// by squared distance. Of equals the highest index wins.
template <class Refused>
int NearestTracePoint(const PointList& trace, const ContourPoint& from, bool below, int a,
                      Refused refused) {
    int best = -1, bestD = INT_MAX;
    for (int i = trace.count - 1; i >= 0; --i) {
        const ContourPoint& p = trace.items[i];
        // Points on the wrong side of `from` are skipped, while points on the same row pass on
        // either side. For example, with `from` at (5,3) and a <= 0, a lower point at (5,9) scores
        // 6.
        if (below ? p.y < from.y : p.y > from.y) continue;
        int d;
        if (a <= 0) {
            if (p.x != from.x || refused(p)) continue;
            d = std::abs(p.y - from.y);
        } else {
            if (std::abs(p.x - from.x) > a) continue;
            d = PointDist2(p, from);
        }
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// Rows between the band's top and bottom. ValidateSplitPair derives its crossing limits from this.
int BandRows(const LatinState* s) { return s->word.binding.bandBottom - s->word.binding.bandTop; }

}  // namespace

// Any nonzero byte counts as ink, and positions outside the box count as blank, so scans that run
// past a border stop there. Full, further down, needs exactly kInk.
bool SplitInk(const GlyphCandidate* c, int x, int y) {
    if (x < 0 || y < 0 || x >= BoxWidth(c) || y >= BoxHeight(c)) return false;
    return c->bitmap[static_cast<size_t>(y) * c->stride + x] != 0;
}

// Returns an index into the lower trace for the partner of upper point j, or -1 when j is out of
// range or no point qualifies.
int MatchLowerPoint(int j, const GlyphCandidate* c, int a) {
    if (j < 0 || j >= c->upperTrace->count) return -1;
    const ContourPoint& u = Up(c, j);
    const int h = BoxHeight(c);
    // Straight below, the partner must end the ink of its column.
    return NearestTracePoint(*c->lowerTrace, u, true, a, [c, h](const ContourPoint& p) {
        // A point is turned down when it is not on the last row and the pixel under it is ink,
        // because the column's ink then continues below it.
        return p.y != h - 1 && SplitInk(c, p.x, p.y + 1);
    });
}

// Mirror of MatchLowerPoint: searches the upper trace at or above lower point i and turns nothing
// down.
int MatchUpperPoint(int i, const GlyphCandidate* c, int a) {
    if (i < 0 || i >= c->lowerTrace->count) return -1;
    const ContourPoint& l = Low(c, i);
    return NearestTracePoint(*c->upperTrace, l, false, a,
                             [](const ContourPoint&) { return false; });
}

// Among lower points in upper point j's column, at least one row below it and ending that column's
// ink, picks the one with the largest row gap. The scan runs from the top index down with a strict
// comparison, so on ties the highest index wins; -1 when none qualifies.
int FarthestLowerPoint(const GlyphCandidate* c, int j) {
    if (j < 0 || j >= c->upperTrace->count) return -1;
    const ContourPoint& u = Up(c, j);
    const int h = BoxHeight(c);
    int best = -1, bestD = 0;
    for (int i = c->lowerTrace->count - 1; i >= 0; --i) {
        const ContourPoint& p = Low(c, i);
        if (p.x != u.x || p.y - u.y < 1) continue;
        if (p.y != h - 1 && SplitInk(c, p.x, p.y + 1)) continue;
        if (p.y - u.y > bestD) {
            bestD = p.y - u.y;
            best = i;
        }
    }
    return best;
}

// Upper trace point in column x strictly above `row` with the largest gap to it, or -1 when there
// is none.
int FarthestUpperAbove(const GlyphCandidate* c, int x, int row) {
    int best = -1, bestD = 0;
    for (int j = c->upperTrace->count - 1; j >= 0; --j) {
        const ContourPoint& p = Up(c, j);
        if (p.x != x || p.y >= row) continue;
        if (row - p.y > bestD) {
            bestD = row - p.y;
            best = j;
        }
    }
    return best;
}

// Walks the lower trace backward from i-1 and stops at the first point that has an above entry.
// The nearest visited point to P wins; the result is i with *d = 1000 when nothing closer was
// visited.
int NearestLowerWithoutAbove(int i, const ContourPoint& P, const GlyphCandidate* c, int* d) {
    int best = i, bestD = kNoDistance;
    for (int k = std::min(i, c->lowerTrace->count) - 1; k >= 0 && !HasAbove(c, k); --k) {
        const int dd = PointDist2(Low(c, k), P);
        if (dd < bestD) {
            bestD = dd;
            best = k;
        }
    }
    *d = bestD;
    return best;
}

// Walks backward from i-1 over every point, keeping the nearest to P. The walk stops after the
// first point whose above-list entry lies above P's row, and that point is still considered. The
// above list is read at each visited index, so it is expected to be as long as the lower trace.
int NearestLowerBelowLevel(int i, const GlyphCandidate* c, const ContourPoint& P, int* d) {
    int best = i, bestD = kNoDistance;
    for (int k = std::min(i, c->lowerTrace->count) - 1; k >= 0; --k) {
        const int dd = PointDist2(Low(c, k), P);
        if (dd < bestD) {
            bestD = dd;
            best = k;
        }
        if (c->aboveList->items[k].y < P.y) break;
    }
    *d = bestD;
    return best;
}

// Searches the upper trace both ways from j for the point nearest P. Each direction stops at a
// point with a below entry, or where the trace has turned back more than three columns.
int NearestUpperWithoutBelow(const GlyphCandidate* c, const ContourPoint& P, int j, int* d) {
    const int n = c->upperTrace->count;
    int fwd = j, fwdD = kNoDistance;
    int maxX = INT_MIN;
    for (int k = j + 1; k < n; ++k) {
        const ContourPoint& p = Up(c, k);
        maxX = std::max(maxX, static_cast<int>(p.x));
        // Forward stop: the point lies more than three columns left of the rightmost x seen so
        // far.
        if (p.x + kEdgeMargin < maxX || HasBelow(c, k)) break;
        const int dd = PointDist2(p, P);
        if (dd < fwdD) {
            fwdD = dd;
            fwd = k;
        }
    }
    int bwd = -1, bwdD = kNoDistance;
    int minX = INT_MAX;
    // The backward walk stops at index 1, so index 0 is never chosen.
    for (int k = std::min(j, n) - 1; k >= 1; --k) {
        const ContourPoint& p = Up(c, k);
        minX = std::min(minX, static_cast<int>(p.x));
        // Backward stop: the point lies more than three columns right of the leftmost x seen so
        // far.
        if (minX < p.x - kEdgeMargin || HasBelow(c, k)) break;
        const int dd = PointDist2(p, P);
        if (dd < bwdD) {
            bwdD = dd;
            bwd = k;
        }
    }
    // The backward point wins only when j is valid, its distance is at least two less than the
    // forward one, and it lies steeply below j. For example, j at (10,4) and the backward point at
    // (9,9) give 2*1+2 = 4 < 6. Otherwise the forward result is returned, which is j itself with
    // distance 1000 when the forward walk found nothing.
    if (bwd >= 0 && j >= 0 && j < n && bwdD < fwdD - 1 &&
        2 * (Up(c, j).x - Up(c, bwd).x) + 2 < Up(c, bwd).y - Up(c, j).y + 1) {
        *d = bwdD;
        return bwd;
    }
    *d = fwdD;
    return fwd;
}

// Column of the straight line from (xu,yu) to (xl,yl) at row r, by integer interpolation. For
// example, from (2,0) to (8,6) at r = 3 this gives (6+24)/6 = 5. A flat line (D = 0) gives xu.
int LineColumn(int xu, int yu, int xl, int yl, int r) {
    const int D = yl - yu;
    return D == 0 ? xu : (xu * (yl - r) + xl * (r - yu)) / D;
}

// Returns 1 only when both ends share a row, which the caller accepts at once. Otherwise it
// returns 0 and fills in the counts. A row is solid when every in-box column within `reach` of the
// line is ink; columns outside the box do not break solidity. *segments counts runs of consecutive
// solid rows and *rows counts the solid rows in total.
int CountLineCrossings(int i, const GlyphCandidate* c, int j, int* segments, int* rows) {
    *segments = *rows = 0;
    const ContourPoint& u = Up(c, j);
    const ContourPoint& l = Low(c, i);
    if (u.y == l.y) return 1;
    const int w = BoxWidth(c);
    const int xu = u.x, yu = u.y, xl = l.x, yl = l.y, D = yl - yu;
    // A lower end above the upper end in a different column reports one solid row and no segment
    // without scanning.
    if (yl < yu && xu != xl) {
        *rows = 1;
        return 0;
    }
    // A vertical line or a short slant checks three columns (x-1..x+1); a slant spanning five or
    // more rows checks five.
    const int reach = (xu == xl) ? 1 : (D >= kSteepRows ? 2 : 1);
    bool inRun = false;
    for (int r = yu; r <= yl; ++r) {
        const int x = LineColumn(xu, yu, xl, yl, r);
        bool solid = true;
        for (int k = x - reach; k <= x + reach && solid; ++k)
            if (k >= 0 && k < w && !SplitInk(c, k, r)) solid = false;
        if (solid) {
            ++*rows;
            if (!inRun) ++*segments;
        }
        inRun = solid;
    }
    return 0;
}

// Returns 1 when column x holds more than one separate vertical ink run, otherwise 0. A column
// outside the box gives 0.
int HasSeveralRuns(const GlyphCandidate* c, int x) {
    int runs = 0;
    bool in = false;
    for (int y = 0; y < BoxHeight(c); ++y) {
        const bool ink = SplitInk(c, x, y);
        if (ink && !in) ++runs;
        in = ink;
    }
    return runs > 1 ? 1 : 0;
}

// Counts ink runs in column P.x from row P.y to row Q.y inclusive. Q.x is ignored, and the result
// is 0 when Q lies above P.
int CountRunsBetween(const ContourPoint& P, const GlyphCandidate* c, const ContourPoint& Q) {
    if (Q.y < P.y) return 0;
    int runs = 0;
    bool in = false;
    for (int y = P.y; y <= Q.y; ++y) {
        const bool ink = SplitInk(c, P.x, y);
        if (ink && !in) ++runs;
        in = ink;
    }
    return runs;
}

// Cuts the list down to the entries at the least cost, keeping their order and every tie. For
// example, costs 4,2,7,2 keep both entries of cost 2 and return 2. An empty list returns INT_MAX.
int KeepCheapest(std::vector<CostEntry>* list) {
    if (list->empty()) return INT_MAX;
    int least = INT_MAX;
    for (const CostEntry& e : *list) least = std::min<int>(least, e.cost);
    std::vector<CostEntry> kept;
    for (const CostEntry& e : *list)
        if (e.cost == least) kept.push_back(e);
    *list = kept;
    return least;
}

void ClassifySplitPathEnds(LatinState* s, GlyphCandidate* c, SplitPath* path, int scale) {
    const PointList* up = c->upperTrace;
    const int j = path->upperIndex;
    if (j < 0 || j >= up->count || path->lowerIndex < 0 || path->lowerIndex >= c->lowerTrace->count)
        return;
    const uint8_t u = up->items[j].marks;
    const uint8_t l = c->lowerTrace->items[path->lowerIndex].marks;
    const uint8_t before = j > 0 ? up->items[j - 1].marks : 0;
    const uint8_t after = j + 1 < up->count ? up->items[j + 1].marks : 0;
    // When a neighbour of the start point carries the lower-centre mark, the function leaves
    // before setting any flag, including a rejection.
    if ((before & kMarkLowerCentre) || (after & kMarkLowerCentre)) return;
    if ((u & kMarkUpperCentre) && (before & kMarkLowerType) && (after & kMarkLowerType)) return;
    const bool upMark = (u & kMarkUpperType) != 0, lowMark = (l & kMarkLowerType) != 0;
    // At most one of these four flags is set, with precedence both marks, then upper, then lower,
    // then concave.
    if (upMark && lowMark)
        path->flags |= kPathBothMarks;
    else if (upMark)
        path->flags |= kPathUpperMark;
    else if (lowMark)
        path->flags |= kPathLowerMark;
    else if ((u | l) & kMarkConcave)
        path->flags |= kPathConcaveEnd;
    // The line-zone checks below run only in the re-read pass.
    if (!s->call.rereadFlag) return;
    const LineHypothesis& z = s->word.lineHypothesis;
    const bool z0 = z.ascender != kLineUnknown, z1 = z.xLine != kLineUnknown;
    const bool z2 = z.base != kLineUnknown, z3 = z.descender != kLineUnknown;
    // Box rows are turned into line coordinates as scale * row + o. Rows grow downward.
    const int o = StripOffset(s) + c->top;
    const int b = path->topRow, e = path->bottomRow;
    // An unmarked flat cut between two different columns is rejected when its row lies strictly
    // between the x line and the base.
    if (!upMark && !lowMark && b == e && Up(c, j).x != Low(c, path->lowerIndex).x && z1 && z2) {
        const int row = scale * b + o;
        if (z.xLine < row && row < z.base) path->flags |= kPathRejected;
    }
    if (z0) {
        // f is the cut's lower end. For example, with the ascender at 10 and the x line at 22, a
        // known x line rejects f < -2, and a known base rejects f < 10 - 4 = 6.
        const int f = scale * std::max(b, e) + o;
        if ((z1 && f < 2 * z.ascender - z.xLine) ||
            (z2 && f < z.ascender - (z.xLine - z.ascender) / kBeyondLineThirds))
            path->flags |= kPathRejected;
    }
    if (z3) {
        // g is the cut's upper end. For example, with the descender at 40, the x line at 22 and
        // the base at 30, a known x line rejects g > 46 and a known base rejects g > 50.
        const int g = scale * std::min(b, e) + o;
        if ((z1 && z.descender + (z.descender - z.xLine) / kBeyondLineThirds < g) ||
            (z2 && 2 * z.descender - z.base < g))
            path->flags |= kPathRejected;
    }
}

// Returns 0 for ends out of range. Otherwise it judges the straight line between the ends by its
// solid crossings. When exactly one end is marked, the other end may be moved to the marked end's
// nearest partner, which updates topRow or bottomRow.
int ValidateSplitPair(GlyphCandidate* c, SplitPath* path, LatinState* s) {
    if (path->lowerIndex < 0 || path->upperIndex < 0 || path->lowerIndex >= c->lowerTrace->count ||
        path->upperIndex >= c->upperTrace->count)
        return 0;
    int segments, rows;
    if (CountLineCrossings(path->lowerIndex, c, path->upperIndex, &segments, &rows)) return 1;
    const int H = BoxHeight(c);
    // e is half the band rows, rounded up, and M is nine tenths of the box height, capped at H-2.
    // For example, a band of 20 rows gives e = 10; H = 30 gives M = 27, and H = 10 gives M = 8.
    const int e = (BandRows(s) + 1) / 2;
    const int M = std::min(kCrossingTenths * H / 10, H - 2);
    if (segments > kMaxSegments) return 0;
    // With four or five runs, for example a band of 20 rows, the line needs fewer than 10 solid
    // rows (and fewer than (40+2)/3 = 14) and at most half the box height.
    if (segments >= kManySegments)
        return rows < e && rows < (kBandThirds * BandRows(s) + 2) / 3 && rows <= H / 2;
    if (segments >= 2) return rows < e || rows < M;
    // From here the line has zero or one solid run.
    if (rows < e) return 1;
    const bool endMark = (Low(c, path->lowerIndex).marks & kMarkLowerType) != 0;
    const bool startMark = (Up(c, path->upperIndex).marks & kMarkUpperType) != 0;
    if (endMark && startMark) return 1;
    if (!endMark && !startMark) return rows < M;
    if (endMark) {
        // The lower end is marked, so the upper end is replaced by the nearest upper point within
        // two columns, at or above the lower end.
        const int j = MatchUpperPoint(path->lowerIndex, c, 2);
        if (j < 0) return 0;
        path->upperIndex = static_cast<int16_t>(j);
        path->topRow = Up(c, j).y;
    } else {
        const int i = MatchLowerPoint(path->upperIndex, c, 2);
        if (i < 0) return 0;
        path->lowerIndex = static_cast<int16_t>(i);
        path->bottomRow = Low(c, i).y;
    }
    if (CountLineCrossings(path->lowerIndex, c, path->upperIndex, &segments, &rows)) return 1;
    // After a move, the pair is refused only when the new line is one solid run of at least M
    // rows.
    return !(segments == 1 && rows >= M);
}

namespace {

// Pixel at (x, y) is full ink (the tracer's 255).
bool Full(const GlyphCandidate* c, int x, int y) {
    if (x < 0 || y < 0 || x >= BoxWidth(c) || y >= BoxHeight(c)) return false;
    return c->bitmap[static_cast<size_t>(y) * c->stride + x] == kInk;
}

// Sets the gap bounds for row y around column x. It starts as three columns l..l+2 (l = x-1, or 0
// when x < 2). When the pixel left of l is blank, the gap shifts one column left and its left
// bound walks left over blank pixels to the first ink pixel or column 0. Otherwise, when the pixel
// right of r is blank, the gap shifts one column right and its right bound walks right in the same
// way. When both neighbours are ink the three columns stay.
void SteepRow(const GlyphCandidate* c, int x, int y, int16_t* left, int16_t* right) {
    const int w = BoxWidth(c);
    int l = x < 2 ? 0 : x - 1;
    int r = l + 2;
    if (!SplitInk(c, l - 1, y)) {
        l = std::max(l - 1, 0);
        --r;
        while (l > 0 && !SplitInk(c, l, y)) --l;
    } else if (!SplitInk(c, r + 1, y)) {
        ++l;
        r = std::min(r + 1, w - 1);
        while (r < w - 1 && !SplitInk(c, r, y)) ++r;
    }
    *left = static_cast<int16_t>(l);
    *right = static_cast<int16_t>(r);
}

// Counts the touching rows of the cut rows from..to.
void CountTouches(const GlyphCandidate* c, SplitPath* p, int from, int to) {
    // A row touches when both its left and right bound pixels are ink, and crossings counts
    // separate runs of touching rows. For example, touches on rows 3, 4 and 7 give touchRows 3,
    // longestTouch 2 and crossings 2.
    int run = 0;
    p->touchRows = p->longestTouch = p->crossings = 0;
    for (int r = from; r <= to; ++r) {
        const bool touch = SplitInk(c, p->leftCols[r], r) && SplitInk(c, p->rightCols[r], r);
        if (touch) {
            ++p->touchRows;
            ++run;
            p->longestTouch = static_cast<int16_t>(std::max<int>(p->longestTouch, run));
        } else {
            if (run > 0) ++p->crossings;
            run = 0;
        }
    }
    if (run > 0) ++p->crossings;
}

// Extends the parts along the traces outside the cut rows.
void ContinuePlain(const GlyphCandidate* c, SplitPath* p, int yu, int yl, bool stopAtCut,
                   const std::vector<bool>* walked) {
    // Only trace points on rows outside yu..yl change a bound. Points after the path's trace
    // indices lower the right bound to their x, and points before raise the left bound, so several
    // points on one row leave the tightest values. Rows marked in `walked` are left as they are.
    // With stopAtCut, each walk ends at the first point lying inside the cut's gap.
    auto outside = [&](int y) { return y < yu || y > yl; };
    auto onCut = [&](const ContourPoint& q) {
        return !outside(q.y) && q.x >= p->leftCols[q.y] && q.x <= p->rightCols[q.y];
    };
    auto apply = [&](const ContourPoint& q, bool right) {
        if (!outside(q.y) || (walked != nullptr && (*walked)[q.y])) return;
        if (right)
            p->rightCols[q.y] = std::min(p->rightCols[q.y], q.x);
        else
            p->leftCols[q.y] = std::max(p->leftCols[q.y], q.x);
    };
    const PointList* up = c->upperTrace;
    const PointList* low = c->lowerTrace;
    for (int k = p->upperIndex + 1; k < up->count; ++k) {
        if (stopAtCut && onCut(up->items[k])) break;
        apply(up->items[k], true);
    }
    for (int k = p->lowerIndex + 1; k < low->count; ++k) {
        if (stopAtCut && onCut(low->items[k])) break;
        apply(low->items[k], true);
    }
    for (int k = p->upperIndex - 1; k >= 0; --k) {
        if (stopAtCut && onCut(up->items[k])) break;
        apply(up->items[k], false);
    }
    for (int k = p->lowerIndex - 1; k >= 0; --k) {
        if (stopAtCut && onCut(low->items[k])) break;
        apply(low->items[k], false);
    }
}

// Each walk first passes over points still inside the cut's gap. Once it has left the gap it sets
// bounds and marks rows as walked, and it stops on re-entering the gap. If any row above or below
// the cut rows is still unwalked afterwards, a plain pass fills only those rows.
void ContinueProtected(const GlyphCandidate* c, SplitPath* p, int yu, int yl) {
    const int h = BoxHeight(c);
    std::vector<bool> walked(static_cast<size_t>(h), false);
    auto walk = [&](const PointList* l, int from, int step, bool right) {
        bool left = false;
        for (int k = from + step; k >= 0 && k < l->count; k += step) {
            const ContourPoint& q = l->items[k];
            const bool inCut =
                q.y >= yu && q.y <= yl && q.x >= p->leftCols[q.y] && q.x <= p->rightCols[q.y];
            if (inCut) {
                if (left) break;
                continue;
            }
            left = true;
            // Points on cut rows but outside the gap are passed over without changing anything.
            if (q.y >= yu && q.y <= yl) continue;
            walked[q.y] = true;
            if (right)
                p->rightCols[q.y] = std::min(p->rightCols[q.y], q.x);
            else
                p->leftCols[q.y] = std::max(p->leftCols[q.y], q.x);
        }
    };
    walk(c->upperTrace, p->upperIndex, +1, true);
    walk(c->upperTrace, p->upperIndex, -1, false);
    walk(c->lowerTrace, p->lowerIndex, +1, true);
    walk(c->lowerTrace, p->lowerIndex, -1, false);
    bool topLeft = false, bottomLeft = false;
    for (int r = 0; r < yu; ++r) topLeft |= !walked[r];
    for (int r = yl + 1; r < h; ++r) bottomLeft |= !walked[r];
    if (topLeft || bottomLeft) ContinuePlain(c, p, yu, yl, true, &walked);
}

}  // namespace

// Returns 1 when a cut is traced and accepted. It returns 0 when the pair fails validation or is
// rejected, when an end is too near an edge (outside the re-read pass), when any row's bounds
// cross, or when the re-read span limits fail.
int TraceSplitPath(GlyphCandidate* c, SplitPath* path, int scale, LatinState* s) {
    if (!ValidateSplitPair(c, path, s) || (path->flags & kPathRejected)) return 0;
    const ContourPoint u = Up(c, path->upperIndex);
    const ContourPoint l = Low(c, path->lowerIndex);
    const int xu = u.x, yu = u.y, xl = l.x, yl = l.y;
    const int w = BoxWidth(c), h = BoxHeight(c);
    if (!s->call.rereadFlag && (xl < kEdgeMargin || xu < kEdgeMargin ||
                                xl > c->right - kEdgeMargin || xu > c->right - kEdgeMargin))
        return 0;
    int16_t* L = path->leftCols;
    int16_t* R = path->rightCols;
    // Every row starts as left bound -1 and right bound w, and rows that nothing touches keep
    // these values.
    for (int r = 0; r < h; ++r) {
        L[r] = -1;
        R[r] = static_cast<int16_t>(w);
    }
    // When the lower end lies above the upper end, only the lower end's row gets a gap.
    if (yl < yu) {
        SteepRow(c, xl, yl, &L[yl], &R[yl]);
        CountTouches(c, path, yl, yl);
    } else if (xu == xl) {
        const int x = xu;
        std::vector<bool> decided(static_cast<size_t>(h), false);
        for (int r = yu; r <= yl; ++r) {
            // When the left neighbour is ink or x is column 0, the left bound is x and the row
            // stays undecided. Otherwise the gap sits between x-1 and x and the row is decided.
            if (x == 0 || SplitInk(c, x - 1, r)) {
                L[r] = static_cast<int16_t>(x);
            } else {
                L[r] = static_cast<int16_t>(x - 1);
                R[r] = static_cast<int16_t>(x);
                decided[r] = true;
            }
        }
        for (const PointList* list : {c->upperTrace, c->lowerTrace})
            for (int k = 0; k < list->count; ++k) {
                const ContourPoint& q = list->items[k];
                if (q.y < yu || q.y > yl) continue;
                // A trace point at L or L+1 pins the row to a two-column gap L..L+1.
                if (q.x == L[q.y] || q.x == L[q.y] + 1) {
                    R[q.y] = static_cast<int16_t>(L[q.y] + 1);
                    decided[q.y] = true;
                }
            }
        for (int r = yu; r <= yl; ++r) {
            if (decided[r]) continue;
            // An undecided row starts from the previous row's bounds (x, x+1 on the first row). A
            // bound standing on full ink slides inward across full ink; one on blank slides
            // outward to ink. Bounds that meet or cross fall back to x, x+1.
            int a = r > yu ? L[r - 1] : x, b = r > yu ? R[r - 1] : x + 1;
            if (Full(c, a, r)) {
                while (a < w - 1 && Full(c, a + 1, r)) ++a;
            } else {
                while (a > 0 && !SplitInk(c, a, r)) --a;
            }
            if (Full(c, b, r)) {
                while (b > 0 && Full(c, b - 1, r)) --b;
            } else {
                while (b < w - 1 && !SplitInk(c, b, r)) ++b;
            }
            if (a >= b) {
                a = x;
                b = x + 1;
            }
            L[r] = static_cast<int16_t>(a);
            R[r] = static_cast<int16_t>(b);
        }
        CountTouches(c, path, yu, yl);
        // A single-row vertical cut counts as one crossing whatever its touches.
        if (yu == yl) path->crossings = 1;
    } else if (yl - yu >= kSteepRows) {
        for (int r = yu; r <= yl; ++r) SteepRow(c, LineColumn(xu, yu, xl, yl, r), r, &L[r], &R[r]);
        CountTouches(c, path, yu, yl);
    } else {
        // A short slant starts each row as the single column x. When the left neighbour is blank,
        // the left bound walks left over blank to ink; otherwise, when the right neighbour is
        // blank, the right bound walks right. With both neighbours ink the gap stays one column.
        for (int r = yu; r <= yl; ++r) {
            const int x = LineColumn(xu, yu, xl, yl, r);
            int a = x, b = x;
            if (x >= 1 && !SplitInk(c, x - 1, r)) {
                a = x - 1;
                while (a > 0 && !SplitInk(c, a, r)) --a;
            } else if (!SplitInk(c, x + 1, r)) {
                b = std::min(x + 1, w - 1);
                while (b < w - 1 && !SplitInk(c, b, r)) ++b;
            }
            L[r] = static_cast<int16_t>(a);
            R[r] = static_cast<int16_t>(b);
        }
        CountTouches(c, path, yu, yl);
    }
    // The continuation needs the cut rows in top-to-bottom order, since yl may lie above yu.
    const int top = std::min(yu, yl), bottom = std::max(yu, yl);
    if (path->flags & kPathProtected)
        ContinueProtected(c, path, top, bottom);
    else
        ContinuePlain(c, path, top, bottom, false, nullptr);

    for (int r = 0; r < h; ++r)
        if (R[r] < L[r]) return 0;
    // minRight and maxLeft cover every row. hz and vz cover only rows at or below a known, nonzero
    // x line, or every row when the x line is unknown. Untouched rows (-1, w) add nothing.
    int minRight = INT_MAX, maxLeft = INT_MIN, hz = w, vz = -1;
    const LineHypothesis& z = s->word.lineHypothesis;
    const int o = StripOffset(s) + c->top;
    for (int r = 0; r < h; ++r) {
        minRight = std::min<int>(minRight, R[r]);
        maxLeft = std::max<int>(maxLeft, L[r]);
        const bool counts = z.xLine == kLineUnknown || (z.xLine != 0 && scale * r + o >= z.xLine);
        if (counts) {
            hz = std::min<int>(hz, R[r]);
            vz = std::max<int>(vz, L[r]);
        }
    }
    path->minRight = static_cast<int16_t>(minRight);
    path->maxLeft = static_cast<int16_t>(maxLeft);
    // Only the re-read pass without the second-pass flag goes on to the span limits.
    if (!s->call.rereadFlag || s->word.secondPassFlag) return 1;

    const bool aKnown = z.base != kLineUnknown && z.xLine != kLineUnknown;
    const bool bKnown = z.base != kLineUnknown && z.ascender != kLineUnknown;
    // A is the x-height and B5 the ascender-to-base height, both counting end rows.
    const int A = z.base - z.xLine + 1, B5 = z.base - z.ascender + 1;
    // P is the scaled cut height. C is how far the largest left bound reaches right of the
    // rightmost end column, and Cl is how far the smallest right bound lies left of the leftmost
    // end column.
    const int P = scale * (yl - yu + 1);
    const int C = scale * (vz - std::max(xu, xl) + 1);
    const int Cl = scale * (std::min(xu, xl) - hz + 1);
    const int xSpan = (A + 3) / kXHeightShare, xTight = (A + 3) / kXHeightTightShare;
    const int bSpan = (B5 + 5) / kBodyShare, bTight = (B5 + 3) / kBodyTightShare;
    // For example, with A = 20, xSpan = 5 and xTight = 3. At scale 1 a cut 8 rows tall with C = 4
    // fails, since the cut exceeds xSpan and C exceeds xTight.
    if (aKnown && (xSpan < C || (xSpan < P && xTight < C))) return 0;
    const bool aOk = !aKnown || (xSpan >= Cl && (xSpan >= P || xTight >= Cl));
    const bool bOk = !bKnown || (bSpan >= C && (bSpan >= P || bTight >= C) && bSpan >= Cl &&
                                 (bSpan >= P || bTight >= Cl));
    return aOk && bOk ? 1 : 0;
}

namespace {

// Ink bounding box of one piece; x0 = w and y0 = -1 mark an empty piece.
struct CutBox {
    int x0, y0, x1, y1;
    int first;  // first piece in the box
};
int CutBoxWidth(const CutBox& b) { return b.x1 - b.x0 + 1; }
int CutBoxHeight(const CutBox& b) { return b.y1 - b.y0 + 1; }
// Union of two boxes; `first` keeps the lower piece index.
void Widen(CutBox* a, const CutBox& b) {
    a->x0 = std::min(a->x0, b.x0);
    a->y0 = std::min(a->y0, b.y0);
    a->x1 = std::max(a->x1, b.x1);
    a->y1 = std::max(a->y1, b.y1);
    a->first = std::min(a->first, b.first);
}

// Pieces side by side, left before right.
bool SlightOverlap(const CutBox& left, const CutBox& right) {
    // The overlap is negative when a gap separates the pieces. For example, widths 10 and 5 allow
    // an overlap of up to 3*5/5 = 3 columns.
    const int overlap = left.x1 - right.x0 + 1;
    return kOverlapFifths * std::min(CutBoxWidth(left), CutBoxWidth(right)) / 5 >= overlap;
}
// For example, a right piece 4 wide whose x0 lies 6 past the left piece's x0 lets the left piece
// end up to 6*3/2 = 9 columns past the right one.
bool LeftEndsNearRight(const CutBox& left, const CutBox& right) {
    return std::max(CutBoxWidth(right), right.x0 - left.x0) * kReachHalves / 2 >=
           left.x1 - right.x1;
}
bool Stroke(const CutBox& b) { return CutBoxHeight(b) > kStrokeWidths * CutBoxWidth(b); }

}  // namespace

// Piece k runs on each row from cut k-1's right bound to cut k's left bound, both inclusive; piece
// 0 starts at column 0 and piece n ends at w-1. A left-to-right pass then merges pieces across
// rejected cuts, and a right-to-left pass checks the surviving boxes again.
void CheckSplitPieces(GlyphCandidate* c) {
    PtrVector* paths = c->splitPaths;
    if (paths == nullptr || paths->count == 0) return;
    const int n = paths->count, w = BoxWidth(c), h = BoxHeight(c);
    // n cuts give n+1 pieces. If allocation fails, nothing changes.
    auto* boxes = static_cast<CutBox*>(std::calloc(n + 1, sizeof(CutBox)));
    auto* kept = static_cast<CutBox*>(std::calloc(n + 1, sizeof(CutBox)));
    if (boxes == nullptr || kept == nullptr) {
        std::free(boxes);
        std::free(kept);
        return;
    }
    for (int k = 0; k <= n; ++k) {
        CutBox b{w, -1, -1, -1, k};
        for (int r = 0; r < h; ++r) {
            const int from = k == 0 ? 0 : PathAt(paths, k - 1)->rightCols[r];
            const int to = k == n ? w - 1 : PathAt(paths, k)->leftCols[r];
            for (int x = std::max(from, 0); x <= std::min(to, w - 1); ++x) {
                if (!SplitInk(c, x, r)) continue;
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                // Rows run upward in index, so y0 takes the first ink row and y1 the last.
                if (b.y0 < 0) b.y0 = r;
                b.y1 = r;
            }
        }
        boxes[k] = b;
    }
    auto reject = [&](int k) { PathAt(paths, k)->flags |= kPathRejected; };
    auto isProtected = [&](int k) { return (PathAt(paths, k)->flags & kPathProtected) != 0; };
    int keptCount = 0;
    // R is the merged box of the pieces left of the current cut.
    CutBox R = boxes[0];
    for (int k = 1; k <= n; ++k) {
        const CutBox& P = boxes[k];
        // An empty piece rejects the cut before it, and the next cut's rows narrow to those both
        // cuts share.
        if (P.y0 < 0) {
            reject(k - 1);
            if (k < n) {
                SplitPath* a = PathAt(paths, k - 1);
                SplitPath* b = PathAt(paths, k);
                b->topRow = std::max(a->topRow, b->topRow);
                b->bottomRow = std::min(a->bottomRow, b->bottomRow);
            }
            continue;
        }
        // While every piece so far is empty, the cut before this piece is not judged.
        if (R.y0 < 0) {  // nothing left of this piece yet
            R = P;
            continue;
        }
        const bool keep =
            ((SlightOverlap(R, P) || Stroke(P)) && LeftEndsNearRight(R, P)) || isProtected(k - 1);
        if (keep) {
            kept[keptCount++] = R;
            R = P;
        } else {
            reject(k - 1);
            Widen(&R, P);
        }
    }
    if (R.y0 >= 0) kept[keptCount++] = R;
    // The right-to-left pass merges from the right. pk is the nearest unrejected cut before the
    // run's first piece, which is the cut between B and the run.
    if (keptCount >= 2) {
        CutBox run = kept[keptCount - 1];
        for (int i = keptCount - 2; i >= 0; --i) {
            const CutBox& B = kept[i];
            int pk = run.first - 1;
            while (pk >= 0 && (PathAt(paths, pk)->flags & kPathRejected)) --pk;
            // When no unrejected cut remains to the left, the pass ends.
            if (pk < 0) break;
            const int t = CutBoxHeight(run);
            // A run also counts as narrow when its height exceeds twice its width plus one and
            // reaches four fifths of the box height.
            const bool narrow = SlightOverlap(B, run) || Stroke(run) ||
                                (t > 2 * CutBoxWidth(run) + 1 && t >= kTallFifths * h / 5);
            const bool keep = (narrow && LeftEndsNearRight(B, run)) || isProtected(pk);
            if (keep) {
                run = B;
            } else {
                reject(pk);
                Widen(&run, B);
            }
        }
    }
    std::free(boxes);
    std::free(kept);
}

}  // namespace glyphcore
