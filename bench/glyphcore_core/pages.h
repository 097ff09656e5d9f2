// Rendered pages shared by the benchmark programs.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "bit_tables.h"
#include "kvtest/render.h"
#include "rendered_bits.h"

namespace bench {

using glyphcore::fixture::Bits;

// Adds random words, separated by spaces, until the length reaches `chars`. A line can therefore
// run over by up to one word, and "1999" puts digits among the letters.
inline std::string LatinLine(std::mt19937& rng, int chars) {
    static const std::vector<std::string> words = {
        "the",     "quick", "brown", "fox",    "jumps", "over",    "lazy",   "dog", "paper",
        "scanner", "light", "image", "layout", "glyph", "quality", "typing", "1999"};
    std::string s;
    while (static_cast<int>(s.size()) < chars) {
        if (!s.empty()) s += ' ';
        s += words[rng() % words.size()];
    }
    return s;
}

// Each character here is three bytes in UTF-8, so `glyphs` counts characters rather than bytes.
inline std::string HanziLine(std::mt19937& rng, int glyphs) {
    static const std::vector<std::string> hanzi = {"中", "国", "文", "字", "识", "别", "系", "统",
                                                   "图", "像", "扫", "描", "页", "面", "行", "列"};
    std::string s;
    for (int i = 0; i < glyphs; ++i) s += hanzi[rng() % hanzi.size()];
    return s;
}

// An A4 page at 300 dpi with `lines` lines of 12-point text.
inline kvtest::Page A4Page(bool cjk, int lines, uint32_t seed) {
    // The page is 2480 × 3508 px, which is A4 at 300 dpi. The same seed always gives the same
    // text, so pages match from one run to the next.
    kvtest::TextStyle style;
    style.font_path = cjk ? kvtest::cjk_song_font() : kvtest::latin_mono_font();
    style.point_size = 12;
    std::mt19937 rng(seed);
    std::vector<std::string> text;
    for (int i = 0; i < lines; ++i) text.push_back(cjk ? HanziLine(rng, 40) : LatinLine(rng, 62));
    kvtest::Page page(2480, 3508);
    page.text_block(180, 200, text, style, 1.4);
    return page;
}

}  // namespace bench
