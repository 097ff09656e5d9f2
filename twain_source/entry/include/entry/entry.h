// The entry of the data source and its process-wide state.
//
// DS_Entry finds the calling application's source in open_sources and passes
// the triplet to it, or answers the few triplets that need no source and
// creates a source for MSG_OPENDS. Every call runs on the caller's thread,
// under the source's own lock; a source's event watcher (scanner/
// event_watcher.h) takes the same lock. The list itself is the application
// threads' alone; the watchers never walk it.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "entry/korvel_ds.h"
#include "entry/result.h"
#include "scanner/skanvel_binding.h"
#include "twain/twain_defs.h"
#include "win32/module.h"

namespace korvel {

// Shared: a source's watcher keeps it alive while it sends a notification,
// so that an application closing it from inside its callback frees nothing
// that is still in use.
using source_list = std::list<std::shared_ptr<korvel_ds>>;

// The process-wide state.
struct process_state {
    // Guards open_sources and last_condition_code: applications may call from
    // several threads (their callbacks run on the sources' watchers). Taken
    // alone or inside a source's lock, never the other way round.
    std::mutex list_lock;
    source_list open_sources;  // one per application; appended at the end, searched from the front
    // Status of the last DS_Entry call, whatever answered it; DAT_STATUS
    // without a source reports it.
    Twain::StatusWord last_condition_code;         // TWCC_BUMMER at load
    std::atomic<DSMENTRYPROC> dsm_entry{nullptr};  // for notify_app, from any thread
    win32::ModuleHandle dsm_module = nullptr;      // a source manager this library loaded itself
    // Here rather than on its own so that it outlives the unload steps.
    skanvel_binding scanner;
    // Whether an enabled source watches its scanner itself. Tests that hand
    // a scripted scanner's events over one MSG_PROCESSEVENT at a time turn
    // it off; a loaded data source always watches.
    bool watch_events = true;
    // Watcher threads stopped from their own thread (an application that
    // disabled or closed its source inside the callback): joined later, at the
    // latest before the library goes.
    std::mutex retired_lock;
    std::vector<std::thread> retired_watchers;
};
process_state& process();

// The calls of one DS_Entry, outermost first. None throws.
Twain::Result route_to_source(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                              TW_MEMREF data) noexcept;
// Answers without a source; creates one for MSG_OPENDS (may throw while
// creating it).
Twain::Result handle_without_source(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                    TW_MEMREF data);
// Binds the source manager when needed, calls the source, stores its status
// and removes it after a successful close, or after a failed open when
// `created_for_this_call` (a source that outlived the ending of a lost session
// keeps it).
Twain::Result call_source(korvel_ds& source, bool created_for_this_call, pTW_IDENTITY origin,
                          TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
// Publishes the application's container around capability calls and turns
// exceptions into FAILURE/TWCC_LOWMEMORY (std::bad_alloc) or TWCC_BUMMER.
Twain::Result source_entry(korvel_ds& source, pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat,
                           TW_UINT16 msg, TW_MEMREF data) noexcept;

// Sends DG_CONTROL / DAT_NULL / msg from the source to its application and
// moves the source's state (XFERREADY: 6; CLOSEDSREQ, CLOSEDSOK: 5).
// MSG_XFERREADY is sent only in state 5, CLOSEDSREQ and CLOSEDSOK only in
// states 5 to 7; a refused message, or no source manager entry, gives
// TWRC_FAILURE. Otherwise the source manager's answer.
//
// The state moves before the message goes, since an application may act on
// it inside its callback; an answer other than TWRC_SUCCESS puts it back
// (unless the application moved it meanwhile). The message goes with the
// source's lock released (the caller's, published in `held`), so that the
// application can call the source from inside its callback; the lock is
// taken again before notify_app returns, and the caller must expect the
// source to have changed meanwhile.
TW_UINT16 notify_app(korvel_ds& source, TW_UINT16 msg);

// What unloading the library does: unload a source manager this library
// loaded, destroy every source without closing it.
void unload_cleanup();

// An application may exit with sources still open. Exit handlers run in the
// reverse order of their registration, and a scanner library may free the
// objects it hands out in exit-time destructors it sets up when it first
// makes such an object (a function-local static), after this library's own
// unload steps were registered. So once the bound library has handed over
// the first object of a kind a source keeps, the unload steps are registered
// again, to run while that library's objects are still alive. (Registered
// from this library, they also run when it is unloaded, as they would.)
enum class held_object : unsigned { device = 1, image = 2 };
void tear_down_before_scanner_exit(held_object kind);

// Back to the state at load, scanner library unbound and memory functions
// reset (for tests that link the data source's code directly).
void reset_process_state();

// The data source's own module: an address inside it, for module_file_name.
const void* module_instance();

}  // namespace korvel
