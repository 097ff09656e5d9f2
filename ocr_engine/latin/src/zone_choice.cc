// Character choice by zones: a glyph's top and bottom against the ascender
// (A), x (X), base (B) and descender (D) lines of its word's hypotheses, each
// line usable only when the hypothesis's flags say it is known.
#include "glyphcore_latin/zone_choice.h"

#include <algorithm>
#include <cstdlib>

namespace glyphcore {
namespace {

// Only this capital gets its own height ratios in ChooseCaseVariant, four fifths of the ascender
// band instead of the band plus two.
constexpr int kCapitalOSlash = 216;  // Ø: a capital that is nearly round
constexpr int kSmallUUmlaut = 252;
constexpr int kFrench = 103, kGerman = 104, kPortuguese = 111;

// Candidate codes are compared by their low byte only, so every code here falls in 0..255.
int Code(const LatinGlyph* g) { return g->codes[0] & 0xff; }
// The upper 16 bits of flags are read as a signed height; ChooseCaseVariant leaves any glyph alone
// when this is nonzero.
int16_t TopMarkHeight(const LatinGlyph* g) { return static_cast<int16_t>(g->flags >> 16); }

// Replaces the first candidate and drops the alternatives by cutting count to one; the scores are
// left as they were.
void SetOnly(LatinGlyph* g, int code) {
    g->codes[0] = static_cast<int16_t>(code);
    g->count = 1;
}

}  // namespace

namespace {

// The fallback in ChooseZoneVariant goes on only when the first candidate's score is above this.
constexpr int kWeakScore = 90;

bool IsDigitCode(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// Acts only when the glyph's code is tall or low (low bytes), and then may switch it to the other.
// The zone set is tried first, then each hypothesis in order. Each hypothesis tries its
// ascender/base, x/descender and x/base pairs, and the first test that decides returns.
void ChooseZoneVariant(const ZoneEntry* entry, int tall, int low, const LineHypothesis* hyps,
                       int found, const LatinGlyph* previous) {
    LatinGlyph* g = entry->glyph;
    const int code = Code(g);
    const int t = entry->top, b = entry->bottom, h = b - t + 1;
    const bool isTall = code == (tall & 0xff);
    if (!isTall && code != (low & 0xff)) return;
    const int setTo = isTall ? low : tall;
    // The zone set decides outright when it holds one class.
    if (entry->zones == (isTall ? kZoneDescending : kZoneTall)) {
        SetOnly(g, setTo);
        return;
    }
    // A zone set matching the current class keeps the reading as it is.
    if (entry->zones == (isTall ? kZoneTall : kZoneDescending)) return;

    // When no hypothesis has a known pair, both stay zero, so any glyph of positive height stops
    // at the fallback check.
    int gap = 0, span = 0;  // of the last hypothesis looked at
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
        if (hy.knownPairs & kPairAscBase) {
            span = B - A + 1;
            // Example: A=10, B=34 gives span 25 and gap max(2, 2) = 2. A glyph with t=10, b=34 has
            // h=25 < 27 and sits on the tall lines.
            gap = std::max(2, span / 12);
            const bool onTallLines =
                std::abs(B - b) <= gap && std::abs(A - t) <= gap && h < gap + span;
            // With span 25 and gap 2, a bottom at B+7 gives 7+2 = 9 ≥ 8, so the glyph hangs below
            // the base.
            const bool hangs = b - B + gap >= span / 3;
            if (isTall) {
                if (onTallLines) return;
                if (h <= gap + span && hangs) {
                    SetOnly(g, setTo);
                    return;
                }
            } else {
                if (onTallLines) {
                    SetOnly(g, setTo);
                    return;
                }
                if (hangs) return;
            }
        }
        if (hy.knownPairs & kPairXDesc) {
            span = D - X + 1;
            gap = std::max(2, span / 12);
            const bool onLowLines =
                std::abs(D - b) <= gap && std::abs(X - t) <= gap && h < gap + span;
            // This mirrors hangs: the top lies above the x line by at least a third of the span
            // less the gap.
            const bool rises = X - t + gap >= span / 3;
            if (onLowLines) {
                if (isTall) SetOnly(g, setTo);
                return;
            }
            if (rises) {
                if (!isTall) SetOnly(g, setTo);
                return;
            }
        }
        if (hy.knownPairs & kPairXBase) {
            span = B - X + 1;
            // This pair allows a wider slack, an eighth of the x height.
            gap = std::max(2, span / 8);
            // The glyph starts at the x line and its bottom lies more than a quarter of its height
            // below the base, so it reads as a descending letter. high is the same test turned
            // upside down.
            const bool low = std::abs(X - t) <= gap && B < b - (b - t) / 4;
            const bool high = std::abs(B - b) <= gap && t + (b - t) / 4 < X;
            if (low) {
                if (isTall) SetOnly(g, setTo);
                return;
            }
            if (high) {
                if (!isTall) SetOnly(g, setTo);
                return;
            }
        }
    }
    // No hypothesis decided: a weak reading that some tall-line hypothesis shows
    // hanging below (or rising above) its lines.
    if (g->scores[0] <= kWeakScore || h > gap + span) return;
    bool beyond = false;
    for (int k = 0; k < found && !beyond; ++k) {
        const LineHypothesis& hy = hyps[k];
        if (!(hy.knownPairs & kPairAscBase)) continue;
        const int A = hy.ascender, B = hy.base;
        // The glyph must be taller than the band less two, and it must pass its lines on the side
        // that argues for the other class.
        beyond = B - A - 2 < b - t && (isTall ? b > B + gap : t < A - gap);
    }
    if (!beyond) return;
    // A low reading whose tall form is a digit is changed only when a digit stands beside it.
    if (!isTall && IsDigitCode(tall & 0xff)) {
        const bool digitBeside = (previous != nullptr && IsDigitCode(Code(previous))) ||
                                 (g->next != nullptr && IsDigitCode(Code(g->next)));
        if (!digitBeside) return;
    }
    SetOnly(g, setTo);
}

void ChooseCaseVariant(const LineHypothesis* hyps, LatinGlyph* g, int capital, int small,
                       int found) {
    // d is the glyph's height minus one.
    if (TopMarkHeight(g) != 0 || g->count == 1) return;
    const int d = g->bottom - g->top;
    const int code = Code(g);
    if (code == small) {
        for (int k = 0; k < found; ++k) {
            const LineHypothesis& h = hyps[k];
            const int A = h.ascender, X = h.xLine, B = h.base;
            if (h.knownPairs & kPairAscBase) {
                if (d > B - A + 2) {
                    SetOnly(g, capital);
                    return;
                }
                if (d < B - A - 1) {
                    g->count = 1;
                    return;
                }
            }
            if (h.knownPairs & kPairXBase) {
                // G/2 is one and a half x heights. With X=20, B=34: G=45, so G/2=22. A d below 20
                // keeps the small letter, and a d above 22 makes it capital. Since this pair never
                // returns, later hypotheses can still override it.
                const int G = 3 * std::abs(B - X + 1);
                if (d + 2 < G / 2) g->count = 1;
                if (G / 2 < d) SetOnly(g, capital);
            }
        }
    } else if (code == capital) {
        for (int k = 0; k < found; ++k) {
            const LineHypothesis& h = hyps[k];
            const int A = h.ascender, X = h.xLine, B = h.base;
            if (h.knownPairs & kPairAscBase) {
                if (B - A + 2 < d) {
                    g->count = 1;
                    return;
                }
                const bool low = capital == kCapitalOSlash ? 5 * d < 4 * (B - A) : d < B - A + 2;
                if (low) {
                    SetOnly(g, small);
                    return;
                }
            }
            if (h.knownPairs & kPairXBase) {
                const int e = std::abs(B - X + 1);
                // The x/base test judges only heights of at least 1.5e−2, or 1.25e−1 for the Ø
                // capital. Above 1.5e the capital stays; otherwise the glyph becomes small.
                const bool judged =
                    capital == kCapitalOSlash ? 4 * (d + 1) >= 5 * e : 2 * (d + 2) >= 3 * e;
                if (judged) {
                    if (3 * e / 2 < d)
                        g->count = 1;
                    else
                        SetOnly(g, small);
                }
            }
        }
    }
}

void DetectUmlautU(LatinState* state, const LineHypothesis* hyps, LatinGlyph* g, int found) {
    if (state->tables.shapeGroup[Code(g)] != 'u') return;
    if (!state->loadedLanguages[kGerman] && !state->loadedLanguages[kFrench] &&
        !state->loadedLanguages[kPortuguese])
        return;
    const int t = g->top, b = g->bottom, w = g->right - g->left;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& h = hyps[k];
        const int both = kPairAscBase | kPairXBase;
        if ((h.knownPairs & both) != both) continue;
        const int A = h.ascender, X = h.xLine, B = h.base;
        // The bottom must be within 2 of the base. Allowing for the bottom's offset, the top must
        // lie more than 2 above the x line and more than 2 below the ascender. The width plus one
        // must be under 6/5 of the x height plus one.
        if (std::abs(B - b) <= 2 && (X - t) + (b - B) > 2 && (A - t) + (b - B) < -2 &&
            5 * w + 5 < 6 * (B - X) + 6) {
            SetOnly(g, kSmallUUmlaut);
            return;
        }
    }
}

// The first digit among the alternatives stays as second candidate with its score; with no digit
// the capital alone remains.
void ToCapitalKeepDigit(LatinGlyph* g, LatinState* state) {
    const int capitalForm = state->tables.capitalForm[Code(g)];
    for (int k = 1; k < g->count; ++k) {
        const int c = g->codes[k] & 0xff;
        if (c < '0' || c > '9') continue;
        g->codes[1] = g->codes[k];
        g->scores[1] = g->scores[k];
        g->codes[0] = static_cast<int16_t>(capitalForm);
        g->count = 2;
        return;
    }
    SetOnly(g, capitalForm);
}

}  // namespace glyphcore
