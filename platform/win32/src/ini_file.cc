// INI parsing shared by the registry stand-in and the profile reader. The file
// is read whole at every call: callers (and tests) change it between reads.
#include "ini_file.h"

#include <fstream>
#include <sstream>

namespace win32::detail {

// All-blank text gives an empty view; the result points into `text`, so it must not outlive it.
std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Only ASCII letters fold, so bytes of 128 and up must match exactly.
bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::optional<std::vector<IniSection>> read_ini_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<IniSection> sections;
    std::string line;
    bool first_line = true;
    while (std::getline(in, line)) {
        std::string_view text = line;
        // A three-byte prefix is removed only from the first line.
        if (first_line && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        first_line = false;
        text = trim_blanks(text);
        if (text.empty() || text.front() == ';' || text.front() == '#') continue;
        if (text.front() == '[') {
            // A header without ']' is skipped, so its values join the previous section; text after
            // ']' is ignored.
            size_t close = text.find(']');
            if (close == std::string_view::npos) continue;
            // Repeated section names stay separate entries, searched in file order.
            sections.push_back({std::string(trim_blanks(text.substr(1, close - 1))), {}});
            continue;
        }
        // The first '=' splits, so "a=b=c" gives name "a", value "b=c"; lines before any section
        // are dropped.
        size_t equals = text.find('=');
        if (equals == std::string_view::npos || sections.empty()) continue;
        sections.back().values.emplace_back(std::string(trim_blanks(text.substr(0, equals))),
                                            std::string(trim_blanks(text.substr(equals + 1))));
    }
    return sections;
}

}  // namespace win32::detail
