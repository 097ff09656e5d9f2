// Dynamic library loading with the Windows calls' shape on top of dlopen.
//
// Name rule: a Windows module name maps to its Linux file name by turning
// backslashes into slashes, dropping a ".dll" extension (any case) and putting
// "lib" before and ".so" after the file part:
//   "C:\\Apps\\skanvel.dll" -> "C:/Apps/libskanvel.so", "BRXBase.dll" -> "libBRXBase.so".
// A name that already ends in ".so" (or ".so.N") or ".ds" is used as it stands.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

using ModuleHandle = void*;

// Error codes kept by the last failed load (as GetLastError would give).
inline constexpr int kErrorSuccess = 0;
inline constexpr int kErrorModNotFound = 126;  // file, or a library it needs, missing
inline constexpr int kErrorProcNotFound = 127;
inline constexpr int kErrorBadExeFormat = 193;  // exists but is not a loadable object

std::string linux_module_name(std::string_view windows_name);

// Loads the module (name rule applied); null on failure, with last_load_error() set.
ModuleHandle load_library(std::string_view windows_name);
// Loads exactly this file path, without the name rule.
ModuleHandle load_library_path(const std::string& path);
void* get_proc_address(ModuleHandle module, const char* name);
// Unloads; true when dlclose succeeded.
bool free_library(ModuleHandle module);
// The error of the calling thread's last failed load or lookup.
int last_load_error();

// Full path of the loaded file that holds `address_in_module` (GetModuleFileName
// of the module containing that address); empty when unknown.
std::string module_file_name(const void* address_in_module);

}  // namespace win32
