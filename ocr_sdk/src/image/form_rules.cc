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

// Rule pixels of a page, kept for the lines (rows, or columns read down as
// rows) that hold a rule: only those get bytes, which on a form are a few
// hundred of the page's thousands.
class RuleMask {
public:
    RuleMask(int32_t lines, int32_t length)
        : slot_(static_cast<size_t>(lines), -1), stride_((static_cast<size_t>(length) + 7) / 8) {}
    bool Get(int32_t line, int32_t at) const {
        const int32_t s = slot_[static_cast<size_t>(line)];
        return s >= 0 &&
               (bytes_[static_cast<size_t>(s) * stride_ + (at >> 3)] >> (7 - (at & 7))) & 1;
    }
    void Set(int32_t line, int32_t at) {
        int32_t& s = slot_[static_cast<size_t>(line)];
        if (s < 0) {
            s = static_cast<int32_t>(bytes_.size() / stride_);
            bytes_.resize(bytes_.size() + stride_, 0);
        }
        bytes_[static_cast<size_t>(s) * stride_ + (at >> 3)] |=
            static_cast<uint8_t>(0x80u >> (at & 7));
    }

private:
    std::vector<int32_t> slot_;  // -1: no rule on the line
    std::vector<uint8_t> bytes_;
    size_t stride_;
};

// A run of `along` pixels at `at`, perpendicular stretch `from`..`to`.
struct RuleRun {
    int32_t at, from, to;
};

// Pixels from..end-1 across a rule at `at`.
struct ClearRun {
    int32_t at, from, end;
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
    RuleMask onRow(height, width), onColumn(width, height);
    for (const RuleRun& r : rows)
        for (int32_t x = r.from; x <= r.to; ++x) onRow.Set(r.at, x);
    for (const RuleRun& r : columns)
        for (int32_t y = r.from; y <= r.to; ++y) onColumn.Set(r.at, y);
    // What goes: down a column across a horizontal rule, along a row across a
    // vertical one.
    std::vector<ClearRun> clearDown, clearAlong;
    // Across a horizontal rule, column by column from the rule's first row.
    for (const RuleRun& r : rows) {
        for (int32_t x = r.from; x <= r.to; ++x) {
            const int32_t s = r.at;
            if (s > 0 && onRow.Get(s - 1, x)) continue;  // not the first row here
            int32_t e = s + 1;
            while (e < height && onRow.Get(e, x)) ++e;
            if (e - s > thin) continue;
            int32_t from = s, to = e;
            for (int32_t k = 0; k < edge && from > 0 && page.Ink(x, from - 1); ++k) --from;
            for (int32_t k = 0; k < edge && to < height && page.Ink(x, to); ++k) ++to;
            if (from > 0 && page.Ink(x, from - 1) && to < height && page.Ink(x, to)) continue;
            clearDown.push_back({x, from, to});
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
            clearAlong.push_back({y, from, to});
        }
    }
    auto clear = [&](int32_t x, int32_t y) {
        bits[static_cast<size_t>(y) * page.stride + (x >> 3)] &=
            static_cast<uint8_t>(~(0x80u >> (x & 7)));
    };
    for (const ClearRun& r : clearDown)
        for (int32_t y = r.from; y < r.end; ++y) clear(r.at, y);
    for (const ClearRun& r : clearAlong)
        for (int32_t x = r.from; x < r.end; ++x) clear(x, r.at);
}
