// Word character rules and line passes of the post-processing.
#include "glyphcore_latin/words/word_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "box_union.h"
#include "glyphcore_latin/words/lexicon.h"
#include "kvtest/bitmap.h"
#include "kvtest/render.h"
#include "test_state.h"
#include "word_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace word_rules_test {

using namespace glyphcore;
using latin_test::StateOwner;
using namespace glyphcore::testing;

namespace {

constexpr int kFrench = 103;
constexpr int kGerman = 104;
constexpr int kDutch = 110;

// A word reading `text`; `alternatives` gives later candidates per position
// ("" for none), e.g. {"", "0"}.
LatinWord* Word(const std::string& text, const std::vector<std::string>& alternatives = {}) {
    LatinWord* w = NewWord(text);
    for (size_t i = 0; i < alternatives.size(); ++i) {
        LatinGlyph* g = GlyphAt(w, static_cast<int>(i));
        for (char c : alternatives[i]) {
            g->codes[g->count] = static_cast<uint8_t>(c);
            g->scores[g->count] = static_cast<int16_t>(kSecondScore + g->count);
            ++g->count;
        }
    }
    return w;
}

struct RuleCase {
    const char* name;
    const char* reading;
    std::vector<std::string> alternatives;
    const char* after;
};

std::string CaseName(const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; }

class FixDigitWordCases : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FixDigitWordCases, Reading) {
    StateOwner st;
    LatinWord* w = Word(GetParam().reading, GetParam().alternatives);
    FixDigitWord(st.s, w);
    EXPECT_EQ(Reading(w), GetParam().after);
    FreeLatinWords(w);
}

INSTANTIATE_TEST_SUITE_P(WordRules, FixDigitWordCases,
                         ::testing::Values(RuleCase{"CapitalO", "1O5", {}, "105"},
                                           RuleCase{"SmallLAndCapitalO", "lO3", {"1"}, "103"},
                                           RuleCase{"LWithoutOneCandidate", "lO3", {}, "lO3"},
                                           RuleCase{"SmallO", "2o", {}, "20"},
                                           RuleCase{"LetterA", "1a5", {}, "1a5"},
                                           RuleCase{"NoDigit", "lO", {"1"}, "lO"},
                                           RuleCase{"OtherCapital", "1O5B", {}, "1O5B"},
                                           RuleCase{"SWithDigitCandidate", "1s", {"", "5"}, "15"},
                                           // Two places after a point: an amount.
                                           RuleCase{"Amount", "lOO.OO", {"1"}, "100.00"},
                                           RuleCase{"AmountComma", "IO,oo", {"1"}, "10,00"},
                                           RuleCase{"OnePlace", "lO.O", {"1"}, "lO.O"},
                                           RuleCase{"AmountNoOne", "lO.OO", {}, "lO.OO"},
                                           RuleCase{"NotAllRound", "Io.Oa", {"1"}, "Io.Oa"}),
                         CaseName);

TEST(WordRules, FixDigitWordNeedsEvenHeights) {
    StateOwner st;
    LatinWord* w = Word("1O5");
    GlyphAt(w, 1)->top -= 4;
    FixDigitWord(st.s, w);
    EXPECT_EQ(Reading(w), "1O5");
    FreeLatinWords(w);
}

// A number with one letter, and what the digit prototypes say of the letter.
struct RereadCase {
    const char* name;
    const char* reading;
    int digit;  // the nearest digit's code, 0 when none
    int digitDistance, anyDistance;
    const char* after;
};

class RereadLetterInNumberCases : public ::testing::TestWithParam<RereadCase> {};

TEST_P(RereadLetterInNumberCases, Reading) {
    const RereadCase& c = GetParam();
    LatinWord* w = Word(c.reading);
    int reads = 0;
    const int changed = RereadLetterInNumber(w, [&](const LatinGlyph* g) {
        ++reads;
        EXPECT_TRUE(IsLetter(Code(g)));
        return DigitReread{c.digit, c.digitDistance, c.anyDistance};
    });
    EXPECT_EQ(Reading(w), c.after);
    EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0);
    EXPECT_LE(reads, 1);
    FreeLatinWords(w);
}

INSTANTIATE_TEST_SUITE_P(
    WordRules, RereadLetterInNumberCases,
    ::testing::Values(RereadCase{"Inside", "90b6468", '6', 300, 290, "9066468"},
                      RereadCase{"First", "i5.00", '1', 200, 180, "15.00"},
                      RereadCase{"AfterPoint", "13.l0", '1', 150, 150, "13.10"},
                      RereadCase{"Date", "2l/03/2018", '1', 150, 140, "21/03/2018"},
                      RereadCase{"DigitTooFar", "90b6468", '6', 500, 290, "90b6468"},
                      RereadCase{"NoDigitPrototype", "90b6468", 0, 0, 0, "90b6468"},
                      RereadCase{"TwoLetters", "9ab6468", '6', 100, 100, "9ab6468"},
                      RereadCase{"Currency", "RM12.50", '1', 100, 100, "RM12.50"},
                      RereadCase{"UnitAtEnd", "12x", '1', 100, 100, "12x"},
                      RereadCase{"TimesAtStart", "x12", '1', 100, 100, "x12"},
                      RereadCase{"OneDigit", "1b", '6', 100, 100, "1b"},
                      RereadCase{"Percent", "1b%", '6', 100, 100, "1b%"},
                      RereadCase{"Dollar", "$1b.50", '6', 100, 100, "$16.50"},
                      RereadCase{"NumberSign", "#12O4", '0', 100, 100, "#1204"},
                      RereadCase{"PercentAfter", "1O5%", '0', 100, 100, "105%"},
                      RereadCase{"UnitAfterSign", "$x12", '1', 100, 100, "$x12"},
                      RereadCase{"UnitBeforePercent", "12x%", '1', 100, 100, "12x%"},
                      RereadCase{"SignInside", "12$b5", '6', 100, 100, "12$b5"},
                      RereadCase{"PercentFirst", "%1b5", '6', 100, 100, "%1b5"},
                      RereadCase{"NotANumber", "12b4a", '6', 100, 100, "12b4a"}),
    [](const ::testing::TestParamInfo<RereadCase>& info) { return std::string(info.param.name); });

// The letters of a long figure string are worn figures: the prototypes read
// 'o', 'u', 'q' and 'd' as a near '0', 'i' and 'l' as a near '1', 's' as a
// near '5'; any other letter lies far from every digit.
TEST(WordRules, RereadLettersInFigureRun) {
    const struct {
        const char* reading;
        int shortRows;  // how much shorter than the figures the letters stand
        const char* after;
    } cases[] = {
        {"rooouu2902", 0, "r000002902"},  // the code's letter stays
        {"oq0800589824", 0, "000800589824"},
        {"#od065b195584", 0, "#00065b195584"},
        {"12345o", 8, "123450"},          // worn down to half its height
        {"12345o", 12, "12345o"},         // a mark's height
        {"cs00018751", 0, "cs00018751"},  // a prefix, however like figures
        {"12o4", 0, "12o4"},              // too few figures
        {"ab12345cd", 0, "ab12345cd"},    // too many letters
        {"12500ml", 0, "12500ml"},        // a unit ends it
        {"2018-123l", 0, "2018-1231"},
        {"2018-12-3l", 0, "2018-12-3l"},  // a part of one figure
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        for (int i = 0; i < w->glyphCount; ++i)
            if (IsLetter(Code(GlyphAt(w, i)))) GlyphAt(w, i)->top += c.shortRows;
        const int changed = RereadLettersInFigureRun(w, [](const LatinGlyph* g) {
            const int code = Code(g);
            if (std::strchr("oudq", code) != nullptr) return DigitReread{'0', 110, 100};
            if (std::strchr("il", code) != nullptr) return DigitReread{'1', 110, 100};
            if (code == 's') return DigitReread{'5', 110, 100};
            return DigitReread{'8', 300, 100};
        });
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0) << c.reading;
        FreeLatinWords(w);
    }
}

// A letter in an amount's two decimals is a worn figure, short or not, when
// the digit prototypes allow it: they give '0' at `distance` from a glyph
// whose nearest prototype lies at 100.
TEST(WordRules, RereadAmountDecimals) {
    const struct {
        const char* reading;
        int distance;  // of every letter's digit
        const char* after;
    } cases[] = {
        {"9.QO", 120, "9.00"},       {"332.JO", 120, "332.00"}, {"$8.2O", 120, "$8.20"},
        {"(12.0o)", 120, "(12.0o)"},  // no amount's ending: an opening bracket
        {"12.0o)", 120, "12.00)"},   {"75.0u", 140, "75.0u"},  // the digit lies too far
        {"7.Cc", 140, "7.Cc"},       {"1.5kg", 120, "1.5kg"},  // three places
        {"A1.00", 120, "A1.00"},     {"1.5L", 120, "1.50"},     {"12.00", 120, "12.00"},
        {"1-2.00", 120, "1-2.00"},   {"SO", 120, "SO"},
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        GlyphAt(w, w->glyphCount - 1)->top += 6;  // a worn place stands short
        const int changed = RereadAmountDecimals(w, [&](const LatinGlyph*) {
            return DigitReread{'0', c.distance, 100};
        });
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0) << c.reading;
        FreeLatinWords(w);
    }
}

// A reading and what a rule makes of it.
struct ReadingCase {
    const char* reading;
    const char* after;
};

// A rule of the word alone turns each reading into its `after`, a glyph a
// character, answering 1 exactly where that differs from the reading.
void ExpectWordRule(int (*rule)(LatinWord*), const std::vector<ReadingCase>& cases) {
    for (const ReadingCase& c : cases) {
        LatinWord* w = Word(c.reading);
        const int changed = rule(w);
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(changed, std::string(c.after) != c.reading ? 1 : 0) << c.reading;
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::string(c.after).size())) << c.reading;
        FreeLatinWords(w);
    }
}

TEST(WordRules, DropQuotesInNumber) {
    const std::vector<ReadingCase> cases = {
        {"8'1200", "81200"},   {"2'1.90", "21.90"},  {"51\"8", "518"},
        {"$1'2.50", "$12.50"}, {"5'11\"", "5'11\""},  // feet and inches
        {"'120", "'120"},                             // a quote opening the word
        {"1'2", "1'2"},                               // too few figures to tell
        {"12'ab3", "12'ab3"},                         // letters: no number
        {"12'3'4", "1234"},
    };
    ExpectWordRule(DropQuotesInNumber, cases);
}

// Points read for the thousands commas of a number that another mark ends
// become commas; a number that may be written with points for thousands, or
// is no number at all, stays as read.
TEST(WordRules, CommasBetweenFigureGroups) {
    const std::vector<ReadingCase> cases = {
        {"8.291.92", "8,291.92"},
        {"$32.747.31", "$32,747.31"},
        {"(1.510,872)", "(1,510,872)"},
        {"1.234.567.8", "1,234,567.8"},
        {"2,071.239", "2,071.239"},  // one point: it may be a decimal one
        {"1.301.124", "1.301.124"},  // points for thousands
        {"1.234.567,89", "1.234.567,89"},
        {"12.34.56", "12.34.56"},  // groups of two: a date or a code
        {"1.2345.67", "1.2345.67"},
        {"1,234,567.89", "1,234,567.89"},
        {"a.123.45", "a.123.45"},
        {"1..234.56", "1..234.56"},
    };
    ExpectWordRule(CommasBetweenFigureGroups, cases);
}

// A quote mark lying within a neighbouring figure's box is a piece of it; one
// beside a figure, or within a letter's box, stays.
TEST(WordRules, DropQuotesInsideFigures) {
    const struct {
        const char* reading;
        int quote;   // the quote mark's place
        int inside;  // the glyph whose box holds it, -1 none
        const char* after;
    } cases[] = {
        {"'28,", 0, 1, "28,"}, {"07'28", 2, 3, "0728"}, {"2'PIN", 1, 0, "2PIN"},
        {"'98", 0, -1, "'98"}, {"L'AN", 1, 0, "L'AN"},
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        if (c.inside >= 0) {
            LatinGlyph* q = GlyphAt(w, c.quote);
            const LatinGlyph* holder = GlyphAt(w, c.inside);
            q->left = holder->left;
            q->right = static_cast<int16_t>(holder->left + 2);
            q->top = holder->top;
            q->bottom = static_cast<int16_t>(holder->top + 4);
        }
        const int changed = DropQuotesInsideFigures(w);
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(changed, std::string(c.after) != c.reading ? 1 : 0) << c.reading;
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::string(c.after).size())) << c.reading;
        FreeLatinWords(w);
    }
}

TEST(WordRules, ReadDateSlashes) {
    const std::vector<ReadingCase> cases = {
        {"08102i2017", "08/02/2017"},   {"26l02l18", "26/02/18"},
        {"11101/2019", "11/01/2019"},   {"12I28/2017", "12/28/2017"},  // month first
        {"0610312018", "06/03/2018"},                                  // both read '1'
        {"06103118", "06103118"},        // both '1' without a century: a code
        {"0610312318", "0610312318"},    // nor with another century
        {"40l02l18", "40l02l18"},        // no such day
        {"13l13l18", "13l13l18"},        // no such month either way
        {"26l02l1b", "26l02l1b"},        // a letter in the year
        {"26-02l18", "26-02l18"},        // another separator
        {"26l02l20181", "26l02l20181"},  // no date's length
    };
    ExpectWordRule(ReadDateSlashes, cases);
}

// A lone small 'l' is a figure one ("l pc" on a receipt's item line) unless a
// number before it makes it a unit ("5 l"); the digit prototypes must agree.
TEST(WordRules, RereadLoneOne) {
    struct Case {
        const char* previous;  // nullptr: first on its line
        const char* reading;
        int digit, digitDistance, anyDistance;
        const char* after;
    };
    const std::vector<Case> cases = {
        {nullptr, "l", '1', 120, 110, "1"}, {"Qty", "l", '1', 120, 110, "1"},
        {"SR", "l", '1', 200, 100, "l"},  // the one lies too far
        {"500", "l", '1', 120, 110, "l"},   {"Qty", "I", '1', 120, 110, "I"},
        {"Qty", "ll", '1', 120, 110, "ll"}, {"Qty", "l", '7', 120, 110, "l"},
    };
    for (const Case& c : cases) {
        LatinWord* previous = c.previous != nullptr ? Word(c.previous) : nullptr;
        LatinWord* w = Word(c.reading);
        const int changed = RereadLoneOne(w, previous, [&](const LatinGlyph*) {
            return DigitReread{c.digit, c.digitDistance, c.anyDistance};
        });
        EXPECT_EQ(Reading(w), c.after) << c.reading << " after " << (c.previous ? c.previous : "");
        EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0);
        FreeLatinWords(w);
        if (previous != nullptr) FreeLatinWords(previous);
    }
}

// "TOTAL ; 80.91", "TOTAL; 80.91": a ';' alone or ending a word, read off a
// colon whose lower dot blurred into a tail. Its foot on the base line of the
// letters and figures makes it a colon; a comma's tail below it keeps the
// semicolon (ending a word, any tail at all), as does one inside a word, or a
// line with too few glyphs to place its base line.
TEST(WordRules, LoneSemicolonsToColons) {
    struct Case {
        const char* before;
        const char* mark;
        int markBottom;
        const char* reading;
    };
    const std::vector<Case> cases = {
        {"TOTAL", ";", kGlyphBottom, "TOTAL : 80.91"},
        {"TOTAL", ";", kGlyphBottom + 2, "TOTAL : 80.91"},  // within the slack
        {"TOTAL", ";", kGlyphBottom + 6, "TOTAL ; 80.91"},
        {"TOTAL", "A;", kGlyphBottom, "TOTAL A: 80.91"},
        {"TOTAL", "A;", kGlyphBottom + 2, "TOTAL A; 80.91"},  // a short prose comma
        {"TOTAL", "A;", kGlyphBottom + 6, "TOTAL A; 80.91"},
        {"TOTAL", "A;B", kGlyphBottom, "TOTAL A;B 80.91"},
        {"", ";", kGlyphBottom, " ; 80"},
    };
    for (const Case& c : cases) {
        LatinLine line{};
        LatinWord* first = NewWord(c.before);
        LatinWord* mark = NewWord(c.mark, 100);
        LatinWord* last = NewWord(std::string(c.before).empty() ? "80" : "80.91", 200);
        const int at = static_cast<int>(std::strchr(c.mark, ';') - c.mark);
        GlyphAt(mark, at)->bottom = static_cast<int16_t>(c.markBottom);
        first->next = mark;
        mark->next = last;
        line.words = first;
        LoneSemicolonsToColons(&line);
        EXPECT_EQ(Reading(first) + " " + Reading(mark) + " " + Reading(last), c.reading)
            << c.markBottom;
        FreeLatinWords(first);
    }
}

// A number with a sign read as other glyphs, and how far the sign's
// prototype lies (the nearest prototype of any class at 100).
struct SignCase {
    const char* name;
    const char* reading;
    int firstTaller;  // rows the first glyph reaches above the others
    int lastShorter;  // rows the last glyph starts below the others
    int signDistance;
    const char* after;
};

class RereadSignInNumberCases : public ::testing::TestWithParam<SignCase> {};

TEST_P(RereadSignInNumberCases, Reading) {
    const SignCase& c = GetParam();
    LatinWord* w = Word(c.reading);
    GlyphAt(w, 0)->top -= c.firstTaller;
    GlyphAt(w, w->glyphCount - 1)->top += c.lastShorter;
    const int lastRight = GlyphAt(w, w->glyphCount - 1)->right;
    const int changed = RereadSignInNumber(w, [&](const SignBox&, int code) {
        EXPECT_TRUE(code == '$' || code == '%');
        return PrototypeReread{c.signDistance, 100};
    });
    EXPECT_EQ(Reading(w), c.after);
    EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0);
    // A sign read from two glyphs is one glyph over both boxes.
    EXPECT_EQ(w->glyphCount, static_cast<int>(std::strlen(c.after)));
    EXPECT_EQ(GlyphAt(w, w->glyphCount - 1)->right, lastRight);
    FreeLatinWords(w);
}

INSTANTIATE_TEST_SUITE_P(
    WordRules, RereadSignInNumberCases,
    ::testing::Values(SignCase{"LetterBeforeAmount", "s8.20", 0, 0, 120, "$8.20"},
                      SignCase{"CapitalBeforeAmount", "S0.50", 0, 0, 130, "$0.50"},
                      SignCase{"SignTooFar", "s8.20", 0, 0, 140, "s8.20"},
                      SignCase{"DigitAsTallAsDigits", "58.20", 0, 0, 100, "58.20"},
                      SignCase{"DigitTallerThanDigits", "58.20", 4, 0, 100, "$8.20"},
                      SignCase{"NoTwoDecimals", "s8.2", 0, 0, 100, "s8.2"},
                      SignCase{"LetterInAmount", "s8.2O", 0, 0, 100, "s8.2O"},
                      SignCase{"PercentAsX", "6x", 0, 0, 120, "6%"},
                      SignCase{"PercentAsTwo", "@6vo", 0, 0, 120, "@6%"},
                      SignCase{"PercentAfterWord", "GST@6X", 0, 0, 120, "GST@6%"},
                      SignCase{"PercentTooFar", "6x", 0, 0, 140, "6x"},
                      SignCase{"ShortTail", "6x", 0, 8, 100, "6x"},
                      SignCase{"Time", "22:17PM", 0, 0, 100, "22:17PM"},
                      SignCase{"TimeSmall", "17:5x", 0, 0, 100, "17:5x"},
                      SignCase{"Unit", "22g", 0, 0, 100, "22g"},
                      SignCase{"ManyDigits", "1234x", 0, 0, 100, "1234x"},
                      SignCase{"LoneOne", "1ts", 0, 0, 100, "1ts"},
                      SignCase{"InsideWord", "Ple8se", 0, 0, 100, "Ple8se"},
                      SignCase{"ThreeAfter", "6abc", 0, 0, 100, "6abc"},
                      SignCase{"Ordinal", "23rd", 0, 0, 100, "23rd"},
                      SignCase{"Plural", "20's", 0, 0, 100, "20's"},
                      SignCase{"NumberSign", "3#", 0, 0, 100, "3#"}),
    [](const ::testing::TestParamInfo<SignCase>& info) { return std::string(info.param.name); });

// A percent sign broken into two figures: the pieces' box against the sign's
// prototype (the nearest of any class at `anyDistance`), each piece 100 from
// its nearest digit.
TEST(WordRules, RereadPercentPieces) {
    const struct {
        const char* reading;
        int signDistance, anyDistance;
        const char* after;
    } cases[] = {
        {"@690:", 130, 130, "@6%:"}, {"696", 135, 135, "6%"},
        {"(600,", 90, 90, "(6%,"},   {"696", 145, 145, "696"},    // as far as two figures
        {"696", 120, 110, "696"},                                 // another class nearer
        {"2016", 100, 100, "2016"},                               // a year
        {"6%", 100, 100, "6%"},      {"G696", 100, 100, "G696"},  // a code
        {"1.96", 100, 100, "1.96"},                               // an amount
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        const int lastRight = GlyphAt(w, w->glyphCount - 1)->right;
        const int changed = RereadPercentPieces(
            w,
            [&](const SignBox&, int code) {
                EXPECT_EQ(code, '%');
                return PrototypeReread{c.signDistance, c.anyDistance};
            },
            [](const LatinGlyph* g) {
                return DigitReread{Code(g), 100, 100};
            });
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0) << c.reading;
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::strlen(c.after))) << c.reading;
        EXPECT_EQ(GlyphAt(w, w->glyphCount - 1)->right, lastRight) << c.reading;
        FreeLatinWords(w);
    }
}

// A tilde standing taller than wide is a receipt's asterisk when the
// asterisk's prototype allows it (the nearest of any class at 100); a row of
// tildes turns whole or not at all.
TEST(WordRules, RereadTallTildes) {
    const struct {
        const char* reading;
        int height;  // of every tilde; glyphs are 10 wide
        int starDistance;
        const char* after;
    } cases[] = {
        {"~~~~", 21, 120, "****"}, {"~", 21, 120, "*"},     {"~", 21, 140, "~"},  // too far
        {"~", 6, 120, "~"},                                                       // a wave
        {"~", 10, 120, "~"},                                                      // as tall as wide
        {"A~B", 21, 120, "A*B"},   {"a~b", 21, 120, "a~b"},  // a leader's dot   {"-", 21, 120,
                                                             // "-"},
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        for (int i = 0; i < w->glyphCount; ++i)
            GlyphAt(w, i)->top = static_cast<int16_t>(kGlyphBottom - c.height + 1);
        const int changed = RereadTallTildes(w, [&](const SignBox&, int code) {
            EXPECT_EQ(code, '*');
            return PrototypeReread{c.starDistance, 100};
        });
        EXPECT_EQ(Reading(w), c.after) << c.reading << " " << c.height;
        EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0) << c.reading;
        FreeLatinWords(w);
    }
}

TEST(WordRules, RereadTallTildesTurnsRowsWhole) {
    LatinWord* w = Word("A~~~B~");
    for (int i = 0; i < w->glyphCount; ++i) GlyphAt(w, i)->top = kGlyphBottom - 20;
    GlyphAt(w, 2)->top = kGlyphBottom - 4;  // a leader's flat dot in the row
    EXPECT_EQ(RereadTallTildes(w,
                               [](const SignBox&, int) {
                                   return PrototypeReread{120, 100};
                               }),
              1);
    EXPECT_EQ(Reading(w), "A~~~B*");
    FreeLatinWords(w);
}

// A lone glyph that is no one-letter word becomes the ampersand its
// prototype allows (the nearest of any class at 100). The fixture's glyphs
// stand 21 rows high and 10 columns wide.
TEST(WordRules, RereadLoneAmpersand) {
    const struct {
        const char* reading;
        int width;
        int ampersandDistance;
        const char* after;
    } cases[] = {
        {"h", 10, 120, "&"},   {"8", 10, 120, "&"}, {"h", 10, 140, "h"},  // too far
        {"a", 10, 120, "a"},   {"I", 10, 120, "I"}, {"i", 10, 120, "i"},
        {"X", 10, 120, "X"},  // a check mark
        {"o", 10, 120, "o"},  // an x-height letter
        {"l", 6, 120, "l"},   // a stem
        {"hb", 10, 120, "hb"}, {".", 10, 120, "."},
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        w->glyphs->right = static_cast<int16_t>(w->glyphs->left + c.width - 1);
        const int changed = RereadLoneAmpersand(w, [&](const SignBox&, int code) {
            EXPECT_EQ(code, '&');
            return PrototypeReread{c.ampersandDistance, 100};
        });
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0) << c.reading;
        FreeLatinWords(w);
    }
}

// An at sign in pieces: the glyphs marked '<' in `reach` reach 3 columns
// into the one before. A box of one glyph lies 100 from its nearest
// prototype; a box over several lies `atDistance` from the at sign and
// `anyDistance` from its nearest prototype.
TEST(WordRules, JoinAtSignPieces) {
    StateOwner st;
    const struct {
        const char* reading;
        const char* reach;
        int atDistance, anyDistance;
        const char* after;
    } cases[] = {
        {"RICE(dPERMAS", "     <      ", 110, 110, "RICE@PERMAS"},
        {"(oD6%", " <<  ", 110, 110, "@6%"},
        {"(oD6%", " <   ", 110, 110, "@D6%"},                        // the third piece stands apart
        {"RICE(dPERMAS", "            ", 110, 110, "RICE(dPERMAS"},  // no piece reaches over
        {"RICE(dPERMAS", "     <      ", 130, 130, "RICE(dPERMAS"},  // as far as two glyphs
        {"RICE(dPERMAS", "     <      ", 110, 90, "RICE(dPERMAS"},   // another class nearer
        {"(d)", " <<", 110, 110, "@"},
        {"white", " <   ", 110, 110, "white"},  // touching letters of a known word
        {"whlte", " <   ", 110, 110, "@lte"},
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        for (int i = 1; i < w->glyphCount; ++i)
            if (c.reach[i] == '<') {
                LatinGlyph* g = GlyphAt(w, i);
                const int shift = g->left - (GlyphAt(w, i - 1)->right - 3);
                for (int k = i; k < w->glyphCount; ++k) {
                    GlyphAt(w, k)->left = static_cast<int16_t>(GlyphAt(w, k)->left - shift);
                    GlyphAt(w, k)->right = static_cast<int16_t>(GlyphAt(w, k)->right - shift);
                }
            }
        const int changed = JoinAtSignPieces(
            w,
            [&](const SignBox& b, int code) {
                EXPECT_EQ(code, '@');
                if (b.right - b.left + 1 <= kGlyphWidth) return PrototypeReread{200, 100};
                return PrototypeReread{c.atDistance, c.anyDistance};
            },
            st.s->engine.lexicon);
        EXPECT_EQ(Reading(w), c.after) << c.reading << " " << c.reach;
        EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0) << c.reading;
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::strlen(c.after))) << c.reading;
        FreeLatinWords(w);
    }
}

// A word the lexicon may mend by one letter, and the letters whose prototypes
// lie near the glyph (the nearest prototype of any class at 100).
struct WordLetterCase {
    const char* name;
    const char* reading;
    const char* nearLetters;
    const char* after;
};

// A glyph lies near (110) the prototypes of `letters` and far (300) from
// any other letter's.
LetterRereader NearOnly(const char* letters) { return NearLetters(letters, 110, 300); }

// Mends the case's word with `mend`, its glyphs near the case's letters; a
// change is counted once.
void ExpectMended(int (*mend)(LatinWord*, const LatinLexicon*, const LetterRereader&),
                  const WordLetterCase& c) {
    StateOwner st;
    LatinWord* w = Word(c.reading);
    const int changed = mend(w, st.s->engine.lexicon, NearOnly(c.nearLetters));
    EXPECT_EQ(Reading(w), c.after);
    EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0);
    FreeLatinWords(w);
}

class RereadLetterForWordCases : public ::testing::TestWithParam<WordLetterCase> {};

TEST_P(RereadLetterForWordCases, Reading) { ExpectMended(RereadLetterForWord, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    WordRules, RereadLetterForWordCases,
    ::testing::Values(WordLetterCase{"FirstLetter", "lnvoice", "i", "invoice"},
                      WordLetterCase{"Capitals", "TOTAI", "l", "TOTAL"},
                      WordLetterCase{"DigitInWord", "tota1", "l", "total"},
                      WordLetterCase{"CapitalFirst", "Gashier", "c", "Cashier"},
                      WordLetterCase{"CaseOfTheRest", "SheTl", "l", "Shell"},
                      WordLetterCase{"PunctuationKept", "(Paymsnt:", "e", "(Payment:"},
                      WordLetterCase{"LastLetterAsMark", "tota;", "l", "total"},
                      WordLetterCase{"EndMarkKept", "tota.", "l", "tota."},
                      WordLetterCase{"WordBeforeMark", "total;", "abcdefghijklmnopqrstuvwxyz",
                                     "total;"},
                      WordLetterCase{"ImageChooses", "tolal", "t", "total"},
                      WordLetterCase{"TwoLettersNear", "tolal", "tn", "tolal"},
                      WordLetterCase{"NoneNear", "lnvoice", "", "lnvoice"},
                      WordLetterCase{"KnownWord", "total", "abcdefghijklmnopqrstuvwxyz", "total"},
                      WordLetterCase{"ShortWord", "tne", "h", "tne"},
                      WordLetterCase{"TwoNonLetters", "t0ta1", "ol", "t0ta1"},
                      WordLetterCase{"TooManyWords", "bame", "abcdefghijklmnopqrstuvwxyz", "bame"},
                      // Three capitals mend only along capital print's look-alikes.
                      WordLetterCase{"ShortCapitals", "OTY", "q", "QTY"},
                      WordLetterCase{"ShortCapitalsSign", "G$T", "s", "GST"},
                      WordLetterCase{"ShortCapitalsUnlike", "BST", "g", "BST"},
                      WordLetterCase{"ShortTitleCase", "Oty", "q", "Qty"},
                      WordLetterCase{"ShortTitleCaseSmallLetter", "Qly", "t", "Qly"},
                      WordLetterCase{"ShortTitleCaseWord", "Not", "h", "Not"},
                      WordLetterCase{"ShortTitleCaseStems", "Hix", "m", "Hix"},
                      WordLetterCase{"ShortWithSmalls", "OTy", "q", "OTy"},
                      WordLetterCase{"ShortBeforeBrokenLetter", "DAT~", "oe", "DATE"},
                      // Of many words, one a capital's look-alike makes.
                      WordLetterCase{"LookAlikeAmongMany", "OATE", "dghlmrs", "DATE"},
                      // A G whose bar faded reads O or Q: taken where no
                      // closer look-alike makes a word.
                      WordLetterCase{"FadedG", "OST", "g", "GST"},
                      WordLetterCase{"FadedGOfQ", "QST", "g", "GST"},
                      WordLetterCase{"FadedGFar", "OST", "", "OST"},
                      // A broken last letter before a shorter word of the rest.
                      WordLetterCase{"BrokenLastFirst", "Tota~", "il", "Total"},
                      WordLetterCase{"WordBeforeBrokenLetter", "the>", "y", "they"},
                      // Two letters along look-alikes, in words of five or more.
                      WordLetterCase{"TwoStems", "ToiaI", "tl", "Total"},
                      WordLetterCase{"TwoWithFigure", "Tola1", "tl", "Total"},
                      WordLetterCase{"TwoCapitals", "STATIQM", "on", "STATION"},
                      WordLetterCase{"TwoOneFar", "ToiaI", "t", "ToiaI"},
                      WordLetterCase{"TwoUnlike", "TokaI", "tl", "TokaI"},
                      WordLetterCase{"TwoShortWord", "lill", "tl", "lill"}),
    [](const ::testing::TestParamInfo<WordLetterCase>& info) {
        return std::string(info.param.name);
    });

// An unread glyph two small letters wide is read as the two letters that
// make a word, each near its half of the image; narrower, or with its halves
// like no such pair, it stays one letter.
TEST(WordRules, WideUnreadGlyphIsTwoLetters) {
    StateOwner st;
    const struct {
        const char* reading;
        int width;  // of the unread glyph; the glyphs are 21 rows high
        const char* leftNear;
        const char* rightNear;
        const char* after;
    } cases[] = {
        {"col~r", 40, "o", "u", "colour"},
        {"COL~R", 40, "o", "u", "COLOR"},    // capitals: no x height to measure it by
        {"col~r", 20, "o", "u", "color"},    // one letter wide
        {"col~r", 40, "", "", "color"},      // no pair near: the whole glyph's letter
        {"col~r", 40, "od", "ue", "color"},  // "colour" and "colder" both near
        {"c;l~r", 40, "o", "u", "c;l~r"},    // another mark in the word
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        LatinGlyph* unread = GlyphAt(w, static_cast<int>(std::strchr(c.reading, '~') - c.reading));
        const int whole = unread->left;
        unread->right = static_cast<int16_t>(unread->left + c.width - 1);
        const int changed = RereadLetterForWord(
            w, st.s->engine.lexicon, [&](const LatinGlyph* g, const char* codes) {
                const char* near = "o";  // the whole glyph's look
                if (g->left == whole && g->right < unread->right) near = c.leftNear;
                if (g->left > whole && g->right == unread->right) near = c.rightNear;
                return NearOnly(near)(g, codes);
            });
        EXPECT_EQ(Reading(w), c.after) << c.reading << " " << c.width;
        EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0) << c.reading;
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::strlen(c.after))) << c.reading;
        FreeLatinWords(w);
    }
}

class MendBrokenLettersCases : public ::testing::TestWithParam<WordLetterCase> {};

TEST_P(MendBrokenLettersCases, Reading) { ExpectMended(MendBrokenLetters, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    WordRules, MendBrokenLettersCases,
    ::testing::Values(WordLetterCase{"OneLetter", "teeds", "f", "feeds"},
                      WordLetterCase{"TwoLetters", "ottice", "f", "office"},
                      WordLetterCase{"ThreeLetters", "tly", "f", "fly"},
                      WordLetterCase{"Tail", "everv", "y", "every"},
                      WordLetterCase{"CapitalKept", "Tlat", "f", "Tlat"},
                      WordLetterCase{"NotNear", "ottice", "", "ottice"},
                      WordLetterCase{"KnownWord", "tiles", "f", "tiles"},
                      WordLetterCase{"TwoWords", "tcll", "fe", "tcll"},
                      WordLetterCase{"NotALetter", "tee;s", "f", "tee;s"},
                      // A compound's parts mend on their own.
                      WordLetterCase{"CompoundParts", "teeds-ottice", "f", "feeds-office"},
                      WordLetterCase{"CompoundKnownPart", "tiles-teeds", "f", "tiles-feeds"},
                      // A part no word: the hyphen may be a broken letter's piece.
                      WordLetterCase{"CompoundNoWordPart", "xqz-ottice", "f", "xqz-ottice"},
                      // Two letters mend only into a common word.
                      WordLetterCase{"PairCommonWord", "ot", "f", "of"},
                      WordLetterCase{"PairBar", "wc", "e", "we"},
                      WordLetterCase{"PairTwoWords", "hc", "be", "hc"},
                      WordLetterCase{"PairRareWord", "tc", "fe", "tc"},
                      WordLetterCase{"PairCapital", "Ot", "f", "Ot"},
                      WordLetterCase{"PairNotNear", "ot", "", "ot"}),
    [](const ::testing::TestParamInfo<WordLetterCase>& info) {
        return std::string(info.param.name);
    });

TEST(WordRules, SplitWornLetter) {
    StateOwner st;
    const std::vector<ReadingCase> cases = {
        {"readmg", "reading"},  // the 'm' splits
        {"remam", "remain"},    // the last of two
        {"mormng", "morning"},  // a dotless 'i' after the 'n'
        {"hght", "light"},      // a dotless 'i' beside an 'l'
        {"mches", "mches"},     // "inches" or "niches": no telling which
        {"shmy", "shmy"},       // "shiny" or "slimy": two letters, two splits
        {"summer", "summer"},   // a known word
        {"Readmg", "Reading"},  // a capital opens a word in title case
        {"READMG", "READMG"},   // capitals are left to the case rules
        {"reAdmg", "reAdmg"},   // and so is a capital inside
        {"xqmz", "xqmz"},       // no word either way
        {"gms", "gms"},         // too short to tell: a unit
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        const int right = GlyphAt(w, static_cast<int>(std::strlen(c.reading)) - 1)->right;
        EXPECT_EQ(SplitWornLetter(w, st.s->engine.lexicon),
                  std::strcmp(c.reading, c.after) != 0 ? 1 : 0);
        EXPECT_EQ(Reading(w), c.after);
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::strlen(c.after)));
        // The two letters share the glyph's columns, in order.
        for (const LatinGlyph* g = w->glyphs; g != nullptr && g->next != nullptr; g = g->next)
            EXPECT_LT(g->right, g->next->left) << c.reading;
        EXPECT_EQ(GlyphAt(w, static_cast<int>(std::strlen(c.after)) - 1)->right, right)
            << c.reading;
        FreeLatinWords(w);
    }
}

// Short words split only where the glyph's first stem stands apart: `gap`
// blank columns after a stem `stem` wide, from column `at` of the glyph.
TEST(WordRules, SplitWornLetterOfShortWordByStemGap) {
    StateOwner st;
    const struct {
        const char* reading;
        StemGap stems;  // of every glyph of the word
        const char* after;
    } cases[] = {
        {"m", {4, 4, 5}, "in"},      // a dotless 'i' beside an 'n'
        {"m", {5, 5, 3}, "m"},       // a hairline broke: too narrow a gap
        {"m", {4, 4, 0}, "m"},       // an arch joins the stems
        {"md", {4, 4, 5}, "and"},    // an 'a' that lost its bowl; "ind" is too rare
        {"hne", {4, 4, 5}, "line"},  // an 'l' beside a dotless 'i'
        {"lim", {4, 4, 5}, "lim"},   // "lian" is no common word
        {"gms", {4, 4, 5}, "gins"},  // four letters: a lexicon word will do
        {"xqm", {4, 4, 5}, "xqm"},   // no split makes a word
        {"my", {4, 4, 5}, "my"},     // a known word
        {"M", {4, 4, 5}, "M"},       // a capital's stems stand apart by design
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        const StemGap stems = c.stems;
        const StemGapReader gapOf = [stems](const LatinGlyph*) { return stems; };
        // The glyph that splits: the first whose reading changes.
        int split = 0;
        while (c.reading[split] != 0 && c.reading[split] == c.after[split]) ++split;
        const int left = c.reading[split] != 0 ? GlyphAt(w, split)->left : 0;
        EXPECT_EQ(SplitWornLetter(w, st.s->engine.lexicon, &gapOf),
                  std::strcmp(c.reading, c.after) != 0 ? 1 : 0)
            << c.reading << " " << c.stems.gap;
        EXPECT_EQ(Reading(w), c.after) << c.reading << " " << c.stems.gap;
        // The letters part in the middle of the gap.
        if (std::strcmp(c.reading, c.after) != 0) {
            EXPECT_EQ(GlyphAt(w, split)->right, left + stems.at + stems.gap / 2 - 1) << c.reading;
            EXPECT_EQ(GlyphAt(w, split + 1)->left, left + stems.at + stems.gap / 2) << c.reading;
        }
        FreeLatinWords(w);
    }
    // Without the page's stems a short word stays as read.
    LatinWord* w = Word("m");
    EXPECT_EQ(SplitWornLetter(w, st.s->engine.lexicon), 0);
    EXPECT_EQ(Reading(w), "m");
    FreeLatinWords(w);
}

// A lone 'm' over columns 0..29, rows 10..30: its three stems drawn as the
// scan left them, read with the page.
TEST(WordRules, RereadLettersForWordsMeasuresStemGaps) {
    using kvtest::Box;
    const Box first{0, 10, 3, 30}, second{11, 10, 14, 30}, third{23, 10, 26, 30};
    struct Case {
        const char* what;
        std::vector<Box> ink;
        const char* after;
    } cases[] = {
        {"the first stem apart", {first, second, third, {15, 10, 22, 12}}, "in"},
        {"a speck in the gap", {first, second, third, {15, 10, 22, 12}, {7, 20, 7, 20}}, "in"},
        // The gap is measured against the stroke, not the serif's columns.
        {"a serifed foot", {first, {0, 29, 6, 30}, second, third, {15, 10, 22, 12}}, "in"},
        {"an arch over the gap", {first, second, third, {4, 10, 10, 12}, {15, 10, 22, 12}}, "m"},
        {"stems evenly spaced", {{0, 10, 3, 30}, {6, 10, 9, 30}, {12, 10, 15, 30}}, "m"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(60, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinWord* w = Word("m");
        w->glyphs->right = 29;
        LatinRegion* region = NewLineRegion(w, kGlyphTop, kGlyphBottom);
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// A line of words whose marks make its region worn ("c)ffice"), or of the same
// words clean, set right of the glyphs a test draws so that none of its boxes
// holds their ink.
LatinLine* WornOrCleanLine(bool worn) {
    LatinLine* line = NewLine(worn ? "c)ffice p;iper" : "office paper");
    for (LatinWord* w = line->words; w != nullptr; w = w->next)
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            g->left = static_cast<int16_t>(g->left + 200);
            g->right = static_cast<int16_t>(g->right + 200);
        }
    return line;
}

// "punt"'s first two glyphs over columns 0..21, rows 10..30, in a region
// worn by the words of its second line (their glyphs over blank paper): a
// 'u' of two stems with or without a bar across its top and its foot, or an
// ear standing between them at the top.
TEST(WordRules, RereadLettersForWordsFindsOpenStems) {
    using kvtest::Box;
    const Box pStem{0, 10, 2, 30}, uLeft{12, 10, 14, 30}, uRight{19, 10, 21, 30};
    const Box top{15, 10, 18, 12}, foot{15, 28, 18, 30};
    const Box ear{16, 10, 17, 12}, speck{16, 29, 16, 29};
    struct Case {
        const char* reading;
        std::vector<Box> ink;
        const char* after;
    } cases[] = {
        {"punt", {pStem, uLeft, uRight, top}, "print"},         // an 'r''s ear run into an 'i'
        {"punt", {pStem, uLeft, uRight, top, foot}, "punt"},    // a 'u''s foot
        {"punt", {pStem, uLeft, uRight}, "punt"},               // nothing joins: a worn 'u'
        {"punt", {pStem, uLeft, uRight, foot}, "punt"},         // a 'u' as printed
        {"punt", {pStem, uLeft, uRight, ear}, "print"},         // an ear come loose of both
        {"punt", {pStem, uLeft, uRight, ear, speck}, "print"},  // a speck is no foot
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* worn = WornOrCleanLine(true);
        LatinLine* line = NewLine(c.reading);
        LatinWord* w = line->words;
        LatinRegion* region = RegionOfLines({line, worn});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.reading << ' ' << c.ink.size();
        FreeLatinRegions(region);
    }
}

// A word's glyph over columns at..at+9, rows 10..30, drawn as the scan left
// it, beside the 't's of the region's second line, whose words wear it (or
// leave it clean): an 'f' whose hook wore away reads 't', but it stands
// straight on its stem where a 't' curls right into its tail.
TEST(WordRules, RereadLettersForWordsFindsStraightFeet) {
    using kvtest::Box;
    const Box bar{1, 15, 7, 16}, stem{3, 12, 5, 30}, tStem{3, 12, 5, 27};
    const std::vector<Box> tail{{3, 28, 6, 28}, {4, 29, 7, 29}, {5, 30, 8, 30}};
    const std::vector<Box> leaning{
        {6, 12, 8, 15}, {5, 16, 7, 19}, {4, 20, 6, 23}, {3, 24, 5, 27}, {2, 28, 4, 30}};
    auto with = [](std::vector<Box> a, const std::vector<Box>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Box> t = with({tStem, bar}, tail), hookless{stem, bar};
    struct Case {
        const char* reading;
        int at;  // the drawn glyph
        std::vector<Box> ink;
        bool worn;
        bool tails;  // the other 't's
        const char* after;
    } cases[] = {
        {"tiles", 0, hookless, true, true, "files"},
        {"tiles", 0, {stem, bar, {1, 30, 7, 30}}, true, true, "files"},  // on its serif
        {"tilcs", 0, hookless, true, true, "files"},                     // once the rest is mended
        {"tiles", 0, t, true, true, "tiles"},                            // a 't'
        {"tiles", 0, with({bar}, leaning), true, true, "tiles"},         // an italic's stem
        {"tiles", 0, hookless, false, true, "tiles"},                    // clean print
        {"tiles", 0, hookless, true, false, "tiles"},  // a face whose 't' is a cross
        {"it", 1, hookless, true, true, "it"},         // a tail worn away as likely
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(500, 50);
        auto draw = [&img](const std::vector<Box>& ink, int left) {
            for (Box b : ink) {
                b.left += left, b.right += left;
                img.fill(b);
            }
        };
        draw(c.ink, c.at * kGlyphPitch);
        LatinLine* line = NewLine(c.reading);
        LatinWord* w = line->words;
        LatinLine* other =
            NewLine(c.worn ? "c)ffice p;iper the text that" : "office paper the text that");
        for (LatinWord* v = other->words; v != nullptr; v = v->next)
            for (LatinGlyph* g = v->glyphs; g != nullptr; g = g->next) {
                g->left = static_cast<int16_t>(g->left + 100);
                g->right = static_cast<int16_t>(g->right + 100);
                if (Code(g) == 't') draw(c.tails ? t : hookless, g->left);
            }
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after)
            << c.reading << ' ' << c.ink.size() << ' ' << c.worn << ' ' << c.tails;
        FreeLatinRegions(region);
    }
}

// "hue" over columns 0..21 in a region worn as above: an 'h' (rows 0..30, a
// stem at columns 0..2 and a right stem at 7..9 from the x band's top, row 10)
// whose shoulder wore away or not, and a 'u' of two bare stems.
TEST(WordRules, RereadLettersForWordsFindsShoulderlessHs) {
    using kvtest::Box;
    const Box stem{0, 0, 2, 30}, leg{7, 10, 9, 30}, uLeft{12, 10, 14, 30}, uRight{19, 10, 21, 30};
    struct Case {
        const char* what;
        std::vector<Box> ink;
        const char* after;
    } cases[] = {
        {"a straight stem beside the first", {stem, leg, uLeft, uRight}, "line"},
        {"a speck between the stems", {stem, leg, uLeft, uRight, {5, 20, 5, 20}}, "line"},
        {"the shoulder's stub on the right stem",
         {stem, leg, {5, 10, 6, 12}, uLeft, uRight},
         "hue"},
        {"the shoulder whole", {stem, leg, {3, 10, 6, 11}, uLeft, uRight}, "hue"},
        {"two stems as tall", {stem, {7, 0, 9, 30}, uLeft, uRight}, "hue"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* worn = WornOrCleanLine(true);
        LatinLine* line = NewLine("hue");
        LatinWord* w = line->words;
        w->glyphs->top = 0;
        LatinRegion* region = RegionOfLines({line, worn});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// "Ime" (or "chum") in a region worn as above (or clean): a tall stem for
// the 'I' (columns 0..2, rows 0..30), then the 'm' (columns 6..20, the x band
// rows 10..30) drawn as a dotless 'i' or an earless 'r' beside an 'n', or as
// an 'm' whose arches wore.
TEST(WordRules, RereadLettersForWordsFindsDotlessIsInMs) {
    using kvtest::Box;
    const Box l{0, 0, 2, 30}, i{6, 10, 8, 30}, stem{12, 10, 14, 30}, leg{18, 10, 20, 30};
    const Box arch{15, 10, 19, 12}, firstArch{9, 10, 11, 11}, stub{10, 10, 11, 12};
    struct Case {
        const char* what;
        std::vector<Box> ink;
        bool worn;
        const char* after;
        const char* reading = "Ime";
    } cases[] = {
        {"a stem clear of an 'n'", {l, i, stem, arch, leg}, true, "line"},
        {"a speck between them", {l, i, stem, arch, leg, {10, 20, 10, 20}}, true, "line"},
        {"the first arch's stub on the middle stem", {l, i, stem, stub, arch, leg}, true, "Ime"},
        {"an 'a''s stem, its bowl lost, curling into its tail",
         {l, i, {7, 28, 9, 28}, {8, 29, 10, 29}, {9, 30, 10, 30}, stem, arch, leg},
         true,
         "Ime"},
        {"both arches worn away", {l, i, stem, leg}, true, "Ime"},
        {"an 'm' whole", {l, i, firstArch, stem, arch, leg}, true, "Ime"},
        {"in clean print", {l, i, stem, arch, leg}, false, "Ime"},
        {"an 'r' whose ear wore away", {i, stem, arch, leg}, true, "churn", "chum"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* other = WornOrCleanLine(c.worn);
        LatinLine* line = NewLine(c.reading);
        LatinWord* w = line->words;
        // The 'm' over columns 6..20; the glyphs before it within 0..5, those
        // after it from 24 on.
        int left = 0;
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            if (Code(g) == 'm') left = 6;
            g->left = static_cast<int16_t>(left);
            g->right = static_cast<int16_t>(Code(g) == 'm' ? 20 : left + 2);
            left = Code(g) == 'm' ? 24 : g->right + 1;
            w->right = g->right;
        }
        if (c.reading[0] == 'I') w->glyphs->top = 0;
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// "tine" in a region worn as above (or clean), its 'i' (columns 12..21, rows
// 0..30) a stem at columns 13..15 and its 'n' (columns 24..33, the x band
// rows 10..30) an arch run into its right stem: an 'h' whose shoulder broke
// from its stem, or an 'i' and an 'n'.
TEST(WordRules, RereadLettersForWordsFindsShouldersApart) {
    using kvtest::Box;
    const Box stem{13, 0, 15, 30}, arch{24, 10, 31, 12}, leg{29, 10, 31, 30};
    const Box dot{13, 0, 15, 3}, iStem{13, 8, 15, 30}, nStem{24, 10, 26, 30};
    struct Case {
        const char* what;
        std::vector<Box> ink;
        bool worn;
        const char* after;
    } cases[] = {
        {"a stem unbroken to its top", {stem, arch, leg}, true, "the"},
        {"a dot apart from the stem", {dot, iStem, arch, leg}, true, "tine"},
        {"an 'n' of two stems", {stem, nStem, arch, leg}, true, "tine"},
        {"in clean print", {stem, arch, leg}, false, "tine"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* other = WornOrCleanLine(c.worn);
        LatinLine* line = NewLine("tine");
        LatinWord* w = line->words;
        w->glyphs->next->top = 0;
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// "hies" in a region worn as above, its 'h' (box columns 1..11, rows 2..30)
// drawn as an 'f' whose hook wore away or broke off beside a dotless 'i': a
// stem at columns 2..4 rising above the x band (row 10) and a short one at
// 10..11, apart.
TEST(WordRules, RereadLettersForWordsFindsBarredFs) {
    using kvtest::Box;
    const Box stem{2, 2, 4, 30}, leg{10, 10, 11, 30}, bar{1, 10, 5, 11};
    const Box tail[] = {{5, 29, 5, 29}, {5, 30, 6, 30}};
    struct Case {
        const char* what;
        std::vector<Box> ink;
        const char* after;
    } cases[] = {
        {"a bar's stub across the stem", {stem, leg, bar}, "files"},
        {"its left half in three rows", {stem, leg, {1, 9, 1, 11}}, "files"},
        {"a stem's wobble", {stem, leg, {1, 10, 1, 11}}, "hies"},
        {"a stub on the right only", {stem, leg, {2, 10, 5, 11}}, "hies"},
        {"a 't''s tail at the foot", {stem, leg, bar, tail[0], tail[1]}, "hies"},
        {"a 't''s tail, a dot over the short stem",
         {stem, leg, bar, tail[0], tail[1], {10, 5, 11, 7}},
         "hies"},
        {"a tail, but the hook over the short stem",
         {stem, leg, bar, tail[0], tail[1], {8, 2, 11, 3}},
         "files"},
        {"a shoulder joining the stems", {stem, leg, {1, 10, 11, 11}}, "hies"},
        {"a neighbour's bar run into the stem", {stem, leg, {0, 10, 5, 11}}, "hies"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* worn = WornOrCleanLine(true);
        LatinLine* line = NewLine("hies");
        LatinWord* w = line->words;
        w->glyphs->top = 2, w->glyphs->left = 1, w->glyphs->right = 11;
        LatinRegion* region = RegionOfLines({line, worn});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// A word on a line whose x band is rows 10..30 ("sense" after it), in a
// region worn as above (or clean); its last two glyphs (columns 0..9 of
// their own, 12 apart) are stems at columns 3..5 rising to row 0 (or in the
// band), the glyph before them a round letter's sides or an 'e'.
TEST(WordRules, RereadLettersForWordsFindsBarredStems) {
    using kvtest::Box;
    const std::vector<Box> stem{{3, 0, 5, 30}};
    // The bar's stub across the stem at the x line (row 10), or what a
    // stem's wobble, a thick scan or a neighbour's stroke leaves there.
    const std::vector<Box> bar{{2, 8, 6, 10}}, leftOnly{{2, 8, 3, 10}}, thick{{2, 2, 6, 16}};
    const std::vector<Box> neighbour{{-2, 8, 6, 10}};
    const std::vector<Box> sides{{0, 10, 2, 30}, {7, 10, 9, 30}};
    const std::vector<Box> e{{0, 10, 2, 30}, {7, 10, 9, 18}, {3, 28, 9, 30}};
    auto with = [](std::vector<Box> a, const std::vector<Box>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        const char* reading;
        std::vector<Box> stems;  // each of the last two glyphs
        std::vector<Box> before;
        bool worn;
        const char* after;
        int top = 0;  // the stems' boxes
    } cases[] = {
        {"a bar's stub across both stems", "oil", with(stem, bar), {}, true, "off"},
        {"an unknown word", "oli", with(stem, bar), {}, true, "off"},
        {"plain stems", "oil", stem, {}, true, "oil"},
        {"a stub on the left only", "oil", with(stem, leftOnly), {}, true, "oil"},
        {"stems scanned thick", "oil", with(stem, thick), {}, true, "oil"},
        {"a neighbour's stroke run into them", "oil", with(stem, neighbour), {}, true, "oil"},
        {"stems of the x band", "oil", {{3, 10, 5, 30}, {2, 10, 6, 12}}, {}, true, "oil", 10},
        {"in clean print", "oil", with(stem, bar), {}, false, "oil"},
        {"an 'o' worn to its sides", "ell", with(stem, bar), sides, true, "off"},
        {"an 'e' open on its right", "ell", with(stem, bar), e, true, "ell"},
        {"a known word, the other none of the commonest",
         "pull",
         with(stem, bar),
         {},
         true,
         "pull"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        const int last = static_cast<int>(std::strlen(c.reading)) - 1;
        auto draw = [&img](const std::vector<Box>& ink, int at) {
            for (Box b : ink) {
                b.left += at * kGlyphPitch, b.right += at * kGlyphPitch;
                img.fill(b);
            }
        };
        draw(c.stems, last - 1);
        draw(c.stems, last);
        draw(c.before, last - 2);
        LatinLine* other = WornOrCleanLine(c.worn);
        LatinLine* line = NewLine(std::string(c.reading) + " sense");
        LatinWord* w = line->words;
        GlyphAt(w, last - 1)->top = static_cast<int16_t>(c.top);
        GlyphAt(w, last)->top = static_cast<int16_t>(c.top);
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// "nonce" in a region worn as above (or clean), its glyphs in the x band,
// rows 10..30, but the third, columns 24..33, whose box reaches up to row 3:
// two stems, the left rising to the box's top or both meeting an arch at the
// band's top under a speck.
TEST(WordRules, RereadLettersForWordsFindsTsRisingBesideIs) {
    using kvtest::Box;
    const Box tStem{24, 3, 26, 30}, stem{24, 10, 26, 30}, iStem{31, 10, 33, 30};
    const Box arch{24, 10, 33, 12}, speck{29, 3, 29, 3};
    struct Case {
        const char* what;
        std::vector<Box> ink;
        bool worn;
        const char* after;
    } cases[] = {
        {"a 't' whose bar wore away", {tStem, iStem}, true, "notice"},
        {"its bar's stub beside it", {tStem, {27, 10, 28, 11}, iStem}, true, "notice"},
        {"in clean print", {tStem, iStem}, false, "nonce"},
        {"an 'n' under a speck", {stem, iStem, arch, speck}, true, "nonce"},
        {"an 'n' worn to its stems", {stem, iStem, speck}, true, "nonce"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* other = WornOrCleanLine(c.worn);
        LatinLine* line = NewLine("nonce");
        LatinWord* w = line->words;
        GlyphAt(w, 2)->top = 3;
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// A stroke `thick` columns wide falling from (left, top) to the right by
// `travel` columns at `bottom`, drawn a row at a time.
std::vector<kvtest::Box> FallingStroke(int left, int top, int bottom, int travel, int thick) {
    std::vector<kvtest::Box> rows;
    for (int y = top; y <= bottom; ++y) {
        const int x = left + (y - top) * travel / (bottom - top);
        rows.push_back({x, y, x + thick - 1, y});
    }
    return rows;
}

// "test were" in a region worn as above (or clean), its 's' (columns 24..33,
// the x band rows 10..30) drawn as a lone stroke across the band, all a worn
// 'x' keeps, or as an 's': its spine short of both lines between the stubs of
// its bowls, whole, or bold, the thick halves of its bowls run into a spine
// that lies flat across its middle. "Starch were", its 'S' and 't' (columns 0..21) rising
// to row 3: an 'M''s diagonal and last stem, or an 'S' and a shorter 't'.
TEST(WordRules, RereadLettersForWordsFindsLoneStrokes) {
    using kvtest::Box;
    auto with = [](std::vector<Box> a, const std::vector<Box>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Box> stroke = FallingStroke(24, 10, 30, 6, 4);
    const std::vector<Box> stubs{{31, 10, 33, 12}, {24, 28, 26, 30}};
    const std::vector<Box> spine = with(FallingStroke(24, 14, 26, 6, 4), stubs);
    const std::vector<Box> whole =
        with(FallingStroke(25, 15, 25, 5, 4),
             {{25, 10, 33, 11}, {24, 10, 26, 16}, {31, 24, 33, 30}, {24, 29, 32, 30}});
    const std::vector<Box> bold{
        {24, 10, 26, 13}, {24, 14, 29, 16}, {25, 17, 32, 19}, {28, 20, 33, 22}, {30, 23, 33, 30}};
    const std::vector<Box> diagonal = FallingStroke(0, 3, 30, 6, 4);
    const Box mStem{16, 3, 18, 30}, tStem{16, 7, 18, 30}, serif{0, 3, 6, 5};
    struct Case {
        const char* what;
        const char* reading;
        std::vector<Box> ink;
        bool worn;
        const char* after;
    } cases[] = {
        {"a lone stroke across the band", "test", stroke, true, "text"},
        {"in clean print", "test", stroke, false, "test"},
        {"an 's''s spine", "test", spine, true, "test"},
        {"an 's' whole", "test", whole, true, "test"},
        {"a bold 's' whose bowls run into its spine", "test", bold, true, "test"},
        {"an 'M''s diagonal and stem", "Starch", with(diagonal, {mStem}), true, "March"},
        {"its diagonal's serif at the top", "Starch", with(diagonal, {mStem, serif}), true,
         "March"},
        {"a shorter 't'", "Starch", with(diagonal, {tStem}), true, "Starch"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* other = WornOrCleanLine(c.worn);
        LatinLine* line = NewLine(std::string(c.reading) + " were");
        LatinWord* w = line->words;
        if (c.reading[0] == 'S') {
            GlyphAt(w, 0)->top = 3;
            GlyphAt(w, 1)->top = static_cast<int16_t>(c.ink.back().top);
        }
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// "prim" in a region worn as above (or clean), its 'm' widened to columns
// 36..56: an 'n' of two stems under its arch and a third stem rising to row 5
// with nothing joining it, or one more arch joining it at the band's top.
TEST(WordRules, RereadLettersForWordsFindsTsRisingInMs) {
    using kvtest::Box;
    const Box left{36, 10, 38, 30}, middle{43, 10, 45, 30}, arch{36, 10, 45, 12};
    const Box tStem{52, 5, 54, 30}, stem{52, 10, 54, 30}, secondArch{45, 10, 54, 12};
    struct Case {
        const char* what;
        std::vector<Box> ink;
        int top;  // the 'm''s box
        bool worn;
        const char* after;
    } cases[] = {
        {"a 't' whose bar wore away", {left, middle, arch, tStem}, 5, true, "print"},
        {"in clean print", {left, middle, arch, tStem}, 5, false, "prim"},
        {"an 'm' as printed", {left, middle, arch, stem, secondArch}, 10, true, "prim"},
        {"an 'm' worn to its stems", {left, middle, arch, stem}, 10, true, "prim"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* other = WornOrCleanLine(c.worn);
        LatinLine* line = NewLine("prim");
        LatinWord* w = line->words;
        GlyphAt(w, 3)->right = 56;
        GlyphAt(w, 3)->top = static_cast<int16_t>(c.top);
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        // The 'n' keeps both its stems; the 't' has its own.
        if (std::strcmp(c.after, "print") == 0) {
            EXPECT_GT(GlyphAt(w, 3)->right, middle.right) << c.what;
            EXPECT_LT(GlyphAt(w, 4)->left, tStem.left) << c.what;
        }
        FreeLatinRegions(region);
    }
}

// A stroke three columns wide over rows 10..30 of the x band whose left edge
// starts at column `left` and moves `shift` columns right every `per` rows
// (a negative shift leans it the other way, as an italic's stem).
std::vector<kvtest::Box> Stroke(int left, int shift, int per) {
    std::vector<kvtest::Box> rows;
    for (int y = kGlyphTop; y <= kGlyphBottom; ++y) {
        const int x = left + shift * ((y - kGlyphTop) / per);
        rows.push_back({x, y, x + 2, y});
    }
    return rows;
}

// Sets a word's glyph boxes, from the first, to these columns (rows as drawn).
void PlaceGlyphs(LatinWord* w, const std::vector<std::pair<int, int>>& columns) {
    LatinGlyph* g = w->glyphs;
    for (const auto& [left, right] : columns) {
        g->left = static_cast<int16_t>(left), g->right = static_cast<int16_t>(right);
        g = g->next;
    }
}

// A glyph read 'n' in a region worn as above (or clean), drawn over the x
// band, rows 10..30, as two strokes: a stem upright or leaning as an italic's,
// and the thick stroke of a 'v' or a 'y' falling half a column a row, the
// thin one worn away. "renew": the 'n' over columns 24..43, its left stroke
// from column 24; "even": over 36..55, its right stroke from column 42.
TEST(WordRules, RereadLettersForWordsFindsFallingStrokesInNs) {
    using kvtest::Box;
    auto with = [](std::vector<Box> a, const std::vector<Box>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Box> vi = with(Stroke(24, 1, 2), {{40, 10, 42, 30}});
    const std::vector<Box> ry = with({{36, 10, 38, 30}}, Stroke(42, 1, 2));
    struct Case {
        const char* what;
        const char* reading;
        std::vector<Box> ink;
        bool worn;
        const char* after;
    } cases[] = {
        {"a 'v' before a dotless 'i'", "renew", vi, true, "review"},
        {"in clean print", "renew", vi, false, "renew"},
        {"an 'n' worn to its stems", "renew", {{24, 10, 26, 30}, {40, 10, 42, 30}}, true, "renew"},
        {"an italic's 'n'", "renew", with(Stroke(28, -1, 5), Stroke(40, -1, 5)), true, "renew"},
        // "even" is among the commonest words, but no 'n' has a falling stroke.
        {"a 'y' after an 'r'", "even", ry, true, "every"},
        {"an 'n' of one of the commonest words",
         "even",
         {{36, 10, 38, 30}, {48, 10, 50, 30}},
         true,
         "even"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* other = WornOrCleanLine(c.worn);
        LatinLine* line = NewLine(c.reading);
        LatinWord* w = line->words;
        if (std::strcmp(c.reading, "renew") == 0)
            PlaceGlyphs(w, {{0, 9}, {12, 21}, {24, 43}, {46, 55}, {58, 67}});
        else
            GlyphAt(w, 3)->right = 55;
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// A glyph read 'w' (or a wide 'e') in a region worn as above (or clean),
// drawn over the x band, rows 10..30, as a stem and the thick stroke of a 'v'
// falling half a column a row, its thin one worn away: a dotless 'i' before
// the 'v' ("archwe", the 'w' over columns 48..71), an 'e' worn to its bowl's
// left arc after it ("archiw", over 60..83), or an 'e' before it ("eery", the
// first 'e' over 0..27); a 'w' worn to its two thick strokes, or whose
// strokes are joined, stays one.
TEST(WordRules, RereadLettersForWordsFindsWornVsBesideStems) {
    using kvtest::Box;
    auto with = [](std::vector<Box> a, const std::vector<Box>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Box> iv = with({{48, 10, 50, 30}}, Stroke(56, 1, 2));
    const std::vector<Box> ww = with(Stroke(48, 1, 2), Stroke(60, 1, 2));
    const std::vector<Box> ve = with(Stroke(60, 1, 2), {{78, 10, 80, 30}});
    const std::vector<Box> ev = with({{0, 10, 2, 30}}, Stroke(12, 1, 2));
    const std::vector<std::pair<int, int>> archwe{{0, 9},   {12, 21}, {24, 33},
                                                  {36, 45}, {48, 71}, {74, 83}};
    const std::vector<std::pair<int, int>> archiw{{0, 9},   {12, 21}, {24, 33},
                                                  {36, 45}, {48, 57}, {60, 83}};
    const std::vector<std::pair<int, int>> eery{{0, 27}, {30, 39}, {42, 51}, {54, 63}};
    struct Case {
        const char* what;
        const char* reading;
        std::vector<std::pair<int, int>> boxes;
        std::vector<Box> ink;
        bool worn;
        const char* after;
    } cases[] = {
        {"a dotless 'i' and a 'v'", "archwe", archwe, iv, true, "archive"},
        {"in clean print", "archwe", archwe, iv, false, "archwe"},
        {"a 'w' worn to its thick strokes", "archwe", archwe, ww, true, "archwe"},
        {"a stem and a stroke joined at the foot", "archwe", archwe, with(iv, {{48, 29, 68, 30}}),
         true, "archwe"},
        {"a 'v' and an 'e''s arc", "archiw", archiw, ve, true, "archive"},
        {"an 'e' and a 'v'", "eery", eery, ev, true, "every"},
        {"an 'e' and an upright stem",
         "eery",
         eery,
         {{0, 10, 2, 30}, {14, 10, 16, 30}},
         true,
         "eery"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* other = WornOrCleanLine(c.worn);
        LatinLine* line = NewLine(c.reading);
        LatinWord* w = line->words;
        PlaceGlyphs(w, c.boxes);
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        // Cut by the letters' widths: the 'i' clear of the 'v''s stroke, and
        // neither box a picture of its letter to learn.
        if (std::strcmp(c.reading, "archwe") == 0 && std::strcmp(c.after, "archive") == 0) {
            EXPECT_LT(GlyphAt(w, 4)->right, 56) << c.what;
            EXPECT_NE(GlyphAt(w, 4)->flags & kGlyphSheared, 0) << c.what;
            EXPECT_NE(GlyphAt(w, 5)->flags & kGlyphSheared, 0) << c.what;
        }
        FreeLatinRegions(region);
    }
}

// "renew" whose 'n' holds a 'v' and a dotless 'i', and whose 'e' holds the
// first thick stroke of the 'w' after it (columns 46..73; the 'w''s other
// stroke over 76..87), in a worn region: the 'e' read with a 'v' makes no
// word, read as it is "review".
TEST(WordRules, RereadLettersForWordsReadsAWideEEitherWay) {
    using kvtest::Box;
    std::vector<Box> ink = Stroke(24, 1, 2);
    ink.push_back({40, 10, 42, 30});
    ink.push_back({46, 10, 48, 30});
    for (const std::vector<Box>& s : {Stroke(58, 1, 2), Stroke(76, 1, 2)})
        ink.insert(ink.end(), s.begin(), s.end());
    kvtest::Bitmap img(400, 50);
    for (const Box& b : ink) img.fill(b);
    LatinLine* other = WornOrCleanLine(true);
    LatinLine* line = NewLine("renew");
    LatinWord* w = line->words;
    PlaceGlyphs(w, {{0, 9}, {12, 21}, {24, 43}, {46, 73}, {76, 87}});
    LatinRegion* region = RegionOfLines({line, other});
    StateOwner st;
    RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
    EXPECT_EQ(Reading(w), "review");
    FreeLatinRegions(region);
}

// "ashen" in a region worn as above (or clean), its first two glyphs (columns
// 0..12 and 14..40) each drawn as one stroke over the x band, rows 10..30:
// the thick strokes of a 'w', falling half a column a row, or one of them as
// flat as an 's''s spine.
TEST(WordRules, RereadLettersForWordsFindsWsWornToTheirThickStrokes) {
    using kvtest::Box;
    auto with = [](std::vector<Box> a, const std::vector<Box>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Box> first = Stroke(0, 1, 2), second = Stroke(14, 1, 2);
    struct Case {
        const char* what;
        const char* reading;
        std::vector<Box> ink;
        bool worn;
        const char* after;
    } cases[] = {
        {"two falling strokes", "ashen", with(first, second), true, "when"},
        {"the first read as a capital", "Ashen", with(first, second), true, "when"},
        {"in clean print", "ashen", with(first, second), false, "ashen"},
        {"a spine's flat stroke", "ashen", with(first, Stroke(14, 1, 1)), true, "ashen"},
        {"one stroke upright", "ashen", with(first, {{18, 10, 20, 30}}), true, "ashen"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* other = WornOrCleanLine(c.worn);
        LatinLine* line = NewLine(c.reading);
        LatinWord* w = line->words;
        PlaceGlyphs(w, {{0, 12}, {14, 40}, {44, 53}, {56, 65}, {68, 77}});
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// "repon", a word the lexicon lacks, in a region worn as above (or clean),
// its glyphs in the x band, rows 10..30, but the 'n' (columns 48..57), whose
// box reaches up to row 4: an upright stem and a right one rising to the
// box's top, or both stems under the band's top.
TEST(WordRules, RereadLettersForWordsFindsTsRisingAfterRs) {
    using kvtest::Box;
    const Box stem{48, 10, 50, 30}, tStem{55, 4, 57, 30}, right{55, 10, 57, 30};
    struct Case {
        const char* what;
        std::vector<Box> ink;
        bool worn;
        const char* after;
    } cases[] = {
        {"an 'r' run into a 't' whose bar wore away", {stem, tStem}, true, "report"},
        {"in clean print", {stem, tStem}, false, "repon"},
        {"two stems as tall", {stem, right}, true, "repon"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* other = WornOrCleanLine(c.worn);
        LatinLine* line = NewLine("repon");
        LatinWord* w = line->words;
        GlyphAt(w, 4)->top = 4;
        LatinRegion* region = RegionOfLines({line, other});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// "punt" as the recogniser's lexicon check confirmed it, drawn as above: an
// ear between the 'u''s stems at the top and none at its foot is still an
// 'r' run into an 'i'.
TEST(WordRules, RereadLettersForWordsFindsOpenStemsInConfirmedWords) {
    using kvtest::Box;
    const Box pStem{0, 10, 2, 30}, uLeft{12, 10, 14, 30}, uRight{19, 10, 21, 30};
    const Box ear{16, 10, 17, 12}, foot{15, 28, 18, 30};
    const struct {
        std::vector<Box> ink;
        const char* after;
    } cases[] = {{{pStem, uLeft, uRight, ear}, "print"}, {{pStem, uLeft, uRight, foot}, "punt"}};
    for (const auto& c : cases) {
        kvtest::Bitmap img(400, 50);
        for (const Box& b : c.ink) img.fill(b);
        LatinLine* worn = WornOrCleanLine(true);
        LatinLine* line = NewLine("punt");
        LatinWord* w = line->words;
        w->flags |= kWordInLexicon;
        LatinRegion* region = RegionOfLines({line, worn});
        StateOwner st;
        RereadLettersForWords(region, img.bits(), img.width(), img.height(), st.s);
        EXPECT_EQ(Reading(w), c.after) << c.ink.size();
        FreeLatinRegions(region);
    }
}

TEST(WordRules, MergeWornPair) {
    StateOwner st;
    const std::vector<ReadingCase> cases = {
        {"Nlarch", "March"},      // the capital keeps its case
        {"restilts", "results"},  // a 'u' whose foot broke
        {"p;iper", "paper"},      // an 'a' whose bowl came loose
        {"p;.ges", "pages"},      // its stem cut short too
        {"c)ffice", "office"},    // an 'o' in halves
        {"shc,uld", "should"},
        {"wh~'n", "when"},        // an 'e' without its bar, the bowl unread
        {"simpl\x80", "simple"},  // a bowl read as the euro sign
        {"te\\t", "text"},        // an 'x' whose thin stroke broke away
        {"sho,vs", "shows"},      // a 'w' in two pieces
        {"I.ibrary", "Library"},  // an 'L' whose foot broke off
        {"Iibrary", "Library"},   // or wore away
        {"bIast", "bIast"},       // a stem inside is no 'L'
        {"vshen", "when"},        // a 'w''s first stroke read 'v'
        {"keyvvord", "keyword"},
        {"savvy", "savvy"},       // a known word keeps its "vv"
        {"Alice", "Alice"},       // a name's letters are no worn 'M'
        {"('ouncil", "Council"},  // a 'C' whose serif came loose
        {"\x80"
         "ffice",
         "office"},          // the same bowl, another letter
        {"until", "until"},  // a known word
        {"Menlo", "Menlo"},  // "nl" is no worn 'm': a name's letters
        {"xtiz", "xtiz"},    // no word either way
        {"tin", "tin"},      // too short to tell
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        const int left = w->glyphs->left;
        const int right = GlyphAt(w, static_cast<int>(std::strlen(c.reading)) - 1)->right;
        EXPECT_EQ(MergeWornPair(w, st.s->engine.lexicon),
                  std::strcmp(c.reading, c.after) != 0 ? 1 : 0);
        EXPECT_EQ(Reading(w), c.after);
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::strlen(c.after)));
        // The merged letter spans both glyphs' columns.
        EXPECT_EQ(w->glyphs->left, left) << c.reading;
        EXPECT_EQ(GlyphAt(w, static_cast<int>(std::strlen(c.after)) - 1)->right, right)
            << c.reading;
        FreeLatinWords(w);
    }
}

TEST(WordRules, JoinBrokenArchesOfLines) {
    StateOwner st;
    // Each word follows "same held", whose small letters give the x band and
    // whose 'h', 'l' and 'd' show the ascenders, unless the line is set in
    // small capitals (profiles as for ShapeLine). `dotted` marks the glyph with
    // a dot over it; the joined stems lie near the letter or far from it.
    const struct {
        const char* word;
        const char* profile;
        bool smallCapitals;
        int dotted;
        bool near;
        const char* after;
    } cases[] = {
        {"ill", "axx", false, -1, true, "in"},           // an 'n' broken into stems
        {"Ill", "xxx", false, -1, true, "In"},           // after a stem read 'I'
        {"tlle", "aaxx", false, -1, true, "the"},        // an 'h' that lost its arch
        {"soIl", "xxxx", false, -1, true, "son"},        // 'n' nearer than 'u' ("sou")
        {"SOIl", "xxxx", false, -1, true, "SOn"},        // small letters read as capitals
        {"SOIl", "aaxx", false, -1, true, "SOIl"},       // capitals of their own height
        {"arid", "xxxa", false, -1, true, "and"},        // an undotted 'i' after an 'r'
        {"arid", "xxxa", false, 2, true, "arid"},        // a dotted 'i' is one
        {"aboiit", "xaxxxa", false, -1, true, "about"},  // undotted 'i's are stems too
        {"aboiit", "xaxxxa", false, 3, true, "aboiit"},  // but not a dotted one
        {"ill", "aaa", false, -1, true, "ill"},          // tall stems are 'l's
        {"ill", "axx", false, -1, false, "ill"},         // stems far from any 'n'
        {"xqll", "xxxx", false, -1, true, "xqll"},       // no word either way
        {"ill", "xxx", true, -1, true, "ill"},           // every stem is short
    };
    for (const auto& c : cases) {
        LatinRegion* region = RegionOfLines({NewLine(std::string("same held ") + c.word)});
        ShapeLine(region->lines,
                  std::string(c.smallCapitals ? "xxxx xxxx " : "xxxx axaa ") + c.profile);
        LatinWord* w = WordAt(region->lines, 2);
        if (c.dotted >= 0) GlyphAt(w, c.dotted)->flags |= 4u << 16;
        const int left = w->glyphs->left;
        const int right = GlyphAt(w, w->glyphCount - 1)->right;
        const bool near = c.near;
        JoinBrokenArchesOfLines(region, st.s->engine.lexicon,
                                [near](const LatinGlyph*, const char* codes) {
                                    const int d = codes[0] == 'u' ? 150 : 100;
                                    return PrototypeReread{near ? d : 3 * d, 100};
                                });
        EXPECT_EQ(Reading(w), c.after) << c.word << " " << c.profile;
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::strlen(c.after))) << c.word;
        // The letter spans both stems: the word keeps its columns.
        EXPECT_EQ(w->glyphs->left, left) << c.word;
        EXPECT_EQ(GlyphAt(w, w->glyphCount - 1)->right, right) << c.word;
        EXPECT_EQ(Reading(WordAt(region->lines, 1)), "held") << c.word;
        FreeLatinRegions(region);
    }
}

TEST(WordRules, MendWordsOfLinesLeavesWordsBrokenAcrossLines) {
    StateOwner st;
    LatinRegion* region = RegionOfLines({NewLine("a suc-"), NewLine("cating so cating")});
    MendWordsOfLines(region, st.s->engine.lexicon, NearOnly("e"));
    EXPECT_EQ(Reading(WordAt(region->lines, 1)), "suc-");
    EXPECT_EQ(Reading(WordAt(region->lines->next, 0)), "cating");
    EXPECT_EQ(Reading(WordAt(region->lines->next, 2)), "eating");
    FreeLatinRegions(region);
}

// A word read alone on a line whose marks make its region worn or not, and
// what MendWordsOfLines makes of it in each.
struct WornOrCleanCase {
    const char* word;
    const char* worn;
    const char* clean;
};

template <size_t N>
void ExpectMendedWornOrClean(const WornOrCleanCase (&cases)[N], const StateOwner& st,
                             const LetterRereader& read) {
    for (const auto& c : cases) {
        for (const bool worn : {true, false}) {
            const std::string marks = worn ? " q~x x~q" : " qx xq";
            LatinRegion* region = RegionOfLines({NewLine(std::string(c.word) + marks)});
            MendWordsOfLines(region, st.s->engine.lexicon, read);
            EXPECT_EQ(Reading(WordAt(region->lines, 0)), worn ? c.worn : c.clean)
                << c.word << (worn ? " worn" : " clean");
            FreeLatinRegions(region);
        }
    }
}

// Worn print takes a 'c' and an 'e', an 'f', a 't' and an 'l' for each
// other where the classifier offers no twin at all (no letter lies near), so
// only the lexicon can tell: in a worn region a word that one change of one
// or two such letters makes a lexicon word takes it; a known word or a change
// that makes two words stays, and so does every word of a region that is not
// worn. A word opening with a capital takes no twins, though the readings of
// its worn letters may still mend it.
TEST(WordRules, MendWordsOfLinesTakesWornTwins) {
    StateOwner st;
    const WornOrCleanCase cases[] = {
        {"ofliee", "office", "ofliee"},     // l -> f, e -> c
        {"earelul", "careful", "earelul"},  // e -> c, l -> f
        {"arehivc", "archive", "arehivc"},  // e -> c, c -> e
        {"tiles", "tiles", "tiles"},        // a word as read
        {"liles", "liles", "liles"},        // files and tiles alike
        {"Ofliee", "Office", "Ofliee"},     // mended through its worn letters
        {"wilh", "with", "wilh"},           // l -> t
    };
    ExpectMendedWornOrClean(cases, st, NearOnly(""));
}

// The engine reads a page region by region: a caption or heading too short
// to show its wear takes the verdict of the page's regions read before it,
// carried from call to call; a region long enough to judge itself keeps its
// own, and a page whose earlier regions show no wear, or a region read
// alone, gives none.
TEST(WordRules, MendWordsOfLinesCarriesPageWearToShortRegions) {
    StateOwner st;
    std::string longClean;
    for (int i = 0; i < 200; ++i) longClean += " qx";
    const struct {
        const char* before;  // the region read first on the page
        std::string after;   // then, in the next call, one line beside "ofliee"
        bool carried;        // the page's tally goes from call to call
        const char* read;
    } cases[] = {
        {"q~x x~q qx", " qx", true, "office"},
        {"qx xq qx", " qx", true, "ofliee"},        // the page shows no wear
        {"q~x x~q qx", " qx", false, "ofliee"},     // each region read alone
        {"q~x x~q qx", longClean, true, "ofliee"},  // long enough to judge itself
        {"q~x qx qx", " q~x", true, "office"},      // one mark each, two on the page
    };
    for (const auto& c : cases) {
        WornTally page{};
        WornTally* tally = c.carried ? &page : nullptr;
        LatinRegion* first = RegionOfLines({NewLine(c.before)});
        MendWordsOfLines(first, st.s->engine.lexicon, NearOnly(""), nullptr, nullptr, nullptr,
                         nullptr, nullptr, tally);
        FreeLatinRegions(first);
        LatinRegion* second = RegionOfLines({NewLine("ofliee" + c.after)});
        MendWordsOfLines(second, st.s->engine.lexicon, NearOnly(""), nullptr, nullptr, nullptr,
                         nullptr, nullptr, tally);
        EXPECT_EQ(Reading(WordAt(second->lines, 0)), c.read) << c.before << " |" << c.after.size();
        FreeLatinRegions(second);
    }
}

// A mend that lands on the rare word a worn letter makes of one of the
// commonest words goes on to that word, as the rare word read so does: in a
// worn region "ott" (its 't's near an 'f') mends to "oft" and on to "off".
TEST(WordRules, MendWordsOfLinesTakesCommonWordAfterMend) {
    StateOwner st;
    const WornOrCleanCase cases[] = {
        {"ott", "off", "ott"},
        {"oft", "off", "oft"},
    };
    ExpectMendedWornOrClean(cases, st, NearLetters("f", 200, 600));
}

// Worn print reads an 'o' at x height as '0' and a stem that lost its bar or
// hook as '1': in a worn region a run of them whose '0' stands well short of
// the run reads as the commonest word it makes; lining figures of one height,
// a run that makes no such word or two, and a region that is not worn stay.
TEST(WordRules, MendWordsOfLinesReadsWornFiguresAsWord) {
    StateOwner st;
    const struct {
        const char* word;
        int roundHeight;  // of each '0'; the glyphs are 21 rows high
        const char* worn;
    } cases[] = {
        {"10", 14, "to"},    // not "lo"
        {"01", 14, "of"},    // not "ot"
        {"10", 21, "10"},    // lining figures
        {"100", 14, "100"},  // "too" is no commonest word
        {"11", 21, "11"},    // no round glyph
    };
    for (const auto& c : cases) {
        for (const bool worn : {true, false}) {
            const std::string marks = worn ? " q~x x~q" : " qx xq";
            LatinRegion* region = RegionOfLines({NewLine(std::string(c.word) + marks)});
            LatinWord* w = WordAt(region->lines, 0);
            for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                if (Code(g) == '0') g->top = static_cast<int16_t>(g->bottom - c.roundHeight + 1);
            MendWordsOfLines(region, st.s->engine.lexicon, NearOnly(""));
            EXPECT_EQ(Reading(w), worn ? c.worn : c.word) << c.word << (worn ? " worn" : " clean");
            FreeLatinRegions(region);
        }
    }
}

TEST(WordRules, RereadLetterInNumberLeavesShortLetters) {
    // An x-height letter among digits is an old-style figure or a real
    // letter, never a worn lining digit.
    LatinWord* w = Word("1o95");
    GlyphAt(w, 1)->top = kGlyphBottom - 10;
    EXPECT_EQ(RereadLetterInNumber(w, [](const LatinGlyph*) { return DigitReread{'0', 1, 1}; }), 0);
    EXPECT_EQ(Reading(w), "1o95");
    FreeLatinWords(w);
}

// The glyphs of a rendered number, with the reading the first pass gave each,
// re-read from the page against the real model.
std::string RereadRendered(const std::string& text, const std::string& firstReading,
                           const std::string& font = kvtest::latin_sans_font()) {
    const kvtest::TextStyle style{font, 11, 3};  // 11 pt, 3 pixels between glyphs
    const kvtest::Page page = kvtest::render_line(text, style, 300);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    const int stride = (img.width + 7) / 8;
    std::vector<uint8_t> packed(static_cast<size_t>(stride) * img.height, 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.ink(x, y)) packed[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    LatinWord* w = NewWord(firstReading);
    const std::vector<kvtest::GlyphTruth>& truth = page.lines().at(0).glyphs;
    EXPECT_EQ(truth.size(), firstReading.size());
    LatinGlyph* g = w->glyphs;
    for (size_t i = 0; i < truth.size() && g != nullptr; ++i, g = g->next) {
        CopyBox(g, truth[i].box);
    }
    LatinRegion* region = NewLineRegion(w);
    StateOwner st;
    RereadLettersInNumbers(region, packed.data(), img.width, img.height, st.s);
    const std::string after = Reading(w);
    FreeLatinRegions(region);
    return after;
}

// The fifth glyph of a word stands at columns 48..57, the second at 12..21,
// rows 10..30 (the fixture's boxes); ink drawn under it is what the scan left
// of a 'y''s tail.
TEST(WordRules, TailedVsToYs) {
    struct Case {
        const char* word;
        std::vector<kvtest::Box> ink;
        const char* after;
    } cases[] = {
        {"everv", {{47, 33, 53, 35}}, "every"},                    // tail under the left half
        {"b\\", {{11, 33, 17, 35}}, "by"},                         // the thick arm alone
        {"everv", {}, "everv"},                                    // nothing below
        {"everv", {{47, 33, 48, 33}}, "everv"},                    // a speck
        {"everv", {{55, 33, 57, 36}}, "everv"},                    // under the right arm
        {"everv", {{0, 33, 60, 34}}, "everv"},                     // a rule under the word
        {"everv", {{47, 33, 53, 35}, {40, 34, 42, 36}}, "everv"},  // ink farther left too
        {"everv", {{47, 45, 53, 47}}, "everv"},                    // the next line's ascender
        {"v", {{0, 33, 5, 35}}, "v"},                              // no word around it
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(80, 60);
        for (const kvtest::Box& b : c.ink) img.fill(b);
        LatinLine* line = NewLine(c.word);
        LatinRegion* region = RegionOfLines({line});
        TailedVsToYs(region, img.bits(), img.width(), img.height());
        EXPECT_EQ(Reading(line->words), c.after) << c.word << " " << c.ink.size();
        FreeLatinRegions(region);
    }
}

// "tiles some": the 't' at columns 0..9 rises to row 3 over the x band
// 10..30, the 'i' at 12..21 has its stem at columns 14..17; ink drawn above
// the band is what the scan left of an 'f''s hook or an 'i''s dot, in the
// 'i''s box or out of it.
TEST(WordRules, HooklessFsBeforeIs) {
    const kvtest::Box stem{14, 10, 17, kGlyphBottom};
    struct Case {
        const char* what;
        std::vector<kvtest::Box> ink;
        int iTop;
        const char* after;
    } cases[] = {
        {"a hook reaching left of the stem", {stem, {10, 3, 16, 5}}, 10, "files"},
        {"a dot overhanging left by a pixel or two", {stem, {12, 3, 17, 6}}, 3, "tiles"},
        {"the hook in the 'i''s box", {stem, {11, 3, 16, 5}}, 3, "files"},
        {"a dot over the stem", {stem, {14, 3, 17, 6}}, 3, "tiles"},
        {"a dot wider than the stem", {stem, {12, 3, 19, 6}}, 3, "tiles"},
        {"a dot off the stem's centre", {stem, {11, 3, 18, 6}}, 3, "tiles"},
        {"nothing above", {stem}, 10, "tiles"},
        {"the bar at the x line", {stem, {10, 8, 16, 10}}, 10, "tiles"},
        {"ink only left of the stem", {stem, {10, 3, 13, 5}}, 10, "tiles"},
        {"the line above's descender", {stem, {10, 0, 16, 5}}, 10, "tiles"},
        {"ink wholly above the 't''s top", {stem, {10, 1, 16, 2}}, 10, "tiles"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(200, 60);
        for (const kvtest::Box& b : c.ink) img.fill(b);
        LatinLine* line = NewLine("tiles some");
        GlyphAt(line->words, 0)->top = 3;
        GlyphAt(line->words, 1)->top = static_cast<int16_t>(c.iTop);
        LatinRegion* region = RegionOfLines({line});
        HooklessFsBeforeIs(region, img.bits(), img.width(), img.height());
        EXPECT_EQ(Reading(line->words), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// The comma ending the first word ("sam," or the like) stands at columns
// 38..41, its head on rows 24..30 of the x band 10..30 and its tail to row 35;
// ink drawn above it is what the scan left of a semicolon's dot.
TEST(WordRules, DottedCommasToSemicolons) {
    struct Case {
        const char* what;
        const char* line;
        std::vector<kvtest::Box> ink;
        const char* after;
    } cases[] = {
        {"a dot over the comma", "sam, one", {{38, 14, 41, 17}}, "sam;"},
        {"nothing above", "sam, one", {}, "sam,"},
        {"a speck above", "sam, one", {{39, 15, 39, 15}}, "sam,"},
        {"a dot beside the comma's columns", "sam, one", {{43, 14, 46, 17}}, "sam,"},
        {"a dot over a comma inside the word", "sa,m one", {{26, 14, 29, 17}}, "sa,m"},
        {"a stroke coming down from above", "sam, one", {{38, 2, 41, 17}}, "sam,"},
        {"an arm reaching over from the letter before", "sam, one", {{30, 14, 41, 16}}, "sam,"},
        {"no x band: capitals", "SAM, ONE", {{38, 14, 41, 17}}, "SAM,"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(200, 60);
        for (const kvtest::Box& b : c.ink) img.fill(b);
        LatinLine* line = NewLine(c.line);
        const std::string first = c.line;
        const size_t at = first.find(',');
        LatinGlyph* comma = GlyphAt(line->words, static_cast<int>(at));
        comma->left = static_cast<int16_t>(at * kGlyphPitch + 2);
        comma->right = static_cast<int16_t>(comma->left + 3);
        comma->top = 24;
        comma->bottom = 35;
        LatinRegion* region = RegionOfLines({line});
        DottedCommasToSemicolons(region, img.bits(), img.width(), img.height());
        EXPECT_EQ(Reading(line->words), c.after) << c.what;
        FreeLatinRegions(region);
    }
}

// A semicolon read as a comma standing alone (rows 24..35 under a dot at rows
// 14..17) joins the word before it across a thin space, narrower than the
// line's middle word space; a full space stays.
TEST(WordRules, DottedCommaStandingAloneJoinsItsWord) {
    for (const int pull : {24, 0}) {
        LatinLine* line = NewLine("so the cat sat , and the dog ran");
        LatinWord* alone = WordAt(line, 4);
        LatinGlyph* comma = alone->glyphs;
        alone->left = static_cast<int16_t>(alone->left - pull);
        comma->left = static_cast<int16_t>(alone->left + 2);
        comma->right = static_cast<int16_t>(comma->left + 3);
        alone->right = comma->right;
        comma->top = 24;
        comma->bottom = 35;
        kvtest::Bitmap img(600, 60);
        img.fill({comma->left, 14, comma->right, 17});
        LatinRegion* region = RegionOfLines({line});
        DottedCommasToSemicolons(region, img.bits(), img.width(), img.height());
        std::string text;
        for (const LatinWord* w = line->words; w != nullptr; w = w->next)
            text += (text.empty() ? "" : " ") + Reading(w);
        EXPECT_EQ(text,
                  pull > 0 ? "so the cat sat; and the dog ran" : "so the cat sat ; and the dog ran")
            << pull;
        EXPECT_EQ(line->wordCount, pull > 0 ? 8 : 9);
        FreeLatinRegions(region);
    }
}

// A 200 x 60 page whose only ink is drawn in the band of the glyph at `index`
// of the line's first word; boxes' columns count from the glyph's left edge
// plus 3, where a stem three pixels wide stands.
kvtest::Bitmap InkAtGlyph(int index, const std::vector<kvtest::Box>& ink) {
    const int left = index * kGlyphPitch + 3;
    kvtest::Bitmap img(200, 60);
    for (const kvtest::Box& b : ink) img.fill({left + b.left, b.top, left + b.right, b.bottom});
    return img;
}

// Ink at the glyph at `index` (above); the base line is row 30 and the x band
// 21 rows. The first word's reading after the pass.
TEST(WordRules, DottedStemsToIs) {
    const kvtest::Box stem{0, 14, 2, kGlyphBottom};
    const kvtest::Box dot{0, 9, 2, 11};
    struct Case {
        const char* line;
        int index;
        std::vector<kvtest::Box> ink;
        bool inLexicon;
        const char* after;
    } cases[] = {
        {"Servlce", 4, {stem, dot}, false, "Service"},
        {"1s some", 0, {stem, dot}, false, "is"},
        // The dot joined to the stem by a thin neck.
        {"Servlce",
         4,
         {{0, 15, 2, kGlyphBottom}, {1, 13, 1, 14}, {-1, 10, 2, 12}},
         false,
         "Service"},
        {"Servlce", 4, {stem, dot}, true, "Servlce"},               // the lexicon's word
        {"Servlce", 4, {stem}, false, "Servlce"},                   // a short stem, no dot
        {"Servlce", 4, {stem, {0, 9, 2, 13}}, false, "Servlce"},    // no neck
        {"Servlce", 4, {stem, {-4, 9, -2, 11}}, false, "Servlce"},  // the dot off the stem
        {"Servlce",
         4,
         {{0, 10, 2, kGlyphBottom}, {-2, 6, 2, 9}},
         false,
         "Servlce"},  // a flag's top
        // A flag over a neck that only thickens slowly into the stem.
        {"Servlce",
         4,
         {{0, 15, 3, kGlyphBottom}, {0, 11, 2, 14}, {-1, 8, 3, 10}},
         false,
         "Servlce"},
        {"Servlce", 4, {stem, {0, 4, 2, 11}}, false, "Servlce"},     // a broken stem's top
        {"Sold sums", 2, {{0, 0, 2, kGlyphBottom}}, false, "Sold"},  // an ascender's stem
        {"SERVlCE scene", 4, {stem, dot}, false, "SERVlCE"},         // no small letter
        {"4lb scene", 1, {stem, dot}, false, "4lb"},                 // a digit in the word
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img = InkAtGlyph(c.index, c.ink);
        LatinLine* line = NewLine(c.line);
        if (c.inLexicon) line->words->flags |= kWordInLexicon;
        LatinRegion* region = RegionOfLines({line});
        DottedStemsToIs(region, img.bits(), img.width(), img.height(), nullptr);
        EXPECT_EQ(Reading(line->words), c.after) << c.line << " " << c.ink.size() << " boxes";
        FreeLatinRegions(region);
    }
}

// Ink at the glyph at `index` as above; `top` is the glyph's top row (the x
// band is rows 10..30, an ascender's top row 3).
TEST(WordRules, StemsAfterSmallLetters) {
    const kvtest::Box heavyDot{-1, 7, 3, 12}, neck{1, 13, 1, 13},
        heavyStem{-1, 14, 3, kGlyphBottom};
    const kvtest::Box tallStem{0, 3, 2, kGlyphBottom};
    constexpr int kAscenderTop = 3;
    struct Case {
        const char* line;
        int index;
        std::vector<kvtest::Box> ink;
        int top;
        bool offersI;  // the classifier's second reading is 'i'
        const char* after;
    } cases[] = {
        // A heavy dot, a third of the x height, joined by a thread.
        {"silIcon sum", 3, {heavyDot, neck, heavyStem}, kGlyphTop, false, "silicon"},
        {"AlIen sum", 2, {tallStem}, kAscenderTop, false, "Allen"},
        {"suIting sum", 2, {tallStem}, kAscenderTop, true, "suIting"},  // left to the case rules
        {"tIne sum", 1, {heavyStem}, kGlyphTop, false, "tIne"},         // neither dot nor ascender
        {"AIcorn sun", 1, {tallStem}, kAscenderTop, false, "AIcorn"},   // after a capital
        {"McIntosh sum", 2, {tallStem}, kAscenderTop, false, "McIntosh"},
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img = InkAtGlyph(c.index, c.ink);
        LatinLine* line = NewLine(c.line);
        GlyphAt(line->words, c.index)->top = static_cast<int16_t>(c.top);
        if (c.offersI) AddAlternative(line->words, c.index, 'i');
        LatinRegion* region = RegionOfLines({line});
        StemsAfterSmallLetters(region, img.bits(), img.width(), img.height());
        EXPECT_EQ(Reading(line->words), c.after) << c.line;
        FreeLatinRegions(region);
    }
}

TEST(WordRules, StandingJsToIs) {
    StateOwner st;
    struct Case {
        const char* line;
        int at;    // the 'j''s glyph in the first word
        int hang;  // rows its foot lies below the others' feet
        const char* after;
    } cases[] = {
        {"js some", 0, 0, "is some"},    // on the base line
        {"js some", 0, 4, "is some"},    // a fifth of the x height: a serif's slack
        {"js some", 0, 8, "js some"},    // hangs: a real 'j'
        {"Adj some", 2, 0, "Adj some"},  // no word with an 'i' either
        {"jl lb", 0, 0, "jl lb"},        // no x-height letters to place the base line
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.line);
        GlyphAt(line->words, c.at)->bottom = static_cast<int16_t>(kGlyphBottom + c.hang);
        LatinRegion* region = RegionOfLines({line});
        StandingJsToIs(region, st.s->engine.lexicon);
        EXPECT_EQ(Reading(line->words) + " " + Reading(line->words->next), c.after)
            << c.line << " hang " << c.hang;
        FreeLatinRegions(region);
    }
}

TEST(WordRules, JoinWordsSplitAtBreaks) {
    StateOwner st;
    const struct {
        const char* line;
        const char* after;
    } cases[] = {
        {"mor ning", "morning"},        // neither part a word
        {"l ibrary is", "library is"},  // a stray letter before the rest
        {"pub lic", "public"},          // one part a word of its own
        {"mor ning.", "morning."},      // the second part ends in a stop
        {"key word", "key word"},       // two words
        {"L and", "L and"},             // an initial, not a broken letter
        {"C ouncil", "Council"},        // a capital before no word of its own
        {"pay s", "pays"},              // a plural's 's' split off
        {"pay t", "pay t"},             // any other letter is a word's own
        {"h are", "h are"},             // a symbol before a word
        {"mor Ning", "mor Ning"},       // a capital starts a word
        {"mor, ning", "mor, ning"},     // a mark ends the first
        {"mor ni4g", "mor ni4g"},       // a digit is no letter
        {"xq zv", "xq zv"},             // no word together
        {"mor nin g", "mor nin g"},     // pairs only
        {"the mor ning was", "the morning was"},
    };
    for (const auto& c : cases) {
        LatinLine* line = NewLine(c.line);
        LatinRegion* region = RegionOfLines({line});
        JoinWordsSplitAtBreaks(region, st.s->engine.lexicon);
        std::string read;
        int words = 0;
        for (const LatinWord* w = line->words; w != nullptr; w = w->next, ++words) {
            read += (read.empty() ? "" : " ") + Reading(w);
            EXPECT_EQ(w->glyphCount, static_cast<int>(Reading(w).size())) << c.line;
        }
        EXPECT_EQ(read, c.after);
        EXPECT_EQ(line->wordCount, words) << c.line;
        FreeLatinRegions(region);
    }
}

// A word left without glyphs (all taken out) joins nothing and is passed.
TEST(WordRules, JoinWordsSplitAtBreaksPassesEmptyWords) {
    StateOwner st;
    LatinLine* line = NewLine("mor ning");
    auto* empty = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    empty->next = line->words->next;
    line->words->next = empty;
    ++line->wordCount;
    LatinRegion* region = RegionOfLines({line});
    JoinWordsSplitAtBreaks(region, st.s->engine.lexicon);
    EXPECT_EQ(line->wordCount, 3);
    EXPECT_EQ(Reading(line->words), "mor");
    FreeLatinRegions(region);
}

TEST(WordRules, RereadLettersInNumbersReadsTheDigitOffThePage) {
    // The '6' the first pass took for a 'b' (its candidates held no '6').
    EXPECT_EQ(RereadRendered("90664", "90b64"), "90664");
    // A letter drawn as a letter stays one.
    EXPECT_EQ(RereadRendered("20M45", "20M45"), "20M45");
    EXPECT_EQ(RereadRendered("20K45", "20K45"), "20K45");
}

// A slash between figures read as a stem leans; an upright '1' or 'l' does not,
// nor does an italic '1' lean further than its italic figures.
TEST(WordRules, ReadSlashBetweenFiguresOffThePage) {
    const std::string oblique = kvtest::find_font("DejaVuSans-Oblique.ttf");
    ASSERT_FALSE(oblique.empty());
    const struct {
        const char* text;
        const char* firstReading;
        std::string font;
        const char* after;
    } cases[] = {
        {"1801/2687", "1801I2687", kvtest::latin_sans_font(), "1801/2687"},
        {"22/19", "22119", kvtest::latin_sans_font(), "22/19"},
        {"7/4", "7l4", oblique, "7/4"},
        {"18011687", "18011687", kvtest::latin_sans_font(), "18011687"},
        {"7l4", "7l4", kvtest::latin_sans_font(), "7l4"},
        {"18011687", "18011687", oblique, "18011687"},
        {"7l4", "7l4", oblique, "7l4"},
        {"/2687", "I2687", kvtest::latin_sans_font(), "I2687"},  // a figure on one side only
    };
    for (const auto& c : cases)
        EXPECT_EQ(RereadRendered(c.text, c.firstReading, c.font), c.after)
            << c.text << " in " << c.font;
}

// The lean is read against the word's figures: a stem leaning as far as they
// do is one of them.
TEST(WordRules, ReadSlashBetweenFiguresAgainstTheFigures) {
    const struct {
        const char* reading;
        int stemLean, figureLean;
        const char* after;
    } cases[] = {
        {"22119", 15, 0, "22/19"}, {"22119", 9, 0, "22119"},   {"22119", 15, -8, "22/19"},
        {"22119", 15, 6, "22119"}, {"22119", 30, 14, "22/19"}, {"22l19", 15, 0, "22/19"},
        {"2a119", 15, 0, "2a119"}, {"221", 15, 0, "221"},
    };
    for (const auto& c : cases) {
        LatinWord* w = Word(c.reading);
        LatinGlyph* stem = GlyphAt(w, 2);
        const int changed = ReadSlashBetweenFigures(
            w, [&](const LatinGlyph* g) { return g == stem ? c.stemLean : c.figureLean; });
        EXPECT_EQ(Reading(w), c.after) << c.reading << " " << c.stemLean << " " << c.figureLean;
        EXPECT_EQ(changed, Reading(w) != c.reading ? 1 : 0);
        FreeLatinWords(w);
    }
}

class FixLetterContextCases : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FixLetterContextCases, Reading) {
    StateOwner st;
    LatinWord* w = Word(GetParam().reading, GetParam().alternatives);
    FixLetterContext(w, st.s);
    EXPECT_EQ(Reading(w), GetParam().after);
    FreeLatinWords(w);
}

INSTANTIATE_TEST_SUITE_P(
    WordRules, FixLetterContextCases,
    ::testing::Values(RuleCase{"Tbe", "tbe", {}, "the"}, RuleCase{"Thc", "thc", {}, "the"},
                      RuleCase{"Fhe", "fhe", {}, "the"}, RuleCase{"Ln", "ln", {}, "In"},
                      RuleCase{"TaWithO", "ta", {"", "o"}, "to"},
                      RuleCase{"TaWithoutO", "ta", {}, "ta"},
                      RuleCase{"CbAfterC", "scbool", {}, "school"},
                      RuleCase{"LAfterSmall", "aLe", {"", "t"}, "ate"},
                      RuleCase{"SNextToDigit", "3S", {"", "5"}, "35"},
                      RuleCase{"BracketEndingSmallWord", "cal]", {}, "call"},
                      RuleCase{"BracketOpeningSmallWord", "]ittle", {}, "little"},
                      RuleCase{"BracketClosingOpenedOne", "[sic]", {}, "[sic]"},
                      RuleCase{"BracketAfterFigures", "12]", {}, "12]"},
                      RuleCase{"BracketClosingEarlierWord", "1991b]", {}, "1991b]"},
                      RuleCase{"BracketEndingNoWord", "qox]", {}, "qox]"}),
    CaseName);

// A '!' whose score does not fit in a byte still counts as weak: 300 must not
// wrap to 44.
TEST(WordRules, FixLetterContextScoreSaturates) {
    StateOwner st;
    LatinWord* w = Word("a!bc");
    GlyphAt(w, 1)->scores[0] = 300;
    FixLetterContext(w, st.s);
    EXPECT_EQ(Reading(w), "albc");
    FreeLatinWords(w);
}

TEST(WordRules, FixLetterContextRemovesSpecks) {
    StateOwner st;
    LatinWord* w = Word("ab.c");
    LatinGlyph* speck = GlyphAt(w, 2);
    speck->top = speck->bottom = kGlyphBottom;
    speck->right = speck->left + 1;
    FixLetterContext(w, st.s);
    EXPECT_EQ(Reading(w), "abc");
    EXPECT_EQ(w->glyphCount, 3);
    FreeLatinWords(w);
}

// Thermal print leaves a price's point a speck; between the figures of a
// price, on their base line, it is the point, elsewhere dirt. Glyphs stand on
// rows 10..30.
TEST(WordRules, FixLetterContextKeepsAPointBetweenFigures) {
    const struct {
        const char* reading;
        int speck;   // the glyph given a 2 x 2 box
        int bottom;  // its lower row
        const char* after;
    } cases[] = {
        {"12.00", 2, kGlyphBottom, "12.00"},
        {"12.00", 2, kGlyphBottom - 2, "12.00"},  // a row or two off the line
        {"1,234.56", 5, kGlyphBottom, "1,234.56"},
        {"12.00", 2, kGlyphBottom - 4, "1200"},    // raised between the figures
        {"1b.00", 2, kGlyphBottom, "1b00"},        // a letter before it
        {"12.a0", 2, kGlyphBottom, "12a0"},        // a letter after it
        {"12.345", 2, kGlyphBottom, "12345"},      // a whole number's figures
        {"550.5.0", 5, kGlyphBottom, "550.50"},    // beside the price's own point
        {"101,5.11", 5, kGlyphBottom, "101,511"},  // inside a thousands group
    };
    for (const auto& c : cases) {
        StateOwner st;
        LatinWord* w = Word(c.reading);
        LatinGlyph* speck = GlyphAt(w, c.speck);
        speck->bottom = static_cast<int16_t>(c.bottom);
        speck->top = static_cast<int16_t>(c.bottom - 1);
        speck->right = static_cast<int16_t>(speck->left + 1);
        FixLetterContext(w, st.s);
        EXPECT_EQ(Reading(w), c.after) << c.reading << " speck foot " << c.bottom;
        FreeLatinWords(w);
    }
}

// A quote mark is taller than wide; a round speck read as one at either end
// of a word is dirt. Letters stand on rows 10..30, 10 wide.
TEST(WordRules, FixLetterContextDropsRoundSpecksAtWordEnds) {
    struct Case {
        const char* reading;
        int mark;           // the glyph given the mark's box
        int width, height;  // of that box, from row 10 down
        const char* after;
    };
    const Case cases[] = {
        {"'scandal", 0, 4, 4, "scandal"},  {"printed'", 7, 5, 5, "printed"},
        {"'tis", 0, 4, 9, "'tis"},          // a worn apostrophe is still tall
        {"don't", 3, 4, 4, "don't"},        // inside a word it stays
        {"summit''", 7, 4, 4, "summit''"},  // half of a double quote
    };
    for (const Case& c : cases) {
        StateOwner st;
        LatinWord* w = Word(c.reading);
        LatinGlyph* g = GlyphAt(w, c.mark);
        g->right = static_cast<int16_t>(g->left + c.width - 1);
        g->bottom = static_cast<int16_t>(g->top + c.height - 1);
        if (std::string(c.reading).back() == '\'') {
            LatinGlyph* other = GlyphAt(w, c.mark - 1);
            if (Code(other) == '\'') {
                other->right = g->right;
                other->bottom = g->bottom;
            }
        }
        FixLetterContext(w, st.s);
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::string(c.after).size())) << c.reading;
        FreeLatinWords(w);
    }
}

// Worn print loses the arch of an 'h': the stem reads 'l', the leg a dotless
// 'i'. Boxes as a 300-dpi book face gives them (stem 28 rows, leg 17).
TEST(WordRules, FixLetterContextJoinsArchlessH) {
    struct Case {
        const char* what;
        const char* reading;
        int legTop;       // top row of the glyph after the 'l'
        int legBottom;    // its bottom row
        int16_t legMark;  // top mark height the segmenter recorded for it
        const char* after;
    };
    const Case cases[] = {
        {"a dotless leg beside the stem is the rest of an h", "tlie", 13, 30, 0, "the"},
        {"an i whose box holds its dot stays", "like", 4, 30, 0, "like"},
        {"an i with a dot the segmenter kept apart stays", "lie", 13, 30, 5, "lie"},
        {"a short mark off the base line is no leg", "lie", 13, 24, 0, "lie"},
    };
    for (const Case& c : cases) {
        StateOwner st;
        LatinWord* w = Word(c.reading);
        const int l = static_cast<int>(std::string(c.reading).find('l'));
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) g->top = 13;
        LatinGlyph* stem = GlyphAt(w, l);
        LatinGlyph* leg = GlyphAt(w, l + 1);
        stem->top = 2;
        leg->top = static_cast<int16_t>(c.legTop);
        leg->bottom = static_cast<int16_t>(c.legBottom);
        leg->flags = static_cast<uint32_t>(static_cast<uint16_t>(c.legMark)) << 16;
        const int legRight = leg->right;
        FixLetterContext(w, st.s);
        EXPECT_EQ(Reading(w), c.after) << c.what;
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::string(c.after).size())) << c.what;
        if (std::string(c.after) != c.reading) {
            EXPECT_EQ(stem->right, legRight) << c.what;  // one box over both pieces
        }
        FreeLatinWords(w);
    }
}

struct MergeCase {
    const char* name;
    int language;
    const char* reading;
    const char* after;
};

class MergePunctuationCases : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergePunctuationCases, Reading) {
    const MergeCase& c = GetParam();
    StateOwner st(c.language);
    LatinWord* w = Word(c.reading);
    MergePunctuation(w, nullptr, 0, st.s);
    EXPECT_EQ(Reading(w), c.after);
    EXPECT_EQ(w->glyphCount, static_cast<int>(std::string(c.after).size()));
    FreeLatinWords(w);
}

INSTANTIATE_TEST_SUITE_P(
    WordRules, MergePunctuationCases,
    ::testing::Values(MergeCase{"GuillemetsFrench", kFrench, "((a",
                                "\xab"
                                "a"},
                      MergeCase{"ClosingGuillemetsFrench", kFrench, "a))", "a\xbb"},
                      MergeCase{"NoGuillemetsEnglish", kEnglish, "((a", "((a"},
                      MergeCase{"LowQuoteGerman", kGerman, ",,a",
                                "\x84"
                                "a"},
                      MergeCase{"LowQuoteDutch", kDutch, ",,a",
                                "\x84"
                                "a"},
                      MergeCase{"NoLowQuoteFrench", kFrench, ",,a", ",,a"},
                      MergeCase{"NoLowQuoteEnglish", kEnglish, ",,a", ",,a"},
                      MergeCase{"ApostrophePair", kEnglish, "''a", "\"a"},
                      MergeCase{"ApostropheRunOfFour", kEnglish, "''''", "''''"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

TEST(WordRules, StackedDotsBecomeColon) {
    StateOwner st;
    LatinWord* w = Word("a..");
    LatinGlyph* upper = GlyphAt(w, 1);
    LatinGlyph* lower = GlyphAt(w, 2);
    upper->top = 16;
    upper->bottom = 18;
    upper->right = upper->left + 2;
    lower->left = upper->left;
    lower->right = upper->right;
    lower->top = 28;
    lower->bottom = 30;
    MergePunctuation(w, nullptr, 0, st.s);
    EXPECT_EQ(Reading(w), "a:");
    EXPECT_EQ(GlyphAt(w, 1)->top, 16);
    EXPECT_EQ(GlyphAt(w, 1)->bottom, 30);

    // Side by side on the base line: two glyphs.
    LatinWord* v = Word("a..");
    for (int i = 1; i <= 2; ++i) GlyphAt(v, i)->top = 28;
    MergePunctuation(v, nullptr, 0, st.s);
    EXPECT_EQ(Reading(v), "a..");
    FreeLatinWords(w);
    FreeLatinWords(v);
}

TEST(WordRules, PairBrackets) {
    struct Case {
        const char* reading;
        std::vector<std::string> alternatives;
        const char* after;
    } cases[] = {
        {"(a]", {}, "(a)"},
        {"(ab", {"", "", ")"}, "(a)"},
        {"ab)", {"("}, "(b)"},
        {"[a]", {}, "[a]"},
    };
    for (const Case& c : cases) {
        LatinWord* w = Word(c.reading, c.alternatives);
        PairBrackets(w);
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        FreeLatinWords(w);
    }
}

TEST(LinePasses, CapitalIAfterSentenceEnd) {
    StateOwner st;
    struct Case {
        const char* line;
        const char* after;
    } cases[] = {{"end. lt", "It"}, {"end lt", "lt"}, {"end? lt", "It"}};
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.line);
        LatinWord* last = WordAt(line, 1);
        AddAlternative(last, 0, 'I');
        CapitalIAfterSentenceEnd(line, st.s);
        EXPECT_EQ(Reading(last), c.after) << c.line;
        FreeLatinLines(line);
    }
}

TEST(LinePasses, JoinApostrophes) {
    StateOwner st;
    LatinLine* line = NewLine("''a b'''");
    JoinApostrophes(line, st.s);
    EXPECT_EQ(Reading(WordAt(line, 0)), "\"a");
    EXPECT_EQ(WordAt(line, 0)->glyphCount, 2);
    EXPECT_EQ(Reading(WordAt(line, 1)), "b'''");
    FreeLatinLines(line);
}

// A mark read as an apostrophe or colon beside a letter: the terminals or bar
// pieces a light scan broke off that letter, or a true mark.
TEST(LinePasses, JoinBrokenTerminals) {
    StateOwner st;
    struct Case {
        const char* word;  // set among x-high letters 21 rows tall
        int letterTop;     // of the letter before the first mark (x-high: kGlyphTop)
        int markTop, markWidth, markHeight, gap;
        const char* after;
    } cases[] = {
        {"key'word", kGlyphTop, kGlyphTop, 5, 5, 2, "keyword"},     // the serif of a 'y' arm
        {"f'or", 0, 0, 5, 6, 3, "for"},                             // the ball of an 'f'
        {"woi'k", kGlyphTop, kGlyphTop + 1, 5, 4, 2, "work"},       // the flag of an 'r'
        {"i-ecords", kGlyphTop, kGlyphTop, 6, 4, 1, "records"},     // read as a hyphen
        {"self-made", 0, kGlyphTop + 8, 6, 3, 1, "self-made"},      // a hyphen in the band
        {"I'he", 0, 1, 7, 5, 2, "The"},                             // the right of a 'T''s bar
        {"'I'he", 0, 1, 7, 5, 2, "The"},                            // its bar broken on both sides
        {"they're", kGlyphTop, kGlyphTop - 8, 5, 8, 2, "they're"},  // raised above the x line
        {"f'or", 0, 0, 5, 10, 3, "f'or"},                           // as tall as an apostrophe
        {"Hawai'i", 0, 0, 5, 5, 2, "Hawai'i"},                      // a dotted 'i'
        {"key'word", kGlyphTop, kGlyphTop, 5, 5, 8, "key'word"},    // set apart
        {"pays'", kGlyphTop, kGlyphTop, 5, 5, 2, "pays'"},          // ends the word
        {"key'", kGlyphTop, kGlyphTop, 5, 5, 2, "key"},             // the arm of a closing 'y'
        {"of'", 0, 0, 5, 5, 2, "of'"},                              // a quote as high as an 'f'
        {"O'Neil", kGlyphTop, kGlyphTop, 5, 5, 2, "O'Neil"},        // after another capital
        {"I'm", 0, 0, 4, 8, 2, "I'm"},                              // an apostrophe after 'I'
        {"acc:ept", kGlyphTop, kGlyphTop, 4, 21, 2, "accept"},      // both ends of a 'c'
        {"(:ourt", 0, 0, 5, 31, 6, "Court"},                        // and of a 'C'
        {"abc:de", kGlyphTop, kGlyphTop, 4, 21, 4, "abc:de"},       // a colon set apart
        {"l.ibrary", 0, 26, 4, 5, 6, "Library"},                    // the foot of an 'L'
        {"I.B", 0, 26, 4, 5, 6, "I.B"},                             // an initial
    };
    for (const Case& c : cases) {
        const std::string text = std::string("so ") + c.word + " us";
        LatinLine* line = NewLine(text);
        LatinWord* w = WordAt(line, 1);
        const int at = static_cast<int>(std::strpbrk(c.word + 1, "':-.") - c.word);
        LatinGlyph* letter = GlyphAt(w, at - 1);
        letter->top = static_cast<int16_t>(c.letterTop);
        const auto place = [&](LatinGlyph* mark, int left) {
            mark->top = static_cast<int16_t>(c.markTop);
            mark->bottom = static_cast<int16_t>(c.markTop + c.markHeight - 1);
            mark->left = static_cast<int16_t>(left);
            mark->right = static_cast<int16_t>(left + c.markWidth - 1);
        };
        place(GlyphAt(w, at), letter->right + c.gap);
        const int right = GlyphAt(w, at)->right;
        int left = letter->left;
        if (c.word[0] == '\'') {
            left = letter->left - c.gap - c.markWidth;
            place(GlyphAt(w, 0), left);
        }
        JoinBrokenTerminals(line, st.s);
        EXPECT_EQ(Reading(w), c.after) << c.word << " gap " << c.gap;
        EXPECT_EQ(w->glyphCount, static_cast<int>(Reading(w).size())) << c.word;
        if (Reading(w) != c.word) {
            const LatinGlyph* joined = GlyphAt(w, c.word[0] == '\'' ? 0 : at - 1);
            EXPECT_EQ(joined->left, left) << c.word;
            EXPECT_EQ(joined->right, right) << c.word;
        }
        FreeLatinLines(line);
    }
}

// The thin arm of a 'y' broken off where it meets the thick one: a mark half
// the x band tall on the letter's top row, beside a 'y' or, the letter left
// as its thick arm and tail, beside a '>' hanging below the base line.
TEST(LinePasses, JoinBrokenArms) {
    StateOwner st;
    struct Case {
        const char* word;  // among x-high letters on rows 10 to 30
        int letterBottom;  // of the letter before the mark
        int markTop, markHeight;
        const char* after;
    } cases[] = {
        {"many'", 37, kGlyphTop, 11, "many"},         // the arm down to the fork
        {"toda>'", 37, kGlyphTop, 11, "today"},       // the rest read as '>'
        {"b>'", 37, kGlyphTop + 1, 10, "by"},         // in a word of two
        {"toda>'", 30, kGlyphTop, 11, "toda>'"},      // a '>' in the band is the sign
        {"many'", 37, kGlyphTop, 15, "many'"},        // taller than an arm
        {"many'", 37, kGlyphTop - 8, 11, "many'"},    // a quote above the x line
        {"toda>'", 37, kGlyphTop - 8, 11, "toda>'"},  // likewise
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(std::string("so ") + c.word + " us");
        LatinWord* w = WordAt(line, 1);
        const int at = static_cast<int>(std::strlen(c.word)) - 1;
        LatinGlyph* letter = GlyphAt(w, at - 1);
        letter->bottom = static_cast<int16_t>(c.letterBottom);
        LatinGlyph* mark = GlyphAt(w, at);
        mark->top = static_cast<int16_t>(c.markTop);
        mark->bottom = static_cast<int16_t>(c.markTop + c.markHeight - 1);
        mark->left = static_cast<int16_t>(letter->right + 1);
        mark->right = static_cast<int16_t>(letter->right + 5);
        JoinBrokenTerminals(line, st.s);
        EXPECT_EQ(Reading(w), c.after) << c.word << " mark " << c.markTop << "+" << c.markHeight;
        EXPECT_EQ(w->glyphCount, static_cast<int>(Reading(w).size())) << c.word;
        FreeLatinLines(line);
    }
    // The thin arm lost altogether: the '>' alone, from the x line (row 10).
    struct Lone {
        const char* word;
        int top, bottom;  // of the closing '>'
        const char* after;
    } lone[] = {
        {"b>", 10, 37, "by"},        // below the base line
        {"toda>", 11, 36, "today"},  // likewise
        {"b>", 10, 30, "b>"},        // in the band: the sign
        {"b>", 2, 37, "b>"},         // from above the x line
    };
    for (const Lone& c : lone) {
        LatinLine* line = NewLine(std::string("so ") + c.word + " us");
        LatinWord* w = WordAt(line, 1);
        LatinGlyph* sign = GlyphAt(w, static_cast<int>(std::strlen(c.word)) - 1);
        sign->top = static_cast<int16_t>(c.top);
        sign->bottom = static_cast<int16_t>(c.bottom);
        JoinBrokenTerminals(line, st.s);
        EXPECT_EQ(Reading(w), c.after) << c.word << " " << c.top << ".." << c.bottom;
        FreeLatinLines(line);
    }
}

// What a light scan leaves of a closing 's', read as one or two marks that
// fill the x band (rows 10 to 30 here), against the true marks that close a
// word.
TEST(LinePasses, ReadWornClosingS) {
    StateOwner st;
    struct Case {
        const char* word;
        int top, bottom, width;  // of the marks together, split in two for two
        const char* after;
    } cases[] = {
        {"column.", 13, 27, 12, "columns"},   // a spine read as a stop
        {"pay'", 12, 28, 13, "pays"},         // or as an apostrophe
        {"roller,.", 13, 29, 14, "rollers"},  // in two pieces
        {"column.", 25, 30, 5, "column."},    // a true stop
        {"column.", 16, 31, 12, "column."},   // a blurred stop starts low
        {"Bu'", 13, 27, 12, "Bu'"},           // two letters ("Bus")
        {"column,", 24, 36, 6, "column,"},    // a comma hangs below the base line
        {"pay'", 2, 14, 6, "pay'"},           // a quote stands above the x line
        {"column:", 12, 30, 5, "column:"},    // a colon is narrow
        {"cohmin.", 13, 27, 12, "cohmin."},   // no word with an 's'
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(std::string("so ") + c.word + " us");
        LatinWord* w = WordAt(line, 1);
        const int letters = static_cast<int>(std::strcspn(c.word, ".,:'"));
        const int pieces = static_cast<int>(std::strlen(c.word)) - letters;
        int left = GlyphAt(w, letters - 1)->right + 3;
        for (int k = 0; k < pieces; ++k) {
            LatinGlyph* mark = GlyphAt(w, letters + k);
            mark->top =
                static_cast<int16_t>(pieces == 1 || k == 0 ? c.top : (c.top + c.bottom) / 2);
            mark->bottom =
                static_cast<int16_t>(pieces == 1 || k == 1 ? c.bottom : (c.top + c.bottom) / 2 - 1);
            mark->left = static_cast<int16_t>(left);
            mark->right = static_cast<int16_t>(left + c.width / pieces - 1);
            left = mark->right + 1;
        }
        const int right = left - 1;
        ReadWornClosingS(line, st.s);
        EXPECT_EQ(Reading(w), c.after) << c.word;
        EXPECT_EQ(w->glyphCount, static_cast<int>(Reading(w).size())) << c.word;
        if (Reading(w) != c.word) {
            const LatinGlyph* s = GlyphAt(w, letters);
            EXPECT_EQ(s->right, right) << c.word;
            EXPECT_EQ(s->top, c.top) << c.word;
            EXPECT_EQ(s->bottom, c.bottom) << c.word;
        }
        FreeLatinLines(line);
    }
}

TEST(LinePasses, DemoteThinGlyphScores) {
    StateOwner st;
    struct Case {
        int score, expected;
        bool doubtful;
    } cases[] = {{300, 150, true}, {400, 99, false}, {90, 90, false}};
    for (const Case& c : cases) {
        LatinLine* line = NewLine("l");
        LatinGlyph* g = line->words->glyphs;
        g->right = g->left + 5;  // 6 wide, 21 high
        g->scores[0] = static_cast<int16_t>(c.score);
        DemoteThinGlyphScores(line, st.s);
        EXPECT_EQ(g->scores[0], c.expected) << c.score;
        EXPECT_EQ((g->flags & kGlyphDoubtful) != 0, c.doubtful) << c.score;
        FreeLatinLines(line);
    }
}

}  // namespace

namespace {

class FixMixedCaseWordCases : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FixMixedCaseWordCases, Reading) {
    StateOwner st;
    LatinWord* w = Word(GetParam().reading, GetParam().alternatives);
    FixMixedCaseWord(w, st.s);
    EXPECT_EQ(Reading(w), GetParam().after);
    EXPECT_EQ(w->glyphCount, static_cast<int>(std::string(GetParam().after).size()));
    FreeLatinWords(w);
}

INSTANTIATE_TEST_SUITE_P(
    WordRules, FixMixedCaseWordCases,
    ::testing::Values(RuleCase{"NarrowUBetweenSmallLetters", "fuU", {}, "full"},
                      // Several prototypes of U are still the one reading U.
                      RuleCase{"NarrowUReadTwiceAsU", "viUage", {"", "", "UU"}, "village"},
                      RuleCase{"NarrowUWithOtherReadingStays", "fuU", {"", "", "V"}, "fuU"},
                      RuleCase{"WideUStays", "FUN", {}, "FUN"},
                      RuleCase{"LBetweenDigits", "2l3", {"", "1"}, "213"},
                      // Among small letters a bar offering '1' but no 'l' is an 'l'.
                      RuleCase{"OneAmongSmallLetters", "wa1kers", {"", "", "]I"}, "walkers"},
                      RuleCase{"CapitalIAmongSmallLetters", "waIkers", {"", "", "1"}, "walkers"},
                      RuleCase{"ZeroBeforeSmallLetters", "b0at", {}, "bOat"},
                      RuleCase{"OAfterCapitalOfItsHeight", "No", {}, "NO"},
                      RuleCase{"ZBeforeDigit", "Z5", {}, "25"},
                      RuleCase{"CapitalIStaysInCapitals", "BIG", {"", "l"}, "BIG"},
                      // A stem among capitals is an I with no 'I' offered.
                      RuleCase{"StemsOpeningAndInsideCapitals", "lNVOlCE", {}, "INVOICE"},
                      RuleCase{"StemEndingCapitals", "WANYl", {"", "", "", "", "i"}, "WANYI"},
                      RuleCase{"StemsBesideSmallLettersStay", "Wall", {}, "Wall"},
                      RuleCase{"StemsAfterOneCapitalStay", "All", {}, "All"},
                      RuleCase{"LitresStay", "1l", {}, "1l"},
                      RuleCase{"StemsInFigureWordStay", "AB1l", {}, "AB1l"},
                      // A stem beside a figure other than 1 is a 1 with no '1' offered.
                      RuleCase{"StemInsideCode", "YT5l874", {}, "YT51874"},
                      RuleCase{"StemOpeningNumber", "l059", {}, "1059"},
                      RuleCase{"StemBesideFigureInSmallWordStays", "5lb", {}, "5lb"},
                      RuleCase{"EqualsNarrow", "a=", {}, "a:"}),
    CaseName);

// The capital of a capitalised word is taller than the o after it.
TEST(WordRules, SmallOAfterTallerCapitalStays) {
    StateOwner st;
    LatinWord* w = Word("No");
    GlyphAt(w, 1)->top = kGlyphTop + 7;
    FixMixedCaseWord(w, st.s);
    EXPECT_EQ(Reading(w), "No");
    FreeLatinWords(w);
}

// A stem after capitals or a figure is an 'I' or a '1' as tall as they are;
// an 'l' rising above them is an ascender, and a wide one is no stem at all
// (an L among capitals).
TEST(WordRules, StemAfterCapitalsOrFigureNeedsTheirHeightAndNarrowness) {
    struct Case {
        const char* name;
        const char* word;  // its last glyph is the stem
        int lowerFrom;     // the glyphs from here to the stem have tops `topShift` rows lower
        int topShift;
        int stemWidth;
        const char* after;
    } cases[] = {
        {"CapitalHeight", "ABl", 0, 0, 4, "ABI"},     {"SlightlyTaller", "ABl", 0, 2, 4, "ABI"},
        {"RisesAbove", "ABl", 0, 5, 4, "ABl"},        {"Wide", "ABl", 0, 0, 12, "ABl"},
        {"FigureHeight", "A5l", 1, 0, 4, "A51"},      {"RisesAboveFigure", "A5l", 1, 5, 4, "A5l"},
        {"WideBesideFigure", "A5l", 1, 0, 12, "A5l"},
    };
    for (const Case& c : cases) {
        StateOwner st;
        LatinWord* w = Word(c.word);
        for (int i = c.lowerFrom; i < 2; ++i)
            GlyphAt(w, i)->top = static_cast<int16_t>(kGlyphTop + c.topShift);
        LatinGlyph* stem = GlyphAt(w, 2);
        stem->right = static_cast<int16_t>(stem->left + c.stemWidth - 1);
        FixMixedCaseWord(w, st.s);
        EXPECT_EQ(Reading(w), c.after) << c.name;
        FreeLatinWords(w);
    }
}

TEST(WordRules, UnifyWordCaseToCapitals) {
    StateOwner st;
    LatinWord* w = Word("lNc", {"I"});
    UnifyWordCase(w, st.s);
    EXPECT_EQ(Reading(w), "INC");
    FreeLatinWords(w);
}

}  // namespace

namespace {

TEST(LinePasses, FixLineCaseDigitContext) {
    StateOwner st;
    struct Case {
        const char* line;
        const char* after;
    } cases[] = {{"12 l0 34", "10"}, {"ab l0 cd", "l0"}, {"ab lO 34", "10"}};
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.line);
        line->wordCount = 3;
        FixLineCase(line, st.s);
        EXPECT_EQ(Reading(WordAt(line, 1)), c.after) << c.line;
        FreeLatinLines(line);
    }
}

TEST(LinePasses, FixLineCaseLoneStrokeBesideNumber) {
    StateOwner st;
    struct Case {
        const char* line;
        int word;
        int extraHeight;  // rows added above the stroke
        int closer;       // columns the word after the stroke moves nearer it
        const char* after;
    } cases[] = {
        {"1072 l 80.00", 1, 0, 0, "1"},       // a quantity between numbers
        {"l X 3.11", 0, 0, 0, "1"},           // before a times sign and a price
        {"Cover I 12", 1, 0, 0, "1"},         // before a number
        {"80 i", 1, 2, 0, "1"},               // a dotted stroke a little taller
        {"l Tiger 50.00", 0, 0, 0, "1"},      // opening an item line with a price
        {"ab I cd", 1, 0, 0, "I"},            // no number near: a letter
        {"l X ab", 0, 0, 0, "l"},             // a times sign without a price
        {"12 l 34", 1, 8, 0, "l"},            // far taller than the digits
        {"12 l 34", 1, -8, 0, "l"},           // far shorter than the digits
        {"I Tiger Bucket", 0, 0, 0, "I"},     // an item line without a price
        {"I TEM 50.00", 0, 0, 20, "I"},       // a word's piece a space apart
        {"I 2 Buckets 50.00", 0, 0, 0, "1"},  // before a number, whatever follows
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.line);
        GlyphAt(WordAt(line, c.word), 0)->top -= c.extraHeight;
        if (c.closer != 0) WordAt(line, c.word + 1)->left -= c.closer;
        FixLineCase(line, st.s);
        EXPECT_EQ(Reading(WordAt(line, c.word)), c.after) << c.line << " +" << c.extraHeight;
        FreeLatinLines(line);
    }
}

TEST(LinePasses, FixLineCaseCapitalisedBeforeCapitals) {
    StateOwner st;
    LatinLine* line = NewLine("Box DOG");
    line->wordCount = 2;
    WordAt(line, 0)->flags = kCaseTallFirst | kWordHasLines;
    WordAt(line, 1)->flags = kCaseCapitals | kWordHasLines;
    FixLineCase(line, st.s);
    EXPECT_EQ(Reading(WordAt(line, 0)), "BOX");
    FreeLatinLines(line);
}

TEST(LinePasses, FixLineCaseByNeighbourHeights) {
    StateOwner st;
    LatinLine* line = NewLine("man sOn ran");
    line->wordCount = 3;
    AddAlternative(WordAt(line, 0), 1, 'o');
    AddAlternative(WordAt(line, 2), 1, 'o');
    FixLineCase(line, st.s);
    EXPECT_EQ(Reading(WordAt(line, 1)), "son");

    // The same glyph half again as tall as the neighbours' small letters stays a capital.
    LatinLine* tall = NewLine("man sOn ran");
    tall->wordCount = 3;
    AddAlternative(WordAt(tall, 0), 1, 'o');
    GlyphAt(WordAt(tall, 1), 1)->top -= 12;
    FixLineCase(tall, st.s);
    EXPECT_EQ(Reading(WordAt(tall, 1)), "sOn");
    FreeLatinLines(line);
    FreeLatinLines(tall);
}

}  // namespace

namespace {

// Marks of a line of fixture words (letters on rows 10..30, base line 30,
// glyphs 10 wide at a pitch of 12).
struct MarkLine {
    LatinLine* line;
    int capacity = kWorkAreaRoom;
    ZoneEntry* work = static_cast<ZoneEntry*>(std::calloc(kWorkAreaRoom, sizeof(ZoneEntry)));
    static constexpr int kWorkAreaRoom = 4;
    explicit MarkLine(const std::string& words) : line(NewLine(words)) {}
    ~MarkLine() {
        FreeLatinLines(line);
        std::free(work);
    }
    // Gives glyph i of word w the box left..right, top..bottom.
    void Box(int w, int i, int left, int right, int top, int bottom) {
        LatinGlyph* g = GlyphAt(WordAt(line, w), i);
        g->left = static_cast<int16_t>(left);
        g->right = static_cast<int16_t>(right);
        g->top = static_cast<int16_t>(top);
        g->bottom = static_cast<int16_t>(bottom);
    }
    int Left(int w, int i) const { return GlyphAt(WordAt(line, w), i)->left; }
    std::string Text() const {
        std::string s;
        for (const LatinWord* w = line->words; w != nullptr; w = w->next)
            s += (s.empty() ? "" : " ") + Reading(w);
        return s;
    }
};

// A mark's box: `width` columns past its left one, rows top..bottom.
struct MarkBox {
    int width, top, bottom;
};

// Three words with a mark as their third glyph: the middle one's box
// `middle`, the others' `outer`.
void MarksOfThreeWords(MarkLine& m, MarkBox outer, MarkBox middle) {
    for (int w = 0; w < 3; ++w) {
        const MarkBox& b = w == 1 ? middle : outer;
        const int left = m.Left(w, 2);
        m.Box(w, 2, left, left + b.width, b.top, b.bottom);
    }
}

// Three words ending in marks: the middle one a round mark dipping three rows
// under the line, the others tailed commas from row `top` to `bottom`.
void RoundMarkAmongCommas(MarkLine& m, int top, int bottom) {
    MarksOfThreeWords(m, {2, top, bottom}, {5, 27, 33});
}

// Gives g a second reading `worse` than its first.
void ReadAlso(LatinGlyph* g, int code, int worse) {
    g->codes[g->count] = static_cast<int16_t>(code);
    g->scores[g->count] = static_cast<int16_t>(g->scores[0] + worse);
    ++g->count;
}

TEST(LinePasses, CleanSmallMarks) {
    struct Case {
        const char* what;
        const char* line;
        void (*shape)(MarkLine&);
        const char* after;
    } cases[] = {
        {"a dot floating inside a word goes", "ab.cd",
         [](MarkLine& m) {
             m.Box(0, 2, 22, 24, 12, 15);
             m.Box(0, 3, 24, 33, 10, 30);
         },
         "abcd"},
        {"a raised dot wider than tall ending the line is a dash", "ab.",
         [](MarkLine& m) { m.Box(0, 2, 24, 31, 18, 20); }, "ab-"},
        {"the same dot ending an earlier word goes", "ab. cd",
         [](MarkLine& m) { m.Box(0, 2, 24, 31, 18, 20); }, "ab cd"},
        {"a dot on the base line stays", "ab. cd", [](MarkLine& m) { m.Box(0, 2, 24, 27, 27, 30); },
         "ab. cd"},
        // Old-style 3, 4, 5, 7 and 9 hang below the base line the point stands on.
        {"a point in the lower half of a hanging figure's rows stays", "3. Daniel",
         [](MarkLine& m) {
             m.Box(0, 0, 0, 9, 14, 36);
             m.Box(0, 1, 12, 15, 27, 30);
         },
         "3. Daniel"},
        {"so does a bold point reaching up past the figure's middle", "3. Daniel",
         [](MarkLine& m) {
             m.Box(0, 0, 0, 9, 14, 36);
             m.Box(0, 1, 12, 17, 24, 30);
         },
         "3. Daniel"},
        {"a speck just under the figure's middle, above the line, goes", "3. Daniel",
         [](MarkLine& m) {
             m.Box(0, 0, 0, 9, 14, 36);
             m.Box(0, 1, 12, 14, 25, 27);
         },
         "3 Daniel"},
        {"a speck beside the upper half of a hanging figure goes", "3. Daniel",
         [](MarkLine& m) {
             m.Box(0, 0, 0, 9, 14, 36);
             m.Box(0, 1, 12, 15, 16, 19);
         },
         "3 Daniel"},
        {"a flat mark where the point would stand goes", "3. Daniel",
         [](MarkLine& m) {
             m.Box(0, 0, 0, 9, 14, 36);
             m.Box(0, 1, 12, 19, 27, 30);
         },
         "3 Daniel"},
        {"so does a round one inside a number", "3.8941",
         [](MarkLine& m) { m.Box(0, 1, 12, 15, 21, 24); }, "3-8941"},
        {"the point after a figure that sits on the line is kept by the line", "2. Daniel",
         [](MarkLine& m) { m.Box(0, 1, 12, 15, 27, 30); }, "2. Daniel"},
        {"a stop half under the small letter before it is that letter's piece", "ros.ed",
         [](MarkLine& m) { m.Box(0, 3, 30, 34, 26, 30); }, "rosed"},
        {"a stop clear of the letter before it stays", "ros.ed",
         [](MarkLine& m) { m.Box(0, 3, 35, 39, 26, 30); }, "ros.ed"},
        // A worn 't' loses the end of its hook, which reads as a stop or comma.
        {"a mark reaching into a t's columns and ending on its foot is its hook", "t,he",
         [](MarkLine& m) { m.Box(0, 1, 8, 12, 24, 30); }, "the"},
        {"the same hook against the t's last column goes", "t,he",
         [](MarkLine& m) { m.Box(0, 1, 10, 13, 24, 30); }, "the"},
        {"a comma under a descender's reach stays", "ring,",
         [](MarkLine& m) {
             m.Box(0, 3, 36, 45, 16, 37);
             m.Box(0, 4, 44, 48, 26, 35);
         },
         "ring,"},
        {"the same hook ending a word goes", "last.",
         [](MarkLine& m) { m.Box(0, 4, 44, 48, 23, 30); }, "last"},
        {"a round stop set against the last letter of a word stays", "last.",
         [](MarkLine& m) { m.Box(0, 4, 45, 49, 26, 30); }, "last."},
        {"a round mark reaching into the last letter's columns is its piece", "sea.",
         [](MarkLine& m) { m.Box(0, 3, 31, 35, 27, 30); }, "sea"},
        {"a stop against a letter before a capital stays", "Park.Car",
         [](MarkLine& m) { m.Box(0, 4, 45, 49, 26, 30); }, "Park.Car"},
        {"the hook's narrow tip, raised off the foot close beside it, goes", "last.",
         [](MarkLine& m) { m.Box(0, 4, 47, 48, 25, 28); }, "last"},
        {"the same narrow mark on the base line stays", "last.",
         [](MarkLine& m) { m.Box(0, 4, 47, 48, 27, 30); }, "last."},
        {"a stop a side bearing after the t stays", "last.",
         [](MarkLine& m) { m.Box(0, 4, 51, 55, 26, 30); }, "last."},
        {"a comma reaching into the t's columns with a tail below the line stays", "last,",
         [](MarkLine& m) { m.Box(0, 4, 45, 49, 26, 35); }, "last,"},
        {"a stop under an r's overhang stays", "car.es",
         [](MarkLine& m) { m.Box(0, 3, 30, 34, 26, 30); }, "car.es"},
        {"an E's foot half under the F arm completes the E", "F.ast",
         [](MarkLine& m) { m.Box(0, 1, 5, 11, 26, 30); }, "East"},
        {"a stop clear of an F's arm stays", "F.ast",
         [](MarkLine& m) { m.Box(0, 1, 11, 15, 26, 30); }, "F.ast"},
        {"an L's foot close beside the stem completes the L", "I.una",
         [](MarkLine& m) { m.Box(0, 1, 10, 15, 26, 30); }, "Luna"},
        {"a stop between spaced capitals stays", "I.Y",
         [](MarkLine& m) {
             m.Box(0, 1, 22, 26, 26, 30);
             m.Box(0, 2, 40, 49, 10, 30);
         },
         "I.Y"},
        // An apostrophe stands two mark units tall; dust reads as one too.
        {"a speck after a letter read as an apostrophe goes", "ab'",
         [](MarkLine& m) { m.Box(0, 2, 24, 27, 10, 13); }, "ab"},
        {"the same speck inside a word that is one without it goes", "f'rom",
         [](MarkLine& m) { m.Box(0, 1, 12, 14, 10, 13); }, "from"},
        {"a short apostrophe inside a word that is none without it stays", "o'clock",
         [](MarkLine& m) { m.Box(0, 1, 12, 14, 10, 13); }, "o'clock"},
        {"an apostrophe of full height stays", "ab's",
         [](MarkLine& m) { m.Box(0, 2, 24, 27, 10, 19); }, "ab's"},
        {"a speck between close letters goes", "a.b",
         [](MarkLine& m) { m.Box(0, 1, 10, 11, 29, 30); }, "ab"},
        {"the same speck between the figures of a price is its point", "6.50",
         [](MarkLine& m) { m.Box(0, 1, 10, 11, 29, 30); }, "6.50"},
        {"the same speck among the figures of a whole number goes", "6.500",
         [](MarkLine& m) { m.Box(0, 1, 10, 11, 29, 30); }, "6500"},
        {"a dash lying over a letter goes", "a-b", [](MarkLine& m) { m.Box(0, 1, 12, 17, 2, 4); },
         "ab"},
        {"a comma much shorter than the line's commas is a full stop", "ab, cd, Ef,",
         [](MarkLine& m) {
             MarksOfThreeWords(m, {2, 26, 34}, {2, 27, 31});
         },
         "ab, cd. Ef,"},
        {"the same comma before a small word stays", "ab, cd, ef,",
         [](MarkLine& m) {
             MarksOfThreeWords(m, {2, 26, 34}, {2, 27, 31});
         },
         "ab, cd, ef,"},
        // Blur rounds a comma's tail: only the rows below the base line tell.
        {"a stop reaching two rows below the base line is a comma, however short", "ab. cd. ef.",
         [](MarkLine& m) {
             MarksOfThreeWords(m, {3, 26, 30}, {4, 26, 32});
         },
         "ab. cd, ef."},
        // Worn type and an uneven base line set a round stop low.
        {"a round stop two rows below the base line stays a stop", "ab. Cd. Ef.",
         [](MarkLine& m) {
             MarksOfThreeWords(m, {5, 27, 32}, {5, 26, 32});
         },
         "ab. Cd. Ef."},
        {"a round comma a row below the base line is a stop", "ab, Cd",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 4, 25, 31); }, "ab. Cd"},
        {"a stop one row low before a capital stays", "ab. Cd",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 4, 27, 31); }, "ab. Cd"},
        // Beside the line's real commas a round mark dipping under the line is a stop.
        {"a round comma three rows low among commas half again as tall is a stop", "ab, Cd, Ef,",
         [](MarkLine& m) { RoundMarkAmongCommas(m, 24, 35); }, "ab, Cd. Ef,"},
        {"the same mark among commas hardly taller stays a comma", "ab, Cd, Ef,",
         [](MarkLine& m) { RoundMarkAmongCommas(m, 25, 34); }, "ab, Cd, Ef,"},
        {"the same mark before a small word stays a comma", "ab, Cd, ef,",
         [](MarkLine& m) { RoundMarkAmongCommas(m, 24, 35); }, "ab, Cd, ef,"},
        // A small letter after it tells a comma whose tail the binarisation took.
        {"a stop one row low before a small word is a comma", "ab. cd",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 4, 27, 31); }, "ab, cd"},
        {"a stop on the base line before a small word stays", "ab. cd",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 4, 27, 30); }, "ab. cd"},
        {"an initial keeps its stop", "a. cd",
         [](MarkLine& m) { m.Box(0, 1, m.Left(0, 1), m.Left(0, 1) + 4, 27, 31); }, "a. cd"},
        {"an abbreviation with inner stops keeps its last", "e.g. cd",
         [](MarkLine& m) {
             m.Box(0, 1, m.Left(0, 1), m.Left(0, 1) + 4, 27, 30);
             m.Box(0, 3, m.Left(0, 3), m.Left(0, 3) + 4, 27, 31);
         },
         "e.g. cd"},
        {"a stop before an l, which may be a capital I, stays", "ab. ld",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 4, 27, 31); }, "ab. ld"},
        {"a comma as wide as tall on the base line is a stop", "ab, cd",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 6, 24, 30); }, "ab. cd"},
        {"a stop the classifier nearly read as a comma, a row low, is a comma", "ab. cd",
         [](MarkLine& m) {
             m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 5, 25, 31);
             ReadAlso(GlyphAt(WordAt(m.line, 0), 2), ',', 1);
         },
         "ab, cd"},
        {"the same stop with a clearly worse comma reading stays", "ab. Cd",
         [](MarkLine& m) {
             m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 5, 25, 31);
             ReadAlso(GlyphAt(WordAt(m.line, 0), 2), ',', 30);
         },
         "ab. Cd"},
        {"a comma reaching below the base line stays", "ab, cd",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 6, 26, 32); }, "ab, cd"},
        // Thermal print blurs a point into a dot taller than wide.
        {"a tall mark on the base line between figures is a point", "12,50",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 4, 22, 30); }, "12.50"},
        {"the same mark ending a number is a comma", "12, 50",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 4, 22, 30); }, "12, 50"},
        {"a comma reaching below the base line between figures stays", "1,250",
         [](MarkLine& m) { m.Box(0, 1, m.Left(0, 1), m.Left(0, 1) + 4, 25, 33); }, "1,250"},
        {"a semicolon ending on the base line after a label in capitals is a colon", "AB; cd",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 3, 14, 30); }, "AB: cd"},
        {"a semicolon ending on the base line before a figure is a colon", "ab; 12",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 3, 14, 30); }, "ab: 12"},
        {"a semicolon ending on the base line in running text stays", "ab; cd",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 3, 14, 30); }, "ab; cd"},
        {"a semicolon ending on the base line after one capital stays", "Ab; cd",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 3, 14, 30); }, "Ab; cd"},
        {"a semicolon reaching below the base line stays", "ab; cd",
         [](MarkLine& m) { m.Box(0, 2, m.Left(0, 2), m.Left(0, 2) + 3, 14, 34); }, "ab; cd"},
    };
    for (const Case& c : cases) {
        StateOwner st;
        MarkLine m(c.line);
        c.shape(m);
        CleanSmallMarks(m.line, &m.work, &m.capacity, st.s);
        EXPECT_EQ(m.Text(), c.after) << c.what;
        for (const LatinWord* w = m.line->words; w != nullptr; w = w->next) {
            int n = 0;
            for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) ++n;
            EXPECT_EQ(w->glyphCount, n) << c.what;
        }
    }
}

// While the re-recognition pass runs, a word it did not mark keeps its dots.
TEST(LinePasses, CleanSmallMarksRereadLeavesUnmarkedWords) {
    StateOwner st;
    st.s->call.rereadFlag = 1;
    MarkLine m("ab.cd");
    m.Box(0, 2, 22, 24, 12, 15);
    m.Box(0, 3, 24, 33, 10, 30);
    CleanSmallMarks(m.line, &m.work, &m.capacity, st.s);
    EXPECT_EQ(m.Text(), "ab.cd");
    m.line->words->flags |= kWordReadingChanged;
    CleanSmallMarks(m.line, &m.work, &m.capacity, st.s);
    EXPECT_EQ(m.Text(), "abcd");
}

// While the re-recognition pass runs, the comma of a word it did not mark, a
// small word following, is not shortened back to a stop: the first pass made
// it a comma from that evidence.
TEST(LinePasses, CleanSmallMarksRereadKeepsCommaBeforeSmallWord) {
    for (const char* next : {"ef,", "Ef,"}) {
        StateOwner st;
        st.s->call.rereadFlag = 1;
        MarkLine m(std::string("ab, cd, ") + next);
        MarksOfThreeWords(m, {2, 26, 34}, {2, 27, 31});
        CleanSmallMarks(m.line, &m.work, &m.capacity, st.s);
        EXPECT_EQ(m.Text(), std::string(next[0] == 'e' ? "ab, cd, " : "ab, cd. ") + next);
    }
}

// More kept marks than the work area holds: the area is regrown and handed back.
TEST(LinePasses, CleanSmallMarksGrowsItsList) {
    StateOwner st;
    std::string text;
    constexpr int kWords = 6;
    for (int i = 0; i < kWords; ++i) text += "ab. ";
    MarkLine m(text);
    for (int w = 0; w < kWords; ++w) {
        const int left = m.Left(w, 2);
        m.Box(w, 2, left, left + 3, 27, 30);
    }
    const ZoneEntry* before = m.work;
    CleanSmallMarks(m.line, &m.work, &m.capacity, st.s);
    EXPECT_EQ(m.capacity, MarkLine::kWorkAreaRoom + 128);
    EXPECT_NE(m.work, before);
    EXPECT_EQ(m.work[kWords - 1].glyph, GlyphAt(WordAt(m.line, kWords - 1), 2));
}

}  // namespace

namespace {

TEST(LinePasses, OldStyleFiguresReadAsNumbers) {
    StateOwner st;
    struct Case {
        const char* line;
        const char* profile;
        int word;
        const char* after;
    } cases[] = {
        {"born io may on", "axxx xx xax xx", 1, "10"},           // a dotless stem and a ring
        {"born ig may on", "axxx xd xax xx", 1, "19"},           // the nine hangs like a 'g'
        {"same i. came on", "xxxx x. xxxx xx", 1, "1."},         // a lone dotless stem
        {"one igog, seen", "xxx xdxd. xxxx", 1, "1909,"},        // no figure read as one
        {"born io may on", "axxx ax xax xx", 1, "io"},           // a dotted 'i'
        {"seen lo came", "xxxx ax xxxx", 1, "lo"},               // an 'l' reaches the ascender
        {"seen ion came", "xxxx xxx xxxx", 1, "ion"},            // a letter no figure reads as
        {"THE i. came on", "aaa x. xxxx xx", 1, "i."},           // a small capital after capitals
        {"then I came on", "axxx x xxxx xx", 1, "I"},            // a short pronoun stays
        {"seen IO came", "xxxx xx xxxx", 1, "10"},               // a ring beside a capital stem
        {"seen ;i came on", "xxxx .x xxxx xx", 1, ";i"},         // a broken letter's pieces
        {"born (ig) may", "axxx .xd. xax", 1, "(19)"},           // a bracketed year
        {"io ig on", "xx xd xx", 0, "io"},                       // too few small letters to measure
        {"seen I2,000 more", "xxxx xaa.aaa xxxx", 1, "12,000"},  // beside lining figures
        {"born 17g2; seen", "axxx xddx. xxxx", 1, "1792;"},      // a nine among figures
        {"seen 9g9 came", "xxxx ddd xxxx", 1, "999"},            // no stem at all
        {"seen 5g came", "xxxx dd xxxx", 1, "5g"},               // a unit after a figure
        {"seen gag came", "xxxx dxd xxxx", 1, "gag"},            // a word of letters
        {"seen g. Rachel", "xxxx d. axxxaa", 1, "9."},           // numbering a list
        {"seen g. more", "xxxx d. xxxx", 1, "g."},               // before a small word
        {"seen g Rachel", "xxxx d axxxaa", 1, "g"},              // no stop: a letter
        {"born g June, 1768", "axxx d axxx. aaaa", 1, "9"},      // alone beside a year
        {"born 5 g, 1768", "axxx a d. aaaa", 2, "g,"},           // a unit after a figure
        {"e g, in 1768", "x d. xx aaaa", 1, "g,"},               // a spelt-out abbreviation
        {"the gth of March", "axx dxa xa axxxa", 1, "9th"},      // an ordinal
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.line);
        ShapeLine(line, c.profile);
        OldStyleFigures(line, st.s);
        EXPECT_EQ(Reading(WordAt(line, c.word)), c.after) << c.line << " / " << c.profile;
        FreeLatinLines(line);
    }
}

}  // namespace

namespace {

// A word of one stop is dirt when far smaller than a stop or, a point off
// the base line; a word of one apostrophe when much lower than one. A stop of
// a stop's size on the base line (a leader's, an ellipsis') stays. The x
// band of the line's letters is rows 10 to 30.
TEST(LinePasses, DropLoneSpecks) {
    struct Case {
        char code;
        int width, top, bottom;
        bool kept;
    } cases[] = {
        {'.', 6, 24, 30, true},   // a stop
        {'.', 3, 28, 30, false},  // a speck on the base line
        {'.', 6, 12, 18, false},  // a stop's size in the air
        {'.', 6, 32, 38, false},  // below the base line
        {'\'', 4, 2, 12, true},   // an apostrophe half the band tall
        {'\'', 3, 5, 8, false},   // a speck as high
        {',', 3, 28, 30, true},   // a comma is left to the word rules
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine("the cat . sat on the mat");
        LatinGlyph* g = WordAt(line, 2)->glyphs;
        g->codes[0] = static_cast<int16_t>(c.code);
        g->right = static_cast<int16_t>(g->left + c.width - 1);
        g->top = static_cast<int16_t>(c.top);
        g->bottom = static_cast<int16_t>(c.bottom);
        LatinRegion* region = RegionOfLines({line});
        DropLoneSpecks(region);
        std::string words;
        for (const LatinWord* w = line->words; w != nullptr; w = w->next)
            words += (words.empty() ? "" : " ") + Reading(w);
        EXPECT_EQ(words,
                  std::string(c.kept ? "the cat " + std::string(1, c.code) + " sat on the mat"
                                     : "the cat sat on the mat"))
            << c.code << " " << c.width << "x" << c.bottom - c.top + 1 << " at " << c.top;
        EXPECT_EQ(line->wordCount, c.kept ? 7 : 6);
        FreeLatinRegions(region);
    }
}

TEST(LinePasses, DropOpeningStops) {
    struct Case {
        const char* line;
        const char* after;
    } cases[] = {
        {"went .from here", "went from here"},  // before a small letter
        {"so ,Much more", "so Much more"},      // before a capital
        {"cost .50 each", "cost .50 each"},     // before a figure: a decimal point
        {"and ... then", "and ... then"},       // stops only
        {"the end .", "the end ."},             // alone: the lone-speck rules' to weigh
    };
    for (const Case& c : cases) {
        LatinRegion* region = RegionOfLines({NewLine(c.line)});
        DropOpeningStops(region);
        std::string words;
        for (const LatinWord* w = region->lines->words; w != nullptr; w = w->next) {
            words += (words.empty() ? "" : " ") + Reading(w);
            EXPECT_EQ(w->glyphCount, static_cast<int>(Reading(w).size())) << c.line;
            EXPECT_EQ(w->left, w->glyphs->left) << c.line;
        }
        EXPECT_EQ(words, c.after);
        FreeLatinRegions(region);
    }
}

TEST(LinePasses, DropOpeningColons) {
    StateOwner st;
    struct Case {
        const char* line;
        int word;
        const char* after;
    } cases[] = {
        {"library. :But they", 1, "But"},     // before a capital
        {"do :anything", 1, "anything"},      // before a small letter
        {"Time :10", 1, ":10"},               // before a figure: a label's colon set apart
        {"as follows: then", 1, "follows:"},  // closing a word
        {": then", 0, ":"},                   // alone
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.line);
        DropOpeningColons(line, st.s);
        EXPECT_EQ(Reading(WordAt(line, c.word)), c.after) << c.line;
        FreeLatinLines(line);
    }
}

}  // namespace

}  // namespace word_rules_test
