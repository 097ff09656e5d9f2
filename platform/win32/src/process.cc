// CreateProcess/WaitForSingleObject/GetExitCodeProcess, the toolhelp process
// snapshot and ShellExecute "open". Programs start from an argv vector, never
// through a shell, so no path or argument is ever parsed as a command.
#include "win32/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace win32 {
namespace {

std::vector<char*> argv_pointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The child starts with default signal handling and no blocked signals, as a
// new Windows process would, whatever the parent (a JVM, Qt) has set.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attr_);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

pid_t wait_for(pid_t pid, int* status) {
    pid_t r;
    do {
        r = waitpid(pid, status, 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string read_link(const std::string& path) {
    char buffer[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string target(buffer, static_cast<size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted))
        target.resize(target.size() - kDeleted.size());
    return target;
}

// A /proc file of a process that ends while it is read fails with ESRCH; the
// stream library would throw from inside its buffer, so read it plainly.
std::string read_file(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

std::string strip_exe(std::string_view name) {
    if (name.size() >= 4) {
        std::string_view tail = name.substr(name.size() - 4);
        if (strncasecmp(tail.data(), ".exe", 4) == 0) name.remove_suffix(4);
    }
    return std::string(name);
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv) {
    ProcessResult result;
    if (argv.empty() || argv[0].empty()) return result;
    std::vector<char*> args = argv_pointers(argv);
    SpawnAttributes attributes;
    pid_t pid = -1;
    // Like CreateProcess without inherited handles: only stdin, stdout and stderr pass.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    int spawn_error = posix_spawnp(&pid, args[0], &actions, attributes.get(), args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // glibc reports a failed exec as posix_spawnp's own error, so a program
    // that cannot run is "not started", never a child that exits with 127.
    if (spawn_error != 0) return result;
    result.started = true;
    int status = 0;
    if (wait_for(pid, &status) != pid) return result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

pid_t spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args = argv_pointers(argv);
    // Double fork: the middle process exits at once, so the program becomes the
    // init process's child and is reaped by it. A close-on-exec pipe carries
    // the grandchild's pid, or its exec error, back to us.
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    struct Message {
        int kind;  // 1: pid of the program, 2: errno of a failed exec
        int value;
    };
    pid_t middle = fork();
    if (middle < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return -1;
    }
    if (middle == 0) {
        // Only async-signal-safe calls from here: the parent may have threads.
        close(pipe_fds[0]);
        pid_t program = fork();
        if (program == 0) {
            setsid();
            // Closed at exec, the report pipe included, so no descriptor leaks in.
            close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction default_action {};
            default_action.sa_handler = SIG_DFL;
            for (int s = 1; s < NSIG; ++s) sigaction(s, &default_action, nullptr);
            execvp(args[0], args.data());
            Message failed{2, errno};
            (void)!write(pipe_fds[1], &failed, sizeof failed);
            _exit(127);
        }
        Message started{program > 0 ? 1 : 2, program > 0 ? program : errno};
        (void)!write(pipe_fds[1], &started, sizeof started);
        _exit(0);
    }
    close(pipe_fds[1]);
    int status = 0;
    wait_for(middle, &status);
    pid_t program = -1;
    bool failed = false;
    Message message;
    for (;;) {
        ssize_t n = read(pipe_fds[0], &message, sizeof message);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof message)) break;  // end: the program has exec'd
        if (message.kind == 1)
            program = message.value;
        else
            failed = true;
    }
    close(pipe_fds[0]);
    return failed ? -1 : program;
}

std::vector<ProcessEntry> process_snapshot() {
    std::vector<ProcessEntry> entries;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return entries;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        std::string folder = std::string("/proc/") + entry->d_name;
        ProcessEntry process;
        process.pid = static_cast<pid_t>(pid);
        process.path = read_link(folder + "/exe");
        // comm is cut to 15 characters, so it is the last resort.
        if (!process.path.empty()) {
            process.name = base_name(process.path);
        } else {
            std::string cmdline = read_file(folder + "/cmdline");
            std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
            process.name = base_name(argv0);
            if (process.name.empty()) {
                std::string comm = read_file(folder + "/comm");
                if (!comm.empty() && comm.back() == '\n') comm.pop_back();
                process.name = comm;
            }
        }
        if (process.name.empty() && access(folder.c_str(), F_OK) != 0) continue;  // ended meanwhile
        entries.push_back(std::move(process));
    }
    closedir(proc);
    return entries;
}

bool is_process_running(const std::string& name) {
    std::string wanted = strip_exe(name);
    if (wanted.empty()) return false;
    for (const ProcessEntry& process : process_snapshot()) {
        std::string have = strip_exe(process.name);
        if (have.size() == wanted.size() &&
            strncasecmp(have.c_str(), wanted.c_str(), have.size()) == 0)
            return true;
    }
    return false;
}

bool shell_open(const std::string& path) { return spawn_detached({path}) >= 0; }

}  // namespace win32
