// Scan control: starting and stopping the scanner, turning its events into
// notifications to the application, and counting the images still waiting.
//
// skanvel owns the settings window and the progress indicator; the source
// only asks for them. Events are seen when the application passes
// MSG_PROCESSEVENT (each such call polls the device once) and, while the
// source is enabled, by its event watcher, which runs the same handling
// (scanner/event_watcher.h).
#include "entry/entry.h"
#include "entry/korvel_ds.h"
#include "scanner/event_watcher.h"

namespace korvel {
namespace {

using Twain::Result;

// show_ui modes.
constexpr int32_t kWindowScan = 1;
constexpr int32_t kWindowSettingsOnly = 0;
// get_image_count: wait until the scanner knows how many images remain.
constexpr int32_t kWaitForCount = -1;

// Lets the partly delivered image go.
void drop_kept_image(korvel_ds& ds) {
    skanvel::scanned_image* const image = ds.progress.kept_image;
    ds.progress.kept_image = nullptr;
    ds.progress.kept_offset = 0;
    if (image != nullptr) image->release();
}

// Takes the next waiting image and lets it go unread (the memory kind costs the
// scanner least). False when the scanner hands out none.
bool discard_next_image(skanvel::scanner_device& device) {
    skanvel::scanned_image* const image = device.take_image(skanvel::kImageMemory);
    if (image == nullptr) return false;
    image->release();
    return true;
}

// The feeder stops, then every image scanned and not yet delivered goes,
// the part-delivered one first.
void cancel_acquisition(korvel_ds& ds) {
    drop_kept_image(ds);
    ds.progress.image_taken = false;
    if (ds.device == nullptr) return;
    ds.device->stop_scan();
    while (ds.device->get_image_count(kWaitForCount) > 0) {
        if (!discard_next_image(*ds.device)) break;  // counted, yet none handed out
    }
}

}  // namespace

// Results: with the window, SUCCESS when skanvel shows it, else SEQERROR (no
// scan starts: the user starts it from the window). Without it: SEQERROR
// when the indicator cannot be shown (nothing started), BUMMER when the scan
// does not start (an indicator already shown stays), else SUCCESS.
Result korvel_ds::enable_ds(pTW_IDENTITY, TW_USERINTERFACE& ui) {
    if (device == nullptr) return Result::failure(TWCC_SEQERROR);  // not open
    void* const parent = ui.hParent;
    if (ui.ShowUI != 0) {
        if (!device->show_ui(parent, kWindowScan, scan.indicators != 0))
            return Result::failure(TWCC_SEQERROR);
        start_event_watcher(*this);
        return Result::success();
    }
    if (scan.indicators != 0 && !device->show_indicator(parent))
        return Result::failure(TWCC_SEQERROR);
    device->set_xfer_mech(xfer_setup.mech);
    if (device->start_scan() != 0) return Result::failure(TWCC_BUMMER);
    start_event_watcher(*this);
    return Result::success();
}

// SUCCESS when skanvel shows its settings window, else SEQERROR. Both enables
// answer SEQERROR without a device, which an open source always holds.
Result korvel_ds::enable_ds_ui_only(pTW_IDENTITY, TW_USERINTERFACE& ui) {
    if (device == nullptr) return Result::failure(TWCC_SEQERROR);
    void* const parent = ui.hParent;
    if (!device->show_ui(parent, kWindowSettingsOnly, scan.indicators != 0))
        return Result::failure(TWCC_SEQERROR);
    start_event_watcher(*this);  // the window's closing is to be announced
    return Result::success();
}

// Ends the acquisition as MSG_RESET does, and the watcher with it: an image
// scanned for this batch, announced or not, would otherwise open the next
// batch. skanvel's window stays as it is. Always SUCCESS.
Result korvel_ds::disable_ds(pTW_IDENTITY, TW_USERINTERFACE&) {
    stop_event_watcher(*this);
    cancel_acquisition(*this);
    return Result::success();
}

// Only the feeder stops: the images it already scanned stay to be transferred,
// and the watcher stays, for the end of the scan and the window's closing
// still have to reach the application.
Result korvel_ds::pending_xfers_stop_feeder(pTW_IDENTITY, TW_PENDINGXFERS&) {
    if (device != nullptr) device->stop_scan();
    return Result::success();
}

// One poll per call. Always TWRC_NOTDSEVENT: the source never consumes the
// application's message.
Result korvel_ds::process_event(pTW_IDENTITY, TW_EVENT&) {
    if (device != nullptr) handle_device_event(device->poll_event());
    return Result::with(TWRC_NOTDSEVENT);
}

// An image is announced once: MSG_XFERREADY goes only in state 5 and moves
// the source to 6 (notify_app), whoever polled. The lock is released while
// each notification goes, and an application may disable or close the
// source from inside its callback: the device is looked at afresh after each.
void korvel_ds::handle_device_event(int32_t event) {
    switch (event) {
        case skanvel::kEventImageReady:
            notify_app(*this, MSG_XFERREADY);
            break;
        case skanvel::kEventScanEnded:
            device->stop_scan();
            notify_app(*this, MSG_NULL);
            if (device != nullptr) device->hide_ui();
            notify_app(*this, MSG_CLOSEDSOK);
            break;
        case skanvel::kEventWindowClosed:
            device->hide_ui();
            notify_app(*this, MSG_CLOSEDSOK);
            break;
        case skanvel::kEventScanRequested:
            // The user pressed scan in skanvel's own window: the indicator
            // shows even with CAP_INDICATORS off, and a failure to start
            // has no one to be reported to.
            device->show_indicator(nullptr);
            device->start_scan();
            break;
        default:
            break;
    }
}

// The source reports no device events.
Result korvel_ds::device_event_get(pTW_IDENTITY, TW_DEVICEEVENT&) {
    return Result::failure(TWCC_SEQERROR);
}

// Count = the images skanvel still holds (may block until it knows); SEQERROR
// without a device.
Result korvel_ds::pending_xfers_get(pTW_IDENTITY, TW_PENDINGXFERS& pending) {
    if (device == nullptr) return Result::failure(TWCC_SEQERROR);
    pending.Count = static_cast<TW_UINT16>(device->get_image_count(kWaitForCount));
    return Result::success();
}

// Ends the current image, then counts what still waits. The image never comes
// back: in state 7 the undelivered rest of a memory transfer goes, and in
// state 6 (the application skips an image it has not started) the image
// announced goes unread, unless a failed transfer already took it.
Result korvel_ds::pending_xfers_end(pTW_IDENTITY origin, TW_PENDINGXFERS& pending) {
    if (device == nullptr) return Result::failure(TWCC_SEQERROR);
    if (progress.kept_image != nullptr) {
        drop_kept_image(*this);
    } else if (state == Twain::kStateXferReady && !progress.image_taken &&
               device->get_image_count(kWaitForCount) > 0) {
        discard_next_image(*device);
    }
    progress.image_taken = false;
    return pending_xfers_get(origin, pending);
}

// Cancels the whole acquisition: the feeder stops and every image scanned and
// not yet delivered goes, so none of them turns up in a later scan. Count 0.
// SUCCESS (SEQERROR without a device, which the routers never let happen).
Result korvel_ds::pending_xfers_reset(pTW_IDENTITY, TW_PENDINGXFERS& pending) {
    cancel_acquisition(*this);
    if (device == nullptr) return Result::failure(TWCC_SEQERROR);
    pending.Count = 0;
    return Result::success();
}

}  // namespace korvel
