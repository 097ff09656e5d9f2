// Fuzz target of the JPEG reader.
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::RunReader(data, size, ".jpg", ReadJpegImage);
}
