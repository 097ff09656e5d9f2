// Which recogniser's reading a horizontal block keeps when the engine holds
// both: Latin print the Chinese recogniser cannot read well comes out as
// poorly matched ideographs and full-width marks, so a block whose Chinese
// reading holds hardly any confidently read ideograph is read again by the
// Latin recogniser.
#pragma once

#include "glyphcore_chinese/records.h"

namespace glyphcore {

struct ScriptTally {
    int glyphs = 0;       // every glyph but spaces
    int sureChinese = 0;  // Chinese classes read within kSureChineseDistance, not flat
};

// Best distance under which a Chinese class counts as read with confidence.
// Chinese print, even scanned at 200 dpi, reads most characters well under
// it; ideographs made of degraded Latin letters seldom come near it.
inline constexpr int kSureChineseDistance = 50;

ScriptTally TallyBlockScript(const GlyphBlock& block);
// True when the block's text is better read as Latin: a fifth or fewer of
// its glyphs are sure Chinese characters.
bool LooksLatin(const ScriptTally& tally);

}  // namespace glyphcore
