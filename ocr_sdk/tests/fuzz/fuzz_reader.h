// Shared body of the reader fuzz targets: the readers take a path, so each
// input goes to a file with the reader's extension in a temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/image_files.h"
#include "kvtest/environment.h"

namespace fuzzing {

using Reader = int (*)(uint8_t**, int*, int*, int*, int*, const char*, const ImageLimits&);

inline int RunReader(const uint8_t* data, size_t size, const char* extension, Reader reader) {
    static const kvtest::TempDir scratch("tolvern-fuzz");
    if (scratch.path().empty()) std::abort();
    const std::string name = scratch.file(std::string("input") + extension);
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    // Enough for any corpus page while keeping a hostile header's claimed
    // size from pushing the fuzzer past its memory limit.
    ImageLimits limits;
    limits.maxPixels = 4u << 20;
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, kind = 1, dpi = 0;
    reader(&pixels, &width, &height, &kind, &dpi, name.c_str(), limits);
    std::free(pixels);
    return 0;
}

}  // namespace fuzzing
