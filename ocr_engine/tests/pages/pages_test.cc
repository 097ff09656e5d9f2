// Rendered A4 prose pages through the exports: layout and box recognition,
// region recognition per block, BIG5 output, vertical columns, orientation,
// progress and cancellation. Faces the model never trained on: Noto Serif
// CJK SC (Song) and Droid Sans Fallback (Hei).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "glyphcore.h"
#include "page_fixture.h"

namespace glyphcore::pages {
namespace {

struct Engine {
    OcrEngine* e = nullptr;
    // `second`: a second kind beside the first (English beside Chinese, as
    // the SDK sets the engine).
    explicit Engine(int kind, OcrCancelCallback cancel = nullptr, int second = OCR_KINDS_END) {
        OcrCreate(&e, cancel);
        int kinds[] = {kind, second, OCR_KINDS_END};
        OcrSetKinds(e, kinds);
    }
    ~Engine() { OcrDestroy(e); }
};

struct Laid {
    PackedBitmap* page = nullptr;
    OcrLayoutBox* boxes = nullptr;
    int count = 0;
    int rc = 0;
    Laid(OcrEngine* e, const kvtest::Image& img) {
        rc = OcrLayoutPage(e, img.data.data(), img.width, img.height, 1, 1, 0, &page, &boxes,
                           &count);
    }
    ~Laid() {
        OcrFree(page);
        OcrFree(boxes);
    }
    int width() const { return (page[0] << 8) | page[1]; }
    int height() const { return (page[2] << 8) | page[3]; }
};

std::string BlockText(const OcrBlock& b, int kind) {
    std::vector<std::vector<uint16_t>> lines;
    for (int l = 0; l < b.lineCount; ++l) {
        std::vector<uint16_t> codes;
        for (const uint16_t* p = b.lines[l].text; *p != 0; ++p) codes.push_back(*p);
        lines.push_back(codes);
    }
    return CodesToUtf8(lines, kind);
}

// Layout + OcrRecognizeBoxes; returns the page text.
std::string ReadPage(const kvtest::Image& img, int kind, int mode = 0, int* orientation = nullptr,
                     int second = OCR_KINDS_END) {
    Engine engine(kind, nullptr, second);
    Laid laid(engine.e, img);
    EXPECT_EQ(laid.rc, 0);
    if (laid.rc != 0) return "";
    OcrBlock* blocks = nullptr;
    int o = 0, count = laid.count;
    EXPECT_EQ(
        OcrRecognizeBoxes(engine.e, laid.page, mode, 0, laid.boxes, &count, &blocks, &o, nullptr),
        0);
    std::string text;
    for (int b = 0; b < count && blocks != nullptr; ++b) text += BlockText(blocks[b], kind);
    OcrFreeBlocks(blocks, count);
    if (orientation != nullptr) *orientation = o;
    return text;
}

// The laid-out page's 1-bit rows as a kind 0 image (0 = ink).
std::vector<uint8_t> Kind0(const Laid& laid) {
    const size_t bytes = static_cast<size_t>((laid.width() + 7) / 8) * laid.height();
    std::vector<uint8_t> out(laid.page + 4, laid.page + 4 + bytes);
    for (uint8_t& b : out) b = static_cast<uint8_t>(~b);
    return out;
}

PageSetup MakeSetup(bool song, double pt, int cols = 1) {
    PageSetup s;
    s.fontPath = song ? SongFontPath() : HeiFontPath();
    s.faceIndex = song ? SongFaceIndex() : 0;
    s.pointSize = pt;
    s.columns = cols;
    return s;
}

TEST(ChinesePages, BoxesReadCleanAndScannedPages) {
    struct Case {
        bool song;
        double pt;
        int cols;
        bool degrade;
        int dpi;
        double maxCer;
    } cases[] = {
        {true, 10.5, 1, false, 300, 2.0},  {true, 12, 2, false, 300, 2.0},
        {false, 10.5, 2, false, 300, 2.0}, {false, 12, 1, false, 300, 2.0},
        {true, 12, 1, true, 300, 4.0},     {false, 10.5, 1, true, 300, 4.0},
        {true, 12, 2, true, 200, 4.0},     {false, 12, 2, true, 200, 4.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        PageSetup setup = MakeSetup(c.song, c.pt, c.cols);
        setup.degrade = c.degrade;
        setup.dpi = c.dpi;
        setup.firstSentence = 5 * n++;
        const RenderedPage page = RenderPage(setup);
        const double cer =
            CharacterErrorRate(page.truth, ReadPage(page.image, OCR_KIND_CHINESE_GB));
        EXPECT_LE(cer, c.maxCer) << (c.song ? "Song " : "Hei ") << c.pt << " pt, " << c.cols
                                 << " columns, " << (c.degrade ? "scan " : "clean ") << c.dpi;
    }
}

TEST(ChinesePages, RegionPerBlockReadsInCallerCoordinates) {
    PageSetup setup = MakeSetup(true, 10.5, 2);
    const RenderedPage page = RenderPage(setup);
    Engine engine(OCR_KIND_CHINESE_GB);
    Laid laid(engine.e, page.image);
    ASSERT_EQ(laid.rc, 0);
    const auto bits = Kind0(laid);
    std::string text;
    for (int i = 0; i < laid.count; ++i) {
        const OcrLayoutBox& b = laid.boxes[i];
        OcrRegion r{b.left, b.top, b.right, b.bottom, b.direction, 0, 0};
        OcrBlock* block = nullptr;
        int o = -1;
        ASSERT_EQ(OcrRecognizeRegion(engine.e, bits.data(), laid.width(), laid.height(), 0, r, 0,
                                     &block, &o, nullptr),
                  0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(o, 0);
        EXPECT_EQ(block->left, b.left);
        ASSERT_GT(block->lineCount, 0);
        const OcrCharBox& first = block->lines[0].boxes[0];
        EXPECT_GE(first.left, b.left);
        EXPECT_GE(first.top, b.top);
        EXPECT_LE(first.right, b.right);
        text += BlockText(*block, OCR_KIND_CHINESE_GB);
        OcrFreeBlocks(block, 1);
    }
    EXPECT_LE(CharacterErrorRate(page.truth, text), 2.0);
}

TEST(ChinesePages, Big5KindGivesTheTraditionalText) {
    PageSetup setup = MakeSetup(false, 12);
    setup.traditional = true;
    setup.lineLimit = 12;
    const RenderedPage page = RenderPage(setup);
    EXPECT_LE(CharacterErrorRate(page.truth, ReadPage(page.image, OCR_KIND_CHINESE_BIG5)), 2.0);
}

TEST(ChinesePages, VerticalColumnsReadRightToLeft) {
    for (bool song : {true, false}) {
        PageSetup setup = MakeSetup(song, 12);
        setup.vertical = true;
        const RenderedPage page = RenderPage(setup);
        const std::string text = ReadPage(page.image, OCR_KIND_CHINESE_GB);
        // Commas drawn in their horizontal place (lower left of the cell) are
        // often lost between two characters of a column.
        EXPECT_LE(CharacterErrorRate(page.truth, text), 5.0) << (song ? "Song" : "Hei");
    }
}

TEST(ChinesePages, VerticalGridPagesReadColumnByColumn) {
    // Characters set on a square grid line up across the columns too, so the
    // rows of the page look like text lines unless the columns are looked at.
    struct Case {
        int columns, perColumn;
        double leading;
    };
    for (const Case c : {Case{24, 0, 1.4}, Case{4, 10, 2.5}}) {
        PageSetup setup = MakeSetup(true, 14);
        setup.vertical = true;
        setup.lineLimit = c.columns;
        setup.perLine = c.perColumn;
        setup.leading = c.leading;
        const RenderedPage page = RenderPage(setup);
        EXPECT_LE(CharacterErrorRate(page.truth, ReadPage(page.image, OCR_KIND_CHINESE_GB)), 2.0)
            << c.columns << " columns";
    }
}

TEST(ChinesePages, TurnedBracketsInColumnsReadAsBrackets) {
    // Vertical text sets its marks in their vertical forms, brackets turned
    // a quarter clockwise; they read as the upright marks, with English
    // beside Chinese too, where a colon read half-width must not carry the
    // bracket after it into the Latin reader.
    const std::vector<std::string> columns = {
        "老师问\uFE13\uFE41你们读过\uFE3D红楼梦\uFE3E吗\uFE16\uFE42",
        "\uFE41春眠不觉晓\uFE42是一句有名的诗\uFE12", "工厂\uFE35北区\uFE36今年生产了机器\uFE12"};
    const std::string truth =
        "老师问：「你们读过《红楼梦》吗？」「春眠不觉晓」是一句有名的诗。"
        "工厂（北区）今年生产了机器。";
    const struct {
        std::string font;
        int face;
    } faces[] = {{kvtest::find_font("NotoSansCJK-Regular.ttc"), 2},
                 {SongFontPath(), SongFaceIndex()}};
    for (const auto& f : faces) {
        kvtest::Page page(1400, 1400, 300);
        kvtest::TextStyle style;
        style.font_path = f.font;
        style.face_index = f.face;
        style.point_size = 12;
        style.vertical = true;
        page.text_block(600, 200, columns, style, 1.6);
        const kvtest::Image image = page.to_image(kvtest::PixelFormat::Grey8);
        for (int second : {OCR_KINDS_END, 101}) {
            const std::string text = ReadPage(image, OCR_KIND_CHINESE_GB, 0, nullptr, second);
            EXPECT_EQ(CharacterErrorRate(truth, text), 0.0)
                << f.font << (second == 101 ? " with English" : "") << ": " << text;
        }
    }
}

TEST(ChinesePages, OrientationOfTurnedPages) {
    // Clockwise quarter turns of the page and the turn that makes it upright.
    const int expected[4] = {0, 2, 1, 3};
    for (bool song : {true, false}) {
        for (int k = 0; k < 4; ++k) {
            PageSetup setup = MakeSetup(song, 10.5, 2);
            setup.quarterTurns = k;
            setup.firstSentence = 3 * k;
            const RenderedPage page = RenderPage(setup);
            Engine engine(OCR_KIND_CHINESE_GB);
            Laid laid(engine.e, page.image);
            ASSERT_EQ(laid.rc, 0);
            int o = -1;
            EXPECT_EQ(OcrDetectOrientation(engine.e, laid.page, 1, 0, laid.boxes, &laid.count, &o,
                                           nullptr),
                      0);
            EXPECT_EQ(o, expected[k]) << (song ? "Song" : "Hei") << " turned " << k;
        }
    }
    // Recognition after the turn reads the page.
    PageSetup setup = MakeSetup(false, 12);
    setup.quarterTurns = 1;
    setup.lineLimit = 10;
    const RenderedPage page = RenderPage(setup);
    int o = -1;
    const std::string text = ReadPage(page.image, OCR_KIND_CHINESE_GB, 1, &o);
    EXPECT_EQ(o, 2);
    EXPECT_LE(CharacterErrorRate(page.truth, text), 2.0);
}

int g_polls = 0;
int g_cancelAt = 0;
// Asks to stop from the g_cancelAt-th poll on, as a cancel button does.
int CountingCancel() { return ++g_polls >= g_cancelAt && g_cancelAt > 0 ? 1 : 0; }

TEST(ChinesePages, UprightPageRunsNoTrial) {
    PageSetup setup = MakeSetup(true, 10.5);
    const RenderedPage page = RenderPage(setup);
    Engine engine(OCR_KIND_CHINESE_GB, CountingCancel);
    g_cancelAt = -1;
    Laid laid(engine.e, page.image);
    ASSERT_EQ(laid.rc, 0);
    g_polls = 0;
    int o = -1;
    ASSERT_EQ(OcrDetectOrientation(engine.e, laid.page, 1, 0, laid.boxes, &laid.count, &o, nullptr),
              0);
    EXPECT_EQ(o, 0);
    // Two argument-stage polls and the one poll after the sample line: no trial line ran.
    EXPECT_EQ(g_polls, 3);
}

std::vector<int> g_progress;
void RecordProgress(int p) { g_progress.push_back(p); }

TEST(ChinesePages, ProgressForThreeLines) {
    PageSetup setup = MakeSetup(false, 12);
    setup.lineLimit = 3;
    const RenderedPage page = RenderPage(setup);
    Engine engine(OCR_KIND_CHINESE_GB);
    Laid laid(engine.e, page.image);
    ASSERT_EQ(laid.rc, 0);
    ASSERT_EQ(laid.count, 1);
    const auto bits = Kind0(laid);
    const OcrLayoutBox& b = laid.boxes[0];
    OcrRegion r{b.left, b.top, b.right, b.bottom, 0, 0, 0};
    OcrBlock* block = nullptr;
    int o = 0;
    g_progress.clear();
    ASSERT_EQ(OcrRecognizeRegion(engine.e, bits.data(), laid.width(), laid.height(), 0, r, 0,
                                 &block, &o, RecordProgress),
              0);
    EXPECT_EQ(block->lineCount, 3);
    OcrFreeBlocks(block, 1);
    const std::vector<int> want = {10, 20, 30, 50, 70, 90, 100};
    EXPECT_EQ(g_progress, want);
}

TEST(ChinesePages, TurnedRegionBoxesComeBackInCallerCoordinates) {
    PageSetup setup = MakeSetup(false, 12);
    setup.lineLimit = 4;
    const RenderedPage upright = RenderPage(setup);
    setup.quarterTurns = 2;
    const RenderedPage turned = RenderPage(setup);
    Engine engine(OCR_KIND_CHINESE_GB);
    auto firstBox = [&](const kvtest::Image& img, int* orientation) {
        OcrRegion r{0, 0, img.width - 1, img.height - 1, 0, 0, 2};
        OcrBlock* block = nullptr;
        EXPECT_EQ(OcrRecognizeRegion(engine.e, img.data.data(), img.width, img.height, 1, r, 1,
                                     &block, orientation, nullptr),
                  0);
        OcrCharBox box{};
        if (block != nullptr && block->lineCount > 0) box = block->lines[0].boxes[0];
        OcrFreeBlocks(block, 1);
        return box;
    };
    int o0 = -1, o1 = -1;
    const OcrCharBox a = firstBox(upright.image, &o0);
    const OcrCharBox b = firstBox(turned.image, &o1);
    EXPECT_EQ(o0, 0);
    EXPECT_EQ(o1, 1);
    // The first character of a half-turned page sits at the mirrored place.
    const int w = upright.image.width, h = upright.image.height;
    EXPECT_NEAR(b.left, w - 1 - a.right, 3);
    EXPECT_NEAR(b.top, h - 1 - a.bottom, 3);
}

// White kept around the ink by CropToInk: a third of an inch at 300 dpi.
constexpr int kInkMargin = 100;

// The part of a grey page (0 black) that holds its ink, with `margin` pixels of
// paper around it.
kvtest::Image CropToInk(const kvtest::Image& img, int margin) {
    int left = img.width, top = img.height, right = -1, bottom = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.ink(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return img;
    left = std::max(0, left - margin);
    top = std::max(0, top - margin);
    right = std::min(img.width - 1, right + margin);
    bottom = std::min(img.height - 1, bottom + margin);
    kvtest::Image out;
    out.format = img.format;
    out.dpi = img.dpi;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    out.stride = out.width;
    for (int y = top; y <= bottom; ++y)
        out.data.insert(out.data.end(), img.row(y) + left, img.row(y) + right + 1);
    return out;
}

TEST(ChinesePages, CancelAtEveryPollLeavesNothing) {
    PageSetup setup = MakeSetup(false, 12);
    setup.lineLimit = 3;
    setup.quarterTurns = 1;
    // Every poll is a run up to it: three lines cut from their page keep
    // every poll (the counts below come from full runs of this image) while
    // no run cleans a whole empty A4 page.
    const kvtest::Image image = CropToInk(RenderPage(setup).image, kInkMargin);
    Engine engine(OCR_KIND_CHINESE_GB, CountingCancel);
    g_cancelAt = -1;
    Laid laid(engine.e, image);
    ASSERT_EQ(laid.rc, 0);
    const auto bits = Kind0(laid);
    OcrRegion r{0, 0, laid.width() - 1, laid.height() - 1, 0, 0, 0};
    auto region = [&](OcrBlock** block, int* o) {
        return OcrRecognizeRegion(engine.e, bits.data(), laid.width(), laid.height(), 0, r, 1,
                                  block, o, nullptr);
    };
    auto boxes = [&](OcrBlock** blocks, int* o, int* count) {
        *count = laid.count;
        return OcrRecognizeBoxes(engine.e, laid.page, 1, 0, laid.boxes, count, blocks, o, nullptr);
    };
    // Polls of full runs.
    g_polls = 0;
    OcrBlock* block = nullptr;
    int o = 0, count = 0;
    ASSERT_EQ(region(&block, &o), 0);
    ASSERT_NE(block, nullptr);
    OcrFreeBlocks(block, 1);
    const int regionPolls = g_polls;
    g_polls = 0;
    ASSERT_EQ(boxes(&block, &o, &count), 0);
    ASSERT_NE(block, nullptr);
    OcrFreeBlocks(block, count);
    const int boxPolls = g_polls;
    ASSERT_GT(regionPolls, 5);
    for (int k = 1; k <= regionPolls; ++k) {
        g_polls = 0;
        g_cancelAt = k;
        block = reinterpret_cast<OcrBlock*>(&o);
        EXPECT_EQ(region(&block, &o), 0) << "poll " << k;
        EXPECT_EQ(block, nullptr) << "poll " << k;
    }
    for (int k = 1; k <= boxPolls; ++k) {
        g_polls = 0;
        g_cancelAt = k;
        EXPECT_EQ(boxes(&block, &o, &count), 0) << "poll " << k;
        EXPECT_EQ(block, nullptr) << "poll " << k;
    }
    g_cancelAt = -1;
}

}  // namespace
}  // namespace glyphcore::pages
