// Quarter turns of 1-, 8- and 24-bit images into new buffers.
// Each routine maps every new pixel back to its old position:
//   90 (clockwise):          new(x, y) = old(y, H - 1 - x), size H x W
//   270 (counter-clockwise): new(x, y) = old(W - 1 - y, x), size H x W
//   180:                     new(x, y) = old(W - 1 - x, H - 1 - y)
#include <cstdlib>
#include <cstring>

#include "image/image_files.h"
#include "image/page_memory.h"

namespace {

enum class Turn { Quarter, Half, ThreeQuarters };

// Bit x of a 1-bit row sits in byte x / 8, with the leftmost pixel in the byte's top bit.
inline bool BitAt(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
// Only sets bits, so it relies on the destination row having been zeroed beforehand.
inline void SetBitAt(uint8_t* row, int x) { row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }

int Rotate(uint8_t** pixels, int* width, int* height, int* bitsPerPixel, Turn turn) {
    if (!pixels || !width || !height || !bitsPerPixel) return kImageBadRegion;
    const int bpp = *bitsPerPixel;
    // Depths other than 1, 8 and 24 are returned as success with the image left untouched.
    if (bpp != 1 && bpp != 8 && bpp != 24) return kImageOk;
    const int w = *width, h = *height;
    if (w <= 0 || h <= 0 || !*pixels) return kImageBadRegion;
    // Quarter turns swap width and height; the half turn keeps them.
    const int nw = turn == Turn::Half ? w : h;
    const int nh = turn == Turn::Half ? h : w;
    size_t oldStride = 0, newStride = 0, total = 0;
    if (!RowBytes(w, bpp, &oldStride) || !RowBytes(nw, bpp, &newStride) ||
        !ImageBytes(newStride, nh, &total))
        return kImageBadRegion;
    // A zero total still requests one byte, and the zeroed buffer is what lets 1-bit output set
    // only its ink bits.
    auto* out = AllocateZeroedPageBuffer(total ? total : 1);
    if (!out) return kImageOutOfMemory;

    const uint8_t* src = *pixels;
    // One byte for 8-bit and three for 24-bit pixels, copied whole; unused when bpp is 1.
    const int bytes = bpp / 8;
    for (int y = 0; y < nh; ++y) {
        uint8_t* dst = out + static_cast<size_t>(y) * newStride;
        for (int x = 0; x < nw; ++x) {
            int ox, oy;
            switch (turn) {
                case Turn::Quarter:
                    // Example with w = 4, h = 3: the new image is 3 x 4, and new(0, 0) reads
                    // old(0, 2), so the old bottom-left pixel becomes the new top-left.
                    ox = y, oy = h - 1 - x;
                    break;
                case Turn::Half:
                    ox = w - 1 - x, oy = h - 1 - y;
                    break;
                default:
                    ox = w - 1 - y, oy = x;
                    break;
            }
            const uint8_t* srow = src + static_cast<size_t>(oy) * oldStride;
            if (bpp == 1) {
                if (BitAt(srow, ox)) SetBitAt(dst, x);
            } else {
                std::memcpy(dst + static_cast<size_t>(x) * bytes,
                            srow + static_cast<size_t>(ox) * bytes, bytes);
            }
        }
    }
    // The caller's buffer is released with std::free and the outputs are replaced only after the
    // copy succeeds; any earlier return leaves them as they were.
    std::free(*pixels);
    *pixels = out;
    *width = nw;
    *height = nh;
    return kImageOk;
}

}  // namespace

int RotateImage90(uint8_t** pixels, int* width, int* height, int* bitsPerPixel) {
    return Rotate(pixels, width, height, bitsPerPixel, Turn::Quarter);
}

int RotateImage180(uint8_t** pixels, int* width, int* height, int* bitsPerPixel) {
    return Rotate(pixels, width, height, bitsPerPixel, Turn::Half);
}

int RotateImage270(uint8_t** pixels, int* width, int* height, int* bitsPerPixel) {
    return Rotate(pixels, width, height, bitsPerPixel, Turn::ThreeQuarters);
}
