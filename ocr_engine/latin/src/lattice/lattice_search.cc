// Glyph lattice search over one word: the threshold passes (build, score,
// adjust, best path, settle shared marks), the collection of the best path's
// glyphs with the leftover marks added as dots, and the result records.
//
// Method: the threshold starts at 50 and rises by half while no path exists,
// or while the worst glyph of the best path lies above it; a pass past 200
// is not run.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "glyphcore_latin/glyphs/shape_tests.h"
#include "glyphcore_latin/lattice/lattice.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "latin_shared.h"

namespace glyphcore {

namespace {

using Cand = GlyphCandidate;

constexpr int kFirstThreshold = 50;
constexpr int kThresholdSeed = 49;
constexpr int kLastThreshold = 200;
constexpr int kThresholdStepHalves = 3;  // each pass's threshold is one and a half of the last
constexpr int kHeightDivisor = 6;        // a word's height limit of a candidate
constexpr int kLineDivisor = 3;
// Settling shared marks swaps candidates; a bound keeps two claims that keep
// exchanging from running on.
constexpr int kMaxMarkRounds = 2 * kLatticeCuts;
// Bounds of the search for other readings when the best one is refused.
constexpr int kMaxOtherPaths = 512;
constexpr int kMaxPathSteps = 20000;
constexpr int kMaxCheckedPaths = 32;
constexpr uint8_t kOnPathCut = 1;
constexpr uint8_t kOnPathAbsorbed = 2;

// The glyph of the best path that starts at marked cut i, with its end.
int PathEnd(const GlyphLattice* L, int i, int len) {
    for (int j = i + 1; j <= len; ++j)
        if (L->onPath[j] != 0 && L->candidates[i][j] != nullptr) return j;
    return -1;
}

// At a cut whose glyph absorbed marks the variant stands in when only it
// holds them.
bool UseVariant(const GlyphLattice* L, int i, int j) {
    const Cand* c = L->candidates[i][j];
    const Cand* v = L->candidates[j][i];
    return L->onPath[i] == 2 && !c->absorbed && v != nullptr && v->absorbed;
}

int WorstPathScore(const GlyphLattice* L, int len) {
    int worst = kLatticeNone;
    for (int i = 0; i < len; ++i) {
        if (L->onPath[i] == 0) continue;
        const int j = PathEnd(L, i, len);
        if (j < 0) continue;
        const int v = UseVariant(L, i, j) ? L->score[j][i] : L->score[i][j];
        worst = MaxInt(worst, v);
    }
    return worst;
}

void ResetPaths(GlyphLattice* L) {
    std::memset(L->onPath, 0, sizeof L->onPath);
    for (int i = 0; i < kLatticeCuts; ++i) {
        for (int j = 0; j < kLatticeCuts; ++j) {
            L->pathSum[i][j] = kLatticeNone;
            L->pathCount[i][j] = kLatticeNone;
            L->pathSplit[i][j] = kLatticeNone;
        }
    }
}

void ClearBuiltMarks(GlyphLattice* L) {
    for (auto& row : L->pathCount)
        for (int16_t& v : row) v = 0;
}

bool InkRightOfMark(const Cand* word, uint8_t* work, int left, int right, const Cand* glyph,
                    const WordComponent* m, const LatinState* s) {
    if (left < 0 || right < 0) return false;
    Cand* c = CutCandidateBetween(word, work, left, right, s);
    if (c == nullptr) return false;
    bool ink = false;
    const int x0 = m->right - glyph->left + 1, x1 = glyph->right - glyph->left - 1;
    const int y0 = m->top - glyph->top, y1 = m->bottom - glyph->top;
    for (int y = MaxInt(y0, 0); y <= y1 && y <= c->bottom - c->top && !ink; ++y)
        for (int x = MaxInt(x0 - (c->left - glyph->left), 0);
             x <= x1 - (c->left - glyph->left) && x < c->right - c->left + 1 && !ink; ++x)
            ink = c->bitmap[y * c->stride + x] != 0;
    FreeGlyphCandidate(c);
    return ink;
}

// A mark within a glyph's columns that does not rise above the glyph's ink
// top by half its own height stands at the letter's own top, where no dot,
// accent or quote goes: it is a stroke end the threshold cut off (the top
// terminal of an 's'), not a mark of its own.
bool PieceOfGlyphTop(const WordComponent* m, const Cand* glyph) {
    if (glyph->firstInkRow < 0) return false;
    const int inkTop = glyph->top + glyph->firstInkRow;
    return m->right <= glyph->right && 2 * (inkTop - m->top) < m->bottom - m->top + 1;
}

// The glyphs of the path marked in the lattice's onPath, with the leftover
// marks added as dots, and the cuts of each.
struct PathGlyphs {
    PtrVector* glyphs;
    PtrVector* added;
    PtrVector* leftCuts;
    PtrVector* rightCuts;
    int* claims;
    int marks;
};

// 1 when collected, 0 without memory; -1 when `own` is false and two glyphs
// of the path hold the same mark (the search settles that for its own path).
int CollectPathGlyphs(GlyphLattice* L, int len, const Cand* word, uint8_t* work, PathGlyphs* p,
                      bool own, LatinState* s) {
    p->glyphs->count = p->leftCuts->count = p->rightCuts->count = 0;
    std::memset(p->claims, 0, sizeof(int) * (static_cast<size_t>(p->marks) + 1));
    for (int i = 0; i < len; ++i) {
        if (L->onPath[i] == 0) continue;
        const int j = PathEnd(L, i, len);
        if (j < 0) continue;
        Cand* g = L->candidates[i][j];
        if (L->onPath[i] == 2 && !g->absorbed && UseVariant(L, i, j)) g = L->candidates[j][i];
        if (g->absorbed && g->markIndexes != nullptr)
            for (int k = 0; k < p->marks && g->markIndexes[k] >= 0; ++k) {
                if (!own && p->claims[g->markIndexes[k]] != 0) return -1;
                p->claims[g->markIndexes[k]] = 1;
            }
        if (PtrVectorPush(p->glyphs, g) < 0 ||
            PtrVectorPush(p->leftCuts, reinterpret_cast<void*>(intptr_t{i})) < 0 ||
            PtrVectorPush(p->rightCuts, reinterpret_cast<void*>(intptr_t{j})) < 0)
            return 0;
    }
    AddLatticeDots(p->glyphs, p->added, p->claims, word, p->leftCuts, p->rightCuts, work, s);
    return 1;
}

void ShiftToPage(LatinGlyph* records, int n, const LatinState* s) {
    for (int k = 0; k < n; ++k) {
        records[k].top = static_cast<int16_t>(records[k].top + s->word.origin[1]);
        records[k].bottom = static_cast<int16_t>(records[k].bottom + s->word.origin[1]);
        records[k].left = static_cast<int16_t>(records[k].left + s->word.origin[0]);
        records[k].right = static_cast<int16_t>(records[k].right + s->word.origin[0]);
    }
}

// The path's glyphs as result records, one group, for the reading check only:
// the classifier's templates learn from the emitted path alone.
int FillTrialRecords(LatinGlyph* records, const PtrVector* glyphs, const LatinState* s) {
    int total = 0;
    for (int j = 0; j < glyphs->count; ++j) {
        auto* c = static_cast<Cand*>(glyphs->items[j]);
        const int need = c->count > 0 ? LigatureRecords(c->codes[0]) : 1;
        if (total + need > kMaxWordGlyphs) break;
        total += FillResultGlyph(&records[total], c, s);
    }
    for (int k = 0; k + 1 < total; ++k) records[k].next = &records[k + 1];
    if (total > 0) records[total - 1].next = nullptr;
    ShiftToPage(records, total, s);
    return total;
}

bool IsQuote(int code) { return code == '\'' || code == '"' || code == '`'; }

// Whether k..a is one glyph of the path whose cuts are marked in onPath.
bool BestPathGlyph(const uint8_t* onPath, int k, int a) {
    if (onPath[k] == 0 || onPath[a] == 0) return false;
    for (int i = k + 1; i < a; ++i)
        if (onPath[i] != 0) return false;
    return true;
}

// A path other than the best one: its cuts and mean lattice score.
struct OtherPath {
    int32_t sum, count;
    uint8_t cuts[kLatticeCuts];
    int length;
};

// Every path of good glyphs (lattice score 0 up to below kGoodScore) from cut
// 0 to len, up to kMaxOtherPaths of them, found depth first, sorted by mean
// score. Punctuation cut out of a letter (at a split cut) is no glyph of
// such a path, nor punctuation but quotes over ink that the best path (cuts
// marked in best) reads otherwise: the lexicon passes over punctuation at a
// word's ends, so a letter's piece read as ';' would make any rest a word.
// An opening quote may well read as one letter ('g') on the best path.
void FindOtherPaths(const GlyphLattice* L, int len, const Cand* word, const LatinState* s,
                    const uint8_t* best, std::vector<OtherPath>* out) {
    OtherPath current{};
    current.cuts[0] = 0;
    current.length = 1;
    int steps = 0;
    struct Walk {
        const GlyphLattice* L;
        int len;
        const Cand* word;
        const LatinState* s;
        const uint8_t* best;
        std::vector<OtherPath>* out;
        int* steps;
        void From(int k, OtherPath* p) {
            if (k == len) {
                out->push_back(*p);
                return;
            }
            for (int a = k + 1; a <= len; ++a) {
                if (static_cast<int>(out->size()) >= kMaxOtherPaths || ++*steps > kMaxPathSteps)
                    return;
                const Cand* c = L->candidates[k][a];
                const int v = L->score[k][a];
                if (c == nullptr || c->count <= 0 || v < 0 || v >= kGoodScore) continue;
                if (s->engine.tables.isPunctuation[c->codes[0] & 0xFF] != 0 &&
                    (IsLatticeSplitCut(word, k) || IsLatticeSplitCut(word, a) ||
                     (!IsQuote(c->codes[0]) && !BestPathGlyph(best, k, a))))
                    continue;
                p->sum += v;
                ++p->count;
                p->cuts[p->length++] = static_cast<uint8_t>(a);
                From(a, p);
                --p->length;
                --p->count;
                p->sum -= v;
            }
        }
    } walk{L, len, word, s, best, out, &steps};
    walk.From(0, &current);
    std::stable_sort(out->begin(), out->end(), [](const OtherPath& x, const OtherPath& y) {
        return int64_t{x.sum} * y.count < int64_t{y.sum} * x.count;
    });
}

}  // namespace

int NextLatticeThreshold(int T, int D) {
    T = T * kThresholdStepHalves / 2;
    if (T >= D) T = D;
    return T > kLastThreshold ? -1 : T;
}

void RunLatticeThresholds(int (*pass)(int T, void* context), void* context) {
    int T = kThresholdSeed, D = kFirstThreshold;
    for (;;) {
        T = NextLatticeThreshold(T, D);
        if (T < 0) return;
        const int worst = pass(T, context);
        if (worst == kLatticeAbort) return;
        D = worst == kLatticeNone ? T * kThresholdStepHalves / 2 : worst;
        if (T >= D) return;
    }
}

void MeasureLatticePieces(int16_t (*pieces)[4], const GlyphCandidate* word) {
    const int n = word->splitPaths->count;
    const int width = word->right - word->left + 1;
    const int rows = word->bottom - word->top + 1;
    for (int k = 0; k + 1 < n; ++k) {
        const SplitPath* l = PathAt(word->splitPaths, k);
        const SplitPath* r = PathAt(word->splitPaths, k + 1);
        int x0 = width, x1 = -1, y0 = -1, y1 = -1;
        for (int y = 0; y < rows; ++y) {
            const int from = MaxInt(l->rightCols[y], 0);
            const int to = MinInt(r->leftCols[y], width - 1);
            if (to < from || word->bitmap == nullptr) continue;
            int a, b;
            if (!RowInkSpan(word->bitmap + y * word->stride, from, to, &a, &b)) continue;
            x0 = MinInt(x0, a);
            x1 = MaxInt(x1, b);
            if (y0 < 0) y0 = y;
            y1 = y;
        }
        pieces[k][0] = static_cast<int16_t>(y0 < 0 ? -1 : x0);
        pieces[k][1] = static_cast<int16_t>(y0);
        pieces[k][2] = static_cast<int16_t>(x1);
        pieces[k][3] = static_cast<int16_t>(y1);
    }
}

void AddLatticeDots(PtrVector* glyphs, PtrVector* added, const int* claims,
                    const GlyphCandidate* word, PtrVector* leftCuts, PtrVector* rightCuts,
                    uint8_t* work, LatinState* s) {
    const int marks = MarkCount(s);
    for (int m = 0; m < marks; ++m) {
        if (claims[m] != 0) continue;
        const WordComponent* mark = MarkAt(s, m);
        int j = 0;
        while (j < glyphs->count && static_cast<const Cand*>(glyphs->items[j])->left < mark->left)
            ++j;
        if (j == 0) continue;
        const Cand* before = static_cast<const Cand*>(glyphs->items[j - 1]);
        if (mark->left > before->left && mark->left < before->right) {
            const int mid = (before->top + before->bottom) / 2;
            if (mark->top >= before->bottom || mark->bottom >= mid) continue;
            if (PieceOfGlyphTop(mark, before)) continue;
            const auto left = static_cast<int>(reinterpret_cast<intptr_t>(leftCuts->items[j - 1]));
            const auto right =
                static_cast<int>(reinterpret_cast<intptr_t>(rightCuts->items[j - 1]));
            if (InkRightOfMark(word, work, left, right, before, mark, s)) continue;
        } else {
            const Cand* at =
                static_cast<const Cand*>(glyphs->items[j < glyphs->count ? j : glyphs->count - 1]);
            const int mid = (at->top + at->bottom) / 2;
            if (mark->top >= at->bottom || mark->bottom >= mid) continue;
        }
        Cand* dot = NewGlyphCandidate();
        if (dot == nullptr) continue;
        if (PaintRunsToCandidate(dot, mark, nullptr) == 0) {
            FreeGlyphCandidate(dot);
            continue;
        }
        dot->codes[0] = '.';
        dot->count = 1;
        dot->score = 1;
        dot->distances[0] = kDotDistance;
        dot->firstInkRow = 0;
        dot->lastInkRow = static_cast<int16_t>(mark->bottom - mark->top);
        if (GlyphLeansRight(dot)) dot->codes[0] = ',';
        if (PtrVectorPush(added, dot) < 0) {
            FreeGlyphCandidate(dot);
            continue;
        }
        if (PtrVectorInsert(j, glyphs, dot) == 0) {
            --added->count;
            FreeGlyphCandidate(dot);
            continue;
        }
        // A dot has no cuts of its own.
        PtrVectorInsert(j, leftCuts, reinterpret_cast<void*>(intptr_t{-1}));
        PtrVectorInsert(j, rightCuts, reinterpret_cast<void*>(intptr_t{-1}));
    }
}

void ChooseCheckedLatticePath(GlyphLattice* L, int len, const GlyphCandidate* word, uint8_t* work,
                              const LatticeReadingCheck* check, LatinState* s) {
    const int marks = MarkCount(s);
    auto* trial = static_cast<LatinGlyph*>(std::calloc(kMaxWordGlyphs, sizeof(LatinGlyph)));
    auto* claims = static_cast<int*>(std::calloc(static_cast<size_t>(marks) + 1, sizeof(int)));
    PtrVector glyphs{}, added{}, leftCuts{}, rightCuts{};
    PathGlyphs p{&glyphs, &added, &leftCuts, &rightCuts, claims, marks};
    if (trial != nullptr && claims != nullptr && InitPtrVector(&glyphs) && InitPtrVector(&added) &&
        InitPtrVector(&leftCuts) && InitPtrVector(&rightCuts)) {
        const auto accepted = [&](bool own) {
            if (CollectPathGlyphs(L, len, word, work, &p, own, s) != 1) return false;
            const int n = FillTrialRecords(trial, &glyphs, s);
            return n > 0 && check->accept(trial, n, check->context);
        };
        if (!accepted(true)) {
            uint8_t best[kLatticeCuts];
            std::memcpy(best, L->onPath, sizeof best);
            std::vector<OtherPath> others;
            FindOtherPaths(L, len, word, s, best, &others);
            bool found = false;
            for (int k = 0; k < static_cast<int>(others.size()) && k < kMaxCheckedPaths && !found;
                 ++k) {
                const OtherPath& o = others[k];
                std::memset(L->onPath, 0, sizeof L->onPath);
                for (int c = 0; c < o.length; ++c) L->onPath[o.cuts[c]] = kOnPathCut;
                for (int c = 0; c + 1 < o.length; ++c)
                    if (L->candidates[o.cuts[c]][o.cuts[c + 1]]->absorbed)
                        L->onPath[o.cuts[c]] = kOnPathAbsorbed;
                if (std::memcmp(best, L->onPath, sizeof best) == 0) continue;
                found = accepted(false);
            }
            if (!found) std::memcpy(L->onPath, best, sizeof best);
        }
    }
    for (int i = 0; i < added.count; ++i) FreeGlyphCandidate(static_cast<Cand*>(added.items[i]));
    for (PtrVector* v : {&glyphs, &added, &leftCuts, &rightCuts}) std::free(v->items);
    std::free(claims);
    std::free(trial);
}

int SearchGlyphLattice(LatinGlyph* output, GlyphCandidate* word, LatinState* s,
                       const LatticeReadingCheck* check) {
    const int n = word->splitPaths != nullptr ? word->splitPaths->count : 0;
    if (n < 2 || n >= kLatticeCuts) return 0;
    const int len = n - 1;
    const int marks = MarkCount(s);
    const int width = word->right - word->left + 1, height = word->bottom - word->top + 1;
    GlyphLattice* L = NewGlyphLattice();
    auto* work = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height));
    auto* claims = static_cast<int*>(std::calloc(static_cast<size_t>(marks) + 1, sizeof(int)));
    auto* pieces =
        static_cast<int16_t(*)[4]>(std::calloc(static_cast<size_t>(n), sizeof(int16_t[4])));
    PtrVector counters{}, glyphs{}, added{}, leftCuts{}, rightCuts{}, group{}, groups{};
    const bool ready = L != nullptr && work != nullptr && claims != nullptr && pieces != nullptr &&
                       InitPtrVector(&counters) && InitPtrVector(&glyphs) &&
                       InitPtrVector(&added) && InitPtrVector(&leftCuts) &&
                       InitPtrVector(&rightCuts) && InitPtrVector(&group) && InitPtrVector(&groups);
    int written = 0;
    if (ready) {
        MeasureLatticePieces(pieces, word);
        const LineHypothesis& h = s->word.lineHypothesis;
        int t = height / kHeightDivisor;
        const int a = h.base != kLatticeNone && h.ascender != kLatticeNone ? h.base - h.ascender + 1
                                                                           : kLatticeNone;
        t = MinInt(t, a / kLineDivisor);
        const int x =
            h.base != kLatticeNone && h.xLine != kLatticeNone ? h.base - h.xLine + 1 : kLatticeNone;
        t = MinInt(t, x / kLineDivisor);
        int found = kLatticeNone;
        struct Pass {
            GlyphLattice* L;
            GlyphCandidate* word;
            PtrVector* counters;
            int a, x, t, len;
            const int16_t (*pieces)[4];
            uint8_t* work;
            LatinState* s;
            int* found;
        } pass{L, word, &counters, a, x, t, len, pieces, work, s, &found};
        RunLatticeThresholds(
            [](int T, void* context) {
                Pass& p = *static_cast<Pass*>(context);
                uint8_t scratch[kLatticeCuts];
                ClearBuiltMarks(p.L);
                if (BuildLattice(p.L, p.word, p.counters, T, p.a, p.x, p.t, p.pieces, p.work,
                                 p.s) == 0)
                    return kLatticeAbort;
                AdjustLatticeScores(p.L, p.len, p.word, p.work, p.counters, p.s);
                for (int round = 0;; ++round) {
                    ResetPaths(p.L);
                    *p.found = BestLatticePath(p.L, p.len, p.word, scratch, p.s);
                    if (*p.found == kLatticeAbort) {
                        *p.found = kLatticeNone;
                        return kLatticeAbort;
                    }
                    if (*p.found == kLatticeNone) return static_cast<int>(kLatticeNone);
                    MarkLatticePath(p.L, p.L->onPath, 0, p.len);
                    if (round < kMaxMarkRounds &&
                        ResolveSharedMarks(p.L, p.L->onPath, p.len, p.s) == 0)
                        continue;
                    return WorstPathScore(p.L, p.len);
                }
            },
            &pass);
        L->result = static_cast<int16_t>(found);
        if (found != kLatticeNone) {
            PathGlyphs path{&glyphs, &added, &leftCuts, &rightCuts, claims, marks};
            if (check != nullptr) ChooseCheckedLatticePath(L, len, word, work, check, s);
            if (CollectPathGlyphs(L, len, word, work, &path, true, s) == 1 &&
                PtrVectorPush(&groups, &glyphs) >= 0) {
                written = EmitLineGlyphs(output, &groups, s);
                ShiftToPage(output, written, s);
            }
        }
    }
    for (int i = 0; i < added.count; ++i) FreeGlyphCandidate(static_cast<Cand*>(added.items[i]));
    for (int i = 0; i < counters.count; ++i) std::free(counters.items[i]);
    for (PtrVector* v : {&counters, &glyphs, &added, &leftCuts, &rightCuts, &group, &groups})
        std::free(v->items);
    FreeGlyphLattice(L);
    std::free(work);
    std::free(claims);
    std::free(pieces);
    return written;
}

}  // namespace glyphcore
