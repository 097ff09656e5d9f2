// Drop capitals: the letter some lines deep that opens a paragraph. The
// recogniser strips ink that tall from a region as a rule or a picture, so
// the paragraph's first word came back without its first letter ("hen" for
// "When"). The capital is found beside the lines it opens, shrunk to the
// size of the text round it, read alone and put back in front of its word.
#pragma once

#include <cstdint>

#include "glyphcore.h"
#include "pipeline/recog_context.h"

// A drop capital's box on the page and the line of its block it opens.
struct DropCapital {
    int32_t left, top, right, bottom;
    int32_t line;
};

// Finds the drop capital that opens `block` (read from a 1-bit page of
// width x height whose median glyph is `glyph` pixels high; line rectangles
// in page pixels): one ink component standing alone left of the block's
// first line, its top level with that line's (within a glyph), from
// kMinCapGlyphs to kMaxCapGlyphs glyphs high and no wider than
// kMaxCapAspect times that, with its right side at most kMaxCapGapGlyphs
// glyphs from the lines it opens, two of them at least, which start right of
// it and within its height; the first of them must not begin with ink read
// over the capital already. False, and *cap untouched, when there is none.
bool FindDropCapital(const uint8_t* bits, int32_t width, int32_t height, int32_t glyph,
                     const OcrBlock& block, DropCapital* cap);

// The capital's ink, shrunk so that it stands `capHeight` pixels high (each
// pixel ink when at least half of what it covers is), on a blank page with a
// margin of `capHeight` all round; *outWidth and *outHeight receive its size.
// Null when out of memory or for an empty box. The caller frees the page
// with std::free.
uint8_t* ShrunkCapital(const uint8_t* bits, int32_t width, int32_t height, const DropCapital& cap,
                       int32_t capHeight, int32_t* outWidth, int32_t* outHeight);

// Puts `code` (score `score`, box the capital's) in front of the text of the
// capital's line and widens the line's rectangle over it. False, and the
// block untouched, when memory runs out or the line has no text.
bool PrependCapital(OcrBlock* block, const DropCapital& cap, uint16_t code, uint16_t score);

// Reads the drop capital of every horizontal text region read on the page
// of `c` (its levelled 1-bit page) and puts it back in front of its word,
// when it reads as one capital letter A to Z (or a small letter shaped as
// its capital, o, s, w ...) scored under kMaxCapScore. Reading a capital
// alone ends the page's run of region reads for the recogniser, so it comes
// after every region of the page.
void ReadDropCapitals(RecogContext* c);
