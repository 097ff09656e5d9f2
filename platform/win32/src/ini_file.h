// The INI reader under both the registry file and private profiles: sections
// in brackets, name=value lines, blanks trimmed, ';' and '#' comment lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win32::detail {

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
};

// Reads the whole file; nullopt when it cannot be opened.
std::optional<std::vector<IniSection>> read_ini_file(const std::string& path);

std::string_view trim_blanks(std::string_view text);
bool equals_ignore_case(std::string_view a, std::string_view b);

// The value of the first `key` in the first section accepted by `section_matches`.
template <typename Match>
std::optional<std::string> find_ini_value(const std::vector<IniSection>& sections,
                                          Match section_matches, std::string_view key) {
    for (const IniSection& section : sections) {
        if (!section_matches(section.name)) continue;
        for (const auto& [name, value] : section.values) {
            if (equals_ignore_case(name, key)) return value;
        }
    }
    return std::nullopt;
}

}  // namespace win32::detail
