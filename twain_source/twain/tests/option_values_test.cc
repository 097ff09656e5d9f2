// Value callbacks and the conversions between device values and TWAIN values.
#include "capabilities/option_values.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include "skanvel_sim/sim.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Twain::Fix32;

// One row of the float-to-Fix32 table: the input and the expected Whole and Frac. Frac counts
// 1/65536 steps above Whole, so Whole is the floor: -1.5 is stored as -2 + 32768/65536.
struct ToFix32 {
    float value;
    TW_INT16 whole;
    TW_UINT16 frac;
};

TEST(Fix32Conversion, FloatsRoundHalfAwayFromZeroAndClamp) {
    // The fraction is rounded to the nearest 1/65536, with halves going away from zero. For
    // example, 0.1 * 65536 = 6553.6 becomes 6554, and -2.25 becomes -3 + 49152/65536. Inputs above
    // 32767 + 65535/65536 clamp to that value, inputs below -32768 clamp to -32768.0, and NaN
    // gives zero.
    const ToFix32 cases[] = {
        {1.5f, 1, 32768},
        {-1.5f, -2, 32768},
        {-2.25f, -3, 49152},
        {0.1f, 0, 6554},
        {0.0f, 0, 0},
        {-0.0f, 0, 0},
        {200.0f, 200, 0},
        {-0.5f / 65536.0f, -1, 65535},  // exactly -half a unit: away from zero
        {32767.5f, 32767, 32768},
        {-32768.0f, -32768, 0},
        {32768.0f, 32767, 65535},  // beyond TW_FIX32: clamped
        {1e30f, 32767, 65535},
        {-32768.5f, -32768, 0},
        {-1e30f, -32768, 0},
        {std::numeric_limits<float>::infinity(), 32767, 65535},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const ToFix32& c : cases) {
        SCOPED_TRACE(c.value);
        Fix32 f = Twain::float_to_fix32(c.value);
        EXPECT_EQ(f.Whole, c.whole);
        EXPECT_EQ(f.Frac, c.frac);
    }
    // Whole integers keep a zero fraction.
    Fix32 i = Twain::int_to_fix32(200);
    EXPECT_EQ(i.Whole, 200);
    EXPECT_EQ(i.Frac, 0);
    // An int32 minimum clamps Whole to -32768. Frac is not checked here.
    i = Twain::int_to_fix32(std::numeric_limits<int32_t>::min());
    EXPECT_EQ(i.Whole, -32768);
}

// One row of the reverse table: a Fix32, its value as a float, and as an integer.
struct FromFix32 {
    Fix32 fix;
    float as_float;
    int32_t as_int;
};

TEST(Fix32Conversion, BackToFloatAndTruncatedInteger) {
    // The integer truncates toward zero: -2.25 gives -2 and -0.5 gives 0. It follows the float
    // sum, not the exact value. For {300, 65535}, 300 + 0.99998 rounds to 301.0f in single
    // precision, so the integer is 301, not 300.
    const FromFix32 cases[] = {
        {{2, 16384}, 2.25f, 2},
        {{-3, 49152}, -2.25f, -2},
        {{100, 65535}, 100.99998474f, 100},
        {{-1, 32768}, -0.5f, 0},
        {{300, 65535}, 301.0f, 301},  // the single-precision sum rounds up to 301
        {{-32768, 0}, -32768.0f, -32768},
    };
    for (const FromFix32& c : cases) {
        SCOPED_TRACE(c.fix.Whole);
        EXPECT_EQ(Twain::fix32_to_float(c.fix), c.as_float);
        EXPECT_EQ(Twain::fix32_to_int(c.fix), c.as_int);
    }
}

TEST(BooleanConversion, OneOrZeroTowardsTwainAndNonZeroTowardsTheDevice) {
    EXPECT_EQ(Twain::device_to_twain_bool(true), Twain::Bool::True);
    EXPECT_EQ(Twain::device_to_twain_bool(false), Twain::Bool::False);
    // Any non-zero TWAIN value, here 2, reaches the device as 1.
    EXPECT_EQ(Twain::twain_to_device_bool(Twain::Bool{2}), 1);
    EXPECT_EQ(Twain::twain_to_device_bool(Twain::Bool::False), 0);
}

// The flags table of the value callbacks, on integers.
struct Report {
    // One value handed to the sink, with its flag bits. As the cases below show, 0x01 marks the
    // default, 0x02 the current, 0x04 the minimum, 0x08 the maximum and 0x10 the step.
    int32_t value;
    uint32_t flags;
};
struct Wanted {
    // Each false member leaves that destination pointer unset in option_values, so the sink has
    // nowhere to write it.
    bool def = true, cur = true, min = true, max = true, step = true, vector = true, list = true;
};
struct FlagsCase {
    const char* name;
    Wanted wanted;
    std::vector<Report> reports;
    // Expected scalars after all reports. Since every destination starts at -1, a -1 here means
    // the sink never wrote it.
    int32_t def, cur, min, max, step;  // -1: preset kept
    // Expected collection contents. When both a vector and a list are set, only the vector should
    // fill; the list fills only when the vector is absent.
    std::vector<int32_t> vector, list;
};

TEST(ValueCallbacks, FlagsTable) {
    Wanted all;
    Wanted no_min = all;
    no_min.min = false;
    Wanted no_vector = all;
    no_vector.vector = false;
    Wanted none_kept = all;
    none_kept.vector = none_kept.list = false;
    Wanted no_step = all;
    no_step.step = false;
    // The cases fix these rules. Any value with the step bit goes only to step, even alongside
    // other bits. Minimum and maximum values are also appended. Values with no flags, or with
    // unknown flags, are appended in report order, duplicates included. With neither collection
    // set, scalars are still written.
    const FlagsCase cases[] = {
        {"default and current", all, {{7, 0x03}}, 7, 7, -1, -1, -1, {7}, {}},
        {"step only is not appended", all, {{5, 0x10}}, -1, -1, -1, -1, 5, {}, {}},
        {"step with no step wanted", no_step, {{5, 0x10}}, -1, -1, -1, -1, -1, {}, {}},
        {"current and minimum, minimum not wanted",
         no_min,
         {{4, 0x06}},
         -1,
         4,
         -1,
         -1,
         -1,
         {4},
         {}},
        {"minimum and maximum", all, {{0, 0x04}, {9, 0x08}}, -1, -1, 0, 9, -1, {0, 9}, {}},
        {"step with other flags", all, {{3, 0x13}}, 3, 3, -1, -1, 3, {}, {}},
        {"duplicates kept in order",
         all,
         {{2, 0}, {1, 0x02}, {2, 0x01}, {2, 0}},
         2,
         1,
         -1,
         -1,
         -1,
         {2, 1, 2, 2},
         {}},
        {"list when there is no vector",
         no_vector,
         {{1, 0}, {2, 0x02}},
         -1,
         2,
         -1,
         -1,
         -1,
         {},
         {1, 2}},
        {"dropped without vector and list", none_kept, {{1, 0x01}}, 1, -1, -1, -1, -1, {}, {}},
        {"unknown flags alone are appended", all, {{8, 0x100}}, -1, -1, -1, -1, -1, {8}, {}},
    };
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every destination starts at the sentinel -1, so a write is distinguishable from no
        // write.
        int32_t def = -1, cur = -1, min = -1, max = -1, step = -1;
        std::vector<int32_t> vector;
        std::list<int32_t> list;
        Twain::option_values<int32_t> values;
        if (c.wanted.def) values.default_value = &def;
        if (c.wanted.cur) values.current = &cur;
        if (c.wanted.min) values.minimum = &min;
        if (c.wanted.max) values.maximum = &max;
        if (c.wanted.step) values.step = &step;
        if (c.wanted.vector) values.vector = &vector;
        if (c.wanted.list) values.list = &list;
        for (const Report& r : c.reports)
            EXPECT_TRUE(Twain::int_value_sink(&r.value, r.flags, &values));
        EXPECT_EQ(def, c.def);
        EXPECT_EQ(cur, c.cur);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(vector, c.vector);
        EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), c.list);
    }
}

// The sink's source and destination are the same std::string. The text is longer than a typical
// small-string buffer, so it lives in heap storage. The test checks that storing a value onto
// itself keeps its content.
TEST(ValueCallbacks, StringStoredOverItselfStaysIntact) {
    std::string current = "same text, long enough to live on the heap";
    Twain::option_values<std::string> values;
    values.current = &current;
    EXPECT_TRUE(Twain::string_value_sink(&current, skanvel::kValueCurrent, &values));
    EXPECT_EQ(current, "same text, long enough to live on the heap");
}

// The other four callbacks, driven by the simulated scanner library.
class DeviceValues : public ::testing::Test {
protected:
    // The library is loaded from the directory of the running test binary, found through
    // /proc/self/exe. RTLD_NOW resolves every symbol at load time, so a missing one fails here,
    // and dlerror's text goes into the failure. initialize must run once before any open_scanner
    // call.
    void SetUp() override {
        namespace fs = std::filesystem;
        std::string dir = fs::read_symlink("/proc/self/exe").parent_path().string();
        module_ = ::dlopen((dir + "/libskanvel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << ::dlerror();
        auto init = reinterpret_cast<skanvel_initialize_fn>(::dlsym(module_, "initialize"));
        open_ = reinterpret_cast<skanvel_open_scanner_fn>(::dlsym(module_, "open_scanner"));
        ASSERT_TRUE(init && open_);
        init(0);
    }
    void TearDown() override {
        // The device is released before dlclose, because its code lives in the module being
        // unloaded.
        if (device_) device_->release();
        if (module_) ::dlclose(module_);
    }
    skanvel::scanner_device& open(skanvel_sim::scenario s) {
        // The simulator gets the scenario before the scanner opens, so the new device sees only
        // these options. A throw is used because gtest's ASSERT macros need a void function, and
        // this one returns a reference.
        skanvel_sim::reset(std::move(s));
        open_(0x7A5E5101, &device_);
        if (device_ == nullptr) throw std::runtime_error("no device");
        return *device_;
    }

    void* module_ = nullptr;
    skanvel_open_scanner_fn open_ = nullptr;
    skanvel::scanner_device* device_ = nullptr;
};

TEST_F(DeviceValues, EachTypeReachesItsRecord) {
    using skanvel_sim::report;
    skanvel_sim::scenario s;
    // Each option's number is what get_values asks for. Each report pairs a value with the flag
    // bits of the Report table above.
    s.options[16] = {
        .number = 1, .value_type = skanvel::kTypeBool, .reports = {{false, 0x01}, {true, 0x02}}};
    s.options[17] = {.number = 2,
                     .value_type = skanvel::kTypeFloat,
                     .reports = {{-1.5f, 0x05}, {2.5f, 0x0A}, {0.5f, 0x10}}};
    s.options[18] = {.number = 3,
                     .value_type = skanvel::kTypeString,
                     .reports = {{std::string("A4"), 0x03}, {std::string("Letter"), 0}}};
    skanvel::option_record16 bmp{TWFF_BMP, "bmp"}, tif{TWFF_TIFF, "tif"};
    // Value type 5 carries an option_record16. bmp arrives as the default and tif as the current.
    s.options[87] = {.number = 4, .value_type = 5, .reports = {{bmp, 0x01}, {tif, 0x02}}};
    skanvel::scanner_device& device = open(std::move(s));

    // Presets are the opposite of the expected results, so both assertions prove a write happened.
    bool bdef = true, bcur = false;
    std::vector<bool> bools;
    Twain::option_values<bool> b{.default_value = &bdef, .current = &bcur, .vector = &bools};
    Twain::get_values(device, 1, b);
    EXPECT_FALSE(bdef);
    EXPECT_TRUE(bcur);
    EXPECT_THAT(bools, ElementsAre(false, true));

    float fmin = 0, fmax = 0, fstep = 0, fcur = 0;
    std::vector<float> floats;
    Twain::option_values<float> f{
        .current = &fcur, .minimum = &fmin, .maximum = &fmax, .step = &fstep, .vector = &floats};
    Twain::get_values(device, 2, f);
    EXPECT_EQ(fmin, -1.5f);
    EXPECT_EQ(fmax, 2.5f);
    EXPECT_EQ(fcur, 2.5f);
    EXPECT_EQ(fstep, 0.5f);
    EXPECT_THAT(floats, ElementsAre(-1.5f, 2.5f));

    std::string sdef = "preset", scur;
    std::list<std::string> strings;
    Twain::option_values<std::string> t{.default_value = &sdef, .current = &scur, .list = &strings};
    Twain::get_values(device, 3, t);
    EXPECT_EQ(sdef, "A4");
    EXPECT_EQ(scur, "A4");
    EXPECT_THAT(strings, ElementsAre("A4", "Letter"));

    skanvel::option_record16 rdef{}, rcur{};
    std::vector<skanvel::option_record16> records;
    Twain::option_values<skanvel::option_record16> r{
        .default_value = &rdef, .current = &rcur, .vector = &records};
    Twain::get_values(device, 4, r);
    EXPECT_EQ(rdef, bmp);
    EXPECT_EQ(rcur, tif);
    EXPECT_THAT(records, ElementsAre(bmp, tif));

    // Option numbers below 1 are never asked.
    int32_t untouched = 42;
    Twain::option_values<int32_t> none{.current = &untouched};
    Twain::get_values(device, 0, none);
    Twain::get_values(device, -1, none);
    EXPECT_EQ(untouched, 42);
    // The call count shows that neither number reached the simulated library.
    EXPECT_EQ(skanvel_sim::count_calls("get_option_values(0)") +
                  skanvel_sim::count_calls("get_option_values(-1)"),
              0);
}

}  // namespace
