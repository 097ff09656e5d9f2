#include "layout/page_reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <tuple>

#include "layout_fixture.h"

namespace glyphcore {
namespace {

using namespace fixture;

TEST(LayoutRecords, SpansOverlapHalfOpen) {
    EXPECT_FALSE(SpansOverlap(0, 5, 5, 9));
    EXPECT_FALSE(SpansOverlap(5, 9, 0, 5));
    EXPECT_TRUE(SpansOverlap(0, 5, 4, 9));
    EXPECT_TRUE(SpansOverlap(4, 9, 0, 5));
    EXPECT_TRUE(SpansOverlap(2, 3, 0, 9));
}

TEST(LayoutRecords, GrowFailureEmptiesAndAppendCopies) {
    BlockRectArray a;
    ASSERT_EQ(InitRectArray(2, &a), 0);
    EXPECT_EQ(a.items[1].type, 0);  // zeroed
    a.items[a.count++] = fixture::Rect(1, 2, 3, 4, 2);
    EXPECT_EQ(GrowRectArray(0x7FFFFFFF, &a), kLayoutNoMemory);
    EXPECT_TRUE(a.items.empty());
    EXPECT_EQ(a.count, 0);

    BlockRectArray from, to;
    fixture::Fill(&to, {fixture::Rect(0, 0, 5, 5)});
    ASSERT_EQ(AppendRects(from, &to), 0);
    EXPECT_EQ(to.count, 1);
    fixture::Fill(
        &from, {fixture::Rect(1, 1, 2, 2), fixture::Rect(3, 3, 4, 4), fixture::Rect(5, 5, 6, 6)});
    ASSERT_EQ(AppendRects(from, &to), 0);
    ASSERT_EQ(to.count, 4);
    EXPECT_EQ(to.items[3].left, 5);
    EXPECT_EQ(from.count, 3);

    BlockRectArray empty;  // an array without capacity still takes appends
    ASSERT_EQ(InitRectArray(0, &empty), 0);
    EXPECT_EQ(empty.Capacity(), 0);
    ASSERT_EQ(AppendRects(from, &empty), 0);
    EXPECT_EQ(empty.count, 3);
    EXPECT_EQ(empty.items[2].left, 5);

    RuleLineArray r;
    ASSERT_EQ(InitRuleArray(3, &r), 0);
    EXPECT_EQ(GrowRuleArray(-1 ^ 0x80000000, &r), kLayoutNoMemory);
    EXPECT_TRUE(r.items.empty());
}

TEST(LayoutRecords, CopyByteRectPacksWholeBytes) {
    Canvas c(40, 6);
    c.Set(9, 2);
    c.Set(23, 3);
    std::vector<uint8_t> out(2 * 2, 0xAA);
    CopyByteRect(9, 2, 23, 3, c.bpr, c.bits.data(), out.data());
    // Bytes 1..2 of rows 2 and 3 (columns 8..23).
    EXPECT_EQ(out, (std::vector<uint8_t>{0x40, 0x00, 0x00, 0x01}));
}

TEST(LayoutRecords, BitTablesMatchBits) {
    LayoutFixture f;
    EXPECT_EQ(f.ctx.popCount[0xB1], 4);
    EXPECT_EQ(f.ctx.bitTable[0x80][0], 1);
    EXPECT_EQ(f.ctx.bitTable[0x80][7], 0);
    EXPECT_EQ(f.ctx.bitTable[0x01][7], 1);
}

TEST(ReducePage, FourByFourOrAndSizes) {
    Canvas page(37, 401);
    page.Set(36, 400);  // the last reduced row and column hold the last page pixel
    page.Set(5, 6);
    LayoutFixture f(page);
    ASSERT_EQ(ReducePage(&f.ctx), 0);
    const LayoutBitmap& r = f.ctx.reduced;
    EXPECT_EQ(r.height, 101);
    EXPECT_EQ(r.width, 10);
    EXPECT_EQ(r.bytesPerRow, 2);
    EXPECT_EQ(r.size, 202);
    Canvas expect(10, 101);
    expect.Set(9, 100);
    expect.Set(1, 1);
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(BitAt(r.Row(y), x), expect.Ink(x, y)) << x << "," << y;
}

TEST(ReducePage, EveryWidthFillsItsRows) {
    std::mt19937 rng(7);
    for (int w : {1, 4, 5, 8, 9, 31, 32, 33, 63, 100, 257}) {
        Canvas page(w, 9);
        for (int i = 0; i < w; ++i)
            page.Set(static_cast<int>(rng() % w), static_cast<int>(rng() % 9));
        LayoutFixture f(page);
        ASSERT_EQ(ReducePage(&f.ctx), 0);
        const LayoutBitmap& r = f.ctx.reduced;
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) {
                bool any = false;
                for (int yy = 4 * y; yy < std::min(4 * y + 4, 9); ++yy)
                    for (int xx = 4 * x; xx < std::min(4 * x + 4, w); ++xx) any |= page.Ink(xx, yy);
                ASSERT_EQ(BitAt(r.Row(y), x), any) << "w " << w << " at " << x << "," << y;
            }
        }
    }
}

TEST(DilatePage, ClosesNarrowBorderGapsAndSpreadsRows) {
    Canvas page(32, 5);
    page.Set(6, 0);  // gap of 3 across the border (7, 8, 9): both border pixels set
    page.Set(10, 0);
    page.Set(20, 0);  // gap of 4 (columns 27..30 empty? no: 21..23 and 24..27)
    page.Set(28, 0);
    page.Set(3, 2);  // spreads to rows 1 and 3 only
    Canvas copy = page;
    LayoutFixture f(page);
    LayoutBitmap view = ViewOf(copy);
    DilatePage(&view, &f.ctx);
    EXPECT_TRUE(copy.Ink(7, 0));
    EXPECT_TRUE(copy.Ink(8, 0));
    EXPECT_FALSE(copy.Ink(9, 0));
    EXPECT_FALSE(copy.Ink(23, 0));
    EXPECT_FALSE(copy.Ink(24, 0));
    EXPECT_TRUE(copy.Ink(3, 1));
    EXPECT_TRUE(copy.Ink(3, 3));
    EXPECT_FALSE(copy.Ink(3, 0));  // the first row gets only the border step
    EXPECT_FALSE(copy.Ink(3, 4));
}

// The layout labels the dilated page a row at a time instead of dilating a
// copy: on a page of scattered blots both give the same rows and components.
TEST(DilatePage, RowByRowLabellingMatchesTheDilatedCopy) {
    Canvas page(203, 61);
    std::mt19937 rng(11);
    for (int i = 0; i < 120; ++i) {
        const int x = static_cast<int>(rng() % 198), y = static_cast<int>(rng() % 58);
        const int w = 1 + static_cast<int>(rng() % 5), h = 1 + static_cast<int>(rng() % 3);
        for (int dy = 0; dy < h; ++dy)
            for (int dx = 0; dx < w; ++dx) page.Set(x + dx, y + dy);
    }
    Canvas copy = page;
    LayoutFixture f(page);
    LayoutBitmap view = ViewOf(copy);
    DilatePage(&view, &f.ctx);
    ComponentSet whole;
    whole.bits = copy.bits.data();
    whole.width = copy.w;
    whole.height = copy.h;
    whole.bytesPerRow = copy.bpr;
    ASSERT_EQ(LabelComponents(whole), 1);

    std::vector<uint8_t> row(static_cast<size_t>(page.bpr));
    int mismatchedRows = 0;
    ComponentSet byRows;
    byRows.width = page.w;
    byRows.height = page.h;
    byRows.bytesPerRow = page.bpr;
    ASSERT_EQ(LabelComponents(byRows,
                              [&](int y) {
                                  DilatedPageRow(f.ctx.page, y, row.data());
                                  mismatchedRows +=
                                      !std::equal(row.begin(), row.end(), view.Row(y));
                                  return row.data();
                              }),
              1);
    EXPECT_EQ(mismatchedRows, 0);
    ASSERT_GT(whole.count, 10);
    ASSERT_EQ(byRows.count, whole.count);
    for (int i = 0; i < whole.count; ++i) {
        const InkComponent &a = whole.items[static_cast<size_t>(i)],
                           &b = byRows.items[static_cast<size_t>(i)];
        EXPECT_EQ(std::tie(a.left, a.top, a.right, a.bottom, a.pixelCount),
                  std::tie(b.left, b.top, b.right, b.bottom, b.pixelCount));
    }
}

// More than 2500 runs in a row: every run is labelled.
TEST(LabelComponents, RowsBeyondTheReservedRunsGrow) {
    const int bytes = 1600;
    std::vector<uint8_t> bits(static_cast<size_t>(bytes) * 2, 0);
    for (int b = 0; b < bytes; ++b) bits[static_cast<size_t>(b)] = 0x88;  // two runs per byte
    bits[static_cast<size_t>(bytes) + bytes - 1] = 0x08;  // a pixel under the last run
    ComponentSet set;
    set.bits = bits.data();
    set.width = 8 * bytes;
    set.height = 2;
    set.bytesPerRow = bytes;
    ASSERT_EQ(LabelComponents(set), 1);
    ASSERT_EQ(set.count, 2 * bytes);
    EXPECT_EQ(set.items.back().left, 8 * bytes - 4);
    EXPECT_EQ(set.items.back().bottom, 1);
    EXPECT_EQ(set.items.back().pixelCount, 2);
}

TEST(EstimateTextSize, DensestWindowOfHeights) {
    LayoutFixture f;
    ComponentSet set;
    for (int h : {20, 21, 40, 10, 150}) {
        InkComponent c;
        c.top = 0;
        c.bottom = static_cast<int16_t>(h - 1);
        set.items.push_back(c);
    }
    int v = 0;
    ASSERT_EQ(EstimateTextSize(set, &f.ctx, &v), 0);
    EXPECT_EQ(v, 22);
    const int textSize = 4 * v / 3 - 2;
    EXPECT_EQ(textSize, 27);
    EXPECT_EQ(textSize / 4, 6);

    ComponentSet none;
    ASSERT_EQ(EstimateTextSize(none, &f.ctx, &v), 0);
    EXPECT_EQ(v, 22);

    ComponentSet tie;  // windows 26..30 and 46..50 hold two each: the lower wins
    for (int h : {30, 30, 50, 50}) {
        InkComponent c;
        c.bottom = static_cast<int16_t>(h - 1);
        tie.items.push_back(c);
    }
    ASSERT_EQ(EstimateTextSize(tie, &f.ctx, &v), 0);
    EXPECT_EQ(v, 30);
}

TEST(RemoveIsolatedPixels, KeepsMiddlesOfThreeOnly) {
    Canvas r(16, 8);
    r.Set(2, 2);  // centre (3, 3) with upper-left and lower-right: diagonal kept
    r.Set(3, 3);
    r.Set(4, 4);
    r.Set(9, 3);  // centre (10, 3) with left and upper: cleared
    r.Set(10, 2);
    r.Set(10, 3);
    r.Set(0, 7);  // border pixels are never tested
    LayoutFixture f;
    LayoutBitmap view = ViewOf(r);
    ASSERT_EQ(RemoveIsolatedPixels(&view, &f.ctx), 0);
    EXPECT_TRUE(r.Ink(3, 3));
    EXPECT_FALSE(r.Ink(10, 3));
    EXPECT_FALSE(r.Ink(9, 3));   // its only neighbour is (10, 2)
    EXPECT_FALSE(r.Ink(10, 2));  // an end of the pair
    EXPECT_TRUE(r.Ink(0, 7));
    EXPECT_FALSE(r.Ink(2, 2));  // ends of the diagonal are not middles

    Canvas small(2, 10);
    LayoutBitmap sv = ViewOf(small);
    EXPECT_EQ(RemoveIsolatedPixels(&sv, &f.ctx), kLayoutRefused);
}

TEST(FindContentMargins, HeavyLinesWidenedToEmptyOnes) {
    LayoutFixture f;
    Canvas r(300, 200);
    r.Fill(50, 60, 249, 62);   // heavy rows 60..62, heavy columns 50..249
    r.Fill(50, 58, 50, 59);    // light ink above, up to row 58; row 57 is empty
    r.Fill(40, 100, 40, 100);  // a light column 40 left of the heavy ones
    LayoutBitmap v = ViewOf(r);
    ASSERT_EQ(FindContentMargins(&f.ctx, &v), 0);
    EXPECT_EQ(Bounds(v), (Box4{49, 57, 250, 63}));

    Canvas light(300, 200);  // every row at most W/150 ink: the whole bitmap
    light.Fill(10, 10, 11, 10);
    LayoutBitmap lv = ViewOf(light);
    ASSERT_EQ(FindContentMargins(&f.ctx, &lv), 0);
    EXPECT_EQ(Bounds(lv), (Box4{0, 0, 299, 199}));

    LayoutBitmap empty;
    EXPECT_EQ(FindContentMargins(&f.ctx, &empty), kLayoutRefused);
}

TEST(InkCounters, MatchPixelCounts) {
    std::mt19937 rng(3);
    Canvas c(61, 20);
    for (int i = 0; i < 500; ++i) c.Set(static_cast<int>(rng() % 61), static_cast<int>(rng() % 20));
    LayoutFixture f;
    LayoutBitmap v = ViewOf(c);
    for (int y = 0; y < 20; ++y) {
        for (int x0 = 0; x0 < 61; x0 += 3) {
            for (int x1 = x0; x1 < 61; x1 += 5) {
                int n = 0;
                for (int x = x0; x <= x1; ++x) n += c.Ink(x, y);
                ASSERT_EQ(CountRowInk(&f.ctx, &v, y, x0, x1), n) << y << " " << x0 << ".." << x1;
            }
        }
    }
    for (int x = 0; x < 61; ++x) {
        int n = 0;
        for (int y = 4; y < 15; ++y) n += c.Ink(x, y);
        EXPECT_EQ(CountColumnInk(&f.ctx, &v, x, 4, 11), n);
    }
    EXPECT_EQ(CountRowInk(&f.ctx, &v, 3, 10, 9), 0);
}

TEST(BinariseProfile, ThresholdFromTheQuietMiddleHalf) {
    // Middle half (entries 2..5): minimum 1, then the mean of {1, 2, 4} = 2.
    std::vector<int> p = {9, 0, 1, 8, 2, 4, 3, 9};
    BinariseProfile(p.data(), 8, 100);
    EXPECT_EQ(p, (std::vector<int>{1, 0, 0, 1, 0, 1, 1, 1}));
    // The cap limits the start: c = 0; the middle values at most 3 (1, 2, 3)
    // give the rounded mean (6 + 1) / 3 = 2.
    std::vector<int> q = {5, 5, 1, 2, 3, 9, 5, 5};
    BinariseProfile(q.data(), 8, 0);
    EXPECT_EQ(q, (std::vector<int>{1, 1, 0, 0, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace glyphcore
