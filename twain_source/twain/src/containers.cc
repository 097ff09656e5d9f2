// Container builders and readers.
#include "twain/containers.h"

#include <limits>
#include <new>

namespace Twain {
namespace {

// The static_assert in make_enumeration_bool compares Bool against this size. Enumeration items
// are written sizeof(Stored) apart, so Bool must match the TW_BOOL width that item_size reports
// for TWTY_BOOL.
constexpr std::size_t kBoolSize = sizeof(TW_BOOL);
// This is the 2-byte ItemType plus the whole 66-byte string field. The builder writes all of the
// field, not only the text up to its NUL.
constexpr std::size_t kOneValueStr64Size = kTwOneValueItemOffset + sizeof(TW_STR64);    // 68
// This is the same layout for the 256-byte TW_STR255 field: ItemType, then the complete field.
constexpr std::size_t kOneValueStr255Size = kTwOneValueItemOffset + sizeof(TW_STR255);  // 258

// Enumeration size 14 + n * item size, refused when it does not fit the
// 32-bit size the memory functions take.
TW_UINT32 enumeration_size(TW_UINT32 n, std::size_t item) {
    // This is the largest size the memory functions can be asked for. Anything beyond it throws
    // instead of being narrowed.
    constexpr std::size_t kMax = std::numeric_limits<TW_UINT32>::max();
    // The bound is tested by division so that n * item is never computed when it could exceed 32
    // bits. For a 66-byte STR64 item, any n above (kMax - 14) / 66 throws bad_alloc, so callers
    // see it as an ordinary allocation failure.
    if (n > (kMax - kTwEnumItemListOffset) / item) throw std::bad_alloc();
    // For example, three STR64 items give 14 + 3 * 66 = 212 bytes, the size the str64 enumeration
    // test checks.
    return static_cast<TW_UINT32>(kTwEnumItemListOffset + n * item);
}

template <class T>
Capability one_value(TW_UINT16 id, TW_UINT16 item_type, std::size_t size, const T& item) {
    // The constructor allocates the container with ItemType set and the rest zeroed. It refuses a
    // size too small for the item type, throwing length_error before anything is allocated.
    Capability cap(id, TWON_ONEVALUE, item_type, static_cast<TW_UINT32>(size));
    container_lock lock = cap.lock_one_value();
    lock.write(kTwOneValueItemOffset, item);
    return cap;
}

// This allocates an enumeration of n items of item_type and fills in only the header. The items
// stay zero, as the creator tests show, for the caller to write afterwards.
Capability create_enumeration(TW_UINT16 id, TW_UINT16 item_type, TW_UINT32 n,
                              TW_UINT32 current_index, TW_UINT32 default_index) {
    // Both the container size and the later reader's stride come from item_size. For an item type
    // it does not know, the list takes no bytes.
    Capability cap(id, TWON_ENUMERATION, item_type, enumeration_size(n, item_size(item_type)));
    container_lock lock = cap.lock_enumeration();
    // NumItems and both indexes are stored as given, with no check that the indexes are below n.
    // An empty list with indexes 3 and 4 is written that way.
    lock.write(kTwEnumNumItemsOffset, n);
    lock.write(kTwEnumCurrentIndexOffset, current_index);
    lock.write(kTwEnumDefaultIndexOffset, default_index);
    return cap;
}

// Stored is the type written into the list, and it defaults to T. Fix32 values are stored as their
// 32-bit bit pattern, so the stride is sizeof(Stored) and must equal item_size(item_type).
template <class T, class Stored = T, class Convert>
Capability make_enumeration(TW_UINT16 id, TW_UINT16 item_type, const std::vector<T>& values,
                            TW_UINT32 current_index, TW_UINT32 default_index, Convert convert) {
    // The count is checked before it is narrowed to TW_UINT32. enumeration_size then checks the
    // byte total.
    if (values.size() > std::numeric_limits<TW_UINT32>::max()) throw std::bad_alloc();
    Capability cap = create_enumeration(id, item_type, static_cast<TW_UINT32>(values.size()),
                                        current_index, default_index);
    // The lock taken inside create_enumeration ended when that function returned, so the items are
    // written under a fresh lock on the same handle.
    container_lock lock = cap.lock_enumeration();
    for (std::size_t i = 0; i < values.size(); ++i) {
        Stored item = convert(values[i]);
        // Item i sits at 14 + i * sizeof(Stored). For example, the third UINT16 item (i = 2) lands
        // at 14 + 4 = 18.
        lock.write(kTwEnumItemListOffset + i * sizeof(Stored), item);
    }
    return cap;
}

// The range always has the fixed range size. The callers pass 32-bit values (TW_INT32, or Fix32
// already turned into bits), which fill each field.
template <class T>
Capability make_range(TW_UINT16 id, TW_UINT16 item_type, T minimum, T maximum, T step, T current,
                      T default_value) {
    // The size is the same for every item type, because each range field is 32 bits wide.
    Capability cap(id, TWON_RANGE, item_type, static_cast<TW_UINT32>(kTwRangeSize));
    container_lock lock = cap.lock_range();
    lock.write(kTwRangeMinOffset, minimum);
    lock.write(kTwRangeMaxOffset, maximum);
    lock.write(kTwRangeStepOffset, step);
    // Default is written before Current because that is their order in the container. The
    // parameters, though, take current before default_value, as the int32 range test shows.
    lock.write(kTwRangeDefaultOffset, default_value);
    lock.write(kTwRangeCurrentOffset, current);
    return cap;
}

// What a reader reads, for the item type check.
enum class ItemKind { Scalar, Fix32, Str64, Str255 };

// Scalar accepts every integer type and BOOL whatever its width, because one-value and range
// fields are always 32 bits. FIX32 and the two string types are accepted only by their own kind.
// An unknown item type is refused by every kind.
bool accepts(ItemKind kind, TW_UINT16 item_type) {
    switch (kind) {
        case ItemKind::Scalar:
            return item_type == TWTY_INT8 || item_type == TWTY_INT16 || item_type == TWTY_INT32 ||
                   item_type == TWTY_UINT8 || item_type == TWTY_UINT16 ||
                   item_type == TWTY_UINT32 || item_type == TWTY_BOOL;
        case ItemKind::Fix32:
            return item_type == TWTY_FIX32;
        case ItemKind::Str64:
            return item_type == TWTY_STR64;
        case ItemKind::Str255:
            return item_type == TWTY_STR255;
    }
    // This is reached only for a kind value outside the four enumerators.
    return false;
}

// The reader family: T is the value read (its size is the item width in an
// enumeration; in a one-value or range it is the low part of the 32-bit field).
template <class T>
T read_current(const Capability& cap, ItemKind kind, bool range_accepted) {
    // In an enumeration this is the stride and must equal the item type's size. In a one-value or
    // range it is only how many low bytes of the field are read.
    constexpr std::size_t width = sizeof(T);
    // The record's ConType picks the lock. Each lock_* call first throws DataException for a null
    // handle, then ContainerException if the container type differs.
    TW_UINT16 container_type = cap.ConType;
    // A one-value's Item is read at its fixed offset as T. A UINT16 one-value holding 0x00010002
    // therefore reads as 0x00010002 through the int32 reader. lock.read refuses a read past the
    // handle only when the handle's size is known.
    if (container_type == TWON_ONEVALUE) {
        container_lock lock = cap.lock_one_value();
        if (!accepts(kind, lock.read<TW_UINT16>(kTwItemTypeOffset))) throw ContainerException();
        return lock.read<T>(kTwOneValueItemOffset);
    }
    // The code, bool and string readers pass false. A range then falls through to the final throw,
    // even if its item type is accepted.
    if (container_type == TWON_RANGE && range_accepted) {
        container_lock lock = cap.lock_range();
        if (!accepts(kind, lock.read<TW_UINT16>(kTwItemTypeOffset))) throw ContainerException();
        // Only the low sizeof(T) bytes of Current are taken. With Current 0x8001FFFF the uint16
        // reader returns 0xFFFF and the byte reader returns 0xFF.
        return lock.read<T>(kTwRangeCurrentOffset);
    }
    if (container_type == TWON_ENUMERATION) {
        container_lock lock = cap.lock_enumeration();
        // Unlike the other containers, items here are packed at their own width, so the reader's
        // width must match item_size. The int32 reader therefore refuses a UINT16 list even though
        // Scalar accepts UINT16.
        TW_UINT16 item_type = lock.read<TW_UINT16>(kTwItemTypeOffset);
        if (!accepts(kind, item_type) || item_size(item_type) != width) throw ContainerException();
        TW_UINT32 count = lock.read<TW_UINT32>(kTwEnumNumItemsOffset);
        TW_UINT32 current = lock.read<TW_UINT32>(kTwEnumCurrentIndexOffset);
        // With NumItems 0 every index fails this check, so an empty enumeration is refused before
        // any item is touched.
        if (current >= count) throw ContainerException();
        // 64-bit: count * 256 cannot overflow.
        if (!lock.holds(kTwEnumItemListOffset, std::size_t{count} * width))
            throw ContainerException();
        // The current item's offset is 14 + current * width. For example, CurrentIndex 1 in a
        // UINT8 list reads byte 15.
        return lock.read<T>(kTwEnumItemListOffset + std::size_t{current} * width);
    }
    // This covers arrays, unknown container types, and ranges when range_accepted is false. None
    // of these locks the handle.
    throw ContainerException();
}

}  // namespace

// This maps each item type to its byte width, with BOOL as 2. It returns 0 for any type not
// listed, which read_current never meets because accepts has refused those types first.
std::size_t item_size(TW_UINT16 item_type) {
    switch (item_type) {
        case TWTY_INT8:
        case TWTY_UINT8:
            return 1;
        case TWTY_INT16:
        case TWTY_UINT16:
        case TWTY_BOOL:
            return 2;
        case TWTY_INT32:
        case TWTY_UINT32:
        case TWTY_FIX32:
            return 4;
        case TWTY_STR64:
            return sizeof(TW_STR64);
        case TWTY_STR255:
            return sizeof(TW_STR255);
        default:
            return 0;
    }
}

Capability make_one_value_int16(TW_UINT16 id, const TW_INT16& value) {
    // The int16 value is widened to TW_INT32 so the 32-bit Item is sign-extended: -1 is stored as
    // 0xFFFFFFFF.
    return one_value(id, TWTY_INT16, kTwOneValueSize, static_cast<TW_INT32>(value));
}

Capability make_one_value_uint16(TW_UINT16 id, const TW_UINT16& value) {
    // The uint16 value is zero-extended to fill the 32-bit Item, so 65535 is stored as 0x0000FFFF.
    return one_value(id, TWTY_UINT16, kTwOneValueSize, static_cast<TW_UINT32>(value));
}

Capability make_one_value_bool(TW_UINT16 id, const Bool& value) {
    // Any value is_true accepts is written as 1, and anything else as 0. The one-value therefore
    // never holds a raw Bool such as 2.
    return one_value(id, TWTY_BOOL, kTwOneValueSize, TW_UINT32{is_true(value) ? 1u : 0u});
}

Capability make_one_value_int32(TW_UINT16 id, const TW_INT32& value) {
    return one_value(id, TWTY_INT32, kTwOneValueSize, value);
}

Capability make_one_value_uint32(TW_UINT16 id, const TW_UINT32& value) {
    return one_value(id, TWTY_UINT32, kTwOneValueSize, value);
}

Capability make_one_value_fix32(TW_UINT16 id, const Fix32& value) {
    // fix32_bits puts Whole in the low half and Frac in the high half. Fix32{-3, 49152} becomes
    // 0xC000FFFD.
    return one_value(id, TWTY_FIX32, kTwOneValueSize, fix32_bits(value));
}

Capability make_one_value_str64(TW_UINT16 id, const Str64& value) {
    // The whole Str64 array is copied, including any bytes after its NUL.
    return one_value(id, TWTY_STR64, kOneValueStr64Size, value);
}

Capability make_one_value_str255(TW_UINT16 id, const Str255& value) {
    return one_value(id, TWTY_STR255, kOneValueStr255Size, value);
}

// The creators fix only the item type. The items stay zero until the caller writes them.
Capability create_enumeration_int32(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                    TW_UINT32 default_index) {
    return create_enumeration(id, TWTY_INT32, n, current_index, default_index);
}

Capability create_enumeration_fix32(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                    TW_UINT32 default_index) {
    return create_enumeration(id, TWTY_FIX32, n, current_index, default_index);
}

Capability create_enumeration_uint16(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                     TW_UINT32 default_index) {
    return create_enumeration(id, TWTY_UINT16, n, current_index, default_index);
}

Capability create_enumeration_bool(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                   TW_UINT32 default_index) {
    return create_enumeration(id, TWTY_BOOL, n, current_index, default_index);
}

Capability create_enumeration_str64(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                    TW_UINT32 default_index) {
    return create_enumeration(id, TWTY_STR64, n, current_index, default_index);
}

Capability create_enumeration_uint32(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                     TW_UINT32 default_index) {
    return create_enumeration(id, TWTY_UINT32, n, current_index, default_index);
}

Capability make_enumeration_int32(TW_UINT16 id, const Enumeration<TW_INT32>& value) {
    return make_enumeration(id, TWTY_INT32, value.values, value.current_index, value.default_index,
                            [](TW_INT32 v) { return v; });
}

Capability make_enumeration_fix32(TW_UINT16 id, const Enumeration<Fix32>& value) {
    // Fix32 values are stored as TW_UINT32 bits, so the stride is 4 bytes, matching
    // item_size(TWTY_FIX32).
    return make_enumeration<Fix32, TW_UINT32>(id, TWTY_FIX32, value.values, value.current_index,
                                              value.default_index,
                                              [](Fix32 v) { return fix32_bits(v); });
}

Capability make_enumeration_uint16(TW_UINT16 id, const Enumeration<TW_UINT16>& value) {
    return make_enumeration(id, TWTY_UINT16, value.values, value.current_index, value.default_index,
                            [](TW_UINT16 v) { return v; });
}

Capability make_enumeration_str64(TW_UINT16 id, const Enumeration<Str64>& value) {
    return make_enumeration(id, TWTY_STR64, value.values, value.current_index, value.default_index,
                            [](const Str64& v) { return v; });
}

// The indexes come before the values here, unlike in the other builders. The Bool values are
// copied unchanged, so a Bool{2} stays 2 in the list.
Capability make_enumeration_bool(TW_UINT16 id, TW_UINT32 current_index, TW_UINT32 default_index,
                                 const std::vector<Bool>& values) {
    // This keeps the stride sizeof(Bool) equal to the 2 bytes item_size gives TWTY_BOOL.
    static_assert(sizeof(Bool) == kBoolSize);
    return make_enumeration(id, TWTY_BOOL, values, current_index, default_index,
                            [](Bool v) { return v; });
}

Capability make_range_int32(TW_UINT16 id, TW_INT32 minimum, TW_INT32 maximum, TW_INT32 step,
                            TW_INT32 current, TW_INT32 default_value) {
    return make_range(id, TWTY_INT32, minimum, maximum, step, current, default_value);
}

Capability make_range_fix32(TW_UINT16 id, Fix32 minimum, Fix32 maximum, Fix32 step, Fix32 current,
                            Fix32 default_value) {
    // Each bound is converted to its bit pattern, so make_range writes five 32-bit fields.
    return make_range(id, TWTY_FIX32, fix32_bits(minimum), fix32_bits(maximum), fix32_bits(step),
                      fix32_bits(current), fix32_bits(default_value));
}

TW_INT32 read_current_int32(const Capability& cap) {
    // This reader accepts a one-value, range or enumeration of any integer or BOOL item type. In
    // an enumeration, only 4-byte items pass the width check.
    return read_current<TW_INT32>(cap, ItemKind::Scalar, true);
}

Fix32 read_current_fix32(const Capability& cap) {
    // This reads the raw 32 bits of a FIX32 item and splits them back into Whole (low half) and
    // Frac (high half).
    return fix32_from_bits(read_current<TW_UINT32>(cap, ItemKind::Fix32, true));
}

TW_INT32 read_current_code32(const Capability& cap) {
    // This is the same as read_current_int32 but refuses a range.
    return read_current<TW_INT32>(cap, ItemKind::Scalar, false);
}

TW_INT16 read_current_int16(const Capability& cap) {
    return read_current<TW_INT16>(cap, ItemKind::Scalar, true);
}

TW_UINT16 read_current_uint16(const Capability& cap) {
    return read_current<TW_UINT16>(cap, ItemKind::Scalar, true);
}

TW_UINT16 read_current_code16(const Capability& cap) {
    return read_current<TW_UINT16>(cap, ItemKind::Scalar, false);
}

Bool read_current_bool(const Capability& cap) {
    // The raw 16 bits are cast without normalising, so a stored 7 comes back as Bool{7}. A range
    // is refused.
    return static_cast<Bool>(read_current<TW_UINT16>(cap, ItemKind::Scalar, false));
}

TW_UINT8 read_current_byte(const Capability& cap) {
    // In a one-value or range this is the lowest byte of the 32-bit field. In an enumeration it
    // needs 1-byte items.
    return read_current<TW_UINT8>(cap, ItemKind::Scalar, true);
}

Str64 read_current_str64(const Capability& cap) {
    // A range is refused, and only a TWTY_STR64 item type is read. The whole 66-byte field is
    // returned.
    return read_current<Str64>(cap, ItemKind::Str64, false);
}

Str255 read_current_str255(const Capability& cap) {
    return read_current<Str255>(cap, ItemKind::Str255, false);
}

}  // namespace Twain
