// Merging the Latin glyphs of a mixed block into its lines: each line takes
// the Latin glyphs that lie in it, a Latin glyph replaces the Chinese glyphs
// it covers, and Chinese glyphs before, between and after stay in place.
//
// Method: both lists run left to right, so one merge walk decides for every
// Chinese glyph whether it lies before the current Latin glyph (kept), under
// it (dropped, its word spacing remembered) or beyond it.
#include <algorithm>
#include <cstdlib>

#include "mixed_pass.h"

namespace glyphcore {

namespace {

// Slack in pixels: a glyph may start 6 above the line top and have its middle 5 below the line
// bottom.
constexpr int kTopSlack = 6;
constexpr int kMiddleSlack = 5;
// Overlaps under 5 pixels, or right edges within 5 pixels, count as barely touching.
constexpr int kBarelyOverlaps = 5;
constexpr int kCoverSlack = 4;
// A first distance under 59 lets a Chinese glyph well left of the Latin one stay even though they
// overlap.
constexpr int kMergeGoodDistance = 59;
constexpr int kFarLatinGap = 50;

// Integer midpoint: top 10 and bottom 21 give 15.
int Middle(const MixedGlyph* g) { return g->top + (g->bottom - g->top) / 2; }

}  // namespace

// Detaches from the front of *latin the glyphs that fit this line and stops at the first that does
// not, leaving it for the next line; with glyphSize 20 and the previous left at 300, a glyph at
// 265 fits and one at 255 ends the run.
MixedGlyph* TakeLineGlyphs(MixedGlyph** latin, int /*lineLeft*/, int lineTop, int lineRight,
                           int lineBottom, int glyphSize) {
    MixedGlyph* head = nullptr;
    MixedGlyph** tail = &head;
    const MixedGlyph* prev = nullptr;
    while (*latin != nullptr) {
        MixedGlyph* g = *latin;
        const bool fits = g->top + kTopSlack >= lineTop && Middle(g) - kMiddleSlack <= lineBottom &&
                          g->left < lineRight &&
                          (prev == nullptr || g->left >= prev->left - 2 * glyphSize);
        if (!fits) break;
        *latin = g->next;
        g->next = nullptr;
        *tail = g;
        tail = &g->next;
        prev = g;
    }
    return head;
}

// Merges the line's Chinese glyphs with the taken Latin glyphs and returns the new head; covered
// Chinese glyphs and Latin glyphs under 2 pixels in both sides are freed, and at most glyphCount
// Chinese glyphs are compared, the rest being appended after the last Latin glyph.
MixedGlyph* MergeLineGlyphs(MixedLine* line, MixedGlyph* taken, int glyphHeight) {
    MixedGlyph* head = nullptr;
    MixedGlyph** tail = &head;
    MixedGlyph* lastPlaced = nullptr;
    auto place = [&](MixedGlyph* g) {
        g->next = nullptr;
        *tail = g;
        tail = &g->next;
        lastPlaced = g;
    };
    MixedGlyph* c = line->glyphs;
    int budget = line->glyphCount;
    int remembered = 0;
    const MixedGlyph* prevLatin = nullptr;
    MixedGlyph* l = taken;
    while (l != nullptr) {
        if (c != nullptr && budget > 0) {
            const int cw = c->right - c->left;
            // With glyphHeight 30, a Chinese glyph at 100 to 118 and a Latin glyph from 115
            // overlap by 3, under 5, and 18 exceeds 15, so the Chinese glyph is kept before it.
            const bool before =
                c->right <= l->left ||
                (c->right - l->left < kBarelyOverlaps && cw > glyphHeight / 2) ||
                (l->left - c->left > glyphHeight / 2 + 2 && c->distances[0] < kMergeGoodDistance &&
                 std::abs(c->right - l->right) > kBarelyOverlaps);
            if (before) {
                MixedGlyph* next = c->next;
                --budget;
                place(c);
                c = next;
                continue;
            }
            // Neither before nor covered means the Chinese glyph lies beyond, so the Latin glyph
            // is placed next.
            const bool covered =
                c->left + kCoverSlack <= l->right ||
                (l->right - 3 <= c->left && c->left <= l->right && cw < glyphHeight / 2);
            if (covered) {
                MixedGlyph* next = c->next;
                --budget;
                remembered = c->spacesBefore;
                std::free(c);
                c = next;
                continue;
            }
        }
        // L is finished.
        MixedGlyph* nextL = l->next;
        if (l->bottom - l->top < 2 && l->right - l->left < 2) {
            std::free(l);
        } else {
            // A dropped glyph's spacing passes to the Latin glyph after a Chinese one, or after a
            // Latin glyph more than 50 pixels left on the same row; only the first case resets it.
            if (lastPlaced != nullptr && !(lastPlaced->flags & kFromLatin) &&
                IdOf(lastPlaced->ids[0]) <= kLastChineseClass) {
                l->spacesBefore = static_cast<int16_t>(remembered);
                remembered = 0;
            } else if (prevLatin != nullptr && prevLatin->bottom >= Middle(l) &&
                       l->left > prevLatin->right + kFarLatinGap) {
                l->spacesBefore = static_cast<int16_t>(remembered);
            }
            place(l);
            prevLatin = l;
        }
        l = nextL;
    }
    // The Chinese glyphs left follow the last Latin glyph.
    while (c != nullptr) {
        MixedGlyph* next = c->next;
        place(c);
        c = next;
    }
    return head;
}

// Latin glyphs matching no line are freed, and each line keeps the leading spacing of its old
// first glyph.
void MergeLatinGlyphs(MixedBlock* block, MixedGlyph** latin, int glyphSize, int glyphHeight) {
    for (MixedLine* line = block->lines; line != nullptr; line = line->next) {
        MixedGlyph* taken =
            TakeLineGlyphs(latin, line->left, line->top, line->right, line->bottom, glyphSize);
        if (taken == nullptr) continue;
        const int16_t firstSpaces = line->glyphs != nullptr ? line->glyphs->spacesBefore : 0;
        line->glyphs = MergeLineGlyphs(line, taken, glyphHeight);
        // The count is recomputed because glyphs were both dropped and added.
        line->glyphCount = static_cast<int16_t>(CountGlyphs(line->glyphs));
        if (line->glyphs != nullptr) line->glyphs->spacesBefore = firstSpaces;
    }
    FreeMixedGlyphs(*latin);
    *latin = nullptr;
}

// In this block and all after it, a Latin glyph whose best id is '~' and has another candidate
// takes the second candidate; ids[1] keeps its value while the count drops by one.
void RestoreTildeCandidates(MixedBlock* block) {
    for (MixedBlock* b = block; b != nullptr; b = b->next)
        for (MixedLine* l = b->lines; l != nullptr; l = l->next)
            for (MixedGlyph* g = l->glyphs; g != nullptr; g = g->next) {
                if (!(g->flags & kFromLatin) || IdOf(g->ids[0]) != AsciiId('~') ||
                    g->candidateCount <= 1)
                    continue;
                g->ids[0] = g->ids[1];
                --g->candidateCount;
            }
}

}  // namespace glyphcore
