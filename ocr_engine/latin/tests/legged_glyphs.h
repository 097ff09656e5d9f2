// Drawn 'h' and 'b' glyphs of a worn book face for the leg test: an h with
// foot serifs, one whose feet ran together into a bar, a sans h, and b's whose
// bowl is whole or has come off its stem at the foot.
#pragma once

#include <string>
#include <vector>

namespace latin_test {

// The stem and the upper part both letters share, then `lower` below.
inline std::vector<std::string> Ascender(const std::vector<std::string>& lower) {
    std::vector<std::string> rows = {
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
    };
    rows.insert(rows.end(), lower.begin(), lower.end());
    return rows;
}

inline std::vector<std::string> SerifH(const std::string& feet = "#########.######") {
    std::vector<std::string> lower(10, "..####......###.");
    lower.push_back(feet);
    return Ascender(lower);
}

inline std::vector<std::string> SansH() {
    return Ascender(std::vector<std::string>(11, "..####......###."));
}

inline std::vector<std::string> RoundB(const std::string& foot = "..###########...") {
    std::vector<std::string> lower = {
        "..####......####",  //
        "..####......####",  //
        "..####......####",  //
        "..####......####",  //
        "..####......####",  //
        "..####......####",  //
        "..####.....####.",  //
        "..####....####..",  //
        "..#####..####...",  //
    };
    lower.push_back(foot);
    lower.push_back("..##.######.....");
    return Ascender(lower);
}

}  // namespace latin_test
