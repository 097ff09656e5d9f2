/*
 * Sets up, for each test, an isolated place to load one data source through the source manager's
 * control functions. That place is a temporary folder with a registry file named by an environment
 * variable, a reset simulated scanner, and zeroed memory counters and notifications. Tests then
 * send triplets to the source as one of kApplications fixed application identities, and each call
 * goes through kv_dsm_call_source with the Id kept in source_id_. The constructor takes baselines
 * of the memory and scanner counters, which clean() later compares against. The static callback
 * counts notifications under a mutex and wakes wait_for_notifications. Two free helpers list the
 * exported dynamic symbols of a 64-bit ELF file and filter a scanner log.
 */
#include "twain_harness/harness.h"

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "twain/identity.h"

namespace twain_test {

namespace fs = std::filesystem;

namespace {
// Environment variable that carries the registry file's path; registry_env_ sets it for the
// lifetime of the harness.
constexpr const char* kRegistryVariable = "KV_REGISTRY_FILE";
// Section line written at the top of every generated registry file, so AppDirectory or
// InstallDirectory falls under this key.
constexpr const char* kScannerKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KorvoScan]";
// Application Ids count up from here: with kApplications of 4, apps_[0] to apps_[3] get Ids 101 to
// 104.
constexpr TW_UINT32 kFirstAppId = 101;

// Both text fields embed the Id, so Id 102 gives the product name "Application 102" and each
// application identity is distinct.
void fill_app_identity(TW_IDENTITY& id, TW_UINT32 app_id) {
    const std::string info = "test application " + std::to_string(app_id);
    const std::string name = "Application " + std::to_string(app_id);
    // DF_APP2 marks the identity as a TWAIN 2 application; the supported groups are control and
    // image.
    id = kv::make_identity({app_id, 1, 0, TWLG_ENGLISH, TWCY_USA, info.c_str(), 2, 4,
                            DG_CONTROL | DG_IMAGE | DF_APP2, "KorvoScan tests", "Harness",
                            name.c_str()});
}
}  // namespace

// Order matters: the registry variable is set before the file is written, and the counters are
// read only after all resets, so the baselines describe a fresh state.
twain_harness::twain_harness() {
    // Recorded as a nonfatal test failure; construction carries on so that the destructor still
    // runs.
    if (temp_.path().empty()) ADD_FAILURE() << "cannot create a temporary folder";
    temp_dir_ = temp_.path().string();
    registry_file_ = temp_dir_ + "/registry.ini";
    registry_env_.emplace(kRegistryVariable, registry_file_);
    // By default AppDirectory names the test program's own folder, where the scanner library is
    // looked for.
    set_app_directory(bin_dir());
    // An empty scenario; tests that need options, events or images replace it with use_scenario.
    skanvel_sim::reset(skanvel_sim::scenario{});
    // The source manager's counters, injection settings and notification log are process-wide, so
    // each harness resets them before taking its baselines.
    kv_dsm_reset_memory_counters();
    kv_dsm_fail_allocations(0, 0);
    kv_dsm_clear_notifications();
    // Application index i gets Id 101 + i.
    for (int i = 0; i < kApplications; ++i) fill_app_identity(apps_[i], kFirstAppId + i);
    // clean() reports differences from these values rather than absolute counts, so leftovers from
    // an earlier failed test in the same process do not show up here.
    const kv_dsm_memory_counters c = memory();
    base_handles_ = c.live_handles;
    base_locked_ = c.locked_handles;
    base_lock_balance_ = c.lock_balance;  // 0 after the reset
    // Scanner reference counts come from the simulator's global state, read after its reset.
    base_devices_ = skanvel_sim::sim().live_devices;
    base_images_ = skanvel_sim::sim().live_images;
}

// The source is unloaded in the body, before any member is destroyed.
twain_harness::~twain_harness() {
    unload_source();
    kv_dsm_fail_allocations(0, 0);
    // The registry variable is put back, then the folder removed, as the members go.
}

// Follows the Linux /proc/self/exe link to the running program; if the link cannot be read, "." is
// returned instead.
std::string twain_harness::bin_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// The copy keeps the file name, so <bin>/twain_test_source.ds becomes <temp>/twain_test_source.ds,
// and it replaces an earlier copy of the same name.
std::string twain_harness::stage_source(const std::string& path) {
    const fs::path target = fs::path(temp_dir_) / fs::path(path).filename();
    std::error_code ec;
    fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        ADD_FAILURE() << "cannot copy " << path << ": " << ec.message();
        return {};
    }
    return target.string();
}

// Written in binary mode with truncation, so the file holds exactly text; the path is returned
// even after a write failure has been recorded.
std::string twain_harness::write_temp_file(const std::string& name, const std::string& text) {
    const std::string path = (fs::path(temp_dir_) / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) ADD_FAILURE() << "cannot write " << path;
    return path;
}

// Records the folder for skanvel_loaded and rewrites the whole file: dir "/b" gives the key line
// followed by "AppDirectory=/b".
void twain_harness::set_app_directory(const std::string& dir) {
    app_directory_ = dir;
    write_registry(std::string(kScannerKey) + "\nAppDirectory=" + dir + "\n");
}

// Clears app_directory_, so skanvel_loaded falls back to bin_dir(), and writes the key with
// InstallDirectory as its only value.
void twain_harness::remove_app_directory() {
    app_directory_.clear();
    write_registry(std::string(kScannerKey) + "\nInstallDirectory=" + bin_dir() + "\n");
}

// Truncates, so each call replaces the whole registry file rather than adding to it.
void twain_harness::write_registry(const std::string& ini_text) {
    std::ofstream out(registry_file_, std::ios::trunc);
    out << ini_text;
    if (!out) ADD_FAILURE() << "cannot write " << registry_file_;
}

// The folder is dir if given, else the recorded AppDirectory, else bin_dir(). RTLD_NOLOAD makes
// dlopen only report whether that exact file is already loaded, without loading it.
bool twain_harness::skanvel_loaded(const std::string& dir) const {
    const std::string folder =
        dir.empty() ? (app_directory_.empty() ? bin_dir() : app_directory_) : dir;
    const std::string path = folder + "/libskanvel.so";
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return false;
    ::dlclose(h);  // NOLOAD still takes a reference
    return true;
}

// Any earlier source is unloaded first, so the harness holds at most one. On failure source_id_
// stays 0, which unload_source treats as nothing loaded.
TW_UINT32 twain_harness::load_source(const std::string& path) {
    unload_source();
    TW_UINT32 id = 0;
    const int rc = kv_dsm_load_source(path.c_str(), &id);
    if (rc != 0) {
        ADD_FAILURE() << "cannot load the data source " << path << " (error " << rc << ")";
        return 0;
    }
    source_id_ = id;
    return id;
}

// Id 0 means nothing is loaded, so a second call, or the destructor after a test already unloaded,
// does nothing.
void twain_harness::unload_source() {
    if (source_id_) kv_dsm_unload_source(source_id_);
    source_id_ = 0;
}

// Starts from a zeroed identity; the source manager's return code is not checked.
TW_IDENTITY twain_harness::source_identity() const {
    TW_IDENTITY id{};
    kv_dsm_source_identity(source_id_, &id);
    return id;
}

// index selects the identity in apps_ without a bounds check; it must lie in 0 to kApplications -
// 1.
TW_UINT16 twain_harness::call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data, int index) {
    return kv_dsm_call_source(source_id_, &apps_[index], dg, dat, msg, data);
}

TW_STATUS twain_harness::status(int index) {
    // Pre-filled with all bits set, so fields the source does not write cannot be mistaken for a
    // real condition code such as TWCC_SUCCESS (0).
    TW_STATUS s{0xFFFF, 0xFFFF};
    const TW_UINT16 rc = call(DG_CONTROL, DAT_STATUS, MSG_GET, &s, index);
    EXPECT_EQ(rc, TWRC_SUCCESS) << "DAT_STATUS";
    return s;
}

TW_UINT16 twain_harness::send_entrypoint(int index) {
    return kv_dsm_send_entrypoint(source_id_, &apps_[index]);
}

// Sends DAT_ENTRYPOINT first without checking its result, then opens with the identity the source
// manager keeps.
TW_UINT16 twain_harness::open_ds(int index) {
    send_entrypoint(index);
    TW_IDENTITY id = source_identity();
    const TW_UINT16 rc = call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id, index);
    if (rc == TWRC_SUCCESS) {
        // A failed registration is recorded as a test failure, but the open's own return code is
        // still returned.
        EXPECT_EQ(register_callback(index), TWRC_SUCCESS);
    }
    return rc;
}

// RefCon carries this harness so that the static on_notify can reach its counters; the harness
// must therefore outlive the source's last notification.
TW_UINT16 twain_harness::register_callback(int index) {
    TW_CALLBACK2 cb{};
    cb.CallBackProc = reinterpret_cast<TW_MEMREF>(&twain_harness::on_notify);
    cb.RefCon = reinterpret_cast<TW_UINTPTR>(this);
    TW_IDENTITY source = source_identity();
    // Unlike the other triplets, this one is sent through DSM_Entry with the source's identity as
    // the destination.
    return DSM_Entry(&apps_[index], &source, DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &cb);
}

// The predicate is checked again after every wake-up, spurious ones included. The count is
// cumulative and never reset, so a second wait must ask for the total, for example 3 after a first
// wait for 2 plus one more.
bool twain_harness::wait_for_notifications(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(received_lock_);
    return received_.wait_for(lock, timeout, [&] { return received_count_ >= count; });
}

TW_UINT16 twain_harness::close_ds(int index) {
    TW_IDENTITY id = source_identity();
    return call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id, index);
}

// ShowUI becomes 1 or 0; parent is passed through as hParent and is null by default.
TW_UINT16 twain_harness::enable_ds(bool show_ui, int index, void* parent) {
    TW_USERINTERFACE ui{};
    ui.ShowUI = show_ui ? 1 : 0;
    ui.hParent = parent;
    return call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui, index);
}

TW_UINT16 twain_harness::disable_ds(int index) {
    TW_USERINTERFACE ui{};
    return call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui, index);
}

// Sends a zeroed TW_EVENT; the tests use this to give the source a turn after enabling it.
TW_UINT16 twain_harness::process_event(int index) {
    TW_EVENT ev{};
    return call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev, index);
}

TW_UINT16 twain_harness::native_transfer(TW_HANDLE* handle, int index) {
    return call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, handle, index);
}

// count may be null when only the return code matters. p starts zeroed, so *count is 0 if the
// source writes nothing.
TW_UINT16 twain_harness::pending_xfers(TW_UINT16 msg, TW_UINT16* count, int index) {
    TW_PENDINGXFERS p{};
    const TW_UINT16 rc = call(DG_CONTROL, DAT_PENDINGXFERS, msg, &p, index);
    if (count) *count = p.Count;
    return rc;
}

// Reads in two passes: a call with no buffer returns the number of records, then a buffer of that
// size is filled. The raw records are then copied into the harness's own type in the same order.
std::vector<notification> twain_harness::notifications() const {
    const size_t n = kv_dsm_notifications(nullptr, 0);
    std::vector<kv_dsm_notification> raw(n);
    kv_dsm_notifications(raw.data(), raw.size());
    std::vector<notification> out;
    for (const auto& r : raw) out.push_back({r.source_id, r.app_id, r.msg, r.answer});
    return out;
}

// Keeps only the message of each notification, the form the tests compare with ElementsAre.
std::vector<TW_UINT16> twain_harness::notified_messages() const {
    std::vector<TW_UINT16> out;
    for (const auto& n : notifications()) out.push_back(n.msg);
    return out;
}

void twain_harness::clear_notifications() { kv_dsm_clear_notifications(); }

kv_dsm_memory_counters twain_harness::memory() const {
    kv_dsm_memory_counters c{};
    kv_dsm_get_memory_counters(&c);
    return c;
}

// Copies size bytes from a locked pointer, then unlocks even if the lock returned null, so the
// lock balance checked by clean() stays where it was. A handle of size zero gives an empty vector
// without locking.
std::vector<uint8_t> twain_harness::handle_bytes(TW_HANDLE handle) const {
    const size_t size = kv_dsm_handle_size(handle);
    std::vector<uint8_t> out(size);
    if (size == 0) return out;
    const auto* p = static_cast<const uint8_t*>(kv_dsm_mem_lock(handle));
    if (p) std::memcpy(out.data(), p, size);
    kv_dsm_mem_unlock(handle);
    return out;
}

void twain_harness::free_handle(TW_HANDLE handle) { kv_dsm_mem_free(handle); }

::testing::AssertionResult twain_harness::clean() const {
    // Each counter is compared with its baseline, and a difference is added as a signed delta: two
    // leaked handles read " live handles 2;". bad_locks is compared with 0 instead of a baseline.
    // Every scanner violation is added as well.
    const kv_dsm_memory_counters c = memory();
    const skanvel_sim::state& s = skanvel_sim::sim();
    std::string problems;
    auto report = [&](const char* what, int64_t now, int64_t base) {
        if (now != base)
            problems += " " + std::string(what) + " " + std::to_string(now - base) + ";";
    };
    report("live handles", c.live_handles, base_handles_);
    report("locked handles", c.locked_handles, base_locked_);
    report("lock balance", c.lock_balance, base_lock_balance_);
    report("bad locks", static_cast<int64_t>(c.bad_locks), 0);
    report("scanner devices referenced", s.live_devices, base_devices_);
    report("scanner images referenced", s.live_images, base_images_);
    for (const auto& v : s.violations) problems += " violation: " + v + ";";
    if (problems.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not clean:" << problems;
}

// Called by the source manager, possibly on the source's own thread. The count rises under the
// lock and notify_all runs after it is released. The answer is atomic because tests may change it
// from the main thread.
TW_UINT16 twain_harness::on_notify(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16,
                                   TW_MEMREF ref_con) {
    auto* self = static_cast<twain_harness*>(ref_con);
    {
        std::lock_guard<std::mutex> lock(self->received_lock_);
        ++self->received_count_;
    }
    self->received_.notify_all();
    return self->notification_answer_;
}

// Parses the whole file in memory by hand. Any failed structural check returns the names collected
// so far, which is an empty list at the header stage.
std::vector<std::string> exported_symbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> f((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    // Bounds test that cannot overflow: comparing size with f.size() - offset, instead of offset +
    // size with f.size(), cannot wrap for huge values read from the file.
    auto fits = [&](uint64_t offset, uint64_t size) {
        return offset <= f.size() && size <= f.size() - offset;
    };
    Elf64_Ehdr eh;
    if (!fits(0, sizeof eh)) return out;
    std::memcpy(&eh, f.data(), sizeof eh);
    // Rejects files that are not ELF, not 64-bit, use an unexpected section header size, or have a
    // section table that runs past the end. e_shnum is widened before the multiply.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr) ||
        !fits(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr))) {
        return out;
    }
    // Copies header i out of the buffer because the vector's bytes need not be aligned for
    // Elf64_Shdr; every index used is in range because the whole table was checked.
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, f.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sym = section(i);
        // Only dynamic symbol tables are read; their sh_link names the string table and must be a
        // valid section index.
        if (sym.sh_type != SHT_DYNSYM || sym.sh_link >= eh.e_shnum ||
            !fits(sym.sh_offset, sym.sh_size))
            continue;
        const Elf64_Shdr str = section(sym.sh_link);
        if (!fits(str.sh_offset, str.sh_size)) continue;
        // Steps over whole symbol records only; a partial record at the end is ignored.
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= sym.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym s;
            std::memcpy(&s, f.data() + sym.sh_offset + at, sizeof s);
            const int bind = ELF64_ST_BIND(s.st_info), type = ELF64_ST_TYPE(s.st_info);
            // Keeps only defined global or weak functions and objects. Undefined imports, locals,
            // other symbol types and name offsets past the string table are skipped.
            if (s.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
                (type != STT_FUNC && type != STT_OBJECT) || s.st_name >= str.sh_size) {
                continue;
            }
            const char* name = f.data() + str.sh_offset + s.st_name;
            // strnlen stops at the end of the string table, so a name without a terminator cannot
            // read past it.
            const std::string n(name, strnlen(name, str.sh_size - s.st_name));
            // Sanitizer runtime names and the _init and _fini hooks are dropped, so instrumented
            // builds give the same list as plain ones.
            if (n.rfind("__asan", 0) == 0 || n.rfind("___asan", 0) == 0 ||
                n.rfind("__odr_asan", 0) == 0 || n.rfind("__ubsan", 0) == 0 ||
                n.rfind("__sanitizer", 0) == 0 || n == "_init" || n == "_fini") {
                continue;
            }
            out.push_back(n);
        }
    }
    // Sorted, then deduplicated in case a name appears in more than one dynamic table.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Drops each entry that ends in "()" and contains "option"; entries logged with arguments are
// kept. The log is taken by value, so the caller's vector is unchanged.
std::vector<std::string> without_option_getters(std::vector<std::string> log) {
    std::erase_if(log, [](const std::string& e) {
        return e.ends_with("()") && e.find("option") != std::string::npos;
    });
    return log;
}

}  // namespace twain_test
