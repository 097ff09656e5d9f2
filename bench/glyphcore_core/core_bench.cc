// Speed of crop and 1-bit conversion, skew estimation and line splitting on
// rendered 300-dpi pages.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "crop.h"
#include "line_split.h"
#include "pages.h"
#include "skew.h"

namespace {

// Renders a Latin page and copies it row by row into a buffer of exactly width bytes per row, so
// the rows lie back to back whatever the image's own row layout. Each iteration frees the buffer
// CropToBinary hands back, so its allocation is part of the timed work, and items processed counts
// one item per page pixel.
void BM_CropA4Grey(benchmark::State& state) {
    const kvtest::Page page = bench::A4Page(false, 48, 1);
    const kvtest::Image grey = page.to_image(kvtest::PixelFormat::Grey8, 240, 30, 80, 6, 2);
    std::vector<uint8_t> rows(static_cast<size_t>(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y)
        std::copy_n(grey.row(y), grey.width, rows.begin() + static_cast<long>(y) * grey.width);
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint16_t w = 0, h = 0;
        glyphcore::CropToBinary(&out, nullptr, rows.data(), grey.width, grey.height, 1, 0, 0,
                                grey.width - 1, grey.height - 1, 2, &w, &h);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetItemsProcessed(state.iterations() * grey.width * grey.height);
}
BENCHMARK(BM_CropA4Grey)->Unit(benchmark::kMillisecond);

// Arg(0) times a Latin page and Arg(1) a CJK page, both turned 2 degrees before conversion to 1
// bit, which is a slope of about 2000 tan 2° ≈ 70 in the estimate's units.
void BM_EstimateSkewA4(benchmark::State& state) {
    kvtest::Page page = bench::A4Page(state.range(0) != 0, 48, 2);
    page.rotate(2.0);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    const std::vector<uint8_t> bits = bench::Bits(img);
    for (auto _ : state) {
        int s = 0;
        glyphcore::EstimateSkew(bits.data(), img.width, img.height, &s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_EstimateSkewA4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RotateA4(benchmark::State& state) {
    const kvtest::Page page = bench::A4Page(false, 48, 3);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    const std::vector<uint8_t> bits = bench::Bits(img);
    int W2 = 0, H2 = 0;
    // The output size is found once for a slope of 70, and the buffer holds (W2 + 7) / 8 bytes per
    // row; for W2 = 2480 that is 310. The loop reuses this buffer without clearing it.
    glyphcore::RotatedSize(img.width, img.height, 70, &W2, &H2);
    std::vector<uint8_t> out(static_cast<size_t>((W2 + 7) / 8) * H2);
    for (auto _ : state) {
        // Rotates by the negated slope over a 2000 base, as the deskew step does with an estimate.
        glyphcore::RotateBySlope(out.data(), bits.data(), img.width, img.height, W2, H2, 2000, -70);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RotateA4)->Unit(benchmark::kMillisecond);

// At 300 dpi a 12-point line is 50 px and spaced by 1.4 it is 70 px, so 40 lines from y = 200 end
// near 3000; the block reaches 30 px past that and starts 30 px above and left of the text origin.
void BM_SplitFortyLines(benchmark::State& state) {
    const kvtest::Page page = bench::A4Page(state.range(0) != 0, 40, 4);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    const std::vector<uint8_t> bits = bench::Bits(img);
    glyphcore::BlockNode block;
    block.left = 150;
    block.top = 170;
    block.right = 2330;
    block.bottom = 200 + 40 * 70 + 30;
    int lines = 0;
    for (auto _ : state) {
        glyphcore::LineList* lists = nullptr;
        glyphcore::SplitBlocksIntoLines(&block, bits.data(), img.width, img.height, &lists);
        benchmark::DoNotOptimize(lists);
        lines = 0;
        // Counts only the first list's lines, and a null result counts as zero.
        for (const glyphcore::TextLine* l = lists != nullptr ? lists->lines : nullptr; l;
             l = l->next)
            ++lines;
        glyphcore::FreeLineLists(lists);
    }
    // Reports the line count from the last iteration.
    state.counters["lines"] = lines;
}
BENCHMARK(BM_SplitFortyLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
