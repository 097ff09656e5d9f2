// Checks of the compiled-in model tables: the class-id space against the ids
// the recogniser's rules name, the code tables, folds, bigrams, the model's
// shape and the bounds its projection must respect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "glyphcore_chinese/features.h"
#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/records.h"

namespace glyphcore {
namespace {

// Every check reads the compiled-in model through this accessor.
const ChineseModel& M() { return BuiltinChineseModel(); }

// A linear search that returns the lowest id holding u, so for a code point held by two classes
// (0x3010 is both 9732 and 9754) the lower id is returned; -1 when none holds it.
int IdOfUnicode(uint16_t u) {
    for (int id = 0; id < kCodeTableCount; ++id)
        if (M().unicode[id] == u) return id;
    return -1;
}

// Codes are stored with the lead byte low. The key is (lead & 0x7F) << 8 | trail: a stored 0xB0A1
// has lead 0xA1 and gives 0x21B0.
int BigramKey(int id) {
    const uint16_t v = M().contextCodes[id];
    return ((v & 0x7F) << 8) | (v >> 8);
}

// The ids the recogniser's rules name, each paired with its code point. Some code points appear
// under two ids, for example 0x300E at 9678 and 9762.
TEST(ModelTables, NamedClassIdsHoldTheirCharacters) {
    struct Named {
        int id;
        uint16_t unicode;
    };
    const Named named[] = {
        {3222, 0x4E00}, {1953, 0x5E74}, {657, 0x4E8C},  {2457, 0x5341}, {3410, 0x66F0},
        {2308, 0x65E5}, {3716, 0x5B50}, {3652, 0x7AF9}, {0, 0x554A},    {3754, 0x5EA7},
        {9593, '0'},    {9602, '9'},    {9610, 'A'},    {9635, 'Z'},    {9642, 'a'},
        {9667, 'z'},    {9578, '!'},    {9671, '~'},    {9641, 0x3001}, {9673, 0x2026},
        {9674, 0x201C}, {9675, 0x201D}, {9678, 0x300E}, {9679, 0x300F}, {9720, 0x3002},
        {9721, 0x2018}, {9722, 0x2019}, {9723, 0xFF1A}, {9727, 0xFF0C}, {9732, 0x3010},
        {9733, 0x3011}, {9739, 0x2248}, {9740, 0x223D}, {9742, 0x2260}, {9754, 0x3010},
        {9755, 0x3011}, {9760, 0x300C}, {9761, 0x300D}, {9762, 0x300E}, {9764, 0xFF21},
        {9789, 0xFF3A}, {9790, 0xFF41}, {9815, 0xFF5A}, {9816, 0xFF10}, {9825, 0xFF19},
        {9826, 0x00B7}, {9827, 0x2014},
    };
    for (const Named& n : named) EXPECT_EQ(M().unicode[n.id], n.unicode) << "class " << n.id;
}

TEST(ModelTables, GbTableFollowsTheCodeOrderAndPacksLeadByteLow) {
    // Level 1: id = (row - 16) * 94 + cell - 1.
    EXPECT_EQ(M().gbCodes[0], 0xA1B0);     // B0A1
    EXPECT_EQ(M().gbCodes[3222], 0xBBD2);  // D2BB
    EXPECT_EQ(M().gbCodes[1953], 0xEAC4);  // C4EA
    EXPECT_EQ(M().gbCodes[3754], 0xF9D7);  // D7F9, the last of level 1
    // Traced for id 3222 from 0xBBD2: lead 0xD2, trail 0xBB, so (0xD2 - 0xA0 - 16) * 94 + (0xBB -
    // 0xA1) = 34 * 94 + 26 = 3222.
    for (int id = 0; id < 3755; ++id) {
        const int lead = M().gbCodes[id] & 0xFF, trail = M().gbCodes[id] >> 8;
        ASSERT_EQ((lead - 0xA0 - 16) * 94 + trail - 0xA1, id);
    }
    // Level 2 keeps code order in 3755..6721.
    for (int id = 3756; id <= kLastGb2312Class; ++id) {
        // Swaps the bytes back into the big-endian code, so that comparing keys compares code
        // order; every level-2 lead byte is at least 0xD8.
        const auto key = [](uint16_t v) { return ((v & 0xFF) << 8) | (v >> 8); };
        ASSERT_LT(key(M().gbCodes[id - 1]), key(M().gbCodes[id]));
        ASSERT_GE(M().gbCodes[id] & 0xFF, 0xD8);
    }
    // One-byte characters sit in the high byte; the full-width list is double-byte.
    EXPECT_EQ(M().gbCodes[9593], '0' << 8);
    EXPECT_EQ(M().gbCodes[9610], 'A' << 8);
    // Full-width forms carry the double-byte code with 0xA3 as lead in the low byte; 9641 carries
    // lead 0xA1 and trail 0xA2 instead.
    const std::pair<int, uint16_t> fullWidth[] = {{9578, 0xA1A3}, {9582, 0xA5A3}, {9585, 0xA8A3},
                                                  {9586, 0xA9A3}, {9589, 0xACA3}, {9591, 0xAEA3},
                                                  {9592, 0xAFA3}, {9603, 0xBAA3}, {9604, 0xBBA3},
                                                  {9608, 0xBFA3}, {9641, 0xA2A1}};
    for (auto [id, code] : fullWidth) EXPECT_EQ(M().gbCodes[id], code) << id;
    // Every id up to kCodeTableCount must carry a GB code; a zero entry would mean a class with no
    // code.
    for (int id = 0; id < kCodeTableCount; ++id) ASSERT_NE(M().gbCodes[id], 0) << id;
}

TEST(ModelTables, Big5OnlyClassesAreBig5Level1InOrderAndFoldToSimplified) {
    // BIG5-only classes must lie within A440..C67E and rise strictly with the id, so no code
    // repeats.
    for (int id = kFirstBig5OnlyClass; id <= kLastBig5OnlyClass; ++id) {
        const uint16_t v = M().big5Codes[id];
        const int code = ((v & 0xFF) << 8) | (v >> 8);
        ASSERT_GE(code, 0xA440) << id;
        ASSERT_LE(code, 0xC67E) << id;
        if (id > kFirstBig5OnlyClass) {
            const uint16_t p = M().big5Codes[id - 1];
            ASSERT_LT(((p & 0xFF) << 8) | (p >> 8), code);
        }
    }
    EXPECT_EQ(M().big5Codes[3222], 0x40A4);  // 一 is A440
    // 這 folds to 这, 國 to 国; the map's first entry is its own id.
    const int zhe = IdOfUnicode(0x9019), guo = IdOfUnicode(0x570B);
    ASSERT_GE(zhe, kFirstBig5OnlyClass);
    ASSERT_LE(zhe, kLastBig5OnlyClass);
    // foldMap is indexed from kFoldMapFirst and holds the id of the simplified class.
    EXPECT_EQ(M().unicode[M().foldMap[zhe - kFoldMapFirst]], 0x8FD9);
    EXPECT_EQ(M().unicode[M().foldMap[guo - kFoldMapFirst]], 0x56FD);
    EXPECT_EQ(M().foldMap[0], kFoldMapFirst);
    EXPECT_EQ(M().traditionalFold[zhe - kTraditionalFoldFirst], M().foldMap[zhe - kFoldMapFirst]);
    // A fold either leaves the BIG5-only range or maps an id to itself.
    for (int k = 0; k < kFoldMapCount; ++k) {
        const int target = M().foldMap[k];
        // Simplified forms live outside the BIG5-only range.
        ASSERT_TRUE(target < kFirstBig5OnlyClass || target > kLastBig5OnlyClass ||
                    target == kFoldMapFirst + k)
            << k;
    }
    // A simplified class's BIG5 entry is its traditional form when it has no code of its own.
    const int zheSimplified = IdOfUnicode(0x8FD9);
    EXPECT_EQ(M().big5Codes[zheSimplified], M().big5Codes[zhe]);
}

TEST(ModelTables, BigramsKnowCommonWords) {
    auto follows = [](int a, int b) {
        const int key = BigramKey(a);
        // bigramFirst[key] is where the key's successor list starts in bigramNext, and -1 means no
        // list; key 0 and keys outside the table count as no list.
        if (key < 1 || key >= kBigramKeyCount || M().bigramFirst[key] < 0) return false;
        // A list runs until the 0xFFFF terminator and never past the end of the table.
        for (int p = M().bigramFirst[key]; p < kBigramKeyCount && M().bigramNext[p] != 0xFFFF; ++p)
            if (M().bigramNext[p] == BigramKey(b)) return true;
        return false;
    };
    EXPECT_TRUE(follows(IdOfUnicode(0x4E2D), IdOfUnicode(0x56FD)));   // 中国
    EXPECT_TRUE(follows(IdOfUnicode(0x6211), IdOfUnicode(0x4EEC)));   // 我们
    EXPECT_FALSE(follows(IdOfUnicode(0x4EEC), IdOfUnicode(0x6211)));  // 们我 is no word
    // A traditional class shares its simplified class's key.
    EXPECT_EQ(BigramKey(IdOfUnicode(0x570B)), BigramKey(IdOfUnicode(0x56FD)));
}

TEST(ModelTables, PrototypeTablesHaveTheirShape) {
    // clusterEnds holds cumulative end offsets: never decreasing, and the last one closes all
    // kPrototypeCount prototypes.
    EXPECT_EQ(M().clusterEnds[kClusterCount - 1], kPrototypeCount);
    for (int c = 1; c < kClusterCount; ++c) ASSERT_LE(M().clusterEnds[c - 1], M().clusterEnds[c]);
    for (int p = 0; p < kPrototypeCount; ++p) ASSERT_LE(M().classMap[p], 9728);
    EXPECT_STREQ(M().secondaryName, "SCRCHAR10.db");
    const SecondaryModel& s = M().secondaryA;
    EXPECT_EQ(s.prototypeCount, kSecondaryPrototypeCount);
    EXPECT_EQ(s.clusterCount, kSecondaryClusterCount);
    EXPECT_EQ(s.clusterEnds[kSecondaryClusterCount - 1], kSecondaryPrototypeCount);
    // Checks that every secondary prototype belongs to a class of its own.
    std::set<int> secondaryClasses(s.classIds, s.classIds + kSecondaryPrototypeCount);
    EXPECT_EQ(secondaryClasses.size(), static_cast<size_t>(kSecondaryPrototypeCount));
    // The symbol prototypes cover exactly 75 distinct classes, all within 9578..9667.
    std::set<int> symbolClasses(M().symbolIds, M().symbolIds + kSymbolPrototypeCount);
    EXPECT_EQ(symbolClasses.size(), 75u);
    EXPECT_GE(*symbolClasses.begin(), 9578);
    EXPECT_LE(*symbolClasses.rbegin(), 9667);
    EXPECT_EQ(std::count(M().extraIds, M().extraIds + kExtraSymbolPrototypeCount, 3222), 2);
    // For each list, its first entries must index a symbol or an extra prototype, and its last
    // slot must hold the 0xFFFF terminator.
    for (const auto& [list, slots, entries] : {std::tuple{M().wideList, kWideListSlots, 5},
                                               std::tuple{M().tallList, kTallListSlots, 64}}) {
        for (int i = 0; i < entries; ++i)
            EXPECT_LT(list[i], kSymbolPrototypeCount + kExtraSymbolPrototypeCount);
        EXPECT_EQ(list[slots - 1], 0xFFFF);
    }
}

TEST(ModelTables, ProjectionSumsFit32BitsForEveryFeatureVector) {
    // Contour bytes reach at most 8 x 15, density bytes at most 16.
    for (int i = 0; i < kVectorBytes; ++i) {
        int64_t worst = 0;
        // The worst case for a row is the sum of |weight| times the largest value its feature byte
        // can take: 120 for the first 512 bytes and 16 for the rest. A row that fits can never
        // overflow a 32-bit accumulator.
        for (int j = 0; j < kFeatureBytes; ++j)
            worst += std::abs(static_cast<int64_t>(M().projection[i * kFeatureBytes + j])) *
                     (j < 512 ? 120 : 16);
        ASSERT_LE(worst, INT32_MAX) << "row " << i;
    }
}

TEST(ModelTables, HalfWidthTemplatesKeepTheGivenForms) {
    const uint8_t colon[64] = {0x7a, 0x43, 0x03, 0x00, 0x00, 0x00, 0x00, 0x43, 0x7a, 0xee, 0xee,
                               0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee,
                               0xee, 0xee, 0xbe, 0x43, 0x00, 0x00, 0x00, 0x00, 0x43, 0x77, 0x22,
                               0x22, 0x22, 0x22, 0x11, 0x11, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
                               0x10, 0x10, 0x11, 0x11, 0x11, 0x11, 0x32, 0x32, 0x32};
    const uint8_t slash[64] = {0xe0, 0xe0, 0xe0, 0xe0, 0xe1, 0xe2, 0xe2, 0xe4, 0xe4, 0xe5, 0xe6,
                               0xe6, 0xe8, 0xe9, 0xe9, 0xeb, 0xdc, 0xdc, 0xbd, 0xad, 0xae, 0x8e,
                               0x7e, 0x7e, 0x6e, 0x4e, 0x4e, 0x3e, 0x3e, 0x1e, 0x0e, 0x0e, 0xe0,
                               0xe0, 0xe0, 0xe0, 0xe0, 0xe0, 0xe0, 0xe1, 0xe1, 0xe2, 0xe4, 0xe4,
                               0xe5, 0xe7, 0xe8, 0xc8, 0xcb, 0xbc, 0x9c, 0x7e, 0x7e, 0x6e, 0x4e,
                               0x4e, 0x3e, 0x2e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e};
    // Templates are 64 bytes each, so template k starts at k * 64.
    EXPECT_TRUE(std::equal(colon, colon + 64, M().halfWidthTemplates + 47 * 64));
    EXPECT_TRUE(std::equal(slash, slash + 64, M().halfWidthTemplates + 53 * 64));
    // A template of a digit describes ink: not every row code is blank.
    const uint8_t* zero = M().halfWidthTemplates;
    EXPECT_LT(std::count(zero, zero + 32, 0xEE), 8);
}

TEST(BindChineseModel, RefusesDataWithoutTheMagicOrTooShort) {
    ChineseModel model;
    // A zeroed buffer of the full layout size must be refused before the magic is copied into it.
    std::vector<uint8_t> data(ChineseModelLayout().total, 0);
    EXPECT_EQ(BindChineseModel(data.data(), data.size(), &model), kErrInvalidArgument);
    std::copy(kModelMagic, kModelMagic + sizeof(kModelMagic), data.begin());
    // One byte short of the layout is refused, and the model is left without bound tables.
    EXPECT_EQ(BindChineseModel(data.data(), data.size() - 1, &model), kErrInvalidArgument);
    EXPECT_EQ(model.prototypes, nullptr);
    EXPECT_EQ(BindChineseModel(data.data(), data.size(), &model), 0);
    // Binding points into the caller's buffer at the layout's offsets, so the data must stay alive
    // as long as the model is used.
    EXPECT_EQ(model.projection,
              reinterpret_cast<const int16_t*>(data.data() + ChineseModelLayout().projection));
}

}  // namespace
}  // namespace glyphcore
