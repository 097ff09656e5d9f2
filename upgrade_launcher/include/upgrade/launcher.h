// BRXUpgradeApp: records installation data for the suite through BRXVersion,
// or runs an installer package silently behind a progress window and restarts
// the suite's main application afterwards.
#pragma once

#include <string>

namespace upgrade {

// Command-line prefixes, tested in this order on each argument from the
// second on; a later argument overrides an earlier one.
inline constexpr const char* kTypePrefix = "-type=";
inline constexpr const char* kAppNamePrefix = "-appName=";
inline constexpr const char* kDescPrefix = "-desc=";
inline constexpr const char* kPackagePathPrefix = "-pkgpath=";

inline constexpr const char* kTypePostInstall = "postinstallinfo";
inline constexpr const char* kTypePostUninstall = "postuninstallinfo";
inline constexpr const char* kTypeUpgrade = "upgrade";

// The one application the launcher waits for and restarts.
inline constexpr const char* kSuiteApplication = "Scanner";
// Where the suite's main application is registered (HKEY_LOCAL_MACHINE).
inline constexpr const char* kSuiteRegistryKey = "SOFTWARE\\BriselScan";
inline constexpr const char* kSuiteRegistryValue = "Application";

inline constexpr const char* kSilentSwitch = "/verysilent";

struct CommandLine {
    std::string type;
    std::string app_name;
    std::string desc;
    std::string pkg_path;
};

// Reads the four values; arguments without a known prefix are ignored.
CommandLine parse_command_line(int argc, char** argv);

// The whole program: runs the job the command line names and returns the
// process's exit code, which is 0 on every path.
int run_launcher(int argc, char** argv);

}  // namespace upgrade

// True when `app_name` is "Scanner" and a process runs the executable that the
// registry value "Application" names (compared without regard to case). A
// missing or empty registry value counts as not running.
bool isAppRunning(const std::string& app_name);

// For "Scanner" only: starts the registered application detached, unchecked.
void relaunchApp(const std::string& app_name);
