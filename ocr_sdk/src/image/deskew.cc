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

bool HasAvx2();

// Adds n row counts into n sums: eight rows a step, which the compiler turns
// into vector adds.
void AddCounts(const uint16_t* __restrict counts, int32_t* __restrict out, int n) {
    int y = 0;
    for (; y + 8 <= n; y += 8)
        for (int k = 0; k < 8; ++k) out[y + k] += counts[y + k];
    for (; y < n; ++y) out[y] += counts[y];
}

// The same sixteen rows a step in 256-bit vectors.
__attribute__((target("avx2"))) void AddCountsAvx2(const uint16_t* __restrict counts,
                                                   int32_t* __restrict out, int n) {
    int y = 0;
    for (; y + 16 <= n; y += 16) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counts + y));
        auto* o = reinterpret_cast<__m256i*>(out + y);
        const __m256i lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(c));
        const __m256i hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(c, 1));
        _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), lo));
        _mm256_storeu_si256(o + 1, _mm256_add_epi32(_mm256_loadu_si256(o + 1), hi));
    }
    for (; y < n; ++y) out[y] += counts[y];
}

// Sum of the squares of n row sums (none negative).
int64_t SumOfSquares(const int32_t* v, size_t n) {
    int64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<int64_t>(v[i]) * v[i];
    return sum;
}

// The same four rows at a time: the sums are not negative, so their unsigned
// 32 x 32-bit products are the squares, added in 64-bit lanes.
__attribute__((target("avx2"))) int64_t SumOfSquaresAvx2(const int32_t* v, size_t n) {
    __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
        even = _mm256_add_epi64(even, _mm256_mul_epu32(x, x));
        const __m256i high = _mm256_srli_epi64(x, 32);
        odd = _mm256_add_epi64(odd, _mm256_mul_epu32(high, high));
    }
    alignas(32) int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(even, odd));
    int64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < n; ++i) sum += static_cast<int64_t>(v[i]) * v[i];
    return sum;
}

// Sharpness of the row profiles when the strips are shifted along `slope`:
// the strips are summed `window` at a time into one profile each, and the
// squared row sums of every profile added up.
double Score(const StripProfiles& p, double slope, double centreX, int margin, int window,
             std::vector<int32_t>* sum, int only = -1) {
    int64_t score = 0;
    const bool avx2 = HasAvx2();
    for (int first = only < 0 ? 0 : only; first < p.strips; first += window) {
        std::fill(sum->begin(), sum->end(), 0);
        for (int s = first; s < std::min(p.strips, first + window); ++s) {
            const double x = s * kStripPixels + kStripPixels / 2.0;
            const int shift = static_cast<int>(std::lround(slope * (x - centreX)));
            const uint16_t* counts = p.counts.data() + static_cast<size_t>(s) * p.height;
            int32_t* out = sum->data() + margin - shift;
            if (avx2) {
                AddCountsAvx2(counts, out, p.height);
            } else {
                AddCounts(counts, out, p.height);
            }
        }
        // Every partial sum is a whole number below 2^53, so summing in
        // 64-bit integers gives the same value as summing in doubles.
        score += avx2 ? SumOfSquaresAvx2(sum->data(), sum->size())
                      : SumOfSquares(sum->data(), sum->size());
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
    const int64_t score = HasAvx2() ? SumOfSquaresAvx2(whole->data(), whole->size())
                                    : SumOfSquares(whole->data(), whole->size());
    return {static_cast<double>(score), static_cast<double>(windows)};
}

double Radians(double degrees) { return degrees * kPi / 180.0; }

// The sign and exponent bits of a double: values of one binade (one sign,
// one power of two) share them.
inline uint64_t BinadeOf(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits >> 52;
}
inline bool OnBinadeFloor(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & ((uint64_t{1} << 52) - 1)) == 0;
}
constexpr uint64_t kExponentMask = 0x7FF;
constexpr int kFractionBitsOfDouble = 52;

// A coordinate stepped along a levelled row eight additions at once, with the
// very values that adding the step one pixel at a time reaches. Within one
// binade every sum rounds to a multiple of the binade's unit, so each
// addition adds the step rounded once to that unit, and k additions add k
// such steps exactly -- unless the step lies halfway between two multiples,
// where rounding to even alternates. The rounded step is kept for the binade
// it was found in.
struct EightSteps {
    double step = 0;
    uint64_t binade = ~uint64_t{0};    // none yet
    double rounded = 0;                // the step rounded in the binade
    double eight = 0;                  // eight rounded steps
    alignas(32) double steps[8] = {};  // 0 .. 7 rounded steps
};

// True when additions from `value` on, while they stay in its binade, add
// e->rounded each: false when the step rounds halfway there, or the binade
// is too small to tell.
inline bool RoundedStepHolds(EightSteps* e, double value) {
    const uint64_t binade = BinadeOf(value);
    if (binade != e->binade) {
        const uint64_t exponent = binade & kExponentMask;
        // Zero, subnormals, the least binades (whose half unit is no
        // double) and infinities are left to the additions.
        if (exponent <= kFractionBitsOfDouble + 1 || exponent == kExponentMask) return false;
        const double after = value + e->step;
        if (BinadeOf(after) != binade) return false;
        const double rounded = after - value;  // exact: one binade
        const uint64_t halfUnitBits = (exponent - kFractionBitsOfDouble - 1) << 52;
        double halfUnit = 0;
        std::memcpy(&halfUnit, &halfUnitBits, sizeof halfUnit);
        if (std::fabs(e->step - rounded) == halfUnit) return false;
        e->binade = binade;
        e->rounded = rounded;
        e->eight = 8 * rounded;
        for (int k = 0; k < 8; ++k) e->steps[k] = k * rounded;
    }
    return true;
}

// True when `count` additions from `value` on add e->rounded each, with the
// value after them in *after. The values run monotonically: the last in the
// binade and above its floor keeps every sum on the way there in it.
// `count` times the rounded step must be exact: a power of two, or at most
// eight (a step rounded to the unit fits eight of itself within the binade).
inline bool RunHolds(EightSteps* e, double value, double count, double* after) {
    if (!RoundedStepHolds(e, value)) return false;
    const double last = value + count * e->rounded;
    if (BinadeOf(last) != BinadeOf(value) || OnBinadeFloor(last)) return false;
    *after = last;
    return true;
}

// True when the eight values from `value` on are value + e->steps[k], with
// the ninth in *next; false (nothing set) when they leave the binade of
// `value` or reach its floor, or the step rounds halfway there.
inline bool StepsHold(EightSteps* e, double value, double* next) {
    return RunHolds(e, value, 8, next);
}

// The eight values of a row's coordinates from (*sx, *sy) on into px and py,
// and the coordinates moved past them: at once where StepsHold, else one
// addition at a time.
inline void EightPoints(EightSteps* ex, EightSteps* ey, double* sx, double* sy, double* px,
                        double* py) {
    double nextX = 0, nextY = 0;
    if (StepsHold(ex, *sx, &nextX) && StepsHold(ey, *sy, &nextY)) {
        for (int k = 0; k < 8; ++k) px[k] = *sx + ex->steps[k], py[k] = *sy + ey->steps[k];
        *sx = nextX, *sy = nextY;
        return;
    }
    for (int k = 0; k < 8; ++k, *sx += ex->step, *sy += ey->step) px[k] = *sx, py[k] = *sy;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// A big-endian 32-bit window of a 1-bit row from byte `at`.
inline uint32_t BitWindow(const uint8_t* row) {
    return (uint32_t{row[0]} << 24) | (uint32_t{row[1]} << 16) | (uint32_t{row[2]} << 8) | row[3];
}

// Whole pixels of four coordinates as TurnPage truncates them (above -1:
// floors), and their 256ths.
__attribute__((target("avx2"), always_inline)) inline void SplitBitPoints(__m256d v, __m128i* whole,
                                                                          __m128i* part) {
    *whole = _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(v, _mm256_set1_pd(1.0))),
                           _mm_set1_epi32(1));
    *part = _mm256_cvttpd_epi32(_mm256_add_pd(
        _mm256_mul_pd(_mm256_sub_pd(v, _mm256_cvtepi32_pd(*whole)), _mm256_set1_pd(256.0)),
        _mm256_set1_pd(0.5)));
}

// Bit `shift` (from the low end) of each lane's window, as 0 or 1.
__attribute__((target("avx2"), always_inline)) inline __m256i WindowBit(__m256i window,
                                                                        __m256i shift) {
    return _mm256_and_si256(_mm256_srlv_epi32(window, shift), _mm256_set1_epi32(1));
}

// Eight levelled pixels of a 1-bit turn (an output byte) from their source
// points as TurnPage weighs them one at a time: the same double arithmetic
// and truncations, the same integer weights, the ink of the four source
// pixels round each point read from 32-bit windows of the two or three
// source rows the points lie on. False (nothing written) when a point's
// pixels are not all on the source or the windows would not hold them.
__attribute__((target("avx2"))) bool TurnGroupAvx2(const uint8_t* bits, size_t srcStride, int sw,
                                                   int sh, const double* px, const double* py,
                                                   uint8_t* out) {
    __m128i x0a, x0b, fxa, fxb, y0a, y0b, fya, fyb;
    SplitBitPoints(_mm256_loadu_pd(px), &x0a, &fxa);
    SplitBitPoints(_mm256_loadu_pd(px + 4), &x0b, &fxb);
    SplitBitPoints(_mm256_loadu_pd(py), &y0a, &fya);
    SplitBitPoints(_mm256_loadu_pd(py + 4), &y0b, &fyb);
    const __m256i x0 = _mm256_set_m128i(x0b, x0a), y0 = _mm256_set_m128i(y0b, y0a);
    const __m256i fx = _mm256_set_m128i(fxb, fxa), fy = _mm256_set_m128i(fyb, fya);
    // The points run monotonically: pixels 0 and 7 bound them.
    const int firstX = _mm256_extract_epi32(x0, 0), lastX = _mm256_extract_epi32(x0, 7);
    const int firstY = _mm256_extract_epi32(y0, 0), lastY = _mm256_extract_epi32(y0, 7);
    const int left = std::min(firstX, lastX), right = std::max(firstX, lastX);
    const int top = std::min(firstY, lastY), bottom = std::max(firstY, lastY);
    const size_t at = static_cast<size_t>(left) >> 3;
    if (left < 0 || top < 0 || right + 1 >= sw || bottom + 1 >= sh || bottom - top > 1 ||
        right - left > 16 || at + 4 > srcStride)
        return false;
    const uint8_t* r0 = bits + static_cast<size_t>(top) * srcStride + at;
    const __m256i w0 = _mm256_set1_epi32(static_cast<int>(BitWindow(r0)));
    const __m256i w1 = _mm256_set1_epi32(static_cast<int>(BitWindow(r0 + srcStride)));
    const __m256i w2 =
        bottom != top ? _mm256_set1_epi32(static_cast<int>(BitWindow(r0 + 2 * srcStride))) : w1;
    const __m256i lower = _mm256_cmpgt_epi32(y0, _mm256_set1_epi32(top));
    const __m256i above = _mm256_blendv_epi8(w0, w1, lower);
    const __m256i below = _mm256_blendv_epi8(w1, w2, lower);
    // Column c of the window is bit 31 - (c - first column of byte `at`).
    const __m256i shift = _mm256_sub_epi32(_mm256_set1_epi32(31 + static_cast<int>(at * 8)), x0);
    const __m256i nextShift = _mm256_sub_epi32(shift, _mm256_set1_epi32(1));
    const __m256i a = WindowBit(above, shift), b = WindowBit(above, nextShift);
    const __m256i c = WindowBit(below, shift), d = WindowBit(below, nextShift);
    const __m256i whole = _mm256_set1_epi32(256);
    const __m256i wx = _mm256_sub_epi32(whole, fx), wy = _mm256_sub_epi32(whole, fy);
    const __m256i upper = _mm256_add_epi32(_mm256_mullo_epi32(a, wx), _mm256_mullo_epi32(b, fx));
    const __m256i under = _mm256_add_epi32(_mm256_mullo_epi32(c, wx), _mm256_mullo_epi32(d, fx));
    const __m256i v =
        _mm256_add_epi32(_mm256_mullo_epi32(upper, wy), _mm256_mullo_epi32(under, fy));
    // At least a quarter of the weight; pixel k to bit 7 - k.
    const __m256i inked = _mm256_cmpgt_epi32(v, _mm256_set1_epi32(256 * 256 / 4 - 1));
    const __m256i reversed =
        _mm256_permutevar8x32_epi32(inked, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    *out |= static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(reversed)));
    return true;
}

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
        // The end bytes' masks are the same on every row.
        const int b0 = x0 >> 3, b1 = x1 >> 3;
        const unsigned lead = 0xFFu >> (x0 & 7), trail = (0xFFu << (7 - (x1 & 7))) & 0xFFu;
        for (int y = y0; y <= y1; ++y) {
            const uint8_t* r = bits + static_cast<size_t>(y) * srcStride;
            if (b0 == b1) {
                if ((r[b0] & lead & trail) != 0) return false;
                continue;
            }
            if ((r[b0] & lead) != 0 || (r[b1] & trail) != 0) return false;
            for (int b = b0 + 1; b < b1; ++b)
                if (r[b] != 0) return false;
        }
        return true;
    };
    // True when the source holds no ink in the pixels around points from
    // (x0, y0) to (x1, y1) (the least and most of each).
    auto blankAround = [&](double x0, double x1, double y0, double y1) {
        const int left = std::max(0, static_cast<int>(std::floor(x0)));
        const int right = std::min(sw - 1, static_cast<int>(std::floor(x1)) + 1);
        const int top = std::max(0, static_cast<int>(std::floor(y0)));
        const int bottom = std::min(sh - 1, static_cast<int>(std::floor(y1)) + 1);
        return left > right || top > bottom || blank(left, right, top, bottom);
    };
    constexpr int kGroup = 8;  // one output byte
    // Most of a page is paper: eight groups at once are passed over when the
    // pixels round all their points are, with their coordinates stepped on
    // as the additions would (where that can be had at once).
    constexpr int kSpan = 8 * kGroup;
    const bool avx2 = HasAvx2();
    for (int y = 0; y < turn.height; ++y) {
        double sx = 0, sy = 0;
        turn.PointToSource(0, y, &sx, &sy);
        EightSteps stepX, stepY;
        stepX.step = turn.cosine;
        stepY.step = turn.sine;
        uint8_t* row = out + static_cast<size_t>(y) * stride;
        for (int x = 0; x < turn.width; x += kGroup) {
            double afterX = 0, afterY = 0;
            if (x % kSpan == 0 && x + kSpan <= turn.width && RunHolds(&stepX, sx, kSpan, &afterX) &&
                RunHolds(&stepY, sy, kSpan, &afterY)) {
                // Exact: kSpan - 1 steps lie inside the kSpan that hold.
                const double lastX = sx + (kSpan - 1) * stepX.rounded;
                const double lastY = sy + (kSpan - 1) * stepY.rounded;
                if (blankAround(std::min(sx, lastX), std::max(sx, lastX), std::min(sy, lastY),
                                std::max(sy, lastY))) {
                    sx = afterX, sy = afterY;
                    x += kSpan - kGroup;
                    continue;
                }
            }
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
            if (count == kGroup && avx2 &&
                TurnGroupAvx2(bits, srcStride, sw, sh, px, py, row + (x >> 3)))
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
    // The rest sixteen bytes at a time (a two-level page is read to its
    // end); a stray value ends the scan.
    const __m128i one = _mm_set1_epi8(static_cast<char>(first));
    const __m128i other = _mm_set1_epi8(static_cast<char>(second));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, one), _mm_cmpeq_epi8(v, other))) !=
            0xFFFF)
            return false;
    }
    for (; i < n; ++i)
        if (pixels[i] != first && pixels[i] != second) return false;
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

// Whole source pixels and 256ths of eight coordinates on the source (c0:
// pixels 0-3, c1: pixels 4-7), with LevelledPixel's truncations.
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

// Which of four source points lie on the source, as a mask of them.
__attribute__((target("avx2"), always_inline)) inline int OnSource(__m256d x, __m256d y,
                                                                   const GreySource& s) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d maxX = _mm256_set1_pd(s.lastX), maxY = _mm256_set1_pd(s.lastY);
    return _mm256_movemask_pd(_mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(y, zero, _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(x, maxX, _CMP_LE_OQ), _mm256_cmp_pd(y, maxY, _CMP_LE_OQ))));
}

// Coordinates clamped into [0, most].
__attribute__((target("avx2"), always_inline)) inline __m256d ClampOnto(__m256d v, __m256d most) {
    return _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), most);
}

// Sixteen bytes in both halves of a vector.
__attribute__((target("avx2"), always_inline)) inline __m256i LoadTwice(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Byte k of kLaneBytes[m] is 0xFF when bit k of m is set: a mask of eight
// points as a mask of their eight bytes.
constexpr auto kLaneBytes = [] {
    std::array<uint64_t, 256> t{};
    for (int m = 0; m < 256; ++m)
        for (int k = 0; k < 8; ++k)
            if ((m >> k) & 1) t[static_cast<size_t>(m)] |= uint64_t{0xFF} << (8 * k);
    return t;
}();

// Eight levelled pixels of one row from their source points (x: pixels 0-3
// and 4-7, y likewise). The points step along a source row or two, so the
// pixels they weigh lie in sixteen bytes of each row and are picked out of
// three row loads by byte shuffles. Points off the source show the paper;
// points by the source's right or bottom edge are levelled one at a time.
__attribute__((target("avx2"))) void LevelEightAvx2(const GreySource& s, __m256d x0, __m256d x1,
                                                    __m256d y0, __m256d y1, uint8_t* out) {
    const int on = OnSource(x0, y0, s) | OnSource(x1, y1, s) << 4;
    if (on == 0) {
        std::memset(out, s.paper, 8);
        return;
    }
    // Points off the source are clamped onto it and their values dropped.
    const __m256d maxX = _mm256_set1_pd(s.lastX), maxY = _mm256_set1_pd(s.lastY);
    __m256i wx, fx, wy, fy;
    SplitCoordinates(ClampOnto(x0, maxX), ClampOnto(x1, maxX), &wx, &fx);
    SplitCoordinates(ClampOnto(y0, maxY), ClampOnto(y1, maxY), &wy, &fy);
    // The points run monotonically: pixels 0 and 7 bound them.
    const int firstX = _mm256_extract_epi32(wx, 0), lastX = _mm256_extract_epi32(wx, 7);
    const int firstY = _mm256_extract_epi32(wy, 0), lastY = _mm256_extract_epi32(wy, 7);
    const int left = std::min(firstX, lastX), right = std::max(firstX, lastX);
    const int top = std::min(firstY, lastY), bottom = std::max(firstY, lastY);
    if (left + 16 > s.width || right - left > 14 || bottom - top > 1 || bottom + 1 > s.lastY) {
        alignas(32) double sx[8], sy[8];
        _mm256_store_pd(sx, x0), _mm256_store_pd(sx + 4, x1);
        _mm256_store_pd(sy, y0), _mm256_store_pd(sy + 4, y1);
        for (int k = 0; k < 8; ++k) out[k] = LevelledPixel(s, sx[k], sy[k]);
        return;
    }
    const uint8_t* r0 = s.grey + static_cast<size_t>(top) * s.width + left;
    // Each 32-bit lane picks its pixel and the one right of it into its two
    // 16-bit halves (0x80 clears a byte).
    const __m256i pick =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(wx, _mm256_set1_epi32(left)),
                                            _mm256_set1_epi32(0x10001)),
                         _mm256_set1_epi32(static_cast<int>(0x80018000u)));
    const __m256i middle = _mm256_shuffle_epi8(LoadTwice(r0 + s.width), pick);
    __m256i above = _mm256_shuffle_epi8(LoadTwice(r0), pick), below = middle;
    if (bottom != top) {  // the points cross into the next source row
        const __m256i lower = _mm256_cmpgt_epi32(wy, _mm256_set1_epi32(top));
        above = _mm256_blendv_epi8(above, middle, lower);
        below = _mm256_blendv_epi8(
            middle, _mm256_shuffle_epi8(LoadTwice(r0 + 2 * static_cast<size_t>(s.width)), pick),
            lower);
    }
    const __m256i one = _mm256_set1_epi32(kFractionOne);
    const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(one, fx), _mm256_slli_epi32(fx, 16));
    const __m256i v = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_madd_epi16(above, weights), _mm256_sub_epi32(one, fy)),
        _mm256_mullo_epi32(_mm256_madd_epi16(below, weights), fy));
    const __m256i value = _mm256_srli_epi32(
        _mm256_add_epi32(v, _mm256_set1_epi32(1 << (2 * kFractionBits - 1))), 2 * kFractionBits);
    // Values are 0..255: packed without saturating, pixel k to byte k.
    __m128i bytes = _mm_packus_epi16(
        _mm_packus_epi32(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1)),
        _mm_setzero_si128());
    if (on != 0xFF) {
        const __m128i keep = _mm_cvtsi64_si128(static_cast<int64_t>(kLaneBytes[on]));
        bytes = _mm_or_si128(_mm_and_si128(keep, bytes),
                             _mm_andnot_si128(keep, _mm_set1_epi8(static_cast<char>(s.paper))));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
}

// Levelled row y as LevelRow levels it, eight pixels a step.
__attribute__((target("avx2"))) void LevelRowAvx2(const GreySource& s, const PageTurn& turn, int y,
                                                  uint8_t* row) {
    double sx = 0, sy = 0;
    turn.PointToSource(0, y, &sx, &sy);
    EightSteps stepX, stepY;
    stepX.step = turn.cosine;
    stepY.step = turn.sine;
    int x = 0;
    alignas(32) double px[8], py[8];
    for (; x + 8 <= turn.width; x += 8) {
        double nextX = 0, nextY = 0;
        if (StepsHold(&stepX, sx, &nextX) && StepsHold(&stepY, sy, &nextY)) {
            // Added in vectors: eight values stored apart and loaded as one
            // would wait on the stores.
            const __m256d startX = _mm256_set1_pd(sx), startY = _mm256_set1_pd(sy);
            LevelEightAvx2(s, _mm256_add_pd(startX, _mm256_load_pd(stepX.steps)),
                           _mm256_add_pd(startX, _mm256_load_pd(stepX.steps + 4)),
                           _mm256_add_pd(startY, _mm256_load_pd(stepY.steps)),
                           _mm256_add_pd(startY, _mm256_load_pd(stepY.steps + 4)), row + x);
            sx = nextX, sy = nextY;
            continue;
        }
        EightPoints(&stepX, &stepY, &sx, &sy, px, py);
        LevelEightAvx2(s, _mm256_load_pd(px), _mm256_load_pd(px + 4), _mm256_load_pd(py),
                       _mm256_load_pd(py + 4), row + x);
    }
    for (; x < turn.width; ++x, sx += turn.cosine, sy += turn.sine)
        row[x] = LevelledPixel(s, sx, sy);
}

}  // namespace

uint8_t* TurnGreyPage(const uint8_t* pixels, int kind, const PageTurn& turn, int paper) {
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
    if (paper < 0 || paper >= kGreyLevels) {
        uint32_t histogram[kGreyLevels] = {};
        GreyHistogram(grey, static_cast<size_t>(sw) * static_cast<size_t>(sh), histogram);
        paper = CommonestGrey(histogram);
    }
    uint8_t* out =
        AllocatePageBuffer(static_cast<size_t>(turn.width) * static_cast<size_t>(turn.height));
    if (out == nullptr) return nullptr;
    const GreySource source{grey, sw, sw - 1, sh - 1, static_cast<uint8_t>(paper)};
    const bool avx2 = HasAvx2();
    for (int y = 0; y < turn.height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * turn.width;
        if (avx2) {
            LevelRowAvx2(source, turn, y, row);
        } else {
            LevelRow(source, turn, y, row);
        }
    }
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
            // Eight bytes without ink at once: most of a page is paper.
            if ((b & 7) == 0 && b + 8 <= stride) {
                uint64_t eight = 0;
                std::memcpy(&eight, row + b, sizeof eight);
                if (eight == 0) {
                    b += 7;
                    continue;
                }
            }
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
