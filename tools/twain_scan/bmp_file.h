// BMP files from the two image forms a TWAIN transfer hands an application.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace twain_scan {

// A malformed or oversized image; the message says which.
class image_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A BMP file from a packed DIB (BITMAPINFOHEADER, palette, pixel rows), as a
// native transfer delivers it: the 14-byte file header in front of the DIB,
// which is copied unchanged. The DIB is checked against its own header
// (header size, palette, rows); `dib_size` may exceed what the DIB needs.
// Throws image_error.
std::vector<uint8_t> bmp_from_packed_dib(const uint8_t* dib, size_t dib_size);

// Rows of a memory transfer: top-down, `bytes_per_row` bytes each, pixels of
// 1 (0 black, 1 white), 8 (grey level) or 24 bits (R, G, B).
struct pixel_rows {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_pixel = 0;
    uint32_t bytes_per_row = 0;
    double dpi = 0;  // 0: no resolution recorded
    std::vector<uint8_t> bytes;
};

// A BMP file of the rows: bottom-up rows padded to 4 bytes, colour turned to
// B, G, R order, a black-to-white palette for 1 and 8 bits. Throws image_error.
std::vector<uint8_t> bmp_from_rows(const pixel_rows& rows);

}  // namespace twain_scan
