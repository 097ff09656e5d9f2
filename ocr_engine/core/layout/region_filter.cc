// Region filtering and text direction.
//
// Method: a region's size decides plain cases (a strip well under three text
// heights across). Small regions are voted on at full resolution by the
// shapes and neighbours of their components; large ones by whether their
// inked rows come in runs of one text height. Undecided regions are voted on
// in square tiles of six text heights, and the majority of the regions gives
// the page's dominant direction.
#include "region_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bands.h"
#include "page_reduce.h"
#include "region_slice.h"
#include "rhythm.h"

namespace glyphcore {

namespace {

constexpr int kCoverWiden = 4;        // px a block is widened by to swallow a region
constexpr int kSliceScratch = 10;     // blocks of the scratch array for slicing
constexpr int kRowInkShare = 40;      // rectangle row inked when 40 x ink > width + 1
constexpr int kPolyRowInkShare = 20;  // outline row inked when 20 x ink > its span
constexpr int kRowInkMin = 5;
constexpr int kMinSpan = 8;  // px: narrower spans of an outline row are ignored
constexpr int kTileInTextSizes = 6;

struct Box {
    int x0, y0, x1, y1;
};

Box BoundingBox(const LayoutRegion& r) {
    Box b{r.corners[0].x, r.corners[0].y, r.corners[0].x, r.corners[0].y};
    for (const RegionCorner& c : r.corners) {
        b.x0 = std::min(b.x0, c.x);
        b.x1 = std::max(b.x1, c.x);
        b.y0 = std::min(b.y0, c.y);
        b.y1 = std::max(b.y1, c.y);
    }
    return b;
}

// Copies `cols` pixels starting at pixel x0 of every row of a packed image
// into a new packed image of (cols+7)/8 bytes per row, shifting them onto the
// byte grid; the padding bits stay 0.
std::vector<uint8_t> CopyTile(const uint8_t* src, int stride, int x0, int y0, int cols, int rows) {
    const int bpr = (cols + 7) / 8;
    std::vector<uint8_t> tile(static_cast<size_t>(bpr) * rows, 0);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y0 + y) * stride;
        uint8_t* d = tile.data() + static_cast<size_t>(y) * bpr;
        for (int x = 0; x < cols; ++x) {
            const int px = x0 + x;
            if ((s[px >> 3] & (0x80 >> (px & 7))) != 0)
                d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    return tile;
}

// Kind by the row rhythm of a large region on the reduced bitmap.
int RowRhythmKind(const LayoutContext* ctx, const LayoutBitmap& bitmap, const LayoutRegion& r,
                  const Box& b) {
    const int rows = b.y1 - b.y0 + 1;
    std::vector<int32_t> flags(static_cast<size_t>(rows), 0);
    const int w = b.x1 - b.x0;
    std::vector<int> xs;
    for (int k = 0; k < rows; ++k) {
        const int y = b.y0 + k;
        if (r.Count() == 4) {
            const int ink = CountRowInk(ctx, &bitmap, y, b.x0, b.x1);
            flags[static_cast<size_t>(k)] = kRowInkShare * ink > w + 1 && ink > kRowInkMin;
            continue;
        }
        xs.clear();
        const int n = r.Count();
        for (int i = 0; i < n; ++i) {
            const RegionCorner& p = r.corners[static_cast<size_t>(i)];
            const RegionCorner& q = r.corners[static_cast<size_t>((i + 1) % n)];
            if (p.x != q.x) continue;  // horizontal edge
            if (std::min(p.y, q.y) < y && y < std::max(p.y, q.y)) xs.push_back(p.x);
        }
        if (xs.size() % 2 != 0) continue;
        std::sort(xs.begin(), xs.end());
        int total = 0, ink = 0;
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            if (xs[i + 1] - xs[i] < kMinSpan) continue;
            total += xs[i + 1] - xs[i];
            ink += CountRowInk(ctx, &bitmap, y, xs[i], xs[i + 1]);
        }
        flags[static_cast<size_t>(k)] = kPolyRowInkShare * ink > total && ink > kRowInkMin;
    }
    const int rhythm = HasLineRhythm(flags.data(), rows, ctx->textSizeReduced);
    if (rhythm == kLayoutNoMemory) throw std::bad_alloc();
    if (rhythm != 1) return 0;
    // Characters set on a square grid leave white rows between them whichever
    // way the text runs, so vertical columns show a row rhythm as well as
    // horizontal lines. When the columns show the same rhythm the rows prove
    // nothing, and the tile vote decides.
    const int cols = b.x1 - b.x0 + 1;
    std::vector<int32_t> colFlags(static_cast<size_t>(cols), 0);
    const int h = b.y1 - b.y0;
    for (int k = 0; k < cols; ++k) {
        const int ink = CountColumnInk(ctx, &bitmap, b.x0 + k, b.y0, rows);
        colFlags[static_cast<size_t>(k)] = kRowInkShare * ink > h + 1 && ink > kRowInkMin;
    }
    const int across = HasLineRhythm(colFlags.data(), cols, ctx->textSizeReduced);
    if (across == kLayoutNoMemory) throw std::bad_alloc();
    return across == 1 ? 0 : 1;
}

}  // namespace

std::vector<uint8_t> CopyRegionPixels(LayoutContext* ctx, const LayoutRegion& region,
                                      int* bytesPerRow, int* rows) {
    const LayoutBitmap& page = ctx->page;
    const Box b = BoundingBox(region);
    // Outlines may reach past the page (border lines, widened frames): clip.
    const int px0 = std::max(4 * b.x0, 0), py0 = std::max(4 * b.y0, 0);
    const int px1 = std::min(4 * b.x1, page.width - 1), py1 = std::min(4 * b.y1, page.height - 1);
    if (px1 < px0 || py1 < py0) {
        *bytesPerRow = 0;
        *rows = 0;
        return {};
    }
    *bytesPerRow = px1 / 8 - px0 / 8 + 1;
    *rows = py1 - py0 + 1;
    std::vector<uint8_t> buffer(static_cast<size_t>(*bytesPerRow) * static_cast<size_t>(*rows), 0);
    if (region.Count() == 4) {
        CopyByteRect(px0, py0, px1, py1, page.bytesPerRow, page.bits, buffer.data());
        return buffer;
    }
    LayoutRegion copy = region;
    BlockRectArray pieces;
    if (InitRectArray(kSliceScratch, &pieces) != 0) throw std::bad_alloc();
    if (SliceHorizontalRegion(ctx, &copy, &pieces, 0) != 0) throw std::bad_alloc();
    for (int i = 0; i < pieces.count; ++i) {
        const BlockRect& r = pieces.items[i];
        const int x0 = std::max(4 * r.left, px0), x1 = std::min(4 * r.right, px1);
        const int y0 = std::max(4 * r.top, py0), y1 = std::min(4 * r.bottom, py1);
        if (x0 > x1 || y0 > y1) continue;
        const int b0 = x0 / 8, n = x1 / 8 - b0 + 1;
        for (int y = y0; y <= y1; ++y)
            std::memcpy(
                buffer.data() + static_cast<size_t>(y - py0) * *bytesPerRow + (b0 - px0 / 8),
                page.Row(y) + b0, static_cast<size_t>(n));
    }
    return buffer;
}

void DropCoveredRegions(const LayoutContext* ctx, RegionList* regions, const BlockRectArray& blocks,
                        std::vector<uint8_t>* flags) {
    flags->resize(regions->regions.size(), 0);
    for (size_t i = 0; i < regions->regions.size(); ++i) {
        LayoutRegion& g = regions->regions[i];
        if ((*flags)[i] != 0 || g.Count() < 4) continue;
        int bx0, by0, bx1, by1;
        if (g.Count() == 4) {
            bx0 = std::min(g.corners[0].x, g.corners[2].x);
            bx1 = std::max(g.corners[0].x, g.corners[2].x);
            by0 = std::min(g.corners[0].y, g.corners[2].y);
            by1 = std::max(g.corners[0].y, g.corners[2].y);
        } else {
            bx0 = ctx->reduced.right;
            by0 = ctx->reduced.bottom;
            bx1 = 0;
            by1 = 0;
            for (int k = 0; k < g.Count(); k += 2) {
                const RegionCorner& c = g.corners[static_cast<size_t>(k)];
                bx0 = std::min(bx0, c.x);
                by0 = std::min(by0, c.y);
                bx1 = std::max(bx1, c.x);
                by1 = std::max(by1, c.y);
            }
        }
        for (int k = 0; k < blocks.count; ++k) {
            const BlockRect& r = blocks.items[k];
            const bool fills = bx0 <= r.left && r.right <= bx1 && by0 <= r.top && r.bottom <= by1 &&
                               static_cast<long long>(by1 - by0) * (bx1 - bx0) <
                                   2LL * (r.right - r.left) * (r.bottom - r.top);
            const bool inside = r.left - kCoverWiden <= bx0 && bx1 <= r.right + kCoverWiden &&
                                r.top - kCoverWiden <= by0 && by1 <= r.bottom + kCoverWiden;
            if (fills || inside) {
                (*flags)[i] = 1;
                g.corners.clear();
                g.corners.shrink_to_fit();
                break;
            }
        }
    }
}

int ClassifyRegions(const LayoutBitmap& bitmap, RegionList* regions, LayoutContext* ctx) {
    const int u = ctx->textSizeReduced;
    try {
        for (int pass = 0; pass < 2; ++pass) {
            for (LayoutRegion& g : regions->regions) {
                if (g.Count() == 0 || (g.Count() == 4) != (pass == 0)) continue;
                Box b;
                if (g.Count() == 4) {
                    b = Box{std::min(g.corners[0].x, g.corners[1].x),
                            std::min(g.corners[1].y, g.corners[2].y),
                            std::max(g.corners[0].x, g.corners[1].x),
                            std::max(g.corners[1].y, g.corners[2].y)};
                } else {
                    b = BoundingBox(g);
                }
                const int w = b.x1 - b.x0, h = b.y1 - b.y0;
                if (w < 3 * u && h < 3 * u) {
                    g.kind = 0;
                } else if (w > 3 * u && h < 3 * u) {
                    g.kind = 1;
                } else if (w < 3 * u && h > 3 * u) {
                    g.kind = 2;
                } else if (w < 6 * u || h < 6 * u) {
                    int bpr = 0, rows = 0;
                    const std::vector<uint8_t> buffer = CopyRegionPixels(ctx, g, &bpr, &rows);
                    int hv = 0, vv = 0;
                    g.kind = VoteTextDirection(ctx, buffer.data(), 8 * bpr, rows, ctx->textSize,
                                               &hv, &vv);
                } else {
                    g.kind = RowRhythmKind(ctx, bitmap, g, b);
                }
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int ResolveRegionDirections(LayoutContext* ctx, RegionList* regions) {
    const int u = ctx->textSizeReduced;
    const int tile = std::max(1, kTileInTextSizes * ctx->textSize);
    try {
        for (LayoutRegion& g : regions->regions) {
            if (g.kind != 0 || g.Count() == 0) continue;
            const Box b = BoundingBox(g);
            const int w = b.x1 - b.x0, h = b.y1 - b.y0;
            if (w > 3 * u && h < 3 * u) {
                g.kind = 1;
                continue;
            }
            if (w < 3 * u && h > 3 * u) {
                g.kind = 2;
                continue;
            }
            int bpr = 0, rows = 0;
            const std::vector<uint8_t> buffer = CopyRegionPixels(ctx, g, &bpr, &rows);
            const int cols = 8 * bpr;
            long long hs = 0, vs = 0;
            for (int ty = 0; ty < rows; ty += tile) {
                for (int tx = 0; tx < cols; tx += tile) {
                    const int tw = std::min(tile, cols - tx), th = std::min(tile, rows - ty);
                    // Tiles need not start on a byte: each is shifted onto its own byte grid.
                    const std::vector<uint8_t> t = CopyTile(buffer.data(), bpr, tx, ty, tw, th);
                    int hv = 0, vv = 0;  // a tile that cannot be voted on adds nothing
                    VoteTextDirection(ctx, t.data(), tw, th, ctx->textSize, &hv, &vv);
                    hs += hv;
                    vs += vv;
                }
            }
            g.kind = hs < vs ? 2 : 1;
        }
        int horizontal = 0, vertical = 0;
        for (const LayoutRegion& g : regions->regions) {
            if (g.kind == 1) ++horizontal;
            if (g.kind == 2) ++vertical;
        }
        ctx->direction = horizontal < vertical ? 2 : 1;
        return 0;
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
}

int FilterAndClassifyRegions(LayoutContext* ctx, RegionList* regions, const BlockRectArray& tables,
                             const BlockRectArray& pictures) {
    try {
        std::vector<uint8_t> flags(regions->regions.size(), 0);
        DropCoveredRegions(ctx, regions, tables, &flags);
        DropCoveredRegions(ctx, regions, pictures, &flags);
        size_t kept = 0;
        for (size_t i = 0; i < regions->regions.size(); ++i) {
            if (flags[i] != 0) continue;
            if (kept != i) regions->regions[kept] = std::move(regions->regions[i]);
            ++kept;
        }
        regions->regions.resize(kept);
    } catch (const std::bad_alloc&) {
        return kLayoutNoMemory;
    }
    if (ClassifyRegions(ctx->reduced, regions, ctx) != 0) return kLayoutNoMemory;
    return ResolveRegionDirections(ctx, regions);
}

}  // namespace glyphcore
