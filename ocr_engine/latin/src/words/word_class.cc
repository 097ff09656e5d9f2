// Figures read inside words of letters, once a word's readings are final.
//
// Till faces draw S and 5 (and $), B or S and 8, G and 6, O and 0, Z and 2,
// I and 1 alike, and the classifier, reading a glyph alone, ranks the figure first
// about as often as the letter. A code set in capitals mixes the two classes
// in runs ("EZ10HD05", "WA45", "27ML", "B031"), so a neighbour's class alone
// says little; what codes almost never hold is one figure standing alone
// between two capitals. A figure takes its letter only where its own readings
// offer that letter, and:
//  - it stands between two capitals ("G5T", "CA$H");
//  - it opens the word before two capitals and the letter's score is close
//    to the figure's ("8AT", "6IFT"; a quantity before a unit, "3PCS", reads
//    its figure far better than any letter);
//  - it is a '$' touching a capital with no figure beside it ("POCKET$");
//  - with it, the run of letters it stands in makes a word of the lexicon
//    ("6oods", "Tel:07"); there a '1' may be any upright stroke and a '$' an
//    S unoffered, shapes the classifier's nearest readings often leave out.
// In a line set in capitals a stem read as a small 'l' is no small letter:
// away from capitals it is the 1 the classifier offered ("A1", "NO.1").
// A long code's opening stem narrower than the code's own 1s is an I.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "glyphcore_latin/words/lexicon.h"
#include "glyphcore_latin/words/word_rules.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// A figure opening a word takes its letter only within this score of it.
constexpr int kOpeningFigureMargin = 30;
// Fewer letters than this make a lexicon word by chance too easily.
constexpr size_t kMinLexiconLetters = 3;
// An item code: a stem and at least this many figures. A stem this share of
// the word's narrowest other 1 has no flag.
constexpr size_t kMinCodeFigures = 6;
constexpr int kFlaglessNum = 3, kFlaglessDen = 4;

// The capitals a figure is drawn like in till faces, or null.
const char* FigureLetters(int c) {
    switch (c) {
        case '0':
            return "O";
        case '1':
            return "I";
        case '2':
            return "Z";
        case '5':
        case '$':
            return "S";
        case '6':
            return "G";
        case '8':
            return "BS";
        default:
            return nullptr;
    }
}

// The glyph's reading that is `capital`, or its small form where the two
// share an outline; -1 when the classifier did not offer it.
int LetterReading(const LatinGlyph* g, int capital) {
    const int small = std::tolower(capital);
    const bool sameOutline = CodeIn(capital, "OSZ");
    for (int k = 1; k < g->count; ++k) {
        const int c = g->codes[k] & 0xff;
        if (c == capital || (sameOutline && c == small)) return k;
    }
    return -1;
}

struct Offered {
    int k = -1;  // the reading, -1 for none
    int capital = 0;
};

// The best scored reading of a capital the figure is drawn like.
Offered OfferedLetter(const LatinGlyph* g) {
    Offered best;
    const char* letters = FigureLetters(Code(g));
    for (const char* p = letters; p != nullptr && *p != 0; ++p) {
        const int k = LetterReading(g, *p);
        if (k >= 0 && (best.k < 0 || g->scores[k] < g->scores[best.k])) best = {k, *p};
    }
    return best;
}

// Makes reading k the first, in the given letter.
void TakeReading(LatinGlyph* g, int k, int letter) {
    std::swap(g->codes[k], g->codes[0]);
    std::swap(g->scores[k], g->scores[0]);
    SetCode(g, letter);
}

bool CapitalAt(const std::vector<LatinGlyph*>& gs, size_t i) {
    return i < gs.size() && IsCapitalLetter(Code(gs[i]));
}

bool FigureAt(const std::vector<LatinGlyph*>& gs, size_t i) {
    return i < gs.size() && (IsDigit(Code(gs[i])) || Code(gs[i]) == '$');
}

// The word's first letter or figure, or the word's length.
size_t FirstAlnumAt(const std::vector<LatinGlyph*>& gs) {
    for (size_t i = 0; i < gs.size(); ++i)
        if (IsLatinAlnum(Code(gs[i])) || Code(gs[i]) == '$') return i;
    return gs.size();
}

bool FigureIsLetter(const std::vector<LatinGlyph*>& gs, size_t i, int k) {
    const LatinGlyph* g = gs[i];
    const bool before = i > 0 && CapitalAt(gs, i - 1), after = CapitalAt(gs, i + 1);
    if (before && after) return true;
    if (i == FirstAlnumAt(gs) && after && CapitalAt(gs, i + 2) &&
        g->scores[k] - g->scores[0] <= kOpeningFigureMargin)
        return true;
    return Code(g) == '$' && (before || after) && !(i > 0 && FigureAt(gs, i - 1)) &&
           !FigureAt(gs, i + 1);
}

// The letters a figure may stand for in a word of the lexicon, with the
// reading that offers each (-1: none needed). A '1' is an upright stroke like
// 'l', 'I' and a dotless 'i', and a '$' an S with a bar, which the
// classifier's nearest readings often leave out; any other letter must be
// offered.
std::vector<std::pair<int, int>> LexiconLetters(const LatinGlyph* g, bool small) {
    const int c = Code(g);
    std::vector<std::pair<int, int>> out;
    if (c == '1') {
        for (int letter : small ? std::vector<int>{'l', 'i'} : std::vector<int>{'I'})
            out.emplace_back(letter, -1);
        const int k = LetterReading(g, 'L');
        if (!small && k >= 0) out.emplace_back('L', k);
        return out;
    }
    const Offered o = OfferedLetter(g);
    if (o.k >= 0)
        out.emplace_back(small ? std::tolower(o.capital) : o.capital, o.k);
    else if (c == '$')
        out.emplace_back(small ? 's' : 'S', -1);
    return out;
}

bool InLetterRun(int c) { return IsLetter(c) || FigureLetters(c) != nullptr; }

// A run of letters gs[first, end) whose one figure, read as a letter it may
// stand for, makes a word of the lexicon.
void LexiconLetter(const std::vector<LatinGlyph*>& gs, size_t first, size_t end,
                   const LatinLexicon* lexicon) {
    if (end < first + kMinLexiconLetters || end - first > kMaxLookupGlyphs) return;
    size_t figure = end;
    std::string text;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        if (IsLetter(c)) {
            text += static_cast<char>(std::tolower(c));
            continue;
        }
        if (figure != end) return;
        figure = i;
        text += ' ';
    }
    if (figure == end) return;
    LatinGlyph* g = gs[figure];
    // The letter takes the case of its neighbours.
    const bool small = (figure + 1 < end && IsSmallLetter(Code(gs[figure + 1]))) ||
                       (figure > first && IsSmallLetter(Code(gs[figure - 1])));
    for (const auto& [letter, k] : LexiconLetters(g, small)) {
        text[figure - first] = static_cast<char>(std::tolower(letter));
        if (LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) != 1) continue;
        if (k >= 0)
            TakeReading(g, k, letter);
        else
            SetCode(g, letter);
        return;
    }
}

void SettleWord(const std::vector<LatinGlyph*>& gs, const LatinLexicon* lexicon) {
    for (size_t i = 0; i < gs.size(); ++i) {
        LatinGlyph* g = gs[i];
        const Offered o = OfferedLetter(g);
        if (o.k >= 0 && FigureIsLetter(gs, i, o.k)) TakeReading(g, o.k, o.capital);
    }
    if (lexicon == nullptr) return;
    for (size_t i = 0; i < gs.size();) {
        size_t end = i;
        while (end < gs.size() && InLetterRun(Code(gs[end]))) ++end;
        LexiconLetter(gs, i, end, lexicon);
        i = std::max(end, i + 1);
    }
}

// A line set in capitals has no small letters but stems read 'l' (and an
// 'x' for "times").
bool LineInCapitals(const LatinLine* line) {
    bool capitals = false;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next)
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            const int c = Code(g);
            if (IsSmallLetter(c) && c != 'l' && c != 'x') return false;
            capitals = capitals || IsCapitalLetter(c);
        }
    return capitals;
}

// In a line of capitals a stem read 'l' is an I or a 1. Between capitals,
// opening a word before two or closing one after two it is the letter's;
// elsewhere, beside a figure, a mark or a lone capital ("A1", "NO.1", "1C"),
// it is the figure the classifier offered.
void StemsOfCapitalLine(const std::vector<LatinGlyph*>& gs) {
    for (size_t i = 0; i < gs.size(); ++i) {
        LatinGlyph* g = gs[i];
        if (Code(g) != 'l') continue;
        const bool before = i > 0 && CapitalAt(gs, i - 1), after = CapitalAt(gs, i + 1);
        if ((before && after) || (after && CapitalAt(gs, i + 2)) ||
            (before && i > 1 && CapitalAt(gs, i - 2)))
            continue;
        for (int k = 1; k < g->count; ++k)
            if ((g->codes[k] & 0xff) == '1') {
                TakeReading(g, k, '1');
                break;
            }
    }
}

// A long code opening with a stem read '1' that stands clearly narrower than
// the word's other ones: a till face's 1 carries a flag, its I none.
void FlaglessOpeningOne(const std::vector<LatinGlyph*>& gs) {
    if (gs.size() < kMinCodeFigures + 1 || Code(gs[0]) != '1') return;
    size_t figures = 0;
    while (figures + 1 < gs.size() && IsDigit(Code(gs[figures + 1]))) ++figures;
    if (figures < kMinCodeFigures) return;
    int narrowest = 0;
    for (size_t i = 1; i <= figures; ++i)
        if (Code(gs[i]) == '1')
            narrowest = narrowest == 0 ? Width(gs[i]) + 1 : std::min(narrowest, Width(gs[i]) + 1);
    if (narrowest == 0 || kFlaglessDen * (Width(gs[0]) + 1) > kFlaglessNum * narrowest) return;
    const int k = LetterReading(gs[0], 'I');
    if (k > 0)
        TakeReading(gs[0], k, 'I');
    else
        SetCode(gs[0], 'I');
}

}  // namespace

void SettleWordClasses(LatinRegion* regions, const LatinLexicon* lexicon) {
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* line = r->lines; line != nullptr; line = line->next) {
            const bool capitals = LineInCapitals(line);
            for (LatinWord* w = line->words; w != nullptr; w = w->next) {
                std::vector<LatinGlyph*> gs;
                for (LatinGlyph* g = w->glyphs;
                     g != nullptr && static_cast<int>(gs.size()) < w->glyphCount; g = g->next)
                    gs.push_back(g);
                SettleWord(gs, lexicon);
                FlaglessOpeningOne(gs);
                if (capitals) StemsOfCapitalLine(gs);
            }
        }
}

}  // namespace glyphcore
