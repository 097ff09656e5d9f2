// BMP files from packed DIBs and from top-down pixel rows.
//
// Method: the file header is 14 bytes ('BM', file size, two reserved words,
// offset of the pixels); a DIB's pixels follow its BITMAPINFOHEADER and
// palette. Every size goes through checked arithmetic, so a DIB whose header
// claims more than the handle holds is refused instead of read past its end.
#include "bmp_file.h"

#include <cstring>
#include <limits>

#include "win32/dib.h"

namespace twain_scan {

namespace {

// The 'BM' signature, the 32-bit file size, two reserved 16-bit words, and the 32-bit pixel
// offset.
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kRowAlignment = 4;
// Used to turn dots per inch into the pixels per metre of the header.
constexpr double kMetresPerInch = 0.0254;

// BMP fields are little-endian; these read and write them byte by byte, whatever the host's byte
// order.
uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// a * b + c within 32 bits (a BMP's sizes are 32-bit fields).
uint32_t checked(uint64_t a, uint64_t b, uint64_t c = 0) {
    // The division test keeps a * b from overflowing even in 64 bits. For example, checked(101,
    // 24, 31) gives 2455.
    const uint64_t max = std::numeric_limits<uint32_t>::max();
    if (b != 0 && a > max / b) throw image_error("image too large for a BMP file");
    const uint64_t r = a * b;
    if (r > max - c) throw image_error("image too large for a BMP file");
    return static_cast<uint32_t>(r + c);
}

// Rounds the row's bits up to a multiple of 32 and returns bytes. Width 101 at 24 bits gives (2424
// + 31) / 32 = 76 words, or 304 bytes, against 303 packed.
uint32_t padded_row(uint64_t width, uint64_t bits) {
    const uint32_t row_bits = checked(width, bits, kRowAlignment * 8 - 1);
    return row_bits / (kRowAlignment * 8) * kRowAlignment;
}

// Holds the 14-byte file header followed by dib_size zeroed bytes; the reserved words stay zero,
// and the pixel offset counts from the start of the file.
std::vector<uint8_t> with_file_header(uint32_t pixel_offset, uint32_t dib_size) {
    std::vector<uint8_t> out(checked(1, dib_size, kFileHeaderSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(&out[2], static_cast<uint32_t>(out.size()));
    put32(&out[10], checked(1, pixel_offset, kFileHeaderSize));
    return out;
}

}  // namespace

std::vector<uint8_t> bmp_from_packed_dib(const uint8_t* dib, size_t dib_size) {
    if (!dib || dib_size < kInfoHeaderSize)
        throw image_error("native image shorter than its header");
    const uint32_t header = get32(dib);
    const int32_t width = static_cast<int32_t>(get32(dib + 4));
    const int32_t height = static_cast<int32_t>(get32(dib + 8));
    const uint16_t bits = get16(dib + 14);
    const uint32_t compression = get32(dib + 16);
    const uint32_t size_image = get32(dib + 20);
    const uint32_t colours_used = get32(dib + 32);
    // The stated header size must lie within the handle; otherwise the palette and pixel offsets
    // built on it would start outside it.
    if (header < kInfoHeaderSize || header > dib_size)
        throw image_error("native image with a bad header size");
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min() || bits == 0 ||
        bits > 32)
        throw image_error("native image with bad dimensions");
    // With colours_used at 0, images of 8 bits or fewer carry 2^bits entries: an 8-bit DIB gets
    // 256 entries of 4 bytes, so its pixels start at 40 + 1024 = 1064.
    const uint32_t palette = colours_used != 0 ? colours_used : bits <= 8 ? 1u << bits : 0u;
    const uint32_t pixel_offset = checked(palette, 4, header);
    // A negative height (rows stored top-down) still gives its magnitude as the row count.
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -int64_t{height} : int64_t{height});
    // Uncompressed rows are padded to 4 bytes; a compressed DIB states its size.
    const uint32_t pixels =
        compression == 0 ? checked(padded_row(uint32_t(width), bits), rows) : size_image;
    // Header, palette and pixels together must fit in the handle; only these bytes are copied, so
    // anything after them is left out.
    const uint32_t needed = checked(1, pixels, pixel_offset);
    if (needed > dib_size) throw image_error("native image shorter than its header says");
    std::vector<uint8_t> out = with_file_header(pixel_offset, needed);
    std::memcpy(out.data() + kFileHeaderSize, dib, needed);
    return out;
}

// Accepts only 1, 8 or 24 bits, and requires at least bytes_per_row × height bytes of input.
std::vector<uint8_t> bmp_from_rows(const pixel_rows& rows) {
    const int bits = rows.bits_per_pixel;
    if (bits != 1 && bits != 8 && bits != 24)
        throw image_error("pixels of " + std::to_string(bits) + " bits are not written");
    if (rows.width <= 0 || rows.height <= 0) throw image_error("image without pixels");
    // Bytes a row needs unpadded, rounded up: 10 pixels at 1 bit give (10 + 7) / 8 = 2.
    const uint32_t packed = checked(uint32_t(rows.width), uint32_t(bits), 7) / 8;
    if (rows.bytes_per_row < packed) throw image_error("rows shorter than the image width");
    if (checked(rows.bytes_per_row, uint32_t(rows.height)) > rows.bytes.size())
        throw image_error("fewer rows than the image height");
    const uint32_t palette = win32::dib_palette_entries(bits);
    const uint32_t stride = padded_row(uint32_t(rows.width), uint32_t(bits));
    const uint32_t image_size = checked(stride, uint32_t(rows.height));
    const uint32_t pixel_offset = checked(palette, 4, kInfoHeaderSize);
    std::vector<uint8_t> out = with_file_header(pixel_offset, checked(1, image_size, pixel_offset));
    uint8_t* info = out.data() + kFileHeaderSize;
    // Rounded to the nearest whole number: 300 dpi gives 300 / 0.0254 ≈ 11811.02, so 11811; an
    // unknown dpi writes 0.
    const uint32_t ppm = rows.dpi > 0 ? static_cast<uint32_t>(rows.dpi / kMetresPerInch + 0.5) : 0;
    // Gets the area right after the file header, sized for the header, palette and padded rows,
    // together with the caller's row stride.
    win32::write_dib(info, rows.width, rows.height, bits, ppm, rows.bytes.data(),
                     rows.bytes_per_row);
    return out;
}

}  // namespace twain_scan
