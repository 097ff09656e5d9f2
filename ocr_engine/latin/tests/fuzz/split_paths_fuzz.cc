// Runs the touching-glyph analysis (full and light entries, at full and at
// half size) on every main component of an image taken from the input, and
// the second segmentation pass on the whole image as one unresolved stretch.
// Input: a byte of width, a byte of height, a byte of flags (1: re-recognition
// mode, 2: second pass set, 4: known line zones, 8: reduced analysis), then
// the packed rows (repeated when short). The seeds are drawn touching shapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_page.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/resegment.h"
#include "glyphcore_latin/glyphs/segmentation.h"
#include "glyphcore_latin/lines/components.h"
#include "glyphcore_latin/lines/strip.h"
#include "glyphcore_latin/touching/split_paths.h"

namespace {

// Width comes from one byte as 1 + byte % 160, so 1..160; height likewise is 1..96.
constexpr int kMaxWidth = 160;
constexpr int kMaxHeight = 96;
// Width, height and flags bytes; the packed rows start after them.
constexpr size_t kHeader = 3;
constexpr int kReduction = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glyphcore;
    // At least one row byte is needed, since RepeatedRows cycles modulo the bytes left after the
    // header.
    if (size < kHeader + 1) return 0;
    const int width = 1 + data[0] % kMaxWidth;
    const int height = 1 + data[1] % kMaxHeight;
    const uint8_t flags = data[2];
    const size_t bytes = static_cast<size_t>(PackedStride(width)) * height;
    // The spare argument adds one zeroed byte past the rows; only `bytes` of them are copied into
    // the stretch below.
    std::vector<uint8_t> image = latin_fuzz::RepeatedRows(data, size, kHeader, bytes, 1);
    // The state is made once and shared by every input, so each field this run reads is set afresh
    // on the next lines.
    static LatinState* state = [] {
        LatinState* st = nullptr;
        CreateLatinState(&st, 101, 0, 0, 0);
        return st;
    }();
    if (state == nullptr) return 0;
    state->call.rereadFlag = flags & 1;
    state->word.secondPassFlag = (flags >> 1) & 1;
    // With bit 4 a height of 30 gives lines {2, 10, 27, 29, 3}; otherwise every line is -2, the
    // unknown marker the tests use.
    state->word.lineHypothesis = (flags & 4)
                                     ? LineHypothesis{2, height / 3, height - 3, height - 1, 3}
                                     : LineHypothesis{-2, -2, -2, -2, 0};
    state->word.origin[0] = state->word.origin[1] = 0;

    ComponentSet set;
    if (!InitComponentSet(&set)) return 0;
    if (FindWordComponents(static_cast<int16_t>(width), &set, static_cast<int16_t>(height),
                           image.data(), 2, state, 0)) {
        // The band comes from bounds[1] and bounds[3] of the components just found.
        state->word.binding.bandTop = set.bounds[1];
        state->word.binding.bandBottom = set.bounds[3];
        for (int k = 0; k < set.components.count; ++k) {
            const auto* comp = static_cast<const WordComponent*>(set.components.items[k]);
            // Each component is painted into two fresh candidates: entry 0 goes to
            // AnalyseTouchingGlyph, entry 1 to FindGlyphSplitPaths.
            for (int entry = 0; entry < 2; ++entry) {
                GlyphCandidate* c = NewGlyphCandidate();
                if (c == nullptr) break;
                c->left = comp->left;
                c->top = comp->top;
                c->right = comp->right;
                c->bottom = comp->bottom;
                if (AllocBlankBitmap(c, nullptr)) {
                    PaintComponentRuns(c, comp);
                    if (entry == 1) {
                        FindGlyphSplitPaths(c, 1, state);
                    } else if (flags & 8) {
                        GlyphCandidate* r = NewGlyphCandidate();
                        // Halves the pixel extent rounding up: right - left = 9 (10 pixels) gives
                        // 11 / 2 = 5; 10 (11 pixels) gives 6.
                        const int w = (c->right - c->left + kReduction) / kReduction;
                        const int h = (c->bottom - c->top + kReduction) / kReduction;
                        std::vector<uint8_t> buffer(static_cast<size_t>(w) * h);
                        if (r != nullptr && ReduceCandidate(c, r, kReduction, buffer.data()) &&
                            AnalyseTouchingGlyph(r, 1, kReduction, state))
                            ExpandReducedSplitPaths(c, r, kReduction);
                        // The pixels given to ReduceCandidate belong to `buffer`, so the bitmap
                        // pointer is cleared before the candidate is freed.
                        if (r != nullptr) r->bitmap = nullptr;
                        FreeGlyphCandidate(r);
                    } else {
                        AnalyseTouchingGlyph(c, 1, 1, state);
                    }
                }
                FreeGlyphCandidate(c);
            }
        }
    }
    FreeComponentSet(&set);

    // The whole image as one unresolved glyph of a word.
    PtrVector stretches{};
    if (!InitPtrVector(&stretches)) return 0;
    uint8_t* stretch = NewStretchImage(width, height, 1);
    if (stretch == nullptr) {
        std::free(stretches.items);
        return 0;
    }
    std::memcpy(StretchBits(stretch), image.data(), bytes);
    PtrVectorPush(&stretches, stretch);
    // The static state keeps this pointer to a local vector; it is cleared below before the vector
    // goes.
    state->word.binding.stretches = &stretches;
    auto* glyph = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
    auto* word = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    if (glyph != nullptr && word != nullptr) {
        // calloc leaves left and top at 0, so the one glyph spans the whole image.
        glyph->right = static_cast<int16_t>(width - 1);
        glyph->bottom = static_cast<int16_t>(height - 1);
        word->glyphs = glyph;
        word->glyphCount = 1;
        word->right = glyph->right;
        word->bottom = glyph->bottom;
        std::vector<LatinGlyph> records(kMaxWordGlyphs);
        // The resegmentation always runs outside re-recognition mode, whatever bit 1 chose above.
        state->call.rereadFlag = 0;
        ResegmentLatinWord(nullptr, word, records.data(), state);
        ResetCharMap(state);
        FreeLatinWords(word);
    } else {
        std::free(glyph);
        std::free(word);
    }
    state->word.binding.stretches = nullptr;
    // Empties the vector before its item array is freed.
    ResetPtrVector(&stretches);
    std::free(stretches.items);
    return 0;
}
