// Speed of the Chinese glyph path on one core: NormalizeGlyph, GlyphToVector
// (contour and density features, projection) and ClassifyChineseGlyph, apart
// and chained, over glyphs rendered with FreeType before timing starts.
//
//   chinese_classifier_speed [--benchmark_...]   (env KV_SPEED_FONT=PATH[:FACE])
// The default face is AR PL SungtiL GB; every 7th GB 2312 class at 38, 46 and
// 54 px, half of them clean and half with scan degradations.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "glyphcore_chinese/classify.h"
#include "glyphcore_chinese/features.h"
#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/records.h"
#include "render.h"

using namespace glyphcore;

namespace {

constexpr int kClassStride = 7;
constexpr int kSizes[] = {38, 46, 54};

// The three vectors run in parallel: entry i of images, grids and vectors is one glyph, because
// all three are pushed together only after NormalizeGlyph accepts it.
struct Corpus {
    std::vector<chinese_model::GlyphImage> images;
    std::vector<std::vector<uint8_t>> grids;
    std::vector<std::vector<uint8_t>> vectors;
};

const Corpus& Glyphs() {
    // The corpus is built once, on the first call. Each benchmark calls Glyphs() before its timing
    // loop, so rendering, normalising and feature extraction never count in the timings.
    static const Corpus corpus = [] {
        Corpus c;
        const char* env = std::getenv("KV_SPEED_FONT");
        const std::string font =
            env ? env : "/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf";
        chinese_model::Renderer renderer;
        // If the font cannot be opened, the message is printed and the process exits with 1 before
        // any benchmark runs. Only font index 0 is used below.
        if (auto e = renderer.Open({chinese_model::ParseFontChoice(font)}); !e.empty()) {
            std::fprintf(stderr, "%s\n", e.c_str());
            std::exit(1);
        }
        const ChineseModel& model = BuiltinChineseModel();
        // The fixed seed and fixed loop order make the degraded glyphs the same on every run.
        // Random values are drawn only for odd classes, so the draws that each degraded glyph gets
        // depend on that order.
        uint64_t rng = 0x5BEEDull;
        for (int cls = 0; cls <= kLastGb2312Class; cls += kClassStride) {
            for (int size : kSizes) {
                chinese_model::Degradation d;
                d.pixelSize = size;
                // Odd classes get scan degradations and even classes stay clean. With a stride of
                // 7, the classes 0, 7, 14, 21 alternate even, odd, even, odd, so about half the
                // corpus is degraded.
                if (cls % 2) {
                    d.emboldenQ6 = chinese_model::RandomRange(&rng, -4, 32) * size / 48;
                    d.rotationMilliDeg = chinese_model::RandomRange(&rng, -1000, 1000);
                    d.phaseX = chinese_model::RandomRange(&rng, 0, 63);
                    d.phaseY = chinese_model::RandomRange(&rng, 0, 63);
                    d.blur = 1;
                    d.noise = chinese_model::RandomRange(&rng, 20, 50);
                    d.threshold = chinese_model::RandomRange(&rng, 100, 150);
                    d.seed = chinese_model::NextRandom(&rng);
                }
                chinese_model::GlyphImage img;
                if (!renderer.Render(0, model.unicode[cls], d, &img)) continue;
                std::vector<uint8_t> grid(kGridBytes), vec(kVectorBytes);
                // Glyphs that NormalizeGlyph rejects are dropped, so BM_Features and BM_Classify
                // only ever see usable grids and vectors.
                if (!NormalizeGlyph(grid.data(), img.pixels.data(), img.width, img.height))
                    continue;
                GlyphToVector(&model, grid.data(), vec.data());
                c.images.push_back(std::move(img));
                c.grids.push_back(std::move(grid));
                c.vectors.push_back(std::move(vec));
            }
        }
        // This check keeps the corpus non-empty, so the "i++ % size" indexing in every benchmark
        // never divides by zero.
        if (c.images.empty()) {
            std::fputs("no glyph rendered\n", stderr);
            std::exit(1);
        }
        return c;
    }();
    return corpus;
}

void BM_Normalize(benchmark::State& state) {
    const Corpus& c = Glyphs();
    uint8_t grid[kGridBytes];
    size_t i = 0;
    for (auto _ : state) {
        // The benchmark cycles round-robin through the corpus. With 3 images, the iterations use
        // 0, 1, 2, 0, 1 and so on, which spreads the timing over all sizes and degradations.
        const auto& img = c.images[i++ % c.images.size()];
        benchmark::DoNotOptimize(NormalizeGlyph(grid, img.pixels.data(), img.width, img.height));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Normalize)->Unit(benchmark::kMicrosecond);

void BM_Features(benchmark::State& state) {
    const Corpus& c = Glyphs();
    const ChineseModel& model = BuiltinChineseModel();
    uint8_t vec[kVectorBytes];
    size_t i = 0;
    for (auto _ : state) {
        // The features come from the grids normalised in advance, so only GlyphToVector is timed
        // here.
        GlyphToVector(&model, c.grids[i++ % c.grids.size()].data(), vec);
        benchmark::DoNotOptimize(vec);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Features)->Unit(benchmark::kMicrosecond);

void BM_Classify(benchmark::State& state) {
    const Corpus& c = Glyphs();
    const ChineseModel& model = BuiltinChineseModel();
    uint16_t ids[10], dist[10], folded[10];
    size_t i = 0;
    for (auto _ : state) {
        ClassifyChineseGlyph(&model, c.vectors[i++ % c.vectors.size()].data(), ids, dist, folded);
        benchmark::DoNotOptimize(ids);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Classify)->Unit(benchmark::kMicrosecond);

void BM_WholeGlyph(benchmark::State& state) {
    const Corpus& c = Glyphs();
    const ChineseModel& model = BuiltinChineseModel();
    uint8_t grid[kGridBytes], vec[kVectorBytes];
    uint16_t ids[10], dist[10], folded[10];
    size_t i = 0;
    for (auto _ : state) {
        const auto& img = c.images[i++ % c.images.size()];
        // Each iteration chains the whole path. An image that NormalizeGlyph rejects skips
        // features and classification. Because the corpus holds only accepted images, every
        // iteration here runs all three steps.
        if (NormalizeGlyph(grid, img.pixels.data(), img.width, img.height)) {
            GlyphToVector(&model, grid, vec);
            ClassifyChineseGlyph(&model, vec, ids, dist, folded);
        }
        benchmark::DoNotOptimize(ids);
        benchmark::ClobberMemory();
    }
    // The counter reports the number of distinct glyphs in the corpus, not the number of
    // iterations timed.
    state.counters["glyphs"] = static_cast<double>(c.images.size());
}
BENCHMARK(BM_WholeGlyph)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
