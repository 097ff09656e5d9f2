// Raw features of the Latin classifier and their projection.
//
// A glyph is trimmed of stray edge columns, its ink box sampled onto a 64 x 64
// map (single pixels, or a majority over s x s blocks for large glyphs), and
// described by 64 block ink counts and 196 contour direction counts (4
// directions x 7 x 7 overlapping 16-pixel zones). A fixed integer matrix
// projects the 260 counts to the 64 bytes that prototypes are stored in.
#include <algorithm>
#include <cstring>

#include "glyphcore_latin/classify.h"

namespace glyphcore {

// Indexed by the 8-bit neighbour pattern that ContourDirectionCountsInto builds for a contour
// pixel; the low four bits of an entry pick the direction planes the pixel counts toward, and a
// zero entry adds nothing.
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
// Map rows 0 and 63 keep the zero from the memset, and columns 0 and 63 are cleared per row, so
// the border is always blank for the 3 x 3 neighbour scans.
constexpr int kMapRows = 62;       // output rows 1..62 are sampled
// For example, an ink height of 100 gives s = 115 / 30 = 3, so 3 x 3 blocks are sampled.
constexpr int kBlockDivisor = 30;  // block size s = (IH + 15) / 30
constexpr int kDirectionStep = 4;  // added per direction and zone
constexpr int kZones = 7;
// A pixel in cell c = x >> 3 counts toward zones c - 1 and c, so zone z covers pixels 8z to 8z +
// 15, and zones 0..6 span the map.
constexpr int kZoneShift = 3;  // zones sit on an 8-pixel grid
// A projected byte is (sum >> 17) + 127, clamped to 0..255.
constexpr int kProjectionShift = 17;
constexpr int kProjectionCentre = 127;
constexpr int kTrimMaxWidth = 4000, kTrimMaxHeight = 2000;

// Rows are packed eight pixels per byte, with the most significant bit as the leftmost pixel.
inline bool Pixel(const uint8_t* bitmap, int stride, int y, int x) {
    return (bitmap[static_cast<size_t>(y) * stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

inline void ClearPixel(uint8_t* bitmap, int stride, int y, int x) {
    bitmap[static_cast<size_t>(y) * stride + (x >> 3)] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
}

struct ColumnInk {
    int rows = 0;  // rows with ink in the column
    int runs = 0;  // vertical ink runs
};

// A run starts at each inked row whose row above is blank or absent; for example, a column reading
// ink, ink, blank, ink gives rows 3 and runs 2.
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

// When whole is false, the bottom two rows keep their ink.
void ClearColumn(uint8_t* bitmap, int stride, int height, int x, bool whole) {
    const int last = whole ? height - 1 : height - 3;
    for (int y = 0; y <= last; ++y) ClearPixel(bitmap, stride, y, x);
}

// Holds d * d for d in -255..255 at index d + 255, so FeatureDistance reads squares of byte
// differences by lookup.
struct SquareTable {
    int32_t v[511];
    SquareTable() {
        for (int d = -255; d <= 255; ++d) v[d + 255] = d * d;
    }
};
const SquareTable kSquares;

}  // namespace

// Edits the bitmap in place. It acts only on glyphs taller than twice their width, with W in
// 3..3999 and H in 1..1999, and can clear only column 0 and column W - 1.
void TrimEdgeColumns(uint8_t* bitmap, int height, int width) {
    const int W = width, H = height;
    if (W < 3 || W >= kTrimMaxWidth || H <= 0 || H >= kTrimMaxHeight || 2 * W >= H) return;
    const int stride = (W + 7) / 8;
    const int c1 = MeasureColumn(bitmap, stride, H, 1).rows;
    const int cR = MeasureColumn(bitmap, stride, H, W - 2).rows;
    const ColumnInk col0 = MeasureColumn(bitmap, stride, H, 0);
    const ColumnInk colW = MeasureColumn(bitmap, stride, H, W - 1);
    const int c0 = col0.rows, r0 = col0.runs, cW = colW.rows, rW = colW.runs;
    // A very narrow bar (4W < H, W <= 6) whose second or second-to-last column is inked on more
    // than two thirds of its rows loses an edge column that is under half inked or broken into
    // three runs. Only the broken case clears the full height. For example, W = 4, H = 20, c1 = 15
    // passes because 45 > 40.
    if (4 * W < H && W <= 6 && (3 * c1 > 2 * H || 3 * cR > 2 * H)) {
        if (2 * c0 < H || r0 >= 3) ClearColumn(bitmap, stride, H, 0, r0 >= 3);
        if (2 * cW < H || rW >= 3) ClearColumn(bitmap, stride, H, W - 1, rW >= 3);
        return;
    }
    // Otherwise the left column goes only when it has three or more runs and column 1 misses ink
    // on at most two rows.
    if (r0 >= 3 && c1 > H - 3) ClearColumn(bitmap, stride, H, 0, 2 * c0 > H);
    if (!(rW >= 3 || (2 * cW < H && rW != 2))) return;
    if (!(cR > H - 3)) return;
    ClearColumn(bitmap, stride, H, W - 1, 2 * cW > H);
    // The left column is reconsidered only after the right one was cleared; the function returns
    // earlier otherwise.
    if (2 * c0 < H && c1 > H - 3 && r0 > 1) ClearColumn(bitmap, stride, H, 0, false);
}

// Always returns 0. The ink box defaults to the full bitmap where a search finds nothing. The
// bottom search stops at the middle row, so bottom stays H - 1 when no lower-half row has ink.
int NormalizeLatinGlyph(const uint8_t* bitmap, int width, int height, uint8_t map[kLatinMapBytes],
                        int* inkWidth, int* inkHeight) {
    const int W = width, H = height, stride = (W + 7) / 8;
    auto rowHasInk = [&](int y) {
        const uint8_t* row = bitmap + static_cast<size_t>(y) * stride;
        for (int b = 0; b < stride; ++b)
            if (row[b] != 0) return true;
        return false;
    };
    int top = 0;
    for (int y = 0; y < H; ++y) {
        if (rowHasInk(y)) {
            top = y;
            break;
        }
    }
    int bottom = H - 1;
    for (int y = H - 1; y > H / 2; --y) {
        if (rowHasInk(y)) {
            bottom = y;
            break;
        }
    }
    auto columnHasInk = [&](int x) {
        for (int y = top; y <= bottom; ++y)
            if (Pixel(bitmap, stride, y, x)) return true;
        return false;
    };
    int left = 0;
    for (int x = 0; x < W; ++x) {
        if (columnHasInk(x)) {
            left = x;
            break;
        }
    }
    int right = W - 1;
    for (int x = W - 1; x >= 1; --x) {
        if (columnHasInk(x)) {
            right = x;
            break;
        }
    }
    const int IW = right - left + 1, IH = bottom - top + 1;
    *inkWidth = IW;
    *inkHeight = IH;
    int s = (IH + 15) / kBlockDivisor;
    // Glyphs narrower than a third of their ink height always sample single pixels.
    if (IW < IH / 3) s = 1;
    std::memset(map, 0, kLatinMapBytes);
    int xs[kSide];
    // For example, IW = 32 gives xs[k] = left + k / 2, so each ink column fills two map columns.
    for (int k = 0; k < kSide; ++k) xs[k] = left + (k * IW) / kSide;
    for (int r = 0; r < kMapRows; ++r) {
        uint8_t* out = map + (r + 1) * kSide;
        const int y = top + (r * IH) / kMapRows;
        if (s <= 1) {
            for (int k = 0; k < kSide; ++k) out[k] = Pixel(bitmap, stride, y, xs[k]) ? 1 : 0;
        } else {
            // Blocks align to multiples of s from the bitmap origin, not from the ink box, and are
            // clipped at H and W. A clipped block still needs more than half of s * s pixels
            // inked.
            const int y0 = s * (y / s), y1 = std::min(y0 + s, H);
            const int half = (s * s) / 2;
            for (int k = 0; k < kSide; ++k) {
                const int x0 = s * (xs[k] / s), x1 = std::min(x0 + s, W);
                int count = 0;
                for (int yy = y0; yy < y1; ++yy)
                    for (int xx = x0; xx < x1; ++xx) count += Pixel(bitmap, stride, yy, xx);
                out[k] = count > half ? 1 : 0;
            }
        }
        // Ink sampled into an outer column moves one column inward, so the border clearing loses
        // no stroke.
        if (out[0]) out[1] = 1;
        if (out[kSide - 1]) out[kSide - 2] = 1;
        out[0] = out[kSide - 1] = 0;
    }
    return 0;
}

// Adds into out without clearing it; RawLatinFeatures zeroes raw first. Each 8 x 8 block counts
// 0/1 values, so a count is at most 64.
void BlockInkCounts(const uint8_t map[kLatinMapBytes], uint8_t out[kBlockCountFeatures]) {
    for (int y = 0; y < kSide; ++y) {
        const uint8_t* row = map + y * kSide;
        for (int x = 0; x < kSide; ++x) out[(y >> 3) * 8 + (x >> 3)] += row[x];
    }
}

// The first pass marks inked pixels with fewer than four inked 4-neighbours and at least one inked
// 8-neighbour; interior and isolated pixels are left out. The second pass reads each contour
// pixel's 8-neighbour pattern and adds 4 per direction to up to four zones at out[49 * d + 7 * zx
// + zy]. Only contour is cleared here; out must arrive zeroed.
void ContourDirectionCountsInto(const uint8_t map[kLatinMapBytes], uint8_t contour[kLatinMapBytes],
                                uint8_t out[kDirectionFeatures]) {
    std::memset(contour, 0, kLatinMapBytes);
    for (int y = 1; y < kSide - 1; ++y) {
        for (int x = 1; x < kSide - 1; ++x) {
            const int i = y * kSide + x;
            if (!map[i]) continue;
            const int four = map[i - kSide] + map[i + kSide] + map[i - 1] + map[i + 1];
            if (four >= 4) continue;
            const int eight = four + map[i - kSide - 1] + map[i - kSide + 1] + map[i + kSide - 1] +
                              map[i + kSide + 1];
            if (eight > 0) contour[i] = 1;
        }
    }
    for (int y = 1; y < kSide - 1; ++y) {
        for (int x = 1; x < kSide - 1; ++x) {
            const int i = y * kSide + x;
            if (!contour[i]) continue;
            const int pattern = (contour[i - kSide + 1] << 7) | (contour[i - kSide] << 6) |
                                (contour[i - kSide - 1] << 5) | (contour[i - 1] << 4) |
                                (contour[i + kSide - 1] << 3) | (contour[i + kSide] << 2) |
                                (contour[i + kSide + 1] << 1) | contour[i + 1];
            const int dirs = kContourDirections[pattern];
            if (dirs == 0) continue;
            const int cx = x >> kZoneShift, ry = y >> kZoneShift;
            for (int d = 0; d < 4; ++d) {
                if (!(dirs & (1 << d))) continue;
                for (int zx = cx - 1; zx <= cx; ++zx) {
                    if (zx < 0 || zx >= kZones) continue;
                    for (int zy = ry - 1; zy <= ry; ++zy) {
                        if (zy < 0 || zy >= kZones) continue;
                        uint8_t& v = out[49 * d + kZones * zx + zy];
                        // Saturate rather than wrap: a wrapped count would make
                        // a dense zone look empty.
                        v = static_cast<uint8_t>(std::min(255, v + kDirectionStep));
                    }
                }
            }
        }
    }
}

// Uses the state's contourMap as scratch and overwrites it.
void ContourDirectionCounts(const uint8_t map[kLatinMapBytes], uint8_t out[kDirectionFeatures],
                            LatinState* s) {
    ContourDirectionCountsInto(map, s->contourMap, out);
}

// raw holds the 64 block counts followed by the 196 direction counts. Both counters accumulate, so
// raw is zeroed first. Trimming changes the caller's bitmap before it is normalised.
void RawLatinFeatures(uint8_t* bitmap, int width, int height, uint8_t map[kLatinMapBytes],
                      uint8_t contour[kLatinMapBytes], uint8_t raw[kLatinRawFeatures],
                      int* inkWidth, int* inkHeight) {
    std::memset(raw, 0, kLatinRawFeatures);
    TrimEdgeColumns(bitmap, height, width);
    NormalizeLatinGlyph(bitmap, width, height, map, inkWidth, inkHeight);
    BlockInkCounts(map, raw);
    ContourDirectionCountsInto(map, contour, raw + kBlockCountFeatures);
}

// matrix holds one row of kLatinRawFeatures weights per output byte. For example, a sum of 262144
// gives 2 + 127 = 129, and -131072 gives -1 + 127 = 126.
void ProjectWith(const int16_t* matrix, uint8_t projected[kLatinVectorBytes],
                 const uint8_t raw[kLatinRawFeatures]) {
    for (int i = 0; i < kLatinVectorBytes; ++i) {
        const int16_t* w = matrix + static_cast<size_t>(i) * kLatinRawFeatures;
        int32_t sum = 0;
        for (int j = 0; j < kLatinRawFeatures; ++j) sum += static_cast<int32_t>(w[j]) * raw[j];
        const int v = (sum >> kProjectionShift) + kProjectionCentre;
        projected[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
}

void ProjectLatinFeatures(uint8_t projected[kLatinVectorBytes],
                          const uint8_t raw[kLatinRawFeatures]) {
    ProjectWith(LatinProjection(), projected, raw);
}

// Sum of squared byte differences; at most 64 * 65025 = 4161600, which fits in 32 bits.
int32_t FeatureDistance(const uint8_t a[kLatinVectorBytes], const uint8_t b[kLatinVectorBytes]) {
    int32_t sum = 0;
    for (int i = 0; i < kLatinVectorBytes; ++i) sum += kSquares.v[a[i] - b[i] + 255];
    return sum;
}

// Overwrites the state's normalMap and contourMap and trims the caller's bitmap in place.
void ExtractLatinFeatures(LatinState* s, uint8_t* bitmap, int width, int height,
                          uint8_t projected[kLatinVectorBytes], int* inkWidth, int* inkHeight) {
    uint8_t raw[kLatinRawFeatures];
    RawLatinFeatures(bitmap, width, height, s->normalMap, s->contourMap, raw, inkWidth, inkHeight);
    ProjectLatinFeatures(projected, raw);
}

}  // namespace glyphcore
