// Runs the Latin entry points, region and line road, over an image taken
// from the input as the line finder's fuzzer takes it: two bytes of width, two
// of height, a byte of flags (1: box beyond the page, 2: line road, 4: cancel
// after a few polls, 8: French), then the packed rows (repeated when short).
// The seeds are the line finder's: lines rendered in TeX Gyre Termes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_page.h"
#include "glyphcore_latin/engine/drivers.h"

namespace {

constexpr int kPollsBeforeCancel = 5;

int gPolls = 0;
int CancelLater() { return ++gPolls > kPollsBeforeCancel ? 1 : 0; }
void IgnoreProgress(int) {}

LatinState* State(bool french) {
    static LatinState* english = [] {
        LatinState* s = nullptr;
        CreateLatinState(&s, glyphcore::kEnglish, 0, 0, 0);
        return s;
    }();
    static LatinState* withFrench = [] {
        LatinState* s = nullptr;
        CreateLatinState(&s, 103, 0, 0, 1);
        return s;
    }();
    return french ? withFrench : english;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyphcore;
    latin_fuzz::Page page;
    if (!page.Read(data, size)) return 0;
    LatinState* state = State((page.flags & 8) != 0);
    if (state == nullptr) return 0;
    gPolls = 0;
    uint8_t* bits = page.image.data();
    LatinRegion* regions =
        (page.flags & 2)
            ? RunLatinLines(state, page.width, page.height, bits, &page.box)
            : RunLatinRegion(state, &IgnoreProgress, (page.flags & 4) ? &CancelLater : nullptr,
                             bits, page.width, page.height, &page.box);
    FreeLatinRegions(regions);
    return 0;
}
