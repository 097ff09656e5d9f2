// Finding and restarting the suite's main application.
#include <strings.h>

#include <optional>
#include <string>

#include "upgrade/launcher.h"
#include "win32/process.h"
#include "win32/registry.h"

namespace {

std::optional<std::string> registered_application() {
    auto path =
        win32::registry_read_string(win32::RegistryRoot::LocalMachine, upgrade::kSuiteRegistryKey,
                                    upgrade::kSuiteRegistryValue);
    if (!path || path->empty()) return std::nullopt;
    return path;
}

}  // namespace

bool isAppRunning(const std::string& app_name) {
    if (app_name != upgrade::kSuiteApplication) return false;
    auto registered = registered_application();
    if (!registered) return false;
    // A process whose image path cannot be read (another user's, one that has
    // just ended) never matches.
    for (const win32::ProcessEntry& process : win32::process_snapshot()) {
        if (!process.path.empty() && ::strcasecmp(process.path.c_str(), registered->c_str()) == 0)
            return true;
    }
    return false;
}

void relaunchApp(const std::string& app_name) {
    if (app_name != upgrade::kSuiteApplication) return;
    if (auto registered = registered_application()) win32::shell_open(*registered);
}
