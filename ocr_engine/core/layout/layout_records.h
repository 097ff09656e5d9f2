// Working records of the page layout: the per-call context with its bitmaps
// and byte tables, block rectangles, separator lines, result nodes, and the
// small array operations on them.
//
// Arrays are a count of entries in use and a vector of items whose size is
// the capacity; the entries past the count are spare, zeroed when added. A
// grow that cannot allocate empties the array; callers report no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ink_components.h"

namespace glyphcore {

// Internal result codes of the layout; FindLayoutBlocks turns both into an
// empty list.
constexpr int kLayoutNoMemory = 0x0FFFFFFF;  // no memory, or cancelled
constexpr int kLayoutRefused = 0x0FFFFFFE;   // page refused

// The analysis assumes this resolution; thresholds are fractions of it.
constexpr int kLayoutResolution = 300;

struct PixelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A view of a 1-bit bitmap with a working rectangle (inclusive).
struct LayoutBitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    uint8_t* bits = nullptr;
    int32_t size = 0;  // bytesPerRow * height
    uint8_t* Row(int y) const { return bits + static_cast<size_t>(y) * bytesPerRow; }
};

using LayoutCancel = int (*)(void);

// The working context of one analysis. `reduced.bits` is owned (malloc'd);
// `page.bits` points into the caller's buffer.
struct LayoutContext {
    LayoutBitmap page;
    LayoutBitmap reduced;
    int32_t resolution = kLayoutResolution;
    int32_t textSize = 0;
    int32_t textSizeReduced = 0;
    int32_t vGapWidth = 0;
    int32_t hGapHeight = 0;
    int32_t direction = 1;  // 1 horizontal, 2 vertical
    uint8_t bitTable[256][8] = {};
    int32_t popCount[256] = {};
    struct Step {
        int32_t dx, dy;
    } stepTable[4] = {};
    LayoutCancel cancel = nullptr;

    LayoutContext() = default;
    LayoutContext(const LayoutContext&) = delete;
    LayoutContext& operator=(const LayoutContext&) = delete;
    ~LayoutContext();
};

// Block types.
enum : int32_t {
    kBlockNone = 0,
    kBlockPicture = 1,
    kBlockHorizontal = 2,
    kBlockVertical = 3,
    kBlockTable = 4,
};
// Block marks.
constexpr int32_t kMarkRegion = -1;    // made by the rule-bounded segmentation
constexpr int32_t kMarkTextBand = -2;  // a text band added at the end

struct BlockRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t mark = 0;
    int32_t aux = 0;  // carried along, never interpreted
    int32_t type = 0;
};

// Entries 0 .. count-1 of `items` are in use; items.size() is the capacity.
template <class T>
struct LayoutArray {
    int32_t count = 0;
    std::vector<T> items;

    int32_t Capacity() const { return static_cast<int32_t>(items.size()); }

    // Drops the entries `removed` flags (one flag per entry in use); the rest
    // keep their order.
    void RemoveMarked(const std::vector<uint8_t>& removed) {
        int32_t n = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (!removed[static_cast<size_t>(i)]) items[n++] = items[i];
        }
        count = n;
    }
};

using BlockRectArray = LayoutArray<BlockRect>;

struct RuleLine {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t centre = 0;  // (top+bottom)/2 horizontal, (left+right)/2 vertical
    int32_t gap = 0;     // 1 white gap line, 0 ink rule
};

using RuleLineArray = LayoutArray<RuleLine>;

// Lengthwise and across coordinates of a line, so one routine serves both
// directions: horizontal lines run along x, vertical ones along y.
struct LineAxes {
    int32_t RuleLine::*a0;  // lengthwise start
    int32_t RuleLine::*a1;  // lengthwise end
    int32_t RuleLine::*b0;  // across start
    int32_t RuleLine::*b1;  // across end
};
inline constexpr LineAxes kHorizontalLine{&RuleLine::left, &RuleLine::right, &RuleLine::top,
                                          &RuleLine::bottom};
inline constexpr LineAxes kVerticalLine{&RuleLine::top, &RuleLine::bottom, &RuleLine::left,
                                        &RuleLine::right};

// One result block, page pixels, inclusive. Nodes are allocated with new;
// the caller owns the list and frees it with FreeLayoutBlocks.
struct LayoutBlock {
    int32_t type = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    LayoutBlock* next = nullptr;
};

// Half-open span overlap: the start of one lies in the other with its end
// excluded, so [0, 5] and [5, 9] do not overlap.
inline bool SpansOverlap(int s1, int e1, int s2, int e2) {
    return (s2 <= s1 && s1 < e2) || (s1 <= s2 && s2 < e1);
}
template <class A, class B>
bool RectsOverlap(const A& a, const B& b) {
    return SpansOverlap(a.left, a.right, b.left, b.right) &&
           SpansOverlap(a.top, a.bottom, b.top, b.bottom);
}

// Byte count of n elements of `size` bytes, or 0 when it does not fit.
size_t CheckedBytes(size_t n, size_t size);

// Array operations; each returns 0, or kLayoutNoMemory with the array
// emptied.
int InitRectArray(int capacity, BlockRectArray* array);  // items zeroed
int GrowRectArray(int n, BlockRectArray* array);
int InitRuleArray(int capacity, RuleLineArray* array);
int GrowRuleArray(int n, RuleLineArray* array);
// Append one entry; a full array grows by at least `step` entries.
int AppendRect(BlockRectArray* array, const BlockRect& r, int step);
int AppendRule(RuleLineArray* array, const RuleLine& line, int step);
void FreeRuleLines(RuleLineArray* array);
void FreeRectArray(BlockRectArray* array);
void FreeComponents(ComponentSet* set);
// Appends every rectangle of `from` to `to`, growing `to` as needed.
int AppendRects(const BlockRectArray& from, BlockRectArray* to);
// Copies the bytes of columns left/8 .. right/8 of rows top..bottom of a
// 1-bit image with `stride` bytes per row into a packed buffer.
void CopyByteRect(int left, int top, int right, int bottom, int stride, const uint8_t* source,
                  uint8_t* destination);
// Frees every node of a result list; accepts null.
void FreeLayoutBlocks(LayoutBlock* list);
struct LayoutBlocksDeleter {
    void operator()(LayoutBlock* list) const { FreeLayoutBlocks(list); }
};
// Fills bitTable and popCount of the context.
void BuildBitTables(LayoutContext* ctx);

}  // namespace glyphcore
