// Context rules for a mixed line: letters read in numbers and digits read in
// words, Latin punctuation inside Chinese text and full-width punctuation
// inside Latin text, and paired quotes read as two glyphs.
//
// Method: one left-to-right walk per line over a working copy of the first
// ids, so that a change to a glyph is seen by the rules of the next one; a
// glyph to be removed is marked with the space id and merged into its left
// neighbour at the end.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "list_copy.h"
#include "mixed_pass.h"

namespace glyphcore {

namespace {

constexpr int kAsciiCodeOffset = 9545;      // half-width class - offset = ASCII code
constexpr int kFullStopWide = 9591;         // ．
constexpr int kColonWide = 9723;            // ：
constexpr int kSemicolonWide = 9728;        // ；
constexpr int kPeriodCjk = 9720;            // 。
constexpr int kRuleLeftSingleQuote = 9721;  // ‘
constexpr int kRuleRightSingleQuote = 9722;
constexpr int kRuleLeftDoubleQuote = 9674;  // “
constexpr int kRightDoubleQuote = 9675;
constexpr int kLeftAngleQuote = 9676;  // 《
constexpr int kCommaCjk = 9727;        // ，
constexpr int kCommaWide = 9589;
constexpr int kRuleTimesSign = 9681;
constexpr int kExclamWide = 9578;
constexpr int kQuestionWide = 9608;
constexpr int kMostlyLatinLine = 20;
constexpr int kSmallMarkCap = 15;
constexpr int kNotACode = 0x10000;  // beyond every code a glyph can read as

struct LineWalk {
    std::vector<int> w;  // working first ids (unsigned)
    std::vector<MixedGlyph*> g;
    int n = 0;
    int s = 0, c = 0;

    bool valid(int k) const { return k >= 0 && k < n; }
    // A Chinese class is never a character code: the classes below 128 (班 is
    // 63, 巴 44) would otherwise pass for '?', ',' and the like.
    int code(int k) const {
        const int id = w[k];
        if (id >= kAsciiIdBase) return id - kAsciiIdBase;
        if (id >= kFirstAsciiClass && id <= kLastAsciiClass && !IsFullWidthSymbol(id))
            return id - kAsciiCodeOffset;
        return id <= kLastChineseClass ? kNotACode : id;
    }
    bool asciiId(int k) const { return valid(k) && w[k] >= kAsciiIdBase; }
    int asciiCode(int k) const { return asciiId(k) ? w[k] - kAsciiIdBase : -1; }
    bool asciiDigit(int k) const {
        const int ch = asciiCode(k);
        return ch >= '0' && ch <= '9';
    }
    bool asciiCapital(int k) const {
        const int ch = asciiCode(k);
        return ch >= 'A' && ch <= 'Z';
    }
    bool asciiSmall(int k) const {
        const int ch = asciiCode(k);
        return ch >= 'a' && ch <= 'z';
    }
    bool asciiLetter(int k) const { return asciiCapital(k) || asciiSmall(k); }
    bool digit(int k) const { return valid(k) && IsDigitClass(w[k]); }
    bool letter(int k) const { return valid(k) && IsLetterClass(w[k]); }
    bool chinese(int k) const { return valid(k) && w[k] <= kLastChineseClass; }
    bool fromLatin(int k) const { return valid(k) && (g[k]->flags & kFromLatin) != 0; }
    bool spaces(int k) const { return valid(k) && g[k]->spacesBefore != 0; }
    void set(int k, char ch) { w[k] = AsciiId(ch); }
};

// A wide (Chinese) mark between Latin characters read as its Latin form;
// two single quotes of the rule's forms as one double quote.
void MendWideMark(LineWalk& L, int k) {
    const int P = k - 1, N = k + 1;
    const bool mostlyLatin = L.n > kMostlyLatinLine && L.c < std::min(L.n / 10, 4);
    auto asciiBelow128 = [&](int m) { return L.asciiId(m) && L.asciiCode(m) < 128; };
    const bool between = (asciiBelow128(P) && asciiBelow128(N)) || (k == 0 && asciiBelow128(N)) ||
                         (k == L.n - 1 && asciiBelow128(P));
    const int id = L.w[k];
    if (mostlyLatin && between &&
        (id == kFullStopWide || id == kColonWide || id == kSemicolonWide || id == kPeriodCjk)) {
        L.set(k, id == kColonWide ? ':' : id == kSemicolonWide ? ';' : '.');
    } else if (id == kFullStopWide && L.asciiDigit(P) && L.asciiDigit(N)) {
        L.set(k, '.');
    } else if (id == kRuleLeftSingleQuote && L.valid(N) && L.w[N] == kRuleLeftSingleQuote) {
        L.w[k] = kRuleLeftDoubleQuote;
        L.w[N] = kSpaceGlyphId;
    } else if (id == kRuleRightSingleQuote && L.valid(N) && L.w[N] == kRuleRightSingleQuote) {
        L.w[k] = kRightDoubleQuote;
        L.w[N] = kSpaceGlyphId;
    }
}

// Letters read for figures among figures, and figures for letters in words.
void MendLetterOrFigure(LineWalk& L, int k, int code) {
    const int P = k - 1, N = k + 1;
    if ((code == 'l' || code == 'I') && L.asciiDigit(N) &&
        (k == 0 || (L.asciiId(P) && !L.asciiLetter(P)))) {
        L.set(k, '1');
        code = '1';
    }
    if (code == '0' && L.asciiCapital(P) && L.asciiCapital(N)) {
        L.set(k, 'O');
        code = 'O';
    } else if (code == '0' && L.asciiSmall(P) && L.asciiLetter(N) && !L.spaces(k) && !L.spaces(N)) {
        L.set(k, 'o');
        code = 'o';
    }
    const bool digitsAround = L.asciiDigit(P) && L.asciiDigit(N);
    if (code == 'B' && digitsAround) {
        L.set(k, '8');
    } else if ((code == 'Z' || code == 'z') && digitsAround) {
        L.set(k, '2');
    } else if (code == 'g' && digitsAround) {
        L.set(k, '9');
    }
    if (code == '1') {
        const int nc = L.asciiCode(N);
        if ((L.asciiSmall(P) && L.asciiSmall(N) && !L.spaces(k) && !L.spaces(N)) ||
            (L.asciiLetter(k - 2) && L.asciiLetter(P) && nc >= 0 && !(nc >= '0' && nc <= '9') &&
             nc != '.'))
            L.set(k, 'l');
    }
    if ((code == 'O' || code == 'o') &&
        ((L.asciiDigit(N) && !L.spaces(N)) || (L.asciiDigit(P) && !L.spaces(k))))
        L.set(k, '0');
}

// Latin punctuation in the form of the script around it. False when the
// glyph was merged into its left neighbour (a double angle quote).
bool MendPunctuation(LineWalk& L, int k, int glyphHeight, int glyphWidth, int scriptClass) {
    const int P = k - 1, N = k + 1;
    int code = L.code(k);
    if ((code == '(' || code == '<') && L.fromLatin(k) && L.fromLatin(P) &&
        (L.code(P) == '<' || L.code(P) == '(') && L.valid(N) && !L.asciiId(N)) {
        L.w[P] = kLeftAngleQuote;
        L.w[k] = kSpaceGlyphId;
        return false;
    }
    if (code == ',' && scriptClass != 0 &&
        ((L.valid(N) && !L.fromLatin(N)) || (L.valid(P) && !L.fromLatin(P))) &&
        !(L.digit(P) && L.digit(N))) {
        L.w[k] = kCommaCjk;
    } else if (scriptClass != 0 && k == L.n - 1 && L.n > 1 &&
               (code == 'o' || code == 'O' || code == '0' || code == 'c' || code == 'Q') &&
               (L.fromLatin(k) || L.chinese(P)) &&
               L.g[k]->bottom - L.g[k]->top <= std::min(glyphHeight / 3 + 3, kSmallMarkCap) &&
               L.g[k]->right - L.g[k]->left <= std::min(glyphWidth / 3 + 3, kSmallMarkCap)) {
        L.w[k] = kPeriodCjk;
    } else if ((code == 'x' || code == 'X') && L.digit(P) && L.digit(N)) {
        L.w[k] = kRuleTimesSign;
    } else if (code == '!' && L.chinese(P)) {
        L.w[k] = kExclamWide;
    }
    code = L.code(k);
    if (L.c > 0 && code < 128) {
        auto alnum = [&](int m) { return L.letter(m) || L.digit(m); };
        if (code == ',' && k > 0) {
            const bool around = k == L.n - 1 ? alnum(P) : alnum(P) && alnum(N);
            if (!(around && 3 * L.c <= L.s)) L.w[k] = kCommaCjk;
        } else if (code == '!') {
            L.w[k] = kExclamWide;
        } else if (code == '?') {
            L.w[k] = kQuestionWide;
        } else if (code == ':' && k > 0 && k < L.n - 1 && !alnum(P) && !alnum(N)) {
            L.w[k] = kColonWide;
        }
    }
    return true;
}

// Two commas or apostrophes high in the line, side by side: a double quote.
void MendDoubleQuote(LineWalk& L, int k, const MixedLine* line) {
    const int P = k - 1, N = k + 1;
    if (!L.valid(N) || L.w[N] == kSpaceGlyphId) return;
    auto quoteHalf = [&](int m) {
        const int id = L.w[m];
        return id == AsciiId(',') || id == AsciiId('\'') || id == kCommaCjk ||
               id == kRuleRightSingleQuote || id == kCommaWide;
    };
    if (!quoteHalf(k) || !quoteHalf(N)) return;
    const MixedGlyph* G = L.g[k];
    const MixedGlyph* Ng = L.g[N];
    const int lineH = line->bottom - line->top + 1;
    const int T = 3 * lineH;
    if (10 * (G->top - line->top) < T && 10 * std::abs(G->top - Ng->top) < T &&
        2 * (G->bottom - G->top) + 2 < lineH && T < 10 * (line->bottom - Ng->bottom) &&
        T < 10 * (line->bottom - G->bottom)) {
        L.set(k, '"');
        L.w[N] = kSpaceGlyphId;
        if (k > 0 && L.chinese(P) && (!L.valid(N + 1) || L.chinese(N + 1)))
            L.w[k] = kRightDoubleQuote;
    }
}

// Writes the walk's readings back to the line; a removed glyph is merged
// into its left neighbour.
void WriteBackWalk(MixedLine* line, const LineWalk& L) {
    MixedGlyph* head = nullptr;
    MixedGlyph* last = nullptr;
    int count = 0;
    for (int k = 0; k < L.n; ++k) {
        MixedGlyph* g = L.g[k];
        g->next = nullptr;
        if (L.w[k] == kSpaceGlyphId && last != nullptr) {
            last->right = std::max(last->right, g->right);
            last->top = std::min(last->top, g->top);
            last->bottom = std::max(last->bottom, g->bottom);
            std::free(g);
            continue;
        }
        g->ids[0] = static_cast<int16_t>(L.w[k]);
        AppendNode(&head, &last, g);
        ++count;
    }
    line->glyphs = head;
    line->glyphCount = static_cast<int16_t>(count);
}

void WalkLine(MixedLine* line, int glyphHeight, int glyphWidth, int scriptClass) {
    LineWalk L;
    for (MixedGlyph* g = line->glyphs; g != nullptr; g = g->next) {
        L.g.push_back(g);
        L.w.push_back(IdOf(g->ids[0]));
    }
    L.n = static_cast<int>(L.g.size());
    for (int k = 0; k < L.n; ++k) {
        if (L.w[k] >= kAsciiIdBase) {
            ++L.s;
        } else if (L.w[k] <= kLastChineseClass) {
            ++L.c;
        }
    }
    for (int k = 0; k < L.n; ++k) {
        if (L.w[k] == kSpaceGlyphId) continue;
        const int code = L.code(k);
        if (code >= 128) {
            MendWideMark(L, k);
        } else {
            MendLetterOrFigure(L, k, code);
            if (!MendPunctuation(L, k, glyphHeight, glyphWidth, scriptClass)) continue;
        }
        MendDoubleQuote(L, k, line);
    }
    WriteBackWalk(line, L);
}

}  // namespace

void FixMixedConfusables(MixedBlock* tree, int glyphHeight, int glyphWidth, int scriptClass) {
    for (MixedBlock* b = tree; b != nullptr; b = b->next)
        for (MixedLine* l = b->lines; l != nullptr; l = l->next)
            WalkLine(l, glyphHeight, glyphWidth, scriptClass);
}

}  // namespace glyphcore
