// Found regions measured against a synthetic page's truth, for the
// segmenter's tests and its accuracy bench: how much of a line's box a region
// covers, and which text region holds a line.
#pragma once

#include <algorithm>
#include <vector>

#include "kvtest/render.h"
#include "pageseg.h"

namespace pageseg_testing {

// One region the segmenter found.
struct Reg {
    kvtest::Box box;
    int type;
};

inline long Area(const kvtest::Box& b) { return b.empty() ? 0 : long(b.width()) * b.height(); }

inline kvtest::Box Intersect(const kvtest::Box& a, const kvtest::Box& b) {
    return kvtest::Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
}

// The share of the line's box inside the region (0 for an empty line).
inline double Share(const kvtest::Box& line, const kvtest::Box& region) {
    const long a = Area(line);
    return a == 0 ? 0.0 : double(Area(Intersect(line, region))) / double(a);
}

inline bool IsText(int type) {
    return type == SEG_TEXT || type == SEG_HORIZONTAL || type == SEG_VERTICAL;
}

// Index of the text region holding most of the line, at least `need` of it,
// or -1. On a tie the earlier region holds the line: on a skewed page the
// bounds of neighbouring blocks overlap.
inline int HoldingRegion(const std::vector<Reg>& regs, const kvtest::Box& line, double need) {
    int best = -1;
    double share = need;
    for (size_t i = 0; i < regs.size(); ++i) {
        if (!IsText(regs[i].type)) continue;
        const double s = Share(line, regs[i].box);
        if (s > share || (best < 0 && s >= share)) share = s, best = int(i);
    }
    return best;
}

}  // namespace pageseg_testing
