// PNG input through libpng's full reading interface.
//
// Before libpng sees the file its chunk list is walked: a chunk that claims
// more bytes than the file still holds makes the file undecodable, because
// libpng would first allocate what the length claims. Ancillary chunks are
// further held to kMaxChunkBytes each through libpng's user limits.
//
// Samples are read at their own depth (palettes and low-depth grey expanded to
// 8 bits, tRNS to an alpha channel) and reduced here: 16-bit samples are
// rounded to 8 bits in our code, and transparency is composited onto white
// paper. Colour files (palettes included) become kind 2, the others kind 1.
// libpng reports errors through a jump; its messages are dropped.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/image_files.h"
#include "image/page_memory.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr long kChunkOverhead = 12;                    // length, type, CRC
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;  // an ancillary chunk, inflated
constexpr png_uint_32 kMaxAncillaryChunks = 1000;      // kept unknown and text chunks
constexpr uint32_t kMax16 = 65535;

uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// True when the file starts with the PNG signature and every chunk up to IEND
// (or the end of the file) lies inside the file.
bool ChunksWithinFile(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
    uint8_t head[8];
    if (std::fread(head, 1, sizeof head, f) != sizeof head ||
        std::memcmp(head, kSignature, sizeof head) != 0)
        return false;
    long at = sizeof head;
    while (at < size) {
        if (size - at < kChunkOverhead || std::fseek(f, at, SEEK_SET) != 0 ||
            std::fread(head, 1, sizeof head, f) != sizeof head)
            return false;
        const uint32_t length = Be32(head);
        if (length > static_cast<uint64_t>(size - at - kChunkOverhead)) return false;
        at += kChunkOverhead + static_cast<long>(length);
        if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    }
    return std::fseek(f, 0, SEEK_SET) == 0;
}

[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void DropWarning(png_structp, png_const_charp) {}

// The state of one read. Decode keeps everything that changes between its
// setjmp and a longjmp here, never in locals with destructors.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;
    uint8_t* rows = nullptr;  // one row, or the whole image when interlaced
    uint8_t* out = nullptr;
    png_uint_32 width = 0, height = 0;
    bool colour = false;
    int code = kImageUndecodable;
    ~PngState() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
        std::free(rows);
        std::free(out);
    }
};

// One sample of a row as a 16-bit value.
inline uint32_t Sample(const uint8_t* row, size_t index, bool wide) {
    return wide ? (static_cast<uint32_t>(row[2 * index]) << 8) | row[2 * index + 1]
                : row[index] * 257u;
}

// A 16-bit value over white paper at 16-bit alpha, rounded to 8 bits.
inline uint8_t OnPaper(uint32_t value, uint32_t alpha) {
    const uint64_t v = (static_cast<uint64_t>(value) * alpha +
                        static_cast<uint64_t>(kMax16) * (kMax16 - alpha) + kMax16 / 2) /
                       kMax16;
    return static_cast<uint8_t>((v * 255 + 32895) >> 16);
}

// True when ConvertRow would hand back the decoded bytes as they are: 8-bit
// samples without alpha (v * 257 rounded back to 8 bits is v).
bool SamplesAsDecoded(int channels, bool wide) { return !wide && (channels == 1 || channels == 3); }

void ConvertRow(const uint8_t* src, uint8_t* dst, png_uint_32 width, int channels, bool wide,
                bool colour) {
    const bool alpha = channels == 2 || channels == 4;
    const int shown = colour ? 3 : 1;
    for (png_uint_32 x = 0; x < width; ++x) {
        const size_t base = static_cast<size_t>(x) * channels;
        const uint32_t a = alpha ? Sample(src, base + channels - 1, wide) : kMax16;
        for (int c = 0; c < shown; ++c) *dst++ = OnPaper(Sample(src, base + c, wide), a);
    }
}

void Decode(PngState* st, const ImageLimits& limits) {
    png_structp png = st->png;
    png_infop info = st->info;
    if (setjmp(png_jmpbuf(png))) return;
    png_init_io(png, st->file);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxAncillaryChunks);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!SizeWithinLimits(w, h, limits)) {
        st->code = kImageBadSize;
        return;
    }
    st->colour = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) != 0;
    png_set_expand(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const bool wide = png_get_bit_depth(png, info) == 16;
    const size_t rowBytes = png_get_rowbytes(png, info);
    size_t outStride = 0, total = 0, rowsTotal = 0;
    if (!RowBytes(w, st->colour ? 24 : 8, &outStride) || !ImageBytes(outStride, h, &total) ||
        !ImageBytes(rowBytes, passes > 1 ? h : 1, &rowsTotal))
        return;
    st->out = AllocatePageBuffer(total);
    if (!st->out) {
        st->code = kImageNoMemory;
        return;
    }
    if (SamplesAsDecoded(channels, wide) && rowBytes == outStride) {
        // Decoded straight into the page: its rows are the decoded rows.
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, st->out + y * outStride, nullptr);
        png_read_end(png, nullptr);
        st->width = w;
        st->height = h;
        st->code = kImageOk;
        return;
    }
    st->rows = AllocateZeroedPageBuffer(rowsTotal);
    if (!st->rows) {
        st->code = kImageNoMemory;
        return;
    }
    if (passes > 1) {
        // Every pass fills its own pixels of each row; only then is a row whole.
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, st->rows + y * rowBytes, nullptr);
        for (png_uint_32 y = 0; y < h; ++y)
            ConvertRow(st->rows + y * rowBytes, st->out + y * outStride, w, channels, wide,
                       st->colour);
    } else {
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, st->rows, nullptr);
            ConvertRow(st->rows, st->out + y * outStride, w, channels, wide, st->colour);
        }
    }
    png_read_end(png, nullptr);
    st->width = w;
    st->height = h;
    st->code = kImageOk;
}

}  // namespace

int ReadPngFile(uint8_t** pixels, int* width, int* height, int* kind, int* /*dpi*/,
                const char* path, const ImageLimits& limits) {
    *pixels = nullptr;
    *width = *height = 0;
    PngState st;
    st.file = std::fopen(path, "rb");
    if (!st.file || !ChunksWithinFile(st.file)) return kImageUndecodable;
    st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, DropWarning);
    if (!st.png) return kImageNoMemory;
    st.info = png_create_info_struct(st.png);
    if (!st.info) return kImageNoMemory;
    Decode(&st, limits);
    if (st.code != kImageOk) return st.code;
    *pixels = st.out;
    st.out = nullptr;
    *width = static_cast<int>(st.width);
    *height = static_cast<int>(st.height);
    *kind = st.colour ? kKindRgb24 : kKindGrey8;
    return kImageOk;
}
