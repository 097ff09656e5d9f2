// English sample text for rendered tests: pangram lines, so a few lines show
// every letter, with the punctuation of running prose.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kvtest {

// The first `count` of seven pangram lines (all of them by default).
inline std::vector<std::string> pangram_lines(size_t count = 7) {
    static const char* const kLines[] = {
        "The quick brown fox jumps over the lazy dog",
        "while five boxing wizards jump quickly at dawn.",
        "Pack my box with five dozen liquor jugs, please;",
        "how vexingly quick daft zebras jump over logs!",
        "Jackdaws love my big sphinx of quartz, they say.",
        "Bright vixens jump; dozy fowl quack at the pond.",
        "Waltz, bad nymph, for quick jigs vex the crowd.",
    };
    constexpr size_t kCount = sizeof(kLines) / sizeof(kLines[0]);
    return std::vector<std::string>(kLines, kLines + (count < kCount ? count : kCount));
}

}  // namespace kvtest
