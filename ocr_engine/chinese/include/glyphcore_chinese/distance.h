// Squared Euclidean distances of one 64-byte query to a run of 64-byte
// vectors, for the classifiers' scans. The scans need exact distances only
// below their current bound, so the kernels compute every distance in full
// and let the best-k lists drop the rest, which vectorises across vectors.
#pragma once

#include <cstdint>

namespace glyphcore {

enum class DistanceKernel {
    kPortable,  // plain C++
    kSse2,      // 16-byte vectors
    kAvx2,      // 32-byte vectors, chosen at run time when the processor has them
};

inline constexpr int kDistanceBatch = 64;  // vectors per call at most

bool DistanceKernelAvailable(DistanceKernel kernel);
// The fastest kernel this processor runs.
DistanceKernel PreferredDistanceKernel();

// out[i] = sum over 64 bytes of (vectors[64 i + j] - query[j])^2, i < count
// (count 0 to kDistanceBatch). The kernel must be available.
void SquaredDistances(DistanceKernel kernel, const uint8_t* vectors, int count,
                      const uint8_t* query, int32_t* out);

struct ChineseModel;

// Stages 2 and 3 of ClassifyChineseGlyph: the best ten (raw distance, class)
// pairs over the prototypes of the 24 nearest cluster centres, in list order;
// unfilled entries have class 0xFFFF.
void NearestPrototypes(const ChineseModel& model, const uint8_t query[64], DistanceKernel kernel,
                       int64_t raw[10], int classes[10]);

}  // namespace glyphcore
