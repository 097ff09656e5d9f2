// Pages turned by quarter turns, rectangles of a turned page brought back
// onto the page as it was given, and the ink that tells which way a line's
// letters stand.
#pragma once

#include <cstdint>

// The turn that makes a page upright, as glyphcore codes it.
enum class QuarterTurn {
    kHalf = 1,              // (x, y) -> (w-1-x, h-1-y)
    kCounterClockwise = 2,  // (x, y) -> (y, w-1-x), a page h wide and w high
    kClockwise = 3,         // (x, y) -> (h-1-y, x), a page h wide and w high
};

// The 1-bit page of width x height (rows of (width+7)/8 bytes) turned;
// malloc'd, null when memory runs out.
uint8_t* TurnBitPage(const uint8_t* bits, int32_t width, int32_t height, QuarterTurn turn);
// The grey page (a byte per pixel) turned; malloc'd, null when memory runs out.
uint8_t* TurnGreyPlane(const uint8_t* grey, int32_t width, int32_t height, QuarterTurn turn);
// A rectangle of the turned page on the width x height page it was turned from.
void RectBeforeTurn(QuarterTurn turn, int32_t width, int32_t height, int32_t* left, int32_t* top,
                    int32_t* right, int32_t* bottom);

// The ink of a 1-bit page of a line or two on either side of its letters'
// dense band, across the rows (`rows`, a lying line) or the columns: *before
// above it (left of it), *after below it (right of it). Latin letters reach
// out of the band mostly on their tops' side (capitals, ascenders, dots) and
// little on the other (descenders). The band is the run of rows (columns)
// holding at least half the ink of the densest ones.
void InkOffTheBand(const uint8_t* bits, int32_t width, int32_t height, bool rows, int64_t* before,
                   int64_t* after);
