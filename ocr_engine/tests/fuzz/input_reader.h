// Reads a fuzz input front to back: bytes, then zeros once it runs out; the
// marks the page fuzzers draw from it; and the cancel callback and output
// check they share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace layout_fuzz {

// A rectangle drawn onto a page; it may run past the page's right and
// bottom edges.
struct Mark {
    int x, y, w, h;

    // Calls `pixel(column, row)` for each of its pixels on a width x height page.
    template <typename Pixel>
    void ForEachPixel(int width, int height, Pixel pixel) const {
        for (int r = y; r < std::min(y + h, height); ++r)
            for (int c = x; c < std::min(x + w, width); ++c) pixel(c, r);
    }
};

struct Reader {
    static constexpr int kMarkStep = 3;  // a size byte counts steps of this many pixels

    const uint8_t* data;
    size_t size, pos = 0;
    bool More() const { return pos < size; }
    int Byte() { return pos < size ? data[pos++] : 0; }
    int Word() {  // big-endian
        const int high = Byte();
        return high << 8 | Byte();
    }
    // A mark on a width x height page: its corner on the page, then its
    // width and height.
    Mark NextMark(int width, int height) {
        Mark m{};
        m.x = Word() % width;
        m.y = Word() % height;
        m.w = 1 + Byte() * kMarkStep;
        m.h = 1 + Byte() * kMarkStep;
        return m;
    }
};

// The engine's cancel callback: once armed, it answers 1 when the input's
// count of polls has run out.
struct CancelAfterPolls {
    static inline int pollsLeft = 0;
    static inline bool armed = false;

    static void Arm(int polls, bool on) {
        pollsLeft = polls;
        armed = on;
    }
    static int Callback() {
        if (!armed) return 0;
        return --pollsLeft <= 0 ? 1 : 0;
    }
};

// A failed check on what the engine hands back is a finding.
inline void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace layout_fuzz
