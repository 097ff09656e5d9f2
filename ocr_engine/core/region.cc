// OcrRecognizeRegion: one region of the caller's image cut out, cleaned,
// optionally turned upright, recognised, and handed back as one OcrBlock in
// the caller's image coordinates. Successive regions of one page share the
// Latin recogniser's surest adapted templates, as the lines of one region do.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "box_union.h"
#include "crop.h"
#include "engine.h"
#include "glyphcore.h"
#include "glyphcore_latin/engine/state.h"
#include "orientation.h"
#include "result_writers.h"
#include "shear.h"
#include "tall_components.h"

namespace glyphcore {

namespace {

constexpr int kWideningDivisor = 3;  // a single Latin line is cut a third taller each way

// A region whose text lies askew (the page is levelled as a whole, but a
// curled receipt is not flat): up to about 4 degrees either way, when the
// slope sharpens the region's thick-ink row profile clearly. Slopes under
// kMinRegionShear are left to the line finder, and regions lower than
// kMinShearRows hold too little to measure.
constexpr ShearSearch kRegionShear{70, 5, 15, 20000};
constexpr int kMinRegionShear = 10;
constexpr int kMinShearRows = 40;

// The region's image levelled along its slope, or null (slope 0) when it is
// level, too low, or memory runs out.
uint8_t* LevelRegion(const uint8_t* image, int w, int h, int* slope, int* margin, int* levelH) {
    *slope = 0;
    if (h < kMinShearRows) return nullptr;
    const int s = BestShearSlope(image, w, 0, h - 1, 0, w - 1, kRegionShear);
    if (std::abs(s) < kMinRegionShear) return nullptr;
    *margin = ShearMargin(s, 0, w - 1);
    *levelH = h + 2 * *margin;
    auto* level = static_cast<uint8_t*>(std::calloc(static_cast<size_t>((w + 7) / 8) * *levelH, 1));
    if (level == nullptr) return nullptr;
    ShearColumnsInto(image, w, 0, h - 1, 0, w - 1, s, *margin, level);
    *slope = s;
    return level;
}

// Rectangles read on the levelled region, back on the region: a line spans
// the rows its ends move to, a character box moves with its centre.
void UnshearRect(int slope, int margin, int w, int h, int32_t* l, int32_t* t, int32_t* r,
                 int32_t* b) {
    const int xc = (w - 1) / 2;
    const int s1 = ShearShift(slope, *l - xc), s2 = ShearShift(slope, *r - xc);
    *t = std::clamp(*t - margin + std::min(s1, s2), 0, h - 1);
    *b = std::clamp(*b - margin + std::max(s1, s2), 0, h - 1);
}

void UnshearBox(int slope, int margin, int w, int h, int32_t* l, int32_t* t, int32_t* r,
                int32_t* b) {
    const int d = -margin + ShearShift(slope, (*l + *r) / 2 - (w - 1) / 2);
    *t = std::clamp(*t + d, 0, h - 1);
    *b = std::clamp(*b + d, 0, h - 1);
}

// Rows of the caller's image that the page fingerprint reads.
constexpr int kPrintRows = 128;

size_t RowBytesOf(int width, int kind) {
    const size_t w = static_cast<size_t>(width);
    return kind == 0 ? (w + 7) / 8 : kind == 1 ? w : 3 * w;
}

// A 64-bit fingerprint of kPrintRows rows spread evenly over the image.
uint64_t PagePrint(const uint8_t* image, int width, int height, int kind) {
    const size_t rowBytes = RowBytesOf(width, kind);
    const int rows = std::min(height, kPrintRows);
    uint64_t h = 0x9E3779B97F4A7C15ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    for (int k = 0; k < rows; ++k) {
        const uint8_t* row = image + (static_cast<size_t>(k) * height / rows) * rowBytes;
        size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8) {
            uint64_t v;
            std::memcpy(&v, row + i, 8);
            mix(v);
        }
        for (; i < rowBytes; ++i) mix(row[i]);
    }
    return h;
}

// Marks the engine's Latin state, for one call, as going on with the page of
// the earlier region reads; a region of another page first drops what the
// last page taught.
class PageContinuation {
public:
    PageContinuation(OcrEngine* engine, const uint8_t* image, int width, int height, int kind)
        : state_(engine->latinState) {
        if (state_ == nullptr) return;
        const RegionPage page{image, width, height, kind, PagePrint(image, width, height, kind)};
        if (!(page == engine->regionPage)) {
            std::memset(state_->engine.page.counts, 0, sizeof(state_->engine.page.counts));
            std::memset(&state_->engine.pageLetters, 0, sizeof(state_->engine.pageLetters));
            state_->engine.pageWear = {};
        }
        engine->regionPage = page;
        state_->call.carryTemplates = 1;
    }
    ~PageContinuation() {
        if (state_ != nullptr) state_->call.carryTemplates = 0;
    }
    PageContinuation(const PageContinuation&) = delete;
    PageContinuation& operator=(const PageContinuation&) = delete;

private:
    LatinState* state_;
};

void ShiftRect(int dx, int dy, int32_t* l, int32_t* t, int32_t* r, int32_t* b) {
    *l += dx;
    *r += dx;
    *t += dy;
    *b += dy;
}

int RecognizeRegionImpl(OcrEngine* engine, const uint8_t* image, int width, int height, int kind,
                        const OcrRegion& region, int detectOrientation, OcrBlock** block,
                        int* orientation) {
    if (engine->chineseKind == 0 && engine->latinCode == 0) return OCR_ERR_ENGINE;
    int top = region.top, bottom = region.bottom;
    if (engine->chineseKind == 0 && engine->latinCode != 0 && region.singleLine == 1) {
        const int d = bottom - top;
        const int newTop = top - d / kWideningDivisor;
        const int d2 = bottom - newTop;
        bottom = bottom + d2 / kWideningDivisor;
        top = newTop < 0 ? 0 : newTop;
        if (bottom >= height) bottom = height - 1;
    }
    if (engine->progress != nullptr) engine->progress(10);
    uint8_t* work = nullptr;
    uint16_t w16 = 0, h16 = 0;
    const int crop = CropToBinary(&work, engine, image, width, height, kind, region.left, top,
                                  region.right, bottom, region.background, &w16, &h16);
    if (crop == kCancelled) return 0;
    if (crop != 0) return CancelRequested(engine) ? 0 : crop;
    struct Image {
        uint8_t* p;
        ~Image() { std::free(p); }
    } owned{work};
    if (CancelRequested(engine)) return 0;
    int w = w16, h = h16;
    BlockTask task;
    task.right = w - 1;
    task.bottom = h - 1;
    task.index = 1;
    task.vertical = region.vertical;
    task.singleLine = region.singleLine;
    int turn = kUpright;
    if (detectOrientation == 1) {
        uint8_t* turned = nullptr;
        int tw = 0, th = 0;
        const int r = DetectRegionOrientation(engine, &turned, &turn, owned.p, w, h, region,
                                              engine->progress, &tw, &th);
        if (r != 0) return r;
        if (turn != kUpright && turned != nullptr) {
            std::free(owned.p);
            owned.p = turned;
            w = tw;
            h = th;
            task.right = w - 1;
            task.bottom = h - 1;
            if (turn != kHalfTurn) task.vertical = region.vertical == 0 ? 1 : 0;
            *orientation = turn;
        } else {
            std::free(turned);
            turn = kUpright;
        }
    }
    StripTallComponents(owned.p, w, h);
    int shear = 0, shearMargin = 0;
    const int levelH = h;
    if (turn == kUpright && task.vertical == 0) {
        int sheared = 0;
        uint8_t* level = LevelRegion(owned.p, w, h, &shear, &shearMargin, &sheared);
        if (level != nullptr) {
            std::free(owned.p);
            owned.p = level;
            h = sheared;
            task.bottom = h - 1;
        }
    }
    const PageContinuation continuation(engine, image, width, height, kind);
    const int noLatin = IsLatinCode(engine->latinCode) ? 0 : 1;
    int written = 0;
    try {
        written = engine->chineseKind == OCR_KIND_CHINESE_GB ||
                          engine->chineseKind == OCR_KIND_CHINESE_BIG5
                      ? WriteChineseResults(owned.p, w, h, engine, &task, 1, noLatin)
                      : WriteLatinResults(&task, engine, owned.p, w, h, 1);
    } catch (...) {
        FreeTaskLines(&task);
        throw;
    }
    if (written != 0) {
        FreeTaskLines(&task);
        if (*orientation != kUpright) *orientation = kUpright;
        return written;
    }
    if (CancelRequested(engine)) {
        FreeTaskLines(&task);
        *orientation = kUpright;
        return 0;
    }
    OcrBlock* out = static_cast<OcrBlock*>(std::calloc(1, sizeof(OcrBlock)));
    if (out == nullptr) {
        FreeTaskLines(&task);
        return OCR_ERR_MEMORY;
    }
    CopyBox(out, region);
    out->vertical = task.vertical;
    out->index = 1;
    out->lines = task.lines;
    out->lineCount = task.lines != nullptr ? task.lineCount : 0;
    task.lines = nullptr;
    // Lines and boxes of a turned region are turned back before the shift,
    // so that they are always in the caller's image coordinates.
    const int cropW = w16, cropH = h16;
    for (int l = 0; l < out->lineCount; ++l) {
        OcrLine& line = out->lines[l];
        if (shear != 0) {
            UnshearRect(shear, shearMargin, w, levelH, &line.left, &line.top, &line.right,
                        &line.bottom);
            for (int k = 0; k < line.boxCount; ++k) {
                OcrCharBox& b = line.boxes[k];
                UnshearBox(shear, shearMargin, w, levelH, &b.left, &b.top, &b.right, &b.bottom);
            }
        }
        UnturnRect(turn, cropW, cropH, &line.left, &line.top, &line.right, &line.bottom);
        ShiftRect(region.left, top, &line.left, &line.top, &line.right, &line.bottom);
        for (int k = 0; k < line.boxCount; ++k) {
            OcrCharBox& b = line.boxes[k];
            UnturnRect(turn, cropW, cropH, &b.left, &b.top, &b.right, &b.bottom);
            ShiftRect(region.left, top, &b.left, &b.top, &b.right, &b.bottom);
        }
    }
    *block = out;
    return 0;
}

}  // namespace

}  // namespace glyphcore

GLYPHCORE_API int OcrRecognizeRegion(OcrEngine* engine, const uint8_t* image, int width, int height,
                                     int kind, OcrRegion region, int detectOrientation,
                                     OcrBlock** block, int* orientation,
                                     OcrProgressCallback progress) {
    int ignored = 0;
    int* orient = orientation != nullptr ? orientation : &ignored;
    *orient = 0;
    if (engine == nullptr) return OCR_ERR_ENGINE;
    engine->progress = progress;
    if (block == nullptr) return OCR_ERR_ARGUMENT;
    *block = nullptr;
    try {
        return glyphcore::RecognizeRegionImpl(engine, image, width, height, kind, region,
                                              detectOrientation, block, orient);
    } catch (...) {
        return OCR_ERR_MEMORY;
    }
}
