// Value callbacks and value conversions of device options.
#include "capabilities/option_values.h"

#include <cmath>
#include <limits>
#include <new>

namespace Twain {
namespace {

// Frac counts 65536ths of a unit, so a value x becomes n = round(x * 65536). Whole is the top 16
// bits of n and Frac the low 16.
constexpr float kFix32Scale = 65536.0f;  // 2^16: one unit of Frac
constexpr float kRoundingHalf = 0.5f;
// Bounds of n = x * 65536 that a 32-bit integer holds; TW_FIX32 spans the same.
constexpr float kTwoPow31 = 2147483648.0f;

// Set when a callback could not store a value; get_values turns it into
// std::bad_alloc once the device call has returned.
bool store_failed = false;

// Sink for one reported value. It copies the value into each target that the flags name and the
// record has set. A value not flagged as a step is also appended to vector, or to list when vector
// is null.
template <class T>
bool store_value(const void* value, uint32_t flags, void* record) {
    const T& v = *static_cast<const T*>(value);
    auto& values = *static_cast<option_values<T>*>(record);
    auto assign = [&v](T* target) {
        // A target that is the reported value itself needs no copy.
        if (target != &v) *target = v;
    };
    // A bad_alloc from a copy or push_back is caught here rather than unwinding through the
    // device's call.
    try {
        if ((flags & skanvel::kValueCurrent) && values.current) assign(values.current);
        if ((flags & skanvel::kValueDefault) && values.default_value) assign(values.default_value);
        if ((flags & skanvel::kValueMinimum) && values.minimum) assign(values.minimum);
        if ((flags & skanvel::kValueMaximum) && values.maximum) assign(values.maximum);
        if (flags & skanvel::kValueStep) {
            if (values.step) assign(values.step);
        } else if (values.vector) {
            values.vector->push_back(v);
        } else if (values.list) {
            values.list->push_back(v);
        }
    } catch (const std::bad_alloc&) {
        store_failed = true;
    }
    // Returns true even after a failed store; the failure reaches the caller through store_failed.
    return true;
}

template <class T>
void get_values_with(skanvel::scanner_device& device, int32_t option, option_values<T>& values,
                     skanvel::value_sink sink) {
    // For an absent option nothing is asked, and the targets keep their earlier values.
    if (option < 1) return;
    // The flag is cleared first, so a failure recorded earlier cannot throw here.
    store_failed = false;
    device.get_option_values(option, sink, &values);
    if (store_failed) {
        store_failed = false;
        throw std::bad_alloc();
    }
}

}  // namespace

// There is one sink per value type. Each reads the reported value as that type, so the sink must
// match the option's type.
bool int_value_sink(const void* value, uint32_t flags, void* values) {
    return store_value<int32_t>(value, flags, values);
}

bool bool_value_sink(const void* value, uint32_t flags, void* values) {
    return store_value<bool>(value, flags, values);
}

bool float_value_sink(const void* value, uint32_t flags, void* values) {
    return store_value<float>(value, flags, values);
}

bool record16_value_sink(const void* value, uint32_t flags, void* values) {
    return store_value<option_record16>(value, flags, values);
}

bool string_value_sink(const void* value, uint32_t flags, void* values) {
    return store_value<std::string>(value, flags, values);
}

void get_values(skanvel::scanner_device& device, int32_t option, option_values<int32_t>& values) {
    get_values_with(device, option, values, &int_value_sink);
}

void get_values(skanvel::scanner_device& device, int32_t option, option_values<bool>& values) {
    get_values_with(device, option, values, &bool_value_sink);
}

void get_values(skanvel::scanner_device& device, int32_t option, option_values<float>& values) {
    get_values_with(device, option, values, &float_value_sink);
}

void get_values(skanvel::scanner_device& device, int32_t option,
                option_values<option_record16>& values) {
    get_values_with(device, option, values, &record16_value_sink);
}

void get_values(skanvel::scanner_device& device, int32_t option,
                option_values<std::string>& values) {
    get_values_with(device, option, values, &string_value_sink);
}

Fix32 float_to_fix32(float value) {
    // Rounds half away from zero before the cast. For example, 1.5 gives 98304.5, so n = 98304
    // (Whole 1, Frac 32768). Likewise -1.5 gives n = -98304 (Whole -2, Frac 32768).
    float scaled = value * kFix32Scale;
    float rounded = value >= 0.0f ? scaled + kRoundingHalf : scaled - kRoundingHalf;
    int32_t n;
    // NaN gives 0, and anything past ±2^31 saturates. For example, 40000 scales past 2^31 and
    // becomes Whole 32767, Frac 65535.
    if (std::isnan(rounded))
        n = 0;
    else if (rounded >= kTwoPow31)
        n = std::numeric_limits<int32_t>::max();
    else if (rounded < -kTwoPow31)
        n = std::numeric_limits<int32_t>::min();
    else
        n = static_cast<int32_t>(rounded);  // toward zero
    return Fix32{static_cast<TW_INT16>(n >> 16), static_cast<TW_UINT16>(n & 0xFFFF)};
}

// The integer goes through float, so integers beyond 2^24 may round before scaling.
Fix32 int_to_fix32(int32_t value) { return float_to_fix32(static_cast<float>(value)); }

float fix32_to_float(Fix32 value) {
    // Frac is unsigned and added to a signed Whole, so Whole -2 with Frac 32768 reads back as
    // -1.5.
    return static_cast<float>(value.Frac) / kFix32Scale + static_cast<float>(value.Whole);
}

int32_t fix32_to_int(Fix32 value) {
    // |value| < 32769, so the truncation is always defined.
    return static_cast<int32_t>(fix32_to_float(value));
}

}  // namespace Twain
