// Text block checks.
//
// Method: a block is text when its ink profile, binarised, shows regular
// runs: of lines down a mid-sized block (on the reduced bitmap), of
// characters along a thin one (on the page). Blocks too small for text, or
// without such a rhythm, become pictures.
#include "block_checks.h"

#include <algorithm>
#include <new>
#include <vector>

#include "block_rects.h"
#include "page_reduce.h"
#include "rhythm.h"

namespace glyphcore {

namespace {

// Growth step for the target array in the general moves; the irregular-thin move uses the smaller
// step below.
constexpr int kMoveGrowStep = 10;
constexpr int kIrregularGrowStep = 5;
// Upper bound on the c0 that TestBlockProfile passes to ThresholdProfile.
constexpr int kCheckProfileCap = 5;
constexpr int kCentreHalfSpan = 100;  // reduced px each side of a wide block's centre
constexpr int kLineInkShare = 20;     // a row is inked when 20 x ink > the block's width
constexpr int kLineInkMin = 5;        // ... and it holds more than this

// Appends r, first growing the array by `step` slots when it is full; a failed grow is reported as
// kLayoutNoMemory.
int AppendCheckedBlock(BlockRectArray* a, const BlockRect& r, int step) {
    if (a->count >= a->Capacity()) {
        if (GrowRectArray(step, a) != 0) return kLayoutNoMemory;
    }
    a->items[a->count++] = r;
    return 0;
}

// Moves from S to T the rectangles `pick` chooses (it may retype them).
template <class Pick>
int MoveWhere(BlockRectArray* S, BlockRectArray* T, int step, Pick pick) {
    // Stable compaction: `kept` trails i, so the rectangles that stay close up in their order
    // while the moved ones are appended to T in theirs.
    int kept = 0;
    for (int i = 0; i < S->count; ++i) {
        // pick works on a copy, so a retype it makes reaches only the moved rectangle; a kept one
        // is copied back from S unchanged.
        BlockRect r = S->items[i];
        const int chosen = pick(&r);
        // This test comes before the zero test because kLayoutNoMemory is also nonzero and would
        // otherwise be read as a choice to move.
        if (chosen == kLayoutNoMemory) return kLayoutNoMemory;
        if (chosen == 0) {
            S->items[kept++] = S->items[i];
            continue;
        }
        if (AppendCheckedBlock(T, r, step) != 0) return kLayoutNoMemory;
    }
    S->count = kept;
    return 0;
}

}  // namespace

int CheckLargeBlocks(const LayoutContext* ctx, BlockRectArray* C, BlockRectArray* D) {
    const int u = ctx->textSizeReduced;
    // slack is the resolution in sixtieths of an inch, e.g. 5 at 300 dpi.
    const int slack = ctx->resolution / 60;
    const LayoutBitmap& red = ctx->reduced;
    try {
        // One flag buffer is reused for every block; assign may throw, and the catch below turns
        // that into kLayoutNoMemory.
        std::vector<int32_t> flags;
        return MoveWhere(D, C, kMoveGrowStep, [&](BlockRect* b) {
            const int w = b->right - b->left + 1, h = b->bottom - b->top + 1;
            // Returning 1 moves the block to C. With u = 10, a block under 40 on both sides, or
            // under 1600 reduced pixels in area (e.g. 200 x 7), is too small for text.
            if ((w < 4 * u && h < 4 * u) || static_cast<long long>(w) * h < 16LL * u * u) return 1;
            if (b->type == kBlockHorizontal) {
                // Blocks 6u or more high, or at most u plus slack high, stay text without a test;
                // e.g. u = 10 and slack 5 test only heights 16 to 59.
                if (h >= 6 * u || h <= u + slack) return 0;
                int x0 = b->left, x1 = b->right;
                // Blocks wider than 200 reduced pixels sample only the 201 columns around their
                // middle, e.g. left 0 and right 500 give columns 150 to 350.
                if (b->right - b->left > 2 * kCentreHalfSpan) {
                    const int c = (b->left + b->right) / 2;
                    x0 = c - kCentreHalfSpan;
                    x1 = c + kCentreHalfSpan;
                }
                flags.assign(static_cast<size_t>(h), 0);
                for (int y = 0; y < h; ++y) {
                    const int ink = CountRowInk(ctx, &red, b->top + y, x0, x1);
                    // A row is flagged when 20 times its ink exceeds the block width and it holds
                    // more than 5 pixels; e.g. w = 120 needs at least 7 inked pixels.
                    flags[static_cast<size_t>(y)] = kLineInkShare * ink > w && ink > kLineInkMin;
                }
                const int r = HasLineRhythm(flags.data(), h, u);
                // A line rhythm keeps the block as text (0), no rhythm moves it to C (1), and
                // kLayoutNoMemory is passed through.
                return r == kLayoutNoMemory ? r : (r == 1 ? 0 : 1);
            }
            // Blocks of any other type are tested the same way across their columns, with width in
            // place of height.
            if (w >= 6 * u || w <= u + slack) return 0;
            flags.assign(static_cast<size_t>(w), 0);
            for (int x = 0; x < w; ++x) {
                const int ink = CountColumnInk(ctx, &red, b->left + x, b->top, h);
                flags[static_cast<size_t>(x)] = kLineInkShare * ink > h && ink > kLineInkMin;
            }
            const int r = HasLineRhythm(flags.data(), w, u);
            return r == kLayoutNoMemory ? r : (r == 1 ? 0 : 1);
        });
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int MoveThinBlocks(const LayoutContext* ctx, BlockRectArray* S, BlockRectArray* D) {
    // e.g. 300 dpi and u = 10 give a limit of 4 + 10 + 1 = 15, so a band whose edge difference
    // across the dominant direction is under 15 moves.
    const int limit = ctx->resolution / 72 + ctx->textSizeReduced + 1;
    const bool horizontal = ctx->direction == 1;
    return MoveWhere(S, D, kMoveGrowStep, [&](BlockRect* r) {
        const int across = horizontal ? r->bottom - r->top : r->right - r->left;
        // Blocks made from regions (kMarkRegion) move whatever their thickness.
        if (!(across < limit || r->mark == kMarkRegion)) return 0;
        // Only the moved copy is retyped, and a block already typed across the dominant direction
        // keeps its type.
        if (horizontal && r->type != kBlockVertical) r->type = kBlockHorizontal;
        if (!horizontal && r->type != kBlockHorizontal) r->type = kBlockVertical;
        return 1;
    });
}

int TestBlockProfile(const LayoutContext* ctx, const LayoutBitmap& page, const BlockRect& block,
                     int direction) {
    try {
        // The block is given in reduced pixels; times 4 gives page pixels, from the first page
        // pixel of its first reduced pixel to the first page pixel of its last.
        const int x0 = 4 * block.left, y0 = 4 * block.top;
        const int cols = 4 * (block.right - block.left) + 1;
        const int rows = 4 * (block.bottom - block.top) + 1;
        std::vector<int32_t> counts;
        int c0;
        if (direction == 1) {
            counts.resize(static_cast<size_t>(cols));
            for (int k = 0; k < cols; ++k)
                counts[static_cast<size_t>(k)] = CountColumnInk(ctx, &page, x0 + k, y0, rows);
            // c0 is a tenth of the block's page height, capped at kCheckProfileCap; e.g. a height
            // of 10 reduced gives 40 page pixels and c0 = 4, while 20 gives 8, capped to 5.
            c0 = std::min(4 * (block.bottom - block.top) / 10, kCheckProfileCap);
        } else {
            counts.resize(static_cast<size_t>(rows));
            for (int k = 0; k < rows; ++k)
                counts[static_cast<size_t>(k)] = CountRowInk(ctx, &page, y0 + k, x0, x0 + cols - 1);
            c0 = std::min(4 * (block.right - block.left) / 10, kCheckProfileCap);
        }
        std::vector<uint8_t> flags;
        ThresholdProfile(counts.data(), static_cast<int>(counts.size()), c0, &flags);
        return TestRunRhythm(ctx, flags.data(), static_cast<int>(flags.size()));
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int MoveIrregularThinBlocks(const LayoutContext* ctx, BlockRectArray* D, BlockRectArray* C) {
    const int u = ctx->textSizeReduced;
    const bool horizontal = ctx->direction == 1;
    return MoveWhere(D, C, kIrregularGrowStep, [&](BlockRect* r) {
        const int across = horizontal ? r->bottom - r->top : r->right - r->left;
        // Blocks 2u or more across stay; thinner ones stay only when TestBlockProfile finds a
        // character rhythm along the dominant direction, and t = 0 moves them to C.
        if (across >= 2 * u) return 0;
        const int t = TestBlockProfile(ctx, ctx->page, *r, ctx->direction);
        return t == kLayoutNoMemory ? t : (t == 0 ? 1 : 0);
    });
}

int MergeSmallTextBlocks(const LayoutContext* ctx, BlockRectArray* D, const BlockRectArray& C) {
    const int u = ctx->textSizeReduced;
    BlockRectArray X, Y;
    if (InitRectArray(kMoveGrowStep, &X) != 0 || InitRectArray(kMoveGrowStep, &Y) != 0)
        return kLayoutNoMemory;
    // Small horizontal blocks go to X and small vertical ones to Y, so the two directions are
    // merged apart and never into one block.
    if (MoveWhere(D, &X, kMoveGrowStep,
                  [&](BlockRect* r) {
                      return r->type == kBlockHorizontal && r->bottom - r->top <= 5 * u ? 1 : 0;
                  }) != 0 ||
        MoveWhere(D, &Y, kMoveGrowStep, [&](BlockRect* r) {
            return r->type == kBlockVertical && r->right - r->left <= 5 * u ? 1 : 0;
        }) != 0)
        return kLayoutNoMemory;
    // With nothing small, D keeps its order and skips the overlap merge below.
    if (X.count == 0 && Y.count == 0) return 0;
    // The reach is 1.5u, e.g. 15 reduced pixels at u = 10; the merged blocks are appended after
    // D's other blocks, and then whatever now overlaps in D is merged.
    if (MergeNearRectsAvoiding(&X, 3 * u / 2, 3 * u / 2, C) != 0 ||
        MergeNearRectsAvoiding(&Y, 3 * u / 2, 3 * u / 2, C) != 0 || AppendRects(X, D) != 0 ||
        AppendRects(Y, D) != 0 || MergeRects(D, 0, 0) != 0)
        return kLayoutNoMemory;
    return 0;
}

int MoveNarrowBands(const LayoutContext* ctx, BlockRectArray* S, BlockRectArray* L, bool rows) {
    const int u = ctx->textSizeReduced;
    return MoveWhere(S, L, kMoveGrowStep, [&](BlockRect* r) {
        // across is the edge difference, one less than the inclusive size; at u = 10 a band with
        // edges 0 and 19 has across 19 and moves.
        const int across = rows ? r->bottom - r->top : r->right - r->left;
        if (across >= 2 * u) return 0;
        r->type = rows ? kBlockHorizontal : kBlockVertical;
        return 1;
    });
}

}  // namespace glyphcore
