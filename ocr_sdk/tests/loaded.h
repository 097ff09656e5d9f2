// Calls LoadImageFile and keeps what it hands back.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "image/image_files.h"

namespace imgtest {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<uint8_t, FreeDeleter>;

struct Loaded {
    int code = 0;
    Pixels pixels;
    int width = -1, height = -1, kind = -7, dpi = -1;
    const uint8_t* px() const { return pixels.get(); }
};

inline Loaded Load(const std::string& path, const ImageLimits& limits = {}) {
    Loaded r;
    uint8_t* p = reinterpret_cast<uint8_t*>(&r);  // not null, so the reset shows
    r.code = LoadImageFile(&p, &r.width, &r.height, &r.kind, &r.dpi, path.c_str(), limits);
    r.pixels.reset(p);
    return r;
}

}  // namespace imgtest
