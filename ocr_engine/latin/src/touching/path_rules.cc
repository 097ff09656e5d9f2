// Letter rules of the glyph path search. A new candidate N spans the cuts
// (L, S); the hypotheses H_k already listed for S are narrower (left cut c_k
// with L < c_k < S). Each rule encodes one confusion between a wide glyph and
// a pair of narrow ones ('m' and "rn", 'd' and "cl", 'w' and "vv", ...) and
// settles it by rejecting N or hypotheses (score 200), moving scores, or
// keeping the loser as the pending alternative that the search may restore.
// The rules read the geometry of the cuts (where the touching rows of a split
// cut begin and end) and of the pieces between them.
#include "glyphcore_latin/touching/path_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "glyphcore_latin/words/zones.h"
#include "latin_shared.h"
#include "reading_access.h"

namespace glyphcore {
namespace {

constexpr int kCertain = 40;   // scores (or distances) below this are taken as read
constexpr int kFairRead = 80;  // a reading below this is fair
constexpr int kReadable = 99;  // the worst score a rule's own letter may read at
// A reading this much better than another wins over it; the wider margin
// where the two span different pieces.
constexpr int kClearMargin = 20;
constexpr int kWideMargin = 40;
constexpr int kNarrowMargin = 10;     // a 'v' or 'y' over a split cut loses by less
constexpr int kIOverWideMargin = 50;  // an 'i' this close to the wide glyph rejects it
// A 't' hypothesis within this much of a 't' candidate, with split cuts at both ends, rejects the
// candidate.
constexpr int kTOverWideMargin = 30;
// A mark stands apart from the piece before it by a quarter of the band, at
// most three columns.
constexpr int kMarkGapShare = 4, kMarkGapMax = 3;
// A dot beside a colon: as wide as the colon's reach within a fifth, and
// flatter than two thirds of its width.
constexpr int kAsideFifths = 6;
constexpr int kFlatDotThirds = 3;
// A split cut at N's left whose ends lie between an eighth and three
// quarters of N's ink rows from its top and its bottom, with a narrow piece
// before it one and a half times N's height.
constexpr int kArchLowShare = 8;
constexpr int kArchHighQuarters = 3;
constexpr int kStrokeHalves = 3;
constexpr int kStemTopShare = 8;       // an 'l' whose top lies this near the cut's is cut from N
constexpr int kXHeightTTenths = 9;     // a 't' under ten ninths of the x-height is an 'n''s arch
constexpr int kMarkedPartMargin = 35;  // a part read with marks, this close, ends the search
// Rows of N's ink: a split cut starting in its top third runs through the
// letter's head; one starting in its bottom quarter is low.
constexpr int kUpperShare = 3;
constexpr int kLowCutShare = 4;
constexpr int kLowerThirdShare = 3;  // a cut starting in the bottom third of N's ink
constexpr int kNearRows = 3;         // rows a cut's end may miss N's top by
constexpr int kTenthShare = 10;      // a tenth of N's ink rows: near its top, or a speck beside it
constexpr int kRiseShare = 6;        // of the x-height: a narrower part rising this far is a letter
// A narrower reading counts as an alternative when it starts over a tenth
// of the glyph's size right of it; a dash when it lies an eighth of the
// glyph's height off its top and bottom; a stroke when it is at least five
// quarters of the x-height tall (three quarters where the ascender line is
// known) and its top lies within a third of its height below the word's.
constexpr int kAlternativeShare = 10;
constexpr int kDashOffsetShare = 8;
constexpr int kStrokeXQuarters = 5, kStrokeAscQuarters = 3;
constexpr int kStrokeTopShare = 3;
// Largest int16_t; SetScore clamps up to it so adding to a score never wraps.
constexpr int kMaxScore = 32767;

// Holds the candidate N with its cuts L and S and its ink top, bottom and height, measured once
// when a rule starts; each rule builds its own, and rules change scores only, never N's ink.
struct Ctx {
    PathSearch& ps;
    GlyphCandidate* N;
    int L;
    int S;
    int topN, botN, hN;

    Ctx(PathSearch& p, GlyphCandidate* n, int l)
        : ps(p),
          N(n),
          L(l),
          S(p.S),
          topN(reading::Top(n)),
          botN(reading::Bot(n)),
          hN(reading::InkH(n)) {}
    // Number of hypotheses already listed for the right cut S.
    int V() const { return ps.V; }
    // A reference into ps.hyps: rules change those scores in place for the rest of the search.
    CandidateResult& H(int k) const { return ps.hyps[k]; }
    int c(int k) const { return ps.hypCuts[k]; }
    template <class G>
    int Cls(const G* g) const {
        return g->count > 0 ? ps.s->engine.tables.shapeGroup[reading::Code(g) & 0xFF] : -1;
    }
    int Cls(const CandidateResult& h) const { return Cls(&h); }
    bool Nat(int cut) const { return Natural(ps, cut); }
    bool Spl(int cut) const { return Split(ps, cut); }
    // First and last touching rows of a split cut; a natural cut reads 0, so tests on these are
    // guarded by Spl.
    int tt(int cut) const { return CutTop(ps, cut); }
    int tb(int cut) const { return CutBottom(ps, cut); }
    // Row ending N's top third: topN 10 and hN 30 give 20.
    int UpperRow() const { return topN + hN / kUpperShare; }
    // The cut starts touching in N's bottom quarter: botN 40, hN 30 and a top row of 34 give 4 × 6
    // = 24 < 30.
    bool LowCut(int cut) const { return kLowCutShare * (botN - tt(cut)) < hN; }
    bool LowerThirdCut(int cut) const { return kLowerThirdShare * (botN - tt(cut)) < hN; }
    // Columns relative to the word box, as the cuts and pieces are.
    template <class G>
    int Lx(const G* g) const {
        // Left column relative to the word box, the frame of cut columns and piece boxes.
        return g->left - ps.word->left;
    }
    template <class G>
    int Rx(const G* g) const {
        return g->right - ps.word->left;
    }
    const PieceBox& pb(int k) const { return ps.pieces[k]; }
    // kScoreRejected is the rejected score every rule tests for.
    void RejectN() const { N->score = kScoreRejected; }
    static void Reject(CandidateResult& h) { h.score = kScoreRejected; }
    bool Rejected() const { return N->score == kScoreRejected; }
};

bool Punct(const LatinState* s, int code) {
    return s->engine.tables.isPunctuation[code & 0xFF] != 0;
}
// MeasurePieceBoxes leaves y0 at -1 for a piece between two cuts with no ink.
bool PieceEmpty(const PieceBox& p) { return p.y0 < 0; }
// Rows spanned minus one, so a one-row piece has height 0.
int PieceHeight(const PieceBox& p) { return PieceEmpty(p) ? 0 : p.y1 - p.y0; }

// Compares against each set character as an unsigned byte; an empty set matches nothing.
bool Either(int code, const char* set) {
    for (const char* p = set; *p != 0; ++p)
        if (code == static_cast<uint8_t>(*p)) return true;
    return false;
}

// Clamps only upward; a rule that subtracts from a score may leave it small or negative.
void SetScore(CandidateResult& h, int v) { h.score = static_cast<int16_t>(std::min(v, kMaxScore)); }
void SetScore(GlyphCandidate* g, int v) { g->score = static_cast<int16_t>(std::min(v, kMaxScore)); }

// Replaces any pending alternative with a copy of N's result; the search may restore it later from
// ps.pending at ps.pendingCut.
void SaveAsAlternative(PathSearch& ps, GlyphCandidate* N, int L) {
    FreeCandidateResult(&ps.pending);
    SaveCandidateResult(N, &ps.pending);
    ps.pendingCut = L;
}

// The struct copy shares the hypothesis's markIndexes; clearing it in hyps[k] leaves pending the
// only holder.
void MoveIntoAlternative(PathSearch& ps, int k) {
    FreeCandidateResult(&ps.pending);
    ps.pending = ps.hyps[k];
    ps.hyps[k].markIndexes = nullptr;
    ps.pendingCut = ps.hypCuts[k];
}

// Classifies with both of ClassifyLatinGlyph's flag arguments set to 1.
void ClassifyPiece(PathSearch& ps, GlyphCandidate* g) { ClassifyLatinGlyph(g, ps.s, 1, 1); }

// Classifies a cut-out part and marks its cuts.
void ReadPart(PathSearch& ps, GlyphCandidate* part, int a, int b) {
    ClassifyPiece(ps, part);
    MarkCandidateCuts(a, ps.word, b, part, ps.s);
}

// Absorbs the part's unclaimed marks and reads it again; true when any came.
bool ReadWithMarks(PathSearch& ps, GlyphCandidate* part, int a, int b) {
    // When no marks are absorbed the part keeps its reading and false is returned.
    if (AbsorbOverlappingComponents(ps.s, part, 1) <= 0) return false;
    part->absorbed = 1;
    ReadPart(ps, part, a, b);
    return true;
}

// Parts that may still take a dot or mark: the stroke and mark groups, or a reading of 'i' or 'j'.
bool ClassOfStrokeOrMark(int cls, int code) {
    return Either(cls, "!.J[]lz") || code == 'i' || code == 'j';
}

}  // namespace

// Null at the word edges -1 and n and for any index out of range; these count as natural cuts.
const SplitPath* PathAt(const PathSearch& ps, int cut) {
    if (cut < 0 || cut >= ps.n || ps.word->splitPaths == nullptr) return nullptr;
    return static_cast<const SplitPath*>(ps.word->splitPaths->items[cut]);
}
bool Split(const PathSearch& ps, int cut) { return IsSplitCut(ps.word, cut); }
// Out-of-range cuts and in-gap paths are natural; only a path without kPathInGap is split.
bool Natural(const PathSearch& ps, int cut) { return !IsSplitCut(ps.word, cut); }

namespace {

// A field of the cut's split path; a natural cut has none and reads 0.
template <class T>
T PathField(const PathSearch& ps, int cut, T SplitPath::*field) {
    // A natural cut reads 0 for every field.
    const SplitPath* p = PathAt(ps, cut);
    return p != nullptr ? p->*field : 0;
}

}  // namespace

int CutTop(const PathSearch& ps, int cut) { return PathField(ps, cut, &SplitPath::topRow); }
int CutBottom(const PathSearch& ps, int cut) { return PathField(ps, cut, &SplitPath::bottomRow); }
// For an edge, the left edge gives column 0 and the right edge the word width.
int CutMinRight(const PathSearch& ps, int cut) {
    const SplitPath* p = PathAt(ps, cut);
    if (p != nullptr) return p->minRight;
    return cut < 0 ? 0 : ps.word->right - ps.word->left + 1;
}
// For an edge, the left edge gives -1 and the right edge the word's last column.
int CutMaxLeft(const PathSearch& ps, int cut) {
    const SplitPath* p = PathAt(ps, cut);
    if (p != nullptr) return p->maxLeft;
    return cut < 0 ? -1 : ps.word->right - ps.word->left;
}
int CutTouchRows(const PathSearch& ps, int cut) {
    return PathField(ps, cut, &SplitPath::touchRows);
}
int32_t CutFlags(const PathSearch& ps, int cut) { return PathField(ps, cut, &SplitPath::flags); }
// Inclusive range, clamped at the left edge; an empty range, such as L + 1..S - 1 when S == L + 1,
// finds none.
bool NaturalCutIn(const PathSearch& ps, int first, int last) {
    for (int c = std::max(first, -1); c <= last; ++c)
        if (Natural(ps, c)) return true;
    return false;
}

namespace {

// Sentinel above any column count, for a side without ink.
constexpr int kNoInkAcross = 1 << 20;
constexpr int kWellRead = 50;  // a reading that scores below this reads well
// A whole reads over a part when the blank columns inside it are at most a
// twelfth of its ink height.
constexpr int kLooseJoinShare = 12;
constexpr int kSurePart = 20;  // a part scoring (or at a distance) below this is read surely

// What a whole must beat a part by: nothing when the part reads poorly, more
// the surer it reads.
int WholeOverPartMargin(int partScore) { return 2 * std::max(0, kSurePart - partScore); }

// Blank columns between the ink of pieces L+1..c and that of pieces c+1..S;
// negative when they overlap, kNoInkAcross when either side holds no ink.
int BlankColumnsAcross(const PathSearch& ps, int L, int c, int S) {
    // Rightmost ink of the left pieces against the leftmost ink of the right pieces: a left end at
    // column 12 and a right start at 15 give 2 blank columns.
    int leftEnd = -1, rightStart = kNoInkAcross;
    for (int k = L + 1; k <= c; ++k)
        if (!PieceEmpty(ps.pieces[k])) leftEnd = std::max<int>(leftEnd, ps.pieces[k].x1);
    for (int k = c + 1; k <= S; ++k)
        if (!PieceEmpty(ps.pieces[k])) rightStart = std::min<int>(rightStart, ps.pieces[k].x0);
    if (leftEnd < 0 || rightStart == kNoInkAcross) return kNoInkAcross;
    return rightStart - leftEnd - 1;
}

}  // namespace

// Both tests must hold: a gap of at most a twelfth of the whole's height, and the whole beating
// the part by 2 × (20 - part score). Example: a 2-column gap and height 30 pass (24 <= 30); a part
// scoring 50 needs only whole < 50, while one scoring 10 needs whole + 20 < 10.
bool LooseJoinReadsWhole(const PathSearch& ps, int L, int c, int S, int wholeInkHeight,
                         int wholeScore, int partScore) {
    return kLooseJoinShare * BlankColumnsAcross(ps, L, c, S) <= wholeInkHeight &&
           wholeScore + WholeOverPartMargin(partScore) < partScore;
}

// No blank column between the sides (touching or overlapping ink) and a whole scoring under
// kWellRead.
bool BowlMeetsStem(const PathSearch& ps, int L, int c, int S, int wholeScore) {
    return BlankColumnsAcross(ps, L, c, S) <= 0 && wholeScore < kWellRead;
}

// Cuts through ps.work; the caller frees the result. Returns null when the span has no columns or
// ink, or when allocation fails.
GlyphCandidate* CutPart(PathSearch& ps, int a, int b) {
    return CutCandidateBetween(ps.word, ps.work, a, b, ps.s);
}

// ---- first set ----

int RuleColonsAndMarks(PathSearch& ps, GlyphCandidate* N, int L) {
    // Returns kRuleTake to accept N, kVerdictReject to end the chain, or kRuleContinue.
    Ctx x(ps, N, L);
    const LatinState* s = ps.s;
    int r = kRuleContinue;
    const bool colon = reading::Reads(N, ':') || reading::Reads(N, ';');
    // A sure colon whose right cut is natural, or with an apostrophe to its right, may be taken
    // when its left cut is natural too.
    if (colon && N->score < kCertain &&
        (x.Nat(x.S) || (ps.right != nullptr && reading::Reads(ps.right, '\'')))) {
        // A bar colon is set one point worse than each apostrophe hypothesis in turn, the last one
        // listed prevailing.
        if (reading::Bar(N))
            for (int k = 0; k < x.V(); ++k)
                if (reading::Reads(&x.H(k), '\'')) SetScore(N, x.H(k).score + 1);
        if (x.Nat(L)) r = kRuleTake;
    }
    if (colon && reading::Bar(N))
        for (int k = 0; k < x.V(); ++k)
            if (reading::Reads(&x.H(k), kDoubleQuote)) SetScore(N, x.H(k).score + 1);
    // An '=' over a dot hypothesis at a natural cut, narrower than two thirds of N, is rejected: N
    // 12 wide and a dot 7 wide give 21 < 24.
    if (reading::Reads(N, '='))
        for (int k = 0; k < x.V(); ++k)
            if (reading::Reads(&x.H(k), '.') && x.Nat(x.c(k)) &&
                3 * reading::Wd(&x.H(k)) < 2 * reading::Wd(N))
                x.RejectN();
    if (colon && (x.Spl(L) || x.Spl(x.S))) {
        // The first blank row inside the colon should be its gap, not a row
        // where the cut separates touching ink.
        const GlyphCandidate* w = ps.word;
        const int W = w->right - w->left + 1;
        const SplitPath* pl = PathAt(ps, L);
        const SplitPath* pr = PathAt(ps, x.S);
        // Walks down from N's top while each row has ink between the cuts; i ends at the first
        // blank row, or at botN + 1.
        int i = x.topN;
        for (; i <= x.botN; ++i) {
            // Rows outside the word bitmap are stepped over as if inked.
            if (i < 0 || i > w->bottom - w->top) continue;
            const int a = pl != nullptr ? pl->rightCols[i] : 0;
            const int b = pr != nullptr ? pr->leftCols[i] : W - 1;
            // Where the cuts cross, no column lies between them and the row counts as blank.
            if (b < a) break;
            bool ink = false;
            for (int col = std::max(a, 0); col <= std::min(b, W - 1) && !ink; ++col)
                ink = w->bitmap[i * w->stride + col] != 0;
            if (!ink) break;
        }
        // A blank row strictly inside a split cut's touching rows is made by that cut, not by a
        // colon's gap.
        if (i < x.botN && ((x.Spl(L) && x.tt(L) < i && i < x.tb(L)) ||
                           (x.Spl(x.S) && x.tt(x.S) < i && i < x.tb(x.S))))
            x.RejectN();
    }
    // A fair double quote between natural cuts is set one point better than each better dot
    // hypothesis at a split cut.
    if (reading::Reads(N, kDoubleQuote) && N->score < kFairRead && x.Nat(L) && x.Nat(x.S))
        for (int k = 0; k < x.V(); ++k)
            if (x.Cls(x.H(k)) == '.' && x.H(k).score < N->score && x.Spl(x.c(k)))
                SetScore(N, x.H(k).score - 1);
    // A one-piece small mark between natural cuts is taken when it stands off the nearest inked
    // piece at or left of L by min(height / 4, 3) columns: a band 20 high needs 3, so a piece
    // ending at 7 lets N start at 10. Only that one piece is checked.
    if (x.S == L + 1 && N->count > 0 &&
        s->engine.tables.smallMarkKind[reading::Code(N) & 0xFF] != 0 && x.Nat(L) && x.Nat(x.S)) {
        for (int p = L; p >= 0; --p) {
            if (PieceEmpty(x.pb(p))) continue;
            if (x.pb(p).x1 + std::min(s->word.binding.height / kMarkGapShare, kMarkGapMax) <=
                    x.Lx(N) &&
                N->score < kCertain && !reading::Reads(N, '\'') && !reading::Reads(N, '-'))
                r = kRuleTake;
            break;
        }
    }
    // Ends the chain without changing N's score.
    if ((reading::Reads(N, '>') || reading::Reads(N, ')')) && x.Spl(x.S)) r = kVerdictReject;
    if (N->count > 0 && Punct(s, reading::Code(N))) {
        // Punctuation other than colons and double quotes, spanning more than one piece with a
        // natural cut among them, is no single mark.
        if (!colon && !reading::Reads(N, kDoubleQuote) && x.S - L > 1 && N->score < kCertain &&
            NaturalCutIn(ps, L + 1, x.S - 1))
            x.RejectN();
        // A sure mark, other than '/', '-' or '_', cut out by splits on both sides is rejected and
        // ends the chain.
        if (!reading::Reads(N, '/') && !reading::Reads(N, '-') && !reading::Reads(N, '_') &&
            N->score < kCertain && x.Spl(L) && x.Spl(x.S)) {
            x.RejectN();
            r = kVerdictReject;
        }
    }
    if (x.Cls(N) == ':' && N->score < kCertain)
        for (int k = 0; k < x.V(); ++k) {
            CandidateResult& h = x.H(k);
            if (x.Cls(h) != '.' || !x.Nat(x.c(k))) continue;
            // Reach runs from N's left to the cut's leftmost path column.
            const int reach = CutMaxLeft(ps, x.c(k)) - x.Lx(N) + 1;
            // A dot beside the colon: the cut path spans columns, the dot's width lies within a
            // fifth of the reach (reach 10 allows widths 9 to 11), and its ink height is under two
            // thirds of its width.
            const bool aside = CutMinRight(ps, x.c(k)) < CutMaxLeft(ps, x.c(k)) &&
                               5 * reading::Wd(&h) < kAsideFifths * reach &&
                               5 * reach < kAsideFifths * reading::Wd(&h) &&
                               kFlatDotThirds * reading::InkH(&h) < 2 * reading::Wd(&h);
            // The dot is set one point worse than N; failing that, an '=' is rejected.
            if ((!reading::Reads(N, '=') && h.score == 1) || aside)
                SetScore(h, N->score + 1);
            else if (reading::Reads(N, '='))
                x.RejectN();
        }
    // A sure 'l'-group N pushes a dot of score 1 at a split cut one point behind it, and halves a
    // 't', but not below N - 1: 't' 60 and N 20 give 30.
    if (x.Cls(N) == 'l' && N->score < kCertain)
        for (int k = 0; k < x.V(); ++k) {
            CandidateResult& h = x.H(k);
            if (reading::Reads(&h, '.') && h.score == 1 && x.Spl(x.c(k))) SetScore(h, N->score + 1);
            if (reading::Reads(&h, 't')) SetScore(h, std::max(h.score / 2, N->score - 1));
        }
    // A double quote short of spanning the whole word, with more than half the word's ink height,
    // is rejected.
    const int wordInk = s->word.inkBounds[1] - s->word.inkBounds[0] + 1;
    if (reading::Reads(N, kDoubleQuote) && (L != -1 || x.S != ps.n) && wordInk < 2 * x.hN)
        x.RejectN();
    return r;
}

void RuleLigatureSpan(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // Any natural cut inside the span breaks the ligature.
    if (NaturalCutIn(ps, L + 1, x.S - 1)) x.RejectN();
    // A three-letter ligature whose left part reads the two-letter one by
    // itself: the narrow 'l' or 'i' is the rest of it, not a glyph.
    if ((reading::Reads(N, 23) || reading::Reads(N, 24)) && N->score < kGoodScore)
        for (int k = 0; k < x.V(); ++k) {
            CandidateResult& h = x.H(k);
            if (!(reading::Reads(&h, 'l') || reading::Reads(&h, 'i')) || h.score >= kGoodScore)
                continue;
            // The part from L to the hypothesis's cut is read alone; a failed cut ends the rule.
            GlyphCandidate* part = CutPart(ps, L, x.c(k));
            if (part == nullptr) return;
            ClassifyPiece(ps, part);
            if (reading::Reads(part, kCodeLigFF) && part->score < kGoodScore) x.Reject(h);
            FreeGlyphCandidate(part);
        }
}

void RuleShapeN(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    const LineHypothesis& lh = ps.s->word.lineHypothesis;
    // Records a well-read N wider than its ink is high in ps.wideN.
    if (reading::D0(N) < kGoodScore && x.hN < reading::Wd(N)) ps.wideN = true;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        // A 'z'-group or 'L' hypothesis that does not beat N by kClearMargin is rejected.
        if ((x.Cls(h) == 'z' || reading::Reads(&h, 'L')) && N->score < h.score + kClearMargin)
            x.Reject(h);
        if (reading::Reads(&h, 't') && N->score < kGoodScore) {
            const bool known = lh.xLine != kLineUnknown && lh.base != kLineUnknown;
            // Only a split cut has rows: a 't' joined at its top to the ink
            // left of it is the 'n''s own arch. A natural cut joins nothing.
            if ((known && 10 * (lh.base - lh.xLine + 1) >= kXHeightTTenths * reading::InkH(&h)) ||
                (x.Spl(x.c(k)) && x.tb(x.c(k)) - reading::Top(&h) < x.hN / kTenthShare))
                x.Reject(h);
        }
        if (reading::Reads(&h, 'a') && N->score < h.score + kClearMargin) {
            if (reading::Bar(N) && x.Spl(x.c(k)) && reading::Bot(&h) - 2 >= x.tb(x.c(k)) &&
                reading::D0(&h) < kGoodScore)
                x.RejectN();
            else
                x.Reject(h);
        }
        // Runs after the 't' test above, so a 't' rejected there (score kScoreRejected) passes
        // only when N scores 180 or worse.
        if ((reading::Reads(&h, 't') && h.score < N->score + kClearMargin) ||
            (reading::Reads(&h, 'i') && h.score < N->score + kIOverWideMargin)) {
            x.RejectN();
            return;
        }
    }
}

namespace {

int CompareCounters(PathSearch& ps, int cW, int32_t cutFlags);

// An 'n' cut from a whole 'm' at the join of its first arch can read much
// better than the blurred 'm' does, with an 'r' left of it. The counters
// tell "rn" from one letter, as they do when an 'm' is emitted: alike, the
// 'm' stands.
bool SplitNInsideM(PathSearch& ps, int L, int ck) {
    // Needs a split cut; false also when the cut fails.
    if (!Split(ps, ck)) return false;
    GlyphCandidate* part = CutPart(ps, L, ck);
    if (part == nullptr) return false;
    ClassifyPiece(ps, part);
    const bool r = part->count > 0 && reading::Reads(part, 'r');
    FreeGlyphCandidate(part);
    // Only "alike" (0) counts; no two counters (-1) does not.
    return r && CompareCounters(ps, L, CutFlags(ps, ck)) == 0;
}

// Steps a to i of the 'm' rule for one hypothesis; false stops the loop.
bool LetterMWithHypothesis(Ctx& x, int k, int a, int b, bool abSet) {
    PathSearch& ps = x.ps;
    GlyphCandidate* N = x.N;
    const int L = x.L;
    CandidateResult& h = x.H(k);
    const int ck = x.c(k);
    // A sure 'n' right of the cut.
    if (reading::Reads(&h, 'n') && h.score < kGoodScore) {
        if (x.Spl(ck)) {
            // With a barless N, a split cut that starts touching below N's top third separates two
            // letters.
            if (!reading::Bar(N) && x.tt(ck) > x.UpperRow()) {
                x.RejectN();
                return false;
            }
        } else if (!PieceEmpty(x.pb(ck)) && !PieceEmpty(x.pb(ck + 1)) &&
                   x.pb(ck).x1 + 2 < x.pb(ck + 1).x0) {
            SaveAsAlternative(ps, N, L);
            x.RejectN();
            return false;
        }
        // b: the part left of the 'n' may be an 'i' (an "in" read as 'm').
        const int t = NaturalCutIn(ps, ck + 1, x.S - 1) ? 0 : 1;
        if (x.Nat(ck) && x.Spl(L)) {
            x.RejectN();
            return false;
        }
        GlyphCandidate* part = CutPart(ps, L, ck);
        if (part == nullptr) return false;
        bool stop = false;
        // Across a split left cut the part is read with its marks only; a well-read 'i' means
        // "in", not 'm'.
        if (x.Spl(L)) {
            if (ReadWithMarks(ps, part, L, ck) && reading::Reads(part, 'i') &&
                part->score < kWellRead)
                stop = true;
        } else {
            // Across a natural left cut the part is read first without marks; a stroke, a mark or
            // a poor reading is read again with marks, and the better result is kept.
            ReadPart(ps, part, L, ck);
            CandidateResult saved{};
            SaveCandidateResult(part, &saved);
            if (ClassOfStrokeOrMark(x.Cls(part), reading::Code(part)) || part->score > kWellRead) {
                if (ReadWithMarks(ps, part, L, ck))
                    RestoreBetterResult(part, saved);
                else
                    FreeCandidateResult(&saved);
            } else {
                FreeCandidateResult(&saved);
            }
            if (part->score < kWellRead && reading::Reads(part, 'i')) stop = true;
        }
        FreeGlyphCandidate(part);
        if (stop) {
            x.RejectN();
            return false;
        }
        // Otherwise N is put aside as pending and rejected for the clean 'n' across a natural cut.
        if (t == 0 || x.Spl(ck)) {
            if (N->score < h.score + kClearMargin) x.Reject(h);
        } else {
            SaveAsAlternative(ps, N, L);
            x.RejectN();
        }
    }
    if (reading::Reads(&h, 'n')) {
        bool toD = false;
        // N no better than the 'n'. Clearly worse, and not a split 'n' inside an 'm', N becomes
        // the pending alternative when there is none; when the pending reading is already an 'm',
        // steps d and on are skipped.
        if (N->score >= h.score) {
            const bool clearly = N->score > h.score + kClearMargin && !SplitNInsideM(ps, L, ck);
            if (clearly && ps.pendingCut == kNoCut) {
                SaveAsAlternative(ps, N, L);
                x.RejectN();
                toD = true;
            } else if (clearly && reading::Reads(&ps.pending, 'm')) {
                toD = true;
            }
            // A sure N takes the 'n''s place: the 'n' becomes pending when there is none or it is
            // also an 'n', and it is rejected either way.
            if (!toD && N->score < kCertain) {
                if (ps.pendingCut == kNoCut || reading::Reads(&ps.pending, 'n'))
                    MoveIntoAlternative(ps, k);
                x.Reject(h);
                // Band for the left cut's ends: hN 32 gives 4 to 24 rows in from N's top and
                // bottom.
                const int lo = std::max(1, x.hN / kArchLowShare), hi = kArchHighQuarters * x.hN / 4;
                if (abSet && L >= 0 && lo <= a && a <= hi && lo <= b && b <= hi) {
                    // A piece left of L that is under half N's width and taller than 1.5 × hN
                    // marks N doubtful.
                    GlyphCandidate* left = CutPart(ps, L - 1, L);
                    if (left == nullptr) return false;
                    if (2 * reading::Wd(left) < reading::Wd(N) &&
                        2 * reading::InkH(left) > kStrokeHalves * x.hN)
                        N->resultFlags[0] = static_cast<int16_t>(N->resultFlags[0] | kDoubtful);
                    FreeGlyphCandidate(left);
                }
            }
        } else {
            // N better than the 'n': the 'n' becomes the pending alternative and is rejected.
            MoveIntoAlternative(ps, k);
            x.Reject(h);
        }
    }
    // A close 't' at a natural cut rejects N; at a split cut, N is rejected only when some inked
    // piece left of it starts more than two rows below the 't''s top.
    if (x.Cls(h) == 't' && h.score < N->score + kClearMargin) {
        if (x.Nat(ck)) {
            x.RejectN();
        } else {
            for (int p = L + 1; p <= ck; ++p)
                if (!PieceEmpty(x.pb(p)) && x.pb(p).y0 > reading::Top(&h) + 2) {
                    x.RejectN();
                    break;
                }
        }
    }
    // A round letter with a better best distance, or an 'a' close to N (with a wider margin for a
    // bar 'a'), rejects N.
    if ((x.Cls(h) == 'o' && reading::D0(&h) < reading::D0(N)) ||
        (reading::Reads(&h, 'a') && h.score < N->score + kClearMargin) ||
        (reading::Reads(&h, 'a') && reading::Bar(&h) && h.score < N->score + kWideMargin)) {
        x.RejectN();
        return false;
    }
    // A well-read 'u' always ends the loop; N is rejected unless the 'u' holds a natural cut.
    if (x.Cls(h) == 'u' && h.score < kWellRead) {
        if (!NaturalCutIn(ps, ck + 1, x.S - 1)) x.RejectN();
        return false;
    }
    // An 'i' with its dot absorbed, well read or cut naturally, rejects N; one read closer than
    // kForcedDistance has the part left of it read, and a well-read part other than 'n' rejects N.
    if (reading::Reads(&h, 'i')) {
        if (h.absorbed && (h.score < kWellRead || x.Nat(ck))) {
            x.RejectN();
            return false;
        }
        if (reading::D0(&h) < kForcedDistance) {
            GlyphCandidate* part = CutPart(ps, L, ck);
            if (part == nullptr) return false;
            ReadPart(ps, part, L, ck);
            if (part->score < kWellRead && !reading::Reads(part, 'n')) x.RejectN();
            FreeGlyphCandidate(part);
        }
    }
    // A better 'l' rejects N when cut below the top third or when N absorbed marks.
    if (x.Cls(h) == 'l' && h.score < N->score &&
        ((x.Spl(ck) && x.UpperRow() < x.tt(ck)) || N->absorbed)) {
        x.RejectN();
        return false;
    }
    if (reading::Reads(&h, 'm') && h.score < N->score && x.Spl(ck) && x.Spl(L) &&
        x.tt(ck) < x.UpperRow()) {
        x.RejectN();
        return false;
    }
    return true;
}

}  // namespace

// Returns kRuleSkip once N is rejected, which ends the chain.
int RuleLetterM(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    bool done = false;
    // For a barless N, each split cut from L + 2 to S - 1 that starts below the top third is
    // tested: with hN 30, pieces more than 27 rows high on both sides mean two glyphs.
    if (N->score < kScoreRejected && !reading::Bar(N)) {
        // Two full-height strokes on either side of a cut that touches below
        // the upper third: two glyphs, not one 'm'.
        const int f = x.hN - 3;
        for (int j = L + 2; j <= x.S - 1 && !done; ++j) {
            if (!x.Spl(j) || x.tt(j) <= x.UpperRow()) continue;
            bool left = false, right = false;
            for (int p = L + 1; p <= j - 1; ++p) left |= PieceHeight(x.pb(p)) > f;
            for (int p = j + 1; p <= x.S; ++p) right |= PieceHeight(x.pb(p)) > f;
            if (left && right) {
                x.RejectN();
                done = true;
            }
        }
    }
    if (!done) {
        // a and b are measured only when the left cut is split.
        const bool abSet = x.Spl(L);
        const int a = abSet ? x.tt(L) - x.topN + 1 : 0;
        const int b = abSet ? x.botN - x.tb(L) + 1 : 0;
        for (int k = 0; k < x.V(); ++k)
            if (!LetterMWithHypothesis(x, k, a, b, abSet)) break;
    }
    // A pending reading left at the rejected score is dropped.
    if (ps.pendingCut != kNoCut && ps.pending.score == kScoreRejected) ps.pendingCut = kNoCut;
    return x.Rejected() ? kRuleSkip : kRuleContinue;
}

int RuleLetterU(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (reading::Reads(N, 'u')) {
        // A poor barless 'u' whose split left cut starts in its bottom quarter is rejected.
        if (L >= 0 && !reading::Bar(N) && N->score > kWellRead && x.Spl(L) && x.LowCut(L))
            x.RejectN();
        // A good bar 'u' rejects dot hypotheses at split cuts.
        if (reading::Bar(N) && N->score < kGoodScore)
            for (int k = 0; k < x.V(); ++k)
                if (x.Cls(x.H(k)) == '.' && x.Spl(x.c(k))) x.Reject(x.H(k));
    }
    if (x.Cls(N) == 'u' && N->score < kGoodScore)
        for (int k = 0; k < x.V(); ++k) {
            CandidateResult& h = x.H(k);
            const int ck = x.c(k);
            // An 'r' rejects N when N scores over kSurePart against a well-read 'r', or when N's
            // best distance is over 90 and a split cut starts in its top half.
            if (reading::Reads(&h, 'r')) {
                if ((N->score > kSurePart && h.score < kWellRead) ||
                    (N->score > kSurePart && reading::D0(N) > 90 && x.Spl(ck) &&
                     2 * (x.tt(ck) - x.topN) < x.hN)) {
                    x.RejectN();
                    break;
                }
            } else if ((reading::Reads(&h, 'i') && h.absorbed) ||
                       (x.Cls(h) == 'x' && h.score < kWellRead && N->score > kSurePart)) {
                if (h.score < kFairRead || (x.Nat(ck) && x.Spl(L))) {
                    x.RejectN();
                    break;
                }
            } else if (reading::Reads(&h, 'j') && h.absorbed) {
                if (h.score < kFairRead || x.Nat(ck)) {
                    x.RejectN();
                    break;
                }
            } else if (reading::Reads(&h, 'J') && h.score < N->score) {
                SaveAsAlternative(ps, N, L);
            } else if (reading::Reads(&h, 't') && h.score < N->score + kClearMargin && x.Spl(ck) &&
                       x.topN + 2 < x.tt(ck) && x.tt(ck) < x.botN - x.hN / 3) {
                x.RejectN();
                break;
            }
        }
    return x.Rejected() ? kRuleSkip : kRuleContinue;
}

namespace {

// A 'w' whose first stroke has come loose at its foot: the stroke left of
// cut c reads worse than the whole and next to no paper lies between them.
bool LooseStrokeOfW(Ctx& x, int c) {
    GlyphCandidate* part = CutPart(x.ps, x.L, c);
    if (part == nullptr) return false;
    ReadPart(x.ps, part, x.L, c);
    // The part left of c is read alone and weighed against the whole with LooseJoinReadsWhole.
    const bool loose = LooseJoinReadsWhole(x.ps, x.L, c, x.S, x.hN, x.N->score, part->score);
    FreeGlyphCandidate(part);
    return loose;
}

}  // namespace

void RuleShapeW(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // Only 'w'-group candidates.
    if (x.Cls(N) != 'w') return;
    const LatinState* s = ps.s;
    if (N->score < kGoodScore)
        for (int k = 0; k < x.V(); ++k) {
            CandidateResult& h = x.H(k);
            if (x.Cls(h) != '.' || !x.Spl(x.c(k))) continue;
            GlyphCandidate* part = CutPart(ps, L, x.c(k));
            // A failed cut ends the whole rule.
            if (part == nullptr) return;
            // Dot hypotheses at split cuts are rejected by smallMarkKind: kind 2 when their top
            // lies within two rows below the part's top, kind 1 when their bottom lies more than
            // two rows below the part's.
            const int kind = s->engine.tables.smallMarkKind[reading::Code(&h) & 0xFF];
            if ((kind == 2 && reading::Top(&h) < reading::Top(part) + 2) ||
                (kind == 1 && reading::Bot(part) + 2 < reading::Bot(&h)))
                x.Reject(h);
            FreeGlyphCandidate(part);
        }
    bool anyNatural = false;
    for (int k = 0; k < x.V(); ++k) anyNatural |= x.Nat(x.c(k));
    // Split left cut. A close 'r' at a split cut starting above its bottom quarter is pushed one
    // point behind N; any 'y'-group hypothesis rejects N and ends the loop; only the first
    // hypothesis at a natural cut can reject N as a 'v'.
    if (x.Spl(L)) {
        bool naturalSeen = false;
        for (int k = 0; k < x.V(); ++k) {
            CandidateResult& h = x.H(k);
            const int ck = x.c(k);
            if (x.Cls(h) != 'v' && reading::Reads(&h, 'r') && N->score - h.score < kClearMargin &&
                x.Spl(ck) &&
                (reading::Bot(&h) - reading::Top(&h)) / 4 < reading::Bot(&h) - x.tt(ck))
                SetScore(h, N->score + 1);
            if (x.Cls(h) == 'y') {
                x.RejectN();
                break;
            }
            if (x.Cls(h) == 'v' && x.Nat(ck) && !naturalSeen) x.RejectN();
            if (x.Nat(ck)) naturalSeen = true;
        }
    } else if (anyNatural) {
        for (int k = 0; k < x.V(); ++k) {
            CandidateResult& h = x.H(k);
            const int ck = x.c(k);
            const bool vy = x.Cls(h) == 'v' || x.Cls(h) == 'y';
            if (!vy) continue;
            if (x.Nat(ck) && h.score < N->score + kClearMargin) {
                if (NaturalCutIn(ps, ck + 1, x.S - 1)) {
                    if (N->score < h.score + kWideMargin) x.Reject(h);
                } else if (!LooseStrokeOfW(x, ck)) {
                    x.RejectN();
                }
            } else if (N->score < h.score + kNarrowMargin) {
                x.Reject(h);
            }
        }
    } else {
        // No natural cut anywhere: a fair 'v' part left of a 'v' hypothesis (with a bar N, also a
        // 'z' or 'r' part, and a 'u' hypothesis) pushes the hypothesis one point behind N.
        for (int k = 0; k < x.V(); ++k) {
            CandidateResult& h = x.H(k);
            if (!(x.Cls(h) == 'v' || (x.Cls(h) == 'u' && reading::Bar(N)))) continue;
            GlyphCandidate* part = CutPart(ps, L, x.c(k));
            if (part == nullptr) return;
            ReadPart(ps, part, L, x.c(k));
            const int pc = x.Cls(part);
            if ((pc == 'v' || (reading::Bar(N) && (pc == 'z' || reading::Reads(part, 'r')))) &&
                part->score < kFairRead)
                SetScore(h, N->score + 1);
            FreeGlyphCandidate(part);
        }
    }
    // A good N is rejected by a close, well-read barless 'l' that is no '/', and by a close 'y' or
    // one at a natural cut; a bar 'N' at a split cut is pushed one point behind N.
    if (N->score < kGoodScore)
        for (int k = 0; k < x.V(); ++k) {
            CandidateResult& h = x.H(k);
            if (x.Cls(h) == 'l' && !reading::Reads(&h, '/') && !reading::Bar(&h) &&
                h.score < kWellRead && h.score < N->score + kClearMargin)
                x.RejectN();
            if (x.Cls(h) == 'N' && reading::Bar(&h) && x.Spl(x.c(k)) &&
                N->score < h.score + kClearMargin)
                SetScore(h, N->score + 1);
            if (x.Cls(h) == 'y' && (h.score < N->score + kClearMargin || x.Nat(x.c(k))))
                x.RejectN();
        }
}

void RuleCapitalN(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // Only a readable 'N' with a natural left cut; 'v' hypotheses at split cuts within
    // kClearMargin fall one point behind it.
    if (!reading::Reads(N, 'N') || N->score > kReadable || !x.Nat(L)) return;
    for (int k = 0; k < x.V(); ++k)
        if (x.Cls(x.H(k)) == 'v' && x.Spl(x.c(k)) && N->score < x.H(k).score + kClearMargin)
            SetScore(x.H(k), N->score + 1);
}

void RuleCapitalD(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // Only a readable 'D' with a natural left cut; ')' or '>' at split cuts fall one point behind
    // it.
    if (!reading::Reads(N, 'D') || N->score > kReadable || !x.Nat(L)) return;
    for (int k = 0; k < x.V(); ++k)
        if ((reading::Reads(&x.H(k), ')') || reading::Reads(&x.H(k), '>')) && x.Spl(x.c(k)))
            SetScore(x.H(k), N->score + 1);
}

void RuleCapitalT(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 'T')) return;
    // A well-read 'T' with a natural left cut rejects 'r' and 'f' hypotheses.
    if (N->score < kWellRead && x.Nat(L))
        for (int k = 0; k < x.V(); ++k)
            if (reading::Reads(&x.H(k), 'r') || reading::Reads(&x.H(k), 'f')) x.Reject(x.H(k));
    // Across a split left cut, while no alternative is pending: an 'r' slightly worse than N
    // becomes pending, and for an 'r' as good or slightly better N does; once one is set, the loop
    // stops.
    if (N->score < kWellRead && x.Spl(L))
        for (int k = 0; k < x.V() && ps.pendingCut == kNoCut; ++k) {
            const CandidateResult& h = x.H(k);
            if (!reading::Reads(&h, 'r')) continue;
            if (N->score < h.score && h.score < N->score + kClearMargin)
                MoveIntoAlternative(ps, k);
            else if (h.score <= N->score && N->score < h.score + kClearMargin)
                SaveAsAlternative(ps, N, L);
        }
    if (N->score < kGoodScore && x.Nat(L))
        for (int k = 0; k < x.V(); ++k)
            if (reading::Reads(&x.H(k), '-') && x.Spl(x.c(k))) x.Reject(x.H(k));
    // A split left cut starting below N's top third rejects N.
    if (x.Spl(L) && x.tt(L) > x.topN + (x.botN - x.topN) / kUpperShare) x.RejectN();
}

void RuleLetterG(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // Only a 'g' scoring from 21 to 79.
    if (!reading::Reads(N, 'g') || N->score < 21 || N->score >= kFairRead) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        // Piece c(k) ends at the hypothesis's left cut; reaching past the 'J''s middle, it
        // overlaps the 'J'.
        const PieceBox& left = x.pb(x.c(k));
        if (reading::Reads(&h, 'J') && !PieceEmpty(left) && left.x1 > (x.Lx(&h) + x.Rx(&h)) / 2)
            x.Reject(h);
    }
}

void RuleLetterI(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 'i') || N->score > kReadable) return;
    // Without an absorbed dot, a split left cut whose touching starts no more than a row below N's
    // top rejects N unless a natural cut lies inside; the rule ends either way.
    if (!N->absorbed && L >= 0 && x.Spl(L) && x.topN > x.tt(L) - 2) {
        if (!NaturalCutIn(ps, L + 1, x.S - 1)) x.RejectN();
        return;
    }
    // A split left cut starting above N's middle plus two rows: any 'i' hypothesis takes the
    // better score and N is rejected.
    if (x.Spl(L) && x.tt(L) - 2 < (x.topN + x.botN) / 2) {
        for (int k = 0; k < x.V(); ++k)
            if (reading::Reads(&x.H(k), 'i')) {
                SetScore(x.H(k), std::min<int>(x.H(k).score, N->score));
                x.RejectN();
                return;
            }
    }
    // The rest applies to a bar 'i' only.
    if (!reading::Bar(N)) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        if (reading::Reads(&h, 'i') && h.score < N->score + kClearMargin) {
            x.RejectN();
            return;
        }
        if (reading::Bar(&h) && reading::Reads(&h, 'i') && N->score < h.score + kClearMargin)
            x.Reject(h);
        // A dot at a natural cut sharing N's top row is the dot of this 'i'.
        if (x.Cls(h) == '.' && x.Nat(x.c(k)) && reading::Top(&h) == x.topN) x.Reject(h);
    }
}

void RuleShapeDot(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // A well-read dot rejects dot hypotheses at split cuts.
    if (x.Cls(N) != '.' || N->score >= kWellRead) return;
    for (int k = 0; k < x.V(); ++k)
        if (x.Cls(x.H(k)) == '.' && x.Spl(x.c(k))) x.Reject(x.H(k));
}

void RuleLetterK(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!(reading::Reads(N, 'k') || reading::Reads(N, 'K')) || N->score >= kGoodScore) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        // An 'e'-group letter, or a good 't', at a natural cut rejects a good 'k' or 'K'.
        if ((x.Cls(h) == 'e' && x.Nat(ck)) ||
            (reading::Reads(&h, 't') && h.score < kGoodScore && x.Nat(ck))) {
            x.RejectN();
            return;
        }
        // With a bar N, close 'z' and 'e' hypotheses lose; '<' or '(' at a split cut lose when N's
        // left cut is natural.
        if ((x.Cls(h) == 'z' || x.Cls(h) == 'e') && N->score < h.score + kClearMargin &&
            reading::Bar(N))
            x.Reject(h);
        else if ((reading::Reads(&h, '<') || reading::Reads(&h, '(')) && x.Spl(ck) && x.Nat(L))
            x.Reject(h);
    }
}

void RuleSixBEszett(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!(reading::Reads(N, '6') || reading::Reads(N, 'B') || reading::Reads(N, kSharpS)) ||
        N->score >= kGoodScore)
        return;
    // A '3' at a split cut starting above N's middle is part of the '6', 'B' or sharp s.
    for (int k = 0; k < x.V(); ++k)
        if (reading::Reads(&x.H(k), '3') && x.Spl(x.c(k)) && x.tt(x.c(k)) < (x.botN + x.topN) / 2)
            x.Reject(x.H(k));
}

void RuleShapeO(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (x.Cls(N) != 'o' || N->score >= kGoodScore) return;
    // A good round N rejects ')' at split cuts.
    for (int k = 0; k < x.V(); ++k)
        if (reading::Reads(&x.H(k), ')') && x.Spl(x.c(k))) x.Reject(x.H(k));
}

void RuleLetterP(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 'p') || N->score >= kGoodScore) return;
    for (int k = 0; k < x.V(); ++k) {
        if (reading::Reads(&x.H(k), ')') && x.Spl(x.c(k))) x.Reject(x.H(k));
        // An 'o'-group hypothesis at a natural cut rejects a 'p'.
        if (x.Cls(x.H(k)) == 'o' && x.Nat(x.c(k))) x.RejectN();
    }
}

void RuleLetterH(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 'h') || N->score >= kGoodScore) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        // Low: a natural cut or one starting in N's bottom quarter.
        const bool low = x.Nat(ck) || x.LowCut(ck);
        // Worn type breaks the arch off the stem: the whole still wins.
        if (x.Nat(ck) && LooseJoinReadsWhole(ps, L, ck, x.S, x.hN, N->score, h.score)) continue;
        if (reading::Reads(&h, 'n')) {
            if (low) {
                x.RejectN();
                break;
            }
        } else if ((reading::Reads(&h, 'i') || reading::Reads(&h, 'j')) &&
                   reading::D0(&h) != kForcedDistance) {
            if (low) {
                h.codes[0] = 'i';
                x.RejectN();
                break;
            }
        } else if (reading::Reads(&h, 'a') && x.Nat(ck)) {
            x.RejectN();
            break;
        } else if (x.Cls(h) == 'l' && x.Spl(ck) &&
                   std::abs(x.tt(ck) - reading::Top(&h)) <=
                       (N->bottom - N->top + 1) / kStemTopShare) {
            x.Reject(h);
        } else if (x.Cls(h) == 'z' && reading::Bar(N)) {
            x.Reject(h);
        }
    }
    if (x.Rejected()) return;
    // A split cut starting in N's bottom quarter, with a piece over half hN high on its left
    // (pieces L + 1..j) and one over a third on its right, separates two glyphs.
    for (int j = L + 1; j <= x.S - 1; ++j) {
        if (!x.Spl(j) || x.tt(j) <= x.botN - x.hN / kLowCutShare) continue;
        bool left = false, right = false;
        for (int p = L + 1; p <= j; ++p) left |= PieceHeight(x.pb(p)) > x.hN / 2;
        for (int p = j + 1; p <= x.S; ++p) right |= PieceHeight(x.pb(p)) > x.hN / 3;
        if (left && right) x.RejectN();
    }
}

void RuleCapitalH(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // Only an 'H' scoring from 31 to 99.
    if (!reading::Reads(N, 'H') || N->score < 31 || N->score > kReadable) return;
    for (int k = 0; k < x.V(); ++k) {
        const CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        // True for a split cut that starts touching above N's bottom quarter.
        const bool lowTouch = x.Spl(ck) && !x.LowCut(ck);
        // An 'l' or '/' not at such a cut rejects N within kClearMargin, and otherwise skips the
        // remaining tests.
        if ((x.Cls(h) == 'l' || reading::Reads(&h, '/')) && !lowTouch) {
            if (h.score < N->score + kClearMargin) {
                x.RejectN();
                return;
            }
            continue;
        }
        // Rejects N without ending the loop, unlike the 'f' test.
        if (reading::Reads(&h, 'i') && (x.Nat(ck) || x.LowCut(ck))) x.RejectN();
        if (reading::Reads(&h, 'f') && (x.Nat(ck) || h.score < N->score + kClearMargin)) {
            x.RejectN();
            return;
        }
    }
}

// ---- second set ----

void RuleLettersRF(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!(reading::Reads(N, 'r') || reading::Reads(N, 'f')) || N->score >= kGoodScore) return;
    // A good 'r' or 'f' rejects dot hypotheses at split cuts starting in its top quarter.
    for (int k = 0; k < x.V(); ++k)
        if (x.Cls(x.H(k)) == '.' && x.Spl(x.c(k)) && 4 * (x.tt(x.c(k)) - x.topN) < x.hN)
            x.Reject(x.H(k));
}

void RuleShapeY(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (x.Cls(N) != 'y' || N->score >= kGoodScore) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        if (x.Cls(h) == '.') {
            // A dot near N's top is rejected, one below N's top third rejects N, and one right of
            // N's middle with its bottom in N's lower half, at a natural cut, raises N's score by
            // half of N's best distance over kWellRead: a distance of 70 adds 10.
            if (reading::Top(&h) < x.topN + 2) {
                x.Reject(h);
            } else if (x.topN + (x.botN - x.topN) / kUpperShare < reading::Top(&h)) {
                x.RejectN();
            } else if (x.Nat(ck) && reading::Bot(&h) > (x.botN + x.topN) / 2 &&
                       h.left > (N->left + N->right) / 2) {
                const int add = (reading::D0(N) - kWellRead) / 2;
                if (add >= 0) SetScore(N, N->score + add);
            }
        } else if (x.Cls(h) == 'J' && reading::Bar(N)) {
            x.Reject(h);
        } else if ((reading::Reads(&h, 't') && reading::Bar(&h)) ||
                   (reading::Reads(&h, 'r') && x.Spl(ck) &&
                    x.tt(ck) > (reading::Bot(&h) - reading::Top(&h)) / 2)) {
            x.Reject(h);
        }
    }
}

void RuleShapeV(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (x.Cls(N) != 'v') return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        // A well-read 'v' rejects the first 'r' at least two rows shorter (or any 'r' with a
        // natural left cut), or a dot within two rows of its top, and stops.
        if (N->score < kWellRead &&
            ((reading::Reads(&h, 'r') && (x.hN - 2 >= reading::InkH(&h) || x.Nat(L))) ||
             (x.Cls(h) == '.' && reading::Top(&h) - x.topN < 2))) {
            x.Reject(h);
            break;
        }
        // A well-read 'v' at a natural cut whose top lies more than a quarter of hN below N's top
        // rejects N.
        if (x.Cls(h) == 'v' && h.score < kWellRead && x.Nat(x.c(k)) &&
            x.hN / 4 < reading::Top(&h) - x.topN)
            x.RejectN();
    }
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        bool stroke = false;
        // A stroke hypothesis has some reading of '/' or of a bar 'l'.
        for (int i = 0; i < std::min<int>(h.count, kGlyphReadings); ++i)
            stroke |= h.codes[i] == '/' || (h.codes[i] == 'l' && (h.resultFlags[i] & kGlyphBar));
        if (!stroke) continue;
        // A stroke ending within a row of N's bottom at a natural cut rejects N; at a split cut,
        // with both of N's cuts natural, the stroke is rejected.
        if (std::abs(reading::Bot(&h) - x.botN) < 2 && x.Nat(x.c(k))) {
            x.RejectN();
            return;
        }
        if (x.Spl(x.c(k)) && x.Nat(L) && x.Nat(x.S)) x.Reject(h);
    }
}

void RuleLigature20(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, kCodeLigFF) || N->score >= kWellRead) return;
    // The right-hand part of an "ff" is an 'f'; a sure 't' there (two touching
    // 't's read as the ligature) is no part of one, any more than an 'r'.
    for (int k = 0; k < x.V(); ++k)
        if ((reading::Reads(&x.H(k), 'r') || reading::Reads(&x.H(k), 't')) &&
            x.H(k).score < kWellRead)
            x.RejectN();
}

void RuleLetterT(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 't')) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        // A close 't' with split cuts on both sides of both glyphs means two 't's.
        if (reading::Reads(&h, 't') && h.score < N->score + kTOverWideMargin && x.Spl(ck) &&
            x.Spl(L)) {
            x.RejectN();
            return;
        }
        if (reading::Reads(&h, ':') && x.Spl(ck)) x.Reject(h);
        // For a well-read 't', a dot is rejected when the part left of it reaches at least as low
        // as the dot and as the cut's bottom.
        if (reading::Reads(&h, '.') && N->score < kWellRead) {
            GlyphCandidate* part = CutPart(ps, L, ck);
            if (part == nullptr) return;
            if (reading::Bot(part) >= reading::Bot(&h) && reading::Bot(part) >= x.tb(ck))
                x.Reject(h);
            FreeGlyphCandidate(part);
        }
        // A comma at a split cut whose middle lies left of N's right edge is the 't''s own foot.
        if (reading::Reads(&h, ',') && x.Spl(ck) && N->score < kWellRead &&
            (h.left + h.right) / 2 < N->right)
            x.Reject(h);
    }
}

void RuleShapeX(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (x.Cls(N) != 'x' || N->score >= kWellRead || reading::Bar(N)) return;
    for (int k = 0; k < x.V(); ++k) {
        const CandidateResult& h = x.H(k);
        // An 'r' spanning all but two of N's ink rows, well read, rejects a barless 'x'.
        if (reading::Reads(&h, 'r') && reading::Bot(&h) - reading::Top(&h) >= x.botN - x.topN - 2 &&
            h.score < kWellRead)
            x.RejectN();
    }
}

void RuleLetterA(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 'a') || N->score >= kGoodScore) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        // A good 'r' at a natural cut, or at a cut starting in N's bottom half, rejects N;
        // otherwise, unless N has a bar, the part left of the 'r' is read and a part under
        // kCertain rejects N, as does a failed cut.
        if (reading::Reads(&h, 'r') && h.score < kGoodScore) {
            if (x.Nat(ck) || 2 * (x.botN - x.tt(ck)) < x.hN) {
                x.RejectN();
                break;
            }
            if (reading::Bar(N)) continue;
            GlyphCandidate* part = CutPart(ps, L, ck);
            if (part == nullptr) {
                x.RejectN();
                break;
            }
            ReadPart(ps, part, L, ck);
            const int score = part->score;
            FreeGlyphCandidate(part);
            if (score >= kCertain) continue;
            x.RejectN();
            break;
        }
        // With a bar N, an 'l' at a split cut starting within kNearRows of N's top is rejected,
        // and the loop stops.
        if (reading::Reads(&h, 'l') && reading::Bar(N) && x.Spl(ck) &&
            x.tt(ck) < x.topN + kNearRows) {
            x.Reject(h);
            break;
        }
    }
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        // Only the first poorly matched 'z' at a split cut near N's top is rejected.
        if (reading::Reads(&h, 'z') && reading::D0(&h) > kFairRead && x.Spl(x.c(k)) &&
            std::abs(x.topN - x.tt(x.c(k))) < kNearRows) {
            x.Reject(h);
            break;
        }
    }
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        if (reading::Reads(&h, 'L') && N->score < h.score + kClearMargin) x.Reject(h);
        // A 'd' whose middle lies left of N's right edge overlaps the 'a'.
        if (reading::Reads(&h, 'd') && N->right > (h.left + h.right) / 2) x.Reject(h);
    }
}

void RuleCapitalJ(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 'J') || N->score >= kGoodScore) return;
    // A close barless 'l' rejects a good 'J'.
    for (int k = 0; k < x.V(); ++k)
        if (x.Cls(x.H(k)) == 'l' && !reading::Bar(&x.H(k)) &&
            x.H(k).score < N->score + kClearMargin)
            x.RejectN();
}

void RuleCapitalM(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // Only a good 'M' with natural cuts on both sides.
    if (!reading::Reads(N, 'M') || N->score >= kGoodScore || !x.Nat(x.S) || !x.Nat(L)) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        if ((x.Cls(h) == 'l' && !h.absorbed) || reading::Reads(&h, '[') ||
            reading::Reads(&h, '\\')) {
            const bool capitalI = reading::HasResult(&h, 'I') && !reading::HasResult(&h, 'l') &&
                                  !reading::HasResult(&h, '1') && x.tb(ck) - x.topN <= x.hN / 6;
            if (!capitalI && x.Spl(ck) && x.tt(ck) <= (x.botN + x.topN) / 2) x.Reject(h);
            continue;
        }
        // An 'A'-group or '4' hypothesis at a split cut within kWideMargin of N is rejected.
        if ((x.Cls(h) == 'A' || reading::Reads(&h, '4')) && x.Spl(ck) &&
            N->score < h.score + kWideMargin)
            x.Reject(h);
    }
}

void RuleCapitalF(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 'F') || N->score >= kGoodScore || !x.Nat(L) || !x.Nat(x.S)) return;
    for (int k = 0; k < x.V(); ++k) {
        const int ck = x.c(k);
        // An '=' or ':' at a split cut starting above N's middle is part of the 'F'.
        if ((reading::Reads(&x.H(k), '=') || reading::Reads(&x.H(k), ':')) && x.Spl(ck) &&
            x.tt(ck) < (x.botN + x.topN) / 2)
            x.Reject(x.H(k));
    }
}

namespace {

// The piece left of a 'b' bowl is its ascender alone when it stops more than
// this share of N's ink height above N's ink bottom; "lo" leaves a full 'l'.
constexpr int kAscenderShareDivisor = 3;

// True when the part (L, ck) left of a bowl hypothesis ends well above N's
// base: splitting there would leave a stem mark beside an 'o', so a clean 'b'
// must not give way to its own bowl.
bool AscenderAlone(PathSearch& ps, const GlyphCandidate* N, int L, int ck) {
    GlyphCandidate* part = CutPart(ps, L, ck);
    if (part == nullptr) return false;
    // Bottoms in box rows: part top plus its last ink row. With N's ink 30 rows high, the part
    // must stop more than 10 rows above N's bottom.
    const int partBottom = part->top + part->lastInkRow;
    const int nBottom = N->top + N->lastInkRow;
    const int inkHeight = N->lastInkRow - N->firstInkRow + 1;
    FreeGlyphCandidate(part);
    return kAscenderShareDivisor * (nBottom - partBottom) > inkHeight;
}

}  // namespace

void RuleShapeB(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // A well-read 'b'-group letter or 'k' over more than one piece, with a split right cut and a
    // natural cut inside, is rejected.
    if ((x.Cls(N) == 'b' || reading::Reads(N, 'k')) && N->score < kWellRead && x.S - L > 1 &&
        x.Spl(x.S) && NaturalCutIn(ps, L + 1, x.S - 1))
        x.RejectN();
    if (!reading::Reads(N, 'b') || N->score > kReadable) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        // An 'i' within kWideMargin rejects the 'b' outright.
        if (reading::Reads(&h, 'i') && h.score < N->score + kWideMargin) {
            x.RejectN();
            return;
        }
        if (x.Cls(h) != 'o' && !reading::Reads(&h, 'a')) continue;
        const bool closeO = h.score < N->score + kClearMargin && reading::D0(N) < kFairRead &&
                            !AscenderAlone(ps, N, L, ck);
        // A close bowl (unless the part left of it is an ascender alone), a natural cut or a cut
        // starting in N's bottom third rejects N, and the bowl's score is halved, 60 becoming 30.
        if (closeO || x.Nat(ck) || x.LowerThirdCut(ck)) {
            x.RejectN();
            h.score = static_cast<int16_t>(h.score / 2);
            return;
        }
    }
}

void RuleDigitSeven(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // A '7' over more than one piece, with a split cut at an edge and a natural cut inside, is
    // rejected.
    if (reading::Reads(N, '7') && x.S - L > 1 && (x.Spl(L) || x.Spl(x.S)) &&
        NaturalCutIn(ps, L + 1, x.S - 1))
        x.RejectN();
}

namespace {

// Steps e and f of the 'd' rule: the part left of a narrow hypothesis may be
// the 'c' of "cl". False ends the rule.
bool LetterDPart(Ctx& x, int k) {
    PathSearch& ps = x.ps;
    GlyphCandidate* N = x.N;
    CandidateResult& h = x.H(k);
    const int ck = x.c(k);
    // The part left of the hypothesis is read as in the 'm' rule: strokes, marks and poor readings
    // are read again with marks and the better result kept.
    GlyphCandidate* part = CutPart(ps, x.L, ck);
    if (part == nullptr) return false;
    ReadPart(ps, part, x.L, ck);
    CandidateResult saved{};
    SaveCandidateResult(part, &saved);
    if (Either(x.Cls(part), "lJz][") || reading::Reads(part, 'i') || reading::Reads(part, 'j') ||
        part->score > kWellRead) {
        if (ReadWithMarks(ps, part, x.L, ck))
            RestoreBetterResult(part, saved);
        else
            FreeCandidateResult(&saved);
    } else {
        FreeCandidateResult(&saved);
    }
    const bool isC = reading::Reads(part, 'c') || reading::Reads(part, 'C');
    // Rows from the cut's first touching row to N's bottom.
    const int below = x.botN - x.tt(ck);
    bool end = false;
    // A 'c' across a split cut starting above N's bottom quarter: the hypothesis is rejected when
    // the cut also starts above the bottom third and the hypothesis is no 't'. hN 30 and 8 rows
    // below: 30 < 32, but not 30 < 24, so it stays.
    if (isC && x.Spl(ck) && x.hN < 4 * below) {
        if (x.hN < 3 * below && !reading::Reads(&h, 't')) x.Reject(h);
    } else {
        const LineHypothesis& lh = ps.s->word.lineHypothesis;
        // The rule ends with N rejected for a well-read part at a natural cut, unless an 'l' meets
        // the bowl or the join is loose, or for an absorbed part within kMarkedPartMargin of N.
        if ((x.Nat(ck) && part->score < kWellRead && reading::D0(part) < kGoodScore &&
             !(x.Cls(h) == 'l' && BowlMeetsStem(ps, x.L, ck, x.S, N->score)) &&
             !LooseJoinReadsWhole(ps, x.L, ck, x.S, x.hN, N->score, part->score)) ||
            (part->absorbed && N->score + kMarkedPartMargin >= part->score))
            end = true;
        else if (isC && x.Spl(ck) && CutTouchRows(ps, ck) <= 2 && 4 * x.hN < 5 * reading::Wd(N) &&
                 6 * below < x.hN)
            end = true;
        else if (reading::Reads(part, 't') && lh.base != 0 &&
                 reading::InkH(part) - (lh.base - lh.xLine) >= (lh.base - lh.xLine + 1) / 8)
            end = true;
    }
    FreeGlyphCandidate(part);
    if (end) x.RejectN();
    return !end;
}

}  // namespace

void RuleLetterD(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // Only a readable 'd' over at least two pieces.
    if (!reading::Reads(N, 'd') || N->score > kReadable || x.S - L < 2) return;
    if ((x.Spl(L) || x.Spl(x.S)) && NaturalCutIn(ps, L + 1, x.S - 1)) {
        x.RejectN();
        return;
    }
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        const int m = N->score;
        const int cls = x.Cls(h);
        // An 'l' or 'i' cut at a split starting in the bottom third, with a split left cut and a
        // barless N, rejects N.
        if (L >= 0 && (cls == 'l' || reading::Reads(&h, 'i')) && x.Spl(ck) && x.Spl(L) &&
            x.LowerThirdCut(ck) && !reading::Bar(N)) {
            x.RejectN();
            return;
        }
        if (reading::Reads(&h, 'i') && h.absorbed) {
            x.RejectN();
            return;
        }
        bool readPart = true;
        // An unabsorbed 'j' at a split cut is rejected and its left part is not read.
        if (reading::Reads(&h, 'j') && !h.absorbed && x.Spl(ck)) {
            x.Reject(h);
            readPart = false;
        } else if (m <= 40) {
            // A 'd' joins its bowl to its stem: whatever the piece right of a
            // natural cut reads, the ink left of it is read on its own.
            readPart = x.Nat(ck) || ((cls == 'i' || cls == 'l' || cls == 't') && h.score < m);
        }
        if (readPart && !LetterDPart(x, k)) return;
        // Between natural cuts, an 'i', 'l' or 't' at a split cut scoring no better than N is
        // rejected.
        if (x.Nat(L) && x.Nat(x.S) && x.Spl(ck) && (cls == 'i' || cls == 'l' || cls == 't') &&
            h.score >= N->score)
            x.Reject(h);
    }
}

void RuleCapitalU(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 'U')) return;
    for (int k = 0; k < x.V(); ++k)
        if (reading::Reads(&x.H(k), 'l') && x.H(k).score < 60 && ps.pendingCut == kNoCut) {
            SaveAsAlternative(ps, N, L);
            x.RejectN();
            return;
        }
}

void RuleCapitalL(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 'L')) return;
    const LatinState* s = ps.s;
    const int wordInk = s->word.inkBounds[1] - s->word.inkBounds[0] + 1;
    if (N->score < kGoodScore) {
        // Across a split left cut, a 'L' narrower than half its ink height is rejected.
        if (x.Spl(L) && 2 * reading::Wd(N) < x.hN) {
            x.RejectN();
        } else if (x.S - L > 1) {
            const PieceBox& P = x.pb(x.S);
            const PieceBox& before = x.pb(x.S - 1);
            const int w = P.x1 - P.x0 + 1;
            // The last piece stands apart when it is at least as tall as wide, no wider than a
            // third of the word's ink height, and separated by more than half its width: 4 wide
            // needs over 2 blank columns.
            const bool apart = !PieceEmpty(P) && !PieceEmpty(before) && P.y1 - P.y0 + 1 >= w &&
                               wordInk / 3 >= w && w / 2 < P.x0 - before.x1;
            if (apart) {
                const CandidateResult& h0 = x.H(0);
                // A standing-apart last piece rejects N after a gap, across a split left cut, or
                // when the first hypothesis scores 1 or is a well-read colon starting more than
                // two rows below N's top.
                if (ps.gapSeen || x.Spl(L) || (x.V() > 0 && h0.score == 1) ||
                    (x.V() > 0 && reading::Reads(&h0, ':') && h0.score < kWellRead &&
                     x.topN + 2 < reading::Top(&h0)))
                    x.RejectN();
            } else {
                for (int k = 0; k < x.V(); ++k) {
                    CandidateResult& h = x.H(k);
                    const int ck = x.c(k);
                    const bool dash = reading::Reads(&h, '-') || reading::Reads(&h, '_');
                    if (dash && x.Spl(ck) && x.Nat(L)) x.Reject(h);
                    // Dashes at split cuts lose to a 'L' with a natural left cut; at natural cuts
                    // they, a dot of score 1 or a better quote or comma reject N.
                    if ((dash && x.Nat(ck)) ||
                        (reading::Reads(&h, '.') && h.score == 1 && x.Nat(ck)) ||
                        ((reading::Reads(&h, '\'') || reading::Reads(&h, ',')) &&
                         h.score < N->score && x.Nat(ck)))
                        x.RejectN();
                }
            }
        }
    }
    // Over exactly two pieces with a natural right cut, a last piece set off by more than half its
    // width rejects N.
    if (N->score < kGoodScore && x.Nat(x.S) && x.S - L == 2) {
        const PieceBox& P = x.pb(x.S);
        const PieceBox& before = x.pb(x.S - 1);
        if (!PieceEmpty(P) && !PieceEmpty(before) && (P.x1 - P.x0 + 1) / 2 < P.x0 - before.x1)
            x.RejectN();
    }
    // With a poor best distance, any later piece reaching more than two rows below the first
    // piece's bottom rejects N.
    if (N->score < kGoodScore && reading::D0(N) > kGoodScore && L + 1 <= ps.n) {
        const PieceBox& first = x.pb(L + 1);
        for (int p = L + 2; p <= x.S && !PieceEmpty(first); ++p)
            if (!PieceEmpty(x.pb(p)) && x.pb(p).y1 > first.y1 + 2) {
                x.RejectN();
                break;
            }
    }
}

void RuleLetterL(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    // A split left cut starting between a tenth and a half of hN below N's top: hN 30 and topN 10
    // give rows 13 to 24.
    if (reading::Reads(N, 'l') && x.Spl(L) && x.topN + x.hN / kTenthShare <= x.tt(L) &&
        x.tt(L) < x.topN + x.hN / 2)
        x.RejectN();
}

void RuleGermanUmlautU(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (N->score >= kGoodScore) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        if (!reading::Reads(&h, 'i')) continue;
        GlyphCandidate* part = CutPart(ps, L, x.c(k));
        if (part == nullptr) return;
        // An 'i' whose left part overlaps no component rejects N; otherwise it is halved at a
        // natural cut and doubled at a split one, 30 becoming 15 or 60.
        const int overlaps = CandidateOverlapsComponent(ps.s, part);
        FreeGlyphCandidate(part);
        if (!overlaps) {
            x.RejectN();
            return;
        }
        SetScore(h, x.Nat(x.c(k)) ? h.score / 2 : h.score * 2);
    }
}

void RuleCapitalG(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (!reading::Reads(N, 'G') || N->score >= kGoodScore) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        // The hypothesis's middle lies left of the cut's leftmost path column.
        const bool leftOfCut = ck >= 0 && (x.Lx(&h) + x.Rx(&h)) / 2 < CutMaxLeft(ps, ck);
        // Compares the hypothesis's drop below N's top with a third of topN + botN, as written.
        if ((x.Spl(ck) || leftOfCut) && (x.topN + x.botN) / 3 < reading::Top(&h) - x.topN)
            x.Reject(h);
    }
}

void RuleFrenchOE(PathSearch& ps, GlyphCandidate* N, int L) {
    Ctx x(ps, N, L);
    if (N->score >= kGoodScore) return;
    for (int k = 0; k < x.V(); ++k) {
        CandidateResult& h = x.H(k);
        const int ck = x.c(k);
        // Only an 'e' at a split cut touching over more than half of hN.
        if (!reading::Reads(&h, 'e') || !x.Spl(ck) || x.hN / 2 >= x.tb(ck) - x.tt(ck)) continue;
        GlyphCandidate* part = CutPart(ps, L, ck);
        if (part == nullptr) return;
        ReadPart(ps, part, L, ck);
        // Ink heights within a quarter of each other (a ratio from 0.8 to 1.25: 20 allows 17 to
        // 24) and a 'C', 'O', 'c' or 'o' part make the pair one ligature.
        if (part->count > 0 && 4 * reading::InkH(part) < 5 * reading::InkH(&h) &&
            4 * reading::InkH(&h) < 5 * reading::InkH(part) &&
            (reading::Reads(part, 'C') || reading::Reads(part, 'O') || reading::Reads(part, 'c') ||
             reading::Reads(part, 'o')))
            x.Reject(h);
        FreeGlyphCandidate(part);
    }
}

// ---- the chain ----

namespace {

// True when the engine loaded that language.
bool Bound(const LatinState* s, int language) { return s->engine.loadedLanguages[language] != 0; }

}  // namespace

// Runs the letter rules over N in a fixed order; only the first rule and the 'm' and 'u' rules can
// end the chain early. Later rules see the scores earlier ones set.
int RunLetterRules(PathSearch& ps, GlyphCandidate* N, int L) {
    const LatinState* s = ps.s;
    const uint8_t* group = s->engine.tables.shapeGroup;
    auto cls = [&] { return N->count > 0 ? group[reading::Code(N) & 0xFF] : -1; };
    const int first = RuleColonsAndMarks(ps, N, L);
    // A take or a reject from the first rule skips the rest, PenalizePunctuation included.
    if (first == kVerdictReject || first == kRuleTake) return first;
    if (N->count > 0 && IsLigatureCode(reading::Code(N))) RuleLigatureSpan(ps, N, L);
    if (cls() == 'n' && N->score < kFairRead) RuleShapeN(ps, N, L);
    // The 'm' rule runs only for a good 'm'.
    if (reading::Reads(N, 'm') && N->score < kGoodScore) {
        if (RuleLetterM(ps, N, L) == kRuleSkip) return kRuleSkip;
    }
    if (RuleLetterU(ps, N, L) == kRuleSkip) return kRuleSkip;
    RuleShapeW(ps, N, L);
    RuleCapitalN(ps, N, L);
    RuleCapitalD(ps, N, L);
    RuleCapitalT(ps, N, L);
    RuleLetterG(ps, N, L);
    RuleCapitalG(ps, N, L);
    RuleLetterI(ps, N, L);
    RuleShapeDot(ps, N, L);
    RuleLetterK(ps, N, L);
    RuleSixBEszett(ps, N, L);
    RuleShapeO(ps, N, L);
    RuleLetterP(ps, N, L);
    RuleLetterH(ps, N, L);
    RuleCapitalH(ps, N, L);
    RuleLettersRF(ps, N, L);
    RuleShapeY(ps, N, L);
    RuleShapeV(ps, N, L);
    RuleLigature20(ps, N, L);
    RuleLetterT(ps, N, L);
    RuleShapeX(ps, N, L);
    RuleLetterA(ps, N, L);
    RuleCapitalJ(ps, N, L);
    RuleCapitalM(ps, N, L);
    RuleCapitalF(ps, N, L);
    RuleShapeB(ps, N, L);
    RuleDigitSeven(ps, N, L);
    RuleLetterD(ps, N, L);
    RuleCapitalU(ps, N, L);
    RuleCapitalL(ps, N, L);
    RuleLetterL(ps, N, L);
    if (Bound(s, kGerman) && cls() == kCodeUUmlaut) RuleGermanUmlautU(ps, N, L);
    if (Bound(s, kFrench) && reading::Reads(N, kCodeOE)) RuleFrenchOE(ps, N, L);
    // Every chain that runs to its end penalizes punctuation last.
    PenalizePunctuation(ps, N);
    return kRuleContinue;
}

void PenalizePunctuation(PathSearch& ps, GlyphCandidate* N) {
    // Only for a well-read N, or a fair one with a bar.
    if (!(N->score < kWellRead || (N->score < kFairRead && reading::Bar(N)))) return;
    const LatinState* s = ps.s;
    for (int k = 0; k < ps.V; ++k) {
        CandidateResult& h = ps.hyps[k];
        const int ck = ps.hypCuts[k];
        const bool dot = (reading::Reads(&h, '.') || reading::Reads(&h, ',')) &&
                         !reading::Reads(N, 'y') && !reading::Reads(N, 'Y');
        const bool quote =
            reading::Reads(&h, '\'') && !(N->count > 0 && Punct(s, reading::Code(N)));
        if (!dot && !quote) continue;
        // Only hypotheses scoring exactly 1, worse than N, or at a split cut.
        if (!(h.score == 1 || h.score > N->score || Split(ps, ck))) continue;
        // A natural cut reads 0 for both rows, so its span is 0.
        const int span = CutBottom(ps, ck) - CutTop(ps, ck);
        // Rejected under a bar N, when under a tenth of N's ink height, or when the cut touches
        // over more than half its height (at least 1): 6 rows high, a span of 4 rejects it.
        if (reading::Bar(N) || kTenthShare * reading::InkH(&h) < reading::InkH(N) ||
            span > std::max(1, reading::InkH(&h) / 2))
            h.score = kScoreRejected;
    }
}

// Returns 1 when N is accepted outright, 0 to leave the choice to the search.
int AcceptHypothesis(const GlyphCandidate* N, const PathSearch& ps, int L) {
    // A poor best distance is no sure reading however the rules scored it,
    // and must not keep the narrower readings before it from the choice.
    if (N->score >= kCertain || reading::D0(N) >= kGoodScore) return 0;
    const LatinState* s = ps.s;
    const int c = reading::Code(N);
    const int g = N->count > 0 ? s->engine.tables.shapeGroup[c & 0xFF] : -1;
    const int d0 = reading::D0(N);
    const bool nat = Natural(ps, L);
    // These readings are often confused and need a rescue condition below to be accepted.
    const bool doubtful = Punct(s, c) || g == 'l' || (g == 'e' && c != 'e') || c == 'J' ||
                          c == 'L' || c == 'a' || g == 'z' || g == 'n' || g == 'v' ||
                          Either(c, "m47Tijrtu");
    if (doubtful) {
        const bool rescued =
            (g == 'l' && d0 < kSurePart && nat) || (g == 'e' && c != 'e' && d0 < kSurePart) ||
            (c == 'a' && nat) || (c == 'L' && d0 < kCertain) ||
            (c == 'J' && d0 < kCertain && nat) || (c == '7' && d0 < kCertain) ||
            (c == 'r' && d0 < kCertain && !reading::Bar(N)) ||
            (c == 't' && (d0 < kCertain || nat)) ||
            ((c == '4' || c == 'T') && (d0 < kCertain || N->score <= 9)) ||
            (c == 'j' && N->absorbed) || (c == 'u' && nat) || (c == 'i' && !Bound(s, kGerman));
        if (!rescued) return 0;
    }
    // A bar 'f' across a split left cut with any reading of a bar stroke or '/' is not accepted.
    if (c == 'f' && reading::Bar(N) && Split(ps, L))
        for (int i = 0; i < std::min<int>(N->count, kGlyphReadings); ++i) {
            const int ci = N->codes[i];
            const bool stroke = s->engine.tables.shapeGroup[ci & 0xFF] == 'l' || ci == 't';
            if ((stroke && (N->resultFlags[i] & kGlyphBar)) || ci == '/') return 0;
        }
    if (Bound(s, kFrench) && c == 'e' && Split(ps, L)) return 0;
    return 1;
}

// Follows the blank run x0..x1 of row r down and up while it stays enclosed, adding each row's
// width to *area and growing *box. Columns are stride-wide rows of the bitmap.
void MeasureCounter(CounterBox* box, int* area, const GlyphCandidate* g, int x0, int x1, int r) {
    const int W = g->stride, H = g->bottom - g->top + 1;
    auto ink = [&](int x, int y) {
        // Probes outside the region read as blank.
        return x >= 0 && x < W && y >= 0 && y < H && g->bitmap[y * W + x] != 0;
    };
    // The run may widen to 1.5 times its start: a run from 4 to 9 (6 columns) allows 9.
    const int maxWidth = 3 * (x1 - x0 + 1) / 2;
    // The run of the next row that continues run (l, rr) of the current one.
    auto follow = [&](int l, int rr, int y, int* nl, int* nr) {
        // An inked left end is pushed right past the ink, a blank one extended left over blank
        // columns; the right end mirrors this. False when the run closes or grows too wide.
        if (ink(l, y)) {
            while (l <= rr && ink(l, y)) ++l;
        } else {
            while (l > 0 && !ink(l - 1, y)) --l;
        }
        if (ink(rr, y)) {
            while (rr >= l && ink(rr, y)) --rr;
        } else {
            while (rr < W - 1 && !ink(rr + 1, y)) ++rr;
        }
        *nl = l;
        *nr = rr;
        return rr >= l && rr - l + 1 <= maxWidth;
    };
    *box = {x0, r, x1, r};
    *area = 0;
    int l = x0, rr = x1;
    // The starting row counts once, in the downward pass; the downward walk stops before
    // lastInkRow.
    for (int k = r;; ++k) {
        *area += rr - l + 1;
        box->left = std::min(box->left, l);
        box->right = std::max(box->right, rr);
        if (k + 1 == g->lastInkRow || k + 1 >= H) break;
        int nl, nr;
        if (!follow(l, rr, k + 1, &nl, &nr)) break;
        l = nl;
        rr = nr;
        box->bottom = k + 1;
    }
    // The upward pass restarts from the original run and may step into firstInkRow.
    l = x0;
    rr = x1;
    for (int k = r; k > g->firstInkRow && k > 0; --k) {
        int nl, nr;
        if (!follow(l, rr, k - 1, &nl, &nr)) break;
        l = nl;
        rr = nr;
        box->top = k - 1;
        *area += rr - l + 1;
        box->left = std::min(box->left, l);
        box->right = std::max(box->right, rr);
    }
}

namespace {

// A blank run of a row; x0 at -1 means none found yet.
struct BlankRun {
    int x0 = -1, x1 = -1;
    bool Set() const { return x0 >= 0; }
    int Width() const { return x1 - x0 + 1; }
};

// Whether the whole of W (cuts cW..S) has two counters of clearly different
// size in its middle row, as "rn" has and a true 'm' has not: 1 when they
// differ, 0 when alike, -1 when the middle row holds no two counters.
int CompareCounters(PathSearch& ps, int cW, int32_t cutFlags) {
    GlyphCandidate* whole = CutPart(ps, cW, ps.S);
    if (whole == nullptr) return -1;
    const int mid = (whole->firstInkRow + whole->lastInkRow) / 2;
    const int W = whole->stride;
    const uint8_t* row = whole->bitmap + mid * W;
    // Blank margins are trimmed so only runs between ink count.
    int first = 0, last = W - 1;
    while (first < W && row[first] == 0) ++first;
    while (last >= 0 && row[last] == 0) --last;
    BlankRun A, B;
    for (int x = first; x <= last;) {
        if (row[x] != 0) {
            ++x;
            continue;
        }
        BlankRun C;
        C.x0 = x;
        while (x <= last && row[x] == 0) ++x;
        C.x1 = x - 1;
        // The first two runs fill A and B; a later run wider than A replaces B, after A takes B
        // when A was narrower. Widths 3, 5, 7 end with A = 5 and B = 7.
        if (!A.Set()) {
            A = C;
        } else if (!B.Set()) {
            B = C;
        } else if (C.Width() > A.Width()) {
            if (A.Width() < B.Width()) A = B;
            B = C;
        }
    }
    int answer = -1;
    if (A.Set() && B.Set()) {
        CounterBox bA, bB;
        int aA, aB;
        MeasureCounter(&bA, &aA, whole, A.x0, A.x1, mid);
        MeasureCounter(&bB, &aB, whole, B.x0, B.x1, mid);
        const int hA = bA.bottom - bA.top + 1, hB = bB.bottom - bB.top + 1;
        const int hi = std::max(hA, hB), lo = std::min(hA, hB);
        const bool areas = CounterAreasSayM(aA, aB, (cutFlags & kPathBothMarks) != 0);
        const bool heights = CounterHeightsSayM(hi, lo, std::abs(bB.bottom - bA.bottom));
        answer = areas && heights ? 1 : 0;
    }
    FreeGlyphCandidate(whole);
    return answer;
}

// A narrower right part of an x-height reading whose ink stands a sixth of the
// x height above the x line is a taller letter of its own (a blurred "rt"
// reads a fair 'n' over a poorly read 't'; a 't' rises about a quarter, less
// once blurred, round overshoot well below a sixth): the narrower reading is
// plausible whatever it scores, unless a rule rejected it. Letters with a top
// mark may rise that far.
bool RisesAboveXLine(const LatinState* s, const CandidateResult& W, const CandidateResult& e) {
    const LineHypothesis& lh = s->word.lineHypothesis;
    const int c = reading::Code(&W) & 0xFF;
    if (lh.xLine == kLineUnknown || lh.base == kLineUnknown || !s->engine.tables.smallOnly[c] ||
        s->engine.tables.hasTopMark[c] || e.score == kScoreRejected)
        return false;
    // The origin shifts the word-relative top into the frame of the line hypothesis.
    const int top = s->word.origin[1] + reading::Top(&e);
    // An x-height of 24 needs the top at least 4 rows above the x line.
    return kRiseShare * (lh.xLine - top) >= lh.base - lh.xLine + 1;
}

}  // namespace

bool IsSplitM(int w, PathSearch& ps) {
    const CandidateResult& W = ps.hyps[w];
    const int cW = ps.hypCuts[w];
    // "rn" spans two letters, so it is clearly wider than its ink is high; a
    // glyph no wider than that is one letter whatever its counters say (the
    // condensed 'm' of a receipt printer has a first counter a dot wider).
    if (4 * reading::Wd(&W) <= 5 * reading::InkH(&W)) return false;
    const int left = W.left - ps.word->left, right = W.right - ps.word->left;
    // Looks among the hypotheses before w for a good 'n' whose cut makes a left part and an 'n'.
    for (int i = 0; i < w; ++i) {
        const CandidateResult& h = ps.hyps[i];
        if (!reading::Reads(&h, 'n') || reading::D0(&h) >= kGoodScore) continue;
        const int e = ps.hypCuts[i];
        const int32_t f = CutFlags(ps, e);
        // The right part must be under twice the left's width, and the cut natural, or touching
        // over at most a quarter of W's height (at least 2) with a mark flag set.
        const bool qualifies =
            right - CutMinRight(ps, e) + 1 < 2 * (CutMaxLeft(ps, e) - left + 1) &&
            (Natural(ps, e) ||
             (std::max(2, reading::InkH(&W) / 4) >= CutBottom(ps, e) - CutTop(ps, e) &&
              (f & (kPathBothMarks | kPathUpperMark | kPathLowerMark)) != 0));
        if (!qualifies) continue;
        GlyphCandidate* part = CutPart(ps, cW, e);
        if (part == nullptr) return false;
        ClassifyLatinGlyph(part, ps.s, 1, 1);
        const bool r = part->count > 0 && reading::Reads(part, 'r');
        FreeGlyphCandidate(part);
        // The first qualifying cut whose left part reads 'r' decides by the counters alone.
        if (r) return CompareCounters(ps, cW, f) == 1;
    }
    return false;
}

void MarkAlternativeReadings(PathSearch& ps, int w) {
    CandidateResult& W = ps.hyps[w];
    const LatinState* s = ps.s;
    const uint8_t* group = s->engine.tables.shapeGroup;
    // A good 'i' with its dot absorbed gets no flags.
    if (reading::Reads(&W, 'i') && W.absorbed && W.score < kGoodScore) return;
    const int l = reading::InkH(&W);
    // Offset a narrower or wider reading must exceed: ink height 30 and width 20 give (20 + 5) /
    // 10 = 2 columns.
    const int margin = (std::min(l, reading::Wd(&W)) + 5) / kAlternativeShare;
    const LineHypothesis& lh = s->word.lineHypothesis;
    auto plausible = [&](const CandidateResult& e) {
        return e.score < kGoodScore ||
               (reading::D0(&e) < kGoodScore && e.score != kScoreRejected) || e.score < W.score;
    };
    // For these ligature codes the narrower search is skipped.
    const bool ligatureW = reading::Reads(&W, 20) || reading::Reads(&W, 21) ||
                           reading::Reads(&W, 22) || reading::Reads(&W, 25);
    int best = -1;
    bool sawN = false;
    for (int i = 0; i < w && !ligatureW; ++i) {
        const CandidateResult& e = ps.hyps[i];
        if (e.count < 1) continue;
        // A dash counts only when W has kGlyphFour, when it is at least half W's height wide, or
        // when it sits off W's top and bottom by an eighth of that height.
        if (reading::Reads(&e, '-') || reading::Reads(&e, '_')) {
            const bool look =
                (W.resultFlags[0] & kGlyphFour) || 2 * reading::Wd(&e) >= l ||
                (std::abs(reading::Top(&e) - reading::Top(&W)) >= l / kDashOffsetShare &&
                 std::abs(reading::Bot(&e) - reading::Bot(&W)) >= l / kDashOffsetShare);
            if (!look) continue;
        }
        const int ge = group[reading::Code(&e) & 0xFF];
        if ((ge == 'l' && reading::Reads(&W, 'H')) ||
            (reading::Reads(&e, '\'') && reading::Reads(&W, kDoubleQuote)) ||
            reading::Code(&e) == reading::Code(&W))
            continue;
        // Any 'n' reading counts here, even one the filters below drop.
        sawN |= reading::Reads(&e, 'n');
        if (ge == 'l') {
            const int hh = reading::InkH(&e);
            const int xh = lh.base - lh.xLine + 1;
            // A stroke must be tall: with an x-height of 20, at least 25 rows by the x line, or 15
            // where the ascender line is known; its top must lie within a third of its height
            // below the word's ink top.
            if (lh.xLine != kLineUnknown && lh.base != kLineUnknown &&
                4 * hh < kStrokeXQuarters * xh)
                continue;
            if (lh.ascender != kLineUnknown && lh.base != kLineUnknown &&
                4 * hh < kStrokeAscQuarters * xh)
                continue;
            if (hh / kStrokeTopShare < reading::Top(&e) - s->word.inkBounds[0]) continue;
        }
        if (e.left - W.left <= margin) continue;
        // The lowest score wins; ties go to the later hypothesis.
        if (best < 0 || e.score <= ps.hyps[best].score) best = i;
    }
    if (best >= 0) {
        if (plausible(ps.hyps[best]) || RisesAboveXLine(s, W, ps.hyps[best]))
            W.resultFlags[0] = static_cast<int16_t>(W.resultFlags[0] | kNarrowerPlausible);
    } else if (reading::Reads(&W, 'm') && !sawN) {
        W.resultFlags[0] = static_cast<int16_t>(W.resultFlags[0] | kNarrowerPlausible);
    }
    best = -1;
    // Hypotheses after w, starting farther left, are the wider readings.
    for (int i = w + 1; i < ps.V; ++i) {
        const CandidateResult& e = ps.hyps[i];
        if (e.count < 1) continue;
        const int c = reading::Code(&e);
        if (IsLigatureCode(c)) continue;
        if (c == reading::Code(&W)) continue;
        // A wider 'm' counts only over an 'n', or when more than three times W's width.
        if (c == 'm' && !(reading::Reads(&W, 'n') || reading::Wd(&e) > 3 * reading::Wd(&W)))
            continue;
        if (W.left - e.left <= margin) continue;
        if (best < 0 || e.score <= ps.hyps[best].score) best = i;
    }
    if (best >= 0 && plausible(ps.hyps[best]))
        W.resultFlags[0] = static_cast<int16_t>(W.resultFlags[0] | kWiderPlausible);
}

}  // namespace glyphcore
