// lattice/: the glyph lattice. A second way of cutting a word into glyphs, used
// to read doubtful words again.
//   lattice, lattice_build,   candidates between pairs of cuts, their scores
//   lattice_score,            and rules, and the best path over the cuts
//   lattice_rules,
//   lattice_search
//   rerecognize,              which words are read again, over which spans,
//   resegment_spans           and how a changed reading is taken in
//
// Glyph lattice search: the second way of cutting a word into glyphs. Every
// pair of cuts that may bound a glyph becomes a candidate with a lattice score;
// dynamic programming over the spans of cuts picks the segmentation with the
// lowest mean score per glyph. Candidate building, row scoring and the score
// rules fill and correct the lattice between threshold passes.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/glyphs/candidates.h"

namespace glyphcore {

inline constexpr int kLatticeCuts = 100;     // a word is searched with fewer cuts
inline constexpr int16_t kLatticeNone = -2;  // no entry, or an entry no path may use
inline constexpr int16_t kLatticeMarkScore =
    -1;                                         // a small mark or dash read without the classifier
inline constexpr int kLatticeScoreMax = 32767;  // computed scores are stored clamped to 0..this

// Cut flags of the split paths that the lattice reads and writes.
inline constexpr int32_t kCutClosed = 0x02;      // no candidate of a later row starts or ends here
inline constexpr int32_t kCutNatural = 0x40;     // the cut runs through a gap between separate ink
inline constexpr int32_t kCutNoExtend = 0x1000;  // no candidate may extend beyond this cut
inline constexpr int32_t kCutRowEnd = 0x2000;    // no candidate may end at or beyond this cut
inline constexpr int32_t kCutReached =
    0x4000;  // a candidate ending here scored within the threshold

// The work block of one word's search (large: always on the heap).
struct GlyphLattice {
    // [k][a]: total score of the best segmentation of cuts k..a (-2 none).
    // Held in 32 bits: sums over many glyphs overrun 16.
    int32_t pathSum[kLatticeCuts][kLatticeCuts];
    // [k][a]: glyphs of that segmentation (0 a lone small mark, -2 none).
    // While candidates are built and adjusted: the built marks of the pass.
    int16_t pathCount[kLatticeCuts][kLatticeCuts];
    // [k][a]: cut where the best segmentation of k..a splits (-2 single candidate).
    int16_t pathSplit[kLatticeCuts][kLatticeCuts];
    int16_t cutMarks[kLatticeCuts];
    // [k][a], k < a: lattice score of candidate (k, a); [a][k]: its plain variant.
    int16_t score[kLatticeCuts - 1][kLatticeCuts];
    uint8_t onPath[kLatticeCuts];  // 1 a cut of the best path, 2 its glyph absorbed marks
    int16_t result;
    int16_t pairs[kLatticeCuts][2];
    int32_t pairCount;
    // [k][a], k < a: the candidate between the cuts; [a][k]: its plain variant.
    GlyphCandidate* candidates[kLatticeCuts][kLatticeCuts];
};

// The two blank counters of a candidate read as 'm' (page columns).
struct MCounters {
    int16_t box[4];       // left, top, right, bottom
    int16_t counterA[4];  // left, top, right, bottom
    int16_t counterB[4];
    int32_t areaA, areaB;
};

// A lattice score computed in wide arithmetic, clamped so that it never
// reaches the reserved values below 0.
int16_t ClampLatticeScore(int64_t v);

// Heap lattice in its initial state; null without memory.
GlyphLattice* NewGlyphLattice();
// Frees the candidates and the lattice; null is allowed.
void FreeGlyphLattice(GlyphLattice* lattice);
void InitLattice(GlyphLattice* lattice);
void FreeLatticeCandidates(GlyphLattice* lattice);

// Cut c of the word's split-path list: natural (flag 0x40) or a split cut.
bool IsLatticeSplitCut(const GlyphCandidate* word, int c);
int32_t LatticeCutFlags(const GlyphCandidate* word, int c);

// Mean score of the segmentation of cuts 0..len with the lowest mean score
// per glyph, -2 when there is none, kLatticeAbort when memory ran out. Only
// the spans between cuts of that path are filled in pathSum, pathCount and
// pathSplit afterwards (MarkLatticePath from 0 to len walks it). scratch holds
// kLatticeCuts bytes.
int BestLatticePath(GlyphLattice* lattice, int len, const GlyphCandidate* word, uint8_t* scratch,
                    const LatinState* s);
void MarkLatticePath(const GlyphLattice* lattice, uint8_t* onPath, int k, int a);
void LatticePathTotals(int k, const GlyphLattice* lattice, int a, int32_t* sum, int32_t* count,
                       uint8_t* scratch);
// 1 when no mark of the word's mark list is held by two path glyphs, 0 after a
// correction (the mark stays with its last owner).
int ResolveSharedMarks(GlyphLattice* lattice, const uint8_t* onPath, int len, const LatinState* s);

// Whether `code` is a capital whose small form has another shape, standing no
// taller than small letters of height `xHeight`: touching small letters
// misread ("rv" read 'N').
bool IsLowCapital(int code, int height, int xHeight);

// Scores the candidates (g, g+1 .. end) and their plain variants.
void ScoreLatticeRow(GlyphLattice* lattice, const GlyphCandidate* word, int g, int end, int T,
                     LatinState* s);

// Corrects the score table with the rules on neighbouring candidates.
void AdjustLatticeScores(GlyphLattice* lattice, int last, const GlyphCandidate* word,
                         uint8_t* workImage, const PtrVector* counters, LatinState* s);
// Whether the 'm' reading of M is the pair 'r' and 'n' split at cut c.
bool IsRnSplit(const GlyphCandidate* word, const GlyphCandidate* M, int c, const MCounters* K);

// --- Search over one word ----------------------------------------------------

// A judge of a whole reading, given the records of a path (page coordinates,
// linked in order): true when it accepts them.
struct LatticeReadingCheck {
    bool (*accept)(const LatinGlyph* glyphs, int count, void* context);
    void* context;
};

// Reads the word (a candidate whose split paths, its two edges included, are
// the cuts) into at most kMaxWordGlyphs records; the number written, 0 when
// the word cannot be searched or memory runs out. A check, when given, may
// choose another path of the lattice (ChooseCheckedLatticePath).
int SearchGlyphLattice(LatinGlyph* output, GlyphCandidate* word, LatinState* s,
                       const LatticeReadingCheck* check = nullptr);
// With the best path marked in onPath and a check that refuses its reading:
// the other paths of cuts 0..len whose glyphs all score 0 up to below
// kGoodScore (no punctuation at a split cut, at most 512 paths) are offered
// to the check by rising mean score, the best path's cut set left out, and
// the first it accepts is marked in onPath instead; when it accepts none the
// best path stays. work is the word's work image (as SearchGlyphLattice's).
void ChooseCheckedLatticePath(GlyphLattice* lattice, int len, const GlyphCandidate* word,
                              uint8_t* work, const LatticeReadingCheck* check, LatinState* s);
// The threshold after T while D bounds it; -1 once past the last pass.
int NextLatticeThreshold(int T, int D);
inline constexpr int kLatticeAbort = -3;  // a pass that ran out of memory
// Runs the threshold passes: pass(T) answers the worst glyph score of the best
// path, -2 when there is none, or kLatticeAbort.
void RunLatticeThresholds(int (*pass)(int T, void* context), void* context);
// Ink boxes (x0, y0, x1, y1) of the pieces between consecutive cuts; an empty
// piece has y0 = y1 = x1 = -1.
void MeasureLatticePieces(int16_t (*pieces)[4], const GlyphCandidate* word);
// Inserts the unclaimed marks that sit over or between path glyphs as dots
// (cut arrays hold the glyphs' cuts as intptr_t, -1 for a dot).
void AddLatticeDots(PtrVector* glyphs, PtrVector* added, const int* claims,
                    const GlyphCandidate* word, PtrVector* leftCuts, PtrVector* rightCuts,
                    uint8_t* work, LatinState* s);

// --- Candidate building ---------------------------------------------------------

// Builds and scores the rows of one threshold pass; 0 when memory ran out.
int BuildLattice(GlyphLattice* lattice, const GlyphCandidate* word, PtrVector* counters, int T,
                 int a, int x, int t, const int16_t (*pieces)[4], uint8_t* work, LatinState* s);
void JudgeLatticeCandidate(int g, GlyphCandidate* n, const GlyphCandidate* word,
                           CandidateResult* saved, int i, const int16_t (*pieces)[4],
                           LatinState* s);
bool StopsLatticeRow(const GlyphCandidate* n, const LatinState* s, int T,
                     const GlyphCandidate* prev, const GlyphCandidate* word, int prevRight, int t);
void FixTOrF(int i, int g, GlyphCandidate* n, const GlyphCandidate* word);
// The two counters of an 'm' (heap record), or null.
MCounters* FindMCounters(const GlyphCandidate* n);
void MeasureCounterRecord(MCounters* record, const GlyphCandidate* c, int slot, int x0, int x1,
                          int row);
void BlockLatticeStarts(int end, int g, GlyphLattice* lattice, const GlyphCandidate* word, int T,
                        const LatinState* s);
bool IsSmallLatticeCandidate(const LatinState* s, const GlyphCandidate* n);
bool IsLatticeLowSpeck(const GlyphCandidate* n, int y, const GlyphCandidate* word,
                       const LatinState* s);

}  // namespace glyphcore
