// The event watcher of an enabled source, in this process on the scripted
// scanner: it announces without MSG_PROCESSEVENT, keeps the announcement
// rules, puts the state back when the application's side refuses a
// notification, and is gone (no more polls) once the source is disabled,
// closed or destroyed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "capability_fixture.h"

namespace {

using ::testing::ElementsAre;
using Twain::Result;

constexpr auto kTimeout = std::chrono::seconds(10);
// Long enough for several polls of a running watcher.
constexpr auto kSeveralPolls = std::chrono::milliseconds(100);

// What the source manager received, from whichever thread.
struct recorder {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<TW_UINT16> messages;
    TW_UINT16 answer = TWRC_SUCCESS;

    bool wait_for(size_t count) {
        std::unique_lock<std::mutex> l(lock);
        return arrived.wait_for(l, kTimeout, [&] { return messages.size() >= count; });
    }
    std::vector<TW_UINT16> received() {
        std::lock_guard<std::mutex> l(lock);
        return messages;
    }
};
recorder* g_recorder = nullptr;

TW_UINT16 record(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 msg, TW_MEMREF) {
    std::lock_guard<std::mutex> l(g_recorder->lock);
    g_recorder->messages.push_back(msg);
    g_recorder->arrived.notify_all();
    return g_recorder->answer;
}

class event_watcher_test : public cap_test::capability_fixture {
protected:
    void SetUp() override {
        capability_fixture::SetUp();
        g_recorder = &notes;
    }
    void TearDown() override {
        capability_fixture::TearDown();  // destroys what is left, watchers first
        g_recorder = nullptr;
    }

    // An open source on a scanner holding one image and reporting `events`.
    korvel::korvel_ds& open_one_image(std::deque<int32_t> events) {
        skanvel_sim::scenario s;
        s.events = std::move(events);
        skanvel_sim::image image;
        image.bytes.assign(64, 0x5A);
        s.images.push_back(image);
        korvel::korvel_ds& ds = open(std::move(s));
        korvel::process().dsm_entry = &record;
        return ds;
    }
    Result send(TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return korvel::route_to_source(&h.app(), DG_CONTROL, dat, msg, data);
    }
    Result enable() {
        TW_USERINTERFACE ui{};
        return send(DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    // Polls so far; read only while no watcher runs.
    static int polls() {
        int n = 0;
        for (const std::string& entry : skanvel_sim::sim().log)
            n += entry.rfind("poll_event()", 0) == 0 ? 1 : 0;
        return n;
    }

    // Waits for the watcher's first poll: a loaded machine may not run its
    // thread within any fixed pause. The watcher polls holding the source's
    // lock, so the log is read under it.
    static bool first_poll_seen(korvel::korvel_ds& ds) {
        const auto until = std::chrono::steady_clock::now() + kTimeout;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> held(ds.lock);
                if (polls() > 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    recorder notes;
};

TEST_F(event_watcher_test, AnnouncesOnceWithoutProcessEventAndStopsAtDisable) {
    // The scanner says twice that an image is ready.
    korvel::korvel_ds& ds = open_one_image({skanvel::kEventImageReady, skanvel::kEventImageReady});
    ASSERT_EQ(enable(), Result::success());
    ASSERT_TRUE(notes.wait_for(1));
    EXPECT_THAT(notes.received(), ElementsAre(MSG_XFERREADY));
    EXPECT_EQ(ds.state, Twain::kStateXferReady);
    // In state 6 the watcher leaves the scanner alone, and the application's
    // own poll finds the second report but announces nothing again.
    std::this_thread::sleep_for(kSeveralPolls);
    TW_EVENT event{};
    EXPECT_EQ(send(DAT_EVENT, MSG_PROCESSEVENT, &event), Result::with(TWRC_NOTDSEVENT));
    EXPECT_EQ(skanvel_sim::count_calls("poll_event() -> 0x8"), 2);
    EXPECT_THAT(notes.received(), ElementsAre(MSG_XFERREADY));

    TW_PENDINGXFERS pending{};
    EXPECT_EQ(send(DAT_PENDINGXFERS, MSG_RESET, &pending), Result::success());
    TW_USERINTERFACE ui{};
    EXPECT_EQ(send(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), Result::success());
    EXPECT_EQ(ds.watcher, nullptr);
    const int after_disable = polls();
    std::this_thread::sleep_for(kSeveralPolls);
    EXPECT_EQ(polls(), after_disable);
}

// Stopping the feeder ends the scan, not the session: once the application
// has taken what was scanned, the end of the scan still has to reach it.
TEST_F(event_watcher_test, KeepsWatchingAfterTheFeederStops) {
    open_one_image({skanvel::kEventImageReady, skanvel::kEventScanEnded});
    ASSERT_EQ(enable(), Result::success());
    ASSERT_TRUE(notes.wait_for(1));
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(send(DAT_PENDINGXFERS, MSG_STOPFEEDER, &pending), Result::success());
    ASSERT_EQ(send(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), Result::success());
    EXPECT_EQ(pending.Count, 0);
    ASSERT_TRUE(notes.wait_for(3));
    EXPECT_THAT(notes.received(), ElementsAre(MSG_XFERREADY, MSG_NULL, MSG_CLOSEDSOK));
}

TEST_F(event_watcher_test, RefusedNotificationPutsTheStateBack) {
    korvel::korvel_ds& ds = open_one_image({skanvel::kEventImageReady});
    notes.answer = TWRC_FAILURE;
    ASSERT_EQ(enable(), Result::success());
    ASSERT_TRUE(notes.wait_for(1));
    TW_USERINTERFACE ui{};
    // Disabling joins the watcher: whatever it did is done.
    ASSERT_EQ(send(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), Result::success());
    EXPECT_THAT(notes.received(), ElementsAre(MSG_XFERREADY));
    EXPECT_EQ(ds.state, Twain::kStateOpen);
    EXPECT_EQ(skanvel_sim::count_calls("take_image(0)"), 0);
}

TEST_F(event_watcher_test, ClosingOrUnloadingWhileEnabledEndsTheWatcher) {
    for (bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "unload" : "close");
        korvel::reset_process_state();
        skanvel_sim::scenario s;  // no events: the watcher only polls
        korvel::korvel_ds& ds = open(std::move(s));
        korvel::process().dsm_entry = &record;
        ASSERT_EQ(enable(), Result::success());
        ASSERT_TRUE(first_poll_seen(ds));
        if (unload) {
            korvel::unload_cleanup();
        } else {
            TW_IDENTITY id = korvel::source_identity();
            EXPECT_EQ(send(DAT_IDENTITY, MSG_CLOSEDS, &id), Result::success());
        }
        EXPECT_TRUE(korvel::process().open_sources.empty());
        const int polled = polls();
        EXPECT_GT(polled, 0);
        std::this_thread::sleep_for(kSeveralPolls);
        EXPECT_EQ(polls(), polled);
    }
}

}  // namespace
