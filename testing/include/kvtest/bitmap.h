// Packed 1-bit test images drawn in code: 1 = ink, the leftmost pixel of a
// byte in its top bit, rows of (width + 7) / 8 bytes. Pixels outside the
// image read as paper and are not drawn.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kvtest/render.h"

namespace kvtest {

// The pixel at (x, y) of packed rows `stride` bytes apart.
inline bool bit_at(const uint8_t* rows, int stride, int x, int y) {
    return (rows[static_cast<size_t>(y) * static_cast<size_t>(stride) +
                 static_cast<size_t>(x / 8)] >>
            (7 - x % 8)) &
           1;
}

class Bitmap {
public:
    Bitmap(int width, int height)
        : width_(width),
          height_(height),
          stride_((width + 7) / 8),
          data_(static_cast<size_t>(stride_) * static_cast<size_t>(height), 0) {}

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    uint8_t* bits() { return data_.data(); }
    const std::vector<uint8_t>& data() const { return data_; }

    bool get(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
        return bit_at(data_.data(), stride_, x, y);
    }
    void set(int x, int y) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        data_[static_cast<size_t>(y) * stride_ + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    void fill(const Box& r) {
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) set(x, y);
    }
    int count(const Box& r) const {
        int n = 0;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) n += get(x, y);
        return n;
    }
    // A straight band `thickness` pixels across between two points.
    void line(double x0, double y0, double x1, double y1, double thickness) {
        const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
        const double half = thickness / 2.0;
        const int l = static_cast<int>(std::floor(std::min(x0, x1) - half - 1));
        const int r = static_cast<int>(std::ceil(std::max(x0, x1) + half + 1));
        const int t = static_cast<int>(std::floor(std::min(y0, y1) - half - 1));
        const int b = static_cast<int>(std::ceil(std::max(y0, y1) + half + 1));
        for (int y = t; y <= b; ++y) {
            for (int x = l; x <= r; ++x) {
                const double px = x + 0.5 - x0, py = y + 0.5 - y0;
                const double along = (px * dx + py * dy) / len;
                const double across = std::fabs(px * dy - py * dx) / len;
                if (along >= -0.5 && along <= len + 0.5 && across <= half) set(x, y);
            }
        }
    }
    // Ink at each pixel with probability `density`.
    void noise(double density, uint32_t seed) {
        std::mt19937 rng(seed);
        std::bernoulli_distribution coin(density);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (coin(rng)) set(x, y);
    }

private:
    int width_, height_, stride_;
    std::vector<uint8_t> data_;
};

}  // namespace kvtest
