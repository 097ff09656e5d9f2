// Page reduction and ink measures.
//
// The reduction ORs four page rows into one combined row and then turns each
// combined byte into two reduced pixels (its left and right nibble), so the
// page is read a byte at a time. The text size is the centre of the densest
// window of five component heights, the components being labelled on the
// page dilated one row up and down and across narrow byte-border gaps (a row
// at a time as the labelling reads it, so no dilated copy of the page is made).
#include "page_reduce.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bit_tables.h"
#include "rhythm.h"

namespace glyphcore {
namespace {

constexpr int kMaxBorderGap = 3;                 // white pixels closed across a byte border
constexpr double kMinTextHeightFraction = 0.06;  // of the resolution: 18 px at 300 dpi
constexpr int kMaxTextHeight = 149;              // taller components are not text
constexpr int kHeightWindow = 5;                 // heights h-4 .. h vote together
constexpr int kMarginInkRatio = 150;             // a row is content when 150 * ink > width

int FirstInk(uint8_t v) {
    for (int k = 0; k < 8; ++k)
        if (v & (0x80 >> k)) return k;
    return 7;
}
int LastInk(uint8_t v) {
    for (int k = 7; k >= 0; --k)
        if (v & (0x80 >> k)) return k;
    return 0;
}

// Closes white gaps of up to kMaxBorderGap pixels across the byte borders of
// one row by setting both border pixels.
void CloseBorderGaps(uint8_t* row, int bytesPerRow) {
    for (int b = 0; b + 1 < bytesPerRow; ++b) {
        while (b + 9 <= bytesPerRow && EightWhiteBytes(row + b)) b += 8;
        if (b + 1 >= bytesPerRow) break;
        if (row[b] == 0 || row[b + 1] == 0) continue;
        const int a = LastInk(row[b]), f = FirstInk(row[b + 1]);
        if ((7 - a) + f <= kMaxBorderGap) {
            row[b] |= 0x01;
            row[b + 1] |= 0x80;
        }
    }
}

// ORs the page rows above and below row y into the first `bytes` of `row`.
void OrRowsAround(const LayoutBitmap& page, int y, int bytes, uint8_t* row) {
    const uint8_t* above = page.Row(y - 1);
    const uint8_t* below = page.Row(y + 1);
    for (int b = 0; b < bytes; ++b) row[b] |= above[b] | below[b];
}

}  // namespace

int ReducePage(LayoutContext* ctx) {
    const LayoutBitmap& page = ctx->page;
    LayoutBitmap& red = ctx->reduced;
    if (page.width <= 0 || page.height <= 0 || page.bits == nullptr) return 0;
    const int rw = (page.width + 3) / 4, rh = (page.height + 3) / 4;
    const int rbpr = (rw + 7) / 8;
    const size_t size = CheckedBytes(static_cast<size_t>(rbpr), static_cast<size_t>(rh));
    if (size == 0) return 0;
    auto* bits = static_cast<uint8_t*>(std::calloc(size, 1));
    std::vector<uint8_t> combined;
    try {
        combined.resize(static_cast<size_t>(page.bytesPerRow));
    } catch (const std::bad_alloc&) {
        std::free(bits);
        return kLayoutNoMemory;
    }
    if (bits == nullptr) return kLayoutNoMemory;
    for (int ry = 0; ry < rh; ++ry) {
        std::fill(combined.begin(), combined.end(), 0);
        for (int y = 4 * ry; y < std::min(4 * ry + 4, page.height); ++y) {
            const uint8_t* src = page.Row(y);
            for (int b = 0; b < page.bytesPerRow; ++b) combined[static_cast<size_t>(b)] |= src[b];
        }
        uint8_t* out = bits + static_cast<size_t>(ry) * rbpr;
        for (int b = 0; b < page.bytesPerRow; ++b) {
            const uint8_t c = combined[static_cast<size_t>(b)];
            const int j = b & 3;
            uint8_t v = 0;
            if (c & 0xF0) v |= static_cast<uint8_t>(0x80 >> (2 * j));
            if (c & 0x0F) v |= static_cast<uint8_t>(0x40 >> (2 * j));
            out[b >> 2] |= v;
        }
    }
    std::free(red.bits);
    red.bits = bits;
    red.width = rw;
    red.height = rh;
    red.bytesPerRow = rbpr;
    red.size = static_cast<int32_t>(size);
    red.left = 0;
    red.top = 0;
    red.right = rw - 1;
    red.bottom = rh - 1;
    return 0;
}

void DilatePage(LayoutBitmap* copy, const LayoutContext* ctx) {
    const LayoutBitmap& page = ctx->page;
    const int rows = std::min(copy->height, page.height);
    const int bytes = std::min(copy->bytesPerRow, page.bytesPerRow);
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = copy->Row(y);
        CloseBorderGaps(row, copy->bytesPerRow);
        if (y >= 1 && y + 1 < rows) OrRowsAround(page, y, bytes, row);
    }
}

void DilatedPageRow(const LayoutBitmap& page, int y, uint8_t* out) {
    std::memcpy(out, page.Row(y), static_cast<size_t>(page.bytesPerRow));
    CloseBorderGaps(out, page.bytesPerRow);
    if (y >= 1 && y + 1 < page.height) OrRowsAround(page, y, page.bytesPerRow, out);
}

int EstimateTextSize(const ComponentSet& set, const LayoutContext* ctx, int* height) {
    const int m = static_cast<int>(ctx->resolution * kMinTextHeightFraction);
    int histogram[kMaxTextHeight + 1] = {};
    for (const InkComponent& c : set.items) {
        const int h = c.bottom - c.top + 1;
        if (h >= m && h <= kMaxTextHeight) ++histogram[h];
    }
    int best = m + kHeightWindow - 1, bestSum = 0;
    for (int h = m + kHeightWindow - 1; h <= kMaxTextHeight; ++h) {
        int sum = 0;
        for (int k = h - kHeightWindow + 1; k <= h; ++k) sum += k >= 0 ? histogram[k] : 0;
        if (sum > bestSum) {
            bestSum = sum;
            best = h;
        }
    }
    *height = best;
    return 0;
}

int RemoveIsolatedPixels(LayoutBitmap* reduced, const LayoutContext* ctx) {
    (void)ctx;
    const int w = reduced->width, h = reduced->height;
    if (w < 3 || h < 3 || reduced->bits == nullptr) return kLayoutRefused;
    std::vector<uint8_t> copy;
    try {
        copy.assign(reduced->bits, reduced->bits + static_cast<size_t>(reduced->bytesPerRow) * h);
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
    const size_t bpr = static_cast<size_t>(reduced->bytesPerRow);
    auto ink = [&](int x, int y) {
        return (copy[static_cast<size_t>(y) * bpr + (x >> 3)] & (0x80 >> (x & 7))) != 0;
    };
    for (int y = 1; y + 1 < h; ++y) {
        for (int x = 1; x + 1 < w; ++x) {
            if ((x & 7) == 0 && x + 8 < w && copy[static_cast<size_t>(y) * bpr + (x >> 3)] == 0) {
                x += 7;  // a white byte has nothing to clear
                continue;
            }
            if (!ink(x, y)) continue;
            const bool kept = (ink(x - 1, y) && ink(x + 1, y)) ||
                              (ink(x, y - 1) && ink(x, y + 1)) ||
                              (ink(x - 1, y - 1) && ink(x + 1, y + 1)) ||
                              (ink(x + 1, y - 1) && ink(x - 1, y + 1));
            if (!kept) reduced->Row(y)[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        }
    }
    return 0;
}

int FindContentMargins(const LayoutContext* ctx, LayoutBitmap* reduced) {
    if (reduced->size == 0 || reduced->bits == nullptr) return kLayoutRefused;
    const int W = reduced->width, H = reduced->height;
    std::vector<int> rowInk, colInk;
    try {
        rowInk.assign(static_cast<size_t>(H), 0);
        colInk.assign(static_cast<size_t>(W), 0);
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
    for (int y = 0; y < H; ++y) {
        const uint8_t* row = reduced->Row(y);
        for (int b = 0; b < reduced->bytesPerRow; ++b) {
            const uint8_t v = row[b];
            if (v == 0) continue;
            rowInk[static_cast<size_t>(y)] += ctx->popCount[v];
            for (int k = 0; k < 8 && 8 * b + k < W; ++k)
                colInk[static_cast<size_t>(8 * b + k)] += ctx->bitTable[v][k];
        }
    }
    // First heavy entry from one end, widened outwards to the nearest empty one.
    auto margin = [](const std::vector<int>& ink, int extent, bool fromStart) {
        const int n = static_cast<int>(ink.size());
        const int step = fromStart ? 1 : -1;
        int i = fromStart ? 0 : n - 1;
        for (; i >= 0 && i < n; i += step) {
            if (kMarginInkRatio * ink[static_cast<size_t>(i)] > extent) break;
        }
        if (i < 0 || i >= n) return fromStart ? 0 : n - 1;
        for (int j = i - step; j >= 0 && j < n; j -= step) {
            if (ink[static_cast<size_t>(j)] == 0) return j;
        }
        return fromStart ? 0 : n - 1;
    };
    reduced->top = margin(rowInk, W, true);
    reduced->bottom = margin(rowInk, W, false);
    reduced->left = margin(colInk, H, true);
    reduced->right = margin(colInk, H, false);
    if (reduced->right < reduced->left || reduced->bottom < reduced->top) return kLayoutRefused;
    return 0;
}

int CountRowInk(const LayoutContext* ctx, const LayoutBitmap* bitmap, int row, int x0, int x1) {
    if (row < 0 || row >= bitmap->height) return 0;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, bitmap->width - 1);
    if (x1 < x0) return 0;
    const uint8_t* r = bitmap->Row(row);
    const int b0 = x0 >> 3, b1 = x1 >> 3;
    const uint8_t lead = static_cast<uint8_t>(0xFFu >> (x0 & 7));
    const uint8_t trail = static_cast<uint8_t>(0xFF00u >> ((x1 & 7) + 1));
    if (b0 == b1) return ctx->popCount[r[b0] & lead & trail];
    int n = ctx->popCount[r[b0] & lead] + ctx->popCount[r[b1] & trail];
    for (int b = b0 + 1; b < b1; ++b) n += ctx->popCount[r[b]];
    return n;
}

int CountColumnInk(const LayoutContext* ctx, const LayoutBitmap* bitmap, int x, int y0, int rows) {
    if (x < 0 || x >= bitmap->width) return 0;
    const int first = std::max(y0, 0);
    const int last = static_cast<int>(
        std::min<long long>(static_cast<long long>(y0) + rows - 1, bitmap->height - 1));
    const uint8_t* p = bitmap->bits + (x >> 3);
    int n = 0;
    for (int y = first; y <= last; ++y)
        n += ctx->bitTable[p[static_cast<size_t>(y) * bitmap->bytesPerRow]][x & 7];
    return n;
}

void BinariseProfile(int* profile, int n, int cap) {
    const int c = MiddleHalfThreshold(profile, n, cap);
    for (int i = 0; i < n; ++i) profile[i] = profile[i] > c ? 1 : 0;
}

}  // namespace glyphcore
