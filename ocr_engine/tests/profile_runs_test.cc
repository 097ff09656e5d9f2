#include "profile_runs.h"

#include <gtest/gtest.h>

#include "bitmap_fixture.h"

namespace glyphcore {
namespace {

RunList Runs(std::initializer_list<std::pair<int, int>> spans) {
    RunList r;
    for (auto [s, e] : spans) r.push_back({static_cast<int16_t>(s), static_cast<int16_t>(e)});
    return r;
}

TEST(ProfileToRuns, OpensAboveAndDropsUnclosedRuns) {
    const int16_t p[] = {0, 5, 5, 0};
    RunList runs;
    ProfileToRuns(p, 4, 4, &runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].start, 1);
    EXPECT_EQ(runs[0].end, 3);
    const int16_t open[] = {5, 5};
    ProfileToRuns(open, 2, 4, &runs);
    EXPECT_TRUE(runs.empty());
}

TEST(TypicalRunLength, FallsBackWithoutEvidence) {
    EXPECT_EQ(TypicalRunLength(Runs({{0, 50}, {60, 100}, {110, 120}, {130, 200}})), 16);
    EXPECT_EQ(TypicalRunLength(Runs({{0, 5}, {10, 15}, {20, 25}, {30, 35}, {40, 48}})), 40);
    EXPECT_EQ(TypicalRunLength(Runs({{0, 5}, {10, 30}, {40, 45}, {50, 90}, {95, 99}})), 20);
    // Upper-middle third of 6 lengths 10,20,...,60: ranks 3..4 -> (40+50)/2.
    EXPECT_EQ(
        TypicalRunLength(Runs({{0, 10}, {20, 40}, {50, 80}, {90, 130}, {140, 190}, {200, 260}})),
        45);
}

TEST(TrimRunOutliers, KeepsThreeRunsAndCutsExtremes) {
    RunList three = Runs({{0, 5}, {10, 100}, {110, 130}});
    EXPECT_EQ(TrimRunOutliers(&three), 0);
    EXPECT_EQ(three.size(), 3u);
    RunList many = Runs(
        {{0, 30}, {40, 70}, {80, 110}, {120, 150}, {160, 260}, {270, 272}, {280, 310}, {320, 350}});
    const int mean = TrimRunOutliers(&many);
    EXPECT_EQ(mean, 30);
    EXPECT_EQ(many.size(), 6u);  // the 100 and the 2 go
}

TEST(MergeCloseRuns, MergesOnlyBelowBothLimits) {
    struct Case {
        int gapStart;  // the second run spans gapStart..45 after 0..20
        int maxGap, maxLength;
        size_t runs;
    };
    const Case cases[] = {
        {25, 10, 46, 1},  // gap 5, joined length 45
        {25, 10, 45, 2},  // the joined run would reach the length limit
        {30, 10, 46, 2},  // the gap reaches its limit
        {29, 10, 46, 1},
    };
    for (const Case& c : cases) {
        RunList r = Runs({{0, 20}, {c.gapStart, 45}});
        MergeCloseRuns(&r, c.maxGap, c.maxLength);
        ASSERT_EQ(r.size(), c.runs) << c.gapStart << " " << c.maxGap << " " << c.maxLength;
        if (c.runs == 1) {
            EXPECT_EQ(r[0].end, 45);
        }
    }
}

TEST(Profiles, CountMaskedBytesAndDensity) {
    fixture::Canvas c(40, 4);
    c.Fill(3, 0, 12, 0);  // 10 pixels over bytes 0 and 1
    c.Fill(5, 1, 6, 1);   // inside one byte
    Profile p;
    RowInkProfile(c.Image(), 4, 0, 10, 3, &p);
    EXPECT_EQ(p, (Profile{7, 2, 0, 0}));
    ByteDensityRowProfile(c.Image(), 0, 0, 39, 3, &p);
    EXPECT_EQ(p, (Profile{5, 2, 0, 0}));
    ColumnInkProfile(c.Image(), 4, 0, 7, 3, &p);
    EXPECT_EQ(p, (Profile{1, 2, 2, 1}));
}

// Column counts over windows that start and end inside bytes, across rows of
// sparse ink with long white stretches (stepped over a word at a time).
TEST(Profiles, ColumnCountsMatchThePixelsInAnyWindow) {
    fixture::Canvas c(300, 30);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if ((x * 7 + y * 13) % 23 == 0 && (x < 40 || x > 250 || y % 9 == 0)) c.Set(x, y);
    c.Fill(0, 29, 299, 29);  // a full last row
    struct Window {
        int c0, r0, c1, r1;
    };
    for (const Window w : {Window{0, 0, 299, 29}, Window{3, 2, 298, 28}, Window{9, 0, 14, 29},
                           Window{61, 5, 61, 20}, Window{100, 0, 231, 29}}) {
        Profile p;
        ColumnInkProfile(c.Image(), w.c0, w.r0, w.c1, w.r1, &p);
        ASSERT_EQ(p.size(), static_cast<size_t>(w.c1 - w.c0 + 1));
        for (int x = w.c0; x <= w.c1; ++x) {
            int ink = 0;
            for (int y = w.r0; y <= w.r1; ++y) ink += c.Ink(x, y);
            EXPECT_EQ(p[static_cast<size_t>(x - w.c0)], ink) << "column " << x << " from " << w.c0;
        }
    }
}

// Faint small print between widely spaced lines is found again through the
// gap's stroke-density profile.
TEST(DetectRowRuns, FindsSmallPrintInAWideGap) {
    fixture::Canvas c(200, 400);
    for (int top : {10, 60, 110}) c.TextLine(0, 199, top, 32, 0, 4);
    c.TextLine(0, 199, 230, 12, 0, 30);  // sparse small print
    for (int top : {330}) c.TextLine(0, 199, top, 32, 0, 4);
    ProfileRequest rq;
    rq.image = c.Image();
    rq.firstRow = 0;
    rq.lastRow = 399;
    rq.firstColumn = 0;
    rq.lastColumn = 199;
    RunList runs;
    ASSERT_EQ(DetectWindowRuns(rq, &runs), 1);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_LE(runs[3].start, 231);
    EXPECT_GE(runs[3].end, 240);
}

// A lone line of bold print cut out tight: the rows where only its
// ascenders' thin stems stand fall under the threshold its dense body sets,
// and the body alone is shorter than a line is expected to be. The rows above
// are the line's own, and the line is found whole. A shape as short without
// them, or a speck with them, is no line.
TEST(DetectRowRuns, FindsALoneBoldLineWhoseAscendersFallUnderTheThreshold) {
    struct Case {
        const char* what;
        int bodyRows;  // rows of dense ink under the ascenders
        bool ascenders;
        bool found;
    };
    const Case cases[] = {
        {"a body of 12 rows", 12, true, true},
        {"a body of 9 rows", 9, true, true},
        {"12 rows without ascenders", 12, false, false},
        {"a speck of 6 rows", 6, true, false},
    };
    for (const Case& c : cases) {
        const int h = 5 + c.bodyRows + 1;  // a row of paper below
        fixture::Canvas canvas(200, h);
        if (c.ascenders) {
            canvas.Fill(10, 0, 29, 2);  // three rows of ascenders and capitals
            canvas.Fill(10, 3, 13, 4);  // two rows of their thin stems
            canvas.Fill(26, 3, 29, 4);
        }
        canvas.Fill(0, 5, 99, 4 + c.bodyRows);  // the body
        ProfileRequest rq;
        rq.image = canvas.Image();
        rq.firstRow = 0;
        rq.lastRow = static_cast<int16_t>(h - 1);
        rq.firstColumn = 0;
        rq.lastColumn = 199;
        RunList runs;
        ASSERT_EQ(DetectWindowRuns(rq, &runs), 1) << c.what;
        ASSERT_EQ(runs.size(), c.found ? 1u : 0u) << c.what;
        if (c.found) {
            EXPECT_EQ(runs[0].start, 0) << c.what;
            EXPECT_EQ(runs[0].end, 5 + c.bodyRows) << c.what;
        }
    }
}

}  // namespace
}  // namespace glyphcore
