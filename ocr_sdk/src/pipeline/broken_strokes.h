// Print worn thin breaks at the scan's threshold: hairlines go, and a
// letter's strokes come apart. Closing the ink (spreading it, then
// shrinking it back) joins pieces that lie a pixel or two apart.
#pragma once

#include <cstdint>
#include <vector>

#include "glyphcore.h"
#include "image/text_scale.h"

// The 1-bit page (rows of (width+7)/8 bytes, MSB leftmost, 1 = ink) closed
// by a rectangle reaching `rx` pixels left and right and `ry` up and down
// (gaps of up to 2 rx columns and 2 ry rows fill); beyond the page is paper,
// and every ink pixel of the page stays ink. Malloc'd; null when memory runs
// out.
uint8_t* CloseInk(const uint8_t* bits, int32_t width, int32_t height, int32_t rx, int32_t ry);

// Whether the page's ink `closed` (CloseInk's, by a reach across) mends its
// letters rather than running them together: of the glyphs at the commonest
// height of the page (`boxes`, its InkComponentBoxes) closing joins a tenth
// or more, while it makes next to no blobs over twice that height wide.
// Thin print broken at its hairlines comes apart in pieces of a letter's
// height (a bowl's two sides); letters set close, or small print, run
// together into words. False when the page holds too few glyphs to say.
bool ClosingMendsLetters(const std::vector<InkBox>& boxes, const uint8_t* closed, int32_t width,
                         int32_t height);

// Whether the 1-bit page's print, read as small, is worn print of a readable
// size: closed a pixel each way (CloseInk by 1 and 1) its median glyph height
// needs no enlarging (PageTextScale 1), while closing keeps its
// character-sized components nearly all apart. Worn print falls into pieces
// that pull its median below its letters' height, and enlarged it reads
// worse; small print set close runs together into words when closed, its
// median its letters' own. `boxes` are the page's InkComponentBoxes; false
// when memory runs out.
bool ReadableOnceClosed(const std::vector<InkBox>& boxes, const uint8_t* bits, int32_t width,
                        int32_t height);

// How much of a reading looks like words, in thousandths of its characters:
// those of its words (runs between spaces, less the marks before and after)
// that are all letters with a word's case (all small, all capitals, or a
// capital then small letters; an apostrophe or hyphen between letters), or
// a number. A letter read as a mark or digit, a mark read as a letter's
// piece, or a capital inside small letters puts its whole word out. 0 for a
// block without characters.
int32_t WordShapeShare(const OcrBlock* block);

// Whether a region's reading from its closed ink (word-shape share
// `closedShape`, mean character score `closedMean`) is to replace its first
// reading. Scores rise and fall with how many letters closing joins as much
// as with how well they read: the reading with the larger WordShapeShare by
// over a margin of a few words in a hundred is kept; within the margin the
// closed reading only when clearly surer (closing also joins letters set
// close, and a reading barely surer is as often worse).
bool ClosedReadingBetter(int32_t firstShape, int64_t firstMean, int32_t closedShape,
                         int64_t closedMean);
