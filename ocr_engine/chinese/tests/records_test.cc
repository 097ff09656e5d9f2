/*
 * Tests the record helpers from records.h. They copy a bit rectangle out of a 1-bit,
 * most-significant-bit-first row image, plainly or turned a quarter counter-clockwise; free a
 * chain of glyph blocks with their node lists; and set up a line recognition state.
 */
#include "glyphcore_chinese/records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kvtest/bitmap.h"

namespace glyphcore {
namespace {

using kvtest::bit_at;
using kvtest::Bitmap;

TEST(CopyBitRect, KeepsOnlyTheRectangleInsideOneByte) {
    Bitmap img(16, 2);
    for (int x = 0; x < 16; ++x) img.set(x, 1);
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    const int bytes = CopyBitRect(img.bits(), img.width(), 2, 1, 4, 1, out);
    EXPECT_EQ(bytes, 1);
    // Every pixel in row 1 is set, so the bits outside x 2 to 4 must come out cleared; the three
    // pixels are 0x20, 0x10 and 0x08.
    EXPECT_EQ(out[0], 0x38);  // pixels 2, 3, 4 only
}

TEST(CopyBitRect, ClearsEdgesOfFirstAndLastByteAndBlanksBytesPastTheRow) {
    // 12-pixel rows occupy 2 bytes; the rectangle ends in a third byte (x1 = 17).
    Bitmap img(12, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x) img.set(x, y);
    uint8_t out[16];
    const int bytes = CopyBitRect(img.bits(), img.width(), 3, 1, 17, 2, out);
    ASSERT_EQ(bytes, 3);
    for (int r = 0; r < 2; ++r) {
        // Byte 0 covers pixels 0 to 7; starting at x0 = 3 keeps 3 to 7, which is 0x1F.
        EXPECT_EQ(out[r * 3 + 0], 0x1F);
        EXPECT_EQ(out[r * 3 + 1], 0xF0);  // the row ends at pixel 11
        EXPECT_EQ(out[r * 3 + 2], 0x00);
    }
}

TEST(CopyBitRectCcw, TurnsAQuarterCounterClockwise) {
    Bitmap img(20, 11);
    const int pts[][2] = {{3, 2}, {5, 2}, {3, 10}, {14, 6}, {9, 9}, {14, 2}};
    for (auto& p : pts) img.set(p[0], p[1]);
    const int x0 = 3, y0 = 2, x1 = 14, y1 = 10;
    std::vector<uint8_t> out(64, 0xFF);
    const int bytes = CopyBitRectCcw(img.bits(), img.width(), x0, y0, x1, y1, out.data());
    // The rectangle's y span, 2 to 10, is 9 bits, so (8 + 8) / 8 gives 2 bytes per output row.
    ASSERT_EQ(bytes, (y1 - y0 + 8) / 8);
    for (int k = 0; k <= x1 - x0; ++k) {
        for (int j = 0; j < bytes * 8; ++j) {
            // Output row k comes from source column x1 - k. Bits past y1 - y0 must be zero even
            // though the buffer was filled with 0xFF.
            const bool want = j <= y1 - y0 && img.get(x1 - k, y0 + j);
            EXPECT_EQ(bit_at(out.data(), bytes, j, k), want) << "row " << k << " bit " << j;
        }
    }
}

TEST(FreeGlyphBlocks, ReleasesBlocksWithAndWithoutNodes) {
    FreeGlyphBlocks(nullptr);
    auto* empty = static_cast<GlyphBlock*>(std::calloc(1, sizeof(GlyphBlock)));
    auto* full = static_cast<GlyphBlock*>(std::calloc(1, sizeof(GlyphBlock)));
    empty->next = full;
    for (int i = 0; i < 3; ++i) {
        auto* node = static_cast<GlyphNode*>(std::calloc(1, sizeof(GlyphNode)));
        node->next = full->nodes;
        full->nodes = node;
    }
    FreeGlyphBlocks(empty);  // the sanitizer build reports anything left behind
}

TEST(LineRecogState, StartsZeroedAndHorizontalWithTheLatinSetting) {
    auto state = std::make_unique<LineRecogState>();
    // Filling with 0x5A undoes the zeroing from make_unique, so each zero checked below must come
    // from InitLineRecogState.
    std::memset(state.get(), 0x5A, sizeof(LineRecogState));
    InitLineRecogState(state.get(), 1);
    EXPECT_EQ(state->latinConfigured, 1);
    EXPECT_EQ(state->direction, 'H');
    EXPECT_EQ(state->linesDone, 0);
    EXPECT_EQ(state->totalLines, 0);
    EXPECT_EQ(state->spare0, 0);
    EXPECT_EQ(state->spare1, 0);
    EXPECT_EQ(state->probeCount, 0);
    EXPECT_EQ(state->probeLimitMode, 0);
    EXPECT_EQ(state->lineAbandoned, 0);
    EXPECT_EQ(state->pixelMap, nullptr);
}

}  // namespace
}  // namespace glyphcore
