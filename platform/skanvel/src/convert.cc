// BMP to TIFF and JPEG with libtiff and libjpeg.
//
// Method: the BMP is decoded into top-down rows of grey (1 or 8 bits) or RGB
// samples, then handed row by row to the encoder. Only the BMP forms this
// scanner writes are read: uncompressed, 1, 8 or 24 bits, bottom-up.
#include "convert.h"

#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "page_bytes.h"
#include "twain/twain_defs.h"

namespace skanvel_impl {

namespace {

// Sizes of the BMP file header and the 40-byte info header; anything shorter than both together is
// refused before any field is read.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// Caps each side at 65536, so the largest padded source, 196608 bytes a row × 65536 rows, stays
// far inside a 64-bit size_t.
constexpr int kMaxDimension = 1 << 16;

// A decoded BMP with unpadded top-down rows; stride is the packed row length, for example 3750
// bytes for 1250 pixels at 24 bits.
struct decoded {
    int width = 0, height = 0, bits = 8;  // bits: 1 (1 = white), 8 grey, 24 RGB
    double dpi = 200;
    size_t stride = 0;  // bytes per top-down row
    std::vector<uint8_t> rows;
};

// Little-endian reads. The caller must keep at + 3 inside the buffer; decode_bmp's 54-byte minimum
// covers every offset it reads, the highest being 38 + 3.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Reads pixel-data offset (10), width (18), height (22), bit count (28), compression (30) and
// horizontal pixels per metre (38). A non-positive height, meaning top-down storage, is refused
// along with any compression.
bool decode_bmp(const std::vector<uint8_t>& f, decoded& out) {
    if (f.size() < kFileHeaderSize + kInfoHeaderSize || f[0] != 'B' || f[1] != 'M') return false;
    const uint32_t data_offset = le32(f, 10);
    const auto width = static_cast<int32_t>(le32(f, 18));
    const auto height = static_cast<int32_t>(le32(f, 22));
    const int bits = le16(f, 28);
    if (le32(f, 30) != 0 || width <= 0 || height <= 0 || width > kMaxDimension ||
        height > kMaxDimension || (bits != 1 && bits != 8 && bits != 24)) {
        return false;
    }
    // Source rows are padded to four bytes: 1250 pixels at 24 bits give (30000 + 31) / 32 × 4 =
    // 3752.
    const size_t src_stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    // data_offset is tested first so that f.size() − data_offset cannot wrap below zero.
    if (data_offset > f.size() || src_stride * height > f.size() - data_offset) return false;
    const uint32_t ppm = le32(f, 38);
    out.width = width;
    out.height = height;
    out.bits = bits;
    // Pixels per metre are divided by inches per metre to get dots per inch; a field of 0 falls
    // back to 200.
    out.dpi = ppm ? ppm / kInchesPerMetre : 200.0;
    out.stride = (static_cast<size_t>(width) * bits + 7) / 8;
    out.rows.assign(out.stride * height, 0);
    for (int y = 0; y < height; ++y) {
        // Output row y comes from stored row height − 1 − y, turning the bottom-up BMP into
        // top-down rows.
        const uint8_t* src = f.data() + data_offset + src_stride * (height - 1 - y);
        uint8_t* dst = out.rows.data() + out.stride * y;
        if (bits == 24) {
            for (int x = 0; x < width; ++x) {  // BGR to RGB
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            // The palette is not read: 8-bit values are taken as grey levels and 1-bit rows are
            // copied with their bits as stored.
            std::memcpy(dst, src, out.stride);
        }
    }
    return true;
}

int32_t write_tiff(const decoded& d, const std::string& target, int compression) {
    TIFF* tif = TIFFOpen(target.c_str(), "w");
    if (!tif) return kConvertWriteError;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(d.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(d.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(d.bits == 24 ? 8 : d.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(d.bits == 24 ? 3 : 1));
    // MINISBLACK makes 0 black, which matches decoded's 1-bit convention of 1 = white.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, d.bits == 24 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Group 4 is used only for 1-bit images when TWCP_GROUP4 is asked for; every other case is
    // written uncompressed.
    TIFFSetField(
        tif, TIFFTAG_COMPRESSION,
        d.bits == 1 && compression == TWCP_GROUP4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(d.height));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(d.dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(d.dpi));
    // TIFFWriteScanline takes a non-const buffer, so each row is copied into a scratch row first.
    std::vector<uint8_t> row(d.stride);
    bool ok = true;
    // Stops at the first failed row; the file is still closed and the failure is reported.
    for (int y = 0; y < d.height && ok; ++y) {
        std::memcpy(row.data(), d.rows.data() + d.stride * y, d.stride);
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok ? kConvertDone : kConvertWriteError;
}

int32_t write_jpeg(const decoded& d, const std::string& target, int quality) {
    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) return kConvertWriteError;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(d.width);
    cinfo.image_height = static_cast<JDIMENSION>(d.height);
    cinfo.input_components = d.bits == 24 ? 3 : 1;
    cinfo.in_color_space = d.bits == 24 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // Quality is clamped to 1..100, so 0 becomes 1 and 150 becomes 100.
    jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    cinfo.density_unit = 1;  // dots per inch
    cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(d.dpi + 0.5);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(d.width) * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = d.rows.data() + d.stride * cinfo.next_scanline;
        if (d.bits == 1) {
            // 1-bit rows are expanded MSB first into 0 or 255 per pixel, so a set bit (white)
            // becomes 255.
            for (int x = 0; x < d.width; ++x) row[x] = (src[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        } else {
            std::memcpy(row.data(), src, row.size());
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const bool ok = std::fclose(out) == 0;
    return ok ? kConvertDone : kConvertWriteError;
}

}  // namespace

// A BMP target copies the source bytes unchanged. TIFF and JFIF decode the source first, and any
// other format is unsupported. A source that cannot be decoded gives the same code as a missing
// one.
int32_t convert_bmp_file(const std::string& source, const std::string& target, int format,
                         int quality, int compression) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return kConvertSourceMissing;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (format == TWFF_BMP) {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return out ? kConvertDone : kConvertWriteError;
    }
    if (format != TWFF_TIFF && format != TWFF_JFIF) return kConvertUnsupported;
    decoded d;
    if (!decode_bmp(bytes, d)) return kConvertSourceMissing;
    return format == TWFF_TIFF ? write_tiff(d, target, compression)
                               : write_jpeg(d, target, quality);
}

// Returns the group-4 encoded strip of a 1-bit page, or an empty vector on any failure.
std::vector<uint8_t> encode_group4(const skanvel_sim::page_pixels& page) {
    std::vector<uint8_t> out;
    if (page.bits_per_pixel != 1 || page.width <= 0 || page.height <= 0) return out;
    // libtiff encodes through a file; the strip is read back raw.
    const char* dir = std::getenv("TMPDIR");
    // mkstemp replaces the trailing XXXXXX in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/skanvelg4XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return out;
    ::close(fd);
    decoded d;
    d.width = page.width;
    d.height = page.height;
    d.bits = 1;
    d.dpi = page.dpi;
    d.stride = static_cast<size_t>(page.bytes_per_line());
    d.rows = page.rows;
    // Page rows use 1 = white; they are flipped to match MINISWHITE, where 1 is black.
    for (uint8_t& b : d.rows) b ^= 0xFF;  // 1 = black
    if (TIFF* tif = TIFFOpen(name.data(), "w")) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(d.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(d.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(1));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // A single strip holds the whole page, so strip 0 read back raw is the complete encoded
        // image.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(d.height));
        bool ok = true;
        for (int y = 0; y < d.height && ok; ++y)
            ok = TIFFWriteScanline(tif, d.rows.data() + d.stride * y, static_cast<uint32_t>(y),
                                   0) == 1;
        TIFFClose(tif);
        if (ok) {
            if (TIFF* in = TIFFOpen(name.data(), "r")) {
                const tmsize_t size = TIFFRawStripSize(in, 0);
                if (size > 0) {
                    out.resize(static_cast<size_t>(size));
                    // A short read empties the result instead of returning a partial strip.
                    if (TIFFReadRawStrip(in, 0, out.data(), size) != size) out.clear();
                }
                TIFFClose(in);
            }
        }
    }
    ::unlink(name.data());
    return out;
}

}  // namespace skanvel_impl
