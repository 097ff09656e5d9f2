// OcrRecognizeBoxes and OcrDetectOrientation: recognition and orientation of
// a page laid out by OcrLayoutPage.
#include <cstdlib>
#include <new>

#include "box_union.h"
#include "engine.h"
#include "glyphcore.h"
#include "orientation.h"
#include "result_writers.h"

namespace glyphcore {

namespace {

// Pages narrower or shorter than this many pixels are refused with OCR_ERR_IMAGE, both before and
// after a turn.
constexpr int kMinPageSide = 8;
constexpr int kDetectMode = 1;

void PageSize(const PackedBitmap* page, int* w, int* h) {
    *w = (page[0] << 8) | page[1];
    *h = (page[2] << 8) | page[3];
}

// A block's box and reading-order index, from the caller's box to the task and
// from the task to the result.
template <class From, class To>
void CopyBoxAndIndex(const From& from, To* to) {
    CopyBox(to, from);
    to->index = from.index;
}

int RecognizeBoxesImpl(OcrEngine* engine, const PackedBitmap* page, int mode,
                       const OcrLayoutBox* boxes, int* count, OcrBlock** blocks, int* orientation) {
    // At least one recogniser, Chinese or Latin, must be configured before anything is read.
    if (engine->chineseKind == 0 && engine->latinCode == 0) return OCR_ERR_NO_RECOGNISER;
    int W = 0, H = 0;
    PageSize(page, &W, &H);
    if (W < kMinPageSide || H < kMinPageSide) return OCR_ERR_IMAGE;
    // noLatin is 0 only for latinCode 101 to 112 inclusive, and only the Chinese writer receives
    // it.
    const int noLatin = engine->latinCode >= 101 && engine->latinCode <= 112 ? 0 : 1;
    if (CancelRequested(engine)) return 0;
    PackedBitmap* turnedPage = nullptr;
    OcrLayoutBox* turnedBoxes = nullptr;
    // The struct holds references, so on any return or exception it frees whatever
    // DetectPageOrientation stored later. Because usePage and useBoxes may point into that memory,
    // it must stay alive until recognition ends.
    struct Turned {
        PackedBitmap*& p;
        OcrLayoutBox*& b;
        ~Turned() {
            std::free(p);
            std::free(b);
        }
    } turnedOwner{turnedPage, turnedBoxes};
    const PackedBitmap* usePage = page;
    const OcrLayoutBox* useBoxes = boxes;
    int n = *count;
    if (mode == kDetectMode) {
        int c = 0, newCount = 0;
        const int r = DetectPageOrientation(engine, &turnedBoxes, &turnedPage, &newCount, &c, page,
                                            boxes, n, engine->progress);
        if (r != 0) return r;
        // A code of 0 means upright: the caller's page, boxes and *count stay in use.
        if (c != 0) {
            // A cancel after the turn leaves no page to read: nothing is handed out.
            if (turnedPage == nullptr || turnedBoxes == nullptr) return 0;
            usePage = turnedPage;
            useBoxes = turnedBoxes;
            n = newCount;
            *count = newCount;
            *orientation = c;
            PageSize(usePage, &W, &H);
            if (W < kMinPageSide || H < kMinPageSide) return OCR_ERR_IMAGE;
        }
    }
    BlockTask* tasks =
        static_cast<BlockTask*>(std::calloc(static_cast<size_t>(n), sizeof(BlockTask)));
    if (tasks == nullptr) return OCR_ERR_MEMORY;
    for (int i = 0; i < n; ++i) {
        CopyBoxAndIndex(useBoxes[i], &tasks[i]);
        tasks[i].vertical = useBoxes[i].direction;
    }
    // This frees every task's lines and then the array. It serves each exit after the writers
    // start.
    auto releaseTasks = [&]() {
        for (int i = 0; i < n; ++i) FreeTaskLines(&tasks[i]);
        std::free(tasks);
    };
    const uint8_t* bits = usePage + 4;
    int written = 0;
    try {
        // GB and Big5 kinds go to the Chinese writer and every other kind to the Latin writer. The
        // two writers take their arguments in different orders.
        written = engine->chineseKind == OCR_KIND_CHINESE_GB ||
                          engine->chineseKind == OCR_KIND_CHINESE_BIG5
                      ? WriteChineseResults(bits, W, H, engine, tasks, n, noLatin)
                      : WriteLatinResults(tasks, engine, bits, W, H, n);
    } catch (...) {
        releaseTasks();  // the lines of the blocks read before it ran out
        throw;
    }
    // When a writer fails, *orientation is reset to 0 even after a turn, so the caller sees no
    // turn and no blocks.
    if (written != 0) {
        releaseTasks();
        *orientation = 0;
        return written;
    }
    if (CancelRequested(engine)) {
        releaseTasks();
        *orientation = 0;
        return 0;
    }
    // Each block takes ownership of its task's line array. That is why the tasks are then freed
    // with std::free alone, without FreeTaskLines.
    OcrBlock* out = static_cast<OcrBlock*>(std::calloc(static_cast<size_t>(n), sizeof(OcrBlock)));
    if (out == nullptr) {
        releaseTasks();
        *orientation = 0;
        return OCR_ERR_MEMORY;
    }
    for (int i = 0; i < n; ++i) {
        CopyBoxAndIndex(tasks[i], &out[i]);
        out[i].vertical = tasks[i].vertical;
        out[i].lines = tasks[i].lines;
        // A block with no line array reports 0 lines, whatever lineCount the task holds.
        out[i].lineCount = tasks[i].lines != nullptr ? tasks[i].lineCount : 0;
    }
    std::free(tasks);
    *blocks = out;
    return 0;
}

}  // namespace

}  // namespace glyphcore

GLYPHCORE_API int OcrRecognizeBoxes(OcrEngine* engine, const PackedBitmap* page, int mode,
                                    int /*reserved*/, const OcrLayoutBox* boxes, int* count,
                                    OcrBlock** blocks, int* orientation,
                                    OcrProgressCallback progress) {
    // A null engine has its own error code, checked before the other arguments.
    if (engine == nullptr) return OCR_ERR_ENGINE;
    if (page == nullptr || boxes == nullptr || count == nullptr || blocks == nullptr ||
        orientation == nullptr || *count < 1)
        return OCR_ERR_ARGUMENT;
    *blocks = nullptr;
    *orientation = 0;
    // The callback is kept on the engine so that the inner steps, which read engine->progress, can
    // report to it.
    engine->progress = progress;
    try {
        return glyphcore::RecognizeBoxesImpl(engine, page, mode, boxes, count, blocks, orientation);
    } catch (...) {
        // Any exception, including bad_alloc, becomes OCR_ERR_MEMORY. By this point the task lines
        // have already been released in RecognizeBoxesImpl.
        return OCR_ERR_MEMORY;
    }
}

GLYPHCORE_API int OcrDetectOrientation(OcrEngine* engine, const PackedBitmap* page, int mode,
                                       int /*reserved*/, const OcrLayoutBox* boxes,
                                       const int* count, int* orientation,
                                       OcrProgressCallback progress) {
    if (engine == nullptr) return OCR_ERR_ENGINE;
    if (page == nullptr || boxes == nullptr || count == nullptr || orientation == nullptr ||
        *count < 1)
        return OCR_ERR_ARGUMENT;
    *orientation = 0;
    engine->progress = progress;
    if (engine->chineseKind == 0 && engine->latinCode == 0) return OCR_ERR_NO_RECOGNISER;
    int W = 0, H = 0;
    glyphcore::PageSize(page, &W, &H);
    if (W < 8 || H < 8) return OCR_ERR_IMAGE;
    if (glyphcore::CancelRequested(engine)) return 0;
    // Any mode other than 1 returns 0 without detecting, and *orientation stays 0.
    if (mode != 1) return 0;
    try {
        PackedBitmap* newPage = nullptr;
        OcrLayoutBox* newBoxes = nullptr;
        int newCount = 0, c = 0;
        const int r = glyphcore::DetectPageOrientation(engine, &newBoxes, &newPage, &newCount, &c,
                                                       page, boxes, *count, progress);
        // Only the code is wanted here. The turned page and boxes are freed at once; std::free
        // ignores null.
        std::free(newPage);
        std::free(newBoxes);
        // A failed detection leaves *orientation at 0 and returns its error.
        if (r == 0) *orientation = c;
        return r;
    } catch (...) {
        return OCR_ERR_MEMORY;
    }
}
