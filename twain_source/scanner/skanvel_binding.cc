// Binding of the scanner access library, "first.cfg", and the condition codes
// of a failed open.
#include "scanner/skanvel_binding.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "entry/entry.h"
#include "twain/twain_defs.h"
#include "win32/files.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace korvel {
namespace {

constexpr const char* kScannerKey = "SOFTWARE\\KorvoScan";
constexpr const char* kAppDirectoryValue = "AppDirectory";
constexpr const char* kLibraryFile = "/skanvel.dll";  // the module name rule finds libskanvel.so
constexpr const char* kConfigFile = "first.cfg";
constexpr const char* kConfigSection = "twain-app";
constexpr const char* kFlowKey = "flow";
constexpr const char* kSourcesFolder = "twain";
constexpr const char* kInstalledScannerFolder = "briselscan";

template <class F>
F lookup(const char* name) {
    return reinterpret_cast<F>(win32::get_proc_address(scanner_library().module, name));
}

// An installed source lies in <prefix>/lib/twain/<its folder>/, and the
// scanner library is installed with it in <prefix>/lib/briselscan. Empty when
// the source lies elsewhere (a build tree) or that folder is missing.
std::string installed_scanner_folder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path source = fs::weakly_canonical(win32::module_file_name(module_instance()), ec);
    if (ec) return {};
    const fs::path lib = source.parent_path().parent_path().parent_path();
    if (source.parent_path().parent_path().filename() != kSourcesFolder) return {};
    const fs::path folder = lib / kInstalledScannerFolder;
    if (!fs::is_directory(folder, ec)) return {};
    return folder.string();
}

}  // namespace

skanvel_binding& scanner_library() { return process().scanner; }

// The registry names the folder; without a registry file of its own (no
// KV_REGISTRY_FILE) and no value there, an installed source uses the
// scanner library installed with it, so that a plain install scans.
std::string read_app_directory() {
    std::optional<std::string> folder = win32::registry_read_string(
        win32::RegistryRoot::LocalMachine, kScannerKey, kAppDirectoryValue);
    if (folder) return *folder;
    if (std::getenv(win32::kRegistryFileVariable) != nullptr) return {};
    return installed_scanner_folder();
}

int load_library_with_dir_fallback(const std::string& path) {
    skanvel_binding& binding = scanner_library();
    binding.module = win32::load_library(path);
    if (binding.module != nullptr) return win32::kErrorSuccess;
    int error = win32::last_load_error();
    if (error != win32::kErrorModNotFound) return error;

    // Libraries the scanner library needs may lie beside it.
    const std::string linux_path = win32::linux_module_name(path);
    const size_t slash = linux_path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? linux_path : linux_path.substr(0, slash);
    win32::CurrentDirectoryGuard saved;
    if (!saved.saved() || !win32::set_current_directory(folder)) return error;
    binding.module = win32::load_library(path);
    return binding.module != nullptr ? win32::kErrorSuccess : win32::last_load_error();
}

bool bind_scanner_library() {
    skanvel_binding& binding = scanner_library();
    binding.library_path = read_app_directory();
    if (binding.library_path.empty()) return false;
    binding.library_path += kLibraryFile;
    // A library kept from an earlier attempt that lacked an export: its
    // reference goes before the new load takes another.
    if (binding.module != nullptr) {
        win32::free_library(binding.module);
        binding.module = nullptr;
    }
    load_library_with_dir_fallback(binding.library_path);
    if (binding.module == nullptr) return false;
    binding.initialize = lookup<skanvel_initialize_fn>("initialize");
    binding.open_scanner = lookup<skanvel_open_scanner_fn>("open_scanner");
    binding.is_scanner_online = lookup<skanvel_is_scanner_online_fn>("is_scanner_online");
    binding.uninitialize = lookup<skanvel_uninitialize_fn>("uninitialize");
    if (!binding.bound()) return false;
    return binding.initialize(0) == 0;
}

void unbind_scanner_library() {
    skanvel_binding& binding = scanner_library();
    if (binding.bound()) binding.uninitialize(0);
    if (binding.module != nullptr) win32::free_library(binding.module);
    binding.module = nullptr;
    binding.initialize = nullptr;
    binding.open_scanner = nullptr;
    binding.is_scanner_online = nullptr;
    binding.uninitialize = nullptr;
    binding.exit_teardown_kinds = 0;
    std::string().swap(binding.library_path);
}

std::string first_cfg_path() {
    std::string path = win32::module_file_name(module_instance());
    const size_t slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return path + kConfigFile;
}

bool flow_mode_configured(const std::string& cfg_path) {
    return win32::get_private_profile_int(kConfigSection, kFlowKey, 0, cfg_path) == 1;
}

uint16_t open_result_condition(int32_t open_result) {
    switch (static_cast<uint32_t>(open_result)) {
        case 0:
            return TWCC_SUCCESS;
        case 0x100:
            return TWCC_BADVALUE;
        case 0x103:
            return TWCC_DENIED;
        case 0x10C:
            return TWCC_BADCAP;
        case 0x10D:
            return TWCC_OPERATIONERROR;
        case 0x10F:
            return TWCC_FILENOTFOUND;
        case 0x111:
            return TWCC_FILEWRITEERROR;
        case 0xDE00:
            return TWCC_CHECKDEVICEONLINE;
        case 0xDE01:
            return TWCC_BADPROTOCOL;
        case 0xDE07:
            return TWCC_NOMEDIA;
        case 0xDE09:
            return TWCC_PAPERDOUBLEFEED;
        case 0xDE0A:
            return TWCC_PAPERJAM;
        case 0xDE0E:
            return TWCC_DAMAGEDCORNER;
        // Codes of their own, kept apart from TWAIN's.
        default:
            return static_cast<uint16_t>(static_cast<uint32_t>(open_result) + 0x8000u);
    }
}

}  // namespace korvel
