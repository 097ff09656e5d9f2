// Layout test helpers: a context over a canvas, a page with its reduced
// bitmap, rectangle builders.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../bitmap_fixture.h"
#include "ink_components.h"
#include "layout/layout_records.h"
#include "layout/page_reduce.h"

namespace glyphcore::fixture {

inline LayoutBitmap ViewOf(Canvas& c) {
    LayoutBitmap b;
    b.width = c.w;
    b.height = c.h;
    b.bytesPerRow = c.bpr;
    b.left = 0;
    b.top = 0;
    b.right = c.w - 1;
    b.bottom = c.h - 1;
    b.bits = c.bits.data();
    b.size = c.bpr * c.h;
    return b;
}

// A context whose page is the canvas; tables built.
struct LayoutFixture {
    LayoutContext ctx;
    explicit LayoutFixture(Canvas& page) {
        BuildBitTables(&ctx);
        ctx.page = ViewOf(page);
    }
    LayoutFixture() { BuildBitTables(&ctx); }
};

// A page whose context has T = 27 and, once Reduce() ran, its reduced
// bitmap over the whole page.
struct ReducedPage {
    Canvas page;
    LayoutFixture f;
    ReducedPage(int w, int h) : page(w, h), f(page) {}
    void Reduce() {
        f.ctx.textSize = 27;
        f.ctx.textSizeReduced = 6;
        ASSERT_EQ(ReducePage(&f.ctx), 0);
        LayoutBitmap& r = f.ctx.reduced;
        r.left = 0;
        r.top = 0;
        r.right = r.width - 1;
        r.bottom = r.height - 1;
    }
    bool Reduced(int x, int y) const {
        return (f.ctx.reduced.Row(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
    }
};

// The ink components of a 1-bit image (1 = ink), labelled into `set`, which
// keeps pointing at `bits`.
inline void LabelInk(ComponentSet* set, uint8_t* bits, int width, int height, int bytesPerRow) {
    set->bits = bits;
    set->width = width;
    set->height = height;
    set->bytesPerRow = bytesPerRow;
    EXPECT_EQ(LabelComponents(*set), 1);
}

// A rule `thick` pixels across, centred on `at`, running from `from` to `to`;
// a white gap line when gap is 1.
inline RuleLine Rule(bool horizontal, int at, int from, int to, int thick, int gap) {
    const int near = at - thick / 2, far = near + thick;
    RuleLine l;
    (horizontal ? l.left : l.top) = from;
    (horizontal ? l.right : l.bottom) = to;
    (horizontal ? l.top : l.left) = near;
    (horizontal ? l.bottom : l.right) = far;
    l.centre = (near + far) / 2;
    l.gap = gap;
    return l;
}
inline RuleLine HLine(int y, int x0, int x1, int thick = 0, int gap = 0) {
    return Rule(true, y, x0, x1, thick, gap);
}
inline RuleLine VLine(int x, int y0, int y1, int thick = 0, int gap = 0) {
    return Rule(false, x, y0, y1, thick, gap);
}

inline BlockRect Rect(int l, int t, int r, int b, int type = 0) {
    BlockRect x;
    x.left = l;
    x.top = t;
    x.right = r;
    x.bottom = b;
    x.type = type;
    return x;
}

inline void Fill(BlockRectArray* a, const std::vector<BlockRect>& rects) {
    InitRectArray(static_cast<int>(rects.size()) + 1, a);
    for (const BlockRect& r : rects) a->items[a->count++] = r;
}

struct Box4 {
    int l, t, r, b;
    bool operator==(const Box4&) const = default;
};
// The box of a rule, block or bitmap's inked part.
template <class T>
Box4 Bounds(const T& b) {
    return {b.left, b.top, b.right, b.bottom};
}
inline std::vector<Box4> Boxes(const BlockRectArray& a) {
    std::vector<Box4> v;
    for (int i = 0; i < a.count; ++i)
        v.push_back({a.items[i].left, a.items[i].top, a.items[i].right, a.items[i].bottom});
    return v;
}

}  // namespace glyphcore::fixture
