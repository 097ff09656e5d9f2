// A high-contrast face printed thin loses its hairlines (the top and bottom of
// an 'o', the arch of an 'n', the join of a bowl to its stem); each letter then
// falls into two narrow pieces that read as brackets, stems or specks ("c)"
// for 'o', "c'" for 'e', "l)" for 'b'). Adjacent pieces are joined when their
// whole reads as a letter clearly better than they read apart.
#pragma once

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/lines/components.h"

namespace glyphcore {

// Joins, over the glyph candidates of `groups` (a vector of candidate vectors,
// left to right, in the columns of `set`), each adjacent pair that
// - both read as narrow or bracket-like glyphs: at least one as a mark no
//   word holds inside it (a speck only above the other piece's middle), or
//   both as letters read poorly,
// - lie apart by no more than the stretch's counter width (the median
//   blank run between ink runs of a row) and share half the shorter's rows,
// - are made of whole components of `set`, with no dot or accent above,
// - and whose joined ink reads as a letter well and clearly better than the
//   pieces (two marks: as a fair letter).
// Then, in a stretch with no letter read clearly, each run of two or three
// such pieces (or figures read poorly) whose whole is no wider than a figure
// (the widest clean one beside them, else eight tenths of its height) and
// reads as a figure clearly better than the pieces.
// The joined candidate takes the first piece's place; the second is freed and
// leaves its vector. `usePosition` is passed to the classifier as the caller's
// own candidates were read. The state must be bound to the stretch image.
// Returns the number of joins made.
int JoinHairlinePieces(PtrVector* groups, const ComponentSet* set, LatinState* s, int usePosition);

}  // namespace glyphcore
