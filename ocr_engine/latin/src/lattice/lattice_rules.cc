// Lattice score rules: after each threshold pass has built and scored the
// lattice, every candidate is looked at with its neighbours (the candidates
// that end where it starts or start where it ends, and the merged candidates
// that span both) and the score table is corrected for the usual confusions:
// a dot or quote that belongs to a letter beside it, a dash that is the bar of
// a letter, 'm' against 'rn', 'd' against 'cl', 'g' against 'cJ' and so on.
//
// Method: a rule refuses a candidate (score -2, off every path), raises the
// entry of a competitor, or lowers the entry of a merged candidate. Rules on
// neighbours look only where something was built in the current pass. All
// score arithmetic is done wide and stored clamped to the usable range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "glyphcore_latin/lattice/lattice.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "latin_shared.h"
#include "reading_access.h"

namespace glyphcore {

namespace {

constexpr int kPairLimit = 200;
constexpr int kPairSpreadFifths = 6;  // a pair's two sums within a fifth of each other
constexpr int kQuoteSevenths = 2;     // a quote is 2/7 of the letter beside it or taller
constexpr int kDotGapShare = 6;       // a dot this near a letter (of its ink height) is its own
constexpr int kSpeckShare = 10;     // a mark under this share of its neighbour's height is a speck
constexpr int kNearRowsShare = 10;  // a merge's top this near the dash (of its ink height) holds it
constexpr int kPlusOverlapShare = 4;  // of the dash's width
constexpr int kCommaMergeMargin = 20;
constexpr int kSureUmlautPart = 80;  // a 't' scoring below this is no umlaut's stem
// The two marks' rows differ by over a tenth of e_'s rows below its mark.
constexpr int kUmlautMarkTenths = 10;
constexpr int kRnSpanShare = 4;
// Widths and heights in halves or fifths of the dash's or letter's own: a
// dash at least one and a half times as wide as tall, a tall piece under one
// and a half widths and over six fifths of the heights.
constexpr int kDashWidthHalves = 3;
constexpr int kNarrowWidthHalves = 3;
constexpr int kTallHeightFifths = 6;
constexpr int kMarkRowsShare = 6;  // a mark's top within a sixth of the letter's height       // a
                                   // split 'rn' cut spans under a quarter of the ink height

using Cand = GlyphCandidate;

bool HasReading(const Cand* c) { return c != nullptr && c->count > 0; }
bool CodeIs(const Cand* c, int code) { return FirstCode(c) == code; }
bool HasBarFlag(const Cand* c) { return (c->resultFlags[0] & kGlyphBar) != 0; }
int MidInk(const Cand* c) { return (c->firstInkRow + c->lastInkRow) / 2; }
bool IsLower(int code) { return code >= 'a' && code <= 'z'; }

// A mark cut off the left of a letter whose merge reads the same letter is
// the letter's own: in a slanted face any such piece; in an upright one a
// piece too short for a quote beside that letter (the share the quote before
// a merged 'T' is held to), such as a serif cut off a bar.
bool TooShortForQuote(const Cand* piece, const Cand* letter) {
    return 7 * reading::InkH(piece) <= kQuoteSevenths * reading::InkH(letter);
}

bool PieceOfLetterOnRight(const Cand* e, const Cand* Q, const Cand* M) {
    return (HasBarFlag(Q) && HasBarFlag(M)) || TooShortForQuote(e, Q);
}

// The rules of one lattice pass, sharing the lattice, the word and the state.
class Rules {
public:
    Rules(GlyphLattice* L, int last, const Cand* word, uint8_t* work, const PtrVector* counters,
          LatinState* s)
        : L_(L), last_(last), word_(word), work_(work), counters_(counters), s_(s) {}

    void Run();

private:
    Cand* C(int a, int b) const { return L_->candidates[a][b]; }
    int16_t& S(int a, int b) const { return L_->score[a][b]; }
    bool Fresh(int a, int b) const { return L_->pathCount[a][b] == 1; }
    bool Split(int c) const { return IsLatticeSplitCut(word_, c); }
    const SplitPath* Path(int c) const { return PathAt(word_->splitPaths, c); }
    int Flags(int c) const { return Path(c)->flags; }
    int RowSpan(int c) const { return Path(c)->bottomRow - Path(c)->topRow; }
    int Group(int code) const { return s_->engine.tables.shapeGroup[code & 0xFF]; }
    int GroupOf(const Cand* c) const { return Group(FirstCode(c)); }

    void Refuse() { e_->score = kLatticeNone; }
    // The entry becomes at least twice X's score.
    static void Raise(int16_t& entry, const Cand* x) {
        const int16_t v = ClampLatticeScore(2 * static_cast<int64_t>(x->score));
        if (v > entry) entry = v;
    }
    // M's entry and score go one below the better of X and Y.
    void Favour(int a, int b, const Cand* x, const Cand* y) {
        Cand* m = C(a, b);
        int v = MinInt(x->score, y->score);
        if (v == kLatticeNone || m->score < v) return;
        if (v == kLatticeMarkScore) v = 1;
        const int16_t lowered = ClampLatticeScore(static_cast<int64_t>(v) - 1);
        if (lowered < S(a, b)) S(a, b) = lowered;
        m->score = S(a, b);
    }
    // M's entry goes one above the worse of X and Y.
    void Disfavour(int a, int b, const Cand* x, const Cand* y) {
        const Cand* m = C(a, b);
        const int v = MaxInt(x->score, y->score);
        if (v == kLatticeNone || v < m->score) return;
        const int16_t raised = ClampLatticeScore(static_cast<int64_t>(v) + 1);
        if (raised > S(a, b)) S(a, b) = raised;
    }
    // M's entry goes above X and Y together. The path takes the least mean
    // per glyph, so one above the worse part still let M win beside neighbours
    // read far better than that part; above their sum it never can.
    void Outweigh(int a, int b, const Cand* x, const Cand* y) {
        Disfavour(a, b, x, y);
        if (x->score < 0 || y->score < 0) return;
        const int16_t raised = ClampLatticeScore(static_cast<int64_t>(x->score) + y->score + 1);
        if (raised > S(a, b)) S(a, b) = raised;
    }
    // x's top lies on e_'s rows or near them.
    bool TopAtE(const Cand* x) const {
        return Dist(x) < MaxInt(reading::InkH(x) / kNearRowsShare, 2);
    }
    int Dist(const Cand* x) const {
        const int top = x->firstInkRow;
        if (top >= e_->firstInkRow && top <= e_->lastInkRow) return 0;
        return MinInt(std::abs(e_->firstInkRow - top), std::abs(e_->lastInkRow - top));
    }
    void Double() { e_->score = ClampLatticeScore(2 * static_cast<int64_t>(e_->score)); }

    void Punctuation();
    void DotsAndQuotesLeft();
    void DotsAndQuotesRight();
    void Dashes();
    void EqualsSign();
    void LetterT();
    void FreshOnly();
    void LetterM();
    void LetterIAgainstNU();
    void LetterN();
    void GroupL();
    void CapitalJ();
    void CapitalIInH();
    void DottedI();
    bool ColonSplitAcrossCut() const;
    bool NarrowTallPieceFollows(int q) const;

    GlyphLattice* L_;
    int last_;
    const Cand* word_;
    uint8_t* work_;
    const PtrVector* counters_;
    LatinState* s_;
    // The candidate under test, between cuts i_ and k_.
    Cand* e_ = nullptr;
    int i_ = 0, k_ = 0;
    bool fresh_ = false;
};

void Rules::Run() {
    for (int i = 0; i < last_; ++i) {
        for (int k = i + 1; k <= last_; ++k) {
            for (int side = 0; side < 2; ++side) {
                const bool variant = side == 1;
                e_ = variant ? C(k, i) : C(i, k);
                if (e_ == nullptr) continue;
                i_ = i;
                k_ = k;
                fresh_ = variant ? Fresh(k, i) : Fresh(i, k);
                if (e_->count > 0) {
                    if (s_->engine.tables.isPunctuation[FirstCode(e_)]) Punctuation();
                    if (CodeIs(e_, '-') || CodeIs(e_, '_')) Dashes();
                    if (CodeIs(e_, '=') && Split(i)) EqualsSign();
                    if (CodeIs(e_, 't') && Split(k)) LetterT();
                    if (fresh_) FreshOnly();
                    if (CodeIs(e_, 'm')) LetterM();
                    if (CodeIs(e_, 'i') && e_->absorbed && e_->score <= kGoodScore && Split(i))
                        LetterIAgainstNU();
                    if (CodeIs(e_, 'n') && Split(i)) LetterN();
                    if ((GroupOf(e_) == 'l' || GroupOf(e_) == 't') && Split(i)) GroupL();
                    if (CodeIs(e_, 'J') && Split(i)) CapitalJ();
                    if (GroupOf(e_) == 'l' && Split(i)) CapitalIInH();
                    if (CodeIs(e_, 'i') && e_->absorbed && e_->score < kGoodScore) DottedI();
                }
                int16_t& entry = variant ? S(k, i) : S(i, k);
                if (e_->score == kLatticeNone)
                    entry = kLatticeNone;
                else if (e_->score > entry)
                    entry = e_->score;
            }
        }
    }
    // The corrections carry into the next pass through the candidates.
    for (int a = 0; a < last_; ++a)
        for (int b = 0; b <= last_; ++b)
            if (a != b && C(a, b) != nullptr) C(a, b)->score = S(a, b);
}

void Rules::Punctuation() {
    if (CodeIs(e_, '-') || CodeIs(e_, '/') || CodeIs(e_, '_')) return;
    if (CodeIs(e_, '`')) e_->codes[0] = '\'';
    if (e_->score != kLatticeNone && Split(i_) && Split(k_)) {
        Refuse();
        return;
    }
    if (CodeIs(e_, '\'') || CodeIs(e_, ',') || CodeIs(e_, '.')) {
        if (Split(i_)) {
            DotsAndQuotesLeft();
        } else if (Split(k_)) {
            DotsAndQuotesRight();
        } else {
            // Both cuts natural: a dot low beside an 'a' that merges with it.
            for (int p = i_ - 1; p >= 0; --p) {
                const Cand* P = C(p, i_);
                const Cand* M = C(p, k_);
                if (!HasReading(P) || !(fresh_ || Fresh(p, i_) || Fresh(p, k_))) continue;
                if ((CodeIs(e_, ',') || CodeIs(e_, '.')) && M != nullptr && CodeIs(P, 'a') &&
                    HasReading(M) && CodeIs(M, 'a') && e_->lastInkRow < P->lastInkRow &&
                    P->left - e_->right < reading::InkH(P) / kDotGapShare) {
                    Refuse();
                    Raise(S(p, i_), P);
                }
            }
        }
        if (fresh_) {
            for (int q = k_ + 1; q <= last_; ++q) {
                const Cand* M = C(i_, q);
                if (HasReading(M) && CodeIs(M, 'T') && !TooShortForQuote(e_, M)) Raise(S(i_, q), M);
            }
        }
        return;
    }
    if (fresh_ && (CodeIs(e_, ':') || CodeIs(e_, ';')) && (Split(i_) || Split(k_)) &&
        ColonSplitAcrossCut())
        Refuse();
}

void Rules::DotsAndQuotesLeft() {
    const int hE = reading::InkH(e_);
    for (int p = i_ - 1; p >= 0; --p) {
        const Cand* P = C(p, i_);
        const Cand* M = C(p, k_);
        if (!HasReading(P)) continue;
        const bool freshP = Fresh(p, i_);
        if (!(fresh_ || freshP || Fresh(p, k_))) continue;
        if (kSpeckShare * hE < reading::InkH(P) || MaxInt(hE / 2, 1) < Path(i_)->touchRows) {
            Refuse();
            continue;
        }
        if (!Split(k_) &&
            (CodeIs(P, 'F') || CodeIs(P, 'f') || (CodeIs(P, 'r') && e_->right < P->right))) {
            if (e_->firstInkRow > MidInk(P)) {
                Refuse();
                if (fresh_ || freshP) Raise(S(p, i_), P);
                continue;
            }
        }
        if (HasReading(M)) {
            if ((CodeIs(P, '1') || CodeIs(P, 'I') || CodeIs(P, 'L') || CodeIs(P, 'l')) &&
                CodeIs(M, 'L')) {
                Raise(S(p, i_), P);
                continue;
            }
            if (CodeIs(P, 'r') && CodeIs(M, 'n') && !Split(k_)) {
                Refuse();
                Raise(S(p, i_), P);
                continue;
            }
            if (CodeIs(P, 'b') && CodeIs(M, 'k') && HasBarFlag(P) && HasBarFlag(M)) {
                Raise(S(p, i_), P);
                continue;
            }
        }
        const bool pairFlagged = HasReading(M) && HasBarFlag(P) && HasBarFlag(M);
        if (((CodeIs(e_, '.') && CodeIs(P, 't')) || pairFlagged) &&
            P->lastInkRow >= e_->lastInkRow && P->lastInkRow >= Path(i_)->bottomRow) {
            Refuse();
            Raise(S(p, i_), P);
            continue;
        }
        if ((CodeIs(e_, ',') || CodeIs(e_, '.')) && pairFlagged &&
            (FirstCode(M) == FirstCode(P) || (CodeIs(P, 'v') && CodeIs(M, 'u'))) &&
            e_->left < P->right) {
            Refuse();
            Raise(S(p, i_), P);
        }
    }
}

void Rules::DotsAndQuotesRight() {
    const int hE = reading::InkH(e_);
    for (int q = k_ + 1; q <= last_; ++q) {
        const Cand* Q = C(k_, q);
        Cand* M = C(i_, q);
        if (!HasReading(Q)) continue;
        if (fresh_) {
            if ((Fresh(k_, q) && kSpeckShare * hE < reading::InkH(Q)) ||
                MaxInt(hE / 2, 1) < RowSpan(k_)) {
                Refuse();
                continue;
            }
        } else if (!(Fresh(k_, q) || Fresh(i_, q))) {
            continue;
        }
        if (HasReading(M) &&
            ((CodeIs(Q, 'n') && CodeIs(M, 'h')) || (CodeIs(Q, 'o') && CodeIs(M, 'b'))) &&
            M->score < kGoodScore && e_->firstInkRow < Q->firstInkRow) {
            Refuse();
            continue;
        }
        if (HasReading(M) && CodeIs(Q, 'J') && CodeIs(M, 'J') && M->score < kGoodScore) {
            Refuse();
        } else if (Q->score != kLatticeNone && HasReading(M) && FirstCode(Q) == FirstCode(M) &&
                   PieceOfLetterOnRight(e_, Q, M) && e_->lastInkRow < MidInk(Q)) {
            if (!(e_->firstInkRow < Q->firstInkRow && !IsLower(FirstCode(Q)))) {
                Refuse();
                const int16_t v = ClampLatticeScore(static_cast<int64_t>(Q->score) - 1);
                if (v < S(i_, q)) S(i_, q) = v;
                M->score = S(i_, q);
            }
        }
    }
}

// The blank-row scan of a colon cut out across a split cut: the first blank
// row inside the colon must not lie where the cut runs through ink.
bool Rules::ColonSplitAcrossCut() const {
    if (word_->bitmap == nullptr) return false;
    const SplitPath* l = Path(i_);
    const SplitPath* r = Path(k_);
    const int width = word_->right - word_->left + 1;
    const int height = word_->bottom - word_->top + 1;
    int row = e_->firstInkRow;
    for (; row <= e_->lastInkRow && row < height; ++row) {
        if (row < 0) continue;
        const int x0 = MaxInt(l->rightCols[row], 0);
        const int x1 = MinInt(r->leftCols[row], width - 1);
        if (x1 < x0) break;
        bool blank = true;
        for (int x = x0; x <= x1 && blank; ++x)
            if (word_->bitmap[row * word_->stride + x] != 0) blank = false;
        if (blank) break;
    }
    if (row >= e_->lastInkRow) return false;
    return (Split(i_) && l->topRow < row && row < l->bottomRow) ||
           (Split(k_) && r->topRow < row && row < r->bottomRow);
}

void Rules::Dashes() {
    const int hE = reading::InkH(e_);
    if (fresh_ && Split(i_) && Split(k_) &&
        (2 * reading::Wd(e_) < kDashWidthHalves * hE ||
         Path(k_)->minRight - Path(i_)->maxLeft < reading::Wd(e_) / 2))
        Refuse();
    if (e_->score != kLatticeNone && Split(i_)) {
        if (fresh_ && (Flags(i_) & 0x800)) {
            Refuse();
        } else {
            for (int p = i_ - 1; p >= 0; --p) {
                const Cand* M = C(p, k_);
                const Cand* P = C(p, i_);
                if (!HasReading(M) || M->score > kGoodScore) continue;
                const bool freshM = Fresh(p, k_), freshP = Fresh(p, i_);
                if (!(fresh_ || freshM || freshP)) continue;
                if (fresh_ && TopAtE(M)) {
                    Refuse();
                } else if (fresh_ || freshM) {
                    if (CodeIs(M, 't') || CodeIs(M, 'f') ||
                        (CodeIs(M, 'E') && HasReading(P) && CodeIs(P, 'F')))
                        Refuse();
                } else if (CodeIs(M, 'E') && HasReading(P) && CodeIs(P, 'F')) {
                    Refuse();
                }
                if (!fresh_) continue;
                if (CodeIs(M, '+') && HasReading(P) && CodeIs(P, '+') &&
                    (reading::Wd(e_) / kPlusOverlapShare < P->right - e_->left ||
                     reading::Wd(P) >= 2 * reading::Wd(e_)))
                    Raise(S(p, i_), M);
                if (CodeIs(M, 'L') && HasReading(P) &&
                    (CodeIs(P, '1') || CodeIs(P, 'I') || CodeIs(P, 'l'))) {
                    if ((Flags(i_) & kPathBandLeft) || e_->left < P->right ||
                        RowSpan(i_) + 1 < hE) {
                        Raise(S(p, i_), M);
                        continue;
                    }
                }
                if (CodeIs(M, 'k') && HasReading(P) && CodeIs(P, 'b') && HasBarFlag(M) &&
                    HasBarFlag(P))
                    Raise(S(p, i_), M);
            }
        }
    }
    if (e_->score != kLatticeNone && Split(k_)) {
        if (fresh_ && (Flags(k_) & (kPathConcaveEnd | 0x800))) {
            Refuse();
            return;
        }
        for (int q = k_ + 1; q <= last_; ++q) {
            const Cand* M = C(i_, q);
            if (!HasReading(M) || M->score > kGoodScore || !(fresh_ || Fresh(i_, q))) continue;
            if (fresh_ && TopAtE(M))
                Refuse();
            else if (CodeIs(M, 't') || CodeIs(M, 'f'))
                Refuse();
        }
    }
}

void Rules::EqualsSign() {
    for (int p = i_ - 1; p >= 0; --p) {
        const Cand* M = C(p, k_);
        if (!HasReading(M) || M->score > kGoodScore || !(fresh_ || Fresh(p, k_))) continue;
        if (TopAtE(M) && (CodeIs(M, 'F') || CodeIs(M, 'f'))) Refuse();
    }
}

void Rules::LetterT() {
    for (int m = i_ + 1; m <= k_; ++m) {
        const Cand* X = C(i_, m);
        if (HasReading(X) && X->score != kLatticeNone && (fresh_ || Fresh(i_, m)) &&
            GroupOf(X) == 'l' && Split(m))
            Raise(S(i_, m), X);
    }
    for (int m = i_ + 1; m <= k_; ++m) {
        const Cand* X = C(m, k_);
        if (HasReading(X) && X->score != kLatticeNone && (fresh_ || Fresh(m, k_)) &&
            GroupOf(X) == 'l' && Split(m))
            Raise(S(m, k_), X);
    }
}

// Whether a narrow tall part follows cut k_ before cut q: cut out, measured
// and freed again.
bool Rules::NarrowTallPieceFollows(int q) const {
    GlyphCandidate* c = CutCandidateBetween(word_, work_, k_, q, s_);
    if (c == nullptr) return false;
    FindInkRows(c);
    const bool tall = 2 * reading::Wd(c) < kNarrowWidthHalves * reading::Wd(e_) &&
                      5 * reading::InkH(c) > kTallHeightFifths * reading::InkH(e_);
    FreeGlyphCandidate(c);
    return tall;
}

void Rules::FreshOnly() {
    const LineHypothesis& h = s_->word.lineHypothesis;
    if (CodeIs(e_, ':') && e_->score != kLatticeNone) {
        if (h.base - h.ascender < reading::InkH(e_) || (h.xLine != 0 && e_->top < h.xLine))
            Double();
    }
    if (CodeIs(e_, ',') && Split(i_)) {
        for (int p = i_ - 1; p >= 0; --p) {
            const Cand* P = C(p, i_);
            const Cand* M = C(p, k_);
            if (!HasReading(P) || !HasReading(M) || !(Fresh(p, i_) || Fresh(p, k_))) continue;
            if (FirstCode(M) == FirstCode(P) &&
                (M->score < kGoodScore || M->score < P->score + kCommaMergeMargin))
                Refuse();
        }
    }
    if (CodeIs(e_, 'u') && Split(k_) && Path(k_)->bottomRow < MidInk(e_)) {
        for (int q = k_ + 1; q <= last_; ++q) {
            const Cand* Q = C(k_, q);
            if (Q != nullptr) {
                if (HasReading(Q) && CodeIs(Q, 't')) return;
                if (2 * reading::Wd(Q) > kNarrowWidthHalves * reading::Wd(e_)) {
                    Double();
                    return;
                }
            } else if (NarrowTallPieceFollows(q)) {
                return;
            }
        }
        Double();
    }
}

void Rules::LetterM() {
    for (int m = i_ + 1; m < k_; ++m) {
        const Cand* left = C(i_, m);
        const Cand* right = C(m, k_);
        const Cand* X;
        if (HasReading(left) && CodeIs(left, 'n'))
            X = right;
        else if (HasReading(right) && CodeIs(right, 'n'))
            X = left;
        else
            continue;
        if (X == nullptr || !X->absorbed) continue;
        if (!(fresh_ || Fresh(m, k_) || Fresh(i_, m))) continue;
        if (Split(m) && Path(m)->topRow <= MidInk(e_)) continue;
        Double();
        return;
    }
}

void Rules::LetterIAgainstNU() {
    for (int p = i_ - 1; p >= 0; --p) {
        const Cand* M = C(p, k_);
        if (HasReading(M) && (CodeIs(M, 'n') || CodeIs(M, 'u')) && (fresh_ || Fresh(p, k_)))
            Raise(S(p, k_), M);
    }
}

void Rules::LetterN() {
    for (int m = i_ + 1; m < k_; ++m) {
        const Cand* c = C(m, k_);
        if (HasReading(c) && CodeIs(c, 'i') && c->absorbed) return;
    }
    for (int p = i_ - 1; p >= 0; --p) {
        const Cand* M = C(p, k_);
        const Cand* P = C(p, i_);
        if (!HasReading(M) || !HasReading(P) || !CodeIs(M, 'm') || !CodeIs(P, 'r')) continue;
        if (!(fresh_ || Fresh(p, k_) || Fresh(p, i_))) continue;
        const MCounters* K = nullptr;
        for (int r = 0; counters_ != nullptr && r < counters_->count; ++r) {
            const auto* rec = static_cast<const MCounters*>(counters_->items[r]);
            if (rec->counterA[0] >= M->left && rec->counterB[2] <= M->right) {
                K = rec;
                break;
            }
        }
        const int64_t a = 2 * static_cast<int64_t>(M->score);
        const int64_t b = static_cast<int64_t>(P->score) + e_->score;
        const int64_t lo = a < b ? a : b, hi = a < b ? b : a;
        if (!(hi < kPairLimit || 5 * hi < kPairSpreadFifths * lo)) continue;
        if (IsRnSplit(word_, M, i_, K))
            Outweigh(p, k_, e_, P);
        else
            Favour(p, k_, e_, P);
    }
}

void Rules::GroupL() {
    for (int p = i_ - 1; p >= 0; --p) {
        const Cand* P = C(p, i_);
        const Cand* M = C(p, k_);
        if (!HasReading(P) || !HasReading(M) || !(fresh_ || Fresh(p, k_) || Fresh(p, i_))) continue;
        if (CodeIs(M, 'd') && CodeIs(P, 'c')) {
            const int64_t worst = MaxInt(P->score + e_->score, 2 * M->score);
            if (worst < kPairLimit && !Split(p)) Favour(p, k_, P, e_);
        } else if (e_->score != kLatticeNone && (HasBarFlag(e_) || CodeIs(e_, '/')) &&
                   GroupOf(M) == 'v' && s_->engine.tables.smallMarkKind[FirstCode(P)] != 0 &&
                   M->score < kGoodScore && e_->score < M->score &&
                   P->firstInkRow - M->firstInkRow < reading::InkH(M) / kMarkRowsShare) {
            S(p, k_) = ClampLatticeScore(static_cast<int64_t>(e_->score) - 1);
        }
    }
}

void Rules::CapitalJ() {
    for (int p = i_ - 1; p >= 0; --p) {
        const Cand* P = C(p, i_);
        Cand* M = C(p, k_);
        if (!HasReading(M) || !(fresh_ || Fresh(p, k_) || Fresh(p, i_))) continue;
        if (CodeIs(M, 'g') && HasReading(P) && CodeIs(P, 'c')) {
            if (MaxInt(e_->score + P->score, 2 * M->score) < kPairLimit) Favour(p, k_, P, e_);
        } else if (CodeIs(M, 'U') && M->score < kGoodScore && HasReading(P) && GroupOf(P) == 'l') {
            const int h = M->lastInkRow < M->firstInkRow ? 1 : reading::InkH(M);
            if (h >= M->lastInkRow - Path(i_)->bottomRow) Favour(p, k_, e_, P);
        } else if (e_->score != kLatticeNone && (fresh_ || Fresh(p, k_)) && HasBarFlag(e_) &&
                   CodeIs(M, 'y') && e_->score <= M->score && M->score < kGoodScore) {
            const int16_t v = ClampLatticeScore(static_cast<int64_t>(e_->score) - 1);
            if (v < S(p, k_)) S(p, k_) = v;
            M->score = S(p, k_);
        }
    }
}

void Rules::CapitalIInH() {
    bool readsI = false;
    for (int r = 0; r < e_->count; ++r) readsI = readsI || (e_->codes[r] & 0xFF) == 'I';
    if (!readsI) return;
    for (int p = i_ - 1; p >= 0; --p) {
        Cand* M = C(p, k_);
        if (!HasReading(M) || !CodeIs(M, 'H') || M->score > kGoodScore) continue;
        for (int j = p + 1; j < i_; ++j) {
            const Cand* P = C(p, j);
            const Cand* B = C(j, i_);
            if (!(fresh_ || Fresh(p, k_) || Fresh(p, j) || Fresh(j, i_))) continue;
            if (!Split(j) || !HasReading(P) || GroupOf(P) != 'l' || !HasReading(B) ||
                !CodeIs(B, '-'))
                continue;
            if (M->score < 0 || P->score < 0) continue;
            bool pI = false;
            for (int r = 0; r < P->count; ++r) pI = pI || (P->codes[r] & 0xFF) == 'I';
            if (!pI) continue;
            const int16_t v = static_cast<int16_t>(MinInt(M->score, P->score) / 2);
            if (v < S(p, k_)) S(p, k_) = v;
            M->score = S(p, k_);
        }
    }
}

void Rules::DottedI() {
    for (int p = i_ - 1; p >= 0; --p) {
        const Cand* P = C(p, i_);
        const Cand* M = C(p, k_);
        if (!HasReading(P) || !HasReading(M) || !(fresh_ || Fresh(p, k_) || Fresh(p, i_))) continue;
        const bool umlaut =
            CodeIs(M, kCodeUUmlaut) && CodeIs(P, 't') && P->score < kSureUmlautPart &&
            e_->lastInkRow - e_->markRow + 1 < kUmlautMarkTenths * (e_->markRow - P->markRow);
        if (CodeIs(M, 'h') || umlaut) {
            Disfavour(p, k_, e_, P);
        } else if (CodeIs(P, 'i') && Split(i_)) {
            if (MaxInt(P->score + e_->score, 2 * M->score) < kPairLimit) Favour(p, k_, P, e_);
        }
    }
}

// Column counts over rows: the most frequent value in [from, to], leftmost
// on ties; fallback when nothing was counted in the range.
int MostFrequent(const int16_t* counts, int size, int from, int to, int fallback) {
    int best = fallback, bestCount = 0;
    for (int x = MaxInt(from, 0); x <= to && x < size; ++x) {
        if (counts[x] > bestCount) {
            bestCount = counts[x];
            best = x;
        }
    }
    return best;
}

}  // namespace

void AdjustLatticeScores(GlyphLattice* L, int last, const GlyphCandidate* word, uint8_t* workImage,
                         const PtrVector* counters, LatinState* s) {
    Rules rules(L, last, word, workImage, counters, s);
    rules.Run();
}

bool IsRnSplit(const GlyphCandidate* word, const GlyphCandidate* M, int c, const MCounters* K) {
    const SplitPath* p = PathAt(word->splitPaths, c);
    const int h = M->lastInkRow - M->firstInkRow + 1;
    const int span = p->bottomRow - p->topRow;
    const bool endClass = (p->flags & (kPathBothMarks | kPathUpperMark | kPathLowerMark)) != 0;
    const bool both = (p->flags & kPathBothMarks) != 0;
    // The 'm' counters outweigh the 'rn' reading.
    auto countersSay = [&](const MCounters* k) {
        return CounterAreasSayM(k->areaA, k->areaB, both);
    };
    if (M->resultFlags[0] & kGlyphBar) {
        if (K == nullptr || span >= MaxInt(h / kRnSpanShare, 2) || !endClass) return false;
        return countersSay(K);
    }
    const int width = word->right - word->left + 1;
    if (width <= 0) return false;
    auto* rightCounts =
        static_cast<int16_t*>(std::calloc(static_cast<size_t>(width), sizeof(int16_t)));
    auto* leftCounts =
        static_cast<int16_t*>(std::calloc(static_cast<size_t>(width), sizeof(int16_t)));
    if (rightCounts == nullptr || leftCounts == nullptr) {
        std::free(rightCounts);
        std::free(leftCounts);
        return false;
    }
    int maxRight = -1, minLeft = width;
    const int rows = word->bottom - word->top + 1;
    for (int r = M->firstInkRow; r <= M->lastInkRow; ++r) {
        if (r < 0 || r >= rows) continue;
        const int rc = p->rightCols[r], lc = p->leftCols[r];
        if (rc >= 0 && rc < width) {
            ++rightCounts[rc];
            maxRight = MaxInt(maxRight, rc);
        }
        if (lc >= 0 && lc < width) {
            ++leftCounts[lc];
            minLeft = MinInt(minLeft, lc);
        }
    }
    const int R = MostFrequent(rightCounts, width, p->minRight, maxRight, p->minRight);
    const int Lm = MostFrequent(leftCounts, width, minLeft, p->maxLeft, p->maxLeft);
    std::free(rightCounts);
    std::free(leftCounts);
    const int o = p->maxLeft - M->left + 1;
    const int wr = M->right - p->minRight + 1;
    if (span > MaxInt(h / kRnSpanShare, 2) || !endClass || wr >= 2 * o) return false;
    if (K != nullptr) return countersSay(K);
    return R >= p->maxLeft && o < 2 * (p->maxLeft - Lm);
}

}  // namespace glyphcore
