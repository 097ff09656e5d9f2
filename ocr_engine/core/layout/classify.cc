// Component classification of the page layout.
//
// Method: one pass over the ink components of the dilated page. Size and
// shape against the text size T decide specks, ink rules and text; large
// components are pictures when at least a twentieth of their box is ink,
// unless sparse ones pass the table test (long rules closing more than three
// cells that reach the component's border). Text-like components are copied
// to a fresh reduced bitmap as whole bytes, which is cheap and may carry a
// neighbour's pixels along.
#include "classify.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "block_rects.h"
#include "box_union.h"
#include "frame_lines.h"
#include "gap_lines.h"
#include "page_reduce.h"
#include "region_grid.h"

namespace glyphcore {

namespace {

constexpr int kSpeckSide = 6;      // px: a side this small or smaller is a speck
constexpr int kThinRatio = 20;     // length to thickness of a dropped stroke
constexpr int kThinInkPerRow = 7;  // px of ink per row below which a long stroke is sparse
constexpr int kLargeRatio =
    15;  // elongation (or size in text heights) that makes a component large
constexpr int kPictureInkShare = 20;  // a picture holds at least 1/20 of its box in ink
constexpr int kRuleGrowStep = 10;
constexpr int kRectGrowStep = 20;
constexpr int kTableLineCapacity = 100;
constexpr int kTableRunGap = 8;         // rows (columns) a rule's runs may skip
constexpr int kTableMaxLines = 100;     // more lines than this are hatching, not a table
constexpr int kTableMinCells = 3;       // a table closes more cells than this
constexpr int kTableEdgeMargin = 30;    // px: a sparse box this far inside the page is no table
constexpr int kTableJoinMaxLines = 10;  // a frame with more lines keeps its rules to itself
constexpr int kTableJoinLength = 5;     // text heights a rule needs to join the page's rules

int AppendRule(RuleLineArray* a, int l, int t, int r, int b, int centre) {
    if (a->count >= a->Capacity()) {
        if (GrowRuleArray(kRuleGrowStep, a) != 0) return kLayoutNoMemory;
    }
    a->items[a->count++] = RuleLine{l, t, r, b, centre, 0};
    return 0;
}

// Copies a frame's rules of one direction that are at least kTableJoinLength
// text heights long onto the page's rules, reduced, and widened by one
// reduced pixel across within [lo, hi]. A frame of many lines keeps them.
int JoinLongRules(const RuleLineArray& lines, const LineAxes& ax, int T, int lo, int hi,
                  RuleLineArray* out) {
    if (lines.count > kTableJoinMaxLines) return 0;
    for (int i = 0; i < lines.count; ++i) {
        const RuleLine& l = lines.items[i];
        if (l.*ax.a1 - l.*ax.a0 < kTableJoinLength * T) continue;
        RuleLine r;
        r.*ax.a0 = l.*ax.a0 / 4;
        r.*ax.a1 = l.*ax.a1 / 4;
        r.*ax.b0 = l.*ax.b0 / 4 <= lo ? lo : l.*ax.b0 / 4 - 1;
        r.*ax.b1 = l.*ax.b1 / 4 >= hi ? hi : l.*ax.b1 / 4 + 1;
        if (AppendRule(out, r.left, r.top, r.right, r.bottom, (r.*ax.b0 + r.*ax.b1) / 2) != 0)
            return kLayoutNoMemory;
    }
    return 0;
}

int AppendBox(BlockRectArray* a, const InkComponent& c) {
    if (a->count >= a->Capacity()) {
        if (GrowRectArray(kRectGrowStep, a) != 0) return kLayoutNoMemory;
    }
    BlockRect& x = a->items[a->count++];
    x = BlockRect{};
    CopyBox(&x, c);
    return 0;
}

void Quarter(BlockRectArray* a) {
    for (int i = 0; i < a->count; ++i) {
        BlockRect& r = a->items[i];
        r.left /= 4;
        r.top /= 4;
        r.right /= 4;
        r.bottom /= 4;
    }
}

}  // namespace

void CopyComponentBytes(const InkComponent& c, uint8_t* text, const uint8_t* reduced,
                        int bytesPerRow, int reducedHeight) {
    const int y0 = std::max(0, c.top / 4), y1 = std::min(reducedHeight - 1, c.bottom / 4);
    const int x0 = std::max(0, c.left / 32), x1 = std::min(bytesPerRow - 1, c.right / 32);
    if (x1 < x0) return;
    for (int y = y0; y <= y1; ++y) {
        const size_t at = static_cast<size_t>(y) * bytesPerRow + x0;
        std::memcpy(text + at, reduced + at, static_cast<size_t>(x1 - x0 + 1));
    }
}

int HasLongHorizontalRule(const LayoutBitmap& view, const RuleLineArray& lines) {
    const int limit = (view.right - view.left) * 2 / 3;
    int n = 0;
    for (int i = 0; i < lines.count; ++i)
        if (lines.items[i].right - lines.items[i].left > limit) ++n;
    return n >= 2 ? 1 : 0;
}

int HasLongVerticalRule(const LayoutBitmap& view, const RuleLineArray& lines) {
    const int limit = (view.bottom - view.top) * 2 / 3;
    for (int i = 0; i < lines.count; ++i)
        if (lines.items[i].bottom - lines.items[i].top > limit) return 1;
    return 0;
}

void MergeNearRules(RuleLineArray* lines, int a, int b) {
    bool removed = true;
    while (removed) {
        removed = false;
        for (int i = 0; i < lines->count; ++i) {
            RuleLine& li = lines->items[i];
            for (int j = i + 1; j < lines->count;) {
                const RuleLine& lj = lines->items[j];
                const bool meetX = lj.left <= li.right + a && lj.right >= li.left - a;
                const bool meetY = lj.top <= li.bottom + b && lj.bottom >= li.top - b;
                if (!(meetX && meetY)) {
                    ++j;
                    continue;
                }
                li.left = std::min(li.left, lj.left);
                li.top = std::min(li.top, lj.top);
                li.right = std::max(li.right, lj.right);
                li.bottom = std::max(li.bottom, lj.bottom);
                std::copy(lines->items.begin() + j + 1, lines->items.begin() + lines->count,
                          lines->items.begin() + j);
                --lines->count;
                removed = true;
            }
        }
    }
}

void DropThickRules(RuleLineArray* lines, int limit, bool vertical) {
    int kept = 0;
    for (int i = 0; i < lines->count; ++i) {
        const RuleLine& l = lines->items[i];
        const int thickness = vertical ? l.right - l.left : l.bottom - l.top;
        if (thickness > limit) continue;
        lines->items[kept++] = l;
    }
    lines->count = kept;
}

namespace {

// Long ink runs of the box's rows (columns) stacked into rule lines.
void FindBoxRules(LayoutContext* ctx, const LayoutBitmap& view, bool vertical, int minLength,
                  RuleLineArray* lines) {
    const int T = ctx->textSize;
    std::vector<PixelRun> runs;
    if (!vertical) {
        for (int y = view.top; y <= view.bottom; ++y) {
            FindRowRuns(ctx, &view, y, &runs, 1, minLength);
            if (MergeRowRuns(runs, lines, y, kTableRunGap, 2 * T) != 0) throw std::bad_alloc();
        }
        MergeAdjacentHorizontal(lines, kTableRunGap, 2 * T);
    } else {
        for (int x = view.left; x <= view.right; ++x) {
            FindColumnRuns(ctx, &view, &runs, x, 1, minLength);
            if (MergeColumnRuns(&runs, lines, x, kTableRunGap, T) != 0) throw std::bad_alloc();
        }
        MergeAdjacentVertical(lines, kTableRunGap, 2 * T);
    }
    if (lines->count > 0) {
        for (int i = 0; i < lines->count; ++i) lines->items[i].gap = 0;  // ink rules stay
        if (vertical)
            PruneContainedVertical(ctx, &view, lines, 2);
        else
            PruneContainedHorizontal(ctx, &view, lines, 2);
    }
    DropThickRules(lines, T, vertical);
    if (vertical)
        MergeNearRules(lines, 3, 2 * T);
    else
        MergeNearRules(lines, 2 * T, 3);
    DropThickRules(lines, T, vertical);
    for (int i = 0; i < lines->count; ++i) {
        RuleLine& l = lines->items[i];
        l.centre = vertical ? (l.left + l.right) / 2 : (l.top + l.bottom) / 2;
    }
    SortRulesByCentre(lines);
}

void CopyRules(const RuleLineArray& from, RuleLineArray* to) {
    if (InitRuleArray(from.count > 0 ? from.count : 1, to) != 0) throw std::bad_alloc();
    std::copy_n(from.items.begin(), std::max(from.count, 0), to->items.begin());
    to->count = from.count;
}

// 1 when the rules close more than three cells, one of them at the box's border.
int HasBorderCells(LayoutContext* ctx, const RuleLineArray& HL, const RuleLineArray& VL,
                   const PixelRect& box) {
    const int T = ctx->textSize, u = ctx->textSizeReduced;
    RuleLineArray h, v;
    CopyRules(HL, &h);
    CopyRules(VL, &v);
    if (PruneUnconnectedRules(&h, &v) != 0) throw std::bad_alloc();
    CrossingGrid grid;
    FillCrossingGrid(&grid, h, v);
    RegionList regions;
    if (TraceRegions(&grid, ctx, &regions) != 0) throw std::bad_alloc();
    BlockRectArray cells;
    if (InitRectArray(regions.Count() > 0 ? regions.Count() : 1, &cells) != 0)
        throw std::bad_alloc();
    for (const LayoutRegion& r : regions.regions) {
        if (r.Count() != 4) continue;
        BlockRect c;
        c.left = std::min(r.corners[0].x, r.corners[2].x);
        c.right = std::max(r.corners[0].x, r.corners[2].x);
        c.top = std::min(r.corners[0].y, r.corners[2].y);
        c.bottom = std::max(r.corners[0].y, r.corners[2].y);
        cells.items[cells.count++] = c;
    }
    if (DropSmallRects(&cells, 6 * T * T, T) != 0 || MergeRects(&cells, 0, 0) != 0)
        throw std::bad_alloc();
    if (cells.count <= kTableMinCells) return 0;
    for (int i = 0; i < cells.count; ++i) {
        const BlockRect& c = cells.items[i];
        if (c.left - box.left < u || box.right - c.right < u || c.top - box.top < u ||
            box.bottom - c.bottom < u)
            return 1;
    }
    return 0;
}

}  // namespace

int TestTableCandidate(RuleLineArray* VR, LayoutContext* ctx, const PixelRect& box, int n,
                       RuleLineArray* HR) {
    const int T = ctx->textSize;
    const LayoutBitmap& page = ctx->page;
    LayoutBitmap view = page;
    CopyBox(&view, box);
    const int minLength = std::max(2 * T, page.width / 1000);
    try {
        RuleLineArray HL, VL;
        if (InitRuleArray(kTableLineCapacity, &HL) != 0 ||
            InitRuleArray(kTableLineCapacity, &VL) != 0)
            return kLayoutNoMemory;
        FindBoxRules(ctx, view, false, minLength, &HL);
        FindBoxRules(ctx, view, true, minLength, &VL);
        if (HL.count >= 2 && VL.count >= 2 && HasLongHorizontalRule(view, HL) &&
            HasLongVerticalRule(view, VL)) {
            if (HL.count + VL.count > kTableMaxLines) return 2;
            if (HasBorderCells(ctx, HL, VL, box) == 1) return 1;
        }
        if (HL.count == 0 || VL.count == 0) return 2;
        long long k = 0;
        for (int y = box.top; y <= box.bottom; ++y)
            k += CountRowInk(ctx, &page, y, box.left, box.right);
        const long long area =
            static_cast<long long>(box.right - box.left + 1) * (box.bottom - box.top + 1);
        const int m = kTableEdgeMargin;
        if (10 * k < area && box.left > m && page.width - box.right > m && box.top > m &&
            page.height - box.bottom > m)
            return 2;
        if (6LL * n > area) return 2;
        // Ruled but no table: its long rules join the page's.
        const LayoutBitmap& red = ctx->reduced;
        if (JoinLongRules(HL, kHorizontalLine, T, red.top, red.bottom, HR) != 0 ||
            JoinLongRules(VL, kVerticalLine, T, red.left, red.right, VR) != 0)
            return kLayoutNoMemory;
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int ClassifyComponents(LayoutContext* ctx, const ComponentSet& set, BlockRectArray* B,
                       BlockRectArray* C, BlockRectArray* A, RuleLineArray* HR, RuleLineArray* VR) {
    LayoutBitmap& red = ctx->reduced;
    const int T = ctx->textSize;
    const int L = T + ctx->resolution / 15;
    const size_t size = static_cast<size_t>(red.size);
    uint8_t* text = static_cast<uint8_t*>(std::calloc(size != 0 ? size : 1, 1));
    if (text == nullptr) return kLayoutNoMemory;
    auto fail = [&]() {
        std::free(text);
        return kLayoutNoMemory;
    };
    for (int i = 0; i < set.count; ++i) {
        const InkComponent& c = set.items[static_cast<size_t>(i)];
        const int h = c.bottom - c.top + 1, w = c.right - c.left + 1;
        const long long n = c.pixelCount;
        const long long area = static_cast<long long>(w) * h;
        if (h <= kSpeckSide || w <= kSpeckSide) {
            ClearBitmapRect(PixelRect{c.left / 4, c.top / 4, c.right / 4, c.bottom / 4}, &red);
            continue;
        }
        if (h > 4 * T && w <= T / 2) {
            if (AppendRule(VR, c.left / 4, c.top / 4, c.right / 4, c.bottom / 4,
                           (c.left / 4 + c.right / 4) / 2) != 0)
                return fail();
            continue;
        }
        if (w > 4 * T && h < T / 2) {
            if (AppendRule(HR, c.left / 4, c.top / 4, c.right / 4, c.bottom / 4,
                           (c.top / 4 + c.bottom / 4) / 2) != 0)
                return fail();
            continue;
        }
        if ((h > kThinRatio * std::min(w, T) && w > T / 2 && n / h < kThinInkPerRow) ||
            (w > kThinRatio * std::min(h, T) && h > T / 2 && n / w < kThinInkPerRow) ||
            (w > kThinRatio * h && h < T / 4) || (h > kThinRatio * w && w < T / 4))
            continue;
        const bool nearSide = c.left < ctx->page.left + T || c.right > ctx->page.right - T;
        const bool large = (h > L && w > L) || w > kLargeRatio * h || h > kLargeRatio * w ||
                           h > kLargeRatio * T || w > kLargeRatio * T || (h > 3 * T && nearSide);
        if (!large) {
            CopyComponentBytes(c, text, red.bits, red.bytesPerRow, red.height);
            continue;
        }
        bool picture = true;
        if (3 * n < area && ((h > 6 * T && w > 3 * T) || (2 * T < h && h <= 6 * T && w > 6 * T))) {
            const int r = TestTableCandidate(VR, ctx, PixelRect{c.left, c.top, c.right, c.bottom},
                                             c.pixelCount, HR);
            if (r == kLayoutNoMemory) return fail();
            if (r == 1) {
                if (AppendBox(A, c) != 0) return fail();
                CopyComponentBytes(c, text, red.bits, red.bytesPerRow, red.height);
                picture = false;
            } else if (r == 0) {
                picture = false;
            }
        }
        if (!picture) continue;
        if (kPictureInkShare * n < area) continue;
        if (AppendBox(B, c) != 0 || AppendBox(C, c) != 0) return fail();
        CopyComponentBytes(c, text, red.bits, red.bytesPerRow, red.height);
    }
    if (MergeRects(B, 0, 0) != 0 || GroupBlockRects(ctx, B, ctx->resolution / 15, false) != 0 ||
        MergeRects(B, 2 * T, 2 * T) != 0)
        return fail();
    Quarter(B);
    Quarter(C);
    Quarter(A);
    if (size != 0) std::memcpy(red.bits, text, size);
    std::free(text);
    return 0;
}

}  // namespace glyphcore
