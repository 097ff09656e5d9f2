// Symmetric eigen-decomposition: Householder reduction to tridiagonal form and
// the implicit QL method (the classic EISPACK tred2/tql2 pair), O(n^3).
#include "linalg.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

namespace chinese_model {

namespace {

// V, the symmetric matrix stored by columns, and the work vectors of the
// decomposition (diagonal d, off-diagonal e).
struct EigenWork {
    // A reference to the caller's matrix, so both passes rewrite it in place and the eigenvectors
    // end in the vector SymmetricEigen was handed.
    std::vector<double>& V;
    int n;
    std::vector<double> d, e;
    // Element (i, j) sits at j * n + i, so column j is the contiguous block j that column(j) hands
    // out.
    double& v(int i, int j) { return V[static_cast<size_t>(j) * n + i]; }
    // The inner loops walk one column through a plain pointer: indexing
    // through the vector checks every access again in the sanitizer builds,
    // which made this routine some thirty times slower there.
    double* column(int j) { return V.data() + static_cast<size_t>(j) * n; }
};

// Householder reduction to tridiagonal form (tred2): d and e the
// tridiagonal matrix, V the accumulated transformations.
void Tridiagonalize(EigenWork& w) {
    const int n = w.n;
    std::vector<double>& d = w.d;
    std::vector<double>& e = w.e;
    auto v = [&](int i, int j) -> double& { return w.v(i, j); };
    auto column = [&](int j) { return w.column(j); };
    double* const dp = d.data();
    double* const ep = e.data();
    // d starts as the last row; each step below reduces row i and then reloads d with row i - 1.
    for (int j = 0; j < n; ++j) d[j] = v(n - 1, j);
    for (int i = n - 1; i > 0; --i) {
        double scale = 0.0, h = 0.0;
        for (int k = 0; k < i; ++k) scale += std::fabs(d[k]);
        // A zero scale means row i has nothing left left of the diagonal, so no reflection is
        // built and the off-diagonal entry is only copied.
        if (scale == 0.0) {
            e[i] = d[i - 1];
            for (int j = 0; j < i; ++j) {
                d[j] = v(i - 1, j);
                v(i, j) = 0.0;
                v(j, i) = 0.0;
            }
        } else {
            for (int k = 0; k < i; ++k) {
                d[k] /= scale;
                h += d[k] * d[k];
            }
            double f = d[i - 1];
            double g = std::sqrt(h);
            if (f > 0) g = -g;
            e[i] = scale * g;
            h -= f * g;
            d[i - 1] = f - g;
            // e is cleared and refilled with the product of the unreduced block and the reflection
            // vector held in d, reading each column only from its diagonal down.
            for (int j = 0; j < i; ++j) e[j] = 0.0;
            for (int j = 0; j < i; ++j) {
                f = d[j];
                v(j, i) = f;
                const double* col = column(j);
                g = ep[j] + col[j] * f;
                for (int k = j + 1; k <= i - 1; ++k) {
                    g += col[k] * dp[k];
                    ep[k] += col[k] * f;
                }
                e[j] = g;
            }
            f = 0.0;
            for (int j = 0; j < i; ++j) {
                e[j] /= h;
                f += e[j] * d[j];
            }
            const double hh = f / (h + h);
            for (int j = 0; j < i; ++j) e[j] -= hh * d[j];
            // Each column j loses f e + g d over rows j to i - 1, then d is reloaded with row i -
            // 1 for the next step.
            for (int j = 0; j < i; ++j) {
                f = d[j];
                g = e[j];
                double* col = column(j);
                for (int k = j; k <= i - 1; ++k) col[k] -= (f * ep[k] + g * dp[k]);
                d[j] = v(i - 1, j);
                v(i, j) = 0.0;
            }
        }
        // h stays in d[i] for the accumulation pass, where a zero marks a step that built no
        // reflection.
        d[i] = h;
    }
    // Replays the stored reflections from the smallest upwards to build V as their product; the
    // vector of step i + 1 is read from column i + 1, which is then cleared.
    for (int i = 0; i < n - 1; ++i) {
        v(n - 1, i) = v(i, i);
        v(i, i) = 1.0;
        const double h = d[i + 1];
        double* next = column(i + 1);
        if (h != 0.0) {
            for (int k = 0; k <= i; ++k) dp[k] = next[k] / h;
            for (int j = 0; j <= i; ++j) {
                double* col = column(j);
                double g = 0.0;
                for (int k = 0; k <= i; ++k) g += next[k] * col[k];
                for (int k = 0; k <= i; ++k) col[k] -= g * dp[k];
            }
        }
        for (int k = 0; k <= i; ++k) next[k] = 0.0;
    }
    // Leaves d as the tridiagonal diagonal and clears the last row, which held the reflection
    // vectors.
    for (int j = 0; j < n; ++j) {
        d[j] = v(n - 1, j);
        v(n - 1, j) = 0.0;
    }
    v(n - 1, n - 1) = 1.0;
    // e[i] couples rows i - 1 and i, so e[0] has no partner and must be zero.
    e[0] = 0.0;
}

// The implicit QL method (tql2): d ends as the eigenvalues, V as the
// eigenvectors.
void TridiagonalQl(EigenWork& w) {
    const int n = w.n;
    std::vector<double>& d = w.d;
    std::vector<double>& e = w.e;
    auto column = [&](int j) { return w.column(j); };
    // Shifting e down one place makes e[i] the entry between d[i] and d[i + 1], as the QL sweeps
    // index it.
    for (int i = 1; i < n; ++i) e[i - 1] = e[i];
    e[n - 1] = 0.0;
    double f = 0.0, tst1 = 0.0;
    // 2^-52 is the spacing of doubles near one; an off-diagonal below eps times the largest |d| +
    // |e| seen so far counts as zero.
    const double eps = std::pow(2.0, -52.0);
    for (int l = 0; l < n; ++l) {
        tst1 = std::max(tst1, std::fabs(d[l]) + std::fabs(e[l]));
        int m = l;
        while (m < n) {
            // m is the first negligible off-diagonal from l on; the zero in e[n - 1] ends the
            // search there at the latest.
            if (std::fabs(e[m]) <= eps * tst1) break;
            ++m;
        }
        if (m > l) {
            // At most 200 sweeps per eigenvalue; each ends early once e[l] falls under the
            // tolerance.
            for (int iter = 0; iter < 200; ++iter) {
                double g = d[l];
                // The shift comes from the 2 by 2 block of rows l and l + 1; r takes p's sign so p
                // + r never cancels, and the shift h is taken off all later diagonals and summed
                // in f.
                double p = (d[l + 1] - g) / (2.0 * e[l]);
                double r = std::hypot(p, 1.0);
                if (p < 0) r = -r;
                d[l] = e[l] / (p + r);
                d[l + 1] = e[l] * (p + r);
                const double dl1 = d[l + 1];
                double h = g - d[l];
                for (int i = l + 2; i < n; ++i) d[i] -= h;
                f += h;
                p = d[m];
                double c = 1.0, c2 = c, c3 = c;
                const double el1 = e[l + 1];
                double s = 0.0, s2 = 0.0;
                // Plane rotations from row m - 1 up to l chase the shift through the block; each
                // is also applied to columns i and i + 1 of V, so V collects the eigenvectors.
                for (int i = m - 1; i >= l; --i) {
                    c3 = c2;
                    c2 = c;
                    s2 = s;
                    g = c * e[i];
                    h = c * p;
                    r = std::hypot(p, e[i]);
                    e[i + 1] = s * r;
                    s = e[i] / r;
                    c = p / r;
                    p = c * d[i] - s * g;
                    d[i + 1] = h + s * (c * g + s * d[i]);
                    double* left = column(i);
                    double* right = column(i + 1);
                    for (int k = 0; k < n; ++k) {
                        h = right[k];
                        right[k] = s * left[k] + c * h;
                        left[k] = c * left[k] - s * h;
                    }
                }
                // The values saved before the sweep (c3, s2, e[l + 1], d[l + 1]) give the new
                // coupling e[l] and diagonal d[l].
                p = -s * s2 * c3 * el1 * e[l] / dl1;
                e[l] = s * p;
                d[l] = c * p;
                if (std::fabs(e[l]) <= eps * tst1) break;
            }
        }
        // Adds back the total shift, so d[l] is an eigenvalue of the input matrix and not of the
        // shifted one.
        d[l] = d[l] + f;
        e[l] = 0.0;
    }
}

}  // namespace

std::vector<double> SymmetricEigen(std::vector<double> a, int n, std::vector<double>* vectors) {
    // V starts as A and ends as the eigenvectors (columns).
    // Stored transposed: the inner loops then walk memory contiguously.
    // (The input is symmetric, so it is its own transpose.)
    std::vector<double>& V = *vectors;
    // Moving the argument into *vectors avoids a second n by n buffer; whatever *vectors held
    // before is dropped.
    V = std::move(a);
    EigenWork w{V, n, std::vector<double>(n), std::vector<double>(n)};
    Tridiagonalize(w);
    TridiagonalQl(w);
    // The passes leave eigenvector k as contiguous block k; transposing makes V[a * n + k]
    // component a of eigenvector k, the layout DiscriminantDirections reads.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            std::swap(V[static_cast<size_t>(i) * n + j], V[static_cast<size_t>(j) * n + i]);
    // The eigenvalues come in the order the QL pass leaves them, unsorted, which is why
    // DiscriminantDirections sorts eta itself.
    return w.d;
}

// Runs fn(i) once for each i in [0, count) on max(1, threads) threads; calls on different threads
// run in no fixed order, and a count of zero or less makes no calls.
void ParallelFor(int threads, int count, const std::function<void(int)>& fn) {
    std::vector<std::thread> pool;
    std::atomic<int> next{0};
    for (int t = 0; t < std::max(1, threads); ++t)
        pool.emplace_back([&] {
            // The atomic post-increment gives every index to exactly one thread; each thread stops
            // once the counter passes count.
            for (int i = next++; i < count; i = next++) fn(i);
        });
    for (auto& th : pool) th.join();
}

std::vector<size_t> EvenSubset(size_t count, size_t most) {
    // Count 10 and most 3 give stride 3 and indices 0, 3, 6, 9, so the subset can hold a few more
    // than most; a count below most keeps every index.
    const size_t stride = std::max<size_t>(1, count / most);
    std::vector<size_t> subset;
    for (size_t i = 0; i < count; i += stride) subset.push_back(i);
    return subset;
}

std::vector<double> WithinClassScatter(const std::vector<size_t>& subset, int n, int chunks,
                                       int threads, double ridge,
                                       const std::function<void(size_t, double*)>& difference,
                                       double* meanVar) {
    // Upper triangles per chunk; a zero offset adds only zeros to its row.
    std::vector<std::vector<double>> partial(chunks);
    // Each chunk sums its own slice of the subset into its own matrix, so no two threads write the
    // same memory.
    ParallelFor(threads, chunks, [&](int chunk) {
        std::vector<double>& S = partial[chunk];
        S.assign(static_cast<size_t>(n) * n, 0.0);
        std::vector<double> d(n);
        // Chunk c covers [size c / chunks, size (c + 1) / chunks): 10 points in 3 chunks give [0,
        // 3), [3, 6), [6, 10), each point once.
        const size_t b = subset.size() * chunk / chunks, e = subset.size() * (chunk + 1) / chunks;
        for (size_t k = b; k < e; ++k) {
            difference(subset[k], d.data());
            for (int a = 0; a < n; ++a) {
                const double da = d[a];
                if (da == 0) continue;
                double* row = &S[static_cast<size_t>(a) * n];
                for (int b2 = a; b2 < n; ++b2) row[b2] += da * d[b2];
            }
        }
    });
    std::vector<double> Sw(static_cast<size_t>(n) * n, 0.0);
    // Summing the chunks in index order rather than finishing order gives the same result whatever
    // the thread timing.
    for (const auto& S : partial)
        for (size_t k = 0; k < S.size(); ++k) Sw[k] += S[k];
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < a; ++b)
            Sw[static_cast<size_t>(a) * n + b] = Sw[static_cast<size_t>(b) * n + a];
    for (double& v : Sw) v /= static_cast<double>(subset.size());
    double trace = 0;
    for (int a = 0; a < n; ++a) trace += Sw[static_cast<size_t>(a) * n + a];
    *meanVar = trace / n;
    // The ridge scales with the mean variance: ridge 0.02 and meanVar 5 add 0.1 to each diagonal
    // entry, which keeps Sw invertible along directions that never vary.
    for (int a = 0; a < n; ++a) Sw[static_cast<size_t>(a) * n + a] += ridge * *meanVar;
    return Sw;
}

std::vector<double> DiscriminantDirections(std::vector<double> Sw, std::vector<double> Sb,
                                           const std::vector<double>& mean, double meanVar, int n,
                                           int outputs, int threads, std::ostream& report) {
    // Directions orthogonal to the mean: P = I - u u^T with u the unit mean.
    double norm = 0;
    for (double m : mean) norm += m * m;
    norm = std::sqrt(norm);
    std::vector<double> u(n);
    for (int j = 0; j < n; ++j) u[j] = mean[j] / norm;
    // For symmetric M, P M P expands to M - (M u) u^T - u (M u)^T + (u^T M u) u u^T, added term by
    // term without forming P.
    auto sandwich = [&](std::vector<double>& M) {  // M <- P M P
        std::vector<double> Mu(n, 0.0);
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) Mu[a] += M[static_cast<size_t>(a) * n + b] * u[b];
        double uMu = 0;
        for (int a = 0; a < n; ++a) uMu += u[a] * Mu[a];
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                M[static_cast<size_t>(a) * n + b] +=
                    -Mu[a] * u[b] - u[a] * Mu[b] + uMu * u[a] * u[b];
    };
    sandwich(Sw);
    sandwich(Sb);
    // After the sandwich Sw is singular along u; adding meanVar u u^T gives that direction an
    // ordinary variance so the whitening does not blow up there.
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) Sw[static_cast<size_t>(a) * n + b] += meanVar * u[a] * u[b];

    // Whitening, then the leading discriminant directions. A zero entry of
    // Sb adds only zeros to its row of tmp, so it is passed over.
    std::vector<double> V;
    const std::vector<double> lambda = SymmetricEigen(Sw, n, &V);
    std::vector<double> W1(static_cast<size_t>(n) * n);
    // W1 = V Λ^(-1/2), so W1^T Sw W1 = I; eigenvalues under 1e-12 are floored to keep the division
    // finite.
    for (int a = 0; a < n; ++a)
        for (int k = 0; k < n; ++k)
            W1[static_cast<size_t>(a) * n + k] =
                V[static_cast<size_t>(a) * n + k] / std::sqrt(std::max(lambda[k], 1e-12));
    std::vector<double> tmp(static_cast<size_t>(n) * n, 0.0), C(static_cast<size_t>(n) * n, 0.0);
    // Rows through plain pointers, as in SymmetricEigen.
    auto row = [n](std::vector<double>& m, int r) { return m.data() + static_cast<size_t>(r) * n; };
    ParallelFor(threads, n, [&](int a) {  // tmp = Sb W1
        double* out = row(tmp, a);
        for (int b = 0; b < n; ++b) {
            const double sab = Sb[static_cast<size_t>(a) * n + b];
            if (sab == 0) continue;
            const double* w1 = row(W1, b);
            for (int k = 0; k < n; ++k) out[k] += sab * w1[k];
        }
    });
    ParallelFor(threads, n, [&](int k) {  // C = W1^T tmp
        double* out = row(C, k);
        for (int a = 0; a < n; ++a) {
            const double w = W1[static_cast<size_t>(a) * n + k];
            const double* t = row(tmp, a);
            for (int l = 0; l < n; ++l) out[l] += w * t[l];
        }
    });
    // Rounding leaves C slightly asymmetric; averaging each mirror pair makes it exactly symmetric
    // for SymmetricEigen.
    for (int k = 0; k < n; ++k)
        for (int l = 0; l < k; ++l) {
            const double avg =
                0.5 * (C[static_cast<size_t>(k) * n + l] + C[static_cast<size_t>(l) * n + k]);
            C[static_cast<size_t>(k) * n + l] = C[static_cast<size_t>(l) * n + k] = avg;
        }
    std::vector<double> U;
    const std::vector<double> eta = SymmetricEigen(C, n, &U);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Largest eta first; stable_sort keeps equal eigenvalues in index order, so the chosen
    // directions are the same on every run.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return eta[a] > eta[b]; });
    // W = P W1 U[:, top outputs]; row o is output o's direction.
    std::vector<double> W(static_cast<size_t>(outputs) * n, 0.0);
    for (int o = 0; o < outputs; ++o) {
        const int k = order[o];
        double* row = &W[static_cast<size_t>(o) * n];
        for (int a = 0; a < n; ++a) {
            double v = 0;
            for (int l = 0; l < n; ++l)
                v += W1[static_cast<size_t>(a) * n + l] * U[static_cast<size_t>(l) * n + k];
            row[a] = v;
        }
        // Removing the component along u applies P once more, so every row ends orthogonal to the
        // mean despite rounding.
        double dot = 0;
        for (int a = 0; a < n; ++a) dot += row[a] * u[a];
        for (int a = 0; a < n; ++a) row[a] -= dot * u[a];
    }
    // Reads the 1st, 16th and 64th sorted eigenvalues, so n must be at least 64.
    report << "discriminant eigenvalues: first " << eta[order[0]] << ", 16th " << eta[order[15]]
           << ", 64th " << eta[order[63]] << "\n";
    return W;
}

}  // namespace chinese_model
