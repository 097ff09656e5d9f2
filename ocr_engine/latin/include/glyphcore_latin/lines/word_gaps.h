// Word splitting by gap statistics: the words of a line are rebuilt from the
// gaps between all its glyphs, each gap corrected for the glyphs beside it and
// judged against its neighbours and the line's mean gap.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"

namespace glyphcore {

inline constexpr int kMaxSplitLineRows = 500;  // taller lines keep their words
inline constexpr int kMaxSpacesBefore = 100;

// A line too short to measure its own word spaces by measures the thin space
// beside its marks by those of the running text among all the lines given.
void SplitLinesIntoWords(LatinRegion* regions);
// Builds the words of a line without words from a pooled glyph chain; false
// when memory ran out (the glyphs not placed are released). `textSpace` is the
// middle word space of the running text around the line, or -1.
bool SplitGlyphsIntoWords(LatinLine* line, LatinGlyph* glyphs, int textSpace = -1);
// `thinCap` bounds the allowance for a thin letter's side bearings (the
// line's own measure of them).
int AdjustPairGap(int flagged, int halfWidth, int gap, const LatinGlyph* left,
                  const LatinGlyph* right, int glyphCount, int digitCount, int thinCap = INT32_MAX);
// gap and mark have n + 1 entries; 1, or 0 when its work array cannot be made.
int DecideWordBreaks(int32_t* gap, int32_t* mark, int n, int threshold);
// The second splitting on boxes narrowed to the glyph bodies. `finishLine`
// (may be null) runs on every line after the boxes are restored.
void RefineLineWords(LatinRegion* regions, const uint8_t* image, int width,
                     void (*finishLine)(LatinLine*));
LatinRegion* CopyLatinRegions(const LatinRegion* regions);
void NarrowGlyphBoxes(const uint8_t* image, int width, LatinRegion* regions);
void RestoreGlyphBoxes(LatinRegion* regions, const LatinRegion* copy);

}  // namespace glyphcore
