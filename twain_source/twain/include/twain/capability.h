// The capability record and locked access to its container.
//
// Container bytes are read and written by offset through container_lock,
// never through pointers to packed records: the containers are 2-byte packed
// and their 32-bit fields sit at offsets such as 2 and 6.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "twain/exceptions.h"
#include "twain/twain_defs.h"

namespace Twain {

static_assert(std::endian::native == std::endian::little,
              "container fields are stored as little-endian, as on the host");

// A locked container: unlocks its handle when it goes (never frees it). Lives
// within one operation: lock, read or write, unlock. The size is the handle's
// usable size when the memory can tell it; then every access is checked.
class container_lock {
public:
    container_lock(TW_HANDLE handle, unsigned char* bytes, std::optional<std::size_t> size) noexcept
        : handle_(handle), bytes_(bytes), size_(size) {}
    ~container_lock();
    container_lock(container_lock&& other) noexcept;
    container_lock& operator=(container_lock&&) = delete;
    container_lock(const container_lock&) = delete;
    container_lock& operator=(const container_lock&) = delete;

    TW_HANDLE handle() const { return handle_; }
    unsigned char* bytes() const { return bytes_; }
    std::optional<std::size_t> size() const { return size_; }

    // True when `length` bytes from `offset` lie inside the container. With
    // its size unknown only a plainly impossible place is refused: one past
    // the largest container the 32-bit memory functions can allocate.
    bool holds(std::size_t offset, std::size_t length) const {
        const std::size_t limit = size_ ? *size_ : kLargestContainer;
        return offset <= limit && length <= limit - offset;
    }
    static constexpr std::size_t kLargestContainer = 0xFFFFFFFFu;

    // Reads a value; a read past the end throws ContainerException (the
    // container came from an application and is malformed).
    template <class T>
    T read(std::size_t offset) const {
        T value;
        read_bytes(offset, &value, sizeof value);
        return value;
    }
    void read_bytes(std::size_t offset, void* out, std::size_t length) const {
        if (!holds(offset, length)) throw ContainerException();
        std::memcpy(out, bytes_ + offset, length);
    }

    // Writes a value; a write past the end is our own fault (std::out_of_range).
    template <class T>
    void write(std::size_t offset, const T& value) {
        write_bytes(offset, &value, sizeof value);
    }
    void write_bytes(std::size_t offset, const void* in, std::size_t length) {
        if (!holds(offset, length)) throw std::out_of_range("container write past its end");
        if (length != 0) std::memcpy(bytes_ + offset, in, length);
    }

private:
    TW_HANDLE handle_;
    unsigned char* bytes_;
    std::optional<std::size_t> size_;
};

// A TW_CAPABILITY that owns its container handle. Moved, never copied.
//
// Release rule: when a Capability is destroyed, or another record is moved
// into it, the handle it held is freed through the memory functions unless
// it is null or it is the application's own container of the capability
// call under way (app_container_in_flight). Containers that a handler builds
// and drops during a call are therefore freed; the application's is not.
//
// The application's TW_CAPABILITY is used in place through in_place(); moving
// a reply into it sets Cap, ConType and hContainer and hands the reply's
// container to the application.
class Capability : public TW_CAPABILITY {
public:
    // Cap 0, ConType 0, no container.
    Capability() noexcept : TW_CAPABILITY{0, 0, nullptr} {}
    // Cap = id, ConType TWON_DONTCARE16, no container.
    explicit Capability(TW_UINT16 id) noexcept : TW_CAPABILITY{id, TWON_DONTCARE16, nullptr} {}
    // A new zeroed container of `size` bytes (at least 2) whose ItemType is
    // set. Throws std::bad_alloc when the memory refuses it (nothing is then
    // held) and std::length_error for a size below 2.
    Capability(TW_UINT16 id, TW_UINT16 container_type, TW_UINT16 item_type, TW_UINT32 size);

    Capability(Capability&& other) noexcept;
    Capability& operator=(Capability&& other) noexcept;
    Capability(const Capability&) = delete;
    Capability& operator=(const Capability&) = delete;
    ~Capability();

    // The application's record seen as a Capability (same layout; no copy).
    static Capability& in_place(TW_CAPABILITY& record) noexcept {
        return static_cast<Capability&>(record);
    }

    // Lock the container for one operation. A null handle throws
    // DataException whatever ConType says; another ConType than the
    // operation's throws ContainerException; a handle the memory will not
    // lock throws DataException.
    container_lock lock_one_value() const { return lock_as(TWON_ONEVALUE); }
    container_lock lock_enumeration() const { return lock_as(TWON_ENUMERATION); }
    container_lock lock_range() const { return lock_as(TWON_RANGE); }
    container_lock lock_array() const { return lock_as(TWON_ARRAY); }

private:
    container_lock lock_as(TW_UINT16 container_type) const;
    void release_container() noexcept;
};

static_assert(sizeof(Capability) == sizeof(TW_CAPABILITY));
static_assert(std::is_standard_layout_v<Capability>);

}  // namespace Twain
