// An 'H' whose bar wore away reads as two stems, and a real pair of stems
// ("Ill", "II") reads the same; only their placement on the line tells them
// apart. Two real letters stand at letter spacing; an 'H''s stems stand a
// counter apart, which the line's own letter and word gaps measure. The
// context keeps the reading to words where an 'H' fits: at the head of a word
// of small letters, or inside a word of capitals that is not a numeral.
//
// A sans 'J' wears through where its hook meets the stem: the hook reads as a
// stop or comma standing low against the stem's left side (".lALAN"); a real
// stop stands a blank column or more before the letter after it.

#include "glyphcore_latin/words/broken_capitals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glyphcore_latin/words/lexicon.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// Readings a lone stem takes.
constexpr const char* kLoneStemReadings = "Il1|";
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
// Readings of a 'J''s hook come loose, and of its stem; the hook ends within
// an eighth of the stem's height of the stem's foot.
constexpr const char* kHookReadings = ".,";
constexpr const char* kJStemReadings = "lIi1|";
constexpr int kHookFootSlackDiv = 8;
// Letters of a word of capitals stand within a fifth of the stem's height of
// it.
constexpr int kCapitalShareDiv = 5;

bool IsLoneStem(const LatinGlyph* g) { return g != nullptr && CodeIn(Code(g), kLoneStemReadings); }

int MedianOf(std::vector<int>* v) { return v->empty() ? -1 : Median(*v); }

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

// A hook come loose from the stem after it: low against the stem's left side
// with no blank column between them, at the head of a word of small letters
// or in a word of capitals, whatever case its letters were read in: every
// other letter stands nearly as tall as the stem (small letters stand a
// third lower), and one is there at least.
bool HookOfJ(const std::vector<LatinGlyph*>& gs, size_t i) {
    const LatinGlyph *hook = gs[i], *stem = gs[i + 1];
    if (!CodeIn(Code(hook), kHookReadings) || !CodeIn(Code(stem), kJStemReadings)) return false;
    if (hook->left >= stem->left || hook->right + 1 < stem->left) return false;
    const int h = Height(stem);
    if (2 * Height(hook) > h || 2 * hook->top < stem->top + stem->bottom) return false;
    if (std::abs(hook->bottom - stem->bottom) > std::max(1, h / kHookFootSlackDiv)) return false;
    bool lettersBefore = false;
    for (size_t k = 0; k < i; ++k) lettersBefore |= IsLatinAlnum(Code(gs[k]));
    if (!lettersBefore && i + 2 < gs.size() && IsSmallLetter(Code(gs[i + 2]))) return true;
    int letters = 0;
    for (size_t k = 0; k < gs.size(); ++k) {
        if (k == i || k == i + 1 || !IsLetter(Code(gs[k]))) continue;
        if (kCapitalShareDiv * Height(gs[k]) < (kCapitalShareDiv - 1) * h) return false;
        ++letters;
    }
    return letters > 0;
}

}  // namespace

int JoinHookedJ(LatinLine* line) {
    if (line == nullptr) return 0;
    int joins = 0;
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        std::vector<LatinGlyph*> gs;
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) gs.push_back(g);
        for (size_t i = 0; i + 1 < gs.size(); ++i) {
            if (!HookOfJ(gs, i)) continue;
            LatinGlyph *hook = gs[i], *stem = gs[i + 1];
            SetCode(stem, 'J');
            stem->count = 1;
            stem->left = hook->left;
            stem->top = std::min(stem->top, hook->top);
            stem->bottom = std::max(stem->bottom, hook->bottom);
            RemoveLatinGlyph(w, hook);
            gs.erase(gs.begin() + static_cast<long>(i));
            ++joins;
        }
    }
    return joins;
}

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
            DropNextGlyph(w, a);
            gs.erase(gs.begin() + static_cast<long>(i) + 1);
            ++joins;
        }
    }
    return joins;
}

}  // namespace glyphcore
