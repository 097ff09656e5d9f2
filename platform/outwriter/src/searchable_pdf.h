// Searchable PDF of a page list.
#pragma once

#include <string>

#include "page/page_records.h"

namespace outwriter {

// Writes the pages starting at `pages` as a PDF to `path`; an OW_ code.
int WriteSearchablePdf(const Spage* pages, const std::string& path);

}  // namespace outwriter
