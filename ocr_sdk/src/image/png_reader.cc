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
//
// The plain files most scanners and tools write (8-bit grey or RGB, or 1-bit
// grey, not interlaced, no palette or transparency) are decoded without
// libpng, whose inflate and row handling cost a quarter of a second's budget
// on an A4 page: the whole file is read, every chunk's CRC checked, the image
// stream inflated by libdeflate in one call straight into the page buffer (a
// 1-bit one into a buffer of its own) and its rows unfiltered in place, 1-bit
// rows then spread to a byte a pixel. Any other file, and any file this path
// finds fault with (a bad checksum, a stream too short, too long or damaged,
// an unknown filter), goes to libpng as before, which decides what it is.
#include <libdeflate.h>
#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

// A plain file's facts, as ReadPlainPng needs them.
struct PlainPng {
    uint32_t width = 0, height = 0;
    int channels = 0;                 // 1 grey, 3 RGB
    int depth = 8;                    // bits a sample: 8, or 1 for grey
    const uint8_t* stream = nullptr;  // the IDAT data, joined in the file's buffer
    size_t streamBytes = 0;
};

// The kinds of chunk the plain path tells apart.
bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }
bool IsLetters(const uint8_t* type) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i] & 0xDF;  // upper case
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;  // PNG's own bound
constexpr uint32_t kHeaderLength = 13;
constexpr int kColourTypeGrey = 0, kColourTypeRgb = 2;

// True when `file` is a plain PNG as the file comment says, with sane chunks
// whose CRCs hold; fills *png. A file that is not is left to libpng.
// The IDAT data is joined where it lies, in order, over the chunk heads
// between.
bool ParsePlain(uint8_t* file, size_t size, const ImageLimits& limits, PlainPng* png) {
    if (size < sizeof kSignature || std::memcmp(file, kSignature, sizeof kSignature) != 0)
        return false;
    size_t at = sizeof kSignature;
    bool header = false, ended = false;
    int idatRuns = 0;  // separate runs of IDAT chunks
    bool inIdat = false;
    uint32_t ancillary = 0;
    size_t rawBytes = 0;
    std::vector<std::pair<size_t, uint32_t>> idat;  // data offset, length
    while (!ended) {
        if (size - at < static_cast<size_t>(kChunkOverhead)) return false;
        const uint8_t* head = file + at;
        const uint32_t length = Be32(head);
        if (length > kMaxChunkLength || length > size - at - kChunkOverhead) return false;
        const uint8_t* type = head + 4;
        const uint8_t* data = head + 8;
        if (!IsLetters(type)) return false;
        if (libdeflate_crc32(0, type, length + 4u) != Be32(data + length)) return false;
        const bool isIdat = IsType(type, "IDAT");
        if (!header) {
            // IHDR first: 8-bit grey or RGB or 1-bit grey, deflate, adaptive
            // filters, no interlace.
            if (!IsType(type, "IHDR") || length != kHeaderLength) return false;
            png->width = Be32(data);
            png->height = Be32(data + 4);
            const bool bilevel = data[8] == 1 && data[9] == kColourTypeGrey;
            if (png->width == 0 || png->height == 0 || png->width > kMaxChunkLength ||
                png->height > kMaxChunkLength || (data[8] != 8 && !bilevel) ||
                (data[9] != kColourTypeGrey && data[9] != kColourTypeRgb) || data[10] != 0 ||
                data[11] != 0 || data[12] != 0)
                return false;
            if (!SizeWithinLimits(png->width, png->height, limits)) return false;
            png->channels = data[9] == kColourTypeRgb ? 3 : 1;
            png->depth = data[8];
            size_t stride = 0;
            if (!RowBytes(png->width, png->depth * png->channels, &stride) ||
                !ImageBytes(stride + 1, png->height, &rawBytes))
                return false;
            header = true;
        } else if (isIdat) {
            if (!inIdat) ++idatRuns;
            // An IDAT longer than the image inflated (stored blocks can make
            // it so) is left to libpng.
            if (idatRuns > 1 || length > rawBytes) return false;
            idat.emplace_back(at + 8, length);
        } else if (IsType(type, "IEND")) {
            if (length != 0) return false;
            ended = true;
        } else if ((type[0] & 0x20) == 0 || IsType(type, "tRNS")) {
            return false;  // IHDR again, PLTE, an unknown critical chunk, transparency
        } else if (++ancillary > kMaxAncillaryChunks || length > kMaxChunkBytes) {
            return false;
        }
        inIdat = isIdat;
        at += kChunkOverhead + length;
    }
    if (idat.empty()) return false;
    uint8_t* const stream = file + idat.front().first;
    uint8_t* out = stream;
    for (const auto& [offset, length] : idat) {
        std::memmove(out, file + offset, length);
        out += length;
    }
    png->stream = stream;
    png->streamBytes = static_cast<size_t>(out - stream);
    return true;
}

// Written as selects, not branches: the choice follows the image, and a
// mispredicted branch a pixel costs more than the arithmetic.
inline uint8_t Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : bc);
}

// One pixel of a grey Average (IsPaeth false) or Paeth row: `a` the pixel
// to its left, `c` the one above that, both 0 before the row's first pixel,
// which makes either predictor there what the filter defines. Returns the
// pixel, which becomes `a`; `c` becomes the pixel above it.
template <bool IsPaeth>
inline int UnfilterGreyPixel(int raw, int b, int* a, int* c) {
    int predictor = 0;
    if constexpr (IsPaeth) {
        const int up = b - *c;
        const int pa = std::abs(up);
        const int t = *a - *c;
        const int pb = std::abs(t), pc = std::abs(t + up);
        const int bc = pb <= pc ? b : *c;
        predictor = pa <= pb && pa <= pc ? *a : bc;
    } else {
        predictor = (*a + b) >> 1;
    }
    *a = (raw + predictor) & 0xFF;
    *c = b;
    return *a;
}

// One grey Average or Paeth row after a row. The left pixel is carried in a
// register: read back from the row just written, each pixel also waited on
// the store.
template <bool IsPaeth>
void UnfilterGreyRow(const uint8_t* src, const uint8_t* prev, uint8_t* dst, size_t n) {
    int a = 0, c = 0;
    for (size_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(UnfilterGreyPixel<IsPaeth>(src[i], prev[i], &a, &c));
}

// Grey rows y and y + 1 (after a row), each Average or Paeth, undone side by
// side: a row's pixels wait on one another, but the row below can follow a
// pixel behind, so the two run at once. Row y is written in place; row y + 1
// goes to `spare` (a row), because in place it would overwrite input of row
// y not read yet, and is copied into the page afterwards.
template <bool PaethAbove, bool PaethBelow>
void UnfilterGreyPair(uint8_t* buffer, size_t stride, size_t y, uint8_t* spare) {
    const uint8_t* src0 = buffer + y * (stride + 1) + 1;
    const uint8_t* src1 = src0 + stride + 1;
    uint8_t* dst0 = buffer + y * stride;
    const uint8_t* prev = dst0 - stride;
    int a0 = 0, c0 = 0, a1 = 0, c1 = 0;
    for (size_t i = 0; i < stride; ++i) {
        const int above = UnfilterGreyPixel<PaethAbove>(src0[i], prev[i], &a0, &c0);
        dst0[i] = static_cast<uint8_t>(above);
        spare[i] = static_cast<uint8_t>(UnfilterGreyPixel<PaethBelow>(src1[i], above, &a1, &c1));
    }
    std::memcpy(dst0 + stride, spare, stride);
}

// True when rows y and y + 1 both exist, follow a row and are Average or
// Paeth rows; then undoes them.
bool UnfilterGreyPairAt(uint8_t* buffer, size_t stride, uint32_t height, size_t y, uint8_t* spare) {
    if (y == 0 || y + 2 > height) return false;
    const uint8_t above = buffer[y * (stride + 1)], below = buffer[(y + 1) * (stride + 1)];
    if ((above != 3 && above != 4) || (below != 3 && below != 4)) return false;
    if (above == 4) {
        below == 4 ? UnfilterGreyPair<true, true>(buffer, stride, y, spare)
                   : UnfilterGreyPair<true, false>(buffer, stride, y, spare);
    } else {
        below == 4 ? UnfilterGreyPair<false, true>(buffer, stride, y, spare)
                   : UnfilterGreyPair<false, false>(buffer, stride, y, spare);
    }
    return true;
}

// Rows of `stride` bytes each led by its filter byte, unfiltered in place
// into rows without it, top row first: a row's output begins before its
// input and grows no faster than it is read. False on an unknown filter.
template <int Bpp>
bool Unfilter(uint8_t* buffer, size_t stride, uint32_t height) {
    const std::unique_ptr<uint8_t, decltype(&std::free)> spare(
        Bpp == 1 ? static_cast<uint8_t*>(std::malloc(stride)) : nullptr, &std::free);
    for (size_t y = 0; y < height; ++y) {
        if (spare != nullptr && UnfilterGreyPairAt(buffer, stride, height, y, spare.get())) {
            ++y;
            continue;
        }
        uint8_t* dst = buffer + y * stride;
        const uint8_t* src = buffer + y * (stride + 1) + 1;
        const uint8_t filter = src[-1];
        const uint8_t* prev = y > 0 ? dst - stride : nullptr;
        switch (filter) {
            case 0:
                std::memmove(dst, src, stride);
                break;
            case 1:  // Sub
                for (size_t i = 0; i < stride; ++i)
                    dst[i] = static_cast<uint8_t>(src[i] + (i >= Bpp ? dst[i - Bpp] : 0));
                break;
            case 2:  // Up
                if (prev == nullptr) {
                    std::memmove(dst, src, stride);
                } else {
                    size_t i = 0;
#if defined(__SSE2__)
                    // Sixteen bytes a step: each block of the row is read
                    // before it is written, and written output lies behind
                    // all input still to be read (the output starts earlier).
                    for (; i + 16 <= stride; i += 16) {
                        const __m128i up =
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
                        const __m128i v =
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(v, up));
                    }
#endif
                    for (; i < stride; ++i) dst[i] = static_cast<uint8_t>(src[i] + prev[i]);
                }
                break;
            case 3:  // Average
                if (Bpp == 1 && prev != nullptr) {
                    UnfilterGreyRow<false>(src, prev, dst, stride);
                } else if (prev == nullptr) {
                    for (size_t i = 0; i < stride; ++i)
                        dst[i] = static_cast<uint8_t>(src[i] + (i >= Bpp ? dst[i - Bpp] >> 1 : 0));
                } else {
                    for (size_t i = 0; i < Bpp && i < stride; ++i)
                        dst[i] = static_cast<uint8_t>(src[i] + (prev[i] >> 1));
                    for (size_t i = Bpp; i < stride; ++i)
                        dst[i] = static_cast<uint8_t>(src[i] + ((dst[i - Bpp] + prev[i]) >> 1));
                }
                break;
            case 4:  // Paeth: the top row's predictor is its left neighbour
                if (Bpp == 1 && prev != nullptr) {
                    UnfilterGreyRow<true>(src, prev, dst, stride);
                } else if (prev == nullptr) {
                    for (size_t i = 0; i < stride; ++i)
                        dst[i] = static_cast<uint8_t>(src[i] + (i >= Bpp ? dst[i - Bpp] : 0));
                } else {
                    for (size_t i = 0; i < Bpp && i < stride; ++i)
                        dst[i] = static_cast<uint8_t>(src[i] + prev[i]);
                    for (size_t i = Bpp; i < stride; ++i)
                        dst[i] = static_cast<uint8_t>(src[i] +
                                                      Paeth(dst[i - Bpp], prev[i], prev[i - Bpp]));
                }
                break;
            default:
                return false;
        }
    }
    return true;
}

// 1-bit rows (first pixel in the top bit) as bytes, 0 black and 255 white,
// as libpng expands them.
void SpreadBits(const uint8_t* bits, size_t stride, uint32_t width, uint32_t height,
                uint8_t* grey) {
    // The eight pixels of each byte value.
    static const auto kSpread = [] {
        std::array<std::array<uint8_t, 8>, 256> t{};
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned k = 0; k < 8; ++k) t[b][k] = (b & (0x80u >> k)) != 0 ? 0xFF : 0;
        return t;
    }();
    const size_t whole = width / 8, rest = width % 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        uint8_t* out = grey + static_cast<size_t>(y) * width;
        for (size_t i = 0; i < whole; ++i) std::memcpy(out + 8 * i, kSpread[row[i]].data(), 8);
        if (rest != 0) std::memcpy(out + 8 * whole, kSpread[row[whole]].data(), rest);
    }
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A whole file's bytes; a large one in scratch memory (fresh 4 KB pages
// cost more to fill than the file takes to inflate).
struct FileBytes {
    std::unique_ptr<uint8_t, decltype(&std::free)> data{nullptr, &std::free};
    size_t size = 0;
};

// The whole file; empty when it cannot be read or is too large to be a page
// worth reading in one piece.
FileBytes ReadWholeFile(FILE* f) {
    constexpr long kMaxWholeFile = 256L << 20;  // an A4 colour page at 600 dpi is 105 MB raw
    FileBytes bytes;
    if (std::fseek(f, 0, SEEK_END) != 0) return bytes;
    const long size = std::ftell(f);
    if (size <= 0 || size > kMaxWholeFile || std::fseek(f, 0, SEEK_SET) != 0) return bytes;
    constexpr long kScratchFrom = 256L << 10;
    bytes.data.reset(size >= kScratchFrom
                         ? AllocateScratchBuffer(static_cast<size_t>(size))
                         : static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))));
    if (bytes.data == nullptr) return bytes;
    if (std::fread(bytes.data.get(), 1, static_cast<size_t>(size), f) == static_cast<size_t>(size))
        bytes.size = static_cast<size_t>(size);
    return bytes;
}

// True with the outputs set when the file is plain and decodes; false, the
// outputs untouched, for libpng to read it.
bool ReadPlainPng(FILE* f, const ImageLimits& limits, uint8_t** pixels, uint32_t* width,
                  uint32_t* height, bool* colour) {
    PlainPng png;
    const FileBytes file = ReadWholeFile(f);
    try {
        if (file.size == 0 || !ParsePlain(file.data.get(), file.size, limits, &png)) return false;
    } catch (const std::bad_alloc&) {  // the list of IDAT chunks
        return false;
    }
    size_t stride = 0, raw = 0, page = 0;
    if (!RowBytes(png.width, png.depth * png.channels, &stride) ||
        !ImageBytes(stride + 1, png.height, &raw) ||
        !ImageBytes(static_cast<size_t>(png.width) * png.channels, png.height, &page))
        return false;
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(
        libdeflate_alloc_decompressor());
    if (!inflater) return false;
    const bool bilevel = png.depth == 1;
    std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
        bilevel ? static_cast<uint8_t*>(std::malloc(raw)) : AllocatePageBuffer(raw), &std::free);
    if (buffer == nullptr) return false;
    size_t used = 0;
    const bool ok =
        libdeflate_zlib_decompress_ex(inflater.get(), png.stream, png.streamBytes, buffer.get(),
                                      raw, &used, nullptr) == LIBDEFLATE_SUCCESS &&
        used == png.streamBytes &&
        (png.channels == 1 ? Unfilter<1>(buffer.get(), stride, png.height)
                           : Unfilter<3>(buffer.get(), stride, png.height));
    if (!ok) return false;
    if (bilevel) {
        uint8_t* grey = AllocatePageBuffer(page);
        if (grey == nullptr) return false;
        SpreadBits(buffer.get(), stride, png.width, png.height, grey);
        buffer.reset(grey);
    }
    *pixels = buffer.release();
    *width = png.width;
    *height = png.height;
    *colour = png.channels == 3;
    return true;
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
    if (!st.file) return kImageUndecodable;
    uint32_t plainWidth = 0, plainHeight = 0;
    bool plainColour = false;
    if (ReadPlainPng(st.file, limits, pixels, &plainWidth, &plainHeight, &plainColour)) {
        *width = static_cast<int>(plainWidth);
        *height = static_cast<int>(plainHeight);
        *kind = plainColour ? kKindRgb24 : kKindGrey8;
        return kImageOk;
    }
    if (!ChunksWithinFile(st.file)) return kImageUndecodable;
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
