// Writes rendered English prose pages (binary PGM, A4) and their true text
// (UTF-8, .txt, one line per text line) for the page bench.
//
//   english_page_gen OUTDIR [--quick]
//
// Pages: TeX Gyre Termes, Heros and Pagella (faces kept for evaluation, never
// used to train), 10 and 12 pt, clean at 300 dpi, and each face at 11 pt
// scan-like with the Chinese pages' degradation: all of it (1 degree skew,
// 1 px blur, grey noise) at 300 dpi, skew and noise at 200 dpi, and each part
// alone at 300 dpi. Then the pages of touching glyphs, clean at 300 dpi: each
// face bold at 10 and 12 pt, and regular at 10 and 12 pt with the glyphs set
// one pixel tighter. --quick writes the 10 pt clean pages only.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvtest/fonts.h"
#include "page_fixture.h"

namespace {

using glyphcore::pages::ScanDegradation;

// Page and margins at kBaseDpi; other resolutions scale them.
constexpr int kBaseDpi = 300;
constexpr int kLowDpi = 200;
constexpr int kA4Width = 2480, kA4Height = 3508;
constexpr int kMarginX = 240, kMarginY = 260;
constexpr double kLeading = 1.45;
// Average glyph advance in ems, for the line length; bold faces run wider.
constexpr double kRegularAdvance = 0.5, kBoldAdvance = 0.58;
constexpr double kTightSpacing = -1.0;  // pixels between glyphs on tight pages

// Plain running prose, written for this bench.
const char* const kSentences[] = {
    "The committee met on a grey Tuesday morning to review the draft budget for the coming year.",
    "Several members asked why the cost of paper had risen so sharply since the spring.",
    "The treasurer explained that two suppliers had closed and the third raised its prices.",
    "After a short debate they agreed to print fewer copies and to send more letters by email.",
    "A visitor from the river office described the new footbridge, which opens in October.",
    "It will carry walkers and cyclists across the water near the old mill and the boat yard.",
    "Children from the village school painted the fence panels along the northern path.",
    "The work took three weeks, and the result is bright, cheerful and surprisingly durable.",
    "Questions about parking were raised again, as they have been at every meeting this year.",
    "The chair promised a survey of the square before the winter market begins in December.",
    "Our library has extended its opening hours on Thursday evenings until half past eight.",
    "Volunteers are needed to sort donated books, repair worn covers and help at the desk.",
    "Anyone with an hour to spare should speak to the librarian or leave a note at the counter.",
    "The weather station on the church roof recorded its highest wind speed in twelve years.",
    "No serious damage was reported, though a few trees fell across the lane behind the farm.",
    "Fresh bread is now sold at the shop each morning, baked by a family from the next valley.",
    "They start before dawn, and by seven o'clock the shelves are full of loaves and rolls.",
    "Plans for the summer fair include a dog show, a quiz and a concert on the green.",
    "Tickets will cost four pounds for adults, and children under twelve will enter for free.",
    "The minutes of this meeting will be posted on the notice board and kept in the archive.",
};

struct Face {
    const char* name;
    const char* file;
    const char* boldFile;
};

// Greedy wrap of the prose from sentence `first` into lines of at most
// `columns` characters, as many as fit the page.
std::vector<std::string> Lines(int first, int columns, int count) {
    std::vector<std::string> lines;
    std::string line;
    const int n = static_cast<int>(sizeof(kSentences) / sizeof(kSentences[0]));
    for (int s = 0; static_cast<int>(lines.size()) < count; ++s) {
        std::istringstream words(kSentences[(first + s) % n]);
        std::string w;
        while (words >> w) {
            if (!line.empty() && static_cast<int>(line.size() + 1 + w.size()) > columns) {
                lines.push_back(line);
                line.clear();
                if (static_cast<int>(lines.size()) == count) return lines;
            }
            line += (line.empty() ? "" : " ") + w;
        }
    }
    return lines;
}

struct Scan {
    const char* name;  // page name suffix before the dpi
    int dpi;
    ScanDegradation degradation;
};

void WritePgm(const kvtest::Image& img, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << img.width << " " << img.height << "\n255\n";
    for (int y = 0; y < img.height; ++y)
        out.write(reinterpret_cast<const char*>(img.row(y)), img.width);
}

// Renders one page of the prose from sentence `first` at `scan.dpi`,
// degraded as `scan` says, and writes it with its truth as
// OUTDIR/name.{pgm,txt}. False when a line ran off the page (its truth would
// be wrong).
bool WritePage(const std::string& dir, const std::string& name, const kvtest::TextStyle& style,
               double advance, const Scan& scan, int first, uint32_t seed) {
    const auto scaled = [&scan](int base) { return base * scan.dpi / kBaseDpi; };
    const int width = scaled(kA4Width), height = scaled(kA4Height);
    const int marginX = scaled(kMarginX), marginY = scaled(kMarginY);
    const double pixels = style.point_size * scan.dpi / 72;
    // Characters per line: the text width over the average advance.
    const int columns = static_cast<int>((width - 2 * marginX) / (advance * pixels));
    const int count = static_cast<int>((height - 2 * marginY) / (kLeading * pixels));
    const std::vector<std::string> lines = Lines(first, columns, count);
    kvtest::Page page(width, height, scan.dpi);
    const std::vector<kvtest::Box> boxes =
        page.text_block(marginX, marginY, lines, style, kLeading);
    for (const kvtest::Box& b : boxes)
        if (!b.empty() && b.right >= width - 1) {
            std::fprintf(stderr, "%s: a line runs off the page\n", name.c_str());
            return false;
        }
    const int noise = glyphcore::pages::Degrade(page, scan.degradation);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Grey8, 255, 0, 0, noise, seed);
    WritePgm(img, dir + "/" + name + ".pgm");
    std::ofstream truth(dir + "/" + name + ".txt");
    for (const std::string& l : lines) truth << l << "\n";
    std::printf("%s\n", name.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: english_page_gen OUTDIR [--quick]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool quick = argc > 2 && std::string(argv[2]) == "--quick";
    const Face faces[] = {{"termes", "texgyretermes-regular.otf", "texgyretermes-bold.otf"},
                          {"heros", "texgyreheros-regular.otf", "texgyreheros-bold.otf"},
                          {"pagella", "texgyrepagella-regular.otf", "texgyrepagella-bold.otf"}};
    constexpr double kScanPoints = 11.0;
    const Scan clean{"clean", kBaseDpi, {}};
    // Pages per face: clean at two sizes, then the scan-like ones.
    struct Variant {
        double points;
        Scan scan;
    };
    const Variant variants[] = {
        {10.0, clean},
        {12.0, clean},
        {kScanPoints, {"scan", kBaseDpi, glyphcore::pages::kFullScan}},
        {kScanPoints, {"scan", kLowDpi, glyphcore::pages::kFullScan}},
        {kScanPoints, {"skew", kBaseDpi, {true, false, false}}},
        {kScanPoints, {"blur", kBaseDpi, {false, true, false}}},
        {kScanPoints, {"noise", kBaseDpi, {false, false, true}}},
    };
    int n = 0;
    for (const Face& f : faces) {
        const std::string font = kvtest::tex_gyre_font(f.file);
        if (font.empty()) {
            std::fprintf(stderr, "%s not installed (fonts-texgyre)\n", f.file);
            return 1;
        }
        for (const Variant& v : variants) {
            if (quick && v.points != 10.0) continue;
            char name[96];
            std::snprintf(name, sizeof(name), "en_%s_%.0fpt_%s%d", f.name, v.points, v.scan.name,
                          v.scan.dpi);
            if (!WritePage(dir, name, kvtest::TextStyle{font, v.points}, kRegularAdvance, v.scan,
                           n * 5, static_cast<uint32_t>(n + 1)))
                return 1;
            ++n;
        }
    }
    // Touching glyphs: bold faces, and regular faces set one pixel tighter.
    const double touchingSizes[] = {10.0, 12.0};
    for (const Face& f : faces) {
        const std::string regular = kvtest::tex_gyre_font(f.file),
                          bold = kvtest::tex_gyre_font(f.boldFile);
        if (bold.empty()) {
            std::fprintf(stderr, "%s not installed (fonts-texgyre)\n", f.boldFile);
            return 1;
        }
        for (const double points : touchingSizes) {
            if (quick && points != 10.0) continue;
            char name[96];
            std::snprintf(name, sizeof(name), "en_%s_bold_%.0fpt_clean300", f.name, points);
            if (!WritePage(dir, name, kvtest::TextStyle{bold, points}, kBoldAdvance, clean, n * 5,
                           static_cast<uint32_t>(n + 1)))
                return 1;
            ++n;
            std::snprintf(name, sizeof(name), "en_%s_tight_%.0fpt_clean300", f.name, points);
            if (!WritePage(dir, name, kvtest::TextStyle{regular, points, kTightSpacing},
                           kRegularAdvance, clean, n * 5, static_cast<uint32_t>(n + 1)))
                return 1;
            ++n;
        }
    }
    return 0;
}
