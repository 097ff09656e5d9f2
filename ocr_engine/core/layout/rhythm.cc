// Rhythm tests of the page layout.
//
// Thresholds at 300 dpi: runs longer than 4/3 of the resolution (400 px) are
// never characters; quantiles of character runs may differ by resolution/15
// (20 px); a text line is at most the text size plus resolution/15 long.
#include "rhythm.h"

#include <algorithm>
#include <new>

namespace glyphcore {

namespace {

constexpr int kThresholdBand = 3;  // middle-half values within this of the cap join the mean

}  // namespace

// Starts from the smaller of c0 and the middle half's minimum, then averages the middle-half
// values within kThresholdBand of it, rounding half up. For example, with n = 8, counts[2..5] = 5,
// 7, 9, 6 and c0 = 10, the cap is 5, the values 5, 7 and 6 join, and the threshold is (18 + 1) / 3
// = 6. With n below 2 the middle half is empty and c0 is returned; if c0 lies more than 3 below
// every middle value, c0 is also kept.
int MiddleHalfThreshold(const int32_t* counts, int n, int c0) {
    const int from = n / 4, to = 3 * n / 4;
    int c = c0;
    for (int i = from; i < to; ++i) c = std::min(c, counts[i]);
    if (from < to) {
        long long sum = 0;
        int k = 0;
        for (int i = from; i < to; ++i) {
            if (counts[i] <= c + kThresholdBand) {
                sum += counts[i];
                ++k;
            }
        }
        if (k > 0) c = static_cast<int>((sum + k / 2) / k);
    }
    return c;
}

void ThresholdProfile(const int32_t* counts, int n, int c0, std::vector<uint8_t>* flags) {
    // Clears the flags even on empty input, so callers never see a stale profile.
    flags->assign(static_cast<size_t>(n > 0 ? n : 0), 0);
    if (n <= 0) return;
    const int c = MiddleHalfThreshold(counts, n, c0);
    for (int i = 0; i < n; ++i) (*flags)[static_cast<size_t>(i)] = counts[i] > c ? 1 : 0;
}

std::vector<int> InkRunLengths(const uint8_t* flags, int n) {
    std::vector<int> runs;
    int i = 0;
    while (i < n) {
        int j = i;
        while (j < n && flags[j] == flags[i]) ++j;
        // Only runs that start on a nonzero entry are kept; gaps are dropped.
        if (flags[i] != 0) runs.push_back(j - i);
        i = j;
    }
    return runs;
}

int HasTextRhythm(const LayoutContext* ctx, const uint8_t* profile, int n, int a) {
    try {
        // Runs shorter than half the text size or longer than 4/3 of the resolution are not
        // counted as characters.
        const int minRun = ctx->textSize / 2;
        const int maxRun = 4 * ctx->resolution / 3;
        std::vector<int> r;
        for (int len : InkRunLengths(profile, n))
            if (len >= minRun && len <= maxRun) r.push_back(len);
        const int m = static_cast<int>(r.size());
        if (m == 0) return 0;
        std::sort(r.begin(), r.end());
        const int longest = r[static_cast<size_t>(m - 1)];
        if (longest < a / 5 || longest > 10 * a) return 0;
        // k runs are dropped from each end of the sorted lengths. For m = 6, c = 2 and k = 1, so
        // r[1] and r[4] are compared. For m = 1, k = 0 meets the next check, so a single run is
        // never rhythm.
        const int c = ((2 * m - 1) / 3) & ~1;
        const int k = c / 2;
        if (k >= (m - 1) - k) return 0;
        if (r[static_cast<size_t>(k)] + ctx->resolution / 15 >= r[static_cast<size_t>(m - 1 - k)])
            return 1;
        return m >= 6 ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int TestRunRhythm(const LayoutContext* ctx, const uint8_t* profile, int n) {
    try {
        std::vector<int> r = InkRunLengths(profile, n);
        const int count = static_cast<int>(r.size());
        if (count == 0) return 0;
        std::sort(r.begin(), r.end());
        const int t = ctx->textSize;
        const int slack = ctx->resolution / 15;
        if (r[static_cast<size_t>(count - 1)] > 10 * t) return 0;
        // For count = 7 this is r[3]; e becomes 2, so upper is r[5]. For count = 2, e is 0 and
        // upper is the longest run.
        const int median = r[static_cast<size_t>(count / 2)];  // index ceil((N-1)/2)
        int e = (count - 1) / 3;
        if (e % 2 != 0) ++e;
        const int upper = r[static_cast<size_t>((count - 1) - e / 2)];
        if (!(t / 3 < median && median <= t + slack)) return 0;
        // With three or more runs the median alone decides; one or two runs also need upper
        // between half the text size and text size plus slack.
        if (count >= 3) return 1;
        return (t / 2 < upper && upper <= t + slack) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int HasLineRhythm(const int32_t* flags, int n, int unit) {
    try {
        struct Run {
            int value, length;
        };
        std::vector<Run> runs;
        runs.reserve(10);
        for (int i = 0; i < n;) {
            int j = i;
            while (j < n && (flags[j] != 0) == (flags[i] != 0)) ++j;
            runs.push_back({flags[i] != 0 ? 1 : 0, j - i});
            i = j;
        }
        if (runs.empty() || unit <= 0) return 0;
        // Runs alternate ink and gap, so s and e index the first and last ink runs, and ink runs
        // sit every second slot between them.
        const int s = runs.front().value == 0 ? 1 : 0;
        int e = static_cast<int>(runs.size()) - 1;
        if (runs.back().value == 0) --e;
        if (e < s) return 0;
        // Selection sort of the ink runs' lengths, in their own slots.
        for (int i = s; i <= e; i += 2) {
            int best = i;
            for (int j = i + 2; j <= e; j += 2)
                if (runs[static_cast<size_t>(j)].length < runs[static_cast<size_t>(best)].length)
                    best = j;
            std::swap(runs[static_cast<size_t>(i)].length, runs[static_cast<size_t>(best)].length);
        }
        auto len = [&](int i) { return runs[static_cast<size_t>(i)].length; };
        if (len(e) > 5 * unit) return 0;
        // Skips ink runs of at most a third of a unit; k then indexes the shortest remaining run.
        int k = s;
        while (k < e && len(k) <= unit / 3) k += 2;
        const int m = e - k;
        // m / 2 + 1 ink runs are left from k to e, so this rejects profiles with too few lines for
        // their length in units.
        if (n / unit > (3 * m + 3) / 2) return 0;
        if (k == e) return 0;
        int t = m / 3;
        if (t % 2 != 0) --t;
        // t / 2 runs are trimmed from each end of the remaining ink runs; the result is 1 only
        // when the trimmed lengths differ by less than 4.
        if (k + t > e - t) return 0;
        if (len(k) > 4 * unit / 3) return 0;
        return len(e - t) - len(k + t) < 4 ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

}  // namespace glyphcore
