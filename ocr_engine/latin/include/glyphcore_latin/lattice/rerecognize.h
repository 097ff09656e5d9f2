// Word re-recognition: words the lexicon does not confirm and that hold
// glyphs with a plausible narrower or wider reading are read again with the
// glyph lattice over the spans of doubtful glyphs; a changed reading replaces
// the word's glyphs and its line is post-processed again.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/lines/components.h"
#include "glyphcore_latin/words/postprocess.h"
#include "glyphcore_latin/words/zones.h"

namespace glyphcore {

struct LatticeReadingCheck;

// Glyph flags: a narrower or wider reading was plausible (a span to read again).
inline constexpr int kRerunWorkStep = 128;

// The pass over a whole region list; image is the packed page (1 = ink) the
// regions were read from, width its width in pixels.
void RerecognizeLatinWords(LatinRegion* regions, LatinRegionStats* stats, const uint8_t* image,
                           int width, LatinState* s);
int WordNeedsRerun(LatinWord* word, LatinWord* continuation, LatinState* s);
int RerunWord(LatinWord* previous, ZoneEntry* work, LatinWord* word, const uint8_t* image,
              int width, LatinState* s);
// A word the lexicon confirmed, read again over its doubtful spans: the new
// reading replaces it only when it is a longer lexicon word with no mark the
// old reading lacked (1), else the word is left exactly as it was (0).
int RerunConfirmedWord(LatinWord* previous, ZoneEntry* work, LatinWord* word, const uint8_t* image,
                       int width, LatinState* s);
// A changed reading that the lexicon does not know as it stands goes through
// the lexicon's lookup with the glyphs' other candidates, as the first reading
// did before the pass ("concerl" whose 'l' also reads 't').
void LookUpNewReading(LatinWord* word, LatinState* s);
void EstimateRerunLines(ZoneEntry* work, LatinWord* word, LineHypothesis hypotheses[10], int* found,
                        LatinState* s);
void BuildRerunZoneEntries(LatinWord* word, ZoneEntry* work, LatinState* s);
int MarkRerunSpans(LatinWord* word, ZoneEntry* work);
int AcceptRerunResult(LatinWord* word, LatinGlyph* results, int n, LatinState* s);
int MergeRerunGlyphs(LatinWord* word, LatinWord* candidate, LatinGlyph* results, int count);

// Re-segmentation of the marked spans of one word (the lattice's input built
// from the page); the number of result glyphs, 0 when nothing could be read.
// check, when given, judges the lattice's readings (SearchGlyphLattice).
int ResegmentMarkedSpans(LatinState* s, LatinGlyph* results, LatinWord* word, ZoneEntry* work,
                         const uint8_t* image, int width,
                         const LatticeReadingCheck* check = nullptr);
// The word candidate of the span: the marked components' ink (in buffer) and
// their split paths; null when memory runs out.
GlyphCandidate* BuildSpanCandidate(ComponentSet* set, LatinWord* word, ZoneEntry* work,
                                   uint8_t* buffer, LatinState* s);
void MarkSpanComponents(ZoneEntry* work, int* componentFlags, int* markFlags, ComponentSet* set,
                        LatinWord* word);
// 1 when some glyph gained kGlyphWider.
int SpreadSpanMarks(int* componentFlags, ComponentSet* set, LatinWord* word, ZoneEntry* work);
void AddSpanBoundaryPaths(GlyphCandidate* d, int leftColumn, int rightColumn, LatinState* s);
// -1005 when d or its path list is missing, else 0.
int ReconcileSpanPaths(GlyphCandidate* d, LatinWord* word, ZoneEntry* work);

}  // namespace glyphcore
