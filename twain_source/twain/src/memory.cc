// Memory functions of the data source: global memory until the source manager
// supplies its own.
#include "twain/memory.h"

#include "win32/global_memory.h"

namespace Twain {
namespace {

TW_HANDLE global_allocate(TW_UINT32 size) { return kv_global_alloc(size); }
void global_free(TW_HANDLE handle) { kv_global_free(handle); }
TW_MEMREF global_lock(TW_HANDLE handle) { return kv_global_lock(handle); }
void global_unlock(TW_HANDLE handle) { kv_global_unlock(handle); }

struct MemoryFunctions {
    DSM_MEMALLOCATE allocate = &global_allocate;
    DSM_MEMFREE free = &global_free;
    DSM_MEMLOCK lock = &global_lock;
    DSM_MEMUNLOCK unlock = &global_unlock;
    // The source manager's handles are opaque: nothing may be read at one to
    // learn its size (a 6-byte TW_ONEVALUE is a 6-byte calloc block).
    bool opaque = false;
};

MemoryFunctions functions;
// Per thread: the call under way on this thread (applications may call
// different sources from different threads).
thread_local TW_HANDLE container_in_flight = nullptr;

}  // namespace

TW_HANDLE mem_allocate(TW_UINT32 size) { return functions.allocate(size); }

void mem_free(TW_HANDLE handle) {
    if (handle != nullptr) functions.free(handle);
}

void* mem_lock(TW_HANDLE handle) { return handle == nullptr ? nullptr : functions.lock(handle); }

void mem_unlock(TW_HANDLE handle) {
    if (handle != nullptr) functions.unlock(handle);
}

std::optional<std::size_t> mem_size(TW_HANDLE handle) {
    if (handle == nullptr || functions.opaque || !kv_global_is_valid(handle)) return std::nullopt;
    return kv_global_size(handle);
}

void install_memory_functions(const TW_ENTRYPOINT& entry_points) {
    if (entry_points.DSM_MemAllocate) functions.allocate = entry_points.DSM_MemAllocate;
    if (entry_points.DSM_MemFree) functions.free = entry_points.DSM_MemFree;
    if (entry_points.DSM_MemLock) functions.lock = entry_points.DSM_MemLock;
    if (entry_points.DSM_MemUnlock) functions.unlock = entry_points.DSM_MemUnlock;
    functions.opaque = true;
}

void reset_memory_functions() { functions = MemoryFunctions{}; }

TW_HANDLE app_container_in_flight() { return container_in_flight; }

ContainerInFlightGuard::ContainerInFlightGuard(TW_HANDLE app_container)
    : previous_(container_in_flight) {
    container_in_flight = app_container;
}

ContainerInFlightGuard::~ContainerInFlightGuard() { container_in_flight = previous_; }

}  // namespace Twain
