// LoadLibrary/GetProcAddress/FreeLibrary over dlopen, with the error codes the
// Windows callers report, kept per thread as GetLastError keeps them.
#include "win32/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace win32 {
namespace {

// Per thread; set only on failure, so a successful call leaves the last failure's code in place.
thread_local int t_last_error = kErrorSuccess;

bool ends_with_ignore_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    }
    return true;
}

// "x.so", "x.so.2", "x.so.2.0.1": already a Linux name.
bool is_shared_object_name(std::string_view file) {
    // Searching from 1 ignores a leading ".so"; every later ".so" is tried.
    for (size_t so = file.find(".so", 1); so != std::string_view::npos;
         so = file.find(".so", so + 1)) {
        std::string_view rest = file.substr(so + 3);
        bool version = true;
        // The rest must be empty or consist of '.' plus digits groups: "x.so.2.0" passes, "x.so.a"
        // and "x.sox" fail.
        while (version && !rest.empty()) {
            size_t digits = 1;
            while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
                ++digits;
            version = rest.front() == '.' && digits > 1;
            rest.remove_prefix(digits);
        }
        if (version) return true;
    }
    return false;
}

// Sorted by dlerror's message text; unmatched messages count as a bad executable format.
int error_from_dlerror(const char* message) {
    if (message == nullptr) return kErrorModNotFound;
    if (std::strstr(message, "cannot open shared object file") != nullptr) return kErrorModNotFound;
    if (std::strstr(message, "undefined symbol") != nullptr) return kErrorProcNotFound;
    return kErrorBadExeFormat;
}

// The program's folder with a trailing slash, or empty when the link cannot be read.
std::string executable_directory() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// "C:\Tools\Scan.DLL" becomes "C:/Tools/libScan.so"; names already .so-like, ending in ".ds" or
// ending in a slash keep their text with only slashes converted.
std::string linux_module_name(std::string_view windows_name) {
    std::string path(windows_name);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.empty() || is_shared_object_name(file) || ends_with_ignore_case(file, ".ds"))
        return path;
    if (ends_with_ignore_case(file, ".dll")) file.resize(file.size() - 4);
    return folder + "lib" + file + ".so";
}

ModuleHandle load_library_path(const std::string& path) {
    // Clears old error state so the message read afterwards belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here, reported as the procedure-not-found code.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) t_last_error = error_from_dlerror(dlerror());
    return handle;
}

ModuleHandle load_library(std::string_view windows_name) {
    std::string name = linux_module_name(windows_name);
    // A bare name is looked for beside the program first, as Windows does.
    if (!name.empty() && name.find('/') == std::string::npos) {
        std::string beside = executable_directory() + name;
        struct stat st;
        // Taken only when the file exists there; otherwise dlopen's own search gets the converted
        // name.
        if (stat(beside.c_str(), &st) == 0) return load_library_path(beside);
    }
    return load_library_path(name);
}

void* get_proc_address(ModuleHandle module, const char* name) {
    if (module == nullptr || name == nullptr) {
        t_last_error = kErrorProcNotFound;
        return nullptr;
    }
    // Clears stale error state before the lookup.
    dlerror();
    void* symbol = dlsym(module, name);
    if (symbol == nullptr) t_last_error = kErrorProcNotFound;
    return symbol;
}

// A null handle fails without calling dlclose.
bool free_library(ModuleHandle module) { return module != nullptr && dlclose(module) == 0; }

int last_load_error() { return t_last_error; }

std::string module_file_name(const void* address_in_module) {
    Dl_info info{};
    link_map* map = nullptr;
    if (address_in_module == nullptr ||
        dladdr1(address_in_module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return {};
    // The main program's entry carries no name.
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
        char buffer[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    std::string name = map->l_name;
    // A relative entry is resolved against the current directory; if that fails the name is
    // returned as stored.
    if (name.front() != '/') {
        char resolved[PATH_MAX];
        if (realpath(name.c_str(), resolved) != nullptr) return resolved;
    }
    return name;
}

}  // namespace win32
