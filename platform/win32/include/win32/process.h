// Child processes, the process snapshot and the shell's "open".
// Programs are always started from an argv vector (posix_spawn), never through
// a shell, so a path with spaces or shell characters runs exactly that file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace win32 {

struct ProcessResult {
    bool started = false;  // the program could be started
    bool exited = false;   // it ended through exit(); false for death by a signal
    int exit_code = -1;    // valid when exited
    int signal = 0;        // the signal that ended it, when not exited
    // True only for a normal exit with status 0.
    bool succeeded() const { return started && exited && exit_code == 0; }
};

// Starts argv[0] (searched in PATH when it has no slash) with these arguments,
// waits for it and reports how it ended.
ProcessResult run_process(const std::vector<std::string>& argv);

// Starts argv[0] and does not wait; the child is reaped by the system (it is
// started detached, so no zombie remains). -1 on failure, else the pid.
pid_t spawn_detached(const std::vector<std::string>& argv);

struct ProcessEntry {
    pid_t pid = 0;
    std::string name;  // executable file name without folder (from /proc/<pid>/comm or exe)
    std::string
        path;  // full path of the executable (QueryFullProcessImageName); empty when unreadable
};

// CreateToolhelp32Snapshot: every process now running.
std::vector<ProcessEntry> process_snapshot();
// True when a process whose executable name equals `name` (case-insensitively;
// a ".exe" suffix on either side is ignored) is running.
bool is_process_running(const std::string& name);

// ShellExecute(nullptr, "open", path): starts the program at `path` detached.
bool shell_open(const std::string& path);

}  // namespace win32
