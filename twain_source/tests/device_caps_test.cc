// Device, feeder and interface capabilities against the scripted scanner.
#include <algorithm>

#include "standard_caps_fixture.h"

namespace {

using namespace caps_test;
using skanvel::kTypeBool;
using skanvel::kTypeInt;
using skanvel::kTypeString;
namespace g = skanvel_sim::getters;

// Transfer count 70000, duplex off, double-feed detection on, a 20-byte serial.
skanvel_sim::scenario device_scanner() {
    // Options are keyed by getter and built with their option number (62, 79, 59, 88); writes_to
    // later checks writes by that same number. The double-feed option reports true here, yet the
    // source answers 0 for it.
    skanvel_sim::scenario s;
    s.options[g::xfer_count] = make_option(62, kTypeInt, {at(70000, C)});
    s.options[g::duplex] = make_option(79, kTypeBool, {at(false, D | C)});
    s.options[g::double_feed_detection] = make_option(59, kTypeBool, {at(true, D | C)});
    s.options[g::serial_number] =
        make_option(88, kTypeString, {at(std::string("SN-0123456789-ABCDEF"), C)});
    // Read back through CAP_FEEDERLOADED, whose MSG_GETCURRENT answers 0 for this scenario.
    s.paper_loaded = false;
    return s;
}

// A TWTY_BOOL one-value holding any 16-bit value, as an application may send.
Capability raw_bool(TW_UINT16 value) {
    // Six bytes is a TW_ONEVALUE: a 16-bit item type followed by a 32-bit item, which is why the
    // value is written at offset 2.
    Capability cap(0, TWON_ONEVALUE, TWTY_BOOL, 6);
    cap.lock_one_value().write<TW_UINT32>(2, value);
    return cap;
}

class device_caps_test : public standard_caps_test {
protected:
    // The three settable options of a scanner that lacks or refuses them:
    // transfer count and duplex answer TWCC_BADVALUE, double-feed detection
    // TWCC_SEQERROR.
    void expect_sets_refused(TW_UINT16 double_feed) {
        // The refusal codes do not depend on the value sent. The double-feed set is tried with 0
        // on a refusing scanner and with 1 on one that lacks the option, and both answer
        // TWCC_SEQERROR.
        EXPECT_EQ(set(CAP_XFERCOUNT, Twain::make_one_value_int16(0, 5)), Result::failure(BAD));
        EXPECT_EQ(set(CAP_DUPLEXENABLED, Twain::make_one_value_bool(0, Twain::Bool::True)),
                  Result::failure(BAD));
        EXPECT_EQ(set(CAP_DOUBLEFEEDDETECTION, Twain::make_one_value_uint16(0, double_feed)),
                  Result::failure(SEQ));
    }
};

TEST_F(device_caps_test, FixedAndLiveAnswers) {
    open(device_scanner());
    using E = std::vector<exchange>;
    // These four ids are read-only: MSG_GET and MSG_GETDEFAULT both answer TRUE, while MSG_SET and
    // MSG_RESET are refused with BADOP.
    for (TW_UINT16 id :
         {CAP_UICONTROLLABLE, CAP_PAPERDETECTABLE, CAP_CUSTOMDSDATA, CAP_DEVICEONLINE}) {
        expect_exchanges(id, E{{MSG_GET, OK, id, ONE, one_value(TWTY_BOOL, 1)},
                               {MSG_GETDEFAULT, OK, id, ONE, one_value(TWTY_BOOL, 1)},
                               {MSG_SET, BADOP, 0, 0, {}},
                               {MSG_RESET, BADOP, 0, 0, {}}});
    }
    // The enumeration holds the single item TRUE, with both its current and default index at 0.
    expect_exchanges(CAP_ENABLEDSUIONLY,
                     E{{MSG_GET, OK, CAP_ENABLEDSUIONLY, ENUM, enumeration(TWTY_BOOL, 0, 0, {1})},
                       {MSG_GETCURRENT, OK, CAP_ENABLEDSUIONLY, ONE, one_value(TWTY_BOOL, 1)}});
    // CAP_DUPLEX reports a one-pass duplex scanner even though the scenario's duplex option is
    // off. It is read-only, so MSG_RESET is refused.
    expect_exchanges(CAP_DUPLEX,
                     E{{MSG_GET, OK, CAP_DUPLEX, ONE, one_value(TWTY_UINT16, TWDX_1PASSDUPLEX)},
                       {MSG_RESET, BADOP, 0, 0, {}}});
    expect_exchanges(CAP_FEEDERLOADED,
                     E{{MSG_GETCURRENT, OK, CAP_FEEDERLOADED, ONE, one_value(TWTY_BOOL, 0)}});
    expect_exchanges(CAP_SERIALNUMBER,
                     E{{MSG_GET, OK, CAP_SERIALNUMBER, ONE, str255_value("SN-0123456789-ABCDEF")},
                       {MSG_SET, BADOP, 0, 0, {}}});
    // The serial number is asked for before the message is looked at.
    EXPECT_EQ(skanvel_sim::count_calls("serial_number_option()"), 2);
    // CAP_DEVICEONLINE was answered from the open device, so the library-wide online query was
    // never made. DeviceOnlineWithoutADevice covers the other path.
    EXPECT_EQ(skanvel_sim::count_calls("is_scanner_online(0x7a5e5101)"), 0);
    // The default 0xFFFFFFFF is the INT16 -1, the same value a reset writes to option 62 in
    // ResetsWriteTheDefaultTheyAnswer.
    expect_exchanges(
        CAP_XFERCOUNT,
        E{{MSG_GET, OK, CAP_XFERCOUNT, ONE, one_value(TWTY_INT16, 4464)},  // low 16 bits of 70000
          {MSG_GETDEFAULT, OK, CAP_XFERCOUNT, ONE, one_value(TWTY_INT16, 0xFFFFFFFF)}});
    // The current value follows the scanner's false, but the default answered is TRUE even though
    // the scenario reports false for it as well.
    expect_exchanges(CAP_DUPLEXENABLED,
                     E{{MSG_GET, OK, CAP_DUPLEXENABLED, ONE, one_value(TWTY_BOOL, 0)},
                       {MSG_GETDEFAULT, OK, CAP_DUPLEXENABLED, ONE, one_value(TWTY_BOOL, 1)}});
    // The scanner reports detection on and the source answers 0. DeviceOptionWrites shows the same
    // inversion in the other direction, where an application's 0 is written to the scanner as 1.
    expect_exchanges(
        CAP_DOUBLEFEEDDETECTION,
        E{{MSG_GET, OK, CAP_DOUBLEFEEDDETECTION, ONE, one_value(TWTY_UINT16, 0)},
          {MSG_GETDEFAULT, OK, CAP_DOUBLEFEEDDETECTION, ONE, one_value(TWTY_UINT16, 0)}});
}

TEST_F(device_caps_test, KeptValuesAndTheirDefaults) {
    open(device_scanner());
    using E = std::vector<exchange>;
    // Both ids are kept by the source. After a set to FALSE, the enumeration's current index is 0
    // and its default index 1. MSG_GETDEFAULT leaves the current value alone, and MSG_RESET moves
    // it back to TRUE, so both indexes become 1.
    for (TW_UINT16 id : {CAP_INDICATORS, CAP_AUTOFEED}) {
        EXPECT_EQ(set(id, Twain::make_one_value_bool(0, Twain::Bool::False)), Result::success());
        expect_exchanges(id, E{{MSG_GET, OK, id, ENUM, enumeration(TWTY_BOOL, 0, 1, {0, 1})},
                               {MSG_GETCURRENT, OK, id, ONE, one_value(TWTY_BOOL, 0)},
                               {MSG_GETDEFAULT, OK, id, ONE, one_value(TWTY_BOOL, 1)},
                               {MSG_GETCURRENT, OK, id, ONE, one_value(TWTY_BOOL, 0)},
                               {MSG_RESET, OK, id, ONE, one_value(TWTY_BOOL, 1)},
                               {MSG_GETCURRENT, OK, id, ONE, one_value(TWTY_BOOL, 1)},
                               {MSG_GET, OK, id, ENUM, enumeration(TWTY_BOOL, 1, 1, {0, 1})}});
    }
    // A one-item enumeration is accepted for the set, while MSG_GET answers with a one-value.
    EXPECT_EQ(set(CAP_FEEDERENABLED, Twain::make_enumeration_bool(0, 0, 0, {Twain::Bool::False})),
              Result::success());
    expect_exchanges(CAP_FEEDERENABLED,
                     E{{MSG_GET, OK, CAP_FEEDERENABLED, ONE, one_value(TWTY_BOOL, 0)},
                       {MSG_RESET, OK, CAP_FEEDERENABLED, ONE, one_value(TWTY_BOOL, 1)},
                       {MSG_GETCURRENT, OK, CAP_FEEDERENABLED, ONE, one_value(TWTY_BOOL, 1)}});
    // A 2 is kept as 2 and answered TRUE; the default is FALSE though a
    // source starts with TRUE.
    EXPECT_EQ(set(CAP_AUTOSCAN, raw_bool(2)), Result::success());
    // The raw 2 is stored as sent rather than being folded to 1.
    EXPECT_EQ(ds->scan.auto_scan, 2);
    expect_exchanges(CAP_AUTOSCAN,
                     E{{MSG_GET, OK, CAP_AUTOSCAN, ONE, one_value(TWTY_BOOL, 1)},
                       {MSG_RESET, OK, CAP_AUTOSCAN, ONE, one_value(TWTY_BOOL, 0)},
                       {MSG_GETCURRENT, OK, CAP_AUTOSCAN, ONE, one_value(TWTY_BOOL, 0)}});
    // None of the values set above reached the scanner: no option write was made.
    EXPECT_TRUE(h.sim().writes.empty());
}

TEST_F(device_caps_test, DeviceOptionWrites) {
    open(device_scanner());
    // Each case gives the capability, the container sent, the expected answer, the option number
    // and the bytes expected to be written; a refused value leaves the writes empty. Transfer
    // counts -1 and 32767 pass while 0 and -2 are refused. A raw 2 for duplex is written as 1.
    // Double-feed values 1 and 2 write 0, while 0 writes 1.
    set_case cases[] = {
        {CAP_XFERCOUNT, Twain::make_one_value_int16(0, -1), OK, 62, {int_bytes(-1)}},
        {CAP_XFERCOUNT, Twain::make_one_value_int16(0, 32767), OK, 62, {int_bytes(32767)}},
        {CAP_XFERCOUNT, Twain::make_one_value_int16(0, 0), BAD, 62, {}},
        {CAP_XFERCOUNT, Twain::make_one_value_int16(0, -2), BAD, 62, {}},
        {CAP_DUPLEXENABLED, raw_bool(2), OK, 79, {{1}}},
        {CAP_DOUBLEFEEDDETECTION, Twain::make_one_value_uint16(0, 1), OK, 59, {{0}}},
        {CAP_DOUBLEFEEDDETECTION, Twain::make_one_value_uint16(0, 2), OK, 59, {{0}}},
        {CAP_DOUBLEFEEDDETECTION, Twain::make_one_value_uint16(0, 0), OK, 59, {{1}}},
    };
    expect_sets(cases);
}

TEST_F(device_caps_test, ResetsWriteTheDefaultTheyAnswer) {
    open(device_scanner());
    // Current false and default true: MSG_GET then answers 1, and MSG_RESET answers 0 while
    // writing 1 to the scanner.
    option_at(g::double_feed_detection).reports = {at(false, C), at(true, D)};
    using E = std::vector<exchange>;
    expect_exchanges(CAP_XFERCOUNT,
                     E{{MSG_RESET, OK, CAP_XFERCOUNT, ONE, one_value(TWTY_INT16, 0xFFFFFFFF)},
                       {MSG_GET, OK, CAP_XFERCOUNT, ONE, one_value(TWTY_INT16, 0xFFFFFFFF)}});
    expect_exchanges(CAP_DUPLEXENABLED,
                     E{{MSG_RESET, OK, CAP_DUPLEXENABLED, ONE, one_value(TWTY_BOOL, 1)},
                       {MSG_GET, OK, CAP_DUPLEXENABLED, ONE, one_value(TWTY_BOOL, 1)}});
    expect_exchanges(CAP_DOUBLEFEEDDETECTION,
                     E{{MSG_GET, OK, CAP_DOUBLEFEEDDETECTION, ONE, one_value(TWTY_UINT16, 1)},
                       {MSG_RESET, OK, CAP_DOUBLEFEEDDETECTION, ONE, one_value(TWTY_UINT16, 0)},
                       {MSG_GET, OK, CAP_DOUBLEFEEDDETECTION, ONE, one_value(TWTY_UINT16, 0)}});
    // Each reset wrote exactly once, the value it answered: -1 for the transfer count, 1 for
    // duplex, and 1 (the answer 0 inverted) for double-feed detection.
    EXPECT_EQ(writes_to(62), std::vector<bytes>{int_bytes(-1)});
    EXPECT_EQ(writes_to(79), std::vector<bytes>{{1}});
    EXPECT_EQ(writes_to(59), std::vector<bytes>{{1}});
}

TEST_F(device_caps_test, AbsentOrRefusingOptions) {
    skanvel_sim::scenario refusing = device_scanner();
    // A write result of 3 on all three options makes each write to them refused.
    for (int getter : {g::xfer_count, g::duplex, g::double_feed_detection})
        refusing.options[getter].write_result = 3;
    open(std::move(refusing));
    expect_sets_refused(0);
    // Resets write to the scanner too, so they are refused with the same codes as the sets.
    EXPECT_EQ(send(MSG_RESET, CAP_DOUBLEFEEDDETECTION), Result::failure(SEQ));
    EXPECT_EQ(send(MSG_RESET, CAP_XFERCOUNT), Result::failure(BAD));
}

TEST_F(device_caps_test, AbsentOptionsAnswerPresets) {
    // A scenario with no options and no window: the capabilities still answer fixed presets
    // instead of failing.
    skanvel_sim::scenario s;
    s.has_ui = false;
    open(std::move(s));
    using E = std::vector<exchange>;
    expect_exchanges(CAP_XFERCOUNT,
                     E{{MSG_GET, OK, CAP_XFERCOUNT, ONE, one_value(TWTY_INT16, 0xFFFFFFFF)},
                       {MSG_RESET, OK, CAP_XFERCOUNT, ONE, one_value(TWTY_INT16, 0xFFFFFFFF)}});
    expect_exchanges(CAP_DUPLEXENABLED,
                     E{{MSG_GET, OK, CAP_DUPLEXENABLED, ONE, one_value(TWTY_BOOL, 1)}});
    expect_exchanges(CAP_DOUBLEFEEDDETECTION,
                     E{{MSG_GET, OK, CAP_DOUBLEFEEDDETECTION, ONE, one_value(TWTY_UINT16, 0)}});
    expect_exchanges(CAP_SERIALNUMBER, E{{MSG_GET, OK, CAP_SERIALNUMBER, ONE, str255_value("")}});
    // With the options absent, the sets are refused exactly as a refusing scanner's are.
    expect_sets_refused(1);
    // Without a window the interface capabilities are not registered.
    EXPECT_EQ(send(MSG_GET, CAP_INDICATORS), Result::failure(TWCC_CAPUNSUPPORTED));
    EXPECT_EQ(send(MSG_GET, CAP_UICONTROLLABLE), Result::failure(TWCC_CAPUNSUPPORTED));
}

TEST_F(device_caps_test, LongSerialNumberIsCutToTheField) {
    skanvel_sim::scenario s;
    // 300 characters against a field that holds 255, so the answer keeps the first 255.
    const std::string serial(300, 'x');
    s.options[g::serial_number] = make_option(88, kTypeString, {at(serial, C)});
    open(std::move(s));
    expect_exchanges(CAP_SERIALNUMBER,
                     {{MSG_GET, OK, CAP_SERIALNUMBER, ONE, str255_value(serial.substr(0, 255))}});
}

TEST_F(device_caps_test, DeviceOnlineWithoutADevice) {
    skanvel_sim::scenario s;
    // While the device is open, is_online false makes CAP_DEVICEONLINE answer 0. online_result is
    // what the library-wide query answers once the device is taken away.
    s.is_online = false;
    s.online_result = 1;
    open(std::move(s));
    expect_exchanges(CAP_DEVICEONLINE,
                     {{MSG_GET, OK, CAP_DEVICEONLINE, ONE, one_value(TWTY_BOOL, 0)}});
    // Without its device the source asks the library by the model's device word.
    skanvel::scanner_device* device = ds->device;
    ds->device = nullptr;
    expect_exchanges(CAP_DEVICEONLINE,
                     {{MSG_GET, OK, CAP_DEVICEONLINE, ONE, one_value(TWTY_BOOL, 1)}});
    EXPECT_EQ(skanvel_sim::count_calls("is_scanner_online(0x7a5e5101)"), 1);
    // The device pointer is put back so the source again holds the device it opened.
    ds->device = device;
}

TEST_F(device_caps_test, BadContainersAnswerBadValue) {
    open(device_scanner());
    for (TW_UINT16 id :
         {CAP_INDICATORS, CAP_AUTOSCAN, CAP_DUPLEXENABLED, CAP_DOUBLEFEEDDETECTION}) {
        SCOPED_TRACE(id);
        // For every id in the loop, a range container and an empty capability are both refused
        // with BAD, as is the array for the transfer count below.
        Capability app = Twain::make_range_int32(id, 0, 1, 1, 1, 0);
        EXPECT_EQ(through_entry(MSG_SET, app).condition_code, BAD);
        Capability empty(id);
        EXPECT_EQ(through_entry(MSG_SET, empty).condition_code, BAD);
    }
    Capability array(CAP_XFERCOUNT, TWON_ARRAY, TWTY_INT16, 10);
    EXPECT_EQ(through_entry(MSG_SET, array).condition_code, BAD);
    // Refused sets change nothing: there is no scanner write, and the kept indicator and auto-scan
    // values stay at 1.
    EXPECT_TRUE(h.sim().writes.empty());
    EXPECT_EQ(ds->scan.indicators, 1);
    EXPECT_EQ(ds->scan.auto_scan, 1);
}

}  // namespace

namespace {

using namespace caps_test;

class standard_registration_test : public standard_caps_test {};

// Every standard and vendor id is registered with its query flags; the two
// interface ids only for a scanner with a window.
TEST_F(standard_registration_test, FlagsOfEveryId) {
    // These 16 read-only ids, three of them vendor ids, are expected with flags 13 (TWQC_GET,
    // TWQC_GETDEFAULT and TWQC_GETCURRENT). Every other id gets 31, which adds TWQC_SET and
    // TWQC_RESET.
    const std::vector<TW_UINT16> read_only = {CAP_UICONTROLLABLE,
                                              CAP_DEVICEONLINE,
                                              ICAP_XNATIVERESOLUTION,
                                              ICAP_YNATIVERESOLUTION,
                                              ICAP_PHYSICALWIDTH,
                                              ICAP_PHYSICALHEIGHT,
                                              CAP_ENABLEDSUIONLY,
                                              CAP_PAPERDETECTABLE,
                                              CAP_DUPLEX,
                                              CAP_SERIALNUMBER,
                                              CAP_CUSTOMDSDATA,
                                              ICAP_AUTOMATICCROPUSESFRAME,
                                              CAP_FEEDERLOADED,
                                              0x8105,
                                              0x8025,
                                              0x8200};
    open(skanvel_sim::scenario{});
    // 61 ids are registered with a window; WithoutAWindow shows the count dropping by the two
    // interface ids to 59.
    EXPECT_EQ(ds->cap_maps.handlers.size(), 61u);
    EXPECT_EQ(ds->cap_maps.query_flags.size(), 61u);
    for (const auto& [id, flags] : ds->cap_maps.query_flags) {
        const bool is_read_only =
            std::find(read_only.begin(), read_only.end(), id) != read_only.end();
        EXPECT_EQ(flags, is_read_only ? 13u : 31u) << "id 0x" << std::hex << id;
        EXPECT_TRUE(ds->cap_maps.handlers.count(id)) << "id 0x" << std::hex << id;
    }
    // MSG_QUERYSUPPORT needs no container from the application: it answers a one-value INT32
    // holding the flags, which is 31 for the transfer count.
    TW_CAPABILITY query{CAP_XFERCOUNT, TWON_DONTCARE16, nullptr};
    EXPECT_EQ(through_entry(MSG_QUERYSUPPORT, query), Result::success());
    reply = std::move(Capability::in_place(query));
    EXPECT_EQ(container(), one_value(TWTY_INT32, 31));
}

TEST_F(standard_registration_test, WithoutAWindow) {
    skanvel_sim::scenario s;
    s.has_ui = false;
    open(std::move(s));
    EXPECT_EQ(ds->cap_maps.handlers.size(), 59u);
    EXPECT_FALSE(ds->cap_maps.query_flags.count(CAP_INDICATORS));
    EXPECT_FALSE(ds->cap_maps.query_flags.count(CAP_UICONTROLLABLE));
}

}  // namespace
