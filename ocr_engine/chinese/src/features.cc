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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "glyphcore_chinese/features.h"

namespace glyphcore {
namespace {

constexpr int kScanReach = 32;        // pixels examined per scan
constexpr int kSecondLayer = 256;     // byte offset of the second-edge layer
constexpr int kDensityOffset = 512;   // byte offset of the block densities
constexpr int kProjectionShift = 15;  // matrix coefficients are Q15
constexpr int kProjectionBias = 128;

// Neighbour order: NW, N, NE, W, E, SW, S, SE (bit k of a neighbour pattern).
enum { NW, N, NE, W, E, SW, S, SE };
// Each plane's three neighbours, in plane order: north, west, north-west,
// north-east, south, east, south-east, south-west.
constexpr int kPlaneNeighbours[8][3] = {
    {NW, N, NE}, {NW, W, SW}, {W, NW, N}, {N, NE, E},
    {SW, S, SE}, {NE, E, SE}, {E, SE, S}, {S, SW, W},
};

// The eight plane responses of every neighbour pattern.
struct KirschTable {
    uint8_t response[256][8];
};
constexpr KirschTable MakeKirschTable() {
    KirschTable t{};
    for (int pattern = 0; pattern < 256; ++pattern) {
        int total = 0;
        for (int k = 0; k < 8; ++k) total += (pattern >> k) & 1;
        for (int p = 0; p < 8; ++p) {
            int in = 0;
            for (int n = 0; n < 3; ++n) in += (pattern >> kPlaneNeighbours[p][n]) & 1;
            const int r = 5 * in - 3 * (total - in);
            t.response[pattern][p] = static_cast<uint8_t>(r < 0 ? -r : r);
        }
    }
    return t;
}
constexpr KirschTable kKirsch = MakeKirschTable();

// The grid as bit masks: rows[y + 1] bit x and columns[x] bit y are pixel
// (x, y); rows[0] and rows[65] are blank, as is everything outside the grid.
struct GridBits {
    uint64_t rows[kGridSide + 2];
    uint64_t columns[kGridSide];
};

uint64_t RowMask(const uint8_t* row) {
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int b = 0; b < 4; ++b) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * b));
        const unsigned blank = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        mask |= static_cast<uint64_t>(~blank & 0xFFFFu) << (16 * b);
    }
#else
    for (int x = 0; x < kGridSide; ++x) mask |= static_cast<uint64_t>(row[x] != 0) << x;
#endif
    return mask;
}

// 64 x 64 bit transpose by swapping ever smaller off-diagonal blocks.
void Transpose(uint64_t a[kGridSide]) {
    uint64_t m = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
        for (int k = 0; k < kGridSide; k = ((k | j) + 1) & ~j) {
            const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}

void ToBits(const uint8_t* grid, GridBits* bits) {
    bits->rows[0] = bits->rows[kGridSide + 1] = 0;
    for (int y = 0; y < kGridSide; ++y) {
        bits->rows[y + 1] = RowMask(grid + y * kGridSide);
        bits->columns[y] = bits->rows[y + 1];
    }
    Transpose(bits->columns);
}

// Neighbour pattern of pixel (x, y).
inline int Neighbours(const GridBits& g, int x, int y) {
    const uint64_t up = g.rows[y], mid = g.rows[y + 1], down = g.rows[y + 2];
    auto west = [x](uint64_t r) { return static_cast<int>(((r << 1) >> x) & 1); };
    auto here = [x](uint64_t r) { return static_cast<int>((r >> x) & 1); };
    auto east = [x](uint64_t r) { return static_cast<int>(((r >> x) >> 1) & 1); };
    return west(up) << NW | here(up) << N | east(up) << NE | west(mid) << W | east(mid) << E |
           west(down) << SW | here(down) << S | east(down) << SE;
}

inline void AddResponses(const GridBits& g, int x, int y, uint8_t* layer, int slot) {
    const uint8_t* r = kKirsch.response[Neighbours(g, x, y)];
    for (int p = 0; p < 8; ++p) layer[32 * p + slot] += r[p];
}

constexpr uint64_t kNearHalf = (1ull << kScanReach) - 1;  // scan positions from the low end
constexpr uint64_t kFarHalf = ~0ull
                              << (kGridSide - kScanReach);  // scan positions from the high end

// A scan from the low end of `line`: the first ink position below 32, then
// the first later one whose predecessor is blank. Positions are returned
// through first/second, -1 for none.
inline void LowEdges(uint64_t line, int* first, int* second) {
    const uint64_t near = line & kNearHalf;
    *first = *second = -1;
    if (!near) return;
    *first = __builtin_ctzll(near);
    const uint64_t starts = near & ~(line << 1) & ~((2ull << *first) - 1);
    if (starts) *second = __builtin_ctzll(starts);
}

// The same from the high end (position 63 first); positions are bit indices.
inline void HighEdges(uint64_t line, int* first, int* second) {
    const uint64_t far = line & kFarHalf;
    *first = *second = -1;
    if (!far) return;
    *first = 63 - __builtin_clzll(far);
    const uint64_t below = (1ull << *first) - 1;  // positions after the first, in scan order
    const uint64_t starts = far & ~(line >> 1) & below;
    if (starts) *second = 63 - __builtin_clzll(starts);
}

}  // namespace

// Each scan of the method reads at most 32 pixels of one row or column; the
// bit masks answer "first ink" and "first ink after a blank" with one bit
// search each, and a table gives the Kirsch responses of a neighbour pattern.
int ContourFeatures(uint8_t features[kFeatureBytes], const uint8_t grid[kGridBytes]) {
    if (!features || !grid) return kErrInvalidArgument;
    GridBits g;
    ToBits(grid, &g);
    uint8_t* second = features + kSecondLayer;
    for (int i = 0; i < kGridSide; ++i) {
        const int band = i / 8;
        int a, b;
        // Scan 0: row i from the left; scan 2: from the right.
        LowEdges(g.rows[i + 1], &a, &b);
        if (a >= 0) AddResponses(g, a, i, features, band);
        if (b >= 0) AddResponses(g, b, i, second, band);
        HighEdges(g.rows[i + 1], &a, &b);
        if (a >= 0) AddResponses(g, a, i, features, 16 + band);
        if (b >= 0) AddResponses(g, b, i, second, 16 + band);
        // Scan 1: column i from the top; scan 3: from the bottom.
        LowEdges(g.columns[i], &a, &b);
        if (a >= 0) AddResponses(g, i, a, features, 8 + band);
        if (b >= 0) AddResponses(g, i, b, second, 8 + band);
        HighEdges(g.columns[i], &a, &b);
        if (a >= 0) AddResponses(g, i, a, features, 24 + band);
        if (b >= 0) AddResponses(g, i, b, second, 24 + band);
    }
    return 0;
}

// Four grid rows are added bytewise (wrapping, as the byte sums do), then
// each group of four columns is summed within its 32-bit lane.
void BlockDensity(const uint8_t grid[kGridBytes], uint8_t blocks[256]) {
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xFF);
    for (int by = 0; by < kGridSide / 4; ++by) {
        const uint8_t* rows = grid + 4 * by * kGridSide;
        __m128i sums[4];
        for (int q = 0; q < 4; ++q) {
            __m128i acc = _mm_setzero_si128();
            for (int r = 0; r < 4; ++r) {
                acc = _mm_add_epi8(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                            rows + r * kGridSide + 16 * q)));
            }
            acc = _mm_add_epi32(_mm_add_epi32(acc, _mm_srli_epi32(acc, 8)),
                                _mm_add_epi32(_mm_srli_epi32(acc, 16), _mm_srli_epi32(acc, 24)));
            sums[q] = _mm_and_si128(acc, low);
        }
        const __m128i packed =
            _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]), _mm_packs_epi32(sums[2], sums[3]));
        uint8_t* out = blocks + 16 * by;
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(old, packed));
    }
#else
    for (int y = 0; y < kGridSide; ++y) {
        for (int x = 0; x < kGridSide; ++x) {
            blocks[16 * (y / 4) + x / 4] += grid[y * kGridSide + x];
        }
    }
#endif
}

// The model generator bounds every row so that the sum fits 32 bits for any
// feature vector the two feature steps can produce. The vector path widens
// the features to 16 bits once and runs four rows at a time through
// multiply-add; 32-bit sums wrap alike in any order, so it gives the same
// bytes as the plain loop.
void ProjectFeatures(const int16_t* matrix, const uint8_t features[kFeatureBytes],
                     uint8_t out[kVectorBytes]) {
    int32_t sums[kVectorBytes];
#if defined(__SSE2__)
    alignas(16) int16_t wide[kFeatureBytes];
    const __m128i zero = _mm_setzero_si128();
    for (int j = 0; j < kFeatureBytes; j += 16) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(features + j));
        _mm_store_si128(reinterpret_cast<__m128i*>(wide + j), _mm_unpacklo_epi8(f, zero));
        _mm_store_si128(reinterpret_cast<__m128i*>(wide + j + 8), _mm_unpackhi_epi8(f, zero));
    }
    for (int i = 0; i < kVectorBytes; i += 4) {
        const int16_t* r0 = matrix + static_cast<size_t>(i) * kFeatureBytes;
        const int16_t* r1 = r0 + kFeatureBytes;
        const int16_t* r2 = r1 + kFeatureBytes;
        const int16_t* r3 = r2 + kFeatureBytes;
        __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
        for (int j = 0; j < kFeatureBytes; j += 8) {
            const __m128i f = _mm_load_si128(reinterpret_cast<const __m128i*>(wide + j));
            a0 = _mm_add_epi32(
                a0, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + j)), f));
            a1 = _mm_add_epi32(
                a1, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + j)), f));
            a2 = _mm_add_epi32(
                a2, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + j)), f));
            a3 = _mm_add_epi32(
                a3, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + j)), f));
        }
        const __m128i t0 = _mm_add_epi32(_mm_unpacklo_epi32(a0, a1), _mm_unpackhi_epi32(a0, a1));
        const __m128i t1 = _mm_add_epi32(_mm_unpacklo_epi32(a2, a3), _mm_unpackhi_epi32(a2, a3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i),
                         _mm_add_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1)));
    }
#else
    for (int i = 0; i < kVectorBytes; ++i) {
        const int16_t* row = matrix + static_cast<size_t>(i) * kFeatureBytes;
        uint32_t sum = 0;
        for (int j = 0; j < kFeatureBytes; ++j)
            sum += static_cast<uint32_t>(row[j] * static_cast<int32_t>(features[j]));
        sums[i] = static_cast<int32_t>(sum);
    }
#endif
    for (int i = 0; i < kVectorBytes; ++i) {
        const int32_t v = (sums[i] >> kProjectionShift) + kProjectionBias;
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
