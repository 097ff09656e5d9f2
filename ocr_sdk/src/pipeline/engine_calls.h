// glyphcore's region recogniser as the pipeline calls it.
#pragma once

#include <cstdint>

#include "glyphcore.h"

extern "C" {
// Recognises one rectangle of the image (kind 0: 1-bit, 0 = ink). Sets *block
// and *orientation first; on success *block is a new block freed with
// OcrFreeBlocks(block, 1). Returns 0 or a negative engine code.
int OcrRecognizeRegion(OcrEngine* engine, const uint8_t* image, int width, int height, int kind,
                       OcrRegion region, int detectOrientation, OcrBlock** block, int* orientation,
                       OcrProgressCallback progress);
}
