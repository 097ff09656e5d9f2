// Glyph classification with shape verification. The classifier's raw
// candidates (cached per line) go through a fixed chain: narrow shortcuts,
// aspect rules (':' against '=', dots against dashes), position rules against
// the word's ink rows or the line's reference lines, a rescue of dropped
// candidates interchangeable with a kept one, and bitmap shape tests for
// l/1/I and the marks over vowels. The score weighs the best distance against
// the distance of the first candidate of another shape group.
#include "glyphcore_latin/glyphs/glyph_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/glyphs/shape_tests.h"
#include "latin_shared.h"
#include "reading_access.h"

namespace glyphcore {
namespace {

constexpr int kMaxPackedBytes = 16000;
// ExtentClass values: 2 for every code, + 1 reaching the ascender, + 4 below the base.
constexpr uint8_t kExtentAscends = 0x01;
constexpr uint8_t kExtentDescends = 0x04;
constexpr int kRefMin = 50;
constexpr int kRefMax = 300;
// The score of agreeing readings: a pair scores a quarter of its two
// distances, a longer run a sixth of its first three; a group with nothing
// behind it is compared with a distance this much past the last. A run
// shorter than this many readings keeps the first distance whole, and so does
// a 'w' this far off.
constexpr int kPairScoreDiv = 4, kRunScoreDiv = 6, kNextGroupStep = 10, kShortRun = 6;
constexpr int kPoorW = 300;
constexpr int kRatioScale = 100;  // the score when the first distance equals the reference
// Past these first distances the score grows by half the excess, an 'm'
// (which reads anything wide) from the lower; past the last it is at
// least the poor score.
constexpr int kPoorM = 100, kPoor = 150, kVeryPoor = 300, kPoorScore = 150;
// An 'n' reading scored above this whose left stem does not reach the
// base is taken for a piece of wider ink.
constexpr int kUnsureN = 40, kStemlessNScore = 200;
constexpr int kMaxScore = 32767;  // the score is 16 bits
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
    constexpr uint16_t kDisputed = kGlyphAdapted | kGlyphAdaptedBeforeOther;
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
    const WordBinding& b = s->word.binding;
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
    const WordBinding& b = s->word.binding;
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
    // Joined over at most three quarters of the glyph's rows.
    constexpr int kJoinedNum = 3, kJoinedDen = 4;
    int joined = 0;
    for (int y = top; y < top + H; ++y)
        joined += b.image8[static_cast<size_t>(y) * b.stride + column] != 0;
    return kJoinedDen * joined <= kJoinedNum * H;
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
    // Divisors of the x height: the stem rows start a third below the x line
    // and end a quarter above the base; the bar rows reach an eighth above
    // the x line and a quarter below it.
    constexpr int kStemTopDiv = 3, kStemBottomDiv = 4, kBarAboveDiv = 8, kBarBelowDiv = 4;
    const int stemFrom = std::max(0, xRow + xh / kStemTopDiv),
              stemTo = std::min(H - 1, baseRow - xh / kStemBottomDiv);
    if (stemTo < stemFrom) return true;
    int widths[kMaxStemRows];
    int k = 0;
    for (int y = stemFrom; y <= stemTo && k < kMaxStemRows; ++y) widths[k++] = span(y);
    const int stem = Median({widths, static_cast<size_t>(k)});
    int excess = 0;
    for (int y = std::max(0, xRow - xh / kBarAboveDiv);
         y <= std::min(H - 1, xRow + xh / kBarBelowDiv); ++y) {
        const int width = span(y);
        if (width >= stem + 2) excess += width - stem;
    }
    return excess >= kCrossbarExcess;
}

// The extent rules pass '<' and '>' at x height and at digit height alike,
// yet both sit on the base line: ink well below it (the stem of a 'y' whose
// arm broke off) is neither.
void DropAnglesBelowBase(Work* w, int n, int B, int L, int X) {
    constexpr int kBelowBaseDiv = 4;  // ink past this part of the x height below the base
    if (X == kUnknownLine || kBelowBaseDiv * (B - L) <= L - X + 1) return;
    for (int i = 0; i < n; ++i)
        if (w->codes[i] == '<' || w->codes[i] == '>') w->kept[i] = false;
}

}  // namespace

int CodesInterchangeable(uint16_t a, uint16_t b, const LatinState* s) {
    constexpr int kCaseOffset = 'a' - 'A';
    // The end of the code page's tables.
    constexpr int kCodes = 256;
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (lo == '0' && (hi == 'O' || hi == 'o')) return 1;
    if (std::strchr("CKOPSUVWXZ", lo) != nullptr && lo != 0 && hi == lo + kCaseOffset) return 1;
    const uint8_t* G = s->engine.tables.shapeGroup;
    const bool special = CarriesTopMark(lo) || CarriesTopMark(hi);
    return special && lo < kCodes && hi < kCodes && G[lo] == G[hi] ? 1 : 0;
}

namespace {

// A glyph's readings as the rule chain sees them, with its place against the
// word's reference lines.
struct GlyphRuleCtx {
    GlyphCandidate* g;
    LatinState* s;
    const CharTables& t;
    Work& w;
    uint16_t* c;
    uint16_t* d;
    int n, W, H, band;
    int T, B, h;  // ink rows on the line's scale; h = B - T
    int A, X, L, D, lineFlags;

    int Group(int code) const { return t.shapeGroup[code & 0xFF]; }
    int Mark(int code) const { return t.smallMarkKind[code & 0xFF]; }
    bool Lang(int language) const { return s->engine.loadedLanguages[language] != 0; }
    template <class Fn>
    void Each(Fn fn) const {
        for (int i = 0; i < n; ++i) fn(i);
    }
};

// Beyond this first distance a reading is unsure enough for the reference
// lines to judge it.
constexpr int kLineCheckDistance = 30;
// Dots and dashes: a dash is at least this wide and 1.2 times wider than tall.
constexpr int kDashMinWidth = 7;
// Lines of more than this band height drop dots and dashes a third as tall.
constexpr int kBandForMarkHeight = 26;
constexpr int kMarkBandShareDiv = 3;
// A dash is this many times wider than tall; below this ratio a dash
// reading is a dot.
constexpr double kDashAspect = 1.2, kDotAspect = 1.1;
// A tilde reading under this part of the band height is a point.
constexpr int kTildeBandShareDiv = 4;
// Narrower than this, a glyph has no room for a vowel with two dots or a ring.
constexpr int kMinMarkedVowelWidth = 7;

// Widest stems the thin-stem shortcut reads: with a mark taken in, and alone.
constexpr int kThinMarkedStemWidth = 4;
constexpr int kThinStemWidth = 3;
// The distance given to a thin stem read as 'i' with its mark.
constexpr int kThinIDistance = 10;
// A thin stem is more than this many times taller than wide.
constexpr int kThinStemAspect = 3;
// Lower than these, a mark's dash reading is a point, and so is a tilde
// reading narrow enough.
constexpr int kPointMaxHeight = 6;
constexpr int kTildePointMaxHeight = 9;

// A hair-thin stem that took in one mark is an 'i'; a thin stem alone an 'l'.
// Answers true when the glyph is settled.
bool ReadThinStems(GlyphRuleCtx& x) {
    const uint16_t c0 = x.c[0];
    if (c0 == ':' || c0 == ';' || c0 == '(' || c0 == ')' || c0 == '!') return false;
    GlyphCandidate* g = x.g;
    if (x.W <= kThinMarkedStemWidth && kThinStemAspect * x.W < x.H && g->absorbed) {
        int entries = 0;
        // The index list is read no further than the word's mark count.
        const int bound = x.s->word.marks != nullptr ? x.s->word.marks->count : 0;
        if (g->markIndexes != nullptr)
            while (entries < bound && g->markIndexes[entries] >= 0) ++entries;
        if (g->markIndexes != nullptr && entries == 1) {
            g->codes[0] = g->codes[1] = 'i';
            g->distances[0] = kThinIDistance;
            g->distances[1] = x.d[1];
            g->resultFlags[0] = g->resultFlags[1] = 0;
            g->count = 2;
            return true;
        }
    } else if (x.W <= kThinStemWidth && kThinStemAspect * x.W < x.H && !g->absorbed) {
        x.c[0] = 'l';
    }
    return false;
}

void ColonOrEqualsByAspect(GlyphRuleCtx& x) {
    constexpr int kColonAspect = 3;  // glyph height over width beyond which '=' is ':'
    uint16_t* c = x.c;
    if (x.W > x.H)
        x.Each([&](int i) {
            if (c[i] == ':') c[i] = '=';
        });
    else if (kColonAspect * x.W < x.H)
        x.Each([&](int i) {
            if (c[i] == '=') c[i] = ':';
        });
}

// A 't' or an 'f' has a bar across, a cross arms as wide as it is tall: a
// bar three times taller than wide is none, however its blurred kinks read,
// and a tall 'x' left among a bar's readings becomes a capital.
void DropCrossedLettersOnBars(GlyphRuleCtx& x) {
    // Glyph height over width beyond which no bar crosses, nor arms cross;
    // and the narrowest width a crossbar shows in.
    constexpr int kNoCrossbarAspect = 5, kNoCrossAspect = 3, kMinCrossbarWidth = 4;
    uint16_t* c = x.c;
    if (x.H > kNoCrossbarAspect * x.W || x.W < kMinCrossbarWidth)
        x.Each([&](int i) {
            if (c[i] == 't' || c[i] == 'f') x.w.kept[i] = false;
        });
    if (x.H > kNoCrossAspect * x.W)
        x.Each([&](int i) {
            if (c[i] == 'x' || c[i] == 'X') x.w.kept[i] = false;
        });
}

// A tall bar read as a mark or a stem keeps no mark reading; a short wide one
// read as a stem is a mark.
void BarsAgainstMarks(GlyphRuleCtx& x) {
    // A tall bar: wider than this and more than this many times taller than
    // wide; a mark: under a third of the word's height and under one and a
    // half times its width tall.
    constexpr int kTallBarMinWidth = 3, kTallBarAspect = 3, kMarkWordShareDiv = 3;
    constexpr int kMarkAspectNum = 3, kMarkAspectDen = 2;
    uint16_t* c = x.c;
    const int wordH = x.s->word.inkBounds[1] - x.s->word.inkBounds[0] + 1;
    const int g0 = x.Group(c[0]);
    if (x.W > kTallBarMinWidth && x.H > kTallBarAspect * x.W && (g0 == '.' || g0 == 'l')) {
        // A bar standing free and more than half as tall as its word is a
        // stem however near the marks lie: the normalised map keeps no
        // aspect, so a dash or a quote fills it as an 'l' does, and dropping
        // them left the bar no reading. A stroke cut out of wider ink (the
        // stem of a 'b') keeps none, so that the search does not cut there.
        const bool stem = g0 == '.' && 2 * x.H > wordH && StandsFree(x.s, x.g, x.H);
        x.Each([&](int i) {
            if (stem && x.Group(c[i]) == '.')
                c[i] = 'l';
            else if ((x.Group(c[i]) == '.' && c[i] != '\'' && c[i] != ',') || c[i] == '~')
                x.w.kept[i] = false;
        });
        return;
    }
    if (g0 == 'l' && kMarkWordShareDiv * x.H < wordH && kMarkAspectDen * x.H < kMarkAspectNum * x.W)
        x.Each([&](int i) {
            if (x.Group(c[i]) == 'l') c[i] = '.';
        });
}

void DotsAgainstDashes(GlyphRuleCtx& x) {
    uint16_t* c = x.c;
    const GlyphCandidate* g = x.g;
    const int W = x.W, H = x.H;
    const bool spreadPoint =
        reading::SpreadPoint(g->top + g->firstInkRow, g->top + g->lastInkRow, W,
                             x.s->word.inkBounds[0], x.s->word.inkBounds[1]) &&
        ClearOnLeft(x.s, g, H);
    if (W >= kDashMinWidth && W > kDashAspect * H && x.Group(c[0]) == '.' && !spreadPoint)
        x.Each([&](int i) {
            if (x.Group(c[i]) == '.' && c[i] != '-' && c[i] != '_') c[i] = '-';
        });
    else if (x.Group(c[0]) == '.' && (W < kDashMinWidth || W < kDotAspect * H))
        x.Each([&](int i) {
            if (c[i] == '-' || c[i] == '_') c[i] = '.';
        });
    else if (2 * W < H)
        x.Each([&](int i) {
            if (x.Group(c[i]) == 'z' && (x.w.props[i] & kGlyphBar)) x.w.kept[i] = false;
        });
    if (H < kPointMaxHeight && x.Mark(c[0]) != 0 && 2 * H >= W)
        x.Each([&](int i) {
            if (c[i] == '-' || c[i] == '_') c[i] = '.';
        });
    else if ((H < kTildePointMaxHeight || kTildeBandShareDiv * H < x.band) && c[0] == '~' &&
             W < H + 2)
        x.Each([&](int i) {
            if (c[i] == '~') c[i] = '.';
        });
    if (kMarkBandShareDiv * H > x.band && x.band > kBandForMarkHeight)
        x.Each([&](int i) {
            if (c[i] == '-' || c[i] == '_' || c[i] == '.') x.w.kept[i] = false;
        });
}

// Narrow-glyph and look-alike readings no shape could take.
void DropImpossibleLookAlikes(GlyphRuleCtx& x) {
    uint16_t* c = x.c;
    if (x.W < kMinMarkedVowelWidth)
        x.Each([&](int i) {
            if (c[i] == kAuml || c[i] == kAring || c[i] == kOuml) x.w.kept[i] = false;
        });
    if (c[0] == 'W' || c[0] == 'w')
        x.Each([&](int i) {
            if (c[i] == 'V' || c[i] == 'v') x.w.kept[i] = false;
        });
    constexpr int kNarrowLDiv = 3;  // an 'L' narrower than a third of its height is an 'l'
    if (x.W < (x.H + 2) / kNarrowLDiv && !(x.w.props[0] & kGlyphBar))
        x.Each([&](int i) {
            if (c[i] == 'L') c[i] = 'l';
        });
    x.Each([&](int i) {
        if (c[i] == '`') c[i] = '\'';
    });
}

// Without the reference lines, a glyph taller than half its word is no mark
// and one taller than a third no point.
void MarksByWordHeight(GlyphRuleCtx& x) {
    constexpr int kPointWordShareDiv = 3;
    const int S = x.s->word.inkBounds[1] - x.s->word.inkBounds[0];
    if (x.h > S / 2)
        x.Each([&](int i) {
            if (x.Mark(x.c[i]) != 0) x.w.kept[i] = false;
        });
    else if (x.h > S / kPointWordShareDiv)
        x.Each([&](int i) {
            if (x.c[i] == '.') x.w.kept[i] = false;
        });
}

// Where the glyph's height falls against the reference lines.
struct ZoneVerdict {
    int xh = 0;          // x height, both lines counted
    int deep = 0;        // ink rows beyond the x height
    int tall = 1;        // reaches the ascender or descender rather than the x line
    int sure = 0;        // the height is clearly one of the two
    int ascends = 1;     // reaches near the ascender line
    bool small = false;  // well short of the x height
};

// Divisors of the x height: ink rows past the x height up to an eighth of it
// are an x-height glyph's, more than a fifth a tall one's; a glyph within a
// sixth of the ascender line reaches it.
constexpr int kXHeightSlackDiv = 8, kSurelyTallDiv = 5, kAscenderSlackDiv = 6;

ZoneVerdict JudgeZone(const GlyphRuleCtx& x) {
    // A glyph short of the ascender line by a third of the ascender's rise
    // over the x line does not ascend; one under three quarters of the x
    // height, or a third of the ascender height, is small.
    constexpr int kNoAscentDiv = 3;
    constexpr int kSmallXNum = 3, kSmallXDen = 4, kSmallAscenderDiv = 3;
    const int A = x.A, X = x.X, L = x.L, D = x.D, h = x.h;
    ZoneVerdict z;
    z.xh = L - X + 1;
    z.deep = h - (L - X);
    if (z.deep <= z.xh / kXHeightSlackDiv) {
        z.tall = 0;
        z.sure = 1;
    } else {
        if (((x.lineFlags & 0x01) && h - (L - A) <= z.xh / kAscenderSlackDiv) ||
            z.deep > z.xh / kSurelyTallDiv)
            z.sure = 1;
        if (A != kUnknownLine) {
            const int dX = std::abs(z.deep), dA = std::abs(h - (L - A));
            if (dX < dA) z.tall = 0;
            if (X != kUnknownLine && x.c[0] == 't' && z.deep < (X - A + 2) / 2)
                z.sure = 0;
            else if (std::abs(dX - dA) >= 2)
                z.sure = 1;
            if ((L - A) - h > (X - A) / kNoAscentDiv) z.ascends = 0;
        }
        if (z.tall == 1 && D != kUnknownLine) {
            const int dD = std::abs(h - (D - X));
            if (x.c[0] != 'i' && std::abs(z.deep) < dD) z.tall = 0;
            z.sure = std::abs(std::abs(z.deep) - dD) >= 2 ? 1 : 0;
        }
    }
    z.small = (X != kUnknownLine && kSmallXDen * (h + 1) < kSmallXNum * (L - X + 1)) ||
              (A != kUnknownLine && kSmallAscenderDiv * (h + 1) < L - A + 1);
    return z;
}

// A mark well short of the x height: a quote or a comma by the side it sits
// on, any other mark dropped on the wrong side.
void PlaceSmallMark(GlyphRuleCtx& x, int i) {
    uint16_t* c = x.c;
    const uint16_t ci = c[i];
    const int T = x.T, B = x.B, X = x.X, L = x.L;
    if ((x.Mark(ci) == 1 && T < X) || (x.Mark(ci) == 2 && B >= L)) {
        if (ci == ',')
            c[i] = '\'';
        else if (ci == '\'')
            c[i] = ',';
        else if (ci == '"' && (x.Lang(kGerman) || x.Lang(kDutch)))
            c[i] = kLowQuotes;
        else
            x.w.kept[i] = false;
    } else if (ci == ',' && L - B > T - X) {
        c[i] = '\'';
    } else if (ci == '\'' && L - B < T - X) {
        c[i] = ',';
    }
}

// A reading whose height the zone verdict tells apart: a tall glyph is no
// x-height letter nor mark, a short one no tall letter.
void ReadingMatchesSureZone(GlyphRuleCtx& x, const ZoneVerdict& z, int i) {
    const CharTables& t = x.t;
    uint16_t* c = x.c;
    const uint16_t ci = c[i];
    const int A = x.A, L = x.L, h = x.h;
    if (t.spansAll[ci & 0xFF] && z.tall == 0) x.w.kept[i] = false;
    if (z.tall == 1) {
        if ((t.smallOnly[ci & 0xFF] && !t.hasTopMark[ci & 0xFF]) || x.Mark(ci) != 0)
            x.w.kept[i] = false;
        // The operators sit on the maths axis, inside the digits'
        // height: a glyph up to the ascender line is none (a
        // scanned 'f' reads '+').
        if (ci == '+' || ci == '=' || ci == kDivisionSign) x.w.kept[i] = false;
        if (ci == 'u' && z.ascends == 1 && !x.Lang(kGerman) && !x.Lang(kPortuguese) &&
            !x.Lang(kSpanish) && !x.Lang(kDutch))
            x.w.kept[i] = false;
        // Taller than five quarters of the ascender height: no room for the dots.
        constexpr int kAumlCapNum = 5, kAumlCapDen = 4;
        if (ci == kAumlCap && x.Lang(kGerman) && A != kUnknownLine &&
            kAumlCapDen * (L - A) < kAumlCapNum * h)
            x.w.kept[i] = false;
    } else {
        const uint8_t ec = t.extentClass[ci & 0xFF];
        if ((ec & kExtentAscends || ec & kExtentDescends) && ci != 't' && ci != 'i' && ci != '<' &&
            ci != '>' && !IsClassCode(ci) &&
            !((x.lineFlags & 0x10) && ci >= 'A' && ci <= 'Z' && !(ec & kExtentDescends))) {
            if (t.caseAlike[ci & 0xFF] == 0)
                x.w.kept[i] = false;
            else if (t.smallForm[ci & 0xFF] != 0)
                c[i] = t.smallForm[ci & 0xFF];
        }
    }
    if (c[i] == 't' && h <= L - x.X) x.w.kept[i] = false;
    constexpr int kIDotRiseDiv = 6;  // an 'i' rises past the x height by a sixth of it, at least
    if (c[i] == 'i' && z.deep <= z.xh / kIDotRiseDiv) x.w.kept[i] = false;
}

void ReadingMatchesZone(GlyphRuleCtx& x, const ZoneVerdict& z, int i) {
    const uint16_t ci = x.c[i];
    if (ci == 'g' || ci == 'y' || ci == '&' || ci == '#' || ci == '@' || ci == ';') return;
    if (x.Mark(ci) != 0 && z.small) {
        PlaceSmallMark(x, i);
        return;
    }
    // An '=' at least two thirds as wide as tall; a mark over three quarters
    // of the x height is none.
    constexpr int kEqualsAspectNum = 2, kEqualsAspectDen = 3;
    constexpr int kMarkXNum = 3, kMarkXDen = 4;
    const int B = x.B, T = x.T, X = x.X, L = x.L;
    if (x.Mark(ci) == 0 && z.small &&
        !(ci == '<' || ci == '>' ||
          (ci == '=' && kEqualsAspectDen * x.W >= kEqualsAspectNum * x.H)))
        x.w.kept[i] = false;
    if ((x.Mark(ci) != 0 || ci == '~') && z.tall) x.w.kept[i] = false;
    // An asterisk sits high and may be tall; one down to the base line
    // (the leg of an 'n' cut off) is none.
    if ((x.Mark(ci) != 0 || ci == '~') && (ci != '*' || B >= L) && !z.small) {
        if (ci == ',' || ci == '\'') {
            if (kMarkXDen * (std::min(B, L) - std::max(T, X)) > kMarkXNum * (L - X))
                x.w.kept[i] = false;
        } else if (kMarkXDen * x.h > kMarkXNum * (L - X)) {
            x.w.kept[i] = false;
        }
    }
    if (z.sure) ReadingMatchesSureZone(x, z, i);
}

// A glyph of full line height keeps only readings that span the line; a
// stem-like one no bracket.
void TallGlyphReadings(GlyphRuleCtx& x) {
    const CharTables& t = x.t;
    uint16_t* c = x.c;
    // A glyph spans the line when it covers seven eighths of the ascender to
    // descender height, reaches a sixth of the x height below the base, five
    // sixths of the ascender and of the descender height and five quarters of
    // the x height; it reaches well past both x-height lines by a fifth of it.
    constexpr int kSpanLineNum = 7, kSpanLineDen = 8, kBelowBaseDiv = 6;
    constexpr int kSpanPartNum = 5, kSpanPartDen = 6, kSpanXNum = 5, kSpanXDen = 4;
    constexpr int kPastXDiv = 5;
    const int A = x.A, X = x.X, L = x.L, D = x.D, T = x.T, B = x.B, h = x.h;
    bool lLike = false;
    for (int i = 0; i < x.n && x.d[i] <= 2 * x.d[0]; ++i)
        lLike |= x.Group(c[i]) == 'l' || x.Group(c[i]) == 'i';
    const bool spans = (A == kUnknownLine || D == kUnknownLine ||
                        kSpanLineDen * (h + 1) > kSpanLineNum * (D - A + 1)) &&
                       (X == kUnknownLine || kBelowBaseDiv * std::abs(B - L + 1) >= L - X + 1) &&
                       (A == kUnknownLine || kSpanPartDen * (h + 1) > kSpanPartNum * (L - A + 1)) &&
                       (D == kUnknownLine || kSpanPartDen * (h + 1) > kSpanPartNum * (D - X + 1)) &&
                       kSpanXDen * (h + 1) >= kSpanXNum * (L - X + 1);
    if (spans) {
        x.Each([&](int i) {
            if (x.Group(c[i]) == 'w') x.w.kept[i] = false;
        });
        if (X - T > (L - X + 1) / kPastXDiv && B - L > (L - X + 1) / kPastXDiv)
            x.Each([&](int i) {
                const uint16_t ci = c[i];
                const bool keep = t.isPunctuation[ci & 0xFF] || t.spansAll[ci & 0xFF] ||
                                  IsLigatureCode(ci) || ci >= kFirstAccented || IsClassCode(ci) ||
                                  ci == 'f' || ci == 'J' || ci == 'Q' || ci == 'g' ||
                                  (ci == 'p' && (x.w.props[i] & kGlyphBar));
                if (!keep) x.w.kept[i] = false;
            });
    } else if (lLike) {
        x.Each([&](int i) {
            if (c[i] == 'j')
                c[i] = 'i';
            else if (t.spansAll[c[i] & 0xFF])
                x.w.kept[i] = false;
        });
    } else if (A != kUnknownLine && T > A + 2 && std::abs(B - L) <= 2) {
        DropBracketsOnBase(t, x.n, &x.w, [&](int c) { return c == 't' || t.smallOnly[c & 0xFF]; });
    } else if (A != kUnknownLine && std::abs(B - L) <= 2) {
        DropBracketsOnBase(t, x.n, &x.w, [&](int c) { return t.tallOnly[c & 0xFF] != 0; });
    }
    if (!x.g->absorbed && StandsFree(x.s, x.g, x.H)) TallLetterLeadsMarklessI(t, x.n, &x.w);
}

void ZonesByReferenceLines(GlyphRuleCtx& x) {
    const ZoneVerdict z = JudgeZone(x);
    for (int i = 0; i < x.n; ++i) ReadingMatchesZone(x, z, i);
    DropAnglesBelowBase(&x.w, x.n, x.B, x.L, x.X);
    if (x.c[0] == 'u')
        for (int i = 1; i < x.n; ++i)
            if (x.c[i] == kUuml) x.c[i] = 'u';
    if (z.tall == 1) TallGlyphReadings(x);
}

// The reference lines judge a vowel with a diaeresis or ring and, where the
// position counts, a poor reading, a stem or a punctuation mark; any other
// glyph only the word's ink height.
void PositionRules(GlyphRuleCtx& x, int usePosition) {
    const uint16_t c0 = x.c[0];
    const bool byLines = c0 == kAuml || c0 == kAring || c0 == kOuml ||
                         (usePosition == 1 && (x.d[0] > kLineCheckDistance || x.Group(c0) == 'l' ||
                                               x.t.isPunctuation[c0 & 0xFF]));
    if (!byLines)
        MarksByWordHeight(x);
    else if (x.L > 0)
        ZonesByReferenceLines(x);
}

// A 't' and a bar 'l' can lie nearly as near in a blurred scan, and in
// a sans face a 't' reaches almost to the ascender line, so neither the
// distances nor the reference lines part them; the crossbar does. It is
// a shape test that takes only the x line from the lines, so it holds
// also where the position rules are left out: a forced glyph read again
// alone would otherwise get back the 't' its lines refused.
void CrossbarPartsTFromBar(GlyphRuleCtx& x) {
    uint16_t* c = x.c;
    const GlyphCandidate* g = x.g;
    int lead = 0;
    while (lead < x.n && !x.w.kept[lead]) ++lead;
    if (!(x.L > 0 && x.X > 0 && x.T < x.X && lead < x.n && (c[lead] == 't' || c[lead] == 'f')))
        return;
    bool bar = false;
    x.Each([&](int i) {
        if (x.w.kept[i] && x.Group(c[i]) == 'l') bar = true;
    });
    // Nor is a bar with no gap under a dot an 'i'.
    bool solid = true;
    for (int y = 0; y < x.H && solid; ++y) {
        const uint8_t* row = g->bitmap + static_cast<size_t>(g->firstInkRow + y) * g->stride;
        solid = std::any_of(row, row + x.W, [](uint8_t v) { return v != 0; });
    }
    if (bar && !HasCrossbar(g, x.H, x.X - x.T, x.L - x.X + 1, x.L - x.T))
        x.Each([&](int i) {
            if (c[i] == 't' || c[i] == 'f' || (c[i] == 'i' && solid)) x.w.kept[i] = false;
        });
}

// A quote sits in the word's upper half, a comma in its lower.
void CommaOrQuoteByWordPosition(GlyphRuleCtx& x) {
    uint16_t* c = x.c;
    const int S = x.s->word.inkBounds[1] - x.s->word.inkBounds[0];
    const int top = x.g->top - x.s->word.inkBounds[0] + x.g->firstInkRow;
    const int span = x.g->lastInkRow - x.g->firstInkRow;
    if (span <= S / 2)
        x.Each([&](int i) {
            if ((x.Mark(c[i]) == 1 && top < (span + 1) / 2) ||
                (x.Mark(c[i]) == 2 && top >= S / 2)) {
                if (c[i] == ',')
                    c[i] = '\'';
                else if (c[i] == '\'')
                    c[i] = ',';
            }
        });
}

// A dropped bar 'l' ahead of a 'z' or 't': the distances behind it double
// their lead, so the score tells how far the survivor lies.
void StretchDistancesBehindDroppedBar(GlyphRuleCtx& x) {
    if (x.w.kept[0] || x.c[0] != 'l' || !(x.w.props[0] & kGlyphBar)) return;
    int first = -1;
    for (int i = 1; i < x.n && first < 0; ++i)
        if (x.w.kept[i]) first = i;
    if (first > 0 && (x.c[first] == 'z' || x.c[first] == 't')) {
        const int d0 = x.d[0];
        for (int i = 0; i < x.n; ++i) x.d[i] = static_cast<uint16_t>(x.d[i] + (x.d[i] - d0));
    }
}

// A dropped reading interchangeable with a kept one before it comes back as
// that one. Writes the surviving readings to the glyph; answers their count.
int KeepReadings(GlyphRuleCtx& x) {
    uint16_t* c = x.c;
    bool rescued[kGlyphReadings] = {};
    for (int i = 0; i < x.n; ++i) {
        if (x.w.kept[i]) continue;
        for (int j = 0; j < i; ++j)
            if (x.w.kept[j] && x.Group(c[i]) == x.Group(c[j]) &&
                CodesInterchangeable(c[i], c[j], x.s)) {
                c[i] = c[j];
                rescued[i] = true;
                break;
            }
    }
    GlyphCandidate* g = x.g;
    int count = 0;
    for (int i = 0; i < x.n; ++i)
        if (x.w.kept[i] || rescued[i]) {
            g->codes[count] = c[i];
            g->distances[count] = x.d[i];
            g->resultFlags[count] = static_cast<int16_t>(x.w.props[i]);
            ++count;
        }
    g->count = static_cast<int16_t>(count);
    return count;
}

// Bitmap tests of the first reading: l/1/I, a bare bar, the marks over
// vowels, then the round letters' tails and openings.
void RunShapeTests(GlyphRuleCtx& x, int count) {
    // ResolveStemLetter's and ClassifyTopAccent's answers.
    constexpr int kStemCapitalI = 1, kStemOne = 3;
    constexpr int kTopAcute = 4, kTopTilde = 5;
    constexpr uint16_t kIgraveCap = 204, kIacuteCap = 205, kIgrave = 236, kIacute = 237;
    constexpr int kFirstNonAscii = 128;
    GlyphCandidate* g = x.g;
    const uint16_t first = g->codes[0];
    auto replaceAll = [&](uint16_t from, uint16_t to) {
        for (int i = 0; i < count; ++i)
            if (g->codes[i] == from) g->codes[i] = to;
    };
    if ((first == 'l' || first == '1' || first == 'I') &&
        !(g->resultFlags[0] & (kGlyphBar | kGlyphFour))) {
        const int answer = ResolveStemLetter(g);
        if (answer == kStemCapitalI) g->codes[0] = 'I';
        if (answer == kStemOne) g->codes[0] = '1';
        if (answer != 0) return;
    }
    // Only a whole piece: a stroke cut out of wider ink is no bar of its own.
    if ((first == 'J' || first == 'i') && (x.X <= 0 || x.T < x.X) && StandsFree(x.s, g, x.H) &&
        ReadPlainBarAsL(g))
        return;
    if (first == kAring && (x.Lang(kFinnish) || x.Lang(kSwedish)) && TopMarkIsTwoDots(g) == 1)
        replaceAll(kAring, kAuml);
    if ((first == kIgrave || first == kIgraveCap || first == kIacute || first == kIacuteCap) &&
        (x.Lang(kItalian) || x.Lang(kPortuguese) || x.Lang(kSpanish)) &&
        TopMarkIsSymmetric(g) == 1) {
        for (int i = 0; i < count; ++i) {
            const uint16_t ci = g->codes[i];
            if (ci != kIgrave && ci != kIgraveCap && ci != kIacute && ci != kIacuteCap) continue;
            uint16_t to = 'i';
            for (int j = i + 1; j < count; ++j)
                if (g->codes[j] < kFirstNonAscii) {
                    to = g->codes[j];
                    break;
                }
            g->codes[i] = to;
        }
    }
    if (first == kAgrave && x.Lang(kSwedish) && TopMarkIsRing(g) == 1) replaceAll(kAgrave, kAring);
    if (first == kAcirc && x.Lang(kPortuguese) && ClassifyTopAccent(g) == kTopTilde)
        replaceAll(kAcirc, kAtilde);
    if ((first == kEcirc || first == kEuml) && x.Lang(kFrench) &&
        ClassifyTopAccent(g) == kTopAcute) {
        replaceAll(kEcirc, kEacute);
        replaceAll(kEuml, kEacute);
    }
    const bool xHeight =
        x.L > 0 && x.X != kUnknownLine && x.h - (x.L - x.X) <= (x.L - x.X + 1) / kXHeightSlackDiv;
    ReadTailedRoundAsQ(g, xHeight);
    ReadSquareLeftRoundAsD(g, xHeight);
    ReadOpenEAsC(g);
    ReadLeggedBAsH(g);
    ReadFootedUAsN(g, xHeight);
    ReadFootlessHAsB(g);
}

// The chain over the classifier's readings in `w`; answers the glyph's count.
int RunReadingRules(GlyphRuleCtx& x, int usePosition) {
    if (ReadThinStems(x)) return 2;
    for (int i = 0; i < x.n; ++i) x.w.kept[i] = true;
    ColonOrEqualsByAspect(x);
    DropCrossedLettersOnBars(x);
    BarsAgainstMarks(x);
    DotsAgainstDashes(x);
    DropImpossibleLookAlikes(x);
    PositionRules(x, usePosition);
    CrossbarPartsTFromBar(x);
    CommaOrQuoteByWordPosition(x);
    StretchDistancesBehindDroppedBar(x);
    const int count = KeepReadings(x);
    if (count == 0) {
        x.g->codes[0] = '~';
        return 0;
    }
    RunShapeTests(x, count);
    return x.g->count;
}

}  // namespace

int RunGlyphClassifier(GlyphCandidate* g, LatinState* s, int usePosition, int fullHeight) {
    g->count = 0;
    g->codes[0] = '~';
    g->codes[kGlyphReadings - 1] = 0;
    int H = FindInkRows(g);
    const int W = g->right - g->left + 1;
    // A glyph wider than twice its box height and some pixels, on a band
    // of some height under three glyph heights, is no single glyph.
    constexpr int kMinBand = 7, kBandGlyphsHigh = 3, kWideSlack = 4;
    const int band = s->word.binding.bandBottom - s->word.binding.bandTop;
    if (band > kMinBand && band < kBandGlyphsHigh * H && W > 2 * (g->bottom - g->top) + kWideSlack)
        return -1;
    if (((W + 7) / 8) * H > kMaxPackedBytes) return -1;
    if (fullHeight == 0) H -= 1;
    if (H <= 0) return -1;

    const size_t packedSize = static_cast<size_t>((W + 7) / 8) * H;
    uint8_t* buffer = nullptr;
    bool ownBuffer = false;
    if (s->word.binding.scratch != nullptr &&
        static_cast<size_t>(s->word.binding.scratchSize) >= packedSize) {
        buffer = s->word.binding.scratch;
    } else {
        ownBuffer = true;
    }
    int ink = 0;
    buffer = ConvertBitmap(kPackBytes, H, buffer, g->bitmap + g->firstInkRow * g->stride, W, &ink);
    if (buffer == nullptr) return -1;
    // The bitmap rows are `stride` wide; stride equals the box width here.

    Work w{};
    ClassResultKey key{H, W, g->left + s->word.origin[0],
                       g->firstInkRow + g->top + s->word.origin[1], ink};
    uint8_t projected[kLatinVectorBytes];
    if (LookupClassResult(key, w.codes, w.dist, w.props, projected, &w.n, s) != 0) {  // a miss
        w.n = ClassifyGlyphBitmap(s, buffer, W, H, w.codes, w.dist, w.props, projected);
        StoreClassResult(key, w.codes, w.dist, w.props, projected, w.n, s);
    }
    std::memcpy(g->feature, projected, sizeof(projected));
    const int n = std::clamp(w.n, 0, kGlyphReadings);
    DemoteDisputedTemplate(s, H, &w);
    int result = 0;
    if (n > 0) {
        const LineHypothesis& lh = s->word.lineHypothesis;
        const int T = s->word.origin[1] + g->top + g->firstInkRow;
        const int B = T + H - 1;
        GlyphRuleCtx x{.g = g,
                       .s = s,
                       .t = s->engine.tables,
                       .w = w,
                       .c = w.codes,
                       .d = w.dist,
                       .n = n,
                       .W = W,
                       .H = H,
                       .band = band,
                       .T = T,
                       .B = B,
                       .h = B - T,
                       .A = lh.ascender,
                       .X = lh.xLine,
                       .L = lh.base,
                       .D = lh.descender,
                       .lineFlags = lh.knownPairs};
        result = RunReadingRules(x, usePosition);
    }
    if (ownBuffer) std::free(buffer);
    return result;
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

// Worn print loses the hairline where a b's bowl meets its stem, and an h's
// feet run together into one bar: the prototypes then take either for the
// other. Whether the right side rounds off below settles it for a 'b'
// reading; an 'h' reading stays, for a slanted h or one cut off at its foot
// rounds off as a bowl does.
bool ReadLeggedBAsH(GlyphCandidate* g) {
    if (g->count <= 0 || g->codes[0] != 'b' || HasStraightRightLeg(g) != 1) return false;
    PutInFront(g, 'h');
    return true;
}

// Worn print loses the hairline of an n's arch, and the bare stems then lie
// nearer the 'u' templates, the more so once the page has taught them some;
// the feet still tell: serifs on both sides of both stems stand an 'n'. Only
// a glyph the reference lines show at x height: a piece of two letters or a
// capital read 'u' stands on feet as well.
bool ReadFootedUAsN(GlyphCandidate* g, bool xHeight) {
    if (g->count <= 0 || !xHeight || g->codes[0] != 'u' || HasFootedStems(g) != 1) return false;
    PutInFront(g, 'n');
    return true;
}

// The other way round from the leg: a worn b whose bowl does not close at the
// foot lies nearest an 'h'. A bowl pulling in at the foot over a stem without
// a foot settles it, when the classifier offers a 'b' at all; an h cut off at
// its foot keeps the foot of its stem, a sans h the edge of its leg.
bool ReadFootlessHAsB(GlyphCandidate* g) {
    if (g->count <= 1 || g->codes[0] != 'h') return false;
    uint16_t* end = g->codes + g->count;
    if (std::find(g->codes + 1, end, uint16_t{'b'}) == end) return false;
    if (HasBowlOnFootlessStem(g) != 1) return false;
    PutInFront(g, 'b');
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
    const uint8_t* Gt = s->engine.tables.shapeGroup;
    const int count = g->count;
    const int d0 = g->distances[0];
    int score;
    if (s->call.rereadFlag) {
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
            if (g->resultFlags[i] & kGlyphBar) {
                ++withBar;
                c0Bar |= g->codes[i] == g->codes[0];
            }
        }
        if ((withBar > count / 2 && c0Bar) || s->word.secondPassFlag)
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
                score = (d0 + g->distances[1]) / kPairScoreDiv;
                ref = g->distances[1] + kNextGroupStep;
            } else if (group[2] != group[0]) {
                ref = g->distances[2];
            } else {
                int i = 3;
                while (i < count && group[i] == group[0]) ++i;
                if (i < std::min(count, kShortRun)) {
                    if (s->engine.tables.smallMarkKind[g->codes[0] & 0xFF] != 0) g0 = d0 / 2;
                    ref = g->distances[i];
                } else {
                    if (!(g->codes[0] == 'w' && d0 >= kPoorW)) g0 = d0 / 2;
                    score = (g0 + g->distances[1] + g->distances[2]) / kRunScoreDiv;
                    ref = i < count ? g->distances[i] : g->distances[count - 1] + kNextGroupStep;
                }
            }
        }
        ref = std::clamp(ref, kRefMin, kRefMax);
        // 64-bit: the square of a poor distance passes 32 bits.
        const int64_t ratio = int64_t{kRatioScale} * d0 * d0 / (static_cast<int64_t>(ref) * ref);
        score = static_cast<int>(std::min<int64_t>(score, ratio));
    }
    if (g0 > kPoorM && g->codes[0] == 'm' && !(count > 1 && g->codes[1] == 'M'))
        score += (g0 - kPoorM) / 2;
    if (g0 > kVeryPoor)
        score = std::max(score, kPoorScore);
    else if (g0 > kPoor)
        score += (g0 - kPoor) / 2;
    if (Gt[g->codes[0] & 0xFF] == 'l' && (g->resultFlags[0] & kGlyphBar) &&
        HasNoUprightColumn(g) == 0)
        g->resultFlags[0] = static_cast<int16_t>(g->resultFlags[0] & ~kGlyphBar);
    if (g->codes[0] == 'n' && score > kUnsureN && !(g->resultFlags[0] & kGlyphBar) &&
        HasLowerLeftStem(g) == 0)
        score = kStemlessNScore;
    g->score = static_cast<int16_t>(std::min(score, kMaxScore));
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
