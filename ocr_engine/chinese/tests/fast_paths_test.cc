// The vectorised and bit-mask paths against plain per-pixel, per-term
// versions of the same methods, on random glyphs, grids and queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "glyphcore_chinese/classify.h"
#include "glyphcore_chinese/distance.h"
#include "glyphcore_chinese/features.h"
#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/records.h"

namespace glyphcore {
namespace {

// A 64-bit linear congruential generator; each test seeds its own, so a failing trial repeats
// exactly on the next run.
struct Rng {
    uint64_t s;
    uint32_t Next() {
        // Only the top 31 bits of the new state are returned (s >> 33), so Next is always below
        // 2^31.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s >> 33);
    }
    int Range(int lo, int hi) {
        // Both ends are included: Range(1, 12) takes Next() % 12, which is 0..11, and adds 1.
        return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1));
    }
};

// A glyph of random strokes and blobs; a few pixels hold values other than 1.
std::vector<uint8_t> RandomGlyph(Rng& rng, int w, int h) {
    // Row-major pixels with stride w, all blank at first.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h, 0);
    const int strokes = rng.Range(1, 12);
    for (int s = 0; s < strokes; ++s) {
        const int x0 = rng.Range(0, w - 1), y0 = rng.Range(0, h - 1);
        // A stroke runs across (along x) or down (along y), 1 to 4 pixels thick and up to the full
        // width or height long.
        const bool across = rng.Next() % 2;
        const int len = rng.Range(1, across ? w : h), thick = rng.Range(1, 4);
        for (int i = 0; i < len; ++i)
            for (int t = 0; t < thick; ++t) {
                const int x = across ? x0 + i : x0 + t, y = across ? y0 + t : y0 + i;
                // x0 and y0 are never negative, so only the right and bottom edges need clipping.
                // With w = 10, x0 = 8 and len = 5, only x = 8 and 9 are written.
                if (x < w && y < h) px[static_cast<size_t>(y) * w + x] = 1;
            }
    }
    // Up to three pixels get values 2..255, so the paths must treat any non-zero byte as ink.
    // These may also land on blank pixels as isolated specks.
    for (int n = rng.Range(0, 3); n > 0; --n)
        px[rng.Next() % px.size()] = static_cast<uint8_t>(rng.Range(2, 255));
    return px;
}

// Per-pixel fill of the non-linear path and nearest-neighbour linear path.
void ReferenceNormalizeToGrid(uint8_t grid[kGridBytes], const uint8_t* glyph, int stride,
                              const InkBox& box) {
    const int w = box.width, h = box.height;
    const Placement place = GridPlacement(w, h);
    const uint8_t* origin = glyph + box.top * stride + box.left;
    auto ink = [&](int x, int y) { return origin[y * stride + x] != 0; };
    GlyphMomentSet m{};
    const int code = GlyphMoments(glyph, stride, box, &m);
    std::fill(grid, grid + kGridBytes, 0);
    // Falls back to the linear fill when the moments fail, when one side is more than four times
    // the other, or when both sides are under 4. For example, w = 3 and h = 13 gives 4 * 3 = 12 <
    // 13.
    if (code != 0 || 4 * w < h || 4 * h < w || (w < 4 && h < 4)) {
        // Each grid cell (k, r) samples source pixel (k * w / place.width, r * h / place.height).
        // With w = 10 and place.width = 40, cell 39 reads column 9.
        for (int r = 0; r < place.height; ++r)
            for (int k = 0; k < place.width; ++k)
                grid[(place.yOffset + r) * 64 + place.xOffset + k] =
                    ink(k * w / place.width, r * h / place.height);
        return;
    }
    QuadraticPair px, py;
    ASSERT_EQ(QuadraticCoefficients(m.x, &px), 0);
    ASSERT_EQ(QuadraticCoefficients(m.y, &py), 0);
    const int kx = BalanceCorrection(px, m.left, m.right),
              ky = BalanceCorrection(py, m.upper, m.lower);
    // rowEnd[i] and colEnd[j] are the last grid row and column that source row i and column j
    // reach. The coordinate is scaled to 1024ths (with integer 1024 / h) and clamped inside the
    // placement.
    std::vector<int> rowEnd(h), colEnd(w);
    for (int i = 0; i < h; ++i)
        rowEnd[i] = std::min(MapCoordinate(i * (1024 / h), py, place.height, ky), place.height - 1);
    for (int j = 0; j < w; ++j)
        colEnd[j] = std::min(MapCoordinate(j * (1024 / w), px, place.width, kx), place.width - 1);
    for (int i = 0; i < h; ++i) {
        // A source row covers grid rows from just after the previous row's end up to its own end.
        // If the mapping does not advance, the range is empty and the row paints nothing.
        const int rowStart = i == 0 ? 0 : rowEnd[i - 1] + 1;
        int colStart = 0;
        for (int j = 0; j < w; ++j) {
            if (ink(j, i))
                for (int r = rowStart; r <= rowEnd[i]; ++r)
                    for (int c = colStart; c <= colEnd[j]; ++c)
                        grid[(place.yOffset + r) * 64 + place.xOffset + c] = 1;
            // colStart advances even past blank pixels, so every source column keeps its own band
            // of grid columns.
            colStart = colEnd[j] + 1;
        }
    }
}

// Scans pixel by pixel; neighbours outside the grid read as blank.
void ReferenceContour(uint8_t features[kFeatureBytes], const uint8_t* grid) {
    // Each row names three neighbours, indexed in dx/dy order, for one of the eight directions.
    // The response is |5 * (those three) - 3 * (other five)|. All eight inked gives |15 - 15| = 0;
    // only those three inked gives 15.
    static const int planes[8][3] = {{0, 1, 2}, {0, 3, 5}, {3, 0, 1}, {1, 2, 4},
                                     {5, 6, 7}, {2, 4, 7}, {4, 7, 6}, {6, 5, 3}};
    static const int dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    auto at = [&](int x, int y) {
        return x >= 0 && x < 64 && y >= 0 && y < 64 && grid[y * 64 + x] != 0;
    };
    auto kirsch = [&](int x, int y, uint8_t* layer, int scan, int band) {
        int v[8], total = 0;
        for (int k = 0; k < 8; ++k) total += v[k] = at(x + dx[k], y + dy[k]);
        for (int p = 0; p < 8; ++p) {
            const int in = v[planes[p][0]] + v[planes[p][1]] + v[planes[p][2]];
            // Each layer holds 8 directions of 32 bytes, each split into 4 scans of 8 bands, where
            // a band is 8 rows or columns (i / 8). The sums are bytes and wrap past 255.
            layer[32 * p + 8 * scan + band] +=
                static_cast<uint8_t>(std::abs(5 * in - 3 * (total - in)));
        }
    };
    // i is the row for scans 0 and 2 (left to right, right to left) and the column for scans 1 and
    // 3 (top down, bottom up). Each scan looks only at its first 32 pixels, half the grid.
    for (int i = 0; i < 64; ++i) {
        for (int scan = 0; scan < 4; ++scan) {
            auto pos = [&](int k, int* x, int* y) {
                *x = scan == 0 ? k : scan == 2 ? 63 - k : i;
                *y = scan == 1 ? k : scan == 3 ? 63 - k : i;
            };
            int k = 0, x = 0, y = 0;
            for (; k < 32; ++k) {
                pos(k, &x, &y);
                if (at(x, y)) break;
            }
            // A half with no ink adds nothing to either layer.
            if (k == 32) continue;
            // The first inked pixel goes to the first 256 bytes. The next pixel that is ink right
            // after a blank one goes to the second 256 bytes.
            kirsch(x, y, features, scan, i / 8);
            for (++k; k < 32; ++k) {
                int px, py;
                pos(k - 1, &px, &py);
                pos(k, &x, &y);
                if (at(x, y) && !at(px, py)) {
                    kirsch(x, y, features + 256, scan, i / 8);
                    break;
                }
            }
        }
    }
}

TEST(FastPaths, NormalizeGlyphMatchesThePerPixelFill) {
    Rng rng{7};
    for (int trial = 0; trial < 400; ++trial) {
        const int w = rng.Range(2, 120), h = rng.Range(2, 120);
        const std::vector<uint8_t> glyph = RandomGlyph(rng, w, h);
        uint8_t grid[kGridBytes], expected[kGridBytes];
        const int ok = NormalizeGlyph(grid, glyph.data(), w, h);
        InkBox box{};
        // Random glyphs always have at least one stroke pixel, but if no ink box is found,
        // NormalizeGlyph must report 0 as well.
        if (FindInkBox(glyph.data(), w, h, &box) != 0) {
            EXPECT_EQ(ok, 0);
            continue;
        }
        // The box is rebuilt by brute force: top and bottom are the first and last inked rows, and
        // left and right are the extreme inked columns.
        int left = w, right = -1, top = -1, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (glyph[y * w + x]) {
                    if (top < 0) top = y;
                    bottom = y;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_EQ(box.left, left);
        ASSERT_EQ(box.right, right);
        ASSERT_EQ(box.top, top);
        ASSERT_EQ(box.bottom, bottom);
        ReferenceNormalizeToGrid(expected, glyph.data(), w, box);
        ASSERT_TRUE(std::equal(grid, grid + kGridBytes, expected))
            << "trial " << trial << " " << w << "x" << h;
    }
}

TEST(FastPaths, FeaturesMatchThePerPixelScans) {
    Rng rng{11};
    for (int trial = 0; trial < 300; ++trial) {
        uint8_t grid[kGridBytes] = {};
        // Odd trials check normalised glyphs. Even trials fill the whole grid, each cell inked
        // with chance density/10 and any value 1..255, so the edge handling and the non-zero test
        // are both exercised.
        if (trial % 2) {  // a normalised glyph
            const int w = rng.Range(8, 90), h = rng.Range(8, 90);
            const std::vector<uint8_t> glyph = RandomGlyph(rng, w, h);
            NormalizeGlyph(grid, glyph.data(), w, h);
        } else {  // any bytes, ink up to the grid's edges
            const int density = rng.Range(1, 8);
            for (uint8_t& g : grid)
                g = rng.Range(0, 9) < density ? static_cast<uint8_t>(rng.Range(1, 255)) : 0;
        }
        uint8_t got[kFeatureBytes] = {}, want[kFeatureBytes] = {};
        ASSERT_EQ(ContourFeatures(got, grid), 0);
        BlockDensity(grid, got + 512);
        ReferenceContour(want, grid);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) want[512 + 16 * (y / 4) + x / 4] += grid[y * 64 + x];
        ASSERT_TRUE(std::equal(got, got + kFeatureBytes, want)) << "trial " << trial;
    }
}

TEST(FastPaths, ProjectionMatchesThePlainSum) {
    Rng rng{13};
    std::vector<int16_t> matrix(64 * 768);
    for (int16_t& m : matrix)
        m = static_cast<int16_t>(rng.Range(-2700, 2700));  // row sums stay in 32 bits
    for (int trial = 0; trial < 50; ++trial) {
        uint8_t features[kFeatureBytes], out[kVectorBytes];
        // Even trials use small feature values, and odd trials use the full byte range so clamping
        // is reached.
        for (uint8_t& f : features) f = static_cast<uint8_t>(rng.Range(0, trial % 2 ? 255 : 16));
        ProjectFeatures(matrix.data(), features, out);
        for (int i = 0; i < 64; ++i) {
            int64_t sum = 0;
            for (int j = 0; j < 768; ++j) sum += matrix[i * 768 + j] * features[j];
            // The shift floors, negatives included; the result is offset by 128 and clamped to a
            // byte. A sum of 10 * 32768 gives 138.
            const int64_t v = (sum >> 15) + 128;
            ASSERT_EQ(out[i], std::clamp<int64_t>(v, 0, 255)) << "row " << i;
        }
    }
}

// Only kernels that DistanceKernelAvailable accepts are listed; the portable one is asked for
// first.
std::vector<DistanceKernel> Kernels() {
    std::vector<DistanceKernel> k;
    for (DistanceKernel d :
         {DistanceKernel::kPortable, DistanceKernel::kSse2, DistanceKernel::kAvx2})
        if (DistanceKernelAvailable(d)) k.push_back(d);
    return k;
}

TEST(FastPaths, DistanceKernelsGiveExactSquaredSums) {
    Rng rng{17};
    std::vector<uint8_t> vectors(kDistanceBatch * 64);
    uint8_t query[64];
    for (int trial = 0; trial < 20; ++trial) {
        // Trial 0 is the extreme case: every term is 255^2 = 65025, and the sum is 4,161,600 per
        // vector.
        for (uint8_t& v : vectors) v = trial == 0 ? 255 : static_cast<uint8_t>(rng.Next());
        for (uint8_t& q : query) q = trial == 0 ? 0 : static_cast<uint8_t>(rng.Next());
        // count may be 0 or a partial batch.
        const int count = trial == 0 ? kDistanceBatch : rng.Range(0, kDistanceBatch);
        for (DistanceKernel kernel : Kernels()) {
            // The -1 fill shows any write past count.
            std::vector<int32_t> out(kDistanceBatch, -1);
            SquaredDistances(kernel, vectors.data(), count, query, out.data());
            for (int i = 0; i < count; ++i) {
                // INT32_MAX as the bound means GlyphDistance sums all 64 terms.
                ASSERT_EQ(out[i], GlyphDistance(&vectors[i * 64], query, INT32_MAX))
                    << "kernel " << static_cast<int>(kernel) << " vector " << i;
            }
            // For a partial batch, the slot just past count must still be -1. For a full batch,
            // the check compares out[0] with itself.
            EXPECT_EQ(out[count < kDistanceBatch ? count : 0],
                      count < kDistanceBatch ? -1 : out[0]);
        }
    }
}

// Reference best-k list, as the search keeps it: a value enters only below the
// last entry and goes after every entry not greater, so of equal distances the
// one found first stays ahead.
template <int K>
struct RefList {
    int64_t d[K];
    int id[K];
    RefList() {
        // The distances start as distinct rising values far above any real one, so real entries
        // push them out in order.
        for (int i = 0; i < K; ++i) d[i] = 100000000 + i, id[i] = i;
    }
    void Insert(int64_t v, int value) {
        // A value equal to the last entry is dropped.
        if (v >= d[K - 1]) return;
        int pos = 0;
        while (pos < K && d[pos] <= v) ++pos;
        for (int i = K - 1; i > pos; --i) d[i] = d[i - 1], id[i] = id[i - 1];
        d[pos] = v, id[pos] = value;
    }
};

TEST(FastPaths, PrototypeSearchMatchesTermByTermAbandoning) {
    const ChineseModel& model = BuiltinChineseModel();
    Rng rng{19};
    for (int trial = 0; trial < 150; ++trial) {
        // Prototypes with growing noise, and a few vectors far from any.
        uint8_t query[64];
        const uint8_t* base =
            model.prototypes + static_cast<size_t>(rng.Range(0, kPrototypeCount - 1)) * 64;
        // Noise is 0 for the first four trials and grows by one every four trials up to 29. The
        // last 30 trials use 255.
        const int noise = trial < 120 ? trial / 4 : 255;
        for (int i = 0; i < 64; ++i)
            query[i] = static_cast<uint8_t>(std::clamp(base[i] + rng.Range(-noise, noise), 0, 255));
        RefList<24> centres;
        // The 24 nearest cluster centres, each distance bounded by the current 24th entry, which
        // tightens as the list fills.
        for (int c = 0; c < kClusterCount; ++c)
            centres.Insert(
                GlyphDistance(model.centres + c * 64, query, static_cast<int>(centres.d[23])), c);
        RefList<10> best;
        for (int k = 0; k < 24; ++k) {
            const int c = centres.id[k];
            // clusterEnds[c] is one past cluster c's last prototype, and cluster 0 starts at
            // prototype 0.
            for (int p = c == 0 ? 0 : model.clusterEnds[c - 1]; p < model.clusterEnds[c]; ++p)
                best.Insert(
                    GlyphDistance(model.prototypes + p * 64, query, static_cast<int>(best.d[9])),
                    model.classMap[p]);
        }
        for (DistanceKernel kernel : Kernels()) {
            int64_t raw[10];
            int classes[10];
            // Every available kernel must give the same ten distances and classes, including the
            // order of ties.
            NearestPrototypes(model, query, kernel, raw, classes);
            for (int k = 0; k < 10; ++k) {
                ASSERT_EQ(raw[k], best.d[k]) << "trial " << trial << " entry " << k;
                ASSERT_EQ(classes[k], best.id[k]) << "trial " << trial << " entry " << k;
            }
        }
    }
}

}  // namespace
}  // namespace glyphcore
