// Band splitting and the direction vote.
//
// Bands: a picture candidate is cut at its white rows (wide rectangles) or
// columns (tall ones); each band's ink profile along its length, on the full
// page, is binarised and tested for the rhythm of characters.
//
// Vote: the region is labelled as 8-connected components (each pixel widened
// to a byte so the labeller bridges no gap), the components near text size
// are merged when they almost touch, and each votes by its shape, or when
// square by where its nearest square-ish neighbour lies: side by side reads
// horizontal, stacked reads vertical.
#include "bands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "block_rects.h"
#include "ink_components.h"
#include "page_reduce.h"
#include "rhythm.h"

namespace glyphcore {

namespace {

constexpr int kBandGrowStep = 10;
constexpr int kVoteGrowStep = 100;
constexpr int kProfileCap = 5;      // starting cap of the band profile threshold
constexpr int kVoteWideWork = 80;   // work pixels (10 region pixels) that make a component count
constexpr int kVoteTall = 9;        // rows that make a component count
constexpr int kVoteMergeReach = 3;  // px within which near components merge
constexpr int kVoteElongation = 3;  // a component 3 times wider than high votes by its shape
constexpr int kVoteSquareish = 6;   // neighbours more elongated than this are not compared
// The labeller keeps coordinates in 16 bits; a wider region votes in strips.
constexpr int kVoteStripPixels = 4088;

int Append(BlockRectArray* a, const BlockRect& r, int step) {
    if (a->count >= a->Capacity()) {
        if (GrowRectArray(step, a) != 0) return kLayoutNoMemory;
    }
    a->items[a->count++] = r;
    return 0;
}

BlockRect Band(int l, int t, int r, int b) {
    BlockRect x;
    x.left = l;
    x.top = t;
    x.right = r;
    x.bottom = b;
    return x;
}

// Verifies the bands of `bands` by the profile `countsOf` builds, moving
// those without rhythm to C.
template <class Profile>
int VerifyBands(const LayoutContext* ctx, BlockRectArray* C, BlockRectArray* bands,
                Profile countsOf) {
    try {
        std::vector<int32_t> counts;
        std::vector<uint8_t> flags;
        int kept = 0;
        for (int i = 0; i < bands->count; ++i) {
            const BlockRect r = bands->items[i];
            int across = 0;
            countsOf(r, &counts, &across);
            ThresholdProfile(counts.data(), static_cast<int>(counts.size()),
                             std::min(4 * (r.bottom - r.top) / 10, kProfileCap), &flags);
            const int ok = HasTextRhythm(ctx, flags.data(), static_cast<int>(flags.size()), across);
            if (ok == kLayoutNoMemory) return kLayoutNoMemory;
            if (ok == 1) {
                bands->items[kept++] = r;
            } else if (Append(C, r, kBandGrowStep) != 0) {
                return kLayoutNoMemory;
            }
        }
        bands->count = kept;
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int VoteStrip(const uint8_t* region, int stride, int x0, int pixels, int rows, int a,
              int* horizontal, int* vertical) {
    // Work image: region pixel x of the strip becomes work byte x.
    const size_t bytes = CheckedBytes(static_cast<size_t>(pixels), static_cast<size_t>(rows));
    if (bytes == 0) return -1;
    uint8_t* work = static_cast<uint8_t*>(std::malloc(bytes));
    if (work == nullptr) return -1;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* src = region + static_cast<size_t>(y) * stride;
        uint8_t* dst = work + static_cast<size_t>(y) * pixels;
        for (int x = 0; x < pixels; ++x) {
            const int px = x0 + x;
            dst[x] = (src[px >> 3] & (0x80 >> (px & 7))) != 0 ? 0xFF : 0;
        }
    }
    ComponentSet set;
    set.bits = work;
    set.width = pixels * 8;
    set.height = rows;
    set.bytesPerRow = pixels;
    const int labelled = LabelComponents(set);
    std::free(work);
    if (labelled == 0) return -1;
    BlockRectArray rects;
    if (InitRectArray(kVoteGrowStep, &rects) != 0) return -1;
    for (int i = 0; i < set.count; ++i) {
        const InkComponent& c = set.items[static_cast<size_t>(i)];
        if (!(c.right - c.left >= kVoteWideWork || c.bottom - c.top > kVoteTall)) continue;
        if (Append(&rects, Band(c.left / 8, c.top, c.right / 8, c.bottom), kVoteGrowStep) != 0)
            return -1;
    }
    if (MergeRects(&rects, kVoteMergeReach, kVoteMergeReach) != 0) return -1;
    int kept = 0;
    for (int i = 0; i < rects.count; ++i) {
        const BlockRect& r = rects.items[i];
        if (r.bottom - r.top > a / 2 || r.right - r.left > a / 2) rects.items[kept++] = r;
    }
    rects.count = kept;
    for (int i = 0; i < rects.count; ++i) {
        const BlockRect& ri = rects.items[i];
        const int H = ri.bottom - ri.top, Wd = ri.right - ri.left;
        if (kVoteElongation * H < Wd) {
            ++*horizontal;
            continue;
        }
        if (kVoteElongation * Wd < H) {
            ++*vertical;
            continue;
        }
        int pending = 0;
        long long best = -1;
        const int cxi = (ri.left + ri.right) / 2, cyi = (ri.top + ri.bottom) / 2;
        for (int j = 0; j < rects.count; ++j) {
            if (j == i) continue;
            const BlockRect& rj = rects.items[j];
            const int Hj = rj.bottom - rj.top, Wj = rj.right - rj.left;
            if (!(kVoteSquareish * Hj >= Wj && kVoteSquareish * Wj >= Hj)) continue;
            const int cxj = (rj.left + rj.right) / 2, cyj = (rj.top + rj.bottom) / 2;
            const int dx = std::max(0, std::abs(cxi - cxj) - (Wd + Wj) / 2);
            const int dy = std::max(0, std::abs(cyi - cyj) - (H + Hj) / 2);
            const long long d = static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
            if (best >= 0 && d >= best) continue;
            best = d;
            if (dx < dy)
                pending = 2;
            else if (dy < dx)
                pending = 1;
        }
        if (pending == 1) ++*horizontal;
        if (pending == 2) ++*vertical;
    }
    return 0;
}

}  // namespace

int SplitProfileRuns(BlockRectArray* target, const LayoutContext* ctx,
                     const std::vector<uint8_t>& profile, const BlockRect& rect, bool byColumns) {
    const int u = ctx->textSizeReduced;
    const int n = static_cast<int>(profile.size());
    const int origin = byColumns ? rect.left : rect.top;
    int i = 0;
    while (i < n) {
        int j = i;
        while (j < n && profile[static_cast<size_t>(j)] == profile[static_cast<size_t>(i)]) ++j;
        if (profile[static_cast<size_t>(i)] != 0) {
            const int len = j - i;
            const int s = origin + i, e = origin + j - 1;
            if (byColumns && len > u / 2) {
                if (Append(target, Band(s, rect.top, e, rect.bottom), kBandGrowStep) != 0)
                    return kLayoutNoMemory;
            } else if (!byColumns && len > u) {
                if (Append(target, Band(rect.left, s, rect.right, e), kBandGrowStep) != 0)
                    return kLayoutNoMemory;
            }
        }
        i = j;
    }
    return 0;
}

int SplitBlocksIntoBands(const LayoutContext* ctx, const BlockRectArray& C, BlockRectArray* E,
                         BlockRectArray* F, const LayoutBitmap& reduced) {
    const int u = ctx->textSizeReduced;
    try {
        std::vector<uint8_t> profile;
        for (int i = 0; i < C.count; ++i) {
            const BlockRect& r = C.items[i];
            const int h = r.bottom - r.top + 1, w = r.right - r.left + 1;
            const bool wide = h < w;
            const int across = wide ? h : w;
            if (across < 3 * u / 2 || r.mark == kMarkRegion) {
                if (Append(wide ? E : F, r, kBandGrowStep) != 0) return kLayoutNoMemory;
                continue;
            }
            if (wide) {
                profile.assign(static_cast<size_t>(h), 0);
                for (int y = 0; y < h; ++y)
                    profile[static_cast<size_t>(y)] =
                        CountRowInk(ctx, &reduced, r.top + y, r.left, r.right) > 0 ? 1 : 0;
            } else {
                profile.assign(static_cast<size_t>(w), 0);
                for (int x = 0; x < w; ++x)
                    profile[static_cast<size_t>(x)] =
                        CountColumnInk(ctx, &reduced, r.left + x, r.top, h) > 0 ? 1 : 0;
            }
            if (SplitProfileRuns(wide ? E : F, ctx, profile, r, !wide) != 0) return kLayoutNoMemory;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int VerifyColumnBands(const LayoutContext* ctx, BlockRectArray* C, BlockRectArray* F,
                      const LayoutBitmap& page) {
    return VerifyBands(ctx, C, F, [&](const BlockRect& r, std::vector<int32_t>* counts, int* a) {
        const int n = 4 * (r.bottom - r.top) + 1;
        counts->resize(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            (*counts)[static_cast<size_t>(k)] =
                CountRowInk(ctx, &page, 4 * r.top + k, 4 * r.left, 4 * r.right);
        *a = 4 * (r.right - r.left) + 1;
    });
}

int VerifyRowBands(const LayoutContext* ctx, BlockRectArray* C, BlockRectArray* E,
                   const LayoutBitmap& page) {
    return VerifyBands(ctx, C, E, [&](const BlockRect& r, std::vector<int32_t>* counts, int* a) {
        const int n = 4 * (r.right - r.left) + 1;
        const int rows = 4 * (r.bottom - r.top) + 1;
        counts->resize(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            (*counts)[static_cast<size_t>(k)] =
                CountColumnInk(ctx, &page, 4 * r.left + k, 4 * r.top, rows);
        *a = rows;
    });
}

int VoteTextDirection(const LayoutContext* /*ctx*/, const uint8_t* region, int pixels, int rows,
                      int a, int* horizontal, int* vertical) {
    if (region == nullptr || pixels <= 0 || rows <= 0) return 0;
    // Rows beyond the labeller's 16-bit coordinates are not looked at.
    rows = std::min(rows, 32767);
    const int stride = (pixels + 7) / 8;
    int h = 0, v = 0;
    for (int x0 = 0; x0 < pixels; x0 += kVoteStripPixels) {
        const int w = std::min(kVoteStripPixels, pixels - x0);
        if (VoteStrip(region, stride, x0, w, rows, a, &h, &v) != 0) return 0;
    }
    *horizontal = h;
    *vertical = v;
    return h > v ? 1 : (v > h ? 2 : 0);
}

}  // namespace glyphcore
