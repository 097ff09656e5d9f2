// Renders the end-to-end test's pages into a folder: chinese.png and
// english.png, one line each of the text that BridgeTest expects back, as
// grey 300 dpi scans with a little noise.
#include <cstdio>
#include <string>

#include "kvtest/render.h"

namespace {

constexpr int kDpi = 300;
constexpr int kPageWidth = 2000;
constexpr int kPageHeight = 400;
constexpr int kLeft = 120;
constexpr int kBaseline = 240;
constexpr double kChinesePoints = 28.0;
constexpr double kEnglishPoints = 20.0;
constexpr int kNoiseLevels = 12;

bool RenderPage(const std::string& utf8, const std::string& font, double points,
                const std::string& path) {
    kvtest::Page page(kPageWidth, kPageHeight, kDpi);
    kvtest::TextStyle style;
    style.font_path = font;
    style.point_size = points;
    page.text(kLeft, kBaseline, utf8, style);
    kvtest::Image image = page.to_image(kvtest::PixelFormat::Grey8, 255, 0, 0, kNoiseLevels);
    return kvtest::write_png(image, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // Keep these in step with BridgeTest's real mode.
    bool ok =
        RenderPage("中文字符识别", kvtest::cjk_font(), kChinesePoints, folder + "/chinese.png") &&
        RenderPage("The quick brown fox jumps over the lazy dog", kvtest::latin_serif_font(),
                   kEnglishPoints, folder + "/english.png");
    if (!ok) std::fprintf(stderr, "%s: cannot write the pages into %s\n", argv[0], folder.c_str());
    return ok ? 0 : 1;
}
