#include "layout/classify.h"

#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace glyphcore {
namespace {

using namespace fixture;

InkComponent Comp(int l, int t, int r, int b, int n) {
    InkComponent c;
    c.left = static_cast<int16_t>(l);
    c.top = static_cast<int16_t>(t);
    c.right = static_cast<int16_t>(r);
    c.bottom = static_cast<int16_t>(b);
    c.pixelCount = n;
    return c;
}

// A ruled grid of rows x cols cells, rules 3 pixels thick.
int DrawGrid(Canvas* c, int l, int t, int r, int b, int rows, int cols) {
    for (int i = 0; i <= rows; ++i) {
        const int y = t + (b - t - 2) * i / rows;
        c->Fill(l, y, r, y + 2);
    }
    for (int i = 0; i <= cols; ++i) {
        const int x = l + (r - l - 2) * i / cols;
        c->Fill(x, t, x + 2, b);
    }
    int n = 0;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) n += c->Ink(x, y) ? 1 : 0;
    return n;
}

TEST(ClassifyComponents, SortsByShapeSizeAndDensity) {
    ReducedPage p(2000, 1200);
    p.page.Fill(100, 100, 105, 299);  // a speck: 6 wide
    p.page.Fill(110, 100, 139, 129);  // a character 30 x 30 sharing the speck's bytes
    p.page.Fill(400, 100, 409, 219);  // 10 x 120: vertical rule
    p.page.Fill(400, 400, 519, 409);  // 120 x 10: horizontal rule
    p.page.Fill(400, 500, 519, 512);  // 120 x 13: too thick for a rule, text
    p.page.Fill(10, 600, 49, 689);    // 40 x 90 near the left edge: large, dense
    const int gridInk = DrawGrid(&p.page, 1000, 300, 1600, 700, 3, 3);
    p.page.Fill(1700, 900, 1999, 903);  // 300 x 4, thinner than T/4: dropped
    p.Reduce();
    ComponentSet set;
    set.items = {Comp(100, 100, 105, 299, 1200),      Comp(110, 100, 139, 129, 900),
                 Comp(400, 100, 409, 219, 1000),      Comp(400, 400, 519, 409, 1200),
                 Comp(400, 500, 519, 512, 1560),      Comp(10, 600, 49, 689, 3600),
                 Comp(10, 800, 49, 889, 100),  // as large but too sparse for a picture
                 Comp(1000, 300, 1600, 700, gridInk), Comp(1700, 900, 1999, 903, 1200)};
    set.count = static_cast<int>(set.items.size());
    BlockRectArray A, B, C;
    RuleLineArray HR, VR;
    InitRectArray(20, &A);
    InitRectArray(20, &B);
    InitRectArray(20, &C);
    InitRuleArray(20, &HR);
    InitRuleArray(20, &VR);
    ASSERT_EQ(ClassifyComponents(&p.f.ctx, set, &B, &C, &A, &HR, &VR), 0);

    ASSERT_EQ(VR.count, 1);
    EXPECT_EQ(Bounds(VR.items[0]), (Box4{100, 25, 102, 54}));
    EXPECT_EQ(VR.items[0].centre, 101);
    ASSERT_EQ(HR.count, 1);
    EXPECT_EQ(Bounds(HR.items[0]), (Box4{100, 100, 129, 102}));
    EXPECT_EQ(HR.items[0].centre, 101);
    EXPECT_EQ(Boxes(C), (std::vector<Box4>{{2, 150, 12, 172}}));
    EXPECT_EQ(Boxes(B), (std::vector<Box4>{{2, 150, 12, 172}}));
    EXPECT_EQ(Boxes(A), (std::vector<Box4>{{250, 75, 400, 175}}));

    // The reduced bitmap keeps text, pictures and tables only.
    EXPECT_TRUE(p.Reduced(30, 28));    // the character
    EXPECT_FALSE(p.Reduced(25, 28));   // the speck, erased before the character's bytes were copied
    EXPECT_FALSE(p.Reduced(101, 30));  // the vertical rule
    EXPECT_FALSE(p.Reduced(110, 101));  // the horizontal rule
    EXPECT_TRUE(p.Reduced(110, 126));   // the thick bar
    EXPECT_TRUE(p.Reduced(5, 160));     // the picture
    EXPECT_FALSE(p.Reduced(5, 210));    // the sparse component
    EXPECT_TRUE(p.Reduced(250, 100));   // the table's frame
    EXPECT_FALSE(p.Reduced(450, 225));  // the dropped stroke
}

TEST(TestTableCandidate, GridFramesAndEdges) {
    struct Case {
        const char* name;
        int l, t, r, b, rows, cols;
        int expected;
        int joinedH, joinedV;
    } cases[] = {
        {"3 x 3 ruled table", 500, 300, 1100, 700, 3, 3, 1, 0, 0},
        {"a frame inside the page", 500, 300, 1499, 699, 1, 1, 2, 0, 0},
        {"a frame at the page's left edge", 10, 300, 1009, 699, 1, 1, 0, 2, 2},
    };
    for (const Case& c : cases) {
        ReducedPage p(2000, 1200);
        const int n = DrawGrid(&p.page, c.l, c.t, c.r, c.b, c.rows, c.cols);
        p.Reduce();
        RuleLineArray HR, VR;
        InitRuleArray(1, &HR);
        InitRuleArray(1, &VR);
        EXPECT_EQ(TestTableCandidate(&VR, &p.f.ctx, PixelRect{c.l, c.t, c.r, c.b}, n, &HR),
                  c.expected)
            << c.name;
        EXPECT_EQ(HR.count, c.joinedH) << c.name;
        EXPECT_EQ(VR.count, c.joinedV) << c.name;
        if (HR.count == 2) {
            // Widened by a reduced row each way, in reduced pixels.
            EXPECT_EQ(HR.items[0].left, c.l / 4);
            EXPECT_EQ(HR.items[0].top, c.t / 4 - 1);
            EXPECT_EQ(HR.items[0].bottom, (c.t + 2) / 4 + 1);
        }
    }
}

TEST(RuleHelpers, MergeNearAndDropThick) {
    RuleLineArray lines;
    InitRuleArray(4, &lines);
    auto add = [&](int l, int t, int r, int b) {
        RuleLine x;
        x.left = l;
        x.top = t;
        x.right = r;
        x.bottom = b;
        lines.items[lines.count++] = x;
    };
    add(0, 10, 100, 12);
    add(300, 10, 400, 12);  // joins once the first has grown to reach it
    add(150, 14, 290, 15);  // within 60 across and 3 down of the first
    add(0, 40, 100, 41);    // too far down
    MergeNearRules(&lines, 60, 3);
    ASSERT_EQ(lines.count, 2);
    EXPECT_EQ(Bounds(lines.items[0]), (Box4{0, 10, 400, 15}));
    DropThickRules(&lines, 4, false);
    ASSERT_EQ(lines.count, 1);
    EXPECT_EQ(lines.items[0].top, 40);
}

}  // namespace
}  // namespace glyphcore
