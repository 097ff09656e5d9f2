// Drawn glyphs built from parts: a row repeated down a stem, parts stacked
// from the top.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace latin_test {

inline std::vector<std::string> Rows(int n, const std::string& row) {
    return std::vector<std::string>(n, row);
}

inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace latin_test
