// BMP files from memory-transfer rows and from native DIBs.
#include "bmp_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using twain_scan::bmp_from_packed_dib;
using twain_scan::bmp_from_rows;
using twain_scan::image_error;
using twain_scan::pixel_rows;

// Reads a little-endian 32-bit field starting at byte offset `at`, shifting in the highest byte
// first. For example, the bytes 0x36 0 0 0 give 54. b.at throws std::out_of_range when the field
// runs past the end, so a short file fails the test instead of being read past its end.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | b.at(at + i);
    return v;
}
// The same for a 16-bit field: low byte first, then the next byte shifted up by 8.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// The field offsets checked below are: 2 file size, 10 pixel offset, 14 info header size, 18
// width, 22 height, 28 bits per pixel, 34 image size, 38 horizontal pixels per metre, 46 colours
// used.
TEST(BmpFromRows, ColourRowsTurnBottomUpInBgrOrderPaddedToFourBytes) {
    pixel_rows rows;
    rows.width = 2;
    rows.height = 2;
    rows.bits_per_pixel = 24;
    rows.bytes_per_row = 8;  // 6 bytes of pixels and 2 the source padded with
    rows.dpi = 300;
    rows.bytes = {1, 2, 3, 4,  5,  6,  0xEE, 0xEE,   // top row
                  7, 8, 9, 10, 11, 12, 0xEE, 0xEE};  // bottom row
    const std::vector<uint8_t> bmp = bmp_from_rows(rows);
    // The file is a 14-byte file header, a 40-byte info header and two BMP rows of 8 bytes each (6
    // pixel bytes rounded up to a multiple of 4), with no palette.
    ASSERT_EQ(bmp.size(), 14u + 40u + 2 * 8);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(bmp, 2), bmp.size());
    EXPECT_EQ(u32(bmp, 10), 54u);
    EXPECT_EQ(u32(bmp, 14), 40u);
    EXPECT_EQ(u32(bmp, 18), 2u);
    EXPECT_EQ(u32(bmp, 22), 2u);
    EXPECT_EQ(u16(bmp, 28), 24);
    EXPECT_EQ(u32(bmp, 34), 16u);     // image size
    // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, written as 11811.
    EXPECT_EQ(u32(bmp, 38), 11811u);  // 300 dpi in pixels per metre
    EXPECT_EQ(u32(bmp, 46), 0u);      // no palette
    const std::vector<uint8_t> pixels(bmp.begin() + 54, bmp.end());
    // Each pixel's three bytes are reversed (1,2,3 becomes 3,2,1), the source's last row comes
    // first, and the source's 0xEE padding is replaced by zero bytes.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{9, 8, 7, 12, 11, 10, 0, 0,  // bottom row first
                                            3, 2, 1, 6, 5, 4, 0, 0}));
}

// Ten pixels at one bit each need ten bits, so the source rows take two bytes.
TEST(BmpFromRows, OneBitRowsKeepTheirBitsWithABlackToWhitePalette) {
    pixel_rows rows;
    rows.width = 10;  // two bytes a row
    rows.height = 1;
    rows.bits_per_pixel = 1;
    rows.bytes_per_row = 2;
    rows.bytes = {0xF0, 0xC0};
    const std::vector<uint8_t> bmp = bmp_from_rows(rows);
    // The pixel offset 62 is 54 plus two 4-byte palette entries.
    EXPECT_EQ(u32(bmp, 10), 14u + 40u + 8u);
    EXPECT_EQ(u32(bmp, 46), 2u);
    // Palette entries are four bytes each, so entry 0 spans offsets 54 to 57 and entry 1 spans 58
    // to 61; the first three bytes of entry 1 are all 255.
    EXPECT_EQ(bmp[54], 0);  // entry 0: black
    EXPECT_EQ(bmp[58], 255);
    EXPECT_EQ(bmp[59], 255);
    EXPECT_EQ(bmp[60], 255);  // entry 1: white
    // The bits pass unchanged, so a 1 bit selects white. Two zero bytes pad the 2-byte row to 4.
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 62, bmp.end()),
              (std::vector<uint8_t>{0xF0, 0xC0, 0, 0}));
}

TEST(BmpFromRows, RefusesRowsThatDoNotHoldTheImage) {
    pixel_rows rows;
    rows.width = 4;
    rows.height = 3;
    rows.bits_per_pixel = 8;
    rows.bytes_per_row = 4;
    // Three rows of 4 bytes need 12 bytes, so 11 bytes must be refused.
    rows.bytes.assign(11, 0);  // one byte short of three rows
    EXPECT_THROW(bmp_from_rows(rows), image_error);
    rows.bytes.assign(12, 0);
    // Four 8-bit pixels need 4 bytes a row, so a stride of 3 cannot hold a row.
    rows.bytes_per_row = 3;  // shorter than the width
    EXPECT_THROW(bmp_from_rows(rows), image_error);
    rows.bytes_per_row = 4;
    // With length and stride both right again, a depth of 16 bits is refused on its own.
    rows.bits_per_pixel = 16;
    EXPECT_THROW(bmp_from_rows(rows), image_error);
}

// A grey DIB of `rows` rows of 3 pixels (4 bytes padded), with a palette.
std::vector<uint8_t> grey_dib(int32_t rows) {
    // The buffer is a 40-byte header, 256 palette entries of 4 bytes, and 4 bytes per row. The row
    // count uses the absolute value, so a negative (top-down) height gets the same length. Every
    // byte starts as 0x5A, which then serves as palette and pixel data.
    std::vector<uint8_t> dib(40 + 256 * 4 + 4 * static_cast<size_t>(rows < 0 ? -rows : rows), 0x5A);
    // These are the info header's size, width and height fields; a negative height is stored as
    // its two's complement.
    const uint32_t header[] = {40, 3, static_cast<uint32_t>(rows)};
    std::memcpy(dib.data(), header, sizeof header);
    const uint16_t planes_bits[] = {1, 8};
    // Planes sits at offset 12 and bit count at offset 14.
    std::memcpy(dib.data() + 12, planes_bits, sizeof planes_bits);
    // A colours-used value of 0 with 8 bits per pixel implies the full 256-entry palette that the
    // buffer includes.
    std::memset(dib.data() + 16, 0, 24);  // BI_RGB, sizes, resolution, colours used 0
    return dib;
}

TEST(BmpFromPackedDib, PutsTheFileHeaderInFrontOfTheUnchangedDib) {
    const std::vector<uint8_t> dib = grey_dib(2);
    const std::vector<uint8_t> bmp = bmp_from_packed_dib(dib.data(), dib.size());
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    EXPECT_EQ(u32(bmp, 2), bmp.size());
    // The pixel offset is 14 + 40 + 256 × 4 = 1078.
    EXPECT_EQ(u32(bmp, 10), 14u + 40u + 1024u);
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bmp.begin() + 14));
    // A top-down DIB (negative height) is as long.
    const std::vector<uint8_t> top_down = grey_dib(-2);
    EXPECT_EQ(bmp_from_packed_dib(top_down.data(), top_down.size()).size(), bmp.size());
}

TEST(BmpFromPackedDib, RefusesADibShorterThanItsHeaderSays) {
    std::vector<uint8_t> dib = grey_dib(2);
    dib.pop_back();
    EXPECT_THROW(bmp_from_packed_dib(dib.data(), dib.size()), image_error);
    // 39 bytes is one short of the info header itself.
    EXPECT_THROW(bmp_from_packed_dib(dib.data(), 39), image_error);
    std::vector<uint8_t> huge = grey_dib(2);
    // A height of 0x7FFFFFFF rows at 4 bytes each claims about 8.6 GB of pixels, far beyond the
    // buffer, so this must be refused.
    const uint32_t rows = 0x7FFFFFFF;
    std::memcpy(huge.data() + 8, &rows, 4);
    EXPECT_THROW(bmp_from_packed_dib(huge.data(), huge.size()), image_error);
}

}  // namespace
