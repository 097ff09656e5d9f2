// pageseg, the page segmentation library, as the pipeline calls it.
#pragma once

#include <cstdint>

extern "C" {

// One region of a segmented page.
struct SegRegion {
    int32_t left, top, right, bottom;  // inclusive page pixels
    int32_t type;                      // kSegHorizontal*, kSegSetAside, kSegVertical, kSegTable
    SegRegion* next;                   // null ends the list
};

// Segments a 1-bit page (rows of (width+7)/8 bytes, 1 = ink) into a list of
// regions in reading order; null when nothing was found. The list belongs to
// the caller until PagesegFreeRegions. `status` receives a code of pageseg's.
SegRegion* PagesegSegment(const uint8_t* bits, int32_t width, int32_t height, int32_t dpi,
                          int32_t flags, const char* directory, int32_t* status);
// Frees a region list; null is accepted.
void PagesegFreeRegions(SegRegion* head);
}

// SegRegion::type.
inline constexpr int32_t kSegHorizontal = 0;
inline constexpr int32_t kSegSetAside = 1;
inline constexpr int32_t kSegHorizontalAlt = 2;
inline constexpr int32_t kSegVertical = 3;
inline constexpr int32_t kSegTable = 4;
