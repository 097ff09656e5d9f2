// Fuzzes every export on one input: two header bytes give the image size
// (21..276 by 10..265, so both the ruling analysis and the fallback run),
// the rest fills the pixels (repeated to cover the image) and the lines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tabulo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int32_t width = 21 + data[0];
    const int32_t height = 10 + data[1];
    data += 2;
    size -= 2;
    const size_t bytes = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>(height);
    std::vector<uint8_t> image(bytes);
    for (size_t i = 0; i < bytes; ++i) image[i] = data[i % size];

    int32_t run = 0, rise = 0;
    FormDetectSkew(image.data(), width, height, 300, &run, &rise);

    FormTable* table = nullptr;
    if (FormAnalyze(image.data(), width, height, 300, &table)) {
        FormCell* cells = nullptr;
        FormListCells(table, &cells);
        FormFreeCells(&cells);
    }
    FormFreeTable(&table);

    // The same bytes as lines: first half horizontal, second half vertical.
    const size_t count = size / sizeof(FormLine);
    std::vector<FormLine> lines(count);
    if (count) std::memcpy(lines.data(), data, count * sizeof(FormLine));
    const int32_t horizontal = static_cast<int32_t>(count / 2);
    const int32_t vertical = static_cast<int32_t>(count) - horizontal;
    if (FormBuildFromLines(width * 8, height * 8, lines.data(), horizontal,
                           lines.data() + horizontal, vertical, &table) &&
        table) {
        FormCell* cells = nullptr;
        FormListCells(table, &cells);
        FormFreeCells(&cells);
        FormFreeTable(&table);
    }
    return 0;
}
