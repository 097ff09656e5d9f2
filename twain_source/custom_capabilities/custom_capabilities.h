// Custom capabilities 0x8801 to 0x8836: one per device option the scanner
// has, served by one of nine generated handler kinds chosen from the
// option's value type and constraint when the source opens.
//
// Group g (0..53) has the id 0x8801 + g and reads scanner_device getter
// 16 + g. A handler holds its source, its id and its getter only; it asks
// the getter and the device afresh at every call, and every reply it builds
// carries its own id, also when it answers for a legacy alias.
#pragma once

#include <cstdint>
#include <optional>

#include "entry/korvel_ds.h"
#include "skanvel/scanner_device.h"

namespace korvel {

inline constexpr int kCustomGroups = 54;
inline constexpr TW_UINT16 kFirstCustomId = 0x8801;
inline constexpr int kFirstCustomGetter = 16;

using option_getter = int32_t (skanvel::scanner_device::*)();

// One row of the member table (custom_members.cc).
struct custom_member {
    TW_UINT16 id;
    int getter_position;  // scanner_device operation
    option_getter getter;
    const char* getter_name;
    TW_UINT16 legacy_alias;  // 0 when none
};

// The row of group g (0..53).
const custom_member& custom_member_of(int group);

enum class custom_kind {
    list_int,     // custom_cap_list_int
    list_fixed,   // custom_cap_list_fixed
    list_string,  // custom_cap_list_string
    range_int,    // custom_cap_range_int
    range_fixed,  // custom_cap_range_fixed
    boolean,      // custom_cap_bool
    integer,      // custom_cap_int
    fixed,        // custom_cap_fixed
    string,       // custom_cap_string
};

// The kind for an option as get_option_info describes it; none for a range
// of anything but integers or floats. A boolean with a list constraint is
// served as a plain boolean: its values are booleans, not strings.
std::optional<custom_kind> choose_custom_kind(int32_t value_type, int32_t constraint);

// The nine kinds: a handler of group g (0..53) bound to `source`.
// Every kind answers MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET and
// MSG_RESET: SUCCESS, or FAILURE/TWCC_BADVALUE when the option number is
// below 1 at the write or the device refuses it. A reader's
// ContainerException or DataException, and std::bad_alloc, leave the
// handler. With an option number below 1 no value is read: numbers and
// booleans answer 0, strings empty, lists no items.
cap_handler custom_cap_list_int(korvel_ds& source, int group);
cap_handler custom_cap_list_fixed(korvel_ds& source, int group);
cap_handler custom_cap_list_string(korvel_ds& source, int group);
cap_handler custom_cap_range_int(korvel_ds& source, int group);
cap_handler custom_cap_range_fixed(korvel_ds& source, int group);
cap_handler custom_cap_bool(korvel_ds& source, int group);
cap_handler custom_cap_int(korvel_ds& source, int group);
cap_handler custom_cap_fixed(korvel_ds& source, int group);
cap_handler custom_cap_string(korvel_ds& source, int group);
cap_handler make_custom_handler(custom_kind kind, korvel_ds& source, int group);

// Registers, for each option the device has and describes, its id with
// flags 31 and the handler of its kind. Reports nothing; throws
// std::bad_alloc (entries made before stay).
void setup_custom_capabilities(korvel_ds& source);

}  // namespace korvel
