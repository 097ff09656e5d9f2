// Lists set in two columns (labels, and their entries from one tab stop)
// joined into one block read row by row, on block records as the line
// grouping hands them over, and the layouts that must stay apart.
#include <gtest/gtest.h>

#include <vector>

#include "analysis.h"
#include "pageseg.h"

namespace {

using pageseg::Block;
using pageseg::Rect;

constexpr int kX = 20;      // text height
constexpr int kPitch = 50;  // line pitch

// A block of `n` lines from row `first`, from x = left, each `widths[i % size]` wide.
Block Lines(int left, int first, int n, const std::vector<int>& widths) {
    Block b;
    b.type = SEG_HORIZONTAL;
    b.size = kX;
    b.box = Rect{left, first * kPitch, left, first * kPitch};
    for (int i = 0; i < n; ++i) {
        const int w = widths[size_t(i) % widths.size()];
        const Rect line{left, (first + i) * kPitch, left + w - 1, (first + i) * kPitch + 30};
        b.line_boxes.push_back(line);
        b.box = pageseg::Union(b.box, line);
    }
    b.lines = n;
    return b;
}

}  // namespace

TEST(JoinListColumns, LabelsAndEntriesAtATabStopBecomeOneBlock) {
    const std::vector<int> labels = {150, 160, 210, 180}, entries = {700, 380, 560};
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::vector<Rect> obstacles;
        size_t blocksAfter;
    } cases[] = {
        // The entries' column split where a line ran short, as a gutter's
        // blocks often are: both pieces go with the labels.
        {"labels beside two blocks of entries",
         {Lines(100, 0, 8, labels), Lines(330, 0, 5, entries), Lines(330, 5, 3, entries)},
         {},
         1},
        {"a rule between the columns",
         {Lines(100, 0, 8, labels), Lines(330, 0, 8, entries)},
         {Rect{318, 0, 320, 400}},
         2},
        // Names as labels, their entries from a tab stop well to the right.
        {"wide labels, entries far right",
         {Lines(100, 0, 8, {180, 272, 230}), Lines(460, 0, 8, entries)},
         {},
         1},
        {"labels column too wide", {Lines(100, 0, 8, {320}), Lines(450, 0, 8, entries)}, {}, 2},
        {"entries too far right", {Lines(100, 0, 8, labels), Lines(420, 0, 8, entries)}, {}, 2},
        // A note in the margin beside a paragraph: the paragraph's lines
        // mostly have no label beside them.
        {"paragraph beside a few labels",
         {Lines(100, 0, 3, labels), Lines(330, 0, 10, entries)},
         {},
         2},
        {"labels mostly without entries",
         {Lines(100, 0, 8, labels), Lines(330, 0, 3, entries)},
         {},
         2},
        {"another block inside the list",
         {Lines(100, 0, 8, labels), Lines(330, 0, 8, entries), Lines(800, 1, 1, {60})},
         {},
         3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Block> before = c.blocks;
        pageseg::JoinListColumns(&c.blocks, c.obstacles, kX);
        ASSERT_EQ(c.blocks.size(), c.blocksAfter);
        if (c.blocksAfter != 1) continue;
        const Block& list = c.blocks[0];
        EXPECT_EQ(list.box.left, before[0].box.left);
        EXPECT_EQ(list.box.top, before[0].box.top);
        EXPECT_EQ(list.box.right, before[1].box.right);
        EXPECT_EQ(list.box.bottom, before[0].box.bottom);
        // One line a row, label and entry together.
        ASSERT_EQ(list.lines, 8);
        ASSERT_EQ(list.line_boxes.size(), 8u);
        for (const Rect& r : list.line_boxes) {
            EXPECT_EQ(r.left, 100);
            EXPECT_GE(r.right, 330);
        }
    }
}
