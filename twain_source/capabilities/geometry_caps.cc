// Image geometry and enhancement capabilities.
//
// Brightness and contrast show the device's range linearly as -1000..1000;
// gamma and rotation pass their floats as TW_FIX32. A device range without
// width (maximum equal to minimum) and a resolution of 0 would divide by
// zero: the first shows every value as 0.0 with step 0 and writes the
// minimum, the second answers the unknown size (10 inches). The resets that
// answer a default also write it, so the next MSG_GET agrees.
#include "capabilities/geometry_caps.h"

#include <cmath>

#include "capabilities/handler_shapes.h"
#include "capabilities/handler_support.h"
#include "capabilities/standard_handlers.h"

namespace korvel {

using namespace caps;
using Twain::Fix32;

namespace {

// X and Y native resolution both answer this fixed value as a TW_FIX32; it is never read from the
// device.
constexpr float kNativeResolution = 200.0f;
constexpr int32_t kAssumedResolution = 200;     // when the device reports none
constexpr float kUnknownSizeInches = 10.0f;     // no pending image
// automatic_rotate_handler writes this angle into the ordinary rotation option for TRUE. It
// reports TRUE whenever the current angle is within 0.000001 of it.
constexpr float kAutomaticRotation = 123.456f;  // the rotation value meaning "automatic"
constexpr float kShownHalfRange = 1000.0f;      // brightness and contrast show -1000..1000

// Wraps Twain::same_fix32 so it can be handed to first_match as the equality test.
bool same_fix(const Fix32& a, const Fix32& b) { return Twain::same_fix32(a, b); }

// The current and default indices are the first positions in `items` equal to `current` and `def`.
// A value listed twice therefore points at its earlier copy.
Twain::Enumeration<Fix32> fix32_list(const std::vector<Fix32>& items, Fix32 current, Fix32 def) {
    return {items, first_match(items, current, same_fix), first_match(items, def, same_fix)};
}

// Signed Whole first, then unsigned Frac.
bool fix32_above(Fix32 a, Fix32 b) {
    // Example: 1.5 (Whole 1, Frac 0x8000) is above 1.25 (Whole 1, Frac 0x4000) because the Whole
    // parts tie and the Frac decides.
    return a.Whole > b.Whole || (a.Whole == b.Whole && a.Frac > b.Frac);
}
// Mirror of fix32_above. gamma_handler uses the pair to bound a sent value by the device range
// without converting it to float.
bool fix32_below(Fix32 a, Fix32 b) {
    return a.Whole < b.Whole || (a.Whole == b.Whole && a.Frac < b.Frac);
}

// Brightness and contrast.
struct scaled_option {
    // The device option the value lives in. read_values reads it and write_option writes it.
    device_getter getter;
    TW_UINT16 id;
    // Values the handler starts from before the device is read. Whatever read_values does not fill
    // keeps these.
    working<int32_t> start;
};

// Done in float, so a wide int32 range such as INT32_MIN..INT32_MAX cannot overflow the
// subtraction.
float span_of(const working<int32_t>& w) {
    return static_cast<float>(w.maximum) - static_cast<float>(w.minimum);
}
// Maps a device value linearly so that minimum shows as -1000 and maximum as +1000. Example: range
// 1..255 and d = 128 give (127 / 254) * 2000 - 1000 = 0.0.
float shown_of(const working<int32_t>& w, int32_t d) {
    const float span = span_of(w);
    if (span == 0.0f) return 0.0f;
    return (static_cast<float>(d) - static_cast<float>(w.minimum)) / span * (2 * kShownHalfRange) -
           kShownHalfRange;
}

// Works on a copy of the option's start values, so the static row is never changed. The default
// and range are read on every message, including SET, because the inverse mapping needs the span.
Result scaled_handler(korvel_ds& ds, const scaled_option& o, Msg msg, Capability& cap) {
    working<int32_t> w = o.start;
    read_values(ds, o.getter, w, kWithDefault | kWithRange);
    const float span = span_of(w);
    switch (msg) {
        case MSG_GET: {
            // The device step is scaled by the same factor as the values. A step of 1 over span
            // 254 shows as 2000 / 254, about 7.874.
            const float step =
                span == 0.0f ? 0.0f : static_cast<float>(w.step) * (2 * kShownHalfRange) / span;
            return place(
                cap, Twain::make_range_fix32(o.id, Twain::float_to_fix32(-kShownHalfRange),
                                             Twain::float_to_fix32(kShownHalfRange),
                                             Twain::float_to_fix32(step),
                                             Twain::float_to_fix32(shown_of(w, w.current)),
                                             Twain::float_to_fix32(shown_of(w, w.default_value))));
        }
        case MSG_GETCURRENT:
        case MSG_GETDEFAULT: {
            // GETCURRENT and GETDEFAULT share one path and differ only in which device value is
            // mapped.
            const int32_t d = msg == MSG_GETCURRENT ? w.current : w.default_value;
            return place(cap,
                         Twain::make_one_value_fix32(o.id, Twain::float_to_fix32(shown_of(w, d))));
        }
        // The shown default is placed in cap first. The fall-through then lets the MSG_SET code
        // read that very value back from cap, so a reset writes the default through the same
        // inverse mapping as a SET.
        case MSG_RESET:
            place(cap, Twain::make_one_value_fix32(
                           o.id, Twain::float_to_fix32(shown_of(w, w.default_value))));
            [[fallthrough]];
        case MSG_SET: {
            const Fix32 f = Twain::read_current_fix32(cap);
            // Only -1000..1000 is accepted. 1000 must be exact, so 1000.5 is refused while 999.9
            // passes. The device is not touched on refusal.
            if (f.Whole > 1000 || (f.Whole == 1000 && f.Frac != 0) || f.Whole < -1000)
                return Result::failure(TWCC_BADVALUE);
            // Inverse of shown_of, with 0.5 added so that truncation rounds. Example: range 1..255
            // and shown 0.0 give 0.5 * 254 + 1 + 0.5 = 128.5, which becomes 128.
            const float value =
                (Twain::fix32_to_float(f) + kShownHalfRange) / (2 * kShownHalfRange) * span +
                static_cast<float>(w.minimum) + 0.5f;
            const int32_t device_value = truncate_to_int32(value);
            // The device's answer to the write becomes the handler's result.
            return write_option(ds, o.getter, &device_value);
        }
        default:
            return bad_operation();
    }
}

// The switches. Orientation and automatic size list both values for
// MSG_GET; deskew passes the application's boolean to the device as it came.
constexpr device_switch kOrientation{ICAP_ORIENTATION,
                                     &skanvel::scanner_device::orientation_option,
                                     TWTY_UINT16,
                                     TWOR_PORTRAIT,
                                     TWOR_LANDSCAPE,
                                     /*listed=*/true,
                                     /*on_while_unknown=*/false,
                                     /*default_on=*/false};
// on_while_unknown is true here: when the option cannot be read, the current value reports as on.
constexpr device_switch kAutoSize{ICAP_AUTOSIZE,
                                  &skanvel::scanner_device::auto_size_option,
                                  TWTY_UINT16,
                                  TWAS_NONE,
                                  TWAS_AUTO,
                                  /*listed=*/true,
                                  /*on_while_unknown=*/true,
                                  /*default_on=*/false};
// This row's boolean is sent as it came, so MSG_SET and MSG_RESET hand the device a Twain::Bool. A
// refused write fails with TWCC_SEQERROR instead of the default code.
constexpr device_switch kDeskew{ICAP_AUTOMATICDESKEW,
                                &skanvel::scanner_device::auto_deskew_option,
                                TWTY_BOOL,
                                0,
                                1,
                                /*listed=*/false,
                                /*on_while_unknown=*/true,
                                /*default_on=*/true,
                                TWCC_SEQERROR,
                                /*sent_as_bool=*/true};
// The TWBP constants are negative in TWAIN. The casts keep their 32-bit patterns in the unsigned
// row fields. row_handler compares sent INT32 values as unsigned and one_value casts back to
// TW_INT32, so the signed constants round-trip.
constexpr device_switch kDiscardBlank{ICAP_AUTODISCARDBLANKPAGES,
                                      &skanvel::scanner_device::discard_blank_option,
                                      TWTY_INT32,
                                      static_cast<TW_UINT32>(TWBP_DISABLE),
                                      static_cast<TW_UINT32>(TWBP_AUTO),
                                      /*listed=*/false,
                                      /*on_while_unknown=*/false,
                                      /*default_on=*/false};

// The replies of a listed option once read: MSG_GET the list (made only
// then), MSG_GETCURRENT and MSG_GETDEFAULT one value, MSG_RESET the device
// default written back and the default answered as one value.
template <class Value, class MakeList, class MakeOne>
Result list_reply(korvel_ds& ds, Msg msg, Capability& cap, device_getter getter,
                  const void* device_default, const Value& current, const Value& def,
                  MakeList make_list, MakeOne make_one) {
    // Callers handle MSG_SET and refuse unserved messages before calling, so only GET-type
    // messages and MSG_RESET arrive here. The list lambda runs only for MSG_GET.
    switch (msg) {
        case MSG_GET:
            return place(cap, make_list());
        case MSG_GETCURRENT:
            return place(cap, make_one(current));
        case MSG_GETDEFAULT:
            return place(cap, make_one(def));
        // The reset writes `device_default` to the option and answers with the one-value of `def`,
        // both built by the caller from the same device default.
        default:  // MSG_RESET
            return reset_to(ds, cap, getter, device_default, make_one(def));
    }
}

}  // namespace

// Rows are searched in order and the first matching device value wins. Example: 2 gives
// TWFT_GREEN.
TW_UINT16 filter_from_device(int32_t device_value) {
    for (const filter_row& row : filter_value_table)
        if (row.device_value == device_value) return row.twain_value;
    return TWFT_NONE;
}

// Example: TWFT_BLUE gives 3. TWFT_NONE has its own row and also gives 0.
int32_t filter_to_device(TW_UINT16 twain_value) {
    for (const filter_row& row : filter_value_table)
        if (row.twain_value == twain_value) return row.device_value;
    return 0;
}

Result auto_crop_reply(Msg msg, Capability& cap, bool value) {
    // The boolean comes from the caller, so this reply never reads or writes the device.
    if (!is_get(msg)) return bad_operation();
    return place(cap,
                 Twain::make_one_value_bool(ICAP_AUTOMATICCROPUSESFRAME, Twain::to_bool(value)));
}

Result fixed_fix32_list_handler(Msg msg, Capability& cap, const Fix32& value) {
    // One item with current and default index both 0. The id is taken from cap.Cap, so X and Y
    // native resolution share this body.
    if (msg == MSG_GET) return place(cap, Twain::make_enumeration_fix32(cap.Cap, {{value}, 0, 0}));
    if (!is_get(msg)) return bad_operation();
    return place(cap, Twain::make_one_value_fix32(cap.Cap, value));
}

// Replies carry ICAP_XRESOLUTION also when ICAP_YRESOLUTION was asked.
Result resolution_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    // Both resolution ids bind here, so a SET on either one writes the same device option.
    const auto getter = &skanvel::scanner_device::resolution_option;
    working<int32_t> w;
    read_values(ds, getter, w, kWithDefault | kWithList);
    const Fix32 current = Twain::int_to_fix32(w.current);
    const Fix32 def = Twain::int_to_fix32(w.default_value);
    switch (msg) {
        case MSG_GET: {
            std::vector<Fix32> items;
            // Each whole dpi in the device list becomes a TW_FIX32 with Frac 0. Example: 300
            // becomes 300.0.
            for (int32_t r : w.list) items.push_back(Twain::int_to_fix32(r));
            return place(cap, Twain::make_enumeration_fix32(ICAP_XRESOLUTION,
                                                            fix32_list(items, current, def)));
        }
        case MSG_GETCURRENT:
            return place(cap, Twain::make_one_value_fix32(ICAP_XRESOLUTION, current));
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_fix32(ICAP_XRESOLUTION, def));
        // Same pattern as the scaled reset: the default one-value is placed and then read back by
        // the SET path. A default of 300 is written back as 300.
        case MSG_RESET:
            place(cap, Twain::make_one_value_fix32(ICAP_XRESOLUTION, def));
            [[fallthrough]];
        case MSG_SET: {
            // Whatever TW_FIX32 the application sent is turned into a whole dpi before the write.
            // No check against the device list happens here.
            const int32_t r = Twain::fix32_to_int(Twain::read_current_fix32(cap));
            return write_option(ds, getter, &r);
        }
        default:
            return bad_operation();
    }
}

Result supported_sizes_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    // Device paper codes are shown as TW_UINT16 by a plain cast and taken back as the sent 16-bit
    // code, with no table. last_position false makes the current and default indices the first
    // match in the list.
    static constexpr device_code_list kSupportedSizes{
        ICAP_SUPPORTEDSIZES, &skanvel::scanner_device::paper_size_option,
        [](int32_t v) { return static_cast<TW_UINT16>(v); },
        [](const Capability& sent) { return int32_t{Twain::read_current_code16(sent)}; },
        /*last_position=*/false};
    return row_handler(kSupportedSizes, ds, msg, cap);
}

Result physical_size_handler(korvel_ds& ds, bool height, Msg msg, Capability& cap) {
    // Only the three GET-type messages are served. Others fail before the device is touched.
    if (!is_get(msg)) return bad_operation();
    working<int32_t> w;
    // Preset so the divisor stays 200 when read_values does not supply a current resolution.
    w.current = kAssumedResolution;
    read_values(ds, &skanvel::scanner_device::resolution_option, w, kCurrentOnly);
    skanvel::image_params params{};
    float inches = kUnknownSizeInches;
    // All three conditions must hold to measure. Otherwise the unknown size stands. The w.current
    // check guards the division.
    if (ds.device != nullptr && ds.device->get_image_params(&params, nullptr) && w.current != 0) {
        // Example: a 1700-pixel width at 200 dpi gives 8.5 inches. An 1100-pixel height gives 5.5.
        const float pixels = static_cast<float>(height ? params.height : params.width);
        inches = pixels / static_cast<float>(w.current);
    }
    return place(cap, Twain::make_one_value_fix32(cap.Cap, Twain::float_to_fix32(inches)));
}

Result rotation_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::rotation_option;
    // A sent angle is converted to float and written without any check against the device list.
    if (msg == MSG_SET) {
        const float angle = Twain::fix32_to_float(Twain::read_current_fix32(cap));
        return write_option(ds, getter, &angle);
    }
    if (!is_get(msg) && msg != MSG_RESET) return bad_operation();
    working<float> w;
    read_values(ds, getter, w, kWithDefault | kWithList);
    const Fix32 current = Twain::float_to_fix32(w.current);
    const Fix32 def = Twain::float_to_fix32(w.default_value);
    // A reset writes the device default back through the option and answers it under
    // ICAP_ROTATION.
    return list_reply(
        ds, msg, cap, getter, &w.default_value, current, def,
        [&] {
            std::vector<Fix32> items;
            for (float v : w.list) items.push_back(Twain::float_to_fix32(v));
            return Twain::make_enumeration_fix32(ICAP_ROTATION, fix32_list(items, current, def));
        },
        [](const Fix32& v) { return Twain::make_one_value_fix32(ICAP_ROTATION, v); });
}

Result automatic_rotate_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::rotation_option;
    // This capability has no option of its own; it reads and writes the rotation angle option.
    switch (msg) {
        case MSG_SET: {
            // FALSE writes 0.0. Any manual angle set through ICAP_ROTATION is therefore replaced.
            const float angle =
                Twain::is_true(Twain::read_current_bool(cap)) ? kAutomaticRotation : 0.0f;
            return write_option(ds, getter, &angle);
        }
        case MSG_GET:
        case MSG_GETCURRENT: {
            working<float> w;
            read_values(ds, getter, w, kCurrentOnly);
            const float difference = w.current - kAutomaticRotation;
            // A float tolerance compare, because the angle may not come back bit-exact. Any other
            // angle, manual ones included, reports FALSE.
            const bool automatic = std::fabs(static_cast<double>(difference)) < 0.000001;
            return place(
                cap, Twain::make_one_value_bool(ICAP_AUTOMATICROTATE, Twain::to_bool(automatic)));
        }
        // The default is fixed at FALSE and is not read from the device.
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_bool(ICAP_AUTOMATICROTATE, Twain::Bool::False));
        case MSG_RESET: {
            const float none = 0.0f;
            return reset_to(ds, cap, getter, &none,
                            Twain::make_one_value_bool(ICAP_AUTOMATICROTATE, Twain::Bool::False));
        }
        default:
            return bad_operation();
    }
}

Result crop_uses_frame_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    working<bool> w;
    // The device is read before the message is checked, so unserved messages still cause a read.
    read_values(ds, &skanvel::scanner_device::auto_crop_option, w, kCurrentOnly);
    return auto_crop_reply(msg, cap, w.current);
}

Result device_bool_handler(korvel_ds& ds, TW_UINT16 id, caps::device_getter getter, Msg msg,
                           Capability& cap) {
    if (msg == MSG_SET) {
        // The option takes the TWAIN boolean's 16 bits as they came.
        const Twain::Bool on = Twain::read_current_bool(cap);
        return write_option(ds, getter, &on);
    }
    if (!is_get(msg) && msg != MSG_RESET) return bad_operation();
    working<bool> w;
    read_values(ds, getter, w, kWithDefault);
    // The TWAIN form of the device default is both the value a reset writes and the one GETDEFAULT
    // answers.
    const Twain::Bool def = Twain::to_bool(w.default_value);
    return list_reply(
        ds, msg, cap, getter, &def, Twain::to_bool(w.current), def,
        [&] {
            // The list is always FALSE, TRUE. The current index is 1 exactly when the device
            // reports true.
            return Twain::make_enumeration_bool(id, w.current ? 1 : 0, 0,
                                                {Twain::Bool::False, Twain::Bool::True});
        },
        [id](Twain::Bool v) { return Twain::make_one_value_bool(id, v); });
}

Result border_detection_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    // Passes its own id and option, so the shared body answers under
    // ICAP_AUTOMATICBORDERDETECTION.
    return device_bool_handler(ds, ICAP_AUTOMATICBORDERDETECTION,
                               &skanvel::scanner_device::auto_border_detection_option, msg, cap);
}

Result filter_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::filter_option;
    if (msg == MSG_SET) {
        // A TWAIN value outside the table is written as device value 0.
        const int32_t device_value = filter_to_device(Twain::read_current_code16(cap));
        return write_option(ds, getter, &device_value);
    }
    if (!is_get(msg) && msg != MSG_RESET) return bad_operation();
    working<int32_t> w;
    read_values(ds, getter, w, kWithDefault | kWithList);
    // One walk; a later equal value wins.
    Twain::Enumeration<TW_UINT16> e;
    // Stay TWFT_NONE when the device's current or default is not in its list.
    TW_UINT16 shown_current = TWFT_NONE, shown_default = TWFT_NONE;
    for (std::size_t i = 0; i < w.list.size(); ++i) {
        const TW_UINT16 shown = filter_from_device(w.list[i]);
        e.values.push_back(shown);
        // Matching is on device values, not shown ones. Example: list {0, 1, 3} with current 3
        // gives index 2 and shows TWFT_BLUE.
        if (w.list[i] == w.current) {
            e.current_index = static_cast<TW_UINT32>(i);
            shown_current = shown;
        }
        if (w.list[i] == w.default_value) {
            e.default_index = static_cast<TW_UINT32>(i);
            shown_default = shown;
        }
    }
    // A reset writes the raw device default, not its TWAIN mapping.
    return list_reply(
        ds, msg, cap, getter, &w.default_value, shown_current, shown_default,
        [&] { return Twain::make_enumeration_uint16(ICAP_FILTER, e); },
        [](TW_UINT16 v) { return Twain::make_one_value_uint16(ICAP_FILTER, v); });
}

Result brightness_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    // With no device range these starts give span 254. The device value 128 then shows as 0.0.
    static const scaled_option brightness{
        &skanvel::scanner_device::brightness_option, ICAP_BRIGHTNESS, {128, 128, 1, 255, 1, {}}};
    return scaled_handler(ds, brightness, msg, cap);
}

Result contrast_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    static const scaled_option contrast{
        &skanvel::scanner_device::contrast_option, ICAP_CONTRAST, {4, 4, 1, 7, 1, {}}};
    return scaled_handler(ds, contrast, msg, cap);
}

Result gamma_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::gamma_option;
    working<float> w;
    // Checked before reading, so an unserved message never reaches the device.
    if (msg != MSG_SET && !is_get(msg) && msg != MSG_RESET) return bad_operation();
    read_values(ds, getter, w, kWithDefault | kWithRange);
    switch (msg) {
        case MSG_GET:
            return place(cap, Twain::make_range_fix32(ICAP_GAMMA, Twain::float_to_fix32(w.minimum),
                                                      Twain::float_to_fix32(w.maximum),
                                                      Twain::float_to_fix32(w.step),
                                                      Twain::float_to_fix32(w.current),
                                                      Twain::float_to_fix32(w.default_value)));
        case MSG_GETCURRENT:
            return place(cap,
                         Twain::make_one_value_fix32(ICAP_GAMMA, Twain::float_to_fix32(w.current)));
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_fix32(ICAP_GAMMA,
                                                          Twain::float_to_fix32(w.default_value)));
        case MSG_RESET: {
            return reset_to(
                ds, cap, getter, &w.default_value,
                Twain::make_one_value_fix32(ICAP_GAMMA, Twain::float_to_fix32(w.default_value)));
        }
        default: {  // MSG_SET
            const Fix32 f = Twain::read_current_fix32(cap);
            // Both device bounds are converted to TW_FIX32 and compared exactly. Example: with
            // range 0.5..4.0, a sent 4.5 is above and fails with TWCC_BADVALUE.
            if (fix32_above(f, Twain::float_to_fix32(w.maximum)) ||
                fix32_below(f, Twain::float_to_fix32(w.minimum)))
                return Result::failure(TWCC_BADVALUE);
            const float gamma = Twain::fix32_to_float(f);
            // An accepted value goes to the device as float, not as the TW_FIX32 sent.
            return write_option(ds, getter, &gamma);
        }
    }
}

// Both factories bind the same body, so X and Y answer and write one device resolution.
cap_handler make_handler_xresolution(korvel_ds& ds) { return bind_source(resolution_handler, ds); }
cap_handler make_handler_yresolution(korvel_ds& ds) { return bind_source(resolution_handler, ds); }
cap_handler make_handler_supportedsizes(korvel_ds& ds) {
    return bind_source(supported_sizes_handler, ds);
}
// Switch rows go through the device_switch form of row_handler.
cap_handler make_handler_orientation(korvel_ds& ds) { return bind_row(kOrientation, ds); }
cap_handler make_handler_rotation(korvel_ds& ds) { return bind_source(rotation_handler, ds); }
cap_handler make_handler_autosize(korvel_ds& ds) { return bind_row(kAutoSize, ds); }
cap_handler make_handler_automaticcropusesframe(korvel_ds& ds) {
    return bind_source(crop_uses_frame_handler, ds);
}
cap_handler make_handler_automaticborderdetection(korvel_ds& ds) {
    return bind_source(border_detection_handler, ds);
}
cap_handler make_handler_automaticdeskew(korvel_ds& ds) { return bind_row(kDeskew, ds); }
cap_handler make_handler_automaticrotate(korvel_ds& ds) {
    return bind_source(automatic_rotate_handler, ds);
}
cap_handler make_handler_autodiscardblankpages(korvel_ds& ds) {
    return bind_row(kDiscardBlank, ds);
}
cap_handler make_handler_filter(korvel_ds& ds) { return bind_source(filter_handler, ds); }
cap_handler make_handler_brightness(korvel_ds& ds) { return bind_source(brightness_handler, ds); }
cap_handler make_handler_contrast(korvel_ds& ds) { return bind_source(contrast_handler, ds); }
cap_handler make_handler_gamma(korvel_ds& ds) { return bind_source(gamma_handler, ds); }

// The bound flag picks the image dimension: false measures width, true height.
cap_handler make_handler_physicalwidth(korvel_ds& ds) {
    return bind_source(physical_size_handler, ds, false);
}
cap_handler make_handler_physicalheight(korvel_ds& ds) {
    return bind_source(physical_size_handler, ds, true);
}
cap_handler make_handler_xnativeresolution(korvel_ds&) {
    // The source is ignored, since the value never comes from the device.
    return bind_fixed(fixed_fix32_list_handler, Twain::float_to_fix32(kNativeResolution));
}
cap_handler make_handler_ynativeresolution(korvel_ds& ds) {
    // Y reuses the X handler, so both report the same 200.
    return make_handler_xnativeresolution(ds);
}

}  // namespace korvel
