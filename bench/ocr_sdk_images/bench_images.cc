// Loading and binarising A4 pages at 300 dpi: a colour JPEG and a 1-bit
// (CCITT G4) TIFF, the two inputs a scanning desk produces most.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/binarize.h"
#include "image/deskew.h"
#include "image/image_files.h"
#include "kvtest/environment.h"

namespace {

constexpr int kA4Width = 2480, kA4Height = 3508;  // 210 x 297 mm at 300 dpi

// A page of text-like bars on slightly uneven paper.
bool IsInk(int x, int y) {
    const int line = y % 60, col = x % 37;
    return x > 150 && x < kA4Width - 150 && y > 200 && y < kA4Height - 200 && line > 20 &&
           line < 46 && col < 22 && ((x / 37 + y / 60) % 7 != 0);
}

// Writes both test pages once in the constructor and aborts on any failure, so no benchmark runs
// without its input.
struct Files {
    const kvtest::TempDir dir{"bench-images"};
    // These paths are built from dir, so dir must stay declared first; members are initialised in
    // declaration order.
    const std::string jpeg = dir / "page.jpg", tiff = dir / "page.tif";
    Files() {
        if (dir.path().empty()) std::abort();
        std::vector<uint8_t> rgb(static_cast<size_t>(kA4Width) * kA4Height * 3);
        for (int y = 0; y < kA4Height; ++y)
            for (int x = 0; x < kA4Width; ++x) {
                uint8_t* p = &rgb[(static_cast<size_t>(y) * kA4Width + x) * 3];
                // The paper darkens one grey level every 60 pixels, from 240 at the left edge to
                // 199 at x=2479. The blue channel is always lowest, giving a warm tint.
                const int paper = 240 - x / 60;
                if (IsInk(x, y))
                    p[0] = 30, p[1] = 30, p[2] = 60;
                else
                    p[0] = paper, p[1] = paper - 4, p[2] = paper - 12;
            }
        if (!WriteJpegFile(jpeg.c_str(), rgb.data(), kA4Width, kA4Height, 24, 0, kA4Width - 1, 0,
                           kA4Height - 1))
            std::abort();
        TIFF* t = TIFFOpen(tiff.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kA4Width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kA4Height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        // One strip holds the whole page.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kA4Height);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // With min-is-white, a set bit means black, so the bits that IsInk sets below are ink.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        std::vector<uint8_t> row((kA4Width + 7) / 8);
        for (int y = 0; y < kA4Height; ++y) {
            // Each row is cleared before its bits are set, most significant bit first.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < kA4Width; ++x)
                if (IsInk(x, y)) row[x / 8] |= 0x80 >> (x % 8);
            TIFFWriteScanline(t, row.data(), y, 0);
        }
        TIFFClose(t);
    }
};

// The files are first built when a benchmark calls this, before its timed loop starts, and they
// are shared by every later benchmark.
const Files& TestFiles() {
    static Files files;
    return files;
}

// Owns the loaded pixels and releases them with free; kind starts at 1.
struct Image {
    uint8_t* px = nullptr;
    int w = 0, h = 0, kind = 1, dpi = 0;
    ~Image() { std::free(px); }
};

void Load(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        // Declared inside the loop, so both loading and freeing are timed on every iteration.
        Image img;
        if (LoadImageFile(&img.px, &img.w, &img.h, &img.kind, &img.dpi, path.c_str()) != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(img.px);
    }
}

void LoadAndBinarise(benchmark::State& state, const std::string& path, bool blocks) {
    for (auto _ : state) {
        Image img;
        if (LoadImageFile(&img.px, &img.w, &img.h, &img.kind, &img.dpi, path.c_str()) != 0)
            state.SkipWithError("load failed");
        uint8_t* bits = nullptr;
        int16_t w = 0, h = 0;
        // The tiled path is given the whole page as an inclusive rectangle.
        const int code = blocks ? BinarizeBlocks(img.px, img.w, img.h, img.kind,
                                                 {0, 0, img.w - 1, img.h - 1}, 2, &bits, &w, &h)
                                : BinarizeWhole(img.px, img.w, img.h, img.kind, &bits);
        if (code != 0) state.SkipWithError("binarise failed");
        std::free(bits);
    }
}

void BM_LoadColourJpeg(benchmark::State& s) { Load(s, TestFiles().jpeg); }
void BM_LoadBinariseColourJpeg(benchmark::State& s) { LoadAndBinarise(s, TestFiles().jpeg, false); }
void BM_LoadBinariseTilesColourJpeg(benchmark::State& s) {
    LoadAndBinarise(s, TestFiles().jpeg, true);
}
void BM_LoadBilevelTiff(benchmark::State& s) { Load(s, TestFiles().tiff); }
void BM_LoadBinariseBilevelTiff(benchmark::State& s) {
    LoadAndBinarise(s, TestFiles().tiff, false);
}
void BM_LoadBinariseTilesBilevelTiff(benchmark::State& s) {
    LoadAndBinarise(s, TestFiles().tiff, true);
}

// The quarter turn an EXIF orientation 6 asks for, on the loaded colour page.
void BM_RotateColour90(benchmark::State& state) {
    Image img;
    if (LoadImageFile(&img.px, &img.w, &img.h, &img.kind, &img.dpi, TestFiles().jpeg.c_str()) != 0)
        state.SkipWithError("load failed");
    // The same image turns a further quarter on every iteration, with its width and height swapped
    // in place each time.
    int bpp = 24;
    for (auto _ : state)
        if (RotateImage90(&img.px, &img.w, &img.h, &bpp) != 0) state.SkipWithError("rotate failed");
}

// Levelling the loaded colour page half a degree: turning its 1-bit page,
// or turning its pixels and binarising them again.
constexpr double kHalfDegreeSlope = 0.0087;

void BM_LevelBilevelPage(benchmark::State& state) {
    Image img;
    if (LoadImageFile(&img.px, &img.w, &img.h, &img.kind, &img.dpi, TestFiles().jpeg.c_str()) != 0)
        state.SkipWithError("load failed");
    uint8_t* bits = nullptr;
    if (BinarizeWhole(img.px, img.w, img.h, img.kind, &bits) != 0)
        state.SkipWithError("binarise failed");
    // The turn is planned once outside the loop, so each iteration times only TurnPage and the
    // freeing of its result.
    const PageTurn turn = TurnForSlope(kHalfDegreeSlope, img.w, img.h);
    for (auto _ : state) std::free(TurnPage(bits, turn));
    std::free(bits);
}

void BM_LevelColourPageBeforeBinarising(benchmark::State& state) {
    Image img;
    if (LoadImageFile(&img.px, &img.w, &img.h, &img.kind, &img.dpi, TestFiles().jpeg.c_str()) != 0)
        state.SkipWithError("load failed");
    const PageTurn turn = TurnForSlope(kHalfDegreeSlope, img.w, img.h);
    for (auto _ : state) {
        // The turned grey page is binarised with kind 1 at the turn's dimensions, not the loaded
        // ones.
        uint8_t* grey = TurnGreyPage(img.px, img.kind, turn);
        uint8_t* bits = nullptr;
        if (BinarizeWhole(grey, turn.width, turn.height, 1, &bits) != 0)
            state.SkipWithError("binarise failed");
        std::free(grey);
        std::free(bits);
    }
}

}  // namespace

// Benchmarks are registered, and therefore run, in this order.
BENCHMARK(BM_LevelBilevelPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelColourPageBeforeBinarising)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateColour90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadColourJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinariseColourJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinariseTilesColourJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBilevelTiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinariseBilevelTiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinariseTilesBilevelTiff)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
