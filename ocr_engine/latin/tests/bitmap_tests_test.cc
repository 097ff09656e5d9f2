// Glyph bitmap tests on a drawn page image bound in the Latin state.
#include "glyphcore_latin/glyphs/bitmap_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        s->call.image = bits.data();
        s->call.width = static_cast<int16_t>(w);
        s->call.height = static_cast<int16_t>(h);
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

int32_t Pack(int low, int high) { return (low & 0xFFFF) | (high << 16); }

}  // namespace

TEST(CopyLatinBitRect, KeepsOnlyTheColumnsAsked) {
    const std::vector<uint8_t> image = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // 16 x 3
    uint8_t out[6] = {};
    EXPECT_EQ(CopyLatinBitRect(image.data(), 16, 3, Pack(0, 1), Pack(2, 5), out), 1);
    EXPECT_EQ(out[0], 0x3C);
    EXPECT_EQ(out[1], 0x3C);
    EXPECT_EQ(CopyLatinBitRect(image.data(), 16, 3, Pack(1, 2), Pack(6, 9), out), 2);
    EXPECT_EQ(out[0], 0x03);
    EXPECT_EQ(out[1], 0xC0);
    out[0] = 0x55;
    EXPECT_EQ(CopyLatinBitRect(image.data(), 16, 3, Pack(2, 1), Pack(0, 15), out), 2);  // no rows
    EXPECT_EQ(out[0], 0x55);
}

// The image sits inside a buffer of ink, so that any byte read from outside
// it shows up in the copy.
TEST(CopyLatinBitRect, ReadsNothingOutsideTheImage) {
    constexpr int kGuard = 16;
    std::vector<uint8_t> buffer(kGuard + 6 + kGuard, 0xFF);
    uint8_t* image = buffer.data() + kGuard;  // 16 x 3
    std::fill(image, image + 6, 0x00);
    image[2] = 0x80;  // row 1, column 0
    struct Case {
        int top, bottom, left, right, bytes;
        std::vector<uint8_t> expected;
    } cases[] = {
        {-2, 0, 0, 7, 1, {0, 0, 0}},     // rows above the image
        {2, 4, 8, 15, 1, {0, 0, 0}},     // rows below it
        {1, 1, -9, 0, 3, {0, 0, 0x80}},  // columns left of it
        {0, 0, 12, 30, 3, {0, 0, 0}},    // columns right of it
        {-1, 3, -1, 16, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.expected.size() + 8, 0xAA);
        EXPECT_EQ(CopyLatinBitRect(image, 16, 3, Pack(c.top, c.bottom), Pack(c.left, c.right),
                                   out.data()),
                  c.bytes)
            << c.top << " " << c.left;
        const std::vector<uint8_t> copied(out.begin(), out.begin() + c.expected.size());
        EXPECT_EQ(copied, c.expected) << c.top << " " << c.left;
        EXPECT_EQ(out[c.expected.size()], 0xAA);  // nothing written past the rows asked
    }
}

TEST(BitmapTests, BoxesRunningOffTheImageReadItsEdgeAsPaper) {
    // Ink in the top rows on both sides of column 8, up to the image's edges.
    std::vector<std::string> rows(4, "################");
    Page p(rows);
    // Boxes reaching above, below and right of the image: their rows and
    // columns outside it are blank, so only the rows inside can join.
    EXPECT_EQ(JoinsLeftAtTop(p.s, Pack(8, -8), Pack(30, 16)), 0);  // first rows are paper
    EXPECT_EQ(JoinsLeftAtTop(p.s, Pack(8, 0), Pack(30, 16)), 1);
    const LatinGlyph below = Glyph(4, 2, 12, 40);
    EXPECT_EQ(HasLeftStem(&below, p.s), 0);  // 2 of 39 rows inside
    const LatinGlyph right = Glyph(10, 0, 40, 3);
    EXPECT_EQ(LooksLikeSlash(&right, p.s), 0);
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
