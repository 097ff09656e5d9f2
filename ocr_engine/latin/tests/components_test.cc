// Connected components of drawn word images.
#include "glyphcore_latin/lines/components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "glyphcore_latin/engine/drivers.h"
#include "kvtest/bitmap.h"
#include "kvtest/fonts.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "test_pages.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace components_test {

using namespace glyphcore;

namespace {

struct SetGuard {
    ComponentSet set;
    LatinState* s;
    SetGuard() {
        InitComponentSet(&set);
        s = static_cast<LatinState*>(std::calloc(1, sizeof(LatinState)));
    }
    ~SetGuard() {
        FreeComponentSet(&set);
        std::free(s);
    }
    WordComponent* C(int i) { return static_cast<WordComponent*>(set.components.items[i]); }
    // The components of the word image `img` whose ink spans rows top..bottom:
    // FindWordComponents's answer.
    int Find(kvtest::Bitmap& img, int top, int bottom) {
        s->word.inkBounds[0] = static_cast<int16_t>(top);
        s->word.inkBounds[1] = static_cast<int16_t>(bottom);
        return FindWordComponents(static_cast<int16_t>(img.width()), &set,
                                  static_cast<int16_t>(img.height()), img.bits(), 0, s, 0);
    }
};

}  // namespace

TEST(WordComponents, UnderlineUnderTheLettersIsCutAway) {
    // Five letters 8 wide and 20 tall standing on a 2-row underline.
    kvtest::Bitmap img(64, 26);
    for (int i = 0; i < 5; ++i) img.fill({2 + 12 * i, 1, 9 + 12 * i, 20});
    img.fill({0, 21, 61, 22});
    SetGuard g;
    ASSERT_EQ(g.Find(img, 1, 22), 1);
    ASSERT_EQ(g.set.components.count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g.C(i)->left, 2 + 12 * i);
        EXPECT_EQ(g.C(i)->right, 9 + 12 * i);
    }
    EXPECT_EQ(g.set.marks.count, 0);
}

// Five letters 8 wide on rows 4-17; letters 1 and 3 have a descender stem
// (columns 5-7 of the letter) down to row 27, crossing the rule. Whatever the
// rule's shape, each letter stays one piece with its own columns, the stems
// keep their rows below the rule, and nothing of the rule is left.
TEST(WordComponents, UnderlineCrossedByDescendersLeavesTheLetters) {
    struct Gap {
        int x0, x1;
    };
    struct Case {
        const char* name;
        int ruleTop, ruleBottom;  // rows of the rule, columns 0-75
        std::vector<Gap> gaps;    // breaks in it
    };
    const std::vector<Case> cases = {
        {"rule two rows thick, touching the stems only", 21, 22, {}},
        {"rule one row thick", 21, 21, {}},
        {"rule broken between letters 2 and 3", 21, 22, {{44, 45}}},
        // A dash of the rule 5 wide between letters 2 and 3, under no letter.
        {"short dash between two breaks", 21, 22, {{39, 39}, {45, 45}}},
        // Too broken to be seen as a rule before labelling: the flat dashes
        // ending together show it, after the dash across both stems has
        // merged the two letters.
        {"dashes, one across both stems",
         21,
         22,
         {{4, 6}, {11, 13}, {17, 20}, {56, 59}, {64, 66}, {70, 72}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::Bitmap img(80, 32);
        for (int i = 0; i < 5; ++i) {
            const int x = 4 + 14 * i;
            img.fill({x, 4, x + 7, 17});
            if (i == 1 || i == 3) img.fill({x + 5, 4, x + 7, 27});
        }
        for (int y = c.ruleTop; y <= c.ruleBottom; ++y)
            for (int x = 0; x <= 75; ++x)
                if (std::none_of(c.gaps.begin(), c.gaps.end(),
                                 [x](const Gap& gap) { return x >= gap.x0 && x <= gap.x1; }))
                    img.set(x, y);
        SetGuard g;
        ASSERT_EQ(g.Find(img, 4, 27), 1);
        ASSERT_EQ(g.set.components.count, 5);
        for (int i = 0; i < 5; ++i) {
            const bool stem = i == 1 || i == 3;
            EXPECT_EQ(g.C(i)->left, 4 + 14 * i) << i;
            EXPECT_EQ(g.C(i)->right, 11 + 14 * i) << i;
            EXPECT_EQ(g.C(i)->top, 4) << i;
            EXPECT_EQ(g.C(i)->bottom, stem ? 27 : 17) << i;
            // Only the letter's own pixels: the rule adds none beside the stem.
            const int own = 8 * 14 + (stem ? 3 * 10 : 0);
            EXPECT_EQ(g.C(i)->pixelCount, own) << i;
        }
        EXPECT_EQ(g.set.marks.count, 0);
    }
}

// Underlined words rendered at 300 dpi (12 pt Termes: capitals 33 rows tall,
// descenders 10 below the baseline). The region driver reads each word as
// its letters, and the word's components, cut as the line strip hands them
// on, are those of the same word without the rule: the same pieces and marks
// with the same columns and tops, a letter standing on the rule keeping at
// most its foot on it.
TEST(WordComponents, UnderlinedWordsReadAsTheirLetters) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const std::string font = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    struct Segment {
        int x0, x1;  // from the word's left ink column; the last one's x1 from its right
    };
    struct Case {
        const char* name;
        const char* word;
        int below;      // the rule's top row below the baseline (0: touching)
        int thickness;  // rows
        std::vector<Segment> segments;
    };
    const std::vector<Case> cases = {
        {"no underline", "Hamlet", 0, 0, {}},
        {"rule touching all letters", "Hamlet", 0, 3, {{-2, 2}}},
        {"rule one row below the letters", "Hamlet", 2, 3, {{-2, 2}}},
        {"rule several rows below", "Hamlet", 5, 2, {{-2, 2}}},
        {"rule longer than the word", "Hamlet", 0, 3, {{-60, 60}}},
        {"rule crossed by descenders", "jumpy", 3, 3, {{-2, 2}}},
        {"rule broken under a letter", "Hamlet", 0, 3, {{-2, 55}, {59, 2}}},
        {"short dash left between breaks", "Hamlet", 0, 3, {{-2, 40}, {44, 52}, {56, 2}}},
        {"rule of dashes below",
         "Hamlet",
         3,
         2,
         {{-2, 18}, {26, 46}, {54, 74}, {82, 102}, {110, 130}, {138, 2}}},
    };
    const int baseline = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::Page clean(900, 240), ruled(900, 240);
        const kvtest::TextStyle style{font, 12};
        const kvtest::Box ink = clean.text(100, baseline, c.word, style);
        ruled.text(100, baseline, c.word, style);
        kvtest::Box all = ink;
        const int ruleTop = baseline + c.below, ruleBottom = ruleTop + c.thickness - 1;
        for (size_t i = 0; i < c.segments.size(); ++i) {
            const Segment& sg = c.segments[i];
            const int x0 = ink.left + sg.x0;
            const int x1 = i + 1 == c.segments.size() ? ink.right + sg.x1 : ink.left + sg.x1;
            ruled.rule(x0, ruleTop + c.thickness / 2, x1, ruleTop + c.thickness / 2, c.thickness);
            all.left = std::min(all.left, x0);
            all.right = std::max(all.right, x1);
            all.bottom = std::max(all.bottom, ruleBottom);
        }
        const kvtest::Image img = ruled.to_image(kvtest::PixelFormat::Bit1);

        latin_test::StateOwner st;
        const LineBox box{0, static_cast<int16_t>(img.height - 1), 0,
                          static_cast<int16_t>(img.width - 1), nullptr};
        LatinRegion* r =
            RunLatinRegion(st.s, nullptr, nullptr, img.data.data(), img.width, img.height, &box);
        std::string read;
        for (const LatinLine* l = r ? r->lines : nullptr; l != nullptr; l = l->next)
            for (const LatinWord* w = l->words; w != nullptr; w = w->next)
                for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                    read += g->count > 0 ? static_cast<char>(g->codes[0]) : '?';
        FreeLatinRegions(r);
        EXPECT_EQ(read, c.word);

        // Both words cut with the same box, so their columns and rows agree.
        const latin_test::PackedWord words[2] = {
            latin_test::CropWord(clean.to_image(kvtest::PixelFormat::Bit1), all),
            latin_test::CropWord(img, all)};
        SetGuard sets[2];
        for (int k = 0; k < 2; ++k) {
            const latin_test::PackedWord& w = words[k];
            sets[k].s->word.inkBounds[0] = 6;
            sets[k].s->word.inkBounds[1] = static_cast<int16_t>(w.height - 7);
            ASSERT_EQ(
                FindWordComponents(static_cast<int16_t>(w.width), &sets[k].set,
                                   static_cast<int16_t>(w.height), w.bits.data(), 0, sets[k].s, 0),
                1);
        }
        const int cropTop = ink.top - 6;  // CropWord's margin above the ink
        ASSERT_EQ(sets[1].set.components.count, sets[0].set.components.count);
        EXPECT_EQ(sets[1].set.marks.count, sets[0].set.marks.count);
        for (int i = 0; i < sets[0].set.components.count; ++i) {
            const WordComponent* want = sets[0].C(i);
            const WordComponent* got = sets[1].C(i);
            EXPECT_EQ(got->left, want->left) << i;
            EXPECT_EQ(got->right, want->right) << i;
            EXPECT_EQ(got->top, want->top) << i;
            EXPECT_GE(got->bottom, want->bottom) << i;
            EXPECT_LE(got->bottom, std::max<int>(want->bottom, ruleBottom - cropTop)) << i;
        }
    }
}

// A small piece standing on the rule under the overhang of a tall letter is
// that letter's: the rule between them joins them, where alone it would be
// set aside as a mark.
TEST(WordComponents, SmallPieceOnTheRuleJoinsTheLetterAboveIt) {
    kvtest::Bitmap img(112, 40);
    img.fill({10, 2, 33, 4});    // the letter's arm, reaching left
    img.fill({30, 2, 33, 30});   // and its stem
    img.fill({12, 24, 16, 30});  // a small piece under the arm
    img.fill({0, 31, 105, 32});  // the rule
    SetGuard g;
    ASSERT_EQ(g.Find(img, 2, 32), 1);
    ASSERT_EQ(g.set.components.count, 1);
    EXPECT_EQ(g.set.marks.count, 0);
    const WordComponent* c = g.C(0);
    EXPECT_EQ(c->left, 10);
    EXPECT_EQ(c->right, 33);
    EXPECT_EQ(c->bottom, 32);
    // On the rule only the stretch from the piece to the stem is kept.
    for (int i = 0; i < c->runs.count; ++i) {
        const InkRun* r = static_cast<const InkRun*>(c->runs.items[i]);
        if (r->row < 31) continue;
        EXPECT_EQ(r->x0, 12) << r->row;
        EXPECT_EQ(r->x1, 33) << r->row;
    }
}

TEST(WordComponents, DotsAboveALetterBecomeMarks) {
    kvtest::Bitmap img(16, 24);
    img.fill({3, 1, 4, 3});    // left dot
    img.fill({9, 1, 10, 3});   // right dot
    img.fill({1, 8, 12, 22});  // the letter's body
    SetGuard g;
    ASSERT_EQ(g.Find(img, 1, 22), 1);
    EXPECT_EQ(g.set.components.count, 1);
    EXPECT_EQ(g.set.marks.count, 2);
    EXPECT_EQ(g.C(0)->top, 8);
}

// A dot worn to two pixels is kept over its stem as a mark; a speck of that
// size elsewhere, a lone pixel, or a stub of a broken arch right on the stem
// goes.
TEST(WordComponents, WornDotOverAStemStaysAMark) {
    struct Case {
        int left, row, width;  // of a speck one row high
        int marks;
    } cases[] = {
        {13, 9, 2, 1},   // six rows over the short stem: an 'i' dot
        {13, 14, 2, 0},  // one row over it: what a broken arch leaves
        {13, 3, 2, 0},   // twelve rows over it: no dot of that stem
        {22, 9, 2, 0},   // beside the stem
        {13, 9, 1, 0},   // a lone pixel
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(40, 40);
        img.fill({2, 4, 5, 35});     // a tall stem
        img.fill({12, 16, 15, 35});  // a short one
        img.fill({c.left, c.row, c.left + c.width - 1, c.row});
        SetGuard g;
        ASSERT_EQ(g.Find(img, 4, 35), 1);
        EXPECT_EQ(g.set.components.count, 2) << c.left << "," << c.row;
        EXPECT_EQ(g.set.marks.count, c.marks) << c.left << "," << c.row;
    }
}

// An 'f''s hook worn to a speck at the top of its stem stays with the
// letter; a speck of that size elsewhere goes.
TEST(WordComponents, WornHookAtAStemTopStays) {
    struct Case {
        int left, row, width;  // of a speck one row high
        bool kept;
    } cases[] = {
        {7, 4, 2, true},     // beside the stem's top row
        {8, 2, 2, true},     // two rows over it, a stem width to the right
        {7, 20, 2, false},   // beside the stem's middle
        {14, 4, 2, false},   // further right than a stem width
        {7, 4, 1, false},    // a lone pixel
        {17, 14, 2, false},  // left of the short stem's top
    };
    for (const Case& c : cases) {
        kvtest::Bitmap img(40, 40);
        img.fill({2, 4, 5, 35});     // a tall stem
        img.fill({20, 16, 23, 35});  // a short one, far off
        img.fill({c.left, c.row, c.left + c.width - 1, c.row});
        SetGuard g;
        ASSERT_EQ(g.Find(img, 4, 35), 1);
        int pixels = 0;
        for (int i = 0; i < g.set.components.count; ++i) pixels += g.C(i)->pixelCount;
        for (int i = 0; i < g.set.marks.count; ++i)
            pixels += static_cast<WordComponent*>(g.set.marks.items[i])->pixelCount;
        EXPECT_EQ(pixels, 4 * 32 + 4 * 20 + (c.kept ? c.width : 0)) << c.left << "," << c.row;
    }
}

TEST(WordComponents, BrokenLetterIsJoinedByAThinStroke) {
    kvtest::Bitmap img(12, 24);
    img.fill({2, 1, 7, 9});
    img.fill({2, 11, 7, 20});  // a one-row white gap at row 10
    SetGuard g;
    ASSERT_EQ(g.Find(img, 1, 20), 1);
    ASSERT_EQ(g.set.components.count, 1);
    WordComponent* c = g.C(0);
    EXPECT_EQ(c->top, 1);
    EXPECT_EQ(c->bottom, 20);
    bool gapRow = false;
    for (int i = 0; i < c->runs.count; ++i) {
        const InkRun* r = static_cast<const InkRun*>(c->runs.items[i]);
        if (r->row == 10) {
            gapRow = true;
            EXPECT_EQ(r->x0, r->x1);  // one pixel wide
        }
    }
    EXPECT_TRUE(gapRow);
}

TEST(WordComponents, JoinLineNeedsRoomForAllOfIt) {
    kvtest::Bitmap img(12, 24);
    img.fill({2, 1, 7, 9});
    img.fill({2, 11, 7, 20});
    for (int room : {2, 3}) {  // the line spans rows 9 to 11: three runs
        SetGuard g;
        g.s->word.inkBounds[0] = 1;
        g.s->word.inkBounds[1] = 20;
        g.set.width = 12;
        g.set.height = 24;
        g.set.bytesPerRow = 2;
        g.set.image = static_cast<uint8_t*>(std::malloc(img.data().size()));
        std::copy(img.data().begin(), img.data().end(), g.set.image);
        ASSERT_EQ(LabelWordComponents(&g.set), 1);
        SortComponentsByLeft(&g.set);
        ASSERT_EQ(g.set.components.count, 2);
        for (int i = 0; i < 2; ++i) ComputeExtremePoints(g.C(i));
        const int fill = g.set.runFill;
        const int capacity = g.set.runCapacity;
        g.set.runCapacity = fill + room;
        const int runsBefore = g.C(0)->runs.count;
        const int joined = JoinBrokenComponents(&g.set, g.s);
        g.set.runCapacity = capacity;
        if (room == 2) {
            EXPECT_EQ(joined, 0);
            EXPECT_EQ(g.set.runFill, fill);
            EXPECT_EQ(g.set.components.count, 2);
            EXPECT_EQ(g.C(0)->runs.count, runsBefore);
        } else {
            EXPECT_EQ(joined, 1);
            EXPECT_EQ(g.set.components.count, 1);
        }
    }
}

TEST(WordComponents, FlatRuleUnderATallLetterIsDeleted) {
    kvtest::Bitmap img(40, 26);
    img.fill({10, 0, 16, 19});  // tall letter, 7 wide
    img.fill({0, 22, 30, 23});  // rule: 31 wide, 2 tall
    SetGuard g;
    ASSERT_EQ(g.Find(img, 0, 23), 1);
    ASSERT_EQ(g.set.components.count, 1);
    EXPECT_EQ(g.C(0)->left, 10);
}

TEST(WordComponents, MoreThanFiveHundredPiecesFail) {
    kvtest::Bitmap img(69, 66);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 23; ++x) img.fill({3 * x, 3 * y, 3 * x + 1, 3 * y + 1});  // 506 blocks
    SetGuard g;
    EXPECT_EQ(FindWordComponents(69, &g.set, 66, img.bits(), 0, g.s, 0), 0);
    EXPECT_EQ(g.set.components.count, 0);
}

TEST(WordComponents, TallestComponentAndDropAbove) {
    kvtest::Bitmap img(30, 30);
    img.fill({0, 5, 3, 10});
    img.fill({8, 2, 10, 25});  // tallest
    img.fill({15, 0, 18, 20});
    SetGuard g;
    ComponentBox box{};
    ASSERT_EQ(FindTallestComponent(30, 30, &g.set, img.bits(), &box), 1);
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(box.bottom, 25);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.right, 10);
    kvtest::Bitmap blank(30, 30);
    EXPECT_EQ(FindTallestComponent(30, 30, &g.set, blank.bits(), &box), 0);
}

TEST(WordComponents, DropAboveKeepsSmallPiecesReachingHalfway) {
    auto make = [](int left, int top, int right, int bottom) {
        WordComponent* c = static_cast<WordComponent*>(std::calloc(1, sizeof(WordComponent)));
        c->left = static_cast<int16_t>(left);
        c->top = static_cast<int16_t>(top);
        c->right = static_cast<int16_t>(right);
        c->bottom = static_cast<int16_t>(bottom);
        return c;
    };
    PtrVector v;
    ASSERT_EQ(InitPtrVector(&v), 1);
    PtrVectorPush(&v, make(0, 0, 3, 4));     // above row 10, touches the top: dropped
    PtrVectorPush(&v, make(10, 3, 12, 6));   // above, small, reaches row 5: kept
    PtrVectorPush(&v, make(14, 1, 30, 6));   // above, too wide: dropped
    PtrVectorPush(&v, make(20, 2, 23, 25));  // reaches below: kept
    DropComponentsAbove(&v, 10, 5);
    ASSERT_EQ(v.count, 2);
    EXPECT_EQ(static_cast<WordComponent*>(v.items[0])->left, 10);
    EXPECT_EQ(static_cast<WordComponent*>(v.items[1])->left, 20);
    for (int i = 0; i < v.count; ++i) FreeWordComponent(static_cast<WordComponent*>(v.items[i]));
    std::free(v.items);
}

}  // namespace components_test
