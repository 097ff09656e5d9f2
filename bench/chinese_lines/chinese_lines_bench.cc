// chinese_lines_bench: renders 38-character Chinese lines at 300 dpi in the
// given fonts, sizes and degradations, runs line segmentation and recognition
// with context (SegmentChineseLine), and prints by font, size and degradation
// the share of lines segmented to the true character boxes (each character
// one glyph, columns within a tenth of the em of its visible ink; seg+ also
// accepts each edge within a tenth of the em of the character's scanned ink,
// noise on its strokes included; and, looser, each glyph's columns
// overlapping its character's by three quarters of their union) and the
// line-level character accuracy (1 - edit distance / characters, first candidates read as text),
// with the thread CPU time per glyph and per line.
//
//   chinese_lines_bench --font PATH[:FACE][=NAME]... [--sizes 9,10.5,12,14]
//       [--degrade clean,scan,grey] [--show N] [--dump DIR] [--lines N] [--line N]
//
// --show N prints up to N missed lines per font, size and degradation: the
// text read, the line's degradation and, for a line not segmented to the true
// boxes, the true and found columns from the first character that differs;
// --dump DIR also writes those strips as PBM files; --lines N runs the first
// N lines only (18: the test sentences alone); --line N runs only line N.
// "scan" thresholds at a level drawn per line (a 1-bit scanner), "grey" at
// Otsu's threshold of the line's grey scan (as the SDK binarises grey pages).
//
// Fonts are files: evaluate only faces the model was not trained on, e.g.
// /usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc:2=song-noto-serif and
// /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf=hei-droid.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support/measure.h"
#include "glyphcore_chinese/segmentation.h"
#include "lines.h"

using namespace glyphcore;

namespace {

void WritePbm(const char* path, const testing::RenderedLine& line) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::fprintf(f, "P4\n%d %d\n", line.width, line.height);
    std::fwrite(line.bits.data(), 1, line.bits.size(), f);
    std::fclose(f);
}

// The glyph columns beside the true ones, from the first character that
// differs (by the scanned-ink box too, with scanBoxes): where a segmentation
// went wrong.
void PrintBoxes(const testing::RenderedLine& line, const GlyphRecord* glyphs, int n, int tol,
                bool scanBoxes) {
    const int chars = static_cast<int>(line.chars.size());
    auto near = [tol](int a, int b) { return std::abs(a - b) <= tol; };
    int i = 0;
    while (i < n && i < chars) {
        const testing::CharTruth& c = line.chars[i];
        const int l = glyphs[i].left, r = glyphs[i].left + glyphs[i].width - 1;
        const bool seg = near(l, c.left) && near(r, c.right);
        const bool scan =
            (near(l, c.left) || near(l, c.scanLeft)) && (near(r, c.right) || near(r, c.scanRight));
        if (!(scanBoxes ? scan : seg)) break;
        ++i;
    }
    std::printf("  %s from %d (h %d):", scanBoxes ? "seg+" : "seg", i, line.height);
    for (int k = std::max(0, i - 1); k < std::min(std::max(n, chars), i + 6); ++k) {
        std::printf(" [");
        if (k < chars) {
            const testing::CharTruth& c = line.chars[k];
            std::printf("%d-%d", c.left, c.right);
            if (c.scanLeft != c.left || c.scanRight != c.right)
                std::printf(" (%d-%d)", c.scanLeft, c.scanRight);
        }
        std::printf(" | ");
        if (k < n) {
            std::printf("%d-%d t%d", glyphs[k].left, glyphs[k].left + glyphs[k].width - 1,
                        glyphs[k].segmentTag);
        }
        std::printf("]");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<chinese_model::FontChoice> fonts;
    std::vector<double> sizes = {9, 10.5, 12, 14};
    std::vector<std::string> kinds = {"clean", "scan", "grey"};
    int show = 0;
    std::string dumpDir;
    int only = 0;
    size_t firstLines = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--font") {
            fonts.push_back(chinese_model::ParseFontChoice(v));
        } else if (a == "--sizes") {
            sizes.clear();
            for (auto& s : bench::SplitList(v)) sizes.push_back(std::atof(s.c_str()));
        } else if (a == "--degrade") {
            kinds = bench::SplitList(v);
        } else if (a == "--show") {
            show = std::atoi(v.c_str());
        } else if (a == "--lines") {
            firstLines = static_cast<size_t>(std::atol(v.c_str()));
        } else if (a == "--line") {
            only = std::atoi(v.c_str());
        } else if (a == "--dump") {
            dumpDir = v;
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (fonts.empty()) {
        std::fprintf(stderr,
                     "usage: %s --font PATH[:FACE][=NAME]... [--sizes 9,10.5,12,14] "
                     "[--degrade clean,scan,grey] [--show N] [--dump DIR] [--lines N] [--line N]\n",
                     argv[0]);
        return 2;
    }
    const ChineseModel& model = BuiltinChineseModel();
    auto lines = chinese_lines::EvaluationLines();
    if (firstLines > 0 && firstLines < lines.size()) lines.resize(firstLines);
    auto state = std::make_unique<LineRecogState>();
    std::printf("%-22s %6s %-6s %6s %9s %9s %9s %9s %9s %9s\n", "font", "pt", "degr", "lines",
                "seg %", "seg+ %", "iou %", "char %", "us/glyph", "ms/line");
    double allTime = 0;
    long allGlyphs = 0, allLines = 0;
    for (const auto& font : fonts) {
        for (const std::string& kind : kinds) {
            long fontChars = 0, fontErrors = 0;
            for (double pt : sizes) {
                long segmented = 0, scanSegmented = 0, overlapping = 0, chars = 0, errors = 0,
                     glyphs = 0;
                double seconds = 0;
                unsigned seed = 1;
                int shown = 0;
                for (const std::string& text : lines) {
                    auto style = chinese_lines::StyleFor(font, pt, kind, seed++);
                    if (only > 0 && seed - 1 != static_cast<unsigned>(only)) continue;
                    testing::RenderedLine line;
                    try {
                        line = testing::RenderLine(text, style);
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "%s\n", e.what());
                        return 1;
                    }
                    InitLineRecogState(state.get(), 0);
                    const double t0 = bench::ThreadSeconds();
                    const int n = SegmentChineseLine(line.bits.data(), line.height, &model,
                                                     line.width, kHorizontalLine, state.get());
                    seconds += bench::ThreadSeconds() - t0;
                    glyphs += n;
                    bool match = n == static_cast<int>(line.chars.size());
                    const int tol = std::max(2, static_cast<int>(pt * 300 / 72 / 10));
                    for (int i = 0; match && i < n; ++i) {
                        const GlyphRecord& g = state->glyphs[i];
                        match = std::abs(g.left - line.chars[i].left) <= tol &&
                                std::abs(g.left + g.width - 1 - line.chars[i].right) <= tol;
                    }
                    segmented += match;
                    // Each glyph edge within the tolerance of the character's
                    // visible-ink edge or of its scanned-ink edge.
                    bool scanMatch = n == static_cast<int>(line.chars.size());
                    for (int i = 0; scanMatch && i < n; ++i) {
                        const GlyphRecord& g = state->glyphs[i];
                        const testing::CharTruth& c = line.chars[i];
                        const int l = g.left, r = g.left + g.width - 1;
                        scanMatch =
                            (std::abs(l - c.left) <= tol || std::abs(l - c.scanLeft) <= tol) &&
                            (std::abs(r - c.right) <= tol || std::abs(r - c.scanRight) <= tol);
                    }
                    scanSegmented += scanMatch;
                    bool overlap = n == static_cast<int>(line.chars.size());
                    for (int i = 0; overlap && i < n; ++i) {
                        const GlyphRecord& g = state->glyphs[i];
                        const int l = g.left, r = g.left + g.width - 1;
                        const int inter =
                            std::min(r, line.chars[i].right) - std::max(l, line.chars[i].left) + 1;
                        const int uni =
                            std::max(r, line.chars[i].right) - std::min(l, line.chars[i].left) + 1;
                        overlap = 4 * inter >= 3 * uni;
                    }
                    overlapping += overlap;
                    const auto truth = chinese_lines::FoldWidth(line.text);
                    const auto read = chinese_lines::ReadText(model, state->glyphs, n);
                    const int e = chinese_lines::EditDistance(truth, read);
                    errors += e;
                    chars += static_cast<long>(truth.size());
                    if ((e > 0 || !match) && shown < show) {
                        ++shown;
                        std::printf("  truth %s\n  read  %s\n", bench::Utf8(truth).c_str(),
                                    bench::Utf8(read).c_str());
                        std::printf("  line %u: embolden %d/64 px, noise %d, threshold %d%s\n",
                                    seed - 1, style.emboldenQ6, style.noise, line.threshold,
                                    match || !scanMatch ? "" : " (seg+ holds)");
                        if (!match) PrintBoxes(line, state->glyphs, n, tol, false);
                        if (!scanMatch) PrintBoxes(line, state->glyphs, n, tol, true);
                        if (!dumpDir.empty()) {
                            char name[256];
                            std::snprintf(name, sizeof name, "%s/%s_%.1f_%s_%u.pbm",
                                          dumpDir.c_str(), font.name.c_str(), pt, kind.c_str(),
                                          seed - 1);
                            WritePbm(name, line);
                        }
                    }
                }
                const int count = static_cast<int>(lines.size());
                std::printf("%-22s %6.1f %-6s %6d %9.2f %9.2f %9.2f %9.2f %9.1f %9.3f\n",
                            font.name.c_str(), pt, kind.c_str(), count, 100.0 * segmented / count,
                            100.0 * scanSegmented / count, 100.0 * overlapping / count,
                            100.0 * (chars - errors) / std::max(chars, 1L),
                            glyphs ? 1e6 * seconds / glyphs : 0.0, 1e3 * seconds / count);
                fontChars += chars;
                fontErrors += errors;
                allTime += seconds;
                allGlyphs += glyphs;
                allLines += count;
            }
            std::printf("%-22s %6s %-6s %6s %9s %9s %9s %9.2f\n", font.name.c_str(), "all",
                        kind.c_str(), "", "", "", "",
                        100.0 * (fontChars - fontErrors) / std::max(fontChars, 1L));
        }
    }
    std::printf("overall: %.1f us per glyph, %.3f ms per line (thread CPU time)\n",
                allGlyphs ? 1e6 * allTime / allGlyphs : 0.0,
                allLines ? 1e3 * allTime / allLines : 0.0);
    return 0;
}
