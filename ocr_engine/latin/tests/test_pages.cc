#include "test_pages.h"

#include <fstream>

namespace latin_test {

std::string TexGyre(const std::string& file) {
    std::string path = kvtest::find_font(file);
    if (!path.empty()) return path;
    path = "/usr/share/texmf/fonts/opentype/public/tex-gyre/" + file;
    return std::ifstream(path).good() ? path : std::string();
}

}  // namespace latin_test
