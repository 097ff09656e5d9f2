// Slant detection and correction of a horizontal line's pixel map.
//
// Method: the column projection of the map is compared with those of five
// shears (12.5, 15 and 20 degrees each way about the middle row); a shear that
// opens clearly more blank columns, and no fewer ink-to-blank transitions, is
// applied to the map in place.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "glyphcore_chinese/segmentation_ops.h"

namespace glyphcore {
namespace {

constexpr int kShearCodes = 5;
constexpr int kMinSide = 8;
constexpr int kMaxStride = 8000;
constexpr int kMaxRows = 249;
constexpr int kThresholdDivisor = 24;
constexpr int kMinThresholdGain = 5;
constexpr int kTableSize = 256;

struct ShiftTables {
    std::array<uint8_t, kTableSize> t125, t15, t20;
};

const ShiftTables& Tables() {
    static const ShiftTables tables = [] {
        ShiftTables t{};
        const double kPi = 3.14159265358979323846;
        for (int i = 0; i < kTableSize; ++i) {
            t.t125[i] = static_cast<uint8_t>(std::lround(i * std::tan(12.5 * kPi / 180)));
            t.t15[i] = static_cast<uint8_t>(std::lround(i * std::tan(15.0 * kPi / 180)));
            t.t20[i] = static_cast<uint8_t>(std::lround(i * std::tan(20.0 * kPi / 180)));
        }
        return t;
    }();
    return tables;
}

const uint8_t* TableOf(int code) {
    const ShiftTables& t = Tables();
    switch (code) {
        case 1:
            return t.t125.data();
        case 2:
        case 4:
            return t.t15.data();
        case 3:
        case 5:
            return t.t20.data();
        default:
            return nullptr;
    }
}

void ShiftRowRight(uint8_t* row, int length, int n) {
    std::memmove(row + n, row, static_cast<size_t>(length - n));
    std::memset(row, 0, static_cast<size_t>(n));
}

}  // namespace

int SlantRowShift(int code, int rows, int y) {
    const uint8_t* table = TableOf(code);
    if (!table) return 0;
    const int g = (rows + 1) / 2;
    int shift = 0;
    if (y < g) {
        shift = -table[std::min(g - 1 - y, kTableSize - 1)];
    } else if (y > g) {
        shift = table[std::min(y - g, kTableSize - 1)];
    }
    // Codes 1 to 3 straighten text leaning right: the upper rows go left.
    return code <= 3 ? shift : -shift;
}

void ShiftRowLeft(uint8_t* row, int length, int n) {
    std::memmove(row, row + n, static_cast<size_t>(length - n));
    std::memset(row + length - n, 0, static_cast<size_t>(n));
}

void ShearPixelMap(uint8_t* pixelMap, int stride, int rows, int code) {
    if (code < 1 || code > kShearCodes) return;
    for (int y = 0; y < rows; ++y) {
        const int shift = SlantRowShift(code, rows, y);
        const int n = std::abs(shift);
        if (n == 0 || n > stride) continue;
        uint8_t* row = pixelMap + static_cast<size_t>(y) * stride;
        if (shift < 0) {
            ShiftRowLeft(row, stride, n);
        } else {
            ShiftRowRight(row, stride, n);
        }
    }
}

int DetectSlant(uint8_t* pixelMap, int stride, int rows) {
    if (stride < kMinSide || stride > kMaxStride || rows < kMinSide || rows > kMaxRows) return 0;
    // Six projections of one byte per column; counts wrap at 256 as the
    // detector was tuned with.
    std::vector<uint8_t> proj;
    try {
        proj.assign(static_cast<size_t>(kShearCodes + 1) * (stride + 8), 0);
    } catch (...) {
        return 0;
    }
    const size_t span = static_cast<size_t>(stride) + 8;
    // Each row adds its pixels to every projection at the row's shift; pixels
    // pushed over an edge pile up in the edge column. Byte counts wrap at 256.
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = pixelMap + static_cast<size_t>(y) * stride;
        for (int c = 0; c <= kShearCodes; ++c) {
            uint8_t* p = proj.data() + c * span;
            const int d = c == 0 ? 0 : std::clamp(SlantRowShift(c, rows, y), -stride, stride);
            if (d >= 0) {
                for (int x = 0; x < stride - d; ++x)
                    p[x + d] = static_cast<uint8_t>(p[x + d] + row[x]);
                uint8_t spill = 0;
                for (int x = stride - d; x < stride; ++x)
                    spill = static_cast<uint8_t>(spill + row[x]);
                p[stride - 1] = static_cast<uint8_t>(p[stride - 1] + spill);
            } else {
                for (int x = -d; x < stride; ++x)
                    p[x + d] = static_cast<uint8_t>(p[x + d] + row[x]);
                uint8_t spill = 0;
                for (int x = 0; x < -d; ++x) spill = static_cast<uint8_t>(spill + row[x]);
                p[0] = static_cast<uint8_t>(p[0] + spill);
            }
        }
    }
    int score[kShearCodes + 1], trans[kShearCodes + 1];
    for (int c = 0; c <= kShearCodes; ++c) {
        const uint8_t* p = proj.data() + c * span;
        int blank = 0, t = 0;
        for (int x = 0; x < stride; ++x) {
            if (p[x] != 0) continue;
            ++blank;
            if (x >= 1 && p[x - 1] != 0) ++t;
        }
        score[c] = blank + 2 * t;
        trans[c] = t;
    }
    const int s0 = score[0], x0 = trans[0];
    int best = s0 + std::max((stride - s0) / kThresholdDivisor, kMinThresholdGain);
    int code = 0;
    if (score[1] > best && score[2] > s0 && trans[1] >= x0) {
        code = 1;
        best = score[1];
    }
    for (int c = 2; c <= kShearCodes; ++c) {
        if (score[c] > best && trans[c] >= x0) {
            code = c;
            best = score[c];
        }
    }
    ShearPixelMap(pixelMap, stride, rows, code);
    return code;
}

}  // namespace glyphcore
