#include "image/page_memory.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>

namespace {

constexpr size_t kHugePageBytes = size_t{2} << 20;

// Beyond this no allocation can succeed; the sanitizers treat asking for it
// as an error rather than answering null.
constexpr size_t kMaxPageBufferBytes = PTRDIFF_MAX;

}  // namespace

uint8_t* AllocatePageBuffer(size_t bytes) {
    if (bytes == 0 || bytes > kMaxPageBufferBytes) return nullptr;
    if (bytes >= kHugePageBytes) return AllocateScratchBuffer(bytes);
    auto* p = static_cast<uint8_t*>(std::malloc(bytes));
    AdviseHugePages(p, bytes);
    return p;
}

uint8_t* AllocateScratchBuffer(size_t bytes) {
    if (bytes == 0 || bytes > kMaxPageBufferBytes - kHugePageBytes) return nullptr;
    const size_t whole = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kHugePageBytes, whole));
    AdviseHugePages(p, whole);
    return p;
}

uint8_t* AllocateZeroedPageBuffer(size_t bytes) {
    if (bytes == 0 || bytes > kMaxPageBufferBytes) return nullptr;
    // calloc leaves fresh memory untouched (it is zero already), so the
    // advice still comes before the first write.
    auto* p = static_cast<uint8_t*>(std::calloc(bytes, 1));
    AdviseHugePages(p, bytes);
    return p;
}

void AdviseHugePages(void* p, size_t bytes) {
    const auto start = reinterpret_cast<uintptr_t>(p);
    if (p == nullptr || bytes < kHugePageBytes || start > UINTPTR_MAX - bytes) return;
    const uintptr_t first = (start + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
    const uintptr_t end = (start + bytes) & ~uintptr_t{kHugePageBytes - 1};
    // Without huge pages the buffer is an ordinary one: the advice is a hint.
    if (first < end) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
