// The Chinese block driver: blocks to text lines, lines to strips, strips to
// glyph lists in page coordinates. Lives in the core because it splits blocks
// with the core's line splitter; the Chinese library does the per-line work.
#pragma once

#include <cstdint>

#include "block_records.h"
#include "engine.h"
#include "glyphcore_chinese/records.h"
#include "line_split.h"

namespace glyphcore {

// Widest region the driver accepts.
inline constexpr int kMaxChineseRegionWidth = 5992;

// Cuts the strip of a horizontal line: the line's segments (clipped to the
// strip) plus stroke ends reaching out by up to a tenth of the line height.
// *strip is a calloc'ed image (null when memory runs out); stripBox gets its
// page rectangle. The strip is (stripBox[2] + 8)/8 - stripBox[0]/8 bytes wide.
void ExtractLineStrip(const SegmentBox* segments, int segmentCount, const uint8_t* image, int width,
                      int height, int left, int top, int right, int bottom, uint8_t** strip,
                      int stripBox[4]);

// Cuts the strip of a vertical line, turned a quarter turn counter-clockwise,
// blank outside its segments. Returns 0, or 1 for no image or no memory.
int ExtractVerticalStrip(const TextLine* line, const uint8_t* image, int width, uint8_t** strip,
                         int* stripWidth, int* stripHeight);

// The glyphs of all lines of one block, in page coordinates; null when none.
GlyphNode* RecognizeHorizontalLines(const TextLine* lines, OcrEngine* engine, const uint8_t* image,
                                    int width, int height, LineRecogState* state);
GlyphNode* RecognizeVerticalLines(const TextLine* lines, OcrEngine* engine, const uint8_t* image,
                                  int width, LineRecogState* state);

// One GlyphBlock per line list of the blocks; null on failure or cancel.
GlyphBlock* RecognizeChineseBlocks(OcrEngine* engine, const uint8_t* image, int width, int height,
                                   const BlockNode* blocks, int noLatin);

// Frees a GlyphNode chain; accepts null.
void FreeGlyphNodes(GlyphNode* nodes);

}  // namespace glyphcore
