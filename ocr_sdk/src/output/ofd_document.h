// The OFD description of a page list as fixdoc takes it: per page its size in
// millimetres, its page image and one text item per recognised character.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fixdoc/fixdoc.h"
#include "page/page_model.h"

// Millimetres of page pixels: the SDK front places OFD pages as 300 dpi scans
// whatever their resolution.
inline constexpr double kOfdPixelsPerInch = 300.0;
inline constexpr double kMillimetresPerInch = 25.4;
inline double PixelsToMillimetres(int32_t pixels) {
    return pixels * kMillimetresPerInch / kOfdPixelsPerInch;
}

// Owns an OfdDocument and everything it points to.
class OfdDescription {
public:
    OfdDescription();
    OfdDescription(const OfdDescription&) = delete;
    OfdDescription& operator=(const OfdDescription&) = delete;

    // Adds a page: its image block's path (the last block entry) converted
    // from the system code page, and an item for every character entry of its
    // text blocks and its table cells' text blocks, in block and cell order;
    // line ends (code 0) and code 13 give none. A character's GB bytes (two
    // when the first is 0x80 or above, else one) become UTF-16 through GBK.
    void AddPage(const Spage& page);
    // The document, valid while this object lives and no page is added.
    const OfdDocument* document();

private:
    struct Page {
        std::unique_ptr<char16_t[]> imagePath;
        std::vector<std::unique_ptr<char16_t[]>> texts;
        std::vector<OfdTextItem> items;
    };
    void AddTextBlock(const Spage& page, const TextBlock& block, Page* out);

    std::vector<OfdPage> pages_;
    std::vector<Page> owned_;
    std::unique_ptr<char16_t[]> font_;
    uint8_t header_[28] = {};
    int32_t kind_ = 2;
    OfdDocument document_{};
};
