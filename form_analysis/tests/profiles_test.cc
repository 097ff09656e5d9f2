// The projection-profile fallback: tables read from the text layout, with
// and without rulings.
#include "profiles.h"

#include <gtest/gtest.h>

#include <vector>

#include "bitmap.h"
#include "tabulo.h"

namespace tabulo {
namespace {

using tabulo_test::Bitmap;
using tabulo_test::DrawRuledTable;
using tabulo_test::DrawTextLine;
using tabulo_test::Rect;

struct Result {
    int code = 0;
    FormTable* table = nullptr;
    ~Result() { FormFreeTable(&table); }
};

void Profiles(Bitmap& page, Result& out) {
    FormContext ctx;
    ctx.skewRowBufferSize = ctx.rowBufferSize = ((page.width() + 31) / 32) * 4;
    ASSERT_TRUE(InitFormContext(ctx));
    out.code = AnalyzeProfiles(ctx, page.bits(), page.width(), page.height(), 300, &out.table);
}

// Profiles of a page that must give a table.
::testing::AssertionResult GivesATable(Bitmap& page, Result& out) {
    Profiles(page, out);
    if (out.code != 1) return ::testing::AssertionFailure() << "code " << out.code;
    return ::testing::AssertionSuccess();
}

// Three columns of text lines, `lines` of them, 70 pixels apart.
Bitmap ThreeColumns(int lines) {
    Bitmap page(1200, 100 + 70 * lines);
    const int xs[3] = {60, 440, 820};
    for (int r = 0; r < lines; ++r)
        for (int c = 0; c < 3; ++c)
            DrawTextLine(page, xs[c], 60 + 70 * r, xs[c] + 300, 24,
                         static_cast<uint32_t>(r * 3 + c + 1));
    return page;
}

TEST(AnalyzeProfiles, ThreeTextColumnsGiveThreeCellsPerBand) {
    Bitmap page = ThreeColumns(8);
    Result res;
    ASSERT_TRUE(GivesATable(page, res));
    const FormTable& t = *res.table;
    EXPECT_EQ(t.rows, 8);
    EXPECT_EQ(t.columns, 3);
    for (int r = 0; r < t.rows; ++r) {
        ASSERT_EQ(t.cellsPerRow[r], 3) << r;
        const FormCell* c = t.rowCells[r];
        EXPECT_EQ(c[0].left, 0);
        EXPECT_EQ(c[2].right, page.width() - 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c[k].colStart, k);
            EXPECT_EQ(c[k].colEnd, k + 1);
            EXPECT_EQ(c[k].leftFlag, k == 0 ? 1 : 0);
            EXPECT_EQ(c[k].rightFlag, k == 2 ? 1 : 0);
            EXPECT_EQ(c[k].topFlag, 0);
            EXPECT_EQ(c[k].topLine, 1);
            EXPECT_EQ(c[k].startsHere, 1);
            // The text line of the cell lies inside it.
            EXPECT_LE(c[k].top, 60 + 70 * r);
            EXPECT_GE(c[k].bottom, 60 + 70 * r + 23);
        }
        // Separators fall in the white space between the text columns.
        EXPECT_GT(c[0].right, 360);
        EXPECT_LT(c[0].right, 440);
        EXPECT_GT(c[1].right, 740);
        EXPECT_LT(c[1].right, 820);
    }
}

TEST(AnalyzeProfiles, VerticalRulingMarksTheSeparator) {
    Bitmap page = ThreeColumns(8);
    page.line(400, 40, 400, 640, 4);
    Result res;
    ASSERT_TRUE(GivesATable(page, res));
    const FormTable& t = *res.table;
    EXPECT_EQ(t.columns, 3);
    for (int r = 0; r < t.rows; ++r) {
        ASSERT_EQ(t.cellsPerRow[r], 3);
        const FormCell* c = t.rowCells[r];
        EXPECT_EQ(c[0].rightFlag, 1) << r;
        EXPECT_EQ(c[1].leftFlag, 1) << r;
        EXPECT_GE(c[1].leftLine, 1);
        EXPECT_NEAR(c[1].left, 400, 3);
        EXPECT_EQ(c[1].rightFlag, 0) << r;
    }
    // The ruling itself was erased.
    EXPECT_EQ(page.count({396, 40, 404, 640}), 0);
}

TEST(AnalyzeProfiles, RulingsNearTheEdgesMoveTheOuterBoundaries) {
    // h is 24: a rule at y 40 (< 2h, above the first boundary + h) becomes
    // the table's top; one just below the last text line becomes its bottom.
    Bitmap page = ThreeColumns(8);
    page.line(20, 40, 1180, 40, 3);
    page.line(20, 60 + 70 * 7 + 34, 1180, 60 + 70 * 7 + 34, 3);
    Result res;
    ASSERT_TRUE(GivesATable(page, res));
    const FormTable& t = *res.table;
    ASSERT_EQ(t.rows, 8);
    // A rule drawn at y covers rows y - 2 .. y + 1; its position is one of them.
    for (int k = 0; k < t.cellsPerRow[0]; ++k) EXPECT_NEAR(t.rowCells[0][k].top, 40, 2);
    for (int k = 0; k < t.cellsPerRow[7]; ++k)
        EXPECT_NEAR(t.rowCells[7][k].bottom, 60 + 70 * 7 + 34, 2);
}

TEST(AnalyzeProfiles, PartialHorizontalRulingSplitsItsBand) {
    // Each band: two short lines at the left, one tall block at the right.
    Bitmap page(1000, 700);
    for (int b = 0; b < 4; ++b) {
        const int top = 60 + 150 * b;
        DrawTextLine(page, 60, top, 400, 24, static_cast<uint32_t>(b + 1));
        DrawTextLine(page, 60, top + 60, 400, 24, static_cast<uint32_t>(b + 11));
        DrawTextLine(page, 560, top, 900, 84, static_cast<uint32_t>(b + 21));
    }
    page.line(40, 60 + 150 + 42, 420, 60 + 150 + 42, 2);  // between the left lines of band 1
    Result res;
    ASSERT_TRUE(GivesATable(page, res));
    const FormTable& t = *res.table;
    ASSERT_EQ(t.rows, 5);
    EXPECT_EQ(t.columns, 2);
    ASSERT_EQ(t.cellsPerRow[2], 2);
    const FormCell* under = t.rowCells[2];
    EXPECT_EQ(under[0].startsHere, 1);
    EXPECT_EQ(under[0].topFlag, 1);
    EXPECT_NEAR(under[0].top, 60 + 150 + 42, 2);
    EXPECT_EQ(under[1].startsHere, 0);
    EXPECT_EQ(under[1].topFlag, 0);
    for (int r : {0, 1, 3, 4})
        for (int k = 0; k < t.cellsPerRow[r]; ++k) EXPECT_EQ(t.rowCells[r][k].startsHere, 1);
    // Listing joins the continued cell with the one above.
    FormCell* cells = nullptr;
    EXPECT_EQ(FormListCells(res.table, &cells), 9);
    FormFreeCells(&cells);
}

TEST(AnalyzeProfiles, SmallestImages) {
    struct Case {
        int width, height, code;
    } cases[] = {{20, 10, 0}, {21, 9, 0}, {21, 10, 1}};
    for (const Case& c : cases) {
        Bitmap page(c.width, c.height);
        page.fill({0, 0, c.width - 1, c.height - 2});
        Result res;
        Profiles(page, res);
        EXPECT_EQ(res.code, c.code) << c.width << "x" << c.height;
        EXPECT_EQ(res.table != nullptr, c.code == 1);
    }
}

TEST(FormAnalyze, TablesWithAndWithoutRulingsAgree) {
    const std::vector<int> cols{330, 330, 330}, rows{90, 90, 90, 90, 90};
    for (bool ruled : {true, false}) {
        Bitmap page(1300, 700);
        Bitmap blank(1300, 700);
        const auto cells = DrawRuledTable(ruled ? page : blank, 120, 100, cols, rows, 3);
        uint32_t seed = 1;
        for (const auto& row : cells)
            for (const Rect& cell : row)
                DrawTextLine(page, cell.left + 25, cell.top + 33, cell.right - 25, 24, seed++);
        FormTable* table = nullptr;
        ASSERT_NE(FormAnalyze(page.bits(), page.width(), page.height(), 300, &table), 0) << ruled;
        EXPECT_EQ(table->rows, 5) << "ruled " << ruled;
        EXPECT_EQ(table->columns, 3) << "ruled " << ruled;
        for (int r = 0; r < table->rows; ++r)
            EXPECT_EQ(table->cellsPerRow[r], 3) << ruled << " row " << r;
        FormFreeTable(&table);
    }
}

TEST(ProfileSteps, TypicalLineHeight) {
    auto bands = [](std::vector<int> heights) {
        std::vector<Interval> v;
        int y = 0;
        for (int h : heights) {
            v.push_back(Interval{static_cast<int16_t>(y), static_cast<int16_t>(y + h)});
            y += h + 20;
        }
        return v;
    };
    EXPECT_EQ(TypicalLineHeight(bands({30, 20})), 25);
    EXPECT_EQ(TypicalLineHeight(bands({50, 60})), 40);  // a mean of 41 or more
    EXPECT_EQ(TypicalLineHeight(bands({5, 6})), 40);    // no height above 8
    // More than four bands: the median onwards, a third of them.
    EXPECT_EQ(TypicalLineHeight(bands({30, 20, 28, 22, 26, 24})), 27);
    EXPECT_EQ(TypicalLineHeight(bands({5, 5, 5, 31, 33})), 31);  // at most two usable
}

TEST(ProfileSteps, GapsJoinAnOverlappingClusterOrFoundANewOne) {
    // Four bands with a gap at the same place form one cluster; a gap far
    // to the right founds a second one, kept in x order.
    ProfileState st;
    st.h = 24;
    std::vector<ColumnCluster> clusters;
    for (int b = 0; b < 4; ++b) {
        ColumnGap g;
        g.band = static_cast<int16_t>(b);
        g.start = 100;
        g.end = 140;
        g.centre = 120;
        EXPECT_EQ(AddGapToCluster(clusters, g, nullptr, st.h), 1);
        UpdateClusterExtents(clusters);
    }
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].gaps.size(), 4u);
    ColumnGap far;
    far.start = 300;
    far.end = 330;
    far.centre = 315;
    AddGapToCluster(clusters, far, nullptr, st.h);
    UpdateClusterExtents(clusters);
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[1].centre, 315);
}

}  // namespace
}  // namespace tabulo
