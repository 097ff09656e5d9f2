// Device-independent bitmaps from top-down rows: header fields, the grey
// palette, bottom-up padded rows and B, G, R order.
#include "win32/dib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace dib_test {

namespace {

// Reads a little-endian 32-bit field, the byte order used by every header field checked below.
uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Sizes the buffer as header + 4 bytes per palette entry + padded stride × height. For 2×2 at 24
// bits that is 40 + 0 + 8 × 2 = 56. The buffer starts zeroed, so pad bytes that write_dib leaves
// alone read as 0.
std::vector<uint8_t> make_dib(int32_t width, int32_t height, int bits, uint32_t ppm,
                              const std::vector<uint8_t>& rows, size_t row_stride) {
    const size_t size = win32::kDibInfoHeaderBytes + 4 * win32::dib_palette_entries(bits) +
                        win32::dib_stride(width, bits) * height;
    std::vector<uint8_t> dib(size, 0);
    win32::write_dib(dib.data(), width, height, bits, ppm, rows.data(), row_stride);
    return dib;
}

}  // namespace

// The stride is width × bits rounded up to whole 32-bit words. For example, 33 pixels at 1 bit is
// 33 bits, which takes 2 words, so 8 bytes. 5 pixels at 8 bits is 5 bytes, which rounds to 8. 4
// pixels at 24 bits is exactly 12.
TEST(Dib, RowsArePaddedToFourBytes) {
    struct Case {
        size_t width, bits, stride;
    } cases[] = {{1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {3, 8, 4},  {4, 8, 4},
                 {5, 8, 8}, {1, 24, 4}, {2, 24, 8}, {4, 24, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(win32::dib_stride(c.width, c.bits), c.stride) << c.width << "x" << c.bits;
}

TEST(Dib, ColourRowsComeBottomUpInBlueGreenRedOrder) {
    // Two pixels a row, rows 8 bytes apart in the source (2 bytes of slack).
    const std::vector<uint8_t> rows = {1, 2, 3, 4,  5,  6,  0xEE, 0xEE,   // top
                                       7, 8, 9, 10, 11, 12, 0xEE, 0xEE};  // bottom
    // The ppm argument is expected in both resolution fields at offsets 24 and 28.
    const std::vector<uint8_t> dib = make_dib(2, 2, 24, 11811, rows, 8);
    ASSERT_EQ(dib.size(), 40u + 2 * 8);
    EXPECT_EQ(get32(&dib[0]), 40u);
    EXPECT_EQ(get32(&dib[4]), 2u);
    EXPECT_EQ(get32(&dib[8]), 2u);  // positive height: bottom-up
    // Bit count at offset 14, compression 0 at offset 16, image bytes at offset 20 (16 = stride 8
    // × 2 rows), and colours used 0 at offset 32, since 24-bit images have no palette.
    EXPECT_EQ(dib[14], 24);
    EXPECT_EQ(get32(&dib[16]), 0u);
    EXPECT_EQ(get32(&dib[20]), 16u);
    EXPECT_EQ(get32(&dib[24]), 11811u);
    EXPECT_EQ(get32(&dib[28]), 11811u);
    EXPECT_EQ(get32(&dib[32]), 0u);
    const std::vector<uint8_t> pixels(dib.begin() + 40, dib.end());
    // The bottom source row comes first, each pixel's three bytes are reversed, the 0xEE slack is
    // dropped, and the two pad bytes per row stay 0.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{9, 8, 7, 12, 11, 10, 0, 0,  //
                                            3, 2, 1, 6, 5, 4, 0, 0}));
}

TEST(Dib, GreyAndBilevelRowsGetABlackToWhitePalette) {
    struct Case {
        int bits;
        uint32_t entries;
    } cases[] = {{1, 2}, {8, 256}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> rows = {0x80, 0x01};  // one byte a row, two rows
        // Both widths give one data byte per row: 8 pixels at 1 bit, or 1 pixel at 8 bits. Each
        // row pads to 4 bytes, so the second stored row starts at pixels[4].
        const std::vector<uint8_t> dib = make_dib(c.bits == 1 ? 8 : 1, 2, c.bits, 0, rows, 1);
        EXPECT_EQ(get32(&dib[32]), c.entries);
        const uint8_t* palette = &dib[40];
        EXPECT_EQ(get32(palette), 0u) << c.bits;
        // Entry 0 is black and the last entry is white, stored as 0x00FFFFFF with the top byte
        // unused.
        EXPECT_EQ(get32(palette + 4 * (c.entries - 1)), 0x00FFFFFFu) << c.bits;
        const uint8_t* pixels = palette + 4 * c.entries;
        EXPECT_EQ(pixels[0], 0x01) << c.bits;  // the bottom row first
        EXPECT_EQ(pixels[4], 0x80) << c.bits;
    }
}

}  // namespace dib_test
