// Moment-based non-linear glyph normalisation onto a 64 x 64 grid.
//
// Method: the glyph's ink box is mapped with a quadratic coordinate map per
// axis that moves the ink centroid to the middle, plus a sine term that
// balances the spread of the two halves (the centroids of the left/right and
// upper/lower parts). Very elongated, tiny or degenerate glyphs are scaled
// linearly instead. The shorter side gets a square-root-compressed share of
// the grid, so the aspect ratio survives in part. All arithmetic is integer;
// fractions are in 1/1024 units.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "glyphcore_chinese/features.h"

namespace glyphcore {
namespace {

constexpr int kGridFill = 62;         // placement side inside the blank border
constexpr int kMaxBoxSide = 256;      // larger ink boxes are refused
constexpr int kElongation = 4;        // aspect beyond 4:1 takes the linear path
constexpr int kTinySide = 4;          // both sides below this: linear path
constexpr int kQuadraticUpper = 724;  // centroid ratio above: (1024, 0)
constexpr int kQuadraticLower = 300;  // centroid ratio below: (-1024, 2048)
constexpr int kMaxCorrection = 162;   // clamp of the sine correction amplitude

// entry i = floor(1024 * sin(pi * i / 256))
constexpr int32_t kSineTable[129] = {
    0,    12,   25,   37,   50,   62,   75,   87,   100,  112,  125,  137,  150,  162,  175,
    187,  199,  212,  224,  236,  248,  260,  273,  285,  297,  309,  321,  333,  344,  356,
    368,  380,  391,  403,  414,  426,  437,  449,  460,  471,  482,  493,  504,  515,  526,
    537,  547,  558,  568,  579,  589,  599,  609,  620,  629,  639,  649,  659,  668,  678,
    687,  696,  706,  715,  724,  732,  741,  750,  758,  767,  775,  783,  791,  799,  807,
    814,  822,  829,  837,  844,  851,  858,  865,  871,  878,  884,  890,  897,  903,  908,
    914,  920,  925,  930,  936,  941,  946,  950,  955,  959,  964,  968,  972,  976,  979,
    983,  986,  990,  993,  996,  999,  1001, 1004, 1006, 1008, 1010, 1012, 1014, 1016, 1017,
    1019, 1020, 1021, 1022, 1022, 1023, 1023, 1023, 1024,
};

int ISqrt(int v) {
    int r = 0;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// f(t) = (c0 * t * t >> 10) + c1 * t, sending 0..1024 onto 0..1024*1024.
int64_t Quadratic(const QuadraticPair& pair, int64_t t) {
    return ((pair.c0 * t * t) >> 10) + pair.c1 * t;
}

inline bool Ink(const uint8_t* glyph, int stride, int x, int y) {
    return glyph[static_cast<size_t>(y) * stride + x] != 0;
}

}  // namespace

namespace {

// Index of the first nonzero byte of p[0..n), or n.
int FirstInk(const uint8_t* p, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, sizeof(word));
        if (word) break;
    }
    while (i < n && !p[i]) ++i;
    return i;
}

// Index of the first zero byte of p[0..n), or n. In a word, the lowest byte
// flagged by (v - 0x01..01) & ~v & 0x80..80 is its first zero byte.
int FirstBlank(const uint8_t* p, int n) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, sizeof(word));
        const uint64_t zeros = (word - kOnes) & ~word & kHighs;
        if (zeros) {
            if constexpr (std::endian::native == std::endian::little)
                return i + __builtin_ctzll(zeros) / 8;
            break;
        }
    }
    while (i < n && p[i]) ++i;
    return i;
}

// Index of the last nonzero byte of p[0..n), or -1.
int LastInk(const uint8_t* p, int n) {
    int i = n;
    for (; i >= 8; i -= 8) {
        uint64_t word;
        std::memcpy(&word, p + i - 8, sizeof(word));
        if (word) break;
    }
    while (i > 0 && !p[i - 1]) --i;
    return i - 1;
}

}  // namespace

int FindInkBox(const uint8_t* glyph, int width, int height, InkBox* box) {
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = glyph + static_cast<size_t>(y) * width;
        const int first = FirstInk(row, width);
        if (first == width) continue;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, LastInk(row, width));
    }
    if (top < 0 || (left == right && top == bottom)) return kErrNoInk;
    box->left = static_cast<int16_t>(std::min(left, 32767));
    box->top = static_cast<int16_t>(std::min(top, 32767));
    box->right = static_cast<int16_t>(std::min(right, 32767));
    box->bottom = static_cast<int16_t>(std::min(bottom, 32767));
    box->width = static_cast<int16_t>(std::min(right - left + 1, 32767));
    box->height = static_cast<int16_t>(std::min(bottom - top + 1, 32767));
    return 0;
}

Placement GridPlacement(int w, int h) {
    Placement p;
    if (w <= h) {
        const int c = std::max(2, (ISqrt(1024 * w / h) * kGridFill) >> 5);
        p = {c, kGridFill, (kGridSide - c) / 2, 1};
    } else {
        const int c = std::max(2, (ISqrt(1024 * h / w) * kGridFill) >> 5);
        p = {kGridFill, c, 1, (kGridSide - c) / 2};
    }
    return p;
}

namespace {

// Ink counts and coordinate sums of a row or column profile on either side
// of `centre` (the centre itself on the near side); counts start at 1 so they
// always divide.
struct HalfSums {
    int64_t countNear = 1, sumNear = 0, countFar = 1, sumFar = 0;
};
HalfSums SumsAroundCentre(const int64_t* counts, int n, int64_t centre) {
    HalfSums h;
    for (int i = 0; i < n; ++i) {
        if (i <= centre) {
            h.countNear += counts[i];
            h.sumNear += i * counts[i];
        } else {
            h.countFar += counts[i];
            h.sumFar += i * counts[i];
        }
    }
    return h;
}

}  // namespace

// One pass counts the ink of every box row and column; all sums follow from
// those counts. Sums are 64-bit: a solid 256 x 256 box overflows 32-bit
// coordinate sums once they are scaled by 1024.
int GlyphMoments(const uint8_t* glyph, int stride, const InkBox& box, GlyphMomentSet* m) {
    const int w = box.width, h = box.height;
    if (w < 2 || h < 2) return kErrInvalidArgument;
    if (w > kMaxBoxSide || h > kMaxBoxSide) return kErrInvalidArgument;
    const uint8_t* origin = glyph + static_cast<size_t>(box.top) * stride + box.left;
    int64_t colCount[kMaxBoxSide] = {}, rowCount[kMaxBoxSide] = {};
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = origin + static_cast<size_t>(y) * stride;
        int64_t inRow = 0;
        for (int x = 0; x < w; ++x) {
            const int ink = row[x] == 1;
            colCount[x] += ink;
            inRow += ink;
        }
        rowCount[y] = inRow;
    }
    int64_t n = 1, sx = 0, sy = 0;
    for (int x = 0; x < w; ++x) {
        n += colCount[x];
        sx += x * colCount[x];
    }
    for (int y = 0; y < h; ++y) sy += y * rowCount[y];
    if (n < 4) return kErrNoInk;
    m->x = static_cast<int32_t>((sx * 1024 / n) / w);
    m->y = static_cast<int32_t>((sy * 1024 / n) / h);
    const int64_t cx = std::max<int64_t>(sx / n, 1);
    const int64_t cy = std::max<int64_t>(sy / n, 1);
    const HalfSums cols = SumsAroundCentre(colCount, w, cx);
    const HalfSums rows = SumsAroundCentre(rowCount, h, cy);
    const int64_t left = cols.sumNear * 1024 / cols.countNear;
    const int64_t right = cols.sumFar * 1024 / cols.countFar;
    const int64_t upper = rows.sumNear * 1024 / rows.countNear;
    const int64_t lower = rows.sumFar * 1024 / rows.countFar;
    if (!(left < right) || !(upper < lower)) return kErrNoInk;
    m->left = static_cast<int32_t>(left / w);
    m->right = static_cast<int32_t>(right / w);
    m->upper = static_cast<int32_t>(upper / h);
    m->lower = static_cast<int32_t>(lower / h);
    return 0;
}

int QuadraticCoefficients(int a, QuadraticPair* pair) {
    if (a < 1 || a > 1023) return kErrInvalidArgument;
    if (a > kQuadraticUpper) {
        *pair = {1024, 0};
    } else if (a < kQuadraticLower) {
        *pair = {-1024, 2048};
    } else {
        const int c0 = ((a - 512) * 1024) / (a - ((a * a) >> 10));
        *pair = {c0, 1024 - c0};
    }
    return 0;
}

int FixedSine(int x) {
    int folded, sign = 1;
    if (x <= 512) {
        folded = x;
    } else if (x <= 1024) {
        folded = 1024 - x;
    } else if (x <= 1536) {
        folded = x - 1024;
        sign = -1;
    } else {
        folded = 2048 - x;
        sign = -1;
    }
    if (folded == 512) return 1024 * sign;
    const int i = folded / 4, r = folded % 4;
    const int v = r == 0 ? kSineTable[i] : ((4 - r) * kSineTable[i] + r * kSineTable[i + 1]) >> 2;
    return v * sign;
}

// At m = 0 and m = 512 the sine is 0; the quotient then tends to -inf and
// +inf, so the clamp's ends are the limits.
int BalanceCorrection(const QuadraticPair& pair, int p, int q) {
    const int64_t m = (Quadratic(pair, q) - Quadratic(pair, p)) >> 11;
    const int s = FixedSine(static_cast<int>(std::clamp<int64_t>(2 * m, 0, 2048)));
    if (s == 0) return m < 256 ? -kMaxCorrection : kMaxCorrection;
    const int64_t k = ((m - 256) * 1024) / s;
    return static_cast<int>(std::clamp<int64_t>(k, -kMaxCorrection, kMaxCorrection));
}

int MapCoordinate(int t, const QuadraticPair& pair, int n, int k) {
    const int64_t v = Quadratic(pair, t);
    const int s = FixedSine(static_cast<int>(std::clamp<int64_t>((2 * v) >> 10, 0, 2048)));
    const int64_t r = ((s * static_cast<int64_t>(k) + v) * n) >> 20;
    return static_cast<int>(std::clamp<int64_t>(r, 0, n));
}

int NormalizeToGrid(uint8_t grid[kGridBytes], const uint8_t* glyph, int stride, const InkBox& box) {
    const int w = box.width, h = box.height;
    if (w < 1 || h < 1 || w > kMaxBoxSide || h > kMaxBoxSide) return kErrInvalidArgument;
    const Placement place = GridPlacement(w, h);
    const uint8_t* origin = glyph + static_cast<size_t>(box.top) * stride + box.left;
    GlyphMomentSet m{};
    const int momentCode = GlyphMoments(glyph, stride, box, &m);
    std::memset(grid, 0, kGridBytes);
    if (momentCode != 0 || kElongation * w < h || kElongation * h < w ||
        (w < kTinySide && h < kTinySide)) {
        for (int r = 0; r < place.height; ++r) {
            const int sy = r * h / place.height;
            uint8_t* out = grid + (place.yOffset + r) * kGridSide + place.xOffset;
            for (int k = 0; k < place.width; ++k) {
                out[k] = Ink(origin, stride, k * w / place.width, sy) ? 1 : 0;
            }
        }
        return 0;
    }
    QuadraticPair px, py;
    if (QuadraticCoefficients(m.x, &px) != 0 || QuadraticCoefficients(m.y, &py) != 0) {
        return kErrInvalidArgument;
    }
    const int kx = BalanceCorrection(px, m.left, m.right);
    const int ky = BalanceCorrection(py, m.upper, m.lower);
    int rowEnd[kMaxBoxSide], colEnd[kMaxBoxSide];
    for (int i = 0; i < h; ++i) {
        rowEnd[i] = std::min(MapCoordinate(i * (1024 / h), py, place.height, ky), place.height - 1);
    }
    for (int j = 0; j < w; ++j) {
        colEnd[j] = std::min(MapCoordinate(j * (1024 / w), px, place.width, kx), place.width - 1);
    }
    // Consecutive ink pixels whose target columns adjoin are written as one
    // span per target row. While the column ends never fall, a run of ink
    // pixels j0..j1 covers exactly the columns from the start of j0 to
    // colEnd[j1], and the runs are found a word at a time.
    bool rising = true;
    for (int j = 1; j < w; ++j) rising = rising && colEnd[j] >= colEnd[j - 1];
    for (int i = 0; i < h; ++i) {
        const int rowStart = i == 0 ? 0 : rowEnd[i - 1] + 1;
        if (rowStart > rowEnd[i]) continue;
        const uint8_t* src = origin + static_cast<size_t>(i) * stride;
        uint8_t* first = grid + (place.yOffset + rowStart) * kGridSide + place.xOffset;
        const int rows = rowEnd[i] - rowStart + 1;
        int spanStart = 0, spanEnd = -2;  // pending span, empty
        auto flush = [&] {
            if (spanEnd < spanStart) return;
            for (int r = 0; r < rows; ++r) {
                std::memset(first + r * kGridSide + spanStart, 1,
                            static_cast<size_t>(spanEnd - spanStart + 1));
            }
        };
        if (rising) {
            for (int j = 0;;) {
                j += FirstInk(src + j, w - j);
                if (j >= w) break;
                const int j0 = j;
                j += FirstBlank(src + j, w - j);
                spanStart = j0 == 0 ? 0 : colEnd[j0 - 1] + 1;
                spanEnd = colEnd[j - 1];
                flush();
            }
            continue;
        }
        for (int j = 0; j < w; ++j) {
            if (!src[j]) continue;
            const int c0 = j == 0 ? 0 : colEnd[j - 1] + 1, c1 = colEnd[j];
            if (c0 > c1) continue;
            if (c0 == spanEnd + 1) {
                spanEnd = c1;
            } else {
                flush();
                spanStart = c0;
                spanEnd = c1;
            }
        }
        flush();
    }
    return 0;
}

int NormalizeGlyph(uint8_t grid[kGridBytes], const uint8_t* glyph, int width, int height) {
    if (!grid) return 0;
    std::memset(grid, 0, kGridBytes);
    if (!glyph || width <= 0 || height <= 0) return 0;
    InkBox box;
    if (FindInkBox(glyph, width, height, &box) != 0) return 0;
    if (box.width < 1 || box.width > kMaxBoxSide || box.height < 1 || box.height > kMaxBoxSide) {
        return 0;
    }
    if (NormalizeToGrid(grid, glyph, width, box) != 0) return 0;
    for (int i = 0; i < kGridBytes; ++i) {
        if (grid[i]) return 1;
    }
    return 0;
}

}  // namespace glyphcore
