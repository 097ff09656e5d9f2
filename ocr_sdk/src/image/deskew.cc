// Skew estimate and levelling of 1-bit pages, and of the grey image a page
// was binarised from.
//
// Method. The page is cut into vertical strips 32 pixels wide and the ink of
// every row of every strip is counted once. For a candidate slope each strip's
// row counts are shifted by the slope times the strip's distance from the
// page centre and summed into one row profile; on the right slope the text
// lines stack into tall narrow bands between blank rows, so the sum of the
// squared row counts peaks there (the ink total is the same at every slope). Slopes are tried every
// tenth of a degree between -4 and 4 degrees, then every hundredth around the best. Levelling maps
// every pixel of the (larger) levelled page back onto the source page and weighs the four pixels
// around the point it lands on bilinearly; a grey image takes the weighted grey.
#include "image/deskew.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "image/image_types.h"

namespace {

constexpr int kStripBytes = 4;  // strips of 32 pixels
constexpr int kStripPixels = kStripBytes * 8;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxSkewDegrees = 4.0;
constexpr double kCoarseStepDegrees = 0.1;
constexpr double kFineStepDegrees = 0.01;
// Fewer ink pixels than this say nothing about lines.
constexpr int64_t kMinInkPixels = 2000;

inline bool Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Row ink counts of every strip, strip after strip.
struct StripProfiles {
    int strips = 0, height = 0;
    std::vector<uint16_t> counts;  // strips x height
    int64_t ink = 0;
};

StripProfiles Profiles(const uint8_t* bits, int width, int height) {
    StripProfiles p;
    const int stride = (width + 7) / 8;
    p.strips = (stride + kStripBytes - 1) / kStripBytes;
    p.height = height;
    p.counts.assign(static_cast<size_t>(p.strips) * height, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        for (int s = 0; s < p.strips; ++s) {
            int n = 0;
            const int end = std::min(stride, (s + 1) * kStripBytes);
            for (int b = s * kStripBytes; b < end; ++b) n += std::popcount(row[b]);
            p.counts[static_cast<size_t>(s) * height + y] = static_cast<uint16_t>(n);
            p.ink += n;
        }
    }
    return p;
}

// Sharpness of the row profile when the strips are shifted along `slope`.
double Score(const StripProfiles& p, double slope, double centreX, int margin,
             std::vector<int32_t>* sum) {
    std::fill(sum->begin(), sum->end(), 0);
    for (int s = 0; s < p.strips; ++s) {
        const double x = s * kStripPixels + kStripPixels / 2.0;
        const int shift = static_cast<int>(std::lround(slope * (x - centreX)));
        const uint16_t* counts = p.counts.data() + static_cast<size_t>(s) * p.height;
        int32_t* out = sum->data() + margin - shift;
        for (int y = 0; y < p.height; ++y) out[y] += counts[y];
    }
    double score = 0;
    for (const int32_t v : *sum) score += static_cast<double>(v) * v;
    return score;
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
    auto score = [&](double degrees) {
        return Score(p, std::tan(Radians(degrees)), centreX, margin, &sum);
    };
    double bestDegrees = 0.0, best = score(0.0);
    const int coarseSteps = static_cast<int>(std::lround(kMaxSkewDegrees / kCoarseStepDegrees));
    for (int k = -coarseSteps; k <= coarseSteps; ++k) {
        const double s = score(k * kCoarseStepDegrees);
        if (s > best) best = s, bestDegrees = k * kCoarseStepDegrees;
    }
    const double centre = bestDegrees;
    const int fineSteps = static_cast<int>(std::lround(kCoarseStepDegrees / kFineStepDegrees));
    for (int k = -fineSteps; k <= fineSteps; ++k) {
        const double d = centre + k * kFineStepDegrees;
        if (std::fabs(d) > kMaxSkewDegrees) continue;
        const double s = score(d);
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
    auto* out = static_cast<uint8_t*>(std::calloc(stride * turn.height, 1));
    if (out == nullptr) return nullptr;
    auto ink = [&](int x, int y) -> int {
        return x >= 0 && y >= 0 && x < sw && y < sh &&
               Bit(bits + static_cast<size_t>(y) * srcStride, x);
    };
    constexpr int kOne = 256;  // weights in 256ths
    constexpr int kQuarter = kOne * kOne / 4;
    for (int y = 0; y < turn.height; ++y) {
        double sx = 0, sy = 0;
        turn.PointToSource(0, y, &sx, &sy);
        uint8_t* row = out + static_cast<size_t>(y) * stride;
        for (int x = 0; x < turn.width; ++x, sx += turn.cosine, sy += turn.sine) {
            if (sx <= -1 || sy <= -1 || sx >= sw || sy >= sh) continue;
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
            if (n == 0) continue;
            if (n == 4) {
                row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
                continue;
            }
            const int fx = static_cast<int>((sx - x0) * kOne + 0.5);
            const int fy = static_cast<int>((sy - y0) * kOne + 0.5);
            const int top = a * (kOne - fx) + b * fx, bottom = c * (kOne - fx) + d * fx;
            if (top * (kOne - fy) + bottom * fy >= kQuarter)
                row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
    }
    return out;
}

bool TwoLevelPixels(const uint8_t* pixels, int kind, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    const size_t n =
        static_cast<size_t>(width) * static_cast<size_t>(height) * (kind == kKindRgb24 ? 3u : 1u);
    const uint8_t first = pixels[0];
    int second = -1;
    for (size_t i = 1; i < n; ++i) {
        if (pixels[i] == first || pixels[i] == second) continue;
        if (second >= 0) return false;
        second = pixels[i];
    }
    return true;
}

namespace {

constexpr int kGreyLevels = 256;
constexpr int kFractionBits = 8;  // interpolation weights in 256ths
constexpr int kFractionOne = 1 << kFractionBits;

// The source as one grey byte per pixel (a colour pixel is the mean of its
// three bytes); empty when memory runs out.
std::vector<uint8_t> GreyPlane(const uint8_t* pixels, int kind, int width, int height) {
    std::vector<uint8_t> grey;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    try {
        grey.resize(n);
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (kind == kKindGrey8) {
        std::copy(pixels, pixels + n, grey.begin());
    } else {
        for (size_t i = 0; i < n; ++i, pixels += 3)
            grey[i] = static_cast<uint8_t>((pixels[0] + pixels[1] + pixels[2]) / 3);
    }
    return grey;
}

}  // namespace

uint8_t* TurnGreyPage(const uint8_t* pixels, int kind, const PageTurn& turn) {
    if (pixels == nullptr || (kind != kKindGrey8 && kind != kKindRgb24)) return nullptr;
    if (turn.width <= 0 || turn.height <= 0 || turn.sourceWidth <= 0 || turn.sourceHeight <= 0)
        return nullptr;
    const int sw = turn.sourceWidth, sh = turn.sourceHeight;
    const std::vector<uint8_t> grey = GreyPlane(pixels, kind, sw, sh);
    if (grey.empty()) return nullptr;
    std::vector<uint32_t> histogram(kGreyLevels, 0);
    for (uint8_t v : grey) ++histogram[v];
    const auto paper = static_cast<uint8_t>(std::max_element(histogram.begin(), histogram.end()) -
                                            histogram.begin());
    auto* out = static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(turn.width) * static_cast<size_t>(turn.height)));
    if (out == nullptr) return nullptr;
    const int lastX = sw - 1, lastY = sh - 1;
    for (int y = 0; y < turn.height; ++y) {
        double sx = 0, sy = 0;
        turn.PointToSource(0, y, &sx, &sy);
        uint8_t* row = out + static_cast<size_t>(y) * turn.width;
        for (int x = 0; x < turn.width; ++x, sx += turn.cosine, sy += turn.sine) {
            if (sx < 0 || sy < 0 || sx > lastX || sy > lastY) {
                row[x] = paper;
                continue;
            }
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const int x1 = std::min(x0 + 1, lastX), y1 = std::min(y0 + 1, lastY);
            const int fx = static_cast<int>((sx - x0) * kFractionOne + 0.5);
            const int fy = static_cast<int>((sy - y0) * kFractionOne + 0.5);
            const uint8_t* r0 = grey.data() + static_cast<size_t>(y0) * sw;
            const uint8_t* r1 = grey.data() + static_cast<size_t>(y1) * sw;
            const int top = r0[x0] * (kFractionOne - fx) + r0[x1] * fx;
            const int bottom = r1[x0] * (kFractionOne - fx) + r1[x1] * fx;
            const int value = top * (kFractionOne - fy) + bottom * fy;
            row[x] = static_cast<uint8_t>((value + (1 << (2 * kFractionBits - 1))) >>
                                          (2 * kFractionBits));
        }
    }
    return out;
}

void ClearSpreadDots(uint8_t* level, const uint8_t* sourceBits, const PageTurn& turn) {
    if (level == nullptr || sourceBits == nullptr) return;
    const size_t srcStride = (static_cast<size_t>(turn.sourceWidth) + 7) / 8;
    const size_t stride = (static_cast<size_t>(turn.width) + 7) / 8;
    auto sourceInk = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < turn.sourceWidth && y < turn.sourceHeight &&
               Bit(sourceBits + static_cast<size_t>(y) * srcStride, x);
    };
    for (int y = 0; y < turn.height; ++y) {
        uint8_t* row = level + static_cast<size_t>(y) * stride;
        for (int x = 0; x < turn.width; ++x) {
            if (!Bit(row, x)) continue;
            double sx = 0, sy = 0;
            turn.PointToSource(x, y, &sx, &sy);
            const int ix = static_cast<int>(std::floor(sx + 0.5));
            const int iy = static_cast<int>(std::floor(sy + 0.5));
            if (sourceInk(ix, iy)) continue;
            int around = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) around += sourceInk(ix + dx, iy + dy);
            if (around <= 1) row[x >> 3] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
        }
    }
}
