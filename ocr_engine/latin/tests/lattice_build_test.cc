// Lattice candidate building and the search over a word: row stops, t/f
// repair, closed starts, 'm' counters, threshold passes, and rendered words
// read through the whole lattice.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "box_union.h"
#include "glyphcore_latin/lattice/lattice.h"
#include "glyphcore_latin/lattice/rerecognize.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "lattice_fixture.h"
#include "test_pages.h"
#include "test_state.h"

using namespace glyphcore;
using glyphcore::testing::LatticeFixture;

namespace {

// Places a candidate through the fixture for row k ending at cut a, then sets its left and right
// columns. The row-stop cases compare these columns as widths. The values are narrowed to int16_t,
// so callers keep them in that range.
GlyphCandidate* Reading(LatticeFixture& f, int k, int a, int code, int score, int left, int right) {
    GlyphCandidate* c = f.Put(k, a, code, score);
    c->left = static_cast<int16_t>(left);
    c->right = static_cast<int16_t>(right);
    return c;
}

// A glyph's reading as these tests compare it. Without a line estimate the
// lattice leaves the x-height look-alikes (x X, w W) in either case and a
// round letter as 'o' or '0' (the classifier's map drops the aspect that
// tells them apart); the word passes that follow the lattice settle both.
char Folded(int code) { return code == '0' ? 'o' : static_cast<char>(std::tolower(code)); }

}  // namespace

// RunLatticeThresholds calls the pass once per threshold, and the callback here replays a scripted
// answer for each call. The table below expects each new threshold to be the lower of one and a
// half times the last one (truncated) and the worst score the pass answered. The run ends once an
// answer fits the threshold, or on abort.
TEST(LatinLatticeBuild, ThresholdsRiseByHalfWhileNoPathIsFound) {
    struct Run {
        std::vector<int> worst;  // what each pass answers, -2 no path
        std::vector<int> thresholds;
    };
    // Traced: with no path every time the thresholds go 50, 75, 112, 168 and the fifth answer is
    // never asked for. With 80 each time they go 50, then 75 (less than 80), then 80 (less than
    // 112), and stop because 80 fits. An answer of 30 ends the run at the first pass, as does an
    // abort.
    const Run runs[] = {
        {{kLatticeNone, kLatticeNone, kLatticeNone, kLatticeNone, kLatticeNone},
         {50, 75, 112, 168}},
        {{30}, {50}},
        {{80, 80, 80}, {50, 75, 80}},
        {{kLatticeNone, 60}, {50, 75}},
        {{kLatticeAbort}, {50}},
    };
    for (const Run& r : runs) {
        // Carries the scripted run and the thresholds seen so far through the void* context. The
        // lambda has no captures, so it converts to a plain function pointer.
        struct Ctx {
            const Run* run;
            std::vector<int> seen;
        } ctx{&r, {}};
        RunLatticeThresholds(
            [](int T, void* p) {
                auto* c = static_cast<Ctx*>(p);
                const size_t i = c->seen.size();
                c->seen.push_back(T);
                // Once the scripted answers run out, the callback reports no path, so a run that
                // keeps asking reads as failing.
                return i < c->run->worst.size() ? c->run->worst[i] : static_cast<int>(kLatticeNone);
            },
            &ctx);
        EXPECT_EQ(ctx.seen, r.thresholds);
    }
}

TEST(LatinLatticeBuild, RowStops) {
    struct Case {
        const char* name;
        int prevCode, prevScore, prevWidth;
        int nextScore;
        bool prevRightSplit;
        int t;
        bool stops;
    };
    // With the threshold at 50, a good 'a' (score 20, right column 10) followed by a wider 'w'
    // scoring 120 stops the row. A next score of 100 does not stop it, and neither does a previous
    // score of 60, which is not within the threshold. The 'n' case shows that some narrow letters
    // keep the row going.
    const Case cases[] = {
        {"good letter then a much worse wider one", 'a', 20, 10, 120, false, 2, true},
        {"narrow letter of the list keeps going", 'n', 20, 10, 120, false, 2, false},
        {"wider one not bad enough", 'a', 20, 10, 100, false, 2, false},
        {"previous not within the threshold", 'a', 60, 10, 200, false, 2, false},
        {"behind a split cut only a ligature stops", 'a', 20, 10, 120, true, 2, false},
        {"ligature behind a split cut stops", 22, 20, 10, 120, true, 2, true},
        {"height limit beyond the width", 'a', 20, 3, 120, false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 's' makes cut 1, where prev ends, the split cut that the prevRightSplit cases name.
        LatticeFixture f(c.prevRightSplit ? "nsn" : "nnn");
        GlyphCandidate* prev = Reading(f, 0, 1, c.prevCode, c.prevScore, 1, c.prevWidth);
        GlyphCandidate* next = Reading(f, 0, 2, 'w', c.nextScore, 1, 20);
        // Both candidates start at cut 0. prev ends at cut 1 and next ends at cut 2, so next is
        // the wider reading of the same start.
        EXPECT_EQ(StopsLatticeRow(next, f.state, 50, prev, f.word, 1, c.t), c.stops);
    }
    // A letter that took its mark before a wider one that lost it.
    LatticeFixture f("nnn");
    GlyphCandidate* i = Reading(f, 0, 1, 'i', 30, 1, 5);
    // Marks the 'i' as having taken its mark. A wider 'u' behind it stops the row even with a
    // score of 40, which passes the threshold. With no previous candidate, the same 'u' does not
    // stop the row.
    i->absorbed = 1;
    GlyphCandidate* wider = Reading(f, 0, 2, 'u', 40, 1, 20);
    EXPECT_TRUE(StopsLatticeRow(wider, f.state, 50, i, f.word, 1, 2));
    EXPECT_FALSE(StopsLatticeRow(wider, f.state, 50, nullptr, f.word, 1, 2));
}

// The letter is drawn in a 10 by 20 bitmap: a stem in column 3, a bar on row 5, and an arm from
// column 3 to column 9 on either the top row or the bottom row. The classifier order is set to the
// wrong letter first, so the test passes only if FixTOrF reorders the codes by the shape.
TEST(LatinLatticeBuild, TOrFFollowsTheLongerArm) {
    // Top arm reaching right: 'f'; bottom reaching right: 't'.
    for (bool topLong : {true, false}) {
        LatticeFixture f("nn");
        GlyphCandidate* c = f.Put(0, 1, 't', 30);
        c->left = 0;
        c->right = 9;
        c->top = 0;
        c->bottom = 19;
        // A zero return would mean no bitmap. Every later write addresses rows through c->stride.
        ASSERT_NE(AllocBlankBitmap(c, nullptr), 0);
        for (int y = 0; y < 20; ++y) c->bitmap[y * c->stride + 3] = 255;  // stem
        for (int x = 0; x < 8; ++x) c->bitmap[5 * c->stride + x] = 255;   // bar
        const int arm = topLong ? 0 : 19;
        for (int x = 3; x < 10; ++x) c->bitmap[arm * c->stride + x] = 255;
        c->firstInkRow = 0;
        c->lastInkRow = 19;
        c->count = 2;
        c->codes[0] = topLong ? 't' : 'f';
        c->codes[1] = topLong ? 'f' : 't';
        FixTOrF(1, 0, c, f.word);
        EXPECT_EQ(c->codes[0], topLong ? 'f' : 't');
    }
}

// The 'i' spans cuts 0 to 2, so cut 1 lies inside it. The 'j' ending at cut 1 gives that cut a
// reading. A score of 20, under the threshold of 50, should close cut 1.
TEST(LatinLatticeBuild, GoodCandidateClosesCutsInsideIt) {
    // 'i' over cuts 0..2 with 'j' ending at cut 1: cut 1 may start nothing.
    LatticeFixture f("nsn");
    f.Put(0, 2, 'i', 20);
    f.Put(0, 1, 'j', 40);
    BlockLatticeStarts(2, 0, f.lattice, f.word, 50, f.state);
    EXPECT_NE(f.Cut(1)->flags & kCutClosed, 0);
    // Not below the threshold: nothing closed.
    LatticeFixture g("nsn");
    // The same layout with the 'i' at 60, above the threshold, leaves cut 1 open. The closing
    // depends on the score and not only on the overlap.
    g.Put(0, 2, 'i', 60);
    g.Put(0, 1, 'j', 40);
    BlockLatticeStarts(2, 0, g.lattice, g.word, 50, g.state);
    EXPECT_EQ(g.Cut(1)->flags & kCutClosed, 0);
}

// Stems sit in columns 0–2, 9–11 and 18–20, and a two-row bar covers rows 0–1. That leaves two
// counters of columns 3–8 and 12–17 over rows 2–11.
TEST(LatinLatticeBuild, MCountersAreTheTwoArches) {
    // An 'm' 21 wide, 12 tall: three stems and a top bar; counters 6 wide.
    GlyphCandidate* m = NewGlyphCandidate();
    m->left = 100;
    m->right = 120;
    m->top = 0;
    m->bottom = 11;
    ASSERT_GT(AllocBlankBitmap(m, nullptr), 0);
    for (int y = 0; y < 12; ++y)
        for (int x : {0, 1, 2, 9, 10, 11, 18, 19, 20}) m->bitmap[y * m->stride + x] = 255;
    for (int x = 0; x < 21; ++x) m->bitmap[0 * m->stride + x] = m->bitmap[1 * m->stride + x] = 255;
    m->firstInkRow = 0;
    m->lastInkRow = 11;
    MCounters* rec = FindMCounters(m);
    ASSERT_NE(rec, nullptr);
    // Counter columns are reported in page coordinates: left 100 plus column 3 gives 103, and
    // column 8 gives 108. The second counter is likewise 112 to 117. Index 1 is row 2, the first
    // row under the bar.
    EXPECT_EQ(rec->counterA[0], 103);
    EXPECT_EQ(rec->counterA[2], 108);
    EXPECT_EQ(rec->counterB[0], 112);
    EXPECT_EQ(rec->counterB[2], 117);
    EXPECT_EQ(rec->counterA[1], 2);
    EXPECT_EQ(rec->areaA, rec->areaB);
    // Each counter is 6 columns by 10 rows, which is 60 pixels. The test only requires more than
    // 48, so counters shorter than the full stem height would still pass.
    EXPECT_GT(rec->areaA, 6 * 8);
    // FindMCounters returns a heap record that the caller releases with std::free.
    std::free(rec);
    // One arch only: no record.
    for (int y = 2; y < 12; ++y)
        for (int x = 12; x < 18; ++x) m->bitmap[y * m->stride + x] = 255;
    // Filling the second counter leaves a single closed arch, and for that shape FindMCounters
    // must return no record.
    EXPECT_EQ(FindMCounters(m), nullptr);
    FreeGlyphCandidate(m);
}

TEST(LatinLatticeBuild, WordsWithTooFewOrTooManyCutsAreNotSearched) {
    // The fixture string length sets the cut count. A single cut spans no glyph, and 100 cuts is
    // expected to be refused outright, so SearchGlyphLattice writes no glyphs in either case.
    for (int cuts : {1, 100}) {
        LatticeFixture f(std::string(cuts, 'n'));
        std::vector<LatinGlyph> out(kMaxWordGlyphs);
        EXPECT_EQ(SearchGlyphLattice(out.data(), f.word, f.state), 0) << cuts;
    }
}

namespace {

// A rendered word as the re-segmentation hands it over: an 8-bit word image,
// straight natural cuts in the gaps between the glyphs and at both edges.
struct RenderedWord {
    // Owns the 8-bit pixels that word->bitmap points into. Moving the struct out of Render keeps
    // the vector's buffer, so that pointer and the state binding stay valid until FreeWord.
    std::vector<uint8_t> image;
    GlyphCandidate* word = nullptr;
    int glyphs = 0;
};

// Builds a vertical cut with leftCols one column before `column` and rightCols at `column` on
// every row. Column 0 gives a left edge of -1, and column W gives a right edge one past the image.
// Both column arrays come from calloc, and FreeWord frees them.
SplitPath* StraightPath(int column, int rows, int flags) {
    auto* p = static_cast<SplitPath*>(std::calloc(1, sizeof(SplitPath)));
    p->leftCols = static_cast<int16_t*>(std::calloc(rows, sizeof(int16_t)));
    p->rightCols = static_cast<int16_t*>(std::calloc(rows, sizeof(int16_t)));
    for (int r = 0; r < rows; ++r) {
        p->leftCols[r] = static_cast<int16_t>(column - 1);
        p->rightCols[r] = static_cast<int16_t>(column);
    }
    p->maxLeft = static_cast<int16_t>(column - 1);
    p->minRight = static_cast<int16_t>(column);
    p->topRow = 0;
    p->bottomRow = static_cast<int16_t>(rows - 1);
    p->flags = flags;
    return p;
}

// Frees the calloc'd paths made by StraightPath. It then nulls the bitmap before
// FreeGlyphCandidate, because the pixels belong to the vector. The early return makes a second
// call harmless.
void FreeWord(RenderedWord& w) {
    if (w.word == nullptr) return;
    for (int i = 0; i < w.word->splitPaths->count; ++i) {
        auto* p = PathAt(w.word->splitPaths, i);
        std::free(p->leftCols);
        std::free(p->rightCols);
        std::free(p);
        w.word->splitPaths->items[i] = nullptr;
    }
    std::free(w.word->splitPaths->items);
    std::free(w.word->splitPaths);
    w.word->splitPaths = nullptr;
    w.word->bitmap = nullptr;
    FreeGlyphCandidate(w.word);
    w.word = nullptr;
}

RenderedWord Render(const std::string& text, const std::string& font, LatinState* s) {
    const kvtest::TextStyle style{font, 11, 6};  // 11 pt, 6 pixels between glyphs
    const kvtest::Page page = kvtest::render_line(text, style, 300);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    const kvtest::LineTruth& line = page.lines().at(0);
    // The word box starts at the first glyph's box and grows over every non-empty glyph box, so
    // empty glyph boxes do not stretch it.
    kvtest::Box box = line.glyphs.front().box;
    for (const auto& g : line.glyphs)
        if (!g.box.empty()) GrowBoxOver(&box, g.box);
    RenderedWord w;
    const int W = box.width(), H = box.height();
    w.image.assign(static_cast<size_t>(W) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (img.ink(box.left + x, box.top + y)) w.image[y * W + x] = 255;
    w.word = NewGlyphCandidate();
    w.word->left = 0;
    w.word->top = 0;
    w.word->right = static_cast<int16_t>(W - 1);
    w.word->bottom = static_cast<int16_t>(H - 1);
    // ownsBitmap is 0 because the image is owned by w.image.
    w.word->bitmap = w.image.data();
    w.word->ownsBitmap = 0;
    w.word->stride = static_cast<int16_t>(W);
    w.word->firstInkRow = 0;
    w.word->lastInkRow = static_cast<int16_t>(H - 1);
    w.word->splitPaths = static_cast<PtrVector*>(std::calloc(1, sizeof(PtrVector)));
    InitPtrVector(w.word->splitPaths);
    PtrVectorPush(w.word->splitPaths, StraightPath(0, H, kCutNatural));
    for (size_t i = 0; i + 1 < line.glyphs.size(); ++i) {
        // A cut goes at the middle of each gap, shifted into word columns. For example, glyph
        // boxes ending at 40 and starting at 47, with box.left 10, give (40+47)/2 - 10 = 33. A
        // word of g glyphs gets g+1 cuts, counting both edges.
        const int gap = (line.glyphs[i].box.right + line.glyphs[i + 1].box.left) / 2 - box.left;
        PtrVectorPush(w.word->splitPaths, StraightPath(gap, H, kCutNatural));
    }
    PtrVectorPush(w.word->splitPaths, StraightPath(W, H, kCutNatural));
    w.glyphs = static_cast<int>(line.glyphs.size());
    // Binds the state to the same image and dimensions. origin records where word column 0 and row
    // 0 sit on the page, which lets results be checked in page coordinates.
    s->word.binding.image8 = w.image.data();
    s->word.binding.stride = static_cast<int16_t>(W);
    s->word.binding.height = static_cast<int16_t>(H);
    s->word.binding.bandTop = 0;
    s->word.binding.bandBottom = static_cast<int16_t>(H - 1);
    s->word.inkBounds[0] = 0;
    s->word.inkBounds[1] = static_cast<int16_t>(H - 1);
    s->word.inkBounds[2] = 0;
    s->word.inkBounds[3] = static_cast<int16_t>(W - 1);
    s->word.origin[0] = static_cast<int16_t>(box.left);
    s->word.origin[1] = static_cast<int16_t>(box.top);
    s->word.lineHypothesis = {-2, -2, -2, -2, 0};
    return w;
}

}  // namespace

// Words rendered in Termes, read with one fresh state.
class LatinLatticeBuildRendered : public ::testing::Test {
protected:
    // Without the font no word can be rendered, so every test in this fixture is stopped here.
    void SetUp() override { ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf")); }
    const std::string font = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    // A single state is shared by all words in a test, so each read also checks that earlier words
    // leave nothing behind that changes it.
    const latin_test::StateOwner st;
    LatinState* const s = st.s;
};

TEST_F(LatinLatticeBuildRendered, RenderedWordsOfSeparateGlyphsReadBack) {
    for (const std::string text : {"moon", "bread", "xyz", "wave"}) {
        SCOPED_TRACE(text);
        RenderedWord w = Render(text, font, s);
        std::vector<LatinGlyph> out(kMaxWordGlyphs);
        const int n = SearchGlyphLattice(out.data(), w.word, s);
        std::string read;
        for (int i = 0; i < n; ++i) read += Folded(out[i].codes[0]);
        EXPECT_EQ(read, text);
        if (n > 0) {
            // Results come back in page coordinates: the first glyph starts at the word's left
            // edge plus origin. The last glyph must end before the word's right edge plus origin.
            EXPECT_EQ(out[0].left, s->word.origin[0] + 0);
            EXPECT_LT(out[n - 1].right, s->word.origin[0] + w.word->right + 1);
        }
        FreeWord(w);
    }
}

TEST_F(LatinLatticeBuildRendered, RowsStartOnlyAtReachedCuts) {
    RenderedWord w = Render("minimum", font, s);
    const int n = w.word->splitPaths->count;
    GlyphLattice* L = NewGlyphLattice();
    // Holds four int16_t values per cut, viewed as an array of boxes for MeasureLatticePieces to
    // fill.
    std::vector<int16_t> pieces(static_cast<size_t>(n) * 4);
    auto* boxes = reinterpret_cast<int16_t(*)[4]>(pieces.data());
    MeasureLatticePieces(boxes, w.word);
    std::vector<uint8_t> work(w.image.size());
    PtrVector counters{};
    ASSERT_EQ(InitPtrVector(&counters), 1);
    // Clears every cut's reached flag so that any flag seen after the build was set by
    // BuildLattice itself.
    for (int c = 0; c < n; ++c) PathAt(w.word->splitPaths, c)->flags &= ~kCutReached;
    constexpr int kLowThreshold = 50;
    ASSERT_EQ(BuildLattice(L, w.word, &counters, kLowThreshold, kLatticeNone, kLatticeNone, 0,
                           boxes, work.data(), s),
              1);
    int rows = 0;
    for (int g = 0; g + 1 < n; ++g) {
        bool any = false;
        for (int a = g + 1; a < n; ++a) any = any || L->candidates[g][a] != nullptr;
        rows += any ? 1 : 0;
        // Cut 0 is left out of the check. Any other cut that the build did not mark reached must
        // start no row.
        if (g > 0 && !(PathAt(w.word->splitPaths, g)->flags & kCutReached)) {
            EXPECT_FALSE(any) << "row at unreached cut " << g;
        }
        // Every built candidate has a lattice score or is refused.
        for (int a = g + 1; a < n; ++a)
            if (L->candidates[g][a] != nullptr) {
                // The lattice score table and the candidate it holds must agree for every built
                // cell.
                EXPECT_EQ(L->score[g][a], L->candidates[g][a]->score);
            }
    }
    // Each glyph of the word has to begin at least one row, so the number of non-empty rows is at
    // least the glyph count.
    EXPECT_GE(rows, w.glyphs);
    // BuildLattice puts heap records into the counters vector, and the test frees them one by one
    // with std::free.
    for (int i = 0; i < counters.count; ++i) std::free(counters.items[i]);
    std::free(counters.items);
    FreeGlyphLattice(L);
    FreeWord(w);
}

namespace {

// A rendered word on a packed page (1 = ink) with one result glyph per
// character at its truth box, every glyph marked for re-segmentation.
struct PageWord {
    // One bit per pixel, most significant bit first, with rows padded to whole bytes.
    std::vector<uint8_t> page;
    int width = 0;
    LatinWord* word = nullptr;
};

PageWord RenderPageWord(const std::string& text, const std::string& font, double tracking) {
    kvtest::TextStyle style;
    style.font_path = font;
    style.point_size = 11;
    style.letter_spacing = tracking;
    const kvtest::Page page = kvtest::render_line(text, style, 300);
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    PageWord p;
    p.width = img.width;
    // For example, a width of 13 gives a stride of 2. Pixel x=9 then lands in byte 1 under mask
    // 0x80 >> 1.
    const int stride = (img.width + 7) / 8;
    p.page.assign(static_cast<size_t>(stride) * img.height, 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.ink(x, y)) p.page[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    p.word = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    LatinGlyph** tail = &p.word->glyphs;
    bool first = true;
    for (const kvtest::GlyphTruth& t : page.lines().at(0).glyphs) {
        auto* g = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
        g->count = 1;
        // '~' with score 300 is a placeholder reading. kGlyphNarrower is the mark that
        // ResegmentMarkedSpans acts on.
        g->codes[0] = '~';
        g->scores[0] = 300;
        g->left = static_cast<int16_t>(t.box.left);
        g->right = static_cast<int16_t>(t.box.right);
        g->top = static_cast<int16_t>(t.box.top);
        g->bottom = static_cast<int16_t>(t.box.bottom);
        g->flags = kGlyphNarrower;
        *tail = g;
        tail = &g->next;
        ++p.word->glyphCount;
        // The word box is the union of the glyph boxes, and the first glyph seeds all four sides.
        if (first || g->left < p.word->left) p.word->left = g->left;
        if (first || g->top < p.word->top) p.word->top = g->top;
        if (first || g->right > p.word->right) p.word->right = g->right;
        if (first || g->bottom > p.word->bottom) p.word->bottom = g->bottom;
        first = false;
    }
    // Glyphs whose boxes meet were cut apart by split paths.
    for (LatinGlyph* g = p.word->glyphs; g != nullptr && g->next != nullptr; g = g->next) {
        // Boxes that overlap or sit in adjacent columns are flagged as touching on both facing
        // sides.
        if (g->right + 1 >= g->next->left) {
            g->flags |= kGlyphTouchRight;
            g->next->flags |= kGlyphTouchLeft;
        }
    }
    return p;
}

}  // namespace

TEST_F(LatinLatticeBuildRendered, MarkedSpansOfARenderedWordAreReadAgainFromThePage) {
    const struct {
        const char* text;
        double tracking;
    } words[] = {{"minimum", 4}, {"bread", 4}, {"modern", -1}, {"turn", -1}};
    for (const auto& wcase : words) {
        const std::string text = wcase.text;
        SCOPED_TRACE(text);
        PageWord p = RenderPageWord(text, font, wcase.tracking);
        std::vector<ZoneEntry> work(static_cast<size_t>(p.word->glyphCount));
        int k = 0;
        for (LatinGlyph* g = p.word->glyphs; g != nullptr; g = g->next) work[k++].glyph = g;
        // Each word is read without a line estimate, and the results are compared through Folded
        // to allow for that.
        s->word.lineHypothesis = {kLatticeNone, kLatticeNone, kLatticeNone, kLatticeNone, 0};
        s->call.rereadFlag = 1;  // as the re-recognition pass runs it
        std::vector<LatinGlyph> results(kMaxWordGlyphs);
        const int16_t top = p.word->top;
        const int n =
            ResegmentMarkedSpans(s, results.data(), p.word, work.data(), p.page.data(), p.width);
        std::string read;
        for (int i = 0; i < n; ++i) read += Folded(results[i].codes[0]);
        EXPECT_EQ(read, text);
        // Re-segmenting must not move the word's top edge. It must also leave the state with no
        // 8-bit image bound afterwards.
        EXPECT_EQ(p.word->top, top);
        EXPECT_EQ(s->word.binding.image8, nullptr);
        if (n > 0) {
            // Page coordinates: the first glyph starts at the word's left.
            EXPECT_NEAR(results[0].left, p.word->left, 1);
            EXPECT_NEAR(results[n - 1].right, p.word->right, 1);
        }
        FreeLatinWords(p.word);
    }
}

namespace {

// Refuses every reading until the one at index `acceptAt` of those offered,
// and records them all.
struct OfferedReadings {
    size_t acceptAt;
    std::vector<std::string> offered;
    // Records each offered reading, folded, in the order it was offered. It accepts only the offer
    // whose index equals acceptAt, so SIZE_MAX refuses every offer.
    static bool Accept(const LatinGlyph* glyphs, int count, void* context) {
        auto* c = static_cast<OfferedReadings*>(context);
        std::string read;
        for (int i = 0; i < count; ++i) read += Folded(glyphs[i].codes[0]);
        c->offered.push_back(read);
        return c->offered.size() - 1 == c->acceptAt;
    }
};

// Renders, searches with an optional reading check, and frees the word before returning the folded
// text. Every call starts from a freshly rendered word on the caller's state.
std::string SearchRendered(const std::string& text, const std::string& font, LatinState* s,
                           const LatticeReadingCheck* check) {
    RenderedWord w = Render(text, font, s);
    std::vector<LatinGlyph> out(kMaxWordGlyphs);
    const int n = SearchGlyphLattice(out.data(), w.word, s, check);
    std::string read;
    for (int i = 0; i < n; ++i) read += Folded(out[i].codes[0]);
    FreeWord(w);
    return read;
}

}  // namespace

TEST(LatinLatticeBuild, ReadingCheckSeesTheBestPathFirstAndTrialsLeaveNoTrace) {
    const std::string font = kvtest::latin_serif_font();
    // An empty path means the serif font was not found.
    ASSERT_FALSE(font.empty()) << "fonts-liberation2 is a test dependency";
    const latin_test::StateOwner st;
    LatinState* s = st.s;
    for (const std::string text : {"moon", "bread", "wave", "corn", "them"}) {
        SCOPED_TRACE(text);
        const std::string plain = SearchRendered(text, font, s, nullptr);
        ASSERT_FALSE(plain.empty());
        // Refusing everything: the best path is written as without a check.
        OfferedReadings none{SIZE_MAX, {}};
        const LatticeReadingCheck refuseAll{OfferedReadings::Accept, &none};
        // With every reading refused, the search still writes the same text as without a check.
        // The first offer must be that best path, so refused trials change neither the result nor
        // the shared state.
        EXPECT_EQ(SearchRendered(text, font, s, &refuseAll), plain);
        ASSERT_FALSE(none.offered.empty());
        EXPECT_EQ(none.offered.front(), plain);
        // Accepting the second reading offered writes that reading.
        if (none.offered.size() > 1) {
            OfferedReadings second{1, {}};
            const LatticeReadingCheck check{OfferedReadings::Accept, &second};
            // Accepting the second offer writes exactly that reading, and it must differ from the
            // best path. This shows each offer is a distinct reading.
            EXPECT_EQ(SearchRendered(text, font, s, &check), none.offered[1]);
            EXPECT_NE(none.offered[1], plain);
        }
    }
}
