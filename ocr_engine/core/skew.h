// Skew estimation and deskew of 1-bit pages.
#pragma once

#include <cstdint>

#include "profile_runs.h"

namespace glyphcore {

// Slopes are 2000 x tan(angle), positive when text lines descend to the right.
constexpr int kSlopeScale = 2000;

struct SkewRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

// Measures the page's slope. Writes *slope only with an estimate (6..250 in
// magnitude) or when an estimate is cleared to 0; callers set it to 0 first.
// Pages lower than 50 rows are not measured. Always returns 0.
int EstimateSkew(const uint8_t* image, int width, int height, int* slope);

// Rotates `source` (W x H) into `destination` (W2 x H2, rows (W2+7)/8 bytes,
// allocated by the caller) so that lines of slope -t/D in the source come out
// level. Returns 0, or 1 when an image is null or memory runs out (the
// destination is then all white).
int RotateBySlope(uint8_t* destination, const uint8_t* source, int W, int H, int W2, int H2, int D,
                  int t);

// Size of a page rotated by `slope` as the page-level callers compute it.
void RotatedSize(int W, int H, int slope, int* W2, int* H2);

// --- Local shear ---
// Text that lies askew in part of a page (a curled receipt, a slip laid
// crooked) is measured on its own ink and levelled by shifting each column
// up or down: the region recogniser levels a region so, and the Latin line
// finder a band whose lines run together.

// Slopes are in rows per kShearScale columns, positive when text descends to
// the right.
inline constexpr int kShearScale = 1000;

// Rows by which column offset dx (from the centre column) moves, rounded.
int ShearShift(int slope, int dx);

struct ShearSearch {
    int maxSlope;     // slopes tried: -maxSlope to maxSlope
    int step;         // in steps of this
    int gainPercent;  // the best must beat level by this much (percent)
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

// --- Steps, exposed for tests ---
SkewRect FindSkewArea(const BitImage& img);
// 0 with *slope set, or 1 without an estimate.
int SampleSlopes(const BitImage& img, const SkewRect& area, int* slope);
// 2 when the tile holds horizontal text, else 1.
int ClassifyTileLayout(const BitImage& img, const SkewRect& tile);
// 0 with *slope, or -1 when the tile gives no sample.
int ColumnTileSlope(const BitImage& img, const SkewRect& tile, int* slope);
int RowTileSlope(const BitImage& img, const SkewRect& tile, int* slope);
RunList HalfRowRuns(const BitImage& img, const SkewRect& half);
RunList HalfColumnRuns(const BitImage& img, const SkewRect& half);

}  // namespace glyphcore
