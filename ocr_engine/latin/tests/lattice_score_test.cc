// Lattice row scoring: the score of a candidate from its readings, marks,
// shape and rejection, settled rows, and the cuts a good candidate reaches.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "lattice_fixture.h"

using namespace glyphcore;
using glyphcore::testing::LatticeFixture;

namespace {

// Gives c the readings (code, distance) in order, with classifier score.
void Readings(GlyphCandidate* c, int score, std::initializer_list<std::pair<int, int>> r) {
    c->count = 0;
    for (const auto& [code, distance] : r) {
        c->codes[c->count] = static_cast<uint16_t>(code);
        c->distances[c->count] = static_cast<uint16_t>(distance);
        c->resultFlags[c->count] = 0;
        ++c->count;
    }
    c->score = static_cast<int16_t>(score);
}

void ClearEntry(LatticeFixture& f, int k, int a) { f.lattice->score[k][a] = kLatticeNone; }

struct ScoreCase {
    const char* name;
    int score;
    std::initializer_list<std::pair<int, int>> readings;
    int want;
};

}  // namespace

TEST(LatinLatticeRow, ScoreFromReadings) {
    const ScoreCase cases[] = {
        // One confident reading: G = 30 + 10 raised to 50; m = 36 + 30.
        {"agreeing reading keeps its score", 30, {{'e', 30}}, 30},
        // G = 300 (disagreeing 'x'); m = 1 + 40, raised to half the score.
        {"raised score falls to the agreement bound", 300, {{'b', 40}, {'x', 300}}, 150},
        // G = 60; m = 69 + 50 = 119 < 'x' (120); doubled.
        {"rejected candidate scored from its code", kNoReading, {{'x', 50}}, 238},
        // f = 200: + 25.
        {"large distance costs", 200, {{'w', 200}}, 225},
        // Two agreeing class codes: h = (100 + 120) / 4 = 55, taken for class codes.
        {"class code takes the agreement mean", 100, {{3, 100}, {5, 120}}, 55},
        // 'c' and 'e' share a group, so G = 300 from 'x'; h = (60 + 70) / 4 = 32;
        // m = 4 + 32 = 36, raised to 80 / 2 = 40.
        {"agreeing pair lowers a high score", 80, {{'c', 60}, {'e', 70}, {'x', 400}}, 40},
        // Rejected 'x' (120) with a huge distance: 120 + 29925, doubled: clamped.
        {"huge distance stays in range", kNoReading, {{'x', 60000}}, kLatticeScoreMax},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        LatticeFixture f("nnn");
        GlyphCandidate* cand = f.Put(0, 1, 'a', 0);
        Readings(cand, c.score, c.readings);
        ClearEntry(f, 0, 1);
        ScoreLatticeRow(f.lattice, f.word, 0, 1, 50, f.state);
        EXPECT_EQ(cand->score, c.want);
        EXPECT_EQ(f.lattice->score[0][1], c.want);
    }
}

TEST(LatinLatticeRow, CandidateWithoutResultsReadsTilde) {
    for (int T : {50, 1000}) {
        LatticeFixture f("nnn");
        GlyphCandidate* c = f.Put(0, 1, 'a', 0);
        c->count = 0;
        c->score = kNoReading;
        ClearEntry(f, 0, 1);
        ScoreLatticeRow(f.lattice, f.word, 0, 1, T, f.state);
        EXPECT_EQ(c->codes[0], '~');
        EXPECT_EQ(c->count, 1);
        EXPECT_EQ(c->distances[0], 1000);
        EXPECT_EQ(c->score, 1000);
        EXPECT_EQ(f.lattice->score[0][1], 1000);
        EXPECT_EQ((f.Cut(1)->flags & kCutReached) != 0, T >= 1000) << T;
    }
}

TEST(LatinLatticeRow, CutsReachedWithinTheThreshold) {
    // 'a' at 40 reaches cut 1 under T = 50; 'b' at 90 does not reach cut 2;
    // a '.' at 90 does (marks get twice the threshold).
    LatticeFixture f("nnnn");
    Readings(f.Put(0, 1, 'a', 0), 40, {{'a', 40}});
    Readings(f.Put(0, 2, 'b', 0), 90, {{'b', 90}});
    Readings(f.Put(0, 3, '.', 0), 90, {{'.', 90}});
    for (int a = 1; a <= 3; ++a) ClearEntry(f, 0, a);
    ScoreLatticeRow(f.lattice, f.word, 0, 3, 50, f.state);
    EXPECT_NE(f.Cut(1)->flags & kCutReached, 0);
    EXPECT_EQ(f.Cut(2)->flags & kCutReached, 0);
    EXPECT_NE(f.Cut(3)->flags & kCutReached, 0);
}

TEST(LatinLatticeRow, RowMetAgainKeepsItsScores) {
    LatticeFixture f("nnnn");
    GlyphCandidate* first = f.Put(0, 1, 'a', 0);
    GlyphCandidate* second = f.Put(0, 2, 'w', 0);
    GlyphCandidate* third = f.Put(0, 3, 'w', 0);
    Readings(first, 30, {{'a', 30}});
    Readings(second, 200, {{'w', 200}});
    Readings(third, 200, {{'w', 200}});
    ClearEntry(f, 0, 1);
    ClearEntry(f, 0, 3);
    f.lattice->score[0][2] = 200;  // scored in an earlier pass
    ScoreLatticeRow(f.lattice, f.word, 0, 3, 50, f.state);
    EXPECT_EQ(first->score, 30);
    EXPECT_EQ(second->score, 200);  // settled: not raised to 225
    EXPECT_EQ(third->score, 200);   // and everything after it in the row
    EXPECT_EQ(f.lattice->score[0][3], 200);
}

TEST(LatinLatticeRow, VariantsAreScoredBesideTheirCandidates) {
    LatticeFixture f("nnn");
    GlyphCandidate* c = f.Put(0, 1, 'a', 0);
    GlyphCandidate* v = f.Put(1, 0, 'a', 0);
    Readings(c, 200, {{'w', 200}});
    Readings(v, 30, {{'e', 30}});
    ClearEntry(f, 0, 1);
    ClearEntry(f, 1, 0);
    ScoreLatticeRow(f.lattice, f.word, 0, 1, 50, f.state);
    EXPECT_EQ(f.lattice->score[0][1], 225);
    EXPECT_EQ(f.lattice->score[1][0], 30);
}

TEST(LatinLatticeRow, DotInAPieceOfItsOwnEarnsTheMarkFavour) {
    // 'i' over cuts 0..2: its dot (rows 2..5) and stem (rows 10..30) are the
    // candidates (0, 1) and (1, 2). A narrow 'i' gets half its score.
    LatticeFixture f("nsn");
    GlyphCandidate* dot = f.Put(0, 1, '.', 5);
    dot->firstInkRow = 2;
    dot->lastInkRow = 5;
    GlyphCandidate* stem = f.Put(1, 2, 'l', 20);
    stem->firstInkRow = 10;
    stem->lastInkRow = 30;
    GlyphCandidate* i = f.Put(0, 2, 'i', 0);
    Readings(i, 40, {{'i', 40}});
    i->firstInkRow = 2;
    i->lastInkRow = 30;
    i->left = 0;
    i->right = 5;
    for (int a = 1; a <= 2; ++a) ClearEntry(f, 0, a);
    f.lattice->score[1][2] = 20;  // the row of cut 1 is not scored here
    ScoreLatticeRow(f.lattice, f.word, 0, 2, 50, f.state);
    EXPECT_EQ(i->absorbed, 1);
    EXPECT_EQ(i->score, 20);

    // Overlapping ink rows: no favour; a wide 'i' that holds its mark gets 3/4.
    LatticeFixture g("nsn");
    GlyphCandidate* a = g.Put(0, 1, 'l', 20);
    GlyphCandidate* b = g.Put(1, 2, 'l', 20);
    a->firstInkRow = b->firstInkRow = 2;
    a->lastInkRow = b->lastInkRow = 30;
    GlyphCandidate* i2 = g.Put(0, 2, 'i', 0);
    Readings(i2, 40, {{'i', 40}});
    i2->firstInkRow = 2;
    i2->lastInkRow = 30;
    ClearEntry(g, 0, 1);
    ClearEntry(g, 0, 2);
    ScoreLatticeRow(g.lattice, g.word, 0, 2, 50, g.state);
    EXPECT_EQ(i2->absorbed, 0);
    EXPECT_EQ(i2->score, 40);
    LatticeFixture h("nn");
    GlyphCandidate* held = h.Put(0, 1, 'i', 0);
    Readings(held, 40, {{'i', 40}});
    held->absorbed = 1;
    held->right = 30;
    ClearEntry(h, 0, 1);
    ScoreLatticeRow(h.lattice, h.word, 0, 1, 50, h.state);
    EXPECT_EQ(held->score, 30);
}

TEST(LatinLatticeRow, ThinFullHeightLIsHalved) {
    struct Case {
        const char* name;
        int ascender, base, left, right, firstInk;
        int want;
    };
    const Case cases[] = {
        {"thin, full height", 0, 39, 1, 5, 0, 30},
        {"short of the ascender", 0, 39, 1, 5, 10, 60},
        {"lines unknown", kLatticeNone, 39, 1, 5, 0, 60},
        {"wide between natural cuts", 0, 39, 1, 20, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatticeFixture f("nn");
        f.state->word.lineHypothesis.ascender = c.ascender;
        f.state->word.lineHypothesis.base = c.base;
        GlyphCandidate* l = f.Put(0, 1, 'l', 0);
        Readings(l, 60, {{'l', 60}});
        l->left = static_cast<int16_t>(c.left);
        l->right = static_cast<int16_t>(c.right);
        l->firstInkRow = static_cast<int16_t>(c.firstInk);
        ClearEntry(f, 0, 1);
        ScoreLatticeRow(f.lattice, f.word, 0, 1, 50, f.state);
        EXPECT_EQ(l->score, c.want);
    }
    // Behind a split cut with a long cut through the ink: no halving.
    LatticeFixture f("sn");
    f.state->word.lineHypothesis.ascender = 0;
    f.state->word.lineHypothesis.base = 39;
    f.Cut(0)->topRow = 0;
    f.Cut(0)->bottomRow = 20;
    GlyphCandidate* l = f.Put(0, 1, 'l', 0);
    Readings(l, 60, {{'l', 60}});
    l->right = 30;
    ClearEntry(f, 0, 1);
    ScoreLatticeRow(f.lattice, f.word, 0, 1, 50, f.state);
    EXPECT_EQ(l->score, 60);
}

TEST(LatinLatticeRow, MarkReadWithoutClassifierKeepsItsScore) {
    LatticeFixture f("nsn");
    GlyphCandidate* dash = f.Put(0, 1, '-', kLatticeMarkScore);
    Readings(dash, kLatticeMarkScore, {{'-', 0}});
    ClearEntry(f, 0, 1);
    ScoreLatticeRow(f.lattice, f.word, 0, 1, 50, f.state);
    EXPECT_EQ(dash->score, kLatticeMarkScore);
    EXPECT_EQ(f.lattice->score[0][1], kLatticeMarkScore);
}

TEST(LatinLatticeRow, FlaggedReadingsShareGroupsOnlyForTheirCandidate) {
    // Three flagged readings 'n', 'u', 'x': 'n' counts as 'u' here, so two
    // agree: h = (80 + 90) / 4 = 42, taken since one piece is flagged.
    LatticeFixture f("nn");
    GlyphCandidate* c = f.Put(0, 1, 'n', 0);
    Readings(c, 80, {{'n', 80}, {'u', 90}, {'x', 300}});
    c->resultFlags[0] = c->resultFlags[1] = c->resultFlags[2] = 1;
    ClearEntry(f, 0, 1);
    ScoreLatticeRow(f.lattice, f.word, 0, 1, 50, f.state);
    EXPECT_EQ(c->score, 42);
    EXPECT_EQ(f.state->engine.tables.shapeGroup[static_cast<uint8_t>('n')], 'n');
    EXPECT_EQ(f.state->engine.tables.shapeGroup[static_cast<uint8_t>('k')], 'x');
}

// A capital whose small form has another shape, no taller than the x-height,
// is touching small letters read as one ("rv" as a perfect 'N'): it costs,
// in an ordinary word whose x line is known.
TEST(LatinLatticeRow, CapitalAtXHeightCosts) {
    struct Case {
        const char* name;
        int code, inkHeight, xLine, caseClass;
        int want;
    };
    // Base line 39, x line 12: x-height 28; 1.1 x that is 30.8.
    const Case cases[] = {
        {"'N' at x-height", 'N', 26, 12, 16, 100},
        {"'N' a tenth above x-height", 'N', 30, 12, 16, 100},
        {"'N' at capital height", 'N', 36, 12, 16, 0},
        {"'S' looks alike in both cases", 'S', 26, 12, 16, 0},
        {"small 'n'", 'n', 26, 12, 16, 0},
        {"word of capitals", 'N', 26, 12, 32, 0},
        {"x line unknown", 'N', 26, kLatticeNone, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatticeFixture f("nn");
        f.state->word.lineHypothesis.xLine = c.xLine;
        f.state->word.lineHypothesis.base = 39;
        f.state->word.caseClass = static_cast<uint8_t>(c.caseClass);
        GlyphCandidate* n = f.Put(0, 1, c.code, 0);
        Readings(n, 0, {{c.code, 0}, {'x', 200}});
        n->firstInkRow = static_cast<int16_t>(40 - c.inkHeight);
        n->lastInkRow = 39;
        ClearEntry(f, 0, 1);
        ScoreLatticeRow(f.lattice, f.word, 0, 1, 50, f.state);
        EXPECT_EQ(n->score, c.want);
    }
}
