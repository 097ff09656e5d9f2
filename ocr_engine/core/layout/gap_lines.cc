// Gap lines.
//
// Runs of white (value 0) at least five text heights long are stacked row by
// row (column by column) into segments: a run continues a segment whose ends
// lie within half a text height of its own, and the segment narrows to what
// its runs share. The most common segment thickness is taken as the ordinary
// gap between lines (or columns); only segments clearly thicker than that and
// long enough relative to the other direction's gaps become gap lines. The
// gap lines are merged where they overlap, pruned where a longer line lies
// next to them, and the working rectangle's borders are added.
#include "gap_lines.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace glyphcore {
namespace {

constexpr int kMinGapRunUnits = 5;          // a white run counts from 5 text heights
constexpr int kRunsPerWidthDivisor = 1000;  // ... and from a thousandth of the width
constexpr int kThicknessBins = 10;          // gap thicknesses u-2 .. u+7
constexpr int kGapLengthUnits = 4;          // a gap line spans 4 (gap + u)
constexpr int kThickRuleCount = 4;          // this many thick full rules widen column gaps
constexpr int kMaxVerticalCandidates = 50;
constexpr int kHorizontalSegmentStep = 500, kVerticalSegmentStep = 100;
constexpr int kLineStep = 100;
constexpr int kInitialSegments = 1000;

bool Within(int v, int lo, int hi) { return lo <= v && v <= hi; }

// Adds the runs of row or column `at` to the segments. A run extends the newest segment, among
// those present before this call, whose far end lies within `gap` of `at` and whose two ends each
// lie within `tolerance` of the run's. Runs of the same line therefore never join each other.
// Example: a segment spanning 10..100 that ends at 41, with at 42, gap 1, tolerance 3 and run
// 12..98, becomes 12..98 ending at 42. An unmatched run starts a new one-line segment.
int MergeRuns(const std::vector<PixelRun>& runs, RuleLineArray* segments, int at, int gap,
              int tolerance, const LineAxes& ax, int step) {
    const int existing = segments->count;
    for (const PixelRun& run : runs) {
        bool taken = false;
        for (int i = existing - 1; i >= 0; --i) {
            RuleLine& s = segments->items[i];
            if (s.*ax.b1 + gap >= at && std::abs(s.*ax.a0 - run.start) <= tolerance &&
                std::abs(s.*ax.a1 - run.end) <= tolerance) {
                s.*ax.b1 = at;
                s.*ax.a0 = std::max(s.*ax.a0, run.start);
                s.*ax.a1 = std::min(s.*ax.a1, run.end);
                taken = true;
                break;
            }
        }
        if (taken) continue;
        RuleLine s;
        s.*ax.a0 = run.start;
        s.*ax.a1 = run.end;
        s.*ax.b0 = at;
        s.*ax.b1 = at;
        // On failure, the segments appended so far stay in the array.
        if (AppendRule(segments, s, step) != 0) return kLayoutNoMemory;
    }
    return 0;
}

// For each pair lying near each other across, the line whose lengthwise span lies inside the
// other's, within `tolerance`, is grown. It takes the union of both spans across and the
// intersection lengthwise. The other line stays unchanged and the count is kept.
void MergeAdjacent(RuleLineArray* lines, int near, int tolerance, const LineAxes& ax) {
    for (int i = 1; i < lines->count; ++i) {
        RuleLine& p = lines->items[i];
        for (int j = i - 1; j >= 0; --j) {
            RuleLine& q = lines->items[j];
            const bool isNear = std::abs(p.*ax.b0 - q.*ax.b1) <= near ||
                                std::abs(q.*ax.b0 - p.*ax.b1) <= near ||
                                SpansOverlap(p.*ax.b0, p.*ax.b1, q.*ax.b0, q.*ax.b1);
            if (!isNear) continue;
            RuleLine* grown = nullptr;
            // When p covers q, q is the one rewritten, and the reverse when q covers p.
            if (p.*ax.a0 <= q.*ax.a0 + tolerance && p.*ax.a1 + tolerance >= q.*ax.a1) {
                grown = &q;
            } else if (q.*ax.a0 <= p.*ax.a0 + tolerance && q.*ax.a1 + tolerance >= p.*ax.a1) {
                grown = &p;
            }
            if (grown == nullptr) continue;
            const int b0 = std::min(p.*ax.b0, q.*ax.b0), b1 = std::max(p.*ax.b1, q.*ax.b1);
            const int a0 = std::max(p.*ax.a0, q.*ax.a0), a1 = std::min(p.*ax.a1, q.*ax.a1);
            grown->*ax.b0 = b0;
            grown->*ax.b1 = b1;
            grown->*ax.a0 = a0;
            grown->*ax.a1 = a1;
        }
    }
}

// The most common thickness among long segments (thickness across, length
// lengthwise); fills *tStar and tells whether it is common enough.
bool CommonThickness(const RuleLineArray& segments, int minLength, int unit, const LineAxes& ax,
                     long long countDiv, int lengthFactor, long long area, int* tStar) {
    // Bin k holds thickness unit-2+k. With unit 10, bin 0 is thickness 8 and bin 9 is thickness
    // 17; other thicknesses are not counted.
    long long count[kThicknessBins] = {}, length[kThicknessBins] = {};
    for (int i = 0; i < segments.count; ++i) {
        const RuleLine& s = segments.items[i];
        if (s.*ax.a1 - s.*ax.a0 < minLength) continue;
        const int k = s.*ax.b1 - s.*ax.b0 + 1 - (unit - 2);
        if (k < 0 || k >= kThicknessBins) continue;
        ++count[k];
        length[k] += s.*ax.a1 - s.*ax.a0 + 1;
    }
    // Ties go to the later bin, both here and in the loop below.
    int best = count[0] > count[1] ? 0 : 1;
    for (int k = 2; k < kThicknessBins; ++k) {
        if (count[k] >= count[best]) best = k;
    }
    *tStar = unit - 2 + best;
    // The winner must hold more than a quarter of countDiv segments. Its total length times its
    // thickness, scaled by lengthFactor, must also exceed the working area.
    return 4 * count[best] > countDiv && lengthFactor * length[best] * *tStar > area;
}

// Vertical segments are checked against W/unit and factor 6, horizontal ones against H/unit and
// factor 8. On success the common thickness t* is stored and t*+4 is returned as the minimum gap
// line thickness; t* = 12 gives 16. Otherwise half the unit is stored and unit-1 is returned.
int Measure(const RuleLineArray& segments, LayoutContext* ctx, int minLength, int unit,
            bool vertical) {
    const LayoutBitmap& bm = ctx->reduced;
    const long long W = bm.right - bm.left + 1, H = bm.bottom - bm.top + 1;
    // Keeps the count divisor from dividing by zero when unit is 0.
    const int u = std::max(unit, 1);
    int tStar = 0;
    const bool common =
        vertical
            ? CommonThickness(segments, minLength, unit, kVerticalLine, W / u, 6, W * H, &tStar)
            : CommonThickness(segments, minLength, unit, kHorizontalLine, H / u, 8, W * H, &tStar);
    // The stored width or height later sets the minimum gap length of the other direction in
    // FindGapLines.
    int32_t& field = vertical ? ctx->vGapWidth : ctx->hGapHeight;
    if (common) {
        field = tStar;
        return tStar + 4;
    }
    field = unit / 2;
    return unit - 1;
}

// A gap line (gap 1) whose lengthwise span lies inside that of a nearby line is removed. Lines
// with gap 0, the rules and borders, are never removed. The survivors are then lengthened by half
// the reduced text size at each end, clamped to the working rectangle.
void PruneContained(const LayoutContext* ctx, const LayoutBitmap* bitmap, RuleLineArray* lines,
                    int near, const LineAxes& ax) {
    const int n = lines->count;
    std::vector<uint8_t> removed(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const RuleLine& q = lines->items[i];
        for (int j = i + 1; j < n; ++j) {
            const RuleLine& p = lines->items[j];
            const bool isNear = std::abs(p.*ax.b0 - q.*ax.b1) <= near ||
                                std::abs(q.*ax.b0 - p.*ax.b1) <= near ||
                                SpansOverlap(p.*ax.b0, p.*ax.b1, q.*ax.b0, q.*ax.b1);
            if (!isNear) continue;
            // Of two equal spans both gap lines, only the later one, j, is marked.
            if (q.*ax.a0 <= p.*ax.a0 && p.*ax.a1 <= q.*ax.a1 && p.gap == 1) {
                removed[static_cast<size_t>(j)] = 1;
            } else if (p.*ax.a0 <= q.*ax.a0 && q.*ax.a1 <= p.*ax.a1 && q.gap == 1) {
                removed[static_cast<size_t>(i)] = 1;
            }
        }
    }
    lines->RemoveMarked(removed);
    const int half = ctx->textSizeReduced / 2;
    // The axes are told apart by which field holds the lengthwise start.
    const bool vertical = ax.a0 == &RuleLine::top;
    const int lo = vertical ? bitmap->top : bitmap->left;
    const int hi = vertical ? bitmap->bottom : bitmap->right;
    for (int i = 0; i < lines->count; ++i) {
        RuleLine& l = lines->items[i];
        l.*ax.a0 = l.*ax.a0 > lo + half ? l.*ax.a0 - half : lo;
        l.*ax.a1 = l.*ax.a1 + half < hi ? l.*ax.a1 + half : hi;
    }
    // Trims the item storage to the remaining count.
    lines->items.resize(static_cast<size_t>(lines->count));
}

}  // namespace

// Collects the runs of pixels equal to `value` in row y that are at least minLength long, as
// inclusive start/end columns. The row is clipped to both the working rectangle and the bitmap.
// bitTable maps a byte and bit index to that pixel's value.
void FindRowRuns(const LayoutContext* ctx, const LayoutBitmap* bitmap, int y,
                 std::vector<PixelRun>* runs, int value, int minLength) {
    runs->clear();
    if (y < 0 || y >= bitmap->height) return;
    const uint8_t* row = bitmap->Row(y);
    const int x0 = std::max(bitmap->left, 0), x1 = std::min(bitmap->right, bitmap->width - 1);
    int start = -1;
    // Running one column past x1 closes a run that reaches the row's end.
    for (int x = x0; x <= x1 + 1; ++x) {
        const bool match = x <= x1 && ctx->bitTable[row[x >> 3]][x & 7] == value;
        if (match && start < 0) start = x;
        if (!match && start >= 0) {
            if (x - start >= minLength) runs->push_back({start, x - 1});
            start = -1;
        }
    }
}

// Same as FindRowRuns for column x, stepping one bytesPerRow per row through the bits.
void FindColumnRuns(const LayoutContext* ctx, const LayoutBitmap* bitmap,
                    std::vector<PixelRun>* runs, int x, int value, int minLength) {
    runs->clear();
    if (x < 0 || x >= bitmap->width) return;
    const int y0 = std::max(bitmap->top, 0), y1 = std::min(bitmap->bottom, bitmap->height - 1);
    const uint8_t* column = bitmap->bits + (x >> 3);
    int start = -1;
    for (int y = y0; y <= y1 + 1; ++y) {
        const bool match =
            y <= y1 &&
            ctx->bitTable[column[static_cast<size_t>(y) * bitmap->bytesPerRow]][x & 7] == value;
        if (match && start < 0) start = y;
        if (!match && start >= 0) {
            if (y - start >= minLength) runs->push_back({start, y - 1});
            start = -1;
        }
    }
}

int MergeRowRuns(const std::vector<PixelRun>& runs, RuleLineArray* segments, int y, int gap,
                 int tolerance) {
    return MergeRuns(runs, segments, y, gap, tolerance, kHorizontalLine, kHorizontalSegmentStep);
}

// Unlike the row version, this clears the runs after merging them.
int MergeColumnRuns(std::vector<PixelRun>* runs, RuleLineArray* segments, int x, int gap,
                    int tolerance) {
    const int r =
        MergeRuns(*runs, segments, x, gap, tolerance, kVerticalLine, kVerticalSegmentStep);
    runs->clear();
    return r;
}

int MergeAdjacentHorizontal(RuleLineArray* lines, int near, int tolerance) {
    MergeAdjacent(lines, near, tolerance, kHorizontalLine);
    return 0;
}

int MergeAdjacentVertical(RuleLineArray* lines, int near, int tolerance) {
    MergeAdjacent(lines, near, tolerance, kVerticalLine);
    return 0;
}

int MeasureHorizontalGaps(const RuleLineArray& segments, LayoutContext* ctx, int minLength,
                          int unit) {
    return Measure(segments, ctx, minLength, unit, false);
}

int MeasureVerticalGaps(const RuleLineArray& segments, LayoutContext* ctx, int minLength,
                        int unit) {
    return Measure(segments, ctx, minLength, unit, true);
}

// Existing lines get gap 0, so later merging and pruning treat them as rules. Segments at least
// minLength long (right-left) and minThickness rows thick are appended as gap lines centred on
// their middle row.
int SelectHorizontalGaps(RuleLineArray* horizontal, const RuleLineArray& segments, int minLength,
                         int minThickness) {
    for (int i = 0; i < horizontal->count; ++i) horizontal->items[i].gap = 0;
    for (int i = 0; i < segments.count; ++i) {
        RuleLine s = segments.items[i];
        if (s.right - s.left < minLength || s.bottom - s.top + 1 < minThickness) continue;
        s.centre = (s.top + s.bottom) / 2;
        s.gap = 1;
        if (AppendRule(horizontal, s, kLineStep) != 0) return kLayoutNoMemory;
    }
    return 0;
}

// Compacts `segments` in place to the candidates that pass, discarding the rest from the caller's
// array. Any that pass are then appended to `vertical` as gap lines centred on their middle
// column.
int SelectVerticalGaps(const LayoutContext* ctx, RuleLineArray* segments, RuleLineArray* vertical,
                       int minLength, int minThickness) {
    for (int i = 0; i < vertical->count; ++i) vertical->items[i].gap = 0;
    int n = 0;
    for (int i = 0; i < segments->count; ++i) {
        const RuleLine& s = segments->items[i];
        if (s.bottom - s.top >= minLength && s.right - s.left + 1 >= minThickness) {
            segments->items[n++] = s;
        }
    }
    segments->count = n;
    // With more than 50 candidates, the 51 widest are moved to the front. If the 50th is still
    // wider than twice the reduced text size, all candidates stay and the thickness bar is raised
    // to that value instead. With text size 8 and a 50th width of 20, the bar becomes 16.
    // Otherwise only the 50 widest are kept.
    if (n > kMaxVerticalCandidates) {
        // The widest to the front by selection, the earliest of equal widths first.
        for (int pos = 0; pos <= kMaxVerticalCandidates && pos < n; ++pos) {
            int best = pos;
            for (int i = pos + 1; i < n; ++i) {
                const RuleLine& a = segments->items[i];
                const RuleLine& b = segments->items[best];
                if (a.right - a.left > b.right - b.left) best = i;
            }
            std::swap(segments->items[pos], segments->items[best]);
        }
        const RuleLine& fiftieth = segments->items[kMaxVerticalCandidates - 1];
        if (fiftieth.right - fiftieth.left > 2 * ctx->textSizeReduced) {
            minThickness = 2 * ctx->textSizeReduced;
        } else {
            segments->count = kMaxVerticalCandidates;
        }
    }
    for (int i = 0; i < segments->count; ++i) {
        RuleLine s = segments->items[i];
        if (s.bottom - s.top < minLength || s.right - s.left + 1 < minThickness) continue;
        s.centre = (s.left + s.right) / 2;
        s.gap = 1;
        if (AppendRule(vertical, s, kLineStep) != 0) return kLayoutNoMemory;
    }
    return 0;
}

// Repeats whole passes until one merges nothing. Two lines merge when q's lengthwise span, widened
// by the lengthwise expansion, meets p's. They must also overlap across by more than half of
// either thickness, with q widened by the across expansion. Example with no across expansion: rows
// 100..110 and 106..120 overlap by 4, which is under 5 and 7, so no merge. For vertical lines, any
// overlap is enough when either one is a rule.
int MergeOverlappingRules(RuleLineArray* lines, int expandX, int expandY, bool vertical) {
    const LineAxes& ax = vertical ? kVerticalLine : kHorizontalLine;
    const int expandA = vertical ? expandY : expandX, expandB = vertical ? expandX : expandY;
    for (;;) {
        const int n = lines->count;
        std::vector<uint8_t> merged(static_cast<size_t>(n), 0);
        bool any = false;
        for (int i = 0; i < n; ++i) {
            if (merged[static_cast<size_t>(i)]) continue;
            RuleLine& q = lines->items[i];
            for (int j = i + 1; j < n; ++j) {
                if (merged[static_cast<size_t>(j)]) continue;
                const RuleLine& p = lines->items[j];
                const int qa0 = q.*ax.a0 - expandA, qa1 = q.*ax.a1 + expandA;
                const int qb0 = q.*ax.b0 - expandB, qb1 = q.*ax.b1 + expandB;
                const bool lengthwise =
                    Within(qa0, p.*ax.a0, p.*ax.a1) || Within(p.*ax.a0, qa0, qa1);
                if (!lengthwise) continue;
                const int halfQ = (qb1 - qb0) / 2, halfP = (p.*ax.b1 - p.*ax.b0) / 2;
                const bool anyAmount = vertical && (q.gap == 0 || p.gap == 0);
                bool across = false;
                if (Within(qb0, p.*ax.b0, p.*ax.b1)) {
                    const int amount = p.*ax.b1 - qb0;
                    across = anyAmount || amount > halfQ || amount > halfP;
                }
                if (!across && Within(p.*ax.b0, qb0, qb1)) {
                    const int amount = qb1 - p.*ax.b0;
                    across = anyAmount || amount > halfQ || amount > halfP;
                }
                if (!across) continue;
                // The merged line spans both lengthwise but keeps only their shared rows or
                // columns. It stays a rule if either was one.
                q.*ax.a0 = std::min(q.*ax.a0, p.*ax.a0);
                q.*ax.a1 = std::max(q.*ax.a1, p.*ax.a1);
                q.*ax.b0 = std::max(q.*ax.b0, p.*ax.b0);
                q.*ax.b1 = std::min(q.*ax.b1, p.*ax.b1);
                q.centre = (q.*ax.b0 + q.*ax.b1) / 2;
                if (p.gap == 0) q.gap = 0;
                merged[static_cast<size_t>(j)] = 1;
                any = true;
            }
        }
        if (!any) return 0;
        lines->RemoveMarked(merged);
    }
}

// Removes gap lines shorter than minLength; rules (gap 0) are kept whatever their length.
int DropShortGaps(RuleLineArray* lines, int minLength, bool vertical) {
    const LineAxes& ax = vertical ? kVerticalLine : kHorizontalLine;
    int n = 0;
    for (int i = 0; i < lines->count; ++i) {
        const RuleLine& l = lines->items[i];
        if (l.gap == 1 && l.*ax.a1 - l.*ax.a0 < minLength) continue;
        lines->items[n++] = l;
    }
    lines->count = n;
    return 0;
}

int PruneContainedHorizontal(const LayoutContext* ctx, const LayoutBitmap* bitmap,
                             RuleLineArray* lines, int near) {
    PruneContained(ctx, bitmap, lines, near, kHorizontalLine);
    return 0;
}

int PruneContainedVertical(const LayoutContext* ctx, const LayoutBitmap* bitmap,
                           RuleLineArray* lines, int near) {
    PruneContained(ctx, bitmap, lines, near, kVerticalLine);
    return 0;
}

// The horizontal and vertical segments are both built and measured before any selection. Each
// direction's minimum gap length is four times the other's measured gap plus the unit. With u 10
// and a vertical gap of 12, horizontal gap lines need length 88.
int FindGapLines(LayoutContext* ctx, RuleLineArray* horizontal, RuleLineArray* vertical,
                 int tolerance, int unit) {
    const LayoutBitmap* bm = &ctx->reduced;
    const int u = unit;
    try {
        std::vector<PixelRun> runs;
        runs.reserve(1000);
        RuleLineArray hSeg, vSeg;
        if (InitRuleArray(kInitialSegments, &hSeg) != 0 ||
            InitRuleArray(kInitialSegments, &vSeg) != 0) {
            return kLayoutNoMemory;
        }
        // The run minimum also scales with page width: 5u, or a thousandth of the width when that
        // is larger.
        const int rowMin = std::max(kMinGapRunUnits * u, bm->width / kRunsPerWidthDivisor);
        for (int y = bm->top; y <= bm->bottom; ++y) {
            FindRowRuns(ctx, bm, y, &runs, 0, rowMin);
            if (MergeRowRuns(runs, &hSeg, y, 1, tolerance) != 0) return kLayoutNoMemory;
        }
        MergeAdjacentHorizontal(&hSeg, 1, tolerance);
        const int hMin = MeasureHorizontalGaps(hSeg, ctx, kMinGapRunUnits * u, u);
        for (int x = bm->left; x <= bm->right; ++x) {
            FindColumnRuns(ctx, bm, &runs, x, 0, kMinGapRunUnits * u);
            if (MergeColumnRuns(&runs, &vSeg, x, 1, tolerance) != 0) return kLayoutNoMemory;
        }
        MergeAdjacentVertical(&vSeg, 1, tolerance);
        int vMin = MeasureVerticalGaps(vSeg, ctx, kMinGapRunUnits * u, u);

        const int hLength = kGapLengthUnits * (ctx->vGapWidth + u);
        if (SelectHorizontalGaps(horizontal, hSeg, hLength, hMin) != 0) return kLayoutNoMemory;
        MergeOverlappingRules(horizontal, std::max(6, u / 2), 0, false);
        DropShortGaps(horizontal, hLength, false);
        MergeAdjacentHorizontal(horizontal, 2, tolerance);
        RuleLine border;
        border.left = bm->left;
        border.right = bm->right;
        border.gap = 0;  // borders are never pruned in favour of a gap line
        // Makes room for the two border lines appended without a capacity check.
        if (horizontal->count + 2 > horizontal->Capacity()) {
            if (GrowRuleArray(kLineStep, horizontal) != 0) return kLayoutNoMemory;
        }
        // The top and bottom rows of the working rectangle become full-width rules, so
        // PruneContained drops gap lines lying within two rows of them.
        border.top = border.bottom = border.centre = bm->top;
        horizontal->items[horizontal->count++] = border;
        border.top = border.bottom = border.centre = bm->bottom;
        horizontal->items[horizontal->count++] = border;
        PruneContainedHorizontal(ctx, bm, horizontal, 2);

        int thick = 0;
        for (int i = 0; i < horizontal->count; ++i) {
            const RuleLine& l = horizontal->items[i];
            // This counts horizontal lines thicker than u, ending within u of the right border and
            // longer than half the width. Four or more raise the column gap thickness bar by 2u.
            if (l.bottom - l.top > u && l.right > bm->right - u &&
                l.right - l.left > (bm->right - bm->left) / 2) {
                ++thick;
            }
        }
        if (thick >= kThickRuleCount) vMin += 2 * u;

        const int vLength = kGapLengthUnits * (ctx->hGapHeight + u);
        if (SelectVerticalGaps(ctx, &vSeg, vertical, vLength, vMin) != 0) return kLayoutNoMemory;
        MergeOverlappingRules(vertical, 0, std::max(6, u / 2), true);
        DropShortGaps(vertical, vLength, true);
        MergeAdjacentVertical(vertical, 2, tolerance);
        // This also leaves room for the two vertical borders.
        if (vertical->count + 1 >= vertical->Capacity()) {
            if (GrowRuleArray(10, vertical) != 0) return kLayoutNoMemory;
        }
        // Value-initialising gives the borders gap 0, like the horizontal ones.
        border = RuleLine{};
        border.top = bm->top;
        border.bottom = bm->bottom;
        border.left = border.right = border.centre = bm->left;
        vertical->items[vertical->count++] = border;
        border.left = border.right = border.centre = bm->right;
        vertical->items[vertical->count++] = border;
        PruneContainedVertical(ctx, bm, vertical, 2);
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

}  // namespace glyphcore
