// Block-to-line splitting.
//
// A block is cut along its text direction into windows of about 200 pixels
// that overlap by 50. In each window the projection profile across the text
// gives the runs that carry a line; runs of successive windows are chained
// into lines by position, so a line follows a slanted or curved text line
// stretch by stretch. When the lines come out too thick, a whole-block pass
// cuts thick bands at profile valleys and replaces the first pass when it is
// at least as convincing. Clean-up folds thin slivers into the line holding
// them and joins a line that was cut in two.
#include "line_split.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "bit_tables.h"
#include "box_union.h"

namespace glyphcore {
namespace {

// SplitBlocksIntoLines rejects images wider or taller than this, so every clipped coordinate fits
// the int16_t casts used throughout.
constexpr int kMaxCoordinate = 32767;  // coordinates are kept in 16 bits
// A block is skipped when bottom - top after clipping is below 3, that is, when it is 3 rows high
// or less.
constexpr int kMinBlockHeight = 3;
// When the ink box spans less than 3 across the text (bottom - top for rows, right - left for
// columns), the block yields no lines.
constexpr int kMinAcrossInk = 3;
constexpr int kGlyphMargin = 5;  // single glyph: some side this far inside the block
constexpr int kGlyphMaxSide = 40;
constexpr int kWindow = 200;  // along the text
constexpr int kWindowOverlap = 50;
// The window width is never reset, so once it has grown, every later window is also 100 wider.
constexpr int kWindowGrow = 100;  // last window widened when less would remain
constexpr int kThickLine = 45;    // mean thickness above this: try the whole-block pass
constexpr int kWideGroup = 400;   // only groups this long absorb thin lines

// Bit 0 of the flags selects vertical text; every helper below takes the result as `v`.
bool Vertical(int flags) { return (flags & 1) != 0; }

// "Across" is the coordinate perpendicular to the text (rows for horizontal text, columns for
// vertical), and "along" is the coordinate parallel to it.
int AcrossStart(const SegmentNode& s, bool v) { return v ? s.left : s.top; }
int AcrossEnd(const SegmentNode& s, bool v) { return v ? s.right : s.bottom; }
int AlongStart(const SegmentNode& s, bool v) { return v ? s.top : s.left; }
// Values are narrowed to int16_t, which relies on the coordinate limit checked on entry.
void SetAcross(SegmentNode& s, bool v, int a0, int a1) {
    (v ? s.left : s.top) = static_cast<int16_t>(a0);
    (v ? s.right : s.bottom) = static_cast<int16_t>(a1);
}
int AcrossStart(const LineNode& l, bool v) { return v ? l.left : l.top; }
int AcrossEnd(const LineNode& l, bool v) { return v ? l.right : l.bottom; }
void SetAcross(LineNode& l, bool v, int a0, int a1) {
    (v ? l.left : l.top) = static_cast<int16_t>(a0);
    (v ? l.right : l.bottom) = static_cast<int16_t>(a1);
}

void ExtendBox(LineCluster& c, const WindowRun& r) {
    // ExtendBox runs after the push, so a size of 1 means this is the cluster's first run: its box
    // is taken whole instead of being merged with the zeroed fields.
    if (c.runs.size() == 1) {
        c.alongMin = r.alongStart;
        c.acrossMin = r.acrossStart;
        c.alongMax = r.alongEnd;
        c.acrossMax = r.acrossEnd;
        return;
    }
    c.alongMin = std::min<int32_t>(c.alongMin, r.alongStart);
    c.acrossMin = std::min<int32_t>(c.acrossMin, r.acrossStart);
    c.alongMax = std::max<int32_t>(c.alongMax, r.alongEnd);
    c.acrossMax = std::max<int32_t>(c.acrossMax, r.acrossEnd);
}

// Every run enters a cluster through here, so the cluster's box always covers all of its runs.
void AddRun(LineCluster& c, const WindowRun& r) {
    c.runs.push_back(r);
    ExtendBox(c, r);
}

// The run a new run of the window starting at `along` is compared with: the
// cluster's last run from an earlier window (its first run when all are from
// this window).
const WindowRun& ReferenceRun(const LineCluster& c, int along) {
    const WindowRun& last = c.runs.back();
    // Runs of the same window share alongStart, so a last run from an earlier window can be used
    // directly.
    if (last.alongStart != along) return last;
    for (size_t k = c.runs.size() - 1; k-- > 0;) {
        if (c.runs[k].alongStart != along) return c.runs[k];
    }
    // Every run comes from the current window, so the oldest one stands in for it.
    return c.runs.front();
}

// Allows 2 pixels of slack on each side; for example, inner rows 8..32 lie within outer rows
// 10..30.
bool Within(const LineNode& inner, const LineNode& outer, bool v) {
    return AcrossStart(outer, v) - 2 <= AcrossStart(inner, v) &&
           AcrossEnd(inner, v) <= AcrossEnd(outer, v) + 2;
}

// First pass: windows along the ink box.
void WindowedPass(const BitImage& img, const InkBounds& ink, bool vertical, int n,
                  ClusterList* list) {
    int width = kWindow;
    int offset = 0;
    const int cL = ink.left, cT = ink.top, cR = ink.right, cB = ink.bottom;
    while (true) {
        // Widening keeps a short tail from becoming a window of its own; with n = 450, the windows
        // start at offsets 0 and 150, and at 300, where 450 - 300 - 200 = -50 is below 100, the
        // width becomes 300.
        if (n - offset - width < kWindowGrow) width += kWindowGrow;
        ProfileRequest rq;
        rq.image = img;
        rq.horizontal = vertical ? 0 : 1;
        // The window s..e runs along the text; across it spans the whole ink box.
        const int lo = vertical ? cT : cL, hi = vertical ? cB : cR;
        const int s = std::max(lo, lo + offset);
        // The last window is clipped to the end of the ink box.
        const int e = std::min(hi, s + width - 1);
        rq.firstRow = static_cast<int16_t>(vertical ? s : cT);
        rq.lastRow = static_cast<int16_t>(vertical ? e : cB);
        rq.firstColumn = static_cast<int16_t>(vertical ? cL : s);
        rq.lastColumn = static_cast<int16_t>(vertical ? cR : e);
        RunList runs;
        // Runs are used only when the detector returns nonzero; their positions are relative to
        // the across edge of the ink box, and `base` turns them into image coordinates.
        if (DetectWindowRuns(rq, &runs) != 0) {
            const int base = vertical ? cL : cT;
            for (const ProfileRun& pr : runs) {
                WindowRun r;
                r.acrossStart = static_cast<int16_t>(pr.start + base);
                r.acrossEnd = static_cast<int16_t>(pr.end + base);
                r.alongStart = static_cast<int16_t>(s);
                r.alongEnd = static_cast<int16_t>(e);
                AssignWindowRun(r, list, (r.acrossStart + r.acrossEnd) / 2);
            }
        }
        // Centres are refreshed only after a whole window is placed, so every run of one window is
        // measured against the centres left by the windows before it.
        UpdateClusterCentres(list);
        // The next window starts 50 before this one ends; with a width of 200, the windows begin
        // at 0, 150, 300 and so on along the ink box.
        offset += width - kWindowOverlap;
        // The loop ends once a window reaches the far edge of the ink box, or once the offset
        // passes the ink length.
        if (e == (vertical ? cB : cR) || offset >= n) break;
    }
}

// Second pass: the whole ink box; returns the detector's result.
int WholePass(const BitImage& img, const InkBounds& ink, bool vertical, ClusterList* list) {
    ProfileRequest rq;
    rq.image = img;
    rq.horizontal = vertical ? 0 : 1;
    rq.firstRow = static_cast<int16_t>(ink.top);
    rq.lastRow = static_cast<int16_t>(ink.bottom);
    rq.firstColumn = static_cast<int16_t>(ink.left);
    rq.lastColumn = static_cast<int16_t>(ink.right);
    RunList runs;
    // A result of 0 means no runs, and the list stays empty; FindBlockLines also checks for a
    // result of 2.
    const int rc = DetectRunsWhole(rq, &runs);
    if (rc == 0) return 0;
    const int base = vertical ? ink.left : ink.top;
    for (const ProfileRun& pr : runs) {
        WindowRun r;
        r.acrossStart = static_cast<int16_t>(pr.start + base);
        r.acrossEnd = static_cast<int16_t>(pr.end + base);
        // Each run spans the whole along extent of the ink box, so every cluster here has a single
        // segment.
        r.alongStart = static_cast<int16_t>(vertical ? ink.top : ink.left);
        r.alongEnd = static_cast<int16_t>(vertical ? ink.bottom : ink.right);
        AssignWindowRun(r, list, (r.acrossStart + r.acrossEnd) / 2);
    }
    UpdateClusterCentres(list);
    return rc;
}

void ClustersToLines(const ClusterList& list, const SplitRegion& region, LineGroup* group) {
    const bool v = Vertical(region.flags);
    // The line box takes its along extent from the region and its across extent from the cluster's
    // box.
    for (const LineCluster& c : list.lines) {
        LineNode line;
        if (v) {
            line.left = static_cast<int16_t>(c.acrossMin);
            line.right = static_cast<int16_t>(c.acrossMax);
            line.top = static_cast<int16_t>(region.top);
            line.bottom = static_cast<int16_t>(region.bottom);
        } else {
            line.top = static_cast<int16_t>(c.acrossMin);
            line.bottom = static_cast<int16_t>(c.acrossMax);
            line.left = static_cast<int16_t>(region.left);
            line.right = static_cast<int16_t>(region.right);
        }
        int lastAlongEnd = -1;
        for (const WindowRun& r : c.runs) {
            // A run with the same along end as the previous segment comes from the same window, so
            // it widens that segment to its own across end instead of adding a new one.
            if (!line.segments.empty() && r.alongEnd == lastAlongEnd) {
                SegmentNode& s = line.segments.back();
                SetAcross(s, v, AcrossStart(s, v), r.acrossEnd);
                continue;
            }
            // Later segments start 50 in, at the previous window's end plus one; with windows
            // 0..199 and 150..349, the second segment starts at 200, so neighbouring segments do
            // not overlap.
            const int alongStart =
                line.segments.empty() ? r.alongStart : r.alongStart + kWindowOverlap;
            SegmentNode s;
            SetAcross(s, v, r.acrossStart, r.acrossEnd);
            (v ? s.top : s.left) = static_cast<int16_t>(alongStart);
            (v ? s.bottom : s.right) = r.alongEnd;
            line.segments.push_back(s);
            lastAlongEnd = r.alongEnd;
        }
        group->lines.push_back(std::move(line));
    }
}

// Takes each cluster's mean run thickness (acrossEnd - acrossStart) and returns the largest; for
// example, runs 40 and 52 give 46, which is above kThickLine. Returns 0 for an empty list.
int MaxMeanThickness(const ClusterList& list) {
    int best = 0;
    for (const LineCluster& c : list.lines) {
        if (c.runs.empty()) continue;
        long sum = 0;
        for (const WindowRun& r : c.runs) sum += r.acrossEnd - r.acrossStart;
        best = std::max(best, static_cast<int>(sum / static_cast<long>(c.runs.size())));
    }
    return best;
}

// Uses nothrow allocation and returns null on failure; callers either stop adding lines or give up
// the block.
TextLine* NewTextLine(int l, int t, int r, int b) {
    TextLine* line = new (std::nothrow) TextLine;
    if (line == nullptr) return nullptr;
    line->left = l;
    line->top = t;
    line->right = r;
    line->bottom = b;
    return line;
}

void FreeTextLines(TextLine* line) {
    while (line != nullptr) {
        TextLine* next = line->next;
        delete line;
        line = next;
    }
}

// One block into a LineList; 0 with *out set (null when the analysis failed),
// or 1 when memory ran out.
int SplitBlockLines(LineList** out, const BitImage& img, const SplitRegion& region) {
    *out = nullptr;
    // The group is built with throwing allocations, and failure is caught here and turned into a
    // return code of 1.
    LineGroup group;
    try {
        // A false result means the analysis failed; *out stays null with a result of 0.
        if (!FindBlockLines(region, img, &group)) return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    LineList* list = new (std::nothrow) LineList;
    if (list == nullptr) return 1;
    CopyBox(list, region);
    TextLine** tail = &list->lines;
    for (const LineNode& node : group.lines) {
        TextLine* line = NewTextLine(node.left, node.top, node.right, node.bottom);
        if (line == nullptr) break;  // keep the lines made so far
        for (const SegmentNode& s : node.segments) {
            // Segments beyond kMaxLineSegments are dropped without notice.
            if (line->segmentCount == kMaxLineSegments) break;
            line->segments[line->segmentCount++] = {s.left, s.top, s.right, s.bottom};
        }
        *tail = line;
        // The tail pointer keeps the TextLine chain in the order of group.lines.
        tail = &line->next;
    }
    *out = list;
    return 0;
}

}  // namespace

InkBounds FindInkBounds(const BitImage& img, int left, int top, int right, int bottom) {
    InkBounds box{left, top, right, bottom, false};
    if (right < left || bottom < top) return box;
    // The box is scanned byte by byte: b0..b1 are the bytes holding columns left..right, and the
    // edge bytes are tested through LeadMask and TrailMask.
    const int b0 = left >> 3, b1 = right >> 3;
    auto rowHasInk = [&](int y) {
        const uint8_t* row = img.Row(y);
        if (b0 == b1) return (row[b0] & LeadMask(left) & TrailMask(right)) != 0;
        if (row[b0] & LeadMask(left)) return true;
        if (row[b1] & TrailMask(right)) return true;
        for (int b = b0 + 1; b < b1; ++b) {
            if (row[b] != 0) return true;
        }
        return false;
    };
    int t = top;
    while (t <= bottom && !rowHasInk(t)) ++t;
    // With no inked row the result is the default InkBounds, whose empty flag is true.
    if (t > bottom) return InkBounds{};
    int b = bottom;
    while (b > t && !rowHasInk(b)) --b;
    // Columns: OR the rows together once, then scan the combined row.
    std::vector<uint8_t> combined(static_cast<size_t>(b1 - b0 + 1), 0);
    for (int y = t; y <= b; ++y) {
        const uint8_t* row = img.Row(y);
        for (int k = b0; k <= b1; ++k) combined[static_cast<size_t>(k - b0)] |= row[k];
    }
    // Bits are indexed from the start of byte b0. The scans below start at left and at right, so
    // bits of the edge bytes outside the box are never examined.
    auto colHasInk = [&](int x) { return BitAt(combined.data(), x - 8 * b0); };
    int l = left;
    while (l <= right && !colHasInk(l)) ++l;
    int r = right;
    while (r > l && !colHasInk(r)) --r;
    return InkBounds{l, t, r, b, false};
}

// Places the run in the list, which is kept in ascending across order, and returns 1; returns 0
// when an allocation fails and the run is dropped. `c` is the run's across centre.
int AssignWindowRun(const WindowRun& r, ClusterList* list, int c) {
    try {
        auto& L = list->lines;
        const int n = static_cast<int>(L.size());
        if (n == 0) {
            LineCluster fresh;
            AddRun(fresh, r);
            L.push_back(std::move(fresh));
            return 1;
        }
        int i = n;
        // i is the first cluster whose reference run does not end before this run starts, that is,
        // the first cluster not lying wholly before it.
        for (int k = 0; k < n; ++k) {
            if (r.acrossStart <= ReferenceRun(L[static_cast<size_t>(k)], r.alongStart).acrossEnd) {
                i = k;
                break;
            }
        }
        // When no such cluster exists, the last cluster supplies the reference.
        const WindowRun ref =
            ReferenceRun(L[static_cast<size_t>(std::min(i, n - 1))], r.alongStart);
        // T is the larger of the two thicknesses, counted inclusively.
        const int T =
            std::max(r.acrossEnd - r.acrossStart + 1, ref.acrossEnd - ref.acrossStart + 1);
        if (i < n) {
            // A cluster created earlier in this window still has centre -200, so for nonnegative
            // coordinates its distance is at least 200 and this test rarely picks it.
            const int d = std::abs(c - L[static_cast<size_t>(i)].centre);
            // The run joins when its centre is within half of T; for example, rows 100..119 (T =
            // 20, c = 109) join a cluster centred at 104, since 5 < 10. The next cluster wins if
            // its centre is closer.
            if (d < T / 2) {
                const bool next =
                    i + 1 < n && std::abs(c - L[static_cast<size_t>(i + 1)].centre) < d;
                AddRun(L[static_cast<size_t>(next ? i + 1 : i)], r);
                return 1;
            }
            if (i + 1 < n) {
                const LineCluster& after = L[static_cast<size_t>(i + 1)];
                const int gap = after.runs.back().acrossStart - ref.acrossEnd + 1;
                // The run is also placed with a neighbour when the gap from the reference's end to
                // the following cluster's last run is less than the run's thickness minus 2 and
                // the run reaches past the reference's start; it goes to the nearer centre.
                if (gap < r.acrossEnd - r.acrossStart - 2 && r.acrossEnd > ref.acrossStart) {
                    const bool next =
                        std::abs(c - after.centre) < std::abs(c - L[static_cast<size_t>(i)].centre);
                    AddRun(L[static_cast<size_t>(next ? i + 1 : i)], r);
                    return 1;
                }
            }
        }
        int at = i;
        // Otherwise the run becomes a new cluster: before cluster i, or after it when the run ends
        // beyond the reference's middle. When i == n it is appended, so the across order holds.
        if (i < n && (ref.acrossStart + ref.acrossEnd) / 2 < r.acrossEnd) at = i + 1;
        LineCluster fresh;
        AddRun(fresh, r);
        L.insert(L.begin() + at, std::move(fresh));
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;  // the run is dropped
    }
}

void UpdateClusterCentres(ClusterList* list) {
    for (LineCluster& c : list->lines) {
        if (c.runs.empty()) continue;
        const WindowRun& last = c.runs.back();
        size_t k = c.runs.size() - 1;
        while (k > 0 && c.runs[k - 1].alongStart == last.alongStart) --k;
        // The centre is the midpoint from the start of the last window's first run to the end of
        // its last run; runs 100..110 and 114..120 give 110.
        c.centre = static_cast<int16_t>((c.runs[k].acrossStart + last.acrossEnd) / 2);
    }
}

bool FindBlockLines(const SplitRegion& region, const BitImage& img, LineGroup* group) {
    const bool v = Vertical(region.flags);
    group->lines.clear();
    group->left = static_cast<int16_t>(region.left);
    group->top = static_cast<int16_t>(region.top);
    group->right = static_cast<int16_t>(region.right);
    group->bottom = static_cast<int16_t>(region.bottom);
    const InkBounds ink = FindInkBounds(img, region.left, region.top, region.right, region.bottom);
    // An empty ink box, or one too thin across, gives success with no lines.
    if (ink.empty) return true;
    if ((v ? ink.right - ink.left : ink.bottom - ink.top) < kMinAcrossInk) return true;

    const int h = ink.bottom - ink.top, w = ink.right - ink.left;
    // A lone glyph must sit more than kGlyphMargin inside the region on at least one side.
    const bool inside =
        ink.left - region.left > kGlyphMargin || region.right - ink.right > kGlyphMargin ||
        ink.top - region.top > kGlyphMargin || region.bottom - ink.bottom > kGlyphMargin;
    // It must also be under 40 on each side and nearly square; h = 30 and w = 26 pass, since 4 <
    // 30/4. It becomes one line with the group's box and a single segment equal to the ink box.
    if (inside && h < kGlyphMaxSide && w < kGlyphMaxSide && std::abs(h - w) < h / 4) {
        LineNode line;
        CopyBox(&line, *group);
        line.segments.push_back({static_cast<int16_t>(ink.top), static_cast<int16_t>(ink.bottom),
                                 static_cast<int16_t>(ink.left), static_cast<int16_t>(ink.right)});
        group->lines.push_back(std::move(line));
        return true;
    }

    ClusterList first;
    first.vertical = v ? 1 : 0;
    // n is the inclusive ink length along the text, which the windowed pass uses to size and stop
    // its windows.
    const int n = (v ? ink.bottom - ink.top : ink.right - ink.left) + 1;
    WindowedPass(img, ink, v, n, &first);
    int thickest = 0;
    if (!first.lines.empty()) {
        thickest = MaxMeanThickness(first);
        if (thickest > kThickLine) {
            ClusterList second;
            second.vertical = first.vertical;
            const int rc = WholePass(img, ink, v, &second);
            const int a = static_cast<int>(first.lines.size());
            const int b = static_cast<int>(second.lines.size());
            // The whole-block result replaces the first pass only when it found lines and either,
            // for horizontal text, it has at least two thirds as many (a = 6 needs b >= 4), or,
            // for vertical text, it has more, or the detector returned 2.
            if (b > 0 && ((!v && b >= (2 * a) / 3) || (v && b > a) || rc == 2)) {
                first = std::move(second);
            }
        }
    }
    ClustersToLines(first, region, group);
    // `thickest` still comes from the first pass even when that pass was replaced, and is 0 when
    // the first pass found nothing.
    AbsorbThinLines(group, region.flags, thickest);
    JoinSplitLines(group, region.flags);
    return true;
}

void MeasureLineThickness(const LineNode& line, int flags, int* extent, int* typical) {
    const bool v = Vertical(flags);
    // The typical thickness is the mean over segments thicker than two thirds of the line's
    // extent; with extent 30, segments 25 and 28 count (mean 26) and a segment of 10 does not. The
    // extent itself is used when no segment qualifies.
    const int e = AcrossEnd(line, v) - AcrossStart(line, v);
    long sum = 0;
    int count = 0;
    for (const SegmentNode& s : line.segments) {
        const int t = AcrossEnd(s, v) - AcrossStart(s, v);
        if (t > (2 * e) / 3) {
            sum += t;
            ++count;
        }
    }
    *extent = e;
    *typical = count > 0 ? static_cast<int>(sum / count) : e;
}

void AbsorbThinLines(LineGroup* group, int flags, int maxThickness) {
    const bool v = Vertical(flags);
    const int along = v ? group->bottom - group->top : group->right - group->left;
    auto& lines = group->lines;
    // Runs only for groups longer than 400 along the text that hold more than one line.
    if (along <= kWideGroup || lines.size() <= 1) return;
    auto extent = [v](const LineNode& l) { return AcrossEnd(l, v) - AcrossStart(l, v); };
    for (size_t i = 0; i < lines.size();) {
        LineNode& L = lines[i];
        // Lines at least two thirds of maxThickness thick stay; with 45, only lines thinner than
        // 30 are considered.
        if (extent(L) >= (2 * maxThickness) / 3) {
            ++i;
            continue;
        }
        int target = -1;
        // The first line can only go into the second. Any other line goes into the previous line
        // if it lies within it, otherwise into the next.
        if (i == 0) {
            if (lines.size() > 1 && Within(L, lines[1], v)) target = 1;
        } else if (Within(L, lines[i - 1], v)) {
            target = static_cast<int>(i) - 1;
        } else if (i + 1 < lines.size() && Within(L, lines[i + 1], v)) {
            target = static_cast<int>(i) + 1;
        }
        if (target < 0) {
            ++i;
            continue;
        }
        LineNode& C = lines[static_cast<size_t>(target)];
        const int cCount = static_cast<int>(C.segments.size());
        const int lCount = static_cast<int>(L.segments.size());
        const int cExtent = extent(C);
        // `sticking` counts the target's segments that fall short of either across edge of the
        // target's box by more than the margin, which is at least 10 or a quarter of the target's
        // extent.
        const int margin = std::max(10, cExtent / 4);
        int sticking = 0;
        for (const SegmentNode& s : C.segments) {
            if (AcrossStart(s, v) - AcrossStart(C, v) > margin ||
                AcrossEnd(C, v) - AcrossEnd(s, v) > margin) {
                ++sticking;
            }
        }
        // Folds only a line with one segment, or at most a third as many segments as the target,
        // that is thinner than two thirds of the target and whose target has few short segments.
        const bool fold = (lCount == 1 || lCount <= cCount / 3) && extent(L) < (2 * cExtent) / 3 &&
                          sticking <= std::max(cCount / 3, lCount);
        if (!fold) {
            ++i;
            continue;
        }
        // Each thin segment widens the first target segment that starts at or after it along the
        // text, and widens the target's box too; a segment with no such target segment is dropped.
        for (const SegmentNode& s : L.segments) {
            for (SegmentNode& cs : C.segments) {
                if (AlongStart(cs, v) < AlongStart(s, v)) continue;
                SetAcross(cs, v, std::min(AcrossStart(cs, v), AcrossStart(s, v)),
                          std::max(AcrossEnd(cs, v), AcrossEnd(s, v)));
                SetAcross(C, v, std::min(AcrossStart(C, v), AcrossStart(s, v)),
                          std::max(AcrossEnd(C, v), AcrossEnd(s, v)));
                break;
            }
        }
        // i is not advanced, and L and C are taken again from the vector on the next pass, since
        // erasing invalidates them.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));  // next line moves to i
    }
}

void JoinSplitLines(LineGroup* group, int flags) {
    const bool v = Vertical(flags);
    auto& lines = group->lines;
    // Looks at triples P, L, N in which P has several segments and L and N have one each.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        LineNode& P = lines[i - 1];
        LineNode& L = lines[i];
        LineNode& N = lines[i + 1];
        if (!(P.segments.size() > 1 && L.segments.size() == 1 && N.segments.size() == 1)) continue;
        int extent = 0, t = 0;
        MeasureLineThickness(P, flags, &extent, &t);
        // d runs from L's start to N's end; for P's typical thickness t = 30, the tolerance is 5,
        // so L at 100 and N ending at 128 (d = 28) are joined.
        const int d = AcrossEnd(N, v) - AcrossStart(L, v);
        const int tol = std::max(5, t / 6);
        if (std::abs(d - t) > tol) continue;
        const int end = AcrossEnd(N, v);
        // L's box and its only segment are stretched to N's end, and N is removed.
        SetAcross(L, v, AcrossStart(L, v), end);
        SetAcross(L.segments[0], v, AcrossStart(L.segments[0], v), end);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + 1));
    }
}

int SplitBlocksIntoLines(const BlockNode* blocks, const uint8_t* image, int width, int height,
                         LineList** out) {
    // Without `out` there is nowhere to report, so nothing is done.
    if (out == nullptr) return 0;
    *out = nullptr;
    if (image == nullptr || width <= 0 || height <= 0 || width > kMaxCoordinate ||
        height > kMaxCoordinate) {
        return 0;
    }
    const BitImage img{image, width, height};
    OwnedLineLists lists;  // the chain so far, handed over once complete
    LineList* last = nullptr;
    // index counts every block, skipped ones included, and becomes the LineList's blockIndex.
    int index = 0;
    for (const BlockNode* b = blocks; b != nullptr; b = b->next, ++index) {
        // Each block is clipped to the image before the height check.
        const int left = std::max(0, b->left), top = std::max(0, b->top);
        const int right = std::min(width - 1, b->right), bottom = std::min(height - 1, b->bottom);
        if (bottom - top < kMinBlockHeight || right < left) continue;
        OwnedLineLists list;
        if (b->singleLine == 1) {
            list.reset(new (std::nothrow) LineList);
            TextLine* line = list != nullptr ? NewTextLine(left, top, right, bottom) : nullptr;
            // The owners `list` and `lists` free everything built so far, so the caller gets a
            // null *out.
            if (line == nullptr) return OCR_ERR_SPLIT_MEMORY;
            // A single-line block becomes one line whose only segment is its clipped box.
            line->segments[0] = {left, top, right, bottom};
            line->segmentCount = 1;
            list->lines = line;
            list->left = left;
            list->top = top;
            list->right = right;
            list->bottom = bottom;
        } else {
            SplitRegion region{b->vertical, left, top, right, bottom};
            LineList* split = nullptr;
            // Here, unlike the single-line case, a memory failure or a failed analysis only drops
            // the block; no LineList is added for it.
            if (SplitBlockLines(&split, img, region) != 0 || split == nullptr) continue;
            list.reset(split);
        }
        list->blockIndex = static_cast<int16_t>(index);
        list->vertical = b->vertical;
        // Once the list is released, `lists` owns it through the head of the chain, so a later
        // failure still frees it.
        LineList* added = list.release();
        if (last == nullptr) {
            lists.reset(added);
        } else {
            last->next = added;
        }
        last = added;
    }
    *out = lists.release();
    return 0;
}

void FreeLineLists(LineList* list) {
    while (list != nullptr) {
        LineList* next = list->next;
        // Each list's lines are freed before the list itself, and `next` is read before the
        // delete.
        FreeTextLines(list->lines);
        delete list;
        list = next;
    }
}

}  // namespace glyphcore
