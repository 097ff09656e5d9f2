// Line- and region-level pieces of the post-processing.
#include "glyphcore_latin/postprocess.h"

#include <gtest/gtest.h>

#include "word_fixture.h"

using namespace glyphcore;
using namespace glyphcore::testing;

namespace {

struct StateGuard {
    LatinState* s = nullptr;
    StateGuard() { EXPECT_EQ(CreateLatinState(&s, kEnglish, 0, 0, 0), 0); }
    ~StateGuard() { DestroyLatinState(s); }
};

void SetBox(LatinGlyph* g, int left, int right, int top, int bottom) {
    g->left = static_cast<int16_t>(left);
    g->right = static_cast<int16_t>(right);
    g->top = static_cast<int16_t>(top);
    g->bottom = static_cast<int16_t>(bottom);
}

TEST(Postprocess, PercentSignFromRingsAndSlash) {
    StateGuard st;
    LatinWord* w = NewWord("o/o5");
    SetBox(GlyphAt(w, 0), 0, 8, 10, 18);  // raised ring
    SetBox(GlyphAt(w, 1), 6, 14, 10, 30);
    SetBox(GlyphAt(w, 2), 12, 20, 22, 30);
    GlyphAt(w, 2)->flags = 0x20;
    GlyphAt(w, 0)->flags = 0x300;
    GlyphAt(w, 0)->count = 2;
    MergePercentSign(w, st.s);
    EXPECT_EQ(Reading(w), "%5");
    EXPECT_EQ(w->glyphCount, 2);
    const LatinGlyph* p = w->glyphs;
    EXPECT_EQ(p->count, 1);
    EXPECT_EQ(p->right, 20);
    EXPECT_EQ(p->bottom, 30);
    EXPECT_EQ(p->flags, 0x20u);
    FreeLatinWords(w);
}

TEST(Postprocess, LevelZerosAndSlashStayThreeGlyphs) {
    StateGuard st;
    LatinWord* w = NewWord("0/0");
    SetBox(GlyphAt(w, 0), 0, 8, 10, 30);
    SetBox(GlyphAt(w, 1), 6, 14, 10, 30);
    SetBox(GlyphAt(w, 2), 12, 20, 10, 30);
    MergePercentSign(w, st.s);
    EXPECT_EQ(Reading(w), "0/0");
    EXPECT_EQ(w->glyphCount, 3);
    FreeLatinWords(w);
}

TEST(Postprocess, FinishLineWordsPacksCandidatesAndCountsMarks) {
    LatinLine* line = NewLine("abc de");
    LatinGlyph* g = line->words->glyphs;
    const int16_t codes[] = {'a', 22, 'a', 'o', 'o'};
    const int16_t scores[] = {10, 20, 30, 40, 50};
    g->count = 5;
    for (int i = 0; i < 5; ++i) {
        g->codes[i] = codes[i];
        g->scores[i] = scores[i];
    }
    for (int i = 0; i < 2; ++i) GlyphAt(line->words, i)->flags = 0x4 | 0x1;
    int words = 0, marked = 0;
    FinishLineWords(line, &words, &marked);
    EXPECT_EQ(g->count, 2);
    EXPECT_EQ(g->codes[1], 'o');
    EXPECT_EQ(g->scores[1], 40);
    EXPECT_EQ(g->codes[2], 0);
    EXPECT_EQ(words, 2);
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(line->words->marked, 1);
    EXPECT_EQ(line->words->flags, 1u);
    EXPECT_EQ(WordAt(line, 1)->marked, 0);
    FreeLatinLines(line);
}

TEST(Postprocess, AccumulateGlyphStats) {
    StateGuard st;
    LatinLine* line = NewLine("ab");
    line->words->glyphs->scores[0] = 150;  // 21 rows: tall enough to judge
    line->words->glyphs->flags = 0x40 | 0x10;
    LatinRegionStats stats{};
    constexpr int a = 'a', b = 'b';
    AccumulateGlyphStats(line, &stats, st.s);
    EXPECT_EQ(stats.all[a], 1);
    EXPECT_EQ(stats.all[b], 1);
    EXPECT_EQ(stats.flagged[a], 1);
    EXPECT_EQ(stats.marked[a], 1);
    EXPECT_EQ(stats.doubtful[a], 1);
    EXPECT_EQ(stats.doubtful[b], 0);
    FreeLatinLines(line);
}

// Two overlapping lines that read the same glyph: one copy stays; a line
// whose glyphs all lie inside the other's goes.
TEST(Postprocess, RemoveOverlapDuplicates) {
    LatinLine* first = NewLine("abc");
    LatinLine* second = NewLine("b", kGlyphTop + 2);
    first->next = second;
    const LatinGlyph shared = *GlyphAt(first->words, 1);
    LatinGlyph* copy = second->words->glyphs;
    SetBox(copy, shared.left - 1, shared.right + 1, shared.top - 1, shared.bottom + 1);
    for (LatinLine* l : {first, second}) {
        l->left = l->words->left = l->words->glyphs->left;
        l->right = l->words->right = 100;
    }
    second->top = second->words->top = copy->top;
    second->bottom = second->words->bottom = copy->bottom;
    LatinRegion region{2, first, 0, 0, 0, 0, nullptr};
    RemoveOverlapDuplicates(&region);
    EXPECT_EQ(Reading(first->words), "ac");
    EXPECT_EQ(first->words->glyphCount, 2);
    EXPECT_EQ(region.lineCount, 2);
    EXPECT_EQ(first->words->right, GlyphAt(first->words, 1)->right);

    LatinLine* inner = NewLine("b", kGlyphTop + 1);
    SetBox(inner->words->glyphs, shared.left, shared.left + 2, shared.top + 1, shared.bottom - 1);
    inner->words->left = inner->left = shared.left;
    inner->words->right = inner->right = shared.left + 2;
    second->next = inner;
    region.lineCount = 3;
    RemoveOverlapDuplicates(&region);
    EXPECT_EQ(region.lineCount, 2);
    EXPECT_EQ(second->next, nullptr);
    FreeLatinLines(first);
}

TEST(Postprocess, ClearLatinWorkFlags) {
    LatinLine* line = NewLine("ab");
    line->words->flags = 0x1000 | 0x80 | 0x2;
    line->words->glyphs->flags = 0xffff0000u | 0x300 | 0x5;
    LatinRegion region{1, line, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(ClearLatinWorkFlags(&region), &region);
    EXPECT_EQ(line->words->flags, 0x2u);
    EXPECT_EQ(line->words->glyphs->flags, 0x5u);
    FreeLatinLines(line);
}

}  // namespace

namespace {

TEST(Postprocess, SetLineGeometryIndent) {
    StateGuard st;
    struct Case {
        int left;
        int spaces;
    } cases[] = {{3, 0}, {105, 5}, {5000, 100}};
    for (const Case& c : cases) {
        LatinLine* line = NewLine("man");  // small letters 21 high: 21 per character
        for (LatinGlyph* g = line->words->glyphs; g != nullptr; g = g->next) {
            g->left = static_cast<int16_t>(g->left + c.left);
            g->right = static_cast<int16_t>(g->right + c.left);
        }
        line->words->left = static_cast<int16_t>(c.left);
        line->words->spacesBefore = 7;
        LatinRegion region{1, line, 0, 100, 0, 6000, nullptr};
        SetLineGeometry(&region, st.s);
        EXPECT_EQ(line->words->spacesBefore, c.spaces) << c.left;
        EXPECT_EQ(line->left, 0);
        EXPECT_EQ(line->top, kGlyphTop);
        EXPECT_EQ(line->bottom, kGlyphBottom);
        FreeLatinLines(line);
    }
}

}  // namespace
