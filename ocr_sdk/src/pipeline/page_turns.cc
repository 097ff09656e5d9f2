// Quarter turns of 1-bit and grey pages, and the ink test that picks one.
#include "pipeline/page_turns.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "image/image_files.h"
#include "pipeline/page_bits.h"

namespace {

// The densest rows (columns) are taken at this rank in order of ink, one in
// so many, so that a rule or a struck-through row does not set the level.
constexpr size_t kBandPeakRank = 8;

// A copy of the page turned by the image files' own rotations; null when
// memory runs out.
uint8_t* TurnedCopy(const uint8_t* page, int32_t width, int32_t height, int bitsPerPixel,
                    QuarterTurn turn) {
    if (page == nullptr || width <= 0 || height <= 0) return nullptr;
    const size_t bytes = bitsPerPixel == 1
                             ? RowBytesOf(width) * static_cast<size_t>(height)
                             : static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, page, bytes);
    int w = width, h = height, bpp = bitsPerPixel;
    const int result = turn == QuarterTurn::kHalf        ? RotateImage180(&copy, &w, &h, &bpp)
                       : turn == QuarterTurn::kClockwise ? RotateImage90(&copy, &w, &h, &bpp)
                                                         : RotateImage270(&copy, &w, &h, &bpp);
    if (result != kImageOk) {
        std::free(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace

uint8_t* TurnBitPage(const uint8_t* bits, int32_t width, int32_t height, QuarterTurn turn) {
    return TurnedCopy(bits, width, height, 1, turn);
}

uint8_t* TurnGreyPlane(const uint8_t* grey, int32_t width, int32_t height, QuarterTurn turn) {
    return TurnedCopy(grey, width, height, 8, turn);
}

void RectBeforeTurn(QuarterTurn turn, int32_t width, int32_t height, int32_t* left, int32_t* top,
                    int32_t* right, int32_t* bottom) {
    const int32_t l = *left, t = *top, r = *right, b = *bottom;
    switch (turn) {
        case QuarterTurn::kHalf:
            *left = width - 1 - r, *right = width - 1 - l;
            *top = height - 1 - b, *bottom = height - 1 - t;
            break;
        case QuarterTurn::kCounterClockwise:  // x = w-1-y', y = x'
            *left = width - 1 - b, *right = width - 1 - t;
            *top = l, *bottom = r;
            break;
        case QuarterTurn::kClockwise:  // x = y', y = h-1-x'
            *left = t, *right = b;
            *top = height - 1 - r, *bottom = height - 1 - l;
            break;
    }
}

void InkOffTheBand(const uint8_t* bits, int32_t width, int32_t height, bool rows, int64_t* before,
                   int64_t* after) {
    *before = *after = 0;
    if (bits == nullptr || width <= 0 || height <= 0) return;
    std::vector<int64_t> profile(static_cast<size_t>(rows ? height : width), 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (InkAt(bits, width, x, y)) ++profile[static_cast<size_t>(rows ? y : x)];
        }
    }
    std::vector<int64_t> order;
    for (const int64_t v : profile)
        if (v > 0) order.push_back(v);
    if (order.empty()) return;
    const auto rank = order.begin() + static_cast<std::ptrdiff_t>(order.size() / kBandPeakRank);
    std::nth_element(order.begin(), rank, order.end(), std::greater<int64_t>());
    const int64_t peak = *rank;
    size_t first = 0, last = profile.size() - 1;
    while (2 * profile[first] < peak) ++first;
    while (2 * profile[last] < peak) --last;
    for (size_t i = 0; i < first; ++i) *before += profile[i];
    for (size_t i = last + 1; i < profile.size(); ++i) *after += profile[i];
}
