/*
 * Tests the Chinese and symbol classifiers against small models built in memory, so every expected
 * distance can be worked out by hand. SyntheticModel owns all the tables and points a ChineseModel
 * at them. The tests pin down several behaviours: the sum-of-squares distance, the division of
 * reported distances by 24, the 4800 threshold above which the secondary model runs, the penalty
 * on repeated classes, 16-bit saturation, folding of class ids, and shape-driven symbol search.
 * They also check SortByDistance on its own.
 */
#include "glyphcore_chinese/classify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "glyphcore_chinese/features.h"
#include "glyphcore_chinese/records.h"

namespace glyphcore {
namespace {

using Vec = std::array<uint8_t, kVectorBytes>;

Vec Flat(uint8_t v) {
    Vec a;
    a.fill(v);
    return a;
}

// Vec equal to base except that the given bytes are raised by the given amount.
Vec Offset(const Vec& base, std::initializer_list<std::pair<int, int>> changes) {
    // Additions wrap modulo 256, so every caller keeps base plus change under 256. From kQuery's
    // 100, the largest offset used is 155, giving 255.
    Vec a = base;
    for (auto [i, d] : changes) a[i] = static_cast<uint8_t>(a[i] + d);
    return a;
}

// A small model: every main prototype in cluster 0 (centre = the query), the
// other clusters empty and far away; likewise for the secondary model.
struct SyntheticModel {
    // The ChineseModel holds raw pointers into these vectors. The vectors may be edited in place
    // after construction, but they must never be resized, and the SyntheticModel must outlive
    // every use of model.
    std::vector<uint8_t> centres, prototypes, secCentres, secPrototypes, symbols, extras;
    std::vector<uint16_t> clusterEnds, classMap, secIds, symbolIds, extraIds, wide, tall, fold;
    std::vector<int32_t> secEnds;
    ChineseModel model{};

    static void Put(std::vector<uint8_t>& table, int index, const Vec& v) {
        std::copy(v.begin(), v.end(), table.begin() + index * kVectorBytes);
    }

    // Every cluster end equals protos.size(), so cluster 0 spans all main prototypes and every
    // later cluster is empty. Symbol and extra prototypes default to ids 9578 and 9720. The wide
    // and tall lists start as nothing but kEndOfCandidates. The secondary tables keep at least one
    // row even when secondary is empty.
    SyntheticModel(const Vec& query, const std::vector<std::pair<Vec, uint16_t>>& protos,
                   const std::vector<std::pair<Vec, uint16_t>>& secondary)
        : centres(kClusterCount * kVectorBytes, 0),
          prototypes(kPrototypeCount * kVectorBytes, 0),
          secCentres(kSecondaryClusterCount * kVectorBytes, 0),
          secPrototypes(std::max<size_t>(secondary.size(), 1) * kVectorBytes, 0),
          symbols(kSymbolPrototypeCount * kVectorBytes, 0),
          extras(kExtraSymbolPrototypeCount * kVectorBytes, 0),
          clusterEnds(kClusterCount, static_cast<uint16_t>(protos.size())),
          classMap(kPrototypeCount, 0),
          secIds(std::max<size_t>(secondary.size(), 1), 0),
          symbolIds(kSymbolPrototypeCount, 9578),
          extraIds(kExtraSymbolPrototypeCount, 9720),
          wide(kWideListSlots, kEndOfCandidates),
          tall(kTallListSlots, kEndOfCandidates),
          fold(kFoldMapCount),
          secEnds(kSecondaryClusterCount, static_cast<int32_t>(secondary.size())) {
        // Only centre 0 matches the query, and the other centres stay all-zero. The search
        // therefore lands in cluster 0, which holds every prototype.
        Put(centres, 0, query);
        for (size_t i = 0; i < protos.size(); ++i) {
            Put(prototypes, static_cast<int>(i), protos[i].first);
            classMap[i] = protos[i].second;
        }
        Put(secCentres, 0, query);
        for (size_t i = 0; i < secondary.size(); ++i) {
            Put(secPrototypes, static_cast<int>(i), secondary[i].first);
            secIds[i] = secondary[i].second;
        }
        // The fold map starts as the identity, so a class folds to itself unless a test overrides
        // its entry.
        for (int i = 0; i < kFoldMapCount; ++i) fold[i] = static_cast<uint16_t>(kFoldMapFirst + i);
        model.centres = centres.data();
        model.clusterEnds = clusterEnds.data();
        model.prototypes = prototypes.data();
        model.classMap = classMap.data();
        model.symbolPrototypes = symbols.data();
        model.symbolIds = symbolIds.data();
        model.extraPrototypes = extras.data();
        model.extraIds = extraIds.data();
        model.wideList = wide.data();
        model.tallList = tall.data();
        model.foldMap = fold.data();
        // With no secondary prototypes, secondaryA keeps its value-initialised state from model{}.
        // ClassifySecondary then reports kErrInvalidArgument.
        if (!secondary.empty()) {
            model.secondaryA = SecondaryModel{static_cast<int32_t>(secondary.size()),
                                              secPrototypes.data(),
                                              secIds.data(),
                                              kSecondaryClusterCount,
                                              secCentres.data(),
                                              secEnds.data()};
        }
    }
};

const Vec kQuery = Flat(100);

TEST(GlyphDistance, SumsSquaresAndAbandonsOnlyAfterSixteenTerms) {
    const Vec a = Flat(10), b = Offset(Flat(10), {{0, 30}, {20, 4}});
    EXPECT_EQ(GlyphDistance(a.data(), b.data(), 1 << 30), 916);
    // The bound is reached by term 0 but only tested from term 16 on.
    EXPECT_EQ(GlyphDistance(a.data(), b.data(), 900), kAbandonedDistance);
    // The two vectors differ by 30 in one byte and by 4 in another: 900 + 16 = 916. That is below
    // the bound 917, so the full sum comes back. Since a bound of 900 was abandoned, abandoning
    // happens once the sum reaches the bound, not only when it passes it.
    EXPECT_EQ(GlyphDistance(a.data(), b.data(), 917), 916);
    const Vec c = Offset(Flat(10), {{3, 40}});
    EXPECT_EQ(GlyphDistance(a.data(), c.data(), 1), kAbandonedDistance);
    const Vec zero = Flat(0), full = Flat(255);
    // The largest possible distance, 255 squared in every byte, still fits in int32 with room to
    // spare.
    EXPECT_EQ(GlyphDistance(zero.data(), full.data(), INT32_MAX), 64 * 255 * 255);
}

// The exact match has raw distance 0, which is not above 4800, so the secondary model is skipped.
// The other two prototypes differ by 50 and 60 in a single byte: 2500 / 24 = 104 and 3600 / 24 =
// 150.
TEST(ClassifyChineseGlyph, APrototypeQueriedGivesItsClassAtDistanceZero) {
    SyntheticModel m(
        kQuery,
        {{Offset(kQuery, {{5, 50}}), 17}, {kQuery, 1953}, {Offset(kQuery, {{9, 60}}), 3222}},
        {{Offset(kQuery, {{1, 1}}), 4000}});
    uint16_t ids[10], dist[10], folded[10];
    ASSERT_EQ(ClassifyChineseGlyph(&m.model, kQuery.data(), ids, dist, folded), 0);
    EXPECT_EQ(ids[0], 1953);
    EXPECT_EQ(dist[0], 0);
    EXPECT_EQ(ids[1], 17);  // 2500 / 24
    EXPECT_EQ(dist[1], 104);
    EXPECT_EQ(ids[2], 3222);
    EXPECT_EQ(dist[2], 150);
    // The secondary class (distance 1) was not consulted.
    EXPECT_EQ(std::count(ids, ids + 10, 4000), 0);
    // Three prototypes only: the rest of the list is empty, never class 0..9.
    for (int k = 3; k < 10; ++k) {
        EXPECT_EQ(ids[k], kEndOfCandidates);
        EXPECT_EQ(dist[k], 65535);
    }
    EXPECT_EQ(folded[0], 1953);
}

// Exactly 4800 keeps the main result, so the secondary model runs only when the best raw distance
// is strictly greater. Its candidate, at raw 10 squared = 100, then ranks ahead of the main one.
TEST(ClassifyChineseGlyph, SecondaryModelRunsOnlyAboveTheThreshold) {
    // 3 x 40^2 = 4800 exactly; one more unit in another byte gives 4801.
    const Vec at4800 = Offset(kQuery, {{0, 40}, {1, 40}, {2, 40}});
    const Vec at4801 = Offset(at4800, {{3, 1}});
    const Vec secondaryClose = Offset(kQuery, {{0, 10}});
    for (const bool above : {false, true}) {
        SyntheticModel m(kQuery, {{above ? at4801 : at4800, 42}}, {{secondaryClose, 777}});
        uint16_t ids[10], dist[10], folded[10];
        ASSERT_EQ(ClassifyChineseGlyph(&m.model, kQuery.data(), ids, dist, folded), 0);
        if (above) {
            EXPECT_EQ(ids[0], 777);
            EXPECT_EQ(dist[0], 100 / 24);
            EXPECT_EQ(ids[1], 42);
            EXPECT_EQ(dist[1], 4801 / 24);
        } else {
            EXPECT_EQ(ids[0], 42);
            EXPECT_EQ(dist[0], 4800 / 24);
            EXPECT_EQ(ids[1], kEndOfCandidates);
        }
    }
}

// A raw distance of 10000 is above 4800, but with no secondary model the main candidate is kept. A
// null folded pointer is accepted here.
TEST(ClassifyChineseGlyph, WithoutSecondaryModelKeepsItsOwnCandidates) {
    const Vec far = Offset(kQuery, {{0, 100}});
    SyntheticModel m(kQuery, {{far, 42}}, {});
    uint16_t ids[10], dist[10];
    ASSERT_EQ(ClassifyChineseGlyph(&m.model, kQuery.data(), ids, dist, nullptr), 0);
    EXPECT_EQ(ids[0], 42);
    EXPECT_EQ(dist[0], 10000 / 24);
    uint16_t sids[5], sdist[5];
    EXPECT_EQ(ClassifySecondary(&m.model, kQuery.data(), sids, sdist), kErrInvalidArgument);
}

TEST(ClassifyChineseGlyph, RepeatedClassesArePenalised) {
    // Class 5 at raw 240, 264 and 288; class 6 at 480; class 7 at 600.
    std::vector<std::pair<Vec, uint16_t>> protos;
    auto withDistance = [](int sumOfSquares) {
        // One byte off by a, then as many bytes off by 1 as remain.
        Vec v = kQuery;
        int a = 0;
        while ((a + 1) * (a + 1) <= sumOfSquares) ++a;
        v[0] = static_cast<uint8_t>(v[0] + a);
        for (int i = 1; i <= sumOfSquares - a * a; ++i) v[i] = static_cast<uint8_t>(v[i] + 1);
        return v;
    };
    protos.push_back({withDistance(240), 5});
    protos.push_back({withDistance(264), 5});
    protos.push_back({withDistance(288), 5});
    protos.push_back({withDistance(480), 6});
    protos.push_back({withDistance(600), 7});
    SyntheticModel m(kQuery, protos, {});
    uint16_t ids[10], dist[10], folded[10];
    ASSERT_EQ(ClassifyChineseGlyph(&m.model, kQuery.data(), ids, dist, folded), 0);
    // The expected order follows penalised raw distances. A class's second appearance counts
    // double and its third counts four times: 240, 480, 528, 600, 1152. Dividing each by 24 gives
    // 10, 20, 22, 25, 48.
    const uint16_t wantIds[] = {5, 6, 5, 7, 5};
    const uint16_t wantDist[] = {10, 20, 22, 25, 48};  // 264*2/24, 288*4/24
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(ids[k], wantIds[k]) << k;
        EXPECT_EQ(dist[k], wantDist[k]) << k;
    }
}

TEST(ClassifyChineseGlyph, FoldsBig5OnlyClassesAndHoldsPoorDistancesIn16Bits) {
    // Both above 4800: the merge holds raw distances as 16-bit values, so
    // anything beyond 65,535 saturates before the division by 24.
    const Vec near = Offset(kQuery, {{0, 100}, {1, 100}});           // 20,000 raw
    const Vec far = Offset(kQuery, {{0, 155}, {1, 155}, {2, 155}});  // 72,075 raw
    SyntheticModel m(kQuery, {{far, 7000}, {near, 7001}}, {});
    // Only class 7000 is redirected, so folded[0] keeps 7001 through the identity entry while
    // folded[1] becomes 1953.
    m.fold[7000 - kFoldMapFirst] = 1953;
    uint16_t ids[10], dist[10], folded[10];
    ASSERT_EQ(ClassifyChineseGlyph(&m.model, kQuery.data(), ids, dist, folded), 0);
    EXPECT_EQ(ids[0], 7001);
    EXPECT_EQ(dist[0], 20000 / 24);
    EXPECT_EQ(ids[1], 7000);
    // 3 x 155 squared = 72,075, which is capped to 65535 before dividing by 24, giving 2730.
    EXPECT_EQ(dist[1], 65535 / 24);
    EXPECT_EQ(folded[0], 7001);
    EXPECT_EQ(folded[1], 1953);
}

TEST(ClassifySymbolGlyph, SaturatesDistancesBeyond16Bits) {
    SyntheticModel m(kQuery, {{kQuery, 1}}, {});
    // Every symbol and extra prototype is set to 255 in all bytes. Against an all-zero query, each
    // raw distance exceeds 16 bits even after dividing by 24.
    for (int i = 0; i < kSymbolPrototypeCount; ++i) SyntheticModel::Put(m.symbols, i, Flat(255));
    for (int i = 0; i < kExtraSymbolPrototypeCount; ++i)
        SyntheticModel::Put(m.extras, i, Flat(255));
    const Vec zero = Flat(0);  // 64 * 255^2 / 24 = 173,400
    // ids is read before it is written: its first two entries give the glyph's proportions. Across
    // these tests, {10,10} and {30,10} search all prototypes, {31,10} searches the wide list, and
    // {10,31} searches the tall list.
    uint16_t ids[10] = {10, 10}, dist[10];
    ASSERT_EQ(ClassifySymbolGlyph(&m.model, zero.data(), ids, dist), 0);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(dist[k], 65535) << k;
    EXPECT_EQ(ids[0], 9578);
}

TEST(ClassifyChineseGlyph, RefusesMissingOutputs) {
    SyntheticModel m(kQuery, {{kQuery, 1}}, {});
    uint16_t ids[10], dist[10];
    EXPECT_EQ(ClassifyChineseGlyph(&m.model, kQuery.data(), nullptr, dist, nullptr),
              kErrInvalidArgument);
    EXPECT_EQ(ClassifyChineseGlyph(&m.model, kQuery.data(), ids, nullptr, nullptr),
              kErrInvalidArgument);
    // ids is already cleared to kEndOfCandidates even though the call failed for the missing dist.
    EXPECT_EQ(ids[0], kEndOfCandidates);
}

TEST(ClassifySecondary, ReturnsFiveRawDistances) {
    std::vector<std::pair<Vec, uint16_t>> sec;
    // Prototype i sits 10 x (7 - i) away in one byte, so ids 106 down to 102 are the five nearest.
    // The distances come back raw, not divided by 24, as 100, 400, 900, 1600 and 2500.
    for (int i = 0; i < 7; ++i)
        sec.push_back({Offset(kQuery, {{0, 10 * (7 - i)}}), static_cast<uint16_t>(100 + i)});
    SyntheticModel m(kQuery, {{kQuery, 1}}, sec);
    uint16_t ids[5], dist[5];
    ASSERT_EQ(ClassifySecondary(&m.model, kQuery.data(), ids, dist), 0);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(ids[k], 106 - k);
        EXPECT_EQ(dist[k], (10 * (k + 1)) * (10 * (k + 1)));
    }
    EXPECT_EQ(ClassifySecondary(&m.model, kQuery.data(), nullptr, dist), kErrInvalidArgument);
}

class SymbolFixture : public ::testing::Test {
protected:
    SymbolFixture() : m(kQuery, {{kQuery, 1}}, {}) {
        // Prototype 200 (class 9600) matches exactly but is in no list; the
        // five wide prototypes are 370..374 at rising distances.
        SyntheticModel::Put(m.symbols, 200, kQuery);
        // Prototype 200 matches the query exactly, so any search that reaches it ranks class 9600
        // first at distance 0.
        m.symbolIds[200] = 9600;
        for (int i = 0; i < 5; ++i) {
            SyntheticModel::Put(m.extras, i, Offset(kQuery, {{0, 24 + i}}));
            m.extraIds[i] = static_cast<uint16_t>(9720 + i);
            // Wide list entries 370 to 374 address extra prototypes 0 to 4, as the expected ids
            // 9720 onward show. Each one sits 24 + i away in one byte.
            m.wide[i] = static_cast<uint16_t>(370 + i);
        }
        m.tall[0] = 200;
    }
    SyntheticModel m;
};

TEST_F(SymbolFixture, WideGlyphSearchesOnlyTheWideList) {
    uint16_t ids[10] = {31, 10}, dist[10];
    ASSERT_EQ(ClassifySymbolGlyph(&m.model, kQuery.data(), ids, dist), 0);
    EXPECT_EQ(ids[0], 9720);
    // The exact match at prototype 200 is absent from the wide list, so the nearest extra
    // prototype wins: 24 squared / 24 = 24, and 27 squared / 24 = 30.
    EXPECT_EQ(dist[0], 24 * 24 / 24);
    EXPECT_EQ(ids[3], 9723);
    EXPECT_EQ(dist[3], 27 * 27 / 24);
    for (int k = 4; k < 10; ++k) {  // the fourth repeated with distances rising by 10
        EXPECT_EQ(ids[k], 9723);
        EXPECT_EQ(dist[k], dist[k - 1] + 10);
    }
}

TEST_F(SymbolFixture, OtherShapesSearchAllOrTheTallList) {
    uint16_t ids[10] = {30, 10}, dist[10];
    ASSERT_EQ(ClassifySymbolGlyph(&m.model, kQuery.data(), ids, dist), 0);
    EXPECT_EQ(ids[0], 9600);
    EXPECT_EQ(dist[0], 0);
    uint16_t tallIds[10] = {10, 31}, tallDist[10];
    ASSERT_EQ(ClassifySymbolGlyph(&m.model, kQuery.data(), tallIds, tallDist), 0);
    EXPECT_EQ(tallIds[0], 9600);
    EXPECT_EQ(tallIds[1], kEndOfCandidates);  // a one-entry list fills one place
    // The symbol classifier reports missing outputs as kErrMissingOutput, unlike the
    // kErrInvalidArgument of the Chinese classifier.
    EXPECT_EQ(ClassifySymbolGlyph(&m.model, kQuery.data(), nullptr, dist), kErrMissingOutput);
    EXPECT_EQ(ClassifySymbolGlyph(&m.model, kQuery.data(), ids, nullptr), kErrMissingOutput);
}

TEST(SortByDistance, SortsKeysAndCarriesValues) {
    std::mt19937 rng(7);
    for (int n = 1; n <= 16; ++n) {
        for (int round = 0; round < 50; ++round) {
            std::vector<uint16_t> keys(n), values(n);
            for (int i = 0; i < n; ++i) {
                // Keys are multiples of 1000 drawn from eight values, so duplicates are common.
                // Each value is its key plus an index below 16, so dropping the remainder mod 1000
                // recovers the key and proves the value moved with it. The bounds passed are
                // inclusive.
                keys[i] = static_cast<uint16_t>(rng() % 8 * 1000);
                values[i] = static_cast<uint16_t>(keys[i] + i);
            }
            SortByDistance(keys.data(), values.data(), 0, n - 1);
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
            for (int i = 0; i < n; ++i) EXPECT_EQ(values[i] - values[i] % 1000, keys[i]);
        }
    }
}

}  // namespace
}  // namespace glyphcore
