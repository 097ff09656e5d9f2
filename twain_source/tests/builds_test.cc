// The five model builds as a source manager sees them: their identities,
// their state from load to unload, and the road through the source manager.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "twain_harness/harness.h"

namespace {

using ::testing::ElementsAre;
using twain_test::twain_harness;
using twain_test::without_option_getters;

// device_call is the exact log line expected when this build opens its scanner.
struct model {
    const char* name;
    const char* file;
    const char* device_call;
};
const model kModels[] = {
    {"R5101", "briseltwain5101.ds", "open_scanner(0x7a5e5101)"},
    {"R5102", "briseltwain5102.ds", "open_scanner(0x7a5e5102)"},
    {"R5103", "briseltwain5103.ds", "open_scanner(0x7a5e5103)"},
    {"R5104", "briseltwain5104.ds", "open_scanner(0x7a5e5104)"},
    {"R5105", "briseltwain5105.ds", "open_scanner(0x7a5e5105)"},
};

std::string path_of(const model& m) { return twain_harness::bin_dir() + "/" + m.file; }

// One build loaded with dlopen, as a source manager loads it.
class loaded_build {
public:
    // RTLD_LOCAL keeps each build's symbols to itself, so all five can be loaded side by side.
    // When the load fails, the test records a failure and entry_ stays null, so call() answers
    // TWRC_FAILURE.
    explicit loaded_build(const model& m) : path_(path_of(m)) {
        handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            ADD_FAILURE() << ::dlerror();
            return;
        }
        entry_ = reinterpret_cast<DSENTRYPROC>(::dlsym(handle_, "DS_Entry"));
        EXPECT_NE(entry_, nullptr);
    }
    ~loaded_build() { unload(); }
    loaded_build(const loaded_build&) = delete;
    loaded_build& operator=(const loaded_build&) = delete;
    // Clearing handle_ makes a second unload, and the one in the destructor, do nothing.
    void unload() {
        if (handle_) ::dlclose(handle_);
        handle_ = nullptr;
    }
    // With RTLD_NOLOAD, dlopen returns a handle only when the file is already mapped. That handle
    // adds a reference, which is dropped at once.
    bool still_mapped() const {
        void* h = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) ::dlclose(h);
        return h != nullptr;
    }
    TW_UINT16 call(TW_UINT16 dat, TW_UINT16 msg, void* data) {
        TW_IDENTITY app{};
        app.Id = 77;
        return entry_ ? entry_(&app, DG_CONTROL, dat, msg, data) : TWRC_FAILURE;
    }
    // The 0xFFFF fill makes a MSG_GET that leaves the structure unwritten show up as a wrong
    // condition code.
    TW_UINT16 status() {
        TW_STATUS s{0xFFFF, 0xFFFF};
        EXPECT_EQ(call(DAT_STATUS, MSG_GET, &s), TWRC_SUCCESS);
        return s.ConditionCode;
    }
    // Id is set to 1234 before MSG_GET, and the test checks that the build leaves Id as the caller
    // gave it.
    TW_IDENTITY identity() {
        TW_IDENTITY id{};
        id.Id = 1234;
        EXPECT_EQ(call(DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
        return id;
    }

private:
    std::string path_;
    void* handle_ = nullptr;
    DSENTRYPROC entry_ = nullptr;
};

// True when every byte from from up to size is zero, which catches leftover bytes after a string's
// terminator.
bool nul_from(const char* field, size_t from, size_t size) {
    for (size_t i = from; i < size; ++i)
        if (field[i] != '\0') return false;
    return true;
}

// The nul_from offsets are the string lengths. "v4.1034.2022.8017" is 17 characters, "Brisel" is
// 6, "R5101 Series" is 12, and "BRISELSCAN R5101 TWAIN" is 22.
TEST(ModelBuilds, EachIntroducesItsModel) {
    for (const model& m : kModels) {
        SCOPED_TRACE(m.name);
        loaded_build build(m);
        const TW_IDENTITY id = build.identity();
        EXPECT_EQ(TW_UINT32{id.Id}, 1234u);
        EXPECT_EQ(id.Version.MajorNum, 4);
        EXPECT_EQ(id.Version.MinorNum, 1034);
        EXPECT_EQ(id.Version.Language, TWLG_ENGLISH);
        EXPECT_EQ(id.Version.Country, TWCY_CHINA);
        EXPECT_STREQ(id.Version.Info, "v4.1034.2022.8017");
        EXPECT_EQ(id.ProtocolMajor, 2);
        EXPECT_EQ(id.ProtocolMinor, 3);
        EXPECT_EQ(TW_UINT32{id.SupportedGroups}, 0x40000003u);
        EXPECT_STREQ(id.Manufacturer, "Brisel");
        EXPECT_EQ(std::string(id.ProductFamily), std::string(m.name) + " Series");
        EXPECT_EQ(std::string(id.ProductName), "BRISELSCAN " + std::string(m.name) + " TWAIN");
        EXPECT_TRUE(nul_from(id.Version.Info, 17, sizeof id.Version.Info));
        EXPECT_TRUE(nul_from(id.Manufacturer, 6, sizeof id.Manufacturer));
        EXPECT_TRUE(nul_from(id.ProductFamily, 12, sizeof id.ProductFamily));
        EXPECT_TRUE(nul_from(id.ProductName, 22, sizeof id.ProductName));
    }
}

// ElementsAre requires DS_Entry to be the only exported symbol, not just one of them.
TEST(ModelBuilds, EachExportsDsEntryAlone) {
    for (const model& m : kModels) {
        SCOPED_TRACE(m.name);
        EXPECT_THAT(twain_test::exported_symbols(path_of(m)), ElementsAre("DS_Entry"));
    }
}

TEST(ModelBuilds, R5103IntroducesItselfAsBriselscanR5103) {
    loaded_build build(kModels[2]);
    const TW_IDENTITY id = build.identity();
    EXPECT_STREQ(id.ProductName, "BRISELSCAN R5103 TWAIN");
    EXPECT_STREQ(id.ProductFamily, "R5103 Series");
    EXPECT_STREQ(id.Manufacturer, "Brisel");
    EXPECT_STREQ(id.Version.Info, "v4.1034.2022.8017");
}

// These are prvalues, so they are built in place and the deleted copy constructor is never needed.
// Build 0 answers BUMMER once and SUCCESS on the next read, while builds 1 to 4 still give their
// first BUMMER, which shows each build keeps its own status.
TEST(ModelBuilds, AllFiveLoadedAtOnceKeepTheirOwnState) {
    loaded_build builds[] = {loaded_build(kModels[0]), loaded_build(kModels[1]),
                             loaded_build(kModels[2]), loaded_build(kModels[3]),
                             loaded_build(kModels[4])};
    EXPECT_EQ(builds[0].status(), TWCC_BUMMER);
    EXPECT_EQ(builds[0].status(), TWCC_SUCCESS);
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(kModels[i].name);
        EXPECT_EQ(builds[i].status(), TWCC_BUMMER);  // untouched by the first build's calls
        EXPECT_EQ(std::string(builds[i].identity().ProductFamily),
                  std::string(kModels[i].name) + " Series");
    }
}

// After dlclose the file must no longer be mapped. The reload then answers BUMMER again, so no
// status survived the unload.
TEST(ModelBuilds, UnloadingReallyUnloadsAndAReloadStartsAfresh) {
    loaded_build build(kModels[0]);
    EXPECT_EQ(build.status(), TWCC_BUMMER);
    EXPECT_EQ(build.status(), TWCC_SUCCESS);
    build.unload();
    EXPECT_FALSE(build.still_mapped());
    loaded_build again(kModels[0]);
    EXPECT_EQ(again.status(), TWCC_BUMMER);
}

// Option getter calls are filtered from the log, leaving initialize, this build's own open_scanner
// call and has_ui. Closing the only source unloads skanvel.
TEST(ModelBuilds, EachOpensItsOwnScannerThroughTheSourceManager) {
    for (const model& m : kModels) {
        SCOPED_TRACE(m.name);
        twain_harness h;
        ASSERT_NE(h.load_source(path_of(m)), 0u);
        ASSERT_EQ(h.open_ds(0), TWRC_SUCCESS);
        EXPECT_THAT(without_option_getters(h.sim().log),
                    ElementsAre("initialize(0)", m.device_call, "has_ui()"));
        EXPECT_EQ(h.close_ds(0), TWRC_SUCCESS);
        EXPECT_FALSE(h.skanvel_loaded());
        EXPECT_TRUE(h.clean());
    }
}

// The scanner a build opens is its own model: its serial number and model
// name (read-only strings, passed as the scanner gives them) name it.
TEST(ModelBuilds, EachReportsItsOwnScannersSerialNumberAndModel) {
    for (const model& m : kModels) {
        SCOPED_TRACE(m.name);
        twain_harness h;
        h.use_default_profile();
        ASSERT_NE(h.load_source(path_of(m)), 0u);
        ASSERT_EQ(h.open_ds(0), TWRC_SUCCESS);
        // The product drops the model name's first letter, so R5101 gives the serial number
        // KV5101-0004711.
        const std::string product = std::string(m.name).substr(1);
        const std::pair<TW_UINT16, std::string> expected[] = {
            {CAP_SERIALNUMBER, "KV" + product + "-0004711"}, {0x8025, m.name}};
        for (const auto& [id, text] : expected) {
            TW_CAPABILITY cap{id, TWON_DONTCARE16, nullptr};
            ASSERT_EQ(h.call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
            ASSERT_EQ(cap.ConType, TWON_ONEVALUE);
            const std::vector<uint8_t> bytes = h.handle_bytes(cap.hContainer);
            // The container must be longer than Item's offset plus the text, so at least one byte
            // remains after the expected text.
            ASSERT_GT(bytes.size(), offsetof(TW_ONEVALUE, Item) + text.size());
            const char* item =
                reinterpret_cast<const char*>(bytes.data()) + offsetof(TW_ONEVALUE, Item);
            // strnlen stops at the end of the returned bytes, so a string with no terminator
            // cannot be read past the container.
            EXPECT_EQ(std::string(item, strnlen(item, bytes.size() - offsetof(TW_ONEVALUE, Item))),
                      text);
            h.free_handle(cap.hContainer);
        }
        EXPECT_EQ(h.close_ds(0), TWRC_SUCCESS);
        EXPECT_TRUE(h.clean());
    }
}

// Opening again for application 0 ends its old session with one release and opens a new device,
// which leaves two live devices. skanvel is initialized once and uninitialized only when the last
// of the two closes.
TEST(ModelBuilds, TwoApplicationsThroughTheSourceManager) {
    twain_harness h;
    ASSERT_NE(h.load_source(path_of(kModels[0])), 0u);
    ASSERT_EQ(h.open_ds(0), TWRC_SUCCESS);
    ASSERT_EQ(h.open_ds(1), TWRC_SUCCESS);
    // A manager opens again only a session it lost: that one ends, a new one starts.
    EXPECT_EQ(h.open_ds(0), TWRC_SUCCESS);
    EXPECT_EQ(skanvel_sim::count_calls("release()"), 1);
    EXPECT_EQ(h.sim().live_devices, 2);
    EXPECT_EQ(h.close_ds(0), TWRC_SUCCESS);
    EXPECT_TRUE(h.sim().initialized);
    EXPECT_EQ(h.close_ds(1), TWRC_SUCCESS);
    EXPECT_FALSE(h.sim().initialized);
    EXPECT_EQ(skanvel_sim::count_calls("initialize(0)"), 1);
    EXPECT_EQ(skanvel_sim::count_calls("uninitialize(0)"), 1);
    EXPECT_FALSE(h.skanvel_loaded());
    EXPECT_TRUE(h.clean());
}

}  // namespace
