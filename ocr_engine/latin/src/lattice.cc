// Glyph lattice: the work block, the best-path search over the spans of cuts,
// path marking and totals, and the settling of marks that two path glyphs
// absorbed.
//
// Method: spans of cuts are solved shortest first. The best segmentation of
// k..a is the single candidate (k, a) or the best of k..d followed by the best
// of d..a for a split point d, compared by mean score per glyph; equal means go
// to the split found last. Lone small marks count no glyph.
#include "glyphcore_latin/lattice.h"

#include <cstdlib>
#include <cstring>

#include "glyphcore_latin/split_paths.h"

namespace glyphcore {

namespace {

// Marks in onPath-style arrays: 0 is a cut off the path, kOnPath a cut on it, kOnPathWithMarks a
// cut that starts a path glyph which absorbed marks.
constexpr uint8_t kOnPath = 1;
// A cut candidate whose ink is taller than this many rows, wider than twice its height and more
// than a third of the band's height takes kFlatPieceScore instead of kNoReading.
constexpr int kFlatMinHeight = 8;
constexpr int16_t kFlatPieceScore = 1;
constexpr uint8_t kOnPathWithMarks = 2;

bool IsDash(int code) { return code == '-' || code == '_'; }

int BoxWidthOf(const GlyphCandidate* c) { return c->right - c->left + 1; }

// The glyph of the path that starts at marked cut i: candidate (i, j) of the
// first later marked cut j that has one; -1 when there is none.
int PathGlyphEnd(const GlyphLattice* L, const uint8_t* onPath, int i, int len) {
    for (int j = i + 1; j <= len; ++j)
        if (onPath[j] != 0 && L->candidates[i][j] != nullptr) return j;
    return -1;
}

// markIndexes ends at the first -1 or after markCount entries, whichever comes first; a candidate
// with no list holds no mark.
bool HoldsMark(const GlyphCandidate* c, int mark, int markCount) {
    if (c->markIndexes == nullptr) return false;
    for (int i = 0; i < markCount && c->markIndexes[i] != -1; ++i)
        if (c->markIndexes[i] == mark) return true;
    return false;
}

// The lower triangle, candidates[j][i], holds the other reading of the span i..j. Swapping puts it
// in the path's place and copies its score into score[i][j]; score[j][i] is left as it was.
void ExchangeWithVariant(GlyphLattice* L, int i, int j) {
    GlyphCandidate* t = L->candidates[i][j];
    L->candidates[i][j] = L->candidates[j][i];
    L->candidates[j][i] = t;
    L->score[i][j] = L->candidates[i][j]->score;
}

// Shuts the span k..a out of the search: it has no score and no path count, and its candidate's
// own score says the same.
void Forbid(GlyphLattice* L, int k, int a) {
    L->score[k][a] = kLatticeNone;
    L->pathCount[k][a] = kLatticeNone;
    if (L->candidates[k][a] != nullptr) L->candidates[k][a]->score = kLatticeNone;
}

// The bar of a letter read apart as a dash beside the letter: the letter's
// single candidate keeps the span when the pair reaches barely beyond it.
bool DashOfSameLetter(const GlyphLattice* L, int k, int d, int a, const GlyphCandidate* word) {
    const GlyphCandidate* whole = L->candidates[k][a];
    const GlyphCandidate* left = L->candidates[k][d];
    const GlyphCandidate* right = L->candidates[d][a];
    if (whole == nullptr || left == nullptr || right == nullptr) return false;
    // Only pairs where each half is a single glyph, split at a cut through ink, can be a letter
    // and its own bar.
    if (L->pathCount[k][d] > 1 || L->pathCount[d][a] > 1) return false;
    if (!IsLatticeSplitCut(word, d)) return false;
    const GlyphCandidate* same = nullptr;
    const GlyphCandidate* dash = nullptr;
    if (left->codes[0] == whole->codes[0] && IsDash(right->codes[0])) {
        same = left;
        dash = right;
    } else if (right->codes[0] == whole->codes[0] && IsDash(left->codes[0])) {
        same = right;
        dash = left;
    } else {
        return false;
    }
    // reach is the span from one half's far edge to the other's. For example, with whole 10..29,
    // same 10..25 and dash 22..31, reach is max(4, 22) = 22, so the pair overruns the whole by 10
    // + 22 - 29 - 1 = 2 columns, under half the dash's width of 10, and the letter keeps the span.
    const int reach =
        MaxInt(std::abs(same->right - dash->left) + 1, std::abs(same->left - dash->right) + 1);
    return whole->left + reach - whole->right - 1 < BoxWidthOf(dash) / 2;
}

}  // namespace

// Scores below zero become 0, and scores above kLatticeScoreMax become kLatticeScoreMax.
int16_t ClampLatticeScore(int64_t v) {
    if (v < 0) return 0;
    if (v > kLatticeScoreMax) return kLatticeScoreMax;
    return static_cast<int16_t>(v);
}

// Every span starts with no score, no path and no candidate. FreeLatticeCandidates relies on the
// null entries, so a block must pass through here before it is freed.
void InitLattice(GlyphLattice* L) {
    for (int i = 0; i < kLatticeCuts; ++i) {
        for (int j = 0; j < kLatticeCuts; ++j) {
            L->pathSum[i][j] = kLatticeNone;
            L->pathCount[i][j] = kLatticeNone;
            L->pathSplit[i][j] = kLatticeNone;
            L->candidates[i][j] = nullptr;
            // score is reset for all rows but the last.
            if (i < kLatticeCuts - 1) L->score[i][j] = kLatticeNone;
        }
        L->pairs[i][0] = L->pairs[i][1] = kLatticeNone;
    }
    std::memset(L->cutMarks, 0, sizeof L->cutMarks);
    std::memset(L->onPath, 0, sizeof L->onPath);
    L->pairCount = 0;
    L->result = kLatticeNone;
}

void FreeLatticeCandidates(GlyphLattice* L) {
    for (auto& row : L->candidates) {
        for (GlyphCandidate*& c : row) {
            FreeGlyphCandidate(c);
            c = nullptr;
        }
    }
}

// The block comes from malloc and is returned null when that fails. Its candidates are owned by
// the block and are freed with it.
GlyphLattice* NewGlyphLattice() {
    auto* L = static_cast<GlyphLattice*>(std::malloc(sizeof(GlyphLattice)));
    if (L != nullptr) InitLattice(L);
    return L;
}

void FreeGlyphLattice(GlyphLattice* L) {
    if (L == nullptr) return;
    FreeLatticeCandidates(L);
    std::free(L);
}

// Cuts are indexes into the word's split paths. An index outside them stands for the word's own
// left or right edge. The result is null when the box would be inverted, the bitmap cannot be had
// or no row holds a column between the two paths.
GlyphCandidate* CutLatticeCandidate(const GlyphCandidate* word, uint8_t* buffer, int leftCut,
                                    int rightCut, const LatinState* s) {
    const int paths = word->splitPaths != nullptr ? word->splitPaths->count : 0;
    const SplitPath* lp =
        leftCut >= 0 && leftCut < paths ? PathAt(word->splitPaths, leftCut) : nullptr;
    const SplitPath* rp =
        rightCut >= 0 && rightCut < paths ? PathAt(word->splitPaths, rightCut) : nullptr;
    const int wordWidth = word->right - word->left + 1;
    const int rows = word->bottom - word->top + 1;
    GlyphCandidate* c = NewGlyphCandidate();
    if (c == nullptr || word->bitmap == nullptr) {
        FreeGlyphCandidate(c);
        return nullptr;
    }
    // The box runs from the left path's rightmost-reaching column to the right path's
    // leftmost-reaching one. Rows are copied only where the paths leave room.
    const int x0Box = lp != nullptr ? lp->minRight : 0;
    const int x1Box = rp != nullptr ? rp->maxLeft : wordWidth - 1;
    c->left = static_cast<int16_t>(word->left + x0Box);
    c->right = static_cast<int16_t>(word->left + x1Box);
    c->top = word->top;
    c->bottom = word->bottom;
    if (x1Box < x0Box || rows <= 0 || AllocBlankBitmap(c, buffer) == 0) {
        FreeGlyphCandidate(c);
        return nullptr;
    }
    bool copied = false;
    for (int r = 0; r < rows; ++r) {
        // Columns outside the new box are never copied, whatever a path holds.
        const int from = MaxInt(lp != nullptr ? lp->rightCols[r] : 0, x0Box);
        const int to = MinInt(rp != nullptr ? rp->leftCols[r] : wordWidth - 1, x1Box);
        if (to < from) continue;
        copied = true;
        std::memcpy(c->bitmap + r * c->stride + (from - x0Box),
                    word->bitmap + r * word->stride + from, static_cast<size_t>(to - from + 1));
    }
    if (!copied) {
        FreeGlyphCandidate(c);
        return nullptr;
    }
    // For example, 10 ink rows in a 25-row band and 24 columns give 10 > 8, 25 < 30 and 20 < 24,
    // so the piece scores kFlatPieceScore.
    const int h = FindInkRows(c);
    const int band = s->word.bandBottom - s->word.bandTop;
    c->score = h > kFlatMinHeight && band < 3 * h && 2 * h < c->right - c->left + 1
                   ? kFlatPieceScore
                   : static_cast<int16_t>(kNoReading);
    return c;
}

int32_t LatticeCutFlags(const GlyphCandidate* word, int c) {
    // Word edges and cuts with no path count as natural gaps, never as cuts through ink.
    if (word->splitPaths == nullptr || c < 0 || c >= word->splitPaths->count) return kCutNatural;
    return PathAt(word->splitPaths, c)->flags;
}

bool IsLatticeSplitCut(const GlyphCandidate* word, int c) {
    return (LatticeCutFlags(word, c) & kCutNatural) == 0;
}

// The spans of the best split of k..a are walked left to right: the recursion marks the left part,
// then the loop goes on with the right part. Each leaf candidate marks its two cuts.
void MarkLatticePath(const GlyphLattice* L, uint8_t* onPath, int k, int a) {
    while (L->pathSplit[k][a] >= 0) {
        const int d = L->pathSplit[k][a];
        MarkLatticePath(L, onPath, k, d);
        k = d;
    }
    // A mark of 2 set by an earlier leaf that started at k is not downgraded.
    if (onPath[k] != kOnPathWithMarks) onPath[k] = kOnPath;
    onPath[a] = kOnPath;
    const GlyphCandidate* c = L->candidates[k][a];
    if (c != nullptr && c->absorbed) onPath[k] = kOnPathWithMarks;
}

void LatticePathTotals(int k, const GlyphLattice* L, int a, int32_t* sum, int32_t* count,
                       uint8_t* scratch) {
    // scratch needs kLatticeCuts bytes; it is cleared and filled with the path of k..a, with
    // pathSplit[k][a] holding the split under trial.
    std::memset(scratch, 0, kLatticeCuts);
    MarkLatticePath(L, scratch, k, a);
    int32_t s = 0, n = 0;
    int x = k;
    while (x < a) {
        // Steps through marked cuts that the best split of x..l would have
        // taken as one candidate count as one glyph of their mean score.
        int32_t q = 0, stepSum = 0;
        int p = x, merged = -1;
        for (int l = x + 1; l <= a; ++l) {
            if (scratch[l] == 0) continue;
            // Steps with a zero count are lone marks; they add no glyph and no score.
            if (L->pathCount[p][l] > 0) {
                ++q;
                stepSum += L->score[p][l];
            }
            if (L->pathSplit[x][l] == kLatticeNone && q > 1) {
                merged = l;
                break;
            }
            p = l;
        }
        if (merged >= 0) {
            ++n;
            // Rounds the mean up: steps scoring 40 and 61 count as one glyph of (101 + 1) / 2 =
            // 51.
            s += (stepSum + q - 1) / q;
            x = merged;
            continue;
        }
        int i = x + 1;
        while (i < a && scratch[i] == 0) ++i;
        if (L->pathCount[x][i] > 0) {
            ++n;
            s += L->score[x][i];
        }
        x = i;
    }
    *sum = s;
    *count = n;
}

// Lower scores are better. score and candidates must be filled for 0..len, and len must be below
// kLatticeCuts. The result is the best path's mean score per glyph, or kLatticeNone when no path
// counts a glyph.
int BestLatticePath(GlyphLattice* L, int len, const GlyphCandidate* word, uint8_t* scratch,
                    const LatinState* s) {
    for (int k = 0; k <= len; ++k) L->pathSum[k][k] = 0;
    for (int span = 1; span <= len; ++span) {
        for (int k = 0; k + span <= len; ++k) {
            const int a = k + span;
            L->pathSum[k][a] = L->score[k][a];
            L->pathCount[k][a] = kLatticeNone;
            L->pathSplit[k][a] = kLatticeNone;
            const GlyphCandidate* whole = L->candidates[k][a];
            if (L->score[k][a] != kLatticeNone) {
                L->pathCount[k][a] = 1;
                if (whole != nullptr) {
                    const int code = whole->codes[0] & 0xFF;
                    // A lone small mark other than '"' counts no glyph, and its span has no sum of
                    // its own. This applies when it scored as a mark or was cut out of ink.
                    if (s->tables.smallMarkKind[code] != 0 && code != '"' &&
                        (L->score[k][a] == kLatticeMarkScore || IsLatticeSplitCut(word, k) ||
                         IsLatticeSplitCut(word, a))) {
                        L->pathCount[k][a] = 0;
                        L->pathSum[k][a] = kLatticeNone;
                    }
                }
            }
            for (int d = k + 1; d < a; ++d) {
                if (L->pathCount[k][d] == kLatticeNone || L->pathCount[d][a] == kLatticeNone)
                    continue;
                if (L->pathCount[k][d] == 0 && L->pathCount[d][a] == 0 &&
                    IsLatticeSplitCut(word, d) &&
                    (IsLatticeSplitCut(word, k) || IsLatticeSplitCut(word, a))) {
                    // Two lone marks cut out of one piece: neither may stand.
                    Forbid(L, k, d);
                    Forbid(L, d, a);
                    continue;
                }
                // The split is tried by writing d into pathSplit before the totals are taken, and
                // it is put back when the old choice stays.
                const int16_t before = L->pathSplit[k][a];
                L->pathSplit[k][a] = static_cast<int16_t>(d);
                int32_t sum = 0, count = 0;
                LatticePathTotals(k, L, a, &sum, &count, scratch);
                const int16_t current = L->pathCount[k][a];
                bool stays = false;
                // Means are compared by cross-multiplying in 64 bits. For example, old 150 over 1
                // glyph against new 220 over 2: 150 * 2 = 300 is not below 220, so the split wins.
                // A tie also goes to the split.
                if (current != kLatticeNone) {
                    if (count <= 0)
                        stays = true;
                    else if (current > 0)
                        stays = static_cast<int64_t>(L->pathSum[k][a]) * count <
                                static_cast<int64_t>(current) * sum;
                }
                if (!stays && DashOfSameLetter(L, k, d, a, word)) stays = true;
                if (stays) {
                    L->pathSplit[k][a] = before;
                    continue;
                }
                L->pathCount[k][a] = static_cast<int16_t>(count);
                L->pathSum[k][a] = sum;
            }
        }
    }
    // A count of 0 means the path is made only of lone marks, which gives no mean.
    if (L->pathCount[0][len] <= 0) return kLatticeNone;
    return L->pathSum[0][len] / L->pathCount[0][len];
}

// Returns 1 when no mark is held by two path glyphs, and 0 otherwise.
int ResolveSharedMarks(GlyphLattice* L, const uint8_t* onPath, int len, const LatinState* s) {
    const int marks = s->wordMarks != nullptr ? s->wordMarks->count : 0;
    int answer = 1;
    for (int m = 0; m < marks; ++m) {
        int owners = 0;
        int firstI = -1, firstJ = -1, lastI = -1, lastJ = -1;
        for (int i = 0; i < len; ++i) {
            if (onPath[i] == 0) continue;
            const int j = PathGlyphEnd(L, onPath, i, len);
            if (j < 0) continue;
            const GlyphCandidate* c = L->candidates[i][j];
            // Only path glyphs that absorbed marks, have a variant to fall back on and hold this
            // mark take part.
            if (!c->absorbed || L->candidates[j][i] == nullptr || !HoldsMark(c, m, marks)) continue;
            ++owners;
            if (owners == 1) {
                firstI = i;
                firstJ = j;
            } else {
                // Every owner after the first is swapped to its variant as it is found. The first
                // is swapped once there is known to be a second.
                ExchangeWithVariant(L, i, j);
                lastI = i;
                lastJ = j;
            }
        }
        if (owners < 2) continue;
        ExchangeWithVariant(L, firstI, firstJ);
        answer = 0;
        // The last owner was swapped in the loop, so swapping again gives it back its marks. This
        // happens unless it shares a start or end cut with the first owner.
        if (lastI != firstI && lastJ != firstJ) ExchangeWithVariant(L, lastI, lastJ);
    }
    return answer;
}

}  // namespace glyphcore
