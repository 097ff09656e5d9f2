// The tool's whole road against the simulated scanner's default profile:
// the three transfer mechanisms must write the very same BMP files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kvtest/environment.h"
#include "scan_session.h"
#include "twain_dsm/dsm_control.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using twain_scan::run_scan;
using twain_scan::scan_error;
using twain_scan::scan_options;

// Finds the running test binary's folder by following the Linux /proc/self/exe link; the data
// source and the scanner library are looked up there.
std::string bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// Reads a whole file as bytes; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary folder with a registry file naming the scanner library's folder.
class tool_scan : public ::testing::Test {
protected:
    // An empty scratch path means the temporary folder was not made, so the test stops. The
    // registry then points AppDirectory at the binary folder, where the scan can find the scanner
    // library.
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        write_registry("AppDirectory=" + bin_dir());
    }
    // Replaces the whole registry file with the one section line and a single value line; the
    // failure test rewrites it this way to change what the source reads.
    void write_registry(const std::string& value) {
        std::ofstream(registry_) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KorvoScan]\n" << value << "\n";
    }
    // The output folder is created here because the scan writes into an existing folder. 75 dpi
    // and A6 keep the pages small, and the 5-second event timeout makes a stuck scan fail quickly.
    scan_options options(TW_UINT16 mechanism, const std::string& folder) {
        scan_options o;
        o.source_path = bin_dir() + "/briseltwain5102.ds";
        o.out_dir = (dir_ / folder).string();
        fs::create_directories(o.out_dir);
        o.mechanism = mechanism;
        o.resolution = 75;
        o.paper = TWSS_A6;
        o.event_timeout_seconds = 5;
        return o;
    }
    // Members initialise in declaration order. The scratch folder must exist before dir_ and
    // registry_ are derived from it, and the environment guard comes last so KV_REGISTRY_FILE
    // names this test's registry file.
    const kvtest::TempDir scratch_{"twain_scan"};
    const fs::path dir_ = scratch_.path();
    const fs::path registry_ = dir_ / "registry.ini";
    const kvtest::EnvGuard registry_variable_{"KV_REGISTRY_FILE", registry_.string()};
};

// Every pixel type is scanned with all three mechanisms; the memory run also uses the scanner's
// window, so that path is covered as well.
TEST_F(tool_scan, TheThreeMechanismsWriteTheSameFiles) {
    const struct {
        TW_UINT16 mechanism;
        bool show_ui;
        const char* folder;
    } runs[] = {
        {TWSX_NATIVE, false, "native"}, {TWSX_MEMORY, true, "memory"}, {TWSX_FILE, false, "file"}};
    for (TW_UINT16 pixel_type : {TWPT_RGB, TWPT_GRAY, TWPT_BW}) {
        SCOPED_TRACE(pixel_type);
        std::vector<std::vector<std::vector<uint8_t>>> written;
        for (const auto& run : runs) {
            SCOPED_TRACE(run.folder);
            // Folder names such as "native" followed by the pixel type code give each of the nine
            // runs its own folder, so no run overwrites another's pages.
            scan_options o = options(run.mechanism, run.folder + std::to_string(pixel_type));
            o.pixel_type = pixel_type;
            o.show_ui = run.show_ui;
            int progress_calls = 0;
            const auto summary =
                run_scan(o, [&](const twain_scan::page_written&) { ++progress_calls; });
            EXPECT_EQ(summary.product_name, "BRISELSCAN R5102 TWAIN");
            // The default profile delivers three pages. ASSERT stops this run before files[1]
            // could be indexed on a shorter result.
            ASSERT_EQ(summary.pages.size(), 3u);
            EXPECT_EQ(progress_calls, 3);
            std::vector<std::vector<uint8_t>> files;
            for (const auto& page : summary.pages) {
                // A6 is 105 × 148 mm, which is 4.134 × 5.827 inches; at 75 dpi that gives 310.0 ×
                // 437.0 pixels.
                EXPECT_EQ(page.width, 310);
                EXPECT_EQ(page.height, 437);
                // The expected name uses the default "page" prefix. The "page-00" form holds only
                // for page numbers 1 to 9.
                EXPECT_EQ(page.path,
                          (fs::path(o.out_dir) / ("page-00" + std::to_string(page.number) + ".bmp"))
                              .string());
                files.push_back(file_bytes(page.path));
                EXPECT_EQ(files.back().size(), page.file_bytes);
                ASSERT_GT(files.back().size(), 54u);
                EXPECT_EQ(files.back()[0], 'B');
                EXPECT_EQ(files.back()[1], 'M');
            }
            // The pages must differ from each other, so the cross-mechanism comparisons below
            // cannot pass merely because every page is identical.
            EXPECT_NE(files[0], files[1]);
            written.push_back(files);
        }
        // Whole files are compared byte for byte, with the native run as the reference.
        EXPECT_EQ(written[0], written[1]) << "memory transfer";
        EXPECT_EQ(written[0], written[2]) << "file transfer";
    }
    kv_dsm_memory_counters c{};
    kv_dsm_get_memory_counters(&c);
    EXPECT_EQ(c.live_handles, 0);
}

// With InstallDirectory in place of AppDirectory, MSG_OPENDS fails. The full message, naming the
// return code, the condition code and the registry path, is checked.
TEST_F(tool_scan, AFailedOpenIsReportedAndLeavesNothingBehind) {
    write_registry("InstallDirectory=" + bin_dir());
    try {
        run_scan(options(TWSX_NATIVE, "out"), {});
        ADD_FAILURE() << "no error";
    } catch (const scan_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "MSG_OPENDS failed (return code 1, TWCC_BUMMER 1); check the registry file " +
                      registry_.string() +
                      ": it has no AppDirectory under [HKEY_LOCAL_MACHINE\\SOFTWARE\\KorvoScan]");
    }
    // The library missing where AppDirectory points, and the registry file missing.
    write_registry("AppDirectory=" + (dir_ / "empty").string());
    // Here AppDirectory names a folder that has no libskanvel.so; the message carries the errno
    // text.
    try {
        run_scan(options(TWSX_NATIVE, "out"), {});
        ADD_FAILURE() << "no error";
    } catch (const scan_error& e) {
        EXPECT_THAT(e.what(),
                    HasSubstr("AppDirectory=" + (dir_ / "empty").string() + ", scanner library " +
                              (dir_ / "empty" / "libskanvel.so").string() +
                              " not found (No such file or directory)"));
    }
    // With no registry file at all, the message says the file cannot be read.
    fs::remove(registry_.string());
    try {
        run_scan(options(TWSX_NATIVE, "out"), {});
        ADD_FAILURE() << "no error";
    } catch (const scan_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("check the registry file " + registry_.string() +
                                        " (cannot read it: No such file or directory)"));
    }
    // The source was unloaded: a scan with the registry mended works.
    write_registry("AppDirectory=" + bin_dir());
    // This run happens in the same process after three failed opens and must still deliver all
    // three pages.
    EXPECT_EQ(run_scan(options(TWSX_NATIVE, "out"), {}).pages.size(), 3u);
}

// A data source path with no file behind it is reported with the system's error text.
TEST_F(tool_scan, AMissingDataSourceIsReported) {
    scan_options o = options(TWSX_NATIVE, "out");
    o.source_path = (dir_ / "nothing.ds").string();
    try {
        run_scan(o, {});
        ADD_FAILURE() << "no error";
    } catch (const scan_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "no data source file " + o.source_path + ": No such file or directory");
    }
}

}  // namespace
