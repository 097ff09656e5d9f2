// JPEG images for tests, compressed by libjpeg (the test links it): as bytes
// in memory or written to a file.
#pragma once

// jpeglib.h uses FILE and size_t without including their headers.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kvtest {

struct JpegSettings {
    int quality = 75;          // libjpeg's own default
    int density = 0;           // dots per inch in the JFIF header; 0 keeps libjpeg's
    std::string app1;          // an APP1 segment (EXIF) written before the image, when not empty
    bool progressive = false;  // libjpeg's standard progressive scans
};

// `pixels` (`components` bytes a pixel, rows packed, top row first) as a
// JPEG: 1 component grey, 3 RGB, 4 CMYK, any other count of unknown colours.
inline std::string jpeg_bytes(const uint8_t* pixels, int width, int height, int components,
                              const JpegSettings& s = {}) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = components == 1   ? JCS_GRAYSCALE
                       : components == 3 ? JCS_RGB
                       : components == 4 ? JCS_CMYK
                                         : JCS_UNKNOWN;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, s.quality, TRUE);
    if (s.progressive) jpeg_simple_progression(&c);
    if (s.density != 0) {
        constexpr UINT8 kDotsPerInch = 1;
        c.write_JFIF_header = TRUE;
        c.density_unit = kDotsPerInch;
        c.X_density = c.Y_density = static_cast<UINT16>(s.density);
    }
    jpeg_start_compress(&c, TRUE);
    if (!s.app1.empty()) {
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(s.app1.data()),
                          static_cast<unsigned>(s.app1.size()));
    }
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(components);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * c.next_scanline);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return bytes;
}

// Writes the JPEG of `pixels` to `path`; false when the file cannot be written.
inline bool write_jpeg(const std::filesystem::path& path, const uint8_t* pixels, int width,
                       int height, int components, const JpegSettings& s = {}) {
    std::ofstream out(path, std::ios::binary);
    out << jpeg_bytes(pixels, width, height, components, s);
    out.close();
    return static_cast<bool>(out);
}

}  // namespace kvtest
