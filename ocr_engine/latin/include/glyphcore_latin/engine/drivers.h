// engine/: what every stage stands on, and the calls that run the stages.
//   records      input boxes, result lists, the glyph candidate work record
//   state        the Latin state (bound language databases, adapted templates,
//                classifier work areas) and the character tables
//   model        the compiled-in model file
//   drivers      the region and line calls
// A region call finds the lines and their word columns (lines/), reads the
// glyphs of each word (glyphs/, with touching/ for letters that touch),
// rebuilds the words of each line from the gaps between its glyphs (lines/),
// post-processes the lines and checks the lexicon (words/), then reads the
// doubtful words again over the glyph lattice (lattice/).
//
// The Latin recogniser's entry points and drivers: a region call finds the
// text lines of every box and recognises them line by line, word by word; a
// line call keeps one line per box. Both then split words by gaps,
// post-process, check the lexicon and hand back a LatinRegion list that the
// caller releases with FreeLatinRegions.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"

namespace glyphcore {

struct LatinRegionStats;

// Progress values of a region call: 20 once the lines are found, then 30 up
// to 90 in kProgressSteps steps as they are recognised.
inline constexpr int kProgressLinesFound = 20;
inline constexpr int kProgressStepSize = 10;
inline constexpr int kProgressSteps = 7;

// Both callbacks may be null; cancel answering nonzero abandons the call
// (null result, nothing left allocated). The callbacks are cleared on return.
LatinRegion* RunLatinRegion(LatinState* state, LatinProgressCallback progress,
                            LatinCancelCallback cancel, const uint8_t* image, int width, int height,
                            const LineBox* boxes);
// One line per box (the tallest), no callbacks.
LatinRegion* RunLatinLines(LatinState* state, int width, int height, const uint8_t* image,
                           const LineBox* boxes);
// The line driver; the caller has bound the image and set the callbacks and
// line mode as RunLatinLines does.
LatinRegion* RecognizeLatinLines(const uint8_t* image, int width, int height, const LineBox* boxes,
                                 LatinState* state);

// The region driver; *statsOut gets the post-processing's statistics list
// (null on failure), which the caller frees with FreeLatinRegionStats (postprocess.h).
LatinRegion* RecognizeLatinRegion(LatinState* state, int height, LatinRegionStats** statsOut,
                                  const uint8_t* image, int width, const LineBox* boxes);
// Recognises every line of every region (region i from box i); returns the
// sum of the per-line counts.
int RecognizeLatinLineSet(LatinRegion* regions, const uint8_t* image, int width, int height,
                          const LineBox* boxes, LatinState* state);
// Replaces a line's provisional words by recognised ones; returns the number
// of glyphs read (0 when nothing was recognised). boxRows and boxColumns are
// the packed row and column pairs of the line's LineBox.
int RecognizeLatinLine(const uint8_t* image, int width, int height, LatinLine* line,
                       const LatinLine* previousLine, LatinState* state, int32_t boxRows,
                       int32_t boxColumns);

}  // namespace glyphcore
