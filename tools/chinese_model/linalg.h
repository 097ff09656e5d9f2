// Small dense linear algebra for the discriminant analysis: cyclic Jacobi
// eigen-decomposition of a symmetric matrix (deterministic, no outside library).
#pragma once

#include <vector>

namespace chinese_model {

// a: n x n symmetric, row-major (destroyed). Returns eigenvalues; vectors
// receives the eigenvectors as columns (n x n, row-major).
std::vector<double> SymmetricEigen(std::vector<double> a, int n, std::vector<double>* vectors);

}  // namespace chinese_model
