// Crop and 1-bit conversion.
//
// Grey and colour regions are thresholded tile by tile (about 65 pixels a
// side, at most 20 x 20 tiles), each tile by Otsu's method on its own
// histogram, checked against the region's global Otsu threshold so that tiles
// without contrast become all paper or all ink rather than noise. Regions with
// few grey levels (already near-binary) use the global threshold alone.
// 1-bit input is copied with its polarity turned (0 bits are ink).
//
// The region is read twice: once for the tile histograms (their sum is the
// global one; each tile keeps what its threshold needs), once to threshold it, eight pixels to an
// output byte. Paper is mostly one grey level, so each histogram is counted in several interleaved
// copies: successive increments of one bin would otherwise wait on each other.
#include "crop.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bit_tables.h"
#include "malloc_owned.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glyphcore {
namespace {

constexpr int kMinRegionSide = 6;
constexpr int kMinImageSide = 8;
constexpr int kTilePixels = 65;
constexpr int kMaxTilesPerSide = 20;
constexpr int kMinLevelsForTiles = 80;  // fewer distinct grey levels: one threshold
constexpr int kBinaryThreshold = 128;   // a region holding only 0 and 255
constexpr int kFlatContrast = 16;       // class means closer than this: no contrast
constexpr int kFlatDarkMargin = 64;
constexpr int kPaperMajority = 10;  // class 0 ten times class 1: mostly paper
constexpr int kPaperLevels = 10;
constexpr int kPaperMargin = 16;
constexpr int kHistogramCopies = 4;  // interleaved copies of a histogram being counted

int GreyAt(const uint8_t* row, int x, int kind) {
    if (kind == 1) return row[x];
    const uint8_t* p = row + 3 * x;
    return (p[0] + p[1] + p[2]) / 3;
}

// Between-class value w0*w1*(m0-m1)^2 for the split after level t, given the
// running count and grey sum of class 0 and the totals.
double BetweenClass(double c0, double s0, double total, double sum) {
    const double c1 = total - c0;
    if (c0 <= 0 || c1 <= 0) return 0;
    const double d = s0 / c0 - (sum - s0) / c1;
    return c0 * c1 * d * d;
}

void InvertRows(uint8_t* img, int w, int h) {
    const int bpr = (w + 7) / 8;
    const uint8_t last = w % 8 == 0 ? 0xFF : TrailMask(w - 1);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img + static_cast<size_t>(y) * bpr;
        for (int b = 0; b < bpr; ++b) row[b] = static_cast<uint8_t>(~row[b]);
        row[bpr - 1] &= last;
    }
}

// Whether the region's 1 bits are its paper. Counted in whole bytes, a
// mostly white region is plain; but a tight crop of heavy print (a bold
// heading cut at its letters) holds as many all-ink bytes as all-paper ones,
// and the count reads it as positive. Such a region still has paper all
// round it and over more than half of it: 1 bits along at least
// kPaperEdgeNum / kPaperEdgeDen of its outline and in the majority are its
// paper. A dark band with light letters has the band on its outline, and a
// page in a dark frame is mostly paper inside it.
constexpr int kPaperEdgeNum = 3, kPaperEdgeDen = 4;

bool LooksNegative(const uint8_t* img, int w, int h) {
    const int bpr = (w + 7) / 8;
    const size_t bytes = static_cast<size_t>(bpr) * h;
    size_t full = 0, blank = 0, mixed = 0, ones = 0;
    for (size_t i = 0; i < bytes; ++i) {
        ones += kPopCount[img[i]];
        if (img[i] == 0xFF) {
            ++full;
        } else if (img[i] == 0) {
            ++blank;
        } else {
            ++mixed;
        }
    }
    if (full > (mixed + blank) / 9 && 2 * full > 3 * blank) return true;
    if (2 * ones <= static_cast<size_t>(w) * h) return false;
    size_t edge = 0, edgeOnes = 0;
    auto at = [&](int x, int y) {
        ++edge;
        edgeOnes += BitAt(img + static_cast<size_t>(y) * bpr, x) ? 1 : 0;
    };
    for (int x = 0; x < w; ++x) {
        at(x, 0);
        if (h > 1) at(x, h - 1);
    }
    for (int y = 1; y + 1 < h; ++y) {
        at(0, y);
        if (w > 1) at(w - 1, y);
    }
    return kPaperEdgeDen * edgeOnes >= kPaperEdgeNum * edge;
}

void CopyInvertedBits(uint8_t* out, int w, int h, const uint8_t* image, int width, int left,
                      int top) {
    const int inBpr = (width + 7) / 8;
    const int outBpr = (w + 7) / 8;
    const int shift = left & 7;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = image + static_cast<size_t>(top + y) * inBpr + (left >> 3);
        const int avail = inBpr - (left >> 3);  // bytes of the source row from src on
        uint8_t* dst = out + static_cast<size_t>(y) * outBpr;
        for (int b = 0; b < outBpr; ++b) {
            unsigned v = static_cast<unsigned>(src[b]) << shift;
            if (shift != 0 && b + 1 < avail) v |= src[b + 1] >> (8 - shift);
            dst[b] = static_cast<uint8_t>(~v);
        }
        dst[outBpr - 1] &= w % 8 == 0 ? 0xFF : TrailMask(w - 1);
    }
}

// What the threshold of a tile needs from its histogram before the region's
// global threshold is known.
struct TileStats {
    bool empty = false;
    bool flat = false;         // no contrast between the two classes
    bool mostlyPaper = false;  // class 0 far outnumbers class 1 over several levels
    int threshold = 0;         // Otsu's split of the tile
    double mean = 0;
};

TileStats SummariseTile(const uint32_t hist[256]) {
    TileStats st;
    double total = 0, sum = 0;
    int levels = 0;
    for (int i = 0; i < 256; ++i) {
        total += hist[i];
        sum += static_cast<double>(hist[i]) * i;
        levels += hist[i] != 0;
    }
    if (total <= 0) {
        st.empty = true;
        return st;
    }

    double c0 = 0, s0 = 0, value = 0, best = -1;
    int threshold = 0;
    for (int t = 0; t < 256; t += 2) {
        const uint32_t added = hist[t] + (t > 0 ? hist[t - 1] : 0);
        if (t > 0) {
            c0 += hist[t - 1];
            s0 += static_cast<double>(hist[t - 1]) * (t - 1);
        }
        c0 += hist[t];
        s0 += static_cast<double>(hist[t]) * t;
        if (added != 0 || t == 0) value = BetweenClass(c0, s0, total, sum);
        if (value > best) {
            best = value;
            threshold = t;
        }
    }

    double n0 = 0, sum0 = 0;
    for (int i = 0; i <= threshold; ++i) {
        n0 += hist[i];
        sum0 += static_cast<double>(hist[i]) * i;
    }
    const double n1 = total - n0;
    const double m0 = n0 > 0 ? sum0 / n0 : 0;
    const double m1 = n1 > 0 ? (sum - sum0) / n1 : 0;
    st.threshold = threshold;
    st.mean = sum / total;
    // A tile of one grey level leaves a class empty; it has no contrast
    // whatever the empty class's mean is taken to be.
    st.flat = n0 <= 0 || n1 <= 0 || m1 - m0 < kFlatContrast;
    st.mostlyPaper = n0 > kPaperMajority * n1 && levels > kPaperLevels;
    return st;
}

int ThresholdOfTile(const TileStats& st, int g) {
    if (st.empty) return 0;
    const double m = st.mean;
    if (st.flat) return (m >= g / 2 && m >= g - kFlatDarkMargin) ? 0 : 255;
    if (st.mostlyPaper && m > g - kPaperMargin) return 0;
    return st.threshold;
}

// Grey values of one region row: the image's own bytes for kind 1, the mean
// of each pixel's three bytes (written to `scratch`) for kind 2.
const uint8_t* GreyRow(const uint8_t* row, int left, int w, int kind, uint8_t* scratch) {
    if (kind == 1) return row + left;
    for (int x = 0; x < w; ++x) scratch[x] = static_cast<uint8_t>(GreyAt(row, left + x, 2));
    return scratch;
}

// Adds n grey values to a histogram kept in kHistogramCopies copies of 256 bins.
void CountGreys(const uint8_t* grey, int n, uint32_t* copies) {
    static_assert(kHistogramCopies == 4, "one counting line per copy");
    uint32_t* const h0 = copies;
    uint32_t* const h1 = copies + 256;
    uint32_t* const h2 = copies + 2 * 256;
    uint32_t* const h3 = copies + 3 * 256;
    int i = 0;
    for (; i + kHistogramCopies <= n; i += kHistogramCopies) {
        ++h0[grey[i]];
        ++h1[grey[i + 1]];
        ++h2[grey[i + 2]];
        ++h3[grey[i + 3]];
    }
    for (; i < n; ++i) ++h0[grey[i]];
}

// One output row: bit x set where grey[x] <= limit[x].
void PackRow(const uint8_t* grey, const uint8_t* limit, int w, uint8_t* out) {
    int x = 0;
#if defined(__SSE2__)
    // Sixteen comparisons at once; the mask has pixel x in bit 0, the output
    // in the byte's top bit.
    for (; x + 16 <= w; x += 16) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(limit + x));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(g, l), g)));
        out[x / 8] = kBitReverse[mask & 0xFF];
        out[x / 8 + 1] = kBitReverse[mask >> 8];
    }
#endif
    for (; x + 8 <= w; x += 8) {
        unsigned v = 0;
        for (int k = 0; k < 8; ++k) v = (v << 1) | (grey[x + k] <= limit[x + k] ? 1u : 0u);
        out[x / 8] = static_cast<uint8_t>(v);
    }
    if (x < w) {
        unsigned v = 0;
        for (int k = 0; x + k < w; ++k)
            if (grey[x + k] <= limit[x + k]) v |= kBitMask[k];
        out[x / 8] = static_cast<uint8_t>(v);
    }
}

}  // namespace

std::vector<int> TileSizes(int length) {
    std::vector<int> sizes;
    if (length <= 0) return sizes;
    const int n = std::min(kMaxTilesPerSide, (length + kTilePixels - 1) / kTilePixels);
    const int large = (length + n - 1) / n;
    const int rem = length % n == 0 ? n : length % n;
    for (int i = 0; i < n; ++i) sizes.push_back(i < rem ? large : large - 1);
    return sizes;
}

int HistogramThreshold(const uint32_t histogram[256]) {
    double total = 0, sum = 0;
    for (int i = 0; i < 256; ++i) {
        total += histogram[i];
        sum += static_cast<double>(histogram[i]) * i;
    }
    double c0 = 0, s0 = 0, value = 0, best = 0;
    int threshold = 0;
    for (int t = 0; t < 256; ++t) {
        c0 += histogram[t];
        s0 += static_cast<double>(histogram[t]) * t;
        if (c0 > 0 && c0 < total) value = BetweenClass(c0, s0, total, sum);
        if (value > best) {
            best = value;
            threshold = t;
        }
    }
    return threshold;
}

int ChooseThreshold(const uint8_t* tile, int rows, int cols, int stride, int g) {
    uint32_t hist[256] = {};
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = tile + static_cast<size_t>(y) * stride;
        for (int x = 0; x < cols; ++x) ++hist[row[x]];
    }
    return ThresholdOfTile(SummariseTile(hist), g);
}

int CropToBinary(uint8_t** out, const OcrEngine* engine, const uint8_t* image, int width,
                 int height, int kind, int left, int top, int right, int bottom, int background,
                 uint16_t* outW, uint16_t* outH) {
    if (out != nullptr) *out = nullptr;
    if (outW != nullptr) *outW = 0;
    if (outH != nullptr) *outH = 0;
    if (image == nullptr || out == nullptr || outW == nullptr || outH == nullptr) {
        return OCR_ERR_ARGUMENT;
    }
    if (width > kMaxImageSide || height > kMaxImageSide) return OCR_ERR_IMAGE;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width - 1);
    bottom = std::min(bottom, height - 1);
    const int w = right - left + 1, h = bottom - top + 1;
    if (w < kMinRegionSide || h < kMinRegionSide) return OCR_ERR_ARGUMENT;
    if (width < kMinImageSide || height < kMinImageSide) return OCR_ERR_IMAGE;

    const bool grey = kind == 1 || kind == 2;
    const size_t inStride = kind == 0   ? static_cast<size_t>(width + 7) / 8
                            : kind == 1 ? static_cast<size_t>(width)
                                        : static_cast<size_t>(width) * 3;
    int global = kBinaryThreshold;
    bool tiled = false;
    std::vector<int> rowsOf, colsOf;
    std::vector<TileStats> tiles;  // row by row of tiles
    std::vector<uint8_t> scratch;  // one grey row of a colour region
    if (grey) {
        std::vector<uint32_t> counting;  // the copies of each tile of the current row of tiles
        try {
            rowsOf = TileSizes(h);
            colsOf = TileSizes(w);
            tiles.resize(rowsOf.size() * colsOf.size());
            counting.resize(colsOf.size() * kHistogramCopies * 256);
            if (kind == 2) scratch.resize(static_cast<size_t>(w));
        } catch (const std::bad_alloc&) {
            return OCR_ERR_MEMORY;
        }
        uint32_t hist[256] = {};
        int y = top;
        for (size_t tr = 0; tr < rowsOf.size(); ++tr) {
            std::fill(counting.begin(), counting.end(), 0);
            for (int end = y + rowsOf[tr]; y < end; ++y) {
                const uint8_t* g = GreyRow(image + static_cast<size_t>(y) * inStride, left, w, kind,
                                           scratch.data());
                int x0 = 0;
                for (size_t tc = 0; tc < colsOf.size(); ++tc) {
                    CountGreys(g + x0, colsOf[tc], counting.data() + tc * kHistogramCopies * 256);
                    x0 += colsOf[tc];
                }
            }
            for (size_t tc = 0; tc < colsOf.size(); ++tc) {
                const uint32_t* c = counting.data() + tc * kHistogramCopies * 256;
                uint32_t tileHist[256];
                for (int v = 0; v < 256; ++v) {
                    tileHist[v] = c[v] + c[256 + v] + c[2 * 256 + v] + c[3 * 256 + v];
                    hist[v] += tileHist[v];
                }
                tiles[tr * colsOf.size() + tc] = SummariseTile(tileHist);
            }
        }
        int levels = 0;
        for (int i = 0; i < 256; ++i) levels += hist[i] != 0;
        const bool binary = static_cast<uint64_t>(hist[0]) + hist[255] ==
                            static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
        if (!binary) global = HistogramThreshold(hist);
        tiled = !binary && levels >= kMinLevelsForTiles;
    }
    if (CancelRequested(engine)) return kCancelled;

    const int bpr = (w + 7) / 8;
    const size_t bytes = static_cast<size_t>(bpr) * static_cast<size_t>(h);
    MallocOwned<uint8_t> owned(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    uint8_t* const img = owned.get();
    if (img == nullptr) return OCR_ERR_MEMORY;

    if (grey) {
        std::vector<uint8_t> limit;  // the threshold of each column in the current row of tiles
        try {
            limit.resize(static_cast<size_t>(w));
        } catch (const std::bad_alloc&) {
            return OCR_ERR_MEMORY;
        }
        int y = 0;
        for (size_t tr = 0; tr < rowsOf.size(); ++tr) {
            int x0 = 0;
            for (size_t tc = 0; tc < colsOf.size(); ++tc) {
                const int t =
                    tiled ? ThresholdOfTile(tiles[tr * colsOf.size() + tc], global) : global;
                std::fill_n(limit.begin() + x0, colsOf[tc], static_cast<uint8_t>(t));
                x0 += colsOf[tc];
            }
            for (int end = y + rowsOf[tr]; y < end; ++y) {
                const uint8_t* g = GreyRow(image + static_cast<size_t>(top + y) * inStride, left, w,
                                           kind, scratch.data());
                PackRow(g, limit.data(), w, img + static_cast<size_t>(y) * bpr);
            }
            if (static_cast<int>(tr) == static_cast<int>(rowsOf.size()) / 2 &&
                CancelRequested(engine)) {
                return kCancelled;
            }
        }
    } else if (kind == 0) {
        CopyInvertedBits(img, w, h, image, width, left, top);
    }

    if (CancelRequested(engine)) return kCancelled;
    if (background == 1 || (background == 2 && LooksNegative(img, w, h))) InvertRows(img, w, h);
    *out = owned.release();
    *outW = static_cast<uint16_t>(w);
    *outH = static_cast<uint16_t>(h);
    return OCR_OK;
}

}  // namespace glyphcore
