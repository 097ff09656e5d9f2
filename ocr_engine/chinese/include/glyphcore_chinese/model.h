// The compiled-in Chinese model: table sizes, the byte layout of the model
// file that tools/chinese_model writes, and the read-only views the engine
// handle holds once a Chinese kind is bound.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glyphcore {

inline constexpr int kVectorBytes = 64;    // classifier vector
inline constexpr int kFeatureBytes = 768;  // contour + density features
inline constexpr int kPrototypeCount = 19470;
inline constexpr int kClusterCount = 320;
inline constexpr int kSecondaryPrototypeCount = 9636;
inline constexpr int kSecondaryClusterCount = 128;
inline constexpr int kSecondaryNameBytes = 20;
inline constexpr char kSecondaryModelName[] = "SCRCHAR10.db";
inline constexpr int kSymbolPrototypeCount = 370;
inline constexpr int kExtraSymbolPrototypeCount = 77;
inline constexpr int kWideListSlots = 6;    // five indices, then 0xFFFF
inline constexpr int kTallListSlots = 65;   // 64 indices, then 0xFFFF
inline constexpr int kFoldMapFirst = 6721;  // fold map of the classifier: 6721..8794
inline constexpr int kFoldMapCount = 2074;
inline constexpr int kTraditionalFoldFirst = 6722;  // fold map of the result: 6722..9577
inline constexpr int kTraditionalFoldCount = 2856;
inline constexpr int kCodeTableCount = 9828;
inline constexpr int kBigramKeyCount = 32256;
inline constexpr int kHalfWidthTemplateCount = 67;
inline constexpr int kHalfWidthTemplateBytes = 64;

// One secondary model descriptor (prototype count, prototypes, class of each,
// cluster count, centres, cumulative cluster ends). Empty when count is 0.
struct SecondaryModel {
    int32_t prototypeCount;
    const uint8_t* prototypes;
    const uint16_t* classIds;
    int32_t clusterCount;
    const uint8_t* centres;
    const int32_t* clusterEnds;
};

// Read-only views of the model tables. Null or empty members mean "absent".
struct ChineseModel {
    const uint16_t* classMap;           // kPrototypeCount
    const int16_t* projection;          // 64 x 768
    const int16_t* bigramFirst;         // kBigramKeyCount, -1 none
    const uint16_t* bigramNext;         // kBigramKeyCount, lists ended by 0xFFFF
    const uint8_t* prototypes;          // kPrototypeCount x 64
    const uint8_t* centres;             // kClusterCount x 64
    const uint16_t* clusterEnds;        // kClusterCount, cumulative
    const uint8_t* symbolPrototypes;    // 370 x 64
    const uint16_t* symbolIds;          // 370
    const uint8_t* extraPrototypes;     // 77 x 64
    const uint16_t* extraIds;           // 77
    const uint16_t* wideList;           // kWideListSlots
    const uint16_t* tallList;           // kTallListSlots
    const uint16_t* foldMap;            // ids 6721..8794
    const uint16_t* traditionalFold;    // ids 6722..9577
    const uint16_t* contextCodes;       // ids 0..9827
    const uint16_t* gbCodes;            // ids 0..9827
    const uint16_t* big5Codes;          // ids 0..9827
    const uint16_t* unicode;            // ids 0..9827
    const uint8_t* halfWidthTemplates;  // 67 x 64
    const char* secondaryName;          // 20-byte field, NUL padded
    SecondaryModel secondaryA;
};

// Byte offsets of every table in the model file. Each table starts on a
// 64-byte boundary; the file begins with an 8-byte magic and a version.
struct ModelLayout {
    size_t projection, classMap, prototypes, centres, clusterEnds;
    size_t secondaryName, secondaryPrototypes, secondaryIds, secondaryCentres, secondaryEnds;
    size_t symbolPrototypes, symbolIds, extraPrototypes, extraIds, wideList, tallList;
    size_t foldMap, traditionalFold, contextCodes, gbCodes, big5Codes, unicode;
    size_t bigramFirst, bigramNext, halfWidthTemplates;
    size_t total;
};

inline constexpr char kModelMagic[8] = {'K', 'V', 'C', 'H', 'M', 'D', 'L', '1'};

// The layout of the model file (fixed, derived from the table sizes).
const ModelLayout& ChineseModelLayout();

// Fills views over a model file image laid out as ChineseModelLayout(). The
// views borrow data, which must outlive them. Returns 0, or 0x80000002 when
// data is null, too short or lacks the magic.
int BindChineseModel(const uint8_t* data, size_t size, ChineseModel* model);

// Views of the model compiled into the library; always valid.
const ChineseModel& BuiltinChineseModel();

}  // namespace glyphcore
