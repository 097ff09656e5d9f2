// Line case pass: the case and digit reading of each word decided by the
// letter heights and digits of its neighbours on the line.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore_latin/words/word_rules.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// A lone stroke read as a quantity stands within a quarter of the digits'
// height.
constexpr int kStrokeShortNum = 3, kStrokeTallNum = 5, kStrokeTallDen = 4;
// Old-style figures: a one or zero stands no taller than this share of the
// line's x height (a dotted 'i', 'l' or capital stands half again as tall)
// and no shorter than the low share.
constexpr int kXFigureTallNum = 5, kXFigureShortNum = 3, kXFigureDen = 4;

const LatinGlyph* FirstAlnum(const LatinWord* w) {
    if (w == nullptr) return nullptr;
    int i = 0;
    for (const LatinGlyph* g = w->glyphs; g != nullptr && i < w->glyphCount; g = g->next, ++i)
        if (IsLatinAlnum(Code(g))) return g;
    return nullptr;
}

// Height below the top mark; -1 for a glyph whose mark height is unknown.
int HeightBelowMark(const LatinGlyph* g, const CharTables& t) {
    if (t.hasTopMark[Code(g)] && TopMarkHeight(g) <= 0) return -1;
    const int top = g->top + std::max<int>(TopMarkHeight(g), 0);
    return g->bottom - top + 1;
}

// The height of the word's first doubtful glyph of the given table, or 0.
int LetterHeight(const LatinWord* w, const uint8_t* table, const CharTables& t) {
    if (w == nullptr) return 0;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
        if (g->count < 2 || !table[Code(g)]) continue;
        const int h = HeightBelowMark(g, t);
        if (h >= 0) return h;
    }
    return 0;
}

void PutInCapitals(LatinWord* w, const CharTables& t) {
    for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
        const int c = Code(g);
        if (c == '1' || c == 'i' || c == 'l') {
            g->codes[0] = 'I';
        } else if (t.capitalForm[c] != 0) {
            g->codes[0] = t.capitalForm[c];
        } else if (c >= 'a' && c <= 'z') {
            for (int k = g->count - 1; k >= 1; --k)
                if ((g->codes[k] & 0xff) >= 'A' && (g->codes[k] & 0xff) <= 'Z') {
                    g->codes[0] = g->codes[k];
                    break;
                }
        }
    }
}

// The first glyph of a word that reads as a number, or null.
const LatinGlyph* NumberStart(const LatinWord* w) {
    const LatinGlyph* a = FirstAlnum(w);
    return a != nullptr && IsDigit(Code(a)) ? a : nullptr;
}

bool IsTimesSign(const LatinWord* w) {
    return w != nullptr && w->glyphCount == 1 && w->glyphs != nullptr &&
           (Code(w->glyphs) == 'x' || Code(w->glyphs) == 'X');
}

// A lone upright stroke beside a number ("1072 l 80.00", "l X 3.11") or
// opening an item line is a quantity: the digit one, when it stands as tall
// as the number's digits (or the item name's first letter).
bool LoneStrokeIsOne(const LatinWord* W, const LatinWord* P, const LatinWord* next) {
    const LatinGlyph* g = W->glyphs;
    const int c = Code(g);
    if (c != 'l' && c != 'I' && c != 'i' && c != '|') return false;
    const LatinGlyph* ref = NumberStart(P);
    if (ref == nullptr) ref = NumberStart(next);
    if (ref == nullptr && IsTimesSign(next)) ref = NumberStart(next->next);
    const int h = g->bottom - g->top + 1;
    // A receipt's item line: the quantity first, set a column apart from the
    // item's name, the price further on ("l   Tiger Bucket   50.00").
    if (ref == nullptr && P == nullptr && next != nullptr && next->left - W->right > h) {
        const LatinGlyph* name = FirstAlnum(next);
        bool priced = false;
        for (const LatinWord* x = next->next; x != nullptr && !priced; x = x->next)
            priced = NumberStart(x) != nullptr;
        if (priced && name != nullptr && !IsDigit(Code(name))) ref = name;
    }
    if (ref == nullptr) return false;
    const int f = ref->bottom - ref->top + 1;
    return kStrokeTallDen * h >= kStrokeShortNum * f && kStrokeTallDen * h <= kStrokeTallNum * f;
}

bool InXBand(const LatinGlyph* g, int xHeight) {
    const int h = Height(g);
    return kXFigureDen * h <= kXFigureTallNum * xHeight &&
           kXFigureDen * h >= kXFigureShortNum * xHeight;
}

bool AllCapitals(const LatinWord* w) {
    bool any = false;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
        const int c = Code(g);
        if (c >= 'a' && c <= 'z') return false;
        any |= c >= 'A' && c <= 'Z';
    }
    return any;
}

int Middle(const LatinWord* w) { return (w->top + w->bottom) / 2; }
int Middle(const LatinGlyph* g) { return (g->top + g->bottom) / 2; }

}  // namespace

void FixLineCase(LatinLine* line, LatinState* state) {
    const CharTables& t = state->engine.tables;
    if (line->wordCount < 2 || line->words == nullptr || line->words->next == nullptr) return;
    LatinWord* P = nullptr;
    LatinWord* Q = nullptr;
    for (LatinWord* W = line->words; W != nullptr; Q = P, P = W, W = W->next) {
        if (state->call.rereadFlag && !(W->flags & kWordReadingChanged)) continue;
        LatinWord* next = W->next;
        if ((W->flags & kCaseTallFirst) && next != nullptr && (next->flags & kCaseCapitals))
            PutInCapitals(W, t);
        LatinGlyph* first = W->glyphs;
        if (first == nullptr) continue;
        const int fc = Code(first);
        if (W->glyphCount == 1 && LoneStrokeIsOne(W, P, next)) {
            first->codes[0] = '1';
            continue;
        }
        if (W->glyphCount == 1 && t.shapeGroup[fc] != 'o' && fc != kApostrophe && fc != ',' &&
            fc != '[' && fc != ']')
            continue;

        // Digit context.
        bool digitLike = false, allDigitLike = true;
        for (const LatinGlyph* g = first; g != nullptr; g = g->next) {
            const int c = Code(g);
            if (!IsLatinAlnum(c)) continue;
            const bool like =
                c == '0' || c == 'O' || c == 'o' || (t.shapeGroup[c] == 'l' && c != 'L');
            allDigitLike = allDigitLike && like;
            digitLike = true;
        }
        if (digitLike && allDigitLike) {
            int f = -1;
            const LatinGlyph* pa = FirstAlnum(P);
            const LatinGlyph* after = nullptr;
            for (LatinWord* x = next; x != nullptr && after == nullptr; x = x->next)
                after = FirstAlnum(x);
            const bool afterDigit = after != nullptr && IsDigit(Code(after));
            const LatinGlyph* qa = pa == nullptr && Q != nullptr ? FirstAlnum(Q) : nullptr;
            if (pa != nullptr && IsDigit(Code(pa)))
                f = pa->bottom - pa->top + 1;
            else if (qa != nullptr && IsDigit(Code(qa)))
                f = qa->bottom - qa->top + 1;
            else if (afterDigit)
                f = after->bottom - after->top + 1;
            const bool quoteI = W->glyphCount == 2 && fc == kDoubleQuote &&
                                first->next != nullptr && Code(first->next) == 'I';
            if (f >= 0 && !quoteI) {
                const int h = first->bottom - first->top + 1;
                bool oneTaken = false;
                if (W->glyphCount == 1 && h - f < 2)
                    for (int k = 1; k < first->count && !oneTaken; ++k) {
                        const int c = first->codes[k] & 0xff;
                        if (t.shapeGroup[c] == 'l' && c != 'L') {
                            first->codes[0] = '1';
                            oneTaken = true;
                        }
                    }
                if (!oneTaken)
                    for (LatinGlyph* g = first; g != nullptr; g = g->next) {
                        const int c = Code(g);
                        if (c == 'o' || c == 'O')
                            g->codes[0] = '0';
                        else if (t.shapeGroup[c] == 'l' && c != 'L')
                            g->codes[0] = '1';
                    }
                continue;
            }
        }

        if (W->flags & kWordHasLines) continue;
        const bool loneMark = W->glyphCount == 1 && (fc == ',' || fc == kApostrophe);
        int s = 0, T = 0;
        LatinWord* sources[4] = {loneMark ? nullptr : next, P,
                                 next != nullptr ? next->next : nullptr, Q};
        for (int i = 0; i < 4; ++i) {
            if (i >= 2 && (s != 0 || T != 0)) break;
            if (s == 0) s = LetterHeight(sources[i], t.smallOnly, t);
            if (T == 0) T = LetterHeight(sources[i], t.tallOnly, t);
        }
        if (loneMark) {
            const LatinWord* ref = next != nullptr ? next : P;
            if (ref != nullptr) {
                if (Middle(first) < Middle(ref))
                    first->codes[0] = kApostrophe;
                else if (Middle(first) > Middle(ref))
                    first->codes[0] = ',';
            }
        }
        if (s == 0 && T == 0) continue;
        const int M = std::max(6 * s / 5, 5 * T / 6);
        bool becameCapital = false;
        for (LatinGlyph* g = first; g != nullptr; g = g->next) {
            const int c = Code(g);
            if (loneMark && (c == ',' || c == kApostrophe)) continue;
            const int E = HeightBelowMark(g, t);
            if (E >= 0) {
                if (t.smallForm[c] != 0) {
                    if (E < M) g->codes[0] = t.smallForm[c];
                } else if (t.capitalForm[c] != 0 && E > M) {
                    g->codes[0] = t.capitalForm[c];
                    becameCapital = true;
                }
            } else if (T != 0) {
                const int e = g->bottom - g->top + 1;
                if (t.smallForm[c] != 0) {
                    if (e < T) g->codes[0] = t.smallForm[c];
                } else if (t.capitalForm[c] != 0 && e > T + 3) {
                    g->codes[0] = t.capitalForm[c];
                }
            }
        }
        if (becameCapital) FixMixedCaseWord(W, state);
    }
}

// A word of one letter, or one that ends in a figure, marks and all.
bool EndsWithFigureOrLetter(const LatinWord* w) {
    if (w == nullptr) return false;
    int letters = 0, last = 0;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
        if (IsLatinAlnum(Code(g))) {
            last = Code(g);
            letters += IsLetter(last);
        }
    return IsDigit(last) || (letters == 1 && IsLetter(last));
}

// "gth", marks after it aside: no word but a ninth.
bool IsOrdinalNine(const LatinWord* w) {
    const LatinGlyph* g = w->glyphs;
    for (const char* want = "gth"; *want != 0; ++want, g = g->next)
        if (g == nullptr || Code(g) != *want) return false;
    for (; g != nullptr; g = g->next)
        if (IsLatinAlnum(Code(g))) return false;
    return true;
}

// Old-style figures stand in the x band, the one without a dot, the nine
// hanging below like a 'g': read letter by letter they give "io", "ig",
// "i." for 10, 19, 1. A word whose letters all read as figures and whose
// stems stand no taller than the line's small letters (an 'i' would carry
// its dot, an 'l' or 'I' an ascender) is a number. Stems alone are ones
// only when the line case took them for small letters (a thin pronoun 'I'
// stands not much taller than the x band) and no word in capitals comes
// before them (a small capital numeral in a heading). A 'g' among figures,
// or alone numbering a list, is a nine; so is a 'g' standing alone as a word
// on a line with figures ("born g June, 1768"), unless a figure before it
// makes it a unit ("5 g") or a letter before it a spelt-out abbreviation
// ("e g,"), and the 'g' of an ordinal "gth".
void OldStyleFigures(LatinLine* line, LatinState* state) {
    const int xHeight = LineXHeight(line);
    if (xHeight == 0) return;
    bool lineFigures = false;
    for (const LatinWord* W = line->words; W != nullptr && !lineFigures; W = W->next)
        for (const LatinGlyph* g = W->glyphs; g != nullptr && !lineFigures; g = g->next)
            lineFigures = IsDigit(Code(g));
    const LatinWord* P = nullptr;
    for (LatinWord* W = line->words; W != nullptr; P = W, W = W->next) {
        if (state->call.rereadFlag && !(W->flags & kWordReadingChanged)) continue;
        if (IsOrdinalNine(W)) {
            SetCode(W->glyphs, '9');
            W->glyphs->count = 1;
            continue;
        }
        int stems = 0, others = 0, digits = 0, nines = 0, lastAlnum = 0;
        bool figures = true, capitalStem = false;
        for (const LatinGlyph* g = W->glyphs; g != nullptr && figures; g = g->next) {
            const int c = Code(g);
            if (IsLatinAlnum(c)) lastAlnum = c;
            if (c == 'i' || c == 'I' || c == 'l') {
                figures = InXBand(g, xHeight);
                capitalStem |= c != 'i';
                ++stems;
            } else if (c == 'o' || c == 'O') {
                figures = InXBand(g, xHeight);
                ++others;
            } else if (c == 'g' || IsDigit(c)) {
                ++others;
                digits += IsDigit(c);
                nines += c == 'g';
            } else {
                // Marks before a number are brackets; a mark before a stem
                // is more likely a broken letter's other piece (";i" for 'a').
                const bool opening = stems + others > 0 || c == '(' || c == '[';
                figures = !IsLatinAlnum(c) && c >= 32 && c < 128 && opening;
            }
        }
        // A 'g' among figures read as such is a nine, but for a unit after
        // them ("5g"); so is one numbering a list ("g. Rachel").
        const LatinGlyph* after = W->next != nullptr ? W->next->glyphs : nullptr;
        const bool amongFigures = digits > 0 && nines > 0 && lastAlnum != 'g';
        const bool listNine = W->glyphCount == 2 && nines == 1 && Code(W->glyphs->next) == '.' &&
                              after != nullptr && IsCapitalLetter(Code(after));
        const bool loneNine = lineFigures && nines == 1 && others == 1 && stems == 0 &&
                              Code(W->glyphs) == 'g' && !EndsWithFigureOrLetter(P);
        if (!figures || (stems == 0 && !amongFigures && !listNine && !loneNine)) continue;
        if (others == 0 && (capitalStem || (P != nullptr && AllCapitals(P)))) continue;
        for (LatinGlyph* g = W->glyphs; g != nullptr; g = g->next) {
            const int c = Code(g);
            const int figure = (c == 'i' || c == 'I' || c == 'l') ? '1'
                               : (c == 'o' || c == 'O')           ? '0'
                               : c == 'g'                         ? '9'
                                                                  : 0;
            if (figure == 0) continue;
            SetCode(g, figure);
            g->count = 1;
        }
    }
}

}  // namespace glyphcore
