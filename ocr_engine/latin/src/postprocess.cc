// Line- and region-level pieces of the Latin post-processing (see
// postprocess.h). Glyph and word boxes are inclusive; removing a glyph unlinks
// and frees it and lowers its word's glyph count.
#include "glyphcore_latin/postprocess.h"

#include <algorithm>
#include <cstdlib>

namespace glyphcore {
namespace {

constexpr int kPercent = '%';
constexpr int kDegree = 176;
constexpr uint32_t kGlyphDoubtfulFlags = 0x300;
constexpr uint32_t kGlyphJoinedFlag = 0x20;
constexpr uint32_t kGlyphCountedFlag = 0x40;
constexpr uint32_t kGlyphSizeFlags = 0x30;
constexpr int kWeakScore = 100;
constexpr int kJudgedHeight = 20;       // glyphs this tall tell a weak score
constexpr int kJudgedSmallHeight = 14;  // the same for x-height letters
constexpr int kFirstClassCode = 20;     // ligature and split-m classes 20..25
constexpr int kLastClassCode = 25;
constexpr uint32_t kKeptWordFlags = 0x3;
constexpr uint32_t kKeptGlyphFlags = 0x7;
// Measured against line->left, which SetLineGeometry first sets to the region's left edge.
constexpr int kMinIndent = 4;     // pixels right of the line's left
constexpr int kMinCharWidth = 4;  // a smaller estimate gives no indent
constexpr int kMaxIndent = 100;   // in character widths

// Keeps only the low 8 bits of the first reading, so every code used below as a table or counter
// index lies in 0..255.
int Code(const LatinGlyph* g) { return g->codes[0] & 0xff; }

template <typename Box>
bool Intersect(const Box& a, const Box& b) {
    // The span of the two boxes taken together, which is compared with the sum of their widths.
    // For a = 0..9 and b = 5..14, wide is 15 < 20, so they overlap. For b = 10..19, wide is 20,
    // not < 20, so boxes that only touch do not intersect.
    const int wide = std::max(std::abs(a.right - b.left), std::abs(a.left - b.right)) + 1;
    const int high = std::max(std::abs(a.bottom - b.top), std::abs(a.top - b.bottom)) + 1;
    return wide < (a.right - a.left + 1) + (b.right - b.left + 1) &&
           high < (a.bottom - a.top + 1) + (b.bottom - b.top + 1);
}

// Inclusive containment on all four sides, so two identical boxes are each inside the other.
bool Inside(const LatinGlyph* a, const LatinGlyph* b) {
    return a->left >= b->left && a->right <= b->right && a->top >= b->top && a->bottom <= b->bottom;
}

// Walks the links through a pointer-to-pointer so the head needs no special case. A glyph not
// found in w leaves the list and count untouched.
void RemoveGlyph(LatinWord* w, LatinGlyph* g) {
    LatinGlyph** at = &w->glyphs;
    while (*at != nullptr && *at != g) at = &(*at)->next;
    if (*at == nullptr) return;
    *at = g->next;
    std::free(g);
    --w->glyphCount;
}

// Removes the glyphs that one of the two words holds inside a glyph of the other.
void RemoveShared(LatinWord* first, LatinWord* second) {
    for (LatinGlyph* g1 = first->glyphs; g1 != nullptr;) {
        // Saved before the inner scan because g1 may be freed there.
        LatinGlyph* nextG1 = g1->next;
        bool removed = false;
        for (LatinGlyph* g2 = second->glyphs; g2 != nullptr && !removed;) {
            LatinGlyph* nextG2 = g2->next;
            // Tested first, so when the boxes are identical the glyph of the first word is the one
            // dropped.
            if (Inside(g1, g2)) {
                RemoveGlyph(first, g1);
                // Stops the inner scan because g1 is already freed and must not be compared again.
                removed = true;
            } else if (Inside(g2, g1)) {
                // The scan of the second word goes on after this, since g1 may hold several of its
                // glyphs.
                RemoveGlyph(second, g2);
            }
            g2 = nextG2;
        }
        g1 = nextG1;
    }
}

}  // namespace

void MergePercentSign(LatinWord* word, LatinState* state) {
    const uint8_t* shape = state->tables.shapeGroup;
    LatinGlyph* p = word->glyphs;
    while (p != nullptr && p->next != nullptr && p->next->next != nullptr) {
        LatinGlyph* s = p->next;
        LatinGlyph* q = s->next;
        // A glyph whose code is in the 'o' shape group or is the degree sign counts as a ring.
        const bool ringBefore = shape[Code(p)] == 'o' || Code(p) == kDegree;
        if (Code(s) == '/' && ringBefore && shape[Code(q)] == 'o' && p->right > s->left &&
            s->right > q->left && p->top + p->bottom < 2 * q->top) {
            p->codes[0] = kPercent;
            p->count = 1;
            p->flags &= ~kGlyphDoubtfulFlags;
            if (q->flags & kGlyphJoinedFlag) p->flags |= kGlyphJoinedFlag;
            // Only the right and bottom edges grow. The merged box keeps p's top and left.
            p->right = q->right;
            p->bottom = q->bottom;
            p->next = q->next;
            std::free(s);
            std::free(q);
            word->glyphCount = static_cast<int16_t>(word->glyphCount - 2);
        }
        // After a merge this jumps straight to the glyph that followed q, so the new '%' is never
        // the ring of a second triple.
        p = p->next;
    }
}

// Adds to the counters in stats without clearing them, so calls over several lines add up per
// code.
void AccumulateGlyphStats(LatinLine* line, LatinRegionStats* stats, LatinState* state) {
    for (LatinWord* w = line->words; w != nullptr; w = w->next)
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            const int c = Code(g);
            if (g->flags & kGlyphCountedFlag) ++stats->flagged[c];
            if (g->flags & kGlyphSizeFlags) ++stats->marked[c];
            ++stats->all[c];
            const int h = g->bottom - g->top + 1;
            const int judged = state->tables.smallOnly[c] ? kJudgedSmallHeight : kJudgedHeight;
            // A score above kWeakScore is counted only for glyphs tall enough to judge. The bar is
            // 14 rows for codes in smallOnly and 20 for all others.
            if (g->scores[0] > kWeakScore && h >= judged) ++stats->doubtful[c];
        }
}

void FinishLineWords(LatinLine* line, int* words, int* marked) {
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        int counts[3] = {0, 0, 0};
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            for (int i = 0; i < g->count; ++i)
                if (g->codes[i] >= kFirstClassCode && g->codes[i] <= kLastClassCode)
                    g->codes[i] = g->codes[0];
            int kept = 0;
            // Drops repeated codes but keeps the first one and its score, in order. For example
            // {a, 22, a, b} becomes {a, a, a, b} and then {a, b}, giving a count of 2.
            for (int i = 0; i < g->count; ++i) {
                bool seen = false;
                for (int k = 0; k < kept && !seen; ++k) seen = g->codes[k] == g->codes[i];
                if (seen) continue;
                g->codes[kept] = g->codes[i];
                g->scores[kept] = g->scores[i];
                ++kept;
            }
            for (int i = kept; i < kGlyphReadings; ++i) g->codes[i] = g->scores[i] = 0;
            g->count = static_cast<int16_t>(kept);
            // Counts glyphs that carry flag bits 0, 1 and 2.
            for (int bit = 0; bit < 3; ++bit)
                if (g->flags & (1u << bit)) ++counts[bit];
        }
        w->marked = 0;
        // A majority vote against glyphCount. With 5 glyphs, 3 flagged gives 6 > 5 and sets the
        // bit, while 2 flagged does not. Existing word bits are only ever added, never cleared
        // here.
        if (2 * counts[0] > w->glyphCount) w->flags |= 1;
        if (2 * counts[1] > w->glyphCount) w->flags |= 2;
        if (2 * counts[2] > w->glyphCount) {
            w->marked = 1;
            ++*marked;
        }
        ++*words;
    }
}

void RemoveOverlapDuplicates(LatinRegion* regions) {
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* a = r->lines; a != nullptr && a->next != nullptr; a = a->next) {
            LatinLine* b = a->next;
            if (!Intersect(*a, *b)) continue;
            for (LatinWord* w1 = a->words; w1 != nullptr; w1 = w1->next)
                for (LatinWord* w2 = b->words; w2 != nullptr; w2 = w2->next)
                    if (Intersect(*w1, *w2)) RemoveShared(w1, w2);
        }

    // The second pass runs over every line, touched or not. It frees words left with no glyphs and
    // lines left with no words, and rebuilds each word box from its glyphs and each line box from
    // its remaining words.
    for (LatinRegion* r = regions; r != nullptr; r = r->next) {
        for (LatinLine** lineAt = &r->lines; *lineAt != nullptr;) {
            LatinLine* line = *lineAt;
            bool any = false;
            for (LatinWord** wordAt = &line->words; *wordAt != nullptr;) {
                LatinWord* w = *wordAt;
                if (w->glyphs == nullptr) {
                    *wordAt = w->next;
                    // Cut from the chain first so the free call is handed a one-word list.
                    w->next = nullptr;
                    FreeLatinWords(w);
                    --line->wordCount;
                    continue;
                }
                w->top = w->glyphs->top;
                w->bottom = w->glyphs->bottom;
                w->left = w->glyphs->left;
                w->right = w->glyphs->right;
                for (const LatinGlyph* g = w->glyphs->next; g != nullptr; g = g->next) {
                    w->top = std::min(w->top, g->top);
                    w->bottom = std::max(w->bottom, g->bottom);
                    w->left = std::min(w->left, g->left);
                    w->right = std::max(w->right, g->right);
                }
                if (!any) {
                    line->top = w->top;
                    line->bottom = w->bottom;
                    line->left = w->left;
                    line->right = w->right;
                    any = true;
                } else {
                    line->top = std::min(line->top, w->top);
                    line->bottom = std::max(line->bottom, w->bottom);
                    line->left = std::min(line->left, w->left);
                    line->right = std::max(line->right, w->right);
                }
                wordAt = &w->next;
            }
            // A line whose words were all freed is unlinked and freed in the same way.
            if (line->words == nullptr) {
                *lineAt = line->next;
                line->next = nullptr;
                FreeLatinLines(line);
                --r->lineCount;
                continue;
            }
            lineAt = &line->next;
        }
    }
}

void SetLineGeometry(LatinRegion* regions, LatinState* state) {
    const CharTables& t = state->tables;
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* line = r->lines; line != nullptr; line = line->next) {
            // Every line takes the region's left edge. Its top and bottom come from its words, and
            // its right edge is not changed here.
            line->left = r->left;
            LatinWord* first = line->words;
            if (first == nullptr) continue;
            line->top = first->top;
            line->bottom = first->bottom;
            for (const LatinWord* w = first->next; w != nullptr; w = w->next) {
                line->top = std::min(line->top, w->top);
                line->bottom = std::max(line->bottom, w->bottom);
            }
            first->spacesBefore = 0;
            // No indent when the first word starts less than kMinIndent pixels right of that edge.
            // Because the glyph list is known to be non-empty past this point, count below is
            // never zero.
            if (first->left < line->left + kMinIndent || first->glyphs == nullptr) continue;
            const int wordHeight = first->bottom - first->top + 1;
            int sum = 0, count = 0;
            for (const LatinGlyph* g = first->glyphs; g != nullptr; g = g->next, ++count) {
                const int c = Code(g);
                const int h = g->bottom - g->top + 1;
                // Estimates the character width from the glyph heights. Small letters with no top
                // mark add their full height, tall or descender letters add half their height
                // rounded up, and all other glyphs add half the word height rounded up.
                if (t.smallOnly[c] && !t.hasTopMark[c])
                    sum += h;
                else if ((t.tallOnly[c] || t.descenderOnly[c]) && !t.hasTopMark[c])
                    sum += h - h / 2;
                else
                    sum += wordHeight - wordHeight / 2;
            }
            // Example: the first word starts 60 pixels in and has three x-height letters of height
            // 10. Then sum is 30 and width is 10, which gives spacesBefore = 6. A width of 4 or
            // less leaves the indent at 0, and the result is capped at 100.
            const int width = sum / count;
            if (width > kMinCharWidth)
                first->spacesBefore =
                    static_cast<int16_t>(std::min(kMaxIndent, (first->left - line->left) / width));
        }
}

LatinRegion* ClearLatinWorkFlags(LatinRegion* regions) {
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* line = r->lines; line != nullptr; line = line->next)
            for (LatinWord* w = line->words; w != nullptr; w = w->next) {
                // Keeps word bits 0 and 1, which FinishLineWords sets, and glyph bits 0..2, which
                // it reads. All other work bits are cleared. The list is returned so the call can
                // be chained.
                w->flags &= kKeptWordFlags;
                for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                    g->flags &= kKeptGlyphFlags;
            }
    return regions;
}

}  // namespace glyphcore
