// Sessions that the source manager lost, with the source driven as the
// standard Linux source manager drives it (the stand-in's strict mode: the
// entry points before every MSG_OPENDS, application Id 1 at every
// MSG_OPENDSM, a MSG_CLOSEDSM clean-up that skips the last session). Whatever
// the lost session was doing, the model opens again and scans a batch of its
// own; the notifications come from the source's watcher thread.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "twain_harness/harness.h"

namespace {

using twain_test::twain_harness;

// The default profile on small pages (A6 at 75 dpi), without the window.
skanvel_sim::scenario small_pages() {
    skanvel_sim::scenario s = skanvel_sim::default_profile();
    s.has_ui = false;
    const std::pair<int, int32_t> currents[] = {{skanvel_sim::getters::resolution, 75},
                                                {skanvel_sim::getters::paper_size, TWSS_A6}};
    for (const auto& [getter, value] : currents) {
        for (skanvel_sim::report& r : s.options[getter].reports) {
            if ((r.flags & skanvel::kValueCurrent) != 0) r.value = value;
        }
    }
    return s;
}

// One application calling through the source manager's DSM_Entry only.
class standard_application {
public:
    explicit standard_application(twain_harness& h) : h_(h) {
        kv_dsm_set_strict(1);
        source_ = h.source_identity();
    }
    ~standard_application() { kv_dsm_set_strict(0); }
    standard_application(const standard_application&) = delete;
    standard_application& operator=(const standard_application&) = delete;

    TW_UINT16 call(TW_UINT16 dat, TW_UINT16 msg, void* data, bool to_source = true) {
        return DSM_Entry(&h_.app(0), to_source ? &source_ : nullptr, DG_CONTROL, dat, msg, data);
    }
    TW_UINT16 open_dsm() {
        TW_INT32 parent = 0;
        return call(DAT_PARENT, MSG_OPENDSM, &parent, false);
    }
    TW_UINT16 close_dsm() {
        TW_INT32 parent = 0;
        return call(DAT_PARENT, MSG_CLOSEDSM, &parent, false);
    }
    TW_UINT16 open_ds() {
        TW_IDENTITY id = source_;
        const TW_UINT16 rc = call(DAT_IDENTITY, MSG_OPENDS, &id);
        if (rc == TWRC_SUCCESS) {
            EXPECT_EQ(h_.register_callback(0), TWRC_SUCCESS);
        }
        return rc;
    }
    TW_UINT16 close_ds() {
        TW_IDENTITY id = source_;
        return call(DAT_IDENTITY, MSG_CLOSEDS, &id);
    }
    // Enables without the window and waits for the watcher's notification
    // (MSG_XFERREADY: the only one before the scan ends, which it does not
    // here).
    ::testing::AssertionResult scan() {
        TW_USERINTERFACE ui{};
        const TW_UINT16 rc = call(DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
        if (rc != TWRC_SUCCESS) return ::testing::AssertionFailure() << "MSG_ENABLEDS: " << rc;
        if (!h_.wait_for_notifications(++notifications_))
            return ::testing::AssertionFailure() << "no notification";
        return ::testing::AssertionSuccess();
    }
    TW_UINT16 pending(TW_UINT16 msg) {
        TW_PENDINGXFERS p{};
        p.Count = 0xBEEF;
        EXPECT_EQ(call(DAT_PENDINGXFERS, msg, &p), TWRC_SUCCESS);
        return p.Count;
    }

private:
    twain_harness& h_;
    TW_IDENTITY source_{};
    size_t notifications_ = 0;
};

TEST(LostSession, TheModelOpensAgainAndScansANewBatch) {
    struct lost_case {
        const char* name;
        bool by_clean_up;  // else the same application opens again
        bool scanning;     // images announced and waiting when it was lost
    };
    const lost_case cases[] = {
        {"opened again by its application", false, false},
        {"opened again by its application while images wait", false, true},
        {"skipped by the manager's clean-up", true, false},
        {"skipped by the manager's clean-up while images wait", true, true},
    };
    for (const lost_case& c : cases) {
        SCOPED_TRACE(c.name);
        twain_harness h;
        h.use_scenario(small_pages());
        ASSERT_NE(h.load_source(twain_harness::bin_dir() + "/briseltwain5102.ds"), 0u);
        standard_application app(h);
        ASSERT_EQ(app.open_dsm(), TWRC_SUCCESS);
        EXPECT_EQ(TW_UINT32{h.app(0).Id}, 1u);
        ASSERT_EQ(app.open_ds(), TWRC_SUCCESS);
        if (c.scanning) {
            ASSERT_TRUE(app.scan());
        }

        if (c.by_clean_up) {
            ASSERT_EQ(app.close_dsm(), TWRC_SUCCESS);
            ASSERT_EQ(app.open_dsm(), TWRC_SUCCESS);
        }
        ASSERT_EQ(app.open_ds(), TWRC_SUCCESS);
        EXPECT_EQ(h.sim().live_devices, 1);
        ASSERT_TRUE(app.scan());
        EXPECT_EQ(app.pending(MSG_GET), 3);

        EXPECT_EQ(app.pending(MSG_RESET), 0);
        TW_USERINTERFACE ui{};
        EXPECT_EQ(app.call(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
        EXPECT_EQ(app.close_ds(), TWRC_SUCCESS);
        EXPECT_EQ(app.close_dsm(), TWRC_SUCCESS);
        EXPECT_FALSE(h.skanvel_loaded());
        EXPECT_TRUE(h.clean());
    }
}

// The batch a disabled source was scanning is gone when it is enabled again,
// however soon: the second MSG_ENABLEDS announces a batch of three.
TEST(LostSession, DisableThenEnableAnnouncesOnlyTheNewBatch) {
    twain_harness h;
    h.use_scenario(small_pages());
    ASSERT_NE(h.load_source(twain_harness::bin_dir() + "/briseltwain5101.ds"), 0u);
    standard_application app(h);
    ASSERT_EQ(app.open_dsm(), TWRC_SUCCESS);
    ASSERT_EQ(app.open_ds(), TWRC_SUCCESS);
    for (int batch = 0; batch < 3; ++batch) {
        SCOPED_TRACE(batch);
        ASSERT_TRUE(app.scan());
        EXPECT_EQ(app.pending(MSG_GET), 3);
        TW_USERINTERFACE ui{};
        ASSERT_EQ(app.call(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    }
    EXPECT_EQ(app.close_ds(), TWRC_SUCCESS);
    EXPECT_EQ(app.close_dsm(), TWRC_SUCCESS);
    EXPECT_TRUE(h.clean());
}

}  // namespace
