// File conversion of the default profile: a BMP the scanner delivered into
// the requested TWAIN file format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skanvel_sim/sim.h"

namespace skanvel_impl {

// skanvel's answers
inline constexpr int32_t kConvertDone = 0;
inline constexpr int32_t kConvertUnsupported = 0x10D;
inline constexpr int32_t kConvertSourceMissing = 0x10F;
inline constexpr int32_t kConvertWriteError = 0x111;

// Reads the BMP at `source` (1, 8 or 24 bits, uncompressed) and writes
// `target` as TWFF_BMP (a copy), TWFF_TIFF (CCITT group 4 for a 1-bit image
// when `compression` is TWCP_GROUP4, else uncompressed) or TWFF_JFIF (at
// `quality`, 1..100). Other formats: kConvertUnsupported. An unreadable or
// malformed source: kConvertSourceMissing. A failed write: kConvertWriteError.
int32_t convert_bmp_file(const std::string& source, const std::string& target, int format,
                         int quality, int compression);

// A 1-bit page (1 = white) as one CCITT group 4 strip, black coded as 1 (the
// fax convention). Empty when encoding fails or the page is not 1-bit.
std::vector<uint8_t> encode_group4(const skanvel_sim::page_pixels& page);

}  // namespace skanvel_impl
