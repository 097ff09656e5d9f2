// Writes vertical Chinese pages as vertical typesetting sets them, with their
// true text, for the vertical-page bench: each page as binary PGM (for the
// page tool), PNG (for the SDK's `ocr`) and .txt (UTF-8, reading order).
//
//   vertical_pages_gen OUTDIR
//
// Marks take their vertical forms (U+FE10-FE19, brackets U+FE35-FE44) where
// the face has them; a face without them sets the comma, enumeration comma
// and full stop in the top-right corner of the cell, as the vertical forms
// draw them, its brackets turned a quarter clockwise, other marks upright. The true text holds the
// ordinary marks: a vertical form is read as its character. Layouts: a square grid, proportional
// columns (marks take half a cell, so the characters of neighbouring columns do not line up), a
// horizontal title over the columns, the columns split by a rule, two blocks
// of columns one above the other (read top block first), and Latin digits
// upright and words turned clockwise in a column.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kvtest/render.h"
#include "page_fixture.h"
#include "prose.h"

namespace {

using glyphcore::pages::kProse;

// Sentences with the marks and Latin that prose pages lack (GB 2312 only).
constexpr const char* kExtra[] = {
    "老师问：「你们读过《红楼梦》吗？」", "会议定于2026年3月15日在上海举行。",
    "这台电脑使用USB接口，速度很快！",    "他买了苹果、香蕉、橘子和西瓜；都很新鲜。",
    "「春眠不觉晓」是一句有名的诗。",     "工厂（北区）今年生产了350台机器。",
    "请用Linux系统打开这个文件。",
};

enum class Layout { Grid, Proportional, Title, Rule, TwoBlocks, Latin };

struct Face {
    const char* name;
    std::string path;
    int index;
    bool verticalForms;  // U+FE10-FE19
    bool bracketForms;   // U+FE35-FE44 drawn (a face may map them to blanks)
};

struct VerticalPage {
    const Face* face;
    double pointSize;
    Layout layout;
    int dpi;
    bool degrade;
    double pitch;  // column pitch in ems
};

std::u32string Decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k)
            v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

std::string Encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

// The vertical presentation form of a mark, 0 for none.
char32_t VerticalForm(char32_t c) {
    switch (c) {
        case U'，':
            return 0xFE10;
        case U'、':
            return 0xFE11;
        case U'。':
            return 0xFE12;
        case U'：':
            return 0xFE13;
        case U'；':
            return 0xFE14;
        case U'！':
            return 0xFE15;
        case U'？':
            return 0xFE16;
        case U'（':
            return 0xFE35;
        case U'）':
            return 0xFE36;
        case U'《':
            return 0xFE3D;
        case U'》':
            return 0xFE3E;
        case U'「':
            return 0xFE41;
        case U'」':
            return 0xFE42;
        default:
            return 0;
    }
}

bool IsSmallMark(char32_t c) { return c == U'，' || c == U'、' || c == U'。'; }
bool IsLatin(char32_t c) { return c < 0x80 && std::isalpha(static_cast<int>(c)); }
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// One column's worth of drawing: tokens placed from the top of a column.
struct Token {
    std::u32string truth;  // what the reader should give
    std::u32string draw;   // what is drawn
    enum Kind { Upright, Corner, Turned } kind = Upright;
    double length = 1.0;  // ems down the column
    double raise = 0.0;   // ems the glyph is drawn above its cell's top
    bool cjk = false;     // a turned bracket of the CJK face, not a Latin word
};

struct Styles {
    kvtest::TextStyle cjk;     // upright in the column
    kvtest::TextStyle digits;  // upright in the column
    kvtest::TextStyle turned;  // Latin, horizontal before the turn
    kvtest::TextStyle turnedCjk;
};

std::string EncodeAll(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += Encode(c);
    return out;
}

std::vector<Token> Tokenise(const std::u32string& text, const Face& face, bool proportional,
                            bool keepLatin, double em, const kvtest::TextStyle& latinStyle,
                            int dpi) {
    std::vector<Token> out;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = text[i];
        Token t;
        if (IsLatin(c)) {
            size_t j = i;
            while (j < text.size() && IsLatin(text[j])) ++j;
            t.truth = text.substr(i, j - i);
            i = j;
            if (!keepLatin) continue;
            t.draw = t.truth;
            t.kind = Token::Turned;
            const kvtest::Page word = kvtest::render_line(
                std::string(t.truth.begin(), t.truth.end()), latinStyle, dpi, 0);
            t.length = word.width() / em + 0.25;
            out.push_back(t);
            continue;
        }
        ++i;
        if (IsDigit(c) && !keepLatin) continue;
        t.truth = std::u32string(1, c);
        t.draw = t.truth;
        const char32_t form = VerticalForm(c);
        const bool bracket = form >= 0xFE35;
        if (bracket && !face.bracketForms) {
            // Drawn as the vertical forms are: the bracket turned clockwise.
            t.kind = Token::Turned;
            t.cjk = true;
        } else if (form != 0 && (face.verticalForms || bracket)) {
            t.draw = std::u32string(1, form);
        } else if (IsSmallMark(c)) {
            t.kind = Token::Corner;
        }
        if (proportional && form != 0) {
            // Half a cell, the ink moved into it as proportional vertical
            // metrics do: an opening bracket's ink lies in the lower half of
            // its em, a colon's or question mark's in the middle.
            t.length = 0.5;
            if (c == U'（' || c == U'《' || c == U'「')
                t.raise = 0.5;
            else if (c == U'：' || c == U'；' || c == U'！' || c == U'？')
                t.raise = 0.25;
        }
        if (IsDigit(c)) t.length = proportional ? 0.6 : 1.0;
        out.push_back(t);
    }
    return out;
}

struct Column {
    std::vector<Token> tokens;
};

// Fills columns of `height` ems from the tokens, from `*next` on; a mark
// never starts a column (it hangs below the one before).
std::vector<Column> FillColumns(const std::vector<Token>& tokens, size_t* next, double height,
                                int count) {
    std::vector<Column> cols;
    while (static_cast<int>(cols.size()) < count && *next < tokens.size()) {
        Column col;
        double used = 0;
        while (*next < tokens.size()) {
            const Token& t = tokens[*next];
            const bool mark = t.kind == Token::Corner || VerticalForm(t.truth[0]) != 0;
            if (used + t.length > height + 1e-6 && !(mark && !col.tokens.empty())) break;
            col.tokens.push_back(t);
            used += t.length;
            ++*next;
        }
        cols.push_back(std::move(col));
    }
    return cols;
}

// Draws a column whose left edge is x, from y down.
void DrawColumn(kvtest::Page& page, const Column& col, int x, int y, double em,
                const Styles& styles, std::u32string* truth) {
    const kvtest::TextStyle& style = styles.cjk;
    double pen = y;
    for (const Token& t : col.tokens) {
        *truth += t.truth;
        const int top = static_cast<int>(std::lround(pen - t.raise * em));
        if (t.kind == Token::Turned) {
            // Turned a quarter clockwise: a word's letters run down the column.
            const int h = static_cast<int>(std::lround(em));
            const int w = static_cast<int>(std::lround(t.length * em)) + (t.cjk ? 0 : 4);
            kvtest::Page strip(w, h, page.dpi());
            strip.text(t.cjk ? 0 : 2, static_cast<int>(std::lround(0.88 * em)), EncodeAll(t.draw),
                       t.cjk ? styles.turnedCjk : styles.turned);
            strip.rotate_quarter(1);
            const auto& cov = strip.coverage();
            for (int sy = 0; sy < strip.height(); ++sy)
                for (int sx = 0; sx < strip.width(); ++sx) {
                    const uint8_t v = cov[static_cast<size_t>(sy) * strip.width() + sx];
                    if (v != 0) page.fill_rect(kvtest::Box{x + sx, top + sy, x + sx, top + sy}, v);
                }
        } else if (t.kind == Token::Corner) {
            // The horizontal mark sits in its cell's lower-left corner; set it
            // in the upper right, where the vertical form has it.
            const int dx = static_cast<int>(std::lround(0.55 * em));
            const int dy = static_cast<int>(std::lround(0.6 * em));
            page.text(x + dx, top - dy, Encode(t.draw[0]), style);
        } else if (IsDigit(t.draw[0])) {
            page.text(x, top - static_cast<int>(std::lround(0.12 * em)), Encode(t.draw[0]),
                      styles.digits);
        } else {
            page.text(x, top, Encode(t.draw[0]), style);
        }
        pen += t.length * em;
    }
}

void WritePgm(const kvtest::Image& img, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << img.width << " " << img.height << "\n255\n";
    for (int y = 0; y < img.height; ++y)
        out.write(reinterpret_cast<const char*>(img.row(y)), img.width);
}

const char* LayoutName(Layout l) {
    switch (l) {
        case Layout::Grid:
            return "grid";
        case Layout::Proportional:
            return "prop";
        case Layout::Title:
            return "title";
        case Layout::Rule:
            return "rule";
        case Layout::TwoBlocks:
            return "twoblocks";
        case Layout::Latin:
            return "latin";
    }
    return "";
}

std::string Render(const VerticalPage& v, int n, const std::string& dir) {
    const int width = static_cast<int>(std::lround(2100 / 254.0 * v.dpi));
    const int height = static_cast<int>(std::lround(2970 / 254.0 * v.dpi));
    kvtest::Page page(width, height, v.dpi);
    kvtest::TextStyle style;
    style.font_path = v.face->path;
    style.face_index = v.face->index;
    style.point_size = v.pointSize;
    style.vertical = true;
    Styles styles{style, style, style, style};
    styles.turned.vertical = styles.turnedCjk.vertical = false;
    if (std::string(v.face->name) == "hei") {
        // Droid Sans Fallback has no Latin letters.
        styles.digits.font_path = styles.turned.font_path = kvtest::latin_sans_font();
        styles.digits.face_index = styles.turned.face_index = 0;
    }
    const double em = v.pointSize / 72.0 * v.dpi;
    const int marginX = width / 10, marginY = height / 10;
    const int usableW = width - 2 * marginX, usableH = height - 2 * marginY;
    const int pitch = static_cast<int>(std::lround(v.pitch * em));

    // The running text: prose sentences, with the extra ones woven in.
    const bool latin = v.layout == Layout::Latin;
    std::u32string text;
    const int sentences = static_cast<int>(std::size(kProse));
    for (int i = 0; i < sentences; ++i) {
        text += Decode(kProse[(n * 7 + i) % sentences]);
        if (i % 3 != 1) continue;
        const std::string extra = kExtra[(n + i / 3) % std::size(kExtra)];
        // Latin and digits only on the page made for them.
        if (latin ||
            std::none_of(extra.begin(), extra.end(), [](char c) { return (c & 0x80) == 0; }))
            text += Decode(extra);
    }
    const auto tokens =
        Tokenise(text, *v.face, v.layout == Layout::Proportional, latin, em, styles.turned, v.dpi);
    size_t next = 0;
    std::u32string truth;
    int top = marginY;
    if (v.layout == Layout::Title) {
        kvtest::TextStyle titleStyle = style;
        titleStyle.vertical = false;
        titleStyle.point_size = v.pointSize * 1.6;
        const std::u32string title = U"城市生活的变化";
        std::string utf8;
        for (char32_t c : title) utf8 += Encode(c);
        const double titleEm = titleStyle.point_size / 72.0 * v.dpi;
        const int titleW = static_cast<int>(title.size() * titleEm);
        page.text(marginX + (usableW - titleW) / 2, marginY + static_cast<int>(titleEm), utf8,
                  titleStyle);
        truth += title + U"\n";
        top += static_cast<int>(2.2 * titleEm);
    }
    auto block = [&](int left, int right, int y, int h) {
        const int count = (right - left + pitch - static_cast<int>(em)) / pitch;
        const auto cols = FillColumns(tokens, &next, h / em - 0.6, count);
        for (size_t c = 0; c < cols.size(); ++c) {
            DrawColumn(page, cols[c], right - static_cast<int>(em) - static_cast<int>(c) * pitch, y,
                       em, styles, &truth);
            truth += U"\n";
        }
    };
    const int right = marginX + usableW, bottom = marginY + usableH;
    switch (v.layout) {
        case Layout::Rule: {
            const int mid = marginX + usableW / 2;
            const int gap = static_cast<int>(0.8 * em);
            block(mid + gap, right, top, bottom - top);
            page.rule(mid, top, mid, bottom, std::max(2, v.dpi / 150));
            block(marginX, mid - gap, top, bottom - top);
            break;
        }
        case Layout::TwoBlocks: {
            const int mid = top + (bottom - top) / 2;
            const int gap = static_cast<int>(0.8 * em);
            block(marginX, right, top, mid - gap - top);
            page.rule(marginX, mid, right, mid, std::max(2, v.dpi / 150));
            block(marginX, right, mid + gap, bottom - mid - gap);
            break;
        }
        default:
            block(marginX, right, top, bottom - top);
            break;
    }
    const int noise = v.degrade ? glyphcore::pages::Degrade(page, glyphcore::pages::kFullScan) : 0;
    const auto image =
        page.to_image(kvtest::PixelFormat::Grey8, 255, 0, 0, noise, static_cast<uint32_t>(n + 1));
    char name[160];
    std::snprintf(name, sizeof(name), "%s_%.1fpt_vertical_%s_%s%d", v.face->name, v.pointSize,
                  LayoutName(v.layout), v.degrade ? "scan" : "clean", v.dpi);
    WritePgm(image, dir + "/" + name + ".pgm");
    kvtest::write_png(image, dir + "/" + name + ".png");
    std::string out;
    for (char32_t c : truth) out += Encode(c);
    std::ofstream(dir + "/" + name + ".txt") << out;
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vertical_pages_gen OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Face song{"song", glyphcore::pages::SongFontPath(), glyphcore::pages::SongFaceIndex(),
                    true, true};
    const Face sans{"sans", kvtest::find_font("NotoSansCJK-Regular.ttc"), 2, true, true};
    const Face hei{"hei", glyphcore::pages::HeiFontPath(), 0, true, true};
    const Face ming{"uming", kvtest::cjk_song_font(), 0, true, true};
    const Face kai{"kaitim", kvtest::find_font("gkai00mp.ttf"), 0, false, false};
    const Face wenkai{"wenkai", kvtest::find_font("LXGWWenKai-Regular.ttf"), 0, true, true};
    std::vector<VerticalPage> pages = {
        {&song, 12.0, Layout::Grid, 300, false, 1.5},
        {&sans, 10.5, Layout::Grid, 300, false, 1.6},
        {&hei, 14.0, Layout::Grid, 300, false, 1.4},
        {&ming, 12.0, Layout::Grid, 300, false, 1.5},
        {&kai, 16.0, Layout::Grid, 300, false, 1.5},
        {&wenkai, 12.0, Layout::Grid, 300, false, 1.5},
        {&song, 12.0, Layout::Proportional, 300, false, 1.5},
        {&sans, 14.0, Layout::Title, 300, false, 1.6},
        {&ming, 10.5, Layout::Rule, 300, false, 1.5},
        {&song, 10.5, Layout::TwoBlocks, 300, false, 1.6},
        {&sans, 12.0, Layout::Latin, 300, false, 1.6},
        {&song, 12.0, Layout::Grid, 300, true, 1.5},
        {&hei, 10.5, Layout::Proportional, 300, true, 1.5},
        {&ming, 14.0, Layout::Title, 300, true, 1.5},
        {&sans, 12.0, Layout::TwoBlocks, 200, true, 1.6},
        {&song, 14.0, Layout::Rule, 200, true, 1.5},
    };
    int n = 0;
    for (const VerticalPage& v : pages) {
        if (v.face->path.empty()) {
            std::fprintf(stderr, "%s: face not installed, skipped\n", v.face->name);
            continue;
        }
        std::printf("%s\n", Render(v, n++, dir).c_str());
    }
    return 0;
}
