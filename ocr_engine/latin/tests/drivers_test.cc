// The Latin drivers on rendered TeX Gyre pages: lines and words found, the
// progress a region call reports, cancelling, one line per box in line mode.
#include "glyphcore_latin/engine/drivers.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "kvtest/sample_text.h"
#include "test_pages.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace drivers_test {

using namespace glyphcore;

namespace {

const std::vector<std::string> kParagraph = kvtest::pangram_lines();

struct Rendered {
    kvtest::Image image;
    std::vector<kvtest::Box> lines;
};

// A grey page as a scanner's driver binarises it: one threshold between the
// paper and ink levels (Otsu's, on the histogram).
kvtest::Image Binarise(const kvtest::Image& grey) {
    std::vector<double> hist(256, 0.0);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) ++hist[grey.row(y)[x]];
    double total = 0, sum = 0;
    for (int i = 0; i < 256; ++i) {
        total += hist[i];
        sum += i * hist[i];
    }
    double below = 0, belowSum = 0, best = -1;
    int threshold = 128;
    for (int t = 0; t < 255; ++t) {
        below += hist[t];
        belowSum += t * hist[t];
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double d = belowSum / below - (sum - belowSum) / above;
        const double between = below * above * d * d;
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    kvtest::Image out;
    out.width = grey.width;
    out.height = grey.height;
    out.stride = (grey.width + 7) / 8;
    out.format = kvtest::PixelFormat::Bit1;
    out.data.assign(static_cast<size_t>(out.stride) * out.height, 0);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            if (grey.row(y)[x] <= threshold) out.row(y)[x / 8] |= 0x80 >> (x % 8);
    return out;
}

// `blur` is the radius of a scan-like blur before binarisation (0 none).
// `spacing` is added between glyphs (negative: set tighter).
Rendered RenderBlock(const std::vector<std::string>& text, double points,
                     const char* face = "texgyretermes-regular.otf", int blur = 0,
                     double spacing = 0) {
    kvtest::Page page(2480, 120 + static_cast<int>(text.size()) * 70);
    Rendered r;
    r.lines = page.text_block(150, 60, text,
                              kvtest::TextStyle{kvtest::tex_gyre_font(face), points, spacing});
    if (blur == 0) {
        r.image = page.to_image(kvtest::PixelFormat::Bit1);
        return r;
    }
    page.blur(blur);
    r.image = Binarise(page.to_image(kvtest::PixelFormat::Grey8));
    return r;
}

using State = latin_test::StateOwner;

struct Result {
    LatinRegion* r = nullptr;
    ~Result() { FreeLatinRegions(r); }
};

LineBox WholeImage(const kvtest::Image& img) {
    return LineBox{0, static_cast<int16_t>(img.height - 1), 0, static_cast<int16_t>(img.width - 1),
                   nullptr};
}

// The whole image read as one region, with the callbacks given.
LatinRegion* ReadWholeImage(LatinState* s, const kvtest::Image& img,
                            LatinProgressCallback progress = nullptr,
                            LatinCancelCallback cancel = nullptr) {
    const LineBox box = WholeImage(img);
    return RunLatinRegion(s, progress, cancel, img.data.data(), img.width, img.height, &box);
}

int CountWords(const std::string& text) {
    int n = 0;
    bool in = false;
    for (char c : text) {
        if (c != ' ' && !in) ++n;
        in = c != ' ';
    }
    return n;
}

int CountLines(const LatinRegion* r) {
    int n = 0;
    for (const LatinLine* l = r->lines; l != nullptr; l = l->next) ++n;
    return n;
}

// The line's text: spaces before words, '?' for a glyph without reading.
std::string Text(const LatinLine* l) {
    std::string out;
    for (const LatinWord* w = l->words; w != nullptr; w = w->next) {
        if (w != l->words) out.append(static_cast<size_t>(w->spacesBefore), ' ');
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            out += g->count > 0 ? static_cast<char>(g->codes[0]) : '?';
    }
    return out;
}

// Renders `text` as RenderBlock does, reads the whole image as one region and
// takes each line's text; fails unless it finds one line per line of text.
::testing::AssertionResult ReadRenderedLines(const std::vector<std::string>& text, double points,
                                             const char* face, int blur, double spacing,
                                             std::vector<std::string>* read) {
    const Rendered page = RenderBlock(text, points, face, blur, spacing);
    State st;
    Result res;
    res.r = ReadWholeImage(st.s, page.image);
    if (res.r == nullptr) return ::testing::AssertionFailure() << "no region read";
    if (CountLines(res.r) != static_cast<int>(text.size()))
        return ::testing::AssertionFailure() << CountLines(res.r) << " lines for " << text.size();
    read->clear();
    for (const LatinLine* l = res.r->lines; l != nullptr; l = l->next) read->push_back(Text(l));
    return ::testing::AssertionSuccess();
}

std::vector<int> gProgress;
int gPolls = 0;
int gCancelAt = 0;  // the poll that answers stop, 0 never
void RecordProgress(int percent) { gProgress.push_back(percent); }
// Once asked to stop, the callback keeps answering so.
int CancelAtPoll() { return gCancelAt > 0 && ++gPolls >= gCancelAt ? 1 : 0; }

void ResetCallbacks(int cancelAt) {
    gProgress.clear();
    gPolls = 0;
    gCancelAt = cancelAt;
}

}  // namespace

TEST(LatinDrivers, RegionCallFindsLinesAndWordsAndReportsProgress) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const Rendered page = RenderBlock(kParagraph, 11.0);
    State st;
    ResetCallbacks(0);
    Result res;
    res.r = ReadWholeImage(st.s, page.image, &RecordProgress, &CancelAtPoll);
    ASSERT_NE(res.r, nullptr);
    EXPECT_EQ(res.r->next, nullptr);
    ASSERT_EQ(CountLines(res.r), static_cast<int>(kParagraph.size()));
    EXPECT_EQ(gProgress, (std::vector<int>{20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(st.s->call.progress, nullptr);
    EXPECT_EQ(st.s->call.cancel, nullptr);
    EXPECT_EQ(st.s->call.markList, nullptr);
    int i = 0;
    for (const LatinLine* l = res.r->lines; l != nullptr; l = l->next, ++i) {
        const kvtest::Box& truth = page.lines[i];
        int words = 0;
        for (const LatinWord* w = l->words; w != nullptr; w = w->next) {
            ++words;
            ASSERT_GT(w->glyphCount, 0);
            for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
                // Glyph boxes are page coordinates inside their line.
                EXPECT_GE(g->left, truth.left - 1) << i;
                EXPECT_LE(g->right, truth.right + 1) << i;
                EXPECT_GE(g->top, truth.top - 1) << i;
                EXPECT_LE(g->bottom, truth.bottom + 1) << i;
            }
        }
        // Word gaps are judged from the glyphs read; a stretch left unread can
        // swallow one gap or add one.
        EXPECT_NEAR(words, CountWords(kParagraph[i]), 1) << i << " " << Text(l);
        EXPECT_EQ(l->wordCount, words) << i;
        EXPECT_LE(l->top, truth.top);
        EXPECT_GE(l->bottom, truth.bottom);
        // The region's bounds take in every line.
        EXPECT_LE(res.r->top, l->top);
        EXPECT_GE(res.r->bottom, l->bottom);
        EXPECT_LE(res.r->left, l->left);
        EXPECT_GE(res.r->right, l->right);
    }
}

TEST(LatinDrivers, ProgressOfOneLineIsTwentyThenNinety) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const Rendered page = RenderBlock({kParagraph[0]}, 12.0);
    State st;
    ResetCallbacks(0);
    Result res;
    res.r = ReadWholeImage(st.s, page.image, &RecordProgress);
    ASSERT_NE(res.r, nullptr);
    EXPECT_EQ(gProgress, (std::vector<int>{20, 90}));
}

// Stopping at any poll abandons the call with nothing left allocated (the
// sanitizer build checks the leaks).
TEST(LatinDrivers, CancelAbandonsTheCall) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const Rendered page = RenderBlock({kParagraph[0], kParagraph[1], kParagraph[2]}, 11.0);
    State st;
    for (int at : {1, 2, 3, 5, 9}) {
        ResetCallbacks(at);
        LatinRegion* r = ReadWholeImage(st.s, page.image, &RecordProgress, &CancelAtPoll);
        EXPECT_EQ(r, nullptr) << at;
        FreeLatinRegions(r);
        ASSERT_FALSE(gProgress.empty()) << at;
        EXPECT_EQ(gProgress.front(), 20) << at;
        if (at == 1) {
            EXPECT_EQ(gProgress.size(), 1u);
        }
        EXPECT_EQ(st.s->call.cancel, nullptr) << at;
        EXPECT_EQ(st.s->call.markList, nullptr) << at;
    }
}

int ThrowAtPoll() {
    if (gCancelAt > 0 && ++gPolls >= gCancelAt) throw std::bad_alloc();
    return 0;
}

// Running out of memory part way (here the cancel poll throws) lets the
// exception through with nothing of the call left: no callbacks, no mark list
// or stretch images in the state (the sanitizer build checks the leaks).
TEST(LatinDrivers, ExceptionPartWayLeavesNothingBehind) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const Rendered page = RenderBlock({kParagraph[0], kParagraph[1], kParagraph[2]}, 11.0);
    State st;
    for (int at : {1, 2, 4, 9}) {
        ResetCallbacks(at);
        EXPECT_THROW(ReadWholeImage(st.s, page.image, &RecordProgress, &ThrowAtPoll),
                     std::bad_alloc)
            << at;
        EXPECT_EQ(st.s->call.cancel, nullptr) << at;
        EXPECT_EQ(st.s->call.progress, nullptr) << at;
        EXPECT_EQ(st.s->call.markList, nullptr) << at;
        EXPECT_EQ(st.s->word.binding.stretches, nullptr) << at;
    }
    // The state still reads the next call in full.
    ResetCallbacks(0);
    Result res;
    res.r = ReadWholeImage(st.s, page.image);
    EXPECT_EQ(CountLines(res.r), 3);
}

TEST(LatinDrivers, LineCallKeepsTheTallerLineOfABox) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const std::string font = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    kvtest::Page page(1600, 300);
    const kvtest::Box small = page.text(100, 90, "small print here", kvtest::TextStyle{font, 9.0});
    const kvtest::Box large = page.text(100, 230, "Large Heading", kvtest::TextStyle{font, 16.0});
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    State st;
    const LineBox box = WholeImage(img);
    Result res;
    res.r = RunLatinLines(st.s, img.width, img.height, img.data.data(), &box);
    ASSERT_NE(res.r, nullptr);
    ASSERT_EQ(res.r->lineCount, 1);
    ASSERT_EQ(CountLines(res.r), 1);
    const LatinLine* l = res.r->lines;
    EXPECT_GT(l->top, small.bottom);
    EXPECT_LE(l->top, large.top);
    EXPECT_GE(l->bottom, large.bottom);
    int words = 0;
    for (const LatinWord* w = l->words; w != nullptr; w = w->next) ++words;
    EXPECT_EQ(words, 2);
    EXPECT_EQ(st.s->call.lineMode, 1);
    EXPECT_EQ(st.s->call.progress, nullptr);
}

// The commas and full stops of a text, in order.
std::string StopsAndCommas(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c == ',' || c == '.') out += c;
    return out;
}

// A comma's tail hangs below the base line where a full stop sits on it; a
// blur rounds the tail until the classifier ranks '.' first, so the line
// position must keep the comma.
TEST(LatinDrivers, CommasAndFullStopsKeepTheirPlaceOnTheBaseLine) {
    const std::vector<std::string> text = {
        "Rain fell all day, the road was wet, and we stayed in.",
        "Bread, milk, eggs and cheese were sold out by noon.",
        "Later, at four, the sun came out again over the hills.",
    };
    struct Case {
        const char* face;
        int blur;
    };
    const Case cases[] = {
        {"texgyretermes-regular.otf", 0},  {"texgyretermes-regular.otf", 1},
        {"texgyreheros-regular.otf", 0},   {"texgyreheros-regular.otf", 1},
        {"texgyrepagella-regular.otf", 0}, {"texgyrepagella-regular.otf", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(c.face));
        std::vector<std::string> read;
        ASSERT_TRUE(ReadRenderedLines(text, 11.0, c.face, c.blur, 0, &read))
            << c.face << " blur " << c.blur;
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(StopsAndCommas(read[i]), StopsAndCommas(text[i]))
                << c.face << " blur " << c.blur << ": " << read[i];
    }
}

// A full stop and a capital I are both thin; the word gap between two
// sentences must survive on tight and bold settings, where it is only a few
// pixels wider than the gaps inside words.
TEST(LatinDrivers, SentencesStartingWithIStayApart) {
    const std::vector<std::string> text = {
        "which opens in October. It will carry walkers and",
        "we met the keeper at noon. I brought the maps and",
        "the rain fell all week. It did not stop the market",
    };
    struct Case {
        const char* face;
        double spacing;
    };
    const Case cases[] = {
        {"texgyrepagella-regular.otf", -1.0},
        {"texgyretermes-bold.otf", 0.0},
        {"texgyreheros-regular.otf", -1.0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(c.face));
        std::vector<std::string> read;
        ASSERT_TRUE(ReadRenderedLines(text, 10.0, c.face, 0, c.spacing, &read)) << c.face;
        for (size_t i = 0; i < read.size(); ++i) {
            const std::string sentence = text[i].substr(text[i].find('.') - 2, 5);
            EXPECT_NE(read[i].find(sentence), std::string::npos) << c.face << ": " << read[i];
        }
    }
}

// The r and n of "worn" touch in Pagella and read as one m; the lexicon
// takes the word apart again.
TEST(LatinDrivers, TouchingRnOfAShortWordReadsRn) {
    const std::vector<std::string> text = {
        "Volunteers are needed to sort donated books, repair",
        "the worn covers and help at the desk before noon.",
    };
    for (const double spacing : {0.0, -1.0}) {
        ASSERT_TRUE(kvtest::tex_gyre_installed("texgyrepagella-regular.otf"));
        std::vector<std::string> read;
        ASSERT_TRUE(ReadRenderedLines(text, 10.0, "texgyrepagella-regular.otf", 0, spacing, &read))
            << spacing;
        EXPECT_NE(read[1].find(" worn "), std::string::npos) << spacing << ": " << read[1];
    }
}

// Blur joins the r and v of "survey" in Heros, set a little tight, into one
// glyph that reads a perfect 'N', no taller than the small letters around it;
// the word must not come out as "SUNey".
TEST(LatinDrivers, LowCapitalInsideASmallWordIsReadAgain) {
    const std::vector<std::string> text = {
        "this year. The chair promised a survey of the square before the winter market",
        "the survey of the old mill was done and a second survey is planned for",
    };
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyreheros-regular.otf"));
    for (const double spacing : {-0.25, -0.75}) {
        std::vector<std::string> read;
        ASSERT_TRUE(ReadRenderedLines(text, 11.0, "texgyreheros-regular.otf", 1, spacing, &read))
            << spacing;
        for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], text[i]) << spacing;
    }
}

// A worn line set tight (word spaces under the strip's word gap) is one
// column range of more pieces than one segmentation takes: it is read again
// cut at its word spaces rather than lost as one unread glyph, also when a
// speck beyond its end leaves the range's widest gap there.
TEST(LatinDrivers, TightWornLineIsReadWordByWord) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const std::vector<std::string> text = {"in shows remain and the other one"};
    for (const bool speck : {false, true}) {
        Rendered page = RenderBlock(text, 10.0, "texgyretermes-regular.otf", 0, -0.5);
        // Every sixth column cleared breaks each letter into pieces.
        for (int y = 0; y < page.image.height; ++y)
            for (int x = 0; x < page.image.width; x += 6)
                page.image.row(y)[x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
        if (speck) {
            // Four pixels square, three word spaces past the line, half way up.
            const kvtest::Box& line = page.lines[0];
            const int x0 = line.right + 3 * line.height() / 2, y0 = (line.top + line.bottom) / 2;
            for (int y = y0; y < y0 + 4; ++y)
                for (int x = x0; x < x0 + 4; ++x)
                    page.image.row(y)[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        }
        State st;
        Result res;
        res.r = ReadWholeImage(st.s, page.image);
        ASSERT_NE(res.r, nullptr) << speck;
        ASSERT_EQ(CountLines(res.r), 1) << speck;
        const std::string read = Text(res.r->lines);
        EXPECT_GE(CountWords(read), 5) << speck << ": " << read;
        EXPECT_EQ(read.find('~'), std::string::npos) << speck << ": " << read;
    }
}

// Boxes without anything to read give no result.
TEST(LatinDrivers, NothingToReadGivesNull) {
    const int w = 400, h = 200, stride = (w + 7) / 8;
    std::vector<uint8_t> image(static_cast<size_t>(stride) * h, 0);
    for (int y = 100; y < 103; ++y)  // a rule three rows thick
        for (int x = 50; x < 350; ++x) image[y * stride + x / 8] |= 0x80 >> (x % 8);
    State st;
    const LineBox box{0, h - 1, 0, w - 1, nullptr};
    ResetCallbacks(0);
    EXPECT_EQ(RunLatinRegion(st.s, &RecordProgress, &CancelAtPoll, image.data(), w, h, &box),
              nullptr);
    EXPECT_EQ(RunLatinLines(st.s, w, h, image.data(), &box), nullptr);
    const std::vector<uint8_t> blank(image.size(), 0);
    EXPECT_EQ(RunLatinRegion(st.s, nullptr, nullptr, blank.data(), w, h, &box), nullptr);
    FreeLatinRegions(nullptr);
    EXPECT_EQ(st.s->call.markList, nullptr);
}

}  // namespace drivers_test
