// The glyph path search over the pieces of a word. From the right edge of the
// word to the left, every run of pieces that ends at the current right cut is
// cut out and read (narrowest first); the narrow-candidate verdicts and the
// letter rules re-score the runs against each other, the best one (wider on
// ties) becomes a glyph, and its left cut is the next right cut. A pending
// alternative kept by the rules lets the search undo the last choice once
// when the next region reads badly. Glyphs the search cannot read become '~'.
#include "glyphcore_latin/touching/path_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "glyphcore_latin/touching/path_rules.h"
#include "latin_shared.h"
#include "reading_access.h"

namespace glyphcore {

static_assert(kRuleTake == kVerdictTake, "a rule's take is the search's take");

namespace {

constexpr int kSliverHeight = 16;  // slivers taller than this behind a split cut are no glyphs
constexpr int kSliverWidth = 2;
constexpr int kForcedLimit = 150;  // a built glyph scoring above this reads '~'
constexpr int kTwoGlyphScore = 50;
// Every right cut is visited once, and each undo or comparison adds a visit;
// this bounds the loop when an alternative's cut does not move left.
constexpr int kRoundsPerCut = 4;
// A gap wider than this share of the word's ink height, and at most so many
// columns, ends the candidates of a cut; a word of bar glyphs allows more.
constexpr int kWideGapShare = 5, kWideGapMax = 3;
// Letter gaps and breaks inside worn letters overlap: the wider limit holds
// only where a word is read again as worn print.
constexpr int kWornWideGapMax = 4;
constexpr int kBarWideGapShare = 3, kBarWideGapMax = 5;
// A low speck: under a quarter of the word's ink rows tall and wide, its top
// in the bottom third of them.
constexpr int kSpeckShare = 4;
constexpr int kSpeckTopThirds = 3;
// Once a reading has armed the stop, a piece wider and taller than a
// quarter of the text band ends the candidates.
constexpr int kStopPieceShare = 4;
constexpr int kNarrowRShare = 4;  // an 'r' under a quarter of the band arms nothing
constexpr int kDoubtfulD = 20;    // a 'd' scoring this or more arms nothing
constexpr int kNarrowLScore = 50;
// A stroke or mark read at or above kStrokeScore takes the marks over it; a
// first form keeps its earlier reading when the new one, marked letters
// counting half, scores above kFirstFormRestoreScore and worse by the margin.
constexpr int kStrokeScore = 51;
constexpr int kFirstFormRestoreScore = 60;
constexpr int kFirstFormRestoreMargin = 35;
// A dot, or a quote under a sixth of the word's ink height, joins the glyph
// on its right over a split cut when it is under a tenth of that glyph's
// height, or the two read as that glyph within kDotJoinMargin.
constexpr int kDotQuoteShare = 6;
constexpr int kDotTenths = 10;
constexpr int kDotJoinMargin = 40;
// Score margins by which a further hypothesis takes the choice over: the
// same code at a natural cut, a run of same-code bar glyphs, a 'w' over a
// 'v', a narrow glyph over punctuation or an 'l'.
constexpr int kSameAtNaturalMargin = 20;
constexpr int kSameRunMargin = 40;
constexpr int kWOverVMargin = 20;
constexpr int kWiderMargin = 20;
constexpr int kWiderSure = 30;       // a wider hypothesis below this takes over anyhow
constexpr int kWiderAtNatural = 50;  // ... and below this when both cuts are natural
constexpr int kSureC = 40;           // a 'c' before the 'l' of a 'd' read below this
constexpr int kPoorScore = 41;       // a narrow or poor choice at or above this may be undone
constexpr int kReadableChoice = 99;  // the best score the rules refine

void EmptyResult(CandidateResult* r) {
    std::memset(r, 0, sizeof(*r));
    r->firstInkRow = r->lastInkRow = -1;
    r->markRow = -1;
    r->score = kNoScore;
}

void ForceUnreadable(GlyphCandidate* g) {
    g->codes[0] = '~';
    g->score = kScoreForced;
    g->count = 1;
    g->distances[0] = kForcedDistance;
}

bool PieceHasInk(const PieceBox& p) { return p.y0 >= 0; }

// First piece after k that holds ink, up to S; -1 when none.
int NextInkPiece(const PieceBox* pb, int k, int S) {
    for (int i = k + 1; i <= S; ++i)
        if (PieceHasInk(pb[i])) return i;
    return -1;
}

struct Search {
    PathSearch ps;
    LatinState* s;
    GlyphCandidate* word;
    PtrVector* out;
    int n = 0;
    int* emittedR = nullptr;
    int* emittedL = nullptr;
    int j = 0;
    int* claims = nullptr;
    CandidateResult A{};  // pending alternative of the glyph emitted last
    int a = kNoCut;
    GlyphCandidate* P0 = nullptr;
    GlyphCandidate* P1 = nullptr;
    int p = kNoCut, q = kNoCut;
    int S = 0;
    bool outOfMemory = false;
    bool finished = false;  // a step ended the search (finishing passes follow)

    GlyphCandidate* Out0() const {
        return out->count > 0 ? static_cast<GlyphCandidate*>(out->items[0]) : nullptr;
    }
    int Q() const { return s->word.inkBounds[1] - s->word.inkBounds[0] + 1; }
    int B() const { return s->word.binding.bandBottom - s->word.binding.bandTop; }
};

// The glyphs handed out own what they point to: a bitmap in the work image is
// dropped (the finishing passes cut their regions again).
void Detach(GlyphCandidate* g) {
    if (!g->ownsBitmap) {
        g->bitmap = nullptr;
        g->ownsBitmap = 1;
    }
}

// A fresh glyph holding a saved result (the result's mark indexes move to it).
GlyphCandidate* GlyphFromResult(CandidateResult* r) {
    GlyphCandidate* g = NewGlyphCandidate();
    if (g == nullptr) return nullptr;
    RestoreCandidateResult(r, g);
    return g;
}

// A fresh glyph holding a copy of a saved result.
GlyphCandidate* GlyphFromCopy(Search& z, const CandidateResult* r) {
    GlyphCandidate* g = NewGlyphCandidate();
    if (g == nullptr) return nullptr;
    CandidateResult copy = *r;
    copy.markIndexes = nullptr;
    RestoreCandidateResult(&copy, g);
    const int marks = z.s->word.marks != nullptr ? z.s->word.marks->count : 0;
    if (r->markIndexes != nullptr && marks > 0) {
        g->markIndexes = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * marks));
        if (g->markIndexes != nullptr)
            std::memcpy(g->markIndexes, r->markIndexes, sizeof(int16_t) * marks);
    }
    return g;
}

// Inserts a glyph at the front with its emitted cuts; a failed insertion
// frees it.
void Insert(Search& z, GlyphCandidate* g, int right, int left) {
    Detach(g);
    // The cut arrays hold one entry per glyph; they have room for every piece.
    if (z.j >= z.n + 2 || !PtrVectorInsert(0, z.out, g)) {
        FreeGlyphCandidate(g);
        return;
    }
    z.emittedR[z.j] = right;
    z.emittedL[z.j] = left;
    ++z.j;
}

// Replaces output glyph 0 and its left cut; the old glyph is returned.
GlyphCandidate* ReplaceFirst(Search& z, GlyphCandidate* g, int left) {
    Detach(g);
    GlyphCandidate* old = z.Out0();
    z.out->items[0] = g;
    if (z.j > 0) z.emittedL[z.j - 1] = left;
    return old;
}

void GapCheck(Search& z, int left, int right) {
    if (!z.s->word.gapFlag && NaturalCutIn(z.ps, left + 1, right - 1)) z.s->word.gapFlag = 1;
}

void FreeHypothesisMarks(PathSearch& ps) {
    for (int k = 0; k <= ps.n; ++k) FreeCandidateResult(&ps.hyps[k]);
}

// A = X: the pending alternative of this right cut goes with the glyph just
// emitted.
void TakePending(Search& z) {
    FreeCandidateResult(&z.A);
    z.A = z.ps.pending;
    z.a = z.ps.pendingCut;
    EmptyResult(&z.ps.pending);
}

void AppendPiece(PathSearch& ps, GlyphCandidate* N, int Y) {
    FreeCandidateResult(&ps.hyps[ps.V]);
    SaveCandidateResult(N, &ps.hyps[ps.V]);
    ps.hypCuts[ps.V] = Y;
    ++ps.V;
}

// Emits hypothesis w as a glyph (the rules' last say on 'm', the alternative
// readings, its marks and the line zones). False when memory ran out.
bool EmitHypothesis(Search& z, int w, bool markAlternatives, int16_t extraFlags = 0) {
    PathSearch& ps = z.ps;
    CandidateResult& W = ps.hyps[w];
    if (reading::Reads(&W, 'm') && IsSplitM(w, ps)) W.codes[0] = kCodeSplitM;
    if (markAlternatives) MarkAlternativeReadings(ps, w);
    W.resultFlags[0] = static_cast<int16_t>(W.resultFlags[0] | extraFlags);
    GlyphCandidate* g = GlyphFromResult(&W);
    if (g == nullptr) {
        z.outOfMemory = true;
        return false;
    }
    if (g->absorbed) MarkCandidateComponents(g, z.s);
    UpdateLineZones(z.s, g);
    Insert(z, g, z.S, ps.hypCuts[w]);
    GapCheck(z, ps.hypCuts[w], z.S);
    return true;
}

bool GapFollowsPiece(int Y, int S, const PieceBox* pb) {
    if (!PieceHasInk(pb[Y + 1])) return false;
    const int k = NextInkPiece(pb, Y + 1, S);
    return k >= 0 && pb[Y + 1].x1 + 2 < pb[k].x0;
}

bool IsLowSpeck(const GlyphCandidate* N, int Y, const PathSearch& ps) {
    const int wt = ps.s->word.inkBounds[0], wb = ps.s->word.inkBounds[1];
    const int span = wb - wt;
    return Split(ps, Y) && kSpeckShare * reading::InkH(N) < span &&
           kSpeckShare * reading::Wd(N) < span && kSpeckTopThirds * (wb - N->firstInkRow) < span;
}

// Candidate loop of one right cut (step 4): fills the hypothesis list.
// Returns the index the choice starts from, and narrow-l.
void CollectHypotheses(Search& z, int* first, int* narrowL) {
    PathSearch& ps = z.ps;
    const LatinState* s = z.s;
    const int S = z.S;
    const PieceBox* pb = ps.pieces;
    bool armed = false, stopArmed = false;
    *first = 0;
    *narrowL = -1;
    for (int Y = S - 1; Y >= -1; --Y) {
        ps.right = z.Out0();
        if (armed && stopArmed) {
            const int lim = std::max(2, z.B() / kStopPieceShare);
            const PieceBox& P = pb[Y + 1];
            if (PieceHasInk(P) && P.x1 - P.x0 + 1 > lim && P.y1 - P.y0 + 1 > lim) break;
        }
        if (ps.gapSeen || (Y + 1 < S && Natural(ps, Y + 1) && GapFollowsPiece(Y, S, pb))) {
            ps.gapSeen = true;
            if (WideGapFollowsPiece(S, pb, ps, Y)) break;
            if (Split(ps, S) || Split(ps, Y)) continue;
        }
        if (Y >= 0 && (CutFlags(ps, Y) & kPathRejected)) continue;
        GlyphCandidate* N = CutPart(ps, Y, S);
        if (N == nullptr) continue;
        bool stop = false;
        if (IsSliverBehindSplitCut(ps, N, Y)) {
            FreeGlyphCandidate(N);
            continue;
        }
        if (armed) stopArmed = true;
        if (N->score >= 2 && N->score <= 9) {
            FreeGlyphCandidate(N);
            continue;
        }
        if (N->score == kScoreReadDirect) {
            // A flat piece: a wide 'n' may extend over it as 'm', else it ends
            // the loop unless it is the rest of a dash.
            if (ps.wideN) {
                ClassifyLatinGlyph(N, z.s, 1, 1);
                MarkCandidateCuts(Y, z.word, S, N, s);
                if (!(reading::Reads(N, 'm') && N->score < kGoodScore &&
                      RuleLetterM(ps, N, Y) == kRuleSkip)) {
                    AppendPiece(ps, N, Y);
                    stop = true;
                }
            } else if (IsRestOfDash(ps, N, Y)) {
                // passed over
            } else {
                stop = true;
            }
            FreeGlyphCandidate(N);
            if (stop) break;
            continue;
        }
        // A low speck cut out of the letter before it is that letter's foot
        // or tail (an 'a''s flick), whatever cut follows it: a full stop is
        // ink of its own.
        if (IsLowSpeck(N, Y, ps)) {
            FreeGlyphCandidate(N);
            continue;
        }
        // The narrow-piece judgement first; the letter rules decide what it leaves open.
        int verdict = JudgeNarrowCandidate(Y, N, ps);
        if (verdict == kVerdictReject && Y == -1) {
            ForceUnreadable(N);
            AppendPiece(ps, N, Y);
        } else if (verdict != kVerdictReject && verdict != kVerdictTake) {
            verdict = RunLetterRules(ps, N, Y);
            if (verdict == kRuleSkip) verdict = kVerdictReject;
        }
        if (verdict == kVerdictReject) {
            FreeGlyphCandidate(N);
            continue;
        }
        if (verdict == kVerdictTake) {
            AppendPiece(ps, N, Y);
            FreeGlyphCandidate(N);
            break;
        }
        const int accepted = AcceptHypothesis(N, ps, Y);
        AppendPiece(ps, N, Y);
        const CandidateResult& h = ps.hyps[ps.V - 1];
        if (accepted) {
            if (stopArmed && ps.V >= 2 && Split(ps, Y) && reading::Reads(&h, '?') &&
                reading::Reads(&ps.hyps[ps.V - 2], '?')) {
                stopArmed = false;
                *first = ps.V - 1;
            } else if (!armed && !(reading::Reads(&h, 'd') && h.score >= kDoubtfulD) &&
                       !(reading::Reads(&h, 'r') && kNarrowRShare * reading::InkH(&h) < z.B())) {
                armed = true;
                *first = ps.V - 1;
            }
        } else if (Y >= 0 && Natural(ps, Y) && h.count > 0 &&
                   s->engine.tables.shapeGroup[h.codes[0] & 0xFF] == 'l' &&
                   h.score < kNarrowLScore && h.distances[0] < kGoodScore) {
            *narrowL = ps.V - 1;
        }
        FreeGlyphCandidate(N);
    }
}

// Step 7 fallback: one forced glyph from S to the nearest usable left cut.
void Fallback(Search& z) {
    PathSearch& ps = z.ps;
    auto usable = [&](int c) { return c < 0 || !(CutFlags(ps, c) & kPathRejected); };
    int c = z.S - 1;
    while (c >= 0 && !usable(c)) --c;
    GlyphCandidate* g = CutPart(ps, c, z.S);
    while (g == nullptr) {
        if (c < 0) {
            z.finished = true;
            return;
        }
        --c;
        while (c >= 0 && !usable(c)) --c;
        g = CutPart(ps, c, z.S);
    }
    if (g->score > kForcedLimit || g->codes[0] == 0) g->codes[0] = '~';
    g->score = kScoreForced;
    g->count = 1;
    g->distances[0] = kForcedDistance;
    Insert(z, g, z.S, c);
    z.S = c;
}

// Undo: output glyph 0 becomes the alternative A; the replaced glyph and
// hypothesis w are kept as the comparison pair for the next region.
bool Undo(Search& z, int w) {
    PathSearch& ps = z.ps;
    GlyphCandidate* alt = GlyphFromResult(&z.A);
    if (alt == nullptr) {
        z.outOfMemory = true;
        return false;
    }
    const int oldLeft = z.j > 0 ? z.emittedL[z.j - 1] : z.S;
    GlyphCandidate* old = ReplaceFirst(z, alt, z.a);
    FreeGlyphCandidate(z.P0);
    FreeGlyphCandidate(z.P1);
    z.P0 = z.P1 = nullptr;
    if (w >= 0) {
        z.P0 = old;
        z.p = oldLeft;
        z.P1 = GlyphFromCopy(z, &ps.hyps[w]);
        z.q = ps.hypCuts[w];
        if (z.P1 == nullptr) {
            z.outOfMemory = true;
            return false;
        }
    } else {
        FreeGlyphCandidate(old);
    }
    return true;
}

// The two-glyph test (step 9): W may be a narrow 'l' with a glyph left of it.
// Returns true when it split (glyphs emitted, S moved).
bool TwoGlyphTest(Search& z, int w, int narrowL, bool firstForm) {
    PathSearch& ps = z.ps;
    LatinState* s = z.s;
    const int cW = ps.hypCuts[w], cL = ps.hypCuts[narrowL];
    GlyphCandidate* v = CutPart(ps, cW, cL);
    if (v == nullptr) {
        z.finished = true;
        return false;
    }
    ClassifyLatinGlyph(v, s, 1, 1);
    CandidateResult saved{};
    SaveCandidateResult(v, &saved);
    MarkCandidateCuts(cW, z.word, cL, v, s);
    const int cls = v->count > 0 ? s->engine.tables.shapeGroup[v->codes[0] & 0xFF] : -1;
    const bool strokeOrMark = cls == 'J' || cls == '[' || cls == ']' || cls == 'l' || cls == 'z' ||
                              reading::Reads(v, 'i') || reading::Reads(v, 'j') ||
                              v->score >= kStrokeScore;
    if (strokeOrMark && AbsorbOverlappingComponents(s, v, 1) > 0) {
        v->absorbed = 1;
        ClassifyLatinGlyph(v, s, 1, 1);
        MarkCandidateCuts(cW, z.word, cL, v, s);
        if (firstForm) {
            int halved = v->score;
            const int code = v->codes[0];
            if (CarriesTopMark(code)) halved /= 2;
            if (halved > kFirstFormRestoreScore && saved.score + kFirstFormRestoreMargin < halved)
                RestoreCandidateResult(&saved, v);
            FreeCandidateResult(&saved);
        } else {
            RestoreBetterResult(v, saved);
        }
    } else {
        FreeCandidateResult(&saved);
    }
    const int vcls = v->count > 0 ? s->engine.tables.shapeGroup[v->codes[0] & 0xFF] : -1;
    if (!(v->score < kTwoGlyphScore && (vcls == 'l' || reading::Reads(v, 'i')))) {
        FreeGlyphCandidate(v);
        return false;
    }
    if (!EmitHypothesis(z, narrowL, true)) {
        FreeGlyphCandidate(v);
        return true;
    }
    const int S0 = z.S;
    if (!firstForm && reading::Reads(v, 'L') && (v->resultFlags[0] & kGlyphFour)) {
        FreeGlyphCandidate(v);
        z.S = cL;
    } else {
        if (v->absorbed) MarkCandidateComponents(v, s);
        UpdateLineZones(s, v);
        if (!firstForm)
            v->resultFlags[0] = static_cast<int16_t>(v->resultFlags[0] | kWiderPlausible);
        Insert(z, v, cL, cW);
        if (firstForm) GapCheck(z, cW, S0);
        z.S = cW;
    }
    TakePending(z);
    return true;
}

// Joins a dot that ends at a split cut into its right neighbour when the
// two read as one glyph (the dot is still emitted on its own).
void AttachDot(Search& z, int w) {
    PathSearch& ps = z.ps;
    LatinState* s = z.s;
    CandidateResult& W = ps.hyps[w];
    GlyphCandidate* R = z.Out0();
    const bool dot = reading::Reads(&W, '.') ||
                     (reading::Reads(&W, '\'') && reading::InkH(&W) < z.Q() / kDotQuoteShare);
    if (!dot || R == nullptr || !Split(ps, z.S)) return;
    const int cW = ps.hypCuts[w];
    bool join = Split(ps, cW);
    if (!join) {
        const int span = CutBottom(ps, z.S) - CutTop(ps, z.S);
        join = (R->resultFlags[0] & kGlyphBar) ||
               kDotTenths * reading::InkH(&W) < reading::InkH(R) ||
               span > std::max(1, reading::InkH(&W) / 2);
        if (!join) {
            const int rRight = z.j > 0 ? z.emittedR[z.j - 1] : z.n;
            GlyphCandidate* both = CutPart(ps, cW, rRight);
            if (both == nullptr) {
                z.finished = true;
                return;
            }
            ClassifyLatinGlyph(both, s, 1, 1);
            join = both->count > 0 && both->codes[0] == R->codes[0] &&
                   both->score < R->score + kDotJoinMargin;
            FreeGlyphCandidate(both);
        }
    }
    if (!join) return;
    const int top = std::min(R->top + R->firstInkRow, W.top + W.firstInkRow);
    const int bottom = std::max(R->top + R->lastInkRow, W.top + W.lastInkRow);
    R->left = std::min(R->left, W.left);
    R->right = std::max(R->right, W.right);
    R->top = std::min(R->top, W.top);
    R->bottom = std::max(R->bottom, W.bottom);
    R->firstInkRow = static_cast<int16_t>(top - R->top);
    R->lastInkRow = static_cast<int16_t>(bottom - R->top);
    R->stride = static_cast<int16_t>(R->right - R->left + 1);
}

// Steps 8 to 12 for a choice scoring at most 99. Returns false when memory ran out.
bool Refine(Search& z, int W, int narrowL) {
    PathSearch& ps = z.ps;
    LatinState* s = z.s;
    const uint8_t* group = s->engine.tables.shapeGroup;
    auto code = [&](int k) { return ps.hyps[k].count > 0 ? ps.hyps[k].codes[0] : 0; };
    auto cls = [&](int k) { return ps.hyps[k].count > 0 ? group[code(k) & 0xFF] : -1; };
    auto score = [&](int k) { return ps.hyps[k].score; };
    auto bar = [&](int k) { return (ps.hyps[k].resultFlags[0] & kGlyphBar) != 0; };
    auto punct = [&](int k) { return s->engine.tables.isPunctuation[code(k) & 0xFF] != 0; };
    auto sameAtNatural = [&] {
        for (int m = W + 1; m < ps.V; ++m)
            if (Natural(ps, ps.hypCuts[m])) {
                if (code(m) == code(W) && score(m) < score(W) + kSameAtNaturalMargin) W = m;
                return;
            }
    };
    auto sameCodeRun = [&] {
        int i = W;
        while (i + 1 < ps.V && code(i + 1) == code(W) && score(i + 1) < score(W) + kSameRunMargin &&
               bar(i + 1) && bar(i))
            ++i;
        if (i != W && Natural(ps, ps.hypCuts[i])) W = i;
    };
    const bool narrow = punct(W) || cls(W) == 'l' || cls(W) == 'v' || cls(W) == 'L';
    if (narrow) {
        if (cls(W) == 'v')
            for (int zi = W + 1; zi < ps.V; ++zi) {
                if (!(score(zi) < score(W) + kWOverVMargin && cls(zi) == 'w')) continue;
                GlyphCandidate* c = CutPart(ps, ps.hypCuts[zi], ps.hypCuts[W]);
                if (c != nullptr) {
                    ClassifyLatinGlyph(c, s, 1, 1);
                    if (!(reading::Reads(c, 'r') && c->score < kGoodScore) &&
                        (Natural(ps, ps.hypCuts[zi]) || Split(ps, ps.hypCuts[W])))
                        W = zi;
                    FreeGlyphCandidate(c);
                }
                break;
            }
        for (int f = W + 1; f < ps.V; ++f) {
            const bool good = (score(f) < kGoodScore &&
                               (score(f) < score(W) + kWiderMargin || score(f) < kWiderSure)) ||
                              (score(f) < kWiderAtNatural && Natural(ps, ps.hypCuts[f]) &&
                               Natural(ps, ps.hypCuts[W]));
            if (!good || punct(f) || cls(f) == 'l') continue;
            int best = f;
            for (int k = f + 1; k < ps.V; ++k)
                if (score(k) < score(best)) best = k;
            W = best;
            break;
        }
        sameAtNatural();
        sameCodeRun();
        AttachDot(z, W);
        if (z.finished) return true;
        if ((code(W) == 'U' || code(W) == 'n' || code(W) == 'u') && narrowL >= 0) {
            if (TwoGlyphTest(z, W, narrowL, true)) return !z.outOfMemory;
            if (z.finished) return true;
        }
    } else {
        sameAtNatural();
        sameCodeRun();
        if ((cls(W) == 'U' || cls(W) == 'u' || code(W) == 'n') && narrowL >= 0) {
            if (TwoGlyphTest(z, W, narrowL, false)) return !z.outOfMemory;
            if (z.finished) return true;
        }
        if (code(W) == 'd' && narrowL >= 0 && Natural(ps, ps.hypCuts[narrowL])) {
            const int cW = ps.hypCuts[W], cL = ps.hypCuts[narrowL];
            GlyphCandidate* c = CutPart(ps, cW, cL);
            if (c != nullptr) {
                ClassifyLatinGlyph(c, s, 1, 1);
                if (c->score < kSureC && (reading::Reads(c, 'c') || reading::Reads(c, 'C')) &&
                    !LooseJoinReadsWhole(ps, cW, cL, z.S, reading::InkH(&ps.hyps[W]), score(W),
                                         c->score) &&
                    !BowlMeetsStem(ps, cW, cL, z.S, score(W))) {
                    if (!EmitHypothesis(z, narrowL, true)) {
                        FreeGlyphCandidate(c);
                        return false;
                    }
                    UpdateLineZones(s, c);
                    Insert(z, c, cL, cW);
                    z.S = cW;
                    TakePending(z);
                    return true;
                }
                FreeGlyphCandidate(c);
            }
        }
    }
    // Step 10: undo the previous choice when this region reads badly.
    const CandidateResult& h = ps.hyps[W];
    const bool poor = h.distances[0] > kWeakScore && (narrow || h.score >= kPoorScore);
    if (z.j >= 1 && z.a != kNoCut && poor && Split(ps, z.S)) {
        if (!Undo(z, W)) return false;
        ps.hypCuts[W] = z.a;
        GapCheck(z, z.a, z.S);
    } else if (!EmitHypothesis(z, W, true)) {
        return false;
    }
    z.S = ps.hypCuts[W];
    TakePending(z);
    return true;
}

// One right cut (steps 3 to 12). False when memory ran out.
bool Round(Search& z) {
    PathSearch& ps = z.ps;
    ps.S = z.S;
    ps.V = 0;
    ps.wideN = false;
    ps.gapSeen = false;
    ps.pendingCut = kNoCut;
    int first = 0, narrowL = -1;
    CollectHypotheses(z, &first, &narrowL);
    const int W = ChooseHypothesis(ps, first);
    const int best = W >= 0 ? ps.hyps[W].score : kNoScore;
    bool ok = true;
    if (z.p != kNoCut && z.j > 0) {
        GlyphCandidate* g0 = z.Out0();
        if (W < 0 || g0->score + best >= z.P1->score + z.P0->score) {
            GlyphCandidate* old = ReplaceFirst(z, z.P0, z.p);
            z.P0 = nullptr;
            FreeGlyphCandidate(old);
            Insert(z, z.P1, z.p, z.q);
            z.P1 = nullptr;
            z.S = z.q;
        } else {
            g0->resultFlags[0] = static_cast<int16_t>(g0->resultFlags[0] | kDoubtful);
            ok = EmitHypothesis(z, W, false, kDoubtful);
            z.S = ps.hypCuts[W];
            FreeGlyphCandidate(z.P0);
            FreeGlyphCandidate(z.P1);
            z.P0 = z.P1 = nullptr;
        }
        z.p = kNoCut;
        TakePending(z);
    } else if (best > kReadableChoice) {
        if (z.j < 1 || z.a == kNoCut) {
            Fallback(z);
        } else {
            ok = Undo(z, W);
            z.S = z.a;
        }
        TakePending(z);
    } else {
        ok = Refine(z, W, narrowL);
    }
    FreeHypothesisMarks(ps);
    return ok;
}

void Release(Search& z) {
    PathSearch& ps = z.ps;
    if (ps.hyps != nullptr) FreeHypothesisMarks(ps);
    FreeCandidateResult(&ps.pending);
    FreeCandidateResult(&z.A);
    FreeGlyphCandidate(z.P0);
    FreeGlyphCandidate(z.P1);
    // No glyph handed out may point into the work image.
    for (int i = 0; i < z.out->count; ++i) {
        auto* g = static_cast<GlyphCandidate*>(z.out->items[i]);
        if (g != nullptr) Detach(g);
    }
    std::free(ps.pieces);
    std::free(ps.work);
    std::free(ps.hyps);
    std::free(ps.hypCuts);
    std::free(z.emittedR);
    std::free(z.emittedL);
    std::free(z.claims);
    if (z.word->splitPaths != nullptr) {
        FreeSplitPaths(z.word->splitPaths);
        z.word->splitPaths = nullptr;
    }
}

}  // namespace

bool WideGapFollowsPiece(int S, const PieceBox* pb, const PathSearch& ps, int Y) {
    if (!(Y + 1 < S) || !Natural(ps, Y + 1) || !PieceHasInk(pb[Y + 1])) return false;
    const int k = NextInkPiece(pb, Y + 1, S);
    if (k < 0) return false;
    const LatinState* s = ps.s;
    const int Q = s->word.inkBounds[1] - s->word.inkBounds[0] + 1;
    const int t =
        s->word.secondPassFlag
            ? std::min(Q / kBarWideGapShare, kBarWideGapMax)
            : std::min(Q / kWideGapShare, s->word.wornGapFlag ? kWornWideGapMax : kWideGapMax);
    return pb[Y + 1].x1 + t < pb[k].x0;
}

bool IsSliverBehindSplitCut(const PathSearch& ps, const GlyphCandidate* N, int Y) {
    const int h = reading::InkH(N);
    const int wordInk = ps.s->word.inkBounds[1] - ps.s->word.inkBounds[0] + 1;
    return h > kSliverHeight && reading::Wd(N) <= kSliverWidth && h > wordInk / 2 && Split(ps, Y);
}

bool IsRestOfDash(const PathSearch& ps, const GlyphCandidate* N, int Y) {
    const int h = reading::InkH(N);
    return ps.V > 0 && reading::Reads(&ps.hyps[ps.V - 1], '-') &&
           h <= std::max(ps.s->word.binding.height / 4, kMinSmallSide) && reading::Wd(N) >= 2 * h &&
           (Natural(ps, ps.S) || Natural(ps, Y));
}

int ChooseHypothesis(const PathSearch& ps, int first) {
    int W = -1;
    for (int k = first; k < ps.V; ++k)
        if (W < 0 || ps.hyps[k].score <= ps.hyps[W].score) W = k;
    return W;
}

int SearchGlyphPath(LatinState* s, GlyphCandidate* word, PtrVector* output) {
    Search z;
    z.s = s;
    z.word = word;
    z.out = output;
    z.n = word->splitPaths != nullptr ? word->splitPaths->count : 0;
    PathSearch& ps = z.ps;
    ps.s = s;
    ps.word = word;
    ps.n = z.n;
    ps.output = output;
    EmptyResult(&ps.pending);
    EmptyResult(&z.A);
    const int n = z.n;
    // The work image covers the word box and every mark of the word.
    int16_t box[4] = {word->left, word->top, word->right, word->bottom};
    const int marks = s->word.marks != nullptr ? s->word.marks->count : 0;
    for (int i = 0; i < marks; ++i) {
        const auto* m = static_cast<const WordComponent*>(s->word.marks->items[i]);
        const int16_t mb[4] = {m->left, m->top, m->right, m->bottom};
        UnionBox(box, mb);
    }
    const size_t workSize = static_cast<size_t>(box[2] - box[0] + 2) * (box[3] - box[1] + 2);
    ps.pieces = static_cast<PieceBox*>(std::malloc(sizeof(PieceBox) * (n + 1)));
    ps.work = static_cast<uint8_t*>(std::malloc(workSize));
    ps.hyps = static_cast<CandidateResult*>(std::calloc(n + 1, sizeof(CandidateResult)));
    ps.hypCuts = static_cast<int*>(std::calloc(n + 1, sizeof(int)));
    z.emittedR = static_cast<int*>(std::calloc(n + 2, sizeof(int)));
    z.emittedL = static_cast<int*>(std::calloc(n + 2, sizeof(int)));
    z.claims = static_cast<int*>(std::calloc(marks + 1, sizeof(int)));
    if (ps.pieces == nullptr || ps.work == nullptr || ps.hyps == nullptr || ps.hypCuts == nullptr ||
        z.emittedR == nullptr || z.emittedL == nullptr || z.claims == nullptr ||
        word->bitmap == nullptr) {
        Release(z);
        return 0;
    }
    for (int k = 0; k <= n; ++k) EmptyResult(&ps.hyps[k]);
    MeasurePieceBoxes(word, ps.pieces);
    z.S = n;
    const int maxRounds = kRoundsPerCut * (n + 2);
    for (int round = 0; z.S >= 0 && !z.finished && round < maxRounds; ++round) {
        if (!Round(z)) {
            Release(z);
            return 0;
        }
    }
    FlagLeftoverComponents(z.claims, ps, z.emittedL, z.emittedR, z.j);
    JoinForcedRuns(z.emittedL, &z.j, ps);
    AddLeftoverDots(z.claims, ps);
    Release(z);
    return 1;
}

}  // namespace glyphcore
