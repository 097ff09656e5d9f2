// Bit images: ink counts, rectangle clearing, components and rotation.
//
// Components come from one pass over the rows: each row is cut into ink runs,
// a run joins every run of the row above it touches (8-connected: spans
// widened by one pixel), and a union-find over run labels merges components
// that meet further down.
#include "bitmap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace pageseg {

namespace {

// Set bits of a word by halves, quarters and bytes: the build targets no
// popcount instruction, and a library call per byte cost more than the count.
inline int WordInk(uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555ull;
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((v * 0x0101010101010101ull) >> 56);
}

// Rows are also read as 64-bit words, the leftmost pixel in the top bit and
// the bits past the width clear, so that a shift moves pixels across bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "rows are read as little-endian words");

int RowWords(int width) { return (width + 63) / 64; }

uint64_t TailMask(int width) {
    return width % 64 == 0 ? ~uint64_t(0) : ~uint64_t(0) << (64 - width % 64);
}

void ReadWords(const Bitmap& image, int y, uint64_t* words) {
    const uint8_t* r = image.row(y);
    const int full = image.stride / 8, n = RowWords(image.width);
    for (int k = 0; k < full; ++k) {
        uint64_t v;
        std::memcpy(&v, r + 8 * k, 8);
        words[k] = __builtin_bswap64(v);
    }
    if (full < n) {
        uint64_t v = 0;
        for (int i = 8 * full; i < image.stride; ++i)
            v |= uint64_t(r[i]) << (56 - 8 * (i - 8 * full));
        words[full] = v;
    }
    words[n - 1] &= TailMask(image.width);
}

void WriteWords(const uint64_t* words, Bitmap* image, int y) {
    uint8_t* r = image->row(y);
    const int full = image->stride / 8;
    for (int k = 0; k < full; ++k) {
        const uint64_t v = __builtin_bswap64(words[k]);
        std::memcpy(r + 8 * k, &v, 8);
    }
    for (int i = 8 * full; i < image->stride; ++i)
        r[i] = uint8_t(words[full] >> (56 - 8 * (i - 8 * full)));
}

}  // namespace

Bitmap::Bitmap(int w, int h, const uint8_t* rows)
    : width(w), height(h), stride((w + 7) / 8), bits(rows, rows + size_t(stride) * h) {
    const uint8_t tail = uint8_t(0xFF << ((8 - w % 8) % 8));
    for (int y = 0; y < h; ++y) row(y)[stride - 1] &= tail;
}

int Bitmap::RowInk(int y, int x0, int x1) const {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width - 1);
    if (y < 0 || y >= height || x1 < x0) return 0;
    const uint8_t* r = row(y);
    int n = 0;
    int x = x0;
    while (x <= x1 && (x & 7)) n += get(x++, y);
    while (x + 63 <= x1) {
        uint64_t v;
        std::memcpy(&v, r + (x >> 3), 8);
        n += WordInk(v);
        x += 64;
    }
    while (x + 7 <= x1) {
        n += WordInk(r[x >> 3]);
        x += 8;
    }
    while (x <= x1) n += get(x++, y);
    return n;
}

int Bitmap::ColumnInk(int x, int y0, int y1) const {
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height - 1);
    if (x < 0 || x >= width) return 0;
    int n = 0;
    for (int y = y0; y <= y1; ++y) n += get(x, y);
    return n;
}

void Bitmap::ClearRect(const Rect& rr) {
    const int x0 = std::max(rr.left, 0), x1 = std::min(rr.right, width - 1);
    const int y0 = std::max(rr.top, 0), y1 = std::min(rr.bottom, height - 1);
    if (x1 < x0 || y1 < y0) return;
    for (int y = y0; y <= y1; ++y) {
        uint8_t* r = row(y);
        int x = x0;
        while (x <= x1 && (x & 7)) clear(x++, y);
        while (x + 7 <= x1) {
            r[x >> 3] = 0;
            x += 8;
        }
        while (x <= x1) clear(x++, y);
    }
}

int RemoveLonePixels(Bitmap* image) {
    // A word at a time: a pixel's neighbours are the rows above and below
    // and the three rows shifted one column either way. Rows are compared
    // with the previous row as it was before its own lone pixels went.
    const int n = RowWords(image->width);
    if (n == 0 || image->height == 0) return 0;
    const size_t words = size_t(n);
    std::vector<uint64_t> above(words, 0), here(words), below(words), kept(words);
    ReadWords(*image, 0, here.data());
    int cleared = 0;
    for (int y = 0; y < image->height; ++y) {
        if (y + 1 < image->height)
            ReadWords(*image, y + 1, below.data());
        else
            std::fill(below.begin(), below.end(), 0);
        bool changed = false;
        for (int k = 0; k < n; ++k) {
            const uint64_t ink = here[size_t(k)];
            kept[size_t(k)] = ink;
            if (ink == 0) continue;
            auto column = [&](int i) -> uint64_t {
                if (i < 0 || i >= n) return 0;
                return above[size_t(i)] | here[size_t(i)] | below[size_t(i)];
            };
            const uint64_t mid = column(k);
            const uint64_t vertical = above[size_t(k)] | below[size_t(k)];
            const uint64_t beside =
                (mid >> 1) | (column(k - 1) << 63) | (mid << 1) | (column(k + 1) >> 63);
            const uint64_t lone = ink & ~(vertical | beside);
            if (lone) {
                kept[size_t(k)] = ink & ~lone;
                cleared += WordInk(lone);
                changed = true;
            }
        }
        if (changed) WriteWords(kept.data(), image, y);
        above.swap(here);
        here.swap(below);
    }
    return cleared;
}

namespace {

struct Run {
    int x0, x1, label;
};

int Find(std::vector<int>& parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The ink runs of a row, from the pixels that differ from their left
// neighbours: each such edge starts a run or ends one.
void RowRuns(const uint64_t* words, int n, int width, std::vector<Run>* runs) {
    runs->clear();
    uint64_t left = 0;  // the pixel before the word's first, in the top bit
    int start = -1;
    for (int k = 0; k < n; ++k) {
        const uint64_t w = words[k];
        uint64_t edges = w ^ ((w >> 1) | left);
        left = w << 63;
        while (edges != 0) {
            const int bit = __builtin_clzll(edges);
            const int x = k * 64 + bit;
            if (start < 0) {
                start = x;
            } else {
                runs->push_back(Run{start, x - 1, -1});
                start = -1;
            }
            edges &= ~(uint64_t(1) << (63 - bit));
        }
    }
    if (start >= 0) runs->push_back(Run{start, width - 1, -1});
}

// One row grown by `across` pixels to each side.
void GrowAcross(const uint64_t* in, int n, int across, uint64_t tail, uint64_t* out) {
    for (int k = 0; k < n; ++k) {
        const uint64_t v = in[k], before = k > 0 ? in[k - 1] : 0, after = k + 1 < n ? in[k + 1] : 0;
        uint64_t g = v;
        for (int s = 1; s <= across; ++s)
            g |= (v >> s) | (before << (64 - s)) | (v << s) | (after >> (64 - s));
        out[k] = g;
    }
    out[n - 1] &= tail;
}

}  // namespace

std::vector<Component> FindGrownComponents(const Bitmap& image, int across) {
    std::vector<int> parent;
    std::vector<Component> comp;  // indexed by label before merging
    std::vector<Run> prev, cur;
    const int n = RowWords(image.width);
    if (n == 0 || image.height == 0) return {};
    const uint64_t tail = TailMask(image.width);
    // The grown rows above, at and below the one labelled, and their union.
    const size_t words = size_t(n);
    std::vector<uint64_t> raw(words), up(words, 0), at(words), down(words), grown(words);
    ReadWords(image, 0, raw.data());
    GrowAcross(raw.data(), n, across, tail, at.data());
    for (int y = 0; y < image.height; ++y) {
        if (y + 1 < image.height) {
            ReadWords(image, y + 1, raw.data());
            GrowAcross(raw.data(), n, across, tail, down.data());
        } else {
            std::fill(down.begin(), down.end(), 0);
        }
        for (int k = 0; k < n; ++k)
            grown[size_t(k)] = up[size_t(k)] | at[size_t(k)] | down[size_t(k)];
        up.swap(at);
        at.swap(down);
        RowRuns(grown.data(), n, image.width, &cur);
        size_t p = 0;
        for (Run& run : cur) {
            while (p < prev.size() && prev[p].x1 < run.x0 - 1) ++p;
            int label = -1;
            for (size_t q = p; q < prev.size() && prev[q].x0 <= run.x1 + 1; ++q) {
                const int l = Find(parent, prev[q].label);
                if (label < 0) {
                    label = l;
                } else if (l != label) {
                    const int keep = std::min(l, label), drop = std::max(l, label);
                    parent[drop] = keep;
                    Component& k = comp[keep];
                    const Component& d = comp[drop];
                    k.box.left = std::min(k.box.left, d.box.left);
                    k.box.top = std::min(k.box.top, d.box.top);
                    k.box.right = std::max(k.box.right, d.box.right);
                    k.box.bottom = std::max(k.box.bottom, d.box.bottom);
                    k.pixels += d.pixels;
                    label = keep;
                }
            }
            if (label < 0) {
                label = int(comp.size());
                parent.push_back(label);
                comp.push_back(Component{Rect{run.x0, y, run.x1, y}, 0});
            }
            Component& c = comp[label];
            c.box.left = std::min(c.box.left, run.x0);
            c.box.right = std::max(c.box.right, run.x1);
            c.box.bottom = y;
            c.pixels += run.x1 - run.x0 + 1;
            run.label = label;
        }
        prev.swap(cur);
    }
    std::vector<Component> out;
    for (size_t i = 0; i < comp.size(); ++i)
        if (parent[i] == int(i)) out.push_back(comp[i]);
    return out;
}

void Rotation::Forward(double x, double y, double* u, double* v) const {
    const double c = std::cos(radians), s = std::sin(radians);
    *u = cx + (x - cx) * c - (y - cy) * s;
    *v = cy + (x - cx) * s + (y - cy) * c;
}

void Rotation::Backward(double u, double v, double* x, double* y) const {
    const double c = std::cos(radians), s = std::sin(radians);
    *x = cx + (u - cx) * c + (v - cy) * s;
    *y = cy - (u - cx) * s + (v - cy) * c;
}

namespace {

template <typename Map>
Rect CornerBounds(const Rect& r, Map map) {
    double xs[4], ys[4];
    map(r.left, r.top, &xs[0], &ys[0]);
    map(r.right + 1, r.top, &xs[1], &ys[1]);
    map(r.left, r.bottom + 1, &xs[2], &ys[2]);
    map(r.right + 1, r.bottom + 1, &xs[3], &ys[3]);
    const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
    const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
    return Rect{int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)) - 1,
                int(std::ceil(y1)) - 1};
}

}  // namespace

Rect Rotation::ToSource(const Rect& r) const {
    if (radians == 0.0) return r;
    return CornerBounds(r,
                        [this](double u, double v, double* x, double* y) { Backward(u, v, x, y); });
}

Rect Rotation::InsideOnSource(const Rect& r) const {
    if (radians == 0.0) return r;
    double xs[4], ys[4];
    Backward(r.left, r.top, &xs[0], &ys[0]);
    Backward(r.right + 1, r.top, &xs[1], &ys[1]);
    Backward(r.left, r.bottom + 1, &xs[2], &ys[2]);
    Backward(r.right + 1, r.bottom + 1, &xs[3], &ys[3]);
    std::sort(xs, xs + 4);
    std::sort(ys, ys + 4);
    // For a small turn the inner two corner coordinates bound the inside.
    return Rect{int(std::ceil(xs[1])), int(std::ceil(ys[1])), int(std::floor(xs[2])) - 1,
                int(std::floor(ys[2])) - 1};
}

Rect Rotation::FromSource(const Rect& r) const {
    if (radians == 0.0) return r;
    return CornerBounds(r,
                        [this](double x, double y, double* u, double* v) { Forward(x, y, u, v); });
}

namespace {

// std::floor for the page's coordinates without the library call the build
// makes of it (no rounding instruction is assumed).
inline int FloorToInt(double v) {
    const int t = int(v);
    return v < double(t) ? t - 1 : t;
}

}  // namespace

namespace {

// A source coordinate stepped along an output row: `value` and the sums
// made by adding `step` to it, one double addition after another. Within a
// binade each addition moves the sum by a whole number of units in the last
// place, the same number every time unless the step falls midway between
// two; there the sum is kept in those units as an integer, so that many
// steps are taken at once and the steps until its floor changes are
// counted. The addition that leaves the binade, and any near zero, are made
// in doubles.
class Walk {
public:
    Walk(double value, double step) : value_(value), step_(step) { Enter(); }

    bool counted() const { return counted_; }
    int Floor() const { return counted_ ? int(units_ >> shift_) : FloorToInt(value_); }

    void Advance(int64_t n) {
        while (n > 0) {
            if (counted_) {
                const int64_t k = std::min(n, room_);
                units_ += k * per_step_;
                room_ -= k;
                n -= k;
                if (n == 0) break;
                value_ = double(units_) * ulp_;
            }
            value_ += step_;
            --n;
            Enter();
        }
    }

    // Counted only: how many values from this one on (this one too) share
    // its floor, and how many have floors one apart.
    int64_t SameFloor() const {
        const int64_t f = units_ >> shift_;
        if (per_step_ < 0) return std::min(room_, (units_ - (f << shift_)) / -per_step_) + 1;
        return std::min(room_, (((f + 1) << shift_) - 1 - units_) / per_step_) + 1;
    }
    int64_t NextFloors() const {
        const int64_t one = int64_t(1) << shift_;
        const int64_t r = units_ - ((units_ >> shift_) << shift_), lag = one - per_step_;
        if (lag == 0) return room_ + 1;
        if (lag > 0) return std::min(room_, r / lag) + 1;
        return std::min(room_, (one - 1 - r) / -lag) + 1;
    }

private:
    void Enter() {
        counted_ = false;
        if (!(value_ >= 1.0 && value_ < 0x1p52)) return;
        // The binade from the exponent bits, without a library call per
        // binade: value in [2^(e-1), 2^e), its unit 2^-shift.
        const int e = int((std::bit_cast<uint64_t>(value_) >> 52) & 0x7FF) - 1022;
        shift_ = 53 - e;
        ulp_ = std::bit_cast<double>(uint64_t(1023 - shift_) << 52);
        const double units = step_ / ulp_;  // exact: a power of two apart
        if (!(std::abs(units) >= 1.0 && std::abs(units) < 0x1p52)) return;
        int64_t whole = int64_t(units);
        if (units < double(whole)) --whole;
        const double fraction = units - double(whole);  // exact for |units| >= 1
        if (fraction == 0.5) return;
        per_step_ = fraction < 0.5 ? whole : whole + 1;
        units_ = int64_t(value_ / ulp_);
        counted_ = per_step_ != 0;
        if (!counted_) return;
        // Steps the sum can take before it might leave the binade.
        const int64_t lo = int64_t(1) << 52, hi = (int64_t(1) << 53) - 1;
        room_ = per_step_ > 0 ? (hi - units_) / per_step_
                              : std::max<int64_t>(0, (units_ - lo - 1) / -per_step_);
    }

    double value_, step_;
    bool counted_ = false;
    int shift_ = 0;
    double ulp_ = 0;
    int64_t units_ = 0, per_step_ = 0, room_ = 0;
};

// The 64 pixels of a row from column x on, the first in the top bit; none
// past the row's bytes.
uint64_t BitsAt(const uint8_t* row, int stride, int x) {
    const int i = x >> 3;
    uint64_t v = 0;
    if (i + 8 <= stride) {
        std::memcpy(&v, row + i, 8);
        v = __builtin_bswap64(v);
    } else {
        for (int k = i; k < stride; ++k) v |= uint64_t(row[k]) << (56 - 8 * (k - i));
    }
    return v << (x & 7);
}

// Sets the pixels of a row from column x on that are set in `bits` (first
// in the top bit), which holds none past the row.
void OrBitsAt(uint8_t* row, int stride, int x, uint64_t bits) {
    const int i = x >> 3;
    bits >>= x & 7;
    for (int k = i; k < std::min(stride, i + 8) && bits != 0; ++k, bits <<= 8)
        row[k] |= uint8_t(bits >> 56);
}

}  // namespace

Bitmap Rotate(const Bitmap& src, const Rotation& rot) {
    Bitmap out(src.width, src.height);
    const double c = std::cos(rot.radians), s = std::sin(rot.radians);
    for (int v = 0; v < out.height; ++v) {
        // Source of pixel centre (u + 0.5, v + 0.5), stepped along the row.
        Walk x(rot.cx + (0.5 - rot.cx) * c + (v + 0.5 - rot.cy) * s, c);
        Walk y(rot.cy - (0.5 - rot.cx) * s + (v + 0.5 - rot.cy) * c, -s);
        uint8_t* row = out.row(v);
        // Samples run along one source row, a column apart, for dozens of
        // pixels at a time; such a stretch is copied a word at a time.
        for (int u = 0; u < out.width;) {
            const int sy = y.Floor(), sx0 = x.Floor();
            int64_t len = 1;
            if (x.counted() && y.counted())
                len = std::min({int64_t(out.width - u), y.SameFloor(), x.NextFloors()});
            const int end = u + int(len);
            if (sy >= 0 && sy < src.height) {
                for (int k = std::max(u, u - sx0); k < end;) {
                    const int sx = sx0 + (k - u);
                    if (sx >= src.width) break;
                    const int n = std::min({56, end - k, src.width - sx});
                    const uint64_t bits =
                        BitsAt(src.row(sy), src.stride, sx) & (~uint64_t(0) << (64 - n));
                    if (bits) OrBitsAt(row, out.stride, k, bits);
                    k += n;
                }
            }
            x.Advance(len);
            y.Advance(len);
            u = end;
        }
    }
    return out;
}

}  // namespace pageseg
