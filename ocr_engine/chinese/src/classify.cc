// Nearest-prototype classification of 64-byte glyph vectors.
//
// Method: squared Euclidean distances into best-k lists. The main classifier
// ranks the 320 cluster centres, scans the prototypes of the 24 nearest
// clusters, consults the secondary model when the best match is poor,
// penalises classes that repeat in the list and scales distances to the
// record scale (raw / 24). A list takes a candidate only below its k-th
// distance, and GlyphDistance's early abandoning only skips candidates at or
// above that bound; the scans therefore compute whole distances in vector
// batches (distance.h) and insert them in the same order, with the same lists
// as a search abandoning term by term.
#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "glyphcore_chinese/classify.h"
#include "glyphcore_chinese/distance.h"
#include "glyphcore_chinese/features.h"
#include "glyphcore_chinese/records.h"

namespace glyphcore {
namespace {

// The main search scans the prototypes of only the 24 cluster centres nearest the query, out of
// kClusterCount (320); since 320 exceeds 24, every slot of that centre list ends up filled.
constexpr int kCentreCandidates = 24;
constexpr int kPrototypeCandidates = 10;
constexpr int kSecondaryCentreCandidates = 15;
constexpr int kSecondaryCandidates = 5;
constexpr int kSymbolCandidates = 4;
constexpr int kEagerTerms = 16;              // terms summed before the bound test
// Real distances are at most 64 × 255² = 4,161,600, below this start value, so any real distance
// displaces a starting slot and Filled can tell the two apart.
constexpr int64_t kPlaceholder = 100000000;  // starting distances of a best-k list
constexpr int64_t kSymbolPlaceholder = 1000000000;
// Symbol slots 4..9 repeat slot 3, each 10 further away than the one before.
constexpr int kSymbolRepeatStep = 10;
constexpr int kWideRatio = 3;

// Sum of squared differences of 16 bytes.
inline int SquaredDifference16(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
    // Unsigned saturating subtraction gives zero for the negative direction, so OR-ing both orders
    // gives |a-b| per byte; these are widened to 16 bits and madd squares and pairs them into four
    // 32-bit lanes (at most 16 × 65025 in total).
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i diff = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(diff, zero), hi = _mm_unpackhi_epi8(diff, zero);
    __m128i acc = _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi));
    // The two shuffles fold the four lane sums into lane 0.
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
    return _mm_cvtsi128_si32(acc);
#else
    // Portable path with the same result as the SSE2 path.
    int part = 0;
    for (int i = 0; i < 16; ++i) {
        const int d = a[i] - b[i];
        part += d * d;
    }
    return part;
#endif
}

// A best-k list: ascending distances with an id each.
template <int K>
struct BestList {
    int64_t dist[K];
    int id[K];
    // Start values placeholder+i keep the slots ascending and distinct before any insert.
    explicit BestList(int64_t placeholder) {
        for (int i = 0; i < K; ++i) {
            dist[i] = placeholder + i;
            id[i] = i;
        }
    }
    int64_t Bound() const { return dist[K - 1]; }
    void Insert(int64_t d, int value) {
        // A distance equal to the k-th is rejected, so among ties the candidate inserted first
        // stays.
        if (d >= dist[K - 1]) return;
        int pos;
        if (d < dist[0]) {
            pos = 0;
        } else {
            // Finds the first slot holding a larger distance; equal distances go after the
            // existing ones. Example: dist {5,8,8,12}, d = 8: middle 1 gives low 1, middle 2 gives
            // low 2, so pos = 3 and 12 drops out.
            int low = 0, high = K - 1;
            while (high - low > 1) {
                const int middle = (low + high) / 2;
                if (d < dist[middle]) {
                    high = middle;
                } else {
                    low = middle;
                }
            }
            pos = high;
        }
        // Shifting down discards the old last entry.
        for (int i = K - 1; i > pos; --i) {
            dist[i] = dist[i - 1];
            id[i] = id[i - 1];
        }
        dist[pos] = d;
        id[pos] = value;
    }
    bool Filled(int i, int64_t placeholder) const { return dist[i] < placeholder; }
};

// Clamps a 64-bit bound to the int range that GlyphDistance takes.
int BoundOf(int64_t d) { return static_cast<int>(std::min<int64_t>(d, INT32_MAX)); }

uint16_t Saturate16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

// The size_t multiply keeps index × 64 from overflowing int.
const uint8_t* Vector(const uint8_t* table, int index) {
    return table + static_cast<size_t>(index) * kVectorBytes;
}

// Inserts the vectors first..end-1 of a table into a best-k list in order,
// with the id that idOf gives each index.
template <int K, typename IdOf>
void ScanVectors(DistanceKernel kernel, const uint8_t* table, int first, int end,
                 const uint8_t* query, BestList<K>* list, IdOf idOf) {
    int32_t d[kDistanceBatch];
    // The bound is cached and refreshed only after an insert; the strict test matches Insert's own
    // rejection rule.
    int64_t bound = list->Bound();
    for (int at = first; at < end; at += kDistanceBatch) {
        // The last batch may be shorter than kDistanceBatch.
        const int n = std::min(kDistanceBatch, end - at);
        SquaredDistances(kernel, Vector(table, at), n, query, d);
        for (int i = 0; i < n; ++i) {
            if (d[i] < bound) {
                list->Insert(d[i], idOf(at + i));
                bound = list->Bound();
            }
        }
    }
}

// Unfilled slots (ids kEndOfCandidates) go behind every real candidate.
void MoveEndsBack(uint16_t ids[], uint16_t distances[], int count) {
    // Stable compaction: real candidates keep their order; the local arrays hold up to 16, and
    // callers pass at most 15.
    int out = 0;
    uint16_t keptIds[16], keptDist[16];
    for (int i = 0; i < count; ++i) {
        if (ids[i] != kEndOfCandidates) {
            keptIds[out] = ids[i];
            keptDist[out++] = distances[i];
        }
    }
    for (int i = out; i < count; ++i) {
        keptIds[i] = kEndOfCandidates;
        keptDist[i] = 65535;
    }
    std::copy(keptIds, keptIds + count, ids);
    std::copy(keptDist, keptDist + count, distances);
}

}  // namespace

// The partial sums only grow, so testing the bound after every 16 terms
// (from term 32 on) abandons exactly the comparisons that a test after every
// term from the 17th on abandons, with the same result; blocks of 16 let the
// compiler vectorise the squares.
int GlyphDistance(const uint8_t prototype[kVectorBytes], const uint8_t query[kVectorBytes],
                  int bound) {
    // The first block is never tested (block > 0), so the bound is first checked after 32 terms.
    int sum = 0;
    for (int block = 0; block < kVectorBytes; block += kEagerTerms) {
        sum += SquaredDifference16(prototype + block, query + block);
        if (block > 0 && sum >= bound) return kAbandonedDistance;
    }
    return sum;
}

int ClassifySecondary(const ChineseModel* model, const uint8_t query[kVectorBytes], uint16_t ids[5],
                      uint16_t distances[5]) {
    // Outputs are cleared before the argument check, so a failed call still leaves empty lists
    // when the arrays were given.
    if (ids) std::fill(ids, ids + kSecondaryCandidates, kEndOfCandidates);
    if (distances) std::fill(distances, distances + kSecondaryCandidates, 65535);
    if (!model || !query || !ids || !distances) return kErrInvalidArgument;
    const SecondaryModel& sec = model->secondaryA;
    // A secondary model missing any table is reported as an error, and the caller then merges
    // nothing from it.
    if (!sec.centres || sec.clusterCount <= 0 || !sec.prototypes || !sec.classIds ||
        !sec.clusterEnds) {
        return kErrInvalidArgument;
    }
    const DistanceKernel kernel = PreferredDistanceKernel();
    BestList<kSecondaryCentreCandidates> centres(kPlaceholder);
    ScanVectors(kernel, sec.centres, 0, sec.clusterCount, query, &centres, [](int c) { return c; });
    BestList<kSecondaryCandidates> best(kPlaceholder);
    for (int k = 0; k < kSecondaryCentreCandidates; ++k) {
        // Skips centre slots left unfilled when the secondary model has fewer than 15 clusters.
        if (!centres.Filled(k, kPlaceholder)) continue;
        const int c = centres.id[k];
        // clusterEnds is cumulative: cluster c spans clusterEnds[c-1] up to clusterEnds[c]-1,
        // cluster 0 starts at 0, and the end is clamped to prototypeCount.
        const int begin = c == 0 ? 0 : sec.clusterEnds[c - 1];
        const int end = std::min(sec.clusterEnds[c], sec.prototypeCount);
        ScanVectors(kernel, sec.prototypes, begin, end, query, &best,
                    [&](int p) { return sec.classIds[p]; });
    }
    for (int k = 0; k < kSecondaryCandidates; ++k) {
        if (best.Filled(k, kPlaceholder)) {
            // These distances stay raw squared sums saturated to 16 bits, with no division, the
            // same scale as the main list at the merge.
            ids[k] = static_cast<uint16_t>(best.id[k]);
            distances[k] = Saturate16(best.dist[k]);
        }
    }
    return 0;
}

void NearestPrototypes(const ChineseModel& model, const uint8_t query[kVectorBytes],
                       DistanceKernel kernel, int64_t raw[10], int classes[10]) {
    BestList<kCentreCandidates> centres(kPlaceholder);
    ScanVectors(kernel, model.centres, 0, kClusterCount, query, &centres, [](int c) { return c; });
    BestList<kPrototypeCandidates> best(kPlaceholder);
    for (int k = 0; k < kCentreCandidates; ++k) {
        const int c = centres.id[k];
        const int begin = c == 0 ? 0 : model.clusterEnds[c - 1];
        // The same cumulative cluster bounds as the secondary model, read from uint16_t ends.
        const int end = std::min<int>(model.clusterEnds[c], kPrototypeCount);
        ScanVectors(kernel, model.prototypes, begin, end, query, &best,
                    [&](int p) { return model.classMap[p]; });
    }
    for (int k = 0; k < kPrototypeCandidates; ++k) {
        const bool filled = best.Filled(k, kPlaceholder);
        // Raw values of unfilled slots are copied too; the caller overwrites them.
        raw[k] = best.dist[k];
        classes[k] = filled ? best.id[k] : kEndOfCandidates;
    }
}

int ClassifyChineseGlyph(const ChineseModel* model, const uint8_t query[kVectorBytes],
                         uint16_t ids[10], uint16_t distances[10], uint16_t foldedIds[10]) {
    if (ids) std::fill(ids, ids + kPrototypeCandidates, kEndOfCandidates);
    if (distances) std::fill(distances, distances + kPrototypeCandidates, 65535);
    if (foldedIds) std::fill(foldedIds, foldedIds + kPrototypeCandidates, kEndOfCandidates);
    if (!model || !query || !ids || !distances) return kErrInvalidArgument;

    // Working list: raw distances, unfilled slots marked as the end of the list.
    int64_t raw[kPrototypeCandidates];
    int classes[kPrototypeCandidates];
    NearestPrototypes(*model, query, PreferredDistanceKernel(), raw, classes);
    for (int k = 0; k < kPrototypeCandidates; ++k) {
        // Unfilled slots get the doubling cap, which saturates to 65535 in the merge and sorts
        // last.
        if (classes[k] == kEndOfCandidates) raw[k] = INT64_MAX / 4096;
    }

    // Only a poor best match (raw distance above kSecondaryThreshold) brings in the secondary
    // model; the merged list has 10 entries, or 15 when the secondary call succeeds.
    if (raw[0] > kSecondaryThreshold) {
        uint16_t mergeDist[15], mergeIds[15];
        int count = 0;
        for (int k = 0; k < kPrototypeCandidates; ++k, ++count) {
            mergeDist[count] = Saturate16(raw[k]);
            mergeIds[count] = static_cast<uint16_t>(classes[k]);
        }
        uint16_t secIds[kSecondaryCandidates], secDist[kSecondaryCandidates];
        if (ClassifySecondary(model, query, secIds, secDist) == 0) {
            for (int k = 0; k < kSecondaryCandidates; ++k, ++count) {
                mergeDist[count] = secDist[k];
                mergeIds[count] = secIds[k];
            }
        }
        // Sorting puts end markers (65535) among saturated real distances; MoveEndsBack then moves
        // the real ones ahead.
        SortByDistance(mergeDist, mergeIds, 0, count - 1);
        MoveEndsBack(mergeIds, mergeDist, count);
        for (int k = 0; k < kPrototypeCandidates; ++k) {
            // After a merge every raw value is at most 65535.
            raw[k] = mergeDist[k];
            classes[k] = mergeIds[k];
        }
    }

    // Each earlier slot with the same class doubles the distance: a class at slots 0, 2 and 5 has
    // slot 2 doubled and slot 5 quadrupled, capped at INT64_MAX/4096.
    for (int k = 0; k < kPrototypeCandidates; ++k) {
        int64_t d = raw[k];
        if (classes[k] != kEndOfCandidates) {
            for (int l = 0; l < k; ++l) {
                if (classes[l] == classes[k]) d = std::min<int64_t>(d * 2, INT64_MAX / 4096);
            }
        }
        ids[k] = static_cast<uint16_t>(classes[k]);
        // Scales to the record scale; for example raw 4800 becomes 200 with the divisor of 24.
        distances[k] = classes[k] == kEndOfCandidates ? 65535 : Saturate16(d / kDistanceDivisor);
    }
    // The repeat penalties can change the order, so the list is sorted again and its end markers
    // moved back.
    SortByDistance(distances, ids, 0, kPrototypeCandidates - 1);
    MoveEndsBack(ids, distances, kPrototypeCandidates);
    if (foldedIds) {
        for (int k = 0; k < kPrototypeCandidates; ++k) {
            const int id = ids[k];
            // Ids 6721..8794 map through foldMap at id - 6721 (2074 entries); other ids, end
            // markers included, pass unchanged.
            foldedIds[k] = (model->foldMap && id >= kFoldMapFirst && id <= kLastBig5OnlyClass)
                               ? model->foldMap[id - kFoldMapFirst]
                               : ids[k];
        }
    }
    return 0;
}

int ClassifySymbolGlyph(const ChineseModel* model, const uint8_t query[kVectorBytes],
                        uint16_t ids[10], uint16_t distances[10]) {
    if (!ids || !distances) return kErrMissingOutput;
    // On input ids[0] and ids[1] carry the glyph's width and height; they are read before the
    // lists are cleared.
    const int w = ids[0], h = ids[1];
    std::fill(ids, ids + 10, kEndOfCandidates);
    std::fill(distances, distances + 10, 65535);
    if (!model || !query) return kErrInvalidArgument;

    BestList<kSymbolCandidates> best(kSymbolPlaceholder);
    auto consider = [&](int index) {
        // Index space: 0..369 are symbol prototypes, 370..446 extra prototypes at index - 370.
        const bool extra = index >= kSymbolPrototypeCount;
        const uint8_t* proto = extra ? Vector(model->extraPrototypes, index - kSymbolPrototypeCount)
                                     : Vector(model->symbolPrototypes, index);
        const int cls =
            extra ? model->extraIds[index - kSymbolPrototypeCount] : model->symbolIds[index];
        best.Insert(GlyphDistance(proto, query, BoundOf(best.Bound())), cls);
    };
    const uint16_t* list = nullptr;
    int slots = 0;
    // For example w = 40, h = 10: 40 > 30, so only the wide list (up to five indices) is scanned;
    // h > 3w uses the tall list, and any other shape scans all 447 prototypes.
    if (w > kWideRatio * h) {
        list = model->wideList;
        slots = kWideListSlots;
    } else if (h > kWideRatio * w) {
        list = model->tallList;
        slots = kTallListSlots;
    }
    if (list) {
        for (int i = 0; i < slots && list[i] != kEndOfCandidates; ++i) {
            // List entries beyond the 447 prototypes are skipped.
            if (list[i] < kSymbolPrototypeCount + kExtraSymbolPrototypeCount) consider(list[i]);
        }
    } else {
        for (int i = 0; i < kSymbolPrototypeCount + kExtraSymbolPrototypeCount; ++i) consider(i);
    }
    for (int k = 0; k < kSymbolCandidates; ++k) {
        if (best.Filled(k, kSymbolPlaceholder)) {
            ids[k] = static_cast<uint16_t>(best.id[k]);
            distances[k] = Saturate16(best.dist[k] / kDistanceDivisor);
        }
    }
    // Example: slot 3 at distance 150 gives slots 4..9 the same id at 160, 170 … 210; an unfilled
    // slot 3 stays 0xFFFF at 65535.
    for (int k = kSymbolCandidates; k < 10; ++k) {
        ids[k] = ids[k - 1];
        distances[k] = Saturate16(static_cast<int64_t>(distances[k - 1]) + kSymbolRepeatStep);
    }
    return 0;
}

int PartitionByDistance(uint16_t keys[], uint16_t values[], int start, int end) {
    // Partitions keys[start..end-1] around keys[start]: keys not above the pivot go left, the
    // pivot ends at the returned index, and values move with their keys.
    const uint16_t pivot = keys[start];
    int i = start, j = end;
    for (;;) {
        ++i;
        while (i < j && keys[i] <= pivot) ++i;
        --j;
        while (j >= i && keys[j] > pivot) --j;
        if (i < j) {
            std::swap(keys[i], keys[j]);
            std::swap(values[i], values[j]);
        } else {
            // The pivot is swapped into the boundary slot j, so everything left of j is at most
            // the pivot and everything right of it is larger.
            std::swap(keys[start], keys[j]);
            std::swap(values[start], values[j]);
            return j;
        }
    }
}

// Sorts keys[first..last] inclusive, ascending and not stable; it recurses on the left part and
// loops on the right, keeping the recursion shallow on the right side.
void SortByDistance(uint16_t keys[], uint16_t values[], int first, int last) {
    while (first < last) {
        const int p = PartitionByDistance(keys, values, first, last + 1);
        SortByDistance(keys, values, first, p - 1);
        first = p + 1;
    }
}

}  // namespace glyphcore
