// A packed 1-bit test image (1 = ink, most significant bit first, rows of
// whole bytes) drawn pixel by pixel or with filled rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace latin_test {

struct PackedBits {
    int w, h, stride;
    std::vector<uint8_t> bits;
    PackedBits(int width, int height)
        : w(width),
          h(height),
          stride((width + 7) / 8),
          bits(static_cast<size_t>(stride) * height) {}
    void Set(int x, int y) {
        bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    // Inks the rectangle (x0, y0)..(x1, y1), corners included.
    void Fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Set(x, y);
    }
    bool At(int x, int y) const {
        return (bits[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
    }
};

}  // namespace latin_test
