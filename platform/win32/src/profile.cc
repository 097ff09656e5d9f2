// GetPrivateProfileInt/String over the shared INI reader.
#include "win32/profile.h"

#include <climits>

#include "ini_file.h"

namespace win32 {
namespace {

// Reads and parses the whole file on every call and gives nothing when it cannot be read. The
// section name is matched ignoring case, and the key is passed to find_ini_value as given.
std::optional<std::string> profile_value(std::string_view section, std::string_view key,
                                         const std::string& file_path) {
    auto sections = detail::read_ini_file(file_path);
    if (!sections) return std::nullopt;
    return detail::find_ini_value(
        *sections,
        [&](const std::string& name) { return detail::equals_ignore_case(name, section); }, key);
}

}  // namespace

// Reads an optional sign, then decimal digits up to the first non-digit, so "12abc" gives 12. A
// value with no digits, such as "" or "abc", gives 0 rather than default_value, which is used only
// when no value is found.
int get_private_profile_int(std::string_view section, std::string_view key, int default_value,
                            const std::string& file_path) {
    std::optional<std::string> value = profile_value(section, key, file_path);
    if (!value) return default_value;
    std::string_view text = *value;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Saturates rather than wrapping, so a huge value cannot turn negative.
    long long magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        magnitude = magnitude * 10 + (c - '0');
        // The cap is INT_MAX + 1, not INT_MAX, so "-2147483648" still reaches INT_MIN exactly, and
        // "-99999999999" also ends at INT_MIN.
        if (magnitude > static_cast<long long>(INT_MAX) + 1)
            magnitude = static_cast<long long>(INT_MAX) + 1;
    }
    long long result = negative ? -magnitude : magnitude;
    // Only the positive side can exceed the range: "99999999999" caps at 2147483648 in the loop
    // and is clamped to INT_MAX here.
    if (result > INT_MAX) result = INT_MAX;
    return static_cast<int>(result);
}

std::string get_private_profile_string(std::string_view section, std::string_view key,
                                       std::string_view default_value,
                                       const std::string& file_path) {
    std::optional<std::string> value = profile_value(section, key, file_path);
    // A value that was found is returned as is. The default is copied only when the file, section
    // or key gives nothing.
    return value ? *value : std::string(default_value);
}

}  // namespace win32
