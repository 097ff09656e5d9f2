// Word splitting by gap statistics.
#include "glyphcore_latin/lines/word_gaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "word_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace word_gaps_test {

using namespace glyphcore;
using glyphcore::testing::NewLineRegion;

namespace {

LatinGlyph* Glyph(int code, int left, int right, int top = 10, int bottom = 39) {
    auto* g = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
    g->count = 1;
    g->codes[0] = static_cast<int16_t>(code);
    g->left = static_cast<int16_t>(left);
    g->right = static_cast<int16_t>(right);
    g->top = static_cast<int16_t>(top);
    g->bottom = static_cast<int16_t>(bottom);
    return g;
}

// A line of one provisional word holding glyphs 20 wide with the given gaps.
LatinRegion* Line(const std::vector<int>& gaps, int code = 'o') {
    LatinRegion* region = NewLineRegion(nullptr, 10, 39);
    LatinWord* word = region->lines->words;
    word->spacesBefore = 3;
    int x = 0;
    LatinGlyph** tail = &word->glyphs;
    for (size_t i = 0; i <= gaps.size(); ++i) {
        *tail = Glyph(code, x, x + 19);
        tail = &(*tail)->next;
        ++word->glyphCount;
        if (i < gaps.size()) x += 20 + gaps[i];
    }
    return region;
}

std::vector<int> WordSizes(const LatinRegion* r) {
    std::vector<int> out;
    for (const LatinWord* w = r->lines->words; w != nullptr; w = w->next) {
        int n = 0;
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) ++n;
        EXPECT_EQ(n, w->glyphCount);
        out.push_back(n);
    }
    return out;
}

}  // namespace

TEST(LatinWordGaps, LinesSplitAtTheWideGaps) {
    struct Case {
        std::vector<int> gaps;
        std::vector<int> words;
    };
    const Case cases[] = {
        {{}, {1}},                                      // one glyph, one word
        {{3, 3, 3, 3, 3}, {6}},                         // equal gaps
        {{3, 2, 3, 14, 3, 3, 2, 15, 3, 3}, {4, 4, 3}},  // two word spaces
        {{2, 3, 16, 3, 2}, {3, 3}},
    };
    for (const Case& c : cases) {
        LatinRegion* r = Line(c.gaps);
        SplitLinesIntoWords(r);
        EXPECT_EQ(WordSizes(r), c.words);
        EXPECT_EQ(r->lines->wordCount, static_cast<int>(c.words.size()));
        EXPECT_EQ(r->lines->words->spacesBefore, 3);  // kept from the line's first word
        for (const LatinWord* w = r->lines->words->next; w != nullptr; w = w->next) {
            EXPECT_GE(w->spacesBefore, 1);
            EXPECT_LE(w->spacesBefore, kMaxSpacesBefore);
        }
        FreeLatinRegions(r);
    }
}

TEST(LatinWordGaps, TallLineKeepsItsWords) {
    LatinRegion* r = Line({3, 30, 3});
    r->lines->bottom = 10 + 501;
    SplitLinesIntoWords(r);
    EXPECT_EQ(WordSizes(r), (std::vector<int>{4}));
    FreeLatinRegions(r);
}

TEST(LatinWordGaps, DecideWordBreaksWithoutCountableGaps) {
    // Every gap marked very wide: the mean over no gaps is 0, not a division by 0.
    std::vector<int32_t> gap{0, 50, 60, 0}, mark{0, 2, 2, 0};
    EXPECT_EQ(DecideWordBreaks(gap.data(), mark.data(), 3, 2), 1);
    EXPECT_EQ(mark[1], 2);
    EXPECT_EQ(mark[2], 2);
    std::vector<int32_t> one{0, 0}, oneMark{0, 0};
    EXPECT_EQ(DecideWordBreaks(one.data(), oneMark.data(), 1, 2), 1);
}

// Short receipt lines' gaps as measured (gap i stands before glyph i; the
// word breaks expected are listed). The last sweep over a short line must stop
// at breaks clearly wider than any letter gap, yet still take both gaps
// beside a thin letter read as a wide one.
TEST(LatinWordGaps, ShortLineSweepKeepsWordGaps) {
    struct Case {
        const char* line;
        std::vector<int32_t> gaps;
        int wide;  // a gap the caller found very wide, or 0
        int threshold;
        std::vector<int> breaks;
    };
    const std::vector<Case> cases = {
        // Condensed print: word gaps of 12 among letter gaps up to 10.
        {"Rixy Chinese books online",
         {0, 3, 2, 7, 12, 6, 10, 9, 6, 7, 6, 12, 6, 6, 7, 8, 12, 6, 8, 10, 8, 6},
         4,
         1,
         {4, 11, 16}},
        // "Invoice No: 2018..." with the 'i' read as 'A': its two gaps are no breaks.
        {"InvoAce No: 2018032251310415556",
         {0, 2, 3, 2, 6, 7, 3, 13, 3, 6, 13, 3, 2, 2, 3, 3, 3, 3, 4, 2, 1, 1, 1, 4, 2, 2, 4, 3, 3},
         0,
         1,
         {7, 10}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.gaps.size());
        std::vector<int32_t> gap = c.gaps, mark(static_cast<size_t>(n) + 1, 0);
        gap.push_back(0);
        if (c.wide > 0) mark[static_cast<size_t>(c.wide)] = 2;
        ASSERT_EQ(DecideWordBreaks(gap.data(), mark.data(), n, c.threshold), 1) << c.line;
        std::vector<int> breaks;
        for (int i = 1; i < n; ++i)
            if (mark[static_cast<size_t>(i)] != 0) breaks.push_back(i);
        EXPECT_EQ(breaks, c.breaks) << c.line;
    }
}

TEST(LatinWordGaps, ManyVeryWideGapsAreNotBreaksByThemselves) {
    // Wide gaps in more than a tenth of the pairs: the line is loose, and the
    // gaps compete as ordinary ones (equal ones give no break).
    LatinRegion* r = Line({200, 200, 200, 200});
    SplitLinesIntoWords(r);
    EXPECT_EQ(WordSizes(r), (std::vector<int>{5}));
    FreeLatinRegions(r);
}

TEST(LatinWordGaps, ThinGlyphGapsShrink) {
    const LatinGlyph* L = Glyph('l', 0, 3);
    const LatinGlyph* R = Glyph('o', 10, 29);
    // 'l' is thin: the gap loses a third of the half width, narrowed to the
    // 7 columns between the boxes.
    EXPECT_EQ(AdjustPairGap(0, 9, 6, L, R, 10, 0), 6 - (7 + 2) / 3);
    const LatinGlyph* O = Glyph('o', 0, 19);
    EXPECT_EQ(AdjustPairGap(0, 9, 6, O, R, 10, 0), 6);
    std::free(const_cast<LatinGlyph*>(L));
    std::free(const_cast<LatinGlyph*>(R));
    std::free(const_cast<LatinGlyph*>(O));
}

// A full stop before 'I' takes the thin allowance of one side only, as it
// does when most glyphs are flagged; other thin pairs take both.
TEST(LatinWordGaps, SentenceGapBeforeIShrinksOnce) {
    struct Case {
        int left, right, adjusted;
    };
    // Half width 9, gap 13 between boxes 4 wide: one allowance is (9 + 2) / 3.
    const Case cases[] = {
        {'.', 'I', 13 - 3},     {',', 'I', 13 - 3 - 3}, {'.', 'l', 13 - 3 - 3},
        {'l', 'I', 13 - 3 - 3}, {'.', 'T', 13 - 3},
    };
    for (const Case& c : cases) {
        LatinGlyph* L = Glyph(c.left, 0, 3);
        LatinGlyph* R = Glyph(c.right, 16, 19);
        EXPECT_EQ(AdjustPairGap(0, 9, 13, L, R, 10, 0), c.adjusted)
            << static_cast<char>(c.left) << static_cast<char>(c.right);
        std::free(L);
        std::free(R);
    }
}

// A line set in tight type, boxes as a 10 pt serif face gives them at 300 dpi
// (x height 20 rows, ascenders and descenders 10 more). Gaps as left minus
// the previous right: 1 to 3 between letters, 10 or 11 between words, 12
// after a full stop and only 9 after a word ending in 'l' or ','; '~' stands
// for a thin space of 6.
LatinRegion* TightLine(const char* text) {
    struct Shape {
        char code;
        int width, rise, drop;  // rows above the x height, below the base line
    };
    static const Shape kShapes[] = {
        {'a', 19, 0, 0},  {'b', 22, 10, 0}, {'c', 16, 0, 0},  {'d', 23, 10, 0}, {'e', 18, 0, 0},
        {'f', 11, 10, 0}, {'g', 22, 0, 12}, {'h', 23, 10, 0}, {'i', 9, 7, 0},   {'k', 22, 10, 0},
        {'l', 10, 10, 0}, {'m', 35, 0, 0},  {'n', 24, 0, 0},  {'o', 20, 0, 0},  {'p', 23, 0, 11},
        {'r', 15, 0, 0},  {'s', 15, 0, 0},  {'t', 12, 5, 0},  {'u', 23, 0, 0},  {'v', 22, 0, 0},
        {'w', 34, 0, 0},  {'y', 23, 0, 12}, {'T', 26, 9, 0},  {'.', 5, -15, 0}, {',', 7, -15, 6},
        {'0', 18, 8, 0},  {'1', 12, 8, 0},  {'2', 18, 8, 0},  {'4', 18, 8, 0},  {'5', 18, 8, 0},
        {'6', 18, 8, 0},  {'9', 18, 8, 0},  {';', 6, 0, 6},   {'?', 14, 10, 0},
    };
    constexpr int kLetterGaps[] = {2, 1, 2, 2, 3, 2};
    constexpr int kX = 110, kBase = 129;
    LatinRegion* region = NewLineRegion(nullptr, kX - 10, kBase + 12);
    LatinWord* word = region->lines->words;
    int x = 0, letters = 0, words = 0;  // x: the next glyph's left
    char previous = 0;
    LatinGlyph** tail = &word->glyphs;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == ' ') {
            x += previous == '.' ? 12 : (previous == 'l' || previous == ',') ? 9 : 10 + words++ % 2;
            continue;
        }
        if (*p == '~') {
            x += 6;
            continue;
        }
        if (previous != 0 && p[-1] != ' ' && p[-1] != '~')
            x += kLetterGaps[letters++ % std::size(kLetterGaps)];
        const Shape* shape = std::find_if(std::begin(kShapes), std::end(kShapes),
                                          [&](const Shape& s) { return s.code == *p; });
        *tail = Glyph(*p, x, x + shape->width - 1, kX - shape->rise, kBase + shape->drop);
        tail = &(*tail)->next;
        ++word->glyphCount;
        x += shape->width - 1;
        previous = *p;
    }
    return region;
}

std::vector<std::string> Words(const LatinRegion* r) {
    std::vector<std::string> out;
    for (const LatinWord* w = r->lines->words; w != nullptr; w = w->next) {
        out.emplace_back();
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            out.back() += static_cast<char>(g->codes[0]);
    }
    return out;
}

// The words SplitLinesIntoWords makes of the region's lines; frees the region.
std::vector<std::string> SplitWords(LatinRegion* r) {
    SplitLinesIntoWords(r);
    std::vector<std::string> words = Words(r);
    FreeLatinRegions(r);
    return words;
}

// In tight type a word gap after 'l' or ',' is about half a glyph wide; the
// thin-glyph allowance must not take it down to the size of a letter gap.
TEST(LatinWordGaps, TightWordGapAfterThinGlyphStays) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"under twelve will enter for free. The minutes of this meeting will be posted on the "
         "notice board",
         {"under", "twelve", "will", "enter", "for", "free.", "The", "minutes", "of", "this",
          "meeting", "will", "be", "posted", "on", "the", "notice", "board"}},
        {"free. The bread is sold at the shop each morning, baked by a family",
         {"free.", "The", "bread", "is", "sold", "at", "the", "shop", "each", "morning,", "baked",
          "by", "a", "family"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitWords(TightLine(c.text)), c.words) << c.text;
    }
}

// A line of one provisional word, glyphs 24 rows tall: 'I', 'i' and 'l' 3
// columns wide, other glyphs 10 (11 for 'm', 'M', 'O'); letter gaps 2 to 4,
// `thinExtra` more beside a thin letter (its side bearing), and `wordGap`
// between words; '~' stands for a thin space of two thirds of that, and ';'
// and ',' are 4 columns wide. A comma set close to the next word stands
// `afterComma` off it where that is given.
LatinRegion* SpacedLine(const char* text, int wordGap, int thinExtra, int afterComma = 0) {
    constexpr int kLetterGaps[] = {3, 2, 4, 3};
    LatinRegion* region = NewLineRegion(nullptr, 10, 33);
    LatinWord* word = region->lines->words;
    auto thin = [](char c) { return c == 'I' || c == 'i' || c == 'l'; };
    int x = 0, letters = 0;
    char previous = 0;
    LatinGlyph** tail = &word->glyphs;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == ' ' || *p == '~') {
            x += *p == ' ' ? wordGap : 2 * wordGap / 3;
            continue;
        }
        if (previous != 0 && p[-1] != ' ' && p[-1] != '~') {
            const int gap = kLetterGaps[letters++ % std::size(kLetterGaps)] +
                            (thin(previous) || thin(*p) ? thinExtra : 0);
            x += previous == ',' && afterComma > 0 ? afterComma : gap;
        }
        const int width = thin(*p)                            ? 3
                          : *p == ';' || *p == ','            ? 4
                          : std::strchr("mMO", *p) != nullptr ? 11
                                                              : 10;
        *tail = Glyph(*p, x, x + width - 1, 10, 33);
        tail = &(*tail)->next;
        ++word->glyphCount;
        x += width - 1;
        previous = *p;
    }
    return region;
}

// The allowance for a thin letter's side bearing is what the line itself
// shows of it: none in condensed capitals, whose I sits as close as any
// letter, so their word gap stays whole; in a face whose thin letters stand
// off, the allowance still keeps those letters in their words. So it does
// on a line of few thin letters whose side bearings are as wide as its
// narrowest word gaps are narrow: a gap beside a thin letter is not clear
// of the letter gaps until it is several of them wide.
TEST(LatinWordGaps, ThinLetterAllowanceIsTheLinesOwn) {
    struct Case {
        const char* text;
        int wordGap, thinExtra;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"TAX INVOICE", 8, 0, {"TAX", "INVOICE"}},
        {"GST SUMMARY TAX INVOICE", 8, 0, {"GST", "SUMMARY", "TAX", "INVOICE"}},
        {"million billion will fill", 12, 4, {"million", "billion", "will", "fill"}},
        {"the quick brown fox jumps over the lazy dog",
         10,
         4,
         {"the", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitWords(SpacedLine(c.text, c.wordGap, c.thinExtra)), c.words) << c.text;
    }
}

// A line of one provisional word, 24 rows high, a cell of 17 columns (or
// `cellTenths` tenths of a column) for every character of `text`; `glyph`
// (character, cell's left) gives the glyph of a character other than a space.
template <typename GlyphOf>
LatinRegion* CellsLine(const char* text, GlyphOf glyph, int cellTenths = 170) {
    LatinRegion* region = NewLineRegion(nullptr, 10, 33);
    LatinWord* word = region->lines->words;
    LatinGlyph** tail = &word->glyphs;
    for (int i = 0; text[i] != 0; ++i) {
        if (text[i] == ' ') continue;
        *tail = glyph(text[i], i * cellTenths / 10);
        tail = &(*tail)->next;
        ++word->glyphCount;
    }
    return region;
}

// A line in a face of one advance for every glyph, as receipt printers set
// it: cells 17 wide, ink of letters and digits 13 wide in the middle, a
// point's ink 3 wide left of its cell's middle; a space is an empty cell.
LatinRegion* MonoLine(const char* text) {
    return CellsLine(text, [](char c, int x) {
        const bool mark = c == '.' || c == ',';
        return mark ? Glyph(c, x + 4, x + 6, 28, 32) : Glyph(c, x + 2, x + 14, 12, 32);
    });
}

// The point of a number keeps the number whole even where its figure cell
// leaves it as far from the next digit as a word gap of proportional type,
// and a thin space before a closing stop joins the stop to its word; a real
// space after a stop or before one still splits.
TEST(LatinWordGaps, MarksKeepTheirWords) {
    struct Case {
        const char* text;
        bool mono;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"RM 2.83 UNI", true, {"RM", "2.83", "UNI"}},
        {"TOTAL 1268.87", true, {"TOTAL", "1268.87"}},
        {"MARCH 1, 1990", true, {"MARCH", "1,", "1990"}},
        {"2.83", true, {"2.83"}},
        {"PAGE 2. 83 NOW", true, {"PAGE", "2.", "83", "NOW"}},
        {"NO. 83 MORE", true, {"NO.", "83", "MORE"}},
        {"in 1991. 25 men", false, {"in", "1991.", "25", "men"}},
        {"the 22, 15 and 19", false, {"the", "22,", "15", "and", "19"}},
        {"TOTAL : 12.00", true, {"TOTAL", ":", "12.00"}},
        {"TOTAL AMOUNT : 12.00", true, {"TOTAL", "AMOUNT", ":", "12.00"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitWords(c.mono ? MonoLine(c.text) : TightLine(c.text)), c.words) << c.text;
    }
    // A loosely set line of older print, word gaps 18.
    const Case loose[] = {
        {"the year 1640~; his wife and sons",
         false,
         {"the", "year", "1640;", "his", "wife", "and", "sons"}},
        {"the year 1640 ; his wife and sons",
         false,
         {"the", "year", "1640", ";", "his", "wife", "and", "sons"}},
    };
    for (const Case& c : loose) {
        EXPECT_EQ(SplitWords(SpacedLine(c.text, 18, 0)), c.words) << c.text;
    }
}

// A line given glyph by glyph: code, ink width and the gap before it, as
// measured on a scanned page; x height 24 rows, ascenders, figures and
// descenders 10 more, marks 8 rows on the base line.
struct Measured {
    char code;
    int width, gap;
};
LatinRegion* MeasuredLine(const std::vector<Measured>& glyphs) {
    LatinRegion* region = NewLineRegion(nullptr, 10, 33);
    LatinWord* word = region->lines->words;
    LatinGlyph** tail = &word->glyphs;
    int x = 0;
    for (const Measured& m : glyphs) {
        x += m.gap;
        const bool mark = m.code == ',' || m.code == '.';
        const bool tall = std::strchr("bdfhklt", m.code) != nullptr ||
                          (m.code >= 'A' && m.code <= 'Z') || (m.code >= '0' && m.code <= '9');
        const bool deep = std::strchr("gpqy", m.code) != nullptr;
        *tail = Glyph(m.code, x, x + m.width, mark ? 26 : tall ? 0 : 10, deep ? 43 : 33);
        tail = &(*tail)->next;
        ++word->glyphCount;
        x += m.width;
    }
    return region;
}

// A book line whose comma is followed by a full word space that the comma's
// side-bearing allowance must not take down to a letter gap; the same after
// a number.
TEST(LatinWordGaps, WordSpaceAfterCommaStays) {
    const std::vector<Measured> glyphs = {
        {'N', 30, 0},  {'a', 23, 4}, {'r', 18, 3},  {'v', 22, 3}, {'a', 23, 4},  {'e', 17, 3},
        {'z', 16, 3},  {',', 5, 6},  {'a', 22, 13}, {'n', 23, 3}, {'H', 36, 17}, {'i', 9, 5},
        {'d', 21, 4},  {'a', 22, 6}, {'l', 11, 2},  {'g', 25, 3}, {'o', 21, 3},  {',', 6, 6},
        {'b', 24, 11}, {'o', 21, 5}, {'r', 18, 4},  {'n', 22, 3}, {'a', 23, 11}, {'t', 17, 3},
        {'V', 29, 10}, {'a', 22, 4}, {'l', 11, 3},  {'l', 8, 4},  {'a', 23, 6},  {'d', 20, 4},
        {'o', 21, 7},  {'l', 10, 4}, {'i', 9, 5},   {'d', 22, 4}, {'a', 21, 12}, {'b', 23, 3},
        {'o', 21, 5},  {'u', 23, 5}, {'t', 22, 3},
    };
    LatinRegion* r = MeasuredLine(glyphs);
    SplitLinesIntoWords(r);
    const std::vector<std::string> words = {"Narvaez,", "an",         "Hidalgo,", "born",
                                            "at",       "Valladolid", "about"};
    EXPECT_EQ(Words(r), words);
    FreeLatinRegions(r);
    // The same gaps after a number ("No. 53, Jalan"): figures as tall as capitals.
    std::vector<Measured> number = glyphs;
    const char* figures = "1640953";
    for (size_t k = 0; k < 7; ++k) number[10 + k].code = figures[k];
    r = MeasuredLine(number);
    SplitLinesIntoWords(r);
    const std::vector<std::string> numberWords = {"Narvaez,", "an",         "1640953,", "born",
                                                  "at",       "Valladolid", "about"};
    EXPECT_EQ(Words(r), numberWords);
    FreeLatinRegions(r);
}

// In condensed type, whose word gaps are barely twice its letter gaps, a
// comma set close to the next word stays in it, its own side bearing no
// word space; twice the line's letter gap after it is one.
TEST(LatinWordGaps, CommaSetCloseKeepsItsWord) {
    struct Case {
        int afterComma;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {5, {"the", "fields,meadows", "and", "woods", "of", "the", "old", "estate"}},
        {6, {"the", "fields,", "meadows", "and", "woods", "of", "the", "old", "estate"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitWords(SpacedLine("the fields,meadows and woods of the old estate", 7, 0,
                                        c.afterComma)),
                  c.words)
            << c.afterComma;
    }
}

// A line given box by box, as measured on a scanned receipt.
struct Boxed {
    char code;
    int left, right, top, bottom;
};
LatinRegion* BoxedLine(const std::vector<Boxed>& boxes) {
    int top = boxes.front().top, bottom = boxes.front().bottom;
    for (const Boxed& b : boxes) {
        top = std::min(top, b.top);
        bottom = std::max(bottom, b.bottom);
    }
    LatinRegion* region = NewLineRegion(nullptr, top, bottom);
    LatinWord* word = region->lines->words;
    LatinGlyph** tail = &word->glyphs;
    for (const Boxed& b : boxes) {
        *tail = Glyph(b.code, b.left, b.right, b.top, b.bottom);
        tail = &(*tail)->next;
        ++word->glyphCount;
    }
    return region;
}

// Word spaces of receipt lines that the gap statistics used to lose: the
// pieces of a broken rule on the line of a heading, which once set the
// glyph size and so scaled the capitals' gaps down, and a word space after
// an 'l' set as tight as any letter, which the thin-letter allowance took
// down to a letter gap.
TEST(LatinWordGaps, ReceiptWordSpacesStay) {
    struct Case {
        const char* name;
        std::vector<Boxed> boxes;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"heading between rule pieces",
         {{'-', 22, 38, 203, 205},   {'-', 41, 49, 203, 206},   {'-', 50, 106, 204, 209},
          {'-', 108, 129, 207, 210}, {'-', 131, 137, 209, 210}, {'.', 141, 143, 210, 211},
          {'.', 151, 153, 209, 210}, {'-', 159, 165, 209, 212}, {'T', 180, 195, 186, 207},
          {'A', 198, 216, 187, 207}, {'X', 219, 235, 188, 209}, {'I', 248, 251, 190, 209},
          {'N', 256, 272, 188, 210}, {'V', 276, 294, 188, 210}, {'O', 297, 316, 188, 210},
          {'I', 320, 324, 189, 209}, {'C', 328, 345, 188, 209}, {'E', 350, 366, 188, 209},
          {'_', 405, 426, 211, 214}, {'-', 498, 514, 206, 210}, {'-', 516, 532, 205, 208},
          {'_', 533, 559, 202, 207}, {'-', 560, 570, 200, 204}, {'-', 572, 582, 199, 203},
          {'-', 584, 599, 197, 201}},
         {"-----..-", "TAX", "INVOICE", "_", "--_---"}},
        {"word space after a tight l",
         {{'T', 4, 18, 5, 24},
          {'o', 21, 32, 10, 24},
          {'t', 34, 40, 6, 24},
          {'a', 42, 52, 10, 24},
          {'l', 56, 58, 4, 24},
          {'A', 66, 82, 5, 24},
          {'m', 85, 102, 10, 24},
          {'o', 106, 116, 10, 23},
          {'u', 120, 130, 9, 25},
          {'n', 134, 145, 10, 25},
          {'t', 147, 153, 5, 25},
          {':', 156, 158, 11, 25},
          {'$', 168, 180, 5, 26},
          {'8', 182, 194, 4, 24},
          {'.', 196, 198, 22, 24},
          {'2', 202, 214, 4, 24},
          {'0', 216, 228, 4, 24}},
         {"Total", "Amount:", "$8.20"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitWords(BoxedLine(c.boxes)), c.words) << c.name;
    }
}

// A line of a till printer's face: one cell of 17 columns for every glyph,
// a letter's ink 15 wide in its cell's middle, a thin glyph's (I, i, l, 1,
// colon, slash, point) 3 and a hyphen's 9, a point's `pointShift` columns
// left of the middle; a space is an empty cell. A scan a little wide of the
// printer's pitch makes the cells `cellTenths` tenths of a column.
LatinRegion* CellLine(const char* text, int pointShift = 0, int cellTenths = 170) {
    return CellsLine(
        text,
        [&](char c, int x) {
            const int half = std::strchr("Iil1:/.", c) != nullptr ? 1 : c == '-' ? 4 : 7;
            const int mid = x + 8 - (c == '.' ? pointShift : 0);
            return Glyph(c, mid - half, mid + half, 10, 33);
        },
        cellTenths);
}

// In a face of one width the cells decide: a thin letter's wide margins and
// the marks between figures stay inside their words, an empty cell is a word
// space whatever stands beside it. Proportional capitals whose centres keep
// almost as regular a step leave their narrow word space to the statistics
// (boxes as scanned).
TEST(LatinWordGaps, FixedPitchCellsDecideTheirGaps) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"WORLD SIMPLIFIED INVOICE", {"WORLD", "SIMPLIFIED", "INVOICE"}},
        {"Slip No 10011 Fill", {"Slip", "No", "10011", "Fill"}},
        {"TIME 18:31:45 TEL 03-41056485", {"TIME", "18:31:45", "TEL", "03-41056485"}},
        {"DATE 12/28/2017 TOTAL", {"DATE", "12/28/2017", "TOTAL"}},
        {"CASHIER: ALI BIN ISA", {"CASHIER:", "ALI", "BIN", "ISA"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitWords(CellLine(c.text)), c.words) << c.text;
    }
    // Points set left in their cells leave the grid of the letters and
    // figures as it is and stay in their numbers; their gaps, neither a space
    // nor a letter gap, do not take the line for proportional type. An empty
    // cell after a point is still a space.
    const struct {
        const char* text;
        int pointShift;
        std::vector<std::string> words;
    } shiftedCases[] = {
        {"SR 6% 68.87 4.13 1.10", 4, {"SR", "6%", "68.87", "4.13", "1.10"}},
        {"WORLD SIMPLIFIED INVOICE 12.50", 5, {"WORLD", "SIMPLIFIED", "INVOICE", "12.50"}},
        {"TIME 18:31:45 TOTAL 12.50", 5, {"TIME", "18:31:45", "TOTAL", "12.50"}},
        {"Slip No 10011 Fill 1.50", 5, {"Slip", "No", "10011", "Fill", "1.50"}},
        {"PAGE 2. 83 NOW 1.50", 5, {"PAGE", "2.", "83", "NOW", "1.50"}},
    };
    for (const auto& c : shiftedCases) {
        EXPECT_EQ(SplitWords(CellLine(c.text, c.pointShift)), c.words)
            << c.text << " shifted " << c.pointShift;
    }
    // On a scan a little wider than the printer's pitch the error of the
    // pitch measured grows with the cells between two glyphs: those across
    // the gaps between columns fall off the grid and must not take the line
    // for proportional type.
    const struct {
        const char* text;
        std::vector<std::string> words;
    } wideScanCases[] = {
        {"SLIP 1011      9.90     9.90", {"SLIP", "1011", "9.90", "9.90"}},
        {"1 FILL      2.50      2.50", {"1", "FILL", "2.50", "2.50"}},
    };
    for (const auto& c : wideScanCases) {
        EXPECT_EQ(SplitWords(CellLine(c.text, 0, 174)), c.words) << c.text;
    }
    const int boxes[][2] = {{225, 249}, {249, 275}, {277, 301}, {305, 329}, {333, 352},
                            {364, 385}, {390, 414}, {419, 441}, {442, 467}, {470, 494}};
    const char* text = "DARULEHSAN";
    LatinRegion* region = NewLineRegion(nullptr, 100, 133);
    LatinGlyph** tail = &region->lines->words->glyphs;
    for (int i = 0; text[i] != 0; ++i) {
        *tail = Glyph(text[i], boxes[i][0], boxes[i][1], 100, 133);
        tail = &(*tail)->next;
        ++region->lines->words->glyphCount;
    }
    EXPECT_EQ(SplitWords(region), (std::vector<std::string>{"DARUL", "EHSAN"}));
}

// A receipt face of one cell width centres the opening bracket in its cell,
// half a cell short of the word it opens; the line's word gaps are a whole
// cell. A space as wide as those stays.
TEST(LatinWordGaps, OpeningBracketKeepsItsWord) {
    struct Case {
        int gapAfterBracket;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {10, {"Total", "GST", "(RM)", "3.08"}},
        {17, {"Total", "GST", "(", "RM)", "3.08"}},
    };
    for (const Case& c : cases) {
        const std::vector<Measured> glyphs = {
            {'T', 12, 0},  {'o', 10, 4}, {'t', 8, 5},   {'a', 10, 4}, {'l', 4, 6},
            {'G', 12, 15}, {'S', 11, 4}, {'T', 12, 4},  {'(', 5, 17}, {'R', 12, c.gapAfterBracket},
            {'M', 13, 3},  {')', 5, 6},  {'3', 11, 17}, {'.', 3, 7},  {'0', 11, 7},
            {'8', 11, 4},
        };
        EXPECT_EQ(SplitWords(MeasuredLine(glyphs)), c.words) << c.gapAfterBracket;
    }
}

// A justified book line of proportional type: letters 9 to 12 columns wide
// (m and w 16) 2 or 3 apart, thin ones 4, marks 5; each space of `text`
// takes the next width of `spaces`.
std::vector<Measured> JustifiedLine(const char* text, const std::vector<int>& spaces) {
    std::vector<Measured> out;
    size_t space = 0;
    int gap = 0, letters = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == ' ') {
            gap = spaces.at(space++);
            continue;
        }
        const int width = std::strchr("il", *p) != nullptr ? 4
                          : std::strchr(";:\"", *p)        ? 5
                          : std::strchr("mw", *p)          ? 16
                                                           : 9 + *p % 4;
        out.push_back({*p, width, out.empty() ? 0 : gap > 0 ? gap : 2 + letters++ % 2});
        gap = 0;
    }
    return out;
}

// A space after a full stop before a figure ("in 1990. 25 men") a little
// narrower than the line's narrowest word space is still one; a gap well
// short of it is the number's own point, set off by its figure cell.
TEST(LatinWordGaps, SpaceAfterAPointIsWeighedAgainstTheWordSpaces) {
    struct Case {
        int afterPoint;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {15, {"the", "year", "1990.", "25", "men", "came", "home"}},
        {12, {"the", "year", "1990.25", "men", "came", "home"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitWords(MeasuredLine(JustifiedLine("the year 1990. 25 men came home",
                                                        {18, 17, c.afterPoint, 19, 20, 18}))),
                  c.words)
            << c.afterPoint;
    }
}

// Older print sets a thin space before a semicolon or colon and between a
// quotation mark and its word; a justified line stretches it with its word spaces, so
// it can be wider than the line's narrowest word space yet stays narrower
// than the middle one. A space as wide as the line's wider ones stays.
TEST(LatinWordGaps, ThinSpaceBesideStopsAndQuotesGoes) {
    const char* text = "\" We are having a perfectly hideous time ; they say \"";
    struct Case {
        int quoteGap, stopGap, closeGap;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {13,
         15,
         14,
         {"\"We", "are", "having", "a", "perfectly", "hideous", "time;", "they", "say\""}},
        {22,
         22,
         22,
         {"\"", "We", "are", "having", "a", "perfectly", "hideous", "time", ";", "they", "say",
          "\""}},
    };
    for (const Case& c : cases) {
        const std::vector<int> spaces = {c.quoteGap, 12,        17, 20, 21,        17,
                                         19,         c.stopGap, 18, 16, c.closeGap};
        EXPECT_EQ(SplitWords(MeasuredLine(JustifiedLine(text, spaces))), c.words) << c.stopGap;
    }
    // A stop with a letter set close after it is a misread letter, not the
    // end of the word before it.
    {
        LatinRegion* line = MeasuredLine(
            JustifiedLine("the boys sat in ;i row by the door", {18, 17, 20, 14, 19, 18, 21, 17}));
        EXPECT_EQ(SplitWords(line), (std::vector<std::string>{"the", "boys", "sat", "in", ";i",
                                                              "row", "by", "the", "door"}));
    }
    // The same thin space before a colon after a small letter goes; before a
    // figure, or after a capital, the colon is a label's and keeps its space.
    {
        struct Colon {
            const char* text;
            std::vector<std::string> words;
        };
        const Colon colons[] = {
            {"so the children said : William and Mary went",
             {"so", "the", "children", "said:", "William", "and", "Mary", "went"}},
            {"so the children said : 1640 and Mary went",
             {"so", "the", "children", "said", ":", "1640", "and", "Mary", "went"}},
            {"so the children SAID : William and Mary went",
             {"so", "the", "children", "SAID", ":", "William", "and", "Mary", "went"}},
        };
        for (const Colon& c : colons) {
            EXPECT_EQ(
                SplitWords(MeasuredLine(JustifiedLine(c.text, {18, 17, 20, 15, 19, 18, 17, 21}))),
                c.words)
                << c.text;
        }
    }
    // A short line (a receipt's item) has no middle word space to go by, and
    // a quotation mark there is as likely a speck.
    EXPECT_EQ(SplitWords(MeasuredLine(JustifiedLine("Qty \" int", {14, 20}))),
              (std::vector<std::string>{"Qty", "\"", "int"}));
}

// The words of each line of a region, top to bottom.
std::vector<std::vector<std::string>> LineWords(const LatinRegion* r) {
    std::vector<std::vector<std::string>> out;
    for (const LatinLine* l = r->lines; l != nullptr; l = l->next) {
        out.emplace_back();
        for (const LatinWord* w = l->words; w != nullptr; w = w->next) {
            out.back().emplace_back();
            for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                out.back().back() += static_cast<char>(g->codes[0]);
        }
    }
    return out;
}

// The lines of `below` put under those of `region`; `below` itself freed.
void AddLines(LatinRegion* region, LatinRegion* below) {
    LatinLine** tail = &region->lines;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = below->lines;
    region->lineCount += below->lineCount;
    std::free(below);
}

// A paragraph's last line is often too short to measure its word spaces by:
// the thin space before its stop or beside its quotation mark is measured
// against the middle word space of the running text above it. Alone, or
// under a single line of running text (a receipt's labels under its small
// print), the line keeps its breaks.
TEST(LatinWordGaps, ShortLineTakesTheParagraphsWordSpace) {
    const char* running = "so the children went out to play in the garden and came";
    const std::vector<int> runningSpaces = {18, 17, 20, 15, 19, 18, 17, 21, 16, 18, 19};
    struct Case {
        const char* text;
        std::vector<int> spaces;
        std::vector<std::string> inParagraph, alone;
    };
    const Case cases[] = {
        {"Children :", {15}, {"Children:"}, {"Children", ":"}},
        {"keepers ? \"", {15, 13}, {"keepers?\""}, {"keepers", "?", "\""}},
        {"\" And mine", {14, 19}, {"\"And", "mine"}, {"\"", "And", "mine"}},
        // As wide as the paragraph's word spaces: a space of its own.
        {"Children :", {22}, {"Children", ":"}, {"Children", ":"}},
    };
    for (const Case& c : cases)
        for (int above = 0; above <= 2; ++above) {
            LatinRegion* region = MeasuredLine(JustifiedLine(c.text, c.spaces));
            for (int k = 0; k < above; ++k) {
                LatinRegion* top = MeasuredLine(JustifiedLine(running, runningSpaces));
                AddLines(top, region);
                region = top;
            }
            SplitLinesIntoWords(region);
            const auto lines = LineWords(region);
            ASSERT_EQ(lines.size(), static_cast<size_t>(above + 1));
            for (int k = 0; k < above; ++k)
                EXPECT_EQ(lines[static_cast<size_t>(k)].size(), runningSpaces.size() + 1);
            EXPECT_EQ(lines.back(), above == 2 ? c.inParagraph : c.alone)
                << c.text << " " << c.spaces[0] << " under " << above;
            FreeLatinRegions(region);
        }
}

// A stop set off by a thin space stays with its word when a closing mark
// follows it close ("now?\"", "follows:-").
TEST(LatinWordGaps, StopBeforeClosingMarkJoinsItsWord) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"and she asked why now ?\" then they went home together",
         {"and", "she", "asked", "why", "now?\"", "then", "they", "went", "home", "together"}},
        {"and she wrote as follows :- then they went home together",
         {"and", "she", "wrote", "as", "follows:-", "then", "they", "went", "home", "together"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitWords(MeasuredLine(
                      JustifiedLine(c.text, {18, 17, 20, 15, 14, 19, 18, 17, 21, 16}))),
                  c.words)
            << c.text;
    }
}

// The thin space goes too before a stop after a closing bracket or quotation
// mark, and between a single quotation mark, or a quotation opened inside
// another, and its word; a full word space stays.
TEST(LatinWordGaps, ThinSpaceBesideClosersAndSingleQuotesGoes) {
    struct Case {
        const char* text;
        std::vector<int> spaces;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"they said they did insist) ; then went home",
         {17, 18, 19, 20, 13, 21, 17, 18},
         {"they", "said", "they", "did", "insist);", "then", "went", "home"}},
        {"they said they did \"insist\" ; then went home",
         {17, 18, 19, 20, 13, 21, 17, 18},
         {"they", "said", "they", "did", "\"insist\";", "then", "went", "home"}},
        {"they said ' fringes of gold went home",
         {17, 18, 13, 19, 20, 21, 17},
         {"they", "said", "'fringes", "of", "gold", "went", "home"}},
        {"they said \" 'Now go home at once then",
         {17, 18, 13, 19, 20, 21, 17, 18},
         {"they", "said", "\"'Now", "go", "home", "at", "once", "then"}},
        {"they said ' fringes of gold went home",
         {17, 22, 22, 19, 20, 21, 17},
         {"they", "said", "'", "fringes", "of", "gold", "went", "home"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitWords(MeasuredLine(JustifiedLine(c.text, c.spaces))), c.words) << c.text;
    }
    // A speck read as an apostrophe, far shorter than the letter beside it,
    // opens no word.
    LatinRegion* r =
        MeasuredLine(JustifiedLine("they said ' fringes of gold went home", cases[2].spaces));
    for (LatinGlyph* g = r->lines->words->glyphs; g != nullptr; g = g->next)
        if (g->codes[0] == '\'') g->bottom = static_cast<int16_t>(g->top + 3);
    EXPECT_EQ(SplitWords(r), (std::vector<std::string>{"they", "said", "'", "fringes", "of", "gold",
                                                       "went", "home"}));
}

// An em dash (some two x-heights long; the x band here is 23 rows) runs
// into its words though set off by a thin space; a hyphen or a blank's long
// rule between words keeps its spaces, as does an em dash set off by a full
// word space.
TEST(LatinWordGaps, EmDashJoinsItsWords) {
    struct Case {
        int dashWidth, dashGap;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {46, 16, {"in", "the", "gardens-the", "trees", "and", "the", "pools", "lay", "still"}},
        {12,
         16,
         {"in", "the", "gardens", "-", "the", "trees", "and", "the", "pools", "lay", "still"}},
        {92,
         16,
         {"in", "the", "gardens", "-", "the", "trees", "and", "the", "pools", "lay", "still"}},
        {46,
         26,
         {"in", "the", "gardens", "-", "the", "trees", "and", "the", "pools", "lay", "still"}},
    };
    for (const Case& c : cases) {
        std::vector<Measured> glyphs =
            JustifiedLine("in the gardens - the trees and the pools lay still",
                          {18, 17, c.dashGap, c.dashGap, 20, 15, 19, 18, 17, 21});
        for (Measured& m : glyphs)
            if (m.code == '-') m.width = c.dashWidth;
        EXPECT_EQ(SplitWords(MeasuredLine(glyphs)), c.words) << c.dashWidth << " " << c.dashGap;
    }
}

TEST(LatinWordGaps, CopyAndRefineKeepTheGlyphBoxes) {
    LatinRegion* r = Line({3, 3, 16, 3});
    LatinRegion* copy = CopyLatinRegions(r);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->lines->words->glyphs, r->lines->words->glyphs);
    FreeLatinRegions(copy);
    std::vector<uint8_t> image(static_cast<size_t>(16) * 60, 0xFF);
    int finished = 0;
    static int* counter;
    counter = &finished;
    RefineLineWords(r, image.data(), 128, [](LatinLine*) { ++*counter; });
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(WordSizes(r), (std::vector<int>{3, 2}));
    EXPECT_EQ(r->lines->words->glyphs->right, 19);
    FreeLatinRegions(r);
}

}  // namespace word_gaps_test
