// Small dense linear algebra for the discriminant analysis of both model
// generators: a symmetric eigen-decomposition, the discriminant directions of
// two scatter matrices, and the parallel loop they run on (deterministic, no
// outside library).
#pragma once

#include <functional>
#include <ostream>
#include <vector>

namespace chinese_model {

// a: n x n symmetric, row-major (destroyed). Returns eigenvalues; vectors
// receives the eigenvectors as columns (n x n, row-major).
std::vector<double> SymmetricEigen(std::vector<double> a, int n, std::vector<double>* vectors);

// fn(0) .. fn(count - 1) on `threads` threads (at least one), each index
// once. fn must write only what its index owns: the results then do not
// depend on the thread count or the order the indexes run in.
void ParallelFor(int threads, int count, const std::function<void(int)>& fn);

// Every stride-th index below `count`, the stride chosen so that about
// `most` indexes remain (all of them when count <= most).
std::vector<size_t> EvenSubset(size_t count, size_t most);

// The within-class scatter (n x n, row-major) of the renderings `subset`:
// difference(i, d) writes rendering i's offset from its class mean (n
// values). Summed in `chunks` fixed parts of the subset, so that the thread
// count never changes a bit; `ridge` mean variances are added to the
// diagonal, and *meanVar receives the mean variance before the ridge.
std::vector<double> WithinClassScatter(const std::vector<size_t>& subset, int n, int chunks,
                                       int threads, double ridge,
                                       const std::function<void(size_t, double*)>& difference,
                                       double* meanVar);

// The `outputs` leading discriminant directions of an n-dimensional feature
// space, as rows (outputs x n, row-major). Sw and Sb are the within- and
// between-class scatter (n x n, row-major, symmetric; Sw with its ridge),
// meanVar Sw's mean variance. The direction of `mean` is projected out of
// both, so that projections centre on the mean; Sw keeps meanVar along it to
// stay invertible. Writes the leading eigenvalues to `report`. Needs
// outputs >= 64.
std::vector<double> DiscriminantDirections(std::vector<double> Sw, std::vector<double> Sb,
                                           const std::vector<double>& mean, double meanVar, int n,
                                           int outputs, int threads, std::ostream& report);

}  // namespace chinese_model
