// The file transfer against the simulated scanner: the setup, delivery by
// the image object's temporary file and by bytes, replacement of an existing
// target, conversion through "<name>.src", and what is left on disk after
// every failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "capability_fixture.h"
#include "kvtest/environment.h"
#include "twain/containers.h"
#include "win32/files.h"

namespace {

namespace fs = std::filesystem;
using Twain::Result;

// A marker placed in every record built by setup_record; tests compare VRefNum against it to show
// the source leaves that field as the application gave it.
constexpr TW_INT16 kUntouchedVRefNum = 0x5A5A;
const Result kXferDone = Result::with(TWRC_XFERDONE);
const Result kWriteError = Result::failure(TWCC_FILEWRITEERROR);

// Each byte is seed + 7·i, cut to 8 bits. For example, pattern(3, 1) gives 1, 8, 15. Because 7 and
// 256 share no factor, the run repeats only every 256 bytes. Different seeds or sizes give
// contents that a stale file cannot match by chance.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Returns nullopt when the file cannot be opened. A missing file is therefore distinguishable from
// an empty one, and the reservation check in the MSG_RESET test relies on that.
std::optional<std::vector<uint8_t>> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// The file is truncated first, so it holds exactly these bytes even if a longer file was there
// before.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The error_code overload makes a missing folder yield an empty list instead of throwing. Sorting
// lets the result be compared with an expected list regardless of directory order.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How the image object hands over its image.
// oversize_chunks: every chunk 300 bytes, the last one running past the image.
enum class delivery { temp_file, bytes, chunks, oversize_chunks };
// Used only for SCOPED_TRACE text. The final empty string is reached only by a value outside the
// four enumerators.
const char* name_of(delivery d) {
    switch (d) {
        case delivery::temp_file:
            return "temporary file";
        case delivery::bytes:
            return "bytes";
        case delivery::chunks:
            return "chunks";
        case delivery::oversize_chunks:
            return "oversize chunks";
    }
    return "";
}

// temp_file hands the image over through the image object's temporary file. chunks uses a chunk
// size of 100. oversize_chunks uses 300 with the overrun flag set. bytes leaves the chunk size at
// the image's default.
skanvel_sim::image scripted(const std::vector<uint8_t>& bytes, delivery d) {
    skanvel_sim::image i;
    i.bytes = bytes;
    i.in_temp_file = d == delivery::temp_file;
    if (d == delivery::chunks) i.chunk_size = 100;
    if (d == delivery::oversize_chunks) {
        i.chunk_size = 300;
        i.oversize_chunks = true;
    }
    return i;
}

// The memset zeroes padding and every unused FileName byte. The memcpy then copies at most sizeof
// FileName bytes, so a 256-byte name fills the field with no NUL, which is the case
// SetStoresAnyNameAndFormatTerminated needs.
TW_SETUPFILEXFER setup_record(const std::string& name, TW_UINT16 format) {
    TW_SETUPFILEXFER s;
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.FileName, name.data(), std::min(name.size(), sizeof s.FileName));
    s.Format = format;
    s.VRefNum = kUntouchedVRefNum;
    return s;
}

// A name of exactly `length` bytes: `folder`/ followed by filler.
std::string name_of_length(const std::string& folder, size_t length) {
    std::string name = folder + "/";
    return name + std::string(length - name.size(), 'n');
}

class file_transfer_test : public cap_test::capability_fixture {
protected:
    // TMPDIR is pointed at scratch_ so the image object's temporary files and MSG_RESET's reserved
    // names land there. TearDown can then require that folder to be empty.
    void SetUp() override {
        capability_fixture::SetUp();
        out_ = h.temp_dir() + "/out";
        scratch_ = h.temp_dir() + "/tmp";
        fs::create_directory(out_);
        fs::create_directory(scratch_);
        use_temp_folder(scratch_);
    }
    void TearDown() override {
        // The base teardown must come first: destroying the source and its device is what should
        // remove their temporary files before scratch_ is checked. Resetting tmpdir_ restores
        // TMPDIR.
        capability_fixture::TearDown();  // destroys the source and its device
        tmpdir_.reset();
        EXPECT_TRUE(h.clean());
        EXPECT_THAT(names_in(scratch_), ::testing::IsEmpty()) << "stray temporary files";
        std::vector<std::string> expected = expected_out_;
        // names_in sorts, so the expected list is sorted too before comparing.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(out_), expected);
    }

    // Where the image object puts its temporary files and MSG_RESET its names.
    void use_temp_folder(const std::string& folder) { tmpdir_.emplace("TMPDIR", folder); }

    korvel::korvel_ds& open_with(std::vector<skanvel_sim::image> images,
                                 skanvel_sim::scenario s = {}) {
        // The given images are appended after any the scenario already holds.
        for (auto& i : images) s.images.push_back(std::move(i));
        return open(std::move(s));
    }
    Result setup(TW_UINT16 msg, TW_SETUPFILEXFER& record) {
        return korvel::route_to_source(&h.app(), DG_CONTROL, DAT_SETUPFILEXFER, msg, &record);
    }
    void set_target(const std::string& name, TW_UINT16 format) {
        TW_SETUPFILEXFER s = setup_record(name, format);
        ASSERT_EQ(setup(MSG_SET, s), Result::success());
    }
    // DAT_IMAGEFILEXFER from state 6, as after MSG_XFERREADY.
    Result transfer(korvel::korvel_ds& ds) {
        // The state is forced to 6 directly instead of going through MSG_ENABLEDS and a
        // MSG_XFERREADY announcement. The data pointer is null because the call takes no data.
        ds.state = Twain::kStateXferReady;
        return korvel::route_to_source(&h.app(), DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    }
    std::string out(const std::string& leaf) const { return out_ + "/" + leaf; }

    std::string out_, scratch_;
    std::vector<std::string> expected_out_;   // what the test leaves in out_
    std::optional<kvtest::EnvGuard> tmpdir_;  // the image object's temporary folder
};

TEST_F(file_transfer_test, SetupAfterOpenIsTheDefault) {
    korvel::korvel_ds& ds = open_with({});
    for (TW_UINT16 msg : {MSG_GET, MSG_GETDEFAULT}) {
        SCOPED_TRACE(msg);
        TW_SETUPFILEXFER got = setup_record("garbage", 0x77);
        ASSERT_EQ(setup(msg, got), Result::success());
        // The default name is 11 bytes, so index 11 is its NUL. Checking 11 through 255 for zeros
        // shows the "garbage" input was overwritten across the whole field.
        EXPECT_STREQ(got.FileName, "KVTwain.bmp");
        EXPECT_TRUE(
            std::all_of(got.FileName + 11, got.FileName + 256, [](char c) { return c == 0; }));
        EXPECT_EQ(got.Format, TWFF_BMP);
        EXPECT_EQ(got.VRefNum, kUntouchedVRefNum);
    }
    // MSG_GETDEFAULT only reports: a name set stays.
    set_target(out("mine.bmp"), TWFF_TIFF);
    // After MSG_SET, a MSG_GETDEFAULT call must leave the stored name and format as set.
    TW_SETUPFILEXFER def{};
    ASSERT_EQ(setup(MSG_GETDEFAULT, def), Result::success());
    EXPECT_EQ(std::string(ds.xfer_setup.file.FileName), out("mine.bmp"));
    EXPECT_EQ(ds.xfer_setup.file.Format, TWFF_TIFF);
}

TEST_F(file_transfer_test, SetStoresAnyNameAndFormatTerminated) {
    struct set_case {
        const char* name;
        std::string given;  // up to 256 bytes, without a NUL when 256
        TW_UINT16 format;
        std::string kept;
    };
    const std::string long255(255, 'a');
    const set_case cases[] = {
        {"short name", "scan.bmp", TWFF_JFIF, "scan.bmp"},
        {"unknown format", "x", 99, "x"},
        {"255 bytes stay whole", long255, TWFF_TIFF, long255},
        {"256 bytes without a NUL are cut", std::string(256, 'b'), TWFF_BMP, std::string(255, 'b')},
    };
    korvel::korvel_ds& ds = open_with({});
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.name);
        TW_SETUPFILEXFER s = setup_record(c.given, c.format);
        ASSERT_EQ(setup(MSG_SET, s), Result::success());
        EXPECT_EQ(std::string(ds.xfer_setup.file.FileName), c.kept);
        EXPECT_EQ(ds.xfer_setup.file.Format, c.format);

        TW_SETUPFILEXFER got;
        // Filling with 0x5A makes a NUL at index 255 come from the source, not from the test's own
        // initialisation.
        std::memset(&got, 0x5A, sizeof got);
        ASSERT_EQ(setup(MSG_GET, got), Result::success());
        EXPECT_EQ(got.FileName[255], '\0');
        EXPECT_EQ(std::string(got.FileName), c.kept);
        EXPECT_EQ(got.Format, c.format);
    }
}

TEST_F(file_transfer_test, ResetReservesANewNameInTheTemporaryFolder) {
    korvel::korvel_ds& ds = open_with({scripted(pattern(300, 1), delivery::bytes)});
    // The format is set directly so MSG_RESET's change back to TWFF_BMP is visible.
    ds.xfer_setup.file.Format = TWFF_TIFF;
    TW_SETUPFILEXFER ignored{};
    ASSERT_EQ(setup(MSG_RESET, ignored), Result::success());
    const std::string first = ds.xfer_setup.file.FileName;
    EXPECT_EQ(ds.xfer_setup.file.Format, TWFF_BMP);
    EXPECT_EQ(first.rfind(scratch_ + "/KV", 0), 0u) << first;
    EXPECT_LE(first.size(), 255u);
    // Reserved for us, so nobody else can take the name in between.
    EXPECT_EQ(file_bytes(first), std::vector<uint8_t>{});

    // The first reserved file is not reused, so the second call must pick a new name. Both files
    // are removed at the end because TearDown requires scratch_ to be empty.
    ASSERT_EQ(setup(MSG_RESET, ignored), Result::success());
    const std::string second = ds.xfer_setup.file.FileName;
    EXPECT_NE(second, first);

    // The transfer replaces the reserved file.
    EXPECT_EQ(transfer(ds), kXferDone);
    EXPECT_EQ(file_bytes(second), pattern(300, 1));
    fs::remove(first);
    fs::remove(second);
}

TEST_F(file_transfer_test, ResetWithoutAUsableNameKeepsTheNameAndSetsBmp) {
    // A folder path long enough that no name in it fits 255 bytes.
    std::string deep = scratch_;
    // Each step adds 61 bytes. For example, a 40-byte scratch_ reaches 284 bytes after four steps,
    // past the 255 bytes a name may have.
    while (deep.size() < 260) {
        deep += "/" + std::string(60, 'd');
        fs::create_directory(deep);
    }
    const std::string missing = scratch_ + "/missing";
    const std::string folders[] = {deep, missing};
    korvel::korvel_ds& ds = open_with({});
    set_target(out("kept.bmp"), TWFF_JFIF);
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        use_temp_folder(folder);
        // Format is set to JFIF again on each pass so the reset to BMP is seen in both folders,
        // even though the name stays unchanged.
        ds.xfer_setup.file.Format = TWFF_JFIF;
        TW_SETUPFILEXFER ignored{};
        EXPECT_EQ(setup(MSG_RESET, ignored), Result::failure(TWCC_BADPROTOCOL));
        EXPECT_EQ(std::string(ds.xfer_setup.file.FileName), out("kept.bmp"));
        EXPECT_EQ(ds.xfer_setup.file.Format, TWFF_BMP);
    }
    use_temp_folder(scratch_);
    // No reservation may be left in the too-deep folder. Removing the first 60-'d' folder clears
    // the whole chain out of scratch_.
    EXPECT_EQ(names_in(deep), std::vector<std::string>{});
    fs::remove_all(scratch_ + "/" + std::string(60, 'd'));
}

TEST_F(file_transfer_test, NoDeviceOrNoImageIsASequenceError) {
    {
        // A default-built source has no device. It is scoped so it is destroyed before the fixture
        // opens a real one.
        korvel::korvel_ds no_device;
        EXPECT_EQ(no_device.image_file_xfer_get(nullptr), Result::failure(TWCC_SEQERROR));
    }
    korvel::korvel_ds& ds = open_with({});
    set_target(out("scan.bmp"), TWFF_BMP);
    // With no scripted image, the failure must leave state 6 and never take an image.
    EXPECT_EQ(transfer(ds), Result::failure(TWCC_SEQERROR));
    EXPECT_EQ(ds.state, Twain::kStateXferReady);
    EXPECT_EQ(skanvel_sim::count_calls("take_image(1)"), 0);
}

TEST_F(file_transfer_test, BmpIsDeliveredUnchangedAndReplacesAnExistingTarget) {
    struct bmp_case {
        delivery how;
        bool target_exists;
    };
    const std::vector<uint8_t> image = pattern(1000, 3);
    // The older file is four times the image's length, so a write that fails to truncate would
    // leave its tail and break the equality.
    const std::vector<uint8_t> older = pattern(4000, 9);  // longer, so a leftover tail shows
    for (delivery how :
         {delivery::temp_file, delivery::bytes, delivery::chunks, delivery::oversize_chunks}) {
        for (bool exists : {false, true}) {
            SCOPED_TRACE(::testing::Message() << name_of(how) << (exists ? ", over a file" : ""));
            const std::string target = out(exists ? "old.bmp" : "new.bmp");
            if (exists) write_file(target, older);
            korvel::korvel_ds& ds = open_with({scripted(image, how)});
            set_target(target, TWFF_BMP);
            EXPECT_EQ(transfer(ds), kXferDone);
            EXPECT_EQ(ds.state, Twain::kStateTransferring);
            EXPECT_EQ(file_bytes(target), image);
            EXPECT_EQ(skanvel_sim::count_calls("convert_image_file()"), 0);
            if (how == delivery::temp_file) {
                // A single set_keep_file(1) call shows the temporary file was kept for handing
                // over.
                EXPECT_EQ(skanvel_sim::count_calls("image#1.set_keep_file(1)"), 1);
            }
            EXPECT_THAT(names_in(out_), ::testing::ElementsAre(fs::path(target).filename()));
            fs::remove(target);
            // The target is removed and the process state reset so the next pass opens a fresh
            // source into an empty out_.
            korvel::reset_process_state();
        }
    }
}

// Without DAT_SETUPFILEXFER the image goes to the default file that MSG_GET
// reports, in the application's current folder.
TEST_F(file_transfer_test, TransferBeforeAnyNameWritesTheDefaultFile) {
    // The default name is relative, so the current folder is switched to out_ and restored by the
    // guard when the test ends.
    const kvtest::CwdGuard restore;
    fs::current_path(out_);
    for (delivery how : {delivery::temp_file, delivery::bytes}) {
        SCOPED_TRACE(name_of(how));
        const std::vector<uint8_t> image = pattern(500, 1);
        korvel::korvel_ds& ds = open_with({scripted(image, how)});
        TW_SETUPFILEXFER reported{};
        ASSERT_EQ(setup(MSG_GET, reported), Result::success());
        EXPECT_EQ(transfer(ds), kXferDone);
        EXPECT_EQ(ds.state, Twain::kStateTransferring);
        // The name MSG_GET reported is joined to out_, the folder it was written relative to.
        EXPECT_EQ(file_bytes(out(reported.FileName)), image);
        fs::remove(out(reported.FileName));
        korvel::reset_process_state();
    }
}

TEST_F(file_transfer_test, FailedDeliveryLeavesTheOldTargetAndNoPart) {
    struct failure_case {
        const char* name;
        delivery how;
        std::string leaf;  // under out_
        uint32_t end_after;
        bool target_exists;
    };
    // end_after 250 stops the 1000-byte image after 250 bytes. UINT32_MAX lets it run whole, so
    // the failure comes from a missing folder or a target that is a folder.
    const failure_case cases[] = {
        {"chunks end early", delivery::chunks, "scan.bmp", 250, false},
        {"chunks end early over a file", delivery::chunks, "scan.bmp", 250, true},
        {"temporary file, no such folder", delivery::temp_file, "missing/scan.bmp", UINT32_MAX,
         false},
        {"bytes, no such folder", delivery::bytes, "missing/scan.bmp", UINT32_MAX, false},
        {"temporary file, target is a folder", delivery::temp_file, "folder", UINT32_MAX, false},
        {"bytes, target is a folder", delivery::bytes, "folder", UINT32_MAX, false},
    };
    const std::vector<uint8_t> older = pattern(700, 5);
    fs::create_directory(out("folder"));
    // "folder" is the only entry both each pass and TearDown expect, so any leftover partial file
    // in out_ fails the test.
    expected_out_ = {"folder"};
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = out(c.leaf);
        if (c.target_exists) write_file(target, older);
        skanvel_sim::image i = scripted(pattern(1000, 2), c.how);
        i.end_after = c.end_after;
        korvel::korvel_ds& ds = open_with({i});
        set_target(target, TWFF_BMP);
        EXPECT_EQ(transfer(ds), kWriteError);
        EXPECT_EQ(ds.state, Twain::kStateXferReady);
        // An existing target must keep its 700 older bytes after the failure.
        if (c.target_exists) {
            EXPECT_EQ(file_bytes(target), older);
            fs::remove(target);
        }
        EXPECT_EQ(names_in(out_), expected_out_);
        // A failed delivery into the folder must create nothing inside it either.
        EXPECT_THAT(names_in(out("folder")), ::testing::IsEmpty());
        korvel::reset_process_state();
    }
}

TEST_F(file_transfer_test, ShortWriteLeavesTheOldTarget) {
    const std::string target = out("scan.bmp");
    write_file(target, pattern(100, 8));
    korvel::korvel_ds& ds = open_with({scripted(pattern(8192, 2), delivery::bytes)});
    set_target(target, TWFF_BMP);
    // A file-size limit makes the write come up short.
    struct sigaction ignore {
    }, previous{};
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails instead of ending the process. The
    // 8192-byte image exceeds the 4096-byte limit, so the write comes up short.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the handler are put back before any EXPECT, so the test's own output is
    // written without the limit.
    const Result r = transfer(ds);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(r, kWriteError);
    // The old 100-byte target must be left intact.
    EXPECT_EQ(file_bytes(target), pattern(100, 8));
    expected_out_ = {"scan.bmp"};
}

TEST_F(file_transfer_test, TemporaryFileMovesAcrossFileSystems) {
    // The image object's files on another file system where there is one
    // (tmpfs); the outcome is the same either way.
    const kvtest::TempDir elsewhere("kvxfer_test",
                                    fs::is_directory("/dev/shm") ? "/dev/shm" : scratch_);
    ASSERT_FALSE(elsewhere.path().empty());
    // On Linux, /dev/shm is normally a tmpfs, so the temporary file sits on a different file
    // system from out_.
    const std::string pattern_dir = elsewhere.path().string();
    use_temp_folder(pattern_dir);
    const std::string target = out("scan.bmp");
    write_file(target, pattern(3000, 1));
    // The 70000-byte image is larger than the 3000-byte old target, so any leftover or truncated
    // content shows.
    korvel::korvel_ds& ds = open_with({scripted(pattern(70000, 4), delivery::temp_file)});
    set_target(target, TWFF_BMP);
    EXPECT_EQ(transfer(ds), kXferDone);
    EXPECT_EQ(file_bytes(target), pattern(70000, 4));
    // Moving the file must empty the temporary folder. TMPDIR is pointed back at scratch_ before
    // the TempDir is destroyed.
    EXPECT_THAT(names_in(pattern_dir), ::testing::IsEmpty());
    use_temp_folder(scratch_);
    expected_out_ = {"scan.bmp"};
}

TEST_F(file_transfer_test, OtherFormatsAreConvertedThroughASrcFile) {
    struct convert_case {
        const char* name;
        delivery how;
        TW_UINT16 format;
        std::optional<TW_UINT16> quality;  // set through ICAP_JPEGQUALITY
        TW_UINT16 compression;
        int32_t expected_quality;
    };
    // Quality is 80 when ICAP_JPEGQUALITY is not set and follows the capability when it is.
    // Compression is copied into the request as given.
    const convert_case cases[] = {
        {"JFIF from a temporary file", delivery::temp_file, TWFF_JFIF, std::nullopt, TWCP_NONE, 80},
        {"JFIF from bytes, quality set", delivery::bytes, TWFF_JFIF, 55, TWCP_GROUP4, 55},
        {"an unknown format is passed on", delivery::chunks, 99, std::nullopt, TWCP_NONE, 80},
    };
    // Names relative to the current folder, as an application may give them.
    win32::CurrentDirectoryGuard back;
    // The relative names "scan.jpg" and "scan.jpg.src" resolve against out_.
    ASSERT_TRUE(win32::set_current_directory(out_));
    for (const convert_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = pattern(600, 6);
        korvel::korvel_ds& ds = open_with({scripted(image, c.how)});
        if (c.quality) {
            Twain::Capability q = Twain::make_one_value_uint16(ICAP_JPEGQUALITY, *c.quality);
            ASSERT_EQ(call(MSG_SET, q), Result::success());
        }
        ds.xfer_setup.compression = c.compression;
        set_target("scan.jpg", c.format);
        EXPECT_EQ(transfer(ds), kXferDone);

        ASSERT_EQ(h.sim().conversions.size(), 1u);
        const skanvel_sim::conversion& conv = h.sim().conversions[0];
        EXPECT_EQ(conv.source_name, "scan.jpg.src");
        EXPECT_EQ(conv.target_name, "scan.jpg");
        EXPECT_TRUE(conv.source_existed);
        const skanvel::file_convert_request& r = conv.request;
        EXPECT_EQ(r.kind, 2);
        EXPECT_THAT(r.unset, ::testing::Each(0));
        EXPECT_EQ(r.source_count, 1);
        // 12 is the length of "scan.jpg.src" and 8 the length of "scan.jpg", so the request
        // carries each name's length without its NUL.
        EXPECT_EQ(r.source_length, 12);
        EXPECT_EQ(r.target_format, c.format);
        EXPECT_EQ(r.target_quality, c.expected_quality);
        EXPECT_EQ(r.target_compression, c.compression);
        EXPECT_EQ(r.target_reserved, 0);
        EXPECT_EQ(r.target_count, 1);
        EXPECT_EQ(r.target_length, 8);
        // The scripted conversion copies its source.
        EXPECT_EQ(file_bytes("scan.jpg"), image);
        // After a successful conversion only the target remains; the .src file is gone.
        EXPECT_EQ(names_in(out_), std::vector<std::string>{"scan.jpg"});
        fs::remove("scan.jpg");
        korvel::reset_process_state();
    }
}

TEST_F(file_transfer_test, FailedConversionRemovesTheSrcFile) {
    skanvel_sim::scenario s;
    // A nonzero conversion result makes the transfer fail.
    s.convert_result = 7;
    korvel::korvel_ds& ds = open_with({scripted(pattern(600, 6), delivery::bytes)}, s);
    set_target(out("scan.tif"), TWFF_TIFF);
    EXPECT_EQ(transfer(ds), kWriteError);
    EXPECT_EQ(ds.state, Twain::kStateXferReady);
    EXPECT_EQ(h.sim().conversions.size(), 1u);
    // The failed conversion must leave neither the .src file nor the target in out_.
    EXPECT_THAT(names_in(out_), ::testing::IsEmpty());
}

TEST_F(file_transfer_test, ExistingSrcFileIsNeitherUsedNorRemoved) {
    const std::vector<uint8_t> theirs = pattern(50, 0x33);
    // A .src file that exists before the transfer belongs to the application. Conversion is
    // skipped, the file keeps its 50 bytes, and the transfer reports a write error.
    write_file(out("scan.jpg.src"), theirs);
    korvel::korvel_ds& ds = open_with({scripted(pattern(600, 6), delivery::temp_file)});
    set_target(out("scan.jpg"), TWFF_JFIF);
    EXPECT_EQ(transfer(ds), kWriteError);
    EXPECT_TRUE(h.sim().conversions.empty());
    EXPECT_EQ(file_bytes(out("scan.jpg.src")), theirs);
    // The image stays delivered, unconverted.
    EXPECT_EQ(file_bytes(out("scan.jpg")), pattern(600, 6));
    expected_out_ = {"scan.jpg", "scan.jpg.src"};
}

TEST_F(file_transfer_test, NamesOf255BytesAreUsedWhole) {
    for (TW_UINT16 format : {TWFF_BMP, TWFF_JFIF}) {
        SCOPED_TRACE(format);
        // The target is exactly 255 bytes. For JFIF the .src name is 259 bytes, longer than the
        // FileName field can hold.
        const std::string target = name_of_length(out_, 255);
        korvel::korvel_ds& ds = open_with({scripted(pattern(400, 2), delivery::bytes)});
        set_target(target, format);
        EXPECT_EQ(transfer(ds), kXferDone);
        EXPECT_EQ(file_bytes(target), pattern(400, 2));
        if (format != TWFF_BMP) {
            ASSERT_EQ(h.sim().conversions.size(), 1u);
            EXPECT_EQ(h.sim().conversions[0].request.target_length, 255);
            EXPECT_EQ(h.sim().conversions[0].source_name, target + ".src");
        }
        fs::remove(target);
        korvel::reset_process_state();
    }
}

TEST_F(file_transfer_test, ProfileConvertsAPageForReal) {
    // The page is 64 by 32, 2048 bytes, and each byte is its index modulo 256.
    auto page = std::make_shared<skanvel_sim::page_pixels>();
    page->width = 64;
    page->height = 32;
    page->rows.assign(64 * 32, 0);
    for (size_t i = 0; i < page->rows.size(); ++i) page->rows[i] = static_cast<uint8_t>(i);
    struct real_case {
        TW_UINT16 format;
        std::vector<uint8_t> magic;
    };
    // These are the standard leading bytes of each format: "BM" for BMP, FF D8 FF for a JPEG
    // start, and "II" 42 0 for a little-endian TIFF.
    const real_case cases[] = {
        {TWFF_BMP, {'B', 'M'}},
        {TWFF_JFIF, {0xFF, 0xD8, 0xFF}},
        {TWFF_TIFF, {'I', 'I', 42, 0}},
    };
    for (const real_case& c : cases) {
        SCOPED_TRACE(c.format);
        skanvel_sim::image i;
        i.page = page;
        i.in_temp_file = true;
        korvel::korvel_ds& ds = open_with({i}, skanvel_sim::default_profile());
        set_target(out("page"), c.format);
        EXPECT_EQ(transfer(ds), kXferDone);
        const auto bytes = file_bytes(out("page"));
        ASSERT_TRUE(bytes.has_value());
        ASSERT_GE(bytes->size(), c.magic.size());
        // Only the prefix is compared, so the check holds for any real encoder output after the
        // signature.
        EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes->begin()));
        EXPECT_EQ(names_in(out_), std::vector<std::string>{"page"});
        fs::remove(out("page"));
        korvel::reset_process_state();
    }
}

}  // namespace
