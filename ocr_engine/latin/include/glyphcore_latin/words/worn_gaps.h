// Words that a broken letter split in two: a light scan that drops a letter's
// hairline leaves a gap as wide as a counter inside the word ("vs hen",
// "I ibrary").
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/words/lexicon.h"

namespace glyphcore {

// Mends one word in place (the word rules' worn-letter chain); returns 1 when
// the word changed.
using WordMender = std::function<int(LatinWord*)>;

// For each small letter ('a' to 'z') over the lexicon words of some regions:
// its middle width, and how much wider than their words' middle letter gap
// the gaps after it (or, for 'v', 'w' and 'y', after any of the three, which
// end in the same arm) run inside them; 0 where too few were seen.
struct LetterMeasures {
    std::array<int16_t, 26> width, spacing;
};
LetterMeasures MeasureLetters(LatinRegion* regions, const LatinLexicon* lexicon);
// The same in two steps: the samples of some regions added to `into`, and
// the measures of the samples gathered.
void SampleLetters(LatinRegion* regions, const LatinLexicon* lexicon, LetterSamples* into);
LetterMeasures MeasuresOf(const LetterSamples& samples);

// Joins two or three neighbouring words of a line of three words or more when
// each gap between them is under seven tenths of the line's median word gap
// (justified and ragged lines alike set their word spaces evenly) and the
// joined glyphs, as read or once `mend` mended them, are a lexicon word of
// three letters or more that runs across every gap, while at least one of
// the parts is no lexicon word on its own (both may be, across gaps under half
// the median: "key|word"). A gap after a letter open on its right ('c',
// 'e', 'f', 'r', 't', 'v', 'w', 'y') counts less by what a light scan took
// off that side, by the `usual` measures: by how much narrower the letter
// is than its kind, or how much wider than usual the gaps after its kind run
// inside words. The line's first word stays apart when
// `firstContinued` (the rest of a word hyphenated on the line before).
// Returns the joins made.
int JoinWornSplitWords(LatinLine* line, const LatinLexicon* lexicon, const WordMender& mend,
                       bool firstContinued, const LetterMeasures& usual = {});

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
