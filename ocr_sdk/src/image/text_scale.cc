// Glyph heights come from 8-connected ink components, found run by run with
// a union-find over the runs of each row.
//
// Enlargement is cubic convolution over the 4 x 4 source pixels around each
// output pixel, with the kernel parameter -1, whose slope at one pixel matches
// the ideal (sinc) interpolator's. A 100-dpi scan is soft: bilinear
// interpolation carries its blur into the enlarged page, where the sharper
// kernel restores the steep edges that binarisation turns into clean strokes
// and open gaps.
#include "image/text_scale.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "image/binarize.h"
#include "image/image_types.h"
#include "image/page_memory.h"

namespace {

// Components lower than this are specks or dots; those wider than
// kMaxAspect heights are rules or underlines, not glyphs.
constexpr int kMinGlyphHeight = 3;
constexpr int kMaxAspect = 3;
// Pieces of broken print joined into glyphs: at least this wide and high
// (smaller ones are specks), at most kMaxPieceGap rows apart and no further
// than a kPieceGapShare-th of the shorter piece's height.
constexpr int kMinPieceWidth = 2;
constexpr int kMinPieceHeight = 4;
constexpr int kMaxPieceGap = 2;
constexpr int kPieceGapShare = 3;
// A page needs this many glyphs before its median says anything.
constexpr size_t kMinGlyphs = 20;
// Median component height of 10-point Latin print at 300 dpi (between the
// x-height and the capital height), the size both recognisers are trained
// around.
constexpr int kTargetGlyphHeight = 24;
// Print enlarged to more than this many pixels short of the target is
// enlarged once more: a 100-dpi form's 10 px glyphs, doubled, still lose
// their thin strokes, and read worse than tripled.
constexpr int kMaxGlyphShortfall = 2;
// Glyphs at least this high are read as they are. Lower, the small print of
// receipts (14 and 15 px, faint thermal print most of all) loses its thin
// strokes and letters run together; read doubled, it keeps them.
constexpr int kReadableGlyphHeight = 16;
// Letters at a page's commonest glyph height whose median width is at most
// kStemWidthFifths fifths of that height are mostly bare stems: the pieces
// of worn print (the letters of an intact face are half as wide as high or
// more).
constexpr int kStemWidthFifths = 2;
// A page whose letters at the commonest glyph height are bare stems at
// least kWornStemThirds thirds of the time is worn thin: a worn page whose
// hairlines go at the threshold shows 70 to 85 in a hundred; intact faces,
// and worn ones whose bowls hold together, at most 60.
constexpr int kWornStemThirds = 2;
// Interpolation weights are whole multiples of 1 / kWhole, and so are the
// fractional source positions they are taken at.
constexpr int kWholeBits = 8;
constexpr int kWhole = 1 << kWholeBits;
// The cubic convolution kernel's parameter.
constexpr double kCubicSharpness = -1.0;

// Components are merged as rows go by: each run of a row joins the
// components of the runs above it that it touches, and a component's box
// grows with every run it takes in. Only two rows of runs are kept, so the
// memory follows the number of components, not of runs.
struct Box {
    int left, top, right, bottom;
};

struct Components {
    std::vector<int> parent;
    std::vector<Box> boxes;  // valid at roots

    int Find(int i) {
        while (parent[static_cast<size_t>(i)] != i) {
            int& p = parent[static_cast<size_t>(i)];
            p = parent[static_cast<size_t>(p)];
            i = p;
        }
        return i;
    }
    int Add(const Box& b) {
        parent.push_back(static_cast<int>(parent.size()));
        boxes.push_back(b);
        return parent.back();
    }
    // The root of a's and b's merged component (both roots).
    int Join(int a, int b) {
        if (a == b) return a;
        if (b < a) std::swap(a, b);
        parent[static_cast<size_t>(b)] = a;
        Box& into = boxes[static_cast<size_t>(a)];
        const Box& from = boxes[static_cast<size_t>(b)];
        into.left = std::min(into.left, from.left);
        into.top = std::min(into.top, from.top);
        into.right = std::max(into.right, from.right);
        into.bottom = std::max(into.bottom, from.bottom);
        return a;
    }
};

struct RowRun {
    int x0, x1, component;
};

// Calls f(x0, x1) for every run of ink of a 1-bit row, left to right; bits
// at or past `width` are not read as ink.
template <class F>
void ForEachRun(const uint8_t* row, int width, F&& f) {
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    int start = -1;  // of the open run
    for (size_t b = 0; b < stride; b += 8) {
        const int x = static_cast<int>(b * 8);
        // 64 pixels, the leftmost in the top bit.
        uint64_t word = 0;
        const size_t n = std::min<size_t>(8, stride - b);
        if (n == 8) {
            std::memcpy(&word, row + b, sizeof word);
            word = __builtin_bswap64(word);
        } else {
            for (size_t i = 0; i < n; ++i)
                word |= static_cast<uint64_t>(row[b + i]) << (56 - 8 * i);
        }
        if (width - x < 64) word &= ~(~uint64_t{0} >> (width - x));
        int pos = 0;
        while (pos < 64) {
            if (start < 0) {
                const uint64_t rest = word << pos;
                if (rest == 0) break;
                pos += std::countl_zero(rest);
                start = x + pos;
            } else {
                const uint64_t rest = ~word << pos;
                if (rest == 0) break;
                pos += std::countl_zero(rest);
                f(start, x + pos - 1);
                start = -1;
            }
        }
    }
    if (start >= 0) f(start, width - 1);
}

// The weights of the four source pixels around a position, the second of
// them at its whole part, for each fraction 0 .. kWhole (in 1 / kWhole).
// Each set sums to kWhole.
struct CubicWeights {
    int w[4];
};

const std::vector<CubicWeights>& CubicTable() {
    static const std::vector<CubicWeights> table = [] {
        auto kernel = [](double t) {
            constexpr double a = kCubicSharpness;
            t = t < 0 ? -t : t;
            if (t < 1) return ((a + 2) * t - (a + 3)) * t * t + 1;
            if (t < 2) return ((a * t - 5 * a) * t + 8 * a) * t - 4 * a;
            return 0.0;
        };
        std::vector<CubicWeights> t(kWhole + 1);
        for (int f = 0; f <= kWhole; ++f) {
            const double x = static_cast<double>(f) / kWhole;
            CubicWeights& c = t[static_cast<size_t>(f)];
            const double raw[4] = {kernel(1 + x), kernel(x), kernel(1 - x), kernel(2 - x)};
            int sum = 0;
            for (int i : {0, 2, 3}) {
                c.w[i] = static_cast<int>(raw[i] * kWhole + (raw[i] < 0 ? -0.5 : 0.5));
                sum += c.w[i];
            }
            c.w[1] = kWhole - sum;
        }
        return t;
    }();
    return table;
}

// Four source indices (clamped to 0 .. size - 1) and their weights.
struct Taps {
    int at[4];
    const CubicWeights* weights;
};

Taps TapsAt(int whole, int fraction, int size) {
    Taps t{};
    for (int i = 0; i < 4; ++i) t.at[i] = std::clamp(whole - 1 + i, 0, size - 1);
    t.weights = &CubicTable()[static_cast<size_t>(fraction)];
    return t;
}

// A sum of kWhole * kWhole-weighted grey levels as one grey level.
inline uint8_t Level(int32_t weighted) {
    const int32_t rounded = (weighted + kWhole * kWhole / 2) >> (2 * kWholeBits);
    return static_cast<uint8_t>(std::clamp(rounded, 0, 255));
}

// The cubic weights as 16-bit lanes, two rows' worth: w0..w3 twice.
struct CubicLanes {
    alignas(16) int16_t w[8];
};

const std::vector<CubicLanes>& CubicLaneTable() {
    static const std::vector<CubicLanes> table = [] {
        std::vector<CubicLanes> t(kWhole + 1);
        for (size_t f = 0; f < t.size(); ++f)
            for (int i = 0; i < 8; ++i) t[f].w[i] = static_cast<int16_t>(CubicTable()[f].w[i & 3]);
        return t;
    }();
    return table;
}

// The weighted sum of the 4 x 4 source pixels from `src` (rows `stride`
// apart), as the scalar sum gives it: the products are exact in 32 bits
// whatever the order they are added in.
__attribute__((target("sse4.1"))) int32_t CubicSumSse41(const uint8_t* src, size_t stride,
                                                        const CubicLanes& wx,
                                                        const CubicLanes& wy) {
    auto four = [](const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const __m128i rows01 = _mm_cvtepu8_epi16(_mm_setr_epi32(four(src), four(src + stride), 0, 0));
    const __m128i rows23 =
        _mm_cvtepu8_epi16(_mm_setr_epi32(four(src + 2 * stride), four(src + 3 * stride), 0, 0));
    const __m128i weights = _mm_load_si128(reinterpret_cast<const __m128i*>(wx.w));
    const __m128i across =
        _mm_hadd_epi32(_mm_madd_epi16(rows01, weights), _mm_madd_epi16(rows23, weights));
    const __m128i down =
        _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(wy.w)));
    __m128i sum = _mm_mullo_epi32(across, down);
    sum = _mm_hadd_epi32(sum, sum);
    sum = _mm_hadd_epi32(sum, sum);
    return _mm_cvtsi128_si32(sum);
}

bool HasSse41() {
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
}

bool HasAvx2ForScale() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The horizontal weights as 16-bit pairs packed in 32 bits, w0|w1 then
// w2|w3 for each fraction, for a multiply-add against pixel pairs.
const std::vector<int32_t>& CubicPairTable() {
    static const std::vector<int32_t> table = [] {
        std::vector<int32_t> t(2 * (kWhole + 1));
        auto pair = [](int low, int high) {
            return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                        static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
        };
        for (size_t f = 0; f <= kWhole; ++f) {
            const int* w = CubicTable()[f].w;
            t[2 * f] = pair(w[0], w[1]);
            t[2 * f + 1] = pair(w[2], w[3]);
        }
        return t;
    }();
    return table;
}

// Eight lanes of four gathered bytes weighed across: w0|w1 and w2|w3 are
// each lane's weight pairs. Products and sums are the scalar ones, exact in
// 32 bits.
__attribute__((target("avx2"))) inline __m256i WeighFourAvx2(__m256i bytes, __m256i w01,
                                                             __m256i w23) {
    const __m256i first =
        _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1, -1, 4,
                         -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
    const __m256i second =
        _mm256_setr_epi8(2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1, 2, -1, 3, -1,
                         6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(bytes, first), w01),
                            _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, second), w23));
}

// Eight kWhole * kWhole-weighted sums as grey levels (Level), stored as
// eight bytes: packing with unsigned saturation is the clamp to 0 .. 255,
// as the shifted sums stay far inside 16 bits.
__attribute__((target("avx2"))) inline void StoreLevelsAvx2(__m256i weighted, uint8_t* to) {
    const __m256i rounded = _mm256_srai_epi32(
        _mm256_add_epi32(weighted, _mm256_set1_epi32(kWhole * kWhole / 2)), 2 * kWholeBits);
    const __m128i words =
        _mm_packus_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(words, words));
}

// The weight pairs w0|w1 and w2|w3 of eight fractions: each fraction's two
// pairs lie side by side in the table, so four-lane gathers of both at once
// do the work of two eight-lane ones at less cost.
__attribute__((target("avx2"))) inline void GatherPairsAvx2(const int32_t* pairs, __m256i fractions,
                                                            __m256i* first, __m256i* second) {
    const auto* table = reinterpret_cast<const long long*>(pairs);
    const __m256 low =
        _mm256_castsi256_ps(_mm256_i32gather_epi64(table, _mm256_castsi256_si128(fractions), 8));
    const __m256 high = _mm256_castsi256_ps(
        _mm256_i32gather_epi64(table, _mm256_extracti128_si256(fractions, 1), 8));
    // Even words are the first pairs, odd ones the second, lanes 0 1 4 5 2 3 6 7.
    *first =
        _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(low, high, 0x88)), 0xD8);
    *second =
        _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(low, high, 0xDD)), 0xD8);
}

// Positions on the source of a levelled page, in 32.32 fixed point.
constexpr int kTurnPointBits = 32;

// Whole parts and fractions (in 1 / kWhole, rounded) of eight positions held
// as two sets of four 64-bit lanes, on the page (not negative).
__attribute__((target("avx2"))) inline void SplitPointsAvx2(__m256i first, __m256i second,
                                                            __m256i* whole, __m256i* fraction) {
    const __m256i halves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i a = _mm256_permutevar8x32_epi32(first, halves);
    const __m256i b = _mm256_permutevar8x32_epi32(second, halves);
    const __m256i low = _mm256_permute2x128_si256(a, b, 0x20);
    *whole = _mm256_permute2x128_si256(a, b, 0x31);
    // (low * kWhole + half a point) >> 32, without the 64-bit product.
    constexpr int kDrop = kTurnPointBits - kWholeBits;
    *fraction =
        _mm256_add_epi32(_mm256_srli_epi32(low, kDrop),
                         _mm256_and_si256(_mm256_srli_epi32(low, kDrop - 1), _mm256_set1_epi32(1)));
}

// Where the 4 x 4 source pixels of a position all lie on the page: whole
// parts from 1 to size - 3 (`from` is 1, `x` and `y` size - 2, in points).
struct InsideBounds {
    int64_t from, x, y;
    bool Holds(int64_t px, int64_t py) const {
        return px >= from && px < x && py >= from && py < y;
    }
};

// Output pixels of a levelled row from position (px, py) on, stepping as the
// row does, eight at a time while both ends of an eight lie inside (the
// positions run straight, so all between do too); at most `most` pixels.
// The count written, a multiple of eight. The sums are the scalar ones.
// An eight on one band of source rows (nearly all of them: the turn is
// slight) reads each row's bytes for four pixels in one load and spreads
// them with a shuffle; others gather each pixel's four bytes.
__attribute__((target("avx2"))) size_t TurnedCubicRunAvx2(const uint8_t* grey, int sw, int sh,
                                                          int64_t px, int64_t py, int64_t stepX,
                                                          int64_t stepY, const InsideBounds& inside,
                                                          size_t most, uint8_t* out) {
    const int32_t* pairs = CubicPairTable().data();
    const auto* base = reinterpret_cast<const int*>(grey);
    const __m256i offX = _mm256_setr_epi64x(0, stepX, 2 * stepX, 3 * stepX);
    const __m256i offY = _mm256_setr_epi64x(0, stepY, 2 * stepY, 3 * stepY);
    const __m256i fourX = _mm256_set1_epi64x(4 * stepX), fourY = _mm256_set1_epi64x(4 * stepY);
    const __m256i one = _mm256_set1_epi32(1), stride = _mm256_set1_epi32(sw);
    const __m256i firstOfHalf = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
    // A lane's pixel bytes d, d + 1 (then d + 2, d + 3) as 16-bit values.
    const __m256i spreadFirst = _mm256_set1_epi32(static_cast<int>(0x80018000u));
    const __m256i nextPair = _mm256_set1_epi32(0x00020002);
    // Under a pixel a step, four pixels' bytes span at most 3 + 3 of a load's
    // 16; the last load of the page must also end inside it.
    const bool loads = stepX >= 0 && stepX <= int64_t{1} << kTurnPointBits;
    const int64_t pageBytes = static_cast<int64_t>(sw) * sh;
    size_t done = 0;
    for (; done + 8 <= most; done += 8, px += 8 * stepX, py += 8 * stepY) {
        if (!inside.Holds(px, py) || !inside.Holds(px + 7 * stepX, py + 7 * stepY)) break;
        const __m256i x4 = _mm256_add_epi64(_mm256_set1_epi64x(px), offX);
        const __m256i y4 = _mm256_add_epi64(_mm256_set1_epi64x(py), offY);
        __m256i x0, fx, y0, fy;
        SplitPointsAvx2(x4, _mm256_add_epi64(x4, fourX), &x0, &fx);
        SplitPointsAvx2(y4, _mm256_add_epi64(y4, fourY), &y0, &fy);
        __m256i w01, w23, down01, down23;
        GatherPairsAvx2(pairs, fx, &w01, &w23);
        GatherPairsAvx2(pairs, fy, &down01, &down23);
        const __m256i down[4] = {
            _mm256_srai_epi32(_mm256_slli_epi32(down01, 16), 16), _mm256_srai_epi32(down01, 16),
            _mm256_srai_epi32(_mm256_slli_epi32(down23, 16), 16), _mm256_srai_epi32(down23, 16)};
        const int64_t top = (py >> kTurnPointBits) - 1;
        const int64_t lowX = (px >> kTurnPointBits) - 1;
        const int64_t highX = ((px + 4 * stepX) >> kTurnPointBits) - 1;
        __m256i sum = _mm256_setzero_si256();
        if (loads && ((py + 7 * stepY) >> kTurnPointBits) - 1 == top &&
            (top + 3) * sw + highX + 16 <= pageBytes) {
            const __m256i lane = _mm256_sub_epi32(x0, _mm256_permutevar8x32_epi32(x0, firstOfHalf));
            const __m256i first =
                _mm256_add_epi32(_mm256_or_si256(lane, _mm256_slli_epi32(lane, 16)), spreadFirst);
            const __m256i second = _mm256_add_epi32(first, nextPair);
            const uint8_t* row = grey + top * sw;
            for (int j = 0; j < 4; ++j, row += sw) {
                const __m256i bytes =
                    _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + highX),
                                        reinterpret_cast<const __m128i*>(row + lowX));
                const __m256i across =
                    _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(bytes, first), w01),
                                     _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, second), w23));
                sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(across, down[j]));
            }
        } else {
            __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(y0, one), stride),
                                          _mm256_sub_epi32(x0, one));
            for (int j = 0; j < 4; ++j, at = _mm256_add_epi32(at, stride)) {
                const __m256i across = WeighFourAvx2(_mm256_i32gather_epi32(base, at, 1), w01, w23);
                sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(across, down[j]));
            }
        }
        StoreLevelsAvx2(sum, out + done);
    }
    return done;
}

// Source rows weighed across for `count` output columns whose four source
// columns follow each other from start[X]; the count done, a multiple of 8.
__attribute__((target("avx2"))) size_t AcrossRunAvx2(const uint8_t* src, const int32_t* start,
                                                     const int32_t* w01, const int32_t* w23,
                                                     size_t count, int32_t* line) {
    const auto* base = reinterpret_cast<const int*>(src);
    size_t X = 0;
    for (; X + 8 <= count; X += 8) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + X));
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w01 + X));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w23 + X));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + X),
                            WeighFourAvx2(_mm256_i32gather_epi32(base, at, 1), first, second));
    }
    return X;
}

// Four rows weighed across, weighed down into `count` grey levels; the count
// done, a multiple of 8.
__attribute__((target("avx2"))) size_t DownRunAvx2(const int32_t* const lines[4], const int w[4],
                                                   size_t count, uint8_t* row) {
    size_t X = 0;
    for (; X + 8 <= count; X += 8) {
        __m256i sum = _mm256_setzero_si256();
        for (int i = 0; i < 4; ++i) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines[i] + X));
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(v, _mm256_set1_epi32(w[i])));
        }
        StoreLevelsAvx2(sum, row + X);
    }
    return X;
}

// The grey plane of a grey or colour page (colour: its ColourPageGrey);
// `owned` keeps a converted copy. Null for another kind or no memory.
const uint8_t* GreyOf(const uint8_t* pixels, int kind, size_t area, std::vector<uint8_t>* owned) {
    if (kind == kKindGrey8) return pixels;
    if (kind != kKindRgb24) return nullptr;
    return ColourPageGrey(pixels, area, owned) ? owned->data() : nullptr;
}

}  // namespace

namespace {

// Broken print (dot-matrix, worn thermal) falls into pieces stacked one
// above the other within a glyph. Two pieces are one glyph when they stand
// at most a small gap apart, share most of the narrower one's columns and
// neither is more than twice the other's height: an i's dot, a speck over a
// letter or a rule under it stay apart.
std::vector<InkBox> JoinStackedPieces(std::vector<InkBox> boxes) {
    std::sort(boxes.begin(), boxes.end(),
              [](const InkBox& a, const InkBox& b) { return a.top < b.top; });
    std::vector<int> parent(boxes.size());
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
    auto find = [&](int i) {
        while (parent[static_cast<size_t>(i)] != i) {
            int& p = parent[static_cast<size_t>(i)];
            p = parent[static_cast<size_t>(p)];
            i = p;
        }
        return i;
    };
    auto alike = [](int a, int b) { return 2 * std::min(a, b) >= std::max(a, b); };
    for (size_t i = 0; i < boxes.size(); ++i) {
        const InkBox& a = boxes[i];
        const int ah = a.bottom - a.top + 1, aw = a.right - a.left + 1;
        if (aw < kMinPieceWidth || ah < kMinPieceHeight) continue;
        auto from = std::upper_bound(boxes.begin(), boxes.end(), a.bottom,
                                     [](int y, const InkBox& b) { return y < b.top; });
        for (auto b = from; b != boxes.end() && b->top <= a.bottom + 1 + kMaxPieceGap; ++b) {
            const int bh = b->bottom - b->top + 1, bw = b->right - b->left + 1;
            if (bw < kMinPieceWidth || bh < kMinPieceHeight) continue;
            const int overlap = std::min(a.right, b->right) - std::max(a.left, b->left) + 1;
            const int gap = b->top - a.bottom - 1;
            if (2 * overlap < std::min(aw, bw) || !alike(ah, bh) ||
                kPieceGapShare * gap > std::min(ah, bh))
                continue;
            const int ra = find(static_cast<int>(i));
            const int rb = find(static_cast<int>(b - boxes.begin()));
            if (ra != rb) parent[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
        }
    }
    std::vector<InkBox> joined(boxes.size(), InkBox{0, 0, -1, -1});  // empty but at roots
    for (size_t i = 0; i < boxes.size(); ++i) {
        InkBox& j = joined[static_cast<size_t>(find(static_cast<int>(i)))];
        const InkBox& b = boxes[i];
        if (j.right < j.left) {
            j = b;
            continue;
        }
        j.left = std::min(j.left, b.left), j.top = std::min(j.top, b.top);
        j.right = std::max(j.right, b.right), j.bottom = std::max(j.bottom, b.bottom);
    }
    std::erase_if(joined, [](const InkBox& b) { return b.right < b.left; });
    return joined;
}

bool CharacterSized(int w, int h, int pageHeight) {
    return h >= kMinGlyphHeight && w <= kMaxAspect * h && h <= pageHeight / 4;
}

// Heights of the character-sized boxes, unsorted.
std::vector<int> GlyphHeights(const std::vector<InkBox>& boxes, int pageHeight) {
    std::vector<int> heights;
    for (const InkBox& b : boxes) {
        const int h = b.bottom - b.top + 1;
        const int w = b.right - b.left + 1;
        if (CharacterSized(w, h, pageHeight)) heights.push_back(h);
    }
    return heights;
}

// Takes the runs of row y into the components, each joining the components
// of the runs of the row above (`above`) it touches; `current` gets the
// row's runs.
void MergeRow(const uint8_t* row, int width, int y, Components* components,
              const std::vector<RowRun>& above, std::vector<RowRun>* current) {
    current->clear();
    size_t k = 0;
    ForEachRun(row, width, [&](int x0, int x1) {
        // Runs of the row above touching this one, diagonals included.
        while (k < above.size() && above[k].x1 + 1 < x0) ++k;
        int root = -1;
        for (size_t j = k; j < above.size() && above[j].x0 <= x1 + 1; ++j) {
            const int r = components->Find(above[j].component);
            root = root < 0 ? r : components->Join(root, r);
        }
        if (root < 0) {
            root = components->Add(Box{x0, y, x1, y});
        } else {
            Box& b = components->boxes[static_cast<size_t>(root)];
            b.left = std::min(b.left, x0);
            b.right = std::max(b.right, x1);
            b.bottom = y;
        }
        current->push_back(RowRun{x0, x1, root});
    });
}

// The height at which the tail of specks and broken bits, most common at
// the smallest heights, stops falling: glyphs rise again above it.
int SpeckValley(const std::vector<int>& pieces) {
    const int tallest = *std::max_element(pieces.begin(), pieces.end());
    std::vector<size_t> count(static_cast<size_t>(tallest) + 1, 0);
    for (int h : pieces) ++count[static_cast<size_t>(h)];
    int valley = kMinGlyphHeight;
    while (valley < tallest &&
           count[static_cast<size_t>(valley) + 1] <= count[static_cast<size_t>(valley)])
        ++valley;
    return valley;
}

}  // namespace

std::vector<InkBox> InkComponentBoxes(const uint8_t* bits, int width, int height) {
    if (bits == nullptr || width <= 0 || height <= 0) return {};
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    Components components;
    std::vector<RowRun> above, current;
    for (int y = 0; y < height; ++y) {
        MergeRow(bits + static_cast<size_t>(y) * stride, width, y, &components, above, &current);
        std::swap(above, current);
    }
    std::vector<InkBox> boxes;
    for (size_t i = 0; i < components.parent.size(); ++i) {
        if (components.parent[i] != static_cast<int>(i)) continue;
        const Box& b = components.boxes[i];
        boxes.push_back(InkBox{b.left, b.top, b.right, b.bottom});
    }
    return boxes;
}

size_t GlyphComponentCount(const uint8_t* bits, int width, int height) {
    return GlyphHeights(InkComponentBoxes(bits, width, height), height).size();
}

bool HasGlyphComponents(const uint8_t* bits, int width, int height, size_t count) {
    if (count == 0) return true;
    if (bits == nullptr || width <= 0 || height <= 0) return false;
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    Components components;
    std::vector<int> lastRow;  // at roots: the last row the component reached so far
    std::vector<RowRun> above, current;
    size_t found = 0;
    for (int y = 0; y <= height; ++y) {
        if (y < height) {
            MergeRow(bits + static_cast<size_t>(y) * stride, width, y, &components, above,
                     &current);
        } else {
            current.clear();
        }
        lastRow.resize(components.parent.size(), -1);
        for (const RowRun& r : current)
            lastRow[static_cast<size_t>(components.Find(r.component))] = y;
        // A component of the row above that no run of this row took in has
        // ended: its box is whole. Each is counted once, at its root, marked
        // then as past every row.
        for (const RowRun& r : above) {
            const int root = components.Find(r.component);
            int& last = lastRow[static_cast<size_t>(root)];
            if (last >= y) continue;
            last = height + 1;
            const Box& b = components.boxes[static_cast<size_t>(root)];
            if (CharacterSized(b.right - b.left + 1, b.bottom - b.top + 1, height) &&
                ++found >= count)
                return true;
        }
        std::swap(above, current);
    }
    return false;
}

int MedianGlyphHeight(const uint8_t* bits, int width, int height) {
    return MedianGlyphHeightOf(InkComponentBoxes(bits, width, height), height);
}

int MedianGlyphHeightOf(const std::vector<InkBox>& boxes, int height) {
    std::vector<int> pieces = GlyphHeights(boxes, height);
    if (pieces.size() < kMinGlyphs) return 0;
    // Specks, halftone dots and broken bits of print are most common at the
    // smallest heights and grow rarer with height: a tail falling from the
    // lowest height. Glyphs rise again above it. The tail is read on the
    // components as found; the median is taken over the glyphs with their
    // stacked pieces joined, from the valley at the tail's end up, while
    // enough of them are left.
    const int valley = SpeckValley(pieces);
    std::vector<int> heights = GlyphHeights(JoinStackedPieces(boxes), height);
    if (heights.size() < kMinGlyphs) return 0;
    std::sort(heights.begin(), heights.end());
    auto first = std::lower_bound(heights.begin(), heights.end(), valley);
    if (heights.end() - first < static_cast<std::ptrdiff_t>(kMinGlyphs)) first = heights.begin();
    return *(first + (heights.end() - first) / 2);
}

int CommonGlyphHeightOf(const std::vector<InkBox>& boxes, int height) {
    const std::vector<int> pieces = GlyphHeights(boxes, height);
    if (pieces.size() < kMinGlyphs) return 0;
    const int valley = SpeckValley(pieces);
    const std::vector<int> heights = GlyphHeights(JoinStackedPieces(boxes), height);
    if (heights.empty()) return 0;
    const int tallest = *std::max_element(heights.begin(), heights.end());
    std::vector<size_t> count(static_cast<size_t>(tallest) + 2, 0);
    for (int h : heights)
        if (h >= valley) ++count[static_cast<size_t>(h)];
    // A height is weighed with its neighbours (a face's x-height falls on
    // two neighbouring rows as often as on one); the commonest height of the
    // heaviest three is the answer.
    int best = 0;
    size_t bestCount = 0;
    for (int h = std::max(valley, 1); h <= tallest; ++h) {
        const size_t c = count[static_cast<size_t>(h) - 1] + count[static_cast<size_t>(h)] +
                         count[static_cast<size_t>(h) + 1];
        if (c > bestCount) best = h, bestCount = c;
    }
    if (bestCount < kMinGlyphs) return 0;
    int common = best;
    for (int h = best - 1; h <= best + 1; ++h)
        if (count[static_cast<size_t>(h)] > count[static_cast<size_t>(common)]) common = h;
    return common;
}

int PageTextScale(const uint8_t* bits, int width, int height, int medianGlyphHeight) {
    const int k = TextScaleFor(medianGlyphHeight);
    if (k <= 1) return k;
    const std::vector<InkBox> boxes = InkComponentBoxes(bits, width, height);
    const int common = CommonGlyphHeightOf(boxes, height);
    if (common < kReadableGlyphHeight) return k;
    // Small print beside larger print (a form's fine print under its
    // headings) is enlarged as the median asks. Worn print tells itself by
    // its letters at the commonest height: the hairlines gone, most are
    // bare stems.
    std::vector<int> widths;
    for (const InkBox& b : boxes) {
        const int h = b.bottom - b.top + 1;
        if (h >= common - 1 && h <= common + 1) widths.push_back(b.right - b.left + 1);
    }
    if (widths.size() < kMinGlyphs) return k;
    auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
    std::nth_element(widths.begin(), middle, widths.end());
    return 5 * *middle <= kStemWidthFifths * common ? 1 : k;
}

bool WornThinPrint(const std::vector<InkBox>& boxes, int height) {
    const int common = CommonGlyphHeightOf(boxes, height);
    if (common <= 0) return false;
    size_t glyphs = 0, stems = 0;
    for (const InkBox& b : boxes) {
        const int h = b.bottom - b.top + 1, w = b.right - b.left + 1;
        if (h < common - 1 || h > common + 1 || w > kMaxAspect * h) continue;
        ++glyphs;
        if (5 * w <= kStemWidthFifths * common) ++stems;
    }
    return glyphs >= kMinGlyphs && 3 * stems >= kWornStemThirds * glyphs;
}

int TextScaleFor(int medianGlyphHeight) {
    if (medianGlyphHeight <= 0 || medianGlyphHeight >= kReadableGlyphHeight) return 1;
    int factor = (kTargetGlyphHeight + medianGlyphHeight / 2) / medianGlyphHeight;
    if (factor * medianGlyphHeight < kTargetGlyphHeight - kMaxGlyphShortfall) ++factor;
    return std::clamp(factor, 1, kMaxTextScale);
}

uint8_t* EnlargeGreyPage(const uint8_t* pixels, int kind, int width, int height, int factor) {
    if (pixels == nullptr || width <= 0 || height <= 0 || factor < 1) return nullptr;
    std::vector<uint8_t> converted;
    const uint8_t* grey = GreyOf(pixels, kind, static_cast<size_t>(width) * height, &converted);
    if (grey == nullptr) return nullptr;
    const size_t outWidth = static_cast<size_t>(width) * factor;
    const size_t outHeight = static_cast<size_t>(height) * factor;
    auto* out = AllocatePageBuffer(outWidth * outHeight);
    if (out == nullptr) return nullptr;
    // Output pixel centres sit at (X + 0.5) / factor - 0.5 source pixels,
    // held to the page; positions are kept in units of 1 / (2 factor).
    const int unit = 2 * factor;
    auto tapsOf = [&](size_t at, int size) {
        const int s2 = std::clamp(static_cast<int>(2 * at + 1) - factor, 0, (size - 1) * unit);
        const int whole = s2 / unit;
        return TapsAt(whole, ((s2 - whole * unit) * kWhole + unit / 2) / unit, size);
    };
    std::vector<Taps> columns(outWidth);
    for (size_t X = 0; X < outWidth; ++X) columns[X] = tapsOf(X, width);
    // The columns whose four taps follow each other unclamped (one run, as
    // the taps only clamp at the page's ends) are weighed eight at a time.
    const bool vector = HasAvx2ForScale();
    size_t runFrom = 0, runTo = 0;
    std::vector<int32_t> starts, w01, w23;
    if (vector) {
        auto unclamped = [&](size_t X) {
            const int* at = columns[X].at;
            return at[1] == at[0] + 1 && at[2] == at[0] + 2 && at[3] == at[0] + 3;
        };
        while (runFrom < outWidth && !unclamped(runFrom)) ++runFrom;
        runTo = runFrom;
        while (runTo < outWidth && unclamped(runTo)) ++runTo;
        const std::vector<int32_t>& pairs = CubicPairTable();
        for (size_t X = runFrom; X < runTo; ++X) {
            const size_t f = static_cast<size_t>(columns[X].weights - CubicTable().data());
            starts.push_back(columns[X].at[0]);
            w01.push_back(pairs[2 * f]);
            w23.push_back(pairs[2 * f + 1]);
        }
    }
    // Source rows interpolated across, in kWhole units, kept while the
    // output rows still need them. Sums of weighted levels stay far inside
    // 32 bits: the weights' magnitudes add up to under 1.3 kWhole.
    std::vector<std::vector<int32_t>> across(4, std::vector<int32_t>(outWidth));
    int rowOf[4] = {-1, -1, -1, -1};
    auto fill = [&](std::vector<int32_t>& line, int y) {
        const uint8_t* src = grey + static_cast<size_t>(y) * width;
        auto scalar = [&](size_t from, size_t to) {
            for (size_t X = from; X < to; ++X) {
                const Taps& t = columns[X];
                const int* w = t.weights->w;
                line[X] = src[t.at[0]] * w[0] + src[t.at[1]] * w[1] + src[t.at[2]] * w[2] +
                          src[t.at[3]] * w[3];
            }
        };
        size_t done = runFrom;
        if (runTo > runFrom)
            done += AcrossRunAvx2(src, starts.data(), w01.data(), w23.data(), runTo - runFrom,
                                  line.data() + runFrom);
        scalar(0, runFrom);
        scalar(done, outWidth);
    };
    for (size_t Y = 0; Y < outHeight; ++Y) {
        const Taps r = tapsOf(Y, height);
        const int32_t* lines[4];
        for (int i = 0; i < 4; ++i) {
            const int y = r.at[i];
            const int slot = y & 3;  // four consecutive rows never share a slot
            if (rowOf[slot] != y) {
                fill(across[static_cast<size_t>(slot)], y);
                rowOf[slot] = y;
            }
            lines[i] = across[static_cast<size_t>(slot)].data();
        }
        const int w0 = r.weights->w[0], w1 = r.weights->w[1], w2 = r.weights->w[2],
                  w3 = r.weights->w[3];
        uint8_t* row = out + Y * outWidth;
        const size_t done = vector ? DownRunAvx2(lines, r.weights->w, outWidth, row) : 0;
        for (size_t X = done; X < outWidth; ++X)
            row[X] =
                Level(lines[0][X] * w0 + lines[1][X] * w1 + lines[2][X] * w2 + lines[3][X] * w3);
    }
    return out;
}

uint8_t* EnlargeTurnedGreyPage(const uint8_t* pixels, int kind, const PageTurn& turn, int factor,
                               int paper) {
    if (pixels == nullptr || factor < 1) return nullptr;
    const int sw = turn.sourceWidth, sh = turn.sourceHeight;
    if (sw <= 0 || sh <= 0 || turn.width <= 0 || turn.height <= 0) return nullptr;
    const size_t area = static_cast<size_t>(sw) * sh;
    std::vector<uint8_t> converted;
    const uint8_t* grey = GreyOf(pixels, kind, area, &converted);
    if (grey == nullptr) return nullptr;
    if (paper < 0 || paper > 255) {
        uint32_t histogram[256] = {};
        GreyHistogram(grey, area, histogram);
        paper = CommonestGrey(histogram);
    }
    const auto paperLevel = static_cast<uint8_t>(paper);
    const size_t outWidth = static_cast<size_t>(turn.width) * factor;
    const size_t outHeight = static_cast<size_t>(turn.height) * factor;
    auto* out = AllocatePageBuffer(outWidth * outHeight);
    if (out == nullptr) return nullptr;
    // Output pixel centres sit at (X + 0.5) / factor - 0.5 levelled pixels;
    // up to half a pixel past the source's edge pixels still reads them.
    // Source positions step along a row in 32.32 fixed point.
    constexpr int kPointBits = kTurnPointBits;
    constexpr double kPointOne = 4294967296.0;  // 2^kPointBits
    auto fixed = [](double v) { return static_cast<int64_t>(std::llround(v * kPointOne)); };
    const double step = 1.0 / factor;
    const int64_t stepX = fixed(turn.cosine * step), stepY = fixed(turn.sine * step);
    const int64_t low = -fixed(0.5), highX = fixed(sw - 0.5), highY = fixed(sh - 0.5);
    const int64_t lastX = static_cast<int64_t>(sw - 1) << kPointBits;
    const int64_t lastY = static_cast<int64_t>(sh - 1) << kPointBits;
    const std::vector<CubicWeights>& table = CubicTable();
    const std::vector<CubicLanes>& lanes = CubicLaneTable();
    const bool vector = HasSse41();
    const bool wide = HasAvx2ForScale();
    // Positions whose 4 x 4 source pixels all lie on the page: whole parts
    // from 1 to size - 3.
    const int64_t insideFrom = int64_t{1} << kPointBits;
    const int64_t insideX = static_cast<int64_t>(sw - 2) * insideFrom;
    const int64_t insideY = static_cast<int64_t>(sh - 2) * insideFrom;
    const InsideBounds inside{insideFrom, insideX, insideY};
    auto whole = [](int64_t v) { return static_cast<int>(v >> kPointBits); };
    auto fraction = [](int64_t v) {
        const int64_t part = v & ((int64_t{1} << kPointBits) - 1);
        return static_cast<int>((part * kWhole + (int64_t{1} << (kPointBits - 1))) >> kPointBits);
    };
    for (size_t Y = 0; Y < outHeight; ++Y) {
        double sx0 = 0, sy0 = 0;
        turn.PointToSource(0.5 * step - 0.5, (static_cast<double>(Y) + 0.5) * step - 0.5, &sx0,
                           &sy0);
        const int64_t startX = fixed(sx0), startY = fixed(sy0);
        uint8_t* row = out + Y * outWidth;
        int64_t px = startX, py = startY;
        for (size_t X = 0; X < outWidth; ++X, px += stepX, py += stepY) {
            int32_t sum = 0;
            if (px >= insideFrom && px < insideX && py >= insideFrom && py < insideY) {
                if (wide) {
                    const size_t run = TurnedCubicRunAvx2(grey, sw, sh, px, py, stepX, stepY,
                                                          inside, outWidth - X, row + X);
                    if (run > 0) {
                        // The loop's own step moves on past the last of them.
                        X += run - 1;
                        px += static_cast<int64_t>(run - 1) * stepX;
                        py += static_cast<int64_t>(run - 1) * stepY;
                        continue;
                    }
                }
                const int x0 = whole(px), y0 = whole(py);
                const auto fx = static_cast<size_t>(fraction(px));
                const auto fy = static_cast<size_t>(fraction(py));
                const uint8_t* src = grey + static_cast<size_t>(y0 - 1) * sw + (x0 - 1);
                if (vector) {
                    sum = CubicSumSse41(src, static_cast<size_t>(sw), lanes[fx], lanes[fy]);
                } else {
                    const int* wx = table[fx].w;
                    const int* wy = table[fy].w;
                    for (int j = 0; j < 4; ++j, src += sw)
                        sum += (src[0] * wx[0] + src[1] * wx[1] + src[2] * wx[2] + src[3] * wx[3]) *
                               wy[j];
                }
                row[X] = Level(sum);
                continue;
            }
            if (px < low || py < low || px > highX || py > highY) {
                row[X] = paperLevel;
                continue;
            }
            // Near the edge: taps past it read the edge pixels.
            const int64_t cx = std::clamp<int64_t>(px, 0, lastX);
            const int64_t cy = std::clamp<int64_t>(py, 0, lastY);
            const int x0 = whole(cx), y0 = whole(cy);
            const int* wx = table[static_cast<size_t>(fraction(cx))].w;
            const int* wy = table[static_cast<size_t>(fraction(cy))].w;
            const Taps tx = TapsAt(x0, fraction(cx), sw), ty = TapsAt(y0, fraction(cy), sh);
            for (int j = 0; j < 4; ++j) {
                const uint8_t* src = grey + static_cast<size_t>(ty.at[j]) * sw;
                sum += (src[tx.at[0]] * wx[0] + src[tx.at[1]] * wx[1] + src[tx.at[2]] * wx[2] +
                        src[tx.at[3]] * wx[3]) *
                       wy[j];
            }
            row[X] = Level(sum);
        }
    }
    return out;
}
