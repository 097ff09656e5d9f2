// The compiled-in lexicon, its lookups and stemmer, and the lexicon pass over
// recognised words.
#include "glyphcore_latin/words/lexicon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "test_state.h"
#include "word_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace lexicon_test {

using namespace glyphcore;
using latin_test::StateOwner;
using namespace glyphcore::testing;

namespace {

// The word lists the committed lexicon is generated from: wamerican, the
// British spellings of wbritish and the business words learnt from real
// receipts and forms.
constexpr const char* kWordList = "/usr/share/dict/american-english";
constexpr const char* kBritishWordList = "/usr/share/dict/british-english";
constexpr const char* kBusinessWords = KV_SCAN_WORDS_FILE;

// The generator's filter: lower-case a-z words of two letters or more, and "a",
// leaving out the Roman numerals written with i, v, x and l alone.
void AddGeneratedWords(const char* list, std::set<std::string>* words) {
    const std::regex strokeNumeral("(xl|l?x{0,3})(ix|iv|v?i{0,3})");
    std::ifstream in(list);
    for (std::string w; std::getline(in, w);) {
        bool plain = !w.empty();
        for (char c : w) plain = plain && c >= 'a' && c <= 'z';
        if (plain && ((w.size() > 1 && !std::regex_match(w, strokeNumeral)) || w == "a"))
            words->insert(w);
    }
}

std::set<std::string> GeneratedWords() {
    std::set<std::string> words;
    AddGeneratedWords(kWordList, &words);
    AddGeneratedWords(kBritishWordList, &words);
    AddGeneratedWords(kBusinessWords, &words);
    return words;
}

// The names lexicon's filter: a capital and two or more small letters, folded.
std::set<std::string> GeneratedNames() {
    std::set<std::string> names;
    for (const char* list : {kWordList, kBritishWordList}) {
        std::ifstream in(list);
        for (std::string w; std::getline(in, w);)
            if (std::regex_match(w, std::regex("[A-Z][a-z]{2,}"))) {
                w[0] = static_cast<char>(w[0] - 'A' + 'a');
                names.insert(w);
            }
    }
    return names;
}

int Lookup(const LatinLexicon* lex, const std::string& s) {
    return LexiconLookup(s.data(), lex, static_cast<int>(s.size()));
}

// Counts the word ends reachable from cell s.
int CountWords(const LatinLexicon* lex, int s) {
    const auto* cells = static_cast<const LexiconCell*>(lex->cells);
    int n = ((cells[s].wordEnd & 0xff) == 1 || cells[s].base == -1) ? 1 : 0;
    if (cells[s].base < 0) return n;
    for (int code = 0; code < 26; ++code) {
        const int t = cells[s].base + code;
        if (t > 0 && t < lex->cellCount && cells[t].check == s) n += CountWords(lex, t);
    }
    return n;
}

TEST(Lexicon, HoldsExactlyTheGeneratedWords) {
    StateOwner st;
    const auto words = GeneratedWords();
    ASSERT_GT(words.size(), 50000u) << "wamerican must be installed";
    // British spellings, which the magazines of both sides of the ocean print.
    for (const char* w : {"colour", "centre", "organise"})
        EXPECT_EQ(Lookup(st.s->engine.lexicon, w), 1) << w << ": wbritish must be installed";
    // Receipt abbreviations and address words the dictionary lacks.
    for (const char* w : {"qty", "sdn", "bhd", "gst", "jalan", "taman"})
        EXPECT_EQ(Lookup(st.s->engine.lexicon, w), 1) << w;
    for (const std::string& w : words) ASSERT_EQ(Lookup(st.s->engine.lexicon, w), 1) << w;
    EXPECT_EQ(CountWords(st.s->engine.lexicon, 0), static_cast<int>(words.size()));
    // Capitals fold onto the letters; other characters are not in the map.
    EXPECT_EQ(Lookup(st.s->engine.lexicon, "House"), 1);
    EXPECT_EQ(Lookup(st.s->engine.lexicon, "ho-use"), -1);
    EXPECT_EQ(Lookup(st.s->engine.lexicon, "hous\xe9"), -1);
}

TEST(Lexicon, NamesHoldExactlyTheDictionaryNames) {
    StateOwner st;
    const LatinLexicon* names = &st.s->engine.names;
    const auto generated = GeneratedNames();
    ASSERT_GT(generated.size(), 5000u) << "wamerican must be installed";
    for (const std::string& w : generated) ASSERT_EQ(Lookup(names, w), 1) << w;
    EXPECT_EQ(CountWords(names, 0), static_cast<int>(generated.size()));
    // Read with its capital; a plain word and a name of two letters are no names.
    EXPECT_EQ(Lookup(names, "Armenian"), 1);
    for (const char* w : {"paper", "al"}) EXPECT_EQ(Lookup(names, w), -1) << w;
}

TEST(Lexicon, RandomNonWordsRejected) {
    StateOwner st;
    const auto words = GeneratedWords();
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> letter('a', 'z'), length(2, 12);
    int tried = 0;
    while (tried < 10000) {
        std::string s(length(rng), 'a');
        for (char& c : s) c = static_cast<char>(letter(rng));
        if (words.count(s)) continue;
        ++tried;
        ASSERT_EQ(Lookup(st.s->engine.lexicon, s), -1) << s;
    }
}

// A two-cell trie: the root and a leaf "a" (base -1). Stepping on from the
// leaf by code 0 would reach cell -1; the walk must fail instead of reading it.
TEST(Lexicon, StepFromLeafNeverIndexesBeforeTheCells) {
    std::vector<int32_t> map(256, -1);
    map['a'] = 0;
    map['h'] = 1;
    const std::vector<LexiconCell> cells = {{1, -1, 0}, {-1, 0, 1}};
    auto* heapCells = new LexiconCell[2]{cells[0], cells[1]};
    LatinLexicon lex{map.data(), 2, heapCells};
    EXPECT_EQ(LexiconLookup("a", &lex, 1), 1);
    EXPECT_EQ(LexiconLookup("aa", &lex, 2), -1);
    EXPECT_EQ(LexiconLookup("ah", &lex, 2), -1);  // lands on the root's cell: check fails
    EXPECT_EQ(LexiconPrefixMatch("aa", &lex, 2), 1);
    delete[] heapCells;
}

TEST(Lexicon, PrefixMatch) {
    StateOwner st;
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"houses", 6},  // whole text
        {"catdog", 3},  // longest prefix that is a word
        {"qqqq", -1},   // no prefix is a word
        {"dog's", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            LexiconPrefixMatch(c.text, st.s->engine.lexicon, static_cast<int>(strlen(c.text))),
            c.expected)
            << c.text;
}

// Stems of Porter's examples (agreeing with Debian's snowball "porter"
// stemmer), then the reference implementation's departures from it: logi ->
// log, bli -> ble, two-letter words kept, and every double consonant but l s z
// undoubled.
TEST(Lexicon, PorterStems) {
    struct Case {
        const char* word;
        const char* stem;
    };
    const Case cases[] = {
        {"caresses", "caress"},
        {"ponies", "poni"},
        {"ties", "ti"},
        {"caress", "caress"},
        {"cats", "cat"},
        {"feed", "feed"},
        {"agreed", "agre"},
        {"plastered", "plaster"},
        {"motoring", "motor"},
        {"sing", "sing"},
        {"conflated", "conflat"},
        {"troubled", "troubl"},
        {"sized", "size"},
        {"hopping", "hop"},
        {"tanned", "tan"},
        {"falling", "fall"},
        {"hissing", "hiss"},
        {"fizzed", "fizz"},
        {"failing", "fail"},
        {"filing", "file"},
        {"happy", "happi"},
        {"sky", "sky"},
        {"relational", "relat"},
        {"conditional", "condit"},
        {"rational", "ration"},
        {"valenci", "valenc"},
        {"hesitanci", "hesit"},
        {"digitizer", "digit"},
        {"conformabli", "conform"},
        {"radicalli", "radic"},
        {"differentli", "differ"},
        {"vileli", "vile"},
        {"analogousli", "analog"},
        {"vietnamization", "vietnam"},
        {"predication", "predic"},
        {"operator", "oper"},
        {"feudalism", "feudal"},
        {"decisiveness", "decis"},
        {"hopefulness", "hope"},
        {"callousness", "callous"},
        {"formaliti", "formal"},
        {"sensitiviti", "sensit"},
        {"sensibiliti", "sensibl"},
        {"triplicate", "triplic"},
        {"formative", "form"},
        {"formalize", "formal"},
        {"electriciti", "electr"},
        {"electrical", "electr"},
        {"hopeful", "hope"},
        {"goodness", "good"},
        {"revival", "reviv"},
        {"allowance", "allow"},
        {"inference", "infer"},
        {"airliner", "airlin"},
        {"gyroscopic", "gyroscop"},
        {"adjustable", "adjust"},
        {"defensible", "defens"},
        {"irritant", "irrit"},
        {"replacement", "replac"},
        {"adjustment", "adjust"},
        {"dependent", "depend"},
        {"adoption", "adopt"},
        {"homologou", "homolog"},
        {"communism", "commun"},
        {"activate", "activ"},
        {"angulariti", "angular"},
        {"homologous", "homolog"},
        {"effective", "effect"},
        {"bowdlerize", "bowdler"},
        {"probate", "probat"},
        {"rate", "rate"},
        {"cease", "ceas"},
        {"controll", "control"},
        {"roll", "roll"},
        {"generalizations", "gener"},
        {"oscillators", "oscil"},
        // Departures.
        {"analogy", "analog"},
        {"accessibly", "access"},
        {"as", "as"},
        {"is", "is"},
        {"grokked", "grok"},
        {"revving", "rev"},
        // Short remainders: no step reads before the word.
        {"ies", "i"},
        {"sss", "sss"},
        {"ss", "ss"},
    };
    for (const Case& c : cases) {
        char out[64];
        const int n = StemWord(c.word, static_cast<int>(strlen(c.word)), out);
        EXPECT_STREQ(out, c.stem) << c.word;
        EXPECT_EQ(n, static_cast<int>(strlen(c.stem)));
    }
}

TEST(Lexicon, LookupWithStem) {
    StateOwner st;
    EXPECT_EQ(Lookup(st.s->engine.lexicon, "dogness"), -1);
    EXPECT_EQ(LexiconLookupWithStem(7, st.s->engine.lexicon, "dogness"), 1);
    EXPECT_EQ(LexiconLookupWithStem(5, st.s->engine.lexicon, "house"), 1);
    EXPECT_EQ(LexiconLookupWithStem(6, st.s->engine.lexicon, "xqzzle"), -1);
    // Numerals of thin strokes are no words, so "its" misread as "iis" does
    // not pass through the stem "ii"; words of the same letters stay.
    EXPECT_EQ(LexiconLookupWithStem(3, st.s->engine.lexicon, "iis"), -1);
    EXPECT_EQ(Lookup(st.s->engine.lexicon, "xiv"), -1);
    EXPECT_EQ(Lookup(st.s->engine.lexicon, "mix"), 1);
    EXPECT_EQ(Lookup(st.s->engine.lexicon, "vivid"), 1);
}

TEST(Lexicon, NormalizeAlternatives) {
    LatinWord* w = NewWord("ab");
    LatinGlyph* same = GlyphAt(w, 0);
    same->count = 3;
    same->codes[1] = same->codes[2] = 'a';
    NormalizeAlternatives(same);
    EXPECT_EQ(same->count, 1);
    LatinGlyph* g = GlyphAt(w, 1);
    g->count = 3;
    g->codes[1] = 'b';
    g->codes[2] = 'h';
    g->scores[2] = 77;
    NormalizeAlternatives(g);
    EXPECT_EQ(g->count, 3);
    EXPECT_EQ(g->codes[1], 'h');
    EXPECT_EQ(g->scores[1], 77);
    FreeLatinWords(w);
}

// DictionaryLookup over one word: its reading, the glyphs that get a second
// candidate (position, code; a third when given), and what comes out.
struct LookupCase {
    const char* name;
    const char* reading;
    std::vector<std::vector<int>> alternatives;
    int result;
    const char* after;
};

class DictionaryLookupCases : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DictionaryLookupCases, ResultAndCommittedReading) {
    const LookupCase& c = GetParam();
    StateOwner st;
    LatinWord* w = NewWord(c.reading);
    for (const auto& a : c.alternatives) AddAlternative(w, a[0], a[1], a.size() > 2 ? a[2] : 0);
    EXPECT_EQ(DictionaryLookup(w, nullptr, 1, st.s) == 1 ? 1 : 0, c.result);
    EXPECT_EQ(Reading(w), c.after);
    EXPECT_EQ((w->flags & kWordInLexicon) != 0, c.result == 1);
    FreeLatinWords(w);
}

INSTANTIATE_TEST_SUITE_P(
    Lexicon, DictionaryLookupCases,
    ::testing::Values(
        LookupCase{"AsRead", "house", {}, 1, "house"},
        LookupCase{"CapitalFolds", "House", {}, 1, "House"},
        LookupCase{"SecondCandidateCommitted", "Iion", {{0, 'l'}}, 1, "lion"},
        LookupCase{"FirstReadingKeptWhenFound", "lamp", {{0, 'I'}}, 1, "lamp"},
        LookupCase{"LeadingDigitSkipped", "7house", {}, 1, "7house"},
        LookupCase{"TrailingPunctuation", "house.", {}, 1, "house."},
        LookupCase{"PunctuationInside", "ho.u.se", {}, 0, "ho.u.se"},
        LookupCase{"OneLetter", "a", {}, 0, "a"}, LookupCase{"DigitsOnly", "1001", {}, 0, "1001"},
        LookupCase{"NotAWord", "hoxqse", {}, 0, "hoxqse"},
        // Known only through its stem ("coin"), a reading yields to an m.
        LookupCase{"StemOnlyYieldsToMerge", "coine", {}, 1, "come"},
        LookupCase{"StemOnlyWithoutMerge", "burne", {}, 1, "burne"},
        // A digit second candidate stands for the glyph's third, a letter.
        LookupCase{"DigitAlternativeUsesThird", "Iion", {{0, '1', 'l'}}, 1, "lion"},
        LookupCase{"DigitAlternativeWithoutThird", "bIue", {{1, '1'}}, 0, "bIue"},
        // Neither first nor second candidates make a word: a later letter does.
        LookupCase{"ThirdCandidateWhenSecondFails", "sotd", {{2, 'i', 'l'}}, 1, "sold"},
        LookupCase{"SecondBeforeThird", "Iion", {{0, 'l', 't'}}, 1, "lion"},
        LookupCase{"ThirdOfTwoGlyphs", "tane", {{0, 'f', 'l'}, {1, 'c', 'e'}}, 1, "lane"},
        LookupCase{"NoLaterLetterMakesAWord", "hoxqse", {{1, 'a', 'e'}}, 0, "hoxqse"},
        // A word-initial I before small letters may be its shape twin 'l' even
        // when no candidate says so; not inside a word nor before a capital.
        LookupCase{"InitialIAsUnofferedL", "Iion", {{0, ']', '}'}}, 1, "lion"},
        LookupCase{"InitialIKeptWhenTwinMakesNoWord", "Iqon", {{0, ']'}}, 0, "Iqon"},
        LookupCase{"InnerINotTwinned", "sIide", {{1, ']'}}, 0, "sIide"},
        LookupCase{"InitialIBeforeCapitalNotTwinned", "IION", {{0, ']'}}, 0, "IION"},
        // A '1' after a letter stands for its twin 'l'; not before any letter,
        // and a '0' keeps its reading.
        LookupCase{"OnesAfterALetter", "sma11", {{3, 'l'}, {4, 'l'}}, 1, "small"},
        LookupCase{"LeadingOneNotDoubtful", "1ion", {{0, 'l'}}, 0, "1ion"},
        LookupCase{"ZeroNotDoubtful", "c0st", {{1, 'o'}}, 0, "c0st"},
        // Worn 'n' and 'u' read as each other: either takes its twin.
        LookupCase{"UTakesItsTwinN", "settiug", {{5, 'n'}}, 1, "setting"},
        LookupCase{"NTakesItsTwinU", "conntry", {{2, 'u'}}, 1, "country"},
        LookupCase{"UWithAnotherSecondNotDoubtful", "settiug", {{5, 'v'}}, 0, "settiug"},
        // So do an 'h' whose arch closed into a 'b' bowl, and a 'v' that lost
        // a 'y''s tail.
        LookupCase{"HTakesItsTwinB", "heyond", {{0, 'b'}}, 1, "beyond"},
        LookupCase{"VTakesItsTwinY", "vou", {{0, 'y'}}, 1, "you"},
        LookupCase{"HWithAnotherSecondNotDoubtful", "heyond", {{0, 'k'}}, 0, "heyond"},
        // An 'i' is doubtful only beside its twin 'l' (scored close below).
        LookupCase{"IWithAnotherSecondNotDoubtful", "saies", {{2, 'j'}}, 0, "saies"},
        // Seven doubtful glyphs: the combinations run in bit order.
        LookupCase{"ManyDoubtful",
                   "lctcrote",
                   {{0, 't'}, {1, 'o'}, {2, 'l'}, {3, 'e'}, {5, 'a'}, {6, 'l'}, {7, 'c'}},
                   1,
                   "tolerate"},
        // More doubtful glyphs than are varied: no endless search, first ones tried.
        LookupCase{"ManyMoreDoubtful",
                   "lctcrotecccccccc",
                   {{0, 't'},
                    {1, 'o'},
                    {2, 'l'},
                    {3, 'e'},
                    {5, 'a'},
                    {6, 'l'},
                    {7, 'c'},
                    {8, 'o'},
                    {9, 'o'},
                    {10, 'o'},
                    {11, 'o'},
                    {12, 'o'},
                    {13, 'o'},
                    {14, 'o'},
                    {15, 'o'}},
                   0,
                   "lctcrotecccccccc"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

// Later candidates are letters the glyph could well be: one scored far worse
// than the first is not tried, nor is a digit.
TEST(Lexicon, LaterCandidatesWithinTheDoubtMarginOnly) {
    struct Case {
        int third;
        int16_t thirdScore;
        const char* after;
    };
    const Case cases[] = {
        {'l', kSecondScore + 1, "sold"},
        {'l', 2 * (kFirstScore + 100), "sotd"},
        {'1', kSecondScore + 1, "sotd"},
    };
    for (const Case& c : cases) {
        StateOwner st;
        LatinWord* w = NewWord("sotd");
        AddAlternative(w, 2, 'i', c.third);
        GlyphAt(w, 2)->scores[2] = c.thirdScore;
        DictionaryLookup(w, nullptr, 1, st.s);
        EXPECT_EQ(Reading(w), c.after) << static_cast<char>(c.third) << " " << c.thirdScore;
        FreeLatinWords(w);
    }
}

// An 'i' takes its twin 'l' only when the classifier scores the two close.
TEST(Lexicon, ITakesLOnlyScoredClose) {
    const struct {
        int16_t lScore;
        const char* after;
    } cases[] = {{kFirstScore + 20, "sales"}, {kFirstScore + 40, "saies"}};
    for (const auto& c : cases) {
        StateOwner st;
        LatinWord* w = NewWord("saies");
        AddAlternative(w, 2, 'l');
        GlyphAt(w, 2)->scores[1] = c.lScore;
        DictionaryLookup(w, nullptr, 1, st.s);
        EXPECT_EQ(Reading(w), c.after) << c.lScore;
        FreeLatinWords(w);
    }
}

// Any letter whose second candidate, another letter, scores close to it is
// doubtful, whatever the pair; one scored well apart is not, nor one in a
// reading that opens with a mark (a shattered word).
TEST(Lexicon, AnyLetterTakesASecondLetterScoredClose) {
    const struct {
        const char* reading;
        int at, second;
        int16_t secondScore;
        const char* after;
    } cases[] = {
        {"QST", 0, 'G', kFirstScore + 20, "GST"},     {"QST", 0, 'G', kFirstScore + 40, "QST"},
        {"punp", 2, 'm', kFirstScore + 10, "pump"},   {"punp", 2, '3', kFirstScore + 10, "punp"},
        {"#punp", 3, 'm', kFirstScore + 10, "#punp"},
    };
    for (const auto& c : cases) {
        StateOwner st;
        LatinWord* w = NewWord(c.reading);
        AddAlternative(w, c.at, c.second);
        GlyphAt(w, c.at)->scores[1] = c.secondScore;
        DictionaryLookup(w, nullptr, 1, st.s);
        EXPECT_EQ(Reading(w), c.after) << c.reading << " " << c.secondScore;
        FreeLatinWords(w);
    }
}

TEST(Lexicon, TooLongOrShortWordsNotLookedUp) {
    StateOwner st;
    LatinWord* w = NewWord("abcdefghijklmnopqrstu");  // 21 glyphs
    EXPECT_EQ(DictionaryLookup(w, nullptr, 1, st.s), 0);
    FreeLatinWords(w);
}

// The lexicon pass over one region of lines built from text (words
// space-separated), each line kLineStep below the one before; frees the lines.
constexpr int kLineStep = 40;

struct LexiconPass {
    StateOwner st;
    LatinRegion region{};

    explicit LexiconPass(const std::vector<std::string>& lines) {
        LatinLine** tail = &region.lines;
        for (const std::string& text : lines) {
            *tail = NewLine(text, kGlyphTop + kLineStep * region.lineCount++);
            tail = &(*tail)->next;
        }
    }
    ~LexiconPass() { FreeLatinLines(region.lines); }
    LexiconPass(const LexiconPass&) = delete;
    LexiconPass& operator=(const LexiconPass&) = delete;

    int Apply() { return ApplyLexicon(&region, st.s); }
    LatinLine* line(int i) const {
        LatinLine* l = region.lines;
        while (i-- > 0) l = l->next;
        return l;
    }
};

// "modern" read r n o d e r n with the first r and n level: merged into m.
TEST(Lexicon, RnMergedIntoM) {
    LexiconPass pass({"rnodern"});
    LatinWord* w = pass.line(0)->words;
    const int nRight = GlyphAt(w, 1)->right;
    GlyphAt(w, 1)->bottom = kGlyphBottom + 2;
    EXPECT_EQ(pass.Apply(), 0);
    EXPECT_EQ(Reading(w), "modern");
    EXPECT_EQ(w->glyphCount, 6);
    EXPECT_TRUE(w->flags & kWordInLexicon);
    const LatinGlyph* m = GlyphAt(w, 0);
    EXPECT_EQ(m->count, 1);
    EXPECT_EQ(m->right, nRight);
    EXPECT_EQ(m->bottom, kGlyphBottom + 2);
}

// The reading of the line's first word after the lexicon lookup; frees the
// line.
std::string LookedUp(LatinLine* line) {
    StateOwner st;
    LatinRegion region{1, line, 0, 0, 0, 0, nullptr};
    ApplyLexicon(&region, st.s);
    const std::string read = Reading(line->words);
    FreeLatinLines(line);
    return read;
}

// The pieces of a worn letter read as letters one by one: a 'd''s bowl as 'c'
// beside its taller stem, an 'n''s stems as two dotless 'i's, a 'U''s first
// stem beside a 'J' at one top, an 'm''s first stem with its arch's stub as
// 't' beside an 'n' at one top. The whole is taken where the word then is
// one; a "cl" of one height is no 'd', a dotted 'i' no piece, a 'J' standing
// taller than the stem no bowl, a 't' rising above the 'n' a 't', and a word
// whose lookup gave up on its tail proves nothing.
TEST(Lexicon, WornLetterPiecesMergedWhereTheWordIsFound) {
    struct Case {
        const char* reading;
        int raised;  // this glyph stands 8 rows taller (-1 none)
        int dotted;  // this glyph has a dot over it (-1 none)
        const char* after;
    } const cases[] = {
        {"foldecl", 6, -1, "folded"},        {"foldecl", -1, -1, "foldecl"},
        {"printeci", 7, -1, "printed"},      {"cautioiis", -1, -1, "cautions"},
        {"cautioiis", -1, 6, "cautioiis"},   {"close-xqzv", 1, -1, "close-xqzv"},
        {"SIJMMARY", -1, -1, "SUMMARY"},     {"SIJMMARY", 2, -1, "SIJMMARY"},
        {"tnaterials", -1, -1, "materials"}, {"tnaterials", 0, -1, "tnaterials"},
        {"sotne", -1, -1, "some"},
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.reading);
        LatinWord* w = line->words;
        if (c.raised >= 0) GlyphAt(w, c.raised)->top = kGlyphTop - 8;
        if (c.dotted >= 0) GlyphAt(w, c.dotted)->flags |= 6u << 16;
        EXPECT_EQ(LookedUp(line), c.after) << c.reading;
    }
}

// The lookup folds case; a confirmed word that starts small reads small the
// capitals after it that only differ from their small letter by size.
TEST(Lexicon, ConfirmedWordReadsLookAlikeCapitalsSmall) {
    struct Case {
        const char* reading;
        const char* after;
    } const cases[] = {
        {"itS", "its"},     {"cOncert", "concert"},
        {"'sWim", "'swim"}, {"Its", "Its"},  // a capital first letter stays
        {"ItS", "ItS"},                      // so do the capitals after it
        {"thE", "thE"},                      // E and e differ in shape
        {"xqS", "xqS"},                      // not a word: nothing confirmed
    };
    for (const Case& c : cases) EXPECT_EQ(LookedUp(NewLine(c.reading)), c.after) << c.reading;
}

// A first capital whose small form has its shape, standing no taller than the
// word's x-height letters, was taken for the lookup's sake and reads small;
// one standing taller is a capital.
TEST(Lexicon, ConfirmedWordReadsFirstCapitalAtXHeightSmall) {
    struct Case {
        const char* reading;
        int capitalTop;  // the other letters stand on rows 10..30
        const char* after;
    } const cases[] = {
        {"Came", 10, "came"},
        {"Came", 9, "came"},  // a row of blur
        {"Came", 2, "Came"},
        {"Ease", 10, "Ease"},  // E and e differ in shape
    };
    for (const Case& c : cases) {
        LatinLine* line = NewLine(c.reading);
        line->words->glyphs->top = static_cast<int16_t>(c.capitalTop);
        EXPECT_EQ(LookedUp(line), c.after) << c.reading << " " << c.capitalTop;
    }
}

// The same pair with the n standing well above the r is not a merge.
TEST(Lexicon, RnOfDifferentTopsNotMerged) {
    LexiconPass pass({"rnodern"});
    LatinWord* w = pass.line(0)->words;
    GlyphAt(w, 1)->top = kGlyphTop - 8;
    GlyphAt(w, 6)->top = kGlyphTop - 8;
    pass.Apply();
    EXPECT_EQ(Reading(w), "rnodern");
    EXPECT_EQ(w->glyphCount, 7);
}

// A 't' beside an 'h' read as 'n' stands at one top with it, above the
// word's small letters: no worn 'm' ("thinking" read "tninking" is no
// "minking").
TEST(Lexicon, TnAboveTheSmallLettersNotMerged) {
    for (const bool tall : {false, true}) {
        LatinLine* line = NewLine("tninking");
        LatinWord* w = line->words;
        if (tall) GlyphAt(w, 0)->top = GlyphAt(w, 1)->top = kGlyphTop - 8;
        const std::string read = LookedUp(line);
        EXPECT_EQ(read == "minking", !tall) << read;
    }
}

// The line's words mended where the passes meet them: in the lexicon lookup,
// or on the readings the re-recognition pass leaves.
void MendWords(LatinLine* line, bool lookup) {
    StateOwner st;
    LatinRegion region{1, line, 0, 0, 0, 0, nullptr};
    if (lookup)
        ApplyLexicon(&region, st.s);
    else
        TakeBrokenStrokeWords(&region, st.s->engine.lexicon);
}

struct MendCase {
    const char* reading;
    const char* after;
};

// Each case's word comes out of either pass as `after`.
void ExpectMendedByEitherPass(const std::vector<MendCase>& cases) {
    for (const MendCase& c : cases) {
        for (const bool lookup : {true, false}) {
            LatinLine* line = NewLine(c.reading);
            MendWords(line, lookup);
            EXPECT_EQ(Reading(line->words), c.after) << c.reading << " " << lookup;
            FreeLatinLines(line);
        }
    }
}

// A 'y' whose tail broke off reads 'v': a word that is none takes the 'y'
// where one 'v' makes a word the lexicon holds; a word as read, one only by
// its stem, or one after a mark that may be a piece of a 'w' keeps its
// reading.
TEST(Lexicon, TaillessYTakenWhereItMakesAWord) {
    ExpectMendedByEitherPass({
        {"vou", "you"},
        {"survev", "survey"},
        {"everv", "every"},
        {"very", "very"},  // a word as read
        {"xqvz", "xqvz"},  // none either way
    });
}

// A 'fi' ligature whose dot ran into the f's hook reads 'f': a word that is
// none takes an 'i' after the 'f' where that makes a word, the two letters
// sharing the glyph's box; a word as read, a capital 'F' and a word no 'i'
// mends keep their reading.
TEST(Lexicon, MergedFiTakenWhereItMakesAWord) {
    const MendCase cases[] = {
        {"fgure", "figure"}, {"frst.", "first."}, {"ffth", "fifth"},
        {"fish", "fish"},    {"Frst", "Frst"},    {"fxq", "fxq"},
    };
    for (const MendCase& c : cases) {
        for (const bool lookup : {true, false}) {
            LatinLine* line = NewLine(c.reading);
            const LatinGlyph f = *line->words->glyphs;
            MendWords(line, lookup);
            const std::string read = Reading(line->words);
            EXPECT_EQ(read, c.after) << c.reading << " " << lookup;
            EXPECT_EQ(line->words->glyphCount, static_cast<int>(read.size())) << c.reading;
            if (read != c.reading && read[1] == 'i') {
                const LatinGlyph* g = line->words->glyphs;
                EXPECT_EQ(g->left, f.left);
                EXPECT_EQ(g->next->left, g->right + 1);
                EXPECT_EQ(g->next->right, f.right);
            }
            FreeLatinLines(line);
        }
    }
}

// An r run into the m after it reads "nn": a word that is none takes "rm"
// where that makes a word; a word as read, a name and one no pair mends keep
// their reading.
TEST(Lexicon, RmTakenForNnWhereItMakesAWord) {
    ExpectMendedByEitherPass({
        {"infonnation", "information"},
        {"refonning,", "reforming,"},
        {"fonns.", "forms."},
        {"inn", "inn"},
        {"xnnq", "xnnq"},
        {"Ann", "Ann"},
    });
}

// A serif 'T' or 'F' whose arm broke reads as an 'I' and a quote: the word
// takes the capital that makes it one. "I'll" and "I've" make none, and a
// word either capital makes, or one after a capital, stays as read.
TEST(Lexicon, BrokenArmCapitalTakenWhereItMakesAWord) {
    struct Case {
        const char* reading;
        const char* after;
    } const cases[] = {
        {"I'he", "The"},  {"I'amilies", "Families"}, {"'I'he", "'The"}, {"I'he.", "The."},
        {"I'll", "I'll"}, {"I've", "I've"},          {"I'xq", "I'xq"},  {"I'Ie", "I'Ie"},
    };
    for (const Case& c : cases) {
        StateOwner st;
        LatinLine* line = NewLine(c.reading);
        LatinRegion region{1, line, 0, 0, 0, 0, nullptr};
        // The lookup may pass the word on its tail after the quote.
        ApplyLexicon(&region, st.s);
        TakeBrokenStrokeWords(&region, st.s->engine.lexicon);
        EXPECT_EQ(Reading(line->words), c.after) << c.reading;
        FreeLatinLines(line);
    }
}

// A 'b' cut by a split path into its stem and its bowl reads "lo"; the pair
// goes back together when the lexicon knows the word then, and only when the
// two were cut apart and the bowl stands lower on the same base line.
TEST(Lexicon, StemAndBowlCutApartMergedIntoB) {
    struct Case {
        const char* name;
        bool cutApart;
        int bowlTop, bowlBottom;
        const char* want;
    };
    const Case cases[] = {
        {"cut apart, bowl at x height", true, kGlyphTop + 7, kGlyphBottom, "been"},
        {"separate glyphs", false, kGlyphTop + 7, kGlyphBottom, "loeen"},
        {"bowl as tall as the stem", true, kGlyphTop, kGlyphBottom, "loeen"},
        {"bowl below the base line", true, kGlyphTop + 12, kGlyphBottom + 8, "loeen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LexiconPass pass({"loeen"});
        LatinWord* w = pass.line(0)->words;
        LatinGlyph* stem = GlyphAt(w, 0);
        LatinGlyph* bowl = GlyphAt(w, 1);
        for (int i = 2; i < 5; ++i) GlyphAt(w, i)->top = static_cast<int16_t>(kGlyphTop + 7);
        bowl->top = static_cast<int16_t>(c.bowlTop);
        bowl->bottom = static_cast<int16_t>(c.bowlBottom);
        if (c.cutApart) {
            stem->flags |= kGlyphTouchRight;
            bowl->flags |= kGlyphTouchLeft;
        }
        const int bowlRight = bowl->right;
        pass.Apply();
        EXPECT_EQ(Reading(w), c.want);
        if (std::string(c.want) == "been") {
            EXPECT_EQ(w->glyphCount, 4);
            EXPECT_EQ(GlyphAt(w, 0)->right, bowlRight);
            EXPECT_TRUE(w->flags & kWordInLexicon);
        }
    }
}

TEST(Lexicon, MReadAsRn) {
    LexiconPass pass({"the bumt xmmq house"});
    pass.Apply();
    LatinWord* burnt = WordAt(pass.line(0), 1);
    EXPECT_EQ(Reading(burnt), "burnt");
    EXPECT_EQ(burnt->glyphCount, 5);
    EXPECT_EQ(GlyphAt(burnt, 3)->count, 1);
    EXPECT_TRUE(burnt->flags & kWordInLexicon);
    LatinWord* other = WordAt(pass.line(0), 2);
    EXPECT_EQ(Reading(other), "xmmq");
    EXPECT_EQ(other->glyphCount, 4);
    EXPECT_FALSE(other->flags & kWordInLexicon);
}

// Three glyphs are enough for the split: the r and n of "worn" touch on
// tight settings and read as one m.
TEST(Lexicon, ThreeGlyphWordReadsItsMAsRn) {
    LexiconPass pass({"repair wom covers and arm xmq house"});
    pass.Apply();
    struct Case {
        int word;
        const char* reading;
        int glyphs;
        bool found;
    };
    const Case cases[] = {{1, "worn", 4, true}, {4, "arm", 3, true}, {5, "xmq", 3, false}};
    for (const Case& c : cases) {
        LatinWord* w = WordAt(pass.line(0), c.word);
        EXPECT_EQ(Reading(w), c.reading);
        EXPECT_EQ(w->glyphCount, c.glyphs) << c.reading;
        EXPECT_EQ((w->flags & kWordInLexicon) != 0, c.found) << c.reading;
    }
}

// A glyph the recogniser could not read (score 400) carries a guessed code;
// its scored letter candidates are tried before the word is taken as read.
TEST(Lexicon, UnreadGlyphTakesTheCandidateThatMakesAWord) {
    struct Case {
        const char* name;
        const char* reading;
        int at;                  // the unread glyph
        const char* candidates;  // its later codes, in score order
        int firstScore;
        bool small;  // the glyph a speck, not a letter's height
        const char* after;
    };
    const Case cases[] = {
        // "wilt" is a word too, but its 't' is the guess, no candidate.
        {"GuessMakesAnotherWord", "wilt", 3, "fli}I", kUnreadScore, false, "will"},
        {"GuessIsAMark", "wi}l", 2, "Itfil", kUnreadScore, false, "will"},
        {"GuessAmongTheCandidates", "wilt", 3, "ftl", kUnreadScore, false, "wilt"},
        {"ReadGlyphKeepsItsCode", "wilt", 3, "fli", 150, false, "wilt"},
        {"SpeckIsNoLetter", "axs", 1, "s", kUnreadScore, true, "axs"},
        {"NoCandidateMakesAWord", "qi}x", 2, "Itfl", kUnreadScore, false, "qi}x"},
    };
    for (const Case& c : cases) {
        LexiconPass pass({c.reading});
        LatinWord* w = pass.line(0)->words;
        LatinGlyph* g = GlyphAt(w, c.at);
        g->scores[0] = static_cast<int16_t>(c.firstScore);
        g->count = static_cast<int16_t>(1 + std::strlen(c.candidates));
        for (int i = 1; i < g->count; ++i) {
            g->codes[i] = c.candidates[i - 1];
            g->scores[i] = static_cast<int16_t>(200 + 10 * i);
        }
        if (c.small) g->top = static_cast<int16_t>(kGlyphBottom - 4);
        pass.Apply();
        EXPECT_EQ(Reading(w), c.after) << c.name;
        if (std::strcmp(c.reading, c.after) != 0) {
            EXPECT_TRUE(w->flags & kWordInLexicon) << c.name;
            // The guess goes where the chosen candidate stood.
            const auto chosen = std::strchr(c.candidates, c.after[c.at]) - c.candidates;
            EXPECT_EQ(g->codes[1 + chosen] & 0xff, c.reading[c.at]) << c.name;
        }
    }
}

// Several unread glyphs are varied together: the word of least total score
// wins, a kept guess counting as unread, so one glyph's candidate does not
// settle the word while another still holds its guess.
TEST(Lexicon, UnreadGlyphsTakeTheirCandidatesTogether) {
    struct Unread {
        int at;
        const char* candidates;  // in score order, from 210 by 10
    };
    struct Case {
        const char* name;
        const char* reading;
        Unread unread[2];
        const char* after;
    };
    const Case cases[] = {
        // "felt" takes one bar's candidate and keeps the other's guess.
        {"BothBarsTakeCandidates", "fett", {{2, "ifIl"}, {3, "ifl}I"}}, "fell"},
        // "lilt" comes first in score order, but keeps the guess of its 't'.
        {"LeastTotalScore", "}ilt", {{0, "lt"}, {3, "fl"}}, "till"},
        {"GuessKeptWhenNoCandidateFits", "wi}t", {{2, "Itfil"}, {3, "fI"}}, "wilt"},
        {"NoCombinationMakesAWord", "qi}x", {{2, "Itfl"}, {3, "fl"}}, "qi}x"},
    };
    for (const Case& c : cases) {
        LexiconPass pass({c.reading});
        LatinWord* w = pass.line(0)->words;
        for (const Unread& u : c.unread) {
            LatinGlyph* g = GlyphAt(w, u.at);
            g->scores[0] = kUnreadScore;
            g->count = static_cast<int16_t>(1 + std::strlen(u.candidates));
            for (int i = 1; i < g->count; ++i) {
                g->codes[i] = u.candidates[i - 1];
                g->scores[i] = static_cast<int16_t>(200 + 10 * i);
            }
        }
        pass.Apply();
        EXPECT_EQ(Reading(w), c.after) << c.name;
        EXPECT_EQ((w->flags & kWordInLexicon) != 0, std::strcmp(c.reading, c.after) != 0) << c.name;
        for (const Unread& u : c.unread) {
            if (c.after[u.at] == c.reading[u.at]) continue;
            const LatinGlyph* g = GlyphAt(w, u.at);
            // The guess goes where the chosen candidate stood.
            const auto chosen = std::strchr(u.candidates, c.after[u.at]) - u.candidates;
            EXPECT_EQ(g->codes[1 + chosen] & 0xff, c.reading[u.at]) << c.name;
        }
    }
}

// The part after an inner apostrophe is looked up as a word of its own (the
// scan of the whole word stops at the apostrophe).
TEST(Lexicon, PartAfterAnInnerApostropheLookedUp) {
    struct Case {
        const char* name;
        const char* reading;
        int doubtful;  // the glyph given the candidates I and l, -1 none
        const char* after;
        bool found;
    };
    const Case cases[] = {
        {"SecondOrLaterCandidate", "o'ctock", 3, "o'clock", true},
        {"AsRead", "o'clock", -1, "o'clock", true},
        {"PartNoWord", "o'xqzt", 3, "o'xqzt", false},
        {"ShortEndingNotLookedUp", "xq'tt", 3, "xq'tt", false},
        {"DigitBefore", "o7'ctock", 4, "o7'ctock", false},
    };
    for (const Case& c : cases) {
        LexiconPass pass({c.reading});
        LatinWord* w = pass.line(0)->words;
        if (c.doubtful >= 0) AddAlternative(w, c.doubtful, 'I', 'l');
        pass.Apply();
        EXPECT_EQ(Reading(w), c.after) << c.name;
        EXPECT_EQ((w->flags & kWordInLexicon) != 0, c.found) << c.name;
    }
}

// A mark between two letters goes when the letters without it make a word of
// three letters or more, even where those before it make one ("sol"); the
// apostrophes of contractions and words of several marks stay.
TEST(Lexicon, MarkInsideAWordDropped) {
    const struct {
        const char* reading;
        const char* after;
    } cases[] = {
        {"S'old", "Sold"},       {"sol.d", "sold"},      {"pl.ease", "please"}, {"blac:k", "black"},
        {"(ho,use.", "(house."}, {"F'AX", "FAX"},        {"can't", "can't"},    {"we'll", "we'll"},
        {"a.m", "a.m"},          {"ho.u.se", "ho.u.se"}, {"xq.zt", "xq.zt"},
    };
    for (const auto& c : cases) {
        LexiconPass pass({c.reading});
        LatinWord* w = pass.line(0)->words;
        pass.Apply();
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::strlen(c.after))) << c.reading;
        const bool changed = std::strcmp(c.reading, c.after) != 0;
        EXPECT_TRUE(!changed || (w->flags & kWordInLexicon)) << c.reading;
    }
    // A letter the recogniser could not read leaves the word to later passes.
    LexiconPass pass({"S'old"});
    LatinWord* w = pass.line(0)->words;
    GlyphAt(w, 3)->scores[0] = 400;
    pass.Apply();
    EXPECT_EQ(Reading(w), "S'old");
}

// A glyph that is two letters run together is cut in two when the word then
// reads as a lexicon word: an 'H' in pieces after a small letter is a blurred
// "ll"; a 'd' about as wide as it is tall is a round letter touching an 'l';
// a 'y' a quarter wider than the word's small letters has an 'r' run into it.
TEST(Lexicon, GlyphOfTwoRunTogetherLettersCutInTwo) {
    struct Case {
        const char* name;
        const char* reading;
        int at;       // the glyph that may be two letters
        bool pieces;  // its ink in separate pieces
        int width;    // its width (the glyph height is 21)
        const char* after;
    };
    const Case cases[] = {
        {"BlurredLl", "feH", 2, true, kGlyphWidth, "fell"},
        {"OneInkPiece", "feH", 2, false, kGlyphWidth, "feH"},
        {"AfterACapital", "FEH", 2, true, kGlyphWidth, "FEH"},
        {"NoWordWithLl", "qeH", 2, true, kGlyphWidth, "qeH"},
        {"WideDIsAl", "Totd", 3, false, 20, "Total"},
        {"WideDIsOl", "sdd", 1, false, 20, "sold"},
        {"WideDFirst", "dfactory", 0, false, 20, "olfactory"},
        {"DOfItsOwnWidth", "Totd", 3, false, 14, "Totd"},
        {"NoWordWithAPair", "qxd", 2, false, 20, "qxd"},
        {"TwoPairsMakeWords", "wdl", 1, false, 20, "wdl"},
        {"WideYIsRy", "Summay", 5, false, 14, "Summary"},
        {"YOfItsOwnWidth", "Summay", 5, false, 12, "Summay"},
    };
    for (const Case& c : cases) {
        LexiconPass pass({c.reading});
        LatinWord* w = pass.line(0)->words;
        LatinGlyph* g = GlyphAt(w, c.at);
        g->right = static_cast<int16_t>(g->left + c.width - 1);
        const int left = g->left, right = g->right;
        if (c.pieces) g->flags |= kGlyphUnexplainedInk;
        pass.Apply();
        EXPECT_EQ(Reading(w), c.after) << c.name;
        EXPECT_EQ(w->glyphCount, static_cast<int>(std::strlen(c.after))) << c.name;
        if (std::strcmp(c.reading, c.after) == 0) continue;
        EXPECT_TRUE(w->flags & kWordInLexicon) << c.name;
        // The two letters share the glyph's box, side by side.
        g = GlyphAt(w, c.at);
        const LatinGlyph* second = GlyphAt(w, c.at + 1);
        EXPECT_EQ(g->left, left) << c.name;
        EXPECT_EQ(second->right, right) << c.name;
        EXPECT_EQ(second->left, g->right + 1) << c.name;
        EXPECT_LT(g->left, g->right) << c.name;
    }
}

// A stroke read with some doubt (or a narrow glyph not read at all) may be
// another one-stroke letter when that, and nothing else, makes a lexicon
// word: an 'l' or 'f' reaching the top of the capitals and ascenders, a 't'
// cut short below it. Sure readings,
// strokes touching a neighbour or standing beside another stroke, numbers
// and words two changes make in two ways stay as read.
TEST(Lexicon, StrokeTakesTheTwinThatMakesAWord) {
    struct Stroke {
        int at, score, top;
    };
    struct Case {
        const char* name;
        const char* reading;
        Stroke strokes[2];
        const char* after;
        int touching;  // this glyph touches the next one (-1 none)
    };
    constexpr int kLevel = kGlyphTop, kShort = kGlyphTop + 4, kStub = kGlyphTop + 10;
    const Case cases[] = {
        {"BarLostStemShort", "Qly", {{1, 80, kShort}}, "Qty", -1},
        {"LevelStemIsNoT", "Qly", {{1, 80, kLevel}}, "Qly", -1},
        {"StubTooShortForT", "Qly", {{1, 80, kStub}}, "Qly", -1},
        {"HookLost", "Ol", {{1, 80, kLevel}}, "Of", -1},
        {"SureReadingKept", "Ol", {{1, 40, kLevel}}, "Ol", -1},
        {"CapitalAmongCapitals", "IOTAL", {{0, 99, kShort}}, "TOTAL", -1},
        {"DotlessL", "Totai", {{4, 80, kLevel}}, "Total", -1},
        {"TwoStrokesChanged", "IOTAi", {{0, 80, kShort}, {4, 80, kLevel}}, "TOTAL", -1},
        {"FigureOneInAWord", "Tota1", {{4, 80, kLevel}}, "Total", -1},
        {"NumberKept", "Tota12", {{4, 80, kLevel}}, "Tota12", -1},
        {"PoorTIsAnL", "tet", {{2, 150, kLevel}}, "tel", -1},
        {"FairTKept", "tet", {{2, 90, kLevel}}, "tet", -1},
        {"PoorTIsNoF", "ot", {{1, 150, kLevel}}, "ot", -1},
        {"LineOrFine", "]ine", {{0, 80, kLevel}}, "]ine", -1},
        {"PieceOfALetter", "Ol", {{1, 80, kLevel}}, "Ol", 0},
        {"StrokesSideBySide", "TIIE", {{1, 80, kLevel}, {2, 80, kLevel}}, "TIIE", -1},
        // A narrow glyph the recogniser could not read, as tall as the capitals.
        {"UnreadStroke", "VEH~CLE", {{3, 400, kLevel}}, "VEHICLE", -1},
        {"UnreadStrokeCutShortIsNoT", "Q~y", {{1, 400, kShort}}, "Q~y", -1},
    };
    for (const Case& c : cases) {
        LexiconPass pass({c.reading});
        LatinWord* w = pass.line(0)->words;
        for (const Stroke& st : c.strokes) {
            if (st.score == 0) continue;
            LatinGlyph* g = GlyphAt(w, st.at);
            g->scores[0] = static_cast<int16_t>(st.score);
            g->top = static_cast<int16_t>(st.top);
        }
        if (c.touching >= 0) GlyphAt(w, c.touching + 1)->left = GlyphAt(w, c.touching)->right;
        pass.Apply();
        EXPECT_EQ(Reading(w), c.after) << c.name;
        if (std::strcmp(c.reading, c.after) == 0) continue;
        EXPECT_TRUE(w->flags & kWordInLexicon) << c.name;
        // The stroke as read stays as the next reading.
        for (const Stroke& st : c.strokes) {
            const LatinGlyph* g = GlyphAt(w, st.at);
            if (st.score == 0 || Code(g) == c.reading[st.at]) continue;
            EXPECT_EQ(g->codes[1] & 0xff, c.reading[st.at]) << c.name;
        }
    }
}

// Short words at the ends of lines are looked up like the others, except the
// rest of a word divided at the end of the line before.
TEST(Lexicon, ShortWordsAtLineEndsLookedUpUnlessDivided) {
    LexiconPass pass({"tane by the tane", "tane and the infor-", "tane of it"});
    struct Case {
        int line;
        int word;
        const char* after;
    };
    const Case cases[] = {
        {0, 0, "lane"},  // the region's first line has no line before it
        {0, 3, "lane"},  // last word of a line
        {1, 0, "lane"},  // first word after a line without a hyphen
        {2, 0, "tane"},  // the rest of "infor-", not a word alone
    };
    for (const Case& c : cases) AddAlternative(WordAt(pass.line(c.line), c.word), 0, 'l');
    pass.Apply();
    for (const Case& c : cases) EXPECT_EQ(Reading(WordAt(pass.line(c.line), c.word)), c.after);
}

TEST(Lexicon, HyphenJoinFlagsBothWords) {
    LexiconPass pass({"the infor-", "mation is"});
    LatinWord* head = WordAt(pass.line(0), 1);
    LatinWord* tail = pass.line(1)->words;
    LatinGlyph* tailGlyphs = tail->glyphs;
    pass.Apply();
    EXPECT_TRUE(head->flags & kWordInLexicon);
    EXPECT_TRUE(tail->flags & kWordInLexicon);
    EXPECT_EQ(Reading(head), "infor-");
    EXPECT_EQ(head->glyphCount, 6);
    EXPECT_EQ(tail->glyphs, tailGlyphs);
    EXPECT_EQ(Reading(tail), "mation");
    EXPECT_EQ(tail->glyphCount, 6);
}

TEST(Lexicon, HyphenJoinTooLongIsUndone) {
    StateOwner st;
    LatinWord* head = NewWord("abcdefghijk-");
    LatinWord* tail = NewWord("abcdefghijk");
    EXPECT_EQ(DictionaryLookup(head, tail, 1, st.s), 0);
    EXPECT_EQ(head->glyphCount, 12);
    EXPECT_EQ(Reading(head), "abcdefghijk-");
    EXPECT_EQ(Reading(tail), "abcdefghijk");
    FreeLatinWords(head);
    FreeLatinWords(tail);
}

// Letters read beyond the good bound may take their nearest other letter
// reading, whatever their code, when that makes a lexicon word; the old first
// code goes where the taken reading stood.
TEST(Lexicon, PoorlyReadLettersTakeTheirNearestOtherLetter) {
    StateOwner st;
    struct Poor {
        int at, score;
        const char* readings;  // later codes
        int scores[2];
    };
    struct Case {
        const char* name;
        const char* reading;
        Poor poor[2];
        const char* after;
    };
    const Case cases[] = {
        // A blurred 'l' ranks 'J' and '1' first, a blurred 'v' ties with 'y'.
        {"DigitPassedOverForTheLetter",
         "tweJye",
         {{3, 101, "1l", {120, 139}}, {4, 161, "v", {161}}},
         "twelve"},
        {"GoodLetterKeepsItsCode",
         "tweJye",
         {{3, 100, "1l", {120, 139}}, {4, 161, "v", {161}}},
         "tweJye"},
        {"OtherLetterBeyondTheDoubtMargin",
         "tweJye",
         {{3, 101, "1l", {120, 139}}, {4, 161, "v", {530}}},
         "tweJye"},
        {"LeastTotalScoreAdult", "axult", {{0, 120, "e", {200}}, {1, 150, "d", {170}}}, "adult"},
        {"LeastTotalScoreExult", "axult", {{0, 120, "e", {130}}, {1, 150, "d", {250}}}, "exult"},
        // "hat" is a word, but two of three letters would come from the lexicon.
        {"MostLettersPoor", "hxq", {{1, 150, "a", {160}}, {2, 150, "t", {160}}}, "hxq"},
    };
    for (const Case& c : cases) {
        LatinWord* w = NewWord(c.reading);
        for (const Poor& p : c.poor) {
            LatinGlyph* g = GlyphAt(w, p.at);
            g->scores[0] = static_cast<int16_t>(p.score);
            g->count = static_cast<int16_t>(1 + std::strlen(p.readings));
            for (int i = 1; i < g->count; ++i) {
                g->codes[i] = p.readings[i - 1];
                g->scores[i] = static_cast<int16_t>(p.scores[i - 1]);
            }
        }
        const bool changed = std::strcmp(c.reading, c.after) != 0;
        EXPECT_EQ(TakeLettersOfPoorGlyphs(w, st.s->engine.lexicon), changed) << c.name;
        EXPECT_EQ(Reading(w), c.after) << c.name;
        for (const Poor& p : c.poor) {
            if (c.after[p.at] == c.reading[p.at]) continue;
            const auto taken = std::strchr(p.readings, c.after[p.at]) - p.readings;
            EXPECT_EQ(GlyphAt(w, p.at)->codes[1 + taken] & 0xff, c.reading[p.at]) << c.name;
        }
        FreeLatinWords(w);
    }
}

TEST(Lexicon, CheckWordInLexicon) {
    StateOwner st;
    struct Case {
        const char* reading;
        const char* gaps;
        int expected;
    };
    const Case cases[] = {
        {"house", "", 1},       // a word
        {"hoxqse", "", 0},      // none
        {"house,", "", 1},      // a word and its punctuation
        {"house-dog", "", 1},   // two words joined
        {"big-dog", "", 0},     // parts too short for the length
        {"house-", "", 0},      // nothing after the hyphen
        {"bigdog", "0003", 1},  // words apart
        {"bigdog", "", 0},      // run together without a gap
        {"x", "", 0},           // one letter
    };
    for (const Case& c : cases) {
        LatinWord* w = NewWord(c.reading, 0, c.gaps);
        EXPECT_EQ(CheckWordInLexicon(w, st.s), c.expected) << c.reading << " " << c.gaps;
        FreeLatinWords(w);
    }
}

}  // namespace

}  // namespace lexicon_test
