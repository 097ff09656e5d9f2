// Text rendering with FreeType: UTF-8 decoding, glyph layout and the text
// operations of Page.
//
// Method: each glyph is rendered anti-aliased by FreeType at pixel size
// point_size * dpi / 72 (kerning ignored) and its coverage is merged into the
// page with max, so overlapping strokes never exceed full ink. A glyph's truth
// box is the bounds of its own pixels that reach the ink threshold on the
// page; a glyph too faint to reach it keeps the bounds of all its coverage.
// Vertical text stacks glyphs top to bottom, one em (the pixel size) apart,
// centred in the column on their advance, baseline at kVerticalBaseline of
// the em as in the ideographic em box.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "internal.h"
#include "kv/checked_size.h"

namespace kvtest {
namespace detail {

namespace {

constexpr double kVerticalBaseline = 0.88;  // of the em, from the top of the cell
constexpr char32_t kReplacement = 0xFFFD;

// One FreeType library and its open faces per thread: FreeType objects are
// not shared between threads.
class FontCache {
public:
    // A failed start leaves library_ null; the error only surfaces as an exception on the first
    // face() call.
    FontCache() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
        }
    }
    ~FontCache() {
        for (auto& entry : faces_) FT_Done_Face(entry.second);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Faces are cached by path and face index and stay open until the thread's cache is destroyed.
    // A lookup that fails throws and caches nothing.
    FT_Face face(const std::string& path, int faceIndex) {
        if (library_ == nullptr) throw std::runtime_error("kvtest: FreeType failed to start");
        const auto key = std::make_pair(path, faceIndex);
        auto it = faces_.find(key);
        if (it != faces_.end()) return it->second;
        if (path.empty()) throw std::runtime_error("kvtest: no font file given");
        FT_Face face = nullptr;
        if (FT_New_Face(library_, path.c_str(), faceIndex, &face) != 0) {
            throw std::runtime_error("kvtest: cannot open font \"" + path + "\"");
        }
        // A Unicode charmap is required because glyphs are later looked up directly by code point.
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
            FT_Done_Face(face);
            throw std::runtime_error("kvtest: font has no Unicode map \"" + path + "\"");
        }
        faces_.emplace(key, face);
        return face;
    }

private:
    FT_Library library_ = nullptr;
    std::map<std::pair<std::string, int>, FT_Face> faces_;
};

// Rejects point sizes outside (0, 10000] and dpi outside (0, 100000] before anything is sized. The
// char size is set in 26.6 fixed point, so 12 pt becomes 768. Styles that share a face also share
// the FT_Face, so every call sizes it again for the current style.
FT_Face sized_face(const TextStyle& style, int dpi) {
    if (!(style.point_size > 0.0) || style.point_size > 10000.0 || dpi <= 0 || dpi > 100000) {
        throw std::invalid_argument("kvtest: point size and dpi must be positive");
    }
    thread_local FontCache cache;
    FT_Face face = cache.face(style.font_path, style.face_index);
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(style.point_size * 64.0));
    if (FT_Set_Char_Size(face, 0, size, static_cast<FT_UInt>(dpi), static_cast<FT_UInt>(dpi)) !=
        0) {
        throw std::runtime_error("kvtest: cannot size font \"" + style.font_path + "\"");
    }
    return face;
}

// Pixel coordinates are relative to the pen on the baseline, with y pointing down, hence the
// negated bitmap_top. A failed load or render, or a bitmap that is not 8-bit grey or is empty,
// returns a glyph with no pixels.
PlacedGlyph render_glyph(FT_Face face, char32_t ch) {
    PlacedGlyph g;
    g.ch = ch;
    const FT_UInt index = FT_Get_Char_Index(face, ch);
    // Outlines only: embedded bitmap strikes would give 1-bit glyphs at some sizes.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return g;
    }
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
    g.w = static_cast<int>(bm.width);
    g.h = static_cast<int>(bm.rows);
    g.x = face->glyph->bitmap_left;
    g.y = -face->glyph->bitmap_top;
    g.pixels.resize(checked_size(g.w, g.h, 1));
    // Grey levels are stretched to 0..255: with num_grays 16, the level 15 becomes 255.
    const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
    for (int y = 0; y < g.h; ++y) {
        // pitch may be negative for bottom-up bitmaps, and the signed multiply handles that.
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < g.w; ++x) {
            g.pixels[static_cast<size_t>(y) * g.w + x] =
                static_cast<uint8_t>(levels == 255 ? src[x] : src[x] * 255 / levels);
        }
    }
    return g;
}

}  // namespace

// Each byte that cannot start a sequence (a stray continuation byte, or 0xF8-0xFF) becomes one
// U+FFFD. Overlong forms, surrogates and values above 0x10FFFF turn a whole sequence into one
// U+FFFD. For example, C0 80 gives one replacement and decoding continues after both bytes.
std::u32string decode_utf8(const std::string& utf8) {
    std::u32string out;
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            // A truncated sequence resumes at the byte that broke it: E4 B8 41 yields U+FFFD and
            // then 'A'.
            i = ok ? j : std::max(j, i + 1);
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

// For example, 12 pt at 300 dpi gives 50 pixels.
double pixel_size(const TextStyle& style, int dpi) { return style.point_size * dpi / 72.0; }

int ascender_pixels(const TextStyle& style, int dpi) {
    FT_Face face = sized_face(style, dpi);
    // The 26.6 ascender is rounded up to whole pixels.
    return static_cast<int>((face->size->metrics.ascender + 63) / 64);
}

// Horizontal text places each glyph at the rounded pen position and advances by the glyph's
// advance plus letter_spacing. Vertical text gives every glyph one em of height whatever its
// advance. With an em of 50, the first baseline is at 44 and a glyph 50 pixels wide is centred at
// left offset 0.
std::vector<PlacedGlyph> layout_text(const std::u32string& text, const TextStyle& style, int dpi) {
    FT_Face face = sized_face(style, dpi);
    const double em = pixel_size(style, dpi);
    std::vector<PlacedGlyph> glyphs;
    glyphs.reserve(text.size());
    double pen = 0.0;
    for (char32_t ch : text) {
        PlacedGlyph g = render_glyph(face, ch);
        // The advance comes from the glyph slot that render_glyph just filled, so it must be read
        // before the next character is loaded.
        const double advance = face->glyph->advance.x / 64.0;
        if (style.vertical) {
            const int left = static_cast<int>(std::lround((em - advance) / 2.0));
            const int baseline = static_cast<int>(std::lround(pen + em * kVerticalBaseline));
            g.x += left;
            g.y += baseline;
            pen += em + style.letter_spacing;
        } else {
            g.x += static_cast<int>(std::lround(pen));
            pen += advance + style.letter_spacing;
        }
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

// Negative sizes are rejected, then width*bytes and the result times height are each checked in
// size_t; either overflow throws std::length_error.
size_t checked_size(int width, int height, int bytes_per_pixel) {
    if (width < 0 || height < 0 || bytes_per_pixel < 0) {
        throw std::length_error("kvtest: negative image size");
    }
    const std::optional<size_t> row =
        kv::checked_mul(static_cast<size_t>(width), static_cast<size_t>(bytes_per_pixel));
    const std::optional<size_t> total =
        row ? kv::checked_mul(*row, static_cast<size_t>(height)) : std::nullopt;
    if (!total) throw std::length_error("kvtest: image too large");
    return *total;
}

}  // namespace detail

using detail::extend;
using detail::kInkThreshold;
using detail::PlacedGlyph;

// Glyph coverage is merged into the page with max and clipped to the page, so truth boxes hold
// only visible pixels, in page coordinates. A glyph entirely off the page keeps an empty box. The
// line, with its union box, is appended to lines_, where later rotations move it.
Box Page::text(int x, int baseline_y, const std::string& utf8, const TextStyle& style) {
    LineTruth line;
    line.text = detail::decode_utf8(utf8);
    line.vertical = style.vertical;
    const std::vector<PlacedGlyph> glyphs = detail::layout_text(line.text, style, dpi_);
    for (const PlacedGlyph& g : glyphs) {
        GlyphTruth truth;
        truth.ch = g.ch;
        Box faint;
        for (int gy = 0; gy < g.h; ++gy) {
            // Sums are done in long so that a far-off origin plus a glyph offset cannot overflow
            // int.
            const long py = static_cast<long>(baseline_y) + g.y + gy;
            if (py < 0 || py >= height_) continue;
            for (int gx = 0; gx < g.w; ++gx) {
                const long px = static_cast<long>(x) + g.x + gx;
                if (px < 0 || px >= width_) continue;
                const uint8_t c = g.pixels[static_cast<size_t>(gy) * g.w + gx];
                if (c == 0) continue;
                uint8_t& dst = coverage_[static_cast<size_t>(py) * width_ + px];
                if (c > dst) dst = c;
                extend(faint, static_cast<int>(px), static_cast<int>(py));
                if (c >= kInkThreshold)
                    extend(truth.box, static_cast<int>(px), static_cast<int>(py));
            }
        }
        // A glyph that never reaches the threshold falls back to the bounds of all its nonzero
        // coverage.
        if (truth.box.empty()) truth.box = faint;
        extend(line.box, truth.box);
        line.glyphs.push_back(truth);
    }
    const Box box = line.box;
    lines_.push_back(std::move(line));
    return box;
}

std::vector<Box> Page::text_block(int x, int y, const std::vector<std::string>& lines,
                                  const TextStyle& style, double leading) {
    // Lines are pitch = em * leading apart. Vertical lines become columns from right to left: with
    // 3 lines and a pitch of 60, the columns start at x+120, x+60 and x, all with tops at y.
    // Horizontal blocks treat y as the top, placing the first baseline one ascender below it.
    const double pitch = detail::pixel_size(style, dpi_) * leading;
    std::vector<Box> boxes;
    boxes.reserve(lines.size());
    if (style.vertical) {
        const double n = static_cast<double>(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            const int cx = x + static_cast<int>(std::lround((n - 1.0 - i) * pitch));
            boxes.push_back(text(cx, y, lines[i], style));
        }
    } else {
        const int first = y + detail::ascender_pixels(style, dpi_);
        for (size_t i = 0; i < lines.size(); ++i) {
            boxes.push_back(
                text(x, first + static_cast<int>(std::lround(i * pitch)), lines[i], style));
        }
    }
    return boxes;
}

// The text is laid out once to measure its ink bounds, then a page of exactly that size plus the
// margins is made, and the text is drawn with the origin shifted so the bounds' top-left lands at
// (margin, margin).
Page render_line(const std::string& utf8, const TextStyle& style, int dpi, int margin) {
    // Capping the margin keeps bounds plus twice the margin within int range for the page size.
    constexpr int kMaxMargin = 1 << 20;  // pixels; keeps the canvas size in range
    if (margin < 0 || margin > kMaxMargin) throw std::invalid_argument("kvtest: bad margin");
    const std::u32string text = detail::decode_utf8(utf8);
    const std::vector<PlacedGlyph> glyphs = detail::layout_text(text, style, dpi);
    Box bounds;
    for (const PlacedGlyph& g : glyphs) {
        if (g.w > 0 && g.h > 0) extend(bounds, Box{g.x, g.y, g.x + g.w - 1, g.y + g.h - 1});
    }
    if (bounds.empty()) bounds = Box{0, 0, 0, 0};
    Page page(bounds.width() + 2 * margin, bounds.height() + 2 * margin, dpi);
    page.text(margin - bounds.left, margin - bounds.top, utf8, style);
    return page;
}

}  // namespace kvtest
