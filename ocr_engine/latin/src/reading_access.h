// Short readers of the first reading and the box of a glyph record, shared by
// the path search and its letter rules. Templates, so that the candidate work
// record and its saved result read alike.
#pragma once

#include <algorithm>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/touching/path_search.h"

namespace glyphcore::reading {

template <class G>
int Code(const G* g) {
    return g->codes[0];
}
template <class G>
bool Reads(const G* g, int code) {
    return g->count > 0 && g->codes[0] == code;
}
template <class G>
int Top(const G* g) {
    return g->firstInkRow;
}
template <class G>
int Bot(const G* g) {
    return g->lastInkRow;
}
template <class G>
int InkH(const G* g) {
    return g->lastInkRow - g->firstInkRow + 1;
}
template <class G>
int Wd(const G* g) {
    return g->right - g->left + 1;
}
template <class G>
bool Bar(const G* g) {
    return (g->resultFlags[0] & kGlyphBar) != 0;
}
template <class G>
int D0(const G* g) {
    return g->distances[0];
}
template <class G>
bool HasResult(const G* g, int code) {
    for (int i = 0; i < std::min<int>(g->count, kGlyphReadings); ++i)
        if (g->codes[i] == code) return true;
    return false;
}

// A blot down on the word's ink bottom, in its lower third, no wider than
// three fifths of the word's height nor two and a half times its own, is a
// point the print spread (a lone number gives no x line to judge it by): a
// dash stands higher, an underscore is longer for its thickness. `top` and
// `bottom` are the word's ink rows.
inline bool SpreadPoint(int first, int last, int width, int top, int bottom) {
    const int wh = bottom - top + 1, h = last - first + 1;
    return bottom - last <= std::max(1, wh / 10) && 3 * (first - top) >= 2 * wh &&
           2 * width <= 5 * h && 5 * width <= 3 * wh;
}
template <class G>
bool SpreadPoint(const G* g, int top, int bottom) {
    return SpreadPoint(g->firstInkRow, g->lastInkRow, Wd(g), top, bottom);
}

}  // namespace glyphcore::reading
