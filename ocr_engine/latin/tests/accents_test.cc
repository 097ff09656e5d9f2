// Accents over small vowels: marks drawn over a vowel's body in code, and
// accented words rendered in a face no model was trained on.
#include "glyphcore_latin/words/accents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "glyphcore_latin/engine/drivers.h"
#include "kvtest/bitmap.h"
#include "kvtest/fonts.h"
#include "kvtest/render.h"
#include "test_state.h"
#include "word_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace accents_test {

using namespace glyphcore;
using namespace glyphcore::testing;

namespace {

// Pixels of a mark, columns from the vowel's left edge (its box is
// kGlyphWidth wide, rows kGlyphTop..kGlyphBottom: an x height of 21).
using Ink = std::vector<kvtest::Box>;

Ink Acute() {
    Ink ink;
    for (int y = 3; y <= 8; ++y) ink.push_back({7 - (y - 3) * 4 / 5, y, 8 - (y - 3) * 4 / 5, y});
    return ink;
}
Ink Grave() {
    Ink ink;
    for (int y = 3; y <= 8; ++y) ink.push_back({2 + (y - 3) * 4 / 5, y, 3 + (y - 3) * 4 / 5, y});
    return ink;
}
Ink Circumflex() {
    Ink ink;
    for (int y = 3; y <= 8; ++y) {
        ink.push_back({4 - (y - 3), y, 5 - (y - 3), y});
        ink.push_back({4 + (y - 3), y, 5 + (y - 3), y});
    }
    return ink;
}
const Ink kDiaeresis = {{1, 5, 2, 6}, {7, 5, 8, 6}};
const Ink kDot = {{3, 5, 5, 7}};
const Ink kSpeck = {{4, 6, 4, 6}};

// A ring of the x band: the body of a small vowel.
void DrawBody(kvtest::Bitmap* img, int left) {
    img->fill({left, kGlyphTop, left + kGlyphWidth - 1, kGlyphTop + 1});
    img->fill({left, kGlyphBottom - 1, left + kGlyphWidth - 1, kGlyphBottom});
    img->fill({left, kGlyphTop, left + 1, kGlyphBottom});
    img->fill({left + kGlyphWidth - 2, kGlyphTop, left + kGlyphWidth - 1, kGlyphBottom});
}

}  // namespace

// The vowel stands third in "sx?xs", its body drawn, the mark over it.
TEST(Accents, MarkOverVowelByShape) {
    struct Case {
        const char* name;
        char vowel;
        Ink mark;
        int read;
    } cases[] = {
        {"acute", 'e', Acute(), 0xE9},
        {"grave", 'a', Grave(), 0xE0},
        {"circumflex", 'o', Circumflex(), 0xF4},
        {"diaeresis", 'u', kDiaeresis, 0xFC},
        // An e worn of its bar reads c; no c of ours carries an accent above.
        {"worn e acute", 'c', Acute(), 0xE9},
        {"worn e circumflex", 'c', Circumflex(), 0xEA},
        {"c diaeresis", 'c', kDiaeresis, 'c'},
        // An i's dots stand wider than its stem; its own dot is no accent.
        {"i diaeresis", 'i', {{-2, 5, -1, 6}, {4, 5, 5, 6}}, 0xEF},
        {"i dot", 'i', kDot, 'i'},
        // A dot and the next letter's accent are no diaeresis.
        {"i dot and grave beside",
         'i',
         {{3, 5, 5, 7}, {12, 3, 13, 4}, {13, 5, 14, 6}, {14, 7, 15, 8}},
         'i'},
        {"round dot", 'e', kDot, 'e'},
        {"speck", 'e', kSpeck, 'e'},
        {"nothing", 'a', {}, 'a'},
        // A lean joined to the body is part of another letter.
        {"joined stroke", 'e', {{4, 3, 5, kGlyphTop}}, 'e'},
        // Ink coming down from over the band over the letter; the foot of a
        // descender of the line above in the band's top rows beside an accent.
        {"descender and acute",
         'e',
         {{4, 0, 5, 1},
          {9, 3, 10, 3},
          {8, 4, 9, 4},
          {7, 5, 8, 5},
          {6, 6, 7, 6},
          {5, 7, 6, 7},
          {4, 8, 5, 8}},
         0xE9},
        {"from above", 'o', {{4, 0, 5, 7}}, 'o'},
        // Three pieces are dirt, not one accent.
        {"three specks", 'e', {{0, 5, 1, 6}, {4, 5, 5, 6}, {8, 5, 9, 6}}, 'e'},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("sx") + c.vowel + "xs";
        LatinLine* line = NewLine(text);
        LatinRegion* region = RegionOfLines({line});
        const int left = 2 * kGlyphPitch;
        kvtest::Bitmap img(100, 40);
        DrawBody(&img, left);
        for (const kvtest::Box& b : c.mark)
            img.fill({left + b.left, b.top, left + b.right, b.bottom});
        ReadAccentsOverVowels(region, img.bits(), img.width(), img.height());
        EXPECT_EQ(Code(GlyphAt(line->words, 2)), c.read) << c.name;
        EXPECT_EQ(line->words->glyphCount, 5) << c.name;
        FreeLatinRegions(region);
    }
}

// The accent read as an apostrophe of its own goes with it into the letter.
TEST(Accents, MarkReadAsSignJoinsTheVowel) {
    LatinLine* line = NewLine("sxe'xs");
    LatinRegion* region = RegionOfLines({line});
    const int left = 2 * kGlyphPitch;
    kvtest::Bitmap img(100, 40);
    DrawBody(&img, left);
    for (const kvtest::Box& b : Acute()) img.fill({left + b.left, b.top, left + b.right, b.bottom});
    LatinGlyph* sign = GlyphAt(line->words, 3);
    sign->left = static_cast<int16_t>(left + 3);
    sign->right = static_cast<int16_t>(left + 8);
    sign->top = 3;
    sign->bottom = 8;
    ReadAccentsOverVowels(region, img.bits(), img.width(), img.height());
    EXPECT_EQ(line->words->glyphCount, 5);
    EXPECT_EQ(Code(GlyphAt(line->words, 2)), 0xE9);
    EXPECT_EQ(Code(GlyphAt(line->words, 3)), 'x');
    EXPECT_EQ(GlyphAt(line->words, 2)->top, 3);
    FreeLatinRegions(region);
}

// Rendered French words through the whole region reader: the accented
// letters read in order, and the same words unaccented read none.
TEST(Accents, RenderedWordsReadTheirAccents) {
    struct Case {
        const char* text;
        std::vector<int> accented;
    } cases[] = {
        {"un \xC3\xA9l\xC3\xA8ve na\xC3\xAF"
         "f sur la t\xC3\xAAte",
         {0xE9, 0xE8, 0xEF, 0xEA}},
        {"o\xC3\xB9 est la m\xC3\xBBre du g\xC3\xA2teau", {0xF9, 0xFB, 0xE2}},
        {"un eleve naif sur la tete au bout du monde", {}},
    };
    // Serif and sans faces at body sizes.
    const struct {
        const char* file;
        double points;
    } faces[] = {{"texgyretermes-regular.otf", 12.0},
                 {"texgyretermes-regular.otf", 9.0},
                 {"texgyreheros-regular.otf", 10.0},
                 {"texgyrepagella-regular.otf", 11.0}};
    for (const auto& f : faces)
        for (const Case& c : cases) {
            const std::string face = kvtest::tex_gyre_font(f.file);
            ASSERT_FALSE(face.empty()) << f.file;
            kvtest::Page page(1400, 120);
            page.text(40, 80, c.text, kvtest::TextStyle{face, f.points});
            const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
            latin_test::StateOwner st;
            const LineBox box{0, static_cast<int16_t>(img.height - 1), 0,
                              static_cast<int16_t>(img.width - 1), nullptr};
            LatinRegion* r = RunLatinRegion(st.s, nullptr, nullptr, img.data.data(), img.width,
                                            img.height, &box);
            ASSERT_NE(r, nullptr) << f.file << ": " << c.text;
            std::vector<int> accented;
            for (const LatinLine* l = r->lines; l != nullptr; l = l->next)
                for (const LatinWord* w = l->words; w != nullptr; w = w->next)
                    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                        if (Code(g) >= 0x80) accented.push_back(Code(g));
            EXPECT_EQ(accented, c.accented) << f.file << ": " << c.text;
            FreeLatinRegions(r);
        }
}

}  // namespace accents_test
