// Glyph candidate operations: packing, merging, marks, results and records.
#include "glyphcore_latin/glyphs/candidates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore_latin/glyphs/classify.h"

// Names of this file stay apart from those of the files compiled with it.
namespace candidates_test {

using namespace glyphcore;

namespace {

GlyphCandidate* Box(int l, int t, int r, int b) {
    GlyphCandidate* c = NewGlyphCandidate();
    c->left = static_cast<int16_t>(l);
    c->top = static_cast<int16_t>(t);
    c->right = static_cast<int16_t>(r);
    c->bottom = static_cast<int16_t>(b);
    EXPECT_EQ(AllocBlankBitmap(c, nullptr), 1);
    return c;
}

// One group of read glyphs, as the template pass takes a line's; owns them.
struct ReadGroup {
    PtrVector groups{}, group{};
    std::vector<GlyphCandidate*> made;
    ReadGroup() {
        EXPECT_EQ(InitPtrVector(&groups), 1);
        EXPECT_EQ(InitPtrVector(&group), 1);
        EXPECT_GE(PtrVectorPush(&groups, &group), 0);
    }
    ~ReadGroup() {
        Clear();
        std::free(group.items);
        std::free(groups.items);
    }
    ReadGroup(const ReadGroup&) = delete;
    ReadGroup& operator=(const ReadGroup&) = delete;

    // A glyph read `code` over rows 0..height-1 of the ten columns from `left`.
    GlyphCandidate* Add(int code, int height, int left = 0) {
        GlyphCandidate* g = Box(left, 0, left + 9, height - 1);
        g->count = 1;
        g->codes[0] = static_cast<uint16_t>(code);
        g->firstInkRow = 0;
        g->lastInkRow = static_cast<int16_t>(height - 1);
        EXPECT_GE(PtrVectorPush(&group, g), 0);
        made.push_back(g);
        return g;
    }
    void Clear() {
        for (GlyphCandidate* g : made) FreeGlyphCandidate(g);
        made.clear();
        group.count = 0;
    }
};

}  // namespace

TEST(LatinCandidates, PackAndUnpackRoundTrip) {
    const int w = 11, h = 3;
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h, 0);
    bytes[0] = bytes[10] = bytes[12] = bytes[32] = 255;
    int ink = 0;
    uint8_t* packed = ConvertBitmap(kPackBytes, h, nullptr, bytes.data(), w, &ink);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(ink, 4);
    EXPECT_EQ(packed[0], 0x80);
    EXPECT_EQ(packed[1], 0x20);
    EXPECT_EQ(packed[2], 0x40);
    uint8_t* back = ConvertBitmap(kUnpackBits, h, nullptr, packed, w, &ink);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(back, back + w * h), bytes);
    std::free(packed);
    std::free(back);
    uint8_t keep = 7;
    EXPECT_EQ(ConvertBitmap(3, h, &keep, bytes.data(), w, &ink), &keep);
}

// Rows of whole bytes and rows with a few pixels over: each packed bit is its
// pixel, padding bits stay clear, and both directions count the same ink.
TEST(LatinCandidates, PackAndUnpackAgreePixelByPixel) {
    for (const int w : {8, 16, 29, 64}) {
        const int h = 5, stride = (w + 7) / 8;
        std::vector<uint8_t> bytes(static_cast<size_t>(w) * h, 0);
        int truth = 0;
        for (int i = 0; i < w * h; ++i)
            if ((i * 37 + i / 7) % 5 < 2) {
                bytes[static_cast<size_t>(i)] = 255;
                ++truth;
            }
        int inkPacked = -1, inkUnpacked = -1;
        uint8_t* packed = ConvertBitmap(kPackBytes, h, nullptr, bytes.data(), w, &inkPacked);
        ASSERT_NE(packed, nullptr);
        EXPECT_EQ(inkPacked, truth) << w;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 8 * stride; ++x) {
                const bool bit = (packed[y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
                EXPECT_EQ(bit, x < w && bytes[static_cast<size_t>(y) * w + x] != 0)
                    << w << " at " << x << "," << y;
            }
        uint8_t* back = ConvertBitmap(kUnpackBits, h, nullptr, packed, w, &inkUnpacked);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(inkUnpacked, truth) << w;
        EXPECT_EQ(std::vector<uint8_t>(back, back + w * h), bytes) << w;
        std::free(packed);
        std::free(back);
    }
}

TEST(LatinCandidates, MergeUnitesBoxesAndRefusesTwoTracePairs) {
    GlyphCandidate* a = Box(0, 5, 3, 9);
    GlyphCandidate* b = Box(2, 0, 6, 2);
    std::memset(a->bitmap, 255, 20);
    std::memset(b->bitmap, 255, 15);
    a->count = 3;
    ASSERT_EQ(MergeGlyphCandidates(a, b), 1);
    EXPECT_EQ(a->left, 0);
    EXPECT_EQ(a->top, 0);
    EXPECT_EQ(a->right, 6);
    EXPECT_EQ(a->bottom, 9);
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(a->bitmap[0 * 7 + 2], 255);
    EXPECT_EQ(a->bitmap[5 * 7 + 0], 255);
    EXPECT_EQ(a->bitmap[3 * 7 + 0], 0);
    a->tracePairs = 1;
    b->tracePairs = 1;
    EXPECT_EQ(MergeGlyphCandidates(a, b), 0);
    EXPECT_EQ(a->right, 6);
    FreeGlyphCandidate(a);
    FreeGlyphCandidate(b);
}

// Wide overlapping candidates (rows longer than one vector step): where the
// second is blank the first's bytes stay, elsewhere the second's are taken.
TEST(LatinCandidates, MergeKeepsTheFirstsInkUnderTheSecondsBlanks) {
    GlyphCandidate* a = Box(0, 0, 39, 3);
    GlyphCandidate* b = Box(3, 2, 45, 5);
    auto pattern = [](int x, int y, int seed) {
        return static_cast<uint8_t>((x * 7 + y * 3 + seed) % 4 == 0 ? 0 : 100 + seed);
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 40; ++x) a->bitmap[y * a->stride + x] = pattern(x, y, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 43; ++x) b->bitmap[y * b->stride + x] = pattern(x, y, 2);
    ASSERT_EQ(MergeGlyphCandidates(a, b), 1);
    ASSERT_EQ(a->stride, 46);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 46; ++x) {
            const bool inA = x <= 39 && y <= 3, inB = x >= 3 && y >= 2;
            const uint8_t fromB = inB ? pattern(x - 3, y - 2, 2) : 0;
            const uint8_t want = fromB != 0 ? fromB : inA ? pattern(x, y, 1) : 0;
            EXPECT_EQ(a->bitmap[y * 46 + x], want) << x << "," << y;
        }
    FreeGlyphCandidate(a);
    FreeGlyphCandidate(b);
}

TEST(LatinCandidates, TemplatesAverageSureLetterReadingsAndTheirHeight) {
    LatinState* s = nullptr;
    ASSERT_EQ(CreateLatinState(&s, 101, 0, 0, 0), 0);
    struct Sample {
        int code, score, distance, height, feature;
        bool taken;
    } samples[] = {
        {'n', 20, 30, 23, 100, true},  // first sample
        {'n', 49, 74, 26, 50, true},   // second: the template is now active
        {'n', 10, 10, 40, 0, false},   // the slot is full
        {'u', 50, 30, 24, 90, false},  // score not below 50
        {'u', 30, 75, 24, 90, false},  // distance not below 75
        {'.', 5, 5, 4, 90, false},     // neither letter nor digit
    };
    ReadGroup read;
    for (const Sample& x : samples) {
        GlyphCandidate* c = read.Add(x.code, x.height);
        c->score = static_cast<int16_t>(x.score);
        c->distances[0] = static_cast<uint16_t>(x.distance);
        c->resultFlags[0] = 0x21;
        std::memset(c->feature, x.feature, sizeof(c->feature));
    }
    AdaptGlyphTemplates(&read.groups, s);
    const int n = 'n' - kFirstTemplateCode, u = 'u' - kFirstTemplateCode;
    EXPECT_EQ(s->call.templateCounts[n], 2);
    EXPECT_EQ(s->call.templates[n][0], (100 * 1 + 50) / 2);
    EXPECT_EQ(s->call.templateProperties[n][0], 0x21);
    EXPECT_EQ(s->call.templateProperties[n][kTemplateHeightByte], (23 + 26) / 2);
    EXPECT_EQ(s->call.templateCounts[u], 0);
    for (size_t i = 0; i < read.made.size(); ++i)
        EXPECT_EQ((read.made[i]->resultFlags[0] & kGlyphUsedForTemplate) != 0, samples[i].taken)
            << i;
    // Within a sixth of the samples' mean height a glyph fits the template.
    struct Fit {
        int height;
        bool fits;
    } fits[] = {{24, true}, {20, true}, {28, true}, {19, false}, {29, false}, {40, false}};
    for (const Fit& f : fits) EXPECT_EQ(TemplateFitsHeight(s, n, f.height), f.fits) << f.height;
    EXPECT_TRUE(TemplateFitsHeight(s, u, 40));  // no height learnt
    DestroyLatinState(s);
}

// A region read that goes on with its page keeps, besides its own
// templates, the page's: samples the databases themselves read, in runs of
// one size. The region's own first letter of a class it borrowed from the
// page joins that template, or replaces it at another size.
TEST(LatinCandidates, PageTemplatesKeepDatabaseReadingsOfOneSize) {
    LatinState* s = nullptr;
    ASSERT_EQ(CreateLatinState(&s, 101, 0, 0, 0), 0);
    s->call.carryTemplates = 1;
    const int e = 'e' - kFirstTemplateCode, c = 'c' - kFirstTemplateCode,
              o = 'o' - kFirstTemplateCode, a = 'a' - kFirstTemplateCode,
              u = 'u' - kFirstTemplateCode;
    // 'a' is borrowed from the page: one sample of 20 rows, value 200.
    s->call.templateCounts[a] = 2;
    s->call.borrowed[a] = 1;
    s->call.templateProperties[a][kTemplateHeightByte] = 20;
    std::memset(s->call.templates[a], 200, sizeof(s->call.templates[a]));
    struct Sample {
        int code, height, feature, distance;
        bool byTemplate;  // a page template's reading, disputed by the databases
    } samples[] = {
        {'e', 20, 100, 0, false}, {'e', 21, 50, 0, false},  // the page's 'e'
        {'e', 20, 0, 0, false},                             // the slot is full
        {'c', 20, 90, 0, true},                             // read by a template
        {'o', 40, 10, 0, false},  {'o', 20, 30, 0, false},  // a heading's, then the body's
        {'o', 21, 70, 0, false},                            //
        {'a', 21, 100, 0, false},                           // joins the borrowed 'a'
        {'u', 20, 60, 90, false},  // far from the models: the page's, not the region's
    };
    ReadGroup read;
    for (const Sample& x : samples) {
        GlyphCandidate* g = read.Add(x.code, x.height);
        g->count = 2;
        g->codes[1] = static_cast<uint16_t>(x.byTemplate ? 'e' : x.code);
        g->score = 10;
        g->distances[0] = static_cast<uint16_t>(x.distance);
        g->resultFlags[0] = static_cast<int16_t>(x.byTemplate ? int{kGlyphAdapted} : 0);
        std::memset(g->feature, x.feature, sizeof(g->feature));
    }
    AdaptGlyphTemplates(&read.groups, s);
    const PageTemplates& page = s->engine.page;
    EXPECT_EQ(page.counts[e], 2);
    EXPECT_EQ(page.templates[e][0], (100 + 50) / 2);
    EXPECT_EQ(page.properties[e][kTemplateHeightByte], 20);
    EXPECT_EQ(page.counts[c], 0);
    EXPECT_EQ(s->call.templateCounts[c], 1);  // the region itself still adapts from it
    EXPECT_EQ(page.counts[o], 2);
    EXPECT_EQ(page.templates[o][0], (30 + 70) / 2);
    EXPECT_EQ(page.properties[o][kTemplateHeightByte], 20);
    EXPECT_EQ(page.counts[u], 1);
    EXPECT_EQ(s->call.templateCounts[u], 0);
    EXPECT_EQ(s->call.templateCounts[a], 2);
    EXPECT_EQ(s->call.borrowed[a], 0);
    EXPECT_EQ(s->call.templates[a][0], (200 + 100) / 2);
    read.Clear();
    // At another size the region's own letter starts the template afresh.
    s->call.borrowed[a] = 1;
    read.Add('a', 40)->score = 10;
    AdaptGlyphTemplates(&read.groups, s);
    EXPECT_EQ(s->call.templateCounts[a], 1);
    EXPECT_EQ(s->call.templateProperties[a][kTemplateHeightByte], 40);
    DestroyLatinState(s);
}

// Worn print reads an 'n' as 'u', an 'e' as 'c', an 'i' as 'l': such a
// letter teaches no template where its look-alike makes a word and the
// reading makes none.
TEST(LatinCandidates, LookAlikeThatMakesTheWordKeepsTheSampleOut) {
    struct Case {
        const char* word;
        int at;  // the sample
        bool taught;
    } cases[] = {
        {"bnt", 1, false},    // "but"
        {"(bnt,", 2, false},  // signs around the word are no letters of it
        {"Bnt", 1, false},    // nor is case
        {"icc", 2, false},    // "ice"
        {"llke", 1, false},   // "like"
        {"and", 1, true},     // the reading is the word
        {"xnq", 1, true},     // neither reading is a word
        {"b-nt", 2, true},    // a sign inside: the lexicon cannot judge
        {"bat", 1, true},     // 'a' has no look-alike here
    };
    for (const Case& x : cases) {
        LatinState* s = nullptr;
        ASSERT_EQ(CreateLatinState(&s, 101, 0, 0, 0), 0);
        ASSERT_NE(s->engine.lexicon, nullptr);
        ReadGroup read;
        for (int i = 0; x.word[i] != 0; ++i) {
            // Only the sample is sure enough to teach on its own merits.
            read.Add(x.word[i], 20, 10 * i)->score = static_cast<int16_t>(i == x.at ? 10 : 60);
        }
        AdaptGlyphTemplates(&read.groups, s);
        const int slot = x.word[x.at] - kFirstTemplateCode;
        EXPECT_EQ(s->call.templateCounts[slot], x.taught ? 1 : 0) << x.word;
        EXPECT_EQ(
            (read.made[static_cast<size_t>(x.at)]->resultFlags[0] & kGlyphUsedForTemplate) != 0,
            x.taught)
            << x.word;
        DestroyLatinState(s);
    }
}

TEST(LatinCandidates, LigatureClassBecomesSeveralRecordsWithinTheLimit) {
    LatinState* s = nullptr;
    ASSERT_EQ(CreateLatinState(&s, 101, 0, 0, 0), 0);
    std::vector<LatinGlyph> records(kMaxWordGlyphs);
    PtrVector groups{}, group{};
    ASSERT_EQ(InitPtrVector(&groups), 1);
    ASSERT_EQ(InitPtrVector(&group), 1);
    GlyphCandidate* c = Box(0, 0, 9, 9);
    c->count = 1;
    c->codes[0] = 23;  // ffl
    c->distances[0] = 77;
    c->firstInkRow = 0;
    c->lastInkRow = 9;
    group.items[0] = c;
    group.count = 1;
    groups.items[0] = &group;
    groups.count = 1;
    ASSERT_EQ(EmitLineGlyphs(records.data(), &groups, s), 3);
    EXPECT_EQ(records[0].codes[0], 'f');
    EXPECT_EQ(records[1].codes[0], 'f');
    EXPECT_EQ(records[2].codes[0], 'l');
    EXPECT_EQ(records[2].scores[0], 77);
    EXPECT_EQ(records[0].next, &records[1]);
    EXPECT_EQ(records[2].next, nullptr);
    // With room for only two, none of the three is written.
    std::vector<GlyphCandidate*> fill;
    PtrVector many{};
    ASSERT_EQ(InitPtrVector(&many), 1);
    for (int i = 0; i < kMaxWordGlyphs - 2; ++i) {
        GlyphCandidate* d = Box(0, 0, 1, 1);
        d->count = 1;
        d->codes[0] = 'o';
        fill.push_back(d);
        PtrVectorPush(&many, d);
    }
    c->count = 1;
    PtrVectorPush(&many, c);
    PtrVector one{};
    ASSERT_EQ(InitPtrVector(&one), 1);
    PtrVectorPush(&one, &many);
    EXPECT_EQ(EmitLineGlyphs(records.data(), &one, s), kMaxWordGlyphs - 2);
    for (GlyphCandidate* d : fill) FreeGlyphCandidate(d);
    FreeGlyphCandidate(c);
    std::free(groups.items);
    std::free(group.items);
    std::free(many.items);
    std::free(one.items);
    DestroyLatinState(s);
}

TEST(LatinCandidates, BetterSavedResultIsRestored) {
    GlyphCandidate* c = Box(0, 0, 3, 3);
    c->score = 120;
    c->codes[0] = 'x';
    c->count = 1;
    c->absorbed = 1;
    CandidateResult saved{};
    saved.codes[0] = 'k';
    saved.count = 1;
    saved.score = 40;
    saved.right = 3;
    saved.bottom = 3;
    RestoreBetterResult(c, saved);
    EXPECT_EQ(c->codes[0], 'k');
    EXPECT_EQ(c->absorbed, 0);
    // A reading with a top mark counts half its score: 120 / 2 = 60 is kept.
    c->score = 120;
    c->codes[0] = 233;
    RestoreBetterResult(c, saved);
    EXPECT_EQ(c->codes[0], 233);
    FreeGlyphCandidate(c);
}

TEST(LatinCandidates, BitmapAllocatedAfterABufferIsOwned) {
    uint8_t buffer[64];
    GlyphCandidate* c = NewGlyphCandidate();
    c->right = 3;
    c->bottom = 3;
    ASSERT_EQ(AllocBlankBitmap(c, buffer), 1);
    EXPECT_EQ(c->ownsBitmap, 0);
    ASSERT_EQ(AllocBlankBitmap(c, nullptr), 1);
    EXPECT_EQ(c->ownsBitmap, 1);  // freed with the candidate (the leak check sees it)
    EXPECT_NE(c->bitmap, buffer);
    FreeGlyphCandidate(c);
}

}  // namespace candidates_test
