// Segment merging, erasing and grid positions of the ruling analysis.
#include <gtest/gtest.h>

#include "bitmap.h"
#include "internal.h"

namespace tabulo {
namespace {

// The second piece lies one row lower; starting at x 200 it shares a column with the first piece
// and merges into one segment from 100 to 300 that keeps both runs, while starting at 201 or 203
// it stays separate.
TEST(InsertHorizontalSegment, TouchingPiecesMergeWithBothRuns) {
    struct Case {
        int secondX0;
        size_t segments;
    } cases[] = {{200, 1}, {201, 2}, {203, 2}};
    for (const Case& c : cases) {
        FormContext ctx;
        SegmentList list;
        SegmentPtr a = MakeSegment(100, 50, 200, 50);
        SegmentPtr b = MakeSegment(c.secondX0, 51, 300, 51);
        EXPECT_EQ(InsertHorizontalSegment(ctx, list, a), 1);
        InsertHorizontalSegment(ctx, list, b);
        ASSERT_EQ(list.size(), c.segments) << c.secondX0;
        if (c.segments == 1) {
            const LineSegment& s = *list.front();
            EXPECT_EQ(s.x0, 100);
            EXPECT_EQ(s.x1, 300);
            EXPECT_EQ(s.runs.size(), 2u);
        }
    }
}

// The first segment is given thickness 8; an overlapping thin piece on the same row is still
// accepted, with a result of 1, but is kept as a separate segment.
TEST(InsertHorizontalSegment, ThickSegmentTakesNoMore) {
    FormContext ctx;
    SegmentList list;
    SegmentPtr a = MakeSegment(100, 50, 200, 50, 8);
    SegmentPtr b = MakeSegment(150, 50, 300, 50);
    InsertHorizontalSegment(ctx, list, a);
    EXPECT_EQ(InsertHorizontalSegment(ctx, list, b), 1);
    EXPECT_EQ(list.size(), 2u);
}

// Segments inserted as 300, 100, 200 must come out ordered by x.
TEST(InsertVerticalSegment, KeepsListOrderedAndMergesOverlaps) {
    FormContext ctx;
    SegmentList list;
    for (int x : {300, 100, 200}) {
        SegmentPtr s = MakeSegment(x, 0, x, 100);
        InsertVerticalSegment(ctx, list, s);
    }
    // This piece overlaps the x-100 segment in both x and y; inserting it returns 0, extends that
    // segment down to 300 and raises its thickness to 2.
    SegmentPtr same = MakeSegment(102, 90, 102, 300);
    EXPECT_EQ(InsertVerticalSegment(ctx, list, same), 0);
    ASSERT_EQ(list.size(), 3u);
    auto it = list.begin();
    EXPECT_EQ((*it)->x0, 100);
    EXPECT_EQ((*it)->y1, 300);
    EXPECT_EQ((*it)->thickness, 2);
    EXPECT_EQ((*++it)->x0, 200);
    EXPECT_EQ((*++it)->x0, 300);
}

TEST(EraseSegmentRuns, ClampsToTheImage) {
    for (int height : {1, 2, 5}) {
        tabulo_test::Bitmap page(64, height);
        page.fill({0, 0, 63, height - 1});
        BitImage image{64, height, page.bits()};
        SegmentPtr top = MakeSegment(8, 0, 55, 0);
        SegmentPtr bottom = MakeSegment(8, height - 1, 55, height - 1);
        // Both segments are erased at the image's top and bottom rows, so heights 1 and 2 test
        // that the erase stays inside the image.
        EraseSegmentRuns(image, *top, true);
        EraseSegmentRuns(image, *bottom, true);
        // The whole row is ink, so the erase runs on to both image edges.
        EXPECT_EQ(page.count({0, 0, 63, std::min(height - 1, 2)}), 0) << height;
        // A vertical segment on the last column running past the bottom edge erases columns 61 to
        // 63, leaves column 60 untouched, and is left with no runs.
        SegmentPtr edge = MakeSegment(63, 0, 63, height + 5);
        page.fill({0, 0, 63, height - 1});
        EraseSegmentRuns(image, *edge, false);
        EXPECT_EQ(page.count({61, 0, 63, height - 1}), 0);
        EXPECT_EQ(page.count({60, 0, 60, height - 1}), height);
        EXPECT_TRUE(edge->runs.empty());
    }
}

TEST(BuildGridPositions, MergesCloseLinesAndAddsOuterLines) {
    // Vertical rulings at 100, 300, secondX and 600; one row line overrunning
    // the left one by `overrun`.
    struct Case {
        int secondX, overrun;
    } cases[] = {{320, 0}, {324, 0}, {325, 0}, {330, 41}, {330, 40}};
    for (const Case& c : cases) {
        FormContext ctx;
        const int xs[] = {100, 300, c.secondX, 600};
        for (int x : xs) {
            SegmentList r;
            r.push_back(MakeSegment(x, 100, x, 500));
            ctx.verticalRulings.push_back(std::move(r));
        }
        SegmentList h;
        h.push_back(MakeSegment(100 - c.overrun, 100, 600, 100));
        ctx.horizontalRulings.push_back(std::move(h));
        BuildGridPositions(ctx);
        // Vertical rulings closer than 25 pixels merge into one position, so 320 and 324 give 3
        // while 325 gives 4; a row line overrunning the leftmost ruling by more than 40 pixels
        // adds one more position, so 41 adds one and 40 adds none.
        const int expected = (c.secondX - 300 < 25 ? 3 : 4) + (c.overrun > 40 ? 1 : 0);
        EXPECT_EQ(ctx.columnPositionCount, expected) << c.secondX << " " << c.overrun;
        if (c.overrun > 40) {
            // The added position is the row line's own start and comes first.
            EXPECT_EQ(ctx.columnPositions[0], 100 - c.overrun);
        }
    }
}

}  // namespace
}  // namespace tabulo
