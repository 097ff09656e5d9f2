#include "image/page_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHugePageBytes = size_t{2} << 20;

}  // namespace

uint8_t* AllocatePageBuffer(size_t bytes) {
    if (bytes == 0) return nullptr;
    // Smaller buffers would waste most of a huge page.
    if (bytes < kHugePageBytes) return static_cast<uint8_t*>(std::malloc(bytes));
    if (bytes > SIZE_MAX - kHugePageBytes) return nullptr;
    // aligned_alloc wants a whole number of alignments; the rounded span is
    // ours, so advising all of it touches no other allocation.
    const size_t span = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    void* p = std::aligned_alloc(kHugePageBytes, span);
    if (p == nullptr) return nullptr;
    // Without huge pages the buffer is an ordinary one: the advice is a hint.
    (void)madvise(p, span, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
}

uint8_t* AllocateZeroedPageBuffer(size_t bytes) {
    uint8_t* p = AllocatePageBuffer(bytes);
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
}

void AdviseHugePages(void* p, size_t bytes) {
    const auto start = reinterpret_cast<uintptr_t>(p);
    if (p == nullptr || bytes < kHugePageBytes || start > UINTPTR_MAX - bytes) return;
    const uintptr_t first = (start + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
    const uintptr_t end = (start + bytes) & ~uintptr_t{kHugePageBytes - 1};
    if (first < end) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
