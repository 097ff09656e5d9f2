// Fuzz target of the per-page pipeline: a random 1-bit page and a random
// pageseg region list (rectangles anywhere, any type) go through the real
// Tabulo and a scripted recogniser, then the page is written as JSON and as
// text and released. Every rectangle handed to the recogniser must lie on
// the image it is handed with (a levelled page is larger than the one given),
// and everything handed out must come back.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "doubles/fixture.h"
#include "output/output.h"
#include "pipeline/pipeline.h"

namespace {

constexpr int kMaxSide = 400;
constexpr size_t kMaxRegions = 12;
constexpr size_t kRegionBytes = 9;  // four int16 corners and a type

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int16_t Int16() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }
    size_t Left() const { return size_ - at_; }
    const uint8_t* Rest() const { return data_ + at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Reads one line across the top of every region it is given, turned on some.
int ScriptedRecogniser(const OcrRegion& r, int, OcrBlock** block, int* orientation) {
    if (r.right - r.left < 5 || r.bottom - r.top < 5) return OCR_ERR_ARGUMENT;
    *orientation = (r.left + r.top) & 3;
    std::vector<uint16_t> codes = {'a', 0xA1B0, 0x8020, 13};
    *block = fake::NewBlock(r, {fake::TextLine(codes, r.left, r.top, 3, 4, 1)});
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fake::ResetAll();
    Input in(data, size);
    const int width = 1 + static_cast<uint16_t>(in.Int16()) % kMaxSide;
    const int height = 1 + static_cast<uint16_t>(in.Int16()) % kMaxSide;
    const uint8_t flags = in.Byte();
    const size_t regions = in.Byte() % (kMaxRegions + 1);
    for (size_t i = 0; i < regions && in.Left() >= kRegionBytes; ++i) {
        SegRegion r{};
        r.left = in.Int16();
        r.top = in.Int16();
        r.right = in.Int16();
        r.bottom = in.Int16();
        r.type = in.Byte() % 6;
        fake::Seg().regions.push_back(r);
    }
    auto ctx = fake::NewContext(width, height);
    ctx->mode = flags & 1;
    if (flags & 2) ctx->imagePath = strdup("page.jpg");
    // The rest of the input is the page, repeated as needed.
    const size_t bytes = static_cast<size_t>((width + 7) / 8) * height;
    if (in.Left() > 0) {
        for (size_t i = 0; i < bytes; ++i) ctx->bits[i] = in.Rest()[i % in.Left()];
    }
    fake::Engine().script = ScriptedRecogniser;
    fake::Engine().look = [](const uint8_t*, int w, int h, const OcrRegion& r) {
        if (r.left < 0 || r.top < 0 || r.right >= w || r.bottom >= h) std::abort();
    };
    RunPipeline(ctx.get());
    if (ctx->page != nullptr) {
        (void)StyledJson(JsonOfPage(ctx->page));
        (void)StyledJson(JsonOfPages(ctx->page));
        char* text = nullptr;
        int32_t length = 0;
        ContextToString(ctx.get(), &text, &length);
        std::free(text);
        FlattenTables(ctx->page);
    }
    ctx.reset();
    if (fake::Engine().liveBlocks != 0 || fake::Seg().liveRegions != 0) std::abort();
    return 0;
}
