// Capability dispatch and registration: unregistered ids, MSG_QUERYSUPPORT,
// CAP_SUPPORTEDCAPS over the full registration table, the legacy aliases and
// MSG_RESETALL.
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "capabilities/capability_setup.h"
#include "capability_fixture.h"
#include "custom_capabilities/custom_capabilities.h"
#include "twain/containers.h"
#include "twain/exceptions.h"

namespace {

using cap_test::capability_fixture;
using cap_test::field;
using cap_test::make_option;
using Twain::Result;
namespace sim = skanvel_sim;

// Opens a source through the shared fixture, sends it capability messages and checks what the
// dispatcher answers and what the simulated scanner is told. dispatch_test adds two readers:
// supported_caps decodes the CAP_SUPPORTEDCAPS array, and query returns the flags word of a
// MSG_QUERYSUPPORT reply. all_options and complete_table build a scenario and a filled
// registration table that setup_capabilities_with installs into an already open source. Bodies
// that open a second source first call korvel::reset_process_state, because open expects exactly
// one open source. MSG_RESETALL results are read back from sim().writes, sim().log and the option
// values the simulator holds.
class dispatch_test : public capability_fixture {
protected:
    // Reads the array by offset: item type at 0, NumItems at 2 and two-byte ids from 6, so a reply
    // of n ids takes 6 + 2n bytes; three ids give 12.
    std::vector<TW_UINT16> supported_caps() {
        Twain::Capability reply = get(CAP_SUPPORTEDCAPS);
        EXPECT_EQ(reply.Cap, CAP_SUPPORTEDCAPS);
        EXPECT_EQ(reply.ConType, TWON_ARRAY);
        EXPECT_EQ(cap_test::item_type(reply), TWTY_UINT16);
        const auto n = field<TW_UINT32>(reply, 2);
        std::vector<TW_UINT16> ids;
        for (TW_UINT32 i = 0; i < n; ++i) ids.push_back(field<TW_UINT16>(reply, 6 + 2 * i));
        auto lock = reply.lock_array();
        // The length check runs only when the lock reports a size.
        if (lock.size()) {
            EXPECT_EQ(*lock.size(), 6 + 2 * n);
        }
        return ids;
    }
    // Returns the flags from the one-value INT32 item at offset 2; even an id with no handler must
    // answer success here, with flags 0.
    TW_INT32 query(TW_UINT16 id) {
        Twain::Capability cap(id);
        EXPECT_EQ(call(MSG_QUERYSUPPORT, cap), Result::success());
        EXPECT_EQ(cap.Cap, id);
        EXPECT_EQ(cap.ConType, TWON_ONEVALUE);
        EXPECT_EQ(cap_test::item_type(cap), TWTY_INT32);
        return field<TW_INT32>(cap, 2);
    }
};

// A device with every one of the 54 options as a plain integer.
sim::scenario all_options(bool has_ui) {
    sim::scenario s;
    s.has_ui = has_ui;
    // Group g sits at getter 16 + g as option 100 + g with current value g, so group 3 is option
    // 103 at getter 19 reporting 3.
    for (int g = 0; g < korvel::kCustomGroups; ++g)
        s.options[16 + g] = make_option(100 + g, skanvel::kTypeInt, skanvel::kConstraintNone,
                                        {{int32_t{g}, skanvel::kValueCurrent}});
    return s;
}

// Every row given a handler, as the finished source will have.
std::array<korvel::registration_row, korvel::kRegistrationRows> complete_table() {
    auto table = korvel::registration_table();
    // Rows with neither a maker nor a copy_of link get a handler that answers success to every
    // message, so every row registers; copy rows keep their link.
    for (auto& row : table)
        if (row.make == nullptr && row.copy_of == 0)
            row.make = [](korvel::korvel_ds&) -> korvel::cap_handler {
                return [](Twain::Msg, Twain::Capability&) { return Result::success(); };
            };
    return table;
}

TEST_F(dispatch_test, UnregisteredIdIsUnsupportedAndTheRecordStaysAsPassed) {
    open(sim::default_profile());
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET, MSG_RESET}) {
        // 0x1234 has no handler; the record carries an enumeration type and a live container so
        // the test can see that a refusal touches neither.
        Twain::Capability cap(0x1234);
        cap.ConType = TWON_ENUMERATION;
        const auto bytes = Twain::make_one_value_int32(0x1234, 7);
        cap.hContainer = bytes.hContainer;  // the application's, not freed by us
        EXPECT_EQ(call(msg, cap), Result::failure(TWCC_CAPUNSUPPORTED)) << msg;
        EXPECT_EQ(cap.Cap, 0x1234);
        EXPECT_EQ(cap.ConType, TWON_ENUMERATION);
        EXPECT_EQ(TW_HANDLE{cap.hContainer}, TW_HANDLE{bytes.hContainer});
        // Capability frees its container, so the borrowed handle is cleared before cap is
        // destroyed, leaving bytes its only owner.
        cap.hContainer = nullptr;
    }
    // Querying the same id succeeds with no flags instead of failing.
    EXPECT_EQ(query(0x1234), 0);
}

TEST_F(dispatch_test, QuerySupportGivesTheRegisteredFlags) {
    open(sim::default_profile());
    EXPECT_EQ(query(CAP_SUPPORTEDCAPS), 13);
    // The alias answers with the flags of its generic id, and an option the profile lacks leaves
    // both its generic id and its alias unflagged.
    EXPECT_EQ(query(0x8801), 31);
    EXPECT_EQ(query(0x8112), 31);  // alias of 0x8801
    EXPECT_EQ(query(0x8831), 0);   // the profile lacks that option
    EXPECT_EQ(query(0x8005), 0);   // ... and so its alias
}

TEST_F(dispatch_test, SupportedCapsListsTheProfileRegistrationsAscending) {
    korvel::korvel_ds& ds = open(sim::default_profile());
    std::vector<TW_UINT16> expected = {0x8112,  // alias of 0x8801
                                       0x8801, 0x8802, 0x8803, 0x8804, 0x8818, 0x881C, 0x881E,  //
                                       0x881F, 0x8820, 0x8821, 0x882A, 0x882C, 0x882F, 0x8833};
    // Every row of the table too: the profile has a window.
    for (const korvel::registration_row& row : korvel::registration_table())
        expected.push_back(row.id);
    // The reply is ascending, so the expectation is sorted after the table rows are appended; the
    // alias 0x8112 sorts before the 0x88xx ids.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(supported_caps(), expected);
    // Equal sizes show the handler and flag maps hold as many entries as the list has ids.
    EXPECT_EQ(ds.cap_maps.handlers.size(), expected.size());
    EXPECT_EQ(ds.cap_maps.query_flags.size(), expected.size());

    Twain::Capability cap(CAP_SUPPORTEDCAPS);
    // CAP_SUPPORTEDCAPS can only be read, so MSG_SET is refused as a bad operation even with a
    // well-formed value.
    cap = Twain::make_one_value_int32(CAP_SUPPORTEDCAPS, 1);
    EXPECT_EQ(call(MSG_SET, cap), Result::failure(TWCC_CAPBADOPERATION));
}

TEST_F(dispatch_test, CompleteTableRegistersEveryRowCustomIdAndAlias) {
    // The source is opened once; each case below swaps the simulator's scenario and reruns setup
    // on that same source.
    korvel::korvel_ds& ds = open(all_options(true));
    const auto table = complete_table();

    struct case_ {
        bool has_ui;
        bool options;
        std::size_t count;
    };
    // With options and a window 137 ids, without a window 135, without options 62; the 137 - 62 =
    // 75 ids exist only because options are present.
    for (const case_ c :
         {case_{true, true, 137}, case_{false, true, 135}, case_{true, false, 62}}) {
        sim::scenario s = all_options(c.has_ui);
        if (!c.options) s.options.clear();
        sim::sim().scn = s;
        // Since query_flags must match the count in every case, including the drop from 135 to 62,
        // each setup call replaces earlier registrations instead of adding to them.
        korvel::setup_capabilities_with(ds, table);
        const std::vector<TW_UINT16> ids = supported_caps();
        ASSERT_EQ(ids.size(), c.count) << c.has_ui << c.options;
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        // On a sorted list, adjacent_find finding nothing means no id is listed twice.
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
        EXPECT_EQ(ds.scan.indicators, c.has_ui ? 1 : 0);
        // The sum turns into a bool, so with a window at least one of the two UI ids is listed and
        // without one neither is.
        const bool ui = std::count(ids.begin(), ids.end(), CAP_INDICATORS) +
                        std::count(ids.begin(), ids.end(), CAP_UICONTROLLABLE);
        EXPECT_EQ(ui, c.has_ui);
        if (c.options) {
            EXPECT_THAT(std::vector<TW_UINT16>(ids.begin(), ids.begin() + 6),
                        ::testing::ElementsAre(0x0001, 0x0100, 0x0101, 0x0102, 0x0103, 0x1002));
            EXPECT_THAT(std::vector<TW_UINT16>(ids.end() - 2, ids.end()),
                        ::testing::ElementsAre(0x8835, 0x8836));
        }
        for (TW_UINT16 id : ids) EXPECT_TRUE(ds.cap_maps.query_flags.count(id)) << std::hex << id;
        EXPECT_EQ(ds.cap_maps.query_flags.size(), ids.size());
    }
    // Flags follow the table; copies answer as their original.
    EXPECT_EQ(query(ICAP_YRESOLUTION), 31);
    // These queries run on the last case's registrations, a table with a window and no options, so
    // they test the table's own flags.
    EXPECT_EQ(query(ICAP_YNATIVERESOLUTION), 13);
    EXPECT_EQ(query(CAP_DEVICEONLINE), 13);
    EXPECT_EQ(query(CAP_XFERCOUNT), 31);
}

TEST_F(dispatch_test, AliasTableMatchesTheMemberTables) {
    std::map<TW_UINT16, TW_UINT16> from_members;
    for (int g = 0; g < korvel::kCustomGroups; ++g) {
        // Group g's member must sit at kFirstCustomId + g and getter kFirstCustomGetter + g, so
        // group 2 sits two after each, and must name the operation the simulator gives that
        // getter.
        const auto& m = korvel::custom_member_of(g);
        EXPECT_EQ(m.id, korvel::kFirstCustomId + g);
        EXPECT_EQ(m.getter_position, korvel::kFirstCustomGetter + g);
        EXPECT_STREQ(m.getter_name, sim::device_operation_name(m.getter_position));
        if (m.legacy_alias != 0) from_members[m.legacy_alias] = m.id;
    }
    std::map<TW_UINT16, TW_UINT16> from_table;
    // Both maps go alias to generic; equality means each member's alias appears in the table with
    // the same target and the table holds no alias that no member claims.
    for (const auto& a : korvel::legacy_alias_table()) from_table[a.alias] = a.generic;
    EXPECT_EQ(from_members, from_table);
    EXPECT_EQ(from_table.size(), 21u);
}

TEST_F(dispatch_test, AliasAnswersAsItsGenericIdOnlyWhenTheOptionExists) {
    open(sim::default_profile());
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
        Twain::Capability via_alias = get(0x8112, msg);
        Twain::Capability direct = get(0x8801, msg);
        EXPECT_EQ(via_alias.Cap, 0x8112);
        EXPECT_EQ(via_alias.ConType, direct.ConType);
        // Alias and generic give byte-identical containers; only Cap differs, keeping the id asked
        // for.
        EXPECT_EQ(h.handle_bytes(via_alias.hContainer), h.handle_bytes(direct.hContainer));
    }
    // open expects exactly one open source, so the process state is cleared before reopening.
    korvel::reset_process_state();
    sim::scenario s = sim::default_profile();
    // Removing getter 16 drops the option behind 0x8801, and with it both the generic id and its
    // alias.
    s.options.erase(16);
    open(s);
    Twain::Capability cap(0x8112);
    EXPECT_EQ(call(MSG_GET, cap), Result::failure(TWCC_CAPUNSUPPORTED));
    cap.Cap = 0x8801;
    EXPECT_EQ(call(MSG_GET, cap), Result::failure(TWCC_CAPUNSUPPORTED));
}

// Every reply carries the id the application asked for, whichever handler
// built it: standard, vendor, custom, or a copy under a second id.
TEST_F(dispatch_test, ReplyKeepsTheIdAskedFor) {
    korvel::korvel_ds& ds = open(sim::default_profile());
    std::vector<TW_UINT16> ids;
    for (const auto& entry : ds.cap_maps.handlers) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    // These three ids must be registered so the loop below covers each of them.
    for (TW_UINT16 must : {TW_UINT16{ICAP_YRESOLUTION}, TW_UINT16{0x8106}, TW_UINT16{0x8112}})
        ASSERT_TRUE(std::binary_search(ids.begin(), ids.end(), must)) << must;
    int replies = 0;
    for (TW_UINT16 id : ids) {
        for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET}) {
            Twain::Capability cap(id);
            // Failed messages and replies without a container, as a custom MSG_RESET gives, are
            // skipped.
            if (call(msg, cap).return_code != TWRC_SUCCESS || cap.hContainer == nullptr) continue;
            ++replies;
            EXPECT_EQ(cap.Cap, id) << "id 0x" << std::hex << id << " msg " << msg;
        }
    }
    // Requiring more replies than ids keeps the test from passing when nearly every message is
    // skipped.
    EXPECT_GT(replies, static_cast<int>(ids.size()));
}

// No MSG_GET answers an enumeration of nothing, whether the scanner lists
// its values or has no options at all.
TEST_F(dispatch_test, NoEmptyEnumerations) {
    for (const bool profile : {true, false}) {
        SCOPED_TRACE(profile ? "default profile" : "scanner without options");
        // An empty scenario is a scanner with no options at all.
        korvel::korvel_ds& ds = open(profile ? sim::default_profile() : sim::scenario{});
        std::vector<TW_UINT16> ids;
        for (const auto& entry : ds.cap_maps.handlers) ids.push_back(entry.first);
        for (TW_UINT16 id : ids) {
            Twain::Capability cap(id);
            if (call(MSG_GET, cap).return_code != TWRC_SUCCESS) continue;
            if (cap.ConType != TWON_ENUMERATION) continue;
            // NumItems at offset 2 must be positive.
            EXPECT_GT(field<TW_UINT32>(cap, 2), 0u) << "id 0x" << std::hex << id;
        }
        // The simulated scanner lists the values of the vendor list options.
        for (TW_UINT16 id : {0x8007, 0x8022, 0x8104, 0x8113}) {
            // Only the default profile lists these values; the scanner without options skips the
            // check.
            if (!profile) break;
            EXPECT_EQ(get(id).ConType, TWON_ENUMERATION) << "id 0x" << std::hex << id;
        }
        // Cleared so the next round's open finds no source left from this one.
        korvel::reset_process_state();
    }
}

TEST_F(dispatch_test, ResetAllWritesEveryCustomDefaultOnce) {
    // Only custom ids and their aliases stay registered, so every write comes from a custom
    // handler.
    keep_custom_only(open(sim::default_profile()));
    sim::sim().writes.clear();
    sim::option* deskew = sim::option_at(sim::getters::auto_deskew);
    deskew->write_result = 0x100;  // one refusal stops nothing
    Twain::Capability none(0);
    EXPECT_EQ(call(MSG_RESETALL, none), Result::success());

    std::map<int32_t, int> writes;
    // Writes are counted per option number, so an option reached through both its custom id and an
    // alias must still show 1.
    for (const sim::write& w : sim::sim().writes) ++writes[w.option];
    std::map<int32_t, int> expected;
    for (int getter : {16, 17, 18, 19, 39, 43, 45, 46, 47, 48, 57, 59, 62, 66})
        expected[sim::option_at(getter)->number] = 1;  // 16 also through its alias 0x8112
    EXPECT_EQ(writes, expected);
    // Each write is the default the option reports.
    for (const sim::write& w : sim::sim().writes) {
        // The option at getter 45 reports 128 as its default; the first four bytes of its write
        // hold that int32 in host order.
        if (w.option == sim::option_at(45)->number) {
            int32_t v;
            std::memcpy(&v, w.bytes.data(), 4);
            EXPECT_EQ(v, 128);
        }
        // String options are written as text, here their reported default.
        if (w.option == sim::option_at(16)->number) {
            EXPECT_EQ(w.text, "Auto");
        }
    }
}

// Standard, vendor and custom ids that reach one device option: each option
// is written once, with the default the device reports, whatever order the
// capability maps hold their ids in.
TEST_F(dispatch_test, ResetAllGivesEachOptionTheDevicesDefaultOnce) {
    constexpr int32_t kDeviceXferCount = 3;  // not TWAIN's -1
    // Three rounds, each on a fresh source with a differently ordered flag map.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        sim::scenario s = sim::default_profile();
        s.options[sim::getters::xfer_count].reports = {
            {sim::option_value(kDeviceXferCount), skanvel::kValueDefault},
            {sim::option_value(int32_t{7}), skanvel::kValueCurrent}};
        korvel::korvel_ds& ds = open(std::move(s));
        // Another order of the same ids, as another run of the process may have.
        korvel::cap_flag_map shuffled(ds.cap_maps.query_flags.begin(),
                                      ds.cap_maps.query_flags.end(),
                                      ds.cap_maps.query_flags.bucket_count() + 7 * round);
        // Rebuilding the unordered map with 0, 7 and then 14 extra buckets changes its iteration
        // order while keeping the same ids and flags, so the once-per-option result cannot rest on
        // one order.
        ds.cap_maps.query_flags = std::move(shuffled);
        sim::sim().writes.clear();
        Twain::Capability none(0);
        ASSERT_EQ(call(MSG_RESETALL, none), Result::success());

        std::map<int32_t, int> writes;
        for (const sim::write& w : sim::sim().writes) {
            // Only accepted writes, those with result 0, are counted.
            if (w.result == 0) ++writes[w.option];
        }
        for (const auto& [option, count] : writes) EXPECT_EQ(count, 1) << "option " << option;
        const sim::option_value* count = sim::current_value(sim::getters::xfer_count);
        ASSERT_NE(count, nullptr);
        // After the reset the current value is the reported default 3, replacing the starting 7.
        EXPECT_EQ(std::get<int32_t>(*count), kDeviceXferCount);
        const sim::option_value* resolution = sim::current_value(sim::getters::resolution);
        ASSERT_NE(resolution, nullptr);
        EXPECT_EQ(std::get<int32_t>(*resolution), 200);
        // The record of options already reset is cleared once MSG_RESETALL returns.
        EXPECT_FALSE(ds.cap_maps.options_reset.has_value());
        korvel::reset_process_state();
    }
}

TEST_F(dispatch_test, ResetAllStopsAtAThrowingHandler) {
    korvel::korvel_ds& ds = open(sim::default_profile());
    // Emptying both maps leaves only the two ids registered below.
    ds.cap_maps.handlers.clear();
    ds.cap_maps.query_flags.clear();
    int calls = 0;
    korvel::register_capability(ds, 0x9000, korvel::kQueryFull,
                                [&](Twain::Msg, Twain::Capability&) -> Result {
                                    ++calls;
                                    throw Twain::ContainerException();
                                });
    korvel::register_capability(ds, 0x9001, korvel::kQueryReadOnly,
                                [&](Twain::Msg, Twain::Capability&) -> Result {
                                    ++calls;
                                    return Result::success();
                                });
    Twain::Capability none(0);
    // The handler's exception becomes TWCC_BADVALUE for the whole MSG_RESETALL.
    EXPECT_EQ(call(MSG_RESETALL, none), Result::failure(TWCC_BADVALUE));
    EXPECT_EQ(calls, 1);  // the read-only id is never reset
}

}  // namespace

namespace {

// The finished table on the realistic scanner: every resettable id answers
// MSG_RESETALL without stopping it, and the scanner learns the defaults of
// the values the source keeps.
TEST_F(dispatch_test, ResetAllWithEveryHandlerOnTheProfile) {
    open(sim::default_profile());
    // Clearing the call log makes the counts below cover only this MSG_RESETALL.
    sim::sim().log.clear();
    Twain::Capability none(0);
    EXPECT_EQ(call(MSG_RESETALL, none), Result::success());
    EXPECT_EQ(sim::count_calls("set_compression(0,0)"), 1);
    EXPECT_EQ(sim::count_calls("set_xfer_mech(0)"), 1);
    // The simulator must have flagged nothing during the reset.
    EXPECT_TRUE(sim::sim().violations.empty());
}

}  // namespace
