// Bitmap tests on one glyph candidate that settle what the prototype
// classifier cannot: l, 1 or I; the kind of mark above a vowel; slant; the
// shape of the right side. Each reads the candidate's 8-bit bitmap from its
// first ink row (FindInkRows is called first).
#pragma once

#include "glyphcore_latin/engine/records.h"

namespace glyphcore {

// 0, 1 (I), 3 (1) or 4 (T); rewrites the candidate codes (l, 1, I; a 'T'
// goes in front of the others) and drops candidates of code 0.
int ResolveStemLetter(GlyphCandidate* c);
// A tall bar read 'J' or 'i' that has neither the J's hook nor a gap under
// the i's dot moves its 'l' candidate to the front; true when it did.
bool ReadPlainBarAsL(GlyphCandidate* c);
int TopMarkIsTwoDots(GlyphCandidate* c);
int TopMarkIsRing(GlyphCandidate* c);
int TopMarkIsSymmetric(GlyphCandidate* c);
// 0, 1, 2, 4 or 5 (5: tilde, 4: acute, 2: a roof such as a circumflex, 1: a
// mark split in two such as a diaeresis).
int ClassifyTopAccent(GlyphCandidate* c);
int HasNoUprightColumn(GlyphCandidate* c);
int HasLowerLeftStem(GlyphCandidate* c);
int GlyphLeansRight(GlyphCandidate* c);
// 1 the bottom reaches further right, 2 the top does, 0 neither.
int CompareRightReach(GlyphCandidate* c);
int HasStraightRightEdge(GlyphCandidate* c);
// 1 when ink at the lower right breaks the half-turn symmetry of a round
// glyph, as a Q's tail does an O's.
int HasLowerRightTail(GlyphCandidate* c);
// 1 when paper runs down the middle of the glyph from under its top stroke to
// its bottom stroke: a 'c', not an 'e' however worn its bar.
int HasOpenCounter(GlyphCandidate* c);
// 1 when the left side is one straight stem from the top row to the bottom one
// while the right side rounds off at both ends: a D, not an O.
int HasSquareLeftSide(GlyphCandidate* c);
// 1 when the right side of the lower half runs straight down to the last rows,
// as an h's leg does, where a b's bowl rounds off towards its foot.
int HasStraightRightLeg(GlyphCandidate* c);
// 1 when two stems stand on feet reaching out on both sides of each, as a
// serifed n's do, where a u's left stem curves into its cup.
int HasFootedStems(GlyphCandidate* c);
// 1 when the left stem ends at the foot within a pixel of its own edge and the
// right side pulls in by two pixels or more towards the foot, as a b's bowl
// does, where a serifed h stands on a foot reaching left and a sans h's leg
// runs straight down.
int HasBowlOnFootlessStem(GlyphCandidate* c);

}  // namespace glyphcore
