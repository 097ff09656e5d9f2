// The image a Latin fuzz input describes: its size and flags from a short
// header, then packed 1-bit rows, the input's remaining bytes repeated when
// short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "glyphcore_latin/lines/strip.h"

namespace latin_fuzz {

// `bytes` bytes cycling through data[header..size); size > header.
inline std::vector<uint8_t> RepeatedRows(const uint8_t* data, size_t size, size_t header,
                                         size_t bytes, size_t spare = 0) {
    std::vector<uint8_t> image(bytes + spare);
    for (size_t i = 0; i < bytes; ++i) image[i] = data[header + i % (size - header)];
    return image;
}

// A page of up to kMaxSide pixels a side: two bytes (little-endian) of width,
// two of height, a byte of flags whose bit 1 puts the search box 40 pixels
// beyond the page on every side.
struct Page {
    static constexpr int kMaxSide = 1200;
    static constexpr size_t kHeader = 5;
    static constexpr int kSlack = 40;

    int width = 0, height = 0;
    uint8_t flags = 0;
    std::vector<uint8_t> image;
    glyphcore::LineBox box{};

    // False when the input is too short to hold a row byte.
    bool Read(const uint8_t* data, size_t size) {
        if (size < kHeader + 1) return false;
        width = 1 + (data[0] | data[1] << 8) % kMaxSide;
        height = 1 + (data[2] | data[3] << 8) % kMaxSide;
        flags = data[4];
        image = RepeatedRows(data, size, kHeader,
                             static_cast<size_t>(glyphcore::PackedStride(width)) * height);
        const int slack = (flags & 1) ? kSlack : 0;
        box = {static_cast<int16_t>(-slack), static_cast<int16_t>(height - 1 + slack),
               static_cast<int16_t>(-slack), static_cast<int16_t>(width - 1 + slack), nullptr};
        return true;
    }
};

}  // namespace latin_fuzz
