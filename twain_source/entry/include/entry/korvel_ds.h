// The data source object: one per application that opened the source.
//
// Created by the entry for MSG_OPENDS and kept in open_sources until its
// successful close, its failed open or the unloading of the library. The
// routers of Twain::SourceBase call its operations; the operations it does
// not override answer FAILURE/TWCC_BADPROTOCOL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "entry/result.h"
#include "entry/source_base.h"
#include "skanvel/scanner_device.h"
#include "twain/capability.h"
#include "twain/twain_defs.h"

namespace korvel {

// Answers MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET and MSG_RESET for
// one capability id.
using cap_handler = std::function<Twain::Result(Twain::Msg, Twain::Capability&)>;
class korvel_ds;
// The body of a capability handler, made a cap_handler by binding it to its
// source.
using handler_body = Twain::Result(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);
using cap_handler_map = std::unordered_map<TW_UINT16, cap_handler>;
// TWQC_ flags per capability id: 13 read-only, 31 with SET and RESET.
using cap_flag_map = std::unordered_map<TW_UINT16, TW_UINT32>;

struct event_watcher;

class korvel_ds : public Twain::SourceBase, public std::enable_shared_from_this<korvel_ds> {
public:
    korvel_ds() = default;
    // Frees the flow record, releases the device and a kept image, then the
    // capability maps. Never fails.
    ~korvel_ds() override;

    // True while any source in open_sources is in states 5 to 7.
    bool enable_blocked() const override;

    // Scanner binding and opening (scanner/open_close.cc).
    Twain::Result open_ds(pTW_IDENTITY origin) override;
    Twain::Result close_ds(pTW_IDENTITY origin) override;

    // Image information and layout of the image about to be transferred
    // (scanner/image_info.cc). None changes the TWAIN state.
    Twain::Result image_info_get(pTW_IDENTITY origin, TW_IMAGEINFO& info) override;
    Twain::Result image_layout_get(pTW_IDENTITY origin, TW_IMAGELAYOUT& layout) override;
    Twain::Result image_layout_get_default(pTW_IDENTITY origin, TW_IMAGELAYOUT& layout) override;
    Twain::Result image_layout_set(pTW_IDENTITY origin, TW_IMAGELAYOUT& layout) override;
    Twain::Result image_layout_reset(pTW_IDENTITY origin, TW_IMAGELAYOUT& layout) override;

    // The scanner's opaque settings block (scanner/custom_data.cc).
    Twain::Result custom_ds_data_get(pTW_IDENTITY origin, TW_CUSTOMDSDATA& data) override;
    Twain::Result custom_ds_data_set(pTW_IDENTITY origin, TW_CUSTOMDSDATA& data) override;

    // File transfer: the setup and the delivery of one image as a file
    // (scanner/file_transfer.cc).
    Twain::Result setup_file_xfer_get(pTW_IDENTITY origin, TW_SETUPFILEXFER& setup) override;
    Twain::Result setup_file_xfer_get_default(pTW_IDENTITY origin,
                                              TW_SETUPFILEXFER& setup) override;
    Twain::Result setup_file_xfer_set(pTW_IDENTITY origin, TW_SETUPFILEXFER& setup) override;
    Twain::Result setup_file_xfer_reset(pTW_IDENTITY origin, TW_SETUPFILEXFER& setup) override;
    Twain::Result image_file_xfer_get(pTW_IDENTITY origin) override;

    // Scan control: enabling, device events and pending transfers
    // (scanner/scan_control.cc). None moves the TWAIN state itself; the
    // routers do, and notify_app for the events.
    Twain::Result enable_ds(pTW_IDENTITY origin, TW_USERINTERFACE& ui) override;
    Twain::Result enable_ds_ui_only(pTW_IDENTITY origin, TW_USERINTERFACE& ui) override;
    Twain::Result disable_ds(pTW_IDENTITY origin, TW_USERINTERFACE& ui) override;
    Twain::Result pending_xfers_stop_feeder(pTW_IDENTITY origin, TW_PENDINGXFERS& pending) override;
    Twain::Result process_event(pTW_IDENTITY origin, TW_EVENT& event) override;
    Twain::Result device_event_get(pTW_IDENTITY origin, TW_DEVICEEVENT& event) override;
    Twain::Result pending_xfers_get(pTW_IDENTITY origin, TW_PENDINGXFERS& pending) override;
    Twain::Result pending_xfers_end(pTW_IDENTITY origin, TW_PENDINGXFERS& pending) override;
    Twain::Result pending_xfers_reset(pTW_IDENTITY origin, TW_PENDINGXFERS& pending) override;
    // What MSG_PROCESSEVENT and the event watcher do with one device event.
    // Called under `lock`, which notify_app releases while a message goes.
    void handle_device_event(int32_t event);

    // Native and memory image transfers (scanner/image_transfer.cc).
    Twain::Result setup_mem_xfer_get(pTW_IDENTITY origin, TW_SETUPMEMXFER& setup) override;
    Twain::Result image_native_xfer_get(pTW_IDENTITY origin, TW_HANDLE& handle) override;
    Twain::Result image_mem_xfer_get(pTW_IDENTITY origin, TW_IMAGEMEMXFER& xfer) override;

    // Capabilities: every id answers through the maps.
    Twain::Result capability_get(pTW_IDENTITY origin, TW_CAPABILITY& cap) override;
    Twain::Result capability_get_current(pTW_IDENTITY origin, TW_CAPABILITY& cap) override;
    Twain::Result capability_get_default(pTW_IDENTITY origin, TW_CAPABILITY& cap) override;
    Twain::Result capability_query_support(pTW_IDENTITY origin, TW_CAPABILITY& cap) override;
    Twain::Result capability_reset(pTW_IDENTITY origin, TW_CAPABILITY& cap) override;
    Twain::Result capability_reset_all(pTW_IDENTITY origin) override;
    Twain::Result capability_set(pTW_IDENTITY origin, TW_CAPABILITY& cap) override;

    // The handler registered for cap.Cap answers msg; FAILURE/TWCC_CAPUNSUPPORTED
    // without one (cap untouched). A handler's exceptions pass through.
    Twain::Result dispatch_capability(Twain::Msg msg, Twain::Capability& cap);
    // Fills the capability maps for the open device and sets `scan.indicators`.
    void setup_capabilities();
    // Every capability handler's write of a device option: set_option_value's
    // answer (0 = accepted). During MSG_RESETALL an option takes one default
    // only: once a write of it was accepted, later ones are skipped as accepted.
    int32_t write_device_option(int32_t option, const void* value);

    // The capability maps the handlers answer through.
    struct capability_tables {
        cap_handler_map handlers;
        cap_flag_map query_flags;
        std::optional<std::set<int32_t>> options_reset;  // set only during MSG_RESETALL
    };
    // What the application chose for the transfers to come.
    struct transfer_setup {
        TW_UINT16 mech = TWSX_NATIVE;
        TW_UINT16 compression = TWCP_NONE;
        TW_SETUPFILEXFER file{};          // the file transfer's name and format
        int32_t jpeg_quality = 80;        // of JPEG files
        int32_t noncolor_pixel_type = 0;  // what automatic colour gives colourless pages
    };
    // How the scanner feeds and shows itself during a scan.
    struct scan_settings {
        uint8_t feeder_enabled = 1;
        uint8_t auto_feed = 1;
        TW_UINT16 auto_scan = 1;
        uint8_t indicators = 1;
    };
    // The image a transfer is delivering.
    struct transfer_progress {
        skanvel::scanned_image* kept_image = nullptr;  // partly delivered memory transfer
        uint32_t kept_offset = 0;
        // A transfer took the announced image from the scanner (it may have
        // failed since); MSG_ENDXFER and MSG_RESET of the pending transfers
        // clear it.
        bool image_taken = false;
    };

    capability_tables cap_maps;
    transfer_setup xfer_setup;
    scan_settings scan;
    transfer_progress progress;

    // The device session: the scanner and, in flow mode, its flow record.
    skanvel::scanner_device* device = nullptr;   // one reference held while set
    std::unique_ptr<skanvel::flow_record> flow;  // set only in flow mode

    // Every operation runs under this lock: the application's calls (the
    // entry) and the event watcher's polls alike.
    std::mutex lock;
    // The lock of the call under way, for notify_app to release while a
    // notification goes; null outside calls.
    std::unique_lock<std::mutex>* held = nullptr;
    // Watches the scanner while the source is enabled (scanner/event_watcher.h).
    std::shared_ptr<event_watcher> watcher;
};

}  // namespace korvel
