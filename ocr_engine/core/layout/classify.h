// Sorting the page's ink components into specks, ink rules, text, pictures
// and ruled tables, and the helpers of the table test.
#pragma once

#include <cstdint>

#include "ink_components.h"
#include "layout_records.h"

namespace glyphcore {

// Sorts every component of `set` (page pixels) by size, shape and density:
// pictures go to B (merged and grouped) and C (one box each), tables to A,
// ink rules to HR and VR, all in reduced pixels at the end. The reduced
// bitmap is replaced by one holding only the text-like components, tables
// and pictures. Returns 0 or kLayoutNoMemory.
int ClassifyComponents(LayoutContext* ctx, const ComponentSet& set, BlockRectArray* B,
                       BlockRectArray* C, BlockRectArray* A, RuleLineArray* HR, RuleLineArray* VR);

// Table test of a large sparse component (box in page pixels, n its pixel
// count): 1 table, 0 ruled but not a table (its long rules are added to HR
// and VR), 2 not a table, kLayoutNoMemory.
int TestTableCandidate(RuleLineArray* VR, LayoutContext* ctx, const PixelRect& box, int n,
                       RuleLineArray* HR);

// Copies a component's byte box (reduced rows top/4..bottom/4, bytes
// left/32..right/32) from the reduced bits into the text bitmap.
void CopyComponentBytes(const InkComponent& c, uint8_t* text, const uint8_t* reduced,
                        int bytesPerRow, int reducedHeight);

// 1 when at least two lines are wider than 2/3 of the view's working width.
int HasLongHorizontalRule(const LayoutBitmap& view, const RuleLineArray& lines);
// 1 when a line is taller than 2/3 of the view's working height.
int HasLongVerticalRule(const LayoutBitmap& view, const RuleLineArray& lines);
// Merges lines whose boxes touch once widened by a (x) and b (y), in passes.
void MergeNearRules(RuleLineArray* lines, int a, int b);
// Removes horizontal lines thicker than `limit` rows (or, with `vertical`,
// vertical lines wider than `limit` columns).
void DropThickRules(RuleLineArray* lines, int limit, bool vertical);

}  // namespace glyphcore
