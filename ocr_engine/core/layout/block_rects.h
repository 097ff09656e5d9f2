// Operations on sets of block rectangles: merging, grouping into bands,
// removal by size or overlap, moving by type, edge snapping and reading
// order. All work in place and keep the order of the rectangles they keep.
// Each returns 0, or kLayoutNoMemory when memory runs out.
#pragma once

#include <vector>

#include "layout_records.h"

namespace glyphcore {

// Merges rectangles that overlap, or that lie stacked in one column or side
// by side in one row within the tolerances a (x) and b (y), in passes until a
// pass merges nothing. With a = b = 0 only overlapping rectangles merge.
int MergeRects(BlockRectArray* set, int a, int b);

// Replaces the set by the bands of the groups of similar, close rectangles
// (size tolerance a; small-size mode caps groupable sides at 100 instead of
// 400 pixels at 300 dpi).
int GroupBlockRects(const LayoutContext* ctx, BlockRectArray* set, int a, bool smallSize);
// Appends the bands of one group (indices into `set`, in joining order) to
// out: rows when the group's box is wider than tall, otherwise columns.
int EmitGroupBands(BlockRectArray* out, const std::vector<int>& members, const BlockRectArray& set);

// Removes rectangles with width < b, height < b or width * height < a.
int DropSmallRects(BlockRectArray* set, int a, int b);
// Removes from t every rectangle that overlaps a rectangle of s.
int RemoveOverlappedRects(const BlockRectArray& s, BlockRectArray* t);
// Merges rectangles within reach a (x) and b (y) of each other unless the
// union overlaps a rectangle of r.
int MergeNearRectsAvoiding(BlockRectArray* set, int a, int b, const BlockRectArray& r);
// Moves type 2 rectangles to `horizontal`, all others to `vertical`, in
// order; the set is left empty.
int SplitByDirection(BlockRectArray* horizontal, BlockRectArray* set, BlockRectArray* vertical);
// Aligns facing edges of neighbours that overlap by at most 3 pixels.
int SnapNeighbourEdges(BlockRectArray* set);

enum ReadingMode { kReadHorizontal = 1, kReadVertical = 2 };
// Reorders for reading: horizontal text column by column from the left, top
// to bottom in a column; vertical text from the right. Leaves capacity equal
// to count.
int SortReadingOrder(const LayoutContext* ctx, int mode, BlockRectArray* set);

}  // namespace glyphcore
