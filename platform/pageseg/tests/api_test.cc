// The exported interface: arguments, the list it hands out and its release.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kvtest/render.h"
#include "pageseg.h"

namespace {

std::vector<uint8_t> BlankPage(int width, int height) {
    return std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8) * height, 0);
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

TEST(SegmentPageApi, RegionsOfASkewedPageStayInsideIt) {
    // Text close to every edge of a turned page: the upright bounds of its
    // blocks reach past the page and are clamped.
    kvtest::Page page(900, 700, 300);
    kvtest::TextStyle style;
    style.font_path = kvtest::latin_serif_font();
    style.point_size = 11;
    page.text_block(8, 6, {"edge text at the top left corner", "and a second line"}, style);
    page.text_block(420, 560, {"more text near the bottom", "right corner of the page"}, style);
    page.rotate(3.0);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    int count = 0;
    SegRegion* list = SegmentPage(img.data.data(), img.width, img.height, 300, 0, nullptr, &count);
    ASSERT_NE(list, nullptr);
    int n = 0;
    for (SegRegion* r = list; r != nullptr; r = r->next, ++n) {
        EXPECT_GE(r->left, 0);
        EXPECT_GE(r->top, 0);
        EXPECT_LE(r->left, r->right);
        EXPECT_LE(r->top, r->bottom);
        EXPECT_LT(r->right, img.width);
        EXPECT_LT(r->bottom, img.height);
        EXPECT_GE(r->type, SEG_TEXT);
        EXPECT_LE(r->type, SEG_TABLE);
    }
    EXPECT_EQ(n, count);
    // The count is optional.
    SegRegion* again =
        SegmentPage(img.data.data(), img.width, img.height, 300, 0, nullptr, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->type, list->type);
    FreeSegRegions(again);
    FreeSegRegions(list);
    FreeSegRegions(nullptr);
}

TEST(SegmentPageApi, AllInkPageIsBorderOnly) {
    // A page that is black throughout is all scanner border: nothing to read.
    std::vector<uint8_t> page(size_t((203 + 7) / 8) * 101, 0xFF);
    int count = 99;
    EXPECT_EQ(SegmentPage(page.data(), 203, 101, 300, 0, nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace
