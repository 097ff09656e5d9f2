// Test harness for driving a data source through the road of one scan.
//
// A `twain_harness` sets up, for one test:
// - a temporary folder and a registry file in it (KV_REGISTRY_FILE) whose
//   HKEY_LOCAL_MACHINE\SOFTWARE\KorvoScan\AppDirectory names the build's bin
//   folder, where libskanvel.so (the simulated scanner) lies;
// - the simulated scanner reset to an empty scripted scenario (no options,
//   no events, no images; every export and device answer succeeds);
// - the source manager stand-in (libtwaindsm.so.2) with its memory counters
//   reset and its notifications cleared.
// open_ds registers the harness's own notification callback (DAT_CALLBACK2)
// for the application, as a Linux application does after MSG_OPENDS; a
// notification may then arrive on the source's own thread.
// It loads a data source file through the source manager and sends it
// triplets as up to four applications (identities Id 101, 102, ...).
// The destructor unloads the source, restores KV_REGISTRY_FILE and removes
// the temporary folder. One harness at a time per process.
//
// A data source does not unload the scanner library when it is itself
// unloaded with sources still open; close what a test opened, or
// libskanvel.so stays loaded (and initialised) for the rest of the process.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kvtest/environment.h"
#include "skanvel/scanner_device.h"
#include "skanvel_sim/sim.h"
#include "twain/twain_defs.h"
#include "twain_dsm/dsm_control.h"

namespace twain_test {

struct notification {
    TW_UINT32 source_id = 0;
    TW_UINT32 app_id = 0;
    TW_UINT16 msg = 0;
    TW_UINT16 answer = 0;  // what the source manager answered the source
};

class twain_harness {
public:
    static constexpr int kApplications = 4;

    twain_harness();
    ~twain_harness();
    twain_harness(const twain_harness&) = delete;
    twain_harness& operator=(const twain_harness&) = delete;

    // The folder of the running test program: <build>/bin.
    static std::string bin_dir();
    // The folder of the scanner library built without is_scanner_online.
    static std::string noonline_dir() { return bin_dir() + "/skanvel_noonline"; }
    const std::string& temp_dir() const { return temp_dir_; }
    const std::string& registry_file() const { return registry_file_; }

    // Copies a data source file into the temporary folder and returns the
    // copy's path, so a test can put files beside it (e.g. "first.cfg")
    // without touching the shared bin folder. Empty (and a test failure) on error.
    std::string stage_source(const std::string& path);
    // Writes `text` to temp_dir()/name and returns the path.
    std::string write_temp_file(const std::string& name, const std::string& text);

    // Registry: AppDirectory names `dir`; or the key holds no AppDirectory;
    // or the file holds exactly `ini_text`.
    void set_app_directory(const std::string& dir);
    void remove_app_directory();
    void write_registry(const std::string& ini_text);

    // The simulated scanner.
    skanvel_sim::state& sim() { return skanvel_sim::sim(); }
    void use_scenario(skanvel_sim::scenario s) { skanvel_sim::reset(std::move(s)); }
    void use_default_profile() { skanvel_sim::reset(skanvel_sim::default_profile()); }
    // Whether libskanvel.so from the AppDirectory folder (or `dir`) is loaded in the process.
    bool skanvel_loaded(const std::string& dir = {}) const;

    // The data source. load_source records a test failure and returns 0 when
    // the file cannot be loaded; otherwise the source's Id.
    TW_UINT32 load_source(const std::string& path);
    void unload_source();
    TW_UINT32 source_id() const { return source_id_; }
    // The source's identity as the source manager keeps it (with its Id).
    TW_IDENTITY source_identity() const;
    TW_IDENTITY& app(int index = 0) { return apps_[index]; }

    // DS_Entry(app(index), dg, dat, msg, data).
    TW_UINT16 call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data, int index = 0);
    // DAT_STATUS / MSG_GET.
    TW_STATUS status(int index = 0);
    // DAT_ENTRYPOINT / MSG_SET with the source manager's entry points.
    TW_UINT16 send_entrypoint(int index = 0);
    // DAT_ENTRYPOINT, then DAT_IDENTITY / MSG_OPENDS with the stored identity, as a manager opens a
    // source; after a successful open, the harness's callback is registered.
    TW_UINT16 open_ds(int index = 0);
    // DAT_CALLBACK2 / MSG_REGISTER_CALLBACK through DSM_Entry: the harness's
    // callback (answers as set_notification_answer says) for this application.
    TW_UINT16 register_callback(int index = 0);
    TW_UINT16 close_ds(int index = 0);
    TW_UINT16 enable_ds(bool show_ui, int index = 0, void* parent = nullptr);
    TW_UINT16 disable_ds(int index = 0);
    TW_UINT16 process_event(int index = 0);
    // DG_IMAGE / DAT_IMAGENATIVEXFER / MSG_GET; *handle receives the image handle.
    TW_UINT16 native_transfer(TW_HANDLE* handle, int index = 0);
    // DAT_PENDINGXFERS with `msg`; *count receives Count.
    TW_UINT16 pending_xfers(TW_UINT16 msg, TW_UINT16* count, int index = 0);

    // Notifications the source sent through DSM_Entry, oldest first.
    std::vector<notification> notifications() const;
    std::vector<TW_UINT16> notified_messages() const;
    void clear_notifications();
    // What the harness's callback answers a notification (TWRC_SUCCESS unless set).
    void set_notification_answer(TW_UINT16 answer) { notification_answer_ = answer; }
    // Waits until the harness's callback has received `count` messages in all
    // (from any thread); false after the timeout.
    bool wait_for_notifications(size_t count,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Memory handed out through the source manager's functions.
    kv_dsm_memory_counters memory() const;
    // The bytes of a handle (locked and unlocked again), and freeing it as an application does.
    std::vector<uint8_t> handle_bytes(TW_HANDLE handle) const;
    void free_handle(TW_HANDLE handle);
    void fail_allocations(uint32_t successes, uint32_t failures) {
        kv_dsm_fail_allocations(successes, failures);
    }

    // Since the harness was made: nothing leaked or left locked in the source
    // manager's memory, no scanner object still referenced, no scanner
    // protocol violation. (Counted from the harness's start, so that a test
    // that failed half-way does not fail the tests after it.)
    ::testing::AssertionResult clean() const;

private:
    static TW_UINT16 on_notify(pTW_IDENTITY source, pTW_IDENTITY app, TW_UINT32 dg, TW_UINT16 dat,
                               TW_UINT16 msg, TW_MEMREF ref_con);

    kvtest::TempDir temp_{"twain_harness"};
    std::string temp_dir_, registry_file_, app_directory_;
    std::optional<kvtest::EnvGuard> registry_env_;
    TW_UINT32 source_id_ = 0;
    TW_IDENTITY apps_[kApplications]{};
    std::atomic<TW_UINT16> notification_answer_{TWRC_SUCCESS};
    std::mutex received_lock_;
    std::condition_variable received_;
    size_t received_count_ = 0;
    int64_t base_handles_ = 0, base_locked_ = 0, base_lock_balance_ = 0;
    int base_devices_ = 0, base_images_ = 0;
};

// Names a shared object exports (defined global functions and objects of its
// dynamic symbol table), sorted; sanitizer runtime names are left out.
// Empty when the file cannot be read as a 64-bit ELF object.
std::vector<std::string> exported_symbols(const std::string& path);

// The scanner log without the option getters that the capability set-up asks.
std::vector<std::string> without_option_getters(std::vector<std::string> log);

}  // namespace twain_test
