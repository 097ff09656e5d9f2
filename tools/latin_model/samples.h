// Latin glyph renderings for the model generator and the accuracy bench: the
// character codes of the databases with their Unicode characters, the drawn
// scan-like degradations, and the packed ink-box bitmaps the classifier reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/look_alike.h"
#include "render.h"

namespace latin_model {

using chinese_model::Degradation;
using chinese_model::FontChoice;
using chinese_model::GlyphImage;
using chinese_model::Renderer;

// Unicode character of a Latin character code (0 when the code has none).
// Codes 0..19 and 26..30 are the Pinyin letters (PinyinTable), 20..24 the
// ligatures ff fl fi ffl ffi, 31 and 32 the symbol database's bullet and black
// square, 33..126 ASCII, 128..255 Windows-1252 (129 the yen sign, 141 the
// numero sign).
uint32_t CodeToUnicode(int code);
// Latin code of a Unicode character in Windows-1252 (incl. 129 and 141), or -1.
int UnicodeToCp1252(uint32_t cp);
// Point sizes and resolutions the renderings cover: em sizes in pixels.
std::vector<int> TrainingPixelSizes();
// Degradation of rendering `variant` of a code in a font; `clean` draws none.
Degradation SampleDegradation(int code, int font, int variant, int pixelSize, bool clean,
                              uint64_t salt);

// Wear of a 1-bit rendering as print and a bilevel scan leave it: ink pixels
// on the edge eaten (thin strokes broken) or paper pixels beside the ink
// filled (ink spread, serifs touching), more towards one side of the glyph
// than the other (uneven weight), and pinholes punched in the ink.
struct PrintDamage {
    int erodePermille = 0;   // chance that an ink pixel beside the paper turns paper
    int spreadPermille = 0;  // chance that a paper pixel beside the ink turns ink
    // Both chances scale by 1 + slope * s across the glyph, s from -1 on one
    // side to 1 on the other (permille; across the width, or the height).
    int slopePermille = 0;
    bool slopeVertical = false;
    int pinholes = 0;  // ink pixels turned paper, anywhere in the ink
    uint64_t seed = 1;
};
// Damage drawn for rendering `variant` of a code in a font, from a stream of
// its own (the rendering's other draws keep their values).
// The edge chances are drawn up to `erodeMost` and `spreadMost` permille.
PrintDamage SamplePrintDamage(int code, int font, int variant, int pixelSize, int erodeMost,
                              int spreadMost);
// Whether rendering `variant` takes print damage at a rate of `permille`.
bool TakesPrintDamage(int code, int font, int variant, int permille);
// Applies the damage; every edge decision reads the undamaged image.
void ApplyPrintDamage(const PrintDamage& d, GlyphImage* img);

struct PackedGlyph {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes, MSB leftmost, 1 ink
};

// The representative of a code's look-alike group (the engine's own): shapes
// that the 64 x 64 normalised map cannot tell apart because they differ only
// in size, aspect or position. The generator never pushes these apart (the
// digit one aside, see the generator); the bench counts them as one answer.
using glyphcore::LookAlikeShape;

// Crops a rendering to its ink box and packs it.
bool PackInkBox(const GlyphImage& img, PackedGlyph* out);

// Face properties the database property bits come from.
struct FaceTraits {
    bool italic = false;
    bool fixedPitch = false;
};
FaceTraits ReadFaceTraits(const FontChoice& font);

}  // namespace latin_model
