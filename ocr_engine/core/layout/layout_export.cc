// OcrLayoutPage: a page image binarised, deskewed on request and laid out
// into text boxes.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "crop.h"
#include "engine.h"
#include "glyphcore.h"
#include "malloc_owned.h"
#include "orientation.h"
#include "page_layout.h"
#include "skew.h"

namespace glyphcore {

namespace {

constexpr int kDeskewMinWidth = 100;  // px: narrower pages are never rotated
constexpr int kSlopeMin = 5;          // |slope| below this is left alone
constexpr int kSlopeMax = 199;        // |slope| above this is not trusted

}  // namespace

int LayoutPageImage(OcrEngine* engine, const uint8_t* image, int width, int height, int kind,
                    int deskew, PackedBitmap** outPage, OcrLayoutBox** outBoxes, int* outCount) {
    uint8_t* page = nullptr;
    uint16_t w16 = 0, h16 = 0;
    const int crop = CropToBinary(&page, engine, image, width, height, kind, 0, 0, width - 1,
                                  height - 1, 2, &w16, &h16);
    if (crop == kCancelled) return OCR_OK;
    if (crop != 0) return CancelRequested(engine) ? OCR_OK : crop;
    MallocOwned<uint8_t> owned(page);
    int W = w16, H = h16;
    if (CancelRequested(engine)) return OCR_OK;
    if (deskew != 0 && W >= kDeskewMinWidth) {
        int s = 0;
        EstimateSkew(owned.get(), W, H, &s);
        if (CancelRequested(engine)) return OCR_OK;
        const int a = s < 0 ? -s : s;
        if (a >= kSlopeMin && a <= kSlopeMax) {
            int W2 = 0, H2 = 0;
            RotatedSize(W, H, s, &W2, &H2);
            // The page's sizes travel as 16-bit values; a turn may not outgrow them.
            if (W2 <= 0 || H2 <= 0 || W2 > kMaxImageSide || H2 > kMaxImageSide)
                return OCR_ERR_IMAGE;
            const size_t bytes = static_cast<size_t>((W2 + 7) / 8) * static_cast<size_t>(H2);
            MallocOwned<uint8_t> turned(static_cast<uint8_t*>(std::malloc(bytes)));
            if (turned == nullptr) return OCR_ERR_MEMORY;
            // A failed turn leaves a white page; say so instead of finding nothing.
            if (RotateBySlope(turned.get(), owned.get(), W, H, W2, H2, kSlopeScale, -s) != 0)
                return OCR_ERR_MEMORY;
            owned = std::move(turned);
            W = W2;
            H = H2;
        }
    }
    if (CancelRequested(engine)) return OCR_OK;
    const std::unique_ptr<LayoutBlock, LayoutBlocksDeleter> blocks(
        FindLayoutBlocks(W, H, owned.get(), engine->cancel));
    if (blocks == nullptr) return CancelRequested(engine) ? OCR_OK : OCR_ERR_NOTHING;
    int n = 0;
    for (const LayoutBlock* b = blocks.get(); b != nullptr; b = b->next)
        if (b->type == kBlockHorizontal || b->type == kBlockVertical) ++n;
    if (n == 0) return OCR_ERR_NOTHING;
    MallocOwned<OcrLayoutBox> boxes(
        static_cast<OcrLayoutBox*>(std::calloc(static_cast<size_t>(n), sizeof(OcrLayoutBox))));
    if (boxes == nullptr) return OCR_ERR_MEMORY;
    int i = 0;
    for (const LayoutBlock* b = blocks.get(); b != nullptr; b = b->next) {
        if (b->type != kBlockHorizontal && b->type != kBlockVertical) continue;
        boxes.get()[i] = OcrLayoutBox{
            b->left, b->top, b->right, b->bottom, b->type == kBlockVertical ? 1 : 0, i};
        ++i;
    }
    // The page handed out is the working page itself behind its 4-byte size
    // header: grown in place and shifted rather than copied to fresh memory.
    const size_t pageBytes = static_cast<size_t>((W + 7) / 8) * static_cast<size_t>(H);
    uint8_t* packed = static_cast<uint8_t*>(std::realloc(owned.get(), 4 + pageBytes));
    if (packed == nullptr) return OCR_ERR_MEMORY;
    static_cast<void>(owned.release());
    std::memmove(packed + 4, packed, pageBytes);
    packed[0] = static_cast<uint8_t>(W >> 8);
    packed[1] = static_cast<uint8_t>(W & 0xFF);
    packed[2] = static_cast<uint8_t>(H >> 8);
    packed[3] = static_cast<uint8_t>(H & 0xFF);
    *outPage = packed;
    *outBoxes = boxes.release();
    *outCount = n;
    return OCR_OK;
}

}  // namespace glyphcore

GLYPHCORE_API int OcrLayoutPage(OcrEngine* engine, const uint8_t* image, int width, int height,
                                int kind, int deskew, int /*reserved*/, PackedBitmap** page,
                                OcrLayoutBox** boxes, int* count) {
    if (page != nullptr) *page = nullptr;
    if (boxes != nullptr) *boxes = nullptr;
    if (count != nullptr) *count = 0;
    if (engine == nullptr) return OCR_ERR_ENGINE;
    if (image == nullptr || page == nullptr || boxes == nullptr || count == nullptr)
        return OCR_ERR_ARGUMENT;
    if (kind < 0 || kind > 2) return OCR_ERR_IMAGE;
    try {
        return glyphcore::LayoutPageImage(engine, image, width, height, kind, deskew, page, boxes,
                                          count);
    } catch (const std::bad_alloc&) {
        return OCR_ERR_MEMORY;
    } catch (...) {
        // Anything else (a throwing cancel callback) is no shortage of memory.
        return OCR_ERR_ENGINE;
    }
}
