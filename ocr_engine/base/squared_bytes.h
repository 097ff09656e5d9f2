// AVX2 pieces of the squared distance between 64-byte feature vectors, shared
// by both recognisers' classifiers so their integer sums stay the same.
//
// |a - b| per byte from two saturating subtractions, widened to 16 bits and
// squared-and-paired with multiply-add into 32-bit lanes. A squared byte
// difference is at most 65,025, so a 64-byte sum stays far inside 32 bits.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

namespace glyphcore {

// Eight 32-bit partial sums of the 64-byte vector v against the query halves
// q0 (bytes 0-31) and q1 (bytes 32-63).
__attribute__((target("avx2"))) inline __m256i Avx2Squares(const uint8_t* v, __m256i q0,
                                                           __m256i q1) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 32));
    const __m256i d0 = _mm256_or_si256(_mm256_subs_epu8(a0, q0), _mm256_subs_epu8(q0, a0));
    const __m256i d1 = _mm256_or_si256(_mm256_subs_epu8(a1, q1), _mm256_subs_epu8(q1, a1));
    const __m256i l0 = _mm256_unpacklo_epi8(d0, zero), h0 = _mm256_unpackhi_epi8(d0, zero);
    const __m256i l1 = _mm256_unpacklo_epi8(d1, zero), h1 = _mm256_unpackhi_epi8(d1, zero);
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(l0, l0), _mm256_madd_epi16(h0, h0)),
                            _mm256_add_epi32(_mm256_madd_epi16(l1, l1), _mm256_madd_epi16(h1, h1)));
}

// Lane i of the result: the sum of the eight lanes of x_i. Each vector's
// lanes fold to four per 128-bit half, then the halves add.
__attribute__((target("avx2"))) inline __m128i Avx2SumFour(__m256i x0, __m256i x1, __m256i x2,
                                                           __m256i x3) {
    const __m256i t = _mm256_hadd_epi32(_mm256_hadd_epi32(x0, x1), _mm256_hadd_epi32(x2, x3));
    return _mm_add_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
}

}  // namespace glyphcore
#endif
