// Synthetic scanned pages: composition, photographs, and the scan simulation.
#include "page_maker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>

namespace pageseg_testing {

namespace {

using kvtest::Box;
using kvtest::TextStyle;

constexpr double kPi = 3.14159265358979323846;
constexpr double kMargin = 0.75;  // in
constexpr double kGutter = 0.3;   // in
constexpr double kBodyPt = 10.5;
constexpr double kTitlePt = 16;  // CJK at this size and above is set in Song
constexpr double kLeading = 1.3;
constexpr double kCjkLeading = 1.5;
constexpr double kParagraphGap = 0.75;  // of a line pitch
// Word space as a fraction of the em, 12.25 px for body text at 300 dpi. It is also the least gap
// a stretched justified line can get.
constexpr double kSpaceEm = 0.28;
constexpr int kHalftoneCell = 6;     // px at 300 dpi
constexpr double kCapHeight = 0.66;  // of the em, in the TeX Gyre faces
constexpr double kWarpReach = 0.3;   // of the page width, from the spine

// The order of the enumerators matters, because AnyPhoto casts a number from 0 to 2 to this type.
enum class PhotoKind { Solid, Screen, Diffused };

// A fixed increment advances the 64-bit state on each call, and xor-shifts and multiplies scramble
// the result. So one seed always gives the same sequence.
struct Rng {
    uint64_t s;
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives a value in [0, n), so n must be positive.
    int Int(int n) { return int(Next() % uint64_t(n)); }
    // Keeps the top 53 bits and divides by 2^53, giving a double in [0, 1) whose every step is
    // exactly representable.
    double Unit() { return double(Next() >> 11) / double(1ull << 53); }
};

// Latin filler vocabulary. Justified's drop cap draws from it until it gets a word of at least
// three letters, so it must hold some.
const char* const kWords[] = {
    "the",     "scanner",   "page",   "of",      "and",     "document", "image",   "light",
    "paper",   "to",        "in",     "reading", "columns", "with",     "a",       "text",
    "line",    "is",        "for",    "print",   "archive", "office",   "records", "were",
    "each",    "sheet",     "feeds",  "quickly", "through", "rollers",  "while",   "sensors",
    "measure", "colour",    "report", "results", "clearly", "many",     "pages",   "every",
    "morning", "shows",     "that",   "careful", "work",    "pays",     "off",     "later",
    "when",    "searching", "old",    "files",   "by",      "keyword",  "number",  "date",
    "Library", "Council",   "March",  "review",  "annual",  "budget",   "public",  "notice",
    "system",  "should",    "remain", "simple",  "useful",  "today"};

// Common Chinese characters (UTF-8), one code point each.
const char* const kHan =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子"
    "说产种面"
    "而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从"
    "业本去把"
    "性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利"
    "比或但质"
    "气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总"
    "次品式活";

// Splits kHan into one string per code point, taking the length from the UTF-8 lead byte: below
// 0x80 one byte, below 0xE0 two, below 0xF0 three, else four. Continuation bytes are not checked.
std::vector<std::string> HanChars() {
    std::vector<std::string> out;
    const std::string s = kHan;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// A TeX Gyre face: from the font folders, else from TeX's tree, where
// fonts-texgyre puts it; "" when missing.
std::string GyreFont(const std::string& file) {
    std::string path = kvtest::find_font(file);
    if (!path.empty()) return path;
    path = "/usr/share/texmf/fonts/opentype/public/tex-gyre/" + file;
    // Existence is tested by opening the file for reading.
    return std::ifstream(path).good() ? path : std::string();
}

// Bounding box of two boxes. An empty box counts as absent, so a box started as Box{} can grow
// through repeated unions.
Box Union(const Box& a, const Box& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

// Draws a page into a kvtest::Page and records ground truth as it goes. Text blocks go in blocks_
// as lists of page-line indices, pictures and tables go in others_ with their own boxes, and join_
// holds how each line attaches to the one before. The Compose* functions call the drawing methods,
// then Finish runs the scan simulation once and turns the records into a SynthPage. Composition
// draws its random choices from rng_, so a given seed and layout reproduce a page.
class Composer {
public:
    Composer(int width, int height, int dpi, uint32_t seed)
        : page_(width, height, dpi), dpi_(dpi), rng_{seed * 7919ull + 17} {
        // serif_ is used at its stored size, for body text and tables. The sans and CJK faces are
        // sized on each use through Sans and Cjk.
        serif_.font_path = kvtest::latin_serif_font();
        serif_.point_size = kBodyPt;
        sans_.font_path = kvtest::latin_sans_font();
        // Hei for body text: the thin strokes of a Song face at body size do not
        // survive the blur of a light scan; titles use Song.
        cjk_.font_path = kvtest::cjk_font();
        song_.font_path = kvtest::cjk_song_font();
        cjk_.point_size = kBodyPt;
        han_ = HanChars();
    }

    // Rounds to the nearest pixel: 0.75 in at 300 dpi is 225 px.
    int Px(double inches) const { return int(std::lround(inches * dpi_)); }
    // Em in pixels: 10.5 pt at 300 dpi is 43.75 px.
    double PixelSize(const TextStyle& s) const { return s.point_size * dpi_ / 72.0; }
    kvtest::Page& page() { return page_; }
    Rng& rng() { return rng_; }
    // Picks each of the three photo kinds with equal chance.
    PhotoKind AnyPhoto() { return PhotoKind(rng_.Int(3)); }
    const TextStyle& serif() const { return serif_; }
    TextStyle Sans(double pt) const {
        TextStyle s = sans_;
        s.point_size = pt;
        return s;
    }
    // Titles of kTitlePt and more take song_, and smaller sizes take cjk_. `vertical` is passed on
    // to the renderer for top-to-bottom setting.
    TextStyle Cjk(double pt, bool vertical = false) const {
        TextStyle s = pt >= kTitlePt ? song_ : cjk_;
        s.point_size = pt;
        s.vertical = vertical;
        return s;
    }
    TextStyle Gyre(const char* file, double pt) const {
        TextStyle s;
        // font_path is empty when GyreFont cannot find the face.
        s.font_path = GyreFont(file);
        s.point_size = pt;
        return s;
    }

    // The span [left, right] of a line whose top is at y.
    using Shape = std::function<std::pair<int, int>(int)>;

    // A justified paragraph: every line but the last spread word by word to
    // the span the shape gives at its top (the last is ragged), the first
    // indented an em with `indent`. With `drop` > 1 the first word's capital
    // is set `drop` lines deep and those lines start beside it. Returns the
    // y below the paragraph.
    int Justified(const Shape& shape, int y, int nlines, const TextStyle& style, bool indent,
                  int drop = 0) {
        // Worked for 10.5 pt at 300 dpi: px is 43.75, the pitch 56.875, the word space 12.25 and
        // the ascent 35. The ascent is the baseline's offset from a line's top.
        const double px = PixelSize(style), pitch = px * kLeading, space = kSpaceEm * px;
        const int ascent = int(std::lround(px * 0.8));
        // Every page line drawn from here on, the drop cap included, goes into this paragraph's
        // block.
        const size_t first = page_.lines().size();
        std::string tail;  // of the word whose capital is dropped
        int beside = -1;
        if (drop > 1) {
            std::string w;
            // Words of fewer than three letters are skipped, so a tail of at least two letters
            // remains after the capital.
            do w = kWords[rng_.Int(int(std::size(kWords)))];
            while (w.size() < 3);
            TextStyle big = style;
            // Sizes the capital so its cap height covers drop-1 pitches plus one body cap height.
            // Its top then meets the first line's cap line, and its baseline sits on line `drop`.
            // For drop 3: 10.5 × (2 × 1.3 + 0.66) / 0.66 ≈ 51.9 pt.
            big.point_size = style.point_size * ((drop - 1) * kLeading + kCapHeight) / kCapHeight;
            const std::string cap(1, char(std::toupper(static_cast<unsigned char>(w[0]))));
            const Box b = Draw(shape(y).first, y + ascent + int(std::lround((drop - 1) * pitch)),
                               cap, big, 0);
            // Lines beside the capital start one and a half word spaces right of its ink.
            beside = b.right + int(space * 1.5);
            // The rest of the word opens the first line and is joined tightly to the capital, so
            // the truth reads the whole word.
            tail = w.substr(1);
        }
        for (int l = 0; l < nlines; ++l) {
            const int top = y + int(std::lround(l * pitch));
            auto [x0, x1] = shape(top);
            // Lines under the drop start beside the capital. Otherwise only the first line is
            // indented, by one em.
            if (l < drop && beside > x0)
                x0 = beside;
            else if (l == 0 && indent)
                x0 += int(px);
            // A one-line paragraph counts as a full, justified line, not a ragged last one.
            const bool last = l + 1 == nlines && nlines > 1;
            // The ragged last line is filled only to two thirds of the span.
            const int limit = last ? (x1 - x0) * 2 / 3 : x1 - x0;
            std::vector<std::string> words;
            std::vector<double> widths;
            double width = 0;
            if (!tail.empty()) {
                words.push_back(tail);
                widths.push_back(WordWidth(tail, style));
                width = widths.back();
                tail.clear();
            }
            // Greedy fill: words are added until the next one would pass the limit. A word wider
            // than the span on its own is cut to its first letter, so each line holds at least one
            // word and the loop ends.
            for (;;) {
                const std::string w = kWords[rng_.Int(int(std::size(kWords)))];
                const double ww = WordWidth(w, style);
                const double next = words.empty() ? ww : width + space + ww;
                if (next > limit && !words.empty()) break;
                if (next > limit) {  // a word wider than the span: its letter only
                    words.push_back(w.substr(0, 1));
                    widths.push_back(WordWidth(words.back(), style));
                    break;
                }
                words.push_back(w);
                widths.push_back(ww);
                width = next;
            }
            double gap = space;
            // Spreads the slack evenly so the line ends at x1. Filling left at least a word space
            // per gap, so the gap never drops below space. Example: a 1000 px span with 5 words
            // and 880 px of ink gives gaps of 30 px.
            if (!last && words.size() > 1) {
                double ink = 0;
                for (double w : widths) ink += w;
                gap = (x1 - x0 - ink) / double(words.size() - 1);
            }
            double x = x0;
            for (size_t k = 0; k < words.size(); ++k) {
                Draw(int(std::lround(x)), top + ascent, words[k], style,
                     k > 0                  ? kJoinSpace
                     : (l == 0 && drop > 1) ? kJoinTight
                                            : kJoinNone);
                x += widths[k] + gap;
            }
        }
        Record(first, TruthKind::Text, true);
        // The next y comes from the nominal pitch, not from the measured ink.
        return y + int(std::lround(nlines * pitch));
    }

    // One line of text as a block of its own, from x or ending at x.
    int Label(int x, int y, const std::string& text, const TextStyle& style, bool end_at_x) {
        const size_t first = page_.lines().size();
        // Measured with the cached renderer, so with end_at_x the text ends at x.
        const int w = int(WordWidth(text, style));
        // The baseline sits 0.8 em below y, as in Justified.
        Draw(end_at_x ? x - w : x, y + int(std::lround(PixelSize(style) * 0.8)), text, style,
             kJoinNone);
        Record(first, TruthKind::Text, true);
        return y + int(std::lround(PixelSize(style) * kLeading));
    }

    void Rule(int x0, int y0, int x1, int y1, double points) {
        // Converts the thickness from points to pixels, keeping at least 1: 0.4 pt at 300 dpi is
        // 1.67, which rounds to 2.
        page_.rule(x0, y0, x1, y1, std::max(1, int(std::lround(points * dpi_ / 72.0))));
    }

    // Latin text of `nlines` wrapped into [x0, x1]; the last line is short.
    // Returns the y below the block.
    int Latin(int x0, int x1, int y, int nlines, const TextStyle& style, TruthKind kind,
              bool record = true) {
        // Whole line strings are handed to Place, so unlike Justified the words are not spread,
        // and each line is one truth line.
        std::vector<std::string> lines;
        const double space = kSpaceEm * PixelSize(style);
        for (int l = 0; l < nlines; ++l) {
            // The last line of a block of two or more is filled only to two thirds of the column.
            const int limit = l + 1 == nlines && nlines > 1 ? (x1 - x0) * 2 / 3 : x1 - x0;
            std::string line;
            double width = 0;
            for (;;) {
                const std::string w = kWords[rng_.Int(int(std::size(kWords)))];
                const double ww = WordWidth(w, style);
                const double next = line.empty() ? ww : width + space + ww;
                if (next > limit && !line.empty()) break;
                // With the line still empty, a word wider than the column becomes the whole line
                // as its first letter.
                if (next > limit) {  // a word wider than the column: stop here
                    line = w.substr(0, 1);
                    break;
                }
                line += (line.empty() ? "" : " ") + w;
                width = next;
            }
            lines.push_back(line);
        }
        // With record false the lines are drawn but join no block.
        return Place(x0, y, lines, style, kLeading, kind, record);
    }

    int Chinese(int x0, int x1, int y, int nlines, const TextStyle& style) {
        // Characters per line come from the em, at least one. A 1000 px column at 43.75 px per em
        // gives 22, and a last line of 11.
        const int per_line = std::max(1, int((x1 - x0) / PixelSize(style)));
        std::vector<std::string> lines;
        for (int l = 0; l < nlines; ++l) {
            const int n = l + 1 == nlines && nlines > 1 ? per_line / 2 : per_line;
            std::string line;
            for (int i = 0; i < n; ++i) line += han_[size_t(rng_.Int(int(han_.size())))];
            lines.push_back(line);
        }
        return Place(x0, y, lines, style, kCjkLeading, TruthKind::Text, true);
    }

    // Vertical columns filling [x0, x1] x [y, y1], read right to left.
    void VerticalColumns(int x0, int x1, int y, int y1, const TextStyle& style) {
        const double em = PixelSize(style);
        const double pitch = em * kCjkLeading;
        // Columns are an em wide and one pitch (1.5 em) apart, so the count is how many more
        // pitches fit after the first column's em. Example: 2100 px at 43.75 px per em gives
        // int(2056.25 / 65.625) + 1 = 32 columns.
        const int ncols = std::max(1, int((x1 - x0 - em) / pitch) + 1);
        // Characters stack one em apart down a column.
        const int per_col = std::max(1, int((y1 - y) / em));
        std::vector<std::string> cols;
        for (int c = 0; c < ncols; ++c) {
            // The last column in the list holds half as many characters.
            const int n = c + 1 == ncols ? per_col / 2 : per_col;
            std::string col;
            for (int i = 0; i < n; ++i) col += han_[size_t(rng_.Int(int(han_.size())))];
            cols.push_back(col);
        }
        const size_t first = page_.lines().size();
        // The left edge is set so that ncols columns one pitch apart, the last one an em wide, end
        // at x1.
        page_.text_block(x1 - int(em) - int(std::lround((ncols - 1) * pitch)), y, cols, style,
                         kCjkLeading);
        // Every column drawn goes into one VerticalText block.
        Record(first, TruthKind::VerticalText, true);
    }

    // A photograph: a clustered-dot screen, the tones thresholded into solid
    // shapes, or error diffusion (dispersed dots, as a scanner's own
    // black-and-white mode makes them). Returns the y below it.
    int Photo(int x0, int y, int w, int h, PhotoKind kind) {
        // A random centre for the inked disc and a random phase for the wave give each photo its
        // own tones.
        const double cx = rng_.Unit(), cy = rng_.Unit(), phase = rng_.Unit() * 6;
        // The dot cell scales with resolution, at least 3 px: 6 at 300 dpi, 12 at 600, 3 at 150.
        const int cell = std::max(3, kHalftoneCell * dpi_ / 300);
        // The error rows carry one pad slot at each end. Index i+1 is column i, so the neighbours
        // at i-1 and i+1 never fall outside.
        std::vector<double> err(size_t(w) + 2, 0.0), next(size_t(w) + 2, 0.0);
        for (int j = 0; j < h; ++j) {
            std::fill(next.begin(), next.end(), 0.0);
            for (int i = 0; i < w; ++i) {
                const double u = double(i) / w, v = double(j) / h;
                // Tone is ink coverage in [0, 1]. It is built from a left-to-right ramp with a
                // vertical wave, plus a disc of radius 0.25 around (cx, cy) that adds up to 0.35
                // at its centre. A disc of radius 0.12 at (0.7, 0.3) takes 0.4 away.
                double tone = 0.35 + 0.3 * u + 0.2 * std::sin(6 * v + phase);
                const double d = std::hypot(u - cx, v - cy);
                if (d < 0.25) tone += 0.35 * (1 - d / 0.25);
                if (std::hypot(u - 0.7, v - 0.3) < 0.12) tone -= 0.4;
                tone = std::clamp(tone, 0.0, 1.0);
                bool ink = false;
                switch (kind) {
                    case PhotoKind::Screen: {
                        const double dx = (i % cell) - (cell - 1) / 2.0,
                                     dy = (j % cell) - (cell - 1) / 2.0;
                        // A pixel inks when its distance from the cell centre, divided by about
                        // half the cell's diagonal, is below sqrt(tone)·0.98. The dot's area
                        // therefore grows roughly in step with tone.
                        ink = std::hypot(dx, dy) / (cell * 0.7071) < std::sqrt(tone) * 0.98;
                        break;
                    }
                    case PhotoKind::Solid:
                        // A plain threshold, leaving flat black shapes with no dots.
                        ink = tone > 0.55;
                        break;
                    case PhotoKind::Diffused: {
                        // Error diffusion with the Floyd–Steinberg weights. The error goes 7/16 to
                        // the next pixel in this row, and 3/16, 5/16 and 1/16 to the lower-left,
                        // lower and lower-right pixels.
                        const double want = tone + err[size_t(i) + 1];
                        ink = want > 0.5;
                        const double e = want - (ink ? 1.0 : 0.0);
                        err[size_t(i) + 2] += e * 7 / 16;
                        next[size_t(i)] += e * 3 / 16;
                        next[size_t(i) + 1] += e * 5 / 16;
                        next[size_t(i) + 2] += e * 1 / 16;
                        break;
                    }
                }
                // Inks a single pixel as a box whose two corners coincide.
                if (ink) page_.fill_rect(Box{x0 + i, y + j, x0 + i, y + j});
            }
            // The next row's error becomes current, and the old buffer is zeroed at the top of the
            // following row.
            err.swap(next);
        }
        // Boxes are inclusive, hence the -1. A picture has no lines, and Finish rotates and warps
        // this box.
        others_.push_back(TruthBlock{TruthKind::Picture, Box{x0, y, x0 + w - 1, y + h - 1}, {}});
        return y + h;
    }

    // A ruled table with short entries; returns the y below it.
    int Table(int x0, int x1, int y, int rows, int cols) {
        // Rows are 1.8 em tall, and each column gets an equal share of the width less 2 px.
        const int row_h = int(PixelSize(serif_) * 1.8);
        std::vector<int> widths(size_t(cols), (x1 - x0) / cols - 2);
        std::vector<int> heights(size_t(rows), row_h);
        // Rules are at least 3 px thick, and dpi/100 above 300 dpi.
        const int thick = std::max(3, dpi_ / 100);
        // Every page line drawn from here, the cell words included, belongs to the table block and
        // never enters blocks_ as text.
        const size_t first = page_.lines().size();
        const auto cells = page_.ruled_table(x0, y, widths, heights, thick);
        for (const auto& row : cells)
            for (const Box& c : row) {
                const std::string word = kWords[rng_.Int(int(std::size(kWords)))];
                // One word per cell, 0.4 em in from the cell's left, with its baseline 1.25 em
                // below its top.
                page_.text(c.left + int(PixelSize(serif_) * 0.4),
                           c.top + int(PixelSize(serif_) * 1.25), word, serif_);
            }
        // The truth box spans cols column widths and rows row heights plus one rule's thickness,
        // with inclusive corners.
        TruthBlock t{TruthKind::Table,
                     Box{x0, y, x0 + cols * (widths[0]) + thick - 1, y + rows * row_h + thick - 1},
                     {}};
        for (size_t i = first; i < page_.lines().size(); ++i) t.lines.push_back(int(i));
        others_.push_back(t);
        return t.box.bottom + 1;
    }

    // A table without rules: a word and figures on each row, the columns
    // set apart by white space only; returns the y below it.
    int FiguresTable(int x0, int x1, int y, int rows, int cols) {
        const int row_h = int(PixelSize(serif_) * 1.6);
        const int col_w = (x1 - x0) / cols;
        const size_t first = page_.lines().size();
        // The box starts inverted, with left at x1 and right at x0, so the first entry's box sets
        // both sides through min and max.
        Box box{x1, y, x0, y};
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                std::string entry = kWords[rng_.Int(int(std::size(kWords)))];
                // Columns after the first hold figures such as 123.45: a whole part from 1 to 999
                // and always two decimals, from 10 to 99.
                if (c > 0)
                    entry =
                        std::to_string(1 + rng_.Int(999)) + "." + std::to_string(10 + rng_.Int(90));
                // Column c starts at x0 + c·col_w, and each entry's baseline is one em under its
                // row's top.
                const Box b = page_.text(x0 + c * col_w, y + r * row_h + int(PixelSize(serif_)),
                                         entry, serif_);
                box = Box{std::min(box.left, b.left), std::min(box.top, b.top),
                          std::max(box.right, b.right), std::max(box.bottom, b.bottom)};
            }
        TruthBlock t{TruthKind::Table, box, {}};
        for (size_t i = first; i < page_.lines().size(); ++i) t.lines.push_back(int(i));
        others_.push_back(t);
        // The returned y follows the row grid, not the ink box.
        return y + rows * row_h;
    }

    // A paragraph gap is three quarters of a line pitch: int(43.75 × 1.3 × 0.75) = 42 px for body
    // text at 300 dpi.
    int Gap(const TextStyle& s) const { return int(PixelSize(s) * kLeading * kParagraphGap); }

    // Renders the page through the scan simulation.
    SynthPage Finish(const ScanOptions& scan) {
        const int w = page_.width(), h = page_.height();
        // Rotation, blur and speckle act on the page raster before it becomes one bit per pixel;
        // the warp then works on the packed bits.
        page_.rotate(scan.skew_degrees);
        page_.blur(scan.blur_radius);
        page_.speckle(scan.speckle, scan.seed * 31 + 7);
        SynthPage out;
        out.image = page_.to_image(kvtest::PixelFormat::Bit1);
        Warp(&out.image, scan.warp);
        // Lines drawn straight through page_ rather than through Draw get kJoinNone here, so they
        // start new truth lines.
        join_.resize(page_.lines().size(), kJoinNone);
        std::vector<int> merged;  // line of the page for each line drawn
        for (size_t li = 0; li < page_.lines().size(); ++li) {
            const kvtest::LineTruth& l = page_.lines()[li];
            std::string utf8;
            // Encodes each code point as one, two or three UTF-8 bytes, chosen by its range.
            for (char32_t c : l.text) {
                if (c < 0x80) {
                    utf8 += char(c);
                } else if (c < 0x800) {
                    utf8 += char(0xC0 | (c >> 6));
                    utf8 += char(0x80 | (c & 0x3F));
                } else {
                    utf8 += char(0xE0 | (c >> 12));
                    utf8 += char(0x80 | ((c >> 6) & 0x3F));
                    utf8 += char(0x80 | (c & 0x3F));
                }
            }
            const Box box = Warped(l.box, w, scan.warp);
            // A joined piece extends the previous output line's box and text, adding a space for
            // kJoinSpace and none for kJoinTight. A join with no output line yet starts a new
            // line.
            if (join_[li] != kJoinNone && !out.lines.empty()) {
                out.lines.back() = Union(out.lines.back(), box);
                out.texts.back() += (join_[li] == kJoinSpace ? " " : "") + utf8;
            } else {
                out.lines.push_back(box);
                out.texts.push_back(std::move(utf8));
            }
            // merged maps each page line to its output line, so block line lists can be rewritten
            // below.
            merged.push_back(int(out.lines.size()) - 1);
        }
        // Rewrites a block's page-line indices as output lines and drops a repeat of the previous
        // entry, so the words of one justified line count once. This relies on a block's lines
        // being in drawing order.
        auto remap = [&](TruthBlock* b) {
            std::vector<int> lines;
            for (int i : b->lines)
                if (lines.empty() || lines.back() != merged[size_t(i)])
                    lines.push_back(merged[size_t(i)]);
            b->lines = std::move(lines);
        };
        // Rotates the four corners about the page centre by the skew angle and returns their
        // bounding box, clamped to the page. At 0 degrees this is the box itself, clipped.
        auto rotated = [&](const Box& b) {
            const double a = scan.skew_degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
            const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
            double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
            for (int k = 0; k < 4; ++k) {
                const double x = (k & 1) ? b.right : b.left, y = (k & 2) ? b.bottom : b.top;
                const double u = cx + (x - cx) * c - (y - cy) * s;
                const double v = cy + (x - cx) * s + (y - cy) * c;
                x0 = std::min(x0, u), x1 = std::max(x1, u), y0 = std::min(y0, v),
                y1 = std::max(y1, v);
            }
            return Box{std::max(0, int(x0)), std::max(0, int(y0)), std::min(w - 1, int(x1)),
                       std::min(h - 1, int(y1))};
        };
        // A text block's box is rebuilt as the union of its output line boxes, which already carry
        // the warp.
        for (TruthBlock b : blocks_) {
            remap(&b);
            b.box = Box{};
            for (int i : b.lines) b.box = Union(b.box, out.lines[size_t(i)]);
            out.blocks.push_back(b);
        }
        // Picture and table boxes were stored in unrotated page coordinates, so they are rotated
        // and then warped here.
        for (TruthBlock b : others_) {
            remap(&b);
            b.box = Warped(rotated(b.box), w, scan.warp);
            out.blocks.push_back(b);
        }
        // Text the border covers is gone from the scan, and from the truth.
        const std::vector<uint8_t> border = PaintBorder(&out.image, scan);
        // Any border pixel inside the box, clamped to the image, counts as covered.
        auto under_border = [&](const Box& b) {
            for (int y = std::max(0, b.top); y <= std::min(h - 1, b.bottom); ++y)
                for (int x = std::max(0, b.left); x <= std::min(w - 1, b.right); ++x)
                    if (border[size_t(y) * w + x]) return true;
            return false;
        };
        std::vector<TruthBlock> kept;
        // A block goes when any of its lines touches the border, and a picture or table also goes
        // when its own box does. Only the block list is filtered; out.lines and out.texts keep
        // every line.
        for (const TruthBlock& b : out.blocks) {
            bool gone = false;
            for (int i : b.lines) gone |= under_border(out.lines[size_t(i)]);
            if (b.kind == TruthKind::Picture || b.kind == TruthKind::Table)
                gone |= under_border(b.box);
            if (!gone) kept.push_back(b);
        }
        out.blocks = std::move(kept);
        return out;
    }

private:
    // How a drawn piece joins the page line before it.
    static constexpr uint8_t kJoinNone = 0, kJoinSpace = 1, kJoinTight = 2;

    // Draws through page_.text. If that added a page line, the newest one is marked with join;
    // text that adds no line leaves join_ unchanged.
    Box Draw(int x, int baseline, const std::string& text, const TextStyle& style, uint8_t join) {
        const size_t before = page_.lines().size();
        const Box b = page_.text(x, baseline, text, style);
        if (page_.lines().size() > before) {
            join_.resize(page_.lines().size(), kJoinNone);
            join_.back() = join;
        }
        return b;
    }

    // How far the warp bends the page down at x.
    static int WarpAt(int x, int width, int amount) {
        // Downward shift near the left edge: the full amount at x = 0, falling with the square of
        // the distance to zero at kWarpReach of the width. Example: width 2550, amount 40 and x =
        // 382 give t ≈ 0.5 and a 10 px shift. Negative x counts as 0.
        const double reach = kWarpReach * width;
        if (amount <= 0 || x >= reach) return 0;
        const double t = 1.0 - std::max(0, x) / reach;
        return int(std::lround(amount * t * t));
    }

    static Box Warped(Box b, int width, int amount) {
        if (b.empty()) return b;
        // The shift falls with x, so the top moves by the least (at the right edge) and the bottom
        // by the most (at the left). The bent content stays inside the box.
        b.top += WarpAt(b.right, width, amount);
        b.bottom += WarpAt(b.left, width, amount);
        return b;
    }

    static void Warp(kvtest::Image* img, int amount) {
        // Walks columns from the left only while the shift is non-zero. WarpAt never rises with x,
        // so the first zero ends the loop.
        for (int x = 0; x < img->width; ++x) {
            const int d = WarpAt(x, img->width, amount);
            if (d == 0) break;
            // Pixels are packed eight to a byte, most significant bit first.
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            // Going bottom-up reads row y-d before that row is overwritten, and the top d rows are
            // cleared.
            for (int y = img->height - 1; y >= 0; --y) {
                const bool ink = y >= d && (img->row(y - d)[x / 8] & bit);
                if (ink)
                    img->row(y)[x / 8] |= bit;
                else
                    img->row(y)[x / 8] &= uint8_t(~bit);
            }
        }
    }

    int Place(int x0, int y, const std::vector<std::string>& lines, const TextStyle& style,
              double leading, TruthKind kind, bool record) {
        const size_t first = page_.lines().size();
        // text_block sets the lines from y at the given leading, and Record then claims every page
        // line it added.
        const std::vector<Box> boxes = page_.text_block(x0, y, lines, style, leading);
        Record(first, kind, record);
        return y + int(std::lround(PixelSize(style) * leading * double(lines.size())));
    }

    // Gathers the page lines from `first` onward into one block. Its box stays empty until Finish
    // unions its lines. Nothing is recorded when record is false or no line was added.
    void Record(size_t first, TruthKind kind, bool record) {
        if (!record) return;
        TruthBlock b{kind, Box{}, {}};
        for (size_t i = first; i < page_.lines().size(); ++i) b.lines.push_back(int(i));
        if (!b.lines.empty()) blocks_.push_back(b);
    }

    double WordWidth(const std::string& w, const TextStyle& style) {
        // The key holds the word, the point size and the font path, so the same word in another
        // face or size is measured anew.
        const std::string key = w + "@" + std::to_string(style.point_size) + style.font_path;
        auto it = widths_.find(key);
        if (it != widths_.end()) return it->second;
        const kvtest::Page p = kvtest::render_line(w, style, dpi_, 0);
        // A rendered line's box is inclusive, hence the +1. A word that renders no line measures
        // 0.
        const double width = p.lines().empty() ? 0 : p.lines()[0].box.width() + 1;
        widths_.emplace(key, width);
        return width;
    }

    // Paints the border and returns where it lies, one byte a pixel.
    std::vector<uint8_t> PaintBorder(kvtest::Image* img, const ScanOptions& scan) {
        // The border has its own generator seeded from scan.seed, so it does not depend on how
        // many numbers composition drew.
        Rng r{scan.seed * 104729ull + 3};
        // The strips lean with the skew: each row shifts the side strips by slope·y, and each
        // column shifts the top and bottom strips by slope·x.
        const double slope = std::tan(scan.skew_degrees * kPi / 180.0);
        const int w = img->width, h = img->height;
        std::vector<uint8_t> where(size_t(w) * h, 0);
        // Every border pixel is marked in `where`, even the one in fifty left white, so truth
        // removal sees a solid border. Painting only sets bits and never clears ink.
        auto ink = [&](int x, int y) {
            where[size_t(y) * w + x] = 1;
            if (r.Int(50) == 0) return;  // a few pale specks in the black
            img->row(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
        };
        for (int y = 0; y < h; ++y) {
            // A slow wave of up to 2 px plus 0 to 2 px of noise roughens the edge.
            const int wobble = int(2 * std::sin(y * 0.05)) + r.Int(3);
            // A border_* of zero or less draws nothing on that side.
            const int left = scan.border_left > 0 ? scan.border_left + int(slope * y) + wobble : 0;
            const int right =
                scan.border_right > 0 ? scan.border_right - int(slope * y) + wobble : 0;
            // The min and max keep each strip inside the image when the tilt makes it wider than
            // the image or negative.
            for (int x = 0; x < std::min(left, w); ++x) ink(x, y);
            for (int x = std::max(0, w - right); x < w; ++x) ink(x, y);
        }
        for (int x = 0; x < w; ++x) {
            const int wobble = int(2 * std::sin(x * 0.04)) + r.Int(3);
            const int top = scan.border_top > 0 ? scan.border_top - int(slope * x) + wobble : 0;
            const int bottom =
                scan.border_bottom > 0 ? scan.border_bottom + int(slope * x) + wobble : 0;
            for (int y = 0; y < std::min(top, h); ++y) ink(x, y);
            for (int y = std::max(0, h - bottom); y < h; ++y) ink(x, y);
        }
        return where;
    }

    kvtest::Page page_;
    int dpi_;
    Rng rng_;
    TextStyle serif_, sans_, cjk_, song_;
    std::vector<std::string> han_;
    // blocks_ holds text blocks whose boxes Finish rebuilds from their lines. others_ holds
    // pictures and tables, whose stored boxes Finish transforms.
    std::vector<TruthBlock> blocks_, others_;
    std::vector<uint8_t> join_;  // kJoin* for every line drawn
    // Cache for WordWidth, keyed by word, size and face.
    std::map<std::string, double> widths_;
};

// Column edges for n columns between the margins.
std::vector<std::pair<int, int>> Columns(const Composer& c, int width, int n) {
    // Equal columns with gutters between the margins. Example: 8.5 in at 300 dpi with two columns
    // puts the margins at 225 and 2325 and the gutter at 90. That gives w = 1005 and columns [225,
    // 1230] and [1320, 2325].
    const int left = c.Px(kMargin), right = width - c.Px(kMargin), gutter = c.Px(kGutter);
    const int w = (right - left - (n - 1) * gutter) / n;
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(left + i * (w + gutter), left + i * (w + gutter) + w);
    return out;
}

// The page's margins and the styles every layout shares.
struct PageArea {
    int W, top, bottom, left, right, footer_y;
    TextStyle body, small, caption, title, heading;

    PageArea(const Composer& c, int width, int height)
        : W(width),
          top(c.Px(kMargin)),
          bottom(height - c.Px(kMargin)),
          left(c.Px(kMargin)),
          right(width - c.Px(kMargin)),
          footer_y(height - c.Px(kMargin * 0.8)),
          body(c.serif()),
          small(c.Sans(8)),
          caption(c.Sans(8.5)),
          title(c.Sans(20)),
          heading(c.Sans(14)) {}
};

int LinesUntil(const Composer& c, int y, int limit, const TextStyle& s) {
    // Whole body lines that fit between y and limit, never negative.
    return std::max(0, int((limit - y) / (c.PixelSize(s) * kLeading)));
}

void ComposeOneColumn(Composer& c, const PageArea& a) {
    const TextStyle& body = a.body;
    Rng& rng = c.rng();
    // A title, an intro paragraph, then a centred photo half the text width with a caption of the
    // same width.
    int y = c.Latin(a.left, a.right, a.top, 1, a.title, TruthKind::Text);
    y += c.Gap(body) * 2;
    y = c.Latin(a.left, a.right, y, 5 + rng.Int(4), body, TruthKind::Text) + c.Gap(body);
    const int pw = (a.right - a.left) / 2, ph = c.Px(2.0);
    y = c.Photo(a.left + (a.right - a.left - pw) / 2, y, pw, ph, c.AnyPhoto()) + c.Gap(body) / 2;
    y = c.Latin(a.left + (a.right - a.left - pw) / 2, a.right - (a.right - a.left - pw) / 2, y, 1,
                a.caption, TruthKind::Text) +
        c.Gap(body);
    // Paragraphs go on until 1.2 in from the bottom, each capped to the lines left above 0.6 in
    // from the bottom. Fewer than two lines ends the page.
    while (y < a.bottom - c.Px(1.2)) {
        const int n = std::min(4 + rng.Int(5), LinesUntil(c, y, a.bottom - c.Px(0.6), body));
        if (n < 2) break;
        y = c.Latin(a.left, a.right, y, n, body, TruthKind::Text) + c.Gap(body);
    }
    // The footer line starts just left of the centre.
    c.Latin((a.left + a.right) / 2 - c.Px(0.1), a.right, a.footer_y, 1, a.small, TruthKind::Text);
}

// Columns of paragraphs, photos with captions and headings in turn.
void ComposeColumns(Composer& c, const PageArea& a, int n) {
    const TextStyle& body = a.body;
    Rng& rng = c.rng();
    // A running head above the top margin, then the title.
    int y = c.Latin(a.left, a.right, a.top - c.Px(0.35), 1, a.small, TruthKind::Text);
    y = c.Latin(a.left, a.right, a.top + c.Px(0.1), 1, a.title, TruthKind::Text) + c.Gap(body) * 2;
    // Two-column pages get a three-line intro across both columns.
    if (n == 2) y = c.Latin(a.left, a.right, y, 3, body, TruthKind::Text) + c.Gap(body) * 2;
    const auto cols = Columns(c, a.W, n);
    for (int k = 0; k < n; ++k) {
        const auto [x0, x1] = cols[size_t(k)];
        int cy = y;
        int item = 0;
        while (cy < a.bottom - c.Px(0.8)) {
            // The kind cycles with the item number, offset by the column, so neighbouring columns
            // stagger. Kind 1 is a photo with a two-line caption when 3 in remain, else a
            // paragraph; kind 2 is a heading; kinds 0 and 3 are paragraphs.
            const int kind = (item + k) % 4;
            if (kind == 1 && cy < a.bottom - c.Px(3.0)) {
                const int ph = c.Px(1.2 + rng.Unit());
                cy = c.Photo(x0, cy, x1 - x0, ph, c.AnyPhoto()) + c.Gap(body) / 2;
                cy = c.Latin(x0, x1, cy, 2, a.caption, TruthKind::Text) + c.Gap(body);
            } else if (kind == 2) {
                cy = c.Latin(x0, x1, cy, 1, a.heading, TruthKind::Text) + c.Gap(body) / 2;
            } else {
                const int m =
                    std::min(4 + rng.Int(6), LinesUntil(c, cy, a.bottom - c.Px(0.2), body));
                // A paragraph that cannot get two lines ends the column.
                if (m < 2) break;
                cy = c.Latin(x0, x1, cy, m, body, TruthKind::Text) + c.Gap(body);
            }
            ++item;
        }
    }
    c.Latin(a.right - c.Px(1.0), a.right, a.footer_y, 1, a.small, TruthKind::Text);
}

void ComposeChineseColumns(Composer& c, const PageArea& a) {
    const TextStyle& body = a.body;
    Rng& rng = c.rng();
    const TextStyle cjk = c.Cjk(kBodyPt);
    // At 18 pt the title takes the Song face.
    int y = c.Chinese(a.left, a.right, a.top, 1, c.Cjk(18)) + c.Gap(body) * 2;
    const auto cols = Columns(c, a.W, 2);
    for (int k = 0; k < 2; ++k) {
        const auto [x0, x1] = cols[size_t(k)];
        int cy = y;
        int item = 0;
        while (cy < a.bottom - c.Px(1.0)) {
            // The right column's second item is a photo, and the rest are paragraphs sized by the
            // CJK pitch.
            if (k == 1 && item == 1) {
                cy = c.Photo(x0, cy, x1 - x0, c.Px(1.5), c.AnyPhoto()) + c.Gap(body);
            } else {
                const double pitch = c.PixelSize(cjk) * kCjkLeading;
                const int m = std::min(3 + rng.Int(6), int((a.bottom - cy) / pitch));
                if (m < 2) break;
                cy = c.Chinese(x0, x1, cy, m, cjk) + c.Gap(body);
            }
            ++item;
        }
    }
    c.Latin((a.left + a.right) / 2, a.right, a.footer_y, 1, a.small, TruthKind::Text);
}

void ComposeVerticalChinese(Composer& c, const PageArea& a) {
    // The area under the title is split at mid. Full-width vertical columns go above, and below
    // sits a photo two fifths of the width wide, with more columns 0.4 in to its right.
    const int y = c.Chinese(a.left, a.right, a.top, 1, c.Cjk(18)) + c.Gap(a.body) * 2;
    const int mid = y + (a.bottom - y) / 2;
    c.VerticalColumns(a.left, a.right, y, mid - c.Px(0.2), c.Cjk(kBodyPt, true));
    const int pw = (a.right - a.left) * 2 / 5;
    c.VerticalColumns(a.left + pw + c.Px(0.4), a.right, mid + c.Px(0.2), a.bottom,
                      c.Cjk(kBodyPt, true));
    // The photo fills two thirds of the lower half's height.
    c.Photo(a.left, mid + c.Px(0.2), pw, (a.bottom - mid) * 2 / 3, c.AnyPhoto());
}

// A heading and a paragraph over a table drawn by `table`, and paragraphs
// under it down to the foot.
template <typename DrawTable>
void ComposeAroundTable(Composer& c, const PageArea& a, const DrawTable& table) {
    const TextStyle& body = a.body;
    Rng& rng = c.rng();
    int y = c.Latin(a.left, a.right, a.top, 1, a.heading, TruthKind::Text) + c.Gap(body);
    y = c.Latin(a.left, a.right, y, 4 + rng.Int(3), body, TruthKind::Text) + c.Gap(body) * 2;
    // table(y) must draw the table and return the y below it.
    y = table(y) + c.Gap(body) * 2;
    while (y < a.bottom - c.Px(1.0)) {
        // Paragraphs fill down to 0.4 in above the bottom, and fewer than two lines ends the page.
        const int n = std::min(3 + rng.Int(4), LinesUntil(c, y, a.bottom - c.Px(0.4), body));
        if (n < 2) break;
        y = c.Latin(a.left, a.right, y, n, body, TruthKind::Text) + c.Gap(body);
    }
    c.Latin((a.left + a.right) / 2, a.right, a.footer_y, 1, a.small, TruthKind::Text);
}

// The faces of a magazine page's text.
struct MagazineType {
    TextStyle text, under, pull;
    double pitch;  // of the body text's lines
};

// One column of a magazine page from `cy` down: paragraphs, and in some
// columns a pull quote or a photo with its caption.
void FillMagazineColumn(Composer& c, const PageArea& a, const MagazineType& t, bool three, int k,
                        int x0, int x1, int cy) {
    Rng& rng = c.rng();
    const TextStyle& text = t.text;
    const TextStyle& under = t.under;
    const double pitch = t.pitch;
    const int bottom = a.bottom;
    // Builds a Shape that gives the same edges at every y.
    auto span = [](int l, int r) { return [=](int) { return std::make_pair(l, r); }; };
    auto paragraph = [&](int l, int r, int py, bool indent, int drop = 0) {
        const int avail = int((bottom - py) / pitch);
        const int m = std::min(3 + rng.Int(7), avail);
        // Returns -1 when fewer than two lines fit or too few for the drop, and -1 ends the column
        // loop.
        if (m < 2 || m < drop) return -1;
        return c.Justified(span(l, r), py, m, text, indent, drop);
    };
    // Runs while cy is valid and more than two body pitches remain above the bottom.
    for (int item = 0; cy >= 0 && cy < bottom - 2 * pitch; ++item) {
        const int room = bottom - cy;
        // Three-column pages put a two- or three-line pull quote between rules as the middle
        // column's second item.
        if (three && k == 1 && item == 1) {  // a pull quote between rules
            c.Rule(x0, cy + c.Gap(text) / 2, x1, cy + c.Gap(text) / 2, 1);
            cy = c.Latin(x0 + c.Px(0.1), x1 - c.Px(0.1), cy + c.Gap(text), 2 + rng.Int(2), t.pull,
                         TruthKind::Text);
            c.Rule(x0, cy + c.Gap(text) / 2, x1, cy + c.Gap(text) / 2, 1);
            cy += c.Gap(text);
        } else if (three && k == 0 && item == 2 && room > c.Px(3.0)) {
            // A photo at the column's right with its caption under it; the
            // text beside wraps round both.
            const int pw = (x1 - x0) * 11 / 20, px0 = x1 - pw;
            const int ph = c.Px(1.0 + 0.4 * rng.Unit());
            const int cap_y = c.Photo(px0, cy, pw, ph, c.AnyPhoto()) + c.Gap(text) / 2;
            // The zone runs from cy past the photo, half a gap and two caption lines.
            const int zone = cap_y + int(c.PixelSize(under) * kLeading * 2) - cy;
            // The text beside runs enough lines to pass the caption: a 400 px zone at a 50 px
            // pitch gives 8 lines.
            const int beside = int(std::ceil(zone / pitch));
            cy = c.Justified(span(x0, px0 - c.Px(0.1)), cy, beside, text, true) + c.Gap(text) / 2;
            // The caption sits under the photo while cy continues below the wrapped text.
            c.Latin(px0, x1, cap_y, 2, under, TruthKind::Text);
        } else if (!three && k == 1 && item == 1 && room > c.Px(3.0)) {
            // A photo with its caption beside it.
            const int pw = (x1 - x0) * 3 / 5, ph = c.Px(1.3 + 0.5 * rng.Unit());
            c.Photo(x0, cy, pw, ph, c.AnyPhoto());
            const int cap_y =
                c.Latin(x0 + pw + c.Px(0.12), x1, cy, 4 + rng.Int(3), under, TruthKind::Text);
            // The next item starts below whichever ends lower, the photo or the caption beside it.
            cy = std::max(cy + ph, cap_y) + c.Gap(text);
        } else if (!three && k == 0 && item == 3 && room > c.Px(2.6)) {
            // A photo across the column, its caption under it.
            cy = c.Photo(x0, cy, x1 - x0, c.Px(1.3 + 0.4 * rng.Unit()), c.AnyPhoto()) +
                 c.Gap(text) / 2;
            cy = c.Latin(x0, x1, cy, 2, under, TruthKind::Text) + c.Gap(text);
        } else {
            // The first column's first paragraph gets a three-line drop cap, and every paragraph
            // after a column's first item is indented.
            cy = paragraph(x0, x1, cy, item > 0, k == 0 && item == 0 ? 3 : 0);
        }
    }
}

// A magazine page of three (or two) justified columns in a TeX Gyre face.
void ComposeMagazine(Composer& c, const PageArea& a, bool three) {
    Rng& rng = c.rng();
    const int n = three ? 3 : 2;
    const char* const faces[] = {"texgyretermes-regular.otf", "texgyrepagella-regular.otf",
                                 "texgyreschola-regular.otf", "texgyrebonum-regular.otf"};
    // The body face is one of four, at 9, 9.5 or 10 pt.
    const TextStyle text = c.Gyre(faces[rng.Int(4)], 9 + 0.5 * rng.Int(3));
    const TextStyle folio = c.Gyre("texgyreheros-regular.otf", 7.5);
    const TextStyle under = c.Gyre("texgyreheros-regular.otf", 8);
    const TextStyle pull = c.Gyre("texgyrepagella-italic.otf", 14);
    const TextStyle deck = c.Gyre("texgyretermes-italic.otf", 12);
    const TextStyle headline = c.Gyre("texgyreheros-bold.otf", three ? 24 : 28);
    // The folio is a number from 10 to 189.
    const int number = 10 + rng.Int(180);
    // Running head left, the folio right and again at the foot.
    const int head_y = a.top - c.Px(0.4);
    c.Latin(a.left, a.left + c.Px(2.5), head_y, 1, folio, TruthKind::Text);
    c.Label(a.right, head_y, std::to_string(number), folio, true);
    // Gutters a word space wide or a little more; a hairline in some.
    const bool hairline = three && rng.Int(2) == 0;
    // At 300 dpi the gutter is 18 to 36 px, with 12 more when there is a hairline.
    const int gutter = c.Px(0.06 + 0.06 * rng.Unit() + (hairline ? 0.04 : 0.0));
    const int cw = (a.right - a.left - (n - 1) * gutter) / n;
    std::vector<std::pair<int, int>> cols;
    for (int k = 0; k < n; ++k)
        cols.emplace_back(a.left + k * (cw + gutter), a.left + k * (cw + gutter) + cw);
    // The body pitch, used to count the lines left in a column.
    const MagazineType type{text, under, pull, c.PixelSize(text) * kLeading};
    const int y0 = a.top + c.Px(0.1);
    int y = y0;
    // The third column starts at y0 with a photo, beside the headline.
    if (three) {  // the headline over the first two columns
        y = c.Latin(a.left, cols[1].second, y, 1, headline, TruthKind::Text) + c.Gap(text);
    } else {
        y = c.Latin(a.left, a.right, y, 1, headline, TruthKind::Text) + c.Gap(text);
        y = c.Latin(a.left, a.right, y, 2, deck, TruthKind::Text) + c.Gap(text) * 2;
    }
    if (hairline) {
        // The hairline runs down the middle of the gutter between the second and third columns,
        // from y0 to the bottom.
        const int x = cols[1].second + gutter / 2;
        c.Rule(x, y0, x, a.bottom, 0.4);
    }
    for (int k = 0; k < n; ++k) {
        const auto [x0, x1] = cols[size_t(k)];
        int cy = three && k == 2 ? y0 : y;
        if (three && k == 2) {  // a photo heads the third column
            cy = c.Photo(x0, cy, x1 - x0, c.Px(1.4 + 0.6 * rng.Unit()), c.AnyPhoto()) +
                 c.Gap(text) / 2;
            cy = c.Latin(x0, x1, cy, 2, under, TruthKind::Text) + c.Gap(text);
        }
        FillMagazineColumn(c, a, type, three, k, x0, x1, cy);
    }
    // The folio again, at the foot on the left.
    c.Label(a.left, a.footer_y, std::to_string(number), folio, false);
}

// Scatters small sans blocks of one or two lines in two columns. Each block is up to 0.5 in wide
// per word (1 to 3 words), capped at the column width, with 0.5 to 1.5 in between blocks.
void ComposeSmallBlocks(Composer& c, const PageArea& a) {
    Rng& rng = c.rng();
    const auto cols = Columns(c, a.W, 2);
    for (int k = 0; k < 2; ++k) {
        const auto [x0, x1] = cols[size_t(k)];
        int y = a.top;
        while (y < a.bottom - c.Px(1.0)) {
            const int words = 1 + rng.Int(3);
            const int width = std::min(x1 - x0, c.Px(0.5) * words);
            y = c.Latin(x0, x0 + width, y, 1 + rng.Int(2), c.Sans(9), TruthKind::Text);
            y += c.Px(0.5 + rng.Unit());
        }
    }
}

void Compose(Composer& c, Layout layout, int W, int H) {
    const PageArea a(c, W, H);
    Rng& rng = c.rng();
    switch (layout) {
        case Layout::OneColumn:
            ComposeOneColumn(c, a);
            break;
        case Layout::TwoColumns:
            ComposeColumns(c, a, 2);
            break;
        case Layout::ThreeColumns:
            ComposeColumns(c, a, 3);
            break;
        case Layout::ChineseColumns:
            ComposeChineseColumns(c, a);
            break;
        case Layout::VerticalChinese:
            ComposeVerticalChinese(c, a);
            break;
        case Layout::TableAndText:
            ComposeAroundTable(c, a, [&](int y) {
                // A ruled table of 4 to 7 rows and 3 to 5 columns across the text width.
                return c.Table(a.left, a.right, y, 4 + rng.Int(4), 3 + rng.Int(3));
            });
            break;
        case Layout::FiguresTable:
            ComposeAroundTable(c, a, [&](int y) {
                // The right edge falls at random between the centre and just short of the right
                // margin, with 4 to 8 rows and 3 to 5 columns.
                return c.FiguresTable(a.left,
                                      (a.left + a.right) / 2 + rng.Int((a.right - a.left) / 2), y,
                                      4 + rng.Int(5), 3 + rng.Int(3));
            });
            break;
        case Layout::Magazine:
        case Layout::MagazineTwo:
            // Magazine gets three columns and MagazineTwo two.
            ComposeMagazine(c, a, layout == Layout::Magazine);
            break;
        case Layout::SmallBlocks:
            ComposeSmallBlocks(c, a);
            break;
    }
}
}  // namespace

const char* LayoutName(Layout layout) {
    switch (layout) {
        case Layout::OneColumn:
            return "one-column";
        case Layout::TwoColumns:
            return "two-columns";
        case Layout::ThreeColumns:
            return "three-columns";
        case Layout::ChineseColumns:
            return "chinese-columns";
        case Layout::VerticalChinese:
            return "vertical-chinese";
        case Layout::TableAndText:
            return "table-and-text";
        case Layout::SmallBlocks:
            return "small-blocks";
        case Layout::FiguresTable:
            return "figures-table";
        case Layout::Magazine:
            return "magazine";
        case Layout::MagazineTwo:
            return "magazine-two";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

std::string MissingFont() {
    // Probes the four kvtest font lookups and one TeX Gyre face. Any empty path yields a
    // description, and "" means all were found.
    for (const std::string& f :
         {kvtest::latin_serif_font(), kvtest::latin_sans_font(), kvtest::cjk_font(),
          kvtest::cjk_song_font(), GyreFont("texgyretermes-regular.otf")})
        if (f.empty()) return "a Latin or CJK font";
    return "";
}

SynthPage MakePage(Layout layout, const ScanOptions& scan, double width_in, double height_in) {
    // Page size in pixels: 8.5 × 11 in at 300 dpi is 2550 × 3300.
    const int W = int(std::lround(width_in * scan.dpi)), H = int(std::lround(height_in * scan.dpi));
    // A fresh Composer per call, so no state carries between pages; the layout and scan options
    // alone decide the result.
    Composer c(W, H, scan.dpi, scan.seed);
    Compose(c, layout, W, H);
    return c.Finish(scan);
}

}  // namespace pageseg_testing
