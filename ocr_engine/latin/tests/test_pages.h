// Rendered test pages for the Latin line and word finders: TeX Gyre faces,
// which no model was trained on; words cut from them as the line strip hands
// them on, and their first segmentation pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "kvtest/fonts.h"
#include "kvtest/render.h"

namespace latin_test {

// A word as packed rows (1 = ink, most significant bit first).
struct PackedWord {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
};

inline bool InkAt(const PackedWord& w, int x, int y) {
    return (w.bits[y * ((w.width + 7) / 8) + x / 8] & (0x80 >> (x % 8))) != 0;
}

// Wear drawn into a word: the pixel at (x, y) made blank.
inline void Erase(PackedWord& w, int x, int y) {
    w.bits[y * ((w.width + 7) / 8) + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
}

// The ink box `ink` of `img` cropped to whole bytes with a margin of a byte's
// columns and six rows, as the line strip hands a word on.
PackedWord CropWord(const kvtest::Image& img, const kvtest::Box& ink);

// The first segmentation pass over `word`, its glyphs linked into a word
// record as the line driver links them (FreeLatinWords frees it); `records`
// (kMaxWordGlyphs) holds the pass's own readings.
glyphcore::LatinWord* SegmentIntoWord(LatinState* s, const PackedWord& word,
                                      std::vector<glyphcore::LatinGlyph>* records);

}  // namespace latin_test
