#include "tall_components.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "bit_tables.h"

namespace glyphcore {
namespace {

struct Bitmap {
    int w, h, bpr;
    std::vector<uint8_t> bits;
    Bitmap(int width, int height)
        : w(width), h(height), bpr((width + 7) / 8), bits(static_cast<size_t>(bpr) * height, 0) {}
    void Fill(int l, int t, int r, int b) {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                bits[static_cast<size_t>(y) * bpr + x / 8] |= kBitMask[x % 8];
    }
    bool Ink(int x, int y) const { return BitAt(bits.data() + static_cast<size_t>(y) * bpr, x); }
    int InkIn(int l, int t, int r, int b) const {
        int n = 0;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) n += Ink(x, y);
        return n;
    }
};

TEST(ClearRowBits, ClearsExactlyTheRange) {
    struct Case {
        int x0, x1;
        uint8_t b0, b1;
    };
    for (const Case& c :
         {Case{3, 12, 0xE0, 0x07}, Case{8, 15, 0xFF, 0x00}, Case{5, 5, 0xFB, 0xFF}}) {
        uint8_t row[3] = {0xFF, 0xFF, 0xFF};
        ClearRowBits(row, c.x0, c.x1);
        EXPECT_EQ(row[0], c.b0) << c.x0;
        EXPECT_EQ(row[1], c.b1) << c.x0;
        EXPECT_EQ(row[2], 0xFF);
    }
}

// 25 glyph-like marks 30 px high next to a rule 200 px high: the height
// buckets are 3 (25 times) and 20, the threshold 10, so only the rule goes.
TEST(StripTallComponents, ErasesARuleAndKeepsTheGlyphs) {
    Bitmap img(900, 260);
    for (int i = 0; i < 25; ++i) {
        const int x = 20 + i * 32;
        img.Fill(x, 30, x + 3, 59);   // stem
        img.Fill(x, 30, x + 15, 33);  // bar, so glyphs are not tiny
        img.Fill(x + 12, 40, x + 15, 59);
    }
    img.Fill(850, 20, 853, 219);  // the rule
    const int glyphInk = img.InkIn(0, 0, 849, 259);
    StripTallComponents(img.bits.data(), img.w, img.h);
    EXPECT_EQ(img.InkIn(850, 0, 899, 259), 0);
    EXPECT_EQ(img.InkIn(0, 0, 849, 259), glyphInk);
}

TEST(StripTallComponents, NineteenComponentsAreNeverChanged) {
    Bitmap img(700, 260);
    for (int i = 0; i < 18; ++i) img.Fill(20 + i * 32, 30, 35 + i * 32, 59);
    img.Fill(650, 20, 653, 219);
    const std::vector<uint8_t> before = img.bits;
    StripTallComponents(img.bits.data(), img.w, img.h);
    EXPECT_EQ(img.bits, before);
}

// Ten components 5000 px tall and ten 20 px high: h10 is 500 (ten times) and
// 2, m = 251 and s = 502, past the last counted height, so the threshold is s
// itself and nothing is tall enough to go.
TEST(StripTallComponents, StartPastTheLastBucketErasesNothingBelowIt) {
    constexpr int kTall = 5000;
    Bitmap img(400, kTall + 40);
    for (int i = 0; i < 10; ++i) {
        img.Fill(10 + i * 20, 10, 13 + i * 20, 10 + kTall - 1);
        img.Fill(220 + i * 16, 20, 227 + i * 16, 39);
    }
    const std::vector<uint8_t> before = img.bits;
    StripTallComponents(img.bits.data(), img.w, img.h);
    EXPECT_EQ(img.bits, before);
}

// A run component set over the whole bitmap, not yet labelled.
RunComponentSet Over(const Bitmap& img) {
    RunComponentSet set;
    set.width = static_cast<int16_t>(img.w);
    set.height = static_cast<int16_t>(img.h);
    set.bytesPerRow = static_cast<int16_t>(img.bpr);
    set.image = img.bits;
    return set;
}

// Labelling joins runs 8-connected and merges a U into one component.
TEST(LabelRunComponents, JoinsDiagonalsAndMergesBranches) {
    Bitmap img(40, 20);
    for (int i = 0; i < 10; ++i) img.Fill(i, i, i, i);  // diagonal
    img.Fill(20, 0, 21, 9);                             // U: two arms ...
    img.Fill(30, 0, 31, 9);
    img.Fill(20, 10, 31, 11);  // ... and its bottom
    RunComponentSet set = Over(img);
    ASSERT_EQ(LabelRunComponents(set), 1);
    ASSERT_EQ(set.components.size(), 2u);
    const RunComponent& u = set.components[0]->left == 20 ? *set.components[0] : *set.components[1];
    EXPECT_EQ(u.left, 20);
    EXPECT_EQ(u.right, 31);
    EXPECT_EQ(u.top, 0);
    EXPECT_EQ(u.bottom, 11);
    EXPECT_EQ(u.pixelCount, 2 * 20 + 2 * 12);
}

// A pass after labelling still finds every small finished component: the
// list closed up over the U's merged arm, so what was known of its leading
// large components no longer holds.
TEST(LabelRunComponents, PruningAfterLabellingReachesEverySpeck) {
    Bitmap img(400, 60);
    img.Fill(0, 0, 1, 9);  // U: two arms ...
    img.Fill(6, 0, 7, 9);
    img.Fill(0, 10, 7, 11);                                                 // ... and its bottom
    for (int k = 0; k < 80; ++k) img.Fill(12 + 4 * k, 20, 14 + 4 * k, 39);  // letters
    for (int k = 0; k < 10; ++k) img.Fill(5 * k, 50, 5 * k, 50);            // specks, last row
    RunComponentSet set = Over(img);
    ASSERT_EQ(LabelRunComponents(set), 1);
    ASSERT_EQ(set.components.size(), 91u);  // the specks end on the last row: kept so far
    PruneSmallComponents(set, img.h + 2);
    ASSERT_EQ(set.components.size(), 81u);
    for (const auto& c : set.components) EXPECT_GE(c->bottom - c->top + 1, 12) << c->left;
}

// Runs are found a byte at a time: across byte edges, to the row's end on
// widths that are no multiple of eight, and never in the padding bits past
// the width (set here to catch a scan that reads them).
TEST(LabelRunComponents, FindsRunsAcrossBytesAndStopsAtTheWidth) {
    struct Case {
        int width;
        std::vector<std::pair<int, int>> runs;
    };
    for (const Case& c : {Case{13, {{0, 0}, {2, 12}}}, Case{21, {{7, 8}, {10, 10}, {15, 20}}},
                          Case{64, {{0, 63}}}, Case{70, {{1, 6}, {8, 15}, {17, 68}}}}) {
        Bitmap img(c.width, 1);
        for (const auto& [x0, x1] : c.runs) img.Fill(x0, 0, x1, 0);
        if (c.width % 8 != 0) img.bits.back() |= static_cast<uint8_t>(0xFFu >> (c.width % 8));
        RunComponentSet set = Over(img);
        ASSERT_EQ(LabelRunComponents(set), 1);
        ASSERT_EQ(set.runCount, static_cast<int>(c.runs.size())) << c.width;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(set.runBuffer[i].start, c.runs[i].first) << c.width << " " << i;
            EXPECT_EQ(set.runBuffer[i].end, c.runs[i].second) << c.width << " " << i;
        }
    }
}

// A halftone-like region hits the per-row and buffer limits; labelling stops
// cleanly and nothing is erased.
TEST(StripTallComponents, HalftoneRegionRunsClean) {
    for (int period : {2, 8}) {
        Bitmap img(4000, 600);
        for (int y = 0; y < img.h; y += 2)
            for (int x = (y / 2) % period; x < img.w; x += period) img.Fill(x, y, x, y);
        const std::vector<uint8_t> before = img.bits;
        StripTallComponents(img.bits.data(), img.w, img.h);
        EXPECT_EQ(img.bits, before) << period;
    }
}

// Rows of 511 runs: after 156 rows 284 runs of the buffer remain, more than
// the 256 the row check asks for but fewer than the next row brings, so the
// buffer must be checked run by run.
TEST(LabelRunComponents, StopsWhenTheRunBufferIsFull) {
    Bitmap img(1024, 300);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < 1022; x += 2) img.Fill(x, y, x, y);
    RunComponentSet set = Over(img);
    ASSERT_EQ(LabelRunComponents(set), 1);
    EXPECT_LE(set.runCount, 80000);
    EXPECT_EQ(set.runCount, 156 * 511);
}

// Small finished components leave the list while labelling; the letters
// and the specks still open keep their order, and no run points to a pruned
// component.
TEST(LabelRunComponents, PrunesFinishedSpecksAndKeepsTheOrder) {
    Bitmap img(400, 60);
    for (int k = 0; k < 80; ++k) img.Fill(4 * k, 0, 4 * k + 1, 1);  // specks above
    for (int k = 0; k < 30; ++k) {
        img.Fill(10 * k, 20, 10 * k + 2, 39);      // letters
        img.Fill(10 * k + 5, 25, 10 * k + 5, 25);  // specks between them
        img.Fill(10 * k + 5, 45, 10 * k + 5, 45);  // specks below, last found
    }
    RunComponentSet set = Over(img);
    ASSERT_EQ(LabelRunComponents(set), 1);
    EXPECT_EQ(set.prunedCount, 110);
    ASSERT_EQ(set.components.size(), 60u);
    for (int k = 0; k < 30; ++k) {
        const RunComponent& letter = *set.components[static_cast<size_t>(k)];
        const RunComponent& speck = *set.components[static_cast<size_t>(30 + k)];
        EXPECT_EQ(letter.left, 10 * k) << k;
        EXPECT_EQ(letter.bottom, 39) << k;
        EXPECT_EQ(speck.left, 10 * k + 5) << k;
        EXPECT_EQ(speck.top, 45) << k;
    }
    std::set<const RunComponent*> live;
    for (const auto& c : set.components) live.insert(c.get());
    int pointing = 0;
    for (int i = 0; i < set.runCount; ++i) {
        const InkRun& run = set.runBuffer[static_cast<size_t>(i)];
        if (run.component == nullptr) continue;
        ++pointing;
        EXPECT_EQ(live.count(run.component), 1u) << run.row << " " << run.start;
    }
    EXPECT_EQ(pointing, 30 * 20 + 30);
}

}  // namespace
}  // namespace glyphcore
