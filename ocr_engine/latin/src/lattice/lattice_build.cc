// Lattice candidate building: for every cut that may start a glyph, the
// candidates to the following cuts are cut out, judged (small pieces read as
// punctuation, flat ones as dashes, the rest classified and completed with the
// marks over them) and stored, with a plain variant of every candidate that
// took marks; a row ends where a wider candidate can no longer be a glyph.
// Also the counters of an 'm' and the closing of cuts inside good candidates.
//
// Method: rows are built left to right; a row starts only at cut 0 or at a
// cut that some candidate reached within the threshold, so that a pass at a
// low threshold stays small.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "glyphcore_latin/glyphs/shape_tests.h"
#include "glyphcore_latin/lattice/lattice.h"
#include "glyphcore_latin/touching/path_rules.h"
#include "glyphcore_latin/touching/path_search.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "glyphcore_latin/words/zones.h"
#include "latin_shared.h"
#include "reading_access.h"

namespace glyphcore {

namespace {

using Cand = GlyphCandidate;

// Distance given to the single reading of every dash made by ReadAsDashScored.
constexpr int16_t kDashDistance = 2;
constexpr int kMergeScore = 50;       // a previous candidate this good may be copied
constexpr int kMinSmallSize = 6;      // floor of the small-piece and flat-piece sizes
constexpr int kWideCounterLimit = 3;  // an 'm' counter wider than 1.5 times its start run ends
// Scores between kMarkedScoreLow and kMarkedScoreHigh form the window in which AbsorbAfterClassify
// weighs a changed reading after marks were taken. Below kMarkedScoreLow, a ':' is sure enough to
// be taken outright in Small.
constexpr int kMarkedScoreLow = 40;
constexpr int kMarkedScoreHigh = 100;
constexpr int kWeakReading = 100;  // a reading with marks scoring above this keeps the old one
// An 'l' that the cut beside it spans and touches over a quarter of the word
// box's height is no letter of its own.
constexpr int kTouchShare = 4;
// A low speck: under a quarter of the word's ink rows tall and wide, its top
// in the bottom third of them.
constexpr int kSpeckShare = 4;
constexpr int kSpeckTopThirds = 3;
constexpr int kCloseVShare = 4;  // a 'v' cut above its bottom quarter leaves a 'w' open
// A candidate repeats the previous one when its cut lies within an eighth of
// that one's width and the cut rows (and the sliver between) agree within a
// fifth; a piece over an eighth of the candidate's width ends no row early.
constexpr int kRepeatShare = 8;
constexpr int kRepeatFifths = 6;
constexpr int kSubstantialShare = 8;
// A candidate too big to be a glyph ends the row: over five sixths of the
// ascender-to-base height tall and one and a half of it wide, or between
// half and five quarters of the x-height tall and twice it wide.
constexpr int kTallFifths = 6;
constexpr int kWideHalves = 3;
constexpr int kXTallQuarters = 5;

// False for a candidate with no readings, so codes[0] is never consulted when count is 0.
bool Reads(const Cand* c, int code) { return c->count > 0 && FirstCode(c) == code; }
// Cuts out of range, and words without split paths, count as natural here (see LatticeCutFlags).
bool Split(const Cand* word, int c) { return IsLatticeSplitCut(word, c); }
const SplitPath* Path(const Cand* word, int c) { return PathAt(word->splitPaths, c); }
// Unlike LatticeCutFlags, this reads the path directly, so c must be a valid cut and
// word->splitPaths must be non-null.
int CutFlags(const Cand* word, int c) { return Path(word, c)->flags; }
int WordBoxHeight(const Cand* word) { return word->bottom - word->top + 1; }
// Inclusive width of word mark i. It needs s->word.marks to be non-null and i to be within its
// count.
int MarkWidth(const LatinState* s, int i) {
    const auto* m = static_cast<const WordComponent*>(s->word.marks->items[i]);
    return m->right - m->left + 1;
}

// Overwrites only the first reading slot. Setting count to 1 hides any later slots left over from
// before.
void ReadAsDashScored(Cand* n, int16_t score) {
    n->codes[0] = '-';
    n->count = 1;
    n->score = score;
    n->distances[0] = kDashDistance;
}

// ORs into the flags of the first reading only.
void AddFlag(Cand* n, int flag) {
    n->resultFlags[0] = static_cast<int16_t>(n->resultFlags[0] | flag);
}

// Every classification inside the judge uses this one argument form. JudgeLatticeCandidate's
// reject path calls ClassifyLatinGlyph with other arguments.
int ClassifyNode(Cand* n, LatinState* s) { return ClassifyLatinGlyph(n, s, 1, 1); }

// Absorbs the overlapping unclaimed marks; the number taken (0 none).
int Absorb(Cand* n, LatinState* s) {
    const int k = AbsorbOverlappingComponents(s, n, 1);
    // A negative result from AbsorbOverlappingComponents is folded to 0, so callers only need to
    // test > 0 or == 0.
    return k > 0 ? k : 0;
}

}  // namespace

// The lattice takes small pieces as the path search does.
bool IsSmallLatticeCandidate(const LatinState* s, const GlyphCandidate* n) {
    return IsSmallCandidate(s, n);
}

// Example: ink rows 10..50 give wordInk 40. A piece 8 tall and 8 wide with its top at row 40
// passes, because 32 < 40, 32 < 40 and 3*10 = 30 < 40. The same piece topped at row 35 fails,
// because 3*15 = 45.
bool IsLatticeLowSpeck(const GlyphCandidate* n, int y, const GlyphCandidate* word,
                       const LatinState* s) {
    const int wordInk = s->word.inkBounds[1] - s->word.inkBounds[0];
    return Split(word, y) && kSpeckShare * reading::InkH(n) < wordInk &&
           kSpeckShare * reading::Wd(n) < wordInk &&
           kSpeckTopThirds * (s->word.inkBounds[1] - n->firstInkRow) < wordInk;
}

namespace {

// The judge of one lattice candidate (the narrow-candidate verdicts with the
// lattice's own scores for marks and dashes).
class Judge {
public:
    // The right cut index is stored in s_, and the LatinState in st_. y_ is the left cut.
    Judge(int y, Cand* n, const Cand* word, CandidateResult* saved, int right,
          const int16_t (*pieces)[4], LatinState* s)
        : y_(y), n_(n), word_(word), saved_(saved), s_(right), pieces_(pieces), st_(s) {}

    int Run();

private:
    int Small();
    int SmallAfterMarks();
    void DashTail();
    void AbsorbAfterClassify();
    void RetryAccents();
    void FixGraveI();
    // Frees whatever snapshot saved_ held before and takes a new one of n_. Each Save therefore
    // replaces the previous snapshot.
    void Save() {
        FreeCandidateResult(saved_);
        SaveCandidateResult(n_, saved_);
    }
    // Clearing absorbed keeps BuildLattice from storing a plain variant for a reading that now
    // holds no marks.
    void Restore() {
        RestoreCandidateResult(saved_, n_);
        n_->absorbed = 0;
    }
    void OfferSaved() {
        RestoreBetterResult(n_, *saved_);
        saved_->markIndexes = nullptr;  // consumed by the call
    }
    void Mark() { MarkCandidateCuts(y_, word_, s_, n_, st_); }
    // A two-dot letter read from the one mark absorbed (k marks) when that
    // mark is too narrow for two dots, or a 'u' umlaut that was one already:
    // no improvement to keep.
    bool FalseTwoDots(int k) const {
        return k == 1 && n_->markIndexes != nullptr &&
               ((IsDiaeresis(FirstCode(n_)) &&
                 st_->engine.tables.hasTopMark[saved_->codes[0] & 0xFF] == 0 &&
                 kTwoDotsShare * MarkWidth(st_, n_->markIndexes[0]) < reading::Wd(n_)) ||
                (Reads(n_, kCodeUUmlaut) && (saved_->codes[0] & 0xFF) == kCodeUUmlaut));
    }
    // True when neither end cut of the candidate is a split cut.
    bool NaturalBoth() const { return !Split(word_, y_) && !Split(word_, s_); }

    int y_;
    Cand* n_;
    const Cand* word_;
    CandidateResult* saved_;
    int s_;
    // One four-value entry per cut. Run reads entries y_ and s_-1 and uses [3]-[1] of each as a
    // row span.
    const int16_t (*pieces_)[4];
    LatinState* st_;
};

// Tests run in a fixed order: small pieces, then low flat dashes, then band dashes, then
// classification with mark absorption. Each earlier branch returns before classification. Lower
// scores are better on the lattice, since the best path takes the least mean.
int Judge::Run() {
    const int h = reading::InkH(n_), w = reading::Wd(n_);
    const int band = st_->word.binding.bandBottom - st_->word.binding.bandTop;
    // A candidate this low or lower, and at least twice as wide as tall, reads as a dash. The
    // bound never drops under kMinSmallSize.
    const int m = MaxInt((band + 1) / kSmallBandShare, kMinSmallSize);
    const int H = st_->word.binding.height;
    if (IsSmallLatticeCandidate(st_, n_)) {
        const int verdict = Small();
        Mark();
        // Set after Small, overriding any score that classification inside Small gave. Combined
        // with a small-mark code, this makes CandidateGlyphs count the piece as no glyph.
        n_->score = kLatticeMarkScore;
        return verdict;
    }
    // A flat piece is read as a dash unless both of its cuts are split cuts.
    if (h <= m && w >= 2 * h && !(Split(word_, s_) && Split(word_, y_))) {
        ReadAsDashScored(n_, kLatticeMarkScore);
        Mark();
        // The dash is taken only between natural cuts and when its top lies below a third of the
        // binding height.
        const int verdict =
            NaturalBoth() && H / kRowThirds < n_->firstInkRow ? kVerdictTake : kVerdictKeep;
        // The verdict is fixed from the dash reading before DashTail may absorb marks and
        // reclassify.
        DashTail();
        return verdict;
    }
    const int16_t* first = pieces_[y_];
    const int16_t* last = pieces_[s_ - 1];
    const int yFlags = CutFlags(word_, y_), sFlags = CutFlags(word_, s_);
    // A band dash needs the left cut flagged band-left, the right cut natural or band-right, and a
    // height under the first piece's row span plus slack.
    const bool bandDash = w >= 2 * h && (yFlags & kPathBandLeft) &&
                          (!Split(word_, s_) || (sFlags & kPathBandRight)) &&
                          h < (first[3] - first[1]) + kBandRowsSlack;
    // Here the left cut may be natural or band-left, the right cut must be band-right, and the
    // height is measured against the last piece before the right cut.
    const bool plainDash = !(w < 2 * h) && !(Split(word_, y_) && !(yFlags & kPathBandLeft)) &&
                           (sFlags & kPathBandRight) &&
                           !((last[3] - last[1]) + kBandRowsSlack <= h);
    if (bandDash || plainDash) {
        ReadAsDashScored(n_, kLatticeMarkScore);
        DashTail();
        return kVerdictKeep;
    }
    // FixTOrF runs before AbsorbAfterClassify, so the first code that absorption compares against
    // is the corrected one. RetryAccents runs only when no marks were taken.
    ClassifyNode(n_, st_);
    Mark();
    FixTOrF(s_, y_, n_, word_);
    AbsorbAfterClassify();
    if (!n_->absorbed) RetryAccents();
    FixGraveI();
    if (Reads(n_, '.') && GlyphLeansRight(n_)) n_->codes[0] = ',';
    if (Reads(n_, 'l') && Split(word_, y_)) {
        const SplitPath* p = Path(word_, y_);
        if (n_->lastInkRow - n_->firstInkRow - kStemRowsSlack < p->bottomRow - p->topRow &&
            p->touchRows > WordBoxHeight(word_) / kTouchShare)
            return kVerdictReject;
    }
    // A candidate left with the no-reading score is rejected. Every other outcome keeps it.
    return n_->score == kNoReading ? kVerdictReject : kVerdictKeep;
}

int Judge::Small() {
    const int top = st_->word.inkBounds[0], bottom = st_->word.inkBounds[1];
    // wh is the inclusive ink height of the word. mid is the middle ink row.
    const int wh = bottom - top + 1, mid = (top + bottom) / 2;
    // A piece in the top third beside a left split may take marks. If it takes none and sits off a
    // mark place, it is rejected.
    if (n_->firstInkRow < top + wh / kRowThirds && Split(word_, y_)) {
        const int inkTop = n_->firstInkRow;
        if (Absorb(n_, st_) > 0) {
            n_->absorbed = 1;
            ClassifyNode(n_, st_);
            Mark();
            if (Reads(n_, ':') && n_->score < kMarkedScoreLow && n_->firstInkRow == inkTop)
                return kVerdictTake;
        } else if (IsSplinterOffMarkPlace(st_, n_)) {
            return kVerdictReject;
        }
    }
    // From here on, the piece holds the direct small-piece code, and the tests below refine that
    // code.
    ReadDirect(n_, SmallPieceCode(st_, n_));
    // A low dash between natural cuts ends the row; a mark beside a split is no glyph.
    if (Reads(n_, '-') && NaturalBoth() && n_->firstInkRow > wh / kRowThirds) return kVerdictTake;
    if (IsHighMarkBesideSplit(st_, n_, Split(word_, y_), Split(word_, s_))) return kVerdictReject;
    // A piece below the middle may absorb marks. It is taken between natural cuts unless it reads
    // as an apostrophe.
    if (n_->firstInkRow > mid) {
        if (Absorb(n_, st_) > 0) {
            n_->absorbed = 1;
            ClassifyNode(n_, st_);
            Mark();
        }
        if (NaturalBoth() && !Reads(n_, '\'')) return kVerdictTake;
        if (Reads(n_, ':') && n_->score < kMarkedScoreLow && !Split(word_, y_)) return kVerdictTake;
        return kVerdictKeep;
    }
    // A dot touching the top ink row: if no mark joins it, it becomes an apostrophe, with '.' kept
    // as second reading one distance step further.
    if (n_->firstInkRow == top && Reads(n_, '.')) {
        if (Absorb(n_, st_) > 0) {
            n_->absorbed = 1;
            ClassifyNode(n_, st_);
            Mark();
        } else {
            n_->count = 2;
            n_->codes[1] = '.';
            n_->distances[1] = static_cast<uint16_t>(n_->distances[0] + 1);
            n_->codes[0] = '\'';
        }
        return kVerdictKeep;
    }
    if (IsMidRowDash(st_, n_)) {
        n_->codes[0] = '-';
        return kVerdictKeep;
    }
    // A piece wholly above the middle becomes an apostrophe. A former dot keeps '.' as second
    // reading at kQuoteDistance.
    if (n_->lastInkRow < mid) {
        const bool wasDot = Reads(n_, '.');
        n_->codes[0] = '\'';
        if (wasDot) {
            n_->count = 2;
            n_->codes[1] = '.';
            n_->distances[1] = kQuoteDistance;
        }
    }
    return kVerdictKeep;
}

// The snapshot is taken before the early returns, so saved_ always holds the dash reading. Marks
// are tried only with a natural left cut.
void Judge::DashTail() {
    Save();
    if (Split(word_, y_)) return;
    if (Absorb(n_, st_) == 0) return;
    n_->absorbed = 1;
    ClassifyNode(n_, st_);
    Mark();
    // An '=' whose mark is about as wide as the dash is kept outright, and the dash snapshot is
    // not offered.
    if (Reads(n_, '=') && n_->markIndexes != nullptr && n_->markIndexes[0] >= 0 &&
        std::abs(MarkWidth(st_, n_->markIndexes[0]) - reading::Wd(n_)) <
            reading::Wd(n_) / kEqualsWidthShare)
        return;
    OfferSaved();
}

// c0 and g0 come from the first classification. The rules below compare the marked reading against
// the snapshot's score: halving a score favours the marked reading, and Restore takes it back.
void Judge::AbsorbAfterClassify() {
    const uint8_t* group = st_->engine.tables.shapeGroup;
    const int c0 = FirstCode(n_);
    Save();
    const int g0 = group[c0];
    if (!TakesMarksAfterReading(c0, g0, n_)) return;
    const int k = Absorb(n_, st_);
    if (k == 0) return;
    n_->absorbed = 1;
    ClassifyNode(n_, st_);
    Mark();
    const int savedScore = saved_->score;
    // An 'r' that stays 'r' but scores worse than the plain one by more than kRestoreMargin
    // reverts.
    if (c0 == 'r' && Reads(n_, 'r') && n_->score > savedScore + kRestoreMargin) Restore();
    // In the v shape group, a reading that becomes a fairly sure y-group letter is favoured.
    // Otherwise a clearly worse reading, by margin or by factor, reverts.
    if (g0 == 'v') {
        if (group[FirstCode(n_)] == 'y' && n_->score < kSureY)
            n_->score = static_cast<int16_t>(n_->score / 2);
        else if (n_->score > savedScore + kRestoreMargin || n_->score > kRestoreTimes * savedScore)
            Restore();
    } else if (n_->score > kMarkedScoreLow && n_->score < kMarkedScoreHigh) {
        // Inside the score window, 'd' turning 'a' and 'L' turning an i-group letter are favoured.
        // Any other changed reading worse by the margin reverts.
        if (c0 == 'd' && Reads(n_, 'a'))
            n_->score = static_cast<int16_t>(n_->score / 2);
        else if (c0 == 'L' && group[FirstCode(n_)] == 'i')
            n_->score = static_cast<int16_t>(n_->score / 2);
        else if (FirstCode(n_) != c0 && n_->score > savedScore + kRestoreMargin)
            Restore();
    }
    // Dotted i and j readings are halved when the left cut is natural or the stem beside it is
    // thin.
    if ((Reads(n_, 'i') || Reads(n_, 'j')) &&
        (!Split(word_, y_) || IsThinStemBesideCut(n_, Path(word_, y_)->touchRows)))
        n_->score = static_cast<int16_t>(n_->score / 2);
    if (c0 == 'c') {
        if (Reads(n_, 'e') && n_->score < kMarkedScoreHigh)
            n_->score = static_cast<int16_t>(n_->score / 2);
        else if (n_->score > savedScore + kRestoreMargin)
            Restore();
    } else if (n_->count > 0 && IsLigatureCode(FirstCode(n_))) {
        Restore();
    } else if (FalseTwoDots(k)) {
        Restore();
    }
    // After a Restore, absorbed is 0, so the first test fails. The snapshot can then still be
    // offered for a weak score or a code without a top mark.
    if ((n_->absorbed && !st_->call.rereadFlag) || n_->score > kWeakReading ||
        st_->engine.tables.hasTopMark[FirstCode(n_)] == 0)
        OfferSaved();
}

// For every loaded language whose class string holds the shape group, marks are absorbed again. k
// keeps the count of the last absorption only. The second block runs only when no language
// applied.
void Judge::RetryAccents() {
    static constexpr LanguageMarkClasses kLanguages[] = {
        {102, "oA"},  {103, "oAElu"}, {104, "Aou"},  {105, "NnAEeluo"}, {106, "eiouAEl"},
        {107, "Aoe"}, {108, "Ao"},    {109, "AEeo"}, {110, "AEeoliu"},  {111, "AEeoliu"},
    };
    Save();
    int k = 0;
    bool applied = false;
    for (const LanguageMarkClasses& lang : kLanguages) {
        if (!st_->engine.loadedLanguages[lang.code]) continue;
        const int g = st_->engine.tables.shapeGroup[FirstCode(n_)];
        // strchr finds the terminator when g is 0, so group 0 is excluded by the explicit test.
        if (std::strchr(lang.classes, g) == nullptr || g == 0) continue;
        applied = true;
        k = Absorb(n_, st_);
        if (k > 0) {
            n_->absorbed = 1;
            ClassifyNode(n_, st_);
            Mark();
        }
    }
    if (!applied && st_->engine.loadedLanguages[kPinyin]) {
        const int g = st_->engine.tables.shapeGroup[FirstCode(n_)];
        if (std::strchr("aoeu", g) != nullptr || FirstCode(n_) == 30) {
            k = Absorb(n_, st_);
            if (k > 0) {
                n_->absorbed = 1;
                ClassifyNode(n_, st_);
                Mark();
            }
        }
    }
    // When nothing was absorbed, the classified reading stands and saved_ is left as it is.
    if (!n_->absorbed) return;
    if (FalseTwoDots(k)) {
        Restore();
        return;
    }
    OfferSaved();
}

void Judge::FixGraveI() {
    if (Split(word_, y_) && IsGraveIAboveCut(n_, Path(word_, y_)->bottomRow)) n_->codes[0] = 'i';
}

}  // namespace

// Acts only between natural cuts, and only when the other of 't' and 'f' appears among the later
// readings. A reach result of 2 turns a 't' into an 'f', and 1 turns an 'f' into a 't'.
void FixTOrF(int i, int g, GlyphCandidate* n, const GlyphCandidate* word) {
    if (!(Reads(n, 't') || Reads(n, 'f')) || Split(word, g) || Split(word, i)) return;
    const int other = Reads(n, 't') ? 'f' : 't';
    bool holds = false;
    for (int r = 1; r < n->count; ++r) holds = holds || (n->codes[r] & 0xFF) == other;
    if (!holds) return;
    const int reach = CompareRightReach(n);
    if (Reads(n, 't') && reach == 2)
        n->codes[0] = 'f';
    else if (Reads(n, 'f') && reach == 1)
        n->codes[0] = 't';
}

// saved is emptied and given the no-reading score before judging, so a snapshot never leaks from a
// previous candidate.
void JudgeLatticeCandidate(int g, GlyphCandidate* n, const GlyphCandidate* word,
                           CandidateResult* saved, int i, const int16_t (*pieces)[4],
                           LatinState* s) {
    FreeCandidateResult(saved);
    std::memset(saved, 0, sizeof *saved);
    saved->score = static_cast<int16_t>(kNoReading);
    const bool hadResults = n->count > 0;
    Judge judge(g, n, word, saved, i, pieces, s);
    if (judge.Run() != kVerdictReject) return;
    const bool natural = !Split(word, g) && !Split(word, i);
    // A reading-less piece between natural cuts, whose smaller side is under half the word box
    // height, is classified again with the other argument form.
    if (n->count <= 0 && natural &&
        MinInt(reading::InkH(n), reading::Wd(n)) < WordBoxHeight(word) / 2) {
        ClassifyLatinGlyph(n, s, 0, 1);
    } else {
        LineHypothesis& h = s->word.lineHypothesis;
        // The capitals reread applies only to a word of capitals whose candidate had no readings
        // before and after judging. The line hypothesis must also meet the listed pair conditions.
        const bool capitals = s->word.caseClass == kCaseCapitals && !hadResults && n->count <= 0 &&
                              (h.knownPairs & kPairXBase) && !(h.knownPairs & kPairXDesc) &&
                              !(h.knownPairs & 16);
        if (capitals) {
            // The line hypothesis is bent for one classification, with the ascender moved to the
            // x-line and the x-line lowered toward the base. It is restored from keep right after.
            const LineHypothesis keep = h;
            h.ascender = h.xLine;
            h.xLine = h.xLine + (h.base - h.xLine) / kRowThirds;
            h.knownPairs = kPairAscBase;
            ClassifyNode(n, s);
            const int c = FirstCode(n);
            // Only capitals, '0', '1' and 'l' survive the reread, flagged as such. Any other
            // reading is cleared.
            if (n->count > 0 && ((c >= 'A' && c <= 'Z') || c == '0' || c == '1' || c == 'l'))
                AddFlag(n, kGlyphCapitalReread);
            else
                n->count = 0;
            h = keep;
        } else {
            n->count = 0;
        }
    }
    // The score is set on every reject path, including after a successful capitals reread.
    n->score = static_cast<int16_t>(kNoReading);
}

// There are two stops. First, prev took marks and n did not, while prev's code carries a top mark
// and prev scored better. Second, prev scored under T and n scored over twice T: with T 100, prev
// 60 and n 250 qualify, but n 200 does not.
bool StopsLatticeRow(const GlyphCandidate* n, const LatinState* s, int T,
                     const GlyphCandidate* prev, const GlyphCandidate* word, int prevRight, int t) {
    if (prev == nullptr || n == nullptr) return false;
    const int pc = FirstCode(prev);
    if (prev->absorbed && !n->absorbed && s->engine.tables.hasTopMark[pc] &&
        !(prev->resultFlags[0] & kGlyphBar) && prev->score < n->score &&
        (s->engine.dbCount == 1 || reading::InkH(prev) < n->right - prev->right))
        return true;
    if (prev->score >= T || 2 * T >= n->score) return false;
    // Beside a split cut, a gap t at least prev's width, or a non-alphanumeric prev, the row stops
    // only for a ligature with t under half prev's width.
    if (Split(word, prevRight) || t >= reading::Wd(prev) || !IsLatinAlnum(pc))
        return 2 * t < reading::Wd(prev) && IsLigatureCode(pc);
    return std::strchr("1CIJLNTVcfilnrtuvz", pc) == nullptr;
}

// Grows the blank run x0..x1 of one row down and then up into a counter box, in bitmap-relative
// coordinates. Example: a start run 4 wide stops at a run over 6 wide, because 3*4 = 12 < 2*7.
void MeasureCounterRecord(MCounters* record, const GlyphCandidate* c, int slot, int x0, int x1,
                          int row) {
    int16_t* box = slot == 0 ? record->counterA : record->counterB;
    int32_t& area = slot == 0 ? record->areaA : record->areaB;
    const int w = reading::Wd(c);
    const int lastInk = c->lastInkRow, firstInk = c->firstInkRow;
    // Outside the bitmap counts as blank, so a run can reach but never pass the edges.
    auto ink = [&](int x, int y) {
        return x >= 0 && x < w && y >= 0 && y <= c->bottom - c->top &&
               c->bitmap[y * c->stride + x] != 0;
    };
    // The run of the next row from the run of this one: each end slides over
    // ink inward or over blank outward.
    auto derive = [&](int& l, int& r, int y) {
        while (l <= r && ink(l, y)) ++l;
        while (l > 0 && !ink(l - 1, y) && l - 1 >= 0) --l;
        while (r >= l && ink(r, y)) --r;
        while (r < w - 1 && !ink(r + 1, y)) ++r;
    };
    const int startWidth = x1 - x0 + 1;
    box[0] = static_cast<int16_t>(x0);
    box[2] = static_cast<int16_t>(x1);
    box[1] = box[3] = static_cast<int16_t>(row);
    area = 0;
    int l = x0, r = x1;
    for (int k = row;; ++k) {
        area += r - l + 1;
        box[0] = static_cast<int16_t>(MinInt(box[0], l));
        box[2] = static_cast<int16_t>(MaxInt(box[2], r));
        // The downward walk stops one row short of lastInkRow. The start row is added to area only
        // here.
        if (k + 1 >= lastInk) break;
        derive(l, r, k + 1);
        if (r < l || kWideCounterLimit * startWidth < 2 * (r - l + 1)) break;
        box[3] = static_cast<int16_t>(k + 1);
    }
    l = x0;
    r = x1;
    // The upward walk starts at the row above the start row, so that row is not counted twice.
    for (int k = row - 1; k >= firstInk && k >= 0; --k) {
        derive(l, r, k);
        if (r < l || kWideCounterLimit * startWidth < 2 * (r - l + 1)) break;
        box[1] = static_cast<int16_t>(k);
        area += r - l + 1;
        box[0] = static_cast<int16_t>(MinInt(box[0], l));
        box[2] = static_cast<int16_t>(MaxInt(box[2], r));
    }
}

// Takes blank runs of the middle ink row between the first and last ink columns. The caller owns
// the record and frees it with free. It returns null with fewer than two runs, on allocation
// failure, or when the counter heights do not say m.
MCounters* FindMCounters(const GlyphCandidate* n) {
    if (n->bitmap == nullptr) return nullptr;
    const int row = (n->firstInkRow + n->lastInkRow) / 2;
    const int w = reading::Wd(n);
    const uint8_t* line = n->bitmap + row * n->stride;
    int first = 0, last = w - 1;
    while (first < w && line[first] == 0) ++first;
    while (last >= 0 && line[last] == 0) --last;
    int a0 = -1, a1 = -1, b0 = -1, b1 = -1;
    for (int x = first; x <= last;) {
        if (line[x] != 0) {
            ++x;
            continue;
        }
        const int start = x;
        while (x <= last && line[x] == 0) ++x;
        const int end = x - 1;
        if (a0 < 0) {
            a0 = start;
            a1 = end;
        } else if (b0 < 0) {
            b0 = start;
            b1 = end;
        } else if (end - start > a1 - a0) {
            if (a1 - a0 < b1 - b0) {
                a0 = b0;
                a1 = b1;
            }
            b0 = start;
            b1 = end;
        }
    }
    if (a0 < 0 || b0 < 0) return nullptr;
    auto* rec = static_cast<MCounters*>(std::calloc(1, sizeof(MCounters)));
    if (rec == nullptr) return nullptr;
    rec->box[0] = n->left;
    rec->box[1] = n->top;
    rec->box[2] = n->right;
    rec->box[3] = n->bottom;
    MeasureCounterRecord(rec, n, 0, a0, a1, row);
    MeasureCounterRecord(rec, n, 1, b0, b1, row);
    // Only the x values are shifted to word coordinates; the rows stay bitmap rows.
    for (int16_t* box : {rec->counterA, rec->counterB}) {
        box[0] = static_cast<int16_t>(box[0] + n->left);
        box[2] = static_cast<int16_t>(box[2] + n->left);
    }
    const int hA = rec->counterA[3] - rec->counterA[1] + 1;
    const int hB = rec->counterB[3] - rec->counterB[1] + 1;
    const int taller = MaxInt(hA, hB), shorter = MinInt(hA, hB);
    if (!CounterHeightsSayM(taller, shorter, std::abs(rec->counterB[3] - rec->counterA[3]))) {
        std::free(rec);
        return nullptr;
    }
    return rec;
}

// For each candidate of row g under T, walking ends from far to near, inner cuts matching a rule
// are flagged closed. BuildLattice then neither starts a row at them nor ends a candidate there.
// It writes through PathAt even though word is const.
void BlockLatticeStarts(int end, int g, GlyphLattice* L, const GlyphCandidate* word, int T,
                        const LatinState* s) {
    const uint8_t* group = s->engine.tables.shapeGroup;
    for (int e = end; e > g; --e) {
        const Cand* R = L->candidates[g][e];
        if (R == nullptr || R->score >= T) continue;
        const SplitPath* c1 = Path(word, e);
        for (int j = e - 1; j > g; --j) {
            const Cand* Lc = L->candidates[g][j];
            if (Lc == nullptr) continue;
            SplitPath* c2 = PathAt(word->splitPaths, j);
            // The inner cut counts as inside when its left reach is within one column of the outer
            // cut's and its spread is wider, and the outer cut touches at most twice as many rows.
            const bool inside = !(R->resultFlags[0] & kGlyphBar) &&
                                c1->maxLeft - c2->maxLeft <= 1 &&
                                c1->maxLeft - c1->minRight < c2->maxLeft - c2->minRight &&
                                c1->touchRows <= 2 * c2->touchRows;
            const bool close =
                inside || (Reads(Lc, 'j') && Reads(R, 'i')) ||
                (Reads(R, 'f') && (c2->minRight < c2->maxLeft || Reads(Lc, 'f'))) ||
                (Reads(R, 't') && !(R->resultFlags[0] & kGlyphBar) && c2->minRight < c2->maxLeft) ||
                (R->count > 0 && group[FirstCode(R)] == 'w' && Lc->count > 0 &&
                 group[FirstCode(Lc)] == 'v' && Split(word, j) &&
                 Lc->lastInkRow - c2->topRow > (Lc->lastInkRow - Lc->firstInkRow) / kCloseVShare);
            if (close) c2->flags |= kCutClosed;
        }
    }
}

namespace {

bool SmallSliver(const LatinState* s, const Cand* c) { return IsSmallLatticeCandidate(s, c); }

// Whether candidate (g, i) repeats the previous candidate of the row: its
// cut lies within an eighth of the previous candidate's width of that one's.
bool MergesWithPrevious(const Cand* prev, const SplitPath* P, const SplitPath* ci, int r, int i,
                        const Cand* word, uint8_t* work, LatinState* s) {
    // Only a previous candidate scoring 50 or better may be copied.
    if (prev == nullptr || P == nullptr || prev->score > kMergeScore) return false;
    const int w8 = reading::Wd(prev) / kRepeatShare;
    // Example: a previous candidate 40 wide gives w8 5, so each of the three cut positions must
    // lie within 5 columns.
    if (std::abs(ci->maxLeft - P->maxLeft) > w8 || std::abs(ci->minRight - P->minRight) > w8 ||
        std::abs(ci->maxLeft - P->minRight) > w8)
        return false;
    // B and W are the row spans of the two cuts, and lo and hi their smaller and larger.
    const int B = ci->bottomRow - ci->topRow + 1, W = P->bottomRow - P->topRow + 1;
    const int lo = MinInt(B, W), hi = MaxInt(B, W);
    Cand* sliver = CutCandidateBetween(word, work, r, i, s);
    // With no sliver between the cuts, the spans must agree within a fifth. Example: lo 20 passes
    // with hi 23, since 115 < 120, but fails with hi 24.
    if (sliver == nullptr) return 5 * hi < kRepeatFifths * lo;
    const bool merges = SmallSliver(s, sliver) || (5 * reading::InkH(sliver) < kRepeatFifths * lo &&
                                                   5 * hi < kRepeatFifths * lo);
    FreeGlyphCandidate(sliver);
    return merges;
}

bool PieceIsSubstantial(const int16_t* piece, int width) {
    // An entry with -1 at [1], [2] and [3] holds no piece.
    if (piece[1] == -1 && piece[3] == -1 && piece[2] == -1) return false;
    // Example: a candidate 40 wide needs a piece over 5 columns wide or over 5 rows tall.
    return piece[2] - piece[0] > width / kSubstantialShare ||
           piece[3] - piece[1] > width / kSubstantialShare;
}

}  // namespace

// Returns 0 only when a counter record cannot be stored, and 1 otherwise. Candidates stored before
// a failure stay owned by the lattice.
int BuildLattice(GlyphLattice* L, const GlyphCandidate* word, PtrVector* counters, int T, int a,
                 int x, int t, const int16_t (*pieces)[4], uint8_t* work, LatinState* s) {
    const int n = word->splitPaths->count;
    const int wordHeight = WordBoxHeight(word);
    const Cand* prev = nullptr;
    int prevRight = -1;
    const SplitPath* prevPath = nullptr;
    // A row needs a later cut, so the last cut never starts one.
    for (int g = 0; g <= n - 2; ++g) {
        const int gFlags = CutFlags(word, g);
        if ((gFlags & kCutClosed) || (g != 0 && !(gFlags & kCutReached))) continue;
        prev = nullptr;
        int i = g + 1;
        for (; i <= n - 1; ++i) {
            const int iFlags = CutFlags(word, i);
            // A row-end cut is recorded and stops the row before any candidate reaches it.
            if (iFlags & kCutRowEnd) {
                L->cutMarks[i] = static_cast<int16_t>(L->cutMarks[i] | kCutRowEnd);
                break;
            }
            // Filled cells and cuts closed by earlier rows are passed over.
            if (L->candidates[g][i] != nullptr || (iFlags & kCutClosed)) continue;
            const SplitPath* ci = Path(word, i);
            const bool merges = MergesWithPrevious(prev, prevPath, ci, prevRight, i, word, work, s);
            Cand* N = CutCandidateBetween(word, work, g, i, s);
            if (N == nullptr) continue;
            // A repeat copies prev's result without judging and sets no pathCount. prev is not
            // moved, so later repeats are still measured against the judged candidate. Its plain
            // variant, stored at the swapped index, is copied the same way.
            if (merges) {
                CopyCandidateResult(s, N, prev);
                L->candidates[g][i] = N;
                const Cand* variant = L->candidates[prevRight][g];
                if (variant != nullptr) {
                    Cand* second = CutCandidateBetween(word, work, g, i, s);
                    if (second != nullptr) {
                        CopyCandidateResult(s, second, variant);
                        L->candidates[i][g] = second;
                    }
                }
                continue;
            }
            // A candidate may end at a split cut only at the last cut, before another split cut,
            // or when the piece at this cut is substantial.
            const bool mayEnd = i == n - 1 || !Split(word, i) ||
                                (i + 1 < n && Split(word, i + 1)) ||
                                (i < n - 1 && PieceIsSubstantial(pieces[i], reading::Wd(N)));
            if (!mayEnd) {
                FreeGlyphCandidate(N);
                continue;
            }
            const int h = reading::InkH(N), w = reading::Wd(N);
            // Example with a = 30: h over 25 and w of at least 45 end the row. With x = 20: h
            // between 11 and 24 and w of at least 40 end it.
            if ((w >= 2 * h && wordHeight < 2 * h) ||
                (a != kLatticeNone && 5 * a < kTallFifths * h && 2 * w >= kWideHalves * a) ||
                (x != kLatticeNone && 4 * h < kXTallQuarters * x && x < 2 * h && w >= 2 * x)) {
                FreeGlyphCandidate(N);
                break;
            }
            // A low speck is dropped, but the row goes on.
            if (Split(word, i) && IsLatticeLowSpeck(N, g, word, s)) {
                FreeGlyphCandidate(N);
                continue;
            }
            CandidateResult saved{};
            JudgeLatticeCandidate(g, N, word, &saved, i, pieces, s);
            // A stopping candidate is freed, not stored, and ends the row.
            if (StopsLatticeRow(N, s, T, prev, word, prevRight, t)) {
                FreeCandidateResult(&saved);
                FreeGlyphCandidate(N);
                break;
            }
            L->candidates[g][i] = N;
            L->pathCount[g][i] = 1;
            prev = N;
            prevRight = i;
            prevPath = ci;
            if (Reads(N, 'm')) {
                bool known = false;
                // Records are searched newest first. One lying within N's box means this m was
                // already measured.
                for (int k = counters->count - 1; k >= 0 && !known; --k) {
                    const auto* rec = static_cast<const MCounters*>(counters->items[k]);
                    known = rec->counterA[0] >= N->left && rec->counterB[2] <= N->right;
                }
                if (!known) {
                    MCounters* rec = FindMCounters(N);
                    if (rec != nullptr && PtrVectorPush(counters, rec) < 0) {
                        std::free(rec);
                        FreeCandidateResult(&saved);
                        return 0;
                    }
                }
            }
            // The plain variant lies at the swapped index [i][g], where ResolveSharedMarks can
            // exchange it in. It takes the pre-absorption snapshot when there is one.
            if (N->absorbed) {
                Cand* plain = CutCandidateBetween(word, work, g, i, s);
                if (plain != nullptr) {
                    if (saved.count > 0) {
                        RestoreCandidateResult(&saved, plain);
                    } else if (!Split(word, g) && !Split(word, i) &&
                               MinInt(reading::InkH(plain), reading::Wd(plain)) < wordHeight / 2) {
                        ClassifyLatinGlyph(plain, s, 0, 1);
                    }
                    L->candidates[i][g] = plain;
                    L->pathCount[i][g] = 1;
                }
            }
            FreeCandidateResult(&saved);
            // Unlike a row end, a no-extend cut ends the row after its candidate is stored.
            if (iFlags & kCutNoExtend) {
                L->cutMarks[i] = static_cast<int16_t>(L->cutMarks[i] | kCutNoExtend);
                break;
            }
        }
        // i is n when the loop ran out of cuts, so it is clamped to the last cut.
        const int end = MinInt(i, n - 1);
        ScoreLatticeRow(L, word, g, end, T, s);
        BlockLatticeStarts(end, g, L, word, T, s);
    }
    return 1;
}

}  // namespace glyphcore
