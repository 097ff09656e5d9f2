// The TWAIN layer's source template: turns each triplet into one virtual
// operation and keeps the source's TWAIN state.
//
// dispatch_triplet chooses by data group, a router per group by data argument
// type, and a router per DAT checks the message, the state and the data,
// calls the operation and moves the state by the operation's result. Refusals
// come in this order: unknown data group, null data (before DAT), unknown
// DAT, then per DAT router the message and the state (the state first for
// DAT_CUSTOMDSDATA, DAT_GRAYRESPONSE and DAT_RGBRESPONSE). A refused call
// changes nothing.
//
// Every operation has a default here; a source overrides the ones its device
// supports. The order of the virtual declarations is the order of the
// source's table of operations.
//
// Derived must provide `static bool enable_blocked()`: true while any open
// source of the process is in states 5 to 7 (MSG_ENABLEDS refuses then).
#pragma once

#include <atomic>
#include <cstring>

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

template <class Derived>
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
    std::atomic<TW_UINT16> state{kStateCreated};

    // Root: by data group. A capability exception from any operation is
    // answered FAILURE/TWCC_BADVALUE; other exceptions pass on to the entry.
    virtual Result dispatch_triplet(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                    TW_MEMREF data) {
        try {
            switch (dg) {
                case DG_CONTROL:
                    return dg_control(origin, dat, msg, data);
                case DG_IMAGE:
                    return dg_image(origin, dat, msg, data);
                case DG_AUDIO:
                    return dg_audio(origin, dat, msg, data);
                default:
                    return bad_protocol();
            }
        } catch (const CapabilityException&) {
            return Result::failure(TWCC_BADVALUE);
        }
    }

    // ---- DG_CONTROL ------------------------------------------------------
    virtual Result dg_control(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        if (data == nullptr) return Result::failure(TWCC_BADVALUE);
        switch (dat) {
            case DAT_CAPABILITY:
                return dat_capability(origin, msg, as<TW_CAPABILITY>(data));
            case DAT_EVENT:
                return dat_event(origin, msg, as<TW_EVENT>(data));
            case DAT_IDENTITY:
                return dat_identity(origin, msg, as<TW_IDENTITY>(data));
            case DAT_PENDINGXFERS:
                return dat_pending_xfers(origin, msg, as<TW_PENDINGXFERS>(data));
            case DAT_SETUPMEMXFER:
                return dat_setup_mem_xfer(origin, msg, as<TW_SETUPMEMXFER>(data));
            case DAT_SETUPFILEXFER:
                return dat_setup_file_xfer(origin, msg, as<TW_SETUPFILEXFER>(data));
            case DAT_STATUS:
                return dat_status(origin, msg, as<TW_STATUS>(data));
            case DAT_USERINTERFACE:
                return dat_user_interface(origin, msg, as<TW_USERINTERFACE>(data));
            case DAT_XFERGROUP:
                return dat_xfer_group(origin, msg, as<TW_UINT32>(data));
            case DAT_CUSTOMDSDATA:
                return dat_custom_ds_data(origin, msg, as<TW_CUSTOMDSDATA>(data));
            case DAT_DEVICEEVENT:
                return dat_device_event(origin, msg, as<TW_DEVICEEVENT>(data));
            case DAT_FILESYSTEM:
                return dat_file_system(origin, msg, as<TW_FILESYSTEM>(data));
            case DAT_PASSTHRU:
                return dat_pass_thru(origin, msg, as<TW_PASSTHRU>(data));
            case DAT_STATUSUTF8:
                return dat_status_utf8(origin, msg, as<TW_STATUSUTF8>(data));
            default:
                return bad_protocol();
        }
    }

    virtual Result dat_capability(pTW_IDENTITY origin, TW_UINT16 msg, TW_CAPABILITY& cap) {
        switch (msg) {
            case MSG_GET:
                return capability_get(origin, cap);
            case MSG_GETCURRENT:
                return capability_get_current(origin, cap);
            case MSG_GETDEFAULT:
                return capability_get_default(origin, cap);
            case MSG_QUERYSUPPORT:
                return capability_query_support(origin, cap);
            case MSG_SET:
            case MSG_SETCONSTRAINT:
                if (state != kStateOpen) return seq_error();
                if (cap.hContainer == nullptr) return Result::failure(TWCC_BADVALUE);
                return msg == MSG_SET ? capability_set(origin, cap)
                                      : capability_set_constraint(origin, cap);
            case MSG_RESET:
                if (state != kStateOpen) return seq_error();
                return capability_reset(origin, cap);
            case MSG_RESETALL:
                if (state != kStateOpen) return seq_error();
                return capability_reset_all(origin);
            case MSG_GETHELP:
                if (state != kStateOpen) return seq_error();
                return capability_get_help(origin, cap);
            case MSG_GETLABEL:
                if (state != kStateOpen) return seq_error();
                return capability_get_label(origin, cap);
            case MSG_GETLABELENUM:
                if (state != kStateOpen) return seq_error();
                return capability_get_label_enum(origin, cap);
            default:
                return bad_protocol();
        }
    }
    virtual Result capability_get(pTW_IDENTITY, TW_CAPABILITY&) { return unsupported_operation(); }
    virtual Result capability_get_current(pTW_IDENTITY, TW_CAPABILITY&) {
        return unsupported_operation();
    }
    virtual Result capability_get_default(pTW_IDENTITY, TW_CAPABILITY&) {
        return unsupported_operation();
    }
    virtual Result capability_get_help(pTW_IDENTITY, TW_CAPABILITY&) {
        return unsupported_operation();
    }
    virtual Result capability_get_label(pTW_IDENTITY, TW_CAPABILITY&) {
        return unsupported_operation();
    }
    virtual Result capability_get_label_enum(pTW_IDENTITY, TW_CAPABILITY&) {
        return unsupported_operation();
    }
    virtual Result capability_query_support(pTW_IDENTITY, TW_CAPABILITY&) {
        return unsupported_operation();
    }
    virtual Result capability_reset(pTW_IDENTITY, TW_CAPABILITY&) {
        return unsupported_operation();
    }
    virtual Result capability_reset_all(pTW_IDENTITY) { return unsupported_operation(); }
    virtual Result capability_set(pTW_IDENTITY, TW_CAPABILITY&) { return unsupported_operation(); }
    virtual Result capability_set_constraint(pTW_IDENTITY, TW_CAPABILITY&) {
        return unsupported_operation();
    }

    virtual Result dat_custom_ds_data(pTW_IDENTITY origin, TW_UINT16 msg, TW_CUSTOMDSDATA& data) {
        if (state != kStateOpen) return seq_error();  // state first
        switch (msg) {
            case MSG_GET:
                return custom_ds_data_get(origin, data);
            case MSG_SET:
                return custom_ds_data_set(origin, data);
            default:
                return bad_protocol();
        }
    }
    virtual Result custom_ds_data_get(pTW_IDENTITY, TW_CUSTOMDSDATA&) {
        return unsupported_operation();
    }
    virtual Result custom_ds_data_set(pTW_IDENTITY, TW_CUSTOMDSDATA&) {
        return unsupported_operation();
    }

    virtual Result dat_device_event(pTW_IDENTITY origin, TW_UINT16 msg, TW_DEVICEEVENT& event) {
        if (msg != MSG_GET) return bad_protocol();
        return device_event_get(origin, event);
    }
    virtual Result device_event_get(pTW_IDENTITY, TW_DEVICEEVENT&) {
        return unsupported_operation();
    }

    virtual Result dat_event(pTW_IDENTITY origin, TW_UINT16 msg, TW_EVENT& event) {
        if (msg != MSG_PROCESSEVENT) return bad_protocol();
        if (!in_states(kStateEnabled, kStateTransferring)) return seq_error();
        return process_event(origin, event);
    }
    virtual Result process_event(pTW_IDENTITY, TW_EVENT&) { return unsupported_operation(); }

    virtual Result dat_identity(pTW_IDENTITY origin, TW_UINT16 msg, TW_IDENTITY& identity) {
        switch (msg) {
            case MSG_GET:
                std::memcpy(&identity, &ds_identity, sizeof identity);
                return Result::success();
            case MSG_OPENDS: {
                if (state != kStateCreated) return seq_error();
                if (origin == nullptr) return bad_protocol();
                std::memcpy(&ds_identity, &identity, sizeof ds_identity);
                std::memcpy(&app_identity, origin, sizeof app_identity);
                const Result r = open_ds(origin);
                if (r.return_code == TWRC_SUCCESS) state = kStateOpen;
                return r;
            }
            case MSG_CLOSEDS: {
                if (state == kStateEnabled) state = kStateOpen;
                if (state != kStateOpen) return seq_error();
                const Result r = close_ds(origin);
                if (r.return_code == TWRC_SUCCESS) state = kStateCreated;
                return r;
            }
            default:
                return bad_protocol();
        }
    }
    virtual Result open_ds(pTW_IDENTITY) { return unsupported_operation(); }
    virtual Result close_ds(pTW_IDENTITY) { return unsupported_operation(); }

    virtual Result dat_file_system(pTW_IDENTITY origin, TW_UINT16 msg, TW_FILESYSTEM& fs) {
        switch (msg) {
            case MSG_CHANGEDIRECTORY:
            case MSG_CREATEDIRECTORY:
            case MSG_DELETE:
            case MSG_FORMATMEDIA:
            case MSG_RENAME:
            case MSG_COPY:
            case MSG_AUTOMATICCAPTUREDIRECTORY:
                if (state != kStateOpen) return seq_error();
                break;
            case MSG_GETCLOSE:
            case MSG_GETFIRSTFILE:
            case MSG_GETNEXTFILE:
                if (!in_states(kStateOpen, kStateXferReady)) return seq_error();
                break;
            case MSG_GETINFO:
                break;
            default:
                return bad_protocol();
        }
        switch (msg) {
            case MSG_AUTOMATICCAPTUREDIRECTORY:
                return file_system_automatic_capture_directory(origin, fs);
            case MSG_CHANGEDIRECTORY:
                return file_system_change_directory(origin, fs);
            case MSG_COPY:
                return file_system_copy(origin, fs);
            case MSG_CREATEDIRECTORY:
                return file_system_create_directory(origin, fs);
            case MSG_DELETE:
                return file_system_delete(origin, fs);
            case MSG_FORMATMEDIA:
                return file_system_format_media(origin, fs);
            case MSG_GETCLOSE:
                return file_system_get_close(origin, fs);
            case MSG_GETFIRSTFILE:
                return file_system_get_first_file(origin, fs);
            case MSG_GETINFO:
                return file_system_get_info(origin, fs);
            case MSG_GETNEXTFILE:
                return file_system_get_next_file(origin, fs);
            default:
                return file_system_rename(origin, fs);
        }
    }
    virtual Result file_system_automatic_capture_directory(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }
    virtual Result file_system_change_directory(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }
    virtual Result file_system_copy(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }
    virtual Result file_system_create_directory(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }
    virtual Result file_system_delete(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }
    virtual Result file_system_format_media(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }
    virtual Result file_system_get_close(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }
    virtual Result file_system_get_first_file(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }
    virtual Result file_system_get_info(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }
    virtual Result file_system_get_next_file(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }
    virtual Result file_system_rename(pTW_IDENTITY, TW_FILESYSTEM&) {
        return unsupported_operation();
    }

    virtual Result dat_pass_thru(pTW_IDENTITY origin, TW_UINT16 msg, TW_PASSTHRU& pass) {
        if (msg != MSG_PASSTHRU) return bad_protocol();
        return pass_thru(origin, pass);
    }
    virtual Result pass_thru(pTW_IDENTITY, TW_PASSTHRU&) { return unsupported_operation(); }

    virtual Result dat_pending_xfers(pTW_IDENTITY origin, TW_UINT16 msg, TW_PENDINGXFERS& pending) {
        switch (msg) {
            case MSG_GET:
                if (!in_states(kStateOpen, kStateTransferring)) return seq_error();
                return pending_xfers_get(origin, pending);
            case MSG_ENDXFER: {
                if (!in_states(kStateXferReady, kStateTransferring)) return seq_error();
                const Result r = pending_xfers_end(origin, pending);
                if (r.return_code == TWRC_SUCCESS) {
                    TW_UINT16 count;
                    std::memcpy(&count, &pending, sizeof count);  // Count leads the record
                    state = count != 0 ? kStateXferReady : kStateEnabled;
                }
                return r;
            }
            case MSG_RESET: {
                if (state != kStateXferReady) return seq_error();
                const Result r = pending_xfers_reset(origin, pending);
                if (r.return_code == TWRC_SUCCESS) state = kStateEnabled;
                return r;
            }
            case MSG_STOPFEEDER:
                if (state != kStateXferReady) return seq_error();
                return pending_xfers_stop_feeder(origin, pending);
            default:
                return bad_protocol();
        }
    }
    virtual Result pending_xfers_get(pTW_IDENTITY, TW_PENDINGXFERS&) {
        return unsupported_operation();
    }
    virtual Result pending_xfers_end(pTW_IDENTITY, TW_PENDINGXFERS&) {
        return unsupported_operation();
    }
    virtual Result pending_xfers_reset(pTW_IDENTITY, TW_PENDINGXFERS&) {
        return unsupported_operation();
    }
    virtual Result pending_xfers_stop_feeder(pTW_IDENTITY, TW_PENDINGXFERS&) {
        return unsupported_operation();
    }

    virtual Result dat_setup_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg,
                                       TW_SETUPFILEXFER& setup) {
        switch (msg) {
            case MSG_GET:
            case MSG_GETDEFAULT:
            case MSG_SET:
                if (!in_states(kStateOpen, kStateXferReady)) return seq_error();
                if (msg == MSG_GET) return setup_file_xfer_get(origin, setup);
                if (msg == MSG_GETDEFAULT) return setup_file_xfer_get_default(origin, setup);
                return setup_file_xfer_set(origin, setup);
            case MSG_RESET:
                if (state != kStateOpen) return seq_error();
                return setup_file_xfer_reset(origin, setup);
            default:
                return bad_protocol();
        }
    }
    virtual Result setup_file_xfer_get(pTW_IDENTITY, TW_SETUPFILEXFER&) {
        return unsupported_operation();
    }
    virtual Result setup_file_xfer_get_default(pTW_IDENTITY, TW_SETUPFILEXFER&) {
        return unsupported_operation();
    }
    virtual Result setup_file_xfer_set(pTW_IDENTITY, TW_SETUPFILEXFER&) {
        return unsupported_operation();
    }
    virtual Result setup_file_xfer_reset(pTW_IDENTITY, TW_SETUPFILEXFER&) {
        return unsupported_operation();
    }

    virtual Result dat_setup_mem_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_SETUPMEMXFER& setup) {
        if (msg != MSG_GET) return bad_protocol();
        if (!in_states(kStateOpen, kStateXferReady)) return seq_error();
        return setup_mem_xfer_get(origin, setup);
    }
    virtual Result setup_mem_xfer_get(pTW_IDENTITY, TW_SETUPMEMXFER&) {
        return unsupported_operation();
    }

    virtual Result dat_status(pTW_IDENTITY origin, TW_UINT16 msg, TW_STATUS& status) {
        if (msg != MSG_GET) return bad_protocol();
        return status_get(origin, status);
    }
    // The status of the source's previous call (the entry stores each call's
    // status after the call).
    virtual Result status_get(pTW_IDENTITY, TW_STATUS& status) {
        status.ConditionCode = last_status.condition_code;
        status.Data = last_status.status_data;
        return Result::success();
    }

    virtual Result dat_status_utf8(pTW_IDENTITY origin, TW_UINT16 msg, TW_STATUSUTF8& status) {
        if (msg != MSG_GET) return bad_protocol();
        return status_utf8_get(origin, status);
    }
    virtual Result status_utf8_get(pTW_IDENTITY, TW_STATUSUTF8&) { return unsupported_operation(); }

    virtual Result dat_user_interface(pTW_IDENTITY origin, TW_UINT16 msg, TW_USERINTERFACE& ui) {
        switch (msg) {
            case MSG_DISABLEDS: {
                // No refusal: whatever the state, the source is disabled from 5.
                state = kStateEnabled;
                const Result r = disable_ds(origin, ui);
                if (r.return_code == TWRC_SUCCESS) state = kStateOpen;
                return r;
            }
            case MSG_ENABLEDS: {
                if (state != kStateOpen || Derived::enable_blocked()) return seq_error();
                const Result r = enable_ds(origin, ui);
                if ((r.return_code == TWRC_SUCCESS || r.return_code == TWRC_CHECKSTATUS) &&
                    state == kStateOpen)
                    state = kStateEnabled;
                return r;
            }
            case MSG_ENABLEDSUIONLY: {
                if (state != kStateOpen) return seq_error();
                const Result r = enable_ds_ui_only(origin, ui);
                if (r.return_code == TWRC_SUCCESS) state = kStateEnabled;
                return r;
            }
            default:
                return bad_protocol();
        }
    }
    virtual Result disable_ds(pTW_IDENTITY, TW_USERINTERFACE&) { return unsupported_operation(); }
    virtual Result enable_ds(pTW_IDENTITY, TW_USERINTERFACE&) { return unsupported_operation(); }
    virtual Result enable_ds_ui_only(pTW_IDENTITY, TW_USERINTERFACE&) {
        return unsupported_operation();
    }

    virtual Result dat_xfer_group(pTW_IDENTITY origin, TW_UINT16 msg, TW_UINT32& group) {
        switch (msg) {
            case MSG_GET:
                if (!in_states(kStateOpen, kStateXferReady)) return seq_error();
                return xfer_group_get(origin, group);
            case MSG_SET:
                if (state != kStateXferReady) return seq_error();
                return xfer_group_set(origin, group);
            default:
                return bad_protocol();
        }
    }
    // Images are the only data this source transfers.
    virtual Result xfer_group_get(pTW_IDENTITY, TW_UINT32& group) {
        const TW_UINT32 image = DG_IMAGE;
        std::memcpy(&group, &image, sizeof image);
        return Result::success();
    }
    virtual Result xfer_group_set(pTW_IDENTITY, TW_UINT32&) { return unsupported_operation(); }

    // ---- DG_IMAGE --------------------------------------------------------
    virtual Result dg_image(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        if (data == nullptr && dat != DAT_IMAGEFILEXFER) return Result::failure(TWCC_BADVALUE);
        switch (dat) {
            case DAT_IMAGEINFO:
                return dat_image_info(origin, msg, as<TW_IMAGEINFO>(data));
            case DAT_IMAGELAYOUT:
                return dat_image_layout(origin, msg, as<TW_IMAGELAYOUT>(data));
            case DAT_IMAGEMEMXFER:
                return dat_image_mem_xfer(origin, msg, as<TW_IMAGEMEMXFER>(data));
            case DAT_IMAGENATIVEXFER:
                return dat_image_native_xfer(origin, msg, as<TW_HANDLE>(data));
            case DAT_IMAGEFILEXFER:
                return dat_image_file_xfer(origin, msg);
            case DAT_GRAYRESPONSE:
                return dat_gray_response(origin, msg, as<TW_GRAYRESPONSE>(data));
            case DAT_RGBRESPONSE:
                return dat_rgb_response(origin, msg, as<TW_RGBRESPONSE>(data));
            case DAT_JPEGCOMPRESSION:
                return dat_jpeg_compression(origin, msg, as<TW_JPEGCOMPRESSION>(data));
            case DAT_PALETTE8:
                return dat_palette8(origin, msg, as<TW_PALETTE8>(data));
            case DAT_EXTIMAGEINFO:
                return dat_ext_image_info(origin, msg, as<TW_EXTIMAGEINFO>(data));
            case DAT_ICCPROFILE:
                return dat_icc_profile(origin, msg, as<TW_MEMORY>(data));
            case DAT_IMAGEMEMFILEXFER:
                return dat_image_mem_file_xfer(origin, msg, as<TW_IMAGEMEMXFER>(data));
            default:
                return bad_protocol();
        }
    }

    virtual Result dat_ext_image_info(pTW_IDENTITY origin, TW_UINT16 msg, TW_EXTIMAGEINFO& info) {
        if (msg != MSG_GET) return bad_protocol();
        if (state != kStateTransferring) return seq_error();
        return ext_image_info_get(origin, info);
    }
    virtual Result ext_image_info_get(pTW_IDENTITY, TW_EXTIMAGEINFO&) {
        return unsupported_operation();
    }

    virtual Result dat_gray_response(pTW_IDENTITY origin, TW_UINT16 msg,
                                     TW_GRAYRESPONSE& response) {
        if (state != kStateOpen) return seq_error();  // state first
        switch (msg) {
            case MSG_SET:
                return gray_response_set(origin, response);
            case MSG_RESET:
                return gray_response_reset(origin, response);
            default:
                return bad_protocol();
        }
    }
    virtual Result gray_response_set(pTW_IDENTITY, TW_GRAYRESPONSE&) {
        return unsupported_operation();
    }
    virtual Result gray_response_reset(pTW_IDENTITY, TW_GRAYRESPONSE&) {
        return unsupported_operation();
    }

    virtual Result dat_icc_profile(pTW_IDENTITY origin, TW_UINT16 msg, TW_MEMORY& profile) {
        if (msg != MSG_GET) return bad_protocol();
        if (!in_states(kStateXferReady, kStateTransferring)) return seq_error();
        return icc_profile_get(origin, profile);
    }
    virtual Result icc_profile_get(pTW_IDENTITY, TW_MEMORY&) { return unsupported_operation(); }

    virtual Result dat_image_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg) {
        if (msg != MSG_GET) return bad_protocol();
        if (state != kStateXferReady) return seq_error();
        return moved_on(image_file_xfer_get(origin), TWRC_XFERDONE);
    }
    virtual Result image_file_xfer_get(pTW_IDENTITY) { return unsupported_operation(); }

    virtual Result dat_image_info(pTW_IDENTITY origin, TW_UINT16 msg, TW_IMAGEINFO& info) {
        if (msg != MSG_GET) return bad_protocol();
        if (!in_states(kStateXferReady, kStateTransferring)) return seq_error();
        return image_info_get(origin, info);
    }
    virtual Result image_info_get(pTW_IDENTITY, TW_IMAGEINFO&) { return unsupported_operation(); }

    virtual Result dat_image_layout(pTW_IDENTITY origin, TW_UINT16 msg, TW_IMAGELAYOUT& layout) {
        switch (msg) {
            case MSG_GET:
            case MSG_GETDEFAULT:
                if (!in_states(kStateOpen, kStateXferReady)) return seq_error();
                return msg == MSG_GET ? image_layout_get(origin, layout)
                                      : image_layout_get_default(origin, layout);
            case MSG_SET:
            case MSG_RESET:
                if (state != kStateOpen) return seq_error();
                return msg == MSG_SET ? image_layout_set(origin, layout)
                                      : image_layout_reset(origin, layout);
            default:
                return bad_protocol();
        }
    }
    virtual Result image_layout_get(pTW_IDENTITY, TW_IMAGELAYOUT&) {
        return unsupported_operation();
    }
    virtual Result image_layout_get_default(pTW_IDENTITY, TW_IMAGELAYOUT&) {
        return unsupported_operation();
    }
    virtual Result image_layout_set(pTW_IDENTITY, TW_IMAGELAYOUT&) {
        return unsupported_operation();
    }
    virtual Result image_layout_reset(pTW_IDENTITY, TW_IMAGELAYOUT&) {
        return unsupported_operation();
    }

    virtual Result dat_image_mem_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg,
                                           TW_IMAGEMEMXFER& xfer) {
        if (msg != MSG_GET) return bad_protocol();
        if (state != kStateXferReady) return seq_error();
        return moved_on(image_mem_file_xfer_get(origin, xfer), TWRC_XFERDONE);
    }
    virtual Result image_mem_file_xfer_get(pTW_IDENTITY, TW_IMAGEMEMXFER&) {
        return unsupported_operation();
    }

    virtual Result dat_image_mem_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_IMAGEMEMXFER& xfer) {
        if (msg != MSG_GET) return bad_protocol();
        if (!in_states(kStateXferReady, kStateTransferring)) return seq_error();
        const Result r = image_mem_xfer_get(origin, xfer);
        if (r.return_code == TWRC_SUCCESS || r.return_code == TWRC_XFERDONE)
            state = kStateTransferring;
        return r;
    }
    virtual Result image_mem_xfer_get(pTW_IDENTITY, TW_IMAGEMEMXFER&) {
        return unsupported_operation();
    }

    virtual Result dat_image_native_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_HANDLE& handle) {
        if (msg != MSG_GET) return bad_protocol();
        if (state != kStateXferReady) return seq_error();
        return moved_on(image_native_xfer_get(origin, handle), TWRC_XFERDONE);
    }
    virtual Result image_native_xfer_get(pTW_IDENTITY, TW_HANDLE&) {
        return unsupported_operation();
    }

    virtual Result dat_jpeg_compression(pTW_IDENTITY origin, TW_UINT16 msg,
                                        TW_JPEGCOMPRESSION& jpeg) {
        switch (msg) {
            case MSG_GET:
            case MSG_GETDEFAULT:
                if (!in_states(kStateOpen, kStateXferReady)) return seq_error();
                return msg == MSG_GET ? jpeg_compression_get(origin, jpeg)
                                      : jpeg_compression_get_default(origin, jpeg);
            case MSG_SET:
            case MSG_RESET:
                if (state != kStateOpen) return seq_error();
                return msg == MSG_SET ? jpeg_compression_set(origin, jpeg)
                                      : jpeg_compression_reset(origin, jpeg);
            default:
                return bad_protocol();
        }
    }
    virtual Result jpeg_compression_get(pTW_IDENTITY, TW_JPEGCOMPRESSION&) {
        return unsupported_operation();
    }
    virtual Result jpeg_compression_get_default(pTW_IDENTITY, TW_JPEGCOMPRESSION&) {
        return unsupported_operation();
    }
    virtual Result jpeg_compression_set(pTW_IDENTITY, TW_JPEGCOMPRESSION&) {
        return unsupported_operation();
    }
    virtual Result jpeg_compression_reset(pTW_IDENTITY, TW_JPEGCOMPRESSION&) {
        return unsupported_operation();
    }

    virtual Result dat_palette8(pTW_IDENTITY origin, TW_UINT16 msg, TW_PALETTE8& palette) {
        switch (msg) {
            case MSG_GET:
            case MSG_GETDEFAULT:
                if (!in_states(kStateOpen, kStateXferReady)) return seq_error();
                return msg == MSG_GET ? palette8_get(origin, palette)
                                      : palette8_get_default(origin, palette);
            case MSG_SET:
            case MSG_RESET:
                if (state != kStateOpen) return seq_error();
                return msg == MSG_SET ? palette8_set(origin, palette)
                                      : palette8_reset(origin, palette);
            default:
                return bad_protocol();
        }
    }
    virtual Result palette8_get(pTW_IDENTITY, TW_PALETTE8&) { return unsupported_operation(); }
    virtual Result palette8_get_default(pTW_IDENTITY, TW_PALETTE8&) {
        return unsupported_operation();
    }
    virtual Result palette8_set(pTW_IDENTITY, TW_PALETTE8&) { return unsupported_operation(); }
    virtual Result palette8_reset(pTW_IDENTITY, TW_PALETTE8&) { return unsupported_operation(); }

    virtual Result dat_rgb_response(pTW_IDENTITY origin, TW_UINT16 msg, TW_RGBRESPONSE& response) {
        if (state != kStateOpen) return seq_error();  // state first
        switch (msg) {
            case MSG_SET:
                return rgb_response_set(origin, response);
            case MSG_RESET:
                return rgb_response_reset(origin, response);
            default:
                return bad_protocol();
        }
    }
    virtual Result rgb_response_set(pTW_IDENTITY, TW_RGBRESPONSE&) {
        return unsupported_operation();
    }
    virtual Result rgb_response_reset(pTW_IDENTITY, TW_RGBRESPONSE&) {
        return unsupported_operation();
    }

    // ---- DG_AUDIO --------------------------------------------------------
    virtual Result dg_audio(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        if (data == nullptr && dat != DAT_AUDIOFILEXFER) return Result::failure(TWCC_BADVALUE);
        switch (dat) {
            case DAT_AUDIOFILEXFER:
                return dat_audio_file_xfer(origin, msg);
            case DAT_AUDIOINFO:
                return dat_audio_info(origin, msg, as<TW_AUDIOINFO>(data));
            case DAT_AUDIONATIVEXFER:
                return dat_audio_native_xfer(origin, msg, as<TW_HANDLE>(data));
            default:
                return bad_protocol();
        }
    }

    virtual Result dat_audio_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg) {
        if (msg != MSG_GET) return bad_protocol();
        if (state != kStateXferReady) return seq_error();
        return moved_on(audio_file_xfer_get(origin), TWRC_XFERDONE);
    }
    virtual Result audio_file_xfer_get(pTW_IDENTITY) { return unsupported_operation(); }

    virtual Result dat_audio_info(pTW_IDENTITY origin, TW_UINT16 msg, TW_AUDIOINFO& info) {
        if (msg != MSG_GET) return bad_protocol();
        if (!in_states(kStateXferReady, kStateTransferring)) return seq_error();
        return audio_info_get(origin, info);
    }
    virtual Result audio_info_get(pTW_IDENTITY, TW_AUDIOINFO&) { return unsupported_operation(); }

    virtual Result dat_audio_native_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_HANDLE& handle) {
        if (msg != MSG_GET) return bad_protocol();
        if (state != kStateXferReady) return seq_error();
        return moved_on(audio_native_xfer_get(origin, handle), TWRC_SUCCESS);
    }
    virtual Result audio_native_xfer_get(pTW_IDENTITY, TW_HANDLE&) {
        return unsupported_operation();
    }

protected:
    // The shared default of every operation the source does not support;
    // nothing is written.
    static Result unsupported_operation() { return Result::failure(TWCC_BADPROTOCOL); }
    static Result bad_protocol() { return Result::failure(TWCC_BADPROTOCOL); }
    static Result seq_error() { return Result::failure(TWCC_SEQERROR); }

    bool in_states(TW_UINT16 first, TW_UINT16 last) const {
        return state >= first && state <= last;
    }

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
