// Stem pairs of a line read as a barless 'H' or kept, by their placement.
#include "glyphcore_latin/words/broken_capitals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "glyphcore_latin/words/lexicon.h"
#include "test_state.h"
#include "word_fixture.h"

namespace broken_capitals_test {

using namespace glyphcore;
using namespace glyphcore::testing;

namespace {

// A book line at about 300 dpi: x-height 18, capitals 27, base line row 29.
constexpr int kBase = 29, kXTop = 12, kCapTop = 3, kPitch = 14;

// One glyph of a hand-set word: its code, columns and top row; `drop` lowers
// its bottom under the base line.
struct Box {
    char code;
    int left, right, top, drop = 0;
};

// A word whose x-height letters stand at `kPitch` from `left` unless a box
// places them.
LatinWord* SetWord(const std::vector<Box>& boxes) {
    LatinWord* w = NewWord(std::string(boxes.size(), 'x'));
    LatinGlyph* g = w->glyphs;
    for (const Box& b : boxes) {
        g->codes[0] = static_cast<int16_t>(b.code);
        g->left = static_cast<int16_t>(b.left);
        g->right = static_cast<int16_t>(b.right);
        g->top = static_cast<int16_t>(b.top);
        g->bottom = static_cast<int16_t>(kBase + b.drop);
        g = g->next;
    }
    w->left = static_cast<int16_t>(boxes.front().left);
    w->right = static_cast<int16_t>(boxes.back().right);
    w->top = kCapTop;
    w->bottom = kBase;
    return w;
}

// Small letters of x-height from `left` on, as the rest of a word.
void AddSmall(std::vector<Box>* boxes, const char* letters, int left) {
    for (const char* c = letters; *c != '\0'; ++c, left += kPitch)
        boxes->push_back({*c, left, left + kPitch - 5, kXTop});
}

// A line of the word under test followed by "once more", which gives the line
// its x-height letters and a word space.
LatinLine* LineOf(LatinWord* word) {
    auto* line = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
    std::vector<Box> once, more;
    const int x = word->right + 20;
    AddSmall(&once, "once", x);
    AddSmall(&more, "more", x + 4 * kPitch + 20);
    line->words = word;
    word->next = SetWord(once);
    word->next->next = SetWord(more);
    line->wordCount = 3;
    return line;
}

// Two stems of capital height as a barless 'H' leaves them: serifs wide, the
// boxes only a letter gap apart, the pair as wide as it is tall.
std::vector<Box> BarlessH(int left, int drop = 0, int secondTop = kCapTop) {
    return {{'I', left, left + 12, kCapTop, drop}, {'I', left + 16, left + 29, secondTop, drop}};
}

struct Case {
    const char* name;
    std::vector<Box> boxes;
    const char* expected;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    auto with = [](std::vector<Box> head, const char* small) {
        AddSmall(&head, small, head.back().right + 4);
        return head;
    };
    cases.push_back({"barless H before small letters", with(BarlessH(0), "e"), "He"});
    {
        auto b = BarlessH(0);
        b[0].code = 'l';
        cases.push_back({"read lI", with(b, "ow"), "How"});
    }
    {
        // "ENCIIANTER": the pair among capitals.
        std::vector<Box> b = {
            {'E', 0, 17, kCapTop}, {'N', 20, 40, kCapTop}, {'C', 43, 60, kCapTop}};
        for (const Box& s : BarlessH(63)) b.push_back(s);
        for (char c : std::string("ANTER")) {
            const int left = b.back().right + 4;
            b.push_back({c, left, left + 17, kCapTop});
        }
        cases.push_back({"inside a word of capitals", b, "ENCHANTER"});
    }
    // "Illness": capital I and two l's at letter spacing, a third stem beside
    // the pair.
    cases.push_back(
        {"Ill at letter spacing",
         with({{'I', 0, 10, kCapTop}, {'l', 14, 20, kCapTop}, {'l', 24, 30, kCapTop}}, "ness"),
         "Illness"});
    // Two stems as narrow as "ll" stand: 0.8 of their height across.
    cases.push_back({"Il too narrow for an H",
                     with({{'I', 0, 9, kCapTop}, {'l', 14, 21, kCapTop}}, "se"), "Ilse"});
    {
        auto b = BarlessH(0);
        b.push_back({'.', 33, 36, 26});
        cases.push_back({"numeral II standing alone", b, "II."});
    }
    {
        std::vector<Box> b = {{'M', 0, 22, kCapTop}, {'C', 25, 42, kCapTop}};
        for (const Box& s : BarlessH(45)) b.push_back(s);
        cases.push_back({"numeral MCII", b, "MCII"});
    }
    {
        // A lot code "B-F-11": the stems set off by marks are figures.
        std::vector<Box> b = {
            {'B', 0, 17, kCapTop}, {'-', 20, 27, 15}, {'F', 30, 45, kCapTop}, {'-', 48, 55, 15}};
        for (const Box& s : BarlessH(58)) b.push_back(s);
        b.push_back({',', 91, 94, 26, 4});
        cases.push_back({"figures set off by marks", b, "B-F-II,"});
    }
    // A worn 'h': the second stem stands only at x-height.
    cases.push_back({"second stem of x-height", with(BarlessH(0, 0, kXTop), "e"), "IIe"});
    cases.push_back({"below the base line", with(BarlessH(0, 7), "e"), "IIe"});
    return cases;
}

TEST(BarlessCapitalsTest, PairsReadAsHOnlyWhereAnHStands) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        LatinWord* w = SetWord(c.boxes);
        LatinLine* line = LineOf(w);
        const int joins = JoinBarlessCapitals(line, nullptr);
        EXPECT_EQ(Reading(w), c.expected);
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::string(c.expected).size()));
        EXPECT_EQ(joins, std::string(c.expected).size() < c.boxes.size() ? 1 : 0);
        if (joins == 1) {
            // The 'H' covers both stems.
            const std::string read = Reading(w);
            const LatinGlyph* h = GlyphAt(w, static_cast<int>(read.find('H')));
            EXPECT_EQ(h->left, c.boxes[read.find('H')].left);
            EXPECT_EQ(h->right, c.boxes[read.find('H') + 1].right);
            EXPECT_EQ(h->count, 1);
        }
        FreeLatinLines(line);
    }
}

TEST(BarlessCapitalsTest, LexiconWordsAndLinesWithoutMeasuresStay) {
    {
        LatinWord* w = SetWord([] {
            auto b = BarlessH(0);
            AddSmall(&b, "e", 34);
            return b;
        }());
        w->flags |= kWordInLexicon;
        LatinLine* line = LineOf(w);
        EXPECT_EQ(JoinBarlessCapitals(line, nullptr), 0);
        EXPECT_EQ(Reading(w), "IIe");
        FreeLatinLines(line);
    }
    {
        // Too few x-height letters to find the line's base line and x-height.
        auto b = BarlessH(0);
        AddSmall(&b, "e", 34);
        LatinWord* w = SetWord(b);
        auto* line = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
        line->words = w;
        line->wordCount = 1;
        EXPECT_EQ(JoinBarlessCapitals(line, nullptr), 0);
        EXPECT_EQ(Reading(w), "IIe");
        FreeLatinLines(line);
        EXPECT_EQ(JoinBarlessCapitals(nullptr, nullptr), 0);
    }
}

// Stems of a monospaced face stand an 'H''s width apart too; the lexicon tells
// "line" from "Hadjim", never alone: a pair that fails the shape stays.
TEST(BarlessCapitalsTest, LexiconKeepsWordsOfSmallStems) {
    latin_test::StateOwner state;
    ASSERT_NE(state.s, nullptr);
    const LatinLexicon* lexicon = state.s->engine.lexicon;
    ASSERT_NE(lexicon, nullptr);
    const struct {
        char first, second;
        const char* rest;
        const char* expected;
    } cases[] = {
        {'l', 'l', "ne", "llne"},       // "line" is a word, "hne" none
        {'I', 'I', "adjim", "Hadjim"},  // neither is: the shape decides
        {'I', 'I', "e", "He"},          // "lie" is a word, but so is "he"
        {'l', 'I', "ow", "How"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto b = BarlessH(0);
        b[0].code = c.first;
        b[1].code = c.second;
        AddSmall(&b, c.rest, 34);
        LatinWord* w = SetWord(b);
        LatinLine* line = LineOf(w);
        JoinBarlessCapitals(line, lexicon);
        EXPECT_EQ(Reading(w), c.expected);
        FreeLatinLines(line);
    }
}

// A 'J' whose hook came loose: a stop low against the stem's left side at the
// head of a word or in a word of capitals, whatever case they were read in. A
// stop apart from the stem, one standing high, one right of the stem's edge
// or one after small letters stays.
TEST(HookedJTest, LowStopAgainstAStemReadsJ) {
    // The letters after the stem stand at capital height unless `small`.
    auto word = [](Box hook, char stem, const char* rest, bool small = false) {
        std::vector<Box> b = {hook, {stem, 4, 9, kCapTop}};
        int left = 13;
        for (const char* c = rest; *c != '\0'; ++c, left += 20)
            b.push_back({*c, left, left + 16, small ? kXTop : kCapTop});
        return b;
    };
    const struct {
        const char* name;
        std::vector<Box> boxes;
        const char* expected;
    } cases[] = {
        {"hook read as a stop", word({'.', 0, 5, 22}, 'l', "ALAN"), "JALAN"},
        {"hook read as a comma", word({',', 0, 4, 20}, 'I', "OHOR"), "JOHOR"},
        {"stop a column apart", word({'.', 0, 2, 22}, 'I', "ALAN"), ".IALAN"},
        {"stop standing high", word({'.', 0, 5, 10, -12}, 'l', "ALAN"), ".lALAN"},
        {"stop right of the stem's edge", word({'.', 5, 8, 22}, 'l', "ALAN"), ".lALAN"},
        {"capitals read small", word({'.', 0, 5, 22}, 'l', "alan"), "Jalan"},
        {"head of a word of small letters", word({'.', 0, 5, 22}, 'l', "alan", true), "Jalan"},
        {"inside a word of small letters",
         [&] {
             auto b = word({'.', 20, 25, 22}, 'l', "an", true);
             b[1].left = 24, b[1].right = 29;
             b.insert(b.begin(), {'a', 0, 16, kXTop});
             for (size_t k = 3; k < b.size(); ++k) b[k].left += 20, b[k].right += 20;
             return b;
         }(),
         "a.lan"},
        {"stop alone before a figure", word({'.', 0, 5, 22}, '1', ""), ".1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LatinWord* w = SetWord(c.boxes);
        LatinLine* line = LineOf(w);
        const bool join = std::string(c.expected).size() < c.boxes.size();
        EXPECT_EQ(JoinHookedJ(line), join ? 1 : 0);
        EXPECT_EQ(Reading(w), c.expected);
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::string(c.expected).size()));
        if (join) {
            // The 'J' covers the hook and the stem.
            EXPECT_EQ(w->glyphs->left, c.boxes[0].left);
            EXPECT_EQ(w->glyphs->right, c.boxes[1].right);
            EXPECT_EQ(w->glyphs->top, kCapTop);
        }
        FreeLatinLines(line);
    }
    EXPECT_EQ(JoinHookedJ(nullptr), 0);
}

}  // namespace
}  // namespace broken_capitals_test
