// Touching-glyph analysis: the turn measure, the outline tracer on rendered
// glyphs, and split paths on rendered letter pairs pushed together until they
// touch, where the boundary between the two letters is known exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/lines/components.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "test_pages.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace touching_test {

using namespace glyphcore;

namespace {

using State = latin_test::StateOwner;

ContourNode Node(int x, int y) {
    ContourNode n{};
    n.x = static_cast<int16_t>(x);
    n.y = static_cast<int16_t>(y);
    return n;
}

// One rendered glyph as an ink mask with its baseline row.
struct Mask {
    int width = 0, height = 0, baseline = 0;
    std::vector<uint8_t> ink;
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && ink[y * width + x];
    }
};

// Draws `ch` with its baseline on row 300 of a 400-pixel square page and renders it at 1 bit per
// pixel. It then copies only the text's box into the mask. The baseline is counted from the box's
// top, so a box starting at row 270 gives baseline 30.
Mask RenderGlyph(const std::string& ch, const std::string& font, double points) {
    constexpr int kSide = 400, kBase = 300;
    kvtest::Page page(kSide, kSide);
    const kvtest::Box b = page.text(40, kBase, ch, kvtest::TextStyle{font, points});
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    Mask m;
    m.width = b.width();
    m.height = b.height();
    m.baseline = kBase - b.top;
    // Ink is stored row by row, `width` bytes per row, each byte 0 or nonzero.
    m.ink.assign(static_cast<size_t>(m.width) * m.height, 0);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) m.ink[y * m.width + x] = img.ink(b.left + x, b.top + y);
    return m;
}

// Two glyphs on one baseline, the second moved left by `overlap` columns
// past touching distance (overlap 0: the ink columns abut).
struct Pair {
    // `width` is padded to a multiple of 8 so each packed row fills whole bytes; `height` includes
    // a margin above and below.
    int width = 0, height = 0;
    std::vector<uint8_t> packed;  // 1-bit rows, 1 = ink
    // `firstRight` is the last column of the first glyph's box and `secondLeft` the first column
    // of the second's; the test takes their midpoint as the true boundary.
    int firstRight = 0, secondLeft = 0;
};

Pair Compose(const Mask& a, const Mask& b, int overlap) {
    constexpr int kMargin = 8;
    Pair p;
    // Both glyphs must share one baseline row, so the taller ascent sets `base` and the deeper
    // descent sets `below`.
    const int base = std::max(a.baseline, b.baseline);
    const int below = std::max(a.height - a.baseline, b.height - b.baseline);
    p.height = base + below + 2 * kMargin;
    // Worked example with a.width 10: overlap 0 gives bx 18 and firstRight 17, so the boxes abut.
    // Overlap 1 gives bx 17, so both boxes hold column 17.
    const int ax = kMargin, bx = kMargin + a.width - overlap;
    // Rounds up to whole bytes, for example bx 17 + b.width 9 + margin 8 = 34 becomes 40.
    p.width = (bx + b.width + kMargin + 7) / 8 * 8;
    p.firstRight = ax + a.width - 1;
    p.secondLeft = bx;
    const int stride = p.width / 8;
    p.packed.assign(static_cast<size_t>(stride) * p.height, 0);
    auto put = [&](const Mask& m, int x0) {
        // Shifts each mask down so that its baseline lands on row kMargin + base.
        const int y0 = kMargin + base - m.baseline;
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                if (m.At(x, y))
                    p.packed[(y0 + y) * stride + (x0 + x) / 8] |=
                        static_cast<uint8_t>(0x80 >> ((x0 + x) % 8));
    };
    put(a, ax);
    put(b, bx);
    return p;
}

// A candidate boxing `comp`, painted with its runs; null when its bitmap
// cannot be had.
GlyphCandidate* ComponentCandidate(const WordComponent* comp) {
    // Copies the component's box, then gives the candidate a blank bitmap before painting the
    // runs. If that allocation fails, the candidate is freed here, so a caller owns only a
    // non-null result.
    GlyphCandidate* c = NewGlyphCandidate();
    c->left = comp->left;
    c->top = comp->top;
    c->right = comp->right;
    c->bottom = comp->bottom;
    if (!AllocBlankBitmap(c, nullptr)) {
        FreeGlyphCandidate(c);
        return nullptr;
    }
    PaintComponentRuns(c, comp);
    return c;
}

// The single main component of a packed image as an analysed candidate;
// null when the image holds more than one main component.
GlyphCandidate* Analysed(LatinState* s, const Pair& p, bool full, ComponentSet* set) {
    // The caller frees `set` whatever this returns, including when initialisation or the search
    // fails. Any count other than exactly one component makes the pair unusable, and it is
    // skipped.
    if (!InitComponentSet(set)) return nullptr;
    if (!FindWordComponents(static_cast<int16_t>(p.width), set, static_cast<int16_t>(p.height),
                            p.packed.data(), 2, s, 0) ||
        set->components.count != 1)
        return nullptr;
    GlyphCandidate* c =
        ComponentCandidate(static_cast<const WordComponent*>(set->components.items[0]));
    EXPECT_NE(c, nullptr) << "no bitmap for the component";
    if (c == nullptr) return nullptr;
    // The band's top and bottom rows are taken from entries 1 and 3 of the set's bounds.
    s->word.binding.bandTop = set->bounds[1];
    s->word.binding.bandBottom = set->bounds[3];
    s->word.lineHypothesis = LineHypothesis{-2, -2, -2, -2, 0};
    s->word.origin[0] = s->word.origin[1] = 0;
    // `full` selects the whole touching-glyph analysis; otherwise only the split-path search runs.
    // Either must return 1, but the candidate is returned even when that check fails.
    EXPECT_EQ(full ? AnalyseTouchingGlyph(c, 1, 1, s) : FindGlyphSplitPaths(c, 1, s), 1);
    return c;
}

// Mean column of the cut (image columns) over the cut rows where it parts
// ink on both sides; over all its cut rows when it parts none (a wide gap
// across a bowl says nothing about where the cut lies).
double CutColumn(const SplitPath* p, const GlyphCandidate* c) {
    // The path's top and bottom rows may come in either order. The range is clamped to the
    // candidate's rows, so an empty range leaves m at 0.
    const int from = std::max(0, std::min<int>(p->topRow, p->bottomRow));
    const int to = std::min(c->bottom - c->top, std::max<int>(p->topRow, p->bottomRow));
    auto ink = [&](int x, int r) {
        // Converts an image column to a bitmap column; rows `r` already count from the candidate's
        // top.
        const int bx = x - c->left;
        return bx >= 0 && bx <= c->right - c->left && c->bitmap[r * c->stride + bx] != 0;
    };
    double sum = 0, all = 0;
    int n = 0, m = 0;
    for (int r = from; r <= to; ++r) {
        // Takes the cut's centre on the row, for example left 20 and right 23 give 21.5.
        const double mid = (p->leftCols[r] + p->rightCols[r]) / 2.0;
        all += mid;
        ++m;
        if (ink(p->leftCols[r], r) && ink(p->rightCols[r], r)) {
            sum += mid;
            ++n;
        }
    }
    // Falls back in order: rows that part ink on both sides, then every row in range, then the
    // midpoint of maxLeft and minRight when no row is in range.
    if (n > 0) return sum / n;
    return m > 0 ? all / m : (p->maxLeft + p->minRight) / 2.0;
}

}  // namespace

// TurnAngle takes next, prev and node in that order and returns signed whole degrees. For
// (0,0),(3,4),(3,9) the steps are (3,4) then (0,5), with cos = 20/25. That is 36.87 degrees,
// turning the same way as right-then-down, so the result is -37.
TEST(LatinContour, TurnAngleOfStraightReversedAndRightTurns) {
    struct Case {
        int px, py, x, y, nx, ny, angle;
    };
    // y grows downward: right then up is a counter-clockwise turn on the page.
    const Case cases[] = {
        {0, 0, 5, 0, 10, 0, 0},  {0, 0, 5, 0, 0, 0, 180}, {0, 0, 5, 0, 5, -5, 90},
        {0, 0, 5, 0, 5, 5, -90}, {0, 0, 0, 5, 0, 10, 0},  {0, 0, 3, 4, 3, 9, -37},
        {0, 0, 5, 0, 5, 0, 0},  // no outgoing step
    };
    for (const Case& c : cases) {
        const ContourNode prev = Node(c.px, c.py), node = Node(c.x, c.y), next = Node(c.nx, c.ny);
        EXPECT_EQ(TurnAngle(&next, &prev, &node), c.angle)
            << c.px << "," << c.py << " " << c.x << "," << c.y << " " << c.nx << "," << c.ny;
    }
    // Nearly collinear long vectors: the quotient may round past 1.
    const ContourNode prev = Node(0, 0), node = Node(3000, 1), next = Node(6000, 2);
    // Both steps are (3000,1), so the normalised dot product sits at 1 and may round just above
    // it. The result must still stay within one degree of straight.
    const int a = TurnAngle(&next, &prev, &node);
    EXPECT_GE(a, -1);
    EXPECT_LE(a, 1);
}

TEST(LatinContour, TracesAreEightConnectedAndBounded) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const std::string font = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    State st;
    for (const char* text : {"rn", "W", "@", "mm", "g"}) {
        for (double pt : {12.0, 48.0, 96.0}) {
            const Mask m = RenderGlyph(text, font, pt);
            // Composing with an empty Mask draws nothing second, so the packed image holds just
            // this text with margins.
            const Pair p = Compose(m, Mask{}, 0);
            ComponentSet set;
            ASSERT_TRUE(InitComponentSet(&set));
            ASSERT_TRUE(FindWordComponents(static_cast<int16_t>(p.width), &set,
                                           static_cast<int16_t>(p.height), p.packed.data(), 2, st.s,
                                           0));
            for (int k = 0; k < set.components.count; ++k) {
                GlyphCandidate* c =
                    ComponentCandidate(static_cast<const WordComponent*>(set.components.items[k]));
                ASSERT_NE(c, nullptr);
                const int w = c->right - c->left + 1, h = c->bottom - c->top + 1;
                // Each list gets room for the box's area, capped at kMaxTracePoints.
                const int n = std::min(w * h, kMaxTracePoints);
                PointList* lists[4];
                for (PointList*& l : lists) {
                    l = static_cast<PointList*>(std::calloc(1, sizeof(PointList)));
                    ASSERT_TRUE(InitPointList(l, n));
                }
                c->lowerTrace = lists[0];
                c->upperTrace = lists[1];
                c->aboveList = lists[2];
                c->belowList = lists[3];
                const int ok = TraceOuterContours(c);
                const std::string what = std::string(text) + " " + std::to_string(pt);
                EXPECT_EQ(ok, 1) << what;
                for (int t = 0; t < 2 && ok; ++t) {
                    const PointList* l = t == 0 ? c->lowerTrace : c->upperTrace;
                    // The lower trace must run from endPoints[2] to endPoints[3], and the upper
                    // from endPoints[0] to endPoints[1].
                    const int16_t* start = c->endPoints[t == 0 ? 2 : 0][0];
                    const int16_t* end = c->endPoints[t == 0 ? 3 : 1][0];
                    EXPECT_LT(l->count, kMaxTracePoints) << what;
                    int px = start[0], py = start[1];
                    for (int i = 0; i < l->count; ++i) {
                        const ContourPoint& q = l->items[i];
                        // Each step must move to one of the 8 neighbours, never stay in place, and
                        // land on a boundary pixel.
                        EXPECT_LE(std::max(std::abs(q.x - px), std::abs(q.y - py)), 1) << what;
                        EXPECT_FALSE(q.x == px && q.y == py) << what;
                        EXPECT_TRUE(IsBoundaryPixel(q.x, c, q.y)) << what;
                        px = q.x;
                        py = q.y;
                    }
                    if (l->count > 0) {
                        EXPECT_EQ(px, end[0]) << what;
                        EXPECT_EQ(py, end[1]) << what;
                    }
                }
                // The above and below lists must hold exactly one entry per point of their traces.
                EXPECT_EQ(c->aboveList->count, c->lowerTrace->count);
                EXPECT_EQ(c->belowList->count, c->upperTrace->count);
                FreeGlyphCandidate(c);
            }
            FreeComponentSet(&set);
        }
    }
}

TEST(LatinContour, TraceListCapacityIsBounded) {
    // A 100 x 100 square has room for 7000 points, not 10000; its traces
    // follow the border.
    GlyphCandidate* c = NewGlyphCandidate();
    c->left = c->top = 0;
    c->right = c->bottom = 99;
    ASSERT_TRUE(AllocBlankBitmap(c, nullptr));
    // Fills the bitmap with ink; with corners as end points, the traces follow the square's
    // border.
    std::fill(c->bitmap, c->bitmap + 100 * 100, 255);
    const int16_t ends[4][2] = {{0, 0}, {99, 0}, {0, 99}, {99, 99}};
    for (int k = 0; k < 4; ++k) {
        c->endPoints[k][0][0] = ends[k][0];
        c->endPoints[k][0][1] = ends[k][1];
    }
    c->tracePairs = 1;
    State st;
    // Unlike Analysed, this passes 0 as the second argument. A solid square yields no split path,
    // yet its row ink extents are still filled: row 50 runs from column 0 to column 99.
    ASSERT_EQ(FindGlyphSplitPaths(c, 0, st.s), 1);
    EXPECT_EQ(c->splitPaths, nullptr);
    ASSERT_NE(c->leftInk, nullptr);
    EXPECT_EQ(c->leftInk[50], 0);
    EXPECT_EQ(c->rightInk[50], 99);
    FreeGlyphCandidate(c);
}

TEST(LatinSplitPathSearch, TouchingPairsAreCutAtTheirBoundary) {
    const char* faces[] = {"texgyretermes-regular.otf", "texgyreheros-regular.otf",
                           "texgyrepagella-regular.otf"};
    // A cut more than 2 columns from the boundary that falls on the side of one of these letters
    // counts as cutting through that letter.
    const std::string letters = "acehlmnorstuw";
    const std::string round = "oel";
    int pairs = 0, found = 0, through = 0, anyThrough = 0, pairsFast = 0, foundFast = 0;
    std::string misses, throughs;
    for (const char* face : faces) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(face));
        const std::string font = kvtest::tex_gyre_font(face);
        std::vector<Mask> masks;
        for (char ch : letters) masks.push_back(RenderGlyph(std::string(1, ch), font, 12));
        for (int overlap : {0, 1}) {  // tracking -1 and -2 px
            for (size_t i = 0; i < letters.size(); ++i) {
                for (size_t j = 0; j < letters.size(); ++j) {
                    const Pair p = Compose(masks[i], masks[j], overlap);
                    // Worked values: overlap 0 (17 and 18) gives a boundary at 17.5; overlap 1
                    // (both 17) gives 17.
                    const double boundary = (p.firstRight + p.secondLeft) / 2.0;
                    for (bool full : {true, false}) {
                        State st;
                        ComponentSet set;
                        // Pairs that do not form a single component are left out of every count,
                        // but their component set is still freed.
                        GlyphCandidate* c = Analysed(st.s, p, full, &set);
                        if (c != nullptr) {
                            // The best path is the accepted one nearest the boundary.
                            const SplitPath* best = nullptr;
                            double bestCol = 0;
                            for (int k = 0; c->splitPaths && k < c->splitPaths->count; ++k) {
                                const SplitPath* sp = PathAt(c->splitPaths, k);
                                if (sp->flags & kPathRejected) continue;
                                const double col = CutColumn(sp, c);
                                // The cut's side of the boundary picks the letter: the first
                                // letter if the column is left of the boundary, else the second.
                                const bool inRound = std::abs(col - boundary) > 2 &&
                                                     round.find(letters[col < boundary ? i : j]) !=
                                                         std::string::npos;
                                // Counts every accepted path through a round letter; this is only
                                // printed, never checked.
                                if (full && inRound) ++anyThrough;
                                if (best == nullptr ||
                                    std::abs(col - boundary) < std::abs(bestCol - boundary)) {
                                    best = sp;
                                    bestCol = col;
                                }
                            }
                            // The best path counts as found when its cut lies within 2 columns of
                            // the true boundary.
                            const bool near = best != nullptr && std::abs(bestCol - boundary) <= 2;
                            if (full && best != nullptr && !near &&
                                round.find(letters[bestCol < boundary ? i : j]) !=
                                    std::string::npos) {
                                ++through;
                                throughs += std::string(1, letters[i]) + letters[j] + " ";
                            }
                            if (full) {
                                ++pairs;
                                found += near;
                                if (!near) misses += std::string(1, letters[i]) + letters[j] + " ";
                            } else {
                                ++pairsFast;
                                foundFast += near;
                            }
                            FreeGlyphCandidate(c);
                        }
                        FreeComponentSet(&set);
                    }
                }
            }
        }
    }
    ASSERT_GT(pairs, 0);
    std::printf(
        "touching pairs: %d; full analysis cut within 2 columns: %d (%.1f%%); "
        "second-pass entry: %d of %d (%.1f%%); best path through o/e/l: %d; any accepted path "
        "through o/e/l: %d\n",
        pairs, found, 100.0 * found / pairs, foundFast, pairsFast,
        pairsFast ? 100.0 * foundFast / pairsFast : 0.0, through, anyThrough);
    std::printf("missed: %s\nthrough o/e/l: %s\n", misses.c_str(), throughs.c_str());
    // At least 80% of the full-analysis pairs must be cut near their boundary, for example 800 of
    // 1000.
    EXPECT_GE(found * 10, pairs * 8);
    // The best path of a full analysis must never pass through o, e or l; the offending pairs are
    // printed on failure.
    EXPECT_EQ(through, 0) << throughs;
}

}  // namespace touching_test
