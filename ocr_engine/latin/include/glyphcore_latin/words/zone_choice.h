// Character choice by the word's line hypotheses: between look-alike
// characters (capital or small letter, 9 or g, i or j, comma or apostrophe,
// dash, dot or underscore, accented capitals) by where each glyph stands
// against its word's lines, with the word's height and its 't' as fallback.
#pragma once

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/words/zones.h"

namespace glyphcore {

// The first word pass: every glyph of the word against the hypotheses (found
// of them; tHeight the height of a 't', -1 when none). Entries are those of
// BuildZoneEntries; the word may lose glyphs joined into a 'w'.
void ChooseByZones(LatinWord* word, ZoneEntry* entries, int count, const LineHypothesis* hypotheses,
                   int found, int tHeight, LatinState* state);

// Chooses between a tall and a low look-alike (9/g, P/p, Y/y, J/j).
void ChooseZoneVariant(const ZoneEntry* entry, int tall, int low, const LineHypothesis* hypotheses,
                       int found, const LatinGlyph* previous);

void ChooseCaseVariant(const LineHypothesis* hypotheses, LatinGlyph* glyph, int capital, int small,
                       int found);
void DetectUmlautU(LatinState* state, const LineHypothesis* hypotheses, LatinGlyph* glyph,
                   int found);
void ToCapitalKeepDigit(LatinGlyph* glyph, LatinState* state);

}  // namespace glyphcore
