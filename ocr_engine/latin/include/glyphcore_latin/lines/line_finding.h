// lines/: lines and words. From a region's ink to the words of each text line.
//   line_finding  text lines of a region, with provisional word boxes
//   strip         a line's strip image, its word columns and word images
//   components    connected components of word and line images
//   word_gaps     the words of a line rebuilt from the gaps between its glyphs
//                 once they are read
//
// Text-line finding in a Latin region: per vertical band a row profile gives
// the text rows, the band pieces (segments) are chained into lines across the
// bands, and every line gets its segments as provisional word boxes.
#pragma once

#include <cstdint>
#include <vector>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"

namespace glyphcore {

// Largest page side the int16 boxes of the records can address.
inline constexpr int kMaxLatinPageSide = 32767;

// One region per box (fewer only when memory runs out); null when boxes is
// null or the page exceeds the 16-bit limits. Boxes are clipped to the image.
LatinRegion* FindLatinLines(const LineBox* boxes, const uint8_t* image, int width, int height,
                            LatinState* state);

// Tightens rows and columns (packed pairs) to the ink inside; a box of at
// most 2 bytes of columns, or without ink, comes back unchanged. Returns out,
// or null when memory runs out.
int32_t* InkBox(const uint8_t* image, int width, int32_t rows, int32_t columns, int32_t out[2]);

// A run of rows of a band, relative to the band top.
struct BandInterval {
    int start, end;
    int balance;
    int flag;
};

struct Band {
    const uint8_t* image;
    int width, height;  // of the page
    int top, bottom, left, right;
    int regionLeft, regionRight;
};

// The band's text-row intervals; false when memory runs out.
bool FindBandLines(const Band& band, std::vector<BandInterval>* intervals);
void RowProfileThick(const Band& band, std::vector<int>* p);
std::vector<BandInterval> FindProfileIntervals(const std::vector<int>& p, int threshold);
int LineHeightEstimate(const std::vector<BandInterval>& intervals);

}  // namespace glyphcore
