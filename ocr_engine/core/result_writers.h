// The two result writers that turn a recogniser's output into OcrLine
// records of BlockTask arrays, and the fixed-text substitution.
#pragma once

#include <cstdint>

#include "block_records.h"
#include "engine.h"
#include "latin_records.h"

namespace glyphcore {

// Most characters a line of the writers takes; further glyphs are dropped.
inline constexpr int kMaxLineChars = 400;
// Room of a line's code buffers.
inline constexpr int kLineBufferChars = 500;

// Both take a 1-bit image (1 = ink) and count tasks whose rectangles are in
// its coordinates, fill the tasks' lines and return 0 or a result code:
// -1005 null image or tasks or count 0, -1004 no memory; the Latin writer also
// -1001 for a side below 6 and -1007 when the engine has no Latin state.
int WriteChineseResults(const uint8_t* image, int width, int height, OcrEngine* engine,
                        BlockTask* tasks, int count, int noLatin);
int WriteLatinResults(BlockTask* tasks, OcrEngine* engine, const uint8_t* image, int width,
                      int height, int count);
// Builds one OcrLine from a Latin line: spaces before words, glyph codes and
// boxes, at most kLineBufferChars codes. Returns false when memory runs out
// (nothing left allocated in *out).
bool BuildLatinLine(const LatinLine& line, OcrLine* out);
// Frees a task's lines (texts, scores, boxes and the array); keeps lineCount.
void FreeTaskLines(BlockTask* task);
// One block of one line of six boxes reading "DNDNDN" becomes "TZ4063".
void SubstituteFixedText(int count, BlockTask* tasks);

}  // namespace glyphcore
