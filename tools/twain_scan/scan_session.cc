// The application side of one scan through the source manager stand-in.
//
// The session keeps the TWAIN state it believes the source is in (3 to 7),
// moving it on every answer and notification, so that a failure at any step
// can walk the source back down: pending transfers reset (6 -> 5), disabled
// (5 -> 4), closed (4 -> 3), unloaded.
//
// As a Linux TWAIN application it sends no MSG_PROCESSEVENT: it registers a
// callback (DAT_CALLBACK2) after MSG_OPENDS and waits for the notifications,
// which may arrive on a thread of the source's. The callback only queues
// them; the main thread acts on them.
#include "scan_session.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "bmp_file.h"
#include "twain/identity.h"
#include "twain_dsm/dsm_control.h"
#include "win32/registry.h"

namespace twain_scan {

namespace {

namespace fs = std::filesystem;

// A memory buffer when the source states no preferred size.
constexpr TW_UINT32 kFallbackStrip = 64 * 1024;
// Id placed in the application's identity, which goes with every call to the manager.
constexpr TW_UINT32 kApplicationId = 1;

// The application's states, as TWAIN numbers them.
enum app_state : int {
    // No session: the state the session starts in and the one shut_down() returns to. The manager
    // itself is loaded by stand_in_manager() before any state is recorded.
    kPreSession = 1,
    kManagerOpen = 3,
    kSourceOpen = 4,
    kSourceEnabled = 5,
    kTransferReady = 6,
    // Entered once a transfer call has returned image data; MSG_ENDXFER moves it back to 6 or 5.
    kTransferring = 7,
};

// The source manager, found at run time: a standard one may stand where the
// stand-in is looked for, and twain_scan needs the stand-in's loading of a
// source by its path, which a standard manager does not offer.
struct source_manager {
    // stand_in_manager() refuses any library in which one of these lookups fails, so all fields
    // are non-null once a session holds the manager.
    DSMENTRYPROC entry = nullptr;
    decltype(&kv_dsm_load_source) load_source = nullptr;
    decltype(&kv_dsm_unload_source) unload_source = nullptr;
    decltype(&kv_dsm_source_identity) source_identity = nullptr;
    decltype(&kv_dsm_send_entrypoint) send_entrypoint = nullptr;
    decltype(&kv_dsm_handle_size) handle_size = nullptr;
};

// The manager's names, as a Linux TWAIN application looks them up (the
// program's run path first: an installed twain_scan keeps the stand-in in
// <prefix>/lib/briselscan).
constexpr const char* kManagerNames[] = {"libtwaindsm.so.2", "libtwaindsm.so"};

// Casts dlsym's result to the exact function pointer type of `out`. A missing symbol leaves `out`
// null, and the caller checks for that.
template <class F>
void look_up(void* module, const char* name, F& out) {
    out = reinterpret_cast<F>(::dlsym(module, name));
}

// Loaded once and kept for the process.
const source_manager& stand_in_manager() {
    // Function-local static: the library is opened on the first call and kept for the process. If
    // the initializer throws, C++ runs it again on the next call.
    static const source_manager manager = [] {
        void* module = nullptr;
        std::string why;
        // Names are tried in order and the first that loads wins. Only the first dlerror text is
        // kept for the message.
        for (const char* name : kManagerNames) {
            module = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (module != nullptr) break;
            if (const char* e = ::dlerror(); e != nullptr && why.empty()) why = e;
        }
        if (module == nullptr) throw scan_error("no TWAIN source manager: " + why);
        source_manager m;
        look_up(module, "DSM_Entry", m.entry);
        look_up(module, "kv_dsm_load_source", m.load_source);
        look_up(module, "kv_dsm_unload_source", m.unload_source);
        look_up(module, "kv_dsm_source_identity", m.source_identity);
        look_up(module, "kv_dsm_send_entrypoint", m.send_entrypoint);
        look_up(module, "kv_dsm_handle_size", m.handle_size);
        // A library that loads but lacks any of the extra entry points is a manager without the
        // by-path loading. It is closed again, and its folder goes into the message (the name
        // stays there if dlinfo fails).
        if (!m.entry || !m.load_source || !m.unload_source || !m.source_identity ||
            !m.send_entrypoint || !m.handle_size) {
            char path[4096] = "libtwaindsm.so.2";
            ::dlinfo(module, RTLD_DI_ORIGIN, path);
            ::dlclose(module);
            throw scan_error(std::string("the TWAIN source manager found (in ") + path +
                             ") is not the suite's stand-in: twain_scan loads a data source "
                             "by its path, which only the stand-in offers. Install the "
                             "twain_tools component beside twain_scan, or scan with any "
                             "TWAIN application through the installed manager.");
        }
        return m;
    }();
    return manager;
}

// Name of a TWAIN condition code for error messages. Codes outside the list print as "condition",
// and fail() adds the number in every case.
const char* condition_name(TW_UINT16 cc) {
    switch (cc) {
        case TWCC_SUCCESS:
            return "TWCC_SUCCESS";
        case TWCC_BUMMER:
            return "TWCC_BUMMER";
        case TWCC_LOWMEMORY:
            return "TWCC_LOWMEMORY";
        case TWCC_NODS:
            return "TWCC_NODS";
        case TWCC_OPERATIONERROR:
            return "TWCC_OPERATIONERROR";
        case TWCC_BADCAP:
            return "TWCC_BADCAP";
        case TWCC_BADPROTOCOL:
            return "TWCC_BADPROTOCOL";
        case TWCC_BADVALUE:
            return "TWCC_BADVALUE";
        case TWCC_SEQERROR:
            return "TWCC_SEQERROR";
        case TWCC_BADDEST:
            return "TWCC_BADDEST";
        case TWCC_CAPUNSUPPORTED:
            return "TWCC_CAPUNSUPPORTED";
        case TWCC_CAPBADOPERATION:
            return "TWCC_CAPBADOPERATION";
        case TWCC_DENIED:
            return "TWCC_DENIED";
        case TWCC_FILENOTFOUND:
            return "TWCC_FILENOTFOUND";
        case TWCC_PAPERJAM:
            return "TWCC_PAPERJAM";
        case TWCC_PAPERDOUBLEFEED:
            return "TWCC_PAPERDOUBLEFEED";
        case TWCC_FILEWRITEERROR:
            return "TWCC_FILEWRITEERROR";
        case TWCC_CHECKDEVICEONLINE:
            return "TWCC_CHECKDEVICEONLINE";
        case TWCC_NOMEDIA:
            return "TWCC_NOMEDIA";
        default:
            return "condition";
    }
}

// With prefix "page" and folder "scans", page 7 gives scans/page-007.bmp. Numbers above 999 just
// grow wider (page-1000.bmp), and 32 bytes hold the widest int.
std::string page_path(const scan_options& o, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "-%03d.bmp", number);
    return (fs::path(o.out_dir) / (o.prefix + name)).string();
}

// The system's reason for the last failed call.
std::string reason(int error) { return std::strerror(error); }

// Creates or truncates the file and writes it whole. The stream's state after close() covers
// failures to open, write and close. errno is cleared first so a stale value is not reported, and
// EIO is used when the stream failed without setting errno.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw scan_error("cannot write " + path + ": " + reason(errno ? errno : EIO));
}

// Where the data source looks for the scanner library, and what it finds
// there: the text that follows a failed MSG_OPENDS.
std::string what_to_check() {
    constexpr const char* kScannerKey = "SOFTWARE\\KorvoScan";
    constexpr const char* kScannerLibrary = "libskanvel.so";
    const std::string registry = win32::registry_file_path();
    std::string text = "; check the registry file " + registry;
    // Without a value in the machine's registry an installed source looks
    // for the scanner library installed with it.
    const std::string installed =
        std::getenv(win32::kRegistryFileVariable) != nullptr
            ? std::string()
            : " (nor is a scanner library installed with the source, in <prefix>/lib/briselscan)";
    // Each check below returns at the first failure, so the hint names the earliest step where the
    // lookup breaks. The remark about an installed library is added only when the registry
    // variable is unset.
    if (::access(registry.c_str(), R_OK) != 0)
        return text + " (cannot read it: " + reason(errno) + ")" + installed;
    const std::optional<std::string> dir =
        win32::registry_read_string(win32::RegistryRoot::LocalMachine, kScannerKey, "AppDirectory");
    if (!dir)
        return text + ": it has no AppDirectory under [HKEY_LOCAL_MACHINE\\" + kScannerKey + "]" +
               installed;
    const std::string library = (fs::path(*dir) / kScannerLibrary).string();
    text += ": AppDirectory=" + *dir + ", scanner library " + library;
    // Once AppDirectory is found the installed-library remark is left out; the hint just says
    // whether that library exists.
    if (::access(library.c_str(), R_OK) != 0) return text + " not found (" + reason(errno) + ")";
    return text + " found (is the scanner connected?)";
}

// Signed whole part plus a fraction in 1/65536 units: {300, 32768} gives 300.5.
double fix32_value(const TW_FIX32& f) { return f.Whole + f.Frac / 65536.0; }

// One scan, from opening the manager to closing the source. The destructor's shut_down() unwinds
// whatever state a thrown error left, so run() has no cleanup paths of its own. Copying is deleted
// because the registered callback holds `this`.
class session {
public:
    // The options are held by reference and must outlive the session. DF_APP2 marks a TWAIN 2
    // application, which is what the callback registration and the manager's memory functions
    // belong to.
    explicit session(const scan_options& options)
        : options_(options),
          app_(kv::make_identity({kApplicationId, 1, 0, TWLG_ENGLISH, TWCY_USA, "twain_scan 1.0", 2,
                                  4, DG_CONTROL | DG_IMAGE | DF_APP2, "KorvoScan", "Tools",
                                  "twain_scan"})) {}
    ~session() { shut_down(); }
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // The order is required: capabilities are set while the source is open but not yet enabled,
    // and the loop runs until the source asks to close. Disable and close then bring it back to
    // state 3. The manager is closed and the source unloaded only by the destructor, which also
    // performs any steps still owed after a throw.
    scan_summary run(const std::function<void(const page_written&)>& progress) {
        progress_ = progress;
        open();
        set_capabilities();
        enable();
        message_loop();
        disable();
        close();
        return std::move(summary_);
    }

private:
    // Called by the source, possibly on one of its own threads. It only appends the message under
    // the lock and wakes the main thread, and it touches no other member, so every state change
    // stays on the main thread. ref_con carries the pointer registered in open().
    static TW_UINT16 on_notify(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 msg,
                               TW_MEMREF ref_con) {
        auto* self = static_cast<session*>(ref_con);
        {
            std::lock_guard<std::mutex> lock(self->inbox_lock_);
            self->inbox_.push_back(msg);
        }
        self->inbox_ready_.notify_all();
        return TWRC_SUCCESS;
    }

    // Applies one queued notification. MSG_XFERREADY counts only in state 5, so a duplicate in
    // state 6 is ignored. A close request drops any transfer state back to 5 and ends the loop
    // after the current message.
    void notified(TW_UINT16 msg) {
        if (msg == MSG_XFERREADY && state_ == kSourceEnabled) {
            state_ = kTransferReady;
            xfer_ready_ = true;
        } else if (msg == MSG_CLOSEDSREQ || msg == MSG_CLOSEDSOK) {
            if (state_ >= kSourceEnabled) state_ = kSourceEnabled;
            close_requested_ = true;
        }
    }

    // Every call aimed at the source goes through the manager's entry with both identities.
    TW_UINT16 call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return dsm_.entry(&app_, &source_, dg, dat, msg, data);
    }

    // Asks for the condition behind the last failure; if DAT_STATUS fails too, TWCC_BUMMER is
    // reported.
    TW_UINT16 condition() {
        TW_STATUS status{};
        if (call(DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) return TWCC_BUMMER;
        return status.ConditionCode;
    }

    // Throws "step failed (return code N, NAME cc)" followed by the hint. The condition is fetched
    // only when rc is TWRC_FAILURE, so other return codes appear alone.
    [[noreturn]] void fail(const std::string& step, TW_UINT16 rc, const std::string& hint = {}) {
        std::string text = step + " failed (return code " + std::to_string(rc);
        if (rc == TWRC_FAILURE) {
            const TW_UINT16 cc = condition();
            text += ", " + std::string(condition_name(cc)) + " " + std::to_string(cc);
        }
        throw scan_error(text + ")" + hint);
    }

    // Opens the manager, fetches its memory functions, loads the source by path, gives the source
    // the entry points, opens it and registers the callback. State is advanced only after each
    // step succeeds, so shut_down() undoes exactly the steps that were done.
    void open() {
        TW_HANDLE parent = nullptr;
        if (dsm_.entry(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) !=
            TWRC_SUCCESS)
            throw scan_error("the source manager did not open");
        state_ = kManagerOpen;
        entry_.Size = sizeof entry_;
        // All four memory functions are required: capability containers and native images are
        // allocated, locked, unlocked and freed through them.
        if (dsm_.entry(&app_, nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry_) !=
                TWRC_SUCCESS ||
            !entry_.DSM_MemAllocate || !entry_.DSM_MemFree || !entry_.DSM_MemLock ||
            !entry_.DSM_MemUnlock)
            throw scan_error("the source manager gave no memory functions");

        // Checked before loading, so a missing file reports the system's reason instead of the
        // loader's.
        struct stat st {};
        if (::stat(options_.source_path.c_str(), &st) != 0)
            throw scan_error("no data source file " + options_.source_path + ": " + reason(errno));
        const int loaded = dsm_.load_source(options_.source_path.c_str(), &source_id_);
        if (loaded != 0) {
            const char* why = ::dlerror();
            throw scan_error("cannot load the data source " + options_.source_path + " (error " +
                             std::to_string(loaded) + (why ? std::string(": ") + why : "") + ")");
        }
        dsm_.source_identity(source_id_, &source_);
        summary_.product_name = source_.ProductName;
        const TW_UINT16 ep = dsm_.send_entrypoint(source_id_, &app_);
        if (ep != TWRC_SUCCESS) fail("DAT_ENTRYPOINT MSG_SET", ep);
        // A copy goes to the call, so anything it writes back leaves source_ as read at load.
        TW_IDENTITY identity = source_;
        const TW_UINT16 rc = call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &identity);
        if (rc != TWRC_SUCCESS) fail("MSG_OPENDS", rc, what_to_check());
        state_ = kSourceOpen;
        // Registered only after MSG_OPENDS succeeds. RefCon carries `this` so that the static
        // on_notify can reach the session.
        TW_CALLBACK2 cb{};
        cb.CallBackProc = reinterpret_cast<TW_MEMREF>(&session::on_notify);
        cb.RefCon = reinterpret_cast<TW_UINTPTR>(this);
        const TW_UINT16 reg = call(DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &cb);
        if (reg != TWRC_SUCCESS) fail("DAT_CALLBACK2 MSG_REGISTER_CALLBACK", reg);
    }

    // One value of `item_type`: the container is the application's, freed after the call.
    void set_one_value(TW_UINT16 cap_id, TW_UINT16 item_type, TW_UINT32 item, const char* what) {
        // The container belongs to the application: it is freed right after the call whatever the
        // result. TWRC_CHECKSTATUS, a nearby value accepted in place of the one asked for, counts
        // as success.
        TW_HANDLE container = entry_.DSM_MemAllocate(sizeof(TW_ONEVALUE));
        if (!container) throw scan_error("no memory for a capability container");
        auto* p = static_cast<uint8_t*>(entry_.DSM_MemLock(container));
        if (!p) {
            entry_.DSM_MemFree(container);
            throw scan_error("cannot lock a capability container");
        }
        // The fields are copied in as bytes at the structure's offsets, so the locked memory need
        // not be aligned for TW_ONEVALUE.
        std::memcpy(p + offsetof(TW_ONEVALUE, ItemType), &item_type, sizeof item_type);
        std::memcpy(p + offsetof(TW_ONEVALUE, Item), &item, sizeof item);
        entry_.DSM_MemUnlock(container);
        TW_CAPABILITY cap{cap_id, TWON_ONEVALUE, container};
        const TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
        entry_.DSM_MemFree(container);
        if (rc != TWRC_SUCCESS && rc != TWRC_CHECKSTATUS) fail(std::string("setting ") + what, rc);
    }

    // Only the transfer mechanism is always sent; each other capability is sent only when the
    // command line gave it.
    void set_capabilities() {
        set_one_value(ICAP_XFERMECH, TWTY_UINT16, options_.mechanism, "the transfer mechanism");
        if (options_.resolution) {
            // 300 dpi becomes {Whole 300, Frac 0}, and its four bytes are copied into the 32-bit
            // item.
            TW_FIX32 f{static_cast<TW_INT16>(*options_.resolution), 0};
            TW_UINT32 item = 0;
            std::memcpy(&item, &f, sizeof f);
            set_one_value(ICAP_XRESOLUTION, TWTY_FIX32, item, "the horizontal resolution");
            set_one_value(ICAP_YRESOLUTION, TWTY_FIX32, item, "the vertical resolution");
        }
        if (options_.pixel_type)
            set_one_value(ICAP_PIXELTYPE, TWTY_UINT16, *options_.pixel_type, "the pixel type");
        if (options_.paper)
            set_one_value(ICAP_SUPPORTEDSIZES, TWTY_UINT16, *options_.paper, "the paper size");
        // An explicit "--duplex off" still sends 0; only an absent option leaves the source's own
        // setting.
        if (options_.duplex)
            set_one_value(CAP_DUPLEXENABLED, TWTY_BOOL, *options_.duplex ? 1 : 0, "duplex");
    }

    // Non-modal with no parent window: the scan's progress comes back through the callback's
    // notifications, not from this call.
    void enable() {
        TW_USERINTERFACE ui{};
        ui.ShowUI = options_.show_ui ? 1 : 0;
        ui.ModalUI = 0;
        ui.hParent = nullptr;
        const TW_UINT16 rc = call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
        if (rc != TWRC_SUCCESS && rc != TWRC_CHECKSTATUS) fail("MSG_ENABLEDS", rc);
        // A notification may already have moved the state on.
        if (state_ == kSourceOpen) state_ = kSourceEnabled;
    }

    // Waits for the source's notifications and acts on each in turn; as a
    // Linux application, it never sends MSG_PROCESSEVENT.
    void message_loop() {
        // The timeout applies to each wait, not to the whole scan, so a long scan never times out
        // while events keep coming.
        const auto timeout = std::chrono::duration<double>(options_.event_timeout_seconds);
        while (!close_requested_) {
            TW_UINT16 msg = 0;
            {
                std::unique_lock<std::mutex> lock(inbox_lock_);
                // The predicate catches notifications queued before the wait began and ignores
                // spurious wakeups. A timeout with an empty inbox throws, and the destructor then
                // resets and closes the source.
                if (!inbox_ready_.wait_for(lock, timeout, [&] { return !inbox_.empty(); }))
                    throw scan_error("no event from the scanner for " +
                                     std::to_string(options_.event_timeout_seconds) + " s");
                msg = inbox_.front();
                inbox_.pop_front();
            }
            // Handled with the lock released, so the callback can keep queueing during a long
            // transfer.
            notified(msg);
            if (xfer_ready_) {
                xfer_ready_ = false;
                transfer_pages();
            }
        }
    }

    // Transfers pages while the source reports more pending: each round reads the image info,
    // transfers by the chosen mechanism, ends the transfer, then records and reports the page.
    // Numbers follow the count already written, so they run 1, 2, 3 across several MSG_XFERREADY
    // rounds.
    void transfer_pages() {
        for (;;) {
            TW_IMAGEINFO info{};
            const TW_UINT16 rc = call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
            if (rc != TWRC_SUCCESS) fail("DAT_IMAGEINFO", rc);
            const int number = static_cast<int>(summary_.pages.size()) + 1;
            page_written page;
            page.number = number;
            page.width = info.ImageWidth;
            page.height = info.ImageLength;
            page.bits_per_pixel = info.BitsPerPixel;
            page.dpi = fix32_value(info.XResolution);
            page.path = page_path(options_, number);
            if (options_.mechanism == TWSX_MEMORY) {
                transfer_memory(info, page);
            } else if (options_.mechanism == TWSX_FILE) {
                transfer_file(page);
            } else {
                transfer_native(page);
            }
            TW_PENDINGXFERS pending{};
            const TW_UINT16 end = call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
            if (end != TWRC_SUCCESS) fail("MSG_ENDXFER", end);
            // Count is the number of transfers still to come. Any nonzero value keeps state 6 for
            // the next page; zero returns to 5, and the loop waits for the next notification.
            state_ = pending.Count != 0 ? kTransferReady : kSourceEnabled;
            summary_.total_bytes += page.file_bytes;
            summary_.pages.push_back(page);
            if (progress_) progress_(page);
            if (pending.Count == 0 || close_requested_) return;
        }
    }

    // The native image is a handle to a packed DIB owned by the application. It is freed on every
    // path, including when conversion throws, and is always unlocked first. Only TWRC_XFERDONE
    // counts as done; a handle left by any other return is freed before failing.
    void transfer_native(page_written& page) {
        TW_HANDLE image = nullptr;
        const TW_UINT16 rc = call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &image);
        if (rc != TWRC_XFERDONE) {
            if (image) entry_.DSM_MemFree(image);
            fail("the native transfer of page " + std::to_string(page.number), rc);
        }
        state_ = kTransferring;
        if (!image) throw scan_error("the native transfer gave no image");
        std::vector<uint8_t> bmp;
        try {
            const size_t size = dsm_.handle_size(image);
            const auto* dib = static_cast<const uint8_t*>(entry_.DSM_MemLock(image));
            if (!dib) throw scan_error("cannot lock the native image");
            try {
                bmp = bmp_from_packed_dib(dib, size);
            } catch (...) {
                entry_.DSM_MemUnlock(image);
                throw;
            }
            entry_.DSM_MemUnlock(image);
        } catch (...) {
            entry_.DSM_MemFree(image);
            throw;
        }
        entry_.DSM_MemFree(image);
        // The file is written only after the handle is freed, so a failed write cannot leave the
        // image allocated.
        write_file(page.path, bmp);
        page.file_bytes = bmp.size();
    }

    // Each strip is copied to YOffset times BytesPerRow in one growing buffer, so strips that
    // arrive out of order still land in place. The height is then the filled bytes divided by the
    // row length.
    void transfer_memory(const TW_IMAGEINFO& info, page_written& page) {
        TW_SETUPMEMXFER setup{};
        const TW_UINT16 rc = call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
        if (rc != TWRC_SUCCESS) fail("DAT_SETUPMEMXFER", rc);
        TW_UINT32 size = setup.Preferred;
        // A preferred size of 0 or "don't care" falls back to 64 KiB, and the source's minimum
        // always wins: Preferred 0 with MinBufSize 100000 gives a 100000-byte buffer.
        if (size == 0 || size == TWON_DONTCARE32) size = kFallbackStrip;
        if (size < setup.MinBufSize) size = setup.MinBufSize;
        std::vector<uint8_t> buffer(size);

        pixel_rows rows;
        rows.width = info.ImageWidth;
        rows.bits_per_pixel = info.BitsPerPixel;
        rows.dpi = page.dpi;
        for (;;) {
            TW_IMAGEMEMXFER strip{};
            // Each field the source fills starts as its don't-care value. TWMF_APPOWNS |
            // TWMF_POINTER hands the source this buffer to write into, and the same buffer is
            // reused for every strip.
            strip.Compression = TWON_DONTCARE16;
            strip.BytesPerRow = strip.Columns = strip.Rows = TWON_DONTCARE32;
            strip.XOffset = strip.YOffset = strip.BytesWritten = TWON_DONTCARE32;
            strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            strip.Memory.Length = size;
            strip.Memory.TheMem = buffer.data();
            const TW_UINT16 got = call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
            if (got != TWRC_SUCCESS && got != TWRC_XFERDONE)
                fail("the memory transfer of page " + std::to_string(page.number), got);
            state_ = kTransferring;
            // Rows are copied raw into the image, so only uncompressed strips can be used.
            if (strip.Compression != TWCP_NONE)
                throw scan_error("compressed memory strips are not written by this tool");
            // Every strip must share the row length the first strip set, and none may claim more
            // bytes than the buffer holds.
            if (strip.BytesPerRow == 0 || strip.BytesWritten > size ||
                (rows.bytes_per_row != 0 && strip.BytesPerRow != rows.bytes_per_row))
                throw scan_error("the source sent a malformed memory strip");
            rows.bytes_per_row = strip.BytesPerRow;
            // A strip with YOffset 40, BytesPerRow 7500 and BytesWritten 15000 fills bytes 300000
            // to 315000. The 64-bit arithmetic cannot overflow here, and an end past 4 GiB is
            // refused.
            const uint64_t at = uint64_t{strip.YOffset} * strip.BytesPerRow;
            const uint64_t end = at + strip.BytesWritten;
            if (end > rows.bytes.max_size() || end > (uint64_t{1} << 32))
                throw scan_error("the source sent a strip beyond any image");
            // The buffer only grows: a strip below the current end fills its region in place, and
            // rows no strip wrote stay zero.
            if (rows.bytes.size() < end) rows.bytes.resize(static_cast<size_t>(end));
            std::memcpy(rows.bytes.data() + at, buffer.data(), strip.BytesWritten);
            // Strips that carried no bytes are not counted.
            if (strip.BytesWritten != 0) ++page.strips;
            if (got == TWRC_XFERDONE) break;
        }
        // Integer division drops any partial last row.
        rows.height =
            rows.bytes_per_row ? static_cast<int32_t>(rows.bytes.size() / rows.bytes_per_row) : 0;
        // When the source stated a height it must match exactly; an ImageLength of 0 or less takes
        // the delivered height instead.
        if (info.ImageLength > 0 && rows.height != info.ImageLength)
            throw scan_error("the memory transfer of page " + std::to_string(page.number) +
                             " delivered " + std::to_string(rows.height) + " of " +
                             std::to_string(info.ImageLength) + " rows");
        page.height = rows.height;
        const std::vector<uint8_t> bmp = bmp_from_rows(rows);
        write_file(page.path, bmp);
        page.file_bytes = bmp.size();
    }

    // The source writes the BMP itself; the tool only hands it the path and then reads the file's
    // size back.
    void transfer_file(page_written& page) {
        TW_SETUPFILEXFER setup{};
        // FileName is a fixed char array. The path must leave room for the terminating zero, which
        // the zeroed setup supplies.
        if (page.path.size() >= sizeof setup.FileName)
            throw scan_error("the output path is longer than a TWAIN file name (255 bytes): " +
                             page.path);
        std::memcpy(setup.FileName, page.path.data(), page.path.size());
        // BMP, so the file matches what the other mechanisms write.
        setup.Format = TWFF_BMP;
        const TW_UINT16 rc = call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
        if (rc != TWRC_SUCCESS) fail("DAT_SETUPFILEXFER", rc);
        // The source does not replace a file it moves into place.
        std::error_code ec;
        fs::remove(page.path, ec);
        const TW_UINT16 got = call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
        if (got != TWRC_XFERDONE)
            fail("the file transfer of page " + std::to_string(page.number), got);
        state_ = kTransferring;
        // An error here means the source reported the transfer done but left no file at the path.
        const auto size = fs::file_size(page.path, ec);
        if (ec) throw scan_error("the file transfer left no file " + page.path);
        page.file_bytes = size;
    }

    // Ends the session after the loop; state 4 afterwards keeps the destructor from disabling the
    // source a second time.
    void disable() {
        TW_USERINTERFACE ui{};
        const TW_UINT16 rc = call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        if (rc != TWRC_SUCCESS) fail("MSG_DISABLEDS", rc);
        state_ = kSourceOpen;
    }

    // Back to state 3; the destructor then unloads the source and closes the manager.
    void close() {
        TW_IDENTITY identity = source_;
        const TW_UINT16 rc = call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity);
        if (rc != TWRC_SUCCESS) fail("MSG_CLOSEDS", rc);
        state_ = kManagerOpen;
    }

    // Walks the source back from whatever state a failure left it in.
    void shut_down() noexcept {
        // Each step undoes one level, highest first, and only if the recorded state reached it.
        // Return codes are ignored, so every remaining step still runs: a failure in state 6 gets
        // reset, disable, close, unload and manager close.
        if (state_ >= kTransferReady) {
            TW_PENDINGXFERS pending{};
            call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        }
        if (state_ >= kSourceEnabled) {
            TW_USERINTERFACE ui{};
            call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        }
        if (state_ >= kSourceOpen) {
            TW_IDENTITY identity = source_;
            call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity);
        }
        // Keyed on the loader having filled source_id_ rather than on state, because the source is
        // loaded while the state is still 3.
        if (source_id_) dsm_.unload_source(source_id_);
        source_id_ = 0;
        if (state_ >= kManagerOpen) {
            TW_HANDLE parent = nullptr;
            dsm_.entry(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
        }
        state_ = kPreSession;
    }

    const scan_options& options_;
    // Filled from the process-wide manager during construction, so a missing manager throws from
    // the constructor, before any state exists to undo.
    const source_manager& dsm_ = stand_in_manager();
    std::function<void(const page_written&)> progress_;
    TW_IDENTITY app_{};
    TW_IDENTITY source_{};
    TW_UINT32 source_id_ = 0;
    TW_ENTRYPOINT entry_{};
    // Read and written only on the main thread; the callback never touches it.
    int state_ = kPreSession;
    bool xfer_ready_ = false;
    // Set by a close notification; message_loop ends after the message that set it.
    bool close_requested_ = false;
    // Notifications as the callback received them, for the main thread.
    std::mutex inbox_lock_;
    std::condition_variable inbox_ready_;
    // Shared with the callback's thread and touched only under inbox_lock_.
    std::deque<TW_UINT16> inbox_;
    // Filled page by page; run() moves it out on success.
    scan_summary summary_;
};

}  // namespace

// Text of the mechanism for messages; any other value prints as "unknown".
const char* mechanism_name(TW_UINT16 mechanism) {
    switch (mechanism) {
        case TWSX_NATIVE:
            return "native";
        case TWSX_MEMORY:
            return "memory";
        case TWSX_FILE:
            return "file";
        default:
            return "unknown";
    }
}

// The session lives only for this call. Whether run returns or throws, its destructor takes the
// source and manager back to the pre-session state before the summary or error reaches the caller.
scan_summary run_scan(const scan_options& options,
                      const std::function<void(const page_written&)>& progress) {
    session s(options);
    return s.run(progress);
}

}  // namespace twain_scan
