// Rulings, grid and cells: the second half of the ruling analysis.
//
// Method. Long segments are grouped into rulings by their deskewed keys
// (horizontal within 14 pixels, vertical within 14 when grouping and 9 when
// attaching); shorter segments join a ruling or found one when they cover
// enough of a grid interval. The grid lines are the middles of the rulings'
// extents, lines closer than the merge gap are merged, and rulings that
// overrun the outermost grid line by more than 40 pixels add a virtual outer
// line. Every ruling segment is then measured per grid interval into two
// border matrices (thickness and centre of the line on each grid edge), from
// which the cells are built; cells widen to the right across grid edges
// without a vertical line. Rows whose cells all continue the row above are
// joined, and the ruling segments are erased from the image.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "internal.h"

namespace tabulo {

namespace {

constexpr int32_t kGroupWindow = 14;  // key distance that joins a ruling
constexpr int32_t kAttachVerticalWindow = 9;
// Coverage of a grid interval by a segment, in sixteenths of the interval.
constexpr int64_t kFoundHorizontal16 = 9;     // more founds a horizontal ruling
constexpr int64_t kFoundVertical16 = 12;      // more founds a vertical ruling,
constexpr int64_t kFoundLongVertical16 = 10;  // or more than this when longer than
constexpr int32_t kFoundLongVertical = 90;    // this many pixels
constexpr int64_t kMember16 = 4;              // more joins a ruling as a member
// A short vertical segment joins a member beside it when the two are thick
// enough for their distance, or it is long; one in line above or below it
// only when their ends meet within this many pixels.
constexpr int32_t kMemberThicknessSlack = 3;
constexpr int32_t kMemberLength = 30;
constexpr int32_t kEndsMeet = 3;
// Fractions of a grid interval: a run takes part in an interval unless it
// starts in the last fifth; a ruling covers an interval unless it starts in
// the last quarter, and its walk ends inside the first quarter of the next.
constexpr int32_t kMeasureFraction = 5;
constexpr int32_t kCoverFraction = 4;
constexpr int32_t kPassWindow = 15;        // rulings up to this far are passed over
constexpr int32_t kGroupOverlap = 17;      // extent tolerance when grouping
constexpr int32_t kAttachOverlap = 33;     // extent tolerance when attaching
constexpr int32_t kOuterLineOverrun = 40;  // overrun that adds a virtual line
constexpr int32_t kPositionMatch = 17;     // segment-to-grid-line distance
constexpr int32_t kPositionNear = 40;

struct Walk {
    bool join;
    size_t index;
    int32_t distance;
};

template <typename KeyFn>
Walk WalkRulings(const std::vector<SegmentList>& rulings, KeyFn key, int32_t a, int32_t window) {
    for (size_t i = 0; i < rulings.size(); ++i) {
        const int32_t d = key(*rulings[i].front()) - a;
        if (d >= -window && d <= window) return {true, i, d};
        if (d <= kPassWindow) continue;
        return {false, i, 0};
    }
    return {false, rulings.size(), 0};
}

void RaiseThickness(const FormContext& ctx, LineSegment& s, int32_t value) {
    if (ctx.fromLines && s.thickness == 0) return;
    s.thickness = std::max(s.thickness, value);
}

void Absorb(LineSegment& keeper, LineSegment& q) {
    keeper.runs.insert(keeper.runs.end(), q.runs.begin(), q.runs.end());
    q.runs.clear();
}

// Along and across coordinates of a segment, its key and its rulings, so one
// routine serves both directions: horizontal rulings run along x, vertical
// ones along y.
struct Axes {
    int32_t LineSegment::*a0;  // along, start
    int32_t LineSegment::*b0;  // across, at the start
    int32_t LineSegment::*a1;  // along, end
    int32_t LineSegment::*b1;  // across, at the end
    int32_t (*key)(const FormContext&, const LineSegment&);
    int32_t (*along)(const FormContext&, int32_t x, int32_t y);  // deskewed, along the line
    std::vector<SegmentList> FormContext::*rulings;
    // The grid lines that cross rulings of this direction.
    int32_t (FormContext::*crossings)[kPositionSlots];
    int32_t FormContext::*crossingCount;
};
constexpr Axes kHorizontal{&LineSegment::x0,
                           &LineSegment::y0,
                           &LineSegment::x1,
                           &LineSegment::y1,
                           KeyY,
                           DeskewX,
                           &FormContext::horizontalRulings,
                           &FormContext::columnPositions,
                           &FormContext::columnPositionCount};
constexpr Axes kVertical{&LineSegment::y0,
                         &LineSegment::x0,
                         &LineSegment::y1,
                         &LineSegment::x1,
                         KeyX,
                         DeskewY,
                         &FormContext::verticalRulings,
                         &FormContext::rowPositions,
                         &FormContext::rowPositionCount};

// What a short segment must show to join the rulings of one direction.
// Coverages are of one grid interval, in sixteenths; a segment founds a
// ruling when it covers more than `found16`, or more than `foundLong16`
// while longer than `foundLong` pixels.
struct AttachRules {
    int32_t window;  // key distance that joins a ruling
    int64_t found16;
    int64_t foundLong16;
    int32_t foundLong;
    // Members beside the segment or in line with it are tested as well.
    bool memberTests;
    // A segment that joins no member must also reach into the first and
    // the last quarter of its interval.
    bool spanQuarters;
};
// Horizontal segments have one threshold, whatever their length.
constexpr AttachRules kAttachHorizontal{
    kGroupWindow, kFoundHorizontal16, kFoundHorizontal16, 0, false, false};
constexpr AttachRules kAttachVertical{
    kAttachVerticalWindow, kFoundVertical16, kFoundLongVertical16, kFoundLongVertical, true, true};

// Takes every member of the ruling that overlaps the segment along the line
// into the segment; the others are returned in their order. Attaching (only
// vertical segments do) adds the tests of a member beside the segment or in
// line with it; d is then the key distance of the joined ruling.
SegmentList MergeMembers(const FormContext& ctx, const Axes& ax, SegmentList& ruling,
                         LineSegment& n, int32_t a, int32_t tolerance, bool attaching, int32_t d,
                         int* merged) {
    SegmentList kept;
    *merged = 0;
    while (!ruling.empty()) {
        SegmentPtr q = std::move(ruling.front());
        ruling.pop_front();
        const LineSegment& m = *q;
        bool overlap = (n.*ax.a0 >= m.*ax.a0 && n.*ax.a0 < m.*ax.a1 + tolerance) ||
                       (n.*ax.a0 < m.*ax.a0 && n.*ax.a1 > m.*ax.a0 - tolerance);
        if (overlap && attaching) {
            if (n.*ax.a0 >= m.*ax.a0 && n.*ax.a1 < m.*ax.a1)
                overlap = n.thickness + q->thickness >= std::abs(d) + kMemberThicknessSlack ||
                          n.*ax.a1 - n.*ax.a0 >= kMemberLength;
            else if (n.*ax.a1 < m.*ax.a0)
                overlap = std::abs(m.*ax.b0 - n.*ax.b1) <= kEndsMeet;
            else if (n.*ax.a0 > m.*ax.a1)
                overlap = std::abs(m.*ax.b1 - n.*ax.b0) <= kEndsMeet;
        }
        if (!overlap) {
            kept.push_back(std::move(q));
            continue;
        }
        if (m.*ax.a0 < n.*ax.a0) {
            n.*ax.a0 = m.*ax.a0;
            n.*ax.b0 = m.*ax.b0;
        }
        if (n.*ax.a1 < m.*ax.a1) {
            n.*ax.a1 = m.*ax.a1;
            n.*ax.b1 = m.*ax.b1;
        }
        RaiseThickness(ctx, n, std::max(q->thickness, std::abs(a - ax.key(ctx, *q))));
        Absorb(n, *q);
        ++*merged;
    }
    return kept;
}

void Rebuild(SegmentList& ruling, SegmentPtr first, SegmentList& kept) {
    ruling.clear();
    if (first) ruling.push_back(std::move(first));
    ruling.splice(ruling.end(), kept);
}

void InsertRuling(std::vector<SegmentList>& rulings, size_t at, SegmentPtr segment) {
    SegmentList group;
    group.push_back(std::move(segment));
    rulings.insert(rulings.begin() + static_cast<std::ptrdiff_t>(at), std::move(group));
}

// First grid position k >= 1 beyond `middle`; -1 when there is none.
int32_t IntervalAfter(const int32_t* positions, int32_t count, int32_t middle) {
    for (int32_t k = 1; k < count; ++k)
        if (middle < positions[k]) return k;
    return -1;
}

// (c - b) * 16 / span, or -1 when the span is empty (unsorted grid lines).
int64_t Coverage16(int64_t b, int64_t c, int64_t span) {
    return span > 0 ? (c - b) * 16 / span : -1;
}

int32_t Mid(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b) / 2); }

}  // namespace

namespace {

void GroupSegment(FormContext& ctx, const Axes& ax, SegmentPtr segment) {
    const int32_t a = ax.key(ctx, *segment);
    auto key = [&](const LineSegment& s) { return ax.key(ctx, s); };
    std::vector<SegmentList>& rulings = ctx.*ax.rulings;
    const Walk w = WalkRulings(rulings, key, a, kGroupWindow);
    if (!w.join) {
        if (static_cast<int32_t>(rulings.size()) >= kMaxRulings) return;
        InsertRuling(rulings, w.index, std::move(segment));
        return;
    }
    SegmentList& ruling = rulings[w.index];
    int merged = 0;
    SegmentList kept = MergeMembers(ctx, ax, ruling, *segment, a, kGroupOverlap, false, 0, &merged);
    Rebuild(ruling, std::move(segment), kept);
}

}  // namespace

void GroupHorizontalSegment(FormContext& ctx, SegmentPtr segment) {
    GroupSegment(ctx, kHorizontal, std::move(segment));
}

void GroupVerticalSegment(FormContext& ctx, SegmentPtr segment) {
    GroupSegment(ctx, kVertical, std::move(segment));
}

namespace {

bool AttachSegment(FormContext& ctx, const Axes& ax, const AttachRules& rules,
                   SegmentPtr& segment) {
    LineSegment& n = *segment;
    const int32_t a = ax.key(ctx, n);
    auto key = [&](const LineSegment& s) { return ax.key(ctx, s); };
    std::vector<SegmentList>& rulings = ctx.*ax.rulings;
    const Walk w = WalkRulings(rulings, key, a, rules.window);
    const int32_t b = ax.along(ctx, n.x0, n.y0), c = ax.along(ctx, n.x1, n.y1);
    const int32_t* pos = ctx.*ax.crossings;
    const int32_t k = IntervalAfter(pos, ctx.*ax.crossingCount, Mid(b, c));
    if (!w.join) {
        if (k < 0 || static_cast<int32_t>(rulings.size()) >= kMaxRulings) return false;
        const int32_t cb = std::max(b, pos[k - 1]), cc = std::min(c, pos[k]);
        const int64_t f = Coverage16(cb, cc, int64_t{pos[k]} - pos[k - 1]);
        if (!(f > rules.found16 || (f > rules.foundLong16 && cc - cb > rules.foundLong)))
            return false;
        InsertRuling(rulings, w.index, std::move(segment));
        return true;
    }
    SegmentList& ruling = rulings[w.index];
    int merged = 0;
    SegmentList kept = MergeMembers(ctx, ax, ruling, n, a, kAttachOverlap, rules.memberTests,
                                    rules.memberTests ? w.distance : 0, &merged);
    bool accept = merged > 0;
    if (!accept && k >= 0) {
        const int64_t top = pos[k - 1], bottom = pos[k];
        accept = Coverage16(b, c, bottom - top) > kMember16;
        if (rules.spanQuarters)
            accept = accept && b < (3 * top + bottom) / 4 && c > (top + 3 * bottom) / 4;
    }
    Rebuild(ruling, accept ? std::move(segment) : nullptr, kept);
    return accept;
}

// Merges grid lines closer than `gap`; `extent` gives the middle of the
// joint extent of rulings i - 1 and i.
template <typename ExtentFn>
int32_t MergeClosePositions(int32_t* pos, int32_t count, int32_t gap, ExtentFn extent) {
    if (count == 0) return 0;
    int32_t k = 1;
    for (int32_t i = 1; i < count; ++i) {
        if (pos[i] - pos[i - 1] < gap)
            pos[k - 1] = extent(i - 1, i);
        else
            pos[k++] = pos[i];
    }
    return k;
}

void AddOuterLines(int32_t* pos, int32_t& count, bool haveEnds, int32_t lowEnd, int32_t highEnd) {
    if (count == 0 || !haveEnds) return;
    if (lowEnd < pos[0] - kOuterLineOverrun) {
        std::memmove(pos + 1, pos, sizeof(int32_t) * static_cast<size_t>(count));
        pos[0] = lowEnd;
        ++count;
    }
    if (highEnd > pos[count - 1] + kOuterLineOverrun) pos[count++] = highEnd;
}

struct Reach {
    int32_t low = INT_MAX, high = INT_MIN;
};

// The grid lines the rulings of `ax` make, written where rulings of `other`
// find their crossings: the middle of each ruling's deskewed extent across,
// lines closer than `gap` merged. Returns how far the rulings reach along.
Reach PlaceGridLines(FormContext& ctx, const Axes& ax, const Axes& other, int32_t gap) {
    const std::vector<SegmentList>& rulings = ctx.*ax.rulings;
    auto across = [&](const SegmentList& r, int32_t& lo, int32_t& hi) {
        for (const auto& s : r) {
            const int32_t a = other.along(ctx, s->x0, s->y0), b = other.along(ctx, s->x1, s->y1);
            lo = std::min({lo, a, b});
            hi = std::max({hi, a, b});
        }
    };
    int32_t* pos = ctx.*other.crossings;
    Reach reach;
    for (size_t i = 0; i < rulings.size(); ++i) {
        int32_t lo = INT_MAX, hi = INT_MIN;
        across(rulings[i], lo, hi);
        pos[i] = Mid(lo, hi);
        for (const auto& s : rulings[i]) {
            reach.low = std::min(reach.low, ax.along(ctx, s->x0, s->y0));
            reach.high = std::max(reach.high, ax.along(ctx, s->x1, s->y1));
        }
    }
    ctx.*other.crossingCount = MergeClosePositions(
        pos, static_cast<int32_t>(rulings.size()), gap, [&](int32_t i, int32_t j) {
            int32_t lo = INT_MAX, hi = INT_MIN;
            across(rulings[static_cast<size_t>(i)], lo, hi);
            across(rulings[static_cast<size_t>(j)], lo, hi);
            return Mid(lo, hi);
        });
    return reach;
}

}  // namespace

void BuildGridPositions(FormContext& ctx) {
    // Vertical rulings make the column lines, horizontal ones the row lines;
    // each set gains outer lines where the other set reaches beyond it.
    const Reach vertical = PlaceGridLines(ctx, kVertical, kHorizontal, ctx.columnMergeGap);
    const Reach horizontal = PlaceGridLines(ctx, kHorizontal, kVertical, ctx.rowMergeGap);
    AddOuterLines(ctx.columnPositions, ctx.columnPositionCount, !ctx.horizontalRulings.empty(),
                  horizontal.low, horizontal.high);
    AddOuterLines(ctx.rowPositions, ctx.rowPositionCount, !ctx.verticalRulings.empty(),
                  vertical.low, vertical.high);
}

namespace {

// Shared by both directions: `deskew` gives a run's two positions along the
// line, `lo` and `hi` its two raw positions across it.
void MeasureRuling(const FormContext& ctx, const LineSegment& segment, const int32_t* pos,
                   int32_t count, int32_t (*deskew)(const FormContext&, int32_t, int32_t),
                   int32_t LineRun::*lo_across, int32_t LineRun::*hi_across, int32_t* centres,
                   int32_t* thicknesses) {
    const int32_t intervals = count - 1;
    if (intervals <= 0) return;
    std::vector<int32_t> lowest(static_cast<size_t>(intervals), 30000);
    std::vector<int32_t> highest(static_cast<size_t>(intervals), -30000);
    for (const LineRun& run : segment.runs) {
        const int32_t a = deskew(ctx, run.x0, run.y0), c = deskew(ctx, run.x1, run.y1);
        const int32_t lo = run.*lo_across, hi = run.*hi_across;
        for (int32_t j = 0; j < intervals; ++j) {
            if (a < pos[j + 1] - (pos[j + 1] - pos[j]) / kMeasureFraction) {
                lowest[static_cast<size_t>(j)] = std::min({lowest[static_cast<size_t>(j)], lo, hi});
                highest[static_cast<size_t>(j)] =
                    std::max({highest[static_cast<size_t>(j)], lo, hi});
            }
            // The last interval ends the walk; there is no line beyond it.
            if (j + 1 == intervals || c < pos[j + 1] + (pos[j + 2] - pos[j + 1]) / kMeasureFraction)
                break;
        }
    }
    for (int32_t j = 0; j < intervals; ++j) {
        const int32_t lo = lowest[static_cast<size_t>(j)], hi = highest[static_cast<size_t>(j)];
        centres[j] = Mid(lo, hi);
        thicknesses[j] = (centres[j] == 0 || segment.thickness == 0) ? 0 : hi - lo + 1;
    }
}

}  // namespace

void MeasureHorizontalRuling(const FormContext& ctx, const LineSegment& segment, int32_t* centres,
                             int32_t* thicknesses) {
    MeasureRuling(ctx, segment, ctx.columnPositions, ctx.columnPositionCount, DeskewX, &LineRun::y0,
                  &LineRun::y1, centres, thicknesses);
}

void MeasureVerticalRuling(const FormContext& ctx, const LineSegment& segment, int32_t* centres,
                           int32_t* thicknesses) {
    MeasureRuling(ctx, segment, ctx.rowPositions, ctx.rowPositionCount, DeskewY, &LineRun::x0,
                  &LineRun::x1, centres, thicknesses);
}

namespace {

// Views of the border matrices. Row interval r of the vertical plane is
// read for r in 0..R - 1: the row past the last interval is never written
// and reads as "no line".
struct Borders {
    int32_t R, C;
    std::vector<int32_t>& v;
    std::vector<int32_t>& h;
    int32_t& vThick(int32_t r, int32_t c) { return v[static_cast<size_t>(C * r + c)]; }
    int32_t& vCentre(int32_t r, int32_t c) { return v[static_cast<size_t>(R * C + C * r + c)]; }
    int32_t& hThick(int32_t c, int32_t r) { return h[static_cast<size_t>(R * c + r)]; }
    int32_t& hCentre(int32_t c, int32_t r) { return h[static_cast<size_t>(R * C + R * c + r)]; }
};

int32_t StoredThickness(const FormContext& ctx, int32_t t) {
    return (ctx.fromLines && t == 0) ? -1 : t;
}

}  // namespace

void BuildBorderMatrices(FormContext& ctx) {
    const int32_t R = ctx.rowPositionCount, C = ctx.columnPositionCount;
    ctx.verticalBorders.assign(static_cast<size_t>(2 * R * C), 0);
    ctx.horizontalBorders.assign(static_cast<size_t>(2 * R * C), 0);
    Borders m{R, C, ctx.verticalBorders, ctx.horizontalBorders};
    const int32_t* rp = ctx.rowPositions;
    const int32_t* cp = ctx.columnPositions;
    std::vector<int32_t> centres(static_cast<size_t>(std::max(R, C) + 1)), thick(centres.size());

    for (SegmentList& ruling : ctx.verticalRulings) {
        while (!ruling.empty()) {
            SegmentPtr s = std::move(ruling.front());
            ruling.pop_front();
            const int32_t xt = DeskewX(ctx, s->x0, s->y0);
            const int32_t yt = DeskewY(ctx, s->x0, s->y0), yb = DeskewY(ctx, s->x1, s->y1);
            int32_t k = -1, previous = INT_MAX;
            for (int32_t i = 0; i < C; ++i) {
                const int32_t d = std::abs(cp[i] - xt);
                if (d < kPositionMatch) {
                    k = i;
                    break;
                }
                if (i > 0 && previous < d && previous < kPositionNear) {
                    k = i - 1;
                    break;
                }
                previous = d;
            }
            if (k >= 0) {
                MeasureVerticalRuling(ctx, *s, centres.data(), thick.data());
                for (int32_t r = 0; r <= R - 2; ++r) {
                    if (yt < rp[r + 1] - (rp[r + 1] - rp[r]) / kCoverFraction) {
                        m.vThick(r, k) = StoredThickness(ctx, thick[static_cast<size_t>(r)]);
                        m.vCentre(r, k) = centres[static_cast<size_t>(r)];
                    }
                    if (r == R - 2 || yb < rp[r + 1] + (rp[r + 2] - rp[r + 1]) / kCoverFraction)
                        break;
                }
            }
            ctx.verticalSegments.push_back(std::move(s));
        }
    }

    for (SegmentList& ruling : ctx.horizontalRulings) {
        while (!ruling.empty()) {
            SegmentPtr s = std::move(ruling.front());
            ruling.pop_front();
            const int32_t yl = DeskewY(ctx, s->x0, s->y0);
            const int32_t xl = DeskewX(ctx, s->x0, s->y0), xr = DeskewX(ctx, s->x1, s->y1);
            int32_t k = -1;
            for (int32_t i = 0; i < R; ++i) {
                if (std::abs(rp[i] - yl) < kPositionMatch) {
                    k = i;
                    break;
                }
            }
            if (k >= 0) {
                MeasureHorizontalRuling(ctx, *s, centres.data(), thick.data());
                int32_t first = -1, last = -1, floating = 0;
                // Row intervals beside the line: k - 1 above, k below (none
                // below the last line).
                auto noVertical = [&](int32_t col) {
                    const bool above = m.vThick(k - 1, col) == 0;
                    const bool below = k > R - 2 || m.vThick(k, col) == 0;
                    return above && below;
                };
                for (int32_t j = 0; j <= C - 2; ++j) {
                    if (xl < cp[j + 1] - (cp[j + 1] - cp[j]) / kCoverFraction) {
                        m.hThick(j, k) = StoredThickness(ctx, thick[static_cast<size_t>(j)]);
                        m.hCentre(j, k) = centres[static_cast<size_t>(j)];
                        if (first < 0) first = j;
                        last = j;
                    }
                    if (j == C - 2 || xr < cp[j + 1] + (cp[j + 2] - cp[j + 1]) / kCoverFraction)
                        break;
                    if (k > 0 && j + 1 < C - 1 && m.hThick(j, k) != 0 && noVertical(j) &&
                        noVertical(j + 1))
                        ++floating;
                }
                if (first >= 0 && floating == last - first && R >= 2) {
                    // The row interval beside the line: below it, or above
                    // it for the bottom line.
                    const int32_t r = std::min(k, R - 2);
                    // A line of zero thickness (-1) is a line with no width here.
                    const int32_t leftWidth = std::max(m.vThick(r, first), 0);
                    const int32_t rightWidth = std::max(m.vThick(r, last + 1), 0);
                    const bool dangling = (first > 0 && m.vThick(r, first) == 0) ||
                                          (last != C - 2 && m.vThick(r, last + 1) == 0) ||
                                          xl >= m.vCentre(r, first) + 2 * leftWidth + 2 ||
                                          xr <= m.vCentre(r, last + 1) - 2 * rightWidth - 2;
                    if (dangling) {
                        for (int32_t j = first; j <= last; ++j)
                            m.hThick(j, k) = m.hCentre(j, k) = 0;
                    }
                }
            }
            ctx.horizontalSegments.push_back(std::move(s));
        }
    }
}

bool HasCellAbove(const FormTable& table, int32_t row, int32_t colStart, int32_t colEnd) {
    if (row < 0 || row >= table.rows || !table.rowCells || !table.rowCells[row]) return false;
    for (int32_t i = 0; i < table.cellsPerRow[row]; ++i) {
        const FormCell& c = table.rowCells[row][i];
        if (c.colStart == colStart && c.colEnd == colEnd) return true;
    }
    return false;
}

namespace {

int32_t FlagOf(int32_t entry) { return entry == -1 ? 2 : (entry != 0 ? 1 : 0); }

}  // namespace

bool BuildCells(const FormContext& ctx, int32_t xTo, int32_t yTo, FormTable& table) {
    const int32_t R = ctx.rowPositionCount, C = ctx.columnPositionCount;
    table.rows = std::max(R - 1, 0);
    table.columns = std::max(C - 1, 0);
    if (table.rows == 0) return true;
    table.cellsPerRow =
        static_cast<int32_t*>(std::calloc(static_cast<size_t>(table.rows), sizeof(int32_t)));
    table.rowCells =
        static_cast<FormCell**>(std::calloc(static_cast<size_t>(table.rows), sizeof(FormCell*)));
    if (!table.cellsPerRow || !table.rowCells) {
        std::free(table.cellsPerRow);
        std::free(table.rowCells);
        table.cellsPerRow = nullptr;
        table.rowCells = nullptr;
        table.rows = 0;
        return false;
    }
    // Matrices are only read here; the view needs mutable references.
    auto& self = const_cast<FormContext&>(ctx);
    Borders m{R, C, self.verticalBorders, self.horizontalBorders};
    const int32_t* rp = ctx.rowPositions;
    const int32_t* cp = ctx.columnPositions;
    const int32_t cols = std::max(C - 1, 0);
    std::vector<char> taken(static_cast<size_t>(table.rows) * static_cast<size_t>(cols), 0);
    std::vector<FormCell> cells;
    for (int32_t r = 0; r < R - 1; ++r) {
        cells.clear();
        for (int32_t c = 0; c < C - 1; ++c) {
            if (taken[static_cast<size_t>(r * cols + c)]) continue;
            FormCell f{};
            f.colStart = c;
            f.rowStart = r;
            f.rowEnd = r + 1;
            const int32_t v = m.vThick(r, c);
            f.leftFlag = FlagOf(v);
            f.leftLine = v;
            f.left = (m.vCentre(r, c) ? m.vCentre(r, c) : cp[c]) + (v + 1) / 2;
            const int32_t h = m.hThick(c, r);
            f.topFlag = FlagOf(h);
            f.topLine = h;
            f.top = (m.hCentre(c, r) ? m.hCentre(c, r) : rp[r]) + (h + 1) / 2;
            const int32_t hb = m.hThick(c, r + 1);
            f.bottomFlag = FlagOf(hb);
            f.bottomLine = hb;
            f.bottom = (m.hCentre(c, r + 1) ? m.hCentre(c, r + 1) : rp[r + 1]) - (hb + 1) / 2;
            int32_t e = c + 1;
            for (; e < C - 1 && m.vThick(r, e) == 0; ++e) {
                taken[static_cast<size_t>(r * cols + e)] = 1;
                const int32_t halfTop = (m.hThick(e, r) + 1) / 2;
                if (halfTop + m.hCentre(e, r) > f.top) {
                    f.top = halfTop + m.hCentre(e, r);
                    f.topLine = halfTop;
                }
                const int32_t halfBottom = (m.hThick(e, r + 1) + 1) / 2;
                const int32_t centre = m.hCentre(e, r + 1);
                if (centre > 0 && centre - halfBottom < f.bottom) {
                    f.bottom = centre - halfBottom;
                    f.bottomLine = halfBottom;
                }
            }
            f.colEnd = e;
            const int32_t vr = m.vThick(r, e);
            f.rightFlag = FlagOf(vr);
            f.rightLine = vr;
            f.right = (m.vCentre(r, e) ? m.vCentre(r, e) : cp[e]) - (vr + 1) / 2;
            f.left = std::max(f.left, 1);
            f.top = std::max(f.top, 1);
            f.bottom = std::min(f.bottom, yTo);
            f.right = std::min(f.right, xTo);
            f.right = std::max(f.right, f.left);
            f.bottom = std::max(f.bottom, f.top);
            f.reserved = 0;
            f.startsHere =
                (r > 0 && f.topFlag == 0 && HasCellAbove(table, r - 1, f.colStart, f.colEnd)) ? 0
                                                                                              : 1;
            cells.push_back(f);
        }
        auto* array = static_cast<FormCell*>(
            std::malloc(sizeof(FormCell) * std::max<size_t>(cells.size(), 1)));
        if (!array) return false;
        std::copy(cells.begin(), cells.end(), array);
        table.rowCells[r] = array;
        table.cellsPerRow[r] = static_cast<int32_t>(cells.size());
    }
    return true;
}

bool MergeContinuedRows(FormTable& table) {
    if (table.rows <= 1 || !table.rowCells) return true;
    const int32_t rows = table.rows;
    auto* counts = static_cast<int32_t*>(std::calloc(static_cast<size_t>(rows), sizeof(int32_t)));
    auto* arrays =
        static_cast<FormCell**>(std::calloc(static_cast<size_t>(rows), sizeof(FormCell*)));
    if (!counts || !arrays) {
        std::free(counts);
        std::free(arrays);
        return false;
    }
    std::vector<char> joined(static_cast<size_t>(rows), 0);
    int32_t kept = 0;
    for (int32_t r = 0; r < rows; ++r) {
        FormCell* cells = table.rowCells[r];
        const int32_t n = table.cellsPerRow[r];
        bool join = r > 0 && kept > 0;
        for (int32_t i = 0; join && i < n; ++i)
            join = cells[i].topFlag == 0 &&
                   HasCellAbove(table, r - 1, cells[i].colStart, cells[i].colEnd);
        if (join) {
            FormCell* target = arrays[kept - 1];
            for (int32_t i = 0; i < std::min(n, counts[kept - 1]); ++i) {
                target[i].bottom = cells[i].bottom;
                target[i].bottomFlag = cells[i].bottomFlag;
                target[i].bottomLine = cells[i].bottomLine;
            }
            joined[static_cast<size_t>(r)] = 1;
            continue;
        }
        for (int32_t i = 0; i < n; ++i) {
            cells[i].rowStart = kept;
            cells[i].rowEnd = kept + 1;
        }
        arrays[kept] = cells;
        counts[kept] = n;
        ++kept;
    }
    for (int32_t r = 0; r < rows; ++r)
        if (joined[static_cast<size_t>(r)]) std::free(table.rowCells[r]);
    std::free(table.rowCells);
    std::free(table.cellsPerRow);
    table.rowCells = arrays;
    table.cellsPerRow = counts;
    table.rows = kept;
    return true;
}

bool DistributeSegments(FormContext& ctx, const DistributionLimits& limits) {
    ctx.horizontalMedium.clear();
    ctx.verticalMedium.clear();
    ctx.horizontalRulings.clear();
    ctx.verticalRulings.clear();
    auto tooMany = [&] {
        return limits.checkRulingCount && (ctx.horizontalRulingCount() > kMaxRulings - 1 ||
                                           ctx.verticalRulingCount() > kMaxRulings - 1);
    };
    auto pop = [](SegmentList& list) {
        SegmentPtr s = std::move(list.front());
        list.pop_front();
        return s;
    };
    // Long segments found or join rulings; medium ones wait for the grid.
    auto group = [&](const Axes& ax, SegmentList& segments, SegmentList& medium, int32_t longLength,
                     int32_t mediumLength) {
        while (!segments.empty()) {
            SegmentPtr s = pop(segments);
            const int32_t length = (*s).*ax.a1 - (*s).*ax.a0;
            if (length >= longLength)
                GroupSegment(ctx, ax, std::move(s));
            else if (length >= mediumLength)
                medium.push_back(std::move(s));
            if (tooMany()) return false;
        }
        return true;
    };
    // Segments shorter than `minLength` are dropped; those that attach to
    // nothing go to `unattached` when there is one, else are dropped too.
    auto attach = [&](const Axes& ax, const AttachRules& rules, SegmentList& segments,
                      SegmentList* unattached, int32_t minLength) {
        while (!segments.empty()) {
            SegmentPtr s = pop(segments);
            if ((*s).*ax.a1 - (*s).*ax.a0 < minLength) continue;
            if (!AttachSegment(ctx, ax, rules, s) && unattached)
                unattached->push_back(std::move(s));
            if (tooMany()) return false;
        }
        return true;
    };
    constexpr int32_t kAnyLength = INT32_MIN;
    if (!group(kHorizontal, ctx.horizontalSegments, ctx.horizontalMedium, limits.mediumHorizontal,
               limits.shortHorizontal) ||
        !group(kVertical, ctx.verticalSegments, ctx.verticalMedium, limits.mediumVertical,
               limits.shortVertical))
        return false;
    BuildGridPositions(ctx);
    if (!attach(kHorizontal, kAttachHorizontal, ctx.horizontalBandSegments, &ctx.horizontalMedium,
                kAnyLength) ||
        !attach(kVertical, kAttachVertical, ctx.verticalStripeSegments, &ctx.verticalMedium,
                limits.shortStripe))
        return false;
    BuildGridPositions(ctx);
    if (!attach(kHorizontal, kAttachHorizontal, ctx.horizontalMedium, nullptr, kAnyLength) ||
        !attach(kVertical, kAttachVertical, ctx.verticalMedium, nullptr, kAnyLength))
        return false;
    BuildGridPositions(ctx);
    return true;
}

int AnalyzeRulings(FormContext& ctx, int32_t xFrom, int32_t yFrom, int32_t xTo, int32_t yTo,
                   const BitImage& image, FormTable& table) {
    try {
        if (!ScanRulings(ctx, xFrom, yFrom, xTo, yTo, image)) {
            ReleaseFormContext(ctx);
            return 0;
        }
        auto fail = [&] {
            ReleaseFormContext(ctx);
            return 0;
        };
        if (!DistributeSegments(ctx, DistributionLimits{})) return fail();
        if (ctx.columnPositionCount < 2 || ctx.rowPositionCount < 2 ||
            ctx.verticalRulingCount() < 2 || ctx.horizontalRulingCount() < 2)
            return fail();

        BuildBorderMatrices(ctx);
        if (!BuildCells(ctx, xTo, yTo, table)) return fail();
        MergeContinuedRows(table);

        for (auto& s : ctx.horizontalSegments) EraseSegmentRuns(image, *s, true);
        for (auto& s : ctx.verticalSegments) EraseSegmentRuns(image, *s, false);
        ctx.horizontalSegments.clear();
        ctx.verticalSegments.clear();
        ctx.horizontalBorders.clear();
        ctx.verticalBorders.clear();
        return 1;
    } catch (const std::bad_alloc&) {
        ReleaseFormContext(ctx);
        return 0;
    }
}

}  // namespace tabulo
