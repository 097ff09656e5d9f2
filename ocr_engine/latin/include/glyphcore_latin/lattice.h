// Glyph lattice search: the second way of cutting a word into glyphs. Every
// pair of cuts that may bound a glyph becomes a candidate with a lattice score;
// dynamic programming over the spans of cuts picks the segmentation with the
// lowest mean score per glyph. Candidate building, row scoring and the score
// rules fill and correct the lattice between threshold passes.
#pragma once

#include <cstdint>

#include "glyphcore_latin/candidates.h"
#include "glyphcore_latin/records.h"
#include "glyphcore_latin/state.h"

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

// The part of the word between split paths leftCut and rightCut (-1 and the
// path count stand for the word's edges), with the word's top and bottom; its
// bitmap lies in buffer (allocated when null). Score 1 for a flat piece, else
// 10000; null when nothing was copied or memory ran out.
GlyphCandidate* CutLatticeCandidate(const GlyphCandidate* word, uint8_t* buffer, int leftCut,
                                    int rightCut, const LatinState* s);

// Mean score of the best segmentation of cuts 0..len, -2 when there is none.
// scratch holds kLatticeCuts bytes.
int BestLatticePath(GlyphLattice* lattice, int len, const GlyphCandidate* word, uint8_t* scratch,
                    const LatinState* s);
void MarkLatticePath(const GlyphLattice* lattice, uint8_t* onPath, int k, int a);
void LatticePathTotals(int k, const GlyphLattice* lattice, int a, int32_t* sum, int32_t* count,
                       uint8_t* scratch);
// 1 when no mark of the word's mark list is held by two path glyphs, 0 after a
// correction (the mark stays with its last owner).
int ResolveSharedMarks(GlyphLattice* lattice, const uint8_t* onPath, int len, const LatinState* s);

// Scores the candidates (g, g+1 .. end) and their plain variants.
void ScoreLatticeRow(GlyphLattice* lattice, const GlyphCandidate* word, int g, int end, int T,
                     LatinState* s);

// Corrects the score table with the rules on neighbouring candidates.
void AdjustLatticeScores(GlyphLattice* lattice, int last, const GlyphCandidate* word,
                         uint8_t* workImage, const PtrVector* counters, LatinState* s);
// Whether the 'm' reading of M is the pair 'r' and 'n' split at cut c.
bool IsRnSplit(const GlyphCandidate* word, const GlyphCandidate* M, int c, const MCounters* K);

}  // namespace glyphcore
