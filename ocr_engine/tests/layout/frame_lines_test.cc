#include "layout/frame_lines.h"

#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace glyphcore {
namespace {

using namespace fixture;

int Ink(const Canvas& c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += c.Ink(x, y) ? 1 : 0;
    return n;
}

TEST(ClearBitmapRect, ClearsExactlyTheRectangleOrNothing) {
    struct Case {
        const char* name;
        PixelRect rect;
        int cleared;  // pixels cleared out of the full 20 x 4 canvas
    } cases[] = {
        {"inside one byte", {2, 1, 5, 2}, 8},
        {"across three bytes", {3, 0, 17, 0}, 15},
        {"to the last column", {10, 3, 19, 3}, 10},
        {"right == width is refused", {10, 3, 20, 3}, 0},
        {"bottom == height is refused", {0, 3, 3, 4}, 0},
        {"inverted", {5, 0, 4, 0}, 0},
        {"negative start", {-1, 0, 4, 0}, 0},
    };
    for (const Case& c : cases) {
        Canvas canvas(20, 5);
        canvas.Fill(0, 0, 19, 4);
        for (int y = 0; y < 5; ++y) canvas.bits[static_cast<size_t>(y) * 3 + 2] |= 0x0F;  // padding
        LayoutBitmap view = ViewOf(canvas);
        view.height = 4;  // the fifth row stands for whatever lies after the bitmap
        ClearBitmapRect(c.rect, &view);
        EXPECT_EQ(80 - Ink(canvas, 0, 0, 19, 3), c.cleared) << c.name;
        EXPECT_EQ(Ink(canvas, 0, 4, 19, 4), 20) << c.name << ": wrote past the bitmap";
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(canvas.bits[static_cast<size_t>(y) * 3 + 2] & 0x0F, 0x0F) << c.name;
    }
}

TEST(FillBlockRects, SetsOnlyTheRectanglesPixels) {
    Canvas canvas(24, 3);
    LayoutBitmap view = ViewOf(canvas);
    BlockRectArray set;
    fixture::Fill(&set, {Rect(2, 0, 5, 1), Rect(7, 2, 17, 2)});
    FillBlockRects(&view, set);
    EXPECT_EQ(canvas.bits[0], 0x3C);  // columns 2..5
    EXPECT_EQ(canvas.bits[3], 0x3C);
    EXPECT_EQ(Ink(canvas, 0, 2, 23, 2), 11);
    EXPECT_TRUE(canvas.Ink(7, 2) && canvas.Ink(17, 2) && !canvas.Ink(18, 2) && !canvas.Ink(6, 2));
}

// A reduced bitmap 120 x 120, the working rectangle the whole bitmap.
struct FrameFixture {
    Canvas canvas{120, 120};
    LayoutFixture f;
    RuleLineArray hr, vr;
    FrameFixture() {
        f.ctx.reduced = ViewOf(canvas);
        InitRuleArray(2, &hr);
        InitRuleArray(2, &vr);
    }
    ~FrameFixture() { f.ctx.reduced.bits = nullptr; }  // the canvas owns the bits
    void Run(const BlockRect& block) {
        BlockRectArray set;
        fixture::Fill(&set, {block});
        ASSERT_EQ(FindBlockFrameLines(&f.ctx, set, &hr, &vr, 4), 0);
        ASSERT_EQ(hr.count, 2);
        ASSERT_EQ(vr.count, 2);
    }
};

TEST(FindBlockFrameLines, TopBandRunsUpToTheNearestDenseRow) {
    FrameFixture x;
    x.canvas.Fill(30, 40, 70, 60);  // the picture
    x.canvas.Fill(30, 29, 70, 29);  // a dense row 11 rows above its top
    x.Run(Rect(30, 40, 70, 60));
    EXPECT_EQ(x.hr.items[0].top, 30);
    EXPECT_EQ(x.hr.items[0].bottom, 39);
    EXPECT_EQ(x.hr.items[0].centre, 34);
    // Nothing else on the page: the other bands reach the working rectangle,
    // and lines within the reach of its edge run to it.
    EXPECT_EQ(x.hr.items[1].top, 61);
    EXPECT_EQ(x.hr.items[1].bottom, 118);  // the last unflagged row before W.bottom
    EXPECT_EQ(x.hr.items[0].left, 0);
    EXPECT_EQ(x.hr.items[0].right, 119);
    EXPECT_EQ(x.vr.items[0].left, 1);
    EXPECT_EQ(x.vr.items[0].right, 29);
    EXPECT_EQ(x.vr.items[0].top, 30);  // the top band's top lies more than 4 below W.top
    EXPECT_EQ(x.vr.items[1].left, 71);
}

// The top band of a 41 x 21 block against what the rows above it hold.
TEST(FindBlockFrameLines, TopBandFollowsTheRowsAbove) {
    const struct {
        const char* name;
        std::vector<Box4> ink;  // filled besides the block itself
        Box4 block;
        int top, bottom;
    } cases[] = {
        {"inked rows next to the dense row shorten the band",
         {{30, 29, 70, 29}, {50, 30, 50, 30}, {52, 31, 52, 31}},  // sparse ink below the rule
         {30, 40, 70, 60},
         32,
         39},
        {"a block at the working top gets a band at the top", {}, {30, 0, 70, 20}, 0, 0},
        {"two solid rows right above give the block's own top row",
         {{30, 38, 70, 39}},
         {30, 40, 70, 60},
         40,
         40},
    };
    for (const auto& c : cases) {
        FrameFixture x;
        x.canvas.Fill(c.block.l, c.block.t, c.block.r, c.block.b);
        for (const Box4& i : c.ink) x.canvas.Fill(i.l, i.t, i.r, i.b);
        x.Run(Rect(c.block.l, c.block.t, c.block.r, c.block.b));
        EXPECT_EQ(x.hr.items[0].top, c.top) << c.name;
        EXPECT_EQ(x.hr.items[0].bottom, c.bottom) << c.name;
    }
}

TEST(FindBlockFrameLines, RefusesArraysWithoutRoom) {
    FrameFixture x;
    x.hr.count = 1;
    BlockRectArray set;
    fixture::Fill(&set, {Rect(30, 40, 70, 60)});
    EXPECT_EQ(FindBlockFrameLines(&x.f.ctx, set, &x.hr, &x.vr, 4), kLayoutNoMemory);
    EXPECT_EQ(x.hr.count, 1);
    EXPECT_EQ(x.vr.count, 0);
}

// The blocks after SnapBlockEdgesToRules on `page` at a text size of 27.
BlockRectArray Snapped(Canvas& page, std::vector<BlockRect> blocks) {
    LayoutFixture f(page);
    f.ctx.textSize = 27;
    BlockRectArray set;
    fixture::Fill(&set, blocks);
    SnapBlockEdgesToRules(&f.ctx, &set);
    return set;
}

TEST(SnapBlockEdgesToRules, TopMovesToTheRulesLastRow) {
    Canvas page(3100, 420);
    page.Fill(20, 50, 2000, 52);  // a rule in the block's first three rows
    for (int x = 40; x < 2900; x += 40) page.Fill(x, 120, x + 25, 150);  // text below
    BlockRect band = Rect(20, 49, 3019, 349, kBlockHorizontal);
    band.mark = kMarkTextBand;
    const BlockRectArray set = Snapped(page, {Rect(20, 50, 3019, 349, kBlockHorizontal),
                                              Rect(20, 50, 3019, 349, kBlockPicture), band});
    EXPECT_EQ(set.items[0].top, 52);
    EXPECT_EQ(set.items[0].bottom, 349);  // no rule near the bottom
    EXPECT_EQ(set.items[0].left, 20);     // no vertical rule near the sides
    EXPECT_EQ(set.items[0].right, 3019);
    EXPECT_EQ(set.items[1].top, 50);  // pictures and text bands are left alone
    EXPECT_EQ(set.items[2].top, 49);

    // A rule seven rows into the block is past the six-row search.
    Canvas late(3100, 420);
    late.Fill(20, 57, 2000, 57);
    EXPECT_EQ(Snapped(late, {Rect(20, 50, 3019, 349, kBlockHorizontal)}).items[0].top, 50);
}

TEST(SnapBlockEdgesToRules, BottomMovesToTheRulesFirstRow) {
    // Walking up from the bottom edge, a rule two rows in (rows 345..347)
    // holds the edge on its top row.
    Canvas page(3100, 420);
    page.Fill(20, 345, 2000, 347);
    const BlockRectArray set = Snapped(page, {Rect(20, 50, 3019, 349, kBlockHorizontal)});
    EXPECT_EQ(set.items[0].bottom, 345);
    EXPECT_EQ(set.items[0].top, 50);
}

TEST(SnapBlockEdgesToRules, SidesMoveOntoVerticalRules) {
    Canvas page(400, 400);
    page.Fill(30, 20, 31, 380);    // a rule at the block's left edge
    page.Fill(360, 20, 360, 380);  // and one two columns in from its right
    const BlockRectArray set = Snapped(page, {Rect(30, 20, 362, 380, kBlockVertical)});
    EXPECT_EQ(set.items[0].left, 31);
    EXPECT_EQ(set.items[0].right, 360);
}

}  // namespace
}  // namespace glyphcore
