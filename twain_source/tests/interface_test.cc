// The scanner library's objects keep the positions of their operations in the
// table of virtual operations: the data source calls them by position.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "skanvel/scanner_device.h"
#include "skanvel_sim/sim.h"

namespace {

// Itanium C++ ABI: a pointer to a virtual member holds 1 + the byte offset of
// its entry in the table.
template <class F>
int position(F pmf) {
    static_assert(sizeof(F) == 2 * sizeof(void*));
    uintptr_t raw = 0;
    std::memcpy(&raw, &pmf, sizeof raw);
    return static_cast<int>((raw - 1) / sizeof(void*));
}

using D = skanvel::scanner_device;
using I = skanvel::scanned_image;

TEST(scanner_interface, DeviceOperationsStandAtTheirPositions) {
    const struct {
        int expected;
        int actual;
        const char* name;
    } table[] = {
        {0, position(&D::add_ref), "add_ref"},
        {1, position(&D::release), "release"},
        {2, position(&D::start_scan), "start_scan"},
        {4, position(&D::poll_event), "poll_event"},
        {7, position(&D::take_image), "take_image"},
        {11, position(&D::get_option_info), "get_option_info"},
        {14, position(&D::convert_image_file), "convert_image_file"},
        {15, position(&D::unused_15), "unused_15"},
        {16, position(&D::option_8801), "option_8801"},
        {18, position(&D::auto_color_option), "auto_color_option"},
        {39, position(&D::resolution_option), "resolution_option"},
        {43, position(&D::auto_deskew_option), "auto_deskew_option"},
        {45, position(&D::brightness_option), "brightness_option"},
        {48, position(&D::auto_border_detection_option), "auto_border_detection_option"},
        {57, position(&D::option_8092), "option_8092"},
        {59, position(&D::double_feed_detection_option), "double_feed_detection_option"},
        {62, position(&D::xfer_count_option), "xfer_count_option"},
        {66, position(&D::option_8107), "option_8107"},
        {69, position(&D::option_8836), "option_8836"},
        {70, position(&D::option_8113), "option_8113"},
        {72, position(&D::color_mode_option), "color_mode_option"},
        {85, position(&D::option_8007), "option_8007"},
        {86, position(&D::unused_86), "unused_86"},
        {87, position(&D::file_format_option), "file_format_option"},
        {94, position(&D::option_8200), "option_8200"},
        {95, position(&D::unused_95), "unused_95"},
        {96, position(&D::show_ui), "show_ui"},
        {99, position(&D::has_ui), "has_ui"},
        {101, position(&D::set_compression), "set_compression"},
        {103, position(&D::set_custom_data), "set_custom_data"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.actual, row.expected) << row.name;
        // The simulator's call log names positions the same way.
        EXPECT_STREQ(skanvel_sim::device_operation_name(row.expected), row.name);
    }
}

// The getter lists that declare the getters, and that the simulator builds
// them from, name each one's position: the declarations must follow them.
TEST(scanner_interface, EveryOptionGetterStandsAtItsListedPosition) {
#define KV_ROW(name, listed) {listed, position(&D::name), #name},
    const struct {
        int expected;
        int actual;
        const char* name;
    } table[] = {SKANVEL_OPTION_GETTERS_16_85(KV_ROW) SKANVEL_OPTION_GETTERS_87_94(KV_ROW)};
#undef KV_ROW
    EXPECT_EQ(std::size(table), 78u);
    for (const auto& row : table) {
        EXPECT_EQ(row.actual, row.expected) << row.name;
        EXPECT_STREQ(skanvel_sim::device_operation_name(row.expected), row.name);
    }
}

TEST(scanner_interface, ImageOperationsStandAtTheirPositions) {
    EXPECT_EQ(position(&I::release), 1);
    EXPECT_EQ(position(&I::get_rows), 4);
    EXPECT_EQ(position(&I::unused_5), 5);
    EXPECT_EQ(position(&I::get_size), 8);
    EXPECT_EQ(position(&I::read_chunk), 10);
    EXPECT_EQ(position(&I::read_into), 11);
    EXPECT_EQ(position(&I::get_temp_file_name), 12);
    EXPECT_EQ(position(&I::fill_flow_record), 14);
}

}  // namespace
