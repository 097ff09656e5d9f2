// Private profile (INI) files, as GetPrivateProfileInt/String read them:
// section and key compare case-insensitively, surrounding blanks are trimmed,
// and a missing file, section or key gives the default.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// The value's leading decimal integer (optional sign); the default when the
// key is missing; 0 when the value does not start with a number.
int get_private_profile_int(std::string_view section, std::string_view key, int default_value,
                            const std::string& file_path);

std::string get_private_profile_string(std::string_view section, std::string_view key,
                                       std::string_view default_value,
                                       const std::string& file_path);

}  // namespace win32
