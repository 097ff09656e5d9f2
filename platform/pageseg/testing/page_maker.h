// Synthetic scanned pages with a known layout, for the segmenter's tests and
// its accuracy bench.
//
// A page is composed from blocks (title, headings, paragraphs, captions,
// running headers and footers, photographs, halftones, ruled tables, vertical
// CJK columns, a table of figures without rules) flowed into one to three
// columns, rendered with the FreeType
// test renderer, then put through a scan simulation: skew, blur, speckle,
// a dark scanner border. Everything is drawn in code from a seed, so the same
// options give the same page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvtest/render.h"

namespace pageseg_testing {

enum class Layout {
    OneColumn,        // title, paragraphs, a photo with its caption, footer
    TwoColumns,       // spanning title and heading, photos in the columns
    ThreeColumns,     // newspaper-like, with a halftone
    ChineseColumns,   // horizontal CJK text in two columns
    VerticalChinese,  // vertical CJK columns read right to left, a horizontal title
    TableAndText,     // a ruled table between paragraphs
    SmallBlocks,      // short Latin labels and captions scattered over the page
    FiguresTable,     // a table of figures without rules between paragraphs
    // Magazine pages: justified text in narrow gutters, a drop capital,
    // running head and folios, in TeX Gyre faces.
    Magazine,     // three columns, a headline over two, a pull quote, a column
                  // rule, a photo the text wraps round and a captioned photo
    MagazineTwo,  // two columns, a spanning title and standfirst, a photo with
                  // its caption beside it and one with its caption under it
};
const char* LayoutName(Layout layout);

enum class TruthKind { Text, VerticalText, Table, Picture };

struct TruthBlock {
    TruthKind kind = TruthKind::Text;
    kvtest::Box box;         // bounds on the delivered page
    std::vector<int> lines;  // indices into SynthPage::lines (text kinds)
};

struct ScanOptions {
    int dpi = 300;
    double skew_degrees = 0.0;  // positive turns the page clockwise
    int blur_radius = 0;
    double speckle = 0.0;  // share of pixels flipped
    // Dark border widths in pixels (0: none); the border's inner edge wavers.
    int border_left = 0, border_top = 0, border_right = 0, border_bottom = 0;
    // Lines bend down towards the left edge (a book's spine) by up to this
    // many pixels.
    int warp = 0;
    uint32_t seed = 1;
};

struct SynthPage {
    kvtest::Image image;             // Bit1, 1 = ink
    std::vector<kvtest::Box> lines;  // every text line, page coordinates
    std::vector<std::string> texts;  // and its text (UTF-8)
    // Text blocks in reading order, then the rest; blocks that the dark
    // border covers in part are left out.
    std::vector<TruthBlock> blocks;
};

// Page size in inches (A4 by default; tests may ask for smaller pages).
SynthPage MakePage(Layout layout, const ScanOptions& scan, double width_in = 8.27,
                   double height_in = 11.69);

// Fonts the pages need; empty string when one is missing.
std::string MissingFont();

}  // namespace pageseg_testing
