// Split path records and lists, and the word assembly around the path search:
// component candidates built from their runs, the paths of a word's
// components gathered in the word's own candidate (with a gap path between
// neighbouring components), and the line zones refined by confident glyphs.
//
// A path keeps, for every row, the last column of the part left of it and the
// first column of the part right of it; the list is kept left to right by the
// start point's index on the upper trace.
#include "glyphcore_latin/touching/split_paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "glyphcore_latin/words/zones.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// The word candidate is built one component at a time. PaintComponentRuns or CopyComponentRuns
// fills a component's bitmap, FindRowInkExtents gives its per-row ink, and
// MergeCandidateSplitPaths then folds its paths into the word candidate. The merges share the word
// candidate's rightInk array, which holds the rightmost ink reached so far in each row. Later
// paths use it as their left side, and it is updated last. Each path record owns its two row
// arrays, which FreeProfilePair frees, and each list frees its records. UpdateLineZones only
// adjusts the word's line hypothesis from one recognised glyph.
constexpr int kCloseToBase = 2;

// Recomputes minRight and maxLeft over n rows.
void UpdatePathExtremes(SplitPath* p, int n) {
    int lo = INT16_MAX, hi = INT16_MIN;
    for (int r = 0; r < n; ++r) {
        lo = std::min<int>(lo, p->rightCols[r]);
        hi = std::max<int>(hi, p->leftCols[r]);
    }
    p->minRight = static_cast<int16_t>(lo);
    p->maxLeft = static_cast<int16_t>(hi);
}

// Component end points (upper start, upper end, lower start, lower end) from
// its extreme points, relative to its box, as trace pair 0.
void TakeComponentEndPoints(GlyphCandidate* c, const WordComponent* comp) {
    // extremes: left column with its first and last row, right column alike.
    static constexpr int kOrder[4] = {0, 2, 1, 3};  // endPoint -> extreme point
    // kOrder makes upper start the left column's first row, upper end the right column's first
    // row, lower start the left column's last row, and lower end the right column's last row.
    for (int k = 0; k < 4; ++k) {
        const int e = kOrder[k];
        c->endPoints[k][0][0] = static_cast<int16_t>(comp->extremes[2 * e] - comp->left);
        c->endPoints[k][0][1] = static_cast<int16_t>(comp->extremes[2 * e + 1] - comp->top);
    }
    c->tracePairs = 1;
}

// Clips each run of comp to c's box and calls write with the image row, the box row, and the first
// and last box columns; x0 and x1 may come in either order, and runs outside the box are skipped.
template <typename WriteRun>
void ForEachRun(const GlyphCandidate* c, const WordComponent* comp, WriteRun write) {
    const int w = BoxWidth(c), h = BoxHeight(c);
    for (int i = 0; i < comp->runs.count; ++i) {
        const auto* r = static_cast<const InkRun*>(comp->runs.items[i]);
        const int y = r->row - c->top;
        const int a = std::max(std::min(r->x0, r->x1) - c->left, 0);
        const int b = std::min(std::max(r->x0, r->x1) - c->left, w - 1);
        if (y < 0 || y >= h || a > b) continue;
        write(r->row, y, a, b);
    }
}

}  // namespace

// Allocates n-entry column arrays (at least one entry, so n = 0 still succeeds) and clears the
// flags and counters, leaving other fields unset; on failure both arrays are freed and nulled and
// 0 is returned.
int InitProfilePair(int n, SplitPath* path) {
    path->leftCols = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * std::max(n, 1)));
    path->rightCols = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * std::max(n, 1)));
    if (path->leftCols == nullptr || path->rightCols == nullptr) {
        std::free(path->leftCols);
        std::free(path->rightCols);
        path->leftCols = path->rightCols = nullptr;
        return 0;
    }
    path->flags = 0;
    path->touchRows = path->longestTouch = path->crossings = 0;
    return 1;
}

// Frees the record along with its arrays; null is ignored.
void FreeProfilePair(SplitPath* path) {
    if (path == nullptr) return;
    std::free(path->leftCols);
    std::free(path->rightCols);
    std::free(path);
}

SplitPath* NewSplitPath(int n) {
    return NewRecord<SplitPath>([n](SplitPath* p) { return InitProfilePair(n, p) != 0; });
}

void ClearSplitPaths(PtrVector* paths) { ClearOwnedItems(paths, FreeProfilePair); }

void FreeSplitPaths(PtrVector* paths) { FreeOwnedVector(paths, FreeProfilePair); }

void ClearCandidateArray(PtrVector* candidates) { ClearOwnedItems(candidates, FreeGlyphCandidate); }

void FreeCandidateArray(PtrVector* candidates) { FreeOwnedVector(candidates, FreeGlyphCandidate); }

void ClearCandidateArrays(PtrVector* arrays) { ClearOwnedItems(arrays, FreeCandidateArray); }

// Places p after every path whose upper index is equal or smaller, then corrects against the two
// neighbours where paths cross. With upper indices 5 and 9 and p at upper 7, lower 20: if the path
// at 5 has lower 30, the lower gap 10 outweighs the upper gap 2, so p goes before it. Returns the
// index, -1 on a failed insert, or PtrVectorPush's result when appended.
int InsertSplitPathSorted(PtrVector* paths, SplitPath* p) {
    int a = 0;
    while (a < paths->count && PathAt(paths, a)->upperIndex <= p->upperIndex) ++a;
    int at = a;
    bool decided = false;
    if (a > 0) {
        const SplitPath* q = PathAt(paths, a - 1);
        // With the same start as the previous path, the smaller lower index goes first.
        if (q->upperIndex == p->upperIndex) {
            if (p->lowerIndex < q->lowerIndex) {
                at = a - 1;
                decided = true;
            }
        } else if (q->lowerIndex > p->lowerIndex && std::abs(q->lowerIndex - p->lowerIndex) >=
                                                        std::abs(q->upperIndex - p->upperIndex)) {
            at = a - 1;
            decided = true;
        }
    }
    // When the following path crosses p (lower and upper order disagree) and the larger difference
    // is at the lower end, p goes after it.
    if (!decided && a < paths->count) {
        const SplitPath* r = PathAt(paths, a);
        const bool lowerBefore = r->lowerIndex < p->lowerIndex;
        const bool upperBefore = r->upperIndex < p->upperIndex;
        if (lowerBefore != upperBefore &&
            std::abs(r->lowerIndex - p->lowerIndex) >= std::abs(r->upperIndex - p->upperIndex))
            at = a + 1;
    }
    if (at < paths->count) return PtrVectorInsert(at, paths, p) ? at : -1;
    return PtrVectorPush(paths, p);
}

// Gives per row the first and last ink columns relative to the box, with w and -1 for an empty
// row; earlier arrays are freed first, and on failure both are null and 0 is returned.
int FindRowInkExtents(GlyphCandidate* c) {
    const int w = BoxWidth(c), h = BoxHeight(c);
    std::free(c->leftInk);
    std::free(c->rightInk);
    c->rightInk = nullptr;
    c->leftInk = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * std::max(h, 1)));
    if (c->leftInk == nullptr) return 0;
    c->rightInk = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * std::max(h, 1)));
    if (c->rightInk == nullptr) {
        std::free(c->leftInk);
        c->leftInk = nullptr;
        return 0;
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = c->bitmap + static_cast<size_t>(y) * c->stride;
        int first = w, last = -1;
        for (int x = 0; x < w; ++x)
            if (row[x] == kInk) {
                if (first == w) first = x;
                last = x;
            }
        c->leftInk[y] = static_cast<int16_t>(first);
        c->rightInk[y] = static_cast<int16_t>(last);
    }
    return 1;
}

void PaintComponentRuns(GlyphCandidate* c, const WordComponent* comp) {
    ForEachRun(c, comp, [&](int, int y, int a, int b) {
        std::memset(c->bitmap + static_cast<size_t>(y) * c->stride + a, kInk,
                    static_cast<size_t>(b - a + 1));
    });
    TakeComponentEndPoints(c, comp);
}

// Copies the word image's grey values under each run; rows at or past the image height are left
// untouched.
void CopyComponentRuns(GlyphCandidate* c, const WordComponent* comp, const LatinState* s) {
    ForEachRun(c, comp, [&](int row, int y, int a, int b) {
        if (row >= s->word.binding.height) return;
        std::memcpy(c->bitmap + static_cast<size_t>(y) * c->stride + a,
                    s->word.binding.image8 + static_cast<size_t>(row) * s->word.binding.stride +
                        c->left + a,
                    static_cast<size_t>(b - a + 1));
    });
    TakeComponentEndPoints(c, comp);
}

// Folds component cc into the word candidate wd, whose rows and columns are its own; cc's path
// columns are converted by subtracting wd->left. splitPathCount grows even when the merge stops
// early, and cc must already have its ink extents.
void MergeCandidateSplitPaths(LatinState* s, GlyphCandidate* wd, GlyphCandidate* cc) {
    const int wdRows = BoxHeight(wd), wdWidth = BoxWidth(wd);
    const int cRows = BoxHeight(cc), first = cc->top - wd->top;
    const PtrVector* own = cc->splitPaths;
    const int ownCount = own != nullptr ? own->count : 0;
    s->word.splitPathCount += ownCount;
    // Wd's row r lies in C's rows when inC(r); C's row is then r - first.
    auto inC = [&](int r) { return r >= first && r < first + cRows; };
    if (cc->leftInk == nullptr || cc->rightInk == nullptr) return;

    // For later components, earlier word paths may not reach past cc's leftmost ink, and cc's
    // paths may not start before the ink reached so far.
    if (wd->splitPaths != nullptr) {
        for (int i = 0; i < wd->splitPaths->count; ++i) {
            SplitPath* p = PathAt(wd->splitPaths, i);
            for (int r = std::max(first, 0); r < std::min(first + cRows, wdRows); ++r)
                p->rightCols[r] = static_cast<int16_t>(
                    std::min<int>(p->rightCols[r], cc->leftInk[r - first] - wd->left));
            UpdatePathExtremes(p, wdRows);
        }
        for (int i = 0; i < ownCount; ++i) {
            SplitPath* p = PathAt(own, i);
            for (int r = 0; r < cRows; ++r) {
                const int wr = r + first;
                if (wr < 0 || wr >= wdRows) continue;
                p->leftCols[r] = static_cast<int16_t>(
                    std::max<int>(p->leftCols[r], wd->rightInk[wr] + wd->left));
            }
            UpdatePathExtremes(p, cRows);
        }
        // Gap path between the ink so far and cc: on cc's rows its right side is cc's left ink,
        // elsewhere one column past cc; minRight is capped at the word width.
        SplitPath* gap = NewSplitPath(wdRows);
        if (gap == nullptr) return;
        for (int r = 0; r < wdRows; ++r) {
            gap->leftCols[r] = wd->rightInk[r];
            gap->rightCols[r] = static_cast<int16_t>(inC(r) ? cc->leftInk[r - first] - wd->left
                                                            : cc->right - wd->left + 1);
        }
        UpdatePathExtremes(gap, wdRows);
        gap->minRight = static_cast<int16_t>(std::min<int>(gap->minRight, wdWidth));
        gap->flags = kPathInGap;
        // A gap path has no trace ends, so its rows and indexes are 0.
        gap->topRow = gap->bottomRow = 0;
        gap->lowerIndex = gap->upperIndex = 0;
        if (PtrVectorPush(wd->splitPaths, gap) < 0) {
            FreeProfilePair(gap);
            return;
        }
    } else {
        // First component: an empty list, and rightInk reset to -1 since no ink lies to the left
        // yet.
        PtrVector* list = NewPtrVector();
        if (list == nullptr) return;
        std::free(wd->rightInk);
        wd->rightInk = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * wdRows));
        if (wd->rightInk == nullptr) {
            FreeSplitPaths(list);
            return;
        }
        std::fill(wd->rightInk, wd->rightInk + wdRows, static_cast<int16_t>(-1));
        wd->splitPaths = list;
    }

    // Copies cc's paths into wd's frame. On rows outside cc the left side is the reach so far (at
    // least just left of cc), and the right side is just past cc.
    for (int i = 0; i < ownCount; ++i) {
        const SplitPath* p = PathAt(own, i);
        SplitPath* t = NewSplitPath(wdRows);
        if (t == nullptr) break;
        for (int r = 0; r < wdRows; ++r) {
            if (inC(r)) {
                t->leftCols[r] = static_cast<int16_t>(p->leftCols[r - first] - wd->left);
                t->rightCols[r] = static_cast<int16_t>(p->rightCols[r - first] - wd->left);
            } else {
                t->leftCols[r] =
                    static_cast<int16_t>(std::max<int>(cc->left - wd->left - 1, wd->rightInk[r]));
                t->rightCols[r] = static_cast<int16_t>(cc->right - wd->left + 1);
            }
        }
        t->flags = p->flags;
        t->touchRows = p->touchRows;
        t->longestTouch = p->longestTouch;
        t->crossings = p->crossings;
        t->lowerIndex = p->lowerIndex;
        t->upperIndex = p->upperIndex;
        // Rows shift by cc's offset inside wd; trace indexes stay those of cc.
        t->topRow = static_cast<int16_t>(p->topRow + first);
        t->bottomRow = static_cast<int16_t>(p->bottomRow + first);
        UpdatePathExtremes(t, wdRows);
        if (PtrVectorPush(wd->splitPaths, t) < 0) {
            FreeProfilePair(t);
            break;
        }
    }

    // Updated only now, because the copies above need the reach before cc: cc's right ink on its
    // rows and the column left of cc elsewhere.
    for (int r = 0; r < wdRows; ++r) {
        const int reach = inC(r) ? cc->rightInk[r - first] - wd->left : cc->left - wd->left - 1;
        wd->rightInk[r] = static_cast<int16_t>(std::max<int>(wd->rightInk[r], reach));
    }
}

// Refines the word's line hypothesis from a confidently recognised glyph, in strip rows; a glyph
// with a top mark counts only once the mark is absorbed, and is then measured from the mark row.
void UpdateLineZones(LatinState* s, const GlyphCandidate* c) {
    const int code = c->codes[0] & 0xFF;
    const CharTables& t = s->engine.tables;
    const int o = StripOffset(s);
    int top = o + c->firstInkRow;
    const int bottom = o + c->lastInkRow;
    if (t.hasTopMark[code]) {
        if (!c->absorbed) return;
        top = o + c->markRow;
    }
    const int h = bottom - top + 1;
    // A glyph too far from its model, or in the 'l' shape group, changes nothing.
    if (c->distances[0] > kConfidentDistance || t.shapeGroup[code] == 'l') return;
    LineHypothesis& lh = s->word.lineHypothesis;
    auto shift = [](int32_t& line, int by) {
        if (line != kLineUnknown) line += by;
    };
    if (lh.base == kLineUnknown) {
        if (t.smallOnly[code]) {
            lh.xLine = top;
            lh.base = bottom;
        } else if (code == 'f' && (c->resultFlags[0] & kGlyphBar) == 0) {
            lh.ascender = top;
            lh.xLine = top + h / 3;
            lh.base = bottom;
        } else if (t.descenderOnly[code]) {
            lh.xLine = top;
            lh.descender = bottom;
            lh.base = bottom - h / 3;
        }
        return;
    }
    // Later glyphs count only when their bottom lies within 2 rows of the base.
    if (std::abs(bottom - lh.base) > kCloseToBase) return;
    // With only ascender and base known, a small glyph sets the x-line when its height is about
    // half to four fifths of d (for d = 30, h from 16 to 24); the base moves to the glyph bottom
    // and the ascender moves with it.
    if (lh.knownPairs == kPairAscBase && (t.zoneClasses[code] & kZoneSmall)) {
        const int d = lh.base - lh.ascender;
        if (5 * h < 4 * d + 4 && 2 * h > d + 1) {
            shift(lh.ascender, bottom - lh.base);
            lh.xLine = top;
            lh.base = bottom;
            lh.knownPairs = kPairAscBase | kPairXBase;
        }
    } else if (lh.knownPairs == kPairXBase && (t.zoneClasses[code] & kZoneTall) && code != 't') {
        const int d = lh.base - lh.xLine;
        if (3 * h > 4 * d + 4) {
            shift(lh.xLine, bottom - lh.base);
            lh.ascender = top;
            lh.base = bottom;
            lh.knownPairs = kPairAscBase | kPairXBase;
        }
    }
}

}  // namespace glyphcore
