// What the standard and vendor capability handlers share: placing a reply,
// writing a device option, searching a value list and converting floats to
// integers without leaving the integer's range.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "capabilities/option_values.h"
#include "entry/korvel_ds.h"
#include "twain/capability.h"
#include "twain/containers.h"

namespace korvel::caps {

using Twain::Capability;
using Twain::Msg;
using Twain::Result;
using device_getter = int32_t (skanvel::scanner_device::*)();

inline Result bad_operation() { return Result::failure(TWCC_CAPBADOPERATION); }

// Moves the reply into the application's record (releasing what it held).
inline Result place(Capability& cap, Capability reply) {
    cap = std::move(reply);
    return Result::success();
}

// The option number behind a getter; -1 (absent) while no device is held.
inline int32_t option_number(korvel_ds& ds, device_getter getter) {
    return ds.device != nullptr ? (ds.device->*getter)() : -1;
}

// Asks the getter again and writes the value; an absent option or a refusal
// answers FAILURE/failure_code.
inline Result write_option(korvel_ds& ds, device_getter getter, const void* value,
                           TW_UINT16 failure_code = TWCC_BADVALUE) {
    const int32_t option = option_number(ds, getter);
    if (option < 1) return Result::failure(failure_code);
    if (ds.write_device_option(option, value) != 0) return Result::failure(failure_code);
    return Result::success();
}

// A reset's write of the default it answers: nothing to write for an absent
// option; a refusal answers FAILURE/failure_code.
inline Result write_reset(korvel_ds& ds, device_getter getter, const void* value,
                          TW_UINT16 failure_code = TWCC_BADVALUE) {
    if (option_number(ds, getter) < 1) return Result::success();
    return write_option(ds, getter, value, failure_code);
}

// MSG_RESET: writes the default `value` and then answers `reply`. The reply is
// built before the write, so an allocation failure leaves the device untouched.
inline Result reset_to(korvel_ds& ds, Capability& cap, device_getter getter, const void* value,
                       Capability reply, TW_UINT16 failure_code = TWCC_BADVALUE) {
    const Result written = write_reset(ds, getter, value, failure_code);
    if (written.return_code != TWRC_SUCCESS) return written;
    return place(cap, std::move(reply));
}

// Reads an option's values into the working values `values` points at.
template <class T>
void read_option(korvel_ds& ds, device_getter getter, skanvel::option_values<T>& values) {
    const int32_t option = option_number(ds, getter);
    if (option >= 1) Twain::get_values(*ds.device, option, values);
}

// A handler body bound to one source, which must outlive the handler, and
// to the arguments that follow the source in the body's parameters.
template <class Body, class... Args>
cap_handler bind_source(Body body, korvel_ds& ds, Args... args) {
    return [body, source = &ds, args...](Msg msg, Capability& cap) {
        return body(*source, args..., msg, cap);
    };
}

// A handler of a fixed answer: the body with the arguments that follow the
// capability in its parameters, bound to no source.
template <class Body, class... Args>
cap_handler bind_fixed(Body body, Args... args) {
    return [body, args...](Msg msg, Capability& cap) { return body(msg, cap, args...); };
}

inline bool is_get(Msg msg) {
    return msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT;
}

// A handler's copy of an option's values, filled by read_values.
template <class T>
struct working {
    T default_value{}, current{}, minimum{}, maximum{}, step{};
    std::vector<T> list;
};

// Which of an option's values read_values asks for besides the current one.
struct value_flags {
    unsigned bits = 0;
    constexpr bool has(value_flags f) const { return (bits & f.bits) != 0; }
};
constexpr value_flags operator|(value_flags a, value_flags b) { return {a.bits | b.bits}; }
inline constexpr value_flags kCurrentOnly{0};
inline constexpr value_flags kWithDefault{1u << 0};
inline constexpr value_flags kWithList{1u << 1};
inline constexpr value_flags kWithRange{1u << 2};  // minimum, maximum and step

// Reads the current value and the others `wanted` names.
template <class T>
void read_values(korvel_ds& ds, device_getter getter, working<T>& w, value_flags wanted) {
    skanvel::option_values<T> values;
    values.current = &w.current;
    if (wanted.has(kWithDefault)) values.default_value = &w.default_value;
    if (wanted.has(kWithList)) values.vector = &w.list;
    if (wanted.has(kWithRange)) {
        values.minimum = &w.minimum;
        values.maximum = &w.maximum;
        values.step = &w.step;
    }
    read_option(ds, getter, values);
}

// Position of the first item equal to value; 0 when none is (so the index
// always lies within a non-empty list).
template <class T, class Eq>
TW_UINT32 first_match(const std::vector<T>& items, const T& value, Eq equal) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (equal(items[i], value)) return static_cast<TW_UINT32>(i);
    return 0;
}
template <class T, class Eq>
TW_UINT32 last_match(const std::vector<T>& items, const T& value, Eq equal) {
    TW_UINT32 found = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (equal(items[i], value)) found = static_cast<TW_UINT32>(i);
    return found;
}
inline constexpr auto equal_to = [](const auto& a, const auto& b) { return a == b; };

// Truncation toward zero that stays defined outside the target's range:
// NaN gives 0, values past either end give that end.
inline int32_t truncate_to_int32(float value) {
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}
inline uint32_t truncate_to_uint32(float value) {
    if (std::isnan(value) || value <= 0.0f) return 0;
    if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

}  // namespace korvel::caps
