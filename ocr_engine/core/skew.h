// Skew estimation and deskew of 1-bit pages.
#pragma once

#include <cstdint>

#include "profile_runs.h"

namespace glyphcore {

// Slopes are 2000 x tan(angle), positive when text lines descend to the right.
constexpr int kSlopeScale = 2000;

struct SkewRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

// Measures the page's slope. Writes *slope only with an estimate (6..250 in
// magnitude) or when an estimate is cleared to 0; callers set it to 0 first.
// Pages lower than 50 rows are not measured. Always returns 0.
int EstimateSkew(const uint8_t* image, int width, int height, int* slope);

// Rotates `source` (W x H) into `destination` (W2 x H2, rows (W2+7)/8 bytes,
// allocated by the caller) so that lines of slope -t/D in the source come out
// level. Returns 0, or 1 when an image is null or memory runs out (the
// destination is then all white).
int RotateBySlope(uint8_t* destination, const uint8_t* source, int W, int H, int W2, int H2, int D,
                  int t);

// Size of a page rotated by `slope` as the page-level callers compute it.
void RotatedSize(int W, int H, int slope, int* W2, int* H2);

// --- Steps, exposed for tests ---
SkewRect FindSkewArea(const BitImage& img);
// 0 with *slope set, or 1 without an estimate.
int SampleSlopes(const BitImage& img, const SkewRect& area, int* slope);
// 2 when the tile holds horizontal text, else 1.
int ClassifyTileLayout(const BitImage& img, const SkewRect& tile);
// 0 with *slope, or -1 when the tile gives no sample.
int ColumnTileSlope(const BitImage& img, const SkewRect& tile, int* slope);
int RowTileSlope(const BitImage& img, const SkewRect& tile, int* slope);
RunList HalfRowRuns(const BitImage& img, const SkewRect& half);
RunList HalfColumnRuns(const BitImage& img, const SkewRect& half);

}  // namespace glyphcore
