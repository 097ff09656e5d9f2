// Builders of reply containers and readers of the application's containers.
//
// Builders return a new Capability (Cap = the id given) that the handler moves
// into the application's record or drops. Each throws std::bad_alloc when the
// memory functions refuse the container; nothing else.
//
// Readers take the application's record, lock, copy and unlock; they never
// keep a lock or free the handle. They check what they read:
// - the container type is one the reader accepts (ContainerException, also
//   for a null handle), and the handle is not null (DataException);
// - the ItemType is one the reader reads: integers and TWTY_BOOL for the
//   integer and boolean readers, TWTY_FIX32 for read_current_fix32, exactly
//   TWTY_STR64 / TWTY_STR255 for the string readers; in an enumeration the
//   item size must also be the reader's width (ContainerException);
// - an enumeration's CurrentIndex is below NumItems and the container holds
//   all NumItems items; every field read lies inside the handle's size when
//   the memory can tell it (ContainerException).
// Both exceptions are answered TWRC_FAILURE / TWCC_BADVALUE by dispatch.
#pragma once

#include <vector>

#include "twain/capability.h"
#include "twain/values.h"

namespace Twain {

// An enumeration's values, in order, with its current and default indices
// (stored as given, not checked against the count).
template <class T>
struct Enumeration {
    std::vector<T> values;
    TW_UINT32 current_index = 0;
    TW_UINT32 default_index = 0;
};

// Item size of a TWTY_ code in an enumeration or array; 0 for a type the
// data source does not read.
std::size_t item_size(TW_UINT16 item_type);

// One-value builders: TW_ONEVALUE of 6 bytes (68 for TWTY_STR64, 258 for
// TWTY_STR255). Narrow values stand in the low bytes of the 32-bit Item.
Capability make_one_value_int16(TW_UINT16 id, const TW_INT16& value);    // sign-extended
Capability make_one_value_uint16(TW_UINT16 id, const TW_UINT16& value);  // zero-extended
Capability make_one_value_bool(TW_UINT16 id, const Bool& value);         // Item 1 or 0
Capability make_one_value_int32(TW_UINT16 id, const TW_INT32& value);
Capability make_one_value_uint32(TW_UINT16 id, const TW_UINT32& value);
Capability make_one_value_fix32(TW_UINT16 id, const Fix32& value);
Capability make_one_value_str64(TW_UINT16 id, const Str64& value);    // 66 bytes, whole
Capability make_one_value_str255(TW_UINT16 id, const Str255& value);  // 256 bytes, whole

// Enumeration creators: 14 + n * item size bytes, NumItems and the indices
// set, ItemList zeroed for the caller to fill under lock_enumeration.
Capability create_enumeration_int32(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                    TW_UINT32 default_index);
Capability create_enumeration_fix32(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                    TW_UINT32 default_index);
Capability create_enumeration_uint16(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                     TW_UINT32 default_index);
Capability create_enumeration_bool(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                   TW_UINT32 default_index);
Capability create_enumeration_str64(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                    TW_UINT32 default_index);
Capability create_enumeration_uint32(TW_UINT16 id, TW_UINT32 n, TW_UINT32 current_index,
                                     TW_UINT32 default_index);

// Enumeration builders: item i at offset 14 + i * item size.
Capability make_enumeration_int32(TW_UINT16 id, const Enumeration<TW_INT32>& value);
Capability make_enumeration_fix32(TW_UINT16 id, const Enumeration<Fix32>& value);
Capability make_enumeration_uint16(TW_UINT16 id, const Enumeration<TW_UINT16>& value);
Capability make_enumeration_str64(TW_UINT16 id, const Enumeration<Str64>& value);
// The booleans are copied unchanged (a 2 stays 2).
Capability make_enumeration_bool(TW_UINT16 id, TW_UINT32 current_index, TW_UINT32 default_index,
                                 const std::vector<Bool>& values);

// Range builders: 22-byte TW_RANGE. Note the argument order: current before
// default.
Capability make_range_int32(TW_UINT16 id, TW_INT32 minimum, TW_INT32 maximum, TW_INT32 step,
                            TW_INT32 current, TW_INT32 default_value);
Capability make_range_fix32(TW_UINT16 id, Fix32 minimum, Fix32 maximum, Fix32 step, Fix32 current,
                            Fix32 default_value);

// Readers: the current value of the application's container. Accepted
// container types: O one-value, E enumeration (item at CurrentIndex), R range
// (CurrentValue); TWON_ARRAY and anything else throw ContainerException.
TW_INT32 read_current_int32(const Capability& cap);    // O E R
Fix32 read_current_fix32(const Capability& cap);       // O E R
TW_INT32 read_current_code32(const Capability& cap);   // O E
TW_INT16 read_current_int16(const Capability& cap);    // O E R (low half)
TW_UINT16 read_current_uint16(const Capability& cap);  // O E R (low half)
TW_UINT16 read_current_code16(const Capability& cap);  // O E   (low half)
Bool read_current_bool(const Capability& cap);         // O E   (16 bits as stored)
TW_UINT8 read_current_byte(const Capability& cap);     // O E R (low byte)
Str64 read_current_str64(const Capability& cap);       // O E   (66 bytes, NUL or not)
Str255 read_current_str255(const Capability& cap);     // O E   (256 bytes, NUL or not)

}  // namespace Twain
