// Pieces of one worn letter read as narrow glyphs ("ii" for a broken 'n',
// "ll" for an 'h', "rn" for an 'm'): adjacent pieces that lie apart only by a
// break inside a stroke are joined when the whole reads as the letter.
#pragma once

#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/lines/components.h"

namespace glyphcore {

// Joins, in the stretch reading `group` (glyph candidates in the stretch's
// columns, left to right), each run of two or three adjacent narrow readings
// whose pieces are whole components of `set`, with no blank column between
// them or a break no wider than two strokes of the stretch, when at
// least one piece reads poorly and the joined ink classifies well as a letter
// that wears into such pieces. The state must be bound to the stretch image.
// Returns the number of joins made.
int JoinBrokenPieces(PtrVector* group, const ComponentSet* set, LatinState* s);

}  // namespace glyphcore
