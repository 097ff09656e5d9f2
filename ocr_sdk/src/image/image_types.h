// Result codes, image kinds and the checked size arithmetic shared by the
// image readers, the JPEG writer, the rotations and binarisation.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of the image routines.
inline constexpr int kImageOk = 0;
inline constexpr int kImageNoMemory = -1;  // reader allocation failed
inline constexpr int kImageBadArgument =
    -2;                                      // unknown extension, missing argument, TIFF not opened
inline constexpr int kImageBadSize = -1001;  // size or kind unusable, GIF structure
inline constexpr int kImageOutOfMemory = -1004;  // rotation or tile buffers
inline constexpr int kImageBadRegion = -1005;    // null image, rectangle too small or outside
inline constexpr int kImageUndecodable = -1100;  // file that cannot be decoded

// Image kinds of pixel buffers: rows packed, top row first.
inline constexpr int kKindBit1 = 0;   // 1 bit per pixel, MSB leftmost, 1 = white
inline constexpr int kKindGrey8 = 1;  // one byte per pixel
inline constexpr int kKindRgb24 = 2;  // R, G, B per pixel

// Later stages keep image sizes in 16 bits.
inline constexpr int kMaxImageSide = 32767;

// Pixels a reader decodes at most by default: 180 megapixels, of the order of
// the decompression-bomb limits of common image libraries and far above an A3
// page at 600 dpi (about 70 megapixels). A small file may claim a page near
// 32767 x 32767 (gigabytes, half a minute of decoding); a file over the budget
// is refused from its header, before anything is allocated or decoded.
inline constexpr uint64_t kDefaultMaxPixels = 180'000'000;

// What a reader accepts before it allocates pixels: the 16-bit side limit and
// the pixel budget. The fuzz targets lower the budget to stay in memory.
struct ImageLimits {
    int maxSide = kMaxImageSide;
    uint64_t maxPixels = kDefaultMaxPixels;
};

// True when a width x height image fits the limits (both sides at least 1).
bool SizeWithinLimits(int64_t width, int64_t height, const ImageLimits& limits);

// Bytes of one packed row of `width` pixels at `bitsPerPixel`; false on
// overflow or a negative width.
bool RowBytes(int64_t width, int bitsPerPixel, size_t* bytes);
// Bytes of `rows` rows of `rowBytes` each; false on overflow.
bool ImageBytes(size_t rowBytes, int64_t rows, size_t* bytes);
