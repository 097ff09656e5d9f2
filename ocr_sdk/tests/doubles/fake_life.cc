// The engine-life double (fake_life.h).
#include "doubles/fake_life.h"

#include "glyphcore.h"

namespace fake {

// Shared static state, cleared only by assigning a fresh LifeState.
LifeState& Life() {
    static LifeState state;
    return state;
}

}  // namespace fake

struct OcrEngine {
    int unused;
};

// A nonzero createCode is returned with *engine left null, and nothing is counted as live.
extern "C" int OcrCreate(OcrEngine** engine, OcrCancelCallback) {
    *engine = nullptr;
    if (fake::Life().createCode != 0) return fake::Life().createCode;
    *engine = new OcrEngine{};
    ++fake::Life().live;
    return 0;
}

extern "C" int OcrSetKinds(OcrEngine*, const int* kinds) {
    fake::Life().kinds.clear();
    // The list must end in -1. Each call replaces the previous list.
    for (int i = 0; kinds[i] != -1; ++i) fake::Life().kinds.push_back(kinds[i]);
    return fake::Life().kindsCode;
}

extern "C" void OcrDestroy(OcrEngine* engine) {
    // Destroying null leaves the live count unchanged.
    if (engine == nullptr) return;
    delete engine;
    --fake::Life().live;
}
