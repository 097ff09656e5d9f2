// Touching-glyph analysis entries and the outline tracer. The outline of a
// candidate is followed twice between its left and right end points: along the
// bottom (the lower trace) and along the top (the upper trace), stepping from
// boundary pixel to boundary pixel with a fixed order of preferred turns. Each
// trace point then gets its partner across the ink in its column (the above
// and below lists), which the cut-point marking and the path search read.
//
// A direction mask per pixel lets a trace cross a pixel again in a new
// direction while preferring fresh steps, so a trace cannot cycle without
// filling its bounded list.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "glyphcore_latin/touching/split_paths.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

constexpr int kLowerFirstDirection = 6;
constexpr int kUpperFirstDirection = 2;
constexpr int kTurnCount = 8;
constexpr int kLowerTurns[kTurnCount] = {2, 1, 0, -1, -2, 3, -3, 4};
constexpr int kUpperTurns[kTurnCount] = {-2, -1, 0, 1, 2, -3, 3, 4};
constexpr int kStepX[kDirections] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kStepY[kDirections] = {0, -1, -1, -1, 0, 1, 1, 1};

uint8_t DirectionBit(int d) { return static_cast<uint8_t>(0x80 >> d); }

// Pixels outside the box read as blank.

bool AppendPoint(PointList* list, int x, int y, int d) {
    if (list->count >= list->capacity) return false;
    list->items[list->count++] = ContourPoint{static_cast<int16_t>(x), static_cast<int16_t>(y),
                                              static_cast<int8_t>(d), 0, 0};
    return true;
}

// One run of a trace from start to end; false when it finds no step or its
// list fills up.
bool TraceRun(const GlyphCandidate* c, const int16_t start[2], const int16_t end[2],
              int firstDirection, const int* turns, uint8_t* mask, PointList* out) {
    const int w = BoxWidth(c);
    std::memset(mask, 0, static_cast<size_t>(w) * BoxHeight(c));
    int x = start[0], y = start[1], prev = firstDirection;
    while (x != end[0] || y != end[1]) {
        int chosen = -1, fallback = -1;
        int16_t target[2], chosenTarget[2] = {0, 0}, fallbackTarget[2] = {0, 0};
        for (int k = 0; k < kTurnCount; ++k) {
            const int d = (prev + turns[k] + kDirections) % kDirections;
            if (!StepToBoundaryNeighbour(d, x, y, c, target)) continue;
            if (fallback < 0) {
                fallback = d;
                fallbackTarget[0] = target[0];
                fallbackTarget[1] = target[1];
            }
            if ((mask[static_cast<size_t>(target[1]) * w + target[0]] & DirectionBit(d)) == 0) {
                chosen = d;
                chosenTarget[0] = target[0];
                chosenTarget[1] = target[1];
                break;
            }
        }
        if (chosen < 0) {
            if (fallback < 0) return false;
            chosen = fallback;
            chosenTarget[0] = fallbackTarget[0];
            chosenTarget[1] = fallbackTarget[1];
        }
        x = chosenTarget[0];
        y = chosenTarget[1];
        if (!AppendPoint(out, x, y, chosen)) return false;
        mask[static_cast<size_t>(y) * w + x] |= DirectionBit(chosen);
        prev = chosen;
        if (out->count >= out->capacity) return false;
    }
    return true;
}

// Partner of a trace point across the ink of its column: upward for the lower
// trace (the above list), downward for the upper trace (the below list).
ContourPoint Partner(const GlyphCandidate* c, const ContourPoint& p, int dir, const uint8_t* own,
                     const uint8_t* other) {
    constexpr ContourPoint kNone{-1, -1, 0, 0, 0};
    const int w = BoxWidth(c), h = BoxHeight(c);
    const int x = p.x, y = p.y;
    const int edge = dir < 0 ? 0 : h - 1;
    int u = y;
    while (InkAt(c, x, u + dir)) u += dir;
    auto marked = [&](const uint8_t* m, int row) { return m[static_cast<size_t>(row) * w + x]; };
    if (u == edge || marked(other, u)) return kNone;
    if (!marked(own, u))
        return ContourPoint{static_cast<int16_t>(x), static_cast<int16_t>(u), 0, 0, 0};
    if (u != y) return kNone;
    int k = y + dir;
    while (k >= 0 && k < h && !InkAt(c, x, k)) k += dir;
    if (k < 0 || k >= h) return kNone;
    if (!marked(own, k))
        return ContourPoint{static_cast<int16_t>(x), static_cast<int16_t>(y), 0, 0, 0};
    return kNone;
}

PointList* NewPointList(int n) {
    return NewRecord<PointList>([n](PointList* l) { return InitPointList(l, n) != 0; });
}

void FreeTraceLists(GlyphCandidate* c) {
    FreePointList(c->lowerTrace);
    FreePointList(c->upperTrace);
    FreePointList(c->aboveList);
    FreePointList(c->belowList);
    c->lowerTrace = c->upperTrace = c->aboveList = c->belowList = nullptr;
}

// Steps 1 and 2 of both entries: ink extents, the four lists and the path list.
int PrepareAnalysis(GlyphCandidate* c) {
    if (!FindRowInkExtents(c)) return 0;
    const int n = std::min(BoxWidth(c) * BoxHeight(c), kMaxTracePoints);
    c->lowerTrace = NewPointList(n);
    c->upperTrace = c->lowerTrace ? NewPointList(n) : nullptr;
    c->aboveList = c->upperTrace ? NewPointList(n) : nullptr;
    c->belowList = c->aboveList ? NewPointList(n) : nullptr;
    if (c->belowList == nullptr) {
        FreeTraceLists(c);
        return 0;
    }
    auto* paths = static_cast<PtrVector*>(std::calloc(1, sizeof(PtrVector)));
    if (paths == nullptr) {
        FreeTraceLists(c);
        return 0;
    }
    paths->growStep = kPathSlots;
    paths->items = static_cast<void**>(std::calloc(kPathSlots, sizeof(void*)));
    if (paths->items == nullptr) {
        std::free(paths);
        paths = nullptr;
    } else {
        paths->capacity = kPathSlots;
    }
    FreeSplitPaths(c->splitPaths);
    c->splitPaths = paths;
    return 1;
}

// Steps 5 to 7: the lists go, the paths and extents move to image columns.
void FinishAnalysis(GlyphCandidate* c) {
    FreeTraceLists(c);
    const int h = BoxHeight(c);
    if (c->splitPaths != nullptr && c->splitPaths->count == 0) {
        FreeSplitPaths(c->splitPaths);
        c->splitPaths = nullptr;
    }
    if (c->splitPaths != nullptr) {
        for (int i = 0; i < c->splitPaths->count; ++i) {
            SplitPath* p = PathAt(c->splitPaths, i);
            int lo = INT16_MAX, hi = INT16_MIN;
            for (int r = 0; r < h; ++r) {
                p->leftCols[r] = static_cast<int16_t>(p->leftCols[r] + c->left);
                p->rightCols[r] = static_cast<int16_t>(p->rightCols[r] + c->left);
                hi = std::max<int>(hi, p->leftCols[r]);
                lo = std::min<int>(lo, p->rightCols[r]);
            }
            p->maxLeft = static_cast<int16_t>(hi);
            p->minRight = static_cast<int16_t>(lo);
        }
    }
    for (int r = 0; r < h; ++r) {
        c->leftInk[r] = static_cast<int16_t>(c->leftInk[r] + c->left);
        c->rightInk[r] = static_cast<int16_t>(c->rightInk[r] + c->left);
    }
}

}  // namespace

void DirectionStep(int d, int* dx, int* dy) {
    *dx = kStepX[d & 7];
    *dy = kStepY[d & 7];
}

int InitPointList(PointList* list, int n) {
    if (list == nullptr) return 0;
    // Entries are written before they are read (only those under count are),
    // so the list is not cleared: a trace list holds a point per box pixel.
    list->items = static_cast<ContourPoint*>(
        std::malloc(static_cast<size_t>(std::max(n, 1)) * sizeof(ContourPoint)));
    if (list->items == nullptr) return 0;
    list->count = 0;
    list->capacity = n;
    return 1;
}

int IsBoundaryPixel(int x, const GlyphCandidate* c, int y) {
    if (!InkAt(c, x, y)) return 0;
    if (x == 0 || y == 0 || x == BoxWidth(c) - 1 || y == BoxHeight(c) - 1) return 1;
    return !InkAt(c, x - 1, y) || !InkAt(c, x + 1, y) || !InkAt(c, x, y - 1) || !InkAt(c, x, y + 1)
               ? 1
               : 0;
}

int StepToBoundaryNeighbour(int d, int x, int y, const GlyphCandidate* c, int16_t out[2]) {
    const int w = BoxWidth(c), h = BoxHeight(c);
    const int dx = kStepX[d], dy = kStepY[d];
    if ((dx < 0 && x == 0) || (dx > 0 && x == w - 1) || (dy < 0 && y == 0) ||
        (dy > 0 && y == h - 1))
        return 0;
    if (!IsBoundaryPixel(x + dx, c, y + dy)) return 0;
    out[0] = static_cast<int16_t>(x + dx);
    out[1] = static_cast<int16_t>(y + dy);
    return 1;
}

int TraceOuterContours(GlyphCandidate* c) {
    const int w = BoxWidth(c), h = BoxHeight(c);
    if (w <= 0 || h <= 0) return 0;
    const size_t area = static_cast<size_t>(w) * h;
    auto* maskL = static_cast<uint8_t*>(std::malloc(area));
    auto* maskU = static_cast<uint8_t*>(std::malloc(area));
    auto fail = [&]() {
        std::free(maskL);
        std::free(maskU);
        return 0;
    };
    if (maskL == nullptr || maskU == nullptr) return fail();
    const int pairs = std::clamp(c->tracePairs, 0, 2);
    for (int k = 0; k < pairs; ++k)
        if (!TraceRun(c, c->endPoints[2][k], c->endPoints[3][k], kLowerFirstDirection, kLowerTurns,
                      maskL, c->lowerTrace))
            return fail();
    for (int k = 0; k < pairs; ++k)
        if (!TraceRun(c, c->endPoints[0][k], c->endPoints[1][k], kUpperFirstDirection, kUpperTurns,
                      maskU, c->upperTrace))
            return fail();
    if (pairs == 0) {
        fail();
        return 1;
    }
    c->aboveList->count = 0;
    for (int i = 0; i < c->lowerTrace->count && i < c->aboveList->capacity; ++i)
        c->aboveList->items[c->aboveList->count++] =
            Partner(c, c->lowerTrace->items[i], -1, maskL, maskU);
    c->belowList->count = 0;
    for (int i = 0; i < c->upperTrace->count && i < c->belowList->capacity; ++i)
        c->belowList->items[c->belowList->count++] =
            Partner(c, c->upperTrace->items[i], +1, maskU, maskL);
    std::free(maskL);
    std::free(maskU);
    return 1;
}

int AnalyseTouchingGlyph(GlyphCandidate* c, int search, int scale, LatinState* s) {
    if (!PrepareAnalysis(c)) return 0;
    ContourNode* ring = nullptr;
    ColumnEdge* columns = nullptr;
    if (TraceOuterContours(c)) {
        ContourNode* polygon = BuildContourPolygon(c, &ring, s);
        if (polygon != nullptr && search != 0) {
            columns = static_cast<ColumnEdge*>(std::calloc(BoxWidth(c), sizeof(ColumnEdge)));
            if (columns == nullptr) {
                FreeTraceLists(c);
                std::free(ring);
                return 0;
            }
            MarkCutCandidates(polygon, c, columns, s);
            if (c->splitPaths != nullptr) {
                FindSplitPath(c, s, scale);
                PruneSplitPaths(c, columns, scale, s);
            }
        }
    }
    FinishAnalysis(c);
    std::free(columns);
    std::free(ring);
    return 1;
}

int FindGlyphSplitPaths(GlyphCandidate* c, int search, LatinState* s) {
    if (!PrepareAnalysis(c)) return 0;
    if (TraceOuterContours(c) && search != 0 && c->splitPaths != nullptr) FindSplitPath(c, s, 1);
    FinishAnalysis(c);
    return 1;
}

}  // namespace glyphcore
