// Marks read as text where a page holds none: words of small marks in
// enlarged print, and lines of marks alone.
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
