// Image format and transfer capabilities against the scripted scanner: the
// replies byte for byte, what reaches the scanner, and refused containers.
#include "standard_caps_fixture.h"

namespace {

using namespace caps_test;
using skanvel::kTypeInt;
namespace g = skanvel_sim::getters;

skanvel::option_record16 format(uint16_t code) { return {code, {}}; }

// Every value the scanner lists is reported once, flagged when it is also
// the default or the current one (reported values all join the list).
// Colour mode 0, 1, 2 (current RGB, default gray), formats BMP and TIFF,
// automatic colour off, non-colour pixel type 0/1.
skanvel_sim::scenario format_scanner() {
    skanvel_sim::scenario s;
    // Option 72 lists colour modes 0, 1 and 2, with 1 as default and 2 as current.
    // RepliesAfterOpen shows them as bit depths {1, 8, 24}, current index 2, default index 1.
    // Later tests check writes to 72 for both bit depth and pixel type.
    s.options[g::color_mode] = make_option(72, kTypeInt, {at(0, LIST), at(1, D), at(2, C)});
    // The file-format option only lists BMP and TIFF, with no default or current flag. The replies
    // still answer TWFF_BMP for both current and default, with enumeration indices 0, 0.
    s.options[g::file_format] =
        make_option(87, kTypeInt, {at(format(TWFF_BMP), LIST), at(format(TWFF_TIFF), LIST)});
    // Automatic colour is one value, 2, flagged both default and current. It reads back as boolean
    // 0, and SetsWriteTheDeviceValue writes 2 for False and 2572 for True.
    s.options[g::auto_color] = make_option(18, kTypeInt, {at(2, D | C)});
    // Option 71 marks 1 as default and current, yet RepliesAfterOpen expects current 0. So the
    // current answer for the non-colour pixel type does not follow this option's current flag.
    s.options[g::noncolor_pixel_type] = make_option(71, kTypeInt, {at(0, LIST), at(1, D | C)});
    return s;
}

// Adds nothing to standard_caps_test; open, set, send and expect_exchanges all come from it.
class image_format_caps_test : public standard_caps_test {};

TEST_F(image_format_caps_test, RepliesAfterOpen) {
    open(format_scanner());
    using E = std::vector<exchange>;
    // Bit depth maps modes 0, 1, 2 to depths 1, 8, 24. Current index 2 is mode 2 (24 bits) and
    // default index 1 is mode 1 (8 bits).
    expect_exchanges(
        ICAP_BITDEPTH,
        E{{MSG_GET, OK, ICAP_BITDEPTH, ENUM, enumeration(TWTY_UINT16, 2, 1, {1, 8, 24})},
          {MSG_GETCURRENT, OK, ICAP_BITDEPTH, ONE, one_value(TWTY_UINT16, 24)},
          {MSG_GETDEFAULT, OK, ICAP_BITDEPTH, ONE, one_value(TWTY_UINT16, 8)}});
    // Pixel type shows the mode numbers themselves, with the same current and default positions as
    // bit depth.
    expect_exchanges(
        ICAP_PIXELTYPE,
        E{{MSG_GET, OK, ICAP_PIXELTYPE, ENUM, enumeration(TWTY_UINT16, 2, 1, {0, 1, 2})},
          {MSG_GETCURRENT, OK, ICAP_PIXELTYPE, ONE, one_value(TWTY_UINT16, 2)},
          {MSG_GETDEFAULT, OK, ICAP_PIXELTYPE, ONE, one_value(TWTY_UINT16, 1)}});
    // Compression offers 0 and 5, and no GETDEFAULT exchange is checked here. Code 5 is what the
    // scanner logs when TWCP_GROUP4 is set later.
    expect_exchanges(
        ICAP_COMPRESSION,
        E{{MSG_GET, OK, ICAP_COMPRESSION, ENUM, enumeration(TWTY_UINT16, 0, 0, {0, 5})},
          {MSG_GETCURRENT, OK, ICAP_COMPRESSION, ONE, one_value(TWTY_UINT16, 0)}});
    expect_exchanges(
        ICAP_XFERMECH,
        E{{MSG_GET, OK, ICAP_XFERMECH, ENUM, enumeration(TWTY_UINT16, 0, 0, {0, 1, 2})},
          {MSG_GETCURRENT, OK, ICAP_XFERMECH, ONE, one_value(TWTY_UINT16, 0)}});
    // Each of these three capabilities offers only 0 and answers 0 for GETCURRENT and RESET.
    for (TW_UINT16 id : {ICAP_UNITS, ICAP_PLANARCHUNKY, ICAP_PIXELFLAVOR}) {
        expect_exchanges(id, E{{MSG_GET, OK, id, ENUM, enumeration(TWTY_UINT16, 0, 0, {0})},
                               {MSG_GETCURRENT, OK, id, ONE, one_value(TWTY_UINT16, 0)},
                               {MSG_RESET, OK, id, ONE, one_value(TWTY_UINT16, 0)}});
    }
    // Bit order answers a one-value container even for MSG_GET, holding 1.
    expect_exchanges(ICAP_BITORDER,
                     E{{MSG_GET, OK, ICAP_BITORDER, ONE, one_value(TWTY_UINT16, 1)},
                       {MSG_RESET, OK, ICAP_BITORDER, ONE, one_value(TWTY_UINT16, 1)}});
    expect_exchanges(
        ICAP_IMAGEFILEFORMAT,
        E{{MSG_GET, OK, ICAP_IMAGEFILEFORMAT, ENUM,
           enumeration(TWTY_UINT16, 0, 0, {TWFF_BMP, TWFF_TIFF})},
          {MSG_GETCURRENT, OK, ICAP_IMAGEFILEFORMAT, ONE, one_value(TWTY_UINT16, TWFF_BMP)},
          {MSG_GETDEFAULT, OK, ICAP_IMAGEFILEFORMAT, ONE, one_value(TWTY_UINT16, TWFF_BMP)}});
    // JPEG quality is one value, 80. ResetsWriteTheDefaults expects a reset to restore it from 30.
    expect_exchanges(ICAP_JPEGQUALITY,
                     E{{MSG_GET, OK, ICAP_JPEGQUALITY, ONE, one_value(TWTY_UINT16, 80)},
                       {MSG_GETDEFAULT, OK, ICAP_JPEGQUALITY, ONE, one_value(TWTY_UINT16, 80)}});
    expect_exchanges(
        ICAP_AUTOMATICCOLORENABLED,
        E{{MSG_GET, OK, ICAP_AUTOMATICCOLORENABLED, ENUM, enumeration(TWTY_BOOL, 0, 0, {0, 1})},
          {MSG_GETCURRENT, OK, ICAP_AUTOMATICCOLORENABLED, ONE, one_value(TWTY_BOOL, 0)}});
    // The non-colour pixel type starts at 0; its default is gray.
    expect_exchanges(ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE,
                     E{{MSG_GET, OK, ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE, ENUM,
                        enumeration(TWTY_UINT16, 0, 1, {0, 1})},
                       {MSG_GETCURRENT, OK, ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE, ONE,
                        one_value(TWTY_UINT16, 0)},
                       {MSG_GETDEFAULT, OK, ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE, ONE,
                        one_value(TWTY_UINT16, 1)}});
}

// Two colour modes may show alike: bit depth places the current mode by the
// modes themselves (mode 8 and grey both show 8 bits), pixel type by the
// 16-bit values it shows (0x10001 shows as grey).
TEST_F(image_format_caps_test, ListPositionsOfModesThatShowAlike) {
    using E = std::vector<exchange>;
    skanvel_sim::scenario s;
    // Gray (8 bits) is default, raw mode 8 is current and RGB is only listed. Both gray and mode 8
    // show as depth 8. Current index 1 points at mode 8's own position, not at the first 8 in {8,
    // 8, 24}.
    s.options[g::color_mode] =
        make_option(72, kTypeInt, {at(TWPT_GRAY, D), at(8, C), at(TWPT_RGB, LIST)});
    open(std::move(s));
    expect_exchanges(ICAP_BITDEPTH, E{{MSG_GET, OK, ICAP_BITDEPTH, ENUM,
                                       enumeration(TWTY_UINT16, 1, 0, {8, 8, 24})}});
    // The current mode becomes 0x10001, whose low 16 bits are 1. Pixel type shows {1, 1, 2} and
    // matches by shown value, so current lands on index 0, the first 1.
    option_at(g::color_mode).reports = {at(TWPT_GRAY, D), at(0x10001, C), at(TWPT_RGB, LIST)};
    expect_exchanges(ICAP_PIXELTYPE, E{{MSG_GET, OK, ICAP_PIXELTYPE, ENUM,
                                        enumeration(TWTY_UINT16, 0, 0, {1, 1, 2})}});
}

// MSG_SET: the answer, and the bytes written to the option (or none).
TEST_F(image_format_caps_test, SetsWriteTheDeviceValue) {
    open(format_scanner());
    // Each case gives the capability, the container sent, the expected condition, the option
    // number and the exact bytes written. Bit depth 8 writes mode 1, the listed 8-bit mode. The
    // unlisted 16 and pixel type 7 are written as given. The range case writes mode 2. Cases with
    // option 0 and no bytes expect nothing written to the scanner.
    set_case cases[] = {
        {ICAP_BITDEPTH, Twain::make_one_value_uint16(0, 8), OK, 72, {int_bytes(1)}},
        {ICAP_BITDEPTH, Twain::make_one_value_uint16(0, 16), OK, 72, {int_bytes(16)}},
        {ICAP_BITDEPTH, Twain::make_range_int32(0, 0, 30, 1, 24, 1), OK, 72, {int_bytes(2)}},
        {ICAP_PIXELTYPE, Twain::make_one_value_uint16(0, 7), OK, 72, {int_bytes(7)}},
        {ICAP_AUTOMATICCOLORENABLED,
         Twain::make_one_value_bool(0, Twain::Bool::True),
         OK,
         18,
         {int_bytes(2572)}},
        {ICAP_AUTOMATICCOLORENABLED,
         Twain::make_one_value_bool(0, Twain::Bool::False),
         OK,
         18,
         {int_bytes(2)}},
        {ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE,
         Twain::make_one_value_uint16(0, 0),
         OK,
         71,
         {int_bytes(0)}},
        {ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE,
         Twain::make_one_value_uint16(0, TWPT_RGB),
         SEQ,
         71,
         {}},
        {ICAP_UNITS, Twain::make_one_value_uint16(0, TWUN_INCHES), OK, 0, {}},
        {ICAP_UNITS, Twain::make_one_value_uint16(0, TWUN_CENTIMETERS), BAD, 0, {}},
        {ICAP_BITORDER, Twain::make_one_value_uint16(0, TWBO_LSBFIRST), BAD, 0, {}},
        {ICAP_IMAGEFILEFORMAT, Twain::make_one_value_uint16(0, TWFF_JFIF), OK, 0, {}},
        {ICAP_IMAGEFILEFORMAT, Twain::make_one_value_uint16(0, TWFF_PNG), BAD, 0, {}},
        {ICAP_JPEGQUALITY, Twain::make_one_value_uint16(0, 100), OK, 0, {}},
        {ICAP_JPEGQUALITY, Twain::make_one_value_uint16(0, 0), BAD, 0, {}},
        {ICAP_JPEGQUALITY, Twain::make_one_value_uint16(0, 101), BAD, 0, {}},
        {ICAP_COMPRESSION, Twain::make_one_value_uint16(0, TWCP_JPEG), BAD, 0, {}},
        {ICAP_XFERMECH, Twain::make_one_value_uint16(0, 3), BAD, 0, {}},
    };
    // Refused cases must not disturb accepted ones. After all cases the source keeps the last
    // accepted values: JFIF, quality 100 and non-colour type 0, because the later TWPT_RGB set was
    // refused with SEQ.
    expect_sets(cases);
    EXPECT_EQ(ds->xfer_setup.file.Format, TWFF_JFIF);
    EXPECT_EQ(ds->xfer_setup.jpeg_quality, 100);
    EXPECT_EQ(ds->xfer_setup.noncolor_pixel_type, 0);
}

// Checks that compression and transfer-mechanism sets reach the scanner, and that resets send the
// defaults back to it.
TEST_F(image_format_caps_test, CompressionAndTransferMechanismReachTheScanner) {
    open(format_scanner());
    EXPECT_EQ(set(ICAP_COMPRESSION, Twain::make_one_value_uint16(0, TWCP_GROUP4)),
              Result::success());
    EXPECT_EQ(set(ICAP_XFERMECH, Twain::make_one_value_uint16(0, TWSX_MEMORY)), Result::success());
    // TWCP_GROUP4 reaches the scanner as compression 5 and TWSX_MEMORY as transfer mechanism 2, in
    // call order.
    EXPECT_THAT(h.sim().log, ::testing::ElementsAre("set_compression(5,0)", "set_xfer_mech(2)"));
    // After the set, compression's current index is 1, the position of 5 in {0, 5}. Transfer
    // mechanism's current index is 2, the position of TWSX_MEMORY.
    expect_exchanges(ICAP_COMPRESSION, {{MSG_GET, OK, ICAP_COMPRESSION, ENUM,
                                         enumeration(TWTY_UINT16, 1, 0, {0, 5})}});
    expect_exchanges(ICAP_XFERMECH,
                     {{MSG_GET, OK, ICAP_XFERMECH, ENUM, enumeration(TWTY_UINT16, 2, 0, {0, 1, 2})},
                      {MSG_GETCURRENT, OK, ICAP_XFERMECH, ONE, one_value(TWTY_UINT16, 2)}});

    // A reset tells the scanner, so it never compresses while the source
    // believes it does not.
    h.sim().log.clear();
    // The log was cleared just before, so only the reset's own scanner calls are checked below.
    expect_exchanges(ICAP_COMPRESSION,
                     {{MSG_RESET, OK, ICAP_COMPRESSION, ONE, one_value(TWTY_UINT16, 0)},
                      {MSG_GETCURRENT, OK, ICAP_COMPRESSION, ONE, one_value(TWTY_UINT16, 0)}});
    expect_exchanges(ICAP_XFERMECH,
                     {{MSG_RESET, OK, ICAP_XFERMECH, ONE, one_value(TWTY_UINT16, 0)}});
    EXPECT_THAT(h.sim().log, ::testing::ElementsAre("set_compression(0,0)", "set_xfer_mech(0)"));
    // The scanner's compression, the source's compression and its transfer mechanism all return to
    // none and native.
    EXPECT_EQ(h.sim().compression, 0u);
    EXPECT_EQ(ds->xfer_setup.compression, TWCP_NONE);
    EXPECT_EQ(ds->xfer_setup.mech, TWSX_NATIVE);
}

// MSG_GETDEFAULT answers the default and changes nothing, in the source or
// in the scanner.
TEST_F(image_format_caps_test, GetDefaultIsAQuestion) {
    // One case per capability: the value set first and the default that GETDEFAULT must still
    // answer afterwards.
    struct default_case {
        TW_UINT16 id;
        TW_UINT16 type;  // TWTY_UINT16 or TWTY_BOOL
        TW_UINT16 set_to, default_value;
    };
    // Every set_to differs from its default, so a GETDEFAULT that reset the value would show in
    // the following GETCURRENT.
    const default_case cases[] = {
        {ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY, TWSX_NATIVE},
        {ICAP_COMPRESSION, TWTY_UINT16, TWCP_GROUP4, TWCP_NONE},
        {ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE, TWTY_UINT16, TWPT_BW, TWPT_GRAY},
        {CAP_INDICATORS, TWTY_BOOL, 0, 1},
        {CAP_AUTOFEED, TWTY_BOOL, 0, 1},
        {CAP_FEEDERENABLED, TWTY_BOOL, 0, 1},
        {CAP_AUTOSCAN, TWTY_BOOL, 1, 0},
    };
    open(skanvel_sim::default_profile());
    for (const default_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id 0x" << std::hex << c.id);
        // Boolean capabilities need a boolean one-value container, built from set_to through
        // to_bool; the rest use uint16.
        ASSERT_EQ(set(c.id, c.type == TWTY_BOOL
                                ? Twain::make_one_value_bool(0, Twain::to_bool(c.set_to != 0))
                                : Twain::make_one_value_uint16(0, c.set_to)),
                  Result::success());
        // Clearing the log and writes here leaves only what GETDEFAULT and GETCURRENT cause.
        h.sim().log.clear();
        h.sim().writes.clear();
        expect_exchanges(c.id, {{MSG_GETDEFAULT, OK, c.id, ONE, one_value(c.type, c.default_value)},
                                {MSG_GETCURRENT, OK, c.id, ONE, one_value(c.type, c.set_to)}});
        EXPECT_TRUE(h.sim().writes.empty());
        // No scanner call whose name starts with set_ may appear during the questions.
        EXPECT_THAT(h.sim().log,
                    ::testing::Not(::testing::Contains(::testing::StartsWith("set_"))));
    }
}

TEST_F(image_format_caps_test, ResetsWriteTheDefaults) {
    open(format_scanner());
    // Non-default values are placed straight into xfer_setup so the resets below have something to
    // restore.
    ds->xfer_setup.jpeg_quality = 30;
    ds->xfer_setup.file.Format = TWFF_TIFF;
    // As MSG_RESETALL passes them: TWON_DONTCARE16 and no container.
    for (TW_UINT16 id :
         {ICAP_BITDEPTH, ICAP_PIXELTYPE, ICAP_IMAGEFILEFORMAT, ICAP_BITORDER, ICAP_JPEGQUALITY,
          ICAP_AUTOMATICCOLORENABLED, ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE}) {
        SCOPED_TRACE(id);
        // Each reset is sent with no container, the way MSG_RESETALL passes them.
        EXPECT_EQ(send(MSG_RESET, id), Result::success());
    }
    // Bit depth and pixel type both write option 72, each with default mode 1, giving two writes.
    EXPECT_THAT(writes_to(72), ::testing::ElementsAre(int_bytes(1), int_bytes(1)));
    EXPECT_THAT(writes_to(18), ::testing::ElementsAre(int_bytes(2)));
    EXPECT_THAT(writes_to(71), ::testing::ElementsAre(int_bytes(1)));
    EXPECT_EQ(ds->xfer_setup.jpeg_quality, 80);
    EXPECT_EQ(ds->xfer_setup.file.Format, TWFF_BMP);
    EXPECT_EQ(ds->xfer_setup.noncolor_pixel_type, 1);
}

TEST_F(image_format_caps_test, MissingOptionsAnswerStartingValuesAndRefuseWrites) {
    // An empty scenario gives the source no scanner options at all.
    open(skanvel_sim::scenario{});
    // Without a colour-mode option, bit depth still answers a single value of 1.
    expect_exchanges(ICAP_BITDEPTH,
                     {{MSG_GET, OK, ICAP_BITDEPTH, ONE, one_value(TWTY_UINT16, 1)},
                      {MSG_GETCURRENT, OK, ICAP_BITDEPTH, ONE, one_value(TWTY_UINT16, 1)}});
    EXPECT_EQ(set(ICAP_BITDEPTH, Twain::make_one_value_uint16(0, 8)), Result::failure(BAD));
    EXPECT_EQ(set(ICAP_PIXELTYPE, Twain::make_one_value_uint16(0, 0)), Result::failure(BAD));
    // With option 71 missing, the non-colour pixel type refuses with SEQ rather than BAD, and
    // xfer_setup keeps 0.
    EXPECT_EQ(set(ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE, Twain::make_one_value_uint16(0, 1)),
              Result::failure(SEQ));
    EXPECT_EQ(ds->xfer_setup.noncolor_pixel_type, 0);
    // Automatic colour reports a refused or impossible write.
    EXPECT_EQ(set(ICAP_AUTOMATICCOLORENABLED, Twain::make_one_value_bool(0, Twain::Bool::True)),
              Result::failure(BAD));
}

TEST_F(image_format_caps_test, DeviceRefusalsAreReported) {
    skanvel_sim::scenario s = format_scanner();
    // A write_result of 5 makes the scanner refuse writes to all three options.
    for (int getter : {g::color_mode, g::auto_color, g::noncolor_pixel_type})
        s.options[getter].write_result = 5;
    open(std::move(s));
    EXPECT_EQ(set(ICAP_PIXELTYPE, Twain::make_one_value_uint16(0, 0)), Result::failure(BAD));
    EXPECT_EQ(set(ICAP_AUTOMATICCOLORENABLED, Twain::make_one_value_bool(0, Twain::Bool::True)),
              Result::failure(BAD));
    // A reset of automatic colour reports the refusal too, not only a set.
    EXPECT_EQ(send(MSG_RESET, ICAP_AUTOMATICCOLORENABLED), Result::failure(BAD));
    // Even when the scanner refuses the write, the non-colour pixel type answers SEQ and leaves
    // xfer_setup at 0.
    EXPECT_EQ(set(ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE, Twain::make_one_value_uint16(0, 0)),
              Result::failure(SEQ));
    EXPECT_EQ(ds->xfer_setup.noncolor_pixel_type, 0);
}

TEST_F(image_format_caps_test, UnservedMessagesAndBadContainers) {
    open(format_scanner());
    // MSG_QUERYSUPPORT is not served for compression, and nothing is held afterwards.
    EXPECT_EQ(send(MSG_QUERYSUPPORT, ICAP_COMPRESSION), Result::failure(BADOP));
    EXPECT_EQ(held(), nullptr);

    // Through the entry: a range where a one-value or enumeration is read, and
    // a record without a container, answer TWCC_BADVALUE and change nothing.
    struct bad_case {
        TW_UINT16 id;
        bool with_range;
    };
    for (bad_case c :
         {bad_case{ICAP_COMPRESSION, true}, bad_case{ICAP_XFERMECH, false},
          bad_case{ICAP_PIXELTYPE, true}, bad_case{ICAP_BITDEPTH, false},
          bad_case{ICAP_AUTOMATICCOLORENABLED, true}, bad_case{ICAP_JPEGQUALITY, false}}) {
        SCOPED_TRACE(c.id);
        // with_range sends a range container. Otherwise a bare Capability with no container is
        // sent, which these capabilities do not accept.
        Capability app =
            c.with_range ? Twain::make_range_int32(c.id, 0, 5, 5, 5, 0) : Capability(c.id);
        // Cap is set again after construction so every case names the capability under test.
        app.Cap = c.id;
        EXPECT_EQ(through_entry(MSG_SET, app).condition_code, BAD);
    }
    // None of the refused containers may reach the scanner or change the source's compression.
    EXPECT_TRUE(h.sim().writes.empty());
    EXPECT_EQ(ds->xfer_setup.compression, TWCP_NONE);
    EXPECT_EQ(h.sim().log, std::vector<std::string>{});
}

}  // namespace
