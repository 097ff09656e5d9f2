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

// Zone classes of a glyph.
inline constexpr uint8_t kZoneTall = 1;
inline constexpr uint8_t kZoneSmall = 2;
inline constexpr uint8_t kZoneDescending = 4;
inline constexpr uint8_t kZoneTallDescending = 16;
inline constexpr uint8_t kZoneT = 32;

// One glyph of a word placed against the word's lines.
struct ZoneEntry {
    LatinGlyph* glyph;
    int16_t top;  // moved down past a dot or accent when its height is known
    int16_t bottom;
    uint8_t zones;   // set of possible zone classes; 0 = takes no part
    uint8_t marker;  // 1: a top mark whose height was not measured
};

// Chooses between a tall and a low look-alike (9/g, P/p, Y/y, J/j).
void ChooseZoneVariant(const ZoneEntry* entry, int tall, int low, const LineHypothesis* hypotheses,
                       int found, const LatinGlyph* previous);

void ChooseCaseVariant(const LineHypothesis* hypotheses, LatinGlyph* glyph, int capital, int small,
                       int found);
void DetectUmlautU(LatinState* state, const LineHypothesis* hypotheses, LatinGlyph* glyph,
                   int found);
void ToCapitalKeepDigit(LatinGlyph* glyph, LatinState* state);

}  // namespace glyphcore
