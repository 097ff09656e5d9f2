// Shared fixture of the scan control and transfer tests: a source opened in
// this process on the scripted scanner, triplets sent through the entry and
// routers, and the application's notifications written into the scanner's
// call log so that the order of device calls and notifications reads as one
// timeline ("notify(0x101)").
//
// At the end of every test the source is disabled and closed as an
// application does, and nothing may remain: no source manager handle live or
// locked, no scanner device or image referenced, no scanner misuse.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capability_fixture.h"

namespace scan_test {

using Twain::Result;

class scan_fixture : public cap_test::capability_fixture {
protected:
    void TearDown() override {
        while (!korvel::process().open_sources.empty()) {
            TW_USERINTERFACE ui{};
            send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
            TW_IDENTITY id = korvel::source_identity();
            if (send(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id).return_code != TWRC_SUCCESS) break;
        }
        EXPECT_TRUE(h.clean());
        capability_fixture::TearDown();
    }

    // Opens a source on the scenario, routes its notifications to the
    // recorder, turns the event watcher off and clears the call log.
    korvel::korvel_ds& open_on(skanvel_sim::scenario s) {
        korvel::korvel_ds& ds = open(std::move(s));
        korvel::process().dsm_entry = &record_notification;
        // Events are handed over one MSG_PROCESSEVENT at a time here; the
        // watcher has tests of its own.
        korvel::process().watch_events = false;
        notification_answer() = TWRC_SUCCESS;
        h.sim().log.clear();
        return ds;
    }

    // One triplet from the application, as DS_Entry receives it.
    Result send(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return korvel::route_to_source(&h.app(), dg, dat, msg, data);
    }
    Result enable(bool show_ui, void* parent = nullptr) {
        TW_USERINTERFACE ui{};
        ui.ShowUI = show_ui ? 1 : 0;
        ui.hParent = parent;
        return send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    Result process_event() {
        TW_EVENT event{};
        return send(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    }
    Result pending(TW_UINT16 msg, TW_UINT16* count = nullptr) {
        TW_PENDINGXFERS p{};
        p.Count = 0xBEEF;
        const Result r = send(DG_CONTROL, DAT_PENDINGXFERS, msg, &p);
        if (count != nullptr) *count = p.Count;
        return r;
    }

    const std::vector<std::string>& log() { return h.sim().log; }
    int calls(const std::string& entry) { return skanvel_sim::count_calls(entry); }

    // What the source manager answers the source's notifications.
    static TW_UINT16& notification_answer() {
        static TW_UINT16 answer = TWRC_SUCCESS;
        return answer;
    }
    static std::string notified(TW_UINT16 msg) {
        char text[24];
        std::snprintf(text, sizeof text, "notify(0x%x)", static_cast<unsigned>(msg));
        return text;
    }

private:
    static TW_UINT16 record_notification(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32 dg, TW_UINT16 dat,
                                         TW_UINT16 msg, TW_MEMREF data) {
        if (dg != DG_CONTROL || dat != DAT_NULL || data != nullptr)
            ADD_FAILURE() << "a notification is DG_CONTROL / DAT_NULL without data";
        skanvel_sim::log_call(notified(msg));
        return notification_answer();
    }
};

}  // namespace scan_test
