// Glyph shape tests on drawn candidates.
#include "glyphcore_latin/glyphs/shape_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "drawn_rows.h"
#include "legged_glyphs.h"
#include "round_glyphs.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace shape_tests_test {

using namespace glyphcore;
using latin_test::Concat;
using latin_test::Rows;

namespace {

// A candidate over a drawn 8-bit bitmap; rows given as strings of '#' and '.'.
struct Drawn {
    std::vector<uint8_t> pixels;
    GlyphCandidate c;
    explicit Drawn(const std::vector<std::string>& rows, std::initializer_list<int> codes = {},
                   int d0 = 100) {
        const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
        pixels.assign(static_cast<size_t>(w) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[y * w + x] = rows[y][x] == '#' ? 255 : 0;
        latin_test::CandidateOver(pixels.data(), w, h, &c);
        int i = 0;
        for (int code : codes) {
            c.codes[i] = static_cast<uint16_t>(code);
            c.distances[i] = static_cast<uint16_t>(d0 + i);
            ++i;
        }
        c.count = static_cast<int16_t>(i);
    }
};

// Rows first, first + 2, ... before end: a glyph too short to tell.
std::vector<std::string> EveryOtherRow(const std::vector<std::string>& rows, size_t first,
                                       size_t end) {
    std::vector<std::string> out;
    for (size_t y = first; y < end; y += 2) out.push_back(rows[y]);
    return out;
}

// A drawn glyph and what a shape test answers for it.
struct ShapeCase {
    const char* name;
    std::vector<std::string> rows;
    int answer;
};

// Asks `test` about each case's glyph, drawn as a candidate read `code` first.
void ExpectAnswers(int (*test)(GlyphCandidate*), int code, const std::vector<ShapeCase>& cases) {
    for (const ShapeCase& k : cases) {
        Drawn d(k.rows, {code});
        EXPECT_EQ(test(&d.c), k.answer) << k.name;
    }
}

}  // namespace

TEST(ResolveStemLetter, FiveRowsChangeNothing) {
    Drawn d(Rows(5, "..##.."), {'I', 'l'});
    EXPECT_EQ(ResolveStemLetter(&d.c), 0);
    EXPECT_EQ(d.c.codes[0], 'I');
    EXPECT_EQ(d.c.codes[1], 'l');
}

TEST(ResolveStemLetter, PlainBarPutsLFirst) {
    Drawn d(Rows(20, "..###.."), {'I', '1', 'l'});
    EXPECT_EQ(ResolveStemLetter(&d.c), 0);
    EXPECT_EQ(d.c.codes[0], 'l');
    EXPECT_EQ(d.c.codes[2], 'I');
    EXPECT_EQ(d.c.count, 3);
}

TEST(ResolveStemLetter, PlainBarReadIWithoutAnLGainsOne) {
    // The marks that crowded the 'l' out of the nearest ten are gone: the
    // bar gains an 'l' ahead of the 'I', at the 'I''s distance. A bar read
    // otherwise, or an 'I' with serifs, keeps its list.
    struct Case {
        std::vector<std::string> rows;
        std::vector<int> codes, want;
    } cases[] = {
        {Rows(20, "..###.."), {'I', 't'}, {'l', 'I', 't'}},
        {Rows(20, "..###.."), {'t', 'I'}, {'t', 'I'}},
        {Concat({Rows(2, "#######"), Rows(16, "..###.."), Rows(2, "#######")}),
         {'I', 't'},
         {'I', 't'}},
    };
    for (const Case& k : cases) {
        Drawn d(k.rows);
        for (size_t i = 0; i < k.codes.size(); ++i) {
            d.c.codes[i] = static_cast<uint16_t>(k.codes[i]);
            d.c.distances[i] = static_cast<uint16_t>(137 + 10 * i);
        }
        d.c.count = static_cast<int16_t>(k.codes.size());
        ResolveStemLetter(&d.c);
        ASSERT_EQ(d.c.count, static_cast<int>(k.want.size())) << char(k.codes[0]);
        for (size_t i = 0; i < k.want.size(); ++i)
            EXPECT_EQ(d.c.codes[i], k.want[i]) << char(k.codes[0]) << i;
        EXPECT_EQ(d.c.distances[0], 137);
    }
    // A full list gives up its last candidate.
    Drawn full(Rows(20, "..###.."), {'I', 't', 'f', 'i', 'j', '!', '|', '[', ']', '('});
    ResolveStemLetter(&full.c);
    ASSERT_EQ(full.c.count, kGlyphReadings);
    EXPECT_EQ(full.c.codes[0], 'l');
    EXPECT_EQ(full.c.codes[1], 'I');
    EXPECT_EQ(full.c.codes[kGlyphReadings - 1], ']');
}

TEST(ResolveStemLetter, FlagOnTheLeftMakesAOne) {
    // A stem with a flag reaching left in rows 7-9 of 24.
    Drawn d(Concat({Rows(7, ".....##..."), Rows(3, ".######..."), Rows(14, ".....##...")}),
            {'l', 'I', '7'});
    EXPECT_EQ(ResolveStemLetter(&d.c), 3);
    EXPECT_EQ(d.c.codes[0], '1');
    EXPECT_EQ(d.c.codes[1], '1');
    EXPECT_EQ(d.c.codes[2], '7');
}

TEST(ResolveStemLetter, WornBarOverAPlainFootReadsT) {
    // Thermal print loses most of one side of a 'T''s bar; what is left
    // still reaches out of the stem on both sides, over a plain stem and a
    // foot no wider than it. An 'I''s serifs stand at both ends, a '1''s flag on one
    // side, an 'F' has an arm; a stem read 'l' is left to the word.
    const auto stem = Rows(20, ".....####....");
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int first;
        bool t;
    } cases[] = {
        {"worn T read 1", Concat({Rows(2, "##########..."), stem}), '1', true},
        {"worn T read I", Concat({Rows(2, "..###########"), stem}), 'I', true},
        {"serif I", Concat({Rows(2, "..#######...."), stem, Rows(2, "..#######....")}), 'I', false},
        {"serif F",
         Concat({Rows(2, "..###########"), Rows(8, ".....####...."), Rows(2, ".....########"),
                 Rows(10, ".....####....")}),
         'I', false},
        {"flagged 1", Concat({Rows(2, "#########...."), stem}), '1', false},
        {"stem read l", Concat({Rows(2, "##########..."), stem}), 'l', false},
        {"short bar", Concat({Rows(2, "....######..."), stem}), 'I', false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Drawn d(k.rows, {k.first, 'l'});
        const int answer = ResolveStemLetter(&d.c);
        EXPECT_EQ(answer == 4, k.t);
        EXPECT_EQ(d.c.codes[0] == 'T', k.t);
        // The stem's own readings follow, for the word to choose among.
        if (k.t) {
            ASSERT_EQ(d.c.count, 3);
            EXPECT_EQ(d.c.codes[1], k.first);
            EXPECT_EQ(d.c.codes[2], 'l');
        }
    }
}

TEST(ReadPlainBarAsL, OnlyABarWithoutHookOrGapTakesItsL) {
    // A scanned 'l' jogs a pixel at mid height and stays a plain bar.
    const auto jogged = Concat({Rows(12, ".###.."), Rows(12, "..###.")});
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<int> codes;
        bool moved;
    } cases[] = {
        {"jogged J", jogged, {'J', 'i', 'l'}, true},
        {"jogged i", jogged, {'i', 'l'}, true},
        {"hooked J",
         Concat({Rows(20, "....###"), {"#...###", "##.###.", ".####.."}}),
         {'J', 'l'},
         false},
        {"dotted i",
         Concat({Rows(4, "..###.."), Rows(2, "......."), Rows(18, "..###..")}),
         {'i', 'l'},
         false},
        {"no l", jogged, {'J', 'i', 'I'}, false},
        {"read I", jogged, {'I', 'l'}, false},
        {"short and wide", Rows(8, "..###.."), {'i', 'l'}, false},
    };
    for (const Case& k : cases) {
        Drawn d(k.rows);
        for (size_t i = 0; i < k.codes.size(); ++i)
            d.c.codes[i] = static_cast<uint16_t>(k.codes[i]);
        d.c.count = static_cast<int16_t>(k.codes.size());
        EXPECT_EQ(ReadPlainBarAsL(&d.c), k.moved) << k.name;
        EXPECT_EQ(d.c.codes[0], k.moved ? 'l' : k.codes[0]) << k.name;
        if (k.moved) {
            EXPECT_EQ(d.c.codes[k.codes.size() - 1], k.codes[0]) << k.name;
        }
        EXPECT_EQ(d.c.count, static_cast<int>(k.codes.size())) << k.name;
    }
}

TEST(TopMarks, TwoDotsNeedThreeBlankColumnsBetweenThem) {
    const auto body = Rows(14, ".##########.");
    Drawn three(Concat({Rows(3, "..###...###."), Rows(3, "............"), body}), {229}, 90);
    EXPECT_EQ(TopMarkIsTwoDots(&three.c), 1);
    Drawn two(Concat({Rows(3, "..###..###.."), Rows(3, "............"), body}), {229}, 90);
    EXPECT_EQ(TopMarkIsTwoDots(&two.c), 0);
    Drawn sure(Concat({Rows(3, "..###...###."), Rows(3, "............"), body}), {229}, 79);
    EXPECT_EQ(TopMarkIsTwoDots(&sure.c), 0);  // a close match is not questioned
}

TEST(TopMarks, CentredDotIsSymmetricAndASlantedMarkIsNot) {
    const auto stem = Rows(16, "..###..");
    Drawn dot(Concat({Rows(3, "..###.."), Rows(1, "......."), stem}), {'i'}, 40);
    EXPECT_EQ(TopMarkIsSymmetric(&dot.c), 1);
    Drawn acute(Concat({{"....###", "...###.", "..###.."}, Rows(1, "......."), stem}), {'i'}, 40);
    EXPECT_EQ(TopMarkIsSymmetric(&acute.c), 0);
}

TEST(TopMarks, AccentTestNeedsSixToSixtyRows) {
    Drawn small(Rows(5, "..#.."), {226});
    EXPECT_EQ(ClassifyTopAccent(&small.c), 0);
    Drawn tall(Rows(61, "..#.."), {226});
    EXPECT_EQ(ClassifyTopAccent(&tall.c), 0);
}

// Marks drawn over an 'a', one blank row between: what each reads as.
TEST(TopMarks, AccentShapes) {
    const std::vector<std::string> body = {"...######...", "..########..", ".###....###.",
                                           ".........###", "....#######.", "..#########.",
                                           ".###.....###", ".###.....###", ".###....####",
                                           "..#########.", "...#####.###"};
    struct Case {
        const char* name;
        std::vector<std::string> mark;
        int answer;
    };
    const Case cases[] = {
        {"acute", {".......###..", "......###...", ".....###....", "....###....."}, 4},
        {"tilde", {"..###....#..", ".#####..##..", ".##..####...", ".#....##...."}, 5},
        {"circumflex", {".....##.....", "....####....", "...##..##...", "..##....##.."}, 2},
        {"diaeresis", {"..###..###..", "..###..###..", "..###..###.."}, 1},
        {"grave", {"...###......", "....###.....", ".....###....", "......###..."}, 0},
    };
    for (const Case& k : cases) {
        Drawn g(Concat({k.mark, Rows(1, "............"), body}), {'a'});
        EXPECT_EQ(ClassifyTopAccent(&g.c), k.answer) << k.name;
    }
}

TEST(StemTests, UprightColumnAndLowerLeftStem) {
    Drawn bar(Rows(12, "..##.."));
    EXPECT_EQ(HasNoUprightColumn(&bar.c), 0);
    Drawn cross(Concat({{"#....#", ".#..#.", "..##..", "..##..", ".#..#.", "#....#"}}));
    EXPECT_EQ(HasNoUprightColumn(&cross.c), 1);
    Drawn n(Concat({Rows(2, "#########."), Rows(10, "##......##")}));
    EXPECT_EQ(HasLowerLeftStem(&n.c), 1);
    Drawn noStem(Concat({Rows(2, "#########."), Rows(10, "........##")}));
    EXPECT_EQ(HasLowerLeftStem(&noStem.c), 0);
}

TEST(SlantTests, SlashLeansRightAndABarDoesNot) {
    std::vector<std::string> slash;
    for (int r = 0; r < 20; ++r) {
        std::string row(14, '.');
        const int x = (19 - r) / 2;
        row.replace(x, 3, "###");
        slash.push_back(row);
    }
    Drawn s(slash);
    EXPECT_EQ(GlyphLeansRight(&s.c), 1);
    Drawn bar(Rows(20, "....###......."));
    EXPECT_EQ(GlyphLeansRight(&bar.c), 0);
}

TEST(RightSide, ReachOfTopAgainstBottomOnShortGlyphs) {
    // Ten rows: k < 2 compares row 0 with the last row only.
    Drawn l(Concat({Rows(9, "#......."), Rows(1, "########")}));
    EXPECT_EQ(CompareRightReach(&l.c), 1);
    Drawn gamma(Concat({Rows(1, "########"), Rows(9, "#.......")}));
    EXPECT_EQ(CompareRightReach(&gamma.c), 2);
    Drawn bar(Rows(10, "####...."));
    EXPECT_EQ(CompareRightReach(&bar.c), 0);
}

TEST(RightSide, StraightEdgeAllowsASmallTrendOnShortGlyphs) {
    Drawn box(Rows(6, "######"));
    EXPECT_EQ(HasStraightRightEdge(&box.c), 1);
    // The right edge moving left downwards by one column a row: trend 1.
    Drawn lean({"######", "#####.", "####..", "###...", "##....", "#....."});
    EXPECT_EQ(HasStraightRightEdge(&lean.c), 1);
    // Moving right downwards: trend 2, too much for six rows.
    Drawn back({"#.....", "##....", "###...", "####..", "#####.", "######"});
    EXPECT_EQ(HasStraightRightEdge(&back.c), 0);
    // A right edge stepping right four times in the upper half: trend 4,
    // which 22 rows allow and 21 do not.
    auto stepped = [](int n) {
        std::vector<std::string> rows;
        for (int r = 0; r < n; ++r) {
            const int right = r < 3 ? 6 : r < 5 ? 7 : r < 7 ? 8 : r < 9 ? 9 : 10;
            rows.push_back(std::string(right + 1, '#') + std::string(11 - right, '.'));
        }
        return rows;
    };
    Drawn tall(stepped(22));
    EXPECT_EQ(HasStraightRightEdge(&tall.c), 1);
    Drawn shorter(stepped(21));
    EXPECT_EQ(HasStraightRightEdge(&shorter.c), 0);
    Drawn few(Rows(5, "######"));
    EXPECT_EQ(HasStraightRightEdge(&few.c), 0);
}

TEST(LowerRightTail, TellsAQFromRoundGlyphs) {
    const std::vector<ShapeCase> cases = {
        {"ragged O", latin_test::RaggedO(), 0},
        {"slanted O (a half turn maps it onto itself)", latin_test::SlantedO(), 0},
        {"Q with a short tail", latin_test::ShortTailQ(), 1},
        // The Q's tail pixels in the upper left instead: no Q.
        {"Q turned a half turn",
         [] {
             auto rows = latin_test::ShortTailQ();
             std::reverse(rows.begin(), rows.end());
             for (auto& r : rows) std::reverse(r.begin(), r.end());
             return rows;
         }(),
         0},
    };
    ExpectAnswers(HasLowerRightTail, 'O', cases);
}

TEST(OpenCounter, TellsAHeavyCFromWornEs) {
    // Nine rows: every other row of the 'c' but its last.
    const std::vector<std::string> shortC =
        EveryOtherRow(latin_test::HeavyBallC(), 0, latin_test::HeavyBallC().size() - 2);
    const std::vector<ShapeCase> cases = {
        {"c whose ball hangs to the middle", latin_test::HeavyBallC(), 1},
        {"e with its bar whole", latin_test::BarredE(), 0},
        {"e with its bar worn through at the joint", latin_test::EWornAtJoint(), 0},
        {"e with its bar broken in the middle", latin_test::EBrokenInMiddle(), 0},
        {"e with its eye filled", latin_test::EFilledEye(), 0},
        {"c too short to tell", shortC, 0},
    };
    ExpectAnswers(HasOpenCounter, 'e', cases);
}

TEST(SquareLeftSide, TellsADFromRoundGlyphs) {
    // The D leaning a pixel to the right over its height, as on a skewed scan.
    const std::vector<std::string> skewedD = [] {
        auto rows = latin_test::BoldD();
        for (size_t y = 0; y < rows.size() / 2; ++y) rows[y] = "." + rows[y].substr(0, 16);
        return rows;
    }();
    // Every other row but the last: nine rows.
    const std::vector<std::string> shortD =
        EveryOtherRow(latin_test::BoldD(), 0, latin_test::BoldD().size() - 2);
    // A D's bowl without its stem's top corner: the left rounds off like an O's.
    const std::vector<std::string> roundedTopD = [] {
        auto rows = latin_test::BoldD();
        rows[0] = "....##########...";
        rows[1] = "...###########...";
        return rows;
    }();
    const std::vector<ShapeCase> cases = {
        {"bold D", latin_test::BoldD(), 1},
        {"D on a skewed scan", skewedD, 1},
        {"D whose top left corner is round", roundedTopD, 0},
        {"ragged O", latin_test::RaggedO(), 0},
        {"squared 0", latin_test::SquaredZero(), 0},
        {"solid block", Rows(20, "#############"), 0},
        {"D of nine rows, too short to tell", shortD, 0},
    };
    ExpectAnswers(HasSquareLeftSide, 'O', cases);
}

TEST(StraightRightLeg, TellsAnHFromAB) {
    // Every other row from the second: eleven rows of an h, too few to tell.
    const std::vector<std::string> shortH =
        EveryOtherRow(latin_test::SerifH(), 1, latin_test::SerifH().size());
    const std::vector<ShapeCase> cases = {
        {"h with foot serifs", latin_test::SerifH(), 1},
        {"h whose feet ran into one bar", latin_test::SerifH("################"), 1},
        {"h whose right serif is cut short", latin_test::SerifH("#########.#####."), 1},
        {"sans h", latin_test::SansH(), 1},
        {"b with its bowl whole", latin_test::RoundB(), 0},
        {"b whose bowl came off the stem", latin_test::RoundB("..###...######.."), 0},
        {"h of eleven rows", shortH, 0},
    };
    ExpectAnswers(HasStraightRightLeg, 'b', cases);
}

TEST(BowlOnFootlessStem, TellsABFromAnH) {
    // The b padded to be as wide as it is tall: no letter's stem.
    const std::vector<std::string> wideB = [] {
        auto rows = latin_test::RoundB();
        for (auto& r : rows) r += "..";
        return rows;
    }();
    const std::vector<ShapeCase> cases = {
        {"b with its bowl whole", latin_test::RoundB(), 1},
        {"b whose bowl came off the stem", latin_test::RoundB("..###...######.."), 1},
        // A speck apart from the stem is no foot.
        {"b with a speck left of its foot",
         [] {
             auto rows = latin_test::RoundB();
             rows.back() = "#.##.######.....";
             return rows;
         }(),
         1},
        {"h with foot serifs", latin_test::SerifH(), 0},
        {"h whose feet ran into one bar", latin_test::SerifH("################"), 0},
        {"sans h", latin_test::SansH(), 0},
        {"b of a sans face, no flag at its top",
         [] {
             auto rows = latin_test::RoundB();
             rows[0] = rows[1] = "..####..........";
             return rows;
         }(),
         0},
        {"glyph wider than a letter's stem allows", wideB, 0},
    };
    ExpectAnswers(HasBowlOnFootlessStem, 'h', cases);
}

TEST(FootedStems, TellsAnArchlessNFromAU) {
    const std::vector<ShapeCase> cases = {
        {"n whose arch wore away", latin_test::ArchlessN(), 1},
        {"n with narrower feet", latin_test::ArchlessN(".#######...######."), 1},
        {"sans n without feet", latin_test::ArchlessN("...###.......###.."), 0},
        {"foot on the left stem only", latin_test::ArchlessN(".########....####."), 0},
        {"feet run together into a bar", latin_test::ArchlessN(".#################"), 0},
        // Ink left of the left foot, apart from it, is no serif.
        {"speck beside a foot reaching right only",
         [] {
             auto rows = latin_test::ArchlessN("...######..#######");
             rows.back() = "##.###.....#######";
             return rows;
         }(),
         0},
        {"u with its cup whole", latin_test::CuppedU(), 0},
        {"u whose cup broke", latin_test::CuppedU("....###.....####."), 0},
        {"n too short to tell",
         EveryOtherRow(latin_test::ArchlessN(), 0, latin_test::ArchlessN().size()), 0},
    };
    ExpectAnswers(HasFootedStems, 'u', cases);
}

}  // namespace shape_tests_test
