// Glyph normalisation onto a 64 x 64 grid, the 768-byte contour and density
// features, and their projection onto the 64-byte classifier vector.
#pragma once

#include <cstdint>

#include "glyphcore_chinese/model.h"

namespace glyphcore {

// Internal result codes of normalisation and classification.
inline constexpr int kErrInvalidArgument = static_cast<int>(0x80000002u);
inline constexpr int kErrNoInk = static_cast<int>(0x8000FFFFu);

inline constexpr int kGridSide = 64;
inline constexpr int kGridBytes = kGridSide * kGridSide;

struct InkBox {
    int16_t left, top, right, bottom, width, height;
};

struct Placement {
    int32_t width, height, xOffset, yOffset;
};

// Centroid ratios in 1/1024 of the box width or height.
struct GlyphMomentSet {
    int32_t x, y, left, right, upper, lower;
};

struct QuadraticPair {
    int32_t c0, c1;
};

// Maps the ink box of a glyph (one byte per pixel, nonzero = ink, width bytes
// per row) onto grid. Returns 1 when the grid holds ink afterwards; 0 when the
// glyph is blank, a single pixel, has an ink box larger than 256 pixels, or
// the arguments are missing. The grid is cleared first in every case.
int NormalizeGlyph(uint8_t grid[kGridBytes], const uint8_t* glyph, int width, int height);

// Helpers of NormalizeGlyph, exposed for tests and the model generator.
int FindInkBox(const uint8_t* glyph, int width, int height, InkBox* box);
Placement GridPlacement(int w, int h);
int GlyphMoments(const uint8_t* glyph, int stride, const InkBox& box, GlyphMomentSet* moments);
int QuadraticCoefficients(int ratio, QuadraticPair* pair);
int FixedSine(int x);
int BalanceCorrection(const QuadraticPair& pair, int p, int q);
int MapCoordinate(int t, const QuadraticPair& pair, int n, int k);
int NormalizeToGrid(uint8_t grid[kGridBytes], const uint8_t* glyph, int stride, const InkBox& box);

// Adds the first- and second-edge Kirsch responses of the grid into bytes
// 0..511 of features (the caller clears them). Returns 0, or
// kErrInvalidArgument for a missing argument.
int ContourFeatures(uint8_t features[kFeatureBytes], const uint8_t grid[kGridBytes]);

// Adds the ink count of every 4 x 4 block of the grid into blocks[256].
void BlockDensity(const uint8_t grid[kGridBytes], uint8_t blocks[256]);

// out[i] = clamp((sum_j matrix[i][j] * features[j] >> 15) + 128, 0, 255).
void ProjectFeatures(const int16_t* matrix, const uint8_t features[kFeatureBytes],
                     uint8_t out[kVectorBytes]);

// Features of the grid projected with the model's matrix.
void GlyphToVector(const ChineseModel* model, const uint8_t grid[kGridBytes],
                   uint8_t out[kVectorBytes]);

}  // namespace glyphcore
