// Font files the tests and page generators read beyond the renderer's own
// font folders.
#pragma once

#include <fstream>
#include <string>

#include "kvtest/render.h"

namespace kvtest {

// A TeX Gyre face by file name ("texgyretermes-regular.otf"): from the font
// folders, else from TeX's tree (where fonts-texgyre and tex-gyre put it);
// "" when neither package is installed.
inline std::string tex_gyre_font(const std::string& file) {
    std::string path = find_font(file);
    if (!path.empty()) return path;
    path = "/usr/share/texmf/fonts/opentype/public/tex-gyre/" + file;
    return std::ifstream(path).good() ? path : std::string();
}

}  // namespace kvtest
