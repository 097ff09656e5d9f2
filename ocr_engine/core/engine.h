// The engine handle and the engine-wide internal codes.
//
// Everything handed to a caller (OcrBlock arrays with their lines, texts,
// scores and boxes; PackedBitmap; OcrLayoutBox arrays) is allocated with
// malloc/calloc, since OcrFreeBlocks and OcrFree release it with free.
#pragma once

#include <cstdint>

#include "glyphcore.h"
#include "glyphcore_chinese/model.h"

struct LatinState;

namespace glyphcore {

// Internal result: the cancel callback stopped the call. Exports answer 0.
constexpr int kCancelled = 1;

// What tells one page from another between OcrRecognizeRegion calls: the
// image's address, size and kind, and a fingerprint of rows spread over it
// (a caller may fill the same buffer with the next page).
struct RegionPage {
    const uint8_t* image = nullptr;
    int32_t width = 0, height = 0, kind = -1;
    uint64_t print = 0;

    bool operator==(const RegionPage&) const = default;
};

}  // namespace glyphcore

struct OcrEngine {
    int32_t chineseKind = 0;  // 0 none, 1 GB output, 2 BIG5 output
    int32_t latinCode = 0;    // 0 none, or 101..112
    int32_t modelBound = 0;   // 1 once the Chinese model is bound; kept until destroy
    LatinState* latinState = nullptr;

    // Read-only views of the compiled-in Chinese model; `chineseModel` holds
    // them all, as the classifiers take them.
    const glyphcore::ChineseModel* chineseModel = nullptr;
    const uint16_t* prototypeClasses = nullptr;  // 19,470 class ids
    const int16_t* projection = nullptr;         // 64 x 768 coefficients
    const int16_t* bigramFirst = nullptr;        // 32,256 entries, -1 none
    const uint16_t* bigramNext = nullptr;        // 32,256 entries, lists ended by 0xFFFF
    const uint8_t* prototypes = nullptr;         // 19,470 x 64
    const uint8_t* clusterCentres = nullptr;     // 320 x 64
    const uint8_t* symbolPrototypes = nullptr;   // 370 x 64
    glyphcore::SecondaryModel secondaryA{};      // "SCRCHAR10.db"

    // The page of the last region read: a read of the same page goes on
    // from the Latin page templates its earlier regions adapted.
    glyphcore::RegionPage regionPage{};

    OcrCancelCallback cancel = nullptr;
    OcrProgressCallback progress = nullptr;
};

namespace glyphcore {

// The Latin recogniser's state life, as OcrSetKinds uses it; replaceable so the
// choice logic can be exercised without the language databases.
struct LatinStateApi {
    int (*create)(LatinState** out, int code0, int code1, int code2, int count);
    void (*destroy)(LatinState* state);
};
const LatinStateApi& DefaultLatinStateApi();

// OcrSetKinds with an explicit Latin state API (engine not null).
int SetKinds(OcrEngine& engine, const int* kinds, const LatinStateApi& latin);
// Releases everything the engine holds, leaving it empty.
void ReleaseEngineState(OcrEngine& engine, const LatinStateApi& latin);
// Points the model references at the compiled-in Chinese model.
void AttachChineseModel(OcrEngine& engine);

// True for the recogniser codes of the Latin languages.
inline bool IsLatinCode(int k) { return k >= OCR_LATIN_ENGLISH && k <= OCR_LATIN_PINYIN; }

// Nonzero when the engine (may be null) has a cancel callback that asks to stop.
inline bool CancelRequested(const OcrEngine* engine) {
    return engine != nullptr && engine->cancel != nullptr && engine->cancel() != 0;
}

}  // namespace glyphcore
