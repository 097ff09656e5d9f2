// Small capitals on a page that holds no running text.
#pragma once

#include <cstddef>

#include "glyphcore.h"

// Reads every small letter (a-z) of the blocks as its capital when the page
// is set in capitals and small capitals alone: every line's small letters
// stand at one height (no ascender, descender or dot among them), at least
// one capital stands clearly taller than a line's small letters, at least one
// small letter is one that running text sets past the x band (b d f g h i j k
// l p q t y), and the page holds at least four small letters. Anything else is left as it is. Null
// blocks and lines without text are skipped; boxes and scores are kept.
void RaiseSmallCapitalPage(OcrBlock* const* blocks, size_t count);
