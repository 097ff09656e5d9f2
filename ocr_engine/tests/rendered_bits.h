// Rendered pages as the engine core reads them, for the core's tests and
// benches (their slope is measured with MeasuredSlope, bitmap_fixture.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bit_tables.h"
#include "bitmap_fixture.h"
#include "kvtest/render.h"

namespace glyphcore::fixture {

// Rows of (width + 7) / 8 bytes, 1 = ink.
inline std::vector<uint8_t> Bits(const kvtest::Image& img) {
    const size_t bpr = static_cast<size_t>(img.width + 7) / 8;
    std::vector<uint8_t> out(bpr * static_cast<size_t>(img.height), 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.ink(x, y)) out[static_cast<size_t>(y) * bpr + x / 8] |= kBitMask[x % 8];
    return out;
}

}  // namespace glyphcore::fixture
