// Packed 1-bit test images drawn in code (1 = ink, MSB leftmost), with ruled
// tables that may be rotated by a small angle about the page centre.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tabulo_test {

struct Rect {
    int left, top, right, bottom;  // inclusive
};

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
        return data_[static_cast<size_t>(y) * stride_ + x / 8] & (0x80 >> (x % 8));
    }
    void set(int x, int y) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        data_[static_cast<size_t>(y) * stride_ + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    void fill(const Rect& r) {
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) set(x, y);
    }
    int count(const Rect& r) const {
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

struct Span {
    int row, firstCol, cols;
};

// Draws a ruled table at (x, y) with the given column widths and row heights
// (each measured between rule centres), rules `thickness` wide, rotated by
// `degrees` (clockwise) about the page centre. Returns, per row, the boxes
// between the rule centres of each cell as drawn before rotation.
inline std::vector<std::vector<Rect>> DrawRuledTable(Bitmap& page, int x, int y,
                                                     const std::vector<int>& cols,
                                                     const std::vector<int>& rows, int thickness,
                                                     const std::vector<Span>& merge = {},
                                                     double degrees = 0.0) {
    const double a = degrees * M_PI / 180.0, cs = std::cos(a), sn = std::sin(a);
    const double cx = page.width() / 2.0, cy = page.height() / 2.0;
    auto rot = [&](double px, double py, double& ox, double& oy) {
        ox = cx + (px - cx) * cs - (py - cy) * sn;
        oy = cy + (px - cx) * sn + (py - cy) * cs;
    };
    auto rule = [&](double x0, double y0, double x1, double y1) {
        double a0, b0, a1, b1;
        rot(x0, y0, a0, b0);
        rot(x1, y1, a1, b1);
        page.line(a0, b0, a1, b1, thickness);
    };
    std::vector<int> xs{x}, ys{y};
    for (int w : cols) xs.push_back(xs.back() + w);
    for (int h : rows) ys.push_back(ys.back() + h);
    for (int yy : ys) rule(xs.front(), yy, xs.back(), yy);
    auto merged = [&](int r, int c) {  // no rule left of column c in row r
        for (const Span& s : merge)
            if (s.row == r && c > s.firstCol && c < s.firstCol + s.cols) return true;
        return false;
    };
    for (size_t c = 0; c < xs.size(); ++c)
        for (size_t r = 0; r + 1 < ys.size(); ++r)
            if (!merged(static_cast<int>(r), static_cast<int>(c)))
                rule(xs[c], ys[r], xs[c], ys[r + 1]);
    std::vector<std::vector<Rect>> cells(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < cols.size(); ++c) {
            size_t e = c + 1;
            while (e < cols.size() && merged(static_cast<int>(r), static_cast<int>(e))) ++e;
            cells[r].push_back(Rect{xs[c], ys[r], xs[e], ys[r + 1]});
            c = e - 1;
        }
    }
    return cells;
}

// Text-like ink in a box: short strokes of glyph size, well inside the box.
inline std::vector<Rect> DrawWords(Bitmap& page, const Rect& box) {
    std::vector<Rect> strokes;
    const int midY = (box.top + box.bottom) / 2;
    for (int x = box.left + 30; x + 12 < box.right - 30 && strokes.size() < 6; x += 22)
        strokes.push_back(Rect{x, midY - 12, x + 10, midY + 12});
    for (const Rect& r : strokes) page.fill(r);
    return strokes;
}

}  // namespace tabulo_test

namespace tabulo_test {

// A line of text-like ink: words of glyph strokes (8 wide, `height` tall,
// 4 apart), words 16 apart, from x to at most `right`. Returns its box.
inline Rect DrawTextLine(Bitmap& page, int x, int top, int right, int height = 24,
                         uint32_t seed = 1) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> letters(2, 7);
    int cx = x, last = x;
    while (true) {
        const int n = letters(rng);
        const int wordRight = cx + n * 12 - 4 - 1;
        if (wordRight > right) break;
        for (int i = 0; i < n; ++i)
            page.fill({cx + 12 * i, top, cx + 12 * i + 7, top + height - 1});
        last = wordRight;
        cx = wordRight + 1 + 16;
    }
    return Rect{x, top, last, top + height - 1};
}

}  // namespace tabulo_test
