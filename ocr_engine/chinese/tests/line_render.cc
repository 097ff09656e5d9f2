// FreeType line rendering for the segmentation tests and the line bench.
//
// Method: glyph outlines are (optionally) emboldened and sheared, rendered
// anti-aliased at the pen position and merged into a grey canvas with max; a
// character's truth box is the bounds of the ink pixels it covers that were
// ink before the noise too and touch at least two other ink pixels (stray
// pixels are no part of a character); its scanned box also takes the ink that
// noise added on and beside its strokes. Blur, noise and the threshold
// then turn the canvas into the 1-bit strip.
#include "line_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace glyphcore::testing {
namespace {

// Canvas grey values are ink coverage, 0 for paper and 255 for full ink; the blur, the noise clamp
// and the histogram flip all use this scale.
constexpr double kPointsPerInch = 72.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kInkLevel = 255;  // full coverage on the canvas

// Owns the FreeType library and face handles so that every return, including the throw after a
// failed open, releases them; the face is released before the library.
struct Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

// A linear congruential step on the caller's state; it returns the top 24 bits, so the same seed
// always gives the same noise.
uint32_t NextRandom(uint32_t* s) {
    *s = *s * 1664525u + 1013904223u;
    return *s >> 8;
}

}  // namespace

std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte alone sets the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // anything else four.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        // Each following byte adds its low six bits; a sequence cut off at the end of the string
        // keeps only the bits read, and i then steps past the end, which ends the loop.
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

RenderedLine RenderLine(const std::string& utf8, const LineStyle& st) {
    Face f;
    if (FT_Init_FreeType(&f.lib) != 0 ||
        FT_New_Face(f.lib, st.fontPath.c_str(), st.faceIndex, &f.face) != 0) {
        throw std::runtime_error("cannot open font " + st.fontPath);
    }
    // Pixels per em: 12 pt at 300 dpi gives 12 * 300 / 72 = 50.
    const int px = static_cast<int>(std::lround(st.pointSize * st.dpi / kPointsPerInch));
    FT_Set_Pixel_Sizes(f.face, 0, px);
    RenderedLine line;
    line.text = DecodeUtf8(utf8);
    // Canvas: the em box per character plus room for slant and margins.
    const int slantRoom =
        static_cast<int>(std::ceil(px * std::tan(std::abs(st.slantDegrees) * kPi / 180)));
    // For three characters at 50 px with no slant: 3 * 50 + 100 = 250 columns, an em of room on
    // top of the advances.
    const int canvasW = static_cast<int>(line.text.size()) * px + 2 * px + slantRoom;
    const int canvasH = 2 * px;
    // The baseline sits 1.1 em down a canvas 2 em high (55 of 100 rows at 50 px), which leaves
    // room for descenders and the underline.
    const int baseline = (px * 11) / 10;
    std::vector<uint8_t> grey(static_cast<size_t>(canvasW) * canvasH, 0);
    std::vector<std::vector<int>> own(line.text.size());  // pixel indices of each character
    // A 16.16 matrix with x' = x + tan(slant) * y; FreeType's y grows upward, so a positive slant
    // moves points above the baseline to the right.
    FT_Matrix shear{
        0x10000,
        static_cast<FT_Fixed>(std::lround(std::tan(st.slantDegrees * kPi / 180) * 0x10000)), 0,
        0x10000};
    int penX = px / 2 + 64 * 0;
    // The pen is kept in 26.6 fixed point, 1/64 px, and starts half an em in from the left edge.
    int penQ6 = penX * 64;
    std::vector<std::pair<int, int>> cells(line.text.size(), {0, -1});
    for (size_t i = 0; i < line.text.size(); ++i) {
        cells[i].first = penQ6 >> 6;
        // The cell is set to empty before loading, so a glyph that fails to load keeps an empty
        // cell and leaves the pen where it was.
        cells[i].second = (penQ6 >> 6) - 1;
        const FT_UInt index = FT_Get_Char_Index(f.face, line.text[i]);
        // Without hinting the outline keeps its exact shape, so the fractional pen position
        // applied below changes the rendered pixels.
        if (FT_Load_Glyph(f.face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) continue;
        FT_GlyphSlot slot = f.face->glyph;
        const FT_Pos advance = slot->advance.x;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
            if (st.emboldenQ6 != 0) FT_Outline_Embolden(&slot->outline, st.emboldenQ6);
            if (st.slantDegrees != 0.0) FT_Outline_Transform(&slot->outline, &shear);
            // Only the fraction of the pen is applied to the outline; the whole pixels are added
            // to bitmap_left when the bitmap is placed.
            FT_Outline_Translate(&slot->outline, penQ6 & 63, 0);
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_Bitmap& bm = slot->bitmap;
                const int x0 = (penQ6 >> 6) + slot->bitmap_left, y0 = baseline - slot->bitmap_top;
                for (unsigned y = 0; y < bm.rows; ++y) {
                    for (unsigned x = 0; x < bm.width; ++x) {
                        const int cx = x0 + static_cast<int>(x), cy = y0 + static_cast<int>(y);
                        if (cx < 0 || cy < 0 || cx >= canvasW || cy >= canvasH) continue;
                        const uint8_t v = bm.buffer[y * bm.pitch + x];
                        uint8_t& g = grey[static_cast<size_t>(cy) * canvasW + cx];
                        g = std::max(g, v);
                        // Every pixel with any coverage is recorded for this character, even where
                        // a neighbour also covers it, so one pixel can belong to two characters.
                        if (v > 0) own[i].push_back(cy * canvasW + cx);
                    }
                }
            }
        }
        // The unrounded 26.6 advance is added up, so rounding never drifts along the line; the
        // cell then ends on the column before the next pen.
        penQ6 += static_cast<int>(advance);
        cells[i].second = (penQ6 >> 6) - 1;
    }
    if (st.underline) {
        // The rule starts 1/8 em below the baseline and is px/16 rows thick, at least 2. It is not
        // entered in own, so no truth box counts its pixels.
        const int y = baseline + px / 8, thick = std::max(2, px / 16);
        for (int yy = y; yy < y + thick && yy < canvasH; ++yy)
            for (int x = px / 2; x < (penQ6 >> 6); ++x)
                grey[static_cast<size_t>(yy) * canvasW + x] = 255;
    }
    if (st.blur) {
        std::vector<uint8_t> tmp(grey.size(), 0);
        // A separable 1-2-1 kernel whose weights sum to 16. The outermost rows and columns are
        // left at 0.
        for (int y = 1; y + 1 < canvasH; ++y)
            for (int x = 1; x + 1 < canvasW; ++x) {
                int s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        s += grey[(y + dy) * canvasW + x + dx] * (2 - std::abs(dx)) *
                             (2 - std::abs(dy));
                tmp[y * canvasW + x] = static_cast<uint8_t>(s / 16);
            }
        grey.swap(tmp);
    }
    uint32_t rng = st.seed;
    std::vector<int> noisy(grey.size());
    for (size_t i = 0; i < grey.size(); ++i) {
        int g = grey[i];
        // Only pixels that already hold ink get noise, so the paper stays clean. With noise 20 the
        // offset is drawn from -20..20 (41 values).
        if (st.noise > 0 && g > 0)
            g += static_cast<int>(NextRandom(&rng) % (2 * st.noise + 1)) - st.noise;
        noisy[i] = std::clamp(g, 0, kInkLevel);
    }
    int threshold = st.threshold;
    if (st.thresholdOfHistogram) {
        // The canvas holds ink coverage; a scanned page holds brightness.
        uint32_t histogram[kInkLevel + 1] = {};
        // The histogram is indexed by brightness, 255 - coverage. A callback returning 127 gives
        // threshold 128: brightness <= 127 is the same as coverage >= 128.
        for (int g : noisy) ++histogram[kInkLevel - g];
        threshold = kInkLevel - st.thresholdOfHistogram(histogram);
    }
    line.threshold = threshold;
    std::vector<uint8_t> ink(grey.size(), 0), clean(grey.size(), 0);
    int minX = canvasW, minY = canvasH, maxX = -1, maxY = -1;
    for (int y = 0; y < canvasH; ++y)
        for (int x = 0; x < canvasW; ++x) {
            const size_t i = static_cast<size_t>(y) * canvasW + x;
            // clean thresholds the canvas before noise (after blur) and ink thresholds it after;
            // the truth box needs both, while the strip and the scanned columns use ink alone.
            clean[i] = grey[i] >= threshold;
            if (noisy[i] >= threshold) {
                ink[i] = 1;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    // With no ink at all the line keeps width and height 0 and no character entries.
    if (maxX < 0) return line;
    // The margin can reach past the canvas; the cells outside it are written as paper below.
    const int ox = minX - st.margin, oy = minY - st.margin;
    line.width = maxX - minX + 1 + 2 * st.margin;
    line.height = maxY - minY + 1 + 2 * st.margin;
    // Rows are padded to whole bytes: a width of 13 takes 2 bytes per row.
    const int bytes = (line.width + 7) / 8;
    line.bits.assign(static_cast<size_t>(bytes) * line.height, 0);
    for (int y = 0; y < line.height; ++y)
        for (int x = 0; x < line.width; ++x) {
            const int cx = x + ox, cy = y + oy;
            if (cx < 0 || cy < 0 || cx >= canvasW || cy >= canvasH) continue;
            if (ink[static_cast<size_t>(cy) * canvasW + cx])
                line.bits[y * bytes + x / 8] |= 0x80 >> (x % 8);
        }
    // Counts ink among the 8 neighbours of a flat canvas index; stroke pixels have at least 2 of
    // them, and a lone noise speck has fewer.
    auto inkNeighbours = [&](int p) {
        int neighbours = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int q = p + dy * canvasW + dx;
                if ((dx || dy) && q >= 0 && q < static_cast<int>(ink.size())) neighbours += ink[q];
            }
        return neighbours;
    };
    const int reach = st.blur ? 1 : 0;  // the blur spreads a character by one pixel
    for (size_t i = 0; i < line.text.size(); ++i) {
        CharTruth t;
        t.ch = line.text[i];
        t.cellLeft = cells[i].first - ox;
        t.cellRight = cells[i].second - ox;
        // Scanned columns take every ink pixel within reach of the character's outline, including
        // ink that noise added; only columns are kept.
        for (int p : own[i]) {
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int q = p + dy * canvasW + dx;
                    if (q < 0 || q >= static_cast<int>(ink.size()) || !ink[q]) continue;
                    if (inkNeighbours(q) < 2) continue;
                    const int x = q % canvasW - ox;
                    // right < left marks a box that is still empty (the defaults are 0 and -1), so
                    // the first pixel found sets both edges.
                    if (t.scanRight < t.scanLeft) t.scanLeft = t.scanRight = x;
                    t.scanLeft = std::min(t.scanLeft, x);
                    t.scanRight = std::max(t.scanRight, x);
                }
        }
        for (int p : own[i]) {
            if (!ink[p] || !clean[p]) continue;  // visible ink of the character
            if (inkNeighbours(p) < 2) continue;  // a stray pixel is no part of the glyph
            const int x = p % canvasW - ox, y = p / canvasW - oy;
            if (t.right < t.left) {
                t.left = t.right = x;
                t.top = t.bottom = y;
            }
            t.left = std::min(t.left, x);
            t.right = std::max(t.right, x);
            t.top = std::min(t.top, y);
            t.bottom = std::max(t.bottom, y);
        }
        // A character with no qualifying pixel, such as a space, keeps its empty boxes but still
        // gets its cell.
        line.chars.push_back(t);
    }
    return line;
}

}  // namespace glyphcore::testing
