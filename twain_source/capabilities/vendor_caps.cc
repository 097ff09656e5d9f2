// Vendor capabilities.
//
// 0x8092 shows a float option in hundredths; 0x8107 maps an integer range
// onto 10..300; the list options answer the last matching position. Shown
// values that would fall below 0 (a device value under the minimum) are
// answered as 0, and a range whose maximum equals its minimum shows its
// lowest value and writes the minimum. The read-only strings refuse MSG_SET
// and MSG_RESET like every read-only capability, and the boolean resets
// write the default they answer.
#include "capabilities/vendor_caps.h"

#include <cstring>
#include <string>

#include "capabilities/geometry_caps.h"
#include "capabilities/handler_shapes.h"
#include "capabilities/handler_support.h"
#include "capabilities/standard_handlers.h"

namespace korvel {

using namespace caps;
using skanvel::scanner_device;

namespace {

// Float option 0x8092 is shown multiplied by 100 and rounded by hundredths(). A written value is
// divided by the same factor, so 125 sent stores 1.25.
constexpr float kPercentScale = 100.0f;  // 0x8092 shows hundredths
// The 0x8107 device range is mapped linearly onto 10..300; kMappedSpan is kMappedHigh -
// kMappedLow, 290.
constexpr uint32_t kMappedLow = 10;      // 0x8107 shows 10..300
constexpr uint32_t kMappedHigh = 300;
constexpr float kMappedSpan = 290.0f;
// These are byte caps for string_handler: 0x8105 copies at most 32 bytes, 0x8025 and 0x8200 at
// most 255.
constexpr std::size_t kShortStringBytes = 32;  // 0x8105
constexpr std::size_t kStringBytes = 255;      // 0x8025, 0x8200 (then the NUL)

// Adds 0.5 before truncating, so a non-negative value rounds half up: 0.456 gives 45.6 + 0.5 =
// 46.1, shown as 46.
uint32_t hundredths(float x) { return truncate_to_uint32(x * kPercentScale + 0.5f); }

// Maps d from [minimum, maximum] onto 10..300 with rounding. With minimum 0, maximum 100 and d 50:
// 50/100*290 + 10 + 0.5 = 155.5, shown as 155. A zero span returns 10 before any division.
uint32_t mapped_of(const working<int32_t>& w, int32_t d) {
    const float span = static_cast<float>(w.maximum) - static_cast<float>(w.minimum);
    if (span == 0.0f) return kMappedLow;
    return truncate_to_uint32((static_cast<float>(d) - static_cast<float>(w.minimum)) / span *
                                  kMappedSpan +
                              static_cast<float>(kMappedLow) + 0.5f);
}

// 0x8113, 0x8022 (TWTY_INT32 items) and 0x8104 (TWTY_UINT32 items).
Result list_handler(korvel_ds& ds, TW_UINT16 id, device_getter getter, int32_t start,
                    bool unsigned_items, Msg msg, Capability& cap) {
    // MSG_SET does not read the device first. The 32-bit value is written as read and is not
    // checked against the listed items; the device accepts or refuses it.
    if (msg == MSG_SET) {
        const int32_t value = Twain::read_current_int32(cap);
        return write_option(ds, getter, &value);
    }
    if (!is_get(msg) && msg != MSG_RESET) return bad_operation();
    working<int32_t> w;
    // The factory's start value (-1 for 0x8113 and 0x8022, 4 for 0x8104) stands for current and
    // default when the device reports neither.
    w.default_value = w.current = start;
    read_values(ds, getter, w, kWithDefault | kWithList);
    switch (msg) {
        case MSG_GET: {
            // These are the positions of the current and default values in the reported list,
            // compared with equal_to.
            const TW_UINT32 current = last_match(w.list, w.current, equal_to);
            const TW_UINT32 def = last_match(w.list, w.default_value, equal_to);
            if (!unsigned_items)
                return place(cap, Twain::make_enumeration_int32(id, {w.list, current, def}));
            // The unsigned reply is filled by hand. TW_ENUMERATION has a 14-byte header (ItemType
            // 2 bytes, then NumItems, CurrentIndex and DefaultIndex at 4 each), so item i sits at
            // 14 + 4*i and the third item at 22. A negative device value is stored as its unsigned
            // 32-bit pattern.
            Capability reply = Twain::create_enumeration_uint32(
                id, static_cast<TW_UINT32>(w.list.size()), current, def);
            {
                // The lock lives only in this block, so it is released before place takes the
                // reply.
                Twain::container_lock lock = reply.lock_enumeration();
                for (std::size_t i = 0; i < w.list.size(); ++i)
                    lock.write<TW_UINT32>(14 + 4 * i, static_cast<TW_UINT32>(w.list[i]));
            }
            return place(cap, std::move(reply));
        }
        case MSG_GETCURRENT:
        case MSG_GETDEFAULT: {
            // One-value replies keep the list's signedness: TW_UINT32 for 0x8104, TW_INT32
            // otherwise.
            const int32_t v = msg == MSG_GETCURRENT ? w.current : w.default_value;
            return place(cap, unsigned_items
                                  ? Twain::make_one_value_uint32(id, static_cast<TW_UINT32>(v))
                                  : Twain::make_one_value_int32(id, v));
        }
        default:
            // Writes the reported default, or the start value when none was reported; no reply is
            // placed.
            return write_option(ds, getter, &w.default_value);  // MSG_RESET
    }
}

// 0x8037, 0x8111 and 0x8114: a boolean option shown as a 32-bit 0 or 1.
Result flag_handler(korvel_ds& ds, TW_UINT16 id, device_getter getter, TW_UINT16 failure_code,
                    Msg msg, Capability& cap) {
    // The write failure code comes from the factory: TWCC_BADVALUE for 0x8037, TWCC_SEQERROR for
    // 0x8111 and 0x8114.
    switch (msg) {
        case MSG_SET: {
            // The option receives the 32-bit value as read.
            const int32_t value = Twain::read_current_int32(cap);
            return write_option(ds, getter, &value, failure_code);
        }
        // Reset writes 0 and MSG_GETDEFAULT answers 0; neither asks the device for its default.
        case MSG_RESET: {
            const int32_t off = 0;
            return write_option(ds, getter, &off, failure_code);
        }
        case MSG_GET:
        case MSG_GETCURRENT: {
            working<bool> w;
            read_values(ds, getter, w, kCurrentOnly);
            return place(cap, Twain::make_one_value_int32(id, w.current ? 1 : 0));
        }
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_int32(id, 0));
        default:
            return bad_operation();
    }
}

// 0x8105, 0x8025 and 0x8200: the bytes as the device gives them, cut to
// `limit` and at an inner NUL.
Result string_handler(korvel_ds& ds, TW_UINT16 id, device_getter getter, std::size_t limit, Msg msg,
                      Capability& cap) {
    // Only GET-type messages are served; MSG_SET, MSG_RESET and anything else are refused before
    // reading.
    if (!is_get(msg)) return bad_operation();
    working<std::string> w;
    read_values(ds, getter, w, kCurrentOnly);
    Twain::Str255 field{};
    // The copy stops at the smallest of the string's size, the limit, and its first NUL. A 5-byte
    // value whose third byte is NUL copies 2 bytes, and the zero-initialised field keeps the rest
    // NUL.
    const std::size_t length = std::min({w.current.size(), limit, std::strlen(w.current.c_str())});
    std::memcpy(field.data(), w.current.data(), length);
    return place(cap, Twain::make_one_value_str255(id, field));
}

}  // namespace

Result vendor_8092_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    constexpr TW_UINT16 id = 0x8092;
    const auto getter = &scanner_device::option_8092;
    // Messages other than GET-type, SET and RESET are refused before reading. All others read
    // default and range first, so SET checks against the device's own bounds.
    if (!is_get(msg) && msg != MSG_SET && msg != MSG_RESET) return bad_operation();
    working<float> w;
    read_values(ds, getter, w, kWithDefault | kWithRange);
    switch (msg) {
        case MSG_GET: {
            // TW_RANGE holds ItemType (2 bytes), then MinValue, MaxValue, StepSize, DefaultValue
            // and CurrentValue at 4 bytes each: 22 bytes, hence offsets 2 to 18. Every value is in
            // hundredths, so a step of 0.01 shows as 1.
            Capability reply(id, TWON_RANGE, TWTY_UINT32, 22);
            {
                Twain::container_lock lock = reply.lock_range();
                lock.write<TW_UINT32>(2, hundredths(w.minimum));
                lock.write<TW_UINT32>(6, hundredths(w.maximum));
                lock.write<TW_UINT32>(10, hundredths(w.step));
                lock.write<TW_UINT32>(14, hundredths(w.default_value));
                lock.write<TW_UINT32>(18, hundredths(w.current));
            }
            return place(cap, std::move(reply));
        }
        case MSG_GETCURRENT:
            return place(cap, Twain::make_one_value_uint32(id, hundredths(w.current)));
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_uint32(id, hundredths(w.default_value)));
        // Reset places the default, in hundredths, into cap, then falls into the SET path. That
        // path reads the value back, range-checks it and writes it divided by 100, so a default of
        // 0.456 is written as 0.46.
        case MSG_RESET:
            place(cap, Twain::make_one_value_uint32(id, hundredths(w.default_value)));
            [[fallthrough]];
        default: {  // MSG_SET
            // The value is taken as unsigned, so -1 becomes 4294967295 and fails the maximum check
            // unless the shown maximum is that large.
            const auto v = static_cast<uint32_t>(Twain::read_current_int32(cap));
            // The check is in shown units: a minimum of 0.5 and a maximum of 2.0 accept 50 to 200.
            if (v < hundredths(w.minimum) || v > hundredths(w.maximum))
                return Result::failure(TWCC_BADVALUE);
            const float value = static_cast<float>(v) / kPercentScale;
            return write_option(ds, getter, &value);
        }
    }
}

Result vendor_8107_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    constexpr TW_UINT16 id = 0x8107;
    const auto getter = &scanner_device::option_8107;
    if (!is_get(msg) && msg != MSG_SET && msg != MSG_RESET) return bad_operation();
    // These presets stand for whatever the device does not report.
    working<int32_t> w{10, 10, 0, 100, 10, {}};
    read_values(ds, getter, w, kWithDefault | kWithRange);
    switch (msg) {
        // MSG_GET answers a single mapped current value, not a range.
        case MSG_GET:
        case MSG_GETCURRENT:
            return place(cap, Twain::make_one_value_uint32(id, mapped_of(w, w.current)));
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_uint32(id, mapped_of(w, w.default_value)));
        case MSG_SET: {
            const int32_t v = Twain::read_current_int32(cap);
            // Values outside the shown 10..300 are refused before any conversion.
            if (v < static_cast<int32_t>(kMappedLow) || v > static_cast<int32_t>(kMappedHigh))
                return Result::failure(TWCC_BADVALUE);
            // This is the inverse of mapped_of. With minimum 0 and maximum 100, 155 gives
            // 145/290*100 + 0 + 0.5 = 50.5, written as 50, so 50 round-trips through 155. With a
            // zero span only minimum + 0.5 remains.
            const float span = static_cast<float>(w.maximum) - static_cast<float>(w.minimum);
            const int32_t device_value = truncate_to_int32(
                (static_cast<float>(v) - static_cast<float>(kMappedLow)) / kMappedSpan * span +
                static_cast<float>(w.minimum) + 0.5f);
            return write_option(ds, getter, &device_value);
        }
        default:
            // Writes the reported default in device units; no reply is placed.
            return write_option(ds, getter, &w.default_value);  // MSG_RESET
    }
}

// Shown as filter values; a value sent outside 16 bits writes 0.
Result vendor_8007_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    // A sent value outside 0..0xFFFF writes 0 rather than a cut-down code: 0x10001 gives 0, not
    // the conversion of 1.
    static constexpr device_code_list kVendor8007{
        0x8007, &scanner_device::option_8007, filter_from_device,
        [](const Capability& sent) {
            const int32_t v = Twain::read_current_int32(sent);
            return v >= 0 && v <= 0xFFFF ? filter_to_device(static_cast<TW_UINT16>(v)) : 0;
        },
        /*last_position=*/true};
    return row_handler(kVendor8007, ds, msg, cap);
}

// 0x8091 answers as automatic blank-page discarding does.
Result vendor_8091_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    // Typed TWTY_INT32, with TWBP_DISABLE and TWBP_AUTO as its two shown values, both widened to
    // TW_UINT32.
    static constexpr device_switch kVendor8091{0x8091,
                                               &scanner_device::option_8091,
                                               TWTY_INT32,
                                               static_cast<TW_UINT32>(TWBP_DISABLE),
                                               static_cast<TW_UINT32>(TWBP_AUTO),
                                               /*listed=*/false,
                                               /*on_while_unknown=*/false,
                                               /*default_on=*/false};
    return row_handler(kVendor8091, ds, msg, cap);
}

Result vendor_8097_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    return device_bool_handler(ds, 0x8097, &scanner_device::option_8097, msg, cap);
}

// Replies carry ICAP_AUTOMATICCROPUSESFRAME, whose option this is.
Result vendor_8106_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    // Reads the same option as ICAP_AUTOMATICCROPUSESFRAME, and auto_crop_reply builds its
    // replies.
    const auto getter = &scanner_device::auto_crop_option;
    if (!is_get(msg) && msg != MSG_SET && msg != MSG_RESET) return bad_operation();
    working<bool> w;
    // Default and current are read for every served message, SET included, so a reader exception
    // leaves before anything is written.
    read_values(ds, getter, w, kWithDefault);
    switch (msg) {
        case MSG_SET: {
            // Only a byte of exactly 1 turns the option on; 2 or any other value writes 0.
            const uint8_t on = Twain::read_current_byte(cap) == 1 ? 1 : 0;
            return write_option(ds, getter, &on);
        }
        case MSG_RESET: {
            const uint8_t def = w.default_value ? 1 : 0;
            return write_option(ds, getter, &def);
        }
        case MSG_GETDEFAULT:
            return auto_crop_reply(msg, cap, w.default_value);
        // MSG_GET and MSG_GETCURRENT both answer from the current value.
        default:
            return auto_crop_reply(msg, cap, w.current);
    }
}

cap_handler make_handler_vendor_8092(korvel_ds& ds) { return bind_source(vendor_8092_handler, ds); }
cap_handler make_handler_vendor_8107(korvel_ds& ds) { return bind_source(vendor_8107_handler, ds); }
cap_handler make_handler_vendor_8007(korvel_ds& ds) { return bind_source(vendor_8007_handler, ds); }
cap_handler make_handler_vendor_8091(korvel_ds& ds) { return bind_source(vendor_8091_handler, ds); }
cap_handler make_handler_vendor_8097(korvel_ds& ds) { return bind_source(vendor_8097_handler, ds); }
cap_handler make_handler_vendor_8106(korvel_ds& ds) { return bind_source(vendor_8106_handler, ds); }

// The signed lists start at -1, so a device reporting no current or default answers -1; the
// unsigned 0x8104 list starts at 4.
cap_handler make_handler_vendor_8113(korvel_ds& ds) {
    return bind_source(list_handler, ds, 0x8113, &scanner_device::option_8113, -1, false);
}
cap_handler make_handler_vendor_8022(korvel_ds& ds) {
    return bind_source(list_handler, ds, 0x8022, &scanner_device::option_8022, -1, false);
}
cap_handler make_handler_vendor_8104(korvel_ds& ds) {
    return bind_source(list_handler, ds, 0x8104, &scanner_device::option_8104, 4, true);
}
cap_handler make_handler_vendor_8037(korvel_ds& ds) {
    return bind_source(flag_handler, ds, 0x8037, &scanner_device::option_8037, TWCC_BADVALUE);
}
// Refused writes of 0x8111 and 0x8114 report TWCC_SEQERROR instead of TWCC_BADVALUE.
cap_handler make_handler_vendor_8111(korvel_ds& ds) {
    return bind_source(flag_handler, ds, 0x8111, &scanner_device::option_8111, TWCC_SEQERROR);
}
cap_handler make_handler_vendor_8114(korvel_ds& ds) {
    return bind_source(flag_handler, ds, 0x8114, &scanner_device::option_8114, TWCC_SEQERROR);
}
// 0x8105 is cut to 32 bytes; 0x8025 and 0x8200 are cut to 255.
cap_handler make_handler_vendor_8105(korvel_ds& ds) {
    return bind_source(string_handler, ds, 0x8105, &scanner_device::option_8105, kShortStringBytes);
}
cap_handler make_handler_vendor_8025(korvel_ds& ds) {
    return bind_source(string_handler, ds, 0x8025, &scanner_device::option_8025, kStringBytes);
}
cap_handler make_handler_vendor_8200(korvel_ds& ds) {
    return bind_source(string_handler, ds, 0x8200, &scanner_device::option_8200, kStringBytes);
}

}  // namespace korvel
