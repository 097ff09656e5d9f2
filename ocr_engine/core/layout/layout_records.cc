/*
 * Implements the layout's array records and small helpers. Each array is a vector whose size is
 * its capacity. Init, Grow, Append and AppendRects all go through GrowItems, which zero-fills new
 * spare entries and, if allocation fails, empties the array and returns kLayoutNoMemory. The file
 * also frees result lists, copies byte rectangles of packed bitmaps and fills the per-context bit
 * tables.
 */
#include "layout_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "kv/checked_size.h"

namespace glyphcore {

// Only the reduced bitmap is freed here, because page.bits points into the caller's buffer.
LayoutContext::~LayoutContext() { std::free(reduced.bits); }

// A product that overflows size_t yields 0, so a 0 result means the byte count did not fit.
size_t CheckedBytes(size_t n, size_t size) { return kv::checked_mul(n, size).value_or(0); }

namespace {

// Grows an array's capacity by n zeroed entries; on failure empties it.
template <class T>
int GrowItems(int n, LayoutArray<T>* array) {
    // A negative n adds nothing. The sum is taken in long long so that, for example, a capacity of
    // INT32_MAX plus 1 is caught as too large rather than wrapping.
    const long long wanted = static_cast<long long>(array->Capacity()) + (n > 0 ? n : 0);
    try {
        if (wanted > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
        array->items.resize(static_cast<size_t>(wanted));
        // The spare entries all start zeroed, also those left by a shrunk count.
        std::fill(array->items.begin() + std::max(array->count, 0), array->items.end(), T{});
        return 0;
    } catch (const std::bad_alloc&) {
        array->items = std::vector<T>();
        array->count = 0;
        return kLayoutNoMemory;
    }
}

// Appends one entry, growing the capacity by at least `step` when full.
template <class T>
int AppendItem(LayoutArray<T>* array, const T& item, int step) {
    if (array->count >= array->Capacity()) {
        // Grows by `step`, or by just enough for one more entry when `step` is smaller. For
        // example, step 0 with count 10 and capacity 10 grows by max(0, 1) = 1.
        if (GrowItems(std::max(step, array->count + 1 - array->Capacity()), array) != 0) {
            return kLayoutNoMemory;
        }
    }
    array->items[array->count++] = item;
    return 0;
}

template <class T>
int InitArray(int capacity, LayoutArray<T>* array) {
    array->items = std::vector<T>();
    array->count = 0;
    return GrowItems(capacity, array);
}

}  // namespace

int InitRectArray(int capacity, BlockRectArray* array) { return InitArray(capacity, array); }
int GrowRectArray(int n, BlockRectArray* array) { return GrowItems(n, array); }
int InitRuleArray(int capacity, RuleLineArray* array) { return InitArray(capacity, array); }
int GrowRuleArray(int n, RuleLineArray* array) { return GrowItems(n, array); }
int AppendRect(BlockRectArray* array, const BlockRect& r, int step) {
    return AppendItem(array, r, step);
}
int AppendRule(RuleLineArray* array, const RuleLine& line, int step) {
    return AppendItem(array, line, step);
}

void FreeRuleLines(RuleLineArray* array) {
    array->items = std::vector<RuleLine>();
    array->count = 0;
}

void FreeRectArray(BlockRectArray* array) {
    array->items = std::vector<BlockRect>();
    array->count = 0;
}

void FreeComponents(ComponentSet* set) {
    set->items.clear();
    set->items.shrink_to_fit();
    set->count = 0;
}

int AppendRects(const BlockRectArray& from, BlockRectArray* to) {
    if (from.count <= 0) return 0;
    // long long keeps the sum of two int32 counts from overflowing before the limit check.
    const long long need = static_cast<long long>(to->count) + from.count;
    if (need > to->Capacity()) {
        if (need > std::numeric_limits<int32_t>::max()) return kLayoutNoMemory;
        if (GrowRectArray(static_cast<int>(need - to->Capacity()), to) != 0) return kLayoutNoMemory;
    }
    std::copy_n(from.items.begin(), from.count, to->items.begin() + to->count);
    to->count += from.count;
    return 0;
}

void CopyByteRect(int left, int top, int right, int bottom, int stride, const uint8_t* source,
                  uint8_t* destination) {
    // n is the number of whole bytes covering pixel columns left..right. For example, left 5 and
    // right 17 give bytes 0..2, so n = 3. Each row is written as n bytes with no padding.
    const int b0 = left / 8, n = right / 8 - b0 + 1;
    if (n <= 0) return;
    for (int y = top; y <= bottom; ++y) {
        std::memcpy(destination, source + static_cast<size_t>(y) * stride + b0,
                    static_cast<size_t>(n));
        destination += n;
    }
}

void FreeLayoutBlocks(LayoutBlock* list) {
    while (list != nullptr) {
        LayoutBlock* next = list->next;
        delete list;
        list = next;
    }
}

void BuildBitTables(LayoutContext* ctx) {
    for (int v = 0; v < 256; ++v) {
        int n = 0;
        for (int k = 0; k < 8; ++k) {
            // Pixel k of a byte is bit 7-k, counting from the most significant bit. For example, v
            // = 0x80 gives bitTable[v][0] = 1 and popCount 1.
            ctx->bitTable[v][k] = static_cast<uint8_t>((v >> (7 - k)) & 1);
            n += ctx->bitTable[v][k];
        }
        ctx->popCount[v] = n;
    }
}

}  // namespace glyphcore
