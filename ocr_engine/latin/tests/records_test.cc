// PtrVector helpers and release of the result lists.
#include "glyphcore_latin/engine/records.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

// Names of this file stay apart from those of the files compiled with it.
namespace records_test {

using namespace glyphcore;

namespace {

void* Block(int v) {
    int* p = static_cast<int*>(std::malloc(sizeof(int)));
    *p = v;
    return p;
}

int Value(const PtrVector& v, int i) { return *static_cast<int*>(v.items[i]); }

}  // namespace

TEST(PtrVector, InitPushGrowAndReset) {
    PtrVector* v = static_cast<PtrVector*>(std::calloc(1, sizeof(PtrVector)));
    ASSERT_EQ(InitPtrVector(v), 1);
    EXPECT_EQ(v->capacity, 50);
    EXPECT_EQ(v->growStep, 50);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(PtrVectorPush(v, Block(i)), i);
    EXPECT_EQ(v->capacity, 150);
    EXPECT_EQ(Value(*v, 119), 119);
    ResetPtrVector(v);
    EXPECT_EQ(v->count, 0);
    EXPECT_EQ(v->capacity, 50);
    PtrVectorPush(v, Block(7));
    FreePtrVector(v);  // frees the item, the slots and the vector
}

TEST(PtrVector, InsertBelowAndBeyondCount) {
    PtrVector v;
    ASSERT_EQ(InitPtrVector(&v), 1);
    PtrVectorPush(&v, Block(1));
    PtrVectorPush(&v, Block(3));
    ASSERT_EQ(PtrVectorInsert(1, &v, Block(2)), 1);
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(Value(v, 0), 1);
    EXPECT_EQ(Value(v, 1), 2);
    EXPECT_EQ(Value(v, 2), 3);
    // Beyond the capacity: the vector grows and the gap reads null.
    ASSERT_EQ(PtrVectorInsert(120, &v, Block(9)), 1);
    EXPECT_EQ(v.count, 121);
    EXPECT_GE(v.capacity, 121);
    EXPECT_EQ(v.items[60], nullptr);
    EXPECT_EQ(Value(v, 120), 9);
    ResetPtrVector(&v);
    std::free(v.items);
}

TEST(PtrVector, AppendAndCandidateSets) {
    PtrVector a, b;
    ASSERT_EQ(InitPtrVector(&a), 1);
    ASSERT_EQ(InitPtrVector(&b), 1);
    PtrVectorPush(&a, Block(1));
    PtrVectorPush(&b, Block(2));
    PtrVectorAppend(&a, &b);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(Value(a, 1), 2);
    b.count = 0;  // the block now belongs to a
    std::free(b.items);
    ResetPtrVector(&a);

    // An item holding a pointer to an owned block: block and holder go.
    CandidateSetItem* item = static_cast<CandidateSetItem*>(std::malloc(sizeof(CandidateSetItem)));
    item->holder = static_cast<void**>(std::malloc(sizeof(void*)));
    *item->holder = Block(5);
    PtrVectorPush(&a, item);
    FreeCandidateSets(&a);
    EXPECT_EQ(a.capacity, 50);  // the slot array is kept
    std::free(a.items);

    CandidateSet set;
    set.fields[0] = 7;
    ASSERT_EQ(InitCandidateSet(&set), 1);
    EXPECT_EQ(set.fields[0], 0);
    EXPECT_EQ(set.list->capacity, 50);
    FreePtrVector(set.list);
}

namespace {

// The address sanitizer keeps its own heap, which mallinfo2 does not see.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGlibcHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kGlibcHeap = false;
#else
constexpr bool kGlibcHeap = true;
#endif
#else
constexpr bool kGlibcHeap = true;
#endif

// A list of `count` regions, each of two lines, the first with a word of two
// glyphs.
LatinRegion* MakeRegions(int count) {
    LatinRegion* head = nullptr;
    for (int i = 0; i < count; ++i) {
        auto* region = static_cast<LatinRegion*>(std::calloc(1, sizeof(LatinRegion)));
        region->lines = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
        region->lines->next = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
        region->lines->words = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
        LatinWord* word = region->lines->words;
        word->glyphs = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
        word->glyphs->next = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
        region->next = head;
        head = region;
    }
    return head;
}

}  // namespace

// Every block of a region list goes: making and freeing lists over and over
// leaves the heap where the first round left it, where a record kept back
// each round would grow it by megabytes (the sanitizer build, with its own
// heap, finds any leak at exit instead).
TEST(LatinRecords, FreeRegionsReleasesEverythingAndAcceptsNull) {
    FreeLatinRegions(nullptr);
    constexpr int kRegions = 2000, kRounds = 20;
    FreeLatinRegions(MakeRegions(kRegions));
    const size_t settled = mallinfo2().uordblks;
    for (int round = 0; round < kRounds; ++round) FreeLatinRegions(MakeRegions(kRegions));
    if (kGlibcHeap) {
        EXPECT_LT(mallinfo2().uordblks, settled + 64 * 1024);
    }
}

// Repeated readings go, first occurrences keep their order and scores; the
// first `kept` readings are taken as they stand, even when they repeat.
TEST(LatinRecords, DropRepeatedReadingsKeepsFirstOccurrences) {
    struct Case {
        std::vector<int16_t> codes;
        int kept;
        std::vector<int16_t> want;  // codes left, each with its own score
    } cases[] = {
        {{'l', 'I', 'l', '1', 'I'}, 0, {'l', 'I', '1'}},
        {{'l', 'I', 'l', '1', 'I'}, 1, {'l', 'I', '1'}},
        {{'o', 'o', 'o'}, 0, {'o'}},
        {{'a', 'b', 'c'}, 0, {'a', 'b', 'c'}},
        {{'e', 'e', 'c'}, 2, {'e', 'e', 'c'}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        LatinGlyph g{};
        g.count = static_cast<int16_t>(c.codes.size());
        for (size_t i = 0; i < c.codes.size(); ++i) {
            g.codes[i] = c.codes[i];
            g.scores[i] = static_cast<int16_t>(10 * c.codes[i]);
        }
        const int n = DropRepeatedReadings(&g, c.kept);
        ASSERT_EQ(n, static_cast<int>(c.want.size()));
        EXPECT_EQ(g.count, n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(g.codes[i], c.want[i]) << i;
            EXPECT_EQ(g.scores[i], 10 * c.want[i]) << i;
        }
    }
}

TEST(GlyphCandidate, InkRowsOfBlankAndInkedBitmaps) {
    GlyphCandidate c;
    InitGlyphCandidate(&c);
    uint8_t bitmap[5 * 3] = {};
    c.left = 0;
    c.right = 2;
    c.top = 10;
    c.bottom = 14;
    c.stride = 3;
    c.bitmap = bitmap;
    EXPECT_EQ(FindInkRows(&c), 5);  // no ink: 0 .. height - 1
    EXPECT_EQ(c.firstInkRow, 0);
    c.markRow = -1;
    bitmap[1 * 3 + 1] = 255;
    bitmap[3 * 3 + 0] = 255;
    EXPECT_EQ(FindInkRows(&c), 3);
    EXPECT_EQ(c.firstInkRow, 1);
    EXPECT_EQ(c.lastInkRow, 3);
    EXPECT_EQ(c.markRow, 1);
    // One inked pixel, in the last row's last column.
    std::fill(std::begin(bitmap), std::end(bitmap), 0);
    bitmap[4 * 3 + 2] = 255;
    EXPECT_EQ(FindInkRows(&c), 1);
    EXPECT_EQ(c.firstInkRow, 4);
    EXPECT_EQ(c.lastInkRow, 4);
}

}  // namespace records_test
