// 8-connected ink components of a 1-bit image, read a byte at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace glyphcore {

struct InkComponent {
    int16_t left = 0, right = 0, top = 0, bottom = 0;  // inclusive
    int32_t pixelCount = 0;                            // includes gap pixels bridged inside a byte
};

struct ComponentSet {
    const uint8_t* bits = nullptr;
    int32_t width = 0, height = 0, bytesPerRow = 0;
    int32_t count = 0;
    std::vector<InkComponent> items;  // in order of first appearance
};

// Labels the set's image. White gaps of one or two pixels inside a byte are
// bridged; gaps at byte borders are not. Rows of any width (the run buffers
// grow past their 2500 reserved runs). Returns 1,
// or 0 when memory runs out (items empty).
int LabelComponents(ComponentSet& set);

// The same for an image handed out a row at a time: rowOf(y) is asked for the
// rows 0, 1, ... in order and its row need only last until the next request
// (set.bits is not read).
int LabelComponents(ComponentSet& set, const std::function<const uint8_t*(int y)>& rowOf);

}  // namespace glyphcore
