// The Latin recogniser's result records as the engine core reads them, and
// the one entry through which the core's Latin road reaches the recogniser.
#pragma once

#include <cstdint>

#include "engine.h"

namespace glyphcore {

struct LineBox {
    int16_t top = 0, bottom = 0, left = 0, right = 0;
    LineBox* next = nullptr;
};

struct LatinGlyph {
    int16_t charCount = 0;
    uint16_t codes[10] = {};
    int16_t scores[10] = {};
    int16_t top = 0, bottom = 0, left = 0, right = 0;
    LatinGlyph* next = nullptr;
};

struct LatinWord {
    int16_t glyphCount = 0;
    LatinGlyph* glyphs = nullptr;
    int16_t spacesBefore = 0;
    int16_t top = 0, bottom = 0, startX = 0, endX = 0;
    LatinWord* next = nullptr;
};

struct LatinLine {
    LatinWord* words = nullptr;
    int16_t top = 0, bottom = 0, left = 0, right = 0;
    LatinLine* next = nullptr;
};

struct LatinRegion {
    int16_t lineCount = 0;
    LatinLine* lines = nullptr;
    LatinRegion* next = nullptr;
};

// Recognises one task's box with the Latin recogniser: the region road, or
// the line road for a single-line task (lineMode). *out gets the result list
// (null when nothing was read). Returns 0, or -1007 while the Latin line
// recogniser is not part of the build (nothing is read then).
int RunLatinTask(OcrEngine* engine, const uint8_t* image, int width, int height, LineBox* box,
                 int lineMode, LatinRegion** out);
// Releases a result list of RunLatinTask; accepts null.
void ReleaseLatinRegions(LatinRegion* list);

}  // namespace glyphcore
