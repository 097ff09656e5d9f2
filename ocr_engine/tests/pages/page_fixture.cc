// Rendered Chinese prose pages: running text wrapped to the column width, one
// em per character, 1.5 em between lines; degradation as a scanner gives it.
#include "page_fixture.h"

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "prose.h"

namespace glyphcore::pages {

namespace {

// A4 is 210 by 297 mm, and 254 tenths of a millimetre make an inch, so at 300 dpi the page is
// lround(2100 / 254 * 300) = 2480 by lround(2970 / 254 * 300) = 3508 pixels.
constexpr int kA4WidthMm10 = 2100;  // A4 in tenths of a millimetre
constexpr int kA4HeightMm10 = 2970;
// Each side loses a tenth of the page, so at 300 dpi marginX is 248 and marginY is 350, leaving
// 1984 by 2808 pixels for text.
constexpr double kMarginFraction = 0.1;
constexpr double kLeading = 1.5;
constexpr double kColumnGap = 2.0;  // ems between the two columns
constexpr double kSkewDegrees = 1.0;
constexpr int kBlurRadius = 1;
constexpr int kBlurMinDpi = 300;
// Grey levels either way; from about 28 the page binarisation speckles blank
// tiles and the layout finds no text block.
constexpr int kNoise = 16;

// Decodes UTF-8 to code points with no validation; the lead byte alone picks the length, and each
// following byte adds 6 bits, so E4 B8 AD gives 0x4, then 0x138, then 0x4E2D. A sequence cut short
// at the end keeps the bits read so far.
std::u32string Decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k)
            v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

// Writes each code point as 1 to 4 UTF-8 bytes by its range; it is the inverse of Decode for the
// prose and truth strings built here.
std::string Encode(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace

// Noise is not drawn here: the returned level must be passed on to Page::to_image.
int Degrade(kvtest::Page& page, const ScanDegradation& degradation) {
    if (degradation.skew) page.rotate(kSkewDegrees);
    // The renderer's smallest blur is a pixel's radius, about a third of a
    // character stroke at 200 dpi, which no scanner's optics give; there
    // the area sampling of the coarser grid stands for the optics.
    if (degradation.blur && page.dpi() >= kBlurMinDpi) page.blur(kBlurRadius);
    return degradation.noise ? kNoise : 0;
}

std::string SongFontPath() { return kvtest::find_font("NotoSerifCJK-Regular.ttc"); }
int SongFaceIndex() { return 2; }
std::string HeiFontPath() { return kvtest::find_font("DroidSansFallbackFull.ttf"); }

RenderedPage RenderPage(const PageSetup& setup) {
    // Pixel size of an A4 page at setup.dpi; see the constants above for the 300 dpi numbers.
    const int width = static_cast<int>(std::lround(kA4WidthMm10 / 254.0 * setup.dpi));
    const int height = static_cast<int>(std::lround(kA4HeightMm10 / 254.0 * setup.dpi));
    kvtest::Page page(width, height, setup.dpi);
    kvtest::TextStyle style;
    style.font_path = setup.fontPath;
    style.face_index = setup.faceIndex;
    style.point_size = setup.pointSize;
    style.vertical = setup.vertical;
    // Em in pixels: points are 1/72 inch, so 10.5 pt at 300 dpi gives 43.75 px and 12 pt gives 50
    // px.
    const double em = setup.pointSize / 72.0 * setup.dpi;
    const int marginX = static_cast<int>(width * kMarginFraction);
    const int marginY = static_cast<int>(height * kMarginFraction);
    const int usableW = width - 2 * marginX, usableH = height - 2 * marginY;
    const auto& prose = setup.traditional ? kProseTraditional : kProse;
    const double leading = setup.leading > 0 ? setup.leading : kLeading;
    const int sentences = static_cast<int>(std::size(kProse));
    // One running text, cut into lines of a fixed number of characters.
    std::u32string text;
    // The whole prose, rotated to begin at firstSentence and wrapping past the last sentence, so
    // different tests get different text from the same table.
    for (int i = 0; i < sentences; ++i)
        text += Decode(prose[(setup.firstSentence + i) % sentences]);
    RenderedPage out;
    std::u32string truth;
    size_t pos = 0;
    // pos is shared across calls, so a second column or block continues where the first stopped,
    // and truth grows in the same order, which makes it the reading order. Past the end of the
    // text, reading wraps to its start. lineLimit caps the lines of each call, so with two columns
    // each column gets up to lineLimit lines.
    auto takeLines = [&](int perLine, int count) {
        std::vector<std::string> lines;
        for (int l = 0; l < count; ++l) {
            if (setup.lineLimit > 0 && static_cast<int>(lines.size()) >= setup.lineLimit) break;
            std::u32string line;
            for (int k = 0; k < perLine; ++k) {
                line.push_back(text[pos % text.size()]);
                ++pos;
            }
            truth += line;
            lines.push_back(Encode(line));
        }
        return lines;
    };
    if (setup.vertical) {
        // At 12 pt and 300 dpi, perColumn = 2808 / 50 = 56 characters and columns = 1984 / 75 =
        // 26.
        const int perColumn = setup.perLine > 0 ? setup.perLine : static_cast<int>(usableH / em);
        const int columns = static_cast<int>(usableW / (em * leading));
        const auto lines = takeLines(perColumn, columns);
        const int pitch = static_cast<int>(em * leading);
        const int n = static_cast<int>(lines.size());
        // The block's right edge sits on the right margin, so a page cut short by lineLimit still
        // starts at the right, where vertical reading begins.
        page.text_block(marginX + usableW - n * pitch, marginY, lines, style, leading);
    } else {
        // Any columns value other than 2 gives one column.
        const int cols = setup.columns == 2 ? 2 : 1;
        // At 10.5 pt and 300 dpi with two columns: colW = (1984 - 87.5) / 2 = 948.25, so 21
        // characters per line and 2808 / 65.625 gives 42 lines.
        const double colW = (usableW - (cols - 1) * kColumnGap * em) / cols;
        const int perLine = setup.perLine > 0 ? setup.perLine : static_cast<int>(colW / em);
        const int lineCount = static_cast<int>(usableH / (em * leading));
        for (int c = 0; c < cols; ++c) {
            const int x = marginX + static_cast<int>(c * (colW + kColumnGap * em));
            page.text_block(x, marginY, takeLines(perLine, lineCount), style, leading);
        }
    }
    // Skew and blur are applied before the quarter turns, so they act in the upright page's frame;
    // noise is added afterwards, when the image is made.
    const int noise = setup.degrade ? Degrade(page, kFullScan) : 0;
    if (setup.quarterTurns != 0) page.rotate_quarter(setup.quarterTurns);
    out.image = page.to_image(kvtest::PixelFormat::Grey8, 255, 0, 0, noise, setup.seed);
    // The lines are joined with no separators, so the truth holds no whitespace.
    out.truth = Encode(truth);
    return out;
}

// Kind 2 converts from BIG5 and every other kind from GB18030. Each code holds the lead byte in
// its low byte and the trail byte in its high byte, so 0xB0A1 is sent as the bytes A1 B0.
std::string CodesToUtf8(const std::vector<std::vector<uint16_t>>& lines, int kind) {
    iconv_t cd = iconv_open("UTF-8", kind == 2 ? "BIG5" : "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv unavailable");
    std::string out;
    for (const auto& line : lines) {
        for (uint16_t code : line) {
            if (code == 0x8020) {
                out += "?";
                continue;
            }
            char in[2];
            size_t inLen = 0;
            // Codes from 0x80 to 0xFF, and codes above 0xFF whose low byte is below 0x80, both
            // fall to the "?" branch.
            if ((code & 0x80) != 0 && code > 0xFF) {
                in[0] = static_cast<char>(code & 0xFF);  // lead byte low
                in[1] = static_cast<char>(code >> 8);
                inLen = 2;
            } else if (code < 0x80) {
                in[0] = static_cast<char>(code);
                inLen = 1;
            } else {
                out += "?";
                continue;
            }
            char buf[8];
            char* ip = in;
            char* op = buf;
            size_t outLen = sizeof(buf);
            // On failure, the call with nulls resets the converter's state so that the next
            // character starts clean.
            if (iconv(cd, &ip, &inLen, &op, &outLen) == static_cast<size_t>(-1)) {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                out += "?";
                continue;
            }
            out.append(buf, op);
        }
        // Every line ends with a newline, the last one too; CharacterErrorRate ignores these.
        out += "\n";
    }
    iconv_close(cd);
    return out;
}

// ASCII space, tab, newline, carriage return and the ideographic space U+3000 are dropped from
// both texts before comparing.
double CharacterErrorRate(const std::string& truthUtf8, const std::string& readUtf8) {
    auto strip = [](const std::u32string& s) {
        std::u32string r;
        for (char32_t c : s)
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != 0x3000) r.push_back(c);
        return r;
    };
    const std::u32string a = strip(Decode(truthUtf8)), b = strip(Decode(readUtf8));
    // An empty truth has no length to divide by, so the result is 0 when the read text is empty
    // too and 100 otherwise.
    if (a.empty()) return b.empty() ? 0.0 : 100.0;
    // Plain pointers and comparisons in the inner loop: test code is built
    // unoptimised, and a page's table has millions of cells.
    std::vector<int> rows(2 * (b.size() + 1));
    int* prev = rows.data();
    int* cur = prev + b.size() + 1;
    const char32_t* bp = b.data();
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        const char32_t ai = a[i - 1];
        cur[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            // The three cases are a match or substitution from the diagonal, a deletion from the
            // row above and an insertion from the left.
            int best = prev[j - 1] + (ai != bp[j - 1] ? 1 : 0);
            if (prev[j] + 1 < best) best = prev[j] + 1;
            if (cur[j - 1] + 1 < best) best = cur[j - 1] + 1;
            cur[j] = best;
        }
        // After the swap, prev holds the row just finished. Truth "ab" read as "b" gives distance
        // 1 and 50 percent; a long misread can exceed 100, since "a" read as "bcd" gives 300.
        std::swap(prev, cur);
    }
    return 100.0 * prev[b.size()] / static_cast<double>(a.size());
}

}  // namespace glyphcore::pages
