// Real glyphs with known labels: the reader's glyphs on scanned lines whose
// text is known, aligned with that text, and the file that keeps them for the
// model generator.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "samples.h"

namespace latin_model {

// The Latin codes of a truth text (UTF-8): white space dropped, curly quotes
// straight, TeX's `` and '' one double quote, en and em dashes '-', the fi/fl
// ligatures spelt out; a character without a Latin code is -1.
std::vector<int> TruthCodes(const std::string& utf8);

// Pairs (read index, truth code) of the glyphs whose label the alignment
// vouches for. Both sequences are without spaces. An edit-distance alignment
// (fewest edits, matches and substitutions preferred on ties) is cut at its
// matches; a match is kept, and the substitutions between two matches (or an
// end) only when that stretch holds as many read glyphs as truth characters,
// so each read glyph's box stands for one true character. Truth codes of -1
// are never kept.
std::vector<std::pair<int, int>> AlignedLabels(const std::vector<int>& read,
                                               const std::vector<int>& truth);

// Edit distance of two code sequences.
int EditDistance(const std::vector<int>& a, const std::vector<int>& b);

struct RealGlyph {
    int code = 0;    // the true character's Latin code
    int source = 0;  // the set it came from (the harvester's numbering)
    PackedGlyph glyph;
};

// The sample file: "KVLREAL1", a uint32 count, then per glyph uint16 code,
// uint8 source, uint16 width and height, and the packed rows
// (little-endian). Glyphs keep the order they are written in.
bool WriteRealGlyphs(const std::string& path, const std::vector<RealGlyph>& glyphs);
// Empty error on success; the file's glyphs are appended to *out.
std::string ReadRealGlyphs(const std::string& path, std::vector<RealGlyph>* out);

}  // namespace latin_model
