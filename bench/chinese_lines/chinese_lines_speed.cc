// chinese_lines_speed: time of SegmentChineseLine (segmentation, probes and
// recognition with context) on one core, per 38-character line and per glyph
// (Google Benchmark). The lines are rendered once, clean and scan-degraded,
// at 10.5 pt (the body size of most documents) in the given font (default
// Noto Serif CJK SC).
//
//   taskset -c 3 chinese_lines_speed [--benchmark_repetitions=5] [FONT[:FACE]]
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench_support/measure.h"
#include "glyphcore_chinese/segmentation.h"
#include "lines.h"

using namespace glyphcore;

namespace {

std::string g_font = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc:2";

std::vector<testing::RenderedLine>& Lines(const std::string& kind) {
    static std::vector<testing::RenderedLine> clean, scan;
    auto& set = kind == "clean" ? clean : scan;
    if (set.empty()) {
        const auto font = chinese_model::ParseFontChoice(g_font);
        unsigned seed = 1;
        for (const auto& text : chinese_lines::EvaluationLines()) {
            set.push_back(
                testing::RenderLine(text, chinese_lines::StyleFor(font, 10.5, kind, seed++)));
        }
    }
    return set;
}

void SegmentLines(benchmark::State& st, const std::string& kind) {
    auto& lines = Lines(kind);
    auto state = std::make_unique<LineRecogState>();
    std::vector<uint8_t> strip;
    long glyphs = 0, count = 0;
    double seconds = 0;
    for (auto _ : st) {
        const double t0 = bench::ThreadSeconds();
        for (const auto& line : lines) {
            strip = line.bits;  // the driver cleans the strip in place
            InitLineRecogState(state.get(), 0);
            glyphs += SegmentChineseLine(strip.data(), line.height, &BuiltinChineseModel(),
                                         line.width, kHorizontalLine, state.get());
            ++count;
        }
        seconds += bench::ThreadSeconds() - t0;
    }
    // Thread CPU time, so the figures stay honest on a busy machine.
    st.counters["ms_per_line"] = count ? 1e3 * seconds / count : 0.0;
    st.counters["us_per_glyph"] = glyphs ? 1e6 * seconds / glyphs : 0.0;
}

void BM_LineClean(benchmark::State& st) { SegmentLines(st, "clean"); }
void BM_LineScan(benchmark::State& st) { SegmentLines(st, "scan"); }
BENCHMARK(BM_LineClean)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_LineScan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) g_font = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
