// Closing a 1-bit page's ink across the gaps of broken strokes.
#include "pipeline/broken_strokes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A page drawn as rows of '#' (ink) and '.', packed as the pipeline keeps it.
struct Drawn {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bits;
};

Drawn Draw(const std::vector<std::string>& rows) {
    Drawn d;
    d.height = static_cast<int32_t>(rows.size());
    d.width = static_cast<int32_t>(rows[0].size());
    const size_t stride = (static_cast<size_t>(d.width) + 7) / 8;
    d.bits.assign(stride * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                d.bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return d;
}

std::vector<std::string> Rows(const uint8_t* bits, int32_t width, int32_t height) {
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x)
            row += (bits[y * stride + x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(CloseInk, JoinsGapsWithinItsReach) {
    // Across: gaps of one and two columns close, three stay; ink at the
    // page's edges stays, and no ink spreads past the row's last pixel (the
    // width is no whole number of bytes). Up and down: only with a reach
    // that way, and there a gap of two rows and one of two columns close
    // together.
    const struct {
        int32_t rx, ry;
        std::vector<std::string> page, closed;
    } cases[] = {
        {1,
         0,
         {"#.##..##...##", "#..#.#.#...##", "............#"},
         {"########...##", "########...##", "............#"}},
        {0, 1, {"#..#.", "#....", "#..#.", "#...."}, {"#..#.", "#..#.", "#..#.", "#...."}},
        {1,
         1,
         {"........", ".##.##..", "........", "........", ".##.##..", "........"},
         {"........", ".#####..", ".#####..", ".#####..", ".#####..", "........"}},
    };
    for (const auto& c : cases) {
        const Drawn d = Draw(c.page);
        uint8_t* closed = CloseInk(d.bits.data(), d.width, d.height, c.rx, c.ry);
        ASSERT_NE(closed, nullptr);
        EXPECT_EQ(Rows(closed, d.width, d.height), c.closed) << c.rx << "," << c.ry;
        std::free(closed);
    }
}

}  // namespace
