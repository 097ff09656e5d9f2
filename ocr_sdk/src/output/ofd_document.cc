/*
 * Builds an OFD document description from page models: each page gets a size in millimetres, an
 * optional image path and one text item per character of its text blocks. The strings the items
 * point to (font, character text, image path) are heap copies held in `owned_`, so the raw
 * pointers in pages and items stay valid as long as the description. Call AddPage for every page
 * before document(), which fills in the item arrays and counts.
 */
#include "output/ofd_document.h"

#include <cstring>

#include "win32/codepage.h"

namespace {

constexpr char16_t kItemFont[] = u"simsun";
constexpr uint8_t kItemColour[4] = {0, 0, 0, 255};
// Room of an item's text: two wide characters and the terminator.
constexpr size_t kItemTextChars = 3;
constexpr unsigned char kLeadByteFirst = 0x80;
constexpr unsigned char kCarriageReturn = 13;

// Heap copy with a terminator; its address does not change when the owning container grows.
std::unique_ptr<char16_t[]> WideCopy(const std::u16string& text) {
    auto copy = std::make_unique<char16_t[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = u'\0';
    return copy;
}

}  // namespace

OfdDescription::OfdDescription() : font_(WideCopy(kItemFont)) {}

void OfdDescription::AddTextBlock(const Spage& page, const TextBlock& block, Page* out) {
    if (!block.charIndexes || !page.charBoxes) return;
    for (int32_t i = 0; i < block.indexCount; ++i) {
        const int32_t index = block.charIndexes[i];
        if (index < 0 || index >= page.charBoxCount) continue;
        const CharBox box = page.charBoxes[index];
        const unsigned char first = box.code[0], second = box.code[1];
        // The empty code and a carriage return carry no glyph and produce no item.
        if ((first == 0 && second == 0) || (first == kCarriageReturn && second == 0)) continue;
        std::string bytes(1, static_cast<char>(first));
        // A lead byte of 0x80 or above takes its trail byte, forming one GBK character for the
        // conversion below.
        if (first >= kLeadByteFirst) bytes += static_cast<char>(second);
        std::u16string wide = win32::multibyte_to_wide(win32::kCpGbk, bytes);
        // At most two UTF-16 units, leaving room for the terminator within kItemTextChars.
        wide.resize(std::min(wide.size(), kItemTextChars - 1));
        out->texts.push_back(WideCopy(wide));
        OfdTextItem item{};
        item.text = out->texts.back().get();
        item.left = PixelsToMillimetres(box.charLeft);
        item.top = PixelsToMillimetres(box.charTop);
        item.width = PixelsToMillimetres(box.charWidth);
        item.height = PixelsToMillimetres(box.charHeight);
        item.fontName = font_.get();
        std::memcpy(item.color, kItemColour, sizeof item.color);
        out->items.push_back(item);
    }
}

void OfdDescription::AddPage(const Spage& page) {
    Page& out = owned_.emplace_back();
    OfdPage description{};
    description.width = PixelsToMillimetres(page.width);
    description.height = PixelsToMillimetres(page.height);
    if (page.blocks && page.blockCount > 0) {
        // Only the last block can supply the image, and only when it is an image block with a
        // path. strnlen keeps the read within kImagePathBytes.
        const PageBlock& last = page.blocks[page.blockCount - 1];
        const auto* image = static_cast<const ImageBlock*>(last.object);
        if (last.type == kBlockImage && image && image->path) {
            const std::string path(image->path, strnlen(image->path, kImagePathBytes));
            // Converted from the ANSI code page, unlike the GBK character text.
            out.imagePath = WideCopy(win32::multibyte_to_wide(win32::kCpAcp, path));
        }
    }
    ForEachTextBlock(
        page, [&](const TextBlock& block, const TableCell*) { AddTextBlock(page, block, &out); });
    description.imagePath = out.imagePath.get();
    pages_.push_back(description);
}

const OfdDocument* OfdDescription::document() {
    for (size_t p = 0; p < pages_.size(); ++p) {
        // Set here, not in AddPage, because later pushes may move an item array. `pages_` and
        // `owned_` are indexed in step.
        pages_[p].items = owned_[p].items.data();
        pages_[p].itemCount = static_cast<int64_t>(owned_[p].items.size());
    }
    document_.header = header_;
    document_.pages = pages_.data();
    document_.pageCount = static_cast<int64_t>(pages_.size());
    document_.reserved[0] = document_.reserved[1] = 0;
    document_.kind = &kind_;
    return &document_;
}
