// Global memory handles, the default TWAIN memory.
//
// A handle points to a header {magic, lock count, size} followed by zeroed
// data. Every module that links this static library recognises handles made by
// any other (the header carries all that is needed), so a handle allocated in a
// data source is freed by an application, as with the process-wide global heap.
// Calls on a null or foreign pointer fail without touching it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef void* KvGlobalHandle;

// Allocates `size` zeroed bytes; null when out of memory.
KvGlobalHandle kv_global_alloc(size_t size);
// Frees the handle; returns null on success and the handle itself on failure
// (as GlobalFree). A null handle is a successful no-op.
KvGlobalHandle kv_global_free(KvGlobalHandle h);
// Increments the lock count and returns the data; null for a bad handle.
void* kv_global_lock(KvGlobalHandle h);
// Decrements the lock count (not below 0); returns nonzero while still locked.
int kv_global_unlock(KvGlobalHandle h);
// Data size in bytes; 0 for a bad handle.
size_t kv_global_size(KvGlobalHandle h);
// Current lock count; -1 for a bad handle.
int kv_global_lock_count(KvGlobalHandle h);
// Nonzero when `h` carries the live-handle magic.
int kv_global_is_valid(KvGlobalHandle h);
}
