// The slope of askew text is the one along which its thick ink's row profile
// is sharpest (the largest sum of squares of the profile).
#include "shear.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "bit_tables.h"

namespace glyphcore {

int ShearShift(int slope, int dx) {
    const int v = slope * dx;
    return (v >= 0 ? v + kShearScale / 2 : v - kShearScale / 2) / kShearScale;
}

int BestShearSlope(const uint8_t* image, int width, int top, int bottom, int left, int right,
                   const ShearSearch& search) {
    if (image == nullptr || bottom - top < 2 || right < left || search.step <= 0 ||
        search.samples <= 0)
        return 0;
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    const int xc = (left + right) / 2;
    // The thick ink of a row's bytes in [left, right] (edge bytes whole),
    // eight bytes at a time: most of a page is paper.
    const int b0 = left / 8, b1 = right / 8;
    auto thickWord = [&](const uint8_t* row, int b) {
        uint64_t r, a, d;
        std::memcpy(&r, row + b, 8);
        std::memcpy(&a, row + b - stride, 8);
        std::memcpy(&d, row + b + stride, 8);
        return r & a & d;
    };
    auto thickByte = [&](const uint8_t* row, int b) {
        return static_cast<unsigned>(row[b] & row[b - static_cast<ptrdiff_t>(stride)] &
                                     row[b + stride]);
    };
    // Calls f(byte index, thick byte) for every byte of the row with thick
    // ink, but hands eight bytes at once to whole(thick ink) first, and they
    // are done with when it says so.
    auto forThickBytes = [&](const uint8_t* row, auto&& whole, auto&& f) {
        int b = b0;
        for (; b + 8 <= b1 + 1; b += 8) {
            const uint64_t t = thickWord(row, b);
            if (t == 0 || whole(t)) continue;
            uint8_t bytes[8];
            std::memcpy(bytes, &t, 8);
            for (int k = 0; k < 8; ++k)
                if (bytes[k] != 0) f(b + k, unsigned{bytes[k]});
        }
        for (; b <= b1; ++b)
            if (const unsigned v = thickByte(row, b)) f(b, v);
    };
    // A page-sized region holds a million thick pixels; an even sample
    // measures the slope as well, at a small share of the cost.
    size_t count = 0;
    for (int y = top + 1; y < bottom; ++y)
        forThickBytes(
            image + static_cast<size_t>(y) * stride,
            [&](uint64_t t) {
                count += PopCount64(t);
                return true;
            },
            [&](int, unsigned v) { count += kPopCount[v]; });
    const size_t every = count / static_cast<size_t>(search.samples) + 1;
    std::vector<std::pair<int16_t, int16_t>> thick;  // (x - xc, y - top)
    thick.reserve(count / every + 1);
    size_t skip = 0;
    // Ink that holds no sample at all is passed over whole.
    auto skipped = [&](size_t n) {
        if (skip < n) return false;
        skip -= n;
        return true;
    };
    // The thick pixels of up to eight bytes from byte b, pixel 8 b + i at
    // bit 63 - i, in the order of the page.
    auto sample = [&](int y, int b, uint64_t bits) {
        while (bits != 0) {
            const int i = std::countl_zero(bits);
            bits &= ~(uint64_t{1} << (63 - i));
            if (skip > 0) {
                --skip;
                continue;
            }
            skip = every - 1;
            const int x = 8 * b + i;
            if (x >= left && x <= right)
                thick.emplace_back(static_cast<int16_t>(x - xc), static_cast<int16_t>(y - top));
        }
    };
    for (int y = top + 1; y < bottom; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * stride;
        int b = b0;
        for (; b + 8 <= b1 + 1; b += 8) {
            const uint64_t t = thickWord(row, b);
            if (t == 0 || skipped(PopCount64(t))) continue;
            // The first byte in the top bits, as a big-endian load has it.
            if constexpr (std::endian::native == std::endian::little) {
                sample(y, b, __builtin_bswap64(t));
            } else {
                sample(y, b, t);
            }
        }
        for (; b <= b1; ++b)
            if (const unsigned v = thickByte(row, b); v != 0 && !skipped(kPopCount[v]))
                sample(y, b, uint64_t{v} << 56);
    }
    if (thick.empty()) return 0;
    const int margin = ShearShift(search.maxSlope, std::max(xc - left, right - xc)) + 1;
    // Neighbouring samples mostly fall on one row, so each of four in turn
    // counts into its own copy of the profile: a count then never waits on
    // the one just stored. hist[4 * row + k] is copy k's count.
    constexpr size_t kCopies = 4;
    const size_t rows = static_cast<size_t>(bottom - top + 1 + 2 * margin);
    std::vector<int> hist(kCopies * rows);
    // Row offsets of every column for the slope tried, looked up per pixel.
    std::vector<int> rowOf(static_cast<size_t>(right - left + 1));
    auto energy = [&](int slope) {
        for (int x = left; x <= right; ++x)
            rowOf[static_cast<size_t>(x - left)] = margin - ShearShift(slope, x - xc);
        std::fill(hist.begin(), hist.end(), 0);
        // Locals, not captures: the counts stored could otherwise alias them.
        int* const h = hist.data();
        const int* const column = rowOf.data() + (xc - left);
        auto bin = [column](const std::pair<int16_t, int16_t>& p) {
            return kCopies * static_cast<size_t>(p.second + column[p.first]);
        };
        const size_t n = thick.size();
        size_t i = 0;
        for (; i + kCopies <= n; i += kCopies) {
            ++h[bin(thick[i])];
            ++h[bin(thick[i + 1]) + 1];
            ++h[bin(thick[i + 2]) + 2];
            ++h[bin(thick[i + 3]) + 3];
        }
        for (; i < n; ++i) ++h[bin(thick[i])];
        long long e = 0;
        for (size_t r = 0; r < hist.size(); r += kCopies) {
            const long long v = hist[r] + hist[r + 1] + hist[r + 2] + hist[r + 3];
            e += v * v;
        }
        return e;
    };
    const long long level = energy(0);
    long long best = level;
    int bestSlope = 0;
    auto tryOne = [&](int slope) {
        if (slope == 0 || std::abs(slope) > search.maxSlope) return;
        const long long e = energy(slope);
        if (e > best) best = e, bestSlope = slope;
    };
    // Every other slope first, then the two beside the best of them: the
    // profile's sharpness changes slowly with the slope.
    for (int slope = -search.maxSlope; slope <= search.maxSlope; slope += 2 * search.step)
        tryOne(slope);
    const int coarse = bestSlope;
    tryOne(coarse - search.step);
    tryOne(coarse + search.step);
    return 100 * best >= (100 + search.gainPercent) * level ? bestSlope : 0;
}

int ShearMargin(int slope, int left, int right) {
    const int xc = (left + right) / 2;
    return std::max(std::abs(ShearShift(slope, left - xc)),
                    std::abs(ShearShift(slope, right - xc)));
}

void ShearColumnsInto(const uint8_t* image, int width, int top, int bottom, int left, int right,
                      int slope, int margin, uint8_t* out) {
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    const size_t outStride = (static_cast<size_t>(right - left + 1) + 7) / 8;
    const int xc = (left + right) / 2;
    for (int x = left; x <= right; ++x) {
        const int dy = margin - ShearShift(slope, x - xc);
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
        const int cx = x - left;
        const uint8_t outMask = static_cast<uint8_t>(0x80u >> (cx & 7));
        for (int y = top; y <= bottom; ++y)
            if (image[static_cast<size_t>(y) * stride + (x >> 3)] & mask)
                out[static_cast<size_t>(y - top + dy) * outStride + (cx >> 3)] |= outMask;
    }
}

}  // namespace glyphcore
