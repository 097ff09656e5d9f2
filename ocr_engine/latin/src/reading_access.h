// Short readers of the first reading and the box of a glyph record, shared by
// the path search and its letter rules. Templates, so that the candidate work
// record and its saved result read alike.
#pragma once

#include <algorithm>

#include "glyphcore_latin/path_search.h"
#include "glyphcore_latin/records.h"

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

}  // namespace glyphcore::reading
