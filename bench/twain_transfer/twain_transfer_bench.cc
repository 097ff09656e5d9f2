// Memory-transfer throughput of one A4 colour page at 300 dpi (2480 x 3508
// pixels, 3 bytes each: 26,100,480 bytes) through DS_Entry of
// briseltwain5101.ds, loaded by the source-manager stand-in, against a
// plain memcpy of the same bytes.
//
// The scanner is the simulator in scripted mode: one image whose bytes are
// made once and shared, so each iteration measures the source's strip loop
// (DAT_IMAGEMEMXFER calls until TWRC_XFERDONE) and nothing of the scanner's
// rendering. Between iterations (not timed) the next image is queued and the
// transfer is ended with MSG_ENDXFER, which leaves the source ready for it.
// The counter "x_memcpy" is the time of one page's transfer divided by the
// time a memcpy of the same bytes into a page-sized buffer takes, measured
// alongside in every iteration; BM_MemcpyA4Colour300 is that memcpy alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kvtest/environment.h"
#include "skanvel_sim/sim.h"
#include "twain_dsm/dsm_control.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 2480;
constexpr int32_t kHeight = 3508;
constexpr int32_t kBytesPerLine = kWidth * 3;
constexpr size_t kPageBytes = size_t{kBytesPerLine} * kHeight;

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "twain_transfer_bench: %s\n", what);
    std::exit(1);
}

std::shared_ptr<const std::vector<uint8_t>> page_bytes() {
    static const auto bytes = [] {
        std::vector<uint8_t> b(kPageBytes);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        return skanvel_sim::share(std::move(b));
    }();
    return bytes;
}

skanvel_sim::image page_image() {
    skanvel_sim::image img;
    img.params.colour = 1;
    img.params.bytes_per_line = kBytesPerLine;
    img.params.width = kWidth;
    img.params.height = kHeight;
    img.params.bits_per_sample = 8;
    img.shared_bytes = page_bytes();
    return img;
}

// The source opened, enabled and told of the first image (state 6).
class ready_source {
public:
    ready_source() {
        if (scratch_.path().empty()) die("cannot make a temporary folder");
        const std::string bin = fs::read_symlink("/proc/self/exe").parent_path().string();
        std::ofstream(registry_) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KorvoScan]\nAppDirectory="
                                 << bin << "\n";

        skanvel_sim::scenario s;
        s.has_ui = false;
        s.events = {skanvel::kEventImageReady};
        s.images.push_back(page_image());
        skanvel_sim::reset(std::move(s));

        app_.Id = 1;
        app_.ProtocolMajor = 2;
        app_.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
        if (kv_dsm_load_source((bin + "/briseltwain5101.ds").c_str(), &id_) != 0)
            die("cannot load briseltwain5101.ds");
        kv_dsm_send_entrypoint(id_, &app_);
        TW_IDENTITY source{};
        kv_dsm_source_identity(id_, &source);
        if (call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source) != TWRC_SUCCESS)
            die("MSG_OPENDS failed");
        set_memory_mechanism();
        // As a Linux application: a callback, and no MSG_PROCESSEVENT.
        TW_CALLBACK2 cb{};
        cb.CallBackProc = reinterpret_cast<TW_MEMREF>(&ready_source::on_notify);
        if (DSM_Entry(&app_, &source, DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &cb) !=
            TWRC_SUCCESS)
            die("DAT_CALLBACK2 refused");
        kv_dsm_clear_notifications();
        TW_USERINTERFACE ui{};
        if (call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS)
            die("MSG_ENABLEDS failed");
        kv_dsm_notification n{};
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (kv_dsm_notifications(&n, 1) == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (kv_dsm_notifications(&n, 1) != 1 || n.msg != MSG_XFERREADY) die("no MSG_XFERREADY");
        if (call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup_) != TWRC_SUCCESS)
            die("DAT_SETUPMEMXFER failed");
    }
    ~ready_source() {
        TW_PENDINGXFERS pending{};
        call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        TW_USERINTERFACE ui{};
        call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        TW_IDENTITY source{};
        kv_dsm_source_identity(id_, &source);
        call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
        kv_dsm_unload_source(id_);
    }

    TW_UINT16 call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return kv_dsm_call_source(id_, &app_, dg, dat, msg, data);
    }
    static TW_UINT16 on_notify(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16,
                               TW_MEMREF) {
        return TWRC_SUCCESS;
    }
    const TW_SETUPMEMXFER& setup() const { return setup_; }

    // One page in strips of `buffer`; false on any answer but SUCCESS and XFERDONE.
    bool transfer(std::vector<uint8_t>& buffer) {
        for (;;) {
            TW_IMAGEMEMXFER strip{};
            strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            strip.Memory.Length = static_cast<TW_UINT32>(buffer.size());
            strip.Memory.TheMem = buffer.data();
            const TW_UINT16 rc = call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
            if (rc == TWRC_XFERDONE) return true;
            if (rc != TWRC_SUCCESS) return false;
        }
    }

    // Queues the next page, then ends the transfer: one image pending, state 6.
    bool next_page() {
        skanvel_sim::sim().scn.images.push_back(page_image());
        skanvel_sim::sim().log.clear();  // the scanner's call log would grow without end
        TW_PENDINGXFERS pending{};
        return call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) == TWRC_SUCCESS &&
               pending.Count == 1;
    }

private:
    void set_memory_mechanism() {
        TW_HANDLE container = kv_dsm_mem_allocate(sizeof(TW_ONEVALUE));
        auto* p = static_cast<uint8_t*>(kv_dsm_mem_lock(container));
        const TW_UINT16 type = TWTY_UINT16;
        const TW_UINT32 item = TWSX_MEMORY;
        std::memcpy(p + offsetof(TW_ONEVALUE, ItemType), &type, sizeof type);
        std::memcpy(p + offsetof(TW_ONEVALUE, Item), &item, sizeof item);
        kv_dsm_mem_unlock(container);
        TW_CAPABILITY cap{ICAP_XFERMECH, TWON_ONEVALUE, container};
        const TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
        kv_dsm_mem_free(container);
        if (rc != TWRC_SUCCESS) die("setting ICAP_XFERMECH failed");
    }

    const kvtest::TempDir scratch_{"twain_transfer"};
    const std::string registry_ = scratch_ / "registry.ini";
    const kvtest::EnvGuard registry_variable_{"KV_REGISTRY_FILE", registry_};
    TW_IDENTITY app_{};
    TW_UINT32 id_ = 0;
    TW_SETUPMEMXFER setup_{};
};

ready_source& source() {
    static ready_source s;
    return s;
}

// Buffer sizes: 0 the source's Preferred (one padded row), 1 a megabyte,
// 2 its MaxBufSize (the whole page in one call).
void BM_MemoryTransferA4Colour300(benchmark::State& state) {
    ready_source& s = source();
    const size_t size = state.range(0) == 0   ? s.setup().Preferred
                        : state.range(0) == 1 ? size_t{1} << 20
                                              : s.setup().MaxBufSize;
    std::vector<uint8_t> buffer(size);
    // The memcpy reference runs in the untimed part of each iteration, so
    // both see the same machine load.
    const auto& page = *page_bytes();
    std::vector<uint8_t> copy(kPageBytes);
    std::memcpy(copy.data(), page.data(), kPageBytes);
    double transferring = 0, copying = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!s.transfer(buffer)) {
            state.SkipWithError("memory transfer failed");
            break;
        }
        benchmark::ClobberMemory();
        transferring +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        const auto copy_start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), page.data(), kPageBytes);
        benchmark::ClobberMemory();
        copying +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - copy_start).count();
        const bool ready = s.next_page();
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("MSG_ENDXFER did not leave one image pending");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPageBytes));
    state.counters["buffer_bytes"] = static_cast<double>(size);
    if (copying > 0) state.counters["x_memcpy"] = transferring / copying;
}

void BM_MemcpyA4Colour300(benchmark::State& state) {
    const auto& from = *page_bytes();
    std::vector<uint8_t> to(kPageBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPageBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPageBytes));
}

BENCHMARK(BM_MemoryTransferA4Colour300)
    ->ArgName("buffer")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MemcpyA4Colour300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
