/*
 * Tests SelectKth, which reorders an int16_t array in place so that positions k1 and k2 hold the
 * values of those ranks. A small fixed case checks both ranks directly. A randomised case compares
 * 500 arrays against a full sort, checking the band between the ranks and the order on either side
 * of it.
 */
#include "select_kth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace glyphcore {
namespace {

TEST(SelectKth, PlacesBothRanks) {
    // Sorted, this array is 1 2 3 4 5, so rank 1 is 2 and rank 3 is 4.
    int16_t v[] = {5, 1, 4, 2, 3};
    SelectKth(v, 5, 1, 3);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[3], 4);
}

// Positions k1..k2 must hold exactly the ranks k1..k2, which the robust means
// of the line detectors and the skew estimator sum.
TEST(SelectKth, MiddleBandHoldsExactlyItsRanks) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 500; ++trial) {
        const int n = 1 + static_cast<int>(rng() % 60);
        std::vector<int16_t> v(static_cast<size_t>(n));
        // Values from -5 to 34 over as many as 60 entries make duplicates common.
        for (auto& x : v) x = static_cast<int16_t>(static_cast<int>(rng() % 40) - 5);
        const int k1 = static_cast<int>(rng() % static_cast<unsigned>(n));
        // k2 falls in k1..n-1, so a one-element band (k1 == k2) is also tested.
        const int k2 = k1 + static_cast<int>(rng() % static_cast<unsigned>(n - k1));
        std::vector<int16_t> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        SelectKth(v.data(), n, k1, k2);
        std::vector<int16_t> band(v.begin() + k1, v.begin() + k2 + 1);
        std::sort(band.begin(), band.end());
        ASSERT_TRUE(std::equal(band.begin(), band.end(), sorted.begin() + k1))
            << n << " " << k1 << " " << k2;
        ASSERT_EQ(v[static_cast<size_t>(k1)], sorted[static_cast<size_t>(k1)]);
        ASSERT_EQ(v[static_cast<size_t>(k2)], sorted[static_cast<size_t>(k2)]);
        // Values equal to a rank's value may fall on either side, so only <= and >= are required.
        for (int i = 0; i < k1; ++i)
            ASSERT_LE(v[static_cast<size_t>(i)], v[static_cast<size_t>(k1)]);
        for (int i = k2 + 1; i < n; ++i)
            ASSERT_GE(v[static_cast<size_t>(i)], v[static_cast<size_t>(k2)]);
    }
}

}  // namespace
}  // namespace glyphcore
