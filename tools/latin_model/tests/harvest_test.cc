// Real glyph harvesting: which read glyphs the alignment with the true text
// labels, how true texts become Latin codes, and the glyph file.
#include "harvest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kvtest/environment.h"

namespace latin_model {
namespace {

std::vector<int> Codes(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

TEST(AlignedLabels, KeepsMatchesAndSubstitutionsOfEqualStretches) {
    using Pairs = std::vector<std::pair<int, int>>;
    struct Case {
        const char* read;
        std::vector<int> truth;
        Pairs kept;
    } cases[] = {
        {"hello", Codes("hello"), {{0, 'h'}, {1, 'e'}, {2, 'l'}, {3, 'l'}, {4, 'o'}}},
        // One glyph misread in place: its box is the true character's.
        {"hcllo", Codes("hello"), {{0, 'h'}, {1, 'e'}, {2, 'l'}, {3, 'l'}, {4, 'o'}}},
        {"tlac", Codes("that"), {{0, 't'}, {1, 'h'}, {2, 'a'}, {3, 't'}}},
        // An 'm' cut in two, or "rn" read as one glyph: no box is one character.
        {"rnap", Codes("map"), {{2, 'a'}, {3, 'p'}}},
        {"map", Codes("rnap"), {{1, 'a'}, {2, 'p'}}},
        // A stretch of three read glyphs for two true ones, between matches.
        {"abxyzcd", Codes("abqrcd"), {{0, 'a'}, {1, 'b'}, {5, 'c'}, {6, 'd'}}},
        // A glyph read but absent from the text (a speck) leaves the rest.
        {"ab", Codes("b"), {{1, 'b'}}},
        // A true character without a Latin code labels nothing.
        {"aXb", {'a', -1, 'b'}, {{0, 'a'}, {2, 'b'}}},
        {"ab", {}, {}},
        {"", Codes("ab"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(AlignedLabels(Codes(c.read), c.truth), c.kept) << c.read;
}

TEST(TruthCodes, MapsPrintedFormsToLatinCodes) {
    struct Case {
        const char* text;
        std::vector<int> codes;
    } cases[] = {
        {"a b\n\tc\r\n", Codes("abc")},
        {"``Hi''", Codes("\"Hi\"")},
        {"\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x98y\xE2\x80\x99", Codes("\"x\"'y'")},
        {"1\xE2\x80\x93"
         "2\xE2\x80\x94"
         "3",
         Codes("1-2-3")},
        {"\xEF\xAC\x81x\xEF\xAC\x82", Codes("fixfl")},
        {"caf\xC3\xA9 \xE2\x82\xAC", {'c', 'a', 'f', 233, 128}},
        {"a\xE4\xB8\xAD"
         "b",
         {'a', -1, 'b'}},
    };
    for (const Case& c : cases) EXPECT_EQ(TruthCodes(c.text), c.codes) << c.text;
}

TEST(RealGlyphFile, RoundTripsInOrderAndRefusesDamagedFiles) {
    const kvtest::TempDir scratch("latin_harvest");
    const std::string path = scratch / "glyphs.bin";
    std::vector<RealGlyph> glyphs(3);
    glyphs[0] = {'e', 0, {9, 2, {0xFF, 0x80, 0x41, 0x00}}};
    glyphs[1] = {233, 2, {1, 1, {0x80}}};
    glyphs[2] = {'A', 1, {17, 1, {0x12, 0x34, 0x80}}};
    ASSERT_TRUE(WriteRealGlyphs(path, glyphs));
    std::vector<RealGlyph> back;
    ASSERT_EQ(ReadRealGlyphs(path, &back), "");
    ASSERT_EQ(back.size(), glyphs.size());
    for (size_t k = 0; k < glyphs.size(); ++k) {
        EXPECT_EQ(back[k].code, glyphs[k].code);
        EXPECT_EQ(back[k].source, glyphs[k].source);
        EXPECT_EQ(back[k].glyph.width, glyphs[k].glyph.width);
        EXPECT_EQ(back[k].glyph.height, glyphs[k].glyph.height);
        EXPECT_EQ(back[k].glyph.bits, glyphs[k].glyph.bits);
    }
    std::string bytes;
    {
        std::ifstream f(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"cut in the last glyph", bytes.substr(0, bytes.size() - 1)},
        {"trailing bytes", bytes + "x"},
        {"other magic", "KVLREAL2" + bytes.substr(8)},
        {"empty", ""},
    };
    for (const auto& d : damaged) {
        std::ofstream(path, std::ios::binary) << d.bytes;
        std::vector<RealGlyph> none;
        EXPECT_NE(ReadRealGlyphs(path, &none), "") << d.what;
    }
    EXPECT_NE(ReadRealGlyphs(scratch / "absent.bin", &back), "");
}

}  // namespace
}  // namespace latin_model
