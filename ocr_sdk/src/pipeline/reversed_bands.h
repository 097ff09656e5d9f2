// Light print on dark bands (a heading or a table's header row set in
// reverse), rewritten as dark print on paper before the page is read.
#pragma once

#include "pipeline/recog_context.h"

// A set-aside region whose solid core holds a row of letters in light print
// has its core rewritten as the letters in ink (on the page and on its
// enlarged copy) and joins the text regions in reading order; bars and
// pictures stay set aside.
void ReadReversedBands(RecogContext* c);
// A band small enough to have stayed inside a text region (a receipt's
// heading over its first lines) is rewritten there the same way.
void ReadBandsInText(RecogContext* c);
