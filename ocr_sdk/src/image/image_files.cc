// Reader choice by file extension and the case-blind substring search.
#include "image/image_files.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

namespace {

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

// The text after the last dot of the file name (not of a folder), or null.
const char* FinalExtension(const char* path) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : nullptr;
}

}  // namespace

const char* FindNoCase(const char* text, const char* pattern) {
    if (!text || !pattern || !*text) return nullptr;
    const size_t n = std::strlen(text), m = std::strlen(pattern);
    if (m > n) return nullptr;
    for (size_t i = 0; i + m <= n; ++i) {
        size_t j = 0;
        while (j < m && std::tolower(static_cast<unsigned char>(text[i + j])) ==
                            std::tolower(static_cast<unsigned char>(pattern[j])))
            ++j;
        if (j == m) return text + i;
    }
    return nullptr;
}

int LoadImageFile(uint8_t** pixels, int* width, int* height, int* kind, int* dpi, const char* path,
                  const ImageLimits& limits) {
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
    if (dpi) *dpi = 300;
    if (!pixels || !width || !height || !kind || !dpi || !path) return kImageBadArgument;

    // Regular files only: opening a FIFO named like an image blocks until a
    // writer comes, a device may never end.
    struct stat st {};
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return kImageUndecodable;

    // Only the file name's own extension counts: a folder named "scans.jpg"
    // must not send a PNG inside it to the JPEG reader.
    const char* ext = FinalExtension(path);
    if (!ext) return kImageBadArgument;
    if (EqualNoCase(ext, "jpg") || EqualNoCase(ext, "jpeg"))
        return ReadJpegImage(pixels, width, height, kind, dpi, path, limits);
    if (EqualNoCase(ext, "tif") || EqualNoCase(ext, "tiff"))
        return ReadTiffFile(pixels, width, height, kind, dpi, path, limits);
    if (EqualNoCase(ext, "bmp"))
        return ReadBmpImage(pixels, width, height, kind, dpi, path, limits);
    if (EqualNoCase(ext, "png")) return ReadPngFile(pixels, width, height, kind, dpi, path, limits);
    if (EqualNoCase(ext, "gif")) return ReadGifFile(pixels, width, height, kind, dpi, path, limits);
    return kImageBadArgument;
}
