// Glyph bitmap tests on a drawn page image bound in the Latin state.
#include "glyphcore_latin/bitmap_tests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Names of this file stay apart from those of the files compiled with it.
namespace bitmap_tests_test {

using namespace glyphcore;

namespace {

// A packed page drawn from rows of '#' and '.', bound in a zeroed state.
struct Page {
    std::vector<uint8_t> bits;
    LatinState* s;
    explicit Page(const std::vector<std::string>& rows) {
        const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
        const int stride = (w + 7) / 8;
        bits.assign(static_cast<size_t>(stride) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rows[y][x] == '#')
                    bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        s = static_cast<LatinState*>(std::calloc(1, sizeof(LatinState)));
        s->image = bits.data();
        s->width = static_cast<int16_t>(w);
        s->height = static_cast<int16_t>(h);
    }
    ~Page() { std::free(s); }
};

LatinGlyph Glyph(int left, int top, int right, int bottom) {
    LatinGlyph g{};
    g.left = static_cast<int16_t>(left);
    g.top = static_cast<int16_t>(top);
    g.right = static_cast<int16_t>(right);
    g.bottom = static_cast<int16_t>(bottom);
    return g;
}

int32_t Pack(int low, int high) { return low | (high << 16); }

}  // namespace

TEST(CopyLatinBitRect, KeepsOnlyTheColumnsAsked) {
    const std::vector<uint8_t> image = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // 16 x 3
    uint8_t out[6] = {};
    EXPECT_EQ(CopyLatinBitRect(image.data(), 16, Pack(0, 1), Pack(2, 5), out), 1);
    EXPECT_EQ(out[0], 0x3C);
    EXPECT_EQ(out[1], 0x3C);
    EXPECT_EQ(CopyLatinBitRect(image.data(), 16, Pack(1, 2), Pack(6, 9), out), 2);
    EXPECT_EQ(out[0], 0x03);
    EXPECT_EQ(out[1], 0xC0);
    out[0] = 0x55;
    EXPECT_EQ(CopyLatinBitRect(image.data(), 16, Pack(2, 1), Pack(0, 15), out), 2);  // no rows
    EXPECT_EQ(out[0], 0x55);
}

TEST(BitmapTests, NarrowGlyphsAreAllStem) {
    Page p({"..###...", "..###...", "..###..."});
    const LatinGlyph g = Glyph(2, 0, 4, 2);
    EXPECT_EQ(HasLeftStem(&g, p.s), 1);
    EXPECT_EQ(LooksLikeSlash(&g, p.s), 0);
    EXPECT_EQ(JoinsRightAtTop(&g, p.s), 0);
}

TEST(BitmapTests, SlashAgainstStraightStroke) {
    std::vector<std::string> rows;
    for (int r = 0; r < 6; ++r) rows.push_back("...####.........");
    for (int r = 0; r < 6; ++r) rows.push_back("##..............");
    Page slash(rows);
    const LatinGlyph g = Glyph(0, 0, 7, 11);
    EXPECT_EQ(LooksLikeSlash(&g, slash.s), 1);
    Page straight(std::vector<std::string>(12, ".##.............."));
    const LatinGlyph s = Glyph(0, 0, 7, 11);
    EXPECT_EQ(LooksLikeSlash(&s, straight.s), 0);
    EXPECT_EQ(HasLeftStem(&s, straight.s), 1);
}

TEST(BitmapTests, InkRunningOnAtTheTop) {
    std::vector<std::string> rows(12, "................");
    for (int r = 0; r < 3; ++r) rows[r] = "......##########";
    Page p(rows);
    // A glyph ending at column 9 whose top row runs on into column 10.
    const LatinGlyph g = Glyph(5, 0, 9, 11);
    EXPECT_EQ(JoinsRightAtTop(&g, p.s), 1);
    EXPECT_EQ(LooksLikeSlash(&g, p.s), 1);
    // At the image's last column there is no neighbour.
    const LatinGlyph edge = Glyph(11, 0, 15, 11);
    EXPECT_EQ(JoinsRightAtTop(&edge, p.s), 0);
    // A box starting at column 8 meets the ink of column 7 at its top.
    EXPECT_EQ(JoinsLeftAtTop(p.s, Pack(8, 0), Pack(12, 11)), 1);
    EXPECT_EQ(JoinsLeftAtTop(p.s, Pack(0, 0), Pack(4, 11)), 0);  // nothing left of the image
    EXPECT_EQ(JoinsLeftAtTop(p.s, Pack(1, 0), Pack(4, 11)), 0);
}

}  // namespace bitmap_tests_test
