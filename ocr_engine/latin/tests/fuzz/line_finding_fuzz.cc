// Runs the line finder and, on every line found, the strip and word column
// finders and the word segmentation over an image taken from the input: two
// bytes of width, two of height, a byte of flags (1: box beyond the page, 2:
// segment the words), then the packed rows (repeated when short). The seeds
// are lines rendered in TeX Gyre Termes (one skewed and speckled), which the
// fuzzer damages further.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_page.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/segmentation.h"
#include "glyphcore_latin/lines/line_finding.h"
#include "glyphcore_latin/lines/strip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyphcore;
    latin_fuzz::Page page;
    if (!page.Read(data, size)) return 0;
    const int width = page.width, height = page.height;
    const uint8_t flags = page.flags;
    std::vector<uint8_t>& image = page.image;
    // A box partly outside the page now and then.
    LineBox& box = page.box;
    static LatinState* state = [] {
        LatinState* st = nullptr;
        CreateLatinState(&st, 103, 0, 0, 1);  // French: marks attach more often
        return st;
    }();
    LatinRegion* regions = FindLatinLines(&box, image.data(), width, height, nullptr);
    std::vector<LatinGlyph> records(kMaxWordGlyphs);
    std::vector<int16_t> upper(static_cast<size_t>(width)), lower(static_cast<size_t>(width));
    for (LatinRegion* r = regions; r != nullptr; r = r->next) {
        const LatinLine* previous = nullptr;
        for (LatinLine* l = r->lines; l != nullptr; previous = l, l = l->next) {
            LineStripLimits(previous, upper.data(), lower.data(), l, height, width);
            uint8_t* strip = nullptr;
            StripBox sb{};
            CollectLatinLineStrip(image.data(), width, height, l->words, &strip, &sb, upper.data(),
                                  lower.data(), PackPair(l->top, l->bottom),
                                  PackPair(l->left, l->right), PackPair(box.top, box.bottom),
                                  PackPair(box.left, box.right));
            if (strip == nullptr) continue;
            const int sw = sb.right - sb.left + 1, sh = sb.bottom - sb.top + 1;
            WordRange* ranges = FindWordColumns(strip, sw, sh);
            for (WordRange* w = ranges; w != nullptr; w = w->next) {
                int16_t start = w->first, end = w->last;
                uint8_t* word = CutWordImage(sh, &end, &start, strip, sw);
                if (word != nullptr && state != nullptr && (flags & 2)) {
                    // Bound as the line recogniser binds them.
                    state->call.image = image.data();
                    state->call.width = static_cast<int16_t>(width);
                    state->call.height = static_cast<int16_t>(height);
                    state->word.origin[0] = static_cast<int16_t>(start + sb.left);
                    state->word.origin[1] = sb.top;
                    WordExtent extent{};
                    SegmentLatinWord(records.data(), state, word, end - start + 1, sh, &extent);
                }
                std::free(word);
            }
            FreeWordRanges(ranges);
            std::free(strip);
        }
    }
    FreeLatinRegions(regions);
    return 0;
}
