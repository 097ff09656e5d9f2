// Nearest-prototype search of the Latin classifier and its per-line cache.
//
// The search measures the projected glyph against the cluster centres of the
// bound databases, expands the nearest clusters into at most 300 classes (a
// tall thin glyph takes the narrow lists instead), adds the adapted templates
// and keeps the ten nearest, sorted.
#include "glyphcore_latin/glyphs/classify.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "squared_bytes.h"

namespace glyphcore {
namespace {

constexpr int kNearestClusters = 20;
static_assert(kNearestClusters <= kMaxKeptNearest && kGlyphReadings <= kMaxKeptNearest);
constexpr int kEnoughClasses = 150;  // past this, far clusters are not expanded
constexpr int kClusterFarFactor = 2;
constexpr int kNarrowAspect = 4;   // ink height above 4 x width: narrow glyph
constexpr int kDistanceShift = 2;  // reported distance = squared distance / 4
constexpr int32_t kMaxReportedDistance = 0xFFFF;
// An adapted template fits glyphs within a sixth of its samples' height.
constexpr int kTemplateHeightTolerance = 6;
constexpr int kMaxTemplateHeight = 255;

int32_t ReadEnd(const int32_t* ends, int j) {
    int32_t v;
    std::memcpy(&v, ends + j, 4);
    return v;
}

int16_t ReadNarrow(const int16_t* list, int j) {
    int16_t v;
    std::memcpy(&v, list + j, 2);
    return v;
}

// Distances of the projected glyph to n vectors given by address, into out.
// With AVX2 four vectors at a time; the integer sums are those of
// FeatureDistance in any order.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void Avx2DistancesOf(const uint8_t* query,
                                                     const uint8_t* const* vectors, int n,
                                                     int32_t* out) {
    const __m256i q0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query));
    const __m256i q1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query + 32));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256i x0 = Avx2Squares(vectors[i], q0, q1),
                      x1 = Avx2Squares(vectors[i + 1], q0, q1);
        const __m256i x2 = Avx2Squares(vectors[i + 2], q0, q1),
                      x3 = Avx2Squares(vectors[i + 3], q0, q1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Avx2SumFour(x0, x1, x2, x3));
    }
    for (; i < n; ++i) out[i] = FeatureDistance(query, vectors[i]);
}

// The same for n vectors lying one after another from `first`.
__attribute__((target("avx2"))) void Avx2DistancesOfRun(const uint8_t* query, const uint8_t* first,
                                                        int n, int32_t* out) {
    const __m256i q0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query));
    const __m256i q1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query + 32));
    constexpr size_t kStep = kLatinVectorBytes;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint8_t* v = first + static_cast<size_t>(i) * kStep;
        const __m256i x0 = Avx2Squares(v, q0, q1), x1 = Avx2Squares(v + kStep, q0, q1);
        const __m256i x2 = Avx2Squares(v + 2 * kStep, q0, q1),
                      x3 = Avx2Squares(v + 3 * kStep, q0, q1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Avx2SumFour(x0, x1, x2, x3));
    }
    for (; i < n; ++i) out[i] = FeatureDistance(query, first + static_cast<size_t>(i) * kStep);
}

bool HasAvx2Kernel() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void DistancesOf(const uint8_t* query, const uint8_t* const* vectors, int n, int32_t* out) {
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2Kernel()) {
        Avx2DistancesOf(query, vectors, n, out);
        return;
    }
#endif
    for (int i = 0; i < n; ++i) out[i] = FeatureDistance(query, vectors[i]);
}

void DistancesOfRun(const uint8_t* query, const uint8_t* first, int n, int32_t* out) {
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2Kernel()) {
        Avx2DistancesOfRun(query, first, n, out);
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
        out[i] = FeatureDistance(query, first + static_cast<size_t>(i) * kLatinVectorBytes);
}

// A match entry in one word, the distance in the high half: the selection
// and the sort move a word where they moved three fields, and compare the
// distances alone, so that they make the same moves as on MatchEntry.
using PackedEntry = uint64_t;
constexpr int kPackedIndexShift = 8;

inline PackedEntry Pack(int32_t distance, int32_t index, int32_t database) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(distance)) << 32) |
           (static_cast<uint64_t>(static_cast<uint32_t>(index) & 0xFFFFFF) << kPackedIndexShift) |
           static_cast<uint8_t>(database + 1);
}
inline int32_t DistanceOf(PackedEntry e) { return static_cast<int32_t>(e >> 32); }
inline int32_t IndexOf(PackedEntry e) {
    return static_cast<int32_t>((e >> kPackedIndexShift) & 0xFFFFFF);
}
inline int32_t DatabaseOf(PackedEntry e) { return static_cast<int32_t>(e & 0xFF) - 1; }

// Moves a[lo, hi) nearer than pivot to the front, in their order; returns
// where the rest starts.
int PartitionBelow(PackedEntry* a, int lo, int hi, int32_t pivot) {
    int store = lo;
    for (int i = lo; i < hi; ++i) {
        // Without a branch: the outcome is a coin toss for the search's distances.
        const PackedEntry x = a[i], y = a[store];
        const bool take = DistanceOf(x) < pivot;
        a[i] = take ? y : x;
        a[store] = take ? x : y;
        store += take;
    }
    return store;
}

// SelectNearestEntries on packed entries.
void SelectPacked(PackedEntry* a, int n, int k) {
    int lo = 0, hi = n - 1;
    while (lo < hi && k >= lo && k <= hi) {
        const int32_t pivot = DistanceOf(a[k]);
        std::swap(a[k], a[hi]);
        const int store = PartitionBelow(a, lo, hi, pivot);
        std::swap(a[store], a[hi]);
        if (store == k) return;
        if (k < store) {
            hi = store - 1;
        } else {
            lo = store + 1;
        }
    }
}

// The first k entries as SelectPacked leaves them, with what lies past them
// left undefined. A round whose pivot lies beyond k goes on within the entries
// nearer than the pivot, and the partition keeps those in their order: they
// are gathered by a plain filter, a step without the swap's chain through
// memory, and the farther ones, which the swaps would have shuffled, are
// dropped. A round with k past its pivot moves as SelectPacked does.
void SelectFirstPacked(PackedEntry* a, int n, int k) {
    if (n > kMatchListRoom) {
        SelectPacked(a, n, k);
        return;
    }
    PackedEntry nearer[kMatchListRoom];
    int lo = 0, hi = n - 1;
    while (lo < hi && k >= lo && k <= hi) {
        const int32_t pivot = DistanceOf(a[k]);
        std::swap(a[k], a[hi]);
        int count = 0;
        for (int i = lo; i < hi; ++i) {
            nearer[count] = a[i];
            count += DistanceOf(a[i]) < pivot;
        }
        const int store = lo + count;
        if (store >= k) {
            std::copy(nearer, nearer + count, a + lo);
            if (store == k) return;
            hi = store - 1;
            continue;
        }
        PartitionBelow(a, lo, hi, pivot);
        std::swap(a[store], a[hi]);
        lo = store + 1;
    }
}

// SortEntriesByDistance on packed entries.
void SortPacked(PackedEntry* first, PackedEntry* last) {
    while (first < last) {
        const int32_t pivot = DistanceOf(*first);
        PackedEntry* store = first;
        for (PackedEntry* p = first + 1; p <= last; ++p) {
            if (DistanceOf(*p) < pivot) std::swap(*p, *++store);
        }
        std::swap(*first, *store);
        if (store - first < last - store) {
            SortPacked(first, store - 1);
            first = store + 1;
        } else {
            SortPacked(store + 1, last);
            last = store - 1;
        }
    }
}

// Puts e into kept[0..k], sorted, when it lies nearer than kept[k]; after
// the entries of equal distance already there.
inline void InsertNearer(PackedEntry* kept, int k, PackedEntry e) {
    const int32_t d = DistanceOf(e);
    if (d >= DistanceOf(kept[k])) return;
    int j = k;
    for (; j > 0 && DistanceOf(kept[j - 1]) > d; --j) kept[j] = kept[j - 1];
    kept[j] = e;
}

#if defined(__x86_64__) || defined(__i386__)
// InsertNearer of a[i..n) from a full kept list; four entries at a time are
// weighed against kept[k], and most lie farther. Read as signed 64-bit
// numbers, entries order as their distances in the high half do, so an entry
// lies below kept[k] with its low half cleared exactly when it is nearer.
__attribute__((target("avx2"))) int Avx2InsertNearer(const PackedEntry* a, int i, int n, int k,
                                                     PackedEntry* kept) {
    for (; i + 4 <= n; i += 4) {
        const __m256i bound = _mm256_set1_epi64x(static_cast<long long>(kept[k] >> 32 << 32));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        unsigned nearer = static_cast<unsigned>(
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(bound, v))));
        for (; nearer != 0; nearer &= nearer - 1)
            InsertNearer(kept, k, a[i + __builtin_ctz(nearer)]);
    }
    return i;
}
#endif

// KeepNearestSorted on packed entries: only entries 0..k-1 are defined after.
void KeepNearestPacked(PackedEntry* a, int n, int k) {
    if (n > k && k <= kMaxKeptNearest) {
        PackedEntry kept[kMaxKeptNearest + 1];
        // The first k + 1 entries sorted, then each later one that lies nearer
        // than the farthest kept.
        for (int i = 0; i <= k; ++i) {
            const int32_t d = DistanceOf(a[i]);
            int j = i;
            for (; j > 0 && DistanceOf(kept[j - 1]) > d; --j) kept[j] = kept[j - 1];
            kept[j] = a[i];
        }
        int i = k + 1;
#if defined(__x86_64__) || defined(__i386__)
        if (HasAvx2Kernel()) i = Avx2InsertNearer(a, i, n, k, kept);
#endif
        for (; i < n; ++i) InsertNearer(kept, k, a[i]);
        bool tied = false;
        for (int j = 0; j < k; ++j) tied |= DistanceOf(kept[j]) == DistanceOf(kept[j + 1]);
        if (!tied) {
            std::memcpy(a, kept, sizeof(PackedEntry) * static_cast<size_t>(k));
            return;
        }
    }
    if (n > k) SelectFirstPacked(a, n, k);
    SortPacked(&a[0], &a[k - 1]);
}

// The cluster walk: lists classes of the nearest clusters into classes/dbs,
// and with classDistances their distances, measured as the runs of
// prototypes a cluster's classes are.
int WalkClusters(LatinState* s, const uint8_t* projected, uint16_t* classes, uint8_t* dbs,
                 int32_t* classDistances) {
    int entries = 0;
    int32_t distances[kMatchListRoom];
    PackedEntry list[kMatchListRoom];
    for (int d = 0; d < s->engine.dbCount && entries < kMatchListRoom; ++d) {
        const LatinDbRecord& db = s->engine.dbSlots[d];
        const int n = std::min(db.clusterCount, kMatchListRoom - entries);
        if (n <= 0) continue;
        DistancesOfRun(projected, db.clusterCentres, n, distances);
        for (int j = 0; j < n; ++j) list[entries++] = Pack(distances[j], j, d);
    }
    if (entries == 0) return 0;
    const int nearest = entries < kNearestClusters ? entries : kNearestClusters;
    KeepNearestPacked(list, entries, nearest);
    const int32_t best = DistanceOf(list[0]);
    int listed = 0;
    for (int i = 0; i < nearest; ++i) {
        const MatchEntry e{DistanceOf(list[i]), IndexOf(list[i]), DatabaseOf(list[i])};
        if (listed >= kMaxListedClasses) break;
        if (listed >= kEnoughClasses && e.distance > kClusterFarFactor * best) break;
        const LatinDbRecord& db = s->engine.dbSlots[e.database];
        const int begin = e.index == 0 ? 0 : ReadEnd(db.clusterEnds, e.index - 1);
        const int end = ReadEnd(db.clusterEnds, e.index);
        const int count = std::max(0, std::min(end, begin + kMaxListedClasses - listed) - begin);
        if (classDistances != nullptr) {
            DistancesOfRun(projected,
                           db.prototypes + static_cast<size_t>(begin) * kLatinVectorBytes, count,
                           classDistances + listed);
        }
        for (int c = begin; c < begin + count; ++c) {
            classes[listed] = static_cast<uint16_t>(c);
            dbs[listed] = static_cast<uint8_t>(e.database);
            ++listed;
        }
    }
    return listed;
}

// The entries as packed words and back, so that the selection and the sort
// on MatchEntry make the moves they make in the search.
std::vector<PackedEntry> Packed(const MatchEntry* a, int n) {
    std::vector<PackedEntry> packed(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        packed[static_cast<size_t>(i)] = Pack(a[i].distance, a[i].index, a[i].database);
    return packed;
}

void Unpack(const std::vector<PackedEntry>& packed, MatchEntry* a) {
    for (size_t i = 0; i < packed.size(); ++i)
        a[i] = MatchEntry{DistanceOf(packed[i]), IndexOf(packed[i]), DatabaseOf(packed[i])};
}

}  // namespace

void SelectNearestEntries(LatinState* s, int n, int k) {
    std::vector<PackedEntry> packed = Packed(s->engine.matchList, n);
    if (n > 0) SelectPacked(packed.data(), n, k);
    Unpack(packed, s->engine.matchList);
}

void SortEntriesByDistance(MatchEntry* first, MatchEntry* last) {
    if (last <= first) return;
    std::vector<PackedEntry> packed = Packed(first, static_cast<int>(last - first + 1));
    SortPacked(&packed.front(), &packed.back());
    Unpack(packed, first);
}

// Without equal distances among the k + 1 nearest the sorted list is unique,
// and one pass that keeps the nearest so far finds it; with them the order
// depends on the quickselect's moves, which then run as such.
void KeepNearestSorted(LatinState* s, int n, int k) {
    MatchEntry* a = s->engine.matchList;
    if (n <= 0 || k <= 0) return;
    PackedEntry packed[kMatchListRoom];
    for (int i = 0; i < n; ++i) packed[i] = Pack(a[i].distance, a[i].index, a[i].database);
    KeepNearestPacked(packed, n, k);
    for (int i = 0; i < k; ++i)
        a[i] = MatchEntry{DistanceOf(packed[i]), IndexOf(packed[i]), DatabaseOf(packed[i])};
}

int PreselectClasses(LatinState* s, const uint8_t projected[kLatinVectorBytes], uint16_t* classes,
                     uint8_t* databases) {
    return WalkClusters(s, projected, classes, databases, nullptr);
}

// An adapted template is one face at one size, and the normalised map drops
// the height: a taller or shorter piece ("ll" against the page's 'n') can lie
// nearer to it than to any prototype. The samples' mean height tells the
// rules when such a match is no sure reading.
void NoteTemplateSampleHeight(LatinState* s, int slot, int n, int inkHeight) {
    uint8_t& mean = s->call.templateProperties[slot][kTemplateHeightByte];
    const int h = std::clamp(inkHeight, 1, kMaxTemplateHeight);
    mean = static_cast<uint8_t>((mean * n + h) / (n + 1));
}

bool SampledHeightFits(int sampled, int height) {
    return sampled == 0 || kTemplateHeightTolerance * std::abs(height - sampled) <= sampled;
}

bool TemplateFitsHeight(const LatinState* s, int slot, int height) {
    return SampledHeightFits(s->call.templateProperties[slot][kTemplateHeightByte], height);
}

int SearchLatinPrototypes(LatinState* s, uint8_t* bitmap, int width, int height,
                          PrototypeMatches* out, int32_t database[kGlyphReadings],
                          uint8_t projected[kLatinVectorBytes]) {
    out->n = 0;
    // The class-index and database lists live on the stack: a per-search
    // allocation cost more than a tenth of the search.
    uint16_t classes[kClassListEntries];
    uint8_t dbs[kClassListEntries];
    int inkWidth = 0, inkHeight = 0;
    ExtractLatinFeatures(s, bitmap, width, height, projected, &inkWidth, &inkHeight);

    const uint8_t* vectors[kMatchListRoom];
    int32_t distances[kMatchListRoom];
    int adapted = 0;
    for (int i = 0; i < kTemplateSlots; ++i) {
        if (s->call.templateCounts[i] != s->engine.templateSampleLimit) continue;
        classes[kAdaptedListStart + adapted] = static_cast<uint16_t>(i);
        vectors[adapted++] = s->call.templates[i];
    }
    DistancesOf(projected, vectors, adapted, distances);
    for (int a = 0; a < adapted; ++a)
        s->engine.adaptedList[a] = MatchEntry{distances[a], kAdaptedListStart + a, -1};

    int listed = 0;
    if (inkHeight > kNarrowAspect * inkWidth) {
        for (int d = 0; d < s->engine.dbCount; ++d) {
            const LatinDbRecord& db = s->engine.dbSlots[d];
            for (int j = 0; j < db.narrowCount && listed < kMaxNarrowEntries; ++j) {
                classes[listed] = static_cast<uint16_t>(ReadNarrow(db.narrowList, j));
                dbs[listed] = static_cast<uint8_t>(d);
                ++listed;
            }
        }
        for (int p = 0; p < listed; ++p) {
            vectors[p] = s->engine.dbSlots[dbs[p]].prototypes +
                         static_cast<size_t>(classes[p]) * kLatinVectorBytes;
        }
        DistancesOf(projected, vectors, listed, distances);
    } else {
        listed = WalkClusters(s, projected, classes, dbs, distances);
    }
    PackedEntry list[kMatchListRoom];
    for (int p = 0; p < listed; ++p) list[p] = Pack(distances[p], p, dbs[p]);
    int total = listed;
    for (int a = 0; a < adapted; ++a) {
        classes[total] = classes[kAdaptedListStart + a];
        list[total] = Pack(s->engine.adaptedList[a].distance, total, -1);
        ++total;
    }
    if (total > kGlyphReadings) {
        KeepNearestPacked(list, total, kGlyphReadings);
        total = kGlyphReadings;
    } else if (total > 0) {
        SortPacked(&list[0], &list[total - 1]);
    }
    for (int i = 0; i < total; ++i) {
        const MatchEntry e{DistanceOf(list[i]), IndexOf(list[i]), DatabaseOf(list[i])};
        out->classes[i] = classes[e.index];
        const int32_t quarter = e.distance >> kDistanceShift;
        // A quarter distance beyond 16 bits saturates instead of wrapping into
        // a good-looking score.
        out->distances[i] =
            static_cast<uint16_t>(quarter > kMaxReportedDistance ? kMaxReportedDistance : quarter);
        database[i] = e.database;
    }
    out->n = static_cast<int16_t>(total);
    return total;
}

int ClassifyGlyphBitmap(LatinState* s, uint8_t* bitmap, int width, int height,
                        uint16_t codes[kGlyphReadings], uint16_t distances[kGlyphReadings],
                        uint16_t flags[kGlyphReadings], uint8_t projected[kLatinVectorBytes]) {
    PrototypeMatches m;
    int32_t database[kGlyphReadings];
    const int n = SearchLatinPrototypes(s, bitmap, width, height, &m, database, projected);
    for (int i = 0; i < n; ++i) {
        if (database[i] < 0) {
            codes[i] = static_cast<uint16_t>(m.classes[i] + kFirstTemplateCode);
            flags[i] =
                static_cast<uint16_t>(s->call.templateProperties[m.classes[i]][0] | kGlyphAdapted);
        } else {
            const LatinDbRecord& db = s->engine.dbSlots[database[i]];
            codes[i] = db.classCodes[m.classes[i]];
            flags[i] = db.classProperties[static_cast<size_t>(m.classes[i]) * 4 + 2];
            if (i > 0 && (flags[i - 1] & kGlyphAdapted) != 0 && codes[i - 1] != codes[i])
                flags[i - 1] |= kGlyphAdaptedBeforeOther;
        }
        distances[i] = m.distances[i];
    }
    return n;
}

// Every prototype is measured: the cluster walk lists the classes near the
// first reading, and a digit misread as a letter is rarely among them.
int NearestPrototypeOf(LatinState* s, uint8_t* bitmap, int width, int height, const char* codes,
                       int* codeDistance, int* anyDistance) {
    *codeDistance = kMaxReportedDistance;
    *anyDistance = kMaxReportedDistance;
    uint8_t projected[kLatinVectorBytes];
    int inkWidth = 0, inkHeight = 0;
    ExtractLatinFeatures(s, bitmap, width, height, projected, &inkWidth, &inkHeight);
    bool wanted[256] = {};
    for (const char* c = codes; *c != 0; ++c) wanted[static_cast<uint8_t>(*c)] = true;
    int32_t bestCode = INT32_MAX, bestAny = INT32_MAX;
    int found = 0;
    // The database in blocks, measured four prototypes at a time.
    constexpr int kBlock = 256;
    int32_t distances[kBlock];
    for (int d = 0; d < s->engine.dbCount; ++d) {
        const LatinDbRecord& db = s->engine.dbSlots[d];
        for (int start = 0; start < db.classCount; start += kBlock) {
            const int n = std::min(kBlock, db.classCount - start);
            DistancesOfRun(projected,
                           db.prototypes + static_cast<size_t>(start) * kLatinVectorBytes, n,
                           distances);
            for (int i = 0; i < n; ++i) {
                const int32_t dist = distances[i];
                bestAny = std::min(bestAny, dist);
                const int code = db.classCodes[start + i];
                if (wanted[code] && dist < bestCode) {
                    bestCode = dist;
                    found = code;
                }
            }
        }
    }
    if (found == 0) return 0;
    auto reported = [](int32_t v) {
        return static_cast<int>(std::min<int32_t>(v >> kDistanceShift, kMaxReportedDistance));
    };
    *codeDistance = reported(bestCode);
    *anyDistance = reported(bestAny);
    return found;
}

int NearestDigitPrototype(LatinState* s, uint8_t* bitmap, int width, int height, int* digitDistance,
                          int* anyDistance) {
    return NearestPrototypeOf(s, bitmap, width, height, "0123456789", digitDistance, anyDistance);
}

namespace {

int StartSlot(const ClassResultKey& k) {
    const int v = k.h + k.w + static_cast<int16_t>(k.x) + static_cast<int16_t>(k.y);
    // Keys left of or above the page origin still hash into the table.
    return ((v % kResultCacheSlots) + kResultCacheSlots) % kResultCacheSlots;
}

int32_t PackPosition(const ClassResultKey& k) {
    return static_cast<int32_t>((static_cast<uint32_t>(k.x) << 16) |
                                (static_cast<uint32_t>(k.y) & 0xFFFF));
}

int32_t PackSize(const ClassResultKey& k) {
    return static_cast<int32_t>((static_cast<uint32_t>(k.h) << 16) |
                                (static_cast<uint32_t>(k.w) & 0xFFFF));
}

bool SameKey(const ClassResultSlot& slot, const ClassResultKey& k) {
    return slot.size == PackSize(k) && slot.position == PackPosition(k) &&
           slot.inkCount == k.inkCount;
}

}  // namespace

void ClearClassResultCache(LatinState* s) {
    std::memset(&s->line.resultCache, 0, sizeof(s->line.resultCache));
}

int LookupClassResult(const ClassResultKey& key, uint16_t codes[kGlyphReadings],
                      uint16_t distances[kGlyphReadings], uint16_t flags[kGlyphReadings],
                      uint8_t projected[kLatinVectorBytes], int* n, LatinState* s) {
    int slot = StartSlot(key);
    for (int probe = 0; probe < kResultCacheSlots; ++probe) {
        const ClassResultSlot& e = s->line.resultCache.slots[slot];
        if (!e.used) return 1;
        if (SameKey(e, key)) {
            std::memcpy(codes, e.codes, sizeof(e.codes));
            std::memcpy(distances, e.distances, sizeof(e.distances));
            std::memcpy(flags, e.flags, sizeof(e.flags));
            std::memcpy(projected, e.projected, sizeof(e.projected));
            *n = e.count;
            return 0;
        }
        slot = (slot + 1) % kResultCacheSlots;
    }
    return 1;
}

int StoreClassResult(const ClassResultKey& key, const uint16_t codes[kGlyphReadings],
                     const uint16_t distances[kGlyphReadings], const uint16_t flags[kGlyphReadings],
                     const uint8_t projected[kLatinVectorBytes], int n, LatinState* s) {
    int slot = StartSlot(key);
    for (int probe = 0; probe < kResultCacheSlots; ++probe) {
        ClassResultSlot& e = s->line.resultCache.slots[slot];
        if (e.used && SameKey(e, key)) return 1;
        if (!e.used) {
            std::memcpy(e.codes, codes, sizeof(e.codes));
            std::memcpy(e.distances, distances, sizeof(e.distances));
            std::memcpy(e.flags, flags, sizeof(e.flags));
            std::memcpy(e.projected, projected, sizeof(e.projected));
            e.count = n;
            e.inkCount = key.inkCount;
            e.position = PackPosition(key);
            e.size = PackSize(key);
            e.used = 1;
            return 0;
        }
        slot = (slot + 1) % kResultCacheSlots;
    }
    return 0;
}

}  // namespace glyphcore
