// Every reader over an application container made from fuzz input.
// Input: byte 0 picks the container type (low 3 bits: 3..6 and two others),
// the rest is the container's bytes. A reader may answer or throw
// ContainerException / DataException; anything else (or an over-read under
// ASan) is a fault.
//
// The containers are global memory handles, whose size the readers know:
// under a source manager's opaque handles a reader can only trust the
// container's counts, and a container that lies about them is read as it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "twain/containers.h"
#include "twain/memory.h"
#include "twain/strings.h"
#include "win32/global_memory.h"

namespace {

constexpr TW_UINT16 kContainerTypes[8] = {TWON_ARRAY, TWON_ENUMERATION, TWON_ONEVALUE,
                                          TWON_RANGE, TWON_ONEVALUE,    TWON_ENUMERATION,
                                          0,          TWON_DONTCARE16};

template <class F>
void try_read(F read) {
    try {
        read();
    } catch (const Twain::ContainerException&) {
    } catch (const Twain::DataException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Twain::reset_memory_functions();

    // The handle holds the input's bytes and tells their number.
    TW_HANDLE handle = size > 1 ? kv_global_alloc(size - 1) : nullptr;
    if (handle != nullptr) {
        std::memcpy(kv_global_lock(handle), data + 1, size - 1);
        kv_global_unlock(handle);
    }
    TW_CAPABILITY record{0x8801, kContainerTypes[data[0] & 7], handle};
    {
        Twain::ContainerInFlightGuard guard(handle);
        const Twain::Capability& cap = Twain::Capability::in_place(record);
        try_read([&] { Twain::read_current_int32(cap); });
        try_read([&] { Twain::read_current_fix32(cap); });
        try_read([&] { Twain::read_current_code32(cap); });
        try_read([&] { Twain::read_current_int16(cap); });
        try_read([&] { Twain::read_current_uint16(cap); });
        try_read([&] { Twain::read_current_code16(cap); });
        try_read([&] { Twain::read_current_bool(cap); });
        try_read([&] { Twain::read_current_byte(cap); });
        try_read([&] { Twain::fixed_str_to_utf8(Twain::read_current_str64(cap)); });
        try_read([&] { Twain::fixed_str_to_utf8(Twain::read_current_str255(cap)); });
    }
    if (record.hContainer != handle) std::abort();
    if (handle != nullptr && kv_global_lock_count(handle) != 0) std::abort();
    kv_global_free(handle);
    return 0;
}
