// Slant of a word image and its upright shear.
//
// Method: the ink is sheared by a range of trial slants and the column
// profile of each shear weighed by the sum of its squared column counts. The
// stems of a word stand in few columns, tall, when the shear stands them
// upright, and that sum peaks there; an upright word peaks unsheared. A slant
// counts only when its peak clearly beats the upright profile's, so that the
// diagonals of upright letters (v, w, x, k) do not make a word lean.
#include "glyphcore_latin/glyphs/slant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace glyphcore {

namespace {

constexpr double kSlantStep = 0.05;  // columns per row between trial slants
constexpr int kSlantSteps = 10;      // trials above upright: up to 0.5 (about 27 degrees)
constexpr double kMinSlant = 0.12;   // a lean below this (about 7 degrees) is upright type
// The leaning profile's weight over the upright's, at least, in hundredths.
constexpr int kPeakGainPercent = 115;
constexpr int kMinRows = 8;    // fewer inked rows: too small to tell
constexpr int kMinInk = 40;    // fewer ink pixels: too little to tell
constexpr int kWordSpace = 6;  // blank columns that part two words inside a range
// Ink rows of a range per blank column of its word space, at least: large or
// enlarged type, its letters set as far apart as body type's words, parts
// its words by more.
constexpr int kRowsPerWordSpace = 7;
// Narrower than one and a half times its inked rows: a letter or two alone.
constexpr int kMinWidthNum = 3, kMinWidthDen = 2;

int TrialShift(int y, int height, double slant) {
    return static_cast<int>(std::lround((height - 1 - y) * slant));
}

bool SlantInk(const uint8_t* bits, int stride, int y, int x) {
    return (bits[static_cast<size_t>(y) * stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

// The rows from the first to the last that hold ink in columns first..last.
int InkRows(const uint8_t* bits, int stride, int height, int first, int last) {
    const int fb = first >> 3, lb = last >> 3;
    const auto headMask = static_cast<uint8_t>(0xFFu >> (first & 7));
    const auto tailMask = static_cast<uint8_t>(0xFFu << (7 - (last & 7)));
    auto inked = [&](int y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        if (fb == lb) return (row[fb] & headMask & tailMask) != 0;
        if ((row[fb] & headMask) != 0 || (row[lb] & tailMask) != 0) return true;
        for (int b = fb + 1; b < lb; ++b)
            if (row[b] != 0) return true;
        return false;
    };
    int top = 0, bottom = height - 1;
    while (top <= bottom && !inked(top)) ++top;
    while (bottom > top && !inked(bottom)) --bottom;
    return top <= bottom ? bottom - top + 1 : 0;
}

// The slant of columns first..last of a packed image; -1 when they hold too
// little ink, or are too narrow, to tell.
double MeasureSlant(const uint8_t* bits, int stride, int height, int first, int last) {
    // Horizontal ink runs, columns from first: the profile of a shear adds
    // each run as one step up and one down.
    struct Run {
        int16_t y, from, to;
    };
    std::vector<Run> runs;
    int top = -1, bottom = -1, ink = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        int from = -1;
        for (int b = first >> 3; b <= (last >> 3); ++b) {
            const unsigned v = row[b];
            if (v == 0 && from < 0) continue;
            if (v == 0xFF && from >= 0 && 8 * b + 7 <= last) continue;
            for (int x = std::max(8 * b, first); x < 8 * b + 8 && x <= last; ++x) {
                const bool on = (v & (0x80u >> (x & 7))) != 0;
                if (on && from < 0) from = x;
                if (!on && from >= 0) {
                    runs.push_back({static_cast<int16_t>(y), static_cast<int16_t>(from - first),
                                    static_cast<int16_t>(x - 1 - first)});
                    ink += x - from;
                    from = -1;
                }
            }
        }
        if (from >= 0) {
            runs.push_back({static_cast<int16_t>(y), static_cast<int16_t>(from - first),
                            static_cast<int16_t>(last - first)});
            ink += last - from + 1;
        }
        if (!runs.empty() && runs.back().y == y) {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    // A letter or two alone (an initial, a numeral) leans by its own diagonals
    // as much as by its face: too narrow to tell.
    const int rows = bottom - top + 1;
    if (ink < kMinInk || rows < kMinRows || kMinWidthDen * (last - first + 1) < kMinWidthNum * rows)
        return -1;
    const int span = static_cast<int>(std::ceil((bottom - top) * kSlantStep * kSlantSteps)) + 1;
    const size_t columns = static_cast<size_t>(last - first + 1 + span + 2);
    std::vector<int32_t> steps(columns);
    std::vector<int> shifts(static_cast<size_t>(bottom + 1));
    int64_t upright = 0, best = 0;
    int bestStep = 0;
    for (int k = 0; k <= kSlantSteps; ++k) {
        const double slant = k * kSlantStep;
        for (int y = top; y <= bottom; ++y)
            shifts[static_cast<size_t>(y)] = span - TrialShift(y, bottom + 1, slant);
        std::fill(steps.begin(), steps.end(), 0);
        for (const Run& r : runs) {
            const int s = shifts[static_cast<size_t>(r.y)];
            ++steps[static_cast<size_t>(r.from + s)];
            --steps[static_cast<size_t>(r.to + s + 1)];
        }
        int64_t sum = 0;
        int32_t c = 0;
        for (const int32_t d : steps) {
            c += d;
            sum += static_cast<int64_t>(c) * c;
        }
        if (k == 0) upright = sum;
        if (sum > best) {
            best = sum;
            bestStep = k;
        }
    }
    const double slant = bestStep * kSlantStep;
    constexpr int kPercent = 100;
    if (slant < kMinSlant || best * kPercent < upright * kPeakGainPercent) return 0;
    return slant;
}

}  // namespace

double WordSlant(const uint8_t* bits, int width, int height) {
    if (bits == nullptr || width <= 0 || height <= 0) return 0;
    return std::max(0.0, MeasureSlant(bits, (width + 7) / 8, height, 0, width - 1));
}

std::vector<SlantPiece> SlantPieces(const uint8_t* strip, int stripWidth, int stripHeight,
                                    int first, int last) {
    std::vector<SlantPiece> pieces;
    if (strip == nullptr || first < 0 || last >= stripWidth || first > last) return pieces;
    const int stride = (stripWidth + 7) / 8;
    // The rows ORed together: a set bit is an inked column.
    std::vector<uint8_t> any(static_cast<size_t>(stride), 0);
    for (int y = 0; y < stripHeight; ++y) {
        const uint8_t* row = strip + static_cast<size_t>(y) * stride;
        for (int b = first >> 3; b <= (last >> 3); ++b) any[static_cast<size_t>(b)] |= row[b];
    }
    const int wordSpace =
        std::max(kWordSpace, InkRows(strip, stride, stripHeight, first, last) / kRowsPerWordSpace);
    std::vector<uint8_t> inked(static_cast<size_t>(last - first + 1), 0);
    for (int x = first; x <= last; ++x)
        inked[static_cast<size_t>(x - first)] = SlantInk(any.data(), stride, 0, x) ? 1 : 0;
    // Runs of inked columns parted by at least a word space.
    struct Run {
        int first, last;
        double slant;
    };
    std::vector<Run> runs;
    int blank = wordSpace;
    for (int x = first; x <= last; ++x) {
        if (inked[static_cast<size_t>(x - first)] == 0) {
            ++blank;
            continue;
        }
        if (blank >= wordSpace || runs.empty())
            runs.push_back({x, x, 0});
        else
            runs.back().last = x;
        blank = 0;
    }
    if (runs.empty()) return pieces;
    bool leans = false;
    for (Run& r : runs) {
        r.slant = MeasureSlant(strip, stride, stripHeight, r.first, r.last);
        leans |= r.slant > 0;
    }
    if (!leans) {
        pieces.push_back({static_cast<int16_t>(first), static_cast<int16_t>(last), 0});
        return pieces;
    }
    // A run too small to tell goes with the run before it (the first with the
    // one after); runs of one kind join, and a leaning piece is measured whole.
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].slant < 0) {
            if (i > 0) {
                runs[i].slant = runs[i - 1].slant;
            } else {
                size_t j = i;
                while (j < runs.size() && runs[j].slant < 0) ++j;
                runs[i].slant = j < runs.size() ? runs[j].slant : 0;
            }
        }
    size_t i = 0;
    while (i < runs.size()) {
        size_t j = i;
        const bool lean = runs[i].slant > 0;
        while (j + 1 < runs.size() && (runs[j + 1].slant > 0) == lean) ++j;
        // Pieces take the blank columns around them, as the range did.
        const int from = i == 0 ? first : (runs[i - 1].last + runs[i].first) / 2 + 1;
        const int to = j + 1 == runs.size() ? last : (runs[j].last + runs[j + 1].first) / 2;
        double slant = 0;
        if (lean)
            slant = std::max(0.0,
                             MeasureSlant(strip, stride, stripHeight, runs[i].first, runs[j].last));
        pieces.push_back({static_cast<int16_t>(from), static_cast<int16_t>(to), slant});
        i = j + 1;
    }
    return pieces;
}

uint8_t* ShearWordImage(const uint8_t* bits, int width, int height, double slant, int* outWidth,
                        int* shift) {
    *outWidth = 0;
    *shift = 0;
    if (bits == nullptr || width <= 0 || height <= 0) return nullptr;
    const int most = TrialShift(0, height, slant);
    const int w = ((width + std::abs(most) + 7) / 8) * 8;
    const int stride = (width + 7) / 8, outStride = w / 8;
    auto* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(outStride) * height, 1));
    if (out == nullptr) return nullptr;
    const int base = most > 0 ? most : 0;
    for (int y = 0; y < height; ++y) {
        const int dx = base - TrialShift(y, height, slant);
        uint8_t* row = out + static_cast<size_t>(y) * outStride;
        for (int x = 0; x < width; ++x)
            if (SlantInk(bits, stride, y, x)) {
                const int nx = x + dx;
                row[nx >> 3] = static_cast<uint8_t>(row[nx >> 3] | (0x80 >> (nx & 7)));
            }
    }
    *outWidth = w;
    *shift = base;
    return out;
}

int UnshearOffset(int y, int height, double slant, int shift) {
    return TrialShift(y, height, slant) - shift;
}

}  // namespace glyphcore
