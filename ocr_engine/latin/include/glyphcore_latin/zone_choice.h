// Character choice by the word's line hypotheses: capital or small form of a
// letter, the u with diaeresis, and capitals that keep a digit reading.
#pragma once

#include "glyphcore_latin/records.h"
#include "glyphcore_latin/state.h"

namespace glyphcore {

// Known-line flags of a LineHypothesis.
inline constexpr int kHypAscenderBase = 1;
inline constexpr int kHypXBase = 2;
inline constexpr int kHypXDescender = 4;
inline constexpr int kHypAscenderDescender = 8;

void ChooseCaseVariant(const LineHypothesis* hypotheses, LatinGlyph* glyph, int capital, int small,
                       int found);
void DetectUmlautU(LatinState* state, const LineHypothesis* hypotheses, LatinGlyph* glyph,
                   int found);
void ToCapitalKeepDigit(LatinGlyph* glyph, LatinState* state);

}  // namespace glyphcore
