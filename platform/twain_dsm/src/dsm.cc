// The minimal source manager: loaded sources, callbacks, counting memory.
//
// Memory is what the standard Linux manager hands out: calloc'd blocks whose
// handle is the block itself, locked by identity. The counting lives in a
// side table, so a source that reads a handle beyond its bytes is caught by
// the sanitizers as it would be under the real manager.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "twain/identity.h"
#include "twain_dsm/dsm_control.h"

namespace {

// Owned by manager::sources. module is the dlopen handle that kv_dsm_unload_source closes, entry
// is the DS_Entry found in it, and identity is the source's MSG_GET answer with its Id replaced by
// the manager's.
struct loaded_source {
    void* module = nullptr;
    DSENTRYPROC entry = nullptr;
    TW_IDENTITY identity{};
};

// One side-table entry per live handle. It holds the calloc size and a lock count, and
// locked_handles changes only when that count crosses zero.
struct handle_info {
    size_t size = 0;
    int locks = 0;
};

// An application's notification entry for one source.
struct callback {
    // ref_con is handed back unchanged as the data argument of every notification delivered
    // through proc.
    DSMENTRYPROC proc = nullptr;
    TW_UINTPTR ref_con = 0;
};

// The single process-wide instance, reached through dsm(). next_id starts at 1 and only grows, so
// the Id of an unloaded source is never handed out again.
struct manager {
    std::mutex lock;  // guards everything below but `self`
    std::vector<std::unique_ptr<loaded_source>> sources;
    TW_UINT32 next_id = 1;
    TW_IDENTITY self{};
    // Keyed by application Id, then source Id, so each application has at most one callback per
    // source.
    std::map<std::pair<TW_UINT32, TW_UINT32>, callback> callbacks;  // (application, source)
    std::vector<kv_dsm_notification> notifications;
    std::unordered_map<TW_HANDLE, handle_info> handles;
    kv_dsm_memory_counters counters{};
    // Injection state, set by kv_dsm_fail_allocations and used up by refuse_allocation.
    uint32_t fail_after = 0, fail_count = 0;
    bool failing = false;
    bool strict = false;
    // Strict mode: the sessions opened through DSM_Entry, oldest first
    // (application, source).
    std::vector<std::pair<TW_UINT32, TW_UINT32>> sessions;

    // The manager's own Id lies outside the range it assigns.
    manager()
        : self(kv::make_identity({0xD5A0, 2, 5, TWLG_ENGLISH, TWCY_USA, "stand-in", 2, 5,
                                  DG_CONTROL | DF_DSM2, "KorvoScan", "TWAIN",
                                  "TWAIN source manager stand-in"})) {}

    // Caller holds `lock`.
    loaded_source* find(TW_UINT32 id) {
        // Linear scan. Ids are unique because next_id only increases.
        for (auto& s : sources)
            if (s->identity.Id == id) return s.get();
        return nullptr;
    }
    // Takes and releases the lock itself and returns only the entry pointer, so the caller then
    // calls the source unlocked. Null means the Id is unknown.
    DSENTRYPROC entry_of(TW_UINT32 id) {
        std::lock_guard<std::mutex> guard(lock);
        loaded_source* s = find(id);
        return s ? s->entry : nullptr;
    }
    // Whether an injected failure refuses this allocation. Caller holds `lock`.
    bool refuse_allocation() {
        // Example: kv_dsm_fail_allocations(2, 1) lets two allocations through by counting
        // fail_after down, then refuses the third. That last failure clears failing, so later
        // allocations succeed again.
        if (!failing) return false;
        if (fail_after > 0) {
            --fail_after;
            return false;
        }
        if (fail_count == 0) return false;
        if (--fail_count == 0) failing = false;
        return true;
    }
};

// A function-local static, built on first use with the initialization the language makes
// thread-safe.
manager& dsm() {
    static manager m;
    return m;
}

// DAT_CALLBACK / DAT_CALLBACK2 / MSG_REGISTER_CALLBACK from an application.
TW_UINT16 register_callback(manager& m, pTW_IDENTITY app, pTW_IDENTITY source, TW_UINT16 dat,
                            TW_MEMREF data) {
    // Both record kinds are copied into a local struct only to read CallBackProc and RefCon. A
    // null procedure is refused before the lock is taken.
    if (!app || !source || !data) return TWRC_FAILURE;
    callback cb;
    if (dat == DAT_CALLBACK2) {
        TW_CALLBACK2 record;
        std::memcpy(&record, data, sizeof record);
        cb = {reinterpret_cast<DSMENTRYPROC>(record.CallBackProc), record.RefCon};
    } else {
        TW_CALLBACK record;
        std::memcpy(&record, data, sizeof record);
        cb = {reinterpret_cast<DSMENTRYPROC>(record.CallBackProc), record.RefCon};
    }
    if (!cb.proc) return TWRC_FAILURE;
    std::lock_guard<std::mutex> guard(m.lock);
    // Only a loaded source can be registered for. A second registration for the same pair
    // overwrites the first.
    if (!m.find(source->Id)) return TWRC_FAILURE;
    // Copied out: a packed identity's Id may sit at an address no multiple of 4.
    m.callbacks[{TW_UINT32{app->Id}, TW_UINT32{source->Id}}] = cb;
    return TWRC_SUCCESS;
}

// DG_CONTROL / DAT_NULL from a source: to the application's callback, called
// without the manager's lock (the application may call back in).
TW_UINT16 deliver(manager& m, pTW_IDENTITY source, pTW_IDENTITY app, TW_UINT16 msg) {
    // The registration is copied out under the lock, so a concurrent unload or re-registration
    // cannot change it while the callback runs.
    callback cb;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        if (app) {
            auto it = m.callbacks.find({TW_UINT32{app->Id}, TW_UINT32{source->Id}});
            if (it != m.callbacks.end()) {
                cb = it->second;
                found = true;
            }
        }
    }
    // Called with no lock held, so the callback may re-enter DSM_Entry. Without a registration no
    // callback runs, and the source gets TWRC_FAILURE.
    const TW_UINT16 answer = found ? cb.proc(source, app, DG_CONTROL, DAT_NULL, msg,
                                             reinterpret_cast<TW_MEMREF>(cb.ref_con))
                                   : TW_UINT16{TWRC_FAILURE};
    kv_dsm_notification n{source->Id, app ? app->Id : 0, DG_CONTROL, DAT_NULL, msg,
                          answer,     found ? 1 : 0};
    // Recorded in both cases after the call has returned, so the list follows the order in which
    // deliveries finished.
    std::lock_guard<std::mutex> guard(m.lock);
    m.notifications.push_back(n);
    return answer;
}

// Strict mode's MSG_OPENDS: the entry points go first, and a source that
// refuses them is not opened (nor closed: the manager just drops it).
TW_UINT16 open_session(manager& m, pTW_IDENTITY app, pTW_IDENTITY source, TW_MEMREF data) {
    if (!app || !source) return TWRC_FAILURE;
    // entry_of releases the lock before the source is called, so the source may call back into
    // DSM_Entry during either request.
    const DSENTRYPROC entry = m.entry_of(source->Id);
    if (!entry) return TWRC_FAILURE;
    TW_ENTRYPOINT ep;
    kv_dsm_get_entrypoint(&ep);
    // A refused MSG_SET returns failure at once: no MSG_OPENDS is sent and no session is recorded.
    if (entry(app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &ep) != TWRC_SUCCESS) return TWRC_FAILURE;
    const TW_UINT16 answer = entry(app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, data);
    if (answer == TWRC_SUCCESS) {
        std::lock_guard<std::mutex> guard(m.lock);
        // Only a successful open is recorded. It is appended, so the newest session is always
        // last.
        m.sessions.emplace_back(TW_UINT32{app->Id}, TW_UINT32{source->Id});
    }
    return answer;
}

TW_UINT16 close_session(manager& m, pTW_IDENTITY app, pTW_IDENTITY source, TW_MEMREF data) {
    if (!app || !source) return TWRC_FAILURE;
    const DSENTRYPROC entry = m.entry_of(source->Id);
    if (!entry) return TWRC_FAILURE;
    // Not successful: the session stays recorded and the source's answer is returned as it is.
    const TW_UINT16 answer = entry(app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, data);
    if (answer == TWRC_SUCCESS) {
        std::lock_guard<std::mutex> guard(m.lock);
        auto& list = m.sessions;
        const std::pair<TW_UINT32, TW_UINT32> session{TW_UINT32{app->Id}, TW_UINT32{source->Id}};
        // Removes every matching pair, including one recorded twice by repeated opens.
        list.erase(std::remove(list.begin(), list.end(), session), list.end());
    }
    return answer;
}

// Strict mode's MSG_CLOSEDSM: the application's sessions are closed, except
// the one opened last, which the clean-up skips and forgets.
TW_UINT16 close_all_sessions(manager& m, pTW_IDENTITY app) {
    if (!app) return TWRC_FAILURE;
    std::vector<TW_UINT32> to_close;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        auto& list = m.sessions;
        // Collected oldest first and erased under the lock. The sources are then called after the
        // lock is released.
        for (const auto& [app_id, source_id] : list)
            if (app_id == app->Id) to_close.push_back(source_id);
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const auto& session) { return session.first == app->Id; }),
                   list.end());
    }
    // Dropping the last Id leaves the newest session unclosed, although it is already gone from
    // the list. Example: sessions opened to sources 3, 5 and 7 in that order send MSG_CLOSEDS to 3
    // and 5 only.
    if (!to_close.empty()) to_close.pop_back();
    for (TW_UINT32 id : to_close) {
        TW_IDENTITY source{};
        // A source unloaded meanwhile leaves the identity zeroed and entry_of null, so that source
        // is skipped.
        kv_dsm_source_identity(id, &source);
        if (const DSENTRYPROC entry = m.entry_of(id))
            entry(app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
    }
    // Always answers success, whatever the sources replied to their MSG_CLOSEDS.
    return TWRC_SUCCESS;
}

}  // namespace

extern "C" {

void kv_dsm_set_strict(int on) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    m.strict = on != 0;
    // Recorded sessions are discarded on every call, even one that sets the mode already in force.
    m.sessions.clear();
}

TW_HANDLE kv_dsm_mem_allocate(TW_UINT32 size) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.refuse_allocation()) {
        ++m.counters.failed_allocations;
        return nullptr;
    }
    // The block is zeroed, and its pointer is itself the handle; the size lives only in the side
    // table.
    TW_HANDLE h = std::calloc(size, 1);
    if (!h) {
        ++m.counters.failed_allocations;
        return nullptr;
    }
    // The bookkeeping may itself run out of memory: no exception may leave
    // this C entry, and the block must not be lost.
    try {
        m.handles[h] = handle_info{size, 0};
    } catch (...) {
        std::free(h);
        ++m.counters.failed_allocations;
        return nullptr;
    }
    ++m.counters.allocations;
    ++m.counters.live_handles;
    return h;
}

void kv_dsm_mem_free(TW_HANDLE handle) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    auto it = m.handles.find(handle);
    if (it == m.handles.end()) {
        // The standard manager frees whatever it is given; counted apart.
        ++m.counters.foreign_frees;
        std::free(handle);
        return;
    }
    // A handle freed while still locked leaves locked_handles, but lock_balance keeps its
    // unmatched locks.
    if (it->second.locks != 0) --m.counters.locked_handles;
    m.handles.erase(it);
    std::free(handle);
    ++m.counters.frees;
    --m.counters.live_handles;
}

TW_MEMREF kv_dsm_mem_lock(TW_HANDLE handle) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    auto it = m.handles.find(handle);
    if (it == m.handles.end()) {
        ++m.counters.bad_locks;
        return handle;  // identity, as the standard manager
    }
    ++m.counters.locks;
    ++m.counters.lock_balance;
    // locked_handles counts handles, so it rises only on the first lock of a handle, not on nested
    // locks.
    if (it->second.locks++ == 0) ++m.counters.locked_handles;
    return handle;
}

void kv_dsm_mem_unlock(TW_HANDLE handle) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    auto it = m.handles.find(handle);
    if (it == m.handles.end()) {
        ++m.counters.bad_locks;
        return;
    }
    ++m.counters.unlocks;
    --m.counters.lock_balance;
    // A surplus unlock of a live handle still counts in unlocks and lock_balance, but cannot push
    // the handle's count below zero.
    if (it->second.locks > 0 && --it->second.locks == 0) --m.counters.locked_handles;
}

void kv_dsm_get_memory_counters(kv_dsm_memory_counters* out) {
    if (!out) return;
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    *out = m.counters;
}

void kv_dsm_reset_memory_counters(void) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    // Live handles stay live: only the event counts restart.
    const int64_t live = m.counters.live_handles, locked = m.counters.locked_handles;
    // lock_balance restarts at zero even while handles stay locked, so later unlocks of those
    // handles can drive it negative.
    m.counters = kv_dsm_memory_counters{};
    m.counters.live_handles = live;
    m.counters.locked_handles = locked;
}

void kv_dsm_fail_allocations(uint32_t successes, uint32_t failures) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    m.fail_after = successes;
    m.fail_count = failures;
    // Zero failures turn injection off, whatever successes is.
    m.failing = failures > 0;
}

int kv_dsm_handle_is_live(TW_HANDLE handle) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.handles.count(handle) ? 1 : 0;
}

size_t kv_dsm_handle_size(TW_HANDLE handle) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    auto it = m.handles.find(handle);
    return it == m.handles.end() ? 0 : it->second.size;
}

void kv_dsm_get_entrypoint(TW_ENTRYPOINT* out) {
    if (!out) return;
    *out = TW_ENTRYPOINT{};
    out->Size = sizeof(TW_ENTRYPOINT);
    out->DSM_Entry = &DSM_Entry;
    out->DSM_MemAllocate = &kv_dsm_mem_allocate;
    out->DSM_MemFree = &kv_dsm_mem_free;
    out->DSM_MemLock = &kv_dsm_mem_lock;
    out->DSM_MemUnlock = &kv_dsm_mem_unlock;
}

int kv_dsm_load_source(const char* path, TW_UINT32* source_id) {
    // Cleared first, so every error leaves it at 0.
    if (source_id) *source_id = 0;
    if (!path || !source_id) return -1;
    try {
        manager& m = dsm();
        auto src = std::make_unique<loaded_source>();
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with -2.
        // RTLD_LOCAL keeps the source's symbols out of the global namespace.
        src->module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!src->module) return -2;
        src->entry = reinterpret_cast<DSENTRYPROC>(::dlsym(src->module, "DS_Entry"));
        if (!src->entry) {
            ::dlclose(src->module);
            return -3;
        }
        // A copy of the manager's identity is passed, so the source cannot alter m.self.
        TW_IDENTITY self = m.self;
        // The source answers before the lock is taken, so it may call into the manager while it
        // does.
        if (src->entry(&self, DG_CONTROL, DAT_IDENTITY, MSG_GET, &src->identity) != TWRC_SUCCESS) {
            ::dlclose(src->module);
            return -4;
        }
        std::lock_guard<std::mutex> guard(m.lock);
        // Assigned under the lock, overwriting whatever Id the source wrote into its identity.
        src->identity.Id = m.next_id++;
        *source_id = src->identity.Id;
        m.sources.push_back(std::move(src));
        return 0;
    } catch (...) {
        // Any exception, such as a failed allocation, is reported as -1.
        return -1;
    }
}

int kv_dsm_unload_source(TW_UINT32 source_id) {
    manager& m = dsm();
    std::unique_ptr<loaded_source> gone;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = std::find_if(m.sources.begin(), m.sources.end(),
                               [&](const auto& s) { return s->identity.Id == source_id; });
        if (it == m.sources.end()) return -1;
        gone = std::move(*it);
        m.sources.erase(it);
        for (auto c = m.callbacks.begin(); c != m.callbacks.end();) {
            // Every registration naming this source is erased, whichever application made it.
            c = c->first.second == source_id ? m.callbacks.erase(c) : std::next(c);
        }
    }
    // Unlocked: the source's own unloading may wait for a thread of its that
    // is sending a notification through us.
    ::dlclose(gone->module);
    return 0;
}

int kv_dsm_source_identity(TW_UINT32 source_id, TW_IDENTITY* out) {
    if (!out) return -1;
    *out = TW_IDENTITY{};
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    loaded_source* s = m.find(source_id);
    if (!s) return -1;
    *out = s->identity;
    return 0;
}

TW_UINT16 kv_dsm_call_source(TW_UINT32 source_id, pTW_IDENTITY app, TW_UINT32 dg, TW_UINT16 dat,
                             TW_UINT16 msg, TW_MEMREF data) {
    const DSENTRYPROC entry = dsm().entry_of(source_id);
    if (!entry) return TWRC_FAILURE;
    // Called without the lock; an Id unloaded after the lookup is not seen here.
    return entry(app, dg, dat, msg, data);
}

TW_UINT16 kv_dsm_send_entrypoint(TW_UINT32 source_id, pTW_IDENTITY app) {
    TW_ENTRYPOINT ep;
    kv_dsm_get_entrypoint(&ep);
    return kv_dsm_call_source(source_id, app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &ep);
}

size_t kv_dsm_notifications(kv_dsm_notification* out, size_t capacity) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    const auto& list = m.notifications;
    // Copies at most capacity entries but always returns the full count, so a first call with null
    // can size the buffer.
    if (out) std::copy_n(list.begin(), std::min(capacity, list.size()), out);
    return list.size();
}

void kv_dsm_clear_notifications(void) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    m.notifications.clear();
}

TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                    TW_UINT16 msg, TW_MEMREF data) {
    try {
        manager& m = dsm();
        // A DAT_NULL is treated as a notification only when the origin Id belongs to a loaded
        // source. Otherwise it falls through to the checks below.
        if (origin && dg == DG_CONTROL && dat == DAT_NULL && m.entry_of(origin->Id)) {
            return deliver(m, origin, dest, msg);
        }
        // MSG_GET of the entry points is answered for any origin and in either mode.
        if (dg == DG_CONTROL && dat == DAT_ENTRYPOINT && msg == MSG_GET && data) {
            kv_dsm_get_entrypoint(static_cast<TW_ENTRYPOINT*>(data));
            return TWRC_SUCCESS;
        }
        bool strict;
        {
            std::lock_guard<std::mutex> guard(m.lock);
            // Read once under the lock; a mode switch during this call is not seen by it.
            strict = m.strict;
        }
        if (dg == DG_CONTROL && dat == DAT_PARENT && (msg == MSG_OPENDSM || msg == MSG_CLOSEDSM)) {
            if (!strict) return TWRC_SUCCESS;
            if (msg == MSG_CLOSEDSM) return close_all_sessions(m, origin);
            if (!origin) return TWRC_FAILURE;
            // Strict MSG_OPENDSM writes Id 1 into the caller's identity every time, so two
            // applications get the same Id.
            origin->Id = 1;
            return TWRC_SUCCESS;
        }
        if (strict && dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS)
            return open_session(m, origin, dest, data);
        if (strict && dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_CLOSEDS)
            return close_session(m, origin, dest, data);
        // Registration is checked before the pass-through below, so these triplets never reach a
        // source.
        if (dg == DG_CONTROL && (dat == DAT_CALLBACK || dat == DAT_CALLBACK2) &&
            msg == MSG_REGISTER_CALLBACK) {
            return register_callback(m, origin, dest, dat, data);
        }
        // Any other triplet with a loaded source as destination goes to that source, called
        // without the lock.
        if (dest) {
            if (const DSENTRYPROC entry = m.entry_of(dest->Id))
                return entry(origin, dg, dat, msg, data);
        }
        return TWRC_FAILURE;
    } catch (...) {
        return TWRC_FAILURE;
    }
}

}  // extern "C"
