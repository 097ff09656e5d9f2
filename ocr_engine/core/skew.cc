// Skew estimation and deskew.
//
// Characters of successive lines stand in columns (and characters of
// successive vertical columns in rows), as in CJK and monospaced typesetting.
// The page's text area is cut into tiles a quarter of its size, overlapping by
// half. In a tile of horizontal text the runs of inked columns of the upper
// half are matched with those of the lower half; on a rotated page they are
// shifted sideways, and the trimmed middle shift over the half-tile distance
// gives the tile's slope. Tiles of vertical text match runs of inked rows of
// their left and right halves. The tile slopes of both kinds are pooled
// separately; the more consistent pool wins and its trimmed mean is the slope.
//
// Rotation works in 10-bit fixed point on a square white canvas holding the
// page, producing sixteen destination pixels per step from one base position;
// a step whose source pixels lie in white bytes is skipped.
#include "skew.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bit_tables.h"
#include "ink_components.h"
#include "select_kth.h"

namespace glyphcore {
namespace {

constexpr int kMaxSkewSide = 32767;  // sizes are kept in 16 bits
// EstimateSkew leaves pages with fewer rows than this unmeasured.
constexpr int kMinPageRows = 50;
// Estimates whose magnitude exceeds this are set to 0 by EstimateSkew, as are those at or below
// kMinSlope.
constexpr int kMaxSlope = 250;
constexpr int kMinSlope = 5;      // estimates at or below this are noise
constexpr int kMinAreaSide = 12;  // thinner areas give tiles too small to halve
// Cap on samples per pool; a tile met after its pool is full is not measured.
constexpr size_t kPoolSize = 50;
// Spread given to a pool of fewer than four samples; it exceeds kMaxSpread, so such a pool never
// yields the slope.
constexpr float kFewSamplesSpread = 3000;
// A winning pool whose standard deviation exceeds this gives no estimate.
constexpr float kMaxSpread = 200;
constexpr int kMinKept = 5;       // estimate needs more kept samples than this
constexpr int kMaxBlankRun = 50;  // tiles spanning wider blank gaps are mixed
constexpr int kMinBoxSide = 10;   // components smaller in both sides are specks
constexpr int kMinMergedSide = 15;
constexpr int kMinSkewRun = 8;
// HalfRuns ranks run lengths and fills gaps only when the half's extent across its profile exceeds
// this and it has more than five runs.
constexpr int kWideHalf = 199;
constexpr int kDefaultPitch = 40;
constexpr int kTallRun = 16;
constexpr int kOneSpan = 24;
// Sentinels for the trimmed shift range; if no match survives, lo + hi is 0 and so is the tile's
// shift.
constexpr int kNoShift = 20000;
constexpr int kFix = 1024;  // fixed-point unit of the rotation
constexpr int kGroup = 16;  // destination pixels per step
// Extra side of the rotation canvas beyond the larger destination side.
constexpr int kCanvasMargin = 64;

// Inclusive pixel box of an ink component, in the coordinates of ClassifyTileLayout's tile copy.
struct SkewBox {
    int left, top, right, bottom;
};

// Averages the entries at positions from .. from+count-1 after SelectKth has reordered them; 0
// when count is not positive or the positions run past the end. Nine lengths with from 4 and count
// 3 average positions 4, 5 and 6.
int MeanOfRanks(Profile lengths, int from, int count) {
    const int m = static_cast<int>(lengths.size());
    if (count <= 0 || from + count > m) return 0;
    SelectKth(lengths.data(), m, from, from + count - 1);
    long sum = 0;
    for (int i = from; i < from + count; ++i) sum += lengths[static_cast<size_t>(i)];
    return static_cast<int>(sum / count);
}

// Typical pitch of runs: the mean of the lengths above 16 at ranks m/2 ..
// m/2 + m/3 - 1 (m such lengths; one or two give the first; none 40).
int PitchOfTallRuns(const RunList& runs) {
    return TypicalRunLength(runs, kTallRun, kDefaultPitch, kDefaultPitch);
}

// Appends each maximal stretch of entries at or above threshold as a run [start, end) shifted by
// offset. A stretch still open at the last entry is not appended, so callers zero the last entry
// first.
void RunsAtLeast(const Profile& p, int threshold, int offset, RunList* out) {
    int open = -1;
    for (int i = 0; i < static_cast<int>(p.size()); ++i) {
        const bool above = p[static_cast<size_t>(i)] >= threshold;
        if (above && open < 0) open = i;
        if (!above && open >= 0) {
            out->push_back({static_cast<int16_t>(offset + open), static_cast<int16_t>(offset + i)});
            open = -1;
        }
    }
}

// Inserts density runs into every gap longer than t; `profile(first, last)`
// profiles the band of absolute positions first..last.
template <typename F>
void FillGaps(RunList* runs, int n, int t, int base, F&& profile) {
    // The result holds, for each gap, the runs found inside it followed by the run closing it, so
    // position order is kept. The pass with i equal to size covers the gap from the last run to n.
    RunList out;
    int prevEnd = 0;
    for (size_t i = 0; i <= runs->size(); ++i) {
        const int nextStart = i < runs->size() ? (*runs)[i].start : n;
        const int g = nextStart - prevEnd;
        if (g > t) {
            // The gap is trimmed by t/6 at each end before profiling: with t 60 and a gap from 100
            // to 250, the band runs from base+110 to base+240.
            const int from = base + prevEnd + t / 6, to = base + prevEnd + g - t / 6;
            if (to > from) {
                Profile band;
                profile(from, to, &band);
                if (!band.empty()) {
                    band.back() = 0;
                    // Runs where the band reaches 2 come back relative to base, like the runs they
                    // join.
                    RunsAtLeast(band, 2, from - base, &out);
                }
            }
        }
        if (i < runs->size()) {
            out.push_back((*runs)[i]);
            prevEnd = (*runs)[i].end;
        }
    }
    runs->swap(out);
}

// Hands DropShortRuns the larger of floor and a quarter of the longest run; a longest run of 48
// with floor 8 gives 12.
void DropBelowLongestQuarter(RunList* runs, int floor) {
    int longest = 0;
    for (const ProfileRun& r : *runs) longest = std::max(longest, r.Length());
    DropShortRuns(runs, std::max(floor, longest / 4));
}

// Runs of one tile half, relative to its start: rows true profiles ink per row, false per column,
// and the runs are the inked stretches of that profile.
RunList HalfRuns(const BitImage& img, const SkewRect& h, bool rows) {
    Profile p;
    if (rows) {
        RowInkProfile(img, h.left, h.top, h.right, h.bottom, &p);
    } else {
        ColumnInkProfile(img, h.left, h.top, h.right, h.bottom, &p);
    }
    const int n = static_cast<int>(p.size());
    RunList runs;
    if (n < 3) return runs;
    // A position counts as inked when its profile reaches a quarter of MiddleThirdMean. The last
    // entry is zeroed so that a stretch reaching the edge still ends.
    const int thr = MiddleThirdMean(p.data(), n) / 4;
    p[static_cast<size_t>(n - 1)] = 0;
    ProfileToRuns(p.data(), n, thr, &runs);
    DropShortRuns(&runs, kMinSkewRun);
    const int alongSpan = rows ? h.right - h.left : h.bottom - h.top;
    const int count = static_cast<int>(runs.size());
    int t;
    if (count > 5 && alongSpan > kWideHalf) {
        Profile lengths;
        for (const ProfileRun& r : runs) lengths.push_back(static_cast<int16_t>(r.Length()));
        // Pitch t is the mean run length over count/3 ranks from count/2; nine runs give ranks
        // 4..6. Runs under 7/8 of t (rows) or 8/9 of t (columns) are dropped, and the gaps are
        // refilled from density profiles.
        t = MeanOfRanks(lengths, count / 2, count / 3);
        DropShortRuns(&runs, rows ? 7 * t / 8 : 8 * t / 9);
        if (rows) {
            FillGaps(&runs, n, t, h.top, [&](int from, int to, Profile* band) {
                ByteDensityRowProfile(img, h.left, from, h.right, to, band);
            });
        } else {
            FillGaps(&runs, n, t, h.left, [&](int from, int to, Profile* band) {
                BandColumnProfile(img, from, h.top, to, h.bottom, band, true);
            });
        }
    } else if (rows) {
        runs.clear();
        Profile d;
        ByteDensityRowProfile(img, h.left, h.top, h.right, h.bottom, &d);
        d.back() = 0;
        RunsAtLeast(d, 2, 0, &runs);
        // Runs spanning fewer than 24 positions in all become one run, with the default pitch 40.
        if (!runs.empty() && runs.back().end - runs.front().start < kOneSpan) {
            runs = RunList{{runs.front().start, runs.back().end}};
            t = kDefaultPitch;
        } else {
            t = PitchOfTallRuns(runs);
        }
    } else {
        t = PitchOfTallRuns(runs);
    }
    // rem is what the drop fraction trims from t. For rows with t 40, 7*40/8 is 35, so rem is 5
    // and MergeCloseRuns gets 8 and 45.
    const int rem = rows ? t - 7 * t / 8 : t - 8 * t / 9;
    MergeCloseRuns(&runs, t / 5, t + rem);
    DropBelowLongestQuarter(&runs, rows ? kMinSkewRun : 0);
    return runs;
}

// Matches the runs of two halves; returns false when the tile gives no shift.
bool TileSlope(const BitImage& img, const SkewRect& tile, int mode, int* dy, int* dx) {
    // Mode 0 splits the tile at its middle row and matches column runs of the upper and lower
    // halves. Mode 1 splits it at its middle column and matches row runs of the left and right
    // halves.
    SkewRect a = tile, b = tile;
    if (mode == 0) {
        const int mid = (tile.top + tile.bottom) / 2;
        a.bottom = mid;
        b.top = mid;
    } else {
        const int mid = (tile.left + tile.right) / 2;
        a.right = mid;
        b.left = mid;
    }
    const RunList first = mode == 0 ? HalfColumnRuns(img, a) : HalfRowRuns(img, a);
    const RunList second = mode == 0 ? HalfColumnRuns(img, b) : HalfRowRuns(img, b);
    // The first half needs at least three runs, since its first and last runs are never matched.
    if (first.size() < 3 || second.empty()) return false;

    const size_t n = first.size();
    std::vector<int> shift(n, 0), match(n, -1);
    std::vector<uint8_t> has(n, 0);
    // Each inner run of the first half takes the second-half run with the nearest centre, the
    // earliest on ties. The match is kept only when the two spans, each taken as centre ± half
    // width, overlap.
    for (size_t i = 1; i + 1 < n; ++i) {
        const int ci = (first[i].start + first[i].end) / 2,
                  wi = (first[i].end - first[i].start) / 2;
        int best = -1, bestDist = 0;
        for (size_t j = 0; j < second.size(); ++j) {
            const int cj = (second[j].start + second[j].end) / 2;
            const int dist = std::abs(cj - ci);
            if (best < 0 || dist < bestDist) {
                best = static_cast<int>(j);
                bestDist = dist;
            }
        }
        const ProfileRun& s = second[static_cast<size_t>(best)];
        const int cj = (s.start + s.end) / 2, wj = (s.end - s.start) / 2;
        if (ci + wi < cj - wj || cj + wj < ci - wi) continue;
        shift[i] = cj - ci;
        match[i] = best;
        has[i] = 1;
    }
    // Where two first-half runs took the same second-half run, the one with the larger absolute
    // shift is dropped, or the earlier one when both are equal; each such pair counts as a
    // conflict.
    int conflicts = 0;
    for (size_t i2 = 1; i2 < n; ++i2) {
        for (size_t i1 = 0; i1 < i2; ++i1) {
            if (!has[i1] || !has[i2] || match[i1] != match[i2]) continue;
            if (std::abs(shift[i2]) > std::abs(shift[i1])) {
                has[i2] = 0;
            } else {
                has[i1] = 0;
            }
            ++conflicts;
        }
    }
    // Each round removes the smallest and largest remaining shift, and lo and hi end as the last
    // pair removed. With n 7, no conflict and shifts -2, 3, 4, 5, 9, three rounds leave lo = hi =
    // 4.
    int lo = kNoShift, hi = -kNoShift;
    const int rounds = (static_cast<int>(n) - conflicts) / 2;
    for (int r = 0; r < rounds; ++r) {
        int iMin = -1, iMax = -1;
        for (size_t i = 0; i < n; ++i) {
            if (!has[i]) continue;
            if (iMin < 0 || shift[i] < shift[static_cast<size_t>(iMin)]) iMin = static_cast<int>(i);
            if (iMax < 0 || shift[i] > shift[static_cast<size_t>(iMax)]) iMax = static_cast<int>(i);
        }
        if (iMin < 0) break;
        lo = shift[static_cast<size_t>(iMin)];
        hi = shift[static_cast<size_t>(iMax)];
        has[static_cast<size_t>(iMin)] = 0;
        has[static_cast<size_t>(iMax)] = 0;
    }
    // dy doubles the half-tile shift to cover the whole tile. dx is the tile's height (mode 0) or
    // width (mode 1), signed by the shift's direction, with opposite sign rules in the two modes.
    const int m = (lo + hi) / 2;
    *dy = 2 * std::abs(m);
    if (mode == 0) {
        *dx = m < 0 ? -(tile.bottom - tile.top + 1) : tile.bottom - tile.top + 1;
    } else {
        *dx = m > 0 ? -(tile.right - tile.left + 1) : tile.right - tile.left + 1;
    }
    return true;
}

// True when two inked stretches of the profile lie more than 50 blank
// positions apart.
bool HasWideBlank(const Profile& p) {
    // A blank stretch counts only once ink has been seen and ink follows it, so blank margins at
    // either end never reject a tile.
    int blankStart = -1;
    bool seenInk = false;
    for (int i = 0; i < static_cast<int>(p.size()); ++i) {
        if (p[static_cast<size_t>(i)] < 1) {
            if (seenInk && blankStart < 0) blankStart = i;
            continue;
        }
        if (blankStart >= 0 && i - blankStart > kMaxBlankRun) return true;
        blankStart = -1;
        seenInk = true;
    }
    return false;
}

// Returns 0 with a slope, or -1 when the profile is empty, has a wide blank gap, or the halves
// give no shift. The slope is dy * -kSlopeScale / dx: in mode 0, a 100-row tile with middle shift
// 3 gives dy 6 and dx 100.
int TileSlopeOf(const BitImage& img, const SkewRect& tile, bool rowsProfile, int mode, int* slope) {
    Profile p;
    if (rowsProfile) {
        RowInkProfile(img, tile.left, tile.top, tile.right, tile.bottom, &p);
    } else {
        ColumnInkProfile(img, tile.left, tile.top, tile.right, tile.bottom, &p);
    }
    if (p.empty()) return -1;
    p.back() = 0;
    if (HasWideBlank(p)) return -1;
    int dy = 0, dx = 0;
    if (!TileSlope(img, tile, mode, &dy, &dx) || dx == 0) return -1;
    *slope = dy * -kSlopeScale / dx;
    return 0;
}

// k is near j when k's columns start inside j's, widened one column to the left, or start further
// left and reach j. Its rows must start between three rows above j's top and two below j's bottom,
// or start higher and reach within two rows of j's top.
bool Near(const SkewBox& j, const SkewBox& k) {
    const bool cols =
        (k.left >= j.left - 1 && k.left <= j.right) || (k.left < j.left - 1 && k.right >= j.left);
    const bool rows = (k.top >= j.top - 3 && k.top <= j.bottom + 2) ||
                      (k.top < j.top - 3 && k.bottom >= j.top - 2);
    return cols && rows;
}

// The boxes come in order of their top rows (as the components were found),
// and merging never moves a top, so box j meets no box from the first one
// starting more than two rows below its bottom on.
void MergeNearBoxes(std::vector<SkewBox>& boxes) {
    // Passes repeat until none merges, since a grown box may now reach boxes it missed. Absorbed
    // boxes are marked gone and left out at the end, and the rest keep their order.
    std::vector<uint8_t> gone(boxes.size(), 0);
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t j = 0; j < boxes.size(); ++j) {
            if (gone[j]) continue;
            for (size_t k = j + 1; k < boxes.size(); ++k) {
                if (boxes[k].top > boxes[j].bottom + 2) break;
                if (gone[k] || !Near(boxes[j], boxes[k])) continue;
                SkewBox& b = boxes[j];
                b.left = std::min(b.left, boxes[k].left);
                b.top = std::min(b.top, boxes[k].top);
                b.right = std::max(b.right, boxes[k].right);
                b.bottom = std::max(b.bottom, boxes[k].bottom);
                gone[k] = 1;
                changed = true;
            }
        }
    }
    std::vector<SkewBox> kept;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (!gone[i]) kept.push_back(boxes[i]);
    }
    boxes.swap(kept);
}

}  // namespace

// Row runs serve TileSlope mode 1, column runs mode 0.
RunList HalfRowRuns(const BitImage& img, const SkewRect& half) { return HalfRuns(img, half, true); }
RunList HalfColumnRuns(const BitImage& img, const SkewRect& half) {
    return HalfRuns(img, half, false);
}

// Text area of the page, cut to whole bytes horizontally. Where no row or byte column is busy
// enough, that side keeps the page edge.
SkewRect FindSkewArea(const BitImage& img) {
    const int W = img.width, H = img.height, bpr = img.BytesPerRow();
    SkewRect area{0, 0, W - 1, H - 1};
    auto inkBytes = [&](int y) {
        const uint8_t* row = img.Row(y);
        int n = 0;
        for (int b = 0; b < bpr; ++b) n += row[b] != 0;
        return n;
    };
    // A row is busy when more than a sixteenth of its bytes hold ink; a row of 125 bytes needs 8.
    const int busy = bpr / 16;
    // From the first busy row, the top walks up through inked rows to the blank row above, or row
    // 0. The bottom walks down in the same way from the last busy row.
    for (int y = 0; y <= H - 2; ++y) {
        if (inkBytes(y) <= busy) continue;
        int r = y;
        while (r >= 0 && inkBytes(r) > 0) --r;
        area.top = std::max(r, 0);
        break;
    }
    for (int y = H - 1; y > area.top; --y) {
        if (inkBytes(y) <= busy) continue;
        int r = y;
        while (r < H - 1 && inkBytes(r) > 0) ++r;
        area.bottom = r;
        break;
    }
    // A byte column is busy when more than 1/128 of the area's rows hold ink in it; over 640 rows
    // that means more than 5. The left search stops short of the last byte column.
    const int threshold = (area.bottom - area.top + 1) / 128;
    auto columnBusy = [&](int b) {
        int rows = 0;
        for (int y = area.top; y <= area.bottom; ++y) rows += img.Row(y)[b] != 0;
        return rows > threshold;
    };
    const int lastByte = (W - 1) >> 3;
    for (int b = 0; b < lastByte; ++b) {
        if (columnBusy(b)) {
            area.left = 8 * b;
            break;
        }
    }
    for (int b = lastByte; b > (area.left >> 3); --b) {
        if (columnBusy(b)) {
            area.right = std::min(8 * b + 7, W - 1);
            break;
        }
    }
    return area;
}

// Returns 2 when the tile's ink lies in horizontal lines, and 1 otherwise, including for a blank
// tile or a failed allocation. The tile's whole bytes are copied and labelled alone, so the copy
// may be up to 7 columns wider on each side.
int ClassifyTileLayout(const BitImage& img, const SkewRect& tile) {
    try {
        const int b0 = tile.left >> 3, b1 = tile.right >> 3;
        const int bpr = b1 - b0 + 1, rows = tile.bottom - tile.top + 1;
        std::vector<uint8_t> copy(static_cast<size_t>(bpr) * rows);
        for (int y = 0; y < rows; ++y) {
            std::memcpy(copy.data() + static_cast<size_t>(y) * bpr, img.Row(tile.top + y) + b0,
                        static_cast<size_t>(bpr));
        }
        ComponentSet set;
        set.bits = copy.data();
        set.width = 8 * bpr;
        set.height = rows;
        set.bytesPerRow = bpr;
        if (LabelComponents(set) == 0) return 1;
        std::vector<SkewBox> boxes;
        for (const InkComponent& c : set.items) {
            // Components under 10 pixels in both extents are dropped before merging; after
            // merging, a box needs one extent over 15.
            if (c.right - c.left >= kMinBoxSide || c.bottom - c.top >= kMinBoxSide) {
                boxes.push_back({c.left, c.top, c.right, c.bottom});
            }
        }
        MergeNearBoxes(boxes);
        std::erase_if(boxes, [](const SkewBox& b) {
            return !(b.right - b.left > kMinMergedSide || b.bottom - b.top > kMinMergedSide);
        });
        int horizontal = 0, vertical = 0;
        // The start exceeds any squared gap inside the copy, so a box with no other box keeps vote
        // 0 and counts for neither side.
        const long start =
            static_cast<long>(set.width) * set.width + static_cast<long>(rows) * rows;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const SkewBox& a = boxes[i];
            long best = start;
            int vote = 0;  // 1 horizontal, 2 vertical
            for (size_t k = 0; k < boxes.size(); ++k) {
                if (k == i) continue;
                const SkewBox& b = boxes[k];
                // Later boxes start lower and lower; once the vertical gap
                // alone (at least b.top - a.bottom - 1) reaches the best
                // distance, none of them can come nearer.
                const long below = b.top - a.bottom - 1;
                if (k > i && below > 0 && below * below >= best) break;
                // gy and gx are edge-to-edge gaps, 0 where the boxes overlap. The nearest box
                // decides: a smaller horizontal gap means a neighbour beside it, which votes
                // horizontal. Equal gaps leave the vote set by a farther box.
                const int h = a.bottom - a.top, h2 = b.bottom - b.top;
                const int w = a.right - a.left, w2 = b.right - b.left;
                const int gy = std::max(
                    0, std::abs((a.top + a.bottom) / 2 - (b.top + b.bottom) / 2) - (h + h2) / 2);
                const int gx = std::max(
                    0, std::abs((a.left + a.right) / 2 - (b.left + b.right) / 2) - (w + w2) / 2);
                const long d = static_cast<long>(gx) * gx + static_cast<long>(gy) * gy;
                if (d < best) {
                    best = d;
                    if (gx < gy) vote = 1;
                    if (gy < gx) vote = 2;
                }
            }
            horizontal += vote == 1;
            vertical += vote == 2;
        }
        // Horizontal wins only with more than twice the vertical votes: 9 against 4 gives 2, while
        // 8 against 4 gives 1.
        return 2 * vertical < horizontal ? 2 : 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

// Tiles classified 1: the column ink profile is checked for wide gaps, and the left and right
// halves are matched on row runs.
int ColumnTileSlope(const BitImage& img, const SkewRect& tile, int* slope) {
    return TileSlopeOf(img, tile, false, 1, slope);
}

// Tiles classified 2: the row profile is checked, and the upper and lower halves are matched on
// column runs.
int RowTileSlope(const BitImage& img, const SkewRect& tile, int* slope) {
    return TileSlopeOf(img, tile, true, 0, slope);
}

// Returns 0 with the slope, or 1 when the area is too thin or no pool gives a consistent estimate.
int SampleSlopes(const BitImage& img, const SkewRect& area, int* slope) {
    // Tiles are a quarter of the area each way and step by half a tile; kMinAreaSide keeps that
    // step at least 1.
    const int tw = (area.right - area.left + 1) / 4, th = (area.bottom - area.top + 1) / 4;
    if (area.bottom - area.top + 1 < kMinAreaSide || area.right - area.left + 1 < kMinAreaSide)
        return 1;
    std::vector<int> pools[2];  // 0: not horizontal (V), 1: horizontal (H)
    try {
        for (int y = area.top; y + th <= area.bottom; y += th / 2) {
            for (int x = area.left; x + tw < area.right; x += tw / 2) {
                const SkewRect tile{x, y, x + tw - 1, y + th - 1};
                int s = 0;
                if (ClassifyTileLayout(img, tile) == 1) {
                    if (pools[0].size() < kPoolSize && ColumnTileSlope(img, tile, &s) == 0)
                        pools[0].push_back(s);
                } else {
                    if (pools[1].size() < kPoolSize && RowTileSlope(img, tile, &s) == 0)
                        pools[1].push_back(s);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // The samples taken so far still count.
    }
    // Each pool of four or more samples gets its mean and population standard deviation.
    float mean[2] = {0, 0}, spread[2] = {kFewSamplesSpread, kFewSamplesSpread};
    for (int k = 0; k < 2; ++k) {
        const auto& p = pools[k];
        if (p.size() < 4) continue;
        float sum = 0;
        for (int v : p) sum += static_cast<float>(v);
        mean[k] = sum / static_cast<float>(p.size());
        float sq = 0;
        for (int v : p) sq += (static_cast<float>(v) - mean[k]) * (static_cast<float>(v) - mean[k]);
        spread[k] = std::sqrt(sq / static_cast<float>(p.size()));
    }
    // The horizontal pool wins only with a strictly smaller spread.
    const int w = spread[1] < spread[0] ? 1 : 0;
    const auto& pool = pools[w];
    if (pool.empty() || spread[w] > kMaxSpread) return 1;
    if (spread[w] == 0 && static_cast<int>(pool.size()) > kMinKept) {
        *slope = pool[0];  // every sample agrees
        return 0;
    }
    // Keeps the samples strictly within one deviation of the mean and returns their rounded mean.
    // Samples 10, 10, 12, 14, 14, 10, 30 have mean about 14.3 and deviation about 6.6, so 30 is
    // left out and (70 + 3) / 6 gives 12. Four or five equal samples keep none.
    long sum = 0;
    int kept = 0;
    for (int v : pool) {
        if (std::fabs(static_cast<float>(v) - mean[w]) < spread[w]) {
            sum += v;
            ++kept;
        }
    }
    if (kept <= kMinKept) return 1;
    *slope = static_cast<int>((sum + kept / 2) / kept);
    return 0;
}

// Always returns 0. *slope is written only when the input is valid and sampling succeeds.
int EstimateSkew(const uint8_t* image, int width, int height, int* slope) {
    if (image == nullptr || slope == nullptr || width <= 0 || height < kMinPageRows ||
        width > kMaxSkewSide || height > kMaxSkewSide) {
        return 0;
    }
    const BitImage img{image, width, height};
    int s = 0;
    if (SampleSlopes(img, FindSkewArea(img), &s) != 0) return 0;
    if (std::abs(s) > kMaxSlope || std::abs(s) <= kMinSlope) s = 0;
    *slope = s;
    return 0;
}

// Bounding size of the page after turning it by a rise of slope over 2000. Sine and cosine come
// from the triangle with legs |slope| and 2000; slope 100, W 1000 and H 1500 give 1074 by 1548.
void RotatedSize(int W, int H, int slope, int* W2, int* H2) {
    const float r = std::sqrt(static_cast<float>(slope) * static_cast<float>(slope) + 4000000.0f);
    const float sn = static_cast<float>(std::abs(slope)) / r, cs = 2000.0f / r;
    *W2 =
        std::abs(static_cast<int>(static_cast<float>(W) * cs + static_cast<float>(H) * sn + 0.5f));
    *H2 =
        std::abs(static_cast<int>(static_cast<float>(W) * sn + static_cast<float>(H) * cs + 0.5f));
}

// Writes the page, turned by the angle of rise -t over D, into W2 by H2 pixels of (W2 + 7) / 8
// bytes per row. Returns 0 on success, or 1 when destination is null. It also returns 1, with an
// all-zero destination, on bad sizes, a page too large for the canvas, or a failed allocation.
int RotateBySlope(uint8_t* destination, const uint8_t* source, int W, int H, int W2, int H2, int D,
                  int t) {
    if (destination == nullptr) return 1;
    const size_t dstBpr = static_cast<size_t>(W2 + 7) / 8;
    const auto white = [&] {
        if (W2 > 0 && H2 > 0) std::memset(destination, 0, dstBpr * static_cast<size_t>(H2));
        return 1;
    };
    if (source == nullptr || W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || D == 0) return white();
    try {
        const int u = -t;
        // S and C are the sine and cosine of that angle in units of 1/1024, rounded.
        const double r = std::sqrt(static_cast<double>(D) * D + static_cast<double>(u) * u);
        const long S = static_cast<long>(std::floor(kFix * std::abs(u) / r + 0.5));
        const long C = static_cast<long>(std::floor(kFix * D / r + 0.5));
        const int N = std::max(W2, H2) + kCanvasMargin;
        const int stride = (N + 7) / 8;
        const int yo = (N - H) / 2, xo = (N - W) / 2;
        if (xo < 0 || yo < 0) return white();  // the page does not fit the canvas of that size
        // The canvas is never built: a canvas pixel is read straight from the
        // source, which sits on it from byte xo / 8 of row yo, whole bytes of
        // each row as far as the canvas is wide.
        const int srcBpr = (W + 7) / 8;
        // left is xo rounded down to a byte boundary, so source bytes line up with canvas bytes.
        // right and bottom end the canvas columns and rows the source covers.
        const long left = 8L * (xo / 8);
        const long right = std::min<long>(N, left + 8L * std::min(srcBpr, stride - xo / 8));
        const long bottom = std::min<long>(N, static_cast<long>(yo) + H);
        const auto sourceRow = [&](long cy) {
            return source + static_cast<size_t>(cy - yo) * static_cast<size_t>(srcBpr);
        };
        long ck[kGroup], rk[kGroup];
        // ck[k] and rk[k] are the rounded column and row offsets of the step's k-th pixel from its
        // base; C 1000 and S 200 give ck[15] 15 and rk[15] 3.
        for (int k = 0; k < kGroup; ++k) {
            ck[k] = (512 + k * C) >> 10;
            rk[k] = (512 + k * S) >> 10;
        }
        const long ckLow = std::min(ck[0], ck[kGroup - 1]),
                   ckHigh = std::max(ck[0], ck[kGroup - 1]);
        // At small turns a step reads sixteen neighbouring pixels of one row.
        bool straight = rk[kGroup - 1] == 0;
        // This holds for S up to 34 and C of at least 990; S 30 gives rk[15] = 962 >> 10 = 0.
        for (int k = 0; k < kGroup; ++k) straight = straight && ck[k] == k;
        const long hw = W2 / 2, hh = H2 / 2;
        // Fixed-point source position, relative to the canvas centre, of destination pixel (0, 0),
        // found by turning the destination's top-left corner about its centre. Each group then
        // moves it by 16 C along x and 16 S along y, each row by S and C, with signs set by u.
        const long x0 = u >= 0 ? 512 - hw * C + hh * S : -hw * C - hh * S;
        const long y0 = u >= 0 ? 512 - hh * C - hw * S : hw * S - hh * C;
        // Equals rk[15]. The bounds test admits bases up to this many rows above the page and 32
        // columns left of it, whose later pixels may still land on it.
        const long rowSlack = (15 * S + 512) >> 10;
        const int groups = (W2 + kGroup - 1) / kGroup;
        // Two bytes per group plus one spare byte; 16 pixels per group cover W2, so the first
        // dstBpr bytes hold the row.
        std::vector<uint8_t> row(static_cast<size_t>(groups) * 2 + 1, 0);
        for (int Y = 0; Y < H2; ++Y) {
            std::fill(row.begin(), row.end(), 0);
            for (int g = 0; g < groups; ++g) {
                const long gx = static_cast<long>(kGroup) * g;
                const long x = u >= 0 ? x0 + gx * C - Y * S : x0 + gx * C + Y * S;
                const long y = u >= 0 ? y0 + gx * S + Y * C : y0 - gx * S + Y * C;
                const long cx = (x >> 10) + N / 2, cy = (y >> 10) + N / 2;
                if (!(xo - 32 <= cx && cx < N - xo && yo - rowSlack < cy && cy < N - yo)) continue;
                // The group reads inside this box; on white paper it is skipped whole.
                const long bx0 = std::max(cx + ckLow, left), bx1 = std::min(cx + ckHigh, right - 1);
                // Rows the step reads: downward from cy when u >= 0 and upward otherwise, clipped
                // to the source.
                const long by0 = std::max(u >= 0 ? cy : cy - rk[kGroup - 1], static_cast<long>(yo));
                const long by1 = std::min(u >= 0 ? cy + rk[kGroup - 1] : cy, bottom - 1);
                if (bx0 > bx1 || by0 > by1) continue;
                bool ink = false;
                // Bytes are indexed from left, which is source byte 0; any nonzero byte under the
                // box counts as ink.
                for (long sy = by0; sy <= by1 && !ink; ++sy) {
                    const uint8_t* s = sourceRow(sy);
                    for (long b = (bx0 - left) >> 3; b <= (bx1 - left) >> 3; ++b) ink |= s[b] != 0;
                }
                if (!ink) continue;
                const long firstByte = (bx0 - left) >> 3;
                // Fast path: the box lies wholly on the source, spans fewer than 16 rows, and four
                // bytes from firstByte exist.
                if (bx0 == cx + ckLow && bx1 == cx + ckHigh && by1 - by0 < kGroup &&
                    by0 == (u >= 0 ? cy : cy - rk[kGroup - 1]) &&
                    by1 == (u >= 0 ? cy + rk[kGroup - 1] : cy) && firstByte + 3 < srcBpr) {
                    // Wholly on the page: each source row of the step as one
                    // 32-bit window, the sixteen pixels taken from the windows.
                    uint32_t window[kGroup];
                    for (long sy = by0; sy <= by1; ++sy) {
                        const uint8_t* s = sourceRow(sy) + firstByte;
                        window[sy - by0] = static_cast<uint32_t>(s[0]) << 24 |
                                           static_cast<uint32_t>(s[1]) << 16 |
                                           static_cast<uint32_t>(s[2]) << 8 | s[3];
                    }
                    // base is cx's bit in the window's first byte, 0 to 7; base + ck[k] is at most
                    // 22, inside the 32 bits.
                    const long base = cx - left - 8 * firstByte;
                    unsigned bits = 0;
                    if (straight) {
                        // Takes 16 consecutive bits from base; base 3 shifts by 13.
                        bits = (window[0] >> (32 - kGroup - base)) & 0xFFFFu;
                    } else {
                        for (int k = 0; k < kGroup; ++k) {
                            const long sy = u >= 0 ? cy + rk[k] : cy - rk[k];
                            // Pixels gather most significant bit first, so pixel 0 ends up in the
                            // high bit of row byte 2g.
                            bits = bits << 1 | ((window[sy - by0] >> (31 - (base + ck[k]))) & 1u);
                        }
                    }
                    row[static_cast<size_t>(2 * g)] |= static_cast<uint8_t>(bits >> 8);
                    row[static_cast<size_t>(2 * g + 1)] |= static_cast<uint8_t>(bits);
                    continue;
                }
                // Edge steps go pixel by pixel, and pixels off the source stay white. Because left
                // is a multiple of 8, sx & 7 is the pixel's bit within its byte.
                for (int k = 0; k < kGroup; ++k) {
                    const long sx = cx + ck[k], sy = u >= 0 ? cy + rk[k] : cy - rk[k];
                    if (sx < left || sx >= right || sy < yo || sy >= bottom) continue;
                    if (BitAt(sourceRow(sy) + ((sx - left) >> 3), static_cast<int>(sx & 7))) {
                        const int X = kGroup * g + k;
                        row[static_cast<size_t>(X >> 3)] |= kBitMask[X & 7];
                    }
                }
            }
            std::memcpy(destination + static_cast<size_t>(Y) * dstBpr, row.data(), dstBpr);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return white();
    }
}

}  // namespace glyphcore
