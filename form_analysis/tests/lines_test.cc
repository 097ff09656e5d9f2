// FormBuildFromLines and FormListCells on lines and tables given in code.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tabulo.h"

namespace {

// H and V build a line with width w and 0 in the last field; their end points lie on one row or
// one column.
FormLine H(int x0, int x1, int y, int w = 3) { return FormLine{x0, y, x1, y, w, 0}; }
FormLine V(int x, int y0, int y1, int w = 3) { return FormLine{x, y0, x, y1, w, 0}; }

// Frees the built table when the test leaves scope. FormFreeTable accepts a null table pointer, as
// the last test shows.
struct Built {
    FormTable* table = nullptr;
    ~Built() { FormFreeTable(&table); }
};

// Only checks that FormBuildFromLines returns 1, since it also does so when it rejects its
// arguments. The caller must check the table pointer itself.
FormTable* Build(const std::vector<FormLine>& h, const std::vector<FormLine>& v, Built& out,
                 int width = 1000, int height = 1000) {
    EXPECT_EQ(FormBuildFromLines(width, height, h.data(), static_cast<int32_t>(h.size()), v.data(),
                                 static_cast<int32_t>(v.size()), &out.table),
              1);
    return out.table;
}

// Two horizontal lines and two vertical lines enclosing 100..500 by 100..400 must give a single
// cell with all four flags set to 1.
TEST(FormBuildFromLines, FrameGivesOneCellWithLines) {
    Built b;
    FormTable* t =
        Build({H(100, 500, 100), H(100, 500, 400)}, {V(100, 100, 400), V(500, 100, 400)}, b);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows, 1);
    ASSERT_EQ(t->columns, 1);
    ASSERT_EQ(t->cellsPerRow[0], 1);
    const FormCell& c = t->rowCells[0][0];
    EXPECT_EQ(c.leftFlag, 1);
    EXPECT_EQ(c.topFlag, 1);
    EXPECT_EQ(c.rightFlag, 1);
    EXPECT_EQ(c.bottomFlag, 1);
    // Edges lie just inside the lines: centre plus or minus half the measured line.
    EXPECT_EQ(c.left, 100 + (c.leftLine + 1) / 2);
    EXPECT_EQ(c.right, 500 - (c.rightLine + 1) / 2);
    EXPECT_EQ(c.top, 100 + (c.topLine + 1) / 2);
    EXPECT_EQ(c.bottom, 400 - (c.bottomLine + 1) / 2);
    EXPECT_EQ(c.startsHere, 1);
}

// Zero-width lines give flag 2 and line -1, and the edges fall exactly on the line positions
// instead of inside them.
TEST(FormBuildFromLines, ZeroWidthFrameGivesFlagTwoAndLineMinusOne) {
    Built b;
    FormTable* t = Build({H(100, 500, 100, 0), H(100, 500, 400, 0)},
                         {V(100, 100, 400, 0), V(500, 100, 400, 0)}, b);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows, 1);
    ASSERT_EQ(t->cellsPerRow[0], 1);
    const FormCell& c = t->rowCells[0][0];
    for (int flag : {c.leftFlag, c.topFlag, c.rightFlag, c.bottomFlag}) EXPECT_EQ(flag, 2);
    for (int line : {c.leftLine, c.topLine, c.rightLine, c.bottomLine}) EXPECT_EQ(line, -1);
    EXPECT_EQ(c.left, 100);
    EXPECT_EQ(c.top, 100);
    EXPECT_EQ(c.right, 500);
    EXPECT_EQ(c.bottom, 400);
}

// A cross makes four cells when its arms are long; short arms make none.
TEST(FormBuildFromLines, CrossGivesFourCellsOnlyWithLongArms) {
    struct Case {
        const char* name;
        FormLine h, v;
        int grid;  // rows, columns and cells per row
    };
    // The long arms cross at (400, 300) and reach 300 pixels on each side horizontally and 250 or
    // more vertically, giving a 2 by 2 grid. The short arms reach only 30 pixels and give an empty
    // grid.
    const Case cases[] = {
        {"long arms", H(100, 700, 300), V(400, 50, 600), 2},
        {"short arms", H(370, 430, 300), V(400, 270, 330), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b;
        FormTable* t = Build({c.h}, {c.v}, b);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->rows, c.grid);
        EXPECT_EQ(t->columns, c.grid);
        for (int r = 0; r < t->rows; ++r) EXPECT_EQ(t->cellsPerRow[r], c.grid);
    }
}

// With horizontal lines but no vertical ones, the call returns 1 and leaves the out-pointer as it
// was.
TEST(FormBuildFromLines, NoVerticalLineLeavesPointer) {
    FormTable sentinel{};
    FormTable* t = &sentinel;
    const FormLine h[] = {H(100, 500, 100), H(100, 500, 300)};
    EXPECT_EQ(FormBuildFromLines(1000, 1000, h, 2, nullptr, 0, &t), 1);
    EXPECT_EQ(t, &sentinel);
    // Arguments out of range: still 1, pointer untouched.
    EXPECT_EQ(FormBuildFromLines(40000, 1000, h, 2, h, 2, &t), 1);
    EXPECT_EQ(FormBuildFromLines(1000, 1000, nullptr, 2, h, 2, &t), 1);
    EXPECT_EQ(FormBuildFromLines(1000, 1000, h, -1, h, 2, &t), 1);
    EXPECT_EQ(t, &sentinel);
    // A null out-pointer still returns 1.
    EXPECT_EQ(FormBuildFromLines(1000, 1000, h, 2, h, 2, nullptr), 1);
}

TEST(FormBuildFromLines, ColumnMergeGapIsTwenty) {
    struct Case {
        int gap, columns;
    } cases[] = {{22, 3}, {18, 2}};
    for (const Case& c : cases) {
        Built b;
        FormTable* t = Build(
            {H(100, 700, 100), H(100, 700, 400)},
            {V(100, 100, 400), V(400, 100, 400), V(400 + c.gap, 100, 400), V(700, 100, 400)}, b);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->columns, c.columns) << "gap " << c.gap;
    }
}

// The vertical lines run from x = 200 to 6140, and the horizontal lines stretch from 10 to 6290,
// past both ends. The two overhanging parts add a column each: 198 + 2 = 200.
TEST(FormBuildFromLines, ManyRulingsAndOuterLinesStayInBounds) {
    // 199 vertical lines plus two virtual outer lines from overrunning rows.
    std::vector<FormLine> v, h;
    for (int i = 0; i < 199; ++i) v.push_back(V(200 + 30 * i, 100, 900));
    h.push_back(H(10, 200 + 30 * 198 + 150, 100));
    h.push_back(H(10, 200 + 30 * 198 + 150, 900));
    Built b;
    FormTable* t = Build(h, v, b, 8000, 1000);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columns, 200);
    ASSERT_EQ(t->rows, 1);
    EXPECT_EQ(t->cellsPerRow[0], 200);
}

TEST(FormBuildFromLines, SkewedLinesKeepTheirGrid) {
    // 1.5 degrees: rise 26 over 1000, applied to every line end.
    auto rotate = [](int x, int y, int& ox, int& oy) {
        // The rotation is about the origin. The page is 1400 pixels wide so that the turned ends
        // stay inside it.
        const double a = 1.5 * 3.14159265358979 / 180.0;
        ox = static_cast<int>(std::lround(x * std::cos(a) - y * std::sin(a)));
        oy = static_cast<int>(std::lround(x * std::sin(a) + y * std::cos(a)));
    };
    std::vector<FormLine> h, v;
    for (int y : {100, 300, 500}) {
        FormLine l{};
        rotate(100, y, l.x0, l.y0);
        rotate(1100, y, l.x1, l.y1);
        l.lineWidth = 3;
        h.push_back(l);
    }
    for (int x : {100, 600, 1100}) {
        FormLine l{};
        rotate(x, 100, l.x0, l.y0);
        rotate(x, 500, l.x1, l.y1);
        l.lineWidth = 3;
        v.push_back(l);
    }
    Built b;
    FormTable* t = Build(h, v, b, 1400, 1000);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows, 2);
    EXPECT_EQ(t->columns, 2);
}

// A hand-made table: column 0 continues downwards over three rows.
struct HandTable {
    // The row vectors own the cells, rows points into their data, and table points at counts and
    // rows. A copy of HandTable would therefore still point at the original's cells.
    std::vector<FormCell> r0, r1, r2;
    std::vector<int32_t> counts;
    std::vector<FormCell*> rows;
    FormTable table{};
    HandTable() {
        // The cell edges derive from the column numbers: cell(1, 2, ...) spans 110..208. topFlag
        // and startsHere both follow starts, so a continuing cell has no top line.
        auto cell = [](int c0, int c1, int r, int starts, int top, int bottom) {
            FormCell c{};
            c.colStart = c0;
            c.colEnd = c1;
            c.rowStart = r;
            c.rowEnd = r + 1;
            c.left = 10 + 100 * c0;
            c.right = 10 + 100 * c1 - 2;
            c.top = top;
            c.bottom = bottom;
            c.leftFlag = c.rightFlag = 1;
            c.topFlag = starts;
            c.bottomFlag = 1;
            c.leftLine = c.rightLine = c.topLine = c.bottomLine = 3;
            c.startsHere = starts;
            return c;
        };
        r0 = {cell(0, 1, 0, 1, 10, 98), cell(1, 2, 0, 1, 10, 98)};
        r1 = {cell(0, 1, 1, 0, 100, 198), cell(1, 2, 1, 1, 100, 198)};
        r2 = {cell(0, 1, 2, 0, 200, 298), cell(1, 2, 2, 1, 200, 298)};
        // The bottom of the joined column-0 cell comes from row 2, where bottomFlag is 0, and the
        // joined cell keeps that 0.
        r2[0].bottomFlag = 0;
        counts = {2, 2, 2};
        rows = {r0.data(), r1.data(), r2.data()};
        table = FormTable{3, 2, counts.data(), rows.data()};
    }
};

// Column 0 is joined over rows 0 to 2, taking top 10 from row 0 and bottom 298 from row 2. The
// three column-1 cells stay separate, giving 4 cells in all.
TEST(FormListCells, JoinsCellsThatContinueDownwards) {
    HandTable hand;
    FormCell* cells = nullptr;
    ASSERT_EQ(FormListCells(&hand.table, &cells), 4);
    ASSERT_NE(cells, nullptr);
    const FormCell& tall = cells[0];
    EXPECT_EQ(tall.rowStart, 0);
    EXPECT_EQ(tall.rowEnd, 3);
    EXPECT_EQ(tall.top, 10);
    EXPECT_EQ(tall.bottom, 298);
    EXPECT_EQ(tall.bottomFlag, 0);
    EXPECT_EQ(tall.topFlag, 1);
    // Row-major order of the starting cells, line values cleared.
    const int expectRow[] = {0, 0, 1, 2};
    const int expectCol[] = {0, 1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cells[i].rowStart, expectRow[i]);
        EXPECT_EQ(cells[i].colStart, expectCol[i]);
        EXPECT_EQ(cells[i].startsHere, 1);
        EXPECT_EQ(cells[i].leftLine + cells[i].topLine + cells[i].rightLine + cells[i].bottomLine,
                  0);
        EXPECT_EQ(cells[i].reserved, 0);
    }
    // A cell that nothing continues keeps its one-row span.
    EXPECT_EQ(cells[1].rowEnd, 1);
    FormFreeCells(&cells);
    EXPECT_EQ(cells, nullptr);
}

// With no starting cells, an empty table, a null table or a null out-pointer, the call returns 0.
// Where there is an out-pointer, it is set to nullptr.
TEST(FormListCells, NothingToListGivesZeroAndNull) {
    HandTable hand;
    for (auto* row : {&hand.r0, &hand.r1, &hand.r2})
        for (FormCell& c : *row) c.startsHere = 0;
    FormCell dummy{};
    FormCell* cells = &dummy;
    EXPECT_EQ(FormListCells(&hand.table, &cells), 0);
    EXPECT_EQ(cells, nullptr);
    FormTable empty{};
    cells = &dummy;
    EXPECT_EQ(FormListCells(&empty, &cells), 0);
    EXPECT_EQ(cells, nullptr);
    cells = &dummy;
    EXPECT_EQ(FormListCells(nullptr, &cells), 0);
    EXPECT_EQ(cells, nullptr);
    EXPECT_EQ(FormListCells(&hand.table, nullptr), 0);
}

// Both free functions accept a null argument or a null pointer, and FormFreeTable returns 1 in
// both cases.
TEST(FreeFunctions, AcceptNullAndNullThePointer) {
    EXPECT_EQ(FormFreeTable(nullptr), 1);
    FormTable* t = nullptr;
    EXPECT_EQ(FormFreeTable(&t), 1);
    FormFreeCells(nullptr);
    FormCell* c = nullptr;
    FormFreeCells(&c);
    EXPECT_EQ(c, nullptr);
}

}  // namespace
