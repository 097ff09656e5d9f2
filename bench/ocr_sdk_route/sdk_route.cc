// ocr_sdk_route [IMAGE] [--rounds N] [--as group4|colour-jpeg] [--route-only]: CPU seconds
// of the SDK route (QXOCR_RecognizeFile, plain text) on one page beside
// glyphcore's own layout and recognition of the same page, and the SDK's
// stages measured apart: decoding, the page image as JPEG, binarisation, the
// glyph height and skew measures, levelling the grey page, page segmentation.
// Without IMAGE the page is a rendered Chinese A4 page (Song 10.5 pt, one
// column, 300 dpi) written as a group-4 TIFF, as a scanner delivers it.
// --as writes IMAGE again before the rounds: as a group-4 TIFF (ink below
// the middle grey), or as a colour JPEG of its greys on cream paper with
// dark blue ink, the shape of a colour scan.
// The median and the least of N rounds (default 5) are printed; one engine
// serves them all. --route-only times the SDK route alone, so that a profile
// of the run is the route's.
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

// CPU times of `rounds` runs of `work`: the median and the least.
struct Times {
    double median = 0, least = 0;
};

Times Measure(int rounds, const std::function<void()>& work) {
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = CpuSeconds();
        work();
        t.push_back(CpuSeconds() - t0);
    }
    std::sort(t.begin(), t.end());
    const size_t n = t.size();
    return {n % 2 != 0 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2, t.front()};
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

// The grey page as a colour JPEG: its greys between dark blue ink and cream
// paper.
bool WriteColourJpeg(const uint8_t* grey, int width, int height, const std::string& path) {
    constexpr int kInk[3] = {25, 30, 90}, kPaper[3] = {246, 240, 222};
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[3 * i + c] = static_cast<uint8_t>(kInk[c] + (kPaper[c] - kInk[c]) * grey[i] / 255);
    return WriteJpegFile(path.c_str(), rgb.data(), width, height, 24, 0, width - 1, 0,
                         height - 1) == 1;
}

// IMAGE written again as `form` under `folder`; the new path, empty when the
// page could not be read as grey or written.
std::string Rewrite(const std::string& image, const std::string& form, const std::string& folder) {
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, kind = kKindGrey8, dpi = 0;
    if (LoadImageFile(&pixels, &w, &h, &kind, &dpi, image.c_str()) != kImageOk) return {};
    std::string path;
    if (kind == kKindGrey8 && form == "group4") {
        kvtest::Image grey;
        grey.width = w;
        grey.height = h;
        grey.format = kvtest::PixelFormat::Grey8;
        grey.stride = w;
        grey.data.assign(pixels, pixels + static_cast<size_t>(w) * h);
        path = folder + "/page.tif";
        if (!WriteGroup4(grey, path)) path.clear();
    } else if (kind == kKindGrey8 && form == "colour-jpeg") {
        path = folder + "/page.jpg";
        if (!WriteColourJpeg(pixels, w, h, path)) path.clear();
    }
    std::free(pixels);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    std::string image;
    std::string form;
    int rounds = 5;
    bool routeOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--as" && i + 1 < argc) {
            form = argv[++i];
        } else if (a == "--route-only") {
            routeOnly = true;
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
    } else if (!form.empty()) {
        const std::string given = image;
        image = Rewrite(given, form, folder);
        if (image.empty()) {
            std::fprintf(stderr, "cannot write %s as %s (a grey page is needed)\n", given.c_str(),
                         form.c_str());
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

    const std::string out = folder + "/page.txt";
    auto runRoute = [&] {
        QXOCR_RecognizeFile(image.c_str(), out.c_str(), QXOCR_FORMAT_TEXT, engine, folder.c_str(),
                            folder.c_str());
    };
    if (routeOnly) {
        const Times route = Measure(rounds, runRoute);
        QXOCR_SDKExit(engine);
        std::free(pixels);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        std::printf("page %s, %d x %d, %d rounds, CPU seconds: median (least)\n", image.c_str(),
                    width, height, rounds);
        std::printf("  %-34s %7.3f (%.3f)\n", "SDK route (QXOCR_RecognizeFile)", route.median,
                    route.least);
        return 0;
    }
    // glyphcore on its own: the page laid out and read, as its page tool does.
    const Times ownEngine = Measure(rounds, [&] {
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
    const Times route = Measure(rounds, runRoute);

    // The SDK's own stages, apart.
    const Times decode = Measure(rounds, [&] {
        uint8_t* p = nullptr;
        int w = 0, h = 0, k = kKindGrey8, d = 0;
        LoadImageFile(&p, &w, &h, &k, &d, image.c_str());
        std::free(p);
    });
    const std::string jpeg = folder + "/page.jpg";
    const int bits = kind == kKindRgb24 ? 24 : 8;
    const Times pageImage = Measure(rounds, [&] {
        if (kind != kKindBit1) {
            WriteJpegFile(jpeg.c_str(), pixels, width, height, bits, 0, width - 1, 0, height - 1);
        }
    });
    uint8_t* page = nullptr;
    const Times binarise = Measure(rounds, [&] {
        std::free(page);
        page = nullptr;
        BinarizePage(pixels, width, height, kind, &page);
    });
    const Times glyphHeight = Measure(rounds, [&] { MedianGlyphHeight(page, width, height); });
    double slope = 0;
    const Times skew = Measure(rounds, [&] { slope = EstimatePageSkew(page, width, height); });
    // The grey page turned by the measured slope and binarised again, as the
    // route levels a page whatever the slope (it skips slopes under 0.1 degree).
    const PageTurn turn = TurnForSlope(slope, width, height);
    const Times level = Measure(rounds, [&] {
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
    // Of the levelling, the turn of the grey page alone.
    const Times greyTurn = Measure(rounds, [&] { std::free(TurnGreyPage(pixels, kind, turn)); });
    const Times segment = Measure(rounds, [&] {
        int count = 0;
        FreeSegRegions(SegmentPage(page, width, height, 300, 0, folder.c_str(), &count));
    });
    std::free(page);
    QXOCR_SDKExit(engine);
    std::free(pixels);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    std::printf("page %s, %d x %d, %d rounds, CPU seconds: median (least)\n", image.c_str(), width,
                height, rounds);
    auto row = [](const char* what, const Times& t) {
        std::printf("  %-34s %7.3f (%.3f)\n", what, t.median, t.least);
    };
    row("glyphcore layout + recognition", ownEngine);
    row("SDK route (QXOCR_RecognizeFile)", route);
    std::printf("  the route is %.2f x the engine; of it, measured apart:\n",
                route.median / ownEngine.median);
    row("  decoding", decode);
    row("  page image as JPEG", pageImage);
    row("  binarisation", binarise);
    row("  median glyph height", glyphHeight);
    char skewLabel[64];
    std::snprintf(skewLabel, sizeof skewLabel, "  skew measure (%+.2f degrees)",
                  std::atan(slope) * 180 / std::numbers::pi);
    row(skewLabel, skew);
    row("  levelling the grey page", level);
    row("    of it, turning the grey page", greyTurn);
    row("  page segmentation (pageseg)", segment);
    return 0;
}
