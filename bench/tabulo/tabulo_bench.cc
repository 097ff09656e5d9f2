// FormAnalyze on an A4 page at 300 dpi (2480 x 3508) holding a 10 x 6 ruled
// table with text-like strokes in every cell. Each iteration analyses a fresh
// copy, since the call erases the rulings it finds.
#include <benchmark/benchmark.h>

#include <vector>

#include "bitmap.h"
#include "tabulo.h"

namespace {

tabulo_test::Bitmap A4Table(double degrees) {
    tabulo_test::Bitmap page(2480, 3508);
    const auto cells = tabulo_test::DrawRuledTable(page, 240, 400, std::vector<int>(6, 330),
                                                   std::vector<int>(10, 260), 4, {}, degrees);
    for (const auto& row : cells)
        for (const auto& cell : row) tabulo_test::DrawWords(page, cell);
    return page;
}

void BM_FormAnalyzeA4(benchmark::State& state) {
    const tabulo_test::Bitmap page = A4Table(static_cast<double>(state.range(0)) / 10.0);
    std::vector<uint8_t> work;
    int rows = 0, columns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        work = page.data();
        state.ResumeTiming();
        FormTable* table = nullptr;
        if (FormAnalyze(work.data(), page.width(), page.height(), 300, &table)) {
            rows = table->rows;
            columns = table->columns;
        }
        FormFreeTable(&table);
    }
    state.counters["rows"] = rows;
    state.counters["columns"] = columns;
}
BENCHMARK(BM_FormAnalyzeA4)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond);

void BM_FormDetectSkewA4(benchmark::State& state) {
    const tabulo_test::Bitmap page = A4Table(1.5);
    for (auto _ : state) {
        int32_t run = 0, rise = 0;
        benchmark::DoNotOptimize(
            FormDetectSkew(page.data().data(), page.width(), page.height(), 300, &run, &rise));
    }
}
BENCHMARK(BM_FormDetectSkewA4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
