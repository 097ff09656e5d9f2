// Quarter turns of pages and the way back for what was read on them.
#include "pipeline/page_turns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pipeline/page_bits.h"

namespace {

constexpr QuarterTurn kTurns[] = {QuarterTurn::kHalf, QuarterTurn::kCounterClockwise,
                                  QuarterTurn::kClockwise};

struct Pixel {
    int32_t x, y;
};

// The ink pixels of a 1-bit page, row by row.
std::vector<Pixel> InkOf(const uint8_t* bits, int32_t width, int32_t height) {
    std::vector<Pixel> ink;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (InkAt(bits, width, x, y)) ink.push_back({x, y});
    return ink;
}

TEST(PageTurnsTest, WhatIsReadOnATurnedPageComesBackToItsPlace) {
    // An L of ink on a page of odd sides, off every axis of symmetry: each
    // turned pixel brought back must land on its source pixel, grey and
    // bits alike.
    const int32_t w = 11, h = 5;
    std::vector<uint8_t> bits(RowBytesOf(w) * h, 0), grey(static_cast<size_t>(w) * h, 255);
    const Pixel ink[] = {{1, 1}, {1, 2}, {1, 3}, {2, 3}, {9, 3}};
    for (const Pixel& p : ink) {
        bits[static_cast<size_t>(p.y) * RowBytesOf(w) + p.x / 8] |=
            static_cast<uint8_t>(0x80u >> (p.x % 8));
        grey[static_cast<size_t>(p.y) * w + p.x] = static_cast<uint8_t>(p.x + 10 * p.y);
    }
    for (const QuarterTurn turn : kTurns) {
        const bool quarter = turn != QuarterTurn::kHalf;
        const int32_t tw = quarter ? h : w, th = quarter ? w : h;
        uint8_t* turned = TurnBitPage(bits.data(), w, h, turn);
        uint8_t* turnedGrey = TurnGreyPlane(grey.data(), w, h, turn);
        ASSERT_NE(nullptr, turned);
        ASSERT_NE(nullptr, turnedGrey);
        const std::vector<Pixel> found = InkOf(turned, tw, th);
        ASSERT_EQ(std::size(ink), found.size()) << static_cast<int>(turn);
        std::vector<bool> seen(std::size(ink), false);
        for (const Pixel& p : found) {
            int32_t l = p.x, t = p.y, r = p.x, b = p.y;
            RectBeforeTurn(turn, w, h, &l, &t, &r, &b);
            EXPECT_EQ(l, r);
            EXPECT_EQ(t, b);
            const uint8_t value = turnedGrey[static_cast<size_t>(p.y) * tw + p.x];
            EXPECT_EQ(l + 10 * t, value) << static_cast<int>(turn);
            for (size_t k = 0; k < std::size(ink); ++k)
                if (ink[k].x == l && ink[k].y == t) seen[k] = true;
        }
        EXPECT_EQ(std::vector<bool>(std::size(ink), true), seen) << static_cast<int>(turn);
        std::free(turned);
        std::free(turnedGrey);
    }
}

TEST(PageTurnsTest, RectanglesComeBackWithTheirCornersInOrder) {
    // The top-left 3 x 2 rectangle of a 7 x 4 page, read on each turned page.
    const struct {
        QuarterTurn turn;
        int32_t left, top, right, bottom;  // where the turn puts it
    } cases[] = {{QuarterTurn::kHalf, 4, 2, 6, 3},
                 {QuarterTurn::kCounterClockwise, 0, 4, 1, 6},
                 {QuarterTurn::kClockwise, 2, 0, 3, 2}};
    for (const auto& c : cases) {
        int32_t l = c.left, t = c.top, r = c.right, b = c.bottom;
        RectBeforeTurn(c.turn, 7, 4, &l, &t, &r, &b);
        EXPECT_EQ((std::vector<int32_t>{0, 0, 2, 1}), (std::vector<int32_t>{l, t, r, b}))
            << static_cast<int>(c.turn);
    }
}

TEST(PageTurnsTest, InkOffTheBandLiesOnTheLettersTopSide) {
    // "dg" drawn coarsely: a band of x-height ink, an ascender above it and a
    // shorter descender below; turned a quarter, the sides become columns.
    const int32_t w = 12, h = 12;
    std::vector<uint8_t> bits(RowBytesOf(w) * h, 0);
    auto set = [&](int32_t x, int32_t y) {
        bits[static_cast<size_t>(y) * RowBytesOf(w) + x / 8] |=
            static_cast<uint8_t>(0x80u >> (x % 8));
    };
    for (int32_t y = 4; y <= 8; ++y)
        for (int32_t x = 1; x <= 10; ++x) set(x, y);
    for (int32_t y = 0; y < 4; ++y) set(4, y), set(5, y);  // ascender
    set(8, 9), set(8, 10);                                 // descender
    int64_t before = 0, after = 0;
    InkOffTheBand(bits.data(), w, h, true, &before, &after);
    EXPECT_EQ(8, before);
    EXPECT_EQ(2, after);
    uint8_t* turned = TurnBitPage(bits.data(), w, h, QuarterTurn::kClockwise);
    ASSERT_NE(nullptr, turned);
    InkOffTheBand(turned, h, w, false, &before, &after);
    std::free(turned);
    EXPECT_EQ(2, before);  // the descender now points left
    EXPECT_EQ(8, after);
}

}  // namespace
