// Runs the first layout stages and the rule-bounded segmentation over
// arbitrary small pages, with rule lines and a direction for every region
// taken from the input, then the block set operations over the result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../dilated_estimate.h"
#include "layout/block_rects.h"
#include "layout/page_reduce.h"
#include "layout/region_slice.h"
#include "layout/rule_segmentation.h"

namespace {

using namespace glyphcore;

// Reads the input front to back and yields 0 once it runs out, so inputs of any length, including
// empty ones, drive every step; Word joins two bytes into 0..65535.
struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    int Byte() { return pos < size ? data[pos++] : 0; }
    int Word() { return Byte() << 8 | Byte(); }
};

// The region callback takes no user pointer, so the reader reaches it through this global, set
// only around the SegmentByRuleLines call.
Reader* g_kinds = nullptr;

// Gives each region kind 1 or 2 from the input, then picks direction 1 when at least half the
// regions are kind 1: with 3 regions, 2 of them kind 1, 2*2 = 4 >= 3 gives 1.
int KindsFromInput(LayoutContext* ctx, RegionList* regions, const BlockRectArray&,
                   const BlockRectArray&) {
    int h = 0;
    for (LayoutRegion& r : regions->regions) {
        r.kind = 1 + g_kinds->Byte() % 2;
        h += r.kind == 1;
    }
    ctx->direction = 2 * h >= regions->Count() ? 1 : 2;
    return 0;
}

// Adds 0 to 7 lines, so they fit the 20-slot array; each runs between two input positions along
// its axis, sits at an input position across it, and is 0 to 3 pixels thick.
void AddLines(Reader& in, RuleLineArray* a, bool vertical, int w, int h) {
    const int n = in.Byte() % 8;
    if (InitRuleArray(20, a) != 0) return;
    for (int i = 0; i < n; ++i) {
        RuleLine l;
        const int along0 = in.Word() % (vertical ? h : w), along1 = in.Word() % (vertical ? h : w);
        const int at = in.Word() % (vertical ? w : h), thick = in.Byte() % 4;
        if (vertical) {
            l.top = std::min(along0, along1);
            l.bottom = std::max(along0, along1);
            l.left = at;
            l.right = at + thick;
            l.centre = (l.left + l.right) / 2;
        } else {
            l.left = std::min(along0, along1);
            l.right = std::max(along0, along1);
            l.top = at;
            l.bottom = at + thick;
            l.centre = (l.top + l.bottom) / 2;
        }
        a->items[a->count++] = l;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    // Pages are 9 to 608 pixels each way and the unit is 1 to 30.
    const int width = 9 + in.Word() % 600, height = 9 + in.Word() % 600;
    const int unit = 1 + in.Byte() % 30;
    const int bpr = (width + 7) / 8;
    // The page: a few filled rectangles and the input's bytes as texture.
    std::vector<uint8_t> bits(static_cast<size_t>(bpr) * height, 0);
    // Up to 11 boxes, clipped to the page; OR-ing the alternating row bits keeps every box inked
    // even when the pattern byte is 0.
    const int boxes = in.Byte() % 12;
    for (int b = 0; b < boxes; ++b) {
        const int x0 = in.Word() % width, y0 = in.Word() % height;
        const int x1 = std::min(width - 1, x0 + in.Word() % 200);
        const int y1 = std::min(height - 1, y0 + in.Word() % 200);
        const int pattern = in.Byte();
        for (int y = y0; y <= y1; ++y)
            for (int xb = x0 / 8; xb <= x1 / 8; ++xb)
                bits[static_cast<size_t>(y) * bpr + xb] |=
                    static_cast<uint8_t>(pattern | ((y & 1) ? 0x81 : 0x18));
    }
    // Leftover input bytes flip a few bits per byte as texture, stopping when the input ends.
    for (uint8_t& b : bits) {
        if (in.pos >= in.size) break;
        b ^= static_cast<uint8_t>(in.Byte() & 0x11);
    }
    // Clears the padding bits past the last column: width 9 gives bpr 2 and 0xFF00 >> 1, whose low
    // byte 0x80 keeps one column; width 16 keeps all 8.
    for (int y = 0; y < height; ++y)
        bits[static_cast<size_t>(y) * bpr + bpr - 1] &=
            static_cast<uint8_t>(0xFF00 >> (width - 8 * (bpr - 1)));

    LayoutContext ctx;
    BuildBitTables(&ctx);
    ctx.page.width = width;
    ctx.page.height = height;
    ctx.page.bytesPerRow = bpr;
    ctx.page.right = width - 1;
    ctx.page.bottom = height - 1;
    ctx.page.bits = bits.data();
    ctx.page.size = bpr * height;
    if (ReducePage(&ctx) != 0) return 0;
    int v = 0;
    if (fixture::EstimateOnDilatedCopy(ctx, &v) != 0) return 0;
    // For example v = 21 gives 4 * 21 / 3 - 2 = 26.
    ctx.textSize = 4 * v / 3 - 2;
    ctx.textSizeReduced = unit;  // any unit, not only the estimate's
    if (RemoveIsolatedPixels(&ctx.reduced, &ctx) != 0) return 0;
    if (FindContentMargins(&ctx, &ctx.reduced) != 0) return 0;

    RuleLineArray hr, vr;
    // Lines are placed in reduced-bitmap coordinates, since the segmentation works on ctx.reduced.
    AddLines(in, &hr, false, ctx.reduced.width, ctx.reduced.height);
    AddLines(in, &vr, true, ctx.reduced.width, ctx.reduced.height);
    BlockRectArray none, text;
    g_kinds = &in;
    SegmentByRuleLines(&ctx, &hr, &vr, unit, none, none, &text, KindsFromInput);
    g_kinds = nullptr;

    // The set operations run on a copy, so `text` stays whole as the set MergeNearRectsAvoiding
    // avoids and as the input SplitByDirection divides.
    TrimBlockRects(&text, &ctx, &ctx.reduced);
    BlockRectArray copyRects;
    AppendRects(text, &copyRects);
    DropSmallRects(&copyRects, 0, unit / 3);
    MergeRects(&copyRects, unit, unit);
    GroupBlockRects(&ctx, &copyRects, 5, true);
    MergeNearRectsAvoiding(&copyRects, 30, 30, text);
    SnapNeighbourEdges(&copyRects);
    SortReadingOrder(&ctx, kReadVertical, &copyRects);
    BlockRectArray h, vv;
    SplitByDirection(&h, &text, &vv);
    SortReadingOrder(&ctx, kReadHorizontal, &h);
    RemoveOverlappedRects(h, &vv);
    return 0;
}
