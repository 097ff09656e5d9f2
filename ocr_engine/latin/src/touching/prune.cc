// Split path pruning and the reduced-scale analysis. Neighbouring paths are
// compared in pairs: duplicates go, two paths that close a narrow inkless
// strip keep the shorter, two half-marked paths around an inked strip are
// combined into one, and an open cut (a free column over the whole height)
// beats a closed one. Between two vertical strokes only the path nearest the
// middle of the gap is kept. Tall components are analysed at a reduced size
// and their paths brought back to full size afterwards.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "glyphcore_latin/touching/split_paths.h"
#include "glyphcore_latin/words/zones.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// PruneSplitPaths walks the path list once, comparing each path only with the one after it. Losers
// are marked with kPathRejected and left in the list, so later stages must skip flagged entries.
// Before that walk it may call FlagOverlappingPaths, which finds stroke gaps from per-column sums
// and applies the same flag. The reduced analysis works in a fixed order. ReduceCandidate builds a
// shrunken copy in a caller's buffer, and ExpandReducedSplitPaths later replaces the full
// candidate's path list with the copy's paths, scaled back up.
constexpr int32_t kNoPassFlags = -2;
constexpr int32_t kPassKeepsOverlaps = 0x04;

bool Rejected(const SplitPath* p) { return (p->flags & kPathRejected) != 0; }
void Reject(SplitPath* p) { p->flags |= kPathRejected; }
int PathRowSpan(const SplitPath* p) { return p->bottomRow - p->topRow + 1; }

// Two paths match only when their extremes and all h left and right columns are equal.
bool SameColumns(const SplitPath* a, const SplitPath* b, int h) {
    if (a->minRight != b->minRight || a->maxLeft != b->maxLeft) return false;
    return std::memcmp(a->leftCols, b->leftCols, sizeof(int16_t) * h) == 0 &&
           std::memcmp(a->rightCols, b->rightCols, sizeof(int16_t) * h) == 0;
}

}  // namespace

void PruneSplitPaths(GlyphCandidate* c, const ColumnEdge* columns, int scale, LatinState* s) {
    PtrVector* paths = c->splitPaths;
    if (paths == nullptr || paths->count < 2) return;
    // The overlap check runs unless the pass flags are unset (-2) or carry 0x04.
    if (s->line.passFlags != kNoPassFlags && !(s->line.passFlags & kPassKeepsOverlaps))
        FlagOverlappingPaths(scale, s, c, columns);
    const int h = BoxHeight(c);
    const LineHypothesis& z = s->word.lineHypothesis;
    for (int n = 0; n < paths->count; ++n) {
        SplitPath* P = PathAt(paths, n);
        // A path that touches ink over more full-size rows than the x-height is rejected; with
        // scale 2 and an x-height of 20, a longestTouch of 11 is too many and 10 is not.
        if (z.base != kLineUnknown && scale * P->longestTouch > z.base - z.xLine + 1) {
            Reject(P);
            continue;
        }
        // The last path has no successor to compare with.
        if (n + 1 >= paths->count) break;
        SplitPath* Q = PathAt(paths, n + 1);
        if (Rejected(P) || Rejected(Q)) continue;
        // Of two identical neighbours the earlier one goes.
        if (SameColumns(P, Q, h)) {
            Reject(P);
            continue;
        }
        // An upper-marked path and a lower-marked path can be combined from the upper end of one
        // and the lower end of the other.
        int combinedUpper = -1, combinedLower = -1;
        if ((P->flags & kPathUpperMark) && (Q->flags & kPathLowerMark)) {
            combinedUpper = P->upperIndex;
            combinedLower = Q->lowerIndex;
        } else if ((Q->flags & kPathUpperMark) && (P->flags & kPathLowerMark)) {
            combinedUpper = Q->upperIndex;
            combinedLower = P->lowerIndex;
        }
        // Bounding box of the ink in the strip between P's right side and Q's left side, row by
        // row.
        int minX = INT_MAX, maxX = INT_MIN, firstRow = -1, lastRow = -1;
        for (int r = 0; r < h; ++r)
            for (int x = std::max<int>(P->rightCols[r], 0); x <= Q->leftCols[r]; ++x)
                if (SplitInk(c, x, r)) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    if (firstRow < 0) firstRow = r;
                    lastRow = r;
                }
        const bool inked = firstRow >= 0;
        // Ink in the strip wider than a tenth of the height marks a real part between them, so
        // both paths stay.
        if (inked && maxX - minX > h / 10) continue;
        const int hP = PathRowSpan(P), hQ = PathRowSpan(Q);
        // An inkless strip narrower than the shorter path keeps only the shorter path: hP = 20, hQ
        // = 12 and a gap of 4 give 2 * 4 + 2 = 10 < 12, so P goes; equal heights also reject P.
        if (!inked && 2 * (Q->maxLeft - P->minRight) + 2 < std::min(hP, hQ)) {
            Reject(hP >= hQ ? P : Q);
            continue;
        }
        const int span = std::max(P->bottomRow, Q->bottomRow) - std::min(P->topRow, Q->topRow) + 1;
        const int inkRows = inked ? lastRow - firstRow + 1 : 0;
        // Ink over 1.2 times the pair's combined row span, or over twice the shorter path's rows,
        // ends the comparison; only a small ink strip (width and height within a tenth of the box
        // height) leads to the combined path.
        if (inkRows >= 1.2 * span || inkRows >= 2 * std::min(hP, hQ)) {
            if (combinedUpper >= 0 && inkRows - 1 <= h / 10 && maxX - minX <= inkRows - 1) {
                P->upperIndex = static_cast<int16_t>(combinedUpper);
                P->lowerIndex = static_cast<int16_t>(combinedLower);
                P->topRow = c->upperTrace->items[combinedUpper].y;
                P->bottomRow = c->lowerTrace->items[combinedLower].y;
                P->flags = kPathBothMarks;
                // The rebuilt P gets its ends classified and is traced again; if tracing succeeds
                // it replaces Q, otherwise P itself goes.
                ClassifySplitPathEnds(s, c, P, scale);
                if (TraceSplitPath(c, P, scale, s))
                    Reject(Q);
                else
                    Reject(P);
            }
            continue;
        }
        // Open means minRight > maxLeft, so some column is free over the path's whole height.
        const bool openP = P->minRight - P->maxLeft - 1 >= 0;
        const bool openQ = Q->minRight - Q->maxLeft - 1 >= 0;
        // An open path wins against a taller closed one; the closed one wins only if it is
        // shorter, crosses once, and the open one crosses more than once. Equal heights keep both.
        if (openP && !openQ) {
            if (hQ > hP)
                Reject(Q);
            else if (hQ < hP && P->crossings > 1 && Q->crossings == 1)
                Reject(P);
        } else if (openQ && !openP) {
            if (hP > hQ)
                Reject(P);
            else if (hP < hQ && Q->crossings > 1 && P->crossings == 1)
                Reject(Q);
        } else {
            // When both are open or both closed, a lone concave end is rejected; two or none keep
            // both.
            const bool cP = (P->flags & kPathConcaveEnd) != 0,
                       cQ = (Q->flags & kPathConcaveEnd) != 0;
            if (cP != cQ) Reject(cP ? P : Q);
        }
    }
}

void FlagOverlappingPaths(int scale, LatinState* s, GlyphCandidate* c, const ColumnEdge* columns) {
    PtrVector* paths = c->splitPaths;
    if (paths == nullptr || paths->count == 0 || c->upperTrace == nullptr) return;
    const LineHypothesis& z = s->word.lineHypothesis;
    // d is the smallest column sum that counts, in path scale: half the x-height, a third of the
    // ascender height, a third of the inked rows, or a third of the box height, whichever data
    // exists first. For base - xLine + 1 = 20 and scale 2, d = 5.
    int d;
    if (z.base != kLineUnknown && z.xLine != kLineUnknown)
        d = (z.base - z.xLine + 1) / (2 * scale);
    else if (z.base != kLineUnknown && z.ascender != kLineUnknown)
        d = (z.base - z.ascender + 1) / (3 * scale);
    else if (c->firstInkRow >= 0)
        d = (c->lastInkRow - c->firstInkRow + 1) / 3;
    else
        d = BoxHeight(c) / 3;  // ink rows not measured: the box height
    const int w = BoxWidth(c);
    const PointList* up = c->upperTrace;
    // Index of the first upper trace point in column x, or -1.
    auto firstInColumn = [&](int x) {
        for (int k = 0; k < up->count; ++k)
            if (up->items[k].x == x) return k;
        return -1;
    };
    int e = -1;
    for (int g = 0; g < w; ++g) {
        const int sum = columns[g].sum;
        // Columns whose sum is too small are ignored; for d = 5 that is every sum from -4 to 4.
        if (std::abs(sum) + 1 <= d) continue;
        // A strong negative column opens a gap at e, the latest one winning, and a strong positive
        // one closes it at g.
        if (sum < 0) {
            e = g;
            continue;
        }
        if (sum <= 0 || e < 0) continue;
        // Does the top of the gap sag too deep?
        const int a = firstInColumn(e), b = firstInColumn(g);
        if (a >= 0 && b >= 0) {
            int l = INT_MAX, firstFlat = -1, m = INT_MIN;
            for (int k = std::min(a, b); k <= std::max(a, b); ++k) {
                const ContourPoint& p = up->items[k];
                if (p.x == e || k == 0 || k + 1 >= up->count) continue;
                if (up->items[k - 1].y >= p.y && p.y >= up->items[k + 1].y) {
                    l = std::min<int>(l, p.y);
                    if (firstFlat < 0) firstFlat = k;
                }
            }
            if (firstFlat >= 0)
                for (int k = firstFlat + 1; k <= std::max(a, b); ++k) {
                    const ContourPoint& p = up->items[k];
                    if (p.x > e + 1 && p.x < g - 1) m = std::max<int>(m, p.y);
                }
            if (l != INT_MAX && m != INT_MIN && m - l > d / 2) {
                e = -1;
                continue;
            }
        }
        // A path takes part when it lies in the gap (maxLeft >= e, minRight <= g) and ends below
        // the smaller of the two column bottoms; it is within when it also stays inside columns
        // e..g on both sides. Distance is its nearer side's distance from the gap's middle.
        const int mid = (e + g) / 2;
        const int bottom = std::min(columns[e].bottom, columns[g].bottom);
        auto takesPart = [&](const SplitPath* p) {
            return p->maxLeft >= e && p->minRight <= g && p->bottomRow > bottom;
        };
        auto within = [&](const SplitPath* p) {
            return takesPart(p) && p->maxLeft <= g && p->minRight >= e;
        };
        auto distance = [&](const SplitPath* p) {
            return std::min(std::abs(p->minRight - mid), std::abs(p->maxLeft - mid));
        };
        // Groups consecutive paths in the gap around a holder, the best so far. A holder that is
        // within rejects followers that are not within or lie strictly farther from the middle, so
        // ties keep both; a follower that is within replaces a holder that is not.
        int k = 0;
        while (k < paths->count - 1) {
            SplitPath* holder = PathAt(paths, k);
            if (!takesPart(holder)) {
                ++k;
                continue;
            }
            int t = k + 1;
            for (; t < paths->count; ++t) {
                SplitPath* f = PathAt(paths, t);
                if (f->maxLeft < e || f->minRight > g) break;
                if (!takesPart(f)) continue;
                if (within(holder)) {
                    if (!within(f) || distance(holder) < distance(f)) Reject(f);
                } else if (within(f)) {
                    Reject(holder);
                    holder = f;
                }
            }
            // Continues after the group, and k always advances.
            k = std::max(t, k + 1);
        }
        // Each gap is used once; the next one needs a new strong negative column.
        e = -1;
    }
}

// Shrinks src by m into dst, where buffer is caller-owned and holds at least ceil(W/m)·ceil(H/m)
// bytes. A reduced pixel is ink when any pixel of its m×m block is; for W = 45 and m = 4 the width
// is 12. Returns 0 on a null argument or m < 1.
int ReduceCandidate(const GlyphCandidate* src, GlyphCandidate* dst, int m, uint8_t* buffer) {
    if (src == nullptr || dst == nullptr || buffer == nullptr || m < 1) return 0;
    const int W = BoxWidth(src), H = BoxHeight(src);
    const int w = (W + m - 1) / m, h = (H + m - 1) / m;
    // dst's own bitmap is released; buffer is marked as not owned, so dst does not free it.
    if (dst->ownsBitmap) std::free(dst->bitmap);
    dst->bitmap = buffer;
    dst->ownsBitmap = 0;
    dst->tracePairs = 1;
    // Only trace pair 0's end points are scaled, with truncation.
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 2; ++v)
            dst->endPoints[k][0][v] = static_cast<int16_t>(src->endPoints[k][0][v] / m);
    dst->left = dst->top = 0;
    dst->right = static_cast<int16_t>(w - 1);
    dst->bottom = static_cast<int16_t>(h - 1);
    dst->stride = static_cast<int16_t>(w);
    std::memset(buffer, 0, static_cast<size_t>(w) * h);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (src->bitmap[static_cast<size_t>(y) * src->stride + x] == kInk)
                buffer[static_cast<size_t>(y / m) * w + x / m] = kInk;
    return 1;
}

// F's row ink extents are turned into absolute columns; empty rows keep first = width and last =
// -1, shifted likewise.
int ExpandReducedSplitPaths(GlyphCandidate* F, const GlyphCandidate* R, int m) {
    if (!FindRowInkExtents(F)) return 0;
    const int H = BoxHeight(F), fw = BoxWidth(F), rw = BoxWidth(R), rh = BoxHeight(R);
    for (int r = 0; r < H; ++r) {
        F->leftInk[r] = static_cast<int16_t>(F->leftInk[r] + F->left);
        F->rightInk[r] = static_cast<int16_t>(F->rightInk[r] + F->left);
    }
    // Without reduced paths, F keeps its list as it is.
    if (R->splitPaths == nullptr) return 1;
    auto* list = static_cast<PtrVector*>(std::calloc(1, sizeof(PtrVector)));
    if (list == nullptr) return 0;
    list->growStep = kPathSlots;
    list->items = static_cast<void**>(std::calloc(kPathSlots, sizeof(void*)));
    if (list->items == nullptr) {
        std::free(list);
        return 0;
    }
    list->capacity = kPathSlots;
    // F's paths are replaced only once the new list exists, so an allocation failure leaves them
    // in place.
    FreeSplitPaths(F->splitPaths);
    F->splitPaths = list;
    auto fullInk = [&](int x, int y) {
        const int bx = x - F->left;
        return bx >= 0 && bx < fw && F->bitmap[static_cast<size_t>(y) * F->stride + bx] == kInk;
    };
    auto reducedInk = [&](int x, int y) {
        return x >= 0 && x < rw && y >= 0 && y < rh &&
               R->bitmap[static_cast<size_t>(y) * R->stride + x] != 0;
    };
    for (int i = 0; i < R->splitPaths->count; ++i) {
        const SplitPath* rp = PathAt(R->splitPaths, i);
        SplitPath* p = NewSplitPath(H);
        if (p == nullptr) break;
        int lo = INT_MAX, hi = INT_MIN;
        for (int j = 0; j < H; ++j) {
            // Full row j reads reduced row j / m, clamped to the last reduced row.
            const int l = std::min(j / m, rh - 1);
            const int rl = rp->leftCols[l] - R->left, rr = rp->rightCols[l] - R->left;
            int left = -1;
            // A reduced left column rl becomes m·rl; on a reduced ink pixel, left moves over up to
            // m-1 ink pixels of row j so it ends on the block's last ink column. With m = 3 and rl
            // = 4, left starts at F->left + 12 and may reach F->left + 14.
            if (rl != -1) {
                left = F->left + m * rl;
                if (reducedInk(rl, l))
                    for (int k = 0; k < m - 1 && left < F->right && fullInk(left + 1, j); ++k)
                        ++left;
            }
            int right = F->left + m * rr;
            // The right side starts at m·rr and, on a reduced ink pixel, skips up to m non-ink
            // pixels to reach the first ink column.
            if (rr >= 0 && rr < rw && reducedInk(rr, l))
                for (int k = 0; k < m && right < F->right && !fullInk(right, j); ++k) ++right;
            p->leftCols[j] = static_cast<int16_t>(left);
            p->rightCols[j] = static_cast<int16_t>(right);
            lo = std::min(lo, right);
            hi = std::max(hi, left);
        }
        p->flags = rp->flags;
        p->minRight = static_cast<int16_t>(lo);
        p->maxLeft = static_cast<int16_t>(hi);
        // The trace indexes belong to the reduced outline; the rows are scaled.
        p->upperIndex = rp->upperIndex;
        p->lowerIndex = rp->lowerIndex;
        p->topRow = static_cast<int16_t>(std::min(rp->topRow * m, H - 1));
        p->bottomRow = static_cast<int16_t>(std::min(rp->bottomRow * m, H - 1));
        // On a failed push the new path is freed and the remaining reduced paths are dropped, but
        // the result is still 1.
        if (PtrVectorPush(list, p) < 0) {
            FreeProfilePair(p);
            break;
        }
    }
    return 1;
}

}  // namespace glyphcore
