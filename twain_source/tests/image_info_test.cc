// Image information, image layout and custom source data against the
// scripted scanner, called on an open source.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "capability_fixture.h"
#include "twain/memory.h"
#include "twain_dsm/dsm_control.h"
#include "win32/global_memory.h"

namespace {

using cap_test::make_option;
using Twain::Result;
namespace g = skanvel_sim::getters;

// passed_info fills every byte with 0x5A, so each untouched 16-bit field reads 0x5A5A. Fields the
// source must not write are compared against this value.
constexpr TW_INT16 kUntouched = 0x5A5A;  // what the application passed in

// The source manager as the source's notifications reach it.
std::vector<TW_UINT16> g_notified;
// Records every message the source sends to the source manager into g_notified and always answers
// success.
TW_UINT16 recording_dsm_entry(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 msg,
                              TW_MEMREF) {
    g_notified.push_back(msg);
    return TWRC_SUCCESS;
}

// Builds a waiting image. The third parameter is the line length width*bits/8, for example
// 2550*8/8 = 2550. params_ok false makes the parameters unreadable.
skanvel_sim::image waiting(int32_t colour, int32_t width, int32_t height, int32_t bits,
                           bool params_ok = true) {
    skanvel_sim::image i;
    i.params = skanvel::image_params{colour, 0, width * bits / 8, width, height, bits};
    i.params_ok = params_ok;
    return i;
}

// dpi < 0: the device has no resolution option.
skanvel_sim::scenario scanner(int32_t dpi, std::vector<skanvel_sim::image> images) {
    skanvel_sim::scenario s;
    // A negative dpi leaves out option 39. Otherwise the option has 100 as default and dpi as
    // current.
    if (dpi >= 0)
        s.options[g::resolution] =
            make_option(39, skanvel::kTypeInt, skanvel::kConstraintList,
                        {{int32_t{100}, skanvel::kValueDefault}, {dpi, skanvel::kValueCurrent}});
    for (auto& i : images) s.images.push_back(std::move(i));
    return s;
}

TW_IMAGEINFO passed_info() {
    TW_IMAGEINFO info;
    std::memset(&info, 0x5A, sizeof info);
    return info;
}

struct fix {
    TW_INT16 whole;
    TW_UINT16 frac;
};
// Checks a TW_FIX32 field by field; what names the field in the failure message.
void expect_fix(TW_FIX32 actual, fix expected, const char* what) {
    EXPECT_EQ(actual.Whole, expected.whole) << what;
    EXPECT_EQ(actual.Frac, expected.frac) << what;
}

class image_info_test : public cap_test::capability_fixture {
protected:
    // Clears the scanner log after opening so calls() counts only calls made by the test itself.
    korvel::korvel_ds& open_on(skanvel_sim::scenario s) {
        korvel::korvel_ds& ds = open(std::move(s));
        h.sim().log.clear();
        return ds;
    }
    int calls(const char* entry) { return skanvel_sim::count_calls(entry); }
};

TEST_F(image_info_test, ReportsTheWaitingImage) {
    struct info_case {
        const char* name;
        int32_t dpi, colour, width, height, bits;
        TW_UINT16 compression;
        TW_INT16 pixel_type, samples, bits_per_pixel;
        TW_INT16 second_sample;  // BitsPerSample[1] and [2]
        fix resolution;
    };
    // Colour 0 gives grey with one sample and colour 1 gives RGB with three samples and 24 bits.
    // Group 4 compression reports TWPT_BW whatever the colour. Without a resolution option the
    // source reports 200 dpi.
    const info_case cases[] = {
        {"grey page", 300, 0, 2480, 3508, 8, TWCP_NONE, TWPT_GRAY, 1, 8, kUntouched, {300, 0}},
        {"colour page", 300, 1, 2480, 3508, 8, TWCP_NONE, TWPT_RGB, 3, 24, 8, {300, 0}},
        {"group 4 colour", 300, 1, 2480, 3508, 8, TWCP_GROUP4, TWPT_BW, 3, 24, 8, {300, 0}},
        {"group 4 grey", 600, 0, 100, 50, 1, TWCP_GROUP4, TWPT_BW, 1, 1, kUntouched, {600, 0}},
        {"one bit", 300, 0, 2480, 3508, 1, TWCP_NONE, TWPT_GRAY, 1, 1, kUntouched, {300, 0}},
        {"no resolution option",
         -1,
         0,
         1700,
         2200,
         8,
         TWCP_NONE,
         TWPT_GRAY,
         1,
         8,
         kUntouched,
         {200, 0}},
    };
    for (const info_case& c : cases) {
        SCOPED_TRACE(c.name);
        korvel::korvel_ds& ds =
            open_on(scanner(c.dpi, {waiting(c.colour, c.width, c.height, c.bits)}));
        // The compression comes from the source's own transfer setup, not from the scanner.
        ds.xfer_setup.compression = c.compression;
        ds.state = Twain::kStateXferReady;
        TW_IMAGEINFO info = passed_info();
        EXPECT_EQ(ds.image_info_get(&h.app(), info), Result::success());
        expect_fix(info.XResolution, c.resolution, "XResolution");
        expect_fix(info.YResolution, c.resolution, "YResolution");
        EXPECT_EQ(info.ImageWidth, c.width);
        EXPECT_EQ(info.ImageLength, c.height);
        EXPECT_EQ(info.SamplesPerPixel, c.samples);
        // BitsPerSample[0] is 8 in every case, even for the one-bit page. Slots 3 to 7 must keep
        // the application's bytes.
        EXPECT_EQ(info.BitsPerSample[0], 8);
        EXPECT_EQ(info.BitsPerSample[1], c.second_sample);
        EXPECT_EQ(info.BitsPerSample[2], c.second_sample);
        for (int i = 3; i < 8; ++i) EXPECT_EQ(info.BitsPerSample[i], kUntouched) << i;
        EXPECT_EQ(info.BitsPerPixel, c.bits_per_pixel);
        EXPECT_EQ(info.Planar, 0);
        EXPECT_EQ(info.PixelType, c.pixel_type);
        EXPECT_EQ(info.Compression, c.compression);
        // Exactly one wait for the image per info request.
        EXPECT_EQ(calls("wait_image(-1)"), 1);
        // Process-wide state is cleared so each case opens a fresh source.
        korvel::reset_process_state();
    }
}

TEST_F(image_info_test, FailuresWriteNothing) {
    {
        korvel::korvel_ds no_device;
        TW_IMAGEINFO info = passed_info();
        // A source never opened has no device and answers SEQERROR without touching the record.
        EXPECT_EQ(no_device.image_info_get(nullptr, info), Result::failure(TWCC_SEQERROR));
        EXPECT_EQ(info.ImageWidth, passed_info().ImageWidth);
    }
    // Unreadable parameters are a failure, not an empty success.
    korvel::korvel_ds& ds = open_on(scanner(300, {waiting(0, 10, 10, 8, false)}));
    ds.state = Twain::kStateXferReady;
    g_notified.clear();
    korvel::process().dsm_entry = &recording_dsm_entry;
    TW_IMAGEINFO info = passed_info();
    // The whole record must compare equal byte for byte with a fresh passed_info, and no
    // notification may be sent.
    EXPECT_EQ(ds.image_info_get(&h.app(), info), Result::failure(TWCC_BUMMER));
    EXPECT_EQ(std::memcmp(&info, &static_cast<const TW_IMAGEINFO&>(passed_info()), sizeof info), 0);
    EXPECT_TRUE(g_notified.empty());

    // No further image ends the run: the application is told to close.
    h.sim().scn.images.clear();
    // With no image left, the failure also sends MSG_CLOSEDSOK and drops the state back to
    // enabled.
    EXPECT_EQ(ds.image_info_get(&h.app(), info), Result::failure(TWCC_BUMMER));
    EXPECT_EQ(std::memcmp(&info, &static_cast<const TW_IMAGEINFO&>(passed_info()), sizeof info), 0);
    EXPECT_EQ(g_notified, std::vector<TW_UINT16>{MSG_CLOSEDSOK});
    EXPECT_EQ(ds.state, Twain::kStateEnabled);
}

TEST_F(image_info_test, FlowRecordAnswersOnceWithoutTheScanner) {
    korvel::korvel_ds& ds = open_on(scanner(300, {waiting(0, 2480, 3508, 8)}));
    ds.state = Twain::kStateXferReady;
    // An empty flow record does not stop the first request from waiting on the scanner.
    ds.flow = std::make_unique<skanvel::flow_record>();
    TW_IMAGEINFO info = passed_info();
    ASSERT_EQ(ds.image_info_get(&h.app(), info), Result::success());
    EXPECT_EQ(info.ImageWidth, 2480);
    EXPECT_EQ(calls("wait_image(-1)"), 1);

    *ds.flow = skanvel::image_params{1, 0, 300, 100, 40, 8};  // as a memory transfer leaves it
    info = passed_info();
    ASSERT_EQ(ds.image_info_get(&h.app(), info), Result::success());
    EXPECT_EQ(info.ImageWidth, 100);
    EXPECT_EQ(info.ImageLength, 40);
    EXPECT_EQ(info.PixelType, TWPT_RGB);
    EXPECT_EQ(ds.flow->height, 0);
    EXPECT_EQ(calls("wait_image(-1)"), 1);

    // With the flow's height at 0, the request goes back to the scanner, and the wait count
    // reaches 2.
    info = passed_info();
    ASSERT_EQ(ds.image_info_get(&h.app(), info), Result::success());
    EXPECT_EQ(info.ImageWidth, 2480);
    EXPECT_EQ(calls("wait_image(-1)"), 2);
}

TEST_F(image_info_test, LayoutFrameInInches) {
    struct layout_case {
        const char* name;
        int32_t dpi;
        bool params_ok;
        fix right, bottom;
    };
    // The frame is pixels over dpi in TW_FIX32. 2550/300 = 8.5 gives {8, 32768} and 3300/300 = 11
    // gives {11, 0}. At the 200 dpi used without an option, 12.75 gives {12, 49152} and 16.5 gives
    // {16, 32768}. Resolution 0 gives an all-zero frame.
    const layout_case cases[] = {
        {"letter at 300", 300, true, {8, 32768}, {11, 0}},
        {"no resolution option", -1, true, {12, 49152}, {16, 32768}},
        {"resolution 0", 0, true, {0, 0}, {0, 0}},
        // A failed read keeps whatever the scanner wrote.
        {"unreadable parameters", 300, false, {8, 32768}, {11, 0}},
    };
    using op = Result (korvel::korvel_ds::*)(pTW_IDENTITY, TW_IMAGELAYOUT&);
    // Get, get-default and reset must all report the same frame and numbers.
    const op reads[] = {&korvel::korvel_ds::image_layout_get,
                        &korvel::korvel_ds::image_layout_get_default,
                        &korvel::korvel_ds::image_layout_reset};
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        korvel::korvel_ds& ds = open_on(scanner(c.dpi, {waiting(0, 2550, 3300, 8, c.params_ok)}));
        for (op read : reads) {
            TW_IMAGELAYOUT layout;
            std::memset(&layout, 0x5A, sizeof layout);
            EXPECT_EQ((ds.*read)(&h.app(), layout), Result::success());
            expect_fix(layout.Frame.Left, {0, 0}, "Left");
            expect_fix(layout.Frame.Top, {0, 0}, "Top");
            expect_fix(layout.Frame.Right, c.right, "Right");
            expect_fix(layout.Frame.Bottom, c.bottom, "Bottom");
            EXPECT_EQ(layout.DocumentNumber, 1u);
            EXPECT_EQ(layout.PageNumber, 1u);
            EXPECT_EQ(layout.FrameNumber, 1u);
        }
        // Each of the three reads asks the scanner for the image count once.
        EXPECT_EQ(calls("get_image_count(0)"), 3);
        korvel::reset_process_state();
    }
}

TEST_F(image_info_test, LayoutNeedsAWaitingImage) {
    korvel::korvel_ds& ds = open_on(scanner(300, {}));
    for (auto read :
         {&korvel::korvel_ds::image_layout_get, &korvel::korvel_ds::image_layout_get_default,
          &korvel::korvel_ds::image_layout_reset}) {
        TW_IMAGELAYOUT layout;
        std::memset(&layout, 0x5A, sizeof layout);
        EXPECT_EQ((ds.*read)(&h.app(), layout), Result::failure(TWCC_SEQERROR));
        // On failure the record stays as passed, with DocumentNumber still 0x5A5A5A5A.
        EXPECT_EQ(layout.DocumentNumber, 0x5A5A5A5Au);
    }
    korvel::korvel_ds no_device;
    TW_IMAGELAYOUT layout{};
    EXPECT_EQ(no_device.image_layout_get(nullptr, layout), Result::failure(TWCC_SEQERROR));
}

TEST_F(image_info_test, SetAcceptsOnlyTheReportedFrame) {
    struct set_case {
        const char* name;
        bool image_waiting;
        TW_FRAME frame;
        TW_UINT16 condition;
    };
    // The frame that 2550×3300 pixels at 300 dpi report. Any difference, even one Frac unit, is
    // refused.
    const TW_FRAME letter{{0, 0}, {0, 0}, {8, 32768}, {11, 0}};
    const TW_FRAME zero{};
    TW_FRAME off_by_frac = letter;
    off_by_frac.Right.Frac = 32769;
    TW_FRAME off_top = letter;
    off_top.Top.Whole = 1;
    const set_case cases[] = {
        {"reported frame", true, letter, TWCC_SUCCESS},
        {"one Frac apart", true, off_by_frac, TWCC_BADVALUE},
        {"top moved", true, off_top, TWCC_BADVALUE},
        {"no image, zero frame", false, zero, TWCC_SUCCESS},
        {"no image, any other frame", false, letter, TWCC_BADVALUE},
    };
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<skanvel_sim::image> images;
        if (c.image_waiting) images.push_back(waiting(0, 2550, 3300, 8));
        korvel::korvel_ds& ds = open_on(scanner(300, std::move(images)));
        TW_IMAGELAYOUT layout{};
        layout.Frame = c.frame;
        layout.DocumentNumber = 7;  // numbers are not compared
        EXPECT_EQ(ds.image_layout_set(&h.app(), layout).condition_code, c.condition);
        korvel::reset_process_state();
    }
}

class custom_data_test : public image_info_test {
protected:
    // Opens a source whose scanner offers the given block. The answer defaults to saying a size
    // was given.
    korvel::korvel_ds& open_with_block(std::vector<uint8_t> block,
                                       int32_t answer = skanvel::kCustomDataSizeGiven) {
        skanvel_sim::scenario s;
        s.custom_data = std::move(block);
        s.custom_data_answer = answer;
        return open_on(std::move(s));
    }
};

TEST_F(custom_data_test, GetHandsOverANewHandle) {
    std::vector<uint8_t> block(1000);
    // A byte pattern with i*7 cut to 8 bits, so a wrong offset in the copy shows.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    korvel::korvel_ds& ds = open_with_block(block);
    TW_HANDLE before = Twain::mem_allocate(4);
    std::memset(Twain::mem_lock(before), 0x11, 4);
    Twain::mem_unlock(before);
    // The application passes its own handle and length 123. The source must replace both.
    TW_CUSTOMDSDATA data{123, before};
    // The source answers with a new 1000-byte handle holding the block, and no handle is left
    // locked.
    ASSERT_EQ(ds.custom_ds_data_get(&h.app(), data), Result::success());
    EXPECT_EQ(data.InfoLength, 1000u);
    const TW_HANDLE given = data.hData;  // the record is packed: no references into it
    ASSERT_NE(given, nullptr);
    ASSERT_NE(given, before);
    EXPECT_EQ(kv_dsm_handle_size(given), 1000u);
    EXPECT_EQ(h.memory().locked_handles, 0);
    const auto* got = static_cast<const uint8_t*>(Twain::mem_lock(given));
    EXPECT_EQ(std::vector<uint8_t>(got, got + 1000), block);
    Twain::mem_unlock(given);
    // The application's earlier handle is neither freed nor written.
    EXPECT_EQ(kv_dsm_handle_is_live(before), 1);
    EXPECT_EQ(*static_cast<const uint8_t*>(Twain::mem_lock(before)), 0x11);
    Twain::mem_unlock(before);
    Twain::mem_free(before);
    Twain::mem_free(given);
}

TEST_F(custom_data_test, GetWithoutASizeLeavesTheRecord) {
    // An answer of 0 means no size was given: success, with InfoLength 0 and a null handle.
    korvel::korvel_ds& ds = open_with_block({1, 2, 3}, 0);
    TW_CUSTOMDSDATA data{};
    EXPECT_EQ(ds.custom_ds_data_get(&h.app(), data), Result::success());
    EXPECT_EQ(data.InfoLength, 0u);
    EXPECT_EQ(TW_HANDLE{data.hData}, nullptr);

    // An allocation failure reaches the entry, which answers LOWMEMORY.
    korvel::reset_process_state();
    korvel::korvel_ds& sized = open_with_block({1, 2, 3});
    data = TW_CUSTOMDSDATA{};
    // With allocation made to fail, get throws std::bad_alloc instead of returning a result, and
    // hData stays null.
    kv_dsm_fail_allocations(0, 1);
    EXPECT_THROW(sized.custom_ds_data_get(&h.app(), data), std::bad_alloc);
    kv_dsm_fail_allocations(0, 0);
    EXPECT_EQ(TW_HANDLE{data.hData}, nullptr);
}

TEST_F(custom_data_test, SetHandsTheBlockToTheScanner) {
    korvel::korvel_ds& ds = open_with_block({});
    // Each call makes a fresh 3-byte handle holding 1, 2, 3.
    auto block_handle = [] {
        TW_HANDLE handle = Twain::mem_allocate(3);
        std::memcpy(Twain::mem_lock(handle), "\x01\x02\x03", 3);
        Twain::mem_unlock(handle);
        return handle;
    };
    struct set_case {
        const char* name;
        TW_UINT32 length;
        bool null_handle;
        TW_UINT16 condition;
        std::vector<std::vector<uint8_t>> received;
    };
    // For each case the scanner's received blocks and log are cleared. The log must then hold one
    // entry per block delivered.
    auto run = [&](const std::vector<set_case>& cases, TW_HANDLE handle) {
        for (const set_case& c : cases) {
            SCOPED_TRACE(c.name);
            h.sim().custom_data_set.clear();
            h.sim().log.clear();
            TW_CUSTOMDSDATA data{c.length, c.null_handle ? nullptr : handle};
            EXPECT_EQ(ds.custom_ds_data_set(&h.app(), data).condition_code, c.condition);
            EXPECT_EQ(h.sim().custom_data_set, c.received);
            EXPECT_EQ(h.sim().log.size(), c.received.size());
        }
    };

    // The source manager's handles: the application's InfoLength is all there is.
    TW_HANDLE handle = block_handle();
    // With these handles the length is taken on trust. Length 2 delivers the first two bytes, and
    // a null handle is refused with nothing sent.
    run({{"whole block", 3, false, TWCC_SUCCESS, {{1, 2, 3}}},
         {"part of it", 2, false, TWCC_SUCCESS, {{1, 2}}},
         {"null handle", 0, true, TWCC_BADVALUE, {}}},
        handle);
    // Every lock is undone, and the application's handle stays alive for it to free.
    EXPECT_EQ(h.memory().locked_handles, 0);
    EXPECT_EQ(h.memory().lock_balance, 0);
    EXPECT_EQ(kv_dsm_handle_is_live(handle), 1);
    Twain::mem_free(handle);

    // Global memory tells its handles apart and their sizes.
    Twain::reset_memory_functions();
    handle = block_handle();
    run({{"whole block", 3, false, TWCC_SUCCESS, {{1, 2, 3}}},
         {"length past the handle", 4, false, TWCC_BADVALUE, {}}},
        handle);
    EXPECT_EQ(kv_global_lock_count(handle), 0);
    Twain::mem_free(handle);
    // A plain array that cannot be locked is refused without reaching the scanner.
    uint64_t foreign[8] = {};  // no handle at all
    run({{"unlockable handle", 8, false, TWCC_BADVALUE, {}}}, foreign);
}

// Both custom-data calls need an opened device and answer SEQERROR without one.
TEST_F(custom_data_test, NeedsADevice) {
    korvel::korvel_ds no_device;
    TW_CUSTOMDSDATA data{};
    EXPECT_EQ(no_device.custom_ds_data_get(nullptr, data), Result::failure(TWCC_SEQERROR));
    EXPECT_EQ(no_device.custom_ds_data_set(nullptr, data), Result::failure(TWCC_SEQERROR));
}

}  // namespace
