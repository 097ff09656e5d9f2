// Rendered Chinese prose pages for the page-level tests and the page bench:
// A4 pages of running text in one or two columns (or vertical columns), with
// optional scan-like degradation and quarter turns, and their true text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvtest/render.h"

namespace glyphcore::pages {

struct PageSetup {
    std::string fontPath;
    int faceIndex = 0;
    double pointSize = 10.5;
    int dpi = 300;
    int columns = 1;        // 1 or 2 (horizontal text)
    bool vertical = false;  // vertical columns, read right to left
    bool traditional = false;
    bool degrade = false;   // blur, noise and a 1 degree skew
    int quarterTurns = 0;   // clockwise quarter turns of the finished page
    int firstSentence = 0;  // where the prose starts
    int lineLimit = 0;      // 0: fill the page
    int perLine = 0;        // characters per line or column; 0: fill the width
    double leading = 0;     // line pitch in ems; 0: the default 1.5
    uint32_t seed = 1;
};

// Scan-like degradation in parts, for pages that show one at a time: a
// 1 degree skew, a pixel's blur (at 300 dpi and above) and grey noise.
struct ScanDegradation {
    bool skew = false;
    bool blur = false;
    bool noise = false;
};
inline constexpr ScanDegradation kFullScan{true, true, true};

// Skews and blurs `page` as `degradation` asks; returns the noise level to
// pass to Page::to_image (0 when no noise is asked for).
int Degrade(kvtest::Page& page, const ScanDegradation& degradation);

struct RenderedPage {
    kvtest::Image image;  // 8-bit grey, 0 black
    std::string truth;    // UTF-8, reading order, no whitespace
};

// Throws std::runtime_error when the font cannot be opened.
RenderedPage RenderPage(const PageSetup& setup);

// The unseen faces: Noto Serif CJK SC (Song) and Droid Sans Fallback (Hei).
std::string SongFontPath();
int SongFaceIndex();
std::string HeiFontPath();

// UTF-8 text of an OcrBlock's codes (kind 1 GB, 2 BIG5), lines joined by
// newlines; the caller passes the code array of every line.
std::string CodesToUtf8(const std::vector<std::vector<uint16_t>>& lines, int kind);
// Character error rate in percent: Levenshtein distance over code points,
// whitespace ignored, divided by the truth's length.
double CharacterErrorRate(const std::string& truthUtf8, const std::string& readUtf8);

}  // namespace glyphcore::pages
