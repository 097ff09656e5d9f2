// Runs the exported OcrLayoutPage over pages drawn from the input and checks
// what it hands back. Input: the image kind (0 1-bit, 1 grey, 2 colour),
// deskew, how many cancel polls pass before the callback cancels (0: never),
// a size, then either raw pixel bytes or marks (position, size, shade) drawn
// onto a white page, as the first byte's top bit says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore.h"
#include "input_reader.h"

namespace {

constexpr int kMaxWidth = 640, kMaxHeight = 900;  // pages this size stay quick to lay out
constexpr int kMinSide = 8;

using layout_fuzz::Reader;

using layout_fuzz::CancelAfterPolls;
using layout_fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const int mode = in.Byte();
    const bool raw = (mode & 0x80) != 0;
    const int kind = mode % 3;
    const int deskew = (mode >> 2) & 1;
    const int polls = in.Byte();
    CancelAfterPolls::Arm(polls, polls != 0);
    const int width = kMinSide + in.Word() % (kMaxWidth - kMinSide);
    const int height = kMinSide + in.Word() % (kMaxHeight - kMinSide);

    // Rows as the engine takes them: 1-bit (1 = white), grey, or R, G, B.
    const size_t rowBytes = kind == 0   ? static_cast<size_t>((width + 7) / 8)
                            : kind == 1 ? static_cast<size_t>(width)
                                        : static_cast<size_t>(width) * 3;
    std::vector<uint8_t> image(rowBytes * height, 0xFF);
    if (raw) {
        for (uint8_t& b : image) b = static_cast<uint8_t>(in.Byte());
    } else {
        while (in.More()) {
            const layout_fuzz::Mark mark = in.NextMark(width, height);
            const uint8_t shade = static_cast<uint8_t>(in.Byte());
            mark.ForEachPixel(width, height, [&](int c, int r) {
                uint8_t* row = image.data() + static_cast<size_t>(r) * rowBytes;
                if (kind == 0) {
                    if (shade < 128) row[c / 8] &= static_cast<uint8_t>(~(0x80 >> (c % 8)));
                } else if (kind == 1) {
                    row[c] = shade;
                } else {
                    std::memset(row + 3 * c, shade, 3);
                }
            });
        }
    }

    OcrEngine* engine = nullptr;
    if (OcrCreate(&engine, CancelAfterPolls::Callback) != OCR_OK) return 0;
    PackedBitmap* page = nullptr;
    OcrLayoutBox* boxes = nullptr;
    int count = -1;
    const int rc =
        OcrLayoutPage(engine, image.data(), width, height, kind, deskew, 0, &page, &boxes, &count);
    if (rc == OCR_OK && page != nullptr) {
        // The page: 16-bit width and height, then its packed rows; every box inside it.
        const int pw = page[0] << 8 | page[1], ph = page[2] << 8 | page[3];
        Check(pw >= 1 && ph >= 1 && boxes != nullptr && count > 0);
        for (int i = 0; i < count; ++i) {
            const OcrLayoutBox& b = boxes[i];
            Check(b.left >= 0 && b.top >= 0 && b.left <= b.right && b.top <= b.bottom);
            Check(b.right < pw && b.bottom < ph);
        }
        const size_t bytes = 4 + static_cast<size_t>((pw + 7) / 8) * static_cast<size_t>(ph);
        volatile uint8_t sink = page[bytes - 1];  // the whole page is there (ASan)
        (void)sink;
    } else {
        // Nothing is handed out on failure or when cancelled.
        Check(page == nullptr && boxes == nullptr && count == 0);
    }
    OcrFree(page);
    OcrFree(boxes);
    OcrDestroy(engine);
    return 0;
}
