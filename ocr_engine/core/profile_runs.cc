// Projection-profile line detection.
//
// The ink of every row (horizontal text) or column (vertical text) of a block
// is counted; runs of rows above a fraction of a robust mean of the profile
// are text lines. Thresholds adapt to the block: the mean of the middle third
// of the profile, and the typical run length (mean of the upper-middle third of
// run lengths), both found by partial ordering. Wide gaps are examined again
// with a lower threshold or a stroke-density profile to catch small print. The
// whole-block pass cuts bands too thick for one line at profile valleys into
// pieces of similar thickness, unless the band is one line of large glyphs.
#include "profile_runs.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <functional>
#include <new>

#include "bit_tables.h"
#include "select_kth.h"

namespace glyphcore {
namespace {

constexpr int kMinRun = 8;             // runs shorter than this are noise
constexpr int kSliverDip = 2;          // rows under the threshold inside one line
constexpr int kDefaultTypical = 40;    // typical run length without evidence
constexpr int kFewRunsTypical = 16;    // typical run length of 4 runs or fewer
constexpr int kSparseBand = 15;        // upper-third mean below this: sparse band
constexpr int kDensityThreshold = 2;   // stroke density / band ink threshold
constexpr int kTallBand = 39;          // bands longer than this may be cut
constexpr int kDenseBandMean = 100;    // only bands this dense are cut
constexpr int kMaxLineAfterCut = 90;   // a longer run means the cut failed
constexpr int kSquareTolerance = 350;  // per mille: glyph width within 35% of height
constexpr int kGlyphGap = 3;           // large glyphs stand at least this far apart
constexpr int kSingleColumnMin = 90, kSingleColumnMax = 500;
constexpr int kColumnGlyphGap = 9;

// Clears out-parameters, converts bad_alloc into the detectors' 0.
template <typename F>
int Guarded(RunList* out, F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        out->clear();
        return 0;
    }
}

// Bits of bytes b0..b1 of a row within columns c0..c1, counted bytewise.
int CountRowBits(const uint8_t* row, int c0, int c1) {
    const int b0 = c0 >> 3, b1 = c1 >> 3;
    if (b0 == b1) return kPopCount[row[b0] & LeadMask(c0) & TrailMask(c1)];
    int n = kPopCount[row[b0] & LeadMask(c0)] + kPopCount[row[b1] & TrailMask(c1)];
    for (int b = b0 + 1; b < b1; ++b) n += kPopCount[row[b]];
    return n;
}

// Inserts new runs of values at or above `threshold` from positions 0..m of a
// band profile (its entry m set to 0), shifted by `offset`, at index `at`.
int InsertBandRuns(RunList* runs, size_t at, Profile& band, int m, int threshold, int offset) {
    band[static_cast<size_t>(m)] = 0;
    RunList fresh;
    int open = -1;
    for (int i = 0; i <= m; ++i) {
        const bool above = band[static_cast<size_t>(i)] >= threshold;
        if (above && open < 0) open = i;
        if (!above && open >= 0) {
            fresh.push_back(
                {static_cast<int16_t>(offset + open), static_cast<int16_t>(offset + i)});
            open = -1;
        }
    }
    runs->insert(runs->begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
    return static_cast<int>(fresh.size());
}

// How a gap band is profiled: returns the band's profile (m + 1 entries for
// the band first..last) and the threshold to use.
using BandProfiler = std::function<int(int first, int last, Profile* band)>;

// Walks the gaps (before the first run, between runs, after the last) and
// inserts the runs found inside every gap longer than t. `base` is the first
// absolute position; `last` the last absolute position (r1 or c1).
void ReexamineGaps(RunList* runs, int n, int t, int base, int last, bool firstStartsAtBase,
                   const BandProfiler& profiler) {
    if (runs->empty()) return;
    size_t i = 0;  // index of the run after the gap
    int prevEnd = 0;
    bool first = true;
    while (true) {
        const bool atEnd = i >= runs->size();
        const int nextStart = atEnd ? n : (*runs)[i].start;
        const int g = nextStart - prevEnd;
        if (g > t) {
            const int from = (first && firstStartsAtBase) ? base : base + prevEnd + t / 6;
            const int to = atEnd ? last : base + nextStart - t / 6;
            const int m = to - from;
            if (m > 0) {
                Profile band;
                const int threshold = profiler(from, to, &band);
                if (static_cast<int>(band.size()) > m) {
                    i += static_cast<size_t>(
                        InsertBandRuns(runs, i, band, m, threshold, from - base));
                }
            }
        }
        if (atEnd) break;
        prevEnd = (*runs)[i].end;
        first = false;
        ++i;
    }
}

// The rise from a valley at i to the first peak on one side; `step` is -1 to
// the left and +1 to the right. Returns the peak position, or -1 when none.
int FindPeak(const Profile& p, int i, int step, int lo, int hi) {
    int peak = -1;
    for (int j = i + step; j >= lo && j <= hi; j += step) {
        const int16_t beyond = p[static_cast<size_t>(j + step)];
        if (peak < 0) {
            if (beyond < p[static_cast<size_t>(j)]) peak = j;
            continue;
        }
        const int16_t v = p[static_cast<size_t>(j)];
        if (v < p[static_cast<size_t>(j - 1)] && v < p[static_cast<size_t>(j + 1)]) {
            if (std::abs(j - peak) > 2) break;
            peak = -1;
        }
    }
    return peak;
}

// The window a detector profiles, inclusive.
struct Window {
    int c0, r0, c1, r1;
};

// A gap band of rows: the ink profile, or the stroke density with its own
// threshold where the band is sparse (small print).
int RowGapBand(const BitImage& img, const Window& w, int from, int to, int threshold,
               Profile* band) {
    RowInkProfile(img, w.c0, from, w.c1, to, band);
    const int m = to - from;
    threshold = std::max(threshold, kDensityThreshold);
    if (m >= 3) {
        Profile copy(band->begin(), band->begin() + m);
        const int k = (2 * m) / 3;
        SelectKth(copy.data(), m, k, std::max(m - 1, k));
        long sum = 0;
        for (int i = k; i <= m - 2; ++i) sum += copy[static_cast<size_t>(i)];
        if (sum / (m / 3) < kSparseBand) {
            ByteDensityRowProfile(img, w.c0, from, w.c1, to, band);
            threshold = kDensityThreshold;
        }
    }
    return threshold;
}

// A gap band of rows in the whole-block pass: always the stroke density.
int DensityRowGapBand(const BitImage& img, const Window& w, int from, int to, int /*threshold*/,
                      Profile* band) {
    ByteDensityRowProfile(img, w.c0, from, w.c1, to, band);
    return kDensityThreshold;
}

// A gap band of columns: always the banded stroke density.
int ColumnGapBand(const BitImage& img, const Window& w, int from, int to, int /*threshold*/,
                  Profile* band) {
    BandColumnProfile(img, from, w.r0, to, w.r1, band);
    return kDensityThreshold;
}

// What tells rows (lines stacked along y) from columns (along x), so that one
// detector serves both text directions.
using GapBand = int (*)(const BitImage&, const Window&, int from, int to, int threshold, Profile*);
struct RunAxes {
    bool vertical;
    int (*profile)(const BitImage&, int c0, int r0, int c1, int r1, Profile*);
    GapBand gapBand;       // gaps of the window pass
    GapBand splitGapBand;  // gaps of the whole-block pass
    int Window::*first;    // the window's range along the profile
    int Window::*last;
    int keepNum, keepDen;  // runs shorter than keepNum/keepDen of the typical one go
};
constexpr RunAxes kRowRuns{false,       &RowInkProfile, &RowGapBand, &DensityRowGapBand,
                           &Window::r0, &Window::r1,    7,           8};
constexpr RunAxes kColumnRuns{
    true, &ColumnInkProfile, &ColumnGapBand, &ColumnGapBand, &Window::c0, &Window::c1, 8, 9};

// How the gaps between runs are examined again: the band profile, the
// threshold it starts from, and whether the first gap starts at the window.
struct GapScan {
    GapBand band;
    int threshold;
    bool firstStartsAtBase;
};

// The common end of both passes: runs found in wide gaps are added, close
// runs merged and short ones dropped; the result goes to *out. Returns 1.
int FinishRuns(const BitImage& img, const Window& w, const RunAxes& ax, const GapScan& scan, int n,
               int t, int rem, RunList* runs, RunList* out) {
    ReexamineGaps(runs, n, t, w.*ax.first, w.*ax.last, scan.firstStartsAtBase,
                  [&](int from, int to, Profile* band) {
                      return scan.band(img, w, from, to, scan.threshold, band);
                  });
    MergeCloseRuns(runs, t / 3, t + rem);
    DropShortRuns(runs, std::max(kMinRun, (t + rem) / 4));
    *out = std::move(*runs);
    return 1;
}

// Joins each piece too short for a line to a longer run that a dip of a row
// or two parts it from: that line's own ascenders or descenders.
void JoinSlivers(RunList* runs) {
    RunList& r = *runs;
    for (size_t i = 0; i + 1 < r.size();) {
        const bool shortPair = r[i].Length() < kMinRun && r[i + 1].Length() < kMinRun;
        const bool oneShort = r[i].Length() < kMinRun || r[i + 1].Length() < kMinRun;
        if (oneShort && !shortPair && r[i + 1].start - r[i].end <= kSliverDip) {
            r[i].end = r[i + 1].end;
            r.erase(r.begin() + static_cast<std::ptrdiff_t>(i + 1));
        } else {
            ++i;
        }
    }
}

struct SplitParams {
    const RunAxes* axes;
    int firstDivisor;    // of the middle-third mean
    int valleyFrom;      // first candidate: a + valleyFrom
    int valleyToMargin;  // last candidate: i < b - margin
};

bool PiecesAlike(int p, int q, bool vertical) {
    const int lo = std::min(p, q);
    const int tol = vertical ? std::min(6, lo / 2) : std::max(6, lo / 8);
    return std::abs(p - q) <= tol;
}

// The cut of a band is refused when its glyphs are about as wide (along the
// line) as the band is thick and stand apart: one line of large glyphs.
bool IsOneLineOfLargeGlyphs(const RunList& glyphs, int h) {
    if (glyphs.empty()) return false;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const int w = glyphs[k].Length();
        if (std::abs(w - h) * 1000 > std::max(w, h) * kSquareTolerance) return false;
        if (k > 0 && k + 1 < glyphs.size() && glyphs[k + 1].start - glyphs[k].end < kGlyphGap) {
            return false;
        }
    }
    return true;
}

// Glyph runs along a band: the profile across the other direction.
RunList GlyphRuns(const BitImage& img, const ProfileRequest& rq, bool vertical, int a, int b,
                  int extraNum, int extraDen, int* meanOut) {
    const int r0 = rq.firstRow, r1 = rq.lastRow, c0 = rq.firstColumn, c1 = rq.lastColumn;
    Profile g;
    if (vertical) {
        RowInkProfile(img, c0 + a, r0, c0 + b, r1, &g);
    } else {
        ColumnInkProfile(img, c0, r0 + a, c1, r0 + b, &g);
    }
    RunList glyphs;
    if (!g.empty()) {
        g.back() = 0;
        ProfileToRuns(g.data(), static_cast<int>(g.size()), 2, &glyphs);
    }
    DropShortRuns(&glyphs, kMinRun);
    const int tg = TypicalRunLength(glyphs);
    const int extra = tg - extraNum * tg / extraDen;
    MergeCloseRuns(&glyphs, tg / 3, tg + extra);
    int mean = 0;
    if (glyphs.size() > 3) mean = TrimRunOutliers(&glyphs);
    if (meanOut != nullptr) *meanOut = mean;
    return glyphs;
}

int SplitThickRuns(const ProfileRequest& rq, const SplitParams& sp, RunList* out) {
    out->clear();
    const BitImage& img = rq.image;
    const int r0 = rq.firstRow, r1 = rq.lastRow, c0 = rq.firstColumn, c1 = rq.lastColumn;
    const RunAxes& ax = *sp.axes;
    const bool vertical = ax.vertical;
    Profile p;
    ax.profile(img, c0, r0, c1, r1, &p);
    const int n = static_cast<int>(p.size());
    if (n < 2) return 0;
    const int thr = MiddleThirdMean(p.data(), n) / sp.firstDivisor;
    p[static_cast<size_t>(n - 1)] = 0;
    RunList runs;
    ProfileToRuns(p.data(), n, thr, &runs);
    DropShortRuns(&runs, kMinRun);

    if (vertical && runs.size() == 1) {
        const int w = runs[0].Length();
        if (w > kSingleColumnMin && w < kSingleColumnMax) {
            int mean = 0;
            const RunList glyphs =
                GlyphRuns(img, rq, true, runs[0].start, runs[0].end, ax.keepNum, ax.keepDen, &mean);
            const int g = static_cast<int>(glyphs.size());
            if (g > 2) {
                int odd = 0, close = 0;
                for (int k = 0; k < g; ++k) {
                    const int x = glyphs[static_cast<size_t>(k)].Length();
                    if (std::abs(x - mean) * 1000 > std::max(x, mean) * kSquareTolerance) ++odd;
                    if (k > 0 && k + 1 < g &&
                        glyphs[static_cast<size_t>(k + 1)].start -
                                glyphs[static_cast<size_t>(k)].end <
                            kColumnGlyphGap) {
                        ++close;
                    }
                }
                if ((odd == 0 && g > 3 && close < g / 4) || (g > 10 && odd < std::min(3, g / 5))) {
                    *out = runs;
                    return 2;
                }
            }
        }
    }

    bool cutAny = false;
    int lastLeftPeak = 0, lastRightPeak = 0;
    RunList result;
    for (const ProfileRun& run : runs) {
        const int a = run.start, b = run.end;
        if (b - a <= kTallBand) {
            result.push_back(run);
            continue;
        }
        const int h = b - a + 1;
        const int kk = h / 3;
        int mb = 0;
        if (kk > 0) {
            Profile copy(p.begin() + a, p.begin() + b + 1);
            SelectKth(copy.data(), h, kk, std::max(kk, 2 * kk - 1));
            long sum = 0;
            for (int q = kk; q <= 2 * kk - 2; ++q) sum += copy[static_cast<size_t>(q)];
            mb = static_cast<int>(sum / kk);
        }
        if (mb <= kDenseBandMean) {
            result.push_back(run);
            continue;
        }
        std::vector<int> cuts{a};
        for (int i = a + sp.valleyFrom; i < b - sp.valleyToMargin; ++i) {
            const int16_t v = p[static_cast<size_t>(i)];
            if (!(v <= p[static_cast<size_t>(i - 1)] && v <= p[static_cast<size_t>(i + 1)] &&
                  v < (2 * mb) / 3)) {
                continue;
            }
            int lp = FindPeak(p, i, -1, a + 1, i - 1);
            int rp = FindPeak(p, i, +1, i + 1, b - 1);
            lp = lp < 0 ? lastLeftPeak : (lastLeftPeak = lp);
            rp = rp < 0 ? lastRightPeak : (lastRightPeak = rp);
            if (p[static_cast<size_t>(lp)] - v > mb / 3 &&
                p[static_cast<size_t>(rp)] - v > mb / 3) {
                cuts.push_back(i);
                i = std::max(i, rp);  // go on after the right peak
            }
        }
        bool accepted = false;
        if (cuts.size() > 1) {
            const size_t c = cuts.size();
            cuts.push_back(b);
            bool alike = true;
            for (size_t k = 0; k < c && alike; ++k) {
                const int pk = cuts[k + 1] - cuts[k];
                if (pk < kMinRun) alike = false;
                for (size_t l = k + 1; l < c && alike; ++l) {
                    alike = PiecesAlike(pk, cuts[l + 1] - cuts[l], vertical);
                }
            }
            if (alike) {
                const RunList glyphs =
                    GlyphRuns(img, rq, vertical, a, b, ax.keepNum, ax.keepDen, nullptr);
                accepted = !IsOneLineOfLargeGlyphs(glyphs, h);
            }
            if (accepted) {
                cutAny = true;
                for (size_t k = 0; k < c; ++k) {
                    result.push_back(
                        {static_cast<int16_t>(cuts[k]), static_cast<int16_t>(cuts[k + 1] - 1)});
                }
            }
        }
        if (!accepted) result.push_back(run);
    }
    if (!cutAny) return 0;
    for (const ProfileRun& r : result) {
        if (r.Length() > kMaxLineAfterCut) return 0;
    }
    runs.swap(result);

    const int t = TypicalRunLength(runs);
    const int kept = ax.keepNum * t / ax.keepDen;
    const int rem = t - kept;
    DropShortRuns(&runs, vertical ? kept : std::max(kMinRun, kept));
    const Window w{c0, r0, c1, r1};
    const GapScan scan{ax.splitGapBand, kDensityThreshold, false};
    return FinishRuns(img, w, ax, scan, n, t, rem, &runs, out);
}

int DetectRuns(const ProfileRequest& rq, const Window& w, const RunAxes& ax, RunList* out) {
    out->clear();
    return Guarded(out, [&] {
        const BitImage& img = rq.image;
        Profile p;
        ax.profile(img, w.c0, w.r0, w.c1, w.r1, &p);
        const int n = static_cast<int>(p.size());
        if (n < 1) return 1;
        const int thr = MiddleThirdMean(p.data(), n) / 6;
        p[static_cast<size_t>(n - 1)] = 0;
        RunList runs;
        ProfileToRuns(p.data(), n, thr, &runs);
        RunList pieces = runs;
        DropShortRuns(&runs, kMinRun);
        const int t = TypicalRunLength(runs);
        const int kept = ax.keepNum * t / ax.keepDen;
        DropShortRuns(&runs, kept);
        // A window of one line of bold print sets a threshold that the rows
        // where only its ascenders (or descenders) stand may fall under: what
        // is left of the line is too short to keep, and the window would be
        // empty. Those rows are the line's own.
        if (runs.empty()) {
            JoinSlivers(&pieces);
            DropShortRuns(&pieces, kept);
            runs = std::move(pieces);
        }
        return FinishRuns(img, w, ax, {ax.gapBand, thr, true}, n, t, t - kept, &runs, out);
    });
}

}  // namespace

int MiddleThirdMean(const int16_t* values, int n) {
    const int k = n / 3;
    if (k <= 0) return 0;
    Profile copy(values, values + n);
    SelectKth(copy.data(), n, k, std::max(k, 2 * k - 1));
    long sum = 0;
    for (int i = k; i <= 2 * k - 1; ++i) sum += copy[static_cast<size_t>(i)];
    return static_cast<int>(sum / k);
}

int RowInkProfile(const BitImage& img, int c0, int r0, int c1, int r1, Profile* out) {
    out->assign(static_cast<size_t>(std::max(0, r1 - r0 + 1)), 0);
    if (c1 < c0 || r1 < r0 || img.bits == nullptr) return 0;
    for (int y = r0; y <= r1; ++y) {
        (*out)[static_cast<size_t>(y - r0)] =
            static_cast<int16_t>(CountRowBits(img.Row(y), c0, c1));
    }
    return 1;
}

int ColumnInkProfile(const BitImage& img, int c0, int r0, int c1, int r1, Profile* out) {
    out->assign(static_cast<size_t>(std::max(0, c1 - c0 + 1)), 0);
    if (c1 < c0 || r1 < r0 || img.bits == nullptr) return 0;
    int16_t* p = out->data();
    const int b0 = c0 >> 3, b1 = c1 >> 3;
    for (int y = r0; y <= r1; ++y) {
        const uint8_t* row = img.Row(y);
        for (int b = b0; b <= b1; ++b) {
            while (b + 8 <= b1 && EightWhiteBytes(row + b)) b += 8;
            unsigned v = row[b];
            if (b == b0) v &= LeadMask(c0);
            if (b == b1) v &= TrailMask(c1);
            // Each ink pixel of the byte, leftmost first.
            for (; v != 0; v &= v - 1) ++p[8 * b + 7 - std::countr_zero(v) - c0];
        }
    }
    return 1;
}

int ByteDensityRowProfile(const BitImage& img, int c0, int r0, int c1, int r1, Profile* out) {
    out->assign(static_cast<size_t>(std::max(0, r1 - r0 + 1)), 0);
    if (c1 < c0 || r1 < r0 || img.bits == nullptr) return 0;
    const int b0 = c0 >> 3, b1 = c1 >> 3;
    for (int y = r0; y <= r1; ++y) {
        const uint8_t* row = img.Row(y);
        int pixels = 0, bytes = 0;
        for (int b = b0; b <= b1; ++b) {
            uint8_t v = row[b];
            if (b == b0) v &= LeadMask(c0);
            if (b == b1) v &= TrailMask(c1);
            if (v != 0) {
                pixels += kPopCount[v];
                ++bytes;
            }
        }
        (*out)[static_cast<size_t>(y - r0)] = static_cast<int16_t>(bytes != 0 ? pixels / bytes : 0);
    }
    return 1;
}

int BandColumnProfile(const BitImage& img, int c0, int r0, int c1, int r1, Profile* out,
                      bool inclusive) {
    const int cEnd = inclusive ? c1 : c1 - 1;  // last column profiled
    const int rEnd = inclusive ? r1 : r1 - 1;
    out->assign(static_cast<size_t>(std::max(0, c1 - c0 + 1)), 0);
    if (cEnd < c0 || rEnd < r0 || img.bits == nullptr) return 0;
    const int cols = cEnd - c0 + 1;
    std::vector<int> ink(static_cast<size_t>(cols), 0), bands(static_cast<size_t>(cols), 0);
    std::vector<uint8_t> inBand(static_cast<size_t>(cols), 0);
    for (int y = r0; y <= rEnd; ++y) {
        if ((y - r0) % 8 == 0) std::fill(inBand.begin(), inBand.end(), 0);
        const uint8_t* row = img.Row(y);
        for (int x = c0; x <= cEnd; ++x) {
            if (!BitAt(row, x)) continue;
            const size_t i = static_cast<size_t>(x - c0);
            ++ink[i];
            if (!inBand[i]) {
                inBand[i] = 1;
                ++bands[i];
            }
        }
    }
    for (int i = 0; i < cols; ++i) {
        const size_t k = static_cast<size_t>(i);
        (*out)[k] = static_cast<int16_t>(bands[k] != 0 ? ink[k] / bands[k] : 0);
    }
    if (!inclusive) out->back() = 0;
    return 1;
}

int ProfileToRuns(const int16_t* profile, int n, int threshold, RunList* runs) {
    runs->clear();
    int open = -1;
    for (int i = 0; i < n; ++i) {
        const bool above = profile[i] > threshold;
        if (above && open < 0) open = i;
        if (!above && open >= 0) {
            runs->push_back({static_cast<int16_t>(open), static_cast<int16_t>(i)});
            open = -1;
        }
    }
    return 1;
}

void DropShortRuns(RunList* runs, int minimum) {
    runs->erase(std::remove_if(runs->begin(), runs->end(),
                               [minimum](const ProfileRun& r) { return r.Length() < minimum; }),
                runs->end());
}

void MergeCloseRuns(RunList* runs, int maxGap, int maxLength) {
    RunList& r = *runs;
    for (size_t i = 0; i < r.size(); ++i) {
        while (i + 1 < r.size() && r[i + 1].start - r[i].end < maxGap &&
               r[i + 1].end - r[i].start < maxLength) {
            r[i].end = r[i + 1].end;
            r.erase(r.begin() + static_cast<std::ptrdiff_t>(i + 1));
        }
    }
}

int TypicalRunLength(const RunList& runs) {
    return TypicalRunLength(runs, kMinRun, kFewRunsTypical, kDefaultTypical);
}

int TypicalRunLength(const RunList& runs, int floor, int fewRuns, int none) {
    if (runs.size() <= 4) return fewRuns;
    Profile lengths;
    for (const ProfileRun& r : runs) {
        if (r.Length() > floor) lengths.push_back(static_cast<int16_t>(r.Length()));
    }
    const int m = static_cast<int>(lengths.size());
    if (m == 0) return none;
    if (m <= 2) return lengths[0];
    const int j = m / 2, e = std::max(1, m / 3 + m / 2);
    SelectKth(lengths.data(), m, j, std::min(e - 1, m - 1));
    long sum = 0;
    for (int i = j; i <= e - 1; ++i) sum += lengths[static_cast<size_t>(i)];
    return static_cast<int>(sum / (m / 3));
}

int TrimRunOutliers(RunList* runs) {
    const int count = static_cast<int>(runs->size());
    if (count <= 3) return 0;
    std::vector<int> len;
    for (const ProfileRun& r : *runs) len.push_back(r.Length());
    std::sort(len.begin(), len.end(), std::greater<int>());
    const int q = count / 4;
    int upper = len[static_cast<size_t>(q - 1)];
    int lower = len[static_cast<size_t>(count - q - 1)];
    long sum = 0;
    for (int i = q; i <= count - q - 1; ++i) sum += len[static_cast<size_t>(i)];
    const int mean = static_cast<int>(sum / (count - 2 * q));
    if (std::abs(mean - upper) < mean / 5) upper += mean / 5;
    if (std::abs(mean - lower) < mean / 5) lower -= mean / 5;
    runs->erase(std::remove_if(
                    runs->begin(), runs->end(),
                    [&](const ProfileRun& r) { return r.Length() > upper || r.Length() < lower; }),
                runs->end());
    return mean;
}

int DetectRowRuns(const ProfileRequest& rq, int c0, int r0, int c1, int r1, RunList* out) {
    return DetectRuns(rq, {c0, r0, c1, r1}, kRowRuns, out);
}

int DetectColumnRuns(const ProfileRequest& rq, int c0, int r0, int c1, int r1, RunList* out) {
    return DetectRuns(rq, {c0, r0, c1, r1}, kColumnRuns, out);
}

int SplitTallRowRuns(const ProfileRequest& rq, RunList* out) {
    out->clear();
    return Guarded(out, [&] { return SplitThickRuns(rq, {&kRowRuns, 4, 2, 2}, out); });
}

int SplitWideColumnRuns(const ProfileRequest& rq, RunList* out) {
    out->clear();
    return Guarded(out, [&] { return SplitThickRuns(rq, {&kColumnRuns, 5, 1, 0}, out); });
}

int DetectWindowRuns(const ProfileRequest& rq, RunList* out) {
    if (rq.horizontal != 0) {
        return DetectRowRuns(rq, rq.firstColumn, rq.firstRow, rq.lastColumn, rq.lastRow, out);
    }
    return DetectColumnRuns(rq, rq.firstColumn, rq.firstRow, rq.lastColumn, rq.lastRow, out);
}

int DetectRunsWhole(const ProfileRequest& rq, RunList* out) {
    return rq.horizontal != 0 ? SplitTallRowRuns(rq, out) : SplitWideColumnRuns(rq, out);
}

}  // namespace glyphcore
