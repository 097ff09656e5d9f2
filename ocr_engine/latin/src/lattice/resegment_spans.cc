// Re-segmentation of the marked spans of a word: the word is cut out of the
// page again (reaching up to the ascender where its line estimate asks for
// it), its components under the marked glyphs become one word candidate with
// the split paths of the touching-glyph analysis, two straight paths that
// frame the span, and barriers where gap paths touch kept glyphs; the glyph
// lattice then reads the span.
#include <cstdlib>
#include <cstring>

#include "box_union.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/lattice/lattice.h"
#include "glyphcore_latin/lattice/rerecognize.h"
#include "glyphcore_latin/lines/components.h"
#include "glyphcore_latin/lines/strip.h"
#include "glyphcore_latin/touching/split_paths.h"

namespace glyphcore {

namespace {

// Flag bit of a component that selects the search argument handed to AnalyseTouchingGlyph: 1 when
// set, 0 otherwise.
constexpr int32_t kSearchBit = 0x100;
constexpr int kReductionUnit = 30;  // rows of text per reduction step
constexpr int kReducedHeight = 15;  // a component taller than this many units is reduced
// A word read at x height only reaches up for its ascenders when its top
// lies within a quarter of the x-height of the x line.
constexpr int kNearXLineShare = 4;
constexpr int kMinComponentShare = 4;  // least component size: a quarter of the word's height
// A noisy word: more marks than twice, and more paths than four times, its
// longer side over its shorter one.
constexpr int kNoisyMarksPerAspect = 2;
constexpr int kNoisyPathsPerAspect = 4;

// A glyph counts as marked when any of its kGlyphDoubtful bits are set, and every "marked" test in
// this file goes through here.
bool HasMarkedBits(const LatinGlyph* g) { return (g->flags & kGlyphDoubtful) != 0; }

// No bounds check is made, so i must lie below v.count.
WordComponent* Component(const PtrVector& v, int i) {
    return static_cast<WordComponent*>(v.items[i]);
}

// Inclusive box in the word's frame, so a box with l == r is one column wide.
struct RelBox {
    int l, t, r, b;
    int w() const { return r - l + 1; }
    int h() const { return b - t + 1; }
};

// Shifts page coordinates by the word's corner so they match component coordinates, which start at
// the cut image's top row; that is why word->top is moved to the cut top before the span is built.
RelBox GlyphBox(const LatinGlyph* g, const LatinWord* word) {
    return {g->left - word->left, g->top - word->top, g->right - word->left, g->bottom - word->top};
}

// Overlaps the glyph's columns and stays inside them, except on a side where
// the glyph was cut by a split path.
bool UnderGlyph(const WordComponent* c, const RelBox& g, const LatinGlyph* glyph) {
    // The first test holds only when the spans share a column, e.g. c = [0,4] and g = [2,6] give 6
    // + 1 < 10, but touching spans c = [0,4] and g = [5,7] give 7 + 1 < 8, which fails.
    const int cw = c->right - c->left + 1;
    return MaxInt(std::abs(c->right - g.l), std::abs(c->left - g.r)) + 1 < cw + g.w() &&
           ((glyph->flags & kGlyphTouchLeft) || g.l <= c->left) &&
           ((glyph->flags & kGlyphTouchRight) || c->right <= g.r);
}

// Compacts in place and keeps the order of the surviving paths, freeing the profiles of every path
// flagged kCutClosed.
void DeleteRejectedPaths(PtrVector* paths) {
    int kept = 0;
    for (int i = 0; i < paths->count; ++i) {
        SplitPath* p = PathAt(paths, i);
        if (p->flags & kCutClosed)
            FreeProfilePair(p);
        else
            paths->items[kept++] = p;
    }
    paths->count = kept;
}

// Accepts null, and frees the path list before the candidate that holds it.
void FreeCandidate(GlyphCandidate* c) {
    if (c == nullptr) return;
    FreeSplitPaths(c->splitPaths);
    c->splitPaths = nullptr;
    FreeGlyphCandidate(c);
}

}  // namespace

// For each marked glyph, a component with exactly its box takes the glyph's own doubtful bits, and
// others take kGlyphDoubtful when they overlap it in columns (by UnderGlyph) and in rows (by the
// same shared-row test); marks are kept when their columns strictly overlap the glyph's.
void MarkSpanComponents(ZoneEntry* work, int* componentFlags, int* markFlags, ComponentSet* set,
                        LatinWord* word) {
    for (int k = 0; k < word->glyphCount; ++k) {
        const LatinGlyph* g = work[k].glyph;
        if (!HasMarkedBits(g)) continue;
        const RelBox b = GlyphBox(g, word);
        for (int i = 0; i < set->components.count; ++i) {
            const WordComponent* c = Component(set->components, i);
            // Exact box match: the component is the glyph itself, so only the bits the glyph
            // actually has are copied, not the whole mask.
            if (c->left == b.l && c->top == b.t && c->right == b.r && c->bottom == b.b) {
                componentFlags[i] |= static_cast<int>(g->flags & kGlyphDoubtful);
                continue;
            }
            const int ch = c->bottom - c->top + 1;
            if (UnderGlyph(c, b, g) &&
                MaxInt(std::abs(c->bottom - b.t), std::abs(c->top - b.b)) + 1 < ch + b.h())
                componentFlags[i] |= kGlyphDoubtful;
        }
        for (int i = 0; i < set->marks.count; ++i) {
            const WordComponent* m = Component(set->marks, i);
            if (m->right > b.l && m->left < b.r) markFlags[i] = 0x200;
        }
    }
}

// Every unmarked glyph whose columns hold a marked component gets kGlyphWider; the return is 1
// when any glyph was flagged, and the caller repeats marking until a pass flags none.
int SpreadSpanMarks(int* componentFlags, ComponentSet* set, LatinWord* word, ZoneEntry* work) {
    int spread = 0;
    for (int i = 0; i < set->components.count; ++i) {
        if (!(componentFlags[i] & kGlyphDoubtful)) continue;
        const WordComponent* c = Component(set->components, i);
        for (int k = 0; k < word->glyphCount; ++k) {
            LatinGlyph* g = work[k].glyph;
            if (HasMarkedBits(g)) continue;
            if (UnderGlyph(c, GlyphBox(g, word), g)) {
                g->flags |= kGlyphWider;
                spread = 1;
            }
        }
    }
    return spread;
}

// Frames the span with two straight full-height cuts; the left one is put first and the right one
// last in d's list, each counted in splitPathCount, and an allocation failure stops with the paths
// added so far.
void AddSpanBoundaryPaths(GlyphCandidate* d, int leftColumn, int rightColumn, LatinState* s) {
    const int rows = d->bottom - d->top + 1;
    if (d->splitPaths == nullptr) {
        d->splitPaths = NewPtrVector();
        if (d->splitPaths == nullptr) return;
    }
    for (int side = 0; side < 2; ++side) {
        const int column = side == 0 ? leftColumn : rightColumn;
        SplitPath* p = NewSplitPath(rows);
        if (p == nullptr) return;
        for (int r = 0; r < rows; ++r)
            p->leftCols[r] = p->rightCols[r] = static_cast<int16_t>(column);
        // A straight cut has no spread, so both extremes equal the column.
        p->minRight = p->maxLeft = static_cast<int16_t>(column);
        p->flags = kCutNatural;
        // A straight cut over the whole height.
        p->topRow = 0;
        p->bottomRow = static_cast<int16_t>(rows - 1);
        p->lowerIndex = p->upperIndex = 0;
        const bool ok = side == 0 ? PtrVectorInsert(0, d->splitPaths, p) != 0
                                  : PtrVectorPush(d->splitPaths, p) >= 0;
        if (!ok) {
            FreeProfilePair(p);
            return;
        }
        ++s->word.splitPathCount;
    }
}

// Returns -1005 without a candidate or path list; otherwise it drops paths already closed, flags
// natural cuts that lie exactly on the edges of unmarked glyphs, reopens the cuts nearest the
// edges of marked glyphs and drops what stays closed.
int ReconcileSpanPaths(GlyphCandidate* d, LatinWord* word, ZoneEntry* work) {
    if (d == nullptr || d->splitPaths == nullptr) return -1005;
    PtrVector* paths = d->splitPaths;
    DeleteRejectedPaths(paths);
    const int n = word->glyphCount;
    for (int k = 0; k < paths->count; ++k) {
        SplitPath* P = PathAt(paths, k);
        const SplitPath* N = k + 1 < paths->count ? PathAt(paths, k + 1) : nullptr;
        const int pL = d->left + P->maxLeft, pR = d->left + P->minRight;
        for (int j = 0; j < n; ++j) {
            const RelBox g = GlyphBox(work[j].glyph, word);
            if (pL > g.r || pR < g.l) continue;
            // A path running through a glyph's interior ends the checks for this path.
            if (pL < g.r && pR > g.l) break;
            if (!(P->flags & kCutNatural)) continue;
            const bool here = HasMarkedBits(work[j].glyph);
            // A cut on a glyph's right edge, followed by an unmarked glyph and not doubled by a
            // natural cut at the same column, may not extend, and it closes when the glyph itself
            // is unmarked.
            if (j < n - 1 && pL == g.r &&
                (N == nullptr || N->maxLeft != P->maxLeft || !(N->flags & kCutNatural)) &&
                !HasMarkedBits(work[j + 1].glyph)) {
                P->flags |= kCutNoExtend;
                if (!here) P->flags |= kCutClosed;
            }
            if (j > 0 && pR == g.l && !HasMarkedBits(work[j - 1].glyph)) {
                P->flags |= kCutRowEnd;
                if (here) continue;
                P->flags |= kCutClosed;
            }
            // The path's index is compared with the glyph count, as the
            // barriers at the word's own ends were meant.
            if (!here && (k == 0 || k == n - 1)) P->flags |= kCutClosed;
        }
    }
    // Cuts at the edges of marked glyphs stay open.
    for (int j = 0; j < n; ++j) {
        if (!HasMarkedBits(work[j].glyph)) continue;
        const RelBox g = GlyphBox(work[j].glyph, word);
        for (int side = 0; side < 2; ++side) {
            const int target = (side == 0 ? g.l : g.r) - d->left;
            // Starting at the glyph width, distances as wide as the glyph are never taken, and an
            // exact hit ends the search; e.g. width 10 with cuts 3 and 3 columns away picks the
            // first, and 3 < 5 reopens it.
            int best = -1, bestDistance = g.w();
            for (int k = 0; k < paths->count && bestDistance > 0; ++k) {
                const SplitPath* p = PathAt(paths, k);
                const int distance = std::abs((side == 0 ? p->minRight : p->maxLeft) - target);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = k;
                }
            }
            if (best >= 0 && bestDistance < g.w() / 2) PathAt(paths, best)->flags &= ~kCutClosed;
        }
    }
    DeleteRejectedPaths(paths);
    return 0;
}

GlyphCandidate* BuildSpanCandidate(ComponentSet* set, LatinWord* word, ZoneEntry* work,
                                   uint8_t* buffer, LatinState* s) {
    // Wd and H are the word's box, which already reaches the cut top when the caller extended it.
    const int Wd = word->right - word->left + 1, H = word->bottom - word->top + 1;
    const int comps = set->components.count, marks = set->marks.count;
    // One extra slot keeps calloc from being asked for zero bytes when the set is empty.
    auto* componentFlags =
        static_cast<int*>(std::calloc(static_cast<size_t>(comps) + 1, sizeof(int)));
    auto* markFlags = static_cast<int*>(std::calloc(static_cast<size_t>(marks) + 1, sizeof(int)));
    GlyphCandidate* c = NewGlyphCandidate();
    GlyphCandidate* d = NewGlyphCandidate();
    uint8_t* reduction = nullptr;
    // Single exit on failure; it frees whatever was allocated, and null pointers are fine for free
    // and FreeCandidate.
    auto fail = [&]() -> GlyphCandidate* {
        std::free(componentFlags);
        std::free(markFlags);
        FreeCandidate(c);
        FreeCandidate(d);
        std::free(reduction);
        return nullptr;
    };
    if (componentFlags == nullptr || markFlags == nullptr || c == nullptr || d == nullptr)
        return fail();
    // d covers the whole word at origin 0, so its columns equal word-relative columns.
    d->left = 0;
    d->top = 0;
    d->right = static_cast<int16_t>(Wd - 1);
    d->bottom = static_cast<int16_t>(H - 1);
    d->firstInkRow = 0;
    d->lastInkRow = static_cast<int16_t>(H - 1);
    const LineHypothesis& lh = s->word.lineHypothesis;
    int h = H;
    // With a base line the height is capped at twice the x-height plus 2, e.g. base 70, xLine 40
    // and H 100 give h = 62 and m = (62 + 15) / 30 = 2; h = 44 gives m = 1, with no reduction.
    if (lh.base != 0) h = MinInt(H, 2 * (lh.base - lh.xLine) + 2);
    int m = (h + kReductionUnit / 2) / kReductionUnit;
    if (m == 0) m = 1;
    if (m > 1) {
        // Scratch of one byte per word pixel for ReduceCandidate, needed only at m > 1.
        reduction = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(Wd) * H));
        if (reduction == nullptr) return fail();
    }
    // Marking and spreading alternate until a spread pass flags no further glyph.
    do {
        MarkSpanComponents(work, componentFlags, markFlags, set, word);
    } while (SpreadSpanMarks(componentFlags, set, word, work) != 0);
    // e and o are the outer columns of the marked components; with none marked they stay inverted
    // at Wd-1 and 0.
    int e = Wd - 1, o = 0;
    for (int i = 0; i < comps; ++i) {
        if (!(componentFlags[i] & kGlyphDoubtful)) continue;
        e = MinInt(e, Component(set->components, i)->left);
        o = MaxInt(o, Component(set->components, i)->right);
    }
    s->word.splitPathCount = 0;
    for (int i = 0; i < comps; ++i) {
        if (!(componentFlags[i] & kGlyphDoubtful)) continue;
        const WordComponent* C = Component(set->components, i);
        const int search = (componentFlags[i] & kSearchBit) ? 1 : 0;
        ClearGlyphCandidate(c);
        InitGlyphCandidate(c);
        CopyBox(c, *C);
        // Each component is painted into the shared buffer through c, which is cleared and
        // reinitialised per component.
        if (AllocBlankBitmap(c, buffer) == 0) return fail();
        PaintComponentRuns(c, C);
        // A component taller than kReducedHeight * m rows (31 or more at m = 2) is analysed at 1/m
        // scale, and its paths are expanded back onto c.
        if (m > 1 && C->bottom - C->top + 1 > kReducedHeight * m) {
            GlyphCandidate* c2 = NewGlyphCandidate();
            if (c2 == nullptr) return fail();
            ReduceCandidate(c, c2, m, reduction);
            const bool ok = AnalyseTouchingGlyph(c2, search, m, s) != 0 &&
                            ExpandReducedSplitPaths(c, c2, m) != 0;
            FreeCandidate(c2);
            if (!ok) break;  // the components after it get no paths
        } else if (AnalyseTouchingGlyph(c, search, 1, s) == 0) {
            return fail();
        }
        // c's list is freed and its pointer cleared after merging, so the next component starts
        // with none and the final FreeCandidate does not free it again.
        MergeCandidateSplitPaths(s, d, c);
        FreeSplitPaths(c->splitPaths);
        c->splitPaths = nullptr;
    }
    AddSpanBoundaryPaths(d, e, o, s);
    ReconcileSpanPaths(d, word, work);
    // Only the span's ink stays in the set and the image.
    int kept = 0;
    for (int i = 0; i < comps; ++i) {
        WordComponent* C = Component(set->components, i);
        if (componentFlags[i] & kGlyphDoubtful)
            set->components.items[kept++] = C;
        else
            FreeWordComponent(C);
    }
    set->components.count = kept;
    kept = 0;
    for (int i = 0; i < marks; ++i) {
        WordComponent* M = Component(set->marks, i);
        if (markFlags[i] != 0)
            set->marks.items[kept++] = M;
        else
            FreeWordComponent(M);
    }
    set->marks.count = kept;
    // d takes the caller's buffer without owning it; H here equals the caller's cut height, so the
    // clear stays inside the buffer, which is then refilled with the kept components' runs.
    if (d->ownsBitmap) std::free(d->bitmap);
    d->bitmap = buffer;
    d->ownsBitmap = 0;
    d->stride = static_cast<int16_t>(Wd);
    std::memset(buffer, 0, static_cast<size_t>(Wd) * H);
    for (int i = 0; i < set->components.count; ++i)
        CopyComponentRuns(d, Component(set->components, i), s);
    std::free(componentFlags);
    std::free(markFlags);
    FreeCandidate(c);
    std::free(reduction);
    // On success the caller owns d.
    if (d->bitmap == nullptr || d->splitPaths == nullptr) {
        FreeCandidate(d);
        return nullptr;
    }
    return d;
}

// Returns the lattice search's answer, or 0 when the word is empty, any allocation or labelling
// fails, or the word looks noisy.
int ResegmentMarkedSpans(LatinState* s, LatinGlyph* results, LatinWord* word, ZoneEntry* work,
                         const uint8_t* image, int width, const LatticeReadingCheck* check) {
    ComponentSet set;
    if (InitComponentSet(&set) == 0) return 0;
    const int Wd = word->right - word->left + 1, H = word->bottom - word->top + 1;
    const int top = word->top;
    int cutTop = top;
    const LineHypothesis& lh = s->word.lineHypothesis;
    const int A = lh.ascender, X = lh.xLine, L = lh.base;
    // Letters read at x height only: reach up by an x height to find the
    // ascenders the first reading cut off.
    if (X != 0 && L != 0 && !(lh.knownPairs & kPairAscBase)) {
        // Without an ascender line the top must lie within a quarter x-height of the x line, e.g.
        // X = 20, L = 40, top = 22 gives 8 < 20.
        const bool extend =
            A != kLineUnknown ? top > A : kNearXLineShare * std::abs(X - top) < L - X;
        if (extend) {
            // The cut top becomes top - e = 2X - L, one x-height above the x line; a known
            // ascender caps the reach so the cut top is not above 2A - X - 1, and never below 0.
            int e = (L - X) - (X - top);
            if (A != kLineUnknown) e = MaxInt(0, MinInt(e, (X - A + 1) - (A - top)));
            cutTop = MaxInt(0, top - e);
        }
    }
    const int Hc = word->bottom - cutTop + 1;
    uint8_t* packed = nullptr;
    uint8_t* bytes = nullptr;
    uint8_t* buffer = nullptr;
    GlyphCandidate* d = nullptr;
    int answer = 0;
    int ink = 0;
    if (Wd > 0 && Hc > 0) {
        packed = CopyBitBox(image, width, PackPair(cutTop, word->bottom),
                            PackPair(word->left, word->right));
        if (packed != nullptr) bytes = ConvertBitmap(kUnpackBits, Hc, nullptr, packed, Wd, &ink);
        buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(Wd) * Hc, 1));
    }
    // The state's marks are pointed at the local set during the read, so the previous pointer is
    // restored before the set is freed.
    const PtrVector* marksBefore = s->word.marks;
    if (packed != nullptr && bytes != nullptr && buffer != nullptr) {
        s->word.binding.image8 = bytes;
        s->word.binding.stride = static_cast<int16_t>(Wd);
        s->word.binding.height = static_cast<int16_t>(Hc);
        s->word.inkBounds[0] = 0;
        s->word.inkBounds[1] = static_cast<int16_t>(Hc - 1);
        s->word.inkBounds[2] = 0;
        s->word.inkBounds[3] = static_cast<int16_t>(Wd - 1);
        s->word.origin[0] = word->left;
        s->word.origin[1] = static_cast<int16_t>(cutTop);
        // The minimum size comes from the word's own height.
        if (FindWordComponents(static_cast<int16_t>(Wd), &set, static_cast<int16_t>(Hc), packed,
                               H / kMinComponentShare + 1, s, top - cutTop) != 0) {
            if (cutTop < top) {
                // Marks above the original top are dropped unless they are small, reach its lower
                // half and do not start on row 0; word->top moves to the cut top for the span
                // build and is restored below.
                DropComponentsAbove(&set.marks, top - cutTop, (L - X) / 2);
                word->top = static_cast<int16_t>(cutTop);
            }
            // The marks' used flags start clear, as for every word read.
            for (int i = 0; i < set.marks.count; ++i) Component(set.marks, i)->pixelCount = 0;
            s->word.binding.bandTop = set.bounds[1];
            s->word.binding.bandBottom = set.bounds[3];
            s->word.marks = &set.marks;
            d = BuildSpanCandidate(&set, word, work, buffer, s);
            if (d != nullptr) {
                // Integer ratios of the cut box, e.g. Wd 100 and Hc 25 give r1 = 8 and r2 = 16, so
                // the lattice is skipped with more than 8 marks and more than 16 paths.
                const int r1 =
                    MaxInt(kNoisyMarksPerAspect * Hc / Wd, kNoisyMarksPerAspect * Wd / Hc);
                const int r2 =
                    MaxInt(kNoisyPathsPerAspect * Hc / Wd, kNoisyPathsPerAspect * Wd / Hc);
                // A noisy word: many marks and many paths for its shape.
                if (!(set.marks.count > r1 && d->splitPaths->count > r2))
                    answer = SearchGlyphLattice(results, d, s, check);
            }
        }
    }
    // Every exit restores the word top, binding and marks and frees all buffers, whether or not a
    // search ran.
    word->top = static_cast<int16_t>(top);
    s->word.binding.image8 = nullptr;
    s->word.marks = marksBefore;
    FreeComponentSet(&set);
    std::free(packed);
    std::free(bytes);
    FreeCandidate(d);
    std::free(buffer);
    return answer;
}

}  // namespace glyphcore
