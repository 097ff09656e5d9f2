// TIFF input through libtiff's RGBA image interface, converted to grey.
// libtiff's messages go to per-file handlers that swallow them, so a damaged
// file prints nothing and never touches the process-wide handlers.
#include <tiffio.h>

#include <cstdlib>

#include "image/image_files.h"

namespace {

// Luminance weights in 1/256: grey = (77 R + 150 G + 29 B) >> 8.
constexpr unsigned kWeightR = 77, kWeightG = 150, kWeightB = 29;
// libtiff's RGBA reader writes its reason into a buffer of this size.
constexpr int kMessageBytes = 1024;
// Bytes per pixel libtiff may need for one strip or tile of the image.
constexpr uint64_t kLibtiffBytesPerPixel = 4;

int Swallow(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

int ReadTiffFile(uint8_t** pixels, int* width, int* height, int* kind, int* /*dpi*/,
                 const char* path, const ImageLimits& limits) {
    *pixels = nullptr;
    *width = *height = 0;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return kImageNoMemory;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Swallow, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Swallow, nullptr);
    // Keep libtiff's own buffers within what an image inside the limits needs.
    const uint64_t cap = limits.maxPixels * kLibtiffBytesPerPixel;
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts,
                                        static_cast<tmsize_t>(cap > INT64_MAX ? INT64_MAX : cap));
    TIFF* tif = TIFFOpenExt(path, "r", opts);
    TIFFOpenOptionsFree(opts);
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
    auto* raster = static_cast<uint32_t*>(std::malloc(total));
    if (!raster) {
        TIFFRGBAImageEnd(&img);
        TIFFClose(tif);
        return kImageNoMemory;
    }
    img.req_orientation = ORIENTATION_TOPLEFT;
    const int ok = TIFFRGBAImageGet(&img, raster, w, h);
    TIFFRGBAImageEnd(&img);
    TIFFClose(tif);
    if (!ok) {
        std::free(raster);
        return kImageUndecodable;
    }
    // Grey in place: byte i is written after raster pixel i has been read.
    auto* grey = reinterpret_cast<uint8_t*>(raster);
    const size_t count = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = raster[i];
        grey[i] = static_cast<uint8_t>(
            (kWeightR * TIFFGetR(p) + kWeightG * TIFFGetG(p) + kWeightB * TIFFGetB(p)) >> 8);
    }
    auto* shrunk = static_cast<uint8_t*>(std::realloc(grey, count));
    *pixels = shrunk ? shrunk : grey;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    *kind = kKindGrey8;
    return kImageOk;
}
