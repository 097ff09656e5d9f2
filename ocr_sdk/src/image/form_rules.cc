// Rules are found as long runs, row by row for horizontal ones and, with a
// running count per column, row by row for vertical ones too, so that the
// paper (most of a page) is passed a byte at a time. What to clear is
// decided on the page as it was and cleared at the end.
#include "image/form_rules.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

struct RulePage {
    const uint8_t* bits;
    int32_t width, height;
    size_t stride;

    bool Ink(int32_t x, int32_t y) const {
        return (bits[static_cast<size_t>(y) * stride + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

struct PackedMask {
    std::vector<uint8_t> bytes;
    size_t stride;
    PackedMask(int32_t width, int32_t height)
        : bytes(((static_cast<size_t>(width) + 7) / 8) * height, 0),
          stride((static_cast<size_t>(width) + 7) / 8) {}
    bool Get(int32_t x, int32_t y) const {
        return (bytes[static_cast<size_t>(y) * stride + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
    void Set(int32_t x, int32_t y) {
        bytes[static_cast<size_t>(y) * stride + (x >> 3)] |= static_cast<uint8_t>(0x80u >> (x & 7));
    }
};

// A run of `along` pixels at `at`, perpendicular stretch `from`..`to`.
struct RuleRun {
    int32_t at, from, to;
};

// Horizontal runs of at least `length` pixels, one row at a time.
std::vector<RuleRun> LongRows(const RulePage& p, int32_t length) {
    std::vector<RuleRun> out;
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t* row = p.bits + static_cast<size_t>(y) * p.stride;
        int32_t x = 0;
        while (x < p.width) {
            if ((x & 7) == 0 && row[x >> 3] == 0) {
                x += 8;
                continue;
            }
            if (!p.Ink(x, y)) {
                ++x;
                continue;
            }
            const int32_t s = x;
            while (x < p.width && p.Ink(x, y)) ++x;
            if (x - s >= length) out.push_back({y, s, x - 1});
        }
    }
    return out;
}

// Vertical runs of at least `length` pixels, counted down every column at
// once; a byte of paper under a byte of paper changes no count.
std::vector<RuleRun> LongColumns(const RulePage& p, int32_t length) {
    std::vector<RuleRun> out;
    std::vector<int32_t> count(static_cast<size_t>(p.width), 0);
    std::vector<uint8_t> counting(p.stride, 0);  // a column of the byte has a count
    for (int32_t y = 0; y <= p.height; ++y) {
        const uint8_t* row = y < p.height ? p.bits + static_cast<size_t>(y) * p.stride : nullptr;
        for (size_t b = 0; b < p.stride; ++b) {
            const uint8_t cur = row != nullptr ? row[b] : 0;
            if (cur == 0 && counting[b] == 0) continue;
            const int32_t x0 = static_cast<int32_t>(b * 8);
            const int32_t x1 = std::min(x0 + 8, p.width);
            bool any = false;
            for (int32_t x = x0; x < x1; ++x) {
                if ((cur >> (7 - (x & 7))) & 1) {
                    ++count[x];
                    any = true;
                    continue;
                }
                if (count[x] >= length) out.push_back({x, y - count[x], y - 1});
                count[x] = 0;
            }
            counting[b] = any ? 1 : 0;
        }
    }
    return out;
}

}  // namespace

void EraseFormRules(uint8_t* bits, int32_t width, int32_t height, int32_t glyph) {
    if (bits == nullptr || width <= 0 || height <= 0 || glyph <= 0) return;
    const RulePage page{bits, width, height, (static_cast<size_t>(width) + 7) / 8};
    const int32_t length = kFormRuleGlyphs * glyph;
    const int32_t thin = std::max(glyph / kFormRuleThinDivisor, 2);
    const int32_t edge = std::max(glyph / kFormRuleEdgeDivisor, 1);
    const std::vector<RuleRun> rows = LongRows(page, length);
    const std::vector<RuleRun> columns = LongColumns(page, length);
    if (rows.empty() && columns.empty()) return;
    PackedMask onRow(width, height), onColumn(width, height), clear(width, height);
    for (const RuleRun& r : rows)
        for (int32_t x = r.from; x <= r.to; ++x) onRow.Set(x, r.at);
    for (const RuleRun& r : columns)
        for (int32_t y = r.from; y <= r.to; ++y) onColumn.Set(r.at, y);
    // Across a horizontal rule, column by column from the rule's first row.
    for (const RuleRun& r : rows) {
        for (int32_t x = r.from; x <= r.to; ++x) {
            const int32_t s = r.at;
            if (s > 0 && onRow.Get(x, s - 1)) continue;  // not the first row here
            int32_t e = s + 1;
            while (e < height && onRow.Get(x, e)) ++e;
            if (e - s > thin) continue;
            int32_t from = s, to = e;
            for (int32_t k = 0; k < edge && from > 0 && page.Ink(x, from - 1); ++k) --from;
            for (int32_t k = 0; k < edge && to < height && page.Ink(x, to); ++k) ++to;
            if (from > 0 && page.Ink(x, from - 1) && to < height && page.Ink(x, to)) continue;
            for (int32_t y = from; y < to; ++y) clear.Set(x, y);
        }
    }
    // Across a vertical rule, row by row from its first column.
    for (const RuleRun& r : columns) {
        for (int32_t y = r.from; y <= r.to; ++y) {
            const int32_t s = r.at;
            if (s > 0 && onColumn.Get(s - 1, y)) continue;
            int32_t e = s + 1;
            while (e < width && onColumn.Get(e, y)) ++e;
            if (e - s > thin) continue;
            int32_t from = s, to = e;
            for (int32_t k = 0; k < edge && from > 0 && page.Ink(from - 1, y); ++k) --from;
            for (int32_t k = 0; k < edge && to < width && page.Ink(to, y); ++k) ++to;
            if (from > 0 && page.Ink(from - 1, y) && to < width && page.Ink(to, y)) continue;
            for (int32_t x = from; x < to; ++x) clear.Set(x, y);
        }
    }
    for (size_t i = 0; i < clear.bytes.size(); ++i)
        bits[i] &= static_cast<uint8_t>(~clear.bytes[i]);
}
