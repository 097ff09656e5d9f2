// A small 1-bit canvas for building test pages in code.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "bit_tables.h"
#include "profile_runs.h"

namespace glyphcore::fixture {

struct Canvas {
    int w, h, bpr;
    std::vector<uint8_t> bits;
    Canvas(int width, int height)
        : w(width), h(height), bpr((width + 7) / 8), bits(static_cast<size_t>(bpr) * height, 0) {}
    void Set(int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            bits[static_cast<size_t>(y) * bpr + x / 8] |= kBitMask[x % 8];
    }
    void Fill(int l, int t, int r, int b) {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) Set(x, y);
    }
    bool Ink(int x, int y) const { return BitAt(bits.data() + static_cast<size_t>(y) * bpr, x); }
    BitImage Image() const { return BitImage{bits.data(), w, h}; }
    // A glyph-like mark: a frame with a middle bar, strokes `s` thick.
    void Glyph(int l, int t, int gw, int gh, int s = 3) {
        Fill(l, t, l + gw - 1, t + s - 1);
        Fill(l, t + gh - s, l + gw - 1, t + gh - 1);
        Fill(l, t, l + s - 1, t + gh - 1);
        Fill(l + gw - s, t, l + gw - 1, t + gh - 1);
        Fill(l, t + gh / 2 - s / 2, l + gw - 1, t + gh / 2 - s / 2 + s - 1);
    }
    // A horizontal line of glyphs from x0 to x1 whose top drifts by `slope`
    // pixels per pixel.
    void TextLine(int x0, int x1, int top, int size, double slope = 0, int gap = 0) {
        if (gap == 0) gap = size / 4;
        for (int x = x0; x + size <= x1; x += size + gap) {
            Glyph(x, top + static_cast<int>(std::lround((x - x0) * slope)), size * 3 / 4, size);
        }
    }
    // A vertical column of glyphs from y0 to y1.
    void TextColumn(int left, int y0, int y1, int size) {
        for (int y = y0; y + size <= y1; y += size + size / 4)
            Glyph(left, y, size, size * 3 / 4 + 1);
    }
};

// Slope of a page's text lines measured without the skew estimator: the
// vertical shift (at most maxShift rows) that best aligns the row profiles of
// a strip on the left and one on the right, in the estimator's units
// (2000 x rows per column). Rows of (w + 7) / 8 bytes, 1 = ink.
inline double MeasuredSlope(const std::vector<uint8_t>& bits, int w, int h, int maxShift = 15) {
    constexpr int kMarginRows = 100;  // rows at the top and bottom left out of the match
    const int bpr = (w + 7) / 8, x0 = w / 5, x1 = w * 3 / 5, strip = w / 5;
    auto profile = [&](int left) {
        std::vector<int> p(static_cast<size_t>(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = left; x < left + strip; ++x)
                p[static_cast<size_t>(y)] += BitAt(bits.data() + static_cast<size_t>(y) * bpr, x);
        return p;
    };
    const std::vector<int> a = profile(x0), b = profile(x1);
    int best = 0;
    long bestScore = -1;
    for (int d = -maxShift; d <= maxShift; ++d) {
        long score = 0;
        for (int y = kMarginRows; y < h - kMarginRows; ++y)
            score += static_cast<long>(a[static_cast<size_t>(y)]) * b[static_cast<size_t>(y + d)];
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return 2000.0 * best / (x1 - x0);
}

}  // namespace glyphcore::fixture
