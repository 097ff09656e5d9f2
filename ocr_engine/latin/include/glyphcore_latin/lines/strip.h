// Line strips and word columns: the image of one text line (its word boxes
// plus the ascenders, descenders and bars that leave them), its split into
// word column ranges, word images cut at byte boundaries, and the small
// packed-image helpers that line finding and segmentation share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glyphcore_latin/engine/records.h"

namespace glyphcore {

// Packs a first value (low 16 bits) and a last value (high 16 bits).
inline int32_t PackPair(int first, int last) {
    return static_cast<int32_t>((static_cast<uint32_t>(last) << 16) |
                                (static_cast<uint32_t>(first) & 0xFFFFu));
}
inline int PairFirst(int32_t p) { return static_cast<int16_t>(p & 0xFFFF); }
inline int PairLast(int32_t p) { return static_cast<int16_t>(static_cast<uint32_t>(p) >> 16); }

inline int PackedStride(int width) { return (width + 7) / 8; }
inline bool PixelAt(const uint8_t* image, int stride, int x, int y) {
    return (image[static_cast<size_t>(y) * stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

// One word column range of a strip: rows 0 .. strip height - 1, columns
// first .. last.
struct WordRange {
    int16_t top, bottom, first, last;
    WordRange* next;
};
void FreeWordRanges(WordRange* ranges);

// Strip box in page coordinates.
struct StripBox {
    int16_t top, bottom, left, right;
};

// ORs rows top..bottom, columns left..right of src into dst with its top-left
// at (dstX, dstY). The caller keeps both rectangles inside their images.
void OrBitRect(const uint8_t* src, int srcStride, int top, int bottom, int left, int right,
               uint8_t* dst, int dstStride, int dstX, int dstY);
// Clears rows top..bottom, columns left..right (clipped to the image).
void ClearBitRect(uint8_t* image, int width, int height, int top, int bottom, int left, int right);
// Ink pixels per column of the rectangle into counts (right - left + 1
// entries); returns the number of columns, 0 for an empty rectangle.
int ColumnInkCounts(const uint8_t* image, int stride, int top, int bottom, int left, int right,
                    int32_t* counts);
// 1 for every column of left..right holding ink in rows top..bottom, then
// every run of 0 shorter than minRun filled with 1; out has right - left + 1
// entries.
void ColumnOccupancy(const uint8_t* image, int stride, int top, int bottom, int left, int right,
                     int minRun, uint8_t* out);
// A new zeroed image of exactly the rows and columns of the pairs, holding
// that part of the image; null when memory runs out.
uint8_t* CopyBitBox(const uint8_t* image, int width, int32_t rows, int32_t columns);

// upper[x]: the first row below the previous line's glyphs (0 without one);
// lower[x]: the last row above the provisional words of the line after
// `line` (height - 1 without one). Both have width entries.
void LineStripLimits(const LatinLine* previousLine, int16_t* upper, int16_t* lower,
                     const LatinLine* line, int height, int width);
// Builds the strip of a line from its provisional words; *stripOut is null
// when memory runs out or the line lies outside the image. Rows and columns
// are packed pairs; upper and lower limit the strokes followed out of the
// word boxes.
void CollectLatinLineStrip(const uint8_t* image, int width, int height, const LatinWord* words,
                           uint8_t** stripOut, StripBox* stripBoxOut, const int16_t* upper,
                           const int16_t* lower, int32_t lineRows, int32_t lineColumns,
                           int32_t boxRows, int32_t boxColumns);
// Accepts a rectangle below a gap when it holds a bar joining both sides;
// may raise the rectangle's bottom.
bool GapBarBelow(const uint8_t* image, int width, int height, int top, int* bottom, int left,
                 int right);
// Word column ranges of a strip, left to right; null without strip or memory.
WordRange* FindWordColumns(const uint8_t* strip, int stripWidth, int stripHeight);
int ColumnRangeInkHeight(const uint8_t* strip, int stride, const WordRange* range);
// Widens start and end to whole bytes and returns those bytes of every strip
// row with the columns outside the original range cleared; null without memory.
uint8_t* CutWordImage(int stripHeight, int16_t* end, int16_t* start, const uint8_t* strip,
                      int stripWidth);

inline constexpr int kMaxProfileCuts = 20;
// Cut columns of a one-byte-per-pixel glyph (w x r, nonzero = ink); 0 to 20.
int FindProfileCuts(int w, const uint8_t* image, int r, int* cuts);

}  // namespace glyphcore
