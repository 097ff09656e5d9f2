// The shapes that several capability handlers share, each one handler driven
// by a row of constants: a value the source keeps itself, a device option
// that is either on or off, and a device option that lists codes. A
// capability's handler passes its row; the rows live beside the
// capabilities they describe.
#pragma once

#include "capabilities/handler_support.h"

namespace korvel::caps {

// A value kept in the source. MSG_GET and MSG_GETCURRENT show the current
// value, MSG_GETDEFAULT the default; MSG_SET stores what `set` accepts;
// MSG_RESET builds its answer, stores the default and answers.
struct kept_value {
    TW_UINT16 id;
    TW_UINT16 item_type;  // TWTY_BOOL or TWTY_UINT16
    TW_UINT16 default_value;
    TW_UINT16 (*current)(const korvel_ds&);
    // MSG_SET: checks and stores the value sent (a boolean's 16 bits as they
    // came); a refusal's result is the answer.
    Result (*set)(korvel_ds&, TW_UINT16 sent);
    // MSG_GET's reply; null for the current value as a one-value.
    Capability (*listed)(korvel_ds&, const kept_value&) = nullptr;
    // MSG_RESET's store of the default; null for `set` of the default.
    void (*reset)(korvel_ds&) = nullptr;
    bool reset_answers = true;  // false: MSG_RESET leaves cap as it came
};
Result row_handler(const kept_value& row, korvel_ds& ds, Msg msg, Capability& cap);

// A device option that is on or off, shown as one of two values. The device
// takes one byte, 1 for on, unless `sent_as_bool`: then the TWAIN boolean's
// 16 bits as they came (and TRUE or FALSE for a reset).
struct device_switch {
    TW_UINT16 id;
    device_getter getter;
    TW_UINT16 item_type;            // TWTY_BOOL, TWTY_UINT16 or TWTY_INT32
    TW_UINT32 shown_off, shown_on;  // what the application sees
    bool listed;                    // MSG_GET: an enumeration of off and on
    bool on_while_unknown;          // shown while the device reports nothing
    bool default_on;                // MSG_GETDEFAULT, and what MSG_RESET writes
    TW_UINT16 failure_code = TWCC_BADVALUE;
    bool sent_as_bool = false;
};
Result row_handler(const device_switch& row, korvel_ds& ds, Msg msg, Capability& cap);

// A device option whose listed values are codes, shown as 16-bit values.
// MSG_GET: an enumeration of the shown list, its indices at the first (or
// the last) position holding the current value and the default, compared
// as device values; MSG_RESET writes the default and answers nothing.
struct device_code_list {
    TW_UINT16 id;
    device_getter getter;
    TW_UINT16 (*shown)(int32_t device_value);
    int32_t (*sent)(const Capability& cap);  // MSG_SET: the device value to write
    bool last_position;
};
Result row_handler(const device_code_list& row, korvel_ds& ds, Msg msg, Capability& cap);

// The handler of one row bound to one source; row and source outlive it.
template <class Row>
cap_handler bind_row(const Row& row, korvel_ds& ds) {
    return [row = &row, source = &ds](Msg msg, Capability& cap) {
        return row_handler(*row, *source, msg, cap);
    };
}

}  // namespace korvel::caps
