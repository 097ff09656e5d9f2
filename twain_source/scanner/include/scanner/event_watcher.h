// The event watcher: what makes a source usable by a Linux TWAIN application,
// which never sends MSG_PROCESSEVENT but waits for its callback.
//
// While a source is enabled, a thread of its own polls the scanner for
// events at a short interval and runs on each the same handling that
// MSG_PROCESSEVENT runs (korvel_ds::handle_device_event), under the source's
// lock, so its notifications reach the application through the source
// manager without the application doing anything. It polls only in state 5:
// in states 6 and 7 the application is transferring, and the events that
// follow an image (more images, the end of the scan) are for when it is done.
//
// Stopping is asked for under the source's lock (MSG_DISABLEDS, MSG_CLOSEDS,
// destruction); from then on the thread never touches the scanner again. The
// thread itself is joined once the lock is released (reap_event_watcher), or,
// when the stop came from inside a notification on the watcher's own thread,
// retired and joined later.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvel {

class korvel_ds;

struct event_watcher {
    std::mutex lock;  // guards `stop`
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

// Starts watching (under the source's lock) unless the process does not
// watch (process_state::watch_events), the source is not shared-owned (a
// source made outside the entry) or a watcher already runs.
void start_event_watcher(korvel_ds& source);
// Asks the watcher to stop (under the source's lock). No-op without one.
void stop_event_watcher(korvel_ds& source);
// Joins a watcher that was asked to stop (without the source's lock), or
// retires it when called on its own thread.
void reap_event_watcher(korvel_ds& source);
// Joins every retired watcher thread.
void join_retired_watchers();

}  // namespace korvel
