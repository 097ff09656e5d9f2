/*
 * Checked size arithmetic for the image code: a reader tests a claimed size against the limits,
 * then sizes one row and the whole buffer, and each helper writes 0 and answers false rather than
 * overflow.
 */
#include "image/image_types.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "kv/checked_size.h"

bool SizeWithinLimits(int64_t width, int64_t height, const ImageLimits& limits) {
    if (width < 1 || height < 1 || width > limits.maxSide || height > limits.maxSide) return false;
    // Both sides are ints here, so the 64-bit product cannot overflow.
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= limits.maxPixels;
}

bool RowBytes(int64_t width, int bitsPerPixel, size_t* bytes) {
    *bytes = 0;
    if (width < 0 || bitsPerPixel < 1 || bitsPerPixel > 32) return false;
    // Widths are int-sized, so width * 32 + 7 cannot overflow 64 bits.
    const uint64_t bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel);
    // Rounds up to whole bytes: 10 pixels at 1 bit are 10 bits, so 2 bytes.
    const uint64_t b = (bits + 7) / 8;
    if (b > std::numeric_limits<size_t>::max()) return false;
    *bytes = static_cast<size_t>(b);
    return true;
}

bool ImageBytes(size_t rowBytes, int64_t rows, size_t* bytes) {
    *bytes = 0;
    if (rows < 0) return false;
    const std::optional<size_t> total = kv::checked_mul(rowBytes, static_cast<size_t>(rows));
    if (!total) return false;
    *bytes = *total;
    return true;
}
