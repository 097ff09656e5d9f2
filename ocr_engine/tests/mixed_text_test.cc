// Chinese text with Latin words, numbers, dates and model names through the
// exports, on an engine with the Chinese and the English recognisers, in Noto
// Serif CJK SC (Chinese and Latin letters alike), a face neither model was
// trained on; and Chinese-only prose, which the mixed pass must not degrade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "glyphcore.h"
#include "kvtest/fonts.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "page_fixture.h"

namespace glyphcore::pages::mixed_text_test {
namespace {

constexpr int kMargin = 60;
constexpr int kPageWidth = 2480;
constexpr int kDpi = 300;
constexpr double kLeading = 1.6;
constexpr double kRunGapEm = 0.12;  // space between a Chinese and a Latin run
constexpr double kMinAccuracy = 97.0;
constexpr int kProseLines = 20;
constexpr double kScanSpeckle = 0.0005;  // share of pixels flipped, as on a dusty scan
constexpr uint32_t kSpeckleSeed = 7;

struct Engine {
    OcrEngine* e = nullptr;
    explicit Engine(std::vector<int> kinds) {
        EXPECT_EQ(OcrCreate(&e, nullptr), 0);
        kinds.push_back(OCR_KINDS_END);
        EXPECT_EQ(OcrSetKinds(e, kinds.data()), 0);
    }
    ~Engine() { OcrDestroy(e); }
};

// Draws one line on a shared baseline: Chinese in Noto Serif CJK SC, and the
// runs of ASCII characters in latinFont (Noto Serif CJK SC too when empty).
void DrawLine(kvtest::Page* page, int x, int baseline, const std::string& line, double points,
              const std::string& latinFont) {
    kvtest::TextStyle chinese;
    chinese.font_path = SongFontPath();
    chinese.face_index = SongFaceIndex();
    chinese.point_size = points;
    if (latinFont.empty()) {
        page->text(x, baseline, line, chinese);
        return;
    }
    kvtest::TextStyle latin;
    latin.font_path = latinFont;
    latin.point_size = points;
    const int gap = static_cast<int>(points * kDpi / 72 * kRunGapEm);
    size_t k = 0;
    while (k < line.size()) {
        const bool ascii = static_cast<unsigned char>(line[k]) < 0x80;
        size_t e = k;
        while (e < line.size() && (static_cast<unsigned char>(line[e]) < 0x80) == ascii) ++e;
        const kvtest::Box box =
            page->text(x, baseline, line.substr(k, e - k), ascii ? latin : chinese);
        x = box.right + gap;
        k = e;
    }
}

std::vector<int> gProgress;
void RecordProgress(int p) { gProgress.push_back(p); }

// Reads one rendered block with OcrRecognizeRegion; lines joined by newlines.
// With `progress`, the progress the call reported.
std::string ReadRegion(const std::vector<int>& kinds, const std::vector<std::string>& lines,
                       double points, const std::string& latinFont, double speckle,
                       std::vector<int>* progress = nullptr) {
    const double em = points * kDpi / 72;
    const int height = 2 * kMargin + static_cast<int>(lines.size() * kLeading * em);
    kvtest::Page page(kPageWidth, height);
    for (size_t l = 0; l < lines.size(); ++l)
        DrawLine(&page, kMargin, kMargin + static_cast<int>(em + l * kLeading * em), lines[l],
                 points, latinFont);
    if (speckle > 0) page.speckle(speckle, kSpeckleSeed);
    const kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
    Engine engine(kinds);
    OcrBlock* block = nullptr;
    const OcrRegion whole{0, 0, image.width - 1, image.height - 1, 0, 0, 2};
    gProgress.clear();
    EXPECT_EQ(
        OcrRecognizeRegion(engine.e, image.data.data(), image.width, image.height, 0, whole, 0,
                           &block, nullptr, progress != nullptr ? &RecordProgress : nullptr),
        0);
    if (progress != nullptr) *progress = gProgress;
    if (block == nullptr) return "";
    std::vector<std::vector<uint16_t>> codes;
    for (int l = 0; l < block->lineCount; ++l) {
        std::vector<uint16_t> line;
        for (const uint16_t* p = block->lines[l].text; *p != 0; ++p) line.push_back(*p);
        codes.push_back(line);
    }
    OcrFreeBlocks(block, 1);
    return CodesToUtf8(codes, OCR_KIND_CHINESE_GB);
}

// Reads a 1-bit page of English print whole through the mixed engine (Chinese
// GB and English): every line's text as ASCII, lines ended by newlines, and
// how many characters read beyond ASCII.
::testing::AssertionResult ReadEnglishPage(const kvtest::Image& image, std::string* read,
                                           int* beyondAscii) {
    Engine engine({OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH});
    OcrBlock* block = nullptr;
    const OcrRegion whole{0, 0, image.width - 1, image.height - 1, 0, 0, 2};
    const int rc = OcrRecognizeRegion(engine.e, image.data.data(), image.width, image.height, 0,
                                      whole, 0, &block, nullptr, nullptr);
    if (rc != 0) return ::testing::AssertionFailure() << "OcrRecognizeRegion returned " << rc;
    if (block == nullptr) return ::testing::AssertionFailure() << "no block";
    read->clear();
    *beyondAscii = 0;
    for (int l = 0; l < block->lineCount; ++l) {
        for (const uint16_t* p = block->lines[l].text; *p != 0; ++p) {
            if (*p > 0x7E) ++*beyondAscii;
            *read += static_cast<char>(*p & 0x7F);
        }
        *read += "\n";
    }
    OcrFreeBlocks(block, 1);
    return ::testing::AssertionSuccess();
}

// Code points other than newlines.
int Characters(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80 && c != '\n') ++n;
    return n;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

const std::vector<std::vector<std::string>> kMixedTexts = {
    {"使用USB接口2023年"},
    {"型号R5103，分辨率600dpi"},
    {"本机支持Windows和Linux系统，扫描速度为30ppm。",
     "新版驱动V2.1已于2024年3月15日发布，请访问官网下载。",
     "型号DS-1610的光学分辨率为1200dpi，最大幅面A4。"},
    {"会议定于2025年6月8日在北京举行，共有120人参加。",
     "请将文件以PDF或JPEG格式发送至office邮箱。"},
};

// Accuracy over all texts at two sizes, with or without the mixed pass.
double Accuracy(const std::vector<int>& kinds, const std::string& latinFont, double speckle = 0) {
    double errors = 0, chars = 0;
    for (double points : {10.5, 12.0}) {
        for (const std::vector<std::string>& text : kMixedTexts) {
            const std::string truth = Join(text);
            const std::string read = ReadRegion(kinds, text, points, latinFont, speckle);
            const double rate = CharacterErrorRate(truth, read);
            const double n = Characters(truth);
            errors += rate * n / 100.0;
            chars += n;
            if (rate > 0)
                std::printf("%4.1f pt  %5.1f%%  %s\n", points, 100.0 - rate, read.c_str());
        }
    }
    return 100.0 * (1.0 - errors / chars);
}

TEST(MixedText, LinesWithLatinWordsAndNumbersReadWell) {
    ASSERT_TRUE(
        kvtest::font_installed(SongFontPath(), "NotoSerifCJK-Regular.ttc", "fonts-noto-cjk"));
    // Latin letters in the CJK face's own design, then in two TeX Gyre faces.
    std::vector<std::string> latinFonts = {""};
    for (const char* face : {"texgyretermes-regular.otf", "texgyreheros-regular.otf"}) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(face));
        latinFonts.push_back(kvtest::tex_gyre_font(face));
    }
    for (const std::string& latin : latinFonts) {
        const double mixed = Accuracy({OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH}, latin);
        const double chineseOnly = Accuracy({OCR_KIND_CHINESE_GB}, latin);
        std::printf("Latin in %s: accuracy %.2f%% (Chinese recogniser alone %.2f%%)\n",
                    latin.empty() ? "Noto Serif CJK SC" : latin.c_str(), mixed, chineseOnly);
        EXPECT_GE(mixed, kMinAccuracy) << latin;
    }
    const double speckled =
        Accuracy({OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH}, latinFonts.back(), kScanSpeckle);
    std::printf("speckled, Latin in %s: accuracy %.2f%%\n", latinFonts.back().c_str(), speckled);
    EXPECT_GE(speckled, kMinAccuracy);
}

TEST(MixedText, LinesReadAsTheyStandThroughTheMixedEngine) {
    ASSERT_TRUE(
        kvtest::font_installed(SongFontPath(), "NotoSerifCJK-Regular.ttc", "fonts-noto-cjk"));
    const std::string termes = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    // 班 is class 63, the code of '?'; 巴 44 that of ','. The English lines
    // have descenders ('y', 'p', ',') over the line below.
    struct Case {
        std::vector<std::string> lines;
        std::string latinFont;
    } cases[] = {
        {{"自下月起，每周五下午提前一小时下班。"}, ""},
        {{"请各部门做好安排，巴黎分部照常上班。"}, ""},
        // Latin words and numbers inside Chinese lines, read by the mixed pass.
        {{"使用USB接口2023年"}, ""},
        {{"型号R5103，分辨率600dpi"}, ""},
        // A word of letters whose capitals differ only in size.
        {{"压缩文件可以用gzip或者xz处理。"}, ""},
        {{"会议定于2025年6月8日在北京举行，共有120人参加。",
          "请将文件以PDF或JPEG格式发送至office邮箱。"},
         ""},
        {{"Deliveries rose by a tenth over the season,", "while stock held steady in every hall."},
         termes},
        {{"Dear customer your order of March has", "been shipped in two parcels; the second",
          "will follow within a week."},
         termes},
    };
    for (const Case& c : cases) {
        const bool english = static_cast<unsigned char>(c.lines[0][0]) < 0x80;
        if (english && c.latinFont.empty()) continue;  // TeX Gyre not installed
        for (double points : {10.5, 12.0}) {
            const std::string read = ReadRegion({OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH}, c.lines,
                                                points, c.latinFont, 0);
            EXPECT_EQ(read, Join(c.lines)) << points << " pt";
        }
    }
}

TEST(MixedText, ChineseProseReadsNoWorseWithTheMixedPass) {
    ASSERT_TRUE(
        kvtest::font_installed(SongFontPath(), "NotoSerifCJK-Regular.ttc", "fonts-noto-cjk"));
    struct Case {
        bool vertical, degrade;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const Case& c : cases) {
        const bool vertical = c.vertical;
        PageSetup setup;
        setup.degrade = c.degrade;
        setup.fontPath = SongFontPath();
        setup.faceIndex = SongFaceIndex();
        setup.vertical = vertical;
        setup.lineLimit = kProseLines;
        const RenderedPage page = RenderPage(setup);
        // The page road: layout, then every laid-out box.
        auto read = [&](std::vector<int> kinds) {
            Engine engine(kinds);
            PackedBitmap* packed = nullptr;
            OcrLayoutBox* boxes = nullptr;
            int count = 0;
            EXPECT_EQ(OcrLayoutPage(engine.e, page.image.data.data(), page.image.width,
                                    page.image.height, 1, 1, 0, &packed, &boxes, &count),
                      0);
            OcrBlock* blocks = nullptr;
            int orientation = 0;
            if (packed != nullptr && count > 0) {
                EXPECT_EQ(OcrRecognizeBoxes(engine.e, packed, 0, 0, boxes, &count, &blocks,
                                            &orientation, nullptr),
                          0);
            }
            std::vector<std::vector<uint16_t>> codes;
            for (int b = 0; blocks != nullptr && b < count; ++b)
                for (int l = 0; l < blocks[b].lineCount; ++l) {
                    std::vector<uint16_t> line;
                    for (const uint16_t* p = blocks[b].lines[l].text; *p != 0; ++p)
                        line.push_back(*p);
                    codes.push_back(line);
                }
            OcrFreeBlocks(blocks, count);
            OcrFree(packed);
            OcrFree(boxes);
            return CharacterErrorRate(page.truth, CodesToUtf8(codes, OCR_KIND_CHINESE_GB));
        };
        const double chineseOnly = read({OCR_KIND_CHINESE_GB});
        const double mixed = read({OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH});
        const char* name = c.degrade ? "scanned" : vertical ? "vertical" : "horizontal";
        std::printf("%s prose: error rate Chinese only %.2f%%, with the mixed pass %.2f%%\n", name,
                    chineseOnly, mixed);
        EXPECT_LE(mixed, chineseOnly) << name;
    }
}

// A block of many lines is judged on a few of them before it is read: an
// English paragraph is read once, by the Latin recogniser alone, exactly as
// the Latin-only engine reads it; Chinese lines with Latin words are read
// whole by the Chinese recogniser and its mixed pass. The Chinese reading
// shows in the progress it reports from 20 on; the region reports 10 and the
// writer 100.
TEST(MixedText, ManyLinesAreJudgedOnASampleBeforeTheyAreRead) {
    ASSERT_TRUE(
        kvtest::font_installed(SongFontPath(), "NotoSerifCJK-Regular.ttc", "fonts-noto-cjk"));
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const std::string termes = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    const std::vector<std::string> english = {
        "The committee met on Tuesday to review the budget for the coming year,",
        "and agreed that the library should stay open on Saturday mornings.",
        "Repairs to the roof of the east wing will begin before the winter,",
        "while the car park behind the station is to be resurfaced in spring.",
        "Members asked for a report on the cost of heating the public halls,",
        "which rose by nearly a third over the last two years of the lease.",
        "A survey of the footpaths along the river is planned for the summer,",
        "when volunteers will also clear the ditches beside the old mill."};
    std::vector<std::string> mixed;
    for (const std::vector<std::string>& text : kMixedTexts)
        mixed.insert(mixed.end(), text.begin(), text.end());
    ASSERT_GE(mixed.size(), 6u);
    for (double points : {10.5, 12.0}) {
        std::vector<int> progress;
        const std::string both = ReadRegion({OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH}, english,
                                            points, termes, 0, &progress);
        EXPECT_EQ(progress, (std::vector<int>{10, 100})) << points << " pt";
        EXPECT_EQ(both, ReadRegion({OCR_LATIN_ENGLISH}, english, points, termes, 0)) << points;
        EXPECT_LT(CharacterErrorRate(Join(english), both), 2.0) << both;

        const std::string read =
            ReadRegion({OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH}, mixed, points, "", 0, &progress);
        EXPECT_NE(std::find(progress.begin(), progress.end(), 20), progress.end()) << points;
        EXPECT_LE(CharacterErrorRate(Join(mixed), read), 100.0 - kMinAccuracy) << read;
    }
}

// A hyphen inside a word set in a brush (Kai) face, which draws it wider
// than a Song face does, stays a hyphen between Song Chinese.
TEST(MixedText, BrushFaceHyphenInAWordStaysLatin) {
    const std::string kai = kvtest::find_font("bkai00mp.ttf");
    ASSERT_TRUE(
        kvtest::font_installed(SongFontPath(), "NotoSerifCJK-Regular.ttc", "fonts-noto-cjk"));
    ASSERT_TRUE(kvtest::font_installed(kai, "bkai00mp.ttf", "fonts-arphic-bkai00mp"));
    const std::vector<std::string> lines = {"可以用apt-get install安装，加上-d参数。"};
    const std::string read =
        ReadRegion({OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH}, lines, 16.0, kai, 0);
    EXPECT_EQ(read, Join(lines));
}

// Latin print the Chinese recogniser reads poorly (small, at a low
// resolution) is read by the Latin recogniser as a whole: no character of it
// comes out Chinese, and most of its words come through as words.
TEST(MixedText, LowResolutionLatinPrintDoesNotTurnChinese) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyreheros-regular.otf"));
    const std::string heros = kvtest::tex_gyre_font("texgyreheros-regular.otf");
    const std::vector<std::string> lines = {"Please return the signed form to the office",
                                            "before the end of March with your receipts."};
    struct Case {
        int dpi;
        double points;
    } cases[] = {{150, 10}, {150, 9}};
    for (const Case& c : cases) {
        const double em = c.points * c.dpi / 72;
        const int margin = c.dpi / 5;
        kvtest::Page page(c.dpi * 8, 2 * margin + static_cast<int>(lines.size() * kLeading * em),
                          c.dpi);
        kvtest::TextStyle style;
        style.font_path = heros;
        style.point_size = c.points;
        for (size_t l = 0; l < lines.size(); ++l)
            page.text(margin, margin + static_cast<int>(em + l * kLeading * em), lines[l], style);
        std::string read;
        int beyondAscii = 0;
        ASSERT_TRUE(ReadEnglishPage(page.to_image(kvtest::PixelFormat::Bit1), &read, &beyondAscii));
        EXPECT_EQ(beyondAscii, 0) << c.dpi << " dpi, " << c.points << " pt: " << read;
        // Words count as read when they stand apart as they do on the page.
        std::istringstream readWords(read);
        std::multiset<std::string> got{std::istream_iterator<std::string>(readWords), {}};
        int found = 0, words = 0;
        for (const std::string& line : lines) {
            std::istringstream truth(line);
            for (std::string word; truth >> word; ++words) {
                const auto at = got.find(word);
                if (at == got.end()) continue;
                got.erase(at);
                ++found;
            }
        }
        EXPECT_GE(2 * found, words) << c.dpi << " dpi, " << c.points << " pt: " << read;
    }
}

// Form fields: a name, then a row of marks (dashes, dots, an underline)
// drawn at the baseline, at print and at fax-like resolution. The Chinese
// recogniser matches the pieces of such rows closely to 一; none of it may
// come out Chinese, and the names still read.
TEST(MixedText, RulesAndLeadersOnEnglishFormsStayLatin) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyreheros-regular.otf"));
    const std::string heros = kvtest::tex_gyre_font("texgyreheros-regular.otf");
    struct Row {
        const char* name;
        double width, height, gap;  // of each mark, in ems
        int marks;
        bool below;  // on a line of their own under the name
    } rows[] = {
        {"Name:", 0.5, 0.08, 0.2, 24, false},  {"Date", 0.12, 0.12, 0.25, 40, false},
        {"Signature:", 14, 0.06, 0, 1, false}, {"Remarks", 16, 0.15, 0, 1, true},
        {"Total", 0.5, 0.15, 0.25, 24, true},  {"Code", 0.15, 0.15, 0.2, 50, true},
    };
    for (const int dpi : {300, 150}) {
        for (const Row& r : rows) {
            const double em = 12.0 * dpi / 72;
            const int margin = dpi / 5;
            kvtest::Page page(dpi * 8, 2 * margin + static_cast<int>(2 * kLeading * em), dpi);
            kvtest::TextStyle style;
            style.font_path = heros;
            style.point_size = 12;
            const int baseline = margin + static_cast<int>(em);
            double x = page.text(margin, baseline, r.name, style).right + 0.5 * em;
            const int markBase = r.below ? baseline + static_cast<int>(kLeading * em) : baseline;
            if (r.below) x = margin;
            for (int k = 0; k < r.marks; ++k, x += (r.width + r.gap) * em)
                page.fill_rect(kvtest::Box{static_cast<int>(x),
                                           markBase - static_cast<int>(r.height * em),
                                           static_cast<int>(x + r.width * em), markBase});
            std::string read;
            int beyondAscii = 0;
            ASSERT_TRUE(
                ReadEnglishPage(page.to_image(kvtest::PixelFormat::Bit1), &read, &beyondAscii));
            EXPECT_EQ(beyondAscii, 0) << dpi << " dpi: " << read;
            EXPECT_NE(read.find(r.name), std::string::npos) << dpi << " dpi: " << read;
        }
    }
}

// 一 in Chinese prose, doubled and in a count, reads as the Chinese-only
// engine reads it.
TEST(MixedText, ChineseOneStrokeStaysChinese) {
    ASSERT_TRUE(
        kvtest::font_installed(SongFontPath(), "NotoSerifCJK-Regular.ttc", "fonts-noto-cjk"));
    const std::vector<std::vector<std::string>> texts = {
        {"他把问题一一列出，分为一二三类。"},
        {"第一章　总则", "一、本办法自发布之日起施行。"},
    };
    for (const std::vector<std::string>& text : texts) {
        const std::string both =
            ReadRegion({OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH}, text, 12, "", 0);
        EXPECT_EQ(both, ReadRegion({OCR_KIND_CHINESE_GB}, text, 12, "", 0));
        EXPECT_NE(both.find("一"), std::string::npos) << both;
    }
}

}  // namespace
}  // namespace glyphcore::pages::mixed_text_test
