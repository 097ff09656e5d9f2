// A stand-in data source for the harness's own tests. It binds the scanner
// library as the data source does (registry "AppDirectory", the library in
// that folder, the four exports, initialize, open_scanner), scans without
// the scanner's window, announces images through DSM_Entry and delivers
// them as native transfers. It keeps one source for one application and
// answers only the triplets the tests send.
#include <algorithm>
#include <cstring>
#include <string>

#include "skanvel/scanner_device.h"
#include "twain/identity.h"
#include "twain/twain_defs.h"
#include "win32/global_memory.h"
#include "win32/module.h"
#include "win32/registry.h"

namespace {

// Handed unchanged to open_scanner on every MSG_OPENDS; nothing else in the source reads it.
constexpr uint32_t kDeviceWord = 0x7A5E5101;

// The four exports looked up by name, plus the module handle that unbind frees. bound() needs all
// four pointers, so a partly resolved set counts as unbound and open_ds loads the library again.
struct binding {
    win32::ModuleHandle module = nullptr;
    skanvel_initialize_fn initialize = nullptr;
    skanvel_open_scanner_fn open_scanner = nullptr;
    skanvel_is_scanner_online_fn is_scanner_online = nullptr;
    skanvel_uninitialize_fn uninitialize = nullptr;
    bool bound() const { return initialize && open_scanner && is_scanner_online && uninitialize; }
};

// Memory callbacks used until DAT_ENTRYPOINT MSG_SET replaces the whole TW_ENTRYPOINT;
// native_transfer and resolution allocate through whichever set is current.
TW_HANDLE default_alloc(TW_UINT32 size) { return kv_global_alloc(size); }
void default_free(TW_HANDLE h) { kv_global_free(h); }
TW_MEMREF default_lock(TW_HANDLE h) { return kv_global_lock(h); }
void default_unlock(TW_HANDLE h) { kv_global_unlock(h); }

// The single state shared by every triplet. state follows the TWAIN state numbers (3 closed, 4
// open, 5 enabled, 6 transfer ready, 7 transferring), and condition is what DAT_STATUS MSG_GET
// reports. dsm starts with a null DSM_Entry, so notify fails until the entry point is set.
struct source {
    TW_IDENTITY identity{};
    TW_IDENTITY ds_identity{}, app_identity{};
    TW_ENTRYPOINT dsm{0, nullptr, default_alloc, default_free, default_lock, default_unlock};
    binding skanvel;
    skanvel::scanner_device* device = nullptr;
    int state = 3;
    TW_UINT16 condition = TWCC_SUCCESS;
};

// A function-local static, so build_identity, which runs as a load-time constructor, writes into
// an object that is already constructed.
source& ds() {
    static source s;
    return s;
}

// Answers go through fail and succeed so that condition matches the last return code:
// fail(TWCC_SEQERROR) returns TWRC_FAILURE, and a later DAT_STATUS reports TWCC_SEQERROR.
TW_UINT16 fail(TW_UINT16 cc) {
    ds().condition = cc;
    return TWRC_FAILURE;
}

TW_UINT16 succeed() {
    ds().condition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

// Empties the binding so that bound() is false and the next MSG_OPENDS loads and initializes the
// library again.
void unbind() {
    source& s = ds();
    if (s.skanvel.uninitialize) s.skanvel.uninitialize(0);
    if (s.skanvel.module) win32::free_library(s.skanvel.module);
    s.skanvel = binding{};
}

// Only state 3 may open. The identities are stored first because notify addresses the manager with
// them. While bound, the library stays loaded and initialized across close and reopen.
TW_UINT16 open_ds(TW_IDENTITY* origin, TW_IDENTITY* data) {
    source& s = ds();
    if (s.state != 3) return fail(TWCC_SEQERROR);
    s.ds_identity = *data;
    s.app_identity = *origin;
    if (!s.skanvel.bound()) {
        const auto dir = win32::registry_read_string(win32::RegistryRoot::LocalMachine,
                                                     "SOFTWARE\\KorvoScan", "AppDirectory");
        if (!dir || dir->empty()) return fail(TWCC_BUMMER);
        s.skanvel.module = win32::load_library(*dir + "\\skanvel.dll");
        if (!s.skanvel.module) return fail(TWCC_BUMMER);
        auto* m = s.skanvel.module;
        s.skanvel.initialize =
            reinterpret_cast<skanvel_initialize_fn>(win32::get_proc_address(m, "initialize"));
        s.skanvel.open_scanner =
            reinterpret_cast<skanvel_open_scanner_fn>(win32::get_proc_address(m, "open_scanner"));
        s.skanvel.is_scanner_online = reinterpret_cast<skanvel_is_scanner_online_fn>(
            win32::get_proc_address(m, "is_scanner_online"));
        s.skanvel.uninitialize =
            reinterpret_cast<skanvel_uninitialize_fn>(win32::get_proc_address(m, "uninitialize"));
        if (!s.skanvel.bound()) return fail(TWCC_BUMMER);  // the module stays loaded
        s.skanvel.initialize(0);
    }
    skanvel::scanner_device* device = nullptr;
    const int32_t code = s.skanvel.open_scanner(kDeviceWord, &device);
    // Success is judged by the device pointer, not the code. On failure the code plus 0x8000, cut
    // to 16 bits, becomes the condition (code 3 reports 0x8003), and the library is unloaded.
    if (!device) {
        unbind();
        return fail(static_cast<TW_UINT16>(code + 0x8000));
    }
    s.device = device;
    s.state = 4;
    return succeed();
}

// entry's guard lets this run only with a device in state 4 or above. From state 5 or 6 it also
// returns straight to 3, with no scan stop beyond the device release.
TW_UINT16 close_ds() {
    source& s = ds();
    if (s.device) s.device->release();
    s.device = nullptr;
    unbind();
    s.state = 3;
    return succeed();
}

// The state advances only when the manager answers TWRC_SUCCESS: MSG_XFERREADY moves to 6 and
// MSG_CLOSEDSOK to 5. With no entry point set it fails and leaves the state as it was.
TW_UINT16 notify(TW_UINT16 msg) {
    source& s = ds();
    if (!s.dsm.DSM_Entry) return TWRC_FAILURE;
    const TW_UINT16 rc =
        s.dsm.DSM_Entry(&s.ds_identity, &s.app_identity, DG_CONTROL, DAT_NULL, msg, nullptr);
    if (rc == TWRC_SUCCESS && msg == MSG_XFERREADY) s.state = 6;
    if (rc == TWRC_SUCCESS && msg == MSG_CLOSEDSOK) s.state = 5;
    return rc;
}

// One device event is polled per MSG_PROCESSEVENT. An image is announced only in state 5, so an
// image that is ready in 6 or 7 waits for a later poll. The answer is always TWRC_NOTDSEVENT with
// a success condition, and notification results are ignored.
TW_UINT16 process_event() {
    source& s = ds();
    switch (s.device->poll_event()) {
        case skanvel::kEventImageReady:
            if (s.state == 5) notify(MSG_XFERREADY);
            break;
        case skanvel::kEventScanEnded:
            s.device->stop_scan();
            notify(MSG_CLOSEDSOK);
            break;
        case skanvel::kEventScanRequested:
            s.device->start_scan();
            break;
        default:
            break;
    }
    s.condition = TWCC_SUCCESS;
    return TWRC_NOTDSEVENT;
}

// The handle goes to *out before copying, so the application holds it even if the copy stops
// early. On both paths after take_image the image is released, and a completed transfer enters
// state 7.
TW_UINT16 native_transfer(TW_HANDLE* out) {
    source& s = ds();
    skanvel::scanned_image* image = s.device->take_image(skanvel::kImageNative);
    if (!image) return fail(TWCC_SEQERROR);
    const uint32_t size = image->get_size();
    TW_HANDLE h = s.dsm.DSM_MemAllocate(size);
    if (!h) {
        image->release();
        return fail(TWCC_LOWMEMORY);
    }
    *out = h;
    auto* dst = static_cast<uint8_t*>(s.dsm.DSM_MemLock(h));
    // length is in/out for read_chunk: asked for the remaining bytes, it returns the chunk's size.
    // With size 10 and a first chunk of 4, offset becomes 4 and 6 more are requested.
    uint32_t offset = 0, length = size;
    const uint8_t* chunk = image->read_chunk(offset, 0, &length);
    // The loop stops on a null chunk, a failed lock, or a full handle; a short read leaves the
    // rest of the handle as allocated.
    while (chunk && dst && offset < size) {
        // min clips a chunk longer than the remaining space, so the copy never passes size.
        std::memcpy(dst + offset, chunk, std::min(length, size - offset));
        offset += length;
        if (offset >= size) break;
        length = size - offset;
        chunk = image->read_chunk(offset, 0, &length);
    }
    s.dsm.DSM_MemUnlock(h);
    image->release();
    s.state = 7;
    s.condition = TWCC_SUCCESS;
    return TWRC_XFERDONE;
}

// The current resolution as a one-value TW_FIX32, read through a value callback.
bool int_sink(const void* value, uint32_t flags, void* values) {
    // Only the value flagged current is kept, and only when a destination was given; every other
    // report is ignored.
    auto* v = static_cast<skanvel::option_values<int32_t>*>(values);
    if ((flags & skanvel::kValueCurrent) && v->current)
        *v->current = *static_cast<const int32_t*>(value);
    return true;
}

// dpi stays 200 when the device has no resolution option (number below 1) or reports no current
// value. It becomes the Whole part of a FIX32 with Frac 0, so 300 dpi gives Whole 300, Frac 0.
TW_UINT16 resolution(TW_CAPABILITY* cap) {
    source& s = ds();
    int32_t dpi = 200;
    const int32_t n = s.device->resolution_option();
    if (n >= 1) {
        skanvel::option_values<int32_t> values;
        values.current = &dpi;
        s.device->get_option_values(n, &int_sink, &values);
    }
    TW_HANDLE h = s.dsm.DSM_MemAllocate(kTwOneValueSize);
    if (!h) return fail(TWCC_LOWMEMORY);
    auto* p = static_cast<uint8_t*>(s.dsm.DSM_MemLock(h));
    const TW_UINT16 type = TWTY_FIX32;
    const TW_FIX32 fix{static_cast<TW_INT16>(dpi), 0};
    std::memcpy(p + kTwItemTypeOffset, &type, sizeof type);
    std::memcpy(p + kTwOneValueItemOffset, &fix, sizeof fix);
    s.dsm.DSM_MemUnlock(h);
    cap->ConType = TWON_ONEVALUE;
    cap->hContainer = h;
    return succeed();
}

// Identity get, entry point set, status get and open are answered in any state. Everything else
// needs state 4 or above and a device.
TW_UINT16 entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    source& s = ds();
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_GET && data) {
        // The caller's Id is saved and restored, so the copy of the source identity keeps the Id
        // assigned by the manager.
        const TW_UINT32 id = static_cast<TW_IDENTITY*>(data)->Id;
        *static_cast<TW_IDENTITY*>(data) = s.identity;
        static_cast<TW_IDENTITY*>(data)->Id = id;
        return succeed();
    }
    if (dg == DG_CONTROL && dat == DAT_ENTRYPOINT && msg == MSG_SET && data) {
        s.dsm = *static_cast<TW_ENTRYPOINT*>(data);
        return succeed();
    }
    if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data) {
        auto* st = static_cast<TW_STATUS*>(data);
        st->ConditionCode = s.condition;
        st->Data = 0;
        return succeed();
    }
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS && data && origin) {
        return open_ds(origin, static_cast<TW_IDENTITY*>(data));
    }
    if (s.state < 4 || !s.device) return fail(TWCC_SEQERROR);
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_CLOSEDS) return close_ds();
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS && data) {
        // A failed start_scan leaves the state at 4.
        if (s.device->start_scan() != 0) return fail(TWCC_BUMMER);
        s.state = 5;
        return succeed();
    }
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE && msg == MSG_DISABLEDS) {
        s.device->stop_scan();
        s.state = 4;
        return succeed();
    }
    if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT) return process_event();
    // get_image_count(-1) gives the images still pending. State 6 follows if any remain and 5 if
    // none, and the count is cut to 16 bits.
    if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS && msg == MSG_ENDXFER && data) {
        const int32_t count = s.device->get_image_count(-1);
        static_cast<TW_PENDINGXFERS*>(data)->Count = static_cast<TW_UINT16>(count);
        s.state = count ? 6 : 5;
        return succeed();
    }
    if (dg == DG_CONTROL && dat == DAT_CAPABILITY && msg == MSG_GETCURRENT && data &&
        static_cast<TW_CAPABILITY*>(data)->Cap == ICAP_XRESOLUTION) {
        return resolution(static_cast<TW_CAPABILITY*>(data));
    }
    // Only state 6, reached through an accepted MSG_XFERREADY or a nonzero ENDXFER count, allows a
    // transfer; otherwise it falls through to TWCC_BADPROTOCOL.
    if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET && data && s.state == 6) {
        return native_transfer(static_cast<TW_HANDLE*>(data));
    }
    return fail(TWCC_BADPROTOCOL);
}

// Runs at load time, before any DS_Entry call, so DAT_IDENTITY MSG_GET always has filled fields to
// copy.
__attribute__((constructor)) void build_identity() {
    ds().identity = kv::make_identity({0, 1, 0, TWLG_ENGLISH, TWCY_USA, "harness test source", 2, 3,
                                       DG_CONTROL | DG_IMAGE | DF_DS2, "KorvoScan tests",
                                       "Test Series", "Harness test source"});
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(TW_IDENTITY* origin,
                                                                     TW_UINT32 dg, TW_UINT16 dat,
                                                                     TW_UINT16 msg,
                                                                     TW_MEMREF data) {
    // No exception crosses the C entry point: anything thrown becomes TWRC_FAILURE with
    // TWCC_BUMMER as the condition.
    try {
        return entry(origin, dg, dat, msg, data);
    } catch (...) {
        return fail(TWCC_BUMMER);
    }
}
