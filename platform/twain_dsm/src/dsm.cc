// The minimal source manager: loaded sources, notifications, counting memory.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "twain_dsm/dsm_control.h"
#include "win32/global_memory.h"

namespace {

struct loaded_source {
    void* module = nullptr;
    DSENTRYPROC entry = nullptr;
    TW_IDENTITY identity{};
};

struct handle_info {
    size_t size = 0;
    int locks = 0;
};

struct manager {
    std::mutex lock;  // guards the memory bookkeeping; the rest is the caller's thread
    std::vector<std::unique_ptr<loaded_source>> sources;
    TW_UINT32 next_id = 1;
    TW_IDENTITY self{};
    kv_dsm_notify_fn notify = nullptr;
    void* notify_context = nullptr;
    std::vector<kv_dsm_notification> notifications;
    std::unordered_map<TW_HANDLE, handle_info> handles;
    kv_dsm_memory_counters counters{};
    uint32_t fail_after = 0, fail_count = 0;
    bool failing = false;

    manager() {
        self.Id = 0xD5A0;  // the manager's own Id, outside the range it assigns
        self.Version.MajorNum = 2;
        self.Version.MinorNum = 5;
        self.Version.Language = TWLG_ENGLISH;
        self.Version.Country = TWCY_USA;
        std::strcpy(self.Version.Info, "stand-in");
        self.ProtocolMajor = 2;
        self.ProtocolMinor = 5;
        self.SupportedGroups = DG_CONTROL | DF_DSM2;
        std::strcpy(self.Manufacturer, "KorvoScan");
        std::strcpy(self.ProductFamily, "TWAIN");
        std::strcpy(self.ProductName, "TWAIN source manager stand-in");
    }

    loaded_source* find(TW_UINT32 id) {
        for (auto& s : sources)
            if (s->identity.Id == id) return s.get();
        return nullptr;
    }
};

manager& dsm() {
    static manager m;
    return m;
}

}  // namespace

extern "C" {

TW_HANDLE kv_dsm_mem_allocate(TW_UINT32 size) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.failing) {
        if (m.fail_after > 0) {
            --m.fail_after;
        } else if (m.fail_count > 0) {
            --m.fail_count;
            ++m.counters.failed_allocations;
            if (m.fail_count == 0) m.failing = false;
            return nullptr;
        }
    }
    TW_HANDLE h = kv_global_alloc(size);
    if (!h) {
        ++m.counters.failed_allocations;
        return nullptr;
    }
    m.handles[h] = handle_info{size, 0};
    ++m.counters.allocations;
    ++m.counters.live_handles;
    return h;
}

void kv_dsm_mem_free(TW_HANDLE handle) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    auto it = m.handles.find(handle);
    if (it == m.handles.end()) {
        // Global memory is process-wide: a handle the source made with its
        // default functions is freed all the same, but counted apart.
        ++m.counters.foreign_frees;
        if (handle) kv_global_free(handle);
        return;
    }
    if (it->second.locks != 0) --m.counters.locked_handles;
    m.handles.erase(it);
    kv_global_free(handle);
    ++m.counters.frees;
    --m.counters.live_handles;
}

TW_MEMREF kv_dsm_mem_lock(TW_HANDLE handle) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    void* p = kv_global_lock(handle);
    if (!p) {
        ++m.counters.bad_locks;
        return nullptr;
    }
    ++m.counters.locks;
    ++m.counters.lock_balance;
    auto it = m.handles.find(handle);
    if (it != m.handles.end() && it->second.locks++ == 0) ++m.counters.locked_handles;
    return p;
}

void kv_dsm_mem_unlock(TW_HANDLE handle) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!kv_global_is_valid(handle)) {
        ++m.counters.bad_locks;
        return;
    }
    kv_global_unlock(handle);
    ++m.counters.unlocks;
    --m.counters.lock_balance;
    auto it = m.handles.find(handle);
    if (it != m.handles.end() && it->second.locks > 0 && --it->second.locks == 0)
        --m.counters.locked_handles;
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
    m.counters = kv_dsm_memory_counters{};
    m.counters.live_handles = live;
    m.counters.locked_handles = locked;
}

void kv_dsm_fail_allocations(uint32_t successes, uint32_t failures) {
    manager& m = dsm();
    std::lock_guard<std::mutex> guard(m.lock);
    m.fail_after = successes;
    m.fail_count = failures;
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
    if (source_id) *source_id = 0;
    if (!path || !source_id) return -1;
    try {
        manager& m = dsm();
        auto src = std::make_unique<loaded_source>();
        src->module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!src->module) return -2;
        src->entry = reinterpret_cast<DSENTRYPROC>(::dlsym(src->module, "DS_Entry"));
        if (!src->entry) {
            ::dlclose(src->module);
            return -3;
        }
        TW_IDENTITY self = m.self;
        if (src->entry(&self, DG_CONTROL, DAT_IDENTITY, MSG_GET, &src->identity) != TWRC_SUCCESS) {
            ::dlclose(src->module);
            return -4;
        }
        src->identity.Id = m.next_id++;
        *source_id = src->identity.Id;
        m.sources.push_back(std::move(src));
        return 0;
    } catch (...) {
        return -1;
    }
}

int kv_dsm_unload_source(TW_UINT32 source_id) {
    manager& m = dsm();
    auto it = std::find_if(m.sources.begin(), m.sources.end(),
                           [&](const auto& s) { return s->identity.Id == source_id; });
    if (it == m.sources.end()) return -1;
    ::dlclose((*it)->module);
    m.sources.erase(it);
    return 0;
}

int kv_dsm_source_identity(TW_UINT32 source_id, TW_IDENTITY* out) {
    if (!out) return -1;
    *out = TW_IDENTITY{};
    loaded_source* s = dsm().find(source_id);
    if (!s) return -1;
    *out = s->identity;
    return 0;
}

TW_UINT16 kv_dsm_call_source(TW_UINT32 source_id, pTW_IDENTITY app, TW_UINT32 dg, TW_UINT16 dat,
                             TW_UINT16 msg, TW_MEMREF data) {
    loaded_source* s = dsm().find(source_id);
    if (!s) return TWRC_FAILURE;
    return s->entry(app, dg, dat, msg, data);
}

TW_UINT16 kv_dsm_send_entrypoint(TW_UINT32 source_id, pTW_IDENTITY app) {
    TW_ENTRYPOINT ep;
    kv_dsm_get_entrypoint(&ep);
    return kv_dsm_call_source(source_id, app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &ep);
}

void kv_dsm_set_notify(kv_dsm_notify_fn fn, void* context) {
    dsm().notify = fn;
    dsm().notify_context = context;
}

size_t kv_dsm_notifications(kv_dsm_notification* out, size_t capacity) {
    const auto& list = dsm().notifications;
    if (out) std::copy_n(list.begin(), std::min(capacity, list.size()), out);
    return list.size();
}

void kv_dsm_clear_notifications(void) { dsm().notifications.clear(); }

TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                    TW_UINT16 msg, TW_MEMREF data) {
    try {
        manager& m = dsm();
        if (origin && m.find(origin->Id) && dg == DG_CONTROL && dat == DAT_NULL) {
            kv_dsm_notification n{origin->Id, dest ? dest->Id : 0, dg, dat, msg, TWRC_SUCCESS};
            if (m.notify) n.answer = m.notify(m.notify_context, origin, dest, msg);
            m.notifications.push_back(n);
            return n.answer;
        }
        if (dg == DG_CONTROL && dat == DAT_ENTRYPOINT && msg == MSG_GET && data) {
            kv_dsm_get_entrypoint(static_cast<TW_ENTRYPOINT*>(data));
            return TWRC_SUCCESS;
        }
        if (dg == DG_CONTROL && dat == DAT_PARENT && (msg == MSG_OPENDSM || msg == MSG_CLOSEDSM)) {
            return TWRC_SUCCESS;
        }
        if (dest) {
            if (loaded_source* s = m.find(dest->Id)) return s->entry(origin, dg, dat, msg, data);
        }
        return TWRC_FAILURE;
    } catch (...) {
        return TWRC_FAILURE;
    }
}

}  // extern "C"
