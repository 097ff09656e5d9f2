// Fixed strings and code pages. Each test sets the system code page itself.
#include "twain/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kvtest/environment.h"
#include "win32/codepage.h"

namespace {

using Twain::Str255;
using Twain::Str64;

// Each test starts on CP1252. Calling use_code_page again goes through optional::emplace, which
// destroys the previous guard before the new one sets the variable.
class FixedStrings : public ::testing::Test {
protected:
    void use_code_page(const char* name) { code_page_.emplace(win32::kAnsiCodePageVariable, name); }
    void SetUp() override { use_code_page("CP1252"); }
    std::optional<kvtest::EnvGuard> code_page_;
};

// Fills a field with a marker byte, so that any byte the conversion leaves untouched stays
// visible.
template <std::size_t N>
std::array<char, N> filled(char c) {
    std::array<char, N> a;
    a.fill(c);
    return a;
}

// Str64 is 66 bytes: at most 65 converted bytes, then the NUL at index 65.
TEST_F(FixedStrings, Str64CutsAt65BytesAndEndsWithANul) {
    Str64 s = filled<66>('#');
    Twain::utf8_to_str64(std::string(70, 'a'), s);
    EXPECT_EQ(std::string(s.data(), 65), std::string(65, 'a'));
    EXPECT_EQ(s[65], '\0');
}

// Str255 holds 256 bytes: at most 255 text bytes, with the NUL at index 255.
TEST_F(FixedStrings, Str255CutsAt255Bytes) {
    Str255 s = filled<256>('#');
    Twain::utf8_to_str255(std::string(300, 'b'), s);
    EXPECT_EQ(std::string(s.data(), 255), std::string(255, 'b'));
    EXPECT_EQ(s[255], '\0');
}

// Only the bytes up to and including the terminating NUL are written.
TEST_F(FixedStrings, ShortTextLeavesTheRestOfTheFieldAlone) {
    Str64 s = filled<66>('#');
    Twain::utf8_to_str64("", s);
    EXPECT_EQ(s[0], '\0');
    EXPECT_EQ(std::string(s.data() + 1, 65), std::string(65, '#'));

    // The embedded NUL ends the text: "ab" and a NUL land in bytes 0 to 2, and byte 3 keeps its
    // '#'.
    Twain::utf8_to_str64(std::string("ab\0cd", 5), s);  // stops at the text's NUL
    EXPECT_STREQ(s.data(), "ab");
    EXPECT_EQ(s[3], '#');
}

TEST_F(FixedStrings, TextIsConvertedToTheSystemCodePage) {
    Str64 s{};
    Twain::utf8_to_str64("caf\xC3\xA9 \xE4\xB8\xAD", s);  // "café 中": 中 is not in CP1252
    // A character the code page cannot represent becomes '?'.
    EXPECT_STREQ(s.data(), "caf\xE9 ?");
    EXPECT_EQ(Twain::fixed_str_to_utf8(s), "caf\xC3\xA9 ?");
}

// A double-byte character that would reach past the limit is left out whole.
TEST_F(FixedStrings, DoubleByteCharacterIsNeverCutInHalf) {
    // A multibyte character is dropped whole if it would pass 65 bytes. With 64 'a' plus two GBK
    // bytes, 66 > 65, so it is dropped. With 63 'a', 63 + 2 = 65 fits, and the 'b' after it is
    // cut. In the third row, 32 + 4 + 29 = 65.
    const std::string zhong = "\xE4\xB8\xAD";  // 中: D6 D0 in GBK
    struct Case {
        const char* code_page;
        std::string text;
        std::string expected;
    } cases[] = {
        {"GBK", std::string(64, 'a') + zhong, std::string(64, 'a')},
        {"GBK", std::string(63, 'a') + zhong + "b", std::string(63, 'a') + "\xD6\xD0"},
        {"GBK", std::string(32, 'a') + zhong + zhong + std::string(40, 'c'),
         std::string(32, 'a') + "\xD6\xD0\xD6\xD0" + std::string(29, 'c')},
        {"UTF-8", std::string(64, 'a') + "\xC3\xA9", std::string(64, 'a')},
        {"UTF-8", std::string(63, 'a') + "\xF0\x9F\x98\x80", std::string(63, 'a')},  // 4 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_page + (" / " + std::to_string(c.text.size())));
        use_code_page(c.code_page);
        Str64 s = filled<66>('#');
        Twain::utf8_to_str64(c.text, s);
        EXPECT_EQ(std::string(s.data()), c.expected);
    }
    // The same holds for Str255: 254 + 2 = 256 passes the 255-byte limit.
    use_code_page("GBK");
    Str255 wide = filled<256>('#');
    Twain::utf8_to_str255(std::string(254, 'a') + zhong, wide);
    EXPECT_EQ(std::string(wide.data()), std::string(254, 'a'));
}

TEST_F(FixedStrings, FixedStringReadsUpToItsFirstNulOnly) {
    Str64 s = filled<66>('z');
    s[0] = 'a', s[1] = 'b', s[2] = 'c', s[3] = '\0';
    EXPECT_EQ(Twain::fixed_str_to_utf8(s), "abc");
    // No NUL at all: the whole field, nothing past it.
    EXPECT_EQ(Twain::fixed_str_to_utf8(filled<66>('q')), std::string(66, 'q'));
    TW_STR32 raw = "R5101 Series";
    EXPECT_EQ(Twain::fixed_str_to_utf8(raw), "R5101 Series");
}

TEST_F(FixedStrings, GbkTextComesBackAsUtf8) {
    use_code_page("GBK");
    Str255 s{};
    std::memcpy(s.data(), "\xD6\xD0\xCE\xC4", 4);  // 中文
    EXPECT_EQ(Twain::fixed_str_to_utf8(s), "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST_F(FixedStrings, EmptyAndUnknownCodePagesGiveEmptyStrings) {
    EXPECT_EQ(Twain::utf8_to_ansi(""), "");
    EXPECT_EQ(Twain::ansi_to_utf8(""), "");
    // An unknown code page such as 4242 yields an empty result rather than an error.
    EXPECT_EQ(Twain::wide_to_multibyte(4242, u"abc"), "");
    EXPECT_EQ(Twain::multibyte_to_wide(4242, "abc"), u"");
    // The input's four bytes are passed, but the conversion stops at the embedded NUL and gives
    // "ab".
    EXPECT_EQ(Twain::multibyte_to_wide(Twain::kCodePageUtf8, std::string("ab\0c", 4)), u"ab");
}

}  // namespace
