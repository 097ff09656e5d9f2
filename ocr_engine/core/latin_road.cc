// The core's road to the Latin recogniser. The Latin line recogniser is not
// part of the build yet, so the road answers as the engine does for a Latin
// code without its recogniser: -1007, nothing read.
#include "glyphcore.h"
#include "latin_records.h"

namespace glyphcore {

int RunLatinTask(OcrEngine*, const uint8_t*, int, int, LineBox*, int, LatinRegion** out) {
    if (out != nullptr) *out = nullptr;
    return OCR_ERR_NO_RECOGNISER;
}

void ReleaseLatinRegions(LatinRegion*) {}

}  // namespace glyphcore
