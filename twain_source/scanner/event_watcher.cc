// The event watcher: one thread per enabled source polling its scanner.
#include "scanner/event_watcher.h"

#include <chrono>
#include <memory>

#include "entry/entry.h"
#include "entry/korvel_ds.h"

namespace korvel {
namespace {

// Between two polls of the scanner: short enough that an image is announced
// at once, long enough to cost nothing while the user reads the window.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

bool stop_requested(event_watcher& w) {
    std::lock_guard<std::mutex> guard(w.lock);
    return w.stop;
}

// The thread holds the source only weakly, and strongly only for one poll:
// the application may close and free it from inside a notification.
void watch(std::weak_ptr<korvel_ds> weak, std::shared_ptr<event_watcher> w) {
    for (;;) {
        {
            std::unique_lock<std::mutex> wait(w->lock);
            if (w->wake.wait_for(wait, kPollInterval, [&] { return w->stop; })) return;
        }
        const std::shared_ptr<korvel_ds> source = weak.lock();
        if (!source) return;
        std::unique_lock<std::mutex> held(source->lock);
        if (stop_requested(*w)) return;
        if (source->state != Twain::kStateEnabled || source->device == nullptr) continue;
        source->held = &held;
        source->handle_device_event(source->device->poll_event());
        source->held = nullptr;
    }
}

}  // namespace

void start_event_watcher(korvel_ds& source) {
    if (!process().watch_events || source.watcher) return;
    std::weak_ptr<korvel_ds> weak = source.weak_from_this();
    if (weak.expired()) return;
    auto w = std::make_shared<event_watcher>();
    w->thread = std::thread(watch, std::move(weak), w);
    source.watcher = std::move(w);
}

void stop_event_watcher(korvel_ds& source) {
    if (!source.watcher) return;
    {
        std::lock_guard<std::mutex> guard(source.watcher->lock);
        source.watcher->stop = true;
    }
    source.watcher->wake.notify_all();
}

void reap_event_watcher(korvel_ds& source) {
    const std::shared_ptr<event_watcher> w = source.watcher;
    if (!w || !stop_requested(*w)) return;
    source.watcher.reset();
    if (!w->thread.joinable()) return;
    if (w->thread.get_id() == std::this_thread::get_id()) {
        // Inside a notification on the watcher's own thread: it ends as soon
        // as the notification returns.
        process_state& p = process();
        std::lock_guard<std::mutex> guard(p.retired_lock);
        p.retired_watchers.push_back(std::move(w->thread));
        return;
    }
    w->thread.join();
}

void join_retired_watchers() {
    std::vector<std::thread> retired;
    {
        process_state& p = process();
        std::lock_guard<std::mutex> guard(p.retired_lock);
        retired.swap(p.retired_watchers);
    }
    for (std::thread& t : retired) {
        if (t.get_id() == std::this_thread::get_id()) {
            t.detach();  // the library stays while its own thread runs
        } else {
            t.join();
        }
    }
}

}  // namespace korvel
