// Stands in for glyphcore's region recogniser while glyphcore does not export
// it: every region comes back without text, so the rest of the SDK front runs.
#include "pipeline/engine_calls.h"

namespace {
constexpr int kNoRecogniser = -1100;
}

extern "C" int OcrRecognizeRegion(OcrEngine*, const uint8_t*, int, int, int, OcrRegion, int,
                                  OcrBlock** block, int* orientation, OcrProgressCallback) {
    if (block != nullptr) *block = nullptr;
    if (orientation != nullptr) *orientation = 0;
    return kNoRecogniser;
}
