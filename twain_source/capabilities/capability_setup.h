// Capability registration of a korvel_ds: the registration table, the
// legacy aliases and the CAP_SUPPORTEDCAPS handler.
//
// A row's handler factory builds the row's cap_handler for one source. A
// row whose factory is still null registers nothing, so its id answers
// TWCC_CAPUNSUPPORTED and MSG_QUERYSUPPORT 0 until a handler exists for it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "entry/korvel_ds.h"

namespace korvel {

inline constexpr TW_UINT32 kQueryReadOnly = TWQC_GET | TWQC_GETDEFAULT | TWQC_GETCURRENT;  // 13
inline constexpr TW_UINT32 kQueryFull = kQueryReadOnly | TWQC_SET | TWQC_RESET;            // 31

using handler_factory = cap_handler (*)(korvel_ds& source);

struct registration_row {
    TW_UINT16 id;
    TW_UINT32 flags;
    handler_factory make;  // null: no handler yet
    int copy_of;           // row number whose handler this row copies; 0 none
    bool ui_only;          // registered only when the device has a window
};

// The 62 rows in registration order; rows 61 and 62 follow the custom ids.
inline constexpr int kRegistrationRows = 62;
inline constexpr int kRowsBeforeCustom = 60;
const std::array<registration_row, kRegistrationRows>& registration_table();

struct legacy_alias {
    TW_UINT16 alias;
    TW_UINT16 generic;  // custom id whose flags and handler the alias copies
};
inline constexpr int kLegacyAliases = 21;
const std::array<legacy_alias, kLegacyAliases>& legacy_alias_table();

// Writes flags then handler under id (each created or overwritten).
void register_capability(korvel_ds& source, TW_UINT16 id, TW_UINT32 flags, cap_handler handler);

// The whole set-up with the given table (setup_capabilities passes
// registration_table()). Calls has_ui once, stores it in `indicators`,
// and registers the custom ids and the aliases. Throws std::bad_alloc.
void setup_capabilities_with(korvel_ds& source,
                             std::span<const registration_row, kRegistrationRows> table);

// CAP_SUPPORTEDCAPS: a TW_ARRAY of TWTY_UINT16 of every id in cap_maps.handlers,
// ascending. GET, GETCURRENT and GETDEFAULT only; others
// FAILURE/TWCC_CAPBADOPERATION with the record untouched.
cap_handler make_supported_caps_handler(korvel_ds& source);

}  // namespace korvel
