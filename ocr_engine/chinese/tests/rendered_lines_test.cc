// Segmentation and recognition of rendered 300-dpi Chinese lines in faces
// that the model never saw: Noto Serif CJK SC (Song) and Droid Sans Fallback
// (Hei).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "chinese_classes.h"
#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/records.h"
#include "glyphcore_chinese/segmentation.h"
#include "line_render.h"
#include "line_texts.h"

namespace glyphcore {
namespace {

constexpr char kSongFont[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
constexpr int kSongFace = 2;  // Noto Serif CJK SC
constexpr char kHeiFont[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
// AR PL UKai TW: a Kai face that sets the comma and full stop in the middle
// of their cell.
constexpr char kKaiFont[] = "/usr/share/fonts/truetype/arphic/ukai.ttc";
constexpr int kKaiTwFace = 2;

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

TEST(RenderedLines, ACharacterWhoseLeftPartLooksLikeASevenStaysWhole) {
    // 列 in the Hei face: 歹 and 刂 two columns apart; 歹 alone is no '7'.
    for (double pt : {10.5, 14.0}) {
        const Segmented s = Segment("文件列表", Style(kHeiFont, 0, pt));
        EXPECT_TRUE(MatchesTruth(s, pt)) << pt << " pt";
    }
}

TEST(RenderedLines, TheLeftDotOfAHeartRadicalStaysWithItsCharacter) {
    // 懒 in the Hei face: the left dot of 忄 stands two columns apart, high in
    // the line; it is no 'l' or 'i'.
    const Segmented s = Segment("可以懒惰地", Style(kHeiFont, 0, 10.5));
    EXPECT_TRUE(MatchesTruth(s, 10.5));
}

TEST(RenderedLines, TheBoxOfDeIsNoNine) {
    // 的 in the Hei face at 9 pt, scanned light: 白 stands apart from 勺, a
    // loop over a stem like a '9' but two and a half times as high as wide.
    auto st = Style(kHeiFont, 0, 9);
    st.blur = true;
    st.threshold = 126;
    st.noise = 30;
    st.seed = 7;
    const Segmented s = Segment("我们的书和他的笔", st);
    EXPECT_TRUE(MatchesTruth(s, 9));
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

// A column of characters as a page holds vertical text: each character's ink
// (from a horizontal rendering) stacked downward with a gap between them,
// then turned into the strip the vertical line loop hands over (a quarter
// turn counter-clockwise, so the page rows run along the strip's columns).
struct VerticalStrip {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
    std::vector<std::pair<int, int>> truth;  // each character's strip columns

    // The strip from the 1-bit page of pageWidth x pageRows.
    void TurnPage(const std::vector<uint8_t>& page, int pageWidth, int pageRows) {
        width = pageRows;
        height = pageWidth;
        bits.assign(static_cast<size_t>((pageRows + 7) / 8) * pageWidth, 0);
        CopyBitRectCcw(page.data(), pageWidth, 0, 0, pageWidth - 1, pageRows - 1, bits.data());
    }

    // The state and glyph count as the line driver segments the column.
    std::pair<std::unique_ptr<LineRecogState>, int> Segment() {
        auto state = std::make_unique<LineRecogState>();
        InitLineRecogState(state.get(), 0);
        const int n = SegmentChineseLine(bits.data(), height, &BuiltinChineseModel(), width, 'V',
                                         state.get());
        return {std::move(state), n};
    }
};

VerticalStrip StackVertically(const testing::RenderedLine& line, int gap) {
    constexpr int kMargin = 6;
    int inkWidth = 0, pageRows = kMargin;
    for (const auto& c : line.chars) {
        inkWidth = std::max(inkWidth, c.right - c.left + 1);
        pageRows += c.bottom - c.top + 1 + gap;
    }
    const int pageWidth = inkWidth + 2 * kMargin, pageBytes = (pageWidth + 7) / 8;
    std::vector<uint8_t> page(static_cast<size_t>(pageBytes) * pageRows, 0);
    const int lineBytes = (line.width + 7) / 8;
    VerticalStrip out;
    int y0 = kMargin;
    for (const auto& c : line.chars) {
        const int x0 = kMargin + (inkWidth - (c.right - c.left + 1)) / 2;
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x) {
                if (!((line.bits[y * lineBytes + x / 8] >> (7 - x % 8)) & 1)) continue;
                const int px = x0 + x - c.left, py = y0 + y - c.top;
                page[py * pageBytes + px / 8] |= 0x80 >> (px % 8);
            }
        out.truth.emplace_back(y0, y0 + c.bottom - c.top);
        y0 += c.bottom - c.top + 1 + gap;
    }
    out.TurnPage(page, pageWidth, pageRows);
    return out;
}

TEST(RenderedLines, AVerticalColumnSegmentsToItsCharactersAndReadsUpright) {
    const char kText[] = "我们在北京看见了许多人";
    const int expected[] = {2869, 1824, 3441, 110, 1324, 1429, 1218, 1640, 3084, 627, 2298};
    for (double pt : {10.5, 12.0}) {
        const auto line = testing::RenderLine(kText, Style(kSongFont, kSongFace, pt));
        VerticalStrip strip = StackVertically(line, static_cast<int>(pt * 300 / 72 / 6));
        const auto [state, n] = strip.Segment();
        ASSERT_EQ(n, 11) << pt;
        const int tolerance = std::max(2, static_cast<int>(pt * 300 / 72 / 10));
        int right = 0;
        for (int i = 0; i < n; ++i) {
            const GlyphRecord& g = state->glyphs[i];
            EXPECT_NEAR(g.left, strip.truth[i].first, tolerance) << pt << " glyph " << i;
            EXPECT_NEAR(g.left + g.width - 1, strip.truth[i].second, tolerance)
                << pt << " glyph " << i;
            EXPECT_EQ(g.shapeFlags & 0x80, 0x80);
            right += g.candidates[0] == expected[i];
        }
        EXPECT_GE(right, 10) << pt;
    }
}

// A column as a vertical page sets it: each character upright in its cell
// (its advance, the line's ink rows), the cells an em apart, punctuation in
// its horizontal form where the em box has it, turned as above. A comma then
// ends its cell, its last columns beside the head of the next character.
// The characters at `turned` are set turned a quarter clockwise in their
// cell, as a face without vertical forms has its brackets drawn.
VerticalStrip StackCells(const testing::RenderedLine& line, int margin, int em,
                         const std::vector<int>& turned = {}) {
    constexpr int kMargin = 6;
    const int inkRows = line.height - 2 * margin;
    int cellWidth = 0;
    for (const auto& c : line.chars) cellWidth = std::max(cellWidth, c.cellRight - c.cellLeft + 1);
    const int pageWidth = cellWidth + 2 * kMargin, pageBytes = (pageWidth + 7) / 8;
    const int pageRows = 2 * kMargin + static_cast<int>(line.chars.size() - 1) * em + inkRows;
    std::vector<uint8_t> page(static_cast<size_t>(pageBytes) * pageRows, 0);
    const int lineBytes = (line.width + 7) / 8;
    VerticalStrip out;
    int y0 = kMargin;
    for (size_t i = 0; i < line.chars.size(); ++i) {
        const auto& c = line.chars[i];
        const bool turn =
            std::find(turned.begin(), turned.end(), static_cast<int>(i)) != turned.end();
        int top = pageRows, bottom = -1;
        for (int y = margin; y < margin + inkRows; ++y)
            for (int x = std::max(c.cellLeft, 0); x <= c.cellRight && x < line.width; ++x) {
                if (!((line.bits[y * lineBytes + x / 8] >> (7 - x % 8)) & 1)) continue;
                // Turned clockwise: the cell's rows become page columns from
                // the right, its columns page rows.
                const int px = turn ? kMargin + std::min(margin + inkRows - 1 - y, cellWidth - 1)
                                    : kMargin + x - c.cellLeft;
                const int py = turn ? y0 + x - c.cellLeft : y0 + y - margin;
                if (py >= pageRows) continue;
                page[py * pageBytes + px / 8] |= 0x80 >> (px % 8);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
        if (turn) {
            out.truth.emplace_back(top, bottom);
        } else {
            out.truth.emplace_back(y0 + c.top - margin, y0 + c.bottom - margin);
        }
        y0 += em;
    }
    out.TurnPage(page, pageWidth, pageRows);
    return out;
}

// A line of text in one face of a font.
struct FaceText {
    const char* font;
    int face;
    const char* text;
};

// The line set at 12 pt in a column of 50-row cells (12 pt at 300 dpi), and
// the glyphs the line driver segments it into.
struct Column {
    testing::RenderedLine line;
    VerticalStrip strip;
    std::unique_ptr<LineRecogState> state;
    int count = 0;
};

Column SegmentColumn(const FaceText& c) {
    const testing::LineStyle style = Style(c.font, c.face, 12);
    Column col;
    col.line = testing::RenderLine(c.text, style);
    col.strip = StackCells(col.line, style.margin, 50);
    std::tie(col.state, col.count) = col.strip.Segment();
    return col;
}

// A comma or full stop in a column is a glyph of its own and reads as the
// mark, both where a Song or Hei face sets it (ending its cell) and where a
// Kai face does (in the middle of its cell).
TEST(RenderedLines, ACommaEndingItsCellInAColumnIsAGlyphOfItsOwn) {
    constexpr int kWideComma = 9727, kNarrowComma = 9589, kFullStopClass = 9720;
    const FaceText cases[] = {
        {kSongFont, kSongFace, "起床，然后去学校"},  // the comma ends its cell
        {kSongFont, kSongFace, "读书，也喜欢画画"},
        {kHeiFont, 0, "复杂，需要大家共"},
        {kHeiFont, 0, "美丽。孩子们在操"},
        {kKaiFont, kKaiTwFace, "复杂，需要大家共"},  // the mark in the middle of its cell
        {kKaiFont, kKaiTwFace, "美丽。孩子们在操"},
    };
    for (const FaceText& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [line, strip, state, n] = SegmentColumn(c);
        EXPECT_EQ(n, static_cast<int>(line.chars.size()));
        for (int i = 0; i < std::min(n, static_cast<int>(line.chars.size())); ++i) {
            const GlyphRecord& g = state->glyphs[i];
            EXPECT_NEAR(g.left, strip.truth[i].first, 2) << "glyph " << i;
            EXPECT_NEAR(g.left + g.width - 1, strip.truth[i].second, 2) << "glyph " << i;
            const int id = testing::ChineseClassOf(line.chars[i].ch);
            if (id >= 0) {
                EXPECT_EQ(g.candidates[0], id) << "glyph " << i;
            } else if (line.chars[i].ch == U'\uFF0C') {
                // The half-width comma is widened when the result is written.
                EXPECT_TRUE(g.candidates[0] == kWideComma || g.candidates[0] == kNarrowComma)
                    << "glyph " << i << " reads " << g.candidates[0];
            } else {
                EXPECT_EQ(g.candidates[0], kFullStopClass) << "glyph " << i;
            }
        }
    }
}

// Vertical text sets brackets turned a quarter clockwise (U+FE35/FE36,
// U+FE41/FE42, drawn where the face's vertical forms put them in the cell);
// they read as the upright brackets, whatever the face.
TEST(RenderedLines, TurnedBracketsInAColumnReadAsTheirBrackets) {
    constexpr int kParenL = 9585, kParenR = 9586, kCornerL = 9760, kCornerR = 9761;
    constexpr int kTitleL = 9690, kTitleR = 9691;
    constexpr char kUMingFont[] = "/usr/share/fonts/truetype/arphic/uming.ttc";
    struct Case {
        const char* font;
        int face;
        const char* text;
        double pt = 12;
        // Scan-like when set: blurred and noisy, ink from this grey level
        // (a dark scan's thicker strokes), the outline emboldened (1/64 px).
        int threshold = 0;
        int embolden = 0;
        std::vector<int> turned = {};  // brackets the face lacks, drawn turned
    } cases[] = {
        {kSongFont, kSongFace, "问\uFE13\uFE41你们读过\uFE42我们"},
        {kSongFont, kSongFace, "工厂\uFE35北区\uFE36今年"},
        {kHeiFont, 0, "\uFE41春眠不觉晓\uFE42是一句"},
        {kHeiFont, 0, "工厂\uFE35北区\uFE36今年"},
        {kSongFont, kSongFace, "读过\uFE3D红楼梦\uFE3E吗"},
        // Thickened, the chevrons of a title mark fill into one wedge.
        {kHeiFont, 0, "读过\uFE3D红楼梦\uFE3E吗", 10.5, 90, 64},
        // A hook half as long as the bar, clean and thickened by the scan.
        {kUMingFont, 0, "看书。「春眠不觉晓」是", 10.5, 0, 0, {3, 9}},
        {kUMingFont, 0, "看书。「春眠不觉晓」是", 10.5, 90, 0, {3, 9}},
        // 定 in Hei: its roof (a dot over a bar with ends turned down) is
        // neither an arc nor a chevron.
        {kHeiFont, 0, "政府决定增加", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::LineStyle style = Style(c.font, c.face, c.pt);
        if (c.threshold != 0) {
            style.blur = true;
            style.noise = 16;
            style.threshold = c.threshold;
            style.emboldenQ6 = c.embolden;
        }
        const auto line = testing::RenderLine(c.text, style);
        VerticalStrip strip =
            StackCells(line, style.margin, static_cast<int>(c.pt * 300 / 72 + 0.5), c.turned);
        const auto [state, n] = strip.Segment();
        ASSERT_EQ(n, static_cast<int>(line.chars.size()));
        for (int i = 0; i < n; ++i) {
            const char32_t ch = line.chars[i].ch;
            const int want = ch == U'\uFE35'                  ? kParenL
                             : ch == U'\uFE36'                ? kParenR
                             : ch == U'\uFE41' || ch == U'「' ? kCornerL
                             : ch == U'\uFE42' || ch == U'」' ? kCornerR
                             : ch == U'\uFE3D'                ? kTitleL
                             : ch == U'\uFE3E'                ? kTitleR
                                                              : testing::ChineseClassOf(ch);
            if (want >= 0) {
                EXPECT_EQ(state->glyphs[i].candidates[0], want) << "glyph " << i;
            }
        }
    }
}

// A character whose parts stand one over the other with white between them
// (口 over 贝 in 员, 日 over 疋 in 是) is one glyph in a column, however the
// blank rows between its parts cut the column.
TEST(RenderedLines, ACharacterOfTwoStackedPartsIsOneGlyphInAColumn) {
    constexpr char kWenKai[] = "/usr/share/fonts/truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf";
    const FaceText cases[] = {
        {kSongFont, kSongFace, "运动员们在比赛中"}, {kSongFont, kSongFace, "这家公司的产品质量好"},
        {kWenKai, 0, "这座桥是去年建成的"},         {kWenKai, 0, "的工作人员热情地接"},
        {kSongFont, kSongFace, "决定明年继续加强"},
    };
    for (const FaceText& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [line, strip, state, n] = SegmentColumn(c);
        ASSERT_EQ(n, static_cast<int>(line.chars.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(state->glyphs[i].candidates[0], testing::ChineseClassOf(line.chars[i].ch))
                << "glyph " << i;
    }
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
