// The source base's routing: every DAT x MSG row with the states it is
// admitted in, the operation it reaches, and the state afterwards; then the
// order of refusals (data group, null data, DAT, message, state).
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "entry/source_base.h"

namespace {

using Twain::Result;

// A source whose every operation records its name and answers as scripted.
class probe_source : public Twain::SourceBase {
public:
    // Shared by every probe_source because it is static, so a test that sets it must clear it
    // again before the next test runs. The router asks enable_blocked() before MSG_ENABLEDS
    // reaches enable_ds.
    static inline bool blocked = false;
    bool enable_blocked() const override { return blocked; }

    // What every probe operation returns when neither throw flag is set. run() scripts a failure
    // in router-only rows, so a success there shows the router answered without calling the probe.
    Result script = Result::success();
    TW_UINT16 count_written = 0;  // Count that MSG_ENDXFER's operation writes
    // When set, every operation throws Twain::ContainerException. The capability test expects
    // dispatch_triplet to turn that into TWCC_BADVALUE.
    bool throw_capability = false;
    // When set, every operation throws std::runtime_error, which the capability test expects to
    // come out of dispatch_triplet unchanged.
    bool throw_other = false;
    std::vector<std::string> calls;
    // The state at the moment the operation ran. Comparing it with the state afterwards shows
    // whether the router moved the state before the call or after it.
    TW_UINT16 state_during = 0;

    // The name and the state are recorded before any throw, so a throwing operation still shows up
    // as reached.
    Result called(const char* name) {
        calls.push_back(name);
        state_during = state;
        if (throw_capability) throw Twain::ContainerException();
        if (throw_other) throw std::runtime_error("probe");
        return script;
    }

// Each generated override forwards to called() with its own name stringified. That makes the
// recorded name match the op text in kRows exactly.
#define PROBE_OP(name, type) \
    Result name(pTW_IDENTITY, type&) override { return called(#name); }
// The same as PROBE_OP, for operations that take no data record.
#define PROBE_OP0(name) \
    Result name(pTW_IDENTITY) override { return called(#name); }
    PROBE_OP(capability_get, TW_CAPABILITY)
    PROBE_OP(capability_get_current, TW_CAPABILITY)
    PROBE_OP(capability_get_default, TW_CAPABILITY)
    PROBE_OP(capability_get_help, TW_CAPABILITY)
    PROBE_OP(capability_get_label, TW_CAPABILITY)
    PROBE_OP(capability_get_label_enum, TW_CAPABILITY)
    PROBE_OP(capability_query_support, TW_CAPABILITY)
    PROBE_OP(capability_reset, TW_CAPABILITY)
    PROBE_OP0(capability_reset_all)
    PROBE_OP(capability_set, TW_CAPABILITY)
    PROBE_OP(capability_set_constraint, TW_CAPABILITY)
    PROBE_OP(custom_ds_data_get, TW_CUSTOMDSDATA)
    PROBE_OP(custom_ds_data_set, TW_CUSTOMDSDATA)
    PROBE_OP(device_event_get, TW_DEVICEEVENT)
    PROBE_OP(process_event, TW_EVENT)
    PROBE_OP0(open_ds)
    PROBE_OP0(close_ds)
    PROBE_OP(file_system_automatic_capture_directory, TW_FILESYSTEM)
    PROBE_OP(file_system_change_directory, TW_FILESYSTEM)
    PROBE_OP(file_system_copy, TW_FILESYSTEM)
    PROBE_OP(file_system_create_directory, TW_FILESYSTEM)
    PROBE_OP(file_system_delete, TW_FILESYSTEM)
    PROBE_OP(file_system_format_media, TW_FILESYSTEM)
    PROBE_OP(file_system_get_close, TW_FILESYSTEM)
    PROBE_OP(file_system_get_first_file, TW_FILESYSTEM)
    PROBE_OP(file_system_get_info, TW_FILESYSTEM)
    PROBE_OP(file_system_get_next_file, TW_FILESYSTEM)
    PROBE_OP(file_system_rename, TW_FILESYSTEM)
    PROBE_OP(pass_thru, TW_PASSTHRU)
    PROBE_OP(pending_xfers_get, TW_PENDINGXFERS)
    Result pending_xfers_end(pTW_IDENTITY, TW_PENDINGXFERS& p) override {
        // Count is written before called() returns. A MSG_ENDXFER row whose target is kByCount
        // then sees this Count when the router picks 5 or 6.
        p.Count = count_written;
        return called("pending_xfers_end");
    }
    PROBE_OP(pending_xfers_reset, TW_PENDINGXFERS)
    PROBE_OP(pending_xfers_stop_feeder, TW_PENDINGXFERS)
    PROBE_OP(setup_file_xfer_get, TW_SETUPFILEXFER)
    PROBE_OP(setup_file_xfer_get_default, TW_SETUPFILEXFER)
    PROBE_OP(setup_file_xfer_set, TW_SETUPFILEXFER)
    PROBE_OP(setup_file_xfer_reset, TW_SETUPFILEXFER)
    PROBE_OP(setup_mem_xfer_get, TW_SETUPMEMXFER)
    PROBE_OP(status_utf8_get, TW_STATUSUTF8)
    PROBE_OP(disable_ds, TW_USERINTERFACE)
    PROBE_OP(enable_ds, TW_USERINTERFACE)
    PROBE_OP(enable_ds_ui_only, TW_USERINTERFACE)
    PROBE_OP(xfer_group_set, TW_UINT32)
    PROBE_OP(ext_image_info_get, TW_EXTIMAGEINFO)
    PROBE_OP(gray_response_set, TW_GRAYRESPONSE)
    PROBE_OP(gray_response_reset, TW_GRAYRESPONSE)
    PROBE_OP(icc_profile_get, TW_MEMORY)
    PROBE_OP0(image_file_xfer_get)
    PROBE_OP(image_info_get, TW_IMAGEINFO)
    PROBE_OP(image_layout_get, TW_IMAGELAYOUT)
    PROBE_OP(image_layout_get_default, TW_IMAGELAYOUT)
    PROBE_OP(image_layout_set, TW_IMAGELAYOUT)
    PROBE_OP(image_layout_reset, TW_IMAGELAYOUT)
    PROBE_OP(image_mem_file_xfer_get, TW_IMAGEMEMXFER)
    PROBE_OP(image_mem_xfer_get, TW_IMAGEMEMXFER)
    PROBE_OP(image_native_xfer_get, TW_HANDLE)
    PROBE_OP(jpeg_compression_get, TW_JPEGCOMPRESSION)
    PROBE_OP(jpeg_compression_get_default, TW_JPEGCOMPRESSION)
    PROBE_OP(jpeg_compression_set, TW_JPEGCOMPRESSION)
    PROBE_OP(jpeg_compression_reset, TW_JPEGCOMPRESSION)
    PROBE_OP(palette8_get, TW_PALETTE8)
    PROBE_OP(palette8_get_default, TW_PALETTE8)
    PROBE_OP(palette8_set, TW_PALETTE8)
    PROBE_OP(palette8_reset, TW_PALETTE8)
    PROBE_OP(rgb_response_set, TW_RGBRESPONSE)
    PROBE_OP(rgb_response_reset, TW_RGBRESPONSE)
    PROBE_OP0(audio_file_xfer_get)
    PROBE_OP(audio_info_get, TW_AUDIOINFO)
    PROBE_OP(audio_native_xfer_get, TW_HANDLE)
#undef PROBE_OP
#undef PROBE_OP0
};

// One bit per TWAIN state. For example, S(4) is 1u << 4, which is 16.
constexpr unsigned S(int s) { return 1u << s; }
// States 3 to 7 together: 8 + 16 + 32 + 64 + 128 = 248. States 1 and 2 are never admitted by any
// row.
constexpr unsigned kAny = S(3) | S(4) | S(5) | S(6) | S(7);
constexpr TW_UINT16 kNone = 0xFFFF;     // no return code moves the state
constexpr TW_UINT16 kByCount = 0xFFFE;  // 6 when Count is not 0, else 5

// One DG/DAT/MSG triplet with what the router must do with it. moves_on and also_on are return
// codes. kNone in both means the state never moves, and then `to` is unused and left at 0.
struct row {
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    unsigned states;     // admitted states
    const char* op;      // operation reached; null when the router answers itself
    TW_UINT16 moves_on;  // return code after which the state moves ...
    TW_UINT16 also_on;   // ... or this one
    TW_UINT16 to;        // ... to this state
    // Set for rows whose DAT has the state checked before the message. The stranger-message test
    // expects TWCC_SEQERROR for these outside state 4, rather than TWCC_BADPROTOCOL.
    bool state_first = false;
};

// Rows whose op is nullptr are answered by the router itself. A row that moves on TWRC_SUCCESS but
// not on TWRC_CANCEL lets the routing test check both outcomes.
const row kRows[] = {
    {DG_CONTROL, DAT_CAPABILITY, MSG_GET, kAny, "capability_get", kNone, kNone, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, kAny, "capability_get_current", kNone, kNone, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, kAny, "capability_get_default", kNone, kNone, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, kAny, "capability_query_support", kNone, kNone,
     0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_SET, S(4), "capability_set", kNone, kNone, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_SETCONSTRAINT, S(4), "capability_set_constraint", kNone, kNone,
     0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, S(4), "capability_reset", kNone, kNone, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, S(4), "capability_reset_all", kNone, kNone, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETHELP, S(4), "capability_get_help", kNone, kNone, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETLABEL, S(4), "capability_get_label", kNone, kNone, 0},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETLABELENUM, S(4), "capability_get_label_enum", kNone, kNone,
     0},
    {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, S(5) | S(6) | S(7), "process_event", kNone, kNone, 0},
    {DG_CONTROL, DAT_IDENTITY, MSG_GET, kAny, nullptr, kNone, kNone, 0},
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, S(3), "open_ds", TWRC_SUCCESS, kNone, 4},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, S(4) | S(5), "close_ds", TWRC_SUCCESS, kNone, 3},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, S(4) | S(5) | S(6) | S(7), "pending_xfers_get", kNone,
     kNone, 0},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, S(6) | S(7), "pending_xfers_end", TWRC_SUCCESS,
     kNone, kByCount},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, S(6), "pending_xfers_reset", TWRC_SUCCESS, kNone, 5},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_STOPFEEDER, S(6), "pending_xfers_stop_feeder", kNone, kNone,
     0},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, S(4) | S(5) | S(6), "setup_mem_xfer_get", kNone, kNone,
     0},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, S(4) | S(5) | S(6), "setup_file_xfer_get", kNone,
     kNone, 0},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, S(4) | S(5) | S(6),
     "setup_file_xfer_get_default", kNone, kNone, 0},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, S(4) | S(5) | S(6), "setup_file_xfer_set", kNone,
     kNone, 0},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, S(4), "setup_file_xfer_reset", kNone, kNone, 0},
    {DG_CONTROL, DAT_STATUS, MSG_GET, kAny, nullptr, kNone, kNone, 0},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, kAny, "disable_ds", TWRC_SUCCESS, kNone, 4},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, S(4), "enable_ds", TWRC_SUCCESS, TWRC_CHECKSTATUS,
     5},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, S(4), "enable_ds_ui_only", TWRC_SUCCESS,
     kNone, 5},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GET, S(4) | S(5) | S(6), nullptr, kNone, kNone, 0},
    {DG_CONTROL, DAT_XFERGROUP, MSG_SET, S(6), "xfer_group_set", kNone, kNone, 0},
    {DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, S(4), "custom_ds_data_get", kNone, kNone, 0, true},
    {DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, S(4), "custom_ds_data_set", kNone, kNone, 0, true},
    {DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, kAny, "device_event_get", kNone, kNone, 0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_CHANGEDIRECTORY, S(4), "file_system_change_directory", kNone,
     kNone, 0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_CREATEDIRECTORY, S(4), "file_system_create_directory", kNone,
     kNone, 0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_DELETE, S(4), "file_system_delete", kNone, kNone, 0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_FORMATMEDIA, S(4), "file_system_format_media", kNone, kNone,
     0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_RENAME, S(4), "file_system_rename", kNone, kNone, 0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_COPY, S(4), "file_system_copy", kNone, kNone, 0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_AUTOMATICCAPTUREDIRECTORY, S(4),
     "file_system_automatic_capture_directory", kNone, kNone, 0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_GETCLOSE, S(4) | S(5) | S(6), "file_system_get_close", kNone,
     kNone, 0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_GETFIRSTFILE, S(4) | S(5) | S(6), "file_system_get_first_file",
     kNone, kNone, 0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_GETNEXTFILE, S(4) | S(5) | S(6), "file_system_get_next_file",
     kNone, kNone, 0},
    {DG_CONTROL, DAT_FILESYSTEM, MSG_GETINFO, kAny, "file_system_get_info", kNone, kNone, 0},
    {DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU, kAny, "pass_thru", kNone, kNone, 0},
    {DG_CONTROL, DAT_STATUSUTF8, MSG_GET, kAny, "status_utf8_get", kNone, kNone, 0},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, S(6) | S(7), "image_info_get", kNone, kNone, 0},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, S(4) | S(5) | S(6), "image_layout_get", kNone, kNone, 0},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, S(4) | S(5) | S(6), "image_layout_get_default",
     kNone, kNone, 0},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, S(4), "image_layout_set", kNone, kNone, 0},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, S(4), "image_layout_reset", kNone, kNone, 0},
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, S(6) | S(7), "image_mem_xfer_get", TWRC_SUCCESS,
     TWRC_XFERDONE, 7},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, S(6), "image_native_xfer_get", TWRC_XFERDONE, kNone,
     7},
    {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, S(6), "image_file_xfer_get", TWRC_XFERDONE, kNone, 7},
    {DG_IMAGE, DAT_IMAGEMEMFILEXFER, MSG_GET, S(6), "image_mem_file_xfer_get", TWRC_XFERDONE, kNone,
     7},
    {DG_IMAGE, DAT_GRAYRESPONSE, MSG_SET, S(4), "gray_response_set", kNone, kNone, 0, true},
    {DG_IMAGE, DAT_GRAYRESPONSE, MSG_RESET, S(4), "gray_response_reset", kNone, kNone, 0, true},
    {DG_IMAGE, DAT_RGBRESPONSE, MSG_SET, S(4), "rgb_response_set", kNone, kNone, 0, true},
    {DG_IMAGE, DAT_RGBRESPONSE, MSG_RESET, S(4), "rgb_response_reset", kNone, kNone, 0, true},
    {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_GET, S(4) | S(5) | S(6), "jpeg_compression_get", kNone,
     kNone, 0},
    {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_GETDEFAULT, S(4) | S(5) | S(6),
     "jpeg_compression_get_default", kNone, kNone, 0},
    {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_SET, S(4), "jpeg_compression_set", kNone, kNone, 0},
    {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_RESET, S(4), "jpeg_compression_reset", kNone, kNone, 0},
    {DG_IMAGE, DAT_PALETTE8, MSG_GET, S(4) | S(5) | S(6), "palette8_get", kNone, kNone, 0},
    {DG_IMAGE, DAT_PALETTE8, MSG_GETDEFAULT, S(4) | S(5) | S(6), "palette8_get_default", kNone,
     kNone, 0},
    {DG_IMAGE, DAT_PALETTE8, MSG_SET, S(4), "palette8_set", kNone, kNone, 0},
    {DG_IMAGE, DAT_PALETTE8, MSG_RESET, S(4), "palette8_reset", kNone, kNone, 0},
    {DG_IMAGE, DAT_EXTIMAGEINFO, MSG_GET, S(7), "ext_image_info_get", kNone, kNone, 0},
    {DG_IMAGE, DAT_ICCPROFILE, MSG_GET, S(6) | S(7), "icc_profile_get", kNone, kNone, 0},
    {DG_AUDIO, DAT_AUDIOFILEXFER, MSG_GET, S(6), "audio_file_xfer_get", TWRC_XFERDONE, kNone, 7},
    {DG_AUDIO, DAT_AUDIOINFO, MSG_GET, S(6) | S(7), "audio_info_get", kNone, kNone, 0},
    {DG_AUDIO, DAT_AUDIONATIVEXFER, MSG_GET, S(6), "audio_native_xfer_get", TWRC_SUCCESS, kNone, 7},
};

// A zeroed record big enough for any DAT; a capability record carries a container.
struct record {
    // 2048 zeroed bytes with 16-byte alignment, so the record can be passed as any TWAIN structure
    // the rows use.
    alignas(16) unsigned char bytes[2048] = {};
    // For DAT_CAPABILITY, the pointer to the second half of the same buffer is copied into the
    // hContainer field. The capability then has a zeroed, non-null container. memcpy is used
    // because bytes holds no TW_CAPABILITY object.
    explicit record(TW_UINT16 dat) {
        if (dat == DAT_CAPABILITY) {
            void* container = bytes + 1024;
            std::memcpy(bytes + offsetof(TW_CAPABILITY, hContainer), &container, sizeof container);
        }
    }
};

// The application identity passed with every triplet. The open test expects the source to have
// kept Id 7 and this product name.
TW_IDENTITY g_app = [] {
    TW_IDENTITY id{};
    id.Id = 7;
    std::strcpy(id.ProductName, "probe application");
    return id;
}();

// Everything a single dispatch leaves behind: the answer, the final state, the operations reached,
// and the state seen inside the operation.
struct outcome {
    Result result;
    TW_UINT16 state_after;
    std::vector<std::string> calls;
    TW_UINT16 state_during;
};

// A fresh probe is built for each run, so calls, script and state never carry over between rows or
// states. count only matters to the pending_xfers_end override.
outcome run(const row& r, TW_UINT16 state, Result script, TW_UINT16 count = 0) {
    probe_source source;
    // The state is set directly rather than reached through earlier triplets, so any row can be
    // tried in any state from 3 to 7.
    source.state = static_cast<Twain::State>(state);
    source.script = script;
    source.count_written = count;
    record data(r.dat);
    // The data pointer is always non-null here, so the null-data refusal never hides the DAT,
    // message or state checks.
    const Result result = source.dispatch_triplet(&g_app, r.dg, r.dat, r.msg, data.bytes);
    return {result, source.state, source.calls, source.state_during};
}

// The text given to SCOPED_TRACE, so a failing expectation names the triplet, the state and the
// operation, or "router" when the router answers itself.
std::string name_of(const row& r, int state) {
    return "DG " + std::to_string(r.dg) + " DAT 0x" + std::to_string(r.dat) + " MSG 0x" +
           std::to_string(r.msg) + " in state " + std::to_string(state) + " (" +
           (r.op ? r.op : "router") + ")";
}

// The state the router sets before the call (MSG_DISABLEDS: 5; MSG_CLOSEDS from 5: 4).
TW_UINT16 entry_state(const row& r, TW_UINT16 state) {
    // The router moves to 5 before calling disable_ds, from any state. A failed MSG_DISABLEDS from
    // 7 therefore leaves 5, and success moves on to 4.
    if (r.dat == DAT_USERINTERFACE && r.msg == MSG_DISABLEDS) return 5;
    // MSG_CLOSEDS from 5 is entered as 4. From 4 nothing changes before the call.
    if (r.dat == DAT_IDENTITY && r.msg == MSG_CLOSEDS && state == 5) return 4;
    return state;
}

// For each row, each state from 3 to 7 is tried, so every row is run in five states.
TEST(SourceRouting, EveryRowAdmitsItsStatesReachesItsOperationAndMovesTheState) {
    for (const row& r : kRows) {
        for (TW_UINT16 state = 3; state <= 7; ++state) {
            SCOPED_TRACE(name_of(r, state));
            // For example, MSG_ENDXFER admits S(6) | S(7) = 192. State 5 gives 192 & 32 = 0, which
            // means refused.
            const bool admitted = (r.states & S(state)) != 0;
            if (!admitted) {
                // A refused triplet must answer TWCC_SEQERROR, reach no operation and leave the
                // state alone. script is irrelevant because nothing is called.
                const outcome o = run(r, state, Result::success());
                EXPECT_EQ(o.result, Result::failure(TWCC_SEQERROR));
                EXPECT_TRUE(o.calls.empty());
                EXPECT_EQ(o.state_after, state);
                continue;
            }
            if (r.op == nullptr) {  // answered by the router itself
                // The scripted TWCC_BUMMER would show up if the probe were called. A success
                // therefore proves the router answered on its own.
                const outcome o = run(r, state, Result::failure(TWCC_BUMMER));
                EXPECT_EQ(o.result, Result::success());
                EXPECT_TRUE(o.calls.empty());
                EXPECT_EQ(o.state_after, state);
                continue;
            }
            // The state the operation should see. A failed call must also leave it there.
            const TW_UINT16 before = entry_state(r, state);

            // A failure comes back unchanged and leaves the state as the router set it.
            const outcome failed = run(r, state, Result::failure(TWCC_OPERATIONERROR));
            EXPECT_EQ(failed.result, Result::failure(TWCC_OPERATIONERROR));
            // ASSERT ends the whole test at the first row that reaches the wrong operation, since
            // the state checks that follow would mean nothing.
            ASSERT_EQ(failed.calls, std::vector<std::string>{r.op});
            // This shows the router moves the state before the call, not only after it, for
            // MSG_DISABLEDS and for MSG_CLOSEDS from 5.
            EXPECT_EQ(failed.state_during, before);
            EXPECT_EQ(failed.state_after, before);

            // Every return code that moves the state, and one that does not.
            for (TW_UINT16 rc : {r.moves_on, r.also_on, TWRC_CANCEL}) {
                // Rows with no moving code test only TWRC_CANCEL. Rows with one moving code skip
                // the kNone in also_on.
                if (rc == kNone) continue;
                // For example, MSG_ENABLEDS moves on both TWRC_SUCCESS and TWRC_CHECKSTATUS. For
                // MSG_IMAGEMEMXFER both TWRC_SUCCESS and TWRC_XFERDONE move to 7.
                const bool moves = rc == r.moves_on || rc == r.also_on;
                for (TW_UINT16 count : {TW_UINT16{0}, TW_UINT16{2}, TW_UINT16{0xFFFF}}) {
                    // Only kByCount rows try the non-zero Counts. Every other row runs once, with
                    // Count 0.
                    if (r.to != kByCount && count != 0) continue;
                    SCOPED_TRACE("return code " + std::to_string(rc) + ", Count " +
                                 std::to_string(count));
                    const outcome o = run(r, state, Result::with(rc), count);
                    EXPECT_EQ(o.result, Result::with(rc));
                    TW_UINT16 expected = before;
                    // MSG_ENDXFER from 7 with success and Count 2 or 0xFFFF gives 6, and with
                    // Count 0 gives 5. With TWRC_CANCEL it stays at 7 whatever the Count.
                    if (moves) expected = r.to == kByCount ? (count != 0 ? 6 : 5) : r.to;
                    EXPECT_EQ(o.state_after, expected);
                }
            }
        }
    }
}

TEST(SourceRouting, MessagesOutsideTheTableAreBadProtocolExceptWhereTheStateComesFirst) {
    // Messages that no row may list for the DAT being tried. Any that a row does list are skipped
    // by the check below.
    const TW_UINT16 strangers[] = {MSG_NULL, MSG_GETFIRST, MSG_GETNEXT, MSG_USERSELECT, 0x7FFF};
    for (const row& r : kRows) {
        for (TW_UINT16 msg : strangers) {
            bool listed = false;
            // A triplet is skipped only when some row has the same group, DAT and message, so each
            // stranger is tried against each DAT it is not listed for.
            for (const row& other : kRows)
                listed |= other.dg == r.dg && other.dat == r.dat && other.msg == msg;
            if (listed) continue;
            row stranger = r;
            stranger.msg = msg;
            for (TW_UINT16 state = 3; state <= 7; ++state) {
                SCOPED_TRACE(name_of(stranger, state));
                const outcome o = run(stranger, state, Result::success());
                // Every state_first row admits only state 4. In state 4 the message check comes
                // next and gives TWCC_BADPROTOCOL; in any other state TWCC_SEQERROR comes first.
                const bool state_refusal = r.state_first && state != 4;
                EXPECT_EQ(o.result,
                          Result::failure(state_refusal ? TWCC_SEQERROR : TWCC_BADPROTOCOL));
                EXPECT_TRUE(o.calls.empty());
                EXPECT_EQ(o.state_after, state);
            }
        }
    }
}

TEST(SourceRouting, NullDataIsBadValueBeforeTheDatIsLookedAt) {
    // Triplets sent with a null data pointer. reached names the operation that still runs, or is
    // nullptr when the router refuses first.
    struct {
        TW_UINT32 dg;
        TW_UINT16 dat;
        TW_UINT16 msg;
        TW_UINT16 state;
        Result expected;
        const char* reached;
    } cases[] = {
        {DG_CONTROL, DAT_PARENT, MSG_GET, 4, Result::failure(TWCC_BADVALUE), nullptr},
        {DG_CONTROL, DAT_STATUS, MSG_GET, 4, Result::failure(TWCC_BADVALUE), nullptr},
        {DG_CONTROL, 0x7777, MSG_GET, 4, Result::failure(TWCC_BADVALUE), nullptr},
        {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, 3, Result::failure(TWCC_BADVALUE), nullptr},
        {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, 6, Result::failure(TWCC_BADVALUE), nullptr},
        {DG_IMAGE, DAT_CIECOLOR, MSG_GET, 6, Result::failure(TWCC_BADVALUE), nullptr},
        {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, 6, Result::with(TWRC_XFERDONE),
         "image_file_xfer_get"},
        {DG_AUDIO, DAT_AUDIOINFO, MSG_GET, 6, Result::failure(TWCC_BADVALUE), nullptr},
        {DG_AUDIO, DAT_AUDIOFILEXFER, MSG_GET, 6, Result::with(TWRC_XFERDONE),
         "audio_file_xfer_get"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dg) + "/" + std::to_string(c.dat));
        probe_source source;
        source.state = static_cast<Twain::State>(c.state);
        // TWRC_XFERDONE comes back only from the two file-transfer operations, which take no data
        // record and so run even with null data.
        source.script = Result::with(TWRC_XFERDONE);
        // Null data gives TWCC_BADVALUE even for DAT_PARENT, DAT_CIECOLOR and 0x7777, which the
        // unknown-DAT test shows are otherwise TWCC_BADPROTOCOL. The null check comes first.
        EXPECT_EQ(source.dispatch_triplet(&g_app, c.dg, c.dat, c.msg, nullptr), c.expected);
        if (c.reached) {
            EXPECT_EQ(source.calls, std::vector<std::string>{c.reached});
        } else {
            EXPECT_TRUE(source.calls.empty());
            // The state is checked only for refusals, because a reached transfer returning
            // TWRC_XFERDONE moves the state.
            EXPECT_EQ(source.state, c.state);
        }
    }
}

// Each case passes a real record, so the null-data refusal cannot come first. Only an exact group
// and a DAT the group routes are accepted.
TEST(SourceRouting, UnknownDataGroupsAndDatsAreBadProtocol) {
    struct {
        TW_UINT32 dg;
        TW_UINT16 dat;
    } cases[] = {
        {0, DAT_STATUS},
        {3, DAT_STATUS},
        {DG_CONTROL | DG_IMAGE, DAT_STATUS},
        {0x80000001, DAT_STATUS},
        {DG_CONTROL, DAT_PARENT},
        {DG_CONTROL, DAT_TWUNKIDENTITY},
        {DG_CONTROL, DAT_CALLBACK},
        {DG_CONTROL, DAT_ENTRYPOINT},
        {DG_CONTROL, DAT_IMAGEINFO},
        {DG_IMAGE, DAT_CIECOLOR},
        {DG_IMAGE, DAT_FILTER},
        {DG_IMAGE, DAT_STATUS},
        {DG_AUDIO, DAT_IMAGEINFO},
        {DG_AUDIO, 0x0204},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dg) + "/" + std::to_string(c.dat));
        probe_source source;
        source.state = Twain::kStateOpen;
        // The record is shaped for the case's own DAT. For DAT_CAPABILITY it would carry a
        // container, though no capability case appears here.
        record data(c.dat);
        EXPECT_EQ(source.dispatch_triplet(&g_app, c.dg, c.dat, MSG_GET, data.bytes),
                  Result::failure(TWCC_BADPROTOCOL));
        EXPECT_TRUE(source.calls.empty());
    }
}

// MSG_SET and MSG_SETCONSTRAINT with a null container are refused for the state first, and only in
// state 4 for the container.
TEST(SourceRouting, SetNeedsStateFourBeforeItLooksAtTheContainer) {
    for (TW_UINT16 msg : {MSG_SET, MSG_SETCONSTRAINT}) {
        probe_source source;
        // Aggregate order: capability, container type, container handle. The null handle is what
        // the router refuses as TWCC_BADVALUE.
        TW_CAPABILITY cap{ICAP_XRESOLUTION, TWON_ONEVALUE, nullptr};
        source.state = Twain::kStateEnabled;
        EXPECT_EQ(source.dispatch_triplet(&g_app, DG_CONTROL, DAT_CAPABILITY, msg, &cap),
                  Result::failure(TWCC_SEQERROR));
        source.state = Twain::kStateOpen;
        EXPECT_EQ(source.dispatch_triplet(&g_app, DG_CONTROL, DAT_CAPABILITY, msg, &cap),
                  Result::failure(TWCC_BADVALUE));
        // Neither set operation runs in either state, so both refusals come from the router.
        EXPECT_TRUE(source.calls.empty());
    }
}

TEST(SourceRouting, CapabilityExceptionsAreBadValueOthersPassOn) {
    probe_source source;
    source.state = Twain::kStateOpen;
    source.throw_capability = true;
    record data(DAT_CAPABILITY);
    // A ContainerException from a capability operation becomes TWCC_BADVALUE.
    EXPECT_EQ(source.dispatch_triplet(&g_app, DG_CONTROL, DAT_CAPABILITY, MSG_GET, data.bytes),
              Result::failure(TWCC_BADVALUE));
    // The same conversion applies to enable_ds, outside DAT_CAPABILITY. The zeroed
    // capability-shaped record serves as the user-interface record.
    EXPECT_EQ(
        source.dispatch_triplet(&g_app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, data.bytes),
        Result::failure(TWCC_BADVALUE));
    // The throw stops the move to state 5, so the source stays where it started.
    EXPECT_EQ(source.state, 4);
    source.throw_capability = false;
    source.throw_other = true;
    // Exceptions of any other type are not caught by the router.
    EXPECT_THROW(source.dispatch_triplet(&g_app, DG_CONTROL, DAT_CAPABILITY, MSG_GET, data.bytes),
                 std::runtime_error);
}

TEST(SourceRouting, EnableIsRefusedWhileAnotherSourceIsEnabledButUiOnlyIsNot) {
    probe_source source;
    source.state = Twain::kStateOpen;
    record data(DAT_USERINTERFACE);
    // While another source is enabled, MSG_ENABLEDS is refused before enable_ds runs.
    probe_source::blocked = true;
    EXPECT_EQ(
        source.dispatch_triplet(&g_app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, data.bytes),
        Result::failure(TWCC_SEQERROR));
    EXPECT_TRUE(source.calls.empty());
    // MSG_ENABLEDSUIONLY does not consult enable_blocked, reaches its operation and moves to 5 on
    // success.
    EXPECT_EQ(source.dispatch_triplet(&g_app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY,
                                      data.bytes),
              Result::success());
    EXPECT_EQ(source.state, 5);
    // Cleared by hand because blocked is static. EXPECT failures do not return early, so this line
    // always runs.
    probe_source::blocked = false;
}

TEST(SourceRouting, OpenTakesBothIdentitiesBeforeTheOperationRuns) {
    // Reads ds_identity and app_identity inside open_ds, which proves the router stores both
    // identities before the operation is called.
    struct opener : probe_source {
        TW_IDENTITY seen_ds{}, seen_app{};
        Result open_ds(pTW_IDENTITY) override {
            seen_ds = ds_identity;
            seen_app = app_identity;
            return Result::success();
        }
    } source;
    TW_IDENTITY passed{};
    passed.Id = 42;
    std::strcpy(passed.ProductName, "the source");
    EXPECT_EQ(source.dispatch_triplet(&g_app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &passed),
              Result::success());
    // TW_UINT32{} copies the field into a plain temporary, which EXPECT_EQ then compares.
    EXPECT_EQ(TW_UINT32{source.seen_ds.Id}, 42u);
    EXPECT_STREQ(source.seen_ds.ProductName, "the source");
    EXPECT_EQ(TW_UINT32{source.seen_app.Id}, 7u);
    EXPECT_STREQ(source.seen_app.ProductName, "probe application");

    TW_IDENTITY got{};
    // MSG_GET on DAT_IDENTITY answers from the kept source identity. The memcmp expects every byte
    // of the identity passed to MSG_OPENDS.
    EXPECT_EQ(source.dispatch_triplet(&g_app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &got),
              Result::success());
    EXPECT_EQ(std::memcmp(&got, &passed, sizeof got), 0);
}

TEST(SourceRouting, BaseAnswersStatusAndTransferGroupAndDefaultsAreBadProtocol) {
    // A source that overrides only enable_blocked. Everything else comes from SourceBase's own
    // answers.
    struct bare : Twain::SourceBase {
        bool enable_blocked() const override { return false; }
    } source;
    source.state = Twain::kStateOpen;
    // Fields in order: ConditionCode, then Data.
    source.last_status = {TWCC_CAPUNSUPPORTED, 0};
    // Filled with 0xFFFF, so both fields must be written for the checks to pass.
    TW_STATUS status{0xFFFF, 0xFFFF};
    EXPECT_EQ(source.dispatch_triplet(&g_app, DG_CONTROL, DAT_STATUS, MSG_GET, &status),
              Result::success());
    EXPECT_EQ(status.ConditionCode, TWCC_CAPUNSUPPORTED);
    EXPECT_EQ(status.Data, 0);

    TW_UINT32 group = 0xFFFFFFFF;
    EXPECT_EQ(source.dispatch_triplet(&g_app, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group),
              Result::success());
    // With no override, the base reports DG_IMAGE as the transfer group.
    EXPECT_EQ(group, DG_IMAGE);

    // Unsupported operations write nothing.
    TW_IMAGELAYOUT layout;
    // Filled with 0xAB, so a write by the default operation would change byte 5.
    std::memset(&layout, 0xAB, sizeof layout);
    EXPECT_EQ(source.dispatch_triplet(&g_app, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout),
              Result::failure(TWCC_BADPROTOCOL));
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&layout)[5], 0xAB);
    TW_IDENTITY id{};
    // In state 3, MSG_OPENDS is admitted, so the TWCC_BADPROTOCOL below comes from the default
    // open_ds, not from a state refusal.
    source.state = Twain::kStateCreated;
    EXPECT_EQ(source.dispatch_triplet(&g_app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id),
              Result::failure(TWCC_BADPROTOCOL));
    // The failed open leaves the state at 3. A move to 4 happens only on TWRC_SUCCESS.
    EXPECT_EQ(source.state, 3);
}

}  // namespace
