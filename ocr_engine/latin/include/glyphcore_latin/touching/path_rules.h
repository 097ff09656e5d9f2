// The work record of one glyph path search and the steps that read it: the
// verdicts on narrow and accented candidates, the letter rules that re-score
// a new candidate against the narrower hypotheses of the same right cut, the
// acceptance test, the split-'m' test and the finishing passes. Exposed for
// the tests; the search itself is SearchGlyphPath.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/touching/path_search.h"

namespace glyphcore {

inline constexpr int kNoCut = -2;

// One search over one word: the word, its piece boxes, the work image and the
// hypothesis list of the current right cut with the pending alternative.
struct PathSearch {
    LatinState* s = nullptr;
    GlyphCandidate* word = nullptr;
    int n = 0;                        // split paths of the word
    PieceBox* pieces = nullptr;       // n + 1
    uint8_t* work = nullptr;          // bitmap storage of every candidate cut here
    CandidateResult* hyps = nullptr;  // n + 1 entries
    int* hypCuts = nullptr;           // left cut of each entry
    int V = 0;                        // entries in use
    CandidateResult pending{};        // the pending alternative X
    int pendingCut = kNoCut;
    int S = 0;                              // current right cut
    const GlyphCandidate* right = nullptr;  // R, the glyph right of S
    bool wideN = false;
    bool gapSeen = false;
    PtrVector* output = nullptr;
};

// Cut geometry; the word's edges (-1, n) have no path and read as 0 / the box.
const SplitPath* PathAt(const PathSearch& ps, int cut);
bool Natural(const PathSearch& ps, int cut);
bool Split(const PathSearch& ps, int cut);
int CutTop(const PathSearch& ps, int cut);
int CutBottom(const PathSearch& ps, int cut);
int CutMinRight(const PathSearch& ps, int cut);
int CutMaxLeft(const PathSearch& ps, int cut);
int CutTouchRows(const PathSearch& ps, int cut);
int32_t CutFlags(const PathSearch& ps, int cut);
// Any natural cut c with first <= c <= last.
bool NaturalCutIn(const PathSearch& ps, int first, int last);
// Worn type breaks a glyph at a thin join (a 'd' bowl or an 'h' arch off
// its stem, the first stroke of a 'w' off at its foot) and leaves a natural
// cut with next to no paper in it: true when the ink either side of cut c
// inside the glyph L..S lies within a twelfth of the whole's ink height and
// the whole scores better than its part, by more the surer the part reads
// (a clean 'c' before an 'l' is no 'd' on a near tie).
bool LooseJoinReadsWhole(const PathSearch& ps, int L, int c, int S, int wholeInkHeight,
                         int wholeScore, int partScore);
// A 'd' bowl worn off its stem still reaches into the stem's columns, where a
// 'c' before an 'l' keeps its side bearing: true when no blank column lies
// between the ink either side of cut c inside L..S and the whole reads well.
bool BowlMeetsStem(const PathSearch& ps, int L, int c, int S, int wholeScore);
// The part between cuts a and b in the work image, or null.
GlyphCandidate* CutPart(PathSearch& ps, int a, int b);

// Steps of the candidate loop and the choice of one right cut.
// Whether the gap after piece Y + 1 (at a natural cut) is too wide for a
// candidate to reach over: at most a fifth of the word's ink height and 3
// columns, 4 in a word read as worn print, or a third and 5 in a word of bar
// glyphs.
bool WideGapFollowsPiece(int S, const PieceBox* pb, const PathSearch& ps, int Y);
// A sliver taller than 16 rows, at most 2 columns wide and taller than half
// the word, left of split cut Y: never a hypothesis.
bool IsSliverBehindSplitCut(const PathSearch& ps, const GlyphCandidate* N, int Y);
// A flat piece N = (Y, ps.S) that is the rest of the dash read just before it:
// passed over instead of ending the loop.
bool IsRestOfDash(const PathSearch& ps, const GlyphCandidate* N, int Y);
// The hypothesis of least score among first..V-1, the later (wider) one on
// equal scores; -1 when there is none.
int ChooseHypothesis(const PathSearch& ps, int first);

// Narrow and accented candidates.
int JudgeNarrowCandidate(int Y, GlyphCandidate* N, PathSearch& ps);
bool IsSmallCandidate(const LatinState* s, const GlyphCandidate* N);
int JudgeSmallPiece(GlyphCandidate* N, PathSearch& ps, int Y);
bool IsLowDash(const PathSearch& ps, int Y, const GlyphCandidate* N);
bool IsMarkBesideSplit(const PathSearch& ps, int Y, const GlyphCandidate* N);
// The verdicts' parts that the lattice judges its candidates by alike.
// An upper piece with nothing to join must sit where an accent or a quote can
// stand, else it is a splinter of the cut.
bool IsSplinterOffMarkPlace(const LatinState* s, const GlyphCandidate* N);
// A small piece's reading from its shape: '-', ',' or '.'.
int SmallPieceCode(const LatinState* s, GlyphCandidate* N);
// A small piece high in the word beside a split cut before or after it.
bool IsHighMarkBesideSplit(const LatinState* s, const GlyphCandidate* N, bool splitBefore,
                           bool splitAfter);
// A flat piece in the middle third of the word's ink rows.
bool IsMidRowDash(const LatinState* s, const GlyphCandidate* N);
// A reading (first code c0, its shape group g0) that should be offered the
// marks over it.
bool TakesMarksAfterReading(int c0, int g0, const GlyphCandidate* N);
// An 'i' or 'j' stem that the split cut beside it touches too little to
// have cut off anything.
bool IsThinStemBesideCut(const GlyphCandidate* N, int touchRows);
// A language whose letters of the shape groups in classes may take the marks
// over them.
struct LanguageMarkClasses {
    int code;
    const char* classes;
};
// An 'i' with a grave accent whose stem reaches well below the cut beside it.
bool IsGraveIAboveCut(const GlyphCandidate* N, int cutBottom);
void AbsorbMarksAfterClassify(GlyphCandidate* N, PathSearch& ps, int Y);
void RetryAccentsByLanguage(GlyphCandidate* N, PathSearch& ps, int Y);
void FixGraveI(const PathSearch& ps, int Y, GlyphCandidate* N);

// The letter rule chain on N = (L, ps.S) against hypotheses 0..V-1.
inline constexpr int kRuleContinue = 0;
inline constexpr int kRuleTake = 1;
inline constexpr int kRuleSkip = 3;
// Runs rules 1 to 37 in order; kRuleSkip/kVerdictReject reject N, kRuleTake takes it.
int RunLetterRules(PathSearch& ps, GlyphCandidate* N, int L);
int RuleColonsAndMarks(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLigatureSpan(PathSearch& ps, GlyphCandidate* N, int L);
void RuleShapeN(PathSearch& ps, GlyphCandidate* N, int L);
int RuleLetterM(PathSearch& ps, GlyphCandidate* N, int L);
int RuleLetterU(PathSearch& ps, GlyphCandidate* N, int L);
void RuleShapeW(PathSearch& ps, GlyphCandidate* N, int L);
void RuleCapitalN(PathSearch& ps, GlyphCandidate* N, int L);
void RuleCapitalD(PathSearch& ps, GlyphCandidate* N, int L);
void RuleCapitalT(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLetterG(PathSearch& ps, GlyphCandidate* N, int L);
void RuleCapitalG(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLetterI(PathSearch& ps, GlyphCandidate* N, int L);
void RuleShapeDot(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLetterK(PathSearch& ps, GlyphCandidate* N, int L);
void RuleSixBEszett(PathSearch& ps, GlyphCandidate* N, int L);
void RuleShapeO(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLetterP(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLetterH(PathSearch& ps, GlyphCandidate* N, int L);
void RuleCapitalH(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLettersRF(PathSearch& ps, GlyphCandidate* N, int L);
void RuleShapeY(PathSearch& ps, GlyphCandidate* N, int L);
void RuleShapeV(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLigature20(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLetterT(PathSearch& ps, GlyphCandidate* N, int L);
void RuleShapeX(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLetterA(PathSearch& ps, GlyphCandidate* N, int L);
void RuleCapitalJ(PathSearch& ps, GlyphCandidate* N, int L);
void RuleCapitalM(PathSearch& ps, GlyphCandidate* N, int L);
void RuleCapitalF(PathSearch& ps, GlyphCandidate* N, int L);
void RuleShapeB(PathSearch& ps, GlyphCandidate* N, int L);
void RuleDigitSeven(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLetterD(PathSearch& ps, GlyphCandidate* N, int L);
void RuleCapitalU(PathSearch& ps, GlyphCandidate* N, int L);
void RuleCapitalL(PathSearch& ps, GlyphCandidate* N, int L);
void RuleLetterL(PathSearch& ps, GlyphCandidate* N, int L);
void RuleGermanUmlautU(PathSearch& ps, GlyphCandidate* N, int L);
void RuleFrenchOE(PathSearch& ps, GlyphCandidate* N, int L);
// The punctuation penalty that follows the letter rules.
void PenalizePunctuation(PathSearch& ps, GlyphCandidate* N);
int AcceptHypothesis(const GlyphCandidate* N, const PathSearch& ps, int L);

// Whether hypothesis w, read 'm', stands for 'r' followed by 'n'.
bool IsSplitM(int w, PathSearch& ps);
struct CounterBox {
    int left, top, right, bottom;
};
// Grows the blank run x0..x1 of row r of g's bitmap down and up while it stays
// a closed counter; returns its box and pixel area.
void MeasureCounter(CounterBox* box, int* area, const GlyphCandidate* g, int x0, int x1, int r);
// Sets kGlyphNarrower and kGlyphWider on hypothesis w.
void MarkAlternativeReadings(PathSearch& ps, int w);

// Finishing passes over the output (left to right), with the emitted cut
// arrays in emission order (right to left) and `count` entries.
void FlagLeftoverComponents(int* claims, PathSearch& ps, const int* leftCuts, const int* rightCuts,
                            int count);
void JoinForcedRuns(int* leftCuts, int* count, PathSearch& ps);
void AddLeftoverDots(const int* claims, PathSearch& ps);

}  // namespace glyphcore
