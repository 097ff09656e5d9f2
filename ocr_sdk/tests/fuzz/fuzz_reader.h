// Shared body of the reader fuzz targets: the readers take a path, so each
// input goes to a fresh temporary file with the reader's extension.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/image_files.h"

namespace fuzzing {

using Reader = int (*)(uint8_t**, int*, int*, int*, int*, const char*, const ImageLimits&);

inline int RunReader(const uint8_t* data, size_t size, const char* extension, Reader reader) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvern-fuzz-XXXXXX" + extension;
    const int fd =
        mkstemps(name.data(), static_cast<int>(std::char_traits<char>::length(extension)));
    if (fd < 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
    // Enough for any corpus page while keeping a hostile header's claimed
    // size from pushing the fuzzer past its memory limit.
    ImageLimits limits;
    limits.maxPixels = 4u << 20;
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, kind = 1, dpi = 0;
    reader(&pixels, &width, &height, &kind, &dpi, name.c_str(), limits);
    std::free(pixels);
    unlink(name.c_str());
    return 0;
}

}  // namespace fuzzing
