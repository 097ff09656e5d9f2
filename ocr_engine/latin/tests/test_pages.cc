/*
 * Packs a rendered word's ink box into 1-bit rows that start on a byte boundary and carry a
 * margin, then runs the first segmentation pass on those rows. The glyphs that pass finds are
 * copied into a heap word record, linked in the order the pass returned them. The caller's
 * `records` vector keeps the pass's own output.
 */
#include "test_pages.h"

#include <cstdlib>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/segmentation.h"

namespace latin_test {

namespace {

// Blank rows added both above and below the ink box, so a word's height is the ink height plus 12.
constexpr int kMarginRows = 6;

}  // namespace

PackedWord CropWord(const kvtest::Image& img, const kvtest::Box& ink) {
    PackedWord w;
    // Rounds the left edge down to a multiple of 8, at least 8 columns before the ink. For
    // example, ink.left 21 gives (13 / 8) * 8 = 8, and ink.left 16 also gives 8.
    const int left = (ink.left - 8) / 8 * 8, top = ink.top - kMarginRows;
    // The right end rounds ink.right + 9 down to a multiple of 8. For example, ink.right 30 with
    // left 8 gives 32 - 8 = 24 columns, covering columns 8..31.
    w.width = ((ink.right + 9) / 8 * 8) - left;
    w.height = ink.height() + 2 * kMarginRows;
    const int stride = (w.width + 7) / 8;
    w.bits.assign(static_cast<size_t>(stride) * w.height, 0);
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x)
            if (img.ink(left + x, top + y))
                w.bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return w;
}

glyphcore::LatinWord* SegmentIntoWord(LatinState* s, const PackedWord& word,
                                      std::vector<glyphcore::LatinGlyph>* records) {
    using namespace glyphcore;
    records->assign(kMaxWordGlyphs, LatinGlyph{});
    WordExtent e{};
    const int n =
        SegmentLatinWord(records->data(), s, word.bits.data(), word.width, word.height, &e);
    // calloc leaves every word field not set below at zero, and the glyph list empty until the
    // loop links into it.
    auto* w = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    // `tail` always points at the link to fill next, so glyphs are appended in pass order without
    // walking the list.
    LatinGlyph** tail = &w->glyphs;
    for (int i = 0; i < n; ++i) {
        auto* g = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
        *g = (*records)[i];
        // Clears the link copied from the records array, so the last node ends the list.
        g->next = nullptr;
        *tail = g;
        tail = &g->next;
    }
    w->glyphCount = static_cast<int16_t>(n);
    w->top = e.top;
    w->bottom = e.bottom;
    w->left = e.left;
    w->right = e.right;
    return w;
}

}  // namespace latin_test
