// Page segmentation driver.
#include "segment.h"

#include "pageseg.h"

namespace pageseg {

std::vector<Region> SegmentBits(const uint8_t* bits, int width, int height, int /*resolution*/) {
    std::vector<Region> out;
    const int stride = (width + 7) / 8;
    Rect ink{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            if ((row[x >> 3] & (0x80 >> (x & 7))) == 0) continue;
            if (x < ink.left) ink.left = x;
            if (x > ink.right) ink.right = x;
            if (y < ink.top) ink.top = y;
            ink.bottom = y;
        }
    }
    if (!ink.empty()) out.push_back(Region{ink, SEG_HORIZONTAL});
    return out;
}

}  // namespace pageseg
