// A page segmentation that gives the whole page as one horizontal text
// region: preloaded into the SDK (LD_PRELOAD) it reads a page without
// regions, the baseline of real_pages.py.
#include <cstdlib>

#include "pageseg.h"

extern "C" {

PAGESEG_API SegRegion* SegmentPage(const uint8_t* bits, int width, int height, int /*resolution*/,
                                   int /*reserved*/, const char* /*directory*/, int* count) {
    if (count != nullptr) *count = 0;
    if (bits == nullptr || width < 1 || height < 1) {
        if (count != nullptr) *count = -1;
        return nullptr;
    }
    auto* r = static_cast<SegRegion*>(std::calloc(1, sizeof(SegRegion)));
    if (r == nullptr) {
        if (count != nullptr) *count = -2;
        return nullptr;
    }
    *r = SegRegion{0, 0, width - 1, height - 1, SEG_HORIZONTAL, nullptr};
    if (count != nullptr) *count = 1;
    return r;
}

PAGESEG_API void FreeSegRegions(SegRegion* head) {
    while (head != nullptr) {
        SegRegion* next = head->next;
        std::free(head);
        head = next;
    }
}
}
