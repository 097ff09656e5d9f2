// The Latin recogniser's result records as the engine core reads them, and
// the one entry through which the core's Latin road reaches the recogniser.
#pragma once

#include <cstdint>

#include "engine.h"
#include "glyphcore_latin/engine/records.h"

namespace glyphcore {

// Recognises one task's box with the engine's Latin state: the line road
// (RunLatinLines, no callbacks) for a single-line task (lineMode 1), else the
// region road (RunLatinRegion with the engine's progress and cancel
// callbacks). *out gets the result list, null when nothing was read or the
// call was cancelled. Returns 0, or -1007 when the engine has no Latin state.
int RunLatinTask(OcrEngine* engine, const uint8_t* image, int width, int height, LineBox* box,
                 int lineMode, LatinRegion** out);
// Releases a result list of RunLatinTask; accepts null.
void ReleaseLatinRegions(LatinRegion* list);

}  // namespace glyphcore
