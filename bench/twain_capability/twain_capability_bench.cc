// Cost of one capability message through DS_Entry of briseltwain5101.ds,
// loaded by the source-manager stand-in, with the simulated scanner's
// default profile behind it. Each iteration is one DAT_CAPABILITY call and
// the release of its reply container by the application.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "twain_harness/harness.h"

namespace {

// One source opened for the whole run (an open waits for the scanner).
twain_test::twain_harness& opened_source() {
    static std::unique_ptr<twain_test::twain_harness> h = [] {
        auto harness = std::make_unique<twain_test::twain_harness>();
        harness->use_default_profile();
        if (harness->load_source(twain_test::twain_harness::bin_dir() + "/briseltwain5101.ds") ==
                0 ||
            harness->open_ds(0) != TWRC_SUCCESS) {
            std::fprintf(stderr, "cannot open briseltwain5101.ds\n");
            std::exit(1);
        }
        return harness;
    }();
    return *h;
}

void capability_call(benchmark::State& state, TW_UINT16 id, TW_UINT16 msg) {
    twain_test::twain_harness& h = opened_source();
    for (auto _ : state) {
        TW_CAPABILITY cap{id, TWON_DONTCARE16, nullptr};
        const TW_UINT16 rc = h.call(DG_CONTROL, DAT_CAPABILITY, msg, &cap);
        benchmark::DoNotOptimize(rc);
        if (rc != TWRC_SUCCESS) {
            state.SkipWithError("capability call failed");
            break;
        }
        if (cap.hContainer != nullptr) h.free_handle(cap.hContainer);
    }
}

// Resolution (0x8818): an integer list of 8 values, read from the device.
void BM_GetCustomList(benchmark::State& s) { capability_call(s, 0x8818, MSG_GET); }
// Brightness (0x881E): an integer range.
void BM_GetCustomRange(benchmark::State& s) { capability_call(s, 0x881E, MSG_GET); }
void BM_GetCurrentCustom(benchmark::State& s) { capability_call(s, 0x8818, MSG_GETCURRENT); }
// Through the legacy alias of 0x8801 (a string list).
void BM_GetAlias(benchmark::State& s) { capability_call(s, 0x8112, MSG_GET); }
void BM_GetSupportedCaps(benchmark::State& s) { capability_call(s, CAP_SUPPORTEDCAPS, MSG_GET); }
void BM_QuerySupport(benchmark::State& s) { capability_call(s, 0x8818, MSG_QUERYSUPPORT); }

BENCHMARK(BM_GetCustomList);
BENCHMARK(BM_GetCustomRange);
BENCHMARK(BM_GetCurrentCustom);
BENCHMARK(BM_GetAlias);
BENCHMARK(BM_GetSupportedCaps);
BENCHMARK(BM_QuerySupport);

}  // namespace

BENCHMARK_MAIN();
