// The bridge's helpers without a JVM: the front's path, code pages, folders and
// buffer sizes. These also run in the sanitizer build.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include "bridge_helpers.h"
#include "kvtest/environment.h"
#include "win32/codepage.h"

namespace qxocr {
namespace {

namespace fs = std::filesystem;

// Only the exact name libQxOcrSdk.so maps to the front in its folder; a longer name, another
// extension, or the name used as a folder gives an empty path.
TEST(FrontPathBeside, OnlyTheBridgesOwnFileNameBindsTheFrontOfItsFolder) {
    struct Case {
        const char* own;
        const char* front;
    } cases[] = {
        {"/opt/ocr/libQxOcrSdk.so", "/opt/ocr/libTolvernOCRdetect.so"},
        {"libQxOcrSdk.so", "libTolvernOCRdetect.so"},
        {"/opt/ocr/libQxOcrSdkCopy.so", ""},
        {"/opt/ocr/QxOcrSdk.dll", ""},
        {"/opt/libQxOcrSdk.so/other.so", ""},
        {"", ""},
    };
    // Streaming c.own names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(FrontPathBeside(c.own), c.front) << c.own;
}

TEST(WideToAnsi, FollowsTheSystemCodePage) {
    const std::u16string text = u"\u62a5\u544a-\u00e9-\u0e01";  // 报告-é-Thai
    {
        // EnvGuard sets the variable for this block only; characters the page cannot encode become
        // '?'.
        const kvtest::EnvGuard page(win32::kAnsiCodePageVariable, "GBK");
        // é is in GBK (A8A6); the Thai letter is not.
        EXPECT_EQ(WideToAnsi(text), "\xb1\xa8\xb8\xe6-\xa8\xa6-?");
    }
    {
        const kvtest::EnvGuard page(win32::kAnsiCodePageVariable, "CP1252");
        EXPECT_EQ(WideToAnsi(text), "?\?-\xe9-?");
    }
    {
        const kvtest::EnvGuard page(win32::kAnsiCodePageVariable, "UTF-8");
        // Under UTF-8 the output is simply the UTF-8 bytes.
        EXPECT_EQ(WideToAnsi(text), "\xe6\x8a\xa5\xe5\x91\x8a-\xc3\xa9-\xe0\xb8\x81");
    }
}

TEST(GbToWide, ConvertsGbWhateverTheSystemCodePage) {
    // The page is set to UTF-8 to show that GbToWide ignores it.
    const kvtest::EnvGuard page(win32::kAnsiCodePageVariable, "UTF-8");
    // "中文 ABC": GB double-byte pairs and ASCII; a stray 0xFF becomes U+FFFD.
    EXPECT_EQ(GbToWide("\xd6\xd0\xce\xc4 ABC"), u"\u4e2d\u6587 ABC");
    // The literal is split so that \xff does not take in the B as more hex digits.
    EXPECT_EQ(GbToWide("A\xff"
                       "B"),
              u"A\uFFFD"
              u"B");
    EXPECT_EQ(GbToWide(""), u"");
}

TEST(MakeDirectories, CreatesEveryMissingLevel) {
    const kvtest::TempDir temp("qxocr");
    // The double and trailing slashes must not stop creation.
    const std::string deep = temp.path().string() + "/a/b//c/";
    MakeDirectories(deep);
    EXPECT_TRUE(fs::is_directory(temp / "a/b/c"));
    // Existing paths and empty ones are left alone.
    MakeDirectories(deep);
    MakeDirectories("");
    EXPECT_TRUE(fs::is_directory(temp / "a/b/c"));
}

TEST(MakeDirectories, RelativePathsAndBlockedLevelsAreBestEffort) {
    const kvtest::TempDir temp("qxocr");
    // CwdGuard restores the working folder so later tests see the usual one.
    const kvtest::CwdGuard cwd;
    ASSERT_EQ(chdir(temp.path().c_str()), 0);
    MakeDirectories("rel/one");
    EXPECT_TRUE(fs::is_directory(temp / "rel/one"));
    // A file in the way: nothing is created beneath it and nothing fails.
    std::FILE* f = std::fopen((temp / "file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    MakeDirectories(temp / "file/sub");
    EXPECT_FALSE(fs::exists(temp / "file/sub"));
}

// Only '/' separates; "/b.txt" gives "" just as a bare name does.
TEST(OutputFolder, IsThePathBeforeTheLastSlash) {
    EXPECT_EQ(OutputFolder("/out/a/b.txt"), "/out/a");
    EXPECT_EQ(OutputFolder("out/b.txt"), "out");
    EXPECT_EQ(OutputFolder("b.txt"), "");
    EXPECT_EQ(OutputFolder("dir\\b.txt"), "");  // a backslash is a name character here
    EXPECT_EQ(OutputFolder("/b.txt"), "");
}

// Kind 0 uses whole bytes per row, so 9 wide gives 2 bytes; kind 1 uses 1 byte per pixel (10x5
// gives 50) and kind 2 uses 3 (150); kind 7 is sized like kind 0; any negative side gives -1;
// 65536x65536 kind 2 needs 3<<32 bytes without overflow.
TEST(PixelBytesNeeded, FollowsTheImageKind) {
    struct Case {
        int width, height, kind;
        int64_t bytes;
    } cases[] = {
        {10, 5, 0, 10},  {8, 5, 0, 5},
        {9, 1, 0, 2},    {10, 5, 1, 50},
        {10, 5, 2, 150}, {10, 5, 7, 10},
        {0, 5, 1, 0},    {-1, 5, 1, -1},
        {5, -1, 2, -1},  {65536, 65536, 2, int64_t{3} << 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelBytesNeeded(c.width, c.height, c.kind), c.bytes)
            << c.width << "x" << c.height << " kind " << c.kind;
}

// Any thrown type, even a plain int, yields the fallback.
TEST(Guarded, GivesTheBodysResultOrTheFallbackForAnyException) {
    EXPECT_EQ(Guarded(-1, [] { return 5; }), 5);
    EXPECT_EQ(Guarded(-1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(Guarded(-1, []() -> int { throw std::runtime_error("x"); }), -1);
    EXPECT_EQ(Guarded(-1, []() -> int { throw 42; }), -1);
    int dummy = 0;
    // The type is named because nullptr alone has type std::nullptr_t, not int*.
    EXPECT_EQ(Guarded<int*>(nullptr, [&]() -> int* { throw std::length_error("x"); }), nullptr);
    EXPECT_EQ(Guarded<int*>(nullptr, [&] { return &dummy; }), &dummy);
}

}  // namespace
}  // namespace qxocr
