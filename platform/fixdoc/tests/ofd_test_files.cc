/*
 * Builds test inputs in memory: a one-component gradient JPEG through kvtest's encoder, a zip
 * archive written entry by entry with libzip into a growable buffer and returned as bytes, and
 * UTF-16 text converted from UTF-8. The functions share no state.
 */
#include "ofd_test_files.h"

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "kvtest/jpeg.h"
#include "win32/codepage.h"

namespace ofdtest {

std::string MakeJpeg(int width, int height) {
    // One byte per pixel, valued (x + y) wrapped at 256: the pixel at x 3, y 5 is 8.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint8_t>((x + y) & 0xFF);
    return kvtest::jpeg_bytes(pixels.data(), width, height, 1);
}

std::string MakeZip(const std::map<std::string, std::string>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open_from_source");
    // zip_close frees the archive's source; the extra reference lets the written bytes be read
    // back afterwards, and zip_source_free drops it.
    zip_source_keep(target);
    for (const auto& [name, bytes] : entries) {
        // The buffer is neither copied nor freed, so the entry bytes must outlive zip_close, as
        // the caller's map does.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("zip_file_add");
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
    std::string out;
    zip_stat_t stat;
    // If the result cannot be stat'ed or opened, an empty string comes back instead of an
    // exception.
    if (zip_source_stat(target, &stat) == 0 && zip_source_open(target) == 0) {
        out.resize(stat.size);
        zip_source_read(target, out.data(), stat.size);
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

std::u16string Wide(const std::string& utf8) {
    return win32::multibyte_to_wide(win32::kCpUtf8, utf8);
}

}  // namespace ofdtest
