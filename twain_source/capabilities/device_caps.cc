// Device, feeder and interface capabilities.
//
// The kept values (indicators, automatic feed, feeder, automatic scan) live
// in the source; MSG_GETDEFAULT only answers their default. The three
// device-option resets also write the default they answer, so that the next
// MSG_GET agrees with the reset.
#include "capabilities/device_caps.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "capabilities/handler_shapes.h"
#include "capabilities/handler_support.h"
#include "capabilities/standard_handlers.h"
#include "entry/source_identity.h"
#include "scanner/skanvel_binding.h"

namespace korvel {

using namespace caps;

namespace {

// Lists FALSE and TRUE: the first index is 1 when current is true and 0 otherwise, and the second
// index is fixed at 1, the TRUE entry.
Capability bool_pair(TW_UINT16 id, bool current) {
    return Twain::make_enumeration_bool(id, current ? 1 : 0, 1,
                                        {Twain::Bool::False, Twain::Bool::True});
}

// The device option's value, or `preset` while the option is absent.
template <class T>
void read_device_value(korvel_ds& ds, device_getter getter, T* default_value, T* current) {
    // Null target pointers leave a field unread, as the serial number does with its default.
    // Callers preset their targets because those values stand whenever the option is absent.
    skanvel::option_values<T> values;
    values.default_value = default_value;
    values.current = current;
    read_option(ds, getter, values);
}

// Double-feed detection on (true) is TWAIN value 0.
TW_UINT16 double_feed_shown(bool on) { return on ? 0 : 1; }

}  // namespace

// Any get operation answers a single value. MSG_SET, MSG_RESET and other operations fail with
// bad_operation.
Result fixed_bool_handler(Msg msg, Capability& cap, const Twain::Bool& value) {
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_bool(cap.Cap, value));
}

// MSG_GET answers a one-entry enumeration with both indices 0; MSG_GETCURRENT and MSG_GETDEFAULT
// answer a single value.
Result fixed_bool_list_handler(Msg msg, Capability& cap, const Twain::Bool& value) {
    if (msg == MSG_GET) return place(cap, Twain::make_enumeration_bool(cap.Cap, 0, 0, {value}));
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_bool(cap.Cap, value));
}

// Answers the duplex kind as its 16-bit code for every get operation.
Result fixed_duplex_handler(Msg msg, Capability& cap, const Twain::Duplex& value) {
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_uint16(cap.Cap, static_cast<TW_UINT16>(value)));
}

// Answers TRUE to any get operation, whatever the source holds.
Result custom_ds_data_handler(Msg msg, Capability& cap) {
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_bool(CAP_CUSTOMDSDATA, Twain::Bool::True));
}

namespace {

// Kept booleans: CAP_INDICATORS and CAP_AUTOFEED list FALSE and TRUE for
// MSG_GET; CAP_AUTOSCAN keeps what the application sent (2 stays 2).
TW_UINT16 stored_bool(Twain::Bool sent) { return Twain::is_true(sent) ? 1 : 0; }
// Builds the enumeration answer for CAP_INDICATORS and CAP_AUTOFEED. Any non-zero kept value
// counts as TRUE.
Capability bool_pair_of(korvel_ds& ds, const kept_value& row) {
    return bool_pair(row.id, row.current(ds) != 0);
}
// The kept value lives in ds.scan.indicators. setup_capabilities_with sets it from has_ui when the
// source opens, so it starts at 1 only for a device with a window.
constexpr kept_value kIndicators{
    CAP_INDICATORS,
    TWTY_BOOL,
    1,
    [](const korvel_ds& ds) -> TW_UINT16 { return ds.scan.indicators; },
    [](korvel_ds& ds, TW_UINT16 sent) {
        // A sent value is narrowed to 0 or 1 through is_true before storing, unlike CAP_AUTOSCAN,
        // which stores the raw code.
        ds.scan.indicators = static_cast<uint8_t>(stored_bool(Twain::Bool{sent}));
        return Result::success();
    },
    bool_pair_of};
constexpr kept_value kAutoFeed{CAP_AUTOFEED,
                               TWTY_BOOL,
                               1,
                               [](const korvel_ds& ds) -> TW_UINT16 { return ds.scan.auto_feed; },
                               [](korvel_ds& ds, TW_UINT16 sent) {
                                   ds.scan.auto_feed =
                                       static_cast<uint8_t>(stored_bool(Twain::Bool{sent}));
                                   return Result::success();
                               },
                               bool_pair_of};
// Unlike indicators and automatic feed, the feeder switch gives no enumeration builder.
constexpr kept_value kFeederEnabled{
    CAP_FEEDERENABLED, TWTY_BOOL, 1,
    [](const korvel_ds& ds) -> TW_UINT16 { return ds.scan.feeder_enabled; },
    [](korvel_ds& ds, TW_UINT16 sent) {
        ds.scan.feeder_enabled = static_cast<uint8_t>(stored_bool(Twain::Bool{sent}));
        return Result::success();
    }};
// The sent code is stored and answered unchanged, so a 2 sent is a 2 read back.
constexpr kept_value kAutoScan{CAP_AUTOSCAN, TWTY_BOOL, 0,
                               [](const korvel_ds& ds) { return ds.scan.auto_scan; },
                               [](korvel_ds& ds, TW_UINT16 sent) {
                                   ds.scan.auto_scan = sent;
                                   return Result::success();
                               }};

// Unlike the four kept values above, CAP_DUPLEXENABLED reads and writes the scanner's duplex
// option rather than a field of the source.
constexpr device_switch kDuplexEnabled{
    CAP_DUPLEXENABLED,         &skanvel::scanner_device::duplex_option, TWTY_BOOL, 0, 1,
    /*listed=*/false,
    /*on_while_unknown=*/true,
    /*default_on=*/true};

}  // namespace

// An open device is asked directly. Without one, the library's is_scanner_online entry is used
// when the library provides it. Otherwise the answer is FALSE.
Result device_online_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    if (!is_get(msg)) return bad_operation();
    bool online = false;
    if (ds.device != nullptr) {
        online = ds.device->is_online();
    } else if (scanner_library().is_scanner_online != nullptr) {
        online = scanner_library().is_scanner_online(device_word()) != 0;
    }
    return place(cap, Twain::make_one_value_bool(CAP_DEVICEONLINE, Twain::to_bool(online)));
}

// The device is asked before the operation is checked, so even a refused operation queries
// is_paper_loaded when a device is open.
Result feeder_loaded_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const bool loaded = ds.device != nullptr && ds.device->is_paper_loaded();
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_bool(CAP_FEEDERLOADED, Twain::to_bool(loaded)));
}

// The serial starts empty and stays empty when the option is absent, and is read before the
// operation check.
Result serial_number_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    std::string serial;
    read_device_value<std::string>(ds, &skanvel::scanner_device::serial_number_option, nullptr,
                                   &serial);
    if (!is_get(msg)) return bad_operation();
    // The bytes pass as the scanner gave them; the field keeps room for a NUL.
    Twain::Str255 field{};
    // At most 255 bytes are copied into the zero-filled field, so the string always ends in a NUL;
    // a longer serial is cut short.
    std::memcpy(field.data(), serial.data(), std::min(serial.size(), field.size() - 1));
    return place(cap, Twain::make_one_value_str255(CAP_SERIALNUMBER, field));
}

// -1 means "all pages", the TWAIN convention for CAP_XFERCOUNT.
Result xfer_count_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::xfer_count_option;
    constexpr int32_t kAll = -1;
    switch (msg) {
        case MSG_GET:
        case MSG_GETCURRENT: {
            // Preset to -1, so a device without the option reports all pages.
            int32_t current = kAll;
            read_device_value<int32_t>(ds, getter, nullptr, &current);
            return place(
                cap, Twain::make_one_value_int16(CAP_XFERCOUNT, static_cast<TW_INT16>(current)));
        }
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_int16(CAP_XFERCOUNT, kAll));
        case MSG_RESET: {
            // Writes -1 to the device and answers -1, so a following MSG_GET agrees with the
            // reset.
            return reset_to(ds, cap, getter, &kAll,
                            Twain::make_one_value_int16(CAP_XFERCOUNT, kAll));
        }
        case MSG_SET: {
            const int32_t count = Twain::read_current_int16(cap);
            // Only -1 or a positive count is accepted; for example, 3 passes, while 0 and -2 fail
            // with TWCC_BADVALUE before the device is touched.
            if (count < -1 || count == 0) return Result::failure(TWCC_BADVALUE);
            return write_option(ds, getter, &count);
        }
        default:
            return bad_operation();
    }
}

Result double_feed_detection_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::double_feed_detection_option;
    if (msg == MSG_SET) {
        // TWAIN value 0 means detection on, so 0 becomes 1 for the device and any other value
        // becomes 0. A failed write reports TWCC_SEQERROR.
        const uint8_t on = Twain::read_current_code16(cap) == 0 ? 1 : 0;
        return write_option(ds, getter, &on, TWCC_SEQERROR);
    }
    if (!is_get(msg) && msg != MSG_RESET) return bad_operation();
    // Both values start true, so a device without the option shows detection on, which is TWAIN
    // value 0.
    bool default_value = true, current = true;
    read_device_value<bool>(ds, getter, &default_value, &current);
    // MSG_GET and MSG_GETCURRENT show the current setting; MSG_GETDEFAULT and MSG_RESET show the
    // default.
    const bool shown = msg == MSG_GET || msg == MSG_GETCURRENT ? current : default_value;
    Capability reply =
        Twain::make_one_value_uint16(CAP_DOUBLEFEEDDETECTION, double_feed_shown(shown));
    // The reply is built first but placed only after the device accepts the default. A failed
    // write returns its own result and leaves cap as it was.
    if (msg == MSG_RESET) {
        const uint8_t on = default_value ? 1 : 0;
        const Result written = write_reset(ds, getter, &on, TWCC_SEQERROR);
        if (written.return_code != TWRC_SUCCESS) return written;
    }
    return place(cap, std::move(reply));
}

// bind_source binds a handler function to this source, bind_row binds one of the rows above, and
// bind_fixed binds a constant answer.
cap_handler make_handler_xfercount(korvel_ds& ds) { return bind_source(xfer_count_handler, ds); }
cap_handler make_handler_indicators(korvel_ds& ds) { return bind_row(kIndicators, ds); }
cap_handler make_handler_deviceonline(korvel_ds& ds) {
    return bind_source(device_online_handler, ds);
}
cap_handler make_handler_feederenabled(korvel_ds& ds) { return bind_row(kFeederEnabled, ds); }
cap_handler make_handler_duplexenabled(korvel_ds& ds) { return bind_row(kDuplexEnabled, ds); }
cap_handler make_handler_autofeed(korvel_ds& ds) { return bind_row(kAutoFeed, ds); }
cap_handler make_handler_serialnumber(korvel_ds& ds) {
    return bind_source(serial_number_handler, ds);
}
cap_handler make_handler_autoscan(korvel_ds& ds) { return bind_row(kAutoScan, ds); }
cap_handler make_handler_doublefeeddetection(korvel_ds& ds) {
    return bind_source(double_feed_detection_handler, ds);
}
cap_handler make_handler_feederloaded(korvel_ds& ds) {
    return bind_source(feeder_loaded_handler, ds);
}

// These factories ignore the source: their answers never change.
cap_handler make_handler_uicontrollable(korvel_ds&) {
    return bind_fixed(fixed_bool_handler, Twain::Bool::True);
}
cap_handler make_handler_paperdetectable(korvel_ds&) {
    return bind_fixed(fixed_bool_handler, Twain::Bool::True);
}
cap_handler make_handler_enabledsuionly(korvel_ds&) {
    return bind_fixed(fixed_bool_list_handler, Twain::Bool::True);
}
// Always answers one-pass duplex, whatever the device reports.
cap_handler make_handler_duplex(korvel_ds&) {
    return bind_fixed(fixed_duplex_handler, Twain::Duplex{TWDX_1PASSDUPLEX});
}
cap_handler make_handler_customdsdata(korvel_ds&) { return bind_fixed(custom_ds_data_handler); }

}  // namespace korvel
