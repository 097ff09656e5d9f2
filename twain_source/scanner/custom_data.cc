// The scanner's opaque settings block, carried between the application and
// skanvel. The source keeps nothing of it.
#include <cstddef>
#include <new>
#include <optional>

#include "entry/korvel_ds.h"
#include "twain/memory.h"

namespace korvel {

using Twain::Result;

// Results: SEQERROR without a device; SUCCESS with the record untouched when
// skanvel reports no size; SUCCESS with InfoLength and a new handle (the
// application's from then on; a handle hData held before is not freed).
// Throws std::bad_alloc when the handle cannot be allocated; LOWMEMORY when it
// cannot be locked (the handle is freed, the record untouched).
Result korvel_ds::custom_ds_data_get(pTW_IDENTITY, TW_CUSTOMDSDATA& data) {
    if (device == nullptr) return Result::failure(TWCC_SEQERROR);
    uint32_t size = 0;
    if (device->get_custom_data(nullptr, &size) != skanvel::kCustomDataSizeGiven)
        return Result::success();
    TW_HANDLE handle = Twain::mem_allocate(size);
    if (handle == nullptr) throw std::bad_alloc();
    void* block = Twain::mem_lock(handle);
    if (block == nullptr) {
        Twain::mem_free(handle);
        return Result::failure(TWCC_LOWMEMORY);
    }
    uint32_t written = size;
    device->get_custom_data(block, &written);  // skanvel's answer adds nothing
    Twain::mem_unlock(handle);
    data.InfoLength = size;
    data.hData = handle;
    return Result::success();
}

// Results: SEQERROR without a device; BADVALUE for a null handle, one that
// cannot be locked or an InfoLength beyond the handle's known size (skanvel is not called);
// otherwise SUCCESS whatever skanvel made of the block. The handle stays the application's.
Result korvel_ds::custom_ds_data_set(pTW_IDENTITY, TW_CUSTOMDSDATA& data) {
    if (device == nullptr) return Result::failure(TWCC_SEQERROR);
    if (data.hData == nullptr) return Result::failure(TWCC_BADVALUE);
    // A length past the handle's end would have skanvel read foreign memory.
    const std::optional<std::size_t> capacity = Twain::mem_size(data.hData);
    if (capacity && data.InfoLength > *capacity) return Result::failure(TWCC_BADVALUE);
    const void* block = Twain::mem_lock(data.hData);
    if (block == nullptr) return Result::failure(TWCC_BADVALUE);
    device->set_custom_data(block, data.InfoLength);
    Twain::mem_unlock(data.hData);
    return Result::success();
}

}  // namespace korvel
