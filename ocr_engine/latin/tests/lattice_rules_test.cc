// Lattice score rules: one case per rule, each a small lattice of candidates
// with the entries the rule must leave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "lattice_fixture.h"

using namespace glyphcore;
using glyphcore::testing::LatticeFixture;

namespace {

// Marks an entry the rule must remove from the lattice.
constexpr int kX = kLatticeNone;

// One candidate to Put. By default it is (0, 1), reads 'a' at 50, spans the full ink height 0 to
// 39 and keeps Put's own columns. flags goes into the first reading's result flags, and second
// adds a second reading with count 2.
struct CandSpec {
    int k = 0, a = 1;
    int code = 'a';
    int score = 50;
    int top = 0, bottom = 39;   // ink rows
    int left = -1, right = -1;  // -1: the cuts' columns
    int flags = 0;
    bool absorbed = false;
    // Written to pathCount[k][a] as 1 or 0. The "nothing fresh" case shows that with every entry
    // at 0 the rules leave all scores as they were.
    bool fresh = true;
    int second = 0;  // a second reading when set
};

// A change to one cut, made before any candidate is placed. Its row span is replaced, touchRows is
// set and flags is ORed in, so {1, 20, 22, 0} keeps cut 1's kind and limits it to rows 20 to 22.
struct CutSpec {
    int c;
    int topRow, bottomRow;
    int flags;  // added to the cut's kind
    int touchRows = 0;
};

// The expected value of score[k][a] after the rules, or kX when the entry must be gone.
struct Want {
    int k, a, entry;
};

struct RuleCase {
    const char* name;
    const char* cuts;
    std::vector<CandSpec> cands;
    std::vector<Want> want;
    // Optional; most cases keep the fixture's full-height cuts.
    std::vector<CutSpec> cutMods = {};
};

void Build(LatticeFixture& f, const RuleCase& c) {
    for (const CutSpec& m : c.cutMods) {
        SplitPath* p = f.Cut(m.c);
        p->topRow = static_cast<int16_t>(m.topRow);
        p->bottomRow = static_cast<int16_t>(m.bottomRow);
        p->flags |= m.flags;
        p->touchRows = static_cast<int16_t>(m.touchRows);
    }
    // Put resets the ink rows to the full height, so the spec's rows, columns, flags and second
    // reading are written over its result afterwards.
    for (const CandSpec& s : c.cands) {
        GlyphCandidate* g = f.Put(s.k, s.a, s.code, s.score);
        g->firstInkRow = static_cast<int16_t>(s.top);
        g->lastInkRow = static_cast<int16_t>(s.bottom);
        if (s.left >= 0) g->left = static_cast<int16_t>(s.left);
        if (s.right >= 0) g->right = static_cast<int16_t>(s.right);
        g->resultFlags[0] = static_cast<int16_t>(s.flags);
        g->absorbed = s.absorbed ? 1 : 0;
        if (s.second != 0) {
            g->codes[1] = static_cast<uint16_t>(s.second);
            g->count = 2;
        }
        // Set for every spec, so a case with fresh = false on all candidates leaves no entry
        // marked fresh.
        f.lattice->pathCount[s.k][s.a] = s.fresh ? 1 : 0;
    }
}

// Runs the score rules over cuts 0 to last, with nullptr as the fourth argument and, unless a test
// passes them, no counters.
void Adjust(LatticeFixture& f, const PtrVector* counters = nullptr) {
    const int last = f.word->splitPaths->count - 1;
    AdjustLatticeScores(f.lattice, last, f.word, nullptr, counters, f.state);
}

void Check(const LatticeFixture& f, const RuleCase& c) {
    for (const Want& w : c.want) {
        // The lattice entry is checked for every Want, kX included.
        EXPECT_EQ(f.lattice->score[w.k][w.a], w.entry) << "entry " << w.k << "," << w.a;
        const GlyphCandidate* g = f.lattice->candidates[w.k][w.a];
        // When a candidate still sits at the entry and its lower cut lies before the last cut, its
        // own score must match too. A removed entry therefore also needs that candidate to read
        // kLatticeNone.
        if (g != nullptr && (w.k < w.a ? w.k : w.a) < f.word->splitPaths->count - 1) {
            EXPECT_EQ(g->score, w.entry) << "candidate " << w.k << "," << w.a;
        }
    }
}

}  // namespace

TEST(LatinLatticeRules, CaseTable) {
    // Each case gives its name, the cut kinds, the candidates, the entries expected after the
    // rules and, for some, cut edits. For example, in "dot right of an r whose merge reads n" the
    // 'r' at 30 must rise to 60, the dot must go, and the merged 'n' must keep 40.
    const RuleCase cases[] = {
        {"punctuation between two split cuts is refused",
         "nssn",
         {{.k = 1, .a = 2, .code = ',', .score = 20, .top = 30, .bottom = 35}},
         {{1, 2, kX}}},
        {"dot right of an r whose merge reads n",
         "nsn",
         {{.k = 0, .a = 1, .code = 'r', .score = 30},
          {.k = 1, .a = 2, .code = '.', .score = 10, .top = 30},
          {.k = 0, .a = 2, .code = 'n', .score = 40}},
         {{0, 1, 60}, {1, 2, kX}, {0, 2, 40}}},
        {"the same with nothing fresh is left alone",
         "nsn",
         {{.k = 0, .a = 1, .code = 'r', .score = 30, .fresh = false},
          {.k = 1, .a = 2, .code = '.', .score = 10, .top = 30, .fresh = false},
          {.k = 0, .a = 2, .code = 'n', .score = 40, .fresh = false}},
         {{0, 1, 30}, {1, 2, 10}, {0, 2, 40}}},
        {"dot above a J whose merge also reads J",
         "nsn",
         {{.k = 0, .a = 1, .code = '.', .score = 10, .top = 0, .bottom = 5},
          {.k = 1, .a = 2, .code = 'J', .score = 50},
          {.k = 0, .a = 2, .code = 'J', .score = 60}},
         {{0, 1, kX}, {0, 2, 60}},
         {{1, 20, 22, 0}}},
        {"serif cut off a T whose rest reads T as the merge does",
         "nsn",
         {{.k = 0, .a = 1, .code = '\'', .score = -1, .top = 0, .bottom = 6},
          {.k = 1, .a = 2, .code = 'T', .score = 23, .top = 0, .bottom = 33},
          {.k = 0, .a = 2, .code = 'T', .score = 28, .top = 0, .bottom = 33}},
         {{0, 1, kX}, {0, 2, 22}},
         {{1, 0, 2, 0}}},
        {"quote of a quote's height touching a T stays",
         "nsn",
         {{.k = 0, .a = 1, .code = '\'', .score = -1, .top = 0, .bottom = 11},
          {.k = 1, .a = 2, .code = 'T', .score = 23, .top = 0, .bottom = 33},
          {.k = 0, .a = 2, .code = 'T', .score = 28, .top = 0, .bottom = 33}},
         {{0, 1, -1}, {0, 2, 56}},
         {{1, 0, 2, 0}}},
        {"in a slanted face a taller piece of the letter is refused too",
         "nsn",
         {{.k = 0, .a = 1, .code = '\'', .score = -1, .top = 0, .bottom = 11},
          {.k = 1, .a = 2, .code = 'n', .score = 23, .top = 0, .bottom = 33, .flags = 1},
          {.k = 0, .a = 2, .code = 'n', .score = 28, .top = 0, .bottom = 33, .flags = 1}},
         {{0, 1, kX}, {0, 2, 22}},
         {{1, 0, 2, 0}}},
        {"low comma beside an a that merges with it",
         "nnn",
         {{.k = 0, .a = 1, .code = 'a', .score = 30, .top = 10},
          {.k = 1,
           .a = 2,
           .code = ',',
           .score = 20,
           .top = 30,
           .bottom = 35,
           .left = 11,
           .right = 12},
          {.k = 0, .a = 2, .code = 'a', .score = 40}},
         {{0, 1, 60}, {1, 2, kX}}},
        {"dot under the reach of a merged T raises the T",
         "nnn",
         {{.k = 0, .a = 1, .code = '.', .score = 10, .top = 30},
          {.k = 0, .a = 2, .code = 'T', .score = 40, .top = 20}},
         {{0, 2, 80}, {0, 1, 10}}},
        {"tall dash between split cuts is refused",
         "nssn",
         {{.k = 1, .a = 2, .code = '-', .score = 30, .top = 10, .bottom = 29}},
         {{1, 2, kX}}},
        {"flat dash between split cuts stays",
         "nssn",
         {{.k = 1, .a = 2, .code = '-', .score = 30, .top = 20, .bottom = 22}},
         {{1, 2, 30}}},
        {"dash that is the bar of a t",
         "nsn",
         {{.k = 1, .a = 2, .code = '-', .score = 30, .top = 10, .bottom = 12},
          {.k = 0, .a = 2, .code = 't', .score = 50, .top = 5}},
         {{1, 2, kX}, {0, 2, 50}}},
        {"dash that is the bar of an f to its right",
         "nssn",
         {{.k = 1, .a = 2, .code = '-', .score = 30, .top = 10, .bottom = 12},
          {.k = 1, .a = 3, .code = 'f', .score = 50}},
         {{1, 2, kX}}},
        {"equals sign that is the arms of an F",
         "nsn",
         {{.k = 1, .a = 2, .code = '=', .score = 30, .top = 5, .bottom = 15},
          {.k = 0, .a = 2, .code = 'F', .score = 50, .top = 5}},
         {{1, 2, kX}}},
        {"t raises the stems cut out of it",
         "nssn",
         {{.k = 0, .a = 2, .code = 't', .score = 30},
          {.k = 0, .a = 1, .code = 'l', .score = 20},
          {.k = 1, .a = 2, .code = 'l', .score = 25}},
         {{0, 1, 40}, {1, 2, 50}, {0, 2, 30}}},
        {"comma whose left part reads as its merge",
         "nsn",
         {{.k = 0, .a = 1, .code = 'o', .score = 50},
          {.k = 1, .a = 2, .code = ',', .score = 30, .top = 30},
          {.k = 0, .a = 2, .code = 'o', .score = 60}},
         {{1, 2, kX}, {0, 2, 60}}},
        {"u before a much wider part is doubled",
         "nsn",
         {{.k = 0, .a = 1, .code = 'u', .score = 30, .top = 15},
          {.k = 1, .a = 2, .code = 'x', .score = 40, .left = 11, .right = 30}},
         {{0, 1, 60}},
         {{1, 0, 20, 0}}},
        {"m of n and a part with a mark is doubled",
         "nnn",
         {{.k = 0, .a = 2, .code = 'm', .score = 40},
          {.k = 0, .a = 1, .code = 'n', .score = 30},
          {.k = 1, .a = 2, .code = 'i', .score = 20, .absorbed = true}},
         {{0, 2, 80}}},
        {"dotted i raises the n it would merge into",
         "nsn",
         {{.k = 1, .a = 2, .code = 'i', .score = 30, .absorbed = true},
          {.k = 0, .a = 2, .code = 'n', .score = 40}},
         {{0, 2, 80}}},
        {"c and l favour the merged d",
         "nsn",
         {{.k = 0, .a = 1, .code = 'c', .score = 40},
          {.k = 1, .a = 2, .code = 'l', .score = 30},
          {.k = 0, .a = 2, .code = 'd', .score = 60}},
         {{0, 2, 29}}},
        {"c and J favour the merged g",
         "nsn",
         {{.k = 0, .a = 1, .code = 'c', .score = 40},
          {.k = 1, .a = 2, .code = 'J', .score = 30},
          {.k = 0, .a = 2, .code = 'g', .score = 60}},
         {{0, 2, 29}}},
        {"l, dash and l favour the merged H",
         "nssn",
         {{.k = 0, .a = 1, .code = 'l', .score = 40, .second = 'I'},
          {.k = 1, .a = 2, .code = '-', .score = 20, .top = 18, .bottom = 20},
          {.k = 2, .a = 3, .code = 'l', .score = 30, .second = 'I'},
          {.k = 0, .a = 3, .code = 'H', .score = 80}},
         {{0, 3, 20}}},
        {"dotted i beside an l disfavours the merged h",
         "nsn",
         {{.k = 0, .a = 1, .code = 'l', .score = 40},
          {.k = 1, .a = 2, .code = 'i', .score = 30, .absorbed = true},
          {.k = 0, .a = 2, .code = 'h', .score = 35}},
         {{0, 2, 41}}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case keeps one case's lattice and cuts from leaking into the next.
        LatticeFixture f(c.cuts);
        Build(f, c);
        // Build runs first because the rules read the candidates, pathCount values and cut edits
        // it leaves.
        Adjust(f);
        Check(f, c);
    }
}

TEST(LatinLatticeRules, ColonTallerThanTheLineBandIsDoubled) {
    LatticeFixture f("nn");
    // The line hypothesis is set before Build and Adjust. The colon keeps the default ink rows 0
    // to 39, which reach above the ascender at 10 and below the base at 30, and its 30 must double
    // to 60.
    f.state->word.lineHypothesis.ascender = 10;
    f.state->word.lineHypothesis.xLine = 20;
    f.state->word.lineHypothesis.base = 30;
    // A RuleCase written inline with no name and no wants; the score is checked by hand below.
    Build(f, {"", "nn", {{.k = 0, .a = 1, .code = ':', .score = 30}}, {}});
    Adjust(f);
    EXPECT_EQ(f.lattice->score[0][1], 60);
}

TEST(LatinLatticeRules, MSplitIntoRAndNLosesThePathBesideWellReadLetters) {
    // Counters of very different areas on a cut with both end marks: the 'm'
    // is 'r' and 'n', and must cost more than both together, for the path
    // takes the least mean per glyph: one above the worse part (41) still
    // gave "od" + 'm' the lower mean (51 / 3 against 70 / 4). Without the
    // counters it stays one letter and ends below both.
    const RuleCase c = {"m",
                        "nnnsn",
                        {{.k = 0, .a = 1, .code = 'o', .score = 5},
                         {.k = 1, .a = 2, .code = 'd', .score = 5},
                         {.k = 2, .a = 3, .code = 'r', .score = 40},
                         {.k = 3, .a = 4, .code = 'n', .score = 20},
                         {.k = 2, .a = 4, .code = 'm', .score = 38, .flags = 1}},
                        {},
                        {{3, 20, 21, 0x80}}};
    // The record lives on the stack and the vector holds only its address, so the record must
    // outlive both runs.
    MCounters record{};
    record.counterA[0] = 22;
    record.counterB[2] = 38;
    record.areaA = 100;
    record.areaB = 50;
    PtrVector counters{};
    ASSERT_EQ(InitPtrVector(&counters), 1);
    ASSERT_GE(PtrVectorPush(&counters, &record), 0);
    struct Case {
        const PtrVector* counters;
        int entry;
        const char* cuts;
    } cases[] = {{&counters, 61, "01234"}, {nullptr, 19, "0124"}};
    for (const Case& k : cases) {
        // Each run builds its own fixture, since Adjust changes the lattice.
        LatticeFixture f(c.cuts);
        Build(f, c);
        Adjust(f, k.counters);
        EXPECT_EQ(f.lattice->score[2][4], k.entry);
        // PathCuts reads the path only after a successful search, so a failed search ends the test
        // here.
        ASSERT_NE(f.Search(), kLatticeNone);
        EXPECT_EQ(f.PathCuts(), k.cuts) << k.entry;
    }
    // Only the vector's item storage is freed; the record itself is on the stack.
    std::free(counters.items);
}

TEST(LatinLatticeRules, RnSplitByCutColumns) {
    // Without the classifier's flag and counters, the cut's columns decide:
    // the left part's edge mostly at column 4 of an 'm' that starts at 1.
    LatticeFixture f("nsn");
    // Cut 1 gets flag 0x80 and a span of two rows, 20 to 21.
    SplitPath* p = f.Cut(1);
    p->flags |= 0x80;
    p->topRow = 20;
    p->bottomRow = 21;
    // The left edge sits at column 4 in every row except row 0, which keeps the cut's own column
    // 10.
    for (int r = 0; r < glyphcore::testing::kFixtureWordHeight; ++r) p->leftCols[r] = 4;
    p->leftCols[0] = 10;
    // The 'm' spans cuts 0 to 2, columns 1 to 20, so column 4 lies three columns into it.
    GlyphCandidate* m = f.Put(0, 2, 'm', 45);
    m->right = 20;
    // The counters are nullptr, so only the cut's columns can decide.
    EXPECT_TRUE(IsRnSplit(f.word, m, 1, nullptr));
    // Even columns: no split.
    for (int r = 0; r < glyphcore::testing::kFixtureWordHeight; ++r) p->leftCols[r] = 10;
    EXPECT_FALSE(IsRnSplit(f.word, m, 1, nullptr));
    // A long cut through the ink: no split.
    for (int r = 0; r < glyphcore::testing::kFixtureWordHeight; ++r) p->leftCols[r] = 4;
    // The cut now runs from row 20 to the word's last row, 39, instead of covering two rows.
    p->bottomRow = 39;
    EXPECT_FALSE(IsRnSplit(f.word, m, 1, nullptr));
}
