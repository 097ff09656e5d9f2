// Page geometry and noise: rules, ruled tables, rotation, specks, blur and the
// conversion of ink coverage to images.
//
// Rules are filled rotated rectangles sampled at pixel centres: a pixel is
// ink when its centre lies within the rule's length (endpoints inclusive) and
// within [-thickness/2, thickness/2) of its axis, so axis-aligned rules are
// exactly `thickness` pixels across. Small-angle rotation samples the source
// bilinearly at each target pixel's inverse-rotated centre. Blur is a box
// filter applied kBlurPasses times (approaching a Gaussian), composed into one
// separable integer kernel and rounded once.
// Noise uses splitmix64 so the bytes are the same with any C++ library.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "internal.h"

namespace kvtest {

using detail::checked_size;
using detail::extend;
using detail::kInkThreshold;
using detail::SplitMix;

namespace {

// Three box passes give a kernel of 6*radius+1 taps; blur's reach is 3*radius.
constexpr int kBlurPasses = 3;
// At radius 64 the window is 129, and 255 * 129^3 = 547,405,695 still fits a signed 32-bit value.
constexpr int kMaxBlurRadius = 64;  // pixels; keeps the integer sums in range
constexpr double kPi = 3.14159265358979323846;

// Intersects an inclusive box with the page, and turns any empty result into Box{} so callers see
// a single form of empty.
Box clip(const Box& b, int width, int height) {
    Box c{std::max(b.left, 0), std::max(b.top, 0), std::min(b.right, width - 1),
          std::min(b.bottom, height - 1)};
    if (c.empty()) return Box{};
    return c;
}

// Maps an inclusive box through the same clockwise quarter-turn mapping that rotate_quarter
// applies to pixels, with w and h the size before the turn. For example, k=1, w=10, h=4 and box
// {0,0,1,1} become {2,0,3,1}.
Box quarter_box(const Box& b, int k, int w, int h) {
    if (b.empty()) return b;
    switch (k) {
        case 1:
            return Box{h - 1 - b.bottom, b.left, h - 1 - b.top, b.right};
        case 2:
            return Box{w - 1 - b.right, h - 1 - b.bottom, w - 1 - b.left, h - 1 - b.top};
        case 3:
            return Box{b.top, w - 1 - b.right, b.bottom, w - 1 - b.left};
        default:
            return b;
    }
}

}  // namespace

// Coordinates off the image are not ink. Bit1 packs pixels most-significant bit first with 1
// meaning ink. Rgb24 compares integer luma (weights 299/587/114, scaled by 1000) against 128, so
// pure red gives 76,245 < 128,000 and counts as ink.
bool Image::ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const uint8_t* r = row(y);
    switch (format) {
        case PixelFormat::Bit1:
            return (r[x >> 3] & (0x80 >> (x & 7))) != 0;
        case PixelFormat::Grey8:
            return r[x] < 128;
        case PixelFormat::Rgb24: {
            const uint8_t* p = r + 3 * static_cast<size_t>(x);
            return 299 * p[0] + 587 * p[1] + 114 * p[2] < 128 * 1000;
        }
    }
    return false;
}

// Coverage starts at 0 (bare paper), and checked_size throws before an oversized buffer is
// allocated.
Page::Page(int width, int height, int dpi) : width_(width), height_(height), dpi_(dpi) {
    if (width <= 0 || height <= 0 || dpi <= 0) {
        throw std::invalid_argument("kvtest: page size and dpi must be positive");
    }
    coverage_.assign(checked_size(width, height, 1), 0);
}

// Coverage is merged with max, so a lighter fill never erases darker ink already on the page.
void Page::fill_rect(const Box& box, uint8_t coverage) {
    const Box c = clip(box, width_, height_);
    if (c.empty()) return;
    for (int y = c.top; y <= c.bottom; ++y) {
        uint8_t* r = coverage_.data() + static_cast<size_t>(y) * width_;
        for (int x = c.left; x <= c.right; ++x) r[x] = std::max(r[x], coverage);
    }
}

// Trace: from (10,5) to (20,5) with thickness 2 gives u=(1,0), n=(0,1) and half=1. along=x-10 must
// lie in [-0.5,10.5), so x runs 10..20 with both endpoints included. across=y-5 must lie in
// [-1,1), so exactly rows 4 and 5 are drawn.
void Page::rule(int x0, int y0, int x1, int y1, int thickness) {
    if (thickness <= 0) return;
    const double dx = x1 - x0, dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    // Unit vectors along the rule and across it (a point rule is a square).
    const double ux = length > 0 ? dx / length : 1.0, uy = length > 0 ? dy / length : 0.0;
    // The normal points down (or right), so a rule covers the same pixels
    // whichever way round its endpoints are given.
    double nx = -uy, ny = ux;
    if (ny < 0 || (ny == 0 && nx < 0)) nx = -nx, ny = -ny;
    const double half = thickness / 2.0;
    // The scan window extends past both endpoints by more than half the thickness, plus one pixel,
    // so rounding at the caps never cuts off a pixel.
    const int reach = static_cast<int>(std::ceil(half)) + 1;
    const Box area = clip(Box{std::min(x0, x1) - reach, std::min(y0, y1) - reach,
                              std::max(x0, x1) + reach, std::max(y0, y1) + reach},
                          width_, height_);
    if (area.empty()) return;
    // Both bounds shift down by the same epsilon, so centres that sit exactly on a boundary, give
    // or take floating error on slanted rules, land on the same side every time.
    constexpr double kEps = 1e-9;
    for (int y = area.top; y <= area.bottom; ++y) {
        for (int x = area.left; x <= area.right; ++x) {
            const double px = x - x0, py = y - y0;
            const double along = px * ux + py * uy;
            const double across = px * nx + py * ny;
            if (along < -0.5 - kEps || along >= length + 0.5 - kEps) continue;
            if (across < -half - kEps || across >= half - kEps) continue;
            // Rule pixels are set to full ink, overriding any partial coverage underneath.
            coverage_[static_cast<size_t>(y) * width_ + x] = 255;
        }
    }
}

// Each column width includes its left rule, so rule i starts at xs[i] and a cell's interior runs
// from xs[c]+thickness to xs[c+1]-1. Example: x=0, widths {10,20} and thickness 2 put vertical
// rules at 0-1, 10-11 and 30-31, with cells 2..9 and 12..29. The result holds one box per row for
// each span or unmerged cell.
std::vector<std::vector<Box>> Page::ruled_table(int x, int y, const std::vector<int>& col_widths,
                                                const std::vector<int>& row_heights, int thickness,
                                                const std::vector<Span>& merge) {
    if (thickness <= 0 || col_widths.empty() || row_heights.empty()) {
        throw std::invalid_argument("kvtest: a table needs columns, rows and a rule thickness");
    }
    // Each width and height must exceed the rule thickness so every cell keeps at least one
    // interior pixel.
    for (int w : col_widths)
        if (w <= thickness) throw std::invalid_argument("kvtest: column narrower than its rule");
    for (int h : row_heights)
        if (h <= thickness) throw std::invalid_argument("kvtest: row lower than its rule");
    const int ncols = static_cast<int>(col_widths.size());
    const int nrows = static_cast<int>(row_heights.size());
    // span_of[r][c]: index into merge of the span covering cell (r, c), or -1.
    std::vector<std::vector<int>> span_of(nrows, std::vector<int>(ncols, -1));
    for (size_t i = 0; i < merge.size(); ++i) {
        const Span& s = merge[i];
        // Writing the test as first_col > ncols - cols avoids computing first_col + cols, which
        // could overflow.
        if (s.row < 0 || s.row >= nrows || s.first_col < 0 || s.cols < 1 ||
            s.first_col > ncols - s.cols) {
            throw std::invalid_argument("kvtest: merged span outside the table");
        }
        for (int c = s.first_col; c < s.first_col + s.cols; ++c) {
            // A cell may belong to only one span; the span index is recorded so later steps can
            // tell whether neighbouring columns share a span.
            if (span_of[s.row][c] != -1) throw std::invalid_argument("kvtest: overlapping spans");
            span_of[s.row][c] = static_cast<int>(i);
        }
    }
    // Rule positions: rule i starts at xs[i] and is `thickness` wide.
    std::vector<long> xs(ncols + 1), ys(nrows + 1);
    xs[0] = x;
    for (int c = 0; c < ncols; ++c) xs[c + 1] = xs[c] + col_widths[c];
    ys[0] = y;
    for (int r = 0; r < nrows; ++r) ys[r + 1] = ys[r] + row_heights[r];
    // The sums are kept in long and checked here before being narrowed to int for drawing.
    if (xs[ncols] + thickness > INT32_MAX || ys[nrows] + thickness > INT32_MAX) {
        throw std::invalid_argument("kvtest: table too large");
    }
    auto i32 = [](long v) { return static_cast<int>(v); };
    const int right = i32(xs[ncols]) + thickness - 1;
    // Horizontal rules always cross the full table width; merges only remove vertical rules.
    for (int r = 0; r <= nrows; ++r) {
        fill_rect(Box{x, i32(ys[r]), right, i32(ys[r]) + thickness - 1});
    }
    std::vector<std::vector<Box>> cells(nrows);
    for (int r = 0; r < nrows; ++r) {
        // A row's cells lie between the bottom of the rule above and the pixel before the next
        // rule.
        const int top = i32(ys[r]) + thickness, bottom = i32(ys[r + 1]) - 1;
        for (int c = 0; c <= ncols; ++c) {
            // No rule between two columns of the same span.
            const bool inside_span =
                c > 0 && c < ncols && span_of[r][c] != -1 && span_of[r][c] == span_of[r][c - 1];
            if (!inside_span) fill_rect(Box{i32(xs[c]), top, i32(xs[c]) + thickness - 1, bottom});
        }
        // Walks columns, jumping over a whole span at a time. A merged cell stretches from its
        // first column's interior to the right edge of its last column, so it covers the vertical
        // rules that were left out.
        for (int c = 0; c < ncols;) {
            int last = c;
            if (span_of[r][c] != -1) last = c + merge[span_of[r][c]].cols - 1;
            cells[r].push_back(Box{i32(xs[c]) + thickness, top, i32(xs[last + 1]) - 1, bottom});
            c = last + 1;
        }
    }
    return cells;
}

void Page::rotate_quarter(int k) {
    // Normalises k into 0..3, so -1 becomes 3 and 5 becomes 1.
    k = ((k % 4) + 4) % 4;
    if (k == 0) return;
    const int w = width_, h = height_;
    const int nw = (k % 2) ? h : w, nh = (k % 2) ? w : h;
    // The buffer stays the same size because the pixel count is unchanged; only the stride changes
    // to nw.
    std::vector<uint8_t> out(coverage_.size());
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = coverage_.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            int tx = x, ty = y;
            switch (k) {
                case 1:
                    tx = h - 1 - y, ty = x;
                    break;
                case 2:
                    tx = w - 1 - x, ty = h - 1 - y;
                    break;
                case 3:
                    tx = y, ty = w - 1 - x;
                    break;
            }
            out[static_cast<size_t>(ty) * nw + tx] = src[x];
        }
    }
    coverage_.swap(out);
    // Truth boxes are mapped using the old width and height, so width_ and height_ must only be
    // updated after this loop.
    for (LineTruth& line : lines_) {
        line.box = quarter_box(line.box, k, w, h);
        for (GlyphTruth& g : line.glyphs) g.box = quarter_box(g.box, k, w, h);
    }
    width_ = nw;
    height_ = nh;
}

// A positive angle turns clockwise on the y-down page about the centre. Each target pixel samples
// the source at its inverse-rotated position, and anything that falls off the source reads as
// paper.
void Page::rotate(double degrees) {
    if (degrees == 0.0 || !std::isfinite(degrees)) return;
    const double a = degrees * kPi / 180.0;
    const double cs = std::cos(a), sn = std::sin(a);
    // The centre sits between pixel centres: a width of 100 gives cx = 49.5.
    const double cx = (width_ - 1) / 2.0, cy = (height_ - 1) / 2.0;
    std::vector<uint8_t> out(coverage_.size(), 0);
    const uint8_t* src = coverage_.data();
    const size_t w = static_cast<size_t>(width_);
    auto at = [&](int px, int py) -> double {
        if (px < 0 || py < 0 || px >= width_ || py >= height_) return 0.0;
        return src[static_cast<size_t>(py) * w + px];
    };
    for (int y = 0; y < height_; ++y) {
        const double dy = y - cy;
        for (int x = 0; x < width_; ++x) {
            const double dx = x - cx;
            // Inverse of the clockwise (y down) rotation.
            const double sx = cx + dx * cs + dy * sn;
            const double sy = cy - dx * sn + dy * cs;
            const double fx = std::floor(sx), fy = std::floor(sy);
            const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
            // x0 or y0 of -1 is still sampled, because its right or lower neighbour at index 0
            // lies on the page; at() returns 0 for the neighbour that falls off.
            if (x0 < -1 || y0 < -1 || x0 >= width_ || y0 >= height_) continue;
            double a, b, c, d;
            if (x0 >= 0 && y0 >= 0 && x0 + 1 < width_ && y0 + 1 < height_) {
                const uint8_t* p = src + static_cast<size_t>(y0) * w + x0;
                // out starts zeroed, so skipping a blank neighbourhood leaves paper there with no
                // arithmetic.
                if ((p[0] | p[1] | p[w] | p[w + 1]) == 0) continue;  // blank paper
                a = p[0], b = p[1], c = p[w], d = p[w + 1];
            } else {
                a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
            }
            const double wx = sx - fx, wy = sy - fy;
            // Standard bilinear blend of the four neighbours, rounded and clamped back into a
            // byte.
            const double v = (a * (1 - wx) + b * wx) * (1 - wy) + (c * (1 - wx) + d * wx) * wy;
            out[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    coverage_.swap(out);
    // A target pixel takes ink from source centres less than one pixel away,
    // so each box grows by a pixel before its corners are rotated.
    auto rotated = [&](const Box& b) -> Box {
        if (b.empty()) return b;
        // Corners are rotated forward with the same angle; ceil and floor below keep only whole
        // pixels inside the rotated extent, and clip can turn a box that leaves the page into
        // Box{}.
        const double xs[2] = {b.left - 1.0, b.right + 1.0}, ys[2] = {b.top - 1.0, b.bottom + 1.0};
        double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
        for (double px : xs) {
            for (double py : ys) {
                const double tx = cx + (px - cx) * cs - (py - cy) * sn;
                const double ty = cy + (px - cx) * sn + (py - cy) * cs;
                minx = std::min(minx, tx), maxx = std::max(maxx, tx);
                miny = std::min(miny, ty), maxy = std::max(maxy, ty);
            }
        }
        return clip(Box{static_cast<int>(std::ceil(minx)), static_cast<int>(std::ceil(miny)),
                        static_cast<int>(std::floor(maxx)), static_cast<int>(std::floor(maxy))},
                    width_, height_);
    };
    for (LineTruth& line : lines_) {
        line.box = rotated(line.box);
        for (GlyphTruth& g : line.glyphs) g.box = rotated(g.box);
    }
}

// Each pixel flips independently with probability density: ink becomes paper (0) and paper becomes
// full ink (255). NaN and non-positive densities do nothing. The same seed on a page of the same
// size gives the same pattern. Truth boxes are not changed.
void Page::speckle(double density, uint32_t seed) {
    if (!(density > 0.0)) return;
    SplitMix rng(seed);
    for (uint8_t& c : coverage_) {
        if (rng.unit() < density) c = c >= kInkThreshold ? 0 : 255;
    }
}

void Page::blur(int radius) {
    if (radius <= 0) return;
    // Radii above kMaxBlurRadius are clamped, which keeps the int32 intermediate values in range.
    radius = std::min(radius, kMaxBlurRadius);
    const int window = 2 * radius + 1;
    // The passes composed into one integer kernel, applied across then down
    // without rounding in between, so both directions are treated exactly alike.
    std::vector<int64_t> kernel{1};
    // Each pass convolves the kernel with a box of window ones. For radius 1: [1] becomes [1,1,1],
    // then [1,2,3,2,1], then [1,3,6,7,6,3,1], which sums to 27 = 3^3.
    for (int p = 0; p < kBlurPasses; ++p) {
        std::vector<int64_t> next(kernel.size() + window - 1, 0);
        for (size_t i = 0; i < kernel.size(); ++i)
            for (int j = 0; j < window; ++j) next[i + j] += kernel[i];
        kernel.swap(next);
    }
    const int reach = kBlurPasses * radius;
    int64_t total = 0;
    for (int64_t k : kernel) total += k;
    // The divisor is the squared sum because the kernel is applied once across and once down; for
    // radius 1 it is 729.
    total *= total;
    const size_t w = static_cast<size_t>(width_);
    // Across: 255 * window^passes fits an int32 for radii up to kMaxBlurRadius.
    std::vector<int32_t> across(coverage_.size());
    std::vector<int32_t> line(w + 2 * static_cast<size_t>(reach));
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = coverage_.data() + static_cast<size_t>(y) * w;
        // Edges repeat the border pixel.
        for (int x = -reach; x < width_ + reach; ++x)
            line[x + reach] = src[std::clamp(x, 0, width_ - 1)];
        int32_t* dst = across.data() + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) {
            int64_t sum = 0;
            for (size_t k = 0; k < kernel.size(); ++k) sum += kernel[k] * line[x + k];
            dst[x] = static_cast<int32_t>(sum);
        }
    }
    std::vector<int64_t> acc(w);
    for (int y = 0; y < height_; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        // The vertical pass clamps row indices in the same way, repeating the top and bottom rows
        // at the edges.
        for (int k = 0; k <= 2 * reach; ++k) {
            const int sy = std::clamp(y + k - reach, 0, height_ - 1);
            const int32_t* r = across.data() + static_cast<size_t>(sy) * w;
            const int64_t weight = kernel[k];
            for (size_t x = 0; x < w; ++x) acc[x] += weight * r[x];
        }
        uint8_t* out = coverage_.data() + static_cast<size_t>(y) * w;
        // Adding total/2 before the integer division rounds half up; acc never exceeds 255*total,
        // so the result fits a byte.
        for (size_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>((acc[x] + total / 2) / total);
    }
}

// Bit1 thresholds coverage. Grey8 and Rgb24 blend linearly from paper to ink by coverage, both
// darkened by a shade that grows from 0 at the first column to gradient at the last. Uniform
// integer noise in [-noise, noise] is then added and the result is clamped. Example: paper 255,
// ink 0, gradient 20, width 11 gives fall=2, so at x=10 blank paper is 235 and full ink gives -20,
// clamped to 0.
Image Page::to_image(PixelFormat format, uint8_t paper, uint8_t ink, int gradient, int noise,
                     uint32_t seed) const {
    Image img;
    img.width = width_;
    img.height = height_;
    img.format = format;
    img.dpi = dpi_;
    if (format == PixelFormat::Bit1) {
        // The stride rounds up to whole bytes, and the row is zeroed first so bits that are never
        // set stay paper.
        img.stride = width_ / 8 + (width_ % 8 != 0);
        img.data.assign(checked_size(img.stride, height_, 1), 0);
        for (int y = 0; y < height_; ++y) {
            const uint8_t* src = coverage_.data() + static_cast<size_t>(y) * width_;
            uint8_t* dst = img.row(y);
            for (int x = 0; x < width_; ++x) {
                if (src[x] >= kInkThreshold) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        }
        return img;
    }
    const int channels = format == PixelFormat::Rgb24 ? 3 : 1;
    img.data.assign(checked_size(width_, height_, channels), 0);
    // checked_size has already succeeded here; this check makes sure the stride itself fits an
    // int.
    if (width_ > INT32_MAX / channels) throw std::length_error("kvtest: image too wide");
    img.stride = width_ * channels;
    // Noise is drawn per pixel in row-major order only when noise > 0, so the same seed and
    // arguments give the same bytes.
    SplitMix rng(seed);
    noise = std::clamp(noise, 0, 255);
    const double fall = width_ > 1 ? static_cast<double>(gradient) / (width_ - 1) : 0.0;
    // Level before noise of coverage c at column x, rounded once so the noise
    // adds whole levels.
    auto base = [&](int c, int x) {
        const double shade = fall * x;
        const double p = paper - shade, k = ink - shade;
        return static_cast<int>(std::lround(p - (p - k) * c / 255.0));
    };
    int flat[256];
    // With no gradient the level depends only on coverage, so the 256 possible values are computed
    // once here.
    for (int c = 0; c < 256; ++c) flat[c] = base(c, 0);
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = coverage_.data() + static_cast<size_t>(y) * width_;
        uint8_t* dst = img.row(y);
        for (int x = 0; x < width_; ++x) {
            int v = gradient == 0 ? flat[src[x]] : base(src[x], x);
            if (noise > 0) v += rng.range(-noise, noise);
            const uint8_t level = static_cast<uint8_t>(std::clamp(v, 0, 255));
            // Rgb24 writes the same level to all three channels, so the output is grey in both
            // formats.
            for (int c = 0; c < channels; ++c) dst[x * channels + c] = level;
        }
    }
    return img;
}

}  // namespace kvtest
