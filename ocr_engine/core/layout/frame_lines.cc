// Frame lines and rule edges.
//
// Method: around every table and picture, walk outward from its edge over the
// rows (columns) of its span until a row with more than 5% ink is met; the
// white rows passed form the band that separates it from its neighbours, and
// the band becomes a separator line for the region stage. At the end, text
// block edges move onto the last row (column) of an ink rule that runs along
// them, searching at most six rows (columns) past the last rule row found.
#include "frame_lines.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "page_reduce.h"

namespace glyphcore {

namespace {

constexpr int kDenseShare = 20;  // a row is dense when 20 x ink > span: over 5% ink
constexpr int kSnapMisses = 6;   // rows without a rule that end the edge search
constexpr int kSnapSpanInTextSizes = 5;

struct FrameBand {
    int nearSide, farSide;  // the row (column) next to the block, and the far one
};

// Walks outward from the block edge `edge` (top: step -1, bottom: +1) and
// returns the band. count(i) gives the ink of row (column) i over the block's
// span; `span` is that span's length; `limit` the working rectangle's edge.
template <class Count>
FrameBand FindBand(int edge, int step, int limit, int span, std::vector<uint8_t>& flags,
                   Count count) {
    auto beyond = [&](int i) { return step < 0 ? i <= limit : i >= limit; };
    auto clampStart = [&](int i) { return step < 0 ? std::max(i, limit) : std::min(i, limit); };
    auto dense = [&](int c) { return kDenseShare * c > span; };
    // Scans outward from `from` flagging inked rows; returns the stopping row.
    auto scan = [&](int from) {
        int i = from;
        for (;; i += step) {
            if (step < 0 ? i < limit : i > limit) return i;
            const int c = count(i);
            if (c > 0) flags[static_cast<size_t>(i)] = 1;
            if (dense(c) || beyond(i)) return i;
        }
    };
    auto firstUnflaggedToward = [&](int stop, int nearSide) {
        for (int i = stop - step; step < 0 ? i <= nearSide : i >= nearSide; i -= step)
            if (i >= 0 && static_cast<size_t>(i) < flags.size() && !flags[static_cast<size_t>(i)])
                return i;
        return nearSide;
    };
    // The bottom and right walks start one short of the limit, as the top and
    // left ones start at it.
    const int s = step < 0 ? clampStart(edge - 1) : std::min(edge + 1, limit - 1);
    const int c = count(s);
    if (c > 0 && s >= 0 && static_cast<size_t>(s) < flags.size()) flags[static_cast<size_t>(s)] = 1;
    FrameBand band{};
    if (kDenseShare * c < span) {
        const int stop = scan(s + step);
        band.nearSide = s;
        band.farSide = firstUnflaggedToward(stop, s);
    } else {
        const int s2 = step < 0 ? std::max(s - 1, limit) : std::min(s + 1, limit);
        if (dense(count(s2))) return FrameBand{edge, edge};
        const int stop = scan(s2 + step);
        band.nearSide = s2;
        band.farSide = firstUnflaggedToward(stop, s2);
    }
    // A band whose near side lies beyond its far side collapses onto the far side.
    if (step < 0 ? band.nearSide < band.farSide : band.nearSide > band.farSide)
        band.nearSide = band.farSide;
    return band;
}

}  // namespace

void ClearBitmapRect(const PixelRect& rect, LayoutBitmap* bitmap) {
    if (rect.left > rect.right || rect.top > rect.bottom) return;
    if (rect.left < 0 || rect.top < 0) return;
    // right == width would address a pixel past the row (and, at the last
    // byte, the next row), so it is refused like bottom == height.
    if (rect.right >= bitmap->width || rect.bottom >= bitmap->height) return;
    const int b0 = rect.left >> 3, b1 = rect.right >> 3;
    const uint8_t lead = static_cast<uint8_t>(0xFFu >> (rect.left & 7));
    const uint8_t trail = static_cast<uint8_t>(0xFF00u >> ((rect.right & 7) + 1));
    for (int y = rect.top; y <= rect.bottom; ++y) {
        uint8_t* row = bitmap->Row(y);
        if (b0 == b1) {
            row[b0] &= static_cast<uint8_t>(~(lead & trail));
            continue;
        }
        row[b0] &= static_cast<uint8_t>(~lead);
        if (b1 - b0 > 1) std::memset(row + b0 + 1, 0, static_cast<size_t>(b1 - b0 - 1));
        row[b1] &= static_cast<uint8_t>(~trail);
    }
}

void EraseRuleLines(LayoutBitmap* reduced, const RuleLineArray& lines) {
    for (int i = 0; i < lines.count; ++i) {
        const RuleLine& l = lines.items[i];
        ClearBitmapRect(PixelRect{l.left, l.top, l.right, l.bottom}, reduced);
    }
}

void FillBlockRects(LayoutBitmap* reduced, const BlockRectArray& blocks) {
    for (int i = 0; i < blocks.count; ++i) {
        const BlockRect& r = blocks.items[i];
        const int l = std::max(r.left, 0), t = std::max(r.top, 0);
        const int rt = std::min(r.right, reduced->width - 1);
        const int b = std::min(r.bottom, reduced->height - 1);
        if (l > rt || t > b) continue;
        const int b0 = l >> 3, b1 = rt >> 3;
        const uint8_t lead = static_cast<uint8_t>(0xFFu >> (l & 7));
        const uint8_t trail = static_cast<uint8_t>(0xFF00u >> ((rt & 7) + 1));
        for (int y = t; y <= b; ++y) {
            uint8_t* row = reduced->Row(y);
            if (b0 == b1) {
                row[b0] |= static_cast<uint8_t>(lead & trail);
                continue;
            }
            row[b0] |= lead;
            if (b1 - b0 > 1) std::memset(row + b0 + 1, 0xFF, static_cast<size_t>(b1 - b0 - 1));
            row[b1] |= trail;
        }
    }
}

int FindBlockFrameLines(const LayoutContext* ctx, const BlockRectArray& blocks, RuleLineArray* HR,
                        RuleLineArray* VR, int reach) {
    const LayoutBitmap& red = ctx->reduced;
    std::vector<uint8_t> rowFlags, colFlags;
    try {
        rowFlags.resize(static_cast<size_t>(std::max(red.height, 1)));
        colFlags.resize(static_cast<size_t>(std::max(red.width, 1)));
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
    if (HR->Capacity() - HR->count < 2 * blocks.count ||
        VR->Capacity() - VR->count < 2 * blocks.count)
        return kLayoutNoMemory;
    const LayoutBitmap W = red;
    for (int i = 0; i < blocks.count; ++i) {
        const BlockRect& b = blocks.items[i];
        std::fill(rowFlags.begin(), rowFlags.end(), 0);
        std::fill(colFlags.begin(), colFlags.end(), 0);
        const int t = b.right - b.left + 1;
        auto rowInk = [&](int y) { return CountRowInk(ctx, &red, y, b.left, b.right); };
        const FrameBand top = FindBand(b.top, -1, W.top, t, rowFlags, rowInk);
        const FrameBand bottom = FindBand(b.bottom, +1, W.bottom, t, rowFlags, rowInk);
        const int rows = bottom.farSide - top.farSide + 1;
        auto colInk = [&](int x) { return CountColumnInk(ctx, &red, x, top.farSide, rows); };
        const FrameBand left = FindBand(b.left, -1, W.left, rows, colFlags, colInk);
        const FrameBand right = FindBand(b.right, +1, W.right, rows, colFlags, colInk);

        const int L = left.farSide - W.left > reach ? left.farSide : W.left;
        const int R = W.right - right.farSide > reach ? right.farSide : W.right;
        const int Tp = top.farSide - W.top > reach ? top.farSide : W.top;
        const int Bm = W.bottom - bottom.farSide > reach ? bottom.farSide : W.bottom;
        auto put = [](RuleLineArray* a, int l, int tp, int r, int bt, int centre) {
            a->items[a->count++] = RuleLine{l, tp, r, bt, centre, 0};
        };
        put(HR, L, top.farSide, R, top.nearSide, (top.farSide + top.nearSide) / 2);
        put(HR, L, bottom.nearSide, R, bottom.farSide, (bottom.nearSide + bottom.farSide) / 2);
        put(VR, left.farSide, Tp, left.nearSide, Bm, (left.farSide + left.nearSide) / 2);
        put(VR, right.nearSide, Tp, right.farSide, Bm, (right.nearSide + right.farSide) / 2);
    }
    return 0;
}

int LongestRowRun(const LayoutBitmap& bitmap, int row, int x0, int x1) {
    if (row < 0 || row >= bitmap.height) return 0;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, bitmap.width - 1);
    const uint8_t* r = bitmap.Row(row);
    int best = 0, run = 0;
    for (int x = x0; x <= x1;) {
        if ((x & 7) == 0 && x + 7 <= x1 && (r[x >> 3] == 0xFF || r[x >> 3] == 0)) {
            run = r[x >> 3] == 0xFF ? run + 8 : 0;
            best = std::max(best, run);
            x += 8;
            continue;
        }
        run = (r[x >> 3] & (0x80 >> (x & 7))) != 0 ? run + 1 : 0;
        best = std::max(best, run);
        ++x;
    }
    return best;
}

int LongestColumnRun(const LayoutBitmap& bitmap, int x, int y0, int y1) {
    if (x < 0 || x >= bitmap.width) return 0;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, bitmap.height - 1);
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    int best = 0, run = 0;
    for (int y = y0; y <= y1; ++y) {
        run = (bitmap.Row(y)[x >> 3] & mask) != 0 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

namespace {

// Walks from *edge towards `limit` (step +1 or -1) and leaves the edge on the
// last line that holds a rule; kSnapMisses lines in a row without one end
// the walk.
template <class HasRule>
void SnapEdge(int32_t* edge, int limit, int step, HasRule hasRule) {
    int misses = 0;
    for (int at = *edge; at * step < limit * step && misses < kSnapMisses; at += step) {
        if (hasRule(at)) {
            *edge = at;
            misses = 0;
        } else {
            ++misses;
        }
    }
}

}  // namespace

void SnapBlockEdgesToRules(LayoutContext* ctx, BlockRectArray* blocks) {
    const LayoutBitmap& page = ctx->page;
    const int minRun = 2 * ctx->textSize;
    const int span = kSnapSpanInTextSizes * ctx->textSize;
    for (int i = 0; i < blocks->count; ++i) {
        BlockRect& r = blocks->items[i];
        if ((r.type != kBlockHorizontal && r.type != kBlockVertical) || r.mark == kMarkTextBand)
            continue;
        if (r.right - r.left > span) {
            auto rowRule = [&](int y) { return LongestRowRun(page, y, r.left, r.right) >= minRun; };
            SnapEdge(&r.top, r.bottom, 1, rowRule);
            SnapEdge(&r.bottom, r.top, -1, rowRule);
        }
        if (r.bottom - r.top > span) {
            auto columnRule = [&](int x) {
                return LongestColumnRun(page, x, r.top, r.bottom) >= minRun;
            };
            SnapEdge(&r.left, r.right, 1, columnRule);
            SnapEdge(&r.right, r.left, -1, columnRule);
        }
    }
}

}  // namespace glyphcore
