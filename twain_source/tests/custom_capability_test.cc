// The generated custom capabilities: which kind serves which option, what
// each kind answers and writes, and the option number read at every call.
#include <gmock/gmock.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "capabilities/option_values.h"
#include "capability_fixture.h"
#include "custom_capabilities/custom_capabilities.h"
#include "twain/containers.h"

namespace {

using cap_test::capability_fixture;
using cap_test::field;
using cap_test::item_type;
using cap_test::make_option;
using korvel::custom_kind;
using Twain::Result;
namespace sim = skanvel_sim;
using namespace skanvel;

// Checks the custom capabilities built from scanner options: choose_custom_kind picks a kind from
// an option's value type and constraint, and each kind answers in its own containers and writes in
// the device's type. kinds_scenario places one option of each kind at getters 16 to 26, which the
// tests reach as ids 0x8801 to 0x880B, so group g answers at 0x8801 + g. Replies are read by byte
// offset through field and the harness's handle bytes, and what the source sends the scanner is
// read back from sim().writes and sim().log. Each custom_test opens a fresh source through the
// fixture, whose SetUp and TearDown clear the process state.
TEST(custom_kind_choice, FollowsValueTypeAndConstraint) {
    struct row {
        int32_t value_type, constraint;
        std::optional<custom_kind> kind;
    };
    const row table[] = {
        {kTypeInt, kConstraintList, custom_kind::list_int},
        {kTypeFloat, kConstraintList, custom_kind::list_fixed},
        {kTypeString, kConstraintList, custom_kind::list_string},
        {9, kConstraintList, custom_kind::list_string},
        {kTypeBool, kConstraintList, custom_kind::boolean},  // booleans stay booleans
        {kTypeInt, kConstraintRange, custom_kind::range_int},
        {kTypeFloat, kConstraintRange, custom_kind::range_fixed},
        {kTypeBool, kConstraintRange, std::nullopt},
        {kTypeString, kConstraintRange, std::nullopt},
        {0, kConstraintRange, std::nullopt},
        {kTypeInt, kConstraintNone, custom_kind::integer},
        {kTypeInt, 7, custom_kind::integer},
        {kTypeFloat, kConstraintNone, custom_kind::fixed},
        {kTypeBool, kConstraintNone, custom_kind::boolean},
        {kTypeString, kConstraintNone, custom_kind::string},
        {9, 0, custom_kind::string},
    };
    // Each pair maps to a kind or to none: unknown type 9 falls to the string kinds, unknown
    // constraint 7 acts as none, and a range of booleans, strings or type 0 has no kind.
    for (const row& r : table)
        EXPECT_EQ(korvel::choose_custom_kind(r.value_type, r.constraint), r.kind)
            << r.value_type << "/" << r.constraint;
}

// Shorthand for the report flags that mark a value as default, current, minimum, maximum or step;
// a report with flag 0 is a plain list item.
constexpr uint32_t D = kValueDefault, C = kValueCurrent, MIN = kValueMinimum, MAX = kValueMaximum,
                   STEP = kValueStep;

// One option per kind, at the getters of groups 0 to 9.
sim::scenario kinds_scenario() {
    sim::scenario s;
    auto& o = s.options;
    // Each option's number is its getter minus 15, so writes map back to kinds: option 4 is the
    // int range at getter 19, reached as 0x8804.
    o[16] = make_option(1, kTypeInt, kConstraintList,
                        {{int32_t{100}, D}, {int32_t{200}, C}, {int32_t{300}, 0}});
    o[17] = make_option(2, kTypeFloat, kConstraintList, {{1.5f, D}, {-2.25f, C}});
    o[18] = make_option(3, kTypeString, kConstraintList,
                        {{std::string("Auto"), D},
                         {std::string("Text"), 0},
                         {std::string("Text"), C},
                         {std::string("Photo"), 0}});
    o[19] = make_option(4, kTypeInt, kConstraintRange,
                        {{int32_t{0}, MIN},
                         {int32_t{100}, MAX},
                         {int32_t{1}, STEP},
                         {int32_t{50}, C},
                         {int32_t{25}, D}});
    o[20] = make_option(5, kTypeFloat, kConstraintRange,
                        {{0.5f, MIN}, {4.0f, MAX}, {0.25f, STEP}, {1.0f, C}, {1.5f, D}});
    o[21] = make_option(6, kTypeBool, kConstraintNone, {{true, C}, {false, D}});
    o[22] = make_option(7, kTypeInt, kConstraintNone, {{int32_t{7}, C}, {int32_t{3}, D}});
    o[23] = make_option(8, kTypeFloat, kConstraintNone, {{2.5f, C}, {-1.0f, D}});
    o[24] = make_option(9, kTypeString, kConstraintNone,
                        {{std::string(300, 'x'), C}, {std::string("dflt"), D}});
    o[25] = make_option(10, kTypeBool, kConstraintList, {{false, 0}, {true, D}, {true, C}});
    o[26] = make_option(11, kTypeBool, kConstraintRange, {{true, C}});  // no kind
    return s;
}

class custom_test : public capability_fixture {};

TEST_F(custom_test, ListKindsEnumerateWithTheLastMatchingIndices) {
    open(kinds_scenario());
    {
        Twain::Capability c = get(0x8801);
        EXPECT_EQ(c.Cap, 0x8801);
        ASSERT_EQ(c.ConType, TWON_ENUMERATION);
        EXPECT_EQ(item_type(c), TWTY_INT32);
        // 100 (default), 200 (current), 300, each reported once
        EXPECT_EQ(field<TW_UINT32>(c, 2), 3u);
        // Enumeration layout: item type at 0, NumItems at 2, CurrentIndex at 6, DefaultIndex at
        // 10, items from 14; four-byte items put the third, 300, at 14 + 8.
        EXPECT_EQ(field<TW_UINT32>(c, 6), 1u);
        EXPECT_EQ(field<TW_UINT32>(c, 10), 0u);
        EXPECT_EQ(field<TW_INT32>(c, 14 + 8), 300);
    }
    {
        Twain::Capability c = get(0x8802);
        ASSERT_EQ(c.ConType, TWON_ENUMERATION);
        EXPECT_EQ(item_type(c), TWTY_FIX32);
        // FIX32 items are a signed Whole then an unsigned Frac in 65536ths: 1.5 is 1 and 32768,
        // and -2.25 is -3 plus 49152/65536, that is -3 + 0.75.
        EXPECT_EQ(field<TW_INT16>(c, 14), 1);
        EXPECT_EQ(field<TW_UINT16>(c, 16), 32768);
        EXPECT_EQ(field<TW_INT16>(c, 18), -3);
        EXPECT_EQ(field<TW_UINT16>(c, 20), 49152);
        EXPECT_EQ(field<TW_UINT32>(c, 6), 1u);
    }
    {
        Twain::Capability c = get(0x8803);
        ASSERT_EQ(c.ConType, TWON_ENUMERATION);
        EXPECT_EQ(item_type(c), TWTY_STR64);
        EXPECT_EQ(field<TW_UINT32>(c, 2), 4u);
        EXPECT_EQ(field<TW_UINT32>(c, 6), 2u);  // "Text" twice: the last
        EXPECT_EQ(field<TW_UINT32>(c, 10), 0u);
        // TW_STR64 items take 66 bytes each, so item 3, "Photo", starts at 14 + 3 * 66 = 212.
        const auto bytes = h.handle_bytes(c.hContainer);
        ASSERT_GE(bytes.size(), 14u + 4 * 66);
        EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[14 + 3 * 66]), "Photo");
    }
    // The device repeats its current value in a call of its own: one item more.
    sim::option_at(16)->reports.push_back({int32_t{200}, C});
    // The appended report is the fourth item, so CurrentIndex moves from 1 to 3.
    Twain::Capability c = get(0x8801);
    EXPECT_EQ(field<TW_UINT32>(c, 2), 4u);
    EXPECT_EQ(field<TW_UINT32>(c, 6), 3u);
    // A current value among none of the items (reported with the step flag,
    // so it is not appended).
    sim::option_at(16)->reports = {{int32_t{100}, D}, {int32_t{250}, C | STEP}};
    // CurrentIndex reads 0, the index of the default 100.
    c = get(0x8801);
    EXPECT_EQ(field<TW_UINT32>(c, 6), 0u);
}

TEST_F(custom_test, RangeKindsCarryAllFiveValues) {
    open(kinds_scenario());
    Twain::Capability i = get(0x8804);
    ASSERT_EQ(i.ConType, TWON_RANGE);
    EXPECT_EQ(item_type(i), TWTY_INT32);
    // MinValue, MaxValue, StepSize, DefaultValue, CurrentValue
    EXPECT_EQ(field<TW_INT32>(i, 2), 0);
    EXPECT_EQ(field<TW_INT32>(i, 6), 100);
    EXPECT_EQ(field<TW_INT32>(i, 10), 1);
    EXPECT_EQ(field<TW_INT32>(i, 14), 25);
    EXPECT_EQ(field<TW_INT32>(i, 18), 50);

    Twain::Capability f = get(0x8805);
    ASSERT_EQ(f.ConType, TWON_RANGE);
    EXPECT_EQ(item_type(f), TWTY_FIX32);
    // Rebuilds a float from the Whole at off and the Frac at off + 2.
    const auto fix = [&](std::size_t off) {
        return Twain::fix32_to_float({field<TW_INT16>(f, off), field<TW_UINT16>(f, off + 2)});
    };
    // Each expected value is a binary fraction, so exact float comparison holds.
    EXPECT_EQ(fix(2), 0.5f);
    EXPECT_EQ(fix(6), 4.0f);
    EXPECT_EQ(fix(10), 0.25f);
    EXPECT_EQ(fix(14), 1.5f);
    EXPECT_EQ(fix(18), 1.0f);
}

TEST_F(custom_test, OneValueRepliesOfEveryKind) {
    open(kinds_scenario());
    struct row {
        TW_UINT16 id, msg, con_type, item;
        int32_t value;  // the 32-bit Item
    };
    // value is the four item bytes read as one int32 on a little-endian host: Whole in the low
    // half, Frac in the high, so 1.5 (Whole 1, Frac 0x8000) reads 0x80000001 and -2.25 (Whole -3,
    // Frac 0xC000) reads 0xC000FFFD.
    const row table[] = {
        {0x8801, MSG_GETCURRENT, TWON_ONEVALUE, TWTY_INT32, 200},
        {0x8801, MSG_GETDEFAULT, TWON_ONEVALUE, TWTY_INT32, 100},
        {0x8802, MSG_GETCURRENT, TWON_ONEVALUE, TWTY_FIX32, int32_t(0xC000FFFD)},  // -2.25
        {0x8804, MSG_GETCURRENT, TWON_ONEVALUE, TWTY_INT32, 50},
        {0x8804, MSG_GETDEFAULT, TWON_ONEVALUE, TWTY_INT32, 25},
        {0x8805, MSG_GETDEFAULT, TWON_ONEVALUE, TWTY_FIX32, int32_t(0x80000001)},  // 1.5
        {0x8806, MSG_GET, TWON_ONEVALUE, TWTY_BOOL, 1},
        {0x8806, MSG_GETCURRENT, TWON_ONEVALUE, TWTY_BOOL, 1},
        {0x8806, MSG_GETDEFAULT, TWON_ONEVALUE, TWTY_BOOL, 0},
        {0x8807, MSG_GET, TWON_ONEVALUE, TWTY_INT32, 7},
        {0x8807, MSG_GETDEFAULT, TWON_ONEVALUE, TWTY_INT32, 3},
        {0x8808, MSG_GET, TWON_ONEVALUE, TWTY_FIX32, int32_t(0x80000002)},         // 2.5
        {0x8808, MSG_GETDEFAULT, TWON_ONEVALUE, TWTY_FIX32, int32_t(0x0000FFFF)},  // -1.0
        {0x880A, MSG_GET, TWON_ONEVALUE, TWTY_BOOL, 1},                            // a boolean list
        {0x880A, MSG_GETDEFAULT, TWON_ONEVALUE, TWTY_BOOL, 1},
    };
    for (const row& r : table) {
        Twain::Capability c = get(r.id, r.msg);
        SCOPED_TRACE(::testing::Message() << std::hex << r.id << " msg " << r.msg);
        EXPECT_EQ(c.Cap, r.id);
        EXPECT_EQ(c.ConType, r.con_type);
        EXPECT_EQ(item_type(c), r.item);
        EXPECT_EQ(field<TW_INT32>(c, 2), r.value);
    }
    // Strings: TW_STR64 for a list, TW_STR255 cut to 255 bytes for a plain one.
    Twain::Capability s64 = get(0x8803, MSG_GETDEFAULT);
    EXPECT_EQ(item_type(s64), TWTY_STR64);
    // 68 bytes: the two-byte item type plus one 66-byte TW_STR64.
    EXPECT_EQ(h.handle_bytes(s64.hContainer).size(), 68u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&h.handle_bytes(s64.hContainer)[2]), "Auto");
    Twain::Capability s255 = get(0x8809);
    EXPECT_EQ(item_type(s255), TWTY_STR255);
    const auto bytes = h.handle_bytes(s255.hContainer);
    // 258 bytes: the item type plus a 256-byte TW_STR255, so the 300-character value keeps 255
    // characters and a terminator.
    ASSERT_EQ(bytes.size(), 258u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[2])), std::string(255, 'x'));
    Twain::Capability d255 = get(0x8809, MSG_GETDEFAULT);
    EXPECT_STREQ(reinterpret_cast<const char*>(&h.handle_bytes(d255.hContainer)[2]), "dflt");
    // A range of booleans has no kind.
    Twain::Capability none(0x880B);
    // It answers as any unregistered id does.
    EXPECT_EQ(call(MSG_GET, none), Result::failure(TWCC_CAPUNSUPPORTED));
}

TEST_F(custom_test, SetWritesTheApplicationsValueInTheDevicesType) {
    open(kinds_scenario());
    struct row {
        TW_UINT16 id;
        Twain::Capability (*container)();
        std::vector<uint8_t> bytes;  // what the device receives
    };
    // Spells a 32-bit value low byte first, the order the device receives for both int32 and float
    // options.
    auto le32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                                    uint8_t(v >> 24)};
    };
    float f225 = 2.25f;
    uint32_t f225_bits;
    // f225_bits is the float bit pattern of 2.25, which fixed-point options receive for FIX32 {2,
    // 16384}, that is 2 + 16384/65536.
    std::memcpy(&f225_bits, &f225, 4);
    const row table[] = {
        {0x8801,
         [] {
             // The item at index 2, 30, is what reaches the device.
             Twain::Enumeration<TW_INT32> e{{10, 20, 30}, 2, 0};
             return Twain::make_enumeration_int32(0x8801, e);
         },
         le32(30)},
        {0x8804, [] { return Twain::make_range_int32(0x8804, 0, 9, 1, 6, 0); }, le32(6)},
        {0x8807, [] { return Twain::make_one_value_int32(0x8807, -5); }, le32(uint32_t(-5))},
        {0x8802,
         [] {
             return Twain::make_one_value_fix32(0x8802, {2, 16384});
         },
         le32(f225_bits)},
        {0x8808,
         [] {
             return Twain::make_one_value_fix32(0x8808, {2, 16384});
         },
         le32(f225_bits)},
        {0x8806, [] { return Twain::make_one_value_bool(0x8806, Twain::Bool{5}); }, {1}},
        {0x880A, [] { return Twain::make_one_value_bool(0x880A, Twain::Bool{0}); }, {0}},
    };
    // Each row builds a fresh container; a TW_BOOL of 5 reaches the boolean option as the single
    // byte 1, and 0 as 0.
    for (const row& r : table) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.id);
        sim::sim().writes.clear();
        Twain::Capability app = r.container();
        const TW_HANDLE handle = app.hContainer;
        const TW_UINT16 con_type = app.ConType;
        EXPECT_EQ(call(MSG_SET, app), Result::success());
        // MSG_SET leaves the application's handle and container type as passed.
        EXPECT_EQ(TW_HANDLE{app.hContainer}, handle);
        EXPECT_EQ(app.ConType, con_type);
        ASSERT_EQ(sim::sim().writes.size(), 1u);
        EXPECT_EQ(sim::sim().writes[0].bytes, r.bytes);
    }
    sim::sim().writes.clear();
    Twain::Str64 s64{};
    std::strcpy(s64.data(), "Photo");
    Twain::Capability str = Twain::make_one_value_str64(0x8803, s64);
    EXPECT_EQ(call(MSG_SET, str), Result::success());
    Twain::Str255 s255{};
    std::strcpy(s255.data(), "hello");
    Twain::Capability str255 = Twain::make_one_value_str255(0x8809, s255);
    EXPECT_EQ(call(MSG_SET, str255), Result::success());
    // Strings are recorded as text, in the order of the two sets.
    ASSERT_EQ(sim::sim().writes.size(), 2u);
    EXPECT_EQ(sim::sim().writes[0].text, "Photo");
    EXPECT_EQ(sim::sim().writes[1].text, "hello");
}

TEST_F(custom_test, RefusedOrUnreadableSetsAnswerBadValue) {
    open(kinds_scenario());
    sim::sim().writes.clear();
    // The device refuses.
    sim::option_at(22)->write_result = 0x100;
    // Getter 22 holds option 7, served at 0x8807; its 0x100 write result is a refusal, answered as
    // TWCC_BADVALUE with Cap and ConType untouched.
    Twain::Capability app = Twain::make_one_value_int32(0x8807, 1);
    EXPECT_EQ(call(MSG_SET, app), Result::failure(TWCC_BADVALUE));
    EXPECT_EQ(app.Cap, 0x8807);
    EXPECT_EQ(app.ConType, TWON_ONEVALUE);
    // A container the reader does not take: nothing is written.
    Twain::Capability array(0x8801, TWON_ARRAY, TWTY_INT32, 10);
    // An array on the int list and a range on the boolean are not read, so neither reaches the
    // device.
    EXPECT_EQ(call(MSG_SET, array), Result::failure(TWCC_BADVALUE));
    Twain::Capability range = Twain::make_range_int32(0x8806, 0, 1, 1, 1, 0);
    EXPECT_EQ(call(MSG_SET, range), Result::failure(TWCC_BADVALUE));
    EXPECT_EQ(sim::sim().writes.size(), 1u);  // the refused one only
}

TEST_F(custom_test, ResetWritesTheDefaultReportedInTheSameCall) {
    open(kinds_scenario());
    sim::sim().writes.clear();
    // Option 4's last report was the default 25; making it 40 shows that MSG_RESET rereads the
    // reports instead of reusing what open saw.
    sim::option_at(19)->reports.back() = {int32_t{40}, D};  // the default changed
    Twain::Capability app(0x8804);
    app.ConType = TWON_DONTCARE16;
    EXPECT_EQ(call(MSG_RESET, app), Result::success());
    // MSG_RESET here only writes: it allocates no reply and leaves ConType as passed.
    EXPECT_EQ(app.ConType, TWON_DONTCARE16);
    EXPECT_EQ(TW_HANDLE{app.hContainer}, TW_HANDLE{nullptr});
    ASSERT_EQ(sim::sim().writes.size(), 1u);
    EXPECT_EQ(sim::sim().writes[0].option, 4);
    // 40 as a little-endian int32.
    EXPECT_EQ(sim::sim().writes[0].bytes, (std::vector<uint8_t>{40, 0, 0, 0}));
}

TEST_F(custom_test, ResetAllWritesEachKindsDefaultInTheDevicesType) {
    // The scenario's option types suit the custom kinds, not the standard
    // handlers that share some of the options.
    keep_custom_only(open(kinds_scenario()));
    sim::sim().writes.clear();
    Twain::Capability none(0);
    EXPECT_EQ(call(MSG_RESETALL, none), Result::success());
    // A float's four host bytes, the form float options receive.
    auto f32 = [](float v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    // Ints as little-endian int32, floats as their bytes, booleans as one byte (6 defaults to
    // false, 10 to true); options 3 and 9 are strings, checked as text.
    const std::map<int32_t, std::vector<uint8_t>> bytes = {
        {1, {100, 0, 0, 0}}, {2, f32(1.5f)},  {4, {25, 0, 0, 0}}, {5, f32(1.5f)}, {6, {0}},
        {7, {3, 0, 0, 0}},   {8, f32(-1.0f)}, {10, {1}}};
    const std::map<int32_t, std::string> text = {{3, "Auto"}, {9, "dflt"}};
    std::map<int32_t, int> count;
    for (const sim::write& w : sim::sim().writes) {
        ++count[w.option];
        if (bytes.count(w.option)) {
            EXPECT_EQ(w.bytes, bytes.at(w.option)) << w.option;
        }
        if (text.count(w.option)) {
            EXPECT_EQ(w.text, text.at(w.option)) << w.option;
        }
    }
    // Groups 0 and 4 to 7 are also reached through their aliases (0x8112,
    // 0x8026, 0x8095, 0x8109, 0x8110), yet each option takes its default once;
    // option 11 has no capability.
    const std::map<int32_t, int> expected = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1},
                                             {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}};
    EXPECT_EQ(count, expected);
}

TEST_F(custom_test, OptionNumberBelowOneReadsNothingAndRefusesWrites) {
    sim::scenario s;
    s.options[16] = make_option(0, kTypeInt, kConstraintList, {{int32_t{5}, C}});
    s.options[17] = make_option(-1, kTypeInt, kConstraintNone, {});     // absent
    s.options[18] = make_option(-2, kTypeString, kConstraintNone, {});  // still asked
    s.options[19] = make_option(5, kTypeInt, kConstraintNone, {});
    s.options[19].described = false;
    korvel::korvel_ds& ds = open(s);
    // Number 0 still registers 0x8801 and -2 registers 0x8803, while -1 and the undescribed option
    // at getter 19 register nothing; the alias 0x8112 follows 0x8801.
    EXPECT_TRUE(ds.cap_maps.handlers.count(0x8801));
    EXPECT_FALSE(ds.cap_maps.handlers.count(0x8802));
    EXPECT_TRUE(ds.cap_maps.handlers.count(0x8803));
    EXPECT_FALSE(ds.cap_maps.handlers.count(0x8804));
    EXPECT_TRUE(ds.cap_maps.handlers.count(0x8112));

    sim::sim().log.clear();
    // Nothing read, so no list: MSG_GET answers the starting value alone.
    Twain::Capability list = get(0x8801);
    EXPECT_EQ(list.ConType, TWON_ONEVALUE);
    EXPECT_EQ(field<TW_UINT32>(list, 2), 0u);
    Twain::Capability text = get(0x8803);
    // The string reply holds an empty string: its first character byte is 0.
    EXPECT_EQ(h.handle_bytes(text.hContainer)[2], 0);
    Twain::Capability app = Twain::make_one_value_int32(0x8801, 5);
    // A number below one refuses set and reset without reaching the device.
    EXPECT_EQ(call(MSG_SET, app), Result::failure(TWCC_BADVALUE));
    Twain::Capability reset(0x8803);
    EXPECT_EQ(call(MSG_RESET, reset), Result::failure(TWCC_BADVALUE));
    // rfind from position 0 tests only for a prefix, so no log entry may begin with either call
    // name.
    for (const std::string& entry : sim::sim().log) {
        EXPECT_EQ(entry.rfind("get_option_values", 0), std::string::npos) << entry;
        EXPECT_EQ(entry.rfind("set_option_value", 0), std::string::npos) << entry;
    }
}

TEST_F(custom_test, AChangedOptionNumberIsUsedAtTheNextCall) {
    open(kinds_scenario());
    // Changing getter 22's number after open redirects the next write, so the handler does not
    // keep the number it saw at setup.
    sim::option_at(22)->number = 70;
    sim::sim().writes.clear();
    Twain::Capability app = Twain::make_one_value_int32(0x8807, 9);
    EXPECT_EQ(call(MSG_SET, app), Result::success());
    ASSERT_EQ(sim::sim().writes.size(), 1u);
    EXPECT_EQ(sim::sim().writes[0].option, 70);
}

}  // namespace
