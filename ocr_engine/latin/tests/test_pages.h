// Rendered test pages for the Latin line and word finders: TeX Gyre faces,
// which no model was trained on.
#pragma once

#include <string>

#include "kvtest/render.h"

namespace latin_test {

// A TeX Gyre face by file name ("texgyretermes-regular.otf"); "" when the
// package is not installed.
std::string TexGyre(const std::string& file);

}  // namespace latin_test
