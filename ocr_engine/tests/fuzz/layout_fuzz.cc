// Runs the whole page layout over small pages drawn from the input: a size,
// then boxes (text-like marks, bars, frames) filled into a blank page, and
// the rest of the input as raw page bytes when the first byte says so.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "input_reader.h"
#include "layout/page_layout.h"

using layout_fuzz::Reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const bool raw = (in.Byte() & 1) != 0;
    const int width = 9 + in.Word() % 700, height = 190 + in.Word() % 520;
    const int bpr = (width + 7) / 8;
    std::vector<uint8_t> page(static_cast<size_t>(bpr) * height, 0);
    if (raw) {
        for (uint8_t& b : page) b = static_cast<uint8_t>(in.Byte());
    } else {
        while (in.More()) {
            in.NextMark(width, height).ForEachPixel(width, height, [&](int c, int r) {
                page[static_cast<size_t>(r) * bpr + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
            });
        }
    }
    glyphcore::FreeLayoutBlocks(glyphcore::FindLayoutBlocks(width, height, page.data(), nullptr));
    return 0;
}
