// Tables rendered with FreeType text by the shared test renderer at 300 dpi:
// ruled grids (level and skewed), a spanning header, and the same tables
// without rules read by the fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "kvtest/render.h"
#include "tabulo.h"

namespace {

using kvtest::Box;
using kvtest::Page;

// Thickness in pixels of every drawn rule, including the lone rule of the skew test; the span
// check adds it back to a cell box's width before dividing by the 300-pixel column width.
constexpr int kRule = 4;

// One grid case: its name labels the test, merge is handed unchanged to ruled_table, and degrees
// rotates the whole page after drawing, where 0 keeps it level and turns on the exact edge checks.
struct Table {
    const char* name;
    int rows, cols;
    std::vector<Page::Span> merge;
    double degrees;
};

// GoogleTest calls this to print a parameter in failure messages, so a failing case shows its name
// instead of the raw bytes of the struct.
void PrintTo(const Table& t, std::ostream* os) { *os << t.name; }

// Every cell word is set in this 10-point sans font.
kvtest::TextStyle Style() {
    kvtest::TextStyle s;
    s.font_path = kvtest::latin_sans_font();
    s.point_size = 10;
    return s;
}

// Draws the table (or only its text) and returns the cell boxes. Each cell
// holds one word; words differ from cell to cell, as in a real table (the
// same word space at the same place in every row would read as a column).
std::vector<std::vector<Box>> Render(Page& page, const Table& t, bool rules) {
    // Words are taken in turn by k modulo the list size, so with 3, 4 or 6 columns no cell repeats
    // the word of the cell directly above it.
    static const char* const kWords[] = {"Item",   "Quantity", "1234.50", "Total",  "Description",
                                         "North",  "42",       "Invoice", "Weight", "Alpha",
                                         "Beta",   "Gamma",    "Delta",   "7/12",   "Remarks",
                                         "Amount", "Paid",     "Due",     "Epsilon"};
    // Every column is 300 pixels wide and every row 110 high; the pages below add a 150-pixel
    // margin before the grid and 250 after it.
    const std::vector<int> widths(static_cast<size_t>(t.cols), 300),
        heights(static_cast<size_t>(t.rows), 110);
    // When rules is false the grid goes onto this throwaway page, so the cell boxes still come
    // back but only the text lands on the real page.
    Page scratch(page.width(), page.height(), page.dpi());
    auto cells = (rules ? page : scratch).ruled_table(150, 150, widths, heights, kRule, t.merge);
    size_t k = 0;
    for (const auto& row : cells)
        for (const Box& cell : row)
            page.text(cell.left + 30, cell.top + 70, kWords[k++ % std::size(kWords)], Style());
    return cells;
}

// Counts ink pixels inside the box with both edges included.
int InkIn(const kvtest::Image& img, const Box& b) {
    int n = 0;
    for (int y = b.top; y <= b.bottom; ++y)
        for (int x = b.left; x <= b.right; ++x) n += img.ink(x, y);
    return n;
}

class RenderedTable : public ::testing::TestWithParam<Table> {};

TEST_P(RenderedTable, RulingsGiveTheGridAndAreErased) {
    const Table& t = GetParam();
    Page page(150 + 300 * t.cols + 250, 150 + 110 * t.rows + 250);
    const auto truth = Render(page, t, true);
    // Rotation happens after Render, so truth holds the level boxes; that is why the edge
    // positions are compared only when degrees is 0.
    if (t.degrees != 0.0) page.rotate(t.degrees);
    kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    // Ink of the whole page before analysis; together with the per-line totals it gives how much
    // ink the rules hold.
    const int total = InkIn(img, Box{0, 0, img.width - 1, img.height - 1});
    // The text's own boxes (rotated with the page).
    std::vector<int> inside;
    int insideTotal = 0;
    // Ink inside each text line's box is recorded now, because FormAnalyze works on img.data and
    // the checks after it expect the rulings to be erased from that same buffer.
    for (const auto& line : page.lines()) insideTotal += inside.emplace_back(InkIn(img, line.box));

    FormTable* table = nullptr;
    ASSERT_NE(FormAnalyze(img.data.data(), img.width, img.height, 300, &table), 0);
    EXPECT_EQ(table->rows, t.rows);
    EXPECT_EQ(table->columns, t.cols);
    ASSERT_EQ(table->rows, static_cast<int>(truth.size()));
    for (int r = 0; r < table->rows; ++r) {
        ASSERT_EQ(table->cellsPerRow[r], static_cast<int>(truth[r].size())) << "row " << r;
        for (int i = 0; i < table->cellsPerRow[r]; ++i) {
            const FormCell& c = table->rowCells[r][i];
            const Box& b = truth[r][static_cast<size_t>(i)];
            // A merged cell must span as many grid columns as its box covers in 300-pixel steps.
            EXPECT_EQ(c.colEnd - c.colStart, (b.width() + kRule) / 300)
                << "row " << r << " cell " << i;
            EXPECT_EQ(c.startsHere, 1);
            // Every cell is ruled on all four sides, so all four border flags must be set.
            EXPECT_EQ(c.leftFlag + c.topFlag + c.rightFlag + c.bottomFlag, 4);
            if (t.degrees == 0.0) {
                EXPECT_NEAR(c.left, b.left, 2);
                EXPECT_NEAR(c.right, b.right, 2);
                EXPECT_NEAR(c.top, b.top, 2);
                EXPECT_NEAR(c.bottom, b.bottom, 2);
            }
        }
    }
    FormFreeTable(&table);
    // Text inside the cells is kept; the rules are gone.
    for (size_t i = 0; i < page.lines().size(); ++i)
        EXPECT_EQ(InkIn(img, page.lines()[i].box), inside[i]) << "text line " << i;
    // Ink left outside the text boxes after analysis, which is what remains of the rules.
    const int left = InkIn(img, Box{0, 0, img.width - 1, img.height - 1}) - insideTotal;
    // At most one percent of the original non-text ink may remain.
    EXPECT_LT(left, (total - insideTotal) / 100) << "rule ink left " << left;
}

// The test suffix is the case name; two cases carry a merged header span, and two are rotated in
// opposite directions.
INSTANTIATE_TEST_SUITE_P(Grids, RenderedTable,
                         ::testing::Values(Table{"3x3", 3, 3, {}, 0.0},
                                           Table{"5x4_header", 5, 4, {{0, 0, 3}}, 0.0},
                                           Table{"10x6", 10, 6, {}, 0.0},
                                           Table{"10x6_skewed", 10, 6, {}, 1.5},
                                           Table{"5x4_header_skewed", 5, 4, {{0, 1, 3}}, -1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same tables drawn with only their text must give the same row and column counts through the
// fallback.
TEST(RenderedTable, WithAndWithoutRulingsAgree) {
    for (const Table& t : {Table{"3x3", 3, 3, {}, 0.0}, Table{"5x4", 5, 4, {}, 0.0},
                           Table{"10x6", 10, 6, {}, 0.0}}) {
        for (bool rules : {true, false}) {
            Page page(150 + 300 * t.cols + 250, 150 + 110 * t.rows + 250);
            Render(page, t, rules);
            kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
            FormTable* table = nullptr;
            ASSERT_NE(FormAnalyze(img.data.data(), img.width, img.height, 300, &table), 0)
                << t.name << " rules " << rules;
            EXPECT_EQ(table->rows, t.rows) << t.name << " rules " << rules;
            EXPECT_EQ(table->columns, t.cols) << t.name << " rules " << rules;
            FormFreeTable(&table);
        }
    }
}

TEST(RenderedSkew, DetectSkewMeasuresARotatedRule) {
    for (double degrees : {1.5, -1.5}) {
        Page page(1800, 800);
        page.rule(150, 400, 1650, 400, kRule);
        page.rotate(degrees);
        kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
        int32_t run = 0, rise = 0;
        ASSERT_EQ(FormDetectSkew(img.data.data(), img.width, img.height, 300, &run, &rise), 1);
        // A rule rotated by this angle should rise run times its tangent over a run of run pixels;
        // a tolerance of 2 pixels is allowed.
        const double t = std::tan(degrees * M_PI / 180.0);
        EXPECT_NEAR(rise, run * t, 2.0) << degrees << ": run " << run << " rise " << rise;
    }
    Page level(1800, 800);
    level.rule(150, 400, 1650, 400, kRule);
    kvtest::Image img = level.to_image(kvtest::PixelFormat::Bit1);
    int32_t run = 0, rise = 0;
    // A level rule must report no skew.
    EXPECT_EQ(FormDetectSkew(img.data.data(), img.width, img.height, 300, &run, &rise), 0);
}

}  // namespace
