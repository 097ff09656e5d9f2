// Rendered A4 test pages for the page layout, with the text blocks each page
// truly holds, in reading order. Shared by the layout tests and the layout
// evaluation in bench/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kvtest/render.h"

namespace glyphcore::testpages {

constexpr int kA4Width = 2480, kA4Height = 3508;  // 300 dpi

struct TruthBlock {
    kvtest::Box box;
    int type;  // 2 horizontal text, 3 vertical text
};

struct TestPage {
    std::string name;
    kvtest::Page page{kA4Width, kA4Height};
    std::vector<TruthBlock> truth;
};

inline kvtest::Box Union(const std::vector<kvtest::Box>& boxes) {
    kvtest::Box u;
    for (const kvtest::Box& b : boxes) {
        if (b.empty()) continue;
        if (u.empty()) {
            u = b;
            continue;
        }
        u.left = std::min(u.left, b.left);
        u.top = std::min(u.top, b.top);
        u.right = std::max(u.right, b.right);
        u.bottom = std::max(u.bottom, b.bottom);
    }
    return u;
}

// Deterministic filler text: `count` lines of about `chars` characters.
inline std::vector<std::string> LatinLines(int count, int chars, uint32_t seed) {
    static const char* const kWords[] = {
        "layout",   "page",    "scanner", "of",     "the",  "and",   "text",        "column",
        "document", "reading", "order",   "block",  "in",   "image", "recognition", "quality",
        "paper",    "a",       "line",    "engine", "with", "table", "picture",     "results"};
    std::vector<std::string> lines;
    uint32_t s = seed * 2654435761u + 1;
    for (int i = 0; i < count; ++i) {
        std::string line;
        while (static_cast<int>(line.size()) < chars - 10) {
            s = s * 1664525u + 1013904223u;
            if (!line.empty()) line += ' ';
            line += kWords[(s >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
        }
        lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::string> CjkColumns(int count, int chars, uint32_t seed) {
    static const char* const kChars[] = {"文", "字", "识", "别", "页", "面", "扫",
                                         "描", "图", "像", "中", "国", "书", "本",
                                         "阅", "读", "方", "向", "表", "格"};
    std::vector<std::string> cols;
    uint32_t s = seed * 2246822519u + 7;
    for (int i = 0; i < count; ++i) {
        std::string col;
        for (int k = 0; k < chars; ++k) {
            s = s * 1664525u + 1013904223u;
            col += kChars[(s >> 16) % 20];
        }
        cols.push_back(col);
    }
    return cols;
}

struct Writer {
    TestPage* p;
    kvtest::TextStyle style;
    uint32_t seed;
    int Px() const { return static_cast<int>(style.point_size * 300 / 72); }
    // A horizontal paragraph at (x, y), `width` pixels wide; returns its bottom.
    int Paragraph(int x, int y, int width, int lines, bool record = true) {
        const int chars = std::max(8, static_cast<int>(width / (0.62 * Px())));
        const std::vector<kvtest::Box> boxes =
            p->page.text_block(x, y, LatinLines(lines, chars, seed++), style, 1.35);
        const kvtest::Box u = Union(boxes);
        if (record) p->truth.push_back({u, 2});
        return u.bottom;
    }
    // Vertical columns whose rightmost starts at x (read right to left).
    void Columns(int rightX, int y, int columns, int chars, double pitch = 1.5) {
        kvtest::TextStyle v = style;
        v.vertical = true;
        const int step = static_cast<int>(Px() * pitch);
        const int left = rightX - (columns - 1) * step;
        const std::vector<kvtest::Box> boxes =
            p->page.text_block(left, y, CjkColumns(columns, chars, seed++), v, pitch);
        p->truth.push_back({Union(boxes), 3});
    }
};

// Fills a rectangle with a halftone: dots of varying size on a 12-pixel grid.
inline void Halftone(kvtest::Page* page, const kvtest::Box& b, uint32_t seed) {
    uint32_t s = seed;
    for (int y = b.top; y + 12 <= b.bottom; y += 12) {
        for (int x = b.left; x + 12 <= b.right; x += 12) {
            s = s * 1664525u + 1013904223u;
            const int r = 3 + static_cast<int>((s >> 20) % 6);
            page->fill_rect(kvtest::Box{x + 6 - r, y + 6 - r, x + 6 + r - 1, y + 6 + r - 1});
        }
    }
}

// Page `variant` of the set: the kind of layout cycles through ten kinds, the
// font and size change with the variant.
inline TestPage MakePage(int variant) {
    TestPage t;
    const int kind = variant % 10;
    const int round = variant / 10;
    Writer w{&t, {}, static_cast<uint32_t>(variant + 1)};
    w.style.font_path = round == 1 ? kvtest::latin_serif_font() : kvtest::latin_sans_font();
    w.style.point_size = round == 2 ? 11.0 : 12.0;
    const int m = 200;                  // margin
    const int full = kA4Width - 2 * m;  // text width
    const int gap = 120;                // between columns
    auto columns = [&](int n, int y, int lines, bool rules) {
        const int cw = (full - (n - 1) * gap) / n;
        int bottom = y;
        for (int c = 0; c < n; ++c) {
            const int x = m + c * (cw + gap);
            int yy = y;
            for (int para = 0; para < 2; ++para) yy = w.Paragraph(x, yy, cw, lines) + 90;
            bottom = std::max(bottom, yy);
            if (rules && c > 0) t.page.rule(x - gap / 2, y, x - gap / 2, yy - 90, 4);
        }
        return bottom;
    };
    switch (kind) {
        case 0: {  // one column, paragraphs split by gaps
            t.name = "one column";
            int y = m;
            for (int para = 0; para < 4; ++para) y = w.Paragraph(m, y, full, 8) + 110;
            break;
        }
        case 1:
            t.name = "two columns";
            columns(2, m, 12, false);
            break;
        case 2:
            t.name = "two columns, rule between";
            columns(2, m, 12, true);
            break;
        case 3:
            t.name = "three columns";
            columns(3, m, 14, false);
            break;
        case 4: {  // a title, a header rule, two columns
            t.name = "header rule";
            kvtest::TextStyle big = w.style;
            big.point_size = 20;
            Writer title{&t, big, w.seed + 99};
            const int ty = title.Paragraph(m, m, full / 2, 1);
            t.page.rule(m, ty + 50, kA4Width - m, ty + 50, 5);
            columns(2, ty + 120, 12, false);
            break;
        }
        case 5: {  // text, a ruled table, text
            t.name = "ruled table";
            int y = w.Paragraph(m, m, full, 7) + 120;
            t.page.ruled_table(m, y, {500, 500, 500, 500}, {120, 120, 120, 120, 120}, 4);
            y += 5 * 120 + 120;
            w.Paragraph(m, y, full, 7);
            break;
        }
        case 6: {  // a framed paragraph between two others
            t.name = "framed text";
            int y = w.Paragraph(m, m, full, 6) + 150;
            const int fy = y;
            y = w.Paragraph(m + 120, y + 80, full - 240, 6) + 80;
            t.page.rule(m, fy, kA4Width - m, fy, 4);
            t.page.rule(m, y, kA4Width - m, y, 4);
            t.page.rule(m, fy, m, y, 4);
            t.page.rule(kA4Width - m, fy, kA4Width - m, y, 4);
            w.Paragraph(m, y + 150, full, 6);
            break;
        }
        case 7: {  // a halftone picture with text above, beside and below
            t.name = "halftone picture";
            int y = w.Paragraph(m, m, full, 6) + 120;
            Halftone(&t.page, kvtest::Box{m, y, m + 1200, y + 1000}, w.seed);
            w.Paragraph(m + 1320, y, full - 1320, 14);
            y += 1000 + 120;
            w.Paragraph(m, y, full, 6);
            break;
        }
        case 8: {  // vertical CJK: two blocks of columns
            t.name = "vertical CJK";
            w.style.font_path = kvtest::cjk_font();
            w.Columns(kA4Width - m - w.Px(), m, 12, 24);
            w.Columns(kA4Width - m - w.Px(), m + 24 * w.Px() + 250, 12, 20);
            break;
        }
        case 9: {  // two columns with speckle
            t.name = "speckle";
            columns(2, m, 12, false);
            t.page.speckle(0.0015, static_cast<uint32_t>(variant));
            break;
        }
    }
    return t;
}

}  // namespace glyphcore::testpages
