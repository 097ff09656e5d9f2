/*
 * Tests the rhythm checks on 0/1 profiles built from lists of ink-run lengths. TestRunRhythm and
 * HasTextRhythm read byte profiles against a text size of 27. HasLineRhythm reads int32 flags
 * against a unit of 6 rows, and ThresholdProfile turns raw counts into flags. Each case table
 * pairs a labelled run list with the expected 0 or 1.
 */
#include "layout/rhythm.h"

#include <gtest/gtest.h>

#include <vector>

#include "layout_fixture.h"

namespace glyphcore {
namespace {

using fixture::LayoutFixture;

// A 0/1 profile: `lead` white entries, then each ink run followed by `gap`
// white entries.
std::vector<uint8_t> Profile(const std::vector<int>& inkRuns, int gap, int lead = 3) {
    // The white lead comes first, so the first run never starts at index 0: Profile({2}, 1) gives
    // 0 0 0 1 1 0.
    std::vector<uint8_t> p(static_cast<size_t>(lead), 0);
    for (int len : inkRuns) {
        p.insert(p.end(), static_cast<size_t>(len), 1);
        p.insert(p.end(), static_cast<size_t>(gap), 0);
    }
    return p;
}
// Widens the byte profile to int32 flags for HasLineRhythm, keeping each value.
std::vector<int32_t> Flags(const std::vector<uint8_t>& p) { return {p.begin(), p.end()}; }

struct RunCase {
    const char* name;
    std::vector<int> runs;
    int expected;
};

TEST(TestRunRhythm, CharacterRunsAlongALine) {
    LayoutFixture f;
    // With T = 27 the case names work out as T/3 = 9, 10 T = 270 and T + 20 = 47.
    f.ctx.textSize = 27;
    const RunCase cases[] = {
        {"characters of 20 to 30", {20, 24, 30, 22, 26, 28}, 1},
        {"one run longer than 10 T", {300}, 0},
        {"median 60 above T + 20", {25, 60}, 0},
        {"two characters", {25, 30}, 1},
        {"no ink", {}, 0},
        {"dots under T/3", {5, 6, 7, 8}, 0},
    };
    for (const RunCase& c : cases) {
        // Every case puts 8 white entries after each run.
        const std::vector<uint8_t> p = Profile(c.runs, 8);
        EXPECT_EQ(TestRunRhythm(&f.ctx, p.data(), static_cast<int>(p.size())), c.expected)
            << c.name;
    }
}

TEST(HasTextRhythm, BandProfiles) {
    LayoutFixture f;
    // The same T = 27 makes T/2 = 13, so runs of 10 to 12 fall under it.
    f.ctx.textSize = 27;
    const RunCase cases[] = {
        {"sorted 20 21 22 24 25: quantiles 21 and 24", {20, 22, 25, 24, 21}, 1},
        {"one run of 500 is dropped", {500}, 0},
        {"quantiles 40 apart with five runs", {14, 15, 60, 62, 64}, 0},
        {"six runs pass whatever their spread", {14, 15, 60, 62, 64, 120}, 1},
        {"runs under T/2 are dropped", {10, 12, 11}, 0},
    };
    for (const RunCase& c : cases) {
        const std::vector<uint8_t> p = Profile(c.runs, 6);
        EXPECT_EQ(HasTextRhythm(&f.ctx, p.data(), static_cast<int>(p.size()), 30), c.expected)
            << c.name;
    }
    // Runs much shorter than the band is across are not characters of it.
    const std::vector<uint8_t> p = Profile({20, 22, 25, 24, 21}, 6);
    // The same five runs that pass across a band of 30 fail across one of 200.
    EXPECT_EQ(HasTextRhythm(&f.ctx, p.data(), static_cast<int>(p.size()), 200), 0);
}

TEST(HasLineRhythm, RowsOfTextLines) {
    // With u = 6 the limit 5u is 30 rows, so a run of 31 fails and a run of 40 in one run fails.
    const int u = 6;
    const RunCase cases[] = {
        {"eight lines of u rows", {6, 6, 6, 6, 6, 6, 6, 6}, 1},
        {"one ink run", {40}, 0},
        {"a run over 5u", {6, 6, 31, 6}, 0},
        {"middle third varies by 4 rows", {2, 3, 4, 5, 8, 9, 10, 10}, 0},
        {"middle third varies by 3 rows", {3, 4, 5, 6, 7, 8, 9, 9}, 1},
    };
    for (const RunCase& c : cases) {
        const std::vector<int32_t> flags = Flags(Profile(c.runs, 6));
        EXPECT_EQ(HasLineRhythm(flags.data(), static_cast<int>(flags.size()), u), c.expected)
            << c.name;
    }
    // Inked on every row: one run far over 5u.
    const std::vector<int32_t> full(120, 1);
    // The 120 ones form one run of 120 rows, far over 5u = 30.
    EXPECT_EQ(HasLineRhythm(full.data(), 120, u), 0);
}

TEST(ThresholdProfile, MiddleHalfSetsTheLevel) {
    // Middle half (entries 2..5) holds 1, 2, 9, 9: the cap 5 drops to 1, the
    // mean of 1 and 2 rounds to 2, so only counts above 2 are ink.
    const int32_t counts[8] = {30, 0, 1, 2, 9, 9, 3, 2};
    std::vector<uint8_t> flags;
    ThresholdProfile(counts, 8, 5, &flags);
    // Only counts above 2 become ink: 30, 9, 9 and 3 do, while 0, 1 and the two 2s do not.
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 0, 0, 1, 1, 1, 0}));
}

}  // namespace
}  // namespace glyphcore
