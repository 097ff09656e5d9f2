// Projection-profile line detection: where the text lines of a block lie
// across the text direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glyphcore {

// A 1-bit image (1 = ink, rows of (width+7)/8 bytes, MSB leftmost), read only.
struct BitImage {
    const uint8_t* bits = nullptr;
    int width = 0, height = 0;
    int BytesPerRow() const { return (width + 7) / 8; }
    const uint8_t* Row(int y) const { return bits + static_cast<size_t>(y) * BytesPerRow(); }
};

struct ProfileRequest {
    int16_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;  // inclusive
    int32_t horizontal = 1;
    BitImage image;
};

// A run of a profile: [start, end), relative to the request's first row
// (horizontal) or first column (vertical).
struct ProfileRun {
    int16_t start = 0, end = 0;
    int Length() const { return end - start; }
};
using RunList = std::vector<ProfileRun>;
using Profile = std::vector<int16_t>;

// Detectors. *out is cleared first. Window detection returns 1, or 0 when
// memory runs out; whole-block detection 0 (no result), 1 (runs) or 2 (one
// column of glyphs, vertical only).
int DetectWindowRuns(const ProfileRequest& request, RunList* out);
int DetectRunsWhole(const ProfileRequest& request, RunList* out);
int DetectRowRuns(const ProfileRequest& request, int c0, int r0, int c1, int r1, RunList* out);
int DetectColumnRuns(const ProfileRequest& request, int c0, int r0, int c1, int r1, RunList* out);
int SplitTallRowRuns(const ProfileRequest& request, RunList* out);
int SplitWideColumnRuns(const ProfileRequest& request, RunList* out);

// Profiles; each returns 0 with a zeroed profile for an empty rectangle.
int RowInkProfile(const BitImage& img, int c0, int r0, int c1, int r1, Profile* out);
int ColumnInkProfile(const BitImage& img, int c0, int r0, int c1, int r1, Profile* out);
int ByteDensityRowProfile(const BitImage& img, int c0, int r0, int c1, int r1, Profile* out);
// Columns c0..c1-1 over rows r0..r1-1 (c1-c0+1 entries, the last 0); with
// `inclusive`, columns c0..c1 over rows r0..r1.
int BandColumnProfile(const BitImage& img, int c0, int r0, int c1, int r1, Profile* out,
                      bool inclusive = false);

// Run utilities.
int ProfileToRuns(const int16_t* profile, int n, int threshold, RunList* runs);
void DropShortRuns(RunList* runs, int minimum);
// Joins each run with the next while the gap between them is below maxGap
// and the joined run (end - start) stays below maxLength.
void MergeCloseRuns(RunList* runs, int maxGap, int maxLength);
// Mean of the lengths above `floor` at ranks m/2 .. m/2 + m/3 - 1 (m such
// lengths); one or two lengths give the first, none gives `none`, four runs
// or fewer give `fewRuns`. The one-argument form uses the text-line values.
int TypicalRunLength(const RunList& runs);
int TypicalRunLength(const RunList& runs, int floor, int fewRuns, int none);
int TrimRunOutliers(RunList* runs);
// Mean of the middle third of a profile's values (0 for fewer than 3).
int MiddleThirdMean(const int16_t* values, int n);

}  // namespace glyphcore
