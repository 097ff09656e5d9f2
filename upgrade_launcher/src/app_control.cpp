// Finding and restarting the suite's main application.
#include <strings.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "upgrade/launcher.h"
#include "win32/process.h"
#include "win32/registry.h"

namespace {

// Gives a path only when the registry read yields a non-empty string, so callers treat a missing
// value and an empty one alike.
std::optional<std::string> registered_application() {
    auto path = win32::registry_read_string(win32::RegistryRoot::LocalMachine,
                                            upgrade::kSuiteRegistryKey,
                                            upgrade::kSuiteRegistryValue);
    if (!path || path->empty()) return std::nullopt;
    return path;
}

// The full path of a process's executable; empty when it cannot be read
// (another user's process, a process that has just ended, a zombie).
std::string process_image_path(pid_t pid) {
    // Resolves /proc/<pid>/exe. readlink adds no terminator and shows truncation only by filling
    // the whole buffer, so a result equal to the buffer size doubles it (4096, 8192, ...) and
    // retries; any error gives an empty string.
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

// Only the exact name "Scanner" is checked; each snapshot process's image path is read from /proc
// and compared case-insensitively with the registered path.
bool isAppRunning(const std::string& app_name) {
    if (app_name != upgrade::kSuiteApplication) return false;
    auto registered = registered_application();
    if (!registered) return false;
    for (const win32::ProcessEntry& process : win32::process_snapshot()) {
        std::string image = process_image_path(process.pid);
        if (!image.empty() && ::strcasecmp(image.c_str(), registered->c_str()) == 0) return true;
    }
    return false;
}

// Starts the registered program with no arguments; a missing registration does nothing.
void relaunchApp(const std::string& app_name) {
    if (app_name != upgrade::kSuiteApplication) return;
    if (auto registered = registered_application()) win32::shell_open(*registered);
}
