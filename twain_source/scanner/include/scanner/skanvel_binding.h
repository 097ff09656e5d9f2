// The process-wide binding of the scanner access library (skanvel) and the
// reading of "first.cfg".
//
// skanvel is bound by the first MSG_OPENDS that finds an entry point missing
// and unbound by the close of the last open source, or by a failed open when
// no other source is open. initialize(0) runs once per binding and
// uninitialize(0) once per unbinding.
#pragma once

#include <cstdint>
#include <string>

#include "skanvel/scanner_device.h"
#include "win32/module.h"

namespace korvel {

struct skanvel_binding {
    std::string library_path;  // AppDirectory + "/skanvel.dll"; empty when unbound
    win32::ModuleHandle module = nullptr;
    skanvel_initialize_fn initialize = nullptr;
    skanvel_open_scanner_fn open_scanner = nullptr;
    skanvel_is_scanner_online_fn is_scanner_online = nullptr;
    skanvel_uninitialize_fn uninitialize = nullptr;
    // The kinds of object (held_object bits) for which this binding's exit
    // teardown is registered (entry.h, tear_down_before_scanner_exit).
    unsigned exit_teardown_kinds = 0;

    // All four entry points are there; the open tests exactly this.
    bool bound() const {
        return initialize != nullptr && open_scanner != nullptr && is_scanner_online != nullptr &&
               uninitialize != nullptr;
    }
};
skanvel_binding& scanner_library();

// The registry's HKEY_LOCAL_MACHINE\SOFTWARE\KorvoScan "AppDirectory"; when
// the registry (not one named by KV_REGISTRY_FILE) has none, the folder
// <prefix>/lib/briselscan of a source installed in <prefix>/lib/twain/<folder>/;
// else "".
std::string read_app_directory();
// Loads `path` into the binding's module. When the file or a library it needs
// is missing, loads it once more with its folder as the current directory,
// which is restored afterwards. Returns the load error of the last attempt.
int load_library_with_dir_fallback(const std::string& path);
// Loads skanvel from the AppDirectory folder and binds the four exports by
// name. True when all four were found and initialize(0) answered 0.
bool bind_scanner_library();
// uninitialize(0) when bound, unload, and forget the entry points and path.
void unbind_scanner_library();

// "first.cfg" beside the data source module.
std::string first_cfg_path();
// Flow mode: the file's [twain-app] flow is exactly 1 (missing file, section
// or key: off).
bool flow_mode_configured(const std::string& cfg_path);

// The condition code of an open_scanner result that handed out no device.
uint16_t open_result_condition(int32_t open_result);

// The wait before every open_scanner.
inline constexpr int kOpenScannerDelayMs = 100;

}  // namespace korvel
