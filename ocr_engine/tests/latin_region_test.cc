// English text through OcrRecognizeRegion on a Latin-only engine and on an
// engine with both recognisers: lines, words and spaces, boxes in the
// caller's coordinates, progress and cancelling. Pages are rendered at 300
// dpi in TeX Gyre faces, which no model was trained on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "glyphcore.h"
#include "kvtest/fonts.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "kvtest/sample_text.h"

namespace {

const std::vector<std::string> kParagraph = kvtest::pangram_lines(5);

constexpr int kMargin = 120;  // paper around the text block

struct Rendered {
    kvtest::Image image;
    std::vector<kvtest::Box> lines;
};

Rendered Render(const std::vector<std::string>& text, const char* face, double points,
                kvtest::PixelFormat format) {
    kvtest::Page page(2480, 2 * kMargin + static_cast<int>(text.size()) * 75);
    Rendered r;
    r.lines = page.text_block(kMargin, kMargin, text,
                              kvtest::TextStyle{kvtest::tex_gyre_font(face), points});
    r.image = page.to_image(format);
    return r;
}

struct Engine {
    OcrEngine* e = nullptr;
    explicit Engine(std::vector<int> kinds, OcrCancelCallback cancel = nullptr) {
        EXPECT_EQ(OcrCreate(&e, cancel), 0);
        EXPECT_EQ(OcrSetKinds(e, kinds.data()), 0);
    }
    ~Engine() { OcrDestroy(e); }
};

struct Block {
    OcrBlock* b = nullptr;
    ~Block() { OcrFreeBlocks(b, 1); }
};

std::string LineText(const OcrLine& l) {
    std::string s;
    for (const uint16_t* c = l.text; *c != 0; ++c) s += *c < 0x80 ? static_cast<char>(*c) : '#';
    return s;
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    std::string w;
    for (char c : s) {
        if (c == ' ') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

std::vector<int> gProgress;
int gPolls = 0;
int gStopAt = 0;
void Record(int p) { gProgress.push_back(p); }
int StopAtPoll() { return gStopAt > 0 && ++gPolls >= gStopAt ? 1 : 0; }

OcrRegion Whole(const kvtest::Image& img, int background) {
    return OcrRegion{0, 0, img.width - 1, img.height - 1, 0, 0, background};
}

// The engine with the Latin recogniser alone and the one with both.
const std::vector<std::vector<int>> kBothEngines = {
    {OCR_LATIN_ENGLISH, OCR_KINDS_END}, {OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH, OCR_KINDS_END}};

// Reads the whole image as one region (kind 0): the call's answer.
int ReadRegion(const Engine& engine, const kvtest::Image& img, OcrBlock** block) {
    return OcrRecognizeRegion(engine.e, img.data.data(), img.width, img.height, 0, Whole(img, 2), 0,
                              block, nullptr, nullptr);
}

// Pages to stop part way, 1-bit at 11 pt: two lines, and a paragraph whose
// script is judged on a sample of its lines first; stopped at these polls.
std::vector<Rendered> StoppedPages(const char* face) {
    std::vector<Rendered> pages;
    for (const std::vector<std::string>& text :
         {std::vector<std::string>{kParagraph[0], kParagraph[1]}, kParagraph})
        pages.push_back(Render(text, face, 11.0, kvtest::PixelFormat::Bit1));
    return pages;
}
constexpr int kStopPolls[] = {1, 2, 4, 7, 12};

// Reads the whole image as one region on the English engine; the block holds
// the result when the call succeeds.
::testing::AssertionResult ReadWholeImage(const kvtest::Image& img, int kind, Block* block) {
    Engine engine({OCR_LATIN_ENGLISH, OCR_KINDS_END});
    const int rc = OcrRecognizeRegion(engine.e, img.data.data(), img.width, img.height, kind,
                                      Whole(img, 2), 0, &block->b, nullptr, nullptr);
    if (rc != 0) return ::testing::AssertionFailure() << "OcrRecognizeRegion returned " << rc;
    if (block->b == nullptr) return ::testing::AssertionFailure() << "no block";
    return ::testing::AssertionSuccess();
}

// Reads the 1-bit page's first line as a region cut tight round it (six
// columns and four rows of paper), as a form's cell hands it over, on the
// English engine: the text of the one line read.
::testing::AssertionResult ReadTightLine(const kvtest::Page& page, std::string* text) {
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    const kvtest::Box b = page.lines()[0].box;
    Engine engine({OCR_LATIN_ENGLISH, OCR_KINDS_END});
    Block block;
    const int rc =
        OcrRecognizeRegion(engine.e, img.data.data(), img.width, img.height, 0,
                           OcrRegion{b.left - 6, b.top - 4, b.right + 6, b.bottom + 4, 0, 1, 2}, 0,
                           &block.b, nullptr, nullptr);
    if (rc != 0) return ::testing::AssertionFailure() << "OcrRecognizeRegion returned " << rc;
    if (block.b == nullptr) return ::testing::AssertionFailure() << "no block";
    if (block.b->lineCount != 1)
        return ::testing::AssertionFailure() << block.b->lineCount << " lines";
    *text = LineText(block.b->lines[0]);
    return ::testing::AssertionSuccess();
}

// Renders `text` and reads the whole page as ReadWholeImage does (1-bit pages
// as kind 0, grey ones as kind 1): the text of every line read, when there
// are as many lines as `text` has.
::testing::AssertionResult ReadRenderedLines(const std::vector<std::string>& text, const char* face,
                                             double points, kvtest::PixelFormat format,
                                             std::vector<std::string>* read) {
    const Rendered page = Render(text, face, points, format);
    Block block;
    ::testing::AssertionResult ok =
        ReadWholeImage(page.image, format == kvtest::PixelFormat::Bit1 ? 0 : 1, &block);
    if (!ok) return ok << " (" << face << ")";
    if (block.b->lineCount != static_cast<int>(text.size()))
        return ::testing::AssertionFailure()
               << face << ": " << block.b->lineCount << " lines for " << text.size();
    read->clear();
    for (int i = 0; i < block.b->lineCount; ++i) read->push_back(LineText(block.b->lines[i]));
    return ::testing::AssertionSuccess();
}

}  // namespace

// Kind 0 pages carry 1 for ink, as the SDK front passes them (mode 2 turns
// them back); grey pages are thresholded.
TEST(LatinRegion, EnglishParagraphGivesItsLinesAndProgress) {
    struct Case {
        const char* face;
        double points;
        kvtest::PixelFormat format;
        int kind;
    } cases[] = {
        {"texgyretermes-regular.otf", 11.0, kvtest::PixelFormat::Bit1, 0},
        {"texgyreheros-regular.otf", 10.0, kvtest::PixelFormat::Grey8, 1},
        {"texgyrepagella-regular.otf", 12.0, kvtest::PixelFormat::Bit1, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(c.face));
        const Rendered page = Render(kParagraph, c.face, c.points, c.format);
        Engine engine({OCR_LATIN_ENGLISH, OCR_KINDS_END});
        Block block;
        int orientation = -1;
        gProgress.clear();
        ASSERT_EQ(OcrRecognizeRegion(engine.e, page.image.data.data(), page.image.width,
                                     page.image.height, c.kind, Whole(page.image, 2), 0, &block.b,
                                     &orientation, &Record),
                  0)
            << c.face;
        ASSERT_NE(block.b, nullptr);
        EXPECT_EQ(orientation, 0);
        // Five lines: 20 + 10 x floor(7 x done / 5) after each, then the
        // writer's 50 and 100.
        EXPECT_EQ(gProgress, (std::vector<int>{10, 0, 20, 30, 40, 60, 70, 90, 50, 100})) << c.face;
        ASSERT_EQ(block.b->lineCount, static_cast<int>(kParagraph.size())) << c.face;
        for (int i = 0; i < block.b->lineCount; ++i) {
            const OcrLine& l = block.b->lines[i];
            const kvtest::Box& truth = page.lines[i];
            EXPECT_NEAR(l.top, truth.top, 2) << c.face << " " << i;
            EXPECT_NEAR(l.bottom, truth.bottom, 2) << c.face << " " << i;
            // Glyph boxes are the caller's coordinates, inside the rendered line.
            for (int k = 0; k < l.boxCount; ++k) {
                if (l.text[k] == ' ') continue;
                EXPECT_GE(l.boxes[k].left, truth.left - 1);
                EXPECT_LE(l.boxes[k].right, truth.right + 1);
                EXPECT_GE(l.boxes[k].top, truth.top - 1);
                EXPECT_LE(l.boxes[k].bottom, truth.bottom + 1);
            }
        }
    }
}

// Every word of every line comes out with one space between words and none
// before the first, on the Latin-only engine.
TEST(LatinRegion, EnglishWordsAndSpacesAreRight) {
    struct Case {
        const char* face;
        double points;
    } cases[] = {
        {"texgyretermes-regular.otf", 11.0},
        {"texgyreheros-regular.otf", 10.0},
        {"texgyrepagella-regular.otf", 12.0},
        {"texgyrebonum-regular.otf", 10.0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(c.face));
        std::vector<std::string> read;
        ASSERT_TRUE(
            ReadRenderedLines(kParagraph, c.face, c.points, kvtest::PixelFormat::Bit1, &read));
        int wordsRight = 0, words = 0;
        for (size_t i = 0; i < read.size(); ++i) {
            const std::string& text = read[i];
            const std::vector<std::string> got = Words(text), want = Words(kParagraph[i]);
            // A stretch the segmentation leaves unread is read as one glyph
            // until the glyph path search comes; one that reaches over a word
            // gap joins two words, and a lone mark it leaves stands apart.
            EXPECT_NEAR(got.size(), want.size(), 1) << c.face << ": " << text;
            EXPECT_EQ(text.find("  "), std::string::npos) << c.face << ": " << text;
            EXPECT_NE(text.front(), ' ') << c.face << ": " << text;
            EXPECT_NE(text.back(), ' ') << c.face << ": " << text;
            for (size_t k = 0; k < want.size() && k < got.size(); ++k, ++words)
                wordsRight += got[k] == want[k] ? 1 : 0;
        }
        // Most words read right letter for letter.
        EXPECT_GE(wordsRight * 4, words * 3) << c.face;
    }
}

// A clean 'b' whose bowl alone also reads 'o' stays one glyph on a grey
// page, instead of a stem mark and an 'o' ("budget" read as "'oudget").
TEST(LatinRegion, CleanBIsNotSplitIntoMarkAndBowl) {
    const char* face = "texgyrepagella-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    const std::vector<std::string> text = {
        "Fresh bread is now sold at the shop each morning, baked by a family from the",
        "next valley. They start before dawn, and by seven o'clock the shelves are full",
        "morning to review the draft budget for the coming year. It has been about",
        "the same before the winter market begins in December, the treasurer said."};
    std::vector<std::string> read;
    ASSERT_TRUE(ReadRenderedLines(text, face, 12.0, kvtest::PixelFormat::Grey8, &read));
    for (size_t i = 0; i < read.size(); ++i) {
        for (const char* word :
             {"bread", "baked", "by", "before", "budget", "been", "about", "begins", "December"}) {
            if (text[i].find(word) != std::string::npos) {
                EXPECT_NE(read[i].find(word), std::string::npos) << word << " in " << read[i];
            }
        }
    }
}

// The classifier cannot tell a round letter from the zero (its normalised map
// drops the aspect, and either may come first); among letters the word's own
// passes make it the letter. The text holds no digit, so no zero may appear.
TEST(LatinRegion, RoundLettersAmongLettersAreNotZeros) {
    const std::vector<std::string> text = {
        "The moon rose over the modern town, and the door of the old school",
        "stood open: good food, cool rooms and a wooden floor for the choir."};
    const struct {
        const char* face;
        double points;
    } cases[] = {{"texgyretermes-regular.otf", 11.0},
                 {"texgyrepagella-regular.otf", 12.0},
                 {"texgyreheros-regular.otf", 10.0},
                 {"texgyreschola-regular.otf", 10.0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(c.face));
        std::vector<std::string> read;
        ASSERT_TRUE(ReadRenderedLines(text, c.face, c.points, kvtest::PixelFormat::Bit1, &read));
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].find('0'), std::string::npos) << c.face << ": " << read[i];
            for (const char* word : {"moon", "modern", "door", "good", "wooden"}) {
                if (text[i].find(word) != std::string::npos) {
                    EXPECT_NE(read[i].find(word), std::string::npos) << c.face << ": " << read[i];
                }
            }
        }
    }
}

// "o/o" drawn as a percent sign is drawn, the first o raised and both
// reaching under the slash, reads as '%'.
TEST(LatinRegion, RaisedOSlashOIsPercent) {
    const char* face = "texgyretermes-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    constexpr int kBaseline = 150, kRaise = 16, kOverlap = 5, kSpace = 14;
    kvtest::Page page(1400, 300);
    const kvtest::TextStyle style{kvtest::tex_gyre_font(face), 14.0};
    const kvtest::Box first = page.text(200, kBaseline, "Rate 45", style);
    const kvtest::Box o1 = page.text(first.right + 3, kBaseline - kRaise, "o", style);
    const kvtest::Box slash = page.text(o1.right - kOverlap, kBaseline, "/", style);
    const kvtest::Box o2 = page.text(slash.right - kOverlap, kBaseline, "o", style);
    page.text(o2.right + kSpace, kBaseline, "net", style);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    Block block;
    ASSERT_TRUE(ReadWholeImage(img, 0, &block));
    ASSERT_EQ(block.b->lineCount, 1);
    EXPECT_EQ(LineText(block.b->lines[0]), "Rate 45% net");
}

// A region away from the image origin: lines and boxes are moved back by the
// region's offset.
TEST(LatinRegion, BoxesOfAnInnerRegionAreInImageCoordinates) {
    const char* face = "texgyretermes-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    const Rendered page = Render(kParagraph, face, 11.0, kvtest::PixelFormat::Bit1);
    Engine engine({OCR_LATIN_ENGLISH, OCR_KINDS_END});
    const OcrRegion region{kMargin - 40,
                           page.lines[1].top - 20,
                           page.image.width - 200,
                           page.lines[2].bottom + 20,
                           0,
                           0,
                           2};
    Block block;
    ASSERT_EQ(OcrRecognizeRegion(engine.e, page.image.data.data(), page.image.width,
                                 page.image.height, 0, region, 0, &block.b, nullptr, nullptr),
              0);
    ASSERT_NE(block.b, nullptr);
    EXPECT_EQ(block.b->left, region.left);
    EXPECT_EQ(block.b->top, region.top);
    ASSERT_EQ(block.b->lineCount, 2);
    for (int i = 0; i < 2; ++i) {
        const OcrLine& l = block.b->lines[i];
        const kvtest::Box& truth = page.lines[i + 1];
        EXPECT_NEAR(l.top, truth.top, 2);
        EXPECT_NEAR(l.bottom, truth.bottom, 2);
        ASSERT_GT(l.boxCount, 0);
        EXPECT_NEAR(l.boxes[0].left, truth.left, 1);
        EXPECT_NEAR(l.boxes[l.boxCount - 1].right, truth.right, 1);
    }
}

// A single-line region is read as one line by the line road.
TEST(LatinRegion, SingleLineRegionGivesOneLine) {
    const char* face = "texgyretermes-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    kvtest::Page page(1800, 400);
    page.text(200, 200, "Quarterly Report", kvtest::TextStyle{kvtest::tex_gyre_font(face), 16.0});
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    Engine engine({OCR_LATIN_ENGLISH, OCR_KINDS_END});
    const kvtest::Box truth = page.lines()[0].box;
    const OcrRegion region{
        truth.left - 10, truth.top - 5, truth.right + 10, truth.bottom + 5, 0, 1, 2};
    Block block;
    gProgress.clear();
    ASSERT_EQ(OcrRecognizeRegion(engine.e, img.data.data(), img.width, img.height, 0, region, 0,
                                 &block.b, nullptr, &Record),
              0);
    ASSERT_NE(block.b, nullptr);
    EXPECT_EQ(block.b->top, region.top);
    ASSERT_EQ(block.b->lineCount, 1);
    EXPECT_NEAR(block.b->lines[0].top, truth.top, 2);
    EXPECT_NEAR(block.b->lines[0].bottom, truth.bottom, 2);
    // The line road reports nothing of its own.
    EXPECT_EQ(gProgress, (std::vector<int>{10, 0, 50, 100}));
}

// Stopping at the first poll gives 0 and no block on both engines; later
// polls give the same (the sanitizer build checks that nothing leaks). The
// whole paragraph is judged on a sample of its lines by the engine with both
// recognisers, and may be stopped there.
TEST(LatinRegion, CancelGivesNoBlock) {
    const char* face = "texgyretermes-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    for (const Rendered& page : StoppedPages(face)) {
        for (const std::vector<int>& kinds : kBothEngines) {
            for (int stopAt : kStopPolls) {
                gPolls = 0;
                gStopAt = stopAt;
                Engine engine(kinds, &StopAtPoll);
                OcrBlock* block = reinterpret_cast<OcrBlock*>(0x1);
                EXPECT_EQ(ReadRegion(engine, page.image, &block), 0) << kinds[0] << " " << stopAt;
                EXPECT_EQ(block, nullptr) << kinds[0] << " " << stopAt;
                OcrFreeBlocks(block, 1);
            }
        }
    }
    gStopAt = 0;
}

int ThrowAtPoll() {
    if (gStopAt > 0 && ++gPolls >= gStopAt) throw std::bad_alloc();
    return 0;
}

// Running out of memory part way (here the cancel poll throws) answers -1000
// with no block, leaks nothing (the sanitizer build checks) and leaves the
// engine whole: the next call reads the page, also after running out while
// a paragraph's sample was read.
TEST(LatinRegion, OutOfMemoryPartWayGivesNoBlockAndKeepsTheEngine) {
    const char* face = "texgyretermes-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    for (const Rendered& page : StoppedPages(face)) {
        for (const std::vector<int>& kinds : kBothEngines) {
            Engine engine(kinds, &ThrowAtPoll);
            for (int stopAt : kStopPolls) {
                gPolls = 0;
                gStopAt = stopAt;
                OcrBlock* block = reinterpret_cast<OcrBlock*>(0x1);
                EXPECT_EQ(ReadRegion(engine, page.image, &block), OCR_ERR_MEMORY)
                    << kinds[0] << " " << stopAt;
                EXPECT_EQ(block, nullptr) << kinds[0] << " " << stopAt;
            }
            gStopAt = 0;
            Block again;
            ASSERT_EQ(ReadRegion(engine, page.image, &again.b), 0);
            ASSERT_NE(again.b, nullptr);
            EXPECT_EQ(again.b->lineCount, static_cast<int>(page.lines.size())) << kinds[0];
        }
    }
}

// Both engines give one block for English text; a page without text gives a
// block without lines.
TEST(LatinRegion, BothEnginesGiveABlockAndBlankGivesNoLines) {
    const char* face = "texgyretermes-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    const Rendered page = Render({kParagraph[0]}, face, 11.0, kvtest::PixelFormat::Bit1);
    const std::vector<uint8_t> blank(page.image.data.size(), 0);
    for (const std::vector<int>& kinds : kBothEngines) {
        Engine engine(kinds);
        Block text, none;
        ASSERT_EQ(ReadRegion(engine, page.image, &text.b), 0);
        ASSERT_NE(text.b, nullptr);
        EXPECT_EQ(text.b->lineCount, 1) << kinds[0];
        ASSERT_EQ(OcrRecognizeRegion(engine.e, blank.data(), page.image.width, page.image.height, 0,
                                     Whole(page.image, 2), 0, &none.b, nullptr, nullptr),
                  0);
        ASSERT_NE(none.b, nullptr);
        EXPECT_EQ(none.b->lineCount, 0) << kinds[0];
    }
}

// The page road on a Latin-only engine: a laid-out page's boxes are read by
// the Latin recogniser; the orientation test, which reads with the Chinese
// model, reports such a page upright.
TEST(LatinRegion, LaidOutPageReadsThroughTheBoxRoad) {
    const char* face = "texgyretermes-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    const Rendered page = Render(kParagraph, face, 11.0, kvtest::PixelFormat::Grey8);
    Engine engine({OCR_LATIN_ENGLISH, OCR_KINDS_END});
    PackedBitmap* packed = nullptr;
    OcrLayoutBox* boxes = nullptr;
    int count = 0;
    ASSERT_EQ(OcrLayoutPage(engine.e, page.image.data.data(), page.image.width, page.image.height,
                            1, 1, 0, &packed, &boxes, &count),
              0);
    ASSERT_GE(count, 1);
    for (int mode : {0, 1}) {
        OcrBlock* blocks = nullptr;
        int n = count, orientation = -1;
        ASSERT_EQ(
            OcrRecognizeBoxes(engine.e, packed, mode, 0, boxes, &n, &blocks, &orientation, nullptr),
            0);
        EXPECT_EQ(orientation, 0);
        ASSERT_EQ(n, count);
        std::string all;
        for (int b = 0; b < n; ++b)
            for (int l = 0; l < blocks[b].lineCount; ++l)
                all += LineText(blocks[b].lines[l]) + "\n";
        EXPECT_EQ(all.rfind(kParagraph[0] + "\n", 0), 0u) << all;
        for (const char* word : {" boxing ", " jugs, ", " vexingly ", "\nJackdaws ", " sphinx "})
            EXPECT_NE(all.find(word), std::string::npos) << word << " in:\n" << all;
        OcrFreeBlocks(blocks, n);
    }
    OcrFree(packed);
    OcrFree(boxes);
}

// A receipt's amounts in a condensed sans face: the zeros are as narrow and
// round as its capital O and the one as upright as its l, so the amount may
// come out of the classifier without a single digit; it is still a number.
TEST(LatinRegion, CondensedAmountsAreDigits) {
    const std::vector<std::string> text = {"CASH TENDERED 100.00", "TOTAL 10.00"};
    struct Case {
        const char* face;
        double points;
        kvtest::PixelFormat format;
    } cases[] = {
        {"texgyreheroscn-regular.otf", 8.0, kvtest::PixelFormat::Bit1},
        {"texgyreheroscn-regular.otf", 9.0, kvtest::PixelFormat::Grey8},
        {"texgyreheroscn-bold.otf", 7.0, kvtest::PixelFormat::Bit1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(c.face));
        std::vector<std::string> read;
        ASSERT_TRUE(ReadRenderedLines(text, c.face, c.points, c.format, &read));
        EXPECT_EQ(read, text) << c.face << " " << c.points;
    }
}

// A number alone in a tight region, as a form's cell hands it over: with no
// small letter to give an x line, a point the print spread twice as wide as
// it is tall was read as a dash or an underscore. A dash at half the digits'
// height stays one.
TEST(LatinRegion, SpreadPointInALoneNumberIsAPoint) {
    struct Case {
        const char* face;
        const char* text;
        bool spread;
    } cases[] = {
        {"texgyretermes-regular.otf", "3.73", true},  {"texgyretermes-regular.otf", "100.00", true},
        {"texgyreheros-regular.otf", "12.50", true},  {"texgyreheros-regular.otf", "0.5", true},
        {"texgyreheroscn-regular.otf", "1.25", true}, {"texgyreheros-regular.otf", "22-10", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(c.face));
        kvtest::Page page(1200, 300);
        page.text(200, 120, c.text, kvtest::TextStyle{kvtest::tex_gyre_font(c.face), 10.0});
        for (const kvtest::GlyphTruth& g : page.lines()[0].glyphs) {
            if (!c.spread || g.ch != U'.') continue;
            kvtest::Box blot = g.box;
            const int grow = (2 * blot.height() - blot.width() + 1) / 2;
            blot.left -= grow;
            blot.right += grow;
            page.fill_rect(blot);
        }
        std::string read;
        ASSERT_TRUE(ReadTightLine(page, &read)) << c.text;
        EXPECT_EQ(read, c.text) << c.face;
    }
}

// A figure alone in a tight region (a form's one-digit cell) gives no lines:
// a zero read 'o' or 'O' is told by its narrow ring, and a capital O, nearly
// as wide as tall, stays a letter.
TEST(LatinRegion, LoneZeroIsAFigure) {
    struct Case {
        const char* face;
        double points;
        const char* text;
    } cases[] = {
        {"texgyreheros-regular.otf", 8.0, "0"},    {"texgyreheros-regular.otf", 12.0, "0"},
        {"texgyrepagella-regular.otf", 12.0, "0"}, {"texgyreheroscn-regular.otf", 8.0, "0"},
        {"texgyreheros-regular.otf", 12.0, "O"},   {"texgyrepagella-regular.otf", 12.0, "O"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(c.face));
        kvtest::Page page(600, 200);
        page.text(60, 100, c.text, kvtest::TextStyle{kvtest::tex_gyre_font(c.face), c.points});
        std::string read;
        ASSERT_TRUE(ReadTightLine(page, &read)) << c.face << " " << c.points;
        EXPECT_EQ(read, c.text) << c.face << " " << c.points;
    }
}

// A heading of capitals set with no leading, turned a few degrees (a curled
// receipt): read level, the lines' ends overlap the next line's rows and run
// together. The region is levelled first, so every line comes out on its
// own, read, with its glyph boxes back on the turned page's ink.
TEST(LatinRegion, CloseSetLinesAskewAreReadOneByOne) {
    const char* face = "texgyreheros-bold.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    const std::vector<std::string> heading = {"HARDWARE ENTERPRISE", "SETIA ALAM SDN BHD",
                                              "JALAN SETIA INDAH", "SEKSYEN SHAH ALAM"};
    for (const double degrees : {2.5, -2.5}) {
        kvtest::Page page(1400, 700);
        page.text_block(200, 200, heading, kvtest::TextStyle{kvtest::tex_gyre_font(face), 16.0},
                        0.8);
        page.rotate(degrees);
        const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
        Engine engine({OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH, OCR_KINDS_END});
        Block block;
        ASSERT_EQ(ReadRegion(engine, img, &block.b), 0);
        ASSERT_NE(block.b, nullptr);
        ASSERT_EQ(block.b->lineCount, static_cast<int>(heading.size())) << degrees;
        const size_t stride = (static_cast<size_t>(img.width) + 7) / 8;
        for (int i = 0; i < block.b->lineCount; ++i) {
            const OcrLine& l = block.b->lines[i];
            const std::vector<std::string> got = Words(LineText(l)), want = Words(heading[i]);
            int right = 0;
            for (const std::string& w : want)
                for (const std::string& g : got) right += g == w ? 1 : 0;
            EXPECT_GE(2 * right, static_cast<int>(want.size())) << degrees << ": " << LineText(l);
            for (int k = 0; k < l.boxCount; ++k) {
                if (l.text[k] == ' ') continue;
                const OcrCharBox& b = l.boxes[k];
                int ink = 0;
                for (int y = std::max(b.top, 0); y <= b.bottom && y < img.height; ++y)
                    for (int x = std::max(b.left, 0); x <= b.right && x < img.width; ++x)
                        ink += (img.data[y * stride + x / 8] >> (7 - x % 8)) & 1;
                EXPECT_GT(3 * ink, (b.right - b.left + 1) * (b.bottom - b.top + 1) / 4)
                    << degrees << " line " << i << " glyph " << k;
            }
        }
    }
}

// Sum of the classifier distances of a block's glyphs, and its text.
int ScoreSum(const OcrBlock& b, std::string* text) {
    int sum = 0;
    text->clear();
    for (int i = 0; i < b.lineCount; ++i) {
        const OcrLine& l = b.lines[i];
        for (int k = 0; l.text[k] != 0; ++k) sum += l.text[k] == ' ' ? 0 : l.scores[k];
        *text += LineText(l) + "\n";
    }
    return sum;
}

// The regions of one page are read on from the templates its earlier
// regions adapted, as the lines of one region are: a short word read after
// the paragraph above it matches the page's own letters more closely than
// read alone (blurred print, which the models fit less than closely). A
// region of another page, in another buffer or in the same buffer filled
// again, starts afresh.
TEST(LatinRegion, RegionsOfOnePageGoOnFromEachOther) {
    const char* face = "texgyretermes-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    const kvtest::TextStyle style{kvtest::tex_gyre_font(face), 11.0};
    const std::vector<std::string> word = {"xqzj"};
    constexpr int kWordTop = 600, kBlur = 1;
    kvtest::Page full(1800, 800), alone(1800, 800);
    const std::vector<kvtest::Box> lines = full.text_block(kMargin, kMargin, kParagraph, style);
    const kvtest::Box w = full.text_block(kMargin, kWordTop, word, style)[0];
    alone.text_block(kMargin, kWordTop, word, style);
    full.blur(kBlur);
    alone.blur(kBlur);
    const kvtest::Image page = full.to_image(kvtest::PixelFormat::Bit1);
    const kvtest::Image other = alone.to_image(kvtest::PixelFormat::Bit1);
    const OcrRegion paragraph{
        kMargin - 20, lines.front().top - 20, page.width - 100, lines.back().bottom + 20, 0, 0, 2};
    const OcrRegion wordRegion{w.left - 20, w.top - 20, w.right + 20, w.bottom + 20, 0, 0, 2};
    auto read = [&](Engine& engine, const kvtest::Image& img, const OcrRegion& region,
                    std::string* text) {
        Block block;
        EXPECT_EQ(OcrRecognizeRegion(engine.e, img.data.data(), img.width, img.height, 0, region, 0,
                                     &block.b, nullptr, nullptr),
                  0);
        return block.b != nullptr ? ScoreSum(*block.b, text) : -1;
    };
    std::string aloneText;
    int aloneScore = 0;
    {
        Engine engine({OCR_LATIN_ENGLISH, OCR_KINDS_END});
        aloneScore = read(engine, page, wordRegion, &aloneText);
    }
    ASSERT_GE(aloneScore, 0);

    enum class Next { SamePage, OtherBuffer, BufferFilledAgain };
    for (const Next next : {Next::SamePage, Next::OtherBuffer, Next::BufferFilledAgain}) {
        Engine engine({OCR_LATIN_ENGLISH, OCR_KINDS_END});
        kvtest::Image buffer = page;
        std::string text;
        ASSERT_GT(read(engine, buffer, paragraph, &text), 0);
        if (next == Next::BufferFilledAgain) {
            const uint8_t* at = buffer.data.data();
            buffer.data = other.data;
            ASSERT_EQ(buffer.data.data(), at);  // the same buffer holds the next page
        }
        const int score =
            read(engine, next == Next::OtherBuffer ? other : buffer, wordRegion, &text);
        if (next == Next::SamePage) {
            // No word of the lexicon: only the page's own letters read it.
            EXPECT_EQ(text, "xqzj\n");
            EXPECT_LT(score, aloneScore);
        } else {
            EXPECT_EQ(text, aloneText) << static_cast<int>(next);
            EXPECT_EQ(score, aloneScore) << static_cast<int>(next);
        }
    }
}
