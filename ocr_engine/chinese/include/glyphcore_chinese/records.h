// Records the stages of the Chinese recogniser hand to each other, the class-id
// space of the Chinese model, and the two rectangle copiers of 1-bit images.
//
// Every 1-bit image here has rows of (width+7)/8 bytes, most significant bit
// leftmost, a set bit meaning ink.
#pragma once

#include <cstdint>

namespace glyphcore {

// Class ids (values of GlyphRecord::candidates before conversion to codes).
inline constexpr int kFirstChineseClass = 0;
inline constexpr int kLastChineseClass = 9577;
inline constexpr int kLastGb2312Class = 6721;
inline constexpr int kFirstBig5OnlyClass = 6722;
inline constexpr int kLastBig5OnlyClass = 8794;
inline constexpr int kFirstAsciiClass = 9578;  // '!' (33); class = 9578 + c - 33
inline constexpr int kLastAsciiClass = 9671;   // '~' (126)
inline constexpr int kFirstCjkSymbolClass = 9672;
inline constexpr int kLastCjkSymbolClass = 9763;
inline constexpr int kFirstSecondSetClass = 9764;
inline constexpr int kClassCount = 9828;     // ids 0..9827 have code-table entries
inline constexpr int kAsciiIdBase = 0x8000;  // 0x8000 + c: ASCII character c
inline constexpr int kSpaceGlyphId = 0x8020;
inline constexpr uint16_t kEndOfCandidates = 0xFFFF;

inline constexpr int kCandidateCount = 10;
inline constexpr int kMaxLineGlyphs = 256;
inline constexpr int kSegmentColumns = 8000;  // the longest strip segmentation accepts
inline constexpr int kSegmentRows = 512;
inline constexpr int kColumnRunSlots = 262;
inline constexpr int kMaxColumnRuns = 251;

struct GlyphRecord {
    uint16_t lineTop;
    uint16_t lineHeight;
    uint8_t lineIndex;
    uint8_t indexInLine;
    uint16_t lineGlyphCount;  // up to kMaxLineGlyphs, one more than a byte holds
    uint8_t shapeFlags;       // bits 0-1 run kind, bits 2-4 slant code, 0x80 vertical line
    uint16_t top;
    uint16_t left;
    int16_t height;
    int16_t width;
    uint16_t lineLeft;
    int16_t segmentTag;
    int16_t mixFlags;
    uint16_t candidates[kCandidateCount];
    uint16_t distances[kCandidateCount];
    uint16_t symbolFlag;
    int32_t spaceCount;  // -1 unknown
};

struct GlyphNode {
    GlyphRecord glyph;
    GlyphNode* next;
};

struct GlyphBlock {
    int16_t blockIndex;
    uint16_t vertical;
    GlyphNode* nodes;
    GlyphBlock* next;
};

// The column runs of a line strip, one array per measure.
struct ColumnRuns {
    int16_t runStart[kColumnRunSlots];
    int16_t runEnd[kColumnRunSlots];
    int16_t runGap[kColumnRunSlots];
    int16_t runWidth[kColumnRunSlots];
    int16_t runHeight[kColumnRunSlots];
    int16_t runTop[kColumnRunSlots];
    int16_t runBottom[kColumnRunSlots];
    int16_t runClass[kColumnRunSlots];
};

// Working area of the half-width glyph check (32 x 32 sample and its profiles).
struct HalfWidthArea {
    uint8_t halfWidthSample[32 * 32];
    int32_t marginLeft[32];    // L
    int32_t marginRight[32];   // R
    int32_t marginTop[32];     // T
    int32_t marginBottom[32];  // B
    int32_t rowPix[32];
    int32_t rowRuns[32];
    int32_t colPix[32];
    int32_t colRuns[32];
    int32_t histLeft[33];
    int32_t histRight[33];
    int32_t histTop[33];
    int32_t histBottom[33];
    int32_t histRowRuns[16];
    int32_t histColRuns[16];
    int32_t histColPix[33];
    int32_t revTop[33];
    int32_t maxHistLeft;
    uint8_t rowCodes[32];
    uint8_t columnCodes[32];
};

// Working state of one recognition call (one block driver call or one
// orientation test). InitLineRecogState starts it all zero (null pixel map, no
// lines done, no probes), horizontal ('H'), with the caller's Latin setting.
struct LineRecogState {
    int32_t latinConfigured;
    GlyphRecord glyphs[kMaxLineGlyphs];
    uint8_t* pixelMap;  // one byte per pixel, owned by the segmentation for one line
    int32_t lineBytes;
    int32_t stripHeight;
    int32_t pixelStride;
    int32_t inkTop;
    int32_t inkBottom;
    int32_t inkHeight;
    int32_t bandTop;
    int32_t bandBottom;
    int32_t direction;  // 'H' or 'V'
    int16_t columnInk[kSegmentColumns];
    int16_t columnSpan[kSegmentColumns];
    int16_t columnTop[kSegmentColumns];
    int16_t columnBottom[kSegmentColumns];
    int16_t columnErased[kSegmentColumns];
    int16_t rowInk[kSegmentRows];
    uint8_t slantFlags;
    ColumnRuns columnRuns;
    int32_t pitch;
    int32_t linesDone;
    int32_t totalLines;
    int32_t spare0;
    int32_t spare1;
    int32_t glyphCount;
    HalfWidthArea halfWidth;
    uint16_t probeResult[2 * kCandidateCount];  // ten ids, then ten distances
    int32_t sizeClass;
    int32_t probeCount;
    int32_t probeLimitMode;
    int32_t lineAbandoned;
};

// Zeroes the whole state, then sets direction 'H' and latinConfigured.
void InitLineRecogState(LineRecogState* state, int latinConfigured);

// Copies rows y0..y1 of the whole bytes x0/8..x1/8 of a 1-bit image of the
// given width into out, clearing the bits outside x0..x1. Returns the bytes per
// output row, (x1 + 8)/8 - x0/8. The caller sizes out and keeps the rectangle
// inside the image rows; a last byte beyond the image row reads as blank.
int CopyBitRect(const uint8_t* image, int width, int x0, int y0, int x1, int y1, uint8_t* out);

// Copies the rectangle turned a quarter turn counter-clockwise: output row k is
// page column x1 - k, its bit j page pixel (x1 - k, y0 + j). Returns the bytes
// per output row, (y1 - y0 + 8)/8; there are x1 - x0 + 1 output rows.
int CopyBitRectCcw(const uint8_t* image, int width, int x0, int y0, int x1, int y1, uint8_t* out);

// Releases every block of the list and all nodes of each (blocks and nodes
// are allocated one by one with malloc); accepts null.
void FreeGlyphBlocks(GlyphBlock* blocks);

}  // namespace glyphcore
