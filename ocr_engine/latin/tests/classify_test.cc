// Features, projection, search and cache of the Latin glyph classifier.
#include "glyphcore_latin/glyphs/classify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "db_blob.h"
#include "glyphcore_latin/glyphs/look_alike.h"
#include "kvtest/bitmap.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace classify_test {

using namespace glyphcore;
using latin_test::StateOwner;

namespace {

// A packed solid rectangle of w x h.
std::vector<uint8_t> Bar(int w, int h) {
    kvtest::Bitmap bar(w, h);
    bar.fill({0, 0, w - 1, h - 1});
    return bar.data();
}

// A test database: classes with the given codes and prototypes, one cluster
// per entry of `ends`, and a narrow list.
struct TestDb : latin_test::DbBlobWriter {
    TestDb(const char* name, const std::vector<std::vector<uint8_t>>& protos,
           const std::vector<uint8_t>& codes, const std::vector<std::vector<uint8_t>>& centres,
           const std::vector<int32_t>& ends, const std::vector<int16_t>& narrow,
           uint8_t props = 0) {
        Name(name);
        Int(static_cast<int32_t>(protos.size()));
        for (const auto& p : protos) bytes.insert(bytes.end(), p.begin(), p.end());
        bytes.insert(bytes.end(), codes.begin(), codes.end());
        Pad();
        for (size_t i = 0; i < protos.size(); ++i) {
            const uint8_t entry[4] = {0, 0, props, 0};
            bytes.insert(bytes.end(), entry, entry + 4);
        }
        Int(static_cast<int32_t>(centres.size()));
        for (const auto& c : centres) bytes.insert(bytes.end(), c.begin(), c.end());
        for (int32_t e : ends) Int(e);
        Narrow(narrow);
    }
};

std::vector<uint8_t> Vec(uint8_t fill) { return std::vector<uint8_t>(64, fill); }

// The lists one classification fills.
struct Classification {
    uint16_t codes[kGlyphReadings], dist[kGlyphReadings], flags[kGlyphReadings];
    uint8_t projected[kLatinVectorBytes];
    // Classifies a solid w x h bar (a fresh one: the call may change it).
    int OfBar(LatinState* s, int w, int h) {
        std::vector<uint8_t> bits = Bar(w, h);
        return ClassifyGlyphBitmap(s, bits.data(), w, h, codes, dist, flags, projected);
    }
};

// The projection of a solid 12 x 30 bar, which tests classify, and vectors
// whose first `bytes` bytes lie `delta` from it: at squared distance
// bytes x delta x delta.
struct BarProbe {
    std::vector<uint8_t> projected = std::vector<uint8_t>(kLatinVectorBytes);
    explicit BarProbe(LatinState* s) {
        std::vector<uint8_t> bits = Bar(12, 30);
        int inkW = 0, inkH = 0;
        ExtractLatinFeatures(s, bits.data(), 12, 30, projected.data(), &inkW, &inkH);
    }
    std::vector<uint8_t> Shifted(int bytes, int delta) const {
        std::vector<uint8_t> v = projected;
        for (int i = 0; i < bytes; ++i)
            v[i] = static_cast<uint8_t>(v[i] < 128 ? v[i] + delta : v[i] - delta);
        return v;
    }
};

}  // namespace

TEST(LatinFeatures, DirectionTableSpotValues) {
    EXPECT_EQ(kContourDirections[0x09], 0x3);
    EXPECT_EQ(kContourDirections[0x11], 0x1);
    EXPECT_EQ(kContourDirections[0x24], 0xC);
    EXPECT_EQ(kContourDirections[0x4A], 0xE);
    EXPECT_EQ(kContourDirections[0x92], 0xB);
    EXPECT_EQ(kContourDirections[0xE9], 0x2);
    EXPECT_EQ(kContourDirections[0xFF], 0x0);
}

TEST(LatinFeatures, NormalisedMapKeepsItsBorderBlank) {
    // A solid glyph fills the map except the outer rows and columns; ink on
    // the map's edge columns is moved in by one.
    std::vector<uint8_t> bits = Bar(20, 30);
    uint8_t map[kLatinMapBytes];
    int iw = 0, ih = 0;
    EXPECT_EQ(NormalizeLatinGlyph(bits.data(), 20, 30, map, &iw, &ih), 0);
    EXPECT_EQ(iw, 20);
    EXPECT_EQ(ih, 30);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(map[i], 0);
        EXPECT_EQ(map[63 * 64 + i], 0);
        EXPECT_EQ(map[i * 64], 0);
        EXPECT_EQ(map[i * 64 + 63], 0);
    }
    EXPECT_EQ(map[1 * 64 + 1], 1);
    EXPECT_EQ(map[62 * 64 + 62], 1);
}

TEST(LatinFeatures, LargeGlyphsSampleByBlockMajority) {
    // 60 rows: 2 x 2 blocks. A checkerboard has exactly half of each block
    // inked, which is not more than half: the map stays empty, whereas pixel
    // sampling would fill half of it.
    const int w = 40, h = 60, stride = 5;
    std::vector<uint8_t> bits(stride * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x + y) % 2 == 0) bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    uint8_t map[kLatinMapBytes];
    int iw = 0, ih = 0;
    NormalizeLatinGlyph(bits.data(), w, h, map, &iw, &ih);
    int ink = 0;
    for (uint8_t v : map) ink += v;
    EXPECT_EQ(ink, 0);
    // A thin glyph (IW < IH / 3) is sampled pixel by pixel even when tall.
    std::vector<uint8_t> thin(2 * 60, 0);
    for (int y = 0; y < 60; ++y) thin[y * 2] = 0xFF;
    NormalizeLatinGlyph(thin.data(), 16, 60, map, &iw, &ih);
    EXPECT_EQ(map[10 * 64 + 10], 1);
}

TEST(LatinFeatures, DirectionCountsSaturateInsteadOfWrapping) {
    // Horizontal lines on every other row: each zone sees 128 contour pixels
    // with the horizontal direction, 512 in all.
    uint8_t map[kLatinMapBytes] = {};
    for (int y = 2; y < 62; y += 2)
        for (int x = 1; x < 63; ++x) map[y * 64 + x] = 1;
    uint8_t contour[kLatinMapBytes];
    uint8_t out[kDirectionFeatures] = {};
    ContourDirectionCountsInto(map, contour, out);
    EXPECT_EQ(out[0 * 49 + 7 * 3 + 3], 255);
    EXPECT_EQ(out[2 * 49 + 7 * 3 + 3], 0);  // no vertical strokes
    uint8_t blocks[kBlockCountFeatures] = {};
    BlockInkCounts(map, blocks);
    EXPECT_EQ(blocks[8 * 3 + 3], 32);
}

TEST(LatinFeatures, ProjectionShiftsCentresAndClamps) {
    std::vector<int16_t> m(64 * 260, 0);
    for (int j = 0; j < 260; ++j) {
        m[0 * 260 + j] = 512;
        m[1 * 260 + j] = -512;
    }
    m[2 * 260] = 32767;
    m[3 * 260] = -32767;
    uint8_t raw[kLatinRawFeatures];
    std::memset(raw, 255, sizeof(raw));
    raw[0] = 5;
    uint8_t out[64];
    ProjectWith(m.data(), out, raw);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 128);  // 163835 >> 17 = 1
    EXPECT_EQ(out[3], 125);  // arithmetic shift of -163835 gives -2
    EXPECT_EQ(out[4], 127);
    uint8_t a[64], b[64];
    std::memset(a, 0, 64);
    std::memset(b, 255, 64);
    EXPECT_EQ(FeatureDistance(a, b), 64 * 255 * 255);
    b[0] = 0;
    EXPECT_EQ(FeatureDistance(b, b), 0);
}

namespace {

// Byte i of the projection of `raw` by the matrix `m`, summed term by term;
// the sum wraps at 32 bits as it does in every path.
int PlainProjectedByte(const int16_t* m, const uint8_t* raw, int i) {
    int64_t sum = 0;
    for (int j = 0; j < kLatinRawFeatures; ++j)
        sum += int64_t{m[static_cast<size_t>(i) * kLatinRawFeatures + j]} * raw[j];
    const auto wrapped = static_cast<int32_t>(static_cast<uint32_t>(sum));
    return std::clamp((wrapped >> 17) + 127, 0, 255);
}

}  // namespace

// Every projected byte against the sum written out, for a matrix of mixed
// signs and counts up to 255: the vector code must not drop the counts past
// its last full lane group nor change the rounding of negative sums.
TEST(LatinFeatures, ProjectionEqualsThePlainSum) {
    std::vector<int16_t> m(static_cast<size_t>(kLatinVectorBytes) * kLatinRawFeatures);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int16_t& w : m) w = static_cast<int16_t>(static_cast<int>(next() % 4001) - 2000);
    uint8_t raw[kLatinRawFeatures];
    for (uint8_t& r : raw) r = static_cast<uint8_t>(next() % 256);
    raw[kLatinRawFeatures - 1] = 255;  // the last count alone moves some bytes
    for (int j = 0; j < kLatinRawFeatures; ++j)
        m[static_cast<size_t>(5) * kLatinRawFeatures + j] = 0;
    m[static_cast<size_t>(6) * kLatinRawFeatures - 1] = 32767;
    uint8_t out[kLatinVectorBytes];
    ProjectWith(m.data(), out, raw);
    for (int i = 0; i < kLatinVectorBytes; ++i)
        EXPECT_EQ(out[i], PlainProjectedByte(m.data(), raw, i)) << "byte " << i;
    EXPECT_EQ(out[5], (32767 * 255 >> 17) + 127);
}

// The built-in projection, which skips counts that are zero in pairs, against
// the sum written out: counts all zero, a lone count in either half of a
// pair, the last pair alone, every count at 255, and a glyph-like mix.
TEST(LatinFeatures, BuiltInProjectionEqualsThePlainSum) {
    const int16_t* m = LatinProjection();
    std::vector<std::vector<uint8_t>> cases;
    cases.emplace_back(kLatinRawFeatures, 0);
    for (int j : {0, 1, 64, 131, kLatinRawFeatures - 2, kLatinRawFeatures - 1}) {
        cases.emplace_back(kLatinRawFeatures, 0);
        cases.back()[static_cast<size_t>(j)] = 200;
    }
    cases.emplace_back(kLatinRawFeatures, 255);
    std::mt19937 rng(5);
    cases.emplace_back(kLatinRawFeatures, 0);
    for (uint8_t& r : cases.back())
        if (rng() % 3 == 0) r = static_cast<uint8_t>(rng() % 256);
    for (const auto& raw : cases) {
        uint8_t out[kLatinVectorBytes];
        ProjectLatinFeatures(out, raw.data());
        for (int i = 0; i < kLatinVectorBytes; ++i)
            EXPECT_EQ(out[i], PlainProjectedByte(m, raw.data(), i)) << "byte " << i;
    }
}

namespace {

// The features read plainly from the method, pixel by pixel, as a yardstick
// for the bit-parallel code: normalisation, block counts, contour directions.
struct PlainFeatures {
    uint8_t map[kLatinMapBytes] = {}, contour[kLatinMapBytes] = {};
    uint8_t raw[kLatinRawFeatures] = {};
    int inkWidth = 0, inkHeight = 0;
};

PlainFeatures ReadPlainly(const std::vector<uint8_t>& bits, int w, int h) {
    const int stride = (w + 7) / 8;
    auto px = [&](int y, int x) { return (bits[y * stride + x / 8] >> (7 - x % 8)) & 1; };
    auto rowInk = [&](int y) {
        for (int x = 0; x < w; ++x)
            if (px(y, x)) return true;
        return false;
    };
    int top = 0, bottom = h - 1, left = 0, right = w - 1;
    for (int y = 0; y < h; ++y)
        if (rowInk(y)) {
            top = y;
            break;
        }
    for (int y = h - 1; y > h / 2; --y)
        if (rowInk(y)) {
            bottom = y;
            break;
        }
    auto colInk = [&](int x) {
        for (int y = top; y <= bottom; ++y)
            if (px(y, x)) return true;
        return false;
    };
    for (int x = 0; x < w; ++x)
        if (colInk(x)) {
            left = x;
            break;
        }
    for (int x = w - 1; x >= 1; --x)
        if (colInk(x)) {
            right = x;
            break;
        }
    PlainFeatures f;
    f.inkWidth = right - left + 1;
    f.inkHeight = bottom - top + 1;
    int s = (f.inkHeight + 15) / 30;
    if (f.inkWidth < f.inkHeight / 3) s = 1;
    for (int r = 0; r < 62; ++r) {
        uint8_t* out = f.map + (r + 1) * 64;
        for (int k = 0; k < 64; ++k) {
            const int y = top + r * f.inkHeight / 62, x = left + k * f.inkWidth / 64;
            if (s <= 1) {
                out[k] = static_cast<uint8_t>(px(y, x));
            } else {
                int ink = 0;
                for (int yy = s * (y / s); yy < s * (y / s) + s && yy < h; ++yy)
                    for (int xx = s * (x / s); xx < s * (x / s) + s && xx < w; ++xx)
                        ink += px(yy, xx);
                out[k] = ink > s * s / 2;
            }
        }
        if (out[0]) out[1] = 1;
        if (out[63]) out[62] = 1;
        out[0] = out[63] = 0;
    }
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) f.raw[8 * (y / 8) + x / 8] += f.map[y * 64 + x];
    auto at = [](const uint8_t* m, int y, int x) {
        return y >= 0 && y < 64 && x >= 0 && x < 64 ? m[y * 64 + x] : 0;
    };
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (!at(f.map, y, x)) continue;
            const int four = at(f.map, y - 1, x) + at(f.map, y + 1, x) + at(f.map, y, x - 1) +
                             at(f.map, y, x + 1);
            int eight = four;
            for (int dy : {-1, 1})
                for (int dx : {-1, 1}) eight += at(f.map, y + dy, x + dx);
            f.contour[y * 64 + x] = four < 4 && eight > 0;
        }
    const int order[8][2] = {{-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};
    for (int y = 1; y <= 62; ++y)
        for (int x = 1; x <= 62; ++x) {
            if (!f.contour[y * 64 + x]) continue;
            int pattern = 0;
            for (int b = 0; b < 8; ++b)
                pattern |= at(f.contour, y + order[b][0], x + order[b][1]) << (7 - b);
            for (int d = 0; d < 4; ++d) {
                if (!(kContourDirections[pattern] & (1 << d))) continue;
                for (int zx : {x / 8 - 1, x / 8})
                    for (int zy : {y / 8 - 1, y / 8}) {
                        if (zx < 0 || zx > 6 || zy < 0 || zy > 6) continue;
                        uint8_t& v = f.raw[64 + 49 * d + 7 * zx + zy];
                        v = static_cast<uint8_t>(std::min(255, v + 4));
                    }
            }
        }
    return f;
}

}  // namespace

TEST(LatinFeatures, BitParallelFeaturesAgreeWithAPlainReading) {
    // Random blotches over glyph sizes that take every path: pixel sampling,
    // 2 x 2 and 3 x 3 block majorities, rows wider than the stack buffers.
    std::mt19937 rng(11);
    const std::pair<int, int> sizes[] = {{9, 14},  {23, 31},  {40, 60}, {70, 80},
                                         {12, 70}, {600, 40}, {64, 64}, {3, 1}};
    for (auto [w, h] : sizes) {
        for (int round = 0; round < 4; ++round) {
            const int stride = (w + 7) / 8;
            std::vector<uint8_t> bits(static_cast<size_t>(stride) * h, 0);
            for (int blot = 0; blot < 6; ++blot) {
                const int x0 = static_cast<int>(rng() % w), y0 = static_cast<int>(rng() % h);
                const int rx = 1 + static_cast<int>(rng() % (w / 3 + 1)),
                          ry = 1 + static_cast<int>(rng() % (h / 3 + 1));
                for (int y = std::max(0, y0 - ry); y < std::min(h, y0 + ry); ++y)
                    for (int x = std::max(0, x0 - rx); x < std::min(w, x0 + rx); ++x)
                        if (rng() % 5 != 0) bits[y * stride + x / 8] |= 0x80 >> (x % 8);
            }
            const PlainFeatures want = ReadPlainly(bits, w, h);
            uint8_t map[kLatinMapBytes], contour[kLatinMapBytes], raw[kLatinRawFeatures];
            int iw = 0, ih = 0;
            // No trim here: the trim edits the bitmap the plain reading reads.
            NormalizeLatinGlyph(bits.data(), w, h, map, &iw, &ih);
            std::memset(raw, 0, sizeof raw);
            BlockInkCounts(map, raw);
            ContourDirectionCountsInto(map, contour, raw + kBlockCountFeatures);
            EXPECT_EQ(iw, want.inkWidth);
            EXPECT_EQ(ih, want.inkHeight);
            EXPECT_EQ(std::memcmp(map, want.map, sizeof map), 0) << w << "x" << h;
            EXPECT_EQ(std::memcmp(contour, want.contour, sizeof contour), 0) << w << "x" << h;
            EXPECT_EQ(std::memcmp(raw, want.raw, sizeof raw), 0) << w << "x" << h;
            // The one-call path (with the trim, a no-op on these shapes or
            // not) gives what its parts give.
            std::vector<uint8_t> again = bits;
            uint8_t map2[kLatinMapBytes], contour2[kLatinMapBytes], raw2[kLatinRawFeatures];
            TrimEdgeColumns(bits.data(), h, w);
            NormalizeLatinGlyph(bits.data(), w, h, map, &iw, &ih);
            std::memset(raw, 0, sizeof raw);
            BlockInkCounts(map, raw);
            ContourDirectionCountsInto(map, contour, raw + kBlockCountFeatures);
            RawLatinFeatures(again.data(), w, h, map2, contour2, raw2, &iw, &ih);
            EXPECT_EQ(std::memcmp(raw, raw2, sizeof raw), 0) << w << "x" << h;
            EXPECT_EQ(std::memcmp(map, map2, sizeof map), 0) << w << "x" << h;
        }
    }
}

TEST(LatinFeatures, DistanceIsTheSumOfSquaredDifferences) {
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        uint8_t a[64], b[64];
        int32_t want = 0;
        for (int i = 0; i < 64; ++i) {
            // Extremes often, so the saturating differences meet 0 and 255.
            a[i] = static_cast<uint8_t>(rng() % 3 == 0 ? 255 * (rng() % 2) : rng() % 256);
            b[i] = static_cast<uint8_t>(rng() % 3 == 0 ? 255 * (rng() % 2) : rng() % 256);
            want += (a[i] - b[i]) * (a[i] - b[i]);
        }
        EXPECT_EQ(FeatureDistance(a, b), want);
    }
}

namespace {}  // namespace

TEST(LatinFeatures, EdgeColumnTrimClearsStraySpecksOfThinGlyphs) {
    // 5 x 30 stem in columns 1-3 with three separate specks in column 0.
    const int w = 5, h = 30;
    std::vector<uint8_t> bits(h, 0);
    for (int y = 0; y < h; ++y) bits[y] = 0x70;
    for (int y : {3, 10, 20}) bits[y] |= 0x80;
    TrimEdgeColumns(bits.data(), h, w);
    for (int y = 0; y < h; ++y) EXPECT_EQ(bits[y], 0x70) << y;
    // A wide glyph is left alone.
    std::vector<uint8_t> wide = Bar(20, 30);
    const std::vector<uint8_t> before = wide;
    TrimEdgeColumns(wide.data(), 30, 20);
    EXPECT_EQ(wide, before);
}

TEST(LatinSearch, SelectionAndSortOrderTheEntries) {
    StateOwner g;
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i)
        g.s->engine.matchList[i] = MatchEntry{static_cast<int32_t>(rng() % 40), i, 0};
    std::vector<int32_t> all;
    for (int i = 0; i < 60; ++i) all.push_back(g.s->engine.matchList[i].distance);
    std::sort(all.begin(), all.end());
    SelectNearestEntries(g.s, 60, 10);
    std::vector<int32_t> first;
    for (int i = 0; i < 10; ++i) first.push_back(g.s->engine.matchList[i].distance);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, std::vector<int32_t>(all.begin(), all.begin() + 10));
    SortEntriesByDistance(&g.s->engine.matchList[0], &g.s->engine.matchList[59]);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(g.s->engine.matchList[i].distance, all[i]);
}

TEST(LatinSearch, KeptNearestAreWhatSelectionAndSortLeave) {
    // Distances from a few values (the kept ones tied with many left out), a
    // narrow range (many ties, where the quickselect's moves decide the order)
    // and a wide one (ties rare), either from zero or either side of it.
    StateOwner g;
    std::mt19937 rng(3);
    constexpr uint32_t kRanges[] = {4, 50, 1000000};
    for (int round = 0; round < 600; ++round) {
        const int n = 1 + static_cast<int>(rng() % kMatchListRoom);
        const int k = round % 2 ? kGlyphReadings : kMaxKeptNearest;
        const uint32_t range = kRanges[round % 3];
        const int32_t from = round % 8 < 4 ? 0 : -static_cast<int32_t>(range / 2);
        std::vector<MatchEntry> entries(n);
        for (int i = 0; i < n; ++i)
            entries[i] = MatchEntry{from + static_cast<int32_t>(rng() % range), i, i % 3 - 1};
        const int kept = std::min(n, k);
        std::copy(entries.begin(), entries.end(), g.s->engine.matchList);
        if (n > k) SelectNearestEntries(g.s, n, k);
        SortEntriesByDistance(&g.s->engine.matchList[0], &g.s->engine.matchList[kept - 1]);
        const std::vector<MatchEntry> want(g.s->engine.matchList, g.s->engine.matchList + kept);
        std::copy(entries.begin(), entries.end(), g.s->engine.matchList);
        KeepNearestSorted(g.s, n, kept);
        for (int i = 0; i < kept; ++i) {
            EXPECT_EQ(g.s->engine.matchList[i].distance, want[i].distance) << round << " " << i;
            EXPECT_EQ(g.s->engine.matchList[i].index, want[i].index) << round << " " << i;
            EXPECT_EQ(g.s->engine.matchList[i].database, want[i].database) << round << " " << i;
        }
    }
}

TEST(LatinSearch, NarrowGlyphsMeetOnlyTheNarrowList) {
    StateOwner g;
    TestDb db("qxeng20.db", {Vec(10), Vec(20), Vec(30), Vec(40)}, {'a', 'b', 'c', 'd'}, {Vec(25)},
              {4}, {2}, 0x04);
    ASSERT_EQ(BindLanguageBlob(&g.s->engine.dbSlots[0], 101, db.bytes.data(), db.bytes.size()), 0);
    Classification r;
    ASSERT_EQ(r.OfBar(g.s, 5, 21), 1);
    EXPECT_EQ(r.codes[0], 'c');
    EXPECT_EQ(r.flags[0], 0x04);
    // Exactly four times as tall as wide goes through the clusters: all four
    // classes, sorted, and their distances saturate at 65535 when far.
    ASSERT_EQ(r.OfBar(g.s, 5, 20), 4);
    for (int i = 1; i < 4; ++i) EXPECT_LE(r.dist[i - 1], r.dist[i]);
    EXPECT_EQ(r.dist[3], 65535);
}

TEST(LatinSearch, AdaptedTemplatesJoinTheSearch) {
    StateOwner g;
    Classification r;
    ASSERT_EQ(r.OfBar(g.s, 12, 30), 10);
    const int slot = 'x' - 33;
    std::memcpy(g.s->call.templates[slot], r.projected, 64);
    g.s->call.templateProperties[slot][0] = 0x01;
    g.s->call.templateCounts[slot] = 1;  // one sample: not yet active
    r.OfBar(g.s, 12, 30);
    EXPECT_NE(r.codes[0], 'x');
    g.s->call.templateCounts[slot] = 2;
    r.OfBar(g.s, 12, 30);
    EXPECT_EQ(r.codes[0], 'x');
    EXPECT_EQ(r.dist[0], 0);
    EXPECT_NE(r.flags[0] & kGlyphAdapted, 0u);
    EXPECT_NE(r.flags[0] & kGlyphBar, 0u);
    EXPECT_EQ((r.flags[0] & kGlyphAdaptedBeforeOther) != 0, r.codes[1] != 'x');
}

TEST(LatinSearch, GlyphsMetAgainReadAsOnTheirFirstSearch) {
    // A state that has searched these bitmaps before reads them as one that
    // never has: the same readings, distances and projection, the bitmap
    // trimmed the same way, and templates adapted in between still joining.
    struct Glyph {
        int w, h;
        std::vector<uint8_t> bits;
    };
    std::mt19937 rng(5);
    std::vector<Glyph> glyphs;
    for (const auto& [w, h] : {std::pair{12, 30}, {9, 14}, {40, 60}, {33, 45}, {150, 60}}) {
        Glyph g{w, h, std::vector<uint8_t>(static_cast<size_t>((w + 7) / 8) * h)};
        for (uint8_t& b : g.bits) b = static_cast<uint8_t>(rng() & rng());
        glyphs.push_back(g);
    }
    Glyph stem{5, 30, std::vector<uint8_t>(30, 0x70)};  // specks in column 0 are trimmed
    for (int y : {3, 10, 20}) stem.bits[static_cast<size_t>(y)] |= 0x80;
    glyphs.push_back(stem);
    glyphs.push_back(Glyph{12, 30, Bar(12, 30)});

    StateOwner seen, fresh;
    Classification first;
    for (const Glyph& g : glyphs) {
        std::vector<uint8_t> bits = g.bits;
        ClassifyGlyphBitmap(seen.s, bits.data(), g.w, g.h, first.codes, first.dist, first.flags,
                            first.projected);
    }
    // The solid bar's projection becomes an active template in both states.
    for (LatinState* s : {seen.s, fresh.s}) {
        const int slot = 'x' - kFirstTemplateCode;
        std::memcpy(s->call.templates[slot], first.projected, kLatinVectorBytes);
        s->call.templateProperties[slot][0] = 0x01;
        s->call.templateCounts[slot] = s->engine.templateSampleLimit;
    }
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        std::vector<uint8_t> again = g.bits, once = g.bits;
        Classification a, b;
        const int n = ClassifyGlyphBitmap(seen.s, again.data(), g.w, g.h, a.codes, a.dist, a.flags,
                                          a.projected);
        ASSERT_EQ(n, ClassifyGlyphBitmap(fresh.s, once.data(), g.w, g.h, b.codes, b.dist, b.flags,
                                         b.projected))
            << i;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(a.codes[k], b.codes[k]) << i << " " << k;
            EXPECT_EQ(a.dist[k], b.dist[k]) << i << " " << k;
            EXPECT_EQ(a.flags[k], b.flags[k]) << i << " " << k;
        }
        EXPECT_EQ(std::memcmp(a.projected, b.projected, kLatinVectorBytes), 0) << i;
        EXPECT_EQ(again, once) << i;
        if (i + 1 == glyphs.size()) {
            EXPECT_EQ(a.codes[0], 'x');  // the bar meets its template
        }
    }
}

TEST(LatinSearch, DatabasesBoundAfterASearchAreTheOnesSearched) {
    StateOwner g;
    Classification r;
    ASSERT_GT(r.OfBar(g.s, 12, 30), 0);
    TestDb db("qxeng20.db", {Vec(10), Vec(20)}, {'a', 'b'}, {Vec(15)}, {2}, {});
    ASSERT_EQ(BindLanguageBlob(&g.s->engine.dbSlots[0], 101, db.bytes.data(), db.bytes.size()), 0);
    ASSERT_EQ(r.OfBar(g.s, 12, 30), 2);
    EXPECT_TRUE((r.codes[0] == 'a' && r.codes[1] == 'b') ||
                (r.codes[0] == 'b' && r.codes[1] == 'a'));
}

TEST(LatinSearch, ClusterWalkExpandsClustersUpToTwiceTheNearest) {
    StateOwner g;
    std::vector<std::vector<uint8_t>> protos(160, Vec(127));
    std::vector<uint8_t> codes(160, 'a');
    std::vector<uint8_t> c0 = Vec(127), c1 = Vec(127), c2 = Vec(127);
    c0[0] = 128;                  // distance 1
    c1[0] = c1[1] = 128;          // exactly twice
    c2[0] = c2[1] = c2[2] = 128;  // three times
    TestDb db("qxeng20.db", protos, codes, {c0, c1, c2}, {150, 155, 160}, {});
    ASSERT_EQ(BindLanguageBlob(&g.s->engine.dbSlots[0], 101, db.bytes.data(), db.bytes.size()), 0);
    const std::vector<uint8_t> probe = Vec(127);
    uint16_t classes[kMaxListedClasses];
    uint8_t dbs[kMaxListedClasses];
    EXPECT_EQ(PreselectClasses(g.s, probe.data(), classes, dbs), 155);
    EXPECT_EQ(classes[0], 0);
    EXPECT_EQ(classes[154], 154);
}

TEST(LatinSearch, NearestPrototypeOfCodesScansTheWholeDatabase) {
    // 263 classes: blocks of the scan end at 256, and the last three lie
    // past the final group of four. Every class is far but for the two
    // placed, whose squared distances to the probe are 36 (a wanted code)
    // and 16 (another code), reported as a quarter; of two wanted classes
    // at one distance the first one's code is the answer.
    StateOwner g;
    const BarProbe probe(g.s);
    auto shifted = [&](int delta) { return probe.Shifted(4, delta); };
    constexpr int kClasses = 263;
    struct Case {
        int wanted, other, twin;  // class indices; -1: none placed
        const char* codes;
        int code, codeDistance, anyDistance;
    };
    const Case cases[] = {
        {0, 5, -1, "7", '7', 9, 4},          {255, 256, -1, "7", '7', 9, 4},
        {262, 0, -1, "57", '7', 9, 4},       {258, 259, 261, "57", '7', 9, 4},
        {3, -1, 260, "57", '7', 9, 9},       {262, -1, 0, "57", '5', 9, 9},
        {-1, 100, -1, "7", 0, 65535, 65535},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> protos(kClasses, shifted(100));
        std::vector<uint8_t> codes(kClasses, 'a');
        if (c.wanted >= 0) protos[c.wanted] = shifted(3), codes[c.wanted] = '7';
        if (c.twin >= 0) protos[c.twin] = shifted(3), codes[c.twin] = '5';
        if (c.other >= 0) protos[c.other] = shifted(2), codes[c.other] = 'b';
        TestDb db("qxeng20.db", protos, codes, {Vec(0)}, {kClasses}, {});
        ASSERT_EQ(BindLanguageBlob(&g.s->engine.dbSlots[0], 101, db.bytes.data(), db.bytes.size()),
                  0);
        std::vector<uint8_t> bits = Bar(12, 30);
        int codeDistance = -1, anyDistance = -1;
        EXPECT_EQ(
            NearestPrototypeOf(g.s, bits.data(), 12, 30, c.codes, &codeDistance, &anyDistance),
            c.code)
            << c.wanted;
        EXPECT_EQ(codeDistance, c.codeDistance) << c.wanted;
        EXPECT_EQ(anyDistance, c.anyDistance) << c.wanted;
    }
}

TEST(LatinSearch, WalkMeasuresTheClassesItLists) {
    // Two clusters, classes 0-199 and 200-349, the second nearer: the walk
    // lists all of it, then the first up to the 300th class listed. Near
    // classes lie in both runs; the one nearest of all is the first class
    // past the cut, which the walk never lists.
    StateOwner g;
    const BarProbe probe(g.s);
    auto shifted = [&](int bytes, int delta) { return probe.Shifted(bytes, delta); };
    std::vector<std::vector<uint8_t>> protos(350, shifted(4, 100));
    std::vector<uint8_t> codes(350, 'a');
    struct Placed {
        int index, delta;
        uint8_t code;
    };
    for (const Placed& p : {Placed{149, 3, 'x'}, {150, 1, 'y'}, {201, 4, 'b'}, {10, 5, 'c'}}) {
        protos[p.index] = shifted(4, p.delta);
        codes[p.index] = p.code;
    }
    // Centres at squared distances 8 and 4: the farther is no farther than
    // twice the nearer, so the walk goes on past 150 classes.
    TestDb db("qxeng20.db", protos, codes, {shifted(2, 2), shifted(1, 2)}, {200, 350}, {});
    ASSERT_EQ(BindLanguageBlob(&g.s->engine.dbSlots[0], 101, db.bytes.data(), db.bytes.size()), 0);
    Classification r;
    ASSERT_EQ(r.OfBar(g.s, 12, 30), kGlyphReadings);
    const uint16_t wantCodes[] = {'x', 'b', 'c', 'a'};
    const uint16_t wantDistances[] = {9, 16, 25, 10000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.codes[i], wantCodes[i]) << i;
        EXPECT_EQ(r.dist[i], wantDistances[i]) << i;
    }
    for (int i = 0; i < kGlyphReadings; ++i) EXPECT_NE(r.codes[i], 'y') << i;
}

TEST(LatinCache, StoreLookupAndFullTable) {
    StateOwner g;
    ClearClassResultCache(g.s);
    uint16_t codes[10] = {'a', 'o'}, dist[10] = {12, 40}, flags[10] = {1, 0};
    uint8_t projected[64] = {9};
    const ClassResultKey key{20, 10, -5, -3, 77};  // left of and above the origin
    uint16_t c2[10], d2[10], f2[10];
    uint8_t p2[64];
    int n = -1;
    EXPECT_EQ(LookupClassResult(key, c2, d2, f2, p2, &n, g.s), 1);
    EXPECT_EQ(StoreClassResult(key, codes, dist, flags, projected, 2, g.s), 0);
    uint16_t other[10] = {'b'};
    EXPECT_EQ(StoreClassResult(key, other, dist, flags, projected, 1, g.s), 1);  // first stays
    ASSERT_EQ(LookupClassResult(key, c2, d2, f2, p2, &n, g.s), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(c2[0], 'a');
    EXPECT_EQ(d2[1], 40);
    EXPECT_EQ(p2[0], 9);
    ClassResultKey k2 = key;
    k2.inkCount = 78;
    EXPECT_EQ(LookupClassResult(k2, c2, d2, f2, p2, &n, g.s), 1);
    for (int i = 0; i < 40; ++i) {
        ClassResultKey k{i, 1, 0, 0, i};
        StoreClassResult(k, codes, dist, flags, projected, 1, g.s);
    }
    int used = 0;
    for (const ClassResultSlot& s : g.s->line.resultCache.slots) used += s.used;
    EXPECT_EQ(used, 30);
    ASSERT_EQ(LookupClassResult(key, c2, d2, f2, p2, &n, g.s), 0);
}

TEST(LatinClassifier, BuiltInModelReadsRenderedLikeBars) {
    // The built-in English model: a tall solid bar reads first as one of the
    // shapes the normalised map cannot tell from it (stems, solid marks and
    // ticks), with a good distance; the recogniser settles which by the box
    // and the lines.
    StateOwner g;
    Classification r;
    ASSERT_GT(r.OfBar(g.s, 4, 30), 0);
    EXPECT_EQ(LookAlikeShape(r.codes[0]), 'l') << r.codes[0];
    EXPECT_LE(r.dist[0], 100);
}

}  // namespace classify_test
