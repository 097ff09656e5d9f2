// Character choice by zones: a glyph's top and bottom against the ascender
// (A), x (X), base (B) and descender (D) lines of its word's hypotheses, each
// line usable only when the hypothesis's flags say it is known.
#include "glyphcore_latin/words/zone_choice.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "glyphcore_latin/glyphs/bitmap_tests.h"
#include "glyphcore_latin/words/word_rules.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

constexpr int kCapitalOSlash = 216;  // Ø: a capital that is nearly round

constexpr int kWeakZoneScore = 90;
// Rows a glyph edge may miss a line by: a twelfth of the span between the
// two lines, an eighth of the x-height. A glyph past a line by a third of
// the span hangs below it (or rises above); one a quarter of its own height
// past the x line or the base sits low (or high).
constexpr int kLineGapShare = 12, kXLineGapShare = 8;
constexpr int kHangThirds = 3;
constexpr int kPastLineShare = 4;
// A round capital's height against the lines: one and a half x-heights
// parts capital from small; a slashed O, nearly round, by fifths.
constexpr int kCapitalXHalves = 3;
constexpr int kSlashedOFifths = 4;
constexpr int kUmlautUFifths = 6;  // a 'u' with an umlaut is under six fifths of the x-height wide

}  // namespace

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
    if (entry->zones == (isTall ? kZoneTall : kZoneDescending)) return;

    int gap = 0, span = 0;  // of the last hypothesis looked at
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
        if (hy.knownPairs & kPairAscBase) {
            span = B - A + 1;
            gap = std::max(2, span / kLineGapShare);
            const bool onTallLines =
                std::abs(B - b) <= gap && std::abs(A - t) <= gap && h < gap + span;
            const bool hangs = b - B + gap >= span / kHangThirds;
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
            gap = std::max(2, span / kLineGapShare);
            const bool onLowLines =
                std::abs(D - b) <= gap && std::abs(X - t) <= gap && h < gap + span;
            const bool rises = X - t + gap >= span / kHangThirds;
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
            gap = std::max(2, span / kXLineGapShare);
            const bool low = std::abs(X - t) <= gap && B < b - (b - t) / kPastLineShare;
            const bool high = std::abs(B - b) <= gap && t + (b - t) / kPastLineShare < X;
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
    if (g->scores[0] <= kWeakZoneScore || h > gap + span) return;
    bool beyond = false;
    for (int k = 0; k < found && !beyond; ++k) {
        const LineHypothesis& hy = hyps[k];
        if (!(hy.knownPairs & kPairAscBase)) continue;
        const int A = hy.ascender, B = hy.base;
        beyond = B - A - 2 < b - t && (isTall ? b > B + gap : t < A - gap);
    }
    if (!beyond) return;
    if (!isTall && IsDigit(tall & 0xff)) {
        const bool digitBeside = (previous != nullptr && IsDigit(Code(previous))) ||
                                 (g->next != nullptr && IsDigit(Code(g->next)));
        if (!digitBeside) return;
    }
    SetOnly(g, setTo);
}

void ChooseCaseVariant(const LineHypothesis* hyps, LatinGlyph* g, int capital, int small,
                       int found) {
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
                const int G = kCapitalXHalves * std::abs(B - X + 1);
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
                const bool low =
                    capital == kCapitalOSlash ? 5 * d < kSlashedOFifths * (B - A) : d < B - A + 2;
                if (low) {
                    SetOnly(g, small);
                    return;
                }
            }
            if (h.knownPairs & kPairXBase) {
                const int e = std::abs(B - X + 1);
                const bool judged = capital == kCapitalOSlash ? kSlashedOFifths * (d + 1) >= 5 * e
                                                              : 2 * (d + 2) >= kCapitalXHalves * e;
                if (judged) {
                    if (kCapitalXHalves * e / 2 < d)
                        g->count = 1;
                    else
                        SetOnly(g, small);
                }
            }
        }
    }
}

void DetectUmlautU(LatinState* state, const LineHypothesis* hyps, LatinGlyph* g, int found) {
    if (state->engine.tables.shapeGroup[Code(g)] != 'u') return;
    if (!state->engine.loadedLanguages[kGerman] && !state->engine.loadedLanguages[kFrench] &&
        !state->engine.loadedLanguages[kPortuguese])
        return;
    const int t = g->top, b = g->bottom, w = g->right - g->left;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& h = hyps[k];
        const int both = kPairAscBase | kPairXBase;
        if ((h.knownPairs & both) != both) continue;
        const int A = h.ascender, X = h.xLine, B = h.base;
        if (std::abs(B - b) <= 2 && (X - t) + (b - B) > 2 && (A - t) + (b - B) < -2 &&
            5 * w + 5 < kUmlautUFifths * (B - X) + kUmlautUFifths) {
            SetOnly(g, kCodeUUmlaut);
            return;
        }
    }
}

void ToCapitalKeepDigit(LatinGlyph* g, LatinState* state) {
    const int capitalForm = state->engine.tables.capitalForm[Code(g)];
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

// ChooseByZones: stages over the word's entries in order. A rule that names
// several kinds of hypothesis tests each hypothesis flag by flag in the order
// it names them; the first test that holds decides.
namespace glyphcore {
namespace {

constexpr int kBackslash = 92;
constexpr int kRejected = 400;
// A lone ring narrower than this share of its height is a zero.
constexpr int kNarrowZeroWidth = 10, kNarrowZeroHeight = 7;
constexpr int kDegreeSign = 176;
constexpr int kFeminineOrdinal = 170;
constexpr int kNear = 2;              // rows a glyph edge may miss a line by
constexpr int kUnderscoreHalves = 3;  // a base-line dash one and a half times as wide as tall
constexpr int kOffBase = 3;  // rows past the base line (either way) that take a glyph off it
// A comma's tail reaches this part of the x height (of the tall height) below
// the base line; a dot blurred on the line reaches less.
constexpr int kCommaDipPerXHeight = 10;
constexpr int kCommaDipPerTallHeight = 16;
constexpr int kCaseVariants[][2] = {{199, 231}, {204, 236}, {206, 238}, {205, 237}, {207, 239},
                                    {210, 242}, {211, 243}, {212, 244}, {213, 245}, {214, 246},
                                    {219, 251}, {217, 249}, {218, 250}, {220, 252}, {216, 248}};

bool HasPairs(const LineHypothesis& h, int pair) { return (h.knownPairs & pair) != 0; }

// Rows a glyph's height may miss a line-to-line height by: an eighth of it,
// at least three; a fifth of the x-height, at least two.
constexpr int kHeightSlackShare = 8;
constexpr int kXHeightSlackShare = 5;
int HeightSlack(int height) { return std::max(3, height / kHeightSlackShare); }
// A raised ordinal: at most three fifths of the word's height, three times
// as far from its bottom as from its top, and no taller than three quarters
// of the word's mean small letter.
constexpr int kOrdinalFifths = 3;
constexpr int kOrdinalRaise = 3;
constexpr int kOrdinalSmallQuarters = 3;
// Against the glyph before it, an ordinal sits in its top part: the reach
// from the higher top is four times the ordinal's own reach, or the ordinal
// starts in the top quarter with its top over a third of its height above
// the other's.
constexpr int kOrdinalReach = 4;
constexpr int kOrdinalTopShare = 4;
constexpr int kOrdinalThirds = 3;
// A point beside a digit: a third of the digit's height, in its bottom
// third, and at most three fifths of it wide.
constexpr int kPointThirds = 3;
constexpr int kPointWidthFifths = 3;
constexpr int kShortWord = 3;  // glyphs of a word too short to judge a mark by its own height
constexpr int kMarkLineThirds =
    2;  // a glyph over two thirds of its line's height has no mark reading
constexpr int kSameHeightRows = 3;  // an apostrophe of the glyph's height within this many rows
constexpr int kLowQuoteThirds =
    2;  // an apostrophe under two thirds of the word, low in it, is a comma
constexpr int kHighDotShare = 4;  // a dot in the top quarter of the word is an apostrophe
int XHeightSlack(int xHeight) { return std::max(2, xHeight / kXHeightSlackShare); }
// Rows by which a glyph passes the x-height to stand taller than the small
// letters: a quarter of it, at least three.
constexpr int kXHeightStepShare = 4;
int XHeightStep(int xHeight) { return std::max(3, xHeight / kXHeightStepShare); }

bool HasCode(const LatinGlyph* g, int code) {
    for (int i = 0; i < g->count; ++i)
        if ((g->codes[i] & 0xff) == code) return true;
    return false;
}

// One glyph as the rules see it: its entry's top and bottom, its box width.
struct View {
    ZoneEntry* e;
    LatinGlyph* g;
    int t, b, h, w;
};

View ViewOf(ZoneEntry* e) {
    View v{e, e->glyph, e->top, e->bottom, 0, 0};
    v.h = v.b - v.t + 1;
    v.w = v.g->right - v.g->left;
    return v;
}

// The bitmap tests read the bound image; a glyph outside it (or no image) is
// not tested.
bool InImage(const LatinGlyph* g, const LatinState* s) {
    return s->call.image != nullptr && g->left >= 0 && g->top >= 0 && g->left <= g->right &&
           g->top <= g->bottom && g->right < s->call.width && g->bottom < s->call.height;
}
bool SlashLike(const LatinGlyph* g, const LatinState* s) {
    return InImage(g, s) && LooksLikeSlash(g, s) != 0;
}

// Outcome of a hypothesis search.
enum class Found { kNone, kStop, kYes };

// Stage 1.2: a glyph this tall is no mark.
void DropMarkReadings(LatinGlyph* g, const CharTables& t) {
    int kept = 0;
    for (int i = 0; i < g->count; ++i) {
        if (t.smallMarkKind[g->codes[i] & 0xff] != 0) continue;
        g->codes[kept] = g->codes[i];
        g->scores[kept] = g->scores[i];
        ++kept;
    }
    for (int i = kept; i < g->count; ++i) g->codes[i] = g->scores[i] = 0;
    g->count = static_cast<int16_t>(kept);
    if (kept == 0) {
        g->codes[0] = '~';
        g->scores[0] = kRejected;
        g->count = 1;
    }
}

bool WeakRoundMark(const LatinGlyph* g) {
    const int c = Code(g);
    return (c == '(' || c == 'c' || c == '{') && g->scores[0] > kGoodScore;
}

// Stage 1.5: a small raised 'o' or 'a' after a letter or digit.
bool IsOrdinal(const View& v, const ZoneEntry& prev) {
    const int M = std::min(v.t, static_cast<int>(prev.top));
    const int Pb = prev.bottom, Pt = prev.top;
    const bool third = (v.b - v.t + 1) / kOrdinalThirds < Pt - v.t;
    if (Pb - M + 1 >= kOrdinalReach * (v.b - M) && third) return true;
    return v.t - M < (Pb - M + 1) / kOrdinalTopShare &&
           ((kOrdinalRaise * (v.t - M) < Pb - v.b && 2 * (v.b - v.t) + 2 < Pb - Pt + 1) || third);
}

void Stage1(LatinWord* word, ZoneEntry* entries, int count, int found, LatinState* s) {
    const CharTables& tb = s->engine.tables;
    const LatinLine* line = s->line.currentLine;
    const int wt = word->top, wb = word->bottom, wordHeight = wb - wt + 1;
    int smallCount = 0, smallSum = 0;
    for (int i = 0; i < count; ++i) {
        View v = ViewOf(&entries[i]);
        LatinGlyph* g = v.g;
        if (v.e->zones == kZoneSmall && Code(g) != 'a') {
            ++smallCount;
            smallSum += v.h;
        }
        if (line != nullptr && v.h > kMarkLineThirds * (line->bottom - line->top) / 3)
            DropMarkReadings(g, tb);
        if ((g->scores[0] == kRejected && Code(g) != kDoubleQuote) || WeakRoundMark(g)) {
            if (count < kShortWord) {
                const LatinWord* n = word->next;
                if (n != nullptr && 2 * (v.b - v.t) < n->bottom - n->top &&
                    2 * v.b < n->top + n->bottom)
                    SetOnly(g, kApostrophe);
            } else if (2 * (v.b - v.t) < wb - wt && 2 * v.b < wt + wb) {
                SetOnly(g, Code(g) == 'u' || Code(g) == 'n' ? kDoubleQuote : kApostrophe);
            }
        }
        const int c = Code(g);
        if (s->word.caseClass == kCaseCapitals && (c == '1' || c == 'i' || c == 'l'))
            SetCode(g, 'I');
        if (s->engine.dbCount > 1 && i > 0 && found == 0 && (c == 'o' || c == 'O' || c == 'a') &&
            5 * v.h <= kOrdinalFifths * wordHeight && wb - v.b > kOrdinalRaise * (v.t - wt) &&
            (smallCount == 0 || 4 * v.h * smallCount <= kOrdinalSmallQuarters * smallSum)) {
            int p = i - 1;
            if (tb.isPunctuation[Code(entries[p].glyph)] && p >= 1) --p;
            if (entries[p].zones != 0 && IsOrdinal(v, entries[p])) {
                v.e->zones = 0;
                SetCode(g, c == 'a' ? kFeminineOrdinal : kDegreeSign);
            }
        }
    }
}

// Stage 2: a rejected glyph beside an apostrophe of about its height.
void Stage2(ZoneEntry* entries, int count) {
    for (int i = 0; i < count; ++i) {
        LatinGlyph* g = entries[i].glyph;
        if (g->scores[0] != kRejected && !WeakRoundMark(g)) continue;
        const int h = g->bottom - g->top + 1;
        for (int k : {i - 1, i + 1}) {
            if (k < 0 || k >= count) continue;
            const LatinGlyph* o = entries[k].glyph;
            if (Code(o) == kApostrophe && std::abs(o->bottom - o->top + 1 - h) < kSameHeightRows) {
                SetOnly(g, kApostrophe);
                break;
            }
        }
    }
}

// Stage 3: dots, commas and apostrophes by their place in the word.
void Stage3(const LatinWord* word, ZoneEntry* entries, int count) {
    const int wt = word->top, wb = word->bottom, wordHeight = wb - wt + 1;
    for (int i = 0; i < count; ++i) {
        const View v = ViewOf(&entries[i]);
        const View p = ViewOf(&entries[i > 0 ? i - 1 : i]);
        const int c = Code(v.g);
        if ((c == '.' || c == ',') && 2 * v.h < wordHeight &&
            v.t < wt + (wb - wt) / kHighDotShare) {
            SetCode(v.g, kApostrophe);
        } else if (c == kApostrophe) {
            const bool low = 3 * v.h < kLowQuoteThirds * (wb - wt) + 2 && 2 * v.t > wt + wb;
            const bool besideDot =
                i > 0 && Code(p.g) == '.' &&
                std::max(std::abs(v.b - p.t), std::abs(p.b - v.t)) + 1 < 2 * std::max(v.h, p.h);
            if (low || besideDot) SetCode(v.g, ',');
        }
    }
}

// An unread glyph under eight rows high, and narrower than four thirds of
// its height, is a dot.
constexpr int kDotRows = 8;
bool ReadsAsDot(const View& v) { return v.b - v.t < kDotRows && 3 * v.w < 4 * (v.b - v.t); }

// Stage 4: without lines, the word's height and its 't' decide.
void Stage4(LatinWord* word, ZoneEntry* entries, int count, int tHeight, LatinState* s) {
    const CharTables& tb = s->engine.tables;
    const int wt = word->top, wb = word->bottom;
    for (int i = 0; i < count; ++i) {
        const View v = ViewOf(&entries[i]);
        LatinGlyph* g = v.g;
        const int c = Code(g);
        if (c == '~' && g->count > 1) {
            if (wb - wt < 2 * (v.b - v.t))
                SetOnly(g, 'N');
            else if (ReadsAsDot(v))
                SetOnly(g, '.');
        } else if (c == '^') {
            if (wb - wt < 2 * (v.b - v.t)) SetOnly(g, 'A');
        } else if (c == 'j') {
            if (g->count > 1 && (g->codes[1] & 0xff) == 'i' && InImage(g, s) && HasLeftStem(g, s))
                SetOnly(g, 'i');
        } else if (c == ',') {
            if (v.t + v.b < wt + wb) SetOnly(g, kApostrophe);
        } else if (c == kApostrophe) {
            if (v.t + v.b > wt + wb) SetOnly(g, ',');
        }
    }
    if (tHeight >= 0) {
        for (int i = 0; i < count; ++i) {
            const View v = ViewOf(&entries[i]);
            LatinGlyph* g = v.g;
            const int c = Code(g);
            const int S = tb.smallForm[c], C = tb.capitalForm[c];
            if (v.e->marker) {
                if (S != 0 && v.h < tHeight) SetCode(g, S);
            } else if (C != 0 && v.h > tHeight) {
                SetCode(g, C);
            } else if (S != 0 && v.h < tHeight) {
                const bool slash = S == 'i' && ((g->flags & kGlyphTouchRight) || SlashLike(g, s));
                SetOnly(g, slash ? 'r' : S);
            }
        }
    }
    UnifyWordCase(word, s);
    // A figure alone (a form's one-digit cell) gives no lines to tell its
    // zero from a letter by: a ring much taller than wide is the zero, for
    // the round letters are nearly as wide as tall.
    if (count == 1) {
        LatinGlyph* g = entries[0].glyph;
        const int w = g->right - g->left + 1, h = g->bottom - g->top + 1;
        if ((Code(g) == 'o' || Code(g) == 'O') && HasCode(g, '0') &&
            kNarrowZeroWidth * w < kNarrowZeroHeight * h)
            SetOnly(g, '0');
    }
}

// What a hypothesis's ascender and base lines say of a 'j' from `top` to
// `bottom` (the dot's glyph when it is marked, else the glyph's own box):
// sitting on the base line and no taller than an ascender it is an 'i';
// reaching below the base line and taller it stays a 'j'.
enum class JVerdict { kUndecided, kI, kJ };
JVerdict JAgainstAscenderAndBase(const LineHypothesis& hy, int top, int bottom) {
    const int A = hy.ascender, B = hy.base;
    if (std::abs(B - bottom) <= kNear && bottom - top < B - A + 2) return JVerdict::kI;
    if (B + 2 < bottom && B - A + 2 < bottom - top) return JVerdict::kJ;
    return JVerdict::kUndecided;
}

// Whether an 'i' from `top` to `bottom` reaches well below the base line of
// a hypothesis that knows its ascender and base lines, and is taller than an
// ascender: a 'j'.
bool IDescendsAsJ(const LineHypothesis& hy, int top, int bottom) {
    return HasPairs(hy, kPairAscBase) && bottom - hy.base > kOffBase &&
           hy.base - hy.ascender + 2 < bottom - top;
}

// Stage 5.2: i or j by the dot's glyph reaching the descender line.
void ChooseDottedLetter(const View& v, const LatinGlyph* prev, const LineHypothesis* hyps,
                        int found) {
    LatinGlyph* g = v.g;
    const int c = Code(g);
    const int t = v.t, b = v.b;
    const int gt = g->top, gb = g->bottom;
    const uint8_t z = v.e->zones;
    const bool sameLeftAsPrev = prev != nullptr && prev->left == g->left;
    if (c == 'j' && v.e->marker) {
        if (z == kZoneTall) {
            SetOnly(g, 'i');
            return;
        }
        if (z == kZoneFull) return;
        for (int k = 0; k < found; ++k) {
            const LineHypothesis& hy = hyps[k];
            const int X = hy.xLine, B = hy.base, D = hy.descender;
            if (HasPairs(hy, kPairAscBase)) {
                const JVerdict j = JAgainstAscenderAndBase(hy, t, b);
                if (j == JVerdict::kI) return SetCode(g, 'i');
                if (j == JVerdict::kJ) return;
            }
            if (HasPairs(hy, kPairXDesc)) {
                if (b + 2 < D && std::abs((b - t) - (D - X)) <= kNear) return SetCode(g, 'i');
                if (std::abs(D - b) <= kNear && D - X + 2 < b - t) return;
            }
            if (HasPairs(hy, kPairXBase) && b - B <= kNear && X >= t + (b - t) / 5)
                return SetCode(g, 'i');
        }
    } else if (c == 'j') {
        if (z == kZoneSmall) return SetCode(g, 'i');
        if (z == kZoneDescending) return;
        for (int k = 0; k < found; ++k) {
            const LineHypothesis& hy = hyps[k];
            const int X = hy.xLine, B = hy.base, D = hy.descender;
            if (HasPairs(hy, kPairAscBase)) {
                const JVerdict j = JAgainstAscenderAndBase(hy, gt, gb);
                if (j == JVerdict::kI) return SetCode(g, 'i');
                if (j == JVerdict::kJ) return;
            }
            if (HasPairs(hy, kPairXDesc)) {
                if (std::abs(X - t) <= kNear && b + 2 < D) return SetCode(g, 'i');
                if (std::abs(X - t) <= kNear && std::abs(D - b) <= kNear) return;
            }
            if (HasPairs(hy, kPairXBase) && std::abs(X - t) <= kNear && b - B <= kNear)
                return SetCode(g, 'i');
        }
    } else if (c == 'i' && v.e->marker) {
        if (z == kZoneFull) return SetOnly(g, 'j');
        if (z == kZoneTall || sameLeftAsPrev) return;
        for (int k = 0; k < found; ++k)
            if (IDescendsAsJ(hyps[k], t, b)) return SetCode(g, 'j');
    } else if (c == 'i') {
        if (z == kZoneDescending) return SetCode(g, 'j');
        if (z == kZoneSmall || sameLeftAsPrev) return;
        for (int k = 0; k < found; ++k)
            if (IDescendsAsJ(hyps[k], gt, gb)) return SetCode(g, 'j');
        for (int k = 0; k < found; ++k) {
            const LineHypothesis& hy = hyps[k];
            if (HasPairs(hy, kPairXDesc) && std::abs(hy.xLine - t) <= kNear &&
                std::abs(hy.descender - b) <= kNear)
                return SetCode(g, 'j');
        }
    }
}

// Stage 5.3: a slash as short as a letter is an l.
void ChooseSlash(const View& v, const LineHypothesis* hyps, int found) {
    LatinGlyph* g = v.g;
    if (Code(g) != '/' || (g->count > 1 && (g->codes[1] & 0xff) == '/')) return;
    const int t = v.t, b = v.b;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
        bool shortGlyph = false;
        if (HasPairs(hy, kPairAscBase)) {
            if (std::abs(B - b) <= kNear && b - t < B - A + 2) shortGlyph = true;
            if (!shortGlyph && B + 2 < b && B - A + 2 < b - t) return;
        }
        if (!shortGlyph && HasPairs(hy, kPairXDesc)) {
            if (b + 2 < D) shortGlyph = true;
            if (!shortGlyph && std::abs(D - b) <= kNear && D - X + 2 < b - t) return;
        }
        if (!shortGlyph && HasPairs(hy, kPairXBase) && std::abs(B - b) <= kNear) shortGlyph = true;
        if (shortGlyph) {
            if (g->count < 2) {
                g->count = 2;
                g->scores[1] = g->scores[0];
            }
            g->codes[1] = '/';
            SetCode(g, 'l');
            g->flags |= kGlyphBar;
            return;
        }
    }
}

// Stage 5.5: a v reaching below the base line is a y.
void ChooseVOrY(const View& v, const LineHypothesis* hyps, int found) {
    LatinGlyph* g = v.g;
    if (Code(g) != 'v' || std::popcount(static_cast<unsigned>(v.e->zones)) < 2) return;
    const int t = v.t, b = v.b;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
        if (HasPairs(hy, kPairAscBase)) {
            if (std::abs(B - b) <= kNear && b - t < B - A - 2) {
                g->count = 1;
                return;
            }
            if (B + 2 < b && B - A - 2 < b - t) return SetOnly(g, 'y');
        }
        if (HasPairs(hy, kPairXDesc)) {
            if (std::abs(D - b) <= kNear && D - X - 2 < b - t) return SetOnly(g, 'y');
            if (b + 2 < D) return;
        }
        if (HasPairs(hy, kPairXBase) && 3 * (b - B) >= B - t) return SetOnly(g, 'y');
    }
}

// Tolerance of the C/L/c-to-t rule for one hypothesis: a tenth of the
// ascender-to-base (or x-to-descender) height, a third of the ascender's
// rise over the x line, a sixth of the x-height; two rows at least.
constexpr int kTTallShare = 10, kTRiseShare = 3, kTXHeightShare = 6;

int TTolerance(const LineHypothesis& hy) {
    const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
    if (HasPairs(hy, kPairAscBase))
        return std::max({2, (B - A) / kTTallShare, (X - A) / kTRiseShare});
    if (HasPairs(hy, kPairXBase)) return std::max(2, (B - X) / kTXHeightShare);
    if (HasPairs(hy, kPairXDesc)) return std::max(2, (D - X) / kTTallShare);
    return 2;
}

// Stage 5.6: a narrow C, L or c shorter than the capitals is a t.
void ChooseT(const View& v, const LineHypothesis* hyps, int found, const LatinState* s) {
    LatinGlyph* g = v.g;
    const int c = Code(g);
    if ((c != 'C' && c != 'L' && c != 'c') || !HasCode(g, 't') || 3 * v.w + 3 >= 2 * v.h ||
        s->word.caseClass == kCaseCapitals)
        return;
    const int t = v.t, b = v.b;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base;
        const int P = TTolerance(hy);
        if (HasPairs(hy, kPairAscBase)) {
            if (std::abs(B - b) <= kNear && B - A >= b + P - t) return SetCode(g, 't');
            if (B + 2 < b && B - A < b + P - t) return;
        }
        if (HasPairs(hy, kPairXBase) && std::abs(B - b) <= kNear &&
            (X + b - t - B < P || v.w + 1 < 2 * P))
            return SetCode(g, 't');
    }
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
        const int P = std::max(TTolerance(hy), (v.w + 1 + 2) / 3);
        if (HasPairs(hy, kPairAscBase) && B - A > b + P - t) {
            if (2 * b > A + B) return SetOnly(g, 't');
            continue;
        }
        if (HasPairs(hy, kPairAscBase) && std::abs((b - t) - (B - A)) <= HeightSlack(B - A)) return;
        if (HasPairs(hy, kPairXDesc) && b - t + 1 < D - X - HeightSlack(D - X) && 2 * b > X + D)
            return SetOnly(g, 't');
    }
}

// A short mark sitting on the base line of a digit beside it, in the digit's
// lower third and narrower than the digit is tall, is a decimal point however
// wide the print spread it: a number alone gives no x line to place it by, and
// a dash between digits stands at half their height.
bool PointBesideDigit(const ZoneEntry* entries, int count, int i) {
    const ZoneEntry& e = entries[i];
    const int h = e.bottom - e.top + 1;
    const int w = e.glyph->right - e.glyph->left + 1;
    for (int j : {i - 1, i + 1}) {
        if (j < 0 || j >= count) continue;
        // A zero is still a round letter here when no line told it apart.
        const int n = Code(entries[j].glyph);
        if (!IsDigit(n) && n != 'o' && n != 'O') continue;
        const ZoneEntry& d = entries[j];
        const int dh = d.bottom - d.top + 1;
        const int tol = std::max(2, dh / kHeightSlackShare);
        if (std::abs(d.bottom - e.bottom) <= tol && kPointThirds * h <= dh &&
            kPointThirds * (e.top - d.top) >= 2 * dh && 5 * w <= kPointWidthFifths * dh)
            return true;
    }
    return false;
}

// Stage 5.7: a dash on the base line is a dot or an underscore, and back.
void ChooseDash(const View& v, const ZoneEntry* entries, int count, int i,
                const LineHypothesis* hyps, int found) {
    LatinGlyph* g = v.g;
    const int c = Code(g);
    const int b = v.b;
    if ((c == '-' || c == '_') && PointBesideDigit(entries, count, i)) return SetOnly(g, '.');
    if (c == '-') {
        for (int k = 0; k < found; ++k) {
            const LineHypothesis& hy = hyps[k];
            bool onBase = HasPairs(hy, kPairAscBase) && hy.base - b <= kNear;
            if (!onBase && HasPairs(hy, kPairXDesc) && 2 * b < hy.xLine + hy.descender) return;
            onBase = onBase || (HasPairs(hy, kPairXBase) && hy.base - b <= kNear);
            if (onBase) return SetOnly(g, 2 * (v.w + 1) > kUnderscoreHalves * v.h ? '_' : '.');
        }
    } else if (c == '_') {
        for (int k = 0; k < found; ++k) {
            const LineHypothesis& hy = hyps[k];
            if ((HasPairs(hy, kPairAscBase | kPairXBase) && hy.base - b > kOffBase) ||
                (HasPairs(hy, kPairXDesc) && 2 * b < hy.xLine + hy.descender))
                return SetOnly(g, '-');
        }
    }
}

// Stage 5.8: an apostrophe down at the base line is a comma, and back.
void ChooseQuoteOrComma(const View& v, const LineHypothesis* hyps, int found) {
    LatinGlyph* g = v.g;
    const int c = Code(g);
    if (c != kApostrophe && c != ',') return;
    const int t = v.t, b = v.b;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
        bool low = false, high = false;
        if (HasPairs(hy, kPairAscBase)) {
            low = 2 * (B - b) < t - A && t - A >= (B - A) / kHangThirds;
            high = !low && 2 * (t - A) < B - b && B - b >= (B - A) / kHangThirds;
        }
        if (!low && !high && HasPairs(hy, kPairXBase)) {
            low = 2 * (B - b) < t - X && t - X >= (B - X) / kHangThirds;
            high = !low && X >= t && B - b >= (B - X) / kHangThirds;
        }
        if (!low && !high && HasPairs(hy, kPairXDesc)) {
            low = t - X >= (D - X) / 4;
            high = !low && X >= t && B - b >= (B - X) / 2;
        }
        if (low) {
            if (c == kApostrophe)
                SetOnly(g, g->count > 1 && (g->codes[1] & 0xff) == '.' ? '.' : ',');
            return;
        }
        if (high) {
            if (c == ',') SetOnly(g, kApostrophe);
            return;
        }
    }
}

// A full stop whose ink hangs below the base line is a comma: a dot sits on
// the line, a comma's tail reaches under it. Blur rounds the tail until the
// classifier ranks '.' first and the glyph is as wide as the slant test
// allows, so the tail below the line, in a mark more than a row taller than
// it is wide (worn type sets round stops low too) and standing in the lower
// half of the x height, decides. The first hypothesis with a known base line
// decides. On a skewed line the word's base line lies
// above a stop at the word's end, so the mark must also hang below the
// nearest glyph before it that stands on the base line.
void ChooseDotOrComma(ZoneEntry* entries, int i, const LineHypothesis* hyps, int found) {
    const View v = ViewOf(&entries[i]);
    LatinGlyph* g = v.g;
    if (Code(g) != '.' || v.h <= v.w + 2) return;
    int beside = -1;  // bottom of the nearest glyph on the base line, -1 none
    for (int k = i - 1; k >= 0 && beside < 0; --k) {
        const uint8_t z = entries[k].zones;
        if (z == kZoneTall || z == kZoneSmall || z == kZoneT) beside = entries[k].bottom;
    }
    const int t = v.t, b = v.b;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base;
        int dip = 0;
        bool low = false;
        if (HasPairs(hy, kPairXBase)) {
            dip = std::max(kNear, (B - X) / kCommaDipPerXHeight);
            low = 2 * t > X + B;
        } else if (HasPairs(hy, kPairAscBase)) {
            dip = std::max(kNear, (B - A) / kCommaDipPerTallHeight);
            low = 3 * t > A + 2 * B;
        } else {
            continue;
        }
        if (low && b - B >= dip && (beside < 0 || b - beside >= dip)) SetOnly(g, ',');
        return;
    }
}

// An asterisk stands high on the line; a mark read '*' down on the base line,
// in the lower half of the x height, is a blurred comma or full stop: its
// first such reading stands. The first hypothesis with a known x line and
// base line decides.
void ChooseStarOnBaseLine(const View& v, const LineHypothesis* hyps, int found) {
    LatinGlyph* g = v.g;
    if (Code(g) != '*') return;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        if (!HasPairs(hy, kPairXBase)) continue;
        if (2 * v.t <= hy.xLine + hy.base || v.b < hy.base - kNear) return;
        for (int r = 1; r < g->count; ++r) {
            const int c = g->codes[r] & 0xff;
            if (c == ',' || c == '.') {
                std::rotate(g->codes, g->codes + r, g->codes + r + 1);
                std::rotate(g->scores, g->scores + r, g->scores + r + 1);
                return;
            }
        }
        return;
    }
}

// The recurring "shown tall" search of the case choice. In the first search
// the glyph must stand on the hypothesis's base line; `flagOut` tells which
// test decided.
Found ShownTall(const View& v, const LineHypothesis* hyps, int found, bool first, bool aRule,
                int* flagOut) {
    const int t = v.t, b = v.b;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
        const bool onBase = !first || std::abs(B - b) <= kNear;
        if (HasPairs(hy, kPairXBase)) {
            if (onBase && X + b - t - B >= XHeightStep(B - X)) {
                *flagOut = kPairXBase;
                return Found::kYes;
            }
            const int match = first ? std::max(2, (B - X) / (aRule ? 4 : 6)) : XHeightStep(B - X);
            if (std::abs(t + B - X - b) < match) return Found::kStop;
        }
        if (HasPairs(hy, kPairAscBase) && onBase &&
            b - t > B - A - std::max(first ? 2 : 3, (B - A) / 8)) {
            *flagOut = kPairAscBase;
            return Found::kYes;
        }
        if (HasPairs(hy, kPairXDesc) && (!first || std::abs(X - t) > kNear) &&
            b - t > D - X - HeightSlack(D - X)) {
            *flagOut = kPairXDesc;
            return Found::kYes;
        }
    }
    return Found::kNone;
}

bool SearchTall(const View& v, const LineHypothesis* hyps, int found, bool aRule, int* flag) {
    const Found first = ShownTall(v, hyps, found, true, aRule, flag);
    if (first != Found::kNone) return first == Found::kYes;
    *flag = 0;
    return ShownTall(v, hyps, found, false, aRule, flag) == Found::kYes;
}

// The hypothesis test that turns '~' into 'N' and '^' into 'A'.
bool TallEnoughForLetter(const View& v, const LineHypothesis* hyps, int found) {
    const int d = v.b - v.t, limit = (3 * d + 3) / 2;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        if (HasPairs(hy, kPairXBase) && hy.base - hy.xLine < d - 2) return true;
        if (HasPairs(hy, kPairAscBase) && std::abs(hy.base - hy.ascender) < limit) return true;
        if (HasPairs(hy, kPairXDesc) && std::abs(hy.descender - hy.xLine) < limit) return true;
    }
    return false;
}

// Stage 5.9 a: a letter without a small form, a capitals word, or a dotted glyph.
void ChooseCapital(const View& v, const LineHypothesis* hyps, int found, LatinState* s) {
    const CharTables& tb = s->engine.tables;
    LatinGlyph* g = v.g;
    const int c = Code(g);
    const int C = tb.capitalForm[c];
    const uint8_t z = v.e->zones;
    if (C == 0 || v.e->marker) {
        if (c == '~' && g->count > 1) {
            if (ReadsAsDot(v))
                SetOnly(g, '.');
            else if (TallEnoughForLetter(v, hyps, found))
                SetOnly(g, 'N');
        } else if (c == '^') {
            if (TallEnoughForLetter(v, hyps, found)) SetOnly(g, 'A');
        } else if (c == 'a') {
            int digit = 0;
            for (int i = 1; i < g->count && digit == 0; ++i) {
                const int k = g->codes[i] & 0xff;
                if (k == '0' || k == '8') digit = k;
            }
            if (digit == 0) return;
            int flag = 0;
            if (s->word.caseClass == kCaseCapitals || z == kZoneTall ||
                (z != kZoneSmall && SearchTall(v, hyps, found, true, &flag)))
                SetCode(g, digit);
        }
        return;
    }
    if (s->word.caseClass == kCaseCapitals) return SetCode(g, C);
    if (z == kZoneSmall) {
        if (c == 'o' && s->word.oldStyleDigits) SetCode(g, '0');
        return;
    }
    if (z == kZoneTall) return ToCapitalKeepDigit(g, s);
    int flag = 0;
    const Found first = ShownTall(v, hyps, found, true, false, &flag);
    if (first == Found::kStop) return;
    if (first == Found::kYes) {
        ToCapitalKeepDigit(g, s);
    } else if (ShownTall(v, hyps, found, false, false, &flag) == Found::kYes) {
        if (flag == kPairXBase)
            SetCode(g, C);
        else
            ToCapitalKeepDigit(g, s);
    } else {
        return;
    }
    if (Code(g) == 'V')
        for (int i = 1; i < g->count; ++i)
            if ((g->codes[i] & 0xff) == 'Y') return SetCode(g, 'Y');
}

// Making a capital small: i may be r (a slash) or t (a short stem with a bar).
void MakeSmall(const View& v, int S, const LineHypothesis* hy, bool tCandidate, bool keepCount,
               LatinState* s) {
    LatinGlyph* g = v.g;
    if (keepCount)
        SetCode(g, S);
    else
        SetOnly(g, S);
    if (S != 'i') return;
    if ((g->flags & kGlyphTouchRight) || SlashLike(g, s)) return SetCode(g, 'r');
    if (hy == nullptr || !(tCandidate || (g->flags & kGlyphBar))) return;
    const int X = hy->xLine, B = hy->base;
    if (X != kLineUnknown && B != kLineUnknown && std::abs(B - v.b) <= kNear &&
        X + v.b - v.t - B >= XHeightSlack(B - X))
        SetCode(g, 't');
}

int SmallTolerance(const LineHypothesis& hy) {
    const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
    if (HasPairs(hy, kPairAscBase)) return std::max({3, (B - A) / kHeightSlackShare, (X - A) / 2});
    if (HasPairs(hy, kPairXBase)) return XHeightStep(B - X);
    if (HasPairs(hy, kPairXDesc)) return HeightSlack(D - X);
    return 3;
}

bool MatchesTallHeight(const View& v, const LineHypothesis& hy) {
    const int B = hy.base, A = hy.ascender;
    return std::abs((v.b - v.t) - (B - A)) <= HeightSlack(B - A);
}

// Stage 5.9 b: a capital (or a look-alike with a small form) at small height.
void ChooseSmall(const View& v, const LatinWord* word, const LineHypothesis* hyps, int found,
                 LatinState* s) {
    const CharTables& tb = s->engine.tables;
    LatinGlyph* g = v.g;
    const int c = Code(g);
    const int S = tb.smallForm[c];
    const bool tCandidate = S == 'i' && HasCode(g, 't');
    const uint8_t z = v.e->zones;
    const int t = v.t, b = v.b;
    if (z == kZoneSmall) {
        if (s->word.oldStyleDigits) {
            if (tb.shapeGroup[c] == 'o') SetCode(g, '0');
            if (tb.shapeGroup[c] == 'l') SetCode(g, '1');
            return;
        }
        g->codes[1] = static_cast<int16_t>(c);
        const LineHypothesis* withXB = nullptr;
        for (int k = 0; k < found && withXB == nullptr; ++k) {
            const LineHypothesis& hy = hyps[k];
            if (hy.xLine != kLineUnknown && hy.base != kLineUnknown &&
                std::abs(hy.base - b) <= kNear &&
                hy.xLine + b - t - hy.base >= XHeightSlack(hy.base - hy.xLine))
                withXB = &hy;
        }
        MakeSmall(v, S, withXB, tCandidate, true, s);
        return;
    }
    if (z == kZoneTall) return;
    bool anySmallLetter = false;
    for (const LatinGlyph* o = word->glyphs; o != nullptr && !anySmallLetter; o = o->next)
        anySmallLetter = IsSmallLetter(Code(o));
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
        const int Q = SmallTolerance(hy);
        if (HasPairs(hy, kPairAscBase) && std::abs(B - b) <= kNear) {
            if (b + Q - t < B - A) {
                bool tallMatch = false;
                for (int j = 0; j < found && !tallMatch; ++j)
                    tallMatch = HasPairs(hyps[j], kPairAscBase) &&
                                std::abs(hyps[j].base - b) <= kNear &&
                                MatchesTallHeight(v, hyps[j]);
                if (tallMatch && !anySmallLetter) return;
                return MakeSmall(v, S, &hy, tCandidate, false, s);
            }
            if (std::abs(A - t) <= kNear) return;
        }
        if (HasPairs(hy, kPairXBase) && std::abs(B - b) <= kNear &&
            X + b - t - B < XHeightSlack(B - X))
            return MakeSmall(v, S, &hy, tCandidate, false, s);
        if (HasPairs(hy, kPairXDesc) && std::abs(X - t) <= kNear &&
            b - t < D - X - HeightSlack(D - X))
            return MakeSmall(v, S, &hy, tCandidate, false, s);
    }
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
        if (HasPairs(hy, kPairAscBase) && b + SmallTolerance(hy) - t < B - A) {
            if (2 * b > A + B) return MakeSmall(v, S, &hy, tCandidate, false, s);
            continue;
        }
        if (HasPairs(hy, kPairAscBase) && MatchesTallHeight(v, hy)) return;
        if (HasPairs(hy, kPairXBase) && std::abs(t + B - b - X) < XHeightSlack(B - X)) {
            if (2 * b > X + B) return MakeSmall(v, S, &hy, tCandidate, false, s);
        } else if (HasPairs(hy, kPairXDesc) && b - t + 1 < D - X - HeightSlack(D - X)) {
            if (2 * b > X + D) return MakeSmall(v, S, &hy, tCandidate, false, s);
        }
    }
}

void Stage5(LatinWord* word, ZoneEntry* entries, int count, const LineHypothesis* hyps, int found,
            LatinState* s) {
    const CharTables& tb = s->engine.tables;
    for (int i = 0; i < count; ++i) {
        const View v = ViewOf(&entries[i]);
        LatinGlyph* g = v.g;
        const LatinGlyph* prev = i > 0 ? entries[i - 1].glyph : nullptr;
        if (g->count <= 0) continue;
        if (Code(g) == 'a') {
            bool round = false;
            for (int k = 1; k < g->count && !round; ++k)
                round = tb.shapeGroup[g->codes[k] & 0xff] == 'o';
            if (!round) continue;
        }
        ChooseDottedLetter(v, prev, hyps, found);
        ChooseSlash(v, hyps, found);
        if (!s->word.oldStyleDigits) ChooseZoneVariant(v.e, '9', 'g', hyps, found, prev);
        ChooseZoneVariant(v.e, 'P', 'p', hyps, found, prev);
        ChooseZoneVariant(v.e, 'Y', 'y', hyps, found, prev);
        if (Code(g) == 'J') ChooseZoneVariant(v.e, 'J', 'j', hyps, found, prev);
        ChooseVOrY(v, hyps, found);
        ChooseT(v, hyps, found, s);
        ChooseDash(v, entries, count, i, hyps, found);
        ChooseQuoteOrComma(v, hyps, found);
        ChooseStarOnBaseLine(v, hyps, found);
        ChooseDotOrComma(entries, i, hyps, found);
        const int c = Code(g);
        if (tb.smallForm[c] == 0 || s->word.caseClass == kCaseCapitals || v.e->marker)
            ChooseCapital(v, hyps, found, s);
        else
            ChooseSmall(v, word, hyps, found, s);
        DetectUmlautU(s, hyps, g, found);
        for (const auto& pair : kCaseVariants) ChooseCaseVariant(hyps, g, pair[0], pair[1], found);
    }
}

// Where a glyph stands against the hypotheses: +1 short (x height), -1 tall, 0 undecided.
int ShortOrTall(const LatinGlyph* g, const LineHypothesis* hyps, int found) {
    const int t = g->top, b = g->bottom;
    for (int k = 0; k < found; ++k) {
        const LineHypothesis& hy = hyps[k];
        const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
        if (HasPairs(hy, kPairAscBase) && std::abs(B - b) <= kNear) {
            if (t > A + 2) return 1;
            if (t < A + 2) return -1;
        }
        if (HasPairs(hy, kPairXBase) && std::abs(B - b) <= kNear) {
            if (t > X - 2) return 1;
            if (t < X - 2) return -1;
        }
        if (HasPairs(hy, kPairXDesc) && b < D - 2) {
            if (t > X - 2) return 1;
            if (t < X + 2) return -1;
        }
    }
    return 0;
}

void AbsorbNext(LatinWord* word, LatinGlyph* g) {
    g->right = g->next->right;
    DropNextGlyph(word, g);
}

// Stage 6: a w read as two glyphs (\ and v, or v and a dash or dot).
void Stage6(LatinWord* word, const LineHypothesis* hyps, int found, const LatinState* s) {
    const CharTables& tb = s->engine.tables;
    const bool capitals = s->word.caseClass == kCaseCapitals;
    for (LatinGlyph* g = word->glyphs; g != nullptr && g->next != nullptr; g = g->next) {
        const int c = Code(g);
        const LatinGlyph* n = g->next;
        const int nc = Code(n);
        if (c == kBackslash) {
            const int where = ShortOrTall(g, hyps, found);
            if (where > 0 && nc == 'v') {
                SetCode(g, capitals ? 'W' : 'w');
                AbsorbNext(word, g);
            } else if (where < 0 && nc == 'V') {
                SetCode(g, 'W');
                AbsorbNext(word, g);
            }
        } else if (tb.shapeGroup[c] == 'v' && (nc == '-' || tb.shapeGroup[nc] == '.') &&
                   std::abs(n->top - g->top) <= 1) {
            const int where = ShortOrTall(g, hyps, found);
            if (where == 0) continue;
            SetCode(g, where > 0 ? 'w' : 'W');
            AbsorbNext(word, g);
        }
    }
}

// Stage 7: brackets read for letters they stand like.
void Stage7(LatinWord* word, const LineHypothesis* hyps, int found, const LatinState* s) {
    const CharTables& tb = s->engine.tables;
    for (LatinGlyph* g = word->glyphs; g != nullptr; g = g->next) {
        if (g->count <= 0) return;
        const int c = Code(g);
        if (c != '[' && c != kBackslash && c != ']' && c != '{' && c != '}') continue;
        const int t = g->top, b = g->bottom;
        for (int k = 0; k < found; ++k) {
            const LineHypothesis& hy = hyps[k];
            const int A = hy.ascender, X = hy.xLine, B = hy.base, D = hy.descender;
            const bool onBase = std::abs(B - b) <= kNear;
            const bool low = (HasPairs(hy, kPairAscBase) && onBase && A + 2 < t) ||
                             (HasPairs(hy, kPairXBase) && onBase && X - 2 < t) ||
                             (HasPairs(hy, kPairXDesc) && X - 2 < t && b < D - 2);
            const bool tall =
                !low && ((HasPairs(hy, kPairAscBase) && onBase && b - t < B - A + 2) ||
                         (HasPairs(hy, kPairXBase) && onBase));
            if (!low && !tall) continue;
            const uint8_t* table = low ? tb.smallOnly : tb.tallOnly;
            for (int i = 1; i < g->count; ++i) {
                const int k2 = g->codes[i] & 0xff;
                if (table[k2] || k2 == 't') {
                    SetCode(g, k2);
                    break;
                }
            }
            break;
        }
    }
}

}  // namespace

void ChooseByZones(LatinWord* word, ZoneEntry* entries, int count, const LineHypothesis* hyps,
                   int found, int tHeight, LatinState* state) {
    if (count <= 0) return;
    Stage1(word, entries, count, found, state);
    Stage2(entries, count);
    Stage3(word, entries, count);
    if (found == 0) {
        Stage4(word, entries, count, tHeight, state);
        return;
    }
    Stage5(word, entries, count, hyps, found, state);
    if (!state->call.rereadFlag) Stage6(word, hyps, found, state);
    Stage7(word, hyps, found, state);
}

}  // namespace glyphcore
