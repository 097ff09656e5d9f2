/*
 * Checks conversions between code pages and Unicode: the iconv name chosen for each code page
 * number, CP1252, GBK, Big5 and UTF-8 round trips, and how bad input is handled. Encoding turns
 * each unmappable character into one '?', and decoding turns invalid bytes into U+FFFD. The
 * fixture resolves kCpAcp first from kAnsiCodePageVariable and then from the locale's character
 * set. It keeps one environment guard, so each test's setting is undone when the test ends.
 */
#include "win32/codepage.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "kvtest/environment.h"

namespace {

using namespace win32;

class AnsiCodePageTest : public ::testing::Test {
protected:
    // The system code page setting, put back when the test ends.
    void use_code_page(const std::optional<std::string>& setting) {
        // emplace destroys any earlier guard before building the new one. Its restore therefore
        // runs first, and the value from before the test is the one brought back at the end.
        setting_.emplace(kAnsiCodePageVariable, setting);
    }
    std::optional<kvtest::EnvGuard> setting_;
};

TEST(CodePage, NamesOfNumbers) {
    struct Case {
        unsigned code_page;
        const char* name;
    } cases[] = {{936, "GBK"},     {950, "BIG5"},    {1252, "CP1252"},
                 {65001, "UTF-8"}, {1251, "CP1251"}, {437, "CP437"}};
    // The streamed number names the failing case.
    for (const Case& c : cases) EXPECT_EQ(code_page_iconv_name(c.code_page), c.name) << c.code_page;
}

TEST(CodePage, Cp1252) {
    EXPECT_EQ(wide_to_multibyte(kCp1252, u"caf\u00e9"), "caf\xE9");
    EXPECT_EQ(multibyte_to_wide(kCp1252, "caf\xE9"), u"caf\u00e9");
    EXPECT_EQ(utf8_to_code_page(kCp1252, "\xE2\x82\xAC"), "\x80");  // euro sign
    EXPECT_EQ(code_page_to_utf8(kCp1252, "\x80"), "\xE2\x82\xAC");
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
    // One '?' per character, a character outside the BMP included.
    EXPECT_EQ(wide_to_multibyte(kCp1252, u"a\u4e2d b\U0001F600c"), "a? b?c");
    // The three-byte Hangul character becomes one '?', while the following character maps to its
    // two GBK bytes D6 D0.
    EXPECT_EQ(utf8_to_code_page(kCpGbk, "x\xED\x95\x9C\xE4\xB8\xAD"),
              "x?\xD6\xD0");  // GBK has no Hangul
    EXPECT_EQ(wide_to_multibyte(kCp1252, std::u16string(1, char16_t{0xD800}) + u"z"),
              "?z");  // lone surrogate
}

TEST(CodePage, InvalidInputBecomesReplacementCharacter) {
    EXPECT_EQ(multibyte_to_wide(kCpUtf8,
                                "a\xFF"
                                "b"),
              u"a\uFFFDb");
    // The two leftover bytes of a cut-off three-byte sequence each yield their own U+FFFD.
    EXPECT_EQ(multibyte_to_wide(kCpUtf8, "a\xE4\xB8"), u"a\uFFFD\uFFFD");  // cut short at the end
    EXPECT_EQ(multibyte_to_wide(kCpGbk, "\xD6\xD0\xFF"), u"\u4e2d\uFFFD");
}

TEST(CodePage, ChineseRoundTrips) {
    const std::string utf8 =
        "\xE4\xB8\xAD\xE6\x96\x87\xE8\xAF\x86\xE5\x88\xAB OCR 123";  // 中文识别 OCR 123
    const std::string gbk = "\xD6\xD0\xCE\xC4\xCA\xB6\xB1\xF0 OCR 123";
    EXPECT_EQ(utf8_to_code_page(kCpGbk, utf8), gbk);
    EXPECT_EQ(code_page_to_utf8(kCpGbk, gbk), utf8);
    const std::string big5 = utf8_to_code_page(kCpBig5, "\xE4\xB8\xAD\xE6\x96\x87");  // 中文
    EXPECT_EQ(big5, "\xA4\xA4\xA4\xE5");
    EXPECT_EQ(code_page_to_utf8(kCpBig5, big5), "\xE4\xB8\xAD\xE6\x96\x87");
    // A UTF-8 round trip through UTF-16 must give back the same bytes.
    EXPECT_EQ(wide_to_multibyte(kCpUtf8, multibyte_to_wide(kCpUtf8, utf8)), utf8);
}

TEST(CodePage, EmptyAndUnknown) {
    EXPECT_EQ(multibyte_to_wide(kCpGbk, ""), u"");
    EXPECT_EQ(wide_to_multibyte(kCpGbk, u""), "");
    // An unknown code page gives an empty result, not a string of '?'.
    EXPECT_EQ(wide_to_multibyte(59999, u"abc"), "");  // no such code page: conversion fails
}

// The setting may be an iconv name or a code page number, and it is used in place of the locale.
TEST_F(AnsiCodePageTest, SettingOverridesTheLocale) {
    struct Case {
        const char* setting;
        const char* name;
    } cases[] = {
        {"GBK", "GBK"}, {"936", "GBK"}, {"950", "BIG5"}, {"CP1252", "CP1252"}, {"65001", "UTF-8"}};
    for (const Case& c : cases) {
        use_code_page(c.setting);
        EXPECT_EQ(code_page_iconv_name(kCpAcp), c.name) << c.setting;
    }
    use_code_page("936");
    EXPECT_EQ(utf8_to_code_page(kCpAcp, "\xE4\xB8\xAD"), "\xD6\xD0");
    use_code_page("1252");
    EXPECT_EQ(utf8_to_code_page(kCpAcp, "\xC3\xA9"), "\xE9");
}

TEST_F(AnsiCodePageTest, WithoutSettingTheLocaleCharacterSetIsUsed) {
    use_code_page(std::nullopt);
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(code_page_iconv_name(kCpAcp), "UTF-8");
    EXPECT_EQ(code_page_to_utf8(kCpAcp, "\xC3\xA9"), "\xC3\xA9");
    setlocale(LC_CTYPE, "C");
    // Whatever the C locale reports as its codeset is the name expected, so the check holds on any
    // system. This leaves LC_CTYPE at "C" afterwards.
    EXPECT_EQ(code_page_iconv_name(kCpAcp), nl_langinfo(CODESET));
}

}  // namespace
