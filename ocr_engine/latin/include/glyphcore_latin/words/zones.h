// Glyph zones and line hypotheses of a Latin word: which of the four text lines
// each glyph reaches, and the lines of the word estimated from the glyphs whose
// zone leaves no doubt.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"

namespace glyphcore {

// Zone classes (bits; a set holds several while the reading does not decide).
inline constexpr uint8_t kZoneTall = 1;        // ascender to base line
inline constexpr uint8_t kZoneSmall = 2;       // x to base line
inline constexpr uint8_t kZoneDescending = 4;  // x to descender line
inline constexpr uint8_t kZoneFull = 16;       // ascender to descender line
inline constexpr uint8_t kZoneT = 32;          // between x and ascender line to base line

// Known-pair flags of a LineHypothesis.
inline constexpr int32_t kPairAscBase = 1;
inline constexpr int32_t kPairXBase = 2;
inline constexpr int32_t kPairXDesc = 4;
inline constexpr int32_t kPairAscDesc = 8;

inline constexpr int32_t kLineUnknown = -2;
inline constexpr int kMaxHypotheses = 9;     // per word
inline constexpr int kHypothesisSlots = 10;  // kept by the driver

struct ZoneEntry {
    LatinGlyph* glyph;
    int16_t top;  // moved down past a dot or accent of known height
    int16_t bottom;
    uint8_t zones;   // 0: takes no part
    uint8_t marker;  // a top mark of unmeasured height
};

// Fills `work` (room for the word's glyphs) and returns the number of entries.
int BuildZoneEntries(ZoneEntry* work, const LatinWord* word, const LatinState* s);
// Narrows the zone sets of neighbouring good glyphs; sets the old-style-digits flag.
void ResolveGlyphZones(ZoneEntry* work, int count, LatinState* s);
// Narrows the sets of a and b to their compatible class pairs; 1 when exactly
// one pair remains and it fixes two lines.
int NarrowZonePair(const LatinState* s, ZoneEntry* a, ZoneEntry* b);
// 1 for old-style figures; on a no, drops the classes lining figures cannot have.
int CheckOldStyleDigits(ZoneEntry* entries, int count);
// Estimates the word's line hypotheses (`hypotheses` has kHypothesisSlots,
// reset by the caller) and its case class.
void EstimateWordLines(LatinWord* word, ZoneEntry* entries, int count, LineHypothesis* hypotheses,
                       int* found, int* tHeight, LatinState* s);
// Fallback: the lines from the first pair of glyphs that fixes two of them.
void PairLineHypothesis(ZoneEntry* entries, LineHypothesis* hypotheses, int count, int* found,
                        const LatinState* s);

}  // namespace glyphcore
