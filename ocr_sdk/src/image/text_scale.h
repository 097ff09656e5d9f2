// How far a page must be enlarged for its text to reach the size the
// recognisers read well, judged from the ink itself (a page's resolution tag
// is often missing or wrong), and the enlargement of its grey pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/deskew.h"

// The bounding box of every 8-connected ink component of a 1-bit page (rows
// of (width+7)/8 bytes, MSB leftmost, 1 = ink), inclusive, in no set order.
struct InkBox {
    int left, top, right, bottom;
};
std::vector<InkBox> InkComponentBoxes(const uint8_t* bits, int width, int height);

// Median height of the character-sized ink components of a 1-bit page (rows
// of (width+7)/8 bytes, MSB leftmost, 1 = ink), leaving out the falling tail
// of specks at the smallest heights; 0 when it holds too few.
int MedianGlyphHeight(const uint8_t* bits, int width, int height);
// The same from the page's InkComponentBoxes, for a caller that needs them too.
int MedianGlyphHeightOf(const std::vector<InkBox>& boxes, int height);
// How many ink components of such a page are character-sized (specks
// included).
size_t GlyphComponentCount(const uint8_t* bits, int width, int height);
// Whether GlyphComponentCount would reach `count`: the components are counted
// as they end, row by row, and the page is passed only until it does.
bool HasGlyphComponents(const uint8_t* bits, int width, int height, size_t count);

// The whole factor (1 to kMaxTextScale) that brings glyphs of the given
// median height to about the height of 10-point print at 300 dpi, and not
// much below it; 1 for 0.
int TextScaleFor(int medianGlyphHeight);
inline constexpr int kMaxTextScale = 3;
// The factor for a 1-bit page whose median glyph height is
// `medianGlyphHeight`: TextScaleFor's, but 1 when the page's commonest glyph
// height is readable as it is and its glyphs of that height are mostly bare
// stems. Worn print, its hairlines broken at the scan's threshold, falls
// into pieces that pull the median below its letters' height; enlarged, its
// letters come out too large for the recognisers and read worse.
int PageTextScale(const uint8_t* bits, int width, int height, int medianGlyphHeight);
// The commonest height of the glyphs among a page's InkComponentBoxes
// (stacked pieces joined, specks left out); 0 when it holds too few.
int CommonGlyphHeightOf(const std::vector<InkBox>& boxes, int height);
// Whether a 1-bit page's print is worn thin, from its InkComponentBoxes: at
// its commonest glyph height two letters in three or more are bare stems
// (an intact face has few: i, l and the stems of r and t), its arches and
// bowls broken off at the scan's threshold. False when it holds too few
// glyphs to say.
bool WornThinPrint(const std::vector<InkBox>& boxes, int height);

// The grey page (kind 1) or colour page (kind 2, read in its
// ColourPageGrey) enlarged `factor` times each way, one byte per pixel, each pixel a
// cubic convolution of the 4 x 4 source pixels around it (edge pixels
// repeated beyond the page). Malloc'd; null for another kind or when memory
// runs out.
uint8_t* EnlargeGreyPage(const uint8_t* pixels, int kind, int width, int height, int factor);

// The levelled page of `turn` enlarged `factor` times each way, from the grey
// or colour source as EnlargeGreyPage takes it. Each pixel is interpolated
// once, straight from the source pixels around it: enlarging the
// TurnGreyPage image instead blurs twice, and the narrow gaps of small print
// (an 'e''s eye, the space between two letters) fill with ink when binarised.
// Beyond the source, its commonest grey level (the paper): `paper` when the
// caller knows it (BinarizePage's), found here when it is -1. Malloc'd; null
// for another kind or when memory runs out.
uint8_t* EnlargeTurnedGreyPage(const uint8_t* pixels, int kind, const PageTurn& turn, int factor,
                               int paper = -1);
