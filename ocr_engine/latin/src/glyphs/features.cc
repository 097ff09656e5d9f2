// Raw features of the Latin classifier and their projection.
//
// A glyph is trimmed of stray edge columns, its ink box sampled onto a 64 x 64
// map (single pixels, or a majority over s x s blocks for large glyphs), and
// described by 64 block ink counts and 196 contour direction counts (4
// directions x 7 x 7 overlapping 16-pixel zones). A fixed integer matrix
// projects the 260 counts to the 64 bytes that prototypes are stored in.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "glyphcore_latin/glyphs/classify.h"
#include "latin_shared.h"

namespace glyphcore {

const uint8_t kContourDirections[256] = {
    0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x3, 0x0, 0x3, 0x0, 0x3, 0x0, 0x3,  // 0x00
    0x0, 0x1, 0x9, 0x1, 0x0, 0x1, 0x9, 0x1, 0x0, 0x1, 0x9, 0x1, 0x0, 0x1, 0x9, 0x1,  // 0x10
    0x0, 0x9, 0x8, 0x8, 0xC, 0xD, 0x8, 0x8, 0x0, 0xB, 0x8, 0x8, 0xC, 0xD, 0x8, 0x8,  // 0x20
    0x0, 0x1, 0x8, 0x9, 0xC, 0x1, 0x8, 0x9, 0x0, 0x1, 0x8, 0x9, 0xC, 0x1, 0x8, 0x9,  // 0x30
    0x0, 0x0, 0xC, 0xC, 0x4, 0x4, 0x4, 0x4, 0x6, 0x7, 0xE, 0x0, 0x4, 0x4, 0x4, 0x4,  // 0x40
    0x0, 0x1, 0xD, 0x1, 0x4, 0x5, 0x4, 0x5, 0x6, 0x1, 0x0, 0x1, 0x4, 0x5, 0x5, 0x0,  // 0x50
    0x0, 0x9, 0x8, 0x8, 0x4, 0x4, 0xC, 0xC, 0x6, 0x0, 0x8, 0x8, 0x4, 0x4, 0xC, 0x0,  // 0x60
    0x0, 0x1, 0x8, 0x9, 0x4, 0x5, 0xC, 0x0, 0x6, 0x1, 0x0, 0x0, 0x4, 0x0, 0x0, 0x0,  // 0x70
    0x0, 0x0, 0x0, 0x0, 0x6, 0x6, 0x6, 0x6, 0x2, 0x2, 0x2, 0x2, 0x2, 0x2, 0x2, 0x2,  // 0x80
    0x3, 0x1, 0xB, 0x1, 0xD, 0x1, 0x0, 0x1, 0x2, 0x3, 0x2, 0x3, 0x2, 0x3, 0x2, 0x0,  // 0x90
    0x0, 0x9, 0x8, 0x8, 0xE, 0x0, 0x8, 0x8, 0x2, 0x2, 0xA, 0xA, 0x2, 0x2, 0xA, 0x0,  // 0xA0
    0x3, 0x1, 0x8, 0x9, 0x0, 0x1, 0x8, 0x0, 0x2, 0x3, 0xA, 0x0, 0x2, 0x0, 0x0, 0x0,  // 0xB0
    0x0, 0x0, 0xC, 0xC, 0x4, 0x4, 0x4, 0x4, 0x2, 0x2, 0x2, 0x2, 0x3, 0x3, 0x3, 0x0,  // 0xC0
    0x3, 0x1, 0x0, 0x1, 0x4, 0x1, 0x4, 0x0, 0x2, 0x3, 0x2, 0x0, 0x6, 0x0, 0x0, 0x0,  // 0xD0
    0x0, 0x9, 0x8, 0x8, 0x4, 0x4, 0xC, 0x0, 0x2, 0x2, 0xA, 0x0, 0x6, 0x0, 0x0, 0x0,  // 0xE0
    0x0, 0x1, 0x8, 0x0, 0x4, 0x0, 0x0, 0x0, 0x2, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0,  // 0xF0
};

namespace {

constexpr int kSide = kLatinMapSide;
constexpr int kMapRows = 62;       // output rows 1..62 are sampled
constexpr int kBlockDivisor = 30;  // block size s: the ink height over this, rounded
constexpr int kDirectionStep = 4;  // added per direction and zone
constexpr int kZones = 7;
constexpr int kZoneShift = 3;  // zones sit on an 8-pixel grid
constexpr int kProjectionShift = 17;
constexpr int kProjectionCentre = 127;
constexpr int kTrimMaxWidth = 4000, kTrimMaxHeight = 2000;
// Edge columns are trimmed off glyphs over twice as tall as wide. A stem is
// over four times taller than wide and at most a few columns: beside an inner
// column inked over two thirds of the rows, its edge column goes when inked
// over less than half of them, or in several runs.
constexpr int kMinTrimWidth = 3, kTrimAspect = 2, kStemAspect = 4, kStemMaxWidth = 6;
constexpr int kFullColumnNum = 2, kFullColumnDen = 3, kBrokenRuns = 3;
// An inner column missing fewer than this many rows is full.
constexpr int kFullColumnSlack = 3;
// Glyphs under a third as wide as tall are sampled pixel by pixel.
constexpr int kNarrowGlyphDiv = 3;

// The 64 bytes (0 or 1) of a map row as a mask, bit x = column x: each
// multiplication gathers the low bits of eight bytes into one byte.
inline uint64_t GatherLowBits(uint64_t eightBytes) {
    constexpr uint64_t kGather = 0x0102040810204080ull;
    return (eightBytes * kGather) >> 56;
}

inline uint64_t RowMask(const uint8_t* row) {
    uint64_t m = 0;
    for (int g = 0; g < 8; ++g) {
        uint64_t v;
        std::memcpy(&v, row + 8 * g, 8);
        m |= GatherLowBits(v) << (8 * g);
    }
    return m;
}

// The same mask of 64 samples sample(k) (0 or 1), their bytes put together
// in a register as they would lie in memory.
template <class Sample>
inline uint64_t SampledMask(Sample sample) {
    uint64_t m = 0;
    for (int g = 0; g < 8; ++g) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(sample(8 * g + i)) << (8 * i);
        m |= GatherLowBits(v) << (8 * g);
    }
    return m;
}

inline void ClearPixel(uint8_t* bitmap, int stride, int y, int x) {
    bitmap[static_cast<size_t>(y) * stride + (x >> 3)] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
}

struct ColumnInk {
    int rows = 0;  // rows with ink in the column
    int runs = 0;  // vertical ink runs
};

ColumnInk MeasureColumn(const uint8_t* bitmap, int stride, int height, int x) {
    ColumnInk c;
    bool above = false;
    for (int y = 0; y < height; ++y) {
        const bool ink = Pixel(bitmap, stride, y, x);
        if (ink) {
            ++c.rows;
            if (!above) ++c.runs;
        }
        above = ink;
    }
    return c;
}

void ClearColumn(uint8_t* bitmap, int stride, int height, int x, bool whole) {
    const int last = whole ? height - 1 : height - 3;
    for (int y = 0; y <= last; ++y) ClearPixel(bitmap, stride, y, x);
}

}  // namespace

void TrimEdgeColumns(uint8_t* bitmap, int height, int width) {
    const int W = width, H = height;
    if (W < kMinTrimWidth || W >= kTrimMaxWidth || H <= 0 || H >= kTrimMaxHeight ||
        kTrimAspect * W >= H)
        return;
    const int stride = (W + 7) / 8;
    const int c1 = MeasureColumn(bitmap, stride, H, 1).rows;
    const int cR = MeasureColumn(bitmap, stride, H, W - 2).rows;
    const ColumnInk col0 = MeasureColumn(bitmap, stride, H, 0);
    const ColumnInk colW = MeasureColumn(bitmap, stride, H, W - 1);
    const int c0 = col0.rows, r0 = col0.runs, cW = colW.rows, rW = colW.runs;
    if (kStemAspect * W < H && W <= kStemMaxWidth &&
        (kFullColumnDen * c1 > kFullColumnNum * H || kFullColumnDen * cR > kFullColumnNum * H)) {
        if (2 * c0 < H || r0 >= kBrokenRuns) ClearColumn(bitmap, stride, H, 0, r0 >= kBrokenRuns);
        if (2 * cW < H || rW >= kBrokenRuns)
            ClearColumn(bitmap, stride, H, W - 1, rW >= kBrokenRuns);
        return;
    }
    if (r0 >= kBrokenRuns && c1 > H - kFullColumnSlack)
        ClearColumn(bitmap, stride, H, 0, 2 * c0 > H);
    if (!(rW >= kBrokenRuns || (2 * cW < H && rW != 2))) return;
    if (!(cR > H - kFullColumnSlack)) return;
    ClearColumn(bitmap, stride, H, W - 1, 2 * cW > H);
    if (2 * c0 < H && c1 > H - kFullColumnSlack && r0 > 1) ClearColumn(bitmap, stride, H, 0, false);
}

namespace {

// The bytes (0 or 1) of the eight pixels of a packed byte, leftmost first in
// memory: rows are expanded once and then sampled by plain loads.
struct ExpandTable {
    uint64_t v[256];
    constexpr ExpandTable() : v() {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i)
                if (b & (0x80 >> i)) v[b] |= 1ull << (8 * i);
    }
};
constexpr ExpandTable kExpand;

// The same with bit i (not 0x80 >> i) as byte i: a map row's mask, a byte
// at a time, back into bytes.
struct ExpandLowFirstTable {
    uint64_t v[256];
    constexpr ExpandLowFirstTable() : v() {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i)
                if (b & (1 << i)) v[b] |= 1ull << (8 * i);
    }
};
constexpr ExpandLowFirstTable kExpandLowFirst;

// Glyph rows up to this many packed bytes are expanded into stack buffers;
// wider ones (never a glyph of a text line) take the heap.
constexpr int kStackStride = 64;
// Bytes readable past an expanded row: a group of samples is read as the 16
// bytes from its first.
constexpr int kSampleReach = 16;

// A byte buffer on the stack when it fits, else on the heap.
class WorkBytes {
public:
    explicit WorkBytes(size_t n) {
        if (n <= sizeof(local_)) {
            data_ = local_;
        } else {
            heap_.resize(n);
            data_ = heap_.data();
        }
    }
    uint8_t* data() { return data_; }

private:
    uint8_t local_[kStackStride * 8 + kSampleReach];
    std::vector<uint8_t> heap_;
    uint8_t* data_;
};

// Expands `bytes` packed bytes into one byte per pixel.
inline void ExpandRow(const uint8_t* src, int bytes, uint8_t* out) {
    for (int b = 0; b < bytes; ++b) std::memcpy(out + 8 * b, &kExpand.v[src[b]], 8);
}

#if defined(__x86_64__) || defined(__i386__)
bool HasAvx2();

// The 64 columns sampled from an expanded row, eight at a time by a byte
// shuffle of the 16 bytes from the group's first column: usable when every
// group of eight spans at most 16 columns (glyphs up to 112 pixels wide).
struct ColumnShuffle {
    bool usable = false;
    int first[8] = {};                     // each group's first column
    alignas(16) uint8_t pick[8][16] = {};  // offsets from it, low 8 bytes
};

ColumnShuffle ShuffleOf(const int xs[kSide]) {
    ColumnShuffle c;
    for (int g = 0; g < 8; ++g) {
        c.first[g] = xs[8 * g];
        if (xs[8 * g + 7] - xs[8 * g] >= kSampleReach) return c;
        for (int i = 0; i < 8; ++i) c.pick[g][i] = static_cast<uint8_t>(xs[8 * g + i] - xs[8 * g]);
        for (int i = 8; i < 16; ++i) c.pick[g][i] = 0x80;  // zero
    }
    c.usable = true;
    return c;
}

__attribute__((target("avx2"))) uint64_t ShuffledMask(const uint8_t* pixels,
                                                      const ColumnShuffle& c) {
    uint64_t m = 0;
    for (int g = 0; g < 8; ++g) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + c.first[g]));
        const __m128i picked =
            _mm_shuffle_epi8(row, _mm_load_si128(reinterpret_cast<const __m128i*>(c.pick[g])));
        // Bytes of 0 or 1 moved to their top bit, read out as a bit each.
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(picked, 7)));
        m |= static_cast<uint64_t>(bits & 0xFF) << (8 * g);
    }
    return m;
}
#endif

// The first of n rows or columns with ink (0 when none) and the last one
// above `stop` (n - 1 when none).
template <class HasInk>
void InkExtent(int n, int stop, HasInk hasInk, int* first, int* last) {
    *first = 0;
    for (int i = 0; i < n; ++i) {
        if (hasInk(i)) {
            *first = i;
            break;
        }
    }
    *last = n - 1;
    for (int i = n - 1; i > stop; --i) {
        if (hasInk(i)) {
            *last = i;
            break;
        }
    }
}

// Normalisation into the map rows as masks (bit x = column x), and into the
// map's bytes when `map` is given: the classifier itself reads the masks only.
void NormalizeInto(const uint8_t* bitmap, int width, int height, uint8_t* map,
                   uint64_t masks[kSide], int* inkWidth, int* inkHeight) {
    const int W = width, H = height, stride = (W + 7) / 8;
    auto rowHasInk = [&](int y) {
        const uint8_t* row = bitmap + static_cast<size_t>(y) * stride;
        for (int b = 0; b < stride; ++b)
            if (row[b] != 0) return true;
        return false;
    };
    int top, bottom;
    InkExtent(H, H / 2, rowHasInk, &top, &bottom);
    // Columns with ink between top and bottom: the OR of those rows.
    WorkBytes columnBuffer(static_cast<size_t>(stride));
    uint8_t* columns = columnBuffer.data();
    std::memset(columns, 0, static_cast<size_t>(stride));
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = bitmap + static_cast<size_t>(y) * stride;
        for (int b = 0; b < stride; ++b) columns[b] |= row[b];
    }
    auto columnHasInk = [&](int x) { return (columns[x >> 3] & (0x80 >> (x & 7))) != 0; };
    int left, right;
    InkExtent(W, 0, columnHasInk, &left, &right);
    const int IW = right - left + 1, IH = bottom - top + 1;
    *inkWidth = IW;
    *inkHeight = IH;
    int s = (IH + kBlockDivisor / 2) / kBlockDivisor;
    if (IW < IH / kNarrowGlyphDiv) s = 1;
    if (map != nullptr) {
        std::memset(map, 0, kSide);
        std::memset(map + (kSide - 1) * kSide, 0, kSide);
    }
    masks[0] = masks[kSide - 1] = 0;
    int xs[kSide];
    for (int k = 0; k < kSide; ++k) xs[k] = left + (k * IW) / kSide;
    // One row of pixels as bytes, or of block ink counts; padded to whole
    // packed bytes.
    WorkBytes pixelBuffer(static_cast<size_t>(stride) * 8 + kSampleReach);
    uint8_t* pixels = pixelBuffer.data();
    std::memset(pixels + static_cast<size_t>(stride) * 8, 0, kSampleReach);
#if defined(__x86_64__) || defined(__i386__)
    ColumnShuffle shuffle;
    if (s <= 1 && HasAvx2()) shuffle = ShuffleOf(xs);
#endif
    const int blocks = s > 1 ? W / s + 1 : 0;
    int blockLocal[kStackStride * 8];
    std::vector<int> blockHeap(blocks > kStackStride * 8 ? blocks : 0);
    int* blockInk = blocks > kStackStride * 8 ? blockHeap.data() : blockLocal;
    // Output rows that sample the same source row (or block row) are equal.
    int sampled = -1;
    for (int r = 0; r < kMapRows; ++r) {
        const int y = top + (r * IH) / kMapRows;
        const int source = s <= 1 ? y : s * (y / s);
        if (source == sampled) {
            masks[r + 1] = masks[r];
            continue;
        }
        sampled = source;
        uint64_t m = 0;
        if (s <= 1) {
            ExpandRow(bitmap + static_cast<size_t>(y) * stride, stride, pixels);
#if defined(__x86_64__) || defined(__i386__)
            if (shuffle.usable) {
                m = ShuffledMask(pixels, shuffle);
            } else {
                m = SampledMask([&](int k) { return pixels[xs[k]]; });
            }
#else
            m = SampledMask([&](int k) { return pixels[xs[k]]; });
#endif
        } else {
            // Ink counts of the s x s blocks of this block row.
            const int y0 = source, y1 = std::min(y0 + s, H);
            const int half = (s * s) / 2;
            std::fill(blockInk, blockInk + blocks, 0);
            for (int yy = y0; yy < y1; ++yy) {
                ExpandRow(bitmap + static_cast<size_t>(yy) * stride, stride, pixels);
                // Block by block: no division per pixel.
                for (int b = 0, x0 = 0; x0 < W; ++b, x0 += s) {
                    const int x1 = std::min(x0 + s, W);
                    int sum = 0;
                    for (int xx = x0; xx < x1; ++xx) sum += pixels[xx];
                    blockInk[b] += sum;
                }
            }
            m = SampledMask([&](int k) { return blockInk[xs[k] / s] > half ? 1 : 0; });
        }
        // Ink in an edge column moves one inwards.
        constexpr uint64_t kFirst = 1, kLast = 1ull << (kSide - 1);
        if (m & kFirst) m |= kFirst << 1;
        if (m & kLast) m |= kLast >> 1;
        m &= ~(kFirst | kLast);
        masks[r + 1] = m;
    }
    if (map == nullptr) return;
    for (int r = 1; r < kSide - 1; ++r)
        for (int g = 0; g < kSide / 8; ++g)
            std::memcpy(map + r * kSide + 8 * g, &kExpandLowFirst.v[(masks[r] >> (8 * g)) & 0xFF],
                        8);
}

void BlockInkCountsOfMasks(const uint64_t masks[kSide], uint8_t out[kBlockCountFeatures]) {
    // Set bits of every byte of a row at once (each byte at most 8), summed
    // over the eight rows of a block row (each byte at most 64).
    constexpr uint64_t k55 = 0x5555555555555555ull, k33 = 0x3333333333333333ull,
                       k0F = 0x0F0F0F0F0F0F0F0Full;
    for (int by = 0; by < 8; ++by) {
        uint64_t sum = 0;
        for (int y = 8 * by; y < 8 * by + 8; ++y) {
            uint64_t x = masks[y];
            x -= (x >> 1) & k55;
            x = (x & k33) + ((x >> 2) & k33);
            sum += (x + (x >> 4)) & k0F;
        }
        for (int bx = 0; bx < 8; ++bx)
            out[8 * by + bx] = static_cast<uint8_t>(out[8 * by + bx] + ((sum >> (8 * bx)) & 0xFF));
    }
}

// A contour pixel's directions, one count per direction in the bytes of a
// word (direction d in byte d), from its 3 x 3 neighbourhood: columns x - 1 ..
// x + 1 of the row above in bits 0-2, of its own row in bits 3-5 and of the
// row below in bits 6-8; the centre is left out of the contour pattern.
uint32_t PixelDirections(int neighbourhood) {
    // Pattern bits of the row below run SW, S, SE as bits 3, 2, 1.
    static constexpr uint8_t kBelow[8] = {0, 8, 4, 12, 2, 10, 6, 14};
    const int up = neighbourhood & 7, mid = (neighbourhood >> 3) & 7, down = neighbourhood >> 6;
    const int pattern = (up << 5) | ((mid & 1) << 4) | (mid >> 2) | kBelow[down];
    uint32_t v = 0;
    for (int d = 0; d < 4; ++d)
        if (kContourDirections[pattern] & (1 << d)) v += 1u << (8 * d);
    return v;
}

// The same for the two pixels of columns 2q and 2q + 1, those of them that
// are contour pixels, at once: columns 2q - 1 .. 2q + 2 of the three rows in
// bits 0-3, 4-7 and 8-11, as three shifts of the rows give them. A pair lies
// in one 8-column cell, and contour pixels mostly come side by side, so a row
// takes fewer steps. Made at start-up from the direction table
// (constant-initialised, so already in place).
struct PairDirections {
    uint32_t v[4096];
    PairDirections() : v() {
        for (int i = 0; i < 4096; ++i) {
            const int up = i & 15, mid = (i >> 4) & 15, down = i >> 8;
            for (int k = 0; k < 2; ++k)
                if ((mid >> (k + 1)) & 1)
                    v[i] += PixelDirections(((up >> k) & 7) | (((mid >> k) & 7) << 3) |
                                            (((down >> k) & 7) << 6));
        }
    }
};
const PairDirections kPairDirections;

// The contour map goes into `contour` when given; the classifier needs the
// counts only.
void ContourDirectionsOfMasks(const uint64_t ink[kSide], uint8_t* contour,
                              uint8_t out[kDirectionFeatures]) {
    // The contour test and the neighbour patterns are a few shifts per row.
    uint64_t edge[kSide];
    constexpr uint64_t kInner = ~(1ull | (1ull << (kSide - 1)));  // columns 1..62
    edge[0] = edge[kSide - 1] = 0;
    for (int y = 1; y < kSide - 1; ++y) {
        const uint64_t m = ink[y], up = ink[y - 1], down = ink[y + 1];
        const uint64_t allFour = up & down & (m << 1) & (m >> 1);
        const uint64_t band = up | m | down;
        const uint64_t any8 = up | down | (band << 1) | (band >> 1);
        edge[y] = m & ~allFour & any8 & kInner;
    }
    if (contour != nullptr) {
        std::memset(contour, 0, kLatinMapBytes);
        for (int y = 1; y < kSide - 1; ++y)
            for (uint64_t bits = edge[y]; bits != 0; bits &= bits - 1)
                contour[y * kSide + __builtin_ctzll(bits)] = 1;
    }
    // Directions per 8 x 8 cell first, a byte each; a zone is the sum of its
    // 2 x 2 cells, added as whole words. A cell holds at most 63 contour
    // pixels (were all 64 inked, its inner 36 would have ink on all four
    // sides), so four cells' counts stay under 256 and no byte carries into
    // the next.
    constexpr int kCells = kSide >> kZoneShift;
    uint32_t cells[kCells * kCells] = {};  // index kCells x (cell column) + cell row
    // Column c of a row at bit c + 1 of its shifted mask, so that a pair's
    // four columns from 2q - 1 on are bits 2q .. 2q + 3 (column 63 is never a
    // contour pixel, so nothing is lost off the top).
    constexpr uint64_t kPairStarts = 0x5555555555555555ull;
    for (int y = 1; y < kSide - 1; ++y) {
        uint64_t pairs = (edge[y] | (edge[y] >> 1)) & kPairStarts;
        uint32_t* row = cells + (y >> kZoneShift);
        const uint64_t above = edge[y - 1] << 1, here = edge[y] << 1, below = edge[y + 1] << 1;
        while (pairs != 0) {
            const int x = __builtin_ctzll(pairs);
            pairs &= pairs - 1;
            const unsigned index = static_cast<unsigned>(
                ((above >> x) & 15) | (((here >> x) & 15) << 4) | (((below >> x) & 15) << 8));
            row[(x >> kZoneShift) * kCells] += kPairDirections.v[index];
        }
    }
    for (int zx = 0; zx < kZones; ++zx) {
        for (int zy = 0; zy < kZones; ++zy) {
            const uint32_t* c = cells + kCells * zx + zy;
            const uint32_t zone = c[0] + c[1] + c[kCells] + c[kCells + 1];
            for (int d = 0; d < 4; ++d) {
                const int n = static_cast<int>((zone >> (8 * d)) & 0xFF);
                uint8_t& v = out[49 * d + kZones * zx + zy];
                // Saturate rather than wrap: a wrapped count would make a
                // dense zone look empty. Adding the steps one at a time with
                // saturation gives the same value.
                v = static_cast<uint8_t>(std::min(255, v + kDirectionStep * n));
            }
        }
    }
}

void MasksOfMap(const uint8_t map[kLatinMapBytes], uint64_t masks[kSide]) {
    for (int y = 0; y < kSide; ++y) masks[y] = RowMask(map + y * kSide);
}

}  // namespace

int NormalizeLatinGlyph(const uint8_t* bitmap, int width, int height, uint8_t map[kLatinMapBytes],
                        int* inkWidth, int* inkHeight) {
    uint64_t masks[kSide];
    NormalizeInto(bitmap, width, height, map, masks, inkWidth, inkHeight);
    return 0;
}

void BlockInkCounts(const uint8_t map[kLatinMapBytes], uint8_t out[kBlockCountFeatures]) {
    uint64_t masks[kSide];
    MasksOfMap(map, masks);
    BlockInkCountsOfMasks(masks, out);
}

void ContourDirectionCountsInto(const uint8_t map[kLatinMapBytes], uint8_t contour[kLatinMapBytes],
                                uint8_t out[kDirectionFeatures]) {
    uint64_t masks[kSide];
    MasksOfMap(map, masks);
    ContourDirectionsOfMasks(masks, contour, out);
}

void ContourDirectionCounts(const uint8_t map[kLatinMapBytes], uint8_t out[kDirectionFeatures],
                            LatinState*) {
    uint64_t masks[kSide];
    MasksOfMap(map, masks);
    ContourDirectionsOfMasks(masks, nullptr, out);
}

void RawLatinFeatures(uint8_t* bitmap, int width, int height, uint8_t map[kLatinMapBytes],
                      uint8_t contour[kLatinMapBytes], uint8_t raw[kLatinRawFeatures],
                      int* inkWidth, int* inkHeight) {
    std::memset(raw, 0, kLatinRawFeatures);
    TrimEdgeColumns(bitmap, height, width);
    uint64_t masks[kSide];
    NormalizeInto(bitmap, width, height, map, masks, inkWidth, inkHeight);
    BlockInkCountsOfMasks(masks, raw);
    ContourDirectionsOfMasks(masks, contour, raw + kBlockCountFeatures);
}

namespace {

// The projection row by row: sum of w[j] x raw[j] over the 260 counts.
inline uint8_t ProjectedByte(int32_t sum) {
    const int v = (sum >> kProjectionShift) + kProjectionCentre;
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

void ProjectPlain(const int16_t* matrix, uint8_t projected[kLatinVectorBytes],
                  const int16_t wide[kLatinRawFeatures]) {
    for (int i = 0; i < kLatinVectorBytes; ++i) {
        const int16_t* w = matrix + static_cast<size_t>(i) * kLatinRawFeatures;
        int32_t sum = 0;
        for (int j = 0; j < kLatinRawFeatures; ++j) sum += static_cast<int32_t>(w[j]) * wide[j];
        projected[i] = ProjectedByte(sum);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Twice the lanes of the SSE2 code the compiler makes of the plain loop; the
// integer sums are the same in any order, so the bytes are too.
__attribute__((target("avx2"))) void ProjectAvx2(const int16_t* matrix,
                                                 uint8_t projected[kLatinVectorBytes],
                                                 const int16_t wide[kLatinRawFeatures]) {
    constexpr int kLanes = 16;
    constexpr int kVectorEnd = kLatinRawFeatures / kLanes * kLanes;
    for (int i = 0; i < kLatinVectorBytes; ++i) {
        const int16_t* w = matrix + static_cast<size_t>(i) * kLatinRawFeatures;
        __m256i acc = _mm256_setzero_si256();
        for (int j = 0; j < kVectorEnd; j += kLanes) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + j));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + j));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(a, b));
        }
        __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
        half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
        int32_t sum = _mm_cvtsi128_si32(half);
        for (int j = kVectorEnd; j < kLatinRawFeatures; ++j)
            sum += static_cast<int32_t>(w[j]) * wide[j];
        projected[i] = ProjectedByte(sum);
    }
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The built-in projection with its columns taken in pairs: for pair p the
// weights of raw[2p] and raw[2p + 1] lie side by side for each of the 64
// outputs, so that one multiply-add takes a pair of counts into eight sums at
// once, and a pair of zero counts (most contour zones) is passed over.
constexpr int kRawPairs = kLatinRawFeatures / 2;
static_assert(kLatinRawFeatures % 2 == 0);
struct PairedProjection {
    alignas(32) int16_t w[kRawPairs][2 * kLatinVectorBytes];
};

const PairedProjection& PairedLatinProjection() {
    static const PairedProjection paired = [] {
        PairedProjection t{};
        const int16_t* m = LatinProjection();
        for (int p = 0; p < kRawPairs; ++p)
            for (int i = 0; i < kLatinVectorBytes; ++i)
                for (int k = 0; k < 2; ++k)
                    t.w[p][2 * i + k] = m[static_cast<size_t>(i) * kLatinRawFeatures + 2 * p + k];
        return t;
    }();
    return paired;
}

__attribute__((target("avx2"))) void ProjectPairsAvx2(const PairedProjection& t,
                                                      uint8_t projected[kLatinVectorBytes],
                                                      const uint8_t raw[kLatinRawFeatures]) {
    constexpr int kSums = kLatinVectorBytes / 8;  // eight 32-bit sums a vector
    __m256i acc[kSums];
    for (__m256i& a : acc) a = _mm256_setzero_si256();
    for (int p = 0; p < kRawPairs; ++p) {
        const int pair = raw[2 * p] | (raw[2 * p + 1] << 16);
        if (pair == 0) continue;
        const __m256i counts = _mm256_set1_epi32(pair);
        const auto* w = reinterpret_cast<const __m256i*>(t.w[p]);
        for (int k = 0; k < kSums; ++k)
            acc[k] = _mm256_add_epi32(acc[k], _mm256_madd_epi16(_mm256_load_si256(w + k), counts));
    }
    alignas(32) int32_t sums[kLatinVectorBytes];
    for (int k = 0; k < kSums; ++k)
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums + 8 * k), acc[k]);
    for (int i = 0; i < kLatinVectorBytes; ++i) projected[i] = ProjectedByte(sums[i]);
}
#endif

}  // namespace

void ProjectWith(const int16_t* matrix, uint8_t projected[kLatinVectorBytes],
                 const uint8_t raw[kLatinRawFeatures]) {
    int16_t wide[kLatinRawFeatures];  // 16-bit operands let the products vectorise
    for (int j = 0; j < kLatinRawFeatures; ++j) wide[j] = raw[j];
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2()) {
        ProjectAvx2(matrix, projected, wide);
        return;
    }
#endif
    ProjectPlain(matrix, projected, wide);
}

void ProjectLatinFeatures(uint8_t projected[kLatinVectorBytes],
                          const uint8_t raw[kLatinRawFeatures]) {
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2()) {
        ProjectPairsAvx2(PairedLatinProjection(), projected, raw);
        return;
    }
#endif
    ProjectWith(LatinProjection(), projected, raw);
}

void ExtractLatinFeatures(LatinState*, uint8_t* bitmap, int width, int height,
                          uint8_t projected[kLatinVectorBytes], int* inkWidth, int* inkHeight) {
    // The raw features of RawLatinFeatures without the map and contour bytes,
    // which nothing here reads: writing them cost a fifth of the extraction.
    uint8_t raw[kLatinRawFeatures] = {};
    TrimEdgeColumns(bitmap, height, width);
    uint64_t masks[kSide];
    NormalizeInto(bitmap, width, height, nullptr, masks, inkWidth, inkHeight);
    BlockInkCountsOfMasks(masks, raw);
    ContourDirectionsOfMasks(masks, nullptr, raw + kBlockCountFeatures);
    ProjectLatinFeatures(projected, raw);
}

}  // namespace glyphcore
