// Image files shaped like the real-world ones that once broke the readers:
// hostile chunk lengths, decompression bombs, 16-bit interlacing,
// transparency, Adobe CMYK and turned TIFFs. Made by code (the reader tests
// build them in a temporary folder; make_reader_corpus writes them into the
// fuzz corpora).
#pragma once

#include <string>
#include <vector>

namespace imgtest {

struct RealWorldFile {
    std::string name;       // file name; its extension picks the reader
    std::string corpusDir;  // corpus folder of the reader (jpeg, tiff, png, gif)
};

// Every file MakeRealWorldFile knows.
const std::vector<RealWorldFile>& RealWorldFiles();

// Writes the named file at `path`; false when the name is unknown or writing failed.
bool MakeRealWorldFile(const std::string& name, const std::string& path);

// Sizes the files are made with, for the tests' expectations.
inline constexpr int kBombSide = 14000;  // 196 megapixels: past the default budget
inline constexpr int kTurnedWidth = 3, kTurnedHeight = 2;

// Grey value stored at (x, y) of the turned TIFFs (stored order): all distinct.
inline int TurnedValue(int x, int y) { return 40 + 30 * (y * kTurnedWidth + x); }

// 16-bit sample of the interlaced PNGs at (x, y): covers the range unevenly so
// that every rounding of the reduction to 8 bits shows.
inline int Wide16Value(int x, int y) { return (x * 977 + y * 4099 + 123) % 65536; }
inline constexpr int kWideSide = 33;  // odd, so the last Adam7 passes are partial

}  // namespace imgtest
