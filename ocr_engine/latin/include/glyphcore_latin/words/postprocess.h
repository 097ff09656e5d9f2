// words/: word and line post-processing and the lexicon. The readings of a
// line's words corrected once they are read.
//   postprocess        the passes in their order over a region list
//   zones,             glyph zones, a word's line hypotheses and the choice
//   zone_choice        between look-alikes by them
//   word_rules,        character rules inside a word and across a line: case,
//   mixed_case,        digits among letters, small marks
//   letter_case,
//   word_class,
//   line_passes,
//   small_marks
//   broken_capitals    capitals worn into two stems
//   lexicon            the compiled-in word lexicon and the word checks
//
// The Latin post-processing driver and its line and region pieces: the word
// passes (zones, line estimate, character choice and word rules) and the line
// passes run in a fixed order over a region list; the percent-sign merge, the
// per-region glyph statistics for the re-recognition pass, the end-of-line
// candidate clean-up, the removal of glyphs read twice by overlapping lines,
// and the final flag clean-up.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/words/zones.h"

namespace glyphcore {

inline constexpr uint32_t kRegionManyMarked = 0x4;

struct LatinRegionStats {
    uint32_t flags;
    int16_t flagged[kCharCodes];   // glyphs with kGlyphUnexplainedInk, per first code
    int16_t marked[kCharCodes];    // glyphs with kGlyphTouchSides
    int16_t all[kCharCodes];       // every glyph
    int16_t doubtful[kCharCodes];  // weak score on a glyph tall enough to judge
    LatinRegionStats* next;
};

inline constexpr int kWorkAreaStep = 128;  // zone entries added per growth

// Runs every word and line pass over the regions; the statistics list (one
// record per region, freed by the caller with FreeLatinRegionStats), or null when
// memory runs out before any work is done.
LatinRegionStats* PostprocessLatinLines(LatinRegion* regions, LatinState* state);
void FreeLatinRegionStats(LatinRegionStats* stats);
// The re-recognition pass's entry for one line: with runPasses, the word passes
// again on the words it marked and the line passes. The work area is grown
// (and handed back) when a marked word has more glyphs than it holds.
void FinishLatinLine(LatinState* state, LatinLine* line, ZoneEntry** work, int runPasses,
                     int* capacity);
// The per-word passes for one word on its own; `work` holds its glyph count.
void ReprocessWord(LatinState* state, LatinWord* word, ZoneEntry* work);
// Grows a zone work area to hold `count` entries in steps of kWorkAreaStep,
// zeroed; the old area is freed only once the new one exists. 0, or -1 with
// the old area and capacity kept.
int GrowZoneWorkArea(ZoneEntry** work, int* capacity, int count);

void MergePercentSign(LatinWord* word, LatinState* state);
void AccumulateGlyphStats(LatinLine* line, LatinRegionStats* stats, LatinState* state);
void FinishLineWords(LatinLine* line, int* words, int* marked);
void RemoveOverlapDuplicates(LatinRegion* regions);
LatinRegion* ClearLatinWorkFlags(LatinRegion* regions);
// Line boxes from their words (left from the region) and the first word's
// indent in character widths.
void SetLineGeometry(LatinRegion* regions, LatinState* state);

}  // namespace glyphcore
