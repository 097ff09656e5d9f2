// Stages of the page segmentation, each on the deskewed page copy. See
// segment.cc for the order in which the driver runs them.
#pragma once

#include <algorithm>
#include <vector>

#include "bitmap.h"
#include "segment.h"

namespace pageseg {

// The smallest rectangle holding both.
inline Rect Union(const Rect& a, const Rect& b) {
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Whether the two share a pixel (edges inclusive).
inline bool Intersects(const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Typical height of a lower-case letter or of a CJK character part, in pixels:
// the most frequent component height; `fallback` when the page holds no text.
// With `dots`, round dots filled with ink (a dithered shadow, dot-matrix
// print) that outnumber letters far higher are left out; `dots_apart`, when
// given, says whether they were.
int EstimateTextHeight(const std::vector<Component>& comps, int fallback, bool dots,
                       bool* dots_apart = nullptr);

// The height of the lower-case letters where a blur ran them together into
// words: the mode `text_height` is then a word's, ascenders and all, and the
// letters' band is read off the rows of those words that cross the most
// strokes. `text_height` itself where the letters stand apart.
int LetterBandHeight(const Bitmap& page, const std::vector<Component>& comps, int text_height);

// Clears the dark scanner border: the dense cells reached from the page edge,
// in groups a dozen `text_height`s long, filling half the page, running off
// it or streaking along its edge.
// Returns the number of cleared cells.
int RemoveDarkBorder(Bitmap* page, int text_height);

// Skew of the text lines in radians (positive: lines fall to the right), from
// the alignment of the letters' bottoms; 0 when the page shows no lines.
double EstimateSkew(const std::vector<Component>& comps, int text_height);

// What the component classification finds on the deskewed page.
struct PageParts {
    int text_height = 0;
    std::vector<Rect> glyphs;  // text-like components
    // Dots too small for letters but larger than specks (a colon's), outside
    // pictures: text only where they fill a gap inside a vertical column.
    std::vector<Rect> marks;
    std::vector<Rect> pictures, tables, rules;
    // Frames round other content, set aside unless text lies in them, and
    // their sides traced in short pieces, which alone keep text lines apart.
    std::vector<Rect> frames, frame_sides;
};

PageParts ClassifyPage(const Bitmap& page, const std::vector<Component>& comps, int text_height);

struct Block {
    Rect box;
    int type = 0;  // SEG_HORIZONTAL, SEG_VERTICAL or SEG_TABLE
    int size = 0;  // typical glyph height
    int lines = 0;
    std::vector<Rect> line_boxes;  // of horizontal blocks
};

// Groups the glyphs into text lines and blocks, horizontal or vertical, and
// keeps the set-aside rectangles off every text line.
std::vector<Block> FindTextBlocks(PageParts* parts);

// Replaces the horizontal blocks that make up a table without rules (short
// lines in three or more columns, row by row on common baselines) with one
// table block, so that it is read row by row rather than column by column.
void FindUnruledTables(std::vector<Block>* blocks, int text_height, int width, int height);

// Joins a list set in two columns (labels, and entries from one tab stop)
// into one block, read row by row: a narrow block of short lines and the
// blocks just right of it whose lines stand on its lines' baselines, nearly
// all on both sides, when no other block, rule or picture stands among them.
void JoinListColumns(std::vector<Block>* blocks, const std::vector<Rect>& obstacles,
                     int text_height);

// Puts the text and table blocks in reading order: running headers first,
// then down each column and across (vertical text right to left), running
// footers last; the dominant direction before the other.
void OrderBlocks(std::vector<Block>* blocks);

}  // namespace pageseg
