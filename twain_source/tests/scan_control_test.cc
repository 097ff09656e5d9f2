// Enabling and disabling, device events and pending transfers, driven through
// the entry and routers against the scripted scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "scan_fixture.h"
#include "twain/containers.h"

namespace {

using Twain::Result;
using strings = std::vector<std::string>;

// The window parent handed to the source. Its value appears in the logged show_ui and
// show_indicator calls as 0x1234.
void* const kParent = reinterpret_cast<void*>(0x1234);

// Builds the log line the simulated scanner writes for a poll, in unpadded hex. For example, 8
// gives "poll_event() -> 0x8" and 0 gives "poll_event() -> 0x0".
std::string polled(int32_t event) {
    char text[32];
    std::snprintf(text, sizeof text, "poll_event() -> 0x%x", static_cast<unsigned>(event));
    return text;
}

// Queues `images` four-byte images in the scenario, so the pending count starts at that number.
skanvel_sim::scenario scanner(int images = 0) {
    skanvel_sim::scenario s;
    for (int i = 0; i < images; ++i) {
        skanvel_sim::image img;
        img.bytes = {1, 2, 3, 4};
        s.images.push_back(img);
    }
    return s;
}

class scan_control_test : public scan_test::scan_fixture {
protected:
    // Opened and enabled without the window, indicators off; log cleared.
    korvel::korvel_ds& enabled(skanvel_sim::scenario s) {
        // Without the settings window, enabling goes straight to set_xfer_mech and start_scan, so
        // the source reaches the enabled state with no window events.
        s.has_ui = false;
        korvel::korvel_ds& ds = open_on(std::move(s));
        EXPECT_EQ(enable(false), Result::success());
        EXPECT_EQ(ds.state, Twain::kStateEnabled);
        // Only the set-up's device calls are dropped, so each test's log holds just what its own
        // triplets caused.
        h.sim().log.clear();
        return ds;
    }
};

TEST_F(scan_control_test, EnableWithOrWithoutTheWindow) {
    struct enable_case {
        const char* name;
        bool show_ui, indicators;
        bool show_ui_result, show_indicator_result;
        int32_t start_scan_result;
        TW_UINT16 xfer_mech;
        Result answer;
        strings device_calls;
    };
    // Device calls are logged in order. A refusal at show_ui or show_indicator ends the list at
    // that call, and set_xfer_mech and start_scan never run.
    const enable_case cases[] = {
        {"window, indicators off",
         true,
         false,
         true,
         true,
         0,
         TWSX_NATIVE,
         Result::success(),
         {"show_ui(0x1234,1,0)"}},
        {"window, indicators on",
         true,
         true,
         true,
         true,
         0,
         TWSX_NATIVE,
         Result::success(),
         {"show_ui(0x1234,1,1)"}},
        {"window refused",
         true,
         false,
         false,
         true,
         0,
         TWSX_NATIVE,
         Result::failure(TWCC_SEQERROR),
         {"show_ui(0x1234,1,0)"}},
        {"no window, indicators off",
         false,
         false,
         true,
         true,
         0,
         TWSX_NATIVE,
         Result::success(),
         {"set_xfer_mech(0)", "start_scan()"}},
        {"no window, memory transfer",
         false,
         false,
         true,
         true,
         0,
         TWSX_MEMORY,
         Result::success(),
         {"set_xfer_mech(2)", "start_scan()"}},
        {"no window, indicators on",
         false,
         true,
         true,
         true,
         0,
         TWSX_NATIVE,
         Result::success(),
         {"show_indicator(0x1234)", "set_xfer_mech(0)", "start_scan()"}},
        {"indicator refused",
         false,
         true,
         true,
         false,
         0,
         TWSX_NATIVE,
         Result::failure(TWCC_SEQERROR),
         {"show_indicator(0x1234)"}},
        // The indicator already shown is not hidden.
        {"scan does not start",
         false,
         true,
         true,
         true,
         7,
         TWSX_NATIVE,
         Result::failure(TWCC_BUMMER),
         {"show_indicator(0x1234)", "set_xfer_mech(0)", "start_scan()"}},
    };
    for (const enable_case& c : cases) {
        SCOPED_TRACE(c.name);
        skanvel_sim::scenario s = scanner();
        s.has_ui = c.indicators;  // the set-up takes indicators from has_ui
        s.show_ui_result = c.show_ui_result;
        s.show_indicator_result = c.show_indicator_result;
        s.start_scan_result = c.start_scan_result;
        korvel::korvel_ds& ds = open_on(s);
        // The mechanism set here is what set_xfer_mech receives. For example, TWSX_NATIVE is
        // logged as set_xfer_mech(0) and TWSX_MEMORY as set_xfer_mech(2).
        ds.xfer_setup.mech = c.xfer_mech;
        EXPECT_EQ(enable(c.show_ui, kParent), c.answer);
        EXPECT_EQ(log(), c.device_calls);
        // Only a successful enable moves to the enabled state. Every refusal, including a non-zero
        // start_scan result, leaves the source open.
        EXPECT_EQ(ds.state,
                  c.answer.return_code == TWRC_SUCCESS ? Twain::kStateEnabled : Twain::kStateOpen);
        // Called per case so the next open_on starts from a fresh harness.
        TearDown();
    }
}

TEST_F(scan_control_test, SettingsWindowOnly) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "refused");
        skanvel_sim::scenario s = scanner();
        s.show_ui_result = shown;
        korvel::korvel_ds& ds = open_on(s);
        TW_USERINTERFACE ui{};
        ui.ShowUI = 1;
        ui.hParent = kParent;
        EXPECT_EQ(send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui),
                  shown ? Result::success() : Result::failure(TWCC_SEQERROR));
        // show_ui is called for the settings window whether or not it is shown. The source state
        // follows its result.
        EXPECT_EQ(log(), strings{"show_ui(0x1234,0,1)"});
        EXPECT_EQ(ds.state, shown ? Twain::kStateEnabled : Twain::kStateOpen);
        TearDown();
    }
}

TEST_F(scan_control_test, DisableStopsTheScanAndLeavesTheWindow) {
    korvel::korvel_ds& ds = open_on(scanner(1));
    ASSERT_EQ(enable(true), Result::success());
    h.sim().log.clear();
    // Set directly, as if an image transfer were under way.
    ds.state = Twain::kStateTransferring;
    TW_USERINTERFACE ui{};
    EXPECT_EQ(send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), Result::success());
    // The feeder stops before the image it scanned is let go.
    EXPECT_EQ(log(), (strings{"stop_scan()", "get_image_count(-1)", "take_image(2)",
                              "image#1.release()", "get_image_count(-1)"}));
    EXPECT_TRUE(h.sim().window_open);
    EXPECT_EQ(ds.state, Twain::kStateOpen);
}

TEST_F(scan_control_test, StopFeederKeepsTheImagesAlreadyScanned) {
    korvel::korvel_ds& ds = enabled(scanner(2));
    ds.state = Twain::kStateXferReady;
    TW_UINT16 count = 0;
    // MSG_STOPFEEDER only calls stop_scan. The state and the two waiting images are unchanged.
    EXPECT_EQ(pending(MSG_STOPFEEDER, &count), Result::success());
    EXPECT_EQ(log(), strings{"stop_scan()"});
    EXPECT_EQ(ds.state, Twain::kStateXferReady);
    ASSERT_EQ(pending(MSG_GET, &count), Result::success());
    EXPECT_EQ(count, 2);
}

// A disabled batch is over: no image of it, waiting, announced, part-delivered
// or still on its way from the scanner, opens the next batch.
TEST_F(scan_control_test, DisableDropsTheBatchAndTheNextEnableStartsANewOne) {
    struct disable_case {
        const char* name;
        Twain::State state;
        bool part_delivered;
    };
    const disable_case cases[] = {
        {"enabled, nothing announced", Twain::kStateEnabled, false},
        {"image announced", Twain::kStateXferReady, false},
        {"memory transfer under way", Twain::kStateTransferring, true},
    };
    for (const disable_case& c : cases) {
        SCOPED_TRACE(c.name);
        skanvel_sim::scenario s = skanvel_sim::default_profile();
        s.has_ui = false;
        skanvel_sim::image on_its_way;
        on_its_way.bytes = {1, 2, 3, 4};
        s.late_images.push_back(on_its_way);
        korvel::korvel_ds& ds = open_on(std::move(s));
        const int32_t small_pages = 75;
        // The resolution is changed on the device before enabling, and 0 means the device accepted
        // the value.
        ASSERT_EQ(ds.device->set_option_value(ds.device->resolution_option(), &small_pages), 0);
        ASSERT_EQ(enable(false), Result::success());
        std::vector<const skanvel_sim::page_pixels*> dropped;
        // Remembers the page objects of the first batch, so later pages can be checked for reuse.
        for (const skanvel_sim::image& i : h.sim().scn.images) dropped.push_back(i.page.get());
        ASSERT_EQ(dropped.size(), 3u);
        // Leaves one image taken with 600 bytes already delivered, as a memory transfer in
        // progress would.
        if (c.part_delivered) {
            ds.progress.kept_image = ds.device->take_image(skanvel::kImageMemory);
            ds.progress.kept_offset = 600;
        }
        ds.state = c.state;

        TW_USERINTERFACE ui{};
        ASSERT_EQ(send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), Result::success());
        EXPECT_EQ(ds.state, Twain::kStateOpen);
        // Disabling releases the kept image and also drops the late images still due from the
        // scanner, so live_images returns to 0.
        EXPECT_EQ(ds.progress.kept_image, nullptr);
        EXPECT_TRUE(h.sim().scn.images.empty());
        EXPECT_TRUE(h.sim().scn.late_images.empty());
        EXPECT_EQ(h.sim().live_images, 0);

        ASSERT_EQ(enable(false), Result::success());
        ds.state = Twain::kStateXferReady;
        TW_UINT16 count = 0;
        ASSERT_EQ(pending(MSG_GET, &count), Result::success());
        EXPECT_EQ(count, 3);
        for (const skanvel_sim::image& i : h.sim().scn.images) {
            // None of the three pages of the new batch may be a page of the dropped batch.
            EXPECT_EQ(std::find(dropped.begin(), dropped.end(), i.page.get()), dropped.end());
        }
        TearDown();
    }
}

TEST_F(scan_control_test, EventsBecomeNotifications) {
    using korvel::korvel_ds;
    // The log lines for notifications the source sends to the manager, so device calls and
    // notifications can be checked in one timeline.
    const std::string ready = notified(MSG_XFERREADY), closed = notified(MSG_CLOSEDSOK),
                      null = notified(MSG_NULL);
    struct event_case {
        const char* name;
        int32_t event;
        Twain::State state_before;
        TW_UINT16 manager_answer;
        strings timeline;  // after the poll
        TW_UINT16 state_after;
    };
    // An image-ready event moves to state 6 only if the manager accepts the notice, and is ignored
    // while an image already waits. Scan-ended and window-closed events end in the enabled state.
    const event_case cases[] = {
        {"image ready", 8, Twain::kStateEnabled, TWRC_SUCCESS, {ready}, Twain::kStateXferReady},
        {"image ready, refused by the manager",
         8,
         Twain::kStateEnabled,
         TWRC_FAILURE,
         {ready},
         Twain::kStateEnabled},
        {"image ready while one waits",
         8,
         Twain::kStateXferReady,
         TWRC_SUCCESS,
         {},
         Twain::kStateXferReady},
        {"scan ended",
         0x1000,
         Twain::kStateEnabled,
         TWRC_SUCCESS,
         {"stop_scan()", null, "hide_ui()", closed},
         Twain::kStateEnabled},
        {"scan ended while transferring",
         0x1000,
         Twain::kStateTransferring,
         TWRC_SUCCESS,
         {"stop_scan()", null, "hide_ui()", closed},
         Twain::kStateEnabled},
        {"window closed",
         0x1001,
         Twain::kStateXferReady,
         TWRC_SUCCESS,
         {"hide_ui()", closed},
         Twain::kStateEnabled},
        // Indicators are off, yet the indicator shows; the mechanism is not passed again.
        {"scan asked in the window",
         0x1002,
         Twain::kStateEnabled,
         TWRC_SUCCESS,
         {"show_indicator(0)", "start_scan()"},
         Twain::kStateEnabled},
        {"nothing", 0, Twain::kStateEnabled, TWRC_SUCCESS, {}, Twain::kStateEnabled},
        {"unknown event", 0x55, Twain::kStateXferReady, TWRC_SUCCESS, {}, Twain::kStateXferReady},
    };
    for (const event_case& c : cases) {
        SCOPED_TRACE(c.name);
        skanvel_sim::scenario s = scanner(1);
        s.events = {c.event};
        korvel_ds& ds = enabled(s);
        ds.state = c.state_before;
        // The return code the manager gives back to the source's notification.
        notification_answer() = c.manager_answer;
        // Whatever the event, process_event answers TWRC_NOTDSEVENT.
        EXPECT_EQ(process_event(), Result::with(TWRC_NOTDSEVENT));
        // Every case polls once before anything else, so the expected log begins with the poll
        // line.
        strings expected{polled(c.event)};
        expected.insert(expected.end(), c.timeline.begin(), c.timeline.end());
        EXPECT_EQ(log(), expected);
        EXPECT_EQ(ds.state, c.state_after);
        TearDown();
    }
}

TEST_F(scan_control_test, ProcessEventNeverClaimsTheMessage) {
    korvel::korvel_ds no_device;
    TW_EVENT event{};
    // With no device there is nothing to poll, and the answer is still TWRC_NOTDSEVENT.
    EXPECT_EQ(no_device.process_event(nullptr, event), Result::with(TWRC_NOTDSEVENT));

    // Once per call, one poll each, even right after announcing an image.
    skanvel_sim::scenario s = scanner(1);
    s.events = {8, 8};
    enabled(s);
    // Each call polls once. The second image-ready event comes while an image waits, so it sends
    // no second notice, and the third poll finds no event left and reports 0.
    EXPECT_EQ(process_event(), Result::with(TWRC_NOTDSEVENT));
    EXPECT_EQ(process_event(), Result::with(TWRC_NOTDSEVENT));
    EXPECT_EQ(process_event(), Result::with(TWRC_NOTDSEVENT));
    EXPECT_EQ(log(), (strings{"poll_event() -> 0x8", notified(MSG_XFERREADY), "poll_event() -> 0x8",
                              "poll_event() -> 0x0"}));
}

TEST_F(scan_control_test, NoDeviceEvents) {
    open_on(scanner());
    TW_DEVICEEVENT event{};
    // DAT_DEVICEEVENT MSG_GET is refused with TWCC_SEQERROR without any device call.
    EXPECT_EQ(send(DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &event), Result::failure(TWCC_SEQERROR));
    EXPECT_TRUE(log().empty());
}

TEST_F(scan_control_test, PendingTransfersCountWaitingImages) {
    korvel::korvel_ds& ds = enabled(scanner(2));
    TW_UINT16 count = 0;
    ASSERT_EQ(pending(MSG_GET, &count), Result::success());
    // MSG_GET counts the waiting images with one get_image_count call and leaves the state alone.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(log(), strings{"get_image_count(-1)"});
    EXPECT_EQ(ds.state, Twain::kStateEnabled);

    // MSG_ENDXFER only counts; the state follows the count.
    ds.state = Twain::kStateTransferring;
    // MSG_ENDXFER writes the count and moves from 7 to 6 while images remain, and to 5 once the
    // count is 0.
    ASSERT_EQ(pending(MSG_ENDXFER, &count), Result::success());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ds.state, Twain::kStateXferReady);
    h.sim().scn.images.clear();
    ds.state = Twain::kStateTransferring;
    ASSERT_EQ(pending(MSG_ENDXFER, &count), Result::success());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ds.state, Twain::kStateEnabled);

    korvel::korvel_ds no_device;
    TW_PENDINGXFERS p{};
    // With no device, both the count and the end of a transfer are refused with TWCC_SEQERROR.
    EXPECT_EQ(no_device.pending_xfers_get(nullptr, p), Result::failure(TWCC_SEQERROR));
    EXPECT_EQ(no_device.pending_xfers_end(nullptr, p), Result::failure(TWCC_SEQERROR));
}

// The simulated scanner's feeder (three sheets) stops after CAP_XFERCOUNT images.
TEST_F(scan_control_test, ScanDeliversAtMostTheTransferCount) {
    struct count_case {
        TW_INT16 count;
        TW_UINT16 pending;
    };
    // A transfer count of -1 gives all three sheets, while 2 and 1 stop the feeder after that many
    // images.
    for (const count_case& c : {count_case{-1, 3}, count_case{2, 2}, count_case{1, 1}}) {
        SCOPED_TRACE(c.count);
        skanvel_sim::scenario s = skanvel_sim::default_profile();
        s.has_ui = false;
        korvel::korvel_ds& ds = open_on(std::move(s));
        {
            // Set in the open state before enabling. The block frees the capability before the
            // scan starts.
            Twain::Capability count = Twain::make_one_value_int16(CAP_XFERCOUNT, c.count);
            ASSERT_EQ(call(MSG_SET, count), Result::success());
        }
        ASSERT_EQ(enable(false), Result::success());
        ds.state = Twain::kStateXferReady;
        TW_UINT16 pending_count = 0;
        ASSERT_EQ(pending(MSG_GET, &pending_count), Result::success());
        EXPECT_EQ(pending_count, c.pending);
        // MSG_RESET empties the batch before TearDown.
        ASSERT_EQ(pending(MSG_RESET, &pending_count), Result::success());
        TearDown();
    }
}

// Pages cancelled by MSG_RESET never turn up again: the next scan starts
// with a page of its own.
TEST_F(scan_control_test, NextScanAfterResetStartsAtANewPage) {
    skanvel_sim::scenario s = skanvel_sim::default_profile();
    s.has_ui = false;
    korvel::korvel_ds& ds = open_on(std::move(s));
    const int32_t small_pages = 75;
    ASSERT_EQ(ds.device->set_option_value(ds.device->resolution_option(), &small_pages), 0);
    ASSERT_EQ(enable(false), Result::success());
    ds.state = Twain::kStateXferReady;
    std::vector<const skanvel_sim::page_pixels*> cancelled;
    for (const skanvel_sim::image& i : h.sim().scn.images) cancelled.push_back(i.page.get());
    ASSERT_EQ(cancelled.size(), 3u);
    // A value other than 0, so the 0 below shows that MSG_RESET wrote the count.
    TW_UINT16 count = 0xBEEF;
    ASSERT_EQ(pending(MSG_RESET, &count), Result::success());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(h.sim().live_images, 0);

    TW_USERINTERFACE ui{};
    // The source must be disabled before it can be enabled again. The new scan then gives three
    // pages, none of them cancelled ones.
    ASSERT_EQ(send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), Result::success());
    ASSERT_EQ(enable(false), Result::success());
    ds.state = Twain::kStateXferReady;
    ASSERT_EQ(pending(MSG_GET, &count), Result::success());
    EXPECT_EQ(count, 3);
    for (const skanvel_sim::image& i : h.sim().scn.images) {
        EXPECT_EQ(std::find(cancelled.begin(), cancelled.end(), i.page.get()), cancelled.end());
    }
}

TEST_F(scan_control_test, ResetReleasesAKeptImageOnceAndDiscardsTheRest) {
    korvel::korvel_ds& ds = enabled(scanner(3));
    // As a memory transfer leaves a partly delivered image.
    ds.progress.kept_image = ds.device->take_image(skanvel::kImageMemory);
    ds.progress.kept_offset = 600;
    ds.state = Twain::kStateXferReady;
    h.sim().log.clear();

    TW_UINT16 count = 0xBEEF;
    ASSERT_EQ(pending(MSG_RESET, &count), Result::success());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ds.progress.kept_image, nullptr);
    // Both the kept image and its offset are cleared, so a later transfer does not resume from
    // 600.
    EXPECT_EQ(ds.progress.kept_offset, 0u);
    EXPECT_EQ(ds.state, Twain::kStateEnabled);
    // The feeder stops before the images it scanned are let go.
    EXPECT_EQ(log(), (strings{"image#1.release()", "stop_scan()", "get_image_count(-1)",
                              "take_image(2)", "image#2.release()", "get_image_count(-1)",
                              "take_image(2)", "image#3.release()", "get_image_count(-1)"}));
    EXPECT_TRUE(h.sim().scn.images.empty());
    EXPECT_EQ(h.sim().live_images, 0);

    // A second reset finds no kept image. calls() then shows image#1 was released once over both
    // resets.
    ds.state = Twain::kStateXferReady;
    ASSERT_EQ(pending(MSG_RESET, &count), Result::success());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(calls("image#1.release()"), 1);
}

}  // namespace
