// Capitals worn apart at the word level: an 'H' whose bar has worn away
// leaves two stems that read "II", "Il" or "lI", and nothing in the stems'
// own stretch tells them from a real pair of stems.
#pragma once

#include "glyphcore_latin/records.h"
#include "glyphcore_latin/state.h"

namespace glyphcore {

// Reads as 'H' each pair of adjacent stems of a line's word that stand like an
// 'H''s two stems: as tall as one another and taller than the line's
// x-height, both on its base line, further apart than two letters of the
// line stand but nearer than its words, no third stem beside them; and the
// word is a capital followed by small letters, or a word of capitals that is
// no Roman numeral; and, given a lexicon, the word is not one of it with the
// pair read as small stems ("li", "il", "ll") unless it is one with the 'H'
// too. Returns the number of pairs read.
int JoinBarlessCapitals(LatinLine* line, const LatinLexicon* lexicon);

}  // namespace glyphcore
