// Glyph lattice: the work block, the best-path search over the cuts, path
// marking and totals, and the settling of marks that two path glyphs absorbed.
//
// Method: the best path is the segmentation of the whole word with the lowest
// mean score per glyph, found exactly: a dynamic programme over (last step,
// glyph count) keeps the least sum for each count, and the least sum/count
// over the counts wins. (Keeping one best segmentation per span of cuts is not
// enough: a mean is not additive, so the best of a span need not be part of
// the best of the word.) Lone small marks count no glyph. Equal means are
// ordered by the cut sets, highest cut first: the path holding the higher cut
// where they differ wins, so a split beats the single candidate and a later
// split point beats an earlier one.
#include "glyphcore_latin/lattice/lattice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "glyphcore_latin/touching/split_paths.h"

namespace glyphcore {

namespace {

constexpr uint8_t kOnPath = 1;
constexpr uint8_t kOnPathWithMarks = 2;

bool IsDash(int code) { return code == '-' || code == '_'; }

// The glyph of the path that starts at marked cut i: candidate (i, j) of the
// first later marked cut j that has one; -1 when there is none.
int PathGlyphEnd(const GlyphLattice* L, const uint8_t* onPath, int i, int len) {
    for (int j = i + 1; j <= len; ++j)
        if (onPath[j] != 0 && L->candidates[i][j] != nullptr) return j;
    return -1;
}

bool HoldsMark(const GlyphCandidate* c, int mark, int markCount) {
    if (c->markIndexes == nullptr) return false;
    for (int i = 0; i < markCount && c->markIndexes[i] != -1; ++i)
        if (c->markIndexes[i] == mark) return true;
    return false;
}

void ExchangeWithVariant(GlyphLattice* L, int i, int j) {
    GlyphCandidate* t = L->candidates[i][j];
    L->candidates[i][j] = L->candidates[j][i];
    L->candidates[j][i] = t;
    L->score[i][j] = L->candidates[i][j]->score;
}

void Forbid(GlyphLattice* L, int k, int a) {
    L->score[k][a] = kLatticeNone;
    L->pathCount[k][a] = kLatticeNone;
    if (L->candidates[k][a] != nullptr) L->candidates[k][a]->score = kLatticeNone;
}

// The bar of a letter read apart as a dash beside the letter: when the pair
// of steps k..d..a reaches barely beyond the letter's own candidate (k, a), no
// path takes the pair.
bool DashOfSameLetter(const GlyphLattice* L, int k, int d, int a, const GlyphCandidate* word) {
    const GlyphCandidate* whole = L->candidates[k][a];
    const GlyphCandidate* left = L->candidates[k][d];
    const GlyphCandidate* right = L->candidates[d][a];
    if (whole == nullptr || left == nullptr || right == nullptr) return false;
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
    const int reach =
        MaxInt(std::abs(same->right - dash->left) + 1, std::abs(same->left - dash->right) + 1);
    return whole->left + reach - whole->right - 1 < BoxWidth(dash) / 2;
}

}  // namespace

int16_t ClampLatticeScore(int64_t v) {
    if (v < 0) return 0;
    if (v > kLatticeScoreMax) return kLatticeScoreMax;
    return static_cast<int16_t>(v);
}

void InitLattice(GlyphLattice* L) {
    // Each table filled whole, rows one after another as they lie: a lattice
    // is set up for every word searched.
    // The filled part is copied onto the rest, doubling it each time.
    auto fill = [](auto& table, auto value) {
        auto* first = &table[0][0];
        const size_t count = sizeof table / sizeof table[0][0];
        first[0] = value;
        for (size_t done = 1; done < count;) {
            const size_t n = std::min(done, count - done);
            std::memcpy(first + done, first, n * sizeof value);
            done += n;
        }
    };
    fill(L->pathSum, int32_t{kLatticeNone});
    fill(L->pathCount, kLatticeNone);
    fill(L->pathSplit, kLatticeNone);
    fill(L->score, kLatticeNone);
    fill(L->pairs, kLatticeNone);
    fill(L->candidates, static_cast<GlyphCandidate*>(nullptr));
    std::memset(L->cutMarks, 0, sizeof L->cutMarks);
    std::memset(L->onPath, 0, sizeof L->onPath);
    L->pairCount = 0;
    L->result = kLatticeNone;
}

void FreeLatticeCandidates(GlyphLattice* L) {
    // Most cells never held a candidate: they are passed over without a call.
    for (auto& row : L->candidates) {
        for (GlyphCandidate*& c : row) {
            if (c == nullptr) continue;
            FreeGlyphCandidate(c);
            c = nullptr;
        }
    }
}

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

int32_t LatticeCutFlags(const GlyphCandidate* word, int c) {
    if (word->splitPaths == nullptr || c < 0 || c >= word->splitPaths->count) return kCutNatural;
    return PathAt(word->splitPaths, c)->flags;
}

bool IsLatticeSplitCut(const GlyphCandidate* word, int c) {
    return (LatticeCutFlags(word, c) & kCutNatural) == 0;
}

void MarkLatticePath(const GlyphLattice* L, uint8_t* onPath, int k, int a) {
    while (L->pathSplit[k][a] >= 0) {
        const int d = L->pathSplit[k][a];
        MarkLatticePath(L, onPath, k, d);
        k = d;
    }
    if (onPath[k] != kOnPathWithMarks) onPath[k] = kOnPath;
    onPath[a] = kOnPath;
    const GlyphCandidate* c = L->candidates[k][a];
    if (c != nullptr && c->absorbed) onPath[k] = kOnPathWithMarks;
}

void LatticePathTotals(int k, const GlyphLattice* L, int a, int32_t* sum, int32_t* count,
                       uint8_t* scratch) {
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

namespace {

// The best-mean search walks paths of single candidates; a path state is its
// last step (d, a) and its glyph count.
constexpr int32_t kNoSum = INT32_MAX;

struct PathTable {
    int n = 0;  // cuts 0..len
    int32_t* sum = nullptr;
    int8_t* from = nullptr;  // cut before d on the path, -1 when d is cut 0
    size_t At(int d, int a, int c) const {
        return (static_cast<size_t>(d) * n + static_cast<size_t>(a)) * n + static_cast<size_t>(c);
    }
};

// Glyphs a single candidate adds to a path: 1, 0 for a lone small mark, -2
// when it may not stand on a path.
int16_t CandidateGlyphs(const GlyphLattice* L, int k, int a, const GlyphCandidate* word,
                        const LatinState* s) {
    if (L->score[k][a] == kLatticeNone) return kLatticeNone;
    const GlyphCandidate* c = L->candidates[k][a];
    if (c == nullptr) return 1;
    const int code = c->codes[0] & 0xFF;
    if (s->engine.tables.smallMarkKind[code] != 0 && code != '"' &&
        (L->score[k][a] == kLatticeMarkScore || IsLatticeSplitCut(word, k) ||
         IsLatticeSplitCut(word, a)))
        return 0;
    return 1;
}

// Two lone marks cut out of one piece may not stand: over the spans, shortest
// first, two neighbouring spans that read only as lone marks (no glyph), met
// at a split cut with a split cut at either outer end, are both forbidden.
// Meanwhile pathCount holds per span -2 (no reading), 0 (lone marks only) or
// 1 (some reading with glyphs).
void ForbidSplitMarkPairs(GlyphLattice* L, int len, const GlyphCandidate* word,
                          const LatinState* s) {
    for (int span = 1; span <= len; ++span) {
        for (int k = 0; k + span <= len; ++k) {
            const int a = k + span;
            int16_t state = CandidateGlyphs(L, k, a, word, s);
            for (int d = k + 1; d < a; ++d) {
                const int16_t left = L->pathCount[k][d], right = L->pathCount[d][a];
                if (left == kLatticeNone || right == kLatticeNone) continue;
                if (left == 0 && right == 0 && IsLatticeSplitCut(word, d) &&
                    (IsLatticeSplitCut(word, k) || IsLatticeSplitCut(word, a))) {
                    Forbid(L, k, d);
                    Forbid(L, d, a);
                    continue;
                }
                const int16_t split = left > 0 || right > 0 ? 1 : 0;
                if (state == kLatticeNone || split > state) state = split;
            }
            L->pathCount[k][a] = state;
        }
    }
}

// Tie order of two equal-mean paths that reach the same step: walking back
// from their ends, the first place they part decides, and the path whose cut
// there is higher wins (-1 stands for the start). This is the order of the
// cut sets with the highest cut most significant: a split beats the single
// candidate and a later split point beats an earlier one.
bool LaterPathWins(const PathTable& t, const int16_t (*glyphs)[kLatticeCuts], int d, int a, int c1,
                   int c2) {
    int d1 = d, a1 = a, d2 = d, a2 = a;
    while (d1 == d2 && d1 > 0) {
        const int k1 = t.from[t.At(d1, a1, c1)], k2 = t.from[t.At(d2, a2, c2)];
        c1 -= glyphs[d1][a1];
        c2 -= glyphs[d2][a2];
        a1 = d1;
        a2 = d2;
        d1 = k1;
        d2 = k2;
    }
    return d1 > d2;
}

// Writes the chosen path into pathSplit, pathSum and pathCount: every span
// between two of its cuts splits at the next path cut, so marking from 0 to
// len walks exactly the path and its totals count each step as it stands.
void StorePath(GlyphLattice* L, const PathTable& t, const int16_t (*glyphs)[kLatticeCuts], int d,
               int len, int c) {
    int cuts[kLatticeCuts];
    int m = 0;
    cuts[m++] = len;
    for (int a = len; a > 0;) {
        const int k = t.from[t.At(d, a, c)];
        c -= glyphs[d][a];
        cuts[m++] = d;
        a = d;
        d = k;
    }
    // cuts[] runs from len down to 0.
    for (int j = 0; j < m; ++j) {
        int32_t sum = 0, count = 0;
        for (int i = j + 1; i < m; ++i) {
            const int k = cuts[i], a = cuts[i - 1];
            if (glyphs[k][a] > 0) {
                sum += L->score[k][a];
                ++count;
            }
            L->pathSum[k][cuts[j]] = sum;
            L->pathCount[k][cuts[j]] = static_cast<int16_t>(count);
            L->pathSplit[k][cuts[j]] = i == j + 1 ? kLatticeNone : static_cast<int16_t>(a);
        }
    }
    // A lone mark standing alone has no sum.
    for (int j = 0; j + 1 < m; ++j)
        if (glyphs[cuts[j + 1]][cuts[j]] == 0) L->pathSum[cuts[j + 1]][cuts[j]] = kLatticeNone;
}

}  // namespace

int BestLatticePath(GlyphLattice* L, int len, const GlyphCandidate* word, uint8_t* /*scratch*/,
                    const LatinState* s) {
    for (int k = 0; k <= len; ++k) {
        for (int a = 0; a <= len; ++a) {
            L->pathSum[k][a] = k == a ? 0 : kLatticeNone;
            L->pathCount[k][a] = kLatticeNone;
            L->pathSplit[k][a] = kLatticeNone;
        }
    }
    ForbidSplitMarkPairs(L, len, word, s);
    auto* glyphs = static_cast<int16_t(*)[kLatticeCuts]>(
        std::malloc(sizeof(int16_t[kLatticeCuts]) * kLatticeCuts));
    PathTable t;
    t.n = len + 1;
    const size_t states = static_cast<size_t>(t.n) * t.n * t.n;
    t.sum = static_cast<int32_t*>(std::malloc(states * sizeof(int32_t)));
    t.from = static_cast<int8_t*>(std::malloc(states));
    if (glyphs == nullptr || t.sum == nullptr || t.from == nullptr) {
        std::free(glyphs);
        std::free(t.sum);
        std::free(t.from);
        return kLatticeAbort;
    }
    for (size_t i = 0; i < states; ++i) t.sum[i] = kNoSum;
    for (int k = 0; k < len; ++k) {
        for (int a = k + 1; a <= len; ++a) {
            glyphs[k][a] = CandidateGlyphs(L, k, a, word, s);
            L->pathCount[k][a] = kLatticeNone;
        }
    }
    auto stepSum = [&](int k, int a) { return glyphs[k][a] > 0 ? L->score[k][a] : 0; };
    for (int a = 1; a <= len; ++a) {
        if (glyphs[0][a] == kLatticeNone) continue;
        t.sum[t.At(0, a, glyphs[0][a])] = stepSum(0, a);
        t.from[t.At(0, a, glyphs[0][a])] = -1;
    }
    // Least sum per last step and glyph count; on equal sums the later
    // predecessor wins (the tie order of LaterPathWins).
    for (int d = 1; d < len; ++d) {
        for (int a = d + 1; a <= len; ++a) {
            const int w = glyphs[d][a];
            if (w == kLatticeNone) continue;
            for (int k = 0; k < d; ++k) {
                if (glyphs[k][d] == kLatticeNone || DashOfSameLetter(L, k, d, a, word)) continue;
                for (int c = 0; c + w <= d + 1; ++c) {
                    const int32_t before = t.sum[t.At(k, d, c)];
                    if (before == kNoSum) continue;
                    const int32_t sum = before + stepSum(d, a);
                    const size_t at = t.At(d, a, c + w);
                    if (sum <= t.sum[at]) {
                        t.sum[at] = sum;
                        t.from[at] = static_cast<int8_t>(k);
                    }
                }
            }
        }
    }
    int bestD = -1, bestC = 0;
    int32_t bestSum = 0;
    for (int d = 0; d < len; ++d) {
        for (int c = 1; c <= len; ++c) {
            const int32_t sum = t.sum[t.At(d, len, c)];
            if (sum == kNoSum) continue;
            if (bestD >= 0) {
                const int64_t mine = static_cast<int64_t>(sum) * bestC;
                const int64_t theirs = static_cast<int64_t>(bestSum) * c;
                if (mine > theirs) continue;
                if (mine == theirs && d == bestD && !LaterPathWins(t, glyphs, d, len, c, bestC))
                    continue;
            }
            bestD = d;
            bestC = c;
            bestSum = sum;
        }
    }
    if (bestD >= 0) StorePath(L, t, glyphs, bestD, len, bestC);
    std::free(glyphs);
    std::free(t.sum);
    std::free(t.from);
    if (bestD < 0) return kLatticeNone;
    return bestSum / bestC;
}

int ResolveSharedMarks(GlyphLattice* L, const uint8_t* onPath, int len, const LatinState* s) {
    const int marks = s->word.marks != nullptr ? s->word.marks->count : 0;
    int answer = 1;
    for (int m = 0; m < marks; ++m) {
        int owners = 0;
        int firstI = -1, firstJ = -1, lastI = -1, lastJ = -1;
        for (int i = 0; i < len; ++i) {
            if (onPath[i] == 0) continue;
            const int j = PathGlyphEnd(L, onPath, i, len);
            if (j < 0) continue;
            const GlyphCandidate* c = L->candidates[i][j];
            if (!c->absorbed || L->candidates[j][i] == nullptr || !HoldsMark(c, m, marks)) continue;
            ++owners;
            if (owners == 1) {
                firstI = i;
                firstJ = j;
            } else {
                ExchangeWithVariant(L, i, j);
                lastI = i;
                lastJ = j;
            }
        }
        if (owners < 2) continue;
        ExchangeWithVariant(L, firstI, firstJ);
        answer = 0;
        if (lastI != firstI && lastJ != firstJ) ExchangeWithVariant(L, lastI, lastJ);
    }
    return answer;
}

}  // namespace glyphcore
