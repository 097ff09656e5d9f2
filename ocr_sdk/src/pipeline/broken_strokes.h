// Print worn thin breaks at the scan's threshold: hairlines go, and a
// letter's strokes come apart. Closing the ink (spreading it, then
// shrinking it back) joins pieces that lie a pixel or two apart.
#pragma once

#include <cstdint>
#include <vector>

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
