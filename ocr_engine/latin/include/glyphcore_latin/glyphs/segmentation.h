// glyphs/: glyph candidates and classification. A word image cut into glyphs
// and each glyph read.
//   segmentation     components of a word become classified glyphs, marks
//                    attached, unreadable stretches kept
//   resegment        the second pass over those stretches
//   candidates       candidate bitmaps, merging, packing, adaptation
//   classify         raw features, projection, nearest prototypes
//   glyph_rules      the classifier's answers checked by size, position and shape
//   shape_tests,     bitmap tests that settle look-alikes
//   bitmap_tests
//   broken_pieces,   pieces of worn or thin letters joined again
//   hairline_pieces
//
// Latin word segmentation: the connected components of a word image become
// glyphs, with dots and accents attached, touching letters split at profile
// cuts, and unreadable stretches kept as unresolved glyphs with their image.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/lines/components.h"

namespace glyphcore {

inline constexpr int kMaxWordRows = 250;         // bottom - top beyond this: no glyphs
inline constexpr int kMaxMainComponents = 100;   // accepted from the component analysis
inline constexpr int kMaxSplitComponents = 500;  // kind and noSplit entries per word

// Word extent: left, top, right, bottom (top -1 without ink).
struct WordExtent {
    int16_t left, top, right, bottom;
};

// The image of an unresolved stretch kept for the second pass: this header,
// the stretch's packed rows, then one no-split flag per main component. It
// carries its own size, so that it is never read as a larger stretch's.
struct StretchImageHeader {
    int32_t width, height, components;
};
// A zeroed stretch image with its header filled in; null when out of memory.
uint8_t* NewStretchImage(int width, int height, int components);
inline uint8_t* StretchBits(uint8_t* image) { return image + sizeof(StretchImageHeader); }
inline const uint8_t* StretchBits(const uint8_t* image) {
    return image + sizeof(StretchImageHeader);
}
inline uint8_t* StretchNoSplitFlags(uint8_t* image) {
    const auto* h = reinterpret_cast<const StretchImageHeader*>(image);
    return StretchBits(image) + static_cast<size_t>((h->width + 7) / 8) * h->height;
}
inline const uint8_t* StretchNoSplitFlags(const uint8_t* image) {
    return StretchNoSplitFlags(const_cast<uint8_t*>(image));
}

// Writes the word's glyph records (at most 128, chained) into records and
// returns their number; 0 without ink, too tall, too many components or memory.
int SegmentLatinWord(LatinGlyph* records, LatinState* s, const uint8_t* bits, int width, int height,
                     WordExtent* extent);
// Cuts candidate (one main component) at its profile cuts; the kept pieces go
// to pieces. Returns their number, 0 without cuts or memory.
int SplitCandidateAtProfileCuts(GlyphCandidate* candidate, PtrVector* pieces,
                                const WordComponent* component, LatinState* s);
// Replaces component `index` of the set by the pieces and the stretches
// between them; returns the number of components inserted.
int RebuildWordComponents(PtrVector* groups, ComponentSet* set, uint8_t* kind, int index,
                          const GlyphCandidate* candidate, PtrVector* pieces);

}  // namespace glyphcore
