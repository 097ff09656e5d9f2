// Renders one text line at 300 dpi with FreeType into a 1-bit strip, with the
// true ink box of every character, for the segmentation tests and the line
// bench. Unlike the shared test renderer it opens any face of a collection
// (Noto CJK keeps its Chinese faces behind the Japanese one) and draws the
// scan-like degradations, slant and underline the segmentation must handle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glyphcore::testing {

struct LineStyle {
    std::string fontPath;
    int faceIndex = 0;
    double pointSize = 12.0;
    int dpi = 300;
    // Degradation: outline emboldening in 1/64 px (negative thins), a 3 x 3
    // blur, uniform grey noise of +-noise levels, and the grey level (0..255)
    // from which a pixel is ink.
    int emboldenQ6 = 0;
    bool blur = false;
    int noise = 0;
    int threshold = 128;
    // When set, the threshold comes from the scanned page instead, as a
    // grey scan is binarised on its way to the recogniser: given the
    // histogram of the noisy grey strip (256 levels, 0 black), it returns
    // the level at or below which a pixel is ink.
    std::function<int(const uint32_t* histogram)> thresholdOfHistogram;
    uint32_t seed = 1;
    double slantDegrees = 0.0;  // italic shear: tops lean right
    bool underline = false;     // a rule under the whole line
    int margin = 6;             // paper around the ink, pixels
};

struct CharTruth {
    char32_t ch = 0;
    int left = 0, top = 0, right = -1, bottom = -1;  // ink box in the strip; empty for a space
    // Columns of the character's ink as scanned: every ink pixel of the strip
    // that the character's outline covers or, with blur, touches, noise
    // included (a segmenter cannot tell noise on a stroke from the stroke).
    int scanLeft = 0, scanRight = -1;
    // The character's advance (its cell along the line) in strip columns.
    int cellLeft = 0, cellRight = -1;
};

struct RenderedLine {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;  // rows of (width+7)/8 bytes, MSB first, 1 = ink
    std::vector<CharTruth> chars;
    std::u32string text;
    int threshold = 0;  // the coverage (0..255) from which a pixel became ink
};

// Throws std::runtime_error when the font cannot be opened.
RenderedLine RenderLine(const std::string& utf8, const LineStyle& style);

std::u32string DecodeUtf8(const std::string& utf8);

}  // namespace glyphcore::testing
