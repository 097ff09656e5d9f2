// Touching-glyph analysis on drawn shapes: the polygon of an outline, the
// cut-point marks, the pair measures, the piece check, pruning and the
// reduced-scale analysis.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "glyphcore_latin/words/zones.h"

// Names of this file stay apart from those of the files compiled with it.
namespace split_geometry_test {

using namespace glyphcore;

namespace {

struct State {
    LatinState* s = nullptr;
    explicit State(int bandTop = 0, int bandBottom = 23) {
        EXPECT_EQ(CreateLatinState(&s, 101, 0, 0, 0), 0);
        s->word.binding.bandTop = static_cast<int16_t>(bandTop);
        s->word.binding.bandBottom = static_cast<int16_t>(bandBottom);
    }
    ~State() { DestroyLatinState(s); }
};

// A candidate drawn from rows of '#' (ink) and '.', with its outline's end
// points taken as a component's: leftmost and rightmost column, first and
// last row touching each.
GlyphCandidate* Drawn(const std::vector<std::string>& rows) {
    GlyphCandidate* c = NewGlyphCandidate();
    c->left = c->top = 0;
    c->right = static_cast<int16_t>(rows[0].size() - 1);
    c->bottom = static_cast<int16_t>(rows.size() - 1);
    AllocBlankBitmap(c, nullptr);
    int lx = 1 << 20, rx = -1, lf = 0, ll = 0, rf = 0, rl = 0;
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] != '#') continue;
            c->bitmap[y * c->stride + x] = 255;
            const int xi = static_cast<int>(x), yi = static_cast<int>(y);
            if (xi < lx) {
                lx = xi;
                lf = ll = yi;
            } else if (xi == lx) {
                ll = yi;
            }
            if (xi > rx) {
                rx = xi;
                rf = rl = yi;
            } else if (xi == rx) {
                rl = yi;
            }
        }
    const int pts[4][2] = {{lx, lf}, {rx, rf}, {lx, ll}, {rx, rl}};
    for (int k = 0; k < 4; ++k) {
        c->endPoints[k][0][0] = static_cast<int16_t>(pts[k][0]);
        c->endPoints[k][0][1] = static_cast<int16_t>(pts[k][1]);
    }
    c->tracePairs = 1;
    return c;
}

// Traces the candidate into fresh lists (as the analysis does).
bool Traced(GlyphCandidate* c) {
    const int n = std::min((c->right + 1) * (c->bottom + 1), kMaxTracePoints);
    PointList** lists[4] = {&c->lowerTrace, &c->upperTrace, &c->aboveList, &c->belowList};
    for (PointList** l : lists) {
        *l = static_cast<PointList*>(std::calloc(1, sizeof(PointList)));
        if (!InitPointList(*l, n)) return false;
    }
    return TraceOuterContours(c) == 1;
}

SplitPath* Cut(int h, int w, int leftCol, int rightCol, int top, int bottom) {
    SplitPath* p = NewSplitPath(h);
    for (int r = 0; r < h; ++r) {
        p->leftCols[r] = static_cast<int16_t>(leftCol);
        p->rightCols[r] = static_cast<int16_t>(rightCol);
    }
    (void)w;
    p->minRight = static_cast<int16_t>(rightCol);
    p->maxLeft = static_cast<int16_t>(leftCol);
    p->topRow = static_cast<int16_t>(top);
    p->bottomRow = static_cast<int16_t>(bottom);
    return p;
}

// The contour polygon of a drawn candidate; frees the ring and the candidate.
struct Polygon {
    GlyphCandidate* c;
    bool traced;
    ContourNode* ring = nullptr;
    ContourNode* first = nullptr;
    State st;
    explicit Polygon(const std::vector<std::string>& rows) : c(Drawn(rows)), traced(Traced(c)) {
        if (traced) first = BuildContourPolygon(c, &ring, st.s);
    }
    ~Polygon() {
        std::free(ring);
        FreeGlyphCandidate(c);
    }
    Polygon(const Polygon&) = delete;
    Polygon& operator=(const Polygon&) = delete;
};

PtrVector* NewList() {
    auto* v = static_cast<PtrVector*>(std::calloc(1, sizeof(PtrVector)));
    InitPtrVector(v);
    return v;
}

}  // namespace

TEST(LatinPolygon, SquareOutlineGivesAConvexPolygon) {
    const Polygon p(std::vector<std::string>(20, std::string(20, '#')));
    ASSERT_TRUE(p.traced);
    ASSERT_NE(p.first, nullptr);
    int vertices = 0, positive = 0;
    const ContourNode* v = p.first;
    do {
        ++vertices;
        // The polygon runs counter-clockwise on the page: convex corners turn
        // positive, straight stretches not at all.
        const int a = TurnAngle(v->next, v->prev, v);
        EXPECT_GE(a, 0);
        positive += a > 0;
        v = v->next;
    } while (v != p.first && vertices < 1000);
    EXPECT_GE(vertices, 3);
    EXPECT_GE(positive, 3);
}

TEST(LatinPolygon, LongStraightStretchesAreSplit) {
    // 300 columns of a 2-row bar: no stretch may run 126 pixels or more.
    const Polygon p(std::vector<std::string>(2, std::string(300, '#')));
    ASSERT_TRUE(p.traced);
    ASSERT_NE(p.first, nullptr);
    const ContourNode* v = p.first;
    int n = 0;
    do {
        EXPECT_LT(std::max(std::abs(v->dx), std::abs(v->dy)), 126);
        v = v->next;
    } while (v != p.first && ++n < 10000);
}

TEST(LatinContour, PartnersLieAcrossInnerGaps) {
    // A bar with a slot: a lower point under the slot has the top of its ink
    // run as partner; under solid columns the run's top is on the upper
    // outline itself, so there is none.
    GlyphCandidate* c =
        Drawn({"..........", "##########", "##......##", "##########", "##########"});
    ASSERT_TRUE(Traced(c));
    ASSERT_EQ(c->aboveList->count, c->lowerTrace->count);
    int underSlot = 0, solid = 0;
    for (int i = 0; i < c->aboveList->count; ++i) {
        const ContourPoint& p = c->lowerTrace->items[i];
        const ContourPoint& a = c->aboveList->items[i];
        if (p.y != 4) continue;
        if (p.x >= 2 && p.x <= 7) {
            ++underSlot;
            EXPECT_EQ(a.x, p.x);
            EXPECT_EQ(a.y, 3);
        } else {
            ++solid;
            EXPECT_EQ(a.x, -1) << p.x;
        }
    }
    EXPECT_GT(underSlot, 0);
    EXPECT_GT(solid, 0);
    FreeGlyphCandidate(c);
}

TEST(LatinContour, EqualEndPointsGiveNoRingAndNoPaths) {
    GlyphCandidate* c = Drawn({"#"});
    State st;
    ASSERT_EQ(AnalyseTouchingGlyph(c, 1, 1, st.s), 1);
    EXPECT_EQ(c->splitPaths, nullptr);
    EXPECT_EQ(c->lowerTrace, nullptr);
    FreeGlyphCandidate(c);
}

TEST(LatinCutPoints, FlatBandTopsAndShortBands) {
    // Two columns of a steady bar at rows 2..3 and a tall stem: with the band
    // length f = 1 (band of 3 rows) even a single column makes a band.
    GlyphCandidate* c = Drawn({
        "......###.",
        "......###.",
        "##########",
        "##########",
        "......###.",
        "......###.",
    });
    ASSERT_TRUE(Traced(c));
    State st(0, 2);  // f = min(8, 3 / 3) = 1
    MarkFlatBands(st.s, c);
    int bandTops = 0;
    for (int i = 0; i < c->upperTrace->count; ++i) {
        const ContourPoint& p = c->upperTrace->items[i];
        if (p.cls == kClassFlatBand) {
            ++bandTops;
            EXPECT_EQ(p.y, p.x < 6 ? 2 : 0) << p.x;
        }
    }
    EXPECT_GT(bandTops, 0);
    FreeGlyphCandidate(c);
}

TEST(LatinCutPoints, NotchesAtListEndsAreNeverMarked) {
    GlyphCandidate* c = Drawn({"####", "####"});
    PointList* below = static_cast<PointList*>(std::calloc(1, sizeof(PointList)));
    PointList* above = static_cast<PointList*>(std::calloc(1, sizeof(PointList)));
    ASSERT_TRUE(InitPointList(below, 8));
    ASSERT_TRUE(InitPointList(above, 8));
    // A below list rising to row 3 at entries 2..3 between rows 6: a notch
    // (top) inside the chain, and a chain that starts at entry 0.
    const int ys[] = {6, 6, 3, 3, 6, 6};
    for (int i = 0; i < 6; ++i)
        below->items[below->count++] =
            ContourPoint{static_cast<int16_t>(i), static_cast<int16_t>(ys[i]), 0, 0, 0};
    c->belowList = below;
    c->aboveList = above;
    MarkInnerNotches(c);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(below->items[i].marks & kMarkLowerType, (i == 2 || i == 3) ? kMarkLowerType : 0)
            << i;
    FreeGlyphCandidate(c);
}

TEST(LatinSplitMeasures, PartnersAndLineCrossings) {
    // Two stems joined at the bottom: "U" shape.
    GlyphCandidate* c = Drawn({
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "########",
        "########",
    });
    ASSERT_TRUE(Traced(c));
    // An upper point at the bottom of the cup finds the lower point on the
    // last row straight below it.
    int cup = -1;
    for (int j = 0; j < c->upperTrace->count; ++j)
        if (c->upperTrace->items[j].x == 4 && c->upperTrace->items[j].y == 4) cup = j;
    ASSERT_GE(cup, 0);
    const int i = MatchLowerPoint(cup, c, 0);
    ASSERT_GE(i, 0);
    EXPECT_EQ(c->lowerTrace->items[i].x, 4);
    EXPECT_EQ(c->lowerTrace->items[i].y, 5);
    int segments = 0, rows = 0;
    EXPECT_EQ(CountLineCrossings(i, c, cup, &segments, &rows), 0);
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(HasSeveralRuns(c, 4), 0);
    EXPECT_EQ(CountRunsBetween(c->upperTrace->items[cup], c, c->lowerTrace->items[i]), 1);
    FreeGlyphCandidate(c);
}

TEST(LatinSplitMeasures, KeepCheapestKeepsOrderOfTheLeast) {
    std::vector<CostEntry> list = {{1, 10, 5}, {2, 11, 3}, {3, 12, 7}, {4, 13, 3}};
    EXPECT_EQ(KeepCheapest(&list), 3);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].lowerIndex, 2);
    EXPECT_EQ(list[1].lowerIndex, 4);
}

TEST(LatinSplitPieces, EmptyPieceRejectsItsLeftPath) {
    GlyphCandidate* c = Drawn({"###.....###", "###.....###", "###.....###"});
    c->splitPaths = NewList();
    // Paths at columns 4|5 and 6|7: the piece between them holds no ink.
    PtrVectorPush(c->splitPaths, Cut(3, 11, 4, 5, 0, 2));
    PtrVectorPush(c->splitPaths, Cut(3, 11, 6, 7, 1, 1));
    CheckSplitPieces(c);
    EXPECT_TRUE(PathAt(c->splitPaths, 0)->flags & kPathRejected);
    EXPECT_FALSE(PathAt(c->splitPaths, 1)->flags & kPathRejected);
    EXPECT_EQ(PathAt(c->splitPaths, 1)->topRow, 1);
    EXPECT_EQ(PathAt(c->splitPaths, 1)->bottomRow, 1);
    FreeGlyphCandidate(c);
}

TEST(LatinSplitPrune, SinglePathIsLeftAloneAndDuplicatesGo) {
    State st;
    st.s->word.lineHypothesis = LineHypothesis{0, 10, 20, -2, 0};
    GlyphCandidate* c = Drawn({"##########", "##########", "##########"});
    std::vector<ColumnEdge> columns(10);
    c->splitPaths = NewList();
    SplitPath* only = Cut(3, 10, 4, 5, 0, 2);
    only->longestTouch = 100;  // would be rejected by the touch test
    PtrVectorPush(c->splitPaths, only);
    PruneSplitPaths(c, columns.data(), 1, st.s);
    EXPECT_FALSE(only->flags & kPathRejected);
    only->longestTouch = 0;
    PtrVectorPush(c->splitPaths, Cut(3, 10, 4, 5, 0, 2));
    PruneSplitPaths(c, columns.data(), 1, st.s);
    EXPECT_TRUE(PathAt(c->splitPaths, 0)->flags & kPathRejected);
    EXPECT_FALSE(PathAt(c->splitPaths, 1)->flags & kPathRejected);
    FreeGlyphCandidate(c);
}

TEST(LatinReducedAnalysis, ReduceAndExpand) {
    std::vector<std::string> rows(45, std::string(61, '.'));
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 61; ++x)
            if (x < 20 || x > 40 || y > 40) rows[y][x] = '#';
    GlyphCandidate* full = Drawn(rows);
    GlyphCandidate* reduced = NewGlyphCandidate();
    std::vector<uint8_t> buffer(31 * 23);
    ASSERT_EQ(ReduceCandidate(full, reduced, 2, buffer.data()), 1);
    EXPECT_EQ(reduced->right, 30);
    EXPECT_EQ(reduced->bottom, 22);
    EXPECT_EQ(reduced->ownsBitmap, 0);
    EXPECT_EQ(reduced->endPoints[1][0][0], 60 / 2);
    EXPECT_EQ(ReduceCandidate(nullptr, reduced, 2, buffer.data()), 0);
    // A reduced path down the middle of the gap comes back at full size with
    // every field set.
    reduced->splitPaths = NewList();
    SplitPath* p = Cut(23, 31, 13, 17, 0, 19);
    p->upperIndex = 7;
    p->lowerIndex = 9;
    p->flags = kPathBothMarks;
    PtrVectorPush(reduced->splitPaths, p);
    ASSERT_EQ(ExpandReducedSplitPaths(full, reduced, 2), 1);
    ASSERT_NE(full->splitPaths, nullptr);
    ASSERT_EQ(full->splitPaths->count, 1);
    const SplitPath* e = PathAt(full->splitPaths, 0);
    EXPECT_EQ(e->flags, kPathBothMarks);
    EXPECT_EQ(e->upperIndex, 7);
    EXPECT_EQ(e->lowerIndex, 9);
    EXPECT_EQ(e->topRow, 0);
    EXPECT_EQ(e->bottomRow, 38);
    EXPECT_EQ(e->leftCols[0], 26);
    EXPECT_EQ(e->rightCols[0], 34);
    EXPECT_LE(e->maxLeft, e->minRight);
    reduced->bitmap = nullptr;
    FreeGlyphCandidate(reduced);
    FreeGlyphCandidate(full);
}

}  // namespace split_geometry_test
