// Contour and density features of a normalised 64 x 64 glyph grid, and the
// linear projection onto the 64-byte classifier vector.
//
// Method: every row and column is scanned from both ends over its first half
// (32 pixels). At the first ink pixel, and at the next ink pixel that follows
// a blank one, eight Kirsch compass responses are accumulated into planes of
// 4 scan directions x 8 bands. A 16 x 16 map of 4 x 4 ink counts completes
// the 768 bytes. The projection is the model's discriminant matrix in Q15.
#include <cstdlib>
#include <cstring>

#include "glyphcore_chinese/features.h"

namespace glyphcore {
namespace {

constexpr int kScanReach = 32;        // pixels examined per scan
constexpr int kSecondLayer = 256;     // byte offset of the second-edge layer
constexpr int kDensityOffset = 512;   // byte offset of the block densities
constexpr int kProjectionShift = 15;  // matrix coefficients are Q15
constexpr int kProjectionBias = 128;

// Neighbour order: NW, N, NE, W, E, SW, S, SE.
enum { NW, N, NE, W, E, SW, S, SE };
// Each plane's three neighbours, in plane order: north, west, north-west,
// north-east, south, east, south-east, south-west.
constexpr int kPlaneNeighbours[8][3] = {
    {NW, N, NE}, {NW, W, SW}, {W, NW, N}, {N, NE, E},
    {SW, S, SE}, {NE, E, SE}, {E, SE, S}, {S, SW, W},
};
constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

constexpr int kNeighbourOffset[8] = {-kGridSide - 1, -kGridSide, -kGridSide + 1, -1,
                                     1, kGridSide - 1, kGridSide, kGridSide + 1};

void KirschResponses(const uint8_t* grid, int pos, uint8_t* layer, int scan, int band) {
    const int x = pos % kGridSide, y = pos / kGridSide;
    int v[8];
    int total = 0;
    const bool interior = x > 0 && x < kGridSide - 1 && y > 0 && y < kGridSide - 1;
    for (int k = 0; k < 8; ++k) {
        if (interior) {
            v[k] = grid[pos + kNeighbourOffset[k]] != 0;
            total += v[k];
            continue;
        }
        const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
        // Grids from NormalizeGlyph keep a blank border; other grids read
        // outside neighbours as blank.
        v[k] = (nx >= 0 && nx < kGridSide && ny >= 0 && ny < kGridSide)
                   ? grid[ny * kGridSide + nx] != 0
                   : 0;
        total += v[k];
    }
    for (int p = 0; p < 8; ++p) {
        const int in = v[kPlaneNeighbours[p][0]] + v[kPlaneNeighbours[p][1]] +
                       v[kPlaneNeighbours[p][2]];
        layer[32 * p + 8 * scan + band] += static_cast<uint8_t>(std::abs(5 * in - 3 * (total - in)));
    }
}

void ScanEdges(const uint8_t* grid, uint8_t* features, int start, int step, int scan, int band) {
    int i = 0;
    while (i < kScanReach && !grid[start + i * step]) ++i;
    if (i == kScanReach) return;
    KirschResponses(grid, start + i * step, features, scan, band);
    for (++i; i < kScanReach; ++i) {
        if (grid[start + i * step] && !grid[start + (i - 1) * step]) {
            KirschResponses(grid, start + i * step, features + kSecondLayer, scan, band);
            return;
        }
    }
}

}  // namespace

int ContourFeatures(uint8_t features[kFeatureBytes], const uint8_t grid[kGridBytes]) {
    if (!features || !grid) return kErrInvalidArgument;
    for (int i = 0; i < kGridSide; ++i) {
        const int band = i / 8;
        ScanEdges(grid, features, i * kGridSide, 1, 0, band);
        ScanEdges(grid, features, i, kGridSide, 1, band);
        ScanEdges(grid, features, i * kGridSide + kGridSide - 1, -1, 2, band);
        ScanEdges(grid, features, (kGridSide - 1) * kGridSide + i, -kGridSide, 3, band);
    }
    return 0;
}

void BlockDensity(const uint8_t grid[kGridBytes], uint8_t blocks[256]) {
    for (int y = 0; y < kGridSide; ++y) {
        for (int x = 0; x < kGridSide; ++x) {
            blocks[16 * (y / 4) + x / 4] += grid[y * kGridSide + x];
        }
    }
}

// The model generator bounds every row so that the sum fits 32 bits for any
// feature vector the two feature steps can produce.
void ProjectFeatures(const int16_t* matrix, const uint8_t features[kFeatureBytes],
                     uint8_t out[kVectorBytes]) {
    for (int i = 0; i < kVectorBytes; ++i) {
        const int16_t* row = matrix + static_cast<size_t>(i) * kFeatureBytes;
        int32_t sum = 0;
        for (int j = 0; j < kFeatureBytes; ++j) sum += row[j] * static_cast<int32_t>(features[j]);
        const int32_t v = (sum >> kProjectionShift) + kProjectionBias;
        out[i] = static_cast<uint8_t>(v <= 0 ? 0 : (v >= 255 ? 255 : v));
    }
}

void GlyphToVector(const ChineseModel* model, const uint8_t grid[kGridBytes],
                   uint8_t out[kVectorBytes]) {
    uint8_t features[kFeatureBytes];
    std::memset(features, 0, sizeof(features));
    ContourFeatures(features, grid);
    BlockDensity(grid, features + kDensityOffset);
    ProjectFeatures(model->projection, features, out);
}

}  // namespace glyphcore
