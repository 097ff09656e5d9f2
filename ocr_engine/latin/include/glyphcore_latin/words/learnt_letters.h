// Letters learnt from the page's own words: a light scan wears the letters of
// one face at one size alike, so the glyphs of the words the page reads as
// lexicon words show what each worn letter looks like there, and the words
// that read as no word are read again against them.
#pragma once

#include <cstdint>
#include <functional>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/words/lexicon.h"

namespace glyphcore {

// The projected feature vector of a page box (inclusive); false when the box
// holds nothing of the page.
using BoxProjector = std::function<bool(int left, int top, int right, int bottom,
                                        uint8_t projected[kLatinVectorBytes])>;

// A word the lexicon does not know (no figure in it but a '1', some letter)
// whose glyphs, one, two or three to a letter, read as the learnt letters or
// as themselves make one lexicon word more cheaply than any other word takes
// it. The learnt letters are the glyphs of the regions' lexicon words of
// three letters or more, one glyph a letter (24 of a letter at most). A glyph
// run reads as a letter when its box has the size and place on its line of
// one of the letter's samples and its features lie within twice the samples'
// median distance from their nearest sample of the same letter (or, when
// wider, of that letter's samples alone); it costs that distance. A glyph read
// as itself costs its distance from its letter's samples, or the limit when
// none lies near; a word the regions already hold costs one limit less.
// Nothing is learnt, and nothing changes, from fewer than eight samples.
// Returns the count of words changed.
int ReadWordsByLearntLetters(LatinRegion* regions, const LatinLexicon* lexicon,
                             const BoxProjector& project);

}  // namespace glyphcore
