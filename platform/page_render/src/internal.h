// Pieces shared by the renderer's source files; not part of the public header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvtest/render.h"

namespace kvtest::detail {

// Coverage at or above this is ink (Bit1 threshold, Grey8 luminance < 128).
constexpr int kInkThreshold = 128;

// A fixed generator (splitmix64) so noise does not depend on the C++ library.
class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform integer in [lo, hi].
    int range(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
    }

private:
    uint64_t state_;
};

inline void extend(Box& box, int x, int y) {
    if (box.empty()) {
        box = Box{x, y, x, y};
        return;
    }
    if (x < box.left) box.left = x;
    if (x > box.right) box.right = x;
    if (y < box.top) box.top = y;
    if (y > box.bottom) box.bottom = y;
}

inline void extend(Box& box, const Box& other) {
    if (other.empty()) return;
    extend(box, other.left, other.top);
    extend(box, other.right, other.bottom);
}

// One rendered glyph: coverage bitmap with its top-left relative to the text origin.
struct PlacedGlyph {
    char32_t ch = 0;
    int x = 0, y = 0;
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;  // w*h coverage
};

std::u32string decode_utf8(const std::string& utf8);

// Lays out and rasterises `text`. Horizontal: origin on the first glyph's
// baseline at the pen start. Vertical: origin at the column's top-left.
// Throws std::runtime_error when the font cannot be opened.
std::vector<PlacedGlyph> layout_text(const std::u32string& text, const TextStyle& style, int dpi);

// Pixel size of a style at a resolution (point size * dpi / 72).
double pixel_size(const TextStyle& style, int dpi);
// Distance from the top of a line to its baseline: the font's ascender in pixels.
int ascender_pixels(const TextStyle& style, int dpi);

// Checked width*height*bytes; throws std::length_error on overflow.
size_t checked_size(int width, int height, int bytes_per_pixel);

}  // namespace kvtest::detail
