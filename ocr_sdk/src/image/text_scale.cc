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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "image/binarize.h"
#include "image/image_types.h"

namespace {

// Components lower than this are specks or dots; those wider than
// kMaxAspect heights are rules or underlines, not glyphs.
constexpr int kMinGlyphHeight = 3;
constexpr int kMaxAspect = 3;
// A page needs this many glyphs before its median says anything.
constexpr size_t kMinGlyphs = 20;
// Median component height of 10-point Latin print at 300 dpi (between the
// x-height and the capital height), the size both recognisers are trained
// around.
constexpr int kTargetGlyphHeight = 24;
// Glyphs at least this high are read as they are. Lower, the small print of
// receipts (14 and 15 px, faint thermal print most of all) loses its thin
// strokes and letters run together; read doubled, it keeps them.
constexpr int kReadableGlyphHeight = 16;
// Interpolation weights are whole multiples of 1 / kWhole, and so are the
// fractional source positions they are taken at.
constexpr int kWholeBits = 8;
constexpr int kWhole = 1 << kWholeBits;
// The cubic convolution kernel's parameter.
constexpr double kCubicSharpness = -1.0;

struct Run {
    int x0, x1, y;
    int parent;
};

int Find(std::vector<Run>& runs, int i) {
    while (runs[i].parent != i) {
        runs[i].parent = runs[runs[i].parent].parent;
        i = runs[i].parent;
    }
    return i;
}

void Union(std::vector<Run>& runs, int a, int b) {
    a = Find(runs, a);
    b = Find(runs, b);
    if (a != b) runs[std::max(a, b)].parent = std::min(a, b);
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

// The grey plane of a grey or colour page (colour: its ColourPageGrey);
// `owned` keeps a converted copy. Null for another kind or no memory.
const uint8_t* GreyOf(const uint8_t* pixels, int kind, size_t area, std::vector<uint8_t>* owned) {
    if (kind == kKindGrey8) return pixels;
    if (kind != kKindRgb24) return nullptr;
    return ColourPageGrey(pixels, area, owned) ? owned->data() : nullptr;
}

}  // namespace

int MedianGlyphHeight(const uint8_t* bits, int width, int height) {
    if (bits == nullptr || width <= 0 || height <= 0) return 0;
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    std::vector<Run> runs;
    size_t previousFirst = 0, previousEnd = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        const size_t first = runs.size();
        size_t above = previousFirst;
        int x = 0;
        while (x < width) {
            if (row[x >> 3] == 0 && (x & 7) == 0) {
                x += 8;
                continue;
            }
            if (((row[x >> 3] >> (7 - (x & 7))) & 1) == 0) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < width && ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0) ++x;
            const int index = static_cast<int>(runs.size());
            runs.push_back(Run{x0, x - 1, y, index});
            // Runs of the row above touching this one, diagonals included.
            while (above < previousEnd && runs[above].x1 + 1 < x0) ++above;
            for (size_t k = above; k < previousEnd && runs[k].x0 <= x; ++k) {
                Union(runs, index, static_cast<int>(k));
            }
        }
        previousFirst = first;
        previousEnd = runs.size();
    }
    struct Box {
        int left, top, right, bottom;
    };
    std::vector<Box> boxes(runs.size(), Box{0, 0, -1, -1});
    for (size_t i = 0; i < runs.size(); ++i) {
        Box& b = boxes[static_cast<size_t>(Find(runs, static_cast<int>(i)))];
        const Run& r = runs[i];
        if (b.right < b.left) {
            b = Box{r.x0, r.y, r.x1, r.y};
        } else {
            b.left = std::min(b.left, r.x0);
            b.right = std::max(b.right, r.x1);
            b.bottom = std::max(b.bottom, r.y);
        }
    }
    std::vector<int> heights;
    for (const Box& b : boxes) {
        if (b.right < b.left) continue;
        const int h = b.bottom - b.top + 1;
        const int w = b.right - b.left + 1;
        if (h < kMinGlyphHeight || w > kMaxAspect * h || h > height / 4) continue;
        heights.push_back(h);
    }
    if (heights.size() < kMinGlyphs) return 0;
    std::sort(heights.begin(), heights.end());
    // Specks, halftone dots and broken bits of print are most common at the
    // smallest heights and grow rarer with height: a tail falling from the
    // lowest height. Glyphs rise again above it. The median is taken from
    // the valley at the tail's end up, while enough components are left.
    const int tallest = heights.back();
    std::vector<size_t> count(static_cast<size_t>(tallest) + 1, 0);
    for (int h : heights) ++count[static_cast<size_t>(h)];
    int valley = kMinGlyphHeight;
    while (valley < tallest &&
           count[static_cast<size_t>(valley) + 1] <= count[static_cast<size_t>(valley)])
        ++valley;
    auto first = std::lower_bound(heights.begin(), heights.end(), valley);
    if (heights.end() - first < static_cast<std::ptrdiff_t>(kMinGlyphs)) first = heights.begin();
    return *(first + (heights.end() - first) / 2);
}

int TextScaleFor(int medianGlyphHeight) {
    if (medianGlyphHeight <= 0 || medianGlyphHeight >= kReadableGlyphHeight) return 1;
    const int factor = (kTargetGlyphHeight + medianGlyphHeight / 2) / medianGlyphHeight;
    return std::clamp(factor, 1, kMaxTextScale);
}

uint8_t* EnlargeGreyPage(const uint8_t* pixels, int kind, int width, int height, int factor) {
    if (pixels == nullptr || width <= 0 || height <= 0 || factor < 1) return nullptr;
    std::vector<uint8_t> converted;
    const uint8_t* grey = GreyOf(pixels, kind, static_cast<size_t>(width) * height, &converted);
    if (grey == nullptr) return nullptr;
    const size_t outWidth = static_cast<size_t>(width) * factor;
    const size_t outHeight = static_cast<size_t>(height) * factor;
    auto* out = static_cast<uint8_t*>(std::malloc(outWidth * outHeight));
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
    // Source rows interpolated across, in kWhole units, kept while the
    // output rows still need them. Sums of weighted levels stay far inside
    // 32 bits: the weights' magnitudes add up to under 1.3 kWhole.
    std::vector<std::vector<int32_t>> across(4, std::vector<int32_t>(outWidth));
    int rowOf[4] = {-1, -1, -1, -1};
    auto fill = [&](std::vector<int32_t>& line, int y) {
        const uint8_t* src = grey + static_cast<size_t>(y) * width;
        for (size_t X = 0; X < outWidth; ++X) {
            const Taps& t = columns[X];
            const int* w = t.weights->w;
            line[X] = src[t.at[0]] * w[0] + src[t.at[1]] * w[1] + src[t.at[2]] * w[2] +
                      src[t.at[3]] * w[3];
        }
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
        for (size_t X = 0; X < outWidth; ++X)
            row[X] =
                Level(lines[0][X] * w0 + lines[1][X] * w1 + lines[2][X] * w2 + lines[3][X] * w3);
    }
    return out;
}

uint8_t* EnlargeTurnedGreyPage(const uint8_t* pixels, int kind, const PageTurn& turn, int factor) {
    if (pixels == nullptr || factor < 1) return nullptr;
    const int sw = turn.sourceWidth, sh = turn.sourceHeight;
    if (sw <= 0 || sh <= 0 || turn.width <= 0 || turn.height <= 0) return nullptr;
    const size_t area = static_cast<size_t>(sw) * sh;
    std::vector<uint8_t> converted;
    const uint8_t* grey = GreyOf(pixels, kind, area, &converted);
    if (grey == nullptr) return nullptr;
    std::vector<size_t> histogram(256, 0);
    for (size_t i = 0; i < area; ++i) ++histogram[grey[i]];
    const auto paper = static_cast<uint8_t>(std::max_element(histogram.begin(), histogram.end()) -
                                            histogram.begin());
    const size_t outWidth = static_cast<size_t>(turn.width) * factor;
    const size_t outHeight = static_cast<size_t>(turn.height) * factor;
    auto* out = static_cast<uint8_t*>(std::malloc(outWidth * outHeight));
    if (out == nullptr) return nullptr;
    // Output pixel centres sit at (X + 0.5) / factor - 0.5 levelled pixels;
    // up to half a pixel past the source's edge pixels still reads them.
    // Source positions step along a row in 32.32 fixed point.
    constexpr int kPointBits = 32;
    constexpr double kPointOne = 4294967296.0;  // 2^kPointBits
    auto fixed = [](double v) { return static_cast<int64_t>(std::llround(v * kPointOne)); };
    const double step = 1.0 / factor;
    const int64_t stepX = fixed(turn.cosine * step), stepY = fixed(turn.sine * step);
    const int64_t low = -fixed(0.5), highX = fixed(sw - 0.5), highY = fixed(sh - 0.5);
    const int64_t lastX = static_cast<int64_t>(sw - 1) << kPointBits;
    const int64_t lastY = static_cast<int64_t>(sh - 1) << kPointBits;
    const std::vector<CubicWeights>& table = CubicTable();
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
        for (size_t X = 0; X < outWidth; ++X) {
            const int64_t px = startX + static_cast<int64_t>(X) * stepX;
            const int64_t py = startY + static_cast<int64_t>(X) * stepY;
            if (px < low || py < low || px > highX || py > highY) {
                row[X] = paper;
                continue;
            }
            const int64_t cx = std::clamp<int64_t>(px, 0, lastX);
            const int64_t cy = std::clamp<int64_t>(py, 0, lastY);
            const int x0 = whole(cx), y0 = whole(cy);
            const int* wx = table[static_cast<size_t>(fraction(cx))].w;
            const int* wy = table[static_cast<size_t>(fraction(cy))].w;
            int32_t sum = 0;
            if (x0 >= 1 && x0 + 2 < sw && y0 >= 1 && y0 + 2 < sh) {
                const uint8_t* src = grey + static_cast<size_t>(y0 - 1) * sw + (x0 - 1);
                for (int j = 0; j < 4; ++j, src += sw)
                    sum +=
                        (src[0] * wx[0] + src[1] * wx[1] + src[2] * wx[2] + src[3] * wx[3]) * wy[j];
            } else {
                const Taps tx = TapsAt(x0, fraction(cx), sw), ty = TapsAt(y0, fraction(cy), sh);
                for (int j = 0; j < 4; ++j) {
                    const uint8_t* src = grey + static_cast<size_t>(ty.at[j]) * sw;
                    sum += (src[tx.at[0]] * wx[0] + src[tx.at[1]] * wx[1] + src[tx.at[2]] * wx[2] +
                            src[tx.at[3]] * wx[3]) *
                           wy[j];
                }
            }
            row[X] = Level(sum);
        }
    }
    return out;
}
