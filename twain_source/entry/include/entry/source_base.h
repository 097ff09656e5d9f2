// The TWAIN layer's source base: turns each triplet into one virtual
// operation and keeps the source's TWAIN state.
//
// dispatch_triplet chooses by data group, a router per group by data argument
// type, and a router per DAT checks the message, the state and the data,
// calls the operation and moves the state by the operation's result. Refusals
// come in this order: unknown data group, null data (before DAT), unknown
// DAT, then per DAT router the message and the state (the state first for
// DAT_CUSTOMDSDATA, DAT_GRAYRESPONSE and DAT_RGBRESPONSE). A refused call
// changes nothing. The routers live in source_base.cc.
//
// Every operation has a default there; a source overrides the ones its device
// supports. The order of the virtual declarations is the order of the
// source's table of operations.
#pragma once

#include <atomic>

#include "entry/result.h"
#include "twain/exceptions.h"
#include "twain/twain_defs.h"

namespace Twain {

// TWAIN states of a source (1 and 2 belong to the source manager).
enum State : TW_UINT16 {
    kStateCreated = 3,       // constructed for MSG_OPENDS, not yet open
    kStateOpen = 4,          // open: capabilities may be set
    kStateEnabled = 5,       // enabled: scanning or the scanner's window is up
    kStateXferReady = 6,     // MSG_XFERREADY sent: a transfer may start
    kStateTransferring = 7,  // a transfer is under way
};

// The layer's default identity: what a source holds before MSG_OPENDS.
inline TW_IDENTITY default_identity() {
    TW_IDENTITY id{};
    id.Version.Language = TWLG_ENGLISH;
    id.Version.Country = TWCY_UNITEDKINGDOM;
    id.ProtocolMajor = 2;
    id.ProtocolMinor = 3;
    id.SupportedGroups = DG_CONTROL | DF_DS2;
    return id;
}

// Condition code and data word of the last call, as DAT_STATUS reports them.
struct StatusWord {
    TW_UINT16 condition_code = TWCC_BUMMER;
    TW_UINT16 status_data = 0;
};

class SourceBase {
public:
    SourceBase() = default;
    SourceBase(const SourceBase&) = delete;
    SourceBase& operator=(const SourceBase&) = delete;
    virtual ~SourceBase() = default;

    TW_IDENTITY ds_identity =
        default_identity();  // as the source manager passed it with MSG_OPENDS
    TW_IDENTITY app_identity = default_identity();  // the application's; its Id finds the source
    StatusWord last_status;                         // stored by the entry after each call
    // Atomic: the MSG_ENABLEDS test reads the states of other sources, whose
    // event watchers may be moving them.
    std::atomic<State> state{kStateCreated};

    // True while any open source of the process is in states 5 to 7:
    // MSG_ENABLEDS is refused then.
    virtual bool enable_blocked() const = 0;

    // Root: by data group. A capability exception from any operation is
    // answered FAILURE/TWCC_BADVALUE; other exceptions pass on to the entry.
    virtual Result dispatch_triplet(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                    TW_MEMREF data);

    // ---- DG_CONTROL ------------------------------------------------------
    virtual Result dg_control(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    virtual Result dat_capability(pTW_IDENTITY origin, TW_UINT16 msg, TW_CAPABILITY& cap);
    virtual Result capability_get(pTW_IDENTITY, TW_CAPABILITY&);
    virtual Result capability_get_current(pTW_IDENTITY, TW_CAPABILITY&);
    virtual Result capability_get_default(pTW_IDENTITY, TW_CAPABILITY&);
    virtual Result capability_get_help(pTW_IDENTITY, TW_CAPABILITY&);
    virtual Result capability_get_label(pTW_IDENTITY, TW_CAPABILITY&);
    virtual Result capability_get_label_enum(pTW_IDENTITY, TW_CAPABILITY&);
    virtual Result capability_query_support(pTW_IDENTITY, TW_CAPABILITY&);
    virtual Result capability_reset(pTW_IDENTITY, TW_CAPABILITY&);
    virtual Result capability_reset_all(pTW_IDENTITY);
    virtual Result capability_set(pTW_IDENTITY, TW_CAPABILITY&);
    virtual Result capability_set_constraint(pTW_IDENTITY, TW_CAPABILITY&);

    virtual Result dat_custom_ds_data(pTW_IDENTITY origin, TW_UINT16 msg, TW_CUSTOMDSDATA& data);
    virtual Result custom_ds_data_get(pTW_IDENTITY, TW_CUSTOMDSDATA&);
    virtual Result custom_ds_data_set(pTW_IDENTITY, TW_CUSTOMDSDATA&);

    virtual Result dat_device_event(pTW_IDENTITY origin, TW_UINT16 msg, TW_DEVICEEVENT& event);
    virtual Result device_event_get(pTW_IDENTITY, TW_DEVICEEVENT&);

    virtual Result dat_event(pTW_IDENTITY origin, TW_UINT16 msg, TW_EVENT& event);
    virtual Result process_event(pTW_IDENTITY, TW_EVENT&);

    virtual Result dat_identity(pTW_IDENTITY origin, TW_UINT16 msg, TW_IDENTITY& identity);
    virtual Result open_ds(pTW_IDENTITY);
    virtual Result close_ds(pTW_IDENTITY);

    virtual Result dat_file_system(pTW_IDENTITY origin, TW_UINT16 msg, TW_FILESYSTEM& fs);
    virtual Result file_system_automatic_capture_directory(pTW_IDENTITY, TW_FILESYSTEM&);
    virtual Result file_system_change_directory(pTW_IDENTITY, TW_FILESYSTEM&);
    virtual Result file_system_copy(pTW_IDENTITY, TW_FILESYSTEM&);
    virtual Result file_system_create_directory(pTW_IDENTITY, TW_FILESYSTEM&);
    virtual Result file_system_delete(pTW_IDENTITY, TW_FILESYSTEM&);
    virtual Result file_system_format_media(pTW_IDENTITY, TW_FILESYSTEM&);
    virtual Result file_system_get_close(pTW_IDENTITY, TW_FILESYSTEM&);
    virtual Result file_system_get_first_file(pTW_IDENTITY, TW_FILESYSTEM&);
    virtual Result file_system_get_info(pTW_IDENTITY, TW_FILESYSTEM&);
    virtual Result file_system_get_next_file(pTW_IDENTITY, TW_FILESYSTEM&);
    virtual Result file_system_rename(pTW_IDENTITY, TW_FILESYSTEM&);

    virtual Result dat_pass_thru(pTW_IDENTITY origin, TW_UINT16 msg, TW_PASSTHRU& pass);
    virtual Result pass_thru(pTW_IDENTITY, TW_PASSTHRU&);

    virtual Result dat_pending_xfers(pTW_IDENTITY origin, TW_UINT16 msg, TW_PENDINGXFERS& pending);
    virtual Result pending_xfers_get(pTW_IDENTITY, TW_PENDINGXFERS&);
    virtual Result pending_xfers_end(pTW_IDENTITY, TW_PENDINGXFERS&);
    virtual Result pending_xfers_reset(pTW_IDENTITY, TW_PENDINGXFERS&);
    virtual Result pending_xfers_stop_feeder(pTW_IDENTITY, TW_PENDINGXFERS&);

    virtual Result dat_setup_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_SETUPFILEXFER& setup);
    virtual Result setup_file_xfer_get(pTW_IDENTITY, TW_SETUPFILEXFER&);
    virtual Result setup_file_xfer_get_default(pTW_IDENTITY, TW_SETUPFILEXFER&);
    virtual Result setup_file_xfer_set(pTW_IDENTITY, TW_SETUPFILEXFER&);
    virtual Result setup_file_xfer_reset(pTW_IDENTITY, TW_SETUPFILEXFER&);

    virtual Result dat_setup_mem_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_SETUPMEMXFER& setup);
    virtual Result setup_mem_xfer_get(pTW_IDENTITY, TW_SETUPMEMXFER&);

    virtual Result dat_status(pTW_IDENTITY origin, TW_UINT16 msg, TW_STATUS& status);
    // The status of the source's previous call (the entry stores each call's
    // status after the call).
    virtual Result status_get(pTW_IDENTITY, TW_STATUS& status);

    virtual Result dat_status_utf8(pTW_IDENTITY origin, TW_UINT16 msg, TW_STATUSUTF8& status);
    virtual Result status_utf8_get(pTW_IDENTITY, TW_STATUSUTF8&);

    virtual Result dat_user_interface(pTW_IDENTITY origin, TW_UINT16 msg, TW_USERINTERFACE& ui);
    virtual Result disable_ds(pTW_IDENTITY, TW_USERINTERFACE&);
    virtual Result enable_ds(pTW_IDENTITY, TW_USERINTERFACE&);
    virtual Result enable_ds_ui_only(pTW_IDENTITY, TW_USERINTERFACE&);

    virtual Result dat_xfer_group(pTW_IDENTITY origin, TW_UINT16 msg, TW_UINT32& group);
    // Images are the only data this source transfers.
    virtual Result xfer_group_get(pTW_IDENTITY, TW_UINT32& group);
    virtual Result xfer_group_set(pTW_IDENTITY, TW_UINT32&);

    // ---- DG_IMAGE --------------------------------------------------------
    virtual Result dg_image(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    virtual Result dat_ext_image_info(pTW_IDENTITY origin, TW_UINT16 msg, TW_EXTIMAGEINFO& info);
    virtual Result ext_image_info_get(pTW_IDENTITY, TW_EXTIMAGEINFO&);

    virtual Result dat_gray_response(pTW_IDENTITY origin, TW_UINT16 msg, TW_GRAYRESPONSE& response);
    virtual Result gray_response_set(pTW_IDENTITY, TW_GRAYRESPONSE&);
    virtual Result gray_response_reset(pTW_IDENTITY, TW_GRAYRESPONSE&);

    virtual Result dat_icc_profile(pTW_IDENTITY origin, TW_UINT16 msg, TW_MEMORY& profile);
    virtual Result icc_profile_get(pTW_IDENTITY, TW_MEMORY&);

    virtual Result dat_image_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg);
    virtual Result image_file_xfer_get(pTW_IDENTITY);

    virtual Result dat_image_info(pTW_IDENTITY origin, TW_UINT16 msg, TW_IMAGEINFO& info);
    virtual Result image_info_get(pTW_IDENTITY, TW_IMAGEINFO&);

    virtual Result dat_image_layout(pTW_IDENTITY origin, TW_UINT16 msg, TW_IMAGELAYOUT& layout);
    virtual Result image_layout_get(pTW_IDENTITY, TW_IMAGELAYOUT&);
    virtual Result image_layout_get_default(pTW_IDENTITY, TW_IMAGELAYOUT&);
    virtual Result image_layout_set(pTW_IDENTITY, TW_IMAGELAYOUT&);
    virtual Result image_layout_reset(pTW_IDENTITY, TW_IMAGELAYOUT&);

    virtual Result dat_image_mem_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg,
                                           TW_IMAGEMEMXFER& xfer);
    virtual Result image_mem_file_xfer_get(pTW_IDENTITY, TW_IMAGEMEMXFER&);

    virtual Result dat_image_mem_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_IMAGEMEMXFER& xfer);
    virtual Result image_mem_xfer_get(pTW_IDENTITY, TW_IMAGEMEMXFER&);

    virtual Result dat_image_native_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_HANDLE& handle);
    virtual Result image_native_xfer_get(pTW_IDENTITY, TW_HANDLE&);

    virtual Result dat_jpeg_compression(pTW_IDENTITY origin, TW_UINT16 msg,
                                        TW_JPEGCOMPRESSION& jpeg);
    virtual Result jpeg_compression_get(pTW_IDENTITY, TW_JPEGCOMPRESSION&);
    virtual Result jpeg_compression_get_default(pTW_IDENTITY, TW_JPEGCOMPRESSION&);
    virtual Result jpeg_compression_set(pTW_IDENTITY, TW_JPEGCOMPRESSION&);
    virtual Result jpeg_compression_reset(pTW_IDENTITY, TW_JPEGCOMPRESSION&);

    virtual Result dat_palette8(pTW_IDENTITY origin, TW_UINT16 msg, TW_PALETTE8& palette);
    virtual Result palette8_get(pTW_IDENTITY, TW_PALETTE8&);
    virtual Result palette8_get_default(pTW_IDENTITY, TW_PALETTE8&);
    virtual Result palette8_set(pTW_IDENTITY, TW_PALETTE8&);
    virtual Result palette8_reset(pTW_IDENTITY, TW_PALETTE8&);

    virtual Result dat_rgb_response(pTW_IDENTITY origin, TW_UINT16 msg, TW_RGBRESPONSE& response);
    virtual Result rgb_response_set(pTW_IDENTITY, TW_RGBRESPONSE&);
    virtual Result rgb_response_reset(pTW_IDENTITY, TW_RGBRESPONSE&);

    // ---- DG_AUDIO --------------------------------------------------------
    virtual Result dg_audio(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    virtual Result dat_audio_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg);
    virtual Result audio_file_xfer_get(pTW_IDENTITY);

    virtual Result dat_audio_info(pTW_IDENTITY origin, TW_UINT16 msg, TW_AUDIOINFO& info);
    virtual Result audio_info_get(pTW_IDENTITY, TW_AUDIOINFO&);

    virtual Result dat_audio_native_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_HANDLE& handle);
    virtual Result audio_native_xfer_get(pTW_IDENTITY, TW_HANDLE&);

protected:
    // The shared default of every operation the source does not support;
    // nothing is written.
    static Result unsupported_operation() { return Result::failure(TWCC_BADPROTOCOL); }
    static Result bad_protocol() { return Result::failure(TWCC_BADPROTOCOL); }
    static Result seq_error() { return Result::failure(TWCC_SEQERROR); }

    bool in_states(State first, State last) const { return state >= first && state <= last; }

    // A transfer that answered `done` has begun: state 7.
    Result moved_on(const Result& r, TW_UINT16 done) {
        if (r.return_code == done) state = kStateTransferring;
        return r;
    }

    // The application's record behind the data pointer (the routers have
    // tested it for null where the record is read).
    template <class T>
    static T& as(TW_MEMREF data) {
        return *static_cast<T*>(data);
    }
};

}  // namespace Twain
