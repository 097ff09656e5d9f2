// The memory through which the data source hands handles to an application
// (containers, native bitmaps, custom data), and the application's container
// of the capability call under way.
//
// Until the source manager supplies its memory functions with
// DG_CONTROL / DAT_ENTRYPOINT / MSG_SET, handles are global memory handles
// (zeroed, moveable). Everything here is process-wide and unguarded: TWAIN
// calls arrive on the application's thread, one at a time.
#pragma once

#include <cstddef>
#include <optional>

#include "twain/twain_defs.h"

namespace Twain {

// Allocates `size` bytes. Returns the handle, or null when memory runs out.
// The handle belongs to the caller, who frees it with mem_free (or hands it to
// the application, which frees it through the source manager).
TW_HANDLE mem_allocate(TW_UINT32 size);
// Frees a handle from mem_allocate; a null handle is ignored.
void mem_free(TW_HANDLE handle);
// Locks the handle and returns its bytes; null when the handle is not valid.
void* mem_lock(TW_HANDLE handle);
// Undoes one mem_lock; a null handle is ignored.
void mem_unlock(TW_HANDLE handle);

// The usable size of a handle's bytes, when it can be told: under the global
// memory defaults a handle carries its size. Once the source manager's
// functions are installed every handle is opaque and its size unknown (empty):
// readers then rely on the container's own counts. Empty for a null handle.
std::optional<std::size_t> mem_size(TW_HANDLE handle);

// Takes the source manager's four memory functions from its TW_ENTRYPOINT
// (DSM_Entry is not stored here). A null function pointer keeps the function
// in use, so a careless source manager cannot make us call through null.
void install_memory_functions(const TW_ENTRYPOINT& entry_points);
// Back to the global memory defaults (tests, and a process without a source
// manager).
void reset_memory_functions();

// The hContainer of the application's TW_CAPABILITY while a DG_CONTROL /
// DAT_CAPABILITY call is inside a source on this thread; null at all other
// times. A
// Capability never frees this handle: it belongs to the application.
TW_HANDLE app_container_in_flight();

// Publishes the application's container for the length of a capability call
// and withdraws it when the call returns or throws.
class ContainerInFlightGuard {
public:
    explicit ContainerInFlightGuard(TW_HANDLE app_container);
    ~ContainerInFlightGuard();
    ContainerInFlightGuard(const ContainerInFlightGuard&) = delete;
    ContainerInFlightGuard& operator=(const ContainerInFlightGuard&) = delete;

private:
    TW_HANDLE previous_;
};

}  // namespace Twain
