/*
 * Turns a page's recognised characters into lines for the PDF text layer, and finds the page's
 * image file. PageLines visits each text block through ForEachTextBlock. AddTextBlock maps that
 * block's character indexes to character boxes and starts a new line at each line-end entry. The
 * page is only read.
 */
#include "page_text.h"

#include <cstring>

namespace outwriter {
namespace {

constexpr unsigned char kFirstDoubleByte = 0x80;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

void AddTextBlock(const Spage& page, const TextBlock& block, std::vector<PlacedLine>* lines) {
    if (!block.charIndexes) return;
    // Taking the smaller count keeps reads within both the index array and the block's stated
    // character count.
    const int32_t count = block.indexCount < block.charCount ? block.indexCount : block.charCount;
    PlacedLine line{block.vertical != 0, {}};
    // Only non-empty lines are kept, so consecutive line ends add nothing; the reset rebuilds the
    // moved-from line.
    auto close = [&] {
        if (!line.chars.empty()) lines->push_back(std::move(line));
        line = PlacedLine{block.vertical != 0, {}};
    };
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = block.charIndexes[i];
        // A bad index is skipped without ending the line.
        if (index < 0 || index >= page.charBoxCount || !page.charBoxes) continue;
        const CharBox box = page.charBoxes[index];
        const unsigned char first = box.code[0], second = box.code[1];
        // A code of two zero bytes marks a line end.
        if (first == 0 && second == 0) {
            close();
            continue;
        }
        std::string bytes;
        // A lead byte from 0x80 up takes both bytes as a GB pair. Bytes below 0x20, and 0x7F, are
        // dropped without ending the line.
        if (first >= kFirstDoubleByte)
            bytes = {static_cast<char>(first), static_cast<char>(second)};
        else if (first >= kFirstPrintable && first != kDelete)
            bytes = {static_cast<char>(first)};
        else
            continue;
        line.chars.push_back(
            {std::move(bytes), box.charLeft, box.charTop, box.charWidth, box.charHeight});
    }
    // Flushes the block's last line, which has no trailing line end.
    close();
}

}  // namespace

std::vector<PlacedLine> PageLines(const Spage& page) {
    std::vector<PlacedLine> lines;
    ForEachTextBlock(
        page, [&](const TextBlock& block, const TableCell*) { AddTextBlock(page, block, &lines); });
    return lines;
}

std::string PageImagePath(const Spage& page) {
    std::string path;
    // Every block is checked, so a later image block that names a file replaces an earlier one.
    for (int32_t b = 0; b < page.blockCount && page.blocks; ++b) {
        const PageBlock& entry = page.blocks[b];
        if (entry.type != kBlockImage || !entry.object) continue;
        const char* candidate = static_cast<const ImageBlock*>(entry.object)->path;
        // strnlen stops at the fixed array's size even when the path has no terminator.
        if (candidate && *candidate) path.assign(candidate, strnlen(candidate, kImagePathBytes));
    }
    return path;
}

}  // namespace outwriter
