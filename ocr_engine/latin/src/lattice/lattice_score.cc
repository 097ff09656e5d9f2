// Lattice row scoring: turns the classifier result of every candidate that
// starts at one cut (and of its plain variant) into its lattice score, and
// marks the cuts that a candidate within the threshold reaches.
//
// Method: the best distance is weighed against the distance of the first
// reading outside the leading group of agreeing readings, so that a reading
// the alternatives agree on scores low; large distances, rejections and
// missing marks cost, a held mark and a thin full-height 'l' earn. Scores are
// worked in 64 bits and stored clamped to the usable 16-bit range.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "glyphcore_latin/lattice/lattice.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "latin_shared.h"
#include "reading_access.h"

namespace glyphcore {

namespace {

constexpr int kNoResultCode = '~';
constexpr int kNoResultScore = 1000;
constexpr int kAgreeingStep = 10;  // added to the last distance when all readings agree
constexpr int kMinDisagreement = 50;
constexpr int kMaxDisagreement = 300;
constexpr int kLargeDistance = 150;
constexpr int kMarkFavourLimit = 200;
constexpr const char* kCapitalsUnlikeSmall = "ABDEFGHKLMNPQRTY";
constexpr int kLowCapitalCost = 100;  // twice the first threshold
constexpr uint8_t kOrdinaryCase = 16;
constexpr int kAsciiEnd = 128;
// Agreeing readings: two score half the mean of their distances, three a
// quarter of it.
constexpr int kTwoAgreeingDivisor = 4;
constexpr int kThreeAgreeingDivisor = 12;
constexpr int kRatioScale = 100;  // (best / first disagreeing distance)^2 in hundredths
// A held mark takes off half the score of a letter narrower than half its
// ink height, a quarter of a wider one.
constexpr int kWideMarkQuarters = 3;
// A full-height 'l': nine tenths of the ascender-to-base height at least,
// narrower than a quarter of its ink, and no split cut beside it that runs
// over an eighth of the ink or ends above its bottom quarter.
constexpr int kFullHeightTenths = 9;
constexpr int kThinWidthShare = 4;
constexpr int kCutSpanShare = 8;
constexpr int kFootShare = 4;

int MidInkRow(const GlyphCandidate* c) { return (c->firstInkRow + c->lastInkRow) / 2; }

// Temporary group changes for one candidate's scoring.
class GroupChanges {
public:
    GroupChanges(LatinState* s, bool flagged, bool classCode) : g_(s->engine.tables.shapeGroup) {
        if (flagged) {
            G('k') = G('h');
            G('"') = G('u');
            G('n') = G('u');
            G('j') = G('i');
        }
        if (classCode) G('d') = g_[0];
    }
    ~GroupChanges() {
        G('k') = 'x';
        G('"') = '"';
        G('n') = 'n';
        G('j') = 'j';
        G('d') = 'd';
    }
    GroupChanges(const GroupChanges&) = delete;
    GroupChanges& operator=(const GroupChanges&) = delete;

private:
    uint8_t& G(char c) { return g_[static_cast<uint8_t>(c)]; }
    uint8_t* g_;
};

// Whether the ink of C's two halves at some inner cut lies in separate bands
// with the upper one above C's middle: a letter with its mark in a piece of
// its own.
bool MarkInSeparatePiece(const GlyphLattice* L, int g, int j, const GlyphCandidate* c) {
    for (int k = g + 1; k < j; ++k) {
        const GlyphCandidate* a = L->candidates[g][k];
        const GlyphCandidate* b = L->candidates[k][j];
        if (a == nullptr || b == nullptr) continue;
        const int lowerBottom = MinInt(a->lastInkRow, b->lastInkRow);
        const int upperTop = MaxInt(a->firstInkRow, b->firstInkRow);
        if (lowerBottom < upperTop && lowerBottom < MidInkRow(c)) return true;
    }
    return false;
}

bool ThinFullHeightL(const GlyphCandidate* word, int g, int j, const GlyphCandidate* c,
                     const LatinState* s) {
    const LineHypothesis& h = s->word.lineHypothesis;
    if (h.ascender == kLatticeNone || h.base == kLatticeNone) return false;
    const int ink = reading::InkH(c);
    if (10 * ink < kFullHeightTenths * (h.base - h.ascender + 1)) return false;
    if (kThinWidthShare * reading::Wd(c) < ink) return true;
    for (int cut : {g, j}) {
        if (!IsLatticeSplitCut(word, cut)) continue;
        const SplitPath* p = PathAt(word->splitPaths, cut);
        const int roundedInk = ink + kCutSpanShare - 1;
        if (p->bottomRow - p->topRow >= roundedInk / kCutSpanShare) return false;
        if (c->lastInkRow - p->bottomRow > roundedInk / kFootShare) return false;
    }
    return true;
}

int64_t ScoreCandidate(const GlyphLattice* L, const GlyphCandidate* word, int g, int j,
                       bool variant, GlyphCandidate* c, LatinState* s) {
    const int reading = c->codes[0] & 0xFF;
    int flagged = 0;
    for (int i = 0; i < c->count; ++i) flagged += c->resultFlags[i] & kGlyphBar;
    const bool flagCase = flagged > c->count / 2;
    GroupChanges changes(s, flagCase, IsClassCode(reading));
    const uint8_t* group = s->engine.tables.shapeGroup;

    const bool onePiece = j == g + 1 || IsLatticeSplitCut(word, g);
    int64_t v = c->score;
    const bool rejected = c->score == kNoReading;
    if (rejected) v = reading;

    int agree = 0;
    while (agree < c->count) {
        const int code = c->codes[agree] & 0xFF;
        const bool same =
            group[code] == group[reading] || (flagCase && code == 'a' && group[reading] == 'u');
        if (!same) break;
        ++agree;
    }
    int64_t G = agree < c->count ? c->distances[agree]
                                 : static_cast<int64_t>(c->distances[c->count - 1]) + kAgreeingStep;
    G = G < kMinDisagreement ? kMinDisagreement : (G > kMaxDisagreement ? kMaxDisagreement : G);
    const int64_t f = c->distances[0];
    int64_t h = f;
    if (agree == 2) h = (f + c->distances[1]) / kTwoAgreeingDivisor;
    if (agree >= 3) h = (f + c->distances[1] + c->distances[2]) / kThreeAgreeingDivisor;

    int64_t m = f * f * kRatioScale / (G * G) + h;
    if (m < v / 2) m = v / 2;
    if (m < v) v = m;
    if (f > kLargeDistance) v += (f - kLargeDistance) / 2;
    if ((reading >= kFirstAccented || IsClassCode(reading) || (flagCase && onePiece)) && h < v)
        v = h;

    if (s->engine.tables.hasTopMark[reading] && v <= kMarkFavourLimit) {
        bool marked = c->absorbed != 0;
        if (!variant && j > g + 1 && !c->absorbed && MarkInSeparatePiece(L, g, j, c)) {
            marked = true;
            c->absorbed = 1;
        }
        if (marked) v = 2 * reading::Wd(c) < reading::InkH(c) ? v / 2 : kWideMarkQuarters * v / 4;
    }
    if (group[reading] == 'l' && j == g + 1 && ThinFullHeightL(word, g, j, c, s)) v /= 2;
    if (rejected) v *= 2;
    // A capital no taller than the x-height in an ordinary word is touching
    // small letters; its classifier distance is no sign ("rv" reads a
    // perfect 'N').
    const LineHypothesis& lines = s->word.lineHypothesis;
    if (s->word.caseClass == kOrdinaryCase && lines.xLine != kLatticeNone &&
        lines.base != kLatticeNone &&
        IsLowCapital(reading, reading::InkH(c), lines.base - lines.xLine + 1))
        v += kLowCapitalCost;
    return v;
}

}  // namespace

bool IsLowCapital(int code, int height, int xHeight) {
    return code > 0 && code < kAsciiEnd && std::strchr(kCapitalsUnlikeSmall, code) != nullptr &&
           10 * height <= kLowCapitalTenths * xHeight;
}

void ScoreLatticeRow(GlyphLattice* L, const GlyphCandidate* word, int g, int end, int T,
                     LatinState* s) {
    bool settled = false;
    for (int j = g + 1; j <= end; ++j) {
        for (int side = 0; side < 2; ++side) {
            const bool variant = side == 1;
            GlyphCandidate* c = variant ? L->candidates[j][g] : L->candidates[g][j];
            int16_t& entry = variant ? L->score[j][g] : L->score[g][j];
            // A row met in an earlier pass keeps its scores from there on.
            if (entry != kLatticeNone) settled = true;
            if (c == nullptr) continue;
            if (c->score == kLatticeNone) settled = true;
            if (c->count <= 0) {
                c->codes[0] = kNoResultCode;
                c->count = 1;
                c->distances[0] = kNoResultScore;
                c->score = kNoResultScore;
            } else if (!settled) {
                const int16_t before = c->score;
                const int64_t v = ScoreCandidate(L, word, g, j, variant, c, s);
                // A mark read without the classifier keeps its reserved score
                // when nothing moved it.
                c->score = before == kLatticeMarkScore && v == kLatticeMarkScore
                               ? kLatticeMarkScore
                               : ClampLatticeScore(v);
            }
            entry = c->score;
            const int reading = c->codes[0] & 0xFF;
            if (entry != kLatticeNone &&
                (entry <= T || (entry <= 2 * T && s->engine.tables.smallMarkKind[reading] != 0)) &&
                word->splitPaths != nullptr && j < word->splitPaths->count)
                PathAt(word->splitPaths, j)->flags |= kCutReached;
        }
    }
}

}  // namespace glyphcore
