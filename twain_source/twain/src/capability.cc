// Capability records: ownership of the container handle and locking.
#include "twain/capability.h"

#include <new>

#include "twain/memory.h"

namespace Twain {

// Only unlocks; freeing belongs to the Capability. A null handle marks a lock that was moved from.
container_lock::~container_lock() {
    if (handle_ != nullptr) mem_unlock(handle_);
}

container_lock::container_lock(container_lock&& other) noexcept
    : handle_(other.handle_), bytes_(other.bytes_), size_(other.size_) {
    // Nulling the source's handle keeps its destructor from unlocking a second time.
    other.handle_ = nullptr;
    other.bytes_ = nullptr;
}

Capability::Capability(TW_UINT16 id, TW_UINT16 container_type, TW_UINT16 item_type, TW_UINT32 size)
    : TW_CAPABILITY{id, container_type, nullptr} {
    // Checked before allocating, so nothing is held when this throws.
    if (size < sizeof(TW_UINT16)) throw std::length_error("container smaller than its ItemType");
    TW_HANDLE handle = mem_allocate(size);
    if (handle == nullptr) throw std::bad_alloc();
    void* bytes = mem_lock(handle);
    // hContainer is still null and a throwing constructor runs no destructor, so the handle must
    // be freed here.
    if (bytes == nullptr) {
        // Not the application's: nothing else refers to it yet.
        mem_free(handle);
        throw std::bad_alloc();
    }
    std::memcpy(static_cast<unsigned char*>(bytes) + kTwItemTypeOffset, &item_type,
                sizeof item_type);
    mem_unlock(handle);
    // Set only after every step succeeds; any earlier throw leaves the record without a container.
    hContainer = handle;
}

Capability::Capability(Capability&& other) noexcept
    : TW_CAPABILITY{other.Cap, other.ConType, other.hContainer} {
    // The source keeps no handle, so its destructor frees nothing.
    other.hContainer = nullptr;
}

Capability& Capability::operator=(Capability&& other) noexcept {
    // Without this check, a self-move would free the handle it then keeps.
    if (this != &other) {
        release_container();
        Cap = other.Cap;
        ConType = other.ConType;
        hContainer = other.hContainer;
        other.hContainer = nullptr;
    }
    return *this;
}

Capability::~Capability() { release_container(); }

void Capability::release_container() noexcept {
    TW_HANDLE handle = hContainer;
    if (handle != nullptr && handle != app_container_in_flight()) mem_free(handle);
    hContainer = nullptr;
}

container_lock Capability::lock_as(TW_UINT16 container_type) const {
    TW_HANDLE handle = hContainer;
    // Tested before ConType, so a null handle throws DataException whatever the record claims.
    if (handle == nullptr) throw DataException();
    if (ConType != container_type) throw ContainerException();
    void* bytes = mem_lock(handle);
    if (bytes == nullptr) throw DataException();
    return container_lock(handle, static_cast<unsigned char*>(bytes), mem_size(handle));
}

}  // namespace Twain
