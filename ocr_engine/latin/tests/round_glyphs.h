// Drawn round glyphs for the Q tail test: an O with ragged edges, a Q whose
// short straight tail crosses the bowl at the lower right (the sans kind no
// training face has), and a slanted O. For the eye test: a 'c' of a heavy
// worn book face whose ball hangs to the middle, and 'e's of the same weight
// with the bar whole, worn through at its joint, broken in the middle and the
// eye filled with ink.
#pragma once

#include <string>
#include <vector>

#include "drawn_rows.h"

namespace latin_test {

inline std::vector<std::string> RaggedO() {
    return {
        ".....######.....",  //
        "...##########...",  //
        "..####....####..",  //
        ".###........###.",  //
        ".###........###.",  //
        "###..........###",  //
        "###..........###",  //
        "###..........##.",  //
        "###..........###",  //
        "###...........##",  //
        "###..........###",  //
        ".###.........###",  //
        "###..........###",  //
        ".###........###.",  //
        ".###........###.",  //
        "..####....####..",  //
        "...##########...",  //
        ".....#######....",  //
    };
}

inline std::vector<std::string> ShortTailQ() {
    return {
        ".....######.....",  //
        "...##########...",  //
        "..####....####..",  //
        ".###........###.",  //
        ".###........###.",  //
        "###..........###",  //
        "###..........###",  //
        "###..........###",  //
        "###..........###",  //
        "###..........###",  //
        "###.....##...###",  //
        ".###.....###.###",  //
        ".###......######",  //
        "..####.....####.",  //
        "...############.",  //
        ".....##########.",  //
        "............####",  //
        ".............###",  //
    };
}

inline std::vector<std::string> SlantedO() {
    return {
        "........######..",  //
        "......#########.",  //
        ".....###....###.",  //
        "....###......###",  //
        "...###.......###",  //
        "...###.......###",  //
        "..###........###",  //
        "..###.......###.",  //
        "..###.......###.",  //
        ".###........###.",  //
        ".###.......###..",  //
        ".###.......###..",  //
        "###........###..",  //
        "###.......###...",  //
        "###.......###...",  //
        ".###....####....",  //
        ".#########......",  //
        "..######........",  //
    };
}

// A bold receipt D as binarised, a speck of the bowl's right side lost.
inline std::vector<std::string> BoldD() {
    return {
        ".#############...",  //
        ".#############...",  //
        "########..####...",  //
        "####.......####..",  //
        "###.........###..",  //
        "###.........###..",  //
        "###.........###..",  //
        "##...........##..",  //
        "##...........##..",  //
        "##...............",  //
        "###...........##.",  //
        "###...........###",  //
        "###..........###.",  //
        "###.........###..",  //
        "###.........###..",  //
        "###........###...",  //
        "###........###...",  //
        "##############...",  //
        "###############..",  //
        "##############...",  //
    };
}

// A squared receipt 0: straight sides, each corner rounded off by a pixel.
inline std::vector<std::string> SquaredZero() {
    return Concat({{".##########.", "############"},
                   Rows(16, "###......###"),
                   {"############", ".##########."}});
}

// The heavy face's c and e share their lower half: the open side and the foot.
inline std::vector<std::string> WithHeavyLowerHalf(std::vector<std::string> upper) {
    const std::vector<std::string> lower = {
        ".#####...........",  //
        ".#####...........",  //
        ".#####...........",  //
        ".#####.........#.",  //
        "..####.........#.",  //
        "...###........##.",  //
        "...####......###.",  //
        "....###########..",  //
        ".....##########..",  //
        "......#######....",  //
    };
    return Concat({upper, lower});
}

inline std::vector<std::string> HeavyBallC() {
    return WithHeavyLowerHalf({
        "........####.....",  //
        "......########...",  //
        "....###########..",  //
        "...#####....####.",  //
        "...####.....####.",  //
        "...###......####.",  //
        "..####.....#####.",  //
        ".#####.....#####.",  //
        ".#####......###..",  //
        ".#####......#....",  //
    });
}

// The 'e' drawn with its bar on the given row, as `bar` (from column 1).
inline std::vector<std::string> HeavyE(const std::string& bar, int barRow = 9) {
    std::vector<std::string> rows = WithHeavyLowerHalf({
        "........####.....",  //
        "......########...",  //
        "....####...####..",  //
        "...####.....####.",  //
        "..####......####.",  //
        ".####.......####.",  //
        ".####.......####.",  //
        ".####.......####.",  //
        ".####.......####.",  //
        ".################",  //
    });
    rows[barRow] = "." + bar;
    return rows;
}

inline std::vector<std::string> BarredE() { return HeavyE("################"); }
inline std::vector<std::string> EWornAtJoint() { return HeavyE("####..##########"); }
inline std::vector<std::string> EBrokenInMiddle() { return HeavyE("#######...######"); }
inline std::vector<std::string> EFilledEye() {
    std::vector<std::string> rows = BarredE();
    for (int y = 2; y < 9; ++y)
        for (size_t x = rows[y].find('#'); x <= rows[y].rfind('#'); ++x) rows[y][x] = '#';
    return rows;
}

}  // namespace latin_test
