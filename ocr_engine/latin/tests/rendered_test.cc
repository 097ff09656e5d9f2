// The compiled-in model against glyphs rendered from installed faces: the
// engine's features must match those the model was made with, so a change to
// the feature code without a new model shows here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/glyphs/look_alike.h"
#include "kvtest/render.h"

using namespace glyphcore;

namespace {

// Reads every glyph of a line; returns the share read right (shapes merged).
double ReadLine(LatinState* s, const std::string& text, const std::string& font, double points,
                int dpi) {
    kvtest::TextStyle style;
    style.font_path = font;
    style.point_size = points;
    style.letter_spacing = 8;  // isolated glyphs
    const kvtest::Page page = kvtest::render_line(text, style, dpi);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    int right = 0, total = 0;
    for (const kvtest::GlyphTruth& g : page.lines().at(0).glyphs) {
        if (g.box.empty()) continue;
        const int w = g.box.width(), h = g.box.height(), stride = (w + 7) / 8;
        std::vector<uint8_t> bits(static_cast<size_t>(stride) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (img.ink(g.box.left + x, g.box.top + y))
                    bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        uint16_t codes[10], dist[10], flags[10];
        uint8_t projected[64];
        const int n = ClassifyGlyphBitmap(s, bits.data(), w, h, codes, dist, flags, projected);
        ++total;
        if (n > 0 && LookAlikeShape(codes[0]) == LookAlikeShape(static_cast<int>(g.ch))) ++right;
    }
    return total ? static_cast<double>(right) / total : 0.0;
}

const char kSample[] = "Hamburgefonstiv QUICK brown fox 0123456789 (x+y)=z? #1 & @5% $3";

}  // namespace

TEST(LatinModel, ReadsRenderedGlyphsOfTheInstalledFaces) {
    LatinState* s = nullptr;
    ASSERT_EQ(CreateLatinState(&s, 101, 0, 0, 0), 0);
    for (const std::string& font :
         {kvtest::latin_serif_font(), kvtest::latin_sans_font(), kvtest::latin_mono_font()}) {
        EXPECT_GE(ReadLine(s, kSample, font, 11, 300), 0.95) << font;
        EXPECT_GE(ReadLine(s, kSample, font, 10, 200), 0.95) << font;
    }
    DestroyLatinState(s);
}
