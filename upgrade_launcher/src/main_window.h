// The progress window of an upgrade run and its installer worker.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <string>

#include "suite/brxbase.h"

namespace Ui {
class MainWindow;
}

// Shows the waiting animation while the worker runs the package; the worker's
// closeWnd() closes it on the GUI thread. The class lives outside any
// namespace so that its translation context is "MainWindow".
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(const std::string& app_name, const std::string& pkg_path, QWidget* parent = nullptr);
    // Joins the worker before anything it may touch is freed.
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Meaningful once the window has closed.
    bool installSucceeded() const { return succeeded_.load(); }

signals:
    void closeWnd();

private:
    friend void installWorker(void* unused, void* window);

    Ui::MainWindow* ui_;
    std::string app_name_;
    std::string pkg_path_;
    KVBase_Thread worker_ = nullptr;
    std::atomic<bool> succeeded_{false};
};

// Builds the form (the objects of main_window.ui) on `window`.
void setupMainWindowUi(Ui::MainWindow* form, QMainWindow* window);

// The worker thread: runs the package silently, stores whether it succeeded
// and asks the window to close. `window` is the MainWindow.
void installWorker(void* unused, void* window);
