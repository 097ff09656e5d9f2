// The entry of the data source, driven through route_to_source in this
// process: answers without a source, the source list, the source manager's
// entry points, notifications, and exceptions at the boundary.
#include "entry/entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <stdexcept>

#include "entry/source_identity.h"
#include "scanner/skanvel_binding.h"
#include "twain/memory.h"
#include "twain_harness/harness.h"

namespace {

using ::testing::ElementsAre;
using Twain::Result;
using twain_test::twain_harness;
using twain_test::without_option_getters;

// A source manager entry that records notifications and answers as told.
struct recorded_notification {
    // Ids of the origin and destination as the source manager entry received them, 0 for a null
    // identity.
    TW_UINT32 from, to;
    TW_UINT16 msg;
};
// These are globals because the recorder must be a plain function pointer to fit TW_ENTRYPOINT.
// SetUp clears both so no test sees another's notifications or answer.
std::vector<recorded_notification> g_notifications;
TW_UINT16 g_notification_answer = TWRC_SUCCESS;
// Answers every call with g_notification_answer, so a test decides what the source manager says
// back to the source.
TW_UINT16 recording_dsm_entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32, TW_UINT16,
                              TW_UINT16 msg, TW_MEMREF) {
    g_notifications.push_back({origin ? origin->Id : 0, dest ? dest->Id : 0, msg});
    return g_notification_answer;
}

class entry_test : public ::testing::Test {
protected:
    // Process-wide source state is reset before and after each test, since open sources and the
    // kept entry points outlive a single call.
    void SetUp() override {
        korvel::reset_process_state();
        g_notifications.clear();
        g_notification_answer = TWRC_SUCCESS;
    }
    void TearDown() override { korvel::reset_process_state(); }

    // Every call enters as the harness's application number app. Tests that need a null or unknown
    // origin call route_to_source themselves.
    Result call(int app, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return korvel::route_to_source(&h.app(app), dg, dat, msg, data);
    }
    TW_STATUS status(int app = 0) {
        // Both fields start at 0xFFFF so a reply that writes nothing cannot pass. Reading the
        // status is itself a call, so the next status reads TWCC_SUCCESS, as
        // StatusAfterLoadIsBummerThenItsOwnSuccess shows.
        TW_STATUS s{0xFFFF, 0xFFFF};
        EXPECT_EQ(call(app, DG_CONTROL, DAT_STATUS, MSG_GET, &s), Result::success());
        return s;
    }
    TW_ENTRYPOINT entry_points(DSMENTRYPROC dsm = &recording_dsm_entry) {
        // The harness's memory functions come from kv_dsm_get_entrypoint and only DSM_Entry is
        // swapped, so allocations still go through the counted functions.
        TW_ENTRYPOINT ep{};
        kv_dsm_get_entrypoint(&ep);
        ep.DSM_Entry = dsm;
        return ep;
    }
    Result open(int app = 0) {
        // The entry points are set first and their result ignored. The source is then opened with
        // Id 900 plus app, so application 0 gets 900.
        TW_ENTRYPOINT ep = entry_points();
        call(app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &ep);
        TW_IDENTITY ds = korvel::source_identity();
        ds.Id = 900 + app;
        return call(app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds);
    }
    Result close(int app = 0) {
        // A zeroed identity is enough: the source closed is the one the origin application holds.
        TW_IDENTITY ds{};
        return call(app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ds);
    }
    korvel::korvel_ds* source_of(int app) {
        // Sources are matched by their application's Id; nullptr means that application holds
        // none.
        for (auto& s : korvel::process().open_sources)
            if (s->app_identity.Id == h.app(app).Id) return s.get();
        return nullptr;
    }
    size_t source_count() const { return korvel::process().open_sources.size(); }

    twain_harness h;
};

TEST_F(entry_test, StatusAfterLoadIsBummerThenItsOwnSuccess) {
    EXPECT_EQ(status().ConditionCode, TWCC_BUMMER);
    EXPECT_EQ(status().ConditionCode, TWCC_SUCCESS);
}

TEST_F(entry_test, CallsWithoutASourceAreAnsweredByTheTable) {
    struct {
        const char* name;
        TW_UINT32 dg;
        TW_UINT16 dat;
        TW_UINT16 msg;
        bool null_data;
        Result expected;
    } cases[] = {
        {"image group", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, false, Result::failure(TWCC_SEQERROR)},
        {"audio group", DG_AUDIO, DAT_AUDIOINFO, MSG_GET, false, Result::failure(TWCC_SEQERROR)},
        {"unknown group", 0x40, DAT_STATUS, MSG_GET, false, Result::failure(TWCC_SEQERROR)},
        {"image group, null data", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, true,
         Result::failure(TWCC_SEQERROR)},
        {"identity get, null data", DG_CONTROL, DAT_IDENTITY, MSG_GET, true,
         Result::failure(TWCC_BADVALUE)},
        {"user select, null data", DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, true,
         Result::failure(TWCC_BADVALUE)},
        {"close without a source", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, true, Result::success()},
        {"identity, other message", DG_CONTROL, DAT_IDENTITY, MSG_SET, false,
         Result::failure(TWCC_BADPROTOCOL)},
        {"status, null data", DG_CONTROL, DAT_STATUS, MSG_GET, true,
         Result::failure(TWCC_BADVALUE)},
        {"status, other message", DG_CONTROL, DAT_STATUS, MSG_SET, false,
         Result::failure(TWCC_BADPROTOCOL)},
        {"entry points, null data", DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, true,
         Result::failure(TWCC_BADVALUE)},
        {"entry points, get", DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, false,
         Result::failure(TWCC_BADPROTOCOL)},
        {"parent", DG_CONTROL, DAT_PARENT, MSG_OPENDSM, false, Result::failure(TWCC_BADPROTOCOL)},
        {"capability", DG_CONTROL, DAT_CAPABILITY, MSG_GET, false,
         Result::failure(TWCC_BADPROTOCOL)},
        {"unknown DAT", DG_CONTROL, 0x7ABC, MSG_GET, false, Result::failure(TWCC_BADPROTOCOL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh zeroed, aligned buffer for each case, so no case reads what the previous one
        // left.
        alignas(16) unsigned char data[512] = {};
        EXPECT_EQ(call(0, c.dg, c.dat, c.msg, c.null_data ? nullptr : data), c.expected);
        // Each refusal is also kept as that application's status, and no source is created along
        // the way.
        EXPECT_EQ(status().ConditionCode, c.expected.condition_code);
        EXPECT_EQ(source_count(), 0u);
    }
}

TEST_F(entry_test, IdentityKeepsTheCallersIdAndUserSelectGivesIdZero) {
    TW_IDENTITY id;
    // Filling with 0x5A exposes any byte the source leaves unwritten; only Id is the caller's.
    std::memset(&id, 0x5A, sizeof id);
    id.Id = 555;
    ASSERT_EQ(call(0, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), Result::success());
    TW_IDENTITY expected = korvel::source_identity();
    expected.Id = 555;
    EXPECT_EQ(std::memcmp(&id, &expected, sizeof id), 0);
    EXPECT_STREQ(id.ProductName, "BRISELSCAN R5101 TWAIN");

    std::memset(&id, 0x5A, sizeof id);
    // MSG_USERSELECT answers the same identity but with Id 0, rather than keeping the caller's.
    ASSERT_EQ(call(0, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &id), Result::success());
    EXPECT_EQ(std::memcmp(&id, &korvel::source_identity(), sizeof id), 0);
    EXPECT_EQ(TW_UINT32{id.Id}, 0u);
}

TEST_F(entry_test, OpenAndCloseBindTheScannerAndLeaveNothingBehind) {
    ASSERT_EQ(open(), Result::success());
    korvel::korvel_ds* source = source_of(0);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->state, Twain::kStateOpen);
    EXPECT_EQ(TW_UINT32{source->ds_identity.Id}, 900u);
    EXPECT_EQ(source->xfer_setup.file.Format, TWFF_BMP);
    EXPECT_EQ(source->xfer_setup.compression, TWCP_NONE);
    EXPECT_EQ(source->scan.indicators, 1);  // the scenario's scanner has a window
    EXPECT_EQ(source->flow, nullptr);
    EXPECT_TRUE(h.skanvel_loaded());
    // Opening loads the scanner library and calls it in this order.
    EXPECT_THAT(without_option_getters(h.sim().log),
                ElementsAre("initialize(0)", "open_scanner(0x7a5e5101)", "has_ui()"));

    // Closing the last source releases the device, uninitializes and unloads the library, and
    // forgets the source manager's entry.
    ASSERT_EQ(close(), Result::success());
    EXPECT_EQ(source_count(), 0u);
    EXPECT_EQ(korvel::process().dsm_entry, nullptr);
    EXPECT_THAT(without_option_getters(h.sim().log),
                ElementsAre("initialize(0)", "open_scanner(0x7a5e5101)", "has_ui()", "release()",
                            "uninitialize(0)"));
    EXPECT_FALSE(h.skanvel_loaded());
    EXPECT_TRUE(h.clean());
}

TEST_F(entry_test, EveryOpenWaitsBeforeItOpensTheScanner) {
    for (int app : {0, 1}) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(open(app), Result::success());
        // The wait applies to the second open too, though the library is already loaded, and each
        // open leaves a live device of its own.
        EXPECT_GE(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(korvel::kOpenScannerDelayMs));
    }
    EXPECT_EQ(h.sim().live_devices, 2);
}

// A source manager opens only for an application that holds no session as
// far as it knows: a session still held here was lost by the manager, and is
// ended, whatever it was doing, before the new one starts. The standard
// manager sends the entry points first; others go straight to MSG_OPENDS.
TEST_F(entry_test, AnOpenForAnApplicationThatHoldsASessionEndsTheLostOneFirst) {
    struct lost_case {
        const char* name;
        Twain::State lost_in;
        bool entry_points_first;
    };
    const lost_case cases[] = {
        {"open, standard manager", Twain::kStateOpen, true},
        {"open, open alone", Twain::kStateOpen, false},
        {"enabled, standard manager", Twain::kStateEnabled, true},
        {"images waiting, open alone", Twain::kStateXferReady, false},
    };
    for (const lost_case& c : cases) {
        SCOPED_TRACE(c.name);
        korvel::reset_process_state();
        korvel::process().watch_events = false;
        ASSERT_EQ(open(), Result::success());
        korvel::korvel_ds* lost = source_of(0);
        // Only the enabled and later states go through MSG_ENABLEDS. The state is then forced to
        // the case's value, so a session with images waiting is staged without a scan.
        if (c.lost_in >= Twain::kStateEnabled) {
            TW_USERINTERFACE ui{};
            ASSERT_EQ(call(0, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), Result::success());
            lost->state = c.lost_in;
        }
        const int releases = skanvel_sim::count_calls("release()");

        // Setting the standard manager's entry points is itself enough to end the lost session: no
        // source and no device remain before MSG_OPENDS arrives.
        if (c.entry_points_first) {
            TW_ENTRYPOINT ep = entry_points(&DSM_Entry);
            EXPECT_EQ(call(0, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &ep), Result::success());
            EXPECT_EQ(korvel::process().dsm_entry, &DSM_Entry);  // taken, not refused
            EXPECT_EQ(source_count(), 0u);
            EXPECT_EQ(h.sim().live_devices, 0);
        }
        TW_IDENTITY ds = korvel::source_identity();
        ds.Id = 901;
        ASSERT_EQ(call(0, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds), Result::success());
        EXPECT_EQ(source_count(), 1u);
        ASSERT_NE(source_of(0), nullptr);
        EXPECT_EQ(source_of(0)->state, Twain::kStateOpen);
        EXPECT_EQ(TW_UINT32{source_of(0)->ds_identity.Id}, 901u);
        // The lost session's device and images went with it.
        EXPECT_EQ(skanvel_sim::count_calls("release()"), releases + 1);
        EXPECT_EQ(h.sim().live_devices, 1);
        EXPECT_EQ(h.sim().live_images, 0);
        EXPECT_TRUE(h.sim().scn.images.empty());
        // Nothing of it holds the model.
        EXPECT_FALSE(source_of(0)->enable_blocked());
        EXPECT_EQ(close(), Result::success());
        EXPECT_TRUE(h.clean());
    }
}

// Only a new session ends one: an enabled session of another application
// still keeps a second MSG_ENABLEDS out.
TEST_F(entry_test, ALiveEnabledSessionStillRefusesASecondEnable) {
    korvel::process().watch_events = false;
    ASSERT_EQ(open(0), Result::success());
    ASSERT_EQ(open(1), Result::success());
    TW_USERINTERFACE ui{};
    ASSERT_EQ(call(0, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), Result::success());
    // The second application's enable is refused while the first is enabled, and accepted once the
    // first has disabled.
    EXPECT_EQ(call(1, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui),
              Result::failure(TWCC_SEQERROR));
    EXPECT_EQ(source_of(0)->state, Twain::kStateEnabled);
    ASSERT_EQ(call(0, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), Result::success());
    EXPECT_EQ(call(1, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), Result::success());
    ASSERT_EQ(call(1, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), Result::success());
    EXPECT_EQ(close(0), Result::success());
    EXPECT_EQ(close(1), Result::success());
    EXPECT_TRUE(h.clean());
}

TEST_F(entry_test, FailedOpensRemoveOnlyTheSourceTheyCreated) {
    ASSERT_EQ(open(1), Result::success());
    TW_IDENTITY ds{};
    // A null origin is a protocol error and null data a bad value. Neither touches the source that
    // application 1 already holds.
    EXPECT_EQ(korvel::route_to_source(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds),
              Result::failure(TWCC_BADPROTOCOL));
    EXPECT_EQ(call(0, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr),
              Result::failure(TWCC_BADVALUE));
    EXPECT_EQ(source_count(), 1u);
    EXPECT_NE(source_of(1), nullptr);
    EXPECT_EQ(close(1), Result::success());
    EXPECT_TRUE(h.clean());
}

TEST_F(entry_test, EntryPointsWithANullFunctionAreRefusedAndTheOldOnesKept) {
    TW_ENTRYPOINT good = entry_points();
    ASSERT_EQ(call(0, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &good), Result::success());
    // TW_ENTRYPOINT holds five function pointers from DSM_Entry on. Each pass copies the good set
    // and zeroes one of them, and every such set is refused.
    for (int hole = 0; hole < 5; ++hole) {
        SCOPED_TRACE(hole);
        TW_ENTRYPOINT bad{};
        auto* fields = reinterpret_cast<unsigned char*>(&bad) + offsetof(TW_ENTRYPOINT, DSM_Entry);
        std::memcpy(&bad, &good, sizeof bad);
        std::memset(fields + hole * sizeof(void*), 0, sizeof(void*));
        EXPECT_EQ(call(0, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &bad),
                  Result::failure(TWCC_BADVALUE));
    }
    // The refused sets left the first entry points in place. The allocation below is counted by
    // the harness, so the kept memory functions are still the good ones.
    EXPECT_EQ(korvel::process().dsm_entry, &recording_dsm_entry);
    kv_dsm_reset_memory_counters();
    TW_HANDLE handle = Twain::mem_allocate(16);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(h.memory().allocations, 1u);  // still the source manager's functions
    Twain::mem_free(handle);
    EXPECT_EQ(h.memory().live_handles, 0);
}

TEST_F(entry_test, TwoApplicationsShareTheScannerLibraryUntilTheLastCloses) {
    ASSERT_EQ(open(0), Result::success());
    ASSERT_EQ(open(1), Result::success());
    // The library is initialized once for both sources.
    EXPECT_EQ(skanvel_sim::count_calls("initialize(0)"), 1);
    EXPECT_NE(source_of(0), source_of(1));

    // Each application reaches its own source and reads its own status.
    TW_PENDINGXFERS pending{};
    // Application 0's source is open but not transferring, so MSG_ENDXFER is a sequence error.
    // That code lands only in application 0's status, while application 1's reads success.
    EXPECT_EQ(call(0, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
              Result::failure(TWCC_SEQERROR));
    EXPECT_EQ(status(1).ConditionCode, TWCC_SUCCESS);
    EXPECT_EQ(status(0).ConditionCode, TWCC_SEQERROR);

    ASSERT_EQ(close(0), Result::success());
    // After the first close, the library stays loaded and initialized for the other source, whose
    // device is still live.
    EXPECT_TRUE(h.skanvel_loaded());
    EXPECT_TRUE(h.sim().initialized);
    EXPECT_EQ(h.sim().live_devices, 1);
    ASSERT_EQ(close(1), Result::success());
    EXPECT_EQ(skanvel_sim::count_calls("uninitialize(0)"), 1);
    EXPECT_FALSE(h.skanvel_loaded());

    // Reopening after the last close initializes the library afresh.
    ASSERT_EQ(open(1), Result::success());
    EXPECT_EQ(skanvel_sim::count_calls("initialize(0)"), 2);
    ASSERT_EQ(close(1), Result::success());
    EXPECT_EQ(skanvel_sim::count_calls("uninitialize(0)"), 2);
    EXPECT_TRUE(h.clean());
}

TEST_F(entry_test, NotificationsFollowTheStateRule) {
    ASSERT_EQ(open(), Result::success());
    korvel::korvel_ds& source = *source_of(0);
    // Each case sets a state, sends a notification through notify_app, and checks whether the
    // manager was called and the state after. XFERREADY goes out only from state 5, moving to 6 on
    // success and staying at 5 on failure. CLOSEDSOK is refused from 4 and moves 7 to 5.
    // CLOSEDSREQ moves 6 to 5 unless the manager cancels. MSG_NULL goes out from both states tried
    // and changes nothing.
    struct {
        TW_UINT16 state;
        TW_UINT16 msg;
        TW_UINT16 answer;  // the source manager's
        TW_UINT16 expected;
        bool sent;
        TW_UINT16 state_after;
    } cases[] = {
        {4, MSG_XFERREADY, TWRC_SUCCESS, TWRC_FAILURE, false, 4},
        {6, MSG_XFERREADY, TWRC_SUCCESS, TWRC_FAILURE, false, 6},
        {5, MSG_XFERREADY, TWRC_SUCCESS, TWRC_SUCCESS, true, 6},
        {5, MSG_XFERREADY, TWRC_FAILURE, TWRC_FAILURE, true, 5},
        {4, MSG_CLOSEDSOK, TWRC_SUCCESS, TWRC_FAILURE, false, 4},
        {7, MSG_CLOSEDSOK, TWRC_SUCCESS, TWRC_SUCCESS, true, 5},
        {6, MSG_CLOSEDSREQ, TWRC_SUCCESS, TWRC_SUCCESS, true, 5},
        {6, MSG_CLOSEDSREQ, TWRC_CANCEL, TWRC_CANCEL, true, 6},
        {4, MSG_NULL, TWRC_SUCCESS, TWRC_SUCCESS, true, 4},
        {7, MSG_NULL, TWRC_SUCCESS, TWRC_SUCCESS, true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg) + " in state " + std::to_string(c.state));
        g_notifications.clear();
        g_notification_answer = c.answer;
        source.state = static_cast<Twain::State>(c.state);
        EXPECT_EQ(korvel::notify_app(source, c.msg), c.expected);
        EXPECT_EQ(source.state, c.state_after);
        ASSERT_EQ(g_notifications.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            // Notifications go from the source's Id, 900, to the application that opened it.
            EXPECT_EQ(g_notifications[0].from, 900u);
            EXPECT_EQ(g_notifications[0].to, TW_UINT32{h.app(0).Id});
            EXPECT_EQ(g_notifications[0].msg, c.msg);
        }
    }
    // The state is put back to open so the close below is accepted.
    source.state = Twain::kStateOpen;
    EXPECT_EQ(close(), Result::success());
}

TEST_F(entry_test, CapabilitiesWithoutHandlersAreUnsupportedAndQueryAnswersNoFlags) {
    constexpr TW_UINT16 kUnregisteredId = 0x1234;  // no row, custom id or alias
    ASSERT_EQ(open(), Result::success());
    kv_dsm_reset_memory_counters();
    // The application's own 6-byte container, which the failed MSG_GET must leave in place.
    TW_HANDLE app_container = kv_dsm_mem_allocate(6);
    TW_CAPABILITY cap{kUnregisteredId, TWON_ONEVALUE, app_container};
    EXPECT_EQ(call(0, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap),
              Result::failure(TWCC_CAPUNSUPPORTED));
    EXPECT_EQ(TW_HANDLE{cap.hContainer}, app_container);

    // MSG_QUERYSUPPORT succeeds even for an id with no handler. It answers in a new one-value
    // container instead of writing into the application's.
    ASSERT_EQ(call(0, DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &cap), Result::success());
    EXPECT_EQ(cap.Cap, kUnregisteredId);
    EXPECT_EQ(cap.ConType, TWON_ONEVALUE);
    ASSERT_NE(TW_HANDLE{cap.hContainer}, app_container);
    EXPECT_TRUE(kv_dsm_handle_is_live(app_container));  // the application's own, never freed
    const std::vector<uint8_t> bytes = h.handle_bytes(cap.hContainer);
    // Six bytes: the item type TWTY_INT32 in the first two, then a 32-bit flags value of 0.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{TWTY_INT32, 0, 0, 0, 0, 0}));
    h.free_handle(cap.hContainer);
    h.free_handle(app_container);
    EXPECT_EQ(close(), Result::success());
    EXPECT_TRUE(h.clean());
}

TEST_F(entry_test, RegisteredHandlersAnswerAndResetAllReachesOnlyResettableIds) {
    ASSERT_EQ(open(), Result::success());
    korvel::korvel_ds& source = *source_of(0);
    std::vector<std::pair<TW_UINT16, Twain::Msg>> seen;
    for (TW_UINT16 id : {CAP_XFERCOUNT, CAP_DEVICEONLINE}) {
        // The flags 31 include TWQC_RESET and 13 does not, and that decides whether MSG_RESETALL
        // reaches a handler.
        source.cap_maps.query_flags[id] = id == CAP_XFERCOUNT ? 31 : 13;
        source.cap_maps.handlers[id] = [&seen, id](Twain::Msg msg, Twain::Capability&) {
            seen.emplace_back(id, msg);
            return Result::failure(TWCC_CAPBADOPERATION);
        };
    }
    TW_CAPABILITY cap{CAP_DEVICEONLINE, TWON_DONTCARE16, nullptr};
    EXPECT_EQ(call(0, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap),
              Result::failure(TWCC_CAPBADOPERATION));
    // MSG_RESETALL succeeds even though the handler it reaches fails, and it reaches only the
    // transfer count, with MSG_RESET.
    EXPECT_EQ(call(0, DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &cap), Result::success());
    EXPECT_THAT(seen, ElementsAre(std::make_pair(CAP_DEVICEONLINE, MSG_GETCURRENT),
                                  std::make_pair(CAP_XFERCOUNT, MSG_RESET)));
    cap.Cap = CAP_XFERCOUNT;
    ASSERT_EQ(call(0, DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &cap), Result::success());
    // 31 sits in the low byte of the little-endian flags, after the 2-byte item type.
    EXPECT_EQ(h.handle_bytes(cap.hContainer), (std::vector<uint8_t>{TWTY_INT32, 0, 31, 0, 0, 0}));
    h.free_handle(cap.hContainer);
    EXPECT_EQ(close(), Result::success());
    EXPECT_TRUE(h.clean());
}

// Operations that fail in ways the source does not expect.
struct failing_source : korvel::korvel_ds {
    // kind selects which exception capability_get throws; seen_in_flight records the application
    // container visible during the call.
    enum class fault { bad_alloc, runtime, capability } kind = fault::runtime;
    TW_HANDLE seen_in_flight = nullptr;
    Result capability_get(pTW_IDENTITY, TW_CAPABILITY&) override {
        seen_in_flight = Twain::app_container_in_flight();
        if (kind == fault::bad_alloc) throw std::bad_alloc();
        if (kind == fault::capability) throw Twain::DataException();
        throw std::runtime_error("unexpected");
    }
};

TEST_F(entry_test, ExceptionsStopAtTheSourceAndTheContainerIsWithdrawn) {
    failing_source source;
    source.state = Twain::kStateOpen;
    int container_bytes = 0;
    // The container is a plain int: only its address is compared, to confirm it is the one in
    // flight during the call.
    TW_CAPABILITY cap{ICAP_XRESOLUTION, TWON_ONEVALUE, &container_bytes};
    struct {
        failing_source::fault kind;
        Result expected;
    } cases[] = {
        {failing_source::fault::bad_alloc, Result::failure(TWCC_LOWMEMORY)},
        {failing_source::fault::runtime, Result::failure(TWCC_BUMMER)},
        {failing_source::fault::capability, Result::failure(TWCC_BADVALUE)},
    };
    for (const auto& c : cases) {
        source.kind = c.kind;
        source.seen_in_flight = nullptr;
        // bad_alloc maps to TWCC_LOWMEMORY, runtime_error to TWCC_BUMMER and DataException to
        // TWCC_BADVALUE. In each case the container is withdrawn afterwards and the state is left
        // untouched.
        EXPECT_EQ(
            korvel::source_entry(source, &h.app(0), DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap),
            c.expected);
        EXPECT_EQ(source.seen_in_flight, &container_bytes);
        EXPECT_EQ(Twain::app_container_in_flight(), nullptr);
        EXPECT_EQ(source.state, Twain::kStateOpen);
    }
}

TEST_F(entry_test, DestroyingASourceReleasesItsDeviceAndAKeptImage) {
    skanvel_sim::scenario s;
    s.images.push_back(skanvel_sim::image{});
    s.images.back().bytes.assign(100, 7);
    h.use_scenario(s);
    ASSERT_EQ(open(), Result::success());
    korvel::korvel_ds& source = *source_of(0);
    // The image is parked in progress.kept_image, so destroying the source alone must release it.
    source.progress.kept_image = source.device->take_image(skanvel::kImageMemory);
    ASSERT_NE(source.progress.kept_image, nullptr);
    EXPECT_EQ(h.sim().live_images, 1);
    korvel::unload_cleanup();  // destroys the source without closing it
    EXPECT_EQ(h.sim().live_images, 0);
    EXPECT_EQ(h.sim().live_devices, 0);
    EXPECT_TRUE(h.sim().violations.empty());
}

// An application may exit with its source still open: the exit handlers
// then tear the source down after (or while) the scanner library's own
// objects go, and the process must still end as the application asked.
TEST_F(entry_test, ExitWithASourceStillOpenEndsCleanly) {
    // The block runs in a child process. _Exit(1) makes a failed open show as a wrong exit code,
    // and the enable with a zeroed TW_USERINTERFACE is sent before std::exit runs the exit
    // handlers.
    EXPECT_EXIT(
        {
            if (open() != Result::success()) std::_Exit(1);
            TW_USERINTERFACE ui{};  // no window
            call(0, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(entry_test, RandomTripletsNeverCrashAndAnswerKnownCodes) {
    ASSERT_EQ(open(0), Result::success());
    ASSERT_EQ(open(1), Result::success());
    // Groups, data types and messages mix valid values with neighbours and junk, so the table, the
    // open sources and their refusals are all reached.
    const TW_UINT32 groups[] = {DG_CONTROL, DG_IMAGE, DG_AUDIO, 0, 3, 0x40000001};
    std::vector<TW_UINT16> dats, msgs;
    for (TW_UINT16 d = 0; d <= 0x12; ++d) dats.push_back(d);
    for (TW_UINT16 d = 0x101; d <= 0x10C; ++d) dats.push_back(d);
    for (TW_UINT16 d : {0x201, 0x202, 0x203, 0x401, 0x402, 0x403, 0x8001}) dats.push_back(d);
    for (TW_UINT16 m = 0; m <= 0x0C; ++m) msgs.push_back(m);
    for (TW_UINT16 m : {0x101, 0x102, 0x103, 0x104, 0x402, 0x403, 0x501, 0x502, 0x503, 0x601, 0x701,
                        0x702, 0x801, 0x807, 0x80B, 0x901, 0xA01, 0x8000})
        msgs.push_back(m);
    const TW_UINT16 codes[] = {TWCC_SUCCESS,  TWCC_BUMMER,   TWCC_LOWMEMORY,     TWCC_BADPROTOCOL,
                               TWCC_BADVALUE, TWCC_SEQERROR, TWCC_CAPUNSUPPORTED};

    // A fixed seed makes any failing call reproducible by its index i.
    std::mt19937 random(20261213);
    for (int i = 0; i < 20000; ++i) {
        alignas(16) unsigned char data[2048] = {};
        const TW_UINT32 dg = groups[random() % std::size(groups)];
        const TW_UINT16 dat =
            random() % 8 == 0 ? static_cast<TW_UINT16>(random()) : dats[random() % dats.size()];
        TW_UINT16 msg =
            random() % 8 == 0 ? static_cast<TW_UINT16>(random()) : msgs[random() % msgs.size()];
        if (msg == MSG_OPENDS) msg = MSG_NULL;  // each open waits for the scanner
        const unsigned who = random() % 4;  // two open sources, an unknown application, no origin
        TW_IDENTITY stranger{};
        stranger.Id = 4242;
        pTW_IDENTITY origin = who < 2 ? &h.app(who) : who == 2 ? &stranger : nullptr;
        // One call in four passes null data.
        void* arg = random() % 4 == 0 ? nullptr : data;
        const Result r = korvel::route_to_source(origin, dg, dat, msg, arg);
        // Every answer must carry one of three return codes and one of seven condition codes, and
        // no application container may stay in flight after the call.
        ASSERT_TRUE(r.return_code == TWRC_SUCCESS || r.return_code == TWRC_FAILURE ||
                    r.return_code == TWRC_NOTDSEVENT)
            << i;
        ASSERT_NE(std::find(std::begin(codes), std::end(codes), r.condition_code), std::end(codes))
            << "call " << i << ": " << r.condition_code;
        ASSERT_EQ(Twain::app_container_in_flight(), nullptr);
        // A capability call may have placed a new container in the buffer. It is freed here, or
        // the harness's clean check at the end would still find it live.
        if (dg == DG_CONTROL && dat == DAT_CAPABILITY && arg != nullptr) {
            TW_CAPABILITY reply;
            std::memcpy(&reply, data, sizeof reply);
            h.free_handle(reply.hContainer);  // a reply belongs to the application
        }
        // Custom data is freed only after a successful MSG_GET, the one case here that hands the
        // application a new hData.
        if (dg == DG_CONTROL && dat == DAT_CUSTOMDSDATA && msg == MSG_GET && arg != nullptr &&
            r.return_code == TWRC_SUCCESS) {
            TW_CUSTOMDSDATA reply;
            std::memcpy(&reply, data, sizeof reply);
            h.free_handle(reply.hData);
        }
    }
    // Both sources are closed without checking the answers. What must hold is that none remain and
    // nothing is left live.
    close(0);
    close(1);
    EXPECT_EQ(source_count(), 0u);
    EXPECT_TRUE(h.clean());
}

}  // namespace
