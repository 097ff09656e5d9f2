// GIF input through giflib 5: every image record of the file is drawn into
// one canvas of the screen's size (first filled with the background index),
// which the colour map of the last image read, or else the screen's, turns
// into R, G, B. Indexes past the end of the map take its last colour.
#include <gif_lib.h>

#include <cstdlib>
#include <cstring>

#include "image/image_files.h"

namespace {

// Interlaced images store their rows in four passes.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

struct GifReader {
    GifFileType* gif = nullptr;
    uint8_t* canvas = nullptr;
    uint8_t* rgb = nullptr;
    ~GifReader() {
        std::free(canvas);
        std::free(rgb);
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

// Reads the image record whose descriptor was just read into the canvas.
bool DrawImage(GifFileType* gif, uint8_t* canvas, int screenWidth, int screenHeight) {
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
    auto row = [&](int y) {
        return canvas + static_cast<size_t>(d.Top + y) * screenWidth + d.Left;
    };
    if (d.Interlace) {
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kPassStart[pass]; y < d.Height; y += kPassStep[pass])
                if (DGifGetLine(gif, row(y), d.Width) == GIF_ERROR) return false;
    } else {
        for (int y = 0; y < d.Height; ++y)
            if (DGifGetLine(gif, row(y), d.Width) == GIF_ERROR) return false;
    }
    return true;
}

bool SkipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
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
    r.rgb = static_cast<uint8_t*>(std::malloc(count * 3));
    if (!r.canvas || !r.rgb) return kImageNoMemory;
    std::memset(r.canvas, r.gif->SBackGroundColor & 0xFF, count);

    for (bool done = false; !done;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(r.gif, &type) == GIF_ERROR) return kImageBadSize;
        switch (type) {
            case IMAGE_DESC_RECORD_TYPE:
                if (DGifGetImageDesc(r.gif) == GIF_ERROR || !DrawImage(r.gif, r.canvas, sw, sh))
                    return kImageBadSize;
                break;
            case EXTENSION_RECORD_TYPE:
                if (!SkipExtension(r.gif)) return kImageBadSize;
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
    for (size_t i = 0; i < count; ++i) {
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
