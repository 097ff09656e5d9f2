// The exported interface: arguments, the list it hands out and its release.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pageseg.h"

namespace {

std::vector<uint8_t> BlankPage(int width, int height) {
    return std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8) * height, 0);
}

void Ink(std::vector<uint8_t>& page, int width, int x0, int y0, int x1, int y1) {
    const int stride = (width + 7) / 8;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) page[y * stride + x / 8] |= 0x80 >> (x % 8);
}

TEST(SegmentPageApi, BadArgumentsGiveNoListAndSayWhy) {
    std::vector<uint8_t> page = BlankPage(64, 64);
    struct Case {
        const uint8_t* bits;
        int width, height;
    } cases[] = {
        {nullptr, 64, 64}, {page.data(), 0, 64}, {page.data(), 64, -1}, {page.data(), 40000, 1}};
    for (const Case& c : cases) {
        int count = 99;
        EXPECT_EQ(SegmentPage(c.bits, c.width, c.height, 300, 0, nullptr, &count), nullptr);
        EXPECT_EQ(count, -1);
    }
}

TEST(SegmentPageApi, BlankPageGivesNoRegions) {
    std::vector<uint8_t> page = BlankPage(300, 400);
    int count = 99;
    EXPECT_EQ(SegmentPage(page.data(), 300, 400, 300, 0, "/tmp", &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(SegmentPageApi, RegionsLieInsideThePageAndFreeCleanly) {
    const int w = 203, h = 101;
    std::vector<uint8_t> page = BlankPage(w, h);
    Ink(page, w, 0, 0, w - 1, h - 1);
    int count = 0;
    SegRegion* list = SegmentPage(page.data(), w, h, 300, 0, nullptr, nullptr);
    SegRegion* again = SegmentPage(page.data(), w, h, 300, 0, nullptr, &count);
    int n = 0;
    for (SegRegion* r = again; r != nullptr; r = r->next, ++n) {
        EXPECT_GE(r->left, 0);
        EXPECT_GE(r->top, 0);
        EXPECT_LE(r->left, r->right);
        EXPECT_LE(r->top, r->bottom);
        EXPECT_LT(r->right, w);
        EXPECT_LT(r->bottom, h);
        EXPECT_GE(r->type, SEG_TEXT);
        EXPECT_LE(r->type, SEG_TABLE);
    }
    EXPECT_EQ(n, count);
    FreeSegRegions(list);
    FreeSegRegions(again);
    FreeSegRegions(nullptr);
}

}  // namespace
