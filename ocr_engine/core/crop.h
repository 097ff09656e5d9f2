// Cutting a rectangle out of the caller's image into the engine's 1-bit form.
#pragma once

#include <cstdint>
#include <vector>

#include "engine.h"

namespace glyphcore {

// Sizes the engine keeps in 16 bits.
constexpr int kMaxImageSide = 32767;

// Crops (left, top, right, bottom), clipped to the image, out of a kind 0/1/2
// image into a new 1-bit image (1 = ink, rows of (w+7)/8 bytes, padding bits 0)
// and applies the background mode (1 invert, 2 invert when negative).
// *out is set to null first; on success it receives a calloc'ed image the
// caller frees with free(), and *outW, *outH its size.
// Returns 0; -1005 null image or out pointers, or a clipped side under 6;
// -1001 image side under 8 or over 32767; -1004 no memory; kCancelled when the
// engine's cancel callback (engine may be null) stopped it (nothing handed out).
int CropToBinary(uint8_t** out, const OcrEngine* engine, const uint8_t* image, int width,
                 int height, int kind, int left, int top, int right, int bottom, int background,
                 uint16_t* outW, uint16_t* outH);

// Otsu's threshold over all 256 levels (0 when no split separates anything).
int HistogramThreshold(const uint32_t histogram[256]);

// Threshold of one tile of grey values (rows x cols, `stride` bytes apart),
// judged against the region's global threshold g.
int ChooseThreshold(const uint8_t* tile, int rows, int cols, int stride, int g);

// Sizes of the tiles along one side of `length` pixels: one per started 65
// pixels, at most 20, larger ones first.
std::vector<int> TileSizes(int length);

}  // namespace glyphcore
