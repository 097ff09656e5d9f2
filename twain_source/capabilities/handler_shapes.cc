// The kept-value and device-switch handlers (see handler_shapes.h).
//
// Both build a reset's answer before changing anything, so an allocation
// failure leaves the source and the device as they were.
#include "capabilities/handler_shapes.h"

namespace korvel::caps {

namespace {

// Chooses the reply type from the row's item type. Anything other than BOOL and INT32 is sent as
// TWTY_UINT16 and cut to its low 16 bits.
Capability one_value(TW_UINT16 id, TW_UINT16 item_type, TW_UINT32 value) {
    switch (item_type) {
        case TWTY_BOOL:
            // Any non-zero stored value answers TRUE.
            return Twain::make_one_value_bool(id, Twain::to_bool(value != 0));
        case TWTY_INT32:
            return Twain::make_one_value_int32(id, static_cast<TW_INT32>(value));
        default:
            return Twain::make_one_value_uint16(id, static_cast<TW_UINT16>(value));
    }
}

}  // namespace

Result row_handler(const kept_value& row, korvel_ds& ds, Msg msg, Capability& cap) {
    switch (msg) {
        case MSG_SET: {
            // A boolean row still reaches `set` as a 16-bit value, so both row kinds share one
            // setter.
            const TW_UINT16 sent = row.item_type == TWTY_BOOL
                                       ? static_cast<TW_UINT16>(Twain::read_current_bool(cap))
                                       : Twain::read_current_code16(cap);
            return row.set(ds, sent);
        }
        case MSG_GET:
            // A row without a list builder answers MSG_GET like MSG_GETCURRENT.
            if (row.listed != nullptr) return place(cap, row.listed(ds, row));
            [[fallthrough]];
        case MSG_GETCURRENT:
            return place(cap, one_value(row.id, row.item_type, row.current(ds)));
        case MSG_GETDEFAULT:
            return place(cap, one_value(row.id, row.item_type, row.default_value));
        case MSG_RESET: {
            // Rows that do not answer resets write the default and report success with cap left as
            // it came.
            if (!row.reset_answers) {
                row.set(ds, row.default_value);
                return Result::success();
            }
            Capability reply = one_value(row.id, row.item_type, row.default_value);
            // A row-specific reset, when present, replaces writing the default through `set`.
            if (row.reset != nullptr) {
                row.reset(ds);
            } else {
                row.set(ds, row.default_value);
            }
            return place(cap, std::move(reply));
        }
        default:
            return bad_operation();
    }
}

Result row_handler(const device_switch& row, korvel_ds& ds, Msg msg, Capability& cap) {
    auto shown = [&](bool on) { return on ? row.shown_on : row.shown_off; };
    switch (msg) {
        case MSG_SET: {
            // Rows flagged to send the boolean hand the device the TWAIN value unchanged, skipping
            // the on/off comparison.
            if (row.sent_as_bool) {
                const Twain::Bool sent = Twain::read_current_bool(cap);
                return write_option(ds, row.getter, &sent, row.failure_code);
            }
            bool on = false;
            switch (row.item_type) {
                case TWTY_BOOL:
                    on = Twain::is_true(Twain::read_current_bool(cap));
                    break;
                case TWTY_INT32:
                    // Compared as unsigned, matching the TW_UINT32 patterns stored in the row. Any
                    // value other than the on value counts as off.
                    on = static_cast<TW_UINT32>(Twain::read_current_code32(cap)) == row.shown_on;
                    break;
                default:
                    on = Twain::read_current_code16(cap) == row.shown_on;
                    break;
            }
            // Apart from the rows that send the boolean unchanged, the device option receives a
            // single byte, 1 or 0.
            const uint8_t device_value = on ? 1 : 0;
            return write_option(ds, row.getter, &device_value, row.failure_code);
        }
        case MSG_GET:
        case MSG_GETCURRENT: {
            working<bool> w;
            // Preset so a failed read reports the row's chosen state instead of an unset one.
            w.current = row.on_while_unknown;
            read_values(ds, row.getter, w, kCurrentOnly);
            // Indices 1 and 0 pick `on` and `off` from the two-item list for the current and
            // default states.
            if (msg == MSG_GET && row.listed) {
                const auto off = static_cast<TW_UINT16>(row.shown_off);
                const auto on = static_cast<TW_UINT16>(row.shown_on);
                return place(
                    cap, Twain::make_enumeration_uint16(
                             row.id, {{off, on}, w.current ? 1u : 0u, row.default_on ? 1u : 0u}));
            }
            return place(cap, one_value(row.id, row.item_type, shown(w.current)));
        }
        case MSG_GETDEFAULT:
            return place(cap, one_value(row.id, row.item_type, shown(row.default_on)));
        case MSG_RESET: {
            Capability reply = one_value(row.id, row.item_type, shown(row.default_on));
            if (row.sent_as_bool) {
                const Twain::Bool def = Twain::to_bool(row.default_on);
                return reset_to(ds, cap, row.getter, &def, std::move(reply), row.failure_code);
            }
            const uint8_t def = row.default_on ? 1 : 0;
            return reset_to(ds, cap, row.getter, &def, std::move(reply), row.failure_code);
        }
        default:
            return bad_operation();
    }
}

Result row_handler(const device_code_list& row, korvel_ds& ds, Msg msg, Capability& cap) {
    if (msg == MSG_SET) {
        const int32_t device_value = row.sent(cap);
        return write_option(ds, row.getter, &device_value);
    }
    if (!is_get(msg) && msg != MSG_RESET) return bad_operation();
    working<int32_t> w;
    read_values(ds, row.getter, w, kWithDefault | kWithList);
    // Some rows want the last occurrence of a repeated device code, others the first.
    auto position = [&](int32_t value) {
        return row.last_position ? last_match(w.list, value, equal_to)
                                 : first_match(w.list, value, equal_to);
    };
    switch (msg) {
        case MSG_GET: {
            Twain::Enumeration<TW_UINT16> e;
            for (int32_t v : w.list) e.values.push_back(row.shown(v));
            e.current_index = position(w.current);
            e.default_index = position(w.default_value);
            return place(cap, Twain::make_enumeration_uint16(row.id, e));
        }
        case MSG_GETCURRENT:
            return place(cap, Twain::make_one_value_uint16(row.id, row.shown(w.current)));
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_uint16(row.id, row.shown(w.default_value)));
        default:
            // The device default is written with no reply placed, unlike the other resets here.
            return write_option(ds, row.getter, &w.default_value);  // MSG_RESET
    }
}

}  // namespace korvel::caps
