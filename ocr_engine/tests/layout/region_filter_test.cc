#include "layout/region_filter.h"

#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace glyphcore::region_filter_test {
namespace {

using fixture::Rect;
using fixture::ReducedPage;

// A rectangle region, corners clockwise from the top-left.
LayoutRegion RectRegion(int x0, int y0, int x1, int y1) {
    LayoutRegion r;
    r.corners = {{x0, y0, 0, 0, kStepUp},
                 {x1, y0, 0, 0, kStepRight},
                 {x1, y1, 0, 0, kStepDown},
                 {x0, y1, 0, 0, kStepLeft}};
    return r;
}

TEST(ClassifyRegions, SizeVoteAndRowRhythm) {
    ReducedPage p(2400, 1600);
    for (int x : {801, 817, 833}) p.page.Fill(x, 50, x + 13, 63);  // a word in a small region
    for (int k = 0; k < 9; ++k) p.page.Fill(1200, 400 + 48 * k, 1600, 423 + 48 * k);  // lines
    p.page.Fill(1800, 400, 2200, 800);  // a solid picture-like block
    p.Reduce();
    RegionList regions;
    regions.regions = {RectRegion(10, 10, 70, 22),       // 10u x 2u
                       RectRegion(100, 10, 112, 70),     // 2u x 10u
                       RectRegion(200, 10, 212, 22),     // 2u x 2u
                       RectRegion(300, 100, 400, 200),   // large, lines of u rows
                       RectRegion(450, 100, 550, 200)};  // large, inked on every row
    ASSERT_EQ(ClassifyRegions(p.f.ctx.reduced, &regions, &p.f.ctx), 0);
    std::vector<int> kinds;
    for (const LayoutRegion& r : regions.regions) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 0, 1, 0}));

    ASSERT_EQ(ResolveRegionDirections(&p.f.ctx, &regions), 0);
    EXPECT_EQ(regions.regions[2].kind, 1);  // the word's marks sit side by side
    EXPECT_EQ(regions.regions[4].kind, 1);  // no votes at all: horizontal
    EXPECT_EQ(p.f.ctx.direction, 1);
}

TEST(ClassifyRegions, ExactlyThreeUnitsWideIsVotedOn) {
    ReducedPage p(2400, 1600);
    for (int y : {40, 57, 74}) p.page.Fill(404, y, 418, y + 14);  // marks stacked in a column
    p.Reduce();
    RegionList regions;
    regions.regions = {RectRegion(100, 10, 118, 22)};  // 3u x 2u
    ASSERT_EQ(ClassifyRegions(p.f.ctx.reduced, &regions, &p.f.ctx), 0);
    EXPECT_EQ(regions.regions[0].kind, 2);
}

TEST(ResolveRegionDirections, TilesOffTheByteGridAndTheMajority) {
    ReducedPage p(2400, 1600);
    // Vertical text: columns of 20 x 20 marks, 6 apart, the columns 60 apart,
    // over a region 400 pixels wide; tiles of 6 x 27 = 162 pixels start off
    // the byte grid.
    for (int x = 10; x + 20 < 400; x += 60)
        for (int y = 1010; y + 20 < 1400; y += 26) p.page.Fill(x, y, x + 19, y + 19);
    p.Reduce();
    RegionList regions;
    regions.regions = {RectRegion(0, 250, 100, 350), RectRegion(300, 10, 312, 70),
                       RectRegion(10, 10, 70, 22)};
    regions.regions[1].kind = 2;
    regions.regions[2].kind = 1;
    ASSERT_EQ(ResolveRegionDirections(&p.f.ctx, &regions), 0);
    EXPECT_EQ(regions.regions[0].kind, 2);
    EXPECT_EQ(p.f.ctx.direction, 2);

    // As many horizontal as vertical regions: horizontal.
    regions.regions[0].kind = 1;
    regions.regions[1].kind = 2;
    regions.regions.pop_back();
    ASSERT_EQ(ResolveRegionDirections(&p.f.ctx, &regions), 0);
    EXPECT_EQ(p.f.ctx.direction, 1);
}

TEST(DropCoveredRegions, TablesFillingAndPicturesHolding) {
    ReducedPage p(2400, 1600);
    p.Reduce();
    RegionList regions;
    regions.regions = {RectRegion(10, 10, 50, 50), RectRegion(100, 100, 120, 120),
                       RectRegion(200, 200, 300, 300), RectRegion(400, 10, 440, 50)};
    BlockRectArray tables, pictures;
    fixture::Fill(&tables, {Rect(12, 12, 48, 48), Rect(210, 210, 220, 220)});
    fixture::Fill(&pictures, {Rect(97, 97, 123, 123), Rect(399, 9, 430, 40)});
    std::vector<uint8_t> flags;
    DropCoveredRegions(&p.f.ctx, &regions, tables, &flags);
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(regions.regions[0].Count(), 0);
    DropCoveredRegions(&p.f.ctx, &regions, pictures, &flags);
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 1, 0, 0}));

    // The whole step keeps the survivors, whole and in order.
    RegionList again;
    again.regions = {RectRegion(200, 200, 300, 300), RectRegion(10, 10, 50, 50),
                     RectRegion(400, 10, 440, 50)};
    ASSERT_EQ(FilterAndClassifyRegions(&p.f.ctx, &again, tables, pictures), 0);
    ASSERT_EQ(again.Count(), 2);
    ASSERT_EQ(again.regions[0].Count(), 4);
    ASSERT_EQ(again.regions[1].Count(), 4);
    EXPECT_EQ(again.regions[0].corners[0].x, 200);
    EXPECT_EQ(again.regions[1].corners[0].x, 400);
}

TEST(ClassifyRegions, CharactersOnAGridAreVotedOnWhicheverWayTheyRun) {
    // Square marks set on a grid leave white rows between them in vertical
    // columns as well as in horizontal lines; the marks sit 8 pixels apart
    // along the text and 32 apart across it.
    struct Case {
        bool vertical;
        int kind;
    };
    for (const Case c : {Case{true, 2}, Case{false, 1}}) {
        ReducedPage p(2400, 1600);
        const int along = 32, across = 56;  // pitches
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j) {
                const int x = 1200 + (c.vertical ? i * across : j * along);
                const int y = 400 + (c.vertical ? j * along : i * across);
                p.page.Fill(x, y, x + 23, y + 23);
            }
        p.Reduce();
        RegionList regions;
        regions.regions = {RectRegion(298, 98, 470, 270)};
        ASSERT_EQ(ClassifyRegions(p.f.ctx.reduced, &regions, &p.f.ctx), 0);
        ASSERT_EQ(ResolveRegionDirections(&p.f.ctx, &regions), 0);
        EXPECT_EQ(regions.regions[0].kind, c.kind) << (c.vertical ? "columns" : "lines");
        EXPECT_EQ(p.f.ctx.direction, c.kind);
    }
}

}  // namespace
}  // namespace glyphcore::region_filter_test
