// Slanted (italic) words: the lean of a word image measured from its strokes,
// and the image sheared upright so that the upright templates can read it.
#pragma once

#include <cstdint>
#include <vector>

namespace glyphcore {

// The lean of a packed word image (width x height) as columns per row of
// height, positive when the tops of the strokes stand right of their feet;
// 0 for an upright word or one too small to tell.
double WordSlant(const uint8_t* bits, int width, int height);

// Columns first..last of a line strip as pieces of words that lean alike:
// word runs (parted by a word space of blank columns) measured one by one,
// neighbours of one kind joined. A leaning piece carries its slant, an
// upright one 0; pieces cover first..last in order. A range with no leaning
// word is one upright piece.
struct SlantPiece {
    int16_t first, last;
    double slant;
};
std::vector<SlantPiece> SlantPieces(const uint8_t* strip, int stripWidth, int stripHeight,
                                    int first, int last);

// A packed copy of the image sheared by `slant` about its bottom row, so that
// a word leaning by that much stands upright: row y moves left by
// round((height - 1 - y) * slant) columns, and every row then right by *shift
// so that none leaves the image. *outWidth is a multiple of 8. Null when out
// of memory; the caller frees the copy with std::free.
uint8_t* ShearWordImage(const uint8_t* bits, int width, int height, double slant, int* outWidth,
                        int* shift);

// The columns to add to a sheared image's column at row y to come back to the
// original image (the inverse of the shear at that row).
int UnshearOffset(int y, int height, double slant, int shift);

}  // namespace glyphcore
