// Glyph recognition with context: candidate lists, line metrics, flat-mark
// promotion, the bigram bonus, the confusable-class rules and the probe rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/segmentation.h"
#include "glyphcore_chinese/segmentation_ops.h"
#include "line_render.h"
#include "segment_fixture.h"

namespace glyphcore {
namespace {

constexpr uint16_t kEnd = kEndOfCandidates;

GlyphRecord Glyph(int left, int top, int w, int h, std::vector<uint16_t> ids,
                  std::vector<uint16_t> dists = {}) {
    GlyphRecord g{};
    g.left = static_cast<uint16_t>(left);
    g.top = static_cast<uint16_t>(top);
    g.width = static_cast<int16_t>(w);
    g.height = static_cast<int16_t>(h);
    g.lineTop = 0;
    g.lineHeight = 50;
    std::fill(std::begin(g.candidates), std::end(g.candidates), kEnd);
    for (size_t i = 0; i < ids.size() && i < 10; ++i) {
        g.candidates[i] = ids[i];
        g.distances[i] = i < dists.size() ? dists[i] : static_cast<uint16_t>(20 + 10 * i);
    }
    return g;
}

TEST(DedupeCandidates, KeepsFirstOccurrencesInOrder) {
    uint16_t list[20] = {5, 7, 5, 9, 7, 1, 0, 0, 0, 0, 10, 20, 30, 40, 50, 60};
    int count = 6;
    DedupeCandidates(&count, list);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(list[0], 5);
    EXPECT_EQ(list[1], 7);
    EXPECT_EQ(list[2], 9);
    EXPECT_EQ(list[3], 1);
    EXPECT_EQ(list[4], kEnd);
    EXPECT_EQ(list[10 + 2], 40);  // distances move with their ids
    EXPECT_EQ(list[10 + 3], 60);
}

TEST(SortCandidatesByDistance, SortsUpToTheEnd) {
    uint16_t ids[10] = {1, 2, 3, kEnd, 9, 9, 9, 9, 9, 9};
    uint16_t d[10] = {30, 10, 20, 0, 0, 0, 0, 0, 0, 0};
    SortCandidatesByDistance(ids, d);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 3);
    EXPECT_EQ(ids[2], 1);
    EXPECT_EQ(ids[3], kEnd);
}

TEST(LineMetrics, TypicalSizeOfTheLine) {
    std::vector<GlyphRecord> g;
    for (int i = 0; i < 8; ++i) g.push_back(Glyph(i * 50, 2, 44, 46, {100}));
    g.push_back(Glyph(400, 40, 8, 8, {9589}));
    int w = 0, t = 0;
    LineMetrics(static_cast<int>(g.size()), g.data(), &w, &t);
    EXPECT_EQ(t, (46 * 11) / 12);  // min((46 + 8*46)/9, 46) * 11/12
    // Eight square glyphs: W = (S2 - W0 + mw)/(C2 - 1) = (352 - 44 + 44)/7.
    EXPECT_EQ(w, 50);
}

TEST(FlatMarkPromotion, LowGlyphPrefersAFlatMark) {
    std::vector<GlyphRecord> g;
    for (int i = 0; i < 6; ++i) g.push_back(Glyph(i * 50, 2, 44, 46, {100, 200}));
    // A low glyph read as a character with 一 and ， among its candidates:
    // the last flat mark ends first.
    g.push_back(Glyph(300, 24, 40, 4, {100, 3222, 300, 9589}));
    FlatMarkPromotion(g.data(), static_cast<int>(g.size()));
    EXPECT_EQ(g[6].candidates[0], 9589);
    EXPECT_EQ(g[0].candidates[0], 100);
}

// A tiny model with a context code for a few classes and bigram lists.
struct BigramModel {
    std::vector<uint16_t> context = std::vector<uint16_t>(kClassCount, 0);
    std::vector<int16_t> first = std::vector<int16_t>(kBigramKeyCount, -1);
    std::vector<uint16_t> next = std::vector<uint16_t>(kBigramKeyCount, kEnd);
    ChineseModel model{};
    static int Key(uint16_t code) { return ((code & 0x7F) << 8) | (code >> 8); }
    BigramModel() {
        context[10] = 0xB0A1;  // key of class 10 follows class 20 and leads to it
        context[20] = 0xB0A2;
        first[Key(0xB0A1)] = 0;
        next[0] = static_cast<uint16_t>(Key(0xB0A2));
        first[Key(0xB0A2)] = 2;
        next[2] = static_cast<uint16_t>(Key(0xB0A1));
        model.contextCodes = context.data();
        model.bigramFirst = first.data();
        model.bigramNext = next.data();
    }
};

TEST(BigramContext, BonusOncePerCandidate) {
    BigramModel bm;
    std::vector<GlyphRecord> g = {Glyph(0, 0, 40, 40, {5, 10}, {35, 40}),
                                  Glyph(50, 0, 40, 40, {20, 6}, {35, 36}),
                                  Glyph(100, 0, 40, 40, {7, 10}, {30, 50})};
    BigramContext(&bm.model, g.data(), 3);
    // Class 20 of the middle glyph pairs with both neighbours, yet gains 9 once.
    EXPECT_EQ(g[1].candidates[0], 20);
    EXPECT_EQ(g[1].distances[0], 26);
    // Class 10 of the first glyph gains 9 and overtakes class 5.
    EXPECT_EQ(g[0].candidates[0], 10);
    EXPECT_EQ(g[0].distances[0], 31);
    EXPECT_EQ(g[2].distances[1], 41);
}

TEST(RecognizeChineseGlyphs, BigramPassOnlyBelow128Glyphs) {
    // Same glyph repeated; the bigram pass would lower one of two distances.
    for (int count : {127, 128}) {
        testing::SyntheticStrip s(count * 50 + 10, 60, {});
        std::vector<GlyphRecord> g;
        for (int i = 0; i < count; ++i) {
            s.Fill({i * 50 + 5, 5, 40, 40});
            s.Fill({i * 50 + 5, 5, 1, 1});
            GlyphRecord r = Glyph(i * 50 + 5, 5, 40, 40, {kEnd});
            r.lineTop = 5;
            r.lineHeight = 40;
            r.candidates[0] = kEnd;
            g.push_back(r);
        }
        const ChineseModel& real = BuiltinChineseModel();
        ChineseModel m = real;
        std::vector<uint16_t> context(real.contextCodes, real.contextCodes + kClassCount);
        std::vector<int16_t> first(kBigramKeyCount, -1);
        std::vector<uint16_t> next(kBigramKeyCount, kEnd);
        m.contextCodes = context.data();
        m.bigramFirst = first.data();
        m.bigramNext = next.data();
        int abandoned = -1;
        std::vector<GlyphRecord> plain = g;
        ASSERT_EQ(RecognizeChineseGlyphs(plain.data(), &m, s.state().pixelMap,
                                         s.state().pixelStride, 60, count, 0, 0, 0, &abandoned),
                  count);
        EXPECT_EQ(abandoned, 0);
        // Every class now shares one key that may follow itself.
        std::fill(context.begin(), context.end(), 0xB0A1);
        const int key = BigramModel::Key(0xB0A1);
        first[key] = 0;
        next[0] = static_cast<uint16_t>(key);
        RecognizeChineseGlyphs(g.data(), &m, s.state().pixelMap, s.state().pixelStride, 60, count,
                               0, 0, 0, &abandoned);
        const bool lowered = g[1].distances[0] < plain[1].distances[0] ||
                             g[1].candidates[0] != plain[1].candidates[0];
        EXPECT_EQ(lowered, count < 128) << count;
    }
}

TEST(CaseByHeight, UpperCaseForTallGlyphs) {
    EXPECT_EQ(CaseByHeight(9644, 45, 20, 35), 9612);  // c taller than 2T/3 is C
    EXPECT_EQ(CaseByHeight(9612, 45, 20, 25), 9644);
    EXPECT_EQ(CaseByHeight(9656, 45, 25, 35), 9624);  // O needs w < h
    EXPECT_EQ(CaseByHeight(9656, 45, 36, 35), 9656);
    EXPECT_EQ(CaseByHeight(100, 45, 20, 35), 100);
}

TEST(ConfusableRules, RoundGlyphBetweenChineseBecomesFullStop) {
    std::vector<GlyphRecord> g = {Glyph(0, 2, 44, 46, {100}), Glyph(50, 36, 12, 12, {9656, 9593}),
                                  Glyph(70, 2, 44, 46, {200})};
    ConfusableRules(g.data(), 3, 46);
    EXPECT_EQ(g[1].candidates[0], 9720);
}

TEST(ConfusableRules, TableOfIdRules) {
    struct Case {
        const char* rule;
        GlyphRecord glyph;
        int expected;
    };
    const Case cases[] = {
        {"1 曰 tall enough is 日", Glyph(50, 2, 30, 40, {3410}), 2308},
        {"1 flat 曰 stays", Glyph(50, 10, 40, 30, {3410}), 3410},
        {"2 l between Chinese is 1", Glyph(50, 2, 6, 40, {9653}), 9594},
        {"5 t in the low part is ：", Glyph(50, 35, 8, 12, {9661}), 9603},
        {"7 wide ． is 一", Glyph(50, 20, 44, 5, {9591}), 3222},
        {"7 ． as tall as the characters: the first simplified candidate stands",
         Glyph(50, 2, 44, 44, {9591, 9586, 7497, 2477}), 2477},
        {"7 tall ． without a simplified candidate: wide is 一",
         Glyph(50, 2, 44, 44, {9591, 9586, 3222}), 3222},
        {"7 ． just below three quarters of the characters' height: wide is 一",
         Glyph(50, 2, 44, 34, {9591, 2477}), 3222},
        {"9 ： with a size is 二", Glyph(50, 10, 30, 20, {9603}), 657},
        {"14 flat 1 is -", Glyph(50, 20, 30, 6, {9594}), 9590},
    };
    for (const Case& c : cases) {
        std::vector<GlyphRecord> g = {Glyph(0, 2, 44, 46, {100}), c.glyph,
                                      Glyph(100, 2, 44, 46, {200})};
        ConfusableRules(g.data(), 3, 46);
        EXPECT_EQ(g[1].candidates[0], c.expected) << c.rule;
    }
}

// A small round glyph after a Chinese character, below its middle rows, is a
// full stop even when a letter follows; one level with the character's lower
// rows stays a letter there.
TEST(ConfusableRules, SmallRoundGlyphBelowTheCharacterBeforeIsAFullStop) {
    struct Case {
        int top;
        uint16_t expected;
    } cases[] = {{36, 9720}, {26, 9656}};
    for (const Case& c : cases) {
        std::vector<GlyphRecord> g = {Glyph(0, 2, 44, 46, {100}),
                                      Glyph(50, c.top, 12, 12, {9656, 9593}),
                                      Glyph(70, 10, 14, 30, {9642})};
        ConfusableRules(g.data(), 3, 46);
        EXPECT_EQ(g[1].candidates[0], c.expected) << c.top;
    }
}

// An ellipsis read over a grid with ink in nearly every column is a dash-like
// 一 first; with the gaps between its dots it stays an ellipsis.
TEST(ShapeChecks, EllipsisWithoutGapsGivesWayToOneStroke) {
    struct Case {
        int dotWidth;  // of three dots over the grid's width; 0: one bar over all of it
        uint16_t first, second;
    } cases[] = {{0, 3222, 9673}, {14, 9673, 3222}};
    for (const Case& c : cases) {
        std::vector<uint8_t> grid(4096, 0);
        for (int r = 28; r < 36; ++r)
            for (int x = 0; x < 64; ++x)
                if (c.dotWidth == 0 || x % 22 < c.dotWidth) grid[r * 64 + x] = 1;
        GlyphRecord g = Glyph(0, 20, 60, 8, {9673, 3222}, {30, 40});
        ShapeChecks(grid.data(), &g);
        EXPECT_EQ(g.candidates[0], c.first) << c.dotWidth;
        EXPECT_EQ(g.candidates[1], c.second) << c.dotWidth;
        if (c.first == 3222) {
            EXPECT_EQ(g.distances[0], 40);  // the old second's distance
        }
    }
}

// A 7 of two row groups is a question mark first. A glyph read with one
// candidate carries it alone before the end of its list and id 0 with
// distance 0 past the end, as the recogniser leaves its records: the list
// must still end after the 7, or a sort by distance reads id 0 (啊) first.
TEST(ShapeChecks, SevenOfTwoPartsIsAQuestionMarkAndItsListStillEnds) {
    std::vector<uint8_t> grid(4096, 0);
    for (int r = 0; r < 40; ++r) grid[r * 64 + 30] = 1;
    for (int r = 52; r < 60; ++r) grid[r * 64 + 30] = 1;
    GlyphRecord g = Glyph(0, 20, 15, 26, {9600}, {26});
    std::fill(std::begin(g.candidates) + 2, std::end(g.candidates), 0);
    ShapeChecks(grid.data(), &g);
    SortCandidatesByDistance(g.candidates, g.distances);
    const std::vector<uint16_t> ids(g.candidates, g.candidates + 3);
    EXPECT_EQ(ids, (std::vector<uint16_t>{9608, 9600, kEnd}));
    EXPECT_EQ(g.distances[0], 6);
}

TEST(ConfusableRules, TallFullStopKeepsTheOtherCandidatesInOrder) {
    std::vector<GlyphRecord> g = {Glyph(0, 2, 44, 46, {100}),
                                  Glyph(50, 2, 44, 44, {9591, 9586, 2477, 1429}, {46, 60, 51, 62}),
                                  Glyph(100, 2, 44, 46, {200})};
    ConfusableRules(g.data(), 3, 46);
    const std::vector<uint16_t> ids(g[1].candidates, g[1].candidates + 5);
    const std::vector<uint16_t> dists(g[1].distances, g[1].distances + 4);
    EXPECT_EQ(ids, (std::vector<uint16_t>{2477, 9591, 9586, 1429, kEnd}));
    EXPECT_EQ(dists, (std::vector<uint16_t>{51, 46, 60, 62}));
}

TEST(ProbeRule, GivesUpLinesOfDoubtfulGlyphs) {
    std::vector<GlyphRecord> g;
    for (int i = 0; i < 20; ++i) g.push_back(Glyph(i * 50, 2, 44, 46, {4000}, {60}));
    EXPECT_EQ(ProbeRule(20, 4, g.data(), 0), 1);
    EXPECT_EQ(ProbeRule(20, 3, g.data(), 0), 0);
    EXPECT_EQ(ProbeRule(20, 4, g.data(), 5), 0);  // more probes than a fifth of the glyphs
    g[2].candidates[0] = 9600;                    // a digit: Latin-looking
    EXPECT_EQ(ProbeRule(20, 4, g.data(), 0), 0);
}

TEST(RecognizeChineseGlyphs, RefusesEmptyInputAndGivesUpBlankGlyphs) {
    testing::SyntheticStrip s(100, 50, {{5, 5, 40, 40}});
    int abandoned = -1;
    GlyphRecord g = Glyph(5, 5, 40, 40, {kEnd});
    EXPECT_EQ(RecognizeChineseGlyphs(&g, &BuiltinChineseModel(), s.state().pixelMap,
                                     s.state().pixelStride, 50, 0, 0, 0, 0, &abandoned),
              -1);
    EXPECT_EQ(abandoned, 0);
    GlyphRecord blank = Glyph(60, 5, 30, 30, {kEnd});
    EXPECT_EQ(RecognizeChineseGlyphs(&blank, &BuiltinChineseModel(), s.state().pixelMap,
                                     s.state().pixelStride, 50, 1, 0, 0, 0, &abandoned),
              0);
}

TEST(RecognizeChineseGlyphs, NarrowTallGlyphIsReadAsASymbol) {
    // 10 wide and 25 high: small (25 >= 5*10/2, 10 <= 20), so the symbol classifier reads it.
    testing::SyntheticStrip s(200, 60, {{5, 5, 44, 46}, {60, 26, 10, 25}, {80, 5, 44, 46}});
    s.Fill({20, 20, 10, 10});
    std::vector<GlyphRecord> g = {Glyph(5, 5, 44, 46, {kEnd}), Glyph(60, 26, 10, 25, {kEnd}),
                                  Glyph(80, 5, 44, 46, {kEnd})};
    for (auto& r : g) {
        r.lineTop = 5;
        r.lineHeight = 46;
    }
    int abandoned = 0;
    ASSERT_EQ(RecognizeChineseGlyphs(g.data(), &BuiltinChineseModel(), s.state().pixelMap,
                                     s.state().pixelStride, 60, 3, 0, 0, 0, &abandoned),
              3);
    EXPECT_GE(g[1].candidates[0], kFirstAsciiClass);
}

// A 300-dpi Song line (a face the model never saw) as one byte per pixel, the
// way the line driver hands it over, with a glyph record per character box.
struct RenderedGlyphs {
    testing::RenderedLine line;
    std::vector<uint8_t> map;
    std::vector<GlyphRecord> glyphs;
};

RenderedGlyphs RenderGlyphs(const std::string& text) {
    testing::LineStyle style;
    style.fontPath = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    style.faceIndex = 2;  // Noto Serif CJK SC
    style.pointSize = 10.5;
    RenderedGlyphs out;
    out.line = testing::RenderLine(text, style);
    const int w = out.line.width, h = out.line.height, rowBytes = (w + 7) / 8;
    out.map.assign(static_cast<size_t>(w) * h, 0);
    int inkTop = h, inkBottom = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!(out.line.bits[static_cast<size_t>(y) * rowBytes + x / 8] & (0x80 >> (x % 8))))
                continue;
            out.map[static_cast<size_t>(y) * w + x] = 1;
            inkTop = std::min(inkTop, y);
            inkBottom = std::max(inkBottom, y);
        }
    }
    for (const auto& c : out.line.chars) {
        GlyphRecord g = Glyph(c.left, c.top, c.right - c.left + 1, c.bottom - c.top + 1, {kEnd});
        g.lineTop = static_cast<uint16_t>(inkTop);
        g.lineHeight = static_cast<uint16_t>(inkBottom - inkTop + 1);
        out.glyphs.push_back(g);
    }
    return out;
}

int ClassOf(char32_t ch) {
    const ChineseModel& m = BuiltinChineseModel();
    for (int id = 0; id < kClassCount; ++id)
        if (m.unicode[id] == ch) return id;
    return -1;
}

// Cuts glyph i in two at its emptiest inner column, which a scan can open
// between a radical and the rest, and gives each part the half-width
// reading such a part gets (for 们: 'I' and 'n').
void SplitGlyph(RenderedGlyphs* r, int i, uint16_t leftId, uint16_t rightId) {
    GlyphRecord g = r->glyphs[i];
    const int w = r->line.width;
    int cut = g.left + g.width / 4, least = 1 << 30;
    for (int x = g.left + g.width / 4; x < g.left + (3 * g.width) / 4; ++x) {
        int ink = 0;
        for (int y = 0; y < r->line.height; ++y) ink += r->map[static_cast<size_t>(y) * w + x];
        if (ink < least) {
            least = ink;
            cut = x;
        }
    }
    for (int y = 0; y < r->line.height; ++y) r->map[static_cast<size_t>(y) * w + cut] = 0;
    GlyphRecord a = g, b = g;
    a.width = static_cast<int16_t>(cut - g.left);
    b.left = static_cast<uint16_t>(cut + 1);
    b.width = static_cast<int16_t>(g.left + g.width - cut - 1);
    a.candidates[0] = leftId;
    a.distances[0] = 17;
    a.candidates[1] = kEnd;
    b.candidates[0] = rightId;
    b.distances[0] = 46;
    b.candidates[1] = kEnd;
    r->glyphs[i] = a;
    r->glyphs.insert(r->glyphs.begin() + i + 1, b);
}

TEST(RecognizeChineseGlyphs, SplitCharacterInAChineseLineIsReadWhole) {
    RenderedGlyphs r = RenderGlyphs("我们走");
    ASSERT_EQ(r.glyphs.size(), 3u);
    const int right = r.glyphs[1].left + r.glyphs[1].width;
    SplitGlyph(&r, 1, 9618, 9655);  // 'I', 'n'
    int abandoned = 0;
    const int kept = RecognizeChineseGlyphs(r.glyphs.data(), &BuiltinChineseModel(), r.map.data(),
                                            r.line.width, r.line.height, 4, 0, 0, 0, &abandoned);
    ASSERT_EQ(kept, 3);
    EXPECT_EQ(r.glyphs[0].candidates[0], ClassOf(U'我'));
    EXPECT_EQ(r.glyphs[1].candidates[0], ClassOf(U'们'));
    EXPECT_EQ(r.glyphs[1].left + r.glyphs[1].width, right);
    EXPECT_EQ(r.glyphs[2].candidates[0], ClassOf(U'走'));
}

TEST(RecognizeChineseGlyphs, LatinAndDigitsInAChineseLineStayApart) {
    // Letters and digits stand lower than the Chinese characters; a pair as
    // wide as one character is still two glyphs.
    for (const char* text : {"我In走", "我12走", "我ll走"}) {
        RenderedGlyphs r = RenderGlyphs(text);
        ASSERT_EQ(r.glyphs.size(), 4u) << text;
        int abandoned = 0;
        EXPECT_EQ(RecognizeChineseGlyphs(r.glyphs.data(), &BuiltinChineseModel(), r.map.data(),
                                         r.line.width, r.line.height, 4, 0, 0, 0, &abandoned),
                  4)
            << text;
        EXPECT_GE(r.glyphs[1].candidates[0], kFirstAsciiClass) << text;
    }
}

}  // namespace
}  // namespace glyphcore
