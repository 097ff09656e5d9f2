// One page's recognition state, from the 1-bit page through pageseg's regions,
// Tabulo's tables and glyphcore's results to the built page model.
#pragma once

#include <cstdint>

#include "glyphcore.h"
#include "page/page_model.h"
#include "pipeline/pageseg_calls.h"
#include "tabulo.h"

// RecogContext::mode.
inline constexpr int32_t kModeRecognise = 0;
inline constexpr int32_t kModeOrientation = 1;  // also test each region's orientation

// Direction codes of a page (RecogContext::direction).
inline constexpr int32_t kDirectionUpright = 0;
inline constexpr int32_t kDirectionQuarterCounterClockwise = 1;
inline constexpr int32_t kDirectionHalfTurn = 2;
inline constexpr int32_t kDirectionQuarterClockwise = 3;

// Allocated zeroed (calloc) by a request, freed by FreeRecogContext.
struct RecogContext {
    // Page-image path: owned (malloc), or a caller's path lent for one call
    // (clear it before freeing). When set, the page gets an image block.
    char* imagePath;
    uint8_t* bits;  // the 1-bit page, rows of (width+7)/8 bytes, 1 = ink; owned (malloc)
    int32_t width, height;
    // The grey (kind 1) or colour (kind 2) pixels the whole page was binarised
    // from, lent while the pipeline runs so that a skewed page is levelled
    // before binarisation; null when the page came otherwise.
    const uint8_t* pixels;
    int32_t pixelKind;
    // Their commonest grey level (their paper), when known from binarisation.
    bool pixelPaperKnown;
    uint8_t pixelPaper;
    int32_t bitsPerPixel;   // 1, 8 or 24: depth of the page-image data
    int32_t dpi;            // from the image file, or 0
    OcrEngine* engine;      // not owned
    const char* directory;  // the request's directory argument, handed to pageseg; may be null
    // pageseg's regions by type, in page order; freed through pageseg.
    SegRegion* otherRegions;  // set aside (pictures, rules): never recognised
    SegRegion* tableRegions;
    SegRegion* textRegions;      // horizontal text
    SegRegion* verticalRegions;  // vertical text
    FormTable** tables;          // one slot per table region (null when not analysed)
    int32_t tableCount;
    OcrBlock** textResults;  // one slot per horizontal text region
    int32_t textRegionCount;
    OcrBlock** verticalResults;  // one slot per vertical text region
    int32_t verticalRegionCount;
    OcrBlock** cellResults;  // one slot per cell of all tables, table/row/cell order
    int32_t* cellCounts;     // cells of each table
    int32_t cellResultCount;
    // The page enlarged `scale` times for small text, binarised from its
    // pixels, which glyphcore reads instead (owned; null when not enlarged).
    uint8_t* scaledBits;
    int32_t scale;
    // Median glyph height of the page as read (levelled), or 0 when unknown.
    int32_t glyphHeight;
    // The page came in two grey levels (a 1-bit scan, its own threshold)
    // and its print is worn thin (WornThinPrint).
    bool wornThin;
    // The page's ink closed across (CloseInk) when that mends its letters
    // (ClosingMendsLetters), read in place of bits; null otherwise. Owned
    // (malloc).
    uint8_t* closedBits;
    int32_t mode;       // kModeRecognise or kModeOrientation
    int32_t direction;  // first turn any region reported, as a direction code
    Spage* page;        // the built page (list), owned; null until built
};

// Frees the context and everything it owns; null does nothing.
void FreeRecogContext(RecogContext* context);
