// The road of one scan, end to end, through the source manager stand-in:
// every model build, every transfer mechanism, with and without the
// scanner's window, on the simulated scanner's default profile. Each page the
// application receives must be byte for byte what the scanner's image object
// delivered, and at the end nothing may stay allocated, referenced or bound.
//
// Two applications take the road: one with a Windows-style event loop
// (MSG_PROCESSEVENT), and a Linux one that never sends MSG_PROCESSEVENT but
// waits for its callback, which the source's own watcher thread reaches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "twain_harness/harness.h"

namespace {

using ::testing::ElementsAre;
using twain_test::twain_harness;

// Small pages keep the whole matrix fast: A6 at 75 dpi.
constexpr int kDpi = 75;
constexpr int32_t kPageWidth = 310;   // 4.13 in
constexpr int32_t kPageHeight = 437;  // 5.83 in
constexpr int kPagesPerScan = 3;
// How long an application pumps MSG_PROCESSEVENT for one scan: a time, not a
// count of calls, as the source's own threads may run late on a busy machine.
constexpr auto kScanTimeout = std::chrono::seconds(20);
constexpr auto kPollPause = std::chrono::milliseconds(1);
// Longest wait of the Linux application for its next notification.
constexpr auto kNotificationTimeout = std::chrono::seconds(20);

struct build {
    const char* file;
    TW_UINT16 pixel_type;  // each build scans in another colour mode
    int bits_per_pixel;
};
const build kBuilds[] = {
    {"briseltwain5101.ds", TWPT_RGB, 24}, {"briseltwain5102.ds", TWPT_GRAY, 8},
    {"briseltwain5103.ds", TWPT_BW, 1},   {"briseltwain5104.ds", TWPT_RGB, 24},
    {"briseltwain5105.ds", TWPT_GRAY, 8},
};

int32_t image_kind(TW_UINT16 mechanism) {
    return mechanism == TWSX_NATIVE   ? skanvel::kImageNative
           : mechanism == TWSX_MEMORY ? skanvel::kImageMemory
                                      : skanvel::kImageFile;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What one application received in one scan.
struct scan_result {
    std::vector<std::vector<uint8_t>> pages;
    std::vector<TW_IMAGEINFO> infos;
    std::vector<TW_UINT16> pending;   // Count after each MSG_ENDXFER
    std::vector<TW_UINT16> notified;  // notifications to this application
};

// A TWAIN application on the harness: capability requests with its own
// containers, the event loop and the three transfers. Fields of the packed
// TWAIN records are checked by value (TW_UINT32{...}): a reference to one
// may be misaligned.
class application {
public:
    // The memory functions come from the source manager (DAT_ENTRYPOINT /
    // MSG_GET): a capability container is a plain calloc'd block of exactly
    // its size, a TW_ONEVALUE of a 16-bit item six bytes.
    application(twain_harness& h, int index) : h_(h), index_(index) {
        EXPECT_EQ(DSM_Entry(&h_.app(index_), nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &entry_),
                  TWRC_SUCCESS);
    }

    TW_UINT16 set_one_value(TW_UINT16 cap_id, TW_UINT16 type, TW_UINT32 item) {
        TW_HANDLE container = entry_.DSM_MemAllocate(sizeof(TW_ONEVALUE));
        auto* p = static_cast<uint8_t*>(entry_.DSM_MemLock(container));
        std::memcpy(p + offsetof(TW_ONEVALUE, ItemType), &type, sizeof type);
        std::memcpy(p + offsetof(TW_ONEVALUE, Item), &item, sizeof item);
        entry_.DSM_MemUnlock(container);
        TW_CAPABILITY cap{cap_id, TWON_ONEVALUE, container};
        const TW_UINT16 rc = h_.call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap, index_);
        entry_.DSM_MemFree(container);
        return rc;
    }

    void set_small_pages(TW_UINT16 pixel_type) {
        const TW_FIX32 dpi{kDpi, 0};
        TW_UINT32 item = 0;
        std::memcpy(&item, &dpi, sizeof dpi);
        EXPECT_EQ(set_one_value(ICAP_XRESOLUTION, TWTY_FIX32, item), TWRC_SUCCESS);
        EXPECT_EQ(set_one_value(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_A6), TWRC_SUCCESS);
        EXPECT_EQ(set_one_value(ICAP_PIXELTYPE, TWTY_UINT16, pixel_type), TWRC_SUCCESS);
    }

    // Notifications sent to this application since the last call.
    std::vector<TW_UINT16> new_notifications() {
        std::vector<TW_UINT16> out;
        const auto all = h_.notifications();
        for (; seen_ < all.size(); ++seen_)
            if (all[seen_].app_id == h_.app(index_).Id) out.push_back(all[seen_].msg);
        return out;
    }

    // MSG_ENABLEDS, then the event loop until MSG_CLOSEDSOK, transferring
    // every announced image; then MSG_DISABLEDS. `file_dir` names the folder
    // for file transfers.
    // `while_enabled`, when given, runs once right after MSG_ENABLEDS.
    scan_result scan(TW_UINT16 mechanism, bool show_ui, const std::string& file_dir = {},
                     const std::function<void()>& while_enabled = {}) {
        scan_result r;
        EXPECT_EQ(set_one_value(ICAP_XFERMECH, TWTY_UINT16, mechanism), TWRC_SUCCESS);
        new_notifications();
        const TW_UINT16 enabled = h_.enable_ds(show_ui, index_);
        EXPECT_EQ(enabled, TWRC_SUCCESS);
        if (enabled != TWRC_SUCCESS) return r;
        if (while_enabled) while_enabled();
        bool closed = false;
        const auto deadline = std::chrono::steady_clock::now() + kScanTimeout;
        while (!closed && std::chrono::steady_clock::now() < deadline) {
            const TW_UINT16 rc = h_.process_event(index_);
            EXPECT_EQ(rc, TWRC_NOTDSEVENT);
            if (rc != TWRC_NOTDSEVENT) break;
            const std::vector<TW_UINT16> arrived = new_notifications();
            for (TW_UINT16 msg : arrived) {
                r.notified.push_back(msg);
                if (msg == MSG_XFERREADY) transfer_all(mechanism, file_dir, r);
                if (msg == MSG_CLOSEDSOK) closed = true;
            }
            if (::testing::Test::HasFatalFailure()) break;
            if (arrived.empty()) std::this_thread::sleep_for(kPollPause);
        }
        EXPECT_TRUE(closed) << "no MSG_CLOSEDSOK";
        EXPECT_EQ(h_.disable_ds(index_), TWRC_SUCCESS);
        return r;
    }

    void transfer_all(TW_UINT16 mechanism, const std::string& file_dir, scan_result& r) {
        for (int page = 0; page < 2 * kPagesPerScan; ++page) {
            TW_IMAGEINFO info{};
            ASSERT_EQ(h_.call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info, index_), TWRC_SUCCESS);
            r.infos.push_back(info);
            if (mechanism == TWSX_NATIVE) {
                r.pages.push_back(native());
            } else if (mechanism == TWSX_MEMORY) {
                r.pages.push_back(memory());
            } else {
                r.pages.push_back(
                    file(file_dir + "/page" + std::to_string(r.pages.size()) + ".bmp"));
            }
            TW_UINT16 count = 0xFFFF;
            ASSERT_EQ(h_.pending_xfers(MSG_ENDXFER, &count, index_), TWRC_SUCCESS);
            r.pending.push_back(count);
            if (count == 0) return;
        }
        ADD_FAILURE() << "more images than pages fed";
    }

    std::vector<uint8_t> native() {
        TW_HANDLE image = nullptr;
        EXPECT_EQ(h_.native_transfer(&image, index_), TWRC_XFERDONE);
        if (!image) return {};
        EXPECT_TRUE(kv_dsm_handle_is_live(image));
        std::vector<uint8_t> bytes = h_.handle_bytes(image);
        entry_.DSM_MemFree(image);
        return bytes;
    }

    // Strips into a buffer of a few rows and a part row, so that every call
    // delivers only the whole rows that fit.
    std::vector<uint8_t> memory() {
        TW_SETUPMEMXFER setup{};
        EXPECT_EQ(h_.call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup, index_), TWRC_SUCCESS);
        EXPECT_GE(TW_UINT32{setup.Preferred}, TW_UINT32{setup.MinBufSize});
        const TW_UINT32 row = setup.MinBufSize;
        std::vector<uint8_t> buffer(size_t{setup.Preferred} * 7 + 3);
        std::vector<uint8_t> rows;
        for (int call = 0; call <= kPageHeight; ++call) {
            TW_IMAGEMEMXFER strip{};
            strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            strip.Memory.Length = static_cast<TW_UINT32>(buffer.size());
            strip.Memory.TheMem = buffer.data();
            const TW_UINT16 rc = h_.call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip, index_);
            EXPECT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
            EXPECT_EQ(TW_UINT16{strip.Compression}, TWCP_NONE);
            EXPECT_EQ(TW_UINT32{strip.BytesPerRow}, row);
            EXPECT_EQ(TW_UINT32{strip.XOffset}, 0u);
            EXPECT_EQ(size_t{strip.YOffset} * row, rows.size()) << "strips out of order";
            EXPECT_EQ(TW_UINT32{strip.BytesWritten}, strip.Rows * row);
            rows.insert(rows.end(), buffer.begin(), buffer.begin() + strip.BytesWritten);
            if (rc == TWRC_XFERDONE) break;
        }
        return rows;
    }

    std::vector<uint8_t> file(const std::string& path) {
        TW_SETUPFILEXFER setup{};
        std::strncpy(setup.FileName, path.c_str(), sizeof setup.FileName - 1);
        setup.Format = TWFF_BMP;
        EXPECT_EQ(h_.call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup, index_), TWRC_SUCCESS);
        EXPECT_EQ(h_.call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr, index_), TWRC_XFERDONE);
        return file_bytes(path);
    }

protected:
    twain_harness& h_;
    int index_;
    TW_ENTRYPOINT entry_{};
    size_t seen_ = 0;
};

// A Linux TWAIN application: it registers its callback (DAT_CALLBACK2) after
// MSG_OPENDS and never sends MSG_PROCESSEVENT. The callback, called on
// whatever thread the source sends from, only queues the message, unless
// `on_message` is set, which then runs inside the callback itself.
class linux_application : public application {
public:
    using application::application;

    void register_callback() {
        TW_CALLBACK2 cb{};
        cb.CallBackProc = reinterpret_cast<TW_MEMREF>(&linux_application::on_notify);
        cb.RefCon = reinterpret_cast<TW_UINTPTR>(this);
        TW_IDENTITY source = h_.source_identity();
        ASSERT_EQ(DSM_Entry(&h_.app(index_), &source, DG_CONTROL, DAT_CALLBACK2,
                            MSG_REGISTER_CALLBACK, &cb),
                  TWRC_SUCCESS);
    }

    // The next message the callback received; none after the timeout.
    std::optional<TW_UINT16> wait() {
        std::unique_lock<std::mutex> lock(lock_);
        if (!arrived_.wait_for(lock, kNotificationTimeout, [&] { return !inbox_.empty(); }))
            return std::nullopt;
        const TW_UINT16 msg = inbox_.front();
        inbox_.pop_front();
        return msg;
    }

    // MSG_ENABLEDS, then waits for each notification, transferring every
    // announced image, until MSG_CLOSEDSOK; then MSG_DISABLEDS.
    scan_result scan(TW_UINT16 mechanism, bool show_ui, const std::string& file_dir) {
        scan_result r;
        EXPECT_EQ(set_one_value(ICAP_XFERMECH, TWTY_UINT16, mechanism), TWRC_SUCCESS);
        const TW_UINT16 enabled = h_.enable_ds(show_ui, index_);
        EXPECT_EQ(enabled, TWRC_SUCCESS);
        if (enabled != TWRC_SUCCESS) return r;
        for (;;) {
            const std::optional<TW_UINT16> got = wait();
            if (!got) {
                ADD_FAILURE() << "no notification within the timeout";
                break;
            }
            const TW_UINT16 msg = *got;
            r.notified.push_back(msg);
            if (msg == MSG_XFERREADY) transfer_all(mechanism, file_dir, r);
            if (msg == MSG_CLOSEDSOK || ::testing::Test::HasFatalFailure()) break;
        }
        EXPECT_EQ(h_.disable_ds(index_), TWRC_SUCCESS);
        return r;
    }

    std::function<void(TW_UINT16)> on_message;

private:
    static TW_UINT16 on_notify(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32 dg, TW_UINT16 dat,
                               TW_UINT16 msg, TW_MEMREF ref_con) {
        auto* self = static_cast<linux_application*>(ref_con);
        EXPECT_EQ(dg, DG_CONTROL);
        EXPECT_EQ(dat, DAT_NULL);
        if (self->on_message) {
            self->on_message(msg);
            return TWRC_SUCCESS;
        }
        {
            std::lock_guard<std::mutex> guard(self->lock_);
            self->inbox_.push_back(msg);
        }
        self->arrived_.notify_all();
        return TWRC_SUCCESS;
    }

    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<TW_UINT16> inbox_;
};

// The default profile, with every image object recording what it delivers.
skanvel_sim::scenario recording_profile() {
    skanvel_sim::scenario s = skanvel_sim::default_profile();
    s.record_deliveries = true;
    return s;
}

// Loads a build (a file in the binary folder) on the recording profile and
// opens it for the first application.
::testing::AssertionResult open_recording_source(twain_harness& h, const std::string& file) {
    h.use_scenario(recording_profile());
    if (h.load_source(twain_harness::bin_dir() + "/" + file) == 0)
        return ::testing::AssertionFailure() << "cannot load " << file;
    const TW_UINT16 rc = h.open_ds();
    if (rc != TWRC_SUCCESS) return ::testing::AssertionFailure() << "MSG_OPENDS answered " << rc;
    return ::testing::AssertionSuccess();
}

// Each page received is what the scanner's image objects delivered, in order,
// of the kind the mechanism takes; and the pages are different pages.
void expect_delivered(const scan_result& r, size_t first_delivery, TW_UINT16 mechanism) {
    const auto& deliveries = skanvel_sim::sim().deliveries;
    ASSERT_GE(deliveries.size(), first_delivery + r.pages.size());
    for (size_t i = 0; i < r.pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const skanvel_sim::delivery& d = deliveries[first_delivery + i];
        EXPECT_EQ(d.kind, image_kind(mechanism));
        ASSERT_TRUE(d.bytes);
        EXPECT_FALSE(d.bytes->empty());
        EXPECT_TRUE(r.pages[i] == *d.bytes) << "received " << r.pages[i].size()
                                            << " bytes, the scanner delivered " << d.bytes->size();
        if (i > 0) {
            EXPECT_NE(r.pages[i], r.pages[i - 1]);
        }
    }
}

// Nothing left behind: no memory handle, no scanner object, no binding.
void expect_all_released(const twain_harness& h, int bindings) {
    EXPECT_TRUE(h.clean());
    EXPECT_EQ(h.memory().live_handles, 0);
    EXPECT_EQ(h.memory().locked_handles, 0);
    EXPECT_EQ(skanvel_sim::sim().live_devices, 0);
    EXPECT_EQ(skanvel_sim::sim().live_images, 0);
    EXPECT_FALSE(skanvel_sim::sim().initialized);
    EXPECT_EQ(skanvel_sim::count_calls("initialize(0)"), bindings);
    EXPECT_EQ(skanvel_sim::count_calls("uninitialize(0)"), bindings);
    EXPECT_FALSE(h.skanvel_loaded());
}

struct road_case {
    int build;
    TW_UINT16 mechanism;
    bool show_ui;
};

std::string case_text(const road_case& c) {
    const char* mech = c.mechanism == TWSX_NATIVE   ? "Native"
                       : c.mechanism == TWSX_MEMORY ? "Memory"
                                                    : "File";
    return std::string("R510") + std::to_string(c.build + 1) + mech +
           (c.show_ui ? "Window" : "NoWindow");
}
std::string case_name(const ::testing::TestParamInfo<road_case>& info) {
    return case_text(info.param);
}
void PrintTo(const road_case& c, std::ostream* os) { *os << case_text(c); }

std::vector<road_case> all_cases() {
    std::vector<road_case> out;
    for (int b = 0; b < 5; ++b)
        for (TW_UINT16 mech : {TWSX_NATIVE, TWSX_MEMORY, TWSX_FILE})
            for (bool ui : {false, true}) out.push_back({b, mech, ui});
    return out;
}

class ScanRoad : public ::testing::TestWithParam<road_case> {};

// One scan of the case's build through `App`: every page, the pending
// counts, the notifications, the image information and the releases.
template <class App>
void expect_road(const road_case& c) {
    const build& b = kBuilds[c.build];
    twain_harness h;
    ASSERT_TRUE(open_recording_source(h, b.file));
    App app(h, 0);
    if constexpr (std::is_same_v<App, linux_application>) app.register_callback();
    app.set_small_pages(b.pixel_type);

    const scan_result r = app.scan(c.mechanism, c.show_ui, h.temp_dir());

    ASSERT_EQ(r.pages.size(), size_t{kPagesPerScan});
    EXPECT_THAT(r.pending, ElementsAre(2, 1, 0));
    // Image ready, then the end of scanning: MSG_NULL and MSG_CLOSEDSOK.
    EXPECT_THAT(r.notified, ElementsAre(MSG_XFERREADY, MSG_NULL, MSG_CLOSEDSOK));
    for (const TW_IMAGEINFO& info : r.infos) {
        EXPECT_EQ(TW_INT32{info.ImageWidth}, kPageWidth);
        EXPECT_EQ(TW_INT32{info.ImageLength}, kPageHeight);
        EXPECT_EQ(TW_INT16{info.BitsPerPixel}, b.bits_per_pixel);
        EXPECT_EQ(TW_INT16{info.XResolution.Whole}, kDpi);
    }
    EXPECT_EQ(h.sim().deliveries.size(), size_t{kPagesPerScan});
    expect_delivered(r, 0, c.mechanism);
    EXPECT_EQ(h.close_ds(), TWRC_SUCCESS);
    expect_all_released(h, 1);
}

TEST_P(ScanRoad, EveryPageArrivesAsTheScannerDeliveredIt) { expect_road<application>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(AllBuilds, ScanRoad, ::testing::ValuesIn(all_cases()), case_name);

// Flow mode ("first.cfg" beside the source): the application goes on asking
// for memory transfers, and the source disables itself when no image is left.
TEST(ScanRoadFlow, MemoryTransfersUntilTheSourceDisablesItself) {
    twain_harness h;
    h.use_scenario(recording_profile());
    const std::string source = h.stage_source(twain_harness::bin_dir() + "/briseltwain5101.ds");
    h.write_temp_file("first.cfg", "[twain-app]\nflow=1\n");
    ASSERT_NE(h.load_source(source), 0u);
    ASSERT_EQ(h.open_ds(), TWRC_SUCCESS);
    application app(h, 0);
    app.set_small_pages(TWPT_RGB);
    ASSERT_EQ(app.set_one_value(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    ASSERT_EQ(h.enable_ds(false), TWRC_SUCCESS);
    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + kScanTimeout;
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(h.process_event(), TWRC_NOTDSEVENT);
        for (TW_UINT16 msg : app.new_notifications()) ready |= msg == MSG_XFERREADY;
        if (!ready) std::this_thread::sleep_for(kPollPause);
    }
    ASSERT_TRUE(ready);

    scan_result r;
    for (int page = 0; page <= kPagesPerScan; ++page) {
        TW_SETUPMEMXFER setup{};
        ASSERT_EQ(h.call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
        if (setup.Preferred == 1) break;  // no image left: the source is disabled
        TW_IMAGEINFO info{};
        ASSERT_EQ(h.call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(TW_INT32{info.ImageWidth}, kPageWidth);
        EXPECT_EQ(TW_INT32{info.ImageLength}, kPageHeight);
        r.pages.push_back(app.memory());
        TW_UINT16 count = 0xFFFF;
        ASSERT_EQ(h.pending_xfers(MSG_ENDXFER, &count), TWRC_SUCCESS);
        r.pending.push_back(count);
    }
    ASSERT_EQ(r.pages.size(), size_t{kPagesPerScan});
    EXPECT_THAT(r.pending, ElementsAre(2, 1, 0));
    EXPECT_EQ(h.sim().deliveries.size(), size_t{kPagesPerScan});
    expect_delivered(r, 0, TWSX_MEMORY);
    EXPECT_GE(skanvel_sim::count_calls("stop_scan()"), 1);
    // Closing is allowed only in state 4: the source did disable itself.
    EXPECT_EQ(h.close_ds(), TWRC_SUCCESS);
    expect_all_released(h, 1);
}

// Two applications open the same source; one scans at a time, each gets its
// own pages, and the scanner library is bound once for both.
TEST(ScanRoadTwoApplications, EachScansItsOwnPagesAndOneBindingServesBoth) {
    twain_harness h;
    ASSERT_TRUE(open_recording_source(h, "briseltwain5101.ds"));
    ASSERT_EQ(h.open_ds(1), TWRC_SUCCESS);
    application first(h, 0), second(h, 1);
    first.set_small_pages(TWPT_GRAY);

    // While the first application's source is enabled, the second cannot enable.
    const scan_result a = first.scan(TWSX_NATIVE, false, {}, [&] {
        EXPECT_EQ(h.enable_ds(false, 1), TWRC_FAILURE);
        EXPECT_EQ(h.status(1).ConditionCode, TWCC_SEQERROR);
    });
    const scan_result b = second.scan(TWSX_MEMORY, true);
    ASSERT_EQ(a.pages.size(), size_t{kPagesPerScan});
    ASSERT_EQ(b.pages.size(), size_t{kPagesPerScan});
    EXPECT_THAT(a.notified, ElementsAre(MSG_XFERREADY, MSG_NULL, MSG_CLOSEDSOK));
    EXPECT_THAT(b.notified, ElementsAre(MSG_XFERREADY, MSG_NULL, MSG_CLOSEDSOK));
    EXPECT_EQ(h.sim().deliveries.size(), size_t{2 * kPagesPerScan});
    expect_delivered(a, 0, TWSX_NATIVE);
    expect_delivered(b, kPagesPerScan, TWSX_MEMORY);

    EXPECT_EQ(h.close_ds(0), TWRC_SUCCESS);
    EXPECT_TRUE(skanvel_sim::sim().initialized);  // still bound for the second
    EXPECT_EQ(h.close_ds(1), TWRC_SUCCESS);
    expect_all_released(h, 1);
}

}  // namespace

namespace {

// The Linux application over the whole matrix: the same pages, the same
// notifications, without a single MSG_PROCESSEVENT.
class LinuxScanRoad : public ::testing::TestWithParam<road_case> {};

TEST_P(LinuxScanRoad, EveryPageArrivesThroughTheCallback) {
    expect_road<linux_application>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllBuilds, LinuxScanRoad, ::testing::ValuesIn(all_cases()), case_name);

// The settings window alone: its closing is announced without the
// application asking.
TEST(LinuxScanRoadSettings, ClosingTheSettingsWindowIsAnnouncedUnprompted) {
    twain_harness h;
    ASSERT_TRUE(open_recording_source(h, "briseltwain5103.ds"));
    linux_application app(h, 0);
    app.register_callback();
    TW_USERINTERFACE ui{};
    ui.ShowUI = 1;
    ASSERT_EQ(h.call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui), TWRC_SUCCESS);
    EXPECT_EQ(app.wait(), std::optional<TW_UINT16>(MSG_CLOSEDSOK));
    EXPECT_EQ(h.disable_ds(), TWRC_SUCCESS);
    EXPECT_EQ(skanvel_sim::count_calls("show_ui(0,0,1)"), 1);
    EXPECT_EQ(skanvel_sim::count_calls("start_scan()"), 0);
    EXPECT_TRUE(h.sim().deliveries.empty());
    EXPECT_EQ(h.close_ds(), TWRC_SUCCESS);
    expect_all_released(h, 1);
}

// An application that does everything inside its callback, on the source's
// thread: transfers, then disables and closes the source when told it may.
// Nothing deadlocks, and nothing is used after the close.
TEST(LinuxScanRoadCallback, TransfersAndClosesFromInsideTheCallback) {
    twain_harness h;
    ASSERT_TRUE(open_recording_source(h, "briseltwain5101.ds"));
    linux_application app(h, 0);
    app.register_callback();
    app.set_small_pages(TWPT_GRAY);
    ASSERT_EQ(app.set_one_value(ICAP_XFERMECH, TWTY_UINT16, TWSX_NATIVE), TWRC_SUCCESS);

    std::mutex lock;
    std::condition_variable done;
    bool closed = false;
    scan_result r;
    app.on_message = [&](TW_UINT16 msg) {
        r.notified.push_back(msg);
        if (msg == MSG_XFERREADY) app.transfer_all(TWSX_NATIVE, {}, r);
        if (msg != MSG_CLOSEDSOK) return;
        EXPECT_EQ(h.disable_ds(), TWRC_SUCCESS);
        EXPECT_EQ(h.close_ds(), TWRC_SUCCESS);
        std::lock_guard<std::mutex> guard(lock);
        closed = true;
        done.notify_all();
    };
    ASSERT_EQ(h.enable_ds(false), TWRC_SUCCESS);
    {
        std::unique_lock<std::mutex> wait(lock);
        ASSERT_TRUE(done.wait_for(wait, kNotificationTimeout, [&] { return closed; }));
    }
    EXPECT_THAT(r.notified, ElementsAre(MSG_XFERREADY, MSG_NULL, MSG_CLOSEDSOK));
    ASSERT_EQ(r.pages.size(), size_t{kPagesPerScan});
    expect_delivered(r, 0, TWSX_NATIVE);
    h.unload_source();  // the source's thread is gone before its code
    expect_all_released(h, 1);
}

}  // namespace
