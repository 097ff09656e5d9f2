// Page layout analysis: a 1-bit page divided into typed blocks (horizontal
// text, vertical text, tables, pictures) in reading order.
#pragma once

#include <cstdint>

#include "layout_records.h"

namespace glyphcore {

// Pages up to this size in either direction are analysed.
constexpr int kLayoutMaxSide = 8000;
// Pages with fewer rows are one horizontal text block.
constexpr int kLayoutMinRows = 200;

// The page's blocks in page pixels, or null when nothing was found, the page
// was refused, memory ran out or `cancel` fired. The caller frees the list
// with FreeLayoutBlocks. The padding bits after the last column of each row
// of `bits` are cleared.
LayoutBlock* FindLayoutBlocks(int width, int height, uint8_t* bits, LayoutCancel cancel);

// The short-page shortcut, otherwise set-up, preparation and analysis.
// Returns 0, kLayoutNoMemory or kLayoutRefused; *list owns the result.
int LayoutPage(int width, uint8_t* bits, int height, LayoutBlock** list, const PixelRect& rect,
               LayoutCancel cancel);
// Fills ctx->page over the caller's buffer and clears every pixel outside
// `rect`. Returns 0 or kLayoutRefused (over kLayoutMaxSide).
int PrepareLayoutBitmap(int height, const PixelRect& rect, LayoutContext* ctx, uint8_t* bits,
                        int width);
// The stages of the analysis. Returns 0, kLayoutNoMemory or kLayoutRefused.
int AnalyseLayout(LayoutContext* ctx, LayoutBlock** list);

// Word-sized pictures on the lines of a text block belong to its text: a
// picture no more than two text heights across the lines, whose middle lies
// on the block's lines and which overlaps the block or lies less than one
// text height of white from its start or end, is taken into the block, which
// grows to cover it, unless the grown block would newly overlap another text
// block. D holds the text blocks and C the pictures (reduced pixels). 0 or
// kLayoutNoMemory.
int TakeInLinePictures(const LayoutContext* ctx, BlockRectArray* D, BlockRectArray* C);

// A text block's lines that run on past its start or end are taken in: the
// block grows along its lines over the ink beyond each end, bridging white
// gaps narrower than one text height, up to the bitmap's working rectangle and
// never into a block of D (text), A (tables) or C (pictures) it did not
// overlap before. Reduced pixels. Returns 0.
int GrowBlocksAlongLines(const LayoutContext* ctx, const LayoutBitmap* reduced, BlockRectArray* D,
                         const BlockRectArray& A, const BlockRectArray& C);

// Cuts the pictures of C into bands, keeps in E (rows) and F (columns) those
// that read as text and returns the others to C. 0 or kLayoutNoMemory.
int SplitAndVerifyBands(LayoutBitmap* reduced, LayoutContext* ctx, BlockRectArray* C,
                        BlockRectArray* E, BlockRectArray* F);

}  // namespace glyphcore
