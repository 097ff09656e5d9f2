// Binarisation of 1-, 8- and 24-bit images into 1-bit pages (1 = ink).
//
// Method. Grey input uses Otsu's threshold: the split of the grey histogram
// that maximises the between-class variance (mean difference squared times the
// two class counts). BinarizeImage takes one threshold for the rectangle;
// BinarizeBlocks cuts it into tiles of about 65 pixels (at most 20 x 20) and
// takes a threshold per tile on even grey levels, falling back to "all ink" or
// "no ink" for flat tiles judged against the global threshold, which copes
// with uneven illumination. BinarizePage also draws the faint points of
// thermal receipts as dots (kPitShare). 1-bit input is copied with its bits inverted
// (input 1 = white). A page whose bytes are mostly full (0xFF) looks like
// white text on black and is inverted; padding bits always end up 0.
#include "image/binarize.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "image/text_scale.h"

namespace {

// Faint print: thin strokes, blurred by the scan and by JPEG, stay lighter
// than their thick parts and fall above the global threshold, so letters come
// apart ("T" loses its bar). Pixels up to this share of the way from the
// threshold to the paper are ink when they lie in a narrow dark valley.
constexpr double kFaintWeakShare = 0.3;
// How much darker than the paper on both sides such a pixel must be, as a
// share of the paper's distance from the threshold.
constexpr double kFaintValleyShare = 0.2;
// Paler pixels, up to this share of the way, are ink only in a valley this
// much deeper: the thinnest strokes of worn print (an "L"'s foot, an "E"'s
// middle arm) fade that far, yet still lie well below the paper on both
// sides, which paper grain and the soft edge of a wide stroke do not.
constexpr double kFaintPaleShare = 0.5;
constexpr double kFaintPaleValleyShare = 0.35;
// The paler tier is for clean paper only: where 9 of 10 pairs of paper
// pixels (as for kGrainShare) spread over this share of the paper's distance
// from the threshold, a valley that deep is as likely the paper's own grain.
constexpr double kFaintPaleGrainShare = 0.15;
// The valley's half width in pixels: stroke widths of printed text at the
// sizes the page is read at.
constexpr int kFaintValleyReach = 3;
// Print counts as faint when the dark class averages this grey or lighter;
// solid dark print gains nothing from the rule and its letters would thicken.
constexpr double kFaintInkMean = 90.0;
// A barcode, a logo or a bold heading can be most of a receipt's ink and
// call the thin print beside it dark: print also counts as faint when the
// ink of its glyphs alone (components at least kGlyphInkMinHeight high, up
// to kGlyphInkHeights times the median glyph height and at most
// kGlyphInkAspect times as wide as high) averages that grey, and lies at
// least kGlyphInkLighter levels above the mean of all the ink: the soft
// edges of strokes alone lift it by a few levels.
constexpr int kGlyphInkMinHeight = 3;
constexpr int kGlyphInkHeights = 2;
constexpr int kGlyphInkAspect = 3;
constexpr double kGlyphInkLighter = 10.0;

// Grainy paper: a scan with strong noise (a noisy sensor, a grey page
// photocopied several times) spreads the paper over a band of greys that
// Otsu's split cuts through, and the page turns to pepper. The grain is the
// spread between pixels of the paper side a few pixels apart (far enough to
// be independent on an enlarged page too): when the spread that 9 of 10
// such pairs stay within reaches this share of the paper's distance from
// the threshold, the page is averaged over 3 x 3 pixels once and measured
// again (more passes melt small letters). Clean and JPEG scans stay under
// 0.2, uniform noise of +-30 levels is well over it.
constexpr double kGrainShare = 0.3;
constexpr int kGrainStep = 3;

// A colour page is read in one of its channels instead of the mean of the
// three when that channel's Otsu split is this much stronger (between-class
// variance): the mean averages the scanner's noise of three channels and
// keeps neutral pages as they were, so a channel must do clearly better.
constexpr double kChannelGain = 1.1;

// Points of thermal receipts: the printer's dot is a pixel or two, and the
// scan's blur and JPEG leave a faint pit in the paper that no threshold keeps,
// so "12.00" reads "12 00". A pit is a pixel darker than the paper by this
// share of the paper's distance from the threshold and the darkest of its
// 3 x 3, with a ring kPitRing pixels out clear of ink and lighter than it by
// half as much; it is drawn as a 2 x 2 dot, the least the recognisers keep.
constexpr double kPitShare = 0.3;
constexpr int kPitRing = 3;
// A point stands between figures: ink on both sides at most kPitReach
// columns off, in the rows from kPitFootRows above the pit to the one below
// it, and none under it.
constexpr int kPitReach = 12;
constexpr int kPitFootRows = 2;
// A page may hold one pit to this many glyphs; more are the grain of a
// noisy scan.
constexpr size_t kPitsPerGlyph = 3;

constexpr int kMinRectSide = 6;   // rectangles of 5 pixels or less are refused
constexpr int kMinImageSide = 8;  // images under 8 pixels are refused
constexpr int kPureBlackWhiteThreshold = 128;
constexpr int kTileTarget = 65;  // pixels per tile side
constexpr int kMaxTiles = 20;    // per direction
constexpr int kMinGreyLevelsForTiles = 80;
constexpr int kFlatTileContrast = 16;
constexpr int kDarkTileMargin = 64;
constexpr int kLightTileMargin = 16;
constexpr int kDominantClassFactor = 10;
constexpr int kMinTileGreyLevels = 10;
// Last-byte masks by width mod 8: keeps the pixels, clears the padding.
constexpr uint8_t kRowMask[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

// The page handed back is malloc'd (the caller frees it with free()); it is
// owned here until it is complete.
struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using PageBits = std::unique_ptr<uint8_t, FreeDeleter>;

struct Geometry {
    size_t inStride = 0;  // bytes per input row (0 for unknown kinds)
    int outW = 0, outH = 0;
    size_t outStride = 0;
    size_t outBytes = 0;
};

int Check(const uint8_t* image, int width, int height, int kind, const PixelRect& r, Geometry* g) {
    if (!image) return kImageBadRegion;
    const int64_t rw = static_cast<int64_t>(r.right) - r.left + 1;
    const int64_t rh = static_cast<int64_t>(r.bottom) - r.top + 1;
    if (rw < kMinRectSide || rh < kMinRectSide) return kImageBadRegion;
    // The rectangle is read from the buffer, so it must lie inside the image.
    if (r.left < 0 || r.top < 0 || r.right >= width || r.bottom >= height) return kImageBadRegion;
    if (width < kMinImageSide || height < kMinImageSide) return kImageBadSize;
    // Page sizes travel in 16 bits.
    if (rw > kMaxImageSide || rh > kMaxImageSide) return kImageBadSize;
    g->outW = static_cast<int>(rw);
    g->outH = static_cast<int>(rh);
    const int bpp = kind == kKindBit1 ? 1 : kind == kKindGrey8 ? 8 : kind == kKindRgb24 ? 24 : 0;
    if (bpp && !RowBytes(width, bpp, &g->inStride)) return kImageBadSize;
    RowBytes(g->outW, 1, &g->outStride);
    if (!ImageBytes(g->outStride, g->outH, &g->outBytes)) return kImageBadSize;
    return kImageOk;
}

// Grey values of one rectangle row (kind 1 or 2) into dst.
void GreyRow(const uint8_t* image, const Geometry& g, int kind, const PixelRect& r, int y,
             uint8_t* dst) {
    const uint8_t* src = image + static_cast<size_t>(r.top + y) * g.inStride;
    if (kind == kKindGrey8) {
        std::memcpy(dst, src + r.left, g.outW);
    } else {
        src += static_cast<size_t>(r.left) * 3;
        for (int x = 0; x < g.outW; ++x, src += 3)
            dst[x] = static_cast<uint8_t>((src[0] + src[1] + src[2]) / 3);
    }
}

void Histogram(const uint8_t* image, const Geometry& g, int kind, const PixelRect& r,
               uint32_t* hist, uint8_t* rowBuf) {
    std::fill(hist, hist + 256, 0u);
    for (int y = 0; y < g.outH; ++y) {
        GreyRow(image, g, kind, r, y, rowBuf);
        for (int x = 0; x < g.outW; ++x) ++hist[rowBuf[x]];
    }
}

bool OnlyBlackAndWhite(const uint32_t* hist) {
    for (int v = 1; v < 255; ++v)
        if (hist[v]) return false;
    return true;
}

inline void SetBit(uint8_t* row, int x) { row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }

// A byte with its bits in reverse order, for every byte.
constexpr auto kReversed = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
        t[static_cast<size_t>(b)] = static_cast<uint8_t>(r);
    }
    return t;
}();

// Of 16 grey pixels, those above `low` and those at or below `high`, as
// masks with bit k for pixel k. Bytes are compared unsigned by moving them
// into the signed range.
struct Above16 {
    unsigned low, high;
};
inline Above16 Compare16(const uint8_t* p, int low, int high) {
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip);
    const __m128i a = _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low ^ 0x80)));
    const __m128i b = _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(high ^ 0x80)));
    return {static_cast<unsigned>(_mm_movemask_epi8(a)),
            static_cast<unsigned>(_mm_movemask_epi8(b)) ^ 0xFFFFu};
}

inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sets the bit of every pixel of the grey row at or below `threshold`, eight
// pixels to a byte (the padding bits of the last byte stay 0).
void ThresholdRow(const uint8_t* grey, int width, int threshold, uint8_t* dst) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const unsigned ink = Compare16(grey + x, threshold, threshold).high;
        dst[x >> 3] = kReversed[ink & 0xFF];
        dst[(x >> 3) + 1] = kReversed[ink >> 8];
    }
    for (; x < width; ++x)
        if (grey[x] <= threshold) SetBit(dst, x);
}

// 1-bit input: copies the rectangle with every bit inverted (input 1 = white).
void CopyInverted(const uint8_t* image, const Geometry& g, const PixelRect& r, uint8_t* out) {
    const int shift = r.left & 7;
    for (int y = 0; y < g.outH; ++y) {
        const uint8_t* src = image + static_cast<size_t>(r.top + y) * g.inStride;
        uint8_t* dst = out + static_cast<size_t>(y) * g.outStride;
        const size_t first = static_cast<size_t>(r.left) >> 3;
        for (size_t j = 0; j < g.outStride; ++j) {
            const size_t k = first + j;
            unsigned v = static_cast<unsigned>(src[k]) << shift;
            if (shift && k + 1 < g.inStride) v |= src[k + 1] >> (8 - shift);
            dst[j] = static_cast<uint8_t>(~v);
        }
        dst[g.outStride - 1] &= kRowMask[g.outW & 7];
    }
}

void InvertAll(const Geometry& g, uint8_t* out) {
    const uint8_t mask = kRowMask[g.outW & 7];
    for (int y = 0; y < g.outH; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * g.outStride;
        for (size_t j = 0; j < g.outStride; ++j) row[j] = static_cast<uint8_t>(~row[j]);
        row[g.outStride - 1] &= mask;
    }
}

// Inverts a page that looks like white on black: full bytes above a ninth of
// the others and above 1.5 times the blank ones. True when it inverted.
bool NegativeTest(const Geometry& g, uint8_t* out) {
    uint64_t full = 0, blank = 0;
    // Sixteen bytes a step, counted in byte lanes summed before they overflow.
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF)), zero = _mm_setzero_si128();
    auto total = [&](__m128i lanes) {
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        return static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    };
    constexpr int kMaxLaneSteps = 255;
    size_t i = 0;
    while (i + 16 <= g.outBytes) {
        __m128i fullLanes = zero, blankLanes = zero;
        for (int steps = 0; steps < kMaxLaneSteps && i + 16 <= g.outBytes; ++steps, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
            fullLanes = _mm_sub_epi8(fullLanes, _mm_cmpeq_epi8(v, ones));  // a match is -1
            blankLanes = _mm_sub_epi8(blankLanes, _mm_cmpeq_epi8(v, zero));
        }
        full += total(fullLanes);
        blank += total(blankLanes);
    }
    for (; i < g.outBytes; ++i) {
        full += out[i] == 0xFF;
        blank += out[i] == 0;
    }
    const uint64_t mixed = g.outBytes - full - blank;
    if (full > (mixed + blank) / 9 && 2 * full > 3 * blank) {
        InvertAll(g, out);
        return true;
    }
    return false;
}

// The negative test of a page read whole. Full bytes also come from a dark
// surround: a small page, or the scanner's black lid round a page, can cover
// most of the image while the page itself is dark print on light paper. Ink
// is the side whose components are letters: a negative page's letters are
// islands of paper, and on its ink side only their counters stand apart,
// while dark print on a page in a dark surround has its letters on the ink
// side and only their counters on the paper side. So the inversion stands
// only when it leaves more character-sized components than it found.
void PageNegativeTest(const Geometry& g, uint8_t* out) {
    if (!NegativeTest(g, out)) return;
    const size_t inverted = GlyphComponentCount(out, g.outW, g.outH);
    InvertAll(g, out);
    if (GlyphComponentCount(out, g.outW, g.outH) <= inverted) InvertAll(g, out);
}

// Clears the out-parameters and checks the request: kImageOk with *g filled,
// or the code to return.
int Start(const uint8_t* image, int width, int height, int kind, const PixelRect& rect,
          uint8_t** out, int16_t* outWidth, int16_t* outHeight, Geometry* g) {
    if (out) *out = nullptr;
    if (outWidth) *outWidth = 0;
    if (outHeight) *outHeight = 0;
    if (!out) return kImageBadRegion;
    return Check(image, width, height, kind, rect, g);
}

// Hands the finished page to the caller.
int Finish(PageBits bits, const Geometry& g, uint8_t** out, int16_t* outWidth, int16_t* outHeight) {
    *out = bits.release();
    if (outWidth) *outWidth = static_cast<int16_t>(g.outW);
    if (outHeight) *outHeight = static_cast<int16_t>(g.outH);
    return kImageOk;
}

// Of the pairs of pixels kGrainStep apart in `row` that both lie above
// `t`, how many there are, and how many of them differ by less than
// `close` and by less than `paleClose` (both at most 256), added to the
// counts. Sixteen pairs a step, counted in byte lanes that are summed
// before they can overflow.
void CountPaperPairs(const uint8_t* row, int W, int t, int close, int paleClose, uint64_t* pairs,
                     uint64_t* closePairs, uint64_t* paleClosePairs) {
    const int last = W - kGrainStep;  // pairs start at x < last
    const __m128i above = _mm_set1_epi8(static_cast<char>(t + 1));
    const __m128i within = _mm_set1_epi8(static_cast<char>(close - 1));
    const __m128i paleWithin = _mm_set1_epi8(static_cast<char>(paleClose - 1));
    const __m128i zero = _mm_setzero_si128();
    constexpr int kMaxLaneSteps = 255;
    auto total = [&](__m128i lanes) {
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        return static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    };
    int x = 0;
    while (x + 16 <= last) {
        __m128i both = zero, near = zero, paleNear = zero;
        for (int steps = 0; steps < kMaxLaneSteps && x + 16 <= last; ++steps, x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + kGrainStep));
            // Unsigned a > t as max(a, t + 1) == a; |a - b| < close likewise.
            const __m128i paper = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(a, above), a),
                                                _mm_cmpeq_epi8(_mm_max_epu8(b, above), b));
            const __m128i diff = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
            const __m128i small = _mm_cmpeq_epi8(_mm_min_epu8(diff, within), diff);
            const __m128i paleSmall = _mm_cmpeq_epi8(_mm_min_epu8(diff, paleWithin), diff);
            both = _mm_sub_epi8(both, paper);  // a set lane is -1
            near = _mm_sub_epi8(near, _mm_and_si128(paper, small));
            paleNear = _mm_sub_epi8(paleNear, _mm_and_si128(paper, paleSmall));
        }
        *pairs += total(both);
        *closePairs += total(near);
        *paleClosePairs += total(paleNear);
    }
    for (; x < last; ++x) {
        const int a = row[x], b = row[x + kGrainStep];
        if (a > t && b > t) {
            ++*pairs;
            if (std::abs(a - b) < close) ++*closePairs;
            if (std::abs(a - b) < paleClose) ++*paleClosePairs;
        }
    }
}

// Whether the paper side of a grey page (threshold t, commonest paper grey
// `paper`) is grainy at kGrainShare, and at kFaintPaleGrainShare, from one
// count of its paper pairs.
struct Grain {
    bool grainy = false;      // at kGrainShare
    bool paleGrainy = false;  // at kFaintPaleGrainShare
};

// The paper is grainy at `grainShare` when the spread that 9 of 10 paper
// pairs stay within (at most 255) reaches that share of the paper's
// distance from the threshold. That spread reaches a whole number `close`
// exactly when fewer than 9 of 10 pairs differ by less than it, so only
// those pairs are counted. The least such `close` (over 255: never grainy).
int GrainClose(int t, int paper, double grainShare) {
    const double share = grainShare * (paper - t);
    int close = 1;
    while (close < share && close <= 255) ++close;
    return close;
}

Grain GrainOf(const uint8_t* grey, int W, int H, int t, int paper) {
    Grain g;
    if (paper <= t) return g;
    constexpr int kNever = 256;  // a spread no pair can reach
    const int close = std::min(GrainClose(t, paper, kGrainShare), kNever);
    const int paleClose = std::min(GrainClose(t, paper, kFaintPaleGrainShare), kNever);
    if (close == kNever && paleClose == kNever) return g;
    uint64_t pairs = 0, closePairs = 0, paleClosePairs = 0;
    for (int y = 0; y < H; ++y)
        CountPaperPairs(grey + static_cast<size_t>(y) * W, W, t, close, paleClose, &pairs,
                        &closePairs, &paleClosePairs);
    if (pairs == 0) return g;
    g.grainy = close < kNever && 10 * closePairs < 9 * pairs;
    g.paleGrainy = paleClose < kNever && 10 * paleClosePairs < 9 * pairs;
    return g;
}

// Sums of each pixel of `row` and its two neighbours, the edge pixels
// repeated beyond the row.
void RowTriples(const uint8_t* row, int W, uint16_t* sums) {
    const __m128i zero = _mm_setzero_si128();
    int x = 1;
    for (; x + 8 + 1 <= W; x += 8) {
        auto wide = [&](const uint8_t* p) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        };
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(sums + x),
            _mm_add_epi16(_mm_add_epi16(wide(row + x - 1), wide(row + x)), wide(row + x + 1)));
    }
    for (; x < W; ++x)
        sums[x] = static_cast<uint16_t>(row[x - 1] + row[x] + row[std::min(x + 1, W - 1)]);
    sums[0] = static_cast<uint16_t>(2 * row[0] + row[std::min(1, W - 1)]);
}

// Each pixel replaced by the mean of the 3 x 3 pixels around it, rounded
// (edge pixels repeated beyond the page); `rows` is working space of 3 x W
// sums. A row is overwritten only once the sums of the row below it are
// taken, so the page is smoothed in place.
void Smooth(uint8_t* g, int W, int H, uint16_t* rows) {
    auto rowAt = [&](int y) { return g + static_cast<size_t>(y) * W; };
    auto sumsOf = [&](int y) { return rows + static_cast<size_t>(y % 3) * W; };
    // (s + 4) / 9 as (s * 58255) >> 19: exact for every s below 74898.
    const __m128i four = _mm_set1_epi16(4);
    const __m128i ninth = _mm_set1_epi16(static_cast<short>(58255));
    RowTriples(rowAt(0), W, sumsOf(0));
    for (int y = 0; y < H; ++y) {
        if (y + 1 < H) RowTriples(rowAt(y + 1), W, sumsOf(y + 1));
        const uint16_t* up = sumsOf(std::max(y - 1, 0));
        const uint16_t* mid = sumsOf(y);
        const uint16_t* down = sumsOf(std::min(y + 1, H - 1));
        uint8_t* dst = rowAt(y);
        int x = 0;
        for (; x + 8 <= W; x += 8) {
            auto load = [&](const uint16_t* p) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
            };
            const __m128i s =
                _mm_add_epi16(_mm_add_epi16(load(up), load(mid)), _mm_add_epi16(load(down), four));
            const __m128i mean = _mm_srli_epi16(_mm_mulhi_epu16(s, ninth), 3);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(mean, mean));
        }
        for (; x < W; ++x) dst[x] = static_cast<uint8_t>((up[x] + mid[x] + down[x] + 4) / 9);
    }
}

// The between-class variance of a histogram's Otsu split: how far apart
// its ink and paper lie, weighted by how much of each there is.
double SplitStrength(const uint32_t* hist) {
    const int t = OtsuThreshold(hist);
    double n = 0, sum = 0, nA = 0, sumA = 0;
    for (int v = 0; v < 256; ++v) {
        const double c = hist[v];
        n += c;
        sum += v * c;
        if (v <= t) nA += c, sumA += v * c;
    }
    const double nB = n - nA;
    if (nA == 0 || nB == 0) return 0;
    const double d = sumA / nA - (sum - sumA) / nB;
    return d * d * (nA / n) * (nB / n);
}

// Marks isolated faint pits of a grey page as 2 x 2 dots (see kPitShare).
void MarkFaintPits(const uint8_t* grey, int W, int H, int t, int paper, uint8_t* bits,
                   size_t stride) {
    const int depth = std::max(1, static_cast<int>(kPitShare * (paper - t)));
    const int deepest = paper - depth;  // a pit lies at or below this grey
    const int r = kPitRing;
    auto at = [&](int x, int y) { return static_cast<int>(grey[static_cast<size_t>(y) * W + x]); };
    auto isPit = [&](int x, int y) {
        const int v = at(x, y);
        // The ring's four far points first: they turn away stroke pixels,
        // most of what lies this dark, in four reads.
        const int ringFloor = std::max(t + 1, v + depth / 2);
        if (at(x - r, y) < ringFloor || at(x + r, y) < ringFloor || at(x, y - r) < ringFloor ||
            at(x, y + r) < ringFloor)
            return false;
        // The darkest of its 3 x 3 pixels; ties go to the first in reading order.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int o = at(x + dx, y + dy);
                const bool earlier = dy < 0 || (dy == 0 && dx < 0);
                if (o < v || (earlier && o == v)) return false;
            }
        for (int k = -r; k <= r; ++k)
            if (at(x + k, y - r) < ringFloor || at(x + k, y + r) < ringFloor ||
                at(x - r, y + k) < ringFloor || at(x + r, y + k) < ringFloor)
                return false;
        auto flanked = [&](int step) {
            for (int d = r + 1; d <= kPitReach; ++d) {
                const int xx = x + step * d;
                if (xx < 0 || xx >= W) return false;
                for (int yy = y - kPitFootRows; yy <= y + 1; ++yy)
                    if (at(xx, yy) <= t) return true;
            }
            return false;
        };
        if (!flanked(-1) || !flanked(1)) return false;
        // A pit over a comma or a point, or halfway up the figures, has ink
        // under it.
        for (int yy = y + r + 1; yy <= std::min(y + 2 * r, H - 1); ++yy)
            for (int xx = std::max(x - kPitReach, 0); xx <= std::min(x + kPitReach, W - 1); ++xx)
                if (at(xx, yy) <= t) return false;
        return true;
    };
    const __m128i half = _mm_set1_epi8(static_cast<char>(depth / 2));
    const __m128i lightest = _mm_set1_epi8(static_cast<char>(std::min(t + 1, 255)));
    std::vector<std::pair<int, int>> pits;
    try {
        for (int y = r; y + r < H; ++y) {
            const uint8_t* row = grey + static_cast<size_t>(y) * W;
            int x = r;
            // Sixteen pixels a step: only dark ones whose ring's four far
            // points are light enough and that are no darker than their
            // 3 x 3, which leaves out the paper and the strokes.
            const uint8_t* up = row - static_cast<size_t>(r) * W;
            const uint8_t* down = row + static_cast<size_t>(r) * W;
            const uint8_t* above = row - W;
            const uint8_t* below = row + W;
            for (; x + 16 + r <= W; x += 16) {
                unsigned dark = Compare16(row + x, deepest, deepest).high;
                if (dark == 0) continue;
                const __m128i v = Load16(row + x);
                const __m128i floor = _mm_max_epu8(_mm_adds_epu8(v, half), lightest);
                auto atLeast = [&](const uint8_t* q) {
                    const __m128i p = Load16(q);
                    return _mm_cmpeq_epi8(_mm_max_epu8(p, floor), p);
                };
                const __m128i ring =
                    _mm_and_si128(_mm_and_si128(atLeast(row + x - r), atLeast(row + x + r)),
                                  _mm_and_si128(atLeast(up + x), atLeast(down + x)));
                __m128i near = _mm_min_epu8(Load16(row + x - 1), Load16(row + x + 1));
                for (const uint8_t* q : {above, below})
                    near = _mm_min_epu8(near,
                                        _mm_min_epu8(_mm_min_epu8(Load16(q + x - 1), Load16(q + x)),
                                                     Load16(q + x + 1)));
                const __m128i least = _mm_cmpeq_epi8(_mm_min_epu8(v, near), v);
                dark &= static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ring, least)));
                for (; dark != 0; dark &= dark - 1) {
                    const int px = x + std::countr_zero(dark);
                    if (isPit(px, y)) pits.push_back({px, y});
                }
            }
            for (; x + r < W; ++x)
                if (row[x] <= deepest && isPit(x, y)) pits.push_back({x, y});
        }
    } catch (const std::bad_alloc&) {
        return;  // the page stays as thresholded
    }
    if (pits.empty() || !HasGlyphComponents(bits, W, H, kPitsPerGlyph * pits.size())) return;
    for (const auto& [x, y] : pits) {
        const int x2 = at(x - 1, y) < at(x + 1, y) ? x - 1 : x + 1;
        const int y2 = at(x, y - 1) < at(x, y + 1) ? y - 1 : y + 1;
        for (int py : {y, y2}) {
            uint8_t* dst = bits + static_cast<size_t>(py) * stride;
            SetBit(dst, x);
            SetBit(dst, x2);
        }
    }
}

// The mean grey of the ink of a thresholded page's glyphs: the ink pixels of
// its character-sized components, up to kGlyphInkHeights times the median
// glyph height. 0 without glyphs, or when the glyphs are too small to be read
// as they are: the light ink of small print is mostly the soft edges of its
// strokes and the noise around them.
double GlyphInkMean(const uint8_t* grey, int W, int H, const uint8_t* bits, size_t stride) {
    const std::vector<InkBox> boxes = InkComponentBoxes(bits, W, H);
    const int glyph = MedianGlyphHeightOf(boxes, H);
    if (glyph <= 0 || TextScaleFor(glyph) > 1) return 0;
    double count = 0, sum = 0;
    for (const InkBox& b : boxes) {
        const int h = b.bottom - b.top + 1, w = b.right - b.left + 1;
        if (h < kGlyphInkMinHeight || h > kGlyphInkHeights * glyph || w > kGlyphInkAspect * h)
            continue;
        for (int y = b.top; y <= b.bottom; ++y) {
            const uint8_t* row = grey + static_cast<size_t>(y) * W;
            const uint8_t* ink = bits + static_cast<size_t>(y) * stride;
            for (int x = b.left; x <= b.right; ++x) {
                if (((ink[x >> 3] >> (7 - (x & 7))) & 1) == 0) continue;
                ++count;
                sum += row[x];
            }
        }
    }
    return count > 0 ? sum / count : 0;
}
}  // namespace

bool ColourPageGrey(const uint8_t* rgb, size_t area, std::vector<uint8_t>* grey) {
    try {
        grey->resize(area);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ColourPageGreyInto(rgb, area, grey->data());
    return true;
}

void ColourPageGreyInto(const uint8_t* rgb, size_t area, uint8_t* grey) {
    // Histograms of the red, green and blue bytes and of their mean, counted
    // apart for even and odd pixels and then summed: runs of one paper
    // colour would otherwise wait on their own counters, pixel after pixel.
    constexpr size_t kSet = 4 * 256;
    std::vector<uint32_t> hist(2 * kSet, 0);
    auto count = [&](const uint8_t* p, uint32_t* h) {
        ++h[p[0]], ++h[256 + p[1]], ++h[512 + p[2]];
        ++h[768 + (p[0] + p[1] + p[2]) / 3];
    };
    size_t i = 0;
    for (; i + 2 <= area; i += 2) {
        count(rgb + 3 * i, hist.data());
        count(rgb + 3 * i + 3, hist.data() + kSet);
    }
    if (i < area) count(rgb + 3 * i, hist.data());
    for (size_t v = 0; v < kSet; ++v) hist[v] += hist[kSet + v];
    int channel = 3;  // the mean
    double best = SplitStrength(hist.data() + 768) * kChannelGain;
    for (int c = 0; c < 3; ++c) {
        const double strength = SplitStrength(hist.data() + 256 * c);
        if (strength > best) best = strength, channel = c;
    }
    for (size_t i = 0; i < area; ++i) {
        const uint8_t* p = rgb + 3 * i;
        grey[i] = channel < 3 ? p[channel] : static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
}

std::vector<int> TileSpans(int extent) {
    std::vector<int> spans;
    if (extent <= 0) return spans;
    const int count = std::min(kMaxTiles, (extent + kTileTarget - 1) / kTileTarget);
    const int base = extent / count, larger = extent % count;
    for (int i = 0; i < count; ++i) spans.push_back(i < larger ? base + 1 : base);
    return spans;
}

// Four partial counts let successive pixels of the same level be counted
// without waiting on one another.
void GreyHistogram(const uint8_t* grey, size_t count, uint32_t* hist) {
    uint32_t part[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        ++part[0][grey[i]];
        ++part[1][grey[i + 1]];
        ++part[2][grey[i + 2]];
        ++part[3][grey[i + 3]];
    }
    for (; i < count; ++i) ++part[0][grey[i]];
    for (int v = 0; v < 256; ++v) hist[v] += part[0][v] + part[1][v] + part[2][v] + part[3][v];
}

uint8_t CommonestGrey(const uint32_t* hist) {
    int commonest = 0;
    for (int v = 1; v < 256; ++v)
        if (hist[v] > hist[commonest]) commonest = v;
    return static_cast<uint8_t>(commonest);
}

int OtsuThreshold(const uint32_t* histogram) {
    double total = 0, sum = 0;
    for (int v = 0; v < 256; ++v) {
        total += histogram[v];
        sum += static_cast<double>(v) * histogram[v];
    }
    double nA = 0, sumA = 0, best = 0;
    int threshold = 0;
    for (int t = 0; t < 256; ++t) {
        nA += histogram[t];
        sumA += static_cast<double>(t) * histogram[t];
        const double nB = total - nA;
        if (nA == 0 || nB == 0) continue;
        const double d = sumA / nA - (sum - sumA) / nB;
        const double score = d * d * nA * nB;
        if (score > best) {
            best = score;
            threshold = t;
        }
    }
    return threshold;
}

int BlockOtsuThreshold(int tileWidth, int tileHeight, const uint8_t* tilePixels, int* tileThreshold,
                       int globalThreshold) {
    uint32_t hist[256] = {};
    const size_t count = static_cast<size_t>(std::max(tileWidth, 0)) * std::max(tileHeight, 0);
    for (size_t i = 0; i < count; ++i) ++hist[tilePixels[i]];
    double total = 0, sum = 0;
    int levels = 0;
    for (int v = 0; v < 256; ++v) {
        total += hist[v];
        sum += static_cast<double>(v) * hist[v];
        if (hist[v]) ++levels;
    }
    // Class statistics for the split at t (class A: values t or less).
    struct Split {
        double nA, nB, meanA, meanB;
    };
    auto split = [&](int t) {
        double nA = 0, sumA = 0;
        for (int v = 0; v <= t; ++v) {
            nA += hist[v];
            sumA += static_cast<double>(v) * hist[v];
        }
        const double nB = total - nA;
        return Split{nA, nB, nA ? sumA / nA : 0.0, nB ? (sum - sumA) / nB : 0.0};
    };
    auto score = [](const Split& s) {
        const double d = s.meanA - s.meanB;
        return d * d * s.nA * s.nB;
    };
    int chosen = 0;
    double best = score(split(0));
    for (int t = 2; t <= 254; t += 2) {
        const double sc = score(split(t));
        if (sc > best) {
            best = sc;
            chosen = t;
        }
    }
    const Split s = split(chosen);
    const double mean = total > 0 ? sum / total : 0.0;
    const int T = globalThreshold;
    int result = chosen;
    if (s.meanB - s.meanA < kFlatTileContrast) {
        result = (mean < T / 2 || mean < T - kDarkTileMargin) ? 255 : 0;
    } else if (s.nA > kDominantClassFactor * s.nB && levels > kMinTileGreyLevels &&
               mean > T - kLightTileMargin) {
        result = 0;
    }
    if (tileThreshold) *tileThreshold = result;
    return result;
}

int BinarizeImage(const uint8_t* image, int width, int height, int kind, uint8_t** out,
                  int16_t* outWidth, int16_t* outHeight, const PixelRect& rect) {
    Geometry g;
    if (int code = Start(image, width, height, kind, rect, out, outWidth, outHeight, &g);
        code != kImageOk) {
        return code;
    }
    PageBits bits(static_cast<uint8_t*>(std::calloc(g.outBytes, 1)));
    if (!bits) return kImageOutOfMemory;

    if (kind == kKindBit1) {
        CopyInverted(image, g, rect, bits.get());
    } else if (kind == kKindGrey8 || kind == kKindRgb24) {
        std::vector<uint8_t> rowBuf;
        try {
            rowBuf.resize(static_cast<size_t>(g.outW));
        } catch (const std::bad_alloc&) {
            return kImageOutOfMemory;
        }
        uint32_t hist[256];
        Histogram(image, g, kind, rect, hist, rowBuf.data());
        const int t = OnlyBlackAndWhite(hist) ? kPureBlackWhiteThreshold : OtsuThreshold(hist);
        for (int y = 0; y < g.outH; ++y) {
            GreyRow(image, g, kind, rect, y, rowBuf.data());
            uint8_t* dst = bits.get() + static_cast<size_t>(y) * g.outStride;
            for (int x = 0; x < g.outW; ++x)
                if (rowBuf[static_cast<size_t>(x)] <= t) SetBit(dst, x);
        }
    }
    NegativeTest(g, bits.get());
    return Finish(std::move(bits), g, out, outWidth, outHeight);
}

int BinarizeWhole(const uint8_t* image, int width, int height, int kind, uint8_t** out) {
    int16_t w = 0, h = 0;
    return BinarizeImage(image, width, height, kind, out, &w, &h,
                         PixelRect{0, 0, width - 1, height - 1});
}

void ClearLonePixels(uint8_t* bits, int width, int height) {
    if (bits == nullptr || width <= 0 || height <= 0) return;
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    // Sixty-four pixels at a time, the leftmost in the top bit: the ink
    // beside each pixel in the rows above and below and in its own row, with
    // the pixels just past the word taken from the words beside it (none past
    // the row's bytes). A lone pixel is no other pixel's neighbour, so
    // clearing in place changes no later verdict.
    auto wordAt = [stride](const uint8_t* r, size_t i) -> uint64_t {
        if (r == nullptr || i >= stride) return 0;
        uint64_t w = 0;
        if (i + 8 <= stride) {
            std::memcpy(&w, r + i, sizeof w);
            return __builtin_bswap64(w);
        }
        for (size_t k = 0; i + k < stride; ++k)
            w |= static_cast<uint64_t>(r[i + k]) << (56 - 8 * k);
        return w;
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits + static_cast<size_t>(y) * stride;
        const uint8_t* up = y > 0 ? row - stride : nullptr;
        const uint8_t* down = y + 1 < height ? row + stride : nullptr;
        for (size_t i = 0; i < stride; i += 8) {
            const uint64_t own = wordAt(row, i);
            if (own == 0) continue;
            const uint64_t across = wordAt(up, i) | wordAt(down, i);
            // The last pixel of the word before and the first of the word after.
            uint64_t before = 0, after = 0;
            if (i > 0)
                before = ((row[i - 1] | (up ? up[i - 1] : 0) | (down ? down[i - 1] : 0)) & 1u);
            if (i + 8 < stride)
                after = (row[i + 8] | (up ? up[i + 8] : 0) | (down ? down[i + 8] : 0)) >> 7;
            const uint64_t band = across | own;
            const uint64_t near = across | (band >> 1) | (band << 1) | (before << 63) | after;
            const uint64_t kept = own & near;
            if (kept == own) continue;
            const size_t n = std::min<size_t>(8, stride - i);
            for (size_t k = 0; k < n; ++k) row[i + k] = static_cast<uint8_t>(kept >> (56 - 8 * k));
        }
    }
}

int BinarizePage(const uint8_t* image, int width, int height, int kind, uint8_t** out,
                 int* commonest) {
    if (commonest) *commonest = -1;
    Geometry g;
    const PixelRect rect{0, 0, width - 1, height - 1};
    if (int code = Start(image, width, height, kind, rect, out, nullptr, nullptr, &g);
        code != kImageOk) {
        return code;
    }
    PageBits bits(static_cast<uint8_t*>(std::calloc(g.outBytes, 1)));
    if (!bits) return kImageOutOfMemory;
    if (kind != kKindGrey8 && kind != kKindRgb24) {
        if (kind == kKindBit1) CopyInverted(image, g, rect, bits.get());
        PageNegativeTest(g, bits.get());
        return Finish(std::move(bits), g, out, nullptr, nullptr);
    }
    const int W = g.outW, H = g.outH;
    const size_t pixels = static_cast<size_t>(W) * H;
    // A grey page is read where it lies; a colour one is made grey once, and
    // a grainy one smoothed into a copy.
    const uint8_t* grey = image;
    std::vector<uint8_t> ownGrey;
    if (kind == kKindRgb24) {
        if (!ColourPageGrey(image, pixels, &ownGrey)) return kImageOutOfMemory;
        grey = ownGrey.data();
    }
    uint32_t hist[256];
    bool blackAndWhite = false;
    int t = 0, paper = 0;
    std::vector<uint16_t> scratch;
    bool grainy = false;
    Grain grain;  // of the grey as read
    int pageCommonest = 0;
    for (int pass = 0;; ++pass) {
        std::fill(hist, hist + 256, 0u);
        GreyHistogram(grey, pixels, hist);
        if (pass == 0) pageCommonest = CommonestGrey(hist);
        blackAndWhite = OnlyBlackAndWhite(hist);
        t = blackAndWhite ? kPureBlackWhiteThreshold : OtsuThreshold(hist);
        paper = t + 1;  // the commonest grey above the threshold
        for (int v = t + 1; v < 256; ++v)
            if (hist[v] > hist[paper]) paper = v;
        grain = blackAndWhite ? Grain{} : GrainOf(grey, W, H, t, paper);
        grainy = grain.grainy;
        if (!grainy || pass == 1) break;
        try {
            if (ownGrey.empty()) ownGrey.assign(grey, grey + pixels);
            scratch.resize(3 * static_cast<size_t>(W));
        } catch (const std::bad_alloc&) {
            return kImageOutOfMemory;
        }
        Smooth(ownGrey.data(), W, H, scratch.data());
        grey = ownGrey.data();
    }
    double inkCount = 0, inkSum = 0;
    for (int v = 0; v <= t; ++v) {
        inkCount += hist[v];
        inkSum += static_cast<double>(v) * hist[v];
    }
    for (int y = 0; y < H; ++y)
        ThresholdRow(grey + static_cast<size_t>(y) * W, W, t,
                     bits.get() + static_cast<size_t>(y) * g.outStride);
    bool faint = !blackAndWhite && !grainy && t < 255 && inkCount > 0;
    if (faint) {
        const double inkMean = inkSum / inkCount;
        if (inkMean < kFaintInkMean) {
            const double glyphMean = GlyphInkMean(grey, W, H, bits.get(), g.outStride);
            faint = glyphMean >= kFaintInkMean && glyphMean >= inkMean + kGlyphInkLighter;
        }
    }
    const int weak = faint ? t + static_cast<int>(kFaintWeakShare * (paper - t)) : t;
    const int pale =
        faint && !grain.paleGrainy ? t + static_cast<int>(kFaintPaleShare * (paper - t)) : weak;
    const int depth = std::max(1, static_cast<int>(kFaintValleyShare * (paper - t)));
    const int paleDepth = std::max(1, static_cast<int>(kFaintPaleValleyShare * (paper - t)));
    const int r = kFaintValleyReach;
    auto at = [&](int x, int y) { return static_cast<int>(grey[static_cast<size_t>(y) * W + x]); };
    for (int y = 0; y < H; ++y) {
        uint8_t* dst = bits.get() + static_cast<size_t>(y) * g.outStride;
        if (pale <= t || y < r || y + r >= H) continue;
        // Faint pixels, above the threshold up to `pale`, in a dark valley
        // across a stroke. Above `weak` the valley must be deeper and run on
        // along the stroke: the pixels next to it along the stroke are ink
        // or lie in a valley themselves, which the soft tip of a stroke and
        // a speck of noise by its side do not.
        auto valley = [&](int x) {
            const int v = at(x, y);
            const bool paleInk = v > weak;
            const int need = paleInk ? paleDepth : depth;
            // Depth of the valley at (cx, y) across a lying stroke, and at
            // (x, cy) across an upright one.
            auto underLying = [&](int cx) {
                return std::min(at(cx, y - r), at(cx, y + r)) - at(cx, y);
            };
            auto underUpright = [&](int cy) {
                return std::min(at(x - r, cy), at(x + r, cy)) - at(x, cy);
            };
            auto lyingOn = [&](int cx) { return at(cx, y) <= t || underLying(cx) >= depth; };
            auto uprightOn = [&](int cy) { return at(x, cy) <= t || underUpright(cy) >= depth; };
            const bool lying =
                underLying(x) >= need && (!paleInk || (lyingOn(x - 1) && lyingOn(x + 1)));
            const bool upright =
                underUpright(y) >= need && (!paleInk || (uprightOn(y - 1) && uprightOn(y + 1)));
            if (lying || upright) SetBit(dst, x);
        };
        const uint8_t* row = grey + static_cast<size_t>(y) * W;
        int x = r;
        for (; x + 16 + r <= W; x += 16) {
            const Above16 c = Compare16(row + x, t, pale);
            for (unsigned faint = c.low & c.high; faint != 0; faint &= faint - 1)
                valley(x + std::countr_zero(faint));
        }
        for (; x + r < W; ++x) {
            const int v = row[x];
            if (v > t && v <= pale) valley(x);
        }
    }
    if (!blackAndWhite && !grainy && paper > t)
        MarkFaintPits(grey, W, H, t, paper, bits.get(), g.outStride);
    PageNegativeTest(g, bits.get());
    if (commonest) *commonest = pageCommonest;
    return Finish(std::move(bits), g, out, nullptr, nullptr);
}

int BinarizeBlocks(const uint8_t* image, int width, int height, int kind, const PixelRect& rect,
                   int backgroundMode, uint8_t** out, int16_t* outWidth, int16_t* outHeight) {
    Geometry g;
    if (int code = Start(image, width, height, kind, rect, out, outWidth, outHeight, &g);
        code != kImageOk) {
        return code;
    }

    const std::vector<int> rows = TileSpans(g.outH), cols = TileSpans(g.outW);
    const int tileH = rows.front(), tileW = cols.front();
    PageBits bits(static_cast<uint8_t*>(std::calloc(g.outBytes, 1)));
    if (!bits) return kImageOutOfMemory;
    std::vector<uint8_t> tile, strip;  // one tile; one row of tiles, outW bytes a row
    try {
        tile.resize(static_cast<size_t>(tileW) * tileH);
        strip.resize(static_cast<size_t>(tileH) * g.outW);
    } catch (const std::bad_alloc&) {
        return kImageOutOfMemory;
    }

    if (kind == kKindBit1) {
        CopyInverted(image, g, rect, bits.get());
    } else if (kind == kKindGrey8 || kind == kKindRgb24) {
        uint32_t hist[256];
        Histogram(image, g, kind, rect, hist, strip.data());
        bool global = OnlyBlackAndWhite(hist);
        const int t = global ? kPureBlackWhiteThreshold : OtsuThreshold(hist);
        const int levels =
            static_cast<int>(std::count_if(hist, hist + 256, [](uint32_t c) { return c != 0; }));
        if (levels < kMinGreyLevelsForTiles) global = true;

        int y0 = 0;
        for (int th : rows) {
            for (int y = 0; y < th; ++y)
                GreyRow(image, g, kind, rect, y0 + y,
                        strip.data() + static_cast<size_t>(y) * g.outW);
            int x0 = 0;
            for (int tw : cols) {
                int threshold = t;
                if (!global) {
                    for (int y = 0; y < th; ++y)
                        std::memcpy(tile.data() + static_cast<size_t>(y) * tw,
                                    strip.data() + static_cast<size_t>(y) * g.outW + x0, tw);
                    BlockOtsuThreshold(tw, th, tile.data(), &threshold, t);
                }
                for (int y = 0; y < th; ++y) {
                    const uint8_t* src = strip.data() + static_cast<size_t>(y) * g.outW;
                    uint8_t* dst = bits.get() + static_cast<size_t>(y0 + y) * g.outStride;
                    for (int x = x0; x < x0 + tw; ++x)
                        if (src[x] <= threshold) SetBit(dst, x);
                }
                x0 += tw;
            }
            y0 += th;
        }
    }
    if (backgroundMode == 1)
        InvertAll(g, bits.get());
    else if (backgroundMode == 2)
        NegativeTest(g, bits.get());
    return Finish(std::move(bits), g, out, outWidth, outHeight);
}
