// QXOCR_RecognizePDF over arbitrary bytes.
#include "fuzz/fuzz_document.h"

// poppler's text rendering fills fontconfig's caches, which live until exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzDocument(data, size, ".pdf", QXOCR_RecognizePDF);
}
