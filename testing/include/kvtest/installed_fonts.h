// Fonts scripts/setup.sh installs for the tests. A test that draws with one
// fails where it is missing, naming the package: a skip would let a broken
// setup pass unnoticed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kvtest/fonts.h"

namespace kvtest {

// Whether `path`, what the lookup of the font `name` found, names a file.
inline ::testing::AssertionResult font_installed(const std::string& path, const std::string& name,
                                                 const std::string& package) {
    if (!path.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << name << " is not installed: scripts/setup.sh installs it with " << package;
}

// Whether the TeX Gyre face `file` ("texgyretermes-regular.otf") is installed.
inline ::testing::AssertionResult tex_gyre_installed(const std::string& file) {
    return font_installed(tex_gyre_font(file), file, "fonts-texgyre");
}

}  // namespace kvtest
