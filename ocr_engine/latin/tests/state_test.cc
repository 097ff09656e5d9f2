// Creation and destruction of the Latin state, the character tables and the
// language database loader.
#include "glyphcore_latin/engine/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "db_blob.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace state_test {

using namespace glyphcore;
using latin_test::StateHolder;

namespace {

// Writes a database blob section by section, with blank classes and clusters.
struct BlobBuilder : latin_test::DbBlobWriter {
    // Writes the class count, then 64 zero bytes per class, then one 'a' byte per class. After the
    // writer's Pad, it writes four zero bytes per class.
    void Classes(int n) {
        Int(n);
        bytes.insert(bytes.end(), static_cast<size_t>(n) * 64, 0);
        bytes.insert(bytes.end(), static_cast<size_t>(n), 'a');
        Pad();
        bytes.insert(bytes.end(), static_cast<size_t>(n) * 4, 0);
    }
    // Writes the cluster count and 64 zero bytes per cluster, then each cluster end as an int. The
    // refused cases below need these ends never to fall and never to pass the class count.
    void Clusters(const std::vector<int32_t>& ends) {
        Int(static_cast<int32_t>(ends.size()));
        bytes.insert(bytes.end(), ends.size() * 64, 0);
        for (int32_t e : ends) Int(e);
    }
};

// Builds the sections in the order name, classes, clusters, narrow list. Each refused case below
// breaks exactly one of them.
std::vector<uint8_t> Blob(const std::string& name, int n, const std::vector<int32_t>& ends,
                          const std::vector<int16_t>& narrow) {
    BlobBuilder b;
    b.Name(name);
    b.Classes(n);
    b.Clusters(ends);
    b.Narrow(narrow);
    return b.bytes;
}

}  // namespace

// count is how many of code0 and code1 are bound after the base database. result and dbCount are
// the expected return value and number of filled slots.
struct CreateCase {
    int code0, code1, count;
    int result;
    int dbCount;
};

class CreateLatinStateCases : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateLatinStateCases, ResultAndBoundDatabases) {
    const CreateCase c = GetParam();
    StateHolder g;
    // out starts non-null: it holds the holder's address and is never dereferenced. A failure that
    // left it untouched would therefore fail the null check below.
    LatinState* out = reinterpret_cast<LatinState*>(&g);  // must be cleared even on failure
    EXPECT_EQ(CreateLatinState(&out, c.code0, c.code1, 0, c.count), c.result);
    // Hands the state to the holder, which destroys it when the test ends. On failure out is null,
    // and the cycle test shows that destroying null is accepted.
    g.s = out;
    if (c.result != 0) {
        EXPECT_EQ(out, nullptr);
        return;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->engine.ready, 1);
    EXPECT_EQ(out->engine.dbCount, c.dbCount);
    // The base database is always marked loaded, even when the extra code is not bound (count 0).
    EXPECT_EQ(out->engine.loadedLanguages[101], 1);
    EXPECT_EQ(out->engine.dbSlots[0].classCount, 3770);
    EXPECT_EQ(out->engine.dbSlots[0].clusterCount, 128);
    EXPECT_EQ(out->engine.dbSlots[0].narrowCount, 182);
    // Slots past dbCount must stay empty.
    for (int i = out->engine.dbCount; i < kLatinDbSlots; ++i)
        EXPECT_EQ(out->engine.dbSlots[i].classCount, 0);
    EXPECT_EQ(out->engine.templateSampleLimit, 2);
    EXPECT_EQ(out->engine.templateCodes[0], 33);
    EXPECT_EQ(out->engine.templateCodes[93], 126);
    EXPECT_NE(out->engine.lexicon, nullptr);
}

// With count 0 both codes are ignored, as 103 shows. Binding English again adds no slot. Count 3,
// and codes 114, 100 and 99, are refused with the listed results.
INSTANTIATE_TEST_SUITE_P(
    Codes, CreateLatinStateCases,
    ::testing::Values(CreateCase{101, 0, 0, 0, 1}, CreateCase{103, 0, 0, 0, 1},
                      CreateCase{101, 0, 1, 0, 1},  // English is bound once
                      CreateCase{104, 0, 1, 0, 2}, CreateCase{112, 0, 1, 0, 2},
                      CreateCase{113, 0, 1, 0, 2},    // accepted here, refused by the engine
                      CreateCase{105, 105, 2, 0, 3},  // the same code twice binds twice
                      CreateCase{102, 111, 2, 0, 3}, CreateCase{101, 106, 2, 0, 2},
                      CreateCase{102, 103, 3, -1005, 0}, CreateCase{114, 0, 1, -1007, 0},
                      CreateCase{100, 0, 1, -1007, 0}, CreateCase{102, 99, 2, -1007, 0}));

TEST(CreateLatinState, EveryLanguageBindsWithThePrintedSizes) {
    struct Size {
        int code, n, m, k;
    };
    // Each row gives a code and its class, cluster and narrow counts when it is bound as the
    // single extra database.
    const Size sizes[] = {{102, 237, 10, 0},  {103, 971, 31, 9},  {104, 248, 30, 0},
                          {105, 279, 30, 28}, {106, 400, 30, 41}, {107, 250, 30, 0},
                          {108, 140, 30, 0},  {109, 559, 30, 0},  {110, 200, 30, 4},
                          {111, 699, 30, 16}, {112, 249, 25, 16}, {113, 2, 2, 0}};
    for (const Size& z : sizes) {
        StateHolder g;
        ASSERT_EQ(CreateLatinState(&g.s, z.code, 0, 0, 1), 0) << z.code;
        // The extra database lands in slot 1, after the base in slot 0.
        const LatinDbRecord& db = g.s->engine.dbSlots[1];
        EXPECT_EQ(db.classCount, z.n) << z.code;
        EXPECT_EQ(db.clusterCount, z.m) << z.code;
        EXPECT_EQ(db.narrowCount, z.k) << z.code;
        EXPECT_EQ(g.s->engine.loadedLanguages[z.code], 1);
        int32_t last = 0;
        // The last cluster end equals the class count, so the clusters reach up to the last class.
        std::memcpy(&last, db.clusterEnds + db.clusterCount - 1, 4);
        EXPECT_EQ(last, z.n) << z.code;
    }
}

// English base: 107 codes, no '|'; Finnish adds only its A/O letters with
// umlaut or ring; the symbol database holds codes 31 and 32 (bullet, square).
TEST(CreateLatinState, EachDatabaseHoldsItsOwnCharacterCodes) {
    StateHolder g;
    // Slot 0 holds the base, slot 1 holds code 102 and slot 2 holds code 113.
    ASSERT_EQ(CreateLatinState(&g.s, 102, 113, 0, 2), 0);
    // A 256-entry presence table, so every class code must be below 256.
    std::vector<int> english(256, 0);
    for (int i = 0; i < g.s->engine.dbSlots[0].classCount; ++i)
        english[g.s->engine.dbSlots[0].classCodes[i]] = 1;
    int distinct = 0;
    for (int v : english) distinct += v;
    EXPECT_EQ(distinct, 107);
    EXPECT_EQ(english['|'], 0);
    for (int c : {20, 24, 33, 126, 128, 129, 137, 141, 163, 167, 169, 174, 247})
        EXPECT_EQ(english[c], 1) << c;
    for (int i = 0; i < g.s->engine.dbSlots[1].classCount; ++i) {
        const int c = g.s->engine.dbSlots[1].classCodes[i];
        EXPECT_TRUE(c == 196 || c == 197 || c == 214 || c == 228 || c == 229 || c == 246) << c;
    }
    for (int i = 0; i < g.s->engine.dbSlots[2].classCount; ++i) {
        const int c = g.s->engine.dbSlots[2].classCodes[i];
        EXPECT_TRUE(c == 31 || c == 32);
    }
}

TEST(CreateLatinState, ThousandCyclesLeaveNothingBehind) {
    for (int i = 0; i < 1000; ++i) {
        LatinState* s = nullptr;
        // Cycles through codes 102..113. Every third pass uses count 0, so both base-only and
        // two-database states are made and destroyed.
        ASSERT_EQ(CreateLatinState(&s, 102 + i % 12, 0, 0, i % 3 == 0 ? 0 : 1), 0);
        DestroyLatinState(s);
    }
    // Destroying a null state must return without effect.
    DestroyLatinState(nullptr);
}

TEST(LoadLanguageDb, BlobsThatBreakTheNameOrTheBuffersAreRefused) {
    LatinDbRecord slot{};
    // Three classes, cluster ends 2 and 3, and narrow entries 0 and 2, all within the class count.
    const std::vector<uint8_t> good = Blob("qxfinn.db", 3, {2, 3}, {0, 2});
    ASSERT_EQ(BindLanguageBlob(&slot, 102, good.data(), good.size()), 0);
    EXPECT_EQ(slot.classCount, 3);
    EXPECT_EQ(slot.clusterCount, 2);
    EXPECT_EQ(slot.narrowCount, 2);
    EXPECT_EQ(slot.narrowList[1], 2);

    struct Bad {
        const char* what;
        std::vector<uint8_t> blob;
        int code;
        int result;
    };
    std::vector<uint8_t> truncated = good;
    // Dropping the last four bytes leaves the final section short.
    truncated.resize(good.size() - 4);
    BlobBuilder emptyName;
    // A bare zero int stands where Name would write the name.
    emptyName.Int(0);
    emptyName.Classes(1);
    emptyName.Clusters({1});
    emptyName.Narrow({});
    // One entry more than the narrow buffers hold.
    const std::vector<int16_t> tooMany(kMaxNarrowEntries + 1, 0);
    const Bad cases[] = {
        {"empty name", emptyName.bytes, 102, -1007},
        {"other name", Blob("qxfrn20.db", 3, {3}, {}), 102, -1100},
        {"name prefix", Blob("qxfinn", 3, {3}, {}), 102, -1100},
        {"no classes", Blob("qxfinn.db", 0, {}, {}), 102, -1007},
        {"truncated", truncated, 102, -1007},
        {"cluster ends fall", Blob("qxfinn.db", 3, {2, 1}, {}), 102, -1007},
        {"cluster end past classes", Blob("qxfinn.db", 3, {4}, {}), 102, -1007},
        {"narrow entry past classes", Blob("qxfinn.db", 3, {3}, {3}), 102, -1007},
        {"narrow list over the buffers", Blob("qxfinn.db", 3, {3}, tooMany), 102, -1007},
        {"code without a database", good, 100, -1007},
    };
    for (const Bad& c : cases) {
        // A fresh zeroed slot for each case, so a partial bind from an earlier case cannot affect
        // the next.
        LatinDbRecord s{};
        EXPECT_EQ(BindLanguageBlob(&s, c.code, c.blob.data(), c.blob.size()), c.result) << c.what;
    }
}

TEST(LatinDbName, TableStartsAtCode99) {
    // Codes 99 and 100 share one name. Codes 98 and 114 lie outside the table and give null.
    const std::pair<int, const char*> names[] = {
        {99, "qxmp40.db"},    {100, "qxmp40.db"}, {101, "qxeng20.db"}, {112, "qxPinyin.db"},
        {113, "qxsymbol.db"}, {98, nullptr},      {114, nullptr}};
    for (const auto& [code, name] : names) EXPECT_STREQ(LatinDbName(code), name) << code;
}

TEST(CharTables, SpotValuesAfterCreation) {
    StateHolder g;
    // English alone, so the tables hold their values straight after creation.
    ASSERT_EQ(CreateLatinState(&g.s, 101, 0, 0, 0), 0);
    const CharTables& t = g.s->engine.tables;
    struct Spot {
        const uint8_t* table;
        int code;
        int value;
    };
    const Spot spots[] = {
        {t.extentClass, 'a', 2},   {t.extentClass, 'b', 3},   {t.extentClass, 'g', 6},
        {t.extentClass, 'j', 7},   {t.extentClass, 25, 2},    {t.extentClass, 223, 3},
        {t.extentClass, 'J', 7},   {t.extentClass, '|', 2},   {t.extentClass, 30, 3},
        {t.shapeGroup, 'B', 'o'},  {t.shapeGroup, '2', '2'},  {t.shapeGroup, 9, 8},
        {t.shapeGroup, 27, 16},    {t.shapeGroup, 211, '6'},  {t.shapeGroup, 246, '6'},
        {t.shapeGroup, 126, 'N'},  {t.shapeGroup, 169, 64},   {t.shapeGroup, 40, 'e'},
        {t.shapeGroup, 'k', 'x'},  {t.shapeGroup, 229, 227},  {t.shapeGroup, 227, 227},
        {t.isPunctuation, '~', 1}, {t.isPunctuation, '|', 0}, {t.isPunctuation, '>', 0},
        {t.smallMarkKind, 132, 1}, {t.smallMarkKind, '^', 2}, {t.tallOnly, '0', 0},
        {t.tallOnly, 221, 1},      {t.smallOnly, 241, 1},     {t.descenderOnly, 255, 1},
        {t.spansAll, 'j', 1},      {t.caseAlike, 'y', 1},     {t.caseAlike, 'Y', 0},
        {t.letterCase, 230, 16},   {t.letterCase, 198, 32},   {t.letterCase, 'c', 64},
        {t.hasTopMark, 221, 1},    {t.hasTopMark, 254, 0},    {t.zoneClasses, 't', 32},
        {t.zoneClasses, 'J', 21},  {t.zoneClasses, 's', 7},   {t.zoneClasses, 'l', 3},
        {t.zoneClasses, 'P', 5},   {t.zoneClasses, '#', 0},   {t.smallForm, '$', 's'},
        {t.smallForm, 'l', 'i'},   {t.smallForm, 214, 246},   {t.smallForm, 'c', 0},
        {t.capitalForm, 'z', 'Z'}, {t.capitalForm, 252, 220}, {t.capitalForm, 'a', 0},
    };
    // Each spot reads table[code]; the code is printed on failure.
    for (const Spot& s : spots) EXPECT_EQ(s.table[s.code], s.value) << s.code;
}

TEST(CharTables, ResetCharMapRestoresOnlyTheWordEntries) {
    StateHolder g;
    ASSERT_EQ(CreateLatinState(&g.s, 101, 0, 0, 0), 0);
    uint8_t* group = g.s->engine.tables.shapeGroup;
    // 'B' is normally grouped with 'o' (see the spot test), so writing 'B' there makes any restore
    // visible.
    const int two = '2', f = 'f', b = 'B';
    group[two] = 'z';
    group[f] = 't';
    group[b] = 'B';
    // '2' and 'f' return to their own codes. 'B' keeps the value the test wrote, which shows it is
    // not restored.
    ResetCharMap(g.s);
    EXPECT_EQ(group[two], '2');
    EXPECT_EQ(group[f], 'f');
    EXPECT_EQ(group[b], 'B');  // not one of the word entries
}

}  // namespace state_test
