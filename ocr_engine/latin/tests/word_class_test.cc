// Figures read inside words of letters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "glyphcore_latin/words/word_rules.h"
#include "test_state.h"
#include "word_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace word_class_test {

using namespace glyphcore;
using namespace glyphcore::testing;

namespace {

struct Offer {
    int at;      // the glyph
    char code;   // the reading it is offered
    int margin;  // that reading's score above the first's
};

struct Case {
    const char* text;
    Offer offers[2];
    const char* after;
};

// The line's reading after the pass, words separated by one space; frees it.
std::string SettleLine(LatinLine* line, const LatinLexicon* lexicon) {
    LatinRegion* region = RegionOfLines({line});
    SettleWordClasses(region, lexicon);
    std::string out;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next)
        out += (out.empty() ? "" : " ") + Reading(w);
    FreeLatinRegions(region);
    return out;
}

// The offers are to the first word's glyphs; a glyph offered nothing keeps one
// reading.
std::string Settle(const Case& c, const LatinLexicon* lexicon) {
    LatinLine* line = NewLine(c.text);
    for (const Offer& o : c.offers) {
        if (o.code == 0) continue;
        LatinGlyph* g = GlyphAt(line->words, o.at);
        g->codes[g->count] = static_cast<int16_t>(o.code);
        g->scores[g->count] = static_cast<int16_t>(kFirstScore + o.margin);
        ++g->count;
    }
    return SettleLine(line, lexicon);
}

TEST(WordClass, FigureAmongCapitalsReadsItsLetter) {
    const Case cases[] = {
        // Alone between capitals, whatever the letter scores.
        {"G5T", {{1, 'S', 90}}, "GST"},
        {"CA$H", {{2, 's', 20}}, "CASH"},
        {"G8T", {{1, 'S', 20}}, "GST"},
        {"G6T", {{1, 'S', 20}}, "G6T"},  // an S is no '6''s letter
        // Of the letters a figure is drawn like, the better scored.
        {"G8T", {{1, 'S', 30}, {1, 'B', 20}}, "GBT"},
        // Opening the word before capitals, only scored close to the figure.
        {"8AT", {{0, 'B', 15}}, "BAT"},
        {"8PCS", {{0, 'B', 60}}, "8PCS"},
        {"6M", {{0, 'G', 5}}, "6M"},
        // A '$' touching capitals with no figure beside it.
        {"POCKET$", {{6, 'S', 40}}, "POCKETS"},
        {"$R", {{0, 'S', 5}}, "SR"},
        {"$8", {{0, 'S', 5}}, "$8"},
        {"C$0008", {{1, 'S', 5}}, "C$0008"},
        // Not offered, the figure stays.
        {"G5T", {}, "G5T"},
    };
    for (const Case& c : cases) EXPECT_EQ(Settle(c, nullptr), c.after) << c.text;
}

TEST(WordClass, CodesKeepTheirFigures) {
    const Case cases[] = {
        {"WA45", {{3, 'S', 5}}, "WA45"},   {"EZ10HD05", {{3, 'O', 5}, {6, 'O', 5}}, "EZ10HD05"},
        {"B031", {{1, 'O', 5}}, "B031"},   {"27ML", {{0, 'Z', 5}}, "27ML"},
        {"U13/X", {{1, 'I', 5}}, "U13/X"}, {"SH01", {{2, 'O', 5}}, "SH01"},
        {"T2", {{1, 'Z', 5}}, "T2"},
    };
    for (const Case& c : cases) EXPECT_EQ(Settle(c, nullptr), c.after) << c.text;
}

TEST(WordClass, FigureMakingAWordOfTheLexicon) {
    latin_test::StateOwner state;
    ASSERT_NE(state.s, nullptr);
    ASSERT_NE(state.s->engine.lexicon, nullptr);
    const Case cases[] = {
        {"6oods", {{0, 'G', 40}}, "goods"},
        {"5OLD", {{0, 's', 40}}, "SOLD"},
        // A '1' is a stem: its letters need no reading of their own.
        {"Tota1", {}, "Total"},
        {"1ts", {}, "its"},
        {"TOTA1", {{4, 'L', 80}}, "TOTAL"},
        // A '$' is an S with a bar.
        {"$ummary", {}, "summary"},
        // The word is the run of letters between marks and other figures.
        {"Te1:07-35", {}, "Tel:07-35"},
        // No word, or too short to tell, or more than one figure: kept.
        {"6oodz", {{0, 'G', 40}}, "6oodz"},
        {"1st", {}, "1st"},
        {"1t", {}, "1t"},
        {"6o0ds", {{0, 'G', 40}}, "6o0ds"},
        // A figure the word's letters do not offer stays.
        {"6oods", {}, "6oods"},
    };
    for (const Case& c : cases) EXPECT_EQ(Settle(c, state.s->engine.lexicon), c.after) << c.text;
}

TEST(WordClass, StemsOfALineInCapitals) {
    const Case cases[] = {
        // Beside a mark or a lone capital a stem is the figure offered.
        {"Al, JALAN", {{1, '1', 40}}, "A1, JALAN"},
        {"lC, JALAN", {{0, '1', 5}}, "1C, JALAN"},
        {"NO.l JALAN", {{3, '1', 5}}, "NO.1 JALAN"},
        {"l-300-80-AEON", {{0, '1', 80}}, "1-300-80-AEON"},
        // Among capitals it is the letter's, left to the case rules.
        {"AlR JALAN", {{1, '1', 5}}, "AlR JALAN"},
        {"lNVOICE NO", {{0, '1', 5}}, "lNVOICE NO"},
        {"WANYl NO", {{4, '1', 5}}, "WANYl NO"},
        // A line with small letters, or a '1' not offered: kept.
        {"Al, Jalan", {{1, '1', 5}}, "Al, Jalan"},
        {"Al, JALAN", {}, "Al, JALAN"},
    };
    for (const Case& c : cases) EXPECT_EQ(Settle(c, nullptr), c.after) << c.text;
}

// A code's opening stem as wide as `opening` beside other ones of width 7.
std::string OpeningStem(const char* text, int opening) {
    LatinLine* line = NewLine(text);
    for (LatinGlyph* g = line->words->glyphs; g != nullptr; g = g->next)
        if (Code(g) == '1') g->right = static_cast<int16_t>(g->left + 6);
    LatinGlyph* first = line->words->glyphs;
    first->right = static_cast<int16_t>(first->left + opening - 1);
    return SettleLine(line, nullptr);
}

TEST(WordClass, FlaglessStemOpeningACodeIsI) {
    EXPECT_EQ(OpeningStem("100100000064-ADD", 4), "I00100000064-ADD");
    EXPECT_EQ(OpeningStem("100100000035", 5), "I00100000035");
    // As wide as the word's other ones, or with none to compare: a figure.
    EXPECT_EQ(OpeningStem("100100000035", 6), "100100000035");
    EXPECT_EQ(OpeningStem("100000000035", 4), "100000000035");
    // Too few figures for a code: a year, an amount.
    EXPECT_EQ(OpeningStem("1911", 4), "1911");
    EXPECT_EQ(OpeningStem("10100.00", 4), "10100.00");
}

}  // namespace
}  // namespace word_class_test
