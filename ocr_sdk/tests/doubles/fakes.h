// Scripted stand-ins for glyphcore's region recogniser, pageseg and the
// outside writers, linked into the page and pipeline tests in their place.
// Each keeps a log of its calls and a count of what it handed out and got
// back, so tests see what the pipeline asked for and that it freed it all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "glyphcore.h"
#include "page/page_model.h"
#include "pipeline/pageseg_calls.h"

namespace fake {

// One line of a scripted result: codes with one box each.
struct LineSetup {
    std::vector<uint16_t> codes;
    std::vector<OcrCharBox> boxes;
    OcrCharBox rect;  // the line's rectangle
};

// A line of characters w x h laid out left to right from (x, y), `gap`
// pixels apart.
LineSetup TextLine(std::vector<uint16_t> codes, int x, int y, int w = 20, int h = 30, int gap = 4);

// A block allocated the way glyphcore allocates its results (freed by the
// OcrFreeBlocks double), with the region's rectangle.
OcrBlock* NewBlock(const OcrRegion& region, const std::vector<LineSetup>& lines);

struct EngineCall {
    OcrRegion region;
    int mode;
    int kind;
};

// How the recogniser double answers one call: the result code, with *block
// and *orientation already cleared. Default: an empty block (no lines).
using EngineScript =
    std::function<int(const OcrRegion&, int mode, OcrBlock** block, int* orientation)>;

// Sees the page image of each call before the script answers.
using EngineImageLook =
    std::function<void(const uint8_t* image, int width, int height, const OcrRegion&)>;

struct EngineState {
    EngineScript script;
    EngineImageLook look;
    std::vector<EngineCall> calls;
    int liveBlocks = 0;  // handed out and not yet freed
};
EngineState& Engine();

struct SegState {
    std::vector<SegRegion> regions;  // handed out as a fresh list per call; empty: null
    int calls = 0;
    int32_t dpi = 0;
    int liveRegions = 0;
};
SegState& Seg();

struct ExportCall {
    std::string path;
    int32_t code;
    int pages;
    int tableBlocks;  // table blocks the export library received
    int textBlocks;
};

struct BackendState {
    std::vector<ExportCall> exports;
    std::vector<std::string> ofdContextPaths;
    std::vector<std::string> ofdPagesPaths;
};
BackendState& Backends();

// Clears every script, log and count.
void ResetAll();

}  // namespace fake
