// FormAnalyze on an A4 page at 300 dpi (2480 x 3508) holding a 10 x 6 ruled
// table with text-like strokes in every cell. Each iteration analyses a fresh
// copy, since the call erases the rulings it finds. Cells hold text-like
// lines.
#include <benchmark/benchmark.h>

#include <vector>

#include "bitmap.h"
#include "tabulo.h"

namespace {

tabulo_test::Bitmap A4Table(double degrees, bool rules = true) {
    tabulo_test::Bitmap page(2480, 3508), scratch(2480, 3508);
    const auto cells =
        tabulo_test::DrawRuledTable(rules ? page : scratch, 240, 400, std::vector<int>(6, 330),
                                    std::vector<int>(10, 260), 4, {}, degrees);
    uint32_t seed = 1;
    for (const auto& row : cells)
        for (const auto& cell : row)
            tabulo_test::DrawTextLine(page, cell.left + 30, cell.top + 110, cell.right - 30, 30,
                                      seed++);
    return page;
}

// FormAnalyze on a fresh copy of the page each round (the copy untimed);
// the table's size as counters.
void AnalyzeRounds(benchmark::State& state, const tabulo_test::Bitmap& page) {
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

void BM_FormAnalyzeA4(benchmark::State& state) {
    AnalyzeRounds(state, A4Table(static_cast<double>(state.range(0)) / 10.0));
}
BENCHMARK(BM_FormAnalyzeA4)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond);

// The same table without rules: the ruling analysis finds nothing and the
// projection-profile fallback reads the table from the text.
void BM_FormAnalyzeA4Unruled(benchmark::State& state) { AnalyzeRounds(state, A4Table(0.0, false)); }
BENCHMARK(BM_FormAnalyzeA4Unruled)->Unit(benchmark::kMillisecond);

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
