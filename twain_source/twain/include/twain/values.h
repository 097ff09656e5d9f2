// Value types that capabilities carry: TWAIN booleans, TW_FIX32, the 16-bit
// enumerations of the fixed-value capabilities and the fixed-length strings.
#pragma once

#include <array>
#include <cstdint>

#include "twain/twain_defs.h"

namespace Twain {

// TW_BOOL: 0 false, any other value true. Values other than 0 and 1 are kept
// as they are (an application may send them).
enum class Bool : TW_UINT16 { False = 0, True = 1 };

constexpr bool is_true(Bool b) { return static_cast<TW_UINT16>(b) != 0; }
constexpr Bool to_bool(bool b) { return b ? Bool::True : Bool::False; }

// TW_FIX32: Whole + Frac / 65536. Conversions from and to the device's floats
// are in capabilities/option_values.h.
using Fix32 = TW_FIX32;

// A TW_FIX32 in a 32-bit container field: Whole in the low half, Frac in the
// high half.
constexpr TW_UINT32 fix32_bits(Fix32 value) {
    return static_cast<TW_UINT32>(static_cast<TW_UINT16>(value.Whole)) |
           (static_cast<TW_UINT32>(value.Frac) << 16);
}
constexpr Fix32 fix32_from_bits(TW_UINT32 bits) {
    return Fix32{static_cast<TW_INT16>(static_cast<TW_UINT16>(bits & 0xFFFFu)),
                 static_cast<TW_UINT16>(bits >> 16)};
}
constexpr bool same_fix32(Fix32 a, Fix32 b) { return a.Whole == b.Whole && a.Frac == b.Frac; }

// 16-bit enumerations of fixed capability values, carried as TWTY_UINT16.
enum class Unit : TW_UINT16 {};         // ICAP_UNITS, TWUN_
enum class PixelFlavor : TW_UINT16 {};  // ICAP_PIXELFLAVOR, TWPF_
enum class Duplex : TW_UINT16 {};       // CAP_DUPLEX, TWDX_
enum class ColorFormat : TW_UINT16 {};  // ICAP_PLANARCHUNKY, TWPC_
enum class BitOrder : TW_UINT16 {};     // ICAP_BITORDER, TWBO_

// Fixed-length strings as values: NUL-terminated text in the system code page.
using Str32 = std::array<char, sizeof(TW_STR32)>;
using Str64 = std::array<char, sizeof(TW_STR64)>;
using Str255 = std::array<char, sizeof(TW_STR255)>;
static_assert(sizeof(Str64) == 66 && sizeof(Str255) == 256);

}  // namespace Twain
