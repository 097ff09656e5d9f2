// Drawn 'h' and 'b' glyphs of a worn book face for the leg test: an h with
// foot serifs, one whose feet ran together into a bar, a sans h, and b's whose
// bowl is whole or has come off its stem at the foot; for the feet test an n
// whose arch wore away and u's with their cup whole or broken.
#pragma once

#include <string>
#include <vector>

#include "drawn_rows.h"

namespace latin_test {

// The stem and the upper part both letters share, then `lower` below.
inline std::vector<std::string> Ascender(const std::vector<std::string>& lower) {
    return Concat({{
                       "######..........",  //
                       "######..........",  //
                       "..####..........",  //
                       "..####..........",  //
                       "..####..........",  //
                       "..####..........",  //
                       "..####..........",  //
                       "..####..........",  //
                       "..####...####...",  //
                       "..####.#######..",  //
                       "..######....###.",  //
                       "..#####.....###.",  //
                   },
                   lower});
}

inline std::vector<std::string> SerifH(const std::string& feet = "#########.######") {
    return Ascender(Concat({Rows(10, "..####......###."), {feet}}));
}

inline std::vector<std::string> SansH() { return Ascender(Rows(11, "..####......###.")); }

inline std::vector<std::string> RoundB(const std::string& foot = "..###########...") {
    return Ascender({
        "..####......####",  //
        "..####......####",  //
        "..####......####",  //
        "..####......####",  //
        "..####......####",  //
        "..####......####",  //
        "..####.....####.",  //
        "..####....####..",  //
        "..#####..####...",  //
        foot,
        "..##.######.....",  //
    });
}

// An n of a worn book face whose arch's hairline is gone: the flag at the
// top left, the arch's end on the right stem, then the stems down to `feet`
// (by default a serif out on both sides of each stem).
inline std::vector<std::string> ArchlessN(const std::string& feet = ".########..#######") {
    return Concat({{
                       "#######...#####...",  //
                       "..#####.....###...",  //
                       "...####.....####..",  //
                       "...####......###..",  //
                   },
                   Rows(11, "...###.......###.."),
                   Rows(2, feet)});
}

// A u of the same face: serifs at the top of both stems, the left stem curving
// into the cup at the foot and the right one ending in a spur; `cup` is the
// row where the cup meets the right stem (a worn one breaks there).
inline std::vector<std::string> CuppedU(const std::string& cup = "....#######.####.") {
    return Concat({{"####.......####.."},
                   Rows(12, ".###........###.."),
                   {
                       "..###.......###..",  //
                       "...###.....####..",  //
                       cup,
                       ".....####....###.",  //
                   }});
}

}  // namespace latin_test
