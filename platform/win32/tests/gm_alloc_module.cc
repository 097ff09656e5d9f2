// Test module: makes global memory handles, as a data source does.
#include <cstring>

#include "win32/global_memory.h"

extern "C" __attribute__((visibility("default"))) KvGlobalHandle kvtest_module_alloc(
    size_t size, unsigned char fill) {
    KvGlobalHandle h = kv_global_alloc(size);
    if (h == nullptr) return nullptr;
    std::memset(kv_global_lock(h), fill, size);
    kv_global_unlock(h);
    return h;
}
