// Glyph classification with shape verification: the prototype classifier's
// raw candidates passed through rules by size, by position against the
// line's reference lines and by bitmap shape tests, and turned into a score.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"

namespace glyphcore {

// The candidate's score (also stored in it); 10000 when nothing was recognised.
int16_t ClassifyLatinGlyph(GlyphCandidate* g, LatinState* s, int usePosition, int fullHeight);
// The final candidate count, or -1 when a gate refused the glyph or memory ran out.
int RunGlyphClassifier(GlyphCandidate* g, LatinState* s, int usePosition, int fullHeight);
// The last shape test: a round first reading ('O', '0' or 'o') of a fair
// match whose glyph has a tail at the lower right (HasLowerRightTail) makes
// every round reading 'Q'. A glyph the reference lines show at x height is no
// capital and stays. True when the codes changed.
bool ReadTailedRoundAsQ(GlyphCandidate* g, bool xHeight);
// A first reading 'e' of a poor match (distance 80 or more) whose glyph has
// paper down its middle (HasOpenCounter) reads 'c' first, at the 'e''s
// distance; the 'e' readings stay behind it. True when the codes changed.
bool ReadOpenEAsC(GlyphCandidate* g);
// A first reading 'b' whose glyph has a straight right leg down to its foot
// (HasStraightRightLeg) reads 'h' first, at the 'b''s distance. True when the
// codes changed.
bool ReadLeggedBAsH(GlyphCandidate* g);
// A first reading 'u' whose glyph stands on two serifed feet (HasFootedStems)
// reads 'n' first, at the 'u''s distance. Only a glyph the reference lines show
// at x height. True when the codes changed.
bool ReadFootedUAsN(GlyphCandidate* g, bool xHeight);
// A first reading 'h' with a 'b' behind it whose glyph's right side pulls in
// towards the foot over a stem without a foot (HasBowlOnFootlessStem) reads
// 'b' first, at the 'h''s distance. True when the codes changed.
bool ReadFootlessHAsB(GlyphCandidate* g);
// The reading put first, at the first distance; added when the classifier did
// not offer it, the last of a full list dropping off.
void PutInFront(GlyphCandidate* g, uint16_t code);
// A round first reading ('O', '0' or 'o') whose glyph has a straight stem with
// square corners on its left and a round right side (HasSquareLeftSide) reads
// 'D' first. A glyph at x height stays. True when the codes changed.
bool ReadSquareLeftRoundAsD(GlyphCandidate* g, bool xHeight);
int CodesInterchangeable(uint16_t a, uint16_t b, const LatinState* s);
// A letter carrying two dots (Ä Ë Ï Ö Ü ä ë ï ö ü ÿ).
bool IsDiaeresis(int code);

}  // namespace glyphcore
