// Table from lines the caller has found: the grouping, grid and cell steps
// of the ruling analysis run on the given lines instead of scanned pieces.
// A line of zero width is kept as a border of zero thickness (entry -1).
#include <algorithm>
#include <cmath>

#include "internal.h"

namespace tabulo {

namespace {

// Given coordinates are clamped to this magnitude so that the integer
// arithmetic of the grid (sums, differences, 16x coverage) cannot overflow.
constexpr int32_t kCoordinateLimit = 1 << 20;

int32_t ClampCoordinate(int32_t v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); }

}  // namespace

void SkewFromLines(FormContext& ctx, const FormLine* lines, int32_t count) {
    const FormLine* longest = nullptr;
    int64_t best = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t length = int64_t{ClampCoordinate(lines[i].x1)} - ClampCoordinate(lines[i].x0);
        if (length > best) {
            best = length;
            longest = &lines[i];
        }
    }
    if (!longest) return;
    const double run = double(ClampCoordinate(longest->x1)) - ClampCoordinate(longest->x0);
    const double rise = double(ClampCoordinate(longest->y1)) - ClampCoordinate(longest->y0);
    if (rise == 0) return;
    const double length = std::sqrt(run * run + rise * rise);
    ctx.cosine = static_cast<int32_t>(run * 65536.0 / length);
    ctx.minusSine = static_cast<int32_t>(rise * -65536.0 / length);
    ctx.pivotX = 0;
    ctx.pivotY = 0;
}

void LinesToSegments(const FormLine* lines, int32_t count, SegmentList& list) {
    for (int32_t i = 0; i < count; ++i) {
        const FormLine& l = lines[i];
        list.push_back(MakeSegment(ClampCoordinate(l.x0), ClampCoordinate(l.y0),
                                   ClampCoordinate(l.x1), ClampCoordinate(l.y1),
                                   ClampCoordinate(l.lineWidth)));
    }
}

}  // namespace tabulo
