// Binding of the scanner access library, "first.cfg", and the condition codes
// of a failed open.
#include "scanner/skanvel_binding.h"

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

skanvel_binding g_binding;

template <class F>
F lookup(const char* name) {
    return reinterpret_cast<F>(win32::get_proc_address(g_binding.module, name));
}

}  // namespace

skanvel_binding& scanner_library() { return g_binding; }

std::string read_app_directory() {
    return win32::registry_read_string(win32::RegistryRoot::LocalMachine, kScannerKey, kAppDirectoryValue)
        .value_or(std::string());
}

int load_library_with_dir_fallback(const std::string& path) {
    g_binding.module = win32::load_library(path);
    if (g_binding.module != nullptr) return win32::kErrorSuccess;
    int error = win32::last_load_error();
    if (error != win32::kErrorModNotFound) return error;

    // Libraries the scanner library needs may lie beside it.
    const std::string linux_path = win32::linux_module_name(path);
    const size_t slash = linux_path.rfind('/');
    const std::string folder = slash == std::string::npos ? linux_path : linux_path.substr(0, slash);
    win32::CurrentDirectoryGuard saved;
    if (!saved.saved() || !win32::set_current_directory(folder)) return error;
    g_binding.module = win32::load_library(path);
    return g_binding.module != nullptr ? win32::kErrorSuccess : win32::last_load_error();
}

bool bind_scanner_library() {
    g_binding.library_path = read_app_directory();
    if (g_binding.library_path.empty()) return false;
    g_binding.library_path += kLibraryFile;
    // A library kept from an earlier attempt that lacked an export: its
    // reference goes before the new load takes another.
    if (g_binding.module != nullptr) {
        win32::free_library(g_binding.module);
        g_binding.module = nullptr;
    }
    load_library_with_dir_fallback(g_binding.library_path);
    if (g_binding.module == nullptr) return false;
    g_binding.initialize = lookup<skanvel_initialize_fn>("initialize");
    g_binding.open_scanner = lookup<skanvel_open_scanner_fn>("open_scanner");
    g_binding.is_scanner_online = lookup<skanvel_is_scanner_online_fn>("is_scanner_online");
    g_binding.uninitialize = lookup<skanvel_uninitialize_fn>("uninitialize");
    if (!g_binding.bound()) return false;
    return g_binding.initialize(0) == 0;
}

void unbind_scanner_library() {
    if (g_binding.bound()) g_binding.uninitialize(0);
    if (g_binding.module != nullptr) win32::free_library(g_binding.module);
    g_binding = skanvel_binding{};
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
        case 0: return TWCC_SUCCESS;
        case 0x100: return TWCC_BADVALUE;
        case 0x103: return TWCC_DENIED;
        case 0x10C: return TWCC_BADCAP;
        case 0x10D: return TWCC_OPERATIONERROR;
        case 0x10F: return TWCC_FILENOTFOUND;
        case 0x111: return TWCC_FILEWRITEERROR;
        case 0xDE00: return TWCC_CHECKDEVICEONLINE;
        case 0xDE01: return TWCC_BADPROTOCOL;
        case 0xDE07: return TWCC_NOMEDIA;
        case 0xDE09: return TWCC_PAPERDOUBLEFEED;
        case 0xDE0A: return TWCC_PAPERJAM;
        case 0xDE0E: return TWCC_DAMAGEDCORNER;
        // Codes of their own, kept apart from TWAIN's.
        default: return static_cast<uint16_t>(static_cast<uint32_t>(open_result) + 0x8000u);
    }
}

}  // namespace korvel
