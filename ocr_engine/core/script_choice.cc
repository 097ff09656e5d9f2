#include "script_choice.h"

namespace glyphcore {

namespace {

// A block is taken for Latin when sure Chinese characters are at most one
// glyph in kLatinShareDivisor; Chinese prose, mixed lines included, stays
// far above that.
constexpr int kLatinShareDivisor = 5;
// A glyph this many times wider than high is a rule or an underline read as
// 一 or a dash-like character, which says nothing of the script.
constexpr int kFlatRatio = 3;

}  // namespace

ScriptTally TallyBlockScript(const GlyphBlock& block) {
    ScriptTally t;
    for (const GlyphNode* p = block.nodes; p != nullptr; p = p->next) {
        const GlyphRecord& g = p->glyph;
        const int id = g.candidates[0];
        if (id == kSpaceGlyphId) continue;
        ++t.glyphs;
        const bool flat = g.width > kFlatRatio * g.height;
        if (id <= kLastChineseClass && g.distances[0] < kSureChineseDistance && !flat)
            ++t.sureChinese;
    }
    return t;
}

bool LooksLatin(const ScriptTally& tally) {
    return tally.glyphs > 0 && tally.sureChinese * kLatinShareDivisor <= tally.glyphs;
}

}  // namespace glyphcore
