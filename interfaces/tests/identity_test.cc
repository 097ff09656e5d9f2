/*
 * Checks kv::make_identity: each text field of the built TW_IDENTITY holds at most kField - 1
 * leading characters of its input, with zeros from there to the field's end, and each number lands
 * unchanged in its own member.
 */
#include "twain/identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// 34 bytes, so a field keeps at most 33 characters plus the NUL.
constexpr std::size_t kField = sizeof(TW_STR32);

// Every byte after the text is zero, so a compare of whole identities (as a
// source manager does) sees no leftovers.
bool zero_after(const char (&field)[kField], std::size_t from) {
    for (std::size_t i = from; i < kField; ++i)
        if (field[i] != '\0') return false;
    return true;
}

TEST(MakeIdentity, TextsAreCutToTheirFieldAndZeroFilled) {
    const std::string fits(kField - 1, 'a');
    const std::string over(kField + 10, 'b');
    struct Case {
        const std::string* text;
        // How many leading characters of text must survive in each field.
        std::size_t kept;
    };
    const std::string empty, short_text = "KorvoScan";
    // Empty, short, exactly filling (33 characters) and too long (44 characters, which must be cut
    // to 33).
    const Case cases[] = {{&empty, 0}, {&short_text, 9}, {&fits, kField - 1}, {&over, kField - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text->size());
        const char* t = c.text->c_str();
        const TW_IDENTITY id = kv::make_identity(
            {7, 1, 2, TWLG_ENGLISH, TWCY_USA, t, 2, 4, DG_CONTROL | DF_APP2, t, t, t});
        for (const TW_STR32* field :
             {&id.Version.Info, &id.Manufacturer, &id.ProductFamily, &id.ProductName}) {
            EXPECT_EQ(std::string(*field), c.text->substr(0, c.kept));
            EXPECT_TRUE(zero_after(*field, c.kept));
        }
    }
}

TEST(MakeIdentity, NumbersLandInTheirFields) {
    const TW_IDENTITY id = kv::make_identity({0xD5A0, 2, 5, TWLG_ENGLISH, TWCY_CHINA, "i", 2, 3,
                                              DG_CONTROL | DG_IMAGE | DF_DS2, "m", "f", "p"});
    // The structure is packed: each field is copied out before it is compared.
    EXPECT_EQ(TW_UINT32{id.Id}, 0xD5A0u);
    EXPECT_EQ(TW_UINT16{id.Version.MajorNum}, 2);
    EXPECT_EQ(TW_UINT16{id.Version.MinorNum}, 5);
    EXPECT_EQ(TW_UINT16{id.Version.Language}, TWLG_ENGLISH);
    EXPECT_EQ(TW_UINT16{id.Version.Country}, TWCY_CHINA);
    EXPECT_EQ(TW_UINT16{id.ProtocolMajor}, 2);
    EXPECT_EQ(TW_UINT16{id.ProtocolMinor}, 3);
    EXPECT_EQ(TW_UINT32{id.SupportedGroups},
              static_cast<TW_UINT32>(DG_CONTROL | DG_IMAGE | DF_DS2));
}

}  // namespace
