// Gap lines, crossing grid and tracing, outline fitting, slicing and the
// whole rule-bounded segmentation on bitmaps built in code.
#include <gtest/gtest.h>

#include "layout/gap_lines.h"
#include "layout/outline_fit.h"
#include "layout/page_reduce.h"
#include "layout/region_grid.h"
#include "layout/region_slice.h"
#include "layout/rule_segmentation.h"
#include "layout_fixture.h"

namespace glyphcore {
namespace {

using namespace fixture;
using V = std::vector<Box4>;

void Lines(RuleLineArray* a, const std::vector<RuleLine>& lines) {
    InitRuleArray(static_cast<int>(lines.size()) + 1, a);
    for (const RuleLine& l : lines) a->items[a->count++] = l;
}

// Sorts, prunes, grids and traces the lines.
RegionList Trace(LayoutContext* ctx, RuleLineArray* h, RuleLineArray* v, int* code = nullptr) {
    SortRulesByCentre(h);
    SortRulesByCentre(v);
    PruneUnconnectedRules(h, v);
    CrossingGrid grid;
    FillCrossingGrid(&grid, *h, *v);
    RegionList regions;
    const int r = TraceRegions(&grid, ctx, &regions);
    if (code != nullptr) *code = r;
    return regions;
}

struct Pt {
    int x, y;
    bool operator==(const Pt&) const = default;
};
std::vector<Pt> Corners(const LayoutRegion& r) {
    std::vector<Pt> v;
    for (const RegionCorner& c : r.corners) v.push_back({c.x, c.y});
    return v;
}

TEST(RegionTracing, GridsOfFullLines) {
    LayoutFixture f;
    struct Case {
        int lines;
        int regions;
    } cases[] = {{2, 1}, {3, 4}, {4, 9}};
    for (const Case& c : cases) {
        RuleLineArray h, v;
        std::vector<RuleLine> hs, vs;
        for (int i = 0; i < c.lines; ++i) {
            hs.push_back(HLine(100 * i, 0, 100 * (c.lines - 1)));
            vs.push_back(VLine(100 * i, 0, 100 * (c.lines - 1)));
        }
        Lines(&h, hs);
        Lines(&v, vs);
        RegionList regions = Trace(&f.ctx, &h, &v);
        ASSERT_EQ(regions.Count(), c.regions) << c.lines << " lines";
        for (const LayoutRegion& r : regions.regions) EXPECT_EQ(r.Count(), 4);
    }
    RuleLineArray h, v;
    Lines(&h, {HLine(0, 0, 100), HLine(100, 0, 100)});
    Lines(&v, {VLine(0, 0, 100), VLine(100, 0, 100)});
    RegionList one = Trace(&f.ctx, &h, &v);
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(Corners(one.regions[0]), (std::vector<Pt>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
}

TEST(RegionTracing, LShapeKeepsSixCornersAndTJunctionsLeaveNone) {
    LayoutFixture f;
    RuleLineArray h, v;
    Lines(&h, {HLine(0, 0, 100), HLine(50, 50, 100), HLine(100, 0, 50)});
    Lines(&v, {VLine(0, 0, 100), VLine(50, 50, 100), VLine(100, 0, 50)});
    RegionList l = Trace(&f.ctx, &h, &v);
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(Corners(l.regions[0]),
              (std::vector<Pt>{{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}}));

    // A box whose bottom edge is met by a line from below (a T-junction) and
    // whose top edge is met from above.
    RuleLineArray th, tv;
    Lines(&th, {HLine(0, 0, 200), HLine(100, 0, 200), HLine(200, 0, 200), HLine(-100, 0, 200)});
    Lines(&tv,
          {VLine(0, -100, 200), VLine(200, -100, 200), VLine(100, 100, 200), VLine(50, -100, 0)});
    RegionList t = Trace(&f.ctx, &th, &tv);
    ASSERT_EQ(t.Count(), 5);
    // The middle band (rows 0..100) passes the two junctions straight.
    EXPECT_EQ(Corners(t.regions[2]), (std::vector<Pt>{{0, 0}, {200, 0}, {200, 100}, {0, 100}}));
}

TEST(RegionTracing, PruningDropsLinesWithOneTouchInPasses) {
    RuleLineArray h, v;
    // The box, a vertical line touching only the top line, and a horizontal
    // line touching only that vertical line.
    Lines(&h, {HLine(0, 0, 100), HLine(100, 0, 100), HLine(-50, 40, 60)});
    Lines(&v, {VLine(0, 0, 100), VLine(100, 0, 100), VLine(50, -50, 0)});
    ASSERT_EQ(PruneUnconnectedRules(&h, &v), 0);
    EXPECT_EQ(h.count, 2);
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(h.Capacity(), 2);
}

// An outline needing more than 30 nested steps is given up alone; the page's
// other regions stay and the call succeeds.
TEST(RegionTracing, OverlongOutlineIsDroppedNotThePage) {
    LayoutFixture f;
    RuleLineArray h, v;
    const int n = 40;
    Lines(&h, {HLine(0, 0, 10 * n), HLine(100, 0, 10 * n), HLine(200, 0, 10 * n)});
    std::vector<RuleLine> vs = {VLine(0, 0, 200), VLine(10 * n, 0, 200)};
    for (int i = 1; i < n; ++i) vs.push_back(VLine(10 * i, 0, 100));  // cells of the top band
    Lines(&v, vs);
    int code = -1;
    RegionList regions = Trace(&f.ctx, &h, &v, &code);
    EXPECT_EQ(code, 0);
    // The n cells of the top band; the bottom band's outline passes 39
    // junctions on its top edge and is given up.
    EXPECT_EQ(regions.Count(), n);
    for (const LayoutRegion& r : regions.regions) EXPECT_EQ(r.corners[0].y, 0);
}

TEST(RegionTracing, EmptyAndByteNarrowRectanglesDropped) {
    LayoutFixture f;
    Canvas bits(64, 64);
    bits.Fill(20, 5, 40, 10);  // 126 ink pixels in the first box
    bits.Fill(1, 40, 4, 60);   // ink in the byte-narrow box
    LayoutBitmap view = ViewOf(bits);
    RegionList regions;
    auto box = [](int l, int t, int r, int b) {
        LayoutRegion g;
        g.corners = {{l, t, 0, 0, 1}, {r, t, 0, 0, 0}, {r, b, 0, 0, 3}, {l, b, 0, 0, 2}};
        return g;
    };
    regions.regions = {box(10, 0, 50, 20), box(10, 25, 50, 35), box(0, 38, 6, 62)};
    regions.regions.emplace_back();  // no corners
    LayoutRegion l;                  // an inkless L stays
    l.corners = {{0, 0, 0, 0, 1}, {9, 0, 0, 0, 0}, {9, 5, 0, 0, 3},
                 {5, 5, 0, 0, 2}, {5, 9, 0, 0, 3}, {0, 9, 0, 0, 2}};
    regions.regions.push_back(l);
    ASSERT_EQ(DropEmptyRegions(&f.ctx, &view, &regions), 0);
    ASSERT_EQ(regions.Count(), 2);
    EXPECT_EQ(regions.regions[0].corners[0].x, 10);
    EXPECT_EQ(regions.regions[1].Count(), 6);
}

// A reduced page of text lines (bars u high, u apart) in the given columns.
Canvas TextColumns(int w, int h, int u, const std::vector<std::pair<int, int>>& columns, int top,
                   int bottom) {
    Canvas c(w, h);
    for (const auto& [x0, x1] : columns)
        for (int y = top; y + u <= bottom; y += 2 * u)
            for (int x = x0; x <= x1; x += u) c.Fill(x, y, std::min(x + u - 2, x1), y + u - 1);
    return c;
}

// A reduced page of text size u, and empty rule lists for the stages to fill.
struct Reduced {
    Canvas bits;
    LayoutFixture f;
    RuleLineArray h, v;
    explicit Reduced(Canvas c, int u) : bits(std::move(c)) {
        f.ctx.reduced = ViewOf(bits);
        f.ctx.textSizeReduced = u;
        f.ctx.textSize = 4 * u;
        InitRuleArray(20, &h);
        InitRuleArray(20, &v);
    }
    ~Reduced() { f.ctx.reduced.bits = nullptr; }  // the canvas owns the bits
};

TEST(GapLines, TwoColumnsAreSeparatedTopToBottom) {
    const int u = 6;
    Reduced r(TextColumns(400, 300, u, {{10, 180}, {220, 390}}, 10, 290), u);
    RuleLineArray &h = r.h, &v = r.v;
    ASSERT_EQ(FindGapLines(&r.f.ctx, &h, &v, u / 2, u), 0);
    int spanning = 0;
    for (int i = 0; i < v.count; ++i) {
        const RuleLine& l = v.items[i];
        if (l.gap == 1 && l.left > 180 && l.right < 220 && l.top <= 10 + u && l.bottom >= 290 - u) {
            ++spanning;
        }
    }
    EXPECT_EQ(spanning, 1);
    // Border lines: gap 0, along the working rectangle.
    int borders = 0;
    for (int i = 0; i < h.count; ++i) borders += h.items[i].gap == 0;
    EXPECT_EQ(borders, 2);
    // The ordinary line gap (u high) is measured and never becomes a gap line.
    EXPECT_EQ(r.f.ctx.hGapHeight, u);
    for (int i = 0; i < h.count; ++i)
        EXPECT_FALSE(h.items[i].gap == 1 && h.items[i].bottom - h.items[i].top + 1 <= u);
}

TEST(GapLines, MergeOverlappingAndPruneContained) {
    RuleLineArray a;
    Lines(&a, {HLine(50, 0, 100, 10, 1), HLine(53, 50, 200, 10, 1), HLine(90, 0, 100, 4, 1)});
    ASSERT_EQ(MergeOverlappingRules(&a, 0, 0, false), 0);
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(a.items[0].left, 0);
    EXPECT_EQ(a.items[0].right, 200);
    EXPECT_EQ(a.items[0].top, 48);  // only the shared rows
    EXPECT_EQ(a.items[0].bottom, 55);

    LayoutFixture f;
    f.ctx.textSizeReduced = 6;
    LayoutBitmap bm;
    bm.left = 0;
    bm.right = 300;
    bm.top = 0;
    bm.bottom = 300;
    RuleLineArray p;
    // A gap line within 2 rows of a longer line goes; an ink rule stays.
    Lines(&p, {HLine(100, 0, 300, 0, 0), HLine(102, 20, 200, 0, 1), HLine(98, 20, 200, 0, 0)});
    ASSERT_EQ(PruneContainedHorizontal(&f.ctx, &bm, &p, 2), 0);
    ASSERT_EQ(p.count, 2);
    EXPECT_EQ(p.items[1].gap, 0);
    EXPECT_EQ(p.items[1].left, 17);  // lengthened by u/2
    EXPECT_EQ(p.items[1].right, 203);
}

TEST(GapLines, RunsStackIntoNarrowingSegments) {
    LayoutFixture f;
    Canvas c(64, 8);
    c.bits.assign(c.bits.size(), 0xFF);
    for (int x = 10; x <= 40; ++x)
        c.bits[static_cast<size_t>(0 * c.bpr + x / 8)] &= static_cast<uint8_t>(~kBitMask[x % 8]);
    for (int x = 12; x <= 42; ++x)
        c.bits[static_cast<size_t>(1 * c.bpr + x / 8)] &= static_cast<uint8_t>(~kBitMask[x % 8]);
    for (int x = 30; x <= 60; ++x)
        c.bits[static_cast<size_t>(3 * c.bpr + x / 8)] &= static_cast<uint8_t>(~kBitMask[x % 8]);
    LayoutBitmap bm = ViewOf(c);
    RuleLineArray seg;
    InitRuleArray(4, &seg);
    std::vector<PixelRun> runs;
    for (int y = 0; y < 8; ++y) {
        FindRowRuns(&f.ctx, &bm, y, &runs, 0, 5);
        ASSERT_EQ(MergeRowRuns(runs, &seg, y, 1, 3), 0);
    }
    // Rows 0 and 1 stack (ends within 3) and narrow to the shared columns; row
    // 3 is two rows further on and opens its own segment.
    ASSERT_EQ(seg.count, 2);
    EXPECT_EQ(seg.items[0].left, 12);
    EXPECT_EQ(seg.items[0].right, 40);
    EXPECT_EQ(seg.items[0].top, 0);
    EXPECT_EQ(seg.items[0].bottom, 1);
    EXPECT_EQ(seg.items[1].top, 3);
    EXPECT_EQ(seg.items[1].left, 30);
}

TEST(GapLines, DropShortGapsKeepsRules) {
    RuleLineArray a;
    Lines(&a, {HLine(0, 0, 30, 0, 1), HLine(10, 0, 30, 0, 0), HLine(20, 0, 40, 0, 1)});
    ASSERT_EQ(DropShortGaps(&a, 40, false), 0);
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(a.items[0].gap, 0);
    EXPECT_EQ(a.items[1].right, 40);
}

TEST(GapLines, MeasuredCommonThicknessSetsTheMinimum) {
    LayoutFixture f;
    f.ctx.reduced.left = 0;
    f.ctx.reduced.right = 199;
    f.ctx.reduced.top = 0;
    f.ctx.reduced.bottom = 199;
    const int u = 6;
    struct Case {
        int segments, thickness, length;
        int minimum, height;
    } cases[] = {
        {10, 7, 200, 11, 7},  // common and long: gaps of 7 are ordinary, lines need 11
        {2, 7, 200, 5, 3},    // too few: the fall-back
        {10, 7, 60, 5, 3},    // too short in total
        {10, 20, 200, 5, 3},  // thicker than any bin
    };
    for (const Case& c : cases) {
        RuleLineArray seg;
        std::vector<RuleLine> lines;
        for (int i = 0; i < c.segments; ++i)
            lines.push_back(HLine(15 * i, 0, c.length - 1, c.thickness - 1));
        Lines(&seg, lines);
        EXPECT_EQ(MeasureHorizontalGaps(seg, &f.ctx, 30, u), c.minimum) << c.segments;
        EXPECT_EQ(f.ctx.hGapHeight, c.height);
    }
}

TEST(GapLines, FiftyWidestVerticalCandidatesSurvive) {
    LayoutFixture f;
    f.ctx.textSizeReduced = 6;
    RuleLineArray seg, vertical;
    std::vector<RuleLine> lines;
    for (int i = 0; i < 60; ++i) lines.push_back(VLine(20 * i, 0, 100, 2 + (i % 7 == 0 ? 4 : 0)));
    Lines(&seg, lines);
    InitRuleArray(4, &vertical);
    vertical.items[vertical.count++] = VLine(5, 0, 100, 0, 1);
    ASSERT_EQ(SelectVerticalGaps(&f.ctx, &seg, &vertical, 50, 1), 0);
    ASSERT_EQ(vertical.count, 51);
    EXPECT_EQ(vertical.items[0].gap, 0);  // lines present before become rules
    int wide = 0;
    for (int i = 1; i < vertical.count; ++i) {
        EXPECT_EQ(vertical.items[i].gap, 1);
        wide += vertical.items[i].right - vertical.items[i].left == 6;
    }
    EXPECT_EQ(wide, 9);  // every wide candidate is among them
}

TEST(OutlineFitting, SnapToLineSidesThenShrinkToInk) {
    const int u = 6;
    Canvas c(200, 200);
    c.Fill(60, 70, 140, 130);  // the content
    c.Set(58, 100);            // a speck next to it, cut off by an empty column
    Reduced r(std::move(c), u);
    RuleLineArray h, v;
    Lines(&h, {HLine(10, 0, 199, 8, 1), HLine(190, 0, 199, 4, 0)});
    Lines(&v, {VLine(10, 0, 199, 2, 0), VLine(190, 0, 199, 6, 1)});
    RegionList regions = Trace(&r.f.ctx, &h, &v);
    ASSERT_EQ(regions.Count(), 1);
    ASSERT_EQ(SnapOutlinesToRules(&regions, h, v), 0);
    EXPECT_EQ(Corners(regions.regions[0]),
              (std::vector<Pt>{{11, 14}, {187, 14}, {187, 188}, {11, 188}}));
    ASSERT_EQ(ShrinkRegionsToInk(&r.f.ctx, &r.f.ctx.reduced, &regions), 0);
    ASSERT_EQ(regions.Count(), 1);
    EXPECT_EQ(Corners(regions.regions[0]),
              (std::vector<Pt>{{59, 69}, {141, 69}, {141, 131}, {59, 131}}));
}

TEST(OutlineFitting, DegenerateCornersGoInPairs) {
    LayoutRegion g;
    g.corners = {{0, 0, 0, 0, 1},   {10, 0, 0, 0, 0}, {10, 0, 0, 0, 3},
                 {10, 10, 0, 0, 2}, {0, 10, 0, 0, 0}, {0, 0, 0, 0, 0}};
    // Corners 1 and 2 are equal, and so are the last and the first.
    ASSERT_EQ(RemoveDegenerateCorners(&g), 0);
    EXPECT_EQ(Corners(g), (std::vector<Pt>{{10, 10}, {0, 10}}));
}

LayoutRegion Outline(const std::vector<Pt>& pts, int kind) {
    LayoutRegion g;
    g.kind = kind;
    for (const Pt& p : pts) g.corners.push_back({p.x, p.y, 0, 0, 0});
    return g;
}

TEST(OutlineFitting, ShortStepsOfTextRegionsAreFilled) {
    LayoutFixture f;
    f.ctx.textSizeReduced = 6;
    f.ctx.hGapHeight = 4;
    f.ctx.vGapWidth = 4;
    struct Case {
        const char* name;
        std::vector<Pt> in;
        int kind;
        std::vector<Pt> out;
    } cases[] = {
        {"step of 10 rows",
         {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 60}, {0, 60}},
         1,
         {{0, 0}, {100, 0}, {100, 60}, {0, 60}}},
        {"step of 11 rows stays",
         {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 61}, {0, 61}},
         1,
         {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 61}, {0, 61}}},
        {"vertical text, step of 10 columns",
         {{0, 0}, {60, 0}, {60, 50}, {50, 50}, {50, 100}, {0, 100}},
         2,
         {{0, 0}, {60, 0}, {60, 100}, {0, 100}}},
    };
    for (const Case& c : cases) {
        RegionList regions;
        regions.regions.push_back(Outline(c.in, c.kind));
        ASSERT_EQ(FillOutlineNotches(&f.ctx, &regions), 0);
        EXPECT_EQ(Corners(regions.regions[0]), c.out) << c.name;
    }
}

TEST(RegionSlicing, RectangleGivesOneBlockAndLGivesTwo) {
    const int u = 6;
    Canvas c(300, 300);
    c.Fill(10, 10, 190, 90);   // the L's upper arm
    c.Fill(10, 110, 90, 190);  // its lower arm; rows 91..109 are empty
    Reduced r(std::move(c), u);
    BlockRectArray blocks;

    LayoutRegion box = Outline({{5, 5}, {200, 5}, {200, 95}, {5, 95}}, 1);
    ASSERT_EQ(SliceHorizontalRegion(&r.f.ctx, &box, &blocks, -7), 0);
    ASSERT_EQ(Boxes(blocks), (V{{5, 5, 200, 95}}));
    EXPECT_EQ(blocks.items[0].mark, -1);
    EXPECT_EQ(blocks.items[0].type, 2);
    EXPECT_TRUE(box.corners.empty());

    blocks.count = 0;
    LayoutRegion l = Outline({{5, 5}, {200, 5}, {200, 98}, {95, 98}, {95, 195}, {5, 195}}, 1);
    ASSERT_EQ(SliceHorizontalRegion(&r.f.ctx, &l, &blocks, -7), 0);
    // Cut along the step's row, moved to the emptiest row within u (the first
    // white row met from the centre outwards, none being whiter).
    EXPECT_EQ(Boxes(blocks), (V{{5, 5, 200, 98}, {5, 98, 95, 195}}));
    for (int i = 0; i < blocks.count; ++i) {
        EXPECT_EQ(blocks.items[i].mark, -7);
        EXPECT_EQ(blocks.items[i].type, 2);
    }

    blocks.count = 0;
    LayoutRegion lv = Outline({{5, 5}, {200, 5}, {200, 98}, {95, 98}, {95, 195}, {5, 195}}, 2);
    ASSERT_EQ(SliceVerticalRegion(&r.f.ctx, &lv, &blocks), 0);
    ASSERT_EQ(blocks.count, 2);
    for (int i = 0; i < blocks.count; ++i) {
        EXPECT_EQ(blocks.items[i].mark, -1);
        EXPECT_EQ(blocks.items[i].type, 3);
    }
}

// A chord near the top: the window of rows around it reaches above the
// bitmap, whose missing rows count as full, so the cut stays where it is
// among equally inked rows instead of moving to row 0.
TEST(RegionSlicing, RowsAboveTheBitmapAreNeverChosen) {
    const int u = 6;
    Canvas c(300, 300);
    c.Fill(0, 0, 299, 299);
    Reduced r(std::move(c), u);
    BlockRectArray blocks;
    LayoutRegion l = Outline({{5, 0}, {200, 0}, {200, 2}, {95, 2}, {95, 195}, {5, 195}}, 1);
    ASSERT_EQ(SliceHorizontalRegion(&r.f.ctx, &l, &blocks, -1), 0);
    EXPECT_EQ(Boxes(blocks), (V{{5, 0, 200, 2}, {5, 2, 95, 195}}));
}

TEST(TrimBlockRects, EdgesMovePastLightLines) {
    LayoutFixture f;
    Canvas c(100, 100);
    c.Fill(10, 10, 59, 10);  // a full first row, then an empty one
    c.Fill(10, 12, 59, 40);  // the text
    c.Fill(30, 42, 30, 42);  // a speck row cut off by an empty row
    c.Fill(30, 41, 30, 41);  // ... that touches the text through row 41
    c.Fill(20, 44, 20, 44);  // a lone speck below
    LayoutBitmap view = ViewOf(c);
    BlockRectArray blocks;
    fixture::Fill(&blocks, {fixture::Rect(10, 10, 59, 50), fixture::Rect(70, 70, 90, 90)});
    ASSERT_EQ(TrimBlockRects(&blocks, &f.ctx, &view), 0);
    EXPECT_EQ(Boxes(blocks), (V{{9 + 1, 11, 59, 43}, {90, 90, 90, 90}}));
}

// A stand-in for the direction stage: every region is horizontal text.
int AllHorizontal(LayoutContext* ctx, RegionList* regions, const BlockRectArray&,
                  const BlockRectArray&) {
    for (LayoutRegion& r : regions->regions) r.kind = 1;
    ctx->direction = 1;
    return 0;
}

// The text blocks of a page without rules, pictures or tables.
BlockRectArray SegmentUnruled(Reduced* r, int u) {
    BlockRectArray none, text;
    EXPECT_EQ(SegmentByRuleLines(&r->f.ctx, &r->h, &r->v, u, none, none, &text, AllHorizontal), 0);
    return text;
}

TEST(SegmentByRuleLines, BlankAndPlainPages) {
    const int u = 6;
    {
        Reduced r(Canvas(200, 200), u);
        EXPECT_EQ(SegmentUnruled(&r, u).count, 0);
    }
    {
        Reduced r(TextColumns(200, 200, u, {{20, 180}}, 20, 180), u);
        const BlockRectArray text = SegmentUnruled(&r, u);
        ASSERT_EQ(text.count, 1);
        EXPECT_EQ(text.items[0].mark, -1);
        EXPECT_EQ(text.items[0].type, 2);
        EXPECT_LE(text.items[0].left, 20);
        EXPECT_GE(text.items[0].right, 179);
    }
}

TEST(SegmentByRuleLines, TwoColumnsGiveBlocksOnEitherSide) {
    const int u = 6;
    Reduced r(TextColumns(400, 300, u, {{10, 180}, {220, 390}}, 10, 290), u);
    const BlockRectArray text = SegmentUnruled(&r, u);
    ASSERT_GE(text.count, 2);
    bool left = false, right = false;
    for (int i = 0; i < text.count; ++i) {
        const BlockRect& b = text.items[i];
        EXPECT_FALSE(b.left < 180 && b.right > 220) << "a block spans the gutter";
        left |= b.right <= 200;
        right |= b.left >= 200;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

}  // namespace
}  // namespace glyphcore
