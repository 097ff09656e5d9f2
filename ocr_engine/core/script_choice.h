// Which recogniser reads a horizontal block when the engine holds both:
// Latin print the Chinese recogniser cannot read well comes out as poorly
// matched ideographs and full-width marks, so a block whose Chinese reading
// holds hardly any confidently read ideograph is read by the Latin
// recogniser instead. A block of many lines is judged first on a few of its
// lines, and a block too short for that on its ink, so that a Latin page is
// not read whole as Chinese only to be read again.
#pragma once

#include <cstdint>

#include "block_records.h"
#include "engine.h"
#include "glyphcore_chinese/records.h"
#include "line_split.h"

namespace glyphcore {

struct ScriptTally {
    int glyphs = 0;       // every glyph but spaces
    int sureChinese = 0;  // Chinese classes read within kSureChineseDistance, not rules
};

// Best distance under which a Chinese class counts as read with confidence.
// Chinese print, even scanned at 200 dpi, reads most characters well under
// it; ideographs made of degraded Latin letters seldom come near it.
inline constexpr int kSureChineseDistance = 50;

ScriptTally TallyBlockScript(const GlyphBlock& block);
// True when the block's text is better read as Latin: a fifth or fewer of
// its glyphs are sure Chinese characters.
bool LooksLatin(const ScriptTally& tally);

// Takes a few lines spread over a horizontal block and tells whether they
// look Latin: plain Latin print from their ink (InkLooksLatin), anything
// else read exactly as the block's Chinese reading (with the mixed pass)
// would read them. A block of too few lines to sample, or whose sample holds
// too few glyphs to judge, is judged on all its lines' ink instead.
// Vertical blocks, engines without the mixed pass and blocks neither test
// calls Latin answer false: such blocks are read whole as Chinese and judged
// on the whole reading.
bool SampleLooksLatin(OcrEngine* engine, const uint8_t* image, int width, int height,
                      const BlockNode& block);

// True when the lines show Latin print plainly, judged from their ink alone:
// each line tall enough to judge is several times as long as high, holds a
// dense x-height band well under its ink height with ascenders above it, and
// hardly any shape reaching both above and below the band as a Chinese
// character among Latin words does. Capitals, figures, Chinese lines and
// anything unclear answer false.
bool InkLooksLatin(const uint8_t* image, int width, int height, const TextLine* lines);

}  // namespace glyphcore
