// Registry stand-in: a text file in INI form whose section names are key paths,
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\KorvoScan]
//   AppDirectory=/opt/korvoscan
//
// The file is the one named by the environment variable KV_REGISTRY_FILE, or
// /etc/briselscan/registry.ini when it is unset. Key paths and value names
// compare case-insensitively, as on Windows; values are UTF-8 text.
// A missing file, key or value reads as absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

inline constexpr const char* kRegistryFileVariable = "KV_REGISTRY_FILE";
inline constexpr const char* kDefaultRegistryFile = "/etc/briselscan/registry.ini";

enum class RegistryRoot { LocalMachine, CurrentUser };

// The path of the registry file now in force.
std::string registry_file_path();

// Reads `value_name` under `root`\`key_path` (backslashes between the key's
// parts). Returns nullopt when the file, the key or the value is missing.
std::optional<std::string> registry_read_string(RegistryRoot root, std::string_view key_path,
                                                std::string_view value_name);

}  // namespace win32
