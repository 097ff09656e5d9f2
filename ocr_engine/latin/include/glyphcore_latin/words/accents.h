// Accents over small vowels: the classifier knows no accented letter, so a
// vowel under an accent reads as the bare vowel and the accent is dropped or
// read as a mark of its own ("e'", "e`").
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"

namespace glyphcore {

// The accents a mark's shape tells apart.
enum class AccentKind { kNone, kAcute, kGrave, kCircumflex, kDiaeresis };

// The Latin-1 letter of a small vowel under an accent, 0 where there is none
// (an acute or grave 'i' is not told from its dot).
int AccentedLetter(int vowel, AccentKind kind);

// Every small vowel (a e i o u, and c: an e worn of its bar) read on the packed page (1 = ink, rows
// of (width + 7) / 8 bytes) whose body stands about the line's x height and has, apart above it,
// one mark of an accent's shape (a stroke leaning right for the acute, left for the grave, an open
// roof for the circumflex) or two dots side by side (the diaeresis), reads as the accented letter;
// a glyph the mark itself was read as goes. Dots and specks, the ink of a larger shape over the
// letter, and a mark on a line too small to tell its shape leave the vowel as read, as does a grave
// after an 'f' or 'F' (a broken end of its stroke).
void ReadAccentsOverVowels(LatinRegion* regions, const uint8_t* image, int width, int height);

}  // namespace glyphcore
