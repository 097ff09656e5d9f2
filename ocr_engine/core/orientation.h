// Orientation of regions and pages: one sample text line is recognised
// upright and, when it matches the model poorly, under trial turns.
#pragma once

#include <cstdint>

#include "engine.h"
#include "line_split.h"

namespace glyphcore {

// Orientation codes: the turn that makes the text upright.
inline constexpr int kUpright = 0;
inline constexpr int kHalfTurn = 1;
inline constexpr int kQuarterCcw = 2;
inline constexpr int kQuarterCw = 3;
// A line reads well when its mean best distance is below this.
inline constexpr int kReadsWell = 55;

// Turns a 1-bit image (1 = ink): 1 half turn, 2 a quarter turn
// counter-clockwise ((x, y) -> (y, w-1-x)), 3 clockwise ((x, y) -> (h-1-y, x)).
// *out is a new calloc'ed image. Returns 0 (any other turn: 0, no image),
// -1005 missing argument, -1004 no memory.
int RotateQuarterTurns(int turn, const uint8_t* image, int width, int height, uint8_t** out,
                       int* outWidth, int* outHeight);

// The sample line of a block's lines: the first whose thickness is closest
// to typical among the first ten (see the method note in orientation.cc).
const TextLine* ChooseSampleLine(const LineList* list);

// Region test on a 1-bit work image. On a turn, *turned (calloc'ed, the
// caller frees it) and its size are handed out with *orientation.
int DetectRegionOrientation(OcrEngine* engine, uint8_t** turned, int* orientation,
                            const uint8_t* image, int width, int height, const OcrRegion& region,
                            OcrProgressCallback progress, int* newWidth, int* newHeight);

// The box a page's orientation is sampled from: with more vertical boxes than
// horizontal ones the highest vertical box, else the widest horizontal box
// (the first of equals); the only box of a page of one.
int ChooseSampleBox(const OcrLayoutBox* boxes, int count);
// Page test on a PackedBitmap and its boxes. On a turn it hands out the turned
// page laid out again (a PackedBitmap and boxes the caller frees with free()).
int DetectPageOrientation(OcrEngine* engine, OcrLayoutBox** newBoxes, PackedBitmap** newPage,
                          int* newCount, int* orientation, const PackedBitmap* page,
                          const OcrLayoutBox* boxes, int count, OcrProgressCallback progress);

// OcrLayoutPage after its argument checks: binarise (background mode 2),
// deskew on request, lay out. Returns 0 with nothing handed out when cancelled.
int LayoutPageImage(OcrEngine* engine, const uint8_t* image, int width, int height, int kind,
                    int deskew, PackedBitmap** page, OcrLayoutBox** boxes, int* count);

// Maps a rectangle of an image turned by `turn` back into the image before the
// turn (width x height).
void UnturnRect(int turn, int width, int height, int32_t* left, int32_t* top, int32_t* right,
                int32_t* bottom);

}  // namespace glyphcore
