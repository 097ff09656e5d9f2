/*
 * Builds a bottom-up, uncompressed DIB in memory from top-down pixel rows: info header, then a
 * grey palette for 1- and 8-bit images, then the rows. Rows are padded to 4-byte multiples.
 * dib_palette_entries and dib_stride give the sizes a caller needs to size the buffer before
 * write_dib fills it.
 */
#include "win32/dib.h"

#include <cstring>

namespace win32 {

namespace {

constexpr size_t kRowAlignment = 4;
constexpr uint32_t kPaletteEntryBytes = 4;
constexpr int kColourBits = 24;
constexpr int kBytesPerColourPixel = 3;
constexpr uint8_t kWhite = 255;

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// 1-bit images get 2 palette entries, 8-bit get 256, every other depth none.
uint32_t dib_palette_entries(int bits) { return bits == 1 ? 2 : bits == 8 ? 256 : 0; }

// Rounds the row up to whole 32-bit words: width 10 at 1 bit gives (10+31)/32*4 = 4 bytes; at 24
// bits, 30 bytes of pixels round to 32.
size_t dib_stride(size_t width, size_t bits) {
    const size_t row_bits = kRowAlignment * 8;
    return (width * bits + row_bits - 1) / row_bits * kRowAlignment;
}

void write_dib(uint8_t* dib, int32_t width, int32_t height, int bits, uint32_t pixels_per_metre,
               const uint8_t* rows, size_t row_stride) {
    const uint32_t palette = dib_palette_entries(bits);
    const size_t stride = dib_stride(static_cast<size_t>(width), static_cast<size_t>(bits));
    // Bytes of real pixel data per source row, e.g. 10 pixels at 1 bit give 2.
    const size_t packed = (static_cast<size_t>(width) * bits + 7) / 8;
    put32(dib, kDibInfoHeaderBytes);
    put32(dib + 4, static_cast<uint32_t>(width));
    put32(dib + 8, static_cast<uint32_t>(height));  // positive: bottom-up
    put16(dib + 12, 1);                             // planes
    put16(dib + 14, static_cast<uint16_t>(bits));
    put32(dib + 16, 0);  // BI_RGB
    put32(dib + 20, static_cast<uint32_t>(stride * static_cast<size_t>(height)));
    put32(dib + 24, pixels_per_metre);
    put32(dib + 28, pixels_per_metre);
    put32(dib + 32, palette);
    put32(dib + 36, 0);
    for (uint32_t i = 0; i < palette; ++i) {
        uint8_t* entry = dib + kDibInfoHeaderBytes + kPaletteEntryBytes * i;
        // Evenly spaced greys from black to white: with 2 entries, 0 and 255; with 256, entry i is
        // i. With no palette the loop does not run.
        entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i * kWhite / (palette - 1));
    }
    uint8_t* pixels = dib + kDibInfoHeaderBytes + kPaletteEntryBytes * palette;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = rows + row_stride * static_cast<size_t>(y);
        // Source row 0 lands in the last destination row, since a positive height means bottom-up.
        uint8_t* dst = pixels + stride * static_cast<size_t>(height - 1 - y);
        if (bits == kColourBits) {
            for (int32_t x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(x) * kBytesPerColourPixel;
                // The first and third byte of each 3-byte pixel swap places.
                dst[at] = src[at + 2];
                dst[at + 1] = src[at + 1];
                dst[at + 2] = src[at];
            }
        } else {
            std::memcpy(dst, src, packed);
        }
    }
}

}  // namespace win32
