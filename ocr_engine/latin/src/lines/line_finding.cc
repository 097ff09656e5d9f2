// Text-line finding. The box is walked in overlapping vertical bands; in each
// band a profile of "thick" ink rows (pixels with ink above and below, so thin
// rules count nothing) gives row intervals, which are refined at their edges,
// filled in where a long gap hides weak text, merged when strokes join them and
// cleaned of thin pieces. Each interval becomes a segment; segments are
// chained into line models by their centres across the bands. A band whose
// lines lie askew and run together is read again along its slope. Large
// shapes that span several lines are erased once and the box is done again.
#include "glyphcore_latin/lines/line_finding.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "bit_tables.h"
#include "box_union.h"
#include "glyphcore_latin/lines/components.h"
#include "glyphcore_latin/lines/strip.h"
#include "select_kth.h"
#include "shear.h"

namespace glyphcore {
namespace {

// Bands are 200 columns wide and overlap by 50, so each band starts 150 columns after the one
// before it. For a box 500 columns wide, the bands are columns 0..199 and 150..349. The third band
// would leave nothing over, so it grows to 300 columns and covers 300..499.
constexpr int kBandWidth = 200;
constexpr int kBandOverlap = 50;
constexpr int kBandRemainder = 100;  // a band grows by this when less would remain
// Compared against tBottom - tTop, so a region of three rows or fewer keeps its tightened box and
// gets no lines.
constexpr int kMinRegionRows = 2;    // bottom - top at most this: no lines
// Upper bound on the profile threshold T from FindBandLines, whatever the band's ink weight.
constexpr int kThresholdCap = 10;
// Rows whose thick-ink count lies from this value up to T form weak intervals, but only where they
// neither touch nor adjoin a run above T.
constexpr int kWeakProfile = 2;
// Line height LineHeightEstimate returns when no interval spans more than kTallInterval rows.
constexpr int kDefaultLineHeight = 40;
constexpr int kTallInterval = 16;  // end - start above this counts for the estimate
// Intervals of at most this many rows are never kept on their own by CleanUpIntervals; they are
// absorbed into a neighbour or dropped.
constexpr int kThinInterval = 8;
// After clean-up, intervals whose end - start is at most this (five rows or fewer) are removed.
constexpr int kMinKeptSpan = 4;
// A thin interval with any row above this thick-ink count is discarded outright when it stands far
// enough from the next interval.
constexpr int kStrongRow = 20;
// Clean-up merges two intervals only when their joined span stays under this; SplitAtDeepValleys
// leaves any span at or above it untouched.
constexpr int kMaxMergedSpan = 250;
// FoldShortLines does nothing in regions this wide or narrower.
constexpr int kFoldMinWidth = 400;
// A model made within the current band keeps this centre until CentreLineModels runs, so its
// distance to any segment centre c >= 0 is c + 200.
constexpr int kNoCentre = -200;
// A valley splits an interval where at least kValleyRows rows carry no more
// than 1/kValleyDepth of the ink rows on both sides, each side at least
// kMinSplitRows high.
constexpr int kValleyRows = 2;
constexpr int kValleyDepth = 6;
constexpr int kMinSplitRows = 12;
// Both sides' peaks within this ratio: the ascenders over a line's x height
// are no line of their own.
constexpr int kPeakRatio = 2;
// The valley's ink is a few strokes running on: its rows cross at most
// 1/kValleyStrokeShare as many strokes as the busiest row on either side
// (the bars of a large 3 or E are parted by a stem of the same glyph).
constexpr int kValleyStrokeShare = 3;
// Counted as crossing at least this many, so that each side holds a row of
// several glyphs and not a rule with some marks beside it.
constexpr int kMinValleyStrokes = 2;

// A band's line as page rows top..bottom and columns left..right. Here left is the band's (or
// slope piece's) left edge, which Reference, CentreLineModels and RemoveLargeShapes compare to
// tell bands apart. The balance field is the page row where the interval's profile weight divides.
struct Segment {
    int16_t top, bottom, left, right, balance;
};

// Segments in the order they were added, band by band. The box is their union, and centre is that
// of the newest band's part.
struct LineModel {
    std::vector<Segment> segs;
    int left = 0, top = 0, right = 0, bottom = 0;
    int centre = kNoCentre;
};

// One less than the number of rows the segment covers.
int SegmentHeight(const Segment& s) { return s.bottom - s.top; }

// Bit 7 of each byte is the leftmost column; both column bounds are inclusive.
bool RowInk(const uint8_t* row, int left, int right) {
    for (int x = left; x <= right; ++x)
        if (row[x >> 3] & (0x80 >> (x & 7))) return true;
    return false;
}

// Ink pixels per row of the band columns divided by the bytes holding ink.
void RowProfileDensity(const Band& b, int from, int to, std::vector<int>* d) {
    // Rows from..to are relative to b.top, and so are the entries of d.
    const int stride = PackedStride(b.width);
    d->assign(static_cast<size_t>(to - from + 1), 0);
    for (int r = from; r <= to; ++r) {
        const uint8_t* row = b.image + static_cast<size_t>(b.top + r) * stride;
        int ink = 0, bytes = 0;
        for (int by = b.left / 8; by <= b.right / 8; ++by) {
            uint8_t v = row[by];
            // The masks keep only the band's columns in its edge bytes. With b.left = 10, 0xFF >>
            // 2 keeps columns 10..15; with b.right = 20, 0xFF00 >> 5 truncated to a byte is 0xF8
            // and keeps columns 16..20.
            if (by == b.left / 8) v &= static_cast<uint8_t>(0xFFu >> (b.left & 7));
            if (by == b.right / 8) v &= static_cast<uint8_t>(0xFF00u >> ((b.right & 7) + 1));
            if (v) {
                ++bytes;
                ink += kPopCount[v];
            }
        }
        (*d)[r - from] = bytes ? ink / bytes : 0;
    }
}

// Farthest row (relative to the band top) that strokes leaving row `edge`
// reach in direction dir within maxRows.
int StrokeReach(const Band& b, int edge, int dir, int maxRows) {
    const int stride = PackedStride(b.width);
    const int y0 = b.top + edge;
    // If nothing leaves the edge row, the result is edge itself. The search only ever moves the
    // result away from edge in direction dir.
    int best = edge;
    if (y0 + dir < 0 || y0 + dir >= b.height) return best;
    const uint8_t* er = b.image + static_cast<size_t>(y0) * stride;
    const uint8_t* nr = b.image + static_cast<size_t>(y0 + dir) * stride;
    for (int x = b.left; x <= b.right; ++x) {
        if (!PixelAt(er, 0, x, 0)) continue;
        // Only ink pixels with ink diagonally or straight beside them in the next row start a
        // stroke.
        if (!RowInk(nr, std::max(x - 1, 0), std::min(x + 1, b.width - 1))) continue;
        int lo = x, hi = x;
        int reached = edge;
        for (int i = 1; i <= maxRows; ++i) {
            const int y = y0 + dir * i;
            if (y < 0 || y >= b.height) break;
            const uint8_t* row = b.image + static_cast<size_t>(y) * stride;
            int nlo = -1, nhi = -1;
            // Each step looks one column past the stroke's span and takes the first and last ink
            // there. It then grows that span along the row's ink, so the span can widen beyond the
            // band's columns and may include white gaps between the two ends.
            for (int c = std::max(lo - 1, 0); c <= std::min(hi + 1, b.width - 1); ++c)
                if (PixelAt(row, 0, c, 0)) {
                    if (nlo < 0) nlo = c;
                    nhi = c;
                }
            // The stroke ends at the first row without ink under its span, at the page edge, or
            // after maxRows steps.
            if (nlo < 0) break;
            while (nlo > 0 && PixelAt(row, 0, nlo - 1, 0)) --nlo;
            while (nhi < b.width - 1 && PixelAt(row, 0, nhi + 1, 0)) ++nhi;
            lo = nlo;
            hi = nhi;
            reached = edge + dir * i;
        }
        best = dir < 0 ? std::min(best, reached) : std::max(best, reached);
    }
    return best;
}

void RefineEdges(const std::vector<int>& p, std::vector<BandInterval>* iv, bool takeZero) {
    const int n = static_cast<int>(p.size());
    // A row counts as faint against an edge when its profile is under twice the edge row's, or
    // under 8 when the edge row has 3 or less.
    auto limit = [&](int r) { return p[r] > 3 ? 2 * p[r] : 8; };
    int prevEnd = 0;
    for (size_t i = 0; i < iv->size(); ++i) {
        BandInterval& v = (*iv)[i];
        const int s = v.start, e = v.end;
        int ns = s;
        // The start may move up by at most a quarter of the interval's height, and never past the
        // previous interval's refined end. For s = 40, e = 60 and prevEnd = 30, rows 40 down to 36
        // are tried.
        const int upBound = std::max(prevEnd, s - (e - s) / 4);
        // Every faint row moves the start, even past stronger rows, until the first blank row.
        // That blank row becomes the start only when takeZero is set, which is the final pass in
        // FindBandLines.
        for (int r = s; r > upBound; --r) {
            if (p[r] == 0) {
                if (takeZero) ns = r;
                break;
            }
            if (p[r] < limit(s)) ns = r;
        }
        // Growth downward is bounded by the next interval's still-unrefined start, and by a
        // quarter of the height measured from the new start.
        const int nextStart = i + 1 < iv->size() ? (*iv)[i + 1].start : n - 1;
        const int downBound = std::min(nextStart, e + (e - ns) / 4);
        int ne = e;
        for (int r = e; r < downBound; ++r) {
            if (p[r] == 0) {
                if (takeZero) ne = r;
                break;
            }
            if (p[r] < limit(e)) ne = r;
        }
        v.start = ns;
        // The end is never left above the start.
        v.end = std::max(ne, ns);
        prevEnd = v.end;
    }
}

int FillLineGaps(const Band& b, const std::vector<int>& p, std::vector<BandInterval>* iv) {
    // L comes from the intervals as they stand before any gap is filled, and that is the value
    // returned.
    const int L = LineHeightEstimate(*iv);
    // Gap filling needs at least six intervals and a band of full width; a band narrowed to its
    // ink may fall short.
    if (iv->size() < 6 || b.right - b.left + 1 < kBandWidth) return L;
    const int n = static_cast<int>(p.size());
    std::vector<BandInterval> added;
    std::vector<int> d;
    for (size_t i = 0; i <= iv->size(); ++i) {
        const int gs = i == 0 ? 0 : (*iv)[i - 1].end + 1;
        const int ge = i == iv->size() ? n - 1 : (*iv)[i].start - 1;
        // Only gaps taller than a line are searched, including the space above the first interval
        // and below the last. L/6 rows are trimmed from each end: for L = 30 and a gap over rows
        // 100..160, rows 105..155 are read.
        if (ge - gs + 1 <= L) continue;
        const int from = gs + L / 6, to = ge - L / 6;
        if (from > to) continue;
        // The density counts all ink, not only thick ink, so faint or thin text that the thick
        // profile missed shows up here.
        RowProfileDensity(b, from, to, &d);
        for (int r = 0; r < static_cast<int>(d.size());) {
            if (d[r] < 2) {
                ++r;
                continue;
            }
            int e = r;
            while (e + 1 < static_cast<int>(d.size()) && d[e + 1] >= 2) ++e;
            // A run of rows with density 2 or more becomes an interval that ends one row past the
            // run, clamped to the band.
            added.push_back({from + r, std::min(from + e + 1, n - 1), -1, 0});
            r = e + 1;
        }
    }
    iv->insert(iv->end(), added.begin(), added.end());
    std::sort(iv->begin(), iv->end(),
              [](const BandInterval& a, const BandInterval& c) { return a.start < c.start; });
    return L;
}

// Intervals shorter than a rows are joined to a neighbour that their strokes run into. The
// previous neighbour is tried first, then the next. When a merge happens the index stays put, so
// the grown or shifted interval is looked at again.
void MergeThinIntervals(const Band& b, std::vector<BandInterval>* iv, int a) {
    for (size_t i = 0; i < iv->size();) {
        BandInterval& r = (*iv)[i];
        if (r.end - r.start + 1 >= a) {
            ++i;
            continue;
        }
        // Strokes leaving the top may climb as far as the band's first row. Reaching the previous
        // interval's end or above folds this one into it.
        if (i > 0 && StrokeReach(b, r.start, -1, r.start) <= (*iv)[i - 1].end) {
            (*iv)[i - 1].end = r.end;
            iv->erase(iv->begin() + static_cast<long>(i));
            continue;
        }
        if (i + 1 < iv->size() &&
            StrokeReach(b, r.end, 1, (*iv)[i + 1].start - r.end) >= (*iv)[i + 1].start) {
            r.end = (*iv)[i + 1].end;
            iv->erase(iv->begin() + static_cast<long>(i) + 1);
            continue;
        }
        ++i;
    }
}

// Checks whether q's ink, taken column run by column run, hangs onto s by strokes. Runs cut by an
// inner band edge are skipped. Any run that is too wide or too little connected rejects the join.
// It returns true only when at least one run away from the band edges passes every test.
bool TestIntervalJoin(const Band& b, const BandInterval& q, const BandInterval& s, int L) {
    const int stride = PackedStride(b.width);
    const int bw = b.right - b.left + 1;
    std::vector<int32_t> counts(static_cast<size_t>(bw));
    ColumnInkCounts(b.image, stride, b.top + q.start, b.top + q.end, b.left, b.right,
                    counts.data());
    const std::vector<int> cp(counts.begin(), counts.end());
    // Threshold 0 gives runs of columns holding any ink in q's rows, plus no weak runs.
    const std::vector<BandInterval> runs = FindProfileIntervals(cp, 0);
    bool yes = false;
    const int rows = b.bottom - b.top + 1;
    for (const BandInterval& run : runs) {
        const bool atFirst = run.start == 0, atLast = run.end == bw - 1;
        if ((atFirst && b.left > b.regionLeft) || (atLast && b.right < b.regionRight)) continue;
        const int width = run.end - run.start + 1;
        // A run wider than about twice q's height rejects the join: for q over rows 10..17, any
        // run wider than 16 columns.
        if (width > 2 * (q.end - q.start) + 2) return false;
        Band sub = b;
        sub.left = b.left + run.start;
        sub.right = b.left + run.end;
        std::vector<int> d;
        RowProfileDensity(sub, 0, rows - 1, &d);
        const std::vector<BandInterval> ri = FindProfileIntervals(d, 0);
        auto overlapsS = [&](const BandInterval& v) {
            return v.end >= s.start && v.start <= s.end;
        };
        // A run away from the band edges must meet s in one or two row intervals of its own
        // density profile.
        if (!atFirst && !atLast) {
            int c = 0;
            for (const BandInterval& v : ri) c += overlapsS(v);
            if (c == 0 || c > 2) return false;
        }
        // connectedStart..connectedEnd is the stretch of the run's row intervals that starts with
        // the first one meeting q and chains on through touching or adjacent intervals. B is its
        // height, and A is the gap from it to the first interval over s that begins below it.
        int connectedEnd = -1, connectedStart = q.start;
        int A = s.start - q.end - 1;
        const BandInterval* hit = nullptr;
        for (const BandInterval& v : ri) {
            if (v.end < q.start) continue;
            if (connectedEnd < 0) {
                if (v.start <= q.end) {
                    connectedStart = std::min(connectedStart, v.start);
                    connectedEnd = v.end;
                }
            } else if (v.start <= connectedEnd + 1) {
                connectedEnd = std::max(connectedEnd, v.end);
            }
            if (overlapsS(v) && hit == nullptr && v.start > connectedEnd) hit = &v;
        }
        if (connectedEnd < 0) connectedEnd = q.end;
        const int B = connectedEnd - connectedStart + 1;
        if (hit != nullptr) A = hit->start - connectedEnd - 1;
        // The connected stretch must be at least half as tall as the run is wide.
        if (2 * B < width) return false;
        if (!atFirst && !atLast) {
            // With L = 40 and B = 10, the join needs A < 20 and 2A < 50, so A can be at most 19.
            if (A >= L / 2 || 2 * A >= 5 * B) return false;
            if (hit != nullptr && 5 * B >= 2 * (s.end - hit->start) + 2) return false;
            yes = true;
        }
    }
    return yes;
}

void JoinCloseIntervals(const Band& b, std::vector<BandInterval>* iv, int L) {
    // q is a short interval just above a taller one, s.
    for (size_t i = 0; i + 1 < iv->size();) {
        BandInterval& q = (*iv)[i];
        BandInterval& s = (*iv)[i + 1];
        const int g = s.start - q.end - 1;
        const int G = i == 0 ? q.start : q.start - (*iv)[i - 1].end - 1;
        const int qh = q.end - q.start + 1, sh = s.end - s.start + 1;
        // The test asks four things: the gap is small, q is under two-fifths of s's height,
        // together they span more than two-thirds of a line, and s is taller than half a line. For
        // L = 40, q of 8 rows, a 5-row gap and s of 30 rows, all four hold.
        if (g < std::max(sh / 2, L / 3) && 5 * qh < 2 * sh && 2 * L < 3 * (s.end - q.start + 1) &&
            L < 2 * sh) {
            // nt is how far strokes climb from q's top within the gap above q. ne is how far they
            // descend from q's bottom toward s.
            const int nt = StrokeReach(b, q.start, -1, G + 2);
            const int ne = StrokeReach(b, q.end, 1, s.start - q.end + 1);
            // Strokes that climb above the previous interval belong to it. s is then flagged and
            // no join is made.
            if (i > 0 && nt < (*iv)[i - 1].end) {
                s.flag = 1;
            } else if (b.top + nt > 0 && s.start - ne - 1 < std::max(sh / 2, L / 3) &&
                       (5 * (ne - nt + 1) < 2 * sh || ne == s.start - 1) &&
                       TestIntervalJoin(b, q, s, L)) {
                q.end = s.end;
                q.flag = 1;
                // The index is not advanced, so the merged interval is tested against the
                // following one.
                iv->erase(iv->begin() + static_cast<long>(i) + 1);
                continue;
            }
        }
        ++i;
    }
}

void CleanUpIntervals(const std::vector<int>& p, std::vector<BandInterval>* ivp, int L2) {
    std::vector<BandInterval>& iv = *ivp;
    std::vector<BandInterval> kept;
    // First pass. Intervals taller than kThinInterval are kept, or passed down into the next
    // interval by moving its start up. Thinner ones never enter kept themselves: each one is
    // absorbed by prev or next, or dropped. Because next is edited in place, later iterations see
    // the moved start and the flag.
    for (size_t i = 0; i < iv.size(); ++i) {
        BandInterval cur = iv[i];
        BandInterval* next = i + 1 < iv.size() ? &iv[i + 1] : nullptr;
        BandInterval* prev = kept.empty() ? nullptr : &kept.back();
        const int h = cur.end - cur.start + 1;
        if (h > kThinInterval) {
            // A thick interval is kept in several cases: it is the last one, the next one is
            // flagged, it is at least half a line tall, it is at least about half the next one's
            // height (and at least 13 rows), or it is far enough from the next one.
            bool keep = next == nullptr || next->flag || h >= L2 / 2;
            if (!keep) {
                const int nh = next->end - next->start;
                keep = h >= std::max((nh + 2) / 2, 13) ||
                       next->start - cur.end >= std::max((nh + 3) / 4, 3);
            }
            if (keep) {
                kept.push_back(cur);
            } else {
                next->start = cur.start;
                next->flag = 1;
            }
            continue;
        }
        bool strong = false;
        for (int r = cur.start; r <= cur.end; ++r) strong |= p[r] > kStrongRow;
        // A thin interval with a heavy row and enough space below it is discarded.
        if (strong && h >= 2 &&
            (next == nullptr ||
             next->start - cur.end >= std::max((next->end - next->start + 3) / 4, 2)))
            continue;
        if (next == nullptr) {
            // The last thin interval joins the previous kept one only when it starts within the
            // upper half of that interval's span.
            if (prev != nullptr && cur.start - prev->start < (prev->end - prev->start) / 2)
                prev->end = cur.end;
            continue;
        }
        const int nspan = next->end - next->start;
        if (prev == nullptr) {
            if (!next->flag && next->start - cur.start < nspan / 2) {
                next->start = cur.start;
                next->flag = 1;
            }
            continue;
        }
        // The thin interval goes into whichever neighbour it sits closer to and fits: the next one
        // when it lies in the top half of next's span, otherwise the previous one. As a last
        // choice it goes into a tiny next interval close below it.
        if (!next->flag && next->start - cur.start <= nspan / 2 &&
            next->start - cur.end < cur.start - prev->end) {
            next->start = cur.start;
            next->flag = 1;
        } else if (cur.end - prev->end <= (prev->end - prev->start + 1) / 2 &&
                   cur.start - prev->end < next->start - cur.end) {
            prev->end = cur.end;
        } else if (!next->flag && nspan < 8 && next->start - cur.end < 4) {
            next->start = cur.start;
            next->flag = 1;
        }
    }
    // Second pass. A small kept interval joins its neighbour when the gap is at most a fifth of
    // the larger span and their union is no taller than four-thirds of it. For spans 0..30 and
    // 34..40, the gap 4 <= 6 and the union 40 <= 40, so they merge to 0..40 (given L2 >= 10).
    for (size_t i = 0; i + 1 < kept.size();) {
        BandInterval& a = kept[i];
        const BandInterval& c = kept[i + 1];
        const int d1 = a.end - a.start, d2 = c.end - c.start;
        const int mx = std::max(d1, d2), mn = std::min(d1, d2);
        if (c.start - a.end <= mx / 5 && mn < std::min(mx / 3, 2 * L2 / 3) &&
            c.end - a.start <= (4 * mx) / 3 && c.end - a.start < kMaxMergedSpan) {
            a.end = c.end;
            kept.erase(kept.begin() + static_cast<long>(i) + 1);
            continue;
        }
        ++i;
    }
    kept.erase(
        std::remove_if(kept.begin(), kept.end(),
                       [](const BandInterval& v) { return v.end - v.start <= kMinKeptSpan; }),
        kept.end());
    iv.swap(kept);
}

// The balance is found by walking in from both ends, always adding the profile to the lighter side
// until the two ends meet. For rows 0..3 with profile 1, 1, 6, 1, they meet with a = 2, the heavy
// row.
void BalanceRows(const std::vector<int>& p, std::vector<BandInterval>* iv) {
    for (BandInterval& v : *iv) {
        int a = v.start, z = v.end;
        long up = 0, down = 0;
        while (a < z) {
            if (up < down) {
                up += p[a++];
            } else if (up > down) {
                down += p[z--];
            } else {
                up += p[a++];
                if (a <= z) down += p[z--];
            }
        }
        // Like start and end, the balance is relative to the band top; callers add b.top.
        v.balance = a;
    }
}

// The reference segment of a model for a segment of band `left`.
const Segment& Reference(const LineModel& m, int left) {
    // The newest segment from a band other than `left`. If every segment came from that band, the
    // model's first segment.
    const Segment& last = m.segs.back();
    if (last.left != left) return last;
    for (size_t i = m.segs.size(); i-- > 0;)
        if (m.segs[i].left != left) return m.segs[i];
    return m.segs.front();
}

void Grow(LineModel* m, const Segment& s) {
    if (m->segs.empty()) {
        // The first segment sets the box through CopyBox; each later one only widens it.
        CopyBox(m, s);
    } else {
        m->left = std::min<int>(m->left, s.left);
        m->top = std::min<int>(m->top, s.top);
        m->right = std::max<int>(m->right, s.right);
        m->bottom = std::max<int>(m->bottom, s.bottom);
    }
    m->segs.push_back(s);
}

void AddSegmentToLines(const Segment& S, std::vector<LineModel>* models, int c) {
    if (models->empty()) {
        models->emplace_back();
        Grow(&models->back(), S);
        return;
    }
    // The chosen model is the first in vector order whose reference segment reaches down to S's
    // top.
    size_t mi = models->size();
    for (size_t i = 0; i < models->size(); ++i)
        if (Reference((*models)[i], S.left).bottom >= S.top) {
            mi = i;
            break;
        }
    const int sH = SegmentHeight(S);
    if (mi < models->size()) {
        LineModel& m = (*models)[mi];
        LineModel* m2 = mi + 1 < models->size() ? &(*models)[mi + 1] : nullptr;
        const Segment& ref = Reference(m, S.left);
        const int H = std::max(sH, SegmentHeight(ref));
        auto dist = [&](const LineModel& mm) { return std::abs(c - mm.centre); };
        // S lies within half a height of m's centre. If it is also near the next model, the choice
        // between them goes by this order: nearer centre when the two models are close and S is
        // short; otherwise whichever reference S overlaps in columns; and when the overlap settles
        // nothing, whichever centre is closer to S's balance row.
        if (dist(m) < H / 2) {
            if (m2 != nullptr && dist(*m2) < std::max(sH, SegmentHeight(m2->segs.back())) / 2) {
                const int H2 = std::max(SegmentHeight(m2->segs.back()), SegmentHeight(ref));
                LineModel* to;
                if (std::abs(m.centre - m2->centre) < H2 / 2 && 3 * sH < 2 * H2)
                    to = dist(*m2) < dist(m) ? m2 : &m;
                else if (S.left < ref.right && !(S.left < m2->segs.back().right))
                    to = &m;
                else if (!(S.left < ref.right) && S.left < m2->segs.back().right)
                    to = m2;
                else
                    to =
                        std::abs(S.balance - m2->centre) < std::abs(S.balance - m.centre) ? m2 : &m;
                Grow(to, S);
            } else {
                Grow(&m, S);
            }
            return;
        }
        // When m's centre is too far but the next model starts within S's height below m's
        // reference, and S reaches below that reference's top, S goes to the nearer of the two.
        if (m2 != nullptr && m2->segs.back().top - ref.bottom + 1 < S.bottom - S.top - 2 &&
            ref.top < S.bottom) {
            Grow(dist(*m2) < dist(m) ? m2 : &m, S);
            return;
        }
        LineModel fresh;
        Grow(&fresh, S);
        // Otherwise a new model is made, placed after m when m's reference midpoint lies above S's
        // bottom and before m otherwise.
        const size_t at = (ref.top + ref.bottom) / 2 < S.bottom ? mi + 1 : mi;
        models->insert(models->begin() + static_cast<long>(at), std::move(fresh));
        return;
    }
    // No model reaches S's top, so a new model goes at the end.
    models->emplace_back();
    Grow(&models->back(), S);
}

void CentreLineModels(std::vector<LineModel>* models) {
    for (LineModel& m : *models) {
        // Segments of one band are added together, so the newest band's segments sit at the end of
        // each model. The centre spans from the first of them to the last: tops 100 and 110 with a
        // last bottom of 130 give 115.
        const int lastBand = m.segs.back().left;
        size_t first = m.segs.size() - 1;
        while (first > 0 && m.segs[first - 1].left == lastBand) --first;
        m.centre = (m.segs[first].top + m.segs.back().bottom) / 2;
    }
}

// The page as the line finder reads it: the caller's image until a large
// shape is erased, then a private copy made at the first erasure (most pages
// have nothing to erase and are never copied).
struct ErasablePage {
    const uint8_t* image;
    size_t bytes;
    // Owned here and freed by FindLatinLines once every box is done.
    uint8_t* copy = nullptr;
    const uint8_t* Read() const { return copy != nullptr ? copy : image; }
    uint8_t* Write() {
        if (copy == nullptr) {
            copy = static_cast<uint8_t*>(std::malloc(bytes));
            // If allocation fails, Write returns null and EraseTallShape reports failure (-1)
            // without erasing.
            if (copy != nullptr) std::memcpy(copy, image, bytes);
        }
        return copy;
    }
};

// Erases the tallest component of a rectangle when it is taller than the
// rule asks; returns 1 when something was erased, -1 when the analysis failed.
int EraseTallShape(ErasablePage* page, int width, int height, int top, int bottom, int left,
                   int right, bool (*taller)(int boxHeight, int modelHeight), int H) {
    // The left edge is rounded down to a byte boundary, and the rectangle is clipped to the page;
    // an empty result counts as failure.
    left = (std::max(left, 0) / 8) * 8;
    right = std::min(right, width - 1);
    top = std::max(top, 0);
    bottom = std::min(bottom, height - 1);
    if (left > right || top > bottom) return -1;
    // The component is found in a separate copy of the rectangle, so its box is relative to top
    // and left. Only that box is cleared, and only in the page.
    uint8_t* copy = CopyBitBox(page->Read(), width, PackPair(top, bottom), PackPair(left, right));
    if (copy == nullptr) return -1;
    ComponentSet set{};
    ComponentBox box{};
    const int found =
        FindTallestComponent(static_cast<int16_t>(right - left + 1),
                             static_cast<int16_t>(bottom - top + 1), &set, copy, &box);
    std::free(copy);
    if (!found) return -1;
    // A component too short for the `taller` test leaves the page as it is and returns 0.
    if (!taller(box.bottom - box.top, H)) return 0;
    uint8_t* image = page->Write();
    if (image == nullptr) return -1;
    ClearBitRect(image, width, height, top + box.top, top + box.bottom, left + box.left,
                 left + box.right);
    return 1;
}

int RemoveLargeShapes(std::vector<LineModel>* models, ErasablePage* page, int width, int height) {
    int erased = 0;
    for (LineModel& m : *models) {
        // H is one less than the model's row count; every erasure test and window is measured
        // against it.
        const int H = m.bottom - m.top;
        // First test. An inner segment taller than 14 rows is matched with a later segment from
        // the same band, skipping those of 15 rows or fewer; the two must differ by less than half
        // the taller. Then the tallest shape in a window from the model's left is erased when it
        // exceeds half of H.
        if (m.segs.size() > 2) {
            for (size_t r = 1; r + 1 < m.segs.size(); ++r) {
                const Segment& a = m.segs[r];
                if (SegmentHeight(a) <= 14) continue;
                size_t k = r + 1;
                while (k < m.segs.size() && m.segs[k].left == a.left &&
                       SegmentHeight(m.segs[k]) <= 15)
                    ++k;
                if (k >= m.segs.size() || m.segs[k].left != a.left) continue;
                const int h1 = SegmentHeight(a), h2 = SegmentHeight(m.segs[k]);
                if (std::abs(h1 - h2) >= std::max(h1, h2) / 2) continue;
                const int left = (m.left / 8) * 8;
                // The window ends at the segment's band edge when that lies more than 2H to the
                // right of the model's left. Otherwise it ends 2H to the right, capped at the
                // model's right. For m.left = 103 and H = 40, left is 96 and the cap is 176.
                const int right = a.left > left + 2 * H ? a.left : std::min(m.right, left + 2 * H);
                const int res = EraseTallShape(
                    page, width, height, m.top, m.bottom, left, right,
                    [](int bh, int mh) { return bh > mh / 2; }, H);
                // One erasure attempt that does not fail ends the scan for this model; after a
                // failure, scanning resumes past k.
                if (res >= 0) {
                    erased |= res;
                    break;
                }
                r = k;
            }
        }
        const Segment& last = m.segs.back();
        int tallest = -1;
        for (size_t i = 0; i + 1 < m.segs.size(); ++i)
            tallest = std::max(tallest, SegmentHeight(m.segs[i]));
        // Second test. The newest segment fills nearly the whole model and is more than one and a
        // half times any earlier segment taller than 20 rows. For H = 60, a last segment of 59
        // against a tallest of 30 passes (45 < 59). The erasure window covers up to 2H before that
        // segment's right edge.
        if (SegmentHeight(last) > H - 2 && tallest > 20 &&
            (3 * tallest) / 2 < SegmentHeight(last)) {
            const int left = std::max(((last.right - 2 * H) / 8) * 8, (m.left / 8) * 8);
            const int res = EraseTallShape(
                page, width, height, m.top, m.bottom, left, last.right,
                [](int bh, int mh) { return 5 * mh < 6 * bh; }, H);
            if (res > 0) erased = 1;
        }
    }
    // 1 when anything was erased in any model, so the caller reads the box again.
    return erased;
}

LatinWord* NewProvisionalWord(const Segment& s) {
    // A zeroed word that carries the segment's box. Its flags field carries the balance row, which
    // TryFold reads back.
    auto* w = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    if (w == nullptr) return nullptr;
    w->flags = static_cast<uint32_t>(s.balance);
    CopyBox(w, &s);
    return w;
}

int WordCount(const LatinLine* l) {
    int n = 0;
    for (const LatinWord* w = l->words; w != nullptr; w = w->next) ++n;
    return n;
}

bool TryFold(LatinLine* shortLine, LatinLine* target) {
    const int th = target->bottom - target->top;
    const int sh = shortLine->bottom - shortLine->top;
    // The short line must lie within the target's rows give or take 2.
    if (shortLine->top < target->top - 2 || shortLine->bottom > target->bottom + 2) return false;
    bool inBox = false;
    // Some target word must also enclose the short line (within 2 rows). Its balance must fall
    // inside the short line, or within a quarter of its height from its own middle.
    for (const LatinWord* w = target->words; w != nullptr && !inBox; w = w->next) {
        const int bal = static_cast<int>(w->flags);
        const int boxH = w->bottom - w->top;
        const bool balanceInside = (bal > shortLine->top && bal < shortLine->bottom) ||
                                   4 * std::abs(bal - (w->top + w->bottom) / 2) < boxH;
        inBox = balanceInside && shortLine->top >= w->top - 2 && shortLine->bottom <= w->bottom + 2;
    }
    if (!inBox) return false;
    const int own = WordCount(shortLine), theirs = WordCount(target);
    // The short line must have one word or at most a third as many as the target. It must be under
    // two-thirds of the target's height.
    if (!(own == 1 || 3 * own <= theirs)) return false;
    if (!(3 * sh < 2 * th)) return false;
    // Words ending more than margin inside the target's top or bottom count as off the line; for a
    // target 60 rows tall the margin is 15, and it is never under 10.
    const int margin = std::max(th / 4, 10);
    int off = 0;
    for (const LatinWord* w = target->words; w != nullptr; w = w->next)
        off += (w->top > target->top + margin || w->bottom < target->bottom - margin);
    if (off > std::max(own, theirs / 3)) return false;
    // Each short-line word widens the rows of the first target word starting at or right of it,
    // and with them the target. Words right of every target word add nothing. Success means the
    // caller frees the short line.
    for (const LatinWord* w = shortLine->words; w != nullptr; w = w->next) {
        LatinWord* t = target->words;
        while (t != nullptr && t->left < w->left) t = t->next;
        if (t == nullptr) continue;
        t->top = std::min(t->top, w->top);
        t->bottom = std::max(t->bottom, w->bottom);
        target->top = std::min(target->top, t->top);
        target->bottom = std::max(target->bottom, t->bottom);
    }
    return true;
}

// a is the largest mean segment height over the region's lines. A line under two-thirds of it is
// folded into the previous line if possible, else into the next. prev does not advance past a
// folded line.
void FoldShortLines(LatinRegion* region, int a) {
    if (region->right - region->left <= kFoldMinWidth || region->lineCount < 2) return;
    LatinLine* prev = nullptr;
    for (LatinLine* l = region->lines; l != nullptr;) {
        LatinLine* next = l->next;
        if (l->bottom - l->top < 2 * a / 3 &&
            ((prev != nullptr && TryFold(l, prev)) || (next != nullptr && TryFold(l, next)))) {
            (prev != nullptr ? prev->next : region->lines) = next;
            l->next = nullptr;
            FreeLatinLines(l);
            --region->lineCount;
            l = next;
            continue;
        }
        prev = l;
        l = next;
    }
}

void JoinSplitLines(LatinRegion* region) {
    LatinLine* before = region->lines;
    if (before == nullptr) return;
    // Each middle line l is tested with its neighbours. A joined line is not tested again as a
    // middle, because before moves on to it.
    for (LatinLine* l = before->next; l != nullptr; before = l, l = l->next) {
        LatinLine* next = l->next;
        if (next == nullptr) break;
        const int bh = before->bottom - before->top;
        int sum = 0, n = 0;
        for (const LatinWord* w = before->words; w != nullptr; w = w->next)
            if (3 * (w->bottom - w->top) > 2 * bh) {
                sum += w->bottom - w->top;
                ++n;
            }
        const int b = n ? sum / n : bh;
        // Two one-word lines beneath a line of several words are joined when together they span
        // about one of its lines. For b = 36 the tolerance is 6 rows. The joined line keeps l's
        // top and takes next's bottom for both the line and its single word.
        if (WordCount(before) > 1 && WordCount(l) == 1 && WordCount(next) == 1 &&
            std::abs(next->bottom - l->top - b) <= std::max(b / 6, 5)) {
            l->bottom = next->bottom;
            l->words->bottom = next->bottom;
            l->next = next->next;
            next->next = nullptr;
            FreeLatinLines(next);
            --region->lineCount;
        }
    }
}

// Slopes tried for a band: up to about 4 degrees either way (a receipt
// curled or laid askew), whenever they sharpen the band's thick-ink row
// profile a little, since the band's reading along the slope stands only
// where it parts more lines than the level one.
constexpr ShearSearch kBandShear{70, 10, 5, 6000};
// A band read along a slope hands on its lines in pieces this wide, each at
// its own rows, so that the line's strip follows the slope.
constexpr int kSlopePieceWidth = 50;

// The band levelled along `slope`, as a band of its own: its edges stand
// where the band's do, so that the joins that skip runs cut by a band edge
// still know which edges are the region's. Row r of the copy is the page's
// row r + origin at the band's centre column.
struct LevelledBand {
    std::vector<uint8_t> bits;
    Band band{};
    int origin = 0;
};

// The band's columns are sheared into a zeroed buffer with margin spare rows above and below. That
// buffer is then trimmed to its ink rows. Fewer than three ink rows fail.
bool LevelBand(const Band& b, int slope, LevelledBand* out) {
    const int bw = b.right - b.left + 1;
    const int margin = ShearMargin(slope, b.left, b.right);
    const int h = b.bottom - b.top + 1 + 2 * margin;
    const int cs = PackedStride(bw);
    out->bits.assign(static_cast<size_t>(cs) * h, 0);
    ShearColumnsInto(b.image, b.width, b.top, b.bottom, b.left, b.right, slope, margin,
                     out->bits.data());
    int32_t tight[2];
    InkBox(out->bits.data(), bw, PackPair(0, h - 1), PackPair(0, bw - 1), tight);
    const int first = PairFirst(tight[0]), last = PairLast(tight[0]);
    if (last - first + 1 < 3) return false;
    // Region edges of -1 and bw put the levelled band's own edges inside the region whenever the
    // original band was cut. Runs touching them are then skipped by TestIntervalJoin as cut runs.
    // The band's image points into out->bits, so the LevelledBand must outlive it.
    out->band = Band{out->bits.data(),
                     bw,
                     h,
                     first,
                     last,
                     0,
                     bw - 1,
                     b.left > b.regionLeft ? -1 : 0,
                     b.right < b.regionRight ? bw : bw - 1};
    out->origin = b.top - margin;
    return true;
}

// Lines of a band that lie askew (a curled receipt's close-set heading)
// close the gaps of the level profile; read along the band's slope, they
// part again. The levelled reading is kept only when it finds more lines.
// Its lines come back in pieces, each at the rows the slope gives it.
bool FindSlopedBandSegments(const Band& b, size_t levelCount, std::vector<Segment>* pieces) {
    // A slope of 0 means no sloped reading beat the level one.
    const int slope =
        BestShearSlope(b.image, b.width, b.top, b.bottom, b.left, b.right, kBandShear);
    if (slope == 0) return false;
    LevelledBand lb;
    if (!LevelBand(b, slope, &lb)) return false;
    std::vector<BandInterval> iv;
    // The sloped reading is kept only when it finds strictly more intervals than the level reading
    // did.
    if (!FindBandLines(lb.band, &iv) || iv.size() <= levelCount) return false;
    const int xc = (b.left + b.right) / 2;
    pieces->clear();
    for (int x0 = b.left; x0 <= b.right; x0 += kSlopePieceWidth) {
        // The last piece takes all remaining columns once fewer than 75 would be left. A band over
        // columns 100..290 gives pieces 100..149, 150..199, 200..249 and 250..290.
        const int x1 = b.right - x0 < kSlopePieceWidth + kSlopePieceWidth / 2
                           ? b.right
                           : x0 + kSlopePieceWidth - 1;
        // shift maps the levelled rows back to page rows at the piece's centre. spread widens each
        // piece by half the slope's drift across it, rounded up, so the line's ink stays inside.
        const int shift = lb.origin + ShearShift(slope, (x0 + x1) / 2 - xc);
        const int spread = (std::abs(slope) * (x1 - x0) + 2 * kShearScale - 1) / (2 * kShearScale);
        for (const BandInterval& v : iv) {
            const int t = std::max(b.top, v.start + shift - spread);
            const int bo = std::min(b.bottom, v.end + shift + spread);
            if (bo <= t) continue;
            pieces->push_back({static_cast<int16_t>(t), static_cast<int16_t>(bo),
                               static_cast<int16_t>(x0), static_cast<int16_t>(x1),
                               static_cast<int16_t>(std::clamp(v.balance + shift, t, bo))});
        }
        if (x1 == b.right) break;
    }
    return true;
}

void BandsOfBox(const uint8_t* image, int width, int height, int top, int bottom, int left,
                int right, std::vector<LineModel>* models) {
    const int boxWidth = right - left + 1;
    int W = kBandWidth;
    std::vector<BandInterval> iv;
    std::vector<Segment> pieces;
    for (int g = 0;; g += W - kBandOverlap) {
        // Once a band grows, it reaches the box's right edge, so it is the last band.
        if (boxWidth - g - W < kBandRemainder) W += kBandRemainder;
        Band b{image, width, height, top, bottom, left + g, std::min(left + g + W - 1, right),
               left,  right};
        int32_t tight[2];
        // The band shrinks to its ink box when that box has at least three rows. Its region edges
        // stay at the box's columns, so later joins can still tell cut edges from region edges.
        if (InkBox(image, width, PackPair(b.top, b.bottom), PackPair(b.left, b.right), tight) !=
                nullptr &&
            PairLast(tight[0]) - PairFirst(tight[0]) + 1 >= 3) {
            b.top = PairFirst(tight[0]);
            b.bottom = PairLast(tight[0]);
            b.left = PairFirst(tight[1]);
            b.right = PairLast(tight[1]);
        }
        iv.clear();
        if (FindBandLines(b, &iv)) {
            if (FindSlopedBandSegments(b, iv.size(), &pieces)) {
                // Pieces of one column range go in together, top to bottom,
                // as a band's segments do.
                for (size_t i = 0; i < pieces.size();) {
                    size_t j = i;
                    for (; j < pieces.size() && pieces[j].left == pieces[i].left; ++j)
                        AddSegmentToLines(pieces[j], models,
                                          (pieces[j].top + pieces[j].bottom) / 2);
                    // Models are recentred after each piece's column range, so later pieces are
                    // matched against the latest piece's centres.
                    CentreLineModels(models);
                    i = j;
                }
            } else {
                for (const BandInterval& v : iv) {
                    // Level reading: each interval becomes one segment spanning the band's
                    // columns, with its rows moved from band to page coordinates.
                    const Segment s{static_cast<int16_t>(b.top + v.start),
                                    static_cast<int16_t>(b.top + v.end),
                                    static_cast<int16_t>(b.left), static_cast<int16_t>(b.right),
                                    static_cast<int16_t>(b.top + v.balance)};
                    AddSegmentToLines(s, models, (s.top + s.bottom) / 2);
                }
                if (!models->empty()) CentreLineModels(models);
            }
        }
        if (left + g + W - 1 >= right) break;
    }
}

// Whether a stroke runs through every row of [from, to], a column or a
// neighbour on from one row to the next: a rule or a tall shape standing
// beside the lines, which the line finder erases once it spans them whole
// and which no valley may part first.
bool StrokeRunsThrough(const Band& b, int from, int to) {
    const int stride = PackedStride(b.width);
    const int n = b.right - b.left + 1;
    // reach starts with every column set, so every ink pixel of the first row counts. After that,
    // only ink within one column of ink reached in the row above carries on. A row where nothing
    // carries on ends the test.
    std::vector<char> reach(static_cast<size_t>(n), 1), next(static_cast<size_t>(n));
    for (int r = from; r <= to; ++r) {
        const uint8_t* row = b.image + static_cast<size_t>(b.top + r) * stride;
        bool any = false;
        for (int i = 0; i < n; ++i) {
            const bool near = reach[static_cast<size_t>(i)] ||
                              (i > 0 && reach[static_cast<size_t>(i - 1)]) ||
                              (i + 1 < n && reach[static_cast<size_t>(i + 1)]);
            next[static_cast<size_t>(i)] = near && PixelAt(row, 0, b.left + i, 0);
            any |= next[static_cast<size_t>(i)] != 0;
        }
        if (!any) return false;
        reach.swap(next);
    }
    return true;
}

// Lines of heavy print set so tight that a few strokes run on from one to
// the next (the headings of receipts) leave no row at or under the profile
// threshold, capped for print of ordinary weight, between them. A run of
// rows above the threshold but nearly empty beside the well-inked parts on
// both sides, each as high as a line, and crossed by few of the strokes that
// cross each side, parts them. Rows at or under the threshold were seen by
// the profile, and the clean-up's joins over them stand; an interval taller
// than any merge makes is left to the tall-shape erasure.
void SplitAtDeepValleys(const Band& b, const std::vector<int>& p, int T,
                        std::vector<BandInterval>* iv) {
    const int stride = PackedStride(b.width);
    // The most strokes any row of [from, to] crosses, counting, as the
    // profile does, only ink with ink above and below it.
    auto strokes = [&](int from, int to) {
        int most = 0;
        // Rows are limited to the band's second through second-to-last, since a thick pixel needs
        // a row above and below.
        for (int r = std::max(from, 1); r <= std::min(to, b.bottom - b.top - 1); ++r) {
            const uint8_t* row = b.image + static_cast<size_t>(b.top + r) * stride;
            int n = 0;
            bool in = false;
            for (int x = b.left; x <= b.right; ++x) {
                const bool ink = PixelAt(row, 0, x, 0) && PixelAt(row - stride, 0, x, 0) &&
                                 PixelAt(row + stride, 0, x, 0);
                n += ink && !in;
                in = ink;
            }
            most = std::max(most, n);
        }
        return most;
    };
    std::vector<BandInterval> out;
    std::vector<BandInterval> todo(iv->rbegin(), iv->rend());
    while (!todo.empty()) {
        const BandInterval v = todo.back();
        todo.pop_back();
        if (v.end - v.start >= kMaxMergedSpan) {
            out.push_back(v);
            continue;
        }
        int bestFrom = -1, bestTo = -1, bestLow = 0;
        for (int r = v.start + kMinSplitRows; r <= v.end - kMinSplitRows;) {
            // The run of rows from r below a sixth of the peak above it, of
            // which some stay below a sixth of the peak under it too.
            const int peakAbove = *std::max_element(p.begin() + v.start, p.begin() + r);
            // A valley run starts where a row's profile is at most a sixth of the peak above it.
            // Rows are scanned from 12 rows into the interval to 12 rows before its end.
            if (kValleyDepth * p[static_cast<size_t>(r)] > peakAbove) {
                ++r;
                continue;
            }
            int e = r;
            while (e + 1 <= v.end - kMinSplitRows &&
                   kValleyDepth * p[static_cast<size_t>(e + 1)] <= peakAbove)
                ++e;
            const int peakBelow = *std::max_element(p.begin() + e + 1, p.begin() + v.end + 1);
            // Take peaks of 60 above and 48 below. The floor limit is 48, rows at or under 8 count
            // as deep, and 2 * 48 >= 60 passes the peak-ratio test. A peak of 20 below would fail
            // it.
            const int floorLimit = std::min(peakAbove, peakBelow);
            int deep = 0, low = p[static_cast<size_t>(r)];
            for (int k = r; k <= e; ++k) {
                deep += kValleyDepth * p[static_cast<size_t>(k)] <= floorLimit;
                low = std::min(low, p[static_cast<size_t>(k)]);
            }
            // low > T keeps valleys the profile already parted out of this test. Among valid
            // valleys, the one with the lowest row wins. A valley crossing 3 strokes needs at
            // least 9 on both sides; one crossing 1 stroke counts as 2, so each side needs 6.
            if (deep >= kValleyRows && low > T && (bestFrom < 0 || low < bestLow) &&
                kPeakRatio * floorLimit >= std::max(peakAbove, peakBelow) &&
                kValleyStrokeShare * std::max(strokes(r, e), kMinValleyStrokes) <=
                    std::min(strokes(v.start, r - 1), strokes(e + 1, v.end))) {
                bestFrom = r;
                bestTo = e;
                bestLow = low;
            }
            r = e + 1;
        }
        // No valley, or a stroke running the whole interval, keeps the interval whole.
        if (bestFrom < 0 || StrokeRunsThrough(b, v.start, v.end)) {
            out.push_back(v);
            continue;
        }
        BandInterval upper = v, lower = v;
        upper.end = bestFrom - 1;
        lower.start = bestTo + 1;
        todo.push_back(lower);
        todo.push_back(upper);
    }
    iv->swap(out);
}

}  // namespace

int32_t* InkBox(const uint8_t* image, int width, int32_t rows, int32_t columns, int32_t out[2]) {
    // The input ranges are returned unchanged when the columns span at most two bytes, when there
    // are no rows, or when no ink is found.
    out[0] = rows;
    out[1] = columns;
    const int top = PairFirst(rows), bottom = PairLast(rows);
    const int left = PairFirst(columns), right = PairLast(columns);
    if (right / 8 - left / 8 + 1 <= 2 || bottom < top) return out;
    const int stride = PackedStride(width);
    const int b0 = left >> 3, b1 = right >> 3;
    // The ink of byte b of a row within the columns.
    auto masked = [&](const uint8_t* row, int b) {
        unsigned v = row[b];
        if (b == b0) v &= LeadMask(left);
        if (b == b1) v &= TrailMask(right);
        return v;
    };
    int t = -1, bo = -1, l = right + 1, r = left - 1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * stride;
        int first = b0;
        while (first + 8 <= b1 && EightWhiteBytes(row + first)) first += 8;
        while (first <= b1 && masked(row, first) == 0) ++first;
        if (first > b1) continue;
        int last = b1;
        while (masked(row, last) == 0) --last;
        // Leftmost and rightmost ink pixels of the row (bit 7 is the leftmost).
        l = std::min(l, 8 * first + std::countl_zero(static_cast<uint8_t>(masked(row, first))));
        r = std::max(r, 8 * last + 7 - std::countr_zero(masked(row, last)));
        if (t < 0) t = y;
        bo = y;
    }
    if (t < 0) return out;
    out[0] = PackPair(t, bo);
    out[1] = PackPair(l, r);
    return out;
}

void RowProfileThick(const Band& b, std::vector<int>* p) {
    const int n = b.bottom - b.top + 1;
    const int stride = PackedStride(b.width);
    p->assign(static_cast<size_t>(n), 0);
    for (int r = 0; r < n; ++r) {
        const uint8_t* row = b.image + static_cast<size_t>(b.top + r) * stride;
        // The band's first and last rows have no neighbour inside the band, so all their ink
        // counts. Every other row counts only pixels with ink directly above and below.
        const uint8_t* above = r > 0 ? row - stride : nullptr;
        const uint8_t* below = r < n - 1 ? row + stride : nullptr;
        int count = 0;
        for (int by = b.left / 8; by <= b.right / 8; ++by) {
            uint8_t v = row[by];
            if (above != nullptr && below != nullptr) v &= above[by] & below[by];
            if (by == b.left / 8) v &= static_cast<uint8_t>(0xFFu >> (b.left & 7));
            if (by == b.right / 8) v &= static_cast<uint8_t>(0xFF00u >> ((b.right & 7) + 1));
            count += kPopCount[v];
        }
        (*p)[r] = count;
    }
}

std::vector<BandInterval> FindProfileIntervals(const std::vector<int>& p, int T) {
    std::vector<BandInterval> out;
    const int n = static_cast<int>(p.size());
    // First, the runs of rows strictly above T.
    for (int r = 0; r < n;) {
        if (p[r] <= T) {
            ++r;
            continue;
        }
        int e = r;
        while (e + 1 < n && p[e + 1] > T) ++e;
        out.push_back({r, e, -1, 0});
        r = e + 1;
    }
    std::vector<BandInterval> weak;
    // Then the weak runs, with rows from kWeakProfile up to T, kept only where they neither
    // overlap nor adjoin a run above T. With T = 5 and profile 0,3,3,0,0,8,9,4,0, the result is
    // 1..2 and 5..6. Row 7 adjoins 5..6 and is dropped. When T < 2, no weak runs can form.
    for (int r = 0; r < n;) {
        if (!(p[r] >= kWeakProfile && p[r] <= T)) {
            ++r;
            continue;
        }
        int e = r;
        while (e + 1 < n && p[e + 1] >= kWeakProfile && p[e + 1] <= T) ++e;
        bool near = false;
        for (const BandInterval& v : out) near |= v.start <= e + 1 && v.end >= r - 1;
        if (!near) weak.push_back({r, e, -1, 0});
        r = e + 1;
    }
    out.insert(out.end(), weak.begin(), weak.end());
    std::sort(out.begin(), out.end(),
              [](const BandInterval& a, const BandInterval& c) { return a.start < c.start; });
    return out;
}

int LineHeightEstimate(const std::vector<BandInterval>& iv) {
    std::vector<int16_t> h;
    for (const BandInterval& v : iv)
        if (v.end - v.start > kTallInterval) h.push_back(static_cast<int16_t>(v.end - v.start + 1));
    const int k = static_cast<int>(h.size());
    // With more than four intervals, one or two tall heights give the first height or the second
    // in row order. From three up, the result is the mean of the k/3 entries SelectKth places at
    // positions k/2 onward. For k = 6, those are positions 3 and 4.
    if (iv.size() > 4) {
        if (k == 0) return kDefaultLineHeight;
        if (k == 1) return h[0];
        if (k == 2) return h[1];
        const int lo = k / 2, hi = k / 2 + k / 3 - 1;
        SelectKth(h.data(), k, lo, hi);
        std::sort(h.begin() + lo, h.begin() + hi + 1);
        long sum = 0;
        for (int i = lo; i <= hi; ++i) sum += h[i];
        return static_cast<int>(sum / (k / 3));
    }
    // With four intervals or fewer, heights at least two-thirds of the tallest are averaged.
    // Heights 30, 24 and 18 give (30 + 24) / 2 = 27.
    if (k == 0) return kDefaultLineHeight;
    const int tallest = *std::max_element(h.begin(), h.end());
    long sum = 0;
    int n = 0;
    for (int v : h)
        if (3 * v >= 2 * tallest) {
            sum += v;
            ++n;
        }
    return static_cast<int>(sum / n);
}

bool FindBandLines(const Band& b, std::vector<BandInterval>* out) {
    const int n = b.bottom - b.top + 1;
    std::vector<int> p;
    RowProfileThick(b, &p);
    int T = 0;
    if (n >= 3) {
        // T is a fifth of the mean of the middle third of row counts, with counts clipped to int16
        // and the result capped at 10. For 90 rows whose middle third averages 40, T is 8. Bands
        // under three rows keep T = 0.
        const int k = n / 3;
        std::vector<int16_t> copy(p.begin(), p.end());
        for (size_t i = 0; i < p.size(); ++i) copy[i] = static_cast<int16_t>(std::min(p[i], 32767));
        SelectKth(copy.data(), n, k, std::max(k, 2 * k - 1));
        std::sort(copy.begin() + k, copy.begin() + std::max(k, 2 * k - 1) + 1);
        long sum = 0;
        for (int i = k; i <= 2 * k - 1; ++i) sum += copy[i];
        T = std::min(static_cast<int>(sum / k / 5), kThresholdCap);
    }
    std::vector<BandInterval> iv = FindProfileIntervals(p, T);
    // The order of steps matters. Edges are first refined without taking blank rows. Gap filling
    // gives the line estimate used by the merges and joins. A second fill re-estimates that height
    // from the joined intervals. Clean-up follows, then a final refinement that may end edges on
    // blank rows. Valley splits come before balances, because every earlier step moves the edges.
    RefineEdges(p, &iv, false);
    const int L = FillLineGaps(b, p, &iv);
    MergeThinIntervals(b, &iv, std::min(L / 4, 8));
    JoinCloseIntervals(b, &iv, L);
    const int L2 = FillLineGaps(b, p, &iv);
    CleanUpIntervals(p, &iv, L2);
    RefineEdges(p, &iv, true);
    SplitAtDeepValleys(b, p, T, &iv);
    BalanceRows(p, &iv);
    out->swap(iv);
    return true;
}

LatinRegion* FindLatinLines(const LineBox* boxes, const uint8_t* image, int width, int height,
                            LatinState* state) {
    // Returns null on bad input. If a region allocation fails, the regions made so far are
    // returned.
    if (boxes == nullptr || image == nullptr) return nullptr;
    // The records carry int16 coordinates.
    if (width <= 0 || height <= 0 || width > kMaxLatinPageSide || height > kMaxLatinPageSide)
        return nullptr;
    LatinRegion* head = nullptr;
    LatinRegion** tail = &head;
    // One page view serves every box, so shapes erased for one box are also gone when later boxes
    // are banded.
    ErasablePage page{image, static_cast<size_t>(PackedStride(width)) * height};
    for (const LineBox* box = boxes; box != nullptr; box = box->next) {
        auto* region = static_cast<LatinRegion*>(std::calloc(1, sizeof(LatinRegion)));
        if (region == nullptr) break;
        *tail = region;
        tail = &region->next;
        const int top = std::max<int>(box->top, 0), bottom = std::min<int>(box->bottom, height - 1);
        const int left = std::max<int>(box->left, 0), right = std::min<int>(box->right, width - 1);
        region->top = static_cast<int16_t>(top);
        region->bottom = static_cast<int16_t>(bottom);
        region->left = static_cast<int16_t>(left);
        region->right = static_cast<int16_t>(right);
        // A box that clips to nothing still gets an empty region record, so regions match the
        // boxes one for one.
        if (top > bottom || left > right) continue;
        int32_t tight[2];
        // The region's tight box is taken from the caller's image.
        InkBox(image, width, PackPair(top, bottom), PackPair(left, right), tight);
        const int tTop = PairFirst(tight[0]), tBottom = PairLast(tight[0]);
        const int tLeft = PairFirst(tight[1]), tRight = PairLast(tight[1]);
        region->top = static_cast<int16_t>(tTop);
        region->bottom = static_cast<int16_t>(tBottom);
        region->left = static_cast<int16_t>(tLeft);
        region->right = static_cast<int16_t>(tRight);
        if (tBottom - tTop <= kMinRegionRows) continue;
        std::vector<LineModel> models;
        BandsOfBox(page.Read(), width, height, tTop, tBottom, tLeft, tRight, &models);
        // Large shapes are erased only without state or in line mode 0. The box is banded again at
        // most once, whatever the second pass finds.
        if ((state == nullptr || state->call.lineMode == 0) &&
            RemoveLargeShapes(&models, &page, width, height)) {
            models.clear();
            BandsOfBox(page.Read(), width, height, tTop, tBottom, tLeft, tRight, &models);
        }
        int largestMean = 0;
        LatinLine** ltail = &region->lines;
        for (const LineModel& m : models) {
            auto* line = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
            if (line == nullptr) break;
            line->top = static_cast<int16_t>(m.top);
            line->bottom = static_cast<int16_t>(m.bottom);
            // Every line spans the region's tight columns. Each of its words is one segment of the
            // model, in the order added.
            line->left = static_cast<int16_t>(tLeft);
            line->right = static_cast<int16_t>(tRight);
            LatinWord** wtail = &line->words;
            int sum = 0;
            for (const Segment& s : m.segs) {
                LatinWord* w = NewProvisionalWord(s);
                if (w == nullptr) break;
                *wtail = w;
                wtail = &w->next;
                ++line->wordCount;
                sum += s.bottom - s.top;
            }
            // The mean segment height, end minus start, of the line where it is greatest;
            // FoldShortLines measures short lines against it.
            largestMean = std::max(largestMean, sum / static_cast<int>(m.segs.size()));
            *ltail = line;
            ltail = &line->next;
            ++region->lineCount;
        }
        FoldShortLines(region, largestMean);
        JoinSplitLines(region);
    }
    // Frees the page copy if one was made; with no erasure it is null and free does nothing.
    std::free(page.copy);
    return head;
}

}  // namespace glyphcore
