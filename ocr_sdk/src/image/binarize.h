// Turning 1-, 8- and 24-bit images into the SDK front's own 1-bit pages:
// rows of (width+7)/8 bytes, MSB leftmost, 1 = ink, padding bits 0.
// Output buffers are allocated with malloc and owned by the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image_types.h"

// Inclusive rectangle in image pixels.
struct PixelRect {
    int left = 0, top = 0, right = -1, bottom = -1;
};

// One global threshold per image, then the negative test (a page that looks
// like white on black is inverted). Sets *out to null and the sizes to 0 first.
// 0; -1005 null image or output, a rectangle of 5 pixels or less in either
// direction, or one not inside the image; -1001 an image under 8 pixels in
// either direction or a rectangle over 32767; -1004 out of memory. An unknown
// kind gives an empty (all background) page.
int BinarizeImage(const uint8_t* image, int width, int height, int kind, uint8_t** out,
                  int16_t* outWidth, int16_t* outHeight, const PixelRect& rect);
// BinarizeImage over the whole image; codes as BinarizeImage.
int BinarizeWhole(const uint8_t* image, int width, int height, int kind, uint8_t** out);

// A page the front reads whole: as BinarizeWhole, except that on grey and
// colour pages whose print is faint (the dark class of Otsu's split averages
// a light grey, as worn thermal print does) the thin parts of strokes that
// the global threshold drops are kept: a pixel a little lighter than the
// threshold is ink when it is clearly darker than the paper within a
// stroke's width on both sides of it, across or along the line, and on
// clean paper a paler one (up to halfway to the paper) when it lies deeper
// below that paper and the stroke runs on through it. A grainy
// page (strong scanner noise, whose paper Otsu's split would cut through) is
// averaged over 3 x 3 pixels first and read without the faint-print rule,
// which cannot tell its grain from thin strokes. Codes as BinarizeImage.
// `commonest`, when given, receives the commonest grey level of the page as
// given (of its grey plane for colour), the paper that levelling shows where
// it reaches past the page; -1 for a 1-bit page or on failure.
int BinarizePage(const uint8_t* image, int width, int height, int kind, uint8_t** out,
                 int* commonest = nullptr);

// Clears every ink pixel of a 1-bit page (rows of (width+7)/8 bytes, 1 = ink)
// that has no ink among its eight neighbours: the speckle of a 1-bit scan,
// which page segmentation takes for marks and the recogniser joins to the
// letters beside it. Null or an empty page does nothing.
void ClearLonePixels(uint8_t* bits, int width, int height);

// A threshold per tile of at most 20 x 20 tiles of about 65 pixels.
// backgroundMode 1 inverts the result, 2 applies the negative test, any other
// value leaves it. Codes as BinarizeImage; nothing is handed back on failure.
int BinarizeBlocks(const uint8_t* image, int width, int height, int kind, const PixelRect& rect,
                   int backgroundMode, uint8_t** out, int16_t* outWidth, int16_t* outHeight);

// The grey plane a colour page (R, G, B bytes, `area` pixels) is read in:
// the mean of the three bytes, or the one channel in which the page splits
// clearly further into ink and paper (blue or red ink is light in the mean
// but dark in the channel of its opposite colour). Fills `grey`; false when
// memory runs out.
bool ColourPageGrey(const uint8_t* rgb, size_t area, std::vector<uint8_t>* grey);
// ColourPageGrey into the caller's `area` bytes at `grey`, which need not be
// initialised first.
void ColourPageGreyInto(const uint8_t* rgb, size_t area, uint8_t* grey);

// Adds the count of each grey level of `count` grey bytes to `hist` (256
// entries).
void GreyHistogram(const uint8_t* grey, size_t count, uint32_t* hist);
// The commonest grey level of a 256-entry histogram, the least of equals.
uint8_t CommonestGrey(const uint32_t* hist);

// Otsu's threshold of a 256-entry histogram (0..255; 0 when nothing splits).
int OtsuThreshold(const uint32_t* histogram);
// Threshold of one tile of grey values (tileWidth x tileHeight, packed) given
// the page's global threshold; stored in *tileThreshold and returned.
int BlockOtsuThreshold(int tileWidth, int tileHeight, const uint8_t* tilePixels, int* tileThreshold,
                       int globalThreshold);

// Sizes of the tiles across an extent (also used down it): min(20, (n+64)/65)
// tiles, the first n mod count of them one pixel larger than the rest.
std::vector<int> TileSpans(int extent);
