// Pieces of a word divided by its split paths: cutting the part between two
// paths out of the word bitmap, the ink box of every piece, and the marks a
// glyph gets for the kind of cuts at its edges and inside it. Columns of the
// paths and of the piece boxes are relative to the word box.
#include <algorithm>
#include <cstring>

#include "glyphcore_latin/touching/path_search.h"

namespace glyphcore {
namespace {

constexpr int kFlatMinInk = 8;  // a cut part taller than this may be flat

int PathCount(const GlyphCandidate* word) {
    return word->splitPaths != nullptr ? word->splitPaths->count : 0;
}

const SplitPath* PathOrEdge(const GlyphCandidate* word, int cut) {
    return cut >= 0 && cut < PathCount(word) ? PathAt(word->splitPaths, cut) : nullptr;
}

// Columns a..b of each row that lie between two cuts (a > b: none); the
// word's edges are -1 and n. The paths are looked up once, not row by row.
struct Between {
    const SplitPath* left;   // null at the word's left edge
    const SplitPath* right;  // null at its right edge
    int last;                // the word's last column

    Between(const GlyphCandidate* word, int leftCut, int rightCut)
        : left(PathOrEdge(word, leftCut)),
          right(PathOrEdge(word, rightCut)),
          last(word->right - word->left) {}

    void Row(int y, int* a, int* b) const {
        // Columns beyond the box hold no ink.
        *a = std::max(left != nullptr ? static_cast<int>(left->rightCols[y]) : 0, 0);
        *b = std::min(right != nullptr ? static_cast<int>(right->leftCols[y]) : last, last);
    }
};

}  // namespace

bool IsSplitCut(const GlyphCandidate* word, int cut) {
    const int n = PathCount(word);
    if (cut < 0 || cut >= n) return false;
    return (PathAt(word->splitPaths, cut)->flags & kPathInGap) == 0;
}

GlyphCandidate* CutCandidateBetween(const GlyphCandidate* word, uint8_t* buffer, int leftPath,
                                    int rightPath, const LatinState* s) {
    const int n = PathCount(word);
    const int W = word->right - word->left + 1;
    const int H = word->bottom - word->top + 1;
    if (word->bitmap == nullptr || W <= 0 || H <= 0) return nullptr;
    const SplitPath* lp =
        leftPath >= 0 && leftPath < n ? PathAt(word->splitPaths, leftPath) : nullptr;
    const SplitPath* rp =
        rightPath >= 0 && rightPath < n ? PathAt(word->splitPaths, rightPath) : nullptr;
    const int x0 = std::max(lp != nullptr ? static_cast<int>(lp->minRight) : 0, 0);
    const int x1 = std::min(rp != nullptr ? static_cast<int>(rp->maxLeft) : W - 1, W - 1);
    if (x1 < x0) return nullptr;
    GlyphCandidate* c = NewGlyphCandidate();
    if (c == nullptr) return nullptr;
    c->left = static_cast<int16_t>(word->left + x0);
    c->right = static_cast<int16_t>(word->left + x1);
    c->top = word->top;
    c->bottom = word->bottom;
    if (!AllocBlankBitmap(c, buffer)) {
        FreeGlyphCandidate(c);
        return nullptr;
    }
    bool copied = false;
    const Between between(word, leftPath, rightPath);
    for (int y = 0; y < H; ++y) {
        int a, b;
        between.Row(y, &a, &b);
        a = std::max(a, x0);
        b = std::min(b, x1);
        if (a > b) continue;
        std::memcpy(c->bitmap + y * c->stride + (a - x0), word->bitmap + y * word->stride + a,
                    static_cast<size_t>(b - a + 1));
        copied = true;
    }
    if (!copied) {
        FreeGlyphCandidate(c);
        return nullptr;
    }
    const int h = FindInkRows(c);
    const int band = s->word.binding.bandBottom - s->word.binding.bandTop;
    if (h > kFlatMinInk && band < 3 * h && 2 * h < c->stride) c->score = kScoreReadDirect;
    return c;
}

void MeasurePieceBoxes(const GlyphCandidate* word, PieceBox* boxes) {
    const int n = PathCount(word);
    const int H = word->bottom - word->top + 1;
    for (int k = 0; k <= n; ++k) {
        PieceBox box{-1, -1, -1, -1};
        const Between between(word, k - 1, k);
        for (int y = 0; y < H && word->bitmap != nullptr; ++y) {
            int a, b;
            between.Row(y, &a, &b);
            if (a > b) continue;
            int first, last;
            if (!RowInkSpan(word->bitmap + y * word->stride, a, b, &first, &last)) continue;
            if (box.y0 < 0) {
                box.x0 = static_cast<int16_t>(first);
                box.x1 = static_cast<int16_t>(last);
                box.y0 = static_cast<int16_t>(y);
            }
            box.x0 = static_cast<int16_t>(std::min<int>(box.x0, first));
            box.x1 = static_cast<int16_t>(std::max<int>(box.x1, last));
            box.y1 = static_cast<int16_t>(y);
        }
        boxes[k] = box;
    }
}

void MarkCandidateCuts(int leftCut, const GlyphCandidate* word, int rightCut,
                       GlyphCandidate* candidate, const LatinState* s) {
    int16_t f = candidate->resultFlags[0];
    if (IsSplitCut(word, leftCut)) f |= kGlyphTouchLeft;
    if (IsSplitCut(word, rightCut)) f |= kGlyphTouchRight;
    for (int c = leftCut + 1; c < rightCut; ++c)
        if (!IsSplitCut(word, c)) f |= kGlyphUnexplainedInk;
    if (candidate->absorbed && s->engine.tables.hasTopMark[candidate->codes[0] & 0xFF] == 0)
        f |= kGlyphUnexplainedInk;
    candidate->resultFlags[0] = f;
}

}  // namespace glyphcore
