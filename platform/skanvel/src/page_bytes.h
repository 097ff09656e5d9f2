// Building the bytes an image object delivers from a page in pixels, and the
// document pages the default profile scans.
#pragma once

#include <cstdint>
#include <vector>

#include "skanvel_sim/sim.h"

namespace skanvel_impl {

// BMP resolutions are in pixels per metre.
inline constexpr double kInchesPerMetre = 39.3701;

// Packed DIB: BITMAPINFOHEADER, palette, bottom-up rows padded to 4 bytes.
std::vector<uint8_t> page_to_dib(const skanvel_sim::page_pixels& page);
// BMP file: BITMAPFILEHEADER followed by the packed DIB.
std::vector<uint8_t> page_to_bmp_file(const skanvel_sim::page_pixels& page);
// Top-down rows of bytes_per_line bytes.
std::vector<uint8_t> page_to_rows(const skanvel_sim::page_pixels& page);

// A printed document page: Chinese and English paragraphs, a ruled table and
// a grey ramp, different for each page_index. `pixel_type` is TWPT_BW,
// TWPT_GRAY or TWPT_RGB; `paper` a TWSS_ code (A4 when unknown).
skanvel_sim::page_pixels render_document_page(int page_index, int dpi, int pixel_type, int paper);

}  // namespace skanvel_impl
