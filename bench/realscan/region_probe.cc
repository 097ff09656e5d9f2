// Preloaded into the SDK (LD_PRELOAD), this records how glyphcore reads each
// region the SDK hands it against the same pixels read with more paper
// round them: for every OcrRecognizeRegion call it also reads the region
// grown by a margin and, once per page, the whole page, and keeps from those
// two readings only the characters whose boxes centre inside the region.
// One JSON line per region goes to the file named by REGION_PROBE_OUT (and
// the page, as a PBM, to REGION_PROBE_DUMP when that is set);
// region_probe.py scores the three readings against the truth. The SDK gets
// the region's own reading, so its output is unchanged: the extra readings
// are made by an engine of the probe's own (Chinese GB with English, as the
// SDK sets its engine), so they teach the SDK's engine nothing.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "glyphcore.h"

namespace {

using RecognizeFn = int (*)(OcrEngine*, const uint8_t*, int, int, int, OcrRegion, int, OcrBlock**,
                            int*, OcrProgressCallback);
using FreeFn = void (*)(OcrBlock*, int);
using CreateFn = int (*)(OcrEngine**, OcrCancelCallback);
using KindsFn = int (*)(OcrEngine*, const int*);

// Paper added round a region for its grown reading, as a fraction of its
// height, at least kMinMargin pixels.
constexpr int kMarginDivisor = 2;
constexpr int kMinMargin = 24;

struct Page {
    const uint8_t* image = nullptr;
    int width = 0, height = 0;
    OcrBlock* whole = nullptr;
};

Page g_page;

OcrEngine* OwnEngine() {
    static OcrEngine* own = [] {
        OcrEngine* e = nullptr;
        const auto create = reinterpret_cast<CreateFn>(dlsym(RTLD_DEFAULT, "OcrCreate"));
        const auto kinds = reinterpret_cast<KindsFn>(dlsym(RTLD_DEFAULT, "OcrSetKinds"));
        const int list[] = {OCR_KIND_CHINESE_GB, OCR_LATIN_ENGLISH, OCR_KINDS_END};
        if (create == nullptr || kinds == nullptr || create(&e, nullptr) != 0) return e;
        kinds(e, list);
        return e;
    }();
    return own;
}

void AppendCode(std::string* s, uint16_t code) {
    if (code == '"' || code == '\\') {
        *s += '\\';
        *s += static_cast<char>(code);
    } else if (code >= 0x20 && code < 0x7F) {
        *s += static_cast<char>(code);
    } else {
        *s += '?';  // Chinese codes and marks: never a true word of these sets
    }
}

// The characters of `block` whose boxes centre inside the rectangle, a line
// break between lines.
std::string TextInside(const OcrBlock* block, int l, int t, int r, int b) {
    std::string out;
    if (block == nullptr || block->lines == nullptr) return out;
    for (int i = 0; i < block->lineCount; ++i) {
        const OcrLine& line = block->lines[i];
        if (line.text == nullptr) continue;
        int n = 0;
        while (line.text[n] != 0) ++n;
        std::string kept;
        for (int k = 0; k < n; ++k) {
            const OcrCharBox* box = k < line.boxCount ? &line.boxes[k] : nullptr;
            const int cx =
                box != nullptr ? (box->left + box->right) / 2 : (line.left + line.right) / 2;
            const int cy =
                box != nullptr ? (box->top + box->bottom) / 2 : (line.top + line.bottom) / 2;
            if (line.text[k] == ' ' || (cx >= l && cx <= r && cy >= t && cy <= b)) {
                AppendCode(&kept, line.text[k]);
            }
        }
        if (kept.find_first_not_of(' ') == std::string::npos) continue;
        out += kept;
        out += "\\n";
    }
    return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int OcrRecognizeRegion(
    OcrEngine* engine, const uint8_t* image, int width, int height, int kind, OcrRegion region,
    int detectOrientation, OcrBlock** block, int* orientation, OcrProgressCallback progress) {
    static const auto real = reinterpret_cast<RecognizeFn>(dlsym(RTLD_NEXT, "OcrRecognizeRegion"));
    static const auto release = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "OcrFreeBlocks"));
    const int result = real(engine, image, width, height, kind, region, detectOrientation, block,
                            orientation, progress);
    const char* path = std::getenv("REGION_PROBE_OUT");
    if (path == nullptr || result != 0 || block == nullptr || *block == nullptr) return result;
    OcrEngine* own = OwnEngine();
    if (own == nullptr) return result;
    if (g_page.image != image || g_page.width != width || g_page.height != height) {
        const char* dump = std::getenv("REGION_PROBE_DUMP");
        if (dump != nullptr && kind == 0) {
            if (FILE* d = std::fopen(dump, "wb")) {
                std::fprintf(d, "P4\n%d %d\n", width, height);
                std::fwrite(image, (static_cast<size_t>(width) + 7) / 8, height, d);
                std::fclose(d);
            }
        }
        if (g_page.whole != nullptr) release(g_page.whole, 1);
        g_page = Page{image, width, height, nullptr};
        OcrRegion all{0, 0, width - 1, height - 1, region.vertical, 0, region.background};
        int turn = 0;
        if (real(own, image, width, height, kind, all, 0, &g_page.whole, &turn, nullptr) != 0)
            g_page.whole = nullptr;
    }
    const int margin = std::max(kMinMargin, (region.bottom - region.top + 1) / kMarginDivisor);
    OcrRegion grown = region;
    grown.left = std::max(0, region.left - margin);
    grown.top = std::max(0, region.top - margin);
    grown.right = std::min(width - 1, region.right + margin);
    grown.bottom = std::min(height - 1, region.bottom + margin);
    OcrBlock* wide = nullptr;
    int turn = 0;
    if (real(own, image, width, height, kind, grown, 0, &wide, &turn, nullptr) != 0) wide = nullptr;
    const int l = region.left, t = region.top, r = region.right, b = region.bottom;
    FILE* f = std::fopen(path, "a");
    if (f != nullptr) {
        std::fprintf(f,
                     "{\"page\": [%d, %d], \"rect\": [%d, %d, %d, %d], \"region\": \"%s\", "
                     "\"grown\": \"%s\", \"whole\": \"%s\"}\n",
                     width, height, l, t, r, b, TextInside(*block, l, t, r, b).c_str(),
                     TextInside(wide, l, t, r, b).c_str(),
                     TextInside(g_page.whole, l, t, r, b).c_str());
        std::fclose(f);
    }
    if (wide != nullptr) release(wide, 1);
    return result;
}
