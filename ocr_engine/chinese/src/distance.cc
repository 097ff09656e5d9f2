// Distance kernels of the classifiers.
//
// Method: the per-byte squares of squared_bytes.h (SSE2 the same at half
// width); four vectors share one horizontal reduction.
#include "glyphcore_chinese/distance.h"

#include "squared_bytes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_X86 1
#endif

namespace glyphcore {
namespace {

// Vectors lie back to back, 64 bytes each, so vector i starts at byte i * 64 of the array.
constexpr int kBytes = 64;

// The reference result: out[i] is the sum of squared byte differences. The largest value, 64 * 255
// * 255 = 4,161,600, fits in int32_t.
void PortableDistances(const uint8_t* vectors, int count, const uint8_t* query, int32_t* out) {
    for (int i = 0; i < count; ++i) {
        const uint8_t* v = vectors + i * kBytes;
        int32_t sum = 0;
        for (int j = 0; j < kBytes; ++j) {
            const int d = v[j] - query[j];
            sum += d * d;
        }
        out[i] = sum;
    }
}

#if defined(KV_X86) && defined(__SSE2__)
// Four 32-bit lanes per vector, summed per vector.
inline __m128i Sse2Squares(const uint8_t* v, const __m128i q[4]) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (int b = 0; b < 4; ++b) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 16 * b));
        // This is the absolute difference of unsigned bytes. One saturating subtraction gives zero
        // and the other gives the difference, so OR joins them. For a = 10 and q = 3: (7) | (0) =
        // 7.
        const __m128i d = _mm_or_si128(_mm_subs_epu8(a, q[b]), _mm_subs_epu8(q[b], a));
        // Widening to 16 bits lets madd square and pair adjacent bytes. Each 32-bit lane is at
        // most 2 * 255 * 255 = 130,050.
        const __m128i lo = _mm_unpacklo_epi8(d, zero), hi = _mm_unpackhi_epi8(d, zero);
        acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    return acc;
}

// Lane i of the result: the sum of the four lanes of x_i.
inline __m128i Sse2Reduce4(__m128i x0, __m128i x1, __m128i x2, __m128i x3) {
    // t0 holds [x0_0+x0_2, x1_0+x1_2, x0_1+x0_3, x1_1+x1_3]; t1 holds the same for x2 and x3. The
    // 64-bit unpack and add then leave lane i with the full sum of x_i.
    const __m128i t0 = _mm_add_epi32(_mm_unpacklo_epi32(x0, x1), _mm_unpackhi_epi32(x0, x1));
    const __m128i t1 = _mm_add_epi32(_mm_unpacklo_epi32(x2, x3), _mm_unpackhi_epi32(x2, x3));
    return _mm_add_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
}

void Sse2Distances(const uint8_t* vectors, int count, const uint8_t* query, int32_t* out) {
    __m128i q[4];
    for (int b = 0; b < 4; ++b)
        q[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(query + 16 * b));
    int i = 0;
    // Each pass handles four whole vectors, and result lanes 0 to 3 land in out[i] to out[i+3].
    for (; i + 4 <= count; i += 4) {
        const uint8_t* v = vectors + i * kBytes;
        const __m128i s =
            Sse2Reduce4(Sse2Squares(v, q), Sse2Squares(v + kBytes, q),
                        Sse2Squares(v + 2 * kBytes, q), Sse2Squares(v + 3 * kBytes, q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), s);
    }
    // The last zero to three vectors go one at a time, with zero vectors filling the reduction and
    // lane 0 read out. For count 7, the loop covers 0 to 3 and this covers 4 to 6.
    for (; i < count; ++i) {
        const __m128i z = _mm_setzero_si128();
        const __m128i s = Sse2Reduce4(Sse2Squares(vectors + i * kBytes, q), z, z, z);
        out[i] = _mm_cvtsi128_si32(s);
    }
}

// The target attribute allows AVX2 code in this function only. Running it needs a CPU that
// DistanceKernelAvailable(kAvx2) accepts.
__attribute__((target("avx2"))) void Avx2Distances(const uint8_t* vectors, int count,
                                                   const uint8_t* query, int32_t* out) {
    const __m256i q0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query));
    const __m256i q1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query + 32));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint8_t* v = vectors + i * kBytes;
        const __m256i x0 = Avx2Squares(v, q0, q1), x1 = Avx2Squares(v + kBytes, q0, q1);
        const __m256i x2 = Avx2Squares(v + 2 * kBytes, q0, q1),
                      x3 = Avx2Squares(v + 3 * kBytes, q0, q1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Avx2SumFour(x0, x1, x2, x3));
    }
    // The last count % 4 vectors go to the SSE2 kernel, with all three pointers offset to vector
    // i.
    if (i < count) Sse2Distances(vectors + i * kBytes, count - i, query, out + i);
}
#endif

}  // namespace

bool DistanceKernelAvailable(DistanceKernel kernel) {
    switch (kernel) {
        case DistanceKernel::kPortable:
            return true;
#if defined(KV_X86) && defined(__SSE2__)
        case DistanceKernel::kSse2:
            return true;
        case DistanceKernel::kAvx2:
            // This is a runtime CPUID query, so the answer depends on the machine, not on the
            // build flags.
            return __builtin_cpu_supports("avx2");
#endif
        // Kernels not compiled into this build report unavailable.
        default:
            return false;
    }
}

DistanceKernel PreferredDistanceKernel() {
    // The static local is computed once, on first call. It picks the fastest available kernel:
    // AVX2, then SSE2, then portable.
    static const DistanceKernel preferred =
        DistanceKernelAvailable(DistanceKernel::kAvx2)   ? DistanceKernel::kAvx2
        : DistanceKernelAvailable(DistanceKernel::kSse2) ? DistanceKernel::kSse2
                                                         : DistanceKernel::kPortable;
    return preferred;
}

// out needs room for count results. The kernel runs as given, and an unknown or uncompiled kernel
// falls back to the portable loop.
void SquaredDistances(DistanceKernel kernel, const uint8_t* vectors, int count,
                      const uint8_t* query, int32_t* out) {
    switch (kernel) {
#if defined(KV_X86) && defined(__SSE2__)
        case DistanceKernel::kAvx2:
            Avx2Distances(vectors, count, query, out);
            return;
        case DistanceKernel::kSse2:
            Sse2Distances(vectors, count, query, out);
            return;
#endif
        default:
            PortableDistances(vectors, count, query, out);
            return;
    }
}

}  // namespace glyphcore
