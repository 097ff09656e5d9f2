// Result writers, the block driver's strips and loops, and the fixed-text
// substitution.
#include "result_writers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "chinese_driver.h"
#include "engine.h"
#include "orientation.h"

namespace glyphcore {
namespace {

OcrLine MakeLine(const std::vector<uint16_t>& codes, int boxes) {
    OcrLine line{};
    line.text = static_cast<uint16_t*>(std::calloc(codes.size() + 1, sizeof(uint16_t)));
    line.scores = static_cast<uint16_t*>(std::calloc(codes.size() + 1, sizeof(uint16_t)));
    std::memcpy(line.text, codes.data(), codes.size() * sizeof(uint16_t));
    line.boxes = static_cast<OcrCharBox*>(std::calloc(boxes, sizeof(OcrCharBox)));
    line.boxCount = boxes;
    return line;
}

std::vector<uint16_t> Codes(const char* s) { return std::vector<uint16_t>(s, s + std::strlen(s)); }

TEST(SubstituteFixedText, OnlyOneLineOfSixBoxesInOneBlock) {
    struct Case {
        int tasks, lines, boxes;
        const char* text;
        const char* want;
    } cases[] = {
        {1, 1, 6, "DNDNDN", "TZ4063"}, {1, 1, 7, "DNDNDNX", "DNDNDNX"},
        {2, 1, 6, "DNDNDN", "DNDNDN"}, {1, 2, 6, "DNDNDN", "DNDNDN"},
        {1, 1, 6, "DNDNDX", "DNDNDX"},
    };
    for (const Case& c : cases) {
        std::vector<BlockTask> tasks(c.tasks);
        for (BlockTask& t : tasks) {
            t.lineCount = c.lines;
            t.lines = static_cast<OcrLine*>(std::calloc(c.lines, sizeof(OcrLine)));
            for (int l = 0; l < c.lines; ++l) t.lines[l] = MakeLine(Codes(c.text), c.boxes);
        }
        SubstituteFixedText(c.tasks, tasks.data());
        EXPECT_EQ(std::vector<uint16_t>(tasks[0].lines[0].text,
                                        tasks[0].lines[0].text + std::strlen(c.want)),
                  Codes(c.want));
        for (BlockTask& t : tasks) FreeTaskLines(&t);
    }
}

TEST(BuildLatinLine, SpacesShareTheGapBeforeAWord) {
    LatinGlyph g{};
    g.count = 1;
    g.codes[0] = 'a';
    g.scores[0] = 7;
    g.left = 40;
    g.right = 49;
    LatinWord w{};
    w.glyphCount = 1;
    w.glyphs = &g;
    w.spacesBefore = 2;
    w.left = 40;
    w.right = 49;
    w.top = 5;
    w.bottom = 20;
    LatinLine line{};
    line.words = &w;
    line.left = 19;
    OcrLine out{};
    ASSERT_TRUE(BuildLatinLine(line, &out));
    ASSERT_EQ(out.boxCount, 3);
    EXPECT_EQ(out.text[0], ' ');
    EXPECT_EQ(out.text[2], 'a');
    EXPECT_EQ(out.scores[2], 7);
    EXPECT_EQ(out.text[3], 0);
    EXPECT_EQ(out.boxes[0].left, 20);
    EXPECT_EQ(out.boxes[0].right, 29);
    EXPECT_EQ(out.boxes[1].left, 30);
    EXPECT_EQ(out.boxes[1].right, 39);
    BlockTask t;
    t.lines = static_cast<OcrLine*>(std::calloc(1, sizeof(OcrLine)));
    t.lines[0] = out;
    t.lineCount = 1;
    FreeTaskLines(&t);
}

TEST(BuildLatinLine, AVeryLongWordStopsAtTheLineBuffer) {
    // One word of 700 glyphs, each of which reads as three spaces.
    std::vector<LatinGlyph> glyphs(700);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].count = -2;
        if (i + 1 < glyphs.size()) glyphs[i].next = &glyphs[i + 1];
    }
    LatinWord w{};
    w.glyphs = glyphs.data();
    w.glyphCount = 700;
    LatinLine line{};
    line.words = &w;
    OcrLine out{};
    ASSERT_TRUE(BuildLatinLine(line, &out));
    int n = 0;
    while (out.text[n] != 0) ++n;
    EXPECT_EQ(n, kLineBufferChars);
    EXPECT_EQ(out.boxCount, 700);
    std::free(out.text);
    std::free(out.scores);
    std::free(out.boxes);
}

TEST(WriteLatinResults, AnswersNoRecogniserWithoutALatinState) {
    std::vector<uint8_t> image(4 * 32, 0);
    BlockTask task;
    task.right = 31;
    task.bottom = 31;
    EXPECT_EQ(WriteLatinResults(&task, nullptr, image.data(), 32, 32, 1), OCR_ERR_NO_RECOGNISER);
    EXPECT_EQ(task.lines, nullptr);
    EXPECT_EQ(WriteLatinResults(&task, nullptr, image.data(), 5, 32, 1), OCR_ERR_IMAGE);
    EXPECT_EQ(WriteLatinResults(&task, nullptr, nullptr, 32, 32, 1), OCR_ERR_ARGUMENT);
    EXPECT_EQ(WriteChineseResults(image.data(), 32, 32, nullptr, &task, 0, 1), OCR_ERR_ARGUMENT);
}

// A 64 x 40 page with a solid bar from row 10 to 29 over columns 8..55.
std::vector<uint8_t> BarPage() {
    std::vector<uint8_t> page(8 * 40, 0);
    for (int y = 10; y <= 29; ++y)
        for (int x = 8; x <= 55; ++x) page[y * 8 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return page;
}

// A line of box `box` and the stretches `segments`.
TextLine Line(SegmentBox box, std::vector<SegmentBox> segments) {
    TextLine line;
    line.left = box.left;
    line.top = box.top;
    line.right = box.right;
    line.bottom = box.bottom;
    for (const SegmentBox& s : segments) line.segments[line.segmentCount++] = s;
    return line;
}

// The strip ExtractLineStrip cuts from BarPage for one segment of the line
// box (l, t)..(r, b), and its box in page coordinates.
struct LineStrip {
    uint8_t* bits = nullptr;
    int box[4] = {};
    LineStrip(const std::vector<uint8_t>& page, SegmentBox segment, int l, int t, int r, int b) {
        ExtractLineStrip(&segment, 1, page.data(), 64, 40, l, t, r, b, &bits, box);
    }
    ~LineStrip() { std::free(bits); }
    LineStrip(const LineStrip&) = delete;
    LineStrip& operator=(const LineStrip&) = delete;
    bool Ink(int x, int y) const {
        const int bytes = (box[2] + 8) / 8 - box[0] / 8;
        const int sx = x - box[0], sy = y - box[1];
        return (bits[sy * bytes + sx / 8] >> (7 - sx % 8)) & 1;
    }
};

TEST(ExtractLineStrip, StrokesContinueOneTenthAndSegmentsAreClipped) {
    const auto page = BarPage();
    // Line box rows 15..24 (m = 1): the bar continues one row above and below.
    const LineStrip s(page, {20, 15, 40, 24}, 20, 15, 40, 24);
    ASSERT_NE(s.bits, nullptr);
    EXPECT_EQ(s.box[0], 16);
    EXPECT_EQ(s.box[1], 14);
    EXPECT_EQ(s.box[3], 25);
    EXPECT_TRUE(s.Ink(20, 14));
    EXPECT_TRUE(s.Ink(40, 25));
    EXPECT_FALSE(s.Ink(19, 20));  // left of the segment, same byte
    // A segment reaching past the strip and the page is clipped, not copied out of bounds.
    const LineStrip wild(page, {-30, -5, 500, 300}, 8, 15, 40, 24);
    ASSERT_NE(wild.bits, nullptr);
    EXPECT_TRUE(wild.Ink(8, 15));
}

// A stroke leaving a segment that lies inside its line box continues a tenth
// of the line height beyond the segment, not on to the strip's edge.
TEST(ExtractLineStrip, StrokesContinueOneTenthBeyondTheirSegment) {
    const auto page = BarPage();
    // Line box rows 10..29 (m = 2); the segment rows 14..25 of the bar.
    const LineStrip s(page, {20, 14, 40, 25}, 20, 10, 40, 29);
    ASSERT_NE(s.bits, nullptr);
    for (int y = 8; y <= 31; ++y) EXPECT_EQ(s.Ink(30, y), y >= 12 && y <= 27) << "row " << y;
}

TEST(ExtractLineStrip, TopLineHasNoMarginAboveAndThinLinesNone) {
    const auto page = BarPage();
    struct Case {
        SegmentBox line;  // the segment, the whole line box
        int top, bottom;  // of the strip
    };
    const Case cases[] = {{{8, 0, 55, 29}, 0, 32}, {{8, 12, 55, 20}, 12, 20}};
    for (const Case& c : cases) {
        const auto& l = c.line;
        const LineStrip s(page, l, l.left, l.top, l.right, l.bottom);
        EXPECT_EQ(s.box[1], c.top) << l.top << ".." << l.bottom;
        EXPECT_EQ(s.box[3], c.bottom) << l.top << ".." << l.bottom;
    }
}

TEST(ExtractVerticalStrip, TurnsTheColumnAndClearsOutsideSegments) {
    // A column box x 8..23, y 0..39 with one segment rows 10..29, columns 8..15.
    const auto page = BarPage();
    TextLine line = Line({8, 0, 23, 39}, {{8, 10, 15, 29}});
    uint8_t* strip = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(ExtractVerticalStrip(&line, page.data(), 64, &strip, &w, &h), 0);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 16);
    const int bytes = (w + 7) / 8;
    auto ink = [&](int col, int row) {
        return (strip[row * bytes + col / 8] >> (7 - col % 8)) & 1;
    };
    EXPECT_TRUE(ink(10, 23 - 8));    // page (8, 10): strip row r - x, column y - t
    EXPECT_FALSE(ink(10, 23 - 16));  // page (16, 10): right of the segment, cleared
    EXPECT_FALSE(ink(9, 23 - 8));    // above the segment
    std::free(strip);
}

TEST(LineLoops, NoCountedLinesReportNoProgressAndBadStripsSkipOneLine) {
    static int calls = 0;
    calls = 0;
    OcrEngine engine;
    engine.progress = [](int) { ++calls; };
    auto* state = static_cast<LineRecogState*>(std::malloc(sizeof(LineRecogState)));
    InitLineRecogState(state, 0);
    const auto page = BarPage();
    TextLine broken = Line({8, 30, 55, 20}, {});  // bottom above top: no strip can be made
    TextLine bar = Line({8, 10, 55, 29}, {{8, 10, 55, 29}});
    broken.next = &bar;
    GlyphNode* nodes = RecognizeHorizontalLines(&broken, &engine, page.data(), 64, 40, state);
    EXPECT_EQ(calls, 0);  // totalLines 0: nothing to divide by
    ASSERT_NE(nodes, nullptr);
    EXPECT_EQ(nodes->glyph.lineIndex, 0);
    FreeGlyphNodes(nodes);
    std::free(state);
}

TEST(LineLoops, DescenderSliverOfTheLineAboveIsReadOnlyWithIt) {
    // A line of one block glyph (rows 10..29; the mixed pass reads down to row
    // 34, half a line below is row 39) and below it a small mark the splitter
    // made a line of its own.
    struct Case {
        int latinConfigured, markTop, markBottom;
        bool markRead;
    } cases[] = {
        {1, 31, 34, false},  // inside the reach of the line above: its descender
        {1, 33, 39, false},  // starts inside the reach, ends within half a line
        {1, 35, 39, true},   // starts below the reach: a line of its own
        {1, 31, 40, true},   // reaches past half a line
        {0, 31, 34, true},   // no mixed pass read it with the line above
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> page(8 * 48, 0);
        auto ink = [&](int x0, int y0, int x1, int y1) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    page[y * 8 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        };
        ink(8, 10, 27, 29);
        ink(30, c.markTop, 35, c.markBottom);
        TextLine line;
        line.left = 0;
        line.top = 10;
        line.right = 63;
        line.bottom = 29;
        line.segments[0] = SegmentBox{0, 10, 63, 29};
        line.segmentCount = 1;
        TextLine mark;
        mark.left = 0;
        mark.top = c.markTop;
        mark.right = 63;
        mark.bottom = c.markBottom;
        mark.segments[0] = SegmentBox{0, c.markTop, 63, c.markBottom};
        mark.segmentCount = 1;
        line.next = &mark;
        OcrEngine engine;  // no Latin recogniser: the mixed pass keeps the glyphs
        auto* state = static_cast<LineRecogState*>(std::malloc(sizeof(LineRecogState)));
        InitLineRecogState(state, c.latinConfigured);
        GlyphNode* nodes = RecognizeHorizontalLines(&line, &engine, page.data(), 64, 48, state);
        ASSERT_NE(nodes, nullptr);
        bool markRead = false;
        for (const GlyphNode* p = nodes; p != nullptr; p = p->next)
            markRead = markRead || p->glyph.lineIndex == 1;
        EXPECT_EQ(markRead, c.markRead)
            << c.latinConfigured << " " << c.markTop << ".." << c.markBottom;
        FreeGlyphNodes(nodes);
        std::free(state);
    }
}

TEST(Orientation, EngineWithoutChineseModelReportsUpright) {
    // A Latin-only engine has no model to read the sample with.
    OcrEngine engine;
    engine.latinCode = OCR_LATIN_ENGLISH;
    const auto page = BarPage();
    uint8_t* turned = nullptr;
    int o = -1, w = -1, h = -1;
    OcrRegion region{0, 0, 63, 39, 0, 0, 0};
    EXPECT_EQ(
        DetectRegionOrientation(&engine, &turned, &o, page.data(), 64, 40, region, nullptr, &w, &h),
        0);
    EXPECT_EQ(o, 0);
    EXPECT_EQ(turned, nullptr);
    std::vector<uint8_t> packed = {0, 64, 0, 40};
    packed.insert(packed.end(), page.begin(), page.end());
    OcrLayoutBox box{0, 0, 63, 39, 0, 0};
    PackedBitmap* newPage = nullptr;
    OcrLayoutBox* newBoxes = nullptr;
    int n = -1;
    o = -1;
    EXPECT_EQ(DetectPageOrientation(&engine, &newBoxes, &newPage, &n, &o, packed.data(), &box, 1,
                                    nullptr),
              0);
    EXPECT_EQ(o, 0);
    EXPECT_EQ(newPage, nullptr);
    // Without any recogniser the tests refuse.
    engine.latinCode = 0;
    EXPECT_EQ(
        DetectRegionOrientation(&engine, &turned, &o, page.data(), 64, 40, region, nullptr, &w, &h),
        OCR_ERR_NO_RECOGNISER);
}

TEST(Orientation, SampleBoxIsTheWidestHorizontalOrTheHighestVerticalBox) {
    // Horizontal boxes 100, 300 and 300 wide; vertical boxes 200, 400 and 400
    // high (left, top, right, bottom, direction).
    const OcrLayoutBox h100{0, 0, 99, 50, 0, 0}, h300{0, 100, 299, 150, 0, 0};
    const OcrLayoutBox v200{400, 0, 450, 199, 1, 0}, v400{500, 0, 550, 399, 1, 0};
    struct Case {
        const char* what;
        std::vector<OcrLayoutBox> boxes;
        int sampled;
    } cases[] = {
        {"one vertical box", {v200}, 0},
        {"one horizontal box", {h100}, 0},
        {"two horizontal, three vertical", {h100, h300, v200, v400, v400}, 3},
        {"two of each", {v400, h100, v200, h300}, 3},
        {"more horizontal", {v400, h300, h100, h300}, 1},
        {"the first highest", {v200, v400, h300, v400}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSampleBox(c.boxes.data(), static_cast<int>(c.boxes.size())), c.sampled)
            << c.what;
}

TEST(RotateQuarterTurns, TurnsAndPadding) {
    // 10 x 3 image with ink at (9, 0) and (0, 2).
    std::vector<uint8_t> img(2 * 3, 0);
    img[0 * 2 + 1] |= 0x40;  // (9, 0)
    img[2 * 2 + 0] |= 0x80;  // (0, 2)
    struct Case {
        int turn, w, h;
        std::vector<std::pair<int, int>> ink;
    } cases[] = {
        {1, 10, 3, {{0, 2}, {9, 0}}},
        {2, 3, 10, {{0, 0}, {2, 9}}},  // top row holds the rightmost column
        {3, 3, 10, {{2, 9}, {0, 0}}},
    };
    for (const Case& c : cases) {
        uint8_t* out = nullptr;
        int w = 0, h = 0;
        ASSERT_EQ(RotateQuarterTurns(c.turn, img.data(), 10, 3, &out, &w, &h), 0);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        const int bytes = (w + 7) / 8;
        int total = 0;
        for (int y = 0; y < h; ++y)
            for (int b = 0; b < bytes; ++b) total += __builtin_popcount(out[y * bytes + b]);
        EXPECT_EQ(total, 2) << "turn " << c.turn;  // padding bits stay blank
        for (auto [x, y] : c.ink) EXPECT_TRUE((out[y * bytes + x / 8] >> (7 - x % 8)) & 1);
        std::free(out);
    }
    uint8_t* out = nullptr;
    int w = 0, h = 0;
    EXPECT_EQ(RotateQuarterTurns(4, img.data(), 10, 3, &out, &w, &h), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(RotateQuarterTurns(1, nullptr, 10, 3, &out, &w, &h), OCR_ERR_ARGUMENT);
}

TEST(ChooseSampleLine, TypicalThicknessFromTheSecondLine) {
    struct Case {
        std::vector<int> thickness;
        int want;
    } cases[] = {{{30, 30, 60, 30}, 1}, {{30, 30, 30}, 0}, {{40}, 0}};
    for (const Case& c : cases) {
        std::vector<TextLine> lines(c.thickness.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            lines[i].top = static_cast<int>(i) * 100;
            lines[i].bottom = lines[i].top + c.thickness[i] - 1;
            if (i + 1 < lines.size()) lines[i].next = &lines[i + 1];
        }
        LineList list;
        list.lines = lines.data();
        EXPECT_EQ(ChooseSampleLine(&list), &lines[c.want]);
    }
}

}  // namespace
}  // namespace glyphcore
