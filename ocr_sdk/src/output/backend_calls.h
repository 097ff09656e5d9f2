// Writers of the formats the SDK front does not write itself: OFD documents
// (through fixdoc) and the export library outwriter's documents.
#pragma once

#include <cstdint>

#include "page/page_model.h"

struct RecogContext;

// OFD document of the context's page. -2 when the context, its page or the
// path is null; otherwise fixdoc's result.
int MakeOfdFromContext(RecogContext* context, const char* path);
// OFD document of a page list. -2 when the list or the path is null;
// otherwise fixdoc's result.
int MakeOfdFromPages(Spage* first, const char* path);
// outwriter's ordinal 1: writes the page list to the path in the format of
// `code`; it neither keeps nor frees the pages.
extern "C" int32_t OutwriterWritePages(Spage* first, const char* path, int32_t code);
