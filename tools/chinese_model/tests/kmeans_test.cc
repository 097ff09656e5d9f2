// The generators' k-means on points in two clear groups.
#include "kmeans.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace chinese_model {
namespace {

// The start takes the point nearest the mean (the group around 100) and then
// the one farthest from it; the rounds then move each centre to the mean of
// its group, for byte and float points alike.
TEST(KMeans, TwoGroupsGiveTheirMeansInStartOrder) {
    const std::vector<std::array<uint8_t, 2>> bytes = {{0, 0},     {2, 0},     {0, 2},
                                                       {100, 100}, {102, 100}, {100, 104}};
    std::vector<const uint8_t*> bytePoints;
    std::vector<std::array<float, 2>> floats;
    for (const auto& p : bytes)
        floats.push_back({static_cast<float>(p[0]), static_cast<float>(p[1])});
    std::vector<const float*> floatPoints;
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytePoints.push_back(bytes[i].data());
        floatPoints.push_back(floats[i].data());
    }
    const std::vector<int> groups = {1, 1, 1, 0, 0, 0};
    std::vector<int> assign(bytes.size(), 0);
    const auto fromBytes = KMeansCentres<2, float>(bytePoints, 2, 3, &assign);
    EXPECT_EQ(assign, groups);
    std::fill(assign.begin(), assign.end(), 0);
    const auto fromFloats = KMeansCentres<2, double>(floatPoints, 2, 3, &assign);
    EXPECT_EQ(assign, groups);
    for (const auto& centres : {fromBytes, fromFloats}) {
        ASSERT_EQ(centres.size(), 2u);
        EXPECT_FLOAT_EQ(centres[0][0], 302.0f / 3);
        EXPECT_FLOAT_EQ(centres[0][1], 304.0f / 3);
        EXPECT_FLOAT_EQ(centres[1][0], 2.0f / 3);
        EXPECT_FLOAT_EQ(centres[1][1], 2.0f / 3);
    }
    // Without rounds the centres are the start points.
    const auto start = KMeansCentres<2, float>(bytePoints, 2, 0, &assign);
    EXPECT_EQ(start[0], (std::array<float, 2>{100, 100}));
    EXPECT_EQ(start[1], (std::array<float, 2>{0, 0}));
    EXPECT_FLOAT_EQ(SquaredDistance<2>(start[0].data(), bytes[4].data()), 4.0f);
}

}  // namespace
}  // namespace chinese_model
