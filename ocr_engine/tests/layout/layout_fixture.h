// Layout test helpers: a context over a canvas, rectangle builders.
#pragma once

#include <vector>

#include "../bitmap_fixture.h"
#include "layout/layout_records.h"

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
inline std::vector<Box4> Boxes(const BlockRectArray& a) {
    std::vector<Box4> v;
    for (int i = 0; i < a.count; ++i)
        v.push_back({a.items[i].left, a.items[i].top, a.items[i].right, a.items[i].bottom});
    return v;
}

}  // namespace glyphcore::fixture
