// Image geometry and enhancement capabilities against the scripted scanner.
#include "standard_caps_fixture.h"

namespace {

using namespace caps_test;
using skanvel::kTypeBool;
using skanvel::kTypeFloat;
using skanvel::kTypeInt;
namespace g = skanvel_sim::getters;

Capability fix_value(int16_t whole, uint16_t frac) {
    return Twain::make_one_value_fix32(0, Twain::Fix32{whole, frac});
}

// Each option gets a device option number, the number that writes_to later inspects, and the
// values the device reports, tagged as list members, default (D), current (C) or range bounds. The
// replies below are derived from these tags.
skanvel_sim::scenario geometry_scanner() {
    skanvel_sim::scenario s;
    s.options[g::resolution] =
        make_option(39, kTypeInt, {at(100, LIST), at(200, D), at(300, C), at(600, LIST)});
    s.options[g::paper_size] =
        make_option(74, kTypeInt, {at(TWSS_NONE, LIST), at(TWSS_A4, D), at(TWSS_USLETTER, C)});
    s.options[g::orientation] = make_option(75, kTypeBool, {at(false, D | C)});
    s.options[g::rotation] = make_option(
        78, kTypeFloat, {at(0.0f, D), at(90.0f, C), at(180.0f, LIST), at(270.0f, LIST)});
    s.options[g::auto_crop] = make_option(77, kTypeBool, {at(false, D), at(true, C)});
    s.options[g::auto_border_detection] = make_option(48, kTypeBool, {at(false, D), at(true, C)});
    s.options[g::auto_border_detection].write_width = 2;  // to see the 16-bit write
    s.options[g::discard_blank] = make_option(81, kTypeBool, {at(false, D | C)});
    s.options[g::filter] =
        make_option(84, kTypeInt, {at(0, LIST), at(1, LIST), at(2, D | C), at(3, LIST)});
    s.options[g::brightness] =
        make_option(45, kTypeInt, {at(1, MIN), at(255, MAX), at(1, STEP), at(128, D | C)});
    s.options[g::contrast] =
        make_option(46, kTypeInt, {at(1, MIN), at(7, MAX), at(1, STEP), at(4, D | C)});
    s.options[g::gamma] = make_option(
        47, kTypeFloat, {at(0.5f, MIN), at(4.0f, MAX), at(0.1f, STEP), at(1.0f, D | C)});
    return s;
}

class geometry_caps_test : public standard_caps_test {};

TEST_F(geometry_caps_test, Replies) {
    open(geometry_scanner());
    using E = std::vector<exchange>;
    // The enumeration is (type, current index, default index, items): index 2 holds 300, the
    // current resolution, and index 1 holds 200, the default.
    const bytes resolutions =
        enumeration(TWTY_FIX32, 2, 1, {fix(100, 0), fix(200, 0), fix(300, 0), fix(600, 0)});
    // ICAP_YRESOLUTION answers as ICAP_XRESOLUTION, under its own id.
    for (TW_UINT16 id : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) {
        expect_exchanges(id, E{{MSG_GET, OK, id, ENUM, resolutions},
                               {MSG_GETCURRENT, OK, id, ONE, one_value(TWTY_FIX32, fix(300, 0))},
                               {MSG_GETDEFAULT, OK, id, ONE, one_value(TWTY_FIX32, fix(200, 0))}});
    }
    // The native resolutions answer under the id asked for.
    for (TW_UINT16 id : {ICAP_XNATIVERESOLUTION, ICAP_YNATIVERESOLUTION}) {
        // The native resolution lists only 200, the device default, not the current 300. SET and
        // RESET answer BADOP because the value cannot be changed.
        expect_exchanges(id,
                         E{{MSG_GET, OK, id, ENUM, enumeration(TWTY_FIX32, 0, 0, {fix(200, 0)})},
                           {MSG_GETDEFAULT, OK, id, ONE, one_value(TWTY_FIX32, fix(200, 0))},
                           {MSG_SET, BADOP, 0, 0, {}},
                           {MSG_RESET, BADOP, 0, 0, {}}});
    }
    expect_exchanges(
        ICAP_SUPPORTEDSIZES,
        E{{MSG_GET, OK, ICAP_SUPPORTEDSIZES, ENUM,
           enumeration(TWTY_UINT16, 2, 1, {TWSS_NONE, TWSS_A4, TWSS_USLETTER})},
          {MSG_GETDEFAULT, OK, ICAP_SUPPORTEDSIZES, ONE, one_value(TWTY_UINT16, TWSS_A4)}});
    // The orientation option is a boolean, so the capability lists only 0 and 3, which are
    // portrait and landscape in TWAIN. The device's false reads as 0.
    expect_exchanges(
        ICAP_ORIENTATION,
        E{{MSG_GET, OK, ICAP_ORIENTATION, ENUM, enumeration(TWTY_UINT16, 0, 0, {0, 3})},
          {MSG_GETCURRENT, OK, ICAP_ORIENTATION, ONE, one_value(TWTY_UINT16, 0)}});
    // Current index 1 is the device's current 90 degrees, and default index 0 is its default of 0.
    expect_exchanges(
        ICAP_ROTATION,
        E{{MSG_GET, OK, ICAP_ROTATION, ENUM,
           enumeration(TWTY_FIX32, 1, 0, {fix(0, 0), fix(90, 0), fix(180, 0), fix(270, 0)})},
          {MSG_GETCURRENT, OK, ICAP_ROTATION, ONE, one_value(TWTY_FIX32, fix(90, 0))}});
    // The device's current rotation is 90, which is not the value AUTOMATICROTATE stands for, so
    // it reads false (see AutomaticRotationIsOneRotationValue).
    expect_exchanges(ICAP_AUTOMATICROTATE,
                     E{{MSG_GET, OK, ICAP_AUTOMATICROTATE, ONE, one_value(TWTY_BOOL, 0)}});
    expect_exchanges(
        ICAP_AUTOMATICCROPUSESFRAME,
        E{{MSG_GET, OK, ICAP_AUTOMATICCROPUSESFRAME, ONE, one_value(TWTY_BOOL, 1)},
          {MSG_GETDEFAULT, OK, ICAP_AUTOMATICCROPUSESFRAME, ONE, one_value(TWTY_BOOL, 1)},
          {MSG_SET, BADOP, 0, 0, {}}});
    // Current index 1 is the device's current true, and default index 0 is its default false.
    expect_exchanges(
        ICAP_AUTOMATICBORDERDETECTION,
        E{{MSG_GET, OK, ICAP_AUTOMATICBORDERDETECTION, ENUM, enumeration(TWTY_BOOL, 1, 0, {0, 1})},
          {MSG_GETDEFAULT, OK, ICAP_AUTOMATICBORDERDETECTION, ONE, one_value(TWTY_BOOL, 0)}});
    // The device's false is answered as TWBP_DISABLE in an INT32 container, compared through its
    // unsigned bits.
    expect_exchanges(ICAP_AUTODISCARDBLANKPAGES,
                     E{{MSG_GET, OK, ICAP_AUTODISCARDBLANKPAGES, ONE,
                        one_value(TWTY_INT32, static_cast<uint32_t>(TWBP_DISABLE))}});
    // Device filter values 0..3 show as NONE, RED, GREEN, BLUE.
    expect_exchanges(
        ICAP_FILTER,
        E{{MSG_GET, OK, ICAP_FILTER, ENUM, enumeration(TWTY_UINT16, 2, 2, {3, 0, 1, 2})},
          {MSG_GETCURRENT, OK, ICAP_FILTER, ONE, one_value(TWTY_UINT16, TWFT_GREEN)},
          {MSG_GETDEFAULT, OK, ICAP_FILTER, ONE, one_value(TWTY_UINT16, TWFT_GREEN)}});
    // The device range 1..255 is mapped onto -1000..1000. The step is 2000/254, about 7.874, which
    // is fix(7, 57280). The current value 128 maps to (128-1)*2000/254 - 1000 = 0.
    expect_exchanges(
        ICAP_BRIGHTNESS,
        E{{MSG_GET, OK, ICAP_BRIGHTNESS, RANGE,
           range(TWTY_FIX32, fix(-1000, 0), fix(1000, 0), fix(7, 57280), fix(0, 0), fix(0, 0))},
          {MSG_GETCURRENT, OK, ICAP_BRIGHTNESS, ONE, one_value(TWTY_FIX32, fix(0, 0))}});
    // Device values 1..7 give a step of 2000/6, about 333.333, which is fix(333, 21846). The
    // current value 4 maps to (4-1)*2000/6 - 1000 = 0.
    expect_exchanges(
        ICAP_CONTRAST,
        E{{MSG_GET, OK, ICAP_CONTRAST, RANGE,
           range(TWTY_FIX32, fix(-1000, 0), fix(1000, 0), fix(333, 21846), fix(0, 0), fix(0, 0))}});
    // The gamma range passes the device's float bounds through unchanged. The step 0.1 has no
    // exact FIX32 value, so the expected bits come from the same float conversion the source uses.
    const Twain::Fix32 step = Twain::float_to_fix32(0.1f);
    expect_exchanges(ICAP_GAMMA, E{{MSG_GET, OK, ICAP_GAMMA, RANGE,
                                    range(TWTY_FIX32, fix(0, 32768), fix(4, 0),
                                          Twain::fix32_bits(step), fix(1, 0), fix(1, 0))}});
}

TEST_F(geometry_caps_test, SetsWriteTheDeviceValue) {
    open(geometry_scanner());
    // Each case gives the capability, the container set, the expected result, the option written
    // and the bytes that must reach it. The 300.75 resolution writes 300, so the fraction is
    // dropped. Brightness 500 writes 192: (500+1000)/2000*254+1 = 191.5, which rounds up. Values
    // past ±1000 or outside the gamma range 0.5..4.0, even by 1/65536, answer BAD and write
    // nothing. AUTOMATICROTATE writes 123.456 or 0 to the rotation option. The border detection
    // write takes two bytes because of its write_width.
    set_case cases[] = {
        {ICAP_XRESOLUTION, fix_value(300, 49152), OK, 39, {int_bytes(300)}},  // 300.75
        {ICAP_YRESOLUTION, fix_value(150, 0), OK, 39, {int_bytes(150)}},
        {ICAP_SUPPORTEDSIZES, Twain::make_one_value_uint16(0, 77), OK, 74, {int_bytes(77)}},
        {ICAP_ORIENTATION, Twain::make_one_value_uint16(0, TWOR_LANDSCAPE), OK, 75, {{1}}},
        {ICAP_ORIENTATION, Twain::make_one_value_uint16(0, TWOR_ROT90), OK, 75, {{0}}},
        {ICAP_ROTATION, fix_value(180, 0), OK, 78, {float_bytes(180.0f)}},
        {ICAP_AUTOMATICROTATE,
         Twain::make_one_value_bool(0, Twain::Bool::True),
         OK,
         78,
         {float_bytes(123.456f)}},
        {ICAP_AUTOMATICROTATE,
         Twain::make_one_value_bool(0, Twain::Bool::False),
         OK,
         78,
         {float_bytes(0.0f)}},
        {ICAP_AUTOMATICBORDERDETECTION,
         Twain::make_one_value_bool(0, Twain::Bool::True),
         OK,
         48,
         {{1, 0}}},
        {ICAP_AUTODISCARDBLANKPAGES, Twain::make_one_value_int32(0, TWBP_AUTO), OK, 81, {{1}}},
        {ICAP_AUTODISCARDBLANKPAGES, Twain::make_one_value_int32(0, 1024), OK, 81, {{0}}},
        {ICAP_FILTER, Twain::make_one_value_uint16(0, TWFT_BLUE), OK, 84, {int_bytes(3)}},
        {ICAP_FILTER, Twain::make_one_value_uint16(0, TWFT_WHITE), OK, 84, {int_bytes(0)}},
        {ICAP_BRIGHTNESS, fix_value(500, 0), OK, 45, {int_bytes(192)}},
        {ICAP_BRIGHTNESS, fix_value(-1000, 0), OK, 45, {int_bytes(1)}},
        {ICAP_BRIGHTNESS, fix_value(1000, 0), OK, 45, {int_bytes(255)}},
        {ICAP_BRIGHTNESS, fix_value(1000, 32768), BAD, 45, {}},
        {ICAP_BRIGHTNESS, fix_value(-1001, 0), BAD, 45, {}},
        {ICAP_CONTRAST, fix_value(0, 0), OK, 46, {int_bytes(4)}},
        {ICAP_CONTRAST, fix_value(1000, 0), OK, 46, {int_bytes(7)}},
        {ICAP_GAMMA, fix_value(4, 0), OK, 47, {float_bytes(4.0f)}},
        {ICAP_GAMMA, fix_value(4, 1), BAD, 47, {}},
        {ICAP_GAMMA, fix_value(0, 32768), OK, 47, {float_bytes(0.5f)}},
        {ICAP_GAMMA, fix_value(0, 32767), BAD, 47, {}},
    };
    expect_sets(cases);
}

// Only a current rotation of 123.456 reads as automatic rotation. ICAP_ROTATION shows it as
// fix(123, 29885), because 0.456*65536 = 29884.4 is rounded up.
TEST_F(geometry_caps_test, AutomaticRotationIsOneRotationValue) {
    skanvel_sim::scenario s;
    s.options[g::rotation] = make_option(78, kTypeFloat, {at(123.456f, C)});
    open(std::move(s));
    expect_exchanges(ICAP_AUTOMATICROTATE,
                     {{MSG_GETCURRENT, OK, ICAP_AUTOMATICROTATE, ONE, one_value(TWTY_BOOL, 1)}});
    expect_exchanges(ICAP_ROTATION, {{MSG_GETCURRENT, OK, ICAP_ROTATION, ONE,
                                      one_value(TWTY_FIX32, fix(123, 29885))}});
    // Changing what the device reports takes effect on the next query, and any other angle reads
    // false.
    option_at(g::rotation).reports = {at(90.0f, C)};
    expect_exchanges(ICAP_AUTOMATICROTATE,
                     {{MSG_GETCURRENT, OK, ICAP_AUTOMATICROTATE, ONE, one_value(TWTY_BOOL, 0)}});
}

// Each reset answers the default as a one-value container and writes that default to the device.
// The writes are checked together at the end.
TEST_F(geometry_caps_test, ResetsAnswerAndWriteTheDefault) {
    open(geometry_scanner());
    using E = std::vector<exchange>;
    expect_exchanges(
        ICAP_XRESOLUTION,
        E{{MSG_RESET, OK, ICAP_XRESOLUTION, ONE, one_value(TWTY_FIX32, fix(200, 0))},
          {MSG_GETCURRENT, OK, ICAP_XRESOLUTION, ONE, one_value(TWTY_FIX32, fix(200, 0))}});
    // Unlike the resets above, this one answers success with nothing left in held().
    EXPECT_EQ(send(MSG_RESET, ICAP_SUPPORTEDSIZES), Result::success());
    EXPECT_EQ(held(), nullptr);
    expect_exchanges(ICAP_ROTATION,
                     E{{MSG_RESET, OK, ICAP_ROTATION, ONE, one_value(TWTY_FIX32, fix(0, 0))},
                       {MSG_GETCURRENT, OK, ICAP_ROTATION, ONE, one_value(TWTY_FIX32, fix(0, 0))}});
    expect_exchanges(
        ICAP_AUTOMATICBORDERDETECTION,
        E{{MSG_RESET, OK, ICAP_AUTOMATICBORDERDETECTION, ONE, one_value(TWTY_BOOL, 0)},
          {MSG_GETCURRENT, OK, ICAP_AUTOMATICBORDERDETECTION, ONE, one_value(TWTY_BOOL, 0)}});
    expect_exchanges(ICAP_FILTER,
                     E{{MSG_RESET, OK, ICAP_FILTER, ONE, one_value(TWTY_UINT16, TWFT_GREEN)}});
    expect_exchanges(ICAP_BRIGHTNESS,
                     E{{MSG_RESET, OK, ICAP_BRIGHTNESS, ONE, one_value(TWTY_FIX32, fix(0, 0))}});
    expect_exchanges(ICAP_GAMMA,
                     E{{MSG_RESET, OK, ICAP_GAMMA, ONE, one_value(TWTY_FIX32, fix(1, 0))}});
    // ICAP_AUTOSIZE and ICAP_AUTOMATICDESKEW have no device option here, so their resets write
    // nothing. The orientation and blank-page resets each write a zero byte.
    for (TW_UINT16 id : {ICAP_ORIENTATION, ICAP_AUTOSIZE, ICAP_AUTOMATICDESKEW,
                         ICAP_AUTOMATICROTATE, ICAP_AUTODISCARDBLANKPAGES}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(send(MSG_RESET, id), Result::success());
    }
    EXPECT_EQ(writes_to(39), std::vector<bytes>{int_bytes(200)});
    EXPECT_EQ(writes_to(74), std::vector<bytes>{int_bytes(TWSS_A4)});
    // Two writes reach the rotation option: one from the ICAP_ROTATION reset and one from the
    // ICAP_AUTOMATICROTATE reset, which writes rotation 0.
    EXPECT_EQ(writes_to(78), (std::vector<bytes>{float_bytes(0.0f), float_bytes(0.0f)}));
    // The border detection option is written two bytes wide, so its default false arrives as {0,
    // 0}.
    EXPECT_EQ(writes_to(48), (std::vector<bytes>{{0, 0}}));
    // The filter reset writes the device default 2, not the TWAIN value TWFT_GREEN that it
    // answered.
    EXPECT_EQ(writes_to(84), std::vector<bytes>{int_bytes(2)});
    EXPECT_EQ(writes_to(45), std::vector<bytes>{int_bytes(128)});
    EXPECT_EQ(writes_to(47), std::vector<bytes>{float_bytes(1.0f)});
    EXPECT_EQ(writes_to(75), std::vector<bytes>{{0}});
    EXPECT_EQ(writes_to(81), std::vector<bytes>{{0}});
}

// The physical size is the pending image's pixels divided by the resolution: 1700/200 = 8.5 inches
// is fix(8, 32768), and 2200/200 = 11.
TEST_F(geometry_caps_test, PhysicalSizeOfThePendingImage) {
    skanvel_sim::scenario s;
    s.options[g::resolution] = make_option(39, kTypeInt, {at(200, D | C)});
    skanvel_sim::image pending;
    pending.params.width = 1700;
    pending.params.height = 2200;
    s.images.push_back(pending);
    open(std::move(s));
    expect_exchanges(ICAP_PHYSICALWIDTH,
                     {{MSG_GET, OK, ICAP_PHYSICALWIDTH, ONE, one_value(TWTY_FIX32, fix(8, 32768))},
                      {MSG_SET, BADOP, 0, 0, {}}});
    expect_exchanges(ICAP_PHYSICALHEIGHT, {{MSG_GETDEFAULT, OK, ICAP_PHYSICALHEIGHT, ONE,
                                            one_value(TWTY_FIX32, fix(11, 0))}});
    // A resolution of 0 answers the unknown size rather than dividing by it.
    option_at(g::resolution).reports = {at(0, D | C)};
    expect_exchanges(ICAP_PHYSICALWIDTH,
                     {{MSG_GET, OK, ICAP_PHYSICALWIDTH, ONE, one_value(TWTY_FIX32, fix(10, 0))}});
    // With no pending image and a valid resolution, the height still answers the same 10 inches as
    // the zero-resolution case.
    h.sim().scn.images.clear();
    option_at(g::resolution).reports = {at(200, D | C)};
    expect_exchanges(ICAP_PHYSICALHEIGHT,
                     {{MSG_GET, OK, ICAP_PHYSICALHEIGHT, ONE, one_value(TWTY_FIX32, fix(10, 0))}});
}

// Only brightness exists on the device, so each other capability shows how it answers without its
// option.
TEST_F(geometry_caps_test, AbsentOptionsAndRangesWithoutWidth) {
    skanvel_sim::scenario s;
    s.options[g::brightness] =
        make_option(45, kTypeInt, {at(5, MIN), at(5, MAX), at(1, STEP), at(5, D | C)});
    open(std::move(s));
    expect_exchanges(ICAP_AUTOSIZE,
                     {{MSG_GETCURRENT, OK, ICAP_AUTOSIZE, ONE, one_value(TWTY_UINT16, TWAS_AUTO)}});
    // ICAP_AUTOSIZE reads TWAS_AUTO but refuses even that same value when set.
    EXPECT_EQ(set(ICAP_AUTOSIZE, Twain::make_one_value_uint16(0, TWAS_AUTO)), Result::failure(BAD));
    expect_exchanges(ICAP_AUTOMATICDESKEW,
                     {{MSG_GETCURRENT, OK, ICAP_AUTOMATICDESKEW, ONE, one_value(TWTY_BOOL, 1)}});
    // Setting deskew is refused with a sequence error, not a bad value.
    EXPECT_EQ(set(ICAP_AUTOMATICDESKEW, Twain::make_one_value_bool(0, Twain::Bool::False)),
              Result::failure(SEQ));
    // No resolution option: the reset still answers the default it could not write.
    EXPECT_EQ(send(MSG_RESET, ICAP_XRESOLUTION), Result::failure(BAD));
    // The failed reset still fills the reply with a one-value container.
    EXPECT_EQ(reply.ConType, TWON_ONEVALUE);
    // Without a resolution option, the resolution reads 0.
    expect_exchanges(ICAP_XRESOLUTION,
                     {{MSG_GET, OK, ICAP_XRESOLUTION, ONE, one_value(TWTY_FIX32, fix(0, 0))}});
    // Contrast starting values: 1..7 with current 4.
    expect_exchanges(ICAP_CONTRAST,
                     {{MSG_GETCURRENT, OK, ICAP_CONTRAST, ONE, one_value(TWTY_FIX32, fix(0, 0))}});
    // A brightness range of one value shows 0.0 with step 0 and writes its only value.
    expect_exchanges(ICAP_BRIGHTNESS, {{MSG_GET, OK, ICAP_BRIGHTNESS, RANGE,
                                        range(TWTY_FIX32, fix(-1000, 0), fix(1000, 0), 0, 0, 0)}});
    // With min equal to max, any value in -1000..1000 writes the device's single value 5.
    EXPECT_EQ(set(ICAP_BRIGHTNESS, fix_value(500, 0)), Result::success());
    EXPECT_EQ(writes_to(45), std::vector<bytes>{int_bytes(5)});
}

TEST_F(geometry_caps_test, BadContainersAnswerBadValue) {
    open(geometry_scanner());
    // The first list must refuse an INT32 range container as a bad value. The second list is
    // checked with TWTY_FIX32 and 10 as passed to expect_bad_containers.
    expect_bad_containers(
        {ICAP_ORIENTATION, ICAP_SUPPORTEDSIZES, ICAP_AUTOMATICDESKEW, ICAP_FILTER,
         ICAP_AUTODISCARDBLANKPAGES, ICAP_AUTOSIZE},
        [](TW_UINT16 id) { return Twain::make_range_int32(id, 0, 3, 1, 3, 0); },
        {ICAP_XRESOLUTION, ICAP_BRIGHTNESS, ICAP_GAMMA, ICAP_ROTATION}, TWTY_FIX32, 10);
}

}  // namespace

namespace {

// The simulated scanner's default profile, seen through the source: its bed
// before any scan, and lists that stay what it supports while values outside
// them are refused.
TEST_F(geometry_caps_test, ProfileScannerKeepsItsListsAndReportsItsBed) {
    // Before any scan, the default profile reports a bed of fix(8, 32768) by 14, which is 8.5 by
    // 14 inches.
    open(skanvel_sim::default_profile());
    using E = std::vector<exchange>;
    expect_exchanges(ICAP_PHYSICALWIDTH, E{{MSG_GET, OK, ICAP_PHYSICALWIDTH, ONE,
                                            one_value(TWTY_FIX32, fix(8, 32768))}});
    expect_exchanges(ICAP_PHYSICALHEIGHT,
                     E{{MSG_GET, OK, ICAP_PHYSICALHEIGHT, ONE, one_value(TWTY_FIX32, fix(14, 0))}});

    // GRAY is set last, so it is the current value, and the unknown type 99 is refused without
    // changing it.
    for (TW_UINT16 type : {TWPT_BW, TWPT_GRAY, TWPT_RGB, TWPT_GRAY})
        EXPECT_EQ(set(ICAP_PIXELTYPE, Twain::make_one_value_uint16(0, type)), Result::success());
    EXPECT_EQ(set(ICAP_PIXELTYPE, Twain::make_one_value_uint16(0, 99)), Result::failure(BAD));
    // The pixel type list stays BW, GRAY, RGB (0, 1, 2) after the sets. Current index 1 is the
    // last GRAY set, and default index 2 is RGB.
    expect_exchanges(ICAP_PIXELTYPE, E{{MSG_GET, OK, ICAP_PIXELTYPE, ENUM,
                                        enumeration(TWTY_UINT16, 1, 2, {0, 1, 2})}});

    // 300 is set last and becomes current; 123 and 5000 are not in the device's list and are
    // refused.
    for (int16_t dpi : {75, 600, 300})
        EXPECT_EQ(set(ICAP_XRESOLUTION, fix_value(dpi, 0)), Result::success());
    for (int16_t dpi : {123, 5000})
        EXPECT_EQ(set(ICAP_XRESOLUTION, fix_value(dpi, 0)), Result::failure(BAD)) << dpi;
    // Current index 5 holds 300, the last accepted set, and default index 3 holds 200. The list
    // still has all eight supported resolutions.
    const bytes all = enumeration(TWTY_FIX32, 5, 3,
                                  {fix(75, 0), fix(100, 0), fix(150, 0), fix(200, 0), fix(240, 0),
                                   fix(300, 0), fix(400, 0), fix(600, 0)});
    expect_exchanges(ICAP_XRESOLUTION, E{{MSG_GET, OK, ICAP_XRESOLUTION, ENUM, all}});
}

}  // namespace
