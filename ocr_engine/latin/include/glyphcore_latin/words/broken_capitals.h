// Capitals worn apart at the word level: an 'H' whose bar has worn away
// leaves two stems that read "II", "Il" or "lI", and nothing in the stems'
// own stretch tells them from a real pair of stems; a 'J' whose hook came
// loose reads as a stop before a stem.
#pragma once

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"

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

// Reads as 'J' each stem of a line's word with a stop or comma low against
// its left side, no blank column between them, no taller than half the stem
// and ending at the stem's foot: the hook of a 'J' come loose; where the
// stem heads a word of small letters, or stands in a word of capitals (its
// other letters about as tall as the stem). The hook's glyph goes. Returns
// the number of letters read.
int JoinHookedJ(LatinLine* line);

}  // namespace glyphcore
