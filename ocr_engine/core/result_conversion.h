// Post-processing of the Chinese recogniser's glyph lists before they become
// OcrLine records: traditional folding, reading order of vertical blocks,
// class corrections with the neighbours, space glyphs and output codes.
#pragma once

#include <cstdint>

#include "engine.h"
#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/records.h"

namespace glyphcore {

// In blocks that hold only a few traditional forms, the first candidate of
// each becomes its simplified class.
GlyphBlock* FoldTraditionalIds(GlyphBlock* blocks, const ChineseModel& model);
// Puts the columns of one vertical block in reading order (right to left),
// renumbering their line indices.
void ReverseLineOrder(GlyphNode** nodes);
// Character-level corrections with the neighbours (punctuation read as a
// letter, digits and letters in numbers, brackets, dashes, quotation pairs).
GlyphBlock* CorrectGlyphClasses(GlyphBlock* blocks, const ChineseModel& model);
// Space glyphs (id 0x8020) for indentation and wide gaps; renumbers lines.
GlyphBlock* InsertSpaceGlyphs(GlyphBlock* blocks, const ChineseModel& model);
// Candidate class ids become output codes of the engine's Chinese kind.
void IdsToCodes(GlyphBlock* blocks, const OcrEngine* engine);

// The character of a class id: the class-to-Unicode entry for 0..9827, the
// ASCII character for 0x8000 + c, else 0.
uint32_t ClassChar(const ChineseModel& model, uint32_t id);
// The output code for kind 1 (GB) or 2 (BIG5) of an accented small letter the
// Latin recogniser reads (a Latin-1 code), 0 for any other code.
uint16_t AccentedLetterCode(int kind, int code);
// The output code of one class id for kind 1 (GB) or 2 (BIG5).
uint16_t IdToCode(const ChineseModel& model, int kind, uint16_t id);

}  // namespace glyphcore
