/*
 * Checks that kv::checked_mul yields the product of two size_t values when it fits and an empty
 * optional when it would overflow, through a table of edge cases at run time and two
 * static_asserts that also need the function to work in constant expressions.
 */
#include "kv/checked_size.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr size_t kMax = std::numeric_limits<size_t>::max();
// The smallest value whose double exceeds kMax: with a 64-bit size_t it is 2^63, and 2^63 * 2
// would wrap to 0.
constexpr size_t kHalfPlusOne = kMax / 2 + 1;

struct MulCase {
    size_t a;
    size_t b;
    std::optional<size_t> expected;
};

TEST(CheckedMul, ProductOrNothingAtTheEdgeOfSizeT) {
    const MulCase cases[] = {
        {0, 0, 0},
        {0, kMax, 0},
        {kMax, 0, 0},
        {kMax, 1, kMax},
        {3, 5, 15},
        {kMax / 3, 3, kMax / 3 * 3},
        {kHalfPlusOne, 2, std::nullopt},
        {2, kHalfPlusOne, std::nullopt},
        {kMax, kMax, std::nullopt},
        // A stride times a height of an oversized page: wraps to a small
        // number in plain arithmetic.
        {size_t{1} << (std::numeric_limits<size_t>::digits / 2),
         size_t{1} << (std::numeric_limits<size_t>::digits / 2), std::nullopt},
    };
    for (const MulCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " * " << c.b);
        EXPECT_EQ(kv::checked_mul(c.a, c.b), c.expected);
    }
}

static_assert(kv::checked_mul(4, 6) == size_t{24});
static_assert(!kv::checked_mul(kMax, 2).has_value());

}  // namespace
