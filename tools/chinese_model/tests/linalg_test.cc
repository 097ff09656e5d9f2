/*
 * Checks SymmetricEigen on a 40 x 40 symmetric matrix drawn from splitmix64 (entries -10..10 in
 * steps of 0.01): each value and vector pair must satisfy A v = lambda v within 1e-8, and each
 * vector must have unit length.
 */
#include "linalg.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render.h"

namespace chinese_model {
namespace {

TEST(SymmetricEigen, DecomposesARandomSymmetricMatrix) {
    const int n = 40;
    uint64_t rng = 3;
    std::vector<double> a(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            a[i * n + j] = a[j * n + i] = RandomRange(&rng, -1000, 1000) / 100.0;
    std::vector<double> vec;
    const std::vector<double> val = SymmetricEigen(a, n, &vec);
    for (int k = 0; k < n; ++k) {
        double norm = 0;
        for (int i = 0; i < n; ++i) {
            double av = 0;
            // Vector k is column k of the row-major output, so its entry j is vec[j * n + k].
            for (int j = 0; j < n; ++j) av += a[i * n + j] * vec[j * n + k];
            EXPECT_NEAR(av, val[k] * vec[i * n + k], 1e-8);
            norm += vec[i * n + k] * vec[i * n + k];
        }
        EXPECT_NEAR(norm, 1.0, 1e-10);
    }
}

}  // namespace
}  // namespace chinese_model
