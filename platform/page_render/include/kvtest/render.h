// Test-page rendering with FreeType: text lines, pages, rules and ruled tables,
// rotation and noise, with ground-truth boxes of lines and glyphs.
// Deterministic for the same inputs and seed.
//
// Errors: a font that cannot be opened (missing file, empty path) throws
// std::runtime_error naming the path, before anything is drawn or recorded;
// bad sizes (page or table dimensions, point size, dpi) throw
// std::invalid_argument. FreeType state is per thread, so pages may be
// rendered on several threads at once.
//
// Coordinates are pixels, origin top-left, x to the right, y down; a box's
// right and bottom are inclusive. The canvas holds ink coverage 0..255
// (255 = full ink); conversions give:
//   Bit1  rows of (width+7)/8 bytes, MSB first, 1 = ink (threshold 128)
//   Grey8 one byte per pixel, 255 = white paper, 0 = black ink
//   Rgb24 R,G,B per pixel, paper white, ink in the page's ink colour (the
//         grey levels of to_image, equal in all three channels)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

enum class PixelFormat { Bit1, Grey8, Rgb24 };

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool empty() const { return right < left || bottom < top; }
};

struct GlyphTruth {
    char32_t ch = 0;
    // Ink bounds of the glyph on the page: its own pixels of coverage >= 128
    // (pixels of a glyph too faint to reach that when none do); empty for a space.
    Box box;
};

struct LineTruth {
    std::u32string text;
    Box box;  // ink bounds of the whole line
    bool vertical = false;
    std::vector<GlyphTruth> glyphs;
};

struct Image {
    int width = 0, height = 0;
    int stride = 0;  // bytes per row
    PixelFormat format = PixelFormat::Grey8;
    int dpi = 300;
    std::vector<uint8_t> data;
    uint8_t* row(int y) { return data.data() + static_cast<size_t>(y) * stride; }
    const uint8_t* row(int y) const { return data.data() + static_cast<size_t>(y) * stride; }
    // Ink test that works for every format (Bit1 bit set; grey/RGB luminance < 128).
    bool ink(int x, int y) const;
};

// Font file paths from Debian packages; find_font returns "" when the file is
// not installed. The named ones are installed by the project's setup.
std::string find_font(const std::string& file_name);  // searches /usr/share/fonts
std::string latin_serif_font();                       // Liberation Serif Regular
std::string latin_sans_font();                        // DejaVu Sans
std::string latin_mono_font();                        // Liberation Mono Regular
std::string cjk_font();                               // WenQuanYi Micro Hei (Hei)
std::string cjk_song_font();                          // AR PL UMing (Song/Ming)

struct TextStyle {
    std::string font_path;
    double point_size = 12.0;
    double letter_spacing = 0.0;  // extra pixels between glyphs
    bool vertical = false;        // top to bottom, one glyph per row (CJK columns)
    int face_index = 0;           // face of a font collection (Noto Serif CJK: 2 is SC)
};

class Page {
public:
    Page(int width, int height, int dpi = 300);

    int width() const { return width_; }
    int height() const { return height_; }
    int dpi() const { return dpi_; }

    // Draws UTF-8 `text` with its first baseline at (x, baseline_y) (vertical:
    // (x, y) is the top-left of the column, one em wide, glyphs one em apart)
    // and records its truth, one GlyphTruth per code point (invalid UTF-8
    // becomes U+FFFD). Ink off the page is clipped. Returns the line's ink box
    // (empty when nothing was drawn). Throws std::runtime_error for a font
    // that cannot be opened.
    Box text(int x, int baseline_y, const std::string& utf8, const TextStyle& style);
    // Lays out `lines` as a block starting at the top-left (x, y) with
    // `leading` times the pixel size between baselines; the first baseline is
    // the font's ascender below y. Vertical: columns `leading` times the pixel
    // size apart, read from right to left, the last one's left edge at x and
    // the first one's at x + (lines - 1) * pitch. Returns the line boxes.
    std::vector<Box> text_block(int x, int y, const std::vector<std::string>& lines,
                                const TextStyle& style, double leading = 1.3);

    // A straight rule between two points (both inclusive), `thickness` pixels
    // across; horizontal: rows y0 - thickness/2 .. y0 + (thickness-1)/2,
    // vertical: likewise columns, whichever endpoint comes first.
    void rule(int x0, int y0, int x1, int y1, int thickness);
    void fill_rect(const Box& box, uint8_t coverage = 255);
    // A ruled table: column widths and row heights in pixels, outer frame and
    // inner rules `thickness` wide. Returns the cell boxes row by row (inside
    // the rules). `merge` lists cells spanning several columns in one row as
    // {row, first column, column count}; the rules between them are not drawn.
    // Geometry: (x, y) is the frame's top-left; rule i starts at x + the sum
    // of the first i widths (likewise rows), so the frame is sum + thickness
    // wide. A merged span yields one cell box, so that row has fewer boxes.
    // Throws std::invalid_argument for no rows/columns, a width or height not
    // above the thickness, or a span outside the table or overlapping another.
    struct Span {
        int row, first_col, cols;
    };
    std::vector<std::vector<Box>> ruled_table(int x, int y, const std::vector<int>& col_widths,
                                              const std::vector<int>& row_heights, int thickness,
                                              const std::vector<Span>& merge = {});

    // Quarter turns clockwise (k = 0..3) of the whole page and its truth.
    void rotate_quarter(int k);
    // Rotation by a small angle in degrees (positive = clockwise) about the page
    // centre, keeping the page size; truth boxes become the rotated boxes' bounds.
    void rotate(double degrees);
    // Salt-and-pepper specks: each pixel is flipped between ink and paper with
    // probability `density`. Truth is unchanged.
    void speckle(double density, uint32_t seed);
    // Gaussian-like blur of the coverage with radius in pixels (0 = none; at
    // most 64, larger radii act as 64); page edges repeat the border pixels.
    void blur(int radius);

    const std::vector<LineTruth>& lines() const { return lines_; }
    const std::vector<uint8_t>& coverage() const { return coverage_; }

    // Converts. For Grey8/Rgb24, `paper` and `ink` are grey levels (0..255) and
    // `gradient` adds a left-to-right illumination fall-off of that many levels
    // to the paper and ink; `noise` adds uniform noise of +-noise levels (seeded).
    // Bit1 thresholds the coverage and ignores the levels, gradient and noise.
    Image to_image(PixelFormat format, uint8_t paper = 255, uint8_t ink = 0, int gradient = 0,
                   int noise = 0, uint32_t seed = 1) const;

private:
    int width_, height_, dpi_;
    std::vector<uint8_t> coverage_;
    std::vector<LineTruth> lines_;
};

// Convenience: one text line rendered tight on its own canvas with `margin`
// pixels of paper around the glyphs' coverage (the ink box may sit a pixel
// further in, anti-aliased edges being lighter than ink). Throws as Page::text.
Page render_line(const std::string& utf8, const TextStyle& style, int dpi = 300, int margin = 10);

// Writes an image as PNG (for looking at results by hand); false on failure.
bool write_png(const Image& image, const std::string& path);

}  // namespace kvtest
