// Projection-profile fallback, first half: text-line bands from the row
// profile, row boundaries between them, white gaps of each band from its
// column profile, and clusters of gaps that line up across bands (columns).
//
// Method. Rows whose ink exceeds a tenth of the typical row's ink form bands;
// bands are cleaned by the typical line height h. Within each band, columns
// whose ink exceeds an eighth of the typical column's ink form ink intervals,
// joined across word spaces by rules scaled by h; the gaps between intervals
// that coincide with white columns of the whole page are column gaps. Gaps
// whose x ranges overlap across bands form clusters; clusters supported by
// too few bands, or too close to the page edges, are dropped, and bands
// missing from a cluster get a gap where a white window is found.
#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "profiles.h"

namespace tabulo {

namespace {

// Band heights in rows are compared with this twice: bands shorter than it are dropped before the
// height estimate, and only bands strictly taller than it feed TypicalLineHeight.
constexpr int32_t kMinBandHeight = 8;       // rows
constexpr int32_t kDefaultLineHeight = 40;  // h when bands give no estimate
constexpr int32_t kMinInkInterval = 6;      // columns, band ink intervals
constexpr int32_t kMinPageInterval = 4;     // columns, page ink intervals
constexpr int32_t kMinWhiteRun = 8;         // columns of a white window
constexpr int32_t kWindowHalf = 5;          // pixels either side of a cluster centre

// Inclusive width: start 3 and end 5 give 3.
int32_t Width(int32_t start, int32_t end) { return end - start + 1; }
// Shared length as min end minus max start: [2,5] and [4,9] give 1, ranges touching at one end
// give 0 and disjoint ranges give a negative value, so callers choose the sign test they need.
int32_t Overlap(int32_t s0, int32_t e0, int32_t s1, int32_t e1) {
    return std::min(e0, e1) - std::max(s0, s1);
}
// Saturates to the int16_t range instead of wrapping.
int16_t ToI16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Truncating mean of sorted[from, to); an empty or reversed range gives 0 rather than dividing by
// zero. The sum is 64-bit so long runs of large counts cannot overflow.
int32_t MeanOfRange(const std::vector<int32_t>& sorted, size_t from, size_t to) {
    if (to <= from) return 0;
    int64_t sum = 0;
    for (size_t i = from; i < to; ++i) sum += sorted[i];
    return static_cast<int32_t>(sum / static_cast<int64_t>(to - from));
}

}  // namespace

// Pixels are packed eight per byte, most significant bit first, so pixel x of a row is bit 7 - x %
// 8 of byte x / 8, and each row begins stride bytes after the previous one. xFrom..xTo is
// inclusive and not clamped, so callers keep it inside 0..width-1.
std::vector<int32_t> RowInkCounts(const ProfileState& st, int32_t xFrom, int32_t xTo) {
    std::vector<int32_t> counts(static_cast<size_t>(st.height), 0);
    for (int32_t y = 0; y < st.height; ++y) {
        const uint8_t* row = st.bits + static_cast<size_t>(y) * static_cast<size_t>(st.stride);
        int32_t n = 0;
        for (int32_t x = xFrom; x <= xTo; ++x) n += (row[x / 8] >> (7 - x % 8)) & 1;
        counts[static_cast<size_t>(y)] = n;
    }
    return counts;
}

// Unlike RowInkCounts, the row range is clamped to the image; if it is empty after clamping every
// count stays 0. The result always has one entry per image column.
std::vector<int32_t> ColumnInkCounts(const ProfileState& st, int32_t yFrom, int32_t yTo) {
    std::vector<int32_t> counts(static_cast<size_t>(st.width), 0);
    yFrom = std::max(yFrom, 0);
    yTo = std::min(yTo, st.height - 1);
    for (int32_t y = yFrom; y <= yTo; ++y) {
        const uint8_t* row = st.bits + static_cast<size_t>(y) * static_cast<size_t>(st.stride);
        for (int32_t x = 0; x < st.width; ++x)
            counts[static_cast<size_t>(x)] += (row[x / 8] >> (7 - x % 8)) & 1;
    }
    return counts;
}

// Takes a copy so the caller's order survives the sort. Averages the middle third of the sorted
// values, ignoring blank and dense extremes; for 6 values that is indices 2 and 3. Fewer than 4
// values give 0.
int32_t MiddleThirdMean(std::vector<int32_t> values) {
    if (values.size() < 4) return 0;
    std::sort(values.begin(), values.end());
    return MeanOfRange(values, values.size() / 3, 2 * values.size() / 3);
}

// The vector is a copy, so zeroing its last entry leaves the caller's profile intact; that zero
// closes a run reaching the end. Ends are exclusive (first index not above the threshold), so end
// - start is the run length: {0,5,5,0} with threshold 2 gives {1,3}.
std::vector<Interval> IntervalsAbove(std::vector<int32_t> values, int32_t threshold) {
    std::vector<Interval> out;
    if (values.empty()) return out;
    values.back() = 0;
    int32_t start = -1;
    for (size_t i = 0; i < values.size(); ++i) {
        const bool above = values[i] > threshold;
        if (above && start < 0) start = static_cast<int32_t>(i);
        if (!above && start >= 0) {
            out.push_back(Interval{ToI16(start), ToI16(static_cast<int32_t>(i))});
            start = -1;
        }
    }
    return out;
}

// With more than four bands and at least three usable heights, the result is the mean of sorted
// heights from n/2 up to n/2 + n/3, the upper middle; n = 9 averages indices 4 to 6. With one or
// two usable heights the first in band order is taken. With four bands or fewer the plain mean is
// used, replaced by 40 when it reaches 41. No usable height gives 40.
int32_t TypicalLineHeight(const std::vector<Interval>& bands) {
    std::vector<int32_t> heights;
    for (const Interval& b : bands)
        if (b.end - b.start > kMinBandHeight) heights.push_back(b.end - b.start);
    const size_t k = bands.size(), n = heights.size();
    if (n == 0) return kDefaultLineHeight;
    if (k > 4) {
        if (n <= 2) return heights.front();
        std::sort(heights.begin(), heights.end());
        return MeanOfRange(heights, n / 2, n / 2 + n / 3);
    }
    const int32_t mean = MeanOfRange(heights, 0, n);
    return mean < 41 ? mean : kDefaultLineHeight;
}

namespace {

template <typename Pred>
void DropIf(std::vector<Interval>& v, Pred pred) {
    v.erase(std::remove_if(v.begin(), v.end(), pred), v.end());
}

// Joins neighbours (i, i + 1) for which `join` holds, re-testing a joined
// interval against the next one.
template <typename Pred>
void JoinIf(std::vector<Interval>& v, Pred join) {
    size_t i = 0;
    while (i + 1 < v.size()) {
        // i advances only when no join happens, so the merged interval, which keeps v[i].start and
        // takes v[i + 1].end, is tested again against its new neighbour.
        if (join(i)) {
            v[i].end = v[i + 1].end;
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

// With exclusive interval ends this counts the positions between interval i and i + 1 that were
// not above the threshold.
int32_t Gap(const std::vector<Interval>& v, size_t i) { return v[i + 1].start - v[i].end; }

// Mean of the gaps between the first- and third-quartile positions.
int32_t QuartileGapMean(const std::vector<Interval>& v) {
    std::vector<int32_t> gaps;
    for (size_t i = 0; i + 1 < v.size(); ++i) gaps.push_back(Gap(v, i));
    std::sort(gaps.begin(), gaps.end());
    // Callers pass more than four intervals, so at least four gaps; with four gaps the two middle
    // ones (indices 1 and 2) are averaged.
    return MeanOfRange(gaps, gaps.size() / 4, 3 * gaps.size() / 4);
}

}  // namespace

// Works in this order: a threshold of a tenth of the middle-third row ink (at least 2), dropping
// short bands, estimating h, dropping bands under min(h/2, 16), joining bands split inside a line,
// dropping bands under about 3h/8, and with more than four bands joining those closer than half
// the usual gap. h is estimated once and not refreshed after the joins. Returns false when no band
// survives.
bool FindTextLineBands(const std::vector<int32_t>& rowCounts, std::vector<Interval>& bands,
                       int32_t& h) {
    const int32_t t = rowCounts.size() > 3 ? MiddleThirdMean(rowCounts) / 10 : 0;
    bands = IntervalsAbove(rowCounts, std::max(t, 2));
    auto height = [](const Interval& b) { return b.end - b.start; };
    DropIf(bands, [&](const Interval& b) { return height(b) < kMinBandHeight; });
    h = TypicalLineHeight(bands);
    DropIf(bands, [&](const Interval& b) { return height(b) < std::min(h / 2, 16); });
    // Joins across a gap under h/3 only while the joined band stays below min(h + h - h/2, 40),
    // about 1.5h; with h = 20 the gap must be under 6 rows and the joined band under 30.
    JoinIf(bands, [&](size_t i) {
        return Gap(bands, i) < h / 3 &&
               bands[i + 1].end - bands[i].start < std::min(h + (h - h / 2), 40);
    });
    // About 3h/8: h = 20 gives (40 - 10) / 4 = 7. A value of 64 or more is reset to 16.
    int32_t least = (2 * h - h / 2) / 4;
    if (least >= 64) least = 16;
    DropIf(bands, [&](const Interval& b) { return height(b) < least; });
    if (bands.size() > 4) {
        const int32_t o = QuartileGapMean(bands);
        JoinIf(bands, [&](size_t i) { return Gap(bands, i) < std::min(h / 2, o / 2); });
    }
    return !bands.empty();
}

// Needs at least one band and st.h already set. Yields bands.size() + 1 boundaries, band b lying
// between boundaries b and b + 1; yFrom..yTo is the white stretch around each. The outer ones sit
// h/3 outside the first and last band, clamped to the image; inner ones lie halfway between bands.
// Bands [10,30) and [50,70) with h = 20 give y = 4, 40 and 76.
void BuildRowBoundaries(ProfileState& st, const std::vector<Interval>& bands) {
    st.boundaries.clear();
    const int32_t h = st.h;
    RowBoundary first;
    first.y = ToI16(std::max(0, bands.front().start - h / 3));
    first.yFrom = first.y;
    first.yTo = bands.front().start;
    st.boundaries.push_back(first);
    for (size_t i = 0; i + 1 < bands.size(); ++i) {
        RowBoundary b;
        b.yFrom = bands[i].end;
        b.yTo = bands[i + 1].start;
        b.y = ToI16((bands[i].end + bands[i + 1].start) / 2);
        st.boundaries.push_back(b);
    }
    RowBoundary last;
    last.y = ToI16(std::min(st.height - 1, bands.back().end + h / 3));
    last.yFrom = bands.back().end;
    last.yTo = last.y;
    st.boundaries.push_back(last);
}

// Joins letters into words and words into phrases within one band, so that only column-wide gaps
// remain between its ink intervals.
std::vector<Interval> FindBandInkIntervals(const std::vector<int32_t>& columnCounts, int32_t h) {
    const int32_t g = MiddleThirdMean(columnCounts) / 8;
    std::vector<Interval> v = IntervalsAbove(columnCounts, std::max(g, 2));
    auto width = [](const Interval& i) { return i.end - i.start; };
    DropIf(v, [&](const Interval& i) { return width(i) < 2; });
    int32_t t = 0;
    // Word spacing is taken as the widest gap below min(h, 20), plus 2: gaps {3, 7, 12, 25, 40}
    // with h = 30 give t = 14. With fewer than five intervals, or no such gap, t stays 0.
    if (v.size() >= 5) {  // at least 4 gaps
        int32_t m = -1;
        for (size_t i = 0; i + 1 < v.size(); ++i)
            if (Gap(v, i) < std::min(h, 20)) m = std::max(m, Gap(v, i));
        if (m >= 0) t = m + 2;
    }
    // Tall lines join every gap below t clamped to 8..40, so t = 0 still joins gaps under 8.
    if (h > 54) {
        const int32_t limit = std::clamp(t, 8, 40);
        JoinIf(v, [&](size_t i) { return Gap(v, i) < limit; });
    } else {
        // A wide interval just after the right one, closer than half the
        // gap, marks a column edge: keep the pair apart.
        auto keepApart = [&](size_t i) {
            // Only the two intervals after i + 1 are checked, and the first one wider than h/2
            // decides alone.
            const int32_t gap = Gap(v, i);
            for (size_t j = i + 2; j < std::min(v.size(), i + 4); ++j) {
                if (width(v[j]) > h / 2) return v[j].start - v[i + 1].end <= gap / 2 && gap > h / 2;
            }
            return false;
        };
        const int32_t wide = 3 * h / 2;
        // First pass: short gaps, or gaps under h beside an interval narrower than 1.5h.
        JoinIf(v, [&](size_t i) {
            const int32_t gap = Gap(v, i);
            const bool narrow = width(v[i]) < wide || width(v[i + 1]) < wide;
            return (gap < std::max(h / 6, t) || (gap < h && narrow)) && !keepApart(i);
        });
        // Second pass joins every gap under h unless both sides are at least 1.5h wide, so wide
        // blocks with a gap between them stay apart as column candidates.
        JoinIf(v, [&](size_t i) {
            const int32_t gap = Gap(v, i);
            const bool bothWide = width(v[i]) >= wide && width(v[i + 1]) >= wide;
            return !(gap >= h || bothWide) && !keepApart(i);
        });
    }
    if (v.size() > 4) {
        const int32_t mean = QuartileGapMean(v);
        JoinIf(v, [&](size_t i) { return Gap(v, i) < std::min(h, mean / 2); });
    }
    DropIf(v, [&](const Interval& i) { return width(i) < kMinInkInterval; });
    return v;
}

void FindBandColumnGaps(ProfileState& st) {
    const int32_t h = st.h;
    st.pageProfile = ColumnInkCounts(st, 0, st.height - 1);
    st.pageMean = MiddleThirdMean(st.pageProfile);
    const int32_t c = st.pageMean;
    st.pageIntervals = IntervalsAbove(st.pageProfile, std::max(c / 8, 2));
    DropIf(st.pageIntervals, [](const Interval& i) { return i.end - i.start < kMinPageInterval; });
    JoinIf(st.pageIntervals,
           [&](size_t i) { return Gap(st.pageIntervals, i) <= std::min(h / 6, 20); });

    // White page gaps wider than this confirm a band's gap.
    const int32_t wideGap = std::max(h / 5, 6);
    // Page gaps are rebuilt as inclusive white ranges from an interval's exclusive end to the next
    // start - 1; Overlap >= 0 means the band gap shares at least one column with a wide page gap.
    auto pageGapOverlaps = [&](int32_t from, int32_t to) {
        for (size_t i = 0; i + 1 < st.pageIntervals.size(); ++i) {
            const int32_t gs = st.pageIntervals[i].end, ge = st.pageIntervals[i + 1].start - 1;
            if (ge - gs + 1 > wideGap && Overlap(gs, ge, from, to) >= 0) return true;
        }
        return false;
    };
    st.bandInk.clear();
    size_t i = 0;
    while (i + 1 < st.boundaries.size()) {
        // Bands after the first start one row below their top boundary so the boundary row is not
        // counted twice.
        const int32_t top = i == 0 ? st.boundaries[0].y : st.boundaries[i].y + 1;
        const int32_t bottom = st.boundaries[i + 1].y;
        std::vector<Interval> v = FindBandInkIntervals(ColumnInkCounts(st, top, bottom), h);
        // A band gap meeting a wide page gap is kept; otherwise it is joined when more than half
        // its columns carry at least half the page's typical column ink, i.e. it is white only in
        // this band.
        JoinIf(v, [&](size_t j) {
            const int32_t from = v[j].end, to = v[j + 1].start - 1;
            if (pageGapOverlaps(from, to)) return false;
            int32_t dense = 0;
            for (int32_t x = from; x <= to; ++x)
                dense += st.pageProfile[static_cast<size_t>(x)] >= c / 2;
            return dense > (to - from + 1) / 2;
        });
        const bool noGap = v.size() <= 1;
        // A later band with no gap, having no ink or a first interval starting more than 5 columns
        // right of the first interval above, is folded into the band above: its top boundary is
        // erased, the band above keeps its stored intervals, and i stays so the next band is read
        // from the shifted boundaries.
        if (i > 0 && noGap) {
            const std::vector<Interval>& prev = st.bandInk.back().intervals;
            const bool join =
                v.empty() || (!prev.empty() && v.front().start > prev.front().end + 5);
            if (join) {
                st.boundaries.erase(st.boundaries.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        st.bandInk.push_back(BandIntervals{std::move(v)});
        ++i;
    }
}

// Places gap q, or the following gap q2 of the same band, into the first fitting cluster in vector
// order and returns how many gaps were consumed: 2 when q2 is placed instead of q, so q goes
// nowhere, else 1.
int AddGapToCluster(std::vector<ColumnCluster>& clusters, const ColumnGap& q, const ColumnGap* q2,
                    int32_t h) {
    // Close means centres nearer than the sum of half widths: centres 100 and 106 with widths 11
    // and 9 give 6 < 5 + 4.
    auto close = [](const ColumnGap& g, const ColumnCluster& c) {
        return std::abs(c.centre - g.centre) <
               Width(g.start, g.end) / 2 + Width(c.start, c.end) / 2;
    };
    auto overlap = [](const ColumnGap& g, const ColumnCluster& c) {
        return Overlap(g.start, g.end, c.start, c.end);
    };
    for (size_t i = 0; i < clusters.size(); ++i) {
        ColumnCluster& c = clusters[i];
        if (!close(q, c) || overlap(q, c) <= 3) continue;
        // q2 wins the cluster when it is also close and overlaps it at least as much as q, or lies
        // inside the cluster widened by 5 on each side.
        if (q2 && close(*q2, c) &&
            (overlap(*q2, c) >= overlap(q, c) ||
             (q2->start >= c.start - 5 && q2->end <= c.end + 5))) {
            c.gaps.push_back(*q2);
            return 2;
        }
        // q is left for the next cluster when it overlaps that one by more than min(this width,
        // two thirds of that width) and that cluster is wider than min(2h, 40).
        if (i + 1 < clusters.size()) {
            const ColumnCluster& next = clusters[i + 1];
            const int32_t needed =
                std::min(Width(c.start, c.end), 2 * Width(next.start, next.end) / 3);
            if (close(q, next) && overlap(q, next) > needed &&
                Width(next.start, next.end) > std::min(2 * h, 40))
                continue;
        }
        c.gaps.push_back(q);
        return 1;
    }
    ColumnCluster fresh;
    fresh.gaps.push_back(q);
    fresh.centre = q.centre;
    fresh.start = q.start;
    fresh.end = q.end;
    // A new cluster goes before the first cluster all of whose gaps end right of q.start, or at
    // the end.
    auto at = std::find_if(clusters.begin(), clusters.end(), [&](const ColumnCluster& c) {
        return std::all_of(c.gaps.begin(), c.gaps.end(),
                           [&](const ColumnGap& g) { return g.end > q.start; });
    });
    clusters.insert(at, std::move(fresh));
    return 1;
}

// A cluster's range is the intersection of its gaps, so it narrows as gaps join and can end before
// its start when they share no column. Gaps [100,120] and [110,130] give 110..120, centre 115.
void UpdateClusterExtents(std::vector<ColumnCluster>& clusters) {
    for (ColumnCluster& c : clusters) {
        if (c.gaps.empty()) continue;
        int32_t start = c.gaps.front().start, end = c.gaps.front().end;
        for (const ColumnGap& g : c.gaps) {
            start = std::max<int32_t>(start, g.start);
            end = std::min<int32_t>(end, g.end);
        }
        c.start = ToI16(start);
        c.end = ToI16(end);
        c.centre = ToI16((start + end) / 2);
    }
}

// Turns the space between each pair of consecutive ink intervals of each band into a gap and files
// it into clusters, band by band and left to right. The ordinal set here is the gap's position in
// its band and is rewritten by NumberGaps.
void BuildClusters(ProfileState& st) {
    const int32_t h = st.h;
    st.clusters.clear();
    for (size_t b = 0; b < st.bandInk.size(); ++b) {
        const std::vector<Interval>& v = st.bandInk[b].intervals;
        auto makeGap = [&](size_t j) {
            ColumnGap g;
            g.ordinal = ToI16(static_cast<int32_t>(j) + 1);
            g.band = ToI16(static_cast<int32_t>(b));
            g.bandTop = st.boundaries[b].y;
            g.bandBottom = st.boundaries[b + 1].y;
            // Interval ends are exclusive, so the gap starts one column past the first white
            // column and ends just before the next interval.
            g.start = ToI16(v[j].end + 1);
            g.end = ToI16(v[j + 1].start - 1);
            g.centre = ToI16((v[j + 1].start + v[j].end) / 2);
            return g;
        };
        size_t j = 0;
        while (j + 1 < v.size()) {
            const ColumnGap q = makeGap(j);
            // q2 is offered only when q is narrower than 4h/3 or the following ink interval
            // narrower than h, and a further gap exists in the band.
            const bool narrow = q.end - q.start < 4 * h / 3;
            const bool nextNarrow = v[j + 1].end - v[j + 1].start < h;
            ColumnGap q2;
            const bool haveNext = (narrow || nextNarrow) && j + 2 < v.size();
            if (haveNext) q2 = makeGap(j + 1);
            const int placed = AddGapToCluster(st.clusters, q, haveNext ? &q2 : nullptr, h);
            // Extents are refreshed after every placement, so later gaps are matched against the
            // narrowed ranges.
            UpdateClusterExtents(st.clusters);
            j += placed == 2 ? 2 : 1;
        }
    }
    // Neighbours closer than min(h, 20): the one with fewer gaps goes.
    size_t i = 0;
    // Not advancing after an erase re-tests the survivor against its new neighbour; on equal gap
    // counts the left one is dropped.
    while (i + 1 < st.clusters.size()) {
        if (st.clusters[i + 1].centre - st.clusters[i].centre < std::min(h, 20)) {
            const bool dropLeft = st.clusters[i].gaps.size() <= st.clusters[i + 1].gaps.size();
            st.clusters.erase(st.clusters.begin() +
                              static_cast<std::ptrdiff_t>(dropLeft ? i : i + 1));
        } else {
            ++i;
        }
    }
}

// A cluster with at most d gaps survives only when it has a gap wider than min(2h, 40) and either
// its first gap is in band 0 and wider than min(h, 50) or it was the only cluster. d is 1 under
// four bands, else max(n/2, 2), so n = 7 gives 3.
void FilterClusters(ProfileState& st) {
    const int32_t h = st.h, n = st.bands();
    auto& cl = st.clusters;
    const size_t d = n < 4 ? 1 : static_cast<size_t>(std::max(n / 2, 2));
    auto gapWidth = [](const ColumnGap& g) { return Width(g.start, g.end); };
    const bool only = cl.size() == 1;
    cl.erase(std::remove_if(cl.begin(), cl.end(),
                            [&](const ColumnCluster& c) {
                                if (c.gaps.size() <= d) {
                                    const ColumnGap& f = c.gaps.front();
                                    const bool leading =
                                        (f.band == 0 && gapWidth(f) > std::min(h, 50)) || only;
                                    const bool wide = std::any_of(
                                        c.gaps.begin(), c.gaps.end(), [&](const ColumnGap& g) {
                                            return gapWidth(g) > std::min(2 * h, 40);
                                        });
                                    if (!(leading && wide)) return true;
                                }
                                // Also drops clusters narrower than min(h/2, 8) held by at most
                                // half the bands.
                                return c.end - c.start < std::min(h / 2, 8) &&
                                       static_cast<int32_t>(c.gaps.size()) <= n / 2;
                            }),
             cl.end());
    // Weak clusters hugging the left edge (start within min(h, 40)) or the right edge (within
    // min(3h/2, 50)) are removed; only the outermost cluster on each side is checked.
    if (!cl.empty() && static_cast<int32_t>(cl.front().gaps.size()) <= n / 2 &&
        cl.front().start <= std::min(h, 40))
        cl.erase(cl.begin());
    if (!cl.empty() && static_cast<int32_t>(cl.back().gaps.size()) <= n / 2 &&
        st.width - 1 - cl.back().end <= std::min(3 * h / 2, 50))
        cl.pop_back();
    // With four or more bands, a cluster of one band-0 gap stays only when the band-0 intervals
    // around it, the first ending past g.start - 5 and its successor, are both at least min(3h/2,
    // 50) wide; with no successor it is kept.
    if (n >= 4 && !st.bandInk.empty()) {
        const std::vector<Interval>& v = st.bandInk[0].intervals;
        const int32_t wide = std::min(3 * h / 2, 50);
        cl.erase(std::remove_if(cl.begin(), cl.end(),
                                [&](const ColumnCluster& c) {
                                    if (c.gaps.size() != 1 || c.gaps.front().band != 0)
                                        return false;
                                    const ColumnGap& g = c.gaps.front();
                                    size_t k = 0;
                                    while (k < v.size() && v[k].end <= g.start - 5) ++k;
                                    if (k + 1 >= v.size()) return false;
                                    return !(v[k].end - v[k].start >= wide &&
                                             v[k + 1].end - v[k + 1].start >= wide);
                                }),
                 cl.end());
    }
}

// Each gap gets its position within its band, counted across clusters in vector order: a band with
// gaps in clusters 0 and 2 gets ordinals 1 and 2. Gaps with a negative band are skipped.
void NumberGaps(std::vector<ColumnCluster>& clusters) {
    std::vector<int32_t> seen;
    for (ColumnCluster& c : clusters) {
        for (ColumnGap& g : c.gaps) {
            if (g.band < 0) continue;
            if (seen.size() <= static_cast<size_t>(g.band))
                seen.resize(static_cast<size_t>(g.band) + 1, 0);
            g.ordinal = ToI16(++seen[static_cast<size_t>(g.band)]);
        }
    }
}

namespace {

bool ClusterHasBand(const ColumnCluster& c, int32_t band) {
    return std::any_of(c.gaps.begin(), c.gaps.end(),
                       [&](const ColumnGap& g) { return g.band == band; });
}

// Longest (last on a tie; or simply last when `takeLast`) run of at least
// kMinWhiteRun columns with at most one ink pixel within from..to; the
// window runs from the inked column before it (or `from`) to the run's end.
bool WhiteRun(const std::vector<int32_t>& profile, int32_t from, int32_t to, bool takeLast,
              int32_t& ws, int32_t& we) {
    // White means at most one ink pixel. Looping to to + 1 closes a run that reaches to. ws and we
    // stay unchanged when nothing qualifies. From 100 with a run 104..115 (length 12) the window
    // is 103..115.
    bool found = false;
    int32_t bestLen = 0, runStart = -1;
    for (int32_t x = from; x <= to + 1; ++x) {
        const bool white = x <= to && profile[static_cast<size_t>(x)] <= 1;
        if (white && runStart < 0) runStart = x;
        if (!white && runStart >= 0) {
            const int32_t len = x - runStart;
            if (len >= kMinWhiteRun && (takeLast || len >= bestLen)) {
                bestLen = len;
                ws = runStart > from ? runStart - 1 : from;
                we = x - 1;
                found = true;
            }
            runStart = -1;
        }
    }
    return found;
}

}  // namespace

// For every cluster and each band it lacks, tries to add a gap, testing in order: an 11-column
// window around the centre clear of page ink, clear of the band's ink, a white run of the page
// profile within the cluster range, and a white run of the band's own profile. Hits from band
// evidence raise confirmed. Each added gap moves the cluster centre, shifting the window for later
// bands.
void FillMissingBands(ProfileState& st) {
    const int32_t n = st.bands();
    for (ColumnCluster& c : st.clusters) {
        for (int32_t b = 0; b < n; ++b) {
            if (ClusterHasBand(c, b)) continue;
            const bool bandHasGaps =
                std::any_of(st.clusters.begin(), st.clusters.end(),
                            [&](const ColumnCluster& k) { return ClusterHasBand(k, b); });
            const std::vector<Interval>& ink = st.bandInk[static_cast<size_t>(b)].intervals;
            // In a band with no gaps anywhere whose first ink interval ends inside the cluster,
            // the cluster is narrowed to start at that end.
            if (!bandHasGaps && !ink.empty() && ink.front().end >= c.start &&
                ink.front().end <= c.end) {
                c.start = ink.front().end;
                c.centre = ToI16((c.start + c.end) / 2);
            }
            int32_t ws = std::clamp(c.centre - kWindowHalf, 0, st.width - 1);
            int32_t we = std::clamp(c.centre + kWindowHalf, 0, st.width - 1);
            auto overlapsMore = [&](const std::vector<Interval>& v) {
                return std::any_of(v.begin(), v.end(), [&](const Interval& i) {
                    // Only an overlap of more than 2 columns counts, so ink just touching the
                    // window is tolerated.
                    return Overlap(i.start, i.end, ws, we) > 2;
                });
            };
            bool found = false;
            if (!overlapsMore(st.pageIntervals)) {
                found = true;
            } else if (!overlapsMore(ink)) {
                found = true;
                ++c.confirmed;
            } else {
                const int32_t from = std::max<int32_t>(c.start, 0);
                const int32_t to = std::min<int32_t>(c.end, st.width - 1);
                // The page profile gives the longest white run; the band's own profile below gives
                // the last one.
                if (from <= to && WhiteRun(st.pageProfile, from, to, false, ws, we)) {
                    found = true;
                } else if (from <= to) {
                    const std::vector<int32_t> own =
                        ColumnInkCounts(st, st.boundaries[static_cast<size_t>(b)].y,
                                        st.boundaries[static_cast<size_t>(b) + 1].y);
                    if (WhiteRun(own, from, to, true, ws, we)) {
                        found = true;
                        ++c.confirmed;
                    }
                }
            }
            if (!found) continue;
            ColumnGap g;
            g.band = ToI16(b);
            g.bandTop = st.boundaries[static_cast<size_t>(b)].y;
            g.bandBottom = st.boundaries[static_cast<size_t>(b) + 1].y;
            g.start = ToI16(ws);
            g.end = ToI16(we);
            g.centre = ToI16((ws + we) / 2);
            auto at = std::find_if(c.gaps.begin(), c.gaps.end(),
                                   [&](const ColumnGap& k) { return k.band > b; });
            // Kept in band order; ordinals are renumbered later by NumberGaps.
            c.gaps.insert(at, g);
            c.centre = g.centre;
        }
    }
}

// Drops clusters present in fewer than half the bands, then keeps those whose distinct bands form
// an unbroken run or exceed two thirds of the bands. With more than one cluster, one missing some
// band, confirmed at least n/2 times and having holes also goes. With n = 9, bands {1, 2, 3, 5, 7}
// are not consecutive and 5 is not above 6, so that cluster goes.
void KeepConsistentClusters(ProfileState& st) {
    const int32_t n = st.bands();
    const bool several = st.clusters.size() > 1;
    auto& cl = st.clusters;
    cl.erase(std::remove_if(cl.begin(), cl.end(),
                            [&](const ColumnCluster& c) {
                                std::vector<int32_t> bands;
                                for (const ColumnGap& g : c.gaps) bands.push_back(g.band);
                                std::sort(bands.begin(), bands.end());
                                bands.erase(std::unique(bands.begin(), bands.end()), bands.end());
                                const int32_t present = static_cast<int32_t>(bands.size());
                                const bool consecutive =
                                    present > 0 && bands.back() - bands.front() + 1 == present;
                                if (present < n / 2) return true;
                                if (several && present < n && c.confirmed >= n / 2 && !consecutive)
                                    return true;
                                return !(present > 2 * n / 3 || consecutive);
                            }),
             cl.end());
}

}  // namespace tabulo
