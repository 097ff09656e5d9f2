// FreeType rendering of single characters with scan-like degradations, for the
// model generator and the accuracy bench.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chinese_model {

struct FontChoice {
    std::string path;
    int faceIndex = 0;
    std::string name;  // short label used in reports and exclusions
};

// One rendering's conditions. Fractions are fixed-point so that runs give the
// same bytes on every machine.
struct Degradation {
    int pixelSize = 48;          // em size in pixels
    int emboldenQ6 = 0;          // outline emboldening in 1/64 px (negative thins)
    int rotationMilliDeg = 0;    // rotation about the origin
    int phaseX = 0, phaseY = 0;  // sub-pixel shift, 1/64 px
    // 0 none; 1 a 3x3 [1 2 1] kernel; 2 a scan's optics at 300 dpi, three
    // passes of a 3-pixel box each way ([1 3 6 7 6 3 1]/27, sigma 1.4 px)
    int blur = 0;
    // Smooth warp of each axis, x' = x + warp/1000 * E/(2 pi) * sin(2 pi x/E +
    // phase) with E the em size: shifts the proportions of a glyph's parts the
    // way faces differ. |warp| < 1000 keeps the map monotone.
    int warpX = 0, warpY = 0;            // permille
    int warpPhaseX = 0, warpPhaseY = 0;  // degrees
    int noise = 0;                       // amplitude of uniform grey noise (0..255)
    int threshold = 128;                 // grey level (0..255) from which a pixel is ink
    uint64_t seed = 1;                   // noise generator seed
};

struct GlyphImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // one byte per pixel, 1 ink
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Opens the fonts; returns an empty string or a message.
    std::string Open(const std::vector<FontChoice>& fonts);
    int FontCount() const { return static_cast<int>(faces_.size()); }
    bool HasGlyph(int font, uint32_t cp) const;
    // Renders cp; false when the font lacks it or nothing is left of it.
    bool Render(int font, uint32_t cp, const Degradation& d, GlyphImage* out);

private:
    void* library_ = nullptr;
    std::vector<void*> faces_;
};

// splitmix64: a small deterministic generator.
inline uint64_t NextRandom(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
inline int RandomRange(uint64_t* state, int lo, int hi) {  // inclusive
    return lo + static_cast<int>(NextRandom(state) % static_cast<uint64_t>(hi - lo + 1));
}

// Parses "path[:faceIndex][=name]".
FontChoice ParseFontChoice(const std::string& text);

}  // namespace chinese_model
