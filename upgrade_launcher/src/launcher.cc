/*
 * Runs the launcher's two kinds of job. A record job creates a version manager, posts one install
 * or uninstall record and destroys it, with no GUI. An upgrade job builds a QApplication, waits
 * for the suite application to exit, shows the progress window until its worker closes it, reports
 * the result in a box and relaunches the application on success. run_launcher picks the job from
 * the parsed type; it needs a non-empty app name, and a package path too for upgrades.
 */
#include "upgrade/launcher.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <chrono>
#include <memory>
#include <thread>

#include "main_window.h"
#include "suite/brxversion.h"

// The resources live in this static library; register them explicitly, as the
// linker may drop an object nothing refers to. Must be outside any namespace.
static void init_upgrade_resources() { Q_INIT_RESOURCE(upgrade); }

namespace upgrade {
namespace {

constexpr const char* kTranslation = ":translation/upgrade/Upgrade_zh_CN.qm";
constexpr std::chrono::milliseconds kWaitPoll{20};

void post_record(const CommandLine& values) {
    KVVersionMgr* mgr = nullptr;
    // The manager is used only when creation left a non-null pointer; otherwise nothing is
    // written.
    KVVersion_CreateMgr(&mgr);
    if (mgr == nullptr) return;
    if (values.type == kTypePostInstall) {
        KVVersion_PostInstallInfo(mgr, values.app_name.c_str(), values.desc.c_str());
    } else {
        KVVersion_PostUninstallInfo(mgr, values.app_name.c_str(), values.desc.c_str());
    }
    KVVersion_DestroyMgr(mgr);
}

void show_result(bool succeeded) {
    QMessageBox box(succeeded ? QMessageBox::Information : QMessageBox::Critical,
                    succeeded ? QObject::tr("tip") : QObject::tr("error"),
                    succeeded ? QObject::tr("install succeed!") : QObject::tr("install failed!"),
                    QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QObject::tr("yes"));
    box.exec();
}

void run_upgrade(int argc, char** argv, const CommandLine& values) {
    init_upgrade_resources();
    // QApplication keeps a reference to argc, so it gets a local copy that outlives the
    // application object.
    int app_argc = argc;
    QApplication app(app_argc, argv);

    // No time limit: the installer must not replace a running application.
    while (isAppRunning(values.app_name)) std::this_thread::sleep_for(kWaitPoll);

    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QString::fromLatin1(kTranslation)))
        app.installTranslator(translator.get());

    // The window is destroyed at the end of this block, after the result box and the relaunch, and
    // before the translator is removed.
    bool succeeded = false;
    {
        MainWindow window(values.app_name, values.pkg_path);
        if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            const QRect screen = primary->geometry();
            // Centres the window on the primary screen; on 800x600 a 460x152 window goes to
            // ((800-460)/2, (600-152)/2) = (170, 224).
            window.move((screen.width() - window.width()) / 2,
                        (screen.height() - window.height()) / 2);
        }
        window.show();
        // Returns once the worker's queued closeWnd has closed the window.
        app.exec();
        succeeded = window.installSucceeded();

        show_result(succeeded);
        // Checked again so that a copy started while the box was open is not launched a second
        // time.
        if (succeeded && !isAppRunning(values.app_name)) relaunchApp(values.app_name);
    }
    app.removeTranslator(translator.get());
}

}  // namespace

int run_launcher(int argc, char** argv) {
    const CommandLine values = parse_command_line(argc, argv);
    if (values.type == kTypePostInstall || values.type == kTypePostUninstall) {
        if (!values.app_name.empty()) post_record(values);
    } else if (values.type == kTypeUpgrade) {
        if (!values.app_name.empty() && !values.pkg_path.empty()) run_upgrade(argc, argv, values);
    }
    return 0;
}

}  // namespace upgrade
