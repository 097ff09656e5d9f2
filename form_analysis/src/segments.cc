// Ordered segment lists with merging of collinear pieces, and erasing of a
// segment's pixel runs from the image.
//
// Horizontal lists are searched from the end (segments arrive row by row, so
// the candidates lie near the end); vertical lists from the start. Two pieces
// merge when their keys lie within the keeper's thickness + 2 and their
// extents touch; a merge raises the keeper's thickness to the largest
// deviation of an end point from the nearer end of the merged line, and a
// keeper of thickness 8 or more takes nothing further.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "internal.h"

namespace tabulo {

namespace {

constexpr int32_t kKeyTolerance = 2;     // pixels beyond the thickness
constexpr int32_t kClosedThickness = 8;  // a segment this thick merges no more

void AppendRuns(LineSegment& keeper, LineSegment& absorbed) {
    keeper.runs.insert(keeper.runs.end(), absorbed.runs.begin(), absorbed.runs.end());
    absorbed.runs.clear();
}

// The coordinates of a segment along its length and across it.
struct SegmentAxis {
    int32_t LineSegment::*along0;
    int32_t LineSegment::*across0;
    int32_t LineSegment::*along1;
    int32_t LineSegment::*across1;
};
constexpr SegmentAxis kAlongX{&LineSegment::x0, &LineSegment::y0, &LineSegment::x1,
                              &LineSegment::y1};
constexpr SegmentAxis kAlongY{&LineSegment::y0, &LineSegment::x0, &LineSegment::y1,
                              &LineSegment::x1};

// n joins p: p takes the outer ends of both and a thickness that covers
// every end point, measured from the nearer new end.
void Merge(LineSegment& p, LineSegment& n, const SegmentAxis& ax) {
    const LineSegment& first = p.*ax.along0 <= n.*ax.along0 ? p : n;
    const LineSegment& last = p.*ax.along1 >= n.*ax.along1 ? p : n;
    const int32_t fa = first.*ax.along0, fc = first.*ax.across0;
    const int32_t la = last.*ax.along1, lc = last.*ax.across1;
    const int32_t m = (fa + la) / 2;
    const int32_t pts[4][2] = {{p.*ax.along0, p.*ax.across0},
                               {p.*ax.along1, p.*ax.across1},
                               {n.*ax.along0, n.*ax.across0},
                               {n.*ax.along1, n.*ax.across1}};
    for (const auto& pt : pts) {
        const int32_t d = pt[0] < m ? std::abs(pt[1] - fc) : std::abs(pt[1] - lc);
        p.thickness = std::max(p.thickness, d);
    }
    p.*ax.along0 = fa;
    p.*ax.across0 = fc;
    p.*ax.along1 = la;
    p.*ax.across1 = lc;
    AppendRuns(p, n);
}

void ClearPixel(uint8_t* row, int32_t x) {
    row[x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
}

}  // namespace

int InsertHorizontalSegment(const FormContext& ctx, SegmentList& list, SegmentPtr& segment) {
    LineSegment& n = *segment;
    const int32_t a = KeyY(ctx, n);
    auto it = list.end();
    while (it != list.begin()) {
        auto prev = std::prev(it);
        LineSegment& p = **prev;
        const int32_t b = KeyY(ctx, p), t = p.thickness;
        if (t >= kClosedThickness || b - a > t + kKeyTolerance) {
            list.insert(std::next(prev), std::move(segment));
            return 1;
        }
        if (std::abs(b - a) <= t + kKeyTolerance && p.x1 >= n.x0 && n.x1 >= p.x0) {
            Merge(p, n, kAlongX);
            segment.reset();
            return 0;
        }
        it = prev;
    }
    list.push_back(std::move(segment));
    return 1;
}

int InsertVerticalSegment(const FormContext& ctx, SegmentList& list, SegmentPtr& segment) {
    LineSegment& n = *segment;
    const int32_t a = KeyX(ctx, n);
    auto stop = list.begin();
    for (; stop != list.end(); ++stop) {
        LineSegment& p = **stop;
        const int32_t b = KeyX(ctx, p), t = p.thickness;
        if (t >= kClosedThickness || b - a > t + kKeyTolerance) break;
        if (std::abs(b - a) <= t + kKeyTolerance && n.y0 < p.y1 + 2 && n.y1 > p.y0 + 2) {
            Merge(p, n, kAlongY);
            segment.reset();
            return 0;
        }
    }
    auto pos = stop;
    while (pos != list.begin()) {
        const LineSegment& q = **std::prev(pos);
        if (n.x0 < q.x0 || n.x0 < q.x1)
            --pos;
        else
            break;
    }
    list.insert(pos, std::move(segment));
    return 1;
}

void EraseSegmentRuns(const BitImage& image, LineSegment& segment, bool horizontal) {
    const int32_t W = image.width, H = image.height, stride = image.stride();
    auto clampRow = [H](int32_t y) { return std::clamp(y, 0, H - 1); };
    auto clampCol = [W](int32_t x) { return std::clamp(x, 0, W - 1); };
    for (const LineRun& run : segment.runs) {
        if (horizontal) {
            const int32_t xa = std::max(run.x0, 0), xb = std::min(run.x1, W - 1);
            if (xa > xb || run.y0 < 0 || run.y0 >= H) continue;
            const int32_t y = run.y0;
            const int32_t top = std::max(y - 2, 0), bottom = std::min(y + 2, H - 1);
            const int32_t rows[5] = {top, top + 1, y, bottom - 1, bottom};
            for (int32_t ry : rows) {
                uint8_t* row = image.row(clampRow(ry));
                for (int32_t b = xa / 8; b <= xb / 8; ++b) row[b] = 0;
                // Ink that continues the run into the neighbouring bytes.
                const int32_t before = std::max(xa / 8 - 1, 0);
                for (int bit = 0; bit < 8 && (row[before] & (1u << bit)); ++bit)
                    row[before] &= static_cast<uint8_t>(~(1u << bit));
                const int32_t after = std::min(xb / 8 + 1, stride - 1);
                for (int bit = 7; bit >= 0 && (row[after] & (1u << bit)); --bit)
                    row[after] &= static_cast<uint8_t>(~(1u << bit));
            }
        } else {
            const int32_t y0 = std::max(run.y0, 0), y1 = std::min(run.y1, H - 1);
            if (run.x0 < 0 || run.x0 >= W) continue;
            const int32_t left = std::max(run.x0 - 2, 0), right = std::min(run.x1 + 3, W - 1);
            const int32_t cols[6] = {left, left + 1, run.x0, run.x0 + 1, right - 1, right};
            for (int32_t y = y0; y <= y1; ++y) {
                uint8_t* row = image.row(y);
                for (int32_t x : cols) ClearPixel(row, clampCol(x));
            }
        }
    }
    segment.runs.clear();
}

}  // namespace tabulo
