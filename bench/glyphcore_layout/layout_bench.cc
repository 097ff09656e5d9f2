// Speed of the page layout stages on an A4 page at 300 dpi with two columns
// of rendered text: reduction, dilation and component labelling, and the
// rule-bounded segmentation of the reduced page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bit_tables.h"
#include "dilated_estimate.h"
#include "kvtest/render.h"
#include "layout/page_reduce.h"
#include "layout/rule_segmentation.h"

namespace {

using namespace glyphcore;

struct Page {
    int width = 2480, height = 3508, bpr = (2480 + 7) / 8;
    std::vector<uint8_t> bits;
    Page() {
        kvtest::Page page(width, height);
        kvtest::TextStyle style;
        style.font_path = kvtest::cjk_font();
        style.point_size = 11;
        const std::vector<std::string> hanzi = {"中", "国", "文", "字", "识", "别", "系", "统"};
        std::mt19937 rng(1);
        for (int c = 0; c < 2; ++c) {
            std::vector<std::string> lines;
            for (int i = 0; i < 40; ++i) {
                std::string s;
                for (int k = 0; k < 20; ++k) s += hanzi[rng() % hanzi.size()];
                lines.push_back(s);
            }
            page.text_block(240 + c * 1050, 300, lines, style);
        }
        const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
        bits.assign(static_cast<size_t>(bpr) * height, 0);
        for (int y = 0; y < height; ++y)
            std::memcpy(&bits[static_cast<size_t>(y) * bpr], img.row(y), static_cast<size_t>(bpr));
    }
};

// Built once, on first use, and shared by both benchmarks, so rendering is never timed.
const Page& ThePage() {
    static const Page page;
    return page;
}

// ctx->page points into *bits, so the vector must stay alive and unresized for as long as ctx is
// used.
void SetUp(LayoutContext* ctx, std::vector<uint8_t>* bits) {
    const Page& p = ThePage();
    *bits = p.bits;
    BuildBitTables(ctx);
    ctx->page = {p.width,      p.height,     p.bpr,           0, p.width - 1, 0,
                 p.height - 1, bits->data(), p.bpr * p.height};
}

// SetUp runs inside the loop, so copying the page and building the bit tables are timed along with
// reduction and estimation.
void BM_ReduceLabelEstimate(benchmark::State& state) {
    for (auto _ : state) {
        LayoutContext ctx;
        std::vector<uint8_t> bits;
        SetUp(&ctx, &bits);
        ReducePage(&ctx);
        int v = 0;
        fixture::EstimateOnDilatedCopy(ctx, &v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ReduceLabelEstimate)->Unit(benchmark::kMillisecond);

// Stands in as the region classifier: it sets every region's kind to 1 and the direction to 1, and
// returns 0.
int AllHorizontal(LayoutContext* ctx, RegionList* regions, const BlockRectArray&,
                  const BlockRectArray&) {
    for (LayoutRegion& r : regions->regions) r.kind = 1;
    ctx->direction = 1;
    return 0;
}

// Reduction, the text sizes, isolated-pixel removal and margin finding all run once before the
// loop, so only SegmentByRuleLines is timed. The rule arrays are made anew each iteration, and the
// same empty `none` array is passed for both block inputs.
void BM_SegmentByRuleLines(benchmark::State& state) {
    LayoutContext base;
    std::vector<uint8_t> bits;
    SetUp(&base, &bits);
    ReducePage(&base);
    base.textSize = 50;
    base.textSizeReduced = 12;
    RemoveIsolatedPixels(&base.reduced, &base);
    FindContentMargins(&base, &base.reduced);
    int blocks = 0;
    for (auto _ : state) {
        RuleLineArray h, v;
        InitRuleArray(20, &h);
        InitRuleArray(20, &v);
        BlockRectArray none, text;
        SegmentByRuleLines(&base, &h, &v, base.textSizeReduced, none, none, &text, AllHorizontal);
        blocks = text.count;
    }
    // Reports the block count from the last iteration.
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_SegmentByRuleLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
