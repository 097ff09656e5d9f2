// JPEG input and output through libjpeg (API 62), and the EXIF orientation of
// JPEG input through libexif.
//
// libjpeg reports fatal errors through error_exit, whose default ends the
// process; ours jumps back to the caller's setjmp so a corrupt file is only a
// failed read. Warnings are dropped: the readers print nothing. The code
// between setjmp and longjmp keeps its changing state in structs in memory
// (not in locals) and holds no objects with destructors.
#include <libexif/exif-data.h>

#include <csetjmp>
// jpeglib.h uses FILE and size_t without including their headers.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/image_files.h"
#include "image/page_memory.h"

namespace {

// JFIF densities taken as they stand; any other gives the default.
constexpr int kDefaultDpi = 300;
constexpr int kChannelMax = 255;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void DropMessage(j_common_ptr) {}

void InstallErrorManager(JpegErrorManager* err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = JumpOnError;
    err->pub.output_message = DropMessage;
    err->message[0] = '\0';
}

// Scans a file may hold. Common progressive files have ten or fewer; each
// scan is a pass over the whole image, so a small file repeating one scan
// thousands of times would cost minutes.
constexpr int kMaxScans = 100;

// Called as libjpeg reads a file; gives up on one with too many scans.
void LimitScans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

struct DecodeState {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err;
    jpeg_progress_mgr progress{};
    FILE* file = nullptr;
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, bitsPerPixel = 0, density = 0;
    int code = kImageUndecodable;
};

// One channel of R, G, B from C, M or Y and K as stored. Adobe files, which
// are what CMYK JPEGs are in practice, store all four inverted, so a stored
// byte is the amount of light left: red = (255 - C)(255 - K), and so on.
inline uint8_t CmykChannel(int storedK, int storedInk) {
    return static_cast<uint8_t>((storedK * storedInk + kChannelMax / 2) / kChannelMax);
}

// Decodes into st; on any libjpeg error returns with st->code unchanged.
void Decode(DecodeState* st, const ImageLimits& limits) {
    jpeg_decompress_struct* cinfo = &st->cinfo;
    // Creation reports its own failures through error_exit, so it runs after
    // the jump buffer is set; destroying a half-made object is safe.
    if (setjmp(st->err.jump)) return;
    jpeg_create_decompress(cinfo);
    st->progress.progress_monitor = LimitScans;
    cinfo->progress = &st->progress;
    jpeg_stdio_src(cinfo, st->file);
    jpeg_read_header(cinfo, TRUE);
    if (!SizeWithinLimits(cinfo->image_width, cinfo->image_height, limits)) {
        st->code = kImageBadSize;
        return;
    }
    jpeg_start_decompress(cinfo);
    const int comps = cinfo->output_components;
    // Two-component files (grey + alpha and the like) have no sound mapping.
    if (comps != 1 && comps != 3 && comps != 4) return;
    const int w = static_cast<int>(cinfo->output_width), h = static_cast<int>(cinfo->output_height);
    if (!SizeWithinLimits(w, h, limits)) {
        st->code = kImageBadSize;
        return;
    }
    const int bpp = comps == 1 ? 8 : 24;
    size_t rowBytes = 0, total = 0;
    if (!RowBytes(w, bpp, &rowBytes) || !ImageBytes(rowBytes, h, &total)) return;
    st->pixels = AllocatePageBuffer(total);
    if (!st->pixels) return;
    JSAMPARRAY cmykRow = nullptr;
    if (comps == 4)
        cmykRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(w) * 4, 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* dst = st->pixels + static_cast<size_t>(cinfo->output_scanline) * rowBytes;
        if (comps == 4) {
            if (jpeg_read_scanlines(cinfo, cmykRow, 1) != 1) return;
            const uint8_t* s = cmykRow[0];
            for (int x = 0; x < w; ++x, s += 4, dst += 3) {
                dst[0] = CmykChannel(s[3], s[0]);  // cyan takes away red
                dst[1] = CmykChannel(s[3], s[1]);
                dst[2] = CmykChannel(s[3], s[2]);  // yellow takes away blue
            }
        } else {
            JSAMPROW row = dst;
            if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return;
        }
    }
    jpeg_finish_decompress(cinfo);
    st->width = w;
    st->height = h;
    st->bitsPerPixel = bpp;
    st->density = cinfo->X_density;
    st->code = kImageOk;
}

struct EncodeState {
    jpeg_compress_struct cinfo{};
    JpegErrorManager err;
    FILE* file = nullptr;
    bool ok = false;
};

void Encode(EncodeState* st, bool empty, const uint8_t* image, size_t stride, int components,
            int left, int right, int top, int bottom) {
    jpeg_compress_struct* cinfo = &st->cinfo;
    if (setjmp(st->err.jump)) return;
    jpeg_create_compress(cinfo);
    if (empty) return;
    jpeg_stdio_dest(cinfo, st->file);
    cinfo->image_width = static_cast<JDIMENSION>(right - left + 1);
    cinfo->image_height = static_cast<JDIMENSION>(bottom - top + 1);
    cinfo->input_components = components;
    cinfo->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        const uint8_t* src = image + (static_cast<size_t>(top) + cinfo->next_scanline) * stride +
                             static_cast<size_t>(left) * components;
        // libjpeg only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(src);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    st->ok = true;
}

}  // namespace

int ReadJpegFile(uint8_t** pixels, int* width, int* height, int* bitsPerPixel, int* dpi,
                 const char* path, const ImageLimits& limits) {
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
    if (bitsPerPixel) *bitsPerPixel = 0;
    if (dpi) *dpi = kDefaultDpi;
    if (!pixels || !width || !height || !bitsPerPixel || !dpi || !path) return kImageUndecodable;

    auto* st = new (std::nothrow) DecodeState;
    if (!st) return kImageUndecodable;
    st->file = std::fopen(path, "rb");
    if (!st->file) {
        delete st;
        return kImageUndecodable;
    }
    InstallErrorManager(&st->err);
    st->cinfo.err = &st->err.pub;
    Decode(st, limits);
    jpeg_destroy_decompress(&st->cinfo);
    std::fclose(st->file);

    const int code = st->code;
    if (code == kImageOk) {
        *pixels = st->pixels;
        *width = st->width;
        *height = st->height;
        *bitsPerPixel = st->bitsPerPixel;
        if (st->density == 100 || st->density == 200) *dpi = st->density;
    } else {
        std::free(st->pixels);
    }
    delete st;
    return code;
}

int ReadJpegImage(uint8_t** pixels, int* width, int* height, int* kind, int* dpi, const char* path,
                  const ImageLimits& limits) {
    int bpp = 0;
    const int code = ReadJpegFile(pixels, width, height, &bpp, dpi, path, limits);
    if (code != kImageOk) return code;
    *kind = bpp == 8 ? kKindGrey8 : kKindRgb24;
    return ApplyExifOrientation(pixels, width, height, &bpp, path);
}

int ApplyExifOrientation(uint8_t** pixels, int* width, int* height, int* bitsPerPixel,
                         const char* path) {
    if (!path) return kImageOk;
    ExifData* data = exif_data_new_from_file(path);
    if (!data) return kImageOk;
    int orientation = 0;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    for (int i = 0; i < EXIF_IFD_COUNT && orientation == 0; ++i) {
        ExifEntry* e = exif_content_get_entry(data->ifd[i], EXIF_TAG_ORIENTATION);
        if (!e || !e->data || e->components < 1) continue;
        if (e->format == EXIF_FORMAT_SHORT && e->size >= 2)
            orientation = exif_get_short(e->data, order);
        else if (e->format == EXIF_FORMAT_LONG && e->size >= 4)
            orientation = static_cast<int>(exif_get_long(e->data, order));
    }
    exif_data_unref(data);
    switch (orientation) {
        case 3:
            return RotateImage180(pixels, width, height, bitsPerPixel);
        case 6:
            return RotateImage90(pixels, width, height, bitsPerPixel);
        case 8:
            return RotateImage270(pixels, width, height, bitsPerPixel);
        default:
            return kImageOk;
    }
}

int WriteJpegFile(const char* path, const uint8_t* image, int width, int height, int bitsPerPixel,
                  int left, int right, int top, int bottom) {
    if (!path || !image || (bitsPerPixel != 8 && bitsPerPixel != 24)) return 0;
    const bool empty = right < left || bottom < top;
    // The rectangle must lie inside the image; an empty one still leaves an
    // empty file, as libjpeg refuses to encode nothing.
    if (!empty && (left < 0 || top < 0 || right >= width || bottom >= height)) return 0;
    const int components = bitsPerPixel / 8;
    size_t stride = 0;
    if (!RowBytes(width, bitsPerPixel, &stride)) return 0;

    auto* st = new (std::nothrow) EncodeState;
    if (!st) return 0;
    st->file = std::fopen(path, "wb");
    if (!st->file) {
        delete st;
        return 0;
    }
    InstallErrorManager(&st->err);
    st->cinfo.err = &st->err.pub;
    Encode(st, empty, image, stride, components, left, right, top, bottom);
    jpeg_destroy_compress(&st->cinfo);
    const bool closed = std::fclose(st->file) == 0;
    const bool ok = st->ok && closed;
    delete st;
    return ok ? 1 : 0;
}
