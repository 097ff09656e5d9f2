/*
 * Tests the registry emulation, which reads values from an INI file, and the private-profile
 * reader. The RegistryTest fixture points the registry-file variable at a file in a fresh TempDir
 * and restores the variable afterwards. Reads go through that file each time, so a rewrite is seen
 * by the next read. Section headers take either the full or the short root name before the key
 * path. Key, value, section and entry names match regardless of case. Entries are trimmed and
 * split at their first '='. Integer reads parse a leading number, clamp overflow and fall back to
 * the caller's default.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "kvtest/environment.h"
#include "kvtest/files.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace {

using kvtest::TempDir;
using kvtest::write_text;
using win32::RegistryRoot;

// dir_ is declared before file_ because file_'s initialiser uses it. registry_ is optional so that
// a test can replace the guard with emplace; destroying it puts the variable back.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        // The variable names a file not yet written; each test writes it or relies on its absence.
        registry_.emplace(win32::kRegistryFileVariable, file_);
    }
    TempDir dir_;
    std::string file_ = dir_ / "registry.ini";
    std::optional<kvtest::EnvGuard> registry_;
};

TEST_F(RegistryTest, FileNamedByVariableElseDefault) {
    EXPECT_EQ(win32::registry_file_path(), file_);
    // emplace destroys the first guard before constructing the new one, so the original value is
    // restored first and only then unset.
    registry_.emplace(win32::kRegistryFileVariable, std::nullopt);
    EXPECT_EQ(win32::registry_file_path(), win32::kDefaultRegistryFile);
}

TEST_F(RegistryTest, MissingFileReadsAsAbsent) {
    EXPECT_EQ(win32::registry_read_string(RegistryRoot::LocalMachine, "SOFTWARE\\KorvoScan",
                                          "AppDirectory"),
              std::nullopt);
}

// Covers a BOM, CRLF line ends, ';' and '#' comments, a value trimmed at its end but keeping its
// inner blank, and a split at the first '='. A subkey under LocalMachine is not found, and keys
// under CurrentUser do not leak across roots. The short "HKCU" header reads under CurrentUser.
TEST_F(RegistryTest, ReadsValuesAcrossRootsAndCase) {
    write_text(file_,
               "\xEF\xBB\xBF; made by the installer\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KorvoScan]\r\n"
               "AppDirectory = /opt/korvo scan \r\n"
               "# another comment\n"
               "Empty=\n"
               "Formula=a=b\n"
               "[HKCU\\Software\\KorvoScan\\Settings]\n"
               "Language=zh_CN\n"
               "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n"
               "AppDirectory=/wrong\n");
    struct Case {
        RegistryRoot root;
        const char* key;
        const char* value;
        std::optional<std::string> expected;
    } cases[] = {
        {RegistryRoot::LocalMachine, "SOFTWARE\\KorvoScan", "AppDirectory", "/opt/korvo scan"},
        {RegistryRoot::LocalMachine, "software\\korvoscan", "APPDIRECTORY", "/opt/korvo scan"},
        {RegistryRoot::LocalMachine, "SOFTWARE\\KorvoScan\\", "AppDirectory", "/opt/korvo scan"},
        {RegistryRoot::LocalMachine, "SOFTWARE\\KorvoScan", "Empty", ""},
        {RegistryRoot::LocalMachine, "SOFTWARE\\KorvoScan", "Formula", "a=b"},
        {RegistryRoot::LocalMachine, "SOFTWARE\\KorvoScan", "Missing", std::nullopt},
        {RegistryRoot::LocalMachine, "SOFTWARE\\Korvo", "AppDirectory", std::nullopt},
        {RegistryRoot::LocalMachine, "SOFTWARE\\KorvoScan\\Settings", "Language", std::nullopt},
        {RegistryRoot::CurrentUser, "SOFTWARE\\KorvoScan", "AppDirectory", std::nullopt},
        {RegistryRoot::CurrentUser, "Software\\KorvoScan\\Settings", "language", "zh_CN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::registry_read_string(c.root, c.key, c.value), c.expected)
            << c.key << " " << c.value;
    }
}

// The second read must return the rewritten value, so no result may be cached between reads.
TEST_F(RegistryTest, ChangesToTheFileAreSeenAtOnce) {
    write_text(file_, "[HKLM\\SOFTWARE\\BriselScan]\nApplication=/opt/a\n");
    EXPECT_EQ(win32::registry_read_string(RegistryRoot::LocalMachine, "SOFTWARE\\BriselScan",
                                          "Application"),
              "/opt/a");
    write_text(file_, "[HKLM\\SOFTWARE\\BriselScan]\nApplication=/opt/b\n");
    EXPECT_EQ(win32::registry_read_string(RegistryRoot::LocalMachine, "SOFTWARE\\BriselScan",
                                          "Application"),
              "/opt/b");
}

// "300dpi" yields its leading digits and a sign is honoured. Words and a blank value yield 0, not
// the default. 99999999999 clamps to 2147483647. A missing key or section, or a key that exists
// only in another section, yields the default -5.
TEST(PrivateProfile, IntegersAndStrings) {
    TempDir dir;
    std::string file = dir / "model.ini";
    write_text(file,
               "[Scanner]\n"
               "Resolution = 300dpi\n"
               "Negative=-42\n"
               "Plus=+7\n"
               "Words=abc\n"
               "Blank=\n"
               "Huge=99999999999\n"
               "Name =  Model 5 \n"
               "[Other]\n"
               "Only=1\n");
    struct IntCase {
        const char* section;
        const char* key;
        int expected;
    } ints[] = {
        {"Scanner", "Resolution", 300},  {"SCANNER", "resolution", 300},
        {"Scanner", "Negative", -42},    {"Scanner", "Plus", 7},
        {"Scanner", "Words", 0},         {"Scanner", "Blank", 0},
        {"Scanner", "Huge", 2147483647}, {"Scanner", "Missing", -5},
        {"Missing", "Resolution", -5},   {"Scanner", "Only", -5},
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(win32::get_private_profile_int(c.section, c.key, -5, file), c.expected)
            << c.section << "/" << c.key;
    }
    // The value "  Model 5 " is trimmed at both ends. A blank value returns "" rather than the
    // default, and a missing file returns the default.
    EXPECT_EQ(win32::get_private_profile_string("scanner", "NAME", "none", file), "Model 5");
    EXPECT_EQ(win32::get_private_profile_string("Scanner", "Absent", "none", file), "none");
    EXPECT_EQ(win32::get_private_profile_string("Scanner", "Blank", "none", file), "");
    EXPECT_EQ(win32::get_private_profile_int("Scanner", "Resolution", 9, dir / "missing.ini"), 9);
    EXPECT_EQ(win32::get_private_profile_string("Scanner", "Name", "dflt", dir / "missing.ini"),
              "dflt");
}

}  // namespace
