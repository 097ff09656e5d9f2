#include "main_window.h"

#include <QLabel>
#include <QMovie>
#include <string>
#include <vector>

#include "ui_main_window.h"
#include "upgrade/launcher.h"
#include "win32/process.h"

namespace {

constexpr const char* kWaitingAnimation = ":images/image_rsc/logo/waiting.gif";

// A title bar with minimise and maximise buttons and no close button: only
// the worker ends the window. (Qt adds the system-menu hint by itself.)
constexpr Qt::WindowFlags kWindowFlags = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowMinimizeButtonHint |
                                         Qt::WindowMaximizeButtonHint;
static_assert(static_cast<int>(kWindowFlags) == 0x0200D000);

// The installer is started from an argv vector, never a shell, so a path with
// spaces or shell characters runs exactly that file. A bare name means the
// file in the current folder, not a program found through PATH.
std::vector<std::string> installer_argv(const std::string& pkg_path) {
    std::string program = pkg_path;
    if (program.find('/') == std::string::npos) program = "./" + program;
    return {program, upgrade::kSilentSwitch};
}

}  // namespace

void setupMainWindowUi(Ui::MainWindow* form, QMainWindow* window) { form->setupUi(window); }

MainWindow::MainWindow(const std::string& app_name, const std::string& pkg_path, QWidget* parent)
    : QMainWindow(parent), ui_(new Ui::MainWindow), app_name_(app_name), pkg_path_(pkg_path) {
    setupMainWindowUi(ui_, this);
    setWindowTitle(tr("Installation"));
    ui_->label_text->setText(tr("Installation in progress, please wait..."));
    setWindowFlags(kWindowFlags);

    // Owned by the window; the label only shows it.
    auto* movie = new QMovie(QString::fromLatin1(kWaitingAnimation), QByteArray(), this);
    ui_->label_gif->setMovie(movie);
    movie->setCacheMode(QMovie::CacheAll);
    movie->setScaledSize(QSize(ui_->label_gif->width(), ui_->label_gif->height()));
    movie->start();
    ui_->label_gif->show();

    connect(this, &MainWindow::closeWnd, this, &QWidget::close, Qt::QueuedConnection);

    if (KVBase_OpenThread(installWorker, this, &worker_) != KVBASE_OK || worker_ == nullptr) {
        // No worker will ever close the window: report the install as failed
        // as soon as the event loop runs instead of waiting forever.
        succeeded_ = false;
        emit closeWnd();
    }
}

MainWindow::~MainWindow() {
    KVBase_CloseThread(worker_);
    worker_ = nullptr;
    delete ui_;
}

void installWorker(void* /*unused*/, void* window) {
    auto* self = static_cast<MainWindow*>(window);
    bool succeeded = false;
    try {
        // A status that cannot be read or a death by a signal is a failure.
        succeeded = win32::run_process(installer_argv(self->pkg_path_)).succeeded();
    } catch (...) {
        succeeded = false;
    }
    self->succeeded_ = succeeded;
    emit self->closeWnd();
}
