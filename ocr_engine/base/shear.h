// Text that lies askew in part of a page (a curled receipt, a slip laid
// crooked), measured on its own ink and levelled by shifting each column up
// or down: the region recogniser levels a region so, and the Latin line
// finder a band whose lines run together.
#pragma once

#include <cstdint>

namespace glyphcore {

// Slopes are in rows per kShearScale columns, positive when text descends to
// the right.
inline constexpr int kShearScale = 1000;

// Rows by which column offset dx (from the centre column) moves, rounded.
int ShearShift(int slope, int dx);

struct ShearSearch {
    int maxSlope;     // slopes tried: -maxSlope to maxSlope
    int step;         // in steps of this
    int gainPercent;  // the best must beat level by this much (percent)
    int samples;      // thick pixels measured at most, evenly spread
};

// The slope along which the thick ink (ink with ink above and below, as the
// line finders' row profiles count it) of rows [top, bottom] and columns
// [left, right] of a packed 1-bit page (rows of (width+7)/8 bytes, MSB
// leftmost, 1 = ink) lines up best: the largest sum of squares of its row
// profile, taken with each column shifted by ShearShift(slope, x - centre).
// 0 when no slope beats level by the search's gain.
int BestShearSlope(const uint8_t* image, int width, int top, int bottom, int left, int right,
                   const ShearSearch& search);

// Rows added above and below a levelled copy of columns [left, right].
int ShearMargin(int slope, int left, int right);

// Writes into `out` (rows of (right-left+8)/8 bytes, bottom-top+1+2*margin
// rows, zeroed by the caller) the rectangle's ink with column x moved down by
// margin - ShearShift(slope, x - centre), centre = (left + right) / 2: ink
// along the slope comes out on one row, and row r of the copy is the page's
// row r + top - margin at the centre column.
void ShearColumnsInto(const uint8_t* image, int width, int top, int bottom, int left, int right,
                      int slope, int margin, uint8_t* out);

}  // namespace glyphcore
