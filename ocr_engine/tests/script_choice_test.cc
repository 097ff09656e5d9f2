// Which blocks of a mixed engine's Chinese reading are read again as Latin.
#include "script_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace glyphcore::script_choice_test {
namespace {

constexpr int kIdeograph = 100;
constexpr int kLetterA = kFirstAsciiClass + 'a' - 33;
constexpr int kFullWidthComma = kFirstCjkSymbolClass;
constexpr int kOneStroke = 3222;                                      // 一
constexpr int kTwo = 657, kThree = 2348, kMouth = 1467, kBox = 3805;  // 二 三 口 匚

struct Glyph {
    int id;
    int distance;
    int width = 20, height = 22;
};

// A block of one line of the given glyphs.
struct Block {
    std::vector<GlyphNode> nodes;
    GlyphBlock block{};
    explicit Block(const std::vector<Glyph>& glyphs) : nodes(glyphs.size()) {
        for (size_t k = 0; k < glyphs.size(); ++k) {
            GlyphRecord& g = nodes[k].glyph;
            g = GlyphRecord{};
            g.candidates[0] = static_cast<uint16_t>(glyphs[k].id);
            g.distances[0] = static_cast<uint16_t>(glyphs[k].distance);
            g.width = static_cast<int16_t>(glyphs[k].width);
            g.height = static_cast<int16_t>(glyphs[k].height);
            nodes[k].next = k + 1 < glyphs.size() ? &nodes[k + 1] : nullptr;
        }
        block.nodes = glyphs.empty() ? nullptr : nodes.data();
    }
};

std::vector<Glyph> Repeat(int n, Glyph g) { return std::vector<Glyph>(static_cast<size_t>(n), g); }

std::vector<Glyph> Concat(std::vector<std::vector<Glyph>> parts) {
    std::vector<Glyph> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(ScriptChoice, LatinWhenHardlyAnyChineseCharacterIsSure) {
    const Glyph sure{kIdeograph, 30};
    const Glyph poor{kIdeograph, 70};
    const Glyph letter{kLetterA, 20};
    const Glyph space{kSpaceGlyphId, 0};
    const Glyph rule{kIdeograph, 10, 120, 3};  // an underline read as 一
    // A rule alone on its line is cut into cells as high as it is thick, and
    // the pieces of a dashed line or a leader are as high as wide.
    const Glyph rulePiece{kOneStroke, 15, 11, 9};
    const Glyph one{kOneStroke, 10, 36, 4};  // 一 in Chinese print
    // A form's check box and a colon blurred wide, matched closely.
    const Glyph checkBox{kMouth, 12};
    const Glyph openBox{kBox, 20};
    const Glyph colon{kTwo, 25, 10, 16};
    const struct {
        const char* what;
        std::vector<Glyph> glyphs;
        bool latin;
    } cases[] = {
        {"Chinese prose", Repeat(40, sure), false},
        {"Chinese line with a Latin word", Concat({Repeat(12, sure), Repeat(8, letter)}), false},
        {"poorly matched ideographs and marks",
         Concat({Repeat(10, poor), Repeat(5, Glyph{kFullWidthComma, 40}), Repeat(5, letter)}),
         true},
        {"a fifth sure", Concat({Repeat(2, sure), Repeat(8, letter)}), true},
        {"just over a fifth sure", Concat({Repeat(3, sure), Repeat(11, letter)}), false},
        {"spaces count for nothing", Concat({Repeat(2, sure), Repeat(8, letter), Repeat(9, space)}),
         true},
        {"rules read as sure ideographs", Concat({Repeat(6, rule), Repeat(10, letter)}), true},
        {"a rule cut into pieces read as 一", Repeat(30, rulePiece), true},
        {"a field name and its leader", Concat({Repeat(6, letter), Repeat(20, rulePiece)}), true},
        {"Chinese prose with 一 in it", Concat({Repeat(30, sure), Repeat(6, one)}), false},
        {"a Chinese count", Concat({Repeat(1, one), Repeat(2, sure)}), false},
        {"a check box alone", {checkBox}, true},
        {"a check box with its label", Concat({{openBox}, Repeat(3, letter)}), true},
        {"a time of a colon and two digits",
         Concat({{colon}, Repeat(2, Glyph{kFirstAsciiClass + '2' - 33, 20})}), true},
        {"stacked rules", Repeat(3, Glyph{kThree, 15}), true},
        {"Chinese prose with 口 and 二 in it",
         Concat({Repeat(10, sure), {checkBox, colon}, Repeat(10, sure)}), false},
        {"nothing read", {}, false},
    };
    for (const auto& c : cases) {
        const Block b(c.glyphs);
        EXPECT_EQ(LooksLatin(TallyBlockScript(b.block)), c.latin) << c.what;
    }
}

}  // namespace
}  // namespace glyphcore::script_choice_test
