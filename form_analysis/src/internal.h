// Internal records and passes of the table analyser, shared by its sources
// and reachable by the tests through the static core library.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "tabulo.h"

namespace tabulo {

// Largest width or height accepted: coordinates are 16-bit in the fallback.
constexpr int32_t kMaxImageSide = 32767;
// Rulings per direction; one more than this ends the ruling analysis.
constexpr int kMaxRulings = 200;
// Grid positions: every ruling plus two virtual outer lines.
constexpr int kPositionSlots = kMaxRulings + 2;
constexpr int kRowBufferCount = 500;
constexpr int kWindowRows = 24;

// The library's view of the caller's pixels (not owned).
struct BitImage {
    int32_t width = 0;  // byte-rounded: ((width + 7) / 8) * 8
    int32_t height = 0;
    uint8_t* bits = nullptr;
    int32_t stride() const { return width / 8; }
    uint8_t* row(int32_t y) const {
        return bits + static_cast<size_t>(y) * static_cast<size_t>(stride());
    }
};

struct LineRun {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct LineSegment {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t thickness = 1;
    std::vector<LineRun> runs;  // pieces merged into the segment, in merge order
};

using SegmentPtr = std::unique_ptr<LineSegment>;
using SegmentList = std::list<SegmentPtr>;

// A new segment with one run equal to its end points.
SegmentPtr MakeSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness = 1);

struct FormContext {
    int32_t skewRowBufferSize = 0;
    int32_t rowBufferSize = 0;
    int32_t cosine = 0x10000;  // 16.16
    int32_t minusSine = 0;     // 16.16
    int32_t pivotX = 0, pivotY = 0;
    SegmentList horizontalSegments, verticalSegments, horizontalBandSegments,
        verticalStripeSegments, horizontalMedium, verticalMedium;
    // Rulings sorted by key; each is a group whose first segment represents it.
    std::vector<SegmentList> horizontalRulings, verticalRulings;
    int32_t rowPositions[kPositionSlots] = {};
    int32_t columnPositions[kPositionSlots] = {};
    std::vector<int32_t> horizontalBorders, verticalBorders;
    int32_t rowPositionCount = 0, columnPositionCount = 0;
    int32_t columnMergeGap = 25, rowMergeGap = 30;
    std::vector<std::vector<uint8_t>> rowBuffers;
    // Lines given by the caller: a zero thickness marks a line of no width.
    bool fromLines = false;

    int32_t horizontalRulingCount() const { return static_cast<int32_t>(horizontalRulings.size()); }
    int32_t verticalRulingCount() const { return static_cast<int32_t>(verticalRulings.size()); }
};

// Context set-up and release.
bool InitFormContext(FormContext& ctx);
void FreeRowBuffers(FormContext& ctx);
void ReleaseFormContext(FormContext& ctx);

// Deskewed coordinates and segment keys.
int32_t DeskewX(const FormContext& ctx, int32_t x, int32_t y);
int32_t DeskewY(const FormContext& ctx, int32_t x, int32_t y);
int32_t KeyX(const FormContext& ctx, const LineSegment& s);
int32_t KeyY(const FormContext& ctx, const LineSegment& s);

// Copies row y from x a to x c into out (c/8 - a/8 + 1 bytes) with the bits
// outside a..c cleared; returns the byte count.
int32_t CopyRowSpan(const BitImage& image, int32_t y, int32_t a, int32_t c, uint8_t* out);

// Segment lists (keep sorted by key y / key x). Return 1 when added, 0 when
// merged into an element (the caller then drops the segment).
int InsertHorizontalSegment(const FormContext& ctx, SegmentList& list, SegmentPtr& segment);
int InsertVerticalSegment(const FormContext& ctx, SegmentList& list, SegmentPtr& segment);
void EraseSegmentRuns(const BitImage& image, LineSegment& segment, bool horizontal);

// Ruling extraction.
bool EstimateRulingSkew(FormContext& ctx, int32_t xFrom, int32_t yFrom, int32_t xTo, int32_t yTo,
                        const BitImage& image, int32_t* run, int32_t* rise);
int ScanRulings(FormContext& ctx, int32_t xFrom, int32_t yFrom, int32_t xTo, int32_t yTo,
                const BitImage& image);
// The scan itself over a window of 24 row buffers; `profile` selects the
// fallback's variant (6-of-8 solid columns, stripes not solid, no 7-8 row
// bands, run ends one pixel further inside, solid ends at the last ink row).
int ScanPieces(FormContext& ctx, int32_t xFrom, int32_t yFrom, int32_t xTo, int32_t yTo,
               const BitImage& image, uint8_t* const* window, bool profile);

// Rulings, grid and cells.
struct DistributionLimits {
    int32_t shortHorizontal = 100, mediumHorizontal = 200;  // lengths in pixels
    int32_t shortVertical = 160, mediumVertical = 200;
    int32_t shortStripe = 0;  // stripes shorter than this are dropped
    bool checkRulingCount = true;
};
// Sorts the scan lists into rulings; false when a ruling count passes 199.
bool DistributeSegments(FormContext& ctx, const DistributionLimits& limits);
void GroupHorizontalSegment(FormContext& ctx, SegmentPtr segment);
void GroupVerticalSegment(FormContext& ctx, SegmentPtr segment);
void BuildGridPositions(FormContext& ctx);
void MeasureHorizontalRuling(const FormContext& ctx, const LineSegment& segment, int32_t* centres,
                             int32_t* thicknesses);
void MeasureVerticalRuling(const FormContext& ctx, const LineSegment& segment, int32_t* centres,
                           int32_t* thicknesses);
// Fills the border matrices from the rulings, moving their segments back to
// horizontalSegments and verticalSegments.
void BuildBorderMatrices(FormContext& ctx);
// Writes the cells of every row into the table (allocated by the caller);
// false when a row array cannot be allocated (rows built so far stay).
bool BuildCells(const FormContext& ctx, int32_t xTo, int32_t yTo, FormTable& table);
bool HasCellAbove(const FormTable& table, int32_t row, int32_t colStart, int32_t colEnd);
bool MergeContinuedRows(FormTable& table);
// Both halves of the ruling analysis; 1 with the cells in table, else 0.
int AnalyzeRulings(FormContext& ctx, int32_t xFrom, int32_t yFrom, int32_t xTo, int32_t yTo,
                   const BitImage& image, FormTable& table);

// Table from given lines.
void SkewFromLines(FormContext& ctx, const FormLine* lines, int32_t count);
void LinesToSegments(const FormLine* lines, int32_t count, SegmentList& list);

// Projection-profile fallback; 1 with a table stored in *table, else 0.
int AnalyzeProfiles(FormContext& ctx, uint8_t* bits, int32_t width, int32_t height,
                    int32_t resolution, FormTable** table);

// Frees the table's arrays and record (null-safe).
void DestroyTable(FormTable* table);

}  // namespace tabulo
