// Marks read as text where a page holds none: words of small marks in
// enlarged print, lines of marks alone, the rules of forms, and print
// turned on its side.
#pragma once

#include "glyphcore.h"

// Removes from every line of `block` each word (a run of codes between
// spaces) made only of the marks a speck is read as: . , ' " _ ~ `, and each
// word of up to three characters holding the unread mark '~', with one space
// beside it; a line left without a character goes too. Lines keep their
// order; text, scores and boxes stay one per character.
void DropLoneMarks(OcrBlock* block);

// Removes from `block` every line read as marks alone: no letter, figure,
// ideograph or word sign (& % # $) among its codes.
void DropMarkOnlyLines(OcrBlock* block);

// Removes from every line of `block` each word read off a rule: two or more
// of - _ = and the marks DropLoneMarks takes for specks, one at least of
// - _ =; and a lone I, i, l or | at least three times as tall as it is wide
// (a 1 four times) that is alone on its line or a sixteenth taller than
// every other character of its line (other such strokes aside), or that is
// alone on its line and under two thirds of `glyphHeight` (the page's, in
// the block's pixels; 0 to keep such short strokes) high; with one space
// beside it, as DropLoneMarks. A line left without a character goes too.
void DropRuleScraps(OcrBlock* block, int32_t glyphHeight);

// Removes every line of `block` when it reads as print turned on its side:
// two or more lines, none of more than three characters, none an ideograph,
// read with a mean score of 100 or more, and no line whose letters and
// figures have a mean score under 50.
void DropTurnedPrint(OcrBlock* block);
