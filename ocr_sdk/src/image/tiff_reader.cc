// TIFF input through libtiff's RGBA image interface, converted to grey.
// libtiff's messages go to per-file handlers that swallow them, so a damaged
// file prints nothing and never touches the process-wide handlers.
//
// One-sample bilevel and 8-bit grey strips (what scanners deliver, group-4
// pages above all) are read row by row straight into grey, without the RGBA
// raster of four bytes a pixel: the same grey values at a fraction of the
// time and memory. Anything else, and any file whose rows do not all read,
// takes the RGBA route.
//
// The raster is asked for in the file's own orientation, so it holds the
// pixels as stored; the orientation tag is then applied here in full, turns
// and mirrors alike (libtiff's reader would flip rows and columns only, which
// leaves orientations 5 to 8 sideways). libtiff hands colours premultiplied by
// their alpha; transparent parts are composited onto white paper.
#include <tiffio.h>

#include <cstdlib>
#include <cstring>

#include "image/image_files.h"
#include "image/page_memory.h"

namespace {

// Luminance weights in 1/256: grey = (77 R + 150 G + 29 B) >> 8.
constexpr unsigned kWeightR = 77, kWeightG = 150, kWeightB = 29;
// libtiff's RGBA reader writes its reason into a buffer of this size.
constexpr int kMessageBytes = 1024;
// Bytes per pixel libtiff may need for one strip or tile of the image.
constexpr uint64_t kLibtiffBytesPerPixel = 4;

int Swallow(TIFF*, void*, const char*, const char*, va_list) { return 1; }

constexpr uint32_t kOpaque = 255;

// Grey of a premultiplied raster pixel laid over white.
inline uint8_t GreyOnPaper(uint32_t p) {
    const uint32_t grey =
        (kWeightR * TIFFGetR(p) + kWeightG * TIFFGetG(p) + kWeightB * TIFFGetB(p)) >> 8;
    const uint32_t shown = grey + (kOpaque - TIFFGetA(p));
    return static_cast<uint8_t>(shown > kOpaque ? kOpaque : shown);
}

// Where the pixel shown at (x, y) is stored, for a w x h stored image; the
// shown image is h wide and w high for orientations 5 to 8.
inline size_t StoredIndex(uint16_t orientation, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    uint32_t row = y, col = x;
    switch (orientation) {
        case ORIENTATION_TOPRIGHT:
            col = w - 1 - x;
            break;
        case ORIENTATION_BOTRIGHT:
            row = h - 1 - y, col = w - 1 - x;
            break;
        case ORIENTATION_BOTLEFT:
            row = h - 1 - y;
            break;
        case ORIENTATION_LEFTTOP:
            row = x, col = y;
            break;
        case ORIENTATION_RIGHTTOP:
            row = h - 1 - x, col = y;
            break;
        case ORIENTATION_RIGHTBOT:
            row = h - 1 - x, col = w - 1 - y;
            break;
        case ORIENTATION_LEFTBOT:
            row = x, col = w - 1 - y;
            break;
        default:
            break;
    }
    return static_cast<size_t>(row) * w + col;
}

// The shown image of a stored one (w x h, grey) in the given orientation.
uint8_t* Oriented(uint8_t* stored, uint16_t orientation, uint32_t w, uint32_t h) {
    if (orientation == ORIENTATION_TOPLEFT) return stored;
    auto* shown = AllocatePageBuffer(static_cast<size_t>(w) * h);
    if (shown != nullptr) {
        const bool sideways = orientation >= ORIENTATION_LEFTTOP;
        const uint32_t shownW = sideways ? h : w, shownH = sideways ? w : h;
        for (uint32_t y = 0; y < shownH; ++y)
            for (uint32_t x = 0; x < shownW; ++x)
                shown[static_cast<size_t>(y) * shownW + x] =
                    stored[StoredIndex(orientation, x, y, w, h)];
    }
    std::free(stored);
    return shown;
}

enum class Direct { Read, NotSuited, NoMemory };

// Bilevel and 8-bit grey strips of one sample a pixel, read row by row. The
// grey values are those of the RGBA route: white 255, black 0, a grey level
// as stored (turned over for min-is-white).
Direct ReadGreyDirect(TIFF* tif, uint8_t** pixels, uint32_t* shownW, uint32_t* shownH,
                      const ImageLimits& limits) {
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, orientation = ORIENTATION_TOPLEFT;
    uint16_t extraCount = 0;
    const uint16_t* extra = nullptr;
    if (TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) ||
        !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
        return Direct::NotSuited;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    if ((bits != 1 && bits != 8) || samples != 1 || extraCount != 0 ||
        (!whiteIsZero && photometric != PHOTOMETRIC_MINISBLACK) ||
        !SizeWithinLimits(w, h, limits) || orientation < ORIENTATION_TOPLEFT ||
        orientation > ORIENTATION_LEFTBOT) {
        return Direct::NotSuited;
    }
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    const tmsize_t needed = bits == 1 ? (static_cast<tmsize_t>(w) + 7) / 8 : w;
    if (rowBytes < needed) return Direct::NotSuited;
    size_t total = 0;
    if (!ImageBytes(w, h, &total)) return Direct::NotSuited;
    auto* grey = AllocatePageBuffer(total);
    auto* row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rowBytes)));
    if (grey == nullptr || row == nullptr) {
        std::free(grey);
        std::free(row);
        return Direct::NoMemory;
    }
    // Bit or byte value to grey, as libtiff's RGBA reader maps them; the
    // eight grey bytes of every bit pattern, for whole bytes of a row.
    const uint8_t one = whiteIsZero ? 0 : kOpaque, zero = whiteIsZero ? kOpaque : 0;
    uint8_t expanded[256][8];
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i) expanded[b][i] = (b & (0x80 >> i)) ? one : zero;
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, row, y, 0) != 1) {
            std::free(grey);
            std::free(row);
            return Direct::NotSuited;
        }
        uint8_t* out = grey + static_cast<size_t>(y) * w;
        if (bits == 1) {
            const uint32_t whole = w / 8;
            for (uint32_t i = 0; i < whole; ++i) std::memcpy(out + 8 * i, expanded[row[i]], 8);
            for (uint32_t x = 8 * whole; x < w; ++x) out[x] = expanded[row[x >> 3]][x & 7];
        } else {
            for (uint32_t x = 0; x < w; ++x)
                out[x] = whiteIsZero ? static_cast<uint8_t>(kOpaque - row[x]) : row[x];
        }
    }
    std::free(row);
    grey = Oriented(grey, orientation, w, h);
    if (grey == nullptr) return Direct::NoMemory;
    const bool sideways = orientation >= ORIENTATION_LEFTTOP;
    *shownW = sideways ? h : w;
    *shownH = sideways ? w : h;
    *pixels = grey;
    return Direct::Read;
}

TIFF* Open(const char* path, const ImageLimits& limits) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Swallow, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Swallow, nullptr);
    // Keep libtiff's own buffers within what an image inside the limits needs.
    const uint64_t cap = limits.maxPixels * kLibtiffBytesPerPixel;
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts,
                                        static_cast<tmsize_t>(cap > INT64_MAX ? INT64_MAX : cap));
    TIFF* tif = TIFFOpenExt(path, "r", opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

}  // namespace

int ReadTiffFile(uint8_t** pixels, int* width, int* height, int* kind, int* /*dpi*/,
                 const char* path, const ImageLimits& limits) {
    *pixels = nullptr;
    *width = *height = 0;
    TIFF* tif = Open(path, limits);
    if (!tif) return kImageBadArgument;
    uint32_t directW = 0, directH = 0;
    const Direct direct = ReadGreyDirect(tif, pixels, &directW, &directH, limits);
    if (direct != Direct::NotSuited) {
        TIFFClose(tif);
        if (direct == Direct::NoMemory) return kImageNoMemory;
        *width = static_cast<int>(directW);
        *height = static_cast<int>(directH);
        *kind = kKindGrey8;
        return kImageOk;
    }
    // Rows read so far leave the file's state behind: start afresh.
    TIFFClose(tif);
    tif = Open(path, limits);
    if (!tif) return kImageBadArgument;

    char message[kMessageBytes] = {};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 0, message)) {
        TIFFClose(tif);
        return kImageUndecodable;
    }
    const uint32_t w = img.width, h = img.height;
    size_t total = 0;
    if (!SizeWithinLimits(w, h, limits) || !ImageBytes(static_cast<size_t>(w) * 4, h, &total)) {
        TIFFRGBAImageEnd(&img);
        TIFFClose(tif);
        return kImageBadSize;
    }
    auto* raster = reinterpret_cast<uint32_t*>(AllocatePageBuffer(total));
    if (!raster) {
        TIFFRGBAImageEnd(&img);
        TIFFClose(tif);
        return kImageNoMemory;
    }
    // The file's own orientation: libtiff then moves nothing.
    const uint16_t orientation =
        img.orientation >= ORIENTATION_TOPLEFT && img.orientation <= ORIENTATION_LEFTBOT
            ? img.orientation
            : ORIENTATION_TOPLEFT;
    img.req_orientation = orientation;
    const int ok = TIFFRGBAImageGet(&img, raster, w, h);
    TIFFRGBAImageEnd(&img);
    TIFFClose(tif);
    if (!ok) {
        std::free(raster);
        return kImageUndecodable;
    }
    const size_t count = static_cast<size_t>(w) * h;
    auto* grey = AllocatePageBuffer(count);
    if (!grey) {
        std::free(raster);
        return kImageNoMemory;
    }
    const bool sideways = orientation >= ORIENTATION_LEFTTOP;
    const uint32_t shownW = sideways ? h : w, shownH = sideways ? w : h;
    for (uint32_t y = 0; y < shownH; ++y)
        for (uint32_t x = 0; x < shownW; ++x)
            grey[static_cast<size_t>(y) * shownW + x] =
                GreyOnPaper(raster[StoredIndex(orientation, x, y, w, h)]);
    std::free(raster);
    *pixels = grey;
    *width = static_cast<int>(shownW);
    *height = static_cast<int>(shownH);
    *kind = kKindGrey8;
    return kImageOk;
}
