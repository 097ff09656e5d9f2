// The glyph path search: small words of drawn pieces and built split paths,
// and rendered words whose touching or close letters the first segmentation
// pass leaves unresolved, read by both passes as the line driver runs them.
#include "glyphcore_latin/touching/path_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/glyphs/resegment.h"
#include "glyphcore_latin/glyphs/segmentation.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "path_fixture.h"
#include "test_pages.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace path_search_test {

using namespace glyphcore;
using namespace glyphcore::testing;

namespace {

std::string Codes(const PtrVector& out) {
    std::string s;
    for (int i = 0; i < out.count; ++i)
        s += static_cast<char>(static_cast<GlyphCandidate*>(out.items[i])->codes[0]);
    return s;
}

void FreeOutput(PtrVector* out) {
    for (int i = 0; i < out->count; ++i)
        FreeGlyphCandidate(static_cast<GlyphCandidate*>(out->items[i]));
    std::free(out->items);
    out->items = nullptr;
    out->count = out->capacity = 0;
}

}  // namespace

// Three natural cuts with a low dot in each piece: every piece is read as a
// dot by its size alone, right to left, and handed out left to right.
PathWord* DottedWord() {
    auto* w = new PathWord(3, 40, 40);
    for (int c = 0; c < 3; ++c) w->SetCut({c, true});
    for (int k = 0; k < 4; ++k) w->Ink(10 * k + 1, 28, 10 * k + 8, 35);
    return w;
}

TEST(GlyphPathSearch, SmallPiecesReadAsDotsOnePerPiece) {
    PathWord* w = DottedWord();
    PtrVector out{};
    InitPtrVector(&out);
    ASSERT_EQ(SearchGlyphPath(w->s(), w->word(), &out), 1);
    EXPECT_EQ(w->word()->splitPaths, nullptr);
    EXPECT_EQ(Codes(out), "....");
    for (int i = 0; i < out.count; ++i) {
        const auto* g = static_cast<GlyphCandidate*>(out.items[i]);
        EXPECT_EQ(g->left, 10 * i);
        EXPECT_EQ(g->score, kScoreReadDirect);
        EXPECT_EQ(g->bitmap, nullptr) << "no glyph may point into the search's work image";
    }
    FreeOutput(&out);
    delete w;
}

TEST(GlyphPathSearch, RejectedCutIsNeverALeftEdge) {
    PathWord* w = DottedWord();
    w->SetCut({1, true, 0, 39, kPathRejected});
    PtrVector out{};
    InitPtrVector(&out);
    ASSERT_EQ(SearchGlyphPath(w->s(), w->word(), &out), 1);
    ASSERT_EQ(out.count, 3);
    for (int i = 0; i < out.count; ++i)
        EXPECT_NE(static_cast<GlyphCandidate*>(out.items[i])->left, 20);
    FreeOutput(&out);
    delete w;
}

TEST(GlyphPathSearch, WordWithoutSplitPathsIsOnePiece) {
    PathWord w(0);
    w.Ink(20, 5, 25, 24);
    PtrVector out{};
    InitPtrVector(&out);
    ASSERT_EQ(SearchGlyphPath(w.s(), w.word(), &out), 1);
    ASSERT_EQ(out.count, 1);
    const auto* g = static_cast<GlyphCandidate*>(out.items[0]);
    EXPECT_EQ(g->left, 0);  // the piece between the word's edges
    EXPECT_EQ(g->right, 59);
    EXPECT_EQ(g->firstInkRow, 5);
    EXPECT_EQ(g->lastInkRow, 24);
    EXPECT_GE(g->count, 1);
    FreeOutput(&out);
}

// The choice of one right cut: the least score from `first` on; of equal
// scores the later hypothesis, which spans more pieces, wins.
struct ChoiceCase {
    std::vector<int> scores;
    int first;
    int expected;
};

TEST(GlyphPathSearch, ChoiceTakesTheLeastScoreAndTheWiderOnTies) {
    const ChoiceCase cases[] = {
        {{40, 40}, 0, 1},         // a tie: the wider one
        {{30, 40, 30}, 0, 2},     // a tie across a worse one
        {{20, 40, 30}, 0, 0},     // the narrow one is better
        {{20, 40, 30}, 1, 2},     // hypotheses before `first` are not looked at
        {{200, 200, 200}, 0, 2},  // all rejected: still the widest
        {{}, 0, -1},              // nothing to choose
        {{10, 50}, 2, -1},        // `first` past the list
    };
    for (const ChoiceCase& c : cases) {
        PathWord w;
        std::vector<Glyph> hs;
        for (size_t k = 0; k < c.scores.size(); ++k)
            hs.push_back(Glyph{'n', c.scores[k], 50, 5, 24, 50 - 10 * static_cast<int>(k), 59, 0, 0,
                               4 - static_cast<int>(k)});
        w.SetHyps(hs);
        EXPECT_EQ(ChooseHypothesis(w.ps, c.first), c.expected)
            << "scores " << ::testing::PrintToString(c.scores) << " from " << c.first;
    }
}

// A flat piece (Y, S) whose narrower hypothesis read '-' is the rest of the
// dash and is passed over, while it is low (at most max(H/4, 6) rows, H = 30
// here: 7), at least twice as wide as tall and one of its cuts is natural.
struct DashRestCase {
    const char* what;
    int lastCode;  // reading of the last hypothesis; 0 none
    int inkTop, inkBottom, left, right;
    bool leftNatural, rightNatural;
    bool passed;
};

TEST(GlyphPathSearch, FlatPieceAfterADashIsPassedOver) {
    const DashRestCase cases[] = {
        {"low and wide after '-'", '-', 12, 18, 10, 29, true, false, true},
        {"only the right cut natural", '-', 12, 18, 10, 29, false, true, true},
        {"both cuts split", '-', 12, 18, 10, 29, false, false, false},
        {"taller than H/4", '-', 12, 19, 10, 29, true, true, false},
        {"exactly twice as wide", '-', 12, 18, 10, 23, true, true, true},
        {"less than twice as wide", '-', 12, 18, 10, 22, true, true, false},
        {"after another reading", '_', 12, 18, 10, 29, true, true, false},
        {"no hypothesis before it", 0, 12, 18, 10, 29, true, true, false},
    };
    for (const DashRestCase& c : cases) {
        PathWord w;
        w.ps.S = 3;
        w.SetCut({3, c.rightNatural});
        w.SetCut({1, c.leftNatural});
        if (c.lastCode != 0)
            w.SetHyps({Glyph{c.lastCode, 1, 2, 14, 16, 20, 29, 0, 0, 2}});
        else
            w.SetHyps({});
        w.SetN(Glyph{0, 1, 0, c.inkTop, c.inkBottom, c.left, c.right});
        EXPECT_EQ(IsRestOfDash(w.ps, w.N(), 1), c.passed) << c.what;
    }
}

// Letter gaps and the breaks of worn letters overlap: a word of ink height
// 30 ends its candidates at a gap of 3 blank columns, one read as worn print
// at 4, one of bar glyphs at 5; a split cut ends nothing.
TEST(GlyphPathSearch, WideGapDependsOnHowTheWordIsRead) {
    struct Case {
        const char* what;
        int gap;  // blank columns between pieces 1 and 2
        bool worn, bars, natural;
        bool wide;
    } const cases[] = {
        {"2 columns", 2, false, false, true, false},
        {"3 columns", 3, false, false, true, true},
        {"3 columns of worn print", 3, true, false, true, false},
        {"4 columns of worn print", 4, true, false, true, true},
        {"4 columns among bars", 4, false, true, true, false},
        {"5 columns among bars", 5, true, true, true, true},
        {"a split cut", 6, true, false, false, false},
    };
    for (const Case& c : cases) {
        PathWord w(2);
        w.SetCut({1, c.natural});
        w.piece(2).x0 = static_cast<int16_t>(w.piece(1).x1 + 1 + c.gap);
        w.s()->word.wornGapFlag = c.worn ? 1 : 0;
        w.s()->word.secondPassFlag = c.bars ? 1 : 0;
        EXPECT_EQ(WideGapFollowsPiece(2, &w.piece(0), w.ps, 0), c.wide) << c.what;
    }
}

// A sliver left of a split cut is no glyph when it is taller than 16 rows
// and than half the word's ink (30 rows here) and at most 2 columns wide.
struct SliverCase {
    const char* what;
    int inkTop, inkBottom, width;
    bool natural;
    bool sliver;
};

TEST(GlyphPathSearch, TallSliverBehindASplitCutIsNoHypothesis) {
    const SliverCase cases[] = {
        {"17 rows, 2 columns", 5, 21, 2, false, true},
        {"16 rows", 5, 20, 2, false, false},
        {"3 columns", 5, 21, 3, false, false},
        {"one column, full height", 0, 29, 1, false, true},
        {"behind a natural cut", 5, 21, 2, true, false},
    };
    for (const SliverCase& c : cases) {
        PathWord w;
        w.SetCut({2, c.natural});
        w.SetN(Glyph{'l', 40, 40, c.inkTop, c.inkBottom, 30, 30 + c.width - 1});
        EXPECT_EQ(IsSliverBehindSplitCut(w.ps, w.N(), 2), c.sliver) << c.what;
    }
    // Half the word decides when the word's ink is tall: 17 rows of 40 are not enough.
    PathWord tall(5, 60, 40);
    tall.SetN(Glyph{'l', 40, 40, 5, 21, 30, 31});
    EXPECT_FALSE(IsSliverBehindSplitCut(tall.ps, tall.N(), 2));
    tall.SetN(Glyph{'l', 40, 40, 5, 25, 30, 31});
    EXPECT_TRUE(IsSliverBehindSplitCut(tall.ps, tall.N(), 2));
}

namespace {

// French, for "l'été".
struct State : latin_test::StretchState {
    State() : StretchState(103) {}
};

using Rendered = latin_test::PackedWord;

Rendered Render(const std::string& utf8, const std::string& font, double points, double tracking,
                int dpi) {
    kvtest::Page page(1200, 300, dpi);
    const kvtest::Box b = page.text(16, 160, utf8, kvtest::TextStyle{font, points, tracking});
    return latin_test::CropWord(page.to_image(kvtest::PixelFormat::Bit1), b);
}

// Both segmentation passes over one word; the glyph count and reading, and
// whether the first pass left a stretch for the second.
struct Reading {
    int glyphs = 0;
    std::string text;
    int stretches = 0;
};

Reading ReadWord(const Rendered& r) {
    State st;
    std::vector<LatinGlyph> records;
    LatinWord* w = latin_test::SegmentIntoWord(st.s, r, &records);
    Reading out;
    out.stretches = st.stretches.count;
    ResegmentLatinWord(nullptr, w, records.data(), st.s);
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
        ++out.glyphs;
        out.text += static_cast<char>(g->codes[0]);
    }
    FreeLatinWords(w);
    return out;
}

// The word in the recogniser's 8-bit codes (Latin-1 letters stand for themselves).
std::string Latin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
            ++i;
        }
    }
    return out;
}

struct Tally {
    int words = 0, count = 0, exact = 0;
    void Add(const Reading& r, const std::string& want) {
        ++words;
        count += r.glyphs == static_cast<int>(want.size());
        exact += r.text == want;
    }
};

const char* const kFaces[] = {"texgyretermes-regular.otf",  "texgyreheros-regular.otf",
                              "texgyrepagella-regular.otf", "texgyreschola-regular.otf",
                              "texgyrebonum-regular.otf",   "texgyretermes-bold.otf",
                              "texgyreheros-bold.otf"};
const char* const kWords[] = {"rn", "ill", "tt", "i.e.", "don't", "l'\xc3\xa9t\xc3\xa9"};

// Every word in every face at 10, 12 and 14 points, 200 and 300 dpi; a
// failure where a face is missing.
template <class F>
::testing::AssertionResult ForEachRendered(double tracking, F&& f) {
    for (const char* face : kFaces) {
        ::testing::AssertionResult installed = kvtest::tex_gyre_installed(face);
        if (!installed) return installed;
        const std::string font = kvtest::tex_gyre_font(face);
        for (const char* word : kWords)
            for (double pt : {10.0, 12.0, 14.0})
                for (int dpi : {200, 300}) f(word, ReadWord(Render(word, font, pt, tracking, dpi)));
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(GlyphPathSearch, RenderedSeparateGlyphWordsKeepTheirGlyphCount) {
    Tally t;
    ASSERT_TRUE(
        ForEachRendered(0.0, [&](const char* word, const Reading& r) { t.Add(r, Latin1(word)); }));
    std::printf("separate glyphs: glyph count right in %d of %d words, reading right in %d\n",
                t.count, t.words, t.exact);
    EXPECT_GE(100 * t.count, 98 * t.words);
}

TEST(GlyphPathSearch, RenderedTouchingWordsAreReadWithoutLosingGlyphs) {
    for (double tracking : {-1.0, -2.0}) {
        Tally t;
        int more = 0;
        ASSERT_TRUE(ForEachRendered(tracking, [&](const char* word, const Reading& r) {
            t.Add(r, Latin1(word));
            more += r.glyphs > static_cast<int>(Latin1(word).size());
        }));
        std::printf("tracking %+.0f px: glyph count right in %d of %d words, reading right in %d\n",
                    tracking, t.count, t.words, t.exact);
        // Touching letters may stay joined; the search must not cut a word
        // into more glyphs than it has.
        EXPECT_LE(20 * more, t.words) << "tracking " << tracking;
    }
}

namespace {

// Draws `text` rendered at 10 pt, 300 dpi into the fixture word; returns the
// ink box of every glyph in word box columns.
// A column `widen` of the rendering (box columns, -1 for none) is drawn twice.
std::vector<kvtest::Box> RenderInto(PathWord& w, const std::string& text,
                                    const char* fontFile = "texgyretermes-regular.otf",
                                    int widen = -1) {
    const std::string font = kvtest::tex_gyre_font(fontFile);
    kvtest::Page page(300, 120);
    const kvtest::Box b = page.text(20, 80, text, kvtest::TextStyle{font, 10.0});
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    constexpr int kMargin = 2;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (img.ink(b.left + x, b.top + y)) {
                const int to = x + kMargin + (widen >= 0 && x > widen ? 1 : 0);
                w.Ink(to, y + kMargin, to, y + kMargin);
                if (x == widen) w.Ink(to + 1, y + kMargin, to + 1, y + kMargin);
            }
    std::vector<kvtest::Box> boxes;
    for (const auto& g : page.lines().back().glyphs) {
        kvtest::Box box = g.box;
        box.left += kMargin - b.left;
        box.right += kMargin - b.left;
        boxes.push_back(box);
    }
    return boxes;
}

// Makes cut 0 a natural cut straight down column `x`.
void NaturalCutAt(PathWord& w, int x) {
    SplitPath* p = w.path(0);
    for (int y = 0; y < 30; ++y) {
        p->leftCols[y] = static_cast<int16_t>(x - 1);
        p->rightCols[y] = static_cast<int16_t>(x);
    }
    p->maxLeft = static_cast<int16_t>(x - 1);
    p->minRight = static_cast<int16_t>(x);
    w.SetCut({0, true});
}

}  // namespace

TEST(GlyphPathSearch, SplitMTellsRnFromM) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    for (const char* text : {"rn", "m"}) {
        PathWord w(1, 60, 30);
        // "rn" is cut between its letters, the 'm' through its middle stem;
        // both are read 'm' with an 'n' hypothesis right of the cut.
        const std::vector<kvtest::Box> boxes = RenderInto(w, text);
        const bool pair = boxes.size() == 2;
        const int cut =
            pair ? (boxes[0].right + boxes[1].left + 1) / 2 : (boxes[0].left + boxes[0].right) / 2;
        NaturalCutAt(w, cut);
        const int right = boxes.back().right;
        w.SetHyps({{'n', 30, 40, 2, 21, cut, right, 0, 0, 0},
                   {'m', 30, 40, 2, 21, boxes[0].left, right, 0, 0, -1}});
        w.ps.S = 1;
        EXPECT_EQ(IsSplitM(1, w.ps), pair) << text;
    }
}

// A receipt printer's condensed 'm' may have a first counter a dot wider than
// its second, as "rn" has; an 'm' no wider than its ink is high still is no
// pair of letters.
TEST(GlyphPathSearch, SplitMKeepsACondensedMWithUnevenCounters) {
    const char* const kFont = "texgyreheroscn-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(kFont));
    PathWord probe(1, 60, 30);
    const kvtest::Box plain = RenderInto(probe, "m", kFont)[0];
    // Stems and counters of the plain 'm' in its middle row, box columns.
    std::vector<int> edges;
    const int mid = 2 + plain.height() / 2;
    bool inInk = false;
    for (int x = 0; x < plain.width() + 4; ++x) {
        const bool ink = probe.IsInk(x, mid);
        if (ink != inInk) edges.push_back(x - 2);
        inInk = ink;
    }
    ASSERT_EQ(edges.size(), 6u);
    const int firstCounter = (edges[1] + edges[2]) / 2;
    for (const int widen : {-1, firstCounter}) {
        PathWord w(1, 60, 30);
        const kvtest::Box m = RenderInto(w, "m", kFont, widen)[0];
        const int right = m.right + (widen >= 0 ? 1 : 0);
        // Cut at the middle stem's left edge: the part left of it reads 'r'.
        const int cut = 2 + edges[2] + (widen >= 0 ? 1 : 0);
        NaturalCutAt(w, cut);
        w.SetHyps({{'n', 30, 40, 2, 21, cut, right, 0, 0, 0},
                   {'m', 30, 40, 2, 21, m.left, right, 0, 0, -1}});
        w.ps.S = 1;
        EXPECT_FALSE(IsSplitM(1, w.ps)) << "first counter widened at " << widen;
    }
}

// A low speck cut off by a split path out of the letter before it is that
// letter's foot or tail (the flick of an 'a' on worn type), not a full stop,
// at the word's end as much as before another cut; apart from the letter it
// stays a glyph of its own.
TEST(GlyphPathSearch, LowSpeckCutOffALetterIsNoFullStop) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    constexpr int kRows = 40;
    PathWord probe(1, 80, kRows);
    const int aRight = RenderInto(probe, "da")[1].right;
    for (const bool joined : {true, false}) {
        // The word ends at the speck, as a word's box does.
        PathWord w(2, aRight + 5, kRows);
        const std::vector<kvtest::Box> boxes = RenderInto(w, "da");
        const kvtest::Box &d = boxes[0], &a = boxes[1];
        const int top = 2, bottom = 2 + d.height() - 1;
        w.s()->word.inkBounds[0] = static_cast<int16_t>(top);
        w.s()->word.inkBounds[1] = static_cast<int16_t>(bottom);
        // A speck of 2 x 2 on the base line two columns right of the 'a',
        // joined to its foot by the two lowest rows when `joined`; a natural
        // cut runs between the letters, a split one between the 'a' and the
        // speck.
        const int speck = a.right + 3;
        w.Ink(speck, bottom - 1, speck + 1, bottom);
        if (joined) w.Ink(a.right, bottom - 1, speck, bottom);
        auto cutAt = [&](int c, int x, bool natural) {
            SplitPath* p = w.path(c);
            for (int y = 0; y < kRows; ++y) {
                p->leftCols[y] = static_cast<int16_t>(x - 1);
                p->rightCols[y] = static_cast<int16_t>(x);
            }
            p->maxLeft = static_cast<int16_t>(x - 1);
            p->minRight = static_cast<int16_t>(x);
            w.SetCut({c, natural, 0, kRows - 1});
        };
        const int between = (d.right + a.left + 1) / 2;
        cutAt(0, between, true);
        cutAt(1, a.right + 2, !joined);
        auto box = [](int x0, int y0, int x1, int y1) {
            return PieceBox{static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                            static_cast<int16_t>(x1), static_cast<int16_t>(y1)};
        };
        w.piece(0) = box(d.left, top, between - 1, bottom);
        w.piece(1) = box(between, a.top, a.right + 1, bottom);
        w.piece(2) = box(a.right + 2, bottom - 1, speck + 1, bottom);
        PtrVector out{};
        InitPtrVector(&out);
        ASSERT_EQ(SearchGlyphPath(w.s(), w.word(), &out), 1);
        const std::string read = Codes(out);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.back() == '.', !joined) << read;
        FreeOutput(&out);
    }
}

}  // namespace path_search_test
