// The glyph path search: a word whose split paths divide it into pieces is read
// right to left as a row of glyphs, each glyph a run of consecutive pieces
// chosen among classified hypotheses that a chain of letter rules re-scores;
// finishing passes then attach leftover marks and re-read unreadable runs.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/touching/split_paths.h"

namespace glyphcore {

inline constexpr int16_t kNarrowerPlausible = 0x100;
inline constexpr int16_t kWiderPlausible = 0x200;
inline constexpr int16_t kDoubtful = 0x300;

// Scores with a meaning of their own.
inline constexpr int16_t kScoreReadDirect = 1;  // dot, quote or dash read without the classifier
inline constexpr int16_t kScoreForced = 100;    // unreadable glyph forced to '~'
inline constexpr int16_t kScoreRejected = 200;  // rejected hypothesis
inline constexpr uint16_t kForcedDistance = 200;
inline constexpr uint16_t kCodeSplitM = 25;  // an 'm' that stands for 'r' and 'n'

// Ink box of one piece between two cuts, columns relative to the word box;
// a piece without ink has y0 = y1 = x1 = -1.
struct PieceBox {
    int16_t x0, y0, x1, y1;
};

// Verdicts of the narrow-candidate check.
inline constexpr int kVerdictKeep = 0;
inline constexpr int kVerdictTake = 1;
inline constexpr int kVerdictReject = 4;

// Reads the word as glyphs, inserted into `output` in left-to-right order; the
// inserted glyphs belong to the caller and own whatever they point to. 1 when
// the search ran to its end, 0 when memory ran out (glyphs already inserted
// stay). The word's split-path list is freed and nulled in every case.
int SearchGlyphPath(LatinState* s, GlyphCandidate* word, PtrVector* output);

void MeasurePieceBoxes(const GlyphCandidate* word, PieceBox* boxes);
bool IsSplitCut(const GlyphCandidate* word, int cut);
// Glyph flags of a candidate from its cuts: kGlyphTouchLeft and
// kGlyphTouchRight at a split cut, kGlyphUnexplainedInk for a natural cut
// inside or marks on a letter that carries none. The lattice marks its
// candidates with it too.
void MarkCandidateCuts(int leftCut, const GlyphCandidate* word, int rightCut,
                       GlyphCandidate* candidate, const LatinState* s);

}  // namespace glyphcore
