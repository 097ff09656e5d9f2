// The compiled-in English word lexicon and the word checks built on it.
//
// The lexicon is a double-array trie (tools/latin_lexicon writes it; embedded
// with the assembler's .incbin): a 256-entry map from folded characters to 26
// letter codes and cells of {base, check, word end}. A step from cell s by
// code c goes to t = base(s) + c when check(t) == s.
//
// A word not found as read is tried again with its doubtful glyphs' second
// candidates (every combination up to a cap), with m read as r n, and with
// r n, n r, i n or n i merged into m. Stemming is Porter's algorithm as its
// reference implementation does it.
#include "glyphcore_latin/words/lexicon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "embed_file.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "latin_shared.h"

#ifndef KV_LATIN_LEXICON_FILE
#error "KV_LATIN_LEXICON_FILE must name the lexicon file to embed"
#endif
#ifndef KV_LATIN_NAMES_FILE
#error "KV_LATIN_NAMES_FILE must name the names lexicon file to embed"
#endif

KV_EMBED_FILE(kv_latin_lexicon, KV_LATIN_LEXICON_FILE);
KV_EMBED_FILE(kv_latin_names, KV_LATIN_NAMES_FILE);

namespace glyphcore {
namespace {

// File layout (little-endian, read in place): magic, uint32 cell count,
// uint32 word count, 256 int32 letter map, the cells.
constexpr char kLexiconMagic[8] = {'K', 'V', 'L', 'E', 'X', 'I', 'C', '1'};
constexpr size_t kHeaderBytes = 16;
constexpr int kMapEntries = 256;
constexpr int kRootBase = 1;
constexpr int kLeafBase = -1;
constexpr int kFoldLimit = 96;  // values up to here fold by + 32
constexpr int kFoldShift = 32;

constexpr int kMaxStemChars = 63;
// Doubtful: half the second score minus the first below this.
constexpr int kDoubtMargin = 100;
// An 'i' is doubtful when its 'l' scores less than this behind it.
constexpr int kCloseTwinMargin = 25;
// Beyond this many doubtful glyphs only the first ones are varied.
constexpr int kMaxVariedGlyphs = 12;
constexpr int kTableOrderLimit = 5;  // up to here the first doubtful glyph is most significant
constexpr int kMinMergeText = 5;
constexpr int kMergedScore = 10;
constexpr int kMergedAltScore = 20;
constexpr int kBowlDrop = 4;  // a b's bowl starts a quarter of its height down
// Words of three glyphs split their m as well: "worn" set tight reads "wom",
// and only the split finds it.
constexpr int kMinSplitWord = 3;
// Later candidates of doubtful glyphs are tried only up to this many words.
constexpr int kMaxFurtherLookups = 256;
constexpr int kScoreDoubtful = 100;  // CheckWordInLexicon: short parts must score below
constexpr int kCompactWordLength = 8;
constexpr int kMinApostrophePart = 3;
// TakeCandidateOfUnread varies at most this many unread glyphs together, in at
// most this many readings looked up.
constexpr int kMaxUnreadVaried = 4;
constexpr int kMaxUnreadLookups = 512;
// TakeLettersOfPoorGlyphs varies at most this many poorly read glyphs.
constexpr int kMaxPoorVaried = 4;

bool IsWordChar(int c) { return IsLetter(c) || c == '0' || c == '1'; }

const LexiconCell* Cells(const LatinLexicon* lex) {
    return static_cast<const LexiconCell*>(lex->cells);
}

// One trie step; false when the walk leaves the trie.
bool Step(const LatinLexicon* lex, int c, int* s, int* base) {
    const int folded = c <= kFoldLimit ? c + kFoldShift : c;
    if (folded < 0 || folded >= kMapEntries) return false;
    const int code = lex->letterMap[folded];
    if (code < 0) return false;
    const int t = *base + code;
    // A leaf's base of -1 plus code 0 would index before the table.
    if (t < 0 || t >= lex->cellCount) return false;
    const LexiconCell& cell = Cells(lex)[t];
    if (cell.check != *s) return false;
    *s = t;
    *base = cell.base;
    return true;
}

bool EndsWord(const LatinLexicon* lex, int s) {
    const LexiconCell& cell = Cells(lex)[s];
    return (cell.wordEnd & 0xff) == 1 || cell.base == kLeafBase;
}

// --- Porter stemmer -------------------------------------------------------

bool Cons(const PorterStemmer* z, int i) {
    switch (z->b[i]) {
        case 'a':
        case 'e':
        case 'i':
        case 'o':
        case 'u':
            return false;
        case 'y':
            return i == z->k0 ? true : !Cons(z, i - 1);
        default:
            return true;
    }
}

// The number of consonant-vowel sequences between k0 and j.
int StemMeasure(const PorterStemmer* z) {
    int n = 0;
    int i = z->k0;
    for (;;) {
        if (i > z->j) return n;
        if (!Cons(z, i)) break;
        ++i;
    }
    ++i;
    for (;;) {
        for (;;) {
            if (i > z->j) return n;
            if (Cons(z, i)) break;
            ++i;
        }
        ++i;
        ++n;
        for (;;) {
            if (i > z->j) return n;
            if (!Cons(z, i)) break;
            ++i;
        }
        ++i;
    }
}

bool VowelInStem(const PorterStemmer* z) {
    for (int i = z->k0; i <= z->j; ++i)
        if (!Cons(z, i)) return true;
    return false;
}

bool DoubleCons(const PorterStemmer* z, int j) {
    if (j < z->k0 + 1) return false;
    if (z->b[j] != z->b[j - 1]) return false;
    return Cons(z, j);
}

bool Cvc(const PorterStemmer* z, int i) {
    if (i < z->k0 + 2 || !Cons(z, i) || Cons(z, i - 1) || !Cons(z, i - 2)) return false;
    const char ch = z->b[i];
    return ch != 'w' && ch != 'x' && ch != 'y';
}

bool Ends(PorterStemmer* z, std::string_view s) {
    const int length = static_cast<int>(s.size());
    // The last letter first: most suffixes a step tries end in another.
    if (length > z->k - z->k0 + 1 || z->b[z->k] != s.back()) return false;
    if (std::memcmp(z->b + z->k - length + 1, s.data(), length) != 0) return false;
    z->j = z->k - length;
    return true;
}

void SetTo(PorterStemmer* z, const char* s) {
    const int length = static_cast<int>(std::strlen(s));
    std::memmove(z->b + z->j + 1, s, length);
    z->k = z->j + length;
}

void Replace(PorterStemmer* z, const char* s) {
    if (StemMeasure(z) > 0) SetTo(z, s);
}

// The character before the last one, or 0 when the word is a single letter
// (the steps after 1b run without a length guard).
char Penultimate(const PorterStemmer* z) { return z->k - 1 >= z->k0 ? z->b[z->k - 1] : 0; }

void Step1ab(PorterStemmer* z) {
    if (z->b[z->k] == 's') {
        if (Ends(z, "sses")) {
            z->k -= 2;
        } else if (Ends(z, "ies")) {
            SetTo(z, "i");
        } else if (Penultimate(z) != 's') {
            --z->k;
        }
    }
    if (Ends(z, "eed")) {
        if (StemMeasure(z) > 0) --z->k;
    } else if ((Ends(z, "ed") || Ends(z, "ing")) && VowelInStem(z)) {
        z->k = z->j;
        if (Ends(z, "at")) {
            SetTo(z, "ate");
        } else if (Ends(z, "bl")) {
            SetTo(z, "ble");
        } else if (Ends(z, "iz")) {
            SetTo(z, "ize");
        } else if (DoubleCons(z, z->k)) {
            --z->k;
            const char ch = z->b[z->k];
            if (ch == 'l' || ch == 's' || ch == 'z') ++z->k;
        } else {
            z->j = z->k;
            if (StemMeasure(z) == 1 && Cvc(z, z->k)) SetTo(z, "e");
        }
    }
}

void Step1c(PorterStemmer* z) {
    if (Ends(z, "y") && VowelInStem(z)) z->b[z->k] = 'i';
}

struct Rule {
    std::string_view suffix;
    const char* replacement;
};

// Applies the first rule of a step's list (in order of preference) whose
// suffix ends the word; Replace when the stem measure allows.
template <size_t N>
void FirstRule(PorterStemmer* z, const Rule (&rules)[N]) {
    for (const Rule& r : rules)
        if (Ends(z, r.suffix)) {
            Replace(z, r.replacement);
            return;
        }
}

void Step2(PorterStemmer* z) {
    static constexpr Rule kRules[] = {{"ational", "ate"}, {"tional", "tion"}, {"enci", "ence"},
                                      {"anci", "ance"},   {"izer", "ize"},    {"bli", "ble"},
                                      {"alli", "al"},     {"entli", "ent"},   {"eli", "e"},
                                      {"ousli", "ous"},   {"ization", "ize"}, {"ation", "ate"},
                                      {"ator", "ate"},    {"alism", "al"},    {"iveness", "ive"},
                                      {"fulness", "ful"}, {"ousness", "ous"}, {"aliti", "al"},
                                      {"iviti", "ive"},   {"biliti", "ble"},  {"logi", "log"}};
    FirstRule(z, kRules);
}

void Step3(PorterStemmer* z) {
    static constexpr Rule kRules[] = {{"icate", "ic"}, {"ative", ""},  {"alize", "al"},
                                      {"iciti", "ic"}, {"ical", "ic"}, {"ful", ""},
                                      {"ness", ""}};
    FirstRule(z, kRules);
}

void Step4(PorterStemmer* z) {
    static constexpr std::string_view kSuffixes[] = {"al",   "ance", "ence",  "er",   "ic",  "able",
                                                     "ible", "ant",  "ement", "ment", "ent", "ou",
                                                     "ism",  "ate",  "iti",   "ous",  "ive", "ize"};
    // "ion" only after an 's' or a 't'.
    const bool matched =
        (Ends(z, "ion") && z->j >= z->k0 && (z->b[z->j] == 's' || z->b[z->j] == 't')) ||
        std::any_of(std::begin(kSuffixes), std::end(kSuffixes),
                    [z](std::string_view suffix) { return Ends(z, suffix); });
    if (matched && StemMeasure(z) > 1) z->k = z->j;
}

void Step5(PorterStemmer* z) {
    z->j = z->k;
    if (z->b[z->k] == 'e') {
        const int a = StemMeasure(z);
        if (a > 1 || (a == 1 && !Cvc(z, z->k - 1))) --z->k;
    }
    if (z->b[z->k] == 'l' && DoubleCons(z, z->k) && StemMeasure(z) > 1) --z->k;
}

// --- Word lookup ------------------------------------------------------------

void Normalize(LatinGlyph* g) { NormalizeAlternatives(g); }

// A '1' after a letter of the word is doubtful as well: the scan takes it as
// a letter, and its shape twin 'l' is the letter it stands for there
// ("sma11", "a1l"). Not before any letter ("10th"). A '0' is left alone: its
// twin 'O' keeps its case when taken ("HellO").
bool IsDoubtful(const LatinGlyph* g, uint32_t wordFlags, bool afterLetter, bool cleanStart) {
    if (g->count < 2) return false;
    const int c = Code(g);
    const bool listed =
        (std::strchr("aocetlImObR", c) != nullptr && c != 0) || (afterLetter && c == '1');
    const bool extended = (wordFlags & 1) != 0 && (c == 'n' || c == 'u' || c == 'v');
    // Worn type closes the feet of an 'n' into a 'u' bowl and opens a 'u' at
    // the bottom; it closes an 'h''s arch into a 'b''s bowl and breaks a
    // 'y''s tail off into a 'v': each pair is doubtful wherever the
    // classifier weighs both.
    const int second = g->codes[1] & 0xff;
    const bool twins = (c == 'n' && second == 'u') || (c == 'u' && second == 'n') ||
                       (c == 'h' && second == 'b') || (c == 'v' && second == 'y');
    // An 'l' whose top falls short of the ascenders reads 'i' (its dot the
    // stem's top); doubtful only where the classifier can barely tell the two.
    if (c == 'i' && second == 'l') return g->scores[1] - g->scores[0] < kCloseTwinMargin;
    // Any two letters the classifier scores almost alike ("QST", "BST" for
    // "GST", "punp" for "pump") are doubtful too, unless the word's reading
    // opens with a mark: there the scan has already shattered it, and varying
    // every close pair finds words that were never printed ("#ius" for "as"
    // made "its").
    if (cleanStart && IsLetter(c) && IsLetter(second) && LowerLetter(c) != LowerLetter(second) &&
        g->scores[1] - g->scores[0] < kCloseTwinMargin)
        return true;
    if (!listed && !extended && !twins) return false;
    return g->scores[1] / 2 - g->scores[0] < kDoubtMargin;
}

// The letters a doubtful glyph may read beyond its first two: later candidates
// within the doubt margin whose letter differs from both and from each other.
int FurtherLetters(const LatinGlyph* g, int16_t out[kGlyphReadings]) {
    int n = 0;
    for (int i = 2; i < g->count; ++i) {
        const int c = g->codes[i] & 0xff;
        if (!IsLetter(c) || (g->codes[i] & 0x80) != 0) continue;
        if (g->scores[i] / 2 - g->scores[0] >= kDoubtMargin) continue;
        bool seen = LowerLetter(c) == LowerLetter(Code(g)) ||
                    LowerLetter(c) == LowerLetter(g->codes[1] & 0xff);
        for (int k = 0; k < n && !seen; ++k) seen = LowerLetter(c) == LowerLetter(out[k] & 0xff);
        if (!seen) out[n++] = g->codes[i];
    }
    return n;
}

bool IsSplitMarker(const LatinGlyph* g) { return g->count == 2 && g->codes[1] == kSplitMarkerCode; }

// The code a pair of neighbouring glyphs may stand for together, 0 none: 'm'
// for r n, n r, i n and n i at one top; 'b' for an 'l' and an 'o' cut apart
// by a split path, the 'o' lower and on the same base line (a 'b' whose bowl
// the path search took for a letter of its own); with `pieces`, 'd', 'n' and
// 'U' for the pieces of worn letters.
int MergedCode(const LatinGlyph* a, const LatinGlyph* b, bool pieces) {
    const int x = Code(a);
    const int y = Code(b);
    const int ha = a->bottom - a->top + 1, hb = b->bottom - b->top + 1;
    if (x == 'l' && y == 'o') {
        const bool cutApart =
            (a->flags & kGlyphTouchRight) != 0 && (b->flags & kGlyphTouchLeft) != 0;
        const bool bowl =
            (b->top - a->top) * kBowlDrop >= ha && std::abs(a->bottom - b->bottom) * kBowlDrop < hb;
        return cutApart && bowl ? 'b' : 0;
    }
    // Worn letters fall into pieces that read as letters one by one: a 'd'
    // worn through where bowl meets stem, its bowl read 'c' beside a stem
    // that stands taller on the same foot; an 'n' whose arch wore away, two
    // stems at one top read 'i' with no dot over either.
    if (x == 'c' && CodeIn(y, "lIi1")) {
        if (!pieces) return 0;
        const bool foot = std::abs(a->bottom - b->bottom) * kBowlDrop < hb;
        const bool taller = (a->top - b->top) * kBowlDrop >= ha;
        return foot && taller ? 'd' : 0;
    }
    // A capital U broken at the foot of its first stem: that stem beside a
    // 'J' of the right stem and the bowl, at one top.
    if ((x == 'I' || x == 'l') && y == 'J') {
        if (!pieces) return 0;
        return std::abs(a->top - b->top) * kBowlDrop < std::min(ha, hb) ? 'U' : 0;
    }
    // An 'm' whose first arch wore through where it leaves the stem: the
    // stem with the arch's stub reads 't' beside an 'n', at one top (a real
    // 't' rises above the x-height; TryMergeToM holds the pair to the word's
    // small letters).
    if (x == 't' && y == 'n') {
        if (!pieces) return 0;
        return std::abs(a->top - b->top) * 4 < std::min(ha, hb) ? 'm' : 0;
    }
    if (x == 'i' && y == 'i') {
        if (!pieces) return 0;
        const bool dotless = TopMarkHeight(a) <= 0 && TopMarkHeight(b) <= 0;
        return dotless && std::abs(a->top - b->top) * 4 < std::min(ha, hb) ? 'n' : 0;
    }
    const bool letters = (x == 'r' && y == 'n') || (x == 'n' && y == 'r') ||
                         (x == 'i' && y == 'n') || (x == 'n' && y == 'i');
    if (!letters) return 0;
    if (std::abs(a->top - b->top) * 4 >= std::min(ha, hb)) return 0;
    return !IsSplitMarker(a) || IsSplitMarker(b) ? 'm' : 0;
}

bool MergePair(const LatinGlyph* a, const LatinGlyph* b) { return MergedCode(a, b, true) != 0; }

int CountGlyphs(const LatinGlyph* g) {
    int n = 0;
    for (; g != nullptr; g = g->next) ++n;
    return n;
}

// The choice (0 or 1) of doubtful glyph k of e in combination j.
int Choice(int j, int k, int e) {
    return e <= kTableOrderLimit ? (j >> (e - 1 - k)) & 1 : (j >> k) & 1;
}

}  // namespace

namespace {

int BindTrie(const uint8_t* begin, const uint8_t* end, LatinLexicon* lexicon) {
    const size_t size = static_cast<size_t>(end - begin);
    const size_t mapBytes = kMapEntries * sizeof(int32_t);
    if (size < kHeaderBytes + mapBytes ||
        std::memcmp(begin, kLexiconMagic, sizeof(kLexiconMagic)) != 0)
        return -1;
    uint32_t cellCount = 0;
    std::memcpy(&cellCount, begin + sizeof(kLexiconMagic), sizeof(cellCount));
    if (cellCount == 0 || (size - kHeaderBytes - mapBytes) / sizeof(LexiconCell) < cellCount)
        return -1;
    const auto* map = reinterpret_cast<const int32_t*>(begin + kHeaderBytes);
    lexicon->letterMap = map;
    lexicon->cellCount = static_cast<int32_t>(cellCount);
    lexicon->cells = begin + kHeaderBytes + mapBytes;
    return 0;
}

}  // namespace

int BindLatinLexicon(LatinLexicon* lexicon) {
    return BindTrie(kv_latin_lexicon_begin, kv_latin_lexicon_end, lexicon);
}

int BindLatinNames(LatinLexicon* names) {
    return BindTrie(kv_latin_names_begin, kv_latin_names_end, names);
}

int LexiconLookup(const char* text, const LatinLexicon* lexicon, int length) {
    int s = 0;
    int base = kRootBase;
    for (int i = 0; i < length; ++i)
        if (!Step(lexicon, static_cast<uint8_t>(text[i]), &s, &base)) return -1;
    return EndsWord(lexicon, s) ? 1 : -1;
}

int LexiconPrefixMatch(const char* text, const LatinLexicon* lexicon, int length) {
    int s = 0;
    int base = kRootBase;
    int found = -1;
    for (int i = 0; i < length; ++i) {
        if (!Step(lexicon, static_cast<uint8_t>(text[i]), &s, &base)) return found;
        if (EndsWord(lexicon, s)) found = i + 1;
    }
    return EndsWord(lexicon, s) ? length : found;
}

bool LexiconHasPrefix(const char* text, const LatinLexicon* lexicon, int length) {
    int s = 0;
    int base = kRootBase;
    for (int i = 0; i < length; ++i)
        if (!Step(lexicon, static_cast<uint8_t>(text[i]), &s, &base)) return false;
    return true;
}

int PorterStem(int last, PorterStemmer* z, char* buffer) {
    z->b = buffer;
    z->k = last;
    z->k0 = 0;
    z->j = 0;
    if (z->k <= z->k0 + 1) return z->k;
    Step1ab(z);
    Step1c(z);
    Step2(z);
    Step3(z);
    Step4(z);
    Step5(z);
    return z->k;
}

int StemWord(const char* word, int length, char* out) {
    std::memcpy(out, word, length);
    out[length] = 0;
    if (length <= 0) return 0;
    PorterStemmer z{};
    const int last = PorterStem(length - 1, &z, out);
    out[last + 1] = 0;
    return last + 1;
}

int LexiconLookupWithStem(int length, const LatinLexicon* lexicon, const char* text) {
    if (LexiconLookup(text, lexicon, length) == 1) return 1;
    if (length <= 0 || length > kMaxStemChars) return -1;
    char stem[kMaxStemChars + 1];
    const int n = StemWord(text, length, stem);
    return LexiconLookup(stem, lexicon, n);
}

void NormalizeAlternatives(LatinGlyph* g) {
    if (g->count <= 1) return;
    for (int i = 1; i < g->count; ++i) {
        if (g->codes[i] == g->codes[0]) continue;
        if (i != 1) {
            std::swap(g->codes[1], g->codes[i]);
            std::swap(g->scores[1], g->scores[i]);
        }
        return;
    }
    g->count = 1;
}

// A word-initial capital I before a small letter may be an 'l' the classifier
// never offered (the two are one shape; a noisy 'l' ranks I, ']' and '}').
bool IsCapitalIBeforeSmall(LatinGlyph* const scanned[], int at, int n) {
    if (at != 0 || n < 2 || Code(scanned[0]) != 'I') return false;
    const int next = Code(scanned[1]);
    return next >= 'a' && next <= 'z';
}

bool HasLetter(const int16_t options[], int count, int letter) {
    for (int i = 0; i < count; ++i)
        if (LowerLetter(options[i] & 0xff) == letter) return true;
    return false;
}

// When neither the first nor the second candidates of the doubtful glyphs make
// a word, their later candidates may: a blurred 'l' ranks 't', 'i' and 'f'
// before itself. Tries every combination in which at least one doubtful glyph
// takes a later letter (the first glyph's choice most significant), unless
// there are more than kMaxFurtherLookups; the word found is committed as the
// second-candidate search commits it.
bool LookupFurtherLetters(LatinGlyph* const scanned[], const int doubtful[], int e, int n,
                          const char* text, const LatinLexicon* lex) {
    int16_t options[kMaxLookupGlyphs][kGlyphReadings + 1];
    int counts[kMaxLookupGlyphs];
    bool further = false;
    int combinations = 1;
    for (int k = 0; k < e; ++k) {
        const LatinGlyph* d = scanned[doubtful[k]];
        options[k][0] = d->codes[0];
        counts[k] = 1;
        if (IsLetter(d->codes[1] & 0xff) && (d->codes[1] & 0x80) == 0)
            options[k][counts[k]++] = d->codes[1];
        int16_t later[kGlyphReadings];
        const int m = FurtherLetters(d, later);
        for (int i = 0; i < m; ++i) options[k][counts[k]++] = later[i];
        further = further || m > 0;
        if (IsCapitalIBeforeSmall(scanned, doubtful[k], n) &&
            !HasLetter(options[k], counts[k], 'l')) {
            options[k][counts[k]++] = 'l';
            further = true;
        }
        combinations *= counts[k];
        if (combinations > kMaxFurtherLookups) return false;
    }
    if (!further) return false;
    int pick[kMaxLookupGlyphs] = {};
    for (int j = 0; j < combinations; ++j) {
        int rest = j;
        bool usesLater = false;
        for (int k = e - 1; k >= 0; --k) {
            pick[k] = rest % counts[k];
            rest /= counts[k];
            usesLater = usesLater || pick[k] >= 2 ||
                        (pick[k] == 1 && !IsLetter(scanned[doubtful[k]]->codes[1] & 0xff));
        }
        if (!usesLater) continue;  // the second-candidate search had it
        char t[kMaxLookupGlyphs + 1];
        std::memcpy(t, text, static_cast<size_t>(n) + 1);
        for (int k = 0; k < e; ++k)
            t[doubtful[k]] = static_cast<char>(LowerLetter(options[k][pick[k]] & 0xff));
        if (LexiconLookupWithStem(n, lex, t) != 1) continue;
        for (int k = 0; k < e; ++k) {
            LatinGlyph* d = scanned[doubtful[k]];
            const int16_t code = options[k][pick[k]];
            if (d->codes[0] == code) continue;
            int at = 1;  // an added shape twin keeps the old reading second
            for (int i = 1; i < d->count; ++i)
                if (d->codes[i] == code) {
                    at = i;
                    break;
                }
            d->codes[at] = d->codes[0];
            d->codes[0] = code;
        }
        return true;
    }
    return false;
}

int DictionaryLookup(LatinWord* w, LatinWord* continuation, int mode, LatinState* state) {
    if (w->glyphCount < 2 || w->glyphCount > kMaxLookupGlyphs) return 0;
    const LatinLexicon* lex = state->engine.lexicon;

    // Hyphen join: the glyph before the hyphen links to the next line's word.
    LatinGlyph* hyphen = nullptr;
    LatinGlyph* hyphenLink = nullptr;
    if (continuation != nullptr && continuation->glyphs != nullptr) {
        LatinGlyph* before = nullptr;
        LatinGlyph* last = w->glyphs;
        for (int i = 1; i < w->glyphCount && last->next != nullptr; ++i) {
            before = last;
            last = last->next;
        }
        if (before != nullptr && last->codes[0] == '-') {
            const int joined = w->glyphCount + continuation->glyphCount - 1;
            if (joined > kMaxLookupGlyphs) return 0;
            hyphen = last;
            hyphenLink = before;
            before->next = continuation->glyphs;
            w->glyphCount = static_cast<int16_t>(joined);
        }
    }
    const int total = w->glyphCount;

    LatinGlyph* g = w->glyphs;
    int index = 0;
    while (g != nullptr && index < total && !IsWordChar(Code(g))) {
        g = g->next;
        ++index;
    }
    const bool cleanStart = index == 0;

    LatinGlyph* scanned[kMaxLookupGlyphs];
    char text[kMaxLookupGlyphs + 1];
    int doubtful[kMaxLookupGlyphs];
    int n = 0, e = 0, merges = 0;
    bool anyLetter = false;
    bool giveUp = false;
    while (g != nullptr && index < total && n < kMaxLookupGlyphs) {
        Normalize(g);
        if (IsDoubtful(g, w->flags, anyLetter, cleanStart)) doubtful[e++] = n;
        if (mode == 1 && n > 0 && MergePair(scanned[n - 1], g) &&
            !(hyphen != nullptr && scanned[n - 1] == hyphenLink))
            ++merges;
        scanned[n] = g;
        text[n] = static_cast<char>(LowerLetter(Code(g)));
        if (IsLetter(Code(g))) anyLetter = true;
        ++n;
        ++index;
        LatinGlyph* next = g->next;
        if (next != nullptr && index < total && !IsWordChar(Code(next))) {
            if (total - index > 2) giveUp = true;
            break;
        }
        g = next;
    }
    text[n] = 0;
    if (n < 2 || !anyLetter) giveUp = true;

    int result = 0;
    bool searchEnded = false;
    bool stemOnly = false;
    if (!giveUp) {
        if (mode == 1 && n < kMinMergeText) merges = 0;
        result = LexiconLookupWithStem(n, lex, text);
        // A reading the lexicon knows only through its stem ("coine": coin)
        // yields to a merge into m that makes a word ("come").
        stemOnly = result == 1 && merges > 0 && LexiconLookup(text, lex, n) != 1;
        const int varied = std::min(e, kMaxVariedGlyphs);
        int16_t chosen[kMaxLookupGlyphs];
        for (int j = 0; result != 1 && e > 0 && j < (1 << varied); ++j) {
            char t[kMaxLookupGlyphs + 1];
            std::memcpy(t, text, n + 1);
            bool valid = true;
            for (int k = 0; k < varied; ++k) {
                const LatinGlyph* d = scanned[doubtful[k]];
                const int pick = Choice(j, k, varied);
                int16_t code = d->codes[pick];
                int c = code & 0xff;
                if (c & 0x80) {
                    searchEnded = true;
                    break;
                }
                if (!IsLetter(c)) {
                    if (c >= '0' && c <= '9' && d->count > 2 && pick == 1 &&
                        IsLetter(d->codes[2] & 0xff)) {
                        code = d->codes[2];
                        c = code & 0xff;
                    } else {
                        valid = false;
                    }
                }
                chosen[k] = code;
                t[doubtful[k]] = static_cast<char>(LowerLetter(c));
            }
            if (searchEnded) break;
            if (!valid || LexiconLookupWithStem(n, lex, t) != 1) continue;
            result = 1;
            searchEnded = true;
            if (j == 0) break;
            for (int k = 0; k < varied; ++k) {
                LatinGlyph* d = scanned[doubtful[k]];
                if (d->codes[0] == chosen[k]) continue;
                int at = -1;
                for (int i = 1; i < d->count; ++i)
                    if (d->codes[i] == chosen[k]) {
                        at = i;
                        break;
                    }
                const int16_t old = d->codes[0];
                d->codes[0] = chosen[k];
                d->codes[at > 0 ? at : 1] = old;
            }
        }
    }
    if (!giveUp && result != 1 && !searchEnded && e > 0 &&
        LookupFurtherLetters(scanned, doubtful, std::min(e, kMaxVariedGlyphs), n, text, lex))
        result = 1;
    if ((result != 1 || stemOnly) && !searchEnded && merges > 0 && n >= 2) {
        LatinGlyph** link = hyphen != nullptr ? &hyphenLink : nullptr;
        if (TryMergeToM(n, scanned[0], scanned[n - 1], link, merges, state, !giveUp) == 1) {
            result = 1;
            --w->glyphCount;
        }
    }

    if (hyphen != nullptr) {
        continuation->glyphs = hyphenLink->next;
        continuation->glyphCount = static_cast<int16_t>(CountGlyphs(continuation->glyphs));
        hyphenLink->next = hyphen;
        int count = 0;
        for (LatinGlyph* x = w->glyphs; x != nullptr; x = x->next) {
            ++count;
            if (x == hyphen) break;
        }
        w->glyphCount = static_cast<int16_t>(count);
        if (result == 1) continuation->flags |= kWordInLexicon;
    }
    if (result == 1) w->flags |= kWordInLexicon;
    return result;
}

// Whether the pair a, b stands no taller than the other small letters of the
// word's `length` glyphs from `first` (an eighth of slack): a worn 'h' read as
// 'n' beside a 't' reaches the ascenders. False with no such letter.
bool PairAtXHeight(const LatinGlyph* first, int length, const LatinGlyph* a, const LatinGlyph* b) {
    int xHeight = 0;
    for (const LatinGlyph* g = first; g != nullptr && length-- > 0; g = g->next)
        if (g != a && g != b && CodeIn(Code(g), kXHeightLetters))
            xHeight = std::max(xHeight, Height(g));
    const int pair = std::max(b->bottom, a->bottom) - std::min(a->top, b->top) + 1;
    return xHeight > 0 && 8 * pair <= 9 * xHeight;
}

int TryMergeToM(int length, LatinGlyph* first, LatinGlyph* last, LatinGlyph** hyphenLink,
                int candidates, LatinState* state, bool pieces) {
    int tried = 0;
    LatinGlyph* before = nullptr;  // the glyph before `prev`
    LatinGlyph* prev = first;
    for (int index = 1;
         index < length && prev != last && prev->next != nullptr && tried < candidates; ++index) {
        LatinGlyph* g = prev->next;
        const bool joinPair = hyphenLink != nullptr && *hyphenLink == prev;
        int code = MergedCode(prev, g, pieces);
        if (code == 'm' && Code(prev) == 't' && !PairAtXHeight(first, length, prev, g)) code = 0;
        if (code != 0 && !joinPair) {
            ++tried;
            LatinGlyph merged = *prev;
            merged.count = code == 'm' ? 2 : 1;
            merged.codes[0] = static_cast<int16_t>(code);
            merged.scores[0] = kMergedScore;
            merged.codes[1] = '5';
            merged.scores[1] = kMergedAltScore;
            merged.next = g->next;
            LatinWord trial{};
            trial.glyphCount = static_cast<int16_t>(length - 1);
            trial.glyphs = before == nullptr ? &merged : first;
            if (before != nullptr) before->next = &merged;
            const int r = DictionaryLookup(&trial, nullptr, 0, state);
            if (before != nullptr) before->next = prev;
            if (r == 1) {
                prev->count = 1;
                prev->codes[0] = static_cast<int16_t>(code);
                prev->scores[0] = kMergedScore;
                prev->top = std::min(prev->top, g->top);
                prev->bottom = std::max(prev->bottom, g->bottom);
                prev->right = g->right;
                prev->next = g->next;
                if (hyphenLink != nullptr && *hyphenLink == g) *hyphenLink = prev;
                std::free(g);
                return 1;
            }
        }
        before = prev;
        prev = g;
    }
    return 0;
}

int CheckWordInLexicon(LatinWord* w, const LatinState* state) {
    const int count = w->glyphCount;
    if (count < 2 || count > kMaxCheckGlyphs) return 0;
    LatinGlyph* g = w->glyphs;
    int skipped = 0;
    while (g != nullptr && skipped < count && !IsWordChar(Code(g))) {
        g = g->next;
        ++skipped;
    }
    const int remain = count - skipped;
    if (remain * 2 < count) return 0;

    LatinGlyph* glyphs[kMaxCheckGlyphs];
    char text[kMaxCheckGlyphs + 1];
    int len = 0;
    for (; g != nullptr && len < remain; g = g->next) {
        Normalize(g);
        glyphs[len] = g;
        text[len] = static_cast<char>(LowerLetter(Code(g)));
        ++len;
    }
    text[len] = 0;
    if (len < 2) return 0;

    const LatinLexicon* lex = state->engine.lexicon;
    int p = 0, longest = 0, m = 0;
    while (p < len) {
        m = LexiconPrefixMatch(text + p, lex, len - p);
        if (m == -1) return 0;
        longest = std::max(longest, m);
        if (m <= 2)
            for (int i = p; i < p + m; ++i) {
                const bool plain = std::strchr("aocelmtb", text[i]) != nullptr && text[i] != 0;
                const bool nuv = (w->flags & kWordMostBar) != 0 &&
                                 (text[p] == 'n' || text[p] == 'u' || text[p] == 'v');
                if (glyphs[i]->scores[0] > kScoreDoubtful && (plain || nuv)) return 0;
            }
        p += m;
        if (p >= len) break;
        if (IsWordChar(text[p])) {
            // Two lexicon words run together: they must stand clearly apart.
            if (m < 2) return 0;
            int widths = 0, widestGap = 0;
            for (int i = p - m; i < p - 1; ++i) {
                widths += glyphs[i]->right - glyphs[i]->left + 1;
                widestGap = std::max(widestGap, glyphs[i + 1]->left - glyphs[i]->right);
            }
            const int gap = glyphs[p]->left - glyphs[p - 1]->right;
            if (gap <= std::max((widths / m) / 3, widestGap * 3 / 2)) return 0;
            continue;
        }
        const char c = text[p];
        int q = p;
        while (q < len && !IsWordChar(text[q])) ++q;
        if (q + 1 == len - 1 && c == '\'') {
            if (text[q + 1] != 's') return 0;
        } else if (c == '-') {
            if (q == len) return 0;
        } else if (c != '/' && c != ',' && c != '.') {
            if (q != len) return 0;
        }
        p = q;
    }
    return m > 0 && 2 * longest >= std::min(count, kCompactWordLength) ? 1 : 0;
}

// The lookup folds case, so a confirmed word that starts with a small letter
// has small letters after it: a capital there whose small form has the same
// shape (S for s in "itS") was only read too tall, and reads small.
void SmallCaseAlikeCapitals(LatinWord* w, const CharTables& t) {
    LatinGlyph* g = w->glyphs;
    int n = w->glyphCount;
    while (g != nullptr && n > 0 && !IsLetter(Code(g))) {
        g = g->next;
        --n;
    }
    if (g == nullptr || n <= 0) return;
    // A first capital no taller than the word's x-height letters was taken
    // for its small twin's sake ("Came" from a worn 'c'): it reads small.
    const int first = Code(g);
    if (first >= 'A' && first <= 'Z' && t.caseAlike[first] != 0 && t.smallForm[first] != 0) {
        int xHeight = 0;
        int k = n - 1;
        for (const LatinGlyph* o = g->next; o != nullptr && k > 0; o = o->next, --k)
            if (std::strchr(kXHeightLetters, Code(o)) != nullptr && Code(o) != 0)
                xHeight = std::max(xHeight, Height(o));
        if (xHeight > 0 && Height(g) <= xHeight + 1)
            g->codes[0] = static_cast<int16_t>((g->codes[0] & ~0xff) | t.smallForm[first]);
    }
    if (Code(g) < 'a' || Code(g) > 'z') return;
    for (g = g->next, --n; g != nullptr && n > 0; g = g->next, --n) {
        const int c = Code(g);
        if (c < 'A' || c > 'Z' || t.caseAlike[c] == 0 || t.smallForm[c] == 0) continue;
        g->codes[0] = static_cast<int16_t>((g->codes[0] & ~0xff) | t.smallForm[c]);
    }
}

namespace {

// The word's text as read, looked up: leading marks skipped, up to two
// trailing ones allowed, as DictionaryLookup scans a word.
bool ReadsAsWord(const LatinWord* w, const LatinLexicon* lex) {
    char text[kMaxLookupGlyphs + 1];
    int n = 0, index = 0;
    bool letter = false;
    const LatinGlyph* g = w->glyphs;
    while (g != nullptr && index < w->glyphCount && !IsWordChar(Code(g))) {
        g = g->next;
        ++index;
    }
    for (; g != nullptr && index < w->glyphCount; g = g->next, ++index) {
        if (!IsWordChar(Code(g))) {
            if (w->glyphCount - index > 2) return false;
            break;
        }
        if (n == kMaxLookupGlyphs) return false;
        letter = letter || IsLetter(Code(g));
        text[n++] = static_cast<char>(LowerLetter(Code(g)));
    }
    text[n] = 0;
    return n >= 2 && letter && LexiconLookupWithStem(n, lex, text) == 1;
}

// A glyph the recogniser could not read (score 400) whose code is none of its
// scored candidates carries a guess ("wilt", "wi}l" for a blurred "will").
// Before the word is looked up as read, the letters among the candidates of
// such glyphs, of a letter's height, take the guesses' places. The unread
// glyphs are varied together, each keeping its guess as one option worth the
// unread score, since a word may need several of them ("fett" for a blurred
// "fell": one bar alone makes "felt" with the other's guess); of the
// combinations that make a lexicon word the one of least total score is kept
// (the first in score order on a tie), each guess going to the place of the
// candidate that replaced it.
bool TakeCandidateOfUnread(LatinWord* w, const LatinLexicon* lex) {
    struct Unread {
        LatinGlyph* glyph;
        int16_t guess;
        int options[kGlyphReadings];  // reading indexes; 0 keeps the guess
        int count;
    };
    Unread unread[kMaxUnreadVaried];
    int n = 0, combinations = 1;
    const int wordHeight = w->bottom - w->top + 1;
    int k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount && n < kMaxUnreadVaried;
         g = g->next, ++k) {
        if (g->scores[0] != kUnreadScore || g->count < 2 || 2 * Height(g) < wordHeight) continue;
        bool scored = false;
        for (int i = 1; i < g->count && !scored; ++i) scored = g->codes[i] == g->codes[0];
        if (scored) continue;
        Unread u{g, g->codes[0], {0}, 1};
        for (int i = 1; i < g->count; ++i)
            if (IsLetter(g->codes[i] & 0xff) && (g->codes[i] & 0x80) == 0) u.options[u.count++] = i;
        if (u.count == 1 || combinations * u.count > kMaxUnreadLookups) continue;
        combinations *= u.count;
        unread[n++] = u;
    }
    if (n == 0) return false;
    auto cost = [](const Unread& u, int option) {
        return option == 0 ? kUnreadScore : static_cast<int>(u.glyph->scores[u.options[option]]);
    };
    int best = -1, bestCost = 0;
    for (int j = 0; j < combinations; ++j) {
        int rest = j, total = 0;
        bool guessesOnly = true;
        for (int v = n - 1; v >= 0; --v) {
            Unread& u = unread[v];
            // Option 0 (the guess) last, so a tie goes to the candidates in score order.
            const int option = (rest % u.count + 1) % u.count;
            rest /= u.count;
            u.glyph->codes[0] = option == 0 ? u.guess : u.glyph->codes[u.options[option]];
            total += cost(u, option);
            guessesOnly = guessesOnly && option == 0;
        }
        if (guessesOnly || (best >= 0 && total >= bestCost) || !ReadsAsWord(w, lex)) continue;
        best = j;
        bestCost = total;
    }
    for (int v = n - 1, rest = best; v >= 0; --v) {
        Unread& u = unread[v];
        u.glyph->codes[0] = u.guess;
        if (best < 0) continue;
        const int option = (rest % u.count + 1) % u.count;
        rest /= u.count;
        if (option == 0) continue;
        u.glyph->codes[0] = u.glyph->codes[u.options[option]];
        u.glyph->codes[u.options[option]] = u.guess;
    }
    return best >= 0;
}

// The reading index of the nearest other letter a poorly read glyph may stand
// for: its first later reading that is a letter of another name, digits and
// marks passed over (a blurred 'l' ranks 'J' and '1' before itself), when it
// lies within the doubt margin; -1 otherwise.
int NearestOtherLetter(const LatinGlyph* g) {
    for (int i = 1; i < g->count && i < kGlyphReadings; ++i) {
        const int c = g->codes[i] & 0xff;
        if (!IsLetter(c) || (g->codes[i] & 0x80) != 0 || LowerLetter(c) == LowerLetter(Code(g)))
            continue;
        return g->scores[i] / 2 - g->scores[0] < kDoubtMargin ? i : -1;
    }
    return -1;
}

}  // namespace

bool TakeLettersOfPoorGlyphs(LatinWord* w, const LatinLexicon* lex) {
    LatinGlyph* varied[kMaxPoorVaried];
    int option[kMaxPoorVaried];
    int n = 0, letters = 0, k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount; g = g->next, ++k) {
        if (!IsLetter(Code(g))) continue;
        ++letters;
        if (g->scores[0] <= kGoodScore) continue;
        const int i = NearestOtherLetter(g);
        if (i < 0) continue;
        if (n == kMaxPoorVaried) return false;  // read too poorly for the lexicon to mend
        varied[n] = g;
        option[n++] = i;
    }
    // The lexicon fills in a few letters of a word read well elsewhere; it
    // does not make the word.
    if (n == 0 || 2 * n > letters) return false;
    int16_t first[kMaxPoorVaried];
    for (int v = 0; v < n; ++v) first[v] = varied[v]->codes[0];
    int best = -1, bestCost = 0;
    for (int j = 1; j < (1 << n); ++j) {
        int cost = 0;
        for (int v = 0; v < n; ++v) {
            const bool other = (j >> v) & 1;
            varied[v]->codes[0] = other ? varied[v]->codes[option[v]] : first[v];
            cost += other ? varied[v]->scores[option[v]] : varied[v]->scores[0];
        }
        if ((best >= 0 && cost >= bestCost) || !ReadsAsWord(w, lex)) continue;
        best = j;
        bestCost = cost;
    }
    for (int v = 0; v < n; ++v) {
        varied[v]->codes[0] = first[v];
        if (best < 0 || !((best >> v) & 1)) continue;
        varied[v]->codes[0] = varied[v]->codes[option[v]];
        varied[v]->codes[option[v]] = first[v];
    }
    return best >= 0;
}

namespace {

// The scan of a word stops at its first mark, so a word with an apostrophe
// inside ("o'clock", read "o'ctock") is never looked up. The part after an
// apostrophe that follows letters is looked up as a word of its own, with the
// second-candidate search, when it has kMinApostrophePart glyphs or more
// (shorter parts are the endings of "don't", "we've").
bool LookUpAfterApostrophe(LatinWord* w, LatinState* state) {
    LatinGlyph* g = w->glyphs;
    int index = 0;
    for (; g != nullptr && index < w->glyphCount && Code(g) != kApostrophe; g = g->next, ++index)
        if (!IsLetter(Code(g))) return false;
    if (g == nullptr || index == 0 || g->next == nullptr) return false;
    const int rest = w->glyphCount - index - 1;
    if (rest < kMinApostrophePart) return false;
    LatinWord part{};
    part.glyphs = g->next;
    part.glyphCount = static_cast<int16_t>(rest);
    part.flags = w->flags & ~kWordInLexicon;
    return DictionaryLookup(&part, nullptr, 0, state) == 1;
}

// A speck of paper or a piece of a stroke inside a word reads as a mark
// between two letters ("S'old", "PL.EASE", "BLAC:K"). When the word has one
// such mark, no other glyph the recogniser could not read (a word read that
// poorly is left to the re-recognition), and its letters without it make a
// lexicon word of three letters or more, the mark goes; but an apostrophe
// before a contraction's ending ("can't", "we'll") stays. The mark's ink
// joins the nearer letter, so the word keeps its gaps.
constexpr const char* kMarksInsideWords = ".,:'";
constexpr const char* kContractionEndings[] = {"s", "t", "m", "d", "ll", "re", "ve"};
constexpr int kMinJoinedLetters = 3;

bool DropMarkInsideWord(LatinWord* w, const LatinLexicon* lex) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    size_t first = 0, end = gs.size();
    while (first < end && !IsLetter(Code(gs[first]))) ++first;
    while (end > first && !IsLetter(Code(gs[end - 1]))) --end;
    size_t mark = 0;
    for (size_t i = first; i < end; ++i) {
        if (IsLetter(Code(gs[i]))) continue;
        if (mark != 0 || std::strchr(kMarksInsideWords, Code(gs[i])) == nullptr ||
            Code(gs[i]) == 0 || !IsLetter(Code(gs[i - 1])) || !IsLetter(Code(gs[i + 1])))
            return false;
        mark = i;
    }
    if (mark == 0 || static_cast<int>(end - first) - 1 < kMinJoinedLetters) return false;
    for (size_t i = 0; i < gs.size(); ++i)
        if (i != mark && gs[i]->scores[0] >= kUnreadScore) return false;
    if (Code(gs[mark]) == kApostrophe) {
        std::string ending;
        for (size_t i = mark + 1; i < end; ++i)
            ending += static_cast<char>(LowerLetter(Code(gs[i])));
        for (const char* contraction : kContractionEndings)
            if (ending == contraction) return false;
    }
    gs[mark - 1]->next = gs[mark]->next;
    --w->glyphCount;
    if (!ReadsAsWord(w, lex)) {
        gs[mark - 1]->next = gs[mark];
        ++w->glyphCount;
        return false;
    }
    const LatinGlyph* m = gs[mark];
    LatinGlyph* before = gs[mark - 1];
    LatinGlyph* after = gs[mark + 1];
    LatinGlyph* nearer = m->left - before->right <= after->left - m->right ? before : after;
    nearer->left = std::min(nearer->left, m->left);
    nearer->right = std::max(nearer->right, m->right);
    nearer->top = std::min(nearer->top, m->top);
    nearer->bottom = std::max(nearer->bottom, m->bottom);
    std::free(gs[mark]);
    return true;
}

// A glyph read as one letter that is two letters run together, cut in two
// when the word then reads as a lexicon word. An 'H' after a small letter
// whose ink lies in separate pieces is no H (the bar joins an H's stems) but
// two bars: a blurred "ll" read whole ("feH" for "fell"), cut at its middle
// column. A 'd' four fifths as wide as it is tall or wider is a round letter
// touching an 'l' or a 't' ("Totd" for "Total" in smeared print): a d's bowl
// and stem span no more than an o's width (on the receipts nine 'd's in ten
// are narrower). It is cut where the stem begins, a third of the way in from
// the right, when one pair alone makes a word. A 'y' a quarter wider than the
// word's other small letters is an 'r' whose arm runs into it, cut a third of
// the way in from the left.
constexpr int kWideDWidth = 5;  // wide: width * 5 >= height * 4
constexpr int kWideDHeight = 4;
constexpr int kStemShareOfPair = 3;  // the stem of a run-together pair
constexpr const char* kPairsOfH[] = {"ll"};
constexpr const char* kPairsOfWideD[] = {"al", "ol", "el", "cl", "at", "ot", "et", "ct"};
// "Summay" for "Summary" in condensed receipt print.
constexpr int kWideYShare = 4;  // wide: width * 4 >= 5 * the small letters' width
constexpr int kWideYOf = 5;
constexpr const char* kPairsOfWideY[] = {"ry"};

constexpr int kNoWidth = 1 << 14;  // wider than any glyph

// The median width of the word's small letters but g, of one width class
// (no m or w); kNoWidth without any.
int WordSmallWidth(LatinWord* w, const LatinGlyph* g) {
    std::vector<int> widths;
    for (const LatinGlyph* o : WordGlyphs(w))
        if (o != g && CodeIn(Code(o), "acenorsuvxz")) widths.push_back(o->right - o->left + 1);
    if (widths.empty()) return kNoWidth;
    return Median(widths);
}

bool SplitIntoTwoLetters(LatinWord* w, const LatinLexicon* lex) {
    if (w->glyphCount >= kMaxLookupGlyphs) return false;
    LatinGlyph* before = nullptr;
    int k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount;
         before = g, g = g->next, ++k) {
        const int width = g->right - g->left + 1;
        const char* const* pairs = nullptr;
        size_t pairCount = 0;
        int cut = 0;  // the first glyph's right column
        if (Code(g) == 'H' && (g->flags & kGlyphUnexplainedInk) && before != nullptr &&
            Code(before) >= 'a' && Code(before) <= 'z' && width > 1) {
            pairs = kPairsOfH;
            pairCount = std::size(kPairsOfH);
            cut = (g->left + g->right) / 2;
        } else if (Code(g) == 'd' && width * kWideDWidth >= Height(g) * kWideDHeight &&
                   width > kStemShareOfPair) {
            pairs = kPairsOfWideD;
            pairCount = std::size(kPairsOfWideD);
            cut = g->right - width / kStemShareOfPair;
        } else if (Code(g) == 'y' && width * kWideYShare >= WordSmallWidth(w, g) * kWideYOf &&
                   width > kStemShareOfPair) {
            pairs = kPairsOfWideY;
            pairCount = std::size(kPairsOfWideY);
            cut = g->left + width / kStemShareOfPair;
        }
        // Two pairs that make words leave the glyph as read ("wdl": wall or
        // well); the word's later passes may read it whole.
        LatinGlyph taken[2];
        int found = 0;
        for (size_t p = 0; p < pairCount && found < 2; ++p) {
            LatinGlyph first = *g, second = *g;
            first.count = second.count = 1;
            first.flags &= ~kGlyphUnexplainedInk;
            second.flags &= ~kGlyphUnexplainedInk;
            first.codes[0] = pairs[p][0];
            second.codes[0] = pairs[p][1];
            first.right = static_cast<int16_t>(cut);
            second.left = static_cast<int16_t>(cut + 1);
            first.next = &second;
            (before != nullptr ? before->next : w->glyphs) = &first;
            ++w->glyphCount;
            const bool word = ReadsAsWord(w, lex);
            (before != nullptr ? before->next : w->glyphs) = g;
            --w->glyphCount;
            if (!word) continue;
            if (found++ == 0) {
                taken[0] = first;
                taken[1] = second;
            }
        }
        if (found != 1) continue;
        auto* added = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
        if (added == nullptr) return false;
        *added = taken[1];
        added->next = g->next;
        *g = taken[0];
        g->next = added;
        ++w->glyphCount;
        return true;
    }
    return false;
}

// The one-stroke letters l, i, t and f differ only in what a stroke carries:
// a serif, a dot, a crossbar, a hook. Thin thermal or worn print loses those
// parts ("Qly", "IOTAL", "Ol" for "Qty", "TOTAL", "Of"), and a classifier
// that saw only the stem names a twin the word rules out. A word of letters
// that is no lexicon word takes the other stroke letters in its stroke
// glyphs read with some doubt (and in narrow glyphs the recogniser could not
// read: "VEH~CLE", "o~"), one glyph first, then two, when exactly one
// lexicon word comes of it; two or more words leave the word as read.
//
// A 't' or 'f' read well keeps its bar's word, and a 't' read poorly is no
// 'f' (their bars stand at different heights). A mark over a stroke proves
// no 'i': a worn 'l' or 'f' loses the piece between stem and top. The
// letters must fit the stroke's height against the word's capitals and
// ascender letters: an 'l' or 'f' reaches their top; a 't' is a stem cut
// short below it, at least three fifths of their height. Without
// such a letter the stroke is no 't': a lone stroke among small letters may
// be either ("al", "spinel"). Two strokes side by side may be the pieces of
// one letter ("II" for an H, "li" for a u, and the Roman numerals the
// lexicon leaves out), and so may a stroke touching its neighbour: such a
// word is left alone. The new letter is a capital when the word's other
// letters, two or more, are capitals.
constexpr const char* kStrokeReadings = "lIi1tf![]|";
constexpr const char* kStrokeLetters = "ltif";
constexpr int kMaxStrokeGlyphs = 6;
// A stroke read with a lower score is sure of its dot, serif or bar.
constexpr int kStrokeDoubtScore = 60;
constexpr int kNarrowStrokeWidth = 2;  // an unread stroke: at most half as wide as tall
constexpr int kStrokeTopSlack = 10;    // tops within a tenth of the height are level
constexpr int kMinStemFifths = 3;      // a 't' is at least 3/5 of the tallest height

bool IsStrokeGlyph(const LatinGlyph* g) {
    if (g->scores[0] >= kUnreadScore)
        return (g->right - g->left + 1) * kNarrowStrokeWidth <= Height(g);
    if (!CodeIn(Code(g), kStrokeReadings)) return false;
    if (Code(g) == 't' || Code(g) == 'f') return g->scores[0] > kGoodScore;
    return g->scores[0] >= kStrokeDoubtScore;
}

// Whether stroke glyph g may be letter c; `top` is the highest top of the
// word's other capitals and ascender letters, -1 without any.
bool StrokeFits(const LatinGlyph* g, char c, int top) {
    if (Code(g) == 't' && c == 'f') return false;
    // A glyph the recogniser could not read is a whole stroke only where it
    // stands as tall as the capitals and ascenders beside it.
    const bool unread = g->scores[0] >= kUnreadScore;
    if (top < 0) return c != 't' && !unread;
    const int reach = g->bottom - std::min<int>(top, g->top) + 1;
    const int below = g->top - top;  // how far its top lies below theirs
    const bool level = below * kStrokeTopSlack < reach;
    if (c == 'l' || c == 'f' || unread) return level;
    if (c != 't') return true;
    return !level && Height(g) * 5 >= reach * kMinStemFifths;
}

// The word's stroke glyphs, or none when the word is no word of letters
// (a mark between letters, a figure) or has strokes side by side or touching
// a neighbour.
std::vector<LatinGlyph*> LoneStrokes(const std::vector<LatinGlyph*>& gs) {
    auto letterLike = [](const LatinGlyph* g) { return IsLetter(Code(g)) || IsStrokeGlyph(g); };
    size_t first = 0, end = gs.size();
    while (first < end && !letterLike(gs[first])) ++first;
    while (end > first && !letterLike(gs[end - 1])) --end;
    std::vector<LatinGlyph*> strokes;
    for (size_t i = first; i < end; ++i) {
        if (!letterLike(gs[i])) return {};
        if (!IsStrokeGlyph(gs[i])) continue;
        // A stroke touching a neighbour is a piece of a letter cut apart
        // ("loe" for "be"), not a letter of its own.
        if ((i > 0 && gs[i]->left <= gs[i - 1]->right) ||
            (i + 1 < gs.size() && gs[i + 1]->left <= gs[i]->right) ||
            (i > first && IsStrokeGlyph(gs[i - 1])))
            return {};
        strokes.push_back(gs[i]);
    }
    for (const LatinGlyph* g : gs)
        if (IsDigit(Code(g)) && !IsStrokeGlyph(g)) return {};  // its '1's are figures
    return strokes;
}

bool TakeStrokeTwins(LatinWord* w, const LatinLexicon* lex) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    const std::vector<LatinGlyph*> strokes = LoneStrokes(gs);
    const size_t n = strokes.size();
    if (n == 0 || n > kMaxStrokeGlyphs) return false;
    int others = 0, capitals = 0;  // letters that are no strokes
    for (const LatinGlyph* g : gs)
        if (IsLetter(Code(g)) && !IsStrokeGlyph(g)) {
            ++others;
            capitals += IsCapitalLetter(Code(g)) ? 1 : 0;
        }
    if (others == 0) return false;
    const bool capital = others >= 2 && capitals == others;
    // The letters each stroke may be besides its own.
    std::vector<std::string> options(n);
    std::vector<int16_t> read(n);
    for (size_t i = 0; i < n; ++i) {
        read[i] = strokes[i]->codes[0];
        int top = -1;
        for (const LatinGlyph* g : gs)
            if (g != strokes[i] && (IsCapitalLetter(Code(g)) || CodeIn(Code(g), kAscenderLetters)))
                top = top < 0 ? g->top : std::min<int>(top, g->top);
        for (const char* c = kStrokeLetters; *c != 0; ++c)
            if (LowerLetter(Code(strokes[i])) != *c && StrokeFits(strokes[i], *c, top))
                options[i] += capital ? static_cast<char>(*c - ('a' - 'A')) : *c;
    }
    // Every change of one glyph, then of two, that makes a word: exactly one
    // is taken.
    for (int changes = 1; changes <= 2; ++changes) {
        int found = 0;
        std::vector<int16_t> taken;
        auto tryReading = [&]() {
            if (!ReadsAsWord(w, lex) || found++ > 0) return;
            for (const LatinGlyph* g : strokes) taken.push_back(g->codes[0]);
        };
        for (size_t a = 0; a < n; ++a)
            for (char x : options[a]) {
                strokes[a]->codes[0] = x;
                if (changes == 1) tryReading();
                for (size_t b = a + 1; changes == 2 && b < n; ++b)
                    for (char y : options[b]) {
                        strokes[b]->codes[0] = y;
                        tryReading();
                        strokes[b]->codes[0] = read[b];
                    }
                strokes[a]->codes[0] = read[a];
            }
        if (found > 1) return false;
        if (found == 0) continue;
        for (size_t i = 0; i < n; ++i) {
            LatinGlyph* g = strokes[i];
            if (taken[i] == read[i]) continue;
            // The stroke as read stays as the next reading.
            const int keep = std::min<int>(g->count, kGlyphReadings - 1);
            for (int k = keep; k > 0; --k) {
                g->codes[k] = g->codes[k - 1];
                g->scores[k] = g->scores[k - 1];
            }
            g->count = static_cast<int16_t>(keep + 1);
            g->codes[0] = taken[i];
        }
        return true;
    }
    return false;
}

// A light scan breaks a 'y''s thin tail off and leaves a 'v' ("survev",
// "vou"), often with no 'y' among the classifier's readings to make the
// twins doubtful. A word of letters (marks may close it) that is no lexicon
// word takes a 'y' for one of its small 'v's when exactly one such change
// makes a word the lexicon holds as it is, not by its stem ("vous" is no
// "yous"). A mark before the letters may be the piece of a 'w' the 'v' is
// the rest of ("'vearing"): such a word is left alone.
constexpr int kMaxTaillessV = 3;
constexpr const char* kMarksAfterLetters = ".,;:!?'\")";

// Closing marks a word of letters may end with, at most.
constexpr size_t kMaxClosingMarks = 2;

// The glyphs [0, end) of a word before the marks that close it, when there
// are minGlyphs to maxGlyphs of them and no more than kMaxClosingMarks marks;
// 0 otherwise.
size_t EndBeforeClosingMarks(const std::vector<LatinGlyph*>& gs, size_t minGlyphs,
                             size_t maxGlyphs) {
    size_t end = gs.size();
    while (end > 0 && CodeIn(Code(gs[end - 1]), kMarksAfterLetters)) --end;
    return end < minGlyphs || end > maxGlyphs || gs.size() - end > kMaxClosingMarks ? 0 : end;
}

bool TakeTaillessY(LatinWord* w, const LatinLexicon* lex) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    const size_t end = EndBeforeClosingMarks(gs, 2, kMaxLookupGlyphs);
    if (end == 0) return false;
    std::string text;
    std::vector<size_t> vs;
    for (size_t i = 0; i < end; ++i) {
        const int c = Code(gs[i]);
        if (!IsLetter(c)) return false;
        if (c == 'v') vs.push_back(i);
        text += static_cast<char>(LowerLetter(c));
    }
    // The flag may be missing from a word a later pass read anew.
    if (vs.empty() || vs.size() > kMaxTaillessV || ReadsAsWord(w, lex)) return false;
    LatinGlyph* taken = nullptr;
    for (size_t i : vs) {
        text[i] = 'y';
        const bool word = LexiconLookup(text.c_str(), lex, static_cast<int>(text.size())) == 1;
        text[i] = 'v';
        if (!word) continue;
        if (taken != nullptr) return false;
        taken = gs[i];
    }
    if (taken == nullptr) return false;
    // The 'v' as read stays as the next reading.
    const int keep = std::min<int>(taken->count, kGlyphReadings - 1);
    for (int k = keep; k > 0; --k) {
        taken->codes[k] = taken->codes[k - 1];
        taken->scores[k] = taken->scores[k - 1];
    }
    taken->count = static_cast<int16_t>(keep + 1);
    taken->codes[0] = 'y';
    return true;
}

// A worn 'fi' ligature, the i's dot run into the f's hook, reads as a lone
// 'f' ("fgure", "frst"). A word of letters (marks may close it) that is no
// lexicon word takes an 'i' after one of its small 'f's when exactly one such
// 'i' makes a word the lexicon holds as it is; the glyph's box is shared
// between the two letters.
bool TakeMergedFi(LatinWord* w, const LatinLexicon* lex) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    // The glyph split in two lengthens the word by one.
    const size_t end = EndBeforeClosingMarks(gs, 2, kMaxLookupGlyphs - 1);
    if (end == 0) return false;
    std::string text;
    for (size_t i = 0; i < end; ++i) {
        if (!IsLetter(Code(gs[i]))) return false;
        text += static_cast<char>(LowerLetter(Code(gs[i])));
    }
    if (ReadsAsWord(w, lex)) return false;
    LatinGlyph* taken = nullptr;
    for (size_t i = 0; i < end; ++i) {
        if (Code(gs[i]) != 'f') continue;
        const std::string word = text.substr(0, i + 1) + 'i' + text.substr(i + 1);
        if (LexiconLookup(word.c_str(), lex, static_cast<int>(word.size())) != 1) continue;
        if (taken != nullptr) return false;
        taken = gs[i];
    }
    if (taken == nullptr) return false;
    auto* i = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
    if (i == nullptr) return false;
    *i = *taken;
    std::memset(i->codes, 0, sizeof(i->codes));
    std::memset(i->scores, 0, sizeof(i->scores));
    i->count = 1;
    i->codes[0] = 'i';
    i->scores[0] = taken->scores[0];
    const int middle = (taken->left + taken->right) / 2;
    if (middle > taken->left) {
        taken->right = static_cast<int16_t>(middle);
        i->left = static_cast<int16_t>(middle + 1);
    }
    taken->next = i;
    ++w->glyphCount;
    return true;
}

// Worn print runs an r's ear into the first stem of the m after it, and the
// pair reads "nn" ("infonnation", "refonning"). A word of small letters
// (marks may close it) that is no lexicon word takes "rm" for one of its "nn"s
// when exactly one such pair makes a word the lexicon holds as it is. Names,
// which the lexicon lacks, keep their reading ("Ann" is no "Arm").
bool TakeRmForNn(LatinWord* w, const LatinLexicon* lex) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    const size_t end = EndBeforeClosingMarks(gs, 3, kMaxLookupGlyphs);
    if (end == 0) return false;
    std::string text;
    for (size_t i = 0; i < end; ++i) {
        if (Code(gs[i]) < 'a' || Code(gs[i]) > 'z') return false;
        text += static_cast<char>(Code(gs[i]));
    }
    if (ReadsAsWord(w, lex)) return false;
    size_t taken = end;
    for (size_t i = 0; i + 1 < end; ++i) {
        if (Code(gs[i]) != 'n' || Code(gs[i + 1]) != 'n') continue;
        std::string word = text;
        word.replace(i, 2, "rm");
        if (LexiconLookup(word.c_str(), lex, static_cast<int>(word.size())) != 1) continue;
        if (taken != end) return false;
        taken = i;
    }
    if (taken == end) return false;
    SetCode(gs[taken], 'r');
    SetCode(gs[taken + 1], 'm');
    return true;
}

// A serif 'T' or 'F' whose thin arm broke reads as its stem and the arm's
// end: "I'he", "I'amilies". A word that opens (after marks) with an 'I' and
// a quote, then two or more small letters, none of it a lexicon word, takes
// the capital of the two whose word the lexicon holds, when exactly one
// does ("I'll" and "I've" make neither).
constexpr const char* kBrokenArmCapitals = "TF";
constexpr int kMinLettersAfterArm = 2;

bool TakeBrokenArmCapital(LatinWord* w, const LatinLexicon* lex) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    size_t at = 0;
    while (at < gs.size() && !IsWordChar(Code(gs[at]))) ++at;
    if (at + 2 + kMinLettersAfterArm > gs.size() || Code(gs[at]) != 'I' ||
        Code(gs[at + 1]) != kApostrophe)
        return false;
    std::string rest;
    size_t end = at + 2;
    for (; end < gs.size() && IsLetter(Code(gs[end])); ++end) {
        if (IsCapitalLetter(Code(gs[end]))) return false;
        rest += static_cast<char>(Code(gs[end]));
    }
    if (static_cast<int>(rest.size()) < kMinLettersAfterArm ||
        rest.size() + 1 > static_cast<size_t>(kMaxLookupGlyphs) || gs.size() - end > 2)
        return false;
    for (size_t k = end; k < gs.size(); ++k)
        if (IsWordChar(Code(gs[k]))) return false;
    int capital = 0;
    for (const char* c = kBrokenArmCapitals; *c != 0; ++c) {
        const std::string word = static_cast<char>(LowerLetter(*c)) + rest;
        if (LexiconLookup(word.c_str(), lex, static_cast<int>(word.size())) != 1) continue;
        if (capital != 0) return false;
        capital = *c;
    }
    if (capital == 0) return false;
    LatinGlyph* stem = gs[at];
    const LatinGlyph* arm = gs[at + 1];
    stem->right = std::max(stem->right, arm->right);
    stem->top = std::min(stem->top, arm->top);
    stem->count = 1;
    stem->codes[0] = static_cast<int16_t>(capital);
    RemoveLatinGlyph(w, gs[at + 1]);
    return true;
}

}  // namespace

void TakeBrokenStrokeWords(LatinRegion* regions, const LatinLexicon* lex) {
    for (LatinRegion* region = regions; region != nullptr; region = region->next)
        for (LatinLine* line = region->lines; line != nullptr; line = line->next)
            for (LatinWord* w = line->words; w != nullptr; w = w->next) {
                // A word after an apostrophe may have passed the lookup on
                // its tail alone ("I'he": he).
                if (TakeBrokenArmCapital(w, lex) ||
                    (!(w->flags & kWordInLexicon) &&
                     (TakeTaillessY(w, lex) || TakeMergedFi(w, lex) || TakeRmForNn(w, lex))))
                    w->flags |= kWordInLexicon;
            }
}

// Whether the line's last glyph is a hyphen (false without a line).
bool EndsInHyphen(const LatinLine* line) {
    if (line == nullptr) return false;
    const LatinWord* last = line->words;
    while (last != nullptr && last->next != nullptr) last = last->next;
    const LatinGlyph* g = last != nullptr ? LastGlyph(last->glyphs) : nullptr;
    return g != nullptr && g->codes[0] == '-';
}

int ApplyLexicon(LatinRegion* regions, LatinState* state) {
    for (LatinRegion* region = regions; region != nullptr; region = region->next) {
        const LatinLine* previous = nullptr;
        for (LatinLine* line = region->lines; line != nullptr; previous = line, line = line->next) {
            LatinWord* w = line->words;
            // A short word after a line that ends in a hyphen is the rest of a
            // divided word, which alone is no lexicon word; any other short
            // word at either end of a line is looked up like the rest.
            if (w != nullptr && (w->glyphCount == 3 || w->glyphCount == 4) &&
                w->glyphs != nullptr && Code(w->glyphs) >= 'a' && Code(w->glyphs) <= 'z' &&
                EndsInHyphen(previous))
                w = w->next;
            for (; w != nullptr; w = w->next) {
                if (w->flags & kWordInLexicon) continue;
                LatinWord* continuation = nullptr;
                if (w->next == nullptr) {
                    LatinGlyph* lastGlyph = LastGlyph(w->glyphs);
                    if (w->glyphCount > 1 && line->next != nullptr &&
                        line->next->words != nullptr && lastGlyph != nullptr &&
                        lastGlyph->codes[0] == '-')
                        continuation = line->next->words;
                }
                if (continuation == nullptr && TakeCandidateOfUnread(w, state->engine.lexicon)) {
                    w->flags |= kWordInLexicon;
                    SmallCaseAlikeCapitals(w, state->engine.tables);
                    continue;
                }
                // Before the lookup, which would take the letters before the
                // mark for the word ("Qt.y": qt).
                if (continuation == nullptr && DropMarkInsideWord(w, state->engine.lexicon)) {
                    w->flags |= kWordInLexicon;
                    continue;
                }
                if (DictionaryLookup(w, continuation, 1, state) == 1) {
                    SmallCaseAlikeCapitals(w, state->engine.tables);
                    continue;
                }
                if (continuation == nullptr && (LookUpAfterApostrophe(w, state) ||
                                                SplitIntoTwoLetters(w, state->engine.lexicon) ||
                                                TakeStrokeTwins(w, state->engine.lexicon) ||
                                                TakeTaillessY(w, state->engine.lexicon) ||
                                                TakeMergedFi(w, state->engine.lexicon) ||
                                                TakeRmForNn(w, state->engine.lexicon))) {
                    w->flags |= kWordInLexicon;
                    continue;
                }
                if (w->glyphCount < kMinSplitWord) continue;

                // Read every m as r followed by a split-m marker n.
                const int oldCount = w->glyphCount;
                int splits = 0;
                bool noMemory = false;
                LatinGlyph* g = w->glyphs;
                for (int i = 0; i < oldCount && g != nullptr; ++i) {
                    if (g->codes[0] != 'm') {
                        g = g->next;
                        continue;
                    }
                    auto* marker = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
                    if (marker == nullptr) {
                        noMemory = true;
                        break;
                    }
                    *marker = *g;
                    marker->count = 2;
                    marker->codes[0] = 'n';
                    marker->codes[1] = kSplitMarkerCode;
                    marker->next = g->next;
                    g->codes[0] = 'r';
                    g->next = marker;
                    ++splits;
                    g = marker->next;
                }
                int r = 0;
                if (splits > 0 && !noMemory) {
                    w->glyphCount = static_cast<int16_t>(oldCount + splits);
                    r = DictionaryLookup(w, continuation, 1, state);
                }
                for (LatinGlyph* x = w->glyphs; x != nullptr; x = x->next) {
                    LatinGlyph* marker = x->next;
                    if (marker == nullptr || !IsSplitMarker(marker)) continue;
                    if (r == 1) {
                        marker->count = 1;
                    } else if (x->codes[0] == 'r') {
                        x->codes[0] = 'm';
                        x->next = marker->next;
                        std::free(marker);
                    }
                }
                if (r != 1 && splits > 0) w->glyphCount = static_cast<int16_t>(oldCount);
                if (noMemory) return 0;
            }
        }
    }
    return 0;
}

}  // namespace glyphcore
