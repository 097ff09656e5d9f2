// Chinese characters read into the Latin lines of a page printed in Latin.
#pragma once

#include <cstddef>

#include "glyphcore.h"

// On a page whose characters are under one in ten Chinese (ideographs, kana,
// CJK and full-width punctuation), every line that holds a Latin letter or
// figure loses its Chinese characters, its full-width forms read as their
// ASCII ones (a full-width space as a space): on such a page they are specks,
// broken letters and form marks the Chinese recogniser took for characters,
// and its vertical lines are Latin print turned a quarter (a form's number
// along its edge). Lines of Chinese alone and pages of Chinese print are left
// as they are. Boxes and scores follow their characters.
void ClearChineseFromLatinLines(OcrBlock* const* blocks, size_t count);
