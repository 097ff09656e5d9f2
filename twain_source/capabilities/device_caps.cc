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

#include "capabilities/handler_support.h"
#include "capabilities/standard_handlers.h"
#include "entry/source_identity.h"
#include "scanner/skanvel_binding.h"

namespace korvel {

using namespace caps;

namespace {

Capability bool_pair(TW_UINT16 id, bool current) {
    return Twain::make_enumeration_bool(id, current ? 1 : 0, 1,
                                        {Twain::Bool::False, Twain::Bool::True});
}

// CAP_INDICATORS and CAP_AUTOFEED: an enumeration for MSG_GET, default TRUE.
Result kept_bool_pair(uint8_t& field, TW_UINT16 id, Msg msg, Capability& cap) {
    switch (msg) {
        case MSG_GET:
            return place(cap, bool_pair(id, field != 0));
        case MSG_GETCURRENT:
            return place(cap, Twain::make_one_value_bool(id, Twain::to_bool(field != 0)));
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_bool(id, Twain::Bool::True));
        case MSG_RESET: {
            Capability reply = Twain::make_one_value_bool(id, Twain::Bool::True);
            field = 1;
            return place(cap, std::move(reply));
        }
        case MSG_SET:
            field = Twain::is_true(Twain::read_current_bool(cap)) ? 1 : 0;
            return Result::success();
        default:
            return bad_operation();
    }
}

// The device option's value, or `preset` while the option is absent.
template <class T>
void read_device_value(korvel_ds& ds, device_getter getter, T* default_value, T* current) {
    skanvel::option_values<T> values;
    values.default_value = default_value;
    values.current = current;
    read_option(ds, getter, values);
}

// Double-feed detection on (true) is TWAIN value 0.
TW_UINT16 double_feed_shown(bool on) { return on ? 0 : 1; }

}  // namespace

Result fixed_bool_handler(Msg msg, Capability& cap, const Twain::Bool& value) {
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_bool(cap.Cap, value));
}

Result fixed_bool_list_handler(Msg msg, Capability& cap, const Twain::Bool& value) {
    if (msg == MSG_GET) return place(cap, Twain::make_enumeration_bool(cap.Cap, 0, 0, {value}));
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_bool(cap.Cap, value));
}

Result fixed_duplex_handler(Msg msg, Capability& cap, const Twain::Duplex& value) {
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_uint16(cap.Cap, static_cast<TW_UINT16>(value)));
}

Result custom_ds_data_handler(Msg msg, Capability& cap) {
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_bool(CAP_CUSTOMDSDATA, Twain::Bool::True));
}

Result indicators_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    return kept_bool_pair(ds.scan.indicators, CAP_INDICATORS, msg, cap);
}

Result auto_feed_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    return kept_bool_pair(ds.scan.auto_feed, CAP_AUTOFEED, msg, cap);
}

Result feeder_enabled_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    switch (msg) {
        case MSG_GET:
        case MSG_GETCURRENT:
            return place(cap, Twain::make_one_value_bool(
                                  CAP_FEEDERENABLED, Twain::to_bool(ds.scan.feeder_enabled != 0)));
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_bool(CAP_FEEDERENABLED, Twain::Bool::True));
        case MSG_RESET: {
            Capability reply = Twain::make_one_value_bool(CAP_FEEDERENABLED, Twain::Bool::True);
            ds.scan.feeder_enabled = 1;
            return place(cap, std::move(reply));
        }
        case MSG_SET:
            ds.scan.feeder_enabled = Twain::is_true(Twain::read_current_bool(cap)) ? 1 : 0;
            return Result::success();
        default:
            return bad_operation();
    }
}

Result auto_scan_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    switch (msg) {
        case MSG_GET:
        case MSG_GETCURRENT:
            return place(cap, Twain::make_one_value_bool(CAP_AUTOSCAN,
                                                         Twain::to_bool(ds.scan.auto_scan != 0)));
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_bool(CAP_AUTOSCAN, Twain::Bool::False));
        case MSG_RESET: {
            Capability reply = Twain::make_one_value_bool(CAP_AUTOSCAN, Twain::Bool::False);
            ds.scan.auto_scan = 0;
            return place(cap, std::move(reply));
        }
        case MSG_SET:
            // Kept as the application sent it: 2 stays 2.
            ds.scan.auto_scan = static_cast<TW_UINT16>(Twain::read_current_bool(cap));
            return Result::success();
        default:
            return bad_operation();
    }
}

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

Result feeder_loaded_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const bool loaded = ds.device != nullptr && ds.device->is_paper_loaded();
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_bool(CAP_FEEDERLOADED, Twain::to_bool(loaded)));
}

Result serial_number_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    std::string serial;
    read_device_value<std::string>(ds, &skanvel::scanner_device::serial_number_option, nullptr,
                                   &serial);
    if (!is_get(msg)) return bad_operation();
    // The bytes pass as the scanner gave them; the field keeps room for a NUL.
    Twain::Str255 field{};
    std::memcpy(field.data(), serial.data(), std::min(serial.size(), field.size() - 1));
    return place(cap, Twain::make_one_value_str255(CAP_SERIALNUMBER, field));
}

Result xfer_count_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::xfer_count_option;
    constexpr int32_t kAll = -1;
    switch (msg) {
        case MSG_GET:
        case MSG_GETCURRENT: {
            int32_t current = kAll;
            read_device_value<int32_t>(ds, getter, nullptr, &current);
            return place(
                cap, Twain::make_one_value_int16(CAP_XFERCOUNT, static_cast<TW_INT16>(current)));
        }
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_int16(CAP_XFERCOUNT, kAll));
        case MSG_RESET: {
            return reset_to(ds, cap, getter, &kAll,
                            Twain::make_one_value_int16(CAP_XFERCOUNT, kAll));
        }
        case MSG_SET: {
            const int32_t count = Twain::read_current_int16(cap);
            if (count < -1 || count == 0) return Result::failure(TWCC_BADVALUE);
            return write_option(ds, getter, &count);
        }
        default:
            return bad_operation();
    }
}

Result duplex_enabled_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::duplex_option;
    switch (msg) {
        case MSG_GET:
        case MSG_GETCURRENT: {
            bool current = true;
            read_device_value<bool>(ds, getter, nullptr, &current);
            return place(cap,
                         Twain::make_one_value_bool(CAP_DUPLEXENABLED, Twain::to_bool(current)));
        }
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_bool(CAP_DUPLEXENABLED, Twain::Bool::True));
        case MSG_RESET: {
            const uint8_t on = 1;
            return reset_to(ds, cap, getter, &on,
                            Twain::make_one_value_bool(CAP_DUPLEXENABLED, Twain::Bool::True));
        }
        case MSG_SET: {
            const uint8_t on = Twain::twain_to_device_bool(Twain::read_current_bool(cap));
            return write_option(ds, getter, &on);
        }
        default:
            return bad_operation();
    }
}

Result double_feed_detection_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::double_feed_detection_option;
    if (msg == MSG_SET) {
        const uint8_t on = Twain::read_current_code16(cap) == 0 ? 1 : 0;
        return write_option(ds, getter, &on, TWCC_SEQERROR);
    }
    if (!is_get(msg) && msg != MSG_RESET) return bad_operation();
    bool default_value = true, current = true;
    read_device_value<bool>(ds, getter, &default_value, &current);
    const bool shown = msg == MSG_GET || msg == MSG_GETCURRENT ? current : default_value;
    Capability reply =
        Twain::make_one_value_uint16(CAP_DOUBLEFEEDDETECTION, double_feed_shown(shown));
    if (msg == MSG_RESET) {
        const uint8_t on = default_value ? 1 : 0;
        const Result written = write_reset(ds, getter, &on, TWCC_SEQERROR);
        if (written.return_code != TWRC_SUCCESS) return written;
    }
    return place(cap, std::move(reply));
}

#define KV_BIND(name, body)                                                                  \
    cap_handler name(korvel_ds& ds) {                                                        \
        return [source = &ds](Msg msg, Capability& cap) { return body(*source, msg, cap); }; \
    }
KV_BIND(make_handler_xfercount, xfer_count_handler)
KV_BIND(make_handler_indicators, indicators_handler)
KV_BIND(make_handler_deviceonline, device_online_handler)
KV_BIND(make_handler_feederenabled, feeder_enabled_handler)
KV_BIND(make_handler_duplexenabled, duplex_enabled_handler)
KV_BIND(make_handler_autofeed, auto_feed_handler)
KV_BIND(make_handler_serialnumber, serial_number_handler)
KV_BIND(make_handler_autoscan, auto_scan_handler)
KV_BIND(make_handler_doublefeeddetection, double_feed_detection_handler)
KV_BIND(make_handler_feederloaded, feeder_loaded_handler)
#undef KV_BIND

cap_handler make_handler_uicontrollable(korvel_ds&) {
    return [](Msg msg, Capability& cap) { return fixed_bool_handler(msg, cap, Twain::Bool::True); };
}
cap_handler make_handler_paperdetectable(korvel_ds&) {
    return [](Msg msg, Capability& cap) { return fixed_bool_handler(msg, cap, Twain::Bool::True); };
}
cap_handler make_handler_enabledsuionly(korvel_ds&) {
    return [](Msg msg, Capability& cap) {
        return fixed_bool_list_handler(msg, cap, Twain::Bool::True);
    };
}
cap_handler make_handler_duplex(korvel_ds&) {
    return [](Msg msg, Capability& cap) {
        return fixed_duplex_handler(msg, cap, Twain::Duplex{TWDX_1PASSDUPLEX});
    };
}
cap_handler make_handler_customdsdata(korvel_ds&) {
    return [](Msg msg, Capability& cap) { return custom_ds_data_handler(msg, cap); };
}

}  // namespace korvel
