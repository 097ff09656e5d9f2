// Vendor capabilities against the scripted scanner.
#include "standard_caps_fixture.h"

namespace {

using namespace caps_test;
using skanvel::kTypeBool;
using skanvel::kTypeFloat;
using skanvel::kTypeInt;
using skanvel::kTypeString;

// Getter positions of the vendor options.
constexpr int p8092 = 57, p8107 = 66, p8113 = 70, p8022 = 73, p8097 = 80, p8091 = 82, p8037 = 83,
              p8007 = 85, p8111 = 89, p8114 = 90, p8105 = 91, p8104 = 92, p8025 = 93, p8200 = 94,
              pcrop = 77;

// Builds the scripted device that most tests below open. Each option is keyed by its getter
// position and reports its values through at() entries flagged MIN, MAX, STEP, LIST, D or C, which
// may combine as D | C. The order of the entries is the order of the positions in enumeration
// replies.
skanvel_sim::scenario vendor_scanner() {
    skanvel_sim::scenario s;
    // Float range 0.0 to 2.5 with step 0.1. The replies scale each value by 100, so 1.234 answers
    // 123 and 1.0 answers 100.
    s.options[p8092] =
        make_option(p8092, kTypeFloat,
                    {at(0.0f, MIN), at(2.5f, MAX), at(0.1f, STEP), at(1.0f, D), at(1.234f, C)});
    // Integer range 0 to 100 with step 10. The replies map it onto 10 to 300, so current 50
    // answers 155 and default 0 answers 10.
    s.options[p8107] =
        make_option(p8107, kTypeInt, {at(0, MIN), at(100, MAX), at(10, STEP), at(0, D), at(50, C)});
    s.options[p8113] = make_option(p8113, kTypeInt, {at(5, LIST), at(7, D), at(5, C)});
    s.options[p8022] = make_option(p8022, kTypeInt, {at(1, LIST), at(2, D | C), at(3, LIST)});
    s.options[p8104] = make_option(p8104, kTypeInt, {at(4, D | C), at(8, LIST)});
    // Positions run D 0, C 1, then 2, 3 and 9. Replies and sets translate between these and TWFT
    // codes, and 9 answers the same code as 0.
    s.options[p8007] =
        make_option(p8007, kTypeInt, {at(0, D), at(1, C), at(2, LIST), at(3, LIST), at(9, LIST)});
    // Has no D entry; the tests expect its default as 0, and a reset writes 0.
    s.options[p8037] = make_option(p8037, kTypeBool, {at(true, C)});
    s.options[p8037].write_width = 4;  // to see the 32-bit write
    s.options[p8111] = make_option(p8111, kTypeBool, {at(false, C)});
    s.options[p8114] = make_option(p8114, kTypeBool, {at(false, C)});
    s.options[p8091] = make_option(p8091, kTypeBool, {at(true, C)});
    s.options[p8097] = make_option(p8097, kTypeBool, {at(false, D), at(true, C)});
    s.options[p8097].write_width = 2;  // to see the 16-bit write
    // Read through 0x8106, not under an id of its own.
    s.options[pcrop] = make_option(pcrop, kTypeBool, {at(false, D), at(true, C)});
    s.options[p8105] = make_option(p8105, kTypeString, {at(std::string(40, 'f'), C)});
    s.options[p8025] = make_option(p8025, kTypeString, {at(std::string(300, 'm'), C)});
    s.options[p8200] = make_option(p8200, kTypeString, {at(std::string("Korvo \xc3\xa9"), C)});
    return s;
}

// Adds nothing to the fixture; it gives these tests their own suite name.
class vendor_caps_test : public standard_caps_test {};

// Only get-type exchanges reach the device's values here. SET and RESET on the string options are
// refused with BADOP, and the last check confirms that nothing was written.
TEST_F(vendor_caps_test, Replies) {
    open(vendor_scanner());
    using E = std::vector<exchange>;
    // The range fields come in the order minimum, maximum, step, default, current, as the
    // GETCURRENT 123 and GETDEFAULT 100 that follow show.
    expect_exchanges(0x8092,
                     E{{MSG_GET, OK, 0x8092, RANGE, range(TWTY_UINT32, 0, 250, 10, 100, 123)},
                       {MSG_GETCURRENT, OK, 0x8092, ONE, one_value(TWTY_UINT32, 123)},
                       {MSG_GETDEFAULT, OK, 0x8092, ONE, one_value(TWTY_UINT32, 100)}});
    // This range option answers MSG_GET with a one-value, not a range.
    expect_exchanges(0x8107, E{{MSG_GET, OK, 0x8107, ONE, one_value(TWTY_UINT32, 155)},
                               {MSG_GETDEFAULT, OK, 0x8107, ONE, one_value(TWTY_UINT32, 10)}});
    // The last matching position: 5 stands at 0 and nowhere else here, 7 nowhere.
    expect_exchanges(0x8113,
                     E{{MSG_GET, OK, 0x8113, ENUM, enumeration(TWTY_INT32, 2, 1, {5, 7, 5})},
                       {MSG_GETDEFAULT, OK, 0x8113, ONE, one_value(TWTY_INT32, 7)}});
    // Both indices point at position 1, the single D | C entry.
    expect_exchanges(0x8022,
                     E{{MSG_GET, OK, 0x8022, ENUM, enumeration(TWTY_INT32, 1, 1, {1, 2, 3})}});
    // Listed values answer TWTY_UINT32 for 0x8104, but TWTY_INT32 for 0x8113 and 0x8022.
    expect_exchanges(0x8104, E{{MSG_GET, OK, 0x8104, ENUM, enumeration(TWTY_UINT32, 0, 0, {4, 8})},
                               {MSG_GETCURRENT, OK, 0x8104, ONE, one_value(TWTY_UINT32, 4)}});
    // Current index 1 holds TWFT_RED and default index 0 holds TWFT_NONE. The list keeps all five
    // positions, so 3 appears twice.
    expect_exchanges(0x8007,
                     E{{MSG_GET, OK, 0x8007, ENUM, enumeration(TWTY_UINT16, 1, 0, {3, 0, 1, 2, 3})},
                       {MSG_GETCURRENT, OK, 0x8007, ONE, one_value(TWTY_UINT16, TWFT_RED)},
                       {MSG_GETDEFAULT, OK, 0x8007, ONE, one_value(TWTY_UINT16, TWFT_NONE)}});
    // The boolean answers as TWTY_INT32. With no D entry, the default comes back 0.
    expect_exchanges(0x8037, E{{MSG_GET, OK, 0x8037, ONE, one_value(TWTY_INT32, 1)},
                               {MSG_GETDEFAULT, OK, 0x8037, ONE, one_value(TWTY_INT32, 0)}});
    // A current true answers -1 and the default answers -2, both cast to the unsigned item.
    expect_exchanges(
        0x8091,
        E{{MSG_GET, OK, 0x8091, ONE, one_value(TWTY_INT32, static_cast<uint32_t>(-1))},
          {MSG_GETDEFAULT, OK, 0x8091, ONE, one_value(TWTY_INT32, static_cast<uint32_t>(-2))}});
    // The D and C entries give a two-item TWTY_BOOL enumeration, with current index 1 (true) and
    // default index 0.
    expect_exchanges(0x8097, E{{MSG_GET, OK, 0x8097, ENUM, enumeration(TWTY_BOOL, 1, 0, {0, 1})},
                               {MSG_GETDEFAULT, OK, 0x8097, ONE, one_value(TWTY_BOOL, 0)}});
    // 0x8106 answers as ICAP_AUTOMATICCROPUSESFRAME, under its own id.
    expect_exchanges(0x8106, E{{MSG_GET, OK, 0x8106, ONE, one_value(TWTY_BOOL, 1)},
                               {MSG_GETDEFAULT, OK, 0x8106, ONE, one_value(TWTY_BOOL, 0)}});
    // Strings pass unconverted: 0x8105 keeps 32 bytes, the others 255 and a NUL.
    expect_exchanges(0x8105, E{{MSG_GET, OK, 0x8105, ONE, str255_value(std::string(32, 'f'))},
                               {MSG_SET, BADOP, 0, 0, {}},
                               {MSG_RESET, BADOP, 0, 0, {}}});
    expect_exchanges(0x8025,
                     E{{MSG_GETCURRENT, OK, 0x8025, ONE, str255_value(std::string(255, 'm'))},
                       {MSG_SET, BADOP, 0, 0, {}}});
    expect_exchanges(0x8200, E{{MSG_GETDEFAULT, OK, 0x8200, ONE, str255_value("Korvo \xc3\xa9")},
                               {MSG_RESET, BADOP, 0, 0, {}}});
    // None of the exchanges above may have written to the device.
    EXPECT_TRUE(h.sim().writes.empty());
}

TEST_F(vendor_caps_test, Sets) {
    open(vendor_scanner());
    // A write result of 1 makes the 0x8111 set answer SEQ, yet its byte 1 is still recorded as
    // written.
    option_at(p8111).write_result = 1;
    // Each case gives the id, the container sent, the expected condition, the option position and
    // the bytes written. An empty list means the value was refused before any write.
    set_case cases[] = {
        {0x8092, Twain::make_one_value_uint32(0, 0), OK, p8092, {float_bytes(0.0f)}},
        {0x8092, Twain::make_one_value_uint32(0, 250), OK, p8092, {float_bytes(2.5f)}},
        {0x8092, Twain::make_one_value_uint32(0, 251), BAD, p8092, {}},
        {0x8107, Twain::make_one_value_uint32(0, 155), OK, p8107, {int_bytes(50)}},
        {0x8107, Twain::make_one_value_uint32(0, 300), OK, p8107, {int_bytes(100)}},
        {0x8107, Twain::make_one_value_uint32(0, 10), OK, p8107, {int_bytes(0)}},
        {0x8107, Twain::make_one_value_uint32(0, 9), BAD, p8107, {}},
        {0x8107, Twain::make_one_value_uint32(0, 301), BAD, p8107, {}},
        {0x8113, Twain::make_one_value_int32(0, 99), OK, p8113, {int_bytes(99)}},
        {0x8104, Twain::make_range_int32(0, 0, 9, 1, 8, 1), OK, p8104, {int_bytes(8)}},
        {0x8007, Twain::make_one_value_int32(0, TWFT_BLUE), OK, p8007, {int_bytes(3)}},
        {0x8007, Twain::make_one_value_int32(0, 7), OK, p8007, {int_bytes(0)}},
        {0x8037, Twain::make_one_value_int32(0, 1), OK, p8037, {int_bytes(1)}},
        {0x8111, Twain::make_one_value_int32(0, 1), SEQ, p8111, {{1}}},
        {0x8091, Twain::make_one_value_int32(0, -1), OK, p8091, {{1}}},
        {0x8091, Twain::make_one_value_int32(0, 1), OK, p8091, {{0}}},
        {0x8097, Twain::make_one_value_bool(0, Twain::Bool::True), OK, p8097, {{1, 0}}},
        {0x8106, Twain::make_one_value_bool(0, Twain::Bool::True), OK, pcrop, {{1}}},
        {0x8106, Twain::make_one_value_bool(0, Twain::Bool::False), OK, pcrop, {{0}}},
    };
    // Traced cases: for 0x8107, 155 writes 50 and 300 writes 100, while 9 and 301 fall outside 10
    // to 300 and are refused. 99 reaches 0x8113 although it is not listed. The range sent to
    // 0x8104 writes its current value 8. TWFT_BLUE writes 3, and the unmapped 7 writes 0. For
    // 0x8091, -1 writes 1 and 1 writes 0.
    expect_sets(cases);
}

TEST_F(vendor_caps_test, ResetsWriteTheDefault) {
    open(vendor_scanner());
    // Widens the 0x8111 write to 4 bytes, so its reset shows as int_bytes(0).
    option_at(p8111).write_width = 4;
    // As MSG_RESETALL passes them: no container; the answer carries none but
    // for 0x8092, 0x8091 and 0x8097, which answer the default they write.
    for (TW_UINT16 id : {0x8113, 0x8022, 0x8104, 0x8007, 0x8107, 0x8037, 0x8111, 0x8114, 0x8106}) {
        SCOPED_TRACE(id);
        // Each reset succeeds, leaves no container held, and still names the id in the reply.
        EXPECT_EQ(send(MSG_RESET, id), Result::success());
        EXPECT_EQ(held(), nullptr);
        EXPECT_EQ(reply.Cap, id);
    }
    // The float default 1.0 answers 100, as GETDEFAULT did, and writes 1.0f.
    expect_exchanges(0x8092, {{MSG_RESET, OK, 0x8092, ONE, one_value(TWTY_UINT32, 100)}});
    // The default -2 that the reset answers is also what GET answers afterwards.
    expect_exchanges(
        0x8091, {{MSG_RESET, OK, 0x8091, ONE, one_value(TWTY_INT32, static_cast<uint32_t>(-2))},
                 {MSG_GET, OK, 0x8091, ONE, one_value(TWTY_INT32, static_cast<uint32_t>(-2))}});
    expect_exchanges(0x8097, {{MSG_RESET, OK, 0x8097, ONE, one_value(TWTY_BOOL, 0)},
                              {MSG_GETCURRENT, OK, 0x8097, ONE, one_value(TWTY_BOOL, 0)}});
    // Each option gets exactly one write, holding its default: 7, 2, 4, 0 and 0 for the integer
    // options.
    EXPECT_EQ(writes_to(p8113), std::vector<bytes>{int_bytes(7)});
    EXPECT_EQ(writes_to(p8022), std::vector<bytes>{int_bytes(2)});
    EXPECT_EQ(writes_to(p8104), std::vector<bytes>{int_bytes(4)});
    EXPECT_EQ(writes_to(p8007), std::vector<bytes>{int_bytes(0)});
    EXPECT_EQ(writes_to(p8107), std::vector<bytes>{int_bytes(0)});
    EXPECT_EQ(writes_to(p8037), std::vector<bytes>{int_bytes(0)});
    EXPECT_EQ(writes_to(p8111), std::vector<bytes>{int_bytes(0)});
    // pcrop has no width set and writes one byte, against 4 bytes for 0x8037 and 2 bytes for
    // 0x8097.
    EXPECT_EQ(writes_to(pcrop), std::vector<bytes>{{0}});
    EXPECT_EQ(writes_to(p8092), std::vector<bytes>{float_bytes(1.0f)});
    EXPECT_EQ(writes_to(p8091), std::vector<bytes>{{0}});
    EXPECT_EQ(writes_to(p8097), (std::vector<bytes>{{0, 0}}));
}

// A value the device lists twice: 0x8007 points at its last position,
// ICAP_SUPPORTEDSIZES (listed codes as well) at its first.
TEST_F(vendor_caps_test, RepeatedListValuesAnswerTheLastOrTheFirstPosition) {
    // A fresh scenario holding only the two options with a duplicated listed value.
    skanvel_sim::scenario s;
    s.options[p8007] = make_option(p8007, kTypeInt, {at(1, LIST), at(1, D | C), at(2, LIST)});
    s.options[skanvel_sim::getters::paper_size] =
        make_option(74, kTypeInt, {at(TWSS_A4, LIST), at(TWSS_A4, D | C), at(TWSS_NONE, LIST)});
    open(s);
    using E = std::vector<exchange>;
    expect_exchanges(0x8007, E{{MSG_GET, OK, 0x8007, ENUM,
                                enumeration(TWTY_UINT16, 1, 1, {TWFT_RED, TWFT_RED, TWFT_GREEN})}});
    expect_exchanges(ICAP_SUPPORTEDSIZES,
                     E{{MSG_GET, OK, ICAP_SUPPORTEDSIZES, ENUM,
                        enumeration(TWTY_UINT16, 0, 0, {TWSS_A4, TWSS_A4, TWSS_NONE})}});
}

// Opens a device with no options. Gets still answer fixed starting values, while the sets and the
// reset checked at the end are refused: BAD for most, SEQ for 0x8114.
TEST_F(vendor_caps_test, AbsentOptionsAnswerStartingValues) {
    open(skanvel_sim::scenario{});
    using E = std::vector<exchange>;
    // With no option behind it, 0x8107 answers 39 both as current and as default.
    expect_exchanges(0x8107, E{{MSG_GET, OK, 0x8107, ONE, one_value(TWTY_UINT32, 39)},
                               {MSG_GETDEFAULT, OK, 0x8107, ONE, one_value(TWTY_UINT32, 39)}});
    // Without a value list, MSG_GET answers the current value alone.
    struct listless {
        TW_UINT16 id, type;
        TW_UINT32 value;
    };
    // 0x8113 and 0x8022 start at 0xFFFFFFFF, 0x8104 at 4, and 0x8007 at TWFT_NONE.
    for (const listless& c :
         {listless{0x8113, TWTY_INT32, 0xFFFFFFFF}, listless{0x8022, TWTY_INT32, 0xFFFFFFFF},
          listless{0x8104, TWTY_UINT32, 4}, listless{0x8007, TWTY_UINT16, TWFT_NONE}}) {
        expect_exchanges(c.id, E{{MSG_GET, OK, c.id, ONE, one_value(c.type, c.value)},
                                 {MSG_GETCURRENT, OK, c.id, ONE, one_value(c.type, c.value)}});
    }
    expect_exchanges(0x8105, E{{MSG_GET, OK, 0x8105, ONE, str255_value("")}});
    // With no float option, every field of the range is 0.
    expect_exchanges(0x8092, E{{MSG_GET, OK, 0x8092, RANGE, range(TWTY_UINT32, 0, 0, 0, 0, 0)}});
    EXPECT_EQ(set(0x8107, Twain::make_one_value_uint32(0, 10)), Result::failure(BAD));
    EXPECT_EQ(set(0x8114, Twain::make_one_value_int32(0, 1)), Result::failure(SEQ));
    EXPECT_EQ(set(0x8037, Twain::make_one_value_int32(0, 1)), Result::failure(BAD));
    EXPECT_EQ(send(MSG_RESET, 0x8113), Result::failure(BAD));
}

// A range whose minimum equals its maximum answers the bottom of the reply span, 10. Any valid set
// lands on its only value, 20.
TEST_F(vendor_caps_test, OddRangesStayWithinTheirReplies) {
    skanvel_sim::scenario s;
    // Maximum equal to minimum, and a current value below the minimum.
    s.options[p8107] =
        make_option(p8107, kTypeInt, {at(20, MIN), at(20, MAX), at(20, D), at(20, C)});
    s.options[p8092] =
        make_option(p8092, kTypeFloat, {at(-1.0f, MIN), at(2.0f, MAX), at(-0.5f, C)});
    open(std::move(s));
    expect_exchanges(0x8107, {{MSG_GET, OK, 0x8107, ONE, one_value(TWTY_UINT32, 10)}});
    // 300, the top of the reply span, is written as 20, the only device value.
    EXPECT_EQ(set(0x8107, Twain::make_one_value_uint32(0, 300)), Result::success());
    EXPECT_EQ(writes_to(p8107), std::vector<bytes>{int_bytes(20)});
    // Current -0.5 answers 0.
    expect_exchanges(0x8092, {{MSG_GETCURRENT, OK, 0x8092, ONE, one_value(TWTY_UINT32, 0)}});
    // Reports changed after open take effect on the next exchange. -50 lies below the minimum 0
    // and answers 0, not 10.
    option_at(p8107).reports = {at(0, MIN), at(100, MAX), at(-50, C)};
    expect_exchanges(0x8107, {{MSG_GETCURRENT, OK, 0x8107, ONE, one_value(TWTY_UINT32, 0)}});
}

TEST_F(vendor_caps_test, BadContainersAnswerBadValue) {
    open(vendor_scanner());
    // Each id in the first list is sent the range built by the lambda. The remaining ids, the item
    // type and 14 are passed to the fixture helper as given.
    expect_bad_containers(
        {0x8091, 0x8097},
        [](TW_UINT16 id) { return Twain::make_range_int32(id, -2, -1, 1, -1, -1); },
        {0x8092, 0x8107, 0x8113, 0x8104, 0x8007, 0x8037, 0x8106}, TWTY_INT32, 14);
}

}  // namespace
