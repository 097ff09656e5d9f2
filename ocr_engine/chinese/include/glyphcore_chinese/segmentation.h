// Line-level entry points of the Chinese recogniser: the segmentation of one
// line strip into glyph records, and the recognition of those glyphs with the
// line's context. The block driver calls both once per line strip.
#pragma once

#include <cstdint>

#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/records.h"

namespace glyphcore {

inline constexpr int kHorizontalLine = 'H';
inline constexpr int kVerticalLine = 'V';
inline constexpr int kMinStripSide = 2;
inline constexpr int kMaxStripWidth = 8000;
inline constexpr int kMaxStripHeight = 499;
// Records a line may fill: one below the record array, so that a glyph count
// and a glyph index still fit the 8-bit fields of GlyphRecord.
inline constexpr int kMaxSegmentedGlyphs = kMaxLineGlyphs - 1;

// Cuts the 1-bit strip of one text line (rows of (width+7)/8 bytes, MSB
// leftmost, 1 = ink; text along the columns, for a vertical line the strip is
// already turned a quarter turn counter-clockwise) into glyph records, has them
// recognised, and leaves them in state->glyphs / state->glyphCount. The strip
// is cleaned of edge bumps in place. direction is kHorizontalLine or
// kVerticalLine. Returns the glyph count: 0 for a size outside 2..8000 x
// 2..499, no memory, no ink, or a line given up. The caller sets
// state->probeCount to 0 before each line.
int SegmentChineseLine(uint8_t* line, int height, const ChineseModel* model, int width,
                       int direction, LineRecogState* state);

// Gives each of the count glyph records (strip frame) ten candidates and
// distances and corrects them with the line's context. pixelMap is one byte
// per pixel (nonzero = ink), pixelStride bytes per row, rows rows; glyph
// rectangles are clipped to it. A record whose candidates[0] is not 0xFFFF
// brings candidates from the segmentation probe. Returns the number of glyphs
// kept (count, or fewer when the pieces of a split character were joined into
// its first record), 0 when the line is given up (a glyph without usable ink,
// or the probe rule), or -1 when count is 0, no glyph has a size, or memory
// runs out. *lineAbandoned is set to 0,
// and to 1 when the probe rule gives the line up.
int RecognizeChineseGlyphs(GlyphRecord glyphs[], const ChineseModel* model, const uint8_t* pixelMap,
                           int pixelStride, int rows, int count, int vertical, int probeLimitMode,
                           int probeCount, int* lineAbandoned);

}  // namespace glyphcore
