// Form rules taken out of the page the recogniser reads.
#pragma once

#include <cstdint>

// Clears from a 1-bit page (rows of (width+7)/8 bytes, MSB leftmost, 1 = ink)
// the thin straight rules of a form, which the recogniser reads as '-', '_',
// 'i' or 'l', or as part of the letters standing on them: every horizontal or
// vertical run of ink at least kFormRuleGlyphs glyph heights long, across a
// thickness of at most glyph / kFormRuleThinDivisor (a blurred edge of up to
// glyph / kFormRuleEdgeDivisor more on either side goes with it). Where a
// stroke goes on at both sides of the rule (a letter crossing it, another
// rule) its pixels stay. `glyph` is the page's median glyph height; nothing
// is done for 0.
void EraseFormRules(uint8_t* bits, int32_t width, int32_t height, int32_t glyph);

inline constexpr int32_t kFormRuleGlyphs = 3;
inline constexpr int32_t kFormRuleThinDivisor = 3;
inline constexpr int32_t kFormRuleEdgeDivisor = 8;
