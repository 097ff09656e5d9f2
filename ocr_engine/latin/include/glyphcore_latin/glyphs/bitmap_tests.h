// Tests on the pixels of a glyph box in the page image bound in the Latin
// state: a straight left stem (i rather than j), a slash-like lean (r rather
// than i), ink running on into the neighbour at the top (touching letters).
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"

namespace glyphcore {

// Copies rows top..bottom (rows: top low 16 bits, bottom high) and columns
// left..right (columns packed alike) of a width x height packed image into
// out, whole bytes from left / 8 to right / 8 (rounded down), with the bits
// outside the columns cleared; what lies outside the image comes out blank.
// Returns the bytes per output row (also when top > bottom; nothing written).
int CopyLatinBitRect(const uint8_t* image, int width, int height, int32_t rows, int32_t columns,
                     uint8_t* out);
int JoinsRightAtTop(const LatinGlyph* glyph, const LatinState* s);
// A box starting at the image's first column has nothing on its left: 0.
int JoinsLeftAtTop(const LatinState* s, int32_t leftTop, int32_t rightBottom);
int HasLeftStem(const LatinGlyph* glyph, const LatinState* s);
int LooksLikeSlash(const LatinGlyph* glyph, const LatinState* s);

}  // namespace glyphcore
