// GIF input through giflib 5: every image record of the file is drawn into
// one canvas of the screen's size (first filled with the background index),
// which the colour map of the last image read, or else the screen's, turns
// into R, G, B. Indexes past the end of the map take its last colour.
//
// An image's transparent index (from the graphics control block before it)
// is not drawn: the canvas beneath shows through, and where nothing opaque was
// ever drawn the pixel is white paper, never the index's palette colour.
#include <gif_lib.h>

#include <cstdlib>
#include <cstring>

#include "image/image_files.h"

namespace {

// Interlaced images store their rows in four passes.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

// Graphics control block: packed flags first (bit 0: a transparent index is
// given), the index in the fourth byte.
constexpr int kControlBytes = 4;
constexpr int kControlTransparentFlag = 0x01;
constexpr int kControlTransparentAt = 3;

// What a canvas pixel shows.
enum PixelState : uint8_t { kBackground = 0, kDrawn = 1, kPaper = 2 };

struct GifReader {
    GifFileType* gif = nullptr;
    uint8_t* canvas = nullptr;
    uint8_t* state = nullptr;  // PixelState per canvas pixel
    uint8_t* line = nullptr;   // one decoded image row
    uint8_t* rgb = nullptr;
    int transparent = -1;  // of the next image; -1 none
    ~GifReader() {
        std::free(canvas);
        std::free(state);
        std::free(line);
        std::free(rgb);
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

// Reads the image record whose descriptor was just read into the canvas.
bool DrawImage(GifReader& r, int screenWidth, int screenHeight) {
    GifFileType* gif = r.gif;
    const GifImageDesc& d = gif->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0 ||
        static_cast<int64_t>(d.Left) + d.Width > screenWidth ||
        static_cast<int64_t>(d.Top) + d.Height > screenHeight)
        return false;
    if (d.Width == 0 || d.Height == 0) {
        // Nothing to draw; skip the record's data blocks.
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
        while (block)
            if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
        return true;
    }
    auto drawRow = [&](int y) {
        if (DGifGetLine(gif, r.line, d.Width) == GIF_ERROR) return false;
        const size_t at = static_cast<size_t>(d.Top + y) * screenWidth + d.Left;
        for (int x = 0; x < d.Width; ++x) {
            if (r.line[x] == r.transparent) {
                if (r.state[at + x] != kDrawn) r.state[at + x] = kPaper;
            } else {
                r.canvas[at + x] = r.line[x];
                r.state[at + x] = kDrawn;
            }
        }
        return true;
    };
    bool ok = true;
    if (d.Interlace) {
        for (int pass = 0; pass < 4 && ok; ++pass)
            for (int y = kPassStart[pass]; y < d.Height && ok; y += kPassStep[pass])
                ok = drawRow(y);
    } else {
        for (int y = 0; y < d.Height && ok; ++y) ok = drawRow(y);
    }
    return ok;
}

// Reads an extension record; a graphics control block sets the transparent
// index of the next image.
bool ReadExtension(GifReader& r) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(r.gif, &code, &block) == GIF_ERROR) return false;
    // giflib hands each block with its length byte first.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= kControlBytes)
        r.transparent =
            (block[1] & kControlTransparentFlag) ? block[1 + kControlTransparentAt] : -1;
    while (block)
        if (DGifGetExtensionNext(r.gif, &block) == GIF_ERROR) return false;
    return true;
}

}  // namespace

int ReadGifFile(uint8_t** pixels, int* width, int* height, int* kind, int* /*dpi*/,
                const char* path, const ImageLimits& limits) {
    *pixels = nullptr;
    *width = *height = 0;
    GifReader r;
    int err = 0;
    r.gif = DGifOpenFileName(path, &err);
    if (!r.gif) return kImageUndecodable;
    const int sw = r.gif->SWidth, sh = r.gif->SHeight;
    if (!SizeWithinLimits(sw, sh, limits)) return kImageBadSize;
    const size_t count = static_cast<size_t>(sw) * static_cast<size_t>(sh);
    r.canvas = static_cast<uint8_t*>(std::malloc(count));
    r.state = static_cast<uint8_t*>(std::calloc(count, 1));
    r.line = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(sw)));
    r.rgb = static_cast<uint8_t*>(std::malloc(count * 3));
    if (!r.canvas || !r.state || !r.line || !r.rgb) return kImageNoMemory;
    std::memset(r.canvas, r.gif->SBackGroundColor & 0xFF, count);

    for (bool done = false; !done;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(r.gif, &type) == GIF_ERROR) return kImageBadSize;
        switch (type) {
            case IMAGE_DESC_RECORD_TYPE:
                if (DGifGetImageDesc(r.gif) == GIF_ERROR || !DrawImage(r, sw, sh))
                    return kImageBadSize;
                r.transparent = -1;  // a control block governs one image
                break;
            case EXTENSION_RECORD_TYPE:
                if (!ReadExtension(r)) return kImageBadSize;
                break;
            case TERMINATE_RECORD_TYPE:
                done = true;
                break;
            default:
                return kImageBadSize;
        }
    }

    const ColorMapObject* map = r.gif->Image.ColorMap ? r.gif->Image.ColorMap : r.gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount < 1) return kImageBadSize;
    const int last = map->ColorCount - 1;
    constexpr uint8_t kWhite = 255;
    for (size_t i = 0; i < count; ++i) {
        if (r.state[i] == kPaper) {
            std::memset(r.rgb + 3 * i, kWhite, 3);
            continue;
        }
        const int idx = r.canvas[i] > last ? last : r.canvas[i];
        const GifColorType& c = map->Colors[idx];
        r.rgb[3 * i] = c.Red;
        r.rgb[3 * i + 1] = c.Green;
        r.rgb[3 * i + 2] = c.Blue;
    }
    *pixels = r.rgb;
    r.rgb = nullptr;
    *width = sw;
    *height = sh;
    *kind = kKindRgb24;
    return kImageOk;
}
