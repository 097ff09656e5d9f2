// The exported functions: argument checks, the segmenter, and the region list
// built node by node with every rectangle clamped to the page.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "pageseg.h"
#include "segment.h"

namespace {

constexpr int kMaxSide = 32767;  // pixels; sizes travel as 16-bit values upstream
constexpr int kBadArgument = -1;
constexpr int kNoMemory = -2;

// Writes only through a non-null pointer, so callers may pass null for count.
void SetCount(int* count, int value) {
    if (count != nullptr) *count = value;
}

}  // namespace

extern "C" PAGESEG_API SegRegion* SegmentPage(const uint8_t* bits, int width, int height,
                                              int resolution, int /*reserved*/,
                                              const char* /*directory*/, int* count) {
    SetCount(count, 0);
    // Null bits or a side outside 1..32767 gives count -1 and no list.
    if (bits == nullptr || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        SetCount(count, kBadArgument);
        return nullptr;
    }
    try {
        const std::vector<pageseg::Region> regions =
            pageseg::SegmentBits(bits, width, height, resolution);
        SegRegion* head = nullptr;
        // tail points at the link the next node fills, so nodes append in the segmenter's order
        // without a walk.
        SegRegion** tail = &head;
        int n = 0;
        for (const pageseg::Region& r : regions) {
            // Clamping keeps order, so only a box already inverted is dropped; one off the page,
            // say left -5 and right -2, becomes the column at x 0.
            const int left = std::clamp(r.box.left, 0, width - 1);
            const int right = std::clamp(r.box.right, 0, width - 1);
            const int top = std::clamp(r.box.top, 0, height - 1);
            const int bottom = std::clamp(r.box.bottom, 0, height - 1);
            if (right < left || bottom < top) continue;
            auto* node = static_cast<SegRegion*>(std::calloc(1, sizeof(SegRegion)));
            if (node == nullptr) {
                // Nodes built so far are released before reporting -2.
                FreeSegRegions(head);
                SetCount(count, kNoMemory);
                return nullptr;
            }
            *node = SegRegion{left, top, right, bottom, r.type, nullptr};
            *tail = node;
            tail = &node->next;
            ++n;
        }
        SetCount(count, n);
        return head;
    } catch (...) {
        // Any exception, from the segmenter or an allocation, is reported as -2 too.
        SetCount(count, kNoMemory);
        return nullptr;
    }
}

extern "C" PAGESEG_API void FreeSegRegions(SegRegion* head) {
    while (head != nullptr) {
        // next is read before the node is freed; a null head does nothing.
        SegRegion* next = head->next;
        std::free(head);
        head = next;
    }
}
