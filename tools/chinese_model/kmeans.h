// k-means of the model generators (the Chinese prototypes and the Latin
// clusters): squared distances summed in index order, a farthest-point start
// from the point nearest the mean, then rounds of nearest-centre assignment
// and centre update. Everything runs in a fixed order, so the same points give
// the same centres; the type the update sums in is part of each model's bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace chinese_model {

// Squared distance of a float vector to a vector of `Dim` values (bytes or
// floats), summed in index order.
template <int Dim, typename T>
float SquaredDistance(const float* a, const T* x) {
    float s = 0;
    for (int i = 0; i < Dim; ++i) {
        const float d = a[i] - x[i];
        s += d * d;
    }
    return s;
}

template <int Dim>
using Centre = std::array<float, Dim>;

// Sets each point's entry of `assign` to its nearest centre (the first of
// equals); a point no centre is nearer than 1e30 to keeps its entry.
template <int Dim, typename T>
void AssignNearest(const std::vector<const T*>& pts, const std::vector<Centre<Dim>>& centres,
                   std::vector<int>* assign) {
    constexpr float kFar = 1e30f;
    for (size_t i = 0; i < pts.size(); ++i) {
        float best = kFar;
        for (size_t c = 0; c < centres.size(); ++c) {
            const float d = SquaredDistance<Dim>(centres[c].data(), pts[i]);
            if (d < best) {
                best = d;
                (*assign)[i] = static_cast<int>(c);
            }
        }
    }
}

// Moves each centre that has points in `assign` (one entry a point) to their
// mean, summed in `Sum` in point order; a centre without points stays.
template <int Dim, typename Sum, typename T>
void UpdateCentres(const std::vector<const T*>& pts, const std::vector<int>& assign,
                   std::vector<Centre<Dim>>* centres) {
    const size_t k = centres->size();
    std::vector<std::array<Sum, Dim>> sum(k, std::array<Sum, Dim>{});
    std::vector<int> count(k, 0);
    for (size_t i = 0; i < pts.size(); ++i) {
        for (int j = 0; j < Dim; ++j) sum[assign[i]][j] += pts[i][j];
        ++count[assign[i]];
    }
    for (size_t c = 0; c < k; ++c)
        if (count[c])
            for (int j = 0; j < Dim; ++j)
                (*centres)[c][j] = static_cast<float>(sum[c][j] / count[c]);
}

// k centres of `pts` (not empty, k >= 1) after `rounds` rounds of assignment
// and update, summed in `Sum`. The start takes the point nearest the mean,
// then again and again the point farthest from the centres taken (the first
// point when all are taken). `assign` (one entry a point) holds the assignment
// of the last round; a centre left without points stays where it was.
template <int Dim, typename Sum, typename T>
std::vector<Centre<Dim>> KMeansCentres(const std::vector<const T*>& pts, int k, int rounds,
                                       std::vector<int>* assign) {
    auto toCentre = [](const T* p) {
        Centre<Dim> v;
        for (int i = 0; i < Dim; ++i) v[i] = p[i];
        return v;
    };
    Centre<Dim> mean{};
    for (const T* p : pts)
        for (int i = 0; i < Dim; ++i) mean[i] += p[i];
    for (float& m : mean) m /= static_cast<float>(pts.size());
    std::vector<float> nearest(pts.size(), 0);
    size_t first = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        nearest[i] = SquaredDistance<Dim>(mean.data(), pts[i]);
        if (nearest[i] < nearest[first]) first = i;
    }
    std::vector<Centre<Dim>> centres;
    centres.push_back(toCentre(pts[first]));
    for (size_t i = 0; i < pts.size(); ++i)
        nearest[i] = SquaredDistance<Dim>(centres[0].data(), pts[i]);
    while (static_cast<int>(centres.size()) < k) {
        const size_t far = std::max_element(nearest.begin(), nearest.end()) - nearest.begin();
        centres.push_back(toCentre(pts[far]));
        for (size_t i = 0; i < pts.size(); ++i)
            nearest[i] = std::min(nearest[i], SquaredDistance<Dim>(centres.back().data(), pts[i]));
    }
    for (int r = 0; r < rounds; ++r) {
        AssignNearest<Dim>(pts, centres, assign);
        UpdateCentres<Dim, Sum>(pts, *assign, &centres);
    }
    return centres;
}

}  // namespace chinese_model
