// Binds arbitrary bytes as a language database blob and, when the loader
// accepts them, runs a classification over the bound tables, so that every
// accepted blob is one the search can read within its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/glyphs/classify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The blob must sit on a 4-byte boundary, as the embedded ones do.
    std::vector<uint32_t> aligned((size + 3) / 4 + 1, 0);
    uint8_t* blob = reinterpret_cast<uint8_t*>(aligned.data());
    for (size_t i = 0; i < size; ++i) blob[i] = data[i];
    LatinState* s = nullptr;
    if (CreateLatinState(&s, 101, 0, 0, 0) != 0) return 0;
    if (glyphcore::BindLanguageBlob(&s->engine.dbSlots[1], 102, blob, size) == 0) {
        s->engine.dbCount = 2;
        const int w = 6, h = 30;  // narrow: the narrow lists
        std::vector<uint8_t> bar(static_cast<size_t>(h), 0xFC);
        uint16_t codes[10], dist[10], flags[10];
        uint8_t projected[64];
        glyphcore::ClassifyGlyphBitmap(s, bar.data(), w, h, codes, dist, flags, projected);
        std::vector<uint8_t> square(static_cast<size_t>(2) * 12, 0xFF);  // through the clusters
        glyphcore::ClassifyGlyphBitmap(s, square.data(), 12, 12, codes, dist, flags, projected);
    }
    DestroyLatinState(s);
    return 0;
}
