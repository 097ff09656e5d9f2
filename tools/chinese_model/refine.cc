// Prototype refinement.
//
// Method: LVQ2.1 with a stale shortlist. Each epoch first finds, for every
// rendering in parallel, its nearest prototype of its own class and its
// nearest rival among the prototypes of the `shortlist` nearest clusters of
// a k-means grouping of the current (byte-rounded) prototypes. Then, one
// rendering at a time in a fixed shuffled order, the two distances are
// recomputed on the current float prototypes; when the rendering lies in the
// window (both Euclidean distance ratios above `window`), the own prototype
// moves towards it and the rival away from it by the epoch's rate.
#include "refine.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>
#include <thread>

#include "glyphcore_chinese/distance.h"
#include "kmeans.h"

namespace chinese_model {

namespace {

// Length of every prototype and rendering row; all row offsets below are index * kDims.
constexpr int kDims = 64;
constexpr int kGroups = 320;  // k-means groups of the prototypes for the shortlist
// Centre updates in Group; the members come from one more assignment pass, so they match the
// returned centres.
constexpr int kGroupRounds = 4;

// Runs fn over 48 fixed ranges of [0, count): range c is [count*c/48, count*(c+1)/48), and thread
// t takes ranges t, t+threads, and so on. The split never depends on the thread count, so results
// stay identical when fn writes only within its range. For example, count 100 gives range 5 = [10,
// 12). Threads beyond 48 get no work.
void ParallelChunks(int threads, size_t count, const std::function<void(size_t, size_t)>& fn) {
    std::vector<std::thread> pool;
    const int chunks = 48;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int c = t; c < chunks; c += threads)
                fn(count * c / chunks, count * (c + 1) / chunks);
        });
    }
    // Joining before return keeps the references captured by the workers valid.
    for (auto& th : pool) th.join();
}

// Groups byte prototypes by k-means; returns the members of each group.
std::vector<std::vector<int>> Group(int threads, const std::vector<uint8_t>& bytes, int count,
                                    std::vector<uint8_t>* centresOut) {
    // Seeds group g with prototype count*g/kGroups, spreading the seeds evenly over the prototype
    // order; e.g. 6400 prototypes seed group g from prototype 20g.
    std::vector<float> centres(static_cast<size_t>(kGroups) * kDims);
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < kDims; ++i)
            centres[g * kDims + i] = bytes[static_cast<size_t>(count) * g / kGroups * kDims + i];
    std::vector<int> assign(count, 0);
    // kGroupRounds + 1 assignment passes with kGroupRounds centre updates between them; the last
    // pass breaks out before updating, so the members are the nearest-centre sets of the final
    // centres (before byte rounding).
    for (int r = 0; r <= kGroupRounds; ++r) {
        ParallelChunks(threads, count, [&](size_t b, size_t e) {
            for (size_t p = b; p < e; ++p) {
                float best = 1e30f;
                for (int g = 0; g < kGroups; ++g) {
                    const float d = Dist2(&centres[g * kDims], &bytes[p * kDims]);
                    // Strict < keeps the lowest group index on ties, so the assignment is
                    // deterministic.
                    if (d < best) best = d, assign[p] = g;
                }
            }
        });
        if (r == kGroupRounds) break;
        // Sums in double, serially in prototype order, so the means do not depend on the thread
        // count.
        std::vector<double> sum(centres.size(), 0.0);
        std::vector<int> n(kGroups, 0);
        for (int p = 0; p < count; ++p) {
            ++n[assign[p]];
            for (int i = 0; i < kDims; ++i)
                sum[assign[p] * kDims + i] += bytes[static_cast<size_t>(p) * kDims + i];
        }
        // A group left empty keeps its previous centre.
        for (int g = 0; g < kGroups; ++g)
            if (n[g])
                for (int i = 0; i < kDims; ++i)
                    centres[g * kDims + i] = static_cast<float>(sum[g * kDims + i] / n[g]);
    }
    std::vector<std::vector<int>> members(kGroups);
    for (int p = 0; p < count; ++p) members[assign[p]].push_back(p);
    // Centres are rounded to bytes so the byte distance kernel can rank them against renderings.
    centresOut->resize(static_cast<size_t>(kGroups) * kDims);
    for (size_t i = 0; i < centres.size(); ++i)
        (*centresOut)[i] = static_cast<uint8_t>(std::clamp(std::lround(centres[i]), 0L, 255L));
    return members;
}

// For every rendering, its nearest prototype of its own class and its
// nearest rival among the prototypes of the shortlisted groups (-1 none).
void NearestOwnAndRival(const RefineConfig& cfg, const std::vector<uint8_t>& vectors,
                        const std::vector<uint16_t>& classes,
                        const std::function<bool(int, int)>& sameClass,
                        const std::vector<uint8_t>& bytes, int count,
                        const std::vector<uint16_t>& prototypeClasses,
                        const std::vector<std::vector<int>>& ofClass, std::vector<int32_t>* ownOut,
                        std::vector<int32_t>* rivalOut) {
    const size_t samples = classes.size();
    const int classEnd = static_cast<int>(ofClass.size());
    const glyphcore::DistanceKernel kernel = glyphcore::PreferredDistanceKernel();
    std::vector<uint8_t> centres;
    // The grouping is rebuilt from the byte prototypes on every call, so the shortlist follows the
    // prototypes as they move between epochs.
    const std::vector<std::vector<int>> members = Group(cfg.threads, bytes, count, &centres);
    // Members of each group stored together, for the batched distances.
    std::vector<uint8_t> packed;
    // groupBegin[g] to groupBegin[g+1] delimits group g's members in packed and packedIndex; the
    // extra final entry closes the last group.
    std::vector<int> packedIndex, groupBegin(kGroups + 1, 0);
    for (int g = 0; g < kGroups; ++g) {
        groupBegin[g] = static_cast<int>(packedIndex.size());
        for (int p : members[g]) {
            packedIndex.push_back(p);
            packed.insert(packed.end(), bytes.begin() + static_cast<long>(p) * kDims,
                          bytes.begin() + static_cast<long>(p + 1) * kDims);
        }
    }
    groupBegin[kGroups] = static_cast<int>(packedIndex.size());

    std::vector<int32_t>& own = *ownOut;
    std::vector<int32_t>& rival = *rivalOut;
    // -1 stays for renderings without an own prototype or without any rival in the shortlist;
    // callers skip those.
    own.assign(samples, -1);
    rival.assign(samples, -1);
    ParallelChunks(cfg.threads, samples, [&](size_t b, size_t e) {
        // Scratch buffers are per chunk, so threads share only read-only inputs and write only
        // their own slots of own and rival.
        int32_t d[glyphcore::kDistanceBatch];
        std::vector<int32_t> cd(kGroups);
        std::vector<int> rank(kGroups);
        for (size_t i = b; i < e; ++i) {
            const int c = classes[i];
            // Renderings of classes past the prototype classes, or of classes without prototypes,
            // are ignored.
            if (c >= classEnd || ofClass[c].empty()) continue;
            const uint8_t* x = &vectors[i * kDims];
            int64_t bestOwn = INT64_MAX;
            // Every own-class prototype is checked; strict < keeps the first in ofClass order,
            // which is ascending prototype index.
            for (int p : ofClass[c]) {
                glyphcore::SquaredDistances(kernel, &bytes[static_cast<size_t>(p) * kDims], 1, x,
                                            d);
                if (d[0] < bestOwn) bestOwn = d[0], own[i] = p;
            }
            // Distances to all group centres, kDistanceBatch at a time, the last batch shorter.
            for (int g = 0; g < kGroups; g += glyphcore::kDistanceBatch)
                glyphcore::SquaredDistances(kernel, &centres[static_cast<size_t>(g) * kDims],
                                            std::min(glyphcore::kDistanceBatch, kGroups - g), x,
                                            &cd[g]);
            for (int g = 0; g < kGroups; ++g)
                if (members[g].empty())
                    cd[g] = INT32_MAX;  // no slot of the shortlist for an empty group
            // Ranks groups by centre distance, ties to the lower index, and keeps the first
            // cfg.shortlist, which must not exceed kGroups. With shortlist 6 only members of the 6
            // nearest groups are rival candidates, so a nearer rival in any other group is not
            // found.
            std::iota(rank.begin(), rank.end(), 0);
            std::partial_sort(
                rank.begin(), rank.begin() + cfg.shortlist, rank.end(),
                [&](int a, int bb) { return cd[a] < cd[bb] || (cd[a] == cd[bb] && a < bb); });
            int64_t bestRival = INT64_MAX;
            for (int k = 0; k < cfg.shortlist; ++k) {
                const int g = rank[k];
                for (int at = groupBegin[g]; at < groupBegin[g + 1];
                     at += glyphcore::kDistanceBatch) {
                    const int n = std::min(glyphcore::kDistanceBatch, groupBegin[g + 1] - at);
                    glyphcore::SquaredDistances(kernel, &packed[static_cast<size_t>(at) * kDims], n,
                                                x, d);
                    for (int j = 0; j < n; ++j) {
                        const int p = packedIndex[at + j];
                        // Prototypes whose class sameClass pairs with the rendering's class are
                        // never rivals; on equal distances the one met first, in a nearer-ranked
                        // group, is kept.
                        if (d[j] < bestRival && !sameClass(prototypeClasses[p], c))
                            bestRival = d[j], rival[i] = p;
                    }
                }
            }
        }
    });
}

}  // namespace

// Used on the float prototypes during refinement and on the float centres in Group.
float Dist2(const float* a, const uint8_t* x) { return SquaredDistance<kDims>(a, x); }

std::vector<int> ContestedRenderings(const RefineConfig& cfg, const std::vector<uint8_t>& vectors,
                                     const std::vector<uint16_t>& classes,
                                     const std::function<bool(int, int)>& sameClass,
                                     const std::vector<std::array<uint8_t, 64>>& prototypes,
                                     const std::vector<uint16_t>& prototypeClasses) {
    const int count = static_cast<int>(prototypes.size());
    // Classes are dense indexes up to the largest prototype class; renderings of higher classes
    // get no own prototype and are not counted.
    int classEnd = 0;
    for (uint16_t c : prototypeClasses) classEnd = std::max(classEnd, c + 1);
    std::vector<std::vector<int>> ofClass(classEnd);
    for (int p = 0; p < count; ++p) ofClass[prototypeClasses[p]].push_back(p);
    std::vector<uint8_t> bytes;
    for (const auto& v : prototypes) bytes.insert(bytes.end(), v.begin(), v.end());
    std::vector<int32_t> own, rival;
    // A single search on the given prototypes; nothing is moved here.
    NearestOwnAndRival(cfg, vectors, classes, sameClass, bytes, count, prototypeClasses, ofClass,
                       &own, &rival);
    std::vector<int> contested(classEnd, 0);
    // Squared distances are compared, so the Euclidean window is squared: window 0.75 gives s2 =
    // 0.5625.
    const double s2 = cfg.window * cfg.window;
    int32_t d[2];
    const glyphcore::DistanceKernel kernel = glyphcore::PreferredDistanceKernel();
    for (size_t i = 0; i < classes.size(); ++i) {
        if (own[i] < 0 || rival[i] < 0) continue;
        const uint8_t* x = &vectors[i * kDims];
        // The distances are recomputed because the search returns only indexes.
        glyphcore::SquaredDistances(kernel, &bytes[static_cast<size_t>(own[i]) * kDims], 1, x,
                                    &d[0]);
        glyphcore::SquaredDistances(kernel, &bytes[static_cast<size_t>(rival[i]) * kDims], 1, x,
                                    &d[1]);
        // Counted when the own prototype is not strictly nearer, or when own/rival exceeds s2:
        // with s2 = 0.5625, own 50 and rival 80 give 50 > 45 and count; own 40 and rival 80 do
        // not.
        if (d[0] >= d[1] || static_cast<double>(d[0]) > s2 * d[1]) ++contested[classes[i]];
    }
    return contested;
}

void RefinePrototypes(const RefineConfig& cfg, const std::vector<uint8_t>& vectors,
                      const std::vector<uint16_t>& classes,
                      const std::function<bool(int, int)>& sameClass,
                      std::vector<std::array<uint8_t, 64>>* prototypes,
                      const std::vector<uint16_t>& prototypeClasses, std::ostream& report) {
    // With no epochs the prototypes are left untouched, without the byte round trip.
    if (cfg.epochs <= 0) return;
    const int count = static_cast<int>(prototypes->size());
    const size_t samples = classes.size();
    int classEnd = 0;
    for (uint16_t c : prototypeClasses) classEnd = std::max(classEnd, c + 1);
    std::vector<std::vector<int>> ofClass(classEnd);
    for (int p = 0; p < count; ++p) ofClass[prototypeClasses[p]].push_back(p);
    // Float copies let small steps accumulate; bytes are rebuilt from them each epoch and written
    // back only at the end.
    std::vector<float> proto(static_cast<size_t>(count) * kDims);
    for (int p = 0; p < count; ++p)
        for (int i = 0; i < kDims; ++i)
            proto[static_cast<size_t>(p) * kDims + i] = (*prototypes)[p][i];

    // Fixed shuffled order of the renderings (splitmix64-driven Fisher-Yates).
    std::vector<uint32_t> order(samples);
    std::iota(order.begin(), order.end(), 0u);
    // A fixed seed gives the same order on every run and thread count, and every epoch reuses it;
    // z % i picks the swap partner in [0, i).
    uint64_t state = 0x1F0A7u;
    for (size_t i = samples; i > 1; --i) {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        std::swap(order[i - 1], order[z % i]);
    }
    const double s2 = cfg.window * cfg.window;  // ratio of squared distances
    for (int epoch = 0; epoch < cfg.epochs; ++epoch) {
        // Byte-rounded snapshot for this epoch's search; own and rival then stay fixed for the
        // whole epoch while the float prototypes move.
        std::vector<uint8_t> bytes(proto.size());
        for (size_t i = 0; i < proto.size(); ++i)
            bytes[i] = static_cast<uint8_t>(std::clamp(std::lround(proto[i]), 0L, 255L));
        std::vector<int32_t> own, rival;
        NearestOwnAndRival(cfg, vectors, classes, sameClass, bytes, count, prototypeClasses,
                           ofClass, &own, &rival);

        // Falls linearly with the epoch: rate 0.03 over 3 epochs gives 0.03, 0.02 and 0.01, never
        // 0.
        const float rate = static_cast<float>(cfg.rate * (cfg.epochs - epoch) / cfg.epochs);
        size_t moved = 0, wrong = 0;
        // Serial: each step sees the moves made for earlier renderings, and the fixed order keeps
        // this reproducible.
        for (uint32_t i : order) {
            if (own[i] < 0 || rival[i] < 0) continue;
            const uint8_t* x = &vectors[static_cast<size_t>(i) * kDims];
            float* a = &proto[static_cast<size_t>(own[i]) * kDims];
            float* r = &proto[static_cast<size_t>(rival[i]) * kDims];
            // Distances use the current floats, not the stale bytes the pair was chosen on.
            const float da = Dist2(a, x), dr = Dist2(r, x);
            // Counts renderings not strictly nearer their own prototype, measured before this
            // rendering's move.
            wrong += da >= dr;
            // A zero distance means the rendering sits on a prototype; skipping it also keeps the
            // ratios below from dividing by zero.
            if (da <= 0 || dr <= 0) continue;
            // The smaller ratio makes the test symmetric, so misclassified renderings (da > dr)
            // move too. With window 0.75, da 36 and dr 49 give 0.73 > 0.5625 and move; da 16 and
            // dr 64 give 0.25 and are skipped.
            if (std::min(da / dr, dr / da) <= s2) continue;
            ++moved;
            // The own prototype moves the fraction rate of its offset towards x and the rival the
            // same fraction away; values may leave 0..255 until the final clamp.
            for (int k = 0; k < kDims; ++k) {
                a[k] += rate * (x[k] - a[k]);
                r[k] -= rate * (x[k] - r[k]);
            }
        }
        report << "refinement epoch " << epoch + 1 << ": " << wrong
               << " renderings nearer a rival, " << moved << " moved prototypes\n";
    }
    // Final write-back rounds to the nearest byte and clamps to 0..255.
    for (int p = 0; p < count; ++p)
        for (int i = 0; i < kDims; ++i)
            (*prototypes)[p][i] = static_cast<uint8_t>(
                std::clamp(std::lround(proto[static_cast<size_t>(p) * kDims + i]), 0L, 255L));
}

}  // namespace chinese_model
