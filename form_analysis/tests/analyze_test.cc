// Ruled tables end to end through FormAnalyze, FormListCells and
// FormDetectSkew, on pages drawn in code at 300 dpi.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap.h"
#include "internal.h"
#include "tabulo.h"

using tabulo_test::Bitmap;
using tabulo_test::DrawRuledTable;
using tabulo_test::DrawWords;
using tabulo_test::Rect;
using tabulo_test::Span;

namespace {

// Rule width in pixels for every drawn table. The measured line width is allowed to come out
// between kThickness - 1 and kThickness + 2, so 2 to 5 pixels for a 3-pixel rule.
constexpr int kThickness = 3;

// cols and rows hold the widths and heights between rule centres. Each merge span removes the
// vertical rules inside one row. degrees turns the whole table clockwise about the page centre.
// name serves both as the printed parameter and as the test suffix.
struct TableCase {
    const char* name;
    std::vector<int> cols, rows;
    std::vector<Span> merge;
    double degrees;
};

// Makes count equal widths or heights. For example, Repeat(300, 3) gives three 300-pixel columns;
// the span check below relies on every column having the same width.
std::vector<int> Repeat(int value, int count) {
    return std::vector<int>(static_cast<size_t>(count), value);
}

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class RuledTable : public ::testing::TestWithParam<TableCase> {};

// Draws the table with words in every cell and runs FormAnalyze on that page. The grid must match
// the drawing, the words must keep every pixel, and nearly all ruling ink must be erased from the
// page in place.
TEST_P(RuledTable, GivesRowsColumnsSpansAndErasesRulings) {
    const TableCase& tc = GetParam();
    Bitmap page(1400, 1500);
    // The table starts at (100, 120). The returned boxes run between rule centres and are given
    // before rotation, so their coordinates are exact only for the unrotated cases.
    const auto truth =
        DrawRuledTable(page, 100, 120, tc.cols, tc.rows, kThickness, tc.merge, tc.degrees);
    std::vector<Rect> words;
    for (const auto& row : truth)
        for (const Rect& cell : row)
            for (const Rect& w : DrawWords(page, cell)) words.push_back(w);
    std::vector<int> wordInk;
    // Ink per word is recorded before analysis, so the erasure can later be shown to have left
    // each word whole.
    for (const Rect& w : words) wordInk.push_back(page.count(w));
    // Covers both rule and word ink. Subtracting the word total later leaves the ruling ink that
    // was drawn.
    const int totalBefore = page.count({0, 0, page.width() - 1, page.height() - 1});

    FormTable* table = nullptr;
    ASSERT_NE(FormAnalyze(page.bits(), page.width(), page.height(), 300, &table), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows, static_cast<int>(tc.rows.size()));
    EXPECT_EQ(table->columns, static_cast<int>(tc.cols.size()));
    ASSERT_EQ(table->rows, static_cast<int>(truth.size()));
    for (int r = 0; r < table->rows; ++r) {
        ASSERT_EQ(table->cellsPerRow[r], static_cast<int>(truth[r].size())) << "row " << r;
        int col = 0;
        for (int i = 0; i < table->cellsPerRow[r]; ++i) {
            const FormCell& c = table->rowCells[r][i];
            const Rect& want = truth[r][static_cast<size_t>(i)];
            // A box from xs[c] to xs[e] is (e - c) column widths wide. In the header case it is
            // 720 pixels at width 240, so (720 + 5) / 240 = 3 columns. This only works because
            // every case uses equal column widths.
            const int span = (want.right - want.left + 5) / tc.cols[0];
            // Cells in a row must tile the columns with no gaps: each one starts where the
            // previous one ended, and the last one must end at table->columns.
            EXPECT_EQ(c.colStart, col);
            EXPECT_EQ(c.colEnd - c.colStart, span) << "row " << r << " cell " << i;
            col = c.colEnd;
            EXPECT_EQ(c.rowStart, r);
            EXPECT_EQ(c.rowEnd, r + 1);
            EXPECT_EQ(c.startsHere, 1);
            EXPECT_EQ(c.leftFlag, 1);
            EXPECT_EQ(c.topFlag, 1);
            EXPECT_EQ(c.rightFlag, 1);
            EXPECT_EQ(c.bottomFlag, 1);
            // Pixel edges and line widths are checked only without skew, because the truth boxes
            // are unrotated coordinates.
            if (tc.degrees == 0.0) {
                // Edges lie just inside the rules.
                EXPECT_NEAR(c.left, want.left + 2, 3);
                EXPECT_NEAR(c.right, want.right - 2, 3);
                EXPECT_NEAR(c.top, want.top + 2, 3);
                EXPECT_NEAR(c.bottom, want.bottom - 2, 3);
                // The reported left line is the measured rule width, which need not equal the
                // drawn 3 pixels exactly.
                EXPECT_GE(c.leftLine, kThickness - 1);
                EXPECT_LE(c.leftLine, kThickness + 2);
            }
        }
        EXPECT_EQ(col, table->columns);
    }
    // FormFreeTable takes the pointer's address so that it can null it, which the next line
    // checks.
    FormFreeTable(&table);
    EXPECT_EQ(table, nullptr);

    // The strokes sit 30 pixels inside each cell, so erasing the rulings must leave every one of
    // their pixels.
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(page.count(words[i]), wordInk[i]) << "word " << i;
    int wordTotal = 0;
    for (int n : wordInk) wordTotal += n;
    // Ink still on the page that is not word ink counts as leftover ruling. It must be under 1% of
    // the ruling ink that was drawn.
    const int left = page.count({0, 0, page.width() - 1, page.height() - 1}) - wordTotal;
    const int rulingInk = totalBefore - wordTotal;
    EXPECT_LT(left, rulingInk / 100) << "ruling ink left: " << left << " of " << rulingInk;
}

// Span {0, 0, 3} joins columns 0 to 2 of row 0, and span {0, 1, 3} joins columns 1 to 3, so each
// header row has 2 cells. The skewed cases turn the table by plus and minus 1.5 degrees.
INSTANTIATE_TEST_SUITE_P(
    Grids, RuledTable,
    ::testing::Values(TableCase{"3x3", Repeat(300, 3), Repeat(150, 3), {}, 0.0},
                      TableCase{"5x4_header", Repeat(240, 4), Repeat(140, 5), {{0, 0, 3}}, 0.0},
                      TableCase{"10x6", Repeat(190, 6), Repeat(110, 10), {}, 0.0},
                      TableCase{"10x6_skewed", Repeat(190, 6), Repeat(110, 10), {}, 1.5},
                      TableCase{
                          "5x4_header_skewed", Repeat(240, 4), Repeat(140, 5), {{0, 1, 3}}, -1.5}),
    [](const auto& info) { return std::string(info.param.name); });

// A bare frame must give a 1 by 1 grid, with its four edge flags summing to 4.
TEST(FormAnalyze, FrameWithoutInnerLinesIsOneCell) {
    Bitmap page(900, 700);
    DrawRuledTable(page, 100, 100, {600}, {400}, kThickness);
    FormTable* table = nullptr;
    ASSERT_NE(FormAnalyze(page.bits(), page.width(), page.height(), 300, &table), 0);
    ASSERT_EQ(table->rows, 1);
    ASSERT_EQ(table->columns, 1);
    ASSERT_EQ(table->cellsPerRow[0], 1);
    const FormCell& c = table->rowCells[0][0];
    EXPECT_EQ(c.leftFlag + c.topFlag + c.rightFlag + c.bottomFlag, 4);
    FormFreeTable(&table);
}

TEST(FormAnalyze, RowsWithoutTopLineJoinTheRowAbove) {
    // Rows 1 and 2 have no rule above them: only the outer verticals and
    // the column rule run through, so rows 0..2 form one table row.
    Bitmap page(1000, 1000);
    // Here y3 = 460 and y4 = 580. Only the lines at 100, 460 and 580 cross the table, so there are
    // two rows; the verticals at 100, 400 and 700 make two columns.
    const int x0 = 100, x1 = 400, x2 = 700, y0 = 100, y3 = 100 + 3 * 120, y4 = y3 + 120;
    for (int y : {y0, y3, y4}) page.line(x0, y, x2, y, kThickness);
    for (int x : {x0, x1, x2}) page.line(x, y0, x, y4, kThickness);
    FormTable* table = nullptr;
    ASSERT_NE(FormAnalyze(page.bits(), page.width(), page.height(), 300, &table), 0);
    EXPECT_EQ(table->rows, 2);
    EXPECT_EQ(table->columns, 2);
    FormFreeTable(&table);
}

// Frees the arrays of a table record that lives on the stack.
void FreeArrays(FormTable& t) {
    // rowCells is checked first, because a record that was never filled has no row array to walk.
    for (int r = 0; t.rowCells && r < t.rows; ++r) std::free(t.rowCells[r]);
    std::free(t.rowCells);
    std::free(t.cellsPerRow);
    // Resetting the record means a later FreeArrays on it frees nothing twice.
    t = FormTable{};
}

// The ruling analysis alone, as FormAnalyze runs it before any fallback.
int RulingsOnly(Bitmap& page, FormTable& table) {
    // The buffer holds one row rounded up to whole 32-bit words. For an 800-pixel width that is
    // (831 / 32) * 4 = 100 bytes.
    tabulo::FormContext ctx;
    ctx.skewRowBufferSize = ctx.rowBufferSize = ((page.width() + 31) / 32) * 4;
    if (!tabulo::InitFormContext(ctx)) return -1;
    // The image width is the padded stride in bits, not the page width; the analysed region below
    // still stops at page.width() - 1.
    const tabulo::BitImage image{page.stride() * 8, page.height(), page.bits()};
    // Returns -1 only when the context cannot be set up; otherwise it returns the result of
    // AnalyzeRulings.
    return tabulo::AnalyzeRulings(ctx, 0, 0, page.width() - 1, page.height() - 1, image, table);
}

// Every rejected input must return 0 and write nullptr to the out-pointer, even when that pointer
// held garbage.
TEST(FormAnalyze, BadInputGivesNoTable) {
    Bitmap blank(800, 600), tiny(20, 40);
    tiny.fill({0, 0, 19, 39});
    uint8_t byte = 0xFF;
    struct Case {
        const char* name;
        uint8_t* bits;
        int width, height;
    } cases[] = {
        {"null image", nullptr, 800, 600},      {"zero width", blank.bits(), 0, 600},
        {"zero height", blank.bits(), 800, 0},  {"negative size", blank.bits(), -8, 600},
        {"too wide", &byte, 40000, 1},          {"too tall", &byte, 1, 40000},
        {"blank page", blank.bits(), 800, 600}, {"narrower than 21", tiny.bits(), 20, 40},
    };
    for (const Case& c : cases) {
        // The pointer starts out aimed at a byte, so nullptr afterwards proves that FormAnalyze
        // wrote it.
        FormTable* table = reinterpret_cast<FormTable*>(&byte);  // garbage to be cleared
        EXPECT_EQ(FormAnalyze(c.bits, c.width, c.height, 300, &table), 0) << c.name;
        EXPECT_EQ(table, nullptr) << c.name;
    }
    EXPECT_EQ(FormAnalyze(blank.bits(), 800, 600, 300, nullptr), 0);
}

// Random speckle must give no rulings. If the full analysis still returns a table, every cell must
// lie inside the image.
TEST(FormAnalyze, NoiseFindsNoRulingsAndGivesASoundResult) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        Bitmap noise(800, 600);
        noise.noise(0.08, seed);
        // The ruling pass gets its own copy, so FormAnalyze sees the noise untouched.
        Bitmap copy = noise;
        FormTable rulings{};
        EXPECT_EQ(RulingsOnly(copy, rulings), 0);
        FreeArrays(rulings);
        // The fallback may read speckle rows as one band; any table it gives
        // stays inside the image.
        FormTable* table = nullptr;
        if (FormAnalyze(noise.bits(), noise.width(), noise.height(), 300, &table)) {
            ASSERT_NE(table, nullptr);
            ASSERT_GE(table->rows, 1);
            for (int r = 0; r < table->rows; ++r)
                for (int i = 0; i < table->cellsPerRow[r]; ++i) {
                    const FormCell& c = table->rowCells[r][i];
                    EXPECT_GE(c.left, 0);
                    EXPECT_LE(c.right, noise.width() - 1);
                    EXPECT_GE(c.top, 0);
                    EXPECT_LE(c.bottom, noise.height() - 1);
                }
        } else {
            EXPECT_EQ(table, nullptr);
        }
        FormFreeTable(&table);
    }
}

// A lone line fails the ruling analysis without changing the page. The full analysis then returns
// 0 with no table, and the page is left with no ink at all.
TEST(FormAnalyze, SingleRulingIsNotATable) {
    Bitmap page(800, 600);
    page.line(50, 300, 750, 300, 3);
    const std::vector<uint8_t> before = page.data();
    FormTable rulings{};
    EXPECT_EQ(RulingsOnly(page, rulings), 0);
    EXPECT_EQ(page.data(), before) << "the ruling analysis erases nothing without a table";
    // The fallback erases the line it extracted and then finds no text.
    FormTable* table = nullptr;
    EXPECT_EQ(FormAnalyze(page.bits(), page.width(), page.height(), 300, &table), 0);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(page.count({0, 0, 799, 599}), 0);
}

TEST(FormDetectSkew, MeasuresTheLongestLine) {
    for (double degrees : {1.5, -1.5, 0.8}) {
        Bitmap page(1600, 600);
        const double t = std::tan(degrees * M_PI / 180.0);
        page.line(100, 300, 1500, 300 + 1400 * t, 4);
        const std::vector<uint8_t> before = page.data();
        // The outputs start at -7, so the values read back must have been written by
        // FormDetectSkew.
        int32_t run = -7, rise = -7;
        ASSERT_EQ(FormDetectSkew(page.bits(), page.width(), page.height(), 300, &run, &rise), 1)
            << degrees;
        EXPECT_GT(run, 100) << degrees;
        // The ends fall on opposite edges of the 4-pixel rule and x steps by
        // 16 pixels, so the rise comes out up to 2 pixels short.
        EXPECT_NEAR(rise, run * t, 2.0) << degrees << ": run " << run << " rise " << rise;
        // Skew detection only reads the page.
        EXPECT_EQ(page.data(), before);
    }
}

// A level line, a blank page and a 21-pixel-wide page must each return 0 and leave both outputs at
// their starting values.
TEST(FormDetectSkew, LevelOrMissingLineGivesZeroAndLeavesOutputs) {
    Bitmap level(1200, 400), empty(1200, 400), narrow(21, 400);
    level.line(100, 200, 1100, 200, 4);
    narrow.fill({0, 100, 20, 103});
    for (Bitmap* b : {&level, &empty, &narrow}) {
        int32_t run = 11, rise = 12;
        EXPECT_EQ(FormDetectSkew(b->bits(), b->width(), b->height(), 300, &run, &rise), 0);
        EXPECT_EQ(run, 11);
        EXPECT_EQ(rise, 12);
    }
    int32_t run = 0, rise = 0;
    // A null image, an oversized width and a null output pointer also return 0.
    EXPECT_EQ(FormDetectSkew(nullptr, 100, 100, 300, &run, &rise), 0);
    EXPECT_EQ(FormDetectSkew(level.bits(), 40000, 1, 300, &run, &rise), 0);
    EXPECT_EQ(FormDetectSkew(level.bits(), level.width(), level.height(), 300, nullptr, &rise), 0);
}

}  // namespace

namespace {

// With 199 rules, right is 6040 and the table has 198 columns. With 205 rules, right is 6220,
// still inside the 6400-pixel page, yet there is no table and no pixel changes.
TEST(FormAnalyze, MoreThan199RulingsGiveNoTableAndEraseNothing) {
    // Vertical rules 30 pixels apart between two horizontal ones: 199 still
    // make a table, 205 do not.
    for (int rules : {199, 205}) {
        Bitmap page(6400, 500);
        const int right = 100 + 30 * (rules - 1);
        for (int i = 0; i < rules; ++i) page.line(100 + 30 * i, 100, 100 + 30 * i, 400, 3);
        page.line(100, 100, right, 100, 3);
        page.line(100, 400, right, 400, 3);
        const std::vector<uint8_t> before = page.data();
        FormTable table{};
        const int result = RulingsOnly(page, table);
        if (rules == 199) {
            ASSERT_EQ(result, 1);
            EXPECT_EQ(table.columns, 198);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(page.data(), before);
        }
        // Safe in the 205 case as well, where the record stays empty and rowCells is null.
        FreeArrays(table);
    }
}

}  // namespace
