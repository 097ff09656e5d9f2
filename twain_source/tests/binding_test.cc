// Binding the scanner library, opening the scanner and the codes of a failed
// open, "first.cfg", and the source manager library the entry loads itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "entry/entry.h"
#include "entry/source_identity.h"
#include "kvtest/environment.h"
#include "scanner/skanvel_binding.h"
#include "twain_harness/harness.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using Twain::Result;
using twain_test::twain_harness;
namespace fs = std::filesystem;

// A new folder made the current directory for one test; still_here() tells
// whether the process is still in that folder (same device and inode).
class start_folder {
public:
    // at_ records the entered folder's device and inode. entered_ stays false when the guard did
    // not enter the folder or "." cannot be stat'ed, so a test can stop early rather than compare
    // against a zeroed stat.
    explicit start_folder(const std::string& path) : guard_(made(path)) {
        entered_ = guard_.entered() && ::stat(".", &at_) == 0;
    }
    bool entered() const { return entered_; }
    // Compares device and inode, not a path string, so the answer does not depend on how the
    // folder's path is spelled.
    bool still_here() const {
        struct stat now {};
        return ::stat(".", &now) == 0 && now.st_ino == at_.st_ino && now.st_dev == at_.st_dev;
    }

private:
    // Returns the same reference it was given, so the folder is created inside guard_'s
    // initializer, before the guard takes the folder as current.
    static const std::string& made(const std::string& path) {
        fs::create_directories(path);
        return path;
    }

    // guard_ has to stay the first member, because members are built in the order they are
    // declared. Its initializer calls made(), which creates the folder before the guard enters it.
    // at_ and entered_ are then filled in the constructor body.
    kvtest::CwdGuard guard_;
    struct stat at_ {};
    bool entered_ = false;
};

class binding_test : public ::testing::Test {
protected:
    // The scanner binding and the list of open sources are process-wide, so they are reset on both
    // sides of each test to stop one test's library or sources leaking into the next.
    void SetUp() override { korvel::reset_process_state(); }
    void TearDown() override { korvel::reset_process_state(); }

    Result call(int app, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return korvel::route_to_source(&h.app(app), dg, dat, msg, data);
    }
    // By default the test sends DAT_ENTRYPOINT MSG_SET before MSG_OPENDS, and the answer to
    // MSG_SET is ignored. With send_entry_points false, the source is left to load the source
    // manager library itself, as the last test checks.
    Result open(int app = 0, bool send_entry_points = true) {
        if (send_entry_points) {
            TW_ENTRYPOINT ep{};
            kv_dsm_get_entrypoint(&ep);
            call(app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &ep);
        }
        TW_IDENTITY ds = korvel::source_identity();
        return call(app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds);
    }
    Result close(int app = 0) {
        TW_IDENTITY ds{};
        return call(app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ds);
    }
    size_t source_count() const { return korvel::process().open_sources.size(); }

    twain_harness h;
};

// Unlisted codes go to the default branch: code + 0x8000 in 32 bits, cut to 16. For example,
// 0x1234 gives 0x9234. -1 is 0xFFFFFFFF, which wraps to 0x7FFF. 0x8000 gives 0x10000, which cuts
// to 0x0000, the same value as TWCC_SUCCESS.
TEST_F(binding_test, OpenScannerCodesMapToConditionCodes) {
    const std::pair<int32_t, uint16_t> table[] = {
        {0, TWCC_SUCCESS},
        {0x100, TWCC_BADVALUE},
        {0x103, TWCC_DENIED},
        {0x10C, TWCC_BADCAP},
        {0x10D, TWCC_OPERATIONERROR},
        {0x10F, TWCC_FILENOTFOUND},
        {0x111, TWCC_FILEWRITEERROR},
        {0xDE00, TWCC_CHECKDEVICEONLINE},
        {0xDE01, TWCC_BADPROTOCOL},
        {0xDE07, TWCC_NOMEDIA},
        {0xDE09, TWCC_PAPERDOUBLEFEED},
        {0xDE0A, TWCC_PAPERJAM},
        {0xDE0E, TWCC_DAMAGEDCORNER},
        {0x1234, 0x9234},
        {-1, 0x7FFF},
        {0x101, 0x8101},
        {0x8000, 0x0000},
        {0x7FFF, 0xFFFF},
    };
    for (const auto& [code, condition] : table) {
        SCOPED_TRACE(code);
        EXPECT_EQ(korvel::open_result_condition(code), condition);
    }
}

// A device handed back counts as an open even with failure code 0xDE00. Without a device, every
// case fails, even code 0, which fails with condition TWCC_SUCCESS. Because no other source is
// open, each failure unbinds straight away.
TEST_F(binding_test, FailedOpenScannerAnswersTheMappedCodeAndUnbindsTheLibrary) {
    struct {
        int32_t code;
        bool device;
        Result expected;
    } cases[] = {
        {0xDE00, true, Result::success()},
        {0xDE00, false, Result::failure(TWCC_CHECKDEVICEONLINE)},
        {0x1234, false, Result::failure(0x9234)},
        {-1, false, Result::failure(0x7FFF)},
        {0, false, Result::failure(TWCC_SUCCESS)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh scenario for each case, so one case's open result cannot carry into the next.
        skanvel_sim::scenario s;
        s.open_result = c.code;
        s.open_gives_device = c.device;
        h.use_scenario(s);
        EXPECT_EQ(open(), c.expected);
        if (c.device) {
            EXPECT_EQ(source_count(), 1u);
            EXPECT_EQ(close(), Result::success());
        } else {
            EXPECT_EQ(source_count(), 0u);
            EXPECT_THAT(h.sim().log, ElementsAre("initialize(0)", "open_scanner(0x7a5e5101)",
                                                 "uninitialize(0)"));
        }
        // Both branches end with skanvel unloaded: the success branch through close, the failure
        // branches through open_ds's own unbinding.
        EXPECT_FALSE(h.skanvel_loaded());
        EXPECT_TRUE(h.clean());
    }
}

// The first open binds skanvel. The second open finds it bound, so it skips initialize. Because
// source 0 stays open, the failed open neither unbinds the library nor touches source 0's device.
TEST_F(binding_test, FailedOpenLeavesAnotherApplicationsScannerAlone) {
    ASSERT_EQ(open(0), Result::success());
    skanvel_sim::scenario s;
    s.open_result = 0x10D;
    s.open_gives_device = false;
    h.use_scenario(s);
    EXPECT_EQ(open(1), Result::failure(TWCC_OPERATIONERROR));
    EXPECT_THAT(h.sim().log,
                ElementsAre("open_scanner(0x7a5e5101)"));  // no second initialize, no unbinding
    EXPECT_TRUE(h.skanvel_loaded());
    EXPECT_EQ(h.sim().live_devices, 1);
    EXPECT_EQ(source_count(), 1u);
    EXPECT_EQ(close(0), Result::success());
    // Closing the last source releases its device and only then uninitializes the library.
    EXPECT_THAT(h.sim().log,
                ElementsAre("open_scanner(0x7a5e5101)", "release()", "uninitialize(0)"));
    EXPECT_TRUE(h.clean());
}

// A nonzero initialize makes bind_scanner_library return false, but open_ds checks only bound(),
// so the open still goes ahead.
TEST_F(binding_test, InitializeFailureDoesNotStopTheOpen) {
    skanvel_sim::scenario s;
    s.initialize_result = 1;
    h.use_scenario(s);
    EXPECT_EQ(open(), Result::success());
    EXPECT_EQ(close(), Result::success());
    EXPECT_TRUE(h.clean());
}

// Each arrangement leaves bind_scanner_library without a loaded library, so open_ds answers BUMMER
// before any skanvel call. The last check shows the library beside the tests was not loaded
// instead.
TEST_F(binding_test, WithoutTheLibraryEveryOpenIsBummer) {
    const std::string empty = h.temp_dir() + "/empty";
    fs::create_directories(empty);
    struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"no AppDirectory value", [&] { h.remove_app_directory(); }},
        {"empty AppDirectory value", [&] { h.set_app_directory(""); }},
        {"folder without the library", [&] { h.set_app_directory(empty); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(open(), Result::failure(TWCC_BUMMER));
        EXPECT_EQ(source_count(), 0u);
        EXPECT_TRUE(h.sim().log.empty());
        EXPECT_FALSE(h.skanvel_loaded(twain_harness::bin_dir()));
    }
}

// bound() fails before initialize is looked at, so the module stays loaded. The second open frees
// that earlier module before loading again, and only the process reset unloads it.
TEST_F(binding_test, LibraryMissingAnExportIsNeverInitialisedAndStaysLoaded) {
    const std::string folder = twain_harness::bin_dir() + "/skanvel_noonline";
    h.set_app_directory(folder);
    EXPECT_EQ(open(), Result::failure(TWCC_BUMMER));
    EXPECT_EQ(open(), Result::failure(TWCC_BUMMER));
    EXPECT_THAT(h.sim().log, Not(Contains("initialize(0)")));
    EXPECT_TRUE(h.skanvel_loaded(folder));
    korvel::reset_process_state();
    EXPECT_FALSE(h.skanvel_loaded(folder));
}

// A failed load in the empty folder may retry with the current directory moved to that folder.
// Both the failing open and the succeeding open must leave the process in the start folder.
TEST_F(binding_test, RetryInTheLibraryFolderRestoresTheCurrentDirectory) {
    const std::string empty = h.temp_dir() + "/empty";
    fs::create_directories(empty);
    const start_folder start(h.temp_dir() + "/start");
    ASSERT_TRUE(start.entered());

    h.set_app_directory(empty);
    EXPECT_EQ(open(), Result::failure(TWCC_BUMMER));
    EXPECT_TRUE(start.still_here());

    h.set_app_directory(twain_harness::bin_dir());
    EXPECT_EQ(open(), Result::success());
    EXPECT_TRUE(start.still_here());
    EXPECT_EQ(close(), Result::success());
}

// The library here loads only once its own folder is the current directory, so it is reached only
// through the retry in load_library_with_dir_fallback.
TEST_F(binding_test, LibraryNeedingItsFolderLoadsThroughTheRetryAndTheDirectoryComesBack) {
    const std::string folder = twain_harness::bin_dir() + "/korvel_cwd_skanvel";
    const start_folder start(h.temp_dir() + "/start");
    ASSERT_TRUE(start.entered());

    h.set_app_directory(folder);
    // 0x10D is the library's own answer: it was loaded, bound and called.
    EXPECT_EQ(open(), Result::failure(TWCC_OPERATIONERROR));
    EXPECT_TRUE(start.still_here());
    // open_ds unbinds on a failed open when no other source is open, which also frees the module.
    EXPECT_EQ(korvel::scanner_library().module, nullptr);  // no other source: unbound again
}

// first_cfg_path keeps the module path up to its last slash and appends first.cfg. Only a value
// read as exactly 1 turns flow on: 2, 0 and yes all fail, as do a missing file or section, which
// leave the default 0. The second case shows that section and key names match regardless of case
// and that the spaces are ignored.
TEST_F(binding_test, FirstCfgLiesBesideTheModuleAndOnlyOneTurnsFlowOn) {
    EXPECT_EQ(korvel::first_cfg_path(), twain_harness::bin_dir() + "/first.cfg");
    const std::string cfg = h.temp_dir() + "/first.cfg";
    struct {
        const char* text;  // null: no file
        bool flow;
    } cases[] = {
        {"[twain-app]\nflow=1\n", true},
        {"[TWAIN-APP]\n Flow = 1 \n", true},
        {"[twain-app]\nflow=2\n", false},
        {"[twain-app]\nflow=0\n", false},
        {"[twain-app]\nflow=yes\n", false},
        {"[other]\nflow=1\n", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no file");
        fs::remove(cfg);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is read.
        if (c.text) std::ofstream(cfg) << c.text;
        EXPECT_EQ(korvel::flow_mode_configured(cfg), c.flow);
    }
}

// Without entry points from the application, the open loads the source manager itself. Closing the
// last source unloads it and clears the entry, and the next open loads it again.
TEST_F(binding_test, SourceManagerLoadedByTheEntryIsUnloadedWithTheLastSource) {
    ASSERT_EQ(open(0, false), Result::success());
    EXPECT_NE(korvel::process().dsm_module, nullptr);
    EXPECT_NE(korvel::process().dsm_entry, nullptr);
    ASSERT_EQ(close(0), Result::success());
    EXPECT_EQ(korvel::process().dsm_module, nullptr);
    EXPECT_EQ(korvel::process().dsm_entry, nullptr);
    ASSERT_EQ(open(0, false), Result::success());
    EXPECT_NE(korvel::process().dsm_entry, nullptr);
    ASSERT_EQ(close(0), Result::success());
    EXPECT_TRUE(h.clean());
}

}  // namespace
