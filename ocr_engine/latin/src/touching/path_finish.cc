// Finishing passes of the glyph path search: which leftover marks may stand
// as dots of their own (not when the glyph under them has ink beside them),
// runs of unreadable glyphs merged with neighbouring punctuation and read
// again as one region, and the flagged marks inserted as '.' or ','.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "glyphcore_latin/glyphs/shape_tests.h"
#include "glyphcore_latin/touching/path_rules.h"
#include "latin_shared.h"
#include "reading_access.h"

namespace glyphcore {
namespace {

// Best distance given to every region merged by JoinForcedRuns, whatever it was read as.
constexpr uint16_t kMergedDistance = 400;
constexpr int kRunGap = 3;      // a neighbour this close may join a forced run
constexpr int kPunctGap = 4;    // punctuation closer than this joins on the right
constexpr int kDoneScore = 51;  // a merged region scoring below this is read
// After marks are absorbed, a region scoring above this, and worse than its mark-free reading by
// more than kFinishRestoreMargin, is put back to that reading.
constexpr int kRestoreScore = 60;
// Example: a mark-free reading of 40 restored by a re-read of 80, since 80 > 60 and 80 > 40 + 35;
// a re-read of 70 stands.
constexpr int kFinishRestoreMargin = 35;
constexpr int kFarD = 40;             // a 'd' read this far takes the marks over it
constexpr int kSmallRunShare = 4;     // a merged run this small (of the band) is a mark
constexpr int kDashNinths = 9;        // a dash at least nine fifths as wide as tall
constexpr int kUprightRunWidths = 4;  // a rejected run under four widths tall reads '~'

// No bounds check: callers keep i within [0, out->count).
GlyphCandidate* OutputAt(const PtrVector* out, int i) {
    return static_cast<GlyphCandidate*>(out->items[i]);
}
// Integer middle row of the box; top 10 and bottom 21 give 15.
int Mid(const GlyphCandidate* g) { return (g->top + g->bottom) / 2; }
// False for a candidate with no reading; only the low byte of the first code is looked up.
bool ReadsPunct(const LatinState* s, const GlyphCandidate* g) {
    return g->count > 0 && s->engine.tables.isPunctuation[g->codes[0] & 0xFF] != 0;
}

// Ink of a re-cut region at a position given relative to the glyph's box;
// positions outside the region read as blank.
bool RegionInkAt(const GlyphCandidate* region, const GlyphCandidate* glyph, int row, int col) {
    // Shifts a glyph-relative position into the region's bitmap: with glyph top 10 and region top
    // 8, glyph row 2 is region row 4. Rows run inclusive to the region's bottom, columns up to its
    // stride.
    const int y = glyph->top + row - region->top, x = glyph->left + col - region->left;
    if (y < 0 || x < 0 || y > region->bottom - region->top || x >= region->stride) return false;
    return region->bitmap[y * region->stride + x] != 0;
}

// Bounds are inclusive; an empty range (r0 > r1 or c0 > c1) finds no ink and returns false.
bool AnyInk(const GlyphCandidate* region, const GlyphCandidate* glyph, int r0, int r1, int c0,
            int c1) {
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (RegionInkAt(region, glyph, r, c)) return true;
    return false;
}

// Linear scan that relies on the output being ordered by left edge; returns out->count when every
// glyph starts left of the column.
int FirstWithLeftFrom(const PtrVector* out, int left) {
    int j = 0;
    while (j < out->count && OutputAt(out, j)->left < left) ++j;
    return j;
}

}  // namespace

// Sets claims[m] to 1 for each unclaimed mark (pixelCount 0) that may stand as its own dot, judged
// against the output glyphs, and 0 otherwise; AddLeftoverDots reads the result. claims must hold
// MarkCount + 1 entries. The cut arrays run from the right: output glyph i has its cuts at index c
// - 1 - i.
void FlagLeftoverComponents(int* claims, PathSearch& ps, const int* leftCuts, const int* rightCuts,
                            int count) {
    const LatinState* s = ps.s;
    const int marks = MarkCount(s);
    std::fill(claims, claims + marks + 1, 0);
    const PtrVector* out = ps.output;
    // Glyphs without cuts, or cuts without glyphs, are not looked at.
    const int c = std::min(out->count, count);
    if (c == 0) return;
    // CutPart returns null when the span holds no ink or allocation fails; either ends the pass at
    // once, leaving the remaining marks at 0.
    auto recut = [&](int i) { return CutPart(ps, leftCuts[c - 1 - i], rightCuts[c - 1 - i]); };
    for (int m = 0; m < marks; ++m) {
        const WordComponent* C = MarkAt(s, m);
        // A mark with pixels counted already belongs to a glyph.
        if (C->pixelCount != 0) continue;
        // j is the first glyph starting at or right of the mark; j - 1 is then the last glyph
        // starting left of it.
        const int j = std::min(FirstWithLeftFrom(out, C->left), c);
        if (j == 0) continue;
        const GlyphCandidate* g = OutputAt(out, j - 1);
        // The glyph before straddles the mark's left edge and the mark reaches from above the
        // glyph's bottom to below its middle: a tentative claim, withdrawn if the re-cut glyph has
        // ink right of the mark.
        if (g->left < C->left && g->right > C->left && C->top < g->bottom && Mid(g) < C->bottom) {
            claims[m] = 1;
            GlyphCandidate* region = recut(j - 1);
            if (region == nullptr) break;
            // Ink right of the mark in its rows: the mark belongs to the glyph.
            if (AnyInk(region, g, std::max(0, C->top - g->top - 2), C->bottom - g->top,
                       C->right - g->left + 1, g->right - g->left - 1))
                claims[m] = 0;
            FreeGlyphCandidate(region);
        } else {
            // When no glyph straddles the mark, the glyph at j (or the last one when j == c)
            // decides by vertical overlap alone.
            const GlyphCandidate* G = OutputAt(out, j < c ? j : c - 1);
            if (C->top < G->bottom && Mid(G) < C->bottom) claims[m] = 1;
        }
    }
    // Second pass for marks sitting over the left edge of a bar glyph; it may set or clear a claim
    // made by the first pass.
    for (int m = 0; m < marks; ++m) {
        const WordComponent* C = MarkAt(s, m);
        if (C->pixelCount != 0) continue;
        int j = 0;
        while (j < c && OutputAt(out, j)->right < C->right) ++j;
        if (j >= c) continue;
        const GlyphCandidate* g = OutputAt(out, j);
        // The glyph must be the first, or stand off the previous glyph by more than half the
        // mark's width: a mark 5 columns wide needs a gap of at least 3.
        const bool apart =
            j == 0 || (C->right - C->left + 1) / 2 < g->left - OutputAt(out, j - 1)->right;
        // g is the first glyph whose right edge reaches the mark's right; its left edge must lie
        // under the mark, it must carry the bar flag, and the whole mark must lie above its middle
        // row.
        if (!(C->left <= g->left && g->left <= C->right && (g->resultFlags[0] & kGlyphBar) &&
              C->bottom < Mid(g) && apart))
            continue;
        claims[m] = 1;
        GlyphCandidate* region = recut(j);
        if (region == nullptr) break;
        // Ink left of the mark, in the mark's rows plus two above, means the mark is part of this
        // glyph.
        if (AnyInk(region, g, std::max(0, C->top - g->top - 2), C->bottom - g->top, 1,
                   C->left - g->left - 1))
            claims[m] = 0;
        FreeGlyphCandidate(region);
    }
}

namespace {

// Reads a merged region that is neither small nor flat (step 5, last case).
void ReadMergedRegion(GlyphCandidate* R, PathSearch& ps, int leftCut, int rightCut) {
    LatinState* s = ps.s;
    // First reading without marks; MarkCandidateCuts adds the touch and unexplained-ink flags from
    // the cuts at both ends and between them.
    ClassifyLatinGlyph(R, s, 0, 1);
    MarkCandidateCuts(leftCut, ps.word, rightCut, R, s);
    // Snapshot of the mark-free reading, restored if absorbing marks makes things worse; freed on
    // every path out.
    CandidateResult saved{};
    SaveCandidateResult(R, &saved);
    const int c0 = R->count > 0 ? R->codes[0] : 0;
    const int g0 = Cls(s, R);
    // Shape groups of strokes and marks, which may still gain a dot or other mark.
    const bool strokeOrMark = g0 == 'v' || g0 == 'l' || g0 == '!' || g0 == ')' || g0 == '.' ||
                              g0 == 'J' || g0 == '[' || g0 == ']' || g0 == 'z';
    // A mark-free reading under 51 that is no stroke or mark, not 'L', 'i' or 'j', and not a 'd'
    // read farther than kFarD is final.
    const bool done = !strokeOrMark && c0 != 'L' && c0 != 'i' && c0 != 'j' &&
                      !(c0 == 'd' && R->distances[0] > kFarD) && R->score < kDoneScore;
    // A return of 0 or less means no marks were absorbed, so the first reading stands.
    if (done || AbsorbOverlappingComponents(s, R, 1) <= 0) {
        FreeCandidateResult(&saved);
        return;
    }
    // Set before reclassifying, because MarkCandidateCuts flags unexplained ink for an absorbed
    // candidate whose code has no top mark.
    R->absorbed = 1;
    ClassifyLatinGlyph(R, s, 0, 1);
    MarkCandidateCuts(leftCut, ps.word, rightCut, R, s);
    bool keep = true;
    const int g1 = Cls(s, R);
    // For a first reading of 'd', a 'v'-group letter or 'L', marks are accepted only when they
    // turn it into the expected letter: 'a', a 'y'-group letter or an 'i'-group letter.
    if (c0 == 'd')
        keep = reading::Reads(R, 'a');
    else if (s->engine.tables.shapeGroup[c0 & 0xFF] == 'v')
        keep = g1 == 'y';
    else if (c0 == 'L')
        keep = g1 == 'i';
    if (c0 == 'd' || s->engine.tables.shapeGroup[c0 & 0xFF] == 'v' || c0 == 'L') {
        if (keep) {
            // A kept re-read has its score halved, 70 becoming 35.
            R->score = static_cast<int16_t>(R->score / 2);
        } else {
            RestoreCandidateResult(&saved, R);
            R->absorbed = 0;
        }
    }
    // Absorbed marks are claimed for the region, then undone when the re-read came out much worse
    // than a reading that was not rejected.
    if (R->absorbed) {
        MarkCandidateComponents(R, s);
        if (saved.score < kScoreRejected && R->score > kRestoreScore &&
            R->score > saved.score + kFinishRestoreMargin) {
            RestoreCandidateResult(&saved, R);
            R->absorbed = 0;
        }
    }
    FreeCandidateResult(&saved);
}

}  // namespace

// Replaces each run of forced-scored output glyphs, plus a neighbouring punctuation mark or 'l' on
// either side, with one region cut from the word and read again. The region is read as a mark, a
// dash or a glyph. leftCuts runs right to left and is rewritten with *count to match the new
// output.
void JoinForcedRuns(int* leftCuts, int* count, PathSearch& ps) {
    LatinState* s = ps.s;
    PtrVector* out = ps.output;
    int c = std::min(out->count, *count);
    if (c <= 0) return;
    // Left cuts in left-to-right order while the runs are merged.
    int* lc = static_cast<int*>(std::malloc(sizeof(int) * c));
    // On allocation failure output and cuts stay as they were.
    if (lc == nullptr) return;
    for (int i = 0; i < c; ++i) lc[i] = leftCuts[c - 1 - i];
    const int wt = s->word.inkBounds[0], wb = s->word.inkBounds[1];
    // Side limit of a mark-sized region: a quarter of the band height, at least kMinSmallSide; a
    // height of 40 gives 10.
    const int m = std::max(s->word.binding.height / kSmallRunShare, kMinSmallSide);
    for (int i = 0; i < c; ++i) {
        // A run starts only at a forced glyph.
        if (OutputAt(out, i)->score != kScoreForced) continue;
        int last = i;
        // The run grows over following forced glyphs whose left cut is a split, or over all of
        // them when the word has its gap flag set.
        while (last + 1 < c && OutputAt(out, last + 1)->score == kScoreForced &&
               (Split(ps, lc[last + 1]) || s->word.gapFlag))
            ++last;
        int first = i;
        if (i > 0) {
            const GlyphCandidate* g = OutputAt(out, i);
            const GlyphCandidate* before = OutputAt(out, i - 1);
            // The glyph before joins when the run's left cut is a split, or is at most kRunGap
            // columns away under the gap flag, and it reads punctuation or belongs to the 'l'
            // group.
            if ((Split(ps, lc[i]) || (s->word.gapFlag && g->left - before->right <= kRunGap)) &&
                (ReadsPunct(s, before) || Cls(s, before) == 'l'))
                first = i - 1;
        }
        // The glyph after joins only across a split cut or under the gap flag, and only when it
        // reads punctuation other than '/' or '-' and lies less than kPunctGap columns off.
        if (last < c - 1 && !(Natural(ps, lc[last + 1]) && !s->word.gapFlag)) {
            const GlyphCandidate* next = OutputAt(out, last + 1);
            if (ReadsPunct(s, next) && !reading::Reads(next, '/') && !reading::Reads(next, '-') &&
                next->left - OutputAt(out, last)->right < kPunctGap)
                ++last;
        }
        // A run reaching the last glyph is cut up to the word's right edge, ps.n.
        const int rightCut = last + 1 < c ? lc[last + 1] : ps.n;
        GlyphCandidate* R = CutPart(ps, lc[first], rightCut);
        // A failed cut ends merging; the cuts gathered so far are still written back below.
        if (R == nullptr) break;
        const int h = reading::InkH(R), w = R->right - R->left + 1;
        // Small in both directions: read directly as a mark, and relabelled by height below.
        if (w <= m && h + 2 <= m) {
            ReadDirect(R, '.');
            MarkCandidateCuts(lc[first], ps.word, rightCut, R, s);
            // Both row expressions equal the floor of the midpoint for non-negative bounds (wt 10,
            // wb 31 give 20 and 20), so '.' is chosen only when the ink begins exactly on it;
            // higher ink gives '\''.
            if (R->firstInkRow <= (wt + wb) / 2) {
                if (last + 1 < c && Split(ps, lc[last + 1])) {
                    GlyphCandidate* next = OutputAt(out, last + 1);
                    next->resultFlags[0] = static_cast<int16_t>(next->resultFlags[0] | kDoubtful);
                }
                R->codes[0] = R->firstInkRow < wt + (wb - wt) / 2 ? '\'' : '.';
                // A mark more than two columns wider than tall that is not a spread point reads as
                // a dash instead.
                if (w > h + 2 && !reading::SpreadPoint(R, wt, wb)) R->codes[0] = '-';
            } else if (AbsorbOverlappingComponents(s, R, 1) > 0) {
                R->absorbed = 1;
                ClassifyLatinGlyph(R, s, 1, 0);
                MarkCandidateCuts(lc[first], ps.word, rightCut, R, s);
            }
        } else if (h <= m && 5 * w >= kDashNinths * h && !reading::SpreadPoint(R, wt, wb)) {
            ReadDirect(R, '-');
            MarkCandidateCuts(lc[first], ps.word, rightCut, R, s);
        } else {
            ReadMergedRegion(R, ps, lc[first], rightCut);
        }
        // The run's glyphs are freed and closed up in the output; lc keeps lc[first] and shifts
        // the following cuts down, so lc and the output stay the same length.
        for (int k = first; k <= last; ++k) FreeGlyphCandidate(OutputAt(out, k));
        std::memmove(&out->items[first], &out->items[last + 1],
                     sizeof(void*) * static_cast<size_t>(out->count - last - 1));
        out->count -= last - first + 1;
        std::memmove(&lc[first + 1], &lc[last + 1],
                     sizeof(int) * static_cast<size_t>(c - last - 1));
        c -= last - first + 1;
        // A region with no reading, or one scoring above kScoreRejected and less than four widths
        // tall, becomes '~'.
        if ((R->score > kScoreRejected &&
             R->bottom - R->top < kUprightRunWidths * (R->right - R->left + 1)) ||
            R->count == 0) {
            R->codes[0] = '~';
            R->count = 1;
        }
        R->resultFlags[0] = static_cast<int16_t>(R->resultFlags[0] | kDoubtful);
        R->distances[0] = kMergedDistance;
        // The merged glyph in the output keeps no pointer to a bitmap it does not own.
        if (!R->ownsBitmap) {
            R->bitmap = nullptr;
            R->ownsBitmap = 1;
        }
        // lc keeps the run's first left cut for the merged glyph.
        if (PtrVectorInsert(first, out, R)) {
            ++c;
        } else {
            FreeGlyphCandidate(R);
            std::memmove(&lc[first], &lc[first + 1], sizeof(int) * static_cast<size_t>(c - first));
        }
    }
    // Back to right-to-left order for the caller.
    for (int i = 0; i < c; ++i) leftCuts[c - 1 - i] = lc[i];
    *count = c;
    std::free(lc);
}

// Inserts each leftover mark that FlagLeftoverComponents claimed as a '.' (or ',' when it leans
// right) into the output ahead of the first glyph starting at or right of it.
void AddLeftoverDots(const int* claims, PathSearch& ps) {
    LatinState* s = ps.s;
    PtrVector* out = ps.output;
    // The bound is read again after each insertion, since the output grows.
    for (int m = 0; m < MarkCount(s) && out->count > 0; ++m) {
        WordComponent* C = MarkAt(s, m);
        if (C->pixelCount != 0) continue;
        const int c = out->count;
        const int j = FirstWithLeftFrom(out, C->left);
        const GlyphCandidate* G = OutputAt(out, j < c ? j : c - 1);
        // The same overlap test as the first pass of FlagLeftoverComponents; a mark with no glyph
        // left of it is skipped.
        if (j == 0 || C->top >= G->bottom || Mid(G) >= C->bottom || !claims[m]) continue;
        GlyphCandidate* dot = NewGlyphCandidate();
        // A failed allocation or paint ends the whole pass, leaving later marks out.
        if (dot == nullptr || !PaintRunsToCandidate(dot, C, nullptr)) {
            FreeGlyphCandidate(dot);
            return;
        }
        dot->codes[0] = '.';
        dot->score = kScoreReadDirect;
        dot->count = 1;
        dot->firstInkRow = 0;
        // Ink rows span the mark's full height, counted from the candidate's top.
        dot->lastInkRow = static_cast<int16_t>(C->bottom - C->top);
        dot->distances[0] = kDotDistance;
        if (GlyphLeansRight(dot)) dot->codes[0] = ',';
        // A failed insert skips only this mark, which stays unclaimed.
        if (!PtrVectorInsert(j, out, dot)) {
            FreeGlyphCandidate(dot);
            continue;
        }
        // Marks the component as used, so no later pass places it again.
        C->pixelCount = 1;
    }
}

}  // namespace glyphcore
