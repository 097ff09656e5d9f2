// Uncompressed BMP input (1, 8 and 24 bits per pixel), read by us.
//
// The headers are checked before anything is allocated: the "BM" signature,
// an info header of at least 40 bytes, no compression, a positive width, a
// non-zero height (negative means rows stored top first), a palette no longer
// than the depth allows, and pixel data that lies wholly inside the file.
// Palettes are honoured: 1-bit pixels come out with bit 1 = white whatever the
// palette's order, 8-bit pixels as the grey value of their entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/image_files.h"
#include "image/page_memory.h"

namespace {

constexpr long kFileHeaderBytes = 14;
constexpr uint32_t kMinInfoHeaderBytes = 40;
constexpr long kFixedHeaderBytes = kFileHeaderBytes + kMinInfoHeaderBytes;
constexpr uint32_t kCompressionNone = 0;
// Pixels per metre of 100 and 200 dpi.
constexpr int32_t kPpm100Dpi = 3937, kPpm200Dpi = 7874;
constexpr int kBmpDefaultDpi = 300;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct File {
    FILE* f = nullptr;
    ~File() {
        if (f) std::fclose(f);
    }
};

// Grey value of a palette entry (B, G, R, reserved) as the SDK front reckons it.
uint8_t EntryGrey(const uint8_t* e) { return static_cast<uint8_t>((e[0] + e[1] + e[2]) / 3); }

}  // namespace

int ReadBmpFile(uint8_t** pixels, int* width, int* height, int* bitsPerPixel, int* dpi,
                const char* path, const ImageLimits& limits) {
    *pixels = nullptr;
    *width = *height = *bitsPerPixel = 0;
    File file;
    file.f = std::fopen(path, "rb");
    if (!file.f) return kImageUndecodable;
    if (std::fseek(file.f, 0, SEEK_END) != 0) return kImageUndecodable;
    const long fileSize = std::ftell(file.f);
    if (fileSize < kFixedHeaderBytes || std::fseek(file.f, 0, SEEK_SET) != 0)
        return kImageUndecodable;
    uint8_t hdr[kFixedHeaderBytes];
    if (std::fread(hdr, 1, sizeof hdr, file.f) != sizeof hdr) return kImageUndecodable;

    const uint32_t dataOffset = U32(hdr + 10);
    const uint32_t infoBytes = U32(hdr + 14);
    const int32_t w = static_cast<int32_t>(U32(hdr + 18));
    const int32_t rawH = static_cast<int32_t>(U32(hdr + 22));
    const int bpp = U16(hdr + 28);
    const uint32_t compression = U32(hdr + 30);
    const int32_t ppmX = static_cast<int32_t>(U32(hdr + 38));
    const uint32_t colorsUsed = U32(hdr + 46);

    const bool valid = hdr[0] == 'B' && hdr[1] == 'M' && infoBytes >= kMinInfoHeaderBytes &&
                       infoBytes <= static_cast<uint64_t>(fileSize) &&
                       kFileHeaderBytes + static_cast<uint64_t>(infoBytes) <= dataOffset &&
                       compression == kCompressionNone && w > 0 && rawH != 0 && rawH != INT32_MIN &&
                       (bpp == 1 || bpp == 8 || bpp == 24) &&
                       (bpp == 24 || colorsUsed <= (1u << bpp));
    if (!valid) return kImageUndecodable;
    const bool topDown = rawH < 0;
    const int32_t h = topDown ? -rawH : rawH;
    if (!SizeWithinLimits(w, h, limits)) return kImageBadSize;

    size_t outStride = 0, fileStride = 0, total = 0, fileBytes = 0;
    RowBytes(w, bpp, &outStride);
    fileStride = (outStride + 3) & ~static_cast<size_t>(3);
    if (!ImageBytes(fileStride, h, &fileBytes) || !ImageBytes(outStride, h, &total))
        return kImageBadSize;
    if (dataOffset > static_cast<uint64_t>(fileSize) ||
        fileBytes > static_cast<uint64_t>(fileSize) - dataOffset)
        return kImageUndecodable;

    // Palette entries present between the headers and the pixels.
    uint8_t lut[256];
    bool invertBits = false, mapGrey = false;
    if (bpp <= 8) {
        const uint32_t wanted = colorsUsed ? colorsUsed : (1u << bpp);
        const uint32_t present = (dataOffset - kFileHeaderBytes - infoBytes) / 4;
        const uint32_t n = wanted < present ? wanted : present;
        if (n > 0) {
            std::vector<uint8_t> palette(static_cast<size_t>(n) * 4);
            if (std::fseek(file.f, kFileHeaderBytes + static_cast<long>(infoBytes), SEEK_SET) !=
                    0 ||
                std::fread(palette.data(), 1, palette.size(), file.f) != palette.size())
                return kImageUndecodable;
            if (bpp == 1) {
                invertBits = n >= 2 && EntryGrey(&palette[0]) > EntryGrey(&palette[4]);
            } else {
                // Indexes past the palette take its last entry.
                for (uint32_t i = 0; i < 256; ++i)
                    lut[i] = EntryGrey(&palette[4 * (i < n ? i : n - 1)]);
                mapGrey = true;
            }
        }
    }

    auto* out = AllocatePageBuffer(total);
    if (!out) return kImageNoMemory;
    std::vector<uint8_t> row;
    try {
        row.resize(fileStride);
    } catch (...) {
        std::free(out);
        return kImageNoMemory;
    }
    if (std::fseek(file.f, static_cast<long>(dataOffset), SEEK_SET) != 0) {
        std::free(out);
        return kImageUndecodable;
    }
    for (int32_t i = 0; i < h; ++i) {
        if (std::fread(row.data(), 1, fileStride, file.f) != fileStride) {
            std::free(out);
            return kImageUndecodable;
        }
        uint8_t* dst = out + static_cast<size_t>(topDown ? i : h - 1 - i) * outStride;
        if (bpp == 24) {
            for (int32_t x = 0; x < w; ++x) {
                dst[3 * x] = row[3 * x + 2];
                dst[3 * x + 1] = row[3 * x + 1];
                dst[3 * x + 2] = row[3 * x];
            }
        } else if (mapGrey) {
            for (int32_t x = 0; x < w; ++x) dst[x] = lut[row[x]];
        } else if (invertBits) {
            for (size_t x = 0; x < outStride; ++x) dst[x] = static_cast<uint8_t>(~row[x]);
        } else {
            std::memcpy(dst, row.data(), outStride);
        }
    }
    *pixels = out;
    *width = w;
    *height = h;
    *bitsPerPixel = bpp;
    *dpi = ppmX == kPpm100Dpi ? 100 : ppmX == kPpm200Dpi ? 200 : kBmpDefaultDpi;
    return kImageOk;
}

int ReadBmpImage(uint8_t** pixels, int* width, int* height, int* kind, int* dpi, const char* path,
                 const ImageLimits& limits) {
    int bpp = 0;
    const int code = ReadBmpFile(pixels, width, height, &bpp, dpi, path, limits);
    if (code == kImageBadSize) return code;
    if (code != kImageOk) return kImageUndecodable;
    *kind = bpp == 1 ? kKindBit1 : bpp == 8 ? kKindGrey8 : kKindRgb24;
    return kImageOk;
}
