// Reading a 1-bit page (rows of (width+7)/8 bytes, MSB leftmost, 1 = ink)
// and the context's region lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/recog_context.h"

inline size_t RowBytesOf(int32_t width) { return (static_cast<size_t>(width) + 7) / 8; }

inline bool HasPage(const RecogContext* c) {
    return c->bits != nullptr && c->width > 0 && c->height > 0;
}

inline bool InkAt(const uint8_t* bits, int32_t width, int32_t x, int32_t y) {
    return (bits[static_cast<size_t>(y) * RowBytesOf(width) + (x >> 3)] >> (7 - (x & 7))) & 1;
}

inline void SetInk(uint8_t* bits, int32_t width, int32_t x, int32_t y) {
    bits[static_cast<size_t>(y) * RowBytesOf(width) + (x >> 3)] |=
        static_cast<uint8_t>(0x80u >> (x & 7));
}

// The link past a region list's last region.
inline SegRegion** TailOf(SegRegion** head) {
    while (*head != nullptr) head = &(*head)->next;
    return head;
}
