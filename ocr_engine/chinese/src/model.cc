// Layout of the Chinese model file and the views over it, including the copy
// compiled into the library (embedded with the assembler's .incbin, which
// costs no compile time however large the tables are).
#include "glyphcore_chinese/model.h"

#include <cstring>

#include "embed_file.h"
#include "glyphcore_chinese/features.h"

#ifndef KV_CHINESE_MODEL_FILE
#error "KV_CHINESE_MODEL_FILE must name the model file to embed"
#endif

KV_EMBED_FILE(kv_chinese_model, KV_CHINESE_MODEL_FILE);

namespace glyphcore {
namespace {

// Each table starts at a byte offset from the file start that is a multiple of 64, so it is as
// aligned as the buffer it is read from.
constexpr size_t kAlign = 64;

// Returns the cursor as the table's offset, then moves the cursor past the table and rounds it up
// to the next multiple of kAlign. For example, with cursor 64 and 100 bytes it returns 64 and the
// cursor becomes 192.
constexpr size_t Place(size_t* cursor, size_t bytes) {
    const size_t at = *cursor;
    *cursor = (at + bytes + kAlign - 1) / kAlign * kAlign;
    return at;
}

// The order and sizes of these Place calls define the file format. Reordering a table or changing
// any count shifts every later offset, and existing model files then no longer match.
constexpr ModelLayout MakeLayout() {
    ModelLayout l{};
    // Bytes from 0 up to the first table hold the magic that BindChineseModel compares.
    size_t c = kAlign;  // magic first
    l.projection = Place(&c, sizeof(int16_t) * kVectorBytes * kFeatureBytes);
    l.classMap = Place(&c, sizeof(uint16_t) * kPrototypeCount);
    l.prototypes = Place(&c, size_t{kVectorBytes} * kPrototypeCount);
    l.centres = Place(&c, size_t{kVectorBytes} * kClusterCount);
    l.clusterEnds = Place(&c, sizeof(uint16_t) * kClusterCount);
    l.secondaryName = Place(&c, kSecondaryNameBytes);
    l.secondaryPrototypes = Place(&c, size_t{kVectorBytes} * kSecondaryPrototypeCount);
    l.secondaryIds = Place(&c, sizeof(uint16_t) * kSecondaryPrototypeCount);
    l.secondaryCentres = Place(&c, size_t{kVectorBytes} * kSecondaryClusterCount);
    l.secondaryEnds = Place(&c, sizeof(int32_t) * kSecondaryClusterCount);
    l.symbolPrototypes = Place(&c, size_t{kVectorBytes} * kSymbolPrototypeCount);
    l.symbolIds = Place(&c, sizeof(uint16_t) * kSymbolPrototypeCount);
    l.extraPrototypes = Place(&c, size_t{kVectorBytes} * kExtraSymbolPrototypeCount);
    l.extraIds = Place(&c, sizeof(uint16_t) * kExtraSymbolPrototypeCount);
    l.wideList = Place(&c, sizeof(uint16_t) * kWideListSlots);
    l.tallList = Place(&c, sizeof(uint16_t) * kTallListSlots);
    l.foldMap = Place(&c, sizeof(uint16_t) * kFoldMapCount);
    l.traditionalFold = Place(&c, sizeof(uint16_t) * kTraditionalFoldCount);
    l.contextCodes = Place(&c, sizeof(uint16_t) * kCodeTableCount);
    l.gbCodes = Place(&c, sizeof(uint16_t) * kCodeTableCount);
    l.big5Codes = Place(&c, sizeof(uint16_t) * kCodeTableCount);
    l.unicode = Place(&c, sizeof(uint16_t) * kCodeTableCount);
    l.bigramFirst = Place(&c, sizeof(int16_t) * kBigramKeyCount);
    l.bigramNext = Place(&c, sizeof(uint16_t) * kBigramKeyCount);
    l.halfWidthTemplates = Place(&c, size_t{kHalfWidthTemplateBytes} * kHalfWidthTemplateCount);
    // total is the end of the last table, rounded up to 64 bytes. BindChineseModel refuses buffers
    // shorter than this.
    l.total = c;
    return l;
}

// Computed at compile time, so every bind uses the same offsets without recomputing them.
constexpr ModelLayout kLayout = MakeLayout();

// Performs no bounds or alignment check of its own. It relies on BindChineseModel having checked
// the size and alignment first.
template <typename T>
const T* At(const uint8_t* data, size_t offset) {
    return reinterpret_cast<const T*>(data + offset);
}

// If the embedded bytes fail the checks, the returned model is the zero-initialised one that
// BindChineseModel leaves behind.
ChineseModel MakeBuiltin() {
    ChineseModel model{};
    const size_t size = static_cast<size_t>(kv_chinese_model_end - kv_chinese_model_begin);
    BindChineseModel(kv_chinese_model_begin, size, &model);
    return model;
}

}  // namespace

const ModelLayout& ChineseModelLayout() { return kLayout; }

// Builds views that point into data without copying it, so data must outlive the model. Returns 0
// on success or kErrInvalidArgument.
int BindChineseModel(const uint8_t* data, size_t size, ChineseModel* model) {
    if (!model) return kErrInvalidArgument;
    *model = ChineseModel{};
    // A null buffer, a short buffer, a wrong magic or a buffer not aligned for int32_t is
    // rejected. Because of the earlier reset, such a failure leaves the model with null pointers.
    if (!data || size < kLayout.total || std::memcmp(data, kModelMagic, sizeof(kModelMagic)) != 0 ||
        reinterpret_cast<uintptr_t>(data) % alignof(int32_t) != 0) {
        return kErrInvalidArgument;
    }
    const ModelLayout& l = kLayout;
    model->classMap = At<uint16_t>(data, l.classMap);
    model->projection = At<int16_t>(data, l.projection);
    model->bigramFirst = At<int16_t>(data, l.bigramFirst);
    model->bigramNext = At<uint16_t>(data, l.bigramNext);
    model->prototypes = At<uint8_t>(data, l.prototypes);
    model->centres = At<uint8_t>(data, l.centres);
    model->clusterEnds = At<uint16_t>(data, l.clusterEnds);
    model->symbolPrototypes = At<uint8_t>(data, l.symbolPrototypes);
    model->symbolIds = At<uint16_t>(data, l.symbolIds);
    model->extraPrototypes = At<uint8_t>(data, l.extraPrototypes);
    model->extraIds = At<uint16_t>(data, l.extraIds);
    model->wideList = At<uint16_t>(data, l.wideList);
    model->tallList = At<uint16_t>(data, l.tallList);
    model->foldMap = At<uint16_t>(data, l.foldMap);
    model->traditionalFold = At<uint16_t>(data, l.traditionalFold);
    model->contextCodes = At<uint16_t>(data, l.contextCodes);
    model->gbCodes = At<uint16_t>(data, l.gbCodes);
    model->big5Codes = At<uint16_t>(data, l.big5Codes);
    model->unicode = At<uint16_t>(data, l.unicode);
    model->halfWidthTemplates = At<uint8_t>(data, l.halfWidthTemplates);
    model->secondaryName = At<char>(data, l.secondaryName);
    // The counts come from compile-time constants, not from the file, so the file must have been
    // built with the same counts.
    model->secondaryA = SecondaryModel{kSecondaryPrototypeCount,
                                       At<uint8_t>(data, l.secondaryPrototypes),
                                       At<uint16_t>(data, l.secondaryIds),
                                       kSecondaryClusterCount,
                                       At<uint8_t>(data, l.secondaryCentres),
                                       At<int32_t>(data, l.secondaryEnds)};
    return 0;
}

// As a function-local static, the model is built once, on the first call, and later calls return
// the same object.
const ChineseModel& BuiltinChineseModel() {
    static const ChineseModel model = MakeBuiltin();
    return model;
}

}  // namespace glyphcore
