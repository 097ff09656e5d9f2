// Speed of OcrLayoutPage on an A4 page at 300 dpi (two columns of text): no
// deskew; deskew of a straight page (measure only); deskew of a page skewed
// by 2 degrees (measure and turn).
#include <benchmark/benchmark.h>

#include "glyphcore.h"
#include "layout_pages.h"

namespace {

void BM_LayoutPage(benchmark::State& state) {
    glyphcore::testpages::TestPage t = glyphcore::testpages::MakePage(1);
    if (state.range(1) != 0) t.page.rotate(2.0);
    const kvtest::Image grey = t.page.to_image(kvtest::PixelFormat::Grey8);
    OcrEngine* engine = nullptr;
    OcrCreate(&engine, nullptr);
    for (auto _ : state) {
        PackedBitmap* page = nullptr;
        OcrLayoutBox* boxes = nullptr;
        int count = 0;
        const int rc = OcrLayoutPage(engine, grey.data.data(), grey.width, grey.height, 1,
                                     static_cast<int>(state.range(0)), 0, &page, &boxes, &count);
        if (rc != 0) state.SkipWithError("layout failed");
        OcrFree(page);
        OcrFree(boxes);
    }
    OcrDestroy(engine);
}
BENCHMARK(BM_LayoutPage)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
