// Light print on dark bands (a heading or a table's header row set in
// reverse), rewritten as dark print on paper before the page is read.
#pragma once

#include <cstdint>

#include "image/deskew.h"
#include "image/image_types.h"
#include "pipeline/recog_context.h"

// The grey (or colour) pixels the 1-bit page was binarised from, of which a
// band's letters are binarised again; pixels null when there are none (a
// 1-bit page), and the letters come from the bits.
struct BandGrey {
    const uint8_t* pixels = nullptr;
    int32_t kind = kKindGrey8;  // or kKindRgb24
    int32_t width = 0, height = 0;
    const PageTurn* turn = nullptr;  // the levelled page's turn; null when upright
};

// A set-aside region whose solid core holds a row of letters in light print
// has its core rewritten as the letters in ink (on the page and on its
// enlarged copy) and joins the text regions in reading order; bars and
// pictures stay set aside.
void ReadReversedBands(RecogContext* c, const BandGrey& grey);
// A band small enough to have stayed inside a text region (a receipt's
// heading over its first lines) is rewritten there the same way.
void ReadBandsInText(RecogContext* c, const BandGrey& grey);
