// The launcher run in-process on the offscreen platform. A pre-routine gives
// every QApplication the launcher creates an event filter that records the
// progress window and a polling timer that reads and clicks the result box.
#include "upgrade/launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kvtest/environment.h"

// Declared for posix_spawn, which passes this environment to the child: the test's own, including
// the variables the fixture sets.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the test saw of one upgrade run.
struct Observation {
    // Set only by the first Show of the progress window; later Show events are ignored.
    bool window_seen = false;
    QSize window_size;
    QPoint window_pos;
    QSize screen_size;
    Qt::WindowFlags window_flags;
    QString window_title;
    QString label_text;
    bool animation_running = false;
    QSize animation_size;

    // Incremented by each poll that finds a modal message box, which that poll then clicks; the
    // tests expect exactly one.
    int boxes = 0;
    QString box_title;
    QString box_text;
    QStringList box_buttons;
    QMessageBox::Icon box_icon = QMessageBox::NoIcon;
    // True when the box has no parent widget, as show_result builds it.
    bool box_parentless = false;

    std::function<void()> on_box;  // runs while the box is open, before it is clicked
};

// Shared by the event filter and the poll timer, which run inside run_launcher's event loop; while
// it is null both do nothing.
Observation* g_observation = nullptr;

// Records the progress window when it is shown (a Show event, so even an
// installer that ends at once cannot close it unseen).
class WindowWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    // Acts only on the Show event of a top-level widget named "MainWindow", and always returns
    // false so the event still reaches the widget.
    bool eventFilter(QObject* object, QEvent* event) override {
        Observation* seen = g_observation;
        auto* w = qobject_cast<QWidget*>(object);
        if (seen == nullptr || event->type() != QEvent::Show || w == nullptr || !w->isWindow() ||
            w->objectName() != "MainWindow" || seen->window_seen) {
            return false;
        }
        seen->window_seen = true;
        seen->window_size = w->size();
        seen->window_pos = w->pos();
        // The screen size is stored so the centring check works whatever size the offscreen screen
        // has.
        seen->screen_size = QGuiApplication::primaryScreen()->geometry().size();
        seen->window_flags = w->windowFlags();
        seen->window_title = w->windowTitle();
        // The labels are found by object name; a missing label leaves its field empty.
        if (auto* text = w->findChild<QLabel*>("label_text")) seen->label_text = text->text();
        if (auto* gif = w->findChild<QLabel*>("label_gif"); gif && gif->movie()) {
            seen->animation_running = gif->movie()->state() == QMovie::Running;
            seen->animation_size = gif->movie()->scaledSize();
        }
        return false;
    }
};

// Reads and clicks the result box; it waits for the click, so polling is safe.
void poll_box() {
    Observation* seen = g_observation;
    if (seen == nullptr) return;
    // While exec() runs the result box it is the active modal widget; any other widget, or none,
    // is skipped.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++seen->boxes;
        seen->box_title = box->windowTitle();
        seen->box_text = box->text();
        seen->box_icon = box->icon();
        seen->box_parentless = box->parentWidget() == nullptr;
        seen->box_buttons.clear();
        for (QAbstractButton* b : box->buttons()) seen->box_buttons << b->text();
        // on_box runs before the click, while the launcher is still blocked in the box.
        if (seen->on_box) seen->on_box();
        // Clicks the first button; show_result's box has only Ok, so this ends exec() and hands
        // control back to the launcher.
        box->buttons().value(0)->click();
    }
}

// Runs as a Qt pre-routine when each QApplication is built, so the filter and the 10 ms timer
// exist before run_upgrade shows the window; both are children of the application and die with it.
void attach_observer() {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new WindowWatcher(app));
    auto* timer = new QTimer(app);
    QObject::connect(timer, &QTimer::timeout, poll_box);
    timer->start(10);
}

// A file that does not exist gives an empty string, which the tests read as "no records".
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Lines without their newlines; a missing file gives no lines.
std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Starts the program by its path with no PATH search and with the test's environment; returns -1
// when posix_spawn fails. The pointers come from args, which outlives the call.
pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

class UpgradeLauncher : public ::testing::Test {
protected:
    // The flag keeps the pre-routine registered only once, even if the suite is set up again.
    static void SetUpTestSuite() {
        static bool registered = false;
        if (!registered) qAddPreRoutine(attach_observer);
        registered = true;
    }

    void SetUp() override {
        // A space in the folder name, as in a real installation path.
        temp_.emplace("upgrade launcher");
        ASSERT_FALSE(temp_->path().empty());
        dir_ = temp_->path();
        fs::create_directories(dir_ / "app dir");
        events_ = dir_ / "events.log";
        records_ = dir_ / "records.txt";
        registry_ = dir_ / "registry.ini";
        // Copied into the temp folder so the path registered below matches only processes this
        // test starts.
        scanner_ = dir_ / "app dir" / "Scanner";
        const char* fake = std::getenv("KV_FAKE_SCANNER");
        ASSERT_NE(fake, nullptr);
        fs::copy_file(fake, scanner_);
        write_registry("Application=" + scanner_.string());
        // A std::list keeps each guard in place as more are added; they live until TearDown clears
        // the list.
        env_.emplace_back("KV_REGISTRY_FILE", registry_.c_str());
        env_.emplace_back("KV_VERSION_RECORD_FILE", records_.c_str());
        env_.emplace_back("KV_FAKE_SCANNER_LOG", events_.c_str());
        env_.emplace_back("KV_VERSION_FAIL", std::nullopt);
        env_.emplace_back("KV_BRXBASE_FAIL_THREAD", std::nullopt);
        // Points the observers at this test's Observation; TearDown clears the pointer before
        // seen_ goes away.
        g_observation = &seen_;
    }

    void TearDown() override {
        g_observation = nullptr;
        // Kills and reaps any scanner still alive, such as the 120000 ms one, before temp_ is
        // reset.
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        env_.clear();
        temp_.reset();
    }

    void write_registry(const std::string& application_line) {
        // Replaces the whole file; passing "" or "Application=" gives a missing or an empty value.
        std::ofstream(registry_) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\BriselScan]\n"
                                 << application_line << "\n";
    }

    // A fake installer: logs "install" and its argv (tab-separated) to the
    // events log, waits, then runs `ending` (e.g. "exit 0").
    fs::path make_installer(const std::string& name, const std::string& ending,
                            const char* delay = "0") {
        // The package folder also has a space in its name.
        fs::path folder = dir_ / "pkg dir";
        fs::create_directories(folder);
        fs::path path = folder / name;
        // The script prints "install" and then "$0" and each argument with a tab before each, so
        // the line shows exactly how the launcher ran it, e.g. "install\t<path>\t/verysilent".
        std::ofstream(path)
            << "#!/bin/sh\n"
            << "{ printf 'install'; for a in \"$0\" \"$@\"; do printf '\\t%s' \"$a\"; "
               "done; printf '\\n'; } >> '"
            << events_.string() << "'\n"
            << "sleep " << delay << "\n"
            << ending << "\n";
        // The execute bit is needed for the launcher to run the script directly.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    pid_t start_scanner(int alive_ms) {
        // The alive time becomes the scanner's only argument, so its start line reads
        // "scanner-start\t<ms>".
        pid_t pid = spawn({scanner_.string(), std::to_string(alive_ms)});
        if (pid > 0) children_.push_back(pid);
        // Until it has logged its start, /proc may still show the spawning image.
        for (int i = 0; i < 500 && read_file(events_).find("scanner-start") == std::string::npos;
             ++i)
            std::this_thread::sleep_for(2ms);
        return pid;
    }

    // An upgrade of `app` with `installer` as its package.
    int upgrade(const std::string& app, const fs::path& installer) {
        return run({"-type=upgrade", "-appName=" + app, "-pkgpath=" + installer.string()});
    }

    // Prepends a program name, as a real argv has; run_launcher parses from the second argument
    // on.
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "BRXUpgradeApp");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Runs the launcher in this process, so the pre-routine's observers see its QApplication.
        return upgrade::run_launcher(static_cast<int>(args.size()), argv.data());
    }

    // Waits until the events log has `count` lines, then a little longer to
    // catch any unexpected extra line.
    std::vector<std::string> events_after(size_t count) {
        // At most 500 polls of 10 ms, about 5 s, before the extra 150 ms wait.
        for (int i = 0; i < 500 && read_lines(events_).size() < count; ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(150ms);
        return read_lines(events_);
    }

    std::optional<kvtest::TempDir> temp_;
    fs::path dir_, events_, records_, registry_, scanner_;
    std::list<kvtest::EnvGuard> env_;
    std::vector<pid_t> children_;
    Observation seen_;
};

// The line the fake installer writes when run the way the window's worker runs it: the package
// path, then the silent switch.
std::string install_line(const fs::path& installer) {
    return "install\t" + installer.string() + "\t/verysilent";
}

// Each case checks the records file and that no window or box appeared. A missing or empty app
// name, an unknown or bare type, or an upgrade with no package path writes nothing.
TEST_F(UpgradeLauncher, RecordJobsWriteOneRecordEach) {
    struct Case {
        std::vector<std::string> args;
        std::string records;
    };
    const Case cases[] = {
        {{"-type=postinstallinfo", "-appName=Scanner", "-desc=4.1034 build"},
         "install\tScanner\t4.1034 build\n"},
        {{"-type=postuninstallinfo", "-appName=Scanner"}, "uninstall\tScanner\t\n"},
        {{"-appName=Viewer", "-type=postinstallinfo", "-desc=a\tb"}, "install\tViewer\ta\\tb\n"},
        {{"-type=postinstallinfo"}, ""},
        {{"-type=postuninstallinfo", "-appName="}, ""},
        {{"-type=postinstall", "-appName=Scanner"}, ""},
        {{"-type", "-appName=Scanner"}, ""},
        {{"-type=upgrade", "-appName=Scanner"}, ""},
        {{"-type=upgrade", "-pkgpath=/x"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) trace += a + " ";
        SCOPED_TRACE(trace);
        // Removed before each run so its content reflects that run alone.
        fs::remove(records_);
        EXPECT_EQ(run(c.args), 0);
        EXPECT_EQ(read_file(records_), c.records);
        EXPECT_EQ(seen_.boxes, 0);
        EXPECT_FALSE(seen_.window_seen);
    }
}

TEST_F(UpgradeLauncher, NoRecordWhenTheManagerCannotBeCreated) {
    // With this switch set the test expects no records file, which matches post_record's early
    // return when no manager exists.
    kvtest::EnvGuard fail("KV_VERSION_FAIL", "create");
    EXPECT_EQ(run({"-type=postinstallinfo", "-appName=Scanner"}), 0);
    EXPECT_FALSE(fs::exists(records_));
}

TEST_F(UpgradeLauncher, SuccessfulUpgrade) {
    // Spaces, quotes and shell characters in the path run exactly that file.
    fs::path installer = make_installer("setup $(touch pwned); 'v2' &.sh", "exit 0");
    EXPECT_EQ(upgrade("Viewer", installer), 0);

    EXPECT_EQ(read_lines(events_), std::vector<std::string>{install_line(installer)});
    EXPECT_FALSE(fs::exists(dir_ / "pkg dir" / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));

    ASSERT_TRUE(seen_.window_seen);
    EXPECT_EQ(seen_.window_size, QSize(460, 152));
    EXPECT_EQ(seen_.window_pos, QPoint((seen_.screen_size.width() - 460) / 2,
                                       (seen_.screen_size.height() - 152) / 2));
    // Pins the exact numbers when the screen is 800x600.
    if (seen_.screen_size == QSize(800, 600)) {
        EXPECT_EQ(seen_.window_pos, QPoint(170, 224));
    }
    // Qt itself adds the system-menu hint to windows with min/max buttons.
    EXPECT_EQ(static_cast<int>(seen_.window_flags) & 0x0200D000, 0x0200D000);
    // No close button: only the worker may end the window.
    EXPECT_FALSE(seen_.window_flags & Qt::WindowCloseButtonHint);
    // These are the translated texts, so they also show that the translation resource loaded.
    EXPECT_EQ(seen_.window_title.toStdString(), "安装");
    EXPECT_EQ(seen_.label_text.toStdString(), "安装中，请稍候...");
    EXPECT_TRUE(seen_.animation_running);
    EXPECT_EQ(seen_.animation_size, QSize(41, 41));

    EXPECT_EQ(seen_.boxes, 1);
    EXPECT_EQ(seen_.box_title.toStdString(), "提示");
    EXPECT_EQ(seen_.box_text.toStdString(), "安装成功！");
    EXPECT_EQ(seen_.box_buttons, QStringList{QString::fromUtf8("确定")});
    EXPECT_EQ(seen_.box_icon, QMessageBox::Information);
    EXPECT_TRUE(seen_.box_parentless);
}

TEST_F(UpgradeLauncher, FailedInstallsShowTheErrorBox) {
    struct Case {
        const char* name;
        std::string ending;  // how the fake installer ends; empty: no installer at all
        bool runs;
    };
    const Case cases[] = {
        {"nonzero exit", "exit 3", true},
        {"killed by a signal", "kill -KILL $$", true},
        {"stopped by SIGTERM", "kill -TERM $$", true},
        {"missing package", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(events_);
        // Reset for each case; g_observation still points at seen_.
        seen_ = Observation{};
        // The missing-package case uses a path never created, so no script runs and no install
        // line appears.
        fs::path installer = c.ending.empty() ? dir_ / "pkg dir" / "absent setup.sh"
                                              : make_installer("setup v2.sh", c.ending);
        EXPECT_EQ(upgrade("Scanner", installer), 0);
        EXPECT_EQ(seen_.boxes, 1);
        EXPECT_EQ(seen_.box_title.toStdString(), "错误");
        EXPECT_EQ(seen_.box_text.toStdString(), "安装失败！");
        EXPECT_EQ(seen_.box_buttons, QStringList{QString::fromUtf8("确定")});
        EXPECT_EQ(seen_.box_icon, QMessageBox::Critical);
        // Neither a failure nor a missing package restarts the application.
        std::vector<std::string> expected;
        if (c.runs) expected.push_back(install_line(installer));
        // events_after waits for the expected lines and then 150 ms more, so a late relaunch line
        // would still show up.
        EXPECT_EQ(events_after(expected.size()), expected);
    }
}

// A bare package name is the file in the current folder, never a program
// found through PATH.
TEST_F(UpgradeLauncher, BareNameRunsTheFileInTheCurrentFolder) {
    fs::path installer = make_installer("setup.sh", "exit 0");
    fs::create_directories(dir_ / "bin");
    // A script with the same name, in a folder put first on PATH, would write "from-path" if it
    // were the one run.
    std::ofstream(dir_ / "bin" / "setup.sh")
        << "#!/bin/sh\necho from-path >> '" << events_.string() << "'\n";
    fs::permissions(dir_ / "bin" / "setup.sh", fs::perms::owner_all);
    kvtest::EnvGuard path("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin");
    int code = 0;
    {
        // The package folder is the current directory only inside this block.
        const kvtest::CwdGuard in_folder(installer.parent_path());
        ASSERT_TRUE(in_folder.entered());
        code = run({"-type=upgrade", "-appName=Viewer", "-pkgpath=setup.sh"});
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen_.box_text.toStdString(), "安装成功！");
    // The launcher turned "setup.sh" into "./setup.sh", which the script records as its $0.
    EXPECT_EQ(read_lines(events_), std::vector<std::string>{"install\t./setup.sh\t/verysilent"});
}

TEST_F(UpgradeLauncher, WorkerThatCannotStartIsAFailedInstall) {
    // Used here so the worker thread cannot start; the expected result is the error box and no
    // installer line.
    kvtest::EnvGuard refuse("KV_BRXBASE_FAIL_THREAD", "1");
    fs::path installer = make_installer("setup.sh", "exit 0");
    EXPECT_EQ(upgrade("Scanner", installer), 0);
    EXPECT_EQ(seen_.boxes, 1);
    EXPECT_EQ(seen_.box_text.toStdString(), "安装失败！");
    // events_after(0) returns at once and then waits 150 ms, so a late installer line would still
    // be caught.
    EXPECT_EQ(events_after(0), std::vector<std::string>{});
}

// An upgrade of the scanner waits for it and relaunches it once; one of
// another application neither waits nor relaunches.
TEST_F(UpgradeLauncher, ScannerRunningAtTheStart) {
    const fs::path installer = make_installer("setup.sh", "exit 0", "0");
    const std::string install = install_line(installer);
    const struct {
        const char* app;
        int alive_ms;
        std::vector<std::string> events;
    } cases[] = {
        // The relaunch starts the registered program without arguments.
        {"Scanner",
         400,
         {"scanner-start\t400", "scanner-end", install, "scanner-start", "scanner-end"}},
        // Alive far longer than a loaded sanitizer run takes; the fixture
        // kills it at the end.
        {"scanner", 120000, {"scanner-start\t120000", install}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app);
        fs::remove(events_);
        seen_ = Observation{};
        // start_scanner returns once the scanner has logged its start, so it is already running
        // when the upgrade begins.
        start_scanner(c.alive_ms);
        EXPECT_EQ(upgrade(c.app, installer), 0);
        EXPECT_EQ(seen_.box_text.toStdString(), "安装成功！");
        EXPECT_EQ(events_after(c.events.size()), c.events);
    }
}

TEST_F(UpgradeLauncher, NoRelaunchWhenScannerIsRunningAgain) {
    fs::path installer = make_installer("setup.sh", "exit 0", "0");
    // Starts the scanner while the result box is open, so the check after the box finds it running
    // and starts no second copy.
    seen_.on_box = [this] { start_scanner(5000); };
    EXPECT_EQ(upgrade("Scanner", installer), 0);
    EXPECT_EQ(seen_.boxes, 1);
    EXPECT_EQ(events_after(2),
              (std::vector<std::string>{install_line(installer), "scanner-start\t5000"}));
}

TEST_F(UpgradeLauncher, WithoutRegisteredPathNoWaitAndNoRelaunch) {
    // An empty line leaves no Application value and "Application=" leaves it empty; either way
    // there is no wait and no relaunch, so only the install line appears.
    for (const char* line : {"", "Application="}) {
        SCOPED_TRACE(line);
        fs::remove(events_);
        write_registry(line);
        fs::path installer = make_installer("setup.sh", "exit 0", "0");
        EXPECT_EQ(upgrade("Scanner", installer), 0);
        EXPECT_EQ(events_after(1), std::vector<std::string>{install_line(installer)});
    }
}

TEST_F(UpgradeLauncher, IsAppRunningComparesTheRegisteredPath) {
    // Before any scanner starts, no process runs the copied scanner's path.
    EXPECT_FALSE(isAppRunning("Scanner"));
    pid_t pid = start_scanner(10000);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(isAppRunning("Scanner"));
    // The name check is case-sensitive, unlike the path comparison below.
    EXPECT_FALSE(isAppRunning("scanner"));
    EXPECT_FALSE(isAppRunning("Viewer"));
    // Paths compare without regard to case, as the registry's do.
    std::string upper = scanner_.string();
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    write_registry("Application=" + upper);
    EXPECT_TRUE(isAppRunning("Scanner"));
    // A path that no process runs gives false even while the scanner is alive.
    write_registry("Application=" + (dir_ / "other" / "Scanner").string());
    EXPECT_FALSE(isAppRunning("Scanner"));
}

// The program itself: exit code 0 and no output, whatever the arguments.
TEST_F(UpgradeLauncher, ProgramExitsWithZero) {
    // The built launcher binary, run as its own process through the shell so its real exit code
    // and output can be checked.
    const char* program = std::getenv("KV_UPGRADE_APP");
    ASSERT_NE(program, nullptr);
    struct Case {
        std::vector<std::string> args;
        std::string records;
    };
    const Case cases[] = {
        {{"-type=postinstallinfo", "-appName=Scanner", "-desc=d"}, "install\tScanner\td\n"},
        {{"-type=upgrade", "-appName=Scanner"}, ""},
        {{"-type=bogus"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        fs::remove(records_);
        fs::path out = dir_ / "output.txt";
        // Each part is wrapped in single quotes so spaces in the temp path survive the shell;
        // stdout and stderr both go to the output file, which must end up empty.
        std::string command = std::string("'") + program + "'";
        for (const std::string& a : c.args) command += " '" + a + "'";
        command += " > '" + out.string() + "' 2>&1";
        SCOPED_TRACE(command);
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(read_file(out), "");
        EXPECT_EQ(read_file(records_), c.records);
    }
}

}  // namespace
