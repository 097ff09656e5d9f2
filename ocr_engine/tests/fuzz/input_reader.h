// Reads a fuzz input front to back: bytes, then zeros once it runs out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout_fuzz {

struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    bool More() const { return pos < size; }
    int Byte() { return pos < size ? data[pos++] : 0; }
    int Word() { return Byte() << 8 | Byte(); }  // big-endian
};

}  // namespace layout_fuzz
