// Nearest-prototype classifiers over the compiled-in Chinese model: the main
// two-stage classifier, the secondary model and the symbol classifier.
#pragma once

#include <cstdint>

#include "glyphcore_chinese/model.h"

namespace glyphcore {

inline constexpr int kErrMissingOutput = -1005;  // ClassifySymbolGlyph
inline constexpr int kAbandonedDistance = 1111111111;
inline constexpr int kSecondaryThreshold = 4800;  // raw best distance that consults SCRCHAR10.db
inline constexpr int kDistanceDivisor = 24;       // raw distance -> record distance

// Squared Euclidean distance of two 64-byte vectors. After the first 16 terms
// it returns kAbandonedDistance as soon as the partial sum reaches bound.
int GlyphDistance(const uint8_t prototype[kVectorBytes], const uint8_t query[kVectorBytes],
                  int bound);

// Ten candidate class ids best first with their distances (raw / 24, with the
// repetition penalty), and the same ids with the classifier fold map applied
// (foldedIds may be null). Candidates that no prototype filled are 0xFFFF with
// distance 65535; distances that do not fit 16 bits saturate at 65535.
// Returns 0, or kErrInvalidArgument when model, query, ids or distances is null.
int ClassifyChineseGlyph(const ChineseModel* model, const uint8_t query[kVectorBytes],
                         uint16_t ids[10], uint16_t distances[10], uint16_t foldedIds[10]);

// Five candidates of the secondary model, raw distances saturated at 65535.
// Returns 0, or kErrInvalidArgument when an argument is null or the model has
// no secondary cluster centres.
int ClassifySecondary(const ChineseModel* model, const uint8_t query[kVectorBytes], uint16_t ids[5],
                      uint16_t distances[5]);

// On entry ids[0] holds the glyph's width and ids[1] its height. On return ids
// holds ten class ids (the last six repeat the fourth) and distances their
// distances (raw / 24; the last six rise by 10). Returns 0, or
// kErrMissingOutput when ids or distances is null (kErrInvalidArgument when
// model or query is null).
int ClassifySymbolGlyph(const ChineseModel* model, const uint8_t query[kVectorBytes],
                        uint16_t ids[10], uint16_t distances[10]);

// Quicksort of keys[first..last] ascending, moving values along.
void SortByDistance(uint16_t keys[], uint16_t values[], int first, int last);
// Partitions positions start..end-1 around keys[start]; returns its final position.
int PartitionByDistance(uint16_t keys[], uint16_t values[], int start, int end);

}  // namespace glyphcore
