// Runs the page stages over arbitrary small images: crop and 1-bit conversion
// of every image kind, tall component removal, line splitting of blocks taken
// from the input, skew estimation and rotation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crop.h"
#include "input_reader.h"
#include "line_split.h"
#include "skew.h"
#include "tall_components.h"

using layout_fuzz::Reader;

// Missing input reads as zero bytes, so short inputs still give the smallest page and fixed
// choices.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    // Sides from 1 to 400.
    const int width = 1 + in.Word() % 400, height = 1 + in.Word() % 400;
    const int kind = in.Byte() % 4, background = in.Byte() % 3;
    // Corners run from -25 to 424, so crops can fall off the page or be inverted.
    const int left = in.Word() % 450 - 25, top = in.Word() % 450 - 25;
    const int right = in.Word() % 450 - 25, bottom = in.Word() % 450 - 25;
    // Kind 0 is packed 1-bit rows, kind 2 three bytes per pixel, and kinds 1 and 3 one byte per
    // pixel.
    const size_t stride = kind == 0 ? (width + 7) / 8 : kind == 2 ? 3 * width : width;
    std::vector<uint8_t> image(stride * height);
    for (uint8_t& b : image) b = static_cast<uint8_t>(in.Byte());

    uint8_t* bits = nullptr;
    uint16_t w = 0, h = 0;
    // A nonzero return means no bits to work on, so the later stages are skipped.
    if (glyphcore::CropToBinary(&bits, nullptr, image.data(), width, height, kind, left, top, right,
                                bottom, background, &w, &h) != 0) {
        return 0;
    }
    glyphcore::StripTallComponents(bits, w, h);

    // One to three blocks whose edges may lie up to 5 pixels outside the page.
    std::vector<glyphcore::BlockNode> blocks(1 + in.Byte() % 3);
    for (glyphcore::BlockNode& b : blocks) {
        b.left = in.Byte() % (w + 10) - 5;
        b.top = in.Byte() % (h + 10) - 5;
        b.right = b.left + in.Word() % (w + 10);
        b.bottom = b.top + in.Word() % (h + 10);
        b.vertical = static_cast<int16_t>(in.Byte() % 2);
        b.singleLine = static_cast<int16_t>(in.Byte() % 5 == 0);
    }
    // The blocks are linked through next into one list for SplitBlocksIntoLines.
    for (size_t i = 0; i + 1 < blocks.size(); ++i) blocks[i].next = &blocks[i + 1];
    glyphcore::LineList* lines = nullptr;
    glyphcore::SplitBlocksIntoLines(blocks.data(), bits, w, h, &lines);
    glyphcore::FreeLineLists(lines);

    int slope = 0;
    glyphcore::EstimateSkew(bits, w, h, &slope);
    const int t = in.Byte() % 401 - 200;
    int W2 = 0, H2 = 0;
    // Slope t runs from -200 to 200; the rotation below uses -t into a buffer of packed rows sized
    // from RotatedSize.
    glyphcore::RotatedSize(w, h, t, &W2, &H2);
    std::vector<uint8_t> turned(static_cast<size_t>((W2 + 7) / 8) * H2);
    glyphcore::RotateBySlope(turned.data(), bits, w, h, W2, H2, 2000, -t);
    // The crop's buffer is released with std::free after all stages have used it.
    std::free(bits);
    return 0;
}
