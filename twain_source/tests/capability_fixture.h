// Shared fixture of the capability tests: a source opened in this process on
// a scripted or profiled simulated scanner, capability calls through the
// routers, and readers of reply containers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capabilities/capability_setup.h"
#include "entry/entry.h"
#include "entry/korvel_ds.h"
#include "entry/source_identity.h"
#include "skanvel_sim/sim.h"
#include "twain/capability.h"
#include "twain/memory.h"
#include "twain_harness/harness.h"

namespace cap_test {

using Twain::Result;

// A scripted option: reports in order.
inline skanvel_sim::option make_option(int32_t number, int32_t value_type, int32_t constraint,
                                       std::vector<skanvel_sim::report> reports) {
    skanvel_sim::option o;
    o.number = number;
    o.value_type = value_type;
    o.constraint = constraint;
    o.reports = std::move(reports);
    return o;
}

class capability_fixture : public ::testing::Test {
protected:
    void SetUp() override { korvel::reset_process_state(); }
    void TearDown() override { korvel::reset_process_state(); }

    Result call(TW_UINT16 msg, TW_CAPABILITY& cap) {
        return korvel::route_to_source(&h.app(), DG_CONTROL, DAT_CAPABILITY, msg, &cap);
    }
    // Opens a source on the scenario and returns it.
    // Drops the standard and vendor rows, leaving the custom ids and their
    // aliases (for tests of the custom handlers alone).
    static void keep_custom_only(korvel::korvel_ds& ds) {
        for (const korvel::registration_row& row : korvel::registration_table()) {
            if (row.id == CAP_SUPPORTEDCAPS) continue;
            ds.cap_maps.handlers.erase(row.id);
            ds.cap_maps.query_flags.erase(row.id);
        }
    }
    korvel::korvel_ds& open(skanvel_sim::scenario s) {
        h.use_scenario(std::move(s));
        TW_ENTRYPOINT ep{};
        kv_dsm_get_entrypoint(&ep);
        korvel::route_to_source(&h.app(), DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &ep);
        TW_IDENTITY ds = korvel::source_identity();
        EXPECT_EQ(korvel::route_to_source(&h.app(), DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds),
                  Result::success());
        EXPECT_EQ(korvel::process().open_sources.size(), 1u);
        return *korvel::process().open_sources.front();
    }
    // A reply for id: a Capability that frees its container.
    Twain::Capability get(TW_UINT16 id, TW_UINT16 msg = MSG_GET) {
        Twain::Capability cap(id);
        EXPECT_EQ(call(msg, cap), Result::success()) << "id " << std::hex << id;
        return cap;
    }

    twain_test::twain_harness h;
};

// Container fields by offset.
template <class T>
T field(const Twain::Capability& cap, std::size_t offset) {
    auto bytes = cap.ConType == TWON_ONEVALUE      ? cap.lock_one_value()
                 : cap.ConType == TWON_ENUMERATION ? cap.lock_enumeration()
                 : cap.ConType == TWON_RANGE       ? cap.lock_range()
                                                   : cap.lock_array();
    return bytes.read<T>(offset);
}
inline TW_UINT16 item_type(const Twain::Capability& cap) { return field<TW_UINT16>(cap, 0); }

}  // namespace cap_test
