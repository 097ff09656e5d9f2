// Latin word segmentation on rendered TeX Gyre words and drawn shapes.
#include "glyphcore_latin/segmentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glyphcore_latin/candidates.h"
#include "glyphcore_latin/classify.h"
#include "kvtest/render.h"
#include "test_pages.h"

using namespace glyphcore;

namespace {

struct Word {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
};

// A word rendered at 300 dpi, cropped to whole bytes around its ink with a
// margin, as the line strip hands it on.
Word Render(const std::string& utf8, double points,
            const char* face = "texgyretermes-regular.otf") {
    const std::string font = latin_test::TexGyre(face);
    kvtest::Page page(800, 200);
    const kvtest::Box b = page.text(16, 120, utf8, kvtest::TextStyle{font, points});
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    Word w;
    const int left = (b.left - 8) / 8 * 8, top = b.top - 6;
    w.width = ((b.right + 9) / 8 * 8) - left;
    w.height = b.height() + 12;
    const int stride = (w.width + 7) / 8;
    w.bits.assign(static_cast<size_t>(stride) * w.height, 0);
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x)
            if (img.ink(left + x, top + y))
                w.bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return w;
}

struct State {
    LatinState* s = nullptr;
    explicit State(int code = 101) {
        EXPECT_EQ(CreateLatinState(&s, code, 0, 0, code == 101 ? 0 : 1), 0);
        ClearClassResultCache(s);
    }
    ~State() { DestroyLatinState(s); }
};

std::string Codes(const std::vector<LatinGlyph>& g, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += g[i].count > 0 ? static_cast<char>(g[i].codes[0]) : '?';
    return out;
}

}  // namespace

TEST(LatinSegmentation, RenderedMinimumGivesSevenGlyphs) {
    if (latin_test::TexGyre("texgyretermes-regular.otf").empty()) GTEST_SKIP();
    for (double pt : {10.0, 12.0}) {
        State st;
        const Word w = Render("minimum", pt);
        std::vector<LatinGlyph> records(kMaxWordGlyphs);
        WordExtent e{};
        const int n = SegmentLatinWord(records.data(), st.s, w.bits.data(), w.width, w.height, &e);
        EXPECT_EQ(n, 7) << pt << " pt: " << Codes(records, n);
        EXPECT_EQ(e.left, 0);
        EXPECT_EQ(e.right, w.width - 1);
        EXPECT_EQ(e.top, 6);
        // m i n i m u m: the dots go with the stems, the 'i's and 'u' are read
        // here; the arches are left to the second pass.
        ASSERT_EQ(n, 7);
        EXPECT_EQ(Codes(records, n), "?i?i?u?") << pt;
        for (int i = 0; i + 1 < n; ++i) EXPECT_LT(records[i].right, records[i + 1].left);
        EXPECT_LT(records[1].top, records[0].top);  // the i's dot is in its box
    }
}

TEST(LatinSegmentation, AccentTakenOnlyWithFrench) {
    if (latin_test::TexGyre("texgyretermes-regular.otf").empty()) GTEST_SKIP();
    const Word w = Render("\xC3\xA9", 14.0);  // é
    int bodyTop = 0;
    for (int code : {101, 103}) {
        State st(code);
        std::vector<LatinGlyph> records(kMaxWordGlyphs);
        WordExtent e{};
        const int n = SegmentLatinWord(records.data(), st.s, w.bits.data(), w.width, w.height, &e);
        ASSERT_EQ(n, 1) << code;
        if (code == 101) {
            // English: a confident 'e' leaves the accent alone.
            EXPECT_EQ(records[0].codes[0], 'e');
            bodyTop = records[0].top;
            EXPECT_GT(bodyTop, e.top);
        } else {
            // French: the accent joins the glyph, read as é or left to the
            // second pass as one unresolved glyph over both.
            EXPECT_LE(records[0].top, e.top);
            EXPECT_TRUE(records[0].count == 0 || records[0].codes[0] == 233);
        }
    }
}

TEST(LatinSegmentation, EmptyTallAndCrowdedWordsGiveNothing) {
    State st;
    std::vector<LatinGlyph> records(kMaxWordGlyphs);
    WordExtent e{};
    std::vector<uint8_t> blank(8 * 40, 0);
    EXPECT_EQ(SegmentLatinWord(records.data(), st.s, blank.data(), 64, 40, &e), 0);
    EXPECT_EQ(e.top, -1);
    // Last ink row 251 rows below the first: refused; 250: segmented.
    for (int rows : {251, 250}) {
        std::vector<uint8_t> tall(static_cast<size_t>(rows + 1) * 2, 0);
        for (int y = 0; y <= rows; ++y) tall[y * 2] = 0x3C;
        const int n = SegmentLatinWord(records.data(), st.s, tall.data(), 16, rows + 1, &e);
        if (rows == 251)
            EXPECT_EQ(n, 0);
        else
            EXPECT_GT(n, 0);
    }
    // More than 100 main components.
    const int width = 8 * 160;
    std::vector<uint8_t> dots(static_cast<size_t>(width / 8) * 20, 0);
    for (int y = 4; y < 16; ++y)
        for (int b = 0; b < width / 8; b += 1) dots[y * (width / 8) + b] = 0x70;
    EXPECT_EQ(SegmentLatinWord(records.data(), st.s, dots.data(), width, 20, &e), 0);
}
