// Ruled tables drawn into packed 1-bit test images, rotated by a small angle
// about the page centre, and text-like ink in their cells.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kvtest/bitmap.h"

namespace tabulo_test {

using Bitmap = kvtest::Bitmap;
using Rect = kvtest::Box;  // inclusive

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
