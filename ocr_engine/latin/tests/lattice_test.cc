// Lattice best-path search: equality with an exhaustive search, tie order,
// lone marks, the dash-bar exception, path totals, shared marks and leftover
// marks placed as dots.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "lattice_fixture.h"

using namespace glyphcore;
using glyphcore::testing::LatticeFixture;

namespace {

// Candidate (k, a) reading `code` with lattice score `score`.
struct Entry {
    int k, a;
    char code;
    int score;
};

struct Segmentation {
    int64_t sum = 0;
    int64_t count = 0;
    uint32_t cutSet = 0;  // bit c for cut c of the path
    std::string cuts;
};

// Glyphs a step adds: a small mark read without the classifier or touching a
// split cut is a lone mark (no glyph), the double quote never is.
int StepGlyphs(const LatticeFixture& f, int k, int a) {
    const GlyphCandidate* c = f.lattice->candidates[k][a];
    const int code = c->codes[0] & 0xFF;
    const bool split = (f.Cut(k)->flags & kCutNatural) == 0 || (f.Cut(a)->flags & kCutNatural) == 0;
    const bool lone = f.state->engine.tables.smallMarkKind[code] != 0 && code != '"' &&
                      (f.lattice->score[k][a] == kLatticeMarkScore || split);
    return lone ? 0 : 1;
}

// Every segmentation of cuts 0..len into candidates with a score and at least
// one glyph, the lowest mean kept (exact comparison); on equal means the one
// holding the higher cut where they differ. count 0 when none exists.
Segmentation ExhaustiveBestMean(const LatticeFixture& f, int len) {
    const GlyphLattice* L = f.lattice;
    Segmentation best;
    for (uint32_t inner = 0; inner < (1u << (len - 1)); ++inner) {
        Segmentation s;
        s.cuts = "0";
        s.cutSet = 1u | (inner << 1) | (1u << len);
        int from = 0;
        bool ok = true;
        for (int c = 1; c <= len && ok; ++c) {
            if (c < len && (inner & (1u << (c - 1))) == 0) continue;
            if (L->score[from][c] == kLatticeNone) ok = false;
            if (ok && StepGlyphs(f, from, c) == 1) {
                s.sum += L->score[from][c];
                ++s.count;
            }
            s.cuts += static_cast<char>('0' + c);
            from = c;
        }
        if (!ok || s.count == 0) continue;
        const int64_t mine = s.sum * best.count, theirs = best.sum * s.count;
        if (best.count == 0 || mine < theirs || (mine == theirs && s.cutSet > best.cutSet))
            best = s;
    }
    return best;
}

// Random scores with gaps, ties (a narrow range), small marks (some read
// without the classifier) and, when splitCuts, split cuts among the natural.
void FillRandom(LatticeFixture& f, int len, std::mt19937& rng, int scoreRange) {
    constexpr int kMissingOneIn = 5, kMarkOneIn = 6, kUnclassifiedOneIn = 2;
    for (int k = 0; k < len; ++k) {
        for (int a = k + 1; a <= len; ++a) {
            if (rng() % kMissingOneIn == 0) continue;
            if (rng() % kMarkOneIn == 0) {
                const bool unclassified = rng() % kUnclassifiedOneIn == 0;
                f.Put(k, a, '.',
                      unclassified ? kLatticeMarkScore : static_cast<int>(rng() % scoreRange));
            } else {
                f.Put(k, a, 'a' + static_cast<int>(rng() % 26),
                      static_cast<int>(rng() % scoreRange));
            }
        }
    }
}

}  // namespace

// The search must find the exact lowest mean, break ties by the cut order,
// and leave the path so that marking and totals walk it. Forbidden pairs of
// lone marks are taken out of the table by the search itself, so the
// exhaustive search reads the table afterwards.
TEST(LatinLattice, BestPathEqualsExhaustiveSearchOnRandomTables) {
    std::mt19937 rng(20261213);
    constexpr int kRounds = 4000, kWideRange = 400, kNarrowRange = 6;
    for (int round = 0; round < kRounds; ++round) {
        const int n = 2 + static_cast<int>(rng() % 8);  // 2..9 cuts
        const int len = n - 1;
        std::string kinds(n, 'n');
        if (round % 2 == 1)
            for (int c = 1; c < len; ++c) kinds[c] = rng() % 3 == 0 ? 's' : 'n';
        LatticeFixture f(kinds);
        FillRandom(f, len, rng, round % 3 == 2 ? kNarrowRange : kWideRange);
        const int got = f.Search();
        const Segmentation want = ExhaustiveBestMean(f, len);
        SCOPED_TRACE("round " + std::to_string(round) + " cuts " + kinds);
        if (want.count == 0) {
            EXPECT_EQ(got, kLatticeNone);
            continue;
        }
        EXPECT_EQ(got, want.sum / want.count);
        EXPECT_EQ(f.PathCuts(), want.cuts);
        uint8_t scratch[kLatticeCuts];
        int32_t sum = 0, count = 0;
        LatticePathTotals(0, f.lattice, len, &sum, &count, scratch);
        EXPECT_EQ(sum, want.sum);
        EXPECT_EQ(count, want.count);
    }
}

namespace {

struct SearchCase {
    const char* name;
    const char* kinds;  // one letter per cut, as LatticeFixture takes them
    std::vector<Entry> entries;
    const char* path;  // the best path's cuts; nullptr when the case does not say
    int mean;
};

// The search over the case's candidates finds its mean and, where there is
// a path and the case names it, its path.
void ExpectSearch(const SearchCase& c) {
    SCOPED_TRACE(c.name);
    LatticeFixture f(c.kinds);
    for (const Entry& e : c.entries) f.Put(e.k, e.a, e.code, e.score);
    EXPECT_EQ(f.Search(), c.mean);
    if (c.path != nullptr && c.mean != kLatticeNone) {
        EXPECT_EQ(f.PathCuts(), c.path);
    }
}

}  // namespace

TEST(LatinLattice, BestMeanIsNotBuiltFromTheBestOfEachSpan) {
    // The best of 0..2 alone is 0|1|2 (mean 239.5), yet 0|2|3 (mean 138.5)
    // beats both it and the single candidate 0|3 (152).
    ExpectSearch({"best of each span",
                  "nnnn",
                  {{0, 1, 'a', 397},
                   {0, 2, 'b', 261},
                   {0, 3, 'c', 152},
                   {1, 2, 'd', 82},
                   {1, 3, 'e', 350},
                   {2, 3, 'f', 16}},
                  "023",
                  138});
}

TEST(LatinLattice, EqualMeansGoToTheSplitFoundLast) {
    const SearchCase cases[] = {
        {"split beats single on equal mean",
         "nnn",
         {{0, 1, 'a', 40}, {1, 2, 'a', 60}, {0, 2, 'a', 50}},
         "012",
         50},
        {"lower single stays",
         "nnn",
         {{0, 1, 'a', 40}, {1, 2, 'a', 60}, {0, 2, 'a', 49}},
         "02",
         49},
        {"later split point wins",
         "nnnn",
         {{0, 1, 'a', 20}, {1, 3, 'a', 40}, {0, 2, 'a', 40}, {2, 3, 'a', 20}},
         "023",
         30},
        {"all equal: finest",
         "nnnn",
         {{0, 1, 'a', 30},
          {1, 2, 'a', 30},
          {2, 3, 'a', 30},
          {0, 2, 'a', 30},
          {1, 3, 'a', 30},
          {0, 3, 'a', 30}},
         "0123",
         30},
        {"no segmentation", "nnnn", {{1, 2, 'a', 10}, {2, 3, 'a', 10}}, "", kLatticeNone},
    };
    for (const SearchCase& c : cases) ExpectSearch(c);
}

TEST(LatinLattice, LoneSmallMarkCountsNoGlyph) {
    // 'i' 30 then a dot cut off by a split path: the dot adds no glyph, so the
    // mean stays 30; read as the whole (score 50) it would be worse.
    LatticeFixture f("nsn");
    f.Put(0, 1, 'i', 30);
    f.Put(1, 2, '.', 5);
    f.Put(0, 2, 'i', 50);
    EXPECT_EQ(f.Search(), 30);
    EXPECT_EQ(f.lattice->pathCount[1][2], 0);
    EXPECT_EQ(f.lattice->pathCount[0][2], 1);
    EXPECT_EQ(f.PathCuts(), "012");

    const SearchCase cases[] = {
        // Between natural cuts a classified dot is a glyph; read without the
        // classifier (score -1) it is not.
        {"classified dot", "nnn", {{0, 1, 'a', 30}, {1, 2, '.', 10}}, nullptr, 20},
        {"dot read without the classifier",
         "nnn",
         {{0, 1, 'a', 30}, {1, 2, '.', kLatticeMarkScore}},
         nullptr,
         30},
        // The double quote is never a lone mark.
        {"double quote at a split cut", "nsn", {{0, 1, 'a', 30}, {1, 2, '"', 10}}, nullptr, 20},
    };
    for (const SearchCase& c : cases) ExpectSearch(c);
}

TEST(LatinLattice, TwoLoneMarksAroundASplitCutAreForbidden) {
    LatticeFixture f("nssn");
    f.Put(0, 1, 'a', 20);
    GlyphCandidate* left = f.Put(1, 2, '\'', 5);
    GlyphCandidate* right = f.Put(2, 3, '\'', 5);
    f.Put(1, 3, '"', 30);
    EXPECT_EQ(f.Search(), 25);
    EXPECT_EQ(f.lattice->score[1][2], kLatticeNone);
    EXPECT_EQ(f.lattice->score[2][3], kLatticeNone);
    EXPECT_EQ(left->score, kLatticeNone);
    EXPECT_EQ(right->score, kLatticeNone);
    EXPECT_EQ(f.PathCuts(), "013");
}

TEST(LatinLattice, BarReadApartAsDashKeepsTheWholeLetter) {
    // 't' over cuts 0..2; the same 't' on 0..1 plus a dash on 1..2 (a split
    // cut) would win on the mean, but the pair reaches barely beyond the
    // whole letter, so the single candidate stays.
    LatticeFixture f("nsn");
    GlyphCandidate* whole = f.Put(0, 2, 't', 60);
    GlyphCandidate* stem = f.Put(0, 1, 't', 40);
    GlyphCandidate* bar = f.Put(1, 2, '-', 40);
    whole->left = 0;
    whole->right = 19;
    stem->left = 0;
    stem->right = 17;
    bar->left = 8;
    bar->right = 19;
    // Reach max(|17 - 8| + 1, |0 - 19| + 1) = 20; 0 + 20 - 19 - 1 = 0 < 12 / 2.
    EXPECT_EQ(f.Search(), 60);
    EXPECT_EQ(f.PathCuts(), "02");

    // A dash that sticks out well beyond the letter is a glyph of its own.
    bar->right = 40;
    whole->right = 19;
    // Reach max(10, 41) = 41; 0 + 41 - 19 - 1 = 21 >= 33 / 2.
    EXPECT_EQ(f.Search(), 40);
    EXPECT_EQ(f.PathCuts(), "012");
}

TEST(LatinLattice, PathTotalsCountStepsOfASingleBestSpanAsOneGlyph) {
    // Span 1..3 is best as the single candidate (1, 3), yet the path of 0..3
    // split at 2 walks 1 -> 2 -> 3: those steps count as one glyph of their
    // mean score, rounded up.
    LatticeFixture f("nnnn");
    f.Put(0, 1, 'a', 10);
    f.Put(1, 2, 'b', 11);
    f.Put(2, 3, 'c', 20);
    f.Put(1, 3, 'd', 5);
    GlyphLattice* L = f.lattice;
    for (int k = 0; k <= 3; ++k) L->pathSum[k][k] = 0;
    L->pathCount[0][1] = L->pathCount[1][2] = L->pathCount[2][3] = L->pathCount[1][3] = 1;
    L->pathCount[0][2] = 2;
    L->pathSplit[0][2] = 1;
    L->pathSplit[0][3] = 2;
    uint8_t scratch[kLatticeCuts];
    int32_t sum = 0, count = 0;
    LatticePathTotals(0, L, 3, &sum, &count, scratch);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sum, 10 + (11 + 20 + 1) / 2);
}

TEST(LatinLattice, PathSumsBeyondSixteenBitsStayExact) {
    constexpr int kCuts = 99, kScore = 30000;
    LatticeFixture f(std::string(kCuts, 'n'));
    for (int k = 0; k + 1 < kCuts; ++k) f.Put(k, k + 1, 'a', kScore);
    EXPECT_EQ(f.Search(), kScore);
    EXPECT_EQ(f.lattice->pathSum[0][kCuts - 1], static_cast<int32_t>(kScore) * (kCuts - 1));
}

TEST(LatinLattice, MarkedPathFlagsGlyphsThatAbsorbedMarks) {
    LatticeFixture f("nnnn");
    f.Put(0, 1, 'a', 10);
    f.Put(1, 3, 'i', 10)->absorbed = 1;
    f.Put(1, 2, 'b', 90);
    f.Put(2, 3, 'c', 90);
    ASSERT_EQ(f.Search(), 10);
    uint8_t onPath[kLatticeCuts] = {};
    MarkLatticePath(f.lattice, onPath, 0, 3);
    EXPECT_EQ(onPath[0], 1);
    EXPECT_EQ(onPath[1], 2);
    EXPECT_EQ(onPath[2], 0);
    EXPECT_EQ(onPath[3], 1);
}

TEST(LatinLattice, SharedMarkStaysWithTheLastOwner) {
    LatticeFixture f("nnnn");
    PtrVector marks{};
    ASSERT_EQ(InitPtrVector(&marks), 1);
    WordComponent dot{};
    ASSERT_GE(PtrVectorPush(&marks, &dot), 0);
    f.state->word.marks = &marks;
    auto owner = [&](int k, int a, int variantScore) {
        GlyphCandidate* c = f.Put(k, a, 'i', 20);
        c->absorbed = 1;
        c->markIndexes = static_cast<int16_t*>(std::malloc(sizeof(int16_t)));
        c->markIndexes[0] = 0;
        GlyphCandidate* v = f.Put(a, k, 'l', variantScore);
        return std::pair{c, v};
    };
    auto [first, firstPlain] = owner(0, 1, 35);
    f.Put(1, 2, 'n', 20);
    auto [last, lastPlain] = owner(2, 3, 45);
    ASSERT_EQ(f.Search(), 20);
    uint8_t onPath[kLatticeCuts] = {};
    MarkLatticePath(f.lattice, onPath, 0, 3);
    EXPECT_EQ(ResolveSharedMarks(f.lattice, onPath, 3, f.state), 0);
    EXPECT_EQ(f.lattice->candidates[0][1], firstPlain);
    EXPECT_EQ(f.lattice->score[0][1], 35);
    EXPECT_EQ(f.lattice->candidates[2][3], last);
    EXPECT_EQ(f.lattice->score[2][3], 20);

    // Searched again, the path holds the mark once: nothing to correct.
    for (auto& row : f.lattice->pathSplit)
        for (int16_t& v : row) v = kLatticeNone;
    ASSERT_NE(f.Search(), kLatticeNone);
    uint8_t again[kLatticeCuts] = {};
    MarkLatticePath(f.lattice, again, 0, 3);
    EXPECT_EQ(ResolveSharedMarks(f.lattice, again, 3, f.state), 1);
    f.state->word.marks = nullptr;
    std::free(marks.items);
    (void)first;
    (void)lastPlain;
}

TEST(LatinLattice, ScoresClampIntoTheUsableRange) {
    const struct {
        int64_t in;
        int out;
    } cases[] = {{-5, 0},        {0, 0},         {123, 123},
                 {32767, 32767}, {70000, 32767}, {int64_t{1} << 40, 32767}};
    for (const auto& c : cases) EXPECT_EQ(ClampLatticeScore(c.in), c.out) << c.in;
}

TEST(LatinLattice, FreshLatticeHoldsNothing) {
    GlyphLattice* L = NewGlyphLattice();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->result, kLatticeNone);
    EXPECT_EQ(L->score[98][99], kLatticeNone);
    EXPECT_EQ(L->pathSplit[99][0], kLatticeNone);
    EXPECT_EQ(L->candidates[5][7], nullptr);
    EXPECT_EQ(L->onPath[3], 0);
    FreeGlyphLattice(L);
    FreeGlyphLattice(nullptr);
}

namespace {

// A check that accepts one reading and records, in order, every reading it
// was offered.
struct RecordingCheck {
    std::string accepts;
    std::vector<std::string> offered;
    static bool Accept(const LatinGlyph* glyphs, int count, void* context) {
        auto* c = static_cast<RecordingCheck*>(context);
        std::string read;
        for (int i = 0; i < count; ++i) read += static_cast<char>(glyphs[i].codes[0]);
        c->offered.push_back(read);
        return read == c->accepts;
    }
};

}  // namespace

TEST(LatinLattice, RefusedBestReadingGivesWayToTheFirstAcceptedOtherPath) {
    // A blurred "rt" that reads 'n' a little better than 'r' and 't': "an"
    // (mean 29) is the best path, "art" (mean 33) the lexicon word.
    const std::vector<Entry> blurred = {
        {0, 1, 'a', 16}, {1, 2, 'r', 23}, {2, 3, 't', 62}, {1, 3, 'n', 42}, {0, 3, 'm', 150}};
    struct Case {
        const char* name;
        std::string kinds;
        std::vector<Entry> entries;
        std::string accepts;
        std::vector<std::string> offered;  // in order, the best path first
        std::string path;                  // cuts marked afterwards
    };
    const Case cases[] = {
        {"best reading accepted: nothing else offered", "nnnn", blurred, "an", {"an"}, "013"},
        {"other path accepted", "nnnn", blurred, "art", {"an", "art"}, "0123"},
        {"nothing accepted: the best path stays", "nnnn", blurred, "xyz", {"an", "art"}, "013"},
        {"a glyph scoring kGoodScore or worse is never offered",
         "nnnn",
         {{0, 1, 'a', 16}, {1, 2, 'r', 23}, {2, 3, 't', 100}, {1, 3, 'n', 42}},
         "art",
         {"an"},
         "013"},
        {"others by rising mean score",
         "nnnn",
         {{0, 1, 'a', 10}, {1, 3, 'n', 10}, {0, 2, 'o', 40}, {2, 3, 'l', 40}, {1, 2, 'r', 30}},
         "ol",
         {"an", "arl", "ol"},
         "023"},
        {"punctuation at a split cut is no glyph of another path",
         "nssn",
         {{0, 1, ':', 0}, {1, 3, 'n', 50}, {0, 2, 's', 47}, {2, 3, 't', 70}, {1, 2, ',', 20}},
         "st",
         {":n", "st"},
         "023"},
        // A worn 'a' whose bowl came apart: the lexicon passes over a leading
        // ';', so "we" would make a word of the rest.
        {"punctuation over ink the best path reads as a letter is no glyph of another path",
         "nnnn",
         {{0, 2, 'a', 31}, {2, 3, 'e', 20}, {0, 1, ';', 75}, {1, 2, 'w', 55}},
         ";we",
         {"ae"},
         "023"},
        {"quotes the best path reads as a letter stay",
         "nnnn",
         {{0, 2, 'g', 66}, {2, 3, 'Q', 29}, {0, 1, '\'', 55}, {1, 2, '\'', 87}},
         "''Q",
         {"gQ", "''Q"},
         "0123"},
        {"punctuation the best path reads there too stays",
         "nnnn",
         {{0, 1, '(', 10}, {1, 3, 'n', 42}, {1, 2, 'r', 23}, {2, 3, 't', 62}},
         "(rt",
         {"(n", "(rt"},
         "0123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatticeFixture f(c.kinds);
        for (const Entry& e : c.entries) f.Put(e.k, e.a, e.code, e.score);
        const int len = static_cast<int>(c.kinds.size()) - 1;
        ASSERT_NE(f.Search(), kLatticeNone);
        MarkLatticePath(f.lattice, f.lattice->onPath, 0, len);
        RecordingCheck record{c.accepts, {}};
        const LatticeReadingCheck check{RecordingCheck::Accept, &record};
        std::vector<uint8_t> work(static_cast<size_t>(f.word->right + 1) *
                                  glyphcore::testing::kFixtureWordHeight);
        ChooseCheckedLatticePath(f.lattice, len, f.word, work.data(), &check, f.state);
        EXPECT_EQ(record.offered, c.offered);
        std::string cuts;
        for (int k = 0; k <= len; ++k)
            if (f.lattice->onPath[k] != 0) cuts += static_cast<char>('0' + k);
        EXPECT_EQ(cuts, c.path);
    }
}

// A leftover mark over a path glyph becomes a dot only where a dot, accent or
// quote can stand: not within the letter's columns at its own ink top, where
// it is a stroke end cut off by the threshold (the top terminal of an 's').
TEST(LatinLattice, LeftoverMarkAtALettersOwnTopIsNoDot) {
    struct Case {
        const char* name;
        int16_t left, top, right, bottom;
        int dots;
    };
    // The letter: columns 0-15, box rows 0-32, ink rows 10-32.
    const Case cases[] = {
        {"terminal level with the ink top", 8, 10, 13, 15, 0},
        {"terminal a row above the ink top", 8, 9, 13, 14, 0},
        {"mark rising by less than half its height", 8, 8, 13, 13, 0},
        {"mark rising by half its height", 8, 7, 13, 12, 1},
        {"dot clear above the letter", 5, 2, 9, 6, 1},
        {"mark reaching past the letter's right edge", 10, 10, 18, 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatticeFixture f("nn");
        GlyphCandidate* s = NewGlyphCandidate();
        s->left = 0;
        s->right = 15;
        s->top = 0;
        s->bottom = 32;
        s->firstInkRow = 10;
        s->lastInkRow = 32;
        s->count = 1;
        s->codes[0] = 's';
        WordComponent mark{};
        mark.left = c.left;
        mark.top = c.top;
        mark.right = c.right;
        mark.bottom = c.bottom;
        PtrVector marks{}, glyphs{}, added{}, leftCuts{}, rightCuts{};
        for (PtrVector* v : {&marks, &glyphs, &added, &leftCuts, &rightCuts})
            ASSERT_EQ(InitPtrVector(v), 1);
        ASSERT_GE(PtrVectorPush(&marks, &mark), 0);
        ASSERT_GE(PtrVectorPush(&glyphs, s), 0);
        // No cuts: the glyph is not cut again, so no ink is found right of the mark.
        ASSERT_GE(PtrVectorPush(&leftCuts, reinterpret_cast<void*>(intptr_t{-1})), 0);
        ASSERT_GE(PtrVectorPush(&rightCuts, reinterpret_cast<void*>(intptr_t{-1})), 0);
        f.state->word.marks = &marks;
        const int claims[2] = {0, 0};
        AddLatticeDots(&glyphs, &added, claims, f.word, &leftCuts, &rightCuts, nullptr, f.state);
        EXPECT_EQ(added.count, c.dots);
        EXPECT_EQ(glyphs.count, 1 + c.dots);
        f.state->word.marks = nullptr;
        for (int i = 0; i < added.count; ++i)
            FreeGlyphCandidate(static_cast<GlyphCandidate*>(added.items[i]));
        FreeGlyphCandidate(s);
        for (PtrVector* v : {&marks, &glyphs, &added, &leftCuts, &rightCuts}) std::free(v->items);
    }
}
