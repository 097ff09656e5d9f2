// Glyph classification with shape verification. The classifier's raw
// candidates (cached per line) go through a fixed chain: narrow shortcuts,
// aspect rules (':' against '=', dots against dashes), position rules against
// the word's ink rows or the line's reference lines, a rescue of dropped
// candidates interchangeable with a kept one, and bitmap shape tests for
// l/1/I and the marks over vowels. The score weighs the best distance against
// the distance of the first candidate of another shape group.
#include "glyphcore_latin/glyph_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "glyphcore_latin/candidates.h"
#include "glyphcore_latin/classify.h"
#include "glyphcore_latin/shape_tests.h"
#include "latin_shared.h"
#include "reading_access.h"

namespace glyphcore {
namespace {

constexpr int kMaxPackedBytes = 16000;
constexpr uint16_t kPropBar = 0x01;
// ExtentClass values: 2 for every code, + 1 reaching the ascender, + 4 below the base.
constexpr uint8_t kExtentAscends = 0x01;
constexpr uint8_t kExtentDescends = 0x04;
constexpr uint16_t kPropFour = 0x04;
constexpr int kRefMin = 50;
constexpr int kRefMax = 300;
// Beyond this first distance a round reading is too poor for its tail to tell
// a Q (a piece of two touching glyphs).
constexpr int kTailMaxDistance = 150;
// Below this first distance an 'e' reading is a fair match of a known face.
constexpr int kFairRoundDistance = 80;

constexpr int kMaxStemRows = 256;
constexpr int kCrossbarExcess = 3;

constexpr uint16_t kAuml = 228, kAring = 229, kOuml = 246, kAtilde = 227, kEacute = 233,
                   kEcirc = 234, kEuml = 235, kAgrave = 224, kAcirc = 226, kUuml = 252,
                   kAumlCap = 196, kLowQuotes = 132, kDivisionSign = 247;

struct Work {
    uint16_t codes[kGlyphReadings];
    uint16_t dist[kGlyphReadings];
    uint16_t props[kGlyphReadings];
    bool kept[kGlyphReadings];
    int n = 0;
};

// A page's adapted template that wins by a height it does not have (the
// page's 'n' for an "ll" as tall as the ascenders, its 't' for a broken 'l'),
// while the databases' nearest reads another code, is no sure reading: it
// stays a candidate, behind that code and at its distance, so the score says
// so and the reference lines get to check both.
void DemoteDisputedTemplate(const LatinState* s, int H, Work* w) {
    constexpr uint16_t kDisputed = kAdaptedFlag | kAdaptedBeforeOtherFlag;
    if (w->n < 2 || (w->props[0] & kDisputed) != kDisputed) return;
    const int slot = w->codes[0] - kFirstTemplateCode;
    if (slot < 0 || slot >= kTemplateSlots || TemplateFitsHeight(s, slot, H)) return;
    std::swap(w->codes[0], w->codes[1]);
    std::swap(w->props[0], w->props[1]);
    w->dist[0] = w->dist[1];  // the list is sorted: both now at the databases' distance
}

// Whether the word image holds no ink right beside the glyph's rows: the glyph
// is a whole piece, not a stroke cut out of a wider one.
bool StandsFree(const LatinState* s, const GlyphCandidate* g, int H) {
    const WordBinding& b = s->word;
    const int top = g->top + g->firstInkRow;
    if (b.image8 == nullptr || g->left < 0 || g->right >= b.stride || top < 0 || top + H > b.height)
        return false;
    for (int y = top; y < top + H; ++y) {
        const uint8_t* row = b.image8 + static_cast<size_t>(y) * b.stride;
        if ((g->left > 0 && row[g->left - 1] != 0) ||
            (g->right + 1 < b.stride && row[g->right + 1] != 0))
            return false;
    }
    return true;
}

// Whether the mark stands clear of the ink before it: the column just left of
// its own ink is blank over at least a quarter of its rows. A mark cut from
// the glyph before it (the foot of an 'L' or an 'E') joins it over its whole
// thickness; a point the print spread into its neighbour meets it through a
// thinner neck.
bool ClearOnLeft(const LatinState* s, const GlyphCandidate* g, int H) {
    const WordBinding& b = s->word;
    const int top = g->top + g->firstInkRow, W = BoxWidth(g);
    if (b.image8 == nullptr || g->bitmap == nullptr || g->left < 0 || g->right >= b.stride ||
        top < 0 || top + H > b.height)
        return false;
    int first = W;
    for (int y = 0; y < H; ++y) {
        const uint8_t* row = g->bitmap + static_cast<size_t>(g->firstInkRow + y) * g->stride;
        for (int x = 0; x < first; ++x)
            if (row[x] != 0) first = x;
    }
    const int column = g->left + first - 1;
    if (first == W || column < 0) return first < W;
    int joined = 0;
    for (int y = top; y < top + H; ++y)
        joined += b.image8[static_cast<size_t>(y) * b.stride + column] != 0;
    return 4 * joined <= 3 * H;
}

// A bracket or brace spans the line from above the x line to below the base
// line; a glyph standing on the base line is none when a letter that fits its
// height is among the readings (`fits`): the zone choice of the
// post-processing would read it as that letter, but a path or lattice search
// that keeps the bracket never offers the word with it. With its top well
// below the ascender line it is a short letter (a blurred 't' cut from a
// touching "rt" reads '[' first); up to the ascender line a stem (a blurred
// serif on an 'l' can put a ']' nearer than every bar reading, and the zone
// choice would read the first tall reading, a '1').
template <class Fits>
void DropBracketsOnBase(const CharTables& t, int n, Work* w, Fits fits) {
    const auto bracket = [&](int i) {
        return t.spansAll[w->codes[i] & 0xFF] && w->codes[i] != 'j';
    };
    bool letter = false;
    for (int i = 0; i < n; ++i) letter |= w->kept[i] && !bracket(i) && fits(w->codes[i]);
    if (!letter) return;
    for (int i = 0; i < n; ++i)
        if (bracket(i)) w->kept[i] = false;
}

// An 'i' reaches the ascender line only with its dot. A whole piece that does
// so with no mark taken in is rather the tall letter among its readings (a
// blurred 'l' whose serifs lie nearer an 'i'); the 'i' stays behind it, as a
// blurred scan can close the gap under a dot.
void TallLetterLeadsMarklessI(const CharTables& t, int n, Work* w) {
    int lead = 0;
    while (lead < n && !w->kept[lead]) ++lead;
    if (lead == n || w->codes[lead] != 'i') return;
    int tall = lead + 1;
    while (tall < n && !(w->kept[tall] && t.tallOnly[w->codes[tall] & 0xFF])) ++tall;
    if (tall == n) return;
    std::rotate(w->codes + lead, w->codes + tall, w->codes + tall + 1);
    std::rotate(w->props + lead, w->props + tall, w->props + tall + 1);
    std::rotate(w->kept + lead, w->kept + tall, w->kept + tall + 1);
}

// Whether the glyph holds a 't' crossbar: rows about the x line (glyph row
// xRow) that reach past the stem below them by some pixels in all. A blurred
// bar has stray pixels there, never a run of them. Answers true when the
// glyph holds no stem rows to compare with.
bool HasCrossbar(const GlyphCandidate* g, int H, int xRow, int xh, int baseRow) {
    auto span = [&](int y) {
        const uint8_t* row = g->bitmap + static_cast<size_t>(g->firstInkRow + y) * g->stride;
        int first = -1, last = -1;
        for (int x = 0; x < g->stride; ++x)
            if (row[x] != 0) {
                if (first < 0) first = x;
                last = x;
            }
        return first < 0 ? 0 : last - first + 1;
    };
    const int stemFrom = std::max(0, xRow + xh / 3), stemTo = std::min(H - 1, baseRow - xh / 4);
    if (stemTo < stemFrom) return true;
    int widths[kMaxStemRows];
    int k = 0;
    for (int y = stemFrom; y <= stemTo && k < kMaxStemRows; ++y) widths[k++] = span(y);
    std::nth_element(widths, widths + k / 2, widths + k);
    const int stem = widths[k / 2];
    int excess = 0;
    for (int y = std::max(0, xRow - xh / 8); y <= std::min(H - 1, xRow + xh / 4); ++y) {
        const int width = span(y);
        if (width >= stem + 2) excess += width - stem;
    }
    return excess >= kCrossbarExcess;
}

// The extent rules pass '<' and '>' at x height and at digit height alike,
// yet both sit on the base line: ink well below it (the stem of a 'y' whose
// arm broke off) is neither.
void DropAnglesBelowBase(Work* w, int n, int B, int L, int X) {
    if (X == -2 || 4 * (B - L) <= L - X + 1) return;
    for (int i = 0; i < n; ++i)
        if (w->codes[i] == '<' || w->codes[i] == '>') w->kept[i] = false;
}

}  // namespace

int CodesInterchangeable(uint16_t a, uint16_t b, const LatinState* s) {
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (lo == '0' && (hi == 'O' || hi == 'o')) return 1;
    if (std::strchr("CKOPSUVWXZ", lo) != nullptr && lo != 0 && hi == lo + 32) return 1;
    const uint8_t* G = s->tables.shapeGroup;
    const bool special =
        (lo >= 192 && lo <= 255) || (hi >= 192 && hi <= 255) || IsClassCode(lo) || IsClassCode(hi);
    return special && lo < 256 && hi < 256 && G[lo] == G[hi] ? 1 : 0;
}

int RunGlyphClassifier(GlyphCandidate* g, LatinState* s, int usePosition, int fullHeight) {
    const CharTables& t = s->tables;
    auto G = [&](int c) { return t.shapeGroup[c & 0xFF]; };
    auto mk = [&](int c) { return t.smallMarkKind[c & 0xFF]; };
    auto lang = [&](int code) { return s->loadedLanguages[code] != 0; };
    g->count = 0;
    g->codes[0] = '~';
    g->codes[kGlyphReadings - 1] = 0;
    int H = FindInkRows(g);
    const int W = g->right - g->left + 1;
    const int band = s->word.bandBottom - s->word.bandTop;
    if (band > 7 && band < 3 * H && W > 2 * (g->bottom - g->top) + 4) return -1;
    if (((W + 7) / 8) * H > kMaxPackedBytes) return -1;
    if (fullHeight == 0) H -= 1;
    if (H <= 0) return -1;

    const size_t packedSize = static_cast<size_t>((W + 7) / 8) * H;
    uint8_t* buffer = nullptr;
    bool ownBuffer = false;
    if (s->word.scratch != nullptr && static_cast<size_t>(s->word.scratchSize) >= packedSize) {
        buffer = s->word.scratch;
    } else {
        ownBuffer = true;
    }
    int ink = 0;
    buffer = ConvertBitmap(kPackBytes, H, buffer, g->bitmap + g->firstInkRow * g->stride, W, &ink);
    if (buffer == nullptr) return -1;
    // The bitmap rows are `stride` wide; stride equals the box width here.

    Work w{};
    ClassResultKey key{H, W, g->left + s->wordOrigin[0], g->firstInkRow + g->top + s->wordOrigin[1],
                       ink};
    uint8_t projected[kLatinVectorBytes];
    if (LookupClassResult(key, w.codes, w.dist, w.props, projected, &w.n, s) != 0) {  // a miss
        w.n = ClassifyGlyphBitmap(s, buffer, W, H, w.codes, w.dist, w.props, projected);
        StoreClassResult(key, w.codes, w.dist, w.props, projected, w.n, s);
    }
    std::memcpy(g->feature, projected, sizeof(projected));
    const int n = std::clamp(w.n, 0, kGlyphReadings);
    DemoteDisputedTemplate(s, H, &w);
    auto finish = [&](int result) {
        if (ownBuffer) std::free(buffer);
        return result;
    };
    if (n == 0) return finish(0);
    uint16_t* c = w.codes;
    uint16_t* d = w.dist;
    const uint16_t c0raw = c[0];

    // 5. Narrow shortcuts.
    if (c0raw != ':' && c0raw != ';' && c0raw != '(' && c0raw != ')' && c0raw != '!') {
        if (W <= 4 && 3 * W < H && g->absorbed) {
            int entries = 0;
            // The index list is read no further than the word's mark count.
            const int bound = s->wordMarks != nullptr ? s->wordMarks->count : 0;
            if (g->markIndexes != nullptr)
                while (entries < bound && g->markIndexes[entries] >= 0) ++entries;
            if (g->markIndexes != nullptr && entries == 1) {
                g->codes[0] = g->codes[1] = 'i';
                g->distances[0] = 10;
                g->distances[1] = d[1];
                g->resultFlags[0] = g->resultFlags[1] = 0;
                g->count = 2;
                return finish(2);
            }
        } else if (W <= 3 && 3 * W < H && !g->absorbed) {
            c[0] = 'l';
        }
    }
    for (int i = 0; i < n; ++i) w.kept[i] = true;
    auto each = [&](auto fn) {
        for (int i = 0; i < n; ++i) fn(i);
    };
    // 7. ':' against '=' by aspect.
    if (W > H)
        each([&](int i) {
            if (c[i] == ':') c[i] = '=';
        });
    else if (3 * W < H)
        each([&](int i) {
            if (c[i] == '=') c[i] = ':';
        });
    if (H > 5 * W || W < 4)
        each([&](int i) {
            if (c[i] == 't' || c[i] == 'f') w.kept[i] = false;
        });
    // A cross is nearly as wide as it is tall in every face: a bar three
    // times taller than wide is none, however its blurred kinks read, and a
    // tall 'x' left among a bar's readings becomes a capital.
    if (H > 3 * W)
        each([&](int i) {
            if (c[i] == 'x' || c[i] == 'X') w.kept[i] = false;
        });
    const int wordH = s->wordInkBounds[1] - s->wordInkBounds[0] + 1;
    bool skip10 = false;
    if (W > 3 && H > 3 * W && (G(c[0]) == '.' || G(c[0]) == 'l')) {
        // A bar standing free and more than half as tall as its word is a
        // stem however near the marks lie: the normalised map keeps no
        // aspect, so a dash or a quote fills it as an 'l' does, and dropping
        // them left the bar no reading. A stroke cut out of wider ink (the
        // stem of a 'b') keeps none, so that the search does not cut there.
        const bool stem = G(c[0]) == '.' && 2 * H > wordH && StandsFree(s, g, H);
        each([&](int i) {
            if (stem && G(c[i]) == '.')
                c[i] = 'l';
            else if ((G(c[i]) == '.' && c[i] != '\'' && c[i] != ',') || c[i] == '~')
                w.kept[i] = false;
        });
        skip10 = true;
    }
    if (!skip10 && G(c[0]) == 'l' && 3 * H < wordH && 2 * H < 3 * W)
        each([&](int i) {
            if (G(c[i]) == 'l') c[i] = '.';
        });
    // 11. Dots and dashes.
    const bool spreadPoint = reading::SpreadPoint(g->top + g->firstInkRow, g->top + g->lastInkRow,
                                                  W, s->wordInkBounds[0], s->wordInkBounds[1]) &&
                             ClearOnLeft(s, g, H);
    if (W >= 7 && W > 1.2 * H && G(c[0]) == '.' && !spreadPoint)
        each([&](int i) {
            if (G(c[i]) == '.' && c[i] != '-' && c[i] != '_') c[i] = '-';
        });
    else if (G(c[0]) == '.' && (W < 7 || W < 1.1 * H))
        each([&](int i) {
            if (c[i] == '-' || c[i] == '_') c[i] = '.';
        });
    else if (2 * W < H)
        each([&](int i) {
            if (G(c[i]) == 'z' && (w.props[i] & kPropBar)) w.kept[i] = false;
        });
    if (H < 6 && mk(c[0]) != 0 && 2 * H >= W)
        each([&](int i) {
            if (c[i] == '-' || c[i] == '_') c[i] = '.';
        });
    else if ((H < 9 || 4 * H < band) && c[0] == '~' && W < H + 2)
        each([&](int i) {
            if (c[i] == '~') c[i] = '.';
        });
    if (3 * H > band && band > 26)
        each([&](int i) {
            if (c[i] == '-' || c[i] == '_' || c[i] == '.') w.kept[i] = false;
        });
    if (W < 7)
        each([&](int i) {
            if (c[i] == kAuml || c[i] == kAring || c[i] == kOuml) w.kept[i] = false;
        });
    if (c[0] == 'W' || c[0] == 'w')
        each([&](int i) {
            if (c[i] == 'V' || c[i] == 'v') w.kept[i] = false;
        });
    if (W < (H + 2) / 3 && !(w.props[0] & kPropBar))
        each([&](int i) {
            if (c[i] == 'L') c[i] = 'l';
        });
    each([&](int i) {
        if (c[i] == '`') c[i] = '\'';
    });

    // 18. Position rules.
    const int T = s->wordOrigin[1] + g->top + g->firstInkRow;
    const int B = s->wordOrigin[1] + g->top + g->firstInkRow + H - 1;
    const int h = B - T;
    const LineHypothesis& lh = s->lineHypothesis;
    const int A = lh.ascender, X = lh.xLine, L = lh.base, D = lh.descender;
    const int lineFlags = lh.knownPairs;
    const bool block =
        c[0] == kAuml || c[0] == kAring || c[0] == kOuml ||
        (usePosition == 1 && (d[0] > 30 || G(c[0]) == 'l' || t.isPunctuation[c[0] & 0xFF]));
    if (!block) {
        const int S = s->wordInkBounds[1] - s->wordInkBounds[0];
        if (h > S / 2)
            each([&](int i) {
                if (mk(c[i]) != 0) w.kept[i] = false;
            });
        else if (h > S / 3)
            each([&](int i) {
                if (c[i] == '.') w.kept[i] = false;
            });
    } else if (L > 0) {
        const int xh = L - X + 1;
        const int deep = h - (L - X);
        int P = 1, Q = 0, R = 1;
        if (deep <= xh / 8) {
            P = 0;
            Q = 1;
        } else {
            if (((lineFlags & 0x01) && h - (L - A) <= xh / 6) || deep > xh / 5) Q = 1;
            if (A != -2) {
                const int dX = std::abs(deep), dA = std::abs(h - (L - A));
                if (dX < dA) P = 0;
                if (X != -2 && c[0] == 't' && deep < (X - A + 2) / 2)
                    Q = 0;
                else if (std::abs(dX - dA) >= 2)
                    Q = 1;
                if ((L - A) - h > (X - A) / 3) R = 0;
            }
            if (P == 1 && D != -2) {
                const int dD = std::abs(h - (D - X));
                if (c[0] != 'i' && std::abs(deep) < dD) P = 0;
                Q = std::abs(std::abs(deep) - dD) >= 2 ? 1 : 0;
            }
        }
        const bool small =
            (X != -2 && 4 * (h + 1) < 3 * (L - X + 1)) || (A != -2 && 3 * (h + 1) < L - A + 1);
        for (int i = 0; i < n; ++i) {
            const uint16_t ci = c[i];
            if (ci == 'g' || ci == 'y' || ci == '&' || ci == '#' || ci == '@' || ci == ';')
                continue;
            if (mk(ci) != 0 && small) {
                if ((mk(ci) == 1 && T < X) || (mk(ci) == 2 && B >= L)) {
                    if (ci == ',')
                        c[i] = '\'';
                    else if (ci == '\'')
                        c[i] = ',';
                    else if (ci == '"' && (lang(kGerman) || lang(kDutch)))
                        c[i] = kLowQuotes;
                    else
                        w.kept[i] = false;
                } else if (ci == ',' && L - B > T - X) {
                    c[i] = '\'';
                } else if (ci == '\'' && L - B < T - X) {
                    c[i] = ',';
                }
                continue;
            }
            if (mk(ci) == 0 && small && !(ci == '<' || ci == '>' || (ci == '=' && 3 * W >= 2 * H)))
                w.kept[i] = false;
            if ((mk(ci) != 0 || ci == '~') && P) w.kept[i] = false;
            // An asterisk sits high and may be tall; one down to the base line
            // (the leg of an 'n' cut off) is none.
            if ((mk(ci) != 0 || ci == '~') && (ci != '*' || B >= L) && !small) {
                if (ci == ',' || ci == '\'') {
                    if (4 * (std::min(B, L) - std::max(T, X)) > 3 * (L - X)) w.kept[i] = false;
                } else if (4 * h > 3 * (L - X)) {
                    w.kept[i] = false;
                }
            }
            if (Q) {
                if (t.spansAll[ci & 0xFF] && P == 0) w.kept[i] = false;
                if (P == 1) {
                    if ((t.smallOnly[ci & 0xFF] && !t.hasTopMark[ci & 0xFF]) || mk(ci) != 0)
                        w.kept[i] = false;
                    // The operators sit on the maths axis, inside the digits'
                    // height: a glyph up to the ascender line is none (a
                    // scanned 'f' reads '+').
                    if (ci == '+' || ci == '=' || ci == kDivisionSign) w.kept[i] = false;
                    if (ci == 'u' && R == 1 && !lang(kGerman) && !lang(kPortuguese) &&
                        !lang(kSpanish) && !lang(kDutch))
                        w.kept[i] = false;
                    if (ci == kAumlCap && lang(kGerman) && A != -2 && 4 * (L - A) < 5 * h)
                        w.kept[i] = false;
                } else {
                    const uint8_t ec = t.extentClass[ci & 0xFF];
                    if ((ec & kExtentAscends || ec & kExtentDescends) && ci != 't' && ci != 'i' &&
                        ci != '<' && ci != '>' && !IsClassCode(ci) &&
                        !((lineFlags & 0x10) && ci >= 'A' && ci <= 'Z' &&
                          !(ec & kExtentDescends))) {
                        if (t.caseAlike[ci & 0xFF] == 0)
                            w.kept[i] = false;
                        else if (t.smallForm[ci & 0xFF] != 0)
                            c[i] = t.smallForm[ci & 0xFF];
                    }
                }
                if (c[i] == 't' && h <= L - X) w.kept[i] = false;
                if (c[i] == 'i' && deep <= xh / 6) w.kept[i] = false;
            }
        }
        DropAnglesBelowBase(&w, n, B, L, X);
        if (c[0] == 'u')
            for (int i = 1; i < n; ++i)
                if (c[i] == kUuml) c[i] = 'u';
        if (P == 1) {
            bool lLike = false;
            for (int i = 0; i < n && d[i] <= 2 * d[0]; ++i)
                lLike |= G(c[i]) == 'l' || G(c[i]) == 'i';
            const bool spans = (A == -2 || D == -2 || 8 * (h + 1) > 7 * (D - A + 1)) &&
                               (X == -2 || 6 * std::abs(B - L + 1) >= L - X + 1) &&
                               (A == -2 || 6 * (h + 1) > 5 * (L - A + 1)) &&
                               (D == -2 || 6 * (h + 1) > 5 * (D - X + 1)) &&
                               4 * (h + 1) >= 5 * (L - X + 1);
            if (spans) {
                each([&](int i) {
                    if (G(c[i]) == 'w') w.kept[i] = false;
                });
                if (X - T > (L - X + 1) / 5 && B - L > (L - X + 1) / 5)
                    each([&](int i) {
                        const uint16_t ci = c[i];
                        const bool keep = t.isPunctuation[ci & 0xFF] || t.spansAll[ci & 0xFF] ||
                                          (ci >= 20 && ci <= 25) || ci >= 192 || IsClassCode(ci) ||
                                          ci == 'f' || ci == 'J' || ci == 'Q' || ci == 'g' ||
                                          (ci == 'p' && (w.props[i] & kPropBar));
                        if (!keep) w.kept[i] = false;
                    });
            } else if (lLike) {
                each([&](int i) {
                    if (c[i] == 'j')
                        c[i] = 'i';
                    else if (t.spansAll[c[i] & 0xFF])
                        w.kept[i] = false;
                });
            } else if (A != -2 && T > A + 2 && std::abs(B - L) <= 2) {
                DropBracketsOnBase(t, n, &w,
                                   [&](int c) { return c == 't' || t.smallOnly[c & 0xFF]; });
            } else if (A != -2 && std::abs(B - L) <= 2) {
                DropBracketsOnBase(t, n, &w, [&](int c) { return t.tallOnly[c & 0xFF] != 0; });
            }
            if (!g->absorbed && StandsFree(s, g, H)) TallLetterLeadsMarklessI(t, n, &w);
        }
    }
    // A 't' and a bar 'l' can lie nearly as near in a blurred scan, and in
    // a sans face a 't' reaches almost to the ascender line, so neither the
    // distances nor the reference lines part them; the crossbar does. It is
    // a shape test that takes only the x line from the lines, so it holds
    // also where the position rules are left out: a forced glyph read again
    // alone would otherwise get back the 't' its lines refused.
    int lead = 0;
    while (lead < n && !w.kept[lead]) ++lead;
    if (L > 0 && X > 0 && T < X && lead < n && (c[lead] == 't' || c[lead] == 'f')) {
        bool bar = false;
        each([&](int i) {
            if (w.kept[i] && G(c[i]) == 'l') bar = true;
        });
        // Nor is a bar with no gap under a dot an 'i'.
        bool solid = true;
        for (int y = 0; y < H && solid; ++y) {
            const uint8_t* row = g->bitmap + static_cast<size_t>(g->firstInkRow + y) * g->stride;
            solid = std::any_of(row, row + W, [](uint8_t v) { return v != 0; });
        }
        if (bar && !HasCrossbar(g, H, X - T, L - X + 1, L - T))
            each([&](int i) {
                if (c[i] == 't' || c[i] == 'f' || (c[i] == 'i' && solid)) w.kept[i] = false;
            });
    }
    // 19. Marks by word position.
    {
        const int S = s->wordInkBounds[1] - s->wordInkBounds[0];
        const int top = g->top - s->wordInkBounds[0] + g->firstInkRow;
        const int span = g->lastInkRow - g->firstInkRow;
        if (span <= S / 2)
            each([&](int i) {
                if ((mk(c[i]) == 1 && top < (span + 1) / 2) || (mk(c[i]) == 2 && top >= S / 2)) {
                    if (c[i] == ',')
                        c[i] = '\'';
                    else if (c[i] == '\'')
                        c[i] = ',';
                }
            });
    }
    // 20. Rescue and compaction.
    if (!w.kept[0] && c[0] == 'l' && (w.props[0] & kPropBar)) {
        int first = -1;
        for (int i = 1; i < n && first < 0; ++i)
            if (w.kept[i]) first = i;
        if (first > 0 && (c[first] == 'z' || c[first] == 't')) {
            const int d0 = d[0];
            for (int i = 0; i < n; ++i) d[i] = static_cast<uint16_t>(d[i] + (d[i] - d0));
        }
    }
    bool rescued[kGlyphReadings] = {};
    for (int i = 0; i < n; ++i) {
        if (w.kept[i]) continue;
        for (int j = 0; j < i; ++j)
            if (w.kept[j] && G(c[i]) == G(c[j]) && CodesInterchangeable(c[i], c[j], s)) {
                c[i] = c[j];
                rescued[i] = true;
                break;
            }
    }
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (w.kept[i] || rescued[i]) {
            g->codes[count] = c[i];
            g->distances[count] = d[i];
            g->resultFlags[count] = static_cast<int16_t>(w.props[i]);
            ++count;
        }
    g->count = static_cast<int16_t>(count);
    if (count == 0) {
        g->codes[0] = '~';
        return finish(0);
    }
    // 21. Shape tests.
    const uint16_t first = g->codes[0];
    auto replaceAll = [&](uint16_t from, uint16_t to) {
        for (int i = 0; i < count; ++i)
            if (g->codes[i] == from) g->codes[i] = to;
    };
    if ((first == 'l' || first == '1' || first == 'I') &&
        !(g->resultFlags[0] & (kPropBar | kPropFour))) {
        const int answer = ResolveStemLetter(g);
        if (answer == 1) g->codes[0] = 'I';
        if (answer == 3) g->codes[0] = '1';
        if (answer != 0) return finish(g->count);
    }
    // Only a whole piece: a stroke cut out of wider ink is no bar of its own.
    if ((first == 'J' || first == 'i') && (X <= 0 || T < X) && StandsFree(s, g, H) &&
        ReadPlainBarAsL(g))
        return finish(g->count);
    if (first == kAring && (lang(kFinnish) || lang(kSwedish)) && TopMarkIsTwoDots(g) == 1)
        replaceAll(kAring, kAuml);
    if ((first == 236 || first == 204 || first == 237 || first == 205) &&
        (lang(kItalian) || lang(kPortuguese) || lang(kSpanish)) && TopMarkIsSymmetric(g) == 1) {
        for (int i = 0; i < count; ++i) {
            const uint16_t ci = g->codes[i];
            if (ci != 236 && ci != 204 && ci != 237 && ci != 205) continue;
            uint16_t to = 'i';
            for (int j = i + 1; j < count; ++j)
                if (g->codes[j] < 128) {
                    to = g->codes[j];
                    break;
                }
            g->codes[i] = to;
        }
    }
    if (first == kAgrave && lang(kSwedish) && TopMarkIsRing(g) == 1) replaceAll(kAgrave, kAring);
    if (first == kAcirc && lang(kPortuguese) && ClassifyTopAccent(g) == 5)
        replaceAll(kAcirc, kAtilde);
    if ((first == kEcirc || first == kEuml) && lang(kFrench) && ClassifyTopAccent(g) == 4) {
        replaceAll(kEcirc, kEacute);
        replaceAll(kEuml, kEacute);
    }
    const bool xHeight = L > 0 && X != -2 && h - (L - X) <= (L - X + 1) / 8;
    ReadTailedRoundAsQ(g, xHeight);
    ReadSquareLeftRoundAsD(g, xHeight);
    ReadOpenEAsC(g);
    return finish(g->count);
}

// Heavy worn faces hang the ball of a 'c' so low that the prototypes, which
// weigh where the ink lies rather than what it encloses, put every 'e' ahead
// of it; whether the eye is closed settles it. A fair match stands: there the
// prototypes know the face, and an 'e' whose thin bar wore away entirely
// reads as its 'c' would.
bool ReadOpenEAsC(GlyphCandidate* g) {
    if (g->count <= 0 || g->codes[0] != 'e' || g->distances[0] < kFairRoundDistance ||
        HasOpenCounter(g) != 1)
        return false;
    PutInFront(g, 'c');
    return true;
}

void PutInFront(GlyphCandidate* g, uint16_t code) {
    int k = 1;
    while (k < g->count && g->codes[k] != code) ++k;
    if (k == g->count) {
        // Not among the readings: one goes in front, the last drops off a full list.
        k = std::min<int>(g->count, kGlyphReadings - 1);
        g->codes[k] = code;
        g->resultFlags[k] = 0;
        g->distances[k] = g->distances[0];
        g->count = static_cast<int16_t>(std::max<int>(g->count, k + 1));
        std::rotate(g->distances, g->distances + k, g->distances + k + 1);
    }
    // The distances keep their order: the reading put first takes the first one.
    std::rotate(g->codes, g->codes + k, g->codes + k + 1);
    std::rotate(g->resultFlags, g->resultFlags + k, g->resultFlags + k + 1);
}

// Bold and condensed receipt faces fill a D's bowl so far that the prototypes
// put O first; only a D has a straight stem with square corners on the left
// beside a round right side. The round readings stay behind the D: turning
// them all, as for the Q, lost more words than it won.
bool ReadSquareLeftRoundAsD(GlyphCandidate* g, bool xHeight) {
    if (g->count <= 0 || xHeight) return false;
    const uint16_t first = g->codes[0];
    if ((first != 'O' && first != '0' && first != 'o') || HasSquareLeftSide(g) != 1) return false;
    PutInFront(g, 'D');
    return true;
}

// No training face has every Q's tail, so a Q can read nearest to O; the tail
// settles it, as the marks settle the vowels above.
bool ReadTailedRoundAsQ(GlyphCandidate* g, bool xHeight) {
    if (g->count <= 0 || xHeight || g->distances[0] >= kTailMaxDistance) return false;
    const uint16_t first = g->codes[0];
    if ((first != 'O' && first != '0' && first != 'o') || HasLowerRightTail(g) != 1) return false;
    for (int i = 0; i < g->count; ++i)
        if (g->codes[i] == 'O' || g->codes[i] == '0' || g->codes[i] == 'o') g->codes[i] = 'Q';
    return true;
}

int16_t ClassifyLatinGlyph(GlyphCandidate* g, LatinState* s, int usePosition, int fullHeight) {
    g->score = kNoScore;
    const int n = RunGlyphClassifier(g, s, usePosition, fullHeight);
    if (n <= 0 || g->count == 0) return kNoScore;
    const uint8_t* Gt = s->tables.shapeGroup;
    const int count = g->count;
    const int d0 = g->distances[0];
    int score;
    if (s->rereadFlag) {
        g->score = static_cast<int16_t>(d0 / 2);
        return g->score;
    }
    int g0 = d0;
    if (count == 1) {
        score = d0;
    } else {
        // Group changes for the agreement only.
        uint8_t group[kGlyphReadings] = {};
        int withBar = 0;
        bool c0Bar = false;
        for (int i = 0; i < count; ++i) {
            group[i] = Gt[g->codes[i] & 0xFF];
            if (g->resultFlags[i] & kPropBar) {
                ++withBar;
                c0Bar |= g->codes[i] == g->codes[0];
            }
        }
        if ((withBar > count / 2 && c0Bar) || s->secondPassFlag)
            for (int i = 0; i < count; ++i) {
                if (g->codes[i] == 'k') group[i] = Gt[static_cast<uint8_t>('h')];
                if (g->codes[i] == 'n' || g->codes[i] == '"')
                    group[i] = Gt[static_cast<uint8_t>('u')];
                if (g->codes[i] == 'j') group[i] = Gt[static_cast<uint8_t>('i')];
            }
        if (IsClassCode(g->codes[0]))
            for (int i = 0; i < count; ++i)
                if (g->codes[i] == 'd') group[i] = Gt[0];
        int ref = g->distances[1];
        // Only an agreeing group earns a score of its own; otherwise the
        // score is the ratio alone, so a close call between groups scores
        // worse than its best distance.
        score = kNoScore;
        if (group[1] == group[0]) {
            if (count == 2) {
                score = (d0 + g->distances[1]) / 4;
                ref = g->distances[1] + 10;
            } else if (group[2] != group[0]) {
                ref = g->distances[2];
            } else {
                int i = 3;
                while (i < count && group[i] == group[0]) ++i;
                if (i < std::min(count, 6)) {
                    if (s->tables.smallMarkKind[g->codes[0] & 0xFF] != 0) g0 = d0 / 2;
                    ref = g->distances[i];
                } else {
                    if (!(g->codes[0] == 'w' && d0 >= 300)) g0 = d0 / 2;
                    score = (g0 + g->distances[1] + g->distances[2]) / 6;
                    ref = i < count ? g->distances[i] : g->distances[count - 1] + 10;
                }
            }
        }
        ref = std::clamp(ref, kRefMin, kRefMax);
        // 64-bit: the square of a poor distance passes 32 bits.
        const int64_t ratio = 100LL * d0 * d0 / (static_cast<int64_t>(ref) * ref);
        score = static_cast<int>(std::min<int64_t>(score, ratio));
    }
    if (g0 > 100 && g->codes[0] == 'm' && !(count > 1 && g->codes[1] == 'M'))
        score += (g0 - 100) / 2;
    if (g0 > 300)
        score = std::max(score, 150);
    else if (g0 > 150)
        score += (g0 - 150) / 2;
    if (Gt[g->codes[0] & 0xFF] == 'l' && (g->resultFlags[0] & kPropBar) &&
        HasNoUprightColumn(g) == 0)
        g->resultFlags[0] = static_cast<int16_t>(g->resultFlags[0] & ~kPropBar);
    if (g->codes[0] == 'n' && score > 40 && !(g->resultFlags[0] & kPropBar) &&
        HasLowerLeftStem(g) == 0)
        score = 200;
    g->score = static_cast<int16_t>(std::min(score, 32767));
    return g->score;
}

bool IsDiaeresis(int code) {
    switch (code) {
        case 196:
        case 203:
        case 207:
        case 214:
        case 220:
        case 228:
        case 235:
        case 239:
        case 246:
        case 252:
        case 255:
            return true;
        default:
            return false;
    }
}

}  // namespace glyphcore
