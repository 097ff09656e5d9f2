// Form rules erased from the page the recogniser reads: what goes and what
// stays, on drawn pages with letters standing on and crossing the rules.
#include "image/form_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "kvtest/bitmap.h"

namespace {

using kvtest::Bitmap;
using kvtest::Box;

constexpr int kGlyph = 12;

struct RuleCase {
    const char* what;
    std::vector<Box> ink;
    std::vector<Box> cleared;  // no ink left
    std::vector<Box> kept;     // every pixel still ink
};

TEST(FormRules, ThinLongRulesGoLettersAndBarsStay) {
    // Letters are three strokes 12 pixels high standing on y = 31.
    const std::vector<Box> letters = {{20, 20, 21, 31}, {30, 20, 31, 31}, {40, 20, 41, 31}};
    auto with = [&](std::vector<Box> more) {
        more.insert(more.end(), letters.begin(), letters.end());
        return more;
    };
    const RuleCase cases[] = {
        {"underline touching the letters' feet",
         with({{10, 32, 150, 33}}),
         {{10, 32, 150, 33}},
         {{20, 20, 21, 30}, {30, 20, 31, 30}, {40, 20, 41, 30}}},
        {"field line under the letters, clear of them",
         with({{10, 36, 150, 37}}),
         {{10, 36, 150, 37}},
         letters},
        {"box side", {{170, 5, 171, 90}}, {{170, 5, 171, 90}}, {}},
        {"a stroke crossing the rule keeps its pixels",
         {{10, 32, 150, 33}, {60, 24, 61, 45}},
         {{10, 32, 58, 33}, {63, 32, 150, 33}},
         {{60, 24, 61, 45}}},
        {"a bar thicker than a rule", {{10, 50, 150, 55}}, {}, {{10, 50, 150, 55}}},
        {"a standing bar thicker than a rule", {{100, 5, 106, 90}}, {}, {{100, 5, 106, 90}}},
        {"two rules on the same rows",
         {{10, 40, 60, 41}, {100, 40, 150, 41}},
         {{10, 40, 60, 41}, {100, 40, 150, 41}},
         {}},
        {"a dash shorter than three letters", {{10, 50, 40, 51}}, {}, {{10, 50, 40, 51}}},
        {"two rules meeting at a box's corner",
         {{10, 60, 150, 61}, {10, 10, 11, 61}},
         {{10, 10, 150, 61}},
         {}},
    };
    for (const RuleCase& c : cases) {
        Bitmap page(200, 100);
        for (const Box& b : c.ink) page.fill(b);
        EraseFormRules(page.bits(), page.width(), page.height(), kGlyph);
        for (const Box& b : c.cleared) EXPECT_EQ(page.count(b), 0) << c.what;
        for (const Box& b : c.kept) {
            EXPECT_EQ(page.count(b), (b.right - b.left + 1) * (b.bottom - b.top + 1)) << c.what;
        }
    }
}

TEST(FormRules, UnknownGlyphSizeLeavesThePage) {
    Bitmap page(200, 100);
    page.fill({10, 32, 150, 33});
    const std::vector<uint8_t> before = page.data();
    EraseFormRules(page.bits(), page.width(), page.height(), 0);
    EXPECT_EQ(page.data(), before);
}

TEST(FormRules, RulesAtThePageEdgesAndOddWidths) {
    // A width that is no multiple of eight, rules on the first and last
    // rows and columns.
    Bitmap page(93, 61);
    page.fill({0, 0, 92, 1});
    page.fill({0, 59, 92, 60});
    page.fill({0, 0, 1, 60});
    page.fill({91, 0, 92, 60});
    EraseFormRules(page.bits(), page.width(), page.height(), kGlyph);
    EXPECT_EQ(page.count({0, 0, 92, 60}), 0);
}

}  // namespace
