// The per-page pipeline: pageseg regions sorted by type, tables analysed by
// Tabulo, text regions and table cells recognised by glyphcore, then the page
// model built from the results.
#pragma once

#include <cstdint>

#include "pipeline/recog_context.h"

// Result codes of the pipeline steps.
inline constexpr int kPipelineOk = 0;
inline constexpr int kPipelineNoMemory = -1;
inline constexpr int kPipelineMissing = -2;

// Resolution the pipeline gives pageseg, and Tabulo (pixels per metre).
inline constexpr int32_t kSegmentDpi = 300;
inline constexpr int32_t kTablePixelsPerMetre = 11811;
// Background mode of every region handed to glyphcore: inverted when negative.
inline constexpr int32_t kRegionBackground = 2;

// Runs the whole pipeline; context->page holds the page when one was built.
void RunPipeline(RecogContext* context);
// Moves the regions of the list into the context's lists by type; regions are
// clamped to the page first, and those left empty are set aside. 0, or -2
// when the list or the context is null.
int SortRegions(SegRegion* head, RecogContext* context);
// Analyses every table region. 0; -1 no memory; -2 no 1-bit page.
int ExtractTables(RecogContext* context);
// Copies the source rectangle of a 1-bit image into the destination rectangle
// of another (rows of (width+7)/8 bytes, MSB leftmost); destination bits
// outside the copied columns keep their values. Rectangles are inclusive.
void CropBitImage(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcLeft,
                  int32_t srcTop, int32_t srcRight, int32_t srcBottom, uint8_t* dst,
                  int32_t dstWidth, int32_t dstLeft, int32_t dstTop, int32_t dstRight,
                  int32_t dstBottom);
// Recognises the text regions, vertical regions and table cells. 0, or -2
// without a 1-bit page or size.
int RecognizeTextAndCells(RecogContext* context);
int RecognizeRegionList(RecogContext* context);
int RecognizeVerticalRegionList(RecogContext* context);
int RecognizeTableCells(RecogContext* context);
