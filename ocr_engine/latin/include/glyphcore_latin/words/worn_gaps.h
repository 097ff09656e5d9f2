// Words that a broken letter split in two: a light scan that drops a letter's
// hairline leaves a gap as wide as a counter inside the word ("vs hen",
// "I ibrary").
#pragma once

#include <functional>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/words/lexicon.h"

namespace glyphcore {

// Mends one word in place (the word rules' worn-letter chain); returns 1 when
// the word changed.
using WordMender = std::function<int(LatinWord*)>;

// Joins two or three neighbouring words of a line of three words or more when
// each gap between them is under seven tenths of the line's median word gap
// (justified and ragged lines alike set their word spaces evenly) and the
// joined glyphs, as read or once `mend` mended them, are a lexicon word of
// three letters or more that runs across every gap, while at least one of
// the parts is no lexicon word on its own (both may be, across gaps under half
// the median: "key|word"). The line's first word stays apart when
// `firstContinued` (the rest of a word hyphenated on the line before).
// Returns the joins made.
int JoinWornSplitWords(LatinLine* line, const LatinLexicon* lexicon, const WordMender& mend,
                       bool firstContinued);

// Parts a word that is no lexicon word as read into two lexicon words ("of
// dogs", "a vast"; a one-letter part only "a" or "I") at its widest gap, when
// that gap is at least half the line's median word gap (on a line of three
// words or more) and half as wide again as any other gap of the word: a
// word space set tight. A lone stop between small letters that stands off
// both parts further than their letters stand apart is a speck in that
// space ("his.turn"): it goes where the word, read without it, parts there.
// The line's first word stays whole when `firstContinued`. Returns the
// words parted.
int PartRunTogetherWords(LatinLine* line, const LatinLexicon* lexicon, bool firstContinued);

}  // namespace glyphcore
