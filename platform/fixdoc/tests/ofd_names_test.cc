// Package locations, the names fixdoc will write, and millimetre formatting.
#include <gtest/gtest.h>

#include "ofd_internal.h"

namespace {

// A leading slash starts from the package root instead of the base. Dot and empty segments drop
// out, and each '..' removes one segment. Climbing above the root, as 'Doc_0' plus '../../a.jpg'
// does, is refused, and so is leaving no segment.
TEST(OfdNamesTest, ResolvesLocationsInsideThePackageOnly) {
    struct Case {
        const char* base;
        const char* loc;
        const char* resolved;  // null: refused
    } cases[] = {
        {"Doc_0", "Pages/Page_0/Content.xml", "Doc_0/Pages/Page_0/Content.xml"},
        {"Doc_0/Pages/Page_0", "/Doc_0/Res/a.jpg", "Doc_0/Res/a.jpg"},
        {"Doc_0/Pages/Page_0", "../../Res/./a.jpg", "Doc_0/Res/a.jpg"},
        {"", "Doc_0//Document.xml", "Doc_0/Document.xml"},
        {"Doc_0", "../../a.jpg", nullptr},
        {"", "/../a.jpg", nullptr},
        {"Doc_0", "..", nullptr},
        {"Doc_0", "", nullptr},
        {"Doc_0", "/", nullptr},
    };
    for (const Case& c : cases) {
        const auto got = fixdoc::ResolveLocation(c.base, c.loc);
        if (c.resolved) {
            ASSERT_TRUE(got.has_value()) << c.base << " + " << c.loc;
            EXPECT_EQ(*got, c.resolved);
        } else {
            // The message is built only when the expectation fails, so *got is read only when a
            // value came back.
            EXPECT_FALSE(got.has_value()) << c.base << " + " << c.loc << " gave " << *got;
        }
    }
}

// Non-ASCII names pass, and so do fifteen UTF-16 units; sixteen fail.
TEST(OfdNamesTest, WritesOnlyPlainNamesThatFit) {
    EXPECT_TRUE(fixdoc::IsPlainFileName(u"Image_0.jpg"));
    EXPECT_TRUE(fixdoc::IsPlainFileName(u"图像.jpg"));
    EXPECT_TRUE(fixdoc::IsPlainFileName(u"fifteen_ch.jpeg"));
    // The explicit length 7 keeps the embedded NUL, which a plain literal would end at 'a'.
    for (std::u16string_view bad :
         {std::u16string_view(u""), std::u16string_view(u".."), std::u16string_view(u"a/b.jpg"),
          std::u16string_view(u"..jpg"), std::u16string_view(u"sixteen_cha.jpeg"),
          std::u16string_view(u"a\0b.jpg", 7)})
        EXPECT_FALSE(fixdoc::IsPlainFileName(bad));
}

// Pixel counts at 300 dpi become millimetres (25.4 per inch), rounded to two decimals. Trailing
// zeros and the point are dropped, and anything that rounds to zero prints '0' with no sign.
TEST(OfdNamesTest, MillimetresWithTwoDecimalsAtMost) {
    EXPECT_EQ(fixdoc::FormatMm(2480 * 25.4 / 300), "209.97");
    EXPECT_EQ(fixdoc::FormatMm(3508 * 25.4 / 300), "297.01");
    EXPECT_EQ(fixdoc::FormatMm(30 * 25.4 / 300), "2.54");
    EXPECT_EQ(fixdoc::FormatMm(210.0), "210");
    EXPECT_EQ(fixdoc::FormatMm(0.001), "0");
    EXPECT_EQ(fixdoc::FormatMm(-0.001), "0");
}

}  // namespace
