// Page layout analysis.
//
// Method: most stages work on the page reduced four times each way. The ink
// components of a thickened copy give the text size and are sorted into
// specks, rules, text, pictures and tables; the rules, the white gaps and the
// bands around tables and pictures bound regions that are traced and cut
// into text blocks. The blocks are checked against their ink (too small,
// no rhythm of lines or characters: picture), pictures are cut into bands
// that may be text, and the text of each direction is put in reading order,
// the dominant direction first, then tables by direction and pictures last.
#include "page_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bands.h"
#include "block_checks.h"
#include "block_rects.h"
#include "box_union.h"
#include "classify.h"
#include "frame_lines.h"
#include "ink_components.h"
#include "malloc_owned.h"
#include "page_reduce.h"
#include "region_filter.h"
#include "region_slice.h"
#include "rule_segmentation.h"

namespace glyphcore {

namespace {

constexpr int kSetCapacity = 20;
constexpr int kBandCapacity = 10;
constexpr int kDirectionCapacity = 5;
constexpr int kPictureReach = 30;    // page px within which pictures merge
constexpr int kMinResultSide = 30;   // page px a result block must exceed both ways
constexpr int kLinePictureSpan = 2;  // text heights a picture on a text line may span across it

bool Cancelled(const LayoutContext* ctx) { return ctx->cancel != nullptr && ctx->cancel() != 0; }

// Trims the pictures against the text blocks so that neither overlaps the other.
void TrimPicturesAgainstText(BlockRectArray* C, const BlockRectArray& D) {
    for (int i = 0; i < C->count; ++i) {
        BlockRect& c = C->items[i];
        for (int k = 0; k < D.count; ++k) {
            const BlockRect& d = D.items[k];
            if (std::max(c.right, d.right) - std::min(c.left, d.left) <
                (c.right - c.left) + (d.right - d.left)) {
                if (d.top < c.bottom && c.bottom < d.bottom) c.bottom = d.top;
                if (d.top < c.top && c.top < d.bottom) c.top = d.bottom;
            }
            if (std::max(c.bottom, d.bottom) - std::min(c.top, d.top) <
                (c.bottom - c.top) + (d.bottom - d.top)) {
                if (d.left < c.right && c.right < d.right) c.right = d.left;
                if (d.left < c.left && c.left < d.right) c.left = d.right;
            }
        }
    }
    for (int i = 0; i < C->count; ++i) {
        BlockRect& c = C->items[i];
        if (c.left > c.right) c.left = c.right;
        if (c.top > c.bottom) c.top = c.bottom;
    }
}

// One block or picture seen along its lines (x for horizontal text) and
// across them.
struct LineSpans {
    int along0, along1, across0, across1;
};

LineSpans SpansOf(const BlockRect& r, bool horizontal) {
    return horizontal ? LineSpans{r.left, r.right, r.top, r.bottom}
                      : LineSpans{r.top, r.bottom, r.left, r.right};
}

// Whether growing `from` to `to` makes it overlap `other`; overlaps it
// already had are not this growth's doing.
bool NewOverlap(const BlockRect& from, const BlockRect& to, const BlockRect& other) {
    return !RectsOverlap(from, other) && RectsOverlap(to, other);
}

}  // namespace

int TakeInLinePictures(const LayoutContext* ctx, BlockRectArray* D, BlockRectArray* C) {
    const int u = ctx->textSizeReduced;
    std::vector<uint8_t> taken;
    try {
        taken.assign(static_cast<size_t>(C->count), 0);
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
    for (int i = 0; i < C->count; ++i) {
        const BlockRect& c = C->items[i];
        for (int k = 0; k < D->count && taken[static_cast<size_t>(i)] == 0; ++k) {
            BlockRect& d = D->items[k];
            if (d.type != kBlockHorizontal && d.type != kBlockVertical) continue;
            const bool horizontal = d.type == kBlockHorizontal;
            const LineSpans p = SpansOf(c, horizontal), b = SpansOf(d, horizontal);
            if (p.across1 - p.across0 + 1 > kLinePictureSpan * u) continue;
            const int middle = (p.across0 + p.across1) / 2;
            if (middle < b.across0 || middle > b.across1) continue;
            if (p.along0 > b.along1 + u || p.along1 < b.along0 - u) continue;
            BlockRect grown = d;
            grown.left = std::min(d.left, c.left);
            grown.top = std::min(d.top, c.top);
            grown.right = std::max(d.right, c.right);
            grown.bottom = std::max(d.bottom, c.bottom);
            bool clash = false;
            for (int j = 0; j < D->count && !clash; ++j)
                clash = NewOverlap(d, grown, D->items[j]) && j != k;
            if (clash) continue;
            d = grown;
            taken[static_cast<size_t>(i)] = 1;
        }
    }
    int kept = 0;
    for (int i = 0; i < C->count; ++i)
        if (taken[static_cast<size_t>(i)] == 0) C->items[kept++] = C->items[i];
    C->count = kept;
    return 0;
}

int GrowBlocksAlongLines(const LayoutContext* ctx, const LayoutBitmap* reduced, BlockRectArray* D,
                         const BlockRectArray& A, const BlockRectArray& C) {
    const int u = ctx->textSizeReduced;
    for (int k = 0; k < D->count; ++k) {
        BlockRect& d = D->items[k];
        if (d.type != kBlockHorizontal && d.type != kBlockVertical) continue;
        const bool horizontal = d.type == kBlockHorizontal;
        auto blocked = [&](const BlockRect& grown) {
            for (const BlockRectArray* set : {static_cast<const BlockRectArray*>(D), &A, &C})
                for (int j = 0; j < set->count; ++j)
                    if ((set != D || j != k) && NewOverlap(d, grown, set->items[j])) return true;
            return false;
        };
        // Ink of line position x (a column for horizontal text) across the block.
        auto ink = [&](int x) {
            return horizontal ? CountColumnInk(ctx, reduced, x, d.top, d.bottom - d.top + 1)
                              : CountRowInk(ctx, reduced, x, d.left, d.right);
        };
        int32_t& start = horizontal ? d.left : d.top;
        int32_t& end = horizontal ? d.right : d.bottom;
        const int first = horizontal ? reduced->left : reduced->top;
        const int last = horizontal ? reduced->right : reduced->bottom;
        // The grown edge lies on the first white line past the ink taken in,
        // as the fitted edges do, when that line is free.
        auto canReach = [&](int step, int x) {
            if (x < first || x > last) return false;
            BlockRect grown = d;
            (step < 0 ? (horizontal ? grown.left : grown.top)
                      : (horizontal ? grown.right : grown.bottom)) = x;
            return !blocked(grown);
        };
        for (int step : {-1, 1}) {
            int32_t& edge = step < 0 ? start : end;
            int inked = edge;
            for (int x = edge + step; std::abs(x - inked) <= u && canReach(step, x); x += step)
                if (ink(x) > 0) inked = x;
            if (inked != edge) edge = canReach(step, inked + step) ? inked + step : inked;
        }
    }
    return 0;
}

namespace {

// Every edge is kept on the page: a region bounded by a frame band at the
// page's edge can start one reduced row above it.
void ToPagePixels(BlockRect* r, int width, int height) {
    r->left = std::max(r->left * 4, 0);
    r->top = std::max(r->top * 4, 0);
    r->right = std::min(r->right * 4 + 3, width - 1);
    r->bottom = std::min(r->bottom * 4 + 3, height - 1);
}

int Append(BlockRectArray* a, const BlockRect& r) {
    if (a->count >= a->Capacity()) {
        if (GrowRectArray(kBandCapacity, a) != 0) return kLayoutNoMemory;
    }
    a->items[a->count++] = r;
    return 0;
}

// The stages up to the reading order, leaving the ordered text and table
// blocks in D and the pictures in C (reduced pixels).
int RunStages(LayoutContext* ctx, BlockRectArray& A, BlockRectArray& B, BlockRectArray& C,
              BlockRectArray& D, RuleLineArray& HR, RuleLineArray& VR) {
    LayoutBitmap& red = ctx->reduced;
    const LayoutBitmap& page = ctx->page;
    // 1-3: reduction, components of a thickened copy, text size.
    if (ReducePage(ctx) != 0) return kLayoutNoMemory;
    if (red.bits == nullptr || red.size == 0) return kLayoutRefused;
    ComponentSet set;
    {
        set.width = page.width;
        set.height = page.height;
        set.bytesPerRow = page.bytesPerRow;
        std::vector<uint8_t> dilated;
        try {
            dilated.resize(static_cast<size_t>(page.bytesPerRow));
        } catch (const std::bad_alloc&) {
            return kLayoutNoMemory;
        }
        const int labelled = LabelComponents(set, [&](int y) {
            DilatedPageRow(page, y, dilated.data());
            return dilated.data();
        });
        if (labelled == 0) return kLayoutNoMemory;
    }
    int v = 0;
    EstimateTextSize(set, ctx, &v);
    ctx->textSize = 4 * v / 3 - 2;
    ctx->textSizeReduced = ctx->textSize / 4;
    const int tsr = ctx->textSizeReduced;
    // 4: clean the reduced bitmap, find its inked part.
    int code = RemoveIsolatedPixels(&red, ctx);
    if (code == 0) code = FindContentMargins(ctx, &red);
    if (code != 0) return code;
    // 5-7: classify the components.
    if (InitRectArray(kSetCapacity, &A) != 0 || InitRectArray(kSetCapacity, &B) != 0 ||
        InitRectArray(kSetCapacity, &C) != 0 || InitRectArray(kSetCapacity, &D) != 0 ||
        InitRuleArray(kSetCapacity, &HR) != 0 || InitRuleArray(kSetCapacity, &VR) != 0)
        return kLayoutNoMemory;
    if (ClassifyComponents(ctx, set, &B, &C, &A, &HR, &VR) != 0) return kLayoutNoMemory;
    FreeComponents(&set);
    if (RemoveOverlappedRects(A, &B) != 0) return kLayoutNoMemory;
    // 8-10: rules out, frames around tables and pictures, which are inked solid.
    const size_t redBytes = static_cast<size_t>(red.size);
    MallocOwned<uint8_t> keep(static_cast<uint8_t*>(std::malloc(redBytes)));
    uint8_t* const saved = keep.get();
    if (saved == nullptr) return kLayoutNoMemory;
    std::memcpy(saved, red.bits, redBytes);
    EraseRuleLines(&red, HR);
    EraseRuleLines(&red, VR);
    const int n = A.count + B.count;
    if (n > 0) {
        if (GrowRuleArray(2 * n, &HR) != 0 || GrowRuleArray(2 * n, &VR) != 0)
            return kLayoutNoMemory;
        if (FindBlockFrameLines(ctx, A, &HR, &VR, 2 * tsr) != 0 ||
            FindBlockFrameLines(ctx, B, &HR, &VR, 2 * tsr) != 0)
            return kLayoutNoMemory;
    }
    FillBlockRects(&red, A);
    FillBlockRects(&red, B);
    if (Cancelled(ctx)) return kLayoutNoMemory;
    // 12-14: regions bounded by rules and gaps, cut into text blocks.
    if (SegmentByRuleLines(ctx, &HR, &VR, tsr, A, B, &D, FilterAndClassifyRegions) != 0)
        return kLayoutNoMemory;
    if (Cancelled(ctx)) return kLayoutNoMemory;
    std::memcpy(red.bits, saved, redBytes);
    if (TrimBlockRects(&D, ctx, &red) != 0 || DropSmallRects(&D, 0, 2 * tsr / 3) != 0)
        return kLayoutNoMemory;
    // 15-18: pictures against text. A wide word with ascenders and descenders
    // passes the picture test, and at a line's end its frame lines cut it out
    // of the block; and the fitting and trimming of a block's edges shave off
    // a short word that ends one line past all the others. The blocks take
    // such pictures and such ink back, or the words are never read.
    TrimPicturesAgainstText(&C, D);
    if (CheckLargeBlocks(ctx, &C, &D) != 0 || RemoveOverlappedRects(A, &C) != 0 ||
        TakeInLinePictures(ctx, &D, &C) != 0 || RemoveOverlappedRects(D, &C) != 0 ||
        GrowBlocksAlongLines(ctx, &red, &D, A, C) != 0)
        return kLayoutNoMemory;
    if (MergeRects(&C, 0, 0) != 0 || GroupBlockRects(ctx, &C, ctx->resolution / 60, true) != 0 ||
        MergeRects(&C, 2 * tsr + 1, 2 * tsr + 1) != 0 || RemoveOverlappedRects(D, &C) != 0)
        return kLayoutNoMemory;
    // 19-24: text bands out of the pictures, thin and small blocks.
    BlockRectArray E, F;
    if (InitRectArray(kBandCapacity, &E) != 0 || InitRectArray(kBandCapacity, &F) != 0)
        return kLayoutNoMemory;
    if (SplitAndVerifyBands(&red, ctx, &C, &E, &F) != 0) return kLayoutNoMemory;
    if (MoveThinBlocks(ctx, &E, &D) != 0 || MoveThinBlocks(ctx, &F, &D) != 0 ||
        MoveThinBlocks(ctx, &C, &D) != 0)
        return kLayoutNoMemory;
    if (DropSmallRects(&E, 0, 2 * tsr / 3) != 0 || DropSmallRects(&F, 0, 2 * tsr / 3) != 0)
        return kLayoutNoMemory;
    if (RemoveOverlappedRects(D, &C) != 0 || RemoveOverlappedRects(E, &D) != 0 ||
        RemoveOverlappedRects(F, &D) != 0)
        return kLayoutNoMemory;
    if (MoveIrregularThinBlocks(ctx, &D, &C) != 0) return kLayoutNoMemory;
    if (DropSmallRects(&D, 0, tsr / 3) != 0 || MergeSmallTextBlocks(ctx, &D, C) != 0)
        return kLayoutNoMemory;
    // 25-30: by direction, in reading order.
    BlockRectArray G, H;
    if (InitRectArray(kDirectionCapacity, &G) != 0 || InitRectArray(kDirectionCapacity, &H) != 0)
        return kLayoutNoMemory;
    if (SplitByDirection(&G, &D, &H) != 0 || MergeRects(&C, 0, 0) != 0) return kLayoutNoMemory;
    if (MoveNarrowBands(ctx, &E, &G, true) != 0 || MoveNarrowBands(ctx, &F, &H, false) != 0)
        return kLayoutNoMemory;
    for (int i = 0; i < A.count; ++i) A.items[i].type = kBlockTable;
    if (AppendRects(A, ctx->direction == 1 ? &G : &H) != 0) return kLayoutNoMemory;
    for (int i = 0; i < E.count; ++i) {
        E.items[i].type = kBlockHorizontal;
        E.items[i].mark = kMarkTextBand;
    }
    for (int i = 0; i < F.count; ++i) {
        F.items[i].type = kBlockVertical;
        F.items[i].mark = kMarkTextBand;
    }
    if (AppendRects(E, &G) != 0 || AppendRects(F, &H) != 0) return kLayoutNoMemory;
    E.count = 0;
    F.count = 0;
    if (SortReadingOrder(ctx, kReadHorizontal, &G) != 0 ||
        SortReadingOrder(ctx, kReadVertical, &H) != 0)
        return kLayoutNoMemory;
    D.count = 0;
    const bool horizontalFirst = ctx->direction == 1;
    if (AppendRects(horizontalFirst ? G : H, &D) != 0 ||
        AppendRects(horizontalFirst ? H : G, &D) != 0)
        return kLayoutNoMemory;
    return 0;
}

}  // namespace

int SplitAndVerifyBands(LayoutBitmap* reduced, LayoutContext* ctx, BlockRectArray* C,
                        BlockRectArray* E, BlockRectArray* F) {
    if (SplitBlocksIntoBands(ctx, *C, E, F, *reduced) != 0) return kLayoutNoMemory;
    if (TrimBlockRects(F, ctx, reduced) != 0 || TrimBlockRects(E, ctx, reduced) != 0)
        return kLayoutNoMemory;
    C->count = 0;
    if (VerifyColumnBands(ctx, C, F, ctx->page) != 0 || VerifyRowBands(ctx, C, E, ctx->page) != 0)
        return kLayoutNoMemory;
    return 0;
}

int AnalyseLayout(LayoutContext* ctx, LayoutBlock** list) {
    *list = nullptr;
    BlockRectArray A, B, C, D;
    RuleLineArray HR, VR;
    const int code = RunStages(ctx, A, B, C, D, HR, VR);
    if (code != 0) return code;
    // 31: nothing at all.
    if (C.count == 0 && D.count == 0) return 0;
    // 32-34: page pixels; pictures merged where no text lies between.
    const int width = ctx->page.width, height = ctx->page.height;
    BlockRectArray R;
    if (InitRectArray(D.count + C.count + 1, &R) != 0) return kLayoutNoMemory;
    for (int i = 0; i < D.count; ++i) {
        BlockRect r = D.items[i];
        if (r.type != kBlockHorizontal && r.type != kBlockVertical && r.type != kBlockTable)
            r.type = kBlockNone;
        ToPagePixels(&r, width, height);
        R.items[R.count++] = r;
    }
    for (int i = 0; i < C.count; ++i) ToPagePixels(&C.items[i], width, height);
    if (MergeNearRectsAvoiding(&C, kPictureReach, kPictureReach, R) != 0) return kLayoutNoMemory;
    for (int i = 0; i < C.count; ++i) {
        BlockRect r = C.items[i];
        r.type = kBlockPicture;
        if (Append(&R, r) != 0) return kLayoutNoMemory;
    }
    int kept = 0;
    for (int i = 0; i < R.count; ++i) {
        const BlockRect& r = R.items[i];
        if (r.right - r.left > kMinResultSide && r.bottom - r.top > kMinResultSide)
            R.items[kept++] = r;
    }
    R.count = kept;
    if (SnapNeighbourEdges(&R) != 0) return kLayoutNoMemory;
    SnapBlockEdgesToRules(ctx, &R);
    // 35: the list; the first of two overlapping blocks wins.
    LayoutBlock* head = nullptr;
    LayoutBlock** tail = &head;
    for (int i = 0; i < R.count; ++i) {
        const BlockRect& r = R.items[i];
        bool overlaps = false;
        for (const LayoutBlock* b = head; b != nullptr && !overlaps; b = b->next)
            overlaps = RectsOverlap(r, *b);
        if (overlaps) continue;
        LayoutBlock* node = new (std::nothrow) LayoutBlock;
        if (node == nullptr) break;  // the blocks so far are the result
        node->type = r.type;
        CopyBox(node, r);
        *tail = node;
        tail = &node->next;
    }
    *list = head;
    return 0;
}

int PrepareLayoutBitmap(int height, const PixelRect& rect, LayoutContext* ctx, uint8_t* bits,
                        int width) {
    if (width > kLayoutMaxSide || height > kLayoutMaxSide) return kLayoutRefused;
    if (width <= 0 || height <= 0 || rect.left > rect.right || rect.top > rect.bottom)
        return kLayoutRefused;
    LayoutBitmap& p = ctx->page;
    p.width = width;
    p.height = height;
    p.bytesPerRow = (width + 7) / 8;
    CopyBox(&p, rect);
    p.bits = bits;
    p.size = p.bytesPerRow * height;
    ctx->resolution = kLayoutResolution;
    const int bpr = p.bytesPerRow;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = p.Row(y);
        if (y < rect.top || y > rect.bottom) {
            std::memset(row, 0, static_cast<size_t>(bpr));
            continue;
        }
        const int l = std::max(rect.left, 0), r = std::min(rect.right, width - 1);
        if (l > r) {
            std::memset(row, 0, static_cast<size_t>(bpr));
            continue;
        }
        const int b0 = l >> 3, b1 = r >> 3;
        if (b0 > 0) std::memset(row, 0, static_cast<size_t>(b0));
        if (b1 + 1 < bpr) std::memset(row + b1 + 1, 0, static_cast<size_t>(bpr - b1 - 1));
        const uint8_t lead = static_cast<uint8_t>(0xFFu >> (l & 7));
        const uint8_t trail = static_cast<uint8_t>(0xFF00u >> ((r & 7) + 1));
        if (b0 == b1) {
            row[b0] &= static_cast<uint8_t>(lead & trail);
        } else {
            row[b0] &= lead;
            row[b1] &= trail;
        }
    }
    return 0;
}

int LayoutPage(int width, uint8_t* bits, int height, LayoutBlock** list, const PixelRect& rect,
               LayoutCancel cancel) {
    *list = nullptr;
    if (height < kLayoutMinRows) {
        LayoutBlock* node = new (std::nothrow) LayoutBlock;
        if (node == nullptr) return kLayoutNoMemory;
        node->type = kBlockHorizontal;
        node->right = width - 1;
        node->bottom = height - 1;
        *list = node;
        return 0;
    }
    LayoutContext* ctx = new (std::nothrow) LayoutContext;
    if (ctx == nullptr) return kLayoutNoMemory;
    ctx->direction = 1;
    ctx->cancel = cancel;
    BuildBitTables(ctx);
    int code = PrepareLayoutBitmap(height, rect, ctx, bits, width);
    if (code == 0) code = AnalyseLayout(ctx, list);
    delete ctx;  // frees the reduced bits
    return code;
}

LayoutBlock* FindLayoutBlocks(int width, int height, uint8_t* bits, LayoutCancel cancel) {
    if (bits == nullptr || width <= 0 || height <= 0) return nullptr;
    LayoutBlock* list = nullptr;
    int code;
    try {
        code =
            LayoutPage(width, bits, height, &list, PixelRect{0, 0, width - 1, height - 1}, cancel);
    } catch (const std::bad_alloc&) {
        code = kLayoutNoMemory;
    }
    if (code != 0) {
        FreeLayoutBlocks(list);
        return nullptr;
    }
    return list;
}

}  // namespace glyphcore
