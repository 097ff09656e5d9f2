// Writers of small image files for the reader tests, built with the same
// libraries the readers use (the BMP one byte by byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imgtest {

struct JpegOptions {
    int components = 3;   // 1 grey, 3 RGB, 4 CMYK, 2 unknown
    int density = 0;      // JFIF density, 0 = libjpeg's default
    int orientation = 0;  // EXIF orientation written through libexif, 0 = none
    int quality = 95;
    bool progressive = false;
};
// Writes `pixels` (components bytes per pixel, rows packed); false on failure.
bool WriteJpeg(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
               const JpegOptions& options = {});

enum class TiffLayout { MinIsWhite1, MinIsBlack1, Grey8, Palette8, Rgb24, Rgba32 };
// `pixels`: packed 1-bit rows (MSB first) for the 1-bit layouts, one byte per
// pixel for grey and palette, three for RGB, four for RGB with unassociated
// alpha. `palette` holds R, G, B triples. `orientation` is the TIFF tag (1-8);
// the pixels are stored as given, in the file's own row and column order.
bool WriteTiff(const std::string& path, int width, int height, TiffLayout layout,
               const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette = {},
               int orientation = 1);

// PNG through the simplified writer: `format` is a PNG_FORMAT_* value;
// `colormap` (R, G, B or R, G, B, A entries) only for colour-mapped formats.
bool WritePng(const std::string& path, int width, int height, unsigned format,
              const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& colormap = {},
              int colormapEntries = 0);

// A PNG through the full writer: `rows` are the file's own packed rows
// (16-bit samples big-endian), top row first; `trns` the raw tRNS chunk, if any;
// `filters` the row filters the writer may choose from (PNG_FILTER_*, 0 for
// libpng's default).
bool WritePngRaw(const std::string& path, int width, int height, int colorType, int bitDepth,
                 bool interlaced, const std::vector<uint8_t>& rows,
                 const std::vector<uint8_t>& palette = {}, const std::vector<uint8_t>& trns = {},
                 int filters = 0);

// A PNG chunk: big-endian length, type, data and CRC.
std::vector<uint8_t> PngChunk(const char type[4], const std::vector<uint8_t>& data);

// A 1-bit grey PNG (colour type 0, depth 1) from packed rows, MSB first, 1 = white.
bool WriteBilevelPng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& rows);

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    std::vector<uint8_t> colormap;  // local map (R, G, B), empty for none
    std::vector<uint8_t> indexes;   // width * height
    int transparent = -1;           // transparent index (graphics control block), -1 none
};
// A GIF with a screen of the given size, an optional global map and frames.
bool WriteGif(const std::string& path, int screenWidth, int screenHeight,
              const std::vector<uint8_t>& globalMap, const std::vector<GifFrame>& frames,
              int background = 0);

// BMP bytes: BITMAPFILEHEADER + BITMAPINFOHEADER + palette (B, G, R, 0
// entries) + rows padded to 4 bytes in the given order. `rows` is top row
// first, packed (1-bit MSB first; 24-bit as B, G, R).
std::vector<uint8_t> MakeBmp(int width, int height, int bitsPerPixel,
                             const std::vector<uint8_t>& rows,
                             const std::vector<uint8_t>& palette = {}, bool topDown = false,
                             int ppm = 2835);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v);
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v);

}  // namespace imgtest
