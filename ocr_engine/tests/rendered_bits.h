// Rendered pages as the engine core reads them, and a measure of their text
// slope independent of the skew estimator; for the core's tests and benches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bit_tables.h"
#include "kvtest/render.h"
#include "profile_runs.h"

namespace glyphcore::fixture {

// Rows of (width + 7) / 8 bytes, 1 = ink.
inline std::vector<uint8_t> Bits(const kvtest::Image& img) {
    const size_t bpr = static_cast<size_t>(img.width + 7) / 8;
    std::vector<uint8_t> out(bpr * static_cast<size_t>(img.height), 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.ink(x, y)) out[static_cast<size_t>(y) * bpr + x / 8] |= kBitMask[x % 8];
    return out;
}

// Text lines measured from the page: the shift that best aligns the row
// profiles of a left and a right strip, in thousandths of the width between
// them times two.
inline double MeasuredSlope(const std::vector<uint8_t>& bits, int w, int h) {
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
    for (int d = -15; d <= 15; ++d) {
        long score = 0;
        for (int y = 100; y < h - 100; ++y)
            score += static_cast<long>(a[static_cast<size_t>(y)]) * b[static_cast<size_t>(y + d)];
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return 2000.0 * best / (x1 - x0);
}

}  // namespace glyphcore::fixture
