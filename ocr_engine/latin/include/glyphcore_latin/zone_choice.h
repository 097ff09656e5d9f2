// Character choice by the word's line hypotheses: capital or small form of a
// letter, the u with diaeresis, and capitals that keep a digit reading.
#pragma once

#include "glyphcore_latin/records.h"
#include "glyphcore_latin/state.h"
#include "glyphcore_latin/zones.h"

namespace glyphcore {

// Chooses between a tall and a low look-alike (9/g, P/p, Y/y, J/j).
void ChooseZoneVariant(const ZoneEntry* entry, int tall, int low, const LineHypothesis* hypotheses,
                       int found, const LatinGlyph* previous);

void ChooseCaseVariant(const LineHypothesis* hypotheses, LatinGlyph* glyph, int capital, int small,
                       int found);
void DetectUmlautU(LatinState* state, const LineHypothesis* hypotheses, LatinGlyph* glyph,
                   int found);
void ToCapitalKeepDigit(LatinGlyph* glyph, LatinState* state);

}  // namespace glyphcore
