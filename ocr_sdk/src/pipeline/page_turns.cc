// Quarter turns of 1-bit and grey pages: each source pixel is written to its
// place on the turned page.
#include "pipeline/page_turns.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "pipeline/page_bits.h"

namespace {

// The densest rows (columns) are taken at this rank in order of ink, one in
// so many, so that a rule or a struck-through row does not set the level.
constexpr size_t kBandPeakRank = 8;

struct Place {
    int32_t x, y;
};

Place Turned(QuarterTurn turn, int32_t w, int32_t h, int32_t x, int32_t y) {
    switch (turn) {
        case QuarterTurn::kHalf:
            return {w - 1 - x, h - 1 - y};
        case QuarterTurn::kCounterClockwise:
            return {y, w - 1 - x};
        case QuarterTurn::kClockwise:
            break;
    }
    return {h - 1 - y, x};
}

int32_t TurnedWidth(QuarterTurn turn, int32_t w, int32_t h) {
    return turn == QuarterTurn::kHalf ? w : h;
}

}  // namespace

uint8_t* TurnBitPage(const uint8_t* bits, int32_t width, int32_t height, QuarterTurn turn) {
    if (bits == nullptr || width <= 0 || height <= 0) return nullptr;
    const int32_t tw = TurnedWidth(turn, width, height);
    const int32_t th = static_cast<int32_t>(static_cast<int64_t>(width) * height / tw);
    auto* out = static_cast<uint8_t*>(std::calloc(RowBytesOf(tw) * static_cast<size_t>(th), 1));
    if (out == nullptr) return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (!InkAt(bits, width, x, y)) continue;
            const Place p = Turned(turn, width, height, x, y);
            out[static_cast<size_t>(p.y) * RowBytesOf(tw) + (p.x >> 3)] |=
                static_cast<uint8_t>(0x80u >> (p.x & 7));
        }
    }
    return out;
}

uint8_t* TurnGreyPlane(const uint8_t* grey, int32_t width, int32_t height, QuarterTurn turn) {
    if (grey == nullptr || width <= 0 || height <= 0) return nullptr;
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* out = static_cast<uint8_t*>(std::malloc(area));
    if (out == nullptr) return nullptr;
    const int32_t tw = TurnedWidth(turn, width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Place p = Turned(turn, width, height, x, y);
            out[static_cast<size_t>(p.y) * tw + p.x] = grey[static_cast<size_t>(y) * width + x];
        }
    }
    return out;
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
