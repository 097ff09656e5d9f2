// Glyph heights come from 8-connected ink components, found run by run with
// a union-find over the runs of each row.
#include "image/text_scale.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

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
// Glyphs at least this high are read as they are.
constexpr int kReadableGlyphHeight = 14;
// Interpolation weights are whole multiples of 1 / kWhole.
constexpr int kWholeBits = 8;
constexpr int kWhole = 1 << kWholeBits;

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
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

int TextScaleFor(int medianGlyphHeight) {
    if (medianGlyphHeight <= 0 || medianGlyphHeight >= kReadableGlyphHeight) return 1;
    const int factor = (kTargetGlyphHeight + medianGlyphHeight / 2) / medianGlyphHeight;
    return std::clamp(factor, 1, kMaxTextScale);
}

uint8_t* EnlargeGreyPage(const uint8_t* pixels, int kind, int width, int height, int factor) {
    if (pixels == nullptr || width <= 0 || height <= 0 || factor < 1) return nullptr;
    if (kind != kKindGrey8 && kind != kKindRgb24) return nullptr;
    const size_t area = static_cast<size_t>(width) * height;
    std::vector<uint8_t> mean;
    const uint8_t* grey = pixels;
    if (kind == kKindRgb24) {
        mean.resize(area);
        for (size_t i = 0; i < area; ++i)
            mean[i] =
                static_cast<uint8_t>((pixels[3 * i] + pixels[3 * i + 1] + pixels[3 * i + 2]) / 3);
        grey = mean.data();
    }
    const size_t outWidth = static_cast<size_t>(width) * factor;
    const size_t outHeight = static_cast<size_t>(height) * factor;
    auto* out = static_cast<uint8_t*>(std::malloc(outWidth * outHeight));
    if (out == nullptr) return nullptr;
    // Output pixel centres sit at (X + 0.5) / factor - 0.5 source pixels;
    // positions are kept in units of 1 / (2 factor), weights in 256ths.
    const int unit = 2 * factor;
    struct Tap {
        int first, second, weight;  // weight of the second, in 256ths
    };
    auto tapOf = [&](size_t at, int size) {
        const int s2 = static_cast<int>(2 * at + 1) - factor;  // 2 factor * source position
        const int first = std::clamp(s2 >= 0 ? s2 / unit : -1, 0, size - 1);
        const int part = std::clamp(s2 - first * unit, 0, unit);
        return Tap{first, std::min(first + 1, size - 1), (part * kWhole + unit / 2) / unit};
    };
    std::vector<Tap> columns(outWidth);
    for (size_t X = 0; X < outWidth; ++X) columns[X] = tapOf(X, width);
    std::vector<int> upper(outWidth), lower(outWidth);
    int upperRow = -1, lowerRow = -1;
    auto fill = [&](std::vector<int>& line, int y) {
        const uint8_t* src = grey + static_cast<size_t>(y) * width;
        for (size_t X = 0; X < outWidth; ++X) {
            const Tap& t = columns[X];
            line[X] = src[t.first] * (kWhole - t.weight) + src[t.second] * t.weight;
        }
    };
    for (size_t Y = 0; Y < outHeight; ++Y) {
        const Tap r = tapOf(Y, height);
        if (r.first != upperRow) {
            if (r.first == lowerRow) {
                upper.swap(lower);
                std::swap(upperRow, lowerRow);
            } else {
                fill(upper, r.first);
                upperRow = r.first;
            }
        }
        if (r.second != lowerRow) {
            fill(lower, r.second);
            lowerRow = r.second;
        }
        uint8_t* row = out + Y * outWidth;
        for (size_t X = 0; X < outWidth; ++X)
            row[X] = static_cast<uint8_t>(
                (upper[X] * (kWhole - r.weight) + lower[X] * r.weight + kWhole * kWhole / 2) >>
                (2 * kWholeBits));
    }
    return out;
}

uint8_t* EnlargeTurnedGreyPage(const uint8_t* pixels, int kind, const PageTurn& turn, int factor) {
    if (pixels == nullptr || factor < 1) return nullptr;
    if (kind != kKindGrey8 && kind != kKindRgb24) return nullptr;
    const int sw = turn.sourceWidth, sh = turn.sourceHeight;
    if (sw <= 0 || sh <= 0 || turn.width <= 0 || turn.height <= 0) return nullptr;
    const size_t area = static_cast<size_t>(sw) * sh;
    std::vector<uint8_t> mean;
    const uint8_t* grey = pixels;
    if (kind == kKindRgb24) {
        mean.resize(area);
        for (size_t i = 0; i < area; ++i)
            mean[i] =
                static_cast<uint8_t>((pixels[3 * i] + pixels[3 * i + 1] + pixels[3 * i + 2]) / 3);
        grey = mean.data();
    }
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
    const double step = 1.0 / factor;
    const double lastX = sw - 1, lastY = sh - 1;
    for (size_t Y = 0; Y < outHeight; ++Y) {
        double sx = 0, sy = 0;
        turn.PointToSource(0.5 * step - 0.5, (static_cast<double>(Y) + 0.5) * step - 0.5, &sx, &sy);
        uint8_t* row = out + Y * outWidth;
        for (size_t X = 0; X < outWidth; ++X, sx += turn.cosine * step, sy += turn.sine * step) {
            if (sx < -0.5 || sy < -0.5 || sx > lastX + 0.5 || sy > lastY + 0.5) {
                row[X] = paper;
                continue;
            }
            const double cx = std::clamp(sx, 0.0, lastX), cy = std::clamp(sy, 0.0, lastY);
            const int x0 = static_cast<int>(cx), y0 = static_cast<int>(cy);
            const int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
            const int fx = static_cast<int>((cx - x0) * kWhole + 0.5);
            const int fy = static_cast<int>((cy - y0) * kWhole + 0.5);
            const uint8_t* r0 = grey + static_cast<size_t>(y0) * sw;
            const uint8_t* r1 = grey + static_cast<size_t>(y1) * sw;
            const int top = r0[x0] * (kWhole - fx) + r0[x1] * fx;
            const int bottom = r1[x0] * (kWhole - fx) + r1[x1] * fx;
            row[X] = static_cast<uint8_t>(
                (top * (kWhole - fy) + bottom * fy + kWhole * kWhole / 2) >> (2 * kWholeBits));
        }
    }
    return out;
}
