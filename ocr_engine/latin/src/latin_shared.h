// Codes, limits and small readers of glyph records that several files of the
// Latin recogniser use alike. One definition each, so that files compiled in
// one unit (and read side by side) cannot drift apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/lines/components.h"
#include "glyphcore_latin/touching/path_search.h"

namespace glyphcore {

// Language codes of the databases a state may load (English: state.h).
inline constexpr int kFinnish = 102;
inline constexpr int kFrench = 103;
inline constexpr int kGerman = 104;
inline constexpr int kSpanish = 105;
inline constexpr int kItalian = 106;
inline constexpr int kSwedish = 107;
inline constexpr int kDutch = 110;
inline constexpr int kPortuguese = 111;
inline constexpr int kPinyin = 112;

// Character codes the rules name.
inline constexpr int kDoubleQuote = 34;
inline constexpr int kApostrophe = 39;
inline constexpr int kCodeUUmlaut = 252;
// The ligatures (the last the 'm' split as "rn"), and the 'oe'.
inline constexpr int kCodeLigFF = 20, kCodeLigFL = 21, kCodeLigFI = 22, kCodeLigFFL = 23,
                     kCodeLigFFI = 24, kCodeLigRN = 25;
inline constexpr int kFirstLigature = kCodeLigFF, kLastLigature = kCodeLigRN;
inline constexpr int kCodeOE = 156;
// The Windows-1252 letters: the capitals (the multiplication sign among
// them), the sharp s, then the small letters (the division sign among them)
// to the last code.
inline constexpr int kFirstAccented = 192, kLastAccentedCapital = 222;
inline constexpr int kTimesSign = 215, kSharpS = 223;
inline constexpr int kFirstAccentedSmall = 224, kDivisionSign = 247, kLastCode = 255;

// Letters of x-height without ascender or descender: a line's x-height and
// base line come from them.
inline constexpr const char* kXHeightLetters = "acemnorsuvwxz";
// The same without the 'o', which may be a zero.
inline constexpr const char* kXHeightLettersButO = "acemnrsuvwxz";
// Small letters that rise to the ascender line.
inline constexpr const char* kAscenderLetters = "bdfhkl";

// Letter-case classes of the character tables.
inline constexpr uint8_t kSmallCase = 16;
inline constexpr uint8_t kCapitalCase = 32;

// A reference line not found on the word's line.
inline constexpr int kUnknownLine = -2;

// Thresholds of the narrow-piece verdicts, which the lattice's judge of its
// candidates applies alike.
// Heights in thirds (of the word's ink rows, the binding's height or a
// glyph's ink): upper marks start in the top third, dashes in the middle
// one. A quarter of the band bounds a small piece.
inline constexpr int kRowThirds = 3;
inline constexpr int kSmallBandShare = 4;
inline constexpr int kTwoDotsShare = 3;      // a two-dot letter's mark spans a third of its width
inline constexpr int kEqualsWidthShare = 4;  // an '=' whose mark is as wide, within a quarter
inline constexpr int kBandRowsSlack = 4;     // rows a flat piece may stand above its neighbour
inline constexpr int kStemRowsSlack = 3;  // an 'l' that the cut beside it spans all but these rows
// A reading with marks this much worse, or this many times worse, gives the
// old reading back; a 'y' with marks scoring under kSureY reads surer.
inline constexpr int kRestoreMargin = 20, kRestoreTimes = 3;
inline constexpr int kSureY = 70;
inline constexpr int kQuoteDistance = 3;  // second reading '.' kept under a quote

// Scores and distances of readings.
inline constexpr int kGoodScore = 100;  // a glyph whose first score is at most this is good
inline constexpr int kWeakScore = 100;  // a first score above this is weak
inline constexpr int kNoScore = 10000;
inline constexpr int kConfidentDistance = 100;
inline constexpr uint16_t kSmallDistance = 2;  // best distance of a piece read by its size
inline constexpr uint16_t kDotDistance =
    400;  // distance given to a dot read without the classifier

// Sizes.
inline constexpr int kMinSmallSide = 6;       // a small piece may always be this large
inline constexpr int kLowCapitalTenths = 11;  // at most 1.1 x the x-height
inline constexpr int kScratchLimit = 16000;   // bytes of a word's scratch bitmap
inline constexpr int kPathSlots = 50;         // a split-path list's first room and growth step
inline constexpr uint8_t kInk = 255;          // an inked byte of a candidate's bitmap

// The two counters of an 'm' (areas, heights of their boxes, rows between
// their bottoms), as against an 'rn' or two letters: the second holds under
// four fifths of the first's area, or under nine tenths with marks at both
// ends of the cut between them; and they are within a fifth of each other's
// height, or their bottoms lie under a fifth of the taller apart.
inline bool CounterAreasSayM(int64_t areaA, int64_t areaB, bool marksBothEnds) {
    constexpr int kAreaFifths = 4, kMarkedAreaTenths = 9;
    return 5 * areaB < kAreaFifths * areaA ||
           (10 * areaB < kMarkedAreaTenths * areaA && marksBothEnds);
}
inline bool CounterHeightsSayM(int taller, int shorter, int bottomsApart) {
    constexpr int kHeightFifths = 6, kBottomsShare = 5;
    return 5 * taller <= kHeightFifths * shorter || kBottomsShare * (bottomsApart + 1) < taller;
}

// The middle value of v: of an even count, the upper (Median) or the lower
// (LowerMedian) of the two middle ones. v must not be empty; it is left
// partly ordered.
inline int Median(std::span<int> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}
inline int LowerMedian(std::span<int> v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>((v.size() - 1) / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The glyphs of a word, in order, as far as its glyph count reaches.
inline std::vector<LatinGlyph*> WordGlyphs(LatinWord* w) {
    std::vector<LatinGlyph*> v;
    for (LatinGlyph* g = w->glyphs; g != nullptr && static_cast<int>(v.size()) < w->glyphCount;
         g = g->next)
        v.push_back(g);
    return v;
}

inline bool IsSmallLetter(int c) { return c >= 'a' && c <= 'z'; }
inline bool IsCapitalLetter(int c) { return c >= 'A' && c <= 'Z'; }
inline int LowerLetter(int c) { return IsCapitalLetter(c) ? c + ('a' - 'A') : c; }
// A code among the characters of set (0, the set's end, never is).
inline bool CodeIn(int code, const char* set) {
    return code > 0 && code < 256 && std::strchr(set, code) != nullptr;
}

// What the pieces of a worn letter read as between two letters (no clean
// word holds these there; a stop may, in "e.g." and "a.m.").
inline constexpr const char* kWornPieceMarks = "()[]{};~*\\/,!|";

inline const WordComponent* ComponentAt(const ComponentSet* set, int i) {
    return static_cast<const WordComponent*>(set->components.items[i]);
}
// The codes the classifier's classes stand for: the Pinyin letters, the low
// codes either side of the ligatures.
inline bool IsClassCode(int c) { return (c >= 0 && c <= 19) || (c >= 26 && c <= 30); }
inline bool IsLigatureCode(int c) { return c >= kFirstLigature && c <= kLastLigature; }
// The codes of letters that may carry a mark over them: the Pinyin letters
// and the Windows-1252 letters.
inline bool CarriesTopMark(int code) {
    return IsClassCode(code) || (code >= kFirstAccented && code <= kLastCode);
}

// The box of a candidate's pieces, in the stretch's coordinates.
struct PieceExtent {
    int left = 0, right = -1, top = 0, bottom = -1;
};

// The main components lying wholly within a candidate's columns, and their
// extent; false when one reaches out of them (the candidate was cut from
// touching ink, not broken off) or none lies there.
inline bool PieceComponents(const ComponentSet* set, const GlyphCandidate* g, std::vector<int>* out,
                            PieceExtent* e) {
    out->clear();
    for (int i = 0; i < set->components.count; ++i) {
        const WordComponent* c = ComponentAt(set, i);
        if (c->right < g->left || c->left > g->right) continue;
        if (c->left < g->left || c->right > g->right) return false;
        if (out->empty()) *e = PieceExtent{c->left, c->right, c->top, c->bottom};
        e->left = std::min<int>(e->left, c->left);
        e->right = std::max<int>(e->right, c->right);
        e->top = std::min<int>(e->top, c->top);
        e->bottom = std::max<int>(e->bottom, c->bottom);
        out->push_back(i);
    }
    return !out->empty();
}

// A bit of a packed 1-bit image, most significant bit first.
inline bool Pixel(const uint8_t* image, int stride, int y, int x) {
    return (image[static_cast<size_t>(y) * stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

inline int Width(const LatinGlyph* g) { return g->right - g->left; }
// Gives `to` the box of `from`: glyphs, words and lines alike.
template <class To, class From>
void CopyBox(To* to, const From* from) {
    to->top = from->top;
    to->bottom = from->bottom;
    to->left = from->left;
    to->right = from->right;
}
inline bool HasCandidate(const LatinGlyph* g, int code) {
    for (int i = 0; i < g->count; ++i)
        if ((g->codes[i] & 0xFF) == code) return true;
    return false;
}
inline void SetOnly(LatinGlyph* g, int code) {
    g->codes[0] = static_cast<int16_t>(code);
    g->count = 1;
}
inline LatinGlyph* LastGlyph(LatinGlyph* g) {
    while (g != nullptr && g->next != nullptr) g = g->next;
    return g;
}
// Takes the glyph after `g` out of word `w` and frees it, once `g` has taken
// in what it keeps of it.
inline void DropNextGlyph(LatinWord* w, LatinGlyph* g) {
    LatinGlyph* next = g->next;
    g->next = next->next;
    std::free(next);
    --w->glyphCount;
}

// The first reading's low byte (records.h: the same for a glyph).
inline int FirstCode(const GlyphCandidate* c) { return c->codes[0] & 0xFF; }
// Ink of a candidate's own bitmap; outside its box is blank.
inline bool InkAt(const GlyphCandidate* c, int x, int y) {
    if (x < 0 || y < 0 || x >= BoxWidth(c) || y >= BoxHeight(c)) return false;
    return c->bitmap[static_cast<size_t>(y) * c->stride + x] != 0;
}
// The shape group of a candidate's first reading; -1 when it has none.
inline int Cls(const LatinState* s, const GlyphCandidate* g) {
    return g->count > 0 ? s->engine.tables.shapeGroup[g->codes[0] & 0xFF] : -1;
}
// Reads a candidate as `code` without the classifier.
inline void ReadDirect(GlyphCandidate* g, int code, uint16_t distance = kSmallDistance) {
    g->codes[0] = static_cast<uint16_t>(code);
    g->count = 1;
    g->score = kScoreReadDirect;
    g->distances[0] = distance;
}

// The marks (dots, accents) of the word being read.
inline int MarkCount(const LatinState* s) {
    return s->word.marks != nullptr ? s->word.marks->count : 0;
}
inline WordComponent* MarkAt(const LatinState* s, int i) {
    return static_cast<WordComponent*>(s->word.marks->items[i]);
}

// The median height of the line's letters that fill the x band alone (no
// ring: it may be a zero), or 0 when the line has too few of them.
inline int LineXHeight(const LatinLine* line) {
    constexpr int kMinXSamples = 4;
    std::vector<int> heights;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next)
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            if (CodeIn(Code(g), kXHeightLettersButO)) heights.push_back(Height(g));
    if (static_cast<int>(heights.size()) < kMinXSamples) return 0;
    return Median(heights);
}

// Calls read(line, xHeight) for each line of the regions whose x-height is
// at least minXHeight; smaller print leaves too few pixels for the shapes a
// pass looks at.
template <class Read>
void ForEachLineOfXHeight(LatinRegion* regions, int minXHeight, Read read) {
    for (LatinRegion* region = regions; region != nullptr; region = region->next)
        for (LatinLine* line = region->lines; line != nullptr; line = line->next) {
            const int xHeight = LineXHeight(line);
            if (xHeight >= minXHeight) read(line, xHeight);
        }
}

// The glyphs [first, end) of a word between its leading and trailing marks.
struct LetterSpan {
    size_t first, end;
};
inline LetterSpan LettersBetweenMarks(const std::vector<LatinGlyph*>& gs) {
    LetterSpan s{0, gs.size()};
    while (s.first < s.end && !IsLatinAlnum(Code(gs[s.first]))) ++s.first;
    while (s.end > s.first && !IsLatinAlnum(Code(gs[s.end - 1]))) --s.end;
    return s;
}

// The letters a stem that lost its bar, hook or dot is read '1' for.
inline constexpr const char* kStemTwins = "tlfi";

// Marks that open or close a word as they are.
inline constexpr const char* kOpeningMarks = "\"'(`";
inline constexpr const char* kClosingMarks = ".,:;!?\"'`";
// The glyphs [first, end) of a word without the marks that open or close it.
inline LetterSpan WordCore(const std::vector<LatinGlyph*>& gs) {
    LetterSpan s{0, gs.size()};
    while (s.first < s.end && CodeIn(Code(gs[s.first]), kOpeningMarks)) ++s.first;
    while (s.end > s.first && CodeIn(Code(gs[s.end - 1]), kClosingMarks)) --s.end;
    return s;
}

// Takes the word at *at out of its line and frees it; *at then holds the
// word after it. The line's first word hands its indent on.
inline void DropLineWord(LatinLine* line, LatinWord** at) {
    LatinWord* w = *at;
    if (w == line->words && w->next != nullptr) w->next->spacesBefore = w->spacesBefore;
    *at = w->next;
    w->next = nullptr;
    FreeLatinWords(w);
    --line->wordCount;
}

// Rows a point's foot may stand off its figures' base line.
inline constexpr int kPointFootSlack = 2;
// Figures after a price's point, at most; a group after a thousands comma.
inline constexpr int kMaxDecimals = 2, kThousandsGroup = 3;

// Thermal print leaves a price's point a speck of a pixel or two, no bigger
// than dirt, with its figures as close as letters. The speck g of a word
// (its glyphs in order, null where one was taken out) is the point when the
// word is a price: figures, a thousands comma before groups of three, the
// point clear of its neighbours on their base line and one or two figures
// ending the word. Dirt beside a word's own point, or among the figures of a
// whole number, is left alone.
inline bool PointOfPrice(const std::vector<LatinGlyph*>& word, const LatinGlyph* g) {
    std::vector<const LatinGlyph*> gs;
    for (const LatinGlyph* x : word)
        if (x != nullptr) gs.push_back(x);
    const size_t n = gs.size();
    const size_t i = static_cast<size_t>(std::find(gs.begin(), gs.end(), g) - gs.begin());
    if (i == 0 || i + 1 >= n || n - i - 1 > kMaxDecimals) return false;
    for (size_t k = i + 1; k < n; ++k)
        if (!IsDigit(gs[k]->codes[0] & 0xff)) return false;
    size_t group = 0;
    for (size_t k = i; k-- > 0;) {
        const int c = gs[k]->codes[0] & 0xff;
        if (IsDigit(c)) {
            ++group;
        } else if (c == ',' && group == kThousandsGroup && k > 0) {
            group = 0;
        } else {
            return false;
        }
    }
    if (group == 0) return false;
    const LatinGlyph* p = gs[i - 1];
    const LatinGlyph* q = gs[i + 1];
    const int foot = std::max(p->bottom, q->bottom);
    return p->right < g->left && g->right < q->left && g->bottom <= foot + kPointFootSlack &&
           g->bottom >= foot - kPointFootSlack;
}

}  // namespace glyphcore
