// Worn letters that turn the commonest words into rare ones: an 'f' whose
// hook broke away reads 't' ("for" as "tor", "off" as "oft"), and the rare
// word is in the lexicon too, so no lexicon check finds the fault.
#pragma once

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/words/lexicon.h"
#include "glyphcore_latin/words/word_rules.h"

namespace glyphcore {

// Whether `text` (lower-case letters) is one of the commonest English words.
bool IsCommonWord(const char* text);
// A word of letters that the lexicon knows but that is none of the commonest
// words, in a worn region: when one or two of its letters read as what a
// worn letter reads (BrokenLetterOf: 't' or 'l' for 'f', 'c' for 'e', 'h' for
// 'b', 'v' for 'y') make exactly one common word, and each such glyph lies within five
// times its nearest prototype's distance of that letter's, the letters are
// mended. Returns 1 when the word changed.
int TakeCommonWornWord(LatinWord* word, const LatinLexicon* lexicon, const LetterRereader& read,
                       bool wornRegion);
// A word of two or three small letters that is none of the commonest words,
// known to the lexicon or not ("lo", "arc", "hut", "tho"): when another
// reading the classifier gave one of its glyphs makes exactly one of the
// commonest words, and the glyph lies within half again its nearest
// prototype's distance of that letter's, the glyph takes it. A capital after a
// small letter is no reading to keep ("iD", "aDd"): then only that glyph may
// change, whatever the word read. Returns 1 when the word changed.
int TakeCommonAlternative(LatinWord* word, const LetterRereader& read);

}  // namespace glyphcore
