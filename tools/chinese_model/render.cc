// FreeType rendering with degradations: outline emboldening or thinning, small
// rotations, sub-pixel phase, blur, uniform noise and a binarisation threshold.
#include "render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRIGONOMETRY_H

#include <algorithm>
#include <cmath>

namespace chinese_model {
namespace {

constexpr int kMargin = 3;  // blank pixels kept around the rendering (the scan blur's reach)
// Degradation::blur value that selects ScanBlur; any other nonzero value selects the 3x3 blur in
// Render.
constexpr int kScanBlur = 2;
// Three passes of a 3-pixel box: [1 3 6 7 6 3 1] / 27, the page renderer's blur
// of radius 1 that the scan-like test pages get at 300 dpi.
constexpr int kScanKernel[] = {1, 3, 6, 7, 6, 3, 1};
constexpr int kScanKernelSum = 27;
// Half the kernel's width: seven taps centred on the pixel, equal to kMargin so one pass of spread
// stays inside the padding.
constexpr int kScanReach = 3;

// The scan kernel across, then down, rounding once at the end; pixels past
// the edge read blank.
void ScanBlur(std::vector<int>* grey, int w, int h) {
    // Intermediate sums are kept unrounded (up to 27 * 255 each), so the only rounding is the
    // final divide by 27 * 27 = 729. Example: a lone 255 pixel becomes (255 * 49 + 364) / 729 = 17
    // at its centre.
    std::vector<int> across(grey->size(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int s = 0;
            for (int k = -kScanReach; k <= kScanReach; ++k) {
                if (x + k >= 0 && x + k < w)
                    s += kScanKernel[k + kScanReach] * (*grey)[y * w + x + k];
            }
            across[y * w + x] = s;
        }
    }
    constexpr int kTotal = kScanKernelSum * kScanKernelSum;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int s = 0;
            for (int k = -kScanReach; k <= kScanReach; ++k) {
                if (y + k >= 0 && y + k < h)
                    s += kScanKernel[k + kScanReach] * across[(y + k) * w + x];
            }
            (*grey)[y * w + x] = (s + kTotal / 2) / kTotal;
        }
    }
}

// sin and cos in 16.16 of a rotation in millidegrees, from FreeType's own
// fixed-point trigonometry so that results are identical everywhere.
FT_Matrix RotationMatrix(int milliDeg) {
    // FT_Angle counts degrees in 16.16, so 1500 millidegrees give 1.5 * 65536 = 98304; the
    // division truncates towards zero.
    const FT_Angle a = static_cast<FT_Angle>((static_cast<int64_t>(milliDeg) << 16) / 1000);
    FT_Vector v;
    // FT_Vector_Unit yields (cos, sin) in 16.16.
    FT_Vector_Unit(&v, a);
    FT_Matrix m;
    // The rotation [cos -sin; sin cos], counter-clockwise in FreeType's y-up outline space, about
    // the glyph origin.
    m.xx = v.x;
    m.xy = -v.y;
    m.yx = v.y;
    m.yy = v.x;
    return m;
}

// The warp of one coordinate (26.6 pixels) with FreeType's fixed-point sine.
FT_Pos Warp(FT_Pos v, FT_Pos em, int permille, int phaseDeg) {
    // No warp for permille 0 or a non-positive em, which would divide by zero below.
    if (permille == 0 || em <= 0) return v;
    // Angle 2 pi v / em + phase in 16.16 degrees.
    const FT_Angle a = static_cast<FT_Angle>((static_cast<int64_t>(v) * 360 * 65536) / em +
                                             static_cast<int64_t>(phaseDeg) * 65536);
    // The amplitude em * permille / (1000 * 2 pi) bounds the displacement's slope by
    // permille/1000, so each axis stays monotonic while permille < 1000. Example: pixelSize 32
    // gives em 2048, and permille 10 moves points by at most about 3 units of 1/64 pixel.
    const int64_t sine = FT_Sin(a);  // 16.16
    // amplitude = permille/1000 * em / (2 pi); 2 pi ~ 6283/1000.
    return static_cast<FT_Pos>(v + (static_cast<int64_t>(permille) * em * sine) /
                                       (6283 * int64_t{65536}));
}

}  // namespace

// library_ stays null when FreeType fails to start; Open then reports that instead of using it.
Renderer::Renderer() {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) == 0) library_ = lib;
}

Renderer::~Renderer() {
    // Faces are released before the library that owns them.
    for (void* f : faces_) FT_Done_Face(static_cast<FT_Face>(f));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Appends faces in the given order; a font index in HasGlyph and Render is a position in this list
// across all calls. Stops at the first font that fails, keeping the faces opened before it.
std::string Renderer::Open(const std::vector<FontChoice>& fonts) {
    if (!library_) return "FreeType did not start";
    for (const FontChoice& font : fonts) {
        FT_Face face = nullptr;
        if (FT_New_Face(static_cast<FT_Library>(library_), font.path.c_str(), font.faceIndex,
                        &face) != 0) {
            return "cannot open font " + font.path;
        }
        faces_.push_back(face);
    }
    return {};
}

bool Renderer::HasGlyph(int font, uint32_t cp) const {
    // Glyph index 0 is FreeType's missing glyph; font must be an index that Open has filled.
    return FT_Get_Char_Index(static_cast<FT_Face>(faces_[font]), cp) != 0;
}

bool Renderer::Render(int font, uint32_t cp, const Degradation& d, GlyphImage* out) {
    FT_Face face = static_cast<FT_Face>(faces_[font]);
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0) return false;
    if (FT_Set_Pixel_Sizes(face, 0, d.pixelSize) != 0) return false;
    // Unhinted outlines with embedded bitmaps ignored, so every size and degradation starts from
    // the same outline.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    // Strength is in 26.6 units; negative values thin the strokes.
    if (d.emboldenQ6 != 0) FT_Outline_Embolden(&slot->outline, d.emboldenQ6);
    // Steps run in a fixed order: embolden, warp, rotate about the origin, then the sub-pixel
    // shift, so the shift is never rotated.
    if (d.warpX != 0 || d.warpY != 0) {
        // em is the pixel size in 26.6, the warp's wavelength; each axis is warped by its own
        // coordinate.
        const FT_Pos em = static_cast<FT_Pos>(d.pixelSize) * 64;
        FT_Outline& o = slot->outline;
        for (int i = 0; i < o.n_points; ++i) {
            o.points[i].x = Warp(o.points[i].x, em, d.warpX, d.warpPhaseX);
            o.points[i].y = Warp(o.points[i].y, em, d.warpY, d.warpPhaseY);
        }
    }
    if (d.rotationMilliDeg != 0) {
        FT_Matrix m = RotationMatrix(d.rotationMilliDeg);
        FT_Outline_Transform(&slot->outline, &m);
    }
    // phaseX and phaseY are in 26.6: 32 shifts by half a pixel, moving the sampling grid under the
    // outline.
    FT_Outline_Translate(&slot->outline, d.phaseX, d.phaseY);
    // Antialiased 8-bit coverage, 0..255.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = slot->bitmap;
    const int bw = static_cast<int>(bm.width), bh = static_cast<int>(bm.rows);
    if (bw <= 0 || bh <= 0) return false;
    // kMargin blank pixels on each side let the blur spread ink without clipping.
    const int w = bw + 2 * kMargin, h = bh + 2 * kMargin;
    std::vector<int> grey(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw; ++x) {
            grey[(y + kMargin) * w + x + kMargin] = bm.buffer[y * bm.pitch + x];
        }
    }
    if (d.blur == kScanBlur) {
        ScanBlur(&grey, w, h);
    } else if (d.blur) {
        // Binomial [1 2 1] by [1 2 1] over 16, truncated; the outermost ring stays 0, which the
        // blank margin makes harmless.
        std::vector<int> tmp(grey.size(), 0);
        for (int y = 1; y + 1 < h; ++y) {
            for (int x = 1; x + 1 < w; ++x) {
                int s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        s += grey[(y + dy) * w + x + dx] * (2 - std::abs(dx)) * (2 - std::abs(dy));
                tmp[y * w + x] = s / 16;
            }
        }
        grey.swap(tmp);
    }
    // The noise stream restarts from d.seed on each call.
    uint64_t rng = d.seed;
    out->width = w;
    out->height = h;
    out->pixels.assign(grey.size(), 0);
    int ink = 0;
    for (size_t i = 0; i < grey.size(); ++i) {
        int g = grey[i];
        if (d.noise > 0) g += RandomRange(&rng, -d.noise, d.noise);
        // A pixel is ink when its blurred, noised level reaches the threshold.
        if (g >= d.threshold) {
            out->pixels[i] = 1;
            ++ink;
        }
    }
    // True only with at least two ink pixels; out is filled either way.
    return ink > 1;
}

// Parses PATH[:FACE][=NAME]: "fonts/a.ttc:2=serif" gives path fonts/a.ttc, face 2, name serif.
FontChoice ParseFontChoice(const std::string& text) {
    FontChoice font;
    std::string rest = text;
    // The first '=' splits off the name, so a name may contain '=' but a path may not.
    const size_t eq = rest.find('=');
    if (eq != std::string::npos) {
        font.name = rest.substr(eq + 1);
        rest = rest.substr(0, eq);
    }
    // Only a last colon followed by digits alone marks a face index; "dir:x/a.ttf" stays whole as
    // the path.
    const size_t colon = rest.rfind(':');
    if (colon != std::string::npos && colon + 1 < rest.size() &&
        std::all_of(rest.begin() + colon + 1, rest.end(), ::isdigit)) {
        font.faceIndex = std::stoi(rest.substr(colon + 1));
        rest = rest.substr(0, colon);
    }
    font.path = rest;
    // Default name: the file name with its face index, e.g. "fonts/a.ttc:2" is named "a.ttc:2".
    if (font.name.empty()) {
        const size_t slash = rest.rfind('/');
        font.name = rest.substr(slash == std::string::npos ? 0 : slash + 1) + ":" +
                    std::to_string(font.faceIndex);
    }
    return font;
}

}  // namespace chinese_model
