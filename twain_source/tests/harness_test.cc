// The harness, the source manager stand-in and the simulated scanner, proved
// end to end with the test data source.
#include "twain_harness/harness.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "win32/global_memory.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using twain_test::twain_harness;
namespace sim = skanvel_sim;

// The test data source, built in the same folder as the test program.
std::string test_source() { return twain_harness::bin_dir() + "/twain_test_source.ds"; }

// Every test in this fixture starts with the test source loaded; a failed load stops the test
// before its body runs.
class harness_road : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(h.load_source(test_source()), 0u); }
    twain_harness h;
};

// Opening should load the scanner library through AppDirectory, initialise it and open one device.
// Closing should release the device, uninitialise and unload the library. The open_scanner
// argument is compared exactly as logged.
TEST_F(harness_road, OpensTheScannerFoundThroughTheRegistry) {
    EXPECT_FALSE(h.skanvel_loaded());
    ASSERT_EQ(h.open_ds(), TWRC_SUCCESS);
    EXPECT_TRUE(h.skanvel_loaded());
    EXPECT_THAT(h.sim().log, ElementsAre("initialize(0)", "open_scanner(0x7a5e5101)"));
    EXPECT_EQ(h.sim().live_devices, 1);
    ASSERT_EQ(h.close_ds(), TWRC_SUCCESS);
    EXPECT_THAT(h.sim().log, ElementsAre("initialize(0)", "open_scanner(0x7a5e5101)", "release()",
                                         "uninitialize(0)"));
    // Closing the only open source must unload the library entirely, not just release the device.
    EXPECT_FALSE(h.skanvel_loaded());
    EXPECT_TRUE(h.clean());
}

// Three ways for the registry to lead nowhere; each must fail the open with TWCC_BUMMER before the
// scanner is touched.
TEST_F(harness_road, ScannerIsNotFoundWhenTheRegistryPointsElsewhere) {
    const std::string elsewhere = h.temp_dir() + "/empty";
    std::filesystem::create_directories(elsewhere);
    struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"folder without the library", [&] { h.set_app_directory(elsewhere); }},
        {"no AppDirectory value", [&] { h.remove_app_directory(); }},
        {"no registry file", [&] { std::filesystem::remove(h.registry_file()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from a working registry, because the previous case changed or
        // removed the file.
        h.set_app_directory(twain_harness::bin_dir());
        c.arrange();
        EXPECT_EQ(h.open_ds(), TWRC_FAILURE);
        EXPECT_EQ(h.status().ConditionCode, TWCC_BUMMER);
        // An empty log shows that no scanner function was called.
        EXPECT_TRUE(h.sim().log.empty());
        // Checked against the bin folder by name, because the arrangement may have pointed
        // app_directory_ elsewhere or cleared it.
        EXPECT_FALSE(h.skanvel_loaded(twain_harness::bin_dir()));
    }
}

// A library without is_scanner_online fails the open before initialize is called.
TEST_F(harness_road, LibraryWithoutOnlineExportIsNeverInitialised) {
    h.set_app_directory(twain_harness::noonline_dir());
    EXPECT_EQ(h.open_ds(), TWRC_FAILURE);
    EXPECT_EQ(h.status().ConditionCode, TWCC_BUMMER);
    EXPECT_THAT(h.sim().log, Not(Contains("initialize(0)")));
    EXPECT_TRUE(h.skanvel_loaded());  // a library lacking an export stays loaded
}

// Events are taken in the listed order. Each 1000-byte image arrives in 300-byte chunks: 300, 300,
// 300 and finally 100.
TEST_F(harness_road, ScriptedScanIsAnnouncedTransferredAndEnded) {
    sim::scenario s;
    s.events = {skanvel::kEventImageReady, 0, skanvel::kEventScanEnded};
    for (uint8_t fill : {0x11, 0x22}) {
        sim::image img;
        img.bytes.assign(1000, fill);
        img.chunk_size = 300;
        s.images.push_back(img);
    }
    h.use_scenario(s);
    ASSERT_EQ(h.open_ds(), TWRC_SUCCESS);
    ASSERT_EQ(h.enable_ds(false), TWRC_SUCCESS);
    // The first event leads to MSG_XFERREADY as a notification, while the event record itself is
    // answered TWRC_NOTDSEVENT.
    EXPECT_EQ(h.process_event(), TWRC_NOTDSEVENT);
    EXPECT_THAT(h.notified_messages(), ElementsAre(MSG_XFERREADY));

    std::vector<TW_HANDLE> handles;
    TW_UINT16 pending = 1;
    // pending starts at 1 only to enter the loop; with two images, MSG_ENDXFER reports 1 and then
    // 0.
    while (pending) {
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(h.native_transfer(&handle), TWRC_XFERDONE);
        handles.push_back(handle);
        ASSERT_EQ(h.pending_xfers(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    }
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(h.handle_bytes(handles[0]), std::vector<uint8_t>(1000, 0x11));
    EXPECT_EQ(h.handle_bytes(handles[1]), std::vector<uint8_t>(1000, 0x22));
    // The application owns both handles until it frees them, so two stay live.
    EXPECT_EQ(h.memory().live_handles, 2);

    EXPECT_EQ(h.process_event(), TWRC_NOTDSEVENT);  // nothing
    EXPECT_EQ(h.process_event(), TWRC_NOTDSEVENT);  // scanning ended
    EXPECT_THAT(h.notified_messages(), ElementsAre(MSG_XFERREADY, MSG_CLOSEDSOK));
    // Notifications carry the loaded source's Id and the Id of application 0.
    const auto n = h.notifications();
    EXPECT_EQ(n[0].source_id, h.source_id());
    EXPECT_EQ(n[0].app_id, h.app().Id);
    EXPECT_EQ(h.disable_ds(), TWRC_SUCCESS);
    EXPECT_EQ(h.close_ds(), TWRC_SUCCESS);

    EXPECT_FALSE(h.clean());  // the application still holds the two images
    // Freeing both images brings the counters back to their baselines.
    for (TW_HANDLE handle : handles) h.free_handle(handle);
    EXPECT_TRUE(h.clean());
}

// The callback refuses the announcement; the recorded answer is TWRC_FAILURE and no transfer
// follows.
TEST_F(harness_road, RefusedNotificationLeavesNothingToTransfer) {
    sim::scenario s;
    s.events = {skanvel::kEventImageReady};
    // A default image is enough, since it is never transferred.
    s.images.push_back(sim::image{});
    h.use_scenario(s);
    h.set_notification_answer(TWRC_FAILURE);
    ASSERT_EQ(h.open_ds(), TWRC_SUCCESS);
    ASSERT_EQ(h.enable_ds(false), TWRC_SUCCESS);
    h.process_event();
    ASSERT_EQ(h.notifications().size(), 1u);
    EXPECT_EQ(h.notifications()[0].answer, TWRC_FAILURE);
    TW_HANDLE handle = nullptr;
    EXPECT_EQ(h.native_transfer(&handle), TWRC_FAILURE);  // the source never reached state 6
    EXPECT_EQ(h.close_ds(), TWRC_SUCCESS);
    EXPECT_TRUE(h.clean());
}

TEST_F(harness_road, InjectedAllocationFailureReachesTheSource) {
    sim::scenario s;
    s.events = {skanvel::kEventImageReady};
    sim::image img;
    img.bytes.assign(64, 1);
    s.images.push_back(img);
    h.use_scenario(s);
    ASSERT_EQ(h.open_ds(), TWRC_SUCCESS);
    ASSERT_EQ(h.enable_ds(false), TWRC_SUCCESS);
    h.process_event();
    // Following the pattern shown in AllocationFailuresCanBeInjected, (0, 1) makes the very next
    // allocation fail, the one for the image handle.
    h.fail_allocations(0, 1);
    TW_HANDLE handle = nullptr;
    EXPECT_EQ(h.native_transfer(&handle), TWRC_FAILURE);
    // The failure appears as TWCC_LOWMEMORY, a null handle and exactly one counted failed
    // allocation.
    EXPECT_EQ(h.status().ConditionCode, TWCC_LOWMEMORY);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(h.memory().failed_allocations, 1u);
    EXPECT_EQ(h.sim().live_images, 0);  // the source released the image
    EXPECT_EQ(h.close_ds(), TWRC_SUCCESS);
    EXPECT_TRUE(h.clean());
}

// The resolution option reports 600 as current. GETCURRENT must return it as a one-value container
// holding a FIX32 item with whole part 600.
TEST_F(harness_road, OptionValuesReachTheSourceThroughTheValueCallback) {
    sim::scenario s;
    sim::option res;
    res.number = 3;
    res.reports = {{int32_t{600}, skanvel::kValueCurrent}};
    s.options[sim::getters::resolution] = res;
    h.use_scenario(s);
    ASSERT_EQ(h.open_ds(), TWRC_SUCCESS);
    TW_CAPABILITY cap{ICAP_XRESOLUTION, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(h.call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
    // The container handle belongs to the caller, so it is read and then freed before clean()
    // runs.
    const std::vector<uint8_t> bytes = h.handle_bytes(cap.hContainer);
    ASSERT_EQ(bytes.size(), kTwOneValueSize);
    TW_UINT16 type = 0;
    TW_FIX32 value{};
    // Fields are copied out by byte offset rather than cast, so the record's packing and alignment
    // do not matter here.
    std::memcpy(&type, bytes.data() + kTwItemTypeOffset, sizeof type);
    std::memcpy(&value, bytes.data() + kTwOneValueItemOffset, sizeof value);
    EXPECT_EQ(type, TWTY_FIX32);
    EXPECT_EQ(value.Whole, 600);
    h.free_handle(cap.hContainer);
    EXPECT_EQ(h.close_ds(), TWRC_SUCCESS);
    EXPECT_TRUE(h.clean());
}

// Uses the default profile, which gives three pages; the resolution is set to 75 by moving the
// current flag onto the report whose value is 75.
TEST_F(harness_road, DefaultProfileDeliversReadablePages) {
    h.use_default_profile();
    sim::option& res = h.sim().scn.options[sim::getters::resolution];
    for (auto& r : res.reports) {  // scan at 75 dots per inch to keep the test quick
        r.flags &= ~skanvel::kValueCurrent;
        if (std::get<int32_t>(r.value) == 75) r.flags |= skanvel::kValueCurrent;
    }
    ASSERT_EQ(h.open_ds(), TWRC_SUCCESS);
    ASSERT_EQ(h.enable_ds(false), TWRC_SUCCESS);
    h.process_event();
    ASSERT_THAT(h.notified_messages(), ElementsAre(MSG_XFERREADY));
    std::vector<std::vector<uint8_t>> pages;
    TW_UINT16 pending = 1;
    while (pending) {
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(h.native_transfer(&handle), TWRC_XFERDONE);
        pages.push_back(h.handle_bytes(handle));
        h.free_handle(handle);
        h.pending_xfers(MSG_ENDXFER, &pending);
    }
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& dib : pages) {
        // Offsets 4 and 14 of the 40-byte bitmap info header hold biWidth and biBitCount.
        ASSERT_GT(dib.size(), 40u);
        int32_t width = 0;
        uint16_t bits = 0;
        std::memcpy(&width, dib.data() + 4, sizeof width);
        std::memcpy(&bits, dib.data() + 14, sizeof bits);
        // Width is 8.27 inches at 75 dots per inch, rounded: 620.25 + 0.5 = 620.75, truncated to
        // 620 pixels.
        EXPECT_EQ(width, static_cast<int>(8.27 * 75 + 0.5));
        EXPECT_EQ(bits, 24);
    }
    // The first two pages must differ in content.
    EXPECT_NE(pages[0], pages[1]);
    h.process_event();
    EXPECT_THAT(h.notified_messages(), ElementsAre(MSG_XFERREADY, MSG_CLOSEDSOK));
    EXPECT_EQ(h.close_ds(), TWRC_SUCCESS);
    EXPECT_TRUE(h.clean());
}

// A staged copy in the temporary folder loads and opens like the original, and a side file can be
// written next to it.
TEST(harness_staging, StagedSourceLoadsFromTheTemporaryFolder) {
    twain_harness h;
    const std::string staged = h.stage_source(test_source());
    ASSERT_FALSE(staged.empty());
    EXPECT_EQ(std::filesystem::path(staged).parent_path(), std::filesystem::path(h.temp_dir()));
    const std::string cfg = h.write_temp_file("first.cfg", "[twain-app]\nflow=1\n");
    EXPECT_EQ(std::filesystem::path(cfg).parent_path(),
              std::filesystem::path(staged).parent_path());
    ASSERT_NE(h.load_source(staged), 0u);
    EXPECT_EQ(h.open_ds(), TWRC_SUCCESS);
    EXPECT_EQ(h.close_ds(), TWRC_SUCCESS);
    EXPECT_TRUE(h.clean());
}

// Calls the memory functions directly through the entry points to check lock counting, leak
// detection and blocks the manager did not allocate.
TEST(harness_memory, CountsHandlesAndLocks) {
    twain_harness h;
    TW_ENTRYPOINT ep{};
    kv_dsm_get_entrypoint(&ep);
    TW_HANDLE a = ep.DSM_MemAllocate(16);
    TW_HANDLE b = ep.DSM_MemAllocate(8);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(kv_dsm_handle_size(a), 16u);
    ASSERT_NE(ep.DSM_MemLock(a), nullptr);
    // One lock raises both the lock balance and the count of locked handles, so clean() fails
    // until the block is unlocked and freed.
    EXPECT_EQ(h.memory().lock_balance, 1);
    EXPECT_EQ(h.memory().locked_handles, 1);
    EXPECT_FALSE(h.clean());
    ep.DSM_MemUnlock(a);
    ep.DSM_MemFree(a);
    EXPECT_EQ(h.memory().live_handles, 1);
    EXPECT_FALSE(h.clean());
    ep.DSM_MemFree(b);
    EXPECT_TRUE(h.clean());
    // A block the manager did not hand out: freed all the same, as the
    // standard manager does, but counted apart; locking it is a bad lock.
    TW_HANDLE foreign = std::malloc(4);
    EXPECT_EQ(ep.DSM_MemLock(foreign), foreign);
    ep.DSM_MemUnlock(foreign);
    ep.DSM_MemFree(foreign);
    EXPECT_EQ(ep.DSM_MemLock(nullptr), nullptr);
    // Totals since the harness reset the counters: 2 allocations, 2 matching frees, 1 foreign free
    // and 3 bad locks.
    const kv_dsm_memory_counters c = h.memory();
    EXPECT_EQ(c.allocations, 2u);
    EXPECT_EQ(c.frees, 2u);
    EXPECT_EQ(c.foreign_frees, 1u);
    EXPECT_EQ(c.bad_locks, 3u);
}

// With (2, 2), allocations succeed twice, fail twice, then succeed again, as got[0] to got[4]
// show.
TEST(harness_memory, AllocationFailuresCanBeInjected) {
    twain_harness h;
    h.fail_allocations(2, 2);
    std::vector<TW_HANDLE> got;
    for (int i = 0; i < 5; ++i) got.push_back(kv_dsm_mem_allocate(4));
    EXPECT_NE(got[0], nullptr);
    EXPECT_NE(got[1], nullptr);
    EXPECT_EQ(got[2], nullptr);
    EXPECT_EQ(got[3], nullptr);
    EXPECT_NE(got[4], nullptr);
    EXPECT_EQ(h.memory().failed_allocations, 2u);
    // All five results are freed, including the two nulls, which are counted as foreign frees.
    for (TW_HANDLE g : got) kv_dsm_mem_free(g);
    EXPECT_EQ(h.memory().foreign_frees, 2u);  // the two nulls
    EXPECT_EQ(h.memory().live_handles, 0);
}

// With a null destination, DAT_ENTRYPOINT MSG_GET is answered by the manager itself; the other
// calls go to the loaded source.
TEST(harness_dsm, ApplicationCallsReachTheSourceThroughDsmEntry) {
    twain_harness h;
    ASSERT_NE(h.load_source(test_source()), 0u);
    TW_IDENTITY src = h.source_identity();
    EXPECT_STREQ(src.ProductName, "Harness test source");
    TW_ENTRYPOINT ep{};
    EXPECT_EQ(DSM_Entry(&h.app(), nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &ep), TWRC_SUCCESS);
    const DSMENTRYPROC entry = ep.DSM_Entry;  // no reference into the packed record
    EXPECT_EQ(entry, &DSM_Entry);
    EXPECT_EQ(DSM_Entry(&h.app(), &src, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &ep), TWRC_SUCCESS);
    EXPECT_EQ(DSM_Entry(&h.app(), &src, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &src), TWRC_SUCCESS);
    EXPECT_EQ(DSM_Entry(&h.app(), &src, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &src), TWRC_SUCCESS);
    TW_IDENTITY unknown{};
    unknown.Id = 999;
    // Id 999 names no loaded source, so the status request fails.
    EXPECT_EQ(DSM_Entry(&h.app(), &unknown, DG_CONTROL, DAT_STATUS, MSG_GET, &ep), TWRC_FAILURE);
    EXPECT_TRUE(h.clean());
}

}  // namespace

namespace {

using ::testing::ElementsAre;

// Each shared object exports exactly its listed names.
TEST(exported_surface, LibrariesExportOnlyTheirNames) {
    // Besides exact lists for the scanner libraries and the data source, the manager library is
    // checked by prefix, and a missing file must give an empty list.
    const std::string bin = twain_test::twain_harness::bin_dir();
    EXPECT_THAT(twain_test::exported_symbols(bin + "/libskanvel.so"),
                ElementsAre("initialize", "is_scanner_online", "open_scanner", "uninitialize"));
    EXPECT_THAT(twain_test::exported_symbols(bin + "/skanvel_noonline/libskanvel.so"),
                ElementsAre("initialize", "open_scanner", "uninitialize"));
    EXPECT_THAT(twain_test::exported_symbols(bin + "/twain_test_source.ds"),
                ElementsAre("DS_Entry"));
    const auto dsm = twain_test::exported_symbols(bin + "/libtwaindsm.so.2");
    ASSERT_FALSE(dsm.empty());
    // Every name exported by the manager must be DSM_Entry or start with kv_dsm_.
    for (const std::string& name : dsm) {
        EXPECT_TRUE(name == "DSM_Entry" || name.rfind("kv_dsm_", 0) == 0) << name;
    }
    EXPECT_TRUE(twain_test::exported_symbols(bin + "/no such file").empty());
}

}  // namespace
