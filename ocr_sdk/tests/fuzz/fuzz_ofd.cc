// QXOCR_RecognizeOFD over arbitrary bytes.
#include "fuzz/fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzDocument(data, size, ".ofd", QXOCR_RecognizeOFD);
}
