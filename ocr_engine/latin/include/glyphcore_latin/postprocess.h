// Pieces of the Latin post-processing that work on whole lines and regions:
// the percent-sign merge, the per-region glyph statistics for the
// re-recognition pass, the end-of-line candidate clean-up, the removal of
// glyphs read twice by overlapping lines, and the final flag clean-up.
#pragma once

#include <cstdint>

#include "glyphcore_latin/records.h"
#include "glyphcore_latin/state.h"

namespace glyphcore {

inline constexpr uint32_t kRegionManyMarked = 0x4;

struct LatinRegionStats {
    uint32_t flags;
    int16_t flagged[kCharCodes];   // glyphs with glyph flag 0x40, per first code
    int16_t marked[kCharCodes];    // glyphs with glyph flag 0x10 or 0x20
    int16_t all[kCharCodes];       // every glyph
    int16_t doubtful[kCharCodes];  // weak score on a glyph tall enough to judge
    LatinRegionStats* next;
};

void MergePercentSign(LatinWord* word, LatinState* state);
void AccumulateGlyphStats(LatinLine* line, LatinRegionStats* stats, LatinState* state);
void FinishLineWords(LatinLine* line, int* words, int* marked);
void RemoveOverlapDuplicates(LatinRegion* regions);
LatinRegion* ClearLatinWorkFlags(LatinRegion* regions);
// Line boxes from their words (left from the region) and the first word's
// indent in character widths.
void SetLineGeometry(LatinRegion* regions, LatinState* state);

}  // namespace glyphcore
