// The pageseg double: hands out the scripted regions as a list allocated node
// by node, as pageseg does.
#include <cstdlib>

#include "doubles/fakes.h"

extern "C" SegRegion* SegmentPage(const uint8_t*, int, int, int dpi, int, const char*, int* count) {
    auto& seg = fake::Seg();
    ++seg.calls;
    seg.dpi = dpi;
    if (count != nullptr) *count = static_cast<int>(seg.regions.size());
    SegRegion* head = nullptr;
    SegRegion** link = &head;
    for (const SegRegion& r : seg.regions) {
        auto* node = static_cast<SegRegion*>(std::calloc(1, sizeof(SegRegion)));
        *node = r;
        node->next = nullptr;
        *link = node;
        link = &node->next;
        ++seg.liveRegions;
    }
    return head;
}

extern "C" void FreeSegRegions(SegRegion* head) {
    while (head != nullptr) {
        SegRegion* next = head->next;
        std::free(head);
        --fake::Seg().liveRegions;
        head = next;
    }
}
