// Device option values: the value callbacks that collect what the scanner
// reports for an option, and the conversions between device values and
// TWAIN values (float and integer to TW_FIX32 and back, booleans).
//
// The option_values record and the callback signature are the scanner
// library's (scanner/scanner_device.h). A handler presets the values it
// points to, calls get_option_values (option number 1 or more) with the
// callback of the option's type, and reads the record afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "skanvel/scanner_device.h"
#include "twain/values.h"

namespace Twain {

using skanvel::option_record16;
using skanvel::option_values;

// Value callbacks, one per device value type; `values` is the
// option_values<T> of that type. For a value v with flags f: current, default,
// minimum and maximum take v when their flag is set and their pointer is
// not null; with the step flag v is stored as step (pointer set) and nothing
// more; without it v is appended to the vector, else to the list, else
// dropped. Always true. An allocation failure while appending or copying is
// remembered and rethrown as std::bad_alloc by get_values (it does not
// unwind through the scanner library).
bool int_value_sink(const void* value, uint32_t flags, void* values);       // int32_t
bool bool_value_sink(const void* value, uint32_t flags, void* values);      // bool (1 byte)
bool float_value_sink(const void* value, uint32_t flags, void* values);     // float
bool record16_value_sink(const void* value, uint32_t flags, void* values);  // option_record16
bool string_value_sink(const void* value, uint32_t flags, void* values);    // std::string, UTF-8

// get_option_values with the callback of T. Does nothing for an option
// number below 1. Throws std::bad_alloc when a callback could not store a
// value. The device's own result is not read.
void get_values(skanvel::scanner_device& device, int32_t option, option_values<int32_t>& values);
void get_values(skanvel::scanner_device& device, int32_t option, option_values<bool>& values);
void get_values(skanvel::scanner_device& device, int32_t option, option_values<float>& values);
void get_values(skanvel::scanner_device& device, int32_t option,
                option_values<option_record16>& values);
void get_values(skanvel::scanner_device& device, int32_t option,
                option_values<std::string>& values);

// Float to TW_FIX32 in single precision: n = x * 65536 rounded half away from
// zero, truncated to 32 bits; Whole = n >> 16 (sign kept), Frac = n & 0xFFFF.
// A value outside the TW_FIX32 range is clamped to -32768.0 or
// 32767 + 65535/65536; NaN gives 0.
Fix32 float_to_fix32(float value);
// An integer option shown as TW_FIX32: through a single-precision float.
Fix32 int_to_fix32(int32_t value);
// TW_FIX32 to float: Frac * 2^-16 + Whole in single precision.
float fix32_to_float(Fix32 value);
// For an integer option: the float above truncated toward zero.
int32_t fix32_to_int(Fix32 value);

// Booleans: a device boolean (1 byte) answered to an application is 1 or 0;
// a TWAIN boolean written to the device is the byte (value != 0).
inline Bool device_to_twain_bool(bool device_value) { return to_bool(device_value); }
inline uint8_t twain_to_device_bool(Bool value) { return is_true(value) ? 1 : 0; }

}  // namespace Twain
