// Boxes of the engine's records: any struct with inclusive left, top, right
// and bottom members of one type.
#pragma once

#include <algorithm>

namespace glyphcore {

// Sets box to other's box.
template <class Box, class Other>
void CopyBox(Box* box, const Other& other) {
    box->left = other.left;
    box->top = other.top;
    box->right = other.right;
    box->bottom = other.bottom;
}

// Widens box to cover other.
template <class Box, class Other>
void GrowBoxOver(Box* box, const Other& other) {
    box->left = std::min(box->left, other.left);
    box->top = std::min(box->top, other.top);
    box->right = std::max(box->right, other.right);
    box->bottom = std::max(box->bottom, other.bottom);
}

// The first of a run of boxes is taken whole; the later ones widen it.
template <class Box, class Other>
void TakeOrGrowBox(Box* box, const Other& other, bool first) {
    if (first) {
        CopyBox(box, other);
    } else {
        GrowBoxOver(box, other);
    }
}

}  // namespace glyphcore
