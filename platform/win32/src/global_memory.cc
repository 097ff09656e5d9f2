// Global memory handles. The whole state of a handle lives in its header, so
// any module linking this library can lock or free a handle another module
// made — the same guarantee the process-wide Windows global heap gives.
#include "win32/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint64_t kLiveMagic = 0x4B56474C4D454D31ULL;  // "KVGLMEM1"
constexpr size_t kDataAlignment = 16;

struct alignas(kDataAlignment) Header {
    uint64_t magic;
    int lock_count;
    size_t size;
};
static_assert(sizeof(Header) % kDataAlignment == 0, "data must stay 16-byte aligned");

Header* live_header(KvGlobalHandle h) {
    if (h == nullptr) return nullptr;
    auto* header = static_cast<Header*>(h);
    if (__atomic_load_n(&header->magic, __ATOMIC_ACQUIRE) != kLiveMagic) return nullptr;
    return header;
}

}  // namespace

extern "C" {

KvGlobalHandle kv_global_alloc(size_t size) {
    if (size > SIZE_MAX - sizeof(Header) - kDataAlignment) return nullptr;
    size_t total = sizeof(Header) + size;
    total = (total + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
    void* block = std::aligned_alloc(kDataAlignment, total);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, total);
    auto* header = new (block) Header{};
    header->lock_count = 0;
    header->size = size;
    __atomic_store_n(&header->magic, kLiveMagic, __ATOMIC_RELEASE);
    return header;
}

KvGlobalHandle kv_global_free(KvGlobalHandle h) {
    if (h == nullptr) return nullptr;
    Header* header = live_header(h);
    if (header == nullptr) return h;
    // Cleared first so a stale copy of the handle is refused, not reused.
    __atomic_store_n(&header->magic, uint64_t{0}, __ATOMIC_RELEASE);
    std::free(header);
    return nullptr;
}

void* kv_global_lock(KvGlobalHandle h) {
    Header* header = live_header(h);
    if (header == nullptr) return nullptr;
    __atomic_add_fetch(&header->lock_count, 1, __ATOMIC_ACQ_REL);
    return header + 1;
}

int kv_global_unlock(KvGlobalHandle h) {
    Header* header = live_header(h);
    if (header == nullptr) return 0;
    int count = __atomic_load_n(&header->lock_count, __ATOMIC_ACQUIRE);
    while (count > 0 && !__atomic_compare_exchange_n(&header->lock_count, &count, count - 1, false,
                                                     __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    }
    return count > 1 ? 1 : 0;
}

size_t kv_global_size(KvGlobalHandle h) {
    Header* header = live_header(h);
    return header == nullptr ? 0 : header->size;
}

int kv_global_lock_count(KvGlobalHandle h) {
    Header* header = live_header(h);
    return header == nullptr ? -1 : __atomic_load_n(&header->lock_count, __ATOMIC_ACQUIRE);
}

int kv_global_is_valid(KvGlobalHandle h) { return live_header(h) != nullptr ? 1 : 0; }

}  // extern "C"
