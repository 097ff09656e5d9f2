// Writes rendered Chinese prose pages (binary PGM) and their true text
// (UTF-8, .txt) for the page bench.
//
//   chinese_page_gen OUTDIR [--quick]
//
// Pages: Song (Noto Serif CJK SC) and Hei (Droid Sans Fallback), 10.5 and
// 12 pt, one and two columns, clean at 300 dpi and scan-like (blur, noise,
// 1 degree skew) at 200 and 300 dpi; plus one vertical page per face, and
// three more vertical ones in Song at 14 pt: 24 columns filling the page,
// clean and scan-like at 300 dpi, and four short columns of ten characters
// with wide gaps between them.
#include <cstdio>
#include <fstream>
#include <string>

#include "page_fixture.h"

using glyphcore::pages::PageSetup;

namespace {

void WritePgm(const kvtest::Image& img, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << img.width << " " << img.height << "\n255\n";
    for (int y = 0; y < img.height; ++y)
        out.write(reinterpret_cast<const char*>(img.row(y)), img.width);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: chinese_page_gen OUTDIR [--quick]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool quick = argc > 2 && std::string(argv[2]) == "--quick";
    struct Face {
        const char* name;
        std::string path;
        int index;
    };
    const Face faces[] = {
        {"song", glyphcore::pages::SongFontPath(), glyphcore::pages::SongFaceIndex()},
        {"hei", glyphcore::pages::HeiFontPath(), 0}};
    int n = 0;
    for (const Face& f : faces) {
        for (double pt : {10.5, 12.0}) {
            for (int cols : {1, 2}) {
                for (int variant = 0; variant < 3; ++variant) {
                    if (quick && (variant != 0 || cols != 1)) continue;
                    PageSetup setup;
                    setup.fontPath = f.path;
                    setup.faceIndex = f.index;
                    setup.pointSize = pt;
                    setup.columns = cols;
                    setup.degrade = variant != 0;
                    setup.dpi = variant == 1 ? 200 : 300;
                    setup.firstSentence = n * 7;
                    setup.seed = static_cast<uint32_t>(n + 1);
                    const auto page = glyphcore::pages::RenderPage(setup);
                    char name[128];
                    std::snprintf(name, sizeof(name), "%s_%.1fpt_%dcol_%s%d", f.name, pt, cols,
                                  variant == 0 ? "clean" : "scan", setup.dpi);
                    WritePgm(page.image, dir + "/" + name + ".pgm");
                    std::ofstream(dir + "/" + name + ".txt") << page.truth;
                    std::printf("%s\n", name);
                    ++n;
                }
            }
        }
    }
    for (const Face& f : faces) {
        PageSetup setup;
        setup.fontPath = f.path;
        setup.faceIndex = f.index;
        setup.pointSize = 12.0;
        setup.vertical = true;
        setup.firstSentence = n * 7;
        const auto page = glyphcore::pages::RenderPage(setup);
        const std::string name = std::string(f.name) + "_12.0pt_vertical_clean300";
        WritePgm(page.image, dir + "/" + name + ".pgm");
        std::ofstream(dir + "/" + name + ".txt") << page.truth;
        std::printf("%s\n", name.c_str());
        ++n;
    }
    struct Vertical {
        const char* name;
        int columns, perColumn;
        double leading;
        bool degrade;
    };
    for (const Vertical& v : {Vertical{"song_14.0pt_vertical24_clean300", 24, 0, 1.4, false},
                              Vertical{"song_14.0pt_vertical24_scan300", 24, 0, 1.4, true},
                              Vertical{"song_14.0pt_vertical4x10_clean300", 4, 10, 2.5, false}}) {
        PageSetup setup;
        setup.fontPath = faces[0].path;
        setup.faceIndex = faces[0].index;
        setup.pointSize = 14.0;
        setup.vertical = true;
        setup.lineLimit = v.columns;
        setup.perLine = v.perColumn;
        setup.leading = v.leading;
        setup.degrade = v.degrade;
        setup.seed = static_cast<uint32_t>(n + 1);
        setup.firstSentence = n * 7;
        const auto page = glyphcore::pages::RenderPage(setup);
        WritePgm(page.image, dir + "/" + v.name + ".pgm");
        std::ofstream(dir + "/" + v.name + ".txt") << page.truth;
        std::printf("%s\n", v.name);
        ++n;
    }
    return 0;
}
