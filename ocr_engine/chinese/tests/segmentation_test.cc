// Line segmentation on synthetic strips: the driver's measures, slant, probe
// and emission, cut search, run heights, and the merge and split rules.
#include "glyphcore_chinese/segmentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/segmentation_ops.h"
#include "kvtest/bitmap.h"
#include "segment_fixture.h"

namespace glyphcore {
namespace {

using testing::PackBits;
using testing::Rect;
using testing::SyntheticStrip;

std::vector<uint8_t> Pixels(int w, int h, const std::vector<Rect>& rects) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h, 0);
    for (const Rect& r : rects)
        for (int y = r.top; y < r.top + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) p[static_cast<size_t>(y) * w + x] = 1;
    return p;
}

// Pixel (x, y) of packed rows `width` pixels wide.
bool BitAt(const std::vector<uint8_t>& bits, int width, int x, int y) {
    return kvtest::bit_at(bits.data(), (width + 7) / 8, x, y);
}

// `a` followed by `b`.
std::vector<Rect> With(std::vector<Rect> a, const std::vector<Rect>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `count` alike runs `width` wide, `step` columns apart from the first's
// start at `x`, over rows top..top+height-1.
std::vector<Rect> AlikeRuns(int x, int count, int width, int step, int top = 10, int height = 40) {
    std::vector<Rect> runs;
    for (int i = 0; i < count; ++i) runs.push_back({x + i * step, top, width, height});
    return runs;
}

// ---- the driver ----

TEST(SegmentChineseLine, RefusesSizesOutsideTheLimits) {
    auto state = std::make_unique<LineRecogState>();
    InitLineRecogState(state.get(), 0);
    std::vector<uint8_t> strip(static_cast<size_t>((8001 + 7) / 8) * 500, 0xFF);
    const ChineseModel* m = &BuiltinChineseModel();
    EXPECT_EQ(SegmentChineseLine(strip.data(), 10, m, 8001, 'H', state.get()), 0);
    EXPECT_EQ(SegmentChineseLine(strip.data(), 500, m, 100, 'H', state.get()), 0);
    EXPECT_EQ(SegmentChineseLine(strip.data(), 1, m, 100, 'H', state.get()), 0);
    EXPECT_EQ(state->pixelMap, nullptr);
}

TEST(SegmentChineseLine, AcceptsTheLargestStripAndABlankOne) {
    auto state = std::make_unique<LineRecogState>();
    InitLineRecogState(state.get(), 0);
    std::vector<uint8_t> strip(static_cast<size_t>(8000 / 8) * 499, 0);
    // Blank: nothing found, but the strip was taken (the map was made and freed).
    EXPECT_EQ(SegmentChineseLine(strip.data(), 499, &BuiltinChineseModel(), 8000, 'H', state.get()),
              0);
    EXPECT_EQ(state->stripHeight, 499);
    EXPECT_EQ(state->pixelStride, 8000);
    EXPECT_EQ(state->pixelMap, nullptr);
}

TEST(SegmentChineseLine, KeepsEveryPieceOfAGlyphAndNoStrayPixels) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<Rect> rects;
        std::vector<std::pair<int, int>> glyphs;  // first and last column of each
    };
    const Case cases[] = {
        // Column statistics cover every column a strip may have: a glyph beyond
        // column 6000 is measured like any other.
        {"glyphs past the old column limit",
         6400,
         60,
         {{6100, 10, 40, 40}, {6200, 10, 40, 40}},
         {{6100, 6139}, {6200, 6239}}},
        // Noise specks in the columns just before a character (a lone pixel and
        // a pixel pair, rows apart) make the run start there; the glyph does
        // not. A thin stroke tip after it, one pixel high, is part of the glyph.
        {"stray pixels at a run's start, a stroke tip at its end",
         120,
         40,
         {{40, 5, 20, 30}, {37, 20, 2, 1}, {39, 36, 1, 1}, {60, 20, 3, 1}, {80, 5, 20, 30}},
         {{40, 62}, {80, 99}}},
        // The flat pieces of a broken bottom stroke are specks alone; the glyph
        // must still reach the stroke's end.
        {"the broken stroke end of a character",
         120,
         40,
         {{40, 5, 20, 30}, {28, 34, 4, 1}, {33, 34, 5, 1}, {80, 5, 20, 30}},
         {{28, 59}, {80, 99}}},
        {"a stroke end lost across a wider break",
         120,
         40,
         {{44, 5, 3, 30}, {40, 15, 20, 2}, {32, 15, 4, 1}, {80, 5, 20, 30}},
         {{32, 59}, {80, 99}}},
        {"a stroke end thinned to a trail",
         120,
         40,
         {{44, 5, 3, 30},
          {40, 15, 16, 1},
          {26, 15, 3, 1},
          {30, 15, 1, 1},
          {35, 15, 2, 1},
          {80, 5, 20, 30}},
         {{26, 55}, {80, 99}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto strip = PackBits(Pixels(c.width, c.height, c.rects), c.width, c.height);
        auto state = std::make_unique<LineRecogState>();
        InitLineRecogState(state.get(), 0);
        const int n = SegmentChineseLine(strip.data(), c.height, &BuiltinChineseModel(), c.width,
                                         'H', state.get());
        std::vector<std::pair<int, int>> glyphs;
        for (int i = 0; i < n; ++i)
            glyphs.emplace_back(state->glyphs[i].left,
                                state->glyphs[i].left + state->glyphs[i].width - 1);
        EXPECT_EQ(glyphs, c.glyphs);
    }
}

TEST(ShaveEdgePixels, RemovesABumpAndKeepsAnLShape) {
    const int w = 20, h = 10;
    // A straight top edge at row 4 with a one-pixel bump above it at column 8,
    // and a pixel at (15, 1) whose three ink neighbours form an L.
    auto pixels =
        Pixels(w, h, {{2, 4, 12, 4}, {8, 3, 1, 1}, {14, 1, 1, 1}, {15, 2, 1, 1}, {16, 1, 1, 1}});
    pixels[0 * w + 15] = 0;
    pixels[1 * w + 15] = 1;  // neighbours (14,1) left, (16,1) right, (15,2) below: no full side
    auto bits = PackBits(pixels, w, h);
    ShaveEdgePixels(bits.data(), w, h);
    EXPECT_FALSE(BitAt(bits, w, 8, 3));
    EXPECT_TRUE(BitAt(bits, w, 15, 1));
    EXPECT_TRUE(BitAt(bits, w, 8, 4));
}

TEST(ShaveEdgePixels, LeavesLargeStripsAlone) {
    for (auto [w, h] : {std::pair{4000, 10}, std::pair{40, 200}}) {
        auto pixels = Pixels(w, h, {{2, 4, 12, 4}, {8, 3, 1, 1}});
        auto bits = PackBits(pixels, w, h);
        ShaveEdgePixels(bits.data(), w, h);
        EXPECT_TRUE(BitAt(bits, w, 8, 3)) << w << "x" << h;
    }
}

TEST(BreakThinJoints, CutsAOnePixelJointInAWideRun) {
    // Two 20-wide blocks joined by a one-pixel line 10 columns long: a run of
    // 50 columns, at least 36 and 1.5 times the ink height (30).
    SyntheticStrip s(80, 40, {{5, 5, 20, 30}, {25, 20, 10, 1}, {35, 5, 20, 30}});
    const int n = s.Measure();
    ASSERT_EQ(n, 1);
    ASSERT_EQ(s.state().columnRuns.runWidth[0], 50);
    // Column 30 (a joint column with inked neighbours on both sides) is cut
    // only where a neighbour is blank around the joint row: none here, the
    // joint is straight; raise one joint pixel to make a step.
    s.Set(30, 20, 0);
    s.Set(30, 21, 1);
    s.Measure();
    BreakThinJoints(&s.state(), 1);
    EXPECT_EQ(s.state().columnInk[30], 0);
    EXPECT_EQ(FindStripRuns(&s.state(), s.width()), 2);
}

// A strip's rectangles and the runs a pass over them leaves.
struct JoinCase {
    const char* name;
    std::vector<Rect> rects;
    int runs;  // runs after the pass
    int firstStart, firstEnd;
};

// Each case's strip, `width` columns wide and with a far block filled in too
// when given, measured, put through `pass` and split into runs again. An ink
// height other than 0 is checked first: the pass reads everything by it.
void ExpectJoined(const std::function<void(LineRecogState*, int)>& pass,
                  const std::vector<JoinCase>& cases, int width = 100,
                  const std::optional<Rect>& far = {}, int inkHeight = 0) {
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticStrip s(width, 40, c.rects);
        if (far) s.Fill(*far);
        const int n = s.Measure();
        LineRecogState& st = s.state();
        if (inkHeight != 0) {
            ASSERT_EQ(st.inkHeight, inkHeight);
        }
        pass(&st, n);
        EXPECT_EQ(FindStripRuns(&st, s.width()), c.runs);
        EXPECT_EQ(st.columnRuns.runStart[0], c.firstStart);
        EXPECT_EQ(st.columnRuns.runEnd[0], c.firstEnd);
    }
}

// Bridging is measured on strips whose blocks keep the ink height at 30 rows.
void ExpectBridged(const std::vector<JoinCase>& cases, const std::optional<Rect>& far = {}) {
    ExpectJoined(BridgeBrokenStrokes, cases, 100, far, 30);
}

TEST(BridgeBrokenStrokes, RejoinsTheFlatPiecesOfABrokenStroke) {
    // A character block (columns 40..59, rows 5..34) whose bottom stroke a
    // scan may have broken to its left; a second block keeps the ink height
    // at 30 rows where the block is not drawn.
    const Rect block{40, 5, 20, 30}, far{70, 5, 20, 30};
    const std::vector<JoinCase> cases = {
        {"stroke pieces two columns apart join the character",
         {block, {28, 34, 4, 1}, {33, 34, 5, 1}},
         1,
         28,
         59},
        {"a gap of three columns stays open", {block, {32, 34, 5, 1}}, 2, 32, 36},
        {"three pixels in a row are a stroke piece", {block, {35, 34, 3, 1}}, 1, 35, 59},
        {"stray pixels beside the stroke stay specks",
         {block, {34, 34, 1, 1}, {37, 33, 1, 1}, {38, 34, 1, 1}},
         3,
         34,
         34},
        {"a piece off the character's rows stays apart",
         {{40, 20, 3, 15}, {43, 5, 17, 30}, {33, 8, 5, 1}},
         2,
         33,
         37},
        {"a dotted stroke alone rejoins",
         {far, {10, 20, 4, 2}, {16, 20, 4, 2}, {22, 20, 4, 2}, {28, 20, 4, 2}},
         2,
         10,
         31},
        {"a dotted stroke with gaps of three rejoins",
         {far, {10, 20, 4, 2}, {17, 20, 4, 2}, {24, 20, 4, 2}},
         2,
         10,
         27},
        {"a short dotted piece alone stays", {far, {10, 20, 3, 2}, {15, 20, 3, 2}}, 3, 10, 12},
    };
    ExpectBridged(cases);
}

TEST(BridgeBrokenStrokes, RejoinsAStrokePieceThreeRowsThick) {
    // Dot gain thickens a stroke to three rows; a piece of it is still a
    // stroke when it is at least twice as long as thick, while a piece as
    // short as a dot stays apart.
    const Rect block{40, 5, 20, 30}, far{70, 5, 20, 30};
    const std::vector<JoinCase> cases = {
        {"a long three-row piece joins", {block, {31, 15, 7, 3}}, 2, 31, 59},
        {"a three-row piece six wide joins", {block, {32, 15, 6, 3}}, 2, 32, 59},
        {"a three-row dot stays apart", {block, {33, 15, 5, 3}}, 3, 33, 37},
        {"a four-row piece stays apart", {block, {30, 15, 8, 4}}, 3, 30, 37},
    };
    ExpectBridged(cases, far);
}

TEST(BridgeBrokenStrokes, LonePixelsLinkTheFlatPiecesOfAStroke) {
    // A thinned stroke thresholded into pieces and single pixels: the single
    // pixels in the stroke's rows link the pieces; single pixels alone, even
    // in a row beside a character, are noise and stay apart.
    const Rect block{40, 5, 20, 30}, far{70, 5, 20, 30};
    const std::vector<JoinCase> cases = {
        {"pieces linked by single pixels join",
         {block, {26, 34, 3, 1}, {31, 34, 1, 1}, {34, 33, 1, 1}, {36, 34, 2, 1}},
         2,
         26,
         59},
        {"single pixels alone stay apart", {block, {34, 34, 1, 1}, {37, 33, 1, 1}}, 4, 34, 34},
        {"a pixel off the stroke's rows parts the chain",
         {block, {26, 34, 3, 1}, {31, 25, 1, 1}, {33, 34, 5, 1}},
         4,
         26,
         28},
    };
    ExpectBridged(cases, far);
}

TEST(BridgeBrokenStrokes, ACutOffStrokeEndReachesItsCharacterAcrossThreeColumns) {
    // A stroke end cut off whole is one solid piece as thick as a stroke,
    // and its break is wider than the breaks inside a thinned stroke. A
    // piece a third of the line long is a stroke of its own; a chain of
    // pieces, and a sliver a row high, still need a gap of two columns.
    const Rect block{40, 5, 20, 30}, far{70, 5, 20, 30};
    const std::vector<JoinCase> cases = {
        {"a short solid piece three columns away joins", {block, {32, 15, 5, 2}}, 2, 32, 59},
        {"a piece a third of the line long stays", {block, {27, 15, 10, 2}}, 3, 27, 36},
        {"a chain three columns away stays", {block, {28, 15, 3, 2}, {33, 15, 4, 2}}, 4, 28, 30},
        {"a solid piece four columns away stays", {block, {31, 15, 5, 2}}, 3, 31, 35},
        {"a sliver a row high three columns away stays", {block, {32, 15, 5, 1}}, 3, 32, 36},
    };
    ExpectBridged(cases, far);
}

TEST(RemoveUnderline, SplitsCharactersJoinedByAnUnderline) {
    // Four 24-wide blocks standing on a 3-pixel underline (rows 41..43) that
    // starts before the first and ends with the last.
    SyntheticStrip s(
        180, 50,
        {{5, 8, 24, 30}, {45, 8, 24, 30}, {85, 8, 24, 30}, {125, 8, 24, 30}, {2, 41, 147, 3}});
    int n = s.Measure();
    ASSERT_EQ(n, 1);
    LineRecogState& st = s.state();
    st.bandTop = st.inkTop;
    st.bandBottom = st.inkBottom;
    const int h = MeasureRunRows(&st, st.columnRuns.runStart[0], 0, st.columnRuns.runEnd[0]);
    ASSERT_GE(h, 20);
    ASSERT_GT(st.columnRuns.runWidth[0], 3 * h);
    RemoveUnderline(&st, st.columnRuns.runStart[0], st.columnRuns.runEnd[0]);
    n = FindStripRuns(&st, s.width());
    EXPECT_EQ(n, 4);
    EXPECT_EQ(st.columnRuns.runStart[1], 45);
}

TEST(FindStripRuns, KeepsTheFirst251RunsAndWritesSentinels) {
    std::vector<Rect> rects;
    for (int i = 0; i < 260; ++i) rects.push_back({i * 3, 2, 2, 6});
    SyntheticStrip s(260 * 3, 10, rects);
    const int n = s.Measure();
    EXPECT_EQ(n, kMaxColumnRuns);
    const ColumnRuns& r = s.state().columnRuns;
    EXPECT_EQ(r.runStart[250], 750);
    for (int k = n; k < n + 3; ++k) {
        EXPECT_EQ(r.runWidth[k], kSentinelRunWidth);
        EXPECT_EQ(r.runGap[k], kSentinelRunGap);
        EXPECT_EQ(r.runHeight[k], 0);
        EXPECT_EQ(r.runClass[k], 0);
    }
}

TEST(IsColumnBlank, ClampsTheRowRange) {
    SyntheticStrip s(10, 10, {{3, 0, 1, 1}});
    const LineRecogState& st = s.state();
    EXPECT_FALSE(IsColumnBlank(st.pixelMap, st.pixelStride, 10, 3, -5, 2));
    EXPECT_TRUE(IsColumnBlank(st.pixelMap, st.pixelStride, 10, 3, 1, 40));
    EXPECT_TRUE(IsColumnBlank(st.pixelMap, st.pixelStride, 10, 3, 5, 4));  // empty range
}

// ---- slant ----

std::vector<uint8_t> SlantedBars(int w, int h, double tanAngle) {
    // Bars 8 wide every 24 columns, leaning right by tanAngle.
    std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const int shift = static_cast<int>((h - 1 - y) * tanAngle + 0.5);
        for (int b = 16; b + 8 + shift < w; b += 24)
            for (int x = b + shift; x < b + 8 + shift; ++x) map[static_cast<size_t>(y) * w + x] = 1;
    }
    return map;
}

int BlankColumns(const std::vector<uint8_t>& map, int w, int h) {
    int n = 0;
    for (int x = 0; x < w; ++x) {
        bool ink = false;
        for (int y = 0; y < h && !ink; ++y) ink = map[static_cast<size_t>(y) * w + x];
        n += !ink;
    }
    return n;
}

TEST(DetectSlant, KeepsUprightTextAndStraightensA15DegreeLean) {
    const int w = 400, h = 60;
    auto upright = SlantedBars(w, h, 0.0);
    EXPECT_EQ(DetectSlant(upright.data(), w, h), 0);
    auto leaning = SlantedBars(w, h, 0.2679);
    const int before = BlankColumns(leaning, w, h);
    EXPECT_EQ(DetectSlant(leaning.data(), w, h), 2);
    EXPECT_GT(BlankColumns(leaning, w, h), before + 100);
}

TEST(DetectSlant, ExaminesOnlyLinesWithinTheSizeLimits) {
    std::vector<uint8_t> map(8 * 250, 0);
    EXPECT_EQ(DetectSlant(map.data(), 8, 7), 0);
    EXPECT_EQ(DetectSlant(map.data(), 8, 250), 0);
    // 8 x 8 is examined: a blank map has nothing to gain, so 0 again, but a
    // leaning diagonal in an 8 x 8 map is straightened.
    std::vector<uint8_t> diag(64, 0);
    EXPECT_EQ(DetectSlant(diag.data(), 8, 8), 0);
}

TEST(ShearPixelMap, MovesEveryRowButThePivot) {
    const int w = 100, h = 21;  // pivot row g = 11
    std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) map[static_cast<size_t>(y) * w + 50] = 1;
    ShearPixelMap(map.data(), w, h, 2);
    for (int y = 0; y < h; ++y) {
        const int expect = 50 + SlantRowShift(2, h, y);
        int found = -1;
        for (int x = 0; x < w; ++x)
            if (map[static_cast<size_t>(y) * w + x]) found = x;
        EXPECT_EQ(found, expect) << "row " << y;
    }
    EXPECT_EQ(SlantRowShift(2, h, 11), 0);
    EXPECT_LT(SlantRowShift(2, h, 0), 0);  // upper rows move left for codes 1 to 3
    EXPECT_GT(SlantRowShift(4, h, 0), 0);  // and right for codes 4 and 5
    EXPECT_EQ(SlantRowShift(2, 256 + 1 + 255 + 1, 0), -68);  // table entry 255 of 15 degrees
}

// ---- probe and emission ----

TEST(ProbeGlyph, FlatRectangleScoresByItsProportion) {
    SyntheticStrip s(100, 20, {{10, 5, 40, 8}});
    s.Measure();
    s.state().pitch = 40;
    EXPECT_EQ(ProbeGlyph(49, 12, &BuiltinChineseModel(), 10, 5, &s.state()), 10);  // 50 / (40/8)
    EXPECT_EQ(s.state().probeCount, 1);
}

TEST(ProbeGlyph, ReadsBlankOutsideTheStripAndFailsWithoutInk) {
    SyntheticStrip s(60, 30, {{50, 5, 10, 20}});
    s.Measure();
    s.state().pitch = 30;
    // A rectangle running past the right edge and below the last row.
    const int score = ProbeGlyph(90, 45, &BuiltinChineseModel(), 45, 0, &s.state());
    EXPECT_GE(score, 0);
    EXPECT_LE(score, kProbeFailed);
    EXPECT_EQ(ProbeGlyph(20, 25, &BuiltinChineseModel(), 0, 0, &s.state()), kProbeFailed);  // blank
    EXPECT_EQ(ProbeGlyph(10, 20, &BuiltinChineseModel(), 12, 0, &s.state()),
              kProbeFailed);  // w < 1
}

struct EmitCase {
    Rect ink;
    int x, e, t, b;
    int written;
};

TEST(EmitGlyph, RefusesDegenerateRectangles) {
    const EmitCase cases[] = {
        {{10, 5, 2, 1}, 10, 11, 0, 19, 0},  // one row, two columns
        {{10, 5, 4, 1}, 10, 13, 0, 19, 1},  // one row, four columns (the trim needs 4 pixels)
        {{10, 5, 3, 4}, -1, 12, 0, 19, 0},  // negative start
        {{10, 5, 3, 4}, 20, 25, 0, 19, 0},  // no ink: the rows trim away
        {{10, 0, 3, 4}, 10, 12, 0, 19, 1},  // ink from the first row
    };
    for (const EmitCase& c : cases) {
        SyntheticStrip s(40, 20, {c.ink});
        s.Measure();
        const int got = EmitGlyph(c.x, c.e, c.t, c.b, 7, &s.state());
        EXPECT_EQ(got, c.written) << c.x << ".." << c.e;
        EXPECT_EQ(s.state().glyphCount, c.written);
    }
}

TEST(EmitGlyph, FillsTheRecordFromTheTrimmedRectangle) {
    SyntheticStrip s(40, 20, {{10, 6, 8, 9}});
    s.Measure();
    s.state().slantFlags = 8;
    ASSERT_EQ(EmitGlyph(8, 20, 0, 19, 431, &s.state()), 1);
    const GlyphRecord& g = s.state().glyphs[0];
    EXPECT_EQ(g.left, 8);
    EXPECT_EQ(g.width, 13);
    EXPECT_EQ(g.top, 6);
    EXPECT_EQ(g.height, 9);
    EXPECT_EQ(g.segmentTag, 431);
    EXPECT_EQ(g.shapeFlags, 8);
    EXPECT_EQ(g.lineHeight, 20);
    EXPECT_EQ(g.candidates[0], kEndOfCandidates);
}

TEST(EmitRunGlyph, DropsATinyLastRunAndRefusesOneRow) {
    SyntheticStrip s(60, 20, {{5, 4, 10, 12}, {18, 4, 10, 12}, {31, 8, 2, 3}, {40, 9, 6, 1}});
    const int n = s.Measure();
    ASSERT_EQ(n, 4);
    ASSERT_EQ(EmitRunGlyph(&s.state(), 0, 2, 0, 19), 1);
    const GlyphRecord& g = s.state().glyphs[0];
    EXPECT_EQ(g.left, 5);
    EXPECT_EQ(g.left + g.width - 1, 27);
    EXPECT_EQ(g.shapeFlags & 3, 2);
    EXPECT_EQ(EmitRunGlyph(&s.state(), 3, 3, 0, 19), 0);    // one row high
    EXPECT_EQ(EmitGlyph(40, 45, 0, 19, 1, &s.state()), 1);  // EmitGlyph takes it
}

TEST(EmitGlyph, StopsAtCapacityAndKeepsEveryRecordFound) {
    SyntheticStrip s(40, 20, {{10, 5, 8, 8}});
    s.Measure();
    LineRecogState& st = s.state();
    for (int i = 0; i < 300; ++i) EmitGlyph(10, 17, 0, 19, static_cast<int16_t>(i), &st);
    EXPECT_EQ(st.glyphCount, kMaxSegmentedGlyphs);
    // The records found first are never overwritten.
    EXPECT_EQ(st.glyphs[253].segmentTag, 253);
    EXPECT_EQ(st.glyphs[254].segmentTag, 254);
    EXPECT_EQ(st.glyphs[254].indexInLine, 254);
}

TEST(FindCutColumn, PrefersTheMiddleAndLowerSpansNearIt) {
    SyntheticStrip s(40, 10, {});
    LineRecogState& st = s.state();
    for (int x = 0; x < 40; ++x) st.columnSpan[x] = 10;
    EXPECT_EQ(FindCutColumn(10, 20, &st), 15);
    st.columnSpan[18] = 6;  // 3 away from the middle: must be lower by more than 1
    EXPECT_EQ(FindCutColumn(10, 20, &st), 18);
    st.columnSpan[18] = 9;
    EXPECT_EQ(FindCutColumn(10, 20, &st), 15);
    EXPECT_EQ(FindCutColumn(-4, 8, &st), 4);
    EXPECT_EQ(FindCutColumn(30, 60, &st), 30);  // beyond the stride
}

TEST(FindValleyCuts, FindsADeepNarrowValleyAndGivesUpOnRipples) {
    SyntheticStrip s(80, 10, {});
    LineRecogState& st = s.state();
    for (int x = 0; x < 40; ++x) st.columnSpan[x] = 20;
    st.columnSpan[19] = 10;
    st.columnSpan[20] = 1;
    st.columnSpan[21] = 10;
    int cuts[kMaxValleyCuts];
    ASSERT_EQ(FindValleyCuts(0, 39, cuts, &st), 1);
    EXPECT_EQ(cuts[0], 20);
    for (int x = 0; x < 40; ++x) st.columnSpan[x] = x % 4 == 0 ? 2 : 12;  // nine valleys
    EXPECT_EQ(FindValleyCuts(0, 39, cuts, &st), 0);
}

TEST(CountColumnStrokes, CountsInkRunsInTheBand) {
    SyntheticStrip s(10, 30, {{4, 0, 1, 3}, {4, 8, 1, 3}, {4, 20, 1, 5}});
    LineRecogState& st = s.state();
    st.bandTop = 0;
    st.bandBottom = 29;
    EXPECT_EQ(CountColumnStrokes(&st, 4), 3);
    st.bandTop = 2;
    st.bandBottom = 21;
    EXPECT_EQ(CountColumnStrokes(&st, 4), 3);
}

// ---- run heights ----

TEST(MeasureRunRows, IgnoresStrayPixelsAboveABlankRow) {
    SyntheticStrip s(40, 40, {{10, 2, 2, 1}, {10, 6, 20, 24}});
    s.Measure();
    LineRecogState& st = s.state();
    st.bandTop = 0;
    st.bandBottom = 39;
    EXPECT_EQ(MeasureRunRows(&st, 10, 0, 29), 24);
    EXPECT_EQ(st.columnRuns.runTop[0], 6);
    EXPECT_EQ(st.columnRuns.runBottom[0], 29);
    EXPECT_EQ(MeasureRunRows(&st, 10, 0, st.pixelStride), 0);
    EXPECT_EQ(st.columnRuns.runTop[0], 0);
    EXPECT_EQ(st.columnRuns.runBottom[0], 0);
}

// ---- merge and split rules ----
//
// Every case strip starts with six 40 x 40 squares 10 columns apart, which set
// the pitch to 40 (Pmax 45) and the character height to 40 (Hc 40, Hc' 36),
// and which rule 3 keeps one by one (wider squares set a wider pitch). The
// runs under test follow from column 320. Probes answer from a script (a
// rectangle's columns give its score and first class; 500, a failed probe,
// for any other) and so do the half-width classes of the narrow runs (by
// their first column; 0 for any other).

struct ScriptedProbe {
    int start, end, score, id;
};
struct ScriptedClass {
    int start, cls;
};

class ScriptedRecognizer final : public RunRecognizer {
public:
    ScriptedRecognizer(std::vector<ScriptedProbe> probes, std::vector<ScriptedClass> classes)
        : probes_(std::move(probes)), classes_(std::move(classes)) {}
    int Probe(int end, int, int start, int, LineRecogState* s) override {
        ++s->probeCount;
        std::fill_n(s->probeResult, 2 * kCandidateCount, 0);
        for (const ScriptedProbe& p : probes_) {
            if (p.start == start && p.end == end) {
                s->probeResult[0] = static_cast<uint16_t>(p.id);
                return p.score;
            }
        }
        return kProbeFailed;
    }
    int HalfWidthClass(LineRecogState* s, int run) override {
        for (const ScriptedClass& c : classes_) {
            if (c.start == s->columnRuns.runStart[run]) return c.cls;
        }
        return 0;
    }

private:
    std::vector<ScriptedProbe> probes_;
    std::vector<ScriptedClass> classes_;
};

struct RuleCase {
    const char* rule;
    std::vector<Rect> runs;                     // after the context squares
    std::vector<std::pair<int, int>> expected;  // glyph columns from column 320 on
    std::vector<ScriptedProbe> probes = {};
    std::vector<ScriptedClass> classes = {};
    int direction = 'H';
    int firstId = -1;  // the first glyph's copied probe class, when the rule copies one
    int square = 40;   // side of the context squares: the pitch
};

struct Resolved {
    int pitch = 0;
    std::vector<std::pair<int, int>> glyphs;
    std::vector<int> firstIds;
};

Resolved ResolveCase(const RuleCase& c) {
    std::vector<Rect> all;
    for (int i = 0; i < 6; ++i) all.push_back({10 + (c.square + 10) * i, 10, c.square, 40});
    const int from = 20 + 6 * (c.square + 10);
    int right = from;
    for (const Rect& r : c.runs) right = std::max(right, r.x + r.w);
    SyntheticStrip s(right + 20, 60, all, c.direction);
    for (const Rect& r : c.runs) s.Fill(r);
    const int n = s.Measure();
    ScriptedRecognizer recognizer(c.probes, c.classes);
    ResolveColumnRuns(&s.state(), &recognizer, n);
    Resolved out;
    out.pitch = s.state().pitch;
    for (int i = 0; i < s.state().glyphCount; ++i) {
        const GlyphRecord& g = s.state().glyphs[i];
        if (g.left < from) continue;
        out.glyphs.emplace_back(g.left, g.left + g.width - 1);
        out.firstIds.push_back(g.candidates[0]);
    }
    return out;
}

// The case's glyphs from column 320 on, exactly, or only the first ones when
// `prefix` is set; the pitch its squares set; and the first glyph's copied
// class where the case names one.
void ExpectResolved(const RuleCase& c, bool prefix = false) {
    Resolved r = ResolveCase(c);
    EXPECT_EQ(r.pitch, c.square) << c.rule;
    if (prefix) {
        ASSERT_GE(r.glyphs.size(), c.expected.size()) << c.rule;
        r.glyphs.resize(c.expected.size());
    }
    EXPECT_EQ(r.glyphs, c.expected) << c.rule;
    if (c.firstId >= 0) {
        ASSERT_FALSE(r.firstIds.empty()) << c.rule;
        EXPECT_EQ(r.firstIds[0], c.firstId) << c.rule;
    }
}

constexpr int kBei = 110, kYin = 3288, kXiao = 3008, kSomeClass = 1234, kOtherClass = 2345;

// The class of a half-width character.
constexpr int AsciiClass(char c) { return kFirstAsciiClass + c - '!'; }

TEST(ResolveColumnRuns, RuleTable) {
    const RuleCase cases[] = {
        {"1 speck", {{330, 30, 2, 2}, {360, 10, 40, 40}}, {{360, 399}}},
        {"1 lone dot between wider runs", {{330, 16, 4, 4}, {360, 10, 40, 40}}, {{360, 399}}},
        {"1 dots alike go on; 20 merges three small dots",
         {{330, 16, 4, 4}, {344, 16, 4, 4}, {358, 16, 4, 4}, {380, 10, 40, 40}},
         {{330, 361}, {380, 419}}},
        {"3 pitch-wide run with a wide gap", {{330, 10, 40, 40}}, {{330, 369}}},
        {"4 two runs whose joint probe reads a character merge with its result",
         {{330, 10, 15, 40}, {350, 10, 15, 40}, {420, 10, 40, 40}},
         {{330, 364}, {420, 459}},
         {{330, 364, 40, kBei}},
         {},
         'H',
         kBei},
        {"4 a run of 4P/5 whose own probe beats the joint one is kept",
         {{330, 10, 33, 40}, {365, 10, 4, 40}, {420, 10, 40, 40}},
         {{330, 362}},
         {{330, 362, 30, kSomeClass}, {330, 368, 60, kOtherClass}},
         {},
         'H',
         kSomeClass},
        {"5 cut into the next run at the pitch (tag 782), the next run shortened",
         {{530, 10, 54, 40}, {589, 10, 22, 40}, {650, 10, 70, 40}},
         {{530, 599}, {601, 610}},
         {{530, 599, 40, kSomeClass}},
         {},
         'H',
         kSomeClass,
         70},
        {"6 cut into the run after next (tag 781)",
         {{330, 10, 15, 40}, {348, 10, 10, 40}, {361, 10, 25, 40}, {420, 10, 40, 40}},
         {{330, 369}},
         {{330, 369, 30, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"7 five narrow runs within a pitch merge on their probe",
         With(AlikeRuns(330, 5, 6, 8), {{420, 10, 40, 40}}),
         {{330, 367}, {420, 459}},
         {{330, 367, 40, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"8 four narrow runs merge on their probe",
         With(AlikeRuns(330, 4, 6, 8), {{420, 10, 40, 40}}),
         {{330, 359}, {420, 459}},
         {{330, 359, 40, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"9 three runs merge on their probe",
         With(AlikeRuns(330, 3, 10, 12), {{420, 10, 40, 40}}),
         {{330, 363}, {420, 459}},
         {{330, 363, 40, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"9 ... or on a probe of 85 that reads 小",
         With(AlikeRuns(330, 3, 10, 12), {{420, 10, 40, 40}}),
         {{330, 363}, {420, 459}},
         {{330, 363, 84, kXiao}},
         {},
         'H',
         kXiao},
        {"10 very wide run cut at the pitch, 11 its rest cut in two",
         {{330, 10, 120, 40}},
         {{330, 369}, {371, 410}, {411, 449}}},
        {"11 run of two pitches cut where the left part reads (tag 703)",
         {{330, 10, 80, 40}},
         {{330, 369}, {370, 409}},
         {{330, 369, 30, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"12 long dash: two glyphs sharing the middle column",
         {{330, 28, 80, 4}, {420, 10, 40, 40}},
         {{330, 370}, {370, 409}, {420, 459}}},
        {"13 two high runs above a lower one",
         {{330, 10, 10, 11}, {345, 10, 10, 11}, {360, 30, 30, 20}, {400, 10, 40, 40}},
         {{330, 354}}},
        {"14 run below the next one",
         {{330, 30, 20, 20}, {355, 10, 20, 11}, {390, 10, 40, 40}},
         {{330, 349}}},
        {"15 short run above a tall one",
         {{330, 10, 20, 11}, {355, 25, 20, 25}, {390, 10, 40, 40}},
         {{330, 349}}},
        {"16 narrow run tucked against a tall one",
         {{330, 10, 20, 40}, {352, 20, 20, 21}, {382, 10, 40, 40}},
         {{330, 371}, {382, 421}}},
        {"16 two tall runs whose joint probe reads 引 below 100",
         {{330, 10, 14, 40}, {350, 10, 10, 40}, {420, 10, 40, 40}},
         {{330, 359}, {420, 459}},
         {{330, 359, 90, kYin}},
         {},
         'H',
         kYin},
        {"17 flat run above the next",
         {{330, 10, 30, 11}, {365, 25, 20, 25}, {400, 10, 40, 40}},
         {{330, 359}}},
        {"18 vertical line: a short run before a gap of 12 is kept (30 would merge three)",
         {{330, 20, 4, 15},
          {346, 10, 8, 40},
          {357, 10, 8, 40},
          {400, 10, 40, 40},
          {450, 10, 40, 40}},
         {{330, 333}},
         {},
         {},
         'V'},
        // 19 repeats 13's conditions with one more and can never decide.
        {"20 three flat runs in a row",
         {{330, 28, 12, 4}, {345, 28, 12, 4}, {360, 28, 12, 4}, {390, 10, 40, 40}},
         {{330, 371}, {390, 429}}},
        {"21 vertical line: tall, short, tall narrow runs within Pmax + 5 merge (34 would keep)",
         {{330, 10, 5, 40},
          {351, 20, 5, 10},
          {373, 10, 5, 40},
          {400, 10, 40, 40},
          {450, 10, 40, 40}},
         {{330, 377}, {400, 439}},
         {},
         {},
         'V'},
        {"22 two runs high up in the line merge",
         {{330, 10, 10, 12}, {345, 10, 10, 12}, {400, 10, 40, 40}},
         {{330, 354}, {400, 439}}},
        {"22 a run followed by a 'b' merges with it",
         {{330, 10, 12, 40}, {346, 10, 12, 40}, {400, 10, 40, 40}},
         {{330, 357}, {400, 439}},
         {},
         {{346, 'b'}}},
        {"23 '(' is kept alone",
         {{330, 10, 8, 40}, {341, 10, 20, 40}, {400, 10, 40, 40}},
         {{330, 337}},
         {},
         {{330, '('}}},
        {"23 '/' with two upright runs merges three",
         {{330, 10, 8, 40}, {340, 10, 5, 40}, {347, 10, 5, 40}, {400, 10, 40, 40}},
         {{330, 351}, {400, 439}},
         {},
         {{330, '/'}}},
        {"24 a tall unclassed run merges the five runs within Pmax + 3",
         With(AlikeRuns(330, 5, 6, 8), {{420, 10, 40, 40}}),
         {{330, 367}, {420, 459}}},
        {"25 three tall runs within Pmax merge",
         With(AlikeRuns(330, 3, 10, 12), {{400, 10, 40, 40}}),
         {{330, 363}, {400, 439}}},
        {"26 a narrow run before a ':' twice its width merges with it",
         {{330, 10, 4, 40}, {336, 10, 10, 40}, {400, 10, 40, 40}},
         {{330, 345}, {400, 439}},
         {},
         {{336, ':'}}},
        {"27 a run well below a tiny next run is kept (28 would merge five)",
         {{330, 23, 6, 27},
          {338, 10, 2, 2},
          {342, 31, 6, 19},
          {350, 10, 2, 2},
          {354, 31, 6, 19},
          {400, 10, 40, 40}},
         {{330, 335}}},
        {"28 five short runs within Pmax + 1 whose bottoms agree merge",
         With(AlikeRuns(330, 5, 6, 8, 31, 19), {{420, 10, 40, 40}, {470, 10, 40, 40}}),
         {{330, 367}, {420, 459}}},
        {"29 vertical line: four runs, three of them tall, merge",
         {{330, 30, 6, 20},
          {338, 10, 6, 40},
          {346, 10, 6, 40},
          {354, 10, 6, 40},
          {420, 10, 40, 40},
          {470, 10, 40, 40}},
         {{330, 359}, {420, 459}},
         {},
         {},
         'V'},
        {"30 three low runs within P + 6 merge",
         With(AlikeRuns(330, 3, 8, 11, 35, 15), {{400, 10, 40, 40}, {450, 10, 40, 40}}),
         {{330, 359}, {400, 439}}},
        {"31 vertical line: a narrow run and a taller narrow one merge",
         {{330, 20, 5, 25}, {345, 10, 8, 40}, {400, 10, 40, 40}},
         {{330, 352}, {400, 439}},
         {},
         {},
         'V'},
        {"32 a tall run with a short one higher up next to it is kept",
         {{330, 20, 20, 30}, {355, 12, 10, 12}, {400, 10, 40, 40}},
         {{330, 349}}},
        {"33 a narrow run with small gaps merges on a probe up to 100",
         {{320, 10, 40, 40}, {366, 30, 6, 15}, {375, 30, 20, 15}, {420, 10, 40, 40}},
         {{320, 359}, {366, 394}, {420, 459}},
         {{366, 394, 90, kSomeClass}}},
        {"34 low run after a wide gap",
         {{330, 10, 20, 40}, {366, 40, 15, 10}, {400, 10, 40, 40}},
         {{330, 349}}},
        {"35 a run of 3P/4 reading below 60 is kept with its probe",
         {{330, 10, 30, 40}, {363, 10, 8, 40}, {420, 10, 40, 40}},
         {{330, 359}},
         {{330, 359, 50, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"35 two narrow runs and the next cut at the pitch (tag 727)",
         {{330, 10, 8, 40}, {340, 10, 8, 40}, {350, 10, 30, 40}, {420, 10, 40, 40}},
         {{330, 370}},
         {{330, 370, 40, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"36 vertical line: a run of the pitch before a gap of 3 is kept (not merged)",
         {{330, 10, 38, 40}, {371, 10, 4, 40}, {420, 10, 40, 40}},
         {{330, 367}},
         {},
         {},
         'V'},
        {"37 a tall run and a close narrower one merge",
         {{330, 10, 20, 40}, {351, 10, 10, 40}, {420, 10, 40, 40}},
         {{330, 360}, {420, 459}}},
        {"37 ... unless the first reads 20 better than both",
         {{330, 10, 20, 40}, {351, 10, 10, 40}, {420, 10, 40, 40}},
         {{330, 349}},
         {{330, 349, 30, kSomeClass}, {330, 360, 60, kOtherClass}},
         {},
         'H',
         kSomeClass},
        {"41 a run near the pitch with a small gap is kept (not merged on its pair probe)",
         {{330, 10, 37, 40}, {372, 10, 4, 40}, {420, 10, 40, 40}},
         {{330, 366}},
         {{330, 375, 40, kSomeClass}}},
        // 42 compares a start column with a sum of widths and decides only
        // near a line's start, left of the context squares.
        {"43 a run that reads alone beside a wide next run is kept",
         {{330, 10, 20, 40}, {352, 10, 40, 40}, {420, 10, 40, 40}},
         {{330, 349}},
         {{330, 349, 40, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"43 ... else cut into the next run at the pitch (tag 719)",
         {{330, 10, 20, 40}, {352, 10, 40, 40}, {420, 10, 40, 40}},
         {{330, 370}, {371, 391}},
         {{330, 370, 30, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"44 a run of 1.5 pitches that reads as one character is kept (not cut at its valley)",
         {{330, 10, 28, 40}, {358, 30, 2, 1}, {360, 10, 30, 40}, {400, 10, 40, 40}},
         {{330, 389}, {400, 439}},
         {{330, 389, 40, kSomeClass}, {330, 358, 30, kOtherClass}},
         {},
         'H',
         kSomeClass},
    };
    // Each case names the glyphs its rule decides; later runs fall to other rules.
    for (const RuleCase& c : cases) ExpectResolved(c, true);
}

TEST(ResolveColumnRuns, ASpeckBetweenTheRunsOfACharacterDoesNotPartThem) {
    // A narrow tall run read as '/' and the rest of its character (rule 23
    // merges the two), with a noise speck in the gap between them: the speck
    // must not leave the '/' alone.
    const RuleCase cases[] = {
        {"23 '/' and the rest of its character",
         {{330, 10, 6, 40}, {346, 10, 24, 40}, {420, 10, 40, 40}},
         {{330, 369}, {420, 459}},
         {},
         {{330, '/'}}},
        {"the same with a speck between",
         {{330, 10, 6, 40}, {341, 30, 1, 1}, {346, 10, 24, 40}, {420, 10, 40, 40}},
         {{330, 369}, {420, 459}},
         {},
         {{330, '/'}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, AStrokeEndThatIsNoCharacterJoinsItsCharacter) {
    // A run and a small narrow piece of its character beside it: run k alone
    // reads better (30) than the two together (60), but the piece alone reads
    // as nothing (90), so the two are one character. Where the piece's probe
    // fails there is no such evidence and run k stays alone.
    const std::vector<Rect> runs = {{330, 10, 20, 40}, {351, 10, 10, 12}, {420, 10, 40, 40}};
    const RuleCase cases[] = {
        {"the piece reads as nothing",
         runs,
         {{330, 360}, {420, 459}},
         {{330, 349, 30, kSomeClass}, {330, 360, 60, kOtherClass}, {351, 360, 90, kSomeClass}},
         {},
         'H',
         kOtherClass},
        {"the piece's probe fails",
         runs,
         {{330, 349}, {351, 360}, {420, 459}},
         {{330, 349, 30, kSomeClass}, {330, 360, 60, kOtherClass}},
         {},
         'H',
         kSomeClass},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, AHalfWidthReadingTheCheckRefusedIsNoCharacter) {
    // A run and a narrow piece of its character: run k alone reads better
    // (35) than the two together (65), and the piece alone reads as a colon
    // (32). A half-width class that the half-width check did not give the
    // piece is no character, so the two join; where the piece reads as a
    // Chinese character, or the two together read only as a half-width
    // character, run k stays alone.
    const std::vector<Rect> runs = {{330, 10, 20, 40}, {351, 10, 10, 38}, {420, 10, 40, 40}};
    const int colon = AsciiClass(':'), letterT = AsciiClass('T');
    const std::vector<std::pair<int, int>> joined = {{330, 360}, {420, 459}},
                                           apart = {{330, 349}, {351, 360}, {420, 459}};
    const RuleCase cases[] = {
        {"the piece reads as an unclassed colon",
         runs,
         joined,
         {{330, 349, 35, letterT}, {330, 360, 65, kOtherClass}, {351, 360, 32, colon}}},
        {"the piece reads as a Chinese character",
         runs,
         apart,
         {{330, 349, 35, letterT}, {330, 360, 65, kOtherClass}, {351, 360, 32, kSomeClass}}},
        {"the two read as a half-width character",
         runs,
         apart,
         {{330, 349, 35, letterT}, {330, 360, 65, letterT}, {351, 360, 32, colon}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, TwoHalvesReadingAsNothingJoinAcrossAWideGap) {
    // Two runs of one character a third of a pitch apart, too far for the
    // two-run probe (a scan lost the strokes between 彳 and 亍): when each
    // alone reads as no character (score 80 or more, or a half-width class
    // the half-width check did not give) and the two read as one, they are
    // one glyph; when either half reads as a character, or the two together
    // as none, they stay apart.
    const std::vector<Rect> runs = {{330, 10, 12, 40}, {355, 10, 14, 40}, {420, 10, 40, 40}};
    const int letterI = AsciiClass('i'), letterT = AsciiClass('T');
    const std::vector<std::pair<int, int>> joined = {{330, 368}, {420, 459}},
                                           apart = {{330, 341}, {355, 368}, {420, 459}};
    const RuleCase cases[] = {
        {"both halves read as nothing",
         runs,
         joined,
         {{330, 341, 90, kSomeClass}, {355, 368, 85, kSomeClass}, {330, 368, 50, kOtherClass}},
         {},
         'H',
         kOtherClass},
        {"both halves read as unclassed letters",
         runs,
         joined,
         {{330, 341, 40, letterI}, {355, 368, 45, letterT}, {330, 368, 50, kOtherClass}},
         {},
         'H',
         kOtherClass},
        {"the left half reads as a character",
         runs,
         apart,
         {{330, 341, 40, kSomeClass}, {355, 368, 85, kSomeClass}, {330, 368, 50, kOtherClass}}},
        {"the two read as no character",
         runs,
         apart,
         {{330, 341, 90, kSomeClass}, {355, 368, 85, kSomeClass}, {330, 368, 80, kOtherClass}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, AFlatStrokeEndStaysApartAcrossAWideGap) {
    // The right end of a 一 whose thin middle a scan lost, a third of a pitch
    // before the next character's left part: each reads as no character (the
    // stub is no character, the part is a narrow one) and the two together
    // read as some character, yet a flat stroke end (at most half as high as
    // wide) is no half of a character split by lost strokes. A short half
    // that is not flat (the right dot of 小) still joins.
    const std::vector<std::pair<int, int>> apart = {{330, 341}, {355, 368}, {420, 459}},
                                           joined = {{330, 368}, {420, 459}};
    const std::vector<ScriptedProbe> nothingAlone = {
        {330, 341, 90, kSomeClass}, {355, 368, 85, kSomeClass}, {330, 368, 50, kOtherClass}};
    const RuleCase cases[] = {
        {"flat stroke end before a tall part",
         {{330, 28, 12, 3}, {355, 10, 14, 40}, {420, 10, 40, 40}},
         apart,
         nothingAlone},
        {"tall part before a flat stroke end",
         {{330, 10, 12, 40}, {355, 28, 14, 7}, {420, 10, 40, 40}},
         apart,
         nothingAlone},
        {"tall part before a short dot",
         {{330, 10, 12, 40}, {355, 30, 14, 8}, {420, 10, 40, 40}},
         joined,
         nothingAlone},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, SingleRunLines) {
    // Rule 2: a lone narrow run is a glyph; a single run wider than 500 columns yields none.
    SyntheticStrip narrow(40, 30, {{5, 5, 12, 20}});
    ScriptedRecognizer none({}, {});
    ResolveColumnRuns(&narrow.state(), &none, narrow.Measure());
    ASSERT_EQ(narrow.state().glyphCount, 1);
    EXPECT_EQ(narrow.state().glyphs[0].left, 5);
    SyntheticStrip wide(620, 30, {{5, 5, 600, 20}});
    ResolveColumnRuns(&wide.state(), &none, wide.Measure());
    EXPECT_EQ(wide.state().glyphCount, 0);
}

TEST(ResolveColumnRuns, DenseShortRunsExamineOnlyTwenty) {
    std::vector<Rect> rects;
    for (int i = 0; i < 251; ++i) rects.push_back({i * 4, 2, 3, 5});
    SyntheticStrip s(251 * 4 + 4, 10, rects);
    const int n = s.Measure();
    ASSERT_EQ(n, 251);
    ScriptedRecognizer none({}, {});
    ResolveColumnRuns(&s.state(), &none, n);
    ASSERT_LE(s.state().pitch, 10);
    ASSERT_GT(s.state().glyphCount, 0);
    EXPECT_LT(s.state().glyphs[s.state().glyphCount - 1].left, 20 * 4);
}

TEST(ResolveColumnRuns, AHalfWidthPieceOfACharacterJoinsTheRest) {
    // A narrow run the half-width check classed (日 of 时 as 'n') and the rest
    // of its character: together they span most of a pitch and read as a
    // Chinese character (27), better than the rest alone (80), so the two are
    // one glyph with that reading. The class stands where the rest reads
    // better alone, where the two read only as a half-width character, where
    // the two span too little for a character (a stroke end of the character
    // before it beside the left part of the next), where the run stands two
    // columns after the one before it (a letter inside a Latin word: 'e' of
    // "office" before 由 of 邮), beside a whole character (more than the
    // pitch), and where the run is no larger than a full stop (one set in the
    // middle of its cell reads as 'o').
    const std::vector<Rect> pieceAndRest = {
        {330, 10, 13, 40}, {345, 10, 24, 40}, {420, 10, 40, 40}};
    const int letterN = AsciiClass('n');
    const std::vector<ScriptedClass> n330 = {{330, 'n'}};
    const RuleCase cases[] = {
        {"the two read as a character, the rest alone as none",
         pieceAndRest,
         {{330, 368}, {420, 459}},
         {{330, 368, 27, kSomeClass}, {345, 368, 80, kOtherClass}},
         n330,
         'H',
         kSomeClass},
        {"the rest reads better alone",
         pieceAndRest,
         {{330, 342}, {345, 368}, {420, 459}},
         {{330, 368, 27, kSomeClass}, {345, 368, 25, kOtherClass}},
         n330},
        {"the two read as a half-width character",
         pieceAndRest,
         {{330, 342}, {345, 368}, {420, 459}},
         {{330, 368, 27, letterN}, {345, 368, 80, kOtherClass}},
         n330},
        {"the two span less than four fifths of the pitch",
         {{330, 10, 7, 14}, {343, 10, 12, 40}, {420, 10, 40, 40}},
         {{330, 336}, {343, 354}, {420, 459}},
         {{330, 354, 27, kSomeClass}, {343, 354, 80, kOtherClass}},
         {{330, 'n'}}},
        {"a letter two columns after the letter before it",
         {{330, 10, 13, 40}, {345, 10, 13, 40}, {360, 10, 24, 40}, {420, 10, 40, 40}},
         {{330, 342}, {345, 357}, {360, 383}, {420, 459}},
         {{345, 383, 27, kSomeClass}, {360, 383, 80, kOtherClass}},
         {{330, 'c'}, {345, 'e'}}},
        {"beside a whole character",
         {{330, 10, 13, 40}, {350, 10, 38, 40}, {420, 10, 40, 40}},
         {{330, 342}, {350, 387}, {420, 459}},
         {{330, 387, 27, kSomeClass}, {350, 387, 80, kOtherClass}},
         n330},
        {"a full stop in the middle of the line",
         {{330, 24, 12, 12}, {355, 10, 13, 40}, {420, 10, 40, 40}},
         {{330, 341}, {355, 367}, {420, 459}},
         {{330, 367, 27, kSomeClass}, {355, 367, 80, kOtherClass}},
         {{330, 'o'}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, ACommaAfterACharacterIsNoPartOfIt) {
    // Two runs of a character and a comma low in the line after it, all three
    // within the pitch: the three read as some character (72, as 下 and ，
    // read as 丘), but the comma, small, not flat, low and more than a twelfth
    // of a character apart from a run that rises above it, is no part of the
    // character. A flat low piece (the
    // broken end of a bottom stroke), the second arc of a broken full stop
    // after the first, and a low foot at most a twelfth of a character after
    // the body (the right foot of 兴) are parts.
    const std::vector<ScriptedProbe> threeRead = {{330, 368, 72, kSomeClass}};
    const RuleCase cases[] = {
        {"9 stops before a comma",
         {{330, 10, 10, 40}, {342, 10, 16, 40}, {363, 40, 6, 8}, {420, 10, 40, 40}},
         {{330, 357}, {363, 368}, {420, 459}},
         threeRead},
        {"9 takes a flat low stroke end",
         {{330, 10, 10, 40}, {342, 10, 16, 40}, {363, 44, 6, 3}, {420, 10, 40, 40}},
         {{330, 368}, {420, 459}},
         threeRead},
        {"9 takes the second arc of a low mark",
         {{330, 40, 10, 8}, {342, 40, 16, 8}, {363, 40, 6, 8}, {420, 10, 40, 40}},
         {{330, 368}, {420, 459}},
         threeRead},
        {"9 takes a low foot three columns after the body",
         {{330, 10, 10, 40}, {342, 10, 16, 40}, {361, 40, 6, 8}, {420, 10, 40, 40}},
         {{330, 366}, {420, 459}},
         {{330, 366, 72, kSomeClass}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, AMarkEndingItsCellInAColumnIsAGlyphOfItsOwn) {
    // A column's comma set in its horizontal form ends its cell, after 30
    // blank columns, its last columns beside the head of the next character
    // (rows 12 to 19 against its 40 to 47): one run with that character, its
    // glyph ending before that head; or its own run a few columns before it.
    // The mark reads as a comma, the character without it as a character
    // (20), with it as none (90).
    const int comma = AsciiClass(',');
    const std::vector<Rect> sharedRun = {
        {330, 40, 12, 8}, {340, 12, 6, 8}, {346, 10, 34, 40}, {385, 10, 40, 40}};
    const std::vector<ScriptedProbe> reads = {
        {330, 339, 5, comma}, {340, 379, 20, kSomeClass}, {330, 379, 90, kOtherClass}};
    auto shifted = [](std::vector<Rect> runs, int by) {
        for (Rect& r : runs) r.x += by;
        return runs;
    };
    auto shiftedReads = [](std::vector<ScriptedProbe> probes, int by) {
        for (ScriptedProbe& p : probes) p.start += by, p.end += by;
        return probes;
    };
    std::vector<Rect> withCharacterBefore = shifted(sharedRun, 35);
    withCharacterBefore.insert(withCharacterBefore.begin(), {320, 10, 40, 40});
    std::vector<ScriptedProbe> markReadsChinese = reads, betterWithMark = reads;
    markReadsChinese[0].id = kOtherClass;
    betterWithMark[2].score = 15;
    // With the mark the character reads as itself, or as another by a hair.
    std::vector<ScriptedProbe> itselfWithMark = betterWithMark, aHairBetterWithMark = reads;
    itselfWithMark[2].id = kSomeClass;
    aHairBetterWithMark[2].score = 18;
    // The character's head comes down on the mark's last columns.
    std::vector<Rect> touching = sharedRun;
    touching.push_back({340, 19, 2, 22});
    const RuleCase cases[] = {
        {"the mark apart from the character that shares its columns",
         sharedRun,
         {{330, 339}, {340, 379}, {385, 424}},
         reads,
         {},
         'V',
         comma},
        {"the mark apart from the two runs of the character after it",
         {{330, 25, 12, 8}, {346, 10, 18, 40}, {366, 10, 19, 40}, {390, 10, 40, 40}},
         {{330, 341}, {346, 384}, {390, 429}},
         {{330, 341, 5, comma}, {346, 384, 20, kSomeClass}, {330, 384, 90, kOtherClass}},
         {},
         'V',
         comma},
        // A dot heading its character stands a character's gap after the
        // one before; a paragraph's indent is two cells.
        {"a character's gap before",
         withCharacterBefore,
         {{320, 359}, {365, 414}, {420, 459}},
         shiftedReads(reads, 35),
         {},
         'V'},
        {"a cell and a half blank before",
         shifted(sharedRun, 30),
         {{360, 409}, {415, 454}},
         shiftedReads(reads, 30),
         {},
         'V'},
        {"the mark reads as a character",
         sharedRun,
         {{330, 379}, {385, 424}},
         markReadsChinese,
         {},
         'V'},
        {"the character reads better with it",
         sharedRun,
         {{330, 379}, {385, 424}},
         betterWithMark,
         {},
         'V'},
        {"the character reads as itself with it",
         sharedRun,
         {{330, 339}, {340, 379}, {385, 424}},
         itselfWithMark,
         {},
         'V',
         comma},
        {"the character reads as another a little better with it",
         sharedRun,
         {{330, 339}, {340, 379}, {385, 424}},
         aHairBetterWithMark,
         {},
         'V',
         comma},
        {"the mark touching the character's head",
         touching,
         {{330, 339}, {340, 379}, {385, 424}},
         reads,
         {},
         'V',
         comma},
        {"the two fit in one cell",
         {{330, 40, 12, 8}, {340, 12, 6, 8}, {346, 10, 24, 40}, {385, 10, 40, 40}},
         {{330, 369}, {385, 424}},
         {{330, 341, 5, comma}, {340, 369, 20, kSomeClass}, {330, 369, 90, kOtherClass}},
         {},
         'V'},
        // A horizontal line's comma sits in its own cell's lower corner.
        {"a horizontal line", sharedRun, {{330, 379}, {385, 424}}, reads},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, AVerticalMarkBeforeTheNextHeadIsAGlyphOfItsOwn) {
    // Marks set in half a cell: a comma in its vertical form (rows 10 to 19,
    // the column's right half) twelve columns after the character before
    // and five before the next one's head (a narrow run, then its body).
    // Alone the mark reads as a comma; with the head as a Latin letter,
    // worse; the character as itself. The two dots of a vertical colon read
    // better together. (Glyphs are listed from column 320 on: the mark's
    // own is left out.)
    const int comma = AsciiClass(','), letter = AsciiClass('M');
    const int dot = AsciiClass('.'), colon = AsciiClass(':');
    const RuleCase cases[] = {
        {"the mark apart from the head",
         {{312, 10, 14, 10}, {331, 10, 8, 40}, {342, 10, 29, 40}, {377, 10, 40, 40}},
         {{331, 370}, {377, 416}},
         {{312, 325, 5, comma}, {312, 338, 22, letter}, {331, 370, 20, kSomeClass}},
         {},
         'V',
         kSomeClass},
        {"two dots that read as one mark",
         {{312, 30, 7, 7}, {326, 30, 7, 7}, {342, 10, 40, 40}, {387, 10, 40, 40}},
         {{342, 381}, {387, 426}},
         {{312, 318, 5, dot}, {312, 332, 3, colon}},
         {},
         'V'},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, AVerticalMarkSharingTheNextHeadsColumnsIsAGlyphOfItsOwn) {
    // Marks set in half a cell: a comma in its vertical form (rows 5 to 14,
    // the column's right half) six columns after the character before, the
    // next character's head starting beside its tail (one run). The mark
    // reads as a comma, the character without it as itself, with it as none.
    // The same piece in the column's left half (rows 40 to 49) so close
    // after a character is no mark set in its horizontal place: it stays.
    const int comma = AsciiClass(',');
    const std::vector<ScriptedProbe> reads = {
        {356, 363, 5, comma}, {364, 405, 20, kSomeClass}, {356, 405, 90, kOtherClass}};
    const RuleCase cases[] = {
        {"a mark in the right half",
         {{310, 10, 40, 40}, {356, 5, 14, 10}, {364, 22, 42, 28}, {412, 10, 40, 40}},
         {{356, 363}, {364, 405}, {412, 451}},
         reads,
         {},
         'V'},
        {"a piece in the left half",
         {{310, 10, 40, 40}, {356, 40, 14, 10}, {364, 10, 42, 28}, {412, 10, 40, 40}},
         {{356, 405}, {412, 451}},
         reads,
         {},
         'V'},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, AMarkHeadingAColumnIsAGlyphOfItsOwn) {
    // A column's region may start at the mark's ink, so that no blank before
    // it tells where its cell began: the same mark, its tail on the next
    // character's head, at the head of the strip, characters after them.
    const int comma = AsciiClass(',');
    std::vector<Rect> runs = {{4, 40, 12, 8}, {14, 12, 6, 8}, {14, 19, 2, 22}, {20, 10, 34, 40}};
    for (int i = 0; i < 6; ++i) runs.push_back({59 + 50 * i, 10, 40, 40});
    SyntheticStrip s(379, 60, runs, 'V');
    const int n = s.Measure();
    ScriptedRecognizer recognizer(
        {{4, 13, 5, comma}, {14, 53, 20, kSomeClass}, {4, 53, 90, kOtherClass}}, {});
    ResolveColumnRuns(&s.state(), &recognizer, n);
    ASSERT_GE(s.state().glyphCount, 3);
    std::vector<std::pair<int, int>> glyphs;
    for (int i = 0; i < 3; ++i) {
        const GlyphRecord& g = s.state().glyphs[i];
        glyphs.emplace_back(g.left, g.left + g.width - 1);
    }
    const std::vector<std::pair<int, int>> want = {{4, 13}, {14, 53}, {59, 98}};
    EXPECT_EQ(glyphs, want);
    EXPECT_EQ(s.state().glyphs[0].candidates[0], comma);
}

TEST(ResolveColumnRuns, ACutAtThePitchPastTheThirdRunEndsWithItsInk) {
    // Rule 35 cuts two narrow runs and the next at the pitch (tag 727). Where
    // the pitch column lies past the end of the third run, the glyph ends with
    // that run's ink instead of taking the blank columns after it and the
    // start of the next run, and the third run is not left with a negative
    // width; the next run is a glyph of its own.
    const RuleCase cases[] = {
        {"35 the pitch column inside the third run",
         {{330, 10, 8, 40}, {340, 10, 8, 40}, {350, 10, 30, 40}, {420, 10, 40, 40}},
         {{330, 370}, {370, 379}, {420, 459}},
         {{330, 370, 40, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"35 the pitch column past the third run",
         {{330, 10, 8, 40},
          {340, 10, 8, 40},
          {352, 10, 14, 40},
          {368, 10, 36, 40},
          {420, 10, 40, 40}},
         {{330, 365}, {368, 403}, {420, 459}},
         {{330, 370, 40, kSomeClass}},
         {},
         'H',
         kSomeClass},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, TheArcsOfABrokenFullStopAreOneGlyph) {
    // A full stop that a light scan broke into two arcs two or three columns
    // apart, low in the line: the left arc matches '(' and would stand alone;
    // the arcs are one glyph. So are a low arc and a piece of the ring that
    // together stand only a fifth of a character high. Arcs four columns
    // apart, flat pieces of a low stroke (less high together than a quarter
    // of a character), and pieces higher in the line stay apart.
    const std::vector<ScriptedClass> paren = {{330, '('}};
    const RuleCase cases[] = {
        {"two low arcs",
         {{330, 38, 4, 10}, {336, 38, 5, 10}, {420, 10, 40, 40}},
         {{330, 340}, {420, 459}},
         {},
         paren},
        {"three columns apart",
         {{330, 38, 4, 10}, {337, 38, 5, 10}, {420, 10, 40, 40}},
         {{330, 341}, {420, 459}},
         {},
         paren},
        {"four columns apart",
         {{330, 38, 4, 10}, {338, 38, 5, 10}, {420, 10, 40, 40}},
         {{330, 333}, {338, 342}, {420, 459}},
         {},
         paren},
        {"an arc and a piece a fifth of a character high",
         {{330, 41, 6, 4}, {338, 37, 3, 3}, {420, 10, 40, 40}},
         {{330, 340}, {420, 459}}},
        {"flat pieces a fifth of a character high",
         {{330, 37, 6, 3}, {338, 42, 6, 3}, {420, 10, 40, 40}},
         {{330, 335}, {338, 343}, {420, 459}}},
        {"flat pieces of a stroke",
         {{330, 45, 6, 3}, {338, 45, 6, 3}, {420, 10, 40, 40}},
         {{330, 335}, {338, 343}, {420, 459}}},
        {"higher in the line",
         {{330, 25, 4, 10}, {336, 25, 5, 10}, {420, 10, 40, 40}},
         {{330, 333}, {336, 340}, {420, 459}},
         {},
         paren},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, ALeftRadicalReadAsASymbolIsNoCharacter) {
    // 讠 and the rest of 记 two columns apart (rule 37): 讠 alone reads as a
    // half-width 'i' (35) that the half-width check did not give it, better
    // than the two as a Chinese character (60); such a reading is no
    // character, so the two are one glyph. Where 讠 reads as a Chinese
    // character, where the two read only as a half-width character, and where
    // the run is wider than a third of the pitch (a letter), run k stays
    // alone.
    const int letterI = AsciiClass('i'), letterL = AsciiClass('l');
    const std::vector<Rect> runs = {{330, 10, 8, 38}, {340, 10, 22, 40}, {420, 10, 40, 40}};
    const std::vector<std::pair<int, int>> apart = {{330, 337}, {340, 361}, {420, 459}};
    const RuleCase cases[] = {
        {"37 the radical reads as an unclassed symbol",
         runs,
         {{330, 361}, {420, 459}},
         {{330, 337, 35, letterI}, {330, 361, 60, kSomeClass}}},
        {"37 the radical reads as a Chinese character",
         runs,
         apart,
         {{330, 337, 35, kOtherClass}, {330, 361, 60, kSomeClass}}},
        {"37 the two read as a half-width character",
         runs,
         apart,
         {{330, 337, 35, letterI}, {330, 361, 60, letterL}}},
        {"37 a run of more than a third of the pitch",
         {{330, 10, 16, 38}, {348, 10, 22, 40}, {420, 10, 40, 40}},
         {{330, 345}, {348, 369}, {420, 459}},
         {{330, 345, 35, letterI}, {330, 369, 60, kSomeClass}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(JoinStrokeEndPieces, AStrokeEndLostAcrossAWiderBreakJoinsTheStroke) {
    // A character whose horizontal stroke (rows 15-16) starts at column 40,
    // left of its upright (columns 44-46, rows 5-34). A short flat piece four
    // columns before the stroke, on its rows, is the stroke's lost end; the
    // test is the stroke beside it, not the gap alone.
    const Rect upright{44, 5, 3, 30}, stroke{40, 15, 20, 2};
    const std::vector<JoinCase> cases = {
        {"a piece four columns before the stroke joins",
         {upright, stroke, {32, 15, 4, 1}},
         1,
         32,
         59},
        {"a piece five columns away stays", {upright, stroke, {30, 15, 5, 1}}, 2, 30, 34},
        {"a piece off the stroke's rows stays", {upright, stroke, {32, 20, 4, 1}}, 2, 32, 35},
        {"a piece taller than the stroke stays", {upright, stroke, {32, 14, 6, 3}}, 2, 32, 37},
        {"a whole one-stroke character stays", {upright, stroke, {28, 15, 8, 1}}, 2, 28, 35},
        {"a piece beside an upright side stays", {{40, 5, 20, 30}, {32, 15, 4, 1}}, 2, 32, 35},
        {"a piece close to the run before it stays",
         {{20, 5, 8, 30}, upright, stroke, {32, 15, 4, 1}},
         3,
         20,
         27},
    };
    ExpectJoined(JoinStrokeEndPieces, cases);
}

TEST(ResolveColumnRuns, ATallRadicalReadAsIJoinsTheRestOfItsCharacter) {
    // 讠 and the rest of 记 four columns apart (rule 4): 讠 alone reads as 'i'
    // (32), better than the two as a Chinese character (59). An 'i' is no
    // taller than two thirds of the line, so a run taller than that which
    // reads as 'i' is the radical, and the two are one glyph; so is a run as
    // high as the line (亻 of 传 read as 'l'), which no letter is. A short run
    // reading 'i', a run of three quarters of the line reading 'l' (a letter
    // as high as an ascender), and a pair that reads only as a half-width
    // character stay apart.
    const int letterI = AsciiClass('i'), letterL = AsciiClass('l');
    const std::vector<Rect> runs = {{330, 10, 8, 38}, {342, 10, 22, 40}, {420, 10, 40, 40}};
    const std::vector<std::pair<int, int>> apart = {{330, 337}, {342, 363}, {420, 459}};
    const RuleCase cases[] = {
        {"4 a tall radical reads as 'i'",
         runs,
         {{330, 363}, {420, 459}},
         {{330, 337, 32, letterI}, {330, 363, 59, kSomeClass}}},
        {"4 a run of the line's height reads as 'l'",
         runs,
         {{330, 363}, {420, 459}},
         {{330, 337, 32, letterL}, {330, 363, 59, kSomeClass}}},
        {"4 a run of three quarters of the line reads as 'l'",
         {{330, 14, 8, 30}, {342, 10, 22, 40}, {420, 10, 40, 40}},
         apart,
         {{330, 337, 32, letterL}, {330, 363, 59, kSomeClass}}},
        {"4 a run of two thirds of the line reads as 'i'",
         {{330, 20, 8, 26}, {342, 10, 22, 40}, {420, 10, 40, 40}},
         apart,
         {{330, 337, 32, letterI}, {330, 363, 59, kSomeClass}}},
        {"4 the two read as a half-width character",
         runs,
         apart,
         {{330, 337, 32, letterI}, {330, 363, 59, letterL}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(JoinCrossedStrokeEnds, AStrokeEndBesideTheUprightItCrossesJoinsIt) {
    // 寸: an upright (columns 44-46, rows 5-34) with a bump low on its right
    // side (column 47, no ink on the stroke's rows) and the left arm of its
    // stroke (rows 15-17). The right arm, lost beside the upright, leaves an
    // end four columns long and three rows high, two blank columns from the
    // upright on its rows: too thick for a flat piece, it joins the upright.
    const Rect upright{44, 5, 3, 30}, bump{47, 28, 1, 6}, arm{36, 15, 8, 3};
    const std::vector<JoinCase> cases = {
        {"an end beside the upright it crosses joins",
         {upright, bump, arm, {49, 15, 4, 3}},
         1,
         36,
         52},
        {"an end beside a stroke that runs on stays", {{30, 15, 18, 3}, {49, 15, 4, 3}}, 2, 30, 47},
        {"an end beside an upright that starts on its rows stays",
         {{44, 16, 3, 19}, bump, arm, {49, 15, 4, 3}},
         2,
         36,
         47},
        {"an end three blank columns from the upright's ink stays",
         {upright, bump, arm, {51, 15, 4, 3}},
         2,
         36,
         47},
        {"an end as high as four rows stays", {upright, bump, arm, {49, 15, 4, 4}}, 2, 36, 47},
        {"an end close to the next run stays",
         {upright, bump, arm, {49, 15, 4, 3}, {57, 5, 8, 30}},
         3,
         36,
         47},
    };
    ExpectJoined(JoinCrossedStrokeEnds, cases);
}

TEST(ResolveColumnRuns, ADotClassedAsAGraveAmongTheRestOfACharacterJoinsIt) {
    // 时 at 9 pt: 日 without its horizontal strokes is classed 'u', the dot
    // of 寸 a grave accent, and the upright of 寸 is unclassed. The three
    // span most of a pitch and read as a character (50) better than the
    // rest alone (70): one glyph. Where the rest reads better alone, the
    // classed piece stays apart.
    const ScriptedClass u{330, 'u'};
    const int plain = kSomeClass;
    const std::vector<Rect> runs = {
        {330, 10, 11, 30}, {345, 20, 5, 7}, {352, 10, 10, 40}, {420, 10, 40, 40}};
    const RuleCase cases[] = {
        {"a grave between the classed piece and the rest",
         runs,
         {{330, 361}, {420, 459}},
         {{330, 361, 50, plain}, {345, 361, 70, kOtherClass}},
         {u, {345, '`'}}},
        {"the rest reads better alone",
         runs,
         {{330, 340}, {345, 361}, {420, 459}},
         {{330, 361, 50, plain}, {345, 361, 45, kOtherClass}},
         {u, {345, '`'}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(JoinStrokeTrails, AStrokeEndThinnedToATrailJoinsTheStroke) {
    // A character whose one-row horizontal stroke (row 15) starts at column
    // 40, left of its upright (columns 44-46, rows 5-34; the ink height, 30,
    // is the character's box). A light scan left the stroke's end as a trail:
    // a three-pixel piece, a lone pixel and a two-pixel piece, up to four
    // blank columns apart.
    const Rect upright{44, 5, 3, 30}, stroke{40, 15, 16, 1};
    const std::vector<Rect> trail = {{26, 15, 3, 1}, {30, 15, 1, 1}, {35, 15, 2, 1}};
    const std::vector<JoinCase> cases = {
        {"the trail joins the stroke", With({upright, stroke}, trail), 1, 26, 55},
        {"a trail that ends in stray pixels stays",
         {upright, stroke, {30, 15, 1, 1}, {35, 15, 2, 1}},
         3,
         30,
         30},
        {"a trail off the stroke's rows stays",
         With({upright, stroke}, {{26, 18, 3, 1}, {30, 18, 1, 1}, {35, 18, 2, 1}}), 4, 26, 28},
        {"a trail beside an upright side stays", With({{40, 5, 16, 30}}, trail), 4, 26, 28},
        {"a trail a row thicker than the stroke on either side stays",
         With({upright, stroke}, {{26, 13, 3, 3}, {30, 15, 1, 1}, {35, 15, 2, 1}}), 4, 26, 28},
        {"a trail whose pieces hold the end of a second stroke as well joins",
         With({upright, stroke, {26, 30, 3, 1}, {35, 30, 1, 1}}, trail), 1, 26, 55},
        {"a trail with other ink next to the stroke's rows stays",
         With({upright, stroke, {27, 18, 1, 1}}, trail), 4, 26, 28},
        {"a trail of one piece larger than a speck stays (the merge pass reads it)",
         {upright, stroke, {30, 15, 6, 1}},
         2,
         30,
         35},
        {"a trail that makes the glyph wider than the ink height stays",
         With({upright, {40, 15, 20, 1}}, trail), 4, 26, 28},
        {"a trail four columns from the run before it stays",
         With({{14, 5, 8, 30}, upright, stroke}, trail), 5, 14, 21},
        {"a trail meets its stroke inside a box that starts lower down",
         With({upright, {41, 15, 15, 1}, {38, 25, 7, 3}}, trail), 1, 26, 55},
        {"a trail after a stroke's right end joins it",
         {{14, 5, 3, 30}, {14, 15, 16, 1}, {34, 15, 2, 1}, {39, 15, 1, 1}, {41, 15, 3, 1}},
         1,
         14,
         43},
    };
    ExpectJoined(JoinStrokeTrails, cases);
}

TEST(ResolveColumnRuns, AFallingStrokeReadAsASlashJoinsTheRestOfItsCharacter) {
    // 丿 of 生 four columns from the rest (rule 4): alone it reads as '/'
    // (32), better than the two as a Chinese character (59). A slash reaches
    // the lowest quarter of the line; a run that ends above it and reads as
    // '/' is the stroke, and the two are one glyph. A slash down to the
    // baseline, a high run reading 'l', and a pair that reads only as a
    // half-width character stay apart.
    const int slash = AsciiClass('/'), letterL = AsciiClass('l');
    const std::vector<Rect> runs = {{330, 10, 8, 26}, {342, 10, 22, 40}, {420, 10, 40, 40}};
    const std::vector<std::pair<int, int>> apart = {{330, 337}, {342, 363}, {420, 459}};
    const RuleCase cases[] = {
        {"4 a high falling stroke reads as '/'",
         runs,
         {{330, 363}, {420, 459}},
         {{330, 337, 32, slash}, {330, 363, 59, kSomeClass}}},
        {"4 a slash down to the baseline",
         {{330, 20, 8, 28}, {342, 10, 22, 40}, {420, 10, 40, 40}},
         apart,
         {{330, 337, 32, slash}, {330, 363, 59, kSomeClass}}},
        {"4 a high run reads as 'l'",
         runs,
         apart,
         {{330, 337, 32, letterL}, {330, 363, 59, kSomeClass}}},
        {"4 the two read as a half-width character",
         runs,
         apart,
         {{330, 337, 32, slash}, {330, 363, 59, letterL}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, AStrokeEndCutOffAWideCharacterJoinsIt) {
    // 且 at 4/5 of the pitch and the right end of its foot cut off by a light
    // scan one column beside it (rule 4, which keeps a run this wide alone):
    // the rest alone reads better (30) than the two (60), but the end alone
    // reads as nothing (90), so the two are one glyph. A piece that does not
    // read as nothing, stands three columns away, is higher than long, lies
    // below the character's rows or takes the two past the pitch, and a pair
    // reading as a half-width character, stay apart.
    const int letterL = AsciiClass('l');
    const Rect wide = {330, 10, 32, 40}, next = {420, 10, 40, 40};
    const std::vector<ScriptedProbe> reads = {
        {330, 361, 30, kSomeClass}, {330, 368, 60, kOtherClass}, {363, 368, 90, kSomeClass}};
    const std::vector<std::pair<int, int>> apart = {{330, 361}, {363, 368}, {420, 459}};
    const RuleCase cases[] = {
        {"4 a cut-off stroke end",
         {wide, {363, 44, 6, 3}, next},
         {{330, 368}, {420, 459}},
         reads,
         {},
         'H',
         kOtherClass},
        {"4 the end's probe fails",
         {wide, {363, 44, 6, 3}, next},
         apart,
         {{330, 361, 30, kSomeClass}, {330, 368, 60, kOtherClass}}},
        {"4 three columns away",
         {wide, {365, 44, 5, 3}, next},
         {{330, 361}, {365, 369}, {420, 459}},
         {{330, 361, 30, kSomeClass}, {330, 369, 60, kOtherClass}, {365, 369, 90, kSomeClass}}},
        {"4 higher than long", {wide, {363, 40, 6, 6}, next}, apart, reads},
        {"4 below the character's rows", {{330, 10, 32, 34}, {363, 44, 6, 3}, next}, apart, reads},
        {"4 past the pitch",
         {wide, {363, 44, 8, 3}, next},
         {{330, 361}, {363, 370}, {420, 459}},
         {{330, 361, 30, kSomeClass}, {330, 370, 60, kOtherClass}, {363, 370, 90, kSomeClass}}},
        {"4 the two read as a half-width character",
         {wide, {363, 44, 6, 3}, next},
         apart,
         {{330, 361, 30, kSomeClass}, {330, 368, 60, letterL}, {363, 368, 90, kSomeClass}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, ALastRunCloserToTheNextCharacterGoesWithIt) {
    // Three runs of a character and, five columns after them, a narrow run
    // two columns before the next character's body (the left stroke of the
    // character after 止): all four lie within the span that rule 8 merges
    // and read as some character (60), but the three alone read better (40),
    // so the narrow run goes on with the next character. It stays with the
    // three where they read worse alone or as no character, where it stands
    // no closer to the next run than to them, and where it is wider than a
    // quarter of the pitch. Rules 9 and 25 give up their third run alike.
    const std::vector<Rect> fourRuns = {{330, 10, 6, 40}, {338, 10, 6, 40},  {347, 10, 6, 40},
                                        {358, 10, 5, 30}, {365, 10, 37, 40}, {420, 10, 40, 40}};
    const std::vector<ScriptedProbe> reads = {
        {330, 352, 40, kSomeClass}, {330, 362, 60, kOtherClass}, {358, 401, 30, kBei}};
    const std::vector<std::pair<int, int>> leaves = {{330, 352}, {358, 401}, {420, 459}};
    const std::vector<std::pair<int, int>> stays = {{330, 362}, {365, 401}, {420, 459}};
    const RuleCase cases[] = {
        {"8 the three read better alone", fourRuns, leaves, reads, {}, 'H', kSomeClass},
        {"8 the three read worse alone",
         fourRuns,
         stays,
         {{330, 352, 70, kSomeClass}, {330, 362, 60, kOtherClass}, {358, 401, 30, kBei}},
         {},
         'H',
         kOtherClass},
        {"8 the three alone read as no character",
         fourRuns,
         stays,
         {{330, 352, 85, kSomeClass}, {330, 362, 60, kOtherClass}, {358, 401, 30, kBei}}},
        {"8 the three alone read as a half-width character",
         fourRuns,
         stays,
         {{330, 352, 40, kFirstAsciiClass}, {330, 362, 60, kOtherClass}, {358, 401, 30, kBei}}},
        {"8 the run stands no closer to the next one",
         {{330, 10, 6, 40},
          {338, 10, 6, 40},
          {347, 10, 6, 40},
          {356, 10, 5, 30},
          {365, 10, 37, 40},
          {420, 10, 40, 40}},
         {{330, 360}, {365, 401}, {420, 459}},
         {{330, 352, 40, kSomeClass}, {330, 360, 60, kOtherClass}, {356, 401, 30, kBei}}},
        {"8 the run is wider than a quarter of the pitch",
         {{330, 10, 6, 40},
          {338, 10, 6, 40},
          {347, 10, 6, 40},
          {358, 10, 11, 30},
          {371, 10, 31, 40},
          {420, 10, 40, 40}},
         {{330, 368}, {371, 401}, {420, 459}},
         {{330, 352, 40, kSomeClass}, {330, 368, 60, kOtherClass}, {358, 401, 30, kBei}}},
        {"9 the two read better alone",
         {{330, 10, 6, 40},
          {338, 10, 6, 40},
          {349, 10, 5, 30},
          {356, 10, 37, 40},
          {420, 10, 40, 40}},
         {{330, 343}, {349, 392}, {420, 459}},
         {{330, 343, 40, kSomeClass}, {330, 353, 60, kOtherClass}, {349, 392, 30, kBei}},
         {},
         'H',
         kSomeClass},
        {"25 the two read better alone (the rule itself probes nothing)",
         {{330, 10, 13, 36},
          {345, 10, 13, 40},
          {365, 20, 3, 24},
          {372, 10, 30, 40},
          {420, 10, 40, 40}},
         {{330, 357}, {365, 401}, {420, 459}},
         {{330, 357, 32, kSomeClass}, {330, 367, 82, kOtherClass}, {365, 401, 30, kBei}},
         {},
         'H',
         kSomeClass},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

// Lone pixels split by blank rows: each scan skips the pixel it meets first
// and stops on the other, so the scans cross and no height is left to report.
TEST(MeasureRunRows, CrossedScansOverSparsePixelsMeasureNothing) {
    struct Case {
        int firstRow, secondRow;  // one pixel each, in column 10
        int height, top, bottom;
    };
    const Case cases[] = {
        {5, 30, 0, 0, 0},  // far apart: the scans cross
        {5, 6, 2, 5, 6},   // touching: one small mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rows " << c.firstRow << ", " << c.secondRow);
        SyntheticStrip s(40, 40, {{10, c.firstRow, 1, 1}, {10, c.secondRow, 1, 1}});
        s.Measure();
        LineRecogState& st = s.state();
        st.bandTop = 0;
        st.bandBottom = 39;
        EXPECT_EQ(MeasureRunRows(&st, 10, 0, 10), c.height);
        EXPECT_EQ(st.columnRuns.runTop[0], c.top);
        EXPECT_EQ(st.columnRuns.runBottom[0], c.bottom);
    }
}

// A light scan breaks most characters of a line apart: the pieces outnumber
// the whole characters and the histogram's peak is a piece's width. Every
// strip is 40 rows of ink high; pieces are 12 x 12 runs (counted, unclassed).
// Characters narrower than 1.2 of their height but wider than the peak take
// the pitch when they are nearly as common as the peak's width (and more than
// 7 around their width).
TEST(EstimatePitch, APeakAtAPiecesWidthGivesWayToTheInkHeight) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> runs;  // (width, count), 40 rows high
        int pieces;                             // 12 x 12 runs after them
        int pitch;
    };
    const Case cases[] = {
        {"pieces two thirds wide crowd the peak", {{38, 3}, {26, 5}}, 9, 40},
        {"whole characters narrowed among many pieces", {{38, 3}, {34, 6}}, 10, 40},
        {"the same characters without pieces keep their width", {{38, 3}, {34, 6}}, 0, 34},
        {"a peak under three quarters of the height is no character", {{38, 2}, {28, 6}}, 0, 40},
        {"whole characters among the pieces keep their width", {{38, 6}}, 10, 38},
        {"9 narrow, 8 wide: the wider take the pitch", {{34, 9}, {40, 8}}, 0, 40},
        {"9 narrow, 7 wide: too few wider ones", {{34, 9}, {40, 7}}, 0, 34},
        {"12 narrow, 8 wide: not nearly as common", {{34, 12}, {40, 8}}, 0, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Rect> rects;
        int x = 10;
        for (const auto& [width, count] : c.runs) {
            for (int i = 0; i < count; ++i, x += width + 10) rects.push_back({x, 10, width, 40});
        }
        for (int i = 0; i < c.pieces; ++i, x += 22) rects.push_back({x, 24, 12, 12});
        SyntheticStrip s(x + 10, 60, rects);
        const int n = s.Measure();
        ASSERT_EQ(s.state().inkHeight, 40);
        ScriptedRecognizer recognizer({}, {});
        EXPECT_EQ(EstimatePitch(&s.state(), &recognizer, n), c.pitch);
    }
}

TEST(ResolveColumnRuns, AThinnedFullStopKeepsItsSolidArcs) {
    // A light scan thins a small full stop to a dotted ring: solid arcs among
    // single pixels. A one-column arc three columns beyond the rest (a stray
    // pixel between) is a speck alone but part of the mark; single pixels at
    // the mark's ends are shed however many columns they take; a ring left
    // with a one-row or a three-pixel arc and single pixels keeps the rows of
    // its pixels. A piece four columns beyond stays apart, and single pixels
    // alone make no glyph.
    const std::vector<Rect> leftArc = {{330, 40, 1, 6}, {331, 38, 3, 1}, {331, 47, 3, 1}};
    // The pieces, then the next character.
    auto withNext = [](const std::vector<Rect>& rects, const std::vector<Rect>& more) {
        return With(With(rects, more), {{420, 10, 40, 40}});
    };
    const std::vector<Rect> strayPixels = {
        {330, 38, 1, 1}, {331, 41, 1, 1}, {332, 44, 1, 1}, {333, 47, 1, 1}};
    const RuleCase cases[] = {
        {"a one-column arc beyond a stray pixel",
         withNext(leftArc, {{335, 45, 1, 1}, {337, 41, 1, 4}}),
         {{330, 337}, {420, 459}}},
        {"a one-column arc four columns beyond",
         withNext(leftArc, {{335, 45, 1, 1}, {338, 41, 1, 4}}),
         {{330, 333}, {420, 459}}},
        {"single pixels before an arc",
         withNext(strayPixels,
                  {{334, 40, 1, 6}, {335, 38, 4, 1}, {335, 47, 4, 1}, {339, 40, 1, 6}}),
         {{334, 339}, {420, 459}}},
        {"a one-row arc among single pixels",
         withNext(strayPixels,
                  {{334, 38, 5, 1}, {335, 47, 1, 1}, {337, 45, 1, 1}, {339, 42, 1, 1}}),
         {{334, 338}, {420, 459}}},
        {"an arc of three pixels among single pixels",
         withNext(strayPixels, {{334, 40, 1, 3}}),
         {{334, 334}, {420, 459}}},
        {"single pixels alone", withNext(strayPixels, {{334, 41, 1, 1}}), {{420, 459}}},
        {"two arcs four columns apart with a pixel of the ring between",
         {{330, 38, 4, 10}, {335, 38, 1, 1}, {338, 38, 5, 10}, {420, 10, 40, 40}},
         {{330, 342}, {420, 459}},
         {},
         {{330, '('}}},
        {"a dotted ring whose row scans cross (a speck by its measured height)",
         {{333, 37, 1, 1},
          {331, 39, 1, 1},
          {330, 41, 1, 1},
          {335, 41, 1, 1},
          {337, 41, 1, 1},
          {331, 43, 1, 1},
          {332, 45, 3, 1},
          {336, 47, 1, 1},
          {420, 10, 40, 40}},
         {{332, 334}, {420, 459}}},
        {"two arcs five blank columns apart with a pixel between",
         {{330, 38, 4, 10}, {338, 38, 1, 1}, {343, 38, 5, 10}, {420, 10, 40, 40}},
         {{330, 333}, {343, 347}, {420, 459}},
         {},
         {{330, '('}}},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(JoinLoneStrokePieces, APieceOfALoneStrokeBeyondABreakJoinsIt) {
    // A lone two-row stroke (一, columns 40-51, rows 19-20) beside a character
    // (columns 80-109, rows 5-34: the ink height, 30, is a character's box).
    // A light scan left a piece of it five blank columns away, or pieces
    // linked by a single pixel on the stroke's rows; they join the stroke.
    // Wider breaks, pieces off its rows, a thicker run, a piece close to
    // another character, and pieces that would make the stroke wider than the
    // ink height stay apart.
    const Rect character{80, 5, 30, 30}, stroke{40, 19, 12, 2}, piece{32, 19, 3, 1};
    const std::vector<JoinCase> cases = {
        {"a piece five columns before the stroke", {character, stroke, piece}, 2, 32, 51},
        {"pieces linked by a single pixel",
         {character, stroke, {28, 19, 3, 1}, {33, 19, 1, 1}},
         2,
         28,
         51},
        {"a piece five columns after the stroke",
         {character, {30, 19, 12, 2}, {47, 19, 3, 1}},
         2,
         30,
         49},
        {"a break of seven columns", {character, stroke, {30, 19, 3, 1}}, 3, 30, 32},
        {"a piece off the stroke's rows", {character, stroke, {32, 23, 3, 1}}, 3, 32, 34},
        {"a stroke over a sixth of the ink height high",
         {character, {40, 17, 12, 6}, piece},
         3,
         32,
         34},
        {"a piece two columns from a character",
         {character, {22, 5, 8, 30}, stroke, piece},
         4,
         22,
         29},
        {"stroke and piece wider than the ink height",
         {character, {40, 19, 25, 2}, piece},
         3,
         32,
         34},
    };
    ExpectJoined([](LineRecogState* st, int n) { JoinLoneStrokePieces(st, n, 120); }, cases, 120);
}

TEST(ResolveColumnRuns, ARightPartClassedAsAMarkRejoinsItsCharacter) {
    // The left part of 不 (26 columns, as tall as the line) is kept alone; the
    // right part, cut off by a light scan one column after it, is classed
    // ':' by the half-width check and would stand alone by its class. The
    // left part alone reads as a half-width letter (no character), the two
    // as a Chinese character: one glyph with the pair's result. It stays
    // apart where the left part alone reads better as a character (a narrow
    // one by its distance, not the 80 the probe gives it), where the two
    // read as a half-width character or as nothing, where the piece is no
    // larger than a mark, where the two pass the pitch or are no wider than
    // 2/3 of it, and where the glyph before it is shorter than a Chinese
    // character (a Latin letter). Serif ends high in the line rejoin their
    // character before rule 22 joins them to a high dot after them.
    const int letterF = AsciiClass('f');
    const Rect left = {330, 10, 26, 40}, piece = {357, 12, 6, 22}, next = {420, 10, 40, 40};
    const std::vector<Rect> runs = {left, piece, next};
    const std::vector<ScriptedClass> colon = {{357, ':'}};
    const std::vector<ScriptedProbe> letterThenCharacter = {{330, 355, 30, letterF},
                                                            {330, 362, 60, kSomeClass}};
    const std::vector<std::pair<int, int>> apart = {{330, 355}, {357, 362}, {420, 459}};
    const RuleCase cases[] = {
        {"23 the left part reads as a letter",
         runs,
         {{330, 362}, {420, 459}},
         letterThenCharacter,
         colon,
         'H',
         kSomeClass},
        {"22 serif ends high in the line before a high dot join their character first",
         {left, {357, 10, 6, 17}, {368, 12, 5, 10}, next},
         {{330, 362}, {368, 372}, {420, 459}},
         letterThenCharacter,
         colon,
         'H',
         kSomeClass},
        {"23 the left part reads better as a character",
         runs,
         apart,
         {{330, 355, 30, kOtherClass}, {330, 362, 60, kSomeClass}},
         colon},
        {"23 the two read as a half-width character",
         runs,
         apart,
         {{330, 355, 30, letterF}, {330, 362, 60, letterF}},
         colon},
        {"23 the two read as nothing",
         runs,
         apart,
         {{330, 355, 30, letterF}, {330, 362, 85, kSomeClass}},
         colon},
        {"23 a piece no larger than a mark",
         {left, {357, 30, 6, 12}, next},
         apart,
         letterThenCharacter,
         colon},
        {"23 the two pass the pitch",
         {{330, 10, 40, 40}, {371, 12, 6, 22}, next},
         {{330, 369}, {371, 376}, {420, 459}},
         {{330, 369, 30, letterF}, {330, 376, 60, kSomeClass}},
         {{371, ':'}}},
        {"23 a narrow glyph's Chinese reading (set to 80) weighs by its distance",
         {{330, 10, 20, 40}, {356, 12, 6, 22}, next},
         {{330, 349}, {356, 361}, {420, 459}},
         {{330, 349, 80, kOtherClass}, {330, 361, 60, kSomeClass}},
         {{356, ':'}}},
        {"23 the two are no wider than 2/3 of the pitch",
         {{330, 10, 20, 40}, {351, 12, 5, 22}, next},
         {{330, 349}, {351, 355}, {420, 459}},
         {{330, 349, 30, letterF}, {330, 355, 60, kSomeClass}},
         {{351, ':'}}},
        {"23 the glyph before is shorter than a character",
         {{330, 16, 26, 34}, {357, 18, 6, 22}, next},
         apart,
         letterThenCharacter,
         colon},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, ACutAtThePitchInTheBlankColumnsEndsWithTheRun) {
    // Rule 43 cuts run k at the pitch when that reads best (a narrow 自 whose
    // own probe the narrow-rectangle rule sets to 80). Where the cut column
    // lies in the blank columns before the next run, the glyph is run k's
    // ink, and the next run keeps its start; inside the next run the cut
    // stands as the rule says.
    const RuleCase cases[] = {
        {"43 the cut column lies before the next run",
         {{330, 10, 23, 40}, {372, 10, 40, 40}, {420, 10, 40, 40}},
         {{330, 352}, {372, 411}, {420, 459}},
         {{330, 352, 80, kSomeClass}, {330, 370, 24, kSomeClass}},
         {},
         'H',
         kSomeClass},
        {"43 the cut column lies in the next run",
         {{330, 10, 23, 40}, {360, 10, 52, 40}, {420, 10, 40, 40}},
         {{330, 370}, {371, 411}, {420, 459}},
         {{330, 352, 80, kSomeClass}, {330, 370, 24, kSomeClass}},
         {},
         'H',
         kSomeClass},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, ASixthPieceOfACharacterJoinsTheFive) {
    // 情 broken into six runs within the span of rule 7, which merges five at
    // most: the sixth, two columns on, joins the five when the six read
    // better. It stays apart when the six read worse or when it stands three
    // columns away.
    const std::vector<Rect> six =
        With(AlikeRuns(330, 5, 5, 7), {{365, 10, 6, 40}, {420, 10, 40, 40}});
    std::vector<Rect> farther = six;
    farther[5] = {366, 10, 5, 40};
    const RuleCase cases[] = {
        {"7 the six read better",
         six,
         {{330, 370}, {420, 459}},
         {{330, 362, 60, kSomeClass}, {330, 370, 40, kOtherClass}},
         {},
         'H',
         kOtherClass},
        {"7 the six read worse",
         six,
         {{330, 362}, {365, 370}, {420, 459}},
         {{330, 362, 40, kSomeClass}, {330, 370, 60, kOtherClass}},
         {},
         'H',
         kSomeClass},
        {"7 the sixth stands three columns away",
         farther,
         {{330, 362}, {366, 370}, {420, 459}},
         {{330, 362, 60, kSomeClass}, {330, 370, 40, kOtherClass}},
         {},
         'H',
         kSomeClass},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, ANarrowedCharacterLeavesTheNextOnesLeftStroke) {
    // 下 narrowed by a light scan (its top stroke lost its ends) and the left
    // stroke of the next character within the span rule 9 merges: the two
    // runs of 下 read as a Chinese character, but the probe scores a reading
    // at most 2/3 as wide as high 80. Where the stroke reads with the rest
    // of the next character no worse than that rest alone, the reading's
    // distance counts and the stroke goes on with the next character; where
    // it reads worse there, the three stay one glyph, as the rule says.
    const std::vector<Rect> runs = {
        {330, 10, 6, 40}, {338, 10, 6, 40}, {349, 10, 5, 30}, {356, 10, 37, 40}, {420, 10, 40, 40}};
    // 下 reads as a narrow character, and with the stroke as another; the
    // next character's rest alone scores `restAlone`, and with the stroke it
    // reads as class `withStroke`.
    auto reads = [](int restAlone, int withStroke) {
        return std::vector<ScriptedProbe>{{330, 343, 80, kSomeClass},
                                          {330, 353, 60, kOtherClass},
                                          {356, 392, restAlone, kBei},
                                          {349, 392, 30, withStroke}};
    };
    const std::vector<std::pair<int, int>> stays = {{330, 353}, {356, 392}, {420, 459}};
    const RuleCase cases[] = {
        {"9 the stroke starts the next character",
         runs,
         {{330, 343}, {349, 392}, {420, 459}},
         reads(40, kBei),
         {},
         'H',
         kSomeClass},
        {"9 the stroke reads worse with the next character",
         runs,
         stays,
         reads(25, kBei),
         {},
         'H',
         kOtherClass},
        {"9 the stroke with the next reads as a half-width character",
         runs,
         stays,
         reads(40, kFirstAsciiClass),
         {},
         'H',
         kOtherClass},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

TEST(ResolveColumnRuns, TheEndOfAThinnedLoneStrokeStaysAlone) {
    // A light scan thinned a 一 to its thick end (columns 330-335, rows 27-30
    // of an ink band 10-49) and single pixels on its rows before it; the next
    // character (two runs from column 344) reads with the end as a character
    // too, and rule 9 would join them. The end stays a glyph of its own. With
    // no trail before it, with ink off its rows there, or standing high in
    // the line, the rule joins them as written.
    const std::vector<Rect> next = {{344, 10, 12, 40}, {358, 12, 12, 20}, {420, 10, 40, 40}};
    const std::vector<Rect> trail = {{316, 30, 1, 1}, {319, 30, 2, 1}, {323, 30, 1, 1}};
    const Rect end{330, 27, 6, 4};
    const std::vector<ScriptedProbe> probes = {{330, 369, 40, kSomeClass},
                                               {344, 369, 30, kOtherClass}};
    const std::vector<std::pair<int, int>> joined = {{330, 369}, {420, 459}};
    const RuleCase cases[] = {
        {"the end with a trail",
         With(With({end}, trail), next),
         {{330, 335}, {344, 369}, {420, 459}},
         probes},
        {"no trail", With({end}, next), joined, probes},
        {"ink off the end's rows before it", With(With({end, {318, 15, 1, 1}}, trail), next),
         joined, probes},
        {"high in the line",
         With({{330, 12, 6, 4}, {316, 15, 1, 1}, {319, 15, 2, 1}, {323, 15, 1, 1}}, next), joined,
         probes},
    };
    for (const RuleCase& c : cases) ExpectResolved(c);
}

// A light scan cut the right end off a character (the hook of 冖 and the end
// of the long stroke of 字): a narrow piece one or two blank columns after the
// body joins it. The strip's ink is 40 rows high (rows 10-49); a run of it at
// columns 60-99 or later stands for the next character.
TEST(JoinCharacterEndPieces, ACutOffEndJoinsTheCharacterBeforeIt) {
    struct Case {
        const char* what;
        std::vector<Rect> rects;
        int runs;      // after the join
        int firstEnd;  // the last column of the first run
        int direction = 'H';
    };
    const Rect body = {20, 10, 27, 40}, next = {60, 10, 40, 40};
    const Case cases[] = {
        {"one blank column", {body, {48, 14, 5, 17}, next}, 2, 52},
        {"two blank columns", {body, {49, 14, 5, 17}, next}, 2, 53},
        {"three blank columns", {body, {50, 14, 5, 17}, next}, 3, 46},
        {"a piece reaching the lowest quarter", {body, {48, 30, 5, 16}, next}, 3, 46},
        {"a piece above the body's rows", {{20, 14, 27, 36}, {48, 10, 5, 17}, next}, 3, 46},
        {"a body shorter than 3/4 of the line", {{20, 25, 27, 25}, {48, 26, 5, 17}, next}, 3, 46},
        {"a piece as wide as a quarter of the line",
         {body, {48, 14, 10, 17}, {70, 10, 40, 40}},
         3,
         46},
        {"the two wider than the line",
         {{20, 10, 36, 40}, {57, 14, 5, 17}, {70, 10, 40, 40}},
         3,
         55},
        {"the next character within four columns",
         {body, {48, 14, 5, 17}, {57, 10, 40, 40}},
         3,
         46},
        {"a piece before a character", {{20, 14, 5, 17}, {26, 10, 27, 40}, next}, 3, 24},
        {"a vertical line", {body, {48, 14, 5, 17}, next}, 3, 46, 'V'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticStrip s(120, 60, c.rects, c.direction);
        const int n = s.Measure();
        LineRecogState& st = s.state();
        ASSERT_EQ(st.inkHeight, 40);
        JoinCharacterEndPieces(&st, n);
        EXPECT_EQ(FindStripRuns(&st, s.width()), c.runs);
        EXPECT_EQ(st.columnRuns.runEnd[0], c.firstEnd);
    }
}

}  // namespace
}  // namespace glyphcore
