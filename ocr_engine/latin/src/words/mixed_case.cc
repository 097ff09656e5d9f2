// Mixed-case and digit choice inside a word: 0/O/o, 1/I/l, Z/2, i/1 and a few
// shape pairs decided by the kinds (digit, capital, small) and heights of the
// neighbouring glyphs; and the word-wide case unification it falls back on.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore_latin/words/word_rules.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

enum Kind { kOther, kDigit, kCapital, kSmall };

constexpr int kQuoteLike = 148;  // read as 'i' when its score is weak
constexpr int kQuoteLikeScore = 90;
constexpr int kStrongScore = 110;
constexpr int kNarrowSlash = 8;
constexpr int kWeakI = 40;
constexpr int kSmallOAcute = 243, kCapitalOAcute = 211;
constexpr int kSmallAccentFirst = 204, kSmallAccentLast = 220;
constexpr int kCaseShift = 32;
constexpr int kNarrowEquals = 9;
// Heights within a ninth or a tenth of each other are alike.
constexpr int kAlikeTenths = 9;
// Widths and heights against the word's means, in thirds, fifths or sixths:
// a wide 'O' and a narrow '0' among digits, a '0' cut in two as "()", a
// narrow 'U' or a narrow first glyph.
constexpr int kWideOThirds = 4;
constexpr int kNarrowZeroFifths = 6;
constexpr int kCutZeroFifthsMin = 4, kCutZeroFifthsMax = 6;
constexpr int kNarrowUSixths = 5;
constexpr int kFlaggedThirds = 2;  // of the letters flagged: the word's glyphs read flagged
// A flagged 'H' in a word of at least so many glyphs per flagged one reads
// "//"; in a word of kLongWord glyphs or more, "ll".
constexpr int kLightFlagging = 3;
constexpr int kLongWord = 5;

// h above nine tenths of `of`.
bool OverNineTenths(int h, int of) { return 10 * h > kAlikeTenths * of; }
// h at most a ninth taller than `of`.
bool WithinANinth(int h, int of) { return kAlikeTenths * h <= 10 * of; }
// h a ninth taller than `of` or more.
bool ANinthTaller(int h, int of) { return kAlikeTenths * h >= 10 * of; }

bool IsLetterOrAccented(int c) {
    return IsSmallLetter(c) || IsCapitalLetter(c) || (c >= kFirstAccented && c != kDivisionSign);
}
bool IsSep(int c) { return c != 0 && std::strchr("',-./", c) != nullptr; }

int FindCandidate(const LatinGlyph* g, int code, int from = 0) {
    for (int k = from; k < g->count; ++k)
        if ((g->codes[k] & 0xff) == code) return k;
    return -1;
}

// The classifier may offer the same code from several prototypes; a glyph
// whose candidates all read `code` has that one reading.
bool OnlyReading(const LatinGlyph* g, int code) {
    for (int k = 0; k < g->count; ++k)
        if ((g->codes[k] & 0xff) != code) return false;
    return g->count > 0;
}

struct Word {
    std::vector<LatinGlyph*> g;
    std::vector<Kind> kind;
    int height = 0;
    int digitCount = 0, digitWidths = 0, digitHeights = 0;
    bool hasSmall = false, hasO = false, hasCountedDigit = false, hasCapital = false;
};

Kind ClassifyCase(LatinGlyph* g, Word* w, bool measure) {
    int c = Code(g);
    if (c == kQuoteLike && g->scores[0] > kQuoteLikeScore) {
        g->codes[0] = 'i';
        c = 'i';
    }
    if (c >= '2' && c <= '9') {
        if (w->height < 2 * (g->bottom - g->top) + 2) {
            if (measure) {
                ++w->digitCount;
                w->digitWidths += Width(g) + 1;
                w->digitHeights += Height(g);
                w->hasCountedDigit = true;
            }
            return kDigit;
        }
        return kOther;
    }
    if (c == '1') return g->count == 1 ? kDigit : kOther;
    if ((c == 'i' && g->count > 1) || IsClassCode(c) || c == kSharpS ||
        (c >= kFirstAccentedSmall && c != kDivisionSign) ||
        (IsSmallLetter(c) && c != 'l' && c != 'o' && c != 'z')) {
        return kSmall;
    }
    if ((IsCapitalLetter(c) && c != 'I' && c != 'O' && c != 'Z') ||
        (c >= kFirstAccented && c <= kLastAccentedCapital && c != kTimesSign))
        return kCapital;
    return kOther;
}

void ClassifyAll(Word* w, bool measure) {
    for (size_t i = 0; i < w->g.size(); ++i) {
        w->kind[i] = ClassifyCase(w->g[i], w, measure);
        if (w->kind[i] == kSmall) w->hasSmall = true;
        if (w->kind[i] == kCapital) w->hasCapital = true;
        if (Code(w->g[i]) == 'o') w->hasO = true;
    }
}

// Inserts a copy of g after it; false when it cannot be allocated.
bool Duplicate(LatinWord* word, LatinGlyph* g) {
    auto* copy = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
    if (copy == nullptr) return false;
    *copy = *g;
    g->next = copy;
    ++word->glyphCount;
    return true;
}

}  // namespace

void UnifyWordCase(LatinWord* word, LatinState* state) {
    const CharTables& t = state->engine.tables;
    std::vector<LatinGlyph*> gs;
    for (LatinGlyph* g = word->glyphs; g != nullptr && (int)gs.size() < word->glyphCount;
         g = g->next)
        gs.push_back(g);
    std::vector<int> heights;
    int lLike = 0, oLike = 0;
    bool small = false, capitals = false, lShapeNotSlash = false;
    for (LatinGlyph* g : gs) {
        const int c = Code(g);
        if (t.shapeGroup[c] == 'l' && c != 'L') {
            DropRepeatedReadings(g, 1);
            ++lLike;
        }
        if (t.shapeGroup[c] == 'l' && c != '/') lShapeNotSlash = true;
        if (IsClassCode(c) || (c >= kSharpS && c < kDivisionSign) || c > kDivisionSign) return;
        if (IsDigit(c) || IsSmallLetter(c)) {
            heights.push_back(Height(g));
            if (IsSmallLetter(c)) small = true;
        } else if (IsCapitalLetter(c)) {
            heights.push_back(Height(g));
            capitals = true;
        }
        if (t.shapeGroup[c] == 'o') ++oLike;
    }
    if (heights.size() < 2) return;
    for (size_t i = 1; i < heights.size(); ++i)
        if (std::abs(heights[i] - heights[i - 1]) > 2) return;
    const int recorded = static_cast<int>(heights.size());
    if (oLike >= 1 && recorded == lLike + oLike) return;
    if (recorded == lLike + 1 && !gs.empty() && IsCapitalLetter(Code(gs[0]))) return;
    if (lShapeNotSlash) {
        for (LatinGlyph* g : gs) {
            const int c = Code(g);
            const int atI = FindCandidate(g, 'I', 1);
            if (c == 'l' && atI > 0) {
                g->codes[atI] = 'l';
                g->codes[0] = 'I';
            } else if (c == '1' && atI > 0) {
                g->codes[0] = 'I';
            } else if (t.capitalForm[c] != 0) {
                g->codes[0] = t.capitalForm[c];
            }
        }
    } else if (capitals && small) {
        for (LatinGlyph* g : gs) {
            const int c = Code(g);
            if (IsCapitalLetter(c) && t.smallForm[c] != 0) g->codes[0] = t.smallForm[c];
        }
    }
}

namespace {

// A digit at i - 1, or at i - 2 across one of `across`.
bool DigitBefore(const Word& w, int i, const char* across) {
    if (i >= 1 && w.kind[i - 1] == kDigit) return true;
    return i >= 2 && w.kind[i - 2] == kDigit && std::strchr(across, Code(w.g[i - 1])) != nullptr &&
           Code(w.g[i - 1]) != 0;
}

void ChooseO(Word& w, int i, const uint8_t* smallOnly) {
    LatinGlyph* g = w.g[i];
    const int h = Height(g);
    const int n = static_cast<int>(w.g.size());
    // Look right.
    bool sawKind = false;
    for (int j = i + 1; j < n; ++j) {
        const int hj = Height(w.g[j]);
        if (w.kind[j] == kSmall) sawKind = true;
        if (smallOnly[Code(w.g[j])] && OverNineTenths(hj, h)) return;
        if (w.kind[j] == kDigit && j == i + 1 && WithinANinth(hj, h)) {
            g->codes[0] = '0';
            return;
        }
        if (w.kind[j] == kCapital) {
            sawKind = true;
            if (WithinANinth(hj, h)) {
                g->codes[0] = 'O';
                return;
            }
        }
    }
    if (DigitBefore(w, i, ",.") && WithinANinth(Height(w.g[i - 1]), h)) {
        g->codes[0] = '0';
        return;
    }
    if (!sawKind && DigitBefore(w, i, ",-./'")) {
        g->codes[0] = '0';
        return;
    }
    for (int j = i - 1; j >= 0; --j) {
        const int hj = Height(w.g[j]);
        if (smallOnly[Code(w.g[j])] && OverNineTenths(hj, h)) return;
        if (w.kind[j] == kDigit && WithinANinth(hj, h)) {
            g->codes[0] = '0';
            return;
        }
        // A capital much taller than the o starts a capitalised word ("No").
        if (w.kind[j] == kCapital && WithinANinth(hj, h)) {
            g->codes[0] = 'O';
            return;
        }
    }
}

void ChooseZero(Word& w, int i, int meanWidth, int meanHeight) {
    LatinGlyph* g = w.g[i];
    const int n = static_cast<int>(w.g.size());
    const int h = Height(g);
    if (w.digitCount > 0 && OverNineTenths(h, meanHeight)) {
        const int prev = i > 0 ? Code(w.g[i - 1]) : 0;
        const int next = i + 1 < n ? Code(w.g[i + 1]) : 0;
        if (3 * (Width(g) + 1) >= kWideOThirds * meanWidth &&
            (IsLetterOrAccented(prev) || (IsLetterOrAccented(next) && next != 'O'))) {
            g->codes[0] = 'O';
            return;
        }
        if (5 * (Width(g) + 1) < kNarrowZeroFifths * meanWidth &&
            (IsDigit(prev) || IsDigit(next))) {
            g->codes[0] = '0';
            return;
        }
    }
    if (DigitBefore(w, i, ",.")) {
        g->codes[0] = '0';
        return;
    }
    for (int j = i + 1; j < n; ++j) {
        if (w.kind[j] == kDigit) {
            g->codes[0] = '0';
            return;
        }
        if (w.kind[j] == kCapital) {
            g->codes[0] = 'O';
            return;
        }
        if (w.kind[j] == kSmall) {
            if (Code(g) == '0') g->codes[0] = 'O';
            return;
        }
    }
    if (DigitBefore(w, i, ",-./'")) {
        g->codes[0] = '0';
        return;
    }
    for (int j = i - 1; j >= 0; --j) {
        if (w.kind[j] == kDigit || w.kind[j] == kSmall) {
            g->codes[0] = '0';
            return;
        }
        if (w.kind[j] == kCapital) {
            g->codes[0] = 'O';
            return;
        }
    }
}

// The glyph takes 'l' when it has an 'l' candidate, or a '1' candidate in a
// word without digits: beside small letters that '1' is an 'l' the
// classifier's ten nearest left out.
bool TakeSmallReading(Word& w, LatinGlyph* g) {
    if (FindCandidate(g, 'l') >= 0) {
        g->codes[0] = 'l';
        return true;
    }
    if (w.digitCount == 0 && FindCandidate(g, '1') >= 0) {
        g->codes[0] = 'l';
        return true;
    }
    return false;
}

void ChooseOneIL(Word& w, int i, int firstLetter, bool capitalFirst) {
    LatinGlyph* g = w.g[i];
    const int n = static_cast<int>(w.g.size());
    const bool hasI = FindCandidate(g, 'I') >= 0;
    const bool hasOne = FindCandidate(g, '1') >= 0;
    if (n == 1) {
        if (hasI) g->codes[0] = 'I';
        return;
    }
    const int prev = i > 0 ? Code(w.g[i - 1]) : 0;
    const int next = i + 1 < n ? Code(w.g[i + 1]) : 0;
    const bool afterQuote = i == 1 && Code(w.g[0]) == '"';
    bool toI = false;
    if (afterQuote) toI = true;
    if (i == 0 && next == '\'' &&
        (n == 2 || (n == 3 && (Code(w.g[2]) == 'm' || Code(w.g[2]) == 'd'))))
        toI = true;
    if (i > 0 && prev == '-' && firstLetter >= 0 && w.kind[firstLetter] == kCapital) toI = true;
    if (prev == '\'' && !(i == n - 2 && Code(w.g[n - 1]) == 'l')) toI = true;
    if (i == n - 1 && (prev == '.' || prev == ',') && !(i >= 2 && w.kind[i - 2] == kDigit))
        toI = true;
    if (toI && hasI) {
        g->codes[0] = 'I';
        return;
    }
    if (i > 0 && i < n - 1 && w.kind[i - 1] == kCapital && w.kind[i + 1] == kCapital) {
        g->codes[0] = 'I';
        return;
    }
    // Before the right search: a glyph tall for a digit reads its '1' candidates as 'l'.
    const int meanHeight = w.digitCount > 0 ? w.digitHeights / w.digitCount : 0;
    const bool tallForDigit = (w.digitCount > 0 && !(i > 0 && w.kind[i - 1] == kDigit) &&
                               ANinthTaller(Height(g), meanHeight)) ||
                              (capitalFirst && firstLetter >= 0 && firstLetter < i &&
                               ANinthTaller(Height(g), Height(w.g[firstLetter])));
    if (tallForDigit && FindCandidate(g, 'l') >= 0)
        for (int k = 0; k < g->count; ++k)
            if ((g->codes[k] & 0xff) == '1') g->codes[k] = 'l';
    if (i > 0 && w.kind[i - 1] == kDigit && FindCandidate(g, '1') >= 0) {
        g->codes[0] = '1';
        return;
    }
    bool metSmall = false;
    for (int j = i + 1; j < n; ++j) {
        const int c = Code(w.g[j]);
        if (w.kind[j] == kDigit ||
            (j == i + 1 && (c == '0' || c == 'O') && w.hasSmall && !w.hasCapital)) {
            if (FindCandidate(g, '1') >= 0) g->codes[0] = '1';
            return;
        }
        if (w.kind[j] == kCapital) {
            if (hasI) g->codes[0] = 'I';
            return;
        }
        if (w.kind[j] == kSmall && !(prev == '.' || prev == ',')) {
            metSmall = true;
            if (i == firstLetter && Code(g) != '1') {
                if (afterQuote && Code(g) == 'l' && hasI) g->codes[0] = 'I';
                return;
            }
            if (i == firstLetter && n <= 3) {
                if (FindCandidate(g, 'l') >= 0) g->codes[0] = 'l';
                return;
            }
            TakeSmallReading(w, g);
            return;
        }
        if (c == '\'' || c == '-' || c == '/') break;
    }
    if (!metSmall && i >= 2 && w.kind[i - 2] == kDigit && IsSep(Code(w.g[i - 1])) && hasOne) {
        g->codes[0] = '1';
        return;
    }
    if (!IsDigit(Code(g))) {
        for (int j = i - 1; j >= 0; --j) {
            const int c = Code(w.g[j]);
            if (w.kind[j] == kDigit) {
                if (FindCandidate(g, '1') >= 0) {
                    g->codes[0] = '1';
                    break;
                }
                continue;
            }
            if (w.kind[j] == kCapital && j != 0) {
                if ((Code(g) == '1' || Code(g) == 'l') && hasI) g->codes[0] = 'I';
                break;
            }
            if (w.kind[j] == kSmall) {
                TakeSmallReading(w, g);
                break;
            }
            if (IsSep(c)) break;
        }
    }
    if (Code(g) == 'l' && !w.hasSmall && !capitalFirst) {
        const int one = FindCandidate(g, '1', 1);
        const int capitalI = FindCandidate(g, 'I', 1);
        if (one > 0 && (capitalI < 0 || one < capitalI)) {
            g->codes[0] = '1';
            g->codes[one] = 'l';
        }
    }
}

// The nearest digit or capital (or small letter) on the right, else on the left.
Kind NearestOf(const Word& w, int i, Kind a, Kind b) {
    const int n = static_cast<int>(w.g.size());
    for (int j = i + 1; j < n; ++j)
        if (w.kind[j] == a || w.kind[j] == b) return w.kind[j];
    for (int j = i - 1; j >= 0; --j)
        if (w.kind[j] == a || w.kind[j] == b) return w.kind[j];
    return kOther;
}

Kind NeighbourKind(const Word& w, int i, int step) {
    for (int j = i + step; j >= 0 && j < static_cast<int>(w.g.size()); j += step)
        if (w.kind[j] != kOther) return w.kind[j];
    return kOther;
}

// A stem no taller than the tallest capital by this share (an 'l' rises
// above the capitals, a dotted 'i' reaches them).
constexpr int kStemOverCapitalNum = 8, kStemOverCapitalDen = 7;

// In a word of capitals alone (two at least, no small letter, no figure) a
// narrow stem of capital height read 'l' is an I, though the classifier
// offered no 'I' ("lNVOICE", "WANYl"); a wide one is a misread L and stays
// for the other rules.
void StemsAmongCapitals(Word& w) {
    int capitals = 0, tallest = 0;
    for (size_t i = 0; i < w.g.size(); ++i) {
        if (w.kind[i] == kSmall || w.kind[i] == kDigit) return;
        if (w.kind[i] != kCapital) continue;
        ++capitals;
        tallest = std::max(tallest, Height(w.g[i]));
    }
    if (capitals < 2) return;
    for (LatinGlyph* g : w.g) {
        if (Code(g) == 'l' && 2 * (Width(g) + 1) <= Height(g) &&
            kStemOverCapitalDen * Height(g) <= kStemOverCapitalNum * tallest)
            g->codes[0] = 'I';
    }
}

// In a word without small letters a narrow stem read 'l' right beside a
// figure other than 1, and no taller than it by the share above, is a 1 the
// classifier did not offer ("YT5l874", "l059"); a stem beside a 1 may be the
// litre of "1l" and stays, and one the classifier also read '/' is left to
// the date passes.
void StemsBesideFigures(Word& w) {
    const int n = static_cast<int>(w.g.size());
    for (int i = 0; i < n; ++i)
        if (w.kind[i] == kSmall) return;
    for (int i = 0; i < n; ++i) {
        LatinGlyph* g = w.g[i];
        if (Code(g) != 'l' || 2 * (Width(g) + 1) > Height(g) || FindCandidate(g, '/') >= 0)
            continue;
        int figure = 0;
        for (int j : {i - 1, i + 1}) {
            if (j < 0 || j >= n) continue;
            const int c = Code(w.g[j]);
            if (IsDigit(c) && c != '1') figure = std::max(figure, Height(w.g[j]));
        }
        if (figure > 0 && kStemOverCapitalDen * Height(g) <= kStemOverCapitalNum * figure)
            g->codes[0] = '1';
    }
}

// Glyphs whose first reading is of a bar-like class carry kGlyphBar (the
// class property, kept by the segmentation). When most of a word's letters
// carry it, its '/', 'L' and '7' are more likely pieces of 'l' and '1';
// otherwise a lone bar stem is more likely the '7' or '/' it also read.
// Returns how many glyphs carried it, which the 'H' rule needs later.
int ReadFlaggedGlyphs(Word& w, const CharTables& t) {
    int flagged = 0, strong = 0, letters = 0;
    for (LatinGlyph* g : w.g) {
        const int c = Code(g);
        if (g->flags & kGlyphBar) {
            ++flagged;
            if ((t.shapeGroup[c] != 'l' || c == 'L') && g->scores[0] < kStrongScore) ++strong;
        }
        if (IsDigit(c) || IsSmallLetter(c) || IsCapitalLetter(c)) ++letters;
    }
    const int count = static_cast<int>(w.g.size());
    if (letters > 1 && (3 * flagged >= kFlaggedThirds * letters ||
                        (strong > 0 && 3 * flagged >= letters) || count == 2)) {
        for (int i = 0; i < count; ++i) {
            LatinGlyph* g = w.g[i];
            const int c = Code(g);
            if (c == '/' && Width(g) < kNarrowSlash && i > 0 && !IsDigit(Code(w.g[i - 1]))) {
                g->flags |= kGlyphBar;
                g->codes[0] = 'l';
            } else if (c == 'L' && (g->flags & kGlyphBar) && Height(g) > 2 * Width(g) + 2 &&
                       FindCandidate(g, 'l') >= 0) {
                g->codes[0] = 'l';
            } else if (c == '7' && !(g->flags & kGlyphBar) && FindCandidate(g, '1') >= 0) {
                g->codes[0] = '1';
            }
        }
    } else {
        for (LatinGlyph* g : w.g) {
            const int c = Code(g);
            if (!(g->flags & kGlyphBar) || t.shapeGroup[c] != 'l' || c == 'L') continue;
            int k = FindCandidate(g, '7', 1);
            if (k < 0) k = FindCandidate(g, '/', 1);
            if (k < 0) continue;
            std::swap(g->codes[0], g->codes[k]);
            g->flags ^= kGlyphBar;
        }
    }
    return flagged;
}

// A word with no small letter, 'o' or counted digit is set in one case;
// after unifying it, only true capitals may steer the digit choices.
void ReclassifyCaselessWord(Word& w, LatinWord* word, LatinState* state) {
    UnifyWordCase(word, state);
    w.hasCapital = false;
    const int count = static_cast<int>(w.g.size());
    for (int i = 0; i < count; ++i) {
        LatinGlyph* g = w.g[i];
        int c = Code(g);
        if (c == kQuoteLike && g->scores[0] > kQuoteLikeScore) g->codes[0] = 'i';
        c = Code(g);
        w.kind[i] = kOther;
        if (c == '1' && g->count == 1) w.kind[i] = kDigit;
        if ((IsCapitalLetter(c) && c != 'I' && c != 'O' && c != 'Z') ||
            (c >= kFirstAccented && c <= kLastAccentedCapital && c != kTimesSign)) {
            w.kind[i] = kCapital;
            w.hasCapital = true;
        }
    }
}

// What the per-glyph choices need to know of the whole word.
struct MixedCaseContext {
    int meanWidth = 0, meanHeight = 0;
    int firstLetter = -1;
    bool capitalFirst = false;
    int flagged = 0;
};

MixedCaseContext MeasureMixedCaseWord(const Word& w, int flagged) {
    MixedCaseContext m;
    const int count = static_cast<int>(w.g.size());
    m.meanWidth = w.digitCount > 0 ? w.digitWidths / w.digitCount : 0;
    m.meanHeight = w.digitCount > 0 ? w.digitHeights / w.digitCount : 0;
    for (int i = 0; i < count && m.firstLetter < 0; ++i) {
        const int c = Code(w.g[i]);
        if (IsLetterOrAccented(c) || IsDigit(c)) m.firstLetter = i;
    }
    m.capitalFirst = m.firstLetter >= 0 && w.kind[m.firstLetter] == kCapital &&
                     m.firstLetter + 1 < count && w.kind[m.firstLetter + 1] != kCapital;
    m.flagged = flagged;
    return m;
}

// "()" about the size of the word's digits is a '0' cut in two.
void JoinParenthesesAsZero(Word& w, LatinWord* word, int i, const MixedCaseContext& m) {
    LatinGlyph* g = w.g[i];
    LatinGlyph* r = w.g[i + 1];
    const int h = Height(g);
    const int top = std::min(g->top, r->top), bottom = std::max(g->bottom, r->bottom);
    const int jointHeight = bottom - top + 1;
    if (5 * (r->right - g->left + 1) < kCutZeroFifthsMax * m.meanWidth &&
        5 * h < kCutZeroFifthsMax * m.meanHeight &&
        5 * Height(r) < kCutZeroFifthsMax * m.meanHeight &&
        5 * jointHeight > kCutZeroFifthsMin * m.meanHeight &&
        5 * jointHeight < kCutZeroFifthsMax * m.meanHeight) {
        g->codes[0] = '0';
        g->count = 1;
        g->top = static_cast<int16_t>(top);
        g->bottom = static_cast<int16_t>(bottom);
        g->right = r->right;
        DropNextGlyph(word, g);
        w.g.erase(w.g.begin() + i + 1);
        w.kind.erase(w.kind.begin() + i + 1);
    }
}

// A narrow 'U' beside small letters is "ll" merged.
void SplitNarrowU(Word& w, LatinWord* word, int i) {
    LatinGlyph* g = w.g[i];
    const int h = Height(g);
    const Kind left = NeighbourKind(w, i, -1);
    const bool narrowStart = left == kOther && 3 * (Width(g) + 1) < 2 * h;
    if (left == kSmall || (narrowStart && NeighbourKind(w, i, 1) == kSmall)) {
        g->codes[0] = 'l';
        if (Duplicate(word, g)) {
            w.g.insert(w.g.begin() + i + 1, g->next);
            w.kind.insert(w.kind.begin() + i + 1, kSmall);
        }
    }
}

// A flagged 'H' before small letters is two stems run together: "//" in a
// lightly flagged word, "ll" in a long one, left alone otherwise.
void SplitFlaggedH(Word& w, LatinWord* word, int i, int flagged) {
    LatinGlyph* g = w.g[i];
    const int glyphs = word->glyphCount;
    const int newCode = glyphs >= kLightFlagging * flagged ? '/' : (glyphs >= kLongWord ? 'l' : 0);
    if (newCode != 0) {
        g->codes[0] = static_cast<int16_t>(newCode);
        if (Duplicate(word, g)) {
            w.g.insert(w.g.begin() + i + 1, g->next);
            w.kind.insert(w.kind.begin() + i + 1, kOther);
        }
    }
}

// Chooses between the look-alike readings of glyph i from its neighbours;
// may join or split glyphs, so w.g's size is read afresh.
void ChooseInContext(Word& w, LatinWord* word, const CharTables& t, int i,
                     const MixedCaseContext& m) {
    LatinGlyph* g = w.g[i];
    const int n = static_cast<int>(w.g.size());
    const int c = Code(g);
    const int h = Height(g);
    if (c == 'o' && (w.digitCount == 0 || ANinthTaller(m.meanHeight, h))) {
        ChooseO(w, i, t.smallOnly);
    } else if (c == '0' || c == 'O' || (c == 'o' && OverNineTenths(h, m.meanHeight))) {
        ChooseZero(w, i, m.meanWidth, m.meanHeight);
    } else if (c == '1' || c == 'I' || c == 'l') {
        ChooseOneIL(w, i, m.firstLetter, m.capitalFirst);
    } else if (c == 'Z') {
        if (NearestOf(w, i, kDigit, kCapital) == kDigit) g->codes[0] = '2';
    } else if (c == 'i' && g->scores[0] > kWeakI) {
        if (NearestOf(w, i, kDigit, kSmall) == kDigit) g->codes[0] = '1';
    } else if (c == '(' && i + 1 < n && Code(w.g[i + 1]) == ')' && w.digitCount > 0) {
        JoinParenthesesAsZero(w, word, i, m);
    } else if (c == 'U' && OnlyReading(g, 'U') && 6 * (Width(g) + 1) < kNarrowUSixths * h) {
        SplitNarrowU(w, word, i);
    } else if (c == '=' && (Width(g) <= kNarrowEquals || 2 * (Width(g) + 1) < h)) {
        g->codes[0] = ':';
    } else if (c == 'H' && (g->flags & kGlyphBar) && i + 2 < n && i > 0 &&
               w.kind[i + 1] == kSmall && w.kind[i - 1] != kCapital) {
        SplitFlaggedH(w, word, i, m.flagged);
    } else if (c == '6' && i > 0 && i + 1 < n && g->count > 1 &&
               ((g->codes[1] & 0xff) == kSmallOAcute || (g->codes[1] & 0xff) == kCapitalOAcute) &&
               w.kind[i - 1] != kDigit && w.kind[i + 1] != kDigit) {
        g->codes[0] = kSmallOAcute;
    } else if (c == kSmallOAcute && i > 0 && i + 2 < n && g->count > 1 &&
               (g->codes[1] & 0xff) == '6' &&
               (w.kind[i - 1] == kDigit || w.kind[i + 1] == kDigit)) {
        g->codes[0] = '6';
    } else if (c >= kSmallAccentFirst && c <= kSmallAccentLast && i > 0 &&
               w.kind[i - 1] == kSmall) {
        g->codes[0] = static_cast<int16_t>(c + kCaseShift);
    }
    w.kind[i] = ClassifyCase(g, &w, false);
}

// Old-style figures print '2' with a descender like 'z': a 'z' next to a
// digit, or whose nearest earlier letter-or-digit is a digit, is a '2'.
void OldStyleTwos(Word& w) {
    for (size_t i = 0; i < w.g.size(); ++i) {
        if (Code(w.g[i]) != 'z') continue;
        bool digit = i + 1 < w.g.size() && IsDigit(Code(w.g[i + 1]));
        for (size_t j = i; j-- > 0 && !digit;) {
            const int c = Code(w.g[j]);
            if (IsDigit(c) || IsSmallLetter(c) || IsCapitalLetter(c)) {
                digit = IsDigit(c);
                break;
            }
        }
        if (digit) w.g[i]->codes[0] = '2';
    }
}

}  // namespace

void FixMixedCaseWord(LatinWord* word, LatinState* state) {
    const CharTables& t = state->engine.tables;
    Word w;
    for (LatinGlyph* g = word->glyphs; g != nullptr && (int)w.g.size() < word->glyphCount;
         g = g->next)
        w.g.push_back(g);
    if (w.g.empty()) return;
    w.kind.assign(w.g.size(), kOther);
    w.height = word->bottom - word->top;

    const int flagged = ReadFlaggedGlyphs(w, t);
    ClassifyAll(&w, true);
    if (!w.hasSmall && !w.hasO && !w.hasCountedDigit) ReclassifyCaselessWord(w, word, state);
    const MixedCaseContext m = MeasureMixedCaseWord(w, flagged);

    const int count = static_cast<int>(w.g.size());
    if (count > 1 && Code(w.g[0]) == '5' && (w.kind[1] == kCapital || w.kind[1] == kSmall) &&
        (FindCandidate(w.g[0], 'S', 1) > 0 || FindCandidate(w.g[0], 's', 1) > 0))
        w.g[0]->codes[0] = 'S';

    for (int i = 0; i < static_cast<int>(w.g.size()); ++i) ChooseInContext(w, word, t, i, m);

    if (state->word.oldStyleDigits) OldStyleTwos(w);
    StemsAmongCapitals(w);
    StemsBesideFigures(w);
}

}  // namespace glyphcore
