/*
 * Tests the win32 process helpers on a POSIX host with /proc. Each test has a child do something
 * it can be checked by: an exit status, a signal, or a file written into a TempDir. wait_until
 * polls for results from detached children, because their ends cannot be waited for. Script and
 * folder names full of shell metacharacters, together with stray files that must not appear, show
 * that paths and arguments reach exec unchanged rather than through a shell. The snapshot tests
 * copy /bin/sleep under a long, run-unique name so it can be found by name.
 */
#include "win32/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include "kvtest/environment.h"
#include "kvtest/files.h"
#include "win32/files.h"

namespace {

using kvtest::exists;
using kvtest::read_file;
using kvtest::TempDir;
using kvtest::write_text;

// Polls up to 500 times, 10 ms apart (about five seconds in all), then checks once more, so a
// condition met during the last sleep still counts.
template <typename Condition>
bool wait_until(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The shebang lets exec run the file directly, and mode 0755 makes it executable. A failed ASSERT
// here returns only from this helper, so the calling test carries on.
void write_script(const std::string& path, const std::string& body) {
    write_text(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// A child ended by a signal must report exited false, exit_code -1 and the signal number;
// succeeded() holds only for a normal exit with code 0. "kill -TERM $$" makes the shell signal
// itself.
TEST(RunProcess, ReportsHowTheChildEnded) {
    struct Case {
        std::vector<std::string> argv;
        bool exited;
        int exit_code;
        int signal;
    } cases[] = {
        {{"true"}, true, 0, 0},
        {{"/bin/sh", "-c", "exit 3"}, true, 3, 0},
        {{"sh", "-c", "exit 255"}, true, 255, 0},
        {{"/bin/sh", "-c", "kill -TERM $$"}, false, -1, SIGTERM},
        {{"/bin/sh", "-c", "kill -KILL $$"}, false, -1, SIGKILL},
    };
    for (const Case& c : cases) {
        win32::ProcessResult r = win32::run_process(c.argv);
        EXPECT_TRUE(r.started) << c.argv.back();
        EXPECT_EQ(r.exited, c.exited) << c.argv.back();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.argv.back();
        EXPECT_EQ(r.signal, c.signal) << c.argv.back();
        EXPECT_EQ(r.succeeded(), c.exited && c.exit_code == 0) << c.argv.back();
    }
}

// An empty argv, an empty program name, a missing file, a name not found on PATH, a file without
// the execute bit, and a directory must all report started false. This separates them from a child
// that ran and then failed.
TEST(RunProcess, ProgramsThatCannotStart) {
    TempDir dir;
    write_text(dir / "not-executable", "#!/bin/sh\nexit 0\n");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {dir / "missing"},
        {"kv-no-such-program-anywhere"},
        {dir / "not-executable"},
        {dir.path()},
    };
    for (const auto& argv : cases) {
        win32::ProcessResult r = win32::run_process(argv);
        EXPECT_FALSE(r.started) << (argv.empty() ? "(none)" : argv[0]);
        EXPECT_FALSE(r.succeeded());
    }
}

// If any path or argument went through a shell, touch or the redirection would create x, y, z or
// w. The working directory is set to dir so that such files would land where the final loop looks.
// The script brackets each argument, so the trailing empty argument shows as "[]".
TEST(RunProcess, PathWithShellCharactersRunsExactlyThatFile) {
    TempDir dir;
    const std::string folder = dir / "a b;$(touch x)";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string script = folder + "/run me `touch y`.sh";
    write_script(script,
                 "out=\"$1\"; shift\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > "
                 "\"$out\"\nexit 0\n");
    // Restores the working directory when the test leaves, even through an ASSERT.
    win32::CurrentDirectoryGuard guard;
    ASSERT_TRUE(win32::set_current_directory(dir.path()));

    win32::ProcessResult r =
        win32::run_process({script, dir / "args.txt", "two words", "$(touch z)", "';|&>w", ""});
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(read_file(dir / "args.txt"), "[two words]\n[$(touch z)]\n[';|&>w]\n[]\n");
    for (const char* stray : {"x", "y", "z", "w"}) EXPECT_FALSE(exists(dir / stray)) << stray;
}

// Parses after the last ')' so that a comm containing blanks or parentheses cannot shift the
// fields. Returns -1 when the file is unreadable (empty text has no ')') or the fields do not
// parse.
pid_t parent_of(pid_t pid) {
    // /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold blanks.
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    char state = 0;
    int ppid = -1;
    if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return -1;
    return ppid;
}

TEST(SpawnDetached, LeavesNoZombie) {
    pid_t pid = win32::spawn_detached({"sleep", "0.5"});
    ASSERT_GT(pid, 0);
    // The program is not our child, and the process between was reaped: this
    // process has no child left to become a zombie.
    pid_t parent = parent_of(pid);
    EXPECT_GT(parent, 0);
    EXPECT_NE(parent, getpid());
    // errno is cleared so that the ECHILD checked below comes from this waitpid. ECHILD with
    // WNOHANG means this process has no children at all, running or zombie.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // Programs that cannot start return -1 and must also leave no child behind, as the second
    // waitpid check confirms.
    EXPECT_EQ(win32::spawn_detached({"/nonexistent/program"}), -1);
    EXPECT_EQ(win32::spawn_detached({"kv-no-such-program-anywhere", "x"}), -1);
    EXPECT_EQ(win32::spawn_detached({}), -1);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(Processes, InheritNoDescriptorsButTheStandardOnes) {
    TempDir dir;
    int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    // A descriptor of 3 or more is not a standard one, so its absence in the child shows it was
    // closed rather than merely reused.
    ASSERT_GE(fd, 3);
    const std::string check = "test -e /proc/self/fd/" + std::to_string(fd);
    EXPECT_TRUE(
        win32::run_process({"/bin/sh", "-c", "test -e /proc/self/fd/0 && ! " + check}).succeeded());
    // The result is written to out.tmp and then renamed, so out appears only once complete and
    // wait_until cannot read a partial file.
    ASSERT_GT(win32::spawn_detached({"/bin/sh", "-c",
                                     "if " + check + "; then echo leaked; else echo closed; fi > " +
                                         (dir / "out.tmp") + "; mv " + (dir / "out.tmp") + " " +
                                         (dir / "out")}),
              0);
    EXPECT_TRUE(wait_until([&] { return exists(dir / "out"); }));
    EXPECT_EQ(read_file(dir / "out"), "closed\n");
    close(fd);
}

TEST(ShellOpen, StartsTheProgramAtThePath) {
    TempDir dir;
    const std::string script = dir / "open me;$(touch x).sh";
    write_script(script, "touch \"" + (dir / "opened") + "\"\n");
    // The script name contains ";$(touch x)", so a file x would show that the path was passed
    // through a shell.
    EXPECT_TRUE(win32::shell_open(script));
    EXPECT_TRUE(wait_until([&] { return exists(dir / "opened"); }));
    EXPECT_FALSE(exists(dir / "x"));
    EXPECT_FALSE(win32::shell_open(dir / "missing"));
}

TEST(ProcessSnapshot, FindsAChildByItsFullExecutableName) {
    TempDir dir;
    // Longer than the 15 characters /proc/<pid>/comm keeps; this process's id
    // in it keeps a test run beside another build's run from seeing its sleeper.
    const std::string name = "kv_snapshot_sleeper_" + std::to_string(getpid());
    // An upper-case copy for checking that the name lookup ignores case and a ".EXE" suffix.
    std::string shouted = name;
    for (char& c : shouted) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const std::string program = dir / name;
    write_text(program, read_file("/bin/sleep"));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // The process must not be found before it is spawned; otherwise a match later would prove
    // nothing.
    ASSERT_FALSE(win32::is_process_running(name));

    pid_t pid = win32::spawn_detached({program, "30"});
    ASSERT_GT(pid, 0);
    std::vector<win32::ProcessEntry> snapshot = win32::process_snapshot();
    auto found =
        std::find_if(snapshot.begin(), snapshot.end(), [&](const auto& e) { return e.pid == pid; });
    ASSERT_NE(found, snapshot.end());
    EXPECT_EQ(found->name, name);
    EXPECT_EQ(found->path, program);

    for (const std::string& query : {name, shouted + ".EXE", name + ".exe"})
        EXPECT_TRUE(win32::is_process_running(query)) << query;
    // A truncated prefix, a longer name and an empty query must not match, so matching is on the
    // whole name, not on what comm keeps.
    for (const std::string& query : {std::string("kv_snapshot_slee"), name + "x", std::string("")})
        EXPECT_FALSE(win32::is_process_running(query)) << query;
    EXPECT_TRUE(win32::is_process_running("win32_test"));  // this program

    // The sleeper is not our child, so its end is awaited by polling is_process_running rather
    // than by waitpid.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_TRUE(wait_until([&] { return !win32::is_process_running(name); }));
}

// Processes end while a snapshot reads their /proc files; such a process is
// skipped or listed, never an error.
TEST(ProcessSnapshot, ProcessesEndingDuringTheSnapshot) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> churn;
    // Four threads keep starting and reaping /bin/true, so processes vanish while the snapshots
    // below read /proc.
    for (int t = 0; t < 4; ++t)
        churn.emplace_back([&] {
            while (!stop) win32::run_process({"/bin/true"});
        });
    for (int i = 0; i < 500; ++i) EXPECT_NO_THROW(win32::process_snapshot());
    stop = true;
    for (std::thread& t : churn) t.join();
}

}  // namespace
