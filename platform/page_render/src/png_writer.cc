// PNG output through libpng, for looking at rendered pages by hand.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "kvtest/render.h"

namespace kvtest {

namespace {

// libpng reports errors by longjmp, so everything here is plain data and
// allocated before setjmp.
bool write_rows(FILE* file, const Image& image, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Any libpng error raised after this point jumps back here, frees both structs and reports
    // failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // 8-bit greyscale is the default and also covers Grey8; only Bit1 and Rgb24 change it.
    int depth = 8, type = PNG_COLOR_TYPE_GRAY;
    if (image.format == PixelFormat::Bit1) depth = 1;
    if (image.format == PixelFormat::Rgb24) type = PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), depth, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.dpi > 0) {
        // pHYs is stored in pixels per metre, rounded: 300 dpi gives 300/0.0254 + 0.5, which
        // truncates to 11811.
        const png_uint_32 ppm = static_cast<png_uint_32>(image.dpi / 0.0254 + 0.5);
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    // PNG grey 0 is black, while our 1-bit rows have 1 = ink.
    if (image.format == PixelFormat::Bit1) png_set_invert_mono(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Returns false for an empty image, a stride or buffer too small for its rows, a file that cannot
// be opened, a libpng error or a failed close. In every failure after the file was opened, the
// partial file is removed.
bool write_png(const Image& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    const size_t bytes_per_row =
        image.format == PixelFormat::Bit1    ? (static_cast<size_t>(image.width) + 7) / 8
        : image.format == PixelFormat::Rgb24 ? static_cast<size_t>(image.width) * 3
                                             : static_cast<size_t>(image.width);
    // Dividing the buffer size by the stride avoids the overflow that stride * height could hit.
    if (image.stride < 0 || static_cast<size_t>(image.stride) < bytes_per_row ||
        image.data.size() / static_cast<size_t>(image.stride) < static_cast<size_t>(image.height)) {
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.row(y));
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = write_rows(file, image, rows.data());
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) std::remove(path.c_str());
    return ok && closed;
}

}  // namespace kvtest
