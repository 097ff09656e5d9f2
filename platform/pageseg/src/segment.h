// Page segmentation: a 1-bit page (1 = ink) divided into typed rectangles in
// reading order. The C interface in pageseg_api.cc turns the result into the
// linked region list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pageseg {

struct Rect {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool empty() const { return right < left || bottom < top; }
};

struct Region {
    Rect box;
    int type = 0;  // SEG_* of pageseg.h
};

// The page's regions in reading order; empty for a blank page. Throws
// std::bad_alloc when memory runs out. `resolution` is a fallback scale only.
std::vector<Region> SegmentBits(const uint8_t* bits, int width, int height, int resolution);

}  // namespace pageseg
