// Device-independent bitmaps as Windows lays them out: a BITMAPINFOHEADER,
// a black-to-white grey palette for 1 and 8 bits per pixel, then the rows
// bottom-up, each padded to four bytes, colour in B, G, R order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win32 {

inline constexpr uint32_t kDibInfoHeaderBytes = 40;

// Palette entries of a DIB of `bits` per pixel: 2 for 1 bit, 256 for 8,
// none for 24.
uint32_t dib_palette_entries(int bits);

// Bytes of one stored row: (width * bits) bits rounded up to four bytes.
// The caller checks that width * bits fits its sizes.
size_t dib_stride(size_t width, size_t bits);

// Writes the info header, the palette and the rows into `dib`, which holds
// kDibInfoHeaderBytes + 4 * dib_palette_entries(bits) + dib_stride(width,
// bits) * height zeroed bytes. `rows` are top-down, `row_stride` bytes
// apart, each (width * bits + 7) / 8 bytes of pixels (R, G, B for 24 bits).
// The height is stored positive (bottom-up rows).
void write_dib(uint8_t* dib, int32_t width, int32_t height, int bits, uint32_t pixels_per_metre,
               const uint8_t* rows, size_t row_stride);

}  // namespace win32
