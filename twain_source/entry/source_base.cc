// The source base's routers and the defaults of its operations (see
// entry/source_base.h for the order of refusals).
#include "entry/source_base.h"

#include <cstring>

namespace Twain {

// Routes a triplet by data group to one of three group routers, and any other group gets
// bad_protocol. A CapabilityException thrown by a router or by any overridden handler below it is
// turned into a failure here, so handlers can throw rather than build that failure themselves.
// Exceptions of other types are not caught and pass out of this method.
Result SourceBase::dispatch_triplet(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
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
        // The exception's contents are dropped, so every CapabilityException reports the same
        // condition code, TWCC_BADVALUE.
        return Result::failure(TWCC_BADVALUE);
    }
}

// Refuses a null data pointer with BADVALUE before dat is looked at, so a null pointer with an
// unknown dat reports BADVALUE rather than bad_protocol. Each case reinterprets the same pointer
// through as<T> as the record type its dat names, so the caller must pass a record of that type.
Result SourceBase::dg_control(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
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
            // For DAT_XFERGROUP the data is a bare TW_UINT32 that the handler reads or fills, not
            // a struct.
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

// The four read messages are passed on in any state, so any state rule for them is up to the
// handler. The set messages need the open state and a non-null hContainer, while the remaining
// messages need only the open state. The state is tested before the container, so MSG_SET in the
// wrong state with a null container gives seq_error, not BADVALUE.
Result SourceBase::dat_capability(pTW_IDENTITY origin, TW_UINT16 msg, TW_CAPABILITY& cap) {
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
            // MSG_SET and MSG_SETCONSTRAINT share one arm and its checks, and the ternary then
            // picks the handler.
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

// Each capability handler defaults to unsupported_operation until a subclass overrides it. The
// router's message and state refusals still run before any override is reached.
Result SourceBase::capability_get(pTW_IDENTITY, TW_CAPABILITY&) { return unsupported_operation(); }

Result SourceBase::capability_get_current(pTW_IDENTITY, TW_CAPABILITY&) {
    return unsupported_operation();
}

Result SourceBase::capability_get_default(pTW_IDENTITY, TW_CAPABILITY&) {
    return unsupported_operation();
}

Result SourceBase::capability_get_help(pTW_IDENTITY, TW_CAPABILITY&) {
    return unsupported_operation();
}

Result SourceBase::capability_get_label(pTW_IDENTITY, TW_CAPABILITY&) {
    return unsupported_operation();
}

Result SourceBase::capability_get_label_enum(pTW_IDENTITY, TW_CAPABILITY&) {
    return unsupported_operation();
}

Result SourceBase::capability_query_support(pTW_IDENTITY, TW_CAPABILITY&) {
    return unsupported_operation();
}

Result SourceBase::capability_reset(pTW_IDENTITY, TW_CAPABILITY&) {
    return unsupported_operation();
}

Result SourceBase::capability_reset_all(pTW_IDENTITY) { return unsupported_operation(); }

Result SourceBase::capability_set(pTW_IDENTITY, TW_CAPABILITY&) { return unsupported_operation(); }

Result SourceBase::capability_set_constraint(pTW_IDENTITY, TW_CAPABILITY&) {
    return unsupported_operation();
}

// Because the state is tested before the message, an unknown message sent outside the open state
// reports seq_error instead of bad_protocol.
Result SourceBase::dat_custom_ds_data(pTW_IDENTITY origin, TW_UINT16 msg, TW_CUSTOMDSDATA& data) {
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

Result SourceBase::custom_ds_data_get(pTW_IDENTITY, TW_CUSTOMDSDATA&) {
    return unsupported_operation();
}

Result SourceBase::custom_ds_data_set(pTW_IDENTITY, TW_CUSTOMDSDATA&) {
    return unsupported_operation();
}

// Only MSG_GET is accepted here. There is no state test, so any state rule is left to
// device_event_get.
Result SourceBase::dat_device_event(pTW_IDENTITY origin, TW_UINT16 msg, TW_DEVICEEVENT& event) {
    if (msg != MSG_GET) return bad_protocol();
    return device_event_get(origin, event);
}

Result SourceBase::device_event_get(pTW_IDENTITY, TW_DEVICEEVENT&) {
    return unsupported_operation();
}

// The message is tested before the state, the opposite of dat_custom_ds_data, so a wrong message
// reports bad_protocol whatever the state.
Result SourceBase::dat_event(pTW_IDENTITY origin, TW_UINT16 msg, TW_EVENT& event) {
    if (msg != MSG_PROCESSEVENT) return bad_protocol();
    if (!in_states(kStateEnabled, kStateTransferring)) return seq_error();
    return process_event(origin, event);
}

Result SourceBase::process_event(pTW_IDENTITY, TW_EVENT&) { return unsupported_operation(); }

// MSG_GET copies the stored ds_identity byte for byte over the caller's record, in any state.
Result SourceBase::dat_identity(pTW_IDENTITY origin, TW_UINT16 msg, TW_IDENTITY& identity) {
    switch (msg) {
        case MSG_GET:
            std::memcpy(&identity, &ds_identity, sizeof identity);
            return Result::success();
        case MSG_OPENDS: {
            // Opening is allowed only from the created state, and a null origin is refused only
            // after the state passes. Both identities are copied before open_ds runs, so they stay
            // stored even when open_ds fails, and a later MSG_GET then returns the caller's
            // record. The state becomes open only when open_ds returns TWRC_SUCCESS.
            if (state != kStateCreated) return seq_error();
            if (origin == nullptr) return bad_protocol();
            std::memcpy(&ds_identity, &identity, sizeof ds_identity);
            std::memcpy(&app_identity, origin, sizeof app_identity);
            const Result r = open_ds(origin);
            if (r.return_code == TWRC_SUCCESS) state = kStateOpen;
            return r;
        }
        case MSG_CLOSEDS: {
            // An enabled source is first dropped to open so that closing it passes the next test.
            // The drop stays even if close_ds fails. For example, from enabled with a failing
            // close_ds, the state ends as open and close_ds's result is returned.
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

// Both defaults return unsupported_operation, so open and close succeed only in a subclass that
// overrides them.
Result SourceBase::open_ds(pTW_IDENTITY) { return unsupported_operation(); }

Result SourceBase::close_ds(pTW_IDENTITY) { return unsupported_operation(); }

// This works in two passes. The first switch applies each message group's state rule and rejects
// unknown messages, and the second picks the handler. Since unknown messages never pass the first
// switch, the second switch's default is reached only by MSG_RENAME.
Result SourceBase::dat_file_system(pTW_IDENTITY origin, TW_UINT16 msg, TW_FILESYSTEM& fs) {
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
        // MSG_GETINFO has no state test here.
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
            // Only MSG_RENAME reaches this default, because every other message was either matched
            // above or refused by the first switch.
            return file_system_rename(origin, fs);
    }
}

Result SourceBase::file_system_automatic_capture_directory(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

Result SourceBase::file_system_change_directory(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

Result SourceBase::file_system_copy(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

Result SourceBase::file_system_create_directory(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

Result SourceBase::file_system_delete(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

Result SourceBase::file_system_format_media(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

Result SourceBase::file_system_get_close(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

Result SourceBase::file_system_get_first_file(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

Result SourceBase::file_system_get_info(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

Result SourceBase::file_system_get_next_file(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

Result SourceBase::file_system_rename(pTW_IDENTITY, TW_FILESYSTEM&) {
    return unsupported_operation();
}

// Only MSG_PASSTHRU is accepted, and there is no state test.
Result SourceBase::dat_pass_thru(pTW_IDENTITY origin, TW_UINT16 msg, TW_PASSTHRU& pass) {
    if (msg != MSG_PASSTHRU) return bad_protocol();
    return pass_thru(origin, pass);
}

Result SourceBase::pass_thru(pTW_IDENTITY, TW_PASSTHRU&) { return unsupported_operation(); }

// Each message has its own state window. Only the end and reset messages change the state, and
// only after their handler returns TWRC_SUCCESS.
Result SourceBase::dat_pending_xfers(pTW_IDENTITY origin, TW_UINT16 msg, TW_PENDINGXFERS& pending) {
    switch (msg) {
        case MSG_GET:
            if (!in_states(kStateOpen, kStateTransferring)) return seq_error();
            return pending_xfers_get(origin, pending);
        case MSG_ENDXFER: {
            if (!in_states(kStateXferReady, kStateTransferring)) return seq_error();
            const Result r = pending_xfers_end(origin, pending);
            if (r.return_code == TWRC_SUCCESS) {
                // After a successful end, the count that pending_xfers_end leaves in the record
                // picks the next state. A nonzero count keeps the source ready for another
                // transfer, and zero returns it to enabled. Because the count is read as
                // TW_UINT16, a value of 0xFFFF is nonzero and keeps the state at XferReady.
                TW_UINT16 count;
                std::memcpy(&count, &pending, sizeof count);  // Count leads the record
                state = count != 0 ? kStateXferReady : kStateEnabled;
            }
            return r;
        }
        case MSG_RESET: {
            // A reset is accepted only from XferReady, and success drops the source to enabled
            // whatever transfers remained.
            if (state != kStateXferReady) return seq_error();
            const Result r = pending_xfers_reset(origin, pending);
            if (r.return_code == TWRC_SUCCESS) state = kStateEnabled;
            return r;
        }
        case MSG_STOPFEEDER:
            // Stopping the feeder changes no state, whatever its handler returns.
            if (state != kStateXferReady) return seq_error();
            return pending_xfers_stop_feeder(origin, pending);
        default:
            return bad_protocol();
    }
}

// The pending-transfer handlers default to unsupported_operation, so the state moves in
// dat_pending_xfers never happen unless a subclass succeeds.
Result SourceBase::pending_xfers_get(pTW_IDENTITY, TW_PENDINGXFERS&) {
    return unsupported_operation();
}

Result SourceBase::pending_xfers_end(pTW_IDENTITY, TW_PENDINGXFERS&) {
    return unsupported_operation();
}

Result SourceBase::pending_xfers_reset(pTW_IDENTITY, TW_PENDINGXFERS&) {
    return unsupported_operation();
}

Result SourceBase::pending_xfers_stop_feeder(pTW_IDENTITY, TW_PENDINGXFERS&) {
    return unsupported_operation();
}

// The get, getdefault and set messages share one state window and one arm, and are then told apart
// by msg. MSG_RESET is narrower and needs exactly the open state.
Result SourceBase::dat_setup_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg,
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

Result SourceBase::setup_file_xfer_get(pTW_IDENTITY, TW_SETUPFILEXFER&) {
    return unsupported_operation();
}

Result SourceBase::setup_file_xfer_get_default(pTW_IDENTITY, TW_SETUPFILEXFER&) {
    return unsupported_operation();
}

Result SourceBase::setup_file_xfer_set(pTW_IDENTITY, TW_SETUPFILEXFER&) {
    return unsupported_operation();
}

Result SourceBase::setup_file_xfer_reset(pTW_IDENTITY, TW_SETUPFILEXFER&) {
    return unsupported_operation();
}

// The message is tested before the state, so a wrong message reports bad_protocol in any state.
Result SourceBase::dat_setup_mem_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_SETUPMEMXFER& setup) {
    if (msg != MSG_GET) return bad_protocol();
    if (!in_states(kStateOpen, kStateXferReady)) return seq_error();
    return setup_mem_xfer_get(origin, setup);
}

Result SourceBase::setup_mem_xfer_get(pTW_IDENTITY, TW_SETUPMEMXFER&) {
    return unsupported_operation();
}

// There is no state test, so the status can be read in any state.
Result SourceBase::dat_status(pTW_IDENTITY origin, TW_UINT16 msg, TW_STATUS& status) {
    if (msg != MSG_GET) return bad_protocol();
    return status_get(origin, status);
}

// Unlike most defaults, this one answers by copying the two fields of last_status into the
// caller's record. It does not clear last_status, so repeated calls return the same values until
// something else changes last_status.
Result SourceBase::status_get(pTW_IDENTITY, TW_STATUS& status) {
    status.ConditionCode = last_status.condition_code;
    status.Data = last_status.status_data;
    return Result::success();
}

Result SourceBase::dat_status_utf8(pTW_IDENTITY origin, TW_UINT16 msg, TW_STATUSUTF8& status) {
    if (msg != MSG_GET) return bad_protocol();
    return status_utf8_get(origin, status);
}

// The UTF-8 status defaults to unsupported, even though the plain status has a working default.
Result SourceBase::status_utf8_get(pTW_IDENTITY, TW_STATUSUTF8&) { return unsupported_operation(); }

Result SourceBase::dat_user_interface(pTW_IDENTITY origin, TW_UINT16 msg, TW_USERINTERFACE& ui) {
    switch (msg) {
        case MSG_DISABLEDS: {
            // No refusal: whatever the state, the source is disabled from 5.
            state = kStateEnabled;
            // The state is forced to enabled before the handler runs, so disable_ds always sees
            // enabled. On failure it stays enabled whatever it was before. For example, from open
            // with a failing disable_ds, the state ends as enabled.
            const Result r = disable_ds(origin, ui);
            if (r.return_code == TWRC_SUCCESS) state = kStateOpen;
            return r;
        }
        case MSG_ENABLEDS: {
            // Enabling is refused outside the open state or whenever enable_blocked() returns
            // true. TWRC_CHECKSTATUS counts as success here. The state is tested again after the
            // call, so if enable_ds itself moved the state away from open, the router leaves that
            // state as it is.
            if (state != kStateOpen || enable_blocked()) return seq_error();
            const Result r = enable_ds(origin, ui);
            if ((r.return_code == TWRC_SUCCESS || r.return_code == TWRC_CHECKSTATUS) &&
                state == kStateOpen)
                state = kStateEnabled;
            return r;
        }
        case MSG_ENABLEDSUIONLY: {
            // Here only TWRC_SUCCESS moves the state to enabled. TWRC_CHECKSTATUS leaves it open,
            // unlike MSG_ENABLEDS.
            if (state != kStateOpen) return seq_error();
            const Result r = enable_ds_ui_only(origin, ui);
            if (r.return_code == TWRC_SUCCESS) state = kStateEnabled;
            return r;
        }
        default:
            return bad_protocol();
    }
}

Result SourceBase::disable_ds(pTW_IDENTITY, TW_USERINTERFACE&) { return unsupported_operation(); }

Result SourceBase::enable_ds(pTW_IDENTITY, TW_USERINTERFACE&) { return unsupported_operation(); }

Result SourceBase::enable_ds_ui_only(pTW_IDENTITY, TW_USERINTERFACE&) {
    return unsupported_operation();
}

// Reading the group is allowed from open through XferReady, but setting it needs exactly
// XferReady.
Result SourceBase::dat_xfer_group(pTW_IDENTITY origin, TW_UINT16 msg, TW_UINT32& group) {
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

// By default the source answers DG_IMAGE, copied into the caller's value, and reports success.
Result SourceBase::xfer_group_get(pTW_IDENTITY, TW_UINT32& group) {
    const TW_UINT32 image = DG_IMAGE;
    std::memcpy(&group, &image, sizeof image);
    return Result::success();
}

Result SourceBase::xfer_group_set(pTW_IDENTITY, TW_UINT32&) { return unsupported_operation(); }

Result SourceBase::dg_image(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    // A null data pointer is allowed only for DAT_IMAGEFILEXFER, whose router takes no record.
    // Every other image dat with null data gets BADVALUE before the switch.
    if (data == nullptr && dat != DAT_IMAGEFILEXFER) return Result::failure(TWCC_BADVALUE);
    switch (dat) {
        case DAT_IMAGEINFO:
            return dat_image_info(origin, msg, as<TW_IMAGEINFO>(data));
        case DAT_IMAGELAYOUT:
            return dat_image_layout(origin, msg, as<TW_IMAGELAYOUT>(data));
        case DAT_IMAGEMEMXFER:
            return dat_image_mem_xfer(origin, msg, as<TW_IMAGEMEMXFER>(data));
        case DAT_IMAGENATIVEXFER:
            // The data is treated as a TW_HANDLE slot that the handler fills.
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
            // The memory-file transfer reuses the TW_IMAGEMEMXFER record type that the memory
            // transfer uses.
            return dat_image_mem_file_xfer(origin, msg, as<TW_IMAGEMEMXFER>(data));
        default:
            return bad_protocol();
    }
}

// Extended image info is served only while a transfer is in progress, checked after the message.
Result SourceBase::dat_ext_image_info(pTW_IDENTITY origin, TW_UINT16 msg, TW_EXTIMAGEINFO& info) {
    if (msg != MSG_GET) return bad_protocol();
    if (state != kStateTransferring) return seq_error();
    return ext_image_info_get(origin, info);
}

Result SourceBase::ext_image_info_get(pTW_IDENTITY, TW_EXTIMAGEINFO&) {
    return unsupported_operation();
}

// As in dat_rgb_response, the state is tested first, so an unknown message outside the open state
// reports seq_error.
Result SourceBase::dat_gray_response(pTW_IDENTITY origin, TW_UINT16 msg,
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

Result SourceBase::gray_response_set(pTW_IDENTITY, TW_GRAYRESPONSE&) {
    return unsupported_operation();
}

Result SourceBase::gray_response_reset(pTW_IDENTITY, TW_GRAYRESPONSE&) {
    return unsupported_operation();
}

Result SourceBase::dat_icc_profile(pTW_IDENTITY origin, TW_UINT16 msg, TW_MEMORY& profile) {
    if (msg != MSG_GET) return bad_protocol();
    if (!in_states(kStateXferReady, kStateTransferring)) return seq_error();
    return icc_profile_get(origin, profile);
}

Result SourceBase::icc_profile_get(pTW_IDENTITY, TW_MEMORY&) { return unsupported_operation(); }

// Accepted only as MSG_GET in XferReady. The handler's result is passed with TWRC_XFERDONE to
// moved_on, which forms the returned Result. This router does not assign the state itself.
Result SourceBase::dat_image_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg) {
    if (msg != MSG_GET) return bad_protocol();
    if (state != kStateXferReady) return seq_error();
    return moved_on(image_file_xfer_get(origin), TWRC_XFERDONE);
}

Result SourceBase::image_file_xfer_get(pTW_IDENTITY) { return unsupported_operation(); }

// Image info can be read from XferReady or during a transfer, and the state is checked after the
// message.
Result SourceBase::dat_image_info(pTW_IDENTITY origin, TW_UINT16 msg, TW_IMAGEINFO& info) {
    if (msg != MSG_GET) return bad_protocol();
    if (!in_states(kStateXferReady, kStateTransferring)) return seq_error();
    return image_info_get(origin, info);
}

Result SourceBase::image_info_get(pTW_IDENTITY, TW_IMAGEINFO&) { return unsupported_operation(); }

// The reads are allowed from open through XferReady, but set and reset need exactly open. Within
// each pair, the ternary picks the handler.
Result SourceBase::dat_image_layout(pTW_IDENTITY origin, TW_UINT16 msg, TW_IMAGELAYOUT& layout) {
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

Result SourceBase::image_layout_get(pTW_IDENTITY, TW_IMAGELAYOUT&) {
    return unsupported_operation();
}

Result SourceBase::image_layout_get_default(pTW_IDENTITY, TW_IMAGELAYOUT&) {
    return unsupported_operation();
}

Result SourceBase::image_layout_set(pTW_IDENTITY, TW_IMAGELAYOUT&) {
    return unsupported_operation();
}

Result SourceBase::image_layout_reset(pTW_IDENTITY, TW_IMAGELAYOUT&) {
    return unsupported_operation();
}

Result SourceBase::dat_image_mem_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg,
                                           TW_IMAGEMEMXFER& xfer) {
    if (msg != MSG_GET) return bad_protocol();
    if (state != kStateXferReady) return seq_error();
    // The result goes through moved_on with TWRC_XFERDONE, the same as the native and file
    // transfers.
    return moved_on(image_mem_file_xfer_get(origin, xfer), TWRC_XFERDONE);
}

Result SourceBase::image_mem_file_xfer_get(pTW_IDENTITY, TW_IMAGEMEMXFER&) {
    return unsupported_operation();
}

// TWRC_SUCCESS, which means a buffer with more to come, and TWRC_XFERDONE both move the state to
// transferring. The state stays there even after the last buffer, so leaving it is left to
// MSG_ENDXFER. Any other result leaves the state unchanged.
Result SourceBase::dat_image_mem_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_IMAGEMEMXFER& xfer) {
    if (msg != MSG_GET) return bad_protocol();
    if (!in_states(kStateXferReady, kStateTransferring)) return seq_error();
    const Result r = image_mem_xfer_get(origin, xfer);
    if (r.return_code == TWRC_SUCCESS || r.return_code == TWRC_XFERDONE) state = kStateTransferring;
    return r;
}

Result SourceBase::image_mem_xfer_get(pTW_IDENTITY, TW_IMAGEMEMXFER&) {
    return unsupported_operation();
}

Result SourceBase::dat_image_native_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_HANDLE& handle) {
    if (msg != MSG_GET) return bad_protocol();
    // Accepted only from XferReady, so a native transfer cannot be requested once a memory
    // transfer has moved the state on.
    if (state != kStateXferReady) return seq_error();
    return moved_on(image_native_xfer_get(origin, handle), TWRC_XFERDONE);
}

Result SourceBase::image_native_xfer_get(pTW_IDENTITY, TW_HANDLE&) {
    return unsupported_operation();
}

// This follows the same pattern as image layout and palette8: the reads are allowed from open
// through XferReady, and the writes need exactly open.
Result SourceBase::dat_jpeg_compression(pTW_IDENTITY origin, TW_UINT16 msg,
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

Result SourceBase::jpeg_compression_get(pTW_IDENTITY, TW_JPEGCOMPRESSION&) {
    return unsupported_operation();
}

Result SourceBase::jpeg_compression_get_default(pTW_IDENTITY, TW_JPEGCOMPRESSION&) {
    return unsupported_operation();
}

Result SourceBase::jpeg_compression_set(pTW_IDENTITY, TW_JPEGCOMPRESSION&) {
    return unsupported_operation();
}

Result SourceBase::jpeg_compression_reset(pTW_IDENTITY, TW_JPEGCOMPRESSION&) {
    return unsupported_operation();
}

// The reads are allowed from open through XferReady, and set and reset need exactly open. A
// ternary picks the handler within each pair.
Result SourceBase::dat_palette8(pTW_IDENTITY origin, TW_UINT16 msg, TW_PALETTE8& palette) {
    switch (msg) {
        case MSG_GET:
        case MSG_GETDEFAULT:
            if (!in_states(kStateOpen, kStateXferReady)) return seq_error();
            return msg == MSG_GET ? palette8_get(origin, palette)
                                  : palette8_get_default(origin, palette);
        case MSG_SET:
        case MSG_RESET:
            if (state != kStateOpen) return seq_error();
            return msg == MSG_SET ? palette8_set(origin, palette) : palette8_reset(origin, palette);
        default:
            return bad_protocol();
    }
}

Result SourceBase::palette8_get(pTW_IDENTITY, TW_PALETTE8&) { return unsupported_operation(); }

Result SourceBase::palette8_get_default(pTW_IDENTITY, TW_PALETTE8&) {
    return unsupported_operation();
}

Result SourceBase::palette8_set(pTW_IDENTITY, TW_PALETTE8&) { return unsupported_operation(); }

Result SourceBase::palette8_reset(pTW_IDENTITY, TW_PALETTE8&) { return unsupported_operation(); }

Result SourceBase::dat_rgb_response(pTW_IDENTITY origin, TW_UINT16 msg, TW_RGBRESPONSE& response) {
    // The state is tested first, so a wrong message outside the open state reports seq_error.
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

Result SourceBase::rgb_response_set(pTW_IDENTITY, TW_RGBRESPONSE&) {
    return unsupported_operation();
}

Result SourceBase::rgb_response_reset(pTW_IDENTITY, TW_RGBRESPONSE&) {
    return unsupported_operation();
}

Result SourceBase::dg_audio(pTW_IDENTITY origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    // A null data pointer is allowed only for DAT_AUDIOFILEXFER, whose router takes no record.
    // Other audio dats with null data get BADVALUE.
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

// This mirrors dat_image_file_xfer: MSG_GET only, XferReady only, and the result is passed to
// moved_on with TWRC_XFERDONE.
Result SourceBase::dat_audio_file_xfer(pTW_IDENTITY origin, TW_UINT16 msg) {
    if (msg != MSG_GET) return bad_protocol();
    if (state != kStateXferReady) return seq_error();
    return moved_on(audio_file_xfer_get(origin), TWRC_XFERDONE);
}

Result SourceBase::audio_file_xfer_get(pTW_IDENTITY) { return unsupported_operation(); }

// Audio info can be read from XferReady or during a transfer.
Result SourceBase::dat_audio_info(pTW_IDENTITY origin, TW_UINT16 msg, TW_AUDIOINFO& info) {
    if (msg != MSG_GET) return bad_protocol();
    if (!in_states(kStateXferReady, kStateTransferring)) return seq_error();
    return audio_info_get(origin, info);
}

Result SourceBase::audio_info_get(pTW_IDENTITY, TW_AUDIOINFO&) { return unsupported_operation(); }

// Unlike the image native transfer and both file transfers, this router passes TWRC_SUCCESS to
// moved_on rather than TWRC_XFERDONE.
Result SourceBase::dat_audio_native_xfer(pTW_IDENTITY origin, TW_UINT16 msg, TW_HANDLE& handle) {
    if (msg != MSG_GET) return bad_protocol();
    if (state != kStateXferReady) return seq_error();
    return moved_on(audio_native_xfer_get(origin, handle), TWRC_SUCCESS);
}

Result SourceBase::audio_native_xfer_get(pTW_IDENTITY, TW_HANDLE&) {
    return unsupported_operation();
}

}  // namespace Twain
