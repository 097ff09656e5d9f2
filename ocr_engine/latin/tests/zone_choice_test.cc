// Character choice against the line hypotheses of a word.
#include "glyphcore_latin/words/zone_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_state.h"
#include "word_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace zone_choice_test {

using namespace glyphcore;
using latin_test::StateOwner;
using namespace glyphcore::testing;

namespace {

constexpr int kGerman = 104;

// Ascender at 10, x line at 20, base line at 40: x height 20, tall height 30.
constexpr LineHypothesis kLines{10, 20, 40, 48, kPairAscBase | kPairXBase};

// Builds a zeroed glyph with exactly two readings and no scores set. left stays 0, so the box
// spans columns 0 to width.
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
        // The second reading is always the opposite case, so ChooseCaseVariant only ever picks
        // between its 'O' and 'o' arguments.
        LatinGlyph g = Glyph(c.code, c.code == 'o' ? 'O' : 'o', c.top, c.bottom);
        ChooseCaseVariant(&kLines, &g, 'O', 'o', 1);
        EXPECT_EQ(g.codes[0], c.expected) << c.name;
        EXPECT_EQ(g.count, c.count) << c.name;
    }
    // A glyph with a top mark of known height is left to the mark rules.
    LatinGlyph marked = Glyph('o', 'O', 8, 40);
    // The value 5 sits in the flag bits from 16 up. With it, the glyph keeps both readings and its
    // first code even though its top of 8 would otherwise make it 'O'.
    marked.flags = 5u << 16;
    ChooseCaseVariant(&kLines, &marked, 'O', 'o', 1);
    EXPECT_EQ(marked.codes[0], 'o');
    EXPECT_EQ(marked.count, 2);
}

// A top of 14 lies between the ascender (10) and the x line (20). Under the kGerman state, 'u'
// becomes code 252 and its other reading goes. A top of 20, or a default state with the same top,
// leaves 'u'.
TEST(ZoneChoice, DetectUmlautU) {
    StateOwner german(kGerman);
    LatinGlyph high = Glyph('u', 'v', 14, 40);  // above the x line, below the ascender
    DetectUmlautU(german.s, &kLines, &high, 1);
    EXPECT_EQ(high.codes[0], 252);
    EXPECT_EQ(high.count, 1);

    LatinGlyph plain = Glyph('u', 'v', 20, 40);
    DetectUmlautU(german.s, &kLines, &plain, 1);
    EXPECT_EQ(plain.codes[0], 'u');

    StateOwner english;
    LatinGlyph inEnglish = Glyph('u', 'v', 14, 40);
    DetectUmlautU(english.s, &kLines, &inEnglish, 1);
    EXPECT_EQ(inEnglish.codes[0], 'u');
}

// The 'c' reading is dropped, and the digit reading moves up to second place with its score 77, so
// the count falls from 3 to 2. With no digit reading, as for 's' and 'e', only the capital
// remains.
TEST(ZoneChoice, ToCapitalKeepDigit) {
    StateOwner st;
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

// With all four lines known, a box from the x line to the descender (20 to 50) gives 'g', and one
// from the ascender to the base (10 to 40) gives '9'. In the last two rows the zone mask outweighs
// the box: mask 4 yields 'g' for a tall box, and mask 1 yields '9' for a descending one.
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
        // The preceding glyph is the neighbour that decides the fallback case; here it is a
        // letter, so no digit is beside the glyph.
        LatinGlyph prev = Glyph(c.previous, 0, 20, 40);
        // The entry points at the glyph and copies its rows, so the choice is written back into g
        // itself.
        const ZoneEntry entry{&g, g.top, g.bottom, static_cast<uint8_t>(c.zones), 0};
        ChooseZoneVariant(&entry, '9', 'g', &kAllLines, 1, &prev);
        EXPECT_EQ(g.codes[0], c.expected) << c.name;
    }
}

// Only the fallback shows this g tall: it becomes 9 only beside a digit.
TEST(ZoneChoice, ChooseZoneVariantFallbackNeedsDigitBeside) {
    // Only the ascender and base pair flag is set; the x and descender slots hold -2.
    constexpr LineHypothesis kTallOnly{10, -2, 40, -2, kPairAscBase};
    for (int previous : {'a', '4'}) {
        // With rows 4 to 35 the glyph sits on neither line, and score 120 is weak. The outcome
        // then turns only on whether the previous glyph is the digit '4'.
        LatinGlyph g = Glyph('g', '9', 4, 35);
        g.scores[0] = 120;
        LatinGlyph prev = Glyph(previous, 0, 10, 40);
        const ZoneEntry entry{&g, g.top, g.bottom, 5, 0};
        ChooseZoneVariant(&entry, '9', 'g', &kTallOnly, 1, &prev);
        EXPECT_EQ(g.codes[0], previous == '4' ? '9' : 'g') << char(previous);
    }
}

}  // namespace

// ChooseByZones over small words: each glyph given by its readings and rows.
namespace {

// Describes one glyph for ZoneWord. Reading i gets score score + 40*i, so with the default 20 the
// readings score 20, 60, 100 in order, and the first reading always scores best.
struct G {
    const char* readings;  // first code first
    int top, bottom;
    uint32_t flags = 0;
    int score = 20;
};

// Glyph i spans columns 14i to 14i+10, leaving a three-column gap before the next glyph.
constexpr int kPitch = 14, kWidth = 11;

// Ascender 10, x line 20, base line 40, descender 48.
constexpr LineHypothesis kTallAndSmall{10, 20, 40, -2, kPairAscBase | kPairXBase};
constexpr LineHypothesis kTallOnly{10, -2, 40, -2, kPairAscBase};
constexpr LineHypothesis kSmallAndDescending{-2, 20, -2, 48, kPairXDesc};

// Owns a calloc'd word with its linked glyphs, released through FreeLatinWords. The entries vector
// is filled from that word.
struct ZoneWord {
    LatinWord* word;
    std::vector<ZoneEntry> entries;
    explicit ZoneWord(const std::vector<G>& glyphs, const LatinState* s) {
        word = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
        LatinGlyph** tail = &word->glyphs;
        int x = 0;
        // The top starts at 1000 so the first glyph's top wins the minimum. The bottom starts at 0
        // from calloc, and glyph rows here are never negative.
        word->top = 1000;
        for (const G& setup : glyphs) {
            auto* g = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
            // The count rises after each reading is stored, so it ends equal to the length of the
            // readings string.
            for (const char* c = setup.readings; *c != 0; ++c, ++g->count) {
                g->codes[g->count] = static_cast<uint8_t>(*c);
                g->scores[g->count] = static_cast<int16_t>(setup.score + 40 * g->count);
            }
            g->top = static_cast<int16_t>(setup.top);
            g->bottom = static_cast<int16_t>(setup.bottom);
            g->left = static_cast<int16_t>(x);
            g->right = static_cast<int16_t>(x + kWidth - 1);
            g->flags = setup.flags;
            x += kPitch;
            word->top = std::min<int16_t>(word->top, g->top);
            word->bottom = std::max<int16_t>(word->bottom, g->bottom);
            *tail = g;
            tail = &g->next;
            ++word->glyphCount;
        }
        // The word's right edge is the last glyph's left plus 13. For three glyphs x is 42, so
        // right is 41, three columns past the last glyph's right edge at 38.
        word->right = static_cast<int16_t>(x - 1);
        // One entry more than there are glyphs. BuildZoneEntries fills it from the finished word
        // and the state.
        entries.resize(glyphs.size() + 1);
        BuildZoneEntries(entries.data(), word, s);
    }
    ~ZoneWord() { FreeLatinWords(word); }
};

// An empty lines vector passes a count of 0 to ChooseByZones. A tHeight of -1 is the default; the
// cases without lines set it to 25. caseClass and oldStyle are copied into the state before the
// word is built.
struct ChoiceCase {
    const char* what;
    std::vector<G> glyphs;
    std::vector<LineHypothesis> lines;
    const char* expected;
    int tHeight = -1;
    uint8_t caseClass = kCaseOrdinary;
    uint8_t oldStyle = 0;
};

// Merging and splitting change the glyph count: four glyphs for "awe" must end as three, and five
// for "don't" stay five. For that reason each case checks the count as well as the reading.
TEST(ZoneChoice, ChooseByZones) {
    const std::vector<ChoiceCase> cases = {
        {"C on the ascender and base lines stays a capital",
         {{"Cc", 10, 40}, {"oO", 20, 40}, {"x", 20, 40}},
         {kTallAndSmall},
         "Cox"},
        {"an o reaching the ascender line is a capital",
         {{"Cc", 10, 40}, {"oO", 10, 40}, {"x", 20, 40}},
         {kTallAndSmall},
         "COx"},
        {"a capital C at x height is small",
         {{"Cc", 20, 40}, {"a", 20, 40}, {"b", 10, 40}},
         {kTallAndSmall},
         "cab"},
        {"1, i and l in a capitals word",
         {{"1", 10, 40}, {"i", 10, 40}, {"l", 10, 40}},
         {kTallOnly},
         "III",
         -1,
         kCaseCapitals},
        {"a weak g that only the fallback shows tall, between digits",
         {{"1", 10, 40}, {"g9", 6, 37, 0, 150}, {"1", 10, 40}},
         {kTallOnly},
         "191"},
        {"the same g between letters",
         {{"b", 10, 40}, {"g9", 6, 37, 0, 150}, {"b", 10, 40}},
         {kTallOnly},
         "bgb"},
        {"a 9 on the x and descender lines", {{"9g", 20, 48}}, {kSmallAndDescending}, "g"},
        {"no 9/g choice with old-style figures",
         {{"9g", 20, 48}},
         {kSmallAndDescending},
         "9",
         -1,
         kCaseOrdinary,
         1},
        {"without lines a c taller than the t is a capital",
         {{"t", 15, 40}, {"cC", 10, 40}},
         {},
         "tC",
         25},
        {"without lines an l shorter than the t is an i",
         {{"t", 15, 40}, {"l", 20, 40}},
         {},
         "ti",
         25},
        {"the same l cut at its right is an r", {{"t", 15, 40}, {"l", 20, 40, 0x20}}, {}, "tr", 25},
        {"a backslash and a v on the base line are one w",
         {{"a", 20, 40}, {"\\", 20, 40}, {"v", 20, 40}, {"e", 20, 40}},
         {kTallAndSmall},
         "awe"},
        {"a slash no taller than the letters, on the base line, is an l",
         {{"a", 20, 40}, {"/", 10, 40}, {"e", 20, 40}},
         {kTallAndSmall},
         "ale"},
        {"an apostrophe at the base line is a comma",
         {{"a", 20, 40}, {"'", 34, 44}},
         {kTallAndSmall},
         "a,"},
        {"a full stop whose tail hangs below the base line is a comma",
         {{"a", 20, 40}, {".,", 31, 44}},
         {kTallAndSmall},
         "a,"},
        {"the same with only the tall lines known",
         {{"a", 20, 40}, {".", 31, 44}},
         {kTallOnly},
         "a,"},
        // Worn type sets a stop low; one row taller than wide is no tail.
        {"a stop one row taller than wide, as deep, stays a full stop",
         {{"a", 20, 40}, {".,", 33, 44}},
         {kTallAndSmall},
         "a."},
        {"a round dot as deep below the line stays a full stop",
         {{"a", 20, 40}, {".,", 35, 44}},
         {kTallAndSmall},
         "a."},
        {"a tall mark ending on the base line stays a full stop",
         {{"a", 20, 40}, {".,", 30, 41}},
         {kTallAndSmall},
         "a."},
        {"a stop level with the letter before it, below the word's line (skew), stays",
         {{"a", 20, 40}, {"a", 23, 43}, {".,", 32, 44}},
         {kTallAndSmall},
         "aa."},
        {"the same mark hanging below that letter is a comma",
         {{"a", 20, 40}, {"a", 21, 41}, {".,", 32, 44}},
         {kTallAndSmall},
         "aa,"},
        {"a mark reaching above the middle of the x height is no comma",
         {{"a", 20, 40}, {".", 28, 44}},
         {kTallAndSmall},
         "a."},
        {"a star down on the base line is its comma reading",
         {{"a", 20, 40}, {"*,.", 33, 43}},
         {kTallAndSmall},
         "a,"},
        {"a star down on the base line is its full stop reading",
         {{"a", 20, 40}, {"*.", 34, 40}},
         {kTallAndSmall},
         "a."},
        {"a star high on the line stays", {{"a", 20, 40}, {"*,", 10, 18}}, {kTallAndSmall}, "a*"},
        {"a star reaching the middle of the x height stays",
         {{"a", 20, 40}, {"*,", 28, 40}},
         {kTallAndSmall},
         "a*"},
        {"a comma at the ascender is an apostrophe",
         {{"n", 20, 40}, {",", 10, 16}, {"t", 15, 40}},
         {kTallAndSmall},
         "n't"},
        {"a wide dash on the base line is an underscore",
         {{"a", 20, 40}, {"-", 37, 40}},
         {kTallAndSmall},
         "a_"},
        {"a slash hanging below the base line stays",
         {{"a", 20, 40}, {"/", 10, 46}, {"e", 20, 40}},
         {kTallAndSmall},
         "a/e"},
        {"a raised unread glyph in a longer word is an apostrophe",
         {{"d", 10, 40}, {"o", 20, 40}, {"n", 20, 40}, {"x", 10, 16, 0, 400}, {"t", 15, 40}},
         {kTallAndSmall},
         "don't"},
        {"a j on the x and base lines is an i",
         {{"j", 20, 40, 6u << 16}, {"n", 20, 40}},
         {kTallAndSmall},
         "in"},
        {"an i taller than an ascender, reaching below the base line, is a j",
         {{"i", 10, 46}, {"n", 20, 40}},
         {kTallAndSmall},
         "jn"},
        {"the same i ending on the base line stays",
         {{"i", 10, 41}, {"n", 20, 40}},
         {kTallAndSmall},
         "in"},
    };
    for (const ChoiceCase& c : cases) {
        // A fresh state for each case keeps one case's settings and choices from reaching the
        // next.
        StateOwner st;
        st.s->word.caseClass = c.caseClass;
        st.s->word.oldStyleDigits = c.oldStyle;
        ZoneWord w(c.glyphs, st.s);
        ChooseByZones(w.word, w.entries.data(), w.word->glyphCount, c.lines.data(),
                      static_cast<int>(c.lines.size()), c.tHeight, st.s);
        EXPECT_EQ(Reading(w.word), c.expected) << c.what;
        // The count must equal the number of characters expected, so every surviving glyph carries
        // exactly one shown character.
        EXPECT_EQ(w.word->glyphCount, static_cast<int>(std::string(c.expected).size())) << c.what;
    }
}

// A glyph much taller than the line cannot be a mark: the mark readings go,
// and a glyph read only as marks is unrecognised.
TEST(ZoneChoice, TallGlyphLosesMarkReadings) {
    // The current line spans rows 10 to 40, and each test glyph fills all of it. A glyph that tall
    // loses its '.' and ',' readings.
    StateOwner st;
    LatinLine line{};
    line.top = 10;
    line.bottom = 40;
    st.s->line.currentLine = &line;
    ZoneWord dotOrL({{".l", 10, 40}}, st.s);
    ChooseByZones(dotOrL.word, dotOrL.entries.data(), 1, &kTallOnly, 1, -1, st.s);
    // With the mark dropped, only 'l' remains, and the count confirms that one reading is left.
    EXPECT_EQ(Reading(dotOrL.word), "l");
    EXPECT_EQ(dotOrL.word->glyphs->count, 1);

    ZoneWord marks({{".,", 10, 40}}, st.s);
    ChooseByZones(marks.word, marks.entries.data(), 1, &kTallOnly, 1, -1, st.s);
    // When no reading survives, the glyph is shown as '~' with score 400.
    EXPECT_EQ(Reading(marks.word), "~");
    EXPECT_EQ(marks.word->glyphs->scores[0], 400);
}

// The rule tested in DetectUmlautU is reached through ChooseByZones. The glyph at index 1 is the
// 'u' with top 14, between the ascender and the x line.
TEST(ZoneChoice, UmlautUInGerman) {
    StateOwner st(kGerman);
    ZoneWord w({{"a", 20, 40}, {"u", 14, 40}, {"e", 20, 40}}, st.s);
    ChooseByZones(w.word, w.entries.data(), 3, &kTallAndSmall, 1, -1, st.s);
    EXPECT_EQ(GlyphAt(w.word, 1)->codes[0], 252);
}

}  // namespace

}  // namespace zone_choice_test
