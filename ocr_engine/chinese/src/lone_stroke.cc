// Rejoining the pieces of a one-stroke character (一) that a light scan broke
// further apart than the stroke-end passes reach.
//
// Method: a thinned lone horizontal stroke keeps a solid stretch (often its
// thick end) and, on the same rows, short pieces, pairs and single pixels
// with breaks of up to six blank columns. The stroke-end passes join a piece
// across four columns, and only to a run that holds a stroke on the piece's
// rows beyond the break; a whole 一 offers no such stroke on its far side, and
// its pieces are dropped as specks or stand as glyphs of their own. Here the
// stretch itself is the evidence: a run whose ink lies within a few rows and
// runs at least a quarter of the line long is a lone stroke, and the columns
// beyond its ends are walked outward: pieces whose ink lies within the
// stroke's rows join it, single pixels and pairs on those rows link pieces
// without extending the stroke, and the walk stops at ink off the rows, at a
// wider break, or where stroke and pieces would outgrow one character box
// (the line's ink height). The run beyond the last piece must stand clear of
// it: a piece close to a character may be that character's own stroke.
#include <algorithm>

#include "glyphcore_chinese/segmentation_ops.h"

namespace glyphcore {
namespace {

constexpr int kLoneStrokeRowsShare = 6;    // a lone stroke stands at most a sixth of the line
constexpr int kLoneStrokeLengthShare = 4;  // ... and runs at least a quarter of it long
constexpr int kLoneStrokeAspect = 2;       // ... at least twice as long as high
constexpr int kPieceMaxBreak = 6;          // blank columns between the pieces, at most
constexpr int kPieceMinInk = 3;            // ink of a piece; less only links pieces
constexpr int kClearColumns = 4;           // columns beyond the last piece that hold no piece
constexpr int kRowSlack = 1;               // a piece may lie a row beyond the stroke's rows
constexpr int kStrokePixelNeighbours =
    2;  // a stroke pixel has this many ink neighbours; noise fewer

bool Ink(const LineRecogState* s, int x, int y) {
    return x >= 0 && x < s->pixelStride && y >= 0 && y < s->stripHeight &&
           s->pixelMap[static_cast<size_t>(y) * s->pixelStride + x] != 0;
}

bool IsStrokePixel(const LineRecogState* s, int x, int y) {
    int neighbours = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && Ink(s, x + dx, y + dy);
    return neighbours >= kStrokePixelNeighbours;
}

// One column as the walk sees it: in-row ink, and whether any stroke pixel
// lies off the rows top..bottom.
struct ColumnLook {
    int ink = 0;
    bool offRows = false;
};

ColumnLook LookAt(const LineRecogState* s, int x, int top, int bottom) {
    ColumnLook c;
    for (int y = 0; y < s->stripHeight; ++y) {
        if (!Ink(s, x, y)) continue;
        if (y >= top - kRowSlack && y <= bottom + kRowSlack) {
            ++c.ink;
        } else if (IsStrokePixel(s, x, y)) {
            c.offRows = true;
        }
    }
    return c;
}

// The last column of the pieces that continue the stroke of rows top..bottom
// from column edge outward (step -1: to the left), or edge when none do.
int WalkPieces(const LineRecogState* s, int edge, int farEdge, int step, int top, int bottom,
               int width) {
    int reach = edge, x = edge + step, blank = 0, segmentInk = 0;
    for (; x >= 0 && x < width; x += step) {
        if ((x - farEdge) * step + 1 > s->inkHeight) break;
        const ColumnLook c = LookAt(s, x, top, bottom);
        if (c.offRows) break;
        if (c.ink == 0) {
            if (++blank > kPieceMaxBreak) break;
            segmentInk = 0;
            continue;
        }
        blank = 0;
        segmentInk += c.ink;
        if (segmentInk >= kPieceMinInk) reach = x;
    }
    if (reach == edge) return edge;
    // Clear of the next character: no piece or off-row ink just beyond.
    int ink = 0;
    for (int i = 1; i <= kClearColumns + 1; ++i) {
        const int c = reach + step * i;
        if (c < 0 || c >= width) break;
        const ColumnLook look = LookAt(s, c, top, bottom);
        if (look.offRows) return edge;
        ink = look.ink ? ink + look.ink : 0;
        if (ink >= kPieceMinInk) return edge;
    }
    return reach;
}

}  // namespace

bool JoinLoneStrokePieces(LineRecogState* s, int n, int width) {
    const ColumnRuns& r = s->columnRuns;
    const int hi = s->inkHeight;
    struct Join {
        int from, to, top, bottom;
    };
    Join joins[2 * kMaxColumnRuns];
    int count = 0;
    for (int k = 0; k < n && count + 2 <= 2 * kMaxColumnRuns; ++k) {
        const int x0 = r.runStart[k], x1 = r.runEnd[k];
        // Character runs stand far higher than a stroke.
        if (kLoneStrokeRowsShare * r.runHeight[k] > hi ||
            kLoneStrokeLengthShare * (x1 - x0 + 1) < hi)
            continue;
        int top = s->stripHeight, bottom = -1;
        for (int x = x0; x <= x1; ++x) {
            for (int y = 0; y < s->stripHeight; ++y) {
                if (Ink(s, x, y) && IsStrokePixel(s, x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (bottom < 0) continue;
        const int rows = bottom - top + 1, w = x1 - x0 + 1;
        if (kLoneStrokeRowsShare * rows > hi || kLoneStrokeLengthShare * w < hi ||
            w < kLoneStrokeAspect * rows)
            continue;
        const int left = WalkPieces(s, x0, x1, -1, top, bottom, width);
        const int right = WalkPieces(s, x1, x0, 1, top, bottom, width);
        if (left < x0) joins[count++] = {left, x0, top, bottom};
        if (right > x1) joins[count++] = {x1, right, top, bottom};
    }
    // The blank columns between the stroke and its pieces become the stroke's.
    for (int i = 0; i < count; ++i)
        BridgeBlankColumns(s, joins[i].from, joins[i].to, joins[i].top, joins[i].bottom);
    return count > 0;
}

}  // namespace glyphcore
