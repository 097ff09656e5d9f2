// Merge and split decisions over the column runs of one line.
//
// Method: the runs are walked left to right; for each run an ordered list of
// rules decides from the line's pitch, the runs' widths, gaps, heights and
// rows, the half-width classes of narrow runs and, where geometry cannot
// decide, recognition probes of candidate rectangles, whether the run is a
// character alone, joins the next one to four runs, or must be cut. Each
// decision writes one glyph record; a probe's candidates travel with it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "glyphcore_chinese/segmentation.h"
#include "glyphcore_chinese/segmentation_ops.h"

namespace glyphcore {
namespace {

constexpr int kNotProbed = kProbeFailed;
constexpr int kMaxSingleRunWidth = 500;
constexpr int kDenseRunCount = 250;
constexpr int kDenseMaxPitch = 10;
constexpr int kDenseRunsExamined = 20;
constexpr int kWideGapFloor = 6;
constexpr int kMaxLookAhead = 5;
constexpr int kSentinelRuns = 3;
constexpr int kMaxExaminations = 1 << 16;  // guard; every rule moves on or shortens a run
constexpr int kFlatRunAspect = 2;          // a flat stroke end is at least twice as wide as high
constexpr int kMarkFifths = 2;         // a comma or full stop: at most 2/5 of a character each way
constexpr int kMarkRowsQuarters = 4;   // a whole mark stands at least a quarter of a character high
constexpr int kMarkGapTwelfths = 12;   // a mark stands over Hc/12 after its character
constexpr int kLetterGap = 2;          // columns between the letters of a Latin word, at most
constexpr int kMarkArcRowsFifths = 5;  // ... a fifth when one of its pieces is an arc, not flat
constexpr int kMarkPieceGap = 3;       // columns between the pieces of a broken mark, at most
constexpr int kRadicalTallThirds = 3;  // 讠 stands over 2/3 of the line high, an 'i' no more
constexpr int kEighths = 8, kFullHeightEighths = 7;  // a piece this high is no letter
constexpr int kLetterIClass = kFirstAsciiClass + 'i' - '!';
constexpr int kSlashClass = kFirstAsciiClass + '/' - '!';
constexpr int kStrokeBreakGap = 2;           // blank columns where a scan cut a stroke, at most
constexpr int kStrokeEndsHighQuarters = 3;   // a cut-off 丿 ends above 3/4 of the ink band
constexpr int kNarrowCharacterScore = 80;    // a probe's score of a narrow Chinese reading
constexpr int kChineseDistancePerScore = 4;  // a Chinese reading scores its distance / 4
constexpr int kMostRunsMerged = 5;           // FiveRunsOfOneCharacter merges five runs at most
constexpr int kLoneEndRowsShare = 6;   // a lone stroke's end: at most a sixth of the line high,
constexpr int kLoneEndWidthShare = 4;  // ... a quarter of the pitch wide,
constexpr int kLoneEndGapShare = 5;    // ... and a fifth of the pitch before the next run
constexpr int kQuarters = 4;           // ... in the middle half of the ink band
constexpr int kLoneEndTrailInk = 3;    // pixels of the thinned stroke before the end
constexpr int kMarkMinColumns = 3;     // a dotted ring's run is at least this wide
constexpr int kSolidNeighbours = 2;    // a pixel of a solid piece has two ink neighbours
constexpr int kLeadingMarkTag = 790;   // a mark cut off the front of a column's run
constexpr int kMarkJoinMargin = 4;     // a score this much better joins a mark to its character
constexpr int kStrayDotShare = 12;     // a stray dot is under a twelfth of the strip each way
constexpr int kLikeWidthSlack = 1;     // columns by which a run of dots may differ in width
constexpr int kLoneRunMaxWidth = 20;   // a line's only run narrower than this is one glyph
constexpr int kPitchSlackBelow = 3, kPitchSlackAbove = 4;  // a run "a pitch wide"
constexpr int kPairMinRows = 10;        // a two-run character stands more rows than this
constexpr int kPairGapFloor = 6;        // the pair rules take a gap this wide at any pitch
constexpr int kDoubtfulPairScore = 55;  // a pair that reads worse is checked against run k alone
constexpr int kPitchMargin = 10;        // columns "well" short of or past a pitch
constexpr int kPitchSlack = 5;          // columns "about" a pitch
constexpr int kCutReach = 3;            // a cut near a pitch is sought this far either way
constexpr int kSureScore = 50;          // a probe this good decides alone
constexpr int kSmallScore = 85;         // 小 from its three runs reads better than this
constexpr int kVeryWideMinWidth = 30;   // columns of a run of three characters, more than
constexpr int kPitchCutReach = 4;       // the lightest column near a pitch, this far either way
constexpr int kPitchCutMargin = 5;      // a cut at the pitch that reads this much better wins
constexpr int kWideMinRows = 19;        // a run of two characters stands more rows than this
constexpr int kMostCutStrokes = 3;      // a column crossing more strokes cuts a character
constexpr int kAboveRows = 4;           // rows by which a run ends "above" another
constexpr int kNearRows = 5;            // rows "about" level
constexpr int kTinyRun = 2, kSmallRun = 3;  // rows or columns of runs too small to count
constexpr int kFarGap = 10;                 // columns of a gap far wider than a stroke break
constexpr int kFlatRows = 10;               // three flat runs stand fewer rows than this together
constexpr int kFairScore = 100;             // a probe this good is a reading, if not a sure one
constexpr int kGoodScore = 60;              // a probe this good keeps a run near a pitch alone
constexpr int kPairGapLimit = 7;         // columns between the runs of several characters, at most
constexpr int kPitchOverrun = 7;         // columns past the pitch that a run's neighbours may reach
constexpr int kScoreMargin = 10;         // a reading this much better decides
constexpr int kNarrowRunWidth = 20;      // columns of a run too narrow to cut
constexpr int kSpacedGap = 5;            // the line's usual gap in a widely spaced line, more than
constexpr int kNearPitchReach = 2;       // a cut at a pitch is sought this far either way
constexpr int kUnprobedPairScore = 200;  // a pair too wide to probe reads this badly
constexpr int kWideCutReach = 8;  // the lightest column near a wide run's middle, at most this far
constexpr int kClearMargin = 20;  // a reading this much better is clearly better

// Record tags: which rule made a glyph, and how it cut (the line bench
// prints them).
constexpr int16_t kTagCutAtPitch = 782;  // CutIntoNextRun, SequenceAtPitchStarts
constexpr int16_t kTagCutIntoRunAfterNext = 781;
constexpr int16_t kTagVeryWideValley = 731, kTagVeryWidePitch = 905;
constexpr int16_t kTagTwoMiddle = 703, kTagTwoValley = 741, kTagTwoBest = 733;
constexpr int16_t kTagDashLeft = 430, kTagDashRight = 431;
constexpr int16_t kTagThirdRunAtPitch = 727;
constexpr int16_t kTagRunAfterNextAtPitch = 717, kTagNextRunAtPitch = 719;
constexpr int16_t kTagTightValley = 773, kTagTightMiddle = 220;
constexpr int16_t kTagTightHalfPitch = 711, kTagTightPitch = 712;
constexpr int16_t kTagSequenceValley = 771, kTagSequencePitch = 753;
constexpr int16_t kTagSequenceLightColumn = 783;
constexpr int16_t kTagWideMiddle = 723, kTagWideValley = 725, kTagWideLightColumn = 132;
constexpr int16_t kTagWideBeforeValley = 763, kTagWideSecondValley = 764;

// Classes a two-run character commonly reads as (北 儿 门 心).
constexpr int kTwoRunClasses[] = {110, 652, 1822, 3043};
constexpr int kSmallClass = 3008;                // 小, three runs
constexpr int kYinClass = 3288, kErClass = 652;  // 引 儿
constexpr char kGrave = 0x60, kApostrophe = 0x27;

struct Score {
    int value = kNotProbed;
    ProbeResult result{};
};

enum class Next { kAdvance, kRetake };

class RunPass {
public:
    RunPass(LineRecogState* s, RunRecognizer* recognizer, int n)
        : s_(s), r_(s->columnRuns), recognizer_(recognizer), n_(n) {}

    void Run() {
        Prepare();
        const bool dense = n_ >= kDenseRunCount && P <= kDenseMaxPitch;
        DropSpecks();
        const int limit = dense ? std::min(n_, kDenseRunsExamined) : n_;
        int k = 0, guard = 0;
        while (k < limit && guard++ < kMaxExaminations) {
            k_ = k;
            next_ = k + 1;
            for (Score& sc : score_) sc = Score{};
            Examine();
            k = next_;
        }
    }

private:
    // ---- run values (j counts from run k) ----
    int x(int j) const { return r_.runStart[k_ + j]; }
    int e(int j) const { return r_.runEnd[k_ + j]; }
    int w(int j) const { return r_.runWidth[k_ + j]; }
    int g(int j) const { return r_.runGap[k_ + j]; }
    int h(int j) const { return r_.runHeight[k_ + j]; }
    int t(int j) const { return r_.runTop[k_ + j]; }
    int b(int j) const { return r_.runBottom[k_ + j]; }
    int c(int j) const { return r_.runClass[k_ + j]; }
    bool exists(int j) const { return k_ + j < n_; }
    int span(int m) const {
        int v = w(0);
        for (int j = 1; j < m; ++j) v += g(j) + w(j);
        return v;
    }
    int top(int m) const {
        int v = t(0);
        for (int j = 1; j < m; ++j) v = std::min(v, t(j));
        return v;
    }
    int bot(int m) const {
        int v = b(0);
        for (int j = 1; j < m; ++j) v = std::max(v, b(j));
        return v;
    }
    bool isH() const { return s_->direction != kVerticalLine; }
    bool isV() const { return s_->direction == kVerticalLine; }

    // ---- probes ----
    int Probe(int end, int bottom, int start, int topRow, ProbeResult* out) {
        const int v = recognizer_->Probe(end, bottom, start, topRow, s_);
        if (out) {
            std::memcpy(out->ids, s_->probeResult, sizeof(out->ids));
            std::memcpy(out->distances, s_->probeResult + kCandidateCount, sizeof(out->distances));
        }
        return v;
    }
    // s_m: runs k..k+m-1 together.
    int S(int m) {
        Score& sc = score_[m];
        if (sc.value == kNotProbed) sc.value = Probe(e(m - 1), bot(m), x(0), top(m), &sc.result);
        return sc.value;
    }
    // s2 is probed only when run k+1 has rows.
    void ProbeS2IfRows() {
        if (t(1) != 0 || b(1) != 0) S(2);
    }
    static bool ReadsHalfWidth(const ProbeResult& r) { return r.ids[0] >= kFirstAsciiClass; }
    // A probe of a run that reads as no character: no class below the
    // acceptance score (a failed probe is no evidence), or a half-width class
    // that the run's half-width check did not give it.
    static bool ReadsNothing(int score, const ProbeResult& r, int halfWidthClass) {
        return (score >= kProbeAccept && score < kProbeFailed) ||
               (ReadsHalfWidth(r) && halfWidthClass == 0);
    }
    // The top row of a comma or full stop is at least this low in the line.
    int LowTop() const { return s_->inkTop + (2 * Hi) / 3; }
    // No larger than a comma or full stop.
    bool IsMarkSized(int j) const {
        const int most = (kMarkFifths * Hc) / 5;
        return h(j) <= most && w(j) <= most;
    }
    // No larger than a comma or full stop, and low in the line as they are.
    bool IsLowPiece(int j) const { return IsMarkSized(j) && t(j) >= LowTop(); }
    // A comma or full stop after a character: not flat (a piece of a broken
    // low stroke is), more than a twelfth of a character apart from a run
    // that reaches above it (the other half of a broken mark is as low; the
    // right foot of 兴 stands closer to its body).
    bool IsLowMark(int j) const {
        return IsLowPiece(j) && !IsFlat(j) && kMarkGapTwelfths * g(j) > Hc && t(j - 1) < LowTop();
    }
    // A stroke end at most half as high as wide.
    bool IsFlat(int j) const { return kFlatRunAspect * h(j) <= w(j); }
    // Runs k and k+1 read as no character alone and as a Chinese one
    // together (that probe in *pair). The probes are kept apart from the
    // scores, which later rules read as far as they were probed.
    bool WideGapPair(Score* pair) {
        if (t(1) == 0 && b(1) == 0) return false;
        ProbeResult alone;
        if (!ReadsNothing(Probe(e(0), b(0), x(0), t(0), &alone), alone, c(0))) return false;
        if (!ReadsNothing(Probe(e(1), b(1), x(1), t(1), &alone), alone, c(1))) return false;
        pair->value = Probe(e(1), bot(2), x(0), top(2), &pair->result);
        return pair->value < kProbeAccept && !ReadsHalfWidth(pair->result);
    }
    int FirstId(int m) const {
        return score_[m].value == kNotProbed ? -1 : score_[m].result.ids[0];
    }

    // ---- outcomes ----
    void Copy(const ProbeResult* res, int written) {
        if (written && res) CopyProbeResult(*res, s_);
    }
    void Keep(bool withS1) {
        const int written = EmitRuns(1, t(0), b(0));
        Copy(withS1 && score_[1].value < kNotProbed ? &score_[1].result : nullptr, written);
        next_ = k_ + 1;
    }
    // A merge ends before a comma or full stop: a probe of a character with
    // the mark after it can read as another character (下 and ， as 丘).
    void Merge(int m, const ProbeResult* res = nullptr) {
        for (int j = 1; j < m; ++j) {
            if (IsLowMark(j)) {
                m = j;
                res = nullptr;
                break;
            }
        }
        const int written = EmitRuns(m, top(m), bot(m));
        Copy(res, written);
        next_ = k_ + m;
    }
    void Skip() { next_ = k_ + 1; }
    // A glyph x0..col, then run k resumes after col (or the next run).
    void Cut(int col, int r0, int r1, int16_t tag, const ProbeResult* res) {
        const int written = EmitGlyph(x(0), col, r0, r1, tag, s_);
        Copy(res, written);
        ResumeRunAfter(col);
    }
    void ResumeRunAfter(int col) {
        const int e0 = e(0);
        if (col + 1 > x(0) && col + 1 <= e0) {
            r_.runStart[k_] = static_cast<int16_t>(col + 1);
            r_.runWidth[k_] = static_cast<int16_t>(e0 - col);
            next_ = k_;
        } else {
            next_ = k_ + 1;
        }
    }
    // A glyph from run k's start to column col in run k+j; run k+j then
    // starts at col and the pass goes on with it. A col past the end of run
    // k+j leaves no rest of it: the glyph ends with that run's ink (the
    // columns after it are blank or the next run's), and the pass goes on
    // after it.
    void CutIntoRun(int j, int col, int r0, int r1, int16_t tag, const ProbeResult* res) {
        Copy(res, EmitGlyph(x(0), std::min(col, e(j)), r0, r1, tag, s_));
        if (col > e(j)) {
            next_ = k_ + j + 1;
            return;
        }
        r_.runStart[k_ + j] = static_cast<int16_t>(col);
        r_.runWidth[k_ + j] = static_cast<int16_t>(e(j) - col + 1);
        next_ = k_ + j;
    }

    int EmitRuns(int m, int t0, int b0);
    bool HalfWidthPieceJoins();
    bool ClassedTailJoins();
    bool SixthPieceJoins();
    bool PieceStartsNext(int last, int m);
    bool LastPieceLeaves(int m);
    bool SpeechRadicalJoins() const;
    bool FallingStrokeJoins() const;
    bool BrokenMarkJoins();
    bool MarkPiecesClose(int j) const;
    bool StrokeEndJoinsWideRun();
    bool LoneStrokeEndStands();
    bool LeadingMarkStands();
    void Prepare();
    bool IsSpeck(int k) const;
    void MeasureSparseMark(int k);
    // Copies every measure of run `from` to slot `to`.
    void MoveRun(int from, int to);
    void DropSpecks();
    void Examine();

    // Each rule decides run k (and returns true) or leaves it to the next.
    using Rule = bool (RunPass::*)();
    static const Rule kRules[];
    bool SpeckLeavesNoGlyph();
    bool StrayDotLeavesNoGlyph();
    bool OnlyRunStands();
    bool PitchWideRunStands();
    bool PairSpansPitch() const;
    int PairGap() const;
    bool WideGapPairIsOneCharacter();
    bool TwoRunsOfOneCharacter();
    bool CutIntoNextRun();
    bool CutIntoRunAfterNext();
    bool RunsSpanPitch(int m);
    bool FiveRunsOfOneCharacter();
    bool FourRunsOfOneCharacter();
    bool ThreeRunsOfOneCharacter();
    bool VeryWideRunCutAtPitch();
    bool WideRunOfTwoCharacters();
    bool FlatWideRunIsADash();
    bool PairAboveNextRunJoins();
    bool NextRunAboveStandsApart();
    bool RunApartFromNextStands();
    bool InsetNextRunJoins();
    bool YinOrErFromTwoRuns();
    bool RunAboveNextStands();
    bool VerticalShortRunFarBeforeStands();
    bool HighPairJoins();
    bool ThreeDotsOrFlatRunsJoin();
    bool VerticalTallNarrowRunsJoin();
    bool PairJoinsByShape();
    bool BracketStands();
    bool SlashStartsThreeRuns();
    bool AccentPieceJoins();
    bool SlashStartsTwoRuns();
    bool GraveEndsThreeRuns();
    bool ThinRunBeforeWideJoins();
    bool VerticalLetterPieceJoins();
    bool ClassedRunStands();
    bool TallSlashStands();
    bool TallRunStartsFiveOrFourRuns();
    bool TallRunStartsThreeRuns();
    bool ColonOrBracketPieceJoins();
    bool LowerRunStands();
    bool FiveRunsWithinPitch();
    bool VerticalFourTallRunsJoin();
    bool ThreeRunsWithinPitch();
    bool VerticalNarrowPairJoins();
    bool VerticalTallStrokeStands();
    bool OffsetPairStands();
    bool NarrowRunJoinsWithinPitch();
    bool ShortRunBesideTallStands();
    bool FlatRunApartStands();
    bool PairNearPitch() const;
    bool NearPitchRunReadsAlone();
    bool CutInThirdRunAtPitch();
    bool HigherRunStands();
    bool EvenPairReadsAsOne();
    bool VerticalPitchRunStands();
    bool VerticalPairJoins();
    bool TouchingPairJoins();
    int CharactersInPair() const;
    bool SequenceAtPitchStarts();
    bool NarrowOrSpacedRun() const;
    bool PairWithinPitchJoins();
    bool CutAtPitchIntoRunAfterNext();
    bool CutAtPitchIntoNextRun();
    bool WideRunCutOrKept();
    bool WideRunInTightLineCut();

    LineRecogState* s_;
    ColumnRuns& r_;
    RunRecognizer* recognizer_;
    int n_;
    int k_ = 0, next_ = 0;
    Score score_[kMaxLookAhead + 1];

    // Line measures, which the rules' thresholds scale with: H the strip's
    // height, Hi its ink's, Hmax the tallest run's, Hc a character's (about the
    // mean of the runs at least half as tall as the tallest), Hc1 11/12 of
    // it, H45 4/5 of Hmax, G the usual gap, P the pitch and Pmax a pitch and
    // an eighth. HcHalf, Hc23, P13 ... are those fractions, rounded as
    // Prepare computes them.
    int H = 0, Hi = 0, Hmax = 0, Hc = 0, Hc1 = 0, H45 = 0, G = 0, P = 0;
    bool tight = false;
    int HcHalf = 0, Hc23 = 0, Hc1_23 = 0, Hc1_14 = 0, Hc1_34 = 0;
    int PHalf = 0, P13 = 0, P23 = 0, P14 = 0, Pmax = 0;
    int P80 = 0, P110 = 0, P120 = 0, P140 = 0, P180 = 0;  // per cent of the pitch, truncated

    // Where a run of two characters is cut: at the pitch, or at its middle
    // where its width is far from two pitches.
    int HalfOfTwo(int w0) const {
        return w0 < 2 * (P + 4) && (w0 > P180 || w0 < P140) ? (w0 + 1) / 2 : P;
    }
};

void RunPass::Prepare() {
    H = s_->stripHeight;
    Hi = s_->inkHeight;
    const int n = n_;
    // Gaps between neighbouring runs.
    const int smallGap = (H + 2) / 4;
    int sum = 0, count = 0, wide = 0, narrow = 0;
    for (int k = 1; k < n; ++k) {
        const int gap = r_.runGap[k];
        if (gap < smallGap) {
            sum += gap;
            ++count;
        }
        wide += gap >= kWideGapFloor;
        narrow += gap == 1 || gap == 2;
    }
    G = (sum + count + smallGap) / (count + 1);
    if (wide >= (2 * n) / 3) G = kWideGapFloor;
    tight = narrow >= (65 * n) / 100 || narrow > 6;
    Hmax = 0;
    for (int k = 0; k < n; ++k) Hmax = std::max<int>(Hmax, r_.runHeight[k]);
    int hs = 0, hn = 0;
    for (int k = 0; k < n; ++k) {
        const int hk = r_.runHeight[k];
        if (hk >= (Hmax + 1) / 2 && hk <= Hmax) {
            hs += hk;
            ++hn;
        }
    }
    Hc = (Hmax + hs + hn) / (hn + 1);
    Hc1 = (11 * Hc) / 12;
    H45 = (4 * Hmax) / 5;
    s_->sizeClass = Hc1 < 35 ? 2 : Hc1 < 40 ? 3 : Hc1 < 50 ? 4 : Hc1 < 60 ? 5 : 6;
    P = EstimatePitch(s_, recognizer_, n);
    if (tight && P >= (14 * Hi) / 10) P = Hi;
    s_->pitch = P;
    HcHalf = (Hc + 1) / 2;
    Hc23 = (2 * Hc + 2) / 3;
    Hc1_23 = (2 * Hc1 + 2) / 3;
    Hc1_14 = (Hc1 + 3) / 4;
    Hc1_34 = (3 * Hc1 + 3) / 4;
    PHalf = (P + 1) / 2;
    P13 = (P + 2) / 3;
    P23 = (2 * P + 2) / 3;
    P14 = (P + 2) / 4;
    Pmax = P + (P + 6) / 8;
    P80 = (4 * P) / 5;
    P110 = (11 * P) / 10;
    P120 = (12 * P) / 10;
    P140 = (14 * P) / 10;
    P180 = (18 * P) / 10;
}

// Too small to be a character or any part of one.
bool RunPass::IsSpeck(int k) const {
    const int w0 = r_.runWidth[k], h0 = r_.runHeight[k];
    return !(w0 >= 2 && h0 >= 1 && h0 * w0 > s_->sizeClass + 2 && (h0 >= 3 || w0 >= 3));
}

// A full stop thinned to a dotted ring has too few pixels on any row for the
// run's measured height, and its run reads as a speck. Where the run's ink
// is a mark's size, low in the line, and holds a solid piece (a pixel with
// two ink neighbours), its rows are the ink's rows: the mark stays for the
// merge pass.
void RunPass::MeasureSparseMark(int k) {
    const int most = (kMarkFifths * Hc) / 5, w0 = r_.runWidth[k];
    if (!isH() || w0 < kMarkMinColumns || w0 > most) return;
    int top = s_->stripHeight, bottom = -1;
    bool solid = false;
    auto ink = [&](int col, int y) {
        return col >= 0 && col < s_->pixelStride && y >= 0 && y < s_->stripHeight &&
               s_->pixelMap[static_cast<size_t>(y) * s_->pixelStride + col] != 0;
    };
    for (int col = r_.runStart[k]; col <= r_.runEnd[k]; ++col) {
        for (int y = 0; y < s_->stripHeight; ++y) {
            if (!ink(col, y)) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            int neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && ink(col + dx, y + dy);
            solid = solid || neighbours >= kSolidNeighbours;
        }
    }
    if (!solid || top < LowTop() || bottom - top + 1 > most) return;
    r_.runTop[k] = static_cast<int16_t>(top);
    r_.runBottom[k] = static_cast<int16_t>(bottom);
    r_.runHeight[k] = static_cast<int16_t>(bottom - top + 1);
}

void RunPass::MoveRun(int from, int to) {
    r_.runStart[to] = r_.runStart[from];
    r_.runEnd[to] = r_.runEnd[from];
    r_.runGap[to] = r_.runGap[from];
    r_.runWidth[to] = r_.runWidth[from];
    r_.runHeight[to] = r_.runHeight[from];
    r_.runTop[to] = r_.runTop[from];
    r_.runBottom[to] = r_.runBottom[from];
    r_.runClass[to] = r_.runClass[from];
}

// Specks leave no glyph, but a speck left in the run table stands between
// its neighbours: the two runs of one character on either side of a noise
// speck are no longer next to each other for the merge rules, and the span
// and gap tests read the speck instead. The specks are taken out before the
// pass, their columns added to the gap before the next run.
void RunPass::DropSpecks() {
    int kept = 0, carry = 0;
    for (int k = 0; k < n_; ++k) {
        if (IsSpeck(k)) MeasureSparseMark(k);
        if (IsSpeck(k)) {
            carry += r_.runGap[k] + r_.runWidth[k];
            continue;
        }
        MoveRun(k, kept);
        r_.runGap[kept] = static_cast<int16_t>(r_.runGap[kept] + carry);
        carry = 0;
        ++kept;
    }
    if (kept == n_) return;
    // The sentinels follow the last run kept.
    for (int j = 0; j < kSentinelRuns; ++j) MoveRun(n_ + j, kept + j);
    n_ = kept;
}

// The rules run in this order; the first that decides run k ends its
// examination. The numbers in the comments trace the method's rule numbers.
const RunPass::Rule RunPass::kRules[] = {
    &RunPass::SpeckLeavesNoGlyph,  // 1
    &RunPass::StrayDotLeavesNoGlyph,
    &RunPass::LeadingMarkStands,
    &RunPass::OnlyRunStands,              // 2
    &RunPass::PitchWideRunStands,         // 3
    &RunPass::WideGapPairIsOneCharacter,  // 4
    &RunPass::TwoRunsOfOneCharacter,
    &RunPass::CutIntoNextRun,       // 5
    &RunPass::CutIntoRunAfterNext,  // 6
    &RunPass::LoneStrokeEndStands,
    &RunPass::FiveRunsOfOneCharacter,   // 7
    &RunPass::FourRunsOfOneCharacter,   // 8
    &RunPass::ThreeRunsOfOneCharacter,  // 9
    &RunPass::VeryWideRunCutAtPitch,    // 10
    &RunPass::WideRunOfTwoCharacters,   // 11
    &RunPass::FlatWideRunIsADash,       // 12
    &RunPass::BrokenMarkJoins,
    &RunPass::ClassedTailJoins,
    &RunPass::PairAboveNextRunJoins,    // 13
    &RunPass::NextRunAboveStandsApart,  // 14
    &RunPass::RunApartFromNextStands,   // 15
    &RunPass::InsetNextRunJoins,        // 16
    &RunPass::YinOrErFromTwoRuns,
    &RunPass::RunAboveNextStands,               // 17
    &RunPass::VerticalShortRunFarBeforeStands,  // 18
    &RunPass::HighPairJoins,                    // 19
    &RunPass::ThreeDotsOrFlatRunsJoin,          // 20
    &RunPass::VerticalTallNarrowRunsJoin,       // 21
    &RunPass::PairJoinsByShape,                 // 22
    &RunPass::BracketStands,                    // 23
    &RunPass::SlashStartsThreeRuns,
    &RunPass::AccentPieceJoins,
    &RunPass::SlashStartsTwoRuns,
    &RunPass::GraveEndsThreeRuns,
    &RunPass::ThinRunBeforeWideJoins,
    &RunPass::VerticalLetterPieceJoins,
    &RunPass::HalfWidthPieceJoins,
    &RunPass::ClassedRunStands,
    &RunPass::TallSlashStands,
    &RunPass::TallRunStartsFiveOrFourRuns,  // 24, 25
    &RunPass::TallRunStartsThreeRuns,       // 26
    &RunPass::ColonOrBracketPieceJoins,
    &RunPass::LowerRunStands,            // 27
    &RunPass::FiveRunsWithinPitch,       // 28
    &RunPass::VerticalFourTallRunsJoin,  // 29
    &RunPass::ThreeRunsWithinPitch,      // 30
    &RunPass::VerticalNarrowPairJoins,   // 31
    &RunPass::VerticalTallStrokeStands,
    &RunPass::OffsetPairStands,           // 32
    &RunPass::NarrowRunJoinsWithinPitch,  // 33
    &RunPass::ShortRunBesideTallStands,
    &RunPass::FlatRunApartStands,      // 34
    &RunPass::NearPitchRunReadsAlone,  // 35
    &RunPass::CutInThirdRunAtPitch,
    &RunPass::HigherRunStands,
    &RunPass::EvenPairReadsAsOne,
    &RunPass::VerticalPitchRunStands,  // 36
    &RunPass::VerticalPairJoins,       // 37
    &RunPass::TouchingPairJoins,
    &RunPass::SequenceAtPitchStarts,       // 38, 39
    &RunPass::PairWithinPitchJoins,        // 41
    &RunPass::CutAtPitchIntoRunAfterNext,  // 42
    &RunPass::CutAtPitchIntoNextRun,       // 43
    &RunPass::WideRunCutOrKept,            // 44
    &RunPass::WideRunInTightLineCut,       // 45: decides whatever is left
};

void RunPass::Examine() {
    for (const Rule rule : kRules) {
        if ((this->*rule)()) return;
    }
}

// None are left after DropSpecks; the rule keeps its place in the order.
bool RunPass::SpeckLeavesNoGlyph() {
    if (!IsSpeck(k_)) return false;
    Skip();
    return true;
}

// A dot under a twelfth of the strip is noise unless a run beside it is as
// wide (a row of dots, a dotted leader).
bool RunPass::StrayDotLeavesNoGlyph() {
    const int w0 = w(0), dot = H / kStrayDotShare - 1;
    if (h(0) > dot || w0 > dot) return false;
    const bool likeNext = exists(1) && std::abs(w(1) - w0) <= kLikeWidthSlack;
    const bool likePrev = k_ > 0 && std::abs(r_.runWidth[k_ - 1] - w0) <= kLikeWidthSlack;
    if (likeNext || likePrev) return false;
    Skip();
    return true;
}

bool RunPass::OnlyRunStands() {
    if (n_ != 1 || w(0) >= kLoneRunMaxWidth) return false;
    Keep(false);
    return true;
}

// A run about a pitch wide that reaches past the pitch with the gap after it.
bool RunPass::PitchWideRunStands() {
    const int w0 = w(0);
    if (!(P - kPitchSlackBelow <= w0 && w0 <= P + kPitchSlackAbove &&
          w0 + g(1) > P + kPitchSlackAbove))
        return false;
    Keep(false);
    return true;
}

// Runs k and k+1, both unclassed, span most of a pitch and no more, and
// stand a character high; a third run would overrun the pitch.
bool RunPass::PairSpansPitch() const {
    return exists(1) && c(0) == 0 && c(1) == 0 && span(2) < Pmax && P80 < span(2) + g(2) &&
           span(3) > Pmax && bot(2) - top(2) > kPairMinRows && bot(2) - top(2) > HcHalf;
}

// The widest gap within one character that the pair rules take outright.
int RunPass::PairGap() const { return std::max(P / 6, kPairGapFloor); }

// A scan that loses the strokes joining the two halves of a character (彳
// and 亍 of 行) leaves a gap wider than the pair rule allows. Up to a third
// of the pitch, where both runs alone read as no character and together as
// one, they are one. Neither half is a flat stroke end (the right end of a 一
// whose middle the scan thinned away, at most half as high as wide); a short
// half such as the right dot of 小 is not flat.
bool RunPass::WideGapPairIsOneCharacter() {
    if (!PairSpansPitch() || g(1) <= PairGap() || g(1) > P / 3 || IsFlat(0) || IsFlat(1))
        return false;
    Score pair;
    if (!WideGapPair(&pair)) return false;
    Merge(2, &pair.result);
    return true;
}

bool RunPass::TwoRunsOfOneCharacter() {
    if (!PairSpansPitch() || g(1) > PairGap()) return false;
    const int w0 = w(0);
    ProbeS2IfRows();
    const int id2 = FirstId(2);
    const bool twoRunClass = std::find(std::begin(kTwoRunClasses), std::end(kTwoRunClasses), id2) !=
                             std::end(kTwoRunClasses);
    if ((w0 > P80 && w(1) < P / 6 && isH()) ||
        (score_[2].value > kDoubtfulPairScore && !twoRunClass)) {
        S(1);
    }
    if (score_[2].value < kProbeAccept &&
        (score_[2].value < score_[1].value || SpeechRadicalJoins() || FallingStrokeJoins())) {
        Merge(2, &score_[2].result);
        return true;
    }
    // A narrow next run that reads as no character alone (a stroke end that
    // a scan cut off) joins run k when together they read as one, even where
    // run k alone, a fragment, reads better. A failed probe is no evidence
    // either way. A half-width reading of a run that the half-width check
    // gave no class reads as no character either: the cut-off serif ends of
    // 工 read as ':' and the rest as 'T', both better than the whole as a
    // Chinese character.
    if (score_[2].value < kProbeAccept && w0 < P80 && w(1) < PHalf) {
        ProbeResult res;
        const int alone = Probe(e(1), b(1), x(1), t(1), &res);
        if (ReadsNothing(alone, res, c(1)) && !ReadsHalfWidth(score_[2].result)) {
            Merge(2, &score_[2].result);
            return true;
        }
    }
    if (w0 >= P80 && StrokeEndJoinsWideRun()) {
        Merge(2, &score_[2].result);
        return true;
    }
    if (w0 < P80) return false;
    Keep(true);
    return true;
}

// Run k falls well short of a pitch, and the next run, narrow, carries it
// well past one: the character ends at the lightest column near a pitch.
bool RunPass::CutIntoNextRun() {
    const int x0 = x(0);
    if (!((c(0) == 0 || c(0) == 'l') && w(0) + g(1) < P - kPitchMargin &&
          span(2) > P + kPitchMargin && w(1) < P / 3 && exists(1) && bot(2) - top(2) + 1 >= Hc23))
        return false;
    const int col = FindCutColumn(x0 + P - kCutReach, x0 + P + kCutReach, s_);
    if (col <= x(1)) return false;
    ProbeResult res;
    if (Probe(col - 1, bot(2), x0, top(2), &res) >= kProbeAccept) return false;
    Copy(&res, EmitGlyph(x0, col - 1, top(2), bot(2), kTagCutAtPitch, s_));
    r_.runStart[k_ + 1] = static_cast<int16_t>(col + 1);
    r_.runWidth[k_ + 1] = static_cast<int16_t>(e(1) - col);
    next_ = k_ + 1;
    return true;
}

// Runs k and k+1 fall short of a pitch and the run after carries them well
// past one.
bool RunPass::CutIntoRunAfterNext() {
    const int x0 = x(0);
    if (!(c(0) == 0 && span(2) < P && span(3) > P + kPitchMargin && exists(2) &&
          bot(3) - top(3) + 1 >= Hc23))
        return false;
    const int col = FindCutColumn(x0 + P - kCutReach, x0 + P + kCutReach, s_);
    if (col <= x(2)) return false;
    S(1);
    ProbeResult res;
    const int q = Probe(col - 1, bot(3), x0, top(3), &res);
    if (!((q < kProbeAccept && q < score_[1].value) || q < kSureScore)) return false;
    Copy(&res, EmitGlyph(x0, col - 1, top(3), bot(3), kTagCutIntoRunAfterNext, s_));
    r_.runStart[k_ + 2] = static_cast<int16_t>(col + 1);
    r_.runWidth[k_ + 2] = static_cast<int16_t>(e(2) - col);
    next_ = k_ + 2;
    return true;
}

// Runs k..k+m-1 span a pitch, the first m-1 well within it, and read as a
// character together.
bool RunPass::RunsSpanPitch(int m) {
    return span(m) < P + kPitchSlack && (c(0) == 0 || c(0) == 'l') &&
           span(m - 1) < P - kPitchSlack && S(m) < kProbeAccept;
}

bool RunPass::FiveRunsOfOneCharacter() {
    if (!RunsSpanPitch(kMostRunsMerged)) return false;
    if (!SixthPieceJoins()) Merge(kMostRunsMerged, &score_[kMostRunsMerged].result);
    return true;
}

bool RunPass::FourRunsOfOneCharacter() {
    if (!RunsSpanPitch(4)) return false;
    if (!LastPieceLeaves(4)) Merge(4, &score_[4].result);
    return true;
}

// 小 reads a little worse than the acceptance score from its three runs.
bool RunPass::ThreeRunsOfOneCharacter() {
    if (!(span(3) < P + kPitchSlack && c(0) == 0 &&
          (S(3) < kProbeAccept || (FirstId(3) == kSmallClass && score_[3].value < kSmallScore))))
        return false;
    if (!LastPieceLeaves(3)) Merge(3, &score_[3].result);
    return true;
}

// A run of three characters or more, as high as the line's tallest, and
// far wider than high: cut at a valley, or near a pitch.
bool RunPass::VeryWideRunCutAtPitch() {
    const int w0 = w(0), h0 = h(0), x0 = x(0), e0 = e(0), t0 = t(0), b0 = b(0);
    if (!(w0 >= 3 * P - 6 && w0 >= 2 * H45 && w0 > kVeryWideMinWidth && h0 >= Hmax / 2 &&
          w0 >= (24 * h0) / 10))
        return false;
    int cuts[kMaxValleyCuts];
    const int nv = FindValleyCuts(x0, e0, cuts, s_);
    if (nv > 0) {
        const int f = nv >= 2 ? std::min(cuts[0], cuts[1]) : cuts[0];
        ProbeResult res;
        if (Probe(f, b0, x0, t0, &res) < kProbeAccept) {
            Cut(f, t0, b0, kTagVeryWideValley, &res);
            return true;
        }
    }
    // The lightest column near the pitch, unless the cut at the pitch reads
    // clearly better.
    auto pitchCut = [&](int a) {
        int col = FindCutColumn(a - kPitchCutReach, a + kPitchCutReach, s_);
        if (col != a) {
            const int atPitch = Probe(a - 1, b0, x0, t0, nullptr);
            if (atPitch + kPitchCutMargin < Probe(col, b0, x0, t0, nullptr)) col = a;
        }
        return col;
    };
    const int col = pitchCut(x0 + P);
    pitchCut(col + 1 + P);  // its probes count, its cut is not used
    EmitGlyph(x0, col - 1, t0, b0, kTagVeryWidePitch, s_);
    ResumeRunAfter(col);
    return true;
}

bool RunPass::WideRunOfTwoCharacters() {
    const int w0 = w(0), h0 = h(0), x0 = x(0), e0 = e(0), t0 = t(0), b0 = b(0);
    const bool wide = (w0 >= P180 && h0 > kWideMinRows && w0 >= (172 * h0) / 100 - 1) ||
                      (w0 >= (18 * h0) / 10 && h0 > kWideMinRows && w0 >= (17 * Hmax) / 10 &&
                       (g(0) < 3 || g(1) < 3));
    if (!wide || std::abs(w0 - 2 * P) > (2 * P + 4) / 3) return false;
    const int s1 = S(1);
    const int col = FindCutColumn(x0 + HalfOfTwo(w0) - 3, x0 + HalfOfTwo(w0) + 1, s_);
    ProbeResult qr;
    const int q = Probe(col, b0, x0, t0, &qr);
    if (s1 < kProbeAccept && s1 <= q && w0 < P180) {
        Keep(true);
        return true;
    }
    if (q <= kProbeAccept) {
        Cut(col, t0, b0, kTagTwoMiddle, &qr);
        return true;
    }
    int v = kNotProbed, cuts[kMaxValleyCuts];
    ProbeResult vr;
    const int nv = FindValleyCuts(x0, e0, cuts, s_);
    if (nv > 0) {
        v = Probe(cuts[0], b0, x0, t0, &vr);
        if (v < kProbeAccept && v < s1) {
            Cut(cuts[0], t0, b0, kTagTwoValley, &vr);
            return true;
        }
    }
    const int c2 = FindCutColumn(col - kPitchSlack, col + kPitchSlack, s_);
    if (CountColumnStrokes(s_, c2) > kMostCutStrokes) return false;
    ProbeResult ur;
    const int u = Probe(c2, b0, x0, t0, &ur);
    if (q < u && q < v) {
        Cut(col, t0, b0, kTagTwoBest, &qr);
    } else if (nv > 0 && v < q && v < u) {
        Cut(cuts[0], t0, b0, kTagTwoBest, &vr);
    } else {
        Cut(c2, t0, b0, kTagTwoBest, &ur);
    }
    return true;
}

// A long dash: two glyphs of its halves.
bool RunPass::FlatWideRunIsADash() {
    const int w0 = w(0), x0 = x(0), e0 = e(0), t0 = t(0), b0 = b(0);
    if (w0 <= P180 || h(0) >= H / 5) return false;
    const int z = x0 + (w0 + 1) / 2;
    EmitGlyph(x0, z, t0, b0, kTagDashLeft, s_);
    EmitGlyph(z, e0, t0, b0, kTagDashRight, s_);
    next_ = k_ + 1;
    return true;
}

// Runs k and k+1 both end above run k+2 and span less than a pitch.
bool RunPass::PairAboveNextRunJoins() {
    if (!(exists(1) && b(0) < t(2) && b(1) < t(2) && span(2) < Pmax)) return false;
    EmitRunGlyph(s_, k_, k_ + 1, t(0), b(0));
    next_ = k_ + 2;
    return true;
}

// The next run ends above run k's top, or about there while standing
// further off than run k is wide.
bool RunPass::NextRunAboveStandsApart() {
    const int w0 = w(0), t0 = t(0), w1 = w(1), h1 = h(1), b1 = b(1), g1 = g(1);
    if (!((b1 + kAboveRows < t0 && b1 != 0 && (h1 > kTinyRun || w1 > kTinyRun)) ||
          (b1 - kAboveRows < t0 && b1 != 0 && w0 < g1 && b1 < b(0))))
        return false;
    Keep(false);
    return true;
}

// Run k and the next stand apart by their rows or sizes: one above the
// other, both short and side by side, a small run far before a tall one,
// a thin run before a classed one, or a digit wider than half a pitch.
bool RunPass::RunApartFromNextStands() {
    const int w0 = w(0), h0 = h(0), t0 = t(0), b0 = b(0);
    const int w1 = w(1), h1 = h(1), t1 = t(1), b1 = b(1), g1 = g(1);
    const bool digit0 = c(0) >= '0' && c(0) <= '9';
    if (!((b0 < t1 + kNearRows && (h0 > HcHalf || h1 > HcHalf) && h0 > w0 / 2) ||
          (b1 < t0 && h0 < Hc23 && h1 < Hc23) ||
          (w0 < g1 / 2 + 1 && h0 < g1 && h0 < h1 / 3 && (2 * h1) / 3 + t1 < t0) ||
          (w0 < w1 / 4 && w0 < g1 && c(1) != 0) || (digit0 && w0 > PHalf + 3)))
        return false;
    Keep(false);
    return true;
}

// A short unclassed run close after run k and within its rows, the two
// inside a pitch that a third run would overrun.
bool RunPass::InsetNextRunJoins() {
    const int w0 = w(0), h0 = h(0), g1 = g(1);
    if (!(exists(1) && span(2) < Pmax + 3 && span(3) >= Pmax + kPitchSlack &&
          g1 <= kStrokeBreakGap && h(1) >= h0 / 3 && g1 + w0 <= P - 2 && c(1) == 0 && t(0) < t(1) &&
          b(1) < b(0) && g1 < g(2)))
        return false;
    Merge(2);
    return true;
}

// 引 and 儿: two tall runs of like tops, a tenth to a quarter of a pitch
// apart, that read as one of them together.
bool RunPass::YinOrErFromTwoRuns() {
    const int w0 = w(0), h0 = h(0), h1 = h(1), g1 = g(1);
    if (!(exists(1) && isH() && span(2) <= Pmax && span(3) >= Pmax + kPitchSlack && P / 10 <= g1 &&
          g1 <= P / 4 && h0 >= (4 * H45) / 5 && h1 >= (4 * H45) / 5 && g1 + w0 <= P - 2 &&
          c(1) != ':' && std::abs(t(1) - t(0)) < H45 / 5 && H45 / 5 > 0 && w(1) < P / 2))
        return false;
    ProbeResult res;
    const int q = Probe(e(1), bot(2), x(0), top(2), &res);
    if (q >= kFairScore || (res.ids[0] != kYinClass && res.ids[0] != kErClass)) return false;
    Merge(2, &res);
    return true;
}

// Run k ends above the next run, in the upper two thirds of the strip.
bool RunPass::RunAboveNextStands() {
    if (!(b(0) < t(1) && b(0) < (2 * H) / 3 && h(1) > kSmallRun && w(1) > kSmallRun)) return false;
    Keep(false);
    return true;
}

// In a column, a short run far before a run twice its height.
bool RunPass::VerticalShortRunFarBeforeStands() {
    if (!(isV() && w(0) < g(1) && h(0) < h(1) / 2 && g(1) > kFarGap)) return false;
    Keep(false);
    return true;
}

// Runs k and k+1 end in the upper half, above run k+2, within a pitch.
bool RunPass::HighPairJoins() {
    if (!(b(0) < t(2) && b(0) < H / 2 && b(1) < t(2) && span(2) < Pmax)) return false;
    Merge(2);
    return true;
}

// Three small dots in the middle rows, or three flat runs.
bool RunPass::ThreeDotsOrFlatRunsJoin() {
    if (!exists(2)) return false;
    const int w0 = w(0), w1 = w(1), span3 = span(3);
    const int lowLimit = H45 - Hc1_14;
    if (span3 < Pmax + kPitchSlack && h(0) < Hc1_23 && h(1) < Hc1_23 && h(2) < Hc1_23 && w0 < P14 &&
        w1 < P14 && w(2) < P14 && t(0) > Hc1_14 && t(2) > Hc1_14 && b(0) < lowLimit &&
        b(2) < lowLimit) {
        Merge(3);
        return true;
    }
    const int rows3 = bot(3) - top(3);
    if (rows3 < kFlatRows && span3 > 3 * rows3 + 3 && span3 / 3 < w0 + w1 + w(2)) {
        Merge(3);
        return true;
    }
    return false;
}

// In a column, two tall narrow runs around a shorter one: the runs within
// a pitch are one character.
bool RunPass::VerticalTallNarrowRunsJoin() {
    if (!(isV() && h(0) >= Hc23 && w(0) < P13 && w(1) < P13 && h(2) >= Hc23 && h(1) < h(2)))
        return false;
    for (int m = kMostRunsMerged; m >= 3; --m) {
        if (exists(m - 1) && span(m) < Pmax + kPitchSlack) {
            Merge(m);
            return true;
        }
    }
    return false;
}

// Two runs of one character by their shapes: both in the upper rows, the
// pieces of a character in a column, or a half-width class that is a
// piece of one ('k', 'b', '>').
bool RunPass::PairJoinsByShape() {
    if (!exists(1)) return false;
    const int w0 = w(0), h0 = h(0), b0 = b(0), w1 = w(1), h1 = h(1);
    const int span2 = span(2), span3 = span(3);
    bool merge = span2 < Pmax && b0 < Hc23 && b(1) < Hc23;
    if (isV()) {
        merge = merge || (h0 <= Hc1_34 && w0 > P13 && h1 < Hc1_23 && w1 < P13 &&
                          span3 > Pmax + kPitchSlack && span2 < Pmax + kPitchSlack);
        merge = merge ||
                (h0 <= Hc23 && w0 < P23 && h1 < Hc1_34 && w0 < w1 && span2 < Pmax + kPitchSlack);
    }
    merge = merge || (c(0) == 'k' && span2 < Pmax + kPitchSlack && span3 > Pmax + kPitchMargin &&
                      (4 * h0) / 5 < h1);
    merge = merge || (c(1) == 'b' && span2 < Pmax + kPitchSlack && h1 >= (2 * h0) / 3 && c(0) == 0);
    merge = merge || (c(1) == '>' && span2 < Pmax + kPitchSlack && h1 <= (2 * h0) / 3);
    if (!merge) return false;
    Merge(2);
    return true;
}

// From here to TallSlashStands the half-width class of run k decides (23).
bool RunPass::BracketStands() {
    if (c(0) != '(' && c(0) != ')') return false;
    Keep(false);
    return true;
}

// A '/' with two tall thin runs after it, or a grave accent, within a pitch.
bool RunPass::SlashStartsThreeRuns() {
    if (c(0) != '/') return false;
    const int w1 = w(1), h1 = h(1), span3 = span(3);
    if (!((h(2) >= 3 * w(2) && h1 >= 3 * w1 && span3 <= Pmax + kPitchSlack) ||
          (h1 >= 3 * w1 && span3 <= P + 3) || (c(2) == kGrave && span3 <= Pmax + kPitchSlack)))
        return false;
    Merge(3);
    return true;
}

// A grave accent or apostrophe close after run k and high beside it.
bool RunPass::AccentPieceJoins() {
    const int w1 = w(1), h1 = h(1), g1 = g(1), span2 = span(2);
    if (!((c(1) == kGrave || c(1) == kApostrophe) && t(1) < t(0) + h(0) / 2 &&
          span2 <= Pmax + kPitchSlack && (g1 < h1 || g1 < w1) && span2 > (3 * P) / 4))
        return false;
    Merge(2);
    return true;
}

// A tall '/' and one unclassed run fill a pitch that a third would overrun.
bool RunPass::SlashStartsTwoRuns() {
    if (!(c(0) == '/' && c(1) == 0 && span(2) < Pmax + kPitchSlack &&
          span(3) > Pmax + kPitchSlack && h(0) >= 3 * w(0)))
        return false;
    Merge(2);
    return true;
}

// A grave accent ends three runs under the height of the middle one.
bool RunPass::GraveEndsThreeRuns() {
    const int h1 = h(1);
    if (!(span(3) < Pmax + kPitchSlack && h1 >= bot(3) - top(3) - kNearRows && c(2) == kGrave &&
          c(1) == 0 && h(0) < h1 && h(2) < h1))
        return false;
    Merge(3);
    return true;
}

// A thin run, unclassed or '/', close before a run four times as wide.
bool RunPass::ThinRunBeforeWideJoins() {
    const int c0 = c(0);
    if (!((c0 == 0 || c0 == '/') && c(1) == 0 && span(2) < Pmax + kPitchSlack &&
          span(3) > Pmax + kPitchSlack && w(1) >= 4 * w(0) && g(1) < g(0)))
        return false;
    Merge(2);
    return true;
}

// In a column, a letter class ('[', 'a', 'z') a third to a half of a
// pitch wide begins a character with a wider run.
bool RunPass::VerticalLetterPieceJoins() {
    const int c0 = c(0), w0 = w(0), span2 = span(2);
    if (!(isV() && span2 < Pmax + 2 && span2 > (7 * P) / 8 &&
          (c0 == '[' || c0 == 'a' || c0 == 'z') && P13 < w0 && w0 < PHalf && w(1) >= w0))
        return false;
    Merge(2);
    return true;
}

// A classed run stands by its class; a '/', a '0', a grave accent high in
// the line and, in a column, a '1' or 'l' may yet be pieces.
bool RunPass::ClassedRunStands() {
    const int c0 = c(0);
    const bool upperGrave = c0 == kGrave && b(0) < (H + 1) / 2;
    if (!(c0 != 0 && c0 != '/' && c0 != '0' && !upperGrave && !(isV() && (c0 == '1' || c0 == 'l'))))
        return false;
    Keep(false);
    return true;
}

bool RunPass::TallSlashStands() {
    if (!(c(0) == '/' && h(0) >= Hc23 && h(1) < h(0) && w(1) < w(0))) return false;
    Keep(false);
    return true;
}

// A tall unclassed run with the runs after it within a pitch.
bool RunPass::TallRunStartsFiveOrFourRuns() {
    if (c(0) != 0 || h(0) <= Hc1_34) return false;
    for (int m = kMostRunsMerged; m >= 4; --m) {
        if (span(m) < Pmax + 3) {
            Merge(m);
            return true;
        }
    }
    return false;
}

// A tall unclassed run and two more, together about as wide as high.
bool RunPass::TallRunStartsThreeRuns() {
    const int h0 = h(0), span3 = span(3);
    if (!(isH() && c(0) == 0 && h0 > Hc1_34 && c(1) == 0 && c(2) == 0 && t(1) < t(0) + h0 / 2 &&
          span3 < Pmax && span3 < (16 * (bot(3) - top(3) + 1)) / 10 && w(0) + g(1) < P &&
          g(2) / 2 < g(3)))
        return false;
    if (!LastPieceLeaves(3)) Merge(3);
    return true;
}

// A ':' or ';' twice as wide as run k, or a '[' close after it, is the rest
// of its character.
bool RunPass::ColonOrBracketPieceJoins() {
    const int c1 = c(1), span2 = span(2);
    if (!(((c1 == ':' || c1 == ';') && 2 * w(0) < w(1) && span2 < Pmax + kPitchSlack) ||
          (c1 == '[' && span2 < Pmax + kPitchSlack && g(1) < g(0))))
        return false;
    Merge(2);
    return true;
}

// In a line, the next run ends above run k, or both are short and the next
// ends above run k's top.
bool RunPass::LowerRunStands() {
    const int t0 = t(0), b1 = b(1);
    if (!(isH() && ((b1 + kAboveRows < t0 && b1 != 0) || (b1 < t0 && h(0) < Hc23 && h(1) < Hc23))))
        return false;
    Keep(false);
    return true;
}

// Five runs within a pitch: in a column, or in a line where the second and
// fourth end on like rows.
bool RunPass::FiveRunsWithinPitch() {
    if (!exists(4)) return false;
    if (!((isV() && span(5) < Pmax + kPitchSlack) ||
          (span(5) < Pmax + 1 && std::abs(b(1) - b(3)) < (2 * HcHalf) / 3)))
        return false;
    Merge(5);
    return true;
}

// In a column, four runs within a pitch of which three stand tall.
bool RunPass::VerticalFourTallRunsJoin() {
    if (!(isV() && exists(3) && span(4) < P + 3)) return false;
    const int tall = (h(0) >= Hc23) + (h(1) >= Hc23) + (h(2) >= Hc23) + (h(3) >= Hc23);
    if (tall < 3) return false;
    Merge(4);
    return true;
}

// Three runs within a pitch: short together, or in a column all tall or
// close together.
bool RunPass::ThreeRunsWithinPitch() {
    if (!exists(2)) return false;
    const int span3 = span(3);
    if (span3 < P + 6 && bot(3) - top(3) <= Hc1_23) {
        Merge(3);
        return true;
    }
    if (span3 < Pmax + 2 && isV() &&
        ((h(0) > Hc23 && h(1) > Hc23 && h(2) > Hc23) || (g(1) < Hc1_23 && g(2) < Hc1_23))) {
        Merge(3);
        return true;
    }
    return false;
}

// In a column, two narrow runs of a character's height within a pitch.
bool RunPass::VerticalNarrowPairJoins() {
    if (!(isV() && exists(1))) return false;
    const int w0 = w(0), h0 = h(0), w1 = w(1), h1 = h(1), g1 = g(1), span2 = span(2);
    if (!((h0 >= HcHalf && w0 < P13 && h1 >= Hc23 && w1 < P13 && w1 < g1 && span2 < Pmax + 4 &&
           h0 < h1) ||
          (span2 < Pmax + 3 && h0 > HcHalf && w0 < P13 - 3 && 2 * w0 < w1 && h1 > Hc23 + 2 &&
           w1 > HcHalf && w0 - 2 < g1)))
        return false;
    Merge(2);
    return true;
}

bool RunPass::VerticalTallStrokeStands() {
    if (!(isV() && exists(1) && (c(0) == '1' || c(0) == 'l') && h(0) > Hc23)) return false;
    Keep(false);
    return true;
}

// Runs of unlike heights offset against each other: the next, narrow, higher
// and ending higher, or run k short and ending above the next's middle.
bool RunPass::OffsetPairStands() {
    const int h0 = h(0), t0 = t(0), h1 = h(1), t1 = t(1);
    const bool bothTall = h0 >= HcHalf && h1 >= HcHalf, bothShort = h0 < HcHalf && h1 < HcHalf;
    if (!((t1 < t0 && b(1) < b(0) && !bothTall && !bothShort && g(1) >= 3 && w(1) < PHalf) ||
          (h0 < HcHalf && t0 < t1 && h1 > HcHalf && b(0) < t1 + h1 / 2)))
        return false;
    Keep(false);
    return true;
}

// In a line, a narrow run between wide gaps and an unclassed run, the two
// within a pitch that a third would overrun, when they read as one.
bool RunPass::NarrowRunJoinsWithinPitch() {
    if (!(exists(1) && isH() && w(0) + g(0) + g(1) < P / 2 && c(1) == 0 && span(2) < Pmax &&
          span(3) > Pmax))
        return false;
    ProbeS2IfRows();
    if (score_[2].value > kFairScore) return false;
    Merge(2, &score_[2].result);
    return true;
}

// A run under half the next one's height, ending on its rows, nearer to it
// than to the run before.
bool RunPass::ShortRunBesideTallStands() {
    if (!(exists(1) && h(0) < h(1) / 2 && std::abs(b(0) - b(1)) < s_->sizeClass && w(1) < P23 &&
          g(0) < g(1)))
        return false;
    Keep(false);
    return true;
}

// The next run is flat, at least half run k's width, and as far off as wide.
bool RunPass::FlatRunApartStands() {
    const int w1 = w(1);
    if (!(g(1) >= w1 && w1 > w(0) / 2 && h(1) < h(0) / 2)) return false;
    Keep(false);
    return true;
}

// Run k under a pitch wide, with the next run within about a pitch or about
// a character's height (35).
bool RunPass::PairNearPitch() const {
    const int span2 = span(2);
    return exists(1) && w(0) < P &&
           (span2 < Pmax + kPitchSlack || span2 < (11 * (bot(2) - top(2) + 1)) / 10);
}

// Run k, most of a pitch, reads well alone.
bool RunPass::NearPitchRunReadsAlone() {
    if (!(PairNearPitch() && span(2) > P && w(0) >= (3 * P) / 4 && S(1) < kGoodScore)) return false;
    Keep(true);
    return true;
}

// Runs k and k+1 under two thirds of a pitch, run k+2 starting well within
// the pitch: the character ends at the pitch, inside run k+2.
bool RunPass::CutInThirdRunAtPitch() {
    if (!(PairNearPitch() && span(2) < (2 * P) / 3 && exists(2) && x(2) + kPitchSlack < x(0) + P))
        return false;
    const int s1 = S(1);
    const int col = std::min(x(0) + P, s_->pixelStride - 1);
    ProbeResult res;
    const int q = Probe(col, bot(3), x(0), top(3), &res);
    if (q >= kProbeAccept || q >= s1) return false;
    CutIntoRun(2, col, top(3), bot(3), kTagThirdRunAtPitch, &res);
    return true;
}

// In a line, an unclassed run k that ends above the next's middle and
// starts near its top, apart from it.
bool RunPass::HigherRunStands() {
    const int t1 = t(1), h1 = h(1);
    if (!(PairNearPitch() && isH() && b(0) < t1 + h1 / 2 && t(0) < t1 + h1 / 6 &&
          g(1) > kStrokeBreakGap && c(0) == 0))
        return false;
    Keep(true);
    return true;
}

// In a line, two runs of like heights, close together, about as wide as
// high together, that read as one no worse than run k alone.
bool RunPass::EvenPairReadsAsOne() {
    const int w0 = w(0), h0 = h(0), h1 = h(1), span2 = span(2);
    if (!(PairNearPitch() && isH() && span2 < Pmax + kPitchOverrun && std::abs(h1 - h0) < Hc1 / 4))
        return false;
    const int m = std::max(h0, h1);
    if (!(span2 < (11 * m) / 10 && w0 <= (2 * P) / 3 && c(1) == 0 && g(1) < w0)) return false;
    ProbeS2IfRows();
    S(1);
    if (score_[2].value >= kProbeAccept || score_[2].value > score_[1].value) return false;
    Merge(2, &score_[2].result);
    return true;
}

// In a column, a run about a pitch long stands apart from the next.
bool RunPass::VerticalPitchRunStands() {
    const int w0 = w(0);
    if (!(isV() && P - kPitchSlackBelow <= w0 && w0 < P + 3 && g(1) > kStrokeBreakGap))
        return false;
    Keep(false);
    return true;
}

// In a column, two runs within a pitch and close together are one
// character. A mark in its vertical form (︐ ︒, in the right half of its
// cell) may stand just before the next character's head when marks take
// half a cell: alone it reads as a mark, with that head as no Chinese
// character and no better mark (the two dots of ︓ read better together).
bool RunPass::VerticalPairJoins() {
    if (!(isV() && span(2) < Pmax + 2 && g(1) <= std::max(P / 5, kPairGapFloor))) return false;
    if (IsMarkSized(0) && S(1) < kProbeAccept && ReadsHalfWidth(score_[1].result) &&
        (S(2) >= kProbeAccept || (ReadsHalfWidth(score_[2].result) && S(2) > S(1)))) {
        Keep(true);
        return true;
    }
    Merge(2);
    return true;
}

// In a line, a tall run and a shorter unclassed one touching it, together
// within a pitch and no wider than high, are one character unless run k
// reads clearly better alone (as far as it was probed).
bool RunPass::TouchingPairJoins() {
    const int w0 = w(0), h0 = h(0), h1 = h(1), g1 = g(1), span2 = span(2);
    if (!(isH() && span2 < Pmax + 3 && h0 >= (2 * h1) / 3 && g1 < 3 && g(2) > kStrokeBreakGap &&
          (2 * span2) / 3 < bot(2) - top(2) && h1 > h0 / 3 && w0 + g1 < P && c(1) == 0))
        return false;
    const int s1 = score_[1].value, s2 = score_[2].value;
    // A narrow left radical such as 讠 that the half-width check refused but
    // that reads as a half-width symbol reads as no character here, when the
    // two read as a Chinese character. A run wider than a third of the pitch
    // (a Latin letter) keeps its reading.
    const bool symbolPiece = s1 < kProbeAccept && ReadsHalfWidth(score_[1].result) && c(0) == 0 &&
                             w0 <= P13 && s2 < kProbeAccept && !ReadsHalfWidth(score_[2].result);
    if (s1 < kProbeAccept && s1 < s2 - kClearMargin && !symbolPiece) {
        Keep(true);
    } else {
        Merge(2);
    }
    return true;
}

// Run k is narrow for its pitch or height, or the line is widely spaced:
// the rules up to WideRunCutOrKept take it (40); a wide run in a tightly
// spaced line goes to WideRunInTightLineCut.
bool RunPass::NarrowOrSpacedRun() const {
    const int w0 = w(0);
    return w0 < P120 || w0 < (12 * h(0)) / 10 || w0 < kNarrowRunWidth || G > kSpacedGap;
}

// Runs k and k+1 within a pitch (or a character's height) and close
// together: run k alone if it reaches the pitch, else the pair when it
// reads about as well as run k alone (41).
bool RunPass::PairWithinPitchJoins() {
    const int w0 = w(0), g1 = g(1), span2 = span(2);
    if (!NarrowOrSpacedRun() || !(span2 < Pmax + 3 || span2 < bot(2) - top(2) + kPitchSlack) ||
        g1 >= kPairGapFloor)
        return false;
    if (P < w0 + g1) {
        Keep(true);
        return true;
    }
    S(1);
    ProbeS2IfRows();
    if (score_[2].value >= kProbeAccept || score_[2].value >= score_[1].value + kScoreMargin)
        return false;
    Merge(2, &score_[2].result);
    return true;
}

// A narrow run k with the next short of most of a pitch and the run after
// reaching past it: the character ends at the pitch, inside run k+2 (42).
bool RunPass::CutAtPitchIntoRunAfterNext() {
    const int x0 = x(0), span2 = span(2);
    if (!NarrowOrSpacedRun() ||
        !(w(0) <= P / 3 && exists(2) && x0 + P < e(2) && x(2) < w(0) + span2 && span2 <= P80))
        return false;
    const int col = FindCutColumn(x0 + P - kNearPitchReach, x0 + P + kNearPitchReach, s_);
    ProbeResult res;
    if (Probe(col, bot(2), x0, top(2), &res) >= kProbeAccept) return false;
    CutIntoRun(2, col, top(2), bot(2), kTagRunAfterNextAtPitch, &res);
    return true;
}

// Run k and a close unclassed next run reaching past the pitch: run k
// alone, the pair, or a glyph cut near the pitch, whichever reads best
// (43).
bool RunPass::CutAtPitchIntoNextRun() {
    const int w0 = w(0), x0 = x(0), g1 = g(1), span2 = span(2);
    if (!NarrowOrSpacedRun() ||
        !(w0 <= P80 && exists(1) && x0 + P < e(1) && g1 < w0 && c(1) == 0 && g1 + w0 <= P110))
        return false;
    const int s1 = S(1);
    const int col = FindCutColumn(x0 + P - kNearPitchReach, x0 + P + kNearPitchReach, s_);
    ProbeResult qr;
    const int qc = Probe(col, bot(2), x0, top(2), &qr);
    const int s2 = (span2 < P + kPitchSlack || span2 < bot(2) - top(2) + kPitchMargin)
                       ? S(2)
                       : kUnprobedPairScore;
    if (s2 >= s1 && s1 < kProbeAccept && qc >= s1) {
        Keep(true);
        return true;
    }
    if (s2 < qc && s2 < kProbeAccept) {
        Merge(2, &score_[2].result);
        return true;
    }
    if (qc >= kProbeAccept || qc >= s1 - kScoreMargin || qc >= s2 - kScoreMargin) return false;
    // A cut column in the blank columns before run k+1 cuts nothing off it:
    // the glyph is run k's ink, and run k+1 stays as it is instead of
    // growing into the blank columns.
    if (col < x(1)) {
        Copy(&qr, EmitGlyph(x0, std::min(col, e(0)), top(2), bot(2), kTagNextRunAtPitch, s_));
        next_ = k_ + 1;
        return true;
    }
    Copy(&qr, EmitGlyph(x0, col, top(2), bot(2), kTagNextRunAtPitch, s_));
    r_.runStart[k_ + 1] = static_cast<int16_t>(col + 1);
    r_.runWidth[k_ + 1] = static_cast<int16_t>(e(1) - col);
    next_ = k_ + 1;
    return true;
}

// A wide run in a tightly spaced line: cut at a valley, kept whole, or cut
// near half a pitch or a pitch, whichever reads best (45).
bool RunPass::WideRunInTightLineCut() {
    const int w0 = w(0), x0 = x(0), e0 = e(0), t0 = t(0), b0 = b(0);
    const int s1 = S(1);
    int cuts[kMaxValleyCuts];
    if (FindValleyCuts(x0, e0, cuts, s_) > 0) {
        ProbeResult vr;
        const int v = Probe(cuts[0], b0, x0, t0, &vr);
        if (v < kProbeAccept && v < s1 - kPitchCutMargin) {
            Cut(cuts[0], t0, b0, kTagTightValley, &vr);
            return true;
        }
    }
    if (s1 < kProbeAccept) {
        Keep(true);
        return true;
    }
    const int halfP = P / 2;
    int ac = FindCutColumn(x0 + halfP - kPitchSlack, x0 + halfP + kPitchSlack, s_);
    if (halfP == (w0 + 2) / 3) {
        const int alt =
            FindCutColumn(x0 + 2 * halfP - kPitchSlack, x0 + 2 * halfP + kPitchSlack, s_);
        if (s_->columnSpan[alt] < s_->columnSpan[ac]) ac = alt;
    }
    ProbeResult r1, r2, r3;
    const int q1 = Probe(x0 + w0 / 2, b0, x0, t0, &r1);
    const int q2 = Probe(ac - 1, b0, x0, t0, &r2);
    const int u = FindCutColumn(x0 + P - kNearPitchReach, x0 + P + kNearPitchReach, s_);
    int q3 = q2;
    r3 = r2;
    if (std::abs(u - ac) > 1) q3 = Probe(u - 1, b0, x0, t0, &r3);
    if (q1 < q2 && q1 < q3 && q1 < s1 && q1 < kProbeAccept) {
        Copy(&r1, EmitGlyph(x0, x0 + w0 / 2, t0, b0, kTagTightMiddle, s_));
        ResumeRunAfter(x0 + w0 / 2);
        return true;
    }
    if ((q2 < kFairScore || s1 >= q2) && q3 >= q2) {
        Cut(ac, t0, b0, kTagTightHalfPitch, &r2);
        return true;
    }
    if ((q3 < kFairScore || q3 <= s1) && q3 <= q2) {
        Cut(u, t0, b0, kTagTightPitch, &r3);
        return true;
    }
    Keep(true);
    return true;
}

// A narrow piece of a Chinese character can match a half-width template (the
// 丿 of 户 or 广 as '/', 日 of 时 as 'n', the left dots of 示 as ';'), and its
// class would keep it alone. Followed by unclassed runs with which it spans
// most of a pitch, as a whole character does, and no more, and with which it
// reads as a Chinese character better than those runs read without it, it is
// part of that character. A half-width letter or mark beside a whole
// character spans more than the pitch with it; a stroke end of the character
// before beside the left part of the next spans less. A letter inside a Latin
// word stands one or two columns after the letter before it, and a full stop
// set in the middle of its cell (read as 'o') is no larger than a mark.
bool RunPass::HalfWidthPieceJoins() {
    if (c(0) == 0 || !isH() || IsMarkSized(0) || g(0) <= kLetterGap || !exists(1) ||
        (t(1) == 0 && b(1) == 0))
        return false;
    int m = 1;
    while (m < kMaxLookAhead - 1 && exists(m) && (c(m) == 0 || c(m) == kGrave) &&
           span(m + 1) <= Pmax) {
        ++m;
    }
    // A dot of the character classed as a grave accent (丶 of 寸 in 时) may
    // stand among the rest, not at its end.
    while (m > 1 && c(m - 1) == kGrave) --m;
    if (m < 2 || span(m) < (4 * P) / 5) return false;
    const int whole = S(m);
    if (whole >= kProbeAccept || ReadsHalfWidth(score_[m].result)) return false;
    int restTop = t(1), restBottom = b(1);
    for (int j = 2; j < m; ++j) {
        restTop = std::min(restTop, t(j));
        restBottom = std::max(restBottom, b(j));
    }
    if (whole >= Probe(e(m - 1), restBottom, x(1), restTop, nullptr)) return false;
    Merge(m, &score_[m].result);
    return true;
}

// The right part of a character that a light scan cut off (the right half
// of 不, the hook of 了, the last stroke of 址) can match a half-width
// template (':' or ';') and stand alone by its class, while the rest of the
// character became the glyph before it. Within that glyph's rows (an eighth
// of the ink height either way) and completing it to a character's width
// (more than 2P/3: the pitch comes out of whole characters, and a scan
// narrows a character by its lost stroke ends; no more than Pmax), it
// rejoins the glyph when the two read as a Chinese character better than
// the glyph alone, or the glyph alone reads as no character. The glyph must
// stand 7/8 of the ink height, which no Latin letter reaches, and a piece
// no larger than a comma or full stop stays a mark. Tried before the pair
// rules: PairJoinsByShape and the rules after TallRunStartsFiveOrFourRuns
// would join the piece to a run after it (the serif ends of 于, high in the
// line, to the left dot of the next 忄).
bool RunPass::ClassedTailJoins() {
    const int count = s_->glyphCount;
    if (c(0) == 0 || !isH() || k_ == 0 || count <= 0 || IsMarkSized(0)) return false;
    const GlyphRecord& last = s_->glyphs[count - 1];
    const int left = last.left, right = last.left + last.width - 1;
    const int top = last.top, bottom = last.top + last.height - 1;
    const int prev = k_ - 1;
    if (right < r_.runStart[prev] || right > r_.runEnd[prev]) return false;
    if (kEighths * last.height < kFullHeightEighths * Hi) return false;
    const int slack = Hi / kEighths;
    if (t(0) < top - slack || b(0) > bottom + slack) return false;
    const int width = e(0) - left + 1;
    if (width > Pmax || width <= (2 * P) / 3) return false;
    int first = prev;
    while (first > 0 && r_.runStart[first] > left) --first;
    if (r_.runStart[first] > left || r_.runEnd[first] < left) return false;
    Score whole;
    whole.value = Probe(e(0), std::max(bottom, b(0)), left, std::min(top, t(0)), &whole.result);
    if (whole.value >= kProbeAccept || ReadsHalfWidth(whole.result)) return false;
    // A narrow glyph's Chinese reading scores 80 whatever its distance (了
    // in AR PL UMing); its distance weighs against the two.
    ProbeResult aloneResult;
    int alone = Probe(right, bottom, left, top, &aloneResult);
    if (alone == kNarrowCharacterScore && !ReadsHalfWidth(aloneResult))
        alone = aloneResult.distances[0] / kChineseDistancePerScore;
    if (whole.value >= alone && !ReadsNothing(alone, aloneResult, 0)) return false;
    // The joined glyph takes the record of the glyph before; a refused
    // rectangle leaves that record as it was.
    --s_->glyphCount;
    const int written = EmitRunGlyph(s_, first, k_, std::min(top, t(0)), std::max(bottom, b(0)));
    if (!written) {
        ++s_->glyphCount;
        return false;
    }
    Copy(&whole.result, written);
    next_ = k_ + 1;
    return true;
}

// The merge rules take runs by their span alone, and the left part of the
// next character, a narrow run standing apart from the runs before it, can
// fall within that span (the left stroke of the character after 止 or 页).
// A narrow last run that lies closer to the run after it than to the
// runs before it, within a pitch of that run's end, goes on with the next
// character when the runs before it read as a Chinese character, and better
// than with it.
bool RunPass::LastPieceLeaves(int m) {
    const int last = m - 1;
    if (!isH() || m < 3 || !exists(m) || w(last) > P14 || g(last) <= kLetterGap ||
        g(m) >= g(last) || e(m) - x(last) + 1 > Pmax)
        return false;
    int without = S(last);
    // A character that a light scan narrowed (下 whose top stroke lost its
    // ends) reads as itself, but the probe sets the score of a narrow Chinese
    // reading to 80, so it could never read better alone. Where the last
    // piece starts the next character, the reading's own distance counts.
    if (without == kNarrowCharacterScore && !ReadsHalfWidth(score_[last].result) &&
        PieceStartsNext(last, m)) {
        without = score_[last].result.distances[0] / kChineseDistancePerScore;
    }
    if (without >= kProbeAccept || ReadsHalfWidth(score_[last].result) || without >= S(m))
        return false;
    Merge(last, &score_[last].result);
    return true;
}

// Run k+last and the runs after it within a pitch of its start read as a
// Chinese character, no worse than those runs without it: it is the left
// stroke of the next character (亻 of 使 after 下, the left end of the top
// stroke of 面).
bool RunPass::PieceStartsNext(int last, int m) {
    int end = m, rowTop = std::min(t(last), t(m)), rowBottom = std::max(b(last), b(m));
    while (exists(end + 1) && e(end + 1) - x(last) + 1 <= Pmax) {
        ++end;
        rowTop = std::min(rowTop, t(end));
        rowBottom = std::max(rowBottom, b(end));
    }
    ProbeResult nextResult, withResult;
    const int next = Probe(e(end), rowBottom, x(m), rowTop, &nextResult);
    const int with = Probe(e(end), rowBottom, x(last), rowTop, &withResult);
    return with < kProbeAccept && !ReadsHalfWidth(withResult) && with <= next;
}

// FiveRunsOfOneCharacter merges at most five runs. A character that a
// light scan broke into more (情 at 9 pt: the dots of 忄 and the strokes of
// 青) leaves its last piece to the next character. A sixth run at most two
// columns on, no half-width class, within the span of that rule, joins the
// five when the six read as a Chinese character better than the five (the
// merge still ends before a comma or full stop among them).
bool RunPass::SixthPieceJoins() {
    const int six = kMostRunsMerged;  // index of the sixth run
    if (!isH() || !exists(six) || g(six) > kStrokeBreakGap || c(six) != 0) return false;
    if (span(six + 1) >= P + 5) return false;
    Score all;
    all.value = Probe(e(six), bot(six + 1), x(0), top(six + 1), &all.result);
    if (all.value >= score_[kMostRunsMerged].value || ReadsHalfWidth(all.result)) return false;
    Merge(six + 1, &all.result);
    return true;
}

// A narrow left part of a character standing apart from the rest can read
// as a half-width symbol better than the whole reads as a character: the
// radical 讠 (a dot over a hooked stroke) as 'i' in 记, 亻 as 'l' in 传 at
// 9 pt. An 'i' of a Latin word is no taller than two thirds of the line, and
// the half-width check classes it; no letter reaches 7/8 of a Chinese
// line's ink height (an ascender reaches about three quarters). A narrow
// unclassed run taller than that 'i', or as high as the line with any
// half-width reading, is a part of a character, one with the next run when
// the two read as a Chinese character (the caller has probed the pair).
// Shorter runs ('l' beside a character in a mixed line) keep their reading.
bool RunPass::SpeechRadicalJoins() const {
    const Score& alone = score_[1];
    const Score& pair = score_[2];
    const bool tallI = alone.result.ids[0] == kLetterIClass && kRadicalTallThirds * h(0) > 2 * Hi;
    const bool fullHeight =
        ReadsHalfWidth(alone.result) && kEighths * h(0) >= kFullHeightEighths * Hi;
    return c(0) == 0 && w(0) <= P13 && (tallI || fullHeight) && alone.value < kProbeAccept &&
           pair.value < kProbeAccept && !ReadsHalfWidth(pair.result);
}

// The falling stroke 丿 at the top left of a character (生, 传 at a light
// threshold) stands apart when the strokes that cross it thin away, and
// reads as '/' better than the whole reads as a character. A slash stands
// on the baseline or below it, and the half-width check classes it; a
// narrow unclassed run that reads first as '/' and ends above the lowest
// quarter of the ink band is the stroke, one character with the next run
// when the two read as a Chinese character (the caller has probed the pair).
bool RunPass::FallingStrokeJoins() const {
    const Score& alone = score_[1];
    const Score& pair = score_[2];
    const bool endsHigh = kStrokeEndsHighQuarters * Hi > 4 * (b(0) - s_->inkTop + 1);
    return c(0) == 0 && w(0) <= P13 && endsHigh && alone.value < kProbeAccept &&
           alone.result.ids[0] == kSlashClass && pair.value < kProbeAccept &&
           !ReadsHalfWidth(pair.result);
}

// A full stop, comma or enumeration comma that a light scan broke into
// pieces up to three columns apart (9 pt rings thin to dotted arcs), low in
// the line and together no larger than the mark: the pieces are one glyph,
// not arcs read as '(' or '`'. Flat pieces of a thinned low stroke stand
// less high together than a quarter of a character; a ring whose pieces
// include an arc (not flat) may have lost its top or bottom and stand only a
// fifth of a character high.
bool RunPass::BrokenMarkJoins() {
    const int most = (kMarkFifths * Hc) / 5;
    if (!isH() || !IsLowPiece(0)) return false;
    int m = 1;
    while (m < kMaxLookAhead && exists(m) && MarkPiecesClose(m) && IsLowPiece(m) &&
           span(m + 1) <= most)
        ++m;
    bool arc = false;
    for (int j = 0; j < m; ++j) arc = arc || !IsFlat(j);
    const int share = arc ? kMarkArcRowsFifths : kMarkRowsQuarters;
    if (m < 2 || share * (bot(m) - top(m) + 1) < Hc) return false;
    Merge(m);
    return true;
}

// A lone stroke (一) that a light scan thinned to its thick end and a trail
// of single pixels on the end's rows: the end, small and in the middle rows
// of the line, stands a fifth of the pitch or more before the next run,
// and the columns before it hold ink on its rows only. The multi-run rules
// would join it to the next character, whose probe reads the same with an
// extra stroke; it is a glyph of its own.
bool RunPass::LoneStrokeEndStands() {
    if (!isH() || c(0) != 0 || !exists(1) || k_ == 0) return false;
    const int inkTop = s_->inkTop;
    if (kLoneEndRowsShare * h(0) > Hi || kLoneEndWidthShare * w(0) > P ||
        kLoneEndGapShare * g(1) < P)
        return false;
    if (kQuarters * (t(0) - inkTop) < Hi || kQuarters * (b(0) - inkTop) > (kQuarters - 1) * Hi)
        return false;
    int trail = 0;
    const int x0 = x(0);
    for (int col = r_.runEnd[k_ - 1] + 1; col < x0; ++col) {
        for (int y = 0; y < s_->stripHeight; ++y) {
            if (!s_->pixelMap[static_cast<size_t>(y) * s_->pixelStride + col]) continue;
            if (y < t(0) - 1 || y > b(0) + 1) return false;
            ++trail;
        }
    }
    if (trail < kLoneEndTrailInk) return false;
    Keep(false);
    return true;
}

// A column of text set with horizontal punctuation ends a comma or full stop's
// cell with the mark, whose last columns may lie beside the head of the next
// character (apart, but in the same strip columns). The column runs then join
// the two, or the span rules merge the mark with that head, and every cut
// after it falls a mark's width late. A mark-sized ink component that starts
// run k after at least half a cell of blank (less than a cell and a half: a
// paragraph's indent is two; at the head of the strip, whose region may start
// at the mark's ink, any; in the column's right half, where a vertical form
// stands and half a cell may set it close after the character before, any)
// and before the next ink, and that spans more
// than a cell with the character after it, is a glyph of its own when it
// reads as no Chinese character and that ink, taken up to a cell, reads as
// one, and not clearly better as another with the mark. The mark may touch
// that ink. The cell restarts at that ink. A dot at the
// head of a character (六) fits in one cell with it, and stands a
// character's gap after the character before.
bool RunPass::LeadingMarkStands() {
    if (!isV() || 2 * g(0) >= 3 * P) return false;
    const bool afterBlank = k_ == 0 || 2 * g(0) >= P;
    const int most = (kMarkFifths * Hc) / 5;
    const int x0 = x(0), stride = s_->pixelStride, rows = s_->stripHeight;
    const int reach = std::min(x0 + most, stride - 1);
    auto ink = [&](int col, int y) {
        return s_->pixelMap[static_cast<size_t>(y) * stride + col] != 0;
    };
    int seed = 0;
    while (seed < rows && !ink(x0, seed)) ++seed;
    if (seed == rows) return false;
    // The component met first in the run's first column, within a mark's
    // columns; one reaching further is no mark.
    const int span = reach - x0 + 1;
    std::vector<uint8_t> mark(static_cast<size_t>(span) * rows, 0);
    std::vector<int> todo{seed * span};
    mark[static_cast<size_t>(seed) * span] = 1;
    int mr = x0, mt = seed, mb = seed;
    bool touching = false;
    while (!todo.empty() && !touching) {
        const int p = todo.back();
        todo.pop_back();
        const int px = x0 + p % span, py = p / span;
        mr = std::max(mr, px);
        mt = std::min(mt, py);
        mb = std::max(mb, py);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int qx = px + dx, qy = py + dy;
                if (qx < x0 || qx >= stride || qy < 0 || qy >= rows || !ink(qx, qy)) continue;
                if (qx > reach) {
                    touching = true;
                    break;
                }
                uint8_t& m = mark[static_cast<size_t>(qy) * span + (qx - x0)];
                if (m) continue;
                m = 1;
                todo.push_back(qy * span + (qx - x0));
            }
        }
    }
    int rs = -1;
    if (touching) {
        // It may touch the next character's head (a comma's tail on its
        // first stroke): the mark is then the ink of the columns before the
        // first that holds ink off its rows, which grow by a row a column.
        mr = x0 - 1;
        mt = rows;
        mb = -1;
        for (int col = x0; col <= reach && rs < 0; ++col) {
            int top = rows, bottom = -1;
            for (int y = 0; y < rows; ++y) {
                if (!ink(col, y)) continue;
                if (mb >= 0 && (y < mt - 1 || y > mb + 1)) rs = col;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            if (rs >= 0 || bottom < 0) {
                rs = col;
                break;
            }
            mt = std::min(mt, top);
            mb = std::max(mb, bottom);
            mr = col;
        }
        if (rs < 0) return false;
    }
    // No speck either: a mark is a quarter of a character long at least.
    if (mb - mt + 1 > most || kMarkRowsQuarters * std::max(mr - x0 + 1, mb - mt + 1) < Hc)
        return false;
    // Right after the character before, only a mark in the column's right
    // half: a vertical form, which half a cell may set beside the next head.
    if (!afterBlank && 2 * (mb + 1) > rows) return false;
    // The next ink starts after the mark's middle; the mark's glyph ends
    // before it (a comma's tail beside the next head goes with the head).
    for (int col = x0; col <= mr && rs < 0; ++col) {
        for (int y = 0; y < rows && rs < 0; ++y) {
            if (ink(col, y) && !mark[static_cast<size_t>(y) * span + (col - x0)]) rs = col;
        }
    }
    int j = 0;
    if (rs < 0) {
        if (e(0) > mr) {
            rs = mr + 1;
        } else if (exists(1)) {
            rs = x(1);
            j = 1;
        } else {
            return false;
        }
    }
    if (2 * rs <= x0 + mr) return false;
    const int me = std::min(mr, rs - 1);
    // The character after it: its runs up to a cell from rs.
    int re = e(j), rt = t(j), rb = b(j);
    if (re - rs + 1 > Pmax) re = rs + P - 1;
    while (exists(j + 1) && e(j + 1) - rs + 1 <= Pmax) {
        ++j;
        re = e(j);
        rt = std::min(rt, t(j));
        rb = std::max(rb, b(j));
    }
    if (re - x0 + 1 <= Pmax) return false;
    ProbeResult markResult, restResult;
    const int alone = Probe(me, mb, x0, mt, &markResult);
    if (alone >= kProbeAccept || !ReadsHalfWidth(markResult)) return false;
    const int rest = Probe(re, rb, rs, rt, &restResult);
    if (rest >= kProbeAccept || ReadsHalfWidth(restResult)) return false;
    // With the mark the ink may still read as a character: as the same one
    // (the mark adds nothing), or another by a hair (，大 as 天, 。新 as 薪),
    // is no reason to lose the mark to a glyph over a cell long.
    ProbeResult wholeResult;
    const int whole = Probe(re, std::max(rb, mb), x0, std::min(rt, mt), &wholeResult);
    if (whole + kMarkJoinMargin <= rest && wholeResult.ids[0] != restResult.ids[0]) return false;
    // Close after the character before, it is a vertical form: read with
    // the line's context, as the probe knows only the upright marks' places.
    const int written = EmitGlyph(x0, me, mt, mb, kLeadingMarkTag, s_);
    if (afterBlank) Copy(&markResult, written);
    if (rs > e(0)) {
        next_ = k_ + 1;
        return true;
    }
    r_.runStart[k_] = static_cast<int16_t>(rs);
    r_.runWidth[k_] = static_cast<int16_t>(e(0) - rs + 1);
    r_.runGap[k_] = 0;
    next_ = k_;
    return true;
}

// Runs k..k+m-1 as one glyph; a comma or full stop (low in the line, no
// larger than the mark) as a mark, whose pieces lost as specks may lie in
// the columns up to the runs beside it.
int RunPass::EmitRuns(int m, int t0, int b0) {
    const int most = (kMarkFifths * Hc) / 5;
    if (!isH() || top(m) < LowTop() || span(m) > most || bot(m) - top(m) + 1 > most)
        return EmitRunGlyph(s_, k_, k_ + m - 1, t0, b0);
    const int lo = k_ > 0 ? r_.runEnd[k_ - 1] + 2 : 0;
    const int hi = exists(m) ? x(m) - 2 : s_->pixelStride - 1;
    return EmitMarkGlyph(s_, k_, k_ + m - 1, t0, b0, lo, hi, most);
}

// Runs k+j-1 and k+j no more than kMarkPieceGap blank columns apart, or
// further only across stray pixels dropped as specks between them that
// leave no longer blank stretch (a 10.5 pt ring thinned to two arcs and a
// pixel of its top).
bool RunPass::MarkPiecesClose(int j) const {
    if (g(j) <= kMarkPieceGap) return true;
    int blank = 0;
    for (int c = e(j - 1) + 1; c < x(j); ++c) {
        blank = s_->columnInk[c] == 0 ? blank + 1 : 0;
        if (blank > kMarkPieceGap) return false;
    }
    return true;
}

// A character nearly a pitch wide whose stroke end a light scan cut off (the
// right end of the foot of 且) leaves the end as a short piece, longer than
// high, one or two columns beside it and within its rows, that reads as no
// character alone ('.' or '-' better than any hanzi). The two fit in one
// pitch and read as a Chinese character together: they are one, even where
// the rest alone reads a little better (a character missing a stroke end
// still reads as itself). A full stop stands further from the character
// before it, and a stroke of the next character does not fit within the
// pitch with this one.
bool RunPass::StrokeEndJoinsWideRun() {
    if (!exists(1) || g(1) > kStrokeBreakGap || w(1) <= h(1) || t(1) < t(0) || b(1) > b(0) ||
        span(2) > P)
        return false;
    if (score_[2].value >= kProbeAccept || ReadsHalfWidth(score_[2].result)) return false;
    ProbeResult alone;
    return ReadsNothing(Probe(e(1), b(1), x(1), t(1), &alone), alone, c(1));
}

// How many characters at the pitch runs k and k+1 hold when they are tall,
// joined and far wider than high (0 when they are not, or when the next
// runs show them to be pieces).
int RunPass::CharactersInPair() const {
    const int w0 = w(0), h0 = h(0), w1 = w(1), h1 = h(1), g1 = g(1), span2 = span(2);
    int q = 0;
    const int a = g(2) + span2;
    const int rows2 = bot(2) - top(2) + 1;
    const bool tallPair = h0 >= (2 * Hmax) / 3 && h1 >= (2 * Hmax) / 3;
    const bool joined = tight || g1 <= kStrokeBreakGap;
    if ((a >= (3 * Pmax) / 2 && (7 * h1) / 4 < span2 && tallPair && joined) ||
        (a >= (3 * P) / 2 && (7 * h1) / 4 < a && span2 <= (22 * rows2) / 10 && tallPair && joined &&
         w1 >= 3 * w0 - 2) ||
        (span2 >= (3 * Pmax) / 2 && (7 * h1) / 4 < span2 && tallPair && joined && w0 >= 2 * w1)) {
        q = P > 0 ? (P / 3 + span2) / P : 0;
    }
    if (g1 > kPairGapLimit || c(1) != 0 ||
        (exists(2) && w1 + g(2) + w(2) < Pmax + kPitchOverrun && c(2) == 0))
        q = 0;
    return q;
}

// Runs k and k+1 hold two characters or more, spanning whole pitches
// (38): run k starts a sequence of characters at the pitch (39).
bool RunPass::SequenceAtPitchStarts() {
    const int chars = CharactersInPair();
    if (chars < 2 || std::abs(span(2) - chars * P) > P13) return false;
    const int w0 = w(0), h0 = h(0), g1 = g(1), x0 = x(0), e0 = e(0), t0 = t(0), b0 = b(0);
    if (w0 <= Pmax + 4 && w0 + g1 >= (3 * P) / 4 && h0 >= (3 * H45) / 4) {
        if (w0 + g1 > P) {
            Keep(true);
            return true;
        }
        if (S(1) < kProbeAccept) {
            Keep(true);
            return true;
        }
    } else {
        S(1);
    }
    const int s1 = score_[1].value;
    int v = kNotProbed, cuts[kMaxValleyCuts];
    ProbeResult vr, qr;
    const int nv = FindValleyCuts(x0, e0, cuts, s_);
    if (nv > 0 && w0 > kNarrowRunWidth) v = Probe(cuts[0], b0, x0, t0, &vr);
    const int p = x0 + P;
    const bool inRun = p < x(1);
    const int q = Probe(p - 1, inRun ? b0 : bot(2), x0, inRun ? t0 : top(2), &qr);
    if (v < kProbeAccept && v < s1 - 1 && v < q) {
        Cut(cuts[0], t0, b0, kTagSequenceValley, &vr);
        return true;
    }
    auto emitAndResume = [&](int cut, int16_t tag, const ProbeResult& res) {
        Copy(&res, EmitGlyph(x0, cut - 1, top(2), bot(2), tag, s_));
        if (cut + 1 > e0) {
            r_.runStart[k_ + 1] = static_cast<int16_t>(cut + 1);
            r_.runWidth[k_ + 1] = static_cast<int16_t>(e(1) - cut);
            next_ = k_ + 1;
        } else if (cut + 1 > x0) {
            r_.runStart[k_] = static_cast<int16_t>(cut + 1);
            r_.runWidth[k_] = static_cast<int16_t>(e0 - cut);
            next_ = k_;
        } else {
            next_ = k_ + 1;
        }
    };
    if (q < kProbeAccept && q < s1 + kScoreMargin) {
        emitAndResume(p, kTagSequencePitch, qr);
        return true;
    }
    const int col = FindCutColumn(p - kPitchSlack, p + kPitchSlack, s_);
    int cut = p, best = q;
    int16_t tag = kTagCutAtPitch;
    ProbeResult chosen = qr;
    if (col != p) {
        tag = kTagSequenceLightColumn;
        ProbeResult ur;
        const int u = Probe(col - 1, b0, x0, t0, &ur);
        if (!(q < u)) {
            cut = col;
            best = u;
            chosen = ur;
        }
    }
    if (s1 < best || best >= kFairScore) {
        Keep(true);
        return true;
    }
    emitAndResume(cut, tag, chosen);
    return true;
}

// A run of two characters or more, or wider than 1.2 pitches: cut at the
// middle, at a valley or at the lightest column, or kept whole (44).
bool RunPass::WideRunCutOrKept() {
    if (!NarrowOrSpacedRun()) return false;
    const int w0 = w(0), h0 = h(0), x0 = x(0), e0 = e(0), t0 = t(0), b0 = b(0);
    int cuts[kMaxValleyCuts];
    if (w0 >= 2 * P && w0 / 2 < h0) {
        int col = x0 + HalfOfTwo(w0);
        ProbeResult qr;
        if (Probe(col, b0, x0, t0, &qr) < kProbeAccept) {
            Cut(col, t0, b0, kTagWideMiddle, &qr);
            return true;
        }
        const int s1 = S(1);
        if (s1 < kProbeAccept) {
            Keep(true);
            return true;
        }
        if (FindValleyCuts(x0, e0, cuts, s_) > 0) {
            ProbeResult vr;
            const int v = Probe(cuts[0], b0, x0, t0, &vr);
            if (v < kProbeAccept && v < s1) {
                Cut(cuts[0], t0, b0, kTagWideValley, &vr);
                return true;
            }
        }
        const int reach = std::min(std::max(w0 / 20, kPitchSlack), kWideCutReach);
        col = FindCutColumn(col - reach, col + reach, s_);
        if (CountColumnStrokes(s_, col) <= kMostCutStrokes) {
            Cut(col, t0, b0, kTagWideLightColumn, nullptr);
            return true;
        }
    }
    // Runs narrower than 1.2 pitches are kept whole: a fragment's score is
    // only compared with the whole run's.
    if (w0 < P120) {
        Keep(true);
        return true;
    }
    const int s1 = S(1);
    if (s1 < kProbeAccept && w0 < P180) {
        Keep(true);
        return true;
    }
    const int nv = FindValleyCuts(x0, e0, cuts, s_);
    if (nv > 0) {
        ProbeResult vr;
        int v = Probe(cuts[0] - 1, b0, x0, t0, &vr);
        if (v < kProbeAccept && v < s1) {
            Cut(cuts[0] - 1, t0, b0, kTagWideBeforeValley, &vr);
            return true;
        }
        if (nv > 1) {
            v = Probe(cuts[1], b0, x0, t0, &vr);
            if (v < kProbeAccept && v < s1) {
                Cut(cuts[1], t0, b0, kTagWideSecondValley, &vr);
                return true;
            }
        }
    }
    Keep(true);
    return true;
}

}  // namespace

void ResolveColumnRuns(LineRecogState* s, const ChineseModel* model, int n) {
    ModelRunRecognizer recognizer(model);
    ResolveColumnRuns(s, &recognizer, n);
}

void ResolveColumnRuns(LineRecogState* s, RunRecognizer* recognizer, int n) {
    s->spare0 = 0;
    s->spare1 = 0;
    if (n <= 1 && s->columnRuns.runWidth[0] > kMaxSingleRunWidth) return;
    if (n <= 0) return;
    RunPass(s, recognizer, n).Run();
}

}  // namespace glyphcore
