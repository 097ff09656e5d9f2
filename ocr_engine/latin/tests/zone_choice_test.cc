// Character choice against the line hypotheses of a word.
#include "glyphcore_latin/zone_choice.h"

#include <gtest/gtest.h>

#include "word_fixture.h"

using namespace glyphcore;
using namespace glyphcore::testing;

namespace {

constexpr int kGerman = 104;

struct StateGuard {
    LatinState* s = nullptr;
    explicit StateGuard(int code = kEnglish) {
        EXPECT_EQ(CreateLatinState(&s, code, 0, 0, code == kEnglish ? 0 : 1), 0);
    }
    ~StateGuard() { DestroyLatinState(s); }
};

// Ascender at 10, x line at 20, base line at 40: x height 20, tall height 30.
constexpr LineHypothesis kLines{10, 20, 40, 48, kPairAscBase | kPairXBase};

LatinGlyph Glyph(int code, int second, int top, int bottom, int width = 12) {
    LatinGlyph g{};
    g.count = 2;
    g.codes[0] = static_cast<int16_t>(code);
    g.codes[1] = static_cast<int16_t>(second);
    g.top = static_cast<int16_t>(top);
    g.bottom = static_cast<int16_t>(bottom);
    g.right = static_cast<int16_t>(width);
    return g;
}

TEST(ZoneChoice, ChooseCaseVariant) {
    struct Case {
        const char* name;
        int code, top, bottom;
        int expected, count;
    } cases[] = {
        {"SmallAtAscender", 'o', 8, 40, 'O', 1},
        {"SmallAtXHeight", 'o', 20, 40, 'o', 1},
        {"CapitalAtXHeight", 'O', 20, 40, 'o', 1},
        {"CapitalAtAscender", 'O', 7, 40, 'O', 1},
    };
    for (const Case& c : cases) {
        LatinGlyph g = Glyph(c.code, c.code == 'o' ? 'O' : 'o', c.top, c.bottom);
        ChooseCaseVariant(&kLines, &g, 'O', 'o', 1);
        EXPECT_EQ(g.codes[0], c.expected) << c.name;
        EXPECT_EQ(g.count, c.count) << c.name;
    }
    // A glyph with a top mark of known height is left to the mark rules.
    LatinGlyph marked = Glyph('o', 'O', 8, 40);
    marked.flags = 5u << 16;
    ChooseCaseVariant(&kLines, &marked, 'O', 'o', 1);
    EXPECT_EQ(marked.codes[0], 'o');
    EXPECT_EQ(marked.count, 2);
}

TEST(ZoneChoice, DetectUmlautU) {
    StateGuard german(kGerman);
    LatinGlyph high = Glyph('u', 'v', 14, 40);  // above the x line, below the ascender
    DetectUmlautU(german.s, &kLines, &high, 1);
    EXPECT_EQ(high.codes[0], 252);
    EXPECT_EQ(high.count, 1);

    LatinGlyph plain = Glyph('u', 'v', 20, 40);
    DetectUmlautU(german.s, &kLines, &plain, 1);
    EXPECT_EQ(plain.codes[0], 'u');

    StateGuard english;
    LatinGlyph inEnglish = Glyph('u', 'v', 14, 40);
    DetectUmlautU(english.s, &kLines, &inEnglish, 1);
    EXPECT_EQ(inEnglish.codes[0], 'u');
}

TEST(ZoneChoice, ToCapitalKeepDigit) {
    StateGuard st;
    LatinGlyph o = Glyph('o', 'c', 20, 40);
    o.count = 3;
    o.codes[2] = '0';
    o.scores[2] = 77;
    ToCapitalKeepDigit(&o, st.s);
    EXPECT_EQ(o.codes[0], 'O');
    EXPECT_EQ(o.codes[1], '0');
    EXPECT_EQ(o.scores[1], 77);
    EXPECT_EQ(o.count, 2);

    LatinGlyph s = Glyph('s', 'e', 20, 40);
    ToCapitalKeepDigit(&s, st.s);
    EXPECT_EQ(s.codes[0], 'S');
    EXPECT_EQ(s.count, 1);
}

}  // namespace

namespace {

// Ascender 10, x line 20, base 40, descender 50; all four lines known.
constexpr LineHypothesis kAllLines{10, 20, 40, 50, kPairAscBase | kPairXBase | kPairXDesc};

TEST(ZoneChoice, ChooseZoneVariant) {
    struct Case {
        const char* name;
        int code, top, bottom, zones, score;
        int previous;
        int expected;
    } cases[] = {
        {"NineOnXAndDescender", '9', 20, 50, 6, 20, 'a', 'g'},
        {"NineOnTallLines", '9', 10, 40, 5, 20, 'a', '9'},
        {"NineOnlyDescendingZone", '9', 10, 40, 4, 20, 'a', 'g'},
        {"GOnXAndDescender", 'g', 20, 50, 6, 20, 'a', 'g'},
        {"GOnTallLines", 'g', 10, 40, 5, 20, 'a', '9'},
        {"GOnlyTallZone", 'g', 20, 50, 1, 20, 'a', '9'},
    };
    for (const Case& c : cases) {
        LatinGlyph g = Glyph(c.code, c.code == '9' ? 'g' : '9', c.top, c.bottom);
        g.scores[0] = static_cast<int16_t>(c.score);
        LatinGlyph prev = Glyph(c.previous, 0, 20, 40);
        const ZoneEntry entry{&g, g.top, g.bottom, static_cast<uint8_t>(c.zones), 0};
        ChooseZoneVariant(&entry, '9', 'g', &kAllLines, 1, &prev);
        EXPECT_EQ(g.codes[0], c.expected) << c.name;
    }
}

// Only the fallback shows this g tall: it becomes 9 only beside a digit.
TEST(ZoneChoice, ChooseZoneVariantFallbackNeedsDigitBeside) {
    constexpr LineHypothesis kTallOnly{10, -2, 40, -2, kPairAscBase};
    for (int previous : {'a', '4'}) {
        LatinGlyph g = Glyph('g', '9', 4, 35);
        g.scores[0] = 120;
        LatinGlyph prev = Glyph(previous, 0, 10, 40);
        const ZoneEntry entry{&g, g.top, g.bottom, 5, 0};
        ChooseZoneVariant(&entry, '9', 'g', &kTallOnly, 1, &prev);
        EXPECT_EQ(g.codes[0], previous == '4' ? '9' : 'g') << char(previous);
    }
}

}  // namespace
