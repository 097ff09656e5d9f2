// The Latin glyph classifier: 260 raw features of a 64 x 64 normalised glyph,
// their 64-byte projection, the nearest prototypes of the bound databases and
// adapted templates, and the per-line result cache.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "glyphcore_latin/engine/state.h"

namespace glyphcore {

inline constexpr int kLatinMapBytes = kLatinMapSide * kLatinMapSide;
inline constexpr int kBlockCountFeatures = 64;
inline constexpr int kDirectionFeatures = 196;
inline constexpr int kTemplateHeightByte = 1;  // in a template's property entry

// Direction sets of the 256 contour neighbour patterns (bit 1 horizontal, 2
// rising diagonal, 4 vertical, 8 falling diagonal).
extern const uint8_t kContourDirections[256];

// Clears stray edge columns of a tall narrow packed glyph in place.
void TrimEdgeColumns(uint8_t* bitmap, int height, int width);
// Samples the glyph's ink box onto the 64 x 64 map; always 0.
int NormalizeLatinGlyph(const uint8_t* bitmap, int width, int height, uint8_t map[kLatinMapBytes],
                        int* inkWidth, int* inkHeight);
// Adds the 8 x 8 block ink counts of the map into out (zeroed by the caller).
void BlockInkCounts(const uint8_t map[kLatinMapBytes], uint8_t out[kBlockCountFeatures]);
// Builds the contour map in `contour`, then adds the direction counts into out
// (zeroed by the caller); counts saturate at 255.
void ContourDirectionCountsInto(const uint8_t map[kLatinMapBytes], uint8_t contour[kLatinMapBytes],
                                uint8_t out[kDirectionFeatures]);
void ContourDirectionCounts(const uint8_t map[kLatinMapBytes], uint8_t out[kDirectionFeatures],
                            LatinState* s);
// The 260 raw features of a packed glyph (trimmed in place); work areas given.
void RawLatinFeatures(uint8_t* bitmap, int width, int height, uint8_t map[kLatinMapBytes],
                      uint8_t contour[kLatinMapBytes], uint8_t raw[kLatinRawFeatures],
                      int* inkWidth, int* inkHeight);
// Projection with an explicit matrix (64 x 260, row-major).
void ProjectWith(const int16_t* matrix, uint8_t projected[kLatinVectorBytes],
                 const uint8_t raw[kLatinRawFeatures]);
// Projection with the built-in matrix.
void ProjectLatinFeatures(uint8_t projected[kLatinVectorBytes],
                          const uint8_t raw[kLatinRawFeatures]);
// Squared distance of two 64-byte vectors (the values of a table of the
// squares of -255..255, computed); inline because the search calls it a few
// hundred times a glyph. With SSE2 the absolute differences come from two
// saturating subtractions and the squares from pairwise multiply-adds.
inline int32_t FeatureDistance(const uint8_t a[kLatinVectorBytes],
                               const uint8_t b[kLatinVectorBytes]) {
#if defined(__SSE2__)
    constexpr int kLanes = 16;
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (int i = 0; i < kLatinVectorBytes; i += kLanes) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i d = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
        const __m128i lo = _mm_unpacklo_epi8(d, zero), hi = _mm_unpackhi_epi8(d, zero);
        acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));  // add the upper half
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));  // add the odd lane
    return _mm_cvtsi128_si32(acc);
#else
    int32_t sum = 0;
    for (int i = 0; i < kLatinVectorBytes; ++i) {
        const int32_t d = static_cast<int32_t>(a[i]) - b[i];
        sum += d * d;
    }
    return sum;
#endif
}
void ExtractLatinFeatures(LatinState* s, uint8_t* bitmap, int width, int height,
                          uint8_t projected[kLatinVectorBytes], int* inkWidth, int* inkHeight);

struct PrototypeMatches {
    int16_t n;
    uint16_t classes[kGlyphReadings];
    uint16_t distances[kGlyphReadings];
};

// Folds the ink height of an adapted template's sample into its slot; n
// samples were averaged before this one.
void NoteTemplateSampleHeight(LatinState* s, int slot, int n, int inkHeight);
// Whether an adapted template may stand for a glyph of `height` rows.
bool TemplateFitsHeight(const LatinState* s, int slot, int height);
// The same for a template whose samples' mean height is `sampled` (0 unknown).
bool SampledHeightFits(int sampled, int height);
void SelectNearestEntries(LatinState* s, int n, int k);
void SortEntriesByDistance(MatchEntry* first, MatchEntry* last);
// The k nearest of the first n match entries into entries 0..k-1, sorted:
// exactly what SelectNearestEntries (when n > k) and SortEntriesByDistance
// over 0..k-1 leave there, found faster when k <= kMaxKeptNearest.
inline constexpr int kMaxKeptNearest = 20;
void KeepNearestSorted(LatinState* s, int n, int k);
int SearchLatinPrototypes(LatinState* s, uint8_t* bitmap, int width, int height,
                          PrototypeMatches* out, int32_t database[kGlyphReadings],
                          uint8_t projected[kLatinVectorBytes]);
int ClassifyGlyphBitmap(LatinState* s, uint8_t* bitmap, int width, int height,
                        uint16_t codes[kGlyphReadings], uint16_t distances[kGlyphReadings],
                        uint16_t flags[kGlyphReadings], uint8_t projected[kLatinVectorBytes]);

// The nearest digit prototype of the bound databases to a packed glyph (the
// bitmap is trimmed in place), and the nearest prototype of any class, both as
// the search reports distances. Returns the digit, or 0 (distances left at
// 0xFFFF) when no database holds a digit.
int NearestDigitPrototype(LatinState* s, uint8_t* bitmap, int width, int height, int* digitDistance,
                          int* anyDistance);
// The same among the classes of `codes` (a string of one-byte codes).
int NearestPrototypeOf(LatinState* s, uint8_t* bitmap, int width, int height, const char* codes,
                       int* codeDistance, int* anyDistance);

// Classes the cluster walk lists for a projected vector (narrow glyphs aside):
// for evaluation of the pre-selection. Returns the count written to classes
// and databases (room for kMaxListedClasses).
int PreselectClasses(LatinState* s, const uint8_t projected[kLatinVectorBytes], uint16_t* classes,
                     uint8_t* databases);

struct ClassResultKey {
    int h, w, x, y;
    int inkCount;
};

void ClearClassResultCache(LatinState* s);
int LookupClassResult(const ClassResultKey& key, uint16_t codes[kGlyphReadings],
                      uint16_t distances[kGlyphReadings], uint16_t flags[kGlyphReadings],
                      uint8_t projected[kLatinVectorBytes], int* n, LatinState* s);
int StoreClassResult(const ClassResultKey& key, const uint16_t codes[kGlyphReadings],
                     const uint16_t distances[kGlyphReadings], const uint16_t flags[kGlyphReadings],
                     const uint8_t projected[kLatinVectorBytes], int n, LatinState* s);

}  // namespace glyphcore
