// Mixed tree records, block script statistics and Latin run detection.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mixed_records.h"

namespace glyphcore {
namespace {

constexpr int kChinese = 100;   // a Chinese class
constexpr int kLetterA = 9642;  // 'a' class
constexpr int kDigit2 = 9595;   // '2' class
constexpr int kLineBottom = 39;

struct G {
    int id, d, l, t, r, b;
};

MixedBlock* MakeBlock(const std::vector<G>& glyphs, int lineBottom = kLineBottom) {
    std::vector<GlyphRecord> recs(glyphs.size());
    for (size_t k = 0; k < glyphs.size(); ++k) {
        GlyphRecord& r = recs[k];
        std::memset(&r, 0, sizeof r);
        for (int c = 0; c < kCandidateCount; ++c) {
            r.candidates[c] = c == 0 ? glyphs[k].id : kEndOfCandidates;
            r.distances[c] = static_cast<uint16_t>(glyphs[k].d + c);
        }
        r.left = glyphs[k].l;
        r.top = glyphs[k].t;
        r.width = glyphs[k].r - glyphs[k].l + 1;
        r.height = glyphs[k].b - glyphs[k].t + 1;
    }
    MixedBlock* block = nullptr;
    EXPECT_EQ(BuildMixedTree(recs.data(), static_cast<int>(recs.size()), &block), 0);
    int right = 0;
    for (const G& g : glyphs) right = std::max(right, g.r);
    block->lines->left = 0;
    block->lines->top = 0;
    block->lines->right = right + 100;
    block->lines->bottom = lineBottom;
    block->right = right + 100;
    block->bottom = lineBottom;
    return block;
}

// Appends count glyphs of one kind from x on, each w wide with the given gap.
int Add(std::vector<G>& out, int x, int count, int id, int d, int w, int top, int bottom, int gap) {
    for (int k = 0; k < count; ++k) {
        out.push_back({id, d, x, top, x + w - 1, bottom});
        x += w + gap;
    }
    return x;
}

BlockScript Measure(const MixedBlock* block, std::vector<LineCore>& cores) {
    cores.assign(block->lineCount, LineCore{});
    BlockScript s{0, 0, 0, 0};
    MeasureBlockScript(block, &s.glyphSize, &s.glyphHeight, &s.glyphWidth, &s.scriptClass,
                       cores.data());
    return s;
}

TEST(MeasureBlockScriptTest, ScriptClassCases) {
    struct Case {
        int wellFormed, halfWidthLetters, poorChinese, expected;
    } cases[] = {
        {3, 95, 2, 0},  // 100 glyphs, 95 half-width: Latin
        {6, 94, 0, 1},  // 100 glyphs, 94 half-width and 6 Chinese: mostly half-width
        {0, 0, 12, 3},  // 12 glyphs, nothing well-formed or half-width
        {0, 5, 7, 2},   // the same with 5 letters
        {8, 0, 0, 3},   // a short all-Chinese line
        {20, 0, 0, 2},  // a longer all-Chinese line
        // Fewer than 100: mostly letters with few Chinese is class 1, but not
        // with a sixth of the glyphs Chinese or under three quarters letters.
        {2, 16, 2, 1},
        {4, 16, 0, 2},
        {2, 14, 4, 2},
    };
    for (const Case& c : cases) {
        std::vector<G> g;
        int x = Add(g, 0, c.wellFormed, kChinese, 30, 30, 5, 34, 4);
        x = Add(g, x, c.halfWidthLetters, kLetterA, 30, 14, 10, 33, 2);
        Add(g, x, c.poorChinese, kChinese, 90, 12, 10, 20, 4);
        MixedBlock* block = MakeBlock(g);
        std::vector<LineCore> cores;
        const BlockScript s = Measure(block, cores);
        EXPECT_EQ(s.scriptClass, c.expected)
            << c.wellFormed << " Chinese, " << c.halfWidthLetters << " letters";
        FreeMixedBlocks(block);
    }
}

TEST(MeasureBlockScriptTest, SizesComeFromWellFormedGlyphs) {
    std::vector<G> g;
    Add(g, 0, 20, kChinese, 30, 30, 5, 34, 4);
    MixedBlock* block = MakeBlock(g);
    std::vector<LineCore> cores;
    const BlockScript s = Measure(block, cores);
    EXPECT_EQ(s.glyphHeight, 29);
    EXPECT_EQ(s.glyphWidth, 29);
    EXPECT_EQ(cores[0].coreTop, 5);
    EXPECT_EQ(cores[0].coreBottom, 34);
    FreeMixedBlocks(block);
}

TEST(MixedTreeTest, WriteBackRestoresEarlyEndedCandidates) {
    GlyphRecord rec{};
    const uint16_t ids[kCandidateCount] = {5, 9, 12, kEndOfCandidates, 0, 0, 0, 0, 0, 0};
    std::memcpy(rec.candidates, ids, sizeof ids);
    rec.distances[0] = 40;
    rec.left = 7;
    rec.top = 3;
    rec.width = 20;
    rec.height = 22;
    rec.spaceCount = -1;
    MixedBlock* block = nullptr;
    ASSERT_EQ(BuildMixedTree(&rec, 1, &block), 0);
    EXPECT_EQ(block->lines->glyphs->candidateCount, kCandidateCount);
    GlyphRecord out{};
    int count = 0;
    WriteBackMixedTree(block, &out, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(out.candidates, ids, sizeof ids), 0);
    EXPECT_EQ(out.left, 7);
    EXPECT_EQ(out.width, 20);
    EXPECT_EQ(out.height, 22);
    EXPECT_EQ(out.spaceCount, -1);
    FreeMixedBlocks(block);
}

TEST(MixedTreeTest, VerticalLineTakesItsLeftEdgeAsLineTop) {
    std::vector<G> g;
    Add(g, 0, 2, kChinese, 30, 30, 5, 34, 4);
    MixedBlock* block = MakeBlock(g);
    block->vertical = 1;
    block->lines->left = 11;
    block->lines->right = 50;
    GlyphRecord out[2]{};
    int count = 0;
    WriteBackMixedTree(block, out, &count);
    EXPECT_EQ(out[1].shapeFlags, 0x80);
    EXPECT_EQ(out[1].lineTop, 11);
    EXPECT_EQ(out[1].lineHeight, 40);
    EXPECT_EQ(out[1].lineLeft, 0);
    FreeMixedBlocks(block);
}

TEST(MixedTreeTest, WriteBackCapsAtTheRecordArrayWithoutWrappingCounts) {
    std::vector<G> g;
    Add(g, 0, 300, kLetterA, 30, 14, 10, 33, 2);
    MixedBlock* block = MakeBlock(g);
    std::vector<GlyphRecord> out(kMaxLineGlyphs + 1);
    out[kMaxLineGlyphs].left = 0xBEEF;
    int count = 0;
    WriteBackMixedTree(block, out.data(), &count);
    EXPECT_EQ(count, kMaxLineGlyphs);
    EXPECT_EQ(out[kMaxLineGlyphs].left, 0xBEEF);       // nothing written past the array
    EXPECT_EQ(out[0].lineGlyphCount, kMaxLineGlyphs);  // one more than a byte holds
    EXPECT_EQ(out[kMaxLineGlyphs - 1].lineGlyphCount, out[0].lineGlyphCount);
    FreeMixedBlocks(block);
}

struct RunResult {
    std::vector<RunBox> runs;
    int allLatin;
};

RunResult Runs(const std::vector<G>& g, int lineBottom = kLineBottom) {
    MixedBlock* block = MakeBlock(g, lineBottom);
    std::vector<LineCore> cores;
    const BlockScript s = Measure(block, cores);
    TextLine* runs = nullptr;
    RunResult r{{}, -1};
    EXPECT_EQ(FindLatinRuns(block, &runs, &r.allLatin, cores.data(), &s), 1);
    for (const TextLine* t = runs; t != nullptr; t = t->next)
        r.runs.push_back({t->left, t->top, t->right, t->bottom});
    FreeRunList(runs);
    FreeMixedBlocks(block);
    return r;
}

TEST(FindLatinRunsTest, DigitsBetweenChineseAreNotSentToTheLatinReader) {
    for (int digits : {1, 4}) {
        for (bool atEnd : {false, true}) {
            std::vector<G> g;
            int x = Add(g, 0, 6, kChinese, 30, 30, 5, 34, 4);
            x = Add(g, x, digits, kDigit2, 30, 14, 10, 33, 2);
            if (!atEnd) Add(g, x + 2, 4, kChinese, 30, 30, 5, 34, 4);
            EXPECT_TRUE(Runs(g).runs.empty()) << digits << " digits, at end " << atEnd;
        }
    }
}

TEST(FindLatinRunsTest, GapLimitSplitsWords) {
    // Line extent 40: the gap limit is min(80, 50) = 50.
    for (int gap : {50, 51}) {
        std::vector<G> g;
        int x = Add(g, 0, 3, kLetterA, 30, 14, 10, 33, 2);
        Add(g, x - 2 + gap, 3, kLetterA, 30, 14, 10, 33, 2);
        const RunResult r = Runs(g);
        EXPECT_EQ(r.runs.size(), gap == 50 ? 1u : 2u) << "gap " << gap;
        EXPECT_EQ(r.allLatin, 1);
    }
}

TEST(FindLatinRunsTest, TallLineYieldsNoRun) {
    std::vector<G> g;
    Add(g, 0, 5, kLetterA, 30, 14, 10, 33, 2);
    const RunResult r = Runs(g, 299);
    EXPECT_TRUE(r.runs.empty());
    EXPECT_EQ(r.allLatin, 0);
}

TEST(FindLatinRunsTest, DotBeforeWordBecomesNoise) {
    std::vector<G> g;
    int x = Add(g, 0, 5, kChinese, 30, 30, 5, 34, 4);
    g.push_back({kChinese, 90, x + 4, 28, x + 6, 30});  // a 3 x 3 speck
    const int wordLeft = x + 13;
    Add(g, wordLeft, 3, kLetterA, 30, 14, 10, 33, 2);
    const RunResult r = Runs(g);
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].left, wordLeft);
    EXPECT_EQ(r.allLatin, 0);
}

TEST(FindLatinRunsTest, RunsBeyondTheCapAreNotAccepted) {
    std::vector<G> g;
    Add(g, 0, 200, kLetterA, 30, 20, 10, 33, 60);
    const RunResult r = Runs(g);
    ASSERT_EQ(r.runs.size(), static_cast<size_t>(kMaxRunBoxes));
    EXPECT_EQ(r.runs.back().left, (kMaxRunBoxes - 1) * 80);
}

// The labels RefineLatinLabels leaves on the block's one line, first labelled
// as FindLatinRuns labels them: 1 for a half-width class, 2 for a poor match.
std::vector<int> RefinedLabels(const std::vector<G>& g, int lineBottom = kLineBottom,
                               bool vertical = false) {
    MixedBlock* block = MakeBlock(g, lineBottom);
    std::vector<LineCore> cores;
    const BlockScript s = Measure(block, cores);
    std::vector<RunEntry> entries;
    std::vector<uint8_t> labels;
    for (const MixedGlyph* m = block->lines->glyphs; m != nullptr; m = m->next) {
        RunEntry e{m->left,   m->top,          m->right,
                   m->bottom, m->distances[0], static_cast<uint16_t>(m->ids[0]),
                   0,         m->symbolFlag};
        e.gap = entries.empty() ? 0 : m->left - entries.back().right - 1;
        entries.push_back(e);
        labels.push_back(e.id >= kFirstAsciiClass && e.id <= kLastAsciiClass ? 1
                         : e.distance >= 61                                  ? 2
                                                                             : 0);
    }
    RefineLatinLabels(block->lines, cores.data(), labels.data(), entries.data(), 0, &s, vertical);
    FreeMixedBlocks(block);
    return std::vector<int>(labels.begin(), labels.end());
}

constexpr int kOneStroke = 3222;  // 一

// A corner bracket read well after a half-width question mark: on a line it
// may be a letter's shape and joins the Latin stretch; in a column, where
// Latin is turned or upright, it stays the CJK mark.
TEST(RefineLatinLabelsTest, ACornerBracketInAColumnStaysOutOfALatinStretch) {
    constexpr int kQuestion = 9608, kCornerR = 9761;
    for (bool vertical : {false, true}) {
        std::vector<G> g;
        int x = Add(g, 0, 4, kChinese, 30, 30, 5, 34, 4);
        x = Add(g, x, 1, kQuestion, 20, 14, 8, 34, 4);
        x = Add(g, x, 1, kCornerR, 40, 12, 5, 30, 4);
        Add(g, x, 4, kChinese, 30, 30, 5, 34, 4);
        const std::vector<int> labels = RefinedLabels(g, kLineBottom, vertical);
        EXPECT_EQ(labels[4], 1) << vertical;
        EXPECT_EQ(labels[5], vertical ? 0 : 1) << vertical;
    }
}

// A glyph read as 一 but taller than wide, touching the word after it, is
// the word's first letter; read as a Chinese character it stays Chinese.
TEST(RefineLatinLabelsTest, UprightOneStrokeBeforeAWordTurnsLatin) {
    for (int id : {kOneStroke, kChinese}) {
        std::vector<G> g;
        int x = Add(g, 0, 5, kChinese, 30, 30, 5, 34, 4);
        x = Add(g, x, 1, id, 40, 26, 5, 34, 1);  // Chinese-sized, in the band
        Add(g, x, 3, kLetterA, 30, 14, 10, 33, 2);
        const std::vector<int> labels = RefinedLabels(g);
        EXPECT_EQ(labels[5], id == kOneStroke ? 1 : 0) << id;
        EXPECT_EQ(labels[4], 0) << id;
    }
}

// A poor glyph alone among Chinese characters turns Latin when it is very
// poor (distance above 82) or an odd symbol class, though of Chinese size.
TEST(RefineLatinLabelsTest, VeryPoorLoneGlyphTurnsLatin) {
    struct Case {
        int id, d, label;
    } cases[] = {{kChinese, 82, 2}, {kChinese, 83, 1}, {9729, 70, 1}, {9749, 70, 1}, {9750, 70, 2}};
    for (const Case& c : cases) {
        std::vector<G> g;
        int x = Add(g, 0, 4, kChinese, 30, 30, 5, 34, 4);
        x = Add(g, x, 1, c.id, c.d, 30, 5, 34, 4);
        Add(g, x, 4, kChinese, 30, 30, 5, 34, 4);
        const std::vector<int> labels = RefinedLabels(g);
        EXPECT_EQ(labels[4], c.label) << c.id << " " << c.d;
        EXPECT_EQ(labels[3], 0) << c.id << " " << c.d;
        EXPECT_EQ(labels[5], 0) << c.id << " " << c.d;
    }
}

// On a line too tall to judge glyph sizes by, one glyph between two Latin
// stretches joins them when its size is off the block's: by a fifth when it
// touches both, by two fifths when it does not.
TEST(RefineLatinLabelsTest, SingleGapBetweenLatinStretchesIsBridged) {
    struct Case {
        int height, gap, label;
    } cases[] = {{30, 2, 0}, {20, 2, 1}, {20, 9, 0}, {10, 9, 1}};
    for (const Case& c : cases) {
        std::vector<G> g;
        int x = Add(g, 0, 6, kChinese, 30, 30, 5, 34, 4);
        x = Add(g, x, 3, kLetterA, 30, 14, 10, 33, 2);
        x = Add(g, x - 2 + c.gap, 1, kChinese, 30, 30, 34 - c.height + 1, 34, c.gap);
        Add(g, x, 3, kLetterA, 30, 14, 10, 33, 2);
        const std::vector<int> labels = RefinedLabels(g, 74);
        EXPECT_EQ(labels[9], c.label) << c.height << " " << c.gap;
    }
}

TEST(RunBoxTest, ContainedRunsAreDropped) {
    RunBox boxes[3] = {{10, 1, 50, 9}, {20, 1, 30, 9}, {0, 1, 60, 9}};
    DropContainedRuns(boxes, 3);
    EXPECT_EQ(boxes[0].top, boxes[0].bottom);
    EXPECT_EQ(boxes[1].top, boxes[1].bottom);
    EXPECT_EQ(boxes[2].bottom, 9);
}

TEST(RunBoxTest, GrowsOverInkedRowsUpToASixthOfTheLimit) {
    constexpr int kW = 32, kH = 40;
    std::vector<uint8_t> image(kW / 8 * kH, 0);
    for (int y = 5; y < 35; ++y) image[y * (kW / 8) + 1] = 0x10;  // a column stroke
    TextLine run;
    run.left = 8;
    run.right = 15;
    run.top = 15;
    run.bottom = 25;
    GrowRunBox(&run, image.data(), 30, kW, kH);  // at most 5 rows each way
    EXPECT_EQ(run.top, 10);
    EXPECT_EQ(run.bottom, 30);
    run.top = 15;
    run.bottom = 25;
    GrowRunBox(&run, image.data(), 5, kW, kH);  // a limit below 6 grows nothing
    EXPECT_EQ(run.top, 15);
}

}  // namespace
}  // namespace glyphcore
