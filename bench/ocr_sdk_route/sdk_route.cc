// ocr_sdk_route [IMAGE] [--rounds N]: CPU seconds of the SDK route
// (QXOCR_RecognizeFile, plain text) on one page beside glyphcore's own
// layout and recognition of the same page, and the SDK's stages measured
// apart: decoding, the page image as JPEG, binarisation, the glyph height and
// skew measures, levelling the grey page, page segmentation.
// Without IMAGE the page is a rendered Chinese A4 page (Song 10.5 pt, one
// column, 300 dpi) written as a group-4 TIFF, as a scanner delivers it.
// The best of N rounds (default 5) is printed; one engine serves them all.
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "glyphcore.h"
#include "image/binarize.h"
#include "image/deskew.h"
#include "image/image_files.h"
#include "image/text_scale.h"
#include "page_fixture.h"
#include "pageseg.h"
#include "tolvern/qxocr.h"

namespace {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Least CPU time of `rounds` runs of `work`.
double Best(int rounds, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = CpuSeconds();
        work();
        best = std::min(best, CpuSeconds() - t0);
    }
    return best;
}

// The grey page as a 1-bit group-4 TIFF (ink below the middle grey).
bool WriteGroup4(const kvtest::Image& grey, const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(grey.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(grey.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(grey.height));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    constexpr int kMiddleGrey = 128;
    std::vector<uint8_t> row((grey.width + 7) / 8);
    bool ok = true;
    for (int y = 0; y < grey.height && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        const uint8_t* in = grey.row(y);
        for (int x = 0; x < grey.width; ++x) {
            if (in[x] < kMiddleGrey) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string image;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            image = a;
        }
    }
    char folderPattern[] = "/tmp/ocr_sdk_route.XXXXXX";
    if (mkdtemp(folderPattern) == nullptr) return 1;
    const std::string folder = folderPattern;
    if (image.empty()) {
        glyphcore::pages::PageSetup setup;
        setup.fontPath = glyphcore::pages::SongFontPath();
        setup.faceIndex = glyphcore::pages::SongFaceIndex();
        image = folder + "/page.tif";
        if (!WriteGroup4(glyphcore::pages::RenderPage(setup).image, image)) {
            std::fprintf(stderr, "cannot write %s\n", image.c_str());
            return 1;
        }
    }

    uint8_t* pixels = nullptr;
    int width = 0, height = 0, kind = kKindGrey8, dpi = 0;
    if (LoadImageFile(&pixels, &width, &height, &kind, &dpi, image.c_str()) != kImageOk) {
        std::fprintf(stderr, "cannot read %s\n", image.c_str());
        return 1;
    }
    OcrEngine* engine = nullptr;
    if (QXOCR_SDKInitialize(&engine) != 0) return 1;

    // glyphcore on its own: the page laid out and read, as its page tool does.
    const double ownEngine = Best(rounds, [&] {
        PackedBitmap* page = nullptr;
        OcrLayoutBox* boxes = nullptr;
        int count = 0;
        if (OcrLayoutPage(engine, pixels, width, height, kind, 1, 0, &page, &boxes, &count) == 0) {
            OcrBlock* blocks = nullptr;
            int orientation = 0;
            if (OcrRecognizeBoxes(engine, page, 0, 0, boxes, &count, &blocks, &orientation,
                                  nullptr) == 0) {
                OcrFreeBlocks(blocks, count);
            }
        }
        OcrFree(page);
        OcrFree(boxes);
    });
    const std::string out = folder + "/page.txt";
    const double route = Best(rounds, [&] {
        QXOCR_RecognizeFile(image.c_str(), out.c_str(), QXOCR_FORMAT_TEXT, engine, folder.c_str(),
                            folder.c_str());
    });

    // The SDK's own stages, apart.
    const double decode = Best(rounds, [&] {
        uint8_t* p = nullptr;
        int w = 0, h = 0, k = kKindGrey8, d = 0;
        LoadImageFile(&p, &w, &h, &k, &d, image.c_str());
        std::free(p);
    });
    const std::string jpeg = folder + "/page.jpg";
    const int bits = kind == kKindRgb24 ? 24 : 8;
    const double pageImage = Best(rounds, [&] {
        if (kind != kKindBit1) {
            WriteJpegFile(jpeg.c_str(), pixels, width, height, bits, 0, width - 1, 0, height - 1);
        }
    });
    uint8_t* page = nullptr;
    const double binarise = Best(rounds, [&] {
        std::free(page);
        page = nullptr;
        BinarizePage(pixels, width, height, kind, &page);
    });
    const double glyphHeight = Best(rounds, [&] { MedianGlyphHeight(page, width, height); });
    double slope = 0;
    const double skew = Best(rounds, [&] { slope = EstimatePageSkew(page, width, height); });
    // The grey page turned by the measured slope and binarised again, as the
    // route levels a page whatever the slope (it skips slopes under 0.1 degree).
    const PageTurn turn = TurnForSlope(slope, width, height);
    const double level = Best(rounds, [&] {
        uint8_t* grey = TurnGreyPage(pixels, kind, turn);
        uint8_t* levelled = nullptr;
        if (grey == nullptr) {
            levelled = TurnPage(page, turn);
        } else if (BinarizePage(grey, turn.width, turn.height, kKindGrey8, &levelled) == kImageOk) {
            ClearSpreadDots(levelled, page, turn);
        }
        std::free(grey);
        std::free(levelled);
    });
    const double segment = Best(rounds, [&] {
        int count = 0;
        FreeSegRegions(SegmentPage(page, width, height, 300, 0, folder.c_str(), &count));
    });
    std::free(page);
    QXOCR_SDKExit(engine);
    std::free(pixels);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    std::printf("page %s, %d x %d, best of %d rounds, CPU seconds\n", image.c_str(), width, height,
                rounds);
    std::printf("  glyphcore layout + recognition  %7.3f\n", ownEngine);
    std::printf("  SDK route (QXOCR_RecognizeFile)  %7.3f   %.2f x the engine\n", route,
                route / ownEngine);
    std::printf("  of which, measured apart:\n");
    std::printf("    decoding                       %7.3f\n", decode);
    std::printf("    page image as JPEG             %7.3f\n", pageImage);
    std::printf("    binarisation                   %7.3f\n", binarise);
    std::printf("    median glyph height            %7.3f\n", glyphHeight);
    std::printf("    skew measure (%+.2f degrees)   %7.3f\n",
                std::atan(slope) * 180 / std::numbers::pi, skew);
    std::printf("    levelling the grey page        %7.3f\n", level);
    std::printf("    page segmentation (pageseg)    %7.3f\n", segment);
    return 0;
}
