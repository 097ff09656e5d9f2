// A light 1-bit scan breaks the hairlines of a high-contrast face in every
// other letter, so one word holds several worn letters ("lecds", "m~)ruiug")
// and a rule that mends one letter finds no word. The lexicon is searched
// over every reading the worn pieces allow, fewest readings first; a word
// that only one reading of that count makes is the one printed.
#include "glyphcore_latin/words/worn_words.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "glyphcore_latin/words/common_words.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// What pieces of worn letters read as, and the letters. One glyph: an 'f'
// without its hook ('t', 'T', or with its bar gone 'l', '/', '1'), an 'e'
// without its bar or its ends ('c', 'o', 't'), a 'y' without its tail, a 'b'
// with its bowl open, an 'n' or 'u' whose arch or cup broke into the other,
// an 'r' whose ear broke ('i'), a 't' whose bar broke ('i', 'l'), an 'l'
// whose serifs broke ('t' or a bracket), an 'i' with a hooked foot ('j'), a
// round letter's bowl with stubs of its hairlines (the euro sign), the thick
// stroke of an 'x', 'v', 'w' or 'y' whose thin ones broke away (a backslash,
// an 's', or a capital 'A': "AA" or "ss" for a 'w'), a 'w' whose strokes
// joined at the foot ('u', 'n', 'v'), an 'l' whose serifs broke ('I'), an
// 'h' whose arch came loose at the foot ('b'), a 'c' whose terminal
// swelled into a bar ('e').
// Two glyphs of one letter: the pieces of an 'M', 'u', 'a', 'o', 'e', 'w',
// 'n', 'h' or 'm', an 'L' whose foot broke off ("l.", "t."), a 'b' or 'p'
// whose bowl came away from its stem ("lx"), a 'C' whose upper serif came
// loose as a bracket and a quote. Two glyphs of two letters: an 'r' whose
// ear ran into the next letter's loose bowl ("n)" for "ro", "n-" or "n'" for
// "re", "n-" for "rc"), an 'f' without its hook run into the 'o' after it
// ('h' for "fo"), an 'a' whose bowl came loose and whose stem ran into the
// 'n' after it (".m" or 'm' for "an"), an 'i' that lost its dot beside an
// 'n', 'l' or 'u' ('m' for "in", 'h' for "li", 'm' for "ui"), an "im" whose
// 'm' broke ("nn"), an 'e' worn to the left arc of its bowl run into the stem
// before it ('n' for "re", 'h' for "le", 'm' or, its arch broken too, "in" or
// "iu" for "ne"). No letter: a speck of a broken hairline read between two letters
// ("doc-umeut").
struct WornReading {
    const char* read;
    const char* letters;
};
constexpr WornReading kWornReadings[] = {
    {"t", "f"},     {"T", "f"},     {"l", "f"},    {"/", "f"},    {"1", "f"},     {"c", "e"},
    {"v", "y"},     {"h", "b"},     {"u", "n"},    {"n", "u"},    {"i", "r"},     {")", "l"},
    {"[", "l"},     {"]", "l"},     {"Nl", "M"},   {"ti", "u"},   {"ci", "a"},    {";i", "a"},
    {"~i", "a"},    {".i", "a"},    {"*i", "a"},   {"c)", "o"},   {",,", "o"},    {"~)", "o"},
    {"c'", "e"},    {"c-", "e"},    {"t-", "e"},   {"t'", "e"},   {"~'", "e"},    {"\\v", "w"},
    {"\\s", "w"},   {",v", "w"},    {"I.", "L"},   {"l.", "L"},   {"[.", "L"},    {"t.", "L"},
    {"[", "L"},     {"ii", "u"},    {"ii", "n"},   {"ri", "n"},   {"li", "h"},    {"iu", "m"},
    {"ui", "m"},    {"in", "m"},    {"ni", "m"},   {"i", "t"},    {"l", "t"},     {"t", "l"},
    {"j", "i"},     {"\x80", "e"},  {"\x80", "o"}, {"\x80", "c"}, {"\x80'", "e"}, {"\x80-", "e"},
    {"\x80)", "o"}, {"\x80i", "a"}, {"n)", "ro"},  {"n-", "re"},  {".m", "an"},   {"m", "an"},
    {"m", "in"},    {"m", "ni"},    {"h", "li"},   {"nn", "im"},  {"*m", "an"},   {",m", "an"},
    {"~m", "an"},   {"lx", "b"},    {"lx", "p"},   {";t", "a"},   {"c>", "o"},    {"('", "C"},
    {"c,", "o"},    {";.", "a"},    {"\\", "x"},   {"\\", "v"},   {"\\", "w"},    {"\\\\", "w"},
    {"\\,", "w"},   {"vs", "w"},    {"vv", "w"},   {"n'", "re"},  {"n-", "rc"},   {"h", "fo"},
    {"'i", "a"},    {",i", "a"},    {"t", "e"},    {"o", "e"},    {"-", ""},      {"'", ""},
    {".", ""},      {",", ""},      {"l:", "k"},   {"l;", "k"},   {":i", "a"},    {"n", "re"},
    {"h", "le"},    {"m", "ne"},    {"in", "ne"},  {"iu", "ne"},  {"AA", "w"},    {"A", "v"},
    {"A", "y"},     {"\\", "y"},    {"I", "l"},    {"ss", "w"},   {"s", "v"},     {"s", "y"},
    {"m", "ui"},    {"b", "h"},     {"n", "w"},    {"u", "w"},    {"v", "w"},     {"e", "c"},
    {"A", "x"}};
// What a glyph whose stems lack their letter's join reads as instead, and
// nothing else: an 'r' whose ear ran into a dotless 'i' at the top, or an
// 'n' (a 'u' needs its foot).
constexpr WornReading kOpenReadings[] = {{"u", "ri"}, {"u", "n"}};
// A glyph read 'n' of that shape may be the same two letters.
constexpr WornReading kArchedReading = {"n", "ri"};
// Glyphs of two letters read as one: an 'h' whose right stem stands clear
// of its left one, straight to its top, is a stem and a dotless 'i' ("hue":
// "line"); a 'd' far wider than its bowl, a round letter and a stem
// ("dearly": "clearly", "shed": "sheet"); an 'n' rising over the x band
// whose left stem stands over its right one, a 't' whose bar wore away and a
// dotless 'i' ("nonce": "notice"), whose right one so stands over its left,
// an 'r' whose ear ran into such a 't' ("repon": "report"); an 'm' whose last
// stem so stands over its middle one, an 'n' and such a 't' ("prim":
// "print"). An 'n''s stems stand upright: one falling left to right beside
// an upright one is the thick stroke of a 'v' whose thin one wore away,
// before a dotless 'i' ("renew": "review"), or of a 'v' or a 'y' that lost
// its tail too, after an 'r' whose ear ran into its top ("even": "every") or
// an 'i' whose serif did ("archne": "archive"). An 'm' whose first stem
// stands clear of the rest, straight on its foot, beside an arch that holds,
// is a dotless 'i' or an 'r' that lost its ear, and an 'n' ("Ime": "line").
constexpr WornReading kShoulderlessH[] = {{"h", "li"}};
constexpr WornReading kClearM[] = {{"m", "in"}, {"m", "rn"}};
constexpr WornReading kWideD[] = {{"d", "cl"}, {"d", "ol"}, {"d", "el"},
                                  {"d", "ct"}, {"d", "ot"}, {"d", "et"}};
// A 'd''s stem rises over the x band as far as any ascender; a glyph read
// 'd' that stops at the x line, where a taller glyph in its word shows the
// band, is an 'a' whose bowl lost its top: its thick lower side beside its
// stem.
constexpr WornReading kShortD[] = {{"d", "a"}};
// A worn 'a' keeps its bowl's thick lower side and its stem; cut wrongly
// from an 'l' before it, the 'l' and the bowl's side read as one glyph and
// the stem as an 'i' ("liter": "later"). Not from an 'L': its foot's beak
// stands where the bowl's side would.
constexpr WornReading kStemAndBowl[] = {{"li", "la"}};
// An 'i' read from one stem that runs unbroken to its top, over the x band
// (no dot stands apart), beside an 'n' of one stem, is an 'h' whose
// shoulder broke from its stem ("tine": "the").
constexpr WornReading kShoulderApart[] = {{"in", "h"}, {"In", "h"}};
constexpr WornReading kTBeforeI[] = {{"n", "ti"}};
constexpr WornReading kTAfterR[] = {{"n", "rt"}};
constexpr WornReading kTAfterN[] = {{"m", "nt"}};
constexpr WornReading kVBeforeI[] = {{"n", "vi"}};
constexpr WornReading kStrokeAfterR[] = {{"n", "ry"}, {"n", "rv"}, {"n", "iv"}};
// A 'w' keeps its two thick strokes, both falling left to right. A glyph read
// 'w' whose first stem stands upright before one falling is a dotless 'i'
// and a 'v' that lost its thin stroke ("archwe": "archive"); one whose stem
// falls before one upright is such a 'v' and an 'i', or an 'e' whose bar wore
// away, worn to the left arc of its bowl ("ewry": "every"). An 'e' as wide as
// two letters whose last stem falls holds that 'v' too ("eery": "every").
constexpr WornReading kStemBeforeStroke[] = {{"w", "iv"}};
constexpr WornReading kStrokeBeforeStem[] = {{"w", "ve"}, {"w", "vi"}};
constexpr WornReading kStrokeAfterE[] = {{"e", "ev"}};
// Two glyphs side by side, each one stroke falling left to right across the
// x band, whatever they were read as ("ashen": "when"): a 'w' worn to its
// thick strokes. Its `read` is empty: the two glyphs at the edit.
constexpr WornReading kFallingPair[] = {{"", "w"}};
// An 'h' whose stems stand apart, the left one carrying the stub of a bar
// across it where the right one tops out and standing straight on its foot,
// is an 'f' that lost its hook beside a dotless 'i' ("hies": "files"). No
// word holds "fii": an 'i' after it is an 'l' whose top broke off as a dot.
constexpr WornReading kBarredReadings[] = {{"hi", "fil"}, {"h", "fi"}};
// One stroke falling from the x line to the base line, read 's', is all a
// worn 'x', 'y' or 'v' keeps (an 's' keeps its spine, short of both lines);
// one falling from over the band at a word's start, beside a stem as tall,
// is an 'M' that kept its first diagonal and its last stem, read as an 'S',
// 's', 'x', 'X' or a backslash and a 't' or 'l'.
constexpr WornReading kStrokeReadings[] = {{"s", "x"}, {"s", "y"}, {"s", "v"}};
constexpr WornReading kStrokeCapitals[] = {{"St", "M"},  {"Sl", "M"}, {"st", "M"}, {"sl", "M"},
                                           {"xt", "M"},  {"xl", "M"}, {"Xt", "M"}, {"Xl", "M"},
                                           {"\\t", "M"}, {"\\l", "M"}};
// The capital's stroke rises over the x band by a quarter of it at least; the
// stem beside it stands within an eighth of the band of its top and foot (a
// 't' stops well short of a capital's height).
constexpr int kCapitalStrokeQuarters = 5, kStemBesideEighths = 1;
// A 'd' is about as wide as its word's x band is high, a quarter wider at
// the most; a round letter and a stem side by side are wider by the space
// between them and the stem.
constexpr int kWideDSixteenths = 21;
// The stems of an 'n' or 'm' meet their arches at one height, a serif a
// pixel over it at most; a 't' rises over the x band by a third of it in
// most faces, an eighth at the least.
constexpr int kTRiseEighths = 8;
// An 'm' is three stems at even pitch: two of them take two thirds of it.
constexpr int kTwoStemsOfThree = 2;
// Capitals worn into pieces, read only where a word starts: an 'M' whose
// diagonals broke from its stems ("I\I", "l\'I"), an 'H' whose bar wore to
// a hyphen, an 'F', 'P' or 'T' whose arm came loose as a quote ("I'"), a 'K'
// whose arms did ("I\", "I(", "I:") and an 'R' whose leg did ("P,", "I{").
constexpr WornReading kWornCapitals[] = {
    {"l\\I", "M"}, {"I\\I", "M"}, {"I\\'I", "M"}, {"l\\'I", "M"}, {"I'I", "M"},
    {"I-I", "H"},  {"I'", "F"},   {"I'", "P"},    {"I'", "T"},    {"I\\", "K"},
    {"I(", "K"},   {"I:", "K"},   {"P,", "R"},    {"I{", "R"},    {"J:", "R"}};
constexpr int kMaxWornReadings = 3;
// Readings per letter of the word at most: two in three.
constexpr int kReadingsNum = 2, kReadingsDen = 3;
constexpr size_t kMinWornLetters = 3;
// Two letters only from an 'f' that ends them or one letter's pieces, after
// a small letter ("o1", "ol" for "of", "tc)" for "to"; "tl" is no "fl", "C1"
// no "cf").
constexpr size_t kMinFLetters = 2;
// Three glyphs make too many words: there a glyph reads as another letter
// only for an 'f' ("of", "off", "for" are most of them) or an 'e' ("the";
// an arc run into a stem: "wen" for "were", never "lea" from "ha"), and the
// pieces of one letter are read as it.
constexpr size_t kMinLooseLetters = 4;
constexpr size_t kMaxWornLetters = 24;
constexpr size_t kContractionTail = 2;
// A known word read as worn into a common one has at most this many letters.
constexpr size_t kMaxRareLetters = 3;
// Readings of one word tried at most; past it nothing is taken.
constexpr int kMaxWornLookups = 4096;
// Letters tried for a word's unread runs at most.
constexpr int kMaxFillSteps = 1 << 14;
// A glyph read as another letter lies within this many times its nearest
// prototype's distance of that letter's: the worn shape is far from every
// clean one, so the margin is wider than for a clean letter misread.
constexpr int kWornMarginNum = 5, kWornMarginDen = 1;

bool LettersOnly(const char* s) {
    for (; *s != 0; ++s)
        if (!IsLetter(static_cast<uint8_t>(*s))) return false;
    return true;
}

// A region is worn when this many of its words hold such a mark, and at
// least one word in kWornWordsPer: a long column of lightly worn print
// breaks most of its letters into pieces that still read as letters.
constexpr int kMinWornWords = 2;
constexpr int kWornWordsPer = 100;

bool HoldsWornMark(LatinWord* w) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    for (size_t i = 1; i + 1 < gs.size(); ++i)
        if (CodeIn(Code(gs[i]), kWornPieceMarks) && IsLetter(Code(gs[i - 1])) &&
            IsLetter(Code(gs[i + 1])))
            return true;
    return false;
}

int UpperLetter(int c) { return IsSmallLetter(c) ? c - ('a' - 'A') : c; }

// Whether a glyph's candidates after its first hold the letters (one letter).
bool HoldsCandidate(const LatinGlyph* g, const char* letters) {
    if (std::strlen(letters) != 1) return false;
    for (int i = 1; i < g->count; ++i)
        if (LowerLetter(g->codes[i] & 0xff) == LowerLetter(static_cast<uint8_t>(letters[0])))
            return true;
    return false;
}

struct WornEdit {
    size_t at;  // the first glyph read
    const WornReading* reading;
    size_t glyphs;     // read as the letters
    std::string fill;  // the letters of an unread run (kUnreadRun)
};

// The glyphs a reading reads.
size_t ReadGlyphs(const WornReading& r) { return r.read[0] == 0 ? 2 : std::strlen(r.read); }

// What a glyph of two letters read as one is read as instead (empty: none).
using SplitReadings = std::span<const WornReading>;

// A run of letters worn into loose strokes that the classifier left as one
// unread glyph ("~day" for "today"). Its letters show in its stems: a row a
// third of the way up the x band crosses each letter's thick strokes (a worn
// face's hairlines break), and only an ascender's stem or a 't''s rises over
// the band. Letters with descenders are left out: their tails move the row.
constexpr WornReading kUnreadRun = {"~", ""};
struct UnreadLetter {
    char letter;
    int stems;
    int tallStem;  // the stem rising over the x band, -1 for none
    int width;     // in tenths of the x band, with its share of the spacing
};
constexpr UnreadLetter kUnreadLetters[] = {
    {'a', 2, -1, 9},  {'b', 2, 0, 10},  {'c', 1, -1, 8},  {'d', 2, 1, 10},  {'e', 1, -1, 8},
    {'f', 1, 0, 6},   {'h', 2, 0, 10},  {'i', 1, -1, 5},  {'k', 2, 0, 10},  {'l', 1, 0, 5},
    {'m', 3, -1, 15}, {'n', 2, -1, 10}, {'o', 2, -1, 10}, {'r', 1, -1, 7},  {'s', 1, -1, 7},
    {'t', 1, 0, 6},   {'u', 2, -1, 10}, {'v', 1, -1, 10}, {'w', 2, -1, 14}, {'x', 1, -1, 10},
    {'z', 1, -1, 8}};
// Of the words an unread run makes by equally few readings, the one whose
// letters, cut from the run by their widths, lie nearest their prototypes
// (in hundredths of the nearest prototype's distance, on the mean), by this
// share of the next word's distance at most.
constexpr int kFillMarginNum = 9, kFillMarginDen = 10;
constexpr int kFillHundredths = 100;
// A run holds two letters at least, and its word two more read.
constexpr size_t kMinRunLetters = 2;
constexpr size_t kMinRunWordGlyphs = 3;
// The letters' widths fill the run's within a third: wear thins the strokes
// at its ends, a speck may widen it.
constexpr int kWidthTenths = 10;
constexpr int kFillWidthNum = 3, kFillWidthDen = 4;

struct WornSearch {
    const std::string* codes;
    size_t first, end;
    bool wornRegion;
    // Outside a worn region a glyph may still read as a letter its own
    // candidates hold (the glyphs of the word, for their candidates).
    const std::vector<LatinGlyph*>* candidatesOf = nullptr;
    // Glyphs whose stems lack their join (empty: none): of a known word,
    // however short, only they are read otherwise.
    std::vector<bool> open;
    // Glyphs read 'n' joined at the top and not at the foot (empty: none
    // measured): an 'n' or an "ri", never a 'u'.
    std::vector<bool> arched;
    // Glyphs of two letters read as one, an 'h' whose right stem has no
    // shoulder or a 'd' too wide (empty: none), and what they read as: never
    // as they are; the other glyphs read as worn.
    std::vector<SplitReadings> split;
    // Glyphs that may be two letters read as one, and what they read as then
    // (empty: none).
    std::vector<SplitReadings> two;
    // Of those, the 'h's whose left stem carries a bar (empty: none).
    std::vector<bool> barred;
    // Glyphs no taller than the word's x band (empty: none measured).
    std::vector<bool> xHigh;
    // Per glyph, the stems of an unread run, each whether it rises over the
    // x band (empty: not one).
    std::vector<std::vector<bool>> unreadStems;
    bool commonOnly = false;  // only the commonest words are taken
    bool capitals = false;    // some glyph reads as a capital
    // The word read small where the lexicon knows it so (read with capitals
    // inside), else empty.
    std::string smallReading;
    const LatinLexicon* lexicon;
    const LatinLexicon* names = nullptr;  // words taken besides the lexicon's
    std::string text;
    std::vector<WornEdit> edits;
    int lookups = 0;
    int fillSteps = 0;  // letters tried for unread runs
    // The words read through unread runs by the fewest readings, with them.
    struct FillWord {
        std::string word;
        std::vector<WornEdit> edits;
    };
    std::vector<FillWord> fillWords;
    int plainWords = 0;               // words found by the fewest readings without an unread run
    int filled = 0;                   // unread runs read in the word so far
    int best = kMaxWornReadings + 1;  // fewest readings of a word found
    int words = 0;                    // distinct words found with that many
    std::string word;
    std::vector<WornEdit> taken;
    int common = 0;  // distinct commonest words found with that many
    std::string commonWord;
    std::vector<WornEdit> commonTaken;

    // Whether the letters before glyph `at` make a known word as read: an
    // apostrophe after one is a possessive's or a contraction's.
    bool KnownBefore(size_t at) const {
        std::string before;
        for (size_t k = first; k < at; ++k) {
            const int ch = static_cast<uint8_t>((*codes)[k]);
            if (!IsLetter(ch)) return false;
            before += static_cast<char>(LowerLetter(ch));
        }
        return !before.empty() &&
               LexiconLookup(before.data(), lexicon, static_cast<int>(before.size())) == 1;
    }

    bool XHigh(size_t at, size_t n) const {
        for (size_t k = at; k < at + n; ++k)
            if (k >= xHigh.size() || !xHigh[k]) return false;
        return true;
    }

    bool Allowed(size_t letters) const {
        const int n = static_cast<int>(edits.size());
        return n <= kMaxWornReadings &&
               n * kReadingsDen <= kReadingsNum * static_cast<int>(letters);
    }

    // Letters the word ends in past the glyphs searched (a closing 's' worn
    // to its spine).
    std::string suffix;

    void Found() {
        text += suffix;
        FoundText();
        text.resize(text.size() - suffix.size());
    }

    void FoundText() {
        ++lookups;
        // Specks alone make no worn word: a compound loses its hyphen
        // ("Sub-total").
        if (std::all_of(edits.begin(), edits.end(), [](const WornEdit& e) {
                return e.reading->letters[0] == 0 && e.fill.empty();
            }))
            return;
        const bool onlyF = std::all_of(edits.begin(), edits.end(), [](const WornEdit& e) {
            return std::strcmp(e.reading->letters, "f") == 0;
        });
        // Two letters: an 'f' ending them or one letter's pieces, after a
        // small letter.
        const bool twoLetters =
            IsSmallLetter(static_cast<uint8_t>((*codes)[first])) &&
            std::all_of(edits.begin(), edits.end(), [this](const WornEdit& e) {
                const size_t n = e.glyphs;
                const size_t m = std::strlen(e.reading->letters);
                return (std::strcmp(e.reading->letters, "f") == 0 && e.at + n == end) ||
                       (n >= 2 && m == 1);
            });
        if ((text.size() == kMinFLetters && !twoLetters) || text.size() < kMinFLetters ||
            (!onlyF && text.size() < kMinWornLetters && text.size() != kMinFLetters) ||
            text.size() > kMaxWornLetters || edits.empty() || !Allowed(text.size()))
            return;
        for (char c : text)
            if (!IsLetter(static_cast<uint8_t>(c))) return;
        const int length = static_cast<int>(text.size());
        // A name only for a word that starts with a capital, read or mended.
        // An 'I' read as a worn 'l' opens no name ("It's" is no "Les").
        const bool worn = edits[0].at == first && std::strcmp(edits[0].reading->read, "I") == 0;
        const bool capital = (IsCapitalLetter(static_cast<uint8_t>((*codes)[first])) && !worn) ||
                             (edits[0].at == first &&
                              IsCapitalLetter(static_cast<uint8_t>(edits[0].reading->letters[0])));
        if (LexiconLookup(text.data(), lexicon, length) != 1 &&
            (names == nullptr || !capital || LexiconLookup(text.data(), names, length) != 1))
            return;
        if (commonOnly && !IsCommonWord(text.c_str())) return;
        // A word known read small is mended through its capitals, or into a
        // common word where it is none ("lIME" is "time").
        if (!smallReading.empty() &&
            !(IsCommonWord(text.c_str()) && !IsCommonWord(smallReading.c_str())) &&
            std::none_of(edits.begin(), edits.end(), [this](const WornEdit& e) {
                for (size_t k = e.at; k < e.at + e.glyphs; ++k)
                    if (IsCapitalLetter(static_cast<uint8_t>((*codes)[k]))) return true;
                return false;
            }))
            return;
        const int n = static_cast<int>(edits.size());
        if (filled > 0 && n <= best) {
            if (n < best) fillWords.clear();
            fillWords.push_back({text, edits});
        }
        if (n < best) plainWords = 0;
        if (filled == 0 && n <= best) ++plainWords;
        if (n < best) {
            best = n, words = 1, word = text, taken = edits;
            common = IsCommonWord(text.c_str()) ? 1 : 0;
            commonWord = text, commonTaken = edits;
        } else if (n == best && text != word) {
            ++words;
            if (IsCommonWord(text.c_str()) && (common == 0 || text != commonWord)) {
                if (++common == 1) commonWord = text, commonTaken = edits;
            }
        }
    }

    // Of words made by equally few readings, the one among the commonest
    // English words, when only one is: worn print of "for" makes "lor" too.
    void TakeCommon() {
        if (words <= 1 || common != 1) return;
        words = 1, word = commonWord, taken = commonTaken;
    }

    void From(size_t at) {
        if (lookups >= kMaxWornLookups || static_cast<int>(edits.size()) > best) return;
        if (at == end) {
            Found();
            return;
        }
        // Past an unread run's letters only a known word's beginning goes on:
        // the run's readings are many.
        if (filled > 0 && !LexiconHasPrefix(text.data(), lexicon, static_cast<int>(text.size())))
            return;
        const std::string& c = *codes;
        if (at < unreadStems.size() && !unreadStems[at].empty()) {
            if (static_cast<int>(edits.size()) < std::min(best, kMaxWornReadings))
                FillUnread(at, 0, 0);
            return;
        }
        const bool bar = !barred.empty() && barred[at];
        if (!split.empty() && !split[at].empty()) {
            for (const WornReading& r : split[at]) Take(r, at);
            return;
        }
        text += static_cast<char>(LowerLetter(static_cast<uint8_t>(c[at])));
        From(at + 1);
        text.pop_back();
        if (static_cast<int>(edits.size()) >= std::min(best, kMaxWornReadings)) return;
        if (!open.empty()) {
            if (open[at])
                for (const WornReading& r : kOpenReadings) Take(r, at);
            return;
        }
        // A stem standing straight on its foot is no 'a''s, which curls into
        // its tail.
        const bool clearM = at < two.size() && two[at].data() == kClearM;
        for (const WornReading& r : kWornReadings)
            if (!clearM || std::strcmp(r.letters, "an") != 0) Take(r, at);
        if (bar)
            for (const WornReading& r : kBarredReadings) Take(r, at);
        if (!arched.empty() && arched[at]) Take(kArchedReading, at);
        if (!two.empty())
            for (const WornReading& r : two[at]) Take(r, at);
        if (at == first)
            for (const WornReading& r : kWornCapitals) Take(r, at);
    }

    // Reads the unread run at `at` as letters whose stems are its own, one by
    // one, while they begin a known word.
    void FillUnread(size_t at, size_t used, size_t letters) {
        const std::vector<bool>& stems = unreadStems[at];
        if (used == stems.size()) {
            // One letter unread is the classifier's doubt, no run.
            if (letters < kMinRunLetters) return;
            edits.push_back({at, &kUnreadRun, 1, text.substr(text.size() - letters)});
            ++filled;
            From(at + 1);
            --filled;
            edits.pop_back();
            return;
        }
        for (const UnreadLetter& l : kUnreadLetters) {
            if (used + l.stems > stems.size()) continue;
            bool fits = true;
            for (int k = 0; k < l.stems; ++k) fits = fits && stems[used + k] == (k == l.tallStem);
            if (!fits) continue;
            // Past so many letters tried the search gives up, as on too many
            // lookups.
            if (++fillSteps > kMaxFillSteps) {
                lookups = kMaxWornLookups;
                return;
            }
            text += l.letter;
            if (LexiconHasPrefix(text.data(), lexicon, static_cast<int>(text.size())))
                FillUnread(at, used + l.stems, letters + 1);
            text.pop_back();
        }
    }

    // An 'm' measured as a lone stem and an 'n' holds two of the word's
    // letters.
    size_t ClearMs() const {
        size_t n = 0;
        for (const SplitReadings& r : two) n += r.data() == kClearM ? 1 : 0;
        return n;
    }

    // Goes on from `at` read as r where the reading fits there.
    void Take(const WornReading& r, size_t at) {
        const std::string& c = *codes;
        const bool pair = r.read[0] == 0;
        if (r.read[0] != c[at] && !pair) return;  // most fail here, before any measuring
        const size_t n = ReadGlyphs(r);
        if (at + n > end || (!pair && c.compare(at, n, r.read) != 0)) return;
        if (pair) {
            Go(r, at, n);
            return;
        }
        // An 'e''s arc run into the stem before it.
        const bool arcRunIn =
            r.letters[0] != 0 && r.letters[1] == 'e' && (n == 1 || r.letters[0] == 'n');
        // An open glyph's join is evidence enough in a word however short.
        if (end - first + ClearMs() < kMinLooseLetters && open.empty() && split.empty() && n == 1 &&
            r.letters[0] != 'f' && r.letters[0] != 'e' && !(arcRunIn && end - first > 2))
            return;
        if (!arched.empty() && arched[at] && r.letters[0] == 'u') return;
        // A word's first stem is its own: 't' starts words far more than 'e'.
        if (at == first && r.read[0] == 't' && r.letters[0] == 'e') return;
        // An 'L' starts its word ("l.ibrary"); inside one a stem and a
        // stop are a stem and a stop.
        if (r.letters[0] == 'L' && at != first) return;
        // The strokes of a 'v', 'w' or 'y' span the x band; a capital 'A'
        // rises over it. An 'I' among capitals is one.
        if (r.read[0] == 'A' && !XHigh(at, n)) return;
        // An 'n' for a 'w' whose strokes joined at the top opens its word
        // ("nhen"): inside one an 'n' is too common a letter to doubt.
        if (r.read[0] == 'n' && r.letters[0] == 'w' && at != first) return;
        if (r.read[0] == 'I' && r.letters[0] == 'l' &&
            (at + 1 >= end || !IsSmallLetter(static_cast<uint8_t>(c[at + 1]))))
            return;
        // An 'o' beside capitals is an 'O' read small ("PAGoH").
        if (r.read[0] == 'o' && r.letters[0] == 'e' && capitals) return;
        // A capital after a small letter is wear enough ("ofT").
        const bool capitalInside = IsCapitalLetter(static_cast<uint8_t>(c[at])) && at > first &&
                                   IsSmallLetter(static_cast<uint8_t>(c[at - 1]));
        // An 'n' and an apostrophe two letters or fewer from the end
        // are a contraction's or a possessive's ("men's", "can't"), and
        // an arc run into the 'n' is no way round that.
        if (r.read[n - 1] == '\'' && std::strlen(r.letters) > 1 && at + n + kContractionTail >= end)
            return;
        if (arcRunIn && at + n < end && c[at + n] == '\'') return;
        // It runs into a letter after a small one: a word's first 'h', 'n'
        // or 'm', or one after a capital, is far likelier its own ("The"
        // is no "flee").
        if (arcRunIn && (at == first || !IsSmallLetter(static_cast<uint8_t>(c[at - 1])))) return;
        if (!wornRegion && !capitalInside && LettersOnly(r.read) &&
            !(n == 1 && candidatesOf != nullptr && HoldsCandidate((*candidatesOf)[at], r.letters)))
            return;
        // A speck goes only from between two letters, and only where the
        // region is worn: "co-operate" keeps its hyphen, and "men's" its
        // apostrophe after a known word.
        if (r.letters[0] == 0 &&
            (!wornRegion || at == first || at + 1 >= end ||
             !IsLetter(static_cast<uint8_t>(c[at - 1])) ||
             !IsLetter(static_cast<uint8_t>(c[at + 1])) ||
             (r.read[0] == '\'' && at + kContractionTail >= end && KnownBefore(at))))
            return;
        Go(r, at, n);
    }

    void Go(const WornReading& r, size_t at, size_t n) {
        const size_t before = text.size();
        for (const char* l = r.letters; *l != 0; ++l)
            text += static_cast<char>(LowerLetter(static_cast<uint8_t>(*l)));
        edits.push_back({at, &r, n, {}});
        From(at + n);
        edits.pop_back();
        text.resize(before);
    }
};

// A glyph no taller than this many eighths of the word's x band stands in it.
constexpr int kXBandEighths = 9;
constexpr int kXOfAscenderThirds = 2;
// An ascender rises over the x band by a quarter of it at the least.
constexpr int kAscenderEighths = 10;

// The word's x band, measured on its letters that fill the band alone or,
// without them, as two thirds of its tallest glyph's height (an ascender's).
int WordXHeight(const std::vector<LatinGlyph*>& gs) {
    std::vector<int> heights;
    int tallest = 0;
    for (const LatinGlyph* g : gs) {
        if (CodeIn(Code(g), kXHeightLettersButO)) heights.push_back(Height(g));
        tallest = std::max(tallest, Height(g));
    }
    return heights.empty() ? kXOfAscenderThirds * tallest / 3 : Median(heights);
}

// An 'a''s bowl fills the lower half of the x band: its thick side, crossed
// a third of the way up the band, tops out two fifths of the band under the
// x line or lower, while its stem runs up to the x line (a fifth under it at
// the most) and stops there.
constexpr int kBowlTopFifths = 2, kStemTopFifths = 1;

// Whether the last two stems the x band shows between columns left..right
// are an 'a''s bowl side and stem: the band stands on `base`.
bool BowlBesideStem(int left, int right, int base, int xHeight, const StemStrokesReader& strokes,
                    size_t* stems = nullptr) {
    LatinGlyph band{};
    band.left = static_cast<int16_t>(left);
    band.right = static_cast<int16_t>(right);
    band.top = static_cast<int16_t>(base - xHeight + 1);
    band.bottom = static_cast<int16_t>(base);
    const std::vector<StemStroke> s = strokes(&band);
    if (stems != nullptr) *stems = s.size();
    if (s.size() < 2) return false;
    const StemStroke& bowl = s[s.size() - 2];
    const StemStroke& stem = s.back();
    if (5 * bowl.top < kBowlTopFifths * xHeight || 5 * stem.top > kStemTopFifths * xHeight ||
        stem.middles.empty())
        return false;
    // Nothing rises from the stem over the x line: a 'd''s or an 'l''s would.
    const int middle = stem.middles[stem.middles.size() / 2] / 2;
    LatinGlyph above{};
    above.left = static_cast<int16_t>(middle - xHeight / 8);
    above.right = static_cast<int16_t>(middle + xHeight / 8);
    above.top = static_cast<int16_t>(band.top - xHeight / 2);
    above.bottom = static_cast<int16_t>(band.top - 1);
    return strokes(&above).empty();
}

// The word's base line: the foot of its letters that fill the x band alone
// (of its glyphs where none does).
int BandBase(const std::vector<LatinGlyph*>& gs) {
    std::vector<int> feet, all;
    for (const LatinGlyph* g : gs) {
        if (CodeIn(Code(g), kXHeightLettersButO)) feet.push_back(g->bottom);
        all.push_back(g->bottom);
    }
    return feet.empty() ? Median(all) : Median(feet);
}

// What a glyph read 'n' or 'm' that holds a 't' whose bar wore away reads
// as (empty: none): an 'n' over the x band one of whose stems stands over the
// other, an 'm' whose last stem stands over its middle one.
SplitReadings RisenT(const LatinGlyph* g, const std::vector<StemStroke>& s, int xHeight) {
    const int c = Code(g);
    if (c == 'n' && 8 * Height(g) > kXBandEighths * xHeight && s.size() == 2) {
        if (kTRiseEighths * (s[1].top - s[0].top) >= xHeight) return kTBeforeI;
        if (kTRiseEighths * (s[0].top - s[1].top) >= xHeight) return kTAfterR;
    }
    if (c == 'm' && s.size() == 3 && kTRiseEighths * (s[1].top - s[2].top) >= xHeight)
        return kTAfterN;
    return {};
}

// A stroke of a 'v', 'w' or 'y' falls straight across the x band, its
// middle moving right about half a column a row, three quarters at most (an
// 's''s spine lies flatter); an upright stem moves an eighth of a column a
// row at most (the page's skew, a worn stem's wobble). Both are measured
// over the middle half of the rows followed, clear of what the stroke joins
// at its ends; a bowl's side bends back there. Either is followed over half
// the band at the least; a glyph of one stroke spans the band.
constexpr int kFallingQuarters = 4, kFallingSteep = 3, kFallingFlat = 3, kUprightEighths = 8;
constexpr int kStrokeRowsHalves = 2, kLoneStrokeQuarters = 4, kLoneStrokeRows = 3;
constexpr int kBandSpanEighths = 7;

// How far the stroke's middle moves right, in half columns, over the first
// and the second quarter of its rows past the first quarter, and those rows.
struct MiddleFall {
    int upper, lower, rows;
};
MiddleFall FallOf(const StemStroke& s) {
    const int n = static_cast<int>(s.middles.size());
    const int a = n / 4, b = n / 2, c = 3 * n / 4;
    if (n == 0) return {0, 0, 0};
    return {s.middles[b] - s.middles[a], s.middles[c] - s.middles[b], c - a};
}
bool Falling(const StemStroke& s) {
    const MiddleFall f = FallOf(s);
    return kFallingQuarters * f.upper >= f.rows && kFallingQuarters * f.lower >= f.rows &&
           kFallingQuarters * (f.upper + f.lower) >= kFallingSteep * f.rows &&
           2 * (f.upper + f.lower) <= kFallingFlat * f.rows;
}
bool Upright(const StemStroke& s) {
    const MiddleFall f = FallOf(s);
    return kUprightEighths * std::abs(f.upper + f.lower) <= 2 * f.rows;
}
bool Stroke(const StemStroke& s, int xHeight) {
    return kStrokeRowsHalves * (s.to - s.from + 1) >= xHeight;
}

// What a glyph read 'n' one of whose stems falls beside an upright one reads
// as (empty: none).
SplitReadings FallingInN(const LatinGlyph* g, const std::vector<StemStroke>& s, int xHeight) {
    if (Code(g) != 'n' || s.size() != 2 || !Stroke(s[0], xHeight) || !Stroke(s[1], xHeight))
        return {};
    if (Falling(s[0]) && Upright(s[1])) return kVBeforeI;
    if (Upright(s[0]) && Falling(s[1])) return kStrokeAfterR;
    return {};
}

// An 'e' is narrower than its x band is high; with a 'v' beside it, a quarter
// wider than the band at the least.
constexpr int kWideEQuarters = 5;

// A stem or a bowl's arc runs as one stroke up to its top; a whole 'v''s two
// arms, one run of ink where they meet at its foot, spread apart short of
// its top (a 'w' whose first thin stroke wore away leaves one).
constexpr int kMaxStrokeShortfall = 1;
bool OneStrokeToTop(const StemStroke& s) { return s.from - s.top <= kMaxStrokeShortfall; }

// What a glyph read 'w', or an 'e' as wide as two letters, that holds a worn
// 'v' beside another letter reads as (empty: none). The two letters stand
// apart, where a 'w''s thin strokes join its thick ones till they wear away.
SplitReadings FallingInW(const LatinGlyph* g, const std::vector<StemStroke>& s, int xHeight) {
    if (s.size() != 2 || !Stroke(s[0], xHeight) || !Stroke(s[1], xHeight) ||
        s[0].piece == s[1].piece)
        return {};
    if (Code(g) == 'w') {
        if (Upright(s[0]) && OneStrokeToTop(s[0]) && Falling(s[1])) return kStemBeforeStroke;
        if (Falling(s[0]) && Upright(s[1]) && OneStrokeToTop(s[1])) return kStrokeBeforeStem;
    }
    if (Code(g) == 'e' && 4 * Width(g) >= kWideEQuarters * xHeight && !Falling(s[0]) &&
        Falling(s[1]))
        return kStrokeAfterE;
    return {};
}

bool BesideWornV(const WornReading* r) {
    auto in = [r](SplitReadings readings) {
        return std::any_of(readings.begin(), readings.end(),
                           [r](const WornReading& k) { return &k == r; });
    };
    return in(kStemBeforeStroke) || in(kStrokeBeforeStem) || in(kStrokeAfterE);
}

// Whether a glyph of the x band is one stroke falling across it.
bool FallingStroke(const LatinGlyph* g, const std::vector<StemStroke>& s, int xHeight) {
    return IsLetter(Code(g)) && 8 * Height(g) <= kXBandEighths * xHeight &&
           8 * Height(g) >= kBandSpanEighths * xHeight && s.size() == 1 &&
           kLoneStrokeQuarters * (s[0].to - s[0].from + 1) >= kLoneStrokeRows * xHeight &&
           Falling(s[0]);
}

// Glyphs of two letters read as one, and what they read as (empty: none): an
// 'h' without its shoulder (`open`), a 'd' wider than a bowl against a stem,
// an 'm' whose first stem stands clear (`open`), a 'd' no taller than the x
// band (one letter, but never a 'd'), an 'n' or 'm' holding a 't', an 'n',
// 'w' or wide 'e' holding a falling stroke beside a stem, an 'i' and an 'n'
// that are an 'h' whose shoulder broke away, a stem and the side of an 'a''s
// bowl read as one glyph before its stem, and the first of two glyphs that
// are each one falling stroke (`strokes`).
std::vector<SplitReadings> SplitGlyphs(const std::vector<LatinGlyph*>& gs,
                                       const OpenStemsReader* open,
                                       const StemStrokesReader* strokes) {
    std::vector<SplitReadings> split;
    const int xHeight = WordXHeight(gs);
    auto mark = [&](size_t i, SplitReadings r) {
        split.resize(gs.size());
        split[i] = r;
    };
    int tallest = 0;
    for (const LatinGlyph* g : gs) tallest = std::max(tallest, Height(g));
    bool fallingBefore = false;  // the glyph before is one falling stroke, not yet paired
    for (size_t i = 0; i < gs.size(); ++i) {
        const int c = Code(gs[i]);
        if (c == 'h' && open != nullptr && (*open)(gs[i])) mark(i, kShoulderlessH);
        if (c == 'm' && open != nullptr && (*open)(gs[i])) mark(i, kClearM);
        if (c == 'd' && xHeight > 0 && 16 * Width(gs[i]) >= kWideDSixteenths * xHeight)
            mark(i, kWideD);
        if (c == 'd' && xHeight > 0 && 8 * Height(gs[i]) <= kXBandEighths * xHeight &&
            8 * tallest >= kAscenderEighths * xHeight)
            mark(i, kShortD);
        if (strokes == nullptr || xHeight <= 0) continue;
        const std::vector<StemStroke> s = (*strokes)(gs[i]);
        if (LowerLetter(c) == 'i' && i + 1 < gs.size() && Code(gs[i + 1]) == 'n' && s.size() == 1 &&
            s[0].top == 0 && 8 * Height(gs[i]) > kXBandEighths * xHeight &&
            (*strokes)(gs[i + 1]).size() == 1)
            mark(i, kShoulderApart);
        if (const SplitReadings r = RisenT(gs[i], s, xHeight); !r.empty()) mark(i, r);
        if (const SplitReadings r = FallingInN(gs[i], s, xHeight); !r.empty()) mark(i, r);
        if (const SplitReadings r = FallingInW(gs[i], s, xHeight); !r.empty()) mark(i, r);
        if (i + 1 < gs.size() && c == 'l' && Code(gs[i + 1]) == 'i' &&
            8 * Height(gs[i]) >= kAscenderEighths * xHeight &&
            BowlBesideStem(gs[i]->left, gs[i + 1]->right, BandBase(gs), xHeight, *strokes))
            mark(i, kStemAndBowl);
        const bool falling = FallingStroke(gs[i], s, xHeight);
        if (falling && fallingBefore) mark(i - 1, kFallingPair);
        fallingBefore = falling && !fallingBefore;
    }
    return split;
}

// The 'h's that `barred` finds two letters, an 'f' and an 'i' (empty: none).
std::vector<bool> BarredGlyphs(const std::vector<LatinGlyph*>& gs, const OpenStemsReader* barred) {
    std::vector<bool> found;
    if (barred == nullptr) return found;
    for (size_t i = 0; i < gs.size(); ++i)
        if (Code(gs[i]) == 'h' && (*barred)(gs[i])) {
            found.resize(gs.size(), false);
            found[i] = true;
        }
    return found;
}

// Which of the word's glyphs stand within its x band; all false for a word
// of one height.
std::vector<bool> XHighGlyphs(const std::vector<LatinGlyph*>& gs) {
    const int xHeight = WordXHeight(gs);
    std::vector<bool> within(gs.size(), false);
    for (size_t i = 0; i < gs.size(); ++i) within[i] = 8 * Height(gs[i]) <= kXBandEighths * xHeight;
    return within;
}

// A glyph left unread, or read as a sign no word holds (a numero or a
// division sign for a row of strokes); the euro sign is a worn bowl.
bool IsUnreadRun(int c) { return c == '~' || (c > 0x80 && !IsAccentedSmall(c)); }

// Each unread glyph at least as wide as the x band is high (a run of
// letters, no speck): its stems, each whether it rises over the band by a
// 't''s rise at the least (empty: none, or no letter of the band to place
// it by).
std::vector<std::vector<bool>> UnreadRuns(const std::vector<LatinGlyph*>& gs,
                                          const StemStrokesReader* strokes) {
    std::vector<std::vector<bool>> runs;
    if (strokes == nullptr) return runs;
    std::vector<int> xTops, heights;
    for (const LatinGlyph* g : gs)
        if (CodeIn(Code(g), kXHeightLettersButO)) {
            xTops.push_back(g->top);
            heights.push_back(Height(g));
        }
    if (xTops.empty()) return runs;
    const int xLine = Median(xTops), xHeight = Median(heights);
    for (size_t i = 0; i < gs.size(); ++i) {
        if (!IsUnreadRun(Code(gs[i])) || Width(gs[i]) < xHeight) continue;
        const std::vector<StemStroke> t = (*strokes)(gs[i]);
        if (t.empty()) continue;
        runs.resize(gs.size());
        for (const StemStroke& s : t)
            runs[i].push_back(kTRiseEighths * (xLine - gs[i]->top - s.top) >= xHeight);
    }
    return runs;
}

bool Near(const PrototypeReread& r) {
    return r.distance != kNoPrototypeDistance &&
           kWornMarginDen * r.distance <= kWornMarginNum * r.anyDistance;
}

// The letter in the word's case: a capital of the table stays, and a word of
// capitals takes capitals.
int InCase(int letter, bool capitals) { return capitals ? UpperLetter(letter) : letter; }

// An 'f' that lost its hook reads 't'; in a face whose 't' is short (by at
// least a kTShortfallDen-th of the ascenders' height) it still rises with the
// ascenders. The face's 't' is measured at the lower quartile of the region's,
// with at least kMinHeightSamples 't's and ascenders.
constexpr const char* kTallStemLetters = "bdhkl";
constexpr size_t kMinHeightSamples = 5;
constexpr size_t kShortTQuantile = 4;
constexpr int kTShortfallDen = 8;
constexpr int kXSixteenths = 16;
// At most one in kStraightTsShare of a region's 't's stands straight on its
// foot where the face's 't' curls into a tail: the rest are worn 'f's.
constexpr size_t kStraightTsShare = 3;

// A closing 's' worn to its spine: readings, and its size against the x band
// (as the line pass that reads it before the words are mended).
constexpr char kSpineReadings[] = ".,'\"`>";
constexpr size_t kMaxSpinePieces = 2;
constexpr int kSpineTallNum = 2, kSpineTallDen = 3;
constexpr int kSpineTopDivisor = 4;
constexpr int kSpineReachDivisor = 8;
constexpr size_t kMinSpineWordLetters = 3;

int UnreadWidth(char letter) {
    for (const UnreadLetter& l : kUnreadLetters)
        if (l.letter == letter) return l.width;
    return 1;
}

// The boxes of an unread run's letters: its columns shared out by their widths.
std::vector<LatinGlyph> FillBoxes(const LatinGlyph* g, const std::string& fill) {
    int all = 0;
    for (char ch : fill) all += UnreadWidth(ch);
    std::vector<LatinGlyph> boxes;
    const int width = g->right - g->left + 1;
    int done = 0;
    for (char ch : fill) {
        LatinGlyph box = *g;
        box.left = static_cast<int16_t>(g->left + width * done / all);
        done += UnreadWidth(ch);
        box.right = static_cast<int16_t>(g->left + width * done / all - 1);
        boxes.push_back(box);
    }
    return boxes;
}

// How far an unread run's letters lie from their prototypes, in hundredths
// of the nearest prototype's distance, on the mean; -1 where one lies too
// far, or where the letters are too narrow or too wide for the run.
int FillDistance(const std::vector<LatinGlyph*>& gs, const std::vector<WornEdit>& edits,
                 const LetterRereader& read) {
    const int xHeight = WordXHeight(gs);
    int sum = 0, letters = 0;
    for (const WornEdit& e : edits) {
        if (e.fill.empty()) continue;
        int width = 0;
        for (char ch : e.fill) width += UnreadWidth(ch);
        const int run = kWidthTenths * Width(gs[e.at]);
        if (kFillWidthDen * width * xHeight < kFillWidthNum * run ||
            kFillWidthNum * width * xHeight > kFillWidthDen * run)
            return -1;
        const std::vector<LatinGlyph> boxes = FillBoxes(gs[e.at], e.fill);
        for (size_t k = 0; k < e.fill.size(); ++k) {
            const char asked[3] = {e.fill[k], static_cast<char>(UpperLetter(e.fill[k])), 0};
            const PrototypeReread r = read(&boxes[k], asked);
            if (!Near(r)) return -1;
            sum += kFillHundredths * r.distance / std::max(1, r.anyDistance);
            ++letters;
        }
    }
    return letters == 0 ? -1 : sum / letters;
}

// Takes, of the words an unread run makes by the fewest readings, the one
// its letters' shapes pick; none where no shape stands out ("to" and "fri"
// show the same stems: "today", "friday").
void ChooseFillWord(WornSearch* search, const std::vector<LatinGlyph*>& gs,
                    const LetterRereader& read) {
    int best = -1, second = -1;
    size_t chosen = 0;
    for (size_t i = 0; i < search->fillWords.size(); ++i) {
        const int d = FillDistance(gs, search->fillWords[i].edits, read);
        if (d < 0) continue;
        if (best < 0 || d < best) {
            if (best >= 0 && search->fillWords[chosen].word != search->fillWords[i].word)
                second = best;
            best = d, chosen = i;
        } else if (search->fillWords[i].word != search->fillWords[chosen].word &&
                   (second < 0 || d < second)) {
            second = d;
        }
    }
    // Words read otherwise with as few readings stand against it too.
    if (best < 0 || search->plainWords > 0 ||
        (second >= 0 && kFillMarginDen * best > kFillMarginNum * second)) {
        search->words = 0;
        return;
    }
    search->words = 1;
    search->word = search->fillWords[chosen].word;
    search->taken = search->fillWords[chosen].edits;
}

// Reads the word's glyphs as the search's word: every glyph read as another
// letter must look like it. 0 when one does not (the word stays as read).
int TakeWornReadings(LatinWord* word, const std::vector<LatinGlyph*>& gs, const WornSearch& search,
                     const LetterRereader& read, size_t first, bool allCapitals, bool name) {
    // Every glyph read as another letter must look like it.
    for (const WornEdit& e : search.taken) {
        const size_t n = e.glyphs;
        const char* l = e.reading->letters;
        if (std::strlen(l) != 1) continue;  // two letters of two glyphs: the lexicon's word
        LatinGlyph whole = *gs[e.at];
        for (size_t k = 1; k < n; ++k) {
            const LatinGlyph* g = gs[e.at + k];
            whole.left = std::min(whole.left, g->left);
            whole.right = std::max(whole.right, g->right);
            whole.top = std::min(whole.top, g->top);
            whole.bottom = std::max(whole.bottom, g->bottom);
        }
        const char asked[3] = {static_cast<char>(LowerLetter(static_cast<uint8_t>(l[0]))),
                               static_cast<char>(UpperLetter(static_cast<uint8_t>(l[0]))), 0};
        if (!Near(read(&whole, asked))) return 0;
    }
    // From the last edit back, so the glyph indices ahead stay valid.
    for (auto it = search.taken.rbegin(); it != search.taken.rend(); ++it) {
        const size_t n = it->glyphs;
        const char* l = it->reading->letters;
        LatinGlyph* g = gs[it->at];
        const bool firstCapital = allCapitals || (name && it->at == first);
        if (it->reading == &kUnreadRun) {
            // Cut into its letters, each as wide as its share of the run.
            const std::vector<LatinGlyph> boxes = FillBoxes(g, it->fill);
            LatinGlyph* at = g;
            for (size_t k = 0; k < it->fill.size(); ++k) {
                if (k > 0) {
                    auto* next = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
                    if (next == nullptr) return 1;
                    *next = *at;
                    at->next = next;
                    at = next;
                    ++word->glyphCount;
                }
                at->left = boxes[k].left;
                at->right = boxes[k].right;
                // Its box is cut by the letters' usual widths, no picture of
                // its letter to learn or to read again.
                at->flags |= kGlyphSheared;
                SetOnly(at, InCase(static_cast<uint8_t>(it->fill[k]),
                                   k == 0 ? firstCapital : allCapitals));
                // Scored by how near its box lies to its letter, as the fill
                // was chosen: the run's score is the doubt of no letter read,
                // and copied to each letter it would make the mended region
                // look less sure than the run left unread.
                const char asked[3] = {it->fill[k], static_cast<char>(UpperLetter(it->fill[k])), 0};
                const PrototypeReread r = read(&boxes[k], asked);
                if (Near(r)) at->scores[0] = static_cast<int16_t>(r.distance);
            }
            continue;
        }
        if (l[0] == 0) {
            LatinGlyph* before = gs[it->at - 1];
            const int16_t right = std::max(before->right, g->right);
            MergeInto(word, before, g, true);
            before->right = right;  // a speck may lie within the letter's columns
            continue;
        }
        if (std::strlen(l) == n + 1) {
            // One glyph of two letters: cut at its middle, or where an 'm''s
            // first two stems end when they are the first letter's ("nt"),
            // so each box holds its letter for the page's letters learnt.
            // Beside a worn 'v' it is cut by the letters' usual widths (an
            // 'i' is half as wide): no picture of either letter to learn.
            auto* right = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
            if (right == nullptr) return 1;
            *right = *g;
            int share = Code(g) == 'm' && l[0] == 'n' ? kTwoStemsOfThree : 1, shares = share + 1;
            if (BesideWornV(it->reading)) {
                share = UnreadWidth(l[0]);
                shares = share + UnreadWidth(l[1]);
            }
            const int middle = g->left + (g->right - g->left + 1) * share / shares;
            g->right = static_cast<int16_t>(middle - 1);
            right->left = static_cast<int16_t>(middle);
            if (BesideWornV(it->reading)) {
                g->flags |= kGlyphSheared;
                right->flags |= kGlyphSheared;
            }
            SetOnly(g, InCase(static_cast<uint8_t>(l[0]), firstCapital));
            SetOnly(right, InCase(static_cast<uint8_t>(l[1]), allCapitals));
            g->next = right;
            ++word->glyphCount;
            for (size_t k = 1; k < n; ++k)
                SetOnly(gs[it->at + k], InCase(static_cast<uint8_t>(l[k + 1]), allCapitals));
            continue;
        }
        if (std::strlen(l) == n) {
            for (size_t k = 0; k < n; ++k)
                SetOnly(gs[it->at + k],
                        InCase(static_cast<uint8_t>(l[k]), k == 0 ? firstCapital : allCapitals));
            continue;
        }
        SetOnly(g, InCase(static_cast<uint8_t>(l[0]), firstCapital));
        for (size_t k = 1; k < n; ++k) {
            const int16_t right = std::max(g->right, gs[it->at + k]->right);
            MergeInto(word, g, gs[it->at + k], true);
            g->right = right;
        }
    }
    return 1;
}

// The height of a region's shorter 't's and the median of its `tall`
// letters', in sixteenths of their lines' x heights (a region's lines may be
// set in more than one size); false where either is too seldom seen or the
// face's 't' stands nearly as tall as its ascenders.
bool ShortTs(const LatinRegion* region, const char* tall, int* t, int* ascender) {
    std::vector<int> ts, ascenders;
    for (const LatinLine* line = region->lines; line != nullptr; line = line->next) {
        const int xHeight = LineXHeight(line);
        if (xHeight == 0) continue;
        for (const LatinWord* w = line->words; w != nullptr; w = w->next)
            for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
                if (Code(g) == 't') ts.push_back(kXSixteenths * Height(g) / xHeight);
                if (CodeIn(Code(g), tall)) ascenders.push_back(kXSixteenths * Height(g) / xHeight);
            }
    }
    if (ts.size() < kMinHeightSamples || ascenders.size() < kMinHeightSamples) return false;
    std::sort(ts.begin(), ts.end());
    *t = ts[ts.size() / kShortTQuantile];
    *ascender = Median(ascenders);
    return kTShortfallDen * (*ascender - *t) >= *ascender;
}

}  // namespace

namespace {

// The glyphs before a word's closing marks (gs[0..end), its letters from
// `first`): their codes, the letters lower-cased, whether they are letters
// alone, and the tops and feet of those that fill the x band alone.
struct LettersBefore {
    std::string codes, text;
    bool letters = true;
    std::vector<int> tops, bottoms;
};
LettersBefore ReadLettersBefore(const std::vector<LatinGlyph*>& gs, size_t first, size_t end) {
    LettersBefore r;
    for (size_t i = 0; i < end; ++i) {
        const int c = Code(gs[i]);
        r.codes += static_cast<char>(c);
        if (i < first) continue;
        r.letters = r.letters && IsLetter(c);
        r.text += static_cast<char>(LowerLetter(c));
        if (CodeIn(c, kXHeightLettersButO)) {
            r.tops.push_back(gs[i]->top);
            r.bottoms.push_back(gs[i]->bottom);
        }
    }
    return r;
}

// Reads the letters first..end as worn where one reading alone makes a
// lexicon word with `suffix` after them (the closing letter its marks make).
bool TakeWornLettersBefore(LatinWord* word, const std::vector<LatinGlyph*>& gs,
                           const std::string& codes, size_t first, size_t end, const char* suffix,
                           const LatinLexicon* lexicon, const LetterRereader& read) {
    WornSearch search;
    search.codes = &codes;
    search.first = first;
    search.end = end;
    search.wornRegion = true;
    search.lexicon = lexicon;
    search.suffix = suffix;
    search.From(first);
    search.TakeCommon();
    return search.words == 1 && search.lookups < kMaxWornLookups &&
           TakeWornReadings(word, gs, search, read, first, false, false) != 0;
}

}  // namespace

int ReadWornClosingSpine(const LatinLine* line, LatinWord* word, const LatinLexicon* lexicon,
                         const LetterRereader& read, bool wornRegion) {
    if (lexicon == nullptr) return 0;
    const int xHeight = LineXHeight(line);
    if (xHeight == 0) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    size_t end = gs.size();
    while (end > 0 && !IsLetter(Code(gs[end - 1]))) --end;
    const size_t pieces = gs.size() - end;
    size_t first = 0;
    while (first < end && CodeIn(Code(gs[first]), kOpeningMarks)) ++first;
    if (end - first < kMinSpineWordLetters || pieces == 0 || pieces > kMaxSpinePieces) return 0;
    auto [codes, text, letters, tops, bottoms] = ReadLettersBefore(gs, first, end);
    if (tops.empty()) return 0;
    const int xLine = Median(tops), base = Median(bottoms);
    const int reach = std::max(1, xHeight / kSpineReachDivisor);
    int left = gs[end]->left, right = gs[end]->right;
    int top = gs[end]->top, bottom = gs[end]->bottom;
    for (size_t i = end; i < gs.size(); ++i) {
        if (gs[i]->count == 0 || !CodeIn(Code(gs[i]), kSpineReadings)) return 0;
        left = std::min<int>(left, gs[i]->left);
        right = std::max<int>(right, gs[i]->right);
        top = std::min<int>(top, gs[i]->top);
        bottom = std::max<int>(bottom, gs[i]->bottom);
    }
    if (2 * (right - left + 1) < xHeight ||
        kSpineTallDen * (bottom - top + 1) < kSpineTallNum * xHeight || top < xLine - reach ||
        kSpineTopDivisor * (top - xLine) > xHeight || bottom > base + reach ||
        left - gs[end - 1]->right > xHeight)
        return 0;
    text += 's';
    auto takeSpine = [&] {
        SetOnly(gs[end], 's');
        if (pieces == 2) MergeInto(word, gs[end], gs[end + 1], true);
        return 1;
    };
    if (letters && LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) == 1)
        return takeSpine();
    // The letters before it worn too ("lile." for "files").
    if (!wornRegion) return 0;
    if (!TakeWornLettersBefore(word, gs, codes, first, end, "s", lexicon, read)) return 0;
    return takeSpine();
}

// A Didone 'o' worn to its sides: each side fills most of the x band on its
// own, short of its lines where the hairlines were and so of the letter
// before it (an 'n' worn to its stems reaches both; a stop is far shorter, a
// comma hangs below the base line, a quote stands above the x line), the two
// apart but together no wider than a round letter.
constexpr int kOWidthNum = 3, kOWidthDen = 2;

int ReadWornClosingO(const LatinLine* line, LatinWord* word, const LatinLexicon* lexicon,
                     const LetterRereader& read, bool wornRegion) {
    if (lexicon == nullptr || !wornRegion) return 0;
    const int xHeight = LineXHeight(line);
    if (xHeight == 0) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    if (gs.size() < 3) return 0;
    const size_t end = gs.size() - 2;
    LatinGlyph* const a = gs[end];
    LatinGlyph* const b = gs[end + 1];
    size_t first = 0;
    while (first < end && CodeIn(Code(gs[first]), kOpeningMarks)) ++first;
    if (first == end || !(IsLetter(Code(gs[end - 1])) || IsDigit(Code(gs[end - 1])))) return 0;
    auto [codes, text, letters, tops, bottoms] = ReadLettersBefore(gs, first, end);
    // Without x-high letters the band stands on the last letter's foot.
    const int base = bottoms.empty() ? gs[end - 1]->bottom : Median(bottoms);
    const int xLine = tops.empty() ? base - xHeight + 1 : Median(tops);
    const int reach = std::max(1, xHeight / kSpineReachDivisor);
    for (const LatinGlyph* g : {a, b}) {
        if (g->count == 0 || !CodeIn(Code(g), kSpineReadings) ||
            kSpineTallDen * Height(g) < kSpineTallNum * xHeight ||
            Height(g) >= std::min(xHeight, Height(gs[end - 1])) || g->top < xLine - reach ||
            g->bottom > base + reach || kSpineTopDivisor * (g->top - xLine) > xHeight ||
            kSpineTopDivisor * (base - g->bottom) > xHeight)
            return 0;
    }
    if (b->left <= a->right || kOWidthDen * (b->right - a->left + 1) > kOWidthNum * xHeight ||
        a->left - gs[end - 1]->right > xHeight)
        return 0;
    auto takeO = [&] {
        SetOnly(a, 'o');
        MergeInto(word, a, b, true);
        return 1;
    };
    text += 'o';
    if (letters && LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) == 1)
        return takeO();
    // A stem that lost its bar reads '1' ("1,," for "to"): it is the stem
    // letter that makes one of the commonest words.
    if (std::count(text.begin(), text.end(), '1') == 1) {
        const size_t at = text.find('1');
        std::string found;
        for (const char* x = kStemTwins; *x != 0; ++x) {
            text[at] = *x;
            if (!IsCommonWord(text.c_str())) continue;
            if (!found.empty()) return 0;
            found = text;
        }
        if (found.empty() || !LettersOnly(found.c_str())) return 0;
        SetOnly(gs[first + at], found[at]);
        return takeO();
    }
    // The letters before it worn too ("vidc,," for "video").
    if (!TakeWornLettersBefore(word, gs, codes, first, end, "o", lexicon, read)) return 0;
    return takeO();
}

// Calls visit(gs, first, end, text, xHeight) on each word of the region that
// reads as kMinFLetters letters or more and nothing else: its glyphs, its
// letters' span in them, those letters lower-cased, and its line's x band
// (0: not measured).
template <typename Visit>
void ForEachLetterWord(LatinRegion* region, Visit&& visit) {
    for (LatinLine* line = region->lines; line != nullptr; line = line->next) {
        const int xHeight = LineXHeight(line);
        for (LatinWord* w = line->words; w != nullptr; w = w->next) {
            const std::vector<LatinGlyph*> gs = WordGlyphs(w);
            const auto [first, end] = WordCore(gs);
            std::string text;
            for (size_t i = first; i < end; ++i)
                text += static_cast<char>(LowerLetter(Code(gs[i])));
            if (text.size() < kMinFLetters || !LettersOnly(text.c_str())) continue;
            visit(gs, first, end, text, xHeight);
        }
    }
}

int ReadHooklessFs(LatinRegion* region, const LatinLexicon* lexicon,
                   const StraightFootReader* footOf) {
    if (lexicon == nullptr) return 0;
    // The shorter 't's are the face's own: worn 'f's read so stand with the
    // ascenders.
    int tallest = std::numeric_limits<int>::max();
    if (int t = 0, ascender = 0; ShortTs(region, kTallStemLetters, &t, &ascender))
        tallest = (t + ascender + 1) / 2;
    // By their feet only in a face whose 't's curl into tails: in one whose
    // 't' is a plain cross (a geometric sans) every 't' stands straight.
    if (footOf != nullptr) {
        size_t all = 0, straight = 0;
        for (const LatinLine* line = region->lines; line != nullptr; line = line->next)
            for (const LatinWord* w = line->words; w != nullptr; w = w->next)
                for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                    if (Code(g) == 't') {
                        ++all;
                        straight += (*footOf)(g) ? 1 : 0;
                    }
        if (all < kMinHeightSamples || kStraightTsShare * straight > all) footOf = nullptr;
    }
    if (tallest == std::numeric_limits<int>::max() && footOf == nullptr) return 0;
    int changed = 0;
    ForEachLetterWord(region, [&](const std::vector<LatinGlyph*>& gs, size_t first, size_t end,
                                  std::string& text, int xHeight) {
        for (size_t i = first; i < end; ++i) {
            if (Code(gs[i]) != 't') continue;
            const bool tall = xHeight != 0 && kXSixteenths * Height(gs[i]) / xHeight >= tallest;
            if (!tall && (footOf == nullptr || !(*footOf)(gs[i]))) continue;
            // A common word stays one ("into" is no "info"); a tail can
            // wear away too, so by its foot alone it stays whatever the
            // other ("it" is no "if").
            const bool common = IsCommonWord(text.c_str());
            text[i - first] = 'f';
            if (LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) == 1 &&
                (!common || (tall && IsCommonWord(text.c_str())))) {
                SetOnly(gs[i], 'f');
                ++changed;
            } else {
                text[i - first] = 't';
            }
        }
    });
    return changed;
}

int ReadLoneBowls(LatinRegion* region, const StemStrokesReader* strokes) {
    if (strokes == nullptr) return 0;
    int changed = 0;
    for (LatinLine* line = region->lines; line != nullptr; line = line->next) {
        const int xHeight = LineXHeight(line);
        if (xHeight == 0) continue;
        for (LatinWord* w = line->words; w != nullptr; w = w->next) {
            const std::vector<LatinGlyph*> gs = WordGlyphs(w);
            const auto [first, end] = WordCore(gs);
            if (end - first != 1 || Code(gs[first]) != 'u') continue;
            const LatinGlyph* g = gs[first];
            size_t stems = 0;
            if (8 * Height(g) > kXBandEighths * xHeight ||
                !BowlBesideStem(g->left, g->right, g->bottom, xHeight, *strokes, &stems) ||
                stems != 2)
                continue;
            SetOnly(gs[first], 'a');
            ++changed;
        }
    }
    return changed;
}

// A 't' whose bar wore away reads 'l', but its top stays where the face's
// 't' stops, short of the ascenders: an 'l' standing nearer the 't's height
// than theirs is a 't' where the word with one is known ("dale": "date").
// Measured as the tall 't's are, against the ascenders other than 'l'.
constexpr const char* kTallNotLLetters = "bdhk";

int ReadShortLsAsTs(LatinRegion* region, const LatinLexicon* lexicon) {
    int t = 0, ascender = 0;
    if (lexicon == nullptr || !ShortTs(region, kTallNotLLetters, &t, &ascender)) return 0;
    const int shortest = (t + ascender) / 2;  // an 'l' below it is short
    int changed = 0;
    ForEachLetterWord(region, [&](const std::vector<LatinGlyph*>& gs, size_t first, size_t end,
                                  std::string& text, int xHeight) {
        if (xHeight == 0) return;
        std::vector<size_t> shorts;
        for (size_t i = first; i < end; ++i)
            if (Code(gs[i]) == 'l' && kXSixteenths * Height(gs[i]) / xHeight < shortest)
                shorts.push_back(i);
        if (shorts.empty()) return;
        for (size_t i : shorts) text[i - first] = 't';
        if (LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) != 1) return;
        for (size_t i : shorts) SetOnly(gs[i], 't');
        changed += static_cast<int>(shorts.size());
    });
    return changed;
}

int ReadBarredStems(LatinRegion* region, const LatinLexicon* lexicon, const BarredStemReader* barOf,
                    const OpenStemsReader* roundOf) {
    if (lexicon == nullptr || barOf == nullptr) return 0;
    int changed = 0;
    ForEachLetterWord(region, [&](const std::vector<LatinGlyph*>& gs, size_t first, size_t end,
                                  const std::string& text, int xHeight) {
        if (xHeight == 0) return;
        // A capital 'I' is as plain a stem, after a small letter.
        std::vector<size_t> stems;
        for (size_t i = first; i < end; ++i) {
            const int c = Code(gs[i]);
            const bool stem =
                c == 'l' || c == 'i' || (c == 'I' && i > first && IsSmallLetter(Code(gs[i - 1])));
            if (stem && (*barOf)(gs[i], xHeight)) stems.push_back(i);
        }
        if (stems.empty()) return;
        // A word known as read becomes only one of the commonest ("oil":
        // "off"): a stem's wobble may pass for a stub now and then, and
        // "light" is likelier its own than "fight".
        const bool asRead = LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) == 1;
        auto known = [&](const std::string& t) {
            return LexiconLookup(t.data(), lexicon, static_cast<int>(t.size())) == 1 &&
                   (!asRead || IsCommonWord(t.c_str()));
        };
        std::string mended = text;
        for (size_t i : stems) mended[i - first] = 'f';
        std::vector<size_t> rounds;
        if (!known(mended)) {
            for (size_t i = first; roundOf != nullptr && i < end; ++i)
                if (Code(gs[i]) == 'e' && (*roundOf)(gs[i])) {
                    rounds.push_back(i);
                    mended[i - first] = 'o';
                }
            if (rounds.empty() || !known(mended)) return;
        }
        for (size_t i : stems) SetOnly(gs[i], 'f');
        for (size_t i : rounds) SetOnly(gs[i], 'o');
        ++changed;
    });
    return changed;
}

// The glyphs of the word's letters (first..end) that `bands` finds the lone
// stroke of a worn letter, and what they read as (empty: none): one read 's'
// that spans the x band, or a first one rising over it beside a stem read 't'
// or 'l' as tall.
std::vector<SplitReadings> StrokeGlyphs(const std::vector<LatinGlyph*>& gs, size_t first,
                                        size_t end, const StrokeBandReader* bands) {
    std::vector<SplitReadings> found;
    const int xHeight = WordXHeight(gs);
    if (bands == nullptr || xHeight <= 0) return found;
    auto mark = [&](size_t i, SplitReadings r) {
        found.resize(gs.size());
        found[i] = r;
    };
    for (size_t i = first; i < end; ++i)
        if (Code(gs[i]) == 's' && (*bands)(gs[i]) >= kStrokeBandParts) mark(i, kStrokeReadings);
    if (end - first < 2 || !CodeIn(Code(gs[first]), "Ssx\\X") || !CodeIn(Code(gs[first + 1]), "tl"))
        return found;
    const LatinGlyph* stroke = gs[first];
    const LatinGlyph* stem = gs[first + 1];
    const int near = kStemBesideEighths * xHeight / 8;
    if (std::abs(stem->top - stroke->top) <= near && stem->bottom >= stroke->bottom - near &&
        4 * (*bands)(stroke) >= kCapitalStrokeQuarters * kStrokeBandParts)
        mark(first, kStrokeCapitals);
    return found;
}

int MendSplitGlyphWord(LatinWord* word, const LatinLexicon* lexicon, const LetterRereader& read,
                       const OpenStemsReader* open, const OpenStemsReader* barred,
                       const StemStrokesReader* strokes, const StrokeBandReader* bands) {
    if (lexicon == nullptr) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const auto [first, end] = WordCore(gs);
    std::string text;
    for (size_t i = first; i < end; ++i) text += static_cast<char>(LowerLetter(Code(gs[i])));
    if (text.size() < kMinFLetters || !LettersOnly(text.c_str()) ||
        LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) != 1 ||
        (SplitGlyphs(gs, open, strokes).empty() && BarredGlyphs(gs, barred).empty() &&
         StrokeGlyphs(gs, first, end, bands).empty() &&
         std::none_of(gs.begin() + first, gs.begin() + end, [open](const LatinGlyph* g) {
             return Code(g) == 'u' && open != nullptr && (*open)(g);
         })))
        return 0;
    // The lexicon confirmed the word as read, but its glyph holds two letters.
    const auto confirmed = word->flags & kWordInLexicon;
    word->flags &= ~confirmed;
    const int changed =
        MendWornWord(word, lexicon, read, true, nullptr, open, barred, strokes, bands);
    word->flags |= confirmed;
    return changed;
}

bool IsWornRegion(LatinRegion* region, WornTally* page) {
    WornTally own{};
    for (LatinLine* line = region->lines; line != nullptr; line = line->next)
        for (LatinWord* w = line->words; w != nullptr; w = w->next) {
            ++own.words;
            own.marked += HoldsWornMark(w) ? 1 : 0;
        }
    auto worn = [](const WornTally& t) {
        return t.marked >= kMinWornWords && t.marked * kWornWordsPer >= t.words;
    };
    if (page == nullptr) return worn(own);
    // Too short to hold kMinWornWords marks at the least share that counts,
    // a region shows little of its wear: it is the page's print, worn alike.
    page->words += own.words;
    page->marked += own.marked;
    const bool judged = worn(own) || own.words >= kMinWornWords * kWornWordsPer;
    return judged ? worn(own) : worn(*page);
}

int MendWornWord(LatinWord* word, const LatinLexicon* lexicon, const LetterRereader& read,
                 bool wornRegion, const LatinLexicon* names, const OpenStemsReader* open,
                 const OpenStemsReader* barred, const StemStrokesReader* strokes,
                 const StrokeBandReader* bands) {
    if (lexicon == nullptr || (word->flags & kWordInLexicon)) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    std::string codes;
    for (const LatinGlyph* g : gs) codes += static_cast<char>(Code(g));
    const auto [first, end] = WordCore(gs);
    if (end - first < 2 || end - first > kMaxWornLetters) return 0;
    int letters = 0, capitals = 0;
    for (size_t i = first; i < end; ++i) {
        const int c = static_cast<uint8_t>(codes[i]);
        letters += IsLetter(c) ? 1 : 0;
        capitals += IsCapitalLetter(c) ? 1 : 0;
    }
    if (letters == 0) return 0;
    // A word the lexicon knows as read stays, a closing bracket aside.
    std::string core;
    for (size_t i = first; i < end; ++i) core += static_cast<char>(codes[i]);
    if (!core.empty() && core.back() == ')') core.pop_back();
    // A capital after a small letter is no word's ("ofT" is no "oft"); read
    // small, a known word is mended only through its capitals ("shOWs" is no
    // "showy").
    bool capitalInside = false;
    for (size_t i = 1; i < core.size(); ++i)
        if (IsCapitalLetter(static_cast<uint8_t>(core[i])) &&
            IsSmallLetter(static_cast<uint8_t>(core[i - 1])))
            capitalInside = true;
    std::string small;
    for (char ch : core) small += static_cast<char>(LowerLetter(static_cast<uint8_t>(ch)));
    const bool knownSmall =
        capitalInside && small.size() >= kMinFLetters &&
        LexiconLookup(small.data(), lexicon, static_cast<int>(small.size())) == 1;
    if (capitalInside) core.clear();
    // In a worn region a short rare one may be a common word one reading
    // away ("hr": "for"); longer ones are often common enough themselves
    // ("white" is no worn "while").
    std::string lower;
    for (char ch : core) lower += static_cast<char>(LowerLetter(static_cast<uint8_t>(ch)));
    bool known = core.size() >= kMinFLetters &&
                 LexiconLookup(core.data(), lexicon, static_cast<int>(core.size())) == 1;
    // Its first glyph read as a capital, a word known read small is known for
    // what its glyphs show ("Ashen": its first stroke read 'A').
    const bool smallFirst =
        !known && capitals == 1 && lower.size() >= kMinFLetters &&
        IsCapitalLetter(static_cast<uint8_t>(core[0])) &&
        LexiconLookup(lower.data(), lexicon, static_cast<int>(lower.size())) == 1;
    // Names only for a word read with a capital first: a row of strokes and
    // stray glyphs then cannot pass as one.
    bool named = names != nullptr && !known && !core.empty();
    const bool capitalFirst = named && IsCapitalLetter(static_cast<uint8_t>(core[0]));
    if (capitalFirst && LexiconLookup(core.data(), names, static_cast<int>(core.size())) == 1)
        return 0;
    // A known word read through an open glyph: the lexicon cannot choose
    // between "punt" and "print", the join the letter lacks can.
    std::vector<bool> openAt;
    if ((known || smallFirst) && wornRegion && open != nullptr)
        for (size_t i = first; i < end; ++i)
            if (codes[i] == 'u' && (*open)(gs[i])) {
                openAt.resize(end, false);
                openAt[i] = true;
            }
    // A glyph of two letters makes no known word of it, unless one of the
    // commonest, likelier its own with a worn letter ("he").
    std::vector<SplitReadings> splitAt;
    std::vector<bool> barredAt;
    if (wornRegion && !IsCommonWord(lower.c_str())) barredAt = BarredGlyphs(gs, barred);
    if ((known || smallFirst) && wornRegion) splitAt = SplitGlyphs(gs, open, strokes);
    // But no 'n' has a falling stroke: that glyph is no letter of the word.
    if (IsCommonWord(lower.c_str()))
        for (SplitReadings& r : splitAt)
            if (r.data() != kVBeforeI && r.data() != kStrokeAfterR) r = {};
    // A worn 'v''s stroke beside a letter may as well be a worn 'w''s first
    // one run into the letter before ("renew" is "review" by its 'n', its 'e'
    // holding the 'w''s stroke): of a known word it is read either way.
    std::vector<SplitReadings> eitherAt;
    for (size_t i = 0; i < splitAt.size(); ++i)
        if (!splitAt[i].empty() && BesideWornV(splitAt[i].data())) {
            eitherAt.resize(gs.size());
            eitherAt[i] = splitAt[i];
            splitAt[i] = {};
        }
    if (std::all_of(splitAt.begin(), splitAt.end(), [](SplitReadings r) { return r.empty(); }))
        splitAt.clear();
    if (smallFirst && (!openAt.empty() || !splitAt.empty() || !eitherAt.empty()))
        known = true, named = false;
    if (!known) openAt.clear(), splitAt.clear(), eitherAt.clear();
    // Of a word the lexicon lacks, such a glyph may be read either way.
    std::vector<SplitReadings> twoAt = eitherAt;
    if (!known && wornRegion) twoAt = SplitGlyphs(gs, open, strokes);
    // Of a known word it is read so; of another it may stay an 'h' ("thc"
    // for "the": a neighbour's bar may touch a stem).
    for (size_t i = 0; known && i < barredAt.size(); ++i)
        if (barredAt[i]) {
            splitAt.resize(gs.size());
            splitAt[i] = kBarredReadings;
        }
    // A worn letter's lone stroke is never the letter read, known word or not.
    if (wornRegion && !IsCommonWord(lower.c_str())) {
        const std::vector<SplitReadings> strokeAt = StrokeGlyphs(gs, first, end, bands);
        for (size_t i = 0; i < strokeAt.size(); ++i)
            if (!strokeAt[i].empty()) {
                splitAt.resize(gs.size());
                splitAt[i] = strokeAt[i];
            }
    }
    const bool rare =
        known && wornRegion && lower.size() <= kMaxRareLetters && !IsCommonWord(lower.c_str());
    if (known && openAt.empty() && splitAt.empty() && eitherAt.empty() && !rare) return 0;
    WornSearch search;
    search.split = splitAt;
    search.barred = barredAt;
    if (!known && wornRegion && open != nullptr)
        for (size_t i = first; i < end; ++i)
            if (codes[i] == 'n' && (*open)(gs[i])) {
                search.arched.resize(end, false);
                search.arched[i] = true;
            }
    search.open = openAt;
    search.two = twoAt;
    search.commonOnly = known && openAt.empty() && splitAt.empty() && eitherAt.empty();
    search.capitals = capitals > 0;
    if (knownSmall) search.smallReading = small;
    search.xHigh = XHighGlyphs(gs);
    // Beside fewer letters read, an unread run makes too many words.
    if (wornRegion && end - first >= kMinRunWordGlyphs)
        search.unreadStems = UnreadRuns(gs, strokes);
    search.codes = &codes;
    search.first = first;
    search.wornRegion = wornRegion;
    search.end = end;
    search.lexicon = lexicon;
    if (named) search.names = names;
    search.From(first);
    search.TakeCommon();
    if (!search.fillWords.empty() && search.lookups < kMaxWornLookups &&
        static_cast<int>(search.fillWords[0].edits.size()) == search.best)
        ChooseFillWord(&search, gs, read);
    if (!openAt.empty() && search.words != 1 && rare) {
        // No word reads the open glyphs otherwise: a short rare word may
        // still be a common one worn ("hr": "for").
        WornSearch again = search;
        again.open.clear();
        again.commonOnly = true;
        again.lookups = 0;
        again.best = kMaxWornReadings + 1;
        again.words = again.common = 0;
        again.From(first);
        again.TakeCommon();
        search = again;
    }
    if (search.words == 0 && capitalFirst && !wornRegion) {
        // A clean region's name whose letters the classifier doubted: only a
        // name is taken, never a lexicon word the candidates make.
        WornSearch again = search;
        again.candidatesOf = &gs;
        again.lookups = 0;
        again.best = kMaxWornReadings + 1;
        again.words = again.common = 0;
        again.From(first);
        if (again.words == 1 &&
            LexiconLookup(again.word.data(), lexicon, static_cast<int>(again.word.size())) != 1)
            search = again;
    }
    if (search.words != 1 || search.lookups >= kMaxWornLookups) return 0;
    if (known && search.open.empty() && search.split.empty() && search.best != 1) return 0;
    // Read either way, the glyph must be read otherwise for a known word to
    // change: the word's other glyphs are not in doubt.
    if (known && openAt.empty() && splitAt.empty() && !eitherAt.empty() &&
        std::none_of(search.taken.begin(), search.taken.end(),
                     [](const WornEdit& e) { return BesideWornV(e.reading); }))
        return 0;
    const bool allCapitals = capitals >= 2 && capitals == letters;
    // A name keeps its capital where its first glyph was read as another letter.
    const bool name = named && LexiconLookup(search.word.data(), lexicon,
                                             static_cast<int>(search.word.size())) != 1;
    return TakeWornReadings(word, gs, search, read, first, allCapitals, name);
}

}  // namespace glyphcore
