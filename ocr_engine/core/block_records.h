// Engine-internal block records shared by the result writers, the orientation
// tests and the line splitter.
#pragma once

#include <cstdint>

#include "glyphcore.h"

namespace glyphcore {

// One block for a result writer, which fills its OcrLine records.
struct BlockTask {
    OcrLine* lines = nullptr;                          // null until filled
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // in the 1-bit work image
    int32_t lineCount = 0;
    int32_t index = 0;  // copied to OcrBlock::index
    int32_t vertical = 0;
    int32_t singleLine = 0;
};

// The block list the Chinese result writer hands to the block driver and the
// line splitter reads.
struct BlockNode {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int16_t vertical = 0;    // bit 0: vertical text
    int16_t singleLine = 0;  // 1: the block is one line
    BlockNode* next = nullptr;
};

}  // namespace glyphcore
