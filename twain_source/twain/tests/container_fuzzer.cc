// Every reader over an application container made from fuzz input.
// Input: byte 0 picks the container type (low 3 bits: 3..6 and two others),
// the rest is the container's bytes. A reader may answer or throw
// ContainerException / DataException; anything else (or an over-read under
// ASan) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "twain/containers.h"
#include "twain/memory.h"
#include "twain/strings.h"
#include "twain_dsm/dsm_control.h"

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
    static bool installed = [] {
        TW_ENTRYPOINT entry{};
        kv_dsm_get_entrypoint(&entry);
        Twain::install_memory_functions(entry);
        return true;
    }();
    (void)installed;

    // The handle holds exactly the input's bytes, so any read past them is
    // caught by ASan.
    TW_HANDLE handle = size > 1 ? kv_dsm_mem_allocate(static_cast<TW_UINT32>(size - 1)) : nullptr;
    if (handle != nullptr) {
        std::memcpy(kv_dsm_mem_lock(handle), data + 1, size - 1);
        kv_dsm_mem_unlock(handle);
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
    kv_dsm_mem_free(handle);
    kv_dsm_memory_counters counters{};
    kv_dsm_get_memory_counters(&counters);
    if (counters.live_handles != 0 || counters.lock_balance != 0) std::abort();
    return 0;
}
