// Registry reads from an INI file whose section names are key paths, so the
// settings Windows keeps in the registry can be set up with a text editor.
#include "win32/registry.h"

#include <cstdlib>

#include "ini_file.h"

namespace win32 {
namespace {

using detail::equals_ignore_case;

// Accepts the short or long root name in any case. Any other name gives nullopt, which never
// equals a real root, so a section under an unknown root matches no key.
std::optional<RegistryRoot> root_of(std::string_view name) {
    if (equals_ignore_case(name, "HKLM") || equals_ignore_case(name, "HKEY_LOCAL_MACHINE"))
        return RegistryRoot::LocalMachine;
    if (equals_ignore_case(name, "HKCU") || equals_ignore_case(name, "HKEY_CURRENT_USER"))
        return RegistryRoot::CurrentUser;
    return std::nullopt;
}

// Removes every leading and trailing backslash, so "\\Software\\Kv\\" and "Software\\Kv" compare
// equal. A path of only backslashes becomes empty.
std::string_view strip_backslashes(std::string_view path) {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return path;
}

// Splits at the first backslash and trims blanks from the root part only. For example,
// "HKCU\\Software\\Kv" against CurrentUser and "software\\kv\\" gives root "HKCU" and rest
// "\\Software\\Kv", which strips to "Software\\Kv" and matches ignoring case. A bare "HKLM"
// section has an empty rest, so it matches an empty or all-backslash key_path.
bool section_is_key(std::string_view section, RegistryRoot root, std::string_view key_path) {
    size_t slash = section.find('\\');
    std::string_view root_name = section.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : section.substr(slash);
    std::optional<RegistryRoot> section_root = root_of(detail::trim_blanks(root_name));
    return section_root == root &&
           equals_ignore_case(strip_backslashes(rest), strip_backslashes(key_path));
}

}  // namespace

// The variable is read on every call, so changing it takes effect on the next read. An unset or
// empty variable falls back to the default file.
std::string registry_file_path() {
    const char* file = std::getenv(kRegistryFileVariable);
    return file != nullptr && *file != '\0' ? std::string(file) : std::string(kDefaultRegistryFile);
}

// Re-reads the file on each call. Gives nullopt when the file is unreadable or when no section for
// this root and path holds value_name.
std::optional<std::string> registry_read_string(RegistryRoot root, std::string_view key_path,
                                                std::string_view value_name) {
    auto sections = detail::read_ini_file(registry_file_path());
    if (!sections) return std::nullopt;
    return detail::find_ini_value(
        *sections, [&](const std::string& name) { return section_is_key(name, root, key_path); },
        value_name);
}

}  // namespace win32
