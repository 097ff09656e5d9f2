// The region recogniser double: answers OcrRecognizeRegion from a script.
#include <cstdlib>
#include <cstring>

#include "doubles/fakes.h"
#include "glyphcore.h"

namespace fake {

// Each accessor keeps its state in a function-local static, built on first use and shared by the
// doubles and the tests for the whole run; only ResetAll puts it back to defaults.
EngineState& Engine() {
    static EngineState state;
    return state;
}

SegState& Seg() {
    static SegState state;
    return state;
}

BackendState& Backends() {
    static BackendState state;
    return state;
}

// Assigning fresh defaults drops every script, image look, call log and live count, so nothing
// from one test reaches the next.
void ResetAll() {
    Engine() = EngineState{};
    Seg() = SegState{};
    Backends() = BackendState{};
}

// Box edges are inclusive. For example, codes {a, b} at x = 10 with w = 20 and gap = 4 give boxes
// 10..29 and 34..53.
LineSetup TextLine(std::vector<uint16_t> codes, int x, int y, int w, int h, int gap) {
    LineSetup line;
    int at = x;
    for (size_t i = 0; i < codes.size(); ++i) {
        line.boxes.push_back({at, y, at + w - 1, y + h - 1});
        at += w + gap;
    }
    // The loop has already added one trailing gap, so this backs up to the last box's right edge.
    // In the example, at = 58 and 58 - 4 - 1 = 53. With no codes, the rectangle starts and ends at
    // x.
    const int right = codes.empty() ? x : at - gap - 1;
    line.rect = {x, y, right, y + h - 1};
    line.codes = std::move(codes);
    return line;
}

// calloc zeroes every field that is not set here, so unscripted fields read as 0.
OcrBlock* NewBlock(const OcrRegion& region, const std::vector<LineSetup>& lines) {
    auto* block = static_cast<OcrBlock*>(std::calloc(1, sizeof(OcrBlock)));
    block->left = region.left;
    block->top = region.top;
    block->right = region.right;
    block->bottom = region.bottom;
    block->vertical = region.vertical;
    block->index = 1;
    if (!lines.empty()) {
        // With no lines, `lines` stays null and `lineCount` stays 0, so OcrFreeBlocks skips the
        // line loop.
        block->lines = static_cast<OcrLine*>(std::calloc(lines.size(), sizeof(OcrLine)));
        block->lineCount = static_cast<int32_t>(lines.size());
    }
    for (size_t l = 0; l < lines.size(); ++l) {
        const LineSetup& setup = lines[l];
        OcrLine& line = block->lines[l];
        const size_t n = setup.codes.size();
        // The extra zeroed slot ends text with a 0 terminator, which the tests' LineText walks to.
        // Scores start at 0.
        line.text = static_cast<uint16_t*>(std::calloc(n + 1, sizeof(uint16_t)));
        line.scores = static_cast<uint16_t*>(std::calloc(n + 1, sizeof(uint16_t)));
        if (n > 0) std::memcpy(line.text, setup.codes.data(), n * sizeof(uint16_t));
        line.boxes = static_cast<OcrCharBox*>(std::calloc(n + 1, sizeof(OcrCharBox)));
        if (n > 0) std::memcpy(line.boxes, setup.boxes.data(), n * sizeof(OcrCharBox));
        line.boxCount = static_cast<int32_t>(n);
        line.left = setup.rect.left;
        line.top = setup.rect.top;
        line.right = setup.rect.right;
        line.bottom = setup.rect.bottom;
    }
    // Each block made here counts as one live block. OcrFreeBlocks takes one off per call.
    ++Engine().liveBlocks;
    return block;
}

}  // namespace fake

// The call is logged before the null-image check, so rejected calls still appear in `calls`. The
// look callback runs before the script. With no script, the answer is an empty block.
extern "C" int OcrRecognizeRegion(OcrEngine*, const uint8_t* image, int width, int height, int kind,
                                  OcrRegion region, int detectOrientation, OcrBlock** block,
                                  int* orientation, OcrProgressCallback) {
    *block = nullptr;
    *orientation = 0;
    auto& engine = fake::Engine();
    engine.calls.push_back({region, detectOrientation, kind});
    if (image == nullptr) return OCR_ERR_ARGUMENT;
    if (engine.look) engine.look(image, width, height, region);
    if (engine.script) return engine.script(region, detectOrientation, block, orientation);
    *block = fake::NewBlock(region, {});
    return OCR_OK;
}

// A null pointer frees nothing and leaves liveBlocks unchanged.
extern "C" void OcrFreeBlocks(OcrBlock* blocks, int count) {
    if (blocks == nullptr) return;
    for (int b = 0; b < count; ++b) {
        for (int32_t l = 0; l < blocks[b].lineCount; ++l) {
            std::free(blocks[b].lines[l].text);
            std::free(blocks[b].lines[l].scores);
            std::free(blocks[b].lines[l].boxes);
        }
        std::free(blocks[b].lines);
    }
    std::free(blocks);
    --fake::Engine().liveBlocks;
}

extern "C" void OcrFree(void* buffer) { std::free(buffer); }
