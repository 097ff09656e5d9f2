// Records and steps of the projection-profile fallback (tables without
// usable rulings). Coordinates are 16-bit as in the records; arithmetic on
// them is done in 32 bits, and images are at most 32767 pixels each way, so
// no intermediate value wraps.
#pragma once

#include <cstdint>
#include <vector>

#include "internal.h"

namespace tabulo {

// A run of rows or columns whose projection exceeds a threshold: from the
// first index above it to the first index after that is not (end).
struct Interval {
    int16_t start = 0, end = 0;
};

// The ink intervals across one band.
struct BandIntervals {
    std::vector<Interval> intervals;
};

// A horizontal stretch of a row boundary; colFrom..colTo are the cell
// indexes it covers in a band's row; kind is 1 for a split piece and the
// line thickness for a drawn piece.
struct LinePiece {
    int16_t colFrom = 0, colTo = 0, x0 = 0, x1 = 0;
    int32_t kind = 1;
};

// The line between two bands; yFrom..yTo is the range it may move in.
struct RowBoundary {
    std::vector<LinePiece> split;  // where it separates the cells above from those below
    std::vector<LinePiece> drawn;  // where a horizontal ruling lies on it
    int16_t y = 0, kind = 1, yFrom = 0, yTo = 0;
};

// A white gap of one band.
struct ColumnGap {
    int16_t ordinal = 0, centre = 0, band = 0, bandTop = 0, bandBottom = 0, start = 0, end = 0;
    int32_t lineFlag = 0, lineValue = 1;
};

// Gaps of several bands that form one column; start..end is the common x
// range of its gaps.
struct ColumnCluster {
    std::vector<ColumnGap> gaps;  // in band order
    int16_t centre = 0;
    int32_t confirmed = 0;
    int16_t start = 0, end = 0;
};

// One vertical cell border within a band.
struct ColumnSeparator {
    int16_t col = 0, x = 0, yTop = 0, yBottom = 0;
    int32_t flag = 0, line = 1;
};

// The separators of one band, left to right.
struct RowSeparators {
    std::vector<ColumnSeparator> separators;
};

// Everything the fallback builds for one image.
struct ProfileState {
    const uint8_t* bits = nullptr;
    int32_t width = 0, height = 0, stride = 0;
    int32_t h = 40;                         // typical line height
    std::vector<int32_t> pageProfile;       // ink per column over the page
    int32_t pageMean = 0;                   // c: mean of the middle third
    std::vector<Interval> pageIntervals;    // page ink intervals
    std::vector<RowBoundary> boundaries;    // n + 1 for n bands
    std::vector<BandIntervals> bandInk;     // per band
    std::vector<ColumnCluster> clusters;    // left to right
    std::vector<RowSeparators> separators;  // per band
    int32_t bands() const { return static_cast<int32_t>(boundaries.size()) - 1; }
};

// Ink per row between columns xFrom..xTo, and per column between rows.
std::vector<int32_t> RowInkCounts(const ProfileState& st, int32_t xFrom, int32_t xTo);
std::vector<int32_t> ColumnInkCounts(const ProfileState& st, int32_t yFrom, int32_t yTo);
// Mean of the middle third of the sorted values (0 for fewer than 4).
int32_t MiddleThirdMean(std::vector<int32_t> values);
// Intervals of the values above `threshold` (the last value is forced to 0).
std::vector<Interval> IntervalsAbove(std::vector<int32_t> values, int32_t threshold);

// Extracts the ruling lines (kept in the context's rulings) and erases them
// from the image; 0, or -1 when x1 - x0 < 20 or memory runs out.
int ExtractLineSegments(FormContext& ctx, uint8_t* bits, int32_t width, int32_t height, int32_t x0,
                        int32_t y0, int32_t x1, int32_t y1);
// Text-line bands of the row profile and the typical line height h; false
// when there is no band.
bool FindTextLineBands(const std::vector<int32_t>& rowCounts, std::vector<Interval>& bands,
                       int32_t& h);
int32_t TypicalLineHeight(const std::vector<Interval>& bands);
void BuildRowBoundaries(ProfileState& st, const std::vector<Interval>& bands);
std::vector<Interval> FindBandInkIntervals(const std::vector<int32_t>& columnCounts, int32_t h);
void FindBandColumnGaps(ProfileState& st);
// Places q (or the following gap q2 when it fits better: result 2) into a
// cluster; 1 when q was placed.
int AddGapToCluster(std::vector<ColumnCluster>& clusters, const ColumnGap& q, const ColumnGap* q2,
                    int32_t h);
void UpdateClusterExtents(std::vector<ColumnCluster>& clusters);
void BuildClusters(ProfileState& st);
void FilterClusters(ProfileState& st);
void NumberGaps(std::vector<ColumnCluster>& clusters);
void FillMissingBands(ProfileState& st);
void KeepConsistentClusters(ProfileState& st);

// Rulings, separators and cells.
void UseVerticalRulings(FormContext& ctx, ProfileState& st);
void AddRulingToCluster(ProfileState& st, size_t cluster, const LineSegment& segment, int32_t x);
void ClusterFromRuling(ProfileState& st, const SegmentList& ruling, int32_t x);
void BuildSeparators(ProfileState& st);
void UseHorizontalRulings(FormContext& ctx, ProfileState& st);
void AddRulingToBoundary(RowBoundary& boundary, const LineSegment& segment, int32_t y,
                         int32_t width);
void SplitBandAtRuling(ProfileState& st, const SegmentList& ruling, int32_t y);
void MapPiecesToColumns(std::vector<LinePiece>& pieces, const RowSeparators& separators);
// The table of the bands and separators; null when memory runs out.
FormTable* BuildProfileTable(ProfileState& st);

}  // namespace tabulo
