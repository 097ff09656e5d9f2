// Line strips, word column ranges, word images and profile cuts.
#include "glyphcore_latin/lines/strip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "kvtest/bitmap.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "test_pages.h"

// Names of this file stay apart from those of the files compiled with it.
namespace strip_test {

using namespace glyphcore;

namespace {

std::vector<std::pair<int, int>> Ranges(const kvtest::Bitmap& b) {
    std::vector<std::pair<int, int>> out;
    WordRange* r = FindWordColumns(b.data().data(), b.width(), b.height());
    for (WordRange* p = r; p != nullptr; p = p->next) {
        EXPECT_EQ(p->top, 0);
        EXPECT_EQ(p->bottom, b.height() - 1);
        out.emplace_back(p->first, p->last);
    }
    FreeWordRanges(r);
    return out;
}

}  // namespace

TEST(LatinWordColumns, GapOfTwentyOrMoreColumnsParts) {
    struct Case {
        int gap;
        size_t ranges;
    };
    // Ink 30 rows high: the minimum gap is 20 columns (more than 20 blank).
    for (const Case c : {Case{15, 1}, Case{20, 1}, Case{21, 2}, Case{25, 2}}) {
        kvtest::Bitmap b(8 + c.gap + 8 + 8, 32);
        b.fill({0, 1, 7, 30});
        b.fill({8 + c.gap, 1, 15 + c.gap, 30});
        const auto r = Ranges(b);
        ASSERT_EQ(r.size(), c.ranges) << "gap " << c.gap;
        if (c.ranges == 2) {
            EXPECT_EQ(r[0].first, 0);
            EXPECT_EQ(r[0].second, 8);         // up to the first blank column
            EXPECT_EQ(r[1].first, 8 + c.gap);  // from the column after the gap
        }
    }
}

TEST(LatinWordColumns, WideRangeIsCutAtLeastInkColumn) {
    kvtest::Bitmap b(720, 40);
    b.fill({5, 5, 704, 34});
    // A thinner column 300 after the start: the second search finds it.
    for (int y = 5; y <= 33; ++y)
        b.bits()[y * b.stride() + 305 / 8] &= static_cast<uint8_t>(~(0x80 >> (305 % 8)));
    const auto r = Ranges(b);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].first, 0);
    EXPECT_EQ(r[0].second, 304);
    EXPECT_EQ(r[1].first, 306);
}

TEST(LatinWordColumns, SmallMarkJoinsItsNeighbour) {
    kvtest::Bitmap b(120, 40);
    b.fill({0, 2, 30, 37});
    b.fill({60, 30, 62, 32});  // a full stop 29 columns after the word
    b.fill({100, 2, 119, 37});
    const auto r = Ranges(b);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].first, 0);
    EXPECT_GE(r[0].second, 62);
}

TEST(LatinWordColumns, NoStripNoRanges) { EXPECT_EQ(FindWordColumns(nullptr, 10, 10), nullptr); }

TEST(LatinWordColumns, RenderedWordsOfTexGyre) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const std::string font = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    // Words placed with blank gaps of the given widths after each one: gaps of
    // 21 columns and more part words, narrower ones do not.
    struct Case {
        std::vector<int> gaps;
        int ranges;
    };
    for (const Case& c : {Case{{30, 30, 30}, 4}, Case{{12, 18, 20}, 1}, Case{{40, 10, 25}, 3}}) {
        kvtest::Page page(1400, 120);
        const kvtest::TextStyle style{font, 12.0};
        int x = 16;
        const char* words[] = {"minimum", "quick", "glyph", "jumps"};
        for (int i = 0; i < 4; ++i) {
            const kvtest::Box b = page.text(x, 80, words[i], style);
            if (i < 3) x += (b.right + 1 + c.gaps[i]) - b.left;
        }
        const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
        WordRange* r = FindWordColumns(img.data.data(), img.width, img.height);
        int n = 0;
        for (WordRange* p = r; p != nullptr; p = p->next) ++n;
        FreeWordRanges(r);
        EXPECT_EQ(n, c.ranges) << c.gaps[0] << " " << c.gaps[1] << " " << c.gaps[2];
    }
}

TEST(LatinWordImage, CutWidensToBytesAndClearsOutside) {
    kvtest::Bitmap b(40, 4);
    b.fill({0, 0, 39, 3});
    int16_t start = 11, end = 20;
    uint8_t* word = CutWordImage(b.height(), &end, &start, b.bits(), b.width());
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 23);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(word[y * 2], 0x1F);
        EXPECT_EQ(word[y * 2 + 1], 0xF8);
    }
    std::free(word);
}

TEST(LatinStrip, CollectsAscendersButStaysInsideTheBox) {
    // A body 20 rows high with an ascender 4 rows above it and ink of the
    // line above beyond the line box top.
    kvtest::Bitmap page(64, 60);
    page.fill({10, 20, 40, 39});  // body
    page.fill({12, 16, 13, 19});  // ascender
    page.fill({12, 5, 13, 12});   // the ascender continues outside the box
    LatinWord word{};
    word.top = 20;
    word.bottom = 39;
    word.left = 10;
    word.right = 40;
    uint8_t* strip = nullptr;
    StripBox box{};
    CollectLatinLineStrip(page.bits(), page.width(), page.height(), &word, &strip, &box, nullptr,
                          nullptr, PackPair(20, 39), PackPair(10, 40), PackPair(14, 59),
                          PackPair(0, 63));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(box.top, 15);  // a quarter of the 20 rows
    EXPECT_EQ(box.bottom, 44);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.right, 47);
    const int stride = (box.right - box.left + 1) / 8;
    auto at = [&](int x, int y) { return PixelAt(strip, stride, x - box.left, y - box.top); };
    EXPECT_TRUE(at(12, 16));
    EXPECT_TRUE(at(13, 19));
    EXPECT_TRUE(at(40, 39));
    std::free(strip);

    // The line box top equal to the line top: no room above.
    CollectLatinLineStrip(page.bits(), page.width(), page.height(), &word, &strip, &box, nullptr,
                          nullptr, PackPair(20, 39), PackPair(10, 40), PackPair(20, 59),
                          PackPair(0, 63));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(box.top, 20);
    std::free(strip);
}

TEST(LatinStrip, BoxesOutsideTheImageAreClipped) {
    kvtest::Bitmap page(30, 20);
    page.fill({2, 2, 27, 17});
    LatinWord word{};
    word.top = -50;
    word.bottom = 400;
    word.left = -9;
    word.right = 900;
    uint8_t* strip = nullptr;
    StripBox box{};
    CollectLatinLineStrip(page.bits(), page.width(), page.height(), &word, &strip, &box, nullptr,
                          nullptr, PackPair(-50, 400), PackPair(-9, 900), PackPair(-100, 1000),
                          PackPair(-20, 2000));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 19);
    EXPECT_EQ(box.left, 0);
    std::free(strip);
    CollectLatinLineStrip(page.bits(), page.width(), page.height(), &word, &strip, &box, nullptr,
                          nullptr, PackPair(100, 120), PackPair(0, 10), PackPair(100, 120),
                          PackPair(0, 29));
    EXPECT_EQ(strip, nullptr);
}

TEST(LatinStrip, LimitsFromNeighbourLines) {
    LatinGlyph g{};
    g.left = 2;
    g.right = 4;
    g.bottom = 9;
    LatinWord prevWord{};
    prevWord.glyphs = &g;
    LatinLine prev{};
    prev.words = &prevWord;
    LatinWord nextWord{};
    nextWord.left = 3;
    nextWord.right = 6;
    nextWord.top = 30;
    LatinLine next{};
    next.words = &nextWord;
    LatinLine line{};
    line.next = &next;
    std::vector<int16_t> upper(8), lower(8);
    LineStripLimits(&prev, upper.data(), lower.data(), &line, 50, 8);
    EXPECT_EQ(upper, (std::vector<int16_t>{0, 0, 10, 10, 10, 0, 0, 0}));
    EXPECT_EQ(lower, (std::vector<int16_t>{49, 49, 49, 29, 29, 29, 29, 49}));
    // Boxes reaching beyond the page touch only the page's columns.
    g.left = -30;
    g.right = 1;
    nextWord.left = 6;
    nextWord.right = 3000;
    LineStripLimits(&prev, upper.data(), lower.data(), &line, 50, 8);
    EXPECT_EQ(upper, (std::vector<int16_t>{10, 10, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(lower, (std::vector<int16_t>{49, 49, 49, 49, 49, 49, 29, 29}));
}

TEST(LatinProfileCuts, TouchingBarsAreCutAtTheBridge) {
    // Two 20-row bars joined by a 2-row bridge near the bottom.
    const int w = 20, r = 20;
    std::vector<uint8_t> img(static_cast<size_t>(w) * r, 0);
    auto fill = [&](int l, int t, int rr, int b) {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= rr; ++x) img[y * w + x] = 255;
    };
    fill(1, 0, 6, 19);
    fill(13, 0, 18, 19);
    fill(7, 17, 12, 18);
    int cuts[kMaxProfileCuts];
    const int n = FindProfileCuts(w, img.data(), r, cuts);
    ASSERT_EQ(n, 1);
    EXPECT_GE(cuts[0], 7);
    EXPECT_LE(cuts[0], 12);
    EXPECT_EQ(FindProfileCuts(3, img.data(), r, cuts), 0);
}

TEST(LatinBitHelpers, ClearAndCountColumns) {
    kvtest::Bitmap b(20, 5);
    b.fill({0, 0, 19, 4});
    ClearBitRect(b.bits(), b.width(), b.height(), 1, 3, 5, 100);
    int32_t counts[20];
    ASSERT_EQ(ColumnInkCounts(b.bits(), b.stride(), 0, 4, 0, 19, counts), 20);
    EXPECT_EQ(counts[4], 5);
    EXPECT_EQ(counts[5], 2);
    EXPECT_EQ(counts[19], 2);
    EXPECT_EQ(ColumnInkCounts(b.bits(), b.stride(), 0, 4, 5, 4, counts), 0);
    uint8_t* copy = CopyBitBox(b.bits(), b.width(), PackPair(0, 1), PackPair(3, 12));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], 0xFF);  // row 0 untouched
    EXPECT_EQ(copy[1], 0xC0);
    EXPECT_EQ(copy[2], 0xC0);  // row 1: columns 5.. cleared
    EXPECT_EQ(copy[3], 0x00);
    std::free(copy);
}

// The rectangle's pixels are ORed in at any shift between the two column
// origins, from an edge inside a byte or on one; nothing else changes.
TEST(LatinBitHelpers, OrBitRectPlacesEachPixelAtAnyShift) {
    struct Case {
        int left, right, dstX;
    };
    kvtest::Bitmap src(120, 4);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            if ((x * 5 + y * 3) % 7 < 3 && (x < 20 || x > 90)) src.set(x, y);
    for (const Case k : {Case{0, 119, 0}, Case{3, 101, 0}, Case{3, 101, 5}, Case{8, 15, 13},
                         Case{17, 111, 7}, Case{40, 47, 1}}) {
        kvtest::Bitmap dst(k.dstX + k.right - k.left + 1 + 9, 6);
        dst.fill({0, 0, dst.width() - 1, 0});  // ink already there stays
        OrBitRect(src.bits(), src.stride(), 1, 3, k.left, k.right, dst.bits(), dst.stride(), k.dstX,
                  2);
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                const int sx = x - k.dstX + k.left, sy = y - 2 + 1;
                const bool copied = sy >= 1 && sy <= 3 && sy < src.height() && sx >= k.left &&
                                    sx <= k.right && src.get(sx, sy);
                EXPECT_EQ(dst.get(x, y), y == 0 || copied)
                    << k.left << "+" << k.dstX << " at " << x << "," << y;
            }
    }
}

}  // namespace strip_test
