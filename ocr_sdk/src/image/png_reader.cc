// PNG input through libpng's simplified interface, which reports errors in
// its result (it keeps its own setjmp) and prints nothing.
#include <png.h>

#include <cstdlib>
#include <cstring>

#include "image/image_files.h"

int ReadPngFile(uint8_t** pixels, int* width, int* height, int* kind, int* /*dpi*/,
                const char* path, const ImageLimits& limits) {
    *pixels = nullptr;
    *width = *height = 0;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return kImageUndecodable;
    if (!SizeWithinLimits(image.width, image.height, limits)) {
        png_image_free(&image);
        return kImageBadSize;
    }
    const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    size_t stride = 0, total = 0;
    RowBytes(image.width, colour ? 24 : 8, &stride);
    ImageBytes(stride, image.height, &total);
    auto* out = static_cast<uint8_t*>(std::malloc(total));
    if (!out) {
        png_image_free(&image);
        return kImageNoMemory;
    }
    // Transparent parts are paper: composite onto white (grey output uses green).
    const png_color white = {255, 255, 255};
    if (!png_image_finish_read(&image, &white, out, 0, nullptr)) {
        std::free(out);
        png_image_free(&image);
        return kImageUndecodable;
    }
    png_image_free(&image);
    *pixels = out;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    *kind = colour ? kKindRgb24 : kKindGrey8;
    return kImageOk;
}
