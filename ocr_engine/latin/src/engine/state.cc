// The Latin state's life (creation binds English and the asked languages,
// destruction releases what creation made) and the loader that binds a
// compiled-in language database blob into a slot.
//
// Blob layout (little-endian 32-bit words, every section 4-byte aligned): name
// length L and L name bytes padded to 4; N and N x 64 prototype bytes; N class
// codes padded to 4; N x 4 property bytes; M and, when M > 0, M x 64 centre
// bytes and M cluster ends; K and, when K > 0, K int16 narrow-list entries.
#include "glyphcore_latin/engine/state.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "glyphcore_latin/words/lexicon.h"

namespace glyphcore {
namespace {

constexpr const char* kDbNames[] = {
    "qxmp40.db",  "qxmp40.db",  "qxeng20.db", "qxfinn.db",   "qxfrn20.db",
    "qxgrn20.db", "qxesp20.db", "qxita20.db", "qxswe20.db",  "qxdan20.db",
    "qxnor20.db", "qxdut20.db", "qxpor20.db", "qxPinyin.db", "qxsymbol.db",
};
static_assert(sizeof(kDbNames) / sizeof(kDbNames[0]) == kLastDbCode - kFirstNamedCode + 1);

// The name table as 64-byte zero-terminated entries.
struct NameTable {
    char entries[kLastDbCode - kFirstNamedCode + 1][kNameEntryBytes];
    NameTable() {
        std::memset(entries, 0, sizeof(entries));
        for (size_t i = 0; i < sizeof(kDbNames) / sizeof(kDbNames[0]); ++i) {
            std::strncpy(entries[i], kDbNames[i], kNameEntryBytes - 1);
        }
    }
};

const NameTable& Names() {
    static const NameTable table;
    return table;
}

constexpr int kShapeGroupResetCodes[] = {'2', 'A', 94, 'T', '7', 'D', 'r', 't', 'f'};

// Reads blob sections in order, refusing any that would run past the end.
class BlobReader {
public:
    BlobReader(const uint8_t* blob, size_t size) : blob_(blob), size_(size) {}
    bool Int(int32_t* v) {
        if (size_ - pos_ < 4) return false;
        std::memcpy(v, blob_ + pos_, 4);
        pos_ += 4;
        return true;
    }
    // Takes `bytes` bytes, then skips to the next 4-byte boundary.
    const uint8_t* Take(size_t bytes) {
        const size_t padded = (bytes + 3) & ~size_t{3};
        if (padded < bytes || size_ - pos_ < padded) return nullptr;
        const uint8_t* p = blob_ + pos_;
        pos_ += padded;
        return p;
    }

private:
    const uint8_t* blob_;
    size_t size_;
    size_t pos_ = 0;
};

void ClearSlots(LatinState* s) { std::memset(s->engine.dbSlots, 0, sizeof(s->engine.dbSlots)); }

void ReleaseState(LatinState* s) {
    s->engine.ready = 0;
    ClearSlots(s);
    std::free(s->engine.lexicon);
    s->engine.lexicon = nullptr;
    std::free(s);
}

}  // namespace

const char* LatinDbName(int code) {
    if (code < kFirstNamedCode || code > kLastDbCode) return nullptr;
    return Names().entries[code - kFirstNamedCode];
}

int BindLanguageBlob(LatinDbRecord* slot, int code, const uint8_t* blob, size_t size) {
    const char* expected = LatinDbName(code);
    if (blob == nullptr || expected == nullptr || code < kEnglish) return kLatinNoDatabase;
    BlobReader r(blob, size);
    int32_t nameLength = 0;
    if (!r.Int(&nameLength) || nameLength < 1) return kLatinNoDatabase;
    const uint8_t* name = r.Take(static_cast<size_t>(nameLength));
    if (name == nullptr) return kLatinNoDatabase;
    if (static_cast<size_t>(nameLength) != std::strlen(expected) ||
        std::memcmp(name, expected, static_cast<size_t>(nameLength)) != 0) {
        return kLatinWrongName;
    }
    LatinDbRecord rec{};
    if (!r.Int(&rec.classCount) || rec.classCount < 1) return kLatinNoDatabase;
    const size_t n = static_cast<size_t>(rec.classCount);
    rec.prototypes = r.Take(n * kLatinVectorBytes);
    rec.classCodes = r.Take(n);
    rec.classProperties = r.Take(n * 4);
    if (rec.prototypes == nullptr || rec.classCodes == nullptr || rec.classProperties == nullptr)
        return kLatinNoDatabase;
    // The search keeps all cluster entries of the loaded databases and every
    // narrow-list entry with the adapted ones in fixed lists; a database that
    // alone would overrun them is refused.
    if (!r.Int(&rec.clusterCount) || rec.clusterCount < 0 || rec.clusterCount > kMaxClusterEntries)
        return kLatinNoDatabase;
    if (rec.clusterCount > 0) {
        const size_t m = static_cast<size_t>(rec.clusterCount);
        rec.clusterCentres = r.Take(m * kLatinVectorBytes);
        rec.clusterEnds = reinterpret_cast<const int32_t*>(r.Take(m * 4));
        if (rec.clusterCentres == nullptr || rec.clusterEnds == nullptr) return kLatinNoDatabase;
        int32_t previous = 0;
        for (size_t j = 0; j < m; ++j) {
            int32_t end;
            std::memcpy(&end, rec.clusterEnds + j, 4);
            if (end < previous || end > rec.classCount) return kLatinNoDatabase;
            previous = end;
        }
    }
    if (!r.Int(&rec.narrowCount) || rec.narrowCount < 0 || rec.narrowCount > kMaxNarrowEntries)
        return kLatinNoDatabase;
    if (rec.narrowCount > 0) {
        const size_t k = static_cast<size_t>(rec.narrowCount);
        rec.narrowList = reinterpret_cast<const int16_t*>(r.Take(k * 2));
        if (rec.narrowList == nullptr) return kLatinNoDatabase;
        for (size_t j = 0; j < k; ++j) {
            int16_t index;
            std::memcpy(&index, rec.narrowList + j, 2);
            if (index < 0 || index >= rec.classCount) return kLatinNoDatabase;
        }
    }
    *slot = rec;
    return 0;
}

int LoadLanguageDb(LatinDbRecord* slot, int code) {
    if (code < kEnglish || code > kLastDbCode) return kLatinNoDatabase;
    size_t size = 0;
    const uint8_t* blob = LatinDbBlob(code, &size);
    return BindLanguageBlob(slot, code, blob, size);
}

void ResetCharMap(LatinState* state) {
    for (int c : kShapeGroupResetCodes)
        state->engine.tables.shapeGroup[c] = static_cast<uint8_t>(c);
}

}  // namespace glyphcore

int CreateLatinState(LatinState** out, int code0, int code1, int /*code2*/, int count) {
    using namespace glyphcore;
    if (out == nullptr) return kLatinTooManyLanguages;
    *out = nullptr;
    LatinState* s = static_cast<LatinState*>(std::calloc(1, sizeof(LatinState)));
    if (s == nullptr) return kLatinNoMemory;
    if (count > 2) {
        ReleaseState(s);
        return kLatinTooManyLanguages;
    }
    FillCharTables(&s->engine.tables);
    std::memset(s->engine.loadedLanguages, 0, sizeof(s->engine.loadedLanguages));
    int rc = LoadLanguageDb(&s->engine.dbSlots[0], kEnglish);
    if (rc != 0) {
        ReleaseState(s);
        return rc;
    }
    s->engine.loadedLanguages[kEnglish] = 1;
    s->engine.dbCount = 1;
    const int codes[2] = {code0, code1};
    for (int i = 0; i < count; ++i) {
        if (codes[i] == kEnglish) continue;
        rc = LoadLanguageDb(&s->engine.dbSlots[s->engine.dbCount], codes[i]);
        if (rc != 0) {
            ReleaseState(s);
            return rc;
        }
        s->engine.loadedLanguages[codes[i]] = 1;
        ++s->engine.dbCount;
    }
    for (int i = s->engine.dbCount; i < kLatinDbSlots; ++i) s->engine.dbSlots[i] = LatinDbRecord{};
    s->engine.templateSampleLimit = kTemplateSampleLimit;
    for (int i = 0; i < kTemplateSlots; ++i)
        s->engine.templateCodes[i] = static_cast<uint8_t>(kFirstTemplateCode + i);
    std::memset(s->call.templates, 0, sizeof(s->call.templates));
    std::memset(s->call.templateCounts, 0, sizeof(s->call.templateCounts));
    s->word.lineHypothesis = LineHypothesis{-2, -2, -2, -2, 0};
    s->line.passFlags = -2;
    s->engine.lexicon = static_cast<LatinLexicon*>(std::calloc(1, sizeof(LatinLexicon)));
    if (s->engine.lexicon == nullptr || BindLatinLexicon(s->engine.lexicon) != 0 ||
        BindLatinNames(&s->engine.names) != 0) {
        ReleaseState(s);
        return kLatinNoLexicon;
    }
    s->engine.ready = 1;
    *out = s;
    return 0;
}

void DestroyLatinState(LatinState* state) {
    if (state == nullptr) return;
    glyphcore::ReleaseState(state);
}
