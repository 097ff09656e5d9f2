// Writes rendered English prose pages (binary PGM, A4) and their true text
// (UTF-8, .txt, one line per text line) for the page bench.
//
//   english_page_gen OUTDIR [--quick]
//
// Pages: TeX Gyre Termes, Heros and Pagella (faces kept for evaluation, never
// used to train), 10 and 12 pt, clean at 300 dpi, and each face at 11 pt
// scan-like (1 px blur, grey noise, half a degree of skew).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvtest/render.h"

namespace {

constexpr int kA4Width = 2480, kA4Height = 3508;  // 300 dpi
constexpr int kMarginX = 240, kMarginY = 260;
constexpr double kLeading = 1.45;
constexpr int kNoise = 16;
constexpr double kSkewDegrees = 0.5;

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
};

std::string FontPath(const char* file) {
    std::string p = kvtest::find_font(file);
    if (!p.empty()) return p;
    p = std::string("/usr/share/texmf/fonts/opentype/public/tex-gyre/") + file;
    return std::ifstream(p).good() ? p : std::string();
}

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

void WritePgm(const kvtest::Image& img, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << img.width << " " << img.height << "\n255\n";
    for (int y = 0; y < img.height; ++y)
        out.write(reinterpret_cast<const char*>(img.row(y)), img.width);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: english_page_gen OUTDIR [--quick]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool quick = argc > 2 && std::string(argv[2]) == "--quick";
    const Face faces[] = {{"termes", "texgyretermes-regular.otf"},
                          {"heros", "texgyreheros-regular.otf"},
                          {"pagella", "texgyrepagella-regular.otf"}};
    struct Variant {
        double points;
        bool scan;
    };
    const Variant variants[] = {{10.0, false}, {12.0, false}, {11.0, true}};
    int n = 0;
    for (const Face& f : faces) {
        const std::string font = FontPath(f.file);
        if (font.empty()) {
            std::fprintf(stderr, "%s not installed (fonts-texgyre)\n", f.file);
            return 1;
        }
        for (const Variant& v : variants) {
            if (quick && (v.scan || v.points != 10.0)) continue;
            const double pixels = v.points * 300 / 72;
            // Characters per line: the text width over an average of half an em.
            const int columns = static_cast<int>((kA4Width - 2 * kMarginX) / (0.5 * pixels));
            const int count = static_cast<int>((kA4Height - 2 * kMarginY) / (kLeading * pixels));
            const std::vector<std::string> lines = Lines(n * 5, columns, count);
            kvtest::Page page(kA4Width, kA4Height);
            page.text_block(kMarginX, kMarginY, lines, kvtest::TextStyle{font, v.points}, kLeading);
            if (v.scan) {
                page.rotate(kSkewDegrees);
                page.blur(1);
            }
            const kvtest::Image img =
                page.to_image(kvtest::PixelFormat::Grey8, 255, 0, 0, v.scan ? kNoise : 0,
                              static_cast<uint32_t>(n + 1));
            char name[96];
            std::snprintf(name, sizeof(name), "en_%s_%.0fpt_%s300", f.name, v.points,
                          v.scan ? "scan" : "clean");
            WritePgm(img, dir + "/" + name + ".pgm");
            std::ofstream truth(dir + "/" + name + ".txt");
            for (const std::string& l : lines) truth << l << "\n";
            std::printf("%s\n", name);
            ++n;
        }
    }
    return 0;
}
