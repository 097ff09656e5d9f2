// Second segmentation pass of a Latin word: the word's reference lines
// estimated from its recognised glyphs, superseded glyphs dropped, and every
// unresolved glyph replaced by what its stretch image reads as.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/lines/components.h"

namespace glyphcore {

inline constexpr int kUnreadableCode = '~';
inline constexpr int kUnreadableScore = 200;

// Always 0. records: the caller's work array of 128 glyph records.
int ResegmentLatinWord(LatinLine* line, LatinWord* word, LatinGlyph* records, LatinState* s);
// Folds a dot or comma that is a loose piece of the letter before it into that
// letter (no blank column between them, and a sliver or clear above the state's
// base line); the word loses the glyph.
void FoldLetterFragments(LatinWord* word, const LatinState* s);
// Fills `lines` (the state's line hypothesis) from the word's glyphs.
void EstimateResegmentLines(LatinState* s, LatinWord* word, LineHypothesis* lines);
// Records written for the stretch image at `index` (0 when it cannot be read);
// the pairs (first value low, last high) hold the glyph's and the word's
// top/bottom and left/right.
int ResegmentStretch(int index, LatinGlyph* records, LatinState* s, int32_t glyphTopBottom,
                     int32_t glyphLeftRight, int32_t wordTopBottom, int32_t wordLeftRight);

// Whether a short main component lies low between two taller ones, clear of
// both in its columns: the loose bowl piece of a worn 'a' beside its stem.
bool HasLowPieceBetween(const ComponentSet& set);

// The glyph path search over a word candidate's split paths: 1 when it
// inserted glyphs into `out`, 0 when it could not run. It frees the word's
// split paths in every case.
int SearchGlyphPath(LatinState* s, GlyphCandidate* word, PtrVector* out);

}  // namespace glyphcore
