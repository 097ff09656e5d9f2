// Half-width glyph check on rendered Latin glyphs and on built samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/segmentation_ops.h"
#include "kvtest/render.h"
#include "line_render.h"
#include "segment_fixture.h"

namespace glyphcore {
namespace {

using testing::SyntheticStrip;

// The half-width class of one character rendered at 12 pt in DejaVu Sans,
// judged on a line of the given direction and ink height.
// With rowsAbove, the glyph stands that many blank rows down its strip; with
// inkTop, the line's ink starts at that row instead of the glyph's top.
int ClassOf(char ch, int direction, int inkHeight, int rowsAbove = 0, int inkTop = -1) {
    testing::LineStyle style;
    style.fontPath = kvtest::latin_sans_font();
    const auto line = testing::RenderLine(std::string(1, ch), style);
    SyntheticStrip s(line.width, line.height + rowsAbove, {});
    const int bytes = (line.width + 7) / 8;
    for (int y = 0; y < line.height; ++y)
        for (int x = 0; x < line.width; ++x)
            s.Set(x, y + rowsAbove, (line.bits[y * bytes + x / 8] >> (7 - x % 8)) & 1);
    const int n = s.Measure();
    EXPECT_GE(n, 1) << ch;
    LineRecogState& st = s.state();
    st.inkHeight = inkHeight;
    if (inkTop >= 0) st.inkTop = inkTop;
    st.direction = direction;
    return ClassifyHalfWidthRun(&st, &BuiltinChineseModel(), 0, n - 1);
}

struct HalfWidthCase {
    const char* rule;
    char ch;
    int direction;
    int inkHeight;
    int expected;
};

TEST(ClassifyHalfWidthRun, RuleTable) {
    // Rendered glyphs are 26 to 46 pixels high; an ink height of 50 is that of
    // a 12 pt Chinese line.
    const HalfWidthCase cases[] = {
        {"3: a '2' with a clear left margin", '2', 'H', 50, '2'},
        {"8: 'r' is rejected on horizontal lines", 'r', 'H', 50, 0},
        {"8: ... and kept on vertical ones", 'r', 'V', 50, 'r'},
        {"20: 'k' is always rejected", 'k', 'H', 50, 0},
        {"21: an '8' with closed loops", '8', 'H', 50, '8'},
        {"25: 'f' is always rejected", 'f', 'H', 50, 0},
        {"27: 'J' is always rejected", 'J', 'H', 50, 0},
        {"early: ':' on a vertical line", ':', 'V', 50, 0},
        {"final: ':' on a horizontal line", ':', 'H', 50, ':'},
        {"final: ':' higher than three quarters of the line", ':', 'H', 30, 0},
        {"early: ';' on a vertical line", ';', 'V', 50, 0},
        {"early: '?' on a vertical line", '?', 'V', 50, 0},
        {"final: 'p' is never returned", 'p', 'H', 50, 0},
        {"final: '9' as high as half the line", '9', 'H', 50, '9'},
        {"final: '9' lower than half the line is ','", '9', 'H', 100, ','},
        {"final: '0' as high as half the line", '0', 'H', 50, '0'},
        {"final: '0' lower than half the line", '0', 'H', 100, 0},
        {"final: 'i' higher than two thirds of the line", 'i', 'H', 50, 0},
    };
    for (const HalfWidthCase& c : cases) {
        EXPECT_EQ(ClassOf(c.ch, c.direction, c.inkHeight), c.expected) << c.rule;
    }
}

// A character rendered at 12 pt in DejaVu Sans, sampled as the check samples
// a run, then judged with the extent, rows and ink height a case gives: the
// rules weigh the sample's profiles against those numbers.
struct Sampled {
    uint8_t sample[32 * 32];
};

// Copies a rendered line's packed pixels into a strip of its size.
template <class Line>
void CopyLine(const Line& line, SyntheticStrip* s) {
    const int bytes = (line.width + 7) / 8;
    for (int y = 0; y < line.height; ++y)
        for (int x = 0; x < line.width; ++x)
            s->Set(x, y, (line.bits[y * bytes + x / 8] >> (7 - x % 8)) & 1);
}

Sampled SampleOf(char ch) {
    testing::LineStyle style;
    style.fontPath = kvtest::latin_sans_font();
    const auto line = testing::RenderLine(std::string(1, ch), style);
    SyntheticStrip s(line.width, line.height, {});
    CopyLine(line, &s);
    const int n = s.Measure();
    s.state().inkHeight = 50;
    ClassifyHalfWidthRun(&s.state(), &BuiltinChineseModel(), 0, n - 1);
    Sampled out;
    std::copy_n(s.state().halfWidth.halfWidthSample, 32 * 32, out.sample);
    return out;
}

struct ExtentCase {
    const char* rule;
    char ch;
    int w, h, top, bottom, inkHeight;
    bool kept;  // the character's own label comes back, else anything but it
    int direction = 'H';
};

TEST(VerifyHalfWidthGlyph, ExtentRuleTable) {
    const ExtentCase cases[] = {
        {"2: '[' below 7w high is kept", '[', 6, 41, 5, 45, 50, true},
        {"2: '[' 7w high is rejected", '[', 6, 42, 5, 46, 50, false},
        {"4: 'e' 3w/2 high is kept", 'e', 20, 30, 20, 49, 50, true},
        {"4: 'e' higher than 3w/2 is rejected", 'e', 20, 31, 20, 49, 50, false},
        {"7: '9' 5w/4 high is kept", '9', 20, 25, 10, 35, 50, true},
        {"7: '9' lower than 5w/4 is rejected", '9', 20, 24, 10, 35, 50, false},
        {"final: '9' twice as high as wide", '9', 16, 32, 10, 42, 50, true},
        {"final: '9' higher than twice its width gives 0", '9', 15, 32, 10, 42, 50, false},
        {"13: 'a' below 3w/2 is kept", 'a', 20, 29, 20, 49, 50, true},
        {"13: 'a' 3w/2 high is rejected", 'a', 20, 30, 20, 49, 50, false},
        {"14: 'o' 3w/2 high is kept", 'o', 20, 30, 20, 49, 50, true},
        {"14: 'o' higher than 3w/2 is rejected", 'o', 20, 31, 20, 49, 50, false},
        {"22: 'm' below 3w/2 is kept", 'm', 20, 29, 20, 49, 50, true},
        {"22: 'm' 3w/2 high is rejected", 'm', 20, 30, 20, 49, 50, false},
        {"25: 'c' below 3w is kept", 'c', 10, 29, 20, 49, 50, true},
        {"25: 'c' 3w high is rejected", 'c', 10, 30, 20, 49, 50, false},
        {"31: '1' 3w high is kept", '1', 10, 30, 10, 40, 50, true},
        {"31: '1' lower than 3w is rejected", '1', 10, 29, 10, 40, 50, false},
        {"final: '[' half the line high", '[', 8, 25, 10, 35, 50, true},
        {"final: '[' lower than half the line gives 0", '[', 8, 24, 10, 34, 50, false},
        {"final: 'z' 4w high", 'z', 10, 40, 20, 49, 50, true},
        {"final: 'z' higher than 4w gives 0", 'z', 10, 41, 20, 49, 50, false},
        {"final: 'n' ending below 3/4 of the line", 'n', 20, 20, 18, 38, 50, true},
        {"final: 'n' ending at 3/4 of the line gives 0", 'n', 20, 20, 17, 37, 50, false},
        {"final: '/' half the line high", '/', 10, 25, 10, 35, 50, true},
        {"final: '/' lower than half the line gives 0", '/', 10, 24, 10, 34, 50, false},
        {"final: '/' as wide as high gives 0", '/', 30, 30, 10, 40, 50, false},
    };
    for (const ExtentCase& c : cases) {
        const Sampled s = SampleOf(c.ch);
        SyntheticStrip st(10, 10, {});
        const int got = VerifyHalfWidthGlyph(&st.state(), &BuiltinChineseModel(), s.sample, c.w,
                                             c.h, c.top, c.bottom, c.inkHeight, c.direction);
        if (c.kept) {
            EXPECT_EQ(got, c.ch) << c.rule;
        } else {
            EXPECT_NE(got, c.ch) << c.rule;
        }
    }
}

// The half-width class of a text rendered at pointSize in a face, as one run
// on a line whose ink height is nine tenths of the em.
int ClassOfText(const std::string& font, int face, const char* text, double pointSize) {
    testing::LineStyle style;
    style.fontPath = font;
    style.faceIndex = face;
    style.pointSize = pointSize;
    const auto line = testing::RenderLine(text, style);
    SyntheticStrip s(line.width, line.height, {});
    CopyLine(line, &s);
    const int n = s.Measure();
    EXPECT_GE(n, 1) << text;
    s.state().inkHeight = static_cast<int>(pointSize * 300 / 72 * 9 / 10);
    return ClassifyHalfWidthRun(&s.state(), &BuiltinChineseModel(), 0, n - 1);
}

TEST(ClassifyHalfWidthRun, ASevenIsABarAndOneStroke) {
    // 歹, alone or as the left part of 列, shows a 7's margins: a bar on top
    // and a stroke falling to the left. Its strokes cross many columns three
    // times, which no 7 does.
    const std::string droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
    const std::string notoSerif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    struct Case {
        std::string font;
        int face;
        const char* text;
        double pointSize;
        int expected;
    } const cases[] = {
        {kvtest::latin_sans_font(), 0, "7", 10.5, '7'},
        {kvtest::latin_serif_font(), 0, "7", 14, '7'},
        {kvtest::cjk_song_font(), 0, "7", 12, '7'},
        {droid, 0, "歹", 10.5, 0},
        {droid, 0, "歹", 12, 0},
        {notoSerif, 2, "歹", 14, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassOfText(c.font, c.face, c.text, c.pointSize), c.expected)
            << c.font << " " << c.pointSize << " pt";
    }
}

TEST(ClassifyHalfWidthRun, ACommaHangsInTheLowerHalf) {
    // The same comma down a 50-row line whose ink starts at a given row of
    // the strip: the lower half is counted from there, not from the strip's
    // top (the left dot of 心 is high in its line, below a margin).
    struct Case {
        const char* name;
        int rowsAbove, inkTop, expected;
    } const cases[] = {
        {"40 rows down the line", 40, 0, ','},
        {"at the top of the line", 0, 0, 0},
        {"in the upper half, below a 15-row margin", 20, 15, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassOf(',', 'H', 50, c.rowsAbove, c.inkTop), c.expected) << c.name;
}

TEST(ClassifyHalfWidthRun, ALetterBarStandsOnTheBaseline) {
    // The same letter at the foot of a 100-row line and at its top, where it
    // ends in the upper two thirds, as the left dot of 忄 cut off by a gap.
    constexpr int kLineHeight = 100;
    struct Case {
        const char* name;
        char ch;
        int rowsAbove;
        int expected;
    } const cases[] = {
        {"'l' on the baseline", 'l', 50, 'l'},
        {"'l' ending in the upper two thirds", 'l', 0, 0},
        {"'i' on the baseline", 'i', 50, 'i'},
        {"'i' ending in the upper two thirds", 'i', 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassOf(c.ch, 'H', kLineHeight, c.rowsAbove, 0), c.expected) << c.name;
    }
}

TEST(ClassifyHalfWidthRun, ABraceIsOneUnbrokenMark) {
    EXPECT_EQ(ClassOf('}', 'H', 50), '}');
    EXPECT_EQ(ClassOf('{', 'H', 50), '{');
    // The serif ends of two strokes cut off a character by a scan (the right
    // end of 工 at 10.5 pt): a blob at the top, one at the bottom and
    // nothing between. Their margins match a brace's.
    SyntheticStrip s(40, 50,
                     {{12, 11, 3, 1},
                      {11, 12, 5, 2},
                      {15, 40, 3, 1},
                      {13, 41, 6, 1},
                      {11, 42, 2, 1},
                      {14, 42, 5, 1}});
    ASSERT_EQ(s.Measure(), 1);
    s.state().inkHeight = 39;
    EXPECT_NE(ClassifyHalfWidthRun(&s.state(), &BuiltinChineseModel(), 0, 0), '}');
}

TEST(ClassifyHalfWidthRun, AGraveAccentIsShort) {
    // The left dot of 业 as a 9 pt scan left it, cut off its bottom stroke:
    // its margins match a grave accent's, but it is 14 rows high in a line
    // of 34. In a line three times its height it is one.
    const std::vector<testing::Rect> dot = {{43, 17, 1, 1}, {43, 18, 2, 2}, {44, 20, 2, 1},
                                            {44, 21, 3, 2}, {45, 23, 2, 1}, {45, 24, 3, 1},
                                            {46, 25, 2, 5}, {47, 30, 1, 1}};
    struct Case {
        const char* name;
        int inkHeight;
        int expected;
    } const cases[] = {
        {"a third of the line high", 42, '`'},
        {"higher than a third of the line", 34, 0},
    };
    for (const Case& c : cases) {
        SyntheticStrip s(60, 47, dot);
        ASSERT_EQ(s.Measure(), 1) << c.name;
        s.state().inkHeight = c.inkHeight;
        EXPECT_EQ(ClassifyHalfWidthRun(&s.state(), &BuiltinChineseModel(), 0, 0), c.expected)
            << c.name;
    }
}

TEST(ClassifyHalfWidthRun, TwoThinDashesAreNoColon) {
    // Two round dots one above the other are a colon; two dashes a row or
    // two high, the stroke ends of a character that a scan cut off, are not,
    // though their margins match the colon's as well.
    struct Case {
        const char* name;
        int dotW, dotH, pitch;  // the second mark starts pitch rows below the first
        int expected;
    } const cases[] = {
        {"square dots", 5, 5, 12, ':'},
        {"dashes two rows high", 8, 2, 8, 0},
        {"longer dashes further apart", 9, 2, 10, 0},
    };
    for (const Case& c : cases) {
        SyntheticStrip s(40, 50, {{10, 20, c.dotW, c.dotH}, {10, 20 + c.pitch, c.dotW, c.dotH}});
        ASSERT_EQ(s.Measure(), 1) << c.name;
        s.state().inkHeight = 41;
        EXPECT_EQ(ClassifyHalfWidthRun(&s.state(), &BuiltinChineseModel(), 0, 0), c.expected)
            << c.name;
    }
}

TEST(ClassifyHalfWidthRun, TooLowOrTooLargeRunsGetNoClass) {
    SyntheticStrip low(40, 20, {{5, 8, 10, 2}});
    low.Measure();
    low.state().inkHeight = 20;
    EXPECT_EQ(ClassifyHalfWidthRun(&low.state(), &BuiltinChineseModel(), 0, 0), 0);
    SyntheticStrip tall(40, 160, {{5, 5, 10, 140}});
    tall.Measure();
    EXPECT_EQ(ClassifyHalfWidthRun(&tall.state(), &BuiltinChineseModel(), 0, 0), 0);
}

TEST(VerifyHalfWidthGlyph, ABlankSampleMatchesNothing) {
    SyntheticStrip s(10, 10, {});
    uint8_t sample[32 * 32] = {};
    EXPECT_EQ(
        VerifyHalfWidthGlyph(&s.state(), &BuiltinChineseModel(), sample, 10, 20, 0, 19, 40, 'H'),
        0);
}

TEST(SortCandidateList, KeepsTenBestAndFoldsRepeatedIds) {
    int ids[14] = {5, 3, 3, 9, 1, 2, 4, 6, 7, 8, 10, 11, 12, -1};
    int dist[14] = {50, 40, 5, 10, 60, 61, 62, 63, 64, 65, 66, 67, 1, 0};
    const int n = SortCandidateList(ids, dist);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(ids[10], -1);
    const int expectIds[] = {12, 3, 9, 5, 1, 2, 4, 6, 7, 8};
    const int expectDist[] = {1, 5, 10, 50, 60, 61, 62, 63, 64, 65};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ids[i], expectIds[i]) << i;
        EXPECT_EQ(dist[i], expectDist[i]) << i;  // the repeated 3 took 9999 and fell out
    }
}

TEST(HalfWidthLabel, FollowsTheTemplateOrder) {
    const std::pair<int, int> labels[] = {{0, '0'},   {10, 'a'},  {36, 'I'}, {47, ':'}, {53, '/'},
                                          {54, 0x60}, {55, 0x27}, {62, '1'}, {63, '5'}, {66, '}'}};
    for (const auto& [index, label] : labels) EXPECT_EQ(HalfWidthLabel(index), label) << index;
}

TEST(VerifyHalfWidthGlyph, ASemicolonHangsToTheBaseline) {
    // A semicolon's tail reaches the lower third of the line's ink; the same
    // shape ending in the upper two thirds is a dot and a stroke of a
    // character (the right part of 不 on a light 9 pt scan), not a mark.
    const Sampled s = SampleOf(';');
    struct Case {
        const char* name;
        int top, bottom;
        int expected;
    } const cases[] = {
        {"ending in the lowest third", 20, 44, ';'},
        {"ending just below two thirds", 9, 33, ';'},
        {"ending at two thirds", 8, 32, 0},
        {"ending high in the line", 0, 24, 0},
    };
    for (const Case& c : cases) {
        SyntheticStrip st(10, 10, {});
        EXPECT_EQ(VerifyHalfWidthGlyph(&st.state(), &BuiltinChineseModel(), s.sample, 9,
                                       c.bottom - c.top + 1, c.top, c.bottom, 50, 'H'),
                  c.expected)
            << c.name;
    }
}

TEST(VerifyHalfWidthGlyph, ALetterStandsOnTheBaseline) {
    // Latin letters end near the foot of a Chinese line's ink band. An 'i' or
    // 'l' shape that ends in the upper three quarters of it is a stroke of a
    // character (the left side of 口 in 中 on a light 9 pt scan reads 'i').
    struct Case {
        const char* name;
        char ch;
        int top, bottom;
        int expected;
    } const cases[] = {
        {"'i' ending in the lowest quarter", 'i', 15, 44, 'i'},
        {"'i' ending just below three quarters", 'i', 8, 37, 'i'},
        {"'i' ending at three quarters", 'i', 7, 36, 0},
        {"'l' ending just below three quarters", 'l', 8, 37, 'l'},
        {"'l' ending at three quarters", 'l', 7, 36, 0},
    };
    for (const Case& c : cases) {
        const Sampled sample = SampleOf(c.ch);
        SyntheticStrip st(10, 10, {});
        EXPECT_EQ(VerifyHalfWidthGlyph(&st.state(), &BuiltinChineseModel(), sample.sample, 4,
                                       c.bottom - c.top + 1, c.top, c.bottom, 50, 'H'),
                  c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace glyphcore
