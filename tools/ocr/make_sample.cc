// Makes the ocr demo's sample document with the test renderer: one page as a
// PNG file and a two-page PDF of rendered page images (English and Chinese).
// usage: ocr_make_sample FOLDER  (writes sample_page.png, sample_document.pdf)
#include <hpdf.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kvtest/render.h"

namespace {

// Both pages are drawn at this resolution, and WritePdf divides by it to turn image pixels back
// into points, so the two must agree.
constexpr int kDpi = 300;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi
constexpr int kPageHeight = 3508;
constexpr float kPointsPerInch = 72.0f;

kvtest::Page EnglishPage() {
    kvtest::Page page(kPageWidth, kPageHeight, kDpi);
    const kvtest::TextStyle title{kvtest::latin_serif_font(), 18.0};
    const kvtest::TextStyle body{kvtest::latin_serif_font(), 12.0};
    page.text_block(250, 300, {"Quarterly report of the northern depot"}, title);
    page.text_block(250, 600,
                    {"Deliveries rose by a tenth over the season, while stock",
                     "held steady in every hall. The new loading bay opened in",
                     "March and halved the waiting time of the lorries."},
                    body);
    return page;
}

kvtest::Page ChinesePage() {
    kvtest::Page page(kPageWidth, kPageHeight, kDpi);
    const kvtest::TextStyle style{kvtest::cjk_font(), 14.0};
    page.text_block(250, 300, {"北方仓库季度报告"}, style);
    page.text_block(250, 600, {"本季度送货量增加了十分之一，", "各仓库的库存保持稳定。"}, style);
    return page;
}

// Adds one page per PNG, in order, each sized to its image at kDpi so it keeps the image's
// physical size. A PNG that fails to load frees the document and returns false before anything is
// saved; otherwise the result is whether saving succeeded.
bool WritePdf(const std::vector<std::string>& pngs, const std::string& path) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    if (pdf == nullptr) return false;
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    for (const std::string& png : pngs) {
        HPDF_Image image = HPDF_LoadPngImageFromFile(pdf, png.c_str());
        if (image == nullptr) {
            HPDF_Free(pdf);
            return false;
        }
        HPDF_Page page = HPDF_AddPage(pdf);
        // For a 2480 x 3508 image at 300 dpi this gives 2480 * 72 / 300 = 595.2 by 3508 * 72 / 300
        // = 841.92 points.
        const float w = static_cast<float>(HPDF_Image_GetWidth(image)) * kPointsPerInch / kDpi;
        const float h = static_cast<float>(HPDF_Image_GetHeight(image)) * kPointsPerInch / kDpi;
        HPDF_Page_SetWidth(page, w);
        HPDF_Page_SetHeight(page, h);
        HPDF_Page_DrawImage(page, image, 0, 0, w, h);
    }
    const bool ok = HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
    HPDF_Free(pdf);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ocr_make_sample FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string page = folder + "/sample_page.png";
    const std::string second = folder + "/sample_page2.png";
    // The || chain stops at the first failure, so the PDF is only written once both PNGs exist.
    if (!kvtest::write_png(EnglishPage().to_image(kvtest::PixelFormat::Grey8), page) ||
        !kvtest::write_png(ChinesePage().to_image(kvtest::PixelFormat::Grey8), second) ||
        !WritePdf({page, second}, folder + "/sample_document.pdf")) {
        std::fprintf(stderr, "ocr_make_sample: cannot write into %s\n", folder.c_str());
        return 1;
    }
    // Only the first page's PNG stays beside the PDF; the second was needed just to build it, and
    // a failed removal leaves the exit status at 0.
    std::remove(second.c_str());
    return 0;
}
