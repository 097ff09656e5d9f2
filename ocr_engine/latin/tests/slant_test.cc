// Slanted words: the lean measured on rendered words, the pieces of a line
// that lean alike, the upright shear, and a leaning word read through the
// region driver.
#include "glyphcore_latin/glyphs/slant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "glyphcore_latin/engine/drivers.h"
#include "kvtest/render.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace slant_test {

using namespace glyphcore;

namespace {

// A packed 1-bit image.
struct Bits {
    int width = 0, height = 0;
    std::vector<uint8_t> data;
    int Stride() const { return (width + 7) / 8; }
    bool Ink(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               (data[static_cast<size_t>(y) * Stride() + x / 8] & (0x80 >> (x % 8))) != 0;
    }
};

// `words` in TeX Gyre Termes at 12 points, 300 dpi, each word leaning by its
// slant (columns per row above its base line, as an oblique face leans).
Bits RenderLeaning(const std::vector<std::pair<std::string, double>>& words) {
    constexpr int kBase = 80, kHeight = 110, kLeft = 40;
    kvtest::Page page(1800, kHeight);
    const kvtest::TextStyle style{kvtest::tex_gyre_font("texgyretermes-regular.otf"), 12};
    Bits out;
    out.width = page.width();
    out.height = kHeight;
    out.data.assign(static_cast<size_t>(out.Stride()) * kHeight, 0);
    int x = kLeft;
    for (const auto& [text, slant] : words) {
        kvtest::Page one(page.width(), kHeight);
        const kvtest::Box box = one.text(x, kBase, text, style);
        const kvtest::Image img = one.to_image(kvtest::PixelFormat::Bit1);
        for (int y = 0; y < kHeight; ++y)
            for (int c = 0; c < img.width; ++c) {
                if (!img.ink(c, y)) continue;
                const int nx = c + static_cast<int>(std::lround((kBase - y) * slant));
                if (nx >= 0 && nx < out.width)
                    out.data[static_cast<size_t>(y) * out.Stride() + nx / 8] |=
                        static_cast<uint8_t>(0x80 >> (nx % 8));
            }
        x = box.right + 40;  // a wide word space
    }
    return out;
}

// A line of `text` in a TeX Gyre face at `points`, 300 dpi, with `spacing`
// extra pixels between letters.
Bits RenderLine(const char* font, double points, double spacing, const std::string& text) {
    const int height = static_cast<int>(points * 7.5);
    kvtest::Page page(2400, height);
    const kvtest::TextStyle style{kvtest::tex_gyre_font(font), points, spacing};
    page.text(30, height * 3 / 4, text, style);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    Bits out;
    out.width = img.width;
    out.height = img.height;
    out.data.assign(static_cast<size_t>(out.Stride()) * out.height, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            if (img.ink(x, y))
                out.data[static_cast<size_t>(y) * out.Stride() + x / 8] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
    return out;
}

TEST(WordSlant, MeasuresTheLeanOfARenderedWord) {
    struct Case {
        const char* word;
        double slant;
    };
    for (const Case& c : {Case{"himself", 0.0}, Case{"himself", 0.2}, Case{"would", 0.3},
                          Case{"waxy", 0.0}, Case{"Hamburg", 0.25}}) {
        const Bits b = RenderLeaning({{c.word, c.slant}});
        const double slant = WordSlant(b.data.data(), b.width, b.height);
        if (c.slant == 0)
            EXPECT_EQ(slant, 0) << c.word;
        else
            EXPECT_NEAR(slant, c.slant, 0.06) << c.word << " at " << c.slant;
    }
}

TEST(WordSlant, TooLittleInkIsUpright) {
    const Bits dot = RenderLeaning({{".", 0.3}});
    EXPECT_EQ(WordSlant(dot.data.data(), dot.width, dot.height), 0);
    EXPECT_EQ(WordSlant(nullptr, 10, 10), 0);
}

TEST(SlantPieces, PartsALineWhereTheLeanChanges) {
    const Bits b = RenderLeaning(
        {{"the", 0}, {"sea", 0}, {"proper", 0.25}, {"silver", 0.25}, {"and", 0}, {"gold", 0}});
    const std::vector<SlantPiece> pieces =
        SlantPieces(b.data.data(), b.width, b.height, 0, b.width - 1);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].slant, 0);
    EXPECT_NEAR(pieces[1].slant, 0.25, 0.06);
    EXPECT_EQ(pieces[2].slant, 0);
    // The pieces cover the range in order, each holding whole words.
    EXPECT_EQ(pieces.front().first, 0);
    EXPECT_EQ(pieces.back().last, b.width - 1);
    for (size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].first, pieces[i - 1].last + 1);
        for (int y = 0; y < b.height; ++y)
            EXPECT_FALSE(b.Ink(pieces[i].first, y) && b.Ink(pieces[i].first - 1, y));
    }
}

TEST(SlantPieces, AnUprightRangeIsOnePiece) {
    const Bits b = RenderLeaning({{"waves", 0}, {"of", 0}, {"the", 0}, {"sea", 0}});
    const std::vector<SlantPiece> pieces = SlantPieces(b.data.data(), b.width, b.height, 5, 900);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].first, 5);
    EXPECT_EQ(pieces[0].last, 900);
    EXPECT_EQ(pieces[0].slant, 0);
}

// Large type, or a page enlarged for reading, sets its letters further apart
// than body type its words: an italic range is still measured whole, and an
// upright one stays upright.
TEST(SlantPieces, LargeTypeWithLettersApartIsMeasuredWhole) {
    struct Case {
        const char* font;
        double points, spacing;
        bool leans;
    };
    for (const Case& c : {Case{"texgyretermes-italic.otf", 24, 9, true},
                          Case{"texgyrepagella-italic.otf", 28, 10, true},
                          Case{"texgyretermes-regular.otf", 24, 9, false}}) {
        const Bits b = RenderLine(c.font, c.points, c.spacing, "image sensors");
        const std::vector<SlantPiece> pieces =
            SlantPieces(b.data.data(), b.width, b.height, 0, b.width - 1);
        ASSERT_FALSE(pieces.empty()) << c.font;
        if (!c.leans) {
            EXPECT_EQ(pieces.size(), 1u) << c.font;
            EXPECT_EQ(pieces[0].slant, 0) << c.font;
            continue;
        }
        double least = 1;
        for (const SlantPiece& p : pieces) least = std::min(least, p.slant);
        EXPECT_GT(least, 0.12) << c.font;
        EXPECT_LT(least, 0.35) << c.font;
    }
}

TEST(ShearWordImage, StandsALeaningWordUprightAndMapsBack) {
    const Bits upright = RenderLeaning({{"would", 0}});
    const Bits leaning = RenderLeaning({{"would", 0.25}});
    int width = 0, shift = 0;
    uint8_t* sheared =
        ShearWordImage(leaning.data.data(), leaning.width, leaning.height, 0.25, &width, &shift);
    ASSERT_NE(sheared, nullptr);
    EXPECT_EQ(width % 8, 0);
    Bits out;
    out.width = width;
    out.height = leaning.height;
    out.data.assign(sheared, sheared + static_cast<size_t>(out.Stride()) * out.height);
    std::free(sheared);
    // Every ink pixel maps back to its place, and the word stands as it was
    // rendered, whole columns off (a column either way where the two shears
    // round apart).
    auto leftmost = [](const Bits& img) {
        for (int x = 0; x < img.width; ++x)
            for (int y = 0; y < img.height; ++y)
                if (img.Ink(x, y)) return x;
        return -1;
    };
    const int dx = leftmost(upright) - leftmost(out);
    int inked = 0, astray = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            if (!out.Ink(x, y)) continue;
            ++inked;
            EXPECT_TRUE(leaning.Ink(x + UnshearOffset(y, out.height, 0.25, shift), y));
            if (!upright.Ink(x + dx, y) && !upright.Ink(x + dx - 1, y) &&
                !upright.Ink(x + dx + 1, y))
                ++astray;
        }
    EXPECT_GT(inked, 300);
    EXPECT_EQ(astray, 0);
}

struct Region {
    LatinRegion* r = nullptr;
    ~Region() { FreeLatinRegions(r); }
};

std::string ReadRegion(const Bits& b) {
    latin_test::StateOwner st;
    const LineBox box{0, static_cast<int16_t>(b.height - 1), 0, static_cast<int16_t>(b.width - 1),
                      nullptr};
    Region res;
    res.r = RunLatinRegion(st.s, nullptr, nullptr, b.data.data(), b.width, b.height, &box);
    std::string text;
    if (res.r == nullptr) return text;
    for (const LatinLine* l = res.r->lines; l != nullptr; l = l->next)
        for (const LatinWord* w = l->words; w != nullptr; w = w->next) {
            if (!text.empty()) text += ' ';
            for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                text += static_cast<char>(Code(g));
        }
    return text;
}

TEST(LeaningWords, ReadRightBesideUprightOnes) {
    struct Case {
        std::vector<std::pair<std::string, double>> words;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{{"himself", 0.25}}, "himself"},
        {{{"he", 0}, {"would", 0.2}, {"not", 0}}, "he would not"},
        {{{"a", 0}, {"highwayman", 0.3}, {"fellow", 0.3}}, "a highwayman fellow"},
        {{{"surprising", 0}, {"silver", 0}}, "surprising silver"},
        // Short italic words among upright ones; an oblique face leans by
        // just its measured lean, and a lesser shear must read clearly better.
        {{{"for", 0}, {"Zenia", 0.3}}, "for Zenia"},
        {{{"for", 0}, {"Elizabeth", 0.3}}, "for Elizabeth"},
        {{{"read", 0}, {"Jemima.", 0.3}}, "read Jemima."},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadRegion(RenderLeaning(c.words)), c.text);
}

// Italic faces, their letters' own shapes and lean, read right; the upright
// face of the same text reads as it did.
TEST(LeaningWords, ItalicFacesReadRight) {
    struct Case {
        const char* font;
        double points, spacing;
    };
    for (const Case& c :
         {Case{"texgyrepagella-italic.otf", 14, 0}, Case{"texgyretermes-italic.otf", 24, 12},
          Case{"texgyrepagella-italic.otf", 28, 14}, Case{"texgyretermes-regular.otf", 12, 0}}) {
        const char* text = "the image sensors and scanner";
        EXPECT_EQ(ReadRegion(RenderLine(c.font, c.points, c.spacing, text)), text)
            << c.font << " at " << c.points;
    }
}

}  // namespace

}  // namespace slant_test
