// Splitting blocks of a 1-bit image into text lines.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "block_records.h"
#include "profile_runs.h"

namespace glyphcore {

constexpr int kMaxLineSegments = 40;

struct SegmentBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One text line: its box and up to 40 stretches along it, in order.
struct TextLine {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    SegmentBox segments[kMaxLineSegments] = {};
    int32_t segmentCount = 0;
    TextLine* next = nullptr;
};

// The lines of one block (rows top to bottom, or columns left to right).
struct LineList {
    int16_t blockIndex = 0;  // position in the input list, skipped blocks counted
    int16_t vertical = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    TextLine* lines = nullptr;  // null when the block yielded no line
    LineList* next = nullptr;
};

// For every block, one LineList in block order. Blocks are clipped to the
// image first; a block less than 3 pixels high (after clipping) is skipped.
// *out is set to null first. Returns 0, also when blocks yield nothing, or -2
// when memory runs out while building a single-line block (*out null, nothing
// left allocated). The caller frees *out with FreeLineLists.
int SplitBlocksIntoLines(const BlockNode* blocks, const uint8_t* image, int width, int height,
                         LineList** out);
// Frees a LineList chain with all its lines; accepts null.
void FreeLineLists(LineList* list);

struct LineListDeleter {
    void operator()(LineList* list) const { FreeLineLists(list); }
};
// Owns a LineList chain until it is handed to a caller.
using OwnedLineLists = std::unique_ptr<LineList, LineListDeleter>;

// --- Working records and steps, exposed for tests ---

struct SplitRegion {
    int32_t flags = 0;  // bit 0 vertical
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct SegmentNode {
    int16_t top = 0, bottom = 0, left = 0, right = 0;
};

struct LineNode {
    std::vector<SegmentNode> segments;
    int16_t top = 0, bottom = 0, left = 0, right = 0;
};

struct LineGroup {
    std::vector<LineNode> lines;
    int16_t top = 0, bottom = 0, left = 0, right = 0;
};

// A run found in one window: across = rows (horizontal) or columns (vertical).
struct WindowRun {
    int16_t acrossStart = 0, acrossEnd = 0, alongStart = 0, alongEnd = 0;
};

struct LineCluster {
    std::vector<WindowRun> runs;
    int16_t centre = -200;
    int32_t alongMin = 0, acrossMin = 0, alongMax = 0, acrossMax = 0;
};

struct ClusterList {
    std::vector<LineCluster> lines;  // ascending across order
    int32_t vertical = 0;
};

struct InkBounds {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
};

InkBounds FindInkBounds(const BitImage& img, int left, int top, int right, int bottom);
// Null only when memory runs out.
bool FindBlockLines(const SplitRegion& region, const BitImage& img, LineGroup* group);
int AssignWindowRun(const WindowRun& run, ClusterList* lines, int centre);
void UpdateClusterCentres(ClusterList* lines);
void AbsorbThinLines(LineGroup* group, int flags, int maxThickness);
void JoinSplitLines(LineGroup* group, int flags);
// Across extent of a line and its typical stretch thickness.
void MeasureLineThickness(const LineNode& line, int flags, int* extent, int* typical);

}  // namespace glyphcore
