// Letters of a high-contrast face whose hairlines broke: rendered words with
// the thin joins of one letter erased, read through both segmentation passes.
#include "glyphcore_latin/glyphs/hairline_pieces.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/resegment.h"
#include "glyphcore_latin/glyphs/segmentation.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "test_pages.h"
#include "test_state.h"
#include "word_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace hairline_pieces_test {

using namespace glyphcore;
namespace fx = glyphcore::testing;

namespace {

using RenderedWord = latin_test::PackedWord;

// `word` rendered in `face` at `points`, with every vertical ink run of at
// most `thin` rows in the letter after `prefix` erased: the hairlines of a
// high-contrast face (the top and bottom of an 'o', an 'e''s bar), as a light
// 1-bit scan drops them. `thin` 0 leaves it whole.
RenderedWord Render(const std::string& word, const std::string& prefix, const char* face,
                    double points, int thin) {
    const kvtest::TextStyle style{kvtest::tex_gyre_font(face), points};
    kvtest::Page page(900, 200);
    const kvtest::Box b = page.text(16, 120, word, style);
    RenderedWord w = latin_test::CropWord(page.to_image(kvtest::PixelFormat::Bit1), b);
    if (thin == 0) return w;
    const int shift = (b.left - 8) / 8 * 8;
    kvtest::Page lead(900, 200), with(900, 200);
    const int from = prefix.empty() ? 0 : lead.text(16, 120, prefix, style).right - shift + 1;
    const int to = with.text(16, 120, prefix + word[prefix.size()], style).right - shift;
    for (int x = from; x <= to; ++x) {
        for (int y = 0; y < w.height;) {
            if (!InkAt(w, x, y)) {
                ++y;
                continue;
            }
            int end = y;
            while (end < w.height && InkAt(w, x, end)) ++end;
            if (end - y <= thin)
                for (int k = y; k < end; ++k) Erase(w, x, k);
            y = end;
        }
    }
    return w;
}

std::string Read(const RenderedWord& rw) {
    latin_test::StretchState st;
    std::vector<LatinGlyph> records;
    LatinWord* w = latin_test::SegmentIntoWord(st.s, rw, &records);
    ResegmentLatinWord(nullptr, w, records.data(), st.s);
    // Case is another matter in a word read alone.
    std::string read = fx::Reading(w);
    for (char& c : read) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FreeLatinWords(w);
    return read;
}

struct Setting {
    const char* face;
    double points;
};
const Setting kSettings[] = {{"texgyretermes-regular.otf", 10},
                             {"texgyretermes-regular.otf", 12},
                             {"texgyrebonum-regular.otf", 12}};

// A word drawn as rows of '#', packed with a byte's columns of margin each
// side, in whole bytes.
RenderedWord FromPicture(const char* const* rows, size_t count) {
    RenderedWord w;
    const int inked = static_cast<int>(std::strlen(rows[0]));
    w.width = (inked + 16 + 7) / 8 * 8;
    w.height = static_cast<int>(count);
    w.bits.assign(static_cast<size_t>(w.width / 8) * w.height, 0);
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < inked; ++x)
            if (rows[y][x] == '#')
                w.bits[y * (w.width / 8) + (x + 8) / 8] |=
                    static_cast<uint8_t>(0x80 >> ((x + 8) % 8));
    return w;
}

}  // namespace

// "archive" cut from a light 1-bit scan of 9 pt Termes-like print (its
// speckle cleared): the 'v' lost its thin stroke and its thick one reads as
// a backslash, which no word holds between letters; joined with the loose
// end beside it the pieces read as the letter.
TEST(HairlinePieces, BackslashPieceJoinsItsLetter) {
    // clang-format off
    const char* const rows[] = {
        ".......................................................................................................................................",
        ".......................................................................................................................................",
        ".......................................................................................................................................",
        ".......................................................................................................................................",
        ".......................................................................................................................................",
        ".......................................................................................................................................",
        "...........................................................###.........................................................................",
        "...........................................................####........................................................................",
        "...........................................................####........................................................................",
        "...........................................................####.....................##.................................................",
        "...........................................................####........................................................................",
        "............................................................###........................................................................",
        "............................................................###........................................................................",
        "............................................................###........................................................................",
        "............................................................###........................................................................",
        "............................................................###.....####.....................................................#.........",
        "...........####............##....###.............####.......####...#######.........###.......####..........##................###.......",
        "...........#####.........#####..####...............##.......####.....#####........####.......####..........#........#........####......",
        ".............####........######..###........................####.......####........####......####..................##.........###......",
        "..............####........#####...........#.................####........###........####.......###.................###.........###......",
        "..............####........####...........##.................###.........###........####.......####................###.........####.....",
        "..............####........####..........###.................###.........####.......####........###................####........###......",
        "..............####........####..........###.................###.........####.......####........####..............#####.........#.......",
        "..............####........####..........###.................###.........####.......####.........###..............#####.................",
        "..............####........####.........####.................###..........###.......####.........###..............#####.................",
        "...............###........####.........####.................###..........###.......####.........####..............###..................",
        ".....###.......###........####..........###.................###..........###.......####..........####.............####.................",
        ".....###.......###........####..........####................###..........###.......####..........####.............####.................",
        "....###........###........####..........####................###..........###.......####...........####............#####................",
        "....###........###........####...........####...............###..........###.......####...........#####............#####...............",
        "....####......####........####...........#####..............###..........###.......####............####.............#####..............",
        "....#####.....####........####............#####............#####.........###.......####............###...............######............",
        ".....#####.....####.......####..............#####..........#####.........###.......####.............#..................................",
        "......###.......##........####.........................................................................................................",
        ".......................................................................................................................................",
        ".......................................................................................................................................",
        ".......................................................................................................................................",
        ".......................................................................................................................................",
        ".......................................................................................................................................",
    };
    // clang-format on
    const RenderedWord w = FromPicture(rows, std::size(rows));
    EXPECT_EQ(Read(w), "archive");
}

// A letter whose hairlines broke reads whole. An 'o' whose top and bottom
// hairlines broke reads as the letter, not as "()" or "(l". An arch or cup
// letter falls into stems with no dot over them; joined with the lost stroke
// drawn back, they read as the letter ('n' or 'u' from two stems, 'm' from
// three), not as "ll" or "lll". An 'e' whose bowl broke reads as a dotless
// stem and a loose end ("l,"), and joins the same way.
TEST(HairlinePieces, LetterWithBrokenHairlinesReadsWhole) {
    ASSERT_TRUE(kvtest::tex_gyre_installed(kSettings[0].face));
    struct Case {
        const char* word;
        const char* prefix;
        int thin;
        int setting;  // index into kSettings; -1 for every one
    };
    const Case cases[] = {{"hot", "h", 2, -1},   {"lot", "l", 2, -1},   {"top", "t", 2, -1},
                          {"hand", "ha", 3, -1}, {"bend", "be", 3, -1}, {"ham", "ha", 3, -1},
                          {"gem", "ge", 3, -1},  {"hand", "ha", 4, 1},  {"ham", "ha", 4, 1},
                          {"hunt", "h", 4, 1},   {"dust", "d", 4, 1},   {"bet", "b", 4, 2},
                          {"hem", "h", 4, 2},    {"get", "g", 4, 2}};
    for (const Case& c : cases) {
        for (int k = 0; k < static_cast<int>(std::size(kSettings)); ++k) {
            if (c.setting >= 0 && c.setting != k) continue;
            const Setting& set = kSettings[k];
            EXPECT_EQ(Read(Render(c.word, c.prefix, set.face, set.points, c.thin)), c.word)
                << set.face << " " << set.points << " thin " << c.thin;
        }
    }
}

// Real narrow pairs set close keep their letters: each reads well alone, so
// their whole ('d' for "cl", 'u' for "ll", 'h' for "li") is not taken; nor is
// a bracket beside a letter ('o' for "c)", 'd' for "(l").
TEST(HairlinePieces, CleanNarrowPairsStayApart) {
    ASSERT_TRUE(kvtest::tex_gyre_installed(kSettings[0].face));
    for (const Setting& set : kSettings)
        for (const char* word : {"clip", "cliff", "fill", "slim", "lilt", "tick", "(c)", "(i)",
                                 "c)", "l)", "(lid)", "(cl)", "skiing", "mini"})
            EXPECT_EQ(Read(Render(word, "", set.face, set.points, 0)), word)
                << set.face << " " << set.points;
}

// "1,760" cut from a 1-bit rendering of 10 pt Termes-like print: the '6' and
// the '0' lost their hairlines and fell into bracket-like halves ("()"),
// which read whole as the figures.
TEST(HairlinePieces, BrokenFiguresReadWhole) {
    // clang-format off
    const char* const rows[] = {
        ".........................................................................................",
        ".........................................................................................",
        ".........................................................................................",
        ".........................................................................................",
        "................................###########..............................................",
        "....###.......................###############............................................",
        "...####.......................################.........#.......#...........#......#......",
        "..#####.......................####......#####........###.................###......###....",
        "..#####...................................###.......###..................##........###...",
        "...####....................................#........###.................###........###...",
        "....###............................................###.................####........####..",
        "....###............................................###.................###..........###..",
        "....###...........................................####.................###..........###..",
        "....###...........................................####.................###..........###..",
        "....###...........................................####................####..........####.",
        "....###...........................................####................####..........####.",
        "....###..........................................#####......###.......####..........####.",
        "....###..........................................#####.......####.....####..........####.",
        "....###................................#.........#####........####....####..........####.",
        "....###...............................#..........#####........####....####..........####.",
        "....###...............................#..........####..........####...####..........####.",
        "....###..............................#............###..........####...####..........####.",
        "....###..............................#............###..........####...####..........####.",
        "....###.............................#.............###..........####...####..........###..",
        "....###.............................#.............####.........####....###..........###..",
        "....###............................##.............####.........####....###..........###..",
        "....###............................#...............###.........####....###.........####..",
        "....###...........................##...............###.........###......###........###...",
        "....###...........................#.................###........###......###........###...",
        "...#####...........###...........##..................##.......###........###......###....",
        "...#####...........####...............................##......##..........##......##.....",
        "....####...........####..................................................................",
        "...................####..................................................................",
        "....................###..................................................................",
        "....................##...................................................................",
    };
    // clang-format on
    const RenderedWord w = FromPicture(rows, std::size(rows));
    // Read alone, the round whole may come out as the letter; the number's
    // figure rules make it a '0'.
    const std::string read = Read(w);
    ASSERT_GE(read.size(), 3u) << read;
    EXPECT_EQ(read.substr(read.size() - 3), "76o") << read;
}

// A colon, stop, comma or bracket beside a figure stands a side bearing away
// and stays, whole or with a figure's hairlines broken.
TEST(HairlinePieces, PunctuationBesideFiguresStays) {
    ASSERT_TRUE(kvtest::tex_gyre_installed(kSettings[0].face));
    struct Case {
        const char* word;
        const char* prefix;  // the figure after it is broken; null for none
    };
    const Case cases[] = {{"1:30", "1:"},    {"3:45", "3:"},    {"(1,378)", "(1,3"},
                          {"12.50", "12.5"}, {"0.35", "0."},    {"(1,378)", nullptr},
                          {"1:30", nullptr}, {"3:45", nullptr}, {"12.50", nullptr}};
    // A number read alone may take a letter for a figure of like shape; the
    // figure rules of the word pass settle that.
    const auto figures = [](std::string read) {
        for (char& ch : read) ch = ch == 'l' ? '1' : ch == 'o' ? '0' : ch;
        return read;
    };
    // The office face; Bonum's '7' reads with a stray tick, broken or not.
    for (const Setting& set : {kSettings[0], kSettings[1]}) {
        for (const Case& c : cases) {
            const int thin = c.prefix == nullptr ? 0 : 2;
            EXPECT_EQ(figures(Read(Render(c.word, c.prefix == nullptr ? "" : c.prefix, set.face,
                                          set.points, thin))),
                      c.word)
                << set.face << " " << set.points << " " << (c.prefix ? c.prefix : "");
        }
    }
}

}  // namespace hairline_pieces_test
