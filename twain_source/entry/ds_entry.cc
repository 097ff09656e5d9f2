// DS_Entry's path: finding the source, the answers without a source, the
// source manager binding, notifications and the process-wide state.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "entry/entry.h"
#include "entry/source_identity.h"
#include "scanner/event_watcher.h"
#include "scanner/skanvel_binding.h"
#include "twain/memory.h"

// The C++ runtime's exit registration, by owning shared object.
extern "C" int __cxa_atexit(void (*handler)(void*), void* arg, void* dso);
extern "C" void* __dso_handle;

namespace korvel {
namespace {

using Twain::Result;

// The Linux names of the TWAIN source manager, tried in this order.
constexpr const char* kSourceManagerNames[] = {"libtwaindsm.so.2", "libtwaindsm.so"};

// Holds the state and runs the unload steps when the library goes away.
struct process_holder {
    process_state state;
    ~process_holder() { unload_cleanup(); }
};

process_holder g_process;
const char g_module_anchor = 0;

bool is_identity_call(TW_UINT32 dg, TW_UINT16 dat) {
    return dg == DG_CONTROL && dat == DAT_IDENTITY;
}

// The source manager's DSM_Entry, loading the library when this library
// has none. False when neither library nor export is found; a library
// without the export stays loaded.
bool bind_source_manager() {
    process_state& p = process();
    if (p.dsm_module == nullptr) {
        for (const char* name : kSourceManagerNames) {
            p.dsm_module = win32::load_library(name);
            if (p.dsm_module != nullptr) break;
        }
        if (p.dsm_module == nullptr) return false;
    }
    const auto entry =
        reinterpret_cast<DSMENTRYPROC>(win32::get_proc_address(p.dsm_module, "DSM_Entry"));
    p.dsm_entry = entry;
    return entry != nullptr;
}

void forget_source_manager() {
    process_state& p = process();
    p.dsm_entry = nullptr;
    if (p.dsm_module != nullptr) {
        win32::free_library(p.dsm_module);
        p.dsm_module = nullptr;
    }
}

void remove_source(korvel_ds& source) {
    process_state& p = process();
    std::shared_ptr<korvel_ds> gone;  // destroyed, if last, once the list is free again
    std::lock_guard<std::mutex> guard(p.list_lock);
    source_list& list = p.open_sources;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &source) {
            gone = std::move(*it);
            list.erase(it);
            break;
        }
    }
    if (list.empty()) forget_source_manager();
}

Result create_and_open(pTW_IDENTITY origin, TW_MEMREF data) {
    process_state& p = process();
    auto source = std::make_shared<korvel_ds>();
    {
        std::lock_guard<std::mutex> guard(p.list_lock);
        p.open_sources.push_back(source);
    }
    return call_source(*source, true, origin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, data);
}

Result set_entry_points(TW_MEMREF data) {
    if (data == nullptr) return Result::failure(TWCC_BADVALUE);
    TW_ENTRYPOINT ep;
    std::memcpy(&ep, data, sizeof ep);
    // A source manager that leaves one out would have us call through null
    // later; keep the functions in use instead.
    if (ep.DSM_Entry == nullptr || ep.DSM_MemAllocate == nullptr || ep.DSM_MemFree == nullptr ||
        ep.DSM_MemLock == nullptr || ep.DSM_MemUnlock == nullptr)
        return Result::failure(TWCC_BADVALUE);
    process().dsm_entry = ep.DSM_Entry;
    Twain::install_memory_functions(ep);
    return Result::success();
}

// A source manager sends DAT_ENTRYPOINT and then MSG_OPENDS only for an
// application that, as far as it knows, holds no session with this source:
// one that still holds a session here lost it in its manager (a manager that
// dropped a source after a refused open, or whose MSG_CLOSEDSM skipped one;
// the standard one reuses its application Ids). Such a session would hold the
// model for the rest of the process; it is ended as its application would
// end it.
bool opens_a_new_session(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) {
    return dg == DG_CONTROL && ((dat == DAT_IDENTITY && msg == MSG_OPENDS) ||
                                (dat == DAT_ENTRYPOINT && msg == MSG_SET));
}

void end_lost_session(korvel_ds& source, pTW_IDENTITY origin) {
    TW_USERINTERFACE ui{};
    call_source(source, false, origin, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    TW_IDENTITY identity = source.ds_identity;
    call_source(source, false, origin, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity);
}

bool still_listed(const korvel_ds& source) {
    std::lock_guard<std::mutex> guard(process().list_lock);
    for (const auto& listed : process().open_sources) {
        if (listed.get() == &source) return true;
    }
    return false;
}

}  // namespace

process_state& process() { return g_process.state; }

const void* module_instance() { return &g_module_anchor; }

Result route_to_source(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                       TW_MEMREF data) noexcept {
    process_state& p = process();
    Result result;
    try {
        // Held for the call: the source may be closed inside it (from the
        // application's callback) and must outlive it.
        std::shared_ptr<korvel_ds> found;
        if (origin != nullptr) {
            std::lock_guard<std::mutex> guard(p.list_lock);
            for (const auto& source : p.open_sources) {
                if (source->app_identity.Id == origin->Id) {
                    found = source;
                    break;
                }
            }
        }
        if (found != nullptr && opens_a_new_session(dg, dat, msg)) {
            end_lost_session(*found, origin);
            if (!still_listed(*found)) found = nullptr;
        }
        result = found != nullptr ? call_source(*found, false, origin, dg, dat, msg, data)
                                  : handle_without_source(origin, dg, dat, msg, data);
    } catch (const std::bad_alloc&) {
        result = Result::failure(TWCC_LOWMEMORY);
    } catch (...) {
        result = Result::failure(TWCC_BUMMER);
    }
    std::lock_guard<std::mutex> guard(p.list_lock);
    p.last_condition_code = {result.condition_code, result.status_data};
    return result;
}

Result handle_without_source(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                             TW_MEMREF data) {
    if (dg != DG_CONTROL) return Result::failure(TWCC_SEQERROR);
    switch (dat) {
        case DAT_IDENTITY:
            switch (msg) {
                case MSG_GET: {
                    if (data == nullptr) return Result::failure(TWCC_BADVALUE);
                    auto* identity = static_cast<TW_IDENTITY*>(data);
                    TW_UINT32 caller_id;
                    std::memcpy(&caller_id, &identity->Id, sizeof caller_id);
                    std::memcpy(identity, &source_identity(), sizeof *identity);
                    std::memcpy(&identity->Id, &caller_id, sizeof caller_id);
                    return Result::success();
                }
                case MSG_OPENDS:
                    return create_and_open(origin, data);
                case MSG_CLOSEDS:
                    return Result::success();
                case MSG_USERSELECT:
                    if (data == nullptr) return Result::failure(TWCC_BADVALUE);
                    std::memcpy(data, &source_identity(), sizeof(TW_IDENTITY));
                    return Result::success();
                default:
                    return Result::failure(TWCC_BADPROTOCOL);
            }
        case DAT_STATUS: {
            if (msg != MSG_GET) return Result::failure(TWCC_BADPROTOCOL);
            if (data == nullptr) return Result::failure(TWCC_BADVALUE);
            Twain::StatusWord last;
            {
                std::lock_guard<std::mutex> guard(process().list_lock);
                last = process().last_condition_code;
            }
            const TW_STATUS status{last.condition_code, last.status_data};
            std::memcpy(data, &status, sizeof status);
            return Result::success();
        }
        case DAT_ENTRYPOINT:
            if (msg != MSG_SET) return Result::failure(TWCC_BADPROTOCOL);
            return set_entry_points(data);
        default:
            return Result::failure(TWCC_BADPROTOCOL);
    }
}

Result call_source(korvel_ds& source, bool created_for_this_call, pTW_IDENTITY origin, TW_UINT32 dg,
                   TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    Result result;
    {
        std::unique_lock<std::mutex> held(source.lock);
        std::unique_lock<std::mutex>* const outer = source.held;
        source.held = &held;
        if (process().dsm_entry == nullptr && !bind_source_manager()) {
            result = Result::failure(TWCC_BUMMER);
        } else {
            result = source_entry(source, origin, dg, dat, msg, data);
            source.last_status = {result.condition_code, result.status_data};
        }
        source.held = outer;
    }
    // A watcher that the call stopped ends once the lock is free.
    reap_event_watcher(source);
    const bool closed = msg == MSG_CLOSEDS && result.return_code == TWRC_SUCCESS;
    const bool failed_open =
        msg == MSG_OPENDS && result.return_code != TWRC_SUCCESS && created_for_this_call;
    if (is_identity_call(dg, dat) && (closed || failed_open)) remove_source(source);
    return result;
}

Result source_entry(korvel_ds& source, pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat,
                    TW_UINT16 msg, TW_MEMREF data) noexcept {
    if (origin == nullptr) return Result::failure(TWCC_BADPROTOCOL);
    try {
        if (dg == DG_CONTROL && dat == DAT_CAPABILITY && data != nullptr) {
            TW_HANDLE container;
            std::memcpy(&container,
                        static_cast<const char*>(data) + offsetof(TW_CAPABILITY, hContainer),
                        sizeof container);
            Twain::ContainerInFlightGuard in_flight(container);
            return source.dispatch_triplet(origin, dg, dat, msg, data);
        }
        return source.dispatch_triplet(origin, dg, dat, msg, data);
    } catch (const std::bad_alloc&) {
        return Result::failure(TWCC_LOWMEMORY);
    } catch (...) {
        return Result::failure(TWCC_BUMMER);
    }
}

TW_UINT16 notify_app(korvel_ds& source, TW_UINT16 msg) {
    const Twain::State state = source.state;
    const bool enabled_or_later =
        state >= Twain::kStateEnabled && state <= Twain::kStateTransferring;
    if (msg == MSG_XFERREADY && state != Twain::kStateEnabled) return TWRC_FAILURE;
    if ((msg == MSG_CLOSEDSREQ || msg == MSG_CLOSEDSOK) && !enabled_or_later) return TWRC_FAILURE;
    const DSMENTRYPROC entry = process().dsm_entry;
    if (entry == nullptr) return TWRC_FAILURE;
    Twain::State moved_to = state;
    if (msg == MSG_XFERREADY) moved_to = Twain::kStateXferReady;
    if (msg == MSG_CLOSEDSREQ || msg == MSG_CLOSEDSOK) moved_to = Twain::kStateEnabled;
    source.state = moved_to;
    std::unique_lock<std::mutex>* const held = source.held;
    if (held != nullptr) held->unlock();
    const TW_UINT16 answer =
        entry(&source.ds_identity, &source.app_identity, DG_CONTROL, DAT_NULL, msg, nullptr);
    if (held != nullptr) {
        held->lock();
        source.held = held;
    }
    if (answer != TWRC_SUCCESS) {
        // Not delivered: the application never knew of the new state.
        if (source.state == moved_to) source.state = state;
        return answer;
    }
    return TWRC_SUCCESS;
}

void unload_cleanup() {
    process_state& p = process();
    if (p.dsm_module != nullptr) {
        win32::free_library(p.dsm_module);
        p.dsm_module = nullptr;
    }
    source_list sources;
    {
        std::lock_guard<std::mutex> guard(p.list_lock);
        sources.swap(p.open_sources);
    }
    // Each watcher is stopped and joined while this thread still holds its
    // source: a watcher polling at this moment holds the source too, and
    // would otherwise destroy it on its own thread, releasing the scanner's
    // objects while the scanner library is being unloaded here.
    while (!sources.empty()) {
        stop_event_watcher(*sources.front());
        reap_event_watcher(*sources.front());
        sources.pop_front();
    }
    join_retired_watchers();
    std::string().swap(p.scanner.library_path);
}

void tear_down_before_scanner_exit(held_object kind) {
    const unsigned bit = static_cast<unsigned>(kind);
    skanvel_binding& binding = scanner_library();
    if ((binding.exit_teardown_kinds & bit) != 0) return;
    binding.exit_teardown_kinds |= bit;
    // Registered for this library itself, so that the handler is run and
    // dropped when the library is unloaded: std::atexit loses the owner under
    // some runtimes (ThreadSanitizer's), which then call into unloaded code.
    __cxa_atexit([](void*) { unload_cleanup(); }, nullptr, &__dso_handle);
}

void reset_process_state() {
    unload_cleanup();
    process_state& p = process();
    p.last_condition_code = Twain::StatusWord{};
    p.dsm_entry = nullptr;
    p.watch_events = true;
    unbind_scanner_library();
    Twain::reset_memory_functions();
}

}  // namespace korvel
