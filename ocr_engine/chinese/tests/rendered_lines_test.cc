// Segmentation and recognition of rendered 300-dpi Chinese lines in faces
// that the model never saw: Noto Serif CJK SC (Song) and Droid Sans Fallback
// (Hei).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/segmentation.h"
#include "line_render.h"
#include "line_texts.h"

namespace glyphcore {
namespace {

constexpr char kSongFont[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
constexpr int kSongFace = 2;  // Noto Serif CJK SC
constexpr char kHeiFont[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

struct Segmented {
    std::unique_ptr<LineRecogState> state = std::make_unique<LineRecogState>();
    testing::RenderedLine line;
    int count = 0;
};

Segmented Segment(const std::string& text, testing::LineStyle style, int direction = 'H') {
    Segmented out;
    out.line = testing::RenderLine(text, style);
    InitLineRecogState(out.state.get(), 0);
    out.count = SegmentChineseLine(out.line.bits.data(), out.line.height, &BuiltinChineseModel(),
                                   out.line.width, direction, out.state.get());
    return out;
}

// True when every character got one glyph whose columns match its ink box
// within a tenth of the em.
bool MatchesTruth(const Segmented& s, double pointSize) {
    const auto& truth = s.line.chars;
    if (s.count != static_cast<int>(truth.size())) return false;
    const int tolerance = std::max(2, static_cast<int>(pointSize * 300 / 72 / 10));
    for (int i = 0; i < s.count; ++i) {
        const GlyphRecord& g = s.state->glyphs[i];
        if (std::abs(g.left - truth[i].left) > tolerance ||
            std::abs(g.left + g.width - 1 - truth[i].right) > tolerance) {
            return false;
        }
    }
    return true;
}

testing::LineStyle Style(const char* font, int face, double pt) {
    testing::LineStyle st;
    st.fontPath = font;
    st.faceIndex = face;
    st.pointSize = pt;
    return st;
}

double SegmentationRate(const char* font, int face) {
    int good = 0, total = 0;
    for (double pt : {9.0, 12.0, 14.0}) {
        for (const char* text : testdata::kLineTexts) {
            good += MatchesTruth(Segment(text, Style(font, face, pt)), pt);
            ++total;
        }
    }
    return 100.0 * good / total;
}

TEST(RenderedLines, CleanSongLinesSegmentToTheTrueBoxes) {
    EXPECT_GE(SegmentationRate(kSongFont, kSongFace), 99.0);
}

TEST(RenderedLines, CleanHeiLinesSegmentToTheTrueBoxes) {
    EXPECT_GE(SegmentationRate(kHeiFont, 0), 97.0);
}

TEST(RenderedLines, TwoRunCharactersMergeIntoOneGlyph) {
    for (const char* text : {"北京", "四川", "我们在北京川流不息的街道上"}) {
        const Segmented s = Segment(text, Style(kSongFont, kSongFace, 12));
        EXPECT_TRUE(MatchesTruth(s, 12)) << text;
    }
    const Segmented s = Segment("北京", Style(kSongFont, kSongFace, 12));
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.state->glyphs[0].shapeFlags & 3, 2);   // made of two whole runs
    EXPECT_EQ(s.state->glyphs[0].candidates[0], 110);  // 北
}

TEST(RenderedLines, ALongDashBecomesTwoGlyphs) {
    const Segmented s = Segment("他说——好", Style(kHeiFont, 0, 12));
    ASSERT_EQ(s.count, 5);
    EXPECT_TRUE(MatchesTruth(s, 12));
}

TEST(RenderedLines, AnUnderlinedLineSplitsIntoCharacters) {
    auto st = Style(kSongFont, kSongFace, 12);
    st.underline = true;
    const Segmented s = Segment("我们在北京看见了许多人", st);
    EXPECT_EQ(s.count, 11);
    EXPECT_TRUE(MatchesTruth(s, 12));
}

TEST(RenderedLines, A15DegreeItalicLineIsDetectedAndSheared) {
    auto st = Style(kSongFont, kSongFace, 12);
    st.slantDegrees = 15;
    const Segmented s = Segment("我们在北京看见了许多人", st);
    EXPECT_EQ(s.state->slantFlags, 2 * 4);
    EXPECT_EQ(s.count, 11);
    for (int i = 0; i < s.count; ++i) EXPECT_EQ(s.state->glyphs[i].shapeFlags & 0x1C, 8) << i;
    const Segmented upright = Segment("我们在北京看见了许多人", Style(kSongFont, kSongFace, 12));
    EXPECT_EQ(upright.state->slantFlags, 0);
}

TEST(RenderedLines, VerticalLinesCarryTheFlagAndNoSlant) {
    const Segmented s = Segment("我们在北京", Style(kSongFont, kSongFace, 12), 'V');
    ASSERT_GT(s.count, 0);
    EXPECT_EQ(s.state->slantFlags, 0);
    for (int i = 0; i < s.count; ++i) EXPECT_EQ(s.state->glyphs[i].shapeFlags & 0x80, 0x80);
}

TEST(RenderedLines, RecognisesCleanSongText) {
    const Segmented s = Segment("我们在北京看见了许多人", Style(kSongFont, kSongFace, 12));
    const int expected[] = {2869, 1824, 3441, 110, 1324, 1429, 1218, 1640, 3084, 627, 2298};
    ASSERT_EQ(s.count, 11);
    int right = 0;
    for (int i = 0; i < 11; ++i) right += s.state->glyphs[i].candidates[0] == expected[i];
    EXPECT_GE(right, 10);
}

}  // namespace
}  // namespace glyphcore
