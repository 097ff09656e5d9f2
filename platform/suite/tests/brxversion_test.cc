/*
 * Tests for the BRXVersion manager. The fixture points KV_VERSION_RECORD_FILE at records.txt
 * inside a fresh temporary directory. Each test sets or clears KV_VERSION_FAIL with
 * kvtest::EnvGuard for its own span. Running out of memory is reached by refusing each allocation
 * of KVVersion_CreateMgr in turn with FailNthAllocation, and LiveAllocations then shows that
 * nothing was kept.
 */
#include "suite/brxversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "failing_new.h"
#include "kvtest/environment.h"

namespace {

namespace fs = std::filesystem;

class BrxVersion : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        file_ = dir_.path() / "records.txt";
        // Emplaced here rather than built with the fixture, because the file path exists only once
        // SetUp has computed it from the directory.
        env_file_.emplace("KV_VERSION_RECORD_FILE", file_.string());
    }

    // Reads the whole record file as one string. A missing file gives an empty string.
    std::string records() const {
        std::ifstream in(file_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    kvtest::TempDir dir_{"brxversion"};
    fs::path file_;
    std::optional<kvtest::EnvGuard> env_file_;
};

TEST_F(BrxVersion, OneLinePerPostWithEscapedFields) {
    // Cleared with std::nullopt, so a value left in the environment cannot refuse the creation or
    // the posts.
    kvtest::EnvGuard fail("KV_VERSION_FAIL", std::nullopt);
    KVVersionMgr* mgr = nullptr;
    ASSERT_EQ(KVVersion_CreateMgr(&mgr), KVVERSION_OK);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(KVVersion_PostInstallInfo(mgr, "Scanner", "v4 \xe5\xae\x89\xe8\xa3\x85"),
              KVVERSION_OK);
    EXPECT_EQ(KVVersion_PostUninstallInfo(mgr, "Odd\tname", "a\\b\nc\rd"), KVVERSION_OK);
    EXPECT_EQ(KVVersion_PostInstallInfo(mgr, "Scanner", nullptr), KVVERSION_OK);
    KVVersion_DestroyMgr(mgr);
    // The expected text traces the escaping. The tab in the name becomes backslash-t, the single
    // backslash becomes two, and LF and CR become backslash-n and backslash-r. All other bytes
    // pass through unchanged, and a null description leaves an empty last field before the
    // newline.
    EXPECT_EQ(records(),
              "install\tScanner\tv4 \xe5\xae\x89\xe8\xa3\x85\n"
              "uninstall\tOdd\\tname\ta\\\\b\\nc\\rd\n"
              "install\tScanner\t\n");
}

TEST_F(BrxVersion, CreateFailureSettingLeavesNullManager) {
    kvtest::EnvGuard fail("KV_VERSION_FAIL", "create");
    // Preset to a non-null value, so that seeing null afterwards proves CreateMgr cleared the
    // pointer.
    KVVersionMgr* mgr = reinterpret_cast<KVVersionMgr*>(0x1);
    EXPECT_EQ(KVVersion_CreateMgr(&mgr), KVVERSION_E_REFUSED);
    EXPECT_EQ(mgr, nullptr);
}

TEST_F(BrxVersion, PostFailureSettingWritesNothing) {
    kvtest::EnvGuard fail("KV_VERSION_FAIL", "post");
    KVVersionMgr* mgr = nullptr;
    ASSERT_EQ(KVVersion_CreateMgr(&mgr), KVVERSION_OK);
    EXPECT_EQ(KVVersion_PostInstallInfo(mgr, "Scanner", ""), KVVERSION_E_REFUSED);
    EXPECT_EQ(KVVersion_PostUninstallInfo(mgr, "Scanner", ""), KVVERSION_E_REFUSED);
    KVVersion_DestroyMgr(mgr);
    // Refused posts return before the file is opened, so the file must not even have been created.
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(BrxVersion, UnwritableFileIsReported) {
    kvtest::EnvGuard fail("KV_VERSION_FAIL", std::nullopt);
    // The directory does not exist. Creation still succeeds because the path is only stored; the
    // first post then fails to open the file.
    kvtest::EnvGuard file("KV_VERSION_RECORD_FILE",
                          (dir_.path() / "missing" / "records.txt").string());
    KVVersionMgr* mgr = nullptr;
    ASSERT_EQ(KVVersion_CreateMgr(&mgr), KVVERSION_OK);
    EXPECT_EQ(KVVersion_PostInstallInfo(mgr, "Scanner", ""), KVVERSION_E_WRITE);
    KVVersion_DestroyMgr(mgr);
}

// Every allocation of the set-up failed in turn: each answers "no memory",
// hands back no manager and keeps nothing allocated.
TEST_F(BrxVersion, CreateOutOfMemoryLeavesNothingBehind) {
    kvtest::EnvGuard fail("KV_VERSION_FAIL", std::nullopt);
    // n counts up from the first allocation of the set-up. Once n passes the number of allocations
    // CreateMgr makes, nothing is refused, the call succeeds and the loop ends.
    for (long n = 1;; ++n) {
        KVVersionMgr* mgr = reinterpret_cast<KVVersionMgr*>(0x1);
        const long before = LiveAllocations();
        int rc = 0;
        bool refused = false;
        {
            FailNthAllocation failing(n);
            rc = KVVersion_CreateMgr(&mgr);
            refused = failing.failed();
        }
        if (!refused) {
            ASSERT_EQ(rc, KVVERSION_OK);
            KVVersion_DestroyMgr(mgr);
            // Creation allocates at least the manager and the copied path. Success before n = 3
            // would mean one of those allocations was never made.
            EXPECT_GT(n, 2) << "the manager and its path were both allocated";
            break;
        }
        EXPECT_EQ(rc, KVVERSION_E_NOMEMORY) << "allocation " << n;
        EXPECT_EQ(mgr, nullptr) << "allocation " << n;
        // Equal counts before and after a refused creation show that whatever it had allocated was
        // freed again.
        EXPECT_EQ(LiveAllocations(), before) << "allocation " << n;
    }
}

TEST_F(BrxVersion, MissingArguments) {
    EXPECT_EQ(KVVersion_CreateMgr(nullptr), KVVERSION_E_INVALIDARG);
    EXPECT_EQ(KVVersion_PostInstallInfo(nullptr, "Scanner", ""), KVVERSION_E_INVALIDARG);
    KVVersionMgr* mgr = nullptr;
    ASSERT_EQ(KVVersion_CreateMgr(&mgr), KVVERSION_OK);
    EXPECT_EQ(KVVersion_PostUninstallInfo(mgr, nullptr, ""), KVVERSION_E_INVALIDARG);
    KVVersion_DestroyMgr(mgr);
    // Destroying a null manager is accepted, since delete of null does nothing.
    KVVersion_DestroyMgr(nullptr);
    // Every post in this test was refused for its arguments, so the record file was never opened.
    EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
