// Verdicts on the narrow and accented candidates of the glyph path search, and
// the finishing passes, over small word fixtures with built split paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "glyphcore_latin/lines/components.h"
#include "glyphcore_latin/touching/path_rules.h"
#include "path_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace narrow_verdicts_test {

using namespace glyphcore;
using namespace glyphcore::testing;

namespace {

struct SizeCase {
    int band;  // text band bottom - top
    int w, h;
    bool reread;
    bool small;
};

}  // namespace

TEST(NarrowVerdicts, SmallCandidateBySize) {
    // max((B + 1) / 4, 6); during re-recognition also half the x height.
    const SizeCase cases[] = {
        {39, 10, 10, false, true}, {39, 11, 10, false, false}, {39, 10, 11, false, false},
        {19, 6, 6, false, true},   {19, 7, 6, false, false},   {39, 10, 10, true, false},
        {39, 8, 8, true, true},
    };
    for (const SizeCase& c : cases) {
        PathWord w;
        w.s()->word.binding.bandBottom = static_cast<int16_t>(c.band);
        w.s()->call.rereadFlag = c.reread ? 1 : 0;
        w.s()->word.lineHypothesis = LineHypothesis{-2, 10, 26, -2, 0};  // x height 17
        w.SetN({'.', 1, 2, 0, c.h - 1, 0, c.w - 1});
        EXPECT_EQ(IsSmallCandidate(w.s(), w.N()), c.small)
            << "band " << c.band << " " << c.w << "x" << c.h << (c.reread ? " reread" : "");
    }
}

TEST(NarrowVerdicts, LowDashAndMarkBesideSplit) {
    PathWord w;  // word ink rows 0..29
    w.SetCut({1, true});
    w.SetCut({2, true});
    w.ps.S = 2;
    w.SetN({'-', 1, 2, 11, 12, 10, 19});
    EXPECT_TRUE(IsLowDash(w.ps, 1, w.N()));  // top 11 > 30 / 3
    w.SetN({'-', 1, 2, 10, 11, 10, 19});
    EXPECT_FALSE(IsLowDash(w.ps, 1, w.N()));
    w.SetN({'-', 1, 2, 11, 12, 10, 19});
    EXPECT_FALSE(IsLowDash(w.ps, 0, w.N())) << "behind a split cut";
    // A speck high beside a split cut: at most 5 x 5 behind it, 6 x 6 before.
    w.SetN({'.', 1, 2, 2, 6, 10, 14});
    EXPECT_TRUE(IsMarkBesideSplit(w.ps, 0, w.N()));
    w.SetN({'.', 1, 2, 2, 7, 10, 14});
    EXPECT_FALSE(IsMarkBesideSplit(w.ps, 0, w.N()));
    w.ps.S = 3;
    w.SetN({'.', 1, 2, 2, 7, 10, 15});
    EXPECT_TRUE(IsMarkBesideSplit(w.ps, 1, w.N()));
    w.SetN({'.', 1, 2, 9, 12, 10, 15});
    EXPECT_FALSE(IsMarkBesideSplit(w.ps, 1, w.N())) << "not in the upper third";
}

TEST(NarrowVerdicts, UpperPieceOffTheMarkPlaceIsASplinter) {
    // Ascender line 0, x line 10: a mark's top lies within (10 + 1) / 2 rows
    // of the ascender line, its foot on or above the x line, taller than half
    // its width.
    struct Case {
        const char* what;
        int ascender, top, bot, right;
        bool splinter;
    } cases[] = {
        {"an accent where accents stand", 0, 1, 5, 3, false},
        {"the ascender line unknown", -2, 1, 5, 3, true},
        {"flat: twice as wide as tall", 0, 1, 2, 3, true},
        {"its top five rows under the ascender line", 0, 5, 8, 3, true},
        {"its top four rows under the ascender line", 0, 4, 8, 3, false},
        {"reaching under the x line", 0, 2, 11, 3, true},
    };
    for (const Case& c : cases) {
        PathWord w;
        w.s()->word.lineHypothesis = LineHypothesis{c.ascender, 10, 26, -2, 0};
        w.SetN({'.', 1, 2, c.top, c.bot, 0, c.right});
        EXPECT_EQ(IsSplinterOffMarkPlace(w.s(), w.N()), c.splinter) << c.what;
    }
}

TEST(NarrowVerdicts, GraveIWithLowCutReadsI) {
    PathWord w;
    w.SetCut({0, false, 2, 8});
    w.SetN({236, 40, 50, 5, 24});
    FixGraveI(w.ps, 0, w.N());
    EXPECT_EQ(w.N()->codes[0], 'i');  // 8 < 24 - 40 / 3
    w.SetCut({0, false, 2, 12});
    w.SetN({236, 40, 50, 5, 24});
    FixGraveI(w.ps, 0, w.N());
    EXPECT_EQ(w.N()->codes[0], 236);
    w.SetCut({0, true, 2, 8});
    w.SetN({236, 40, 50, 5, 24});
    FixGraveI(w.ps, 0, w.N());
    EXPECT_EQ(w.N()->codes[0], 236) << "a natural cut";
}

namespace {

// Cuts a piece of the fixture word as the search does and judges it.
int Judge(PathWord& w, int Y, int S, GlyphCandidate** out) {
    w.ps.S = S;
    GlyphCandidate* N = CutPart(w.ps, Y, S);
    EXPECT_NE(N, nullptr);
    const int v = JudgeNarrowCandidate(Y, N, w.ps);
    *out = N;
    return v;
}

}  // namespace

TEST(NarrowVerdicts, SmallPiecesAreReadByPlaceWithoutTheClassifier) {
    struct Case {
        const char* what;
        int x0, y0, x1, y1;  // ink inside piece 1 (columns 10..19)
        int code;
        int verdict;
    } cases[] = {
        {"low dot between natural cuts ends the loop", 12, 21, 17, 29, '.', kVerdictTake},
        {"low flat piece between natural cuts is a dash taken", 11, 25, 18, 26, '-', kVerdictTake},
        {"dot at the word's top is a quote", 12, 0, 15, 5, '\'', kVerdictKeep},
        {"high mark above the middle reads a quote", 12, 3, 15, 9, '\'', kVerdictKeep},
    };
    for (const Case& c : cases) {
        PathWord w(5, 60, 30);
        w.s()->word.binding.bandBottom = 39;  // pieces up to 10 x 10 are small
        w.SetCut({0, true});
        w.SetCut({1, true});
        w.Ink(c.x0, c.y0, c.x1, c.y1);
        w.Ink(0, 0, 5, 29);  // the word's ink spans rows 0..29
        GlyphCandidate* N = nullptr;
        EXPECT_EQ(Judge(w, 0, 1, &N), c.verdict) << c.what;
        EXPECT_EQ(N->codes[0], c.code) << c.what;
        EXPECT_EQ(N->score, kScoreReadDirect) << c.what;
        FreeGlyphCandidate(N);
    }
}

TEST(NarrowVerdicts, SmallUpperPieceBehindSplitWithUnknownLinesIsRejected) {
    PathWord w(5, 60, 30);
    w.s()->word.binding.bandBottom = 39;
    w.SetCut({0, false, 0, 12});
    w.SetCut({1, true});
    w.Ink(12, 1, 15, 5);
    GlyphCandidate* N = nullptr;
    EXPECT_EQ(Judge(w, 0, 1, &N), kVerdictReject);
    FreeGlyphCandidate(N);
}

TEST(NarrowVerdicts, FlatPieceBetweenNaturalCutsIsATakenDash) {
    // Too wide to be small, at most max(H / 4, 6) tall and twice as wide,
    // its top below a third of the word: a dash that ends the candidate loop.
    PathWord w(2, 60, 30);
    w.SetCut({0, true});
    w.SetCut({1, true});
    // Cut 1 at column 20 bounds piece 1 to columns 10..19; widen it.
    for (int y = 0; y < 30; ++y) {
        w.path(1)->leftCols[y] = 39;
        w.path(1)->rightCols[y] = 40;
    }
    w.path(1)->maxLeft = 39;
    w.path(1)->minRight = 40;
    w.Ink(11, 14, 38, 17);
    GlyphCandidate* N = nullptr;
    EXPECT_EQ(Judge(w, 0, 1, &N), kVerdictTake);
    EXPECT_EQ(N->codes[0], '-');
    FreeGlyphCandidate(N);
}

namespace {

GlyphCandidate* OutGlyph(int code, int score, int left, int right, int top, int bottom) {
    GlyphCandidate* g = NewGlyphCandidate();
    g->codes[0] = static_cast<uint16_t>(code);
    g->count = 1;
    g->score = static_cast<int16_t>(score);
    g->left = static_cast<int16_t>(left);
    g->right = static_cast<int16_t>(right);
    g->top = static_cast<int16_t>(top);
    g->bottom = static_cast<int16_t>(bottom);
    g->firstInkRow = 0;
    g->lastInkRow = static_cast<int16_t>(bottom - top);
    return g;
}

struct Mark {
    WordComponent c{};
    InkRun run{};
    Mark(int l, int t, int r, int b) {
        c.left = static_cast<int16_t>(l);
        c.top = static_cast<int16_t>(t);
        c.right = static_cast<int16_t>(r);
        c.bottom = static_cast<int16_t>(b);
        InitPtrVector(&c.runs);
        for (int y = t; y <= b; ++y) {
            auto* run = new InkRun{static_cast<int16_t>(l), static_cast<int16_t>(r),
                                   static_cast<int16_t>(y), &c};
            PtrVectorPush(&c.runs, run);
        }
    }
    ~Mark() {
        for (int i = 0; i < c.runs.count; ++i) delete static_cast<InkRun*>(c.runs.items[i]);
        std::free(c.runs.items);
    }
};

}  // namespace

TEST(FinishingPasses, LeftoverMarksBecomeDotsOnlyBesideGlyphs) {
    // Two glyphs over pieces 0..1 and 2..5; a mark after the first glyph at
    // its middle height, and a mark left of every glyph.
    PathWord w(5, 60, 30);
    Mark inGap(22, 12, 24, 15);
    Mark leftOfAll(0, 12, 1, 15);
    PtrVector marks{};
    InitPtrVector(&marks);
    PtrVectorPush(&marks, &leftOfAll.c);
    PtrVectorPush(&marks, &inGap.c);
    w.s()->word.marks = &marks;
    PtrVectorPush(w.ps.output, OutGlyph('a', 20, 2, 19, 5, 24));
    PtrVectorPush(w.ps.output, OutGlyph('b', 20, 26, 59, 0, 24));
    const int left[] = {1, -1}, right[] = {5, 1};  // emission order: right glyph first
    int claims[3] = {};
    FlagLeftoverComponents(claims, w.ps, left, right, 2);
    EXPECT_EQ(claims[0], 0) << "a mark left of every glyph";
    EXPECT_EQ(claims[1], 1);
    AddLeftoverDots(claims, w.ps);
    ASSERT_EQ(w.ps.output->count, 3);
    const auto* dot = static_cast<GlyphCandidate*>(w.ps.output->items[1]);
    EXPECT_EQ(dot->codes[0], '.');
    EXPECT_EQ(dot->left, 22);
    EXPECT_EQ(dot->distances[0], 400);
    EXPECT_EQ(inGap.c.pixelCount, 1) << "the mark is used now";
    EXPECT_EQ(leftOfAll.c.pixelCount, 0);
    w.s()->word.marks = nullptr;
    std::free(marks.items);
}

TEST(FinishingPasses, MarkWithGlyphInkBesideItStaysUnflagged) {
    PathWord w(5, 60, 30);
    // The glyph spans pieces 0..2 (columns 0..29) with ink right of the mark.
    w.Ink(14, 3, 20, 8);
    Mark m(10, 3, 12, 8);
    PtrVector marks{};
    InitPtrVector(&marks);
    PtrVectorPush(&marks, &m.c);
    w.s()->word.marks = &marks;
    PtrVectorPush(w.ps.output, OutGlyph('d', 20, 0, 29, 0, 29));
    const int left[] = {-1}, right[] = {2};
    int claims[2] = {};
    FlagLeftoverComponents(claims, w.ps, left, right, 1);
    EXPECT_EQ(claims[0], 0);
    w.s()->word.marks = nullptr;
    std::free(marks.items);
}

TEST(FinishingPasses, ForcedRunsJoinOverSplitCutsOnly) {
    for (bool split : {true, false}) {
        PathWord w(2, 60, 30);
        if (!split) {
            w.SetCut({0, true});
            w.SetCut({1, true});
        }
        w.Ink(2, 5, 7, 24);
        w.Ink(12, 5, 17, 24);
        w.Ink(30, 5, 50, 24);
        PtrVectorPush(w.ps.output, OutGlyph('~', kScoreForced, 0, 9, 0, 29));
        PtrVectorPush(w.ps.output, OutGlyph('~', kScoreForced, 10, 19, 0, 29));
        PtrVectorPush(w.ps.output, OutGlyph('~', kScoreForced, 20, 59, 0, 29));
        int left[] = {1, 0, -1};
        int count = 3;
        JoinForcedRuns(left, &count, w.ps);
        EXPECT_EQ(w.ps.output->count, split ? 1 : 3) << (split ? "split" : "natural");
        EXPECT_EQ(count, w.ps.output->count);
        for (int i = 0; i < w.ps.output->count; ++i) {
            const auto* g = static_cast<GlyphCandidate*>(w.ps.output->items[i]);
            EXPECT_EQ(g->resultFlags[0] & kDoubtful, kDoubtful);
            EXPECT_EQ(g->distances[0], 400);
            EXPECT_EQ(g->bitmap, nullptr);
        }
        EXPECT_EQ(left[count - 1], -1) << "the first glyph keeps the word's left edge";
    }
}

}  // namespace narrow_verdicts_test
