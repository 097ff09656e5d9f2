// An 'H' whose bar wore away reads as two stems, and a real pair of stems
// ("Ill", "II") reads the same; only their placement on the line tells them
// apart. Two real letters stand at letter spacing; an 'H''s stems stand a
// counter apart, which the line's own letter and word gaps measure. The
// context keeps the reading to words where an 'H' fits: at the head of a word
// of small letters, or inside a word of capitals that is not a numeral.

#include "glyphcore_latin/broken_capitals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glyphcore_latin/lexicon.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// Readings a lone stem takes.
constexpr const char* kLoneStemReadings = "Il1|";
// Letters of x-height without ascender or descender: the line's x-height and
// base line come from them.
constexpr const char* kXHeightLetters = "acemnorsuvwxz";
constexpr const char* kRomanDigits = "IVXLCDM";
// The fewest x-height letters that make the line's measures trustworthy.
constexpr int kMinXLetters = 4;
// Stems at least this many tenths of the x-height are of capital height.
constexpr int kCapitalTenths = 13;
// Two stems of one letter differ by at most an eighth of their height.
constexpr int kHeightSlackDiv = 8;
// A bottom on the base line lies within a quarter of the x-height of it.
constexpr int kStemFootSlackDiv = 4;
// Serifs reach into an 'H''s counter, so the gap between its stems' boxes is
// no wider than a letter gap; what sets it apart from two stems at letter
// spacing (about 0.8 of their height across) is its width: at least 0.95 of
// its height across, at most 1.6. The stems never stand a word space apart.
constexpr int kSpanMinHundredths = 95;
constexpr int kSpanMaxTenths = 16;

bool IsLoneStem(const LatinGlyph* g) { return g != nullptr && CodeIn(Code(g), kLoneStemReadings); }

int MedianOf(std::vector<int>* v) {
    if (v->empty()) return -1;
    std::nth_element(v->begin(), v->begin() + v->size() / 2, v->end());
    return (*v)[v->size() / 2];
}

struct LineMeasures {
    int xHeight = -1, base = -1, wordSpace = -1;
};

LineMeasures MeasureLine(const LatinLine* line) {
    std::vector<int> heights, bottoms, wordGaps;
    const LatinWord* previous = nullptr;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (w->glyphs == nullptr) continue;
        if (previous != nullptr && w->left > previous->right)
            wordGaps.push_back(w->left - previous->right - 1);
        previous = w;
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            if (CodeIn(Code(g), kXHeightLetters)) {
                heights.push_back(Height(g));
                bottoms.push_back(g->bottom);
            }
        }
    }
    LineMeasures m;
    if (static_cast<int>(heights.size()) < kMinXLetters) return m;
    m.xHeight = MedianOf(&heights);
    m.base = MedianOf(&bottoms);
    m.wordSpace = MedianOf(&wordGaps);
    return m;
}

bool StandLikeH(const LatinGlyph* a, const LatinGlyph* b, const LineMeasures& m) {
    const int ha = Height(a), hb = Height(b), h = std::max(ha, hb);
    if (std::abs(ha - hb) > std::max(2, h / kHeightSlackDiv)) return false;
    if (10 * std::min(ha, hb) < kCapitalTenths * m.xHeight) return false;
    const int baseSlack = std::max(2, m.xHeight / kStemFootSlackDiv);
    if (std::abs(a->bottom - m.base) > baseSlack || std::abs(b->bottom - m.base) > baseSlack)
        return false;
    const int span = b->right - a->left + 1;
    if (100 * span < kSpanMinHundredths * h || 10 * span > kSpanMaxTenths * h) return false;
    return m.wordSpace < 0 || b->left - a->right - 1 < m.wordSpace;
}

// Where an 'H' fits in the word: first of its letters and followed by a small
// letter, or among capitals (at least two others, not all of them numerals)
// with a capital beside it: stems set off by marks ("B-F-11") are figures.
bool HFits(const std::vector<LatinGlyph*>& gs, size_t first) {
    const size_t after = first + 2;
    bool lettersBefore = false;
    for (size_t k = 0; k < first; ++k) lettersBefore |= IsLatinAlnum(Code(gs[k]));
    if (!lettersBefore && after < gs.size() && IsSmallLetter(Code(gs[after]))) return true;
    int capitals = 0;
    bool numeral = true;
    for (size_t k = 0; k < gs.size(); ++k) {
        if (k == first || k == first + 1) continue;
        const int c = Code(gs[k]);
        if (IsSmallLetter(c) || IsDigit(c)) return false;
        if (!IsCapitalLetter(c)) continue;
        ++capitals;
        numeral = numeral && CodeIn(c, kRomanDigits);
    }
    const bool besideCapital = (first > 0 && IsCapitalLetter(Code(gs[first - 1]))) ||
                               (after < gs.size() && IsCapitalLetter(Code(gs[after])));
    return capitals >= 2 && !numeral && besideCapital;
}

// Two stems at a monospaced pitch stand as wide as an 'H' does; when the word
// is a lexicon word with the pair read as small stems ("line") and none with
// an 'H', the stems are letters of their own.
bool StemsMakeTheWord(const std::vector<LatinGlyph*>& gs, size_t first, const LatinLexicon* lex) {
    if (lex == nullptr) return false;
    std::string head, tail;
    for (size_t k = 0; k < gs.size(); ++k) {
        const int c = Code(gs[k]);
        if (!IsLetter(c) || k == first || k == first + 1) continue;
        (k < first ? head : tail) += static_cast<char>(IsCapitalLetter(c) ? c - 'A' + 'a' : c);
    }
    auto known = [lex](const std::string& w) {
        return LexiconLookup(w.data(), lex, static_cast<int>(w.size())) == 1;
    };
    if (known(head + "h" + tail)) return false;
    for (const char* pair : {"li", "il", "ll"})
        if (known(head + pair + tail)) return true;
    return false;
}

}  // namespace

int JoinBarlessCapitals(LatinLine* line, const LatinLexicon* lexicon) {
    if (line == nullptr) return 0;
    const LineMeasures m = MeasureLine(line);
    if (m.xHeight <= 0) return 0;
    int joins = 0;
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (w->flags & kWordInLexicon) continue;
        std::vector<LatinGlyph*> gs;
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) gs.push_back(g);
        for (size_t i = 0; i + 1 < gs.size(); ++i) {
            LatinGlyph *a = gs[i], *b = gs[i + 1];
            if (!IsLoneStem(a) || !IsLoneStem(b)) continue;
            // A third stem beside the pair: "Ill", "III" are letters of their own.
            if ((i > 0 && IsLoneStem(gs[i - 1])) || (i + 2 < gs.size() && IsLoneStem(gs[i + 2])))
                continue;
            if (!StandLikeH(a, b, m) || !HFits(gs, i) || StemsMakeTheWord(gs, i, lexicon)) continue;
            SetCode(a, 'H');
            a->count = 1;
            a->top = std::min(a->top, b->top);
            a->bottom = std::max(a->bottom, b->bottom);
            a->right = b->right;
            a->next = b->next;
            std::free(b);
            --w->glyphCount;
            gs.erase(gs.begin() + static_cast<long>(i) + 1);
            ++joins;
        }
    }
    return joins;
}

}  // namespace glyphcore
