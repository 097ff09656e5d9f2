// First stages of the page layout and the ink measures all later layout
// stages use: the 4x reduction, the dilated copy for component labelling,
// the text-size estimate, speck cleaning, content margins, row and column ink
// counts.
#pragma once

#include <cstdint>

#include "ink_components.h"
#include "layout_records.h"

namespace glyphcore {

// Builds ctx->reduced from ctx->page: each reduced pixel is the OR of a 4x4
// block of page pixels. Returns 0 (nothing built for a page or reduction of
// size 0), or kLayoutNoMemory. The bits belong to the context.
int ReducePage(LayoutContext* ctx);

// Thickens `copy` (a private copy of ctx->page, same size) in place: closes
// white gaps of up to 3 pixels across byte borders by setting the two border
// pixels, and ORs the page rows above and below into every inner row.
void DilatePage(LayoutBitmap* copy, const LayoutContext* ctx);

// Row y of the dilated page DilatePage makes of a copy of `page`, written to
// `out` (page.bytesPerRow bytes).
void DilatedPageRow(const LayoutBitmap& page, int y, uint8_t* out);

// Writes the component height v around which most text heights lie (window
// of five heights); the caller derives textSize = 4v/3 - 2. Returns 0.
int EstimateTextSize(const ComponentSet& set, const LayoutContext* ctx, int* height);

// Clears every inner pixel that is not the middle of three ink pixels in a
// row, column or diagonal. Returns 0, kLayoutNoMemory, or kLayoutRefused for
// a bitmap under 3 x 3.
int RemoveIsolatedPixels(LayoutBitmap* reduced, const LayoutContext* ctx);

// Sets the working rectangle of `reduced` to its inked part, widened to the
// nearest empty row or column. Returns 0, kLayoutRefused (size 0 or crossing
// bounds) or kLayoutNoMemory.
int FindContentMargins(const LayoutContext* ctx, LayoutBitmap* reduced);

// Ink pixels of `row` between columns x0 and x1, both included (0 when
// x1 < x0; columns are clipped to the bitmap).
int CountRowInk(const LayoutContext* ctx, const LayoutBitmap* bitmap, int row, int x0, int x1);
// Ink pixels of column x in rows y0 .. y0 + rows - 1 (clipped to the bitmap).
int CountColumnInk(const LayoutContext* ctx, const LayoutBitmap* bitmap, int x, int y0, int rows);

// Binarises a profile of n ink counts in place: 1 where the count exceeds
// MiddleHalfThreshold(profile, n, cap) (rhythm.h), else 0.
void BinariseProfile(int* profile, int n, int cap);

}  // namespace glyphcore
