// Engine handle life and the exports that create, configure and free.
#include "engine.h"

#include <cstdlib>
#include <new>

#include "latin_services.h"

namespace glyphcore {
namespace {

// SetKinds looks for OCR_KINDS_END only among the first three entries, so a list holds at most two
// kinds; a list whose first three entries lack the terminator is rejected with OCR_ERR_KINDS.
constexpr int kMaxKindEntries = 3;  // two codes and the -1 that ends them

bool IsChineseKind(int k) { return k == OCR_KIND_CHINESE_GB || k == OCR_KIND_CHINESE_BIG5; }

// Drops every view of the Chinese model but leaves modelBound alone; ReleaseEngineState clears
// that flag itself.
void ClearChineseModel(OcrEngine& e) {
    e.chineseModel = nullptr;
    e.prototypeClasses = nullptr;
    e.projection = nullptr;
    e.bigramFirst = nullptr;
    e.bigramNext = nullptr;
    e.prototypes = nullptr;
    e.clusterCentres = nullptr;
    e.symbolPrototypes = nullptr;
    e.secondaryA = SecondaryModel{};
}

// Makes `code` the engine's Latin language: a new state replaces the held one
// only once it exists, so a failure leaves the earlier choice in force.
int ReplaceLatinState(OcrEngine& e, int code, const LatinStateApi& latin) {
    // English is created with a count of 0, any other Latin code with a count of 1; the two extra
    // code slots are always 0.
    LatinState* fresh = nullptr;
    const int count = code == OCR_LATIN_ENGLISH ? 0 : 1;
    const int rc = latin.create(&fresh, code, 0, 0, count);
    if (rc != 0) {
        // A state the failed create call may have left behind is destroyed here, so nothing leaks
        // and the engine keeps its old state.
        if (fresh != nullptr) latin.destroy(fresh);
        return rc;
    }
    // The old state is destroyed only after the new one exists, which keeps the engine usable when
    // create fails.
    if (e.latinState != nullptr) latin.destroy(e.latinState);
    e.latinState = fresh;
    e.latinCode = code;
    return OCR_OK;
}

void ReleaseLatinState(OcrEngine& e, const LatinStateApi& latin) {
    if (e.latinState != nullptr) latin.destroy(e.latinState);
    e.latinState = nullptr;
    // Resetting the code to 0 makes a later SetKinds with the same code build a fresh state
    // instead of taking the early return.
    e.latinCode = 0;
}

}  // namespace

const LatinStateApi& DefaultLatinStateApi() {
    // Built once on first use and shared by the OcrSetKinds and OcrDestroy calls that follow.
    static const LatinStateApi api{&CreateLatinState, &DestroyLatinState};
    return api;
}

// Copies the compiled-in model's table pointers into the engine and marks it bound; from then on
// SetKinds only changes chineseKind and never reattaches.
void AttachChineseModel(OcrEngine& e) {
    const ChineseModel& m = BuiltinChineseModel();
    e.chineseModel = &m;
    e.prototypeClasses = m.classMap;
    e.projection = m.projection;
    e.bigramFirst = m.bigramFirst;
    e.bigramNext = m.bigramNext;
    e.prototypes = m.prototypes;
    e.clusterCentres = m.centres;
    e.symbolPrototypes = m.symbolPrototypes;
    e.secondaryA = m.secondaryA;
    e.modelBound = 1;
}

// Example: {GB, 101, END} gives entries 2, chinese GB and Latin 101, in either order; {END} gives
// entries 0, so both stay 0; two Chinese kinds or two Latin codes are rejected. When neither of
// the two is Chinese, `chinese` gets the second entry, which the IsChineseKind checks below then
// ignore.
int SetKinds(OcrEngine& e, const int* kinds, const LatinStateApi& latin) {
    if (kinds == nullptr) return OCR_ERR_ARGUMENT;
    int entries = -1;
    for (int i = 0; i < kMaxKindEntries; ++i) {
        if (kinds[i] == OCR_KINDS_END) {
            entries = i;
            break;
        }
    }
    if (entries < 0) return OCR_ERR_KINDS;

    int chinese = 0;
    int latinCode = 0;
    if (entries == 2) {
        const int a = kinds[0], b = kinds[1];
        if ((IsChineseKind(a) && IsChineseKind(b)) || (IsLatinCode(a) && IsLatinCode(b))) {
            return OCR_ERR_KINDS;
        }
        if (IsChineseKind(a)) {
            chinese = a;
            latinCode = b;
        } else {
            chinese = b;
            latinCode = a;
        }
    } else if (entries == 1) {
        if (IsChineseKind(kinds[0])) {
            chinese = kinds[0];
        } else {
            latinCode = kinds[0];
        }
    }

    if (e.modelBound != 0) {
        // The model stays bound; the Latin state follows the new list so that
        // the recognisers never see a Latin code without its state.
        e.chineseKind = IsChineseKind(chinese) ? chinese : 0;
        // Same Latin code as before with its state present, or no Latin code before or now:
        // nothing else to change.
        if (latinCode == e.latinCode && (latinCode == 0 || e.latinState != nullptr)) {
            return OCR_OK;
        }
        if (latinCode == 0) {
            ReleaseLatinState(e, latin);
            return OCR_OK;
        }
        if (!IsLatinCode(latinCode)) return OCR_ERR_KINDS;
        return ReplaceLatinState(e, latinCode, latin);
    }

    // Unbound engine: the model is attached only when the list names a Chinese kind.
    if (IsChineseKind(chinese)) {
        AttachChineseModel(e);
        e.chineseKind = chinese;
    }
    // A list naming no Latin code returns here while the engine has none either, so a Chinese-only
    // list passes without the IsLatinCode check.
    if (latinCode == e.latinCode) return OCR_OK;
    if (!IsLatinCode(latinCode)) return OCR_ERR_KINDS;
    return ReplaceLatinState(e, latinCode, latin);
}

void ReleaseEngineState(OcrEngine& e, const LatinStateApi& latin) {
    // Views, flags, the Latin state and both callbacks are all reset, leaving the handle as
    // OcrCreate made it apart from regionPage.
    ClearChineseModel(e);
    e.modelBound = 0;
    e.chineseKind = 0;
    ReleaseLatinState(e, latin);
    e.cancel = nullptr;
    e.progress = nullptr;
}

}  // namespace glyphcore

extern "C" {

GLYPHCORE_API int OcrCreate(OcrEngine** engine, OcrCancelCallback cancel) {
    if (engine == nullptr) return OCR_ERR_ARGUMENT;
    *engine = nullptr;
    OcrEngine* e = new (std::nothrow) OcrEngine;
    if (e == nullptr) return OCR_ERR_MEMORY;
    e->cancel = cancel;
    *engine = e;
    return OCR_OK;
}

GLYPHCORE_API int OcrSetKinds(OcrEngine* engine, const int* kinds) {
    if (engine == nullptr) return OCR_ERR_ENGINE;
    try {
        // Exceptions are turned into result codes here so none crosses the C boundary.
        return glyphcore::SetKinds(*engine, kinds, glyphcore::DefaultLatinStateApi());
    } catch (const std::bad_alloc&) {
        return OCR_ERR_MEMORY;
    } catch (...) {
        return OCR_ERR_ENGINE;
    }
}

GLYPHCORE_API void OcrDestroy(OcrEngine* engine) {
    if (engine == nullptr) return;
    // Any exception during release is swallowed so the delete below always runs.
    try {
        glyphcore::ReleaseEngineState(*engine, glyphcore::DefaultLatinStateApi());
    } catch (...) {
    }
    delete engine;
}

GLYPHCORE_API void OcrFree(void* buffer) { std::free(buffer); }

// Frees each line's text, scores and boxes, then the lines array and finally the block array;
// `count` must be the number of blocks handed out.
GLYPHCORE_API void OcrFreeBlocks(OcrBlock* blocks, int count) {
    if (blocks == nullptr) return;
    for (int b = 0; b < count; ++b) {
        OcrBlock& block = blocks[b];
        if (block.lines != nullptr) {
            for (int l = 0; l < block.lineCount; ++l) {
                std::free(block.lines[l].text);
                std::free(block.lines[l].scores);
                std::free(block.lines[l].boxes);
            }
            std::free(block.lines);
        }
    }
    std::free(blocks);
}

}  // extern "C"
