// Skew estimate and levelling of 1-bit pages, and of the grey image a page
// was binarised from.
//
// Method. The page is cut into vertical strips 32 pixels wide and the ink of
// every row of every strip is counted once. For a candidate slope each strip's
// row counts are shifted by the slope times the strip's distance from the
// page centre and summed into one row profile; on the right slope the text
// lines stack into tall narrow bands between blank rows, so the sum of the
// squared row counts peaks there (the ink total is the same at every slope).
// Slopes are tried every tenth of a degree between -4 and 4 degrees, then
// every hundredth around the best. The same search over windows of a few
// strips guards against columns whose lines stack along a false slope.
// Levelling maps every pixel of the (larger) levelled page back onto the
// source page and weighs the four pixels around the point it lands on
// bilinearly; a grey image takes the weighted grey.
#include "image/deskew.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/binarize.h"
#include "image/image_types.h"
#include "image/page_memory.h"

namespace {

constexpr int kStripBytes = 4;  // strips of 32 pixels
constexpr int kStripPixels = kStripBytes * 8;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxSkewDegrees = 4.0;
constexpr double kCoarseStepDegrees = 0.1;
constexpr double kFineStepDegrees = 0.01;
// Windows of 512 pixels, narrower than a column of print at 300 dpi.
constexpr int kWindowStrips = 16;
// Column-by-column sharpness overrules the whole page's only for a slope
// this far off and this much sharper.
constexpr double kColumnsDisagreeDegrees = 0.5;
constexpr double kColumnsMargin = 1.01;
// Fewer ink pixels than this say nothing about lines.
constexpr int64_t kMinInkPixels = 2000;

inline bool Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Row ink counts of every strip, strip after strip.
struct StripProfiles {
    int strips = 0, height = 0;
    std::vector<uint16_t> counts;  // strips x height
    int64_t ink = 0;
};

// Set bits of a word by halving sums: the build assumes no popcount
// instruction, and std::popcount would call the runtime library instead.
inline int BitsSet(uint32_t v) {
    v -= (v >> 1) & 0x55555555u;
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((v * 0x01010101u) >> 24);
}

StripProfiles Profiles(const uint8_t* bits, int width, int height) {
    StripProfiles p;
    const int stride = (width + 7) / 8;
    p.strips = (stride + kStripBytes - 1) / kStripBytes;
    p.height = height;
    p.counts.assign(static_cast<size_t>(p.strips) * height, 0);
    const int wholeStrips = stride / kStripBytes;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        for (int s = 0; s < p.strips; ++s) {
            uint32_t word = 0;
            if (s < wholeStrips) {
                std::memcpy(&word, row + s * kStripBytes, kStripBytes);
            } else {  // a short last strip: its missing bytes are blank
                for (int b = s * kStripBytes; b < stride; ++b) word = (word << 8) | row[b];
            }
            const int n = BitsSet(word);
            p.counts[static_cast<size_t>(s) * height + y] = static_cast<uint16_t>(n);
            p.ink += n;
        }
    }
    return p;
}

// Sharpness of the row profiles when the strips are shifted along `slope`:
// the strips are summed `window` at a time into one profile each, and the
// squared row sums of every profile added up.
double Score(const StripProfiles& p, double slope, double centreX, int margin, int window,
             std::vector<int32_t>* sum, int only = -1) {
    int64_t score = 0;
    for (int first = only < 0 ? 0 : only; first < p.strips; first += window) {
        std::fill(sum->begin(), sum->end(), 0);
        for (int s = first; s < std::min(p.strips, first + window); ++s) {
            const double x = s * kStripPixels + kStripPixels / 2.0;
            const int shift = static_cast<int>(std::lround(slope * (x - centreX)));
            const uint16_t* __restrict counts = p.counts.data() + static_cast<size_t>(s) * p.height;
            int32_t* __restrict out = sum->data() + margin - shift;
            // Eight rows a step, which the compiler turns into vector adds.
            int y = 0;
            for (; y + 8 <= p.height; y += 8)
                for (int k = 0; k < 8; ++k) out[y + k] += counts[y + k];
            for (; y < p.height; ++y) out[y] += counts[y];
        }
        // Every partial sum is a whole number below 2^53, so summing in
        // 64-bit integers gives the same value as summing in doubles.
        for (const int32_t v : *sum) score += static_cast<int64_t>(v) * v;
        if (only >= 0) break;
    }
    return static_cast<double>(score);
}

// Score for `slope` of the whole page (one window of every strip) and of
// windows of `window` strips at once: the page's profile is the sum of the
// windows' profiles, so the strips are shifted and added once for both.
// `whole` is working space as large as `sum`.
struct Scores {
    double whole = 0, windows = 0;
};
Scores ScoreBoth(const StripProfiles& p, double slope, double centreX, int margin, int window,
                 std::vector<int32_t>* sum, std::vector<int32_t>* whole) {
    std::fill(whole->begin(), whole->end(), 0);
    int64_t windows = 0;
    for (int first = 0; first < p.strips; first += window) {
        const double part = Score(p, slope, centreX, margin, window, sum, first);
        windows += static_cast<int64_t>(part);
        int32_t* __restrict w = whole->data();
        const int32_t* __restrict v = sum->data();
        for (size_t i = 0; i < whole->size(); ++i) w[i] += v[i];
    }
    int64_t score = 0;
    for (const int32_t v : *whole) score += static_cast<int64_t>(v) * v;
    return {static_cast<double>(score), static_cast<double>(windows)};
}

double Radians(double degrees) { return degrees * kPi / 180.0; }

}  // namespace

double EstimatePageSkew(const uint8_t* bits, int width, int height) {
    if (bits == nullptr || width <= 0 || height <= 0) return 0.0;
    const StripProfiles p = Profiles(bits, width, height);
    if (p.ink < kMinInkPixels) return 0.0;
    const double centreX = (width - 1) / 2.0;
    const int margin =
        static_cast<int>(std::ceil(std::tan(Radians(kMaxSkewDegrees)) * (centreX + kStripPixels))) +
        1;
    std::vector<int32_t> sum(static_cast<size_t>(height) + 2 * margin);
    auto score = [&](double degrees, int window) {
        return Score(p, std::tan(Radians(degrees)), centreX, margin, window, &sum);
    };
    // Best of the coarse steps, for the whole page and window by window;
    // level wins ties.
    std::vector<int32_t> whole(sum.size());
    const int steps = static_cast<int>(std::lround(kMaxSkewDegrees / kCoarseStepDegrees));
    std::vector<double> windowScores(static_cast<size_t>(2 * steps + 1));
    auto both = [&](double degrees) {
        return ScoreBoth(p, std::tan(Radians(degrees)), centreX, margin, kWindowStrips, &sum,
                         &whole);
    };
    const Scores level = both(0.0);
    double best = level.whole, columnsBest = level.windows;
    double bestDegrees = 0.0, columnsDegrees = 0.0, windowsAtBest = level.windows;
    for (int k = -steps; k <= steps; ++k) {
        const Scores s = both(k * kCoarseStepDegrees);
        windowScores[static_cast<size_t>(k + steps)] = s.windows;
        if (s.whole > best) best = s.whole, bestDegrees = k * kCoarseStepDegrees;
        if (s.windows > columnsBest)
            columnsBest = s.windows, columnsDegrees = k * kCoarseStepDegrees;
    }
    for (int k = -steps; k <= steps; ++k)
        if (bestDegrees == k * kCoarseStepDegrees)
            windowsAtBest = windowScores[static_cast<size_t>(k + steps)];
    int window = p.strips;
    // Columns whose lines sit at different heights can stack into one sharp
    // profile along a false slope; within a window narrower than a column
    // they cannot. A clearly different slope that reads sharper window by
    // window wins, and is then refined window by window too.
    if (std::fabs(columnsDegrees - bestDegrees) > kColumnsDisagreeDegrees &&
        columnsBest > windowsAtBest * kColumnsMargin) {
        bestDegrees = columnsDegrees, best = columnsBest, window = kWindowStrips;
    }
    const double centre = bestDegrees;
    const int fineSteps = static_cast<int>(std::lround(kCoarseStepDegrees / kFineStepDegrees));
    for (int k = -fineSteps; k <= fineSteps; ++k) {
        const double d = centre + k * kFineStepDegrees;
        if (std::fabs(d) > kMaxSkewDegrees) continue;
        const double s = score(d, window);
        if (s > best) best = s, bestDegrees = d;
    }
    return std::tan(Radians(bestDegrees));
}

PageTurn TurnForSlope(double slope, int width, int height) {
    PageTurn t;
    const double angle = std::atan(slope);
    t.cosine = std::cos(angle);
    t.sine = std::sin(angle);
    t.sourceWidth = width;
    t.sourceHeight = height;
    const double s = std::fabs(t.sine);
    t.width = static_cast<int>(std::ceil(width * t.cosine + height * s));
    t.height = static_cast<int>(std::ceil(width * s + height * t.cosine));
    return t;
}

void PageTurn::PointToSource(double x, double y, double* sx, double* sy) const {
    const double dx = x - (width - 1) / 2.0, dy = y - (height - 1) / 2.0;
    *sx = (sourceWidth - 1) / 2.0 + dx * cosine - dy * sine;
    *sy = (sourceHeight - 1) / 2.0 + dx * sine + dy * cosine;
}

void PageTurn::ToSource(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
    const double xs[] = {static_cast<double>(*left), static_cast<double>(*right)};
    const double ys[] = {static_cast<double>(*top), static_cast<double>(*bottom)};
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (double x : xs) {
        for (double y : ys) {
            double sx = 0, sy = 0;
            PointToSource(x, y, &sx, &sy);
            minX = std::min(minX, sx), maxX = std::max(maxX, sx);
            minY = std::min(minY, sy), maxY = std::max(maxY, sy);
        }
    }
    *left = static_cast<int32_t>(std::max(0.0, std::floor(minX + 0.5)));
    *top = static_cast<int32_t>(std::max(0.0, std::floor(minY + 0.5)));
    *right = static_cast<int32_t>(std::min(sourceWidth - 1.0, std::floor(maxX + 0.5)));
    *bottom = static_cast<int32_t>(std::min(sourceHeight - 1.0, std::floor(maxY + 0.5)));
}

uint8_t* TurnPage(const uint8_t* bits, const PageTurn& turn) {
    if (bits == nullptr || turn.width <= 0 || turn.height <= 0) return nullptr;
    const int sw = turn.sourceWidth, sh = turn.sourceHeight;
    const size_t srcStride = (static_cast<size_t>(sw) + 7) / 8;
    const size_t stride = (static_cast<size_t>(turn.width) + 7) / 8;
    auto* out = AllocateZeroedPageBuffer(stride * turn.height);
    if (out == nullptr) return nullptr;
    auto ink = [&](int x, int y) -> int {
        return x >= 0 && y >= 0 && x < sw && y < sh &&
               Bit(bits + static_cast<size_t>(y) * srcStride, x);
    };
    constexpr int kOne = 256;  // weights in 256ths
    constexpr int kQuarter = kOne * kOne / 4;
    auto turnPixel = [&](uint8_t* row, int x, double sx, double sy) {
        if (sx <= -1 || sy <= -1 || sx >= sw || sy >= sh) return;
        // Truncation floors here: both are above -1.
        const int x0 = static_cast<int>(sx + 1) - 1, y0 = static_cast<int>(sy + 1) - 1;
        int a = 0, b = 0, c = 0, d = 0;
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < sw && y0 + 1 < sh) {
            const uint8_t* r0 = bits + static_cast<size_t>(y0) * srcStride;
            const uint8_t* r1 = r0 + srcStride;
            a = Bit(r0, x0), b = Bit(r0, x0 + 1), c = Bit(r1, x0), d = Bit(r1, x0 + 1);
        } else {
            a = ink(x0, y0), b = ink(x0 + 1, y0), c = ink(x0, y0 + 1), d = ink(x0 + 1, y0 + 1);
        }
        const int n = a + b + c + d;
        if (n == 0) return;
        if (n == 4) {
            row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            return;
        }
        const int fx = static_cast<int>((sx - x0) * kOne + 0.5);
        const int fy = static_cast<int>((sy - y0) * kOne + 0.5);
        const int top = a * (kOne - fx) + b * fx, bottom = c * (kOne - fx) + d * fx;
        if (top * (kOne - fy) + bottom * fy >= kQuarter)
            row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    };
    // True when columns x0..x1 of source rows y0..y1 (all on the source) hold
    // no ink.
    auto blank = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            const uint8_t* r = bits + static_cast<size_t>(y) * srcStride;
            for (int b = x0 >> 3; b <= x1 >> 3; ++b) {
                unsigned m = r[b];
                if (b == x0 >> 3) m &= 0xFFu >> (x0 & 7);
                if (b == x1 >> 3) m &= 0xFFu << (7 - (x1 & 7));
                if ((m & 0xFFu) != 0) return false;
            }
        }
        return true;
    };
    constexpr int kGroup = 8;  // one output byte
    for (int y = 0; y < turn.height; ++y) {
        double sx = 0, sy = 0;
        turn.PointToSource(0, y, &sx, &sy);
        uint8_t* row = out + static_cast<size_t>(y) * stride;
        for (int x = 0; x < turn.width; x += kGroup) {
            const int count = std::min(kGroup, turn.width - x);
            double px[kGroup], py[kGroup];
            for (int k = 0; k < count; ++k, sx += turn.cosine, sy += turn.sine)
                px[k] = sx, py[k] = sy;
            // The group's points run straight from its first to its last, so
            // the pixels they weigh lie in the box those two span; a box
            // without ink leaves the group blank.
            const double first = std::min(py[0], py[count - 1]);
            const double last = std::max(py[0], py[count - 1]);
            if (px[0] >= 0 && first >= 0 && px[count - 1] + 1 < sw && last + 1 < sh &&
                blank(static_cast<int>(px[0]), static_cast<int>(px[count - 1]) + 1,
                      static_cast<int>(first), static_cast<int>(last) + 1))
                continue;
            for (int k = 0; k < count; ++k) turnPixel(row, x + k, px[k], py[k]);
        }
    }
    return out;
}

bool TwoLevelPixels(const uint8_t* pixels, int kind, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    // Packed bits hold an eighth of a byte per pixel: never scanned as bytes.
    if (kind == kKindBit1) return true;
    if (kind != kKindGrey8 && kind != kKindRgb24) return false;
    const size_t n =
        static_cast<size_t>(width) * static_cast<size_t>(height) * (kind == kKindRgb24 ? 3u : 1u);
    const uint8_t first = pixels[0];
    size_t i = 1;
    while (i < n && pixels[i] == first) ++i;
    if (i == n) return true;
    const uint8_t second = pixels[i];
    // The rest a block at a time, in a loop the compiler turns into vector
    // compares; a stray value ends the scan at the end of its block.
    constexpr size_t kBlock = 256;
    for (; i < n; i += kBlock) {
        const size_t end = std::min(n, i + kBlock);
        bool other = false;
        for (size_t k = i; k < end; ++k) other |= pixels[k] != first && pixels[k] != second;
        if (other) return false;
    }
    return true;
}

namespace {

constexpr int kGreyLevels = 256;
constexpr int kFractionBits = 8;  // interpolation weights in 256ths
constexpr int kFractionOne = 1 << kFractionBits;

// A colour source as one grey byte per pixel (its ColourPageGrey); empty
// when memory runs out.
std::vector<uint8_t> GreyPlane(const uint8_t* pixels, int width, int height) {
    std::vector<uint8_t> grey;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!ColourPageGrey(pixels, n, &grey)) return {};
    return grey;
}

// The grey source a levelled page is interpolated from.
struct GreySource {
    const uint8_t* grey;
    int width, lastX, lastY;
    uint8_t paper;  // where the turn reaches past the source
};

// One levelled pixel at source point (sx, sy): paper off the source, else
// interpolated between the four source pixels around it. Four equal pixels
// interpolate to their own value whatever the weights.
uint8_t LevelledPixel(const GreySource& s, double sx, double sy) {
    if (sx < 0 || sy < 0 || sx > s.lastX || sy > s.lastY) return s.paper;
    const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
    const int x1 = std::min(x0 + 1, s.lastX), y1 = std::min(y0 + 1, s.lastY);
    const uint8_t* r0 = s.grey + static_cast<size_t>(y0) * s.width;
    const uint8_t* r1 = s.grey + static_cast<size_t>(y1) * s.width;
    const int a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
    if (a == b && a == c && a == d) return static_cast<uint8_t>(a);
    const int fx = static_cast<int>((sx - x0) * kFractionOne + 0.5);
    const int fy = static_cast<int>((sy - y0) * kFractionOne + 0.5);
    const int top = a * (kFractionOne - fx) + b * fx;
    const int bottom = c * (kFractionOne - fx) + d * fx;
    const int value = top * (kFractionOne - fy) + bottom * fy;
    return static_cast<uint8_t>((value + (1 << (2 * kFractionBits - 1))) >> (2 * kFractionBits));
}

// Levelled row y. The row steps along its source line by repeated addition,
// which every way of levelling a row must repeat exactly.
void LevelRow(const GreySource& s, const PageTurn& turn, int y, uint8_t* row) {
    double sx = 0, sy = 0;
    turn.PointToSource(0, y, &sx, &sy);
    for (int x = 0; x < turn.width; ++x, sx += turn.cosine, sy += turn.sine)
        row[x] = LevelledPixel(s, sx, sy);
}

// Levelled rows y .. y + 3, one row to a lane: the same additions, the same
// double arithmetic (no fused multiply-add) and the same truncations as
// LevelledPixel. The source bytes are gathered four at a time; where that
// would read past the source's end, the pixels are levelled one by one.
__attribute__((target("avx2"))) void LevelFourRowsAvx2(const GreySource& s, const PageTurn& turn,
                                                       int y, uint8_t* out) {
    double startX[4], startY[4];
    uint8_t* rows[4];
    for (int i = 0; i < 4; ++i) {
        turn.PointToSource(0, y + i, &startX[i], &startY[i]);
        rows[i] = out + static_cast<size_t>(y + i) * turn.width;
    }
    __m256d vx = _mm256_loadu_pd(startX), vy = _mm256_loadu_pd(startY);
    const __m256d stepX = _mm256_set1_pd(turn.cosine), stepY = _mm256_set1_pd(turn.sine);
    const __m256d zero = _mm256_setzero_pd(), half = _mm256_set1_pd(0.5);
    const __m256d maxX = _mm256_set1_pd(s.lastX), maxY = _mm256_set1_pd(s.lastY);
    const __m256d scale = _mm256_set1_pd(kFractionOne);
    const __m128i lastY = _mm_set1_epi32(s.lastY), width = _mm_set1_epi32(s.width);
    const __m128i one = _mm_set1_epi32(kFractionOne), low = _mm_set1_epi32(0xFF);
    const __m128i rounding = _mm_set1_epi32(1 << (2 * kFractionBits - 1));
    // A gather reads four bytes from each offset.
    const int lastGather = (s.lastY + 1) * s.width - 4;
    alignas(32) double sx[4], sy[4];
    alignas(16) int32_t value[4];
    for (int x = 0; x < turn.width; ++x) {
        const __m256d inside = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(vx, zero, _CMP_GE_OQ), _mm256_cmp_pd(vy, zero, _CMP_GE_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(vx, maxX, _CMP_LE_OQ),
                          _mm256_cmp_pd(vy, maxY, _CMP_LE_OQ)));
        const int insideLanes = _mm256_movemask_pd(inside);
        if (insideLanes == 0) {
            for (int i = 0; i < 4; ++i) rows[i][x] = s.paper;
        } else {
            // Lanes off the source are clamped onto it and their value dropped.
            const __m256d cx = _mm256_min_pd(_mm256_max_pd(vx, zero), maxX);
            const __m256d cy = _mm256_min_pd(_mm256_max_pd(vy, zero), maxY);
            const __m128i x0 = _mm256_cvttpd_epi32(cx), y0 = _mm256_cvttpd_epi32(cy);
            const __m128i fx = _mm256_cvttpd_epi32(_mm256_add_pd(
                _mm256_mul_pd(_mm256_sub_pd(cx, _mm256_cvtepi32_pd(x0)), scale), half));
            const __m128i fy = _mm256_cvttpd_epi32(_mm256_add_pd(
                _mm256_mul_pd(_mm256_sub_pd(cy, _mm256_cvtepi32_pd(y0)), scale), half));
            const __m128i y1 = _mm_min_epi32(_mm_add_epi32(y0, _mm_set1_epi32(1)), lastY);
            const __m128i at0 = _mm_add_epi32(_mm_mullo_epi32(y0, width), x0);
            const __m128i at1 = _mm_add_epi32(_mm_mullo_epi32(y1, width), x0);
            if (_mm_movemask_epi8(_mm_cmpgt_epi32(at1, _mm_set1_epi32(lastGather))) != 0) {
                _mm256_store_pd(sx, vx);
                _mm256_store_pd(sy, vy);
                for (int i = 0; i < 4; ++i) rows[i][x] = LevelledPixel(s, sx[i], sy[i]);
            } else {
                // x0 is the last column only when sx is exactly on it (fx 0),
                // so the byte after it may be read: it weighs nothing.
                const auto* base = reinterpret_cast<const int*>(s.grey);
                const __m128i g0 = _mm_i32gather_epi32(base, at0, 1);
                const __m128i g1 = _mm_i32gather_epi32(base, at1, 1);
                const __m128i a = _mm_and_si128(g0, low);
                const __m128i b = _mm_and_si128(_mm_srli_epi32(g0, 8), low);
                const __m128i c = _mm_and_si128(g1, low);
                const __m128i d = _mm_and_si128(_mm_srli_epi32(g1, 8), low);
                const __m128i wx = _mm_sub_epi32(one, fx), wy = _mm_sub_epi32(one, fy);
                const __m128i top = _mm_add_epi32(_mm_mullo_epi32(a, wx), _mm_mullo_epi32(b, fx));
                const __m128i bottom =
                    _mm_add_epi32(_mm_mullo_epi32(c, wx), _mm_mullo_epi32(d, fx));
                const __m128i v =
                    _mm_add_epi32(_mm_mullo_epi32(top, wy), _mm_mullo_epi32(bottom, fy));
                _mm_store_si128(reinterpret_cast<__m128i*>(value),
                                _mm_srli_epi32(_mm_add_epi32(v, rounding), 2 * kFractionBits));
                for (int i = 0; i < 4; ++i)
                    rows[i][x] = (insideLanes >> i) & 1 ? static_cast<uint8_t>(value[i]) : s.paper;
            }
        }
        vx = _mm256_add_pd(vx, stepX);
        vy = _mm256_add_pd(vy, stepY);
    }
}

// Lanes of the eight-row levelling whose source point lies on the source, as
// a lane mask.
__attribute__((target("avx2"), always_inline)) inline int OnSource(__m256d vx, __m256d vy,
                                                                   __m256d maxX, __m256d maxY) {
    const __m256d zero = _mm256_setzero_pd();
    return _mm256_movemask_pd(_mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(vx, zero, _CMP_GE_OQ), _mm256_cmp_pd(vy, zero, _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(vx, maxX, _CMP_LE_OQ), _mm256_cmp_pd(vy, maxY, _CMP_LE_OQ))));
}

// Whole source pixels and 256ths of eight clamped coordinates (c0: lanes
// 0-3, c1: lanes 4-7), as LevelFourRowsAvx2 finds them.
__attribute__((target("avx2"), always_inline)) inline void SplitCoordinates(__m256d c0, __m256d c1,
                                                                            __m256i* whole,
                                                                            __m256i* fraction) {
    const __m256d scale = _mm256_set1_pd(kFractionOne), half = _mm256_set1_pd(0.5);
    const __m128i w0 = _mm256_cvttpd_epi32(c0), w1 = _mm256_cvttpd_epi32(c1);
    const __m128i f0 = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(c0, _mm256_cvtepi32_pd(w0)), scale), half));
    const __m128i f1 = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(c1, _mm256_cvtepi32_pd(w1)), scale), half));
    *whole = _mm256_set_m128i(w1, w0);
    *fraction = _mm256_set_m128i(f1, f0);
}

// Byte k of kLaneBytes[m] is 0xFF when bit k of m is set: a lane mask of
// eight rows as a byte mask of eight bytes.
constexpr auto kLaneBytes = [] {
    std::array<uint64_t, 256> t{};
    for (int m = 0; m < 256; ++m)
        for (int k = 0; k < 8; ++k)
            if ((m >> k) & 1) t[static_cast<size_t>(m)] |= uint64_t{0xFF} << (8 * k);
    return t;
}();

// Eight columns of eight rows (byte i of columns[k]: row i, column x + k)
// written into the rows as eight bytes each, the first `count` of them.
__attribute__((target("avx2"))) void WriteColumns(const uint64_t* columns, int count,
                                                  uint8_t* const* rows, int x) {
    if (count < 8) {
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < count; ++k)
                rows[i][x + k] = static_cast<uint8_t>(columns[k] >> (8 * i));
        return;
    }
    auto column = [&](int k) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + k));
    };
    // A transpose of 8 x 8 bytes: pairs of bytes, then of pairs, then of fours.
    const __m128i t0 = _mm_unpacklo_epi8(column(0), column(1));
    const __m128i t1 = _mm_unpacklo_epi8(column(2), column(3));
    const __m128i t2 = _mm_unpacklo_epi8(column(4), column(5));
    const __m128i t3 = _mm_unpacklo_epi8(column(6), column(7));
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
    const __m128i pairs[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2),
                              _mm_unpacklo_epi32(u1, u3), _mm_unpackhi_epi32(u1, u3)};
    for (int j = 0; j < 4; ++j) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2 * j] + x), pairs[j]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2 * j + 1] + x),
                         _mm_unpackhi_epi64(pairs[j], pairs[j]));
    }
}

// Levelled rows y .. y + 7, one row to a lane, as LevelFourRowsAvx2 with
// twice the rows a step. The weighing is the same integer sums: a gathered
// pixel pair against its pair of weights in one multiply-add, and the row
// below found by adding the width (the last row is its own row below).
__attribute__((target("avx2"))) void LevelEightRowsAvx2(const GreySource& s, const PageTurn& turn,
                                                        int y, uint8_t* out) {
    alignas(32) double startX[8], startY[8];
    uint8_t* rows[8];
    for (int i = 0; i < 8; ++i) {
        turn.PointToSource(0, y + i, &startX[i], &startY[i]);
        rows[i] = out + static_cast<size_t>(y + i) * turn.width;
    }
    __m256d vx0 = _mm256_load_pd(startX), vx1 = _mm256_load_pd(startX + 4);
    __m256d vy0 = _mm256_load_pd(startY), vy1 = _mm256_load_pd(startY + 4);
    const __m256d stepX = _mm256_set1_pd(turn.cosine), stepY = _mm256_set1_pd(turn.sine);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d maxX = _mm256_set1_pd(s.lastX), maxY = _mm256_set1_pd(s.lastY);
    const __m256i lastY = _mm256_set1_epi32(s.lastY), width = _mm256_set1_epi32(s.width);
    const __m256i one = _mm256_set1_epi32(kFractionOne);
    const __m256i rounding = _mm256_set1_epi32(1 << (2 * kFractionBits - 1));
    // The first two bytes of each lane spread into its two 16-bit halves.
    const __m256i pairs =
        _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1, -1, 4,
                         -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
    // A gather reads four bytes from each offset.
    const __m256i lastGather = _mm256_set1_epi32((s.lastY + 1) * s.width - 4);
    const auto* base = reinterpret_cast<const int*>(s.grey);
    alignas(32) double sx[8], sy[8];
    // Eight columns are kept and written a row at a time: eight rows apart,
    // byte stores to each would be most of the work.
    uint64_t columns[8];
    const uint64_t paperColumn = 0x0101010101010101u * s.paper;
    const __m128i paperBytes = _mm_set1_epi8(static_cast<char>(s.paper));
    for (int x = 0; x < turn.width; ++x) {
        const int insideLanes = OnSource(vx0, vy0, maxX, maxY) | OnSource(vx1, vy1, maxX, maxY)
                                                                     << 4;
        uint64_t& column = columns[x & 7];
        if (insideLanes == 0) {
            column = paperColumn;
        } else {
            // Lanes off the source are clamped onto it and their value dropped.
            __m256i x0, fx, y0, fy;
            SplitCoordinates(_mm256_min_pd(_mm256_max_pd(vx0, zero), maxX),
                             _mm256_min_pd(_mm256_max_pd(vx1, zero), maxX), &x0, &fx);
            SplitCoordinates(_mm256_min_pd(_mm256_max_pd(vy0, zero), maxY),
                             _mm256_min_pd(_mm256_max_pd(vy1, zero), maxY), &y0, &fy);
            const __m256i at0 = _mm256_add_epi32(_mm256_mullo_epi32(y0, width), x0);
            const __m256i at1 =
                _mm256_add_epi32(at0, _mm256_and_si256(width, _mm256_cmpgt_epi32(lastY, y0)));
            if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(at1, lastGather)) != 0) {
                _mm256_store_pd(sx, vx0), _mm256_store_pd(sx + 4, vx1);
                _mm256_store_pd(sy, vy0), _mm256_store_pd(sy + 4, vy1);
                column = 0;
                for (int i = 0; i < 8; ++i)
                    column |= uint64_t{LevelledPixel(s, sx[i], sy[i])} << (8 * i);
            } else {
                // x0 is the last column only when sx is exactly on it (fx 0),
                // so the byte after it may be read: it weighs nothing.
                const __m256i above =
                    _mm256_shuffle_epi8(_mm256_i32gather_epi32(base, at0, 1), pairs);
                const __m256i below =
                    _mm256_shuffle_epi8(_mm256_i32gather_epi32(base, at1, 1), pairs);
                const __m256i weights =
                    _mm256_or_si256(_mm256_sub_epi32(one, fx), _mm256_slli_epi32(fx, 16));
                const __m256i top = _mm256_madd_epi16(above, weights);
                const __m256i bottom = _mm256_madd_epi16(below, weights);
                const __m256i v =
                    _mm256_add_epi32(_mm256_mullo_epi32(top, _mm256_sub_epi32(one, fy)),
                                     _mm256_mullo_epi32(bottom, fy));
                const __m256i value =
                    _mm256_srli_epi32(_mm256_add_epi32(v, rounding), 2 * kFractionBits);
                // Values are 0..255: packed without saturating, lane i to byte i.
                const __m128i bytes =
                    _mm_packus_epi16(_mm_packus_epi32(_mm256_castsi256_si128(value),
                                                      _mm256_extracti128_si256(value, 1)),
                                     _mm_setzero_si128());
                const __m128i keep =
                    _mm_cvtsi64_si128(static_cast<int64_t>(kLaneBytes[insideLanes]));
                column = static_cast<uint64_t>(_mm_cvtsi128_si64(
                    _mm_or_si128(_mm_and_si128(keep, bytes), _mm_andnot_si128(keep, paperBytes))));
            }
        }
        if ((x & 7) == 7) WriteColumns(columns, 8, rows, x - 7);
        vx0 = _mm256_add_pd(vx0, stepX), vx1 = _mm256_add_pd(vx1, stepX);
        vy0 = _mm256_add_pd(vy0, stepY), vy1 = _mm256_add_pd(vy1, stepY);
    }
    if (const int left = turn.width & 7; left != 0)
        WriteColumns(columns, left, rows, turn.width - left);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace

uint8_t* TurnGreyPage(const uint8_t* pixels, int kind, const PageTurn& turn) {
    if (pixels == nullptr || (kind != kKindGrey8 && kind != kKindRgb24)) return nullptr;
    if (turn.width <= 0 || turn.height <= 0 || turn.sourceWidth <= 0 || turn.sourceHeight <= 0)
        return nullptr;
    const int sw = turn.sourceWidth, sh = turn.sourceHeight;
    // A grey source is read where it lies.
    std::vector<uint8_t> colourGrey;
    if (kind == kKindRgb24) {
        colourGrey = GreyPlane(pixels, sw, sh);
        if (colourGrey.empty()) return nullptr;
    }
    const uint8_t* grey = kind == kKindRgb24 ? colourGrey.data() : pixels;
    // Eight histograms, one for each byte of a word read whole, summed: runs
    // of one paper grey would otherwise wait on their own counter, pixel
    // after pixel.
    constexpr int kParts = 8;
    std::vector<uint32_t> partial(kParts * kGreyLevels, 0);
    const size_t sourcePixels = static_cast<size_t>(sw) * static_cast<size_t>(sh);
    size_t i = 0;
    for (; i + kParts <= sourcePixels; i += kParts) {
        uint64_t word = 0;
        std::memcpy(&word, grey + i, kParts);
        for (int k = 0; k < kParts; ++k) ++partial[k * kGreyLevels + ((word >> (8 * k)) & 0xFF)];
    }
    for (; i < sourcePixels; ++i) ++partial[grey[i]];
    std::vector<uint32_t> histogram(kGreyLevels, 0);
    for (int v = 0; v < kGreyLevels; ++v)
        for (int k = 0; k < kParts; ++k) histogram[v] += partial[k * kGreyLevels + v];
    const auto paper = static_cast<uint8_t>(std::max_element(histogram.begin(), histogram.end()) -
                                            histogram.begin());
    uint8_t* out =
        AllocatePageBuffer(static_cast<size_t>(turn.width) * static_cast<size_t>(turn.height));
    if (out == nullptr) return nullptr;
    const GreySource source{grey, sw, sw - 1, sh - 1, paper};
    int y = 0;
    if (HasAvx2()) {
        for (; y + 8 <= turn.height; y += 8) LevelEightRowsAvx2(source, turn, y, out);
        for (; y + 4 <= turn.height; y += 4) LevelFourRowsAvx2(source, turn, y, out);
    }
    for (; y < turn.height; ++y)
        LevelRow(source, turn, y, out + static_cast<size_t>(y) * turn.width);
    return out;
}

namespace {

// Ink among pixels x .. x + 2 of row y of a 1-bit page (all on the page): the
// two bytes they lie in read as one 16-bit window (one byte twice when they
// share it).
int InkOfThree(const uint8_t* bits, size_t stride, int x, int y) {
    constexpr int kInkOf[8] = {0, 1, 1, 2, 1, 2, 2, 3};
    const uint8_t* row = bits + static_cast<size_t>(y) * stride;
    const unsigned window = (unsigned{row[x >> 3]} << 8) | row[(x + 2) >> 3];
    return kInkOf[(window >> (13 - (x & 7))) & 7];
}

// Source columns of neighbouring levelled pixels lie the cosine apart, and
// their rounding to whole pixels steps one column at most while it stays
// under 1 by more than the arithmetic's error (about 1e-11 on a page).
constexpr double kMaxBytewiseCosine = 1 - 1e-9;

// PointToSource's terms for ClearSpreadDots, those of the row included.
struct SpreadDotGeometry {
    double levelCentreX = 0, sourceCentreX = 0, sourceCentreY = 0;
    double cosine = 1, sine = 0;
    double dySine = 0, dyCosine = 0;  // of the current row
};

// The source pixel nearest levelled pixel x of the current row.
__attribute__((always_inline)) inline void NearestSourcePixel(const SpreadDotGeometry& g, int x,
                                                              int32_t* ix, int32_t* iy) {
    const double dx = x - g.levelCentreX;
    const double sx = g.sourceCentreX + dx * g.cosine - g.dySine;
    const double sy = g.sourceCentreY + dx * g.sine + g.dyCosine;
    *ix = static_cast<int32_t>(std::floor(sx + 0.5));
    *iy = static_cast<int32_t>(std::floor(sy + 0.5));
}

// NearestSourcePixel of pixels x .. x + 7, four at a time: the same
// operations in the same order (no fused multiply-add), the same floors.
__attribute__((target("avx2"))) void NearestSourcePixelsAvx2(const SpreadDotGeometry& g, int x,
                                                             int32_t* ix, int32_t* iy) {
    const __m256d half = _mm256_set1_pd(0.5);
    for (int q = 0; q < 8; q += 4) {
        const __m256d xs =
            _mm256_add_pd(_mm256_set1_pd(static_cast<double>(x + q)), _mm256_setr_pd(0, 1, 2, 3));
        const __m256d dx = _mm256_sub_pd(xs, _mm256_set1_pd(g.levelCentreX));
        const __m256d sx = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(g.sourceCentreX),
                                                       _mm256_mul_pd(dx, _mm256_set1_pd(g.cosine))),
                                         _mm256_set1_pd(g.dySine));
        const __m256d sy = _mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(g.sourceCentreY),
                                                       _mm256_mul_pd(dx, _mm256_set1_pd(g.sine))),
                                         _mm256_set1_pd(g.dyCosine));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ix + q),
                         _mm256_cvtpd_epi32(_mm256_floor_pd(_mm256_add_pd(sx, half))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(iy + q),
                         _mm256_cvtpd_epi32(_mm256_floor_pd(_mm256_add_pd(sy, half))));
    }
}

}  // namespace

void ClearSpreadDots(uint8_t* level, const uint8_t* sourceBits, const PageTurn& turn) {
    if (level == nullptr || sourceBits == nullptr) return;
    const size_t srcStride = (static_cast<size_t>(turn.sourceWidth) + 7) / 8;
    const size_t stride = (static_cast<size_t>(turn.width) + 7) / 8;
    auto sourceInk = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < turn.sourceWidth && y < turn.sourceHeight &&
               Bit(sourceBits + static_cast<size_t>(y) * srcStride, x);
    };
    // PointToSource's arithmetic, its row terms worked out once a row.
    SpreadDotGeometry geometry;
    geometry.levelCentreX = (turn.width - 1) / 2.0;
    const double levelCentreY = (turn.height - 1) / 2.0;
    geometry.sourceCentreX = (turn.sourceWidth - 1) / 2.0;
    geometry.sourceCentreY = (turn.sourceHeight - 1) / 2.0;
    geometry.cosine = turn.cosine;
    geometry.sine = turn.sine;
    const bool avx2 = HasAvx2();
    const bool bytewise = turn.cosine < kMaxBytewiseCosine;
    int32_t ix[8], iy[8];
    for (int y = 0; y < turn.height; ++y) {
        uint8_t* row = level + static_cast<size_t>(y) * stride;
        const double dy = y - levelCentreY;
        geometry.dySine = dy * turn.sine;
        geometry.dyCosine = dy * turn.cosine;
        for (size_t b = 0; b < stride; ++b) {
            if (row[b] == 0) continue;  // a byte without ink
            const int first = static_cast<int>(b * 8);
            // The nearest source pixels step monotonically along the row, at
            // most one column a pixel (the cosine is under 1 by far more than
            // rounding): when those of the first and last pixel of a whole
            // byte lie on one source row, seven columns apart, the eight are
            // that row's eight pixels from the first, and their ink is read
            // as a byte.
            bool found = false;
            if (bytewise && first + 8 <= turn.width) {
                int32_t x0 = 0, y0 = 0, x7 = 0, y7 = 0;
                NearestSourcePixel(geometry, first, &x0, &y0);
                NearestSourcePixel(geometry, first + 7, &x7, &y7);
                if (y0 == y7 && x7 == x0 + 7 && x0 >= 0 && y0 >= 0 && x7 < turn.sourceWidth &&
                    y0 < turn.sourceHeight) {
                    const uint8_t* s = sourceBits + static_cast<size_t>(y0) * srcStride;
                    const unsigned window =
                        (unsigned{s[x0 >> 3]} << 8) | ((x0 & 7) != 0 ? s[(x0 >> 3) + 1] : 0u);
                    const auto under = static_cast<uint8_t>(window >> (8 - (x0 & 7)));
                    if ((row[b] & ~under) == 0) continue;  // every ink pixel over ink
                    for (int k = 0; k < 8; ++k) ix[k] = x0 + k, iy[k] = y0;
                    found = true;
                }
            }
            if (!found && avx2) {
                NearestSourcePixelsAvx2(geometry, first, ix, iy);
            } else if (!found) {
                for (int k = 0; k < 8; ++k) NearestSourcePixel(geometry, first + k, &ix[k], &iy[k]);
            }
            for (int k = 0; k < 8; ++k) {
                const int x = first + k;
                if (x >= turn.width || !Bit(row, x)) continue;
                if (sourceInk(ix[k], iy[k])) continue;
                int around = 0;
                if (ix[k] >= 1 && iy[k] >= 1 && ix[k] + 1 < turn.sourceWidth &&
                    iy[k] + 1 < turn.sourceHeight) {
                    for (int r = iy[k] - 1; r <= iy[k] + 1; ++r)
                        around += InkOfThree(sourceBits, srcStride, ix[k] - 1, r);
                } else {
                    for (int v = -1; v <= 1; ++v)
                        for (int u = -1; u <= 1; ++u) around += sourceInk(ix[k] + u, iy[k] + v);
                }
                if (around <= 1) row[x >> 3] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
            }
        }
    }
}
