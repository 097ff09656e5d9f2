// Character choice by zones: a glyph's top and bottom against the ascender
// (A), x (X), base (B) and descender (D) lines of its word's hypotheses, each
// line usable only when the hypothesis's flags say it is known.
#include "glyphcore_latin/zone_choice.h"

#include <cstdlib>

namespace glyphcore {
namespace {

constexpr int kCapitalOSlash = 216;  // Ø: a capital that is nearly round
constexpr int kSmallUUmlaut = 252;
constexpr int kFrench = 103, kGerman = 104, kPortuguese = 111;

int Code(const LatinGlyph* g) { return g->codes[0] & 0xff; }
int16_t TopMarkHeight(const LatinGlyph* g) { return static_cast<int16_t>(g->flags >> 16); }

void SetOnly(LatinGlyph* g, int code) {
    g->codes[0] = static_cast<int16_t>(code);
    g->count = 1;
}

}  // namespace

void ChooseCaseVariant(const LineHypothesis* hyps, LatinGlyph* g, int capital, int small,
                       int found) {
    if (TopMarkHeight(g) != 0 || g->count == 1) return;
    const int d = g->bottom - g->top;
    const int code = Code(g);
    if (code == small) {
        for (int k = 0; k < found; ++k) {
            const LineHypothesis& h = hyps[k];
            const int A = h.ascender, X = h.xLine, B = h.base;
            if (h.knownPairs & kHypAscenderBase) {
                if (d > B - A + 2) {
                    SetOnly(g, capital);
                    return;
                }
                if (d < B - A - 1) {
                    g->count = 1;
                    return;
                }
            }
            if (h.knownPairs & kHypXBase) {
                const int G = 3 * std::abs(B - X + 1);
                if (d + 2 < G / 2) g->count = 1;
                if (G / 2 < d) SetOnly(g, capital);
            }
        }
    } else if (code == capital) {
        for (int k = 0; k < found; ++k) {
            const LineHypothesis& h = hyps[k];
            const int A = h.ascender, X = h.xLine, B = h.base;
            if (h.knownPairs & kHypAscenderBase) {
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
            if (h.knownPairs & kHypXBase) {
                const int e = std::abs(B - X + 1);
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
        const int both = kHypAscenderBase | kHypXBase;
        if ((h.knownPairs & both) != both) continue;
        const int A = h.ascender, X = h.xLine, B = h.base;
        if (std::abs(B - b) <= 2 && (X - t) + (b - B) > 2 && (A - t) + (b - B) < -2 &&
            5 * w + 5 < 6 * (B - X) + 6) {
            SetOnly(g, kSmallUUmlaut);
            return;
        }
    }
}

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
