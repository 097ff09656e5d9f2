// The core's road to the Latin recogniser: one box per call, the result list
// released by the recogniser's own release.
#include "glyphcore.h"
#include "glyphcore_latin/engine/drivers.h"
#include "latin_records.h"

namespace glyphcore {

int RunLatinTask(OcrEngine* engine, const uint8_t* image, int width, int height, LineBox* box,
                 int lineMode, LatinRegion** out) {
    *out = nullptr;
    if (engine == nullptr || engine->latinState == nullptr) return OCR_ERR_NO_RECOGNISER;
    *out = lineMode == 1 ? RunLatinLines(engine->latinState, width, height, image, box)
                         : RunLatinRegion(engine->latinState, engine->progress, engine->cancel,
                                          image, width, height, box);
    return 0;
}

void ReleaseLatinRegions(LatinRegion* list) { FreeLatinRegions(list); }

}  // namespace glyphcore
