// The simulated scanner library, driven directly through its exports.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <set>

#include "kvtest/environment.h"
#include "skanvel/scanner_device.h"
#include "skanvel_sim/sim.h"
#include "twain/twain_defs.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;
namespace sim = skanvel_sim;

// Resolves the /proc/self/exe symlink and takes its parent folder, so the libraries are found next
// to the test binary whatever the working directory is; this depends on Linux procfs.
std::string bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// libskanvel.so loaded from the bin folder, with its four exports.
class skanvel_library : public ::testing::Test {
protected:
    // The simulator is reset before the library is loaded, so every test starts from an empty log
    // and zero counts; tests that need another scenario call sim::reset again afterwards.
    void SetUp() override {
        sim::reset(sim::scenario{});
        // RTLD_NOW binds every symbol at load time, so an unresolved import fails here with the
        // dlerror text; RTLD_LOCAL keeps the library's symbols out of the global lookup scope.
        module_ = ::dlopen((bin_dir() + "/libskanvel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << ::dlerror();
        initialize_ = reinterpret_cast<skanvel_initialize_fn>(::dlsym(module_, "initialize"));
        open_ = reinterpret_cast<skanvel_open_scanner_fn>(::dlsym(module_, "open_scanner"));
        online_ =
            reinterpret_cast<skanvel_is_scanner_online_fn>(::dlsym(module_, "is_scanner_online"));
        uninitialize_ = reinterpret_cast<skanvel_uninitialize_fn>(::dlsym(module_, "uninitialize"));
        // All four exports must resolve in this build; the build that lacks is_scanner_online is
        // loaded separately by skanvel_variant.
        ASSERT_TRUE(initialize_ && open_ && online_ && uninitialize_);
    }
    void TearDown() override {
        if (module_) ::dlclose(module_);
    }

    // initialize(0) and open_scanner; the scenario must give a device.
    skanvel::scanner_device* open_device() {
        // EXPECT rather than ASSERT is used because ASSERT_* only works in functions returning
        // void; on failure the null device is still returned to the caller.
        EXPECT_EQ(initialize_(0), 0);
        skanvel::scanner_device* device = nullptr;
        // The scripted open result is ignored here; only the device pointer is checked, since
        // tests that care about the code call open_ themselves.
        open_(0x7A5E5101, &device);
        EXPECT_NE(device, nullptr);
        return device;
    }

    // Handle and entry points stay null until SetUp fills them; TearDown closes the handle only
    // when it was opened.
    void* module_ = nullptr;
    skanvel_initialize_fn initialize_ = nullptr;
    skanvel_open_scanner_fn open_ = nullptr;
    skanvel_is_scanner_online_fn online_ = nullptr;
    skanvel_uninitialize_fn uninitialize_ = nullptr;
};

// Stores values the way the data source's value callbacks do.
template <class T>
bool sink(const void* value, uint32_t flags, void* values) {
    // Each report carries flags naming the roles it plays, and one value may fill several at once,
    // e.g. kValueDefault|kValueCurrent. A null target pointer skips that role.
    auto* v = static_cast<skanvel::option_values<T>*>(values);
    const T& x = *static_cast<const T*>(value);
    if ((flags & skanvel::kValueCurrent) && v->current) *v->current = x;
    if ((flags & skanvel::kValueDefault) && v->default_value) *v->default_value = x;
    if ((flags & skanvel::kValueMinimum) && v->minimum) *v->minimum = x;
    if ((flags & skanvel::kValueMaximum) && v->maximum) *v->maximum = x;
    // Step-only reports return before the append, so a step never enters the value list; every
    // other report, flagged or not, is appended to the vector if given, otherwise to the list.
    // Example: reports 100, 200(default), 300, 200(current), 5(step) give the list
    // {100,200,300,200}, default 200, current 200, step 5.
    if (flags & skanvel::kValueStep) {
        if (v->step) *v->step = x;
        return true;
    }
    if (v->vector)
        v->vector->push_back(x);
    else if (v->list)
        v->list->push_back(x);
    return true;
}

// The scenario's results are returned unchanged by each export, and every call is logged in order
// with its argument in lowercase hex.
TEST_F(skanvel_library, ExportsPlayTheScriptedResultsAndAreLogged) {
    sim::scenario s;
    s.initialize_result = 1;
    s.open_result = 0xDE00;
    s.online_result = 0;
    sim::reset(s);
    EXPECT_EQ(initialize_(0), 1);
    skanvel::scanner_device* device = nullptr;
    EXPECT_EQ(open_(0x7A5E5103, &device), 0xDE00);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(online_(0x7A5E5103), 0);
    // live_devices counts devices not yet released to zero; the single release here takes it from
    // 1 back to 0.
    EXPECT_EQ(sim::sim().live_devices, 1);
    device->release();
    EXPECT_EQ(sim::sim().live_devices, 0);
    uninitialize_(0);
    EXPECT_THAT(sim::sim().log,
                ElementsAre("initialize(0)", "open_scanner(0x7a5e5103)",
                            "is_scanner_online(0x7a5e5103)", "release()", "uninitialize(0)"));
    EXPECT_TRUE(sim::sim().violations.empty());
}

// With open_gives_device false, open_scanner still returns the scripted code but creates no
// device.
TEST_F(skanvel_library, OpenWithoutDeviceHandsBackNullAndTheCode) {
    sim::scenario s;
    s.open_gives_device = false;
    s.open_result = 0x1234;
    sim::reset(s);
    initialize_(0);
    // The out pointer starts non-null so the check below proves open_scanner writes nullptr rather
    // than leaving it untouched.
    skanvel::scanner_device* device = reinterpret_cast<skanvel::scanner_device*>(0x1);
    EXPECT_EQ(open_(0x7A5E5101, &device), 0x1234);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(sim::sim().live_devices, 0);
}

// Options are stored by getter; the device reports which option number sits under each getter, and
// -1 when the scenario has none, as for brightness here.
TEST_F(skanvel_library, OptionReportsPlayInOrderWithDuplicatesAndStepOnlyValues) {
    sim::scenario s;
    sim::option o;
    o.number = 7;
    o.value_type = skanvel::kTypeInt;
    o.constraint = skanvel::kConstraintList;
    o.reports = {{int32_t{100}, 0},
                 {int32_t{200}, skanvel::kValueDefault},
                 {int32_t{300}, 0},
                 {int32_t{200}, skanvel::kValueCurrent},
                 {int32_t{5}, skanvel::kValueStep}};
    s.options[sim::getters::resolution] = o;
    sim::reset(s);
    skanvel::scanner_device* device = open_device();
    EXPECT_EQ(device->resolution_option(), 7);
    EXPECT_EQ(device->brightness_option(), -1);
    int32_t type = 0, constraint = 0;
    // Only number 7 exists, so 8 is unknown and answers false; the last output pointer may be
    // null.
    EXPECT_TRUE(device->get_option_info(7, &type, &constraint, nullptr));
    EXPECT_EQ(type, skanvel::kTypeInt);
    EXPECT_EQ(constraint, skanvel::kConstraintList);
    EXPECT_FALSE(device->get_option_info(8, &type, &constraint, nullptr));

    int32_t def = -1, cur = -1, step = -1;
    std::vector<int32_t> list;
    skanvel::option_values<int32_t> values;
    values.default_value = &def;
    values.current = &cur;
    values.step = &step;
    values.vector = &list;
    // The five reports replay in order, duplicates included; see sink for how the roles split
    // them.
    device->get_option_values(7, &sink<int32_t>, &values);
    EXPECT_THAT(list, ElementsAre(100, 200, 300, 200));
    EXPECT_EQ(def, 200);
    EXPECT_EQ(cur, 200);
    EXPECT_EQ(step, 5);
    device->release();
}

// Each write is recorded with its raw bytes, its result and, for strings, the text; accepted
// writes change the option's current value.
TEST_F(skanvel_library, WritesAreRecordedAsRawBytesAndMoveTheCurrentValue) {
    sim::scenario s;
    sim::option res;
    res.number = 1;
    res.constraint = skanvel::kConstraintList;
    res.reports = {{int32_t{100}, skanvel::kValueDefault | skanvel::kValueCurrent},
                   {int32_t{300}, 0}};
    s.options[sim::getters::resolution] = res;
    sim::option flag;
    flag.number = 2;
    flag.value_type = skanvel::kTypeBool;
    flag.reports = {{false, skanvel::kValueCurrent}};
    // The width sets how many bytes are recorded for the write.
    flag.write_width = 2;  // this option is handed a 16-bit boolean
    s.options[sim::getters::auto_deskew] = flag;
    sim::option refused;
    refused.number = 3;
    refused.write_result = 0x10C;
    refused.reports = {{int32_t{4}, skanvel::kValueCurrent}};
    s.options[sim::getters::contrast] = refused;
    sim::option text;
    text.number = 4;
    text.value_type = skanvel::kTypeString;
    text.reports = {{std::string("a"), skanvel::kValueCurrent}};
    // Options may be keyed by a bare getter number as well as a named getter.
    s.options[16] = text;
    sim::reset(s);
    skanvel::scanner_device* device = open_device();

    const int32_t dpi = 300;
    EXPECT_EQ(device->set_option_value(1, &dpi), 0);
    const uint16_t on = 1;
    EXPECT_EQ(device->set_option_value(2, &on), 0);
    const int32_t contrast = 9;
    EXPECT_EQ(device->set_option_value(3, &contrast), 0x10C);
    const std::string mode = "Photo";
    EXPECT_EQ(device->set_option_value(4, &mode), 0);
    // Five set_option_value calls give five records below, so the write to the unknown option is
    // recorded as well.
    EXPECT_NE(device->set_option_value(99, &dpi), 0);  // no such option

    const auto& writes = sim::sim().writes;
    ASSERT_EQ(writes.size(), 5u);
    // 300 is 0x012C, stored little-endian as 0x2C, 0x01 followed by two zero bytes.
    EXPECT_THAT(writes[0].bytes, ElementsAre(0x2C, 0x01, 0, 0));
    // The two-byte boolean write from above: value 1 as 1, 0.
    EXPECT_THAT(writes[1].bytes, ElementsAre(1, 0));
    EXPECT_EQ(writes[2].result, 0x10C);
    EXPECT_EQ(writes[3].text, "Photo");

    // The list keeps its entries; the current flag moved to 300.
    int32_t cur = 0, def = 0;
    std::vector<int32_t> list;
    skanvel::option_values<int32_t> values;
    values.current = &cur;
    values.default_value = &def;
    values.vector = &list;
    device->get_option_values(1, &sink<int32_t>, &values);
    // The written 300 was already in the list, so only the current flag moves: the default stays
    // 100 and the list keeps its two entries.
    EXPECT_EQ(cur, 300);
    EXPECT_EQ(def, 100);
    EXPECT_THAT(list, ElementsAre(100, 300));
    // A refused write leaves the value.
    EXPECT_EQ(std::get<int32_t>(*sim::current_value(sim::getters::contrast)), 4);
    // The 16-bit value 1 written above reads back as bool true.
    EXPECT_EQ(std::get<bool>(*sim::current_value(sim::getters::auto_deskew)), true);
    EXPECT_EQ(std::get<std::string>(*sim::current_value(16)), "Photo");
    device->release();
}

// Events and images are queued by the scenario and handed out front first.
TEST_F(skanvel_library, EventsAndImagesPlayBackInOrder) {
    sim::scenario s;
    s.events = {skanvel::kEventImageReady, skanvel::kEventScanEnded};
    sim::image a;
    a.params = {1, 0, 9, 3, 2, 8};
    a.bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    a.chunk_size = 7;
    sim::image b;
    b.params = {0, 0, 4, 4, 1, 8};
    b.params_ok = false;
    b.bytes = {9, 9, 9, 9};
    s.images = {a, b};
    sim::reset(s);
    skanvel::scanner_device* device = open_device();
    EXPECT_EQ(device->poll_event(), skanvel::kEventImageReady);
    // The count is of queued images; 0 as the argument does not wait.
    EXPECT_EQ(device->get_image_count(0), 2);
    skanvel::image_params p{};
    uint32_t compressed = 1;
    EXPECT_TRUE(device->get_image_params(&p, &compressed));
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.colour, 1);
    // compressed started at 1, so reading 0 shows the call writes 0 for an uncompressed image.
    EXPECT_EQ(compressed, 0u);

    skanvel::scanned_image* img = device->take_image(skanvel::kImageNative);
    ASSERT_NE(img, nullptr);
    // 18 bytes are two rows of the reported 9 bytes per row.
    EXPECT_EQ(img->get_size(), 18u);
    EXPECT_EQ(img->get_bytes_per_row(), 9);
    std::vector<uint8_t> got;
    uint32_t offset = 0, length = img->get_size();
    // With a chunk size of 7 the loop reads 7, 7 and 4 bytes; at offset 18 it asks for 0 bytes and
    // gets null, which ends the loop.
    while (const uint8_t* chunk = img->read_chunk(offset, 0, &length)) {
        got.insert(got.end(), chunk, chunk + length);
        offset += length;
        length = img->get_size() - offset;
    }
    EXPECT_EQ(got, a.bytes);
    img->release();

    // After the first image is taken, get_image_params refers to the next one, whose params_ok is
    // false.
    EXPECT_FALSE(device->get_image_params(&p, nullptr));  // the second image says no
    // wait_image(-1) is true while an image is queued, false once none remain, and take_image then
    // returns null.
    EXPECT_TRUE(device->wait_image(-1));
    device->take_image(skanvel::kImageMemory)->release();
    EXPECT_FALSE(device->wait_image(-1));
    EXPECT_EQ(device->take_image(skanvel::kImageNative), nullptr);
    EXPECT_EQ(device->poll_event(), skanvel::kEventScanEnded);
    // After the scripted events run out, poll_event returns 0.
    EXPECT_EQ(device->poll_event(), 0);
    device->release();
    EXPECT_EQ(sim::sim().live_images, 0);
    EXPECT_TRUE(sim::sim().violations.empty());
}

// end_after cuts the image short: the first chunk stops at 40 bytes and the next read returns null
// though 60 bytes remain.
TEST_F(skanvel_library, ChunksCanEndEarlyAndReadIntoCanFail) {
    sim::scenario s;
    sim::image a;
    a.bytes.assign(100, 7);
    a.end_after = 40;
    sim::image b;
    b.bytes.assign(10, 1);
    b.read_into_result = 5;
    s.images = {a, b};
    sim::reset(s);
    skanvel::scanner_device* device = open_device();
    skanvel::scanned_image* img = device->take_image(skanvel::kImageNative);
    uint32_t length = 100;
    ASSERT_NE(img->read_chunk(0, 0, &length), nullptr);
    EXPECT_EQ(length, 40u);
    length = 60;
    EXPECT_EQ(img->read_chunk(40, 0, &length), nullptr);
    img->release();
    img = device->take_image(skanvel::kImageMemory);
    uint8_t buffer[10];
    length = 10;
    // read_into_result is returned as is from read_into.
    EXPECT_EQ(img->read_into(buffer, &length, 0, 0), 5);
    img->release();
    device->release();
}

// oversize_chunks makes each chunk the full chunk size even past the image's end.
TEST_F(skanvel_library, OversizeChunksAndLateImages) {
    sim::scenario s;
    sim::image a;
    a.bytes = {1, 2, 3, 4, 5};
    a.chunk_size = 4;
    a.oversize_chunks = true;
    s.images = {a};
    s.late_images = {sim::image{}, sim::image{}};
    sim::reset(s);
    skanvel::scanner_device* device = open_device();
    skanvel::scanned_image* img = device->take_image(skanvel::kImageNative);
    uint32_t length = 1;
    // Asking for 1 byte at offset 3 of a 5-byte image returns 4 bytes: the last two image bytes,
    // then two 0xEE bytes past the end.
    const uint8_t* chunk = img->read_chunk(3, 0, &length);
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(length, 4u);  // whatever was asked, and past the end
    EXPECT_EQ(std::vector<uint8_t>(chunk, chunk + 4), (std::vector<uint8_t>{4, 5, 0xEE, 0xEE}));
    img->release();

    // Only a caller that waits sees the images still being scanned.
    EXPECT_EQ(device->get_image_count(0), 0);
    // Late images are not counted and a zero wait does not reveal them; only waiting with -1
    // queues both.
    EXPECT_FALSE(device->wait_image(0));
    EXPECT_TRUE(device->wait_image(-1));
    EXPECT_EQ(device->get_image_count(0), 2);
    device->release();
    EXPECT_TRUE(sim::sim().violations.empty());
}

// Images kept in temporary files are written to disk; release deletes the file unless
// set_keep_file(1) was called first.
TEST_F(skanvel_library, TemporaryFilesAreDeletedUnlessKept) {
    sim::scenario s;
    sim::image a;
    a.bytes = {'B', 'M', 1, 2};
    a.in_temp_file = true;
    s.images = {a, a};
    sim::reset(s);
    skanvel::scanner_device* device = open_device();
    skanvel::scanned_image* dropped = device->take_image(skanvel::kImageFile);
    const std::string dropped_name = dropped->get_temp_file_name();
    ASSERT_TRUE(fs::exists(dropped_name));
    dropped->release();
    EXPECT_FALSE(fs::exists(dropped_name));

    skanvel::scanned_image* kept = device->take_image(skanvel::kImageFile);
    const std::string kept_name = kept->get_temp_file_name();
    // The kept file survives release, so the test removes it itself.
    kept->set_keep_file(1);
    kept->release();
    EXPECT_TRUE(fs::exists(kept_name));
    EXPECT_EQ(fs::file_size(kept_name), 4u);
    fs::remove(kept_name);
    device->release();
}

// A conversion request is recorded with its names read out of the pointer and length pairs,
// together with whether the source existed; the target file is also written.
TEST_F(skanvel_library, ConversionRequestsAreRecordedAndWriteTheTarget) {
    const kvtest::TempDir temp("skanvel_conv");
    const fs::path dir = temp.path();
    const std::string target = (dir / "scan.jpg").string();
    const std::string source = target + ".src";
    // The source is created first, so source_existed is true in the record.
    std::ofstream(source, std::ios::binary) << "BMdata";
    sim::reset(sim::scenario{});
    skanvel::scanner_device* device = open_device();
    skanvel::file_convert_request r{};
    r.kind = 2;
    r.source_count = 1;
    r.source_name = source.c_str();
    r.source_length = static_cast<int32_t>(source.size());
    r.target_format = TWFF_JFIF;
    r.target_quality = 80;
    r.target_count = 1;
    r.target_name = target.c_str();
    r.target_length = static_cast<int32_t>(target.size());
    EXPECT_EQ(device->convert_image_file(&r), 0);
    ASSERT_EQ(sim::sim().conversions.size(), 1u);
    const auto& c = sim::sim().conversions[0];
    EXPECT_EQ(c.source_name, source);
    EXPECT_EQ(c.target_name, target);
    EXPECT_TRUE(c.source_existed);
    EXPECT_EQ(c.request.target_format, TWFF_JFIF);
    EXPECT_EQ(c.request.source_length, static_cast<int32_t>(source.size()));
    EXPECT_TRUE(fs::exists(target));

    // scn is the live scenario, so changing convert_result takes effect on the next call without a
    // reset.
    sim::sim().scn.convert_result = 0x111;
    EXPECT_EQ(device->convert_image_file(&r), 0x111);
    device->release();
}

// A null buffer asks only for the size; a second call with a buffer of that size fills it. Both
// return custom_data_answer.
TEST_F(skanvel_library, CustomDataRoundTrip) {
    sim::scenario s;
    s.custom_data = {1, 2, 3};
    sim::reset(s);
    skanvel::scanner_device* device = open_device();
    uint32_t size = 0;
    EXPECT_EQ(device->get_custom_data(nullptr, &size), skanvel::kCustomDataSizeGiven);
    EXPECT_EQ(size, 3u);
    uint8_t buf[3] = {};
    EXPECT_EQ(device->get_custom_data(buf, &size), skanvel::kCustomDataSizeGiven);
    EXPECT_THAT(buf, ElementsAre(1, 2, 3));
    const uint8_t block[2] = {9, 8};
    device->set_custom_data(block, 2);
    ASSERT_EQ(sim::sim().custom_data_set.size(), 1u);
    EXPECT_THAT(sim::sim().custom_data_set[0], ElementsAre(9, 8));
    // With the answer set to 0, the size query returns 0.
    sim::sim().scn.custom_data_answer = 0;
    EXPECT_EQ(device->get_custom_data(nullptr, &size), 0);
    device->release();
}

// Positions the data source never calls are recorded as violations, as are
// calls through a reference that was already given up.
TEST_F(skanvel_library, PlaceholderSlotsAndStaleReferencesAreViolations) {
    // One image is queued so that take_image gives an object whose unused slot can be called.
    sim::scenario s;
    s.images.push_back(sim::image{});
    sim::reset(s);
    skanvel::scanner_device* device = open_device();
    device->unused_15();
    device->unused_86();
    skanvel::scanned_image* img = device->take_image(skanvel::kImageNative);
    img->unused_9();
    img->release();
    // The second release is past the final one and is logged rather than counted again.
    img->release();
    device->release();
    // The device's last reference is already gone, so this call is recorded as the fifth
    // violation, and the live counts stay at zero.
    device->poll_event();
    const auto& v = sim::sim().violations;
    ASSERT_EQ(v.size(), 5u);
    EXPECT_THAT(v[0], HasSubstr("scanner_device slot 15"));
    EXPECT_THAT(v[1], HasSubstr("scanner_device slot 86"));
    EXPECT_THAT(v[2], HasSubstr("scanned_image slot 9"));
    EXPECT_THAT(v[3], HasSubstr("release after its final release"));
    EXPECT_THAT(v[4], HasSubstr("poll_event after its final release"));
    EXPECT_EQ(sim::sim().live_devices, 0);
    EXPECT_EQ(sim::sim().live_images, 0);
}

// Each new device and image starts with one reference; add_ref and release return the count after
// the change, and the live counts drop only at zero.
TEST_F(skanvel_library, ReferenceCountsFollowAddRefAndRelease) {
    sim::scenario s;
    s.images.push_back(sim::image{});
    sim::reset(s);
    skanvel::scanner_device* device = open_device();
    EXPECT_EQ(device->add_ref(), 2u);
    skanvel::scanned_image* img = device->take_image(skanvel::kImageMemory);
    EXPECT_EQ(img->add_ref(), 2u);
    EXPECT_EQ(img->release(), 1u);
    EXPECT_EQ(sim::sim().live_images, 1);
    EXPECT_EQ(img->release(), 0u);
    EXPECT_EQ(sim::sim().live_images, 0);
    EXPECT_EQ(device->release(), 1u);
    EXPECT_EQ(sim::sim().live_devices, 1);
    EXPECT_EQ(device->release(), 0u);
    EXPECT_EQ(sim::sim().live_devices, 0);
    EXPECT_TRUE(sim::sim().violations.empty());
}

// Not a fixture test, so no scenario is reset and only the variant build is loaded; it must export
// the other three entry points.
TEST(skanvel_variant, NoOnlineBuildLacksOnlyThatExport) {
    void* m =
        ::dlopen((bin_dir() + "/skanvel_noonline/libskanvel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m, nullptr) << ::dlerror();
    EXPECT_EQ(::dlsym(m, "is_scanner_online"), nullptr);
    EXPECT_NE(::dlsym(m, "initialize"), nullptr);
    EXPECT_NE(::dlsym(m, "open_scanner"), nullptr);
    EXPECT_NE(::dlsym(m, "uninitialize"), nullptr);
    ::dlclose(m);
}

// ---------------------------------------------------------------------------
// The default profile: a realistic device whose pages follow its settings.

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // Reads a little-endian 32-bit value from four bytes; at+3 must be inside b. The top byte is
    // widened before shifting by 24, since a promoted int could overflow there. Example: 0x2C,
    // 0x01, 0, 0 gives 300.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::vector<uint8_t> read_all(skanvel::scanned_image* img) {
    // Sizes the buffer from get_size and reads the whole image from offset 0 in one read_into,
    // expecting result 0 and a full length.
    std::vector<uint8_t> out(img->get_size());
    uint32_t length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(img->read_into(out.data(), &length, 0, 0), 0);
    EXPECT_EQ(length, out.size());
    return out;
}

// The default profile scans pages laid out from its settings: 75 dpi grey here, three pages from
// the feeder.
TEST_F(skanvel_library, ProfileScansPagesAtTheSetResolutionAndColourMode) {
    sim::reset(sim::default_profile());
    skanvel::scanner_device* device = open_device();
    const int32_t dpi = 75, grey = TWPT_GRAY;
    ASSERT_EQ(device->set_option_value(device->resolution_option(), &dpi), 0);
    ASSERT_EQ(device->set_option_value(device->color_mode_option(), &grey), 0);
    ASSERT_EQ(device->start_scan(), 0);
    EXPECT_EQ(device->poll_event(), skanvel::kEventImageReady);
    EXPECT_EQ(device->get_image_count(-1), 3);

    skanvel::image_params p{};
    ASSERT_TRUE(device->get_image_params(&p, nullptr));
    // A4 is 8.27 by 11.69 inches; at 75 dpi that rounds to 620 by 877 pixels.
    const int width = static_cast<int>(8.27 * 75 + 0.5),
              height = static_cast<int>(11.69 * 75 + 0.5);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);
    EXPECT_EQ(p.colour, 0);
    EXPECT_EQ(p.bits_per_sample, 8);
    // Grey is 8 bits per pixel, so a row is one byte per pixel.
    EXPECT_EQ(p.bytes_per_line, width);

    skanvel::scanned_image* native = device->take_image(skanvel::kImageNative);
    const std::vector<uint8_t> dib = read_all(native);
    native->release();
    // The native image is a DIB: 40-byte header with width at 4, height at 8, bit count at 14 and
    // colours used at 32.
    EXPECT_EQ(le32(dib, 0), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(le32(dib, 4), static_cast<uint32_t>(width));
    EXPECT_EQ(le32(dib, 8), static_cast<uint32_t>(height));
    EXPECT_EQ(dib[14], 8);           // bits per pixel
    EXPECT_EQ(le32(dib, 32), 256u);  // grey palette
    // DIB rows are padded to four bytes; 620 is already a multiple of 4, so the stride stays 620.
    const size_t stride = (width + 3) / 4 * 4;
    // 40 header bytes plus 256 palette entries of four bytes each, then the padded rows.
    EXPECT_EQ(dib.size(), 40 + 1024 + stride * height);
    // Printed, not blank: some ink and mostly paper.
    size_t ink = 0;
    // Pixels darker than 128 count as ink; a printed page must have more than 0.5% and less than
    // 50% ink.
    for (size_t i = 40 + 1024; i < dib.size(); ++i) ink += dib[i] < 128;
    EXPECT_GT(ink, stride * height / 200);
    EXPECT_LT(ink, stride * height / 2);

    skanvel::scanned_image* memory = device->take_image(skanvel::kImageMemory);
    const std::vector<uint8_t> rows = read_all(memory);
    memory->release();
    // Memory images carry unpadded rows with no header.
    EXPECT_EQ(rows.size(), static_cast<size_t>(width) * height);

    skanvel::scanned_image* file = device->take_image(skanvel::kImageFile);
    const std::vector<uint8_t> bmp = read_all(file);
    file->release();
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // File images are BMPs: a 14-byte file header whose field at offset 2 holds the total size.
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    // Each take_image consumes a page, so the third page differs from the first.
    EXPECT_NE(std::vector<uint8_t>(bmp.begin() + 14, bmp.end()), dib);  // another page

    EXPECT_EQ(device->poll_event(), skanvel::kEventScanEnded);
    device->release();
    EXPECT_TRUE(sim::sim().violations.empty());
}

// For each mode the scan is drained and stopped, so the next start_scan begins a new batch in the
// new mode.
TEST_F(skanvel_library, ProfileColourAndBlackAndWhitePages) {
    sim::reset(sim::default_profile());
    skanvel::scanner_device* device = open_device();
    const int32_t dpi = 75;
    device->set_option_value(device->resolution_option(), &dpi);
    const int32_t modes[] = {TWPT_RGB, TWPT_BW};
    const int bits[] = {24, 1};
    for (int i = 0; i < 2; ++i) {
        device->set_option_value(device->color_mode_option(), &modes[i]);
        device->start_scan();
        skanvel::image_params p{};
        ASSERT_TRUE(device->get_image_params(&p, nullptr));
        EXPECT_EQ(p.colour, modes[i] == TWPT_RGB ? 1 : 0);
        // Row bytes round the bit width up: 24 bits is three bytes per pixel, 1 bit gives (width +
        // 7) / 8, e.g. 78 for 620 pixels.
        EXPECT_EQ(p.bytes_per_line, (p.width * bits[i] + 7) / 8);
        skanvel::scanned_image* img = device->take_image(skanvel::kImageNative);
        const std::vector<uint8_t> dib = read_all(img);
        img->release();
        EXPECT_EQ(dib[14], bits[i]);
        while (device->get_image_count(0)) device->take_image(skanvel::kImageMemory)->release();
        device->stop_scan();
    }
    device->release();
}

// Each show_ui queues one event: with 1 as the second argument a scan request, with 0 a
// window-closed event; poll_event returns 0 after it.
TEST_F(skanvel_library, ProfileWindowAsksForAScanAndClosesAfterSettings) {
    sim::reset(sim::default_profile());
    skanvel::scanner_device* device = open_device();
    EXPECT_TRUE(device->has_ui());
    ASSERT_TRUE(device->show_ui(nullptr, 1, true));
    EXPECT_EQ(device->poll_event(), skanvel::kEventScanRequested);
    EXPECT_EQ(device->poll_event(), 0);
    device->hide_ui();
    ASSERT_TRUE(device->show_ui(nullptr, 0, true));
    EXPECT_EQ(device->poll_event(), skanvel::kEventWindowClosed);
    EXPECT_EQ(device->poll_event(), 0);
    device->release();
}

// The delivered black and white BMP is copied as the source for each case, and each target is
// checked by its leading bytes.
TEST_F(skanvel_library, ProfileConvertsDeliveredFilesToTiffAndJpeg) {
    sim::reset(sim::default_profile());
    skanvel::scanner_device* device = open_device();
    const int32_t dpi = 75, bw = TWPT_BW;
    device->set_option_value(device->resolution_option(), &dpi);
    device->set_option_value(device->color_mode_option(), &bw);
    device->start_scan();
    skanvel::scanned_image* img = device->take_image(skanvel::kImageFile);
    const std::vector<uint8_t> bmp = read_all(img);
    img->release();

    const kvtest::TempDir temp("skanvel_profile_conv");
    const fs::path dir = temp.path();
    const struct {
        int format;
        int compression;
        int32_t result;
        std::vector<uint8_t> magic;
    } cases[] = {
        {TWFF_JFIF, TWCP_NONE, 0, {0xFF, 0xD8, 0xFF}},
        {TWFF_TIFF, TWCP_GROUP4, 0, {'I', 'I', 42, 0}},
        {TWFF_TIFF, TWCP_NONE, 0, {'I', 'I', 42, 0}},
        {TWFF_BMP, TWCP_NONE, 0, {'B', 'M'}},
        {TWFF_PNG, TWCP_NONE, 0x10D, {}},
    };
    // Sizes of the two TIFF cases, compared after the loop.
    uintmax_t g4_size = 0, raw_size = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string target = (dir / ("scan" + std::to_string(c.format))).string();
        const std::string source = target + ".src";
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()),
                   static_cast<std::streamsize>(bmp.size()));
        skanvel::file_convert_request r{};
        r.kind = 2;
        r.source_name = source.c_str();
        r.target_name = target.c_str();
        r.target_format = c.format;
        r.target_quality = 80;
        r.target_compression = c.compression;
        // PNG is refused with 0x10D and writes nothing to check, so its case stops here.
        ASSERT_EQ(device->convert_image_file(&r), c.result);
        if (c.result != 0) continue;
        std::ifstream in(target, std::ios::binary);
        std::vector<uint8_t> head(c.magic.size());
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, c.magic);
        // The conditional picks one of two lvalues of the same type, so the assignment goes to
        // g4_size or raw_size.
        if (c.format == TWFF_TIFF)
            (c.compression == TWCP_GROUP4 ? g4_size : raw_size) = fs::file_size(target);
    }
    // Group 4 output must be under a quarter of the uncompressed TIFF.
    EXPECT_LT(g4_size, raw_size / 4);  // group 4 actually compresses
    device->release();
}

// Decodes one CCITT group 4 strip (1 = black) into rows with 1 = white.
std::vector<uint8_t> decode_group4(const std::vector<uint8_t>& strip, int width, int height) {
    // The raw strip is wrapped in a one-strip TIFF and decoded back by libtiff. With
    // PHOTOMETRIC_MINISWHITE a 1 bit is black; TIFFReadScanline returns the bits as stored, so the
    // final XOR flips them to 1 = white.
    const kvtest::TempDir temp("g4");
    const std::string path = temp / "strip.tif";
    TIFF* out = TIFFOpen(path.c_str(), "w");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(1));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    TIFFWriteRawStrip(out, 0, const_cast<uint8_t*>(strip.data()),
                      static_cast<tmsize_t>(strip.size()));
    TIFFClose(out);
    // Rows are packed 8 pixels per byte and rounded up to whole bytes.
    const size_t stride = (width + 7) / 8;
    std::vector<uint8_t> rows(stride * height);
    TIFF* in = TIFFOpen(path.c_str(), "r");
    // If the file cannot be reopened the rows stay zero and the XOR turns them into an all-white
    // page.
    for (int y = 0; in && y < height; ++y) TIFFReadScanline(in, rows.data() + stride * y, y, 0);
    if (in) TIFFClose(in);
    for (uint8_t& b : rows) b ^= 0xFF;
    return rows;
}

// Group 4 compression delivers the page as a 1-bit black and white strip although no colour mode
// is set here.
TEST_F(skanvel_library, ProfileGroup4CompressionDeliversTheBlackAndWhitePageEncoded) {
    sim::reset(sim::default_profile());
    skanvel::scanner_device* device = open_device();
    const int32_t dpi = 75;
    device->set_option_value(device->resolution_option(), &dpi);
    device->set_compression(TWCP_GROUP4, 0);
    device->start_scan();
    skanvel::image_params p{};
    uint32_t compressed = 0;
    ASSERT_TRUE(device->get_image_params(&p, &compressed));
    EXPECT_EQ(p.bits_per_sample, 1);
    EXPECT_EQ(p.colour, 0);
    EXPECT_GT(compressed, 0u);
    // get_image_params reports the compressed byte count, which must be under a quarter of the raw
    // page size.
    EXPECT_LT(compressed, static_cast<uint32_t>(p.bytes_per_line * p.height) / 4);
    // The page is read from the scenario before take_image, while it is still the front queued
    // image; its rows are then compared with the decoded strip.
    const auto page = sim::sim().scn.images.front().page;
    skanvel::scanned_image* img = device->take_image(skanvel::kImageMemory);
    const std::vector<uint8_t> strip = read_all(img);
    img->release();
    ASSERT_EQ(strip.size(), compressed);
    EXPECT_EQ(decode_group4(strip, p.width, p.height), page->rows);
    device->release();
}

// The values an option reports, read as the data source reads them.
template <class T>
struct read_back {
    // The current value and every non-step value the option reports.
    T current{};
    std::vector<T> list;
};
template <class T>
read_back<T> values_of(skanvel::scanner_device* device, int32_t option) {
    read_back<T> r;
    // Only the current value and the vector are wired up; default, minimum, maximum and step stay
    // null, so sink skips those roles.
    skanvel::option_values<T> values;
    values.current = &r.current;
    values.vector = &r.list;
    device->get_option_values(option, &sink<T>, &values);
    return r;
}

// The profile scanner's lists stay what it supports whatever is set, and it
// refuses values outside its lists and ranges; the current value stays then.
TEST_F(skanvel_library, ProfileOptionsKeepTheirListsAndRefuseOtherValues) {
    // Values in taken are set in order and must be accepted; values in refused must be rejected,
    // so the last taken value stays current.
    struct int_case {
        const char* name;
        int getter;
        std::vector<int32_t> taken, refused;
        std::vector<int32_t> list;  // the non-step values reported, empty: not checked
    };
    // Getter 19 is a range with a step of 5, so 3, which is off step, and 105 are refused.
    const int_case cases[] = {
        {"colour mode",
         sim::getters::color_mode,
         {TWPT_BW, TWPT_GRAY, TWPT_RGB, TWPT_BW},
         {99, -1},
         {TWPT_BW, TWPT_GRAY, TWPT_RGB}},
        {"resolution",
         sim::getters::resolution,
         {75, 600, 300, 100},
         {123, 5000, 0},
         {75, 100, 150, 200, 240, 300, 400, 600}},
        {"brightness", sim::getters::brightness, {0, 255, 17}, {-1, 256}, {}},
        {"contrast", sim::getters::contrast, {1, 7}, {0, 8}, {}},
        {"option 0x8804, range in steps of 5", 19, {0, 100, 55}, {3, 105}, {}},
    };
    sim::reset(sim::default_profile());
    skanvel::scanner_device* device = open_device();
    for (const int_case& c : cases) {
        SCOPED_TRACE(c.name);
        // option_at gives the option stored under a getter in the live scenario.
        const int32_t option = sim::option_at(c.getter)->number;
        int32_t last = 0;
        for (int32_t v : c.taken) {
            EXPECT_EQ(device->set_option_value(option, &v), 0) << v;
            last = v;
        }
        for (int32_t v : c.refused) EXPECT_NE(device->set_option_value(option, &v), 0) << v;
        const read_back<int32_t> r = values_of<int32_t>(device, option);
        EXPECT_EQ(r.current, last);
        if (!c.list.empty()) {
            EXPECT_EQ(r.list, c.list);
        }
    }
    const int32_t gamma = sim::option_at(sim::getters::gamma)->number;
    // Gamma is a float option: 0.4 and 4.5 are refused and 2.2 is taken.
    for (float v : {0.4f, 4.5f}) EXPECT_NE(device->set_option_value(gamma, &v), 0) << v;
    const float gamma_taken = 2.2f;
    EXPECT_EQ(device->set_option_value(gamma, &gamma_taken), 0);
    // A string option whose choices are Auto, Text and Photo; a value outside them is refused and
    // the current value stays Text.
    const int32_t mode = sim::option_at(16)->number;
    const std::string text = "Text", bogus = "Bogus";
    EXPECT_EQ(device->set_option_value(mode, &text), 0);
    EXPECT_NE(device->set_option_value(mode, &bogus), 0);
    const read_back<std::string> modes = values_of<std::string>(device, mode);
    EXPECT_EQ(modes.current, "Text");
    EXPECT_THAT(modes.list, ElementsAre("Auto", "Text", "Photo"));
    device->release();
}

// The feeder stops after the transfer count, each side counting with duplex.
TEST_F(skanvel_library, ProfileFeederHonoursTheTransferCount) {
    // count is the transfer count written to the option, duplex the side setting, images the pages
    // expected.
    struct count_case {
        int32_t count;
        bool duplex;
        int32_t images;
    };
    // The feeder holds three sheets: -1 takes all of them, a count above three still stops at
    // three, and with duplex each sheet gives two sides counted separately, up to six.
    const count_case cases[] = {{-1, false, 3}, {1, false, 1}, {2, false, 2}, {5, false, 3},
                                {-1, true, 6},  {3, true, 3},  {6, true, 6}};
    for (const count_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << (c.duplex ? " duplex" : ""));
        // Each case resets the scenario and opens a new device, so no sheets are carried over.
        sim::reset(sim::default_profile());
        skanvel::scanner_device* device = open_device();
        const int32_t dpi = 75;
        ASSERT_EQ(device->set_option_value(device->resolution_option(), &dpi), 0);
        ASSERT_EQ(device->set_option_value(device->xfer_count_option(), &c.count), 0);
        const uint8_t duplex = c.duplex ? 1 : 0;
        // The duplex option is written as a single byte.
        ASSERT_EQ(device->set_option_value(device->duplex_option(), &duplex), 0);
        ASSERT_EQ(device->start_scan(), 0);
        EXPECT_EQ(device->get_image_count(-1), c.images);
        while (device->get_image_count(0)) device->take_image(skanvel::kImageMemory)->release();
        device->release();
    }
}

// Before a page waits, the profile reports the whole bed (8.5 x 14 inches) at
// the current resolution; a waiting page reports itself.
TEST_F(skanvel_library, ProfileReportsItsBedUntilAPageWaits) {
    // Before any scan the reported size is the bed at the current resolution, in colour with three
    // bytes per pixel.
    sim::reset(sim::default_profile());
    skanvel::scanner_device* device = open_device();
    for (const int32_t dpi : {300, 100}) {
        SCOPED_TRACE(dpi);
        ASSERT_EQ(device->set_option_value(device->resolution_option(), &dpi), 0);
        skanvel::image_params p{};
        ASSERT_TRUE(device->get_image_params(&p, nullptr));
        // 17 * dpi / 2 is 8.5 inches in whole pixels: 2550 at 300 dpi and 850 at 100; the height
        // is 4200 and 1400.
        EXPECT_EQ(p.width, 17 * dpi / 2);
        EXPECT_EQ(p.height, 14 * dpi);
        EXPECT_EQ(p.colour, 1);
        EXPECT_EQ(p.bytes_per_line, 3 * p.width);
    }
    ASSERT_EQ(device->start_scan(), 0);
    skanvel::image_params page{};
    ASSERT_TRUE(device->get_image_params(&page, nullptr));
    // Once a page waits its own size is reported: A4 at 100 dpi, 8.27 * 100 + 0.5 = 827.5, which
    // truncates to 827.
    EXPECT_EQ(page.width, static_cast<int>(8.27 * 100 + 0.5));  // A4
    while (device->get_image_count(0)) device->take_image(skanvel::kImageMemory)->release();
    device->release();
}

// Checks the scenario data alone, with no library loaded: each getter must have an option numbered
// 1 or more.
TEST(skanvel_profile, OffersTheOptionsTheDataSourceReads) {
    const sim::scenario p = sim::default_profile();
    for (int getter : {sim::getters::resolution, sim::getters::color_mode, sim::getters::brightness,
                       sim::getters::contrast, sim::getters::gamma, sim::getters::duplex,
                       sim::getters::paper_size, sim::getters::file_format,
                       sim::getters::serial_number, sim::getters::xfer_count}) {
        ASSERT_TRUE(p.options.count(getter)) << sim::device_operation_name(getter);
        EXPECT_GE(p.options.at(getter).number, 1);
    }
    // Option numbers are unique.
    std::set<int32_t> numbers;
    // insert reports false on a repeated number, which fails the check for that option.
    for (const auto& [getter, o] : p.options) EXPECT_TRUE(numbers.insert(o.number).second);
}

}  // namespace
