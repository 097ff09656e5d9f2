/*
 * Writes image files for tests in JPEG, TIFF, PNG, GIF and BMP from caller-supplied pixel buffers,
 * using libexif, libtiff, libpng, giflib and zlib. Each writer takes packed rows in top-down order
 * and returns true only when every library call and the final close succeed. PNG can go through
 * libpng's simplified API, through a low-level path that sets palette, tRNS, filters and
 * interlacing exactly, through a 1-bit gray writer, or be built by hand with PngChunk. BMP is
 * assembled in memory by MakeBmp with the little-endian helpers and saved with WriteBytes, and
 * ReadBytes loads any file back whole.
 */
#include "test_files.h"

#include <gif_lib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kvtest/jpeg.h"

namespace imgtest {

namespace {

// An EXIF block holding only the orientation tag, as an APP1 segment's body.
std::string ExifOrientation(int orientation) {
    // The entry is added to IFD 0 and then initialised as the orientation tag, so the saved block
    // holds that one tag in Intel byte order.
    ExifData* ed = exif_data_new();
    exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* e = exif_entry_new();
    exif_content_add_entry(ed->ifd[EXIF_IFD_0], e);
    exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
    exif_set_short(e->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientation));
    // The IFD holds its own reference to the entry, so dropping this one leaves the entry in place
    // until the data is unreferenced.
    exif_entry_unref(e);
    unsigned char* buf = nullptr;
    unsigned int len = 0;
    exif_data_save_data(ed, &buf, &len);
    // The saved bytes are copied into the string before the libexif buffer is freed with free.
    std::string bytes(reinterpret_cast<const char*>(buf), len);
    std::free(buf);
    exif_data_unref(ed);
    return bytes;
}

}  // namespace

bool WriteJpeg(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
               const JpegOptions& o) {
    // An orientation of 0 writes no APP1 segment, because an empty string is passed; any other
    // value embeds an EXIF block holding just that orientation.
    return kvtest::write_jpeg(path, pixels.data(), width, height, o.components,
                              {.quality = o.quality,
                               .density = o.density,
                               .app1 = o.orientation ? ExifOrientation(o.orientation) : "",
                               .progressive = o.progressive});
}

bool WriteTiff(const std::string& path, int width, int height, TiffLayout layout,
               const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette,
               int orientation) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    // Both 1-bit layouts store bit-packed rows and are compressed with CCITT G4; every other
    // layout uses 8 bits per sample and LZW.
    const bool oneBit = layout == TiffLayout::MinIsWhite1 || layout == TiffLayout::MinIsBlack1;
    // Samples per pixel: 3 for Rgb24, 4 for Rgba32, and 1 for gray, palette and 1-bit layouts.
    const int spp = layout == TiffLayout::Rgb24 ? 3 : layout == TiffLayout::Rgba32 ? 4 : 1;
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    if (layout == TiffLayout::Rgba32) {
        // The fourth sample of Rgba32 is declared as unassociated alpha, so readers do not treat
        // it as premultiplied.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, oneBit ? 1 : 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole image goes into a single strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(t, TIFFTAG_COMPRESSION, oneBit ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    // MinIsBlack is the default, covering MinIsBlack1 and any other single-sample layout that has
    // no case below.
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (layout == TiffLayout::MinIsWhite1) photometric = PHOTOMETRIC_MINISWHITE;
    if (layout == TiffLayout::Palette8) photometric = PHOTOMETRIC_PALETTE;
    if (layout == TiffLayout::Rgb24 || layout == TiffLayout::Rgba32) photometric = PHOTOMETRIC_RGB;
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    std::vector<uint16_t> r(256), g(256), b(256);
    if (layout == TiffLayout::Palette8) {
        for (size_t i = 0; i < 256 && 3 * i + 2 < palette.size(); ++i) {
            // Multiplying by 257 spreads an 8-bit value over 16 bits: 255 becomes 65535 and 128
            // becomes 32896. A palette shorter than 256 triples leaves the remaining entries
            // black.
            r[i] = palette[3 * i] * 257;
            g[i] = palette[3 * i + 1] * 257;
            b[i] = palette[3 * i + 2] * 257;
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    // Row length in bytes: a 1-bit row of width 10 takes 2 bytes, an Rgba32 row of width 10 takes
    // 40.
    const size_t stride = oneBit ? (width + 7) / 8 : static_cast<size_t>(width) * spp;
    bool ok = true;
    // Writing stops at the first scanline that fails, but the file is still closed and false is
    // returned.
    for (int y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(t, const_cast<uint8_t*>(pixels.data() + y * stride), y, 0) == 1;
    TIFFClose(t);
    return ok;
}

bool WritePng(const std::string& path, int width, int height, unsigned format,
              const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& colormap,
              int colormapEntries) {
    png_image image;
    // The simplified API needs the structure zeroed before version and size are set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = colormapEntries;
    // A row stride of 0 lets libpng work out the stride from format and width; the colormap
    // pointer is null when no colormap is given.
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0,
                                           colormap.empty() ? nullptr : colormap.data());
    return ok != 0;
}

namespace {

// The libpng calls of WritePngRaw, alone between setjmp and longjmp.
bool WritePngRawBody(png_structp png, png_infop info, FILE* f, int width, int height, int colorType,
                     int bitDepth, bool interlaced, png_bytepp rows,
                     const std::vector<png_color>& colours, const std::vector<uint8_t>& trns,
                     int filters) {
    // When libpng reports an error it jumps back here with a nonzero value, and the function
    // returns false without writing the rest.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    // A filters value of 0 leaves libpng's own filter choice in place.
    if (filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_IHDR(png, info, width, height, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (!trns.empty()) {
        // tRNS as the file holds it: alphas of a palette, or one colour key.
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
        } else {
            png_color_16 key{};
            // The key is read from big-endian byte pairs: bytes 0x01, 0x02 give 258. With six or
            // more bytes, red reuses the first pair and green and blue take the next two pairs, so
            // trns needs at least two bytes here.
            key.gray = static_cast<png_uint_16>((trns[0] << 8) | trns[1]);
            if (trns.size() >= 6) {
                key.red = key.gray;
                key.green = static_cast<png_uint_16>((trns[2] << 8) | trns[3]);
                key.blue = static_cast<png_uint_16>((trns[4] << 8) | trns[5]);
            }
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

bool WritePngRaw(const std::string& path, int width, int height, int colorType, int bitDepth,
                 bool interlaced, const std::vector<uint8_t>& rows,
                 const std::vector<uint8_t>& palette, const std::vector<uint8_t>& trns,
                 int filters) {
    // Every row has the same stride, taken as total bytes over height: 30 bytes over 3 rows gives
    // 10, so height must be nonzero.
    const size_t stride = rows.size() / static_cast<size_t>(height);
    std::vector<png_bytep> pointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        pointers[y] = const_cast<png_bytep>(rows.data() + static_cast<size_t>(y) * stride);
    // The palette is read as RGB triples; any trailing one or two bytes are ignored.
    std::vector<png_color> colours(palette.size() / 3);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = WritePngRawBody(png, info, f, width, height, colorType, bitDepth, interlaced,
                                    pointers.data(), colours, trns, filters);
    // The libpng structures are destroyed before the file is closed, and the result is true only
    // when both the body and fclose succeed.
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

// Builds a raw PNG chunk: a 4-byte big-endian length, the type, the data, then a big-endian
// CRC-32.
std::vector<uint8_t> PngChunk(const char type[4], const std::vector<uint8_t>& data) {
    std::vector<uint8_t> c;
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) c.push_back(static_cast<uint8_t>(n >> s));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, hence the 4-byte offset; with empty
    // data the chunk is 12 bytes long.
    const uLong crc = crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4));
    for (int s = 24; s >= 0; s -= 8) c.push_back(static_cast<uint8_t>(crc >> s));
    return c;
}

bool WriteBilevelPng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& rows) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        // The image is 1-bit gray with no interlacing, so each row is written in order as packed
        // bytes.
        png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // A width of 9 takes 2 bytes per row.
        const size_t stride = (width + 7) / 8;
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rows.data() + y * stride));
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

namespace {
// A null map is returned for an empty palette. Otherwise the entry count is rounded up to a power
// of two, at least 2: 5 colours give 8 entries, and the extra entries stay zero.
ColorMapObject* MakeMap(const std::vector<uint8_t>& rgb) {
    if (rgb.empty()) return nullptr;
    const int n = static_cast<int>(rgb.size() / 3);
    int size = 2;
    while (size < n) size *= 2;
    std::vector<GifColorType> colors(size);
    for (int i = 0; i < n; ++i) colors[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return GifMakeMapObject(size, colors.data());
}
}  // namespace

bool WriteGif(const std::string& path, int screenWidth, int screenHeight,
              const std::vector<uint8_t>& globalMap, const std::vector<GifFrame>& frames,
              int background) {
    int err = 0;
    GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
    if (!g) return false;
    ColorMapObject* gm = MakeMap(globalMap);
    // The screen is described with a colour resolution of 8 and the given background index, using
    // the global map if there is one.
    bool ok = EGifPutScreenDesc(g, screenWidth, screenHeight, 8, background, gm) == GIF_OK;
    GifFreeMapObject(gm);
    for (const GifFrame& f : frames) {
        if (!ok) break;
        if (f.transparent >= 0) {
            // Graphics control block: flags (bit 0: transparent index given),
            // delay, transparent index.
            const GifByteType gcb[4] = {1, 0, 0, static_cast<GifByteType>(f.transparent)};
            ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, gcb) == GIF_OK;
            if (!ok) break;
        }
        ColorMapObject* lm = MakeMap(f.colormap);
        ok = EGifPutImageDesc(g, f.left, f.top, f.width, f.height, f.interlace, lm) == GIF_OK;
        GifFreeMapObject(lm);
        if (!ok) break;
        // The encoder takes the rows in file order: interlaced ones by pass.
        std::vector<int> order;
        if (f.interlace) {
            // The four interlace passes take every 8th row from 0, every 8th from 4, every 4th
            // from 2, then every 2nd from 1. For a height of 5 the order is 0, 4, 2, 1, 3.
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // Indexes are stored top-down, one byte per pixel, with width bytes per row.
            ok = EGifPutLine(g, const_cast<GifPixelType*>(f.indexes.data() + y * f.width),
                             f.width) == GIF_OK;
            if (!ok) break;
        }
    }
    // The file is closed even after a failure, and true is returned only when both the close and
    // every earlier step succeed.
    return EGifCloseFile(g, &err) == GIF_OK && ok;
}

// Stores a 16-bit value little-endian at byte offset at; the vector must already be large enough.
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}

// Stores a 32-bit value little-endian, lowest byte first.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

std::vector<uint8_t> MakeBmp(int width, int height, int bpp, const std::vector<uint8_t>& rows,
                             const std::vector<uint8_t>& palette, bool topDown, int ppm) {
    // Packed row bytes are rounded up to a multiple of 4: width 10 at 1 bpp packs into 2 bytes and
    // pads to 4, while 24 bpp packs into 30 and pads to 32.
    const size_t packed = (static_cast<size_t>(width) * bpp + 7) / 8;
    const size_t padded = (packed + 3) & ~size_t{3};
    // The pixel data starts after the 14-byte file header, the 40-byte info header and the
    // palette, which is read as 4 bytes per entry.
    const size_t offset = 54 + palette.size();
    std::vector<uint8_t> b(offset + padded * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLe32(b, 2, static_cast<uint32_t>(b.size()));
    PutLe32(b, 10, static_cast<uint32_t>(offset));
    PutLe32(b, 14, 40);
    PutLe32(b, 18, width);
    // A negative height marks the rows as stored top-down.
    PutLe32(b, 22, static_cast<uint32_t>(topDown ? -height : height));
    PutLe16(b, 26, 1);
    PutLe16(b, 28, bpp);
    // The same pixels-per-metre value is written for both axes.
    PutLe32(b, 38, ppm);
    PutLe32(b, 42, ppm);
    PutLe32(b, 46, static_cast<uint32_t>(palette.size() / 4));
    if (!palette.empty()) std::memcpy(b.data() + 54, palette.data(), palette.size());
    for (int y = 0; y < height; ++y) {
        // By default rows are stored bottom-up, so source row y goes to file row height-1-y.
        const int fileRow = topDown ? y : height - 1 - y;
        std::memcpy(b.data() + offset + fileRow * padded, rows.data() + y * packed, packed);
    }
    return b;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The result reflects the stream state after the write, so a file that cannot be opened gives
    // false.
    return static_cast<bool>(out);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read as bytes; a missing file yields an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace imgtest
