#include "layout_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace glyphcore {

LayoutContext::~LayoutContext() { std::free(reduced.bits); }
BlockRectArray::~BlockRectArray() { std::free(items); }
RuleLineArray::~RuleLineArray() { std::free(items); }

size_t CheckedBytes(size_t n, size_t size) {
    if (size == 0 || n > std::numeric_limits<size_t>::max() / size) return 0;
    return n * size;
}

namespace {

// Grows a malloc'd array of T from `capacity` to capacity + n entries, the
// new entries zeroed. On failure the old items are freed and nulled.
template <class T>
int GrowItems(int n, T** items, int32_t* capacity, int32_t count) {
    const long long wanted = static_cast<long long>(*capacity) + (n > 0 ? n : 0);
    // At least one entry, so that items stays non-null for an empty array.
    const size_t entries = static_cast<size_t>(std::max(wanted, 1LL));
    const size_t bytes =
        wanted <= std::numeric_limits<int32_t>::max() ? CheckedBytes(entries, sizeof(T)) : 0;
    T* grown = bytes != 0 ? static_cast<T*>(std::calloc(entries, sizeof(T))) : nullptr;
    if (grown == nullptr) {
        std::free(*items);
        *items = nullptr;
        return kLayoutNoMemory;
    }
    if (*items != nullptr && count > 0) {
        std::memcpy(grown, *items, static_cast<size_t>(count) * sizeof(T));
    }
    std::free(*items);
    *items = grown;
    *capacity = static_cast<int32_t>(wanted);
    return 0;
}

template <class A>
int InitArray(int capacity, A* array) {
    std::free(array->items);
    array->items = nullptr;
    array->count = 0;
    array->capacity = 0;
    return GrowItems(capacity, &array->items, &array->capacity, 0);
}

}  // namespace

int InitRectArray(int capacity, BlockRectArray* array) { return InitArray(capacity, array); }
int GrowRectArray(int n, BlockRectArray* array) {
    return GrowItems(n, &array->items, &array->capacity, array->count);
}
int InitRuleArray(int capacity, RuleLineArray* array) { return InitArray(capacity, array); }
int GrowRuleArray(int n, RuleLineArray* array) {
    return GrowItems(n, &array->items, &array->capacity, array->count);
}
int GrowIntArray(int n, int32_t** items, int32_t* capacity) {
    return GrowItems(n, items, capacity, *capacity);
}

void FreeRuleLines(RuleLineArray* array) {
    std::free(array->items);
    array->items = nullptr;
    array->count = array->capacity = 0;
}

void FreeRectArray(BlockRectArray* array) {
    std::free(array->items);
    array->items = nullptr;
    array->count = array->capacity = 0;
}

void FreeComponents(ComponentSet* set) {
    set->items.clear();
    set->items.shrink_to_fit();
    set->count = 0;
}

int AppendRects(const BlockRectArray& from, BlockRectArray* to) {
    if (from.count <= 0) return 0;
    const long long need = static_cast<long long>(to->count) + from.count;
    if (need > to->capacity || to->items == nullptr) {
        if (need > std::numeric_limits<int32_t>::max()) return kLayoutNoMemory;
        if (GrowRectArray(static_cast<int>(need - to->capacity), to) != 0) return kLayoutNoMemory;
    }
    std::memcpy(to->items + to->count, from.items,
                static_cast<size_t>(from.count) * sizeof(BlockRect));
    to->count += from.count;
    return 0;
}

void CopyByteRect(int left, int top, int right, int bottom, int stride, const uint8_t* source,
                  uint8_t* destination) {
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
            ctx->bitTable[v][k] = static_cast<uint8_t>((v >> (7 - k)) & 1);
            n += ctx->bitTable[v][k];
        }
        ctx->popCount[v] = n;
    }
}

}  // namespace glyphcore
