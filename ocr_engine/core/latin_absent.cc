// Stand-in for the Latin recogniser's state while its language databases are
// not part of the build: every database is missing.
#include "glyphcore.h"
#include "latin_services.h"

int CreateLatinState(LatinState** state, int, int, int, int count) {
    if (state != nullptr) *state = nullptr;
    if (count >= 3) return OCR_ERR_ARGUMENT;
    return OCR_ERR_NO_RECOGNISER;
}

void DestroyLatinState(LatinState*) {}
